#pragma once
// What keeps a host's style sheet inside the transformation: an entity resolver that loads
// nothing from outside, a document() that can only return the style sheet itself, and a check
// for extension elements. Internal to XSLModule.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XSLT/FunctionDocument.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

namespace XALAN_CPP_NAMESPACE {
class StylesheetRoot;
}

namespace XslInternal {

// Everything one compilation or transformation on this thread is allowed to see, and what it
// was refused. Made current for the thread by CallScope.
struct CallContext
{
    // The style sheet's own bytes, served to document('') only.
    QByteArray selfStylesheet;
    // The compiled sheet being run (its decimal formats), during a transformation.
    const xalanc::StylesheetRoot *stylesheetRoot = nullptr;
    // Set by the document() guard while it asks the parser for the style sheet itself.
    bool selfRequested = false;
    QStringList refused;
    // Parser warnings and recoverable errors, for the log.
    QStringList parserMessages;
};

class CallScope
{
public:
    explicit CallScope(CallContext *context);
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    static CallContext *current();

private:
    CallContext *mPrevious;
};

// The address under which the document() guard asks for the style sheet itself. The resolver
// answers it from memory, so no file of that name is ever opened.
extern const char *const kSelfUrl;

// Refuses every external entity, DTD, included or imported style sheet and document; only the
// document() guard's request for the style sheet itself is answered, from memory.
class RefusingEntityResolver : public xercesc::EntityResolver
{
public:
    xercesc::InputSource *resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId) override;
};

// Keeps the parser's complaints out of the console: fatal errors stop the parse (and become the
// transformation's error text), everything else is collected for the log.
class CollectingErrorHandler : public xercesc::ErrorHandler
{
public:
    void warning(const xercesc::SAXParseException &exception) override;
    void error(const xercesc::SAXParseException &exception) override;
    void fatalError(const xercesc::SAXParseException &exception) override;
    void resetErrors() override;
};

// Takes the place of XSLT's document(): document('') gives the style sheet itself, every other
// call is refused as a transformation error (with the style sheet's line and column).
class SelfOnlyDocumentFunction : public xalanc::FunctionDocument
{
public:
    using ParentType = xalanc::FunctionDocument;

    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext &executionContext, xalanc::XalanNode *context,
                               const xalanc::XObjectPtr arg, const xalanc::Locator *locator) const override;
    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext &executionContext, xalanc::XalanNode *context,
                               const xalanc::XObjectPtr arg1, const xalanc::XObjectPtr arg2,
                               const xalanc::Locator *locator) const override;
    using ParentType::execute;

    SelfOnlyDocumentFunction *clone(xalanc::MemoryManager &theManager) const override;

private:
    xalanc::XObjectPtr refuse(xalanc::XPathExecutionContext &executionContext, xalanc::XalanNode *context,
                              const xalanc::XObjectPtr &arg, const xalanc::Locator *locator) const;
};

// Puts the guarded document() into the XPath function table; after every library start-up.
void installDocumentGuard();

// Entity declarations can make a few bytes expand into millions of entity references, which the
// XSLT processor's parser takes quadratic time over. A document that declares entities is read
// once beforehand by a parser that stops after kEntityExpansionLimit expansions; what it refuses
// is thrown as its SAXParseException. Documents without declarations are not read twice: whether
// there are any is told by a reading of the prolog alone, in whatever encoding the document is.
constexpr unsigned kEntityExpansionLimit = 10000;
void checkEntityExpansion(const QByteArray &data, const char *systemId);

// The first extension element of the style sheet (an element in a namespace that the sheet
// declares with extension-element-prefixes), as the error text that refuses the sheet; empty
// when there is none.
QString findExtensionElement(const QByteArray &xsl);

} // namespace XslInternal
