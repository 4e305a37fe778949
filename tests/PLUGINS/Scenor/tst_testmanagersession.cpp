// A GUI session started for testing against the host simulator on loopback: the instance makes
// its test manager from "Testmodus" or "TestXML", hands it to its session object and its object
// parser's event filters, relays its session requests, lets an aborted step-by-step replay end
// the host session, takes the start type of the script and hands the finished report to the
// start centre when it shuts down.

#include "comguises.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "objectparser.h"
#include "scenor.h"
#include "sessionhost.h"
#include "testmanager.h"
#include "zavconfig.h"
#include "zavguiinstance.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using ZavHostSim::SessionHost;
using Parameters = QHash<QString, QVariant>;

Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

class tst_TestManagerSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void instanceWithAndWithoutTestMode_data();
    void instanceWithAndWithoutTestMode();
    void scriptStartTypeAndReportAtShutdown();

private:
    ZAVGUIInstance *newInstance(const QHash<QString, QVariant> &parameters);
    void finish(ZAVGUIInstance *instance);

    QTemporaryDir mDir;
    SessionHost mHost;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    QList<QPointer<ZAVGUIInstance>> mInstances;
};

void tst_TestManagerSession::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    QVERIFY(mHost.start(0, true));

    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mGlobal->setValue(QStringLiteral("Profilname"), QStringLiteral("PROF1"));
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("KRT"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("TST"));
    mInstance->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir.path());

    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
    QVERIFY(GetDefaultComInstance()->getMultiCOMUIXML());
}

void tst_TestManagerSession::cleanupTestCase()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

void tst_TestManagerSession::cleanup()
{
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    mInstances.clear();
    if (mPlugin->getUsageTimer())
        mPlugin->getUsageTimer()->stop();
    QTRY_VERIFY(mPlugin->getInstances().isEmpty());
    mHost.clear();
}

ZAVGUIInstance *tst_TestManagerSession::newInstance(const QHash<QString, QVariant> &parameters)
{
    auto *instance = qobject_cast<ZAVGUIInstance *>(mPlugin->createInstance(parameters));
    mInstances.append(instance);
    return instance;
}

void tst_TestManagerSession::finish(ZAVGUIInstance *instance)
{
    QPointer<ZAVGUIInstance> guard(instance);
    instance->shutdown();
    QTRY_VERIFY(!guard || guard->getState() == ZAVInstanceInterface::Finished);
}

void tst_TestManagerSession::instanceWithAndWithoutTestMode_data()
{
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<bool>("withManager");
    QTest::newRow("a plain session has none") << Parameters{{"UserName", "anna"}, {"Password", "pw1"}}
                                              << false;
    QTest::newRow("a session for recording has an idle one")
        << Parameters{{"UserName", "anna"}, {"Password", "pw1"}, {"Testmodus", "1"}} << true;
}

void tst_TestManagerSession::instanceWithAndWithoutTestMode()
{
    QFETCH(Parameters, parameters);
    QFETCH(bool, withManager);
    ZAVGUIInstance *instance = newInstance(parameters);
    QPointer<TestManager> manager = instance->getTestManager();
    QCOMPARE(!manager.isNull(), withManager);
    QCOMPARE(instance->getSession()->getTestManager(), manager.data());
    instance->startInstance();
    QTRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    const QHash<QObject *, QRegExp> filters = instance->getSession()->getObjectParser()->getEventFilterList();
    int managers = 0;
    for (QObject *filter : filters.keys())
        managers += qobject_cast<TestManager *>(filter) ? 1 : 0;
    QCOMPARE(managers, withManager ? 1 : 0);
    if (!withManager) {
        finish(instance);
        return;
    }
    QCOMPARE(manager->getState(), TestManager::IdleState);
    QCOMPARE(manager->getSessionId(), instance->getSessionID());
    QVERIFY(filters.contains(manager));
    QCOMPARE(filters.value(manager).pattern(), QStringLiteral("[A-Za-z0-9]*"));
    QCOMPARE(filters.value(manager).caseSensitivity(), Qt::CaseSensitive);

    // A further session asked for by the manager goes to the loader as it is.
    QSignalSpy sessions(instance, &GUIInstanceInterface::createNewSession);
    emit manager->createTestSession({{QStringLiteral("TestXML"), QStringLiteral("next.xml")}});
    QCOMPARE(sessions.count(), 1);
    QCOMPARE(sessions.first().first().toHash().value(QStringLiteral("TestXML")).toString(), QStringLiteral("next.xml"));

    // An aborted step-by-step replay ends the host session too.
    QVERIFY(!instance->getSession()->getKillTimer()->isActive());
    emit manager->signalManualCheckAbort();
    QVERIFY(instance->getSession()->getKillTimer()->isActive());
    QPointer<ZAVGUIInstance> guard(instance);
    QTRY_VERIFY_WITH_TIMEOUT(!guard || guard->getState() == ZAVInstanceInterface::Finished, 15000);
    // The manager goes with its instance.
    QTRY_VERIFY(manager.isNull());
}

void tst_TestManagerSession::scriptStartTypeAndReportAtShutdown()
{
    const QString script = mDir.filePath(QStringLiteral("login.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
               "<StartType>MFS</StartType><TransferClipboard>0</TransferClipboard>"
               "<UserInput_000001 display=\"LGDSP1|F\"/></Root>");
    file.close();
    ZAVGUIInstance *instance = newInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                            {QStringLiteral("Password"), QStringLiteral("Geheim1")},
                                            {QStringLiteral("TestXML"), script},
                                            {QStringLiteral("Testmodus"), QStringLiteral("1")}});
    TestManager *manager = instance->getTestManager();
    QVERIFY(manager);
    QCOMPARE(manager->getState(), TestManager::AutoMode);
    QVERIFY(manager->isReportOpen());
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    instance->startInstance();
    QTRY_COMPARE(mHost.loginCount(), 1);
    // The script's start type is the session's.
    QCOMPARE(QString::fromLatin1(mHost.logins().first().record.mid(25, 3)), QStringLiteral("MFS"));
    QTRY_COMPARE(instance->getState(), ZAVInstanceInterface::Instantiated);
    const QString report = manager->getReportFileName();
    const QString sessionFile = manager->sessionFilePath();

    finish(instance);
    QCOMPARE(ipc.count(), 1);
    QCOMPARE(ipc.first().first().toString(), QStringLiteral("WRITE=STDOUT=") + report + QStringLiteral("_OK.html"));
    QVERIFY(QFile::exists(report + QStringLiteral("_OK.html")));
    // No credential reaches the report or the session file.
    // (An empty clipboard leaves no session file to look into.)
    for (const QString &name : {report + QStringLiteral("_OK.html"), sessionFile}) {
        if (name == sessionFile && !QFile::exists(name))
            continue;
        QFile written(name);
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray content = written.readAll();
        QVERIFY(!content.contains("Geheim1"));
        QVERIFY(!content.contains("anna"));
    }
}

QTEST_MAIN(tst_TestManagerSession)
#include "tst_testmanagersession.moc"
