/*
 * Polls one PC/SC reader and turns the presence of a card into two signals. readData opens a
 * context, looks up the reader and starts the timer; each poll tries to connect, and a success
 * leads to readUid while a failure counts as no card. mLastUid carries the state from poll to
 * poll: it suppresses repeats and decides whether a removal is reported. The context stays open
 * while polling and is released by slotStopProcessing.
 */
#include "smartcardworker.h"

#include "logmodule.h"
#include "pcscapi.h"

#include <QList>
#include <QTimer>

namespace {

const char kSourceFile[] = "smartcardworker";

} // namespace

SmartCardWorker::SmartCardWorker(const QVariantHash &parameters, QObject *parent)
    : DeviceWorker(parent), mParameters(parameters)
{
    runInOwnThread();
}

SmartCardWorker::~SmartCardWorker() = default;

void SmartCardWorker::setPollInterval(int milliseconds)
{
    mPollInterval = milliseconds;
}

QString SmartCardWorker::formatUid(const QByteArray &bytes, const QString &separator)
{
    QStringList parts;
    // The cast to uchar keeps bytes from 0x80 up from turning negative where char is signed. Bytes
    // 04 and 9F with separator ":" give "04:9F".
    for (char byte : bytes)
        parts << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(separator);
}

void SmartCardWorker::report(const QString &text)
{
    emit signalMessage(Duravo::PopupCritical, text);
    emitLog(WARNING, kSourceFile, __LINE__, text);
}

void SmartCardWorker::releaseContext()
{
    if (!mHasContext)
        return;
    // Cleared before the call, so a release that fails is reported once and not tried again by the
    // next stop.
    mHasContext = false;
    if (PcscApi::instance()->releaseContext(mContext) != PcscApi::Success)
        report(QStringLiteral("readData | Failed SCardReleaseContext."));
}

void SmartCardWorker::readData()
{
    // Already polling (an element borrowed the worker again): the poll goes on, and a card that
    // stayed on the reader is not reported again.
    if (mTimer && mTimer->isActive())
        return;
    PcscApi *pcsc = PcscApi::instance();
    if (pcsc->establishContext(&mContext) != PcscApi::Success) {
        report(QStringLiteral("readData | Failed SCardEstablishContext."));
        return;
    }
    mHasContext = true;
    QByteArray readers;
    const quint32 listed = pcsc->listReaders(mContext, &readers);
    if (listed == PcscApi::NoReadersAvailable) {
        report(QStringLiteral("readData | Reader is not in groups."));
        releaseContext();
        return;
    }
    if (listed != PcscApi::Success) {
        report(QStringLiteral("readData | Failed SCardListReaders."));
        releaseContext();
        return;
    }
    const QByteArray wanted = mParameters.value(QStringLiteral("deviceName")).toString().toUtf8();
    mReader.clear();
    bool found = false;
    // The list is a run of names, each closed by a NUL, with one more NUL at its end. The first
    // empty piece of the split therefore marks the end of the list.
    for (const QByteArray &name : readers.split('\0')) {
        if (name.isEmpty())
            break;
        if (name == wanted) {
            mReader = name;
            found = true;
            break;
        }
    }
    if (!found) {
        if (pcsc->freeMemory(mContext) != PcscApi::Success)
            report(QStringLiteral("readData | Failed SCardFreeMemory."));
        releaseContext();
        return;
    }
    // Created here and not in the constructor, because a QTimer has to be started and stopped in
    // the thread it belongs to, and readData runs in the worker's thread. Later calls reuse it, so
    // poll stays connected once.
    if (!mTimer) {
        mTimer = new QTimer(this);
        connect(mTimer, &QTimer::timeout, this, &SmartCardWorker::poll);
    }
    mTimer->start(mPollInterval);
    // The first poll does not wait for the interval, so a card already on the reader is seen at
    // once.
    poll();
}

void SmartCardWorker::poll()
{
    quintptr card = 0;
    quint32 protocol = 0;
    if (PcscApi::instance()->connect(mContext, mReader, &card, &protocol) == PcscApi::Success) {
        readUid(card, protocol);
        return;
    }
    // Only a card whose UID was read is reported as removed; clearing the UID keeps the next empty
    // poll silent.
    if (!mLastUid.isEmpty())
        emit signalCardReleased();
    mLastUid.clear();
}

void SmartCardWorker::readUid(quintptr card, quint32 protocol)
{
    PcscApi *pcsc = PcscApi::instance();
    static const QByteArray getUid = QByteArray::fromHex("FFCA000000");
    QByteArray response;
    // The protocol the card connected with (a T=0 card refuses T=1's control information).
    if (pcsc->transmit(card, protocol, getUid, &response) == PcscApi::Success && response.size() >= 2
        && response.endsWith(QByteArray::fromHex("9000"))) {
        // The reply ends with the two status bytes 90 00, which are cut off: of 04 A1 B2 C3 90 00
        // the first four bytes are the UID.
        const QString uid = formatUid(response.left(response.size() - 2), mParameters.value(QStringLiteral("uidSep")).toString());
        if (uid != mLastUid)
            emit signalDataAvailable(uid);
        // Set only after a good read, so a failed read of a card still present looks neither like
        // a removal nor like a new card. A card swapped between two polls is reported without a
        // removal in between.
        mLastUid = uid;
    }
    pcsc->disconnect(card);
}

void SmartCardWorker::slotStopProcessing()
{
    // The timer stops before the context goes, so no poll uses a released context. It is null when
    // readData never got as far as starting it. mLastUid is kept, which is why a card that stays
    // on the reader is not reported again after a restart.
    if (mTimer)
        mTimer->stop();
    releaseContext();
}
