#pragma once
// The frame of the system's own process-to-process channels (the TCP data channel and the local
// IPC channel): a signed 32-bit big-endian payload length, then the payload. A peer that works on
// a long job sends keep-alive frames, whose payload is "IPCINTERNAL#SEP#KEEPALIVE". The reader
// cuts frames out of a socket's buffered bytes; every frame that is already buffered is finished
// in one pass, a partial one waits for the next readyRead. The channel that owns the reader
// decides who gets the containers.

#include "comdata.h"
#include "duravo_export.h"

#include <QByteArray>

#include <atomic>

class QIODevice;

namespace ComInternal {

class COMFrameSink
{
public:
    virtual ~COMFrameSink() = default;

    // A new container (states 0x1); the frame's length has not been read yet.
    virtual void frameStarted(const COMData &data) = 0;
    // The length read is 0 or negative. The container is given states 0x400 by the sink.
    virtual void frameLengthError(const COMData &data, qint64 length) = 0;
    // The length is above the process-wide bound: the stream cannot be trusted any more and the
    // sink drops the connection. The reader has forgotten everything buffered.
    virtual void frameTooLarge(const COMData &data, qint64 length) = 0;
    // Payload bytes arrived (states 0x8); continued is true for the later pieces of a frame.
    virtual void frameProgress(const COMData &data, int total, int received, int chunk, bool continued) = 0;
    // The payload is complete; keepAlive tells a keep-alive frame.
    virtual void frameFinished(const COMData &data, bool keepAlive) = 0;
};

class DURAVO_EXPORT COMFrameReader
{
public:
    explicit COMFrameReader(COMFrameSink *sink);

    // Reads what the device holds. Returns false when the sink dropped the stream.
    bool read(QIODevice *device);
    // Forgets a frame in progress (the connection has ended).
    void reset();
    bool inProgress() const { return mInProgress; }

    // The length field and the payload as one block of bytes.
    static QByteArray frame(const QByteArray &payload);
    static QByteArray lengthField(qint32 length);
    static const QByteArray &keepAlivePayload();
    static const QByteArray &keepAliveFrame();
    static bool isKeepAlive(const QByteArray &payload);

    // Bound on the length a peer may announce (process-wide, default 256 MiB).
    static void setMaxFrameSize(qint64 bytes);
    static qint64 getMaxFrameSize();
    // A tighter bound for this reader alone (a peer that has not proved who it is yet); 0 lifts
    // it. May be set from any thread.
    void setFrameLimit(qint64 bytes) { mLimit.store(qMax<qint64>(0, bytes)); }
    // The bound in force for this reader.
    qint64 frameLimit() const;

private:
    bool readPayload(QIODevice *device, bool continued);

    COMFrameSink *const mSink;
    COMData mCurrent;
    bool mInProgress = false;
    int mRemaining = 0;
    int mTotal = 0;
    std::atomic<qint64> mLimit{0};

    static std::atomic<qint64> sMaxFrameSize;
};

} // namespace ComInternal
