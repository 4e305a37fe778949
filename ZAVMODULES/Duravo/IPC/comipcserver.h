#pragma once
// The listening side of the local connections between the system's own processes: the start
// centre listens under a name made from its own name and process id, the update process under
// its own name. Every process that connects gets a COMIPCChannel on this side, handed to the
// owner by signalIncomingChannel; the owner starts it, talks through it and closes it. The
// socket lives in the user's runtime folder and only the user may connect to it.

#include "comchannel.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QLocalServer>
#include <QString>

#include <memory>

class COMIPCChannel;
class COMIPCServerPrivate;

class DURAVO_EXPORT COMIPCServer : public QLocalServer, public COMChannel
{
    Q_OBJECT

public:
    // Removes a socket of the same name that a crashed process left behind and listens at once;
    // an empty session name becomes "COMMODULE".
    COMIPCServer(COMOptions option, const QString &serverName, const QString &sessionName);
    // Channels already handed out live on.
    ~COMIPCServer() override;

    // 0 when the server listens (also when it already did), -1 when it cannot listen.
    int openChannel();
    // Stops listening; returns 0.
    int closeChannel();

    QString getServerName() const;
    // The socket file the server listens on (empty while it does not listen).
    QString getSocketPath() const;
    QString getSessionName() const;
    void setSessionName(const QString &sessionName);

signals:
    void signalIncomingChannel(COMIPCChannel *channel);
    void signalInfo(COMDataContainer::InfoState info, QString message);

private slots:
    void slotSignalInfo(COMDataContainer::InfoState info, const QString &message);

protected:
    void incomingConnection(quintptr socketDescriptor) override;

private:
    bool listenPrivately(QString *errorText);

    const std::unique_ptr<COMIPCServerPrivate> d;
};
