#include "comipcserver.h"

#include "comipcchannel.h"
#include "comipcpath.h"
#include "logmodule.h"

#include <QFileInfo>

class COMIPCServerPrivate
{
public:
    QString serverName;
    QString sessionName;
};

COMIPCServer::COMIPCServer(COMOptions option, const QString &serverName, const QString &sessionName)
    : QLocalServer(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMIPCServerPrivate>())
{
    d->serverName = serverName;
    d->sessionName = sessionName.isEmpty() ? QStringLiteral("COMMODULE") : sessionName;
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
    setInfoLevel(COMDataContainer::InfoDetail);
    // Only this user may connect: the socket file gets mode 0700 and lies in a folder of the
    // user's own.
    setSocketOptions(QLocalServer::UserAccessOption);

    QString error;
    if (listenPrivately(&error)) {
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("IPC server started: Name: %1").arg(serverName));
    } else {
        const QString text = QStringLiteral("IPC server with Name %1 couldn't be started, %2").arg(serverName, error);
        slotSignalInfo(COMDataContainer::InfoError, text);
        // Nobody can be connected to the texts of the constructor yet.
        DURAVOLOG(ERROR) << text;
    }
}

COMIPCServer::~COMIPCServer() = default;

bool COMIPCServer::listenPrivately(QString *errorText)
{
    // Another process's end removes the socket folder when it finds it empty: once gone, the
    // folder is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString path = ComInternal::ipcSocketPath(d->serverName, errorText);
        if (path.isEmpty())
            return false;
        // A process that crashed leaves its socket behind; a restarted one takes the name over.
        QLocalServer::removeServer(path);
        if (listen(path))
            return true;
        *errorText = errorString();
        if (QFileInfo(QFileInfo(path).path()).isDir())
            break;
    }
    return false;
}

int COMIPCServer::openChannel()
{
    if (isListening())
        return 0;
    QString error;
    if (listenPrivately(&error))
        return 0;
    slotSignalInfo(COMDataContainer::InfoError,
                   QStringLiteral("IPC server with Name %1 couldn't be started, %2!").arg(d->serverName, error));
    return -1;
}

int COMIPCServer::closeChannel()
{
    close();
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Shutdown IPC Server: %1").arg(d->serverName));
    return 0;
}

QString COMIPCServer::getServerName() const
{
    return d->serverName;
}

QString COMIPCServer::getSocketPath() const
{
    return isListening() ? fullServerName() : QString();
}

QString COMIPCServer::getSessionName() const
{
    return d->sessionName;
}

void COMIPCServer::setSessionName(const QString &sessionName)
{
    d->sessionName = sessionName;
}

void COMIPCServer::slotSignalInfo(COMDataContainer::InfoState info, const QString &message)
{
    if (info <= getInfoLevel())
        emit signalInfo(info, message);
}

void COMIPCServer::incomingConnection(quintptr socketDescriptor)
{
    slotSignalInfo(COMDataContainer::InfoInformation,
                   QStringLiteral("Incoming connection on IPC server:  <%1>").arg(d->serverName));
    auto *channel = new COMIPCChannel(COMOptions(LocalServer), d->serverName, static_cast<qintptr>(socketDescriptor));
    emit signalIncomingChannel(channel);
}
