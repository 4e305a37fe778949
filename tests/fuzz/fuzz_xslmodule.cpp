// A host reply document and a host style sheet into the XSLT module: the input up to the first
// blank line is the document, the rest the style sheet.

#include "fuzzsupport.h"
#include "xslmodule.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parts = FuzzSupport::splitAtBlankLine(FuzzSupport::bytes(data, size));
    const QByteArray &document = parts.first;
    const QByteArray &sheet = parts.second;

    XSLModule module;
    QByteArray result;
    QString errorText;
    module.transform(document, sheet, result, errorText, 3, 5);

    return 0;
}
