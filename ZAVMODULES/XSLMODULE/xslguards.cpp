/*
 * Keeps one transformation from reading documents outside its own inputs, from expanding entities
 * without bound and from using extension elements. A thread-local pointer, set by CallScope, lets
 * callbacks deep inside Xerces-C and Xalan-C record refusals and parser messages in the
 * CallContext of the running call. The document() replacement and the entity resolver work as a
 * pair: the function swaps an empty reference for a fixed URL and raises a flag, and the resolver
 * answers that URL from the style sheet's own bytes while the flag is up. Two further checks read
 * the raw bytes before they are used.
 */
#include "xslguards_p.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include "zavxmlreader.h"

// The SAX interfaces are deprecated in Qt 5.15; the system's reader reports through them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>
QT_WARNING_POP

#include <memory>

#include <xalanc/DOMSupport/DOMServices.hpp>
#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/XPath/NodeRefListBase.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPath.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>
#include <xalanc/XalanDOM/XalanDOMString.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

namespace XslInternal {

namespace {

// One pointer per thread, so transformations on different threads keep their records apart. It is
// null outside a CallScope, so code here tests it before following it.
thread_local CallContext *tCurrent = nullptr;

QString guardText(const XMLCh *text)
{
    if (!text)
        return QString();
    static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C uses UTF-16 code units");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

// The length is passed along, so the text is not scanned for a terminator.
QString fromDom(const xalanc::XalanDOMString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.c_str()), int(text.length()));
}

xalanc::XalanDOMString toDom(const QString &text, xalanc::MemoryManager &manager)
{
    return xalanc::XalanDOMString(reinterpret_cast<const XMLCh *>(text.utf16()), manager,
                                  xalanc::XalanDOMString::size_type(text.size()));
}

// Keeps the bare name apart from the error text that the callers raise next. Without a current
// context the note is dropped, but the refusal still takes place.
void noteRefusal(const QString &what)
{
    if (tCurrent)
        tCurrent->refused.append(what);
}

} // namespace

// The resolver compares system ids with this string character for character. It is an absolute
// URL, so resolving it against a base leaves it unchanged.
const char *const kSelfUrl = "file:///zav-stylesheet-itself.xsl";

// Scopes nest: each remembers the context it replaces, so they must end in reverse order and on
// the thread that made them.
CallScope::CallScope(CallContext *context)
    : mPrevious(tCurrent)
{
    tCurrent = context;
}

CallScope::~CallScope()
{
    tCurrent = mPrevious;
}

CallContext *CallScope::current()
{
    return tCurrent;
}

// Throws instead of returning null, because on null the parser would open the system id itself. A
// returned source belongs to the parser, which deletes it.
xercesc::InputSource *RefusingEntityResolver::resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId)
{
    const QString system = guardText(systemId);
    CallContext *context = tCurrent;
    // Both tests are needed: a document that spells out this URL itself, while no document('')
    // call is running, is refused like any other reference.
    if (context && context->selfRequested && system == QLatin1String(kSelfUrl)) {
        // The buffer stays with the context, which outlives the parse it serves.
        return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(context->selfStylesheet.constData()),
                                              XMLSize_t(context->selfStylesheet.size()), systemId, false);
    }
    const QString what = system.isEmpty() ? guardText(publicId) : system;
    noteRefusal(what);
    // Thrown through the parser: the transformation stops with this text as its error.
    const QByteArray message = QByteArrayLiteral("External document refused: ") + what.toUtf8();
    throw xercesc::SAXException(message.constData());
}

namespace {

void collectParserMessage(const xercesc::SAXParseException &exception)
{
    if (!tCurrent)
        return;
    tCurrent->parserMessages.append(QStringLiteral("%1 (Occurred in entity '%2', at line %3, column %4.)")
                                        .arg(guardText(exception.getMessage()), guardText(exception.getSystemId()))
                                        .arg(exception.getLineNumber())
                                        .arg(exception.getColumnNumber()));
}

} // namespace

