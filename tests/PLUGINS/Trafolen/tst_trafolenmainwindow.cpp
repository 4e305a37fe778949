// The transport control's main window against the host simulator: layout, menus and their
// retranslation, choosers, background image, filter by transport means, and the calculation run
// with its log, progress and closing box.
#include "addtransportmdialog.h"
#include "choosecompanydialog.h"
#include "hostsimulator.h"
#include "jovalgorithmus.h"
#include "mainwindow.h"
#include "sheet.h"
#include "tlsdataloader.h"
#include "tlsdatalogger.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"
#include "transportmeandialog.h"
#include "view.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include "testsupport.h"

using namespace TrafolenTest;
using ZavHostSim::TransportHost;

namespace {

// Shows every text id as "T:" and the id, so a retranslation from the stored ids is visible.
class PrefixTranslator : public QTranslator
{
public:
    // Handles only ids that begin with PGM, for example "PGM2829" becomes "T:PGM2829". For other
    // texts it returns a null string, on which Qt falls back to the source text, so those stay as
    // they were.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const QString text = QString::fromLatin1(sourceText);
        return text.startsWith(QLatin1String("PGM")) ? QStringLiteral("T:") + text : QString();
    }
    // The base class reports itself empty as long as no file is loaded, and installTranslator()
    // then sends no LanguageChange event. Without this override languageChange() would wait in
    // vain.
    bool isEmpty() const override { return false; }
};

// The configured algorithm, whose relaxation of one mean waits until the gate opens: the window
// is then certainly inside its wait for that mean.
class GatedAlgorithm : public JOVAlgorithmus
{
public:
    // Shared between the test and the algorithm instances. The mean is set before the algorithm is
    // handed to the store and not changed afterwards; only the flag changes during a run, and it
    // is atomic because the test may open the gate while another thread is polling it.
    struct Gate
    {
        QString mean;
        std::atomic<bool> open{false};
    };
    GatedAlgorithm(std::shared_ptr<Gate> gate, QObject *parent) : JOVAlgorithmus(parent), mGate(std::move(gate)) {}
    // The new instance gets the same gate, not a fresh one, so the test can hold and release an
    // instance it has no pointer to.
    TLSAlgorithmus *newInstance(QObject *parent) const override { return new GatedAlgorithm(mGate, parent); }
    // Holds back only the gated mean; an instance for another mean goes straight to the real
    // calculation. When the bound of 60000 waits of 1 ms is used up, the calculation runs although
    // the gate is still closed.
    bool runCalculation() override
    {
        // A bound, so a test that goes wrong does not hang.
        for (int i = 0; i < 60000 && transportMeanKey() == mGate->mean && !mGate->open; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return JOVAlgorithmus::runCalculation();
    }

private:
    // Shared ownership, because an instance may still be polling the flag after the test function
    // has let go of its own pointer.
    std::shared_ptr<Gate> mGate;
};

} // namespace

// Each test function, and each row of a data-driven one, gets a fresh configuration, host, store
// and window from init() and loses them in cleanup(). Dialogs and message boxes go through
// TrafolenHooks: init() installs runners that answer without a user, and tests replace them where
// they need another answer. Results are read from the window's widgets, its calculationFinished
// signal, the box texts, the log file and the rows held by the simulated host.
class tst_TrafolenMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layoutAndStatusBar();
    void menus();
    void languageChange();
    void backgroundImage();
    void filterByMeans();
    void companyChooserCancelled();
    void calculationNothingSelected();
    void calculationTwoMeans_data();
    void calculationTwoMeans();
    void calculationFailedWrite_data();
    void calculationFailedWrite();
    void windowGoesDuringTheCalculation_data();
    void windowGoesDuringTheCalculation();
    void networkDrawnBehindTheClosingBox();
    void exitClosesTheHostWindow();

