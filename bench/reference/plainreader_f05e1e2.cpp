// The plain reader of screen replies as it stood at commit f05e1e2, before the one XML reader,
// frozen here for the benchmarks only (the old read of a screen reply: this reader, and Qt's
// simple reader for what it left, no bounds counted). Built into no product target.
#include "plainreader_f05e1e2.h"

#include <QChar>

#include <QHash>
#include <QStringView>
#include <QVector>

#include <algorithm>
#include <cstring>

// The SAX interfaces are deprecated in Qt 5.15; this class exists to serve their handlers.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlAttributes>
#include <QXmlDefaultHandler>

namespace ReferenceScan {


// Whether the characters from p on (end excluded) begin with the Latin-1 text.
inline bool continuesWith(const QChar *p, const QChar *end, const char *latin1)
{
    const std::ptrdiff_t n = std::ptrdiff_t(std::strlen(latin1));
    if (end - p < n)
        return false;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (p[i].unicode() != ushort(uchar(latin1[i])))
            return false;
    }
    return true;
}

} // namespace ReferenceScan

namespace {

bool isNameStart(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(ushort c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Carriage returns never get here (see read()).
bool isSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The common case of checkChar(), decided without a call.
inline bool isPlainChar(ushort c)
{
    return c >= 0x20 ? c < 0xD800 : (c == '\t' || c == '\n');
}

// A stretch of the document.
struct Span
{
    const QChar *begin = nullptr;
    int size = 0;

    bool operator==(const Span &other) const
    {
        return size == other.size && std::memcmp(begin, other.begin, size_t(size) * sizeof(QChar)) == 0;
    }
    bool is(const char *latin1) const
    {
        return int(std::strlen(latin1)) == size && ReferenceScan::continuesWith(begin, begin + size, latin1);
    }
    QString toString() const { return QString(begin, size); }
};

// A qualified name with its local part, made once per distinct name of a document: hosts repeat
// the same few names thousands of times.
struct Name
{
    QString qName;
    QString localName;
    QString prefix;
};

// The prefixes in scope, as the simple reader's namespace support keeps them: an undeclared
// prefix has the empty URI, unprefixed attributes take no namespace, unprefixed elements the
// default one. Each prefix keeps its URIs innermost last, so a look-up costs the same however
// many bindings are in scope.
class Namespaces
{
public:
    Namespaces() { declare(QStringLiteral("xml"), QStringLiteral("http://www.w3.org/XML/1998/namespace")); }

    void push() { mScopes.append(mDeclared.size()); }
    void pop()
    {
        const int from = mScopes.takeLast();
        while (mDeclared.size() > from)
            mBindings[mDeclared.takeLast()].removeLast();
    }
    void declare(const QString &prefix, const QString &uri)
    {
        mBindings[prefix].append(uri);
        mDeclared.append(prefix);
    }

    QString uri(const Name &name, bool attribute) const
    {
        if (name.prefix.isNull() && attribute)
            return QString();
        const auto found = mBindings.constFind(name.prefix);
        if (found == mBindings.constEnd() || found->isEmpty())
            return QString();
        return found->last();
    }

private:
    // The null prefix (the default namespace) and the empty one are the same key.
    QHash<QString, QVector<QString>> mBindings;
    // The prefixes in the order of their declarations, and where each open element's begin.
    QVector<QString> mDeclared;
    QVector<int> mScopes;
};

// One pass over the document. Without a handler it only checks that the document is plain;
// with one it reports it (the document is known to be plain by then).
class Scanner
{
public:
    Scanner(const QString &document, QXmlContentHandler *handler)
        : p(document.constData())
        , end(document.constData() + document.size())
        , handler(handler)
    {
    }

    // False: not plain, or (with a handler) the handler refused.
    bool run();

private:
    bool atText(const char *latin1) const { return ReferenceScan::continuesWith(p, end, latin1); }
    void skipSpace()
    {
        while (p < end && isSpace(p->unicode()))
            ++p;
    }
    bool scanName(Span &name);
    // name S? '=' S? and the opening quote of the value: p is left on the value's first character.
    bool scanAssignment(Span &key, ushort &quote);
    // Checks one character of text, a value, a comment and the like; a surrogate pair counts as
    // one and moves p past its first half.
    bool checkChar(const QChar *&at) const;
    bool scanDeclaration();
    bool scanMisc();
    bool scanComment();
    bool scanInstruction();
    bool scanReference(QString *out);
    bool scanStartTag();
    bool scanEndTag();
    bool scanCData();
    bool scanText();
    bool flushText();
    const Name &name(const Span &span);
    // Whether two attributes of the start tag at hand have the same name.
    bool hasDuplicateKey();

    const QChar *p;
    const QChar *const end;
    QXmlContentHandler *const handler;
    QVector<Span> open;
    Namespaces namespaces;
    QString text;
    QVector<Name> names;
    // Where each name of names lies (the views point into the document).
    QHash<QStringView, int> nameIndex;
    // The attributes of the start tag at hand; sortedKeys is room for their duplicate check.
    QVector<Span> keys;
    QVector<Span> sortedKeys;
    QVector<QString> values;
    // Kept from element to element (a handler that keeps them gets its own copy).
    QXmlAttributes attributes;
};

bool Scanner::scanName(Span &name)
{
    const QChar *start = p;
    if (p >= end || !isNameStart(p->unicode()))
        return false;
    int colons = 0;
    while (p < end && isNameChar(p->unicode())) {
        if (p->unicode() == ':')
            ++colons;
        ++p;
    }
    name = Span{start, int(p - start)};
    // One colon at most, and never at either end: the readers split other names differently.
    if (colons == 0)
        return true;
    return colons == 1 && start->unicode() != ':' && (p - 1)->unicode() != ':';
}

bool Scanner::scanAssignment(Span &key, ushort &quote)
{
    if (!scanName(key))
        return false;
    skipSpace();
    if (p >= end || p->unicode() != '=')
        return false;
    ++p;
    skipSpace();
    if (p >= end || (p->unicode() != '"' && p->unicode() != '\''))
        return false;
    quote = p->unicode();
    ++p;
    return true;
}

bool Scanner::checkChar(const QChar *&at) const
{
    const ushort c = at->unicode();
    if (c < 0x20)
        return c == '\t' || c == '\n';
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (at + 1 >= end || !(at + 1)->isLowSurrogate())
            return false;
        ++at;
        return true;
    }
    return !(c >= 0xDC00 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

const Name &Scanner::name(const Span &span)
{
    const QStringView view(span.begin, span.size);
    const auto known = nameIndex.constFind(view);
    if (known != nameIndex.constEnd())
        return names.at(*known);
    Name made;
    made.qName = span.toString();
    const int colon = made.qName.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        made.localName = made.qName;
    } else {
        made.prefix = made.qName.left(colon);
        made.localName = made.qName.mid(colon + 1);
    }
    nameIndex.insert(view, names.size());
    names.append(made);
    return names.last();
}

bool Scanner::hasDuplicateKey()
{
    // A few attributes are compared pair by pair; many are sorted, so that equal names meet.
    constexpr int kCompared = 8;
    if (keys.size() <= kCompared) {
        for (int i = 1; i < keys.size(); ++i) {
            for (int j = 0; j < i; ++j) {
                if (keys.at(i) == keys.at(j))
                    return true;
            }
        }
        return false;
    }
    sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end(), [](const Span &a, const Span &b) {
        if (a.size != b.size)
            return a.size < b.size;
        return std::memcmp(a.begin, b.begin, size_t(a.size) * sizeof(QChar)) < 0;
    });
    return std::adjacent_find(sortedKeys.cbegin(), sortedKeys.cend()) != sortedKeys.cend();
}

// <?xml version="1.0" encoding="..." standalone="yes|no"?>, encoding and standalone optional.
bool Scanner::scanDeclaration()
{
    p += 5; // "<?xml"
    bool first = true;
    int step = 0; // 0: version next, 1: encoding or standalone, 2: standalone, 3: nothing
    while (true) {
        const QChar *beforeSpace = p;
        skipSpace();
        if (atText("?>")) {
            p += 2;
            return !first;
        }
        if (p == beforeSpace)
            return false;
        Span key;
        ushort quote;
        if (!scanAssignment(key, quote))
            return false;
        const QChar *valueStart = p;
        while (p < end && p->unicode() != quote)
            ++p;
        if (p >= end)
            return false;
        const Span value{valueStart, int(p - valueStart)};
        ++p;
        if (first) {
            if (!key.is("version") || !value.is("1.0"))
                return false;
            first = false;
            step = 1;
        } else if (step == 1 && key.is("encoding")) {
            if (value.size == 0 || !isNameStart(value.begin->unicode()) || value.begin->unicode() == ':'
                || value.begin->unicode() == '_')
                return false;
            for (int i = 0; i < value.size; ++i) {
                const ushort c = value.begin[i].unicode();
                if (!isNameChar(c) || c == ':')
                    return false;
            }
            step = 2;
        } else if (step <= 2 && step >= 1 && key.is("standalone")) {
            if (!value.is("yes") && !value.is("no"))
                return false;
            step = 3;
        } else {
            return false;
        }
    }
}

bool Scanner::scanComment()
{
    p += 4; // "<!--"
    while (p < end) {
        if (atText("--")) {
            if (!atText("-->"))
                return false;
            p += 3;
            return true;
        }
        if (!isPlainChar(p->unicode()) && !checkChar(p))
            return false;
        ++p;
    }
    return false;
}

bool Scanner::scanInstruction()
{
    p += 2; // "<?"
    Span target;
    if (!scanName(target))
        return false;
    // Targets starting with "xml" in any case are reserved: left to the simple reader.
    if (target.size >= 3 && QStringView(target.begin, 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return false;
    if (atText("?>")) {
        p += 2;
        return true;
    }
    if (p >= end || !isSpace(p->unicode()))
        return false;
    while (p < end) {
        if (atText("?>")) {
            p += 2;
            return true;
        }
        if (!isPlainChar(p->unicode()) && !checkChar(p))
            return false;
        ++p;
    }
    return false;
}

// White space, comments and processing instructions outside the root element.
bool Scanner::scanMisc()
{
    while (true) {
        skipSpace();
        if (atText("<!--")) {
            if (!scanComment())
                return false;
        } else if (atText("<?")) {
            if (!scanInstruction())
                return false;
        } else {
            return true;
        }
    }
}

// At '&': one of the predefined entities or a character reference, appended to out when given.
bool Scanner::scanReference(QString *out)
{
    ++p;
    if (p < end && p->unicode() == '#') {
        ++p;
        int base = 10;
        if (p < end && p->unicode() == 'x') {
            base = 16;
            ++p;
        }
        uint code = 0;
        int digits = 0;
        while (p < end && p->unicode() != ';') {
            const ushort c = p->unicode();
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            if (++digits > 8)
                return false;
            code = code * uint(base) + uint(digit);
            ++p;
        }
        if (p >= end || digits == 0)
            return false;
        ++p;
        // A carriage return by reference is left to the simple reader, like a written one, and
        // so is a character beyond the first 65,536: the simple reader keeps only its low 16 bits.
        const bool valid =
            code == 0x9 || code == 0xA || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD);
        if (!valid)
            return false;
        if (out)
            out->append(QChar(ushort(code)));
        return true;
    }
    static const struct
    {
        const char *name;
        char value;
    } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    for (const auto &entity : entities) {
        if (atText(entity.name)) {
            p += std::strlen(entity.name);
            if (out)
                out->append(QLatin1Char(entity.value));
            return true;
        }
    }
    return false;
}

bool Scanner::flushText()
{
    if (!handler || text.isEmpty())
        return true;
    const bool accepted = handler->characters(text);
    text.clear();
    return accepted;
}

bool Scanner::scanStartTag()
{
    ++p; // '<'
    Span tag;
    if (!scanName(tag))
        return false;
    keys.clear();
    values.clear();
    bool empty = false;
    while (true) {
        const QChar *beforeSpace = p;
        skipSpace();
        if (p >= end)
            return false;
        if (p->unicode() == '>') {
            ++p;
            break;
        }
        if (atText("/>")) {
            p += 2;
            empty = true;
            break;
        }
        if (p == beforeSpace)
            return false;
        Span key;
        ushort quote;
        if (!scanAssignment(key, quote))
            return false;
        const QChar *valueStart = p;
        QString value;
        const QChar *plainStart = valueStart;
        while (p < end && p->unicode() != quote) {
            const ushort c = p->unicode();
            if (c == '<')
                return false;
            if (c == '&') {
                if (handler)
                    value.append(plainStart, int(p - plainStart));
                if (!scanReference(handler ? &value : nullptr))
                    return false;
                plainStart = p;
                continue;
            }
            if (!isPlainChar(c) && !checkChar(p))
                return false;
            ++p;
        }
        if (p >= end)
            return false;
        if (handler) {
            if (plainStart == valueStart)
                value = QString(valueStart, int(p - valueStart));
            else
                value.append(plainStart, int(p - plainStart));
        }
        ++p;
        if (handler)
            values.append(value);
        keys.append(key);
    }

    if (!handler) {
        if (hasDuplicateKey())
            return false;
        // Declarations the readers might take differently are left to the simple reader.
        for (const Span &key : qAsConst(keys)) {
            if (key.size >= 6 && Span{key.begin, 6}.is("xmlns:")) {
                const Span prefix{key.begin + 6, key.size - 6};
                if (prefix.is("xml") || prefix.is("xmlns"))
                    return false;
            }
        }
        if (tag.size > 6 && Span{tag.begin, 6}.is("xmlns:"))
            return false;
        if (empty)
            return true;
        open.append(tag);
        return true;
    }

    if (!flushText())
        return false;
    // In document order, as the simple reader does: an attribute's prefix means what the
    // declarations before it make it mean, the element's what all of them make it mean.
    namespaces.push();
    attributes.clear();
    for (int i = 0; i < keys.size(); ++i) {
        const Span &key = keys.at(i);
        if (key.is("xmlns")) {
            namespaces.declare(QString(), values.at(i));
        } else if (key.size > 6 && Span{key.begin, 6}.is("xmlns:")) {
            namespaces.declare(Span{key.begin + 6, key.size - 6}.toString(), values.at(i));
        } else {
            const Name &attributeName = name(key);
            attributes.append(attributeName.qName, namespaces.uri(attributeName, true), attributeName.localName,
                              values.at(i));
        }
    }
    const Name elementName = name(tag);
    const QString uri = namespaces.uri(elementName, false);
    if (!handler->startElement(uri, elementName.localName, elementName.qName, attributes))
        return false;
    if (empty) {
        namespaces.pop();
        return handler->endElement(uri, elementName.localName, elementName.qName);
    }
    open.append(tag);
    return true;
}

bool Scanner::scanEndTag()
{
    p += 2; // "</"
    Span tag;
    if (!scanName(tag))
        return false;
    skipSpace();
    if (p >= end || p->unicode() != '>' || open.isEmpty() || !(open.last() == tag))
        return false;
    ++p;
    open.removeLast();
    if (!handler)
        return true;
    if (!flushText())
        return false;
    const Name &elementName = name(tag);
    const QString uri = namespaces.uri(elementName, false);
    namespaces.pop();
    return handler->endElement(uri, elementName.localName, elementName.qName);
}

bool Scanner::scanCData()
{
    p += 9; // "<![CDATA["
    const QChar *start = p;
    while (p < end) {
        if (atText("]]>")) {
            if (handler)
                text.append(start, int(p - start));
            p += 3;
            return true;
        }
        if (!isPlainChar(p->unicode()) && !checkChar(p))
            return false;
        ++p;
    }
    return false;
}

bool Scanner::scanText()
{
    const QChar *start = p;
    while (p < end && p->unicode() != '<') {
        const ushort c = p->unicode();
        if (c == '&') {
            if (handler)
                text.append(start, int(p - start));
            if (!scanReference(handler ? &text : nullptr))
                return false;
            start = p;
            continue;
        }
        if (c == '>' && p - 2 >= start && (p - 1)->unicode() == ']' && (p - 2)->unicode() == ']')
            return false;
        if (!isPlainChar(p->unicode()) && !checkChar(p))
            return false;
        ++p;
    }
    if (handler)
        text.append(start, int(p - start));
    return true;
}

bool Scanner::run()
{
    if (p == end || p->unicode() == 0xFEFF)
        return false;
    if (atText("<?xml") && end - p > 5 && isSpace(p[5].unicode()) && !scanDeclaration())
        return false;
    if (handler && !handler->startDocument())
        return false;
    if (!scanMisc())
        return false;
    if (p >= end || p->unicode() != '<' || p + 1 >= end || !isNameStart(p[1].unicode()) || !scanStartTag())
        return false;
    while (!open.isEmpty()) {
        if (p >= end)
            return false;
        if (p->unicode() != '<') {
            if (!scanText())
                return false;
        } else if (atText("</")) {
            if (!scanEndTag())
                return false;
        } else if (atText("<!--")) {
            if (!scanComment())
                return false;
        } else if (atText("<![CDATA[")) {
            if (!scanCData())
                return false;
        } else if (atText("<?")) {
            if (!scanInstruction())
                return false;
        } else if (atText("<!")) {
            return false;
        } else if (!scanStartTag()) {
            return false;
        }
    }
    if (!scanMisc() || p != end)
        return false;
    return !handler || handler->endDocument();
}

} // namespace

ReferencePlainReader::Result ReferencePlainReader::read(const QString &document, QXmlContentHandler *handler)
{
    if (!handler || document.contains(QLatin1Char('\r')))
        return NeedsSaxReader;
    if (!Scanner(document, nullptr).run())
        return NeedsSaxReader;
    return Scanner(document, handler).run() ? Read : StoppedByHandler;
}

QT_WARNING_POP
