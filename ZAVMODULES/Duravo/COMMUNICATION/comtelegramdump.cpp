#include "comtelegramdump.h"

#include <algorithm>

namespace ComInternal {

namespace {
const char kMask[] = "********";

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

// <NAME [attributes]>value</NAME> (the end tag's name in any case, spaces before its '>'):
// the value, up to the first '<' behind the start tag, becomes the mask. One pass: a start tag
// without its '>' or its end tag costs only its own name.
QString maskSecretElements(const QString &text)
{
    const QChar *s = text.constData();
    const int n = text.size();
    NextOf nextStart(text, QLatin1Char('<'));
    NextOf nextClose(text, QLatin1Char('>'));
    NextOf nextEndTag(text, QLatin1Char('<'));
    QString out;
    bool masked = false;
    int copied = 0;
    int at = 0;
    while (at < n) {
        const int lt = nextStart.from(at);
        if (lt < 0)
            break;
        at = lt + 1;
        int nameEnd = lt + 1;
        while (nameEnd < n && isNameChar(s[nameEnd].unicode()))
            ++nameEnd;
        at = nameEnd;
        if (nameEnd == lt + 1 || nameEnd == n || (s[nameEnd] != QLatin1Char('>') && !isSpace(s[nameEnd].unicode())))
            continue;
        NameRun name(s, lt + 1, nameEnd);
        if (!name.hasKeyword() || !name.secretFrom(lt + 1))
            continue;
        const int startTagEnd = nextClose.from(nameEnd);
        if (startTagEnd < 0)
            continue;
        const int endTag = nextEndTag.from(startTagEnd + 1);
        if (endTag < 0 || endTag + 1 >= n || s[endTag + 1] != QLatin1Char('/'))
            continue;
        const int length = nameEnd - (lt + 1);
        int i = endTag + 2;
        if (n - i < length)
            continue;
        int k = 0;
        while (k < length && folded(s[i + k].unicode()) == folded(s[lt + 1 + k].unicode()))
            ++k;
        if (k < length)
            continue;
        i += length;
        while (i < n && isSpace(s[i].unicode()))
            ++i;
        if (i == n || s[i] != QLatin1Char('>'))
            continue;
        if (!masked)
            out.reserve(n);
        masked = true;
        out.append(s + copied, startTagEnd + 1 - copied);
        out.append(QLatin1String(kMask));
        copied = endTag;
        at = i + 1;
    }
    if (!masked)
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// NAME = "value" or NAME='value' (spaces around '='), the name beginning where a word begins:
// the quoted value becomes the mask in double quotes.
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
        if (!isNameChar(s[at].unicode())) {
            ++at;
            continue;
        }
        const int begin = at;
        int end = begin;
        while (end < n && isNameChar(s[end].unicode()))
            ++end;
        at = end;
        int i = end;
        while (i < n && isSpace(s[i].unicode()))
            ++i;
        if (i == n || s[i] != QLatin1Char('='))
            continue;
        ++i;
        while (i < n && isSpace(s[i].unicode()))
            ++i;
        if (i == n || (s[i] != QLatin1Char('"') && s[i] != QLatin1Char('\'')))
            continue;
        const int open = i;
        const int close = (s[i] == QLatin1Char('"') ? nextDouble : nextSingle).from(open + 1);
        if (close < 0)
            continue;
        NameRun name(s, begin, end);
        if (!name.hasKeyword())
            continue;
        bool secret = false;
        for (int from = begin; from < end && !secret; ++from) {
            // Where a word begins or ends: a name character that is no word character can
            // still begin a name right behind one that is.
            const bool before = from > begin && isWordChar(s[from - 1].unicode());
            if (before != isWordChar(s[from].unicode()))
                secret = name.secretFrom(from);
        }
        if (!secret)
            continue;
        if (!masked)
            out.reserve(n);
        masked = true;
        out.append(s + copied, open - copied);
        out.append(QLatin1Char('"'));
        out.append(QLatin1String(kMask));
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
// case): the value, up to the first '<' behind the start tag, becomes "****" when that '<' opens
// the end tag. A start tag without its '>' reaches to the next '>'. One pass over the text.
QString maskFieldElements(const QString &text, const QString &name)
{
    const QString open = QLatin1Char('<') + name;
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    const QChar *s = text.constData();
    const int n = text.size();
    NearestOf nextClose(text, QLatin1Char('>'));
    NearestOf nextStart(text, QLatin1Char('<'));
    QString out;
    int copied = 0;
    int from = 0;
    int at;
    while ((at = text.indexOf(open, from)) >= 0) {
        from = at + 1;
        const int behind = at + open.size();
        if (behind >= n)
            break;
        int tagEnd = -1;
        if (s[behind] == QLatin1Char('>'))
            tagEnd = behind;
        else if (isSpace(s[behind].unicode()))
            tagEnd = nextClose.from(behind + 1);
        if (tagEnd < 0)
            continue;
        const int valueEnd = nextStart.from(tagEnd + 1);
        if (valueEnd < 0 || n - valueEnd < close.size()
            || QStringView(s + valueEnd, close.size()) != QStringView(close))
            continue;
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, tagEnd + 1 - copied);
        out.append(QLatin1String("****"));
        copied = valueEnd;
        from = valueEnd + close.size();
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}

// NAME="value" for one field name as it stands (spaces around '='), the name beginning where a
// word begins or ends: the value becomes "****". One pass over the text.
QString maskFieldAttributes(const QString &text, const QString &name)
{
    const QChar *s = text.constData();
    const int n = text.size();
    NearestOf nextQuote(text, QLatin1Char('"'));
    QString out;
    int copied = 0;
    int from = 0;
    int at;
    while ((at = text.indexOf(name, from)) >= 0) {
        from = at + 1;
        const bool before = at > 0 && isWordChar(s[at - 1].unicode());
        if (before == isWordChar(s[at].unicode()))
            continue;
        int i = at + name.size();
        while (i < n && isSpace(s[i].unicode()))
            ++i;
        if (i == n || s[i] != QLatin1Char('='))
            continue;
        ++i;
        while (i < n && isSpace(s[i].unicode()))
            ++i;
        if (i == n || s[i] != QLatin1Char('"'))
            continue;
        const int valueEnd = nextQuote.from(i + 1);
        if (valueEnd < 0)
            continue;
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, i + 1 - copied);
        out.append(QLatin1String("****"));
        copied = valueEnd;
        from = valueEnd + 1;
    }
    if (out.isNull())
        return text;
    out.append(s + copied, n - copied);
    return out;
}
} // namespace

bool isLoginHeader(const QString &header, bool *withToken)
{
    if (withToken)
        *withToken = false;
    if (header.size() < 20 || header.left(10).trimmed() != QLatin1String("KRTUI"))
        return false;
    const QString field2 = header.mid(10, 10).trimmed();
    if (field2 == QLatin1String("VK"))
        return true;
    if (field2 == QLatin1String("VKTOKEN")) {
        if (withToken)
            *withToken = true;
        return true;
    }
    return false;
}

void maskLoginTelegram(QByteArray &telegram, int payloadOffset, bool withToken)
{
    auto mask = [&](int from, int width) {
        const int start = payloadOffset + from;
        for (int i = start; i < start + width && i < telegram.size(); ++i)
            telegram[i] = '*';
    };
    mask(38, 20);
    if (withToken)
        mask(173, 32);
}

QString maskXmlSecrets(const QString &text)
{
    if (!text.contains(QLatin1String("pass"), Qt::CaseInsensitive) && !text.contains(QLatin1String("pwd"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("token"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("ticket"), Qt::CaseInsensitive))
        return text;
    return maskSecretAttributes(maskSecretElements(text));
}

QString maskXmlFields(const QString &text, const QStringList &names)
{
    QString masked = text;
    for (const QString &name : names) {
        if (name.isEmpty() || !masked.contains(name))
            continue;
        masked = maskFieldElements(masked, name);
        masked = maskFieldAttributes(masked, name);
    }
    return masked;
}

QString logExcerpt(const QString &text, int maxChars)
{
    int shown = qBound(0, maxChars, text.size());
    // A character of two halves is shown whole or not at all.
    if (shown > 0 && shown < text.size() && text.at(shown - 1).isHighSurrogate())
        --shown;
    QString out;
    out.reserve(shown + 32);
    for (int i = 0; i < shown; ++i) {
        const ushort c = text.at(i).unicode();
        if (c == '\n') {
            out += QLatin1String("\\n");
        } else if (c == '\r') {
            out += QLatin1String("\\r");
        } else if (c == '\t') {
            out += QLatin1String("\\t");
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // C0 and C1 controls, DEL; a NUL would end the line in many a reader.
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        } else {
            out += text.at(i);
        }
    }
    if (shown < text.size())
        out += QStringLiteral("... (%1 more characters)").arg(text.size() - shown);
    return out;
}

} // namespace ComInternal
