/*
 * Hands screen requests to a queue and repeats the queue's answers as a signal. requestScreen
 * returns the uuid the queue gives for the record. Answers are not filtered by uuid, so a receiver
 * of signalScreenAnswer has to compare it to pick out its own.
 */
#include "queuerequestsink.h"

#include "multicomuixml.h"

namespace ScreenProtocolInternal {

namespace {
const char kSinkObjectName[] = "ScreenProtocolRequestSink";
}

QueueRequestSink::QueueRequestSink(MultiCOMUIXML *queue)
    : ZAVScreenRequestSink(queue)
    , mQueue(queue)
{
    // forQueue looks for this name. A sink without it would not be found, and a second one would
    // signal the same answers again.
    setObjectName(QLatin1String(kSinkObjectName));
    connect(queue, &MultiCOMUIXML::responseCOMUIXML, this, &QueueRequestSink::slotResponse);
}

QueueRequestSink::~QueueRequestSink() = default;

QueueRequestSink *QueueRequestSink::forQueue(MultiCOMUIXML *queue)
{
    if (!queue)
        return nullptr;
    auto *sink = queue->findChild<QueueRequestSink *>(QLatin1String(kSinkObjectName), Qt::FindDirectChildrenOnly);
    return sink ? sink : new QueueRequestSink(queue);
}

QUuid QueueRequestSink::requestScreen(const QString &program, const QString &format, QObject *request,
                                      const QString &sessionId, const QString &userName)
{
    // The record owns the request object from here on, also when the queue refuses it.
    return mQueue->requestCOMUIXML(COMUIXMLData(program, format, request, sessionId, userName));
}

void QueueRequestSink::setCommunicationToken(const QString &token)
{
    mQueue->setCommunicationToken(token);
}

void QueueRequestSink::slotResponse(COMUIXMLData response)
{
    emit signalScreenAnswer(response.getUuid(), response.getProgramName(), response.getObject());
}

} // namespace ScreenProtocolInternal
