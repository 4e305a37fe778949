// The service controller's dialog: state and buttons, proposed values, install with and
// without a user, apply stopping at the first failure, the account changed only after an edit,
// and the start without arguments.

#include "qtstewardo.h"
#include "servicebackend.h"
#include "zavstewardo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>
#include <QGroupBox>

namespace {

// Clicks through the controller dialog against a fake service backend in a scratch folder and
// checks both what the user sees and what gets stored. init() makes the fake current and installs
// a presenter that gathers message boxes in mBoxes, so a test can press buttons and then compare
// labels and boxes. Stored values are read back through a separate QtStewardo for the same service
// name, not from the dialog's own fields. Backend and presenter are process-wide, so cleanup()
// withdraws both before the scratch folder goes.
const char kName[] = "Test Service@prof KEY";

// The fake, with one configuration change that fails: a display name "FAIL".
class FailingBackend : public FakeServiceBackend
{
public:
    using FakeServiceBackend::FakeServiceBackend;
    bool update(const QString &unit, const ServiceRecord &record, QString *error) override
    {
        // Refuses before the base class is reached, so this call stores nothing of the record, not
        // even its other fields.
        if (record.displayName == QLatin1String("FAIL")) {
            *error = QStringLiteral("Access is denied.");
            return false;
        }
        return FakeServiceBackend::update(unit, record, error);
    }
};

// The account running the tests. The name is copied at once because getpwuid() returns static
// storage; without a passwd entry the result is a null string.
QString currentUser()
{
    struct passwd *self = getpwuid(getuid());
    return self ? QString::fromLocal8Bit(self->pw_name) : QString();
}

} // namespace

class tst_Stewardo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateAndButtons_data();
    void stateAndButtons();
    void proposedValues();
    void installWithAndWithoutUser_data();
    void installWithAndWithoutUser();
    void applyStopsAtFirstFailure();
    void accountChangedOnlyAfterEdit();
    void startAndStopFailuresAreShown();
    void noArguments();

private:
    std::unique_ptr<ZAVStewardo> dialog();

    // Deleted with its contents when reset, so every test starts from an empty units folder.
    std::unique_ptr<QTemporaryDir> mDir;
    // Shared with ServiceBackend and kept here as well, so that cleanup() can still stop the
    // service.
    std::shared_ptr<FailingBackend> mFake;
    // One entry per message box, as "title|text".
    QStringList mBoxes;
    // Owns the bytes mArgv points into, so it must stay unchanged while a dialog may still read
    // its argv.
    std::vector<QByteArray> mArgs;
    std::vector<char *> mArgv;
};

void tst_Stewardo::init()
{
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    const QString units = mDir->filePath(QStringLiteral("units"));
    mFake = std::make_shared<FailingBackend>(units);
    mFake->setStopWait(60000);
    ServiceBackend::setCurrent(mFake);
    // Set before any dialog exists; processes started from the test inherit these variables and so
    // find the same units folder as mFake.
    qputenv("ZAV_SERVICE_FAKE_DIR", units.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", mDir->path().toLocal8Bit());
    // A value left over in the calling shell must not reach the test.
    qunsetenv("ZAV_TEST_SERVICE_FLAGS");
    mBoxes.clear();
    // The lambda captures this, which is why cleanup() takes the presenter away again.
    ZAVStewardo::setPresenter([this](QWidget *, const QString &title, const QString &text) {
        mBoxes << title + QLatin1Char('|') + text;
    });
}

void tst_Stewardo::cleanup()
{
    const QString unit = ServiceUnit::unitName(QLatin1String(kName));
    QString error;
    // A test that fails halfway leaves its service running. It is stopped while the fake and its
    // folder still exist; the error text is ignored here.
    if (mFake->isActive(unit))
        mFake->stop(unit, &error);
    ZAVStewardo::setPresenter(nullptr);
    ServiceBackend::setCurrent(nullptr);
    mFake.reset();
    mDir.reset();
}

// Builds the dialog from a full command line. It takes up the state of the service while being
// built, so a test that wants an installed service to be seen installs it before this call.
std::unique_ptr<ZAVStewardo> tst_Stewardo::dialog()
{
    const QStringList arguments{QStringLiteral("Stewardo"),
                                QStringLiteral("-ServiceName=") + QLatin1String(kName),
                                QStringLiteral("-ServiceFilePath=") + QStringLiteral(SERVICE_PROGRAM),
                                QStringLiteral("-PluginFileName=typhor"),
                                QStringLiteral("-PluginName=Typhor"),
                                QStringLiteral("-InstanceKey=KEY"),
                                QStringLiteral("-IPCServerID=1"),
                                QStringLiteral("-Version=1.6"),
                                QStringLiteral("-ProfileName=prof"),
                                QStringLiteral("-Language=")};
    mArgs.clear();
    mArgv.clear();
    for (const QString &argument : arguments)
        mArgs.push_back(argument.toLocal8Bit());
    for (QByteArray &argument : mArgs)
        mArgv.push_back(argument.data());
    // Ends argv as the platform does. The count passed on is that of mArgs, here 10, without this
    // null pointer.
    mArgv.push_back(nullptr);
    return std::unique_ptr<ZAVStewardo>(new ZAVStewardo(static_cast<int>(mArgs.size()), mArgv.data()));
}

// The state number says how many steps the test takes: 0 none, 1 install, 2 install and start. The
// texts are bare message keys.
void tst_Stewardo::stateAndButtons_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // install, start, stop, uninstall, apply, configuration group
    QTest::addColumn<QList<bool>>("enabled");
    // The fields can be edited before the install although Apply is disabled, since the install
    // itself takes their values.
    QTest::newRow("not installed") << 0 << "PGM3781" << QList<bool>{true, false, false, false, false, true};
    QTest::newRow("installed") << 1 << "PGM3780" << QList<bool>{false, true, false, true, true, true};
    QTest::newRow("running") << 2 << "PGM3779" << QList<bool>{false, false, true, false, false, false};
}

