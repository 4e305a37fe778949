// The control window of a running print manager: the state table, the info text and title for
// each kind of job-list thread (running on fake connections), closing, the configuration action,
// the about box and a language change.
#include "configdialog.h"
#include "controldialog.h"
#include "cupspdfprintkit.h"
#include "printtoprinter.h"
#include "prtjob.h"
#include "duravo.h"
#include "fakeoutqconnection.h"
#include "fakepdfprintkit.h"
#include "reservedport.h"
#include "typhorconfigfixture.h"
#include "typhorctrl.h"
#include "typhorwindowhooks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cups/cups.h>
#include "testsupport.h"

// Qt Test calls init() and cleanup() around each data row, not just around each function. The
// hooks they set are static, so a hook left behind would reach into the next row with references
// to objects that are gone.
class tst_ControlDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stateTable_data();
    void stateTable();
    void refreshByState_data();
    void refreshByState();
    void kinds_data();
    void kinds();
    void closeMinimises();
    void configAction();
    void aboutBox_data();
    void aboutBox();
    void languageChange();
    void failedPrintShownUntilAJobSucceeds();
    void everyFailedJobOfTheRunShown();
    void failedDownloadShownUntilADownloadSucceeds_data();
    void failedDownloadShownUntilADownloadSucceeds();
    void windowShrinksBackWhenTheErrorGoes();
    void infoReadableAtTheLeastSize_data();
    void infoReadableAtTheLeastSize();

private:
    // A job-list thread of the kind on fake connections; started when asked, so that it takes
    // its name and port from the settings and announces its state.
    std::unique_ptr<ThreadPrtJobList> makeThread(int kind, bool run);

    // One folder for the whole run; init() hands it to the settings fixture for both of its paths.
    QTemporaryDir mDir;
    TyphorConfigFixture mConfig;
    std::unique_ptr<FakeConnections> mConnections;
    // Shared, because the factory set in init() hands out this same kit whenever one is asked for.
    std::shared_ptr<FakePdfPrintKit> mKit;
};

// Prepares the settings and replaces what a job list would otherwise start: connections, workers
// and transformation threads. It has to be done before a test makes its thread or window, as they
// work with these settings and hooks.
void tst_ControlDialog::init()
{
    mConfig.setUp(mDir.path(), mDir.path());
    // Version and profile form the first part of the window title, "V1@Prof", which the title
    // checks expect.
    mConfig.global()->setValue(QStringLiteral("Version"), QStringLiteral("V1"));
    mConfig.global()->setValue(QStringLiteral("Profilname"), QStringLiteral("Prof"));
    mConnections = std::make_unique<FakeConnections>();
    ThreadPrtJobList::WorkerHooks hooks;
    // Reports a successful start without starting a worker.
    hooks.start = [](ThreadPrtJobList *) { return true; };
    hooks.removeAll = [](ThreadPrtJobList *) {};
    ThreadPrtJobList::setWorkerHooks(hooks);
    // No transformation thread is made, so nothing works on a listed job by itself; the tests
    // report a job's outcome through setCurrentPrtJobStatus().
    ThreadPrtJobList::setTransformFactory([](const QByteArray &, ThreadPrtJobList *) -> QThread * { return nullptr; });
    mKit = std::make_shared<FakePdfPrintKit>();
    TyphorWindowHooks::setKitFactory([this] { return std::static_pointer_cast<PdfPrintKit>(mKit); });
}

// Takes the hooks away before the objects they refer to. Resetting mConnections runs the
// destructor of FakeConnections, which also removes the connection factory it had installed.
void tst_ControlDialog::cleanup()
{
    TyphorWindowHooks::reset();
    ThreadPrtJobList::setWorkerHooks({});
    ThreadPrtJobList::setTransformFactory({});
    mConnections.reset();
    mConfig.tearDown();
}

// Without run the object stays in the test's thread. A caller can then connect to its signals
// before starting it, or call its methods directly and see the effect at once.
std::unique_ptr<ThreadPrtJobList> tst_ControlDialog::makeThread(int kind, bool run)
{
    auto thread = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::CoreType(kind), QStringLiteral("/jre"));
    if (run) {
        // The object has to live in its own thread for its slots to run there, and it can be moved
        // only from the thread it belongs to now, so this comes before start().
        thread->moveToThread(thread.get());
        thread->start();
    }
    return thread;
}

namespace {

// Does nothing for a null or a never started thread. A running one has to be waited for, because
// destroying a QThread that still runs ends the whole program.
void endThread(ThreadPrtJobList *thread)
{
    if (thread && thread->isRunning()) {
        thread->quit();
        QVERIFY(thread->wait(10000));
    }
}

// A label job of queue OUTQ1 on its way in from the host.
PrtJob downloadingJob(qint64 id)
{
    PrtJob job(true);
    job.setOutq("OUTQ1");
    job.setLayout("LABEL");
    // The same id serves as job and sequence number. The window names such a job by layout, queue
    // and id, so id 1 appears as LABEL-OUTQ1-ID1.
    job.setJobNumber(quint64(id));
    job.setSequenceNumber(quint32(id));
    job.setOutputFormat(QStringLiteral("P-LANG"));
    job.setState(PrtJob::Downloading);
    return job;
}

} // namespace

