#include "FileUrls.h"

#include "NativeName.h"

#include <QDir>

QUrl FileUrls::fromName(const QString& fullName)
{
    // By hand: QUrl::fromLocalFile takes the text as UTF-8 and would lose bytes that are not.
    const QByteArray path = NativeName::encode(fullName).toPercentEncoding("/");
    // The bytes are already percent-encoded with '/' left as it is, so StrictMode takes them
    // exactly as they stand.
    return QUrl::fromEncoded(QByteArray("file://") + path, QUrl::StrictMode);
}

QList<QUrl> FileUrls::fromNames(const QStringList& fullNames)
{
    QList<QUrl> urls;
    urls.reserve(fullNames.size());
    for (const QString& name : fullNames)
        urls.push_back(fromName(name));
    return urls;
}

std::optional<QStringList> FileUrls::toNames(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return std::nullopt;
    QStringList names;
    names.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (!url.isValid() || url.scheme() != QLatin1String("file"))
            return std::nullopt;
        const QString host = url.host();
        if (!host.isEmpty() && host != QLatin1String("localhost"))
            return std::nullopt;
        // The fully encoded path is decoded to raw bytes here, not by QUrl, so bytes that are not
        // UTF-8 reach NativeName::decode unchanged.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.startsWith('/'))
            return std::nullopt;
        // A folder dragged may come with a trailing separator.
        names.push_back(QDir::cleanPath(NativeName::decode(bytes)));
    }
    return names;
}
