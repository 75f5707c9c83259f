#include "NativeName.h"

#include <algorithm>

// By hand, not QFile::encodeName/decodeName: Qt turns bytes that are not UTF-8 into U+FFFD, after
// which the name no longer leads to the file.
namespace {
constexpr char16_t EscapeBase = 0xDC00; // byte b (0x80..0xFF) <-> U+DC00 + b

bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (1..4), or 0 when the bytes there are not one.
// Overlong forms, surrogates and values beyond U+10FFFF are not well-formed.
int sequenceLength(const unsigned char* p, qsizetype left, char32_t* value)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        *value = c;
        return 1;
    }
    int length = 0;
    char32_t v = 0;
    char32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        v = c & 0x1F;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        v = c & 0x0F;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        v = c & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (v < lowest || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *value = v;
    return length;
}

void appendUtf8(QByteArray& out, char32_t v)
{
    if (v < 0x80) {
        out.append(static_cast<char>(v));
    } else if (v < 0x800) {
        out.append(static_cast<char>(0xC0 | (v >> 6)));
        out.append(static_cast<char>(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        out.append(static_cast<char>(0xE0 | (v >> 12)));
        out.append(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (v >> 18)));
        out.append(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (v & 0x3F)));
    }
}
} // namespace

QByteArray NativeName::encode(const QString& name)
{
    // Without surrogates, the text is plain UTF-8 and Qt's fast conversion gives the same bytes.
    const bool plain = std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSurrogate(); });
    if (plain)
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 3);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, name.at(i + 1).unicode()));
            ++i;
        } else if (isEscape(c)) {
            out.append(static_cast<char>(c - EscapeBase));
        } else if (QChar::isSurrogate(c)) {
            // Only typed text can hold other lone surrogates; no folder gave them.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

QString NativeName::decode(const QByteArray& bytes)
{
    // Qt turns every byte sequence that is not UTF-8 into U+FFFD; without one, its text is ours.
    QString text = QString::fromUtf8(bytes);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Plain ASCII runs are the common case.
        if (p[i] < 0x80) {
            out.append(QChar(static_cast<char16_t>(p[i])));
            ++i;
            continue;
        }
        char32_t v = 0;
        const int length = sequenceLength(p + i, n - i, &v);
        if (length == 0) {
            out.append(QChar(static_cast<char16_t>(EscapeBase + p[i])));
            ++i;
            continue;
        }
        if (v >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(v)));
            out.append(QChar(QChar::lowSurrogate(v)));
        } else {
            out.append(QChar(static_cast<char16_t>(v)));
        }
        i += length;
    }
    return out;
}

QString NativeName::display(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown) {
        if (isEscape(c.unicode()))
            c = QChar(static_cast<char16_t>(c.unicode() - EscapeBase));
    }
    return shown;
}