// The texts are message ids, which is what the window shows in this test. States 1 and 4 share a
// text and differ in the picture and in whether the configuration can be opened, so the text alone
// does not tell the state.
void tst_ControlDialog::stateTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("configEnabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("image");
    QTest::newRow("0 not started") << 0 << false << "PGM2945" << "status_red.png";
    QTest::newRow("1 stopped") << 1 << false << "PGM0179" << "status_red.png";
    QTest::newRow("2 running") << 2 << true << "PGM0616" << "status_green.png";
    QTest::newRow("3 printing") << 3 << true << "PGM3038" << "status_printing.png";
    QTest::newRow("4 held") << 4 << true << "PGM0179" << "status_yellow.png";
    QTest::newRow("5 stopping") << 5 << false << "PGM2946" << "status_yellow.png";
    QTest::newRow("6 disturbed") << 6 << true << "PGM2947" << "status_yellow.png";
}

void tst_ControlDialog::stateTable()
{
    QFETCH(int, state);
    QFETCH(bool, configEnabled);
    QFETCH(QString, text);
    QFETCH(QString, image);
    auto thread = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    const ControlDialogForm &f = window.form();
    // A new window shows "not started".
    QCOMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM2945"));
    QVERIFY(!f.mConfigAction->isEnabled());
    // A value outside the table changes nothing, from the state before.
    window.updateState(ThreadPrtJobList::State(state));
    // 7 lies just past the last state, 6, and has to leave everything as the call before set it.
    // The checks below therefore cover both calls.
    window.updateState(ThreadPrtJobList::State(7));
    QCOMPARE(f.mConfigAction->isEnabled(), configEnabled);
    QCOMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - ") + text);
    QVERIFY(f.pixmapState->pixmap());
    const QImage expected = GetDuravo()->createPixmap(image, QString()).toImage();
    // Two null images would compare as equal, so a picture missing on both sides has to be caught
    // here.
    QVERIFY(!expected.isNull());
    QCOMPARE(f.pixmapState->pixmap()->toImage(), expected);
}

void tst_ControlDialog::refreshByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("refreshed");
    // Just 0 and 2 renew the info text and the title; the other states leave them alone.
    for (int s = 0; s <= 6; ++s)
        QTest::newRow(qPrintable(QString::number(s))) << s << (s == 0 || s == 2);
}

// Puts texts of its own into the window and sees whether the state change overwrites them.
void tst_ControlDialog::refreshByState()
{
    QFETCH(int, state);
    QFETCH(bool, refreshed);
    auto thread = makeThread(3, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    window.setInfo(QStringLiteral("set by hand"));
    window.setWindowTitle(QStringLiteral("by hand"));
    window.updateState(ThreadPrtJobList::State(state));
    // Both sides are truth values: the text set by hand has to be there exactly when the state
    // does not refresh. For state 3 this compares true with true, for state 2 false with false.
    QCOMPARE(window.form().labelInfo->text() == QLatin1String("set by hand"), !refreshed);
    QCOMPARE(window.windowTitle() == QLatin1String("by hand"), !refreshed);
}

void tst_ControlDialog::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("title");
    // The beginning that the info texts have in common. It leaves a paragraph and a span open,
    // which each row closes after its own words.
    const QString p = QStringLiteral("<p style=\" margin-top:12px; margin-bottom:12px; margin-left:0px; "
                                     "margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
                                     "<span style=\" font-weight:600;\">PGM2943: ");
    QTest::newRow("print manager") << 0 << QVariantMap{{"PRTMNGName", "PM1"}}
                                   << p + "PGM2906</span><br/>PGM2745: PM1</p>"
                                   << "Vovevovivaru V1@Prof PM1 - PGM2906";
    QTest::newRow("print session") << 2 << QVariantMap{{"PRTSESSOutq", "Q7"}, {"PRTSESSPrinterName", "Laser 2"}}
                                   << p + "PGM2913</span><br/>PGM2745: Q7<br/>PGM2381: Laser 2</p>"
                                   << "Vovevovivaru V1@Prof Q7 - PGM2913";
    // Without a printer the line stays in the text, with nothing behind the colon.
    QTest::newRow("print session without printer")
        << 2 << QVariantMap{{"PRTSESSOutq", "Q7"}} << p + "PGM2913</span><br/>PGM2745: Q7<br/>PGM2381: </p>"
        << "Vovevovivaru V1@Prof Q7 - PGM2913";
    // PORT stands in both the setting and the expected text, as the number is not known until the
    // test function has reserved a port.
    QTest::newRow("print server") << 3 << QVariantMap{{"PRTSRVPort", "PORT"}} << p + "PGM2914</span><br/>Port: PORT</p>"
                                  << "Vovevovivaru V1@Prof NONAME - PGM2914";
    // This kind has no info text, and its title ends after the profile.
    QTest::newRow("another kind") << 1 << QVariantMap() << QString() << "Vovevovivaru V1@Prof";
}

