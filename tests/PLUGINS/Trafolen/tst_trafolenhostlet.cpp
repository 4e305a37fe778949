// The transport-control plug-in file inside the plug-in loader: loaded and identified, the logon
// shown over no window, a cancelled logon ending the loader with exit code 0, and a wrong then a
// right password against the host simulator putting the window into the loader.
#include "hostletmessages.h"
#include "hostsimulator.h"
#include "transporthost.h"
#include "zavconfig.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class tst_TrafolenHostlet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelledLogonEndsWithZero();
    void logonThenWindow();

private:
    QTemporaryDir mWork;
};

void tst_TrafolenHostlet::initTestCase()
{
    QVERIFY(mWork.isValid());
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &, const QString &) {});
}

void tst_TrafolenHostlet::cancelledLogonEndsWithZero()
{
    const QString work = mWork.path();
    QByteArrayList arguments{
        "tst_trafolenhostlet",
        "-PluginFileName=Trafolen",
        "-InstanceKey=TLS1",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(work),
        "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
        "-ProfilePath=" + QFile::encodeName(work),
        "-ConfigPrefix=T",
        "-RUVEREPluginPath=" TRAFOLEN_PLUGIN_DIR,
    };
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(!loader.hasEnded());
    QVERIFY(loader.getPlugin());
    QCOMPARE(loader.getPlugin()->getPluginInternalName(), QStringLiteral("Trafolen"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Transport Control System"));

    // The logon comes up modally while the instance starts; it is cancelled.
    QString logonClass;
    bool userFieldFound = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        logonClass = QString::fromLatin1(dialog->metaObject()->className());
        userFieldFound = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser")) != nullptr;
        dialog->reject();
    });
    poll.start();
    const int code = loader.run();
    poll.stop();
    QCOMPARE(logonClass, QStringLiteral("LogonDialog"));
    QVERIFY(userFieldFound);
    QCOMPARE(code, 0);
    QVERIFY(loader.getMainWindows().isEmpty());
}

void tst_TrafolenHostlet::logonThenWindow()
{
    ZavHostSim::TransportHost host;
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    ZavHostSim::HostSimulator sim(options);
    const ZavHostSim::ReplyResponder tables = host.replyResponder();
    auto logins = std::make_shared<QAtomicInt>(0);
    sim.setReplyResponder([tables, logins](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
        if (!telegram.payload.contains("CHKULOGIN"))
            return tables(telegram);
        logins->ref();
        if (telegram.payload.contains("<PASS>right</PASS>"))
            return ZavHostSim::Reply{{"<Response></Response>"}, false};
        return ZavHostSim::Reply{{"<Response><ERROR><TXT-USER>WRONG</TXT-USER></ERROR></Response>"}, false};
    });
    QVERIFY(sim.start(0, true));
    const QString work = mWork.path() + QStringLiteral("/run2");
    QVERIFY(QDir().mkpath(work));
    {
        ZAVConfig global(work + QStringLiteral("/global.xml"));
        global.setDefaultGroupPrefix(QStringLiteral("Profile1"));
        global.setDefaultValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        global.setDefaultValue(QStringLiteral("MLTSRVPORT1"), QString::number(sim.port()));
        global.sync();
    }
    QByteArrayList arguments{
        "tst_trafolenhostlet",
        "-PluginFileName=Trafolen",
        "-InstanceKey=TLS1",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(work),
        "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
        "-ProfilePath=" + QFile::encodeName(work),
        "-ConfigPrefix=T",
        "-RUVEREPluginPath=" TRAFOLEN_PLUGIN_DIR,
    };
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());

    // The logon is answered twice: a wrong, then the right password. Other dialogs (the company
    // choice after an empty load) are cancelled.
    QStringList passwords{QStringLiteral("wrong"), QStringLiteral("right")};
    QStringList seen;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (name != QLatin1String("LogonDialog") || !user || !password || passwords.isEmpty()) {
            seen << name;
            dialog->reject();
            return;
        }
        if (seen.contains(QStringLiteral("logon:") + passwords.first()))
            return;
        seen << QStringLiteral("logon:") + passwords.first();
        user->setText(QStringLiteral("carl"));
        password->setText(passwords.takeFirst());
        QMetaObject::invokeMethod(dialog, "prepareAccept");
    });
    poll.start();
    QVERIFY(loader.start());
    poll.stop();
    QCOMPARE(int(*logins), 2);
    QCOMPARE(seen.mid(0, 2), QStringList({"logon:wrong", "logon:right"}));
    QCOMPARE(loader.getMainWindows().size(), 1);
}

QTEST_MAIN(tst_TrafolenHostlet)
#include "tst_trafolenhostlet.moc"
