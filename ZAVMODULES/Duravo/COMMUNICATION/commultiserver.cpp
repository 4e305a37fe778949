/*
 * Carries telegrams between an owner's thread and a socket that lives in the channel's own thread.
 * A send takes the action lock and either writes straight to a duplicate of the socket's
 * descriptor or queues a signal to the send slot, which connects first when needed. Incoming bytes
 * go in chunks to one of two receivers, whose callbacks fill the received list and end in
 * checkWaitResponse, which wakes a blocked sender. Both threads share the received list and the
 * deliver queue under the wait lock. The owner starts the channel before anything else; sends fail
 * until its thread reports ready.
 */
#include "commultiserver.h"

#include "comtelegramdump.h"
#include "commultiserver_p.h"
#include "logmodule.h"
#include "zavclock.h"
#include "zavsslsocket.h"

#include <algorithm>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTextCodec>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Shared by every channel of the process, 268435456 bytes at first. A receiver gets the value from
// configureReceivers, so a change reaches a channel only when its receivers are configured again.
std::atomic<qint64> COMMultiServerPrivate::sMaxTelegramSize{256 * 1024 * 1024};
// Milliseconds that slotSendData sleeps right after asking for a connection; 0 leaves the sleep
// out.
std::atomic<int> COMMultiServerPrivate::sConnectPause{0};

