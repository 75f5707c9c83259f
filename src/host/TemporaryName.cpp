#include "TemporaryName.h"

#include <QRandomGenerator>

namespace {
// Prefix of the hidden temporary names this program makes next to a target.
constexpr char TemporaryPrefix[] = ".mavelor-";
} // namespace

QByteArray temporaryName(const QByteArray& folder)
{
    return folder + (folder.endsWith('/') ? "" : "/") + TemporaryPrefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool isOwnTemporary(QByteArrayView name)
{
    // As temporaryName() makes them: the prefix and a 64-bit number in base 36, which has at most 13
    // digits and QByteArray::number writes in lower case.
    const QByteArrayView prefix(TemporaryPrefix);
    if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 13)
        return false;
    for (const char c : name.sliced(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}