void tst_Stewardo::stateAndButtons()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QList<bool>, enabled);
    auto d = dialog();
    // The conditions build on each other: state 2 passes through both clicks.
    if (state >= 1)
        d->pushInstall->click();
    if (state >= 2)
        d->pushStart->click();
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join(QLatin1Char('\n'))));
    QCOMPARE(d->labelSrvState->text(), text);
    // Must keep the order of the "enabled" column, as the lists are compared position by position.
    const QList<bool> seen{d->pushInstall->isEnabled(), d->pushStart->isEnabled(),     d->pushStop->isEnabled(),
                           d->pushUninstall->isEnabled(), d->pushApply->isEnabled(), d->groupSrvCfg->isEnabled()};
    QCOMPARE(seen, enabled);
    // Only the running row walks the way back: stop leads to the installed text, uninstall to the
    // first one.
    if (state == 2) {
        d->pushStop->click();
        QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join(QLatin1Char('\n'))));
        QCOMPARE(d->labelSrvState->text(), QStringLiteral("PGM3780"));
        d->pushUninstall->click();
        QCOMPARE(d->labelSrvState->text(), QStringLiteral("PGM3781"));
    }
}

// Checks the fields twice: first without an installed service, where they come from the command
// line, then with one, where the stored values win. The inner block destroys the first dialog
// before the service is installed.
void tst_Stewardo::proposedValues()
{
    {
        auto d = dialog();
        QCOMPARE(d->labelSrvName->text(), QLatin1String(kName));
        QCOMPARE(d->lineDisplayName->text(), QLatin1String(kName));
        QCOMPARE(d->textSrvDescription->toPlainText(),
                 QStringLiteral("Typhor for Profile 1.6@prof. The internal instance key is KEY, path to plugin is "
                                "\"typhor\"."));
        QVERIFY(d->checkRestartOnError->isChecked());
        QCOMPARE(d->lineSrvUser->text(), QString());
        QCOMPARE(d->comboStartType->count(), 3);
        // The list runs 0 automatic, 1 manual, 2 disabled, so manual is proposed.
        QCOMPARE(d->comboStartType->currentIndex(), 1);
        QCOMPARE(d->size(), QSize(400, 450));
        // The registered words: the plug-in keys in the table's order, nothing of the others.
        QCOMPARE(d->getInstallArgumentList(),
                 (QStringList{"-PluginFileName=typhor", "-PluginName=Typhor", "-InstanceKey=KEY", "-Language=",
                              "-Version=1.6", "-ProfileName=prof"}));
    }
    QtStewardo controller{QString::fromLatin1(kName)};
    // Each value set below differs from the one proposed above, so a field still showing the
    // proposal would fail.
    QVERIFY(controller.install(QStringLiteral(SERVICE_PROGRAM), {}, QString(), QString()));
    QVERIFY(controller.setDisplayName(QStringLiteral("Shown name")));
    QVERIFY(controller.setDescription(QStringLiteral("Stored")));
    QVERIFY(controller.setRestartOnError(false));
    QVERIFY(controller.setStartupType(QtServiceBase::DisabledStartup));
    auto d = dialog();
    QCOMPARE(d->lineDisplayName->text(), QStringLiteral("Shown name"));
    QCOMPARE(d->textSrvDescription->toPlainText(), QStringLiteral("Stored"));
    QVERIFY(!d->checkRestartOnError->isChecked());
    QCOMPARE(d->comboStartType->currentIndex(), 2);
    // An installed service shows no password.
    QCOMPARE(d->lineSrvPwd->text(), QString());
}

void tst_Stewardo::installWithAndWithoutUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("account");
    QTest::newRow("without user: root") << QString() << QString();
    QTest::newRow("with user") << currentUser() << currentUser();
}

