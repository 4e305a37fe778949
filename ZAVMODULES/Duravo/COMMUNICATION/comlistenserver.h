#pragma once
// A TCP server that waits for connections on one port and turns each accepted connection into a
// channel: a host channel that receives telegrams with the connection string's framing, or, with
// "DATACHANNEL", a data channel. It hands each new channel to its owner by a signal and keeps no
// reference to it. The print manager runs two: one for the host's print jobs
// ("MLTCLDTLG PORT=%1 TLGLEN=%2 ") and one on the local host with a port the system chooses
// ("DATACHANNEL LOCALHOST PORT=0"), on which its formatting-objects workers connect back.

#include "comchannel.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class COMDataChannel;
class COMListenServerPrivate;
class COMMultiServer;

class DURAVO_EXPORT COMListenServer : public QTcpServer, public COMChannel
{
    Q_OBJECT

public:
    // Reads the settings ("PORT=", "LOCALHOST", "DATACHANNEL"; every token also reaches the
    // accepted channels) and starts listening at once. A server for data channels listens on the
    // loopback address only, since only the system's own processes talk to it.
    COMListenServer(COMOptions options, const QString &settings);
    // Stops listening; accepted channels live on.
    ~COMListenServer() override;

    // 0 when the server listens (also when it already did), -1 when it cannot listen.
    int openChannel();
    // Stops listening; with deleteLater the server is deleted from the event loop.
    void closeChannel(bool deleteLater);
    // The listen address and, after a successful listen, the bound port.
    QUrl getConnectionUrl() const;
    QString getSettings() const;
    bool isDataChannelServer() const;

signals:
    void signalIncomingMultiserverChannel(COMMultiServer *channel);
    void signalIncomingDataChannel(COMDataChannel *channel);
    void signalInfo(COMDataContainer::InfoState info, QString message);

private slots:
    void slotSignalInfo(COMDataContainer::InfoState info, const QString &message);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool listenOnce(QString *errorText);

    const std::unique_ptr<COMListenServerPrivate> d;
};