namespace {

const QString kNotInitialized = QStringLiteral("Unable to send data. Thread was not initialized yet.");
const QString kOtherAction = QStringLiteral("Unable to send data. Another socket action is currently in progress.");
const QString kBusy =
    QStringLiteral("Unable to send data. Initialisation, closing or disconnecting currently in progress.");

// Gives callers of a synchronous send a result even where no telegram arrived: an otherwise new
// record with the states and the text.
COMData errorData(COMDataContainer::DataStates states, const QString &message)
{
    COMData data(false);
    data.setDataStates(states);
    data.setMessage(message);
    return data;
}

// IgnoreHeader keeps a byte order mark out of the result. A service request is joined from
// separately encoded pieces, and a mark would otherwise turn up in the middle of it.
QByteArray encodeText(QTextCodec *codec, const QString &text)
{
    QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Private state

COMMultiServerPrivate::COMMultiServerPrivate(COMMultiServer *owner)
    : q(owner)
    , multiServerReceiver(this)
    , serviceReceiver(this)
    , homeThread(QThread::currentThread())
{
    // Non-blocking on both ends: a writer never hangs on a full pipe and the drain loops end on an
    // empty one. If no pipe can be made, the -1 pair makes waitForWakeUp fall back to the
    // condition and awaitConnectAttempt leave the waiting to the socket.
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    if (::pipe2(giveUpPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        giveUpPipe[0] = giveUpPipe[1] = -1;
}

COMMultiServerPrivate::~COMMultiServerPrivate()
{
    // Closes the duplicated descriptor, which belongs to this object and not to the socket; where
    // run has already released it, there is nothing left to close.
    trackDescriptor(-1);
    for (int fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
    for (int fd : giveUpPipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

namespace {

// A socket tells its descriptor only once it is connected; while it connects, the notifier that
// waits for the connection to be writable watches it (the notifiers of a TLS socket's plain
// socket too).
qintptr connectingDescriptor(QAbstractSocket *s)
{
    const QList<QSocketNotifier *> notifiers = s->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Write && notifier->socket() >= 0)
            return notifier->socket();
    }
    return -1;
}

} // namespace

// Polls the connecting socket together with the give-up pipe, so that closeChannel or
// disconnectChannel can end the attempt from another thread, which the socket's own wait does not
// offer. False means give up. True only means that the attempt may go on; waitForConnected still
// decides whether it succeeded.
bool COMMultiServerPrivate::awaitConnectAttempt(QAbstractSocket *s, int ms)
{
    if (closing)
        return false;
    QElapsedTimer timer;
    timer.start();
    // A socket still looking up its host name is not in this state: the loop is skipped and the
    // socket's own wait covers the lookup too.
    while (s->state() == QAbstractSocket::ConnectingState && giveUpPipe[0] >= 0) {
        const qintptr descriptor = connectingDescriptor(s);
        // A negative time-out waits as long as it takes.
        const qint64 left = ms < 0 ? -1 : ms - timer.elapsed();
        if (descriptor < 0 || (ms >= 0 && left <= 0))
            break; // the socket's own wait reports how it ends
        pollfd entries[2] = {{int(descriptor), POLLOUT, 0}, {giveUpPipe[0], POLLIN, 0}};
        // The limit shrinks with each round: of 3000 ms with 1200 ms gone, 1800 remain. A negative
        // time-out passes -1, which poll takes as no limit.
        const int ready = ::poll(entries, 2, int(qMin<qint64>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        // Looked at before the socket's entry, so giving up wins even when the connection is made
        // at the same moment.
        if (ready > 0 && entries[1].revents != 0)
            return false;
        if (ready != 0)
            break; // connected or refused: the socket finds out which
    }
    return !closing;
}

// Called from the owner's side. For a close the flag also stops attempts that begin later; a
// disconnect leaves only a byte in the pipe, which slotDisconnectChannel drains, so that later
// sends may connect again.
void COMMultiServerPrivate::giveUpConnecting(bool closingForGood)
{
    if (closingForGood)
        closing = true;
    if (giveUpPipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(giveUpPipe[1], &byte, 1);
        Q_UNUSED(written) // a full pipe already says it
    }
}

void COMMultiServerPrivate::drainGiveUp()
{
    // Several give-ups may have left a byte each, so the pipe is read until it is empty.
    char bytes[16];
    while (giveUpPipe[0] >= 0 && ::read(giveUpPipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Steady time, not the wall clock: setting the system's clock can neither cut short nor stretch a
// wait measured from waitStart.
qint64 COMMultiServerPrivate::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Queued connections copy their arguments through the meta-type system; without the registration
// Qt would refuse to queue signals that carry these types.
void COMMultiServerPrivate::registerMetaTypes()
{
    qRegisterMetaType<QIODevice::OpenMode>("OpenMode");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
    qRegisterMetaType<COMMultiServer::ConType>("COMMultiServer::ConType");
}

// Runs in the constructors, before the thread exists. Unknown tokens are passed over, a number
// that does not parse leaves the earlier value, and of repeated keys the last usable one wins.
void COMMultiServerPrivate::parseConnectionString(const QString &text)
{
    // Tokens are cut at "#SEP#" when the string holds it anywhere, else at every single blank.
    const QStringList tokens = text.contains(QLatin1String("#SEP#")) ? text.split(QStringLiteral("#SEP#"))
                                                                     : text.split(QLatin1Char(' '));
    // The position in the list is the case number in the switch below: a key added anywhere but at
    // the end shifts every case after it. Matching is by prefix and ignores case.
    static const QStringList keys = {
        QStringLiteral("Host="),          QStringLiteral("PORT="),
        QStringLiteral("CODECEXT="),      QStringLiteral("CODECINT="),
        QStringLiteral("CONNECTIONTIMEOUT="), QStringLiteral("TRANSFERTIMEOUT="),
        QStringLiteral("KEEPALIVETIMEOUT="), QStringLiteral("INITTHREADTIMEOUT="),
        QStringLiteral("SRVCLDJOB"),      QStringLiteral("SRVUSRJOB"),
        QStringLiteral("MLTCLDTLG"),      QStringLiteral("MLTUSRTLG"),
        QStringLiteral("MLTRAWTLG"),      QStringLiteral("DELZIPFLAG"),
        QStringLiteral("SENDZIPPED"),     QStringLiteral("SSL"),
        QStringLiteral("SESSION="),       QStringLiteral("CUSTOMER="),
        QStringLiteral("STXETX"),         QStringLiteral("DATACVT"),
        QStringLiteral("PROXY="),         QStringLiteral("TLGLEN="),
        QStringLiteral("NOAUTOCONNECT")};

    for (const QString &token : tokens) {
        int key = -1;
        for (int i = 0; i < keys.size(); ++i) {
            if (token.startsWith(keys.at(i), Qt::CaseInsensitive)) {
                key = i;
                break;
            }
        }
        if (key < 0)
            continue;
        const QString value = token.mid(keys.at(key).size());
        bool isNumber = false;
        const int number = value.toInt(&isNumber, 10);
        switch (key) {
        case 0:
            url.setHost(value);
            break;
        case 1:
            // "PORT=70000" or "PORT=80x" leaves the port as it was.
            if (isNumber && number >= 0 && number <= 65535)
                url.setPort(number);
            break;
        case 2:
            codecExt = value;
            break;
        case 3:
            codecInt = value;
            break;
        case 4:
            if (isNumber)
                connectionTimeout = number;
            break;
        case 5:
            if (isNumber)
                transferTimeout = number;
            break;
        case 6:
            if (isNumber && number > 0) {
                // Only the last timer made is ever started or stopped; an earlier one is of no use.
                delete keepAliveTimer;
                // A child of the channel, made before the constructor moves the channel to its own
                // thread, so the timer moves along. It does not run until keep-alive is enabled.
                keepAliveTimer = new QTimer(q);
                keepAliveTimer->setInterval(number);
                keepAliveTimer->setSingleShot(false);
                QObject::connect(keepAliveTimer, &QTimer::timeout, q, &COMMultiServer::slotKeepAliveTimeout);
                keepAliveInterval = number;
            } else if (isNumber) {
                DURAVOLOG(WARNING) << "Keep-alive interval " << number << " ms ignored in connection string";
            }
            break;
        case 7:
            if (isNumber)
                initThreadTimeout = number;
            break;
        case 8:
            conType = COMMultiServer::SRVCLDJOB;
            break;
        case 9:
            conType = COMMultiServer::SRVUSRJOB;
            break;
        case 10:
            conType = COMMultiServer::MLTCLDTLG;
            break;
        case 11:
            conType = COMMultiServer::MLTUSRTLG;
            break;
        case 12:
            conType = COMMultiServer::MLTRAWTLG;
            // Raw telegrams carry no login header. The flag must also be off because
            // createMultiServerTelegramm leaves out the closing 0x03 of a framed telegram while it
            // is set.
            initialTelegram = false;
            break;
        case 13:
            deleteZipFlag = true;
            break;
        case 14:
            sendZipped = true;
            break;
        case 15:
            ssl = true;
            break;
        case 16:
            sessionID = value;
            break;
        case 17:
            customer = value;
            break;
        case 18:
            stxEtx = true;
            break;
        case 19:
            dataConvert = true;
            break;
        case 20:
            // The end of the token is compared, and a name that matches none of the four leaves
            // the proxy type as it was.
            if (token.endsWith(QLatin1String("HTTP"), Qt::CaseInsensitive))
                proxyType = QNetworkProxy::HttpProxy;
            else if (token.endsWith(QLatin1String("SOCKS5"), Qt::CaseInsensitive))
                proxyType = QNetworkProxy::Socks5Proxy;
            else if (token.endsWith(QLatin1String("DEFAULT"), Qt::CaseInsensitive))
                proxyType = QNetworkProxy::DefaultProxy;
            if (token.endsWith(QLatin1String("NOPROXY"), Qt::CaseInsensitive))
                proxyType = QNetworkProxy::NoProxy;
            break;
        case 21:
            // Takes any number: a positive one is the width of a decimal length field, -1 asks for
            // four binary bytes, and 0 or another negative value makes createMultiServerTelegramm
            // write no length field.
            if (isNumber)
                telegramLength = number;
            break;
        case 22:
            autoConnect = false;
            break;
        default:
            break;
        }
    }
}

// Covers calls that come before run has reached its event loop. It waits at most initThreadTimeout
// and handles the caller's events meanwhile, so slots of the caller may run inside this call. With
// a time-out of 0 a channel that is not ready fails at once.
bool COMMultiServerPrivate::waitReady()
{
    if (actionState != NotReady)
        return true;
    const int timeout = initThreadTimeout;
    if (timeout == 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    QMutexLocker locker(&readyLock);
    while (actionState == NotReady && timer.elapsed() < timeout) {
        // Released while events are handled, because run needs this lock to report that it is
        // ready.
        locker.unlock();
        QCoreApplication::processEvents();
        locker.relock();
        if (actionState != NotReady)
            break;
        // Short slices of 50 ms bring the loop back to the caller's events even when nobody
        // signals the condition.
        readyCondition.wait(&readyLock, 50);
    }
    return actionState != NotReady;
}

QString COMMultiServerPrivate::host() const
{
    QMutexLocker locker(&settingsLock);
    return url.host();
}

int COMMultiServerPrivate::port() const
{
    QMutexLocker locker(&settingsLock);
    return url.port();
}

QString COMMultiServerPrivate::hostText() const
{
    return QStringLiteral("Host: (%1:%2)").arg(host()).arg(port());
}

QString COMMultiServerPrivate::peerText() const
{
    return QStringLiteral("Host: (%1:%2) (Nr. %3)").arg(host()).arg(port()).arg(q->getInternalNumber());
}

QTextCodec *COMMultiServerPrivate::externalCodec() const
{
    QString name;
    {
        QMutexLocker locker(&settingsLock);
        name = codecExt;
    }
    QTextCodec *codec = QTextCodec::codecForName(name.toLatin1());
    if (!codec) {
        // A codec the platform does not know: the wire falls back to UTF-8 rather than failing.
        static std::atomic<bool> warned{false};
        // One warning for the whole process, however many channels name an unknown codec.
        if (!warned.exchange(true)) {
            DURAVOLOG(WARNING) << "Unknown codec " << name << " for host telegrams, using UTF-8";
        }
        codec = QTextCodec::codecForName("UTF-8");
    }
    return codec;
}

// Copies the current settings into both receivers, although only one of them is fed. Call it in
// the channel thread, which also feeds them. A setting changed on a live connection otherwise
// reaches the receiver when the next connection is opened.
void COMMultiServerPrivate::configureReceivers()
{
    const QString h = host();
    const int p = port();
    const int number = q->getInternalNumber();

    ComInternal::COMMultiServerReceiver::Settings ms;
    ms.telegramLength = telegramLength;
    ms.stxEtx = stxEtx;
    ms.codec = externalCodec();
    ms.maxSize = sMaxTelegramSize;
    multiServerReceiver.setSettings(ms);
    multiServerReceiver.setPeer(h, p, number);

    ComInternal::COMServiceReceiver::Settings ss;
    ss.codec = ms.codec;
    ss.deleteZipFlag = deleteZipFlag;
    ss.largeData = largeData;
    ss.maxSize = sMaxTelegramSize;
    serviceReceiver.setSettings(ss);
    serviceReceiver.setPeer(h, p, number);
}

void COMMultiServerPrivate::resetReceivers()
{
    multiServerReceiver.reset();
    serviceReceiver.reset();
}

void COMMultiServerPrivate::setLowDelay(QAbstractSocket *s)
{
    // A request and its answer are small: neither should wait for more bytes to join it. The
    // option only holds on a connected socket.
    if (s && s->state() == QAbstractSocket::ConnectedState)
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// Runs in the caller's thread and saves the detour through the channel's event loop: it builds the
// telegram itself and sends it without blocking on the duplicated descriptor. False means that not
// one byte went out, so the caller can queue the whole telegram. True means that all of it is
// sent, or that its rest is already queued.
bool COMMultiServerPrivate::sendDirect(const COMData &data, COMMultiServer::ConType type)
{
    // Only what the send slot would do without a word to the owner: its texts at detail level
    // and every failure stay with the channel thread, as do TLS and connecting.
    if (queuedSends.load() != 0 || ssl || q->getInfoLevel() >= COMDataContainer::InfoDetail
        || socketState.load() != QAbstractSocket::ConnectedState)
        return false;
    QByteArray bytes;
    // A service-request channel sends the data as it is, without a frame, just as slotSendData
    // does.
    if (q->getCOMOptions() == COMChannel::COMOptions(COMChannel::ServiceRequest)) {
        bytes = data.getData();
    } else if (type == COMMultiServer::MLTCLDTLG || type == COMMultiServer::MLTUSRTLG
               || type == COMMultiServer::MLTRAWTLG) {
        if (q->createMultiServerTelegramm(data, bytes, type) < 0)
            return false;
    } else if (type == COMMultiServer::SRVCLDJOB || type == COMMultiServer::SRVUSRJOB) {
        q->createServiceRequestTelegramm(data, bytes, type);
    } else {
        return false;
    }
    if (bytes.isEmpty() || !writeLock.tryLock())
        return false;
    // The counter is checked again under the lock: a send queued since the first look has to go
    // out first. A backlog means that earlier bytes still sit in the socket's buffer, and a direct
    // write would overtake them.
    if (directDescriptor < 0 || writeBacklog || queuedSends.load() != 0) {
        writeLock.unlock();
        return false;
    }
    // Set before the bytes leave: the answer may reach the channel thread before this call
    // returns, and checkWaitResponse wakes nobody while nothing is pending.
    pending = true;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of a
        // SIGPIPE that would end the process.
        sent = ::send(directDescriptor, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0) {
        // Nothing went: the send slot sends it, waits for room or reports the failure.
        writeLock.unlock();
        return false;
    }
    // If the system takes 65536 of 100000 bytes, the other 34464 are kept in directRest. The
    // raised counter keeps further direct sends away until writeRest has run.
    if (sent < bytes.size()) {
        // The channel thread writes the rest before anything else.
        writeBacklog = true;
        directRest = bytes.mid(int(sent));
        ++queuedSends;
        QMetaObject::invokeMethod(
            q,
            [this] {
                writeRest();
                queuedSendDone();
            },
            Qt::QueuedConnection);
    }
    writeLock.unlock();
    // With this type only the first telegram of a connection carries the login header;
    // slotSendData clears the flag likewise after its own sends.
    if (type == COMMultiServer::MLTUSRTLG)
        initialTelegram = false;
    return true;
}

// Keeps a duplicate for sendDirect, because the socket may close its own descriptor at any moment
// and the system could then give the same number to another file. A negative argument just
// releases the duplicate. Under the write lock no direct send can be using it.
void COMMultiServerPrivate::trackDescriptor(qintptr descriptor)
{
    QMutexLocker locker(&writeLock);
    if (directDescriptor >= 0)
        ::close(directDescriptor);
    // With TLS there is no duplicate: bytes written to it would go past the encryption.
    directDescriptor = descriptor >= 0 && !ssl ? ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0) : -1;
    writeBacklog = false;
    // What was left of a telegram belongs to the old connection and must not open the new one.
    directRest.clear();
}

// Writes in the channel thread, with the write lock keeping sendDirect out for the whole call.
// True means that this telegram and everything before it has left the socket's buffer. The count
// in written covers this telegram only, not a rest sent ahead of it, and bytes may have gone out
// even when the result is false.
bool COMMultiServerPrivate::writeQueued(QAbstractSocket *s, const QByteArray &bytes, qint64 *written)
{
    QMutexLocker locker(&writeLock);
    if (directRest.isEmpty() && directDescriptor >= 0 && s->bytesToWrite() == 0 && !bytes.isEmpty()) {
        // Nothing waits in the socket's buffer: what the system takes at once goes to it directly,
        // without waking the event loop for the socket's buffer.
        ssize_t sent;
        do {
            sent = ::send(directDescriptor, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent == bytes.size()) {
            *written = sent;
            writeBacklog = false;
            return true;
        }
        // Of 5000 bytes with 3000 taken by the system, the last 2000 go into the socket's buffer
        // and written becomes 5000. If the system took nothing, the whole telegram goes there.
        if (sent > 0)
            directRest = bytes.mid(int(sent));
        else
            directRest = bytes;
        const qint64 taken = s->write(directRest);
        directRest.clear();
        *written = (sent > 0 ? sent : 0) + qMax<qint64>(0, taken);
    } else {
        // The rest of a partly sent telegram goes first; otherwise this one would land in the
        // middle of it.
        if (!directRest.isEmpty()) {
            s->write(directRest);
            directRest.clear();
        }
        *written = s->write(bytes);
    }
    // Hand the bytes to the system at once; wait only for what it did not take.
    s->flush();
    QElapsedTimer timer;
    timer.start();
    const int limit = transferTimeout;
    while (s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState) {
        // The transfer time-out bounds the whole wait, not each step: what earlier rounds used is
        // taken off.
        const qint64 left = limit - timer.elapsed();
        if (left <= 0 || !s->waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    // Stays set after a time-out, which keeps sendDirect away until a later call finds the buffer
    // empty.
    writeBacklog = s->bytesToWrite() > 0;
    return *written == bytes.size() && !writeBacklog;
}

// An empty array makes writeQueued send nothing but the waiting rest. Without a connection nothing
// is written, as the rest belonged to the one that was lost.
void COMMultiServerPrivate::writeRest()
{
    QAbstractSocket *s = socket ? socket->socket() : nullptr;
    if (s && s->state() == QAbstractSocket::ConnectedState) {
        qint64 written = 0;
        writeQueued(s, QByteArray(), &written);
    }
}

void COMMultiServerPrivate::queuedSendDone()
{
    // Counts down with a compare-and-swap that stops at zero, because slotSendData can also run
    // for a signal that nobody counted.
    int n = queuedSends.load();
    while (n > 0 && !queuedSends.compare_exchange_weak(n, n - 1)) {
    }
}

// Leaves up to kReadChunk fresh bytes in readBuffer, which the next call overwrites. No data and a
// failed read both give false, so reading loops end either way.
bool COMMultiServerPrivate::readChunk(QAbstractSocket *s)
{
    // One buffer, reused: a large telegram arrives in many reads, and fresh memory for each would
    // cost a page fault per page.
    const qint64 available = qMin<qint64>(s->bytesAvailable(), kReadChunk);
    if (available <= 0)
        return false;
    readBuffer.resize(static_cast<int>(available));
    const qint64 got = s->read(readBuffer.data(), available);
    if (got <= 0) {
        readBuffer.clear();
        return false;
    }
    readBuffer.resize(static_cast<int>(got));
    return true;
}

// The flag tells what happened; condition and pipe merely end a wait. closeChannel and
// disconnectChannel sleep on the condition, a synchronous send on the pipe, so both are served
// every time.
void COMMultiServerPrivate::wakeCaller()
{
    {
        QMutexLocker locker(&waitLock);
        woken = true;
    }
    // Woken once the lock is free, so that the caller does not wake only to wait for it. The
    // caller looks at the flag under the lock before every wait: no wake-up is lost.
    wakeUp.wakeAll();
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already wakes the reader.
        const ssize_t written = ::write(wakePipe[1], &byte, 1);
        Q_UNUSED(written)
    }
}

// With all set, every old byte goes, which a new wait needs so as not to start awake. Otherwise
// one read is enough.
void COMMultiServerPrivate::drainWakePipe(bool all)
{
    char bytes[256];
    ssize_t got;
    do {
        got = wakePipe[0] >= 0 ? ::read(wakePipe[0], bytes, sizeof bytes) : -1;
    } while (all && got > 0);
}

// Call it without the wait lock, which wakeCaller takes. It may return early or for nothing;
// callers look at the flag again.
void COMMultiServerPrivate::waitForWakeUp(qint64 ms)
{
    if (wakePipe[0] < 0) {
        QMutexLocker locker(&waitLock);
        if (!woken)
            wakeUp.wait(&waitLock, static_cast<unsigned long>(qMax<qint64>(0, ms)));
        return;
    }
    // A byte written after the caller looked at the flag stays in the pipe, so the poll returns at
    // once and the wake-up is not missed.
    pollfd entry{wakePipe[0], POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, static_cast<int>(qBound<qint64>(0, ms, INT_MAX)));
    } while (ready < 0 && errno == EINTR);
    // One read takes the wake-up; anything more only makes the next wait look at the flag again.
    if (ready > 0)
        drainWakePipe(false);
}

// The queue is swapped out under the lock and emitted after its release: a directly connected
// receiver may call back into the channel, which takes the same lock.
void COMMultiServerPrivate::flushDeliverQueue()
{
    QList<COMData> pendingDelivery;
    {
        QMutexLocker locker(&waitLock);
        if (deliverQueue.isEmpty())
            return;
        pendingDelivery.swap(deliverQueue);
    }
    for (const COMData &data : qAsConst(pendingDelivery))
        emit q->signalReceiveData(data.getDataStates(), data);
}

void COMMultiServerPrivate::receiverInfo(COMDataContainer::InfoState state, const QString &text)
{
    q->slotSignalInfo(state, text);
}

// Lists the record as soon as a telegram begins, so that a waiting sender which times out can
// still take what has arrived. Leftovers of an earlier send are flushed first to keep their order.
void COMMultiServerPrivate::receiverStarted(const COMData &data)
{
    flushDeliverQueue();
    bool idle;
    {
        QMutexLocker locker(&waitLock);
        received.append(data);
        idle = actionState == Idle;
    }
    if (idle)
        emit q->signalReceiveData(data.getDataStates(), data);
}

// While a synchronous send holds the channel, the owner gets no data signals for a telegram, only
// its progress.
void COMMultiServerPrivate::receiverProgress(const COMData &data, int total, int receivedBytes, int chunk,
                                             bool withProgress)
{
    if (actionState == Idle) {
        flushDeliverQueue();
        emit q->signalReceiveData(data.getDataStates(), data);
    }
    if (withProgress)
        emit q->signalProgress(total, receivedBytes, chunk);
}

void COMMultiServerPrivate::receiverFinished(const COMData &data)
{
    const COMDataContainer::DataStates states = data.getDataStates();
    if (states == COMDataContainer::DataKeepAlive) {
        // The host's keep-alive answer: never a waiting caller's answer; the owner gets it only
        // when it asked for it.
        {
            QMutexLocker locker(&waitLock);
            // Compared by shared record, not by content: another telegram with the same bytes
            // stays listed.
            for (int i = 0; i < received.size(); ++i) {
                if (received.at(i).sharesRecordWith(data)) {
                    received.removeAt(i);
                    break;
                }
            }
        }
        if (deliverKeepAlive)
            emit q->signalReceiveData(states, data);
        return;
    }
    // Decided under the lock the waiting caller takes to hand on what came after its answer:
    // either the caller is still waiting and passes this telegram on, or it is gone and this
    // thread does; never neither, never both.
    bool idle;
    // A synchronous send that has just ended may have moved this very record to the deliver queue.
    // The flush below then hands it out, and a second signal would deliver it twice.
    bool alreadyQueued = false;
    {
        QMutexLocker locker(&waitLock);
        idle = actionState == Idle;
        if (idle) {
            alreadyQueued = std::any_of(deliverQueue.cbegin(), deliverQueue.cend(),
                                        [&data](const COMData &queued) { return queued.sharesRecordWith(data); });
        }
    }
    if (idle) {
        flushDeliverQueue();
        if (!alreadyQueued)
            emit q->signalReceiveData(states, data);
    }
    // No error states: the call wakes a waiting sender or, when the channel is idle, empties the
    // received list, whose telegrams have gone out by signal.
    q->checkWaitResponse(COMDataContainer::DataStates(), QString());
}

void COMMultiServerPrivate::receiverActivity()
{
    // Restarts the clock of a waiting synchronous send: its time-out bounds the silence of the
    // host, not the length of the whole transfer.
    waitStart = nowMs();
}

// abort drops the connection at once with whatever is unread. slotStateChanged, which resets the
// receivers, is connected as queued and so does not run in the middle of the receiver's own call.
void COMMultiServerPrivate::receiverAbort(const QString &reason)
{
    DURAVOLOG(ERROR) << "Dropping the connection: " << reason;
    if (socket && socket->socket())
        socket->socket()->abort();
}

// ---------------------------------------------------------------------------------------------
// Construction and life cycle

COMMultiServer::COMMultiServer()
    : QThread(nullptr)
    , COMChannel(COMOptions())
    , d(std::make_unique<COMMultiServerPrivate>(this))
{
}

COMMultiServer::COMMultiServer(COMOptions options)
    : QThread(nullptr)
    , COMChannel(options)
    , d(std::make_unique<COMMultiServerPrivate>(this))
{
}

COMMultiServer::COMMultiServer(COMOptions options, const QString &connectionString)
    : QThread(nullptr)
    , COMChannel(options)
    , d(std::make_unique<COMMultiServerPrivate>(this))
{
    d->configured = true;
    d->registerMetaTypes();
    setInfoLevel(COMDataContainer::InfoWarning);
    d->connectionString = connectionString;
    d->parseConnectionString(connectionString);
    // Only an outgoing channel gets this default; service requests write it into their session
    // attribute.
    if (d->sessionID.isEmpty())
        d->sessionID = QStringLiteral("COMMODULE");
    // From here on the channel's slots run in its own thread, and the owner reaches it through
    // signals, locks and atomics. It has to follow the parsing, which may create the keep-alive
    // timer as a child that moves along.
    moveToThread(this);
}

COMMultiServer::COMMultiServer(COMOptions options, const QString &connectionString, qintptr socketDescriptor)
    : QThread(nullptr)
    , COMChannel(options)
    , d(std::make_unique<COMMultiServerPrivate>(this))
{
    d->configured = true;
    d->registerMetaTypes();
    // Set before the parsing, so that tokens win: "TRANSFERTIMEOUT=20000" replaces the 10000.
    d->connectionTimeout = 5000;
    d->transferTimeout = 10000;
    d->socketDescriptor = socketDescriptor;
    d->connectionString = connectionString;
    d->parseConnectionString(connectionString);
    moveToThread(this);
}

COMMultiServer::~COMMultiServer()
{
    // The last resort for a channel that was not closed: the thread must have ended before its
    // private data goes. The wait has no limit, and a thread cannot wait for itself, hence the
    // second test.
    if (isRunning() && QThread::currentThread() != this) {
        quit();
        wait();
    }
}

void COMMultiServer::start(QThread::Priority priority)
{
    // Starts before the lock is taken. A thread that is ready by then is seen in the state, so no
    // wake-up is missed. After 100 ms the call returns anyway, and waitReady covers the remainder.
    QThread::start(priority);
    // Owners send right after starting: give the thread the moment it needs to get ready.
    QMutexLocker locker(&d->readyLock);
    QElapsedTimer timer;
    timer.start();
    while (d->actionState == COMMultiServerPrivate::NotReady && timer.elapsed() < 100)
        d->readyCondition.wait(&d->readyLock, static_cast<unsigned long>(qMax<qint64>(1, 100 - timer.elapsed())));
}

// The thread's whole life. The socket is created here because it must belong to the thread that
// uses it. Signals are wired next, then the channel reports idle and serves its event loop until
// quit, and afterwards everything is taken down in this same thread.
void COMMultiServer::run()
{
    // A channel that asks for TLS never falls back to clear text: without TLS support in the
    // process its connections fail instead.
    if (d->ssl && !QSslSocket::supportsSsl()) {
        DURAVOLOG(ERROR) << "TLS requested but not supported by this process; connections will fail. " << d->peerText();
        slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("SSL requested but not supported. Host: (%1:%2)")
                                                        .arg(d->host())
                                                        .arg(d->port()));
    }
    d->socket = std::make_unique<ZAVSocket>(d->ssl ? 1 : 0);
    QAbstractSocket *s = d->socket->socket();
    d->socketAlive = true;

    // A descriptor other than -1 marks an accepted connection. The peer's address then replaces
    // host and port, so that getUrl and the message texts name the peer.
    if (d->socketDescriptor != -1) {
        s->setSocketDescriptor(d->socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        {
            QMutexLocker locker(&d->settingsLock);
            d->url.setHost(s->peerAddress().toString());
            d->url.setPort(s->peerPort());
        }
        // Mirrored by hand, because the connection that follows the socket's state is made only
        // further down.
        d->socketState = s->state();
        d->setLowDelay(s);
        if (s->state() == QAbstractSocket::ConnectedState)
            d->trackDescriptor(s->socketDescriptor());
        slotSignalInfo(COMDataContainer::InfoInformation,
                       QStringLiteral("Connection created Host/Port: <%1:%2> (Nr. %3)")
                           .arg(d->host())
                           .arg(d->port())
                           .arg(getInternalNumber()));
    }
    s->setProxy(QNetworkProxy(d->proxyType));

    // Fixed for the life of the thread: setConType later changes how telegrams are sent, not which
    // receiver reads the answers.
    d->receiverType = d->conType;
    d->configureReceivers();
    if (d->receiverType == SRVCLDJOB || d->receiverType == SRVUSRJOB)
        connect(s, &QIODevice::readyRead, this, &COMMultiServer::slotReadyRead);
    else
        connect(s, &QIODevice::readyRead, this, &COMMultiServer::slotReadyReadMLTSVRTLG);
    // Queued, so that these slots run after the socket call that raised the signal has returned;
    // they may read from the socket and disconnect it.
    connect(s, &QAbstractSocket::errorOccurred, this, &COMMultiServer::slotError, Qt::QueuedConnection);
    connect(s, &QAbstractSocket::stateChanged, this, &COMMultiServer::slotStateChanged, Qt::QueuedConnection);
    // The owner reads the state from its own thread: mirror it the moment it changes.
    connect(
        s, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) {
            d->socketState = state;
            // A socket that is no longer connected takes nothing from the caller's thread.
            if (state != QAbstractSocket::ConnectedState)
                d->trackDescriptor(-1);
        },
        Qt::DirectConnection);
    // The owner emits these signals from its own thread. Queued connections bring them here in the
    // order they were emitted, so a send asked for before a close is handled before it.
    connect(this, QOverload<COMData>::of(&COMMultiServer::signalSendData), this,
            QOverload<COMData>::of(&COMMultiServer::slotSendData), Qt::QueuedConnection);
    connect(this, QOverload<COMData, COMMultiServer::ConType>::of(&COMMultiServer::signalSendData), this,
            QOverload<COMData, COMMultiServer::ConType>::of(&COMMultiServer::slotSendData), Qt::QueuedConnection);
    connect(this, &COMMultiServer::signalCloseChannel, this, &COMMultiServer::slotCloseChannel, Qt::QueuedConnection);
    connect(this, &COMMultiServer::signalDisconnectChannel, this, &COMMultiServer::slotDisconnectChannel,
            Qt::QueuedConnection);
    connect(this, &COMMultiServer::signalKeepAliveEnabled, this, &COMMultiServer::slotSetKeepAliveEnabled,
            Qt::QueuedConnection);
    connect(d->socket.get(), &ZAVSocket::signalErrorInfo, this, &COMMultiServer::slotForwardError);

    d->pending = false;
    {
        // Last step of the set-up: a send accepted earlier would emit its signal before a slot was
        // connected to it. The lock pairs with the waits in start and waitReady.
        QMutexLocker locker(&d->readyLock);
        d->actionState = COMMultiServerPrivate::Idle;
        d->readyCondition.wakeAll();
    }

    exec();

    // The thread ends: everything that lives here is released here, then the channel object goes
    // back to the thread that made it, so that a deferred deletion still finds an event loop.
    if (d->keepAliveTimer)
        d->keepAliveTimer->stop();
    // Ends a synchronous send that is still waiting: it finds the flag down after its current
    // slice and returns an error instead of using up its time-out.
    d->socketAlive = false;
    d->trackDescriptor(-1);
    if (QAbstractSocket *sock = d->socket->socket())
        sock->abort();
    d->socketState = QAbstractSocket::UnconnectedState;
    d->resetReceivers();
    d->socket.reset();
    QThread *target = d->homeThread ? d->homeThread.data()
                                    : (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    // Has to happen here, at the end of run, since an object can be pushed to another thread only
    // from the one it lives in.
    moveToThread(target);
}

// Ends the connection and the thread: stop connecting, take the action lock, switch to closing,
// queue the close slot, wait for it, quit and join. False means that the channel was busy, not
// ready or did not end. The time applies to lock, slot and join separately, so 1000 ms may become
// about 3000, and more while the thread is blocked.
bool COMMultiServer::closeChannel(unsigned long ms, bool deleteLater)
{
    if (!d->waitReady()) {
        if (getInfoLevel() >= COMDataContainer::InfoInformation)
            emit signalInfo(COMDataContainer::InfoInformation,
                            QStringLiteral("Unable to close channel. Thread was not initialized yet."));
        return false;
    }
    // A repeated call on an ended channel succeeds at once.
    if (d->actionState == COMMultiServerPrivate::Closing && isFinished()) {
        if (deleteLater)
            this->deleteLater();
        return true;
    }
    if (QThread::currentThread() == this) {
        // Called from one of the channel's own slots: nothing can be waited for here.
        d->actionState = COMMultiServerPrivate::Closing;
        slotCloseChannel();
        quit();
        return true;
    }
    // A connection attempt of the channel thread ends now: nobody waits for it.
    d->giveUpConnecting(true);
    // Tried only after the give-up: a synchronous send that is stuck in a connection attempt holds
    // this lock and releases it sooner once the attempt has failed.
    if (!d->actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return false;
    const int state = d->actionState;
    // Closing is accepted as well, so that a call can carry on where an earlier one ran out of
    // time.
    if (state != COMMultiServerPrivate::Idle && state != COMMultiServerPrivate::Closing) {
        d->actionLock.unlock();
        return false;
    }
    {
        QMutexLocker locker(&d->waitLock);
        // Cleared before the signal goes out; clearing it afterwards could wipe out the wake-up of
        // a slot that ran quickly. The closing state makes later sends fail as busy.
        d->woken = false;
        d->actionState = COMMultiServerPrivate::Closing;
    }
    emit signalCloseChannel();
    {
        QMutexLocker locker(&d->waitLock);
        QElapsedTimer timer;
        timer.start();
        while (!d->woken && static_cast<unsigned long>(timer.elapsed()) < ms) {
            // Slices of at most 500 ms, between which the caller's events are handled unless that
            // is switched off.
            d->wakeUp.wait(&d->waitLock, static_cast<unsigned long>(qMin<qint64>(500, ms - timer.elapsed())));
            if (!d->woken && !d->disableProcessEvents) {
                locker.unlock();
                QCoreApplication::processEvents();
                locker.relock();
            }
        }
    }
    d->actionLock.unlock();
    quit();
    if (!wait(ms)) {
        // A blocking socket call may still hold the thread; it ends within the channel's own limits.
        DURAVOLOG(WARNING) << "Channel thread still busy after " << ms << " ms. " << d->peerText();
        // With 5000 ms to connect and 10000 ms to transfer, the thread gets 15000 ms more.
        // Negative time-outs count as 0, since converted to unsigned they would become enormous
        // waits.
        const unsigned long more = static_cast<unsigned long>(qMax(0, d->connectionTimeout.load()))
                                   + static_cast<unsigned long>(qMax(0, d->transferTimeout.load()));
        if (!wait(more)) {
            DURAVOLOG(ERROR) << "Channel thread did not end. " << d->peerText();
            return false;
        }
    }
    if (deleteLater)
        this->deleteLater();
    return true;
}

// Drops the connection but keeps the thread, so the next send connects again. True says that the
// request was handed over; when ms runs out first, the channel thread may still be working on it.
bool COMMultiServer::disconnectChannel(unsigned long ms)
{
    if (!d->waitReady()) {
        if (getInfoLevel() >= COMDataContainer::InfoInformation)
            emit signalInfo(COMDataContainer::InfoInformation,
                            QStringLiteral("Unable to disconnect channel. Thread was not initialized yet."));
        return false;
    }
    // The slot could not run while its own thread waited for it here.
    if (QThread::currentThread() == this)
        return false;
    if (!d->actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return false;
    const int state = d->actionState;
    if (state != COMMultiServerPrivate::Idle && state != COMMultiServerPrivate::Disconnecting) {
        d->actionLock.unlock();
        return false;
    }
    {
        QMutexLocker locker(&d->waitLock);
        d->woken = false;
        d->actionState = COMMultiServerPrivate::Disconnecting;
    }
    // A connection attempt of a send asked for before ends now; the disconnect takes the word
    // back when it runs, so that later sends connect again.
    d->giveUpConnecting(false);
    emit signalDisconnectChannel();
    {
        QMutexLocker locker(&d->waitLock);
        QElapsedTimer timer;
        timer.start();
        while (!d->woken && static_cast<unsigned long>(timer.elapsed()) <= ms) {
            d->wakeUp.wait(&d->waitLock, static_cast<unsigned long>(qMin<qint64>(500, ms - timer.elapsed() + 1)));
            if (!d->woken) {
                locker.unlock();
                QCoreApplication::processEvents();
                locker.relock();
            }
        }
        // Back to idle even after a time-out, so that the channel accepts new sends.
        d->actionState = COMMultiServerPrivate::Idle;
    }
    d->actionLock.unlock();
    return true;
}

void COMMultiServer::slotCloseChannel()
{
    // Only begins the disconnect and does not wait for it; what is still open when the event loop
    // ends is aborted in run.
    if (d->socket && d->socket->socket())
        d->socket->socket()->disconnectFromHost();
    checkWaitResponse(COMDataContainer::DataStates(), QString());
    // Needed besides the line above, because checkWaitResponse wakes nobody when no send is
    // pending. A second wake-up does no harm.
    d->wakeCaller();
}

void COMMultiServer::slotDisconnectChannel()
{
    d->drainGiveUp();
    // The next connection starts with the login header again.
    d->initialTelegram = true;
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    if (s) {
        s->disconnectFromHost();
        // The state is tested first because waitForDisconnected returns false on a socket that is
        // already unconnected, which would be reported as an error.
        const bool down = s->state() == QAbstractSocket::UnconnectedState
                          || s->waitForDisconnected(d->connectionTimeout);
        if (!down)
            slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Unable to disconnect. %1 / Host: (%2:%3)")
                                                            .arg(s->errorString())
                                                            .arg(d->host())
                                                            .arg(d->port()));
        else
            slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Disconnected Host/Port: <%1:%2> (Nr. %3)")
                                                                  .arg(d->host())
                                                                  .arg(d->port())
                                                                  .arg(getInternalNumber()));
    }
    checkWaitResponse(COMDataContainer::DataStates(), QString());
    d->wakeCaller();
}

void COMMultiServer::slotStateChanged(QAbstractSocket::SocketState state)
{
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    if (state == QAbstractSocket::ConnectingState) {
        // A connection attempt counts as pending work, so that its failure gets through to a
        // waiting caller.
        d->pending = true;
    } else if (state == QAbstractSocket::UnconnectedState) {
        // The report is queued: when the socket has connected again in the meantime it is stale
        // and must not end the new connection's telegram.
        if (!s || s->state() == QAbstractSocket::UnconnectedState) {
            // Without this a caller would sleep until its time-out after the connection is gone,
            // and half a telegram would be joined to the first bytes of the next connection.
            d->resetReceivers();
            checkWaitResponse(COMDataContainer::DataStates(), QString());
        }
    }
    emit signalSocketStateChanged(state);
}

// Tells a connection closed by the peer, reported at information level only, from real errors.
// Both paths store the text for getLastErrorMessage and end in checkWaitResponse, except where
// unread data is taken first.
void COMMultiServer::slotError(QAbstractSocket::SocketError error)
{
    emit signalSocketError(error);
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    const QString h = d->host();
    const int p = d->port();

    if (error == QAbstractSocket::RemoteHostClosedError) {
        const qint64 available = s ? s->bytesAvailable() : 0;
        // The peer may have answered and closed at once. The rest is read before the wait is
        // ended, so that a complete answer is not reported as a lost connection.
        if (available > 0) {
            const QString text = QStringLiteral("Connection closed, pending data available (%4 bytes): (%1:%2) (Nr. %3)")
                                     .arg(h)
                                     .arg(p)
                                     .arg(getInternalNumber())
                                     .arg(available);
            {
                QMutexLocker locker(&d->settingsLock);
                d->lastErrorMessage = text;
            }
            slotSignalInfo(COMDataContainer::InfoInformation, text);
            if (d->receiverType == SRVCLDJOB || d->receiverType == SRVUSRJOB)
                slotReadyRead();
            else
                slotReadyReadMLTSVRTLG();
            return;
        }
        const QString text =
            QStringLiteral("Connection closed, no data received: (%1:%2) (Nr. %3)").arg(h).arg(p).arg(getInternalNumber());
        {
            QMutexLocker locker(&d->settingsLock);
            d->lastErrorMessage = text;
        }
        slotSignalInfo(COMDataContainer::InfoInformation, text);
        // 0x30400 is DataClosed (0x20000), DataNoData (0x10000) and DataError (0x400) together.
        checkWaitResponse(COMDataContainer::DataStates(0x30400), text);
        return;
    }

    QString text;
    if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::HostNotFoundError)
        text = QCoreApplication::translate("COMMultiServer", "KRT2048") + QStringLiteral(" / Host: (%1:%2)").arg(h).arg(p);
    else
        text = QStringLiteral("%1 / Host: (%2:%3)").arg(s ? s->errorString() : QString()).arg(h).arg(p);
    {
        QMutexLocker locker(&d->settingsLock);
        d->lastErrorMessage = text;
    }
    slotSignalInfo(COMDataContainer::InfoError, text);
    COMData first;
    bool deliver = false;
    {
        QMutexLocker locker(&d->waitLock);
        // A telegram that has begun to arrive is turned into the error result: a waiting sender
        // takes this record, and an idle channel hands it to the owner.
        if (!d->received.isEmpty()) {
            first = d->received.first();
            first.setDataStates(COMDataContainer::DataError);
            first.setMessage(text);
            deliver = d->actionState == COMMultiServerPrivate::Idle;
        }
    }
    if (deliver)
        emit signalReceiveData(first.getDataStates(), first);
    checkWaitResponse(COMDataContainer::DataError, text);
}

void COMMultiServer::slotSignalInfo(COMDataContainer::InfoState info, const QString &message)
{
    if (info <= getInfoLevel())
        emit signalInfo(info, message);
}

void COMMultiServer::slotForwardError(const QString &xMessage)
{
    slotSignalInfo(COMDataContainer::InfoError, xMessage);
}

// ---------------------------------------------------------------------------------------------
// Accessors

QAbstractSocket::SocketState COMMultiServer::getSocketState() const
{
    // The mirrored value; the socket itself belongs to the channel thread and must not be asked
    // from here.
    return static_cast<QAbstractSocket::SocketState>(d->socketState.load());
}

QString COMMultiServer::getConnectionString() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->connectionString;
}

QUrl COMMultiServer::getUrl() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->url;
}

// Takes effect when the next connection is opened; one that exists stays with its peer.
void COMMultiServer::setUrl(const QUrl &url)
{
    QMutexLocker locker(&d->settingsLock);
    d->url = url;
}

QString COMMultiServer::getLastErrorMessage() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->lastErrorMessage;
}

COMMultiServer::ConType COMMultiServer::getConType() const
{
    return static_cast<ConType>(d->conType.load());
}

COMMultiServer::ConType COMMultiServer::getType() const
{
    return getConType();
}

// Changes the framing of later sends and whether the channel disconnects after an answer. The
// receiver chosen in run stays.
void COMMultiServer::setConType(ConType type)
{
    d->conType = type;
}

int COMMultiServer::getTelegramLength() const
{
    return d->telegramLength;
}

// Sends use the new width at once, but the receiver keeps the old one until it is configured
// again. Set it before connecting if both directions are to agree.
void COMMultiServer::setTelegramLength(int length)
{
    d->telegramLength = length;
}

bool COMMultiServer::getDataConvert() const
{
    return d->dataConvert;
}

void COMMultiServer::setDataConvert(bool on)
{
    d->dataConvert = on;
}

QString COMMultiServer::getUser() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->user;
}

void COMMultiServer::setUser(const QString &user)
{
    QMutexLocker locker(&d->settingsLock);
    d->user = user;
}

QString COMMultiServer::getCustomer() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->customer;
}

void COMMultiServer::setCustomer(const QString &customer)
{
    QMutexLocker locker(&d->settingsLock);
    d->customer = customer;
}

QString COMMultiServer::getSessionID() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->sessionID;
}

void COMMultiServer::setSessionID(const QString &sessionID)
{
    QMutexLocker locker(&d->settingsLock);
    d->sessionID = sessionID;
}

QString COMMultiServer::getMD5() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->md5;
}

void COMMultiServer::setMD5(const QString &md5)
{
    QMutexLocker locker(&d->settingsLock);
    d->md5 = md5;
}

bool COMMultiServer::getBlockDataLogging() const
{
    return d->blockDataLogging;
}

void COMMultiServer::setBlockDataLogging(bool on)
{
    d->blockDataLogging = on;
}

void COMMultiServer::setDeliverKeepAlive(bool on)
{
    d->deliverKeepAlive = on;
}

bool COMMultiServer::getDeliverKeepAlive() const
{
    return d->deliverKeepAlive;
}

bool COMMultiServer::getUseLargeDataSupport() const
{
    return d->largeData;
}

void COMMultiServer::setUseLargeDataSupport(bool on)
{
    // The receivers belong to the channel thread, so a running channel configures them there
    // through a queued call. Before it is ready there is nothing to do, as run reads the flag.
    d->largeData = on;
    if (d->actionState != COMMultiServerPrivate::NotReady)
        QMetaObject::invokeMethod(this, [this] { d->configureReceivers(); }, Qt::QueuedConnection);
}

bool COMMultiServer::getDisableProcessEvents() const
{
    return d->disableProcessEvents;
}

void COMMultiServer::setDisableProcessEvents(bool on)
{
    // Affects the waits in closeChannel and the synchronous send; waitReady and disconnectChannel
    // handle events regardless.
    d->disableProcessEvents = on;
}

void COMMultiServer::setIsInitialTelegramm(bool on)
{
    d->initialTelegram = on;
}

bool COMMultiServer::isInitialTelegramm() const
{
    return d->initialTelegram;
}

// Builds the login header of 10 + 10 + 9 + 10 = 39 characters. leftJustified pads short fields,
// "AB" becoming "AB" and eight blanks, but does not cut long ones: a longer field would shift all
// that follow, so callers keep to the widths.
void COMMultiServer::setTelegram(const QString &field1, const QString &field2, const QString &field3,
                                 const QString &field4)
{
    QMutexLocker locker(&d->settingsLock);
    d->header.clear();
    d->header += field1.leftJustified(10, QLatin1Char(' '));
    d->header += field2.leftJustified(10, QLatin1Char(' '));
    d->header += field3.leftJustified(9, QLatin1Char(' '));
    d->header += field4.leftJustified(10, QLatin1Char(' '));
}

QString COMMultiServer::getTelegram() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->header;
}

int COMMultiServer::getConnectionTimeout() const
{
    return d->connectionTimeout;
}

int COMMultiServer::getTransferTimeout() const
{
    return d->transferTimeout;
}

int COMMultiServer::getInitThreadTimeout() const
{
    return d->initThreadTimeout;
}

int COMMultiServer::getKeepAliveInterval() const
{
    return d->keepAliveInterval;
}

QNetworkProxy::ProxyType COMMultiServer::getProxyType() const
{
    return d->proxyType;
}

QString COMMultiServer::getExternalCodec() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->codecExt;
}

QString COMMultiServer::getInternalCodec() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->codecInt;
}

bool COMMultiServer::getStxEtx() const
{
    return d->stxEtx;
}

bool COMMultiServer::getDeleteZipFlag() const
{
    return d->deleteZipFlag;
}

bool COMMultiServer::getSendZipped() const
{
    return d->sendZipped;
}

bool COMMultiServer::getSsl() const
{
    return d->ssl;
}

bool COMMultiServer::getAutoConnect() const
{
    return d->autoConnect;
}

void COMMultiServer::setMaxTelegramSize(qint64 bytes)
{
    // 0 and negative sizes become 1.
    COMMultiServerPrivate::sMaxTelegramSize = qMax<qint64>(1, bytes);
}

qint64 COMMultiServer::getMaxTelegramSize()
{
    return COMMultiServerPrivate::sMaxTelegramSize;
}

void COMMultiServer::setSslLegacyMode(bool on)
{
    ZAVSSLSocket::setLegacyMode(on);
}

bool COMMultiServer::getSslLegacyMode()
{
    return ZAVSSLSocket::getLegacyMode();
}

void COMMultiServer::setConnectPause(int ms)
{
    // Negative values become 0, which means no pause.
    COMMultiServerPrivate::sConnectPause = qMax(0, ms);
}

int COMMultiServer::getConnectPause()
{
    return COMMultiServerPrivate::sConnectPause;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool COMMultiServer::sendData(COMData data)
{
    return sendData(data, getConType());
}

// True means queued, not sent: a later failure shows up in the information signals and in the
// states of the data. The call does not wait for the action lock, so it is refused while another
// thread's request holds it.
bool COMMultiServer::sendData(COMData data, ConType type)
{
    if (!d->waitReady()) {
        slotSignalInfo(COMDataContainer::InfoInformation, kNotInitialized);
        return false;
    }
    if (!d->actionLock.tryLock()) {
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return false;
    }
    const int state = d->actionState;
    if (state != COMMultiServerPrivate::Idle && state != COMMultiServerPrivate::SyncSend) {
        slotSignalInfo(COMDataContainer::InfoInformation, kBusy);
        d->actionLock.unlock();
        return false;
    }
    if (!isRunning()) {
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Unable to send data. Thread was not started yet."));
        d->actionLock.unlock();
        return false;
    }
    // Raised before the signal, so that a direct send sees the queued telegram and does not
    // overtake it; slotSendData lowers it again.
    ++d->queuedSends;
    emit signalSendData(data, type);
    d->actionLock.unlock();
    return true;
}

COMData COMMultiServer::sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    return sendData(data, getConType(), ms, flags);
}

// Sends and blocks until the channel thread reports an answer, an error or the end of the
// connection. The action lock is held all the while, so requests run one after another. The answer
// is the first entry of the received list; what came after it goes to the owner through the
// deliver queue.
COMData COMMultiServer::sendData(COMData data, ConType type, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    if (!d->waitReady()) {
        slotSignalInfo(COMDataContainer::InfoInformation, kNotInitialized);
        return errorData(COMDataContainer::DataError, kNotInitialized);
    }
    if (ms == 0) {
        // Nothing would ever end such a wait on a host that does not answer.
        const QString text = QStringLiteral("Unable to send data. A time-out of 0 ms is not allowed.");
        slotSignalInfo(COMDataContainer::InfoInformation, text);
        return errorData(COMDataContainer::DataError, text);
    }
    // The channel's own thread has to read the answer, so waiting in it could not end well before
    // the time-out.
    if (QThread::currentThread() == this) {
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return errorData(COMDataContainer::DataError, kOtherAction);
    }
    if (!d->actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX)))) {
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return errorData(COMDataContainer::DataError, kOtherAction);
    }
    const int state = d->actionState;
    if (state != COMMultiServerPrivate::Idle && state != COMMultiServerPrivate::SyncSend) {
        slotSignalInfo(COMDataContainer::InfoInformation, kBusy);
        d->actionLock.unlock();
        return errorData(COMDataContainer::DataError, kBusy);
    }

    // Put back after the wait. The 80 percent are worked out in two parts so that no product
    // overflows: for 1005 ms, 100 * 8 = 800 plus 5 * 8 / 10 = 4 gives 804.
    const int savedConnectionTimeout = d->connectionTimeout;
    // Connecting may take only part of the time, so that some is left for the answer.
    d->connectionTimeout = static_cast<int>(qMin<unsigned long>(ms / 10 * 8 + (ms % 10) * 8 / 10, INT_MAX));
    // Wake-ups meant for earlier waits are forgotten.
    d->drainWakePipe(true);
    {
        QMutexLocker locker(&d->waitLock);
        // Both change in one step and before anything is sent, so that a fast answer is neither
        // overlooked nor taken for a telegram of the owner's.
        d->woken = false;
        d->actionState = COMMultiServerPrivate::SyncSend;
    }
    d->waitStart = COMMultiServerPrivate::nowMs();
    // The direct way comes first; when it declines, nothing has been written and the whole
    // telegram goes to the channel thread.
    if (!d->sendDirect(data, type)) {
        ++d->queuedSends;
        emit signalSendData(data, type);
    }

    COMData result;
    bool haveResult = false;
    bool woken = false;
    {
        QMutexLocker locker(&d->waitLock);
        for (;;) {
            if (d->woken)
                break;
            // waitStart is read anew in each round, because a fresh connection and incoming data
            // both move it forward.
            const qint64 waited = COMMultiServerPrivate::nowMs() - d->waitStart;
            if (waited > static_cast<qint64>(ms))
                break;
            locker.unlock();
            // With a limit of 1000 ms and 950 ms gone the slice is 51 ms: the extra millisecond
            // carries the wait past the limit, so that the test above ends the loop.
            d->waitForWakeUp(qMin<qint64>(200, static_cast<qint64>(ms) - waited + 1));
            locker.relock();
            // The channel thread has ended, so no answer can come any more.
            if (!d->socketAlive) {
                const QString text = QStringLiteral("Undefined error: Socket no longer valid. Abort sendData().");
                slotSignalInfo(COMDataContainer::InfoInformation, text);
                result = errorData(COMDataContainer::DataError, text);
                haveResult = true;
                break;
            }
            // Keeps the caller's event loop alive during the wait; its slots may run inside this
            // call, so the caller must expect its own state to change.
            if (!d->woken && !d->disableProcessEvents) {
                locker.unlock();
                QCoreApplication::processEvents(flags);
                locker.relock();
            }
        }
        woken = d->woken;
    }
    d->connectionTimeout = savedConnectionTimeout;

    const QString h = d->host();
    const int p = d->port();
    const int seconds = static_cast<int>(ms / 1000);
    bool flush = false;
    {
        QMutexLocker locker(&d->waitLock);
        if (!haveResult) {
            // The sources are tried in order: a received record, an error the send slot put on the
            // sent data, a wake-up without data, and last the time-out.
            if (!d->received.isEmpty()) {
                result = d->received.takeFirst();
                if (!woken) {
                    result.setMessage(QStringLiteral("Timeout error 1 (No data within %4 sec.). Host: (%1:%2) (Nr. %3)")
                                          .arg(h)
                                          .arg(p)
                                          .arg(getInternalNumber())
                                          .arg(seconds));
                    // 0x8400 is DataTimeout (0x8000) with DataError (0x400); the part of the
                    // telegram that did arrive stays in the record.
                    result.setDataStates(COMDataContainer::DataStates(0x8400));
                }
            } else if (data.getDataStates() & COMDataContainer::DataError) {
                result = errorData(data.getDataStates(), data.getMessage());
            } else if (woken) {
                // 0x10400 is DataNoData (0x10000) with DataError (0x400): the wait was ended, but
                // nothing had arrived.
                result = errorData(COMDataContainer::DataStates(0x10400),
                                   QStringLiteral("No data received. Host: (%1:%2) (Nr. %3)").arg(h).arg(p).arg(getInternalNumber()));
            } else {
                result = errorData(COMDataContainer::DataStates(0x8400),
                                   QStringLiteral("Timeout error (No data within %4 sec.). Host: (%1:%2) (Nr. %3)")
                                       .arg(h)
                                       .arg(p)
                                       .arg(getInternalNumber())
                                       .arg(seconds));
            }
        }
        // Telegrams that came after the answer while the caller waited go to the owner instead
        // of being dropped.
        for (int i = 0; i < d->received.size();) {
            // Finished telegrams move to the deliver queue. One still arriving stays listed, and
            // the receiver hands it out when it ends. The index moves only where nothing was
            // taken, as takeAt closes the gap.
            const COMDataContainer::DataStates st = d->received.at(i).getDataStates();
            if (st & (COMDataContainer::DataComplete | COMDataContainer::DataError)) {
                d->deliverQueue.append(d->received.takeAt(i));
                flush = true;
            } else {
                ++i;
            }
        }
        // Set under the same lock as the queueing, on which receiverFinished relies when it
        // decides who delivers a telegram.
        d->actionState = COMMultiServerPrivate::Idle;
    }
    // Queued, so that these telegrams are signalled from the channel thread like all others.
    if (flush)
        QMetaObject::invokeMethod(this, [this] { d->flushDeliverQueue(); }, Qt::QueuedConnection);
    d->actionLock.unlock();
    return result;
}