// Recorded only; the parse goes on, as it does after error().
void CollectingErrorHandler::warning(const xercesc::SAXParseException &exception)
{
    collectParserMessage(exception);
}

void CollectingErrorHandler::error(const xercesc::SAXParseException &exception)
{
    collectParserMessage(exception);
}

// Throwing leaves the parse at once, so this message reaches the caller of the parser as an
// exception and is not added to parserMessages.
void CollectingErrorHandler::fatalError(const xercesc::SAXParseException &exception)
{
    throw exception;
}

// Left empty because the messages belong to the CallContext: those of an earlier parse in the same
// call survive the start of the next one.
void CollectingErrorHandler::resetErrors()
{
}

// Takes one of three ways: an empty string loads the style sheet, an empty node-set goes to the
// parent class, which has no URI to load from it, and everything else is refused, so
// document('a.xml') ends in refuse().
xalanc::XObjectPtr SelfOnlyDocumentFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                     xalanc::XalanNode *context, const xalanc::XObjectPtr arg,
                                                     const xalanc::Locator *locator) const
{
    // document('') is the style sheet itself; any other argument names something outside.
    if (arg->getType() != xalanc::XObject::eTypeNodeSet && arg->str(executionContext).empty()) {
        CallContext *callContext = tCurrent;
        if (!callContext)
            return refuse(executionContext, context, arg, locator);
        // The parent class gets the fixed URL in place of the empty string, so that its load
        // arrives at the resolver under a name the resolver recognises.
        const xalanc::XObjectPtr self = executionContext.getXObjectFactory().createString(
            xalanc::XalanDOMString(kSelfUrl, executionContext.getMemoryManager()));
        // The flag is up just for this load and is lowered on both ways out. If it stayed up after
        // an exception, a later reference to the URL would be answered too.
        callContext->selfRequested = true;
        try {
            xalanc::XObjectPtr result = ParentType::execute(executionContext, context, self, locator);
            callContext->selfRequested = false;
            return result;
        } catch (...) {
            callContext->selfRequested = false;
            throw;
        }
    }
    if (arg->getType() == xalanc::XObject::eTypeNodeSet && arg->nodeset().getLength() == 0)
        return ParentType::execute(executionContext, context, arg, locator);
    return refuse(executionContext, context, arg, locator);
}

// Even document('', node) is refused; only an empty first node-set passes.
xalanc::XObjectPtr SelfOnlyDocumentFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                     xalanc::XalanNode *context, const xalanc::XObjectPtr arg1,
                                                     const xalanc::XObjectPtr arg2, const xalanc::Locator *locator) const
{
    // With a base node the empty reference would name the source document, not the style sheet.
    if (arg1->getType() == xalanc::XObject::eTypeNodeSet && arg1->nodeset().getLength() == 0)
        return ParentType::execute(executionContext, context, arg1, arg2, locator);
    return refuse(executionContext, context, arg1, locator);
}

// Xalan keeps a clone of an installed function, made with its own memory manager, so the object
// handed to installFunction may be a temporary.
SelfOnlyDocumentFunction *SelfOnlyDocumentFunction::clone(xalanc::MemoryManager &theManager) const
{
    return xalanc::XalanCopyConstruct(theManager, *this);
}

