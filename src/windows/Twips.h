#pragma once

#include <QRect>

// Window geometry is given in twips; 15 twips make one pixel at 96 dots per inch.
namespace Twips {
constexpr int PerPixel = 15;
constexpr int px(int twips)
{
    return (twips + PerPixel / 2) / PerPixel;
}
inline QRect rect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}
} // namespace Twips
