#include "comtelegramdump.h"


namespace ComInternal {

namespace {
const char kMask[] = "********";

// The names of secrets: any name of XML that holds PASS, PWD, TOKEN or TICKET in any case, or
// ends in a field's name as it stands. Letters of a keyword are compared without regard to case
// as Unicode folds them: the long s (U+017F) counts as "s", the Kelvin sign (U+212A) as "k".
constexpr ushort kLongS = 0x017F;
constexpr ushort kKelvin = 0x212A;

bool isAsciiLetter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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

// The longest name kept from one text to the next: a longer one is taken for a secret's.
constexpr int kKeptName = 1024;

// Bytes that are no character travel through masking as lone low halves U+DC00 + byte: no
// character decoded from UTF-8 is one, and the excerpt writes them back as "\xHH".
constexpr ushort kByteHalf = 0xDC00;

bool isByteHalf(ushort c)
{
    return c >= kByteHalf && c <= kByteHalf + 0xFF;
}

// The length of the keyword that begins at `at`, or 0.
int keywordAt(QStringView name, int at)
{
    static const char *const keywords[] = {"pass", "pwd", "token", "ticket"};
    const ushort first = folded(name[at].unicode());
    if (first != 'p' && first != 't')
        return 0;
    for (const char *keyword : keywords) {
        int k = 0;
        while (keyword[k] && at + k < name.size() && folded(name[at + k].unicode()) == ushort(keyword[k]))
            ++k;
        if (!keyword[k])
            return k;
    }
    return 0;
}

// A field's name at the end of a name, as it stands, where a word begins or ends: "PIN",
// "x:PIN", "data-PIN", not "XPIN" nor "PIN2".
bool endsWithField(QStringView name, const QString &field)
{
    const int from = name.size() - field.size();
    // Most names end otherwise: their last character tells.
    if (field.isEmpty() || from < 0 || name[name.size() - 1] != field.at(field.size() - 1)
        || name.mid(from) != QStringView(field))
        return false;
    return from == 0 || isWordChar(name[from - 1].unicode()) != isWordChar(field.at(0).unicode());
}

enum Mode : quint8 {
    Text,
    Lt,        // behind '<'
    Bang,      // behind "<!"
    BangDash,  // behind "<!-"
    CdataOpen, // in "<![CDATA["
    Comment,
    Cdata,
    Pi,        // a processing instruction
    Decl,      // "<!DOCTYPE ..." and the like
    StartName, // a start tag's name
    InTag,     // a start tag behind its name
    Value,     // a quoted value
    EndSlash,  // behind "</"
    EndName,   // an end tag's name
    EndSpace,  // an end tag behind its name
};

enum Attr : quint8 { NoAttr, AttrName, AfterName, AfterEquals };

struct Rules
{
    bool keywords;             // names holding PASS, PWD, TOKEN or TICKET, and PIN and MAILAUTHPWD
    const QStringList &fields; // and these, as they stand
    const QString &mask;
    bool keepEmpty;            // an empty value shown empty
};

} // namespace

struct ReceivedLogState::Data
{
    // Where the masking stands.
    quint8 mode = Text;
    quint8 attr = NoAttr;
    quint8 valueReturn = Text; // the mode a quoted value returns to
    ushort quote = 0;
    quint8 progress = 0;       // characters of "[CDATA[", "-->", "]]>" or "?>" met
    bool tagSlash = false;     // the start tag's last character was '/'
    bool tagSecret = false;    // the start tag is a secret's (in a secret's value: one of its name)
    bool tagFold = false;
    bool hidden = false;       // inside a secret's value: nothing of it shown
    bool hiddenAttribute = false;
    int depth = 0;             // open elements of the secret's name, its own included
    bool secretFold = false;   // its end tag's name in any case
    bool secretLong = false;
    QString secretName;
    bool pendingLong = false;
    QString pendingName;       // the secret start tag's name while its tag is read
    bool headLong = false;
    QString nameHead;          // the part of a name the text before ended in or behind
    // How the bytes before were decoded.
    quint8 wide = 0;           // 0: 8-bit, 1: UTF-16LE, 2: UTF-16BE
    int oddByte = -1;          // the last byte of 16-bit text without its partner
};

namespace {

// One pass over a text, masking as it goes, from and to where the state stands. Each character
// is looked at a bounded number of times: names once more when their tag or value is decided.
class SecretMasker
{
public:
    SecretMasker(const QString &text, ReceivedLogState::Data &state, const Rules &rules)
        : mText(text)
        , s(text.constData())
        , n(text.size())
        , st(state)
        , r(rules)
    {
    }

