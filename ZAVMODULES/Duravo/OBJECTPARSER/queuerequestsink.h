#pragma once
// The login-token handler's request sink on a screen request queue: each request becomes a
// request record queued on the queue, the token goes to every conversation of the queue, and
// every answer of the queue is passed on with its uuid, program and object. It lives as a child
// of its queue; the default communication instance makes the default queue's sink the
// process's one.

#include "comuixmldata.h"
#include "duravo_export.h"
#include "zavscreenrequestsink.h"

class MultiCOMUIXML;

namespace ScreenProtocolInternal {

class DURAVO_EXPORT QueueRequestSink : public ZAVScreenRequestSink
{
    Q_OBJECT

public:
    explicit QueueRequestSink(MultiCOMUIXML *queue);
    ~QueueRequestSink() override;

    // The queue's sink, made on the first call; null for a null queue.
    static QueueRequestSink *forQueue(MultiCOMUIXML *queue);

    QUuid requestScreen(const QString &program, const QString &format, QObject *request, const QString &sessionId,
                        const QString &userName) override;
    void setCommunicationToken(const QString &token) override;

private:
    void slotResponse(COMUIXMLData response);

    MultiCOMUIXML *const mQueue;
};

} // namespace ScreenProtocolInternal
