// Update runs against a stand-in update process installed as the program folder's "Renovel": the
// start and connection test, the order of the checks, automatic and manual runs, Cancel, failed
// orders and an update process that goes away.

#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "pluginwidget.h"
#include "startcentretestsupport.h"
#include "updguidisplay.h"
#include "updmodule.h"
#include "updorder.h"

#include <QDirIterator>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

using StartCentreTest::Installation;

namespace {

// Plays the user: whenever a button of the dialog becomes enabled, the action runs once the
// event loop is free again.
class User : public QObject
{
public:
    // An action may be empty; eventFilter() then skips it. The module is held as a plain pointer,
    // so it is declared before the User in each test and destroyed after it.
    User(UPDModule *module, std::function<void(UPDModule *)> onChoice, std::function<void(UPDModule *)> onFinish)
        : mModule(module)
        , mOnChoice(std::move(onChoice))
        , mOnFinish(std::move(onFinish))
    {
        // Only the update button is watched, even by tests whose action clicks Cancel. Qt drops
        // the filter by itself when this object is destroyed.
        module->form()->pbtnUpdate->installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *button = qobject_cast<QPushButton *>(object);
        // EnabledChange is also sent when the button is disabled, hence the second look at
        // isEnabled().
        if (event->type() == QEvent::EnabledChange && button && button->isEnabled()) {
            // The same button serves both the choice and the end of the run, and its text tells
            // them apart. It is read now because it may have changed by the time the queued action
            // runs.
            const bool finished = mModule->form()->pbtnUpdate->text() == QLatin1String("PGM2773");
            // Clicking straight from the filter would re-enter the module while it is still
            // enabling the button. With this object as context, a call still pending is dropped
            // when the User is destroyed.
            QMetaObject::invokeMethod(
                this,
                [this, finished] {
                    if (finished) {
                        // Counted before the action is looked at, so a test without a finish
                        // action can still see that the end was reached.
                        ++finishedSeen;
                        if (mOnFinish)
                            mOnFinish(mModule);
                    } else if (mOnChoice) {
                        mOnChoice(mModule);
                    }
                },
                Qt::QueuedConnection);
        }
        // The event is only observed; returning true would keep it from the button.
        return false;
    }

    int finishedSeen = 0;

private:
    UPDModule *mModule;
    std::function<void(UPDModule *)> mOnChoice;
    std::function<void(UPDModule *)> mOnFinish;
};

// A display whose first highlighted order sends once more, while the first send still runs.
class ResendingDisplay : public UPDGuiDisplay
{
public:
    void highlightOrder(UPDOrder *order) override
    {
        UPDGuiDisplay::highlightOrder(order);
        // The module calls highlightOrder() in the middle of a send, so this starts a second one
        // inside the first. The counter rises before the call, which keeps a nested highlight from
        // sending again.
        if (module && resends++ == 0)
            module->slotProcessUpdates();
    }

    // Set after construction, because the module needs the display in its own constructor. While
    // it is null the class acts like its base.
    UPDModule *module = nullptr;
    int resends = 0;
};

} // namespace

// A typical test writes the replies with script(), starts the process, lets execOrders() run to
// its end and then compares sent() and the order states. The process reads its settings from the
// environment, so everything must be in place before initUpdateProcess().
class tst_UPDModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startFailure_data();
    void startFailure();
    void checkOrder_data();
    void checkOrder();
    void automaticRunsOnlyMandatoryUpdates_data();
    void automaticRunsOnlyMandatoryUpdates();
    void manualUpdateAndDowngrade();
    void cancel_data();
    void cancel();
    void failedAndStoppedOrdersDoNotStopTheRun();
    void updateProcessGoneEndsTheRun();
    void channelErrorBeforeAnySend();
    void escapeAndCloseRefusedWhileRunning();
    void secondSendWhileOneRunsEndsTheRun();

private:
    std::unique_ptr<UPDOrder> order(const QString &program);
    void script(const QByteArray &lines);
    QStringList sent() const; // orders the process received, keep-alives left out
    QString logText();

    // One log folder serves the whole class, so logText() also returns what earlier tests wrote; a
    // text searched for should be specific to its test.
    ZavTest::LogFolder mLogs;

    std::unique_ptr<Installation> mInstallation;
    std::unique_ptr<QTemporaryDir> mDir;
};

void tst_UPDModule::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

