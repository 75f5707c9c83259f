/*
 * Guesses how a slot's numbered series goes on and checks a numbered batch against what its
 * destination already holds. inferSequence reads the next number and fixed part off a file name.
 * Ref puts that guess in a slot and records which series names exist from its number on.
 * checkNumbering and continueSeries use that record, or a fresh scan, to tell apart files that
 * came after numbering.
 */
#include "SequenceInference.h"

#include "BatchPlan.h"
#include "BatchSchedule.h"
#include "FolderBrowser.h"
#include "FolderScan.h"

namespace {
// The last dot is looked for only among a name's last 255 characters; a name with none there has
// no extension.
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

// The number of a name of the series with this fixed part: fixed part, four digits, extension.
std::optional<int> seriesNumber(const QString& name, const QString& fixedPart)
{
    // The extension runs from the name's last dot, or is empty.
    const qsizetype end = fixedPart.size() + 4;
    if (name.size() < end ||
        (name.size() > end && (name.at(end) != u'.' || name.indexOf(u'.', end + 1) >= 0)))
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(end - 4, 4);
    // Case aside: a card that ignores it may give the series' names another spelling.
    if (!isFourAsciiDigits(digits) ||
        QStringView(name).left(end - 4).compare(fixedPart, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return digits.toInt();
}

SequenceGuess newSeries()
{
    return {true, QStringLiteral("1"), QString()};
}
} // namespace

SequenceGuess inferSequence(const QString& lastName)
{
    // Example "DSC_0099.JPG": the dot is 4 from the end, so c is 8, and the digits "0099" give
    // number "100" and fixed part "DSC_".
    const qsizetype length = lastName.size();
    qsizetype k = 0;
    for (qsizetype step = 1; step <= DotSearchLimit && step <= length; ++step) {
        if (lastName[length - step] == u'.') {
            k = step;
            break;
        }
    }
    // No dot, or non-digits before it, start a new series at 1 with no fixed part.
    if (k == 0)
        return newSeries();
    const qsizetype c = length - k;
    // Fewer than four characters before the dot give the default guess.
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
    // Without a number that parses no record is kept, so judgeTarget marks no target as come
    // after.
    if (!from) {
        slots.setNamesWhenNumbered(index, std::nullopt);
        return;
    }
    const QString fixedPart = slots.fileName(index);
    QSet<QString> names;
    const QStringList all = browser.fileNames();
    for (const QString& name : all) {
        // Unlike seriesNumber, case must match here, and what follows the four digits is not
        // looked at.
        if (!name.startsWith(fixedPart))
            continue;
        const QStringView digits = QStringView(name).mid(fixedPart.size(), 4);
        if (isFourAsciiDigits(digits) && digits.toInt() >= *from)
            names.insert(name);
    }
    slots.setNamesWhenNumbered(index, std::move(names));
}

NumberingCheck checkNumbering(const BatchPlan& plan)
{
    NumberingCheck check;
    const BatchSchedule schedule = lookAtTargets(plan);
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        if (schedule.cameAfter.at(i))
            check.cameAfter.push_back(plan.items.at(i).newName);
        else if (!plan.namesWhenNumbered && schedule.toTrash.at(i))
            check.typedOver.push_back(plan.items.at(i).newName);
    }
    return check;
}

BatchRequest continueSeries(BatchRequest request)
{
    const QStringList names = scanFolder(request.newPath, EntryKind::Files).value_or(QStringList());
    // An unparsable start counts as 0. Example: start "5" with IMG_0007.JPG present gives next 8;
    // with only IMG_0003 present, next stays 5.
    int last = sequenceValue(request.startNumber).value_or(0) - 1;
    for (const QString& name : names) {
        if (const std::optional<int> number = seriesNumber(name, request.fixedPart))
            last = std::max(last, *number);
    }
    const int next = last + 1;
    QSet<QString> from;
    for (const QString& name : names) {
        if (const std::optional<int> number = seriesNumber(name, request.fixedPart);
            number && *number >= next)
            from.insert(name);
    }
    request.startNumber = QString::number(next);
    request.namesWhenNumbered = std::move(from);
    return request;
}
