#include "zavxmlreadable.h"

#include <cstring>

namespace ZavXmlInternal {

namespace {

bool isStandInFor(uint c)
{
    return c >= 0x01 && c <= 0x1F && c != 0x09 && c != 0x0A && c != 0x0D;
}

void appendUtf8(QByteArray &out, uint code)
{
    // Only characters of the Basic Multilingual Plane above 0x7FF are ever appended here.
    out.append(char(0xE0 | (code >> 12)));
    out.append(char(0x80 | ((code >> 6) & 0x3F)));
    out.append(char(0x80 | (code & 0x3F)));
}

// The length of the valid UTF-8 character at b[i] (2 to 4), or 0 when none starts there.
int utf8Length(const uchar *b, int i, int n)
{
    const uchar c = b[i];
    auto cont = [&](int k, uchar low, uchar high) { return i + k < n && b[i + k] >= low && b[i + k] <= high; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// A character reference at b[i] ('&'): its value, and its length in bytes; 0 when there is none
// (or its value is beyond what a few digits write; only the small values matter here).
uint characterReference(const uchar *b, int i, int n, int &length)
{
    if (i + 3 >= n || b[i + 1] != '#')
        return 0;
    int k = i + 2;
    const bool hex = b[k] == 'x';
    if (hex)
        ++k;
    uint value = 0;
    const int first = k;
    // Leading zeros are allowed, a few of them.
    while (k < n && k - first < 8) {
        const uchar d = b[k];
        uint digit;
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + digit;
        ++k;
    }
    if (k == first || k >= n || b[k] != ';')
        return 0;
    length = k + 1 - i;
    return value;
}

// A character reference at b[i] to a control character that stands in: its value and length;
// 0 when there is none.
uint controlReference(const uchar *b, int i, int n, int &length)
{
    const uint value = characterReference(b, i, n, length);
    return isStandInFor(value) ? value : 0;
}

bool isNoncharacterOfStandIns(uint c)
{
    return c >= kStandInBase && c <= kStandInBase + 0x1F;
}

// Past the 8-byte words from b[i] on that hold nothing but printable ASCII other than '&': what
// a host's reply mostly is. Stops at the word that holds anything else.
int skipPlainWords(const uchar *b, int i, int n)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, b + i, sizeof w);
        const quint64 amp = w ^ (ones * '&');
        // A byte with its high bit set, one below 0x20, one equal to '&'. (The borrow of a byte
        // found may mark the bytes above it too: the word is looked at byte by byte then.)
        if ((w | ((w - ones * 0x20) & ~w) | ((amp - ones) & ~amp)) & highs)
            break;
    }
    return i;
}

// Where the first thing to stand in for lies in UTF-8 bytes; -1 when nothing does.
int firstToReplace(const uchar *b, int n)
{
    for (int i = 0; i < n;) {
        i = skipPlainWords(b, i, n);
        if (i >= n)
            break;
        const uchar c = b[i];
        if (c >= 0x20 && c < 0x80) {
            if (c == '&') {
                int length = 0;
                if (controlReference(b, i, n, length))
                    return i;
            }
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (isStandInFor(c))
                return i;
            ++i;
            continue;
        }
        const int length = utf8Length(b, i, n);
        if (length == 0)
            return i;
        // U+FDD0-U+FDEF: EF B7 90-AF.
        if (length == 3 && c == 0xEF && b[i + 1] == 0xB7 && b[i + 2] >= 0x90 && b[i + 2] <= 0xAF)
            return i;
        i += length;
    }
    return -1;
}

bool hasControlOrReference8(const QByteArray &bytes)
{
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        if (c == '&' || isStandInFor(c))
            return true;
    }
    return false;
}

bool hasControlOrReference16(const QByteArray &bytes, bool littleEndian)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const uint c = littleEndian ? (b[i] | (uint(b[i + 1]) << 8)) : ((uint(b[i]) << 8) | b[i + 1]);
        if (c == '&' || isStandInFor(c) || (c >= 0xFDD0 && c <= 0xFDEF))
            return true;
    }
    return false;
}

} // namespace

