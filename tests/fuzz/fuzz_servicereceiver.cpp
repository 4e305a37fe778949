// Host bytes into the service telegram receiver ("KRTSRVRQS" envelopes). The first byte picks
// the settings, the second the size of the pieces the stream arrives in; the rest is the stream.

#include "comservicereceiver.h"
#include "comtelegramsink.h"
#include "fuzzsupport.h"

#include <QTextCodec>

using namespace ComInternal;

namespace {

// Adds up the sizes and counts it is handed and compares them with nothing, so a bad input shows
// up only as a crash or a sanitizer report.
struct Sink : COMTelegramSink
{
    qint64 seen = 0;
    void receiverInfo(COMDataContainer::InfoState, const QString &text) override { seen += text.size(); }
    void receiverStarted(const COMData &) override { ++seen; }
    void receiverProgress(const COMData &, int total, int received, int chunk, bool) override
    {
        seen += total + received + chunk;
    }
    void receiverFinished(const COMData &data) override { seen += data.getData().size(); }
    void receiverAbort(const QString &reason) override { seen += reason.size(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both control bytes must exist: with one byte, size - 2 would wrap around. Exactly two bytes
    // give an empty stream.
    if (size < 2)
        return 0;
    const uint8_t pick = data[0];
    COMServiceReceiver::Settings settings;
    settings.codec = QTextCodec::codecForName(pick & 0x01 ? "ISO-8859-1" : "UTF-8");
    settings.deleteZipFlag = pick & 0x02;
    settings.largeData = pick & 0x04;
    // A clear bit keeps the default of Settings; a pick of 0x09, for example, means ISO-8859-1
    // with maxSize 4096 and the default maxLeadIn.
    if (pick & 0x08)
        settings.maxSize = 4096;
    if (pick & 0x10)
        settings.maxLeadIn = 64;

    // Declared before the receiver, which is given its address, and so destroyed after it.
    Sink sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(settings);
    receiver.setPeer(QStringLiteral("127.0.0.1"), 4711, 1);
    const QByteArray stream = FuzzSupport::bytes(data + 2, size - 2);
    // The sum is an int, so pieces run from 1 byte (0) to 256 (255), never zero.
    FuzzSupport::feedInPieces(stream, data[1] + 1, [&](const QByteArray &piece) {
        receiver.feed(piece);
        return true;
    });
    (void)receiver.inProgress();
    (void)receiver.bufferedBytes();
    receiver.reset();
    return 0;
}
