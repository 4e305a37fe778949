/*
 * Runs a connection test against one host and port and lists what comes back. performTest() makes
 * a request queue with a single conversation, sends a raw test telegram through it and keeps the
 * uuid of the request. slotResponseCOMUIXML() accepts only answers with that uuid and turns them
 * into list lines whose icon follows the message type. The queue is kept for further tests and
 * replaced when the SSL choice has changed; host and port travel with each request.
 */
#include "multiservercomtestdlg.h"
#include "ui_multiservercomtestdlg.h"

#include "comuixmlparam.h"
#include "duravo.h"
#include "multicomuixml.h"
#include "zavcomcontrol.h"

#include <QIcon>
#include <QListWidgetItem>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <atomic>

namespace {

// One value for all dialogs of the process; being atomic, it may be set from any thread. It is
// read when a queue is made, so an existing queue keeps its old time-out.
std::atomic<int> sRequestTimeoutMs{30000};

} // namespace

class MultiserverComTestDlgPrivate
{
public:
    QPointer<MultiCOMUIXML> queue;
    // Overwritten by each test, so late answers to an earlier test no longer match and are
    // dropped.
    QUuid requestId;
    QString host;
    QString port;
    bool ssl = false;
    // The SSL choice the present queue was made with; performTest compares it with ssl to see
    // whether the queue still fits.
    bool queueSsl = false;
};

MultiserverComTestDlg::MultiserverComTestDlg(const QString &host, const QString &port, bool ssl, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MultiserverComTestDlg)
    , d(new MultiserverComTestDlgPrivate)
{
    ui->setupUi(this);
    setWindowTitle(tr("PGM4124"));
    d->host = host;
    d->port = port;
    d->ssl = ssl;
}

MultiserverComTestDlg::~MultiserverComTestDlg()
{
    delete ui;
}

void MultiserverComTestDlg::setConnectionInfo(const QString &host, const QString &port, bool ssl)
{
    d->host = host;
    d->port = port;
    d->ssl = ssl;
}

void MultiserverComTestDlg::open()
{
    show();
    // The user asked for it: it takes the keyboard, as a window manager gives it to a window the
    // user opened. Without one nothing else would, and a Return meant to close it would go to
    // the window below (the wizard's "Connection test" button, which opens another one).
    activateWindow();
    performTest();
}

void MultiserverComTestDlg::done(int result)
{
    // Read before QDialog::done, since hiding the dialog takes its active state away.
    const bool hadTheKeyboard = isActiveWindow();
    QDialog::done(result);
    // Without a window manager nobody gives the keyboard back when the dialog goes: the user
    // would have to click into the window they were working in.
    QWidget *below = parentWidget() ? parentWidget()->window() : nullptr;
    if (hadTheKeyboard && below && below->isVisible())
        below->activateWindow();
}

QListWidget *MultiserverComTestDlg::getList() const
{
    return ui->lstList;
}

MultiCOMUIXML *MultiserverComTestDlg::getQueue() const
{
    return d->queue;
}

void MultiserverComTestDlg::setRequestTimeout(int ms)
{
    sRequestTimeoutMs = ms;
}

int MultiserverComTestDlg::getRequestTimeout()
{
    return sRequestTimeoutMs;
}

void MultiserverComTestDlg::performTest()
{
    if (d->host.isEmpty() || d->port.isEmpty())
        return;

    QUrl url;
    url.setHost(d->host);
    url.setPort(d->port.toInt(nullptr, 10));

    // The SSL choice belongs to the conversation's channel: another choice needs another queue.
    if (d->queue && d->queueSsl != d->ssl) {
        d->queue->deleteLater();
        // Needed besides deleteLater: until the event loop deletes the old queue the guarded
        // pointer stays set, and the block below would make no new one.
        d->queue.clear();
    }
    if (!d->queue) {
        COMUIXMLParam param(url, d->ssl, true, 30);
        param.timeoutMs = sRequestTimeoutMs;
        d->queue = new MultiCOMUIXML(param, nullptr, nullptr, 1, this);
        d->queueSsl = d->ssl;
        connect(d->queue, &MultiCOMUIXML::responseCOMUIXML, this, &MultiserverComTestDlg::slotResponseCOMUIXML);
    }

    // The telegram has fixed-width fields: TESTMODE, 8 characters, is padded to 10 three times,
    // and with the 9 characters of V01R01M01 that makes 39.
    const QString mode = QStringLiteral("TESTMODE");
    const QString telegram =
        mode.leftJustified(10) + mode.leftJustified(10) + QStringLiteral("V01R01M01") + mode.leftJustified(10);
    COMUIXMLData request;
    request.setInputDataType(COMUIXMLDataContainer::ByteRawData);
    request.setRawTelegram(telegram);
    // Names the present host and port, because the queue may have been made before
    // setConnectionInfo changed them.
    request.setCustomUrl(url);
    d->requestId = d->queue->requestRawTelegram(request);

    addDebugText(QStringLiteral("Connecting to ") + d->host + QLatin1Char(':') + d->port + QStringLiteral("..."));
}

void MultiserverComTestDlg::slotResponseCOMUIXML(COMUIXMLData response)
{
    if (d->requestId.isNull() || response.getUuid() != d->requestId)
        return;
    auto *control = qobject_cast<ZAVCOMControl *>(response.getObject());
    if (!control)
        return;
    // The message id serves as translation key. tr() returns its argument when it finds no
    // translation, and in that case the message's own text is shown.
    const QString id = control->getMessageId();
    QString text = tr(id.toUtf8().constData());
    if (text == id)
        text = control->getMessage();
    switch (control->getType()) {
    case ZAVCOMControl::MessageInfo:
        addSuccessText(text);
        break;
    case ZAVCOMControl::MessageDebug:
        addDebugText(text);
        break;
    case ZAVCOMControl::ErrorSignalisation:
    case ZAVCOMControl::MessageFatal:
    case ZAVCOMControl::MessageError:
        addFailedText(text);
        break;
    case ZAVCOMControl::MessageWarning:
        addWarningText(text);
        break;
    default:
        break;
    }
}

namespace {

void addLine(QListWidget *list, const QString &text, const char *image)
{
    auto *item = new QListWidgetItem(Duravo::getInstance()->createIcon(QLatin1String(image), QString()), text);
    list->addItem(item);
}

} // namespace

void MultiserverComTestDlg::addSuccessText(const QString &text)
{
    addLine(ui->lstList, text, "Ok.png");
}

void MultiserverComTestDlg::addFailedText(const QString &text)
{
    addLine(ui->lstList, text, "log_error.png");
}

void MultiserverComTestDlg::addDebugText(const QString &text)
{
    addLine(ui->lstList, text, "log_info.png");
}

void MultiserverComTestDlg::addWarningText(const QString &text)
{
    addLine(ui->lstList, text, "log_info.png");
}
