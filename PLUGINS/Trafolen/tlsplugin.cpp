#include "tlsplugin.h"

#include "comservicerequest.h"
#include "comsrvdata.h"
#include "jovalgorithmus.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "logondialog.h"
#include "mainwindow.h"
#include "tlsdatastore.h"
#include "tlsxmlevents.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QCloseEvent>
#include <QDomElement>
#include <QStatusBar>
#include <QTimer>

#include <memory>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

TLSPlugin::LogonRequester &logonRequester()
{
    static TLSPlugin::LogonRequester requester;
    return requester;
}

} // namespace

TLSPlugin::TLSPlugin() = default;

TLSPlugin::~TLSPlugin()
{
    if (mWidgetStorage)
        mWidgetStorage->deleteLater();
}

void TLSPlugin::setLogonRequester(LogonRequester requester)
{
    logonRequester() = std::move(requester);
}

void TLSPlugin::startInstance()
{
    // A cancelled logon ends the session through Finished; the loader then ends the process.
    if (!init())
        return;
    mMainWindow->setWindowTitle(tr("Transport Control System"));
    emit addWidgetStorage(mWidgetStorage);
}

bool TLSPlugin::init()
{
    KRTTLSSes::setLogonCancelled(false);
    auto *store = new TLSDataStore;
    // The store owns its algorithm: it goes with the store.
    store->setAlgorithm(new JOVAlgorithmus(store));
    store->connectToServer();
    mMainWindow = new MainWindow(nullptr);

    QString user;
    QString password;
    QString stateCode;
    QString message;
    mLogonDialog = new LogonDialog(tr("PGM3121").replace(QStringLiteral("%1"), QStringLiteral("Transport Control System")),
                                   QStringLiteral("Trafolen"), mMainWindow, LogonDialog::Standard);
    ZAVConfig *general = KRTTLSSes::generalConfig();
    mLogonDialog->setConfig(general);
    const QString version = general ? general->valueDefault(QStringLiteral("Version"), QString()).toString() : QString();
    const QString profile =
        general ? general->valueDefault(QStringLiteral("Profilname"), QString()).toString() : QString();
    mLogonDialog->setLabelProfileName(version + QLatin1Char('@') + profile);
    mLogonDialog->stopLogonProgress(true);

    int result = 0;
    for (;;) {
        result = logonRequester() ? logonRequester()(*mLogonDialog, user, password, stateCode, message)
                                  : mLogonDialog->requestLogonData(user, password, stateCode, message, QStringList());
        if (result == 0)
            break;
        mLogonDialog->startLogonProgress();
        const bool ok = login(user, password, message);
        TLSLOG(DEBUG) << "Login result ok: " << ok;
        if (ok)
            break;
        // The dialog stays on screen and asks again with the host's message: hidden and shown
        // again at once, a window manager may lose it for good while it waits for an answer.
        mLogonDialog->stopLogonProgress(false);
    }
    password.fill(QLatin1Char(' '));
    password.clear();
    if (result == 0) {
        KRTTLSSes::setLogonCancelled(true);
        emit changedState(ZAVInstanceInterface::Finished);
        return false;
    }
    mLogonDialog->hide();
    mMainWindow->setupLayout();
    if (!store->loadCompanies())
        mMainWindow->chooseCompany();
    createWidgetStorage();
    QTimer::singleShot(100, mMainWindow.data(), &MainWindow::setParentsSize);
    QTimer::singleShot(130, mMainWindow.data(), &MainWindow::updateSheet);
    return true;
}