void tst_ControlDialog::kinds()
{
    QFETCH(int, kind);
    QFETCH(QVariantMap, settings);
    QFETCH(QString, info);
    QFETCH(QString, title);
    ZavTest::ReservedPort reserved(true);
    QVERIFY(reserved.port());
    const QString port = QString::number(reserved.port());
    // Written before the thread is made, since the name and the port shown come from these
    // settings. Values without PORT pass through unchanged.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        mConfig.instance()->setDefaultValue(it.key(), it.value().toString().replace(QLatin1String("PORT"), port));
    info.replace(QLatin1String("PORT"), port);

    auto thread = makeThread(kind, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    // Before the thread has run: the title names version and profile only.
    QCOMPARE(window.windowTitle(), QStringLiteral("Vovevovivaru V1@Prof"));
    QVERIFY(window.windowFlags() & Qt::Dialog);
    // The signal comes from the job list's thread, but widgets may be touched only in the main
    // thread. The queued connection carries the call over, and it has to exist before the thread
    // starts or the first state could be missed.
    connect(thread.get(), &ThreadPrtJobList::signState, &window, &ControlDialog::updateState, Qt::QueuedConnection);
    // Kind 1 is not started here; its text is asked for directly.
    if (kind != 1) {
        // Made before start(), so that a state announced straight away is counted.
        QSignalSpy announced(thread.get(), &ThreadPrtJobList::signState);
        thread->moveToThread(thread.get());
        thread->start();
        QVERIFY(announced.wait(10000));
    } else {
        window.updateText();
    }
    // The state has been announced, but the window's update may still be waiting in the event
    // queue, so the title is tried repeatedly. Once it fits, the info text can be compared at
    // once.
    ZAV_TRY_COMPARE(window.windowTitle(), title);
    QCOMPARE(window.form().labelInfo->text(), info);
    endThread(thread.get());
}

// Closing must not end a running print manager from its window: close() is refused, and the window
// is minimised but still counts as visible, so it can be brought back.
void tst_ControlDialog::closeMinimises()
{
    auto thread = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QVERIFY(!window.close());
    QVERIFY(window.isMinimized());
    QVERIFY(window.isVisible());
    window.showNormal();
    QVERIFY(!window.isMinimized());
}

void tst_ControlDialog::configAction()
{
    auto thread = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    // Gives the window an icon, so that the configuration dialog's own icon can be checked below.
    window.setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("status_green.png"), QString())));
    QStringList seen;
    // Runs in place of the modal dialog, which would otherwise wait for a user. It notes four
    // facts as texts ending in 1 for true and 0 for false, and then closes the dialog as
    // cancelled.
    TyphorWindowHooks::setDialogRunner([&](QDialog &d) {
        auto *config = qobject_cast<ConfigDialog *>(&d);
        if (config) {
            seen << QStringLiteral("running %1").arg(!config->form().labelIsRunning->isHidden())
                 << QStringLiteral("locked %1").arg(!config->form().comboStartType->isEnabled())
                 << QStringLiteral("icon %1").arg(!config->windowIcon().isNull())
                 << QStringLiteral("modal %1").arg(d.windowModality() == Qt::ApplicationModal);
        }
        d.reject();
        return int(QDialog::Rejected);
    });
    // The tool bar's button of the action, as the user reaches it.
    auto *button = qobject_cast<QAbstractButton *>(window.form().toolBar->widgetForAction(window.form().mConfigAction));
    QVERIFY(button);
    // The window is still "not started", so the action is disabled and the click must open
    // nothing.
    button->click();
    QVERIFY(seen.isEmpty());
    window.updateState(ThreadPrtJobList::Running);
    button->click();
    // The exact list also shows that the dialog was opened once: a second opening would have added
    // four more entries.
    QCOMPARE(seen, (QStringList{QStringLiteral("running 1"), QStringLiteral("locked 1"), QStringLiteral("icon 1"),
                                QStringLiteral("modal 1")}));
    // The exit action asks the owner to stop; the window stays.
    QSignalSpy stop(&window, &ControlDialog::stop);
    window.form().mExitAction->trigger();
    QCOMPARE(stop.count(), 1);
}

void tst_ControlDialog::aboutBox_data()
{
    QTest::addColumn<bool>("qtButton");
    QTest::newRow("OK") << false;
    QTest::newRow("about Qt") << true;
}

// The box runner looks at the box and presses one of its buttons before it returns. As it is
// called while the action is being triggered, what it noted can be checked right after.
void tst_ControlDialog::aboutBox()
{
    QFETCH(bool, qtButton);
    auto thread = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    QString title;
    QString text;
    QStringList buttons;
    bool iconShown = false;
    QWidget *parent = nullptr;
    // A failed check in here returns from the lambda and not from the test function, so the checks
    // below still run after it.
    TyphorWindowHooks::setBoxRunner([&](QMessageBox &box) {
        title = box.windowTitle();
        text = box.text();
        parent = box.parentWidget();
        iconShown = box.iconPixmap().size() == QSize(64, 64);
        for (QAbstractButton *b : box.buttons())
            buttons << b->text();
        QCOMPARE(box.defaultButton(), box.button(QMessageBox::Ok));
        // escapeButton() returns the base class of a button, and QCOMPARE needs both sides to have
        // the same type, hence the cast.
        QCOMPARE(box.escapeButton(), static_cast<QAbstractButton *>(box.button(QMessageBox::Ok)));
        auto *qt = box.findChild<QPushButton *>(QStringLiteral("aboutQtButton"));
        QVERIFY(qt);
        (qtButton ? static_cast<QAbstractButton *>(qt) : box.button(QMessageBox::Ok))->click();
    });
    int aboutQt = 0;
    // Counts the calls in place of showing Qt's own box, which would also wait for a user.
    TyphorWindowHooks::setAboutQtRunner([&] { ++aboutQt; });
    window.form().mAboutAction->trigger();
    QCOMPARE(title, QStringLiteral("PGM2973"));
    QVERIFY(text.startsWith(QStringLiteral("<h2>Vovevovivaru</h2>KRT2084: ") + ControlDialog::buildVersionText() +
                            QStringLiteral("<br><hr><br><b>")));
    QVERIFY(text.contains(QStringLiteral("OpenSSL Project")));
    QVERIFY(text.contains(QStringLiteral("OpenSSL Toolkit")));
    QVERIFY(iconShown);
    QCOMPARE(parent, &window);
    QVERIFY(buttons.contains(QStringLiteral("PGM2973 Qt")));
    // Together with the check before it, this leaves one more button beside the one about Qt.
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(aboutQt, qtButton ? 1 : 0);
}

