/*
 * Converts whichever alternative is held: either integer width widens to qint32, and a text is
 * trimmed before parsing, so " 12 " gives 12 and "1a" gives 0.
 */
#include "WorkValue.h"

qint32 WorkValue::toInt() const
{
    if (const auto* v = std::get_if<qint16>(&m_value))
        return *v;
    if (const auto* v = std::get_if<qint32>(&m_value))
        return *v;
    if (const auto* v = std::get_if<QString>(&m_value))
        return v->trimmed().toInt();
    return 0;
}

QString WorkValue::toText() const
{
    if (const auto* v = std::get_if<QString>(&m_value))
        return *v;
    if (isEmpty())
        return QString();
    return QString::number(toInt());
}
