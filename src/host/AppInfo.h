#pragma once

#include <QString>

// Application title and version numbers, as the windows show them.
namespace AppInfo {
inline QString title()
{
    return QStringLiteral("Mavelor");
}
constexpr int major = 1;
constexpr int minor = 0;
constexpr int revision = 37;

// "1.0.37": decimal, no leading zeros or blanks.
inline QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}
} // namespace AppInfo