void tst_ControlDialog::languageChange()
{
    mConfig.instance()->setDefaultValue(QStringLiteral("PRTMNGName"), QStringLiteral("PM1"));
    auto thread = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), thread.get());
    QSignalSpy announced(thread.get(), &ThreadPrtJobList::signState);
    thread->moveToThread(thread.get());
    thread->start();
    QVERIFY(announced.wait(10000));
    // The window is not connected to the thread in this test, so the state is given by hand.
    // Running is one of the states that renew the title and the info text, which now contain the
    // name PM1.
    window.updateState(ThreadPrtJobList::Running);
    // Two texts the window would not set by itself show what the language change renews: the
    // action's text has to be replaced, the status bar's has to stay.
    window.form().mExitAction->setText(QStringLiteral("stale"));
    window.form().statusbar->showMessage(QStringLiteral("old language"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the checks need no waiting.
    QCoreApplication::sendEvent(&window, &change);
    QCOMPARE(window.form().mExitAction->text(), QStringLiteral("PGM2519"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vovevovivaru V1@Prof PM1 - PGM2906"));
    QVERIFY(window.form().labelInfo->text().endsWith(QStringLiteral("PGM2745: PM1</p>")));
    // The status bar waits for the next state.
    QCOMPARE(window.form().statusbar->currentMessage(), QStringLiteral("old language"));
    QVERIFY(window.form().pixmapState->pixmap());
    endThread(thread.get());
}

void tst_ControlDialog::windowShrinksBackWhenTheErrorGoes()
{
    // An error of many lines makes the window grow until the info area holds it; once the next
    // job succeeds and the error goes, the window takes its former size again. A window the user
    // sized himself meanwhile keeps his size.
    ControlDialog window(QStringLiteral("A"), nullptr);
    const ControlDialogForm &f = window.form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    window.updateState(ThreadPrtJobList::Printing);
    // Taken after the state is shown, so the later difference comes from the error text alone.
    const QSize before = window.size();
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("Line %1 of what the printer answered.").arg(i);
    window.updateState(ThreadPrtJobList::Printing, lines.join(QLatin1Char('\n')));
    // The window grows in a later pass of the event loop, not within updateState(), so the size is
    // tried repeatedly.
    ZAV_TRY_VERIFY(window.height() > before.height());
    // The label wraps its text, so the height it needs depends on the width it has.
    ZAV_TRY_VERIFY(f.labelInfo->height() >= f.labelInfo->heightForWidth(f.labelInfo->width()));
    window.updateState(ThreadPrtJobList::Printing);
    ZAV_TRY_COMPARE(window.size(), before);

    window.updateState(ThreadPrtJobList::Printing, lines.join(QLatin1Char('\n')));
    ZAV_TRY_VERIFY(window.height() > before.height());
    // Different from the size the window gave itself in both directions, so the window can tell
    // this one as the user's.
    const QSize usersSize(window.width() + 40, window.height() + 30);
    window.resize(usersSize);
    ZAV_TRY_COMPARE(window.size(), usersSize);
    window.updateState(ThreadPrtJobList::Printing);
    // Here nothing is supposed to change, so trying repeatedly would pass at the first look.
    // Pending events are handled first, which gives a wrong resize the chance to happen before the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(window.size(), usersSize);
}

// Where printed documents go and the last document read whole at every size of the window, its
// least size too: the text fits, or it scrolls so that each of its lines can be brought into
// sight.
void tst_ControlDialog::infoReadableAtTheLeastSize_data()
{
    QTest::addColumn<QString>("subFolder");
    QTest::addColumn<QSize>("size");
    // A default QSize is invalid and stands for the least size the window allows.
    QTest::newRow("a short folder, least size") << QStringLiteral("copies") << QSize();
    QTest::newRow("a long folder, least size")
        << QStringLiteral("print copies of the warehouse/shipping labels and delivery notes/2026/december") << QSize();
    // A width of 0 still makes a valid size; the test function raises it to the least width and
    // keeps the height of 170 if the least height is not larger.
    QTest::newRow("a long folder, least width, a little taller")
        << QStringLiteral("print copies of the warehouse/shipping labels and delivery notes/2026/december")
        << QSize(0, 170);
    QTest::newRow("a long folder, the size the window opens at")
        << QStringLiteral("print copies of the warehouse/shipping labels and delivery notes/2026/december")
        << QSize(430, 125);
}

void tst_ControlDialog::infoReadableAtTheLeastSize()
{
    QFETCH(QString, subFolder);
    QFETCH(QSize, size);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.path() + QLatin1Char('/') + subFolder;
    QVERIFY(QDir().mkpath(folder));
    // The folder is set before the window is made, so that the window's first text can already
    // name it; the next line checks that the setting has arrived.
    mConfig.instance()->setDefaultValue(QStringLiteral("CpyToDir"), folder);
    QCOMPARE(TyphorCTRL::copyToFolderText(), folder);
    auto list = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), list.get());
    connect(list.get(), &ThreadPrtJobList::signState, &window, &ControlDialog::updateState, Qt::QueuedConnection);
    const ControlDialogForm &f = window.form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    PrtJob job(true);
    job.setOutq("OQ");
    job.setLayout("DELIVERY-NOTE");
    job.setJobNumber(7);
    job.setSequenceNumber(7);
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setCpyToDir(folder);
    job.getResultData().setData("%PDF-1.4");
    job.setState(PrtJob::Downloading);
    // The job is listed while it is still coming in and reported as finished further down, once
    // its document is written.
    list->prepareIncomingPrtJob(job);
    // Returns the path of the document it wrote, or an empty text when it could not store it.
    const QString document = job.writeCopyToOutput();
    QVERIFY(!document.isEmpty());
    job.setState(PrtJob::Finished);
    list->setCurrentPrtJobStatus(job);
    // The label shows rich text, so paths appear in it escaped: an ampersand in a folder name
    // would read &amp; there.
    ZAV_TRY_VERIFY2(f.labelInfo->text().contains(QStringLiteral("Last document: ") + document.toHtmlEscaped()),
                 qPrintable(f.labelInfo->text()));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("Printed documents go to: ") + folder.toHtmlEscaped()));

    // expandedTo() takes the larger value for width and height separately. The hint is what the
    // layout needs and the other a fixed lower limit, and the window cannot go below either.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    // The least size may not itself grow with the long path: it has to fit a screen of 800 x 600.
    QVERIFY2(least.width() <= 800 && least.height() <= 600, qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    // With a least size of 300 x 120, for example, 0 x 170 becomes 300 x 170, and an invalid size
    // becomes 300 x 120.
    const QSize wanted = size.isValid() ? size.expandedTo(least) : least;
    window.resize(wanted);
    ZAV_TRY_COMPARE(window.size(), wanted);

    // The label holds its whole text (nothing cut at its bottom or its right); where it is larger
    // than what the window shows of it, a scroll area around it reaches each of its parts.
    const QLabel *label = f.labelInfo;
    // Tells whether the whole text can be read at the present size, and writes the measurements
    // into why when it cannot. It is called repeatedly until the layout has settled, so it must
    // not change the window beyond that.
    auto readable = [&window, label](QString *why) {
        // Carries out a pending layout at once, so the sizes measured below belong together.
        if (window.layout())
            window.layout()->activate();
        const int needed = label->heightForWidth(label->width());
        // First rule: the label itself is large enough for its text. A label that is too small
        // cuts the text off, and scrolling cannot bring it back.
        if (label->height() < needed || label->width() < label->minimumSizeHint().width()) {
            *why = QStringLiteral("the label is %1 x %2 and needs %3 x %4")
                       .arg(label->width()).arg(label->height()).arg(label->minimumSizeHint().width()).arg(needed);
            return false;
        }
        QWidget *inSight = label->parentWidget();
        const QScrollArea *area = nullptr;
        // Looks for a scroll area among the widgets around the label, from the inside out, and
        // stops before the window itself.
        for (QWidget *up = label->parentWidget(); up && up != &window; up = up->parentWidget()) {
            if ((area = qobject_cast<const QScrollArea *>(up)))
                break;
        }
        // The viewport is the part without the frame and the scroll bars, so this is the room in
        // which the text can be seen.
        if (area)
            inSight = area->viewport();
        // Converted to the window's coordinates, as the room may lie several widgets deep. Room
        // reaching past the window's edge would hide text that the scroll bars count as visible.
        const QRect shown(inSight->mapTo(&window, QPoint(0, 0)), inSight->size());
        if (!window.rect().contains(shown)) {
            *why = QStringLiteral("the text's room %1,%2 %3 x %4 lies outside the window of %5 x %6")
                       .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                       .arg(window.width()).arg(window.height());
            return false;
        }
        if (!area) {
            // Without a scroll area nothing can be moved into sight, so the label has to fit its
            // parent and may not begin above it.
            if (label->height() > inSight->height() || label->y() < 0) {
                *why = QStringLiteral("the label of %1 px height shows %2 px with no scroll bar")
                           .arg(label->height()).arg(inSight->height() - label->y());
                return false;
            }
            return true;
        }
        const QScrollBar *vertical = area->verticalScrollBar();
        const QScrollBar *horizontal = area->horizontalScrollBar();
        // What does not fit below and to the right, in pixels. A label 300 high in a room of 120
        // leaves 180 hidden, so the vertical bar has to reach at least 180; a value of 0 or less
        // means that no bar is needed.
        const int hiddenDown = label->height() - inSight->height();
        const int hiddenRight = label->width() - inSight->width();
        // A bar has to be visible as well as long enough, since a hidden one gives the user
        // nothing to pull.
        if ((hiddenDown > 0 && (!vertical->isVisible() || vertical->maximum() < hiddenDown))
            || (hiddenRight > 0 && (!horizontal->isVisible() || horizontal->maximum() < hiddenRight))) {
            *why = QStringLiteral("%1 px of the text below and %2 px right of its room, scroll bars up to %3 and %4")
                       .arg(hiddenDown).arg(hiddenRight)
                       .arg(vertical->isVisible() ? vertical->maximum() : -1)
                       .arg(horizontal->isVisible() ? horizontal->maximum() : -1);
            return false;
        }
        return true;
    };
    QString why;
    ZAV_TRY_VERIFY2(readable(&why), qPrintable(why));
    endThread(list.get());
}