bool TLSPlugin::login(const QString &user, const QString &password, QString &message)
{
    ZAVConfig *general = KRTTLSSes::generalConfig();
    const QString language =
        general ? general->value(QStringLiteral("General/Language")).toString().toUpper() : QString();
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2727"), QStringLiteral("CHKULOGIN"),
                                                 QStringLiteral("V01R01M01"), language, QString(), QString(),
                                                 QString(), QString(), QString(), QStringLiteral("utf-8"));
    QDomElement parm = request.createStruct(element, QStringLiteral("PARM"));
    request.appendValue(parm, QStringLiteral("USER"), user);
    request.appendValue(parm, QStringLiteral("PASS"), password);
    request.appendValue(parm, QStringLiteral("LANGUAGE"), GetZAVTranslator()->getLanguage());

    TLSDataStore *store = TLSDataStore::instance();
    COMServiceRequest *channel = store ? store->serviceRequest() : nullptr;
    COMSRVData reply;
    if (channel) {
        reply = channel->sendData(request, 10000);
    } else {
        reply.setDataStates(COMDataContainer::DataError);
        reply.setMessage(QStringLiteral("No connection to the host server."));
    }
    if (reply.testDataState(COMDataContainer::DataError)) {
        message = reply.getMessage();
        return false;
    }
    const QByteArray data = reply.getData();
    TLSLOG(DEBUG) << "TLSPlugin login response:" << QString::fromUtf8(data);
    message = replyUserText(data);
    return message.simplified().isEmpty();
}

QString TLSPlugin::replyUserText(const QByteArray &reply)
{
    // Text and entities of /KRTSRVRQS/Response/ERROR/TXT-USER, blanks kept as they came.
    static const QStringList path{QStringLiteral("KRTSRVRQS"), QStringLiteral("Response"), QStringLiteral("ERROR"),
                                  QStringLiteral("TXT-USER")};
    TrafolenInternal::TLSXmlEvents events;
    QStringList open;
    QString text;
    events.start = [&open](const QString &name, const QString &) {
        open << name;
        return true;
    };
    events.end = [&open](const QString &, const QString &) {
        if (!open.isEmpty())
            open.removeLast();
        return true;
    };
    events.text = [&](const QString &piece) {
        if (open == path)
            text += piece;
        return true;
    };
    const ZAVXmlReader::Result read = events.read(reply);
    if (!read)
        TLSLOG(WARNING) << "Login reply not readable: " << read.errorString;
    return text;
}

void TLSPlugin::createWidgetStorage()
{
    if (mWidgetStorage)
        return;
    mWidgetStorage = new WidgetStorage;
    const QList<QPointer<QMenu>> menus = mMainWindow->createMenus();
    for (const QPointer<QMenu> &menu : menus)
        mWidgetStorage->getPtrMenues()->append(menu);
    mWidgetStorage->setStatusBar(mMainWindow->statusBar());
    mWidgetStorage->setWidget(mMainWindow);
}

void TLSPlugin::showConfigDlg() {}

bool TLSPlugin::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    shutdownSession();
    return true;
}

void TLSPlugin::shutdownSession()
{
    TLSLOG(DEBUG) << "Shutting down the transport-control session.";
    TLSDataStore *store = TLSDataStore::instance();
    // A calculation may be running below this call (it lets events through, and the end comes in
    // there): it stops at its next step, and the store keeps the network until it has.
    if (store) {
        store->requestEnd();
        store->clearCompanies();
    }
    if (mWidgetStorage) {
        emit removeWidgetStorage(mWidgetStorage);
        mWidgetStorage->deleteLater();
        mWidgetStorage = nullptr;
    }
    // The session has nothing left to show once its window is gone: it reports Finished, so that
    // the loader ends the process (it does not quit on its last window by itself). Queued, as the
    // loader is still inside the window's close when this runs; after a running calculation has
    // stopped, as the loader may take the process down once it is told.
    if (mFinishReported)
        return;
    mFinishReported = true;
    auto reportFinished = [this] {
        QTimer::singleShot(0, this, [this] { emit changedState(ZAVInstanceInterface::Finished); });
    };
    if (store && store->isCalculating()) {
        TLSLOG(INFO) << "The session ends once the running calculation has stopped.";
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(store, &TLSDataStore::calculationEnded, this, [connection, reportFinished] {
            QObject::disconnect(*connection);
            reportFinished();
        });
        return;
    }
    reportFinished();
}

void TLSPlugin::shutdown(ZAVInstanceInterface::ShutdownOptions options)
{
    // The loader ends the process after this: a calculation still running stops first.
    if (TLSDataStore *store = TLSDataStore::instance())
        store->requestEnd();
    GUIInstanceInterface::shutdown(options);
}

void TLSPlugin::closeEvent(QCloseEvent *event)
{
    event->accept();
}
