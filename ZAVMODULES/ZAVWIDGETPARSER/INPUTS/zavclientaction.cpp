/*
 * Gives an action one of two client-side functions, chosen by its "type" attribute. Reading the
 * attributes either starts a one-shot timer that triggers the action, or stores a TCP target and
 * connects the action's trigger to the sending slot. The stored kind steers what follows: the slot
 * returns at once unless it is the IP trigger, and appendObjectData passes only an auto refresh on
 * to ZAVAction. The socket work is done with blocking waits inside the slot, so the action is
 * finished with the exchange when the slot returns.
 */
#include "zavclientaction.h"

#include "logmodule.h"
#include "widgetparserdialogs.h"
#include "zavxml.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlAttributes>

#include <atomic>
#include <limits>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kClientModule = QStringLiteral("Scenor");
// Shared by all actions. A change counts for attributes read afterwards; timers already set keep
// their interval.
std::atomic<int> gSecondLength{1000};

constexpr int kConnectWaitMs = 5000;
constexpr int kWriteWaitMs = 3000;
constexpr int kDisconnectWaitMs = 3000;

QString clientText(const char *id)
{
    return QCoreApplication::translate("ZAVClientAction", id);
}

} // namespace

class ZAVClientActionPrivate
{
public:
    int kind = ZAVClientAction::NoKind;
    QTimer *timer = nullptr;
    QString host;
    int port = 0;
    QString sendString;
    bool triggerConnected = false;
};

ZAVClientAction::ZAVClientAction(QObject *parent) : ZAVAction(parent), d(new ZAVClientActionPrivate) {}

ZAVClientAction::~ZAVClientAction() = default;

void ZAVClientAction::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    ZAVAction::applyXMLAttributes(nodeName, attributes, settings, sessionId);

    QString type;
    if (!ZAVXml::getAttribute(QStringLiteral("type"), attributes, type))
        return;
    if (type == QLatin1String("AutoRefresh")) {
        d->kind = AutoRefreshKind;
        int seconds = 5;
        ZAVXml::getAttribute(QStringLiteral("Timeout"), attributes, seconds);
        // The kind is already set here, so the action still writes its return data when triggered
        // by hand. The tooltip shows the refused number.
        if (seconds < 1) {
            QAction::setToolTip(clientText("PGM3017").replace(QStringLiteral("%1"), QString::number(seconds)));
            return;
        }
        // Created once and reused: reading the attributes again restarts the same timer instead of
        // adding a second one that would trigger the action as well.
        if (!d->timer) {
            d->timer = new QTimer(this);
            d->timer->setSingleShot(true);
            connect(d->timer, &QTimer::timeout, this, &QAction::trigger);
        }
        // A timeout longer than the timer can count waits as long as it can, never a negative time.
        const qint64 interval = qint64(seconds) * gSecondLength.load();
        // With 1000 ms to a second, 5 seconds give 5000, while 3000000 seconds give 3000000000 and
        // are cut to 2147483647. The product is formed in 64 bits, so it cannot overflow before
        // the cut.
        d->timer->setInterval(int(qMin<qint64>(interval, std::numeric_limits<int>::max())));
        d->timer->start();
        QAction::setToolTip(clientText("PGM3016").replace(QStringLiteral("%1"), QString::number(seconds)));
    } else if (type == QLatin1String("IPTrigger")) {
        d->kind = IPTriggerKind;
        ZAVXml::getAttribute(QStringLiteral("Host"), attributes, d->host);
        ZAVXml::getAttribute(QStringLiteral("Port"), attributes, d->port);
        ZAVXml::getAttribute(QStringLiteral("SendString"), attributes, d->sendString);
        setProperty("DoNotSendReturnData", true);
        // A second connection would send the text twice for each trigger.
        if (!d->triggerConnected) {
            connect(this, &QAction::triggered, this, &ZAVClientAction::slotTriggerInternalFunction);
            d->triggerConnected = true;
        }
        // Only logged while the screen is read; the message box waits until the user triggers the
        // action and the slot checks the port again.
        if (d->port < 1 || d->port > 65535)
            ZAVLOG(ERROR, kClientModule) << "ClientAction " << objectName() << ": port " << d->port
                                         << " is outside 1 to 65535, the trigger will not connect";
    } else {
        // A connection made by an earlier IP trigger type stays, but the slot tests the kind and
        // does nothing.
        d->kind = NoKind;
    }
}

