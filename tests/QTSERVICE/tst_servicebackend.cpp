// The service layer: unit names, ExecStart quoting, unit texts, the systemctl calls of the
// systemd layer (against a recording runner and a scratch unit folder) and the controller
// against the folder-backed fake.

#include "qtstewardo.h"
#include "servicebackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

// Checks how services become systemd units and how the controller drives them. init() makes a
// folder-backed fake the current backend; the systemd tests put a SystemdServiceBackend in its
// place whose runner is a lambda, so no systemctl is run there. A controller is given just a
// service name and works through the backend that is current. Slots ending in _data fill the table
// from which the slot of the same name takes one row per run. QtTest calls init() and cleanup()
// around each row, so every row starts with a new folder and a new fake.
class tst_ServiceBackend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unitName_data();
    void unitName();
    void execStartQuoting_data();
    void execStartQuoting();
    void lineBreakFailsTheUnit();
    void unitText_data();
    void unitText();

    void systemdInstallAndConfigCalls_data();
    void systemdInstallAndConfigCalls();
    void systemdRemoveOfEnabledUnit();
    void systemdUnavailableIsAnError();

    void controllerAgainstFake();
    void controllerStartupTypeReadBack_data();
    void controllerStartupTypeReadBack();
    void controllerAccount_data();
    void controllerAccount();
    void controllerFailuresLeaveLastError();
    void sendCommandBounds();
    void controlRequestNeedsASocket();

private:
    // Holds everything a row writes: the fake's "units" folder, the "system" folder of the systemd
    // tests and the runtime folder.
    std::unique_ptr<QTemporaryDir> mDir;
    // Kept beside the backend's own reference because controllerAgainstFake() asks it for the
    // folder in which the unit file lies.
    std::shared_ptr<FakeServiceBackend> mFake;
};

// Builds the state from the bottom up: the folder first, then the fake inside it, then the fake as
// current backend.
void tst_ServiceBackend::init()
{
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    mFake = std::make_shared<FakeServiceBackend>(mDir->filePath(QStringLiteral("units")));
    ServiceBackend::setCurrent(mFake);
    // Programs look up their per-user runtime folder in this variable. It is set again for each
    // row because the scratch folder's name changes each time.
    qputenv("XDG_RUNTIME_DIR", mDir->path().toLocal8Bit());
}

// Undoes init() in reverse. The folder goes last, since deleting the QTemporaryDir removes it with
// all its files.
void tst_ServiceBackend::cleanup()
{
    // Also replaces a systemd layer that a test has set; the runner of such a layer refers to a
    // local variable of the finished test.
    ServiceBackend::setCurrent(nullptr);
    mFake.reset();
    mDir.reset();
}

// The rows follow systemd's escaping: a slash becomes a dash, and other special bytes become \x
// with two hex digits, such as \x20 for a blank and \x40 for the at sign. The unit name is put
// between "zav-" and ".service".
void tst_ServiceBackend::unitName_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("unit");
    QTest::newRow("plain") << "Printer" << "zav-Printer.service";
    QTest::newRow("loader name") << "Typhor 1.6@PROD K1" << "zav-Typhor\\x201.6\\x40PROD\\x20K1.service";
    // The dash of the name has to be escaped because a plain dash already stands for the slash;
    // otherwise "a-b" and "a/b" would share one unit.
    QTest::newRow("dash and slash") << "a-b/c" << "zav-a\\x2db-c.service";
    // A dot is escaped at the front only; the one in "1.6" above stays.
    QTest::newRow("leading dot") << ".x" << "zav-\\x2ex.service";
    // Escaping works on UTF-8 bytes, so one letter gives two escapes. The literal is split because
    // the "c" after \xbc would be read as a further hex digit.
    QTest::newRow("umlaut") << QString::fromUtf8("Dr\xc3\xbc""ck") << "zav-Dr\\xc3\\xbcck.service";
}

void tst_ServiceBackend::unitName()
{
    QFETCH(QString, service);
    QFETCH(QString, unit);
    QCOMPARE(ServiceUnit::unitName(service), unit);
}

