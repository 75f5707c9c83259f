// Sequence inference on arbitrary last names, and the round trip with the batch's new names:
// the name the batch gives a file must make the inference continue right after it. Names come as
// a folder gives them: any bytes, which must lead back to the same bytes.
#include "BatchPlan.h"
#include "NativeName.h"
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

// fixed part | number text | source name: the batch's plan for one file, then the inference on the
// name it made must continue right after it.
void roundTrip(const QString& text)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 3)
        return;
    BatchRequest request;
    request.newPath = QStringLiteral("/dst/");
    request.oldPath = QStringLiteral("/src/");
    request.fixedPart = parts[0];
    request.startNumber = parts[1];
    request.selectedNames = {parts[2], parts[2]};
    const BatchPlan plan = planBatch(request);

    const std::optional<int> start = sequenceValue(parts[1]);
    check(plan.items.size() + plan.notCopied.size() == 2);
    check(plan.outOfRange == !plan.notCopied.isEmpty());
    if (!start) {
        check(plan.items.isEmpty() && plan.badNumber == parts[1]);
        return;
    }
    check(*start >= 0 && *start <= SequenceLimit);
    // The second file stops the plan only when the first took the last number.
    check(plan.items.size() == (*start < SequenceLimit ? 2 : 1));
    for (const BatchItem& item : plan.items) {
        check(item.oldName == request.oldPath + parts[2]);
        check(item.newName == request.newPath + parts[0] + padded(item.number) + item.extension);
        check(item.extension.isEmpty() ||
              (item.extension.startsWith(u'.') && parts[2].endsWith(item.extension) &&
               item.extension.count(u'.') == 1));
    }
    check(plan.items[0].number == *start);

    const BatchItem& first = plan.items[0];
    const QString newName = first.newName.mid(request.newPath.size());
    if (first.extension.isEmpty() || first.extension.size() > 255)
        return; // no dot, or one too far back: a new series, checked in inferFromName
    const SequenceGuess guess = inferSequence(newName);
    check(guess.changed);
    check(guess.fileNo == QString::number(first.number + 1));
    check(guess.fileName == parts[0]);
    check(nextSequenceText(parts[1], first.number) == guess.fileNo);
}

// Any bytes: decoded and encoded again they are the same bytes, and an extension taken from the
// text keeps the bytes after the name's last dot.
void nameBytes(const QByteArray& bytes)
{
    const QString text = NativeName::decode(bytes);
    check(NativeName::encode(text) == bytes);
    check(NativeName::display(text).size() == text.size());
    const QByteArray extension = NativeName::encode(nameExtension(text));
    const qsizetype dot = bytes.lastIndexOf('.');
    check(extension == (dot < 0 ? QByteArray() : bytes.mid(dot)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    nameBytes(bytes);
    const QString text = NativeName::decode(bytes);
    inferFromName(text);
    roundTrip(text);
    return 0;
}
