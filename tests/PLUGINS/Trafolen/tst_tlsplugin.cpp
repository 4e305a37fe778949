// The transport-control session against the host simulator: the login check and its replies,
// the logon loop, the window handed to the loader and its withdrawal, and the session's end
// while a route-matrix calculation runs.
#include "addtransportmdialog.h"
#include "hostsimulator.h"
#include "jovalgorithmus.h"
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
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include "testsupport.h"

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

// The configured algorithm with the instances it makes for a run of several means kept in view;
// the relaxation of one mean may wait until a gate opens (the window then certainly waits for
// it).
class WatchedAlgorithm : public JOVAlgorithmus
{
public:
    struct Shared
    {
        QList<TLSAlgorithmus *> made; // by newInstance, in the order of the means
        QString gatedMean;
        std::atomic<bool> gateOpen{true};
        std::atomic<bool> gateReached{false};
    };
    WatchedAlgorithm(std::shared_ptr<Shared> shared, QObject *parent) : JOVAlgorithmus(parent), mShared(std::move(shared)) {}
    TLSAlgorithmus *newInstance(QObject *parent) const override
    {
        auto *made = new WatchedAlgorithm(mShared, parent);
        mShared->made << made;
        return made;
    }
    bool runCalculation() override
    {
        if (transportMeanKey() == mShared->gatedMean) {
            mShared->gateReached = true;
            // A bound, so a test that goes wrong does not hang.
            for (int i = 0; i < 60000 && !mShared->gateOpen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return JOVAlgorithmus::runCalculation();
    }

private:
    std::shared_ptr<Shared> mShared;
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
    void keysTypedAheadIntoTheQuestionAfterARefusal();
    void transportHostAnswersTheLogon_data();
    void transportHostAnswersTheLogon();
    void endDuringTheMatrixBuild_data();
    void endDuringTheMatrixBuild();
    void endStopsTheRelaxation();
    void applicationEndsWhileTheRunWaits();
    void applicationEndsDuringTheRelaxation();
    void endDuringAMeansWriting();

private:
    QString logText();
    void answerLogin(const QString &password, const QByteArray &reply);
    // Scripted logon prompts: each entry is a password to type, or a null text to cancel.
    void scriptLogon(const QStringList &passwords);
    // A session logged on, with company 001002 of quadrants Q0 ... of chains of waypoints, each
    // carrying M1, M2 and M3, made current; the store's algorithm is watched.
    void startSessionWithNetwork(int quadrants, int waypointsPerQuadrant);
    void selectMeans(const QStringList &keys);
    // The route-matrix requests (deletes and writes of PTPSTRE) the host has seen.
    int routeMatrixRequests() const;
    std::shared_ptr<WatchedAlgorithm::Shared> mWatched;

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
    ZAV_TRY_COMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);

    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("Login result ok: ")));
    for (const char *secret : {"wrong", "hangup", "right"})
        QVERIFY2(!log.contains(QStringLiteral("<PASS>%1").arg(QLatin1String(secret))), secret);
}

// The host refuses within a millisecond of the logon, between two keys of a user who typed
// "demo Tab wrong Enter 2 Enter" in one go: the "2 Enter" typed for what comes after the logon
// reach the question asked again within its first moment. The host gets no second logon with
// "2"; the password typed once the refusal was read makes the second one.
void tst_TLSPlugin::keysTypedAheadIntoTheQuestionAfterARefusal()
{
    answerLogin(QStringLiteral("right"), "<Response></Response>");
    using Key = QPair<Qt::Key, QString>;
    auto type = [](QWindow *window, unsigned long stamp, const QList<Key> &keys) {
        for (const Key &key : keys) {
            for (QEvent::Type event : {QEvent::KeyPress, QEvent::KeyRelease})
                QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window, stamp, event, key.first, Qt::NoModifier, key.second);
        }
    };
    auto word = [](const QString &text) {
        QList<Key> keys;
        for (QChar c : text)
            keys << Key{Qt::Key(QKeySequence(QString(c)).operator[](0)), QString(c)};
        return keys;
    };
    const Key enter{Qt::Key_Return, QStringLiteral("\r")};
    int asked = 0;
    unsigned long firstAsked = 0;
    unsigned long secondAsked = 0;
    QTimer user;
    user.setInterval(5);
    connect(&user, &QTimer::timeout, [&] {
        LogonDialog *dialog = mSession->logonDialog();
        if (!dialog || !dialog->isAsking() || QApplication::activeModalWidget() != dialog
            || QWindowSystemInterface::windowSystemEventsQueued() != 0)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (asked == 0) {
            asked = 1;
            firstAsked = dialog->askedAt();
            name->setText(QStringLiteral("demo"));
            password->setFocus();
            type(dialog->windowHandle(), firstAsked + 1, word(QStringLiteral("wrong")) << enter);
        } else if (asked == 1 && dialog->askedAt() != firstAsked) {
            asked = 2;
            const unsigned long again = secondAsked = dialog->askedAt();
            // Typed ahead 10 ms a key after the Enter, the refusal having come within 1 ms.
            type(dialog->windowHandle(), again + 9, {Key{Qt::Key_2, QStringLiteral("2")}});
            type(dialog->windowHandle(), again + 19, {enter});
            // The user's answer once the refusal was read, after a pause.
            type(dialog->windowHandle(), again + 19 + LogonDialog::kPauseAfterDroppedKeys + 1,
                 word(QStringLiteral("right")) << enter);
        } else if (asked == 2 && dialog->askedAt() != secondAsked) {
            // Asked a third time: the user gives up.
            asked = 3;
            dialog->reject();
        }
    });
    user.start();
    mSession->startInstance();
    user.stop();
    QStringList passwords;
    for (const QByteArray &request : mAnswers->requests) {
        QDomDocument document;
        document.setContent(request);
        passwords << document.documentElement()
                         .firstChildElement(QStringLiteral("Request"))
                         .firstChildElement(QStringLiteral("PARM"))
                         .firstChildElement(QStringLiteral("PASS"))
                         .text();
    }
    QCOMPARE(passwords, QStringList({"wrong", "right"}));
    QCOMPARE(asked, 2);
    QVERIFY(mSession->widgetStorage());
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

