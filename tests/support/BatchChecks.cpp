#include "BatchChecks.h"

#include <QRegularExpression>

QString outcomeText(const BatchOutcome& outcome)
{
    QString text;
    for (const ItemOutcome& item : outcome.items)
        text += QLatin1Char("NDSF"[static_cast<int>(item.state)]);
    return text;
}

bool isTemporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.mavelor-[A-Za-z0-9]+$"));
    return pattern.match(name).hasMatch();
}
