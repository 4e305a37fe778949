#include "xslguards_p.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <QXmlStreamReader>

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

thread_local CallContext *tCurrent = nullptr;

QString guardText(const XMLCh *text)
{
    if (!text)
        return QString();
    static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C uses UTF-16 code units");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
}

QString fromDom(const xalanc::XalanDOMString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.c_str()), int(text.length()));
}

xalanc::XalanDOMString toDom(const QString &text, xalanc::MemoryManager &manager)
{
    return xalanc::XalanDOMString(reinterpret_cast<const XMLCh *>(text.utf16()), manager,
                                  xalanc::XalanDOMString::size_type(text.size()));
}

void noteRefusal(const QString &what)
{
    if (tCurrent)
        tCurrent->refused.append(what);
}

} // namespace

const char *const kSelfUrl = "file:///zav-stylesheet-itself.xsl";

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

xercesc::InputSource *RefusingEntityResolver::resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId)
{
    const QString system = guardText(systemId);
    CallContext *context = tCurrent;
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

void CollectingErrorHandler::warning(const xercesc::SAXParseException &exception)
{
    collectParserMessage(exception);
}

void CollectingErrorHandler::error(const xercesc::SAXParseException &exception)
{
    collectParserMessage(exception);
}

void CollectingErrorHandler::fatalError(const xercesc::SAXParseException &exception)
{
    throw exception;
}

void CollectingErrorHandler::resetErrors()
{
}

xalanc::XObjectPtr SelfOnlyDocumentFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                     xalanc::XalanNode *context, const xalanc::XObjectPtr arg,
                                                     const xalanc::Locator *locator) const
{
    // document('') is the style sheet itself; any other argument names something outside.
    if (arg->getType() != xalanc::XObject::eTypeNodeSet && arg->str(executionContext).empty()) {
        CallContext *callContext = tCurrent;
        if (!callContext)
            return refuse(executionContext, context, arg, locator);
        const xalanc::XObjectPtr self = executionContext.getXObjectFactory().createString(
            xalanc::XalanDOMString(kSelfUrl, executionContext.getMemoryManager()));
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

xalanc::XObjectPtr SelfOnlyDocumentFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                     xalanc::XalanNode *context, const xalanc::XObjectPtr arg1,
                                                     const xalanc::XObjectPtr arg2, const xalanc::Locator *locator) const
{
    // With a base node the empty reference would name the source document, not the style sheet.
    if (arg1->getType() == xalanc::XObject::eTypeNodeSet && arg1->nodeset().getLength() == 0)
        return ParentType::execute(executionContext, context, arg1, arg2, locator);
    return refuse(executionContext, context, arg1, locator);
}

SelfOnlyDocumentFunction *SelfOnlyDocumentFunction::clone(xalanc::MemoryManager &theManager) const
{
    return xalanc::XalanCopyConstruct(theManager, *this);
}

xalanc::XObjectPtr SelfOnlyDocumentFunction::refuse(xalanc::XPathExecutionContext &executionContext,
                                                    xalanc::XalanNode *context, const xalanc::XObjectPtr &arg,
                                                    const xalanc::Locator *locator) const
{
    QString what;
    if (arg->getType() == xalanc::XObject::eTypeNodeSet) {
        const xalanc::NodeRefListBase &nodes = arg->nodeset();
        QStringList names;
        for (xalanc::NodeRefListBase::size_type i = 0; i < nodes.getLength(); ++i) {
            xalanc::XalanDOMString value(executionContext.getMemoryManager());
            xalanc::DOMServices::getNodeData(*nodes.item(i), executionContext, value);
            names.append(fromDom(value));
        }
        what = names.join(QLatin1String(", "));
    } else {
        what = fromDom(arg->str(executionContext));
    }
    noteRefusal(what);
    // An error problem stops the transformation; Xalan adds the style sheet's line and column.
    executionContext.problem(xalanc::XPathExecutionContext::eXPath, xalanc::XPathExecutionContext::eError,
                             toDom(QStringLiteral("External document refused: ") + what,
                                   executionContext.getMemoryManager()),
                             locator, context);
    xalanc::XPathExecutionContext::BorrowReturnMutableNodeRefList nothing(executionContext);
    return executionContext.getXObjectFactory().createNodeSet(nothing);
}

void checkEntityExpansion(const QByteArray &data, const char *systemId)
{
    if (!data.contains("<!ENTITY"))
        return;
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    xercesc::SecurityManager limits;
    limits.setEntityExpansionLimit(kEntityExpansionLimit);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &limits);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    RefusingEntityResolver resolver;
    CollectingErrorHandler errorHandler;
    reader->setEntityResolver(&resolver);
    reader->setErrorHandler(&errorHandler);
    const xalanc::XalanDOMString id(systemId);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data.constData()), XMLSize_t(data.size()),
                                      id.c_str(), false);
    reader->parse(source);
}

void installDocumentGuard()
{
    xalanc::XPath::installFunction(xalanc::XalanDOMString("document"), SelfOnlyDocumentFunction());
}

QString findExtensionElement(const QByteArray &xsl)
{
    static const QString xsltNamespace = QStringLiteral("http://www.w3.org/1999/XSL/Transform");
    static const QString attribute = QStringLiteral("extension-element-prefixes");

    struct Scope
    {
        QHash<QString, QString> prefixes;
        QSet<QString> extensionNamespaces;
    };
    QVector<Scope> scopes;

    auto namespaceOf = [&scopes](const QString &prefix) -> QString {
        for (int i = scopes.size() - 1; i >= 0; --i) {
            const auto it = scopes.at(i).prefixes.constFind(prefix);
            if (it != scopes.at(i).prefixes.constEnd())
                return it.value();
        }
        return QString();
    };

    QXmlStreamReader reader(xsl);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Scope scope;
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations())
                scope.prefixes.insert(declaration.prefix().toString(), declaration.namespaceUri().toString());
            scopes.append(scope);

            const QXmlStreamAttributes attributes = reader.attributes();
            const bool isSheet = reader.namespaceUri() == xsltNamespace
                && (reader.name() == QLatin1String("stylesheet") || reader.name() == QLatin1String("transform"));
            const QString declared = isSheet ? attributes.value(QString(), attribute).toString()
                                             : attributes.value(xsltNamespace, attribute).toString();
            for (const QString &prefix : declared.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString uri = namespaceOf(prefix == QLatin1String("#default") ? QString() : prefix);
                if (!uri.isEmpty() && uri != xsltNamespace)
                    scopes.last().extensionNamespaces.insert(uri);
            }

            const QString elementNamespace = reader.namespaceUri().toString();
            if (!elementNamespace.isEmpty() && elementNamespace != xsltNamespace) {
                for (const Scope &s : qAsConst(scopes)) {
                    if (s.extensionNamespaces.contains(elementNamespace)) {
                        return QStringLiteral("Extension element refused: %1 (Occurred in entity 'XSL', at line %2, "
                                              "column %3.)")
                            .arg(reader.qualifiedName().toString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber());
                    }
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!scopes.isEmpty())
                scopes.removeLast();
            break;
        default:
            break;
        }
    }
    // A sheet this reader cannot read is left to the XSLT processor, which reports it; it cannot
    // run extension elements anyway, this check only turns them into a clear refusal.
    return QString();
}

} // namespace XslInternal