// Makes a QApplication, as the tests show real windows. The definitions that follow belong to the
// class declared above and run like the ones before.
QTEST_MAIN(tst_ControlDialog)
void tst_ControlDialog::failedPrintShownUntilAJobSucceeds()
{
    // A job that orders printing on a computer without a printer (no printing system answers
    // here), then one that only stores its copy; the window, shown at its own size as the print
    // manager shows it, follows the job list's state signal. The status bar's one line names the
    // failure and fits the window; the error itself, longer than the window is wide, shows whole
    // in the info area.
    auto list = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), list.get());
    connect(list.get(), &ThreadPrtJobList::signState, &window, &ControlDialog::updateState, Qt::QueuedConnection);
    const ControlDialogForm &f = window.form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    // Measures the message in the status bar's own font and compares it with the bar's width in
    // pixels.
    auto statusFits = [&f]() {
        return f.statusbar->fontMetrics().horizontalAdvance(f.statusbar->currentMessage()) < f.statusbar->width();
    };
    // Stricter than reaching the text by scrolling: the label has its full height and lies inside
    // the window as a whole.
    auto infoWhole = [&f, &window]() {
        const QLabel *label = f.labelInfo;
        const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
        return label->height() >= label->heightForWidth(label->width()) && window.rect().contains(inWindow);
    };
    const auto job = downloadingJob;
    // Finds a port where nobody listens: the server takes a free one and gives it up at the end of
    // the block. The number is used afterwards for the printing system's address.
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    // Points CUPS at that port, so a printing system running on the test machine has no influence
    // on the result.
    cupsSetServer(QByteArray("127.0.0.1:" + QByteArray::number(port)).constData());

    list->prepareIncomingPrtJob(job(1));
    // Built anew with the same numbers as the listed job, so the job list can take the report as
    // that job's.
    PrtJob printed = job(1);
    printed.getResultData().setData("^XA^FDLABEL^FS^XZ");
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    // The printer access puts the cause into the job it is given. The test does not set that text
    // itself, but expects it in the window further down.
    QVERIFY(!access.printPLang(printed, QStringLiteral("LABELPRINTER")));
    // The transformation thread adds its own summary behind the printer access's cause.
    const QString summary = QStringLiteral("Sending print job to printer failed.");
    // A second error of the same type must not replace the first: cause and summary both have to
    // appear in the info text.
    printed.setError(PrtJob::PrintError, summary);
    printed.setState(PrtJob::FinishedWithError);
    list->setCurrentPrtJobStatus(printed);
    const QString error = QStringLiteral("No printer is set up on this computer: LABELPRINTER");
    const QString failed = QStringLiteral(" - The last print job failed");
    // The job list's signal reaches the window through the event queue, so the first check waits;
    // the ones after it see the same update.
    ZAV_TRY_VERIFY2(f.labelInfo->text().contains(error), qPrintable(f.labelInfo->text()));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("LABEL-OUTQ1-ID1")));
    QVERIFY(f.labelInfo->text().contains(summary));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("PGM2745: ")));
    // The bar has the state and a fixed note without the cause, which keeps it short. The cause is
    // in the tool tip and in the info area.
    QCOMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM3038") + failed);
    QVERIFY(f.statusbar->toolTip().contains(error));
    QVERIFY2(statusFits(), qPrintable(f.statusbar->currentMessage()));
    ZAV_TRY_VERIFY2(infoWhole(), qPrintable(QStringLiteral("label %1 x %2, needs %3; window %4 x %5")
                                             .arg(f.labelInfo->width()).arg(f.labelInfo->height())
                                             .arg(f.labelInfo->heightForWidth(f.labelInfo->width()))
                                             .arg(window.width()).arg(window.height())));
    // The print run is over: ready, but not green, and the error stays.
    list->mainRoutine();
    // The state itself is the ordinary ready one; the failure shows in what the window makes of
    // it, yellow where Running alone would be green.
    QCOMPARE(list->getCurrentState(), ThreadPrtJobList::Running);
    ZAV_TRY_COMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM0616") + failed);
    QVERIFY(f.labelInfo->text().contains(error));
    QVERIFY(statusFits());
    ZAV_TRY_VERIFY(infoWhole());
    QCOMPARE(f.pixmapState->pixmap(Qt::ReturnByValue).toImage(),
             GetDuravo()->createPixmap(QStringLiteral("status_yellow.png"), QString()).toImage());
    // The next job comes: still shown while it runs...
    list->prepareIncomingPrtJob(job(2));
    ZAV_TRY_COMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM3038") + failed);
    QVERIFY(f.labelInfo->text().contains(error));
    // ...until it succeeds.
    PrtJob stored = job(2);
    // No printing is involved for the second job. It is reported as finished without an error,
    // which is all that clears the last failure.
    stored.setState(PrtJob::Finished);
    list->setCurrentPrtJobStatus(stored);
    list->mainRoutine();
    ZAV_TRY_COMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM0616"));
    // The tool tip belongs to the last error and has to go with it.
    QVERIFY(f.statusbar->toolTip().isEmpty());
    // The failure is no longer the last job's, but stays among the run's failed jobs.
    QVERIFY(!f.labelInfo->text().contains(QStringLiteral("The last print job failed")));
    // The count covers the whole run and does not go back when a job succeeds.
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("Print jobs that failed since the start: 1")));
    QVERIFY(f.labelInfo->text().contains(error));
    QCOMPARE(f.pixmapState->pixmap(Qt::ReturnByValue).toImage(),
             GetDuravo()->createPixmap(QStringLiteral("status_green.png"), QString()).toImage());
}

