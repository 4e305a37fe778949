/*
 * Carries phrase requests over a screen request queue and turns the matching answers into signals.
 * requestPhrases packs language and reference date into a container, queues it and remembers the
 * uuid the queue returns. slotResponse hears each answer of the queue but acts only on uuids in
 * that set: phrase rows leave through signalPhrases, the end of a request through
 * signalRequestFinished, both naming the request by its uuid as text.
 */
#include "queuephrasesource.h"

#include "defaultcominstance.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavdataformater.h"

namespace ScreenProtocolInternal {

namespace {

const char kObjectName[] = "ScreenProtocolPhraseSource";

// The phrase answer's container: the answer itself, or a descendant of it.
ZAVDataContainer *answerContainer(QObject *object)
{
    const QString name = QString::fromLatin1(Translation::PhraseSource::AnswerContainer);
    // The cast gives null for a null object too, so that case falls through to the last line,
    // which answers null.
    if (auto *container = qobject_cast<ZAVDataContainer *>(object)) {
        if (container->objectName() == name)
            return container;
    }
    return object ? object->findChild<ZAVDataContainer *>(name) : nullptr;
}

} // namespace

QueuePhraseSource::QueuePhraseSource(MultiCOMUIXML *queue)
    : Translation::PhraseSource(queue)
    , mQueue(queue)
{
    // forQueue finds the source again by this name. Without it each call would make another
    // source, connected to the same queue.
    setObjectName(QLatin1String(kObjectName));
    connect(queue, &MultiCOMUIXML::responseCOMUIXML, this, &QueuePhraseSource::slotResponse);
}

QueuePhraseSource::~QueuePhraseSource() = default;

QueuePhraseSource *QueuePhraseSource::forQueue(MultiCOMUIXML *queue)
{
    if (!queue)
        return nullptr;
    auto *source = queue->findChild<QueuePhraseSource *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
    return source ? source : new QueuePhraseSource(queue);
}

void QueuePhraseSource::installAsProvider()
{
    // The queue and its host are looked up inside the lambda, so each call of the provider judges
    // them as they are at that moment.
    Translation::setPhraseSourceProvider([]() -> Translation::PhraseSource * {
        // A queue without a host (a plug-in asked for its information only, a profile that has no
        // host yet) has nobody to ask: the language file is all there is, as without a queue.
        MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML();
        if (!queue || queue->getHostUrl().host().isEmpty())
            return nullptr;
        return forQueue(queue);
    });
}

QString QueuePhraseSource::requestPhrases(const Translation::PhraseRequest &request)
{
    const QFlags<ZAVDataFormater::FieldType> flags(PhraseSource::FieldTypeFlags);
    auto *container = new ZAVDataContainer(1, 2, nullptr);
    container->setFormat(QString::fromLatin1(PhraseSource::RequestFormat));
    container->setObjectName(QString::fromLatin1(PhraseSource::RequestFormat));
    container->setColumnData(0, 0, QString::fromLatin1(PhraseSource::LanguageField), request.language,
                             PhraseSource::LanguageSize, true, flags);
    container->setColumnData(0, 1, QString::fromLatin1(PhraseSource::RefDateField), request.refDate,
                             PhraseSource::RefDateSize, true, flags);

    COMUIXMLData record(QString::fromLatin1(PhraseSource::Program), QString::fromLatin1(PhraseSource::RequestFormat),
                        container, request.sessionId, request.userName);
    const QUuid id = mQueue->requestCOMUIXML(record);
    // A null uuid means that nothing was queued: the caller gets an empty string and nothing is
    // left pending.
    if (id.isNull())
        return QString();
    mPending.insert(id);
    return id.toString();
}

int QueuePhraseSource::pendingRequests() const
{
    return mPending.size();
}

void QueuePhraseSource::slotResponse(COMUIXMLData response)
{
    const QUuid id = response.getUuid();
    if (!mPending.contains(id))
        return;
    QObject *object = response.getObject();
    // A control object carries no phrases. Exit ends the request with the error flag false,
    // ErrorSignalisation with true; another control type leaves it pending.
    if (auto *control = qobject_cast<ZAVCOMControl *>(object)) {
        const ZAVCOMControl::ResponseType type = control->getType();
        if (type == ZAVCOMControl::Exit || type == ZAVCOMControl::ErrorSignalisation) {
            // Removed before the signal goes out, so a slot that calls pendingRequests no longer
            // counts this request.
            mPending.remove(id);
            emit signalRequestFinished(id.toString(), type == ZAVCOMControl::ErrorSignalisation);
        }
        return;
    }
    if (response.getProgramName() != QLatin1String(PhraseSource::Program))
        return;
    ZAVDataContainer *container = answerContainer(object);
    if (!container)
        return;
    Translation::PhraseRows rows;
    const QString idField = QString::fromLatin1(PhraseSource::IdField);
    const QString textField = QString::fromLatin1(PhraseSource::TextField);
    const int count = container->rowCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        rows.append(qMakePair(container->getTextValueByFieldName(idField, row).toString(),
                              container->getTextValueByFieldName(textField, row).toString()));
    }
    // The uuid stays pending here, so further containers for the same request are still accepted
    // until a control object ends it. An answer without rows is signalled as well, with an empty
    // list.
    emit signalPhrases(id.toString(), rows);
}

} // namespace ScreenProtocolInternal