void ZAVClientAction::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                         ObjectSettings *settings, const QString &sessionId)
{
    ZAVAction::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVClientAction::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                       QString sessionId, QObject *requester)
{
    slotStopTimer();
    if (d->kind == AutoRefreshKind)
        return ZAVAction::appendObjectData(node, flag, errors, settings, sessionId, requester);
    return true;
}

void ZAVClientAction::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    ZAVAction::finishElement(nodeName, settings, sessionId);
}

int ZAVClientAction::getKind() const
{
    return d->kind;
}

QTimer *ZAVClientAction::getRefreshTimer() const
{
    return d->timer;
}

QString ZAVClientAction::getHost() const
{
    return d->host;
}

int ZAVClientAction::getPort() const
{
    return d->port;
}

QString ZAVClientAction::getSendString() const
{
    return d->sendString;
}

void ZAVClientAction::setSecondLength(int ms)
{
    // At least 1, so that together with a timeout of at least 1 the interval never becomes 0,
    // which would fire at once.
    gSecondLength = qMax(1, ms);
}

int ZAVClientAction::getSecondLength()
{
    return gSecondLength.load();
}

void ZAVClientAction::slotStopTimer()
{
    if (d->timer)
        d->timer->stop();
}

void ZAVClientAction::showError(const QString &textId)
{
    QMessageBox box(QMessageBox::Critical, clientText("KRT2053"),
                    objectName() + QStringLiteral(": ") + clientText(textId.toLatin1().constData()), QMessageBox::Ok);
    WidgetParserInternal::runBox(box);
}

void ZAVClientAction::slotTriggerInternalFunction()
{
    if (d->kind != IPTriggerKind)
        return;
    // Taken modulo 65536 the port would reach a service the screen never named.
    if (d->port < 1 || d->port > 65535) {
        ZAVLOG(ERROR, kClientModule) << "ClientAction " << objectName() << ": IP trigger refused, port " << d->port
                                     << " is outside 1 to 65535";
        showError(QStringLiteral("KRT2048"));
        return;
    }

    // Override cursors are stacked, so each way out below has to restore exactly once or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *socket = new QTcpSocket(this);
    socket->connectToHost(d->host, quint16(d->port), QIODevice::WriteOnly);
    if (!socket->waitForConnected(kConnectWaitMs)) {
        QApplication::restoreOverrideCursor();
        ZAVLOG(ERROR, kClientModule) << "ClientAction " << objectName() << ": no connection to " << d->host << ":"
                                     << d->port << ": " << socket->errorString();
        showError(QStringLiteral("KRT2048"));
        socket->deleteLater();
        return;
    }
    // One byte per character, without terminator or line end; what Latin-1 lacks becomes "?".
    socket->write(d->sendString.toLatin1());
    // The wait also returns false when nothing is pending, so the count is tested first; otherwise
    // an empty text would be reported as a failed write.
    if (socket->bytesToWrite() > 0 && !socket->waitForBytesWritten(kWriteWaitMs)) {
        ZAVLOG(ERROR, kClientModule) << "ClientAction " << objectName() << ": text not sent to " << d->host << ":"
                                     << d->port << ": " << socket->errorString();
        showError(QStringLiteral("BRK0007"));
    }
    socket->disconnectFromHost();
    // With nothing left to send the socket may already be unconnected after the call above, and
    // waiting in that state is an error in Qt.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(kDisconnectWaitMs);
    QApplication::restoreOverrideCursor();
    socket->deleteLater();
}

QT_WARNING_POP
