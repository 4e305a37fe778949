#pragma once
// Runs a compiled style sheet over a document, as XalanTransformer does, but with an execution
// context that checks the current budget's time and nesting bounds at every instruction the
// processor starts. Kept between calls (the execution context and its ICU number formatter
// and collator cost more to make than a small transformation). Internal to XSLModule.

#include <QString>

#include <memory>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

#include <iosfwd>

namespace XALAN_CPP_NAMESPACE {
class XalanCompiledStylesheet;
class XSLTInputSource;
class XSLTResultTarget;
}

namespace XslInternal {

class BoundedTransformer
{
public:
    BoundedTransformer();
    ~BoundedTransformer();
    BoundedTransformer(const BoundedTransformer &) = delete;
    BoundedTransformer &operator=(const BoundedTransformer &) = delete;

    // 0 on success; otherwise errorText holds the processor's error text (the same texts,
    // codes and formats as XalanTransformer's last error). Warnings go to warnings.
    int transform(const xalanc::XSLTInputSource &source, const xalanc::XalanCompiledStylesheet *sheet,
                  const xalanc::XSLTResultTarget &target, xercesc::EntityResolver *resolver,
                  xercesc::ErrorHandler *errorHandler, std::ostream *warnings, QString &errorText);

private:
    struct Private;
    const std::unique_ptr<Private> d;
};

} // namespace XslInternal