QString tst_UPDModule::logText()
{
    // Log lines are written by another thread, so they must reach the files before these are read.
    // If that fails, the empty result makes the contains() checks fail.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // The files are joined in no particular order, so the result suits searches for a text but not
    // checks of sequence.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

void tst_UPDModule::init()
{
    mInstallation = std::make_unique<Installation>();
    mDir = std::make_unique<QTemporaryDir>();
    const QString target = mInstallation->programFolder + QStringLiteral("/Renovel");
    // QFile::copy() does not overwrite, so this relies on the fresh installation having no such
    // file yet.
    QVERIFY(QFile::copy(QStringLiteral(FAKE_RENOVEL_BINARY), target));
    // A child process takes over the environment when it starts, so these variables have to be set
    // before any module launches it.
    qputenv("FAKE_RENOVEL_LOG", (mDir->path() + QStringLiteral("/orders.log")).toLocal8Bit());
    qputenv("FAKE_RENOVEL_SCRIPT", (mDir->path() + QStringLiteral("/script")).toLocal8Bit());
    // startFailure() sets the mode, and the environment outlives a single test.
    qunsetenv("FAKE_RENOVEL_MODE");
    script("");
}

void tst_UPDModule::cleanup()
{
    // The path belongs to the class and not to a module object, so the override made by
    // startFailure() would reach the next test.
    UPDModule::setUpdateProgram(QString());
    mInstallation.reset();
    mDir.reset();
}

std::unique_ptr<UPDOrder> tst_UPDModule::order(const QString &program)
{
    // The program name serves as id, display name and last part of the install path, so "A" in a
    // script or in sent() points to exactly one order.
    auto o = std::make_unique<UPDOrder>(program, QStringLiteral("01.00.00.00"), program,
                                        mInstallation->programFolder + QLatin1Char('/') + program);
    o->properties.insert(QStringLiteral("ProfileId"), QStringLiteral("AV01"));
    return o;
}

// A line holds the order type, the program, the state to answer with and then details: "10 A 2
// new=1.1" answers the update check of A with an offer of 1.1. Without a line, an update check
// ends in state 8 and an update in state 7. Each call replaces the whole script.
void tst_UPDModule::script(const QByteArray &lines)
{
    QFile file(mDir->path() + QStringLiteral("/script"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

QStringList tst_UPDModule::sent() const
{
    QFile file(mDir->path() + QStringLiteral("/orders.log"));
    // No file means that no order arrived, which counts as an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("18 "))
            out << QString::fromUtf8(line);
    }
    return out;
}

void tst_UPDModule::startFailure_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("log");
    QTest::newRow("no program") << "missing" << "Could not start Renovel, no Update is possible.";
    QTest::newRow("no answer") << "noserver" << "Could not communicate with Renovel, no Update is possible.";
}

void tst_UPDModule::startFailure()
{
    QFETCH(QString, mode);
    QFETCH(QString, log);
    // The two rows fail at different points: a missing file cannot be started, while "noserver"
    // starts a process that does not answer.
    if (mode == QLatin1String("missing"))
        UPDModule::setUpdateProgram(mDir->path() + QStringLiteral("/NoSuchRenovel"));
    else
        qputenv("FAKE_RENOVEL_MODE", mode.toLocal8Bit());
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::Automatic);
    QVERIFY(!module.initUpdateProcess({}));
    QVERIFY(logText().contains(log));
    QVERIFY(!module.isVisible());
    auto a = order(QStringLiteral("A"));
    module.execOrders({a.get()}); // nothing runs without a process
    // State 0 is the untouched initial state, so the order was neither sent nor marked as failed.
    QCOMPARE(a->state, 0);
}

void tst_UPDModule::checkOrder_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("orders");
    // Both checks of one program are finished before the next program begins.
    QTest::newRow("downgrade then update") << int(UPDModule::Automatic)
                                           << QStringList({"11 A", "10 A", "11 B", "10 B"});
    // UpdateCheckOnly leaves out the downgrade checks, type 11.
    QTest::newRow("check only") << int(UPDModule::Automatic | UPDModule::UpdateCheckOnly)
                                << QStringList({"10 A", "10 B"});
}

void tst_UPDModule::checkOrder()
{
    QFETCH(int, flags);
    QFETCH(QStringList, orders);
    script("11 A 11 down=0.9\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::ModulConfigs(flags));
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get()});
    QCOMPARE(sent(), orders);
    // A was offered a downgrade first, but the later update check has the last word on the state,
    // and without a script line it reports 8.
    QCOMPARE(a->state, 8);
    QCOMPARE(b->state, 8);
    QCOMPARE(a->installPath, mInstallation->programFolder + QStringLiteral("/A")); // replies never move it
    QVERIFY(!module.getRestartRequired());
    QVERIFY(!module.isVisible());
}