private:
    // Runs the next mean selection: selects the rows of these keys one after another and accepts.
    void selectMeans(const QStringList &keys);
    // Finds an action by the ids stored in the PGMTXT properties, so the lookup also works while a
    // translator has changed the visible texts. Returns null when the menu is gone or has no such
    // entry.
    QAction *action(const QString &menuId, const QString &actionId) const;
    // The messages of the calculation log without their time stamps. A missing file gives an empty
    // list, so a run without a log and an empty log look the same.
    QStringList logLines() const;
    // The view's part of the frame as the screen holds it (what the window last put there).
    QImage drawingOnScreen() const;

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    std::unique_ptr<QWidget> mFrame;
    // Owned by mFrame as its child widget; it must not be used once the frame is deleted.
    MainWindow *mWindow = nullptr;
    // Guarded pointers, because the menus are children of the window and go with it.
    QList<QPointer<QMenu>> mMenus;
    Company *mCompany = nullptr;
    Quadrant *mQuadrant = nullptr;
    QList<QMessageBox *> mBoxes;
    // One entry per message box, in the order shown: the text, a bar and the informative text.
    QStringList mBoxTexts;
};

// The order matters: the simulator must be running before its port can go into the configuration,
// and host and port must be there before the store connects. The window comes last, when store,
// company and quadrant are in place.
void tst_TrafolenMainWindow::init()
{
    qputenv("USERNAME", "tester");
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mHost = std::make_unique<TransportHost>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    mSim->setReplyResponder(mHost->replyResponder());
    QVERIFY(mSim->start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    mStore->connectToServer();
    mStore->setAlgorithm(new JOVAlgorithmus(mStore.get()));
    // Replaces the loader's pause by one that returns at once. The hook is static, so cleanup()
    // clears it again.
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});

    // Company 001002, quadrant Q1: A - B - C, A and B carry M1, B and C carry M2.
    mCompany = new Company;
    mCompany->setKey(QStringLiteral("001002"));
    mCompany->setValue(QStringLiteral("Bytesggnf"), QStringLiteral("3"));
    for (const char *key : {"M1", "M2"}) {
        auto *mean = new TransportMean;
        mean->setKey(QLatin1String(key));
        mCompany->addTransportMean(mean);
    }
    mStore->addCompany(mCompany);
    mStore->setCurrentCompany(mCompany->key());
    mQuadrant = new Quadrant;
    mQuadrant->setKey(QStringLiteral("Q1"));
    mCompany->addQuadrant(mQuadrant);
    // The current quadrant is static and outlives a test. Setting it here also undoes the "QX"
    // that layoutAndStatusBar() leaves behind.
    Company::setCurrentQuadrant(QStringLiteral("Q1"));
    // The waypoints differ in their means so that a filter has something to tell apart: for M1 it
    // must keep A and B and hide C.
    const QHash<QString, QStringList> carried{{"A", {"M1"}}, {"B", {"M1", "M2"}}, {"C", {"M2"}}};
    for (const QString &key : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        Waypoint *w = waypoint(mQuadrant, key);
        for (const QString &meanKey : carried.value(key)) {
            TransportMean mean;
            mean.setKey(meanKey);
            w->addTransportMean(&mean);
        }
    }
    const QList<QPair<QString, QString>> links{{"A", "B"}, {"B", "C"}};
    for (const auto &link : links) {
        auto *r = new Route(mQuadrant);
        r->setKey(link.first + link.second);
        r->setWaypoints({mQuadrant->waypoint(link.first), mQuadrant->waypoint(link.second)});
        r->setLength(2.0);
        // Unlike the waypoints, both routes get both means, so AB carries M2 although A does not.
        for (const char *meanKey : {"M1", "M2"}) {
            TransportMean mean;
            mean.setKey(QLatin1String(meanKey));
            r->addTransportMean(&mean, true);
        }
        QVERIFY(mQuadrant->addRoute(r));
    }

    mBoxes.clear();
    mBoxTexts.clear();
    // Records the box and answers OK without running it, so no modal loop blocks the test.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << &box;
        mBoxTexts << box.text() + QLatin1Char('|') + box.informativeText();
        return int(QMessageBox::Ok);
    });
    // The default answer to a dialog is to cancel. A test that needs a selection calls
    // selectMeans() first, which replaces this runner.
    TrafolenHooks::setDialogRunner([](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    });
    // Stands for the host's window: the main window lives inside it, is deleted with it, and
    // closes it on exit.
    mFrame = std::make_unique<QWidget>();
    mWindow = new MainWindow(mFrame.get());
    mWindow->setupLayout();
    mMenus = mWindow->createMenus();
}