void tst_TLSPlugin::startSessionWithNetwork(int quadrants, int waypointsPerQuadrant)
{
    answerLogin(QStringLiteral("pw"), "<Response></Response>");
    scriptLogon({QStringLiteral("pw")});
    mSession->startInstance();
    QVERIFY(mSession->widgetStorage());
    TLSDataStore *store = TLSDataStore::instance();
    QVERIFY(store);
    mWatched = std::make_shared<WatchedAlgorithm::Shared>();
    store->setAlgorithm(new WatchedAlgorithm(mWatched, store));

    auto *company = new Company;
    company->setKey(QStringLiteral("001002"));
    company->setValue(QStringLiteral("FSKOLT"), QStringLiteral("001"));
    company->setValue(QStringLiteral("FSFILT"), QStringLiteral("002"));
    const QStringList means{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};
    for (const QString &key : means) {
        auto *mean = new TransportMean;
        mean->setKey(key);
        company->addTransportMean(mean);
    }
    store->addCompany(company);
    store->setCurrentCompany(company->key());
    for (int q = 0; q < quadrants; ++q) {
        auto *quadrant = new Quadrant;
        quadrant->setKey(QStringLiteral("Q%1").arg(q));
        company->addQuadrant(quadrant);
        QList<Waypoint *> chain;
        for (int i = 0; i < waypointsPerQuadrant; ++i) {
            Waypoint *w = waypoint(quadrant, QStringLiteral("Q%1W%2").arg(q).arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(w);
            for (const QString &key : means) {
                TransportMean mean;
                mean.setKey(key);
                w->addTransportMean(&mean);
            }
            chain << w;
        }
        for (int i = 1; i < chain.size(); ++i) {
            Route *r = route(quadrant, {chain.at(i - 1), chain.at(i)});
            QVERIFY(r);
            r->setLength(2.0);
            for (const QString &key : means) {
                TransportMean mean;
                mean.setKey(key);
                r->addTransportMean(&mean, true);
            }
        }
    }
    Company::setCurrentQuadrant(QStringLiteral("Q0"));
    mHost->clearRequests();
}

void tst_TLSPlugin::selectMeans(const QStringList &keys)
{
    TrafolenHooks::setDialogRunner([keys](QDialog &dialog) {
        auto *choice = qobject_cast<AddTransportMDialog *>(&dialog);
        if (!choice)
            return int(QDialog::Rejected);
        dialog.show(); // fills the table
        QTableWidget *table = choice->table();
        table->clearSelection();
        for (const QString &key : keys) {
            for (QTableWidgetItem *item : table->findItems(key, Qt::MatchExactly)) {
                if (item->column() == 0)
                    table->setRangeSelected(QTableWidgetSelectionRange(item->row(), 0, item->row(), 0), true);
            }
        }
        dialog.accept();
        return int(QDialog::Accepted);
    });
}

int tst_TLSPlugin::routeMatrixRequests() const
{
    int count = 0;
    for (const QByteArray &request : mHost->requests())
        count += request.contains("PTPSTRE") ? 1 : 0;
    return count;
}

void tst_TLSPlugin::endDuringTheMatrixBuild_data()
{
    QTest::addColumn<QStringList>("means");
    QTest::addColumn<bool>("routes");
    const QStringList one{QStringLiteral("M1")};
    const QStringList three{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};
    QTest::newRow("one mean, collecting the waypoints") << one << false;
    QTest::newRow("one mean, reading the routes") << one << true;
    QTest::newRow("several means, collecting the waypoints") << three << false;
    QTest::newRow("several means, reading the routes") << three << true;
}

// The orderly end (the loader closes the window: the session ends) comes in through the events
// that building a matrix lets through between quadrants: the build stops, nothing of the network
// is read after it was freed, the store is emptied once the calculation has returned, and the
// session reports its end then.
void tst_TLSPlugin::endDuringTheMatrixBuild()
{
    QFETCH(QStringList, means);
    QFETCH(bool, routes);
    startSessionWithNetwork(6, 4);
    TLSDataStore *store = TLSDataStore::instance();
    QSignalSpy states(mSession.get(), &ZAVInstanceInterface::changedState);
    // The algorithm that builds the first mean's matrix: the configured one for one mean, the
    // first one made for the run of several.
    auto building = [&]() -> TLSAlgorithmus * {
        if (means.size() == 1)
            return store->algorithm();
        return mWatched->made.isEmpty() ? nullptr : mWatched->made.first();
    };
    // Collecting: some waypoints listed, no matrix yet. Reading the routes: every row made (the
    // first row's diagonal cell is made last), no route entered yet (the first quadrant's first
    // link is still unconnected).
    auto inStage = [&]() {
        TLSAlgorithmus *a = building();
        if (!a)
            return false;
        if (!routes)
            return a->waypointCount() > 0 && !a->hasMatrix();
        return a->hasMatrix() && a->waypointCount() > 1 && a->cell(0, 0).rating == 0.0 && a->cell(0, 1).rating == -1.0;
    };
    bool ended = false;
    int companiesRightAfter = -1;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
        if (ended || !inStage())
            return;
        ended = true;
        QVERIFY(mSession->closeWidgetStorage(mSession->widgetStorage(), GUIInstanceInterface::CloseWithoutQuestion));
        companiesRightAfter = store->companies().size();
    });
    poll.start();
    selectMeans(means);
    mSession->mainWindow()->startCalculation();
    poll.stop();

    QVERIFY(ended);
    // Kept while the calculation could still read them, freed once it had returned.
    QCOMPARE(companiesRightAfter, 1);
    QVERIFY(store->companies().isEmpty());
    QVERIFY(!store->isCalculating());
    QCOMPARE(routeMatrixRequests(), 0);
    ZAV_TRY_COMPARE(states.size(), 1);
    QCOMPARE(states.first().first().value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
}

