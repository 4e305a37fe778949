/*
 * Cuts a byte stream into length-prefixed frames and tells a sink about each step. read loops over
 * the buffered bytes, while readPayload takes what belongs to one frame and either finishes it or
 * leaves the counters for the next call. reset clears that state between frames and when a
 * connection ends. The static helpers build the same format for sending.
 */
#include "comframereader.h"

#include <QIODevice>
#include <QtEndian>

namespace ComInternal {

std::atomic<qint64> COMFrameReader::sMaxFrameSize{256 * 1024 * 1024};

namespace {
// Memory taken ahead for a frame's payload; a larger frame grows as its bytes arrive, so a
// length alone never makes the receiver allocate much.
constexpr int kReserveAhead = 4 * 1024 * 1024;
} // namespace

COMFrameReader::COMFrameReader(COMFrameSink *sink)
    : mSink(sink)
{
}

void COMFrameReader::reset()
{
    mCurrent = COMData();
    mInProgress = false;
    mRemaining = 0;
    mTotal = 0;
}

bool COMFrameReader::read(QIODevice *device)
{
    // No device means nothing to read; true only says that the stream was not given up.
    if (!device)
        return true;
    // A frame left over from the last call is finished first, or its payload would be read as a
    // length.
    if (mInProgress && !readPayload(device, true))
        return true;
    // Every frame that is already buffered goes out now: no further readyRead comes for them.
    while (device->bytesAvailable() >= 4) {
        COMData data(false);
        mCurrent = data;
        mSink->frameStarted(data);
        char field[4];
        if (device->read(field, 4) != 4) {
            reset();
            return true;
        }
        const qint32 length = qFromBigEndian<qint32>(field);
        if (length <= 0) {
            // Framing stays aligned: the next four bytes are the next length.
            mSink->frameLengthError(data, length);
            reset();
            continue;
        }
        // The payload stays unread in the device, and false tells the caller to stop reading.
        if (length > frameLimit()) {
            reset();
            mSink->frameTooLarge(data, length);
            return false;
        }
        mTotal = length;
        mRemaining = length;
        data.setTotalLength(length);
        data.setDataStates(COMDataContainer::DataReceiving);
        data.getDataArray().reserve(qMin(length, kReserveAhead));
        // Set only once the length is accepted, so a frame in progress has a valid total.
        mInProgress = true;
        if (!readPayload(device, false))
            return true;
    }
    return true;
}

bool COMFrameReader::readPayload(QIODevice *device, bool continued)
{
    COMData data = mCurrent;
    const qint64 available = device->bytesAvailable();
    // For a 1000-byte frame with 300 bytes buffered this takes 300 and leaves 700. If 900 are
    // there next time, it takes 700 and the other 200 belong to the next frame.
    const int want = static_cast<int>(qMin<qint64>(available, mRemaining));
    QByteArray chunk;
    if (want > 0) {
        chunk = device->read(want);
        mRemaining -= chunk.size();
        data.appendData(chunk);
    }
    data.setDataStates(COMDataContainer::DataReceiving);
    const int received = mTotal - mRemaining;
    // Called even with an empty chunk, as when the length field arrives alone.
    mSink->frameProgress(data, mTotal, received, chunk.size(), continued);
    if (mRemaining > 0)
        return false;
    const bool keepAlive = isKeepAlive(data.getData());
    // Reset before the sink is called, so that a connection closed from there does not count this
    // complete frame as abandoned.
    reset();
    mSink->frameFinished(data, keepAlive);
    return true;
}

QByteArray COMFrameReader::lengthField(qint32 length)
{
    QByteArray field(4, '\0');
    qToBigEndian<qint32>(length, reinterpret_cast<uchar *>(field.data()));
    return field;
}

QByteArray COMFrameReader::frame(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + 4);
    out.append(lengthField(payload.size()));
    out.append(payload);
    return out;
}

const QByteArray &COMFrameReader::keepAlivePayload()
{
    static const QByteArray payload("IPCINTERNAL#SEP#KEEPALIVE");
    return payload;
}

const QByteArray &COMFrameReader::keepAliveFrame()
{
    static const QByteArray bytes = frame(keepAlivePayload());
    return bytes;
}

bool COMFrameReader::isKeepAlive(const QByteArray &payload)
{
    // Only the start is compared, so a payload with more text after the marker is a keep-alive
    // too.
    return payload.startsWith(keepAlivePayload());
}

void COMFrameReader::setMaxFrameSize(qint64 bytes)
{
    // The length field is a signed 32-bit number, so a higher bound would have no effect; zero and
    // negative values become 1.
    sMaxFrameSize = qBound<qint64>(1, bytes, INT_MAX);
}

qint64 COMFrameReader::frameLimit() const
{
    const qint64 own = mLimit.load();
    // The reader's own bound can only tighten: 512 MiB here under a shared 256 MiB still gives 256
    // MiB.
    return own > 0 ? qMin(own, sMaxFrameSize.load()) : sMaxFrameSize.load();
}

qint64 COMFrameReader::getMaxFrameSize()
{
    return sMaxFrameSize.load();
}

} // namespace ComInternal