void tst_TrafolenMainWindow::cleanup()
{
    // Deletes the window too, while the store it works with still exists. After
    // windowGoesDuringTheCalculation() the pointer is already empty and this does nothing.
    mFrame.reset();
    // No event loop runs between two tests, so objects waiting for their deferred deletion are
    // deleted here explicitly, before the store goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TLSDataLoader::setPause({});
    // The runners capture this object, and some also local variables of the finished test by
    // reference, so they must not survive into the next one.
    TrafolenHooks::reset();
    // Taken down in the reverse order of use: first the store as the client, then the simulator,
    // and then the host object whose responder the simulator was given.
    mStore.reset();
    mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
}

void tst_TrafolenMainWindow::selectMeans(const QStringList &keys)
{
    // The keys are captured by value, because the runner is called later, when the window opens
    // its dialog. It stays installed until another runner replaces it or cleanup() resets the
    // hooks.
    TrafolenHooks::setDialogRunner([keys](QDialog &dialog) {
        auto *choice = qobject_cast<AddTransportMDialog *>(&dialog);
        // A dialog of another kind is cancelled, so a selection meant for the means cannot confirm
        // something else.
        if (!choice)
            return int(QDialog::Rejected);
        dialog.show();
        QTableWidget *table = choice->table();
        // Drops whatever the dialog selected by itself. With an empty key list the dialog is
        // therefore accepted with no row selected, which is a case of its own in the tests.
        table->clearSelection();
        // The rows are selected singly and in the order of the keys, because the order of
        // selection decides the order of the calculation: M2 then M1 must come out as "M2, M1".
        for (const QString &key : keys) {
            const QList<QTableWidgetItem *> found = table->findItems(key, Qt::MatchExactly);
            for (QTableWidgetItem *item : found) {
                // findItems() searches the whole table; only a hit in column 0 counts as the key
                // of a row.
                if (item->column() == 0)
                    table->setRangeSelected(QTableWidgetSelectionRange(item->row(), 0, item->row(), 0), true);
            }
        }
        dialog.accept();
        return int(QDialog::Accepted);
    });
}

QAction *tst_TrafolenMainWindow::action(const QString &menuId, const QString &actionId) const
{
    for (const QPointer<QMenu> &menu : mMenus) {
        if (!menu || menu->property("PGMTXT").toString() != menuId)
            continue;
        for (QAction *a : menu->actions()) {
            if (a->property("PGMTXT").toString() == actionId)
                return a;
        }
    }
    return nullptr;
}