// Fills in the fields before the install and expects the one click to store them all, with no
// Apply after it.
void tst_Stewardo::installWithAndWithoutUser()
{
    QFETCH(QString, user);
    QFETCH(QString, account);
    auto d = dialog();
    d->lineSrvUser->setText(user);
    d->lineSrvPwd->setText(QStringLiteral("secret"));
    d->lineDisplayName->setText(QStringLiteral("Print manager"));
    d->comboStartType->setCurrentIndex(0);
    d->checkRestartOnError->setChecked(false);
    d->pushInstall->click();
    QVERIFY2(mBoxes.isEmpty(), qPrintable(mBoxes.join(QLatin1Char('\n'))));
    QtStewardo controller{QString::fromLatin1(kName)};
    QVERIFY(controller.isInstalled());
    QCOMPARE(controller.account(), account);
    QCOMPARE(controller.displayName(), QStringLiteral("Print manager"));
    QCOMPARE(controller.startupType(), QtServiceBase::AutoStartup);
    QVERIFY(!controller.isRestartOnError());
    // The description was not touched, so the proposed text is what gets stored.
    QCOMPARE(controller.description(), d->defaultDescription());
    QCOMPARE(controller.serviceFilePath(), QStringLiteral(SERVICE_PROGRAM));
    QCOMPARE(d->labelSrvState->text(), QStringLiteral("PGM3780"));
}

// Apply writes the display name before the description and the start type. When the name is
// refused, the other two must keep their old values, and exactly one box appears.
void tst_Stewardo::applyStopsAtFirstFailure()
{
    QtStewardo controller{QString::fromLatin1(kName)};
    // Installed without a description and with manual start, so a later write of either would
    // show.
    QVERIFY(controller.install(QStringLiteral(SERVICE_PROGRAM), {}, QString(), QString()));
    auto d = dialog();
    d->lineDisplayName->setText(QStringLiteral("FAIL"));
    d->textSrvDescription->setPlainText(QStringLiteral("new description"));
    d->comboStartType->setCurrentIndex(2);
    d->pushApply->click();
    QCOMPARE(mBoxes, QStringList{"KRT2053|Access is denied."});
    QCOMPARE(controller.description(), QString());
    QCOMPARE(controller.startupType(), QtServiceBase::ManualStartup);

    mBoxes.clear();
    // The refused apply left the other edits in the dialog: correcting the name alone lets the
    // second click store all three.
    d->lineDisplayName->setText(QStringLiteral("Good"));
    d->pushApply->click();
    QVERIFY(mBoxes.isEmpty());
    QCOMPARE(controller.displayName(), QStringLiteral("Good"));
    QCOMPARE(controller.description(), QStringLiteral("new description"));
    QCOMPARE(controller.startupType(), QtServiceBase::DisabledStartup);
}

// The account is changed through the controller while the dialog still shows the old one. A dialog
// that wrote its user field on every apply would undo that change.
void tst_Stewardo::accountChangedOnlyAfterEdit()
{
    const QString me = currentUser();
    QtStewardo controller{QString::fromLatin1(kName)};
    QVERIFY(controller.install(QStringLiteral(SERVICE_PROGRAM), {}, me, QString()));
    auto d = dialog();
    QCOMPARE(d->lineSrvUser->text(), me);
    // Changed behind the dialog's back: an apply without an edit leaves it alone.
    QVERIFY(controller.setAccount(QString(), QString()));
    d->lineDisplayName->setText(QStringLiteral("Other name"));
    d->pushApply->click();
    QVERIFY(mBoxes.isEmpty());
    QCOMPARE(controller.account(), QString());
    QCOMPARE(controller.displayName(), QStringLiteral("Other name"));

    // A typed edit is applied once.
    d->lineSrvUser->clear();
    // Real key presses count as user edits; setText() and clear() do not make a QLineEdit emit
    // textEdited.
    QTest::keyClicks(d->lineSrvUser, me);
    d->pushApply->click();
    QVERIFY(mBoxes.isEmpty());
    QCOMPARE(controller.account(), me);
    QVERIFY(controller.setAccount(QString(), QString()));
    // No typing since the last apply, so the account stays empty although the field still holds
    // the user name.
    d->pushApply->click();
    QCOMPARE(controller.account(), QString());
}

// Calls the slots by name, because the buttons for them are disabled without an installed service
// and a click would do nothing. The calls run directly, so each box is there when the call
// returns.
void tst_Stewardo::startAndStopFailuresAreShown()
{
    auto d = dialog();
    // Not installed: the slots still report through the presenter.
    QMetaObject::invokeMethod(d.get(), "startService");
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY(mBoxes.first().startsWith(QStringLiteral("KRT2053|PGM3106 ") + QLatin1String(kName) + QLatin1Char('\n')));
    QVERIFY(mBoxes.first().contains(QLatin1String("not installed")));
    QMetaObject::invokeMethod(d.get(), "uninstallService");
    // The list was not cleared: the second box comes on top of the first.
    QCOMPARE(mBoxes.size(), 2);
    QVERIFY(mBoxes.last().startsWith(QStringLiteral("KRT2053|PGM3102 ")));
}

// With the program name alone, run() gives -1 and one box instead of a dialog.
void tst_Stewardo::noArguments()
{
    // A writable array, since argv takes char pointers and not string literals.
    char program[] = "Stewardo";
    char *argv[] = {program, nullptr};
    QCOMPARE(ZAVStewardo::run(1, argv), -1);
    QCOMPARE(mBoxes, QStringList{"Error|This application is intended to be run from Marvolt.EXE only!"});
}

QTEST_MAIN(tst_Stewardo)
#include "tst_stewardo.moc"