// Each word is put in double quotes. Inside them a quote or backslash gets a backslash, while
// percent and dollar signs are doubled, because systemd would otherwise expand them as specifiers
// and variables.
void tst_ServiceBackend::execStartQuoting_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "-Key=Value" << "\"-Key=Value\"";
    QTest::newRow("blanks") << "-Path=/opt/my folder/x" << "\"-Path=/opt/my folder/x\"";
    QTest::newRow("quote") << "-Name=a\"b" << "\"-Name=a\\\"b\"";
    QTest::newRow("percent") << "-Rate=100%" << "\"-Rate=100%%\"";
    QTest::newRow("dollar") << "-Var=$HOME" << "\"-Var=$$HOME\"";
    // The last backslash is the critical one: left single, it would escape the closing quote and
    // pull the next word into this one.
    QTest::newRow("backslash") << "-Path=C:\\x\\" << "\"-Path=C:\\\\x\\\\\"";
    QTest::newRow("empty") << "-Language=" << "\"-Language=\"";
}

void tst_ServiceBackend::execStartQuoting()
{
    QFETCH(QString, word);
    QFETCH(QString, quoted);
    QCOMPARE(ServiceUnit::quoteWord(word), quoted);
    // The fake reads the words back exactly as they were registered.
    const QStringList words{QStringLiteral("/usr/bin/prog"), word, QStringLiteral("-Last=1")};
    // The word stands between two others, so a quoting error that joins or splits words shows as a
    // changed list.
    ServiceRecord record;
    record.command = words;
    QString error;
    const ServiceRecord back = ServiceUnit::parse(ServiceUnit::unitText(record, &error));
    QCOMPARE(back.command, words);
}

// A line break inside a word would end the ExecStart line, and the rest would be read as a
// directive of its own. The whole text is therefore refused, and the result is empty.
void tst_ServiceBackend::lineBreakFailsTheUnit()
{
    ServiceRecord record;
    record.command = QStringList{QStringLiteral("/usr/bin/prog"), QStringLiteral("-Key=a\nExecStartPre=/bin/evil")};
    QString error;
    QVERIFY(ServiceUnit::unitText(record, &error).isEmpty());
    QVERIFY(error.contains(QLatin1String("line break")));

    // The same rule through the controller, with a carriage return alone: the install fails,
    // leaves an error text and registers nothing.
    QtStewardo controller(QStringLiteral("Broken"));
    QVERIFY(!controller.install(QStringLiteral("/usr/bin/prog"), {QStringLiteral("-Key=a\rb")}, QString(), QString()));
    QVERIFY(!controller.lastError().isEmpty());
    QVERIFY(!controller.isInstalled());
}

// The start types are 0 for automatic, 1 for manual and 2 for disabled. "present" holds lines the
// unit must have, "absent" fragments that may occur nowhere in it.
void tst_ServiceBackend::unitText_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString exec = QStringLiteral("ExecStart=\"/opt/zav/Daemonet\" \"-PluginName=Typhor\"");
    // Only the automatic type has an [Install] section, which "systemctl enable" needs to know
    // where to link the unit. Without a user there is no User= line, and systemd runs the service
    // as root.
    QTest::newRow("auto, root, restart")
        << 0 << QString() << true
        << QStringList{"Type=notify", exec, "Restart=on-failure", "RestartSec=5", "[Install]", "WantedBy=multi-user.target"}
        << QStringList{"User=", "RefuseManualStart"};
    QTest::newRow("manual, user, no restart")
        << 1 << "zavsvc" << false << QStringList{"Type=notify", exec, "User=zavsvc"}
        << QStringList{"Restart=", "WantedBy", "RefuseManualStart"};
    // Manual and disabled units both lack WantedBy; RefuseManualStart=yes is what tells them
    // apart.
    QTest::newRow("disabled") << 2 << QString() << false << QStringList{"RefuseManualStart=yes", exec}
                              << QStringList{"WantedBy", "Restart="};
}

void tst_ServiceBackend::unitText()
{
    QFETCH(int, startType);
    QFETCH(QString, user);
    QFETCH(bool, restart);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ServiceRecord record;
    // The percent sign, the line break and the backslash are chosen because they cannot stand in
    // the unit as they are; the parse below must return them unchanged.
    record.displayName = QStringLiteral("Print manager 100%");
    record.description = QStringLiteral("Two\nlines \\ here");
    record.startType = startType;
    record.user = user;
    record.restartOnError = restart;
    record.command = QStringList{QStringLiteral("/opt/zav/Daemonet"), QStringLiteral("-PluginName=Typhor")};
    QString error;
    const QString text = QString::fromUtf8(ServiceUnit::unitText(record, &error));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : present)
        QVERIFY2(lines.contains(line) || (line.endsWith(QLatin1Char('=')) && text.contains(line)), qPrintable(line + "\n" + text));
    // Searched in the whole text and not by line, so "User=" is found with any value behind it.
    for (const QString &fragment : absent)
        QVERIFY2(!text.contains(fragment), qPrintable(fragment + "\n" + text));
    QVERIFY(lines.contains(QStringLiteral("Description=Print manager 100%%")));

    // The way back: the start type, restart flag and account must be recoverable from the unit
    // text alone.
    const ServiceRecord back = ServiceUnit::parse(text.toUtf8());
    QCOMPARE(back.displayName, record.displayName);
    QCOMPARE(back.description, record.description);
    QCOMPARE(back.startType, startType);
    QCOMPARE(back.user, user);
    QCOMPARE(back.restartOnError, restart);
    QCOMPARE(back.command, record.command);
}

