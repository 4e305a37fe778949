// The transport-control session against the host simulator: the login check and its replies,
// the logon loop, the window handed to the loader and its withdrawal.
#include "hostsimulator.h"
#include "krttlsses.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "logondialog.h"
#include "mainwindow.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "tlsplugin.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"
#include "widgetstorage.h"
#include "zavtranslator.h"

#include <QDialog>
#include <QDirIterator>
#include <QDomDocument>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;

namespace {

// What the login check answers: a reply payload, or a hang-up for an empty one.
struct LoginAnswers
{
    QMutex mutex;
    QHash<QString, QByteArray> byPassword;
    QList<QByteArray> requests;
};

// Gives the logon dialog's profile title a visible place for its argument.
class ProfileTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return qstrcmp(sourceText, "PGM2985") == 0 ? QStringLiteral("Profile [%1]") : QString();
    }
};

} // namespace

class tst_TLSPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginRequest();
    void loginReplies_data();
    void loginReplies();
    void wrongThenRightPassword();
    void cancelledLogon();
    void transportHostAnswersTheLogon_data();
    void transportHostAnswersTheLogon();

private:
    QString logText();
    void answerLogin(const QString &password, const QByteArray &reply);
    // Scripted logon prompts: each entry is a password to type, or a null text to cancel.
    void scriptLogon(const QStringList &passwords);

    ZavTest::LogFolder mLogs;
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    std::shared_ptr<LoginAnswers> mAnswers;
    QStringList mShownMessages;
    QStringList mProfileTitles;
    std::unique_ptr<TLSPlugin> mSession;
    ProfileTranslator mTranslator;
};