QStringList tst_TrafolenMainWindow::logLines() const
{
    QFile file(mConfigs->dir.filePath(QStringLiteral("calc.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The stamp takes 10 characters for the date, 1 blank, 8 for the time and 2 for the colon and
    // blank, 21 together. The indentation after it belongs to the message and is kept, so expected
    // lines must contain it.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(21); // after "yyyy-MM-dd hh:mm:ss: "
    return lines;
}

void tst_TrafolenMainWindow::layoutAndStatusBar()
{
    QCOMPARE(mWindow->minimumSize(), QSize(350, 350));
    QStatusBar *bar = mWindow->statusBar();
    QVERIFY(bar);
    QCOMPARE(bar->maximumHeight(), 20);
    QVERIFY(mWindow->view());
    QCOMPARE(mWindow->layout()->indexOf(mWindow->view()), 0);
    QCOMPARE(mWindow->layout()->indexOf(bar), 1);
    // The progress widgets exist from the start but stay hidden until a calculation runs.
    for (QWidget *part : {static_cast<QWidget *>(mWindow->busyBar()), static_cast<QWidget *>(mWindow->iterationBar()),
                          static_cast<QWidget *>(mWindow->calculationLabel())})
        QVERIFY(part->isHidden());
    QCOMPARE(mStore->managementDialog(), mWindow->managementDialog());
    // The store's signal names company group, firm and quadrant.
    emit mStore->setStatusBarInfo();
    QCOMPARE(mWindow->statusLabel()->text(), QStringLiteral("PGM2829"));
    PrefixTranslator translator;
    QCoreApplication::installTranslator(&translator);
    emit mStore->setStatusBarInfo();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(mWindow->statusLabel()->text(), QStringLiteral("T:PGM2829"));
    // Without a current quadrant the text stays.
    Company::setCurrentQuadrant(QStringLiteral("QX"));
    // A marker text that the window would not produce itself, so any write by updateStatusBar()
    // would show.
    mWindow->statusLabel()->setText(QStringLiteral("kept"));
    mWindow->updateStatusBar();
    QCOMPARE(mWindow->statusLabel()->text(), QStringLiteral("kept"));
}

void tst_TrafolenMainWindow::menus()
{
    // Builds one string per menu, the menu's id, a colon and the ids of its entries, with "-" for
    // a separator. One comparison then fixes the order of menus and entries as well as the
    // separators, including those at the end of the first menu.
    QStringList ids;
    for (const QPointer<QMenu> &menu : mMenus) {
        QVERIFY(menu);
        QCOMPARE(menu->parent(), static_cast<QObject *>(mWindow));
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->property("PGMTXT").toString());
        ids << menu->property("PGMTXT").toString() + QLatin1Char(':') + entries.join(QLatin1Char(','));
    }
    QCOMPARE(ids, QStringList({"PGM2808:PGM2808,-,PGM2678,PGM4041,-,PGM2857,-", "PGM2814:PGM2825,PGM2826",
                               "PGM2815:PGM2818,PGM2819,PGM2820,PGM2821", "PGM2817:PGM2822", "PGM2816:PGM2828"}));
    QCOMPARE(action("PGM2814", "PGM2825")->objectName(), QStringLiteral("showByTransportMean"));
    QCOMPARE(action("PGM2814", "PGM2826")->objectName(), QStringLiteral("showAll"));
    // The transport-mean viewer opens from the first menu without a run of its own.
    action("PGM2808", "PGM2678")->trigger();
    QVERIFY(mWindow->transportMeanDialog()->isVisible());
}

void tst_TrafolenMainWindow::languageChange()
{
    // A title changed by hand shows that the retranslation starts from the stored id and not from
    // the text currently displayed.
    mMenus.first()->setTitle(QStringLiteral("changed by hand"));
    PrefixTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Qt posts the language change to the top-level widgets, so the new title appears only after
    // events have been processed and the comparison has to retry.
    ZAV_TRY_COMPARE(mMenus.first()->title(), QStringLiteral("T:PGM2808"));
    QCOMPARE(action("PGM2817", "PGM2822")->text(), QStringLiteral("T:PGM2822"));
    QCOMPARE(mMenus.last()->title(), QStringLiteral("T:PGM2816"));
    QCoreApplication::removeTranslator(&translator);
    // Removing the translator sends a language change as well; with no translation left the bare
    // id is shown again.
    ZAV_TRY_COMPARE(mMenus.first()->title(), QStringLiteral("PGM2808"));
}

void tst_TrafolenMainWindow::backgroundImage()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QDir(mConfigs->dir.path()).mkpath(QStringLiteral("pictures"));
    const QString picture = mConfigs->dir.filePath(QStringLiteral("pictures/hall.png"));
    QVERIFY(image.save(picture));
    QStringList folders;
    QString answer;
    // Returns the current value of answer and notes the folder in which the window wants to start.
    // An empty answer is what a cancelled file dialog gives.
    TrafolenHooks::setOpenFileChooser([&](QWidget *, const QString &caption, const QString &dir, const QString &filter) {
        folders << dir;
        Q_UNUSED(caption);
        Q_UNUSED(filter);
        return answer;
    });
    // Cancelled: nothing stored, no picture.
    mWindow->chooseBackgroundImage();
    QVERIFY(!mConfigs->plugin->contains(QStringLiteral("fileDialogLastPath")));
    answer = picture;
    mWindow->chooseBackgroundImage();
    // What is remembered is the folder of the picture, not the picture's own path.
    QCOMPARE(mConfigs->plugin->valueDefault(QStringLiteral("fileDialogLastPath")).toString(),
             mConfigs->dir.filePath(QStringLiteral("pictures")));
    QVERIFY(mWindow->sheet()->backgroundItem());
    answer.clear();
    mWindow->chooseBackgroundImage();
    // The first call starts in the home folder, and so does the second, since cancelling stored
    // nothing. The third starts in the folder stored by the second.
    QCOMPARE(folders, QStringList({QDir::homePath(), QDir::homePath(), mConfigs->dir.filePath(QStringLiteral("pictures"))}));
    mWindow->removeBackgroundImage();
    // Either form of removal is accepted: no item at all, or an item with an empty pixmap.
    QVERIFY(!mWindow->sheet()->backgroundItem() || mWindow->sheet()->backgroundItem()->pixmap().isNull());
}

void tst_TrafolenMainWindow::filterByMeans()
{
    selectMeans({QStringLiteral("M1")});
    action("PGM2814", "PGM2825")->trigger();
    QVERIFY(mQuadrant->waypoint(QStringLiteral("A"))->isVisible());
    QVERIFY(mQuadrant->waypoint(QStringLiteral("B"))->isVisible());
    // C carries only M2, so the filter for M1 hides it; B stays because one matching mean is
    // enough.
    QVERIFY(!mQuadrant->waypoint(QStringLiteral("C"))->isVisible());
    // Accepted with nothing selected: everything hidden.
    selectMeans({});
    action("PGM2814", "PGM2825")->trigger();
    for (Waypoint *w : mQuadrant->waypoints())
        QVERIFY(!w->isVisible());
    action("PGM2814", "PGM2826")->trigger();
    for (Waypoint *w : mQuadrant->waypoints())
        QVERIFY(w->isVisible());
}

void tst_TrafolenMainWindow::companyChooserCancelled()
{
    int runs = 0;
    TrafolenHooks::setDialogRunner([&runs](QDialog &dialog) {
        ++runs;
        dialog.reject();
        return int(QDialog::Rejected);
    });
    mWindow->chooseCompany();
    QCOMPARE(runs, 1);
    // Cancelling must not load anything from the host, and the company chosen before stays
    // current.
    QCOMPARE(mHost->requestCount(), 0);
    QCOMPARE(mStore->currentCompany(), mCompany);
}

void tst_TrafolenMainWindow::calculationNothingSelected()
{
    // The log is switched on so that an empty log proves the run never began, and not merely that
    // logging was off.
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogEnabled"), true);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogPath"), mConfigs->dir.filePath(QStringLiteral("calc.log")));
    QSignalSpy finished(mWindow, &MainWindow::calculationFinished);
    selectMeans({});
    mWindow->startCalculation();
    QVERIFY(logLines().isEmpty());
    QVERIFY(mBoxTexts.isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(mHost->requestCount(), 0);
    QVERIFY(mWindow->iterationBar()->isHidden());
    // Without a company nothing is asked at all.
    int runs = 0;
    // Counts the call and would accept the dialog, so a question asked by mistake shows up in the
    // counter.
    TrafolenHooks::setDialogRunner([&runs](QDialog &) { return ++runs, int(QDialog::Accepted); });
    // No company has this key, which leaves the store without a current one.
    mStore->setCurrentCompany(QStringLiteral("999999"));
    QVERIFY(!mStore->currentCompany());
    mWindow->startCalculation();
    QCOMPARE(runs, 0);
}

