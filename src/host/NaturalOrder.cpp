/*
 * Orders names the way a file manager shows them by turning each name into a key whose plain
 * code-unit order is the wanted order. In the key, letters are folded in case and each digit run
 * becomes a marker, a length and its significant digits; leading-zero counts are appended as a
 * tiebreak. naturalCompare walks two ASCII names in step under the same rules and builds keys only
 * for other text. Both paths then fall back to exact text, so different names never tie.
 * sortNatural and NaturalList build every key once and sort an index over names and keys together.
 */
#include "NaturalOrder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A sort key whose plain code-unit order is the natural order, so that sorting compares keys with
// the library's vectorised string compare instead of walking digits on every comparison.
// Letters are case-folded; a run of digits becomes '0', its significant length + 1, its significant
// digits. After the name, a 0 unit and each run's count of leading zeros break ties between equal values
// written with different zeros (x7 before x07).
QString sortKey(QStringView name)
{
    // ASCII names skip toCaseFolded and its copy; their capitals are lowered one by one below.
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    QString foldedStore;
    if (!ascii)
        foldedStore = name.toString().toCaseFolded();
    const QStringView folded = ascii ? name : QStringView(foldedStore);

    // Built in a reused buffer so each key costs one allocation.
    static thread_local std::u16string key;
    static thread_local std::u16string zeros;
    key.clear();
    zeros.clear();
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n;) {
        char16_t c = folded[i].unicode();
        if (!isDigit(c)) {
            // Only ASCII names can still hold capitals here, since toCaseFolded has already folded
            // every other name.
            if (ascii && c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + (u'a' - u'A'));
            key.push_back(c);
            ++i;
            continue;
        }
        qsizetype start = i;
        // A run of only zeros such as "00" has no significant digits and is keyed as length unit 1
        // with no digits.
        while (start < n && folded[start] == u'0')
            ++start;
        qsizetype end = start;
        while (end < n && isDigit(folded[end].unicode()))
            ++end;
        const qsizetype significant = end - start;
        // The '0' marker makes a number sort where the digit 0 would. For example, "img10" gives
        // img, '0', 3, '1', '0' and "img2" gives img, '0', 2, '2', so the length unit (2 < 3) puts
        // img2 first.
        key.push_back(u'0');
        key.push_back(static_cast<char16_t>(std::min<qsizetype>(significant + 1, 0xFFFF)));
        key.append(reinterpret_cast<const char16_t*>(folded.utf16()) + start,
                   static_cast<size_t>(significant));
        // This is the count of leading zeros plus one: "x07" records 2 and "x7" records 1, so x7
        // sorts first.
        zeros.push_back(static_cast<char16_t>(std::min<qsizetype>(start - i + 1, 0xFFFF)));
        i = end;
    }
    // The 0 unit ends the name part, so a name that is a prefix of another sorts first, and zero
    // counts weigh only when everything before them is equal.
    key.push_back(u'\0');
    key.append(zeros);
    return QString(reinterpret_cast<const QChar*>(key.data()), static_cast<qsizetype>(key.size()));
}

inline int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

