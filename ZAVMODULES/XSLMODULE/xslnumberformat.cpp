#include "xslnumberformat_p.h"

#include "xslguards_p.h"

#include <memory>
#include <string>
#include <unordered_map>

#include <unicode/decimfmt.h>
#include <unicode/unistr.h>

#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPath.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>
#include <xalanc/XPath/XalanQNameByValue.hpp>
#include <xalanc/XSLT/StylesheetRoot.hpp>
#include <xalanc/XalanDOM/XalanDOMString.hpp>

namespace XslInternal {

namespace {

// A sheet uses a handful of patterns; one that builds patterns from data cannot grow this
// without bound.
constexpr std::size_t kFormattersPerThread = 64;

// ICU formatters are not shared between threads; each thread keeps its own.
class FormatterCache
{
public:
    // The formatter for pattern, or null when ICU refuses the pattern.
    const icu::DecimalFormat *formatter(const xalanc::XalanDOMString &pattern)
    {
        const std::u16string key(reinterpret_cast<const char16_t *>(pattern.c_str()), pattern.length());
        const auto found = mFormatters.find(key);
        if (found != mFormatters.end())
            return found->second.get();

        UErrorCode status = U_ZERO_ERROR;
        // The same formatter the processor makes: the default locale's, with the pattern applied.
        auto made = std::make_unique<icu::DecimalFormat>(status);
        if (U_FAILURE(status))
            return nullptr;
        made->applyPattern(icu::UnicodeString(key.data(), int32_t(key.size())), status);
        if (U_FAILURE(status))
            return nullptr;
        if (mFormatters.size() >= kFormattersPerThread)
            mFormatters.clear();
        return mFormatters.emplace(key, std::move(made)).first->second.get();
    }

private:
    std::unordered_map<std::u16string, std::unique_ptr<icu::DecimalFormat>> mFormatters;
};

thread_local FormatterCache tFormatters;

} // namespace

xalanc::XObjectPtr CachedFormatNumberFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                       xalanc::XalanNode *context, const xalanc::XObjectPtr arg1,
                                                       const xalanc::XObjectPtr arg2,
                                                       const xalanc::Locator *locator) const
{
    const CallContext *call = CallScope::current();
    if (!call || !call->stylesheetRoot)
        return ParentType::execute(executionContext, context, arg1, arg2, locator);

    // A sheet with its own default decimal format has its symbols applied by the processor.
    static const xalanc::XalanQNameByValue defaultFormatName(xalanc::XalanMemMgrs::getDummyMemMgr());
    if (call->stylesheetRoot->getDecimalFormatSymbols(defaultFormatName))
        return ParentType::execute(executionContext, context, arg1, arg2, locator);

    const double number = arg1->num(executionContext);
    const icu::DecimalFormat *formatter = tFormatters.formatter(arg2->str(executionContext));
    if (!formatter) // the processor's path warns about the pattern
        return ParentType::execute(executionContext, context, arg1, arg2, locator);

    icu::UnicodeString formatted;
    formatter->format(number, formatted);
    xalanc::XPathExecutionContext::GetCachedString text(executionContext);
    text.get().assign(reinterpret_cast<const XMLCh *>(formatted.getBuffer()),
                      xalanc::XalanDOMString::size_type(formatted.length()));
    return executionContext.getXObjectFactory().createString(text);
}

CachedFormatNumberFunction *CachedFormatNumberFunction::clone(xalanc::MemoryManager &theManager) const
{
    return xalanc::XalanCopyConstruct(theManager, *this);
}

void installFormatNumber()
{
    xalanc::XPath::installFunction(xalanc::XalanDOMString("format-number"), CachedFormatNumberFunction());
}

} // namespace XslInternal
