#include "zavxmlbounds.h"
#include "zavxmlscan_p.h"

#include <cstring>

// The SAX interfaces are deprecated in Qt 5.15; the bounds exist to protect their reader.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QVector>
#include <QXmlInputSource>
#include <QXmlReader>

namespace {

bool isSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

class BoundsScanner
{
public:
    explicit BoundsScanner(const QString &document)
        : p(document.constData())
        , end(document.constData() + document.size())
    {
    }

    QString run();

private:
    bool at(const char *latin1) const { return ZavXmlInternal::continuesWith(p, end, latin1); }
    // Moves p behind the next occurrence of the text, or to the end.
    void skipPast(const char *latin1)
    {
        const ushort first = uchar(latin1[0]);
        while (p < end) {
            if (p->unicode() == first && at(latin1)) {
                p += std::strlen(latin1);
                return;
            }
            ++p;
        }
    }
    // At a quote: moves p behind its partner, or to the end.
    void skipLiteral()
    {
        const ushort quote = p->unicode();
        ++p;
        while (p < end && p->unicode() != quote)
            ++p;
        if (p < end)
            ++p;
    }
    bool literalCarriesMarkup(const QChar *from, const QChar *to) const;
    QString scanDocumentType();
    QString scanStartTag();
    void scanEndTag();

    const QChar *p;
    const QChar *const end;
    // Declarations made by each open element, and their sum.
    QVector<int> declarations;
    int declarationsInScope = 0;
};

// An entity whose text holds markup (or may produce it: character and entity references) can
// open elements wherever it is referenced, unseen by a count of the document's own tags.
bool BoundsScanner::literalCarriesMarkup(const QChar *from, const QChar *to) const
{
    static const char *const predefined[] = {"amp;", "lt;", "gt;", "apos;", "quot;"};
    for (const QChar *c = from; c < to; ++c) {
        const ushort u = c->unicode();
        if (u == '<')
            return true;
        if (u == '%' && c + 1 < to && isNameStart(c[1].unicode()))
            return true;
        if (u != '&')
            continue;
        bool harmless = false;
        for (const char *name : predefined) {
            if (ZavXmlInternal::continuesWith(c + 1, to, name)) {
                harmless = true;
                break;
            }
        }
        if (!harmless)
            return true;
    }
    return false;
}

// At "<!" outside comments and sections: a document type (with its internal subset) or
// something the reader refuses anyway.
QString BoundsScanner::scanDocumentType()
{
    p += 2;
    while (p < end && p->unicode() != '[' && p->unicode() != '>') {
        if (p->unicode() == '"' || p->unicode() == '\'')
            skipLiteral();
        else
            ++p;
    }
    if (p >= end || p->unicode() == '>') {
        if (p < end)
            ++p;
        return QString();
    }
    ++p; // '['
    bool inEntity = false;
    while (p < end && p->unicode() != ']') {
        if (at("<!--")) {
            skipPast("-->");
        } else if (at("<?")) {
            skipPast("?>");
        } else if (at("<!ENTITY")) {
            inEntity = true;
            p += 8;
        } else if (p->unicode() == '>') {
            inEntity = false;
            ++p;
        } else if (p->unicode() == '"' || p->unicode() == '\'') {
            const QChar *from = p + 1;
            skipLiteral();
            if (inEntity && literalCarriesMarkup(from, p - 1))
                return QStringLiteral("the document type declares an entity with markup");
        } else {
            ++p;
        }
    }
    skipPast(">");
    return QString();
}

QString BoundsScanner::scanStartTag()
{
    ++p; // '<'
    int declared = 0;
    bool empty = false;
    while (p < end && p->unicode() != '>') {
        const ushort c = p->unicode();
        if (c == '"' || c == '\'') {
            skipLiteral();
            empty = false;
            continue;
        }
        if (c == 'x' && isSpace((p - 1)->unicode()) && at("xmlns")
            && (p + 5 >= end || p[5].unicode() == ':' || p[5].unicode() == '=' || isSpace(p[5].unicode())))
            ++declared;
        empty = c == '/';
        ++p;
    }
    if (p < end)
        ++p;
    if (declarationsInScope + declared > ZAVXmlBounds::MaximumNamespaceDeclarations)
        return QStringLiteral("more than %1 namespace declarations in scope").arg(ZAVXmlBounds::MaximumNamespaceDeclarations);
    if (empty)
        return QString();
    if (declarations.size() >= ZAVXmlBounds::MaximumDepth)
        return QStringLiteral("elements nested deeper than %1 levels").arg(ZAVXmlBounds::MaximumDepth);
    declarations.append(declared);
    declarationsInScope += declared;
    return QString();
}

void BoundsScanner::scanEndTag()
{
    skipPast(">");
    if (!declarations.isEmpty())
        declarationsInScope -= declarations.takeLast();
}

QString BoundsScanner::run()
{
    while (p < end) {
        if (p->unicode() != '<') {
            ++p;
            continue;
        }
        QString refusal;
        if (at("<!--"))
            skipPast("-->");
        else if (at("<![CDATA["))
            skipPast("]]>");
        else if (at("<?"))
            skipPast("?>");
        else if (at("<!"))
            refusal = scanDocumentType();
        else if (at("</"))
            scanEndTag();
        else
            refusal = scanStartTag();
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

} // namespace

QString ZAVXmlBounds::check(const QString &document)
{
    return BoundsScanner(document).run();
}

QString ZAVXmlBounds::check(const QByteArray &document)
{
    QXmlInputSource source;
    source.setData(document);
    return check(source.data());
}

bool ZAVXmlBounds::parse(QXmlReader *reader, const QXmlInputSource *source, QString *refusal)
{
    const QString reason = check(source->data());
    if (refusal)
        *refusal = reason;
    if (!reason.isEmpty())
        return false;
    return reader->parse(source);
}

QT_WARNING_POP
