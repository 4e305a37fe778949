#pragma once
// What a telegram receiver reports to the channel that feeds it. The channel decides whether a
// report reaches the owner by signal or a caller that waits for an answer.

#include "comdata.h"
#include "comdatacontainer.h"

#include <QString>

namespace ComInternal {

class COMTelegramSink
{
public:
    virtual ~COMTelegramSink() = default;

    virtual void receiverInfo(COMDataContainer::InfoState state, const QString &text) = 0;
    // A new container; it is the container of the telegram now being received.
    virtual void receiverStarted(const COMData &data) = 0;
    // The container grew or changed its state; withProgress asks for a progress report with the
    // total length, the bytes received so far and the bytes of the last chunk.
    virtual void receiverProgress(const COMData &data, int total, int received, int chunk, bool withProgress) = 0;
    // The container is finished: states 0x200 (good), 0x400 (error, message says why) or 0x800
    // (the host's keep-alive answer, which nobody gets).
    virtual void receiverFinished(const COMData &data) = 0;
    // Bytes are arriving: a caller waiting for the answer counts its time from now.
    virtual void receiverActivity() {}
    // The stream cannot be cut into telegrams any more (a peer announcing more than the bound):
    // the connection is dropped.
    virtual void receiverAbort(const QString &reason) { Q_UNUSED(reason) }
};

} // namespace ComInternal
