#include "MountTable.h"

#include <QDir>
#include <QFile>

namespace {
// mountinfo writes space, tab, newline and backslash in a field as \ and three octal digits.
QByteArray unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        const auto octal = [&](qsizetype at) { return field.at(at) >= '0' && field.at(at) <= '7'; };
        if (c == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.append(
                char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0')));
            i += 3;
            continue;
        }
        out.append(c);
    }
    return out;
}

bool holds(const QByteArray& point, const QByteArray& path)
{
    if (point == "/")
        return path.startsWith('/');
    return path == point || (path.startsWith(point) && path.at(point.size()) == '/');
}
} // namespace

namespace MountTable {
QList<Mount> mounts()
{
    QList<Mount> table;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // id parent major:minor root point options [optional fields...] - type source super-options
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        table.append({fields.at(0), unescape(fields.at(4)), unescape(fields.at(dash + 1)),
                      unescape(fields.at(dash + 2))});
    }
    return table;
}

std::optional<Mount> mountOf(const QByteArray& written, const QList<Mount>& table)
{
    // Latin-1 keeps every byte, so the path is tidied (doubled separators, "." and "..") as bytes.
    QString latin = QString::fromLatin1(written);
    if (!latin.startsWith(QLatin1Char('/')))
        latin = QString::fromLatin1(QFile::encodeName(QDir::currentPath())) + QLatin1Char('/') + latin;
    const QByteArray path = QDir::cleanPath(latin).toLatin1();
    std::optional<Mount> best;
    for (const Mount& mount : table) {
        // A later mount on the same point hides the earlier one: >=, not >.
        if (holds(mount.point, path) && (!best || mount.point.size() >= best->point.size()))
            best = mount;
    }
    return best;
}
} // namespace MountTable
