/*
 * Turns a request's texts into a plan: each selected name gets a target made of the destination,
 * the fixed part, a four-digit number and its own extension, with numbers counting up from the
 * slot's text. Each number text is read by sequenceValue, so the first one past 9999 stops the
 * plan and the remaining names are kept as not copied.
 */
#include "BatchPlan.h"

QString nameExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

std::optional<int> sequenceValue(const QString& text)
{
    // Five or more characters are refused before any digit is read, so 9999 plus one, written
    // "10000", ends the plan.
    if (text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        // Only ASCII digits: other scripts' digits would not survive the padding as typed.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // At most four digits, so the value stays within 0..9999.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString paddedSequence(int value)
{
    // Made for every file of a batch: plain digits and a few zeros cost far less than QString::arg.
    const QString digits = QString::number(value);
    // 7 gives "0007"; 1234 is returned as it stands.
    return digits.size() >= 4 ? digits : QString(4 - digits.size(), QLatin1Char('0')) + digits;
}

BatchPlan planBatch(const BatchRequest& request)
{
    BatchPlan plan;
    plan.leftOut = request.leftOut;
    plan.namesWhenNumbered = request.namesWhenNumbered;
    plan.plannedNames = request.plannedNames;
    QString numberText = request.startNumber;
    for (qsizetype i = 0; i < request.selectedNames.size(); ++i) {
        const QString& name = request.selectedNames.at(i);
        const std::optional<int> value = sequenceValue(numberText);
        if (!value) {
            plan.outOfRange = true;
            plan.badNumber = numberText;
            for (qsizetype j = i; j < request.selectedNames.size(); ++j)
                plan.notCopied.push_back(request.folderOf(j) + request.selectedNames.at(j));
            break;
        }
        BatchItem item;
        item.name = name;
        item.folder = request.folderOf(i);
        item.oldName = item.folder + name;
        item.extension = nameExtension(name);
        item.number = *value;
        item.newName = request.newPath + request.fixedPart + paddedSequence(*value) + item.extension;
        plan.items.push_back(std::move(item));
        // Plain decimal from the value, not the typed text: after "0009" the next text is "10".
        numberText = QString::number(*value + 1);
    }
    return plan;
}

QString planDestination(const BatchPlan& plan)
{
    if (plan.items.isEmpty())
        return {};
    const QString& target = plan.items.constFirst().newName;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and a name without a slash gives ".".
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : target.left(slash);
}

QString nextSequenceText(const QString& startNumber, std::optional<int> highestDone)
{
    // A highest number of 41 gives "42".
    return highestDone ? QString::number(*highestDone + 1) : startNumber;
}
