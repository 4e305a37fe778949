/*
 * Turns a settings string into a bound TCP port and then makes one channel object per accepted
 * connection. The constructor parses the settings and listens at once; openChannel retries through
 * the same listenOnce, so both work on the stored address, port and port error. Each connection
 * arrives in incomingConnection, which picks the channel type by the data-channel flag and gives
 * the object away by signal. The owner must therefore connect to the matching signal before the
 * first peer arrives.
 */
#include "comlistenserver.h"

#include "comdatachannel.h"
#include "commultiserver.h"
#include "logmodule.h"

#include <QHostAddress>
#include <QMetaMethod>

#include <unistd.h>

class COMListenServerPrivate
{
public:
    QString settings;
    QUrl url;
    QHostAddress address = QHostAddress(QHostAddress::AnyIPv4);
    bool dataChannel = false;
    // Set by the first usable port token; a bad port token after it changes nothing, and
    // listenOnce refuses to bind while it is false.
    bool portValid = false;
    QString portError;
};

COMListenServer::COMListenServer(COMOptions options, const QString &settings)
    : QTcpServer(nullptr)
    , COMChannel(options)
    , d(std::make_unique<COMListenServerPrivate>())
{
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
    setInfoLevel(COMDataContainer::InfoDetail);
    d->settings = settings;

    // One "#SEP#" anywhere switches off the cut at blanks: "PORT=5000 LOCALHOST#SEP#DATACHANNEL"
    // yields the port text "5000 LOCALHOST", which is no number.
    const QStringList tokens = settings.contains(QLatin1String("#SEP#")) ? settings.split(QStringLiteral("#SEP#"))
                                                                         : settings.split(QLatin1Char(' '));
    bool loopback = false;
    for (const QString &token : tokens) {
        if (token.startsWith(QLatin1String("PORT="), Qt::CaseInsensitive)) {
            bool ok = false;
            const int port = token.mid(5).toInt(&ok, 10);
            // Port 0 is accepted on purpose of the range: the system then picks a free port.
            if (ok && port >= 0 && port <= 65535) {
                d->url.setPort(port);
                d->portValid = true;
                d->portError.clear();
            } else if (!d->portValid) {
                d->portError = QStringLiteral("the port <%1> is no number from 0 to 65535").arg(token.mid(5));
            }
        }
        if (token.startsWith(QLatin1String("LOCALHOST"), Qt::CaseInsensitive))
            loopback = true;
        if (token.startsWith(QLatin1String("DATACHANNEL"), Qt::CaseInsensitive))
            d->dataChannel = true;
    }
    if (!d->portValid && d->portError.isEmpty())
        d->portError = QStringLiteral("no port in the settings");
    // Data channels connect the system's own processes: nobody else needs to reach them.
    if (loopback || d->dataChannel)
        d->address = QHostAddress(QHostAddress::LocalHost);
    d->url.setHost(d->address.toString());

    // A failed bind is only logged here; the object stays usable and openChannel may try again.
    QString error;
    if (listenOnce(&error)) {
        DURAVOLOG(DEBUG) << QStringLiteral("COMListenServer: Listen server started on port: %1").arg(d->url.port());
    } else {
        DURAVOLOG(ERROR) << QStringLiteral("COMListenServer: Unable to start listen server on port: %1, %2")
                                .arg(d->url.port())
                                .arg(error);
    }
}

COMListenServer::~COMListenServer() = default;

bool COMListenServer::listenOnce(QString *errorText)
{
    if (!d->portValid) {
        *errorText = d->portError;
        return false;
    }
    if (!listen(d->address, static_cast<quint16>(d->url.port()))) {
        *errorText = errorString();
        return false;
    }
    // Replaces a requested port 0 by the bound one, so reopening after closeChannel asks for that
    // same port again.
    d->url.setPort(serverPort());
    return true;
}

int COMListenServer::openChannel()
{
    if (isListening())
        return 0;
    QString error;
    if (listenOnce(&error))
        return 0;
    slotSignalInfo(COMDataContainer::InfoError,
                   QStringLiteral("Unable to start listen server with port: %1, %2").arg(d->url.port()).arg(error));
    return -1;
}

void COMListenServer::closeChannel(bool deleteLater)
{
    close();
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Close listen server with port: %1").arg(d->url.port()));
    if (deleteLater)
        this->deleteLater();
}

QUrl COMListenServer::getConnectionUrl() const
{
    return d->url;
}

QString COMListenServer::getSettings() const
{
    return d->settings;
}

bool COMListenServer::isDataChannelServer() const
{
    return d->dataChannel;
}

void COMListenServer::slotSignalInfo(COMDataContainer::InfoState info, const QString &message)
{
    if (info <= getInfoLevel())
        emit signalInfo(info, message);
}

void COMListenServer::incomingConnection(qintptr socketDescriptor)
{
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Incoming connection, settings: <%1>").arg(d->settings));
    // A channel nobody takes would keep the connection open for good.
    static const QMetaMethod dataSignal = QMetaMethod::fromSignal(&COMListenServer::signalIncomingDataChannel);
    static const QMetaMethod hostSignal = QMetaMethod::fromSignal(&COMListenServer::signalIncomingMultiserverChannel);
    if (!isSignalConnected(d->dataChannel ? dataSignal : hostSignal)) {
        DURAVOLOG(WARNING) << QStringLiteral("COMListenServer: Nobody takes the connection on port: %1, closed").arg(d->url.port());
        ::close(static_cast<int>(socketDescriptor));
        return;
    }
    if (d->dataChannel) {
        auto *channel = new COMDataChannel(COMOptions(DataChannel), d->settings, socketDescriptor);
        emit signalIncomingDataChannel(channel);
    } else {
        // The channel has no parent and is not started: whoever takes the signal owns it and must
        // start it, since only its run wraps the descriptor in a socket.
        auto *channel = new COMMultiServer(COMOptions(MultiServer), d->settings, socketDescriptor);
        emit signalIncomingMultiserverChannel(channel);
    }
}
