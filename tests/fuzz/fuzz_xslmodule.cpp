// A host reply document and a host style sheet into the XSLT module: the input up to the first
// blank line is the document, the rest the style sheet. The document also goes through the
// byte-level cut-outs the screen protocol makes of replies.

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
    QByteArray document = parts.first;
    const QByteArray &sheet = parts.second;

    XSLModule module;
    QByteArray result;
    QString errorText;
    module.transform(document, sheet, result, errorText, 3, 5);

    static const QString names[] = {QStringLiteral("DATAOUT"), QStringLiteral("XSL"), QStringLiteral("KRTSRVRQS")};
    qint64 seen = result.size() + errorText.size();
    for (const QString &name : names) {
        int pos = 0;
        seen += XSLModule::getXmlElementPart(document, name, pos, true, true).size();
        pos = 0;
        seen += XSLModule::getXmlElementPart(document, name, pos, false, false).size();
        pos = 0;
        seen += XSLModule::getXmlAttribute(document, QStringLiteral("zip"), pos).size();
    }
    (void)seen;
    return 0;
}