void tst_ControlDialog::everyFailedJobOfTheRunShown()
{
    // A job that finds no printer, one whose copy-to folder is refused, then one that stores its
    // document in a hand-over folder: the window names both failures, and where the document
    // went; a long run keeps the latest failures and counts the others.
    auto list = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), list.get());
    connect(list.get(), &ThreadPrtJobList::signState, &window, &ControlDialog::updateState, Qt::QueuedConnection);
    const ControlDialogForm &f = window.form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QTemporaryDir handover;
    QVERIFY(handover.isValid());
    // Makes equal jobs for equal arguments, so one copy can be listed and another one reported
    // with its result.
    auto job = [](qint64 id, const QString &folder) {
        PrtJob job(true);
        job.setOutq("OQ");
        job.setLayout("INV");
        job.setJobNumber(quint64(id));
        job.setSequenceNumber(quint32(id));
        job.setOutputFormat(QStringLiteral("PDF"));
        job.setCpyToDir(folder);
        job.getResultData().setData("%PDF-1.4");
        job.setState(PrtJob::Downloading);
        return job;
    };
    // Takes a copy of the job and derives the final state from the errors recorded in it, so a
    // test sets errors and not states.
    auto end = [&list](PrtJob done) {
        done.setState(done.getErrorTypes() ? PrtJob::FinishedWithError : PrtJob::Finished);
        list->setCurrentPrtJobStatus(done);
    };
    const QString noPrinter = QStringLiteral("No printer is set up on this computer: LABELPRINTER");
    list->prepareIncomingPrtJob(job(1, QString()));
    PrtJob first = job(1, QString());
    first.setError(PrtJob::PrintError, noPrinter);
    first.setError(PrtJob::PrintError, QStringLiteral("Sending print job to printer failed."));
    end(first);
    list->prepareIncomingPrtJob(job(2, QStringLiteral("/usr/share/handover")));
    PrtJob second = job(2, QStringLiteral("/usr/share/handover"));
    // The refusal is recorded in the job by this call; end() then finds an error there and reports
    // the job as failed.
    QVERIFY(second.writeCopyToOutput().isEmpty());
    end(second);
    const QString refused = QStringLiteral("the folder lies in the system folder /usr");
    ZAV_TRY_VERIFY2(f.labelInfo->text().contains(refused), qPrintable(f.labelInfo->text()));
    QVERIFY2(f.labelInfo->text().contains(noPrinter), qPrintable(f.labelInfo->text()));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("INV-OQ-ID1</span>")));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("INV-OQ-ID2</span>")));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("Print jobs that failed since the start: 2")));
    // The newest first.
    QVERIFY(f.labelInfo->text().indexOf(refused) < f.labelInfo->text().indexOf(noPrinter));
    list->prepareIncomingPrtJob(job(3, handover.path()));
    PrtJob third = job(3, handover.path());
    const QString document = third.writeCopyToOutput();
    // The file is named by layout, queue and id, with the output format in small letters as its
    // ending.
    QCOMPARE(document, handover.filePath(QStringLiteral("INV-OQ-ID3.pdf")));
    end(third);
    ZAV_TRY_VERIFY2(f.labelInfo->text().contains(QStringLiteral("Last document: ") + document), qPrintable(f.labelInfo->text()));
    // A job that succeeds adds its document but removes neither of the earlier failures.
    QVERIFY(f.labelInfo->text().contains(noPrinter));
    QVERIFY(f.labelInfo->text().contains(refused));
    QCOMPARE(list->getLastDocument(), document);

    // More failures than the window keeps: the latest ones, and how many went before.
    const int more = ThreadPrtJobList::kRecentJobErrors + 1;
    for (int i = 0; i < more; ++i) {
        const qint64 id = 10 + i;
        list->prepareIncomingPrtJob(job(id, QString()));
        PrtJob failed = job(id, QString());
        // Three times the length an entry may have, so each of these errors has to be shortened.
        failed.setError(PrtJob::PrintError, QString(3 * ThreadPrtJobList::kJobErrorLength, QLatin1Char('x')) +
                                                QString::number(id));
        end(failed);
    }
    const int total = 2 + more;
    ZAV_TRY_VERIFY2(f.labelInfo->text().contains(QStringLiteral("Print jobs that failed since the start: %1").arg(total)),
                 qPrintable(f.labelInfo->text()));
    QCOMPARE(list->getFailedJobCount(), total);
    const QStringList recent = list->getRecentJobErrors();
    QCOMPARE(recent.size(), ThreadPrtJobList::kRecentJobErrors);
    for (const QString &entry : recent)
        QVERIFY(entry.size() <= ThreadPrtJobList::kJobErrorLength);
    // The list has the newest entry last, while the window shows the newest on top. The job's name
    // stands at the start of an entry and therefore survives the shortening.
    QVERIFY(recent.last().contains(QStringLiteral("INV-OQ-ID%1: ").arg(10 + more - 1)));
    QVERIFY(f.labelInfo->text().contains(
        QStringLiteral("(%1 earlier ones in the log)").arg(total - ThreadPrtJobList::kRecentJobErrors)));
    // The first failure has left the window but is still part of the total.
    QVERIFY(!f.labelInfo->text().contains(noPrinter));
}