// The end comes in while one mean's matrix is relaxed in the window's thread: the relaxation
// stops after the row it was in, nothing goes to the host, and the session ends then.
void tst_TLSPlugin::endStopsTheRelaxation()
{
    startSessionWithNetwork(6, 5);
    TLSDataStore *store = TLSDataStore::instance();
    TLSAlgorithmus *algorithm = store->algorithm();
    QSignalSpy states(mSession.get(), &ZAVInstanceInterface::changedState);
    int rows = 0;
    int rowsAtTheEnd = -1;
    connect(algorithm, &TLSAlgorithmus::signalIteration, this, [&] {
        ++rows;
        if (rows != 2)
            return;
        // Handled with the next events the relaxation lets through.
        QTimer::singleShot(0, this, [&] {
            rowsAtTheEnd = rows;
            mSession->closeWidgetStorage(mSession->widgetStorage(), GUIInstanceInterface::CloseWithoutQuestion);
        });
    });
    selectMeans({QStringLiteral("M2")});
    mSession->mainWindow()->startCalculation();

    QVERIFY(rowsAtTheEnd >= 2);
    // 30 waypoints, 30 rows a pass: no row after the one in which the end came.
    QCOMPARE(rows, rowsAtTheEnd);
    QCOMPARE(routeMatrixRequests(), 0);
    QVERIFY(store->companies().isEmpty());
    ZAV_TRY_COMPARE(states.size(), 1);
}

