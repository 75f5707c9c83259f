/*
 * Draws the program's pictures with QPainter, so no image files are needed. flag paints a pole and
 * a white cloth with a red disc at any square size, and programIcon puts seven of its sizes into
 * one icon. logo paints a gradient band with the 32-pixel flag and the title. uiFont picks the
 * window font from a list of families.
 */
#include "Artwork.h"

#include "Texts.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap Artwork::flag(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    // Shapes are laid out on a 32-unit grid that s scales: size 64 gives s = 2, so the cloth is 48
    // x 32 pixels.
    const qreal s = size / 32.0;
    // Pole, then a 3:2 cloth. The outline grows with the larger icons the desktop asks for; 16 and 32
    // keep their one pixel.
    p.setPen(QPen(Qt::black, qMax(1.0, s)));
    p.setBrush(QColor(0x70, 0x50, 0x30));
    p.drawRect(QRectF(3 * s, 3 * s, 2 * s, 27 * s));
    const QRectF cloth(5 * s, 5 * s, 24 * s, 16 * s);
    p.setBrush(Qt::white);
    p.drawRect(cloth);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x10, 0x20));
    // A radius of 4.8 units makes the disc 9.6 units across, 60% of the cloth's 16-unit height.
    const qreal r = 4.8 * s;
    p.drawEllipse(cloth.center(), r, r);
    return pixmap;
}

QIcon Artwork::programIcon()
{
    QIcon icon;
    // Title bars take the small ones; task bars and switchers ask for the larger.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(flag(size));
    return icon;
}

QPixmap Artwork::logo()
{
    QPixmap pixmap(180, 55);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 180, 0);
    band.setColorAt(0, QColor(0x1f, 0x3a, 0x6e));
    band.setColorAt(1, QColor(0x4f, 0x86, 0xc6));
    p.fillRect(QRect(0, 0, 180, 55), band);
    // At y = 11 the 32-pixel flag leaves 11 pixels above it and 12 below it in the 55-pixel band.
    p.drawPixmap(8, 11, flag(32));
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(46, 6, 130, 28), Qt::AlignLeft | Qt::AlignVCenter, Texts::title());
    QFont sub(QStringLiteral("Sans Serif"));
    sub.setPixelSize(10);
    p.setFont(sub);
    p.drawText(QRect(46, 33, 130, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("0001 · 0002 · 0003 …"));
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    // The half-pixel offset lands the one-pixel outline exactly on the edge pixels of the 180 x 55
    // picture.
    p.drawRect(QRectF(0.5, 0.5, 179, 54));
    return pixmap;
}

QFont Artwork::uiFont()
{
    QFont font;
    // QFont uses the first family in this list that is installed.
    font.setFamilies({QStringLiteral("Meiryo UI"), QStringLiteral("MS UI Gothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setPointSize(9);
    return font;
}
