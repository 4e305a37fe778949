#pragma once
// XSLT's format-number() with a formatter kept per pattern. The processor's own function
// applies the pattern to its ICU formatter on every call, and a new processor builds that
// formatter afresh; host sheets format a number in every row of a table. The result is the
// same: the same ICU formatter of the default locale with the same pattern applied. Sheets
// that declare their own decimal format take the processor's path. Internal to XSLModule.

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XSLT/FunctionFormatNumber.hpp>

namespace XslInternal {

class CachedFormatNumberFunction : public xalanc::FunctionFormatNumber
{
public:
    using ParentType = xalanc::FunctionFormatNumber;

    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext &executionContext, xalanc::XalanNode *context,
                               const xalanc::XObjectPtr arg1, const xalanc::XObjectPtr arg2,
                               const xalanc::Locator *locator) const override;
    using ParentType::execute;

    CachedFormatNumberFunction *clone(xalanc::MemoryManager &theManager) const override;
};

// Puts the function into the XPath function table; after every library start-up.
void installFormatNumber();

} // namespace XslInternal