// A node-set is named by the values of its nodes: two nodes holding a.xml and b.xml give "a.xml,
// b.xml".
xalanc::XObjectPtr SelfOnlyDocumentFunction::refuse(xalanc::XPathExecutionContext &executionContext,
                                                    xalanc::XalanNode *context, const xalanc::XObjectPtr &arg,
                                                    const xalanc::Locator *locator) const
{
    QString what;
    if (arg->getType() == xalanc::XObject::eTypeNodeSet) {
        const xalanc::NodeRefListBase &nodes = arg->nodeset();
        QStringList names;
        for (xalanc::NodeRefListBase::size_type i = 0; i < nodes.getLength(); ++i) {
            // A fresh string for each node, because getNodeData appends to what the string already
            // holds.
            xalanc::XalanDOMString value(executionContext.getMemoryManager());
            xalanc::DOMServices::getNodeData(*nodes.item(i), executionContext, value);
            names.append(fromDom(value));
        }
        what = names.join(QLatin1String(", "));
    } else {
        what = fromDom(arg->str(executionContext));
    }
    // Noted before problem() is called, since an error problem leaves this method by an exception.
    noteRefusal(what);
    // An error problem stops the transformation; Xalan adds the style sheet's line and column.
    executionContext.problem(xalanc::XPathExecutionContext::eXPath, xalanc::XPathExecutionContext::eError,
                             toDom(QStringLiteral("External document refused: ") + what,
                                   executionContext.getMemoryManager()),
                             locator, context);
    // Should problem() return, the expression gets an empty node-set and so selects nothing.
    xalanc::XPathExecutionContext::BorrowReturnMutableNodeRefList nothing(executionContext);
    return executionContext.getXObjectFactory().createNodeSet(nothing);
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Stops the reading at the document element: everything the document type declares lies before it.
class PrologReader : public QXmlDefaultHandler
{
public:
    bool reachedElement = false;

    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
    {
        // Returning false ends the read, so the flag, not the outcome of the read, tells that the
        // prolog was passed.
        reachedElement = true;
        return false;
    }
    QString errorString() const override { return QStringLiteral("the document element was reached"); }
};

} // namespace

// Whether the document may declare entities, as its reading tells: a reading that allows no
// entity declaration reaches the document element only when there is none before it. A document
// that does not read that far is taken as one that may.
bool declaresEntities(const QByteArray &data)
{
    PrologReader prolog;
    ZAVXmlReader::Options options = ZAVXmlReader::saxOptions(false);
    // With a budget of zero the first declaration ends the read: a document type with one ENTITY
    // declaration stops before the root and gives true, while a plain <r/> reaches startElement
    // and gives false.
    options.bounds.entityDeclarations = 0;
    ZAVXmlReader::read(&prolog, data, options);
    return !prolog.reachedElement;
}

QT_WARNING_POP

void checkEntityExpansion(const QByteArray &data, const char *systemId)
{
    // Without declared entities there is nothing to expand, so the extra parse below is spared.
    if (!declaresEntities(data))
        return;
    // Xerces-C must be initialised by now. The parse yields no data; its purpose is the exception
    // it throws when the document breaks a rule.
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    // The reader keeps only the address of this object, as of the resolver and the error handler
    // below, so all three must live until parse() returns.
    xercesc::SecurityManager limits;
    limits.setEntityExpansionLimit(kEntityExpansionLimit);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &limits);
    // Only expansion and well-formedness matter here, so a document need not match its document
    // type.
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    RefusingEntityResolver resolver;
    CollectingErrorHandler errorHandler;
    reader->setEntityResolver(&resolver);
    reader->setErrorHandler(&errorHandler);
    const xalanc::XalanDOMString id(systemId);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data.constData()), XMLSize_t(data.size()),
                                      id.c_str(), false);
    // A normal return means the document passed; exceptions from the error handler or the resolver
    // go on to the caller.
    reader->parse(source);
}

