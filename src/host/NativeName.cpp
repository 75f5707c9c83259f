#include "NativeName.h"

#include <QFile>

QByteArray NativeName::encode(const QString& name)
{
    return QFile::encodeName(name);
}

QString NativeName::decode(const QByteArray& bytes)
{
    return QFile::decodeName(bytes);
}