void tst_TrafolenMainWindow::calculationTwoMeans_data()
{
    QTest::addColumn<bool>("logEnabled");
    QTest::newRow("with the calculation log") << true;
    QTest::newRow("without") << false;
}

void tst_TrafolenMainWindow::calculationTwoMeans()
{
    QFETCH(bool, logEnabled);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogEnabled"), logEnabled);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogPath"), mConfigs->dir.filePath(QStringLiteral("calc.log")));
    mConfigs->plugin->setValue(QStringLiteral("Jojoprotection"), true);
    QStringList labels;
    bool progressShown = false;
    // The progress widgets are hidden again when startCalculation() returns, so their state is
    // sampled at each iteration signal. With the window as context object the code runs in the
    // window's thread, where reading widgets is allowed.
    connect(mStore->algorithm(), &TLSAlgorithmus::signalIteration, mWindow, [&] {
        // One sample with everything in place is enough, and the flag then stays true. A maximum
        // of 0 is Qt's form of a busy bar without a known end.
        progressShown = progressShown || (!mWindow->iterationBar()->isHidden() && !mWindow->busyBar()->isHidden()
                                          && mWindow->busyBar()->maximum() == 0 && QGuiApplication::overrideCursor()
                                          && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
        // Stores a text only when it differs from the last one, so the list holds the sequence of
        // labels and not one entry per iteration.
        if (labels.isEmpty() || labels.last() != mWindow->calculationLabel()->text())
            labels << mWindow->calculationLabel()->text();
    });
    QSignalSpy finished(mWindow, &MainWindow::calculationFinished);
    selectMeans({QStringLiteral("M2"), QStringLiteral("M1")});
    mWindow->startCalculation();
    // No waiting is needed: startCalculation() returns only after the run has ended. The signal
    // carries the calculated means first and those whose write failed second.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toStringList(), QStringList({"M2", "M1"}));
    QVERIFY(finished.first().at(1).toStringList().isEmpty());
    QVERIFY(progressShown);
    QCOMPARE(labels.first(), QStringLiteral("PGM4285"));
    // Three waypoints, two means: 3 x 3 per mean.
    QCOMPARE(mWindow->iterationBar()->maximum(), 18);
    QCOMPARE(mWindow->iterationBar()->value(), mStore->algorithm()->progress());
    QVERIFY(mWindow->iterationBar()->isHidden());
    QVERIFY(mWindow->busyBar()->isHidden());
    QVERIFY(mWindow->calculationLabel()->isHidden());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(mBoxTexts, QStringList({QStringLiteral("PGM2831|PGM2678:\n\nM2, M1")}));
    // Both means reached the host's route-matrix table.
    QStringList written;
    for (const TransportHost::Row &row : mHost->rows(QStringLiteral("PTPSTRE")))
        if (!written.contains(row.value(QStringLiteral("TSTPMI"))))
            written << row.value(QStringLiteral("TSTPMI"));
    written.sort();
    QCOMPARE(written, QStringList({"M1", "M2"}));
    // The algorithm's progress is no longer connected to the window.
    mWindow->iterationBar()->setValue(3);
    emit mStore->algorithm()->signalIteration(7);
    QCOMPARE(mWindow->iterationBar()->value(), 3);

    const QStringList lines = logLines();
    if (!logEnabled) {
        QVERIFY(lines.isEmpty());
        return;
    }
    const QString stars(58, QLatin1Char('*'));
    QVERIFY(lines.size() > 20);
    QCOMPARE(lines.mid(0, 3), QStringList({stars, "*** Transport Control System - Version 02.06.10.24 ***", stars}));
    QCOMPARE(lines.mid(3, 8), QStringList({"About to calculate 2 means of transport.",
                                           "*** Calculation process started ***", " Settings:",
                                           "  YoYo protection           : enabled",
                                           "  Group limit (loaded only) : 3",
                                           "  Triangular handling       : disabled",
                                           "  Handover points           : disabled",
                                           "  Use Direct Route           : disabled"}));
    const int first = lines.indexOf(QStringLiteral(" ** New means of transport: \"M2\" (1/2)."));
    const int second = lines.indexOf(QStringLiteral(" ** New means of transport: \"M1\" (2/2)."));
    QVERIFY(first > 0);
    QVERIFY(second > first);
    QCOMPARE(lines.at(first + 1), QStringLiteral("    Begin calculation."));
    QVERIFY(lines.indexOf(QStringLiteral("    Transfering data to server."), first) < second);
    QVERIFY(lines.indexOf(QStringLiteral(" ** Means of transport \"M2\" is finished."), first) < second);
    // The last ten lines are the six of the summary's head, the line with the duration and the
    // three of the closing banner.
    const QStringList tail = lines.mid(lines.size() - 10);
    QCOMPARE(tail.mid(0, 6), QStringList({"*** Calculation finished ***", "############", "# Summary: #", "############",
                                          " 2 means of transport were calculated:", " M2, M1"}));
    // The duration differs from run to run, so only its form is checked: hours, minutes, seconds
    // and three digits of milliseconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^ Time for calculation process: \\d\\d:\\d\\d:\\d\\d,\\d\\d\\d$"))
                 .match(tail.at(6))
                 .hasMatch(),
             qPrintable(tail.at(6)));
    QCOMPARE(tail.mid(7), QStringList({stars, "*** Transport Control System - Process finished    ***", stars}));
}

