// The restart of the start centre (its command line, credentials only in the environment, a real
// restart and one that cannot start) and the settings-password check in its stored form.

#include "startcentretestsupport.h"

#include "passwordhash.h"

#include <signal.h>

#include <QLineEdit>
#include <QProcessEnvironment>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

// Drives the start centre through static functions of Marvolt: a command line is parsed and turned
// back into restart arguments plus an environment, a real process is started from them, and the
// settings password is asked for. The parameters, the password and the answer handlers are held
// there and not in the test object, so they outlast a test function. init() therefore installs a
// handler that records message boxes, and cleanup() clears the shared state after each data row.
class TestRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restartArguments_data();
    void restartArguments();
    void realRestartKeepsSecretsOffTheCommandLine();
    void restartThatCannotStart();
    void settingsPasswordCheck_data();
    void settingsPasswordCheck();

private:
    QTemporaryDir mRuntime;
    std::unique_ptr<Installation> mInst;
    // One "title|text" entry for each message box answered since init(), so a test can check how
    // many came up.
    QStringList mBoxes;
};

void TestRestart::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    // A runtime folder has to be open to its owner alone. A start centre launched by a test
    // inherits the variable and puts its lock file there.
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
}

void TestRestart::init()
{
    mInst = std::make_unique<Installation>();
    mBoxes.clear();
    Marvolt::setMessageAnswer([this](QMessageBox::Icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
        mBoxes << title + "|" + text;
        return QMessageBox::Ok;
    });
}

void TestRestart::cleanup()
{
    Marvolt::setMessageAnswer({});
    Marvolt::setDialogAnswer({});
    Marvolt::setRestartProgram(QString());
    Marvolt::setStartParameters({});
    Marvolt::setSettingsPassword(QString());
    QString none;
    // Runs the parser once on a bare program name. Parameters and password are cleared a second
    // time after it, because a parse may fill them again.
    Marvolt::readStartParameters(QStringList{"Marvolt"}, none);
    Marvolt::setStartParameters({});
    Marvolt::setSettingsPassword(QString());
    mInst.reset();
}

void TestRestart::restartArguments_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<bool>("noUpdate");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("expert, no update")
        << QStringList{"-ExpertRuvEre"} << true
        << QStringList{"-RestartCleanup", "-RestartNoUpdate", "-ExpertRuvEre", "-MSIUpdate"};
    // -Restart=1 disappears and -MSIUpdate stays a single entry ahead of the sorted rest. A bare
    // -Cleanup comes back as -Cleanup=true, while -Alpha= has an empty value and loses its equals
    // sign.
    QTest::newRow("contained items dropped, sorted")
        << QStringList{"-Restart=1", "-MSIUpdate", "-Cleanup", "-Zeta=z", "-Alpha="} << false
        << QStringList{"-RestartCleanup", "-MSIUpdate", "-Alpha", "-Cleanup=true", "-Zeta=z"};
    QTest::newRow("override and a value") << QStringList{"-OverrideAutoStart", "-profile1=Prod"} << false
                                          << QStringList{"-RestartCleanup", "-OverrideAutoStart", "-profile1=Prod"};
}

void TestRestart::restartArguments()
{
    QFETCH(QStringList, commandLine);
    QFETCH(bool, noUpdate);
    QFETCH(QStringList, expected);
    QString error;
    // The credentials go in behind the row's own options. They are missing from every expected
    // list, so the exact comparison below also proves that they do not reach the arguments.
    Marvolt::readStartParameters(QStringList{"Marvolt"} + commandLine + QStringList{"-UserName=anna", "-Password=geheim"},
                                 error);
    // Set after the parse, so that nothing read from the command line can replace it.
    Marvolt::setSettingsPassword(QString::fromLatin1(LogonInternal::createPasswordHash("s3cret")));
    QHash<QString, QVariant> parameters = Marvolt::getStartParameters();
    // The derived entries are the new start centre's own business; they would only add noise here.
    parameters.remove("InstanceLogPath");
    parameters.remove("GlobalConfigFile");
    Marvolt::setStartParameters(parameters);
    QProcessEnvironment environment;
    const QStringList arguments = Marvolt::getRestartArguments(noUpdate, environment);
    QCOMPARE(arguments, expected);
    QCOMPARE(environment.value("ZAV_USERNAME"), QStringLiteral("anna"));
    QCOMPARE(environment.value("ZAV_PASSWORD"), QStringLiteral("geheim"));
    // The variable carries the stored hash and not the plain text, so it is checked by verifying
    // s3cret against it.
    QVERIFY(LogonInternal::verifyPasswordHash("s3cret", environment.value("ZAV_SETTINGSPASSWORD").toLatin1()));
}

