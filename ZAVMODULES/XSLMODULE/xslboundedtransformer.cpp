/*
 * Runs one XSLT transformation by wiring Xalan's parser, processor and support objects together
 * directly, so that an execution context of its own can take part. transform() first parses the
 * source, then lends its local support objects to the long-lived context, runs the compiled sheet
 * and turns exceptions into a code and a text. During the run the context looks at the Budget that
 * BudgetScope made current on the thread; without such a scope no bound applies. When a bound is
 * reached, the context raises a processor problem, whose text comes back to the caller through the
 * problem listener. A guard detaches the local objects from the context before they die, which
 * makes the context usable for the next call.
 */
#include "xslboundedtransformer_p.h"

#include "xslbudget_p.h"

#include <exception>
#include <ostream>

#include <xalanc/ICUBridge/ICUBridgeCollationCompareFunctor.hpp>
#include <xalanc/ICUBridge/ICUFormatNumberFunctor.hpp>
#include <xalanc/Include/XalanMemMgrAutoPtr.hpp>
#include <xalanc/PlatformSupport/DOMStringPrintWriter.hpp>
#include <xalanc/PlatformSupport/XSLException.hpp>
#include <xalanc/XPath/XObjectFactoryDefault.hpp>
#include <xalanc/XPath/XPathFactoryBlock.hpp>
#include <xalanc/XSLT/StylesheetExecutionContextDefault.hpp>
#include <xalanc/XSLT/StylesheetRoot.hpp>
#include <xalanc/XSLT/XSLTEngineImpl.hpp>
#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTProcessorEnvSupportDefault.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanDOM/XalanDOMException.hpp>
#include <xalanc/XalanDOM/XalanDOMString.hpp>
#include <xalanc/XalanTransformer/XalanCompiledStylesheet.hpp>
#include <xalanc/XalanTransformer/XalanDefaultParsedSource.hpp>
#include <xalanc/XalanTransformer/XalanTransformerProblemListener.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace XslInternal {

namespace {

// The processor asks its execution context for trace listeners before every instruction it
// starts (and every template it enters): the place to look at the budget without slowing the
// run down. Reaching a bound is reported as a processor error, which stops the transformation.
class BoundedExecutionContext : public xalanc::StylesheetExecutionContextDefault
{
public:
    explicit BoundedExecutionContext(xalanc::MemoryManager &manager)
        : StylesheetExecutionContextDefault(manager)
    {
    }

    // Only a hook: the base class's answer is returned unchanged, so tracing behaves as usual.
    tl_size_type getTraceListeners() const override
    {
        Budget *budget = BudgetScope::current();
        // Never while an exception unwinds: a second one would end the process.
        if (budget && std::uncaught_exceptions() == 0) {
            // The hook is const in the base class, but counting instructions and raising a problem
            // both change the context.
            auto *self = const_cast<BoundedExecutionContext *>(this);
            // The order matters, as evaluation stops at the first hit. A bound marked elsewhere
            // (memory by the memory manager, output by the stream buffer) counts first, then the
            // depth is compared on each call. The clock is read only on every 256th counted call,
            // because reading it costs more than the other two tests.
            const bool over = budget->exceeded() != Budget::None
                || budget->checkDepth(self->getCurrentStackFrameIndex())
                || (++self->mInstructions % kInstructionsPerClockCheck == 0 && budget->checkTime());
            if (over) {
                self->problem(eXSLTProcessor, eError,
                              xalanc::XalanDOMString(reinterpret_cast<const XMLCh *>(budget->message().utf16()),
                                                     self->getMemoryManager()),
                              nullptr, self->getCurrentNode());
            }
        }
        return StylesheetExecutionContextDefault::getTraceListeners();
    }

private:
    static constexpr unsigned kInstructionsPerClockCheck = 256;
    // Not set back between runs, so the first clock check of a later run may come after fewer than
    // 256 instructions. Wrap-around does no harm, since 256 divides the range of unsigned.
    unsigned mInstructions = 0;
};

QString toText(const xalanc::XalanDOMString &message, xalanc::MemoryManager &manager)
{
    // As XalanTransformer hands its last error over: in the local code page, read as Latin-1.
    xalanc::CharVectorType bytes(manager);
    // The last argument adds a terminating zero byte, which fromLatin1() needs to find the end of
    // the text.
    xalanc::TranscodeToLocalCodePage(message, bytes, true);
    return bytes.empty() ? QString() : QString::fromLatin1(&*bytes.begin());
}

// A null message becomes an empty text.
QString toText(const XMLCh *message, xalanc::MemoryManager &manager)
{
    return toText(xalanc::XalanDOMString(message ? message : u"", manager), manager);
}

QString formatParseException(const xercesc::SAXParseException &exception, xalanc::MemoryManager &manager)
{
    // Stands in as an empty string when the exception has no system ID, because the formatter is
    // given a plain pointer.
    const XMLCh noId = 0;
    const XMLCh *const systemId = exception.getSystemId();
    const xalanc::XalanDOMString type("SAXParseException", manager);
    xalanc::XalanDOMString text(manager);
    xalanc::XSLException::defaultFormat(exception.getMessage(), systemId ? systemId : &noId, exception.getLineNumber(),
                                        exception.getColumnNumber(), type.c_str(), text);
    return toText(text, manager);
}

// The text is built from the numeric code alone: code 3 gives "XalanDOMException caught.  The code
// is 3."
QString formatDomException(const xalanc::XalanDOMException &exception, xalanc::MemoryManager &manager)
{
    return toText(xalanc::XalanDOMString(QStringLiteral("XalanDOMException caught.  The code is %1.")
                                             .arg(int(exception.getExceptionCode()))
                                             .toLatin1()
                                             .constData(),
                                         manager),
                  manager);
}

// Leaves the execution context as a new one, whatever way the transformation ends.
class ResetContext
{
public:
    explicit ResetContext(xalanc::StylesheetExecutionContextDefault &context)
        : mContext(context)
    {
    }
    // Runs on normal return as well as during unwinding. An exception leaving it while another one
    // unwinds would end the process, so whatever the calls throw is swallowed. The pointers are
    // cleared because they refer to locals of transform() that are destroyed right after this
    // guard.
    ~ResetContext()
    {
        try {
            mContext.setXPathEnvSupport(nullptr);
            mContext.setDOMSupport(nullptr);
            mContext.setXObjectFactory(nullptr);
            mContext.setXSLTProcessor(nullptr);
            mContext.reset();
        } catch (...) {
        }
    }

private:
    xalanc::StylesheetExecutionContextDefault &mContext;
};

} // namespace