void tst_TrafolenMainWindow::calculationFailedWrite_data()
{
    QTest::addColumn<bool>("phrase");
    QTest::addColumn<QString>("boxText");
    // Without a translator the other ids appear as themselves, while the line about the failed
    // write appears in English. With the translator the same line must come from its id, PGM4287.
    QTest::newRow("language without a phrase for the id: English text")
        << false << "PGM2831|PGM2678:\n\nM1, M2\n\nWriting to the server failed for:\n\nM1";
    QTest::newRow("phrase of the language") << true << "T:PGM2831|T:PGM2678:\n\nM1, M2\n\nT:PGM4287\n\nM1";
}

void tst_TrafolenMainWindow::calculationFailedWrite()
{
    QFETCH(bool, phrase);
    QFETCH(QString, boxText);
    PrefixTranslator translator;
    if (phrase)
        QCoreApplication::installTranslator(&translator);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogEnabled"), true);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogPath"), mConfigs->dir.filePath(QStringLiteral("calc.log")));
    // The refusal names M1 only, so M2 is still written and the test can show that one failure
    // does not end the run.
    mHost->refuseWrites(QStringLiteral("PTPSTRE"), {{"TSTPMI", "M1"}, {"TSVWP", "*"}}, QStringLiteral("gesperrt"));
    QSignalSpy finished(mWindow, &MainWindow::calculationFinished);
    selectMeans({QStringLiteral("M1"), QStringLiteral("M2")});
    mWindow->startCalculation();
    QCOMPARE(finished.size(), 1);
    // A mean whose write failed still counts as calculated: M1 stands in both lists, M2 only in
    // the first.
    QCOMPARE(finished.first().at(0).toStringList(), QStringList({"M1", "M2"}));
    QCOMPARE(finished.first().at(1).toStringList(), QStringList({"M1"}));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(mBoxTexts, QStringList({boxText}));
    const QStringList lines = logLines();
    QVERIFY(lines.contains(QStringLiteral("    Writing the route matrix of \"M1\" to the server failed.")));
    QVERIFY(!lines.contains(QStringLiteral("    Writing the route matrix of \"M2\" to the server failed.")));
    QVERIFY(lines.contains(QStringLiteral(" Writing to the server failed for: M1")));
    // The run went on with the second mean.
    QVERIFY(lines.contains(QStringLiteral(" ** Means of transport \"M2\" is finished.")));
}