// The application is told to exit (the loader's end) while the window waits for the first of
// three means: the wait ends at once, the relaxations stop, and no mean's routes are deleted or
// written on the host.
void tst_TLSPlugin::applicationEndsWhileTheRunWaits()
{
    startSessionWithNetwork(3, 4);
    mWatched->gatedMean = QStringLiteral("M1");
    mWatched->gateOpen = false;
    TLSDataStore *store = TLSDataStore::instance();
    bool returned = false;
    bool exited = false;
    int requestsAtTheExit = -1;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
        // Inside the run's own wait: a loop below the one of this test.
        if (exited || !mWatched->gateReached || QThread::currentThread()->loopLevel() < 2)
            return;
        exited = true;
        requestsAtTheExit = routeMatrixRequests();
        QCoreApplication::exit(0);
        mWatched->gateOpen = true;
    });
    QTimer::singleShot(0, this, [&] {
        poll.start();
        selectMeans({QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")});
        mSession->mainWindow()->startCalculation();
        returned = true;
    });
    // Only the exit below ends the loop (the loader does not quit on its last window either).
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto restore = qScopeGuard([quitOnLastWindow] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow); });
    // A bound for a run that does not end.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(120000);
    QCOMPARE(QCoreApplication::exec(), 0);
    bound.stop();
    poll.stop();
    mWatched->gateOpen = true;

    QVERIFY(exited);
    QVERIFY(returned);
    QCOMPARE(requestsAtTheExit, 0);
    QCOMPARE(routeMatrixRequests(), 0);
    QVERIFY(!store->isCalculating());
    // The network stays: it was the application that ended, not the session.
    QCOMPARE(store->companies().size(), 1);
}

// The application is told to exit (the loader's end) while the window's thread relaxes the one
// mean chosen: the calculation stops, and the mean's routes are neither deleted nor written on
// the host.
void tst_TLSPlugin::applicationEndsDuringTheRelaxation()
{
    startSessionWithNetwork(6, 5);
    TLSDataStore *store = TLSDataStore::instance();
    TLSAlgorithmus *algorithm = store->algorithm();
    int rows = 0;
    connect(algorithm, &TLSAlgorithmus::signalIteration, this, [&] {
        if (++rows == 2)
            QCoreApplication::exit(0);
    });
    bool returned = false;
    QTimer::singleShot(0, this, [&] {
        selectMeans({QStringLiteral("M2")});
        mSession->mainWindow()->startCalculation();
        returned = true;
    });
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto restore = qScopeGuard([quitOnLastWindow] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow); });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(120000);
    QCOMPARE(QCoreApplication::exec(), 0);
    bound.stop();

    QVERIFY(returned);
    QVERIFY(rows >= 2);
    QCOMPARE(routeMatrixRequests(), 0);
    QVERIFY(!store->isCalculating());
    QCOMPARE(store->companies().size(), 1);
}

// The end comes in while the host deletes the first mean's old routes: that mean's routes are
// written all the same (deleted and not written again they would be lost on the host), and no
// further mean is deleted or written.
void tst_TLSPlugin::endDuringAMeansWriting()
{
    startSessionWithNetwork(3, 4);
    // The delete is answered after a while, in which the window lets events through.
    auto deleting = std::make_shared<std::atomic<bool>>(false);
    const ZavHostSim::ReplyResponder tables = mHost->replyResponder();
    mSim->setReplyResponder([tables, deleting](const ZavHostSim::Telegram &telegram) {
        if (telegram.payload.contains("DELPGM") && telegram.payload.contains("PTPSTRE")) {
            *deleting = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        return tables(telegram);
    });
    QSignalSpy finished(mSession->mainWindow(), &MainWindow::calculationFinished);
    bool ended = false;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&] {
        if (ended || !*deleting)
            return;
        ended = true;
        mSession->closeWidgetStorage(mSession->widgetStorage(), GUIInstanceInterface::CloseWithoutQuestion);
    });
    poll.start();
    selectMeans({QStringLiteral("M1"), QStringLiteral("M2")});
    mSession->mainWindow()->startCalculation();
    poll.stop();

    QVERIFY(ended);
    QVERIFY(finished.isEmpty());
    int deletes = 0;
    for (const QByteArray &request : mHost->requests()) {
        if (request.contains("DELPGM") && request.contains("PTPSTRE")) {
            ++deletes;
            QVERIFY(request.contains("<TSTPMI>M1</TSTPMI>"));
        }
    }
    QCOMPARE(deletes, 1);
    // M1 complete: an identity row per waypoint and the connections between them; M2 untouched.
    int identities = 0;
    int connections = 0;
    for (const ZavHostSim::TransportHost::Row &row : mHost->rows(QStringLiteral("PTPSTRE"))) {
        QCOMPARE(row.value(QStringLiteral("TSTPMI")).trimmed(), QStringLiteral("M1"));
        ++(row.value(QStringLiteral("TSVWP")) == row.value(QStringLiteral("TSNWP")) ? identities : connections);
    }
    QCOMPARE(identities, 12);
    // Each chain of four: its 6 ordered pairs along the links (the reverse routes do not carry M1).
    QCOMPARE(connections, 3 * 6);
}

QTEST_MAIN(tst_TLSPlugin)
#include "tst_tlsplugin.moc"