// The calls are compared in order, each as one string of its arguments.
void tst_ServiceBackend::systemdInstallAndConfigCalls_data()
{
    QTest::addColumn<int>("startType");
    QTest::addColumn<int>("newType");
    QTest::addColumn<QStringList>("installCalls");
    QTest::addColumn<QStringList>("changeCalls");
    const QString unit = QStringLiteral("zav-Svc.service");
    // The changed unit is reloaded before it is enabled, so systemd already knows its new
    // [Install] section.
    QTest::newRow("manual to auto") << 1 << 0 << QStringList{"daemon-reload"}
                                    << QStringList{"daemon-reload", "enable " + unit};
    // In the other direction the unit is disabled first and reloaded afterwards.
    QTest::newRow("auto to disabled") << 0 << 2 << QStringList{"daemon-reload", "enable " + unit}
                                      << QStringList{"disable " + unit, "daemon-reload"};
    // A manual unit was never enabled, so there is nothing to disable and the reload is enough.
    QTest::newRow("manual to disabled") << 1 << 2 << QStringList{"daemon-reload"} << QStringList{"daemon-reload"};
}

void tst_ServiceBackend::systemdInstallAndConfigCalls()
{
    QFETCH(int, startType);
    QFETCH(int, newType);
    QFETCH(QStringList, installCalls);
    QFETCH(QStringList, changeCalls);
    QStringList calls;
    const QString folder = mDir->filePath(QStringLiteral("system"));
    QVERIFY(QDir().mkpath(folder));
    // Takes the place of running systemctl: it notes the arguments and reports success with 0. It
    // writes to a local list, so this backend must not be used after the test function returns.
    auto systemd = std::make_shared<SystemdServiceBackend>(folder, [&calls](const QStringList &arguments, QByteArray *) {
        calls << arguments.join(QLatin1Char(' '));
        return 0;
    });
    ServiceBackend::setCurrent(systemd);

    ServiceRecord record;
    record.startType = startType;
    record.command = QStringList{QStringLiteral("/opt/zav/Daemonet"), QStringLiteral("-A=1")};
    QString error;
    QVERIFY2(systemd->install(QStringLiteral("zav-Svc.service"), record, &error), qPrintable(error));
    QCOMPARE(calls, installCalls);
    const QString file = QDir(folder).filePath(QStringLiteral("zav-Svc.service"));
    QVERIFY(QFile::exists(file));
    // World-readable, changed by its owner only.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::WriteGroup | QFileDevice::WriteOther), QFileDevice::Permissions());
    QVERIFY(QFile::permissions(file) & QFileDevice::ReadOther);

    calls.clear();
    // "Svc" maps to zav-Svc.service, so the controller finds the unit that was installed directly
    // through the backend.
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY2(controller.setStartupType(newType), qPrintable(controller.lastError()));
    QCOMPARE(calls, changeCalls);
    QCOMPARE(static_cast<int>(controller.startupType()), newType);

    calls.clear();
    QVERIFY(controller.start());
    QCOMPARE(calls, QStringList{"start zav-Svc.service"});
    calls.clear();
    // The answer comes from the exit code of "is-active --quiet", where 0 means active; the
    // recorder returns 0 for every call.
    QVERIFY(controller.isRunning());
    QCOMPARE(calls, QStringList{"is-active --quiet zav-Svc.service"});
}