void tst_UPDModule::automaticRunsOnlyMandatoryUpdates_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("updates");
    QTest::newRow("none mandatory") << QByteArray("10 A 2 new=1.1\n10 B 2 new=2.0\n") << QStringList();
    // Any mandatory offer carries the run on, also behind an optional one; only it is installed.
    QTest::newRow("second mandatory") << QByteArray("10 A 2 new=1.1\n10 B 2 new=2.0 force restart\n12 B 7 restart\n")
                                      << QStringList({"12 B"});
}

void tst_UPDModule::automaticRunsOnlyMandatoryUpdates()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, updates);
    script(lines);
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::Automatic | UPDModule::UpdateCheckOnly);
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get()});
    // The first two entries are the checks "10 A" and "10 B"; what follows are the installations.
    QCOMPARE(sent().mid(2), updates);
    // The optional offer stays an offer: an automatic run has nobody to accept it.
    QCOMPARE(a->state, 2);
    QCOMPARE(b->state, updates.isEmpty() ? 2 : 7);
    QCOMPARE(module.getRestartRequired(), !updates.isEmpty());
}

void tst_UPDModule::manualUpdateAndDowngrade()
{
    // A and B are offered both directions. C gets a downgrade that requires Qt 4.8.x, which this
    // build cannot meet, and no update.
    script("11 A 11 down=0.9\n10 A 2 new=1.1\n11 B 11 down=0.8\n10 B 2 new=2.0\n13 B 12\n11 C 11 down=0.5 "
           "dreq=Qt:4.8.x\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    auto c = order(QStringLiteral("C"));
    UPDGuiDisplay display;
    UPDModule module(&display, {});
    User user(
        &module,
        [&display, &b](UPDModule *m) {
            // A stays on its preselected update, so B alone needs a changed choice. The item is
            // looked up by its data, because its position depends on which offers came in.
            QComboBox *box = display.rowOf(b.get())->ui()->cmbAvailableVersions;
            box->setCurrentIndex(box->findData(int(PluginWidget::ChoiceDowngrade)));
            QTest::mouseClick(m->form()->pbtnUpdate, Qt::LeftButton);
        },
        [](UPDModule *m) {
            QVERIFY(!m->form()->pbtnCancel->isEnabled());
            // At the end the same button closes the dialog, which lets execOrders() return.
            QTest::mouseClick(m->form()->pbtnUpdate, Qt::LeftButton);
        });
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get(), c.get()});
    QCOMPARE(user.finishedSeen, 1);
    // Three programs with two checks each make six entries to skip. The updates and downgrades
    // then follow in list order.
    QCOMPARE(sent().mid(6), QStringList({"12 A", "13 B"})); // C's blocked downgrade is never sent
    QCOMPARE(a->state, 7);
    QCOMPARE(b->state, 12);
    QCOMPARE(c->state, 8);
    QCOMPARE(a->type, 14);
}

void tst_UPDModule::cancel_data()
{
    QTest::addColumn<bool>("mandatory");
    QTest::newRow("mandatory stays") << true;
    QTest::newRow("nothing left") << false;
}

void tst_UPDModule::cancel()
{
    QFETCH(bool, mandatory);
    // In the second script B has no line, so its check finds nothing and Cancel leaves no work at
    // all.
    script(mandatory ? "10 A 2 new=1.1\n10 B 2 new=2.0 force\n" : "10 A 2 new=1.1\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::UpdateCheckOnly);
    User user(
        &module, [](UPDModule *m) { QTest::mouseClick(m->form()->pbtnCancel, Qt::LeftButton); },
        [](UPDModule *m) { QTest::mouseClick(m->form()->pbtnUpdate, Qt::LeftButton); });
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get()});
    // Cancel turns down the optional offer for A only; the mandatory one for B is still installed.
    QCOMPARE(sent().mid(2), mandatory ? QStringList({"12 B"}) : QStringList());
    QCOMPARE(a->state, 2);
    // With nothing left to install the dialog closes at once, without passing through its finished
    // state.
    QCOMPARE(user.finishedSeen, mandatory ? 1 : 0);
}

