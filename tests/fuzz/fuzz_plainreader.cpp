// The plain XML reader against Qt's simple reader on the same text. A text the plain reader
// reads must be one the simple reader accepts, with the same callbacks (character data joined
// between other callbacks); a text it leaves to the simple reader must have reported nothing.
// Any difference aborts, so that libFuzzer keeps the input.

#include "fuzzsupport.h"
#include "saxrecorder.h"
#include "zavxmlbounds.h"
#include "zavxmlplainreader.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

using ZavTest::SaxRecorder;

[[noreturn]] void differ(const char *what, const QStringList &plain, const QStringList &sax)
{
    std::fprintf(stderr, "plain reader and simple reader differ: %s\n--- plain\n%s\n--- simple\n%s\n", what,
                 qPrintable(plain.join(QLatin1Char('\n'))), qPrintable(sax.join(QLatin1Char('\n'))));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The text a conversation hands to both readers: the bytes decoded as the reader's input
    // source decodes them.
    QXmlInputSource source;
    source.setData(FuzzSupport::bytes(data, size));
    const QString text = source.data();

    SaxRecorder plain;
    const ZAVXmlPlainReader::Result result = ZAVXmlPlainReader::read(text, &plain);
    if (result == ZAVXmlPlainReader::NeedsSaxReader) {
        if (!plain.log.isEmpty())
            differ("reported, then left to the simple reader", plain.log, {});
        return 0;
    }
    if (result != ZAVXmlPlainReader::Read)
        differ("stopped although the handler accepts everything", plain.log, {});
    // Beyond the bounds the simple reader may overflow its stack; no reply gets there.
    if (!ZAVXmlBounds::check(text).isEmpty())
        return 0;
    SaxRecorder sax;
    QXmlSimpleReader reader;
    reader.setContentHandler(&sax);
    reader.setErrorHandler(&sax);
    QXmlInputSource again;
    again.setData(text);
    if (!reader.parse(&again, false))
        differ("read a document the simple reader refuses", plain.log, sax.log);
    if (plain.log != sax.log)
        differ("different callbacks", plain.log, sax.log);
    return 0;
}

QT_WARNING_POP
