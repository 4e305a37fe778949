/*
 * Passes each PcscApi call on to the system's PC/SC library and decides which implementation the
 * process uses. Context and card handles travel as quintptr and are cast back at each call, and
 * result codes are returned unchanged as quint32. A caller establishes a context, connects to a
 * listed reader, transmits, then disconnects and releases in reverse order.
 */
#include "pcscapi.h"

#include <winscard.h>

#include <atomic>

namespace {

class PcscLite final : public PcscApi
{
public:
    quint32 establishContext(quintptr *context) override
    {
        SCARDCONTEXT handle = 0;
        const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &handle);
        *context = quintptr(handle);
        return quint32(result);
    }
    quint32 listReaders(quintptr context, QByteArray *readers) override
    {
        // PC/SC is asked twice: with a null buffer it only reports the size needed, then it fills
        // a buffer of that size. If either call fails, its code is returned and readers keeps its
        // old content.
        DWORD length = 0;
        LONG result = SCardListReaders(SCARDCONTEXT(context), nullptr, nullptr, &length);
        if (result != SCARD_S_SUCCESS)
            return quint32(result);
        // Copied out at once: PC/SC's own buffer is never handed on.
        QByteArray list(int(length), '\0');
        result = SCardListReaders(SCARDCONTEXT(context), nullptr, list.data(), &length);
        if (result == SCARD_S_SUCCESS)
            *readers = list.left(int(length));
        return quint32(result);
    }
    quint32 freeMemory(quintptr) override { return Success; }
    quint32 connect(quintptr context, const QByteArray &reader, quintptr *card, quint32 *protocol) override
    {
        SCARDHANDLE handle = 0;
        DWORD active = 0;
        const LONG result = SCardConnect(SCARDCONTEXT(context), reader.constData(), SCARD_SHARE_SHARED,
                                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &handle, &active);
        *card = quintptr(handle);
        *protocol = quint32(active);
        return quint32(result);
    }
    quint32 transmit(quintptr card, quint32 protocol, const QByteArray &command, QByteArray *response) override
    {
        const SCARD_IO_REQUEST *pci = protocol == ProtocolT0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        QByteArray buffer(256, '\0');
        // length goes in as the buffer's capacity and comes back as the number of bytes received,
        // so a reply of two status bytes leaves a response of size 2.
        DWORD length = DWORD(buffer.size());
        const LONG result = SCardTransmit(SCARDHANDLE(card), pci, reinterpret_cast<const BYTE *>(command.constData()),
                                          DWORD(command.size()), nullptr, reinterpret_cast<BYTE *>(buffer.data()), &length);
        if (result == SCARD_S_SUCCESS)
            *response = buffer.left(int(length));
        return quint32(result);
    }
    quint32 disconnect(quintptr card) override { return quint32(SCardDisconnect(SCARDHANDLE(card), SCARD_LEAVE_CARD)); }
    quint32 releaseContext(quintptr context) override { return quint32(SCardReleaseContext(SCARDCONTEXT(context))); }
};

// Atomic because instance() and setInstance() may be called from different threads; null means
// that the built-in implementation answers.
std::atomic<PcscApi *> gCurrent{nullptr};

} // namespace

PcscApi::~PcscApi() = default;

PcscApi *PcscApi::instance()
{
    static PcscLite lite;
    PcscApi *api = gCurrent.load();
    return api ? api : &lite;
}

void PcscApi::setInstance(PcscApi *api)
{
    gCurrent.store(api);
}