void COMMultiServer::slotSendData(COMData data)
{
    slotSendData(data, getConType());
}

// Does one queued send in the channel thread: connect if the socket is unconnected, frame the
// data, write it, then log. Failures before the write go through the local fail, which marks the
// data and wakes a waiting sender; a failed write does its own reporting at the end.
void COMMultiServer::slotSendData(COMData data, ConType type)
{
    // A scope guard, not an owner: its deleter only lowers the count of queued sends, on every way
    // out of the slot, and leaves the private object alone.
    const std::unique_ptr<COMMultiServerPrivate, void (*)(COMMultiServerPrivate *)> done(
        d.get(), [](COMMultiServerPrivate *p) { p->queuedSendDone(); });
    d->pending = true;
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    const QString h = d->host();
    const int p = d->port();
    auto fail = [&](const QString &text) {
        slotSignalInfo(COMDataContainer::InfoError, text);
        data.setMessage(text);
        data.setDataStates(COMDataContainer::DataError);
        checkWaitResponse(COMDataContainer::DataError, text);
    };
    if (!s) {
        fail(QStringLiteral("Undefined error: Socket no longer valid. Abort sendData()."));
        return;
    }

    if (s->state() == QAbstractSocket::UnconnectedState) {
        if (h.isEmpty()) {
            // Nobody to ask: said so, instead of the resolver's "Host not found" for no name.
            fail(QStringLiteral("No host is set up for this connection, nothing sent / Host: (%1:%2)").arg(h).arg(p));
            return;
        }
        // Without automatic connecting only data marked as an initial telegram may open the
        // connection, so a lost login is not silently replaced.
        if (!d->autoConnect && !data.isInitialTelegram()) {
            fail(QStringLiteral("Error: Socket not connected, cannot send data. / Host: (%1:%2)").arg(h).arg(p));
            return;
        }
        // Remains of the last connection are dropped and changed settings picked up before the
        // first new byte can arrive.
        d->resetReceivers();
        d->configureReceivers();
        d->socket->connectToHost(h, static_cast<quint16>(qMax(0, p)), QIODevice::ReadWrite, QString());
        if (COMMultiServerPrivate::sConnectPause > 0)
            QThread::msleep(static_cast<unsigned long>(COMMultiServerPrivate::sConnectPause.load()));
        const int limit = d->connectionTimeout;
        QElapsedTimer connecting;
        connecting.start();
        if (!d->awaitConnectAttempt(s, limit)) {
            // Puts the socket back to unconnected, where the next send can start afresh.
            s->abort();
            fail(QStringLiteral("Connection attempt given up, the channel ends / Host: (%1:%2)").arg(h).arg(p));
            return;
        }
        // The rest of the time-out, at least 1 ms where the wait has its end: a connection the
        // wait above saw made is taken at once.
        const int rest = limit <= 0 ? limit : int(qMax<qint64>(1, limit - connecting.elapsed()));
        if (!d->socket->waitForConnected(rest)) {
            const QString text = QStringLiteral("%1 / Host: (%2:%3)").arg(s->errorString()).arg(h).arg(p);
            // Leave the socket unconnected, so that the next send starts a fresh connection.
            s->abort();
            fail(text);
            return;
        }
        d->socketState = s->state();
        d->setLowDelay(s);
        // Each connection has a new descriptor, so the duplicate for direct sends is renewed.
        if (s->state() == QAbstractSocket::ConnectedState)
            d->trackDescriptor(s->socketDescriptor());
        slotSignalInfo(COMDataContainer::InfoInformation,
                       QStringLiteral("Connection established. Host: (%1:%2) (Nr. %3)").arg(h).arg(p).arg(getInternalNumber()));
        // A new connection has to introduce itself again, whatever the last one had already sent.
        if (type == MLTCLDTLG || type == MLTUSRTLG)
            d->initialTelegram = true;
        // The time spent on connecting is not taken from the time for the answer.
        d->waitStart = COMMultiServerPrivate::nowMs();
    }

    QByteArray bytes;
    // Remembered for the log text below, which treats a telegram with a login header differently
    // from one with a length field.
    const bool wasInitial = d->initialTelegram;
    int headerLength = 0;
    if (getCOMOptions() == COMOptions(ServiceRequest)) {
        bytes = data.getData();
    } else if (type == MLTCLDTLG || type == MLTUSRTLG || type == MLTRAWTLG) {
        // Only a payload too long for a decimal length field gets here with a negative result;
        // nothing has been written then.
        if (createMultiServerTelegramm(data, bytes, type) < 0) {
            fail(QStringLiteral("Unable to send data. %1 bytes do not fit a length field of %2 digits. Host: (%3:%4)")
                     .arg(data.getData().size())
                     .arg(d->telegramLength.load())
                     .arg(h)
                     .arg(p));
            return;
        }
        if (wasInitial && type != MLTRAWTLG) {
            QMutexLocker locker(&d->settingsLock);
            headerLength = d->header.toLatin1().size();
        }
    } else if (type == SRVCLDJOB || type == SRVUSRJOB) {
        createServiceRequestTelegramm(data, bytes, type);
    } else {
        fail(QStringLiteral("Unknown channel type"));
        return;
    }

    qint64 written = 0;
    const bool sent = d->writeQueued(s, bytes, &written);

    QString dump;
    // The text copy of the telegram is made only for an error or at detail level, since decoding
    // and masking a large one costs time on every send.
    const bool detail = getInfoLevel() >= COMDataContainer::InfoDetail;
    if (!sent || detail) {
        if (d->blockDataLogging) {
            dump = QStringLiteral(" -> data logging blocked");
        } else {
            // The masking works on this copy; the bytes that were sent stay as they are.
            QByteArray shown = bytes;
            if (headerLength > 0) {
                bool withToken = false;
                QString header;
                {
                    QMutexLocker locker(&d->settingsLock);
                    header = d->header;
                }
                // The payload begins after the header and its ten length digits: at 39 + 10 = 49
                // when all four header fields keep to their widths.
                if (ComInternal::isLoginHeader(header, &withToken))
                    ComInternal::maskLoginTelegram(shown, headerLength + 10, withToken);
            } else if (d->telegramLength == -1 && !wasInitial && shown.size() >= 4
                       && (type == MLTCLDTLG || type == MLTUSRTLG || type == MLTRAWTLG)
                       && getCOMOptions() != COMOptions(ServiceRequest)) {
                // The binary length means nothing as text.
                shown.remove(d->stxEtx ? 1 : 0, 4);
            }
            dump = QStringLiteral("\nData: START>>") + ComInternal::maskXmlSecrets(d->externalCodec()->toUnicode(shown))
                   + QStringLiteral("<<END");
        }
    }
    if (sent) {
        if (detail)
            slotSignalInfo(COMDataContainer::InfoDetail,
                           QStringLiteral("Data sent (Written: %1/%2 Bytes)").arg(written).arg(bytes.size()) + dump);
        // Cleared only after a successful write; a failed first telegram leaves the header due for
        // the next try.
        if (type == MLTUSRTLG)
            d->initialTelegram = false;
    } else {
        const QString text = QStringLiteral("Unable to send data. %1 / Host: (%2:%3)").arg(s->errorString()).arg(h).arg(p) + dump;
        slotSignalInfo(COMDataContainer::InfoError, text);
        checkWaitResponse(COMDataContainer::DataError, text);
    }
}

