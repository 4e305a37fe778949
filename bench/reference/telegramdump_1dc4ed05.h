#pragma once
// Frozen copy of how received bytes were masked for a log at 1dc4ed05: secrets by name in one
// pass for elements and one for attributes, then the given fields' names one after the other,
// then the excerpt. For the benchmark's side-by-side run only; not built into the system.

#include <QString>
#include <QStringList>

#include <algorithm>


namespace TelegramDump1dc4ed05 {

namespace {
inline const char kMask[] = "********";

// The names of secrets: any name of letters, digits and "_.:-" that holds PASS, PWD, TOKEN or
// TICKET in any case, before it at most a prefix that begins with a letter or "_". Letters are
// compared without regard to case as Unicode folds them: the long s (U+017F) counts as "s", the
// Kelvin sign (U+212A) as "k"; no other character outside ASCII takes part in a name.
constexpr ushort kLongS = 0x017F;
constexpr ushort kKelvin = 0x212A;

bool isAsciiLetter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The ASCII characters of a name: all that may stand behind its first character, before and
// behind the keyword.
bool isPlainNameChar(ushort c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
}

bool isNameChar(ushort c)
{
    return isPlainNameChar(c) || c == kLongS || c == kKelvin;
}

bool isNameStart(ushort c)
{
    return isAsciiLetter(c) || c == '_' || c == kLongS || c == kKelvin;
}

bool isWordChar(ushort c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(ushort c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

ushort folded(ushort c)
{
    if (c >= 'A' && c <= 'Z')
        return ushort(c + ('a' - 'A'));
    if (c == kLongS)
        return 's';
    if (c == kKelvin)
        return 'k';
    return c;
}

// The length of the keyword that begins at `at` and ends before `end`, or 0.
int keywordAt(const QChar *s, int at, int end)
{
    static const char *const keywords[] = {"pass", "pwd", "token", "ticket"};
    for (const char *keyword : keywords) {
        int k = 0;
        while (keyword[k] && at + k < end && folded(s[at + k].unicode()) == ushort(keyword[k]))
            ++k;
        if (!keyword[k])
            return k;
    }
    return 0;
}

// A run of name characters [begin, end) and what a secret's name starting in it needs: where the
// last keyword starts, and the characters outside plain ASCII, which only a keyword or the
// name's first character may be.
class NameRun
{
public:
    NameRun(const QChar *s, int begin, int end)
        : mS(s)
        , mEnd(end)
        , mNextWide(begin)
    {
        for (int i = end - 1; i >= begin && mLastKeyword < 0; --i) {
            if (keywordAt(s, i, end) > 0)
                mLastKeyword = i;
        }
        for (int i = end - 1; i >= begin && mLastWide < 0; --i) {
            if (!isPlainNameChar(s[i].unicode()))
                mLastWide = i;
        }
    }

    bool hasKeyword() const { return mLastKeyword >= 0; }

    // Whether the name from `from` to the end of the run is a secret's name. Called with `from`
    // rising; linear in the run over all calls.
    bool secretFrom(int from)
    {
        if (mLastKeyword < from)
            return false;
        if (mNextWide <= from)
            mNextWide = from + 1;
        while (mNextWide < mEnd && isPlainNameChar(mS[mNextWide].unicode()))
            ++mNextWide;
        const bool prefixed = isNameStart(mS[from].unicode());
        if (mNextWide >= mEnd) {
            // Behind the first character all is plain: any keyword will do.
            return keywordAt(mS, from, mEnd) > 0 || (prefixed && mLastKeyword > from);
        }
        // The keyword must hold every character from the first to the last one outside ASCII.
        for (int i = std::max(from, mLastWide - 5); i <= mNextWide; ++i) {
            if (i > from && !prefixed)
                continue;
            const int length = keywordAt(mS, i, mEnd);
            if (length > 0 && i + length > mLastWide)
                return true;
        }
        return false;
    }

private:
    const QChar *mS;
    int mEnd;
    int mNextWide;
    int mLastKeyword = -1;
    int mLastWide = -1;
};

// The next position of a character at or behind a position that only rises from one question
// to the next: each character is looked at once.
class NextOf
{
public:
    NextOf(const QString &text, QChar c)
        : mText(text)
        , mC(c)
    {
    }
    int from(int at)
    {
        if (mFound != kNone && mFound < at)
            mFound = mText.indexOf(mC, at);
        return mFound;
    }

private:
    static constexpr int kNone = -1;
    const QString &mText;
    const QChar mC;
    int mFound = -2; // below every position: not looked for yet
};

// The first position of a character at or behind a position, for questions that mostly rise:
// a question behind the last one looks only at what lies between the two, one before it only
// at what lies between it and the last one.
class NearestOf
{
public:
    NearestOf(const QString &text, QChar c)
        : mText(text)
        , mC(c)
    {
    }
    int from(int at)
    {
        if (at < mAt) {
            const QChar *s = mText.constData();
            for (int i = at; i < mAt; ++i) {
                if (s[i] == mC)
                    return i;
            }
            return mFound;
        }
        if (mFound != -1 && mFound < at)
            mFound = mText.indexOf(mC, at);
        mAt = at;
        return mFound;
    }

private:
    const QString &mText;
    const QChar mC;
    int mAt = 0;
    int mFound = -2; // below every position: not looked for yet
};

// The characters of a name as XML has them: the first one, and all others.
bool isXmlNameStart(ushort c)
{
    return isAsciiLetter(c) || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6)
           || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
           || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
           || (c >= 0x3001 && c <= 0xDFFF) // the halves of the characters beyond U+FFFF among them
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

bool isXmlNameChar(ushort c)
{
    return isXmlNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

bool startsWith(const QChar *s, int at, int n, const char *what)
{
    for (int k = 0; what[k]; ++k) {
        if (at + k >= n || s[at + k] != QLatin1Char(what[k]))
            return false;
    }
    return true;
}

// Where the markup that begins with "<!--", "<![CDATA[" or "<?" at `at` ends (behind its "-->",
// "]]>" or "?>"), -1 for markup of none of these kinds, n when the text ends before its end. Its
// text is no markup: an end tag in it ends nothing.
int behindOpaqueMarkup(const QString &text, int at)
{
    const QChar *s = text.constData();
    const int n = text.size();
    const char *close = nullptr;
    int from = 0;
    if (startsWith(s, at, n, "<!--")) {
        close = "-->";
        from = at + 4;
    } else if (startsWith(s, at, n, "<![CDATA[")) {
        close = "]]>";
        from = at + 9;
    } else if (startsWith(s, at, n, "<?")) {
        close = "?>";
        from = at + 2;
    } else {
        return -1;
    }
    const int found = text.indexOf(QLatin1String(close), from);
    return found < 0 ? n : found + int(qstrlen(close));
}

// Where the value of an element whose start tag ends before `from` ends: the '<' of the first end
// tag "</NAME>" (spaces allowed before its '>') behind `from` that is not inside a comment, a
// CDATA section or a processing instruction, the name compared by sameName(position); -1 when the
// text ends before it. `*behind` is where the end tag ends. Each character is looked at a bounded
// number of times: a name is compared only up to the next '<'.
template<typename SameName>
int valueEnd(const QString &text, int from, int nameLength, SameName sameName, int *behind)
{
    const QChar *s = text.constData();
    const int n = text.size();
    int at = from;
    while ((at = text.indexOf(QLatin1Char('<'), at)) >= 0) {
        const int skipped = behindOpaqueMarkup(text, at);
        if (skipped >= 0) {
            at = skipped;
            continue;
        }
        if (at + 1 < n && s[at + 1] == QLatin1Char('/') && n - (at + 2) >= nameLength && sameName(at + 2)) {
            int i = at + 2 + nameLength;
            while (i < n && isSpace(s[i].unicode()))
                ++i;
            if (i < n && s[i] == QLatin1Char('>')) {
                *behind = i + 1;
                return at;
            }
        }
        ++at;
    }
    return -1;
}

// The end of a start tag whose name ends before `from`: its '>', or -1 when a '<' comes first or
// the text ends (no start tag, or one cut off before its value). `*empty` tells an empty element
// ("/>"). Looks only at what lies before the next '<'.
int startTagEnd(const QChar *s, int from, int n, bool *empty)
{
    for (int i = from; i < n; ++i) {
        if (s[i] == QLatin1Char('>')) {
            *empty = s[i - 1] == QLatin1Char('/');
            return i;
        }
        if (s[i] == QLatin1Char('<'))
            return -1;
    }
    return -1;
}

// <NAME [attributes]>value</NAME> (the end tag's name in any case, spaces before its '>'), NAME
// any name of XML that holds a keyword: the whole value, markup in it too, becomes the mask; a
// value that the text cuts off is masked to the end of the text. One pass: a tag that is no start
// tag costs only what lies up to the next '<'.
QString maskSecretElements(const QString &text)
{
    const QChar *s = text.constData();
    const int n = text.size();
    QString out;
    bool masked = false;
    int copied = 0;
    int at = 0;
    while (at < n) {
        const int lt = text.indexOf(QLatin1Char('<'), at);
        if (lt < 0)
            break;
        at = lt + 1;
        if (lt + 1 >= n || !isXmlNameStart(s[lt + 1].unicode()))
            continue;
        int nameEnd = lt + 2;
        while (nameEnd < n && isXmlNameChar(s[nameEnd].unicode()))
            ++nameEnd;
        at = nameEnd;
        if (nameEnd == n
            || (s[nameEnd] != QLatin1Char('>') && s[nameEnd] != QLatin1Char('/') && !isSpace(s[nameEnd].unicode())))
            continue;
        bool secret = false;
        for (int i = lt + 1; i < nameEnd && !secret; ++i)
            secret = keywordAt(s, i, nameEnd) > 0;
        if (!secret)
            continue;
        bool empty = false;
        const int tagEnd = startTagEnd(s, nameEnd, n, &empty);
        if (tagEnd < 0 || empty)
            continue;
        const int length = nameEnd - (lt + 1);
        int behind = n;
        const int end = valueEnd(text, tagEnd + 1, length,
                                 [s, n, lt, length](int i) {
                                     int k = 0;
                                     while (k < length && folded(s[i + k].unicode()) == folded(s[lt + 1 + k].unicode()))
                                         ++k;
                                     // The end tag's name ends where the start tag's does.
                                     return k == length && (i + k == n || !isXmlNameChar(s[i + k].unicode()));
                                 },
                                 &behind);
        if (!masked)
            out.reserve(n);
        masked = true;
        out.append(s + copied, tagEnd + 1 - copied);
        out.append(QLatin1String(kMask));
        if (end < 0) {
            copied = n;
            break;
        }
        copied = end;
        at = behind;
    }
    if (!masked)
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// Behind the name that ends before `from`: spaces, '=', spaces and a quote, whose position is
// returned; -1 when that is not what follows.
int valueQuote(const QChar *s, int from, int n)
{
    int i = from;
    while (i < n && isSpace(s[i].unicode()))
        ++i;
    if (i == n || s[i] != QLatin1Char('='))
        return -1;
    ++i;
    while (i < n && isSpace(s[i].unicode()))
        ++i;
    if (i == n || (s[i] != QLatin1Char('"') && s[i] != QLatin1Char('\'')))
        return -1;
    return i;
}

// NAME = "value" or NAME='value' (spaces around '='), NAME a name of XML that holds a keyword, or
// a name of ASCII that begins where a word begins: the quoted value becomes the mask in double
// quotes; a value that the text cuts off is masked to the end of the text.
QString maskSecretAttributes(const QString &text)
{
    const QChar *s = text.constData();
    const int n = text.size();
    NextOf nextDouble(text, QLatin1Char('"'));
    NextOf nextSingle(text, QLatin1Char('\''));
    QString out;
    bool masked = false;
    int copied = 0;
    int at = 0;
    while (at < n) {
        if (!isXmlNameChar(s[at].unicode())) {
            ++at;
            continue;
        }
        const int xmlBegin = at;
        int end = xmlBegin;
        while (end < n && isXmlNameChar(s[end].unicode()))
            ++end;
        at = end;
        const int open = valueQuote(s, end, n);
        if (open < 0)
            continue;
        bool secret = false;
        if (isXmlNameStart(s[xmlBegin].unicode())) {
            for (int i = xmlBegin; i < end && !secret; ++i)
                secret = keywordAt(s, i, end) > 0;
        }
        // The names of ASCII within it, as they have always been masked.
        int begin = end;
        while (begin > xmlBegin && isNameChar(s[begin - 1].unicode()))
            --begin;
        if (!secret && begin < end) {
            NameRun name(s, begin, end);
            for (int from = begin; from < end && !secret && name.hasKeyword(); ++from) {
                // Where a word begins or ends: a name character that is no word character can
                // still begin a name right behind one that is.
                const bool before = from > begin && isWordChar(s[from - 1].unicode());
                if (before != isWordChar(s[from].unicode()))
                    secret = name.secretFrom(from);
            }
        }
        if (!secret)
            continue;
        const int close = (s[open] == QLatin1Char('"') ? nextDouble : nextSingle).from(open + 1);
        if (!masked)
            out.reserve(n);
        masked = true;
        out.append(s + copied, open - copied);
        out.append(QLatin1Char('"'));
        out.append(QLatin1String(kMask));
        if (close < 0) {
            copied = n;
            break;
        }
        out.append(QLatin1Char('"'));
        copied = close + 1;
        at = close + 1;
    }
    if (!masked)
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// <NAME>value</NAME> or <NAME attributes>value</NAME> for one field name as it stands (no other
// case), spaces allowed before the '>' of either tag: the whole value, markup in it too, becomes
// the mask; a value that the text cuts off is masked to the end of the text. One pass.
QString maskFieldElements(const QString &text, const QString &name, const QString &mask, bool keepEmpty)
{
    const QString open = QLatin1Char('<') + name;
    const QChar *s = text.constData();
    const QChar *nameChars = name.constData();
    const int length = name.size();
    const int n = text.size();
    QString out;
    int copied = 0;
    int from = 0;
    int at;
    while ((at = text.indexOf(open, from)) >= 0) {
        from = at + 1;
        const int behind = at + open.size();
        if (behind >= n)
            break;
        if (s[behind] != QLatin1Char('>') && s[behind] != QLatin1Char('/') && !isSpace(s[behind].unicode()))
            continue;
        bool empty = false;
        const int tagEnd = startTagEnd(s, behind, n, &empty);
        if (tagEnd < 0 || empty)
            continue;
        int endBehind = n;
        const int end = valueEnd(text, tagEnd + 1, length,
                                 [s, nameChars, length](int i) {
                                     return QStringView(s + i, length) == QStringView(nameChars, length);
                                 },
                                 &endBehind);
        const int valueStop = end < 0 ? n : end;
        if (keepEmpty && valueStop == tagEnd + 1) {
            from = end < 0 ? n : endBehind;
            continue;
        }
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, tagEnd + 1 - copied);
        out.append(mask);
        copied = valueStop;
        if (end < 0)
            break;
        from = endBehind;
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// NAME="value" or NAME='value' for one field name as it stands (spaces around '='), the name
// beginning where a word begins or ends, or where a name of XML begins: the value becomes the
// mask within its quotes; a value that the text cuts off is masked to the end of the text.
QString maskFieldAttributes(const QString &text, const QString &name, const QString &mask, bool keepEmpty)
{
    const QChar *s = text.constData();
    const int n = text.size();
    NearestOf nextDouble(text, QLatin1Char('"'));
    NearestOf nextSingle(text, QLatin1Char('\''));
    QString out;
    int copied = 0;
    int from = 0;
    int at;
    while ((at = text.indexOf(name, from)) >= 0) {
        from = at + 1;
        const bool before = at > 0 && isWordChar(s[at - 1].unicode());
        const bool nameStart = at == 0 || !isXmlNameChar(s[at - 1].unicode());
        if (before == isWordChar(s[at].unicode()) && !nameStart)
            continue;
        const int quote = valueQuote(s, at + name.size(), n);
        if (quote < 0)
            continue;
        const int close = (s[quote] == QLatin1Char('"') ? nextDouble : nextSingle).from(quote + 1);
        if (keepEmpty && close == quote + 1)
            continue;
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, quote + 1 - copied);
        out.append(mask);
        if (close < 0) {
            copied = n;
            break;
        }
        copied = close;
        from = close + 1;
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}
} // namespace

inline QString maskXmlSecrets(const QString &text)
{
    if (!text.contains(QLatin1String("pass"), Qt::CaseInsensitive) && !text.contains(QLatin1String("pwd"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("token"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("ticket"), Qt::CaseInsensitive))
        return text;
    return maskSecretAttributes(maskSecretElements(text));
}

inline QString maskXmlFields(const QString &text, const QStringList &names, const QString &mask, bool keepEmpty);

inline QString maskXmlFields(const QString &text, const QStringList &names)
{
    return maskXmlFields(text, names, QStringLiteral("****"), false);
}

inline QString maskXmlFields(const QString &text, const QStringList &names, const QString &mask, bool keepEmpty)
{
    QString masked = text;
    for (const QString &name : names) {
        if (name.isEmpty() || !masked.contains(name))
            continue;
        masked = maskFieldElements(masked, name, mask, keepEmpty);
        masked = maskFieldAttributes(masked, name, mask, keepEmpty);
    }
    return masked;
}

inline QString logExcerpt(const QString &text, int maxChars)
{
    const int n = text.size();
    const QChar *s = text.constData();
    // Characters, not halves: a character beyond U+FFFF counts once and is shown whole or not at
    // all; a half without its partner counts as one.
    const auto next = [s, n](int i) {
        return i + 1 < n && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate() ? i + 2 : i + 1;
    };
    const int limit = qMax(0, maxChars);
    int shown = 0;
    int count = 0;
    while (shown < n && count < limit) {
        shown = next(shown);
        ++count;
    }
    QString out;
    out.reserve(shown + 32);
    for (int i = 0; i < shown; ++i) {
        const ushort c = s[i].unicode();
        if (c == '\n') {
            out += QLatin1String("\\n");
        } else if (c == '\r') {
            out += QLatin1String("\\r");
        } else if (c == '\t') {
            out += QLatin1String("\\t");
        } else if (c == '\\') {
            // So that a backslash that came reads apart from an escape.
            out += QLatin1String("\\\\");
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // C0 and C1 controls, DEL; a NUL would end the line in many a reader.
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        } else {
            out += s[i];
        }
    }
    if (shown < n) {
        int left = 0;
        for (int i = shown; i < n; i = next(i))
            ++left;
        out += QStringLiteral("... (%1 more characters)").arg(left);
    }
    return out;
}

} // namespace TelegramDump1dc4ed05
