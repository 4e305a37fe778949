// The transport-control plug-in file inside the plug-in loader: loaded and identified, the logon
// shown over no window, and a cancelled logon ending the loader with exit code 0.
#include "hostletmessages.h"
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

QTEST_MAIN(tst_TrafolenHostlet)
#include "tst_trafolenhostlet.moc"
