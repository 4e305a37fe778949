#pragma once
// The PC/SC calls of the smart-card worker behind a thin interface: pcsc-lite in the product, a
// scripted reader in tests. Result codes are PC/SC's (0 success); reader lists are PC/SC's
// multi-string (UTF-8 names, each ended by a NUL, the list ended by a second NUL).

#include "gadrel_export.h"

#include <QByteArray>
#include <QtGlobal>

class GADREL_EXPORT PcscApi
{
public:
    enum : quint32 { Success = 0, NoReadersAvailable = 0x8010002E };
    enum : quint32 { ProtocolT0 = 1, ProtocolT1 = 2 };

    virtual ~PcscApi();

    virtual quint32 establishContext(quintptr *context) = 0;
    // The reader list, allocated by PC/SC until freeMemory.
    virtual quint32 listReaders(quintptr context, QByteArray *readers) = 0;
    virtual quint32 freeMemory(quintptr context) = 0;
    // Shared access, protocol T=0 or T=1; the protocol the card connected with comes back.
    virtual quint32 connect(quintptr context, const QByteArray &reader, quintptr *card, quint32 *protocol) = 0;
    // Sends with the protocol control information of the given protocol.
    virtual quint32 transmit(quintptr card, quint32 protocol, const QByteArray &command, QByteArray *response) = 0;
    // Leaves the card in the reader.
    virtual quint32 disconnect(quintptr card) = 0;
    virtual quint32 releaseContext(quintptr context) = 0;

    // The PC/SC of the process (pcsc-lite); never null.
    static PcscApi *instance();
    // Replaces it (not owned; null restores pcsc-lite).
    static void setInstance(PcscApi *api);
};
