#pragma once

#include <QtTest>

// The one column of a test that runs once as a copy and once as a move.
inline void copyAndMoveRows()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}