void tst_TrafolenMainWindow::windowGoesDuringTheCalculation_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("while waiting for the first mean") << 1;
    QTest::newRow("while waiting for the second mean") << 2;
}

// The orderly end deletes the window (through its frame, deferred) while a calculation of two
// means waits for one of them in a nested event loop, which runs the deletion: the run stops,
// nothing of the window is touched again, and the process goes on.
void tst_TrafolenMainWindow::windowGoesDuringTheCalculation()
{
    QFETCH(int, position);
    const QStringList means{QStringLiteral("M2"), QStringLiteral("M1")};
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogEnabled"), true);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogPath"), mConfigs->dir.filePath(QStringLiteral("calc.log")));
    auto gate = std::make_shared<GatedAlgorithm::Gate>();
    // The position counts from 1 as in the log. Position 2 gates M1, and the line to wait for ends
    // in "M1" (2/2).
    gate->mean = means.at(position - 1);
    mStore->setAlgorithm(new GatedAlgorithm(gate, mStore.get()));
    // Becomes null when the window is deleted, which mWindow as a plain pointer does not.
    QPointer<MainWindow> window(mWindow);
    // The gate opens only once the window is being destroyed, so the gated mean cannot finish
    // before that. The gate is captured by value and stays alive for this call.
    connect(mWindow, &QObject::destroyed, [gate] { gate->open = true; });
    QSignalSpy finished(mWindow, &MainWindow::calculationFinished);

    // The deletion is asked for once the run waits for the gated mean (its line is logged and an
    // event loop of its own runs).
    const QString waiting = QStringLiteral(" ** New means of transport: \"%1\" (%2/2).").arg(gate->mean).arg(position);
    bool asked = false;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
        // A loop level of 0 means no exec() is running that could carry out the deferred deletion.
        // The flag makes sure the frame is given away only once.
        if (asked || QThread::currentThread()->loopLevel() == 0 || !logLines().contains(waiting))
            return;
        asked = true;
        // release() gives up the ownership, otherwise cleanup() would delete the frame a second
        // time.
        mFrame.release()->deleteLater();
    });
    poll.start();
    selectMeans(means);
    mWindow->startCalculation();
    poll.stop();
    // The window no longer exists here, so the plain pointer is cleared.
    mWindow = nullptr;

    QVERIFY(asked);
    QVERIFY(!window);
    QVERIFY(gate->open);
    QVERIFY(finished.isEmpty());
    QVERIFY(mBoxTexts.isEmpty());
    // The busy cursor is set for the whole application, so it has to be taken back even when the
    // window is gone before the run ends.
    QVERIFY(!QGuiApplication::overrideCursor());
    const QStringList lines = logLines();
    QVERIFY(lines.contains(waiting));
    QVERIFY(!lines.contains(QStringLiteral("*** Calculation finished ***")));
    // The gated mean was never written.
    for (const TransportHost::Row &row : mHost->rows(QStringLiteral("PTPSTRE")))
        QVERIFY(row.value(QStringLiteral("TSTPMI")) != gate->mean);
}