// Frames the payload in one of two forms: login header, ten length digits and payload, or an
// optional 0x02, the length field, the payload and an optional 0x03. Returns the payload's length
// without the frame, or -1 with nothing in out when the length has too many digits.
int COMMultiServer::createMultiServerTelegramm(COMData data, QByteArray &out, ConType type)
{
    out.clear();
    QByteArray payload = data.getData();
    // Reads the payload as Latin-1 and encodes it for the host. It must come before the length is
    // taken: one byte above 127 becomes two in UTF-8.
    if (d->dataConvert)
        payload = encodeText(d->externalCodec(), QString::fromLatin1(payload.constData(), payload.size()));
    const int length = payload.size();

    if (d->initialTelegram && type != MLTRAWTLG) {
        QString header;
        {
            QMutexLocker locker(&d->settingsLock);
            header = d->header;
        }
        out.reserve(header.size() + 10 + length);
        out.append(header.toLatin1());
        // The width is fixed in this form, so 123 bytes give "0000000123".
        out.append(QByteArray::number(length).rightJustified(10, '0'));
        out.append(payload);
        return length;
    }

    const int width = d->telegramLength;
    QByteArray field;
    // With width 4, 123 bytes give "0123", while 10000 bytes need five digits and are refused.
    if (width > 0) {
        field = QByteArray::number(length);
        // A length that does not fit the field would make the host cut the stream wrongly.
        if (field.size() > width)
            return -1;
        field = field.rightJustified(width, '0');
    } else if (width == -1) {
        field.resize(4);
        // Most significant byte first: 300 becomes 00 00 01 2C.
        qToBigEndian<qint32>(length, reinterpret_cast<uchar *>(field.data()));
    }
    out.reserve(2 + field.size() + length);
    if (d->stxEtx)
        out.append('\x02');
    out.append(field);
    out.append(payload);
    if (d->stxEtx && !d->initialTelegram)
        out.append('\x03');
    return length;
}