struct BoundedTransformer::Private
{
    // manager is declared before context and so is initialised first, which the context's
    // constructor relies on.
    Private()
        : manager(budgetMemoryManager())
        , context(manager)
    {
        // The same ICU collation and number formatting as XalanTransformer installs.
        collation = xalanc::ICUBridgeCollationCompareFunctor::create(manager, true);
        context.installCollationCompareFunctor(collation);
        formatNumber = xalanc::ICUFormatNumberFunctor::create(manager);
        context.installFormatNumberFunctor(formatNumber);
    }

    // The context does not free the functors: uninstalling hands them back, and they are destroyed
    // with the manager that created them. The context is still alive here, since members go only
    // after this body.
    ~Private()
    {
        xalanc::XalanDestroy(manager, context.uninstallCollationCompareFunctor());
        xalanc::XalanDestroy(manager, context.uninstallFormatNumberFunctor());
    }

    xalanc::MemoryManager &manager;
    BoundedExecutionContext context;
    xalanc::ICUBridgeCollationCompareFunctor *collation = nullptr;
    xalanc::ICUFormatNumberFunctor *formatNumber = nullptr;
};

BoundedTransformer::BoundedTransformer()
    : d(std::make_unique<Private>())
{
}

BoundedTransformer::~BoundedTransformer() = default;

