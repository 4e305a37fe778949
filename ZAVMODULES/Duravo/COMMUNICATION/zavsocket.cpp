/*
 * Picks a plain or TLS strategy at construction and forwards connecting, waiting and socket access
 * to it. Error texts travel the other way, signal to signal.
 */
#include "zavsocket.h"

#include "zavsocketstate.h"
#include "zavsslsocket.h"
#include "zavtcpsocket.h"

ZAVSocket::ZAVSocket(int kind)
    : QObject(nullptr)
    , mSsl(kind == 1)
{
    if (mSsl)
        mState = std::make_unique<ZAVSSLSocket>();
    else
        mState = std::make_unique<ZAVTCPSocket>();
    connect(mState.get(), &ZAVSocketState::signalErrorInfo, this, &ZAVSocket::signalErrorInfo);
}

// Defined here because the header only forward-declares ZAVSocketState, and unique_ptr needs the
// complete type to delete it.
ZAVSocket::~ZAVSocket() = default;

QAbstractSocket *ZAVSocket::socket()
{
    return mState->socket();
}

void ZAVSocket::connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                              const QString &name)
{
    mState->connectToHost(address, port, mode, name);
}

void ZAVSocket::connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name)
{
    mState->connectToHost(host, port, mode, name);
}

bool ZAVSocket::waitForConnected(int ms)
{
    return mState->waitForConnected(ms);
}

bool ZAVSocket::isSsl() const
{
    return mSsl;
}
