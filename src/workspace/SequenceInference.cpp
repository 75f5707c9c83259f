#include "SequenceInference.h"

#include "BatchPlan.h"
#include "FolderBrowser.h"

namespace {
constexpr qsizetype DotSearchLimit = 255;

bool isFourAsciiDigits(QStringView text)
{
    if (text.size() != 4)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

SequenceGuess newSeries()
{
    return {true, QStringLiteral("1"), QString()};
}
} // namespace

SequenceGuess inferSequence(const QString& lastName)
{
    const qsizetype length = lastName.size();
    qsizetype k = 0;
    for (qsizetype step = 1; step <= DotSearchLimit && step <= length; ++step) {
        if (lastName[length - step] == u'.') {
            k = step;
            break;
        }
    }
    if (k == 0)
        return newSeries();
    const qsizetype c = length - k;
    if (c < 4)
        return {};
    const QStringView digits = QStringView(lastName).mid(c - 4, 4);
    if (!isFourAsciiDigits(digits))
        return newSeries();
    return {true, QString::number(digits.toInt() + 1), lastName.left(c - 4)};
}

void Ref(SlotAccess& slots, const FolderBrowser& browser, int index)
{
    const SequenceGuess guess = inferSequence(browser.fileNameAt(browser.fileCount() - 1));
    if (guess.changed) {
        slots.setFileNo(index, guess.fileNo);
        slots.setFileName(index, guess.fileName);
    }
    // What the folder holds now of the series from the slot's number on: a file found at one of the
    // batch's names later, and not among these, came after.
    const std::optional<int> from = sequenceValue(slots.fileNo(index));
    if (!from) {
        slots.setNamesWhenNumbered(index, std::nullopt);
        return;
    }
    const QString fixedPart = slots.fileName(index);
    QSet<QString> names;
    const QStringList all = browser.fileNames();
    for (const QString& name : all) {
        if (!name.startsWith(fixedPart))
            continue;
        const QStringView digits = QStringView(name).mid(fixedPart.size(), 4);
        if (isFourAsciiDigits(digits) && digits.toInt() >= *from)
            names.insert(name);
    }
    slots.setNamesWhenNumbered(index, std::move(names));
}
