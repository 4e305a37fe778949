#pragma once
// Cuts service telegrams ("KRTSRVRQS" envelopes) out of the byte stream of a host channel. A
// telegram runs from the bytes in front of "<KRTSRVRQS" (the XML declaration, or the keep-alive
// answer's "<RESPONSE><LIVETLG>") to "</KRTSRVRQS>". The end tag is searched only in the bytes
// that arrived since the last search (plus a short overlap), so a large envelope costs no more
// than its length. Elements marked zip="1" are unpacked, the host's keep-alive answers dropped.

#include "comdata.h"
#include "duravo_export.h"

#include <QByteArray>
#include <QString>

class QTextCodec;

namespace ComInternal {

class COMTelegramSink;

class DURAVO_EXPORT COMServiceReceiver
{
public:
    struct Settings
    {
        QTextCodec *codec = nullptr; // of the markers; null means UTF-8
        bool deleteZipFlag = false;
        bool largeData = false;
        qint64 maxSize = 256 * 1024 * 1024;
        // Bytes in front of "<KRTSRVRQS" beyond this many can never become part of an envelope.
        int maxLeadIn = 64 * 1024;
    };

    explicit COMServiceReceiver(COMTelegramSink *sink);

    void setSettings(const Settings &settings);
    void setPeer(const QString &host, int port, int number);

    void feed(const QByteArray &bytes);
    // Forgets a telegram in progress and buffered bytes (the connection has ended).
    void reset();

    bool inProgress() const;
    int bufferedBytes() const;

private:
    enum Phase { SeekStart, InHeader, InBody };
    struct Markers
    {
        QByteArray start, end, receipt, size, zip, zipElement, gt, lt, quote, keepAlive;
        int overlap = 0;
    };

    void process();
    // Makes room in the container for more bytes of the body.
    void reserveFor(int more);
    bool finishTelegram();
    void fail(const QString &text, bool abortConnection);
    QString decode(const QByteArray &bytes) const;
    int available() const { return mBuffer.size() - mPos; }

    COMTelegramSink *const mSink;
    Settings mSettings;
    Markers mMarkers;
    QString mHost;
    int mPort = -1;
    int mNumber = 0;

    QByteArray mBuffer;
    int mPos = 0;
    Phase mPhase = SeekStart;
    int mTagStart = 0;
    QByteArray mTail;
    COMData mCurrent;
};

} // namespace ComInternal