bool makeReadable(QByteArray &bytes, const char *&encoding)
{
    const QByteArray name(encoding);
    QByteArray utf8;
    if (name == "UTF-8") {
        utf8 = bytes;
    } else if (name == "ISO-8859-1" || name == "US-ASCII") {
        if (!hasControlOrReference8(bytes))
            return false;
        utf8 = QString::fromLatin1(bytes).toUtf8();
    } else if (name == "UTF-16LE" || name == "UTF-16BE") {
        const bool little = name == "UTF-16LE";
        // An odd byte at the end is half a character: the parser refuses such a text, and so it
        // stays as it came whatever it holds (turned into UTF-8 here, it would lose that byte).
        if (bytes.size() % 2 != 0 || !hasControlOrReference16(bytes, little))
            return false;
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        QString text;
        text.reserve(bytes.size() / 2);
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            text.append(QChar(ushort(little ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]))));
        utf8 = text.toUtf8();
    } else {
        return false;
    }
    const auto *b = reinterpret_cast<const uchar *>(utf8.constData());
    const int n = utf8.size();
    if (firstToReplace(b, n) < 0) {
        if (name == "UTF-8")
            return false;
        // Nothing to stand in for, but the text is UTF-8 now: the parser reads it so.
        bytes = utf8;
        encoding = "UTF-8";
        return false;
    }
    // Inside a comment, a CDATA section or a processing instruction a reference is no reference,
    // only characters: it stays as it is there (raw control characters still stand in). Whether a
    // reference lies in such a stretch depends on everything before it, so the document is gone
    // through from its start, as the parser goes through it: in the document type, a quoted
    // literal (an entity's value, an identifier) is read to its closing quote whatever it holds.
    QByteArray out;
    out.reserve(n + 16);
    const char *literalEnd = nullptr; // the end of the comment, section or instruction we are in
    int literalEndLength = 0;
    bool inDoctype = false;
    bool inSubset = false;
    uchar quote = 0; // the quote of the document type's literal we are in
    auto startsWith = [&](int i, const char *text, int length) {
        return i + length <= n && std::memcmp(b + i, text, size_t(length)) == 0;
    };
    for (int i = 0; i < n;) {
        const uchar c = b[i];
        if (c < 0x80) {
            int length = 0;
            if (literalEnd) {
                if (startsWith(i, literalEnd, literalEndLength)) {
                    out.append(literalEnd, literalEndLength);
                    i += literalEndLength;
                    literalEnd = nullptr;
                    continue;
                }
            } else if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '<') {
                static const struct { const char *start; int startLength; const char *end; int endLength; } literals[] = {
                    {"<!--", 4, "-->", 3}, {"<![CDATA[", 9, "]]>", 3}, {"<?", 2, "?>", 2}};
                bool opened = false;
                for (const auto &literal : literals) {
                    if (startsWith(i, literal.start, literal.startLength)) {
                        out.append(literal.start, literal.startLength);
                        i += literal.startLength;
                        literalEnd = literal.end;
                        literalEndLength = literal.endLength;
                        opened = true;
                        break;
                    }
                }
                if (opened)
                    continue;
                if (!inDoctype && startsWith(i, "<!DOCTYPE", 9))
                    inDoctype = true;
            } else if (inDoctype) {
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '[')
                    inSubset = true;
                else if (c == ']')
                    inSubset = false;
                else if (c == '>' && !inSubset)
                    inDoctype = false;
            }
            if (c == '&' && !literalEnd) {
                const uint value = characterReference(b, i, n, length);
                if (isStandInFor(value)) {
                    appendUtf8(out, kStandInBase + value);
                    i += length;
                    continue;
                }
                if (isNoncharacterOfStandIns(value)) {
                    // Behind the one noncharacter that stands in for nothing: read as itself.
                    appendUtf8(out, kStandInBase);
                    appendUtf8(out, value);
                    i += length;
                    continue;
                }
            } else if (isStandInFor(c)) {
                appendUtf8(out, kStandInBase + c);
                ++i;
                continue;
            }
            out.append(char(c));
            ++i;
            continue;
        }
        const int length = utf8Length(b, i, n);
        if (length == 0
            || (length == 3 && c == 0xEF && b[i + 1] == 0xB7 && b[i + 2] >= 0x90 && b[i + 2] <= 0xAF)) {
            appendUtf8(out, 0xFFFD);
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(reinterpret_cast<const char *>(b + i), length);
        i += length;
    }
    bytes = out;
    encoding = "UTF-8";
    return true;
}

QString utf8Text(const char *utf8, int size)
{
    if (size < 0)
        size = int(std::strlen(utf8));
    // Each call of the conversion drops one mark at the start: those there are given back.
    int marks = 0;
    while (size - 3 * marks >= 3 && std::memcmp(utf8 + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(utf8, size);
    QString text(marks, QChar(0xFEFF));
    text += QString::fromUtf8(utf8 + 3 * marks, size - 3 * marks);
    return text;
}

QString readableText(const char *utf8, int size, bool standIns)
{
    QString text = utf8Text(utf8, size);
    if (!standIns)
        return text;
    QChar *const begin = text.data();
    QChar *const end = begin + text.size();
    QChar *to = begin;
    for (const QChar *c = begin; c != end; ++c) {
        const ushort u = c->unicode();
        if (u == kStandInBase && c + 1 != end) {
            // A noncharacter the document referred to follows.
            *to++ = *++c;
            continue;
        }
        *to++ = u > kStandInBase && u <= kStandInBase + 0x1F ? QChar(ushort(u - kStandInBase)) : *c;
    }
    text.truncate(int(to - begin));
    return text;
}

} // namespace ZavXmlInternal
