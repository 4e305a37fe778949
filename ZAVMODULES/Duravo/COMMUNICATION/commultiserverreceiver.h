#pragma once
// Cuts length-framed multi-server telegrams out of the byte stream of a host channel: optional
// STX, a length field (decimal digits or a 4-byte big-endian integer), the payload and an
// optional ETX. It reads exactly the announced number of payload bytes per telegram, waits when
// a length field has arrived only in part, unpacks compressed payloads and bounds announced
// lengths before any memory is taken for them.

#include "comdata.h"
#include "duravo_export.h"

#include <QByteArray>
#include <QString>

class QTextCodec;

namespace ComInternal {

class COMTelegramSink;

class DURAVO_EXPORT COMMultiServerReceiver
{
public:
    struct Settings
    {
        int telegramLength = 10; // n > 0 digits, -1 binary, anything else: no length field
        bool stxEtx = false;
        QTextCodec *codec = nullptr; // for the digits; null means UTF-8
        qint64 maxSize = 256 * 1024 * 1024;
    };

    explicit COMMultiServerReceiver(COMTelegramSink *sink);

    void setSettings(const Settings &settings);
    void setPeer(const QString &host, int port, int number);

    // Takes the bytes that arrived and reports every telegram they complete.
    void feed(const QByteArray &bytes);
    // Forgets a telegram in progress and buffered bytes (the connection has ended).
    void reset();

    bool inProgress() const;
    int bufferedBytes() const;

private:
    void process();
    void finishTelegram();
    void discardBuffer(const QString &why);
    QByteArray unframedBytes(int from) const;
    QString peerText() const;
    int available() const { return mBuffer.size() - mPos; }

    COMTelegramSink *const mSink;
    Settings mSettings;
    QString mHost;
    int mPort = -1;
    int mNumber = 0;

    QByteArray mBuffer;
    int mPos = 0;
    bool mStxFound = false;
    bool mInProgress = false;
    bool mAwaitingEtx = false;
    int mRemaining = 0;
    int mExpected = 0;
    COMData mCurrent;
};

} // namespace ComInternal
