#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Local files as the URLs a drag carries (text/uri-list), and back. The path's exact bytes are
// percent-encoded, so a name that is not UTF-8 reaches the other side as the same file.
namespace FileUrls {
QUrl fromName(const QString& fullName);
QList<QUrl> fromNames(const QStringList& fullNames);
// The full names of a drag's URLs, in their order. Nothing when there is none or when one is not a
// local file (another scheme, another host, a relative path): such a drag is refused as a whole.
std::optional<QStringList> toNames(const QList<QUrl>& urls);
} // namespace FileUrls