namespace {
inline char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool isAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The order of the sort keys, worked out in place for two ASCII names, without building keys.
int compareAscii(QStringView a, QStringView b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    int zerosDiffer = 0;
    while (i < na && j < nb) {
        const char16_t ca = lowerAscii(a[i].unicode());
        const char16_t cb = lowerAscii(b[j].unicode());
        // A digit against a non-digit compares as the key's '0' marker against that character, and
        // the two can never be equal.
        if (!isDigit(ca) || !isDigit(cb)) {
            // A run of digits stands as '0' in the key.
            const char16_t ka = isDigit(ca) ? u'0' : ca;
            const char16_t kb = isDigit(cb) ? u'0' : cb;
            if (ka != kb)
                return ka < kb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        qsizetype si = i;
        while (si < na && a[si] == u'0')
            ++si;
        qsizetype sj = j;
        while (sj < nb && b[sj] == u'0')
            ++sj;
        qsizetype ei = si;
        while (ei < na && isDigit(a[ei].unicode()))
            ++ei;
        qsizetype ej = sj;
        while (ej < nb && isDigit(b[ej].unicode()))
            ++ej;
        // Fewer significant digits means a smaller value, as the length unit decides in the key.
        if (ei - si != ej - sj)
            return ei - si < ej - sj ? -1 : 1;
        for (qsizetype k = 0; k < ei - si; ++k) {
            if (a[si + k] != b[sj + k])
                return a[si + k].unicode() < b[sj + k].unicode() ? -1 : 1;
        }
        // Only the first run whose zeros differ is recorded, matching the first differing unit of
        // the appended list; it decides only if nothing else does.
        if (zerosDiffer == 0 && si - i != sj - j)
            zerosDiffer = si - i < sj - j ? -1 : 1;
        i = ei;
        j = ej;
    }
    // The shorter name's key reaches its 0 unit first, and that unit sorts before the other's
    // remaining characters.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return zerosDiffer;
}
} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    const int byKey = isAscii(a) && isAscii(b)
                          ? compareAscii(a, b)
                          : sign(QStringView(sortKey(a)).compare(sortKey(b), Qt::CaseSensitive));
    // Names that are equal by key, such as "Img2" and "img2", are ordered by exact code units, so
    // only identical strings compare as 0.
    return byKey != 0 ? byKey : sign(a.compare(b, Qt::CaseSensitive));
}

namespace {
bool keyedLess(const QString& keyA, const QString& nameA, const QString& keyB, const QString& nameB)
{
    const int byKey = QStringView(keyA).compare(keyB, Qt::CaseSensitive);
    if (byKey != 0)
        return byKey < 0;
    return QStringView(nameA).compare(nameB, Qt::CaseSensitive) < 0;
}

void sortWithKeys(QStringList& names, QStringList& keys)
{
    // An index permutation is sorted so that each name and its key move together; both lists are
    // then rebuilt in that order.
    std::vector<qsizetype> order(static_cast<size_t>(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<qsizetype>(i);
    std::sort(order.begin(), order.end(),
              [&](qsizetype x, qsizetype y) { return keyedLess(keys[x], names[x], keys[y], names[y]); });
    QStringList sortedNames;
    QStringList sortedKeys;
    sortedNames.reserve(names.size());
    sortedKeys.reserve(keys.size());
    for (qsizetype i : order) {
        sortedNames.push_back(std::move(names[i]));
        sortedKeys.push_back(std::move(keys[i]));
    }
    names = std::move(sortedNames);
    keys = std::move(sortedKeys);
}
} // namespace

void sortNatural(QStringList& names)
{
    QStringList keys;
    keys.reserve(names.size());
    for (const QString& name : names)
        keys.push_back(sortKey(name));
    sortWithKeys(names, keys);
}

void NaturalList::assign(QStringList names)
{
    m_names = std::move(names);
    m_keys.clear();
    m_last = -1;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        // Only a strictly greater name replaces the current one, so among duplicates the first
        // index is kept.
        if (m_last < 0 || naturalCompare(m_names[m_last], m_names[i]) < 0)
            m_last = i;
    }
    // Lists of zero or one name count as sorted, so sorted() does no work for them.
    m_sorted = m_names.size() < 2;
}

const QStringList& NaturalList::sorted() const
{
    if (!m_sorted) {
        m_keys.reserve(m_names.size());
        for (const QString& name : m_names)
            m_keys.push_back(sortKey(name));
        sortWithKeys(m_names, m_keys);
        // The keys serve only the sort and are dropped afterwards; the greatest name now sits at
        // the final index.
        m_keys = QStringList();
        m_sorted = true;
        m_last = m_names.size() - 1;
    }
    return m_names;
}
