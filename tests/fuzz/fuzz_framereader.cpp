// Peer bytes into the frame reader of the data and IPC channels. The first byte picks the bound
// on announced frame lengths, the second the size of the pieces the stream arrives in; the rest
// is the stream, read from a buffer that grows by one piece per readyRead.

#include "comframereader.h"
#include "fuzzsupport.h"

#include <QBuffer>

using namespace ComInternal;

namespace {

struct Sink : COMFrameSink
{
    qint64 seen = 0;
    void frameStarted(const COMData &) override { ++seen; }
    void frameLengthError(const COMData &, qint64 length) override { seen += length; }
    void frameTooLarge(const COMData &, qint64 length) override { seen += length; }
    void frameProgress(const COMData &, int total, int received, int chunk, bool) override
    {
        seen += total + received + chunk;
    }
    void frameFinished(const COMData &data, bool keepAlive) override
    {
        seen += data.getData().size() + (keepAlive ? 1 : 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const qint64 bounds[] = {256 * 1024 * 1024, 4096, 16, 1};
    COMFrameReader::setMaxFrameSize(bounds[data[0] % 4]);

    Sink sink;
    COMFrameReader reader(&sink);
    QByteArray held;
    QBuffer device(&held);
    device.open(QIODevice::ReadOnly);
    const QByteArray stream = FuzzSupport::bytes(data + 2, size - 2);
    FuzzSupport::feedInPieces(stream, data[1] + 1, [&](const QByteArray &piece) {
        held.append(piece);
        return reader.read(&device);
    });
    (void)reader.inProgress();
    reader.reset();
    return 0;
}
