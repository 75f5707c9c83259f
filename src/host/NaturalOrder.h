#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The order a file manager shows: letter case ignored, runs of digits compared by value
// (img2 before img10). Names that compare equal that way are ordered by their exact text,
// so the order is total.
int naturalCompare(QStringView a, QStringView b);

// Sorts names into that order.
void sortNatural(QStringList& names);

// Names kept with their sort keys: the greatest name is known at once, the full order is worked out
// only when first asked for. A folder can then be read for its last name without sorting it.
class NaturalList
{
public:
    void assign(QStringList names);
    qsizetype size() const { return m_names.size(); }
    // The greatest name; empty for an empty list.
    QString last() const { return m_last < 0 ? QString() : m_names.at(m_last); }
    // All names in natural order; sorts on first use.
    const QStringList& sorted() const;
    // All names in no particular order, without sorting them.
    const QStringList& unordered() const { return m_names; }

private:
    mutable QStringList m_names;
    mutable QStringList m_keys;
    mutable bool m_sorted = true;
    mutable qsizetype m_last = -1;
};