void tst_TLSPlugin::initTestCase()
{
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    qRegisterMetaType<ZAVInstanceInterface::State>("ZAVInstanceInterface::State");
    QVERIFY(mLogs.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    LogModule::setCurrentLevel(DEBUG);
    QCoreApplication::installTranslator(&mTranslator);
}

void tst_TLSPlugin::init()
{
    mConfigs = std::make_unique<Configs>();
    mHost = std::make_unique<TransportHost>();
    mAnswers = std::make_shared<LoginAnswers>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    const ZavHostSim::ReplyResponder tables = mHost->replyResponder();
    std::shared_ptr<LoginAnswers> answers = mAnswers;
    mSim->setReplyResponder([tables, answers](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
        if (!telegram.payload.contains("CHKULOGIN"))
            return tables(telegram);
        QDomDocument document;
        document.setContent(telegram.payload);
        const QString password = document.documentElement()
                                     .firstChildElement(QStringLiteral("Request"))
                                     .firstChildElement(QStringLiteral("PARM"))
                                     .firstChildElement(QStringLiteral("PASS"))
                                     .text();
        QMutexLocker lock(&answers->mutex);
        answers->requests << telegram.payload;
        const QByteArray reply = answers->byPassword.value(password, "<Response><ERROR><TXT-USER>USER OR PASSWORD "
                                                                     "WRONG</TXT-USER></ERROR></Response>");
        if (reply.isEmpty())
            return ZavHostSim::Reply{{}, true};
        return ZavHostSim::Reply{{reply}, false};
    });
    QVERIFY(mSim->start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
    TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
    TrafolenHooks::setDialogRunner([](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    });
    KRTTLSSes::setLogonCancelled(false);
    mShownMessages.clear();
    mProfileTitles.clear();
    mSession = std::make_unique<TLSPlugin>();
}

void tst_TLSPlugin::cleanup()
{
    TLSPlugin::setLogonRequester({});
    if (mSession && mSession->widgetStorage())
        mSession->closeWidgetStorage(mSession->widgetStorage(), GUIInstanceInterface::CloseWithoutQuestion);
    QPointer<MainWindow> window = mSession ? mSession->mainWindow() : nullptr;
    mSession.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
    delete TLSDataStore::instance();
    TLSDataLoader::setPause({});
    TrafolenHooks::reset();
    mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
    KRTTLSSes::setLogonCancelled(false);
}

QString tst_TLSPlugin::logText()
{
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

void tst_TLSPlugin::answerLogin(const QString &password, const QByteArray &reply)
{
    QMutexLocker lock(&mAnswers->mutex);
    mAnswers->byPassword.insert(password, reply);
}

void tst_TLSPlugin::scriptLogon(const QStringList &passwords)
{
    auto script = std::make_shared<QStringList>(passwords);
    TLSPlugin::setLogonRequester([this, script](LogonDialog &dialog, QString &user, QString &password, QString &,
                                                QString &message) {
        mShownMessages << message;
        auto *box = dialog.findChild<QGroupBox *>(QStringLiteral("groupBoxStdLogon"));
        mProfileTitles << (box ? box->title() : QString());
        if (script->isEmpty() || script->first().isNull())
            return 0;
        user = QStringLiteral("carl");
        password = script->takeFirst();
        return 1;
    });
}

void tst_TLSPlugin::loginRequest()
{
    mConfigs->general->setValue(QStringLiteral("General/Language"), QStringLiteral("deu"));
    TLSDataStore store;
    store.connectToServer();
    answerLogin(QStringLiteral("Gehe!m<&>"), "<Response></Response>");
    QString message = QStringLiteral("old");
    QVERIFY(mSession->login(QStringLiteral("carl"), QStringLiteral("Gehe!m<&>"), message));
    QVERIFY(message.isEmpty());
    QCOMPARE(mAnswers->requests.size(), 1);
    QDomDocument document;
    QVERIFY(document.setContent(mAnswers->requests.first()));
    const QDomElement request = document.documentElement().firstChildElement(QStringLiteral("Request"));
    QCOMPARE(request.attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM2727"));
    QCOMPARE(request.attribute(QStringLiteral("func")), QStringLiteral("CHKULOGIN"));
    QCOMPARE(request.attribute(QStringLiteral("version")), QStringLiteral("V01R01M01"));
    QCOMPARE(request.attribute(QStringLiteral("language")), QStringLiteral("DEU"));
    const QDomElement parm = request.firstChildElement(QStringLiteral("PARM"));
    QStringList names;
    for (QDomElement e = parm.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    QCOMPARE(names, QStringList({"USER", "PASS", "LANGUAGE"}));
    QCOMPARE(parm.firstChildElement(QStringLiteral("USER")).text(), QStringLiteral("carl"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("PASS")).text(), QStringLiteral("Gehe!m<&>"));
    QCOMPARE(parm.firstChildElement(QStringLiteral("LANGUAGE")).text(), GetZAVTranslator()->getLanguage());
    QVERIFY(!logText().contains(QStringLiteral("Gehe!m")));
}

void tst_TLSPlugin::loginReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("no ERROR element") << QByteArray("<Response><RETCODE/></Response>") << true << QString();
    QTest::newRow("blank TXT-USER") << QByteArray("<Response><ERROR><TXT-USER>   </TXT-USER></ERROR></Response>")
                                    << true << QStringLiteral("   ");
    QTest::newRow("refusal") << QByteArray("<Response><ERROR><TXT-USER>USER LOCKED</TXT-USER></ERROR></Response>")
                             << false << QStringLiteral("USER LOCKED");
    QTest::newRow("text with an entity, two nodes")
        << QByteArray("<Response><ERROR><TXT-USER>Tom &amp; Jerry</TXT-USER><TXT-USER> locked</TXT-USER></ERROR>"
                      "</Response>")
        << false << QStringLiteral("Tom & Jerry locked");
}

void tst_TLSPlugin::loginReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    TLSDataStore store;
    store.connectToServer();
    answerLogin(QStringLiteral("pw"), reply);
    QString text = QStringLiteral("old");
    QCOMPARE(mSession->login(QStringLiteral("carl"), QStringLiteral("pw"), text), ok);
    QCOMPARE(text, message);
}

void tst_TLSPlugin::wrongThenRightPassword()
{
    answerLogin(QStringLiteral("right"), "<Response></Response>");
    answerLogin(QStringLiteral("hangup"), QByteArray());
    scriptLogon({QStringLiteral("wrong"), QStringLiteral("hangup"), QStringLiteral("right")});
    QSignalSpy added(mSession.get(), &GUIInstanceInterface::addWidgetStorage);
    QSignalSpy states(mSession.get(), &ZAVInstanceInterface::changedState);
    mSession->startInstance();
    QCOMPARE(mAnswers->requests.size(), 3);
    QCOMPARE(mShownMessages.size(), 3);
    QVERIFY(mShownMessages.at(0).isEmpty());
    QCOMPARE(mShownMessages.at(1), QStringLiteral("USER OR PASSWORD WRONG"));
    // A hang-up shows the channel's own text.
    QVERIFY(!mShownMessages.at(2).isEmpty());
    QVERIFY(mShownMessages.at(2) != mShownMessages.at(1));
    // Neither "Version" nor "Profilname": the profile label is a lone "@".
    QCOMPARE(mProfileTitles.first(), QStringLiteral("Profile [@]"));
    QVERIFY(states.isEmpty());

    QCOMPARE(added.size(), 1);
    auto *storage = added.first().first().value<WidgetStorage *>();
    QVERIFY(storage);
    QCOMPARE(storage, mSession->widgetStorage());
    QCOMPARE(storage->getWidget(), static_cast<QWidget *>(mSession->mainWindow()));
    QVERIFY(storage->getStatusBar());
    QCOMPARE(storage->getStatusBar(), mSession->mainWindow()->statusBar());
    QStringList titles;
    for (const QPointer<QMenu> &menu : storage->getMenues())
        titles << (menu ? menu->property("PGMTXT").toString() : QString());
    QCOMPARE(titles, QStringList({"PGM2808", "PGM2814", "PGM2815", "PGM2817", "PGM2816"}));
    QCOMPARE(mSession->mainWindow()->windowTitle(), QStringLiteral("Transport Control System"));
    QVERIFY(!mSession->logonDialog()->isVisible());

    // Closing empties the store and withdraws the window.
    auto *company = new Company;
    company->setKey(QStringLiteral("001001"));
    TLSDataStore::instance()->addCompany(company);
    QSignalSpy removed(mSession.get(), &GUIInstanceInterface::removeWidgetStorage);
    QVERIFY(mSession->closeWidgetStorage(storage, GUIInstanceInterface::CloseFlags()));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().first().value<WidgetStorage *>(), storage);
    QVERIFY(TLSDataStore::instance()->companies().isEmpty());
    QVERIFY(!mSession->widgetStorage());
    // With its window gone the session has ended: the loader may end the process.
    QTRY_COMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);

    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("Login result ok: ")));
    for (const char *secret : {"wrong", "hangup", "right"})
        QVERIFY2(!log.contains(QStringLiteral("<PASS>%1").arg(QLatin1String(secret))), secret);
}