void tst_UPDModule::failedAndStoppedOrdersDoNotStopTheRun()
{
    // A fails after reporting progress, B is stopped with state 10, and C has no line for its
    // update and therefore succeeds.
    script("10 A 2 new=1.1 force\n10 B 2 new=2.0 force\n10 C 2 new=3.0 force\n12 A 9 progress=10 error=disk\n"
           "12 B 10\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    auto c = order(QStringLiteral("C"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::Automatic | UPDModule::UpdateCheckOnly);
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get(), c.get()});
    QCOMPARE(sent().mid(3), QStringList({"12 A", "12 B", "12 C"}));
    QCOMPARE(a->state, 9);
    QCOMPARE(a->statusText, QStringLiteral("disk"));
    QCOMPARE(display.rowOf(a.get())->ui()->lbStatusText->text(), QStringLiteral("KRT2083\nKRT2085: disk"));
    QCOMPARE(display.rowOf(a.get())->ui()->probarUpdateState->maximum(), 10); // from the progress report
    QCOMPARE(b->state, 10);
    QCOMPARE(c->state, 7);
}

void tst_UPDModule::updateProcessGoneEndsTheRun()
{
    // The process hangs up instead of answering the update of A.
    script("10 A 2 new=1.1 force\n12 A 0 hangup\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::Automatic | UPDModule::UpdateCheckOnly);
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get()});
    // The script never reports 9, so the module itself must have failed the order when the
    // connection broke.
    QCOMPARE(a->state, 9);
    QVERIFY(logText().contains(QStringLiteral("The update process ended unexpectedly")));
    QVERIFY(!module.isVisible());
}

void tst_UPDModule::channelErrorBeforeAnySend()
{
    UPDGuiDisplay display;
    // No process is started; the error is handed to incomingOrder() directly, while no order is
    // under way.
    UPDModule module(&display, {});
    QSignalSpy finished(&module, &UPDModule::signalOrderFinished);
    COMData error(false);
    module.incomingOrder(COMDataContainer::DataStates(COMDataContainer::DataError), error);
    // With no order in progress there is none to report as finished, so the error shows up in the
    // log alone.
    QCOMPARE(finished.count(), 0);
    QVERIFY(logText().contains(QStringLiteral("Channel error")));
}

void tst_UPDModule::escapeAndCloseRefusedWhileRunning()
{
    script("10 A 2 new=1.1\n");
    auto a = order(QStringLiteral("A"));
    UPDGuiDisplay display;
    UPDModule module(&display, UPDModule::UpdateCheckOnly);
    // Taken inside the action, because execOrders() returns only after the dialog has closed. If
    // the action never ran, it would stay false and fail the test.
    bool stillOpen = false;
    User user(
        &module,
        [&stillOpen](UPDModule *m) {
            QTest::keyClick(m, Qt::Key_Escape);
            m->close();
            stillOpen = m->isVisible();
            // Cancel is the way out that the dialog accepts, and without it the run would not end.
            QTest::mouseClick(m->form()->pbtnCancel, Qt::LeftButton);
        },
        {});
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get()});
    QVERIFY(stillOpen);
    QVERIFY(!module.isVisible());
}

void tst_UPDModule::secondSendWhileOneRunsEndsTheRun()
{
    script("10 A 2 new=1.1 force\n");
    auto a = order(QStringLiteral("A"));
    auto b = order(QStringLiteral("B"));
    QStringList boxes;
    // Answers message boxes in place of a user, who would otherwise have to click them. Only
    // information boxes with a single OK button are collected, so the comparison below also fails
    // if the kind of box changes.
    Marvolt::setMessageAnswer([&boxes](QMessageBox::Icon icon, const QString &, const QString &text,
                                       QMessageBox::StandardButtons buttons) {
        if (icon == QMessageBox::Information && buttons == QMessageBox::Ok)
            boxes << text;
        return QMessageBox::Ok;
    });
    ResendingDisplay display;
    UPDModule module(&display, UPDModule::Automatic | UPDModule::UpdateCheckOnly);
    // From here on the first highlight, that of the check "10 A", triggers the second send.
    display.module = &module;
    QVERIFY(module.initUpdateProcess({}));
    module.execOrders({a.get(), b.get()});
    // The answer function refers to the local list boxes, so it must be removed before this test
    // returns.
    Marvolt::setMessageAnswer({});
    QCOMPARE(boxes, QStringList{QStringLiteral("<b>Update failed. Another Update is already active.</b>")});
    // The whole run ended: the dialog is closed with 0, B was never checked, nothing updated.
    QVERIFY(!module.isVisible());
    QCOMPARE(module.result(), 0);
    // The list is searched rather than compared as a whole, so it does not matter whether "10 A"
    // still reached the process.
    QVERIFY(!sent().contains(QStringLiteral("10 B")));
    QVERIFY(!sent().contains(QStringLiteral("12 A")));
    QCOMPARE(b->state, 0);
}

// The dialog and the rows are widgets, so the test needs the QApplication this macro sets up.
QTEST_MAIN(tst_UPDModule)
#include "tst_updmodule.moc"
