/*
 * Hands queued requests, oldest first, to a fixed pool of conversations. The two request methods
 * append to the queue and start a single-shot timer, whose timeout runs sendNextObject; that gives
 * one request to each free conversation. Answers pass through slotResponseCOMUIXML, which forwards
 * them and starts the timer again, so the queue drains as conversations become free. A shutdown
 * takes the same road: shutdown() sets a flag, and sendNextObject deletes the pool once the queue
 * is empty and no conversation is busy.
 */
#include "multicomuixml.h"

#include "comuixml.h"
#include "logmodule.h"

#include <QTimer>

namespace {

const QString &queueTag()
{
    static const QString tag = QStringLiteral("COMUIXML");
    return tag;
}

} // namespace

class MultiCOMUIXMLPrivate
{
public:
    ObjectSettings *settings = nullptr;
    QList<COMUIXML *> conversations;
    QList<COMUIXMLData> queue;
    int count = 0;
    // Without parent on purpose: it must not outlive the queue's private part.
    std::unique_ptr<QTimer> timer;
    ZAVObjectCreateInterface *creator = nullptr;
    QUrl hostUrl;
    bool shuttingDown = false;
    // Keeps shutdownFinished from being emitted a second time when the timer fires again after the
    // pool was deleted.
    bool shutdownDone = false;
};

MultiCOMUIXML::MultiCOMUIXML(const COMUIXMLParam &param, ObjectSettings *settings, ZAVObjectCreateInterface *creator,
                             int count, QObject *parent)
    : QObject(parent)
    , d(new MultiCOMUIXMLPrivate)
{
    d->settings = settings;
    d->creator = creator;
    d->hostUrl = param.hostUrl;
    d->count = count;
    d->timer = std::make_unique<QTimer>();
    // Single shot, so start() merely sets the time of the next run: three requests queued before
    // control returns to the event loop lead to one run of sendNextObject.
    d->timer->setSingleShot(true);
    connect(d->timer.get(), &QTimer::timeout, this, &MultiCOMUIXML::sendNextObject);

    for (int i = 0; i < count; ++i) {
        // Owned by the pool: sendNextObject deletes it at the end of a shutdown, otherwise the
        // destructor passes it to deleteLater.
        auto *conversation = new COMUIXML(param, settings, creator, nullptr);
        d->conversations.append(conversation);
        connect(conversation, &COMUIXML::responseCOMUIXML, this, &MultiCOMUIXML::slotResponseCOMUIXML);
        conversation->start();
        conversation->setObjectName(QStringLiteral("COMUIXML%1").arg(i));
    }
}

QUrl MultiCOMUIXML::getHostUrl() const
{
    return d->hostUrl;
}

MultiCOMUIXML::~MultiCOMUIXML()
{
    d->timer->stop();
    for (COMUIXML *conversation : qAsConst(d->conversations)) {
        // deleteLater leaves the conversation alive for a while; cut off first, it can no longer
        // signal into a queue that is being destroyed.
        disconnect(conversation, nullptr, this, nullptr);
        conversation->deleteLater();
    }
    d->conversations.clear();
}

QUuid MultiCOMUIXML::requestCOMUIXML(COMUIXMLData request)
{
    if (d->shuttingDown) {
        ZAVLOG(WARNING, request.getSessionID()) << "Shutdown in progress, unable to request: " << request.getProgramName();
        return QUuid();
    }
    d->queue.append(request);
    ZAVLOG(DEBUG, request.getSessionID()) << "Enqueue request: " << request.getProgramName() << ", queue: "
                                         << d->queue.size();
    // Even with no delay the request is sent from the event loop and not within this call, so the
    // caller holds the uuid before an answer can arrive.
    d->timer->start(0);
    return request.getUuid();
}

QUuid MultiCOMUIXML::requestRawTelegram(COMUIXMLData request)
{
    if (d->shuttingDown) {
        ZAVLOG(WARNING, request.getSessionID()) << "Shutdown in progress, unable to request: raw telegram.";
        return QUuid();
    }
    d->queue.append(request);
    ZAVLOG(DEBUG, request.getSessionID()) << "Enqueue request: raw telegram, queue: " << d->queue.size();
    d->timer->start(0);
    return request.getUuid();
}

