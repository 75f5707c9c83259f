// Sequence inference on arbitrary last names, and the round trip with new-name building:
// the name the batch gives a file must make the inference continue right after it.
#include "SequenceInference.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        abort();
}

bool isPlainNumber(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high && QString::number(value) == text;
}

QString padded(int number)
{
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

// Any name read from a folder.
void inferFromName(const QString& lastName)
{
    const SequenceGuess guess = inferSequence(lastName);
    if (!guess.changed) {
        check(guess.fileNo.isEmpty() && guess.fileName.isEmpty());
        return;
    }
    check(isPlainNumber(guess.fileNo, 1, 10000));
    if (guess.fileNo == QLatin1String("1") && guess.fileName.isEmpty())
        return; // a new series, or 0000 with no fixed part: the same answer
    // A continued series: the name is fixed part, the previous number, then the extension.
    const QString prefix = guess.fileName + padded(guess.fileNo.toInt() - 1);
    check(lastName.startsWith(prefix));
    check(lastName.size() > prefix.size() && lastName[prefix.size()] == u'.');
    check(!lastName.mid(prefix.size() + 1).contains(u'.')); // the rightmost dot was taken
}

// fixed part | number | extension, as the batch joins them.
void roundTrip(const QString& text)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 3)
        return;
    const QString& fixedPart = parts[0];
    const int number = static_cast<int>(parts[1].size() * 7919u % 10000u);
    const QString extension = QLatin1Char('.') + QString(parts[2]).remove(u'.');
    if (extension.size() > 255)
        return;
    const QString name = fixedPart + padded(number) + extension;
    const SequenceGuess guess = inferSequence(name);
    check(guess.changed);
    check(guess.fileNo == QString::number(number + 1));
    check(guess.fileName == fixedPart);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    inferFromName(text);
    roundTrip(text);
    return 0;
}