// Wraps the payload in one XML element and appends it to out, so callers pass an empty array.
// Unlike the other builder it returns the size of the whole request. The payload goes in as it is
// unless conversion is on, so its sender has to supply it in the external codec.
int COMMultiServer::createServiceRequestTelegramm(COMData data, QByteArray &out, ConType type)
{
    QString user, session, md5, codecName;
    {
        QMutexLocker locker(&d->settingsLock);
        user = d->user;
        session = d->sessionID;
        md5 = d->md5;
        codecName = d->codecExt;
    }
    QTextCodec *codec = d->externalCodec();
    QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>").arg(codecName);
    // Values set by the owner are escaped, or a quote in a user name would end its attribute
    // early.
    head += QStringLiteral("<KRTSRVRQS jobtype=\"%1\" zip=\"0\" user=\"%2\" session=\"%3\" date=\"%4\"")
                .arg(type == SRVUSRJOB ? QStringLiteral("USR") : QStringLiteral("CLD"))
                .arg(user.toHtmlEscaped())
                .arg(session.toHtmlEscaped())
                .arg(ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    if (!md5.isEmpty())
        head += QStringLiteral(" md5=\"%1\"").arg(md5.toHtmlEscaped());
    head += QLatin1Char('>');

    QByteArray payload = data.getData();
    if (d->dataConvert)
        payload = encodeText(codec, QString::fromLatin1(payload.constData(), payload.size()));
    out.append(encodeText(codec, head));
    out.append(payload);
    out.append(encodeText(codec, QStringLiteral("</KRTSRVRQS>")));
    return out.size();
}

// The one place where waits end, called in the channel thread after a finished telegram, an error,
// a closed connection or a disconnect. With an action under way and work pending it settles the
// result, closes one-request connections and wakes the caller. On an idle channel it only empties
// the received list.
void COMMultiServer::checkWaitResponse(COMDataContainer::DataStates states, const QString &text)
{
    if (d->actionState != COMMultiServerPrivate::Idle && d->pending) {
        bool disconnectNow = false;
        {
            QMutexLocker locker(&d->waitLock);
            if (d->actionState == COMMultiServerPrivate::SyncSend) {
                // An error record is added only where nothing has arrived; otherwise the record
                // already listed is the result.
                if ((states & COMDataContainer::DataError) && d->received.isEmpty())
                    d->received.append(errorData(states, text));
                const int type = d->conType;
                disconnectNow = (type == MLTCLDTLG || type == SRVCLDJOB) && d->socket && d->socket->socket();
            }
        }
        // Done without the wait lock: waiting for the disconnect can raise readyRead, and the
        // receiver callbacks it leads to take that lock themselves.
        if (disconnectNow) {
            // These hosts answer one request per connection.
            QAbstractSocket *s = d->socket->socket();
            s->disconnectFromHost();
            const bool down = s->state() == QAbstractSocket::UnconnectedState
                              || s->waitForDisconnected(d->connectionTimeout);
            if (!down)
                slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Disconnection error. %1 / Host: (%2:%3)")
                                                                .arg(s->errorString())
                                                                .arg(d->host())
                                                                .arg(d->port()));
            else
                slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Disconnected"));
        }
        // Cleared before the caller wakes: its next send may set it again at once.
        d->pending = false;
        d->wakeCaller();
    }
    {
        // A synchronous sender still has to take its answer from the list. In any other state the
        // telegrams have been signalled already or belong to a channel that is going down.
        QMutexLocker locker(&d->waitLock);
        if (d->actionState != COMMultiServerPrivate::SyncSend)
            d->received.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void COMMultiServer::slotReadyReadMLTSVRTLG()
{
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    if (!s) {
        slotSignalInfo(COMDataContainer::InfoError,
                       QStringLiteral("slotReadyReadMLTSVRTLG(): Socket object was deleted, no data is received."));
        return;
    }
    // Exceptions are turned into information texts here, since they must not pass through Qt's
    // event loop.
    try {
        // Reads until nothing is left: readyRead announces new data only, so bytes left behind
        // would lie there until the peer sends more.
        while (d->readChunk(s))
            d->multiServerReceiver.feed(d->readBuffer);
    } catch (const std::exception &e) {
        slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error! Exception occured: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error! Unknown exception occured."));
    }
}

// The counterpart for the two service-request types; it also runs from slotError, to take what a
// closed connection left behind.
void COMMultiServer::slotReadyRead()
{
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    if (!s) {
        slotSignalInfo(COMDataContainer::InfoError,
                       QStringLiteral("slotReadyRead: Error reading socket, Bytes available were %1 (Nr. %2)")
                           .arg(0)
                           .arg(getInternalNumber()));
        return;
    }
    const qint64 available = s->bytesAvailable();
    // Reached when an earlier run of the slot has already read everything.
    if (available <= 0) {
        slotSignalInfo(COMDataContainer::InfoDetail,
                       QStringLiteral("slotReadyRead: No bytes available: %1 bytes (Nr. %2)// Leaving slotReadyRead() without doing anything.")
                           .arg(available)
                           .arg(getInternalNumber()));
        return;
    }
    try {
        // The first read stands apart from the loop so that announced bytes which cannot be read
        // are reported; later on, false is just the normal end.
        if (!d->readChunk(s)) {
            slotSignalInfo(COMDataContainer::InfoDetail,
                           QStringLiteral("slotReadyRead: Error reading socket, Bytes available were %1 (Nr. %2)")
                               .arg(available)
                               .arg(getInternalNumber()));
            return;
        }
        do {
            d->serviceReceiver.feed(d->readBuffer);
        } while (d->readChunk(s));
    } catch (const std::exception &e) {
        slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error! Exception occured: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error! Unknown exception occured."));
    }
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

void COMMultiServer::setKeepAliveEnabled(bool on)
{
    // A timer can be started and stopped only in its own thread, so the request travels there as a
    // signal.
    emit signalKeepAliveEnabled(on);
}

void COMMultiServer::setKeepAliveTelegram(const QByteArray &telegram)
{
    QMutexLocker locker(&d->settingsLock);
    // Kept as a template: "%DATETIME%" in it is filled in anew for each telegram that is sent.
    d->keepAliveTelegram = telegram;
}

void COMMultiServer::slotSetKeepAliveEnabled(bool on)
{
    // There is no timer when the connection string gave no interval above 0; enabling keep-alive
    // then has no effect.
    if (!d->keepAliveTimer)
        return;
    // Enabling it again while it runs restarts the interval.
    if (on)
        d->keepAliveTimer->start();
    else
        d->keepAliveTimer->stop();
}

// Runs in the channel thread at each interval and never opens a connection: on an unconnected
// socket the timer stops itself.
void COMMultiServer::slotKeepAliveTimeout()
{
    QAbstractSocket *s = d->socket ? d->socket->socket() : nullptr;
    if (!s || s->state() == QAbstractSocket::UnconnectedState) {
        // The owner enables keep-alive again once it has reconnected.
        if (d->keepAliveTimer)
            d->keepAliveTimer->stop();
        return;
    }
    QByteArray telegram;
    {
        QMutexLocker locker(&d->settingsLock);
        telegram = d->keepAliveTelegram;
    }
    // Works on the local copy, so the template keeps its placeholder. The ten characters become
    // nineteen before the length field is computed.
    telegram.replace("%DATETIME%", ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1());
    // Goes the queued way and does not block: while a synchronous send holds the action lock, the
    // telegram is refused and the next interval tries again.
    sendData(COMData(telegram, false), getConType());
}
