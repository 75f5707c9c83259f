/*
 * Keeps each slot's destination, fixed part and number in three lists that the SlotAccess calls
 * read and write by index. setStartRenUsable does nothing.
 */
#pragma once

#include "SlotAccess.h"

#include <QStringList>

// Sixteen slots as plain texts, for the list-file procedures without a window.
class FakeSlots : public SlotAccess
{
public:
    FakeSlots() = default;
    // Only the destinations are given: names and numbers stay SlotCount empty texts, and any index
    // must fit the list that was given.
    explicit FakeSlots(const QStringList& destinations) : paths(destinations) {}

    QStringList paths = QStringList(SlotCount, QString());
    QStringList names = QStringList(SlotCount, QString());
    QStringList numbers = QStringList(SlotCount, QString());

    QString copyPath(int index) const override { return paths[index]; }
    void setCopyPath(int index, const QString& text) override { paths[index] = text; }
    QString fileName(int index) const override { return names[index]; }
    void setFileName(int index, const QString& text) override { names[index] = text; }
    QString fileNo(int index) const override { return numbers[index]; }
    void setFileNo(int index, const QString& text) override { numbers[index] = text; }
    void setStartRenUsable(int, bool) override {}
};
