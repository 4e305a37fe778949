/*
 * Keeps one logon to the multi-server alive and turns the containers that arrive over it into
 * print-job records for the rest of the program. Control runs from establishConnection through
 * createMultiServer, startMultiServer and tryConnection to sendLogin; the answer comes back
 * through incomingData, which goes by mConState to hand a container to the logon check or to the
 * job intake. That state is shared by the timers, the socket events and the closing code, so it
 * has to be set before a step that tests it. Failures end in a timed reconnect, in ConRemoved or,
 * in GUI mode before a first success, in an error signal. The intake owns one job record at a time
 * and passes copies of it on by signal.
 */
#include "outqconnection.h"

#include "commultiserver.h"
#include "logmodule.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavclock.h"
#include "zavconfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

// Counts for the whole process, not per connection, and is atomic because connections may live in
// different threads.
std::atomic<int> gErrorJobCounter{1};

// A static inside a function is built on first use, and the language guarantees that this happens
// once even if two threads arrive together.
QMutex &timingsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out the shared object itself, so the caller must hold timingsMutex() for as long as it
// uses the reference.
OutqConnection::Timings &storedTimings()
{
    static OutqConnection::Timings t;
    return t;
}

// Escapes in one pass over the input, so the ampersands it writes are not escaped again: a<b&c
// becomes a&lt;b&amp;c. The reserved size is only the lower bound; the result grows with the
// replacements.
QByteArray xmlEscaped(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Starts without a channel; establishConnection makes one later. The job counter belongs to the
// caller: it is read here but not deleted, and may be null, in which case jobs get the number 0.
OutqConnection::OutqConnection(qint64 *jobCounter, QObject *owner) : QObject(owner), mJobCounter(jobCounter), mOwner(owner)
{
    setKind(PrtMngConnection);
    connectToOwner();
}

// Takes over a channel that already exists instead of creating one. From here on the channel is
// closed and deleted by this object.
OutqConnection::OutqConnection(COMMultiServer *channel, qint64 *jobCounter, QObject *owner)
    : QObject(owner), mJobCounter(jobCounter), mMultiServer(channel), mOwner(owner)
{
    setKind(PrtSvrConnection);
    connectToOwner();
    TYPHORLOG(INFO) << "New Printserver Outq-Connection created " << mPrtMngName << " " << mOutqId;
    if (channel) {
        // Queued, so the handler runs from this object's event loop. handleIntake may wait for the
        // channel's thread to end, which a direct call out of that very thread could not do.
        connect(channel, &COMMultiServer::signalReceiveData, this, &OutqConnection::incomingData, Qt::QueuedConnection);
        connect(channel, &COMMultiServer::signalInfo, this, &OutqConnection::comInfo, Qt::QueuedConnection);
        connect(channel, &COMMultiServer::signalSocketStateChanged, this, &OutqConnection::stateChanged,
                Qt::QueuedConnection);
    }
}

OutqConnection::OutqConnection(int type, const QString &prtMngName, const QByteArray &outq, qint64 *jobCounter,
                               QObject *owner)
    : QObject(owner), mJobCounter(jobCounter), mOutqId(outq), mPrtMngName(prtMngName), mOwner(owner)
{
    setKind(OutqConnectionType(type));
    connectToOwner();
}

// Ends the channel first, then frees a job record that was still being received. Both may be null.
OutqConnection::~OutqConnection()
{
    if (mMultiServer) {
        mMultiServer->closeChannel(1000, false);
        // A deferred delete needs an event loop in the multi-server's thread; where none will run
        // any more (a finished thread, the end of the application) it would leak with its thread.
        QThread *home = mMultiServer->thread();
        // home is the thread the multi-server object lives in, which need not be the thread that
        // it runs itself; the deferred delete is carried out by the former.
        const bool loopAhead = home && !home->isFinished() && QCoreApplication::instance()
                               && !QCoreApplication::closingDown()
                               && (home->isRunning() || home == QCoreApplication::instance()->thread());
        if (loopAhead)
            mMultiServer->deleteLater();
        else
            delete mMultiServer.data();
        mMultiServer = nullptr;
    }
    mConState = ConDisconnected;
    delete mPrtJob;
}

// The kind is held twice, as the enum and as a number, and both are set together here so that they
// cannot drift apart.
void OutqConnection::setKind(OutqConnectionType type)
{
    mConnectionType = type;
    mHandlingKind = int(type);
}

// The owner is known only as a QObject, so its slot is looked up by name. An owner without
// slotConnectionChanged() is left unconnected instead of causing a failed connect at run time.
void OutqConnection::connectToOwner()
{
    mConfig = TyphorCTRL::instanceConfig();
    if (mOwner && mOwner->metaObject()->indexOfSlot("slotConnectionChanged()") >= 0)
        connect(this, SIGNAL(signConnectionChanged()), mOwner, SLOT(slotConnectionChanged()));
}

// New values do not reach timers that already exist for the watchdog and the reconnect, since
// their intervals are set when they are created. The logon timers take them with the next attempt,
// and the close delay with its next use.
void OutqConnection::setTimings(const Timings &timings)
{
    QMutexLocker lock(&timingsMutex());
    storedTimings() = timings;
}

// Returns a copy made under the lock, so callers can read the values without holding it.
OutqConnection::Timings OutqConnection::timings()
{
    QMutexLocker lock(&timingsMutex());
    return storedTimings();
}

// fetch_add gives the value before the increase, so the first error job gets 1, the next 2.
int OutqConnection::nextErrorJobNumber()
{
    return gErrorJobCounter.fetch_add(1);
}

// The cast fails for a plain QCoreApplication and also when no application object exists; both
// count as not GUI.
bool OutqConnection::isGuiMode()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

bool OutqConnection::isReconnectPending() const
{
    return mReconnectTimer && mReconnectTimer->isActive();
}

bool OutqConnection::isWatchdogActive() const
{
    return mConTimeoutTimer && mConTimeoutTimer->isActive();
}

// Asks the socket, not mConState, because the two can differ: a print session stays in
// ConConnected after its socket has dropped.
bool OutqConnection::isFeedbackChannelConnected() const
{
    return mMultiServer && mMultiServer->getSocketState() == QAbstractSocket::ConnectedState;
}

bool OutqConnection::sendFeedback(const QByteArray &data)
{
    return mMultiServer && mMultiServer->sendData(COMData(data, false), COMMultiServer::MLTUSRTLG);
}

// ---------------------------------------------------------------------------------------------
// Channel and logon

COMMultiServer *OutqConnection::createMultiServer(OutqConnectionType type, QString prtMngName, QByteArray outq)
{
    // The timers are made once and survive a change of channel. Making them anew for each channel
    // would leave the old ones firing on the same slots.
    if (!mConTimeoutTimer) {
        // Not a single-shot timer: it fires again after each interval until it is stopped, or
        // starts its interval afresh when restarted by traffic from the host.
        mConTimeoutTimer = new QTimer(this);
        mConTimeoutTimer->setInterval(timings().watchdog);
        connect(mConTimeoutTimer.data(), &QTimer::timeout, this, &OutqConnection::slotConTimerTimedOut);
        connect(this, &OutqConnection::signStopConTimeoutTimer, mConTimeoutTimer.data(), &QTimer::stop);
    }
    if (!mReconnectTimer) {
        // Fires once per start, so a failed attempt has to start it again if another one is
        // wanted.
        mReconnectTimer = new QTimer(this);
        mReconnectTimer->setSingleShot(true);
        mReconnectTimer->setInterval(timings().reconnect);
        connect(mReconnectTimer.data(), &QTimer::timeout, this, &OutqConnection::tryConnection);
    }
    setKind(type);
    mPrtMngName = prtMngName;
    mOutqId = outq;
    // Also leads out of ConDisconnected, which closeConnection leaves behind. Without this reset
    // tryConnection would refuse to log on over the new channel.
    mConState = ConNotConnected;
    const QString connection = buildConnectionString(prtMngName, 5000);
    TYPHORLOG(INFO) << "Start multiserver connection: " << connection;
    auto *channel = new COMMultiServer(COMChannel::MultiServer, connection);
    channel->setInfoLevel(COMDataContainer::InfoDetail);
    // The host's keep-alive answers are confirmed and restart the watchdog.
    channel->setDeliverKeepAlive(true);
    mMultiServer = channel;
    // What was remembered about the bytes of the previous channel must not affect how the first
    // bytes of the new one are logged.
    mReceivedLog.clear();
    return channel;
}

bool OutqConnection::startMultiServer()
{
    // The thread is started before the logon because the LOGIN is handed to it. A false result
    // does not mean that the attempt was given up: after a refused LOGIN the retry timer may
    // already be running.
    if (!mMultiServer)
        return false;
    mMultiServer->start(QThread::InheritPriority);
    mMultiServer->setTelegram(QStringLiteral("KRTPRT"), QStringLiteral("PRTMNG"), QStringLiteral("V01R01M01"),
                              QStringLiteral("PRTOUTQ"));
    return tryConnection();
}

void OutqConnection::establishConnection()
{
    // A print session has no separate manager name; its queue id serves as both.
    if (mConnectionType == PrintSessionOutq)
        mPrtMngName = QString::fromLatin1(mOutqId);
    // An existing channel is used again, and starting its running thread once more has no effect.
    // This is the path the watchdog takes while a logon is under way.
    if (!mMultiServer) {
        COMMultiServer *channel = createMultiServer(mConnectionType, mPrtMngName, mOutqId);
        // For a print manager connection the received data goes straight to the owner's slot,
        // while information and socket changes still come here. The connect by name is needed
        // because the owner's type is not known.
        QObject *receiver = (mConnectionType == PrtMngConnection && mOwner) ? mOwner : this;
        if (receiver == this)
            connect(channel, &COMMultiServer::signalReceiveData, this, &OutqConnection::incomingData,
                    Qt::QueuedConnection);
        else
            connect(channel, SIGNAL(signalReceiveData(COMDataContainer::DataStates, COMData)), receiver,
                    SLOT(incomingData(COMDataContainer::DataStates, COMData)), Qt::QueuedConnection);
        connect(channel, &COMMultiServer::signalInfo, this, &OutqConnection::comInfo, Qt::QueuedConnection);
        connect(channel, &COMMultiServer::signalSocketStateChanged, this, &OutqConnection::stateChanged,
                Qt::QueuedConnection);
    }
    if (startMultiServer())
        TYPHORLOG(INFO) << "Start multiserver connection for Vovevovivaru " << mPrtMngName << " with Outq " << mOutqId;
    else
        TYPHORLOG(FATAL) << "COMPlugin multiserver connection not created";
}

// The kind decides which name goes where. With manager PM1 and queue Q1, PrtMngOutq sends session
// Q1, manager PM1 and queue Q1; PrintSessionOutq sends Q1 three times; other kinds send PM1 as
// session and manager with an empty queue. Characters of the manager name outside Latin-1 are lost
// in the conversion.
QByteArray OutqConnection::loginTelegram() const
{
    const QByteArray name = mPrtMngName.toLatin1();
    QByteArray session = name;
    QByteArray prtmng = name;
    QByteArray outqId;
    if (mConnectionType == PrtMngOutq) {
        session = mOutqId;
        outqId = mOutqId;
    } else if (mConnectionType == PrintSessionOutq) {
        session = mOutqId;
        prtmng = mOutqId;
        outqId = mOutqId;
    }
    return buildLoginRequest(int(mConnectionType), session, prtmng, outqId);
}

// The three names land in an attribute and in element text, so they are escaped: a session A&B is
// sent as A&amp;B. The type is the number of the connection kind and needs no escaping.
QByteArray OutqConnection::buildLoginRequest(int type, const QByteArray &session, const QByteArray &prtmng,
                                             const QByteArray &outqId)
{
    return "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"" + xmlEscaped(session) +
           "\" date=\"2009\"><REQUEST><LOGIN><TYP>" + QByteArray::number(type) + "</TYP><PRTMNG>" +
           xmlEscaped(prtmng) + "</PRTMNG><OUTQID>" + xmlEscaped(outqId) + "</OUTQID></LOGIN></REQUEST></KRTSRVRQS>";
}

// The global settings are read at each call, so a changed host or port takes effect with the next
// channel that is created, not on one already open.
QString OutqConnection::buildConnectionString(const QString &session, int timeoutMs)
{
    const QString version = TyphorSettings::globalValue(TyphorSettings::GlobalVersion).toString();
    const QString port = TyphorSettings::globalValue(TyphorSettings::GlobalMLTSRVPORT1).toString();
    const QString host = TyphorSettings::globalValue(TyphorSettings::GlobalMLTSRVHOST1).toString();
    const bool ssl = TyphorSettings::globalValue(TyphorSettings::GlobalUseSSL).toBool();
    // %5 stands twice, so the one timeout serves for connecting and for transfers: 5000 gives
    // CONNECTIONTIMEOUT=5000 and TRANSFERTIMEOUT=5000. Passing the values in one arg() call keeps
    // a percent sign inside a value from being taken for a place marker.
    QString connection = QStringLiteral("HOST=%1 PORT=%2 SESSION=%3 CUSTOMER=%4 CONNECTIONTIMEOUT=%5 "
                                        "TRANSFERTIMEOUT=%5 SRVUSRJOB DELZIPFLAG")
                             .arg(host, port, session, version, QString::number(timeoutMs));
    if (ssl)
        connection += QStringLiteral(" SSL");
    return connection;
}

bool OutqConnection::tryConnection()
{
    // The connection was closed on purpose; a reconnect timer that is still running must not open
    // it again.
    if (mConState == ConDisconnected) {
        TYPHORLOG(INFO) << "tryConnection(): Disconnection in progress avoid try to connect.";
        return false;
    }
    // A print session keeps its state when its socket drops; its reconnect timer must still be
    // able to log on again.
    if (mConState == ConConnected &&
        !(mConnectionType == PrintSessionOutq && mMultiServer &&
          mMultiServer->getSocketState() != QAbstractSocket::ConnectedState)) {
        TYPHORLOG(INFO) << "tryConnection(): Outqconnection " << mOutqId << " already connected, skip tryConnection().";
        return false;
    }
    TYPHORLOG(INFO) << "tryConnection(): Try to establish new connection, current ConState is: " << mConState;
    // This attempt replaces the scheduled one, which would otherwise follow it with a second
    // logon.
    if (mReconnectTimer && mReconnectTimer->isActive())
        mReconnectTimer->stop();
    // establishConnection calls this method again, then with a channel. The outcome of that inner
    // call is read from what it left behind: still connecting with no refused attempt means that
    // the LOGIN was handed over, while one refusal leaves mLoginAttempts at 1 and gives false.
    if (!mMultiServer) {
        // Creating the channel logs on once by itself.
        establishConnection();
        return mConState == ConConnecting && mLoginAttempts == 0;
    }
    // Must be set before the LOGIN goes out, because the retry, the answer timeout and the routing
    // in incomingData all test for it.
    mConState = ConConnecting;
    const QUrl url = mMultiServer->getUrl();
    if (mConnectionType == PrtMngConnection)
        TYPHORLOG(INFO) << "Try to connect Typhor: " << mPrtMngName << " Host: " << url.host() << " Port: " << url.port();
    else if (mConnectionType != PrtSvrConnection)
        TYPHORLOG(INFO) << "Try to connect OUTQ: " << mOutqId << " Host: " << url.host() << " Port: " << url.port();
    mLoginAttempts = 0;
    return sendLogin();
}

// The timers are created on first use, but their intervals are set at each call, so changed
// timings apply to the next attempt.
void OutqConnection::ensureLoginTimers()
{
    if (!mLoginRetryTimer) {
        mLoginRetryTimer = new QTimer(this);
        mLoginRetryTimer->setSingleShot(true);
        connect(mLoginRetryTimer.data(), &QTimer::timeout, this, &OutqConnection::slotRetryLogin);
    }
    if (!mLoginAnswerTimer) {
        mLoginAnswerTimer = new QTimer(this);
        mLoginAnswerTimer->setSingleShot(true);
        connect(mLoginAnswerTimer.data(), &QTimer::timeout, this, &OutqConnection::slotLoginUnanswered);
    }
    mLoginRetryTimer->setInterval(timings().loginRetry);
    mLoginAnswerTimer->setInterval(timings().loginAnswer);
}

// One attempt to hand the LOGIN to the channel; a refusal is tried again by a timer, so the
// job-list thread never sleeps here.
bool OutqConnection::sendLogin()
{
    ensureLoginTimers();
    // Success means only that the channel accepted the telegram. Whether the host answers is
    // watched by the answer timer started here.
    if (mMultiServer && mMultiServer->sendData(COMData(loginTelegram(), false), COMMultiServer::MLTUSRTLG)) {
        mLoginAttempts = 0;
        mLoginAnswerTimer->start();
        return true;
    }
    ++mLoginAttempts;
    const QUrl url = mMultiServer ? mMultiServer->getUrl() : QUrl();
    // Counts refused handovers, not rejected logons. Refusals 1 to 9 each start the short retry
    // timer; the tenth resets the count, leaves ConConnecting and falls back on the reconnect
    // timer.
    if (mLoginAttempts >= 10) {
        TYPHORLOG(ERROR) << "Connection for outq " << mOutqId << " to host: " << url.host() << "/port: " << url.port()
                         << " not possible because communication thread is not available.";
        mLoginAttempts = 0;
        mConState = ConNotConnected;
        emit signConnectionChanged();
        if (mReconnectTimer)
            mReconnectTimer->start();
        return false;
    }
    TYPHORLOG(INFO) << "Communication thread for outq " << mOutqId << " not available. Wait and try again (attempt "
                    << mLoginAttempts << " of 10).";
    mLoginRetryTimer->start();
    return false;
}

void OutqConnection::slotRetryLogin()
{
    // The state may have changed while the timer ran; then the retry is dropped.
    if (mConState == ConConnecting)
        sendLogin();
}

void OutqConnection::slotLoginUnanswered()
{
    // The logon may have been decided by other means, for instance a lost socket or a close,
    // before the timer fired.
    if (mConState != ConConnecting)
        return;
    TYPHORLOG(ERROR) << "Error while connecting, please check the KRT settings. >>" << "no answer to the logon";
    // There is no answer to show, so in GUI mode before a first success the error signal carries
    // an empty payload.
    loginFailed(false, QByteArray());
}

void OutqConnection::incomingData(COMDataContainer::DataStates states, COMData data)
{
    // ConNotConnected counts as logging on too: after the answer timer has given up, an answer
    // that comes late is still evaluated and can complete the logon. The remaining states go to
    // the intake, which copes with containers delivered after a close.
    if (mConState == ConConnecting || mConState == ConNotConnected)
        handleLogonAnswer(states, data);
    else
        handleIntake(states, data);
}

void OutqConnection::handleLogonAnswer(COMDataContainer::DataStates states, const COMData &data)
{
    const QByteArray payload = data.getData();
    // Parts of an answer leave the timer running, so an answer that starts but does not finish is
    // still caught. The error flag is read from the container itself, not from the states sent
    // with the signal.
    if (mLoginAnswerTimer && ((states & COMDataContainer::DataComplete) ||
                              (data.getDataStates() & COMDataContainer::DataError)))
        mLoginAnswerTimer->stop();
    // The answer comes in several containers: the one that decides it is noted, the others only
    // in the detailed log (the line once per queue and logon, not once per container).
    const bool deciding = (states & COMDataContainer::DataComplete) || (data.getDataStates() & COMDataContainer::DataError);
    if (deciding)
        TYPHORLOG(NOTICE) << "Receiving new incoming connection for Vovevovivaru " << mPrtMngName << " with outq " << mOutqId;
    else
        TYPHORLOG(DEBUG) << "Receiving new incoming connection for Vovevovivaru " << mPrtMngName << " with outq " << mOutqId;
    TYPHORLOG(DEBUG) << "RETDATA: >" << receivedForLog(payload) << "< Size: " << payload.size()
                     << " State: " << int(data.getDataStates());
    // Tested before completeness, so a container that is both complete and in error counts as a
    // failed logon.
    if (data.getDataStates() & COMDataContainer::DataError) {
        TYPHORLOG(ERROR) << "Error while connecting to multiserver: " << data.getMessage();
        loginFailed(true, payload);
        return;
    }
    if (!(states & COMDataContainer::DataComplete))
        return;
    // The answer's status as agreed with the host: the byte behind the first "<LOGINSTATUS><STATUS>"
    // anywhere in the answer, which must also hold "</STATUS></LOGINSTATUS>". The answer is not read
    // as XML: what counts is where these bytes stand, wherever that is.
    static const QByteArray startTag("<LOGINSTATUS><STATUS>");
    static const QByteArray endTag("</STATUS></LOGINSTATUS>");
    // The start tag is 21 bytes long, so in an answer that begins with <LOGINSTATUS><STATUS>4 the
    // status is the byte at index 21. Without the tag, or with nothing behind it, the status is
    // '0', which is refused below.
    const int start = payload.indexOf(startTag);
    const bool hasEnd = payload.contains(endTag);
    const char status =
        (start >= 0 && start + startTag.size() < payload.size()) ? payload.at(start + startTag.size()) : '0';
    // Replaces the features of an earlier logon. '2' gives feedback, '3' confirmations, '4' both;
    // a '1' logs on with neither.
    mServerFeatures = status == '2' ? FeedbackSupported
                      : status == '3' ? ConfirmationSupported
                      : status == '4' ? (FeedbackSupported | ConfirmationSupported)
                                      : 0;
    TYPHORLOG(INFO) << ((mServerFeatures & ConfirmationSupported)
                            ? "The server side supports confirmation handling. Confirmations are enabled."
                            : "The server side does NOT support confirmation handling! Confirmations are disabled.");
    TYPHORLOG(INFO) << ((mServerFeatures & FeedbackSupported)
                            ? "The server side supports feedback channel. Sending feedback for print jobs is enabled."
                            : "The server side does NOT support feedback channel! Sending feedback for print jobs is "
                              "disabled.");
    if (start >= 0 && hasEnd && status != '0') {
        // The watchdog runs only against a host that takes confirmations, because the intake
        // restarts it under the same condition. Without those restarts a healthy but quiet
        // connection would be torn down.
        if ((mServerFeatures & ConfirmationSupported) && mConTimeoutTimer)
            mConTimeoutTimer->start();
        TYPHORLOG(NOTICE) << "Multiserver connection successful for Vovevovivaru " << mPrtMngName << " with outq "
                          << mOutqId;
        // From now on a GUI program reconnects by itself after a loss; before the first success it
        // reports the error or stays disconnected.
        mConnectedOnce = true;
        mConState = ConConnected;
        emit signConnectionChanged();
        // Makes the limit in loginFailed count failures in a row rather than failures over the
        // whole lifetime.
        mLoginErrorCount = 0;
        return;
    }
    TYPHORLOG(ERROR) << "Error while connecting, please check the KRT settings. >>" << receivedForLog(payload);
    loginFailed(false, payload);
}

void OutqConnection::loginFailed(bool afterErrorContainer, const QByteArray &payload)
{
    // The count rises only for PrtMngOutq, since the second condition is not evaluated for other
    // kinds. The first nine failures go on to the handling below; the tenth ends in ConRemoved
    // without starting a timer.
    if (mConnectionType == PrtMngOutq && ++mLoginErrorCount >= 10) {
        TYPHORLOG(NOTICE) << "Try to connect 10 times to the multiserver -> abort reconnection for Vovevovivaru "
                          << mPrtMngName << " with outq " << mOutqId;
        mConState = ConRemoved;
        emit signConnectionChanged();
        return;
    }
    // After a transport error the channel object is kept and only its socket is disconnected, so
    // the reconnect can use it again. This path retries in GUI mode too.
    if (afterErrorContainer) {
        if (mMultiServer && mMultiServer->getSocketState() == QAbstractSocket::ConnectedState)
            mMultiServer->disconnectChannel(1000);
        mConState = ConNotConnected;
        emit signConnectionChanged();
        if (mReconnectTimer)
            mReconnectTimer->start();
        return;
    }
    mConState = ConNotConnected;
    emit signConnectionChanged();
    // A first logon that the host rejects or leaves unanswered is probably a matter of settings,
    // so the payload is passed on for display and no timer is started. PrtMngOutq is not in this
    // list and keeps trying.
    if ((mConnectionType == PrtMngConnection || mConnectionType == PrintSessionOutq) && isGuiMode() &&
        !mConnectedOnce) {
        emit signSendErrorTelegram(payload);
        return;
    }
    if (mReconnectTimer)
        mReconnectTimer->start();
}

void OutqConnection::stateChanged(QAbstractSocket::SocketState state)
{
    TYPHORLOG(DEBUG) << "Socket state changed for Vovevovivaru " << mPrtMngName << " with outq " << mOutqId
                     << ". New State: " << int(state);
    // A drop matters only while a connection is wanted. In ConDisconnected or ConRemoved the
    // socket was given up already, and reacting would bring it back.
    if (state != QAbstractSocket::UnconnectedState ||
        !(mConState == ConConnected || mConState == ConConnecting || mConState == ConNotConnected))
        return;
    const int old = mConState;
    switch (mConnectionType) {
    case PrintSessionOutq:
        if (isGuiMode() && !mConnectedOnce) {
            TYPHORLOG(NOTICE) << "PRTSESSION " << mOutqId
                              << ": Abort connection to Multiserver, no reconnect in GUI mode without previous "
                                 "successful connection (connection state: "
                              << old << ")";
            return;
        }
        TYPHORLOG(NOTICE) << "PRTSESSION " << mOutqId
                          << ": Abort connection to Multiserver, try connection again in 10 seconds (connection state: "
                          << old << ")";
        // mConState stays as it is; tryConnection looks at the socket for this kind and so lets
        // the timer's attempt through.
        if (mReconnectTimer)
            mReconnectTimer->start();
        return;
    case PrtMngOutq:
        TYPHORLOG(NOTICE) << "PRTOUTQ " << mOutqId << " for Vovevovivaru " << mPrtMngName
                          << ": Abort connection to Multiserver, remove connection (connection state:" << old << ")";
        // A queue connection of a print manager is not restored from here. It is marked as removed
        // and the owner is told.
        mConState = ConRemoved;
        emit signConnectionChanged();
        return;
    case PrtMngConnection:
        emit signConnectionChanged();
        if (old == ConConnected) {
            // Has to come before tryConnection, which would otherwise take the connection for
            // established and skip the attempt.
            mConState = ConNotConnected;
            TYPHORLOG(NOTICE) << "Typhor " << mPrtMngName
                              << ": abort connection to Multiserver, try reconnect (connection state: " << old << ")";
            tryConnection();
        } else if (isGuiMode() && !mConnectedOnce) {
            TYPHORLOG(NOTICE) << "Typhor " << mPrtMngName
                              << ": abort connection to Multiserver, no reconnect in GUI mode without previous "
                                 "successful connection (connection state: "
                              << old << ")";
        } else {
            TYPHORLOG(NOTICE) << "Typhor " << mPrtMngName
                              << ": Connection to Multiserver failed, try connection again in 10 seconds (connection "
                                 "state: "
                              << old << ")";
            if (mReconnectTimer)
                mReconnectTimer->start();
        }
        return;
    // A print server connection delivers one job and then ends, so a dropped socket needs no
    // reconnect.
    default:
        return;
    }
}

void OutqConnection::slotConTimerTimedOut()
{
    TYPHORLOG(WARNING) << "Warning: Timeout on connection to KRT for Outq " << mOutqId
                       << " detected. Restart the connection now.";
    // During a logon closeConnection would merely postpone itself and could later hit the renewed
    // connection, so the channel is kept and logged on again. In other states it is dropped here
    // and establishConnection builds a new one.
    if (mConState != ConConnecting)
        closeConnection();
    establishConnection();
}

void OutqConnection::closeConnection()
{
    TYPHORLOG(DEBUG) << "closeConnection() called... mConState: " << mConState;
    // Done ahead of the early returns, so that the watchdog does not reopen a connection that is
    // being closed.
    if (mConTimeoutTimer)
        emit signStopConTimeoutTimer();
    if (mLoginRetryTimer)
        mLoginRetryTimer->stop();
    if (!mMultiServer)
        return;
    switch (mConState) {
    case ConConnecting:
        TYPHORLOG(DEBUG) << "closeConnection(): Reconnect in progress, delay closeConnection().";
        // Calls this method again after the delay, and the state is then judged anew.
        QTimer::singleShot(timings().closeRetry, this, &OutqConnection::closeConnection);
        return;
    case ConDisconnected:
        TYPHORLOG(DEBUG) << "closeConnection(): already disconnected.";
        return;
    // The state is left alone, so a later tryConnection finds no channel and creates one.
    case ConNotConnected:
        TYPHORLOG(DEBUG) << "closeConnection(): end connection now but allow reconnect later.";
        break;
    default:
        TYPHORLOG(DEBUG) << "closeConnection(): end connection now.";
        // Set before the channel closes, so that the socket change this causes is not taken for a
        // loss and answered with a reconnect.
        mConState = ConDisconnected;
        break;
    }
    mMultiServer->closeChannel(1000, false);
    mMultiServer->deleteLater();
    // An empty pointer is what makes establishConnection create a new channel, and what tells the
    // intake that a late keep-alive cannot be confirmed.
    mMultiServer = nullptr;
}

void OutqConnection::comInfo(COMDataContainer::InfoState state, QString text)
{
    if (int(state) == 0x400)
        TYPHORLOG(FATAL) << "### COMERROR " << mPrtMngName << " / " << mOutqId << " / " << int(state) << " / " << text;
    else
        TYPHORLOG(DEBUG) << "### COMINFO " << mPrtMngName << " / " << mOutqId << " / " << int(state) << " / " << text;
}

// ---------------------------------------------------------------------------------------------
// Job intake

bool OutqConnection::sendConfirmation()
{
    const QByteArray time = ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    const QByteArray telegram =
        "<KRTSRVRQS><Confirmation direction=\"CLI2SRV\" time=\"" + time + "\"/></KRTSRVRQS>";
    // A failure is logged and returned, but the intake does not act on it; a dead link is left to
    // the watchdog, which the intake restarts just before sending.
    if (!mMultiServer || !mMultiServer->sendData(COMData(telegram, false), COMMultiServer::MLTUSRTLG)) {
        TYPHORLOG(ERROR) << "Error: Could not send confirmation to server on OUTQ: " << mOutqId;
        return false;
    }
    return true;
}

void OutqConnection::handleIntake(COMDataContainer::DataStates states, const COMData &data)
{
    const QByteArray payload = data.getData();
    const bool confirm = mServerFeatures & ConfirmationSupported;
    // The container is shared with the channel, which marks a keep-alive when it is complete;
    // the states handed with the signal tell the one delivery of the finished keep-alive.
    if (states == COMDataContainer::DataStates(COMDataContainer::DataKeepAlive)) {
        // Delivered after the connection closed (the channel sent it just before): there is no
        // channel left to confirm it on.
        if (!mMultiServer) {
            TYPHORLOG(DEBUG) << "Keep-alive on Outq " << mOutqId << " after the connection closed: not confirmed.";
            return;
        }
        // The keep-alive both proves that the host is there and asks for a reply, so the watchdog
        // starts afresh and a confirmation goes out. It carries no job data, hence the return
        // without touching the record.
        if (confirm) {
            if (mConTimeoutTimer)
                mConTimeoutTimer->start();
            sendConfirmation();
        }
        return;
    }
    auto newRecord = [this]() {
        // Created without a parent, so this object must delete it, through dropRecord or in the
        // destructor. Feedback from the record is relayed as this object's own signal.
        auto *job = new PrtJob(mServerFeatures & FeedbackSupported, nullptr);
        connect(job, &PrtJob::signSendFeedbackData, this, &OutqConnection::signSendFeedbackData);
        return job;
    };
    auto dropRecord = [this]() {
        delete mPrtJob;
        // The cleared pointer tells the code below that there is nothing to load, and the next
        // container that a new job begins.
        mPrtJob = nullptr;
    };
    if (states & COMDataContainer::DataComplete) {
        // A whole container: the channel reads in step again, nothing of a broken frame goes on.
        mReceivedLog.clear();
        TYPHORLOG(DEBUG) << "Incoming Print Job read data called on Outq " << mOutqId << " (state: " << int(states)
                         << ")";
        if (mConnectionType == PrtSvrConnection && payload.startsWith("close connection")) {
            TYPHORLOG(DEBUG) << "Discarding close request from server on Outq " << mOutqId;
            return;
        }
        if (!mPrtJob) {
            mPrtJob = newRecord();
            // The counter is read, not advanced, here.
            mPrtJob->setJobNumber(mJobCounter ? quint64(*mJobCounter) : 0);
            // The receive state is 1 while the settings are outstanding, 2 once they are parsed, 3
            // when the job is loaded and 4 when loading failed.
            mReceiveState = 1;
        }
        if (mReceiveState == 1) {
            // For NoPrtJob and InvalidSettings the record is dropped, which skips the loading
            // below but not the confirmation. With incomplete settings the record stays, and
            // loadData decides what becomes of it.
            switch (parseSettings(data)) {
            case NoPrtJob:
                dropRecord();
                break;
            case InvalidSettings:
                TYPHORLOG(DEBUG) << mPrtJob->getIdText() << " InvalidSettings detected !!!";
                mPrtJob->setState(PrtJob::FinishedWithError);
                // Receivers get a copy because the record is deleted right after. Its state must
                // therefore be set before the copy is made.
                emit signPreparePrtJob(PrtJob(*mPrtJob));
                dropRecord();
                break;
            case Complete:
                mReceiveState = 2;
                // Kept apart from the record, which is gone by the end of this call.
                mPrtJobOutq = mPrtJob->getOutq();
                if (TyphorSettings::value(mConfig, TyphorSettings::SaveJobLogAlways).toBool()) {
                    mPrtJob->openPrtJobLogFile(
                        TyphorSettings::value(mConfig, TyphorSettings::SaveJobLogOutputPath).toString());
                    mPrtJob->writeJobLogEntry({QStringLiteral("Settings wurden erfolgreich geparst")}, false);
                }
                mPrtJob->setState(PrtJob::Downloading);
                emit signPreparePrtJob(PrtJob(*mPrtJob));
                break;
            default:
                TYPHORLOG(DEBUG) << mPrtJob->getIdText()
                                 << " No Settings have been parsed as data was not yet complete...";
                break;
            }
        }
        TYPHORLOG(DEBUG) << "Incoming Print Job finished called on Outq " << mOutqId << " (state: " << int(states)
                         << ")";
        // Confirms that the container arrived, not that the job is good: it is sent before
        // loading, and also when the settings were invalid or there was no print job.
        if (confirm) {
            if (mConTimeoutTimer)
                mConTimeoutTimer->start();
            sendConfirmation();
        }
        if (mPrtJob) {
            // The payload is masked before it is cut to its last 100 bytes. The other way round,
            // the cut could remove the part by which the password is recognised.
            TYPHORLOG(DEBUG) << "### Container finished: " << static_cast<const void *>(mPrtJob)
                             << ", telegram tail: START>>" << receivedForLog(maskPassword(payload).right(100))
                             << "<<END";
            const JobDataResult result = loadData(data);
            if (result == Complete) {
                TYPHORLOG(DEBUG) << mPrtJob->getIdText() << "Printjob received, queue processing";
                mReceiveState = 3;
                emit signFinishedPrtJob(PrtJob(*mPrtJob));
                // With the channel gone, the queue id is taken from the job. This reads the
                // record, so it has to stay ahead of dropRecord.
                if (!mMultiServer)
                    mOutqId = mPrtJob->getOutq();
            } else {
                TYPHORLOG(WARNING) << (result == Incomplete ? "loadData() returned HandlingJobData::Incomplete"
                                                            : "loadData() returned HandlingJobData::InvalidData");
                mReceiveState = 4;
                mPrtJob->setState(PrtJob::FinishedWithError);
                emit signChangePrtJobStatus(PrtJob(*mPrtJob));
            }
            // Loaded or failed, the record ends with its container; the signals above have passed
            // on copies.
            dropRecord();
        }
        if (mConnectionType == PrtSvrConnection) {
            // A sender of the print server delivers one job per connection.
            if (mMultiServer) {
                // Closes the channel, ends its event loop and waits up to 5000 ms, blocking this
                // thread for that time, so that the thread has normally finished before its object
                // is deleted.
                mMultiServer->closeChannel(1000, false);
                mMultiServer->quit();
                if (!mMultiServer->wait(5000))
                    TYPHORLOG(ERROR) << "Print server connection on Outq " << mOutqId << " did not end in time";
                mMultiServer->deleteLater();
            }
            // Cuts this object's outgoing signals after the job has been announced. The pointer is
            // then cleared so that the destructor does not close the channel a second time.
            disconnect(this, nullptr, nullptr, nullptr);
            mMultiServer = nullptr;
            deleteLater();
        }
        return;
    }
    if (states & COMDataContainer::DataError) {
        // An error without a job in progress still gets a record, so that it can be shown like a
        // job. It takes its number from the separate error counter, and its queue from the
        // connection since no settings were read.
        if (!mPrtJob) {
            mPrtJob = newRecord();
            mPrtJob->setJobNumber(quint64(nextErrorJobNumber()));
            mPrtJob->setOutq(mOutqId);
            mPrtJob->setLayout("ERROR");
        }
        mPrtJob->setError(PrtJob::DownloadError, QStringLiteral("Error: %1").arg(data.getMessage()));
        QStringList lines{QStringLiteral("Error : ") + data.getMessage()};
        TYPHORLOG(ERROR) << "Communication failed: (" << lines.join(QStringLiteral(", ")) << ")";
        // The same payload is masked twice, for the program log and for the job log. The copy is
        // taken before the first pass can change the state, so both passes start from the same
        // point.
        ComInternal::ReceivedLogState dumped = mReceivedLog;
        TYPHORLOG(ERROR) << "Data received: >" << receivedForLog(payload, &mReceivedLog) << "<";
        lines.prepend(QStringLiteral("### ERROR : Communication failed "));
        // The dump keeps every byte received: a NUL byte does not end it.
        const QByteArray masked = maskPassword(payload, &dumped);
        // Latin-1 turns each byte into exactly one character, so the dump has as many characters
        // as the masked data has bytes.
        lines << QStringLiteral("### DATA START") << QString::fromLatin1(masked.constData(), masked.size())
              << QStringLiteral("### DATA  END");
        // Opened whatever SaveJobLogAlways says, because the received data of a failed transfer is
        // worth keeping.
        mPrtJob->openPrtJobLogFile(TyphorSettings::value(mConfig, TyphorSettings::SaveJobLogOutputPath).toString());
        mPrtJob->writeJobLogEntry(lines, false);
        emit signPreparePrtJob(PrtJob(*mPrtJob));
        // The next container starts a new record instead of adding to the failed one.
        dropRecord();
    }
    // Reached after an error and for partial containers. The latter change nothing here: a job is
    // taken up only when its container is whole.
    TYPHORLOG(DEBUG) << "Incoming Print Job data not yet complete on Outq " << mOutqId << " (state: " << int(states)
                     << ")";
}