void TestRestart::realRestartKeepsSecretsOffTheCommandLine()
{
    // The built program is copied into the test installation and started from there, so the new
    // process belongs to this installation.
    const QString program = mInst->programFolder + "/Marvolt";
    QVERIFY(QFile::copy(QStringLiteral(MARVOLT_BINARY), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Marvolt::setRestartProgram(program);
    // The child process inherits this and needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QString error;
    Marvolt::readStartParameters(QStringList{"Marvolt", "-UserName=anna", "-Password=geheim", "-OverrideAutoStart"}, error);
    Marvolt window;
    QCOMPARE(window.startNewVodevEvererInstance(false), 0);
    QVERIFY(mBoxes.isEmpty());
    // The new start centre takes its installation's lock.
    QString pid;
    // The restart returns before the new process is up, so the folder is polled until a lock file
    // has a first line, which holds the process id.
    ZAV_TRY_VERIFY(
        [&] {
            const QStringList locks = QDir(mRuntime.path()).entryList({"Marvolt-*.lock"}, QDir::Files);
            for (const QString &name : locks) {
                QFile file(mRuntime.path() + "/" + name);
                if (file.open(QIODevice::ReadOnly))
                    pid = QString::fromLatin1(file.readLine()).trimmed();
            }
            return !pid.isEmpty();
        }());
    QFile cmdline("/proc/" + pid + "/cmdline");
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    // The arguments are separated by zero bytes, which contains() searches across. They are read
    // before the kill, since an ended process no longer shows them, and the kill comes before the
    // checks, since a failed QVERIFY leaves the function at once and the process would stay
    // behind.
    const QByteArray line = cmdline.readAll();
    ::kill(pid.toInt(), SIGKILL);
    QVERIFY(line.contains("-RestartCleanup"));
    QVERIFY(line.contains("-OverrideAutoStart"));
    QVERIFY(!line.contains("geheim"));
    QVERIFY(!line.contains("anna"));
}

void TestRestart::restartThatCannotStart()
{
    // Nothing creates the folder "missing", so the process cannot be started: the call must return
    // -1 and report it in exactly one box.
    Marvolt::setRestartProgram(mInst->programFolder + "/missing/Marvolt");
    Marvolt window;
    QCOMPARE(window.startNewVodevEvererInstance(true), -1);
    QCOMPARE(mBoxes.size(), 1);
}

void TestRestart::settingsPasswordCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("passes");
    // How many dialogs may open: none without a stored password, otherwise one, even after a wrong
    // entry.
    QTest::addColumn<int>("asked");
    QTest::newRow("no password") << "" << "" << false << true << 0;
    QTest::newRow("right") << "geheim" << "geheim" << false << true << 1;
    QTest::newRow("wrong") << "geheim" << "falsch" << false << false << 1;
    QTest::newRow("cancelled") << "geheim" << "" << true << false << 1;
}

void TestRestart::settingsPasswordCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, entered);
    QFETCH(bool, cancel);
    QFETCH(bool, passes);
    QFETCH(int, asked);
    // The check compares against a hash, so the row's plain text is hashed first; an empty one
    // means that no password is set.
    Marvolt::setSettingsPassword(stored.isEmpty() ? QString()
                                                  : QString::fromLatin1(LogonInternal::createPasswordHash(stored)));
    int dialogs = 0;
    // Stands in for the user: it gets the dialog in place of a person and its return value serves
    // as the dialog's result.
    Marvolt::setDialogAnswer([&](QDialog &dialog) {
        ++dialogs;
        if (cancel)
            return int(QDialog::Rejected);
        auto *field = dialog.findChild<QLineEdit *>("linePassword");
        if (!field)
            return -1;
        field->setText(entered);
        // The slot is called by name and runs directly in this thread, so result() is already
        // final on the next line. With "falsch" it is still Rejected, the value a new dialog
        // starts with.
        QMetaObject::invokeMethod(&dialog, "on_btnOk_clicked");
        // A wrong password keeps the dialog open; the user then gives up.
        return dialog.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    QCOMPARE(Marvolt::checkSettingsPassword(), passes);
    QCOMPARE(dialogs, asked);
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below.
QTEST_MAIN(TestRestart)
#include "tst_restart.moc"
