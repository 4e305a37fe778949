/*
 * Cuts XML envelopes out of a byte stream by searching for their start and end tags, since no
 * length precedes them. process moves through three phases: it seeks the start tag, waits until
 * that tag is complete and reads its attributes, then moves bytes into the container until the end
 * tag is found. Phase, tail and container persist between feeds, so tags may be split over reads.
 * finishTelegram unpacks marked elements and delivers the result. Markers are encoded with the
 * channel's codec and compared as bytes, so the stream itself is not decoded.
 */
#include "comservicereceiver.h"

#include "comtelegramsink.h"
#include "comzlib.h"
#include "logmodule.h"

#include <QTextCodec>

#include <climits>
#include <cstring>

namespace ComInternal {

namespace {

QByteArray encode(QTextCodec *codec, const QString &text)
{
    if (!codec)
        return text.toUtf8();
    // IgnoreHeader keeps a byte order mark out of the result. With one in front, a marker would
    // not match in the middle of a stream.
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

// A view on part of a byte array without copying it.
QByteArray view(const QByteArray &bytes, int from, int length)
{
    // The view owns nothing: it is valid only as long as bytes exists and is not modified.
    return QByteArray::fromRawData(bytes.constData() + from, length);
}

// The C library's search is several times faster than QByteArray::indexOf on XML text, which
// is full of the marker's characters; a large envelope is searched once, chunk by chunk.
int find(const QByteArray &haystack, const QByteArray &needle)
{
    // Works with explicit lengths, so it also serves views that have no closing zero byte.
    const void *hit = ::memmem(haystack.constData(), size_t(haystack.size()), needle.constData(), size_t(needle.size()));
    return hit ? int(static_cast<const char *>(hit) - haystack.constData()) : -1;
}

// Searches marker in the bytes that follow the tail of what was searched before: first across
// the seam, then in the new bytes alone. Returns where the marker starts relative to chunk
// (negative when it began in the tail), or INT_MIN.
int findAcross(const QByteArray &tail, const QByteArray &chunk, const QByteArray &marker)
{
    if (!tail.isEmpty()) {
        QByteArray seam = tail;
        // One byte less than the marker is taken from the chunk, so a hit in the seam must begin
        // in the tail and gives a negative result.
        seam.append(chunk.constData(), qMin(chunk.size(), marker.size() - 1));
        const int i = find(seam, marker);
        // Example: an 11-byte tail ends with the first 5 bytes of the 12-byte end tag. The hit is
        // at 6, the result 6 - 11 = -5, and the tag ends 7 bytes into the chunk.
        if (i >= 0)
            return i - tail.size();
    }
    const int i = find(chunk, marker);
    // A miss cannot be -1, because that is a valid position in the tail.
    return i >= 0 ? i : INT_MIN;
}

// How far ahead of the bytes received a container takes memory for an envelope that announces
// its size: a large envelope gets its memory in a few steps instead of growing with every read,
// while an announcement alone never makes the receiver take more than this.
constexpr qint64 kReserveStep = 64 * 1024 * 1024;

} // namespace

COMServiceReceiver::COMServiceReceiver(COMTelegramSink *sink)
    : mSink(sink)
{
    // Fills the markers, so that even a receiver fed without further settings has something to
    // search for.
    setSettings(Settings());
}

// Encodes the markers once per change of settings rather than per telegram. The codec pointer is
// not owned and is used again to decode attribute values.
void COMServiceReceiver::setSettings(const Settings &settings)
{
    mSettings = settings;
    QTextCodec *c = settings.codec;
    mMarkers.start = encode(c, QStringLiteral("<KRTSRVRQS"));
    mMarkers.end = encode(c, QStringLiteral("</KRTSRVRQS>"));
    mMarkers.receipt = encode(c, QStringLiteral("receipt=\""));
    mMarkers.size = encode(c, QStringLiteral("size=\""));
    mMarkers.zip = encode(c, QStringLiteral("zip=\"1\""));
    mMarkers.zipElement = encode(c, QStringLiteral(" zip=\"1\""));
    mMarkers.gt = encode(c, QStringLiteral(">"));
    mMarkers.lt = encode(c, QStringLiteral("<"));
    mMarkers.quote = encode(c, QStringLiteral("\""));
    mMarkers.keepAlive = encode(c, QStringLiteral("<RESPONSE><LIVETLG>"));
    // The tail must hold one byte less than the longest marker that findAcross looks for: in UTF-8
    // the end tag has 12 bytes, the zip mark 7, so 11 are kept. A longer marker searched that way
    // has to be included here.
    mMarkers.overlap = qMax(mMarkers.end.size(), mMarkers.zip.size()) - 1;
}

void COMServiceReceiver::setPeer(const QString &host, int port, int number)
{
    mHost = host;
    mPort = port;
    mNumber = number;
}

// True as soon as the start tag's beginning was found, even if its closing bracket is still to
// come.
bool COMServiceReceiver::inProgress() const
{
    return mPhase != SeekStart;
}

// Between feeds this counts bytes without a start tag or with an incomplete one; body bytes go
// into the container at once.
int COMServiceReceiver::bufferedBytes() const
{
    return available();
}

QString COMServiceReceiver::decode(const QByteArray &bytes) const
{
    return mSettings.codec ? mSettings.codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

// A telegram in progress is forgotten without a call of receiverFinished.
void COMServiceReceiver::reset()
{
    if (available() > 0 || mPhase != SeekStart) {
        DURAVOLOG(INFO) << "Connection ended with " << available() << " bytes that never became a telegram"
                        << (mPhase != SeekStart ? " and a telegram in progress" : "")
                        << QStringLiteral(". Host: (%1:%2) (Nr. %3)").arg(mHost).arg(mPort).arg(mNumber);
    }
    mBuffer.clear();
    mPos = 0;
    mPhase = SeekStart;
    mTagStart = 0;
    mTail.clear();
    mCurrent = COMData();
}

void COMServiceReceiver::feed(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (mPos >= mBuffer.size()) {
        mBuffer = bytes;
        mPos = 0;
        mTagStart = 0;
    } else {
        if (mPos > 0) {
            mBuffer.remove(0, mPos);
            // mTagStart is an index into mBuffer and must move with it: with 250 bytes removed, a
            // tag at 260 is then at 10.
            mTagStart -= mPos;
            mPos = 0;
        }
        mBuffer.append(bytes);
    }
    mSink->receiverInfo(COMDataContainer::InfoDetail,
                        QStringLiteral("slotReadyRead: Received %1 bytes (Nr. %2)").arg(available()).arg(mNumber));
    process();
    if (mPos >= mBuffer.size()) {
        mBuffer.clear();
        mPos = 0;
        mTagStart = 0;
    }
}

// Reports the telegram as failed and returns to seeking a start tag. Unless the connection is
// aborted, the buffer is left alone, so the caller has to move mPos past the bad bytes first, or
// they would be read again.
void COMServiceReceiver::fail(const QString &text, bool abortConnection)
{
    mSink->receiverInfo(COMDataContainer::InfoError, text);
    COMData failed = mCurrent;
    // While seeking, no container has been announced yet. One is made here so that
    // receiverFinished still follows a receiverStarted.
    if (mPhase == SeekStart) {
        failed = COMData(false);
        mSink->receiverStarted(failed);
    }
    failed.setDataStates(COMDataContainer::DataError);
    failed.setMessage(text);
    mPhase = SeekStart;
    mTail.clear();
    mCurrent = COMData();
    mSink->receiverFinished(failed);
    if (abortConnection) {
        mBuffer.clear();
        mPos = 0;
        mSink->receiverAbort(text);
    }
}

void COMServiceReceiver::process()
{
    const Markers &m = mMarkers;
    while (available() > 0) {
        mSink->receiverActivity();

        if (mPhase == SeekStart) {
            // The search starts at mPos again on each read, as the start tag may be split; the
            // lead-in limit below bounds that repeated work.
            const int p = mBuffer.indexOf(m.start, mPos);
            if (p < 0) {
                if (available() > mSettings.maxLeadIn + m.start.size()) {
                    // These bytes can never become part of an envelope: keep only what may be the
                    // beginning of the next start tag.
                    int keep = m.start.size() - 1;
                    // Looks for the longest end of the buffer that could begin a start tag: if it
                    // ends with the tag's first four characters, keep falls from 9 to 4 and those
                    // bytes stay for the next read.
                    while (keep > 0 && !mBuffer.endsWith(m.start.left(keep)))
                        --keep;
                    const int drop = available() - keep;
                    DURAVOLOG(WARNING) << "Dropped " << drop << " received bytes without \"<KRTSRVRQS\""
                                       << QStringLiteral(". Host: (%1:%2) (Nr. %3)").arg(mHost).arg(mPort).arg(mNumber);
                    mPos += drop;
                    fail(QStringLiteral("Wrong data telegramm format received. (Nr. %1)").arg(mNumber), false);
                    return;
                }
                mSink->receiverInfo(COMDataContainer::InfoDetail,
                                    QStringLiteral("\"<KRTSRVRQS\" not found but still data on the socket. Telegram header is split into more than one packet. Call slotReadyRead() again. (Nr. %1)")
                                        .arg(mNumber));
                return;
            }
            mCurrent = COMData(mSettings.largeData);
            mCurrent.setDataStates(COMDataContainer::DataNew);
            mSink->receiverInfo(COMDataContainer::InfoInformation,
                                QStringLiteral("New COMContainer received (Nr. %1)").arg(mNumber));
            mSink->receiverStarted(mCurrent);
            mCurrent.setDataStates(COMDataContainer::DataHeaderStart);
            // mPos stays where it is: the bytes before the tag belong to the telegram, and an
            // incomplete tag can be examined again from its start.
            mTagStart = p;
            mPhase = InHeader;
        }

        if (mPhase == InHeader) {
            const int gt = mBuffer.indexOf(m.gt, mTagStart + m.start.size());
            if (gt < 0) {
                // The wait for the closing bracket has the same limit as the lead-in. Beyond it
                // the whole buffer is dropped and the search starts over.
                if (mBuffer.size() - mTagStart > mSettings.maxLeadIn) {
                    mPos = mBuffer.size();
                    fail(QStringLiteral("Wrong data telegramm format received. (Nr. %1)").arg(mNumber), false);
                    return;
                }
                mSink->receiverInfo(COMDataContainer::InfoDetail,
                                    QStringLiteral("End of \"KRTSRVRQS\" not found. Telegram header is split into more than one packet. Call slotReadyRead() again. (Nr. %1)")
                                        .arg(mNumber));
                return;
            }
            const QByteArray tag = mBuffer.mid(mTagStart, gt + 1 - mTagStart);
            const int r = tag.indexOf(m.receipt);
            if (r >= 0) {
                const int from = r + m.receipt.size();
                const int q = tag.indexOf(m.quote, from);
                // Without a closing quote the length is -1, which takes the rest of the tag.
                const QString value = decode(tag.mid(from, q < 0 ? -1 : q - from));
                // A value containing 1 or true asks for a receipt, any other does not; without the
                // attribute the container keeps its default.
                mCurrent.setReceipt(value.contains(QLatin1Char('1')) || value.contains(QLatin1String("true")));
            }
            // The announced size serves progress reports and memory reservation only; the end tag
            // alone decides where the envelope ends. Values that are zero, negative or not a
            // number are ignored.
            const int s = tag.indexOf(m.size);
            if (s >= 0 && mCurrent.getTotalLength() == 0) {
                const int from = s + m.size.size();
                const int q = tag.indexOf(m.quote, from);
                bool ok = false;
                const qint64 size = decode(tag.mid(from, q < 0 ? -1 : q - from)).trimmed().toLongLong(&ok);
                if (ok && size > 0 && size <= mSettings.maxSize)
                    mCurrent.setTotalLength(static_cast<int>(size));
                else if (ok && size > mSettings.maxSize) {
                    DURAVOLOG(WARNING) << "Envelope announces " << size << " bytes, more than the bound of "
                                       << mSettings.maxSize << " bytes: size ignored";
                }
            }
            mCurrent.setDataStates(COMDataContainer::DataHeaderEnd);
            mPhase = InBody;
            // A tail left here would let the first search of the body match across bytes that do
            // not belong together.
            mTail.clear();
        }

        // Body: everything from the start of the telegram (lead-in included) up to the end tag.
        const QByteArray chunk = view(mBuffer, mPos, available());
        const int endAt = findAcross(mTail, chunk, m.end);
        // Without an end tag all bytes are taken, otherwise those up to its last byte. A negative
        // endAt works too: -5 + 12 takes 7 bytes.
        const int take = endAt == INT_MIN ? chunk.size() : endAt + m.end.size();
        const QByteArray taken = view(mBuffer, mPos, take);
        // Searches only the bytes taken, so a mark in a following envelope is not credited to this
        // one, and stops searching once the mark was seen.
        if (!mCurrent.getZip() && findAcross(mTail, taken, m.zip) != INT_MIN)
            mCurrent.setZip(true);
        if (!mCurrent.getLargeDataSupport())
            reserveFor(take);
        mCurrent.appendData(taken);
        if (take >= m.overlap) {
            // This has to be a copy: a view would point into mBuffer, which is changed or released
            // before the next search.
            mTail = QByteArray(taken.constData() + take - m.overlap, m.overlap);
        } else {
            // A short read extends the old tail instead of replacing it: 11 bytes kept plus 4 new
            // ones make 15, of which the last 11 remain.
            mTail.append(taken.constData(), take);
            mTail = mTail.right(m.overlap);
        }
        mPos += take;
        mCurrent.setDataStates(COMDataContainer::DataReceiving);

        const int size = mCurrent.getDataSize();
        // Counts the bytes really received, whatever was announced, and comes before the check for
        // the end tag, so a complete envelope above the bound fails as well.
        if (size > mSettings.maxSize) {
            DURAVOLOG(ERROR) << "Envelope without end above the bound of " << mSettings.maxSize << " bytes"
                             << QStringLiteral(". Host: (%1:%2) (Nr. %3)").arg(mHost).arg(mPort).arg(mNumber);
            fail(QStringLiteral("Telegram exceeds the maximum size of %1 bytes. Host: (%2:%3) (Nr. %4)")
                     .arg(mSettings.maxSize)
                     .arg(mHost)
                     .arg(mPort)
                     .arg(mNumber),
                 true);
            return;
        }
        if (endAt == INT_MIN) {
            mSink->receiverProgress(mCurrent, mCurrent.getTotalLength(), size, take, true);
            mSink->receiverInfo(COMDataContainer::InfoDetail, QStringLiteral("Awaiting more data (No. %1)").arg(mNumber));
            return;
        }
        mSink->receiverProgress(mCurrent, mCurrent.getTotalLength(), size, take, false);
        if (available() > 0)
            mSink->receiverInfo(COMDataContainer::InfoDetail,
                                QStringLiteral("Received data for a new COMContainer (Nr. %1)").arg(mNumber));
        mSink->receiverInfo(COMDataContainer::InfoDetail,
                            QStringLiteral("COMContainer completely received (Nr. %1)").arg(mNumber));
        mCurrent.setDataStates(COMDataContainer::DataReceived);
        // The result is not needed: after a failed unpacking the next envelope still starts at
        // mPos, so the loop goes on.
        finishTelegram();
    }
}

// Called before the bytes are appended, for containers held in memory. For 200 MiB announced and
// reads of 1 MiB, the capacity grows to about 65, 130, 195 and then 200 MiB.
void COMServiceReceiver::reserveFor(int more)
{
    QByteArray &data = mCurrent.getDataArray();
    const qint64 needed = qint64(data.size()) + more;
    if (needed <= data.capacity())
        return;
    // The announced size was checked against the bound when the header was read.
    const qint64 announced = mCurrent.getTotalLength();
    // An envelope that announces 10 bytes but already needs 4096 ends here.
    if (announced <= needed)
        return; // no announcement, or it was wrong: the array grows by itself
    // The inner minimum keeps the step from exceeding the announcement, the outer one keeps the
    // value within int for the cast.
    data.reserve(static_cast<int>(qMin<qint64>(qMin(announced, needed + kReserveStep), INT_MAX - 1)));
}

// Takes the container out of the receiver and resets the phase before the sink hears of it.
// Returns false only if an element could not be unpacked; the sink gets the container in either
// case.
bool COMServiceReceiver::finishTelegram()
{
    const Markers &m = mMarkers;
    COMData done = mCurrent;
    mCurrent = COMData();
    mPhase = SeekStart;
    mTail.clear();

    // A container kept in a temporary file is handed over as it came: nothing is unpacked there.
    if (!done.getLargeDataSupport()) {
        if (done.getZip()) {
            done.setDataStates(COMDataContainer::DataUnpacking);
            mSink->receiverProgress(done, done.getTotalLength(), done.getDataSize(), 0, false);
            QByteArray data = done.getData();
            int from = 0;
            // Each round handles one marked element and ends quietly when a bracket is missing.
            // With z = 2, gt = 10 and lt = 17, the Base64 text is the 17 - 10 - 1 = 6 bytes from
            // index 11.
            for (;;) {
                const int z = data.indexOf(m.zipElement, from);
                if (z < 0)
                    break;
                const int gt = data.indexOf(m.gt, z + m.zipElement.size());
                if (gt < 0)
                    break;
                const int lt = data.indexOf(m.lt, gt + 1);
                if (lt < 0)
                    break;
                // fromBase64 skips characters outside its alphabet, so line breaks in the text do
                // no harm. An empty element stays empty and is not an error.
                const QByteArray compressed = QByteArray::fromBase64(data.mid(gt + 1, lt - gt - 1));
                QByteArray plain;
                if (!compressed.isEmpty()) {
                    bool ok = false;
                    QString error;
                    plain = inflateZlib(compressed.constData(), compressed.size(), mSettings.maxSize, &ok, &error);
                    // One element that fails makes the whole envelope fail. The replacements were
                    // made in the local data, so done still carries the envelope as received.
                    if (!ok) {
                        const QString text = QStringLiteral("Unable to uncompress data (%1). Host: (%2:%3) (Nr. %4)")
                                                 .arg(error)
                                                 .arg(mHost)
                                                 .arg(mPort)
                                                 .arg(mNumber);
                        DURAVOLOG(ERROR) << text;
                        mSink->receiverInfo(COMDataContainer::InfoError, text);
                        done.setMessage(text);
                        done.setDataStates(COMDataContainer::DataError);
                        mSink->receiverFinished(done);
                        return false;
                    }
                }
                data.replace(gt + 1, lt - gt - 1, plain);
                // Continues behind the unpacked text, so a zip mark inside it is not unpacked in
                // turn. In the example above, 20 plain bytes give from = 31.
                from = gt + 1 + plain.size();
                if (mSettings.deleteZipFlag) {
                    data.remove(z, m.zipElement.size());
                    // The attribute stood before this position, so its 8 bytes (in UTF-8) are
                    // subtracted: 31 becomes 23. Otherwise the search would skip the beginning of
                    // what follows.
                    from -= m.zipElement.size();
                }
            }
            done.setData(data);
            // The content is plain now, although the attribute stays in the text unless
            // deleteZipFlag is set.
            done.setZip(false);
        }
        done.setDataStates(COMDataContainer::DataUnpacked);
        // Compares the very first bytes of the data, which works because the lead-in before the
        // start tag was kept. Such a telegram ends as DataKeepAlive and never becomes
        // DataComplete, so the sink can tell it apart.
        if (done.getData().startsWith(m.keepAlive)) {
            done.setDataStates(COMDataContainer::DataKeepAlive);
            mSink->receiverFinished(done);
            return true;
        }
    }
    // Containers with large data support arrive here directly, without the unpacking and without
    // the keep-alive check.
    done.setDataStates(COMDataContainer::DataComplete);
    mSink->receiverFinished(done);
    return true;
}

} // namespace ComInternal