// Replaces the built-in document() in a function table that the whole process shares. Installing
// is not synchronised, so it must not run beside a transformation.
void installDocumentGuard()
{
    xalanc::XPath::installFunction(xalanc::XalanDOMString("document"), SelfOnlyDocumentFunction());
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Follows the namespaces in scope and the extension-element-prefixes declared on the open
// elements; stops at the first element of an extension namespace.
class ExtensionElementFinder : public QXmlDefaultHandler
{
public:
    QString found;

    void setDocumentLocator(QXmlLocator *locator) override { mLocator = locator; }

    // SAX reports an element's prefix mappings before its startElement, so they wait in mDeclared
    // until that call moves them into the new scope.
    bool startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        mDeclared.insert(prefix, uri);
        return true;
    }

    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &attributes) override
    {
        static const QString xsltNamespace = QStringLiteral("http://www.w3.org/1999/XSL/Transform");
        static const QString attribute = QStringLiteral("extension-element-prefixes");
        Scope scope;
        scope.prefixes = mDeclared;
        mDeclared.clear();
        // Pushed for every element, even one that declares nothing, so that endElement can remove
        // exactly one. It comes before the checks below, which must see the element's own
        // declarations.
        mScopes.append(scope);

        // XSLT puts the attribute without a prefix on xsl:stylesheet and xsl:transform, but in the
        // XSLT namespace on other elements, as in <ext:run xsl:extension-element-prefixes="ext">.
        const bool isSheet = namespaceURI == xsltNamespace
            && (localName == QLatin1String("stylesheet") || localName == QLatin1String("transform"));
        const QString declared = isSheet ? attributes.value(QString(), attribute)
                                         : attributes.value(xsltNamespace, attribute);
        for (const QString &prefix : declared.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // "#default" stands for the namespace without a prefix. A prefix that is not in scope
            // resolves to an empty string and is skipped.
            const QString uri = namespaceOf(prefix == QLatin1String("#default") ? QString() : prefix);
            if (!uri.isEmpty() && uri != xsltNamespace)
                mScopes.last().extensionNamespaces.insert(uri);
        }
        if (!namespaceURI.isEmpty() && namespaceURI != xsltNamespace) {
            // A declaration covers the whole subtree, so the scopes of all open elements count,
            // the element's own included.
            for (const Scope &s : qAsConst(mScopes)) {
                if (s.extensionNamespaces.contains(namespaceURI)) {
                    found = QStringLiteral("Extension element refused: %1 (Occurred in entity 'XSL', at line %2, "
                                           "column %3.)")
                                .arg(qName)
                                .arg(mLocator ? mLocator->lineNumber() : 0)
                                .arg(mLocator ? mLocator->columnNumber() : 0);
                    return false;
                }
            }
        }
        return true;
    }

    bool endElement(const QString &, const QString &, const QString &) override
    {
        if (!mScopes.isEmpty())
            mScopes.removeLast();
        return true;
    }

private:
    struct Scope
    {
        // Holds only what this element declares itself; inherited prefixes are found by walking
        // outwards.
        QHash<QString, QString> prefixes;
        QSet<QString> extensionNamespaces;
    };

    QString namespaceOf(const QString &prefix) const
    {
        // Searches from the innermost element outwards, so an inner declaration hides an outer
        // one: with p as urn:a outside and urn:b inside, p gives urn:b.
        for (int i = mScopes.size() - 1; i >= 0; --i) {
            const auto it = mScopes.at(i).prefixes.constFind(prefix);
            if (it != mScopes.at(i).prefixes.constEnd())
                return it.value();
        }
        return QString();
    }

    QXmlLocator *mLocator = nullptr;
    QHash<QString, QString> mDeclared;
    QVector<Scope> mScopes;
};

} // namespace

QString findExtensionElement(const QByteArray &xsl)
{
    ExtensionElementFinder finder;
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&finder, xsl);
    // Tested before the result, because a find stops the read early and the result would then
    // describe that stop.
    if (!finder.found.isEmpty())
        return finder.found;
    // A sheet beyond the bounds of the system's reader never reaches the XSLT processor.
    if (result.refused) {
        return QStringLiteral("Style sheet refused: %1 (Occurred in entity 'XSL', at line %2, column %3.)")
            .arg(result.errorString)
            .arg(result.line)
            .arg(result.column);
    }
    // A sheet this reader cannot read is left to the XSLT processor, which reports it; it cannot
    // run extension elements anyway, this check only turns them into a clear refusal.
    return QString();
}

QT_WARNING_POP

} // namespace XslInternal