// Works in two phases, parsing and processing, each with its own handlers but the same codes: -1
// for XSLException, -2 for SAX, -3 for XMLException and -4 for DOM exceptions.
// xercesc::OutOfMemoryException belongs to none of these types and passes through, so the caller
// has to catch it.
int BoundedTransformer::transform(const xalanc::XSLTInputSource &source, const xalanc::XalanCompiledStylesheet *sheet,
                                  const xalanc::XSLTResultTarget &target, xercesc::EntityResolver *resolver,
                                  xercesc::ErrorHandler *errorHandler, std::ostream *warnings, QString &errorText)
{
    xalanc::MemoryManager &manager = d->manager;
    errorText.clear();

    // The source document, read as XalanTransformer reads it.
    xalanc::XalanDefaultParsedSource *parsed = nullptr;
    try {
        // The false switches validation off, as setUseValidation(false) does for the liaison
        // below.
        parsed = xalanc::XalanDefaultParsedSource::create(manager, source, false, errorHandler, resolver);
    } catch (const xalanc::XSLException &e) {
        xalanc::XalanDOMString text(manager);
        e.defaultFormat(text);
        errorText = toText(text, manager);
        // SAXParseException derives from SAXException, so its handler must come first or the line
        // and column would be lost.
        return -1;
    } catch (const xercesc::SAXParseException &e) {
        errorText = formatParseException(e, manager);
        return -2;
    } catch (const xercesc::SAXException &e) {
        errorText = toText(e.getMessage(), manager);
        return -2;
    } catch (const xercesc::XMLException &e) {
        errorText = toText(e.getMessage(), manager);
        return -3;
    } catch (const xalanc::XalanDOMException &e) {
        errorText = formatDomException(e, manager);
        return -4;
    }
    // Owns the parsed source from here on. It is declared outside the try block, so the document
    // outlives the helper, processor and context settings that refer to it.
    const xalanc::XalanMemMgrAutoPtr<xalanc::XalanDefaultParsedSource> parsedGuard(manager, parsed);

    // What the processor reports as an error problem, formatted as XalanTransformer does.
    xalanc::XalanDOMString problemText(manager);
    auto reported = [&problemText, &manager]() { return toText(problemText, manager); };
    try {
        xalanc::XalanDocument *const document = parsed->getDocument();
        const xalanc::XalanMemMgrAutoPtr<xalanc::XalanParsedSourceHelper> helper(manager,
                                                                                   parsed->createHelper(manager));
        xalanc::DOMSupport &domSupport = helper->getDOMSupport();
        xalanc::XMLParserLiaison &parserLiaison = helper->getParserLiaison();
        parserLiaison.setExecutionContext(d->context);
        parserLiaison.setEntityResolver(resolver);
        parserLiaison.setXMLEntityResolver(nullptr);
        parserLiaison.setErrorHandler(errorHandler);
        parserLiaison.setUseValidation(false);

        xalanc::XSLTProcessorEnvSupportDefault envSupport(manager);
        const xalanc::XalanDOMString &sourceUri = parsed->getURI();
        // Registers the parsed tree under its own URI, so that a lookup of that URI finds this
        // tree. Without a URI there is nothing to register it under.
        if (!sourceUri.empty())
            envSupport.setSourceDocument(sourceUri, document);
        xalanc::XObjectFactoryDefault xobjectFactory(manager);
        xalanc::XPathFactoryBlock xpathFactory(manager);
        xalanc::XSLTEngineImpl processor(manager, parserLiaison, envSupport, domSupport, xobjectFactory, xpathFactory);
        // Processor and support object need each other: the processor takes envSupport in its
        // constructor, so the way back can only be set afterwards.
        envSupport.setProcessor(&processor);

        // The position is deliberate. Locals are destroyed in reverse order, so the guard detaches
        // the context while the objects above still exist; and standing before the setters, it
        // also undoes them when one of them throws.
        const ResetContext reset(d->context);
        d->context.setXPathEnvSupport(&envSupport);
        d->context.setDOMSupport(&domSupport);
        d->context.setXObjectFactory(&xobjectFactory);
        d->context.setXSLTProcessor(&processor);

        // The writer fills problemText with what the listener reports as errors, while warnings go
        // to the caller's stream, which may be null.
        xalanc::DOMStringPrintWriter printWriter(problemText);
        xalanc::XalanTransformerProblemListener problemListener(manager, warnings, &printWriter);
        processor.setProblemListener(&problemListener);
        processor.clearStylesheetParams();

        // Wraps the tree that was already parsed, so the processor does not read the source a
        // second time.
        xalanc::XSLTInputSource documentSource(document, manager);
        documentSource.setSystemId(sourceUri.c_str());
        xalanc::XSLTResultTarget resultTarget(target, manager);

        // The context refers to the compiled sheet during the run, so the caller must keep the
        // sheet alive until transform() returns.
        d->context.setStylesheetRoot(sheet->getStylesheetRoot());
        processor.process(documentSource, resultTarget, d->context);
    } catch (const xalanc::XSLException &e) {
        // A text already written by the listener is kept; the exception's default text only fills
        // an empty one.
        if (problemText.empty())
            e.defaultFormat(problemText);
        errorText = reported();
        return -1;
    } catch (const xercesc::SAXParseException &e) {
        errorText = problemText.empty() ? formatParseException(e, manager) : reported();
        return -2;
    } catch (const xercesc::SAXException &e) {
        errorText = problemText.empty() ? toText(e.getMessage(), manager) : reported();
        return -2;
    } catch (const xercesc::XMLException &e) {
        errorText = problemText.empty() ? toText(e.getMessage(), manager) : reported();
        return -3;
    } catch (const xalanc::XalanDOMException &e) {
        errorText = problemText.empty() ? formatDomException(e, manager) : reported();
        return -4;
    }
    // Says only that no exception came out of the processor. A bound can still have been marked,
    // so the caller has to look at the budget as well.
    return 0;
}

} // namespace XslInternal