void tst_ServiceBackend::systemdRemoveOfEnabledUnit()
{
    QStringList calls;
    const QString folder = mDir->filePath(QStringLiteral("system"));
    QVERIFY(QDir().mkpath(folder));
    ServiceBackend::setCurrent(std::make_shared<SystemdServiceBackend>(folder, [&calls](const QStringList &a, QByteArray *) {
        calls << a.join(QLatin1Char(' '));
        return 0;
    }));
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY(controller.install(QStringLiteral("/opt/zav/Daemonet"), {}, QString(), QString()));
    // Makes the service automatic first, as otherwise the removal would have nothing to disable.
    QVERIFY(controller.setStartupType(QtServiceBase::AutoStartup));
    calls.clear();
    QVERIFY(controller.uninstall());
    QCOMPARE(calls, (QStringList{"disable zav-Svc.service", "daemon-reload"}));
    QVERIFY(!controller.isInstalled());
}

void tst_ServiceBackend::systemdUnavailableIsAnError()
{
    const QString folder = mDir->filePath(QStringLiteral("system"));
    QVERIFY(QDir().mkpath(folder));
    // A runner result of -1 stands for a systemctl that could not be run. An install then has to
    // fail with a text, and a query must answer "not running" instead of treating it as success.
    ServiceBackend::setCurrent(std::make_shared<SystemdServiceBackend>(
        folder, [](const QStringList &, QByteArray *) { return -1; }));
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY(!controller.install(QStringLiteral("/opt/zav/Daemonet"), {}, QString(), QString()));
    QVERIFY(controller.lastError().contains(QLatin1String("not available")));
    QVERIFY(!controller.isRunning());
}

// Follows one service from its absence through installation, changed settings and a refused second
// install to its removal.
void tst_ServiceBackend::controllerAgainstFake()
{
    QtStewardo controller(QStringLiteral("Typhor 1.6@PROD K1"));
    // Queries about a service that does not exist give defaults: an empty name and the manual
    // start type.
    QVERIFY(!controller.isInstalled());
    QCOMPARE(controller.displayName(), QString());
    QCOMPARE(controller.startupType(), QtServiceBase::ManualStartup);

    QVERIFY2(controller.install(QStringLiteral("/opt/zav/Daemonet"), {QStringLiteral("-PluginName=Typhor")}, QString(),
                                QStringLiteral("secret")),
             qPrintable(controller.lastError()));
    QVERIFY(controller.isInstalled());
    QVERIFY(!controller.isRunning());
    QCOMPARE(controller.serviceFilePath(), QStringLiteral("/opt/zav/Daemonet"));
    QCOMPARE(controller.startupType(), QtServiceBase::ManualStartup);
    QVERIFY(controller.setDisplayName(QStringLiteral("Print manager")));
    // A line break is allowed here, unlike in a command word, and comes back as it was.
    QVERIFY(controller.setDescription(QStringLiteral("Line one\nLine two")));
    QVERIFY(controller.setRestartOnError(true));
    QCOMPARE(controller.displayName(), QStringLiteral("Print manager"));
    QCOMPARE(controller.description(), QStringLiteral("Line one\nLine two"));
    QVERIFY(controller.isRestartOnError());
    QVERIFY(controller.setRestartOnError(false));
    QVERIFY(!controller.isRestartOnError());
    // No password reaches the unit file.
    const QByteArray text = QFile(QDir(mFake->folder()).filePath(controller.unitName())).exists()
                                ? [&] {
                                      QFile f(QDir(mFake->folder()).filePath(controller.unitName()));
                                      f.open(QIODevice::ReadOnly);
                                      return f.readAll();
                                  }()
                                : QByteArray();
    // Needed before the next check: a missing file gives an empty array, which would not contain
    // the password either.
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains("secret"));

    // A second install of the same service fails and says why.
    QVERIFY(!controller.install(QStringLiteral("/opt/zav/Daemonet"), {}, QString(), QString()));
    QVERIFY(!controller.lastError().isEmpty());
    QVERIFY(controller.uninstall());
    // A successful call clears the text left by the refused install above.
    QVERIFY(controller.lastError().isEmpty());
    QVERIFY(!controller.isInstalled());
}

void tst_ServiceBackend::controllerStartupTypeReadBack_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("expected");
    QTest::newRow("auto") << 0 << 0;
    QTest::newRow("manual") << 1 << 1;
    QTest::newRow("disabled") << 2 << 2;
    // A value outside 0 to 2 is accepted and reads back as manual.
    QTest::newRow("other value") << 7 << 1;
}