void tst_TLSPlugin::cancelledLogon()
{
    scriptLogon({QString()});
    QSignalSpy added(mSession.get(), &GUIInstanceInterface::addWidgetStorage);
    QSignalSpy states(mSession.get(), &ZAVInstanceInterface::changedState);
    mSession->startInstance();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
    QVERIFY(added.isEmpty());
    QVERIFY(!mSession->widgetStorage());
    QVERIFY(mAnswers->requests.isEmpty());
    QVERIFY(KRTTLSSes::logonCancelled());
    KRTTLSSes plugin;
    QCOMPARE(plugin.deInit(), 0);
    QCOMPARE(mSession->getExitCode(), 1002);
}

void tst_TLSPlugin::transportHostAnswersTheLogon_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("the pair it was given") << QStringLiteral("carl") << QStringLiteral("Gehe!m<&>") << true;
    QTest::newRow("a wrong password") << QStringLiteral("carl") << QStringLiteral("geheim") << false;
    QTest::newRow("another user") << QStringLiteral("karl") << QStringLiteral("Gehe!m<&>") << false;
    QTest::newRow("empty user and password") << QString() << QString() << false;
}

void tst_TLSPlugin::transportHostAnswersTheLogon()
{
    // The host simulator's transport host alone, as a demonstration runs it: it answers the
    // logon itself with the user and password it was given.
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    mHost->setLogon(QStringLiteral("carl"), QStringLiteral("Gehe!m<&>"));
    mSim->setReplyResponder(mHost->replyResponder());
    TLSDataStore store;
    store.connectToServer();
    QString message;
    QCOMPARE(mSession->login(user, password, message), ok);
    QCOMPARE(message, ok ? QString() : QStringLiteral("USER OR PASSWORD WRONG"));
    QCOMPARE(mHost->requestCount(), 1);
}

QTEST_MAIN(tst_TLSPlugin)
#include "tst_tlsplugin.moc"