    QString run();

private:
    void beginName(int at)
    {
        st.nameHead.clear();
        st.headLong = false;
        mNameBegin = at;
        mNameEnd = at;
    }
    QStringView currentName();
    bool isSecretName(QStringView name, bool *fold) const;
    bool sameAsSecret(QStringView name) const;
    void attribute(ushort c, int at, bool inTag);
    void startTag();
    void endOfStartTag(int behind);
    void endTag();
    void hide(int at);
    void show(int at);
    void keepName();
    void keepPendingName()
    {
        if (mPendingBegin >= 0 && !st.pendingLong)
            st.pendingName = QString(s + mPendingBegin, mPendingEnd - mPendingBegin);
        mPendingBegin = -1;
    }

    const QString &mText;
    const QChar *const s;
    const int n;
    ReceivedLogState::Data &st;
    const Rules &r;
    QString mOut;
    QString mJoined;
    bool mChanged = false;
    bool mNameLong = false;
    int mCopied = 0;
    int mHideStart = 0;
    bool mHiddenHere = false;
    int mTagStart = -1; // the '<' of the tag read now, -1 when it began in the text before
    int mNameBegin = 0;
    int mNameEnd = 0;
    int mPendingBegin = -1; // the secret start tag's name in this text, not yet copied
    int mPendingEnd = 0;
};

QStringView SecretMasker::currentName()
{
    const QStringView here(s + mNameBegin, mNameEnd - mNameBegin);
    mNameLong = st.headLong;
    if (st.nameHead.isEmpty())
        return here;
    mJoined = st.nameHead;
    mJoined.append(here.data(), here.size());
    return mJoined;
}

bool SecretMasker::isSecretName(QStringView name, bool *fold) const
{
    *fold = true;
    if (mNameLong)
        return true;
    if (r.keywords) {
        // The name begins at its first character or where a word begins inside it ("9pwd" is no
        // name, "x-pwd" holds one); a keyword anywhere behind that.
        bool begun = false;
        for (int i = 0; i < name.size(); ++i) {
            const ushort c = name[i].unicode();
            if (!begun && isXmlNameStart(c) && (i == 0 || isWordChar(name[i - 1].unicode()) != isWordChar(c)))
                begun = true;
            if (begun && keywordAt(name, i) > 0)
                return true;
        }
    }
    *fold = false;
    if (r.keywords) {
        static const QString fixed[] = {QStringLiteral("PIN"), QStringLiteral("MAILAUTHPWD")};
        for (const QString &field : fixed) {
            if (endsWithField(name, field))
                return true;
        }
    }
    for (const QString &field : r.fields) {
        if (endsWithField(name, field))
            return true;
    }
    return false;
}

bool SecretMasker::sameAsSecret(QStringView name) const
{
    if (mNameLong || st.secretLong || name.size() != st.secretName.size())
        return false;
    if (!st.secretFold)
        return name == QStringView(st.secretName);
    const QChar *a = name.data();
    const QChar *b = st.secretName.constData();
    for (int i = 0; i < name.size(); ++i) {
        if (folded(a[i].unicode()) != folded(b[i].unicode()))
            return false;
    }
    return true;
}

void SecretMasker::hide(int at)
{
    mOut.append(s + mCopied, at - mCopied);
    mHideStart = at;
    mHiddenHere = true;
    mChanged = true;
    st.hidden = true;
}

void SecretMasker::show(int at)
{
    if (at > mHideStart || (!r.keepEmpty && mHiddenHere))
        mOut.append(r.mask);
    mCopied = at;
    st.hidden = false;
}

// NAME="value" or NAME = 'value', in a start tag or in text: a secret's value is hidden up to
// its closing quote; in a tag any quoted value is read to its end, a '>' in it ends nothing.
void SecretMasker::attribute(ushort c, int at, bool inTag)
{
    if (isXmlNameChar(c)) {
        if (st.attr != AttrName) {
            beginName(at);
            st.attr = AttrName;
        }
        return;
    }
    if (st.attr == AttrName) {
        mNameEnd = at;
        st.attr = AfterName;
    }
    if (isSpace(c))
        return;
    if (c == '=' && st.attr == AfterName) {
        st.attr = AfterEquals;
        return;
    }
    const bool quote = c == '"' || c == '\'';
    if (quote && st.attr == AfterEquals) {
        bool fold = false;
        st.attr = NoAttr;
        if (isSecretName(currentName(), &fold)) {
            st.mode = Value;
            st.quote = c;
            st.valueReturn = inTag ? InTag : Text;
            st.hiddenAttribute = true;
            hide(at + 1);
            return;
        }
    }
    if (quote && inTag) {
        st.mode = Value;
        st.quote = c;
        st.valueReturn = InTag;
    }
    st.attr = NoAttr;
}

void SecretMasker::startTag()
{
    const QStringView name = currentName();
    if (st.depth > 0) {
        // An element of the secret's own name inside its value: its end tag ends nothing.
        st.tagSecret = sameAsSecret(name);
        return;
    }
    st.tagSecret = isSecretName(name, &st.tagFold);
    if (!st.tagSecret)
        return;
    st.pendingLong = mNameLong || name.size() > kKeptName;
    st.pendingName.clear();
    if (st.nameHead.isEmpty()) {
        // Copied only when the element turns out to have a value, or the text ends before.
        mPendingBegin = mNameBegin;
        mPendingEnd = mNameEnd;
    } else if (!st.pendingLong) {
        st.pendingName = name.toString();
    }
}

void SecretMasker::endOfStartTag(int behind)
{
    if (!st.tagSecret || st.tagSlash)
        return;
    if (st.depth > 0) {
        ++st.depth;
        return;
    }
    keepPendingName();
    st.secretName = st.pendingName;
    st.secretLong = st.pendingLong;
    st.secretFold = st.tagFold;
    st.depth = 1;
    hide(behind);
}

void SecretMasker::endTag()
{
    const QStringView name = currentName();
    if (st.depth > 0) {
        if (sameAsSecret(name) && --st.depth == 0)
            show(qMax(mTagStart, 0));
        return;
    }
    bool fold = false;
    if (mTagStart > 0 && isSecretName(name, &fold)) {
        // The end of a secret whose start came before this text: all before it may be its value.
        mOut.clear();
        mOut.append(r.mask);
        mCopied = mTagStart;
        mChanged = true;
    }
}

// The part of a name the text ends in, or ends behind while its value may follow, for the next.
void SecretMasker::keepName()
{
    int end = -1;
    if (st.mode == StartName || st.mode == EndName || ((st.mode == Text || st.mode == InTag) && st.attr == AttrName))
        end = n;
    else if (st.mode == EndSpace || ((st.mode == Text || st.mode == InTag) && st.attr != NoAttr))
        end = mNameEnd;
    if (end < 0) {
        st.nameHead.clear();
        st.headLong = false;
        return;
    }
    if (st.headLong)
        return;
    if (st.nameHead.size() + (end - mNameBegin) > kKeptName) {
        st.nameHead.clear();
        st.headLong = true;
        return;
    }
    st.nameHead.append(s + mNameBegin, end - mNameBegin);
}

QString SecretMasker::run()
{
    if (st.hidden) {
        mChanged = true;
        mHideStart = 0;
    }
    int i = 0;
    while (i < n) {
        const ushort c = s[i].unicode();
        switch (Mode(st.mode)) {
        case Text:
            if (c == '<') {
                st.attr = NoAttr;
                st.mode = Lt;
                mTagStart = i++;
            } else if (st.depth > 0) {
                // In a secret's value only markup counts.
                while (i < n && s[i].unicode() != '<')
                    ++i;
            } else {
                attribute(c, i++, false);
            }
            break;
        case Lt:
            if (c == '/') {
                st.mode = EndSlash;
                ++i;
            } else if (c == '!') {
                st.mode = Bang;
                ++i;
            } else if (c == '?') {
                st.mode = Pi;
                st.progress = 0;
                ++i;
            } else if (isXmlNameStart(c)) {
                beginName(i++);
                st.mode = StartName;
            } else {
                st.mode = Text;
            }
            break;
        case Bang:
            if (c == '-') {
                st.mode = BangDash;
                ++i;
            } else if (c == '[') {
                st.mode = CdataOpen;
                st.progress = 1;
                ++i;
            } else {
                st.mode = Decl;
            }
            break;
        case BangDash:
            if (c == '-') {
                st.mode = Comment;
                st.progress = 0;
                ++i;
            } else {
                st.mode = Text;
            }
            break;
        case CdataOpen:
            if (c == ushort("[CDATA["[st.progress])) {
                ++i;
                if (++st.progress == 7) {
                    st.mode = Cdata;
                    st.progress = 0;
                }
            } else {
                st.mode = Text;
            }
            break;
        case Comment:
        case Cdata: {
            // Up to "-->" or "]]>": what lies in between is no markup.
            const ushort dash = st.mode == Comment ? '-' : ']';
            if (c == dash)
                st.progress = quint8(qMin(st.progress + 1, 2));
            else if (c == '>' && st.progress == 2)
                st.mode = Text;
            else
                st.progress = 0;
            ++i;
            break;
        }
        case Pi:
            if (c == '>' && st.progress == 1)
                st.mode = Text;
            else
                st.progress = c == '?' ? 1 : 0;
            ++i;
            break;
        case Decl:
            if (c == '<') {
                st.mode = Text;
            } else {
                if (c == '>')
                    st.mode = Text;
                ++i;
            }
            break;
        case StartName:
            if (isXmlNameChar(c)) {
                ++i;
                break;
            }
            mNameEnd = i;
            if (c == '>' || c == '/' || isSpace(c)) {
                startTag();
                st.mode = InTag;
                st.tagSlash = false;
                st.attr = NoAttr;
            } else {
                st.mode = Text;
            }
            break;
        case InTag:
            if (c == '>') {
                st.mode = Text;
                st.attr = NoAttr;
                endOfStartTag(++i);
            } else if (c == '<') {
                // A tag cut off by the next one is none.
                st.mode = Text;
                st.attr = NoAttr;
            } else if (c == '/') {
                st.tagSlash = true;
                st.attr = NoAttr;
                ++i;
            } else {
                st.tagSlash = false;
                if (st.depth == 0) {
                    attribute(c, i, true);
                } else if (c == '"' || c == '\'') {
                    st.mode = Value;
                    st.quote = c;
                    st.valueReturn = InTag;
                }
                ++i;
            }
            break;
        case Value:
            if (st.hiddenAttribute) {
                int q = i;
                while (q < n && s[q].unicode() != st.quote)
                    ++q;
                if (q == n) {
                    i = n;
                    break;
                }
                show(q);
                st.hiddenAttribute = false;
                st.mode = st.valueReturn;
                i = q + 1;
            } else if (c == st.quote) {
                st.mode = st.valueReturn;
                ++i;
            } else if (c == '<') {
                // No value of XML holds a '<': the tag was none.
                st.mode = Text;
                st.attr = NoAttr;
            } else {
                ++i;
            }
            break;
        case EndSlash:
            if (isXmlNameStart(c)) {
                beginName(i++);
                st.mode = EndName;
            } else {
                st.mode = Text;
            }
            break;
        case EndName:
        case EndSpace:
            if (st.mode == EndName && isXmlNameChar(c)) {
                ++i;
                break;
            }
            if (st.mode == EndName)
                mNameEnd = i;
            if (isSpace(c)) {
                st.mode = EndSpace;
                ++i;
            } else if (c == '>') {
                st.mode = Text;
                ++i;
                endTag();
            } else {
                st.mode = Text;
            }
            break;
        }
    }
    keepName();
    keepPendingName();
    if (!mChanged)
        return mText;
    if (st.hidden) {
        if (n > mHideStart || (!r.keepEmpty && mHiddenHere))
            mOut.append(r.mask);
    } else {
        mOut.append(s + mCopied, n - mCopied);
    }
    return mOut;
}

// Whether a text without a state to continue may hold a secret at all.
bool mayHoldSecret(const QString &text, bool keywords, const QStringList &fields)
{
    if (keywords) {
        for (const char *word : {"pass", "pwd", "token", "ticket", "PIN"}) {
            if (text.contains(QLatin1String(word), word[0] == 'P' ? Qt::CaseSensitive : Qt::CaseInsensitive))
                return true;
        }
    }
    for (const QString &field : fields) {
        if (!field.isEmpty() && text.contains(field))
            return true;
    }
    return false;
}

QString maskWith(const QString &text, ReceivedLogState::Data *state, const Rules &rules)
{
    if (!state) {
        if (!mayHoldSecret(text, rules.keywords, rules.fields))
            return text;
        ReceivedLogState::Data local;
        return SecretMasker(text, local, rules).run();
    }
    return SecretMasker(text, *state, rules).run();
}

// UTF-8 as it came: a byte that is no part of a character becomes its lone half.
void appendUtf8(QString &out, const uchar *b, int n)
{
    const int start = out.size();
    out.resize(start + n);
    ushort *o = reinterpret_cast<ushort *>(out.data()) + start;
    int i = 0;
    while (i < n) {
        const uchar c = b[i];
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        int length = 0;
        uint code = 0;
        uint least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        }
        bool good = length > 0 && i + length <= n;
        for (int k = 1; good && k < length; ++k) {
            good = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        good = good && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!good) {
            *o++ = ushort(kByteHalf + c);
            ++i;
        } else if (code > 0xFFFF) {
            *o++ = QChar::highSurrogate(code);
            *o++ = QChar::lowSurrogate(code);
            i += length;
        } else {
            *o++ = ushort(code);
            i += length;
        }
    }
    out.resize(int(o - reinterpret_cast<ushort *>(out.data())));
}

// Received bytes decoded as the reader decodes a document: a byte-order mark, else a NUL in
// either of the first two bytes for 16-bit text (big-endian when the first is the NUL), else
// UTF-8. A frame the channel could not read still holds its binary length field in front of the
// document, so the NUL is looked for beside the first '<' within the first 64 bytes, and the
// bytes in front of a 16-bit document are shown as they came. A read whose first two bytes hold
// a NUL behind 16-bit text continues it, with the byte left over when the read before ended
// between the two bytes of a character.
struct Encoding
{
    int wide = 0;     // 0: 8-bit, 1: UTF-16LE, 2: UTF-16BE
    int at = 0;       // where the text begins
    int carried = -1; // the byte the read before left over
    bool framed = false; // the bytes before `at` are no byte-order mark
};

Encoding encodingOf(const QByteArray &bytes, const ReceivedLogState::Data &st)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    Encoding e;
    int &at = e.at;
    int &wide = e.wide;
    const bool nul = (n >= 1 && b[0] == 0) || (n >= 2 && b[1] == 0);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        at = 3;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        wide = 1;
        at = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        wide = 2;
        at = 2;
    } else if (nul && st.wide) {
        // The rest of 16-bit text the read before ended in.
        wide = st.wide;
        e.carried = st.oddByte;
    } else {
        // The first '<' tells 16-bit text from 8-bit text behind a length field: a NUL beside it.
        int lt = 0;
        const int limit = qMin(n, 64);
        while (lt < limit && b[lt] != '<')
            ++lt;
        const bool before = lt < limit && lt > 0 && b[lt - 1] == 0;
        const bool behind = lt < limit && lt + 1 < n && b[lt + 1] == 0;
        const int reader = nul && n >= 2 ? (b[0] == 0 ? 2 : 1) : 0;
        if (lt == limit || (reader == 1 && behind && lt % 2 == 0) || (reader == 2 && before && lt % 2 == 1)) {
            // As the reader takes it: white space or a declaration before the '<'.
            wide = reader;
        } else if (before && (!behind || lt % 2 == 1)) {
            wide = 2;
            at = lt - 1;
        } else if (behind) {
            wide = 1;
            at = lt;
        }
        e.framed = at > 0;
    }
    return e;
}