// Reads the pixels from the screen and does not ask the view to paint, so a drawing that was never
// painted shows as missing. The frame must have been shown before, since it has no window handle
// until then.
QImage tst_TrafolenMainWindow::drawingOnScreen() const
{
    QWidget *viewport = mWindow->view()->viewport();
    // The grab takes coordinates relative to the frame's native window, so the viewport's position
    // is converted to the frame's.
    const QRect area(viewport->mapTo(mFrame.get(), QPoint(0, 0)), viewport->size());
    QScreen *screen = mFrame->windowHandle()->screen();
    return screen->grabWindow(mFrame->winId(), area.x(), area.y(), area.width(), area.height()).toImage();
}

void tst_TrafolenMainWindow::networkDrawnBehindTheClosingBox()
{
    auto *layout = new QVBoxLayout(mFrame.get());
    layout->addWidget(mWindow);
    mFrame->resize(640, 480);
    mFrame->show();
    QVERIFY(QTest::qWaitForWindowExposed(mFrame.get(), ZavTest::hangBoundMs()));
    // The closing box runs as the user meets it; a timer finds it open, takes the picture of the
    // drawing and presses OK.
    QImage beforeBox;
    // Takes a picture before exec() starts its loop, so the drawing has to be on the screen before
    // the box opens, without help from the box's own event handling.
    TrafolenHooks::setBoxRunner([&](QMessageBox &box) { beforeBox = drawingOnScreen(); return box.exec(); });
    QImage whileOpen;
    QTimer looking;
    looking.setInterval(5);
    // Fires inside the loop of the box. Until the box is the active modal widget and visible it
    // just returns and tries again 5 ms later; the click on OK then ends exec() and lets the run
    // finish.
    connect(&looking, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        looking.stop();
        whileOpen = drawingOnScreen();
        box->button(QMessageBox::Ok)->click();
    });
    looking.start();
    QSignalSpy finished(mWindow, &MainWindow::calculationFinished);
    selectMeans({QStringLiteral("M1"), QStringLiteral("M2")});
    mWindow->startCalculation();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!whileOpen.isNull());
    // After OK, with every event through, the window shows its drawing.
    QCoreApplication::processEvents();
    ZAV_TRY_VERIFY(!mFrame->windowHandle()->isExposed() || QTest::qWaitForWindowExposed(mFrame.get(), ZavTest::hangBoundMs()));
    // Forces a complete painting, which serves as the reference for the two earlier pictures.
    mFrame->repaint();
    const QImage after = drawingOnScreen();
    // Takes the corner pixel as the background. One pixel of another colour proves that something
    // is drawn; without this check three equally empty pictures would pass the comparisons below.
    const QColor blank = after.pixelColor(0, 0);
    bool drawn = false;
    for (int y = 0; y < after.height() && !drawn; ++y)
        for (int x = 0; x < after.width() && !drawn; ++x)
            drawn = after.pixelColor(x, y) != blank;
    QVERIFY2(drawn, "the drawing after OK holds nothing");
    QCOMPARE(whileOpen, after);
    QCOMPARE(beforeBox, after);
}

void tst_TrafolenMainWindow::exitClosesTheHostWindow()
{
    mFrame->show();
    QVERIFY(QTest::qWaitForWindowExposed(mFrame.get(), ZavTest::hangBoundMs()));
    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    mWindow->exit();
    QVERIFY(!mFrame->isVisible());
    // Lets posted events through first, so the check also covers a quit that was only queued.
    QCoreApplication::processEvents();
    QVERIFY(quitting.isEmpty());
}

// Creates the QApplication that the widgets need and runs the test slots. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_TrafolenMainWindow)
#include "tst_trafolenmainwindow.moc"