bool MultiCOMUIXML::withdrawRequest(const QUuid &id)
{
    if (id.isNull())
        return false;
    for (int i = 0; i < d->queue.size(); ++i) {
        if (d->queue.at(i).getUuid() == id) {
            ZAVLOG(DEBUG, d->queue.at(i).getSessionID()) << "Withdrawn before it was sent: "
                                                        << d->queue.at(i).getProgramName();
            d->queue.removeAt(i);
            return true;
        }
    }
    for (COMUIXML *conversation : qAsConst(d->conversations)) {
        if (conversation->withdraw(id)) {
            // The conversation may be free again: the next request need not wait for the timer.
            d->timer->start(0);
            return true;
        }
    }
    return false;
}

void MultiCOMUIXML::shutdown()
{
    d->shuttingDown = true;
    ZAVLOG(INFO, queueTag()) << "Initiate shutdown process";
    d->timer->start(0);
}

bool MultiCOMUIXML::isShuttingDown() const
{
    return d->shuttingDown;
}

void MultiCOMUIXML::setCommunicationToken(const QString &token)
{
    for (COMUIXML *conversation : qAsConst(d->conversations))
        conversation->setCommunicationToken(token);
}

void MultiCOMUIXML::setUserName(const QString &userName)
{
    for (COMUIXML *conversation : qAsConst(d->conversations))
        conversation->setUserName(userName);
}

ObjectSettings *MultiCOMUIXML::getObjectSettings() const
{
    return d->settings;
}

ZAVObjectCreateInterface *MultiCOMUIXML::getDefaultCreateObjectInterface() const
{
    return d->creator;
}

QList<COMUIXML *> MultiCOMUIXML::getConversations() const
{
    return d->conversations;
}

int MultiCOMUIXML::getQueueLength() const
{
    return d->queue.size();
}

void MultiCOMUIXML::slotResponseCOMUIXML(COMUIXMLData response)
{
    emit responseCOMUIXML(response);
    // A new start replaces the pending one, so a 200 ms wait set by sendNextObject shrinks to 10
    // ms when an answer comes in.
    d->timer->start(10);
}

void MultiCOMUIXML::sendNextObject()
{
    bool anyFree = false;
    // A copy: a conversation that answers at once (a request it cannot send) re-enters the
    // queue through the answer signal while this loop runs.
    const QList<COMUIXML *> pool = d->conversations;
    for (COMUIXML *conversation : pool) {
        if (conversation->getUsedState() != COMUIXML::Free)
            continue;
        anyFree = true;
        // Nothing is left for this conversation, so a pending run would have nothing to send.
        // During a shutdown the code below starts the timer again if it must wait.
        if (d->queue.isEmpty()) {
            d->timer->stop();
            continue;
        }
        conversation->slotSendRequest(d->queue.takeFirst(), ZAVCommonObject::NormalRequest);
    }

    // An answer restarts the queue sooner than this; the retry covers a conversation that becomes
    // free without one.
    if (!anyFree && !d->queue.isEmpty()) {
        ZAVLOG(INFO, queueTag()) << "All COMUIXML objects are busy, restart queue processing. Queue: "
                                 << d->queue.size();
        d->timer->start(200);
        return;
    }
    if (!d->shuttingDown)
        return;

    // One run gives each free conversation one request: with five queued and three free, two
    // remain and need another run before the pool may go.
    if (!d->queue.isEmpty()) {
        ZAVLOG(INFO, queueTag()) << "Remaining queue entries, restart shutdown processing. Queue: " << d->queue.size();
        d->timer->start(200);
        return;
    }
    bool busy = false;
    for (COMUIXML *conversation : qAsConst(d->conversations)) {
        if (conversation->getUsedState() == COMUIXML::Busy) {
            ZAVLOG(INFO, queueTag()) << "Shutdown not allowed because a COMUIXML element is still busy";
            busy = true;
        }
    }
    if (busy) {
        ZAVLOG(INFO, queueTag()) << "All COMUIXML objects are busy, restart shutdown processing";
        d->timer->start(200);
        return;
    }
    if (d->shutdownDone)
        return; // a late trigger after shutdownFinished
    d->shutdownDone = true;
    ZAVLOG(INFO, queueTag()) << "Shutdown COMUIXML objects";
    const QList<COMUIXML *> pool2 = d->conversations;
    // Emptied before the deletes, so that the pool's other methods never see a pointer to a
    // deleted conversation.
    d->conversations.clear();
    for (COMUIXML *conversation : pool2) {
        disconnect(conversation, nullptr, this, nullptr);
        delete conversation;
    }
    emit shutdownFinished();
}
