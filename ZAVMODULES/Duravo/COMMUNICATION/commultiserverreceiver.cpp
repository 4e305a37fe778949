/*
 * Turns the byte stream of one channel into telegrams: feed puts new bytes behind the unread rest,
 * and process cuts out the telegrams they complete, telling the sink about each step. What a
 * telegram still lacks is remembered in flags and counters between calls, so it may arrive split
 * at any byte. finishTelegram then unpacks the payload and hands the container over. After a
 * connection ends, reset has to run before bytes of the next one are fed, or they would be counted
 * towards the old telegram. The sink is called from inside the process loop.
 */
#include "commultiserverreceiver.h"

#include "comtelegramsink.h"
#include "comzlib.h"
#include "logmodule.h"

#include <QTextCodec>
#include <QtEndian>

namespace ComInternal {

namespace {
// Compared as raw bytes and only at the edges of a frame. The payload is counted, not searched, so
// these values may occur in it.
const char STX = 0x02;
const char ETX = 0x03;
} // namespace

// The sink is not owned and is called without a null check: it has to exist as long as bytes are
// fed.
COMMultiServerReceiver::COMMultiServerReceiver(COMTelegramSink *sink)
    : mSink(sink)
{
}

// Takes effect at once, even for a telegram in progress: its announced length stays, but stxEtx
// and maxSize are read again when it ends. The codec is kept as a bare pointer and must stay
// valid.
void COMMultiServerReceiver::setSettings(const Settings &settings)
{
    mSettings = settings;
}

void COMMultiServerReceiver::setPeer(const QString &host, int port, int number)
{
    mHost = host;
    mPort = port;
    mNumber = number;
}

// True from an accepted length field until the telegram is finished, the wait for its ETX
// included. A lone STX or a partial length field does not count yet.
bool COMMultiServerReceiver::inProgress() const
{
    return mInProgress;
}

// Between two feeds this is above zero only while a length field has arrived in part; payload
// bytes are taken out as they come.
int COMMultiServerReceiver::bufferedBytes() const
{
    return available();
}

QString COMMultiServerReceiver::peerText() const
{
    return QStringLiteral("Host: (%1:%2) (Nr. %3)").arg(mHost).arg(mPort).arg(mNumber);
}

// Drops a telegram in progress without receiverFinished, so the sink has to close a container it
// was told about by itself.
void COMMultiServerReceiver::reset()
{
    if (mInProgress || available() > 0) {
        DURAVOLOG(INFO) << "Connection ended with " << available() << " unread bytes"
                        << (mInProgress ? " and a telegram in progress" : "") << ". " << peerText();
    }
    mBuffer.clear();
    mPos = 0;
    mStxFound = false;
    mInProgress = false;
    mAwaitingEtx = false;
    mRemaining = 0;
    mExpected = 0;
    mCurrent = COMData();
}

void COMMultiServerReceiver::feed(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (mPos >= mBuffer.size()) {
        mBuffer = bytes; // shares the bytes, no copy
        mPos = 0;
    } else {
        // The unread rest moves to the front before new bytes join it. With 18 bytes buffered and
        // 15 consumed, the 3 left are the start of the next length field.
        if (mPos > 0) {
            mBuffer.remove(0, mPos);
            mPos = 0;
        }
        mBuffer.append(bytes);
    }
    process();
    // Gives up the reference to the caller's bytes as soon as nothing in them is unread.
    if (mPos >= mBuffer.size()) {
        mBuffer.clear();
        mPos = 0;
    }
}

QByteArray COMMultiServerReceiver::unframedBytes(int from) const
{
    // The bytes that arrived from the broken frame on, length field included, travel with the
    // error container: its owner can show what came (masked and cut to a log line's measure).
    // They are no more than one read holds, as nothing is buffered beyond a frame's start.
    return mBuffer.mid(from);
}

// Clears the bytes only. The callers reset mStxFound themselves and take the copy for the error
// container beforehand, as it cannot be had afterwards.
void COMMultiServerReceiver::discardBuffer(const QString &why)
{
    if (available() > 0) {
        DURAVOLOG(WARNING) << "Discarding " << available() << " received bytes: " << why << ". " << peerText();
    }
    mBuffer.clear();
    mPos = 0;
}

void COMMultiServerReceiver::process()
{
    while (available() > 0) {
        if (!mInProgress) {
            // mStxFound survives a return from here, so an STX that came before a partial length
            // field is not asked for a second time.
            if (mSettings.stxEtx && !mStxFound) {
                while (available() > 0) {
                    const char c = mBuffer.at(mPos++);
                    if (c == STX) {
                        mStxFound = true;
                        break;
                    }
                    mSink->receiverInfo(COMDataContainer::InfoError,
                                        QStringLiteral("Error! STX expected, but received >%1<. Discard data. Host: (%2:%3) (Nr. %4)")
                                            .arg(QString::fromLatin1(&c, 1))
                                            .arg(mHost)
                                            .arg(mPort)
                                            .arg(mNumber));
                }
                if (!mStxFound)
                    return;
            }

            // A binary length is four bytes wide; otherwise the setting itself is the width in
            // bytes.
            const int width = mSettings.telegramLength == -1 ? 4 : mSettings.telegramLength;
            if (width <= 0) {
                // Without a length field nothing can be cut out of the stream: every read is an error.
                COMData container(false);
                mSink->receiverStarted(container);
                mSink->receiverInfo(COMDataContainer::InfoInformation, QStringLiteral("Container created"));
                const QString text = QStringLiteral("Data length isn't correct. Data Length: '%1' Host: (%2:%3) (Nr. %4)")
                                         .arg(QString())
                                         .arg(mHost)
                                         .arg(mPort)
                                         .arg(mNumber);
                mSink->receiverInfo(COMDataContainer::InfoError, text);
                container.setDataStates(COMDataContainer::DataError);
                container.setMessage(text);
                container.setData(unframedBytes(mPos));
                discardBuffer(QStringLiteral("the channel has no length field to read"));
                mStxFound = false;
                mSink->receiverFinished(container);
                return;
            }
            // Checked before anything is consumed or reported, so the sink hears of one container
            // per telegram, however many reads its length field takes.
            if (available() < width) {
                // A length field that has arrived only in part waits for the rest.
                mSink->receiverInfo(COMDataContainer::InfoDetail,
                                    QStringLiteral("Less than %1 bytes available: %2 bytes,  leaving slotReadyRead() without doing anything.")
                                        .arg(width)
                                        .arg(available()));
                return;
            }

            mCurrent = COMData(false);
            mCurrent.setDataStates(COMDataContainer::DataNew);
            mSink->receiverStarted(mCurrent);
            mSink->receiverInfo(COMDataContainer::InfoInformation, QStringLiteral("Container created"));

            const int frameStart = mPos;
            qint64 length = 0;
            QString lengthText;
            if (mSettings.telegramLength == -1) {
                // Read as a signed number: 00 00 01 00 gives 256, while a set top bit gives a
                // negative length, which is refused below.
                length = qFromBigEndian<qint32>(reinterpret_cast<const uchar *>(mBuffer.constData() + mPos));
                lengthText = QString::number(length);
            } else {
                const QByteArray field = mBuffer.mid(mPos, width);
                lengthText = mSettings.codec ? mSettings.codec->toUnicode(field) : QString::fromUtf8(field);
                bool ok = false;
                // Trimming admits fields padded with blanks. Text that is no number becomes 0 and
                // so ends in the error branch.
                length = lengthText.trimmed().toLongLong(&ok, 10);
                if (!ok)
                    length = 0;
            }
            mPos += width;

            // An empty telegram counts as an error too. maxSize has to stay within the range of
            // int, as the accepted length is stored in one.
            if (length <= 0 || length > mSettings.maxSize) {
                const QString text = QStringLiteral("Data length isn't correct. Data Length: '%1' Host: (%2:%3) (Nr. %4)")
                                         .arg(lengthText)
                                         .arg(mHost)
                                         .arg(mPort)
                                         .arg(mNumber);
                mSink->receiverInfo(COMDataContainer::InfoError, text);
                mCurrent.setDataStates(COMDataContainer::DataError);
                mCurrent.setMessage(text);
                mCurrent.setData(unframedBytes(frameStart));
                const COMData failed = mCurrent;
                mCurrent = COMData();
                mStxFound = false;
                if (length > mSettings.maxSize) {
                    DURAVOLOG(ERROR) << "Peer announced " << length << " bytes, more than the bound of "
                                     << mSettings.maxSize << " bytes. " << peerText();
                    // Above the bound the connection is given up: the sink first gets the failed
                    // container, then the order to abort.
                    discardBuffer(QStringLiteral("announced length above the bound"));
                    mSink->receiverFinished(failed);
                    mSink->receiverAbort(text);
                    return;
                }
                // What follows a broken length field cannot be framed any more.
                discardBuffer(QStringLiteral("broken length field"));
                // The connection stays open here. The next read is taken as the start of a frame:
                // with STX framing the search finds the next STX, without it the read must begin
                // with a length field.
                mSink->receiverFinished(failed);
                return;
            }

            mExpected = static_cast<int>(length);
            mRemaining = mExpected;
            // No memory is taken on the peer's word: the payload grows as its bytes arrive.
            mCurrent.setTotalLength(mExpected);
            mCurrent.setDataStates(COMDataContainer::DataReceiving);
            mInProgress = true;
        } else if (!mAwaitingEtx) {
            mSink->receiverInfo(COMDataContainer::InfoInformation, QStringLiteral("Further packets"));
        }

        // Nothing remains when only the ETX was outstanding. Otherwise, of 100 announced bytes a
        // first read with 40 leaves mRemaining at 60 and reports 40 of 100.
        if (mRemaining > 0) {
            const int take = qMin(mRemaining, available());
            // A further packet that is all payload is passed on whole; in other cases a view on
            // the buffer is passed, valid only while mBuffer is unchanged.
            if (mPos == 0 && take == mBuffer.size())
                mCurrent.appendData(mBuffer);
            else
                mCurrent.appendData(QByteArray::fromRawData(mBuffer.constData() + mPos, take));
            mPos += take;
            mRemaining -= take;
            mSink->receiverProgress(mCurrent, mExpected, mExpected - mRemaining, take, true);
            if (mRemaining > 0)
                return;
        }

        if (mSettings.stxEtx) {
            // The payload is complete but its last frame byte is not here yet. mInProgress stays
            // set, so the next feed comes straight back to this check.
            if (available() == 0) {
                mAwaitingEtx = true;
                return;
            }
            // The byte is consumed whether it is an ETX or not, and the telegram is delivered
            // either way.
            const char c = mBuffer.at(mPos++);
            if (c != ETX)
                mSink->receiverInfo(COMDataContainer::InfoError,
                                    QStringLiteral("Warning! ETX required, but received >%1<. Printjob will be used anyway. Host: (%2:%3) (Nr. %4)")
                                        .arg(QString::fromLatin1(&c, 1))
                                        .arg(mHost)
                                        .arg(mPort)
                                        .arg(mNumber));
        }
        finishTelegram();

        if (available() > 0)
            mSink->receiverInfo(COMDataContainer::InfoInformation,
                                QStringLiteral("Still data available: %1").arg(available()));
    }
}

// The state is cleared before the sink is called, so the receiver is ready for the next telegram
// on the success and the error path alike.
void COMMultiServerReceiver::finishTelegram()
{
    COMData done = mCurrent;
    mCurrent = COMData();
    mInProgress = false;
    mAwaitingEtx = false;
    mStxFound = false;
    mRemaining = 0;
    mExpected = 0;

    // Compressed payloads: a 4-byte size followed by a zlib stream, or the zlib stream alone.
    const QByteArray payload = done.getData();
    // p points into payload, which therefore has to live until the inflating is done.
    const char *p = payload.constData();
    int offset = -1;
    // Six bytes are the 4-byte size plus the two bytes of a zlib header. This form is tried first,
    // and its size is skipped without being compared.
    if (payload.size() >= 6 && isZlibHeader(p + 4))
        offset = 4;
    else if (payload.size() >= 2 && isZlibHeader(p))
        offset = 0;
    if (offset >= 0) {
        bool ok = false;
        QString error;
        const QByteArray plain = inflateZlib(p + offset, payload.size() - offset, mSettings.maxSize, &ok, &error);
        // A payload that fails to unpack is delivered empty as DataError. The framing is not
        // affected, so process goes on with the next telegram.
        if (!ok) {
            const QString text = QStringLiteral("Unable to uncompress data (%1). Host: (%2:%3) (Nr. %4)")
                                     .arg(error)
                                     .arg(mHost)
                                     .arg(mPort)
                                     .arg(mNumber);
            DURAVOLOG(ERROR) << text;
            mSink->receiverInfo(COMDataContainer::InfoError, text);
            done.setData(QByteArray());
            done.setMessage(text);
            done.setDataStates(COMDataContainer::DataError);
            mSink->receiverFinished(done);
            return;
        }
        done.setData(plain);
    }
    done.setDataStates(COMDataContainer::DataComplete);
    mSink->receiverFinished(done);
    mSink->receiverInfo(COMDataContainer::InfoInformation, QStringLiteral("Ready"));
}

} // namespace ComInternal