void tst_ServiceBackend::controllerStartupTypeReadBack()
{
    QFETCH(int, type);
    QFETCH(int, expected);
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY(controller.install(QStringLiteral("/bin/true"), {}, QString(), QString()));
    QVERIFY(controller.setStartupType(type));
    QCOMPARE(static_cast<int>(controller.startupType()), expected);
    // A disabled service refuses a start.
    QCOMPARE(controller.start(), expected != 2 ? true : false);
    if (expected == 2)
        QVERIFY(!controller.lastError().isEmpty());
}

void tst_ServiceBackend::controllerAccount_data()
{
    // The rows need an account that exists on any machine, so they take the one running the test.
    // getpwuid() returns a pointer to static storage, which is why the name is copied at once.
    struct passwd *self = getpwuid(getuid());
    QVERIFY(self);
    const QString me = QString::fromLocal8Bit(self->pw_name);
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty is root") << QString() << true << QString();
    // Windows spellings are understood: the local system account becomes root, stored as an empty
    // name, and the ".\" prefix of a local user is dropped.
    QTest::newRow("LocalSystem is root") << ".\\LocalSystem" << true << QString();
    QTest::newRow("existing user") << me << true << me;
    QTest::newRow("dot backslash dropped") << ".\\" + me << true << me;
    QTest::newRow("unknown user") << "no-such-user-zav" << false << QString();
}

void tst_ServiceBackend::controllerAccount()
{
    QFETCH(QString, account);
    QFETCH(bool, ok);
    QFETCH(QString, stored);
    QtStewardo controller(QStringLiteral("Svc"));
    QCOMPARE(controller.install(QStringLiteral("/bin/true"), {}, account, QStringLiteral("pw")), ok);
    QCOMPARE(controller.isInstalled(), ok);
    // A refused account must be named in the error and must leave no service behind, so there is
    // no stored account to compare.
    if (!ok) {
        QVERIFY(controller.lastError().contains(QLatin1String("no-such-user-zav")));
        return;
    }
    QCOMPARE(controller.account(), stored);
    // setAccount with an empty user goes back to root.
    QVERIFY(controller.setAccount(QString(), QString()));
    QCOMPARE(controller.account(), QString());
    // A refused change keeps the stored account, here still the empty name for root.
    QVERIFY(!controller.setAccount(QStringLiteral("no-such-user-zav"), QString()));
    QCOMPARE(controller.account(), QString());
}

// Each action on a missing service fails with a text, while queries return defaults without
// replacing that text.
void tst_ServiceBackend::controllerFailuresLeaveLastError()
{
    QtStewardo controller(QStringLiteral("Missing"));
    QVERIFY(!controller.setDescription(QStringLiteral("x")));
    const QString error = controller.lastError();
    QVERIFY(error.contains(QLatin1String("not installed")));
    // Queries leave it alone.
    QVERIFY(!controller.isRunning());
    QCOMPARE(controller.description(), QString());
    QCOMPARE(controller.lastError(), error);
    QVERIFY(!controller.start());
    QVERIFY(!controller.stop());
    QVERIFY(!controller.uninstall());
    QVERIFY(!controller.lastError().isEmpty());
}

void tst_ServiceBackend::sendCommandBounds()
{
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY(controller.install(QStringLiteral("/bin/true"), {}, QString(), QString()));
    // 128 and -1 lie just outside 0 to 127, the range of user command codes.
    QVERIFY(!controller.sendCommand(128));
    QVERIFY(!controller.sendCommand(-1));
    // A stopped service gets no command.
    QVERIFY(!controller.sendCommand(0));
}

// Pausing and the list of controls go through the service's control socket, so being installed is
// not enough; without a listening socket the reply is empty and the error says so.
void tst_ServiceBackend::controlRequestNeedsASocket()
{
    const QString unit = ServiceUnit::unitName(QStringLiteral("Svc"));
    QString error;
    QCOMPARE(ServiceControl::request(unit, QStringLiteral("controls"), &error, 1000), QString());
    QVERIFY(error.contains(QLatin1String("not running")));
    // A plain file where the socket should be is not talked to.
    QFile file(ServiceControl::socketPath(unit));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Emptied so that the second check cannot pass on the text of the first request.
    error.clear();
    QCOMPARE(ServiceControl::request(unit, QStringLiteral("controls"), &error, 1000), QString());
    QVERIFY(error.contains(QLatin1String("not running")));
    QtStewardo controller(QStringLiteral("Svc"));
    QVERIFY(controller.install(QStringLiteral("/bin/true"), {}, QString(), QString()));
    QVERIFY(!controller.pause());
    QVERIFY(!controller.lastError().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ServiceBackend)
#include "tst_servicebackend.moc"
