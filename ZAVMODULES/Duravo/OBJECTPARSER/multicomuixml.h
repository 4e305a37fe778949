#pragma once
// The screen request queue of a process: a fixed pool of screen conversations fed from one
// first-in-first-out queue of request records. Any component queues a request, keeps the uuid
// that comes back and listens to responseCOMUIXML, which carries every answer of every
// conversation: a listener compares each answer's getUuid with its own ids, ignores the rest and
// calls takeObject on the answers it keeps. Every request that was queued gets at least one
// answer (a failure as a ZAVCOMControl of type 4, the end of the connection as type 3), unless
// its requester withdraws it.
//
// The process's default queue is held by DefaultComInstance; the GUI session makes it with three
// conversations. Queue, timer and conversations live in the thread that made the queue (the GUI
// thread); all calls among them are direct.

#include "comuixmldata.h"
#include "comuixmlparam.h"
#include "duravo_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class COMUIXML;
class ObjectSettings;
class ZAVObjectCreateInterface;
class MultiCOMUIXMLPrivate;

class DURAVO_EXPORT MultiCOMUIXML : public QObject
{
    Q_OBJECT

public:
    // Makes and starts count conversations named "COMUIXML0", "COMUIXML1", ... Settings and
    // creator are handed to every conversation and not owned.
    MultiCOMUIXML(const COMUIXMLParam &param, ObjectSettings *settings, ZAVObjectCreateInterface *creator, int count,
                  QObject *parent = nullptr);
    // Conversations still in the pool go to deleteLater.
    ~MultiCOMUIXML() override;

    // Queues a screen request and returns its uuid; the null uuid while shutting down (the
    // request is then dropped and never answered).
    QUuid requestCOMUIXML(COMUIXMLData request);
    // The same for a raw request; its input data type says how it is sent (ByteRawData for a
    // raw telegram).
    QUuid requestRawTelegram(COMUIXMLData request);
    // The requester no longer waits for the request of that uuid: taken from the queue, or, when
    // a conversation serves it, its connection dropped and whatever still comes for it ignored.
    // No answer of it follows. False when no waiting or unanswered request has that uuid.
    bool withdrawRequest(const QUuid &id);

    // Refuses new requests, sends those still queued, and deletes the conversations once all are
    // free; then emits shutdownFinished. The queue object itself stays for its owner to delete.
    void shutdown();
    bool isShuttingDown() const;

    // Handed to every conversation of the pool at once.
    void setCommunicationToken(const QString &token);
    void setUserName(const QString &userName);

    ObjectSettings *getObjectSettings() const;
    ZAVObjectCreateInterface *getDefaultCreateObjectInterface() const;
    // The host the pool's conversations ask (empty host name: none was set up), unless a request
    // names its own.
    QUrl getHostUrl() const;

    // The pool in creation order (empty after the shutdown) and the requests still waiting.
    QList<COMUIXML *> getConversations() const;
    int getQueueLength() const;

signals:
    void responseCOMUIXML(COMUIXMLData response);
    void shutdownFinished();

public slots:
    void slotResponseCOMUIXML(COMUIXMLData response);

private slots:
    void sendNextObject();

private:
    const std::unique_ptr<MultiCOMUIXMLPrivate> d;
};
