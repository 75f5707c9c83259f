#include "NaturalOrder.h"

#include <algorithm>
#include <vector>

namespace {
inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Compares two case-folded names. Returns the first real difference; equal digit values written with
// different numbers of zeros give a weak difference that only counts when nothing else differs.
int compareFolded(QStringView a, QStringView b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    int weak = 0;
    while (i < na && j < nb) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (isDigit(ca) && isDigit(cb)) {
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
            const qsizetype la = ei - si;
            const qsizetype lb = ej - sj;
            if (la != lb)
                return la < lb ? -1 : 1;
            for (qsizetype k = 0; k < la; ++k) {
                const char16_t da = a[si + k].unicode();
                const char16_t db = b[sj + k].unicode();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            if (weak == 0 && (ei - i) != (ej - j))
                weak = (ei - i) < (ej - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return weak;
}

int exactCompare(QStringView a, QStringView b)
{
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    const int folded = compareFolded(a.toString().toCaseFolded(), b.toString().toCaseFolded());
    return folded != 0 ? folded : exactCompare(a, b);
}

void sortNatural(QStringList& names)
{
    // Fold every name once, not once per comparison.
    struct Keyed
    {
        QString key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({names[i].toCaseFolded(), i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed& x, const Keyed& y) {
        const int folded = compareFolded(x.key, y.key);
        if (folded != 0)
            return folded < 0;
        return exactCompare(names[x.index], names[y.index]) < 0;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed& k : keyed)
        sorted.push_back(std::move(names[k.index]));
    names = std::move(sorted);
}