// A download can fail before or after the job was listed, and for different kinds of error; the
// window has to treat these cases alike.
void tst_ControlDialog::failedDownloadShownUntilADownloadSucceeds_data()
{
    QTest::addColumn<bool>("listedFirst");
    QTest::addColumn<int>("errorType");
    QTest::addColumn<QString>("error");
    QTest::newRow("broken off, never listed") << false << int(PrtJob::DownloadError)
                                             << QStringLiteral("Error: The connection was reset");
    QTest::newRow("settings refused") << false << int(PrtJob::SettingsError)
                                      << QStringLiteral("The output queue is missing");
    QTest::newRow("listed, then broken off") << true << int(PrtJob::DownloadError)
                                             << QStringLiteral("Error: The telegram ended early");
}

void tst_ControlDialog::failedDownloadShownUntilADownloadSucceeds()
{
    // A broken job that the host sends again at each reconnect: every attempt fails on its way
    // in and never becomes a listed job. The window shows it as a failed job (not green, the
    // run's failures listed) once the print manager is ready again, until a download succeeds.
    QFETCH(bool, listedFirst);
    QFETCH(int, errorType);
    QFETCH(QString, error);
    auto list = makeThread(0, false);
    ControlDialog window(QStringLiteral("A"), list.get());
    connect(list.get(), &ThreadPrtJobList::signState, &window, &ControlDialog::updateState, Qt::QueuedConnection);
    const ControlDialogForm &f = window.form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    const auto job = downloadingJob;
    // Connected to the host and ready.
    list->slotSetState(ThreadPrtJobList::Running);
    // More than one attempt, so that the count shows whether each of them was taken as a failure
    // of its own.
    const int attempts = 3;
    for (int id = 1; id <= attempts; ++id) {
        // Listing the job first must not change the count: the attempt that follows under the same
        // id is still one failure.
        if (listedFirst)
            list->prepareIncomingPrtJob(job(id));
        PrtJob broken = job(id);
        // The error is set before the job reaches the list, and by it prepareIncomingPrtJob()
        // tells a failed attempt from a new job.
        broken.setError(PrtJob::ErrorType(errorType), error);
        list->prepareIncomingPrtJob(broken);
    }
    // Brings the job list back to ready, where a window without a failure would be green.
    list->mainRoutine();
    QCOMPARE(list->getCurrentState(), ThreadPrtJobList::Running);
    const QString failed = QStringLiteral(" - The last print job failed");
    ZAV_TRY_COMPARE(f.statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM0616") + failed);
    QVERIFY(f.statusbar->toolTip().contains(error));
    QCOMPARE(f.pixmapState->pixmap(Qt::ReturnByValue).toImage(),
             GetDuravo()->createPixmap(QStringLiteral("status_yellow.png"), QString()).toImage());
    QVERIFY2(f.labelInfo->text().contains(QStringLiteral("Print jobs that failed since the start: %1").arg(attempts)),
             qPrintable(f.labelInfo->text()));
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("LABEL-OUTQ1-ID%1</span>").arg(attempts)));
    QVERIFY(f.labelInfo->text().contains(error));

    // A download succeeds: the failure is no longer the last, but stays among the run's.
    list->prepareIncomingPrtJob(job(attempts + 1));
    // The end of the download is what clears the last failure here; the job has not been printed
    // yet.
    list->prtJobDownloadFinish(job(attempts + 1));
    // Only the ending is checked and not the whole line, as the state shown may differ while the
    // new job is still listed.
    ZAV_TRY_VERIFY2(!f.statusbar->currentMessage().endsWith(failed), qPrintable(f.statusbar->currentMessage()));
    QVERIFY(f.statusbar->toolTip().isEmpty());
    QVERIFY(list->getLastJobError().isEmpty());
    QVERIFY(f.labelInfo->text().contains(QStringLiteral("Print jobs that failed since the start: %1").arg(attempts)));
}

#include "tst_controldialog.moc"
