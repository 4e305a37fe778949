#pragma once
// The translator's phrase source on a screen request queue: it sends each phrase request to the
// host's phrase program through the queue and turns the queue's answers to its own requests into
// the source's signals. It lives as a child of its queue, so the translator's guarded pointer to
// it goes null with the queue; the default communication instance installs the lookup of the
// default queue's source as the process's phrase source provider.

#include "comuixmldata.h"
#include "duravo_export.h"
#include "phrasesource.h"

#include <QSet>
#include <QUuid>

class MultiCOMUIXML;

namespace ScreenProtocolInternal {

class DURAVO_EXPORT QueuePhraseSource : public Translation::PhraseSource
{
    Q_OBJECT

public:
    explicit QueuePhraseSource(MultiCOMUIXML *queue);
    ~QueuePhraseSource() override;

    // The queue's source, made on the first call; null for a null queue.
    static QueuePhraseSource *forQueue(MultiCOMUIXML *queue);
    // Makes the source of the process's default queue the translator's phrase source.
    static void installAsProvider();

    QString requestPhrases(const Translation::PhraseRequest &request) override;

    // Requests sent and not yet ended by the host or by an error.
    int pendingRequests() const;

private:
    void slotResponse(COMUIXMLData response);

    MultiCOMUIXML *const mQueue;
    QSet<QUuid> mPending;
};

} // namespace ScreenProtocolInternal