QString decodeReceived(const QByteArray &bytes, ReceivedLogState::Data &st)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    const Encoding e = encodingOf(bytes, st);
    const int wide = e.wide;
    int at = e.at;
    QString text;
    st.oddByte = -1;
    st.wide = quint8(wide);
    if (!wide) {
        appendUtf8(text, b + at, n - at);
        return text;
    }
    const auto unit = [&](int first, int second) {
        return wide == 1 ? ushort(first | (second << 8)) : ushort((first << 8) | second);
    };
    text.reserve((n - at) / 2 + at + 2);
    if (e.framed) {
        for (int i = 0; i < at; ++i)
            text.append(QChar(ushort(kByteHalf + b[i])));
    }
    if (e.carried >= 0) {
        text.append(QChar(unit(e.carried, b[0])));
        at = 1;
    }
    for (; at + 1 < n; at += 2)
        text.append(QChar(unit(b[at], b[at + 1])));
    // A last byte without its partner: shown behind the masked text unless a secret is open.
    if (at < n)
        st.oddByte = b[at];
    return text;
}

// A text as one log line; `received`: lone halves are bytes that were no character ("\xHH") or
// halves of 16-bit text without their partner ("\uHHHH").
QString excerptOf(const QString &text, int maxChars, bool received)
{
    const int n = text.size();
    const QChar *s = text.constData();
    // Characters, not halves: a character beyond U+FFFF counts once and is shown whole or not at
    // all; a half without its partner counts as one.
    const auto paired = [s, n](int i) { return i + 1 < n && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate(); };
    const auto next = [&paired](int i) { return paired(i) ? i + 2 : i + 1; };
    const int limit = qMax(0, maxChars);
    int shown = 0;
    int count = 0;
    while (shown < n && count < limit) {
        shown = next(shown);
        ++count;
    }
    QString out;
    out.reserve(shown + 32);
    const auto escape = [&out](const char *form, ushort c) {
        static const char digits[] = "0123456789abcdef";
        out += QLatin1String(form);
        const int width = form[1] == 'x' ? 2 : 4;
        for (int k = width - 1; k >= 0; --k)
            out += QLatin1Char(digits[(c >> (4 * k)) & 0xF]);
    };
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
            escape("\\x", c);
        } else if (c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            // Line and paragraph separators break a line in a viewer, the bidirectional controls
            // turn what follows them.
            escape("\\u", c);
        } else if (paired(i)) {
            out += s[i];
            out += s[++i];
        } else if (received && isByteHalf(c)) {
            escape("\\x", ushort(c - kByteHalf));
        } else if (received && QChar::isSurrogate(c)) {
            escape("\\u", c);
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

ReceivedLogState::ReceivedLogState()
    : d(new Data)
{
}

ReceivedLogState::ReceivedLogState(const ReceivedLogState &other)
    : d(new Data(*other.d))
{
}

ReceivedLogState &ReceivedLogState::operator=(const ReceivedLogState &other)
{
    *d = *other.d;
    return *this;
}

ReceivedLogState::~ReceivedLogState() = default;

void ReceivedLogState::clear()
{
    *d = Data();
}

QString receivedForLog(const QByteArray &bytes, ReceivedLogState *state, const QStringList &fields, int maxChars)
{
    ReceivedLogState::Data local;
    ReceivedLogState::Data &st = state ? state->data() : local;
    const QString mask = QLatin1String(kMask);
    const QString text = decodeReceived(bytes, st);
    const bool odd = st.oddByte >= 0;
    QString masked = maskWith(text, state || odd ? &st : nullptr, Rules{true, fields, mask, false});
    if (odd && !st.hidden)
        masked.append(QChar(ushort(kByteHalf + st.oddByte)));
    return excerptOf(masked, maxChars, true);
}

QByteArray maskReceivedBytes(const QByteArray &bytes, ReceivedLogState *state, const QStringList &fields)
{
    ReceivedLogState::Data local;
    ReceivedLogState::Data &st = state ? state->data() : local;
    const QString mask = QLatin1String(kMask);
    const Rules rules{true, fields, mask, true};
    const Encoding e = encodingOf(bytes, st);
    if (!e.wide) {
        // Each byte one character and back again: the bytes that are not masked stay as they
        // came, NUL bytes and bytes of no character set too.
        st.wide = 0;
        st.oddByte = -1;
        const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
        const QString masked = maskWith(text, state ? &st : nullptr, rules);
        return masked.isSharedWith(text) ? bytes : masked.toLatin1();
    }
    // 16-bit text masked as such and written back in its byte order; the bytes in front of it
    // (a byte-order mark, a length field) and a last byte without its partner as they came.
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    const bool little = e.wide == 1;
    QString text;
    text.reserve(n / 2 + 1);
    int at = e.at;
    if (e.carried >= 0) {
        text.append(QChar(little ? ushort(e.carried | (b[0] << 8)) : ushort((e.carried << 8) | b[0])));
        at = 1;
    }
    for (; at + 1 < n; at += 2)
        text.append(QChar(little ? ushort(b[at] | (b[at + 1] << 8)) : ushort((b[at] << 8) | b[at + 1])));
    st.wide = quint8(e.wide);
    st.oddByte = at < n ? b[at] : -1;
    const QString masked = SecretMasker(text, st, rules).run();
    QByteArray out = bytes.left(e.at);
    out.reserve(e.at + masked.size() * 2 + 1);
    for (const QChar c : masked) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        out.append(little ? low : high);
        out.append(little ? high : low);
    }
    // The first byte belongs to the character the read before began.
    if (e.carried >= 0 && !out.isEmpty())
        out.remove(0, 1);
    if (at < n && !st.hidden)
        out.append(char(b[at]));
    return out;
}

QString maskXmlSecrets(const QString &text, const QStringList &fields)
{
    const QString mask = QLatin1String(kMask);
    return maskWith(text, nullptr, Rules{true, fields, mask, false});
}

QString maskXmlFields(const QString &text, const QStringList &names)
{
    return maskXmlFields(text, names, QStringLiteral("****"), false);
}

QString maskXmlFields(const QString &text, const QStringList &names, const QString &mask, bool keepEmpty)
{
    return maskWith(text, nullptr, Rules{false, names, mask, keepEmpty});
}

QString logExcerpt(const QString &text, int maxChars)
{
    return excerptOf(text, maxChars, false);
}

} // namespace ComInternal
