// Every program of the demonstration, as the run script sets it up: the plug-in loader with the
// plug-in file of the installation, started with the start centre's arguments against the demo
// host (tools/hostsim/demo): the GUI session walks every screen of the main menu and finds the
// data of each screen's file in its elements; the print manager prints one job of each kind; transport
// control loads the network and one calculation writes its route matrix to the host; the system
// monitor shows its navigation tree and a page; the log viewer lists the installation's logs and
// follows one; the analytics portal shows its window. No visible text is a bare text id. CTest runs
// one function per process (the loader is one per process, as in the installation).
#include "demotestsupport.h"
#include "testsupport.h"
#include "hostletmessages.h"
#include "processtree.h"
#include "pseudoterminal.h"
#include "logfilethread.h"
#include "logondialog.h"
#include "zavaction.h"
#include "zavdynamicpanel.h"
#include "zavdataitem.h"
#include "zavfooterview.h"
#include "zavheaderview.h"
#include "zavinstanceinterface.h"
#include "zavmenuview.h"
#include "zavproxymodel.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"
#include "zavtimetable.h"
#include "zavtimetableitem.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtableview.h"
#include "zavtimetableview.h"
#include "zavtreecontainer.h"
#include "zavwindowtemplate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDirIterator>
#include <QFileSystemModel>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSemaphore>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QMap>
#include <QtTest>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

using DemoTest::Installation;

namespace {

// The lines of the logs below folder that hold the text, once the log writer has written them.
QStringList logLines(const QString &folder, const QByteArray &text)
{
    LogFileThread::getInstance()->waitForFlushed();
    QStringList found;
    QDirIterator files(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        for (const QByteArray &line : ZavTest::readFile(path).split('\n'))
            if (line.contains(text))
                found << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(line);
    }
    return found;
}

// The print manager of the build's program folder keeps a job's images in its plug-in folder, as
// on any installation its user may write. What a test's jobs put there goes with the test; the
// tests that print hold a CTest resource lock on that folder, so no other job needs them meanwhile.
class PrintImagesOfTheTest
{
public:
    PrintImagesOfTheTest()
        : mFolder(QStringLiteral(ZAV_BIN_DIR "/PLUGINS/Typhor/images"))
        , mBefore(QDir(mFolder).entryList(QDir::Files | QDir::Hidden))
    {
    }
    ~PrintImagesOfTheTest()
    {
        for (const QString &name : QDir(mFolder).entryList(QDir::Files | QDir::Hidden))
            if (!mBefore.contains(name))
                QFile::remove(QDir(mFolder).filePath(name));
    }
    PrintImagesOfTheTest(const PrintImagesOfTheTest &) = delete;
    PrintImagesOfTheTest &operator=(const PrintImagesOfTheTest &) = delete;

private:
    const QString mFolder;
    const QStringList mBefore;
};

// The formatting workers a print manager in this process has running.
QList<qint64> workersOf(qint64 pid)
{
    QList<qint64> workers;
    for (qint64 child : ZavTest::processChildren(pid)) {
        const QStringList command = ZavTest::processCommandLine(child);
        if (!command.isEmpty() && QFileInfo(command.first()).fileName() == QLatin1String("Setterly"))
            workers << child;
    }
    return workers;
}

QVector<char *> argvOf(QByteArrayList &arguments)
{
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    return argv;
}

// Every text of an item model, row by row, children too.
QStringList modelTexts(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QStringList texts;
    if (!model)
        return texts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column)
            texts << model->index(row, column, parent).data().toString().trimmed();
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first))
            texts << modelTexts(model, first);
    }
    return texts;
}

// The session's visible sub-display of the given name (the screen file's "Name").
QWidget *display(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *widget : top->findChildren<QWidget *>(name))
            if (widget->isVisible() && widget->inherits("ZAVSubDisplay"))
                return widget;
    }
    return nullptr;
}

QWidget *sessionWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<ZAVMenuView *>())
            return top;
    return nullptr;
}

// What keeps a part of a screen from lying whole in sight, or empty when it does: the screen's
// scroll area must not scroll sideways (its content fits the window's width), and the part's
// rectangle lies inside the scroll area's visible viewport.
QString notWhole(QWidget *screen, QWidget *part)
{
    QScrollArea *area = nullptr;
    for (QWidget *up = screen->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    if (!area || !part)
        return QStringLiteral("no scroll area or no part");
    const QRect inArea(part->mapTo(area->viewport(), QPoint(0, 0)), part->size());
    const QString where = QStringLiteral("%1 at %2,%3 %4x%5 in a viewport of %6x%7, screen %8x%9 (least %10), scrolls %11")
                              .arg(part->objectName())
                              .arg(inArea.x()).arg(inArea.y()).arg(inArea.width()).arg(inArea.height())
                              .arg(area->viewport()->width()).arg(area->viewport()->height())
                              .arg(screen->width()).arg(screen->height()).arg(screen->minimumSizeHint().width())
                              .arg(area->horizontalScrollBar()->maximum());
    if (area->horizontalScrollBar()->maximum() > 0 || !area->viewport()->rect().contains(inArea))
        return where;
    return QString();
}

// The texts of a chart (title, legend, axis labels) that the chart kit had to shorten ("...") for
// lack of room.
QStringList shortenedTexts(QtCharts::QChartView *view)
{
    QStringList shortened;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText().contains(QLatin1String("...")))
            shortened << text->toPlainText();
    }
    return shortened;
}

// Answers modal dialogs from a timer: the test's handler first, else they are closed.
class ModalHandler : public QObject
{
public:
    explicit ModalHandler(std::function<bool(QDialog *)> handler) : mHandler(std::move(handler))
    {
        mTimer.setInterval(20);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            seen << QString::fromLatin1(dialog->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                seen.last() += QStringLiteral(": ") + box->text();
            if (!mHandler(dialog))
                dialog->reject();
        });
        mTimer.start();
    }
    QStringList seen;

private:
    std::function<bool(QDialog *)> mHandler;
    QTimer mTimer;
};

// An X display of a test's own (Xvfb), with openbox managing it where asked; both end with the
// object. The display's programs are started with environment().
class TestDisplay
{
public:
    ~TestDisplay()
    {
        for (QProcess *process : {&mManager, &mDisplay}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(30000);
            }
        }
    }

    // Empty when the display (and its window manager) run; otherwise why not. *missing tells that
    // a program the test needs is not installed (the test is skipped then).
    QString start(bool withManager, bool *missing, QSize size = QSize())
    {
        *missing = true;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
        mXdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (mXdotool.isEmpty())
            return QStringLiteral("xdotool is not installed (scripts/install-deps.sh installs it)");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (withManager && openbox.isEmpty())
            return QStringLiteral("openbox is not installed (scripts/install-deps.sh installs it)");
        *missing = false;
        if (!mDir.isValid())
            return QStringLiteral("no temporary folder");
        const QString log = mDir.filePath(QStringLiteral("xvfb.log"));
        const QString displayName = size.isValid() ? ZavTest::startVirtualDisplay(mDisplay, xvfb, log, size)
                                                   : ZavTest::startVirtualDisplay(mDisplay, xvfb, log);
        if (displayName.isEmpty())
            return QStringLiteral("the virtual display did not start");
        mEnvironment = QProcessEnvironment::systemEnvironment();
        mEnvironment.insert(QStringLiteral("DISPLAY"), displayName);
        mEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return withManager ? startManager(openbox) : QString();
    }

    QProcessEnvironment environment() const { return mEnvironment; }

private:
    // openbox, and the wait until it manages the display (it names the desktops).
    QString startManager(const QString &openbox)
    {
        const QString logFile = mDir.filePath(QStringLiteral("openbox.log"));
        mManager.setProcessEnvironment(mEnvironment);
        mManager.setStandardOutputFile(logFile);
        mManager.setStandardErrorFile(logFile, QIODevice::Append);
        mManager.start(openbox, {QStringLiteral("--sm-disable")});
        if (!mManager.waitForStarted())
            return QStringLiteral("openbox did not start");
        auto managing = [this] {
            QProcess probe;
            probe.setProcessEnvironment(mEnvironment);
            probe.start(mXdotool, {QStringLiteral("get_num_desktops")});
            return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
                   && probe.exitCode() == 0;
        };
        QDeadlineTimer deadline(30000);
        while (!managing()) {
            if (deadline.hasExpired() || mManager.state() != QProcess::Running)
                return QStringLiteral("openbox does not manage the display");
            QTest::qWait(50);
        }
        return QString();
    }

    QTemporaryDir mDir;
    QProcess mDisplay;
    QProcess mManager;
    QProcessEnvironment mEnvironment;
    QString mXdotool;
};

// Asks the window manager to close the window, as the close button of its title bar does: the
// request a task bar or pager sends (_NET_CLOSE_WINDOW), which openbox carries out by sending the
// window WM_DELETE_WINDOW. False where there is no X connection or no window.
bool askWindowManagerToClose(QWidget *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *connection = native ? static_cast<xcb_connection_t *>(native->nativeResourceForIntegration("connection"))
                              : nullptr;
    if (!connection || !window || !window->windowHandle())
        return false;
    static const char kName[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(sizeof kName - 1), kName), nullptr);
    if (!atom)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom->atom;
    free(atom);
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // asked for by the user
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, false, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    return true;
}

// The window a program of the demo shows: the loader's main window, else its own top-level
// window (the print manager's control window).
QWidget *programWindow(ZAVPluginLoader &loader)
{
    const QList<ZAVWindowTemplate *> windows = loader.getMainWindows();
    if (!windows.isEmpty())
        return windows.first();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != &loader && top->isVisible() && qobject_cast<QMainWindow *>(top))
            return top;
    return nullptr;
}

} // namespace

class tst_DemoPrograms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void session();
    void sessionOnThePictureRunsDisplay();
    void sessionTypeAhead();
    void sessionFirstKey_data();
    void sessionFirstKey();
    void sessionLogonTyped();
    void sessionLogonRefusedTypedAhead();
    void sessionLogonTypedOnADisplay_data();
    void sessionLogonTypedOnADisplay();
    void sessionLogonDialogShown();
    void sessionLogonDialogOnADisplay();
    void programClosedOnADisplay();
    void programClosedByTheWindowManager_data();
    void programClosedByTheWindowManager();
    void printManager();
    void transport();
    void monitor();
    void logViewer();
    void analyticsPortal();
    void startCentre();
    void startCentreLogs();

private:
    void bareIds(QWidget *window);
};

void tst_DemoPrograms::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &title, const QString &text) {
        qWarning("Message of the loader: %s: %s", qPrintable(title), qPrintable(text));
    });
    qputenv("ZAV_USERNAME", "demo");
    qputenv("ZAV_PASSWORD", "demo");
}

void tst_DemoPrograms::bareIds(QWidget *window)
{
    QVERIFY(window);
    const QStringList ids = DemoTest::bareTextIds(window);
    QVERIFY2(ids.isEmpty(), qPrintable(ids.join(QLatin1String("\n"))));
}

// The GUI session: every entry of the main menu opens its screen, whose elements hold its file's
// data; Enter on the sign-off ends the session.
void tst_DemoPrograms::session()
{
    Installation demo;
    QString error;
    // The device screen's scale, as the run script starts it: socat joins a pseudo-terminal to the
    // demo's scale script, which answers with the weight of its file.
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    QTemporaryDir scaleDir;
    QVERIFY(scaleDir.isValid());
    const QString scalePort = scaleDir.filePath(QStringLiteral("scale"));
    QProcess scale;
    scale.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    scale.start(QStringLiteral("socat"), {QStringLiteral("PTY,link=") + scalePort + QStringLiteral(",raw,echo=0"),
                                          QStringLiteral("EXEC:bash " DEMO_SCREENS_DIR "/devices/scale.sh")});
    QVERIFY2(scale.waitForStarted(), "socat is missing (scripts/install-deps.sh installs it)");
    ZAV_TRY_VERIFY(QFileInfo::exists(scalePort));
    demo.setValue(QStringLiteral("SCALE_PORT"), scalePort);
    // The file transmission's FTP server, as the run script starts it: an empty folder, as on a
    // fresh installation (the screen's element creates its remote folder itself).
    QTemporaryDir ftpRoot;
    QVERIFY(ftpRoot.isValid());
    QProcess ftp;
    ftp.setProcessChannelMode(QProcess::MergedChannels);
    ftp.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
               QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-u"), QStringLiteral("demo"),
               QStringLiteral("-P"), QStringLiteral("demo"), QStringLiteral("-w"), QStringLiteral("-d"), ftpRoot.path()});
    QVERIFY2(ftp.waitForStarted(), "python3-pyftpdlib is missing (scripts/install-deps.sh installs it)");
    QByteArray ftpOutput;
    const QRegularExpression ftpListening(QStringLiteral("starting FTP server on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch ftpPort;
    ZAV_TRY_VERIFY((ftpOutput += ftp.readAll(), (ftpPort = ftpListening.match(QString::fromUtf8(ftpOutput))).hasMatch()));
    demo.setValue(QStringLiteral("FTP_PORT"), ftpPort.captured(1));
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    ZavHostSim::SessionHost *host = demo.services()->sessionHost();
    ZAV_TRY_COMPARE(host->loginCount(), 1);
    ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")));
    QWidget *window = sessionWindow();
    QVERIFY(window);
    ZAV_TRY_VERIFY(DemoTest::bareTextIds(window).isEmpty());
    bareIds(window);

    // The window at the size the session takes by itself on the picture run's screen (1280 x 800:
    // two thirds of it, or the window's least size where that is more, and as wide as its status
    // bar's labels whole within the screen), and higher by the tool bar rows beyond the first, by
    // which such a window grows.
    {
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        QVERIFY(mainWindow);
        QStatusBar *bar = mainWindow->statusBar();
        int barWidth = bar->sizeHint().width();
        for (QWidget *widget : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (widget->isVisibleTo(bar) && widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                barWidth += widget->minimumWidth();
        const QMargins margins = window->contentsMargins() + window->layout()->contentsMargins();
        const int width = qMin(1280, qMax(853, barWidth + margins.left() + margins.right()));
        window->resize(QSize(width, 533).expandedTo(window->minimumSizeHint()));
    }
    ZAV_TRY_VERIFY(window->findChild<QToolBar *>(QStringLiteral("WindowToolBar")));
    {
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        QVERIFY(mainWindow);
        QMap<int, int> rows; // top of a row -> its height
        for (QToolBar *bar : window->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!bar->isHidden() && mainWindow->toolBarArea(bar) == Qt::TopToolBarArea)
                rows[bar->y()] = qMax(rows.value(bar->y()), bar->height());
        }
        int further = 0;
        for (auto row = rows.cbegin(); row != rows.cend(); ++row)
            further += row == rows.cbegin() ? 0 : row.value();
        window->resize(window->width(), window->height() + further);
    }
    auto choose = [&](const QString &number, const QString &screen) -> QWidget * {
        auto *menu = window->findChild<ZAVMenuView *>();
        auto *entry = menu ? menu->findChild<ZAVAction *>(number) : nullptr;
        if (!entry)
            return nullptr;
        entry->trigger();
        QWidget *shown = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!(shown = display(screen)) && timer.elapsed() < 20000)
            QTest::qWait(20);
        return shown;
    };
    auto back = [&](QWidget *screen) {
        auto *f3 = screen->findChild<ZAVAction *>(QStringLiteral("F3"));
        QVERIFY(f3);
        f3->trigger();
        ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")));
    };

    // Stock list: the table with the file's twelve articles and their total in the footer, and
    // the chart's bars bound to the quantities.
    QWidget *stock = choose(QStringLiteral("2"), QStringLiteral("STOCK"));
    QVERIFY(stock);
    QAbstractItemView *table = nullptr;
    for (auto *view : stock->findChildren<QAbstractItemView *>())
        if (view->model() && modelTexts(view->model()).contains(QStringLiteral("A-1001")))
            table = view;
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), 12);
    QVERIFY(modelTexts(table->model()).contains(QStringLiteral("Strapping band")));
    if (auto *sortable = qobject_cast<QTableView *>(table))
        QVERIFY(sortable->isSortingEnabled());
    auto *chartView = stock->findChild<QtCharts::QChartView *>();
    QVERIFY(chartView && chartView->chart());
    ZAV_TRY_VERIFY(!chartView->chart()->series().isEmpty());
    auto *bars = qobject_cast<QtCharts::QAbstractBarSeries *>(chartView->chart()->series().first());
    QVERIFY(bars);
    ZAV_TRY_VERIFY(!bars->barSets().isEmpty());
    QCOMPARE(bars->barSets().first()->count(), 12);
    QCOMPARE(bars->barSets().first()->sum(), 4886.0);
    // Table and chart side by side, each at least at the size where it can be read: the chart
    // no smaller than its least readable size, the table with all four columns and most of its
    // rows in sight.
    QWidget *chartWidget = chartView->parentWidget();
    ZAV_TRY_VERIFY2(chartWidget->width() >= chartWidget->minimumSizeHint().width()
                     && chartWidget->height() >= chartWidget->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(chartWidget->width()).arg(chartWidget->height())));
    auto *stockTable = stock->findChild<QTableView *>(QStringLiteral("Stock"));
    QVERIFY(stockTable);
    QHeaderView *columns = stockTable->horizontalHeader();
    QCOMPARE(columns->count() - columns->hiddenSectionCount(), 4);
    ZAV_TRY_VERIFY2(columns->sectionViewportPosition(columns->logicalIndex(3)) + columns->sectionSize(columns->logicalIndex(3))
                     <= stockTable->viewport()->width(),
                 qPrintable(QStringLiteral("columns %1 wide, viewport %2").arg(columns->length()).arg(stockTable->viewport()->width())));
    QVERIFY2(stockTable->rowAt(stockTable->viewport()->height() - 1) < 0 || stockTable->rowAt(stockTable->viewport()->height() - 1) >= 6,
             qPrintable(QString::number(stockTable->viewport()->height())));
    // At the session's own window size the chart lies whole in sight (no sideways scrolling) and
    // every label of it reads whole, the twelve categories too; so does the footer, which shows
    // the file's total under its columns.
    ZAV_TRY_VERIFY2(notWhole(stock, chartWidget).isEmpty(), qPrintable(notWhole(stock, chartWidget)));
    ZAV_TRY_VERIFY2(shortenedTexts(chartView).isEmpty(),
                 qPrintable(QStringLiteral("chart %1 wide: ").arg(chartWidget->width())
                            + shortenedTexts(chartView).join(QLatin1Char(' '))));
    auto *stockFooter = qobject_cast<ZAVFooterView *>(qobject_cast<ZAVTableView *>(stockTable)->getFooterView());
    QVERIFY(stockFooter && stockFooter->isVisible());
    QVERIFY2(notWhole(stock, stockFooter).isEmpty(), qPrintable(notWhole(stock, stockFooter)));
    auto footerText = [](ZAVFooterView *footer, int column) {
        auto *proxy = qobject_cast<ZAVProxyModel *>(footer->model());
        ZAVDataItem *item = proxy ? proxy->getFooterItem(column, Qt::Horizontal) : nullptr;
        return item ? item->itemData(item->getColumn(), Qt::DisplayRole).toString().trimmed() : QString();
    };
    QCOMPARE(footerText(stockFooter, 1), QStringLiteral("Total"));
    QCOMPARE(footerText(stockFooter, 3), QStringLiteral("4886"));
    // The header's context menu offers the table's exports, as the screen file says.
    auto *header = qobject_cast<ZAVHeaderView *>(columns);
    QVERIFY(header && header->isUserFunctionsEnabled());
    QStringList headerEntries;
    ZAVHeaderView::setMenuRunner([&headerEntries](QMenu *menu, const QPoint &) {
        for (QAction *action : menu->actions())
            headerEntries << action->objectName();
    });
    emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(1) + 4, 4));
    ZAVHeaderView::setMenuRunner({});
    for (const char *entry : {"excelexport", "opencsvfile", "savecsvfile"})
        QVERIFY2(headerEntries.contains(QLatin1String(entry)), qPrintable(headerEntries.join(QLatin1Char(' '))));
    bareIds(window);
    back(stock);

    // Picking: the map draws the host's tiles, the load unit its five cells, and the time table
    // the three docks the service program answered with.
    const int tilesBefore = [&] {
        int n = 0;
        for (const QString &line : host->screenHost()->simulator()->httpRequests())
            n += line.contains(QStringLiteral("/tiles/"));
        return n;
    }();
    QWidget *picking = choose(QStringLiteral("3"), QStringLiteral("PICKING"));
    QVERIFY(picking);
    QObject *map = picking->findChild<QObject *>(QStringLiteral("TourMap"));
    QVERIFY(map);
    QCOMPARE(QString::fromLatin1(map->metaObject()->className()), QStringLiteral("Cartolo"));
    ZAV_TRY_VERIFY(
        [&] {
            int n = 0;
            for (const QString &line : host->screenHost()->simulator()->httpRequests())
                n += line.contains(QStringLiteral("/tiles/13/"));
            return n > tilesBefore;
        }());
    auto *unit = picking->findChild<QAbstractItemView *>(QStringLiteral("LoadUnit"));
    QVERIFY(unit && unit->model());
    QCOMPARE(unit->model()->rowCount(), 5);
    QVERIFY(modelTexts(unit->model()).contains(QStringLiteral("Cartons 40x30")));
    // The load unit lies whole in sight beside the map: the board below does not make the screen
    // wider than the window.
    ZAV_TRY_VERIFY2(notWhole(picking, unit).isEmpty(), qPrintable(notWhole(picking, unit)));
    auto *plan = picking->findChild<ZAVTimeTable *>(QStringLiteral("DockPlan"));
    QVERIFY(plan);
    ZAV_TRY_VERIFY(plan->model() != nullptr);
    QCOMPARE(plan->model()->rowCount(), 3);
    QVERIFY(modelTexts(plan->model()).contains(QStringLiteral("Tour 7")));
    // The board shows the day of the file's bookings, from an hour before the first one, and
    // every booking lies on it; the first ones are in sight.
    QCOMPARE(plan->scale()->start(), QDateTime(QDate(2026, 12, 13), QTime(7, 0)));
    QList<QGraphicsItem *> bookings;
    for (QGraphicsItem *item : plan->scene()->items())
        if (item->type() == ZAVTimeTableItem::Type)
            bookings << item;
    QCOMPARE(bookings.size(), 5);
    const QRectF inSight = plan->view()->mapToScene(plan->view()->viewport()->rect()).boundingRect();
    int seen = 0;
    for (QGraphicsItem *booking : qAsConst(bookings)) {
        QVERIFY(plan->scene()->sceneRect().contains(booking->sceneBoundingRect().topLeft()));
        seen += inSight.intersects(booking->sceneBoundingRect());
    }
    QVERIFY2(seen > 0, qPrintable(QStringLiteral("%1 x %2").arg(inSight.x()).arg(inSight.width())));
    bareIds(window);
    back(picking);

    // Devices: the elements are there, the rotary table on its loopback port turns, and devices
    // without hardware say so.
    QWidget *devices = choose(QStringLiteral("4"), QStringLiteral("DEVICES"));
    QVERIFY(devices);
    QObject *scaleElement = devices->findChild<QObject *>(QStringLiteral("Scale"));
    QVERIFY(scaleElement);
    QVERIFY(devices->findChild<QObject *>(QStringLiteral("Rotor")));
    QVERIFY(devices->findChild<QObject *>(QStringLiteral("Ftp")));
    // The rotary table turns to the slider's angle and reports the position it reached.
    auto *angle = devices->findChild<QAbstractSlider *>(QStringLiteral("Angle"));
    auto *reached = devices->findChild<QLabel *>(QStringLiteral("Reached"));
    QVERIFY(angle && reached);
    angle->setValue(90);
    ZAV_TRY_COMPARE(reached->text(), QStringLiteral("90"));
    // Weigh asks the scale on its pseudo-terminal, and the weight of the demo's file shows.
    const QByteArray weightFile = ZavTest::readFile(QStringLiteral(DEMO_SCREENS_DIR "/devices/weight.txt")).trimmed();
    bool number = false;
    const double weight = weightFile.toDouble(&number);
    QVERIFY2(number, weightFile.constData());
    auto *weigh = devices->findChild<QAbstractButton *>(QStringLiteral("Weigh"));
    auto *weightLabel = devices->findChild<QLabel *>(QStringLiteral("Weight"));
    auto *scaleState = devices->findChild<QLabel *>(QStringLiteral("ScaleState"));
    QVERIFY(weigh && weightLabel && scaleState);
    weigh->click();
    ZAV_TRY_VERIFY2(weightLabel->text() == QString::number(weight),
                    qPrintable(weightLabel->text() + QStringLiteral(" / ") + scaleState->text()));
    // Send a test file: the archive arrives in the server's folder upload, which did not exist,
    // and the screen says so in a sentence.
    auto *send = devices->findChild<QAbstractButton *>(QStringLiteral("Send"));
    auto *sent = devices->findChild<QLabel *>(QStringLiteral("FtpSent"));
    auto *failed = devices->findChild<QLabel *>(QStringLiteral("FtpFailed"));
    QVERIFY(send && sent && failed);
    QVERIFY(!sent->isVisible() && !failed->isVisible());
    const QString arrived = ftpRoot.filePath(QStringLiteral("upload/demo.zip"));
    ZAV_TRY_VERIFY(send->isEnabled());
    send->click();
    ZAV_TRY_VERIFY2(QFileInfo(arrived).size() > 0, qPrintable(QString::fromUtf8(ftpOutput += ftp.readAll())));
    ZAV_TRY_VERIFY(sent->isVisible());
    QVERIFY(!failed->isVisible());
    auto *noCamera = devices->findChild<QLabel *>(QStringLiteral("NoCamera"));
    QVERIFY(noCamera && noCamera->text().contains(QStringLiteral("not installed")));
    bareIds(window);
    back(devices);

    // The screen description: the tree of the form's objects, and the dynamic display over the
    // table of its groups: a panel with the table beside a chart of it.
    QWidget *description = choose(QStringLiteral("5"), QStringLiteral("DESCRIPTION"));
    QVERIFY(description);
    auto *tree = description->findChild<QTreeView *>();
    QVERIFY(tree && tree->model());
    QVERIFY(modelTexts(tree->model()).contains(QStringLiteral("LineEdit Article - field ART")));
    QVERIFY(description->findChild<QWidget *>(QStringLiteral("Notes")));
    auto dynamicPanel = [] {
        QWidget *shown = display(QStringLiteral("DESCRIPTION"));
        return shown ? shown->findChild<ZAVDynamicPanel *>(QStringLiteral("ObjectsPanel")) : nullptr;
    };
    auto orientation = [](ZAVDynamicPanel *panel) {
        auto *splitter = panel ? panel->findChild<QSplitter *>() : nullptr;
        return splitter ? int(splitter->orientation()) : 0;
    };
    ZAV_TRY_VERIFY(dynamicPanel());
    QPointer<ZAVDynamicPanel> panel = dynamicPanel();
    QVERIFY(panel->isSuperUser());
    QCOMPARE(orientation(panel), int(Qt::Horizontal));
    auto *objects = panel->findChild<QAbstractItemView *>(QStringLiteral("Objects"));
    QVERIFY(objects && objects->model());
    QCOMPARE(objects->model()->rowCount(), 4);
    auto *objectsChart = panel->findChild<QtCharts::QChartView *>();
    QVERIFY(objectsChart && objectsChart->chart());
    ZAV_TRY_VERIFY(!objectsChart->chart()->series().isEmpty());
    auto *objectBars = qobject_cast<QtCharts::QAbstractBarSeries *>(objectsChart->chart()->series().first());
    QVERIFY(objectBars);
    ZAV_TRY_VERIFY(!objectBars->barSets().isEmpty());
    QCOMPARE(objectBars->barSets().first()->sum(), 10.0);
    // The chart lies whole in sight; its tool strip (the editor's and the zoom buttons) stays
    // inside it, in a band above the chart's title.
    QWidget *objectsChartWidget = panel->findChild<QWidget *>(QStringLiteral("ObjectsChart"));
    QVERIFY(objectsChartWidget);
    ZAV_TRY_VERIFY2(notWhole(description, objectsChartWidget).isEmpty(), qPrintable(notWhole(description, objectsChartWidget)));
    auto *strip = objectsChartWidget->findChild<QToolBar *>(QStringLiteral("DynamicControl"), Qt::FindDirectChildrenOnly);
    QVERIFY(strip && strip->isVisible() && strip->actions().size() == 4);
    ZAV_TRY_VERIFY2(objectsChartWidget->rect().contains(strip->geometry()),
                 qPrintable(QStringLiteral("strip %1,%2 %3x%4 in a chart %5 wide").arg(strip->x()).arg(strip->y())
                                .arg(strip->width()).arg(strip->height()).arg(objectsChartWidget->width())));
    QVERIFY(objectsChart->mapTo(objectsChartWidget, QPoint(0, 0)).y() >= strip->geometry().bottom());
    bareIds(window);
    // The session lays the dynamic display over the display: the parser, which builds the host's
    // objects, does not meet it.
    const QStringList unknown = logLines(demo.profilePath(), "Unable to find object creator");
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
    // The panel's context menu, answered with the entry of the given name.
    auto contextMenu = [&](const QString &entry) {
        QString offered;
        ZAVDynamicPanel::setMenuRunner([&entry, &offered](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *action : menu->findChildren<QAction *>()) {
                offered += action->objectName() + QLatin1Char(' ');
                if (action->objectName() == entry)
                    return action;
            }
            return nullptr;
        });
        QWidget *chart = dynamicPanel() ? dynamicPanel()->findChild<QWidget *>(QStringLiteral("ObjectsChart")) : nullptr;
        QVERIFY(chart);
        emit chart->customContextMenuRequested(QPoint(4, 4));
        ZAVDynamicPanel::setMenuRunner({});
        QVERIFY2(offered.contains(entry), qPrintable(offered));
    };
    auto layoutAction = [&](const QString &name) {
        QAction *found = nullptr;
        if (ZAVDynamicPanel *shown = dynamicPanel())
            for (QAction *action : shown->getLayoutActions())
                if (action->objectName() == name)
                    found = action;
        return found;
    };
    // The chart below the table, saved for the user: the host keeps the panel.
    QVERIFY(layoutAction(QStringLiteral("Vertical")));
    layoutAction(QStringLiteral("Vertical"))->trigger();
    QCOMPARE(orientation(dynamicPanel()), int(Qt::Vertical));
    // One above the other, the display grows to hold both (the window scrolls where it is
    // smaller): the table with every row in sight, the chart whole inside its splitter.
    // On failure: the widget and its ancestors, each with its height and least height.
    auto heights = [](QWidget *widget) {
        QStringList lines;
        for (; widget; widget = widget->parentWidget())
            lines << QStringLiteral("%1 %2: %3 at %4 (least %5, hint %6)")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                         .arg(widget->height())
                         .arg(widget->y())
                         .arg(widget->minimumHeight())
                         .arg(widget->minimumSizeHint().height());
        return lines.join(QLatin1Char('\n'));
    };
    auto *objectsTable = qobject_cast<QTableView *>(objects);
    QVERIFY(objectsTable);
    ZAV_TRY_VERIFY2(objectsTable->rowViewportPosition(3) >= 0
                     && objectsTable->rowViewportPosition(3) + objectsTable->rowHeight(3)
                            <= objectsTable->viewport()->height(),
                 qPrintable(heights(objectsTable->viewport())));
    // Whole, and not cut by any of the boxes around it up to the display, which the window scrolls.
    auto whole = [](QWidget *widget) {
        const QRect own(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
        for (QWidget *box = widget->parentWidget(); box; box = box->parentWidget()) {
            if (!QRect(box->mapTo(box->window(), QPoint(0, 0)), box->size()).contains(own))
                return false;
            if (box->inherits("ZAVSubDisplay"))
                break;
        }
        // At least its least height: the screen's where it sets one, else the chart's own.
        return widget->height() >= (widget->minimumHeight() > 0 ? widget->minimumHeight()
                                                                : widget->minimumSizeHint().height());
    };
    ZAV_TRY_VERIFY2(whole(objectsChart->parentWidget()), qPrintable(heights(objectsChart->parentWidget())));
    contextMenu(QStringLiteral("USER"));
    auto saved = [host] {
        for (const ZavHostSim::StoredDynDisplay &stored : host->dynDisplays())
            if (stored.folder == QLatin1String("USER") && stored.display == QLatin1String("LGDSP500"))
                return stored.document;
        return QByteArray();
    };
    ZAV_TRY_VERIFY(saved().contains("layout=\"vs\""));
    // Changed again, not saved: the chart beside the table.
    layoutAction(QStringLiteral("Horizontal"))->trigger();
    QCOMPARE(orientation(dynamicPanel()), int(Qt::Horizontal));
    // Cleared: the screen comes again from the host, with the panel it keeps.
    contextMenu(QStringLiteral("clear"));
    ZAV_TRY_VERIFY(!panel && dynamicPanel());
    ZAV_TRY_COMPARE(orientation(dynamicPanel()), int(Qt::Vertical));
    QCOMPARE(dynamicPanel()->getMode(), QStringLiteral("Vertical"));
    QVERIFY(dynamicPanel()->findChild<QtCharts::QChartView *>());
    bareIds(window);
    back(display(QStringLiteral("DESCRIPTION")));

    // Goods receipt, then signing off: the sign-off's button ends the session.
    QWidget *form = choose(QStringLiteral("1"), QStringLiteral("RECEIPT"));
    QVERIFY(form);
    back(form);
    QWidget *signOff = choose(QStringLiteral("90"), QStringLiteral("SIGNOFF"));
    QVERIFY(signOff);
    QVERIFY(signOff->findChild<QLabel *>(QStringLiteral("Bye")));
    QPointer<ZAVInstanceInterface> instance = loader.getInstances().value(0);
    QVERIFY(instance);
    auto signedOff = [host] {
        for (const ZavHostSim::SessionTelegram &telegram : host->telegrams())
            if (telegram.controlType == QLatin1String("FunctionCall")
                && telegram.attributes.value(QStringLiteral("fld")).trimmed() == QLatin1String("SIGNOFF"))
                return true;
        return false;
    };
    QPointer<QAbstractButton> signOffButton = signOff->findChild<QAbstractButton *>(QStringLiteral("SignOff"));
    QVERIFY(signOffButton);
    // Clicked until the session takes it (it may still be busy with the display).
    ZAV_TRY_VERIFY(signedOff() || (signOffButton && (signOffButton->click(), false)));
    ZAV_TRY_VERIFY2(!instance || instance->getState() == ZAVInstanceInterface::Finished,
                    qPrintable(QString::number(instance ? int(instance->getState()) : -1) + QLatin1Char(' ')
                               + QString::fromLatin1(QApplication::activeModalWidget()
                                                         ? QApplication::activeModalWidget()->metaObject()->className()
                                                         : "no modal")));
    scale.terminate();
    QVERIFY(scale.waitForFinished(10000));
    ftp.terminate();
    QVERIFY(ftp.waitForFinished(10000));
}

// The print manager logs on to the output queue and prints both jobs the host sends: the
// formatting-objects job becomes a PDF, the raw job keeps its printer data.
// Keys typed ahead are never lost: "Alt+D, 2, Enter" typed right after closing the goods receipt's
// window "Receipt booked" with its OK (the host answers with the main menu) opens the stock list,
// whether the keys come while the host answers, as the window goes, once the menu shows, or while
// no widget of the menu's window has the focus yet. Shortcuts typed while no widget has the focus
// fire at once.
// The session once more, as the run script's pictures and a user see it: on an X display of the
// run script's size (1280 x 800, no window manager), whose fonts measure otherwise than the
// headless platform's. The test runs its session function in a process of its own there.
void tst_DemoPrograms::sessionOnThePictureRunsDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps.sh installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess display;
    const QString displayName = ZavTest::startVirtualDisplay(display, xvfb, dir.filePath(QStringLiteral("xvfb.log")));
    QVERIFY2(!displayName.isEmpty(), "the virtual display did not start");
    QProcess session;
    session.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    session.setProcessEnvironment(environment);
    session.start(QCoreApplication::applicationFilePath(), {QStringLiteral("session")});
    QVERIFY(session.waitForStarted());
    const ZavTest::ChildTest run = ZavTest::awaitChildTest(session, 500000);
    display.terminate();
    QVERIFY(display.waitForFinished(30000));
    QVERIFY2(run.exitedCleanly, qPrintable(run.said.join(QLatin1Char('\n'))));
}

void tst_DemoPrograms::sessionTypeAhead()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    // The host's answer to a function key waits while the test holds it (the answer comes from
    // the host's own thread).
    ZavHostSim::DemoHost *demoHost = demo.services()->demoHost();
    ZavHostSim::SessionHost *host = demo.services()->sessionHost();
    QSemaphore answerHeld;
    std::atomic<bool> holding{false};
    std::atomic<int> functionCalls{0};
    host->setTelegramResponder([&](const ZavHostSim::SessionTelegram &telegram) {
        if (telegram.controlType == QLatin1String("FunctionCall")) {
            ++functionCalls;
            if (holding)
                answerHeld.tryAcquire(1, 30000);
        }
        return demoHost->answer(telegram);
    });
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")));
    QWidget *window = sessionWindow();
    QVERIFY(window);
    // The break message that comes with the window is read and closed.
    ModalHandler modals([](QDialog *) { return false; });
    // As a desktop's window manager does: when the active window has closed, the session's main
    // window is the active one again, or the window that blocks it (the goods receipt's window)
    // where one is open.
    QTimer windowManager;
    windowManager.setInterval(20);
    connect(&windowManager, &QTimer::timeout, window, [window] {
        if (QApplication::activeWindow() || !window->isVisible())
            return;
        QWidget *modal = QApplication::activeModalWidget();
        (modal && modal->isVisible() ? modal : window)->activateWindow();
    });
    windowManager.start();

    // A key as the user types it: into the widget that has the focus, or the active window (the
    // window system holds keys while no window is active).
    auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ZAV_TRY_VERIFY(QApplication::activeWindow());
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        QVERIFY(target);
        QTest::keyClick(target, key, modifiers);
    };
    auto waitFor = [](const QString &screen) {
        QElapsedTimer timer;
        timer.start();
        while (!display(screen) && timer.elapsed() < 20000)
            QTest::qWait(10);
        return display(screen) != nullptr;
    };

    enum Moment { HostAnswers, WindowGoes, MenuShows, FocusNowhere };
    const QStringList moments{QStringLiteral("while the host answers"), QStringLiteral("as the window goes"),
                              QStringLiteral("once the menu shows"), QStringLiteral("while no widget has the focus")};
    for (int moment = HostAnswers; moment <= FocusNowhere; ++moment) {
        const QByteArray round = moments.at(moment).toUtf8();
        // The goods receipt and its window, as the user gets there: the menu's first entry,
        // then Enter on the form.
        QVERIFY2(display(QStringLiteral("MAIN")), round.constData());
        auto *menu = window->findChild<ZAVMenuView *>();
        auto *entry = menu ? menu->findChild<ZAVAction *>(QStringLiteral("1")) : nullptr;
        QVERIFY(entry);
        entry->trigger();
        QVERIFY2(waitFor(QStringLiteral("RECEIPT")), round.constData());
        ZAV_TRY_VERIFY2(QApplication::focusWidget()
                            && display(QStringLiteral("RECEIPT"))->isAncestorOf(QApplication::focusWidget()),
                        round.constData());
        const int breakMessagesBefore = modals.seen.count(QStringLiteral("BreakMessageDialog"));
        type(Qt::Key_Return);
        QVERIFY2(waitFor(QStringLiteral("CONFIRM")), round.constData());
        // The break message that comes with the window opens its dialog a moment later (on a
        // busy machine the window may be long done by then). The dialog takes the keyboard and
        // what was typed before it is dropped, so the user reads and closes it first.
        ZAV_TRY_VERIFY2(modals.seen.count(QStringLiteral("BreakMessageDialog")) > breakMessagesBefore,
                        round.constData());
        ZAV_TRY_VERIFY(!qobject_cast<QDialog *>(QApplication::activeModalWidget()));
        QPointer<QWidget> confirm = display(QStringLiteral("CONFIRM"));
        QPointer<QWidget> form = display(QStringLiteral("RECEIPT"));
        QVERIFY(confirm && form);
        ZAV_TRY_VERIFY2(QApplication::focusWidget() && confirm->isAncestorOf(QApplication::focusWidget()),
                        round.constData());

        bool typed = false;
        QMetaObject::Connection trigger;
        auto typeStockList = [&]() {
            if (typed)
                return;
            typed = true;
            QObject::disconnect(trigger);
            type(Qt::Key_D, Qt::AltModifier);
            type(Qt::Key_2);
            type(Qt::Key_Return);
        };
        if (moment == WindowGoes)
            trigger = connect(confirm.data(), &QObject::destroyed, qApp,
                              [&]() { QTimer::singleShot(0, qApp, typeStockList); });
        // The window's OK, by Enter: its function key goes to the host.
        const int callsBefore = functionCalls;
        holding = moment == HostAnswers;
        type(Qt::Key_Return);
        if (moment == HostAnswers) {
            ZAV_TRY_VERIFY(functionCalls > callsBefore);
            typeStockList();
            holding = false;
            answerHeld.release();
        }
        if (moment == MenuShows) {
            QVERIFY2(waitFor(QStringLiteral("MAIN")), round.constData());
            ZAV_TRY_VERIFY(!confirm && QApplication::focusWidget());
            typeStockList();
        }
        if (moment == FocusNowhere) {
            // The menu's window is active, but the widget that had the focus has gone (as a
            // closing window's widgets go) and none has it yet: the digit goes to the window
            // itself. The user then clicks into the direct input's line and presses Enter.
            QVERIFY2(waitFor(QStringLiteral("MAIN")), round.constData());
            ZAV_TRY_VERIFY(!confirm && QApplication::focusWidget());
            QApplication::focusWidget()->clearFocus();
            QVERIFY(!QApplication::focusWidget() && QApplication::activeWindow() == window);
            typed = true;
            type(Qt::Key_2);
            auto *directLine = window->findChild<QLineEdit *>(QStringLiteral("mDirectLine"));
            QVERIFY(directLine);
            directLine->setFocus(Qt::MouseFocusReason);
            ZAV_TRY_COMPARE(directLine->text(), QStringLiteral("2"));
            type(Qt::Key_Return);
        }
        ZAV_TRY_VERIFY2(typed, round.constData());
        // The stock list, and nothing else: not the goods receipt anew.
        auto receiptAnew = [&form]() {
            QWidget *shown = display(QStringLiteral("RECEIPT"));
            return shown && shown != form;
        };
        QElapsedTimer timer;
        timer.start();
        while (!display(QStringLiteral("STOCK")) && !receiptAnew() && timer.elapsed() < 20000)
            QTest::qWait(10);
        QVERIFY2(display(QStringLiteral("STOCK")),
                 qPrintable(moments.at(moment) + QStringLiteral(": ")
                            + (receiptAnew() ? QStringLiteral("the goods receipt opened") : QStringLiteral("nothing opened"))));
        auto *f3 = display(QStringLiteral("STOCK"))->findChild<ZAVAction *>(QStringLiteral("F3"));
        QVERIFY(f3);
        f3->trigger();
        QVERIFY2(waitFor(QStringLiteral("MAIN")), round.constData());
    }

    // While no widget has the focus the window's shortcuts fire at once, as without the buffer:
    // Alt+D puts the focus into the direct line.
    ZAV_TRY_VERIFY(QApplication::focusWidget());
    auto *directLine = window->findChild<QLineEdit *>(QStringLiteral("mDirectLine"));
    QVERIFY(directLine);
    QApplication::focusWidget()->clearFocus();
    QVERIFY(!QApplication::focusWidget() && QApplication::activeWindow() == window);
    type(Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(directLine));
    type(Qt::Key_2);
    type(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("STOCK")));
    ZAV_TRY_VERIFY(QApplication::focusWidget());
    // F3, the stock list's way back, typed while no widget has the focus, goes to the host at
    // once (no widget gets the focus meanwhile) and the menu shows.
    QApplication::focusWidget()->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    const int callsBeforeF3 = functionCalls;
    type(Qt::Key_F3);
    QVERIFY(waitFor(QStringLiteral("MAIN")));
    QCOMPARE(functionCalls - callsBeforeF3, 1);
}

// The first keys typed after the logon reach the first screens: "2" and Enter open the stock
// list, whether the user logged on in the session's logon dialog (as an installed package does)
// or the start centre handed the logon over, and whether they are typed once the main menu shows
// or already while the logon dialog waits for the host (typed ahead in one go with the logon).
// Escape typed while the logon dialog waits still cancels the logon and ends the session. Typed
// faster than the session reads them, the logon and the first screen's keys come in one go ("demo
// Tab demo Enter 2 Enter", all waiting when the Enter is read): the keys after the Enter are no
// part of the logon, and reach the first screen; also when the host first sends something that is
// no screen, and when Enter is pressed twice quickly (the second Enter is the first screen's).
// Whatever is typed, the host gets one logon.
namespace {
enum FirstKeys {
    AfterTheMenu,
    WhileTheLogonRuns,
    EscapeWhileTheLogonRuns,
    WithTheLogon,
    WithTheLogonNoScreenFirst,
    WithTheLogonEnterTwice
};

// Keys as the window system delivers them to the window with the keyboard: queued, and read in
// one go by the next pass of the event loop.
void queueKeys(QWindow *window, const QList<QPair<Qt::Key, QString>> &keys)
{
    for (const auto &key : keys) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyPress, key.first, Qt::NoModifier, key.second);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyRelease, key.first, Qt::NoModifier, key.second);
    }
}

// Where the typed keys go: each key press from the keyboard (the test's own, not a replay) by
// its receiver.
class KeyPressSpy : public QObject
{
public:
    KeyPressSpy() { qApp->installEventFilter(this); }
    QStringList receivers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous())
            receivers << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char('/') + watched->objectName();
        return false;
    }
};
}

void tst_DemoPrograms::sessionFirstKey_data()
{
    QTest::addColumn<bool>("logonDialog");
    QTest::addColumn<int>("keys");
    // One process each, as the installation starts the session.
    QTest::newRow("logonDialog") << true << int(AfterTheMenu);
    QTest::newRow("logonFromStartCentre") << false << int(AfterTheMenu);
    QTest::newRow("logonProgress") << true << int(WhileTheLogonRuns);
    QTest::newRow("logonProgressEscape") << true << int(EscapeWhileTheLogonRuns);
    QTest::newRow("logonInOneGo") << true << int(WithTheLogon);
    QTest::newRow("logonInOneGoNoScreenFirst") << true << int(WithTheLogonNoScreenFirst);
    QTest::newRow("logonInOneGoEnterTwice") << true << int(WithTheLogonEnterTwice);
}

void tst_DemoPrograms::sessionFirstKey()
{
    QFETCH(bool, logonDialog);
    QFETCH(int, keys);
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    if (logonDialog) {
        qunsetenv("ZAV_USERNAME");
        qunsetenv("ZAV_PASSWORD");
    } else {
        qputenv("ZAV_USERNAME", "demo");
        qputenv("ZAV_PASSWORD", "demo");
    }
    // The host holds its answer to the login until the test has typed what it types meanwhile.
    auto answerLogin = std::make_shared<QSemaphore>();
    auto loginWaits = std::make_shared<std::atomic<bool>>(false);
    if (keys == WithTheLogonNoScreenFirst) {
        // The login's answer is something that is no screen; the screen follows later.
        ZavHostSim::SessionReply noScreen;
        noScreen.payloads << QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><Nothing/></ROOT>");
        demo.services()->sessionHost()->setLoginAnswers({noScreen});
    }
    if (keys != AfterTheMenu && keys != WithTheLogon && keys != WithTheLogonEnterTwice) {
        demo.services()->sessionHost()->setLoginGate([answerLogin, loginWaits](const ZavHostSim::LoginRecord &) {
            *loginWaits = true;
            answerLogin->tryAcquire(1, 120000);
        });
    }
    // However the test ends, the host answers (and can stop).
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore *)> releaseHost(answerLogin.get(),
                                                                           [](QSemaphore *s) { s->release(); });
    // A key as the user types it: into the widget that has the focus, or the active window.
    auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        QVERIFY(target);
        QTest::keyClick(target, key, modifiers);
    };
    // The logon dialog, filled in as a user does: the name, Tab, the password, Enter.
    QString focusAtStart;
    bool loggedOn = false;
    QPointer<QDialog> logon;
    ModalHandler modals([&](QDialog *dialog) {
        if (!dialog->inherits("LogonDialog"))
            return false;
        if (loggedOn || QApplication::activeWindow() != dialog || !QApplication::focusWidget()
            || !dialog->isAncestorOf(QApplication::focusWidget()))
            return true;
        loggedOn = true;
        logon = dialog;
        if (keys == WithTheLogon || keys == WithTheLogonNoScreenFirst || keys == WithTheLogonEnterTwice) {
            // The user's field has the keyboard, as when the dialog opens.
            if (QApplication::focusWidget()->objectName() != QLatin1String("lineStdUser")) {
                focusAtStart = QApplication::focusWidget()->objectName();
                return true;
            }
            const QPair<Qt::Key, QString> d{Qt::Key_D, QStringLiteral("d")}, e{Qt::Key_E, QStringLiteral("e")},
                m{Qt::Key_M, QStringLiteral("m")}, o{Qt::Key_O, QStringLiteral("o")},
                tab{Qt::Key_Tab, QStringLiteral("\t")}, enter{Qt::Key_Return, QStringLiteral("\r")},
                two{Qt::Key_2, QStringLiteral("2")};
            // Enter pressed twice quickly: the second one is the first screen's, where it opens
            // the main menu's first entry, the goods receipt.
            if (keys == WithTheLogonEnterTwice)
                queueKeys(dialog->windowHandle(), {d, e, m, o, tab, d, e, m, o, enter, enter});
            else
                queueKeys(dialog->windowHandle(), {d, e, m, o, tab, d, e, m, o, enter, two, enter});
            return true;
        }
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
        type(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
        type(Qt::Key_Return);
        return true;
    });
    // Typed ahead: while the logon dialog shows its progress (the host has the login and holds
    // its answer), in whichever event loop runs then.
    bool typedAhead = false;
    QStringList keysWentTo;
    bool windowBeforeAnswer = false;
    QTimer ahead;
    ahead.setInterval(20);
    connect(&ahead, &QTimer::timeout, this, [&] {
        if (typedAhead || !*loginWaits || !logon || !logon->isVisible())
            return;
        auto *progress = logon->findChild<QWidget *>(QStringLiteral("progressBar"));
        if (!progress || !progress->isVisible())
            return;
        typedAhead = true;
        windowBeforeAnswer = sessionWindow();
        // The keys reach the dialog's window, as the window system delivers them to it: its
        // focus widget, else the window itself (a window manager may have activated it or not).
        QWidget *focus = logon->focusWidget();
        focusAtStart = focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char('/') + focus->objectName()
                             : QStringLiteral("no widget");
        KeyPressSpy spy;
        for (Qt::Key key : keys == EscapeWhileTheLogonRuns ? QList<Qt::Key>{Qt::Key_Escape}
                                                             : QList<Qt::Key>{Qt::Key_2, Qt::Key_Return}) {
            if (logon)
                QTest::keyClick(logon->focusWidget() ? logon->focusWidget() : logon.data(), key);
        }
        keysWentTo = spy.receivers;
        answerLogin->release();
    });
    if (keys == WhileTheLogonRuns || keys == EscapeWhileTheLogonRuns)
        ahead.start();
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    const bool started = loader.start();
    if (keys == EscapeWhileTheLogonRuns) {
        // The logon is cancelled: the session ends without a window.
        ZAV_TRY_VERIFY(typedAhead);
        QVERIFY(!logon || !logon->isVisible());
        ZAV_TRY_VERIFY(loader.getInstances().isEmpty());
        QVERIFY(!sessionWindow());
        return;
    }
    QVERIFY(started);
    if (keys == AfterTheMenu) {
        // The main menu shows in the active window: the user types at once.
        ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")) && sessionWindow()
                           && QApplication::activeWindow() == sessionWindow());
        QCOMPARE(loggedOn, logonDialog);
        focusAtStart = QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                   : QStringLiteral("no widget");
        type(Qt::Key_2);
        type(Qt::Key_Return);
    } else if (keys == WithTheLogonNoScreenFirst) {
        // The host sends something that is no screen while the logon waits: the logon waits on,
        // its dialog with the keys typed ahead.
        ZAV_TRY_VERIFY(*loginWaits);
        QObject *session = nullptr;
        for (QObject *instance : loader.getInstances())
            for (QObject *child : instance->findChildren<QObject *>())
                if (child->inherits("COMGUISES"))
                    session = child;
        QVERIFY(session);
        // The telegrams the session has read, counted as it handles each.
        auto received = [session] {
            int count = 0;
            QMetaObject::invokeMethod(session, "getTelegramCountIn", Q_RETURN_ARG(int, count));
            return count;
        };
        const int before = received();
        answerLogin->release();
        ZAV_TRY_VERIFY(received() > before);
        QVERIFY(logon && logon->isVisible());
        auto *progress = logon->findChild<QWidget *>(QStringLiteral("progressBar"));
        QVERIFY(progress && progress->isVisible());
        QVERIFY(!display(QStringLiteral("MAIN")));
        demo.services()->sessionHost()->sendToSessions(demo.services()->demoHost()->display(QStringLiteral("main-menu.xml")));
    } else if (keys != WithTheLogon && keys != WithTheLogonEnterTwice) {
        ZAV_TRY_VERIFY(typedAhead);
        QVERIFY(!windowBeforeAnswer);
        focusAtStart += QStringLiteral(", the keys went to ") + keysWentTo.join(QStringLiteral(", "));
    }
    QElapsedTimer timer;
    timer.start();
    while (!display(QStringLiteral("STOCK")) && !display(QStringLiteral("RECEIPT")) && timer.elapsed() < 20000)
        QTest::qWait(10);
    if (keys == WithTheLogonEnterTwice) {
        QVERIFY2(display(QStringLiteral("RECEIPT")), display(QStringLiteral("STOCK")) ? "the stock list opened" : "nothing opened");
    } else {
        QVERIFY2(display(QStringLiteral("STOCK")),
                 qPrintable((display(QStringLiteral("RECEIPT")) ? QStringLiteral("the goods receipt opened")
                                                                 : QStringLiteral("nothing opened"))
                            + QStringLiteral("; the focus was in ") + focusAtStart));
    }
    QCOMPARE(demo.services()->sessionHost()->loginCount(), 1);
    QVERIFY(!logon || !logon->isVisible());
}

// "demo Tab wrong Enter 2 Enter" typed in one go against a host that refuses the logon at once:
// the "2 Enter" typed while the logon ran reach the dialog only once it asks again. They never
// go into it: its password field is empty and no second logon goes to the host until the user
// types one; the logon typed then opens the main menu.
void tst_DemoPrograms::sessionLogonRefusedTypedAhead()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    qunsetenv("ZAV_USERNAME");
    qunsetenv("ZAV_PASSWORD");
    demo.services()->sessionHost()->setLoginAnswers(
        {ZavHostSim::SessionReply::status(QStringLiteral("AUTH_FAIL"), QStringLiteral("User or password wrong"))});
    const QPair<Qt::Key, QString> d{Qt::Key_D, QStringLiteral("d")}, e{Qt::Key_E, QStringLiteral("e")},
        m{Qt::Key_M, QStringLiteral("m")}, o{Qt::Key_O, QStringLiteral("o")}, w{Qt::Key_W, QStringLiteral("w")},
        r{Qt::Key_R, QStringLiteral("r")}, n{Qt::Key_N, QStringLiteral("n")}, g{Qt::Key_G, QStringLiteral("g")},
        tab{Qt::Key_Tab, QStringLiteral("\t")}, enter{Qt::Key_Return, QStringLiteral("\r")},
        two{Qt::Key_2, QStringLiteral("2")};
    // Once the logon went out, the next time the dialog's busy indicator goes (the refusal has
    // come) the "2 Enter" typed meanwhile are still on their way.
    class TypedWhileTheLogonRan : public QObject
    {
    public:
        std::function<void()> onHide;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && onHide) {
                auto act = std::move(onHide);
                onHide = nullptr;
                act();
            }
            return false;
        }
    } typedAhead;
    int asked = 0;
    QString passwordWhenAskedAgain = QStringLiteral("(not asked again)");
    int loginsWhenAskedAgain = -1;
    ModalHandler modals([&](QDialog *dialog) {
        if (!dialog->inherits("LogonDialog"))
            return false;
        QWidget *focus = QApplication::focusWidget();
        if (!dialog->isActiveWindow() || !focus || !dialog->isAncestorOf(focus)
            || QWindowSystemInterface::windowSystemEventsQueued() != 0)
            return true;
        if (asked == 0) {
            if (focus->objectName() != QLatin1String("lineStdUser"))
                return true;
            asked = 1;
            auto *progress = dialog->findChild<QWidget *>(QStringLiteral("progressBar"));
            progress->installEventFilter(&typedAhead);
            QWindow *window = dialog->windowHandle();
            connect(dialog, &QDialog::accepted, &typedAhead, [&typedAhead, window, two, enter] {
                typedAhead.onHide = [window, two, enter] { queueKeys(window, {two, enter}); };
            });
            queueKeys(window, {d, e, m, o, tab, w, r, o, n, g, enter});
            return true;
        }
        if (asked == 1 && dialog->isVisible() && QApplication::activeModalWidget() == dialog && !typedAhead.onHide
            && demo.services()->sessionHost()->loginCount() == 1) {
            asked = 2;
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
            passwordWhenAskedAgain = password ? password->text() : QStringLiteral("(no password field)");
            loginsWhenAskedAgain = demo.services()->sessionHost()->loginCount();
            // The user types the right password now, once the refusal was read: stamped after a
            // pause behind the keys typed ahead, whose burst the question does not take.
            auto *logon = qobject_cast<LogonDialog *>(dialog);
            const unsigned long typed = logon->askedAt() + LogonDialog::kPauseAfterDroppedKeys + 1;
            if (password)
                password->setFocus();
            for (const auto &key : {d, e, m, o, enter}) {
                for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        dialog->windowHandle(), typed, type, key.first, Qt::NoModifier, key.second);
            }
        }
        return true;
    });
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")) || asked == 2);
    ZAV_TRY_VERIFY(display(QStringLiteral("MAIN")));
    QCOMPARE(passwordWhenAskedAgain, QString());
    QCOMPARE(loginsWhenAskedAgain, 1);
    const QList<ZavHostSim::LoginRecord> logins = demo.services()->sessionHost()->logins();
    QCOMPARE(logins.size(), 2);
    QCOMPARE(logins.at(0).password.trimmed(), QStringLiteral("wrong"));
    QCOMPARE(logins.at(1).password.trimmed(), QStringLiteral("demo"));
}

// The logon and the first screen's keys typed in one go through an X server, 10 ms a key (or
// ZAV_TEST_LOGON_KEY_DELAY), as the package's session gets them from a practised typist: "demo Tab
// demo Enter 2 Enter" opens the stock list, and the host gets one logon. With
// ZAV_TEST_HOLD_LOGON_ANSWER=1 the host holds its answer until the last key is typed. Run on a
// display of its own by sessionLogonTypedOnADisplay.
void tst_DemoPrograms::sessionLogonTyped()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process sessionLogonTypedOnADisplay starts");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    qunsetenv("ZAV_USERNAME");
    qunsetenv("ZAV_PASSWORD");
    const bool holdAnswer = qEnvironmentVariableIntValue("ZAV_TEST_HOLD_LOGON_ANSWER") != 0;
    auto answerLogin = std::make_shared<QSemaphore>();
    if (holdAnswer) {
        demo.services()->sessionHost()->setLoginGate(
            [answerLogin](const ZavHostSim::LoginRecord &) { answerLogin->tryAcquire(1, 120000); });
    }
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore *)> releaseHost(answerLogin.get(),
                                                                           [](QSemaphore *s) { s->release(); });
    QProcess typist;
    typist.setProcessChannelMode(QProcess::MergedChannels);
    QString focusAtStart;
    // Why the logon dialog was closed by the test: the session's own waits run inside the dialog's
    // modal loop, and a dialog that asks on would hold the test there.
    QString closedBecause;
    QElapsedTimer asking;
    int accepted = 0;
    int clicks = 0;
    auto where = [] {
        QWidget *active = QApplication::activeWindow();
        QWidget *focus = QApplication::focusWidget();
        QWidget *modal = QApplication::activeModalWidget();
        return QStringLiteral("active window %1, focus %2, modal %3")
            .arg(active ? QString::fromLatin1(active->metaObject()->className()) : QStringLiteral("none"),
                 focus ? focus->objectName() : QStringLiteral("none"),
                 modal ? QString::fromLatin1(modal->metaObject()->className()) : QStringLiteral("none"));
    };
    ModalHandler modals([&](QDialog *dialog) {
        if (!dialog->inherits("LogonDialog"))
            return false;
        if (!asking.isValid()) {
            asking.start();
            connect(dialog, &QDialog::accepted, &typist, [&accepted] { ++accepted; });
        }
        if (typist.state() != QProcess::NotRunning)
            return true;
        if (!focusAtStart.isEmpty()) {
            // The keys typed may still be on their way; once accepted, the dialog asks no more.
            // Asked again, or never accepted, the logon typed went wrong.
            if (accepted == 0 && asking.elapsed() < 120000)
                return true;
            auto *message = dialog->findChild<QLabel *>(QStringLiteral("labelErrorMessage"));
            closedBecause = QStringLiteral("the logon dialog %1 (%2; typist: %3)")
                                .arg(accepted ? QStringLiteral("asked again") : QStringLiteral("was never accepted"),
                                     message ? message->text() : QString(), QString::fromLocal8Bit(typist.readAll()));
            return false;
        }
        // Once the dialog has the keyboard and its user field the focus, by Qt's reckoning and by
        // the window system's own (its input focus on the dialog's window).
        QProcess focus;
        focus.setProcessChannelMode(QProcess::MergedChannels);
        focus.start(xdotool, {QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
        const bool finished = focus.waitForFinished(30000);
        const QByteArray focused = focus.readAll().trimmed();
        const bool xFocus = finished && focused.toULongLong() == dialog->winId();
        if (asking.elapsed() > 90000) {
            closedBecause = QStringLiteral("the logon dialog never had the keyboard: %1; the X focus is on %2, the dialog "
                                           "is %3, clicked into %4 times")
                                .arg(where(), QString::fromLocal8Bit(focused))
                                .arg(dialog->winId())
                                .arg(clicks);
            return false;
        }
        if (!xFocus && asking.elapsed() > 5000 * (clicks + 1)) {
            // Not given the keyboard on its own (a busy window manager may pass the new window
            // over): the user clicks into it, as anyone would before typing.
            // A window manager is asked to activate it (it may hand the focus back to a window of
            // its own after a bare focus change); without one the focus is set directly.
            ++clicks;
            const QString id = QString::number(dialog->winId());
            QProcess::execute(xdotool, {QStringLiteral("windowactivate"), id});
            QProcess::execute(xdotool, {QStringLiteral("windowfocus"), id});
            // And clicked into with the mouse, which a window manager takes as the user's choice.
            QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("8"),
                                        QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
            return true;
        }
        if (!xFocus || QApplication::activeWindow() != dialog || !QApplication::focusWidget()
            || QApplication::focusWidget()->objectName() != QLatin1String("lineStdUser"))
            return true;
        if (clicks > 0)
            qInfo("The logon dialog got the keyboard once clicked into (%d times)", clicks);
        focusAtStart = QApplication::focusWidget()->objectName();
        const int delay = qEnvironmentVariableIsSet("ZAV_TEST_LOGON_KEY_DELAY")
                              ? qEnvironmentVariableIntValue("ZAV_TEST_LOGON_KEY_DELAY") : 10;
        typist.start(xdotool, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delay)}
                                  + QStringLiteral("d e m o Tab d e m o Return 2 Return").split(QLatin1Char(' ')));
        return true;
    });
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    // The logon runs in here.
    const bool started = loader.start();
    QVERIFY2(started, qPrintable(closedBecause));
    // A bound beyond the shared one: the start and logon of the whole session on a display of its
    // own with its window manager take longer on a loaded machine; it only ends a hang.
    QTRY_VERIFY2_WITH_TIMEOUT(!focusAtStart.isEmpty() || !closedBecause.isEmpty(), qPrintable(where()), 120000);
    QVERIFY2(closedBecause.isEmpty(), qPrintable(closedBecause));
    ZAV_TRY_VERIFY(typist.state() == QProcess::NotRunning);
    QVERIFY2(typist.exitStatus() == QProcess::NormalExit && typist.exitCode() == 0, typist.readAll().constData());
    answerLogin->release();
    QElapsedTimer timer;
    timer.start();
    while (!display(QStringLiteral("STOCK")) && !display(QStringLiteral("RECEIPT")) && timer.elapsed() < 60000)
        QTest::qWait(10);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(display(QStringLiteral("STOCK")),
             qPrintable((display(QStringLiteral("RECEIPT")) ? QStringLiteral("the goods receipt opened")
                                                             : QStringLiteral("nothing opened"))
                        + (closedBecause.isEmpty() ? QString() : QStringLiteral(", ") + closedBecause)
                        + QStringLiteral("; the focus is in ")
                        + (focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char('/') + focus->objectName()
                                 : QStringLiteral("no widget"))));
    QCOMPARE(demo.services()->sessionHost()->loginCount(), 1);
}

void tst_DemoPrograms::sessionLogonTypedOnADisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("noWindowManager") << false;
    QTest::newRow("openbox") << true;
}

// The rounds of sessionLogonTyped, each a session of its own as the package starts it, on a
// display of the test's own, with a window manager or without. The rounds type 10, 25 and 50 ms a
// key in turn (ZAV_TEST_LOGON_KEY_DELAY sets one speed for all). ZAV_TEST_LOGON_ROUNDS sets their
// number (5); a run of many rounds by hand also wants a larger QTEST_FUNCTION_TIMEOUT (a round
// takes a few seconds, far longer on a busy machine). Each round waits for what it needs (the
// dialog with the keyboard, the typist's end, a screen), up to a limit that only a hung round
// reaches.
void tst_DemoPrograms::sessionLogonTypedOnADisplay()
{
    QFETCH(bool, windowManager);
    TestDisplay x;
    bool missing = false;
    const QString displayError = x.start(windowManager, &missing);
    if (missing)
        QSKIP(qPrintable(displayError));
    QVERIFY2(displayError.isEmpty(), qPrintable(displayError));
    QProcessEnvironment environment = x.environment();
    const int rounds = qMax(1, qEnvironmentVariableIsSet("ZAV_TEST_LOGON_ROUNDS")
                                   ? qEnvironmentVariableIntValue("ZAV_TEST_LOGON_ROUNDS") : 5);
    const int fixedDelay = qEnvironmentVariableIntValue("ZAV_TEST_LOGON_KEY_DELAY");
    const int kDelays[] = {10, 25, 50};
    QStringList failed;
    int clicked = 0;
    int unfocused = 0;
    QElapsedTimer took;
    took.start();
    for (int round = 0; round < rounds; ++round) {
        QProcess session;
        session.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment roundEnvironment = environment;
        // 10 ms a key, and slower rounds whose last keys come while the first screen opens, when
        // the keyboard moves from the logon dialog to the session's window; one round in six the
        // host holds its answer until the last key is typed.
        const int delay = fixedDelay > 0 ? fixedDelay : kDelays[round % 3];
        const bool held = round % 6 == 3;
        roundEnvironment.insert(QStringLiteral("ZAV_TEST_HOLD_LOGON_ANSWER"), held ? QStringLiteral("1") : QStringLiteral("0"));
        roundEnvironment.insert(QStringLiteral("ZAV_TEST_LOGON_KEY_DELAY"), QString::number(delay));
        session.setProcessEnvironment(roundEnvironment);
        session.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sessionLogonTyped")});
        QVERIFY(session.waitForStarted());
        const ZavTest::ChildTest run = ZavTest::awaitChildTest(session, 240000);
        if (run.output.contains("got the keyboard once clicked into"))
            ++clicked;
        // A round whose logon dialog the window system never gave the keyboard (a busy window
        // manager that kept the focus on a window of its own, however often clicked into) typed
        // nothing: it says nothing of the keys after the logon, and is not counted.
        if (run.ended && run.output.contains("the logon dialog never had the keyboard")) {
            qInfo("round %d: the window manager never gave the logon dialog the keyboard: %s", round + 1,
                  qPrintable(run.said.join(QLatin1Char(' '))));
            ++unfocused;
            continue;
        }
        if (!run.exitedCleanly || run.output.contains("SKIP"))
            failed << QStringLiteral("round %1 (%2 ms a key, %3): %4")
                          .arg(round + 1)
                          .arg(delay)
                          .arg(held ? "answer held" : "answer at once", run.said.join(QLatin1Char(' ')));
    }
    qInfo("%d of %d rounds opened the stock list with one logon, in %lld s (the logon dialog clicked into "
          "before typing in %d)",
          rounds - int(failed.size()) - unfocused, rounds, took.elapsed() / 1000, clicked);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rounds failed: ").arg(failed.size()).arg(rounds)
                                          + failed.join(QStringLiteral("; "))));
    // Most rounds must have typed: a display where the logon dialog never gets the keyboard
    // tests nothing.
    QVERIFY2(unfocused * 2 < rounds,
             qPrintable(QStringLiteral("in %1 of %2 rounds the logon dialog never had the keyboard").arg(unfocused).arg(rounds)));
}

// One start of the session as sessionLogonDialogOnADisplay runs it, on an X display with a
// window manager: the logon dialog is on the screen (the window system exposes it) while it asks,
// and it never went from the screen before.
// With ZAV_TEST_SECOND_START=1 the window manager then loses the dialog (it is unmapped behind
// Qt's back, as a lost map request leaves it) and the start centre starts the session again: the
// second start brings the first one's dialog back to the screen. The logon is then cancelled.
void tst_DemoPrograms::sessionLogonDialogShown()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process sessionLogonDialogOnADisplay starts");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    qunsetenv("ZAV_USERNAME");
    qunsetenv("ZAV_PASSWORD");
    const bool secondStart = qEnvironmentVariableIntValue("ZAV_TEST_SECOND_START") != 0;
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Scenor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    // Only a hung start reaches these limits: a window manager on a busy machine maps a window
    // within seconds.
    const int kLimitMs = 90000;
    // The dialog goes from the screen no time before its answer: a window that goes and comes
    // back at once may be lost to the window manager (what the rounds may meet by chance, this
    // sees in every round).
    class HidesOfTheDialog : public QObject
    {
    public:
        int hides = 0;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && watched->inherits("LogonDialog"))
                ++hides;
            return false;
        }
    } hidesOfTheDialog;
    qApp->installEventFilter(&hidesOfTheDialog);
    auto endWatch = qScopeGuard([&hidesOfTheDialog] { qApp->removeEventFilter(&hidesOfTheDialog); });
    QElapsedTimer asking;
    QString failed;
    bool shown = false;
    bool lost = false;
    bool shownAgain = false;
    ModalHandler modals([&](QDialog *dialog) {
        if (!dialog->inherits("LogonDialog"))
            return false;
        if (!asking.isValid())
            asking.start();
        QWindow *window = dialog->windowHandle();
        const bool exposed = window && window->isExposed();
        if (!shown) {
            if (exposed) {
                shown = true;
                qInfo("The logon dialog is on the screen after %lld ms", asking.elapsed());
                if (hidesOfTheDialog.hides > 0) {
                    failed = QStringLiteral("the logon dialog went from the screen before it asked (hidden %1 times)")
                                 .arg(hidesOfTheDialog.hides);
                    return false;
                }
                if (!secondStart)
                    return false;
                // The window manager loses it: unmapped, it is withdrawn, while Qt still shows it.
                QProcess::execute(xdotool, {QStringLiteral("windowunmap"), QString::number(dialog->winId())});
                asking.restart();
                return true;
            }
            if (asking.elapsed() > kLimitMs) {
                failed = QStringLiteral("the logon dialog never showed on the screen (%1 ms asking)").arg(asking.elapsed());
                return false;
            }
            return true;
        }
        if (!lost) {
            if (!exposed) {
                lost = true;
                // The start centre's second start of the session, while the first one shows nothing.
                loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArrayLiteral("CREATE=INSTANCE")));
                asking.restart();
            } else if (asking.elapsed() > kLimitMs) {
                failed = QStringLiteral("the logon dialog did not go from the screen when unmapped");
                return false;
            }
            return true;
        }
        if (exposed) {
            shownAgain = true;
            return false;
        }
        if (asking.elapsed() > kLimitMs) {
            failed = QStringLiteral("the second start did not bring the logon dialog back to the screen");
            return false;
        }
        return true;
    });
    // The logon runs in here; cancelled, the session ends.
    loader.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(shown, "no logon dialog asked");
    if (secondStart)
        QVERIFY(shownAgain);
    QCOMPARE(demo.services()->sessionHost()->loginCount(), 0);
}

// Starts of the session as the start centre starts it, each a loader process of its own, on a
// display of the test's own with openbox: each shows its logon dialog on the screen, and every
// other one checks that a second start brings a dialog the window manager lost back to the screen.
// ZAV_TEST_LOGON_ROUNDS sets the number of starts (6); many by hand also want a larger
// QTEST_FUNCTION_TIMEOUT.
void tst_DemoPrograms::sessionLogonDialogOnADisplay()
{
    TestDisplay x;
    bool missing = false;
    const QString displayError = x.start(true, &missing);
    if (missing)
        QSKIP(qPrintable(displayError));
    QVERIFY2(displayError.isEmpty(), qPrintable(displayError));
    QProcessEnvironment environment = x.environment();
    const int rounds = qMax(1, qEnvironmentVariableIsSet("ZAV_TEST_LOGON_ROUNDS")
                                   ? qEnvironmentVariableIntValue("ZAV_TEST_LOGON_ROUNDS") : 6);
    QStringList failed;
    int secondStarts = 0;
    QElapsedTimer took;
    took.start();
    for (int round = 0; round < rounds; ++round) {
        const bool secondStart = round % 2 == 1;
        QProcess session;
        session.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment roundEnvironment = environment;
        roundEnvironment.insert(QStringLiteral("ZAV_TEST_SECOND_START"), secondStart ? QStringLiteral("1") : QStringLiteral("0"));
        session.setProcessEnvironment(roundEnvironment);
        session.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sessionLogonDialogShown")});
        QVERIFY(session.waitForStarted());
        const ZavTest::ChildTest run = ZavTest::awaitChildTest(session, 300000);
        if (!run.exitedCleanly || run.output.contains("SKIP"))
            failed << QStringLiteral("start %1%2: %3")
                          .arg(round + 1)
                          .arg(secondStart ? " (with a second start)" : "", run.said.join(QLatin1Char(' ')));
        else if (secondStart)
            ++secondStarts;
    }
    qInfo("%d of %d starts showed their logon dialog (%d of them brought back by a second start once lost), in %lld s",
          rounds - int(failed.size()), rounds, secondStarts, took.elapsed() / 1000);
    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 starts failed: ").arg(failed.size()).arg(rounds)
                                          + failed.join(QStringLiteral("; "))));
}

// One program of the demo profile as programClosedByTheWindowManager runs it, on an X display with
// openbox (ZAV_TEST_PROGRAM names it; with ZAV_TEST_LOG_OPEN=1 the log viewer follows a log
// first). Once its window is on the screen the window manager is asked to close it, as the close
// button of its title bar does, and a box that asks to confirm is confirmed (ZAV_TEST_ASKS=1 says
// the program asks). Then the loader ends; for a program whose close only minimises its window
// (ZAV_TEST_MINIMISES=1) the start centre's next start (CREATE=INSTANCE) shows the window on the
// screen again, and the loader is then ended as the start centre ends it.
void tst_DemoPrograms::programClosedOnADisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process programClosedByTheWindowManager starts");
    const QString program = qEnvironmentVariable("ZAV_TEST_PROGRAM");
    const bool logOpen = qEnvironmentVariableIntValue("ZAV_TEST_LOG_OPEN") != 0;
    const bool asks = qEnvironmentVariableIntValue("ZAV_TEST_ASKS") != 0;
    const bool minimises = qEnvironmentVariableIntValue("ZAV_TEST_MINIMISES") != 0;
    QVERIFY(!program.isEmpty());
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    if (program == QLatin1String("Typhor")) {
        auto config = demo.instanceConfig(program);
        config->setDefaultValue(QStringLiteral("StartType"), QStringLiteral("Typhor"));
        config->setDefaultValue(QStringLiteral("PRTMNGName"), QStringLiteral("DEMO"));
        config->setDefaultValue(QStringLiteral("CpyToDir"), demo.filePath(QStringLiteral("PRINTED")));
        config->sync();
        // The print manager waits for jobs: the demo host has none for it here.
        demo.services()->outqHost()->setJobsAfterLogon({});
    } else if (program == QLatin1String("Trafolen")) {
        auto config = demo.instanceConfig(program);
        config->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        config->sync();
    }
    // A log of the profile in the log format, with a line as long as the log writer's usual ones.
    const QString logPath = demo.profilePath() + QStringLiteral("/LOGS/demo-host.log");
    const QString logLine = QStringLiteral("2026-12-17 08:00:00,000 INFO    Logon of DEMO accepted");
    QVERIFY(ZavTest::writeFile(logPath, logLine.toUtf8() + '\n'));
    QByteArrayList arguments = demo.loaderArguments(program);
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());

    enum class Step { WaitForWindow, Closing, Minimised, Done };
    Step step = Step::WaitForWindow;
    QPointer<QWidget> window;
    QStringList confirmed;
    QStringList layout;
    QString measured;
    QString failed;
    bool loggedOn = false;
    bool shownAgain = false;
    QElapsedTimer since;
    since.start();
    // Only a hung program reaches these limits.
    const int kLimitMs = 120000;
    ModalHandler modals([&](QDialog *dialog) {
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (name == QLatin1String("LogonDialog") && user && password) {
            if (!loggedOn) {
                loggedOn = true;
                user->setText(QStringLiteral("demo"));
                password->setText(QStringLiteral("demo"));
                QMetaObject::invokeMethod(dialog, "prepareAccept");
            }
            return true;
        }
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && step == Step::Closing && box->button(QMessageBox::Yes)) {
            // The program asks whether it may close: yes.
            confirmed << box->text();
            box->button(QMessageBox::Yes)->click();
            return true;
        }
        return false;
    });
    auto onScreen = [](QWidget *widget) {
        return widget && widget->windowHandle() && widget->windowHandle()->isExposed()
               && !(widget->windowState() & Qt::WindowMinimized);
    };
    auto fail = [&](const QString &why) {
        failed = why;
        step = Step::Done;
        // The loader ends orderly, as on the start centre's end.
        loader.closeOnTerminationRequest();
    };
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            return;
        switch (step) {
        case Step::WaitForWindow: {
            window = programWindow(loader);
            bool ready = onScreen(window);
            if (ready && program == QLatin1String("Scenor"))
                ready = display(QStringLiteral("MAIN")) != nullptr;
            if (ready && program == QLatin1String("Journex")) {
                QTreeView *tree = nullptr;
                for (QWidget *widget : window->findChildren<QWidget *>())
                    if (widget->inherits("LogDirWidget"))
                        tree = widget->findChild<QTreeView *>();
                QPlainTextEdit *view = nullptr;
                for (auto *edit : window->findChildren<QPlainTextEdit *>())
                    if (edit->inherits("LogView"))
                        view = edit;
                auto *files = tree ? qobject_cast<QFileSystemModel *>(tree->model()) : nullptr;
                // The window manager has put its frame around the window.
                ready = view && files && files->index(logPath).isValid() && window->frameGeometry() != window->geometry();
                if (ready && logOpen) {
                    if (view->toPlainText().isEmpty())
                        emit tree->doubleClicked(files->index(logPath));
                    ready = view->toPlainText().contains(QStringLiteral("Logon of DEMO"));
                }
                if (ready) {
                    // At the window's own size: the window with its frame on the screen, and the
                    // log's lines read in the log pane beside the folder tree, not only their
                    // time stamps.
                    const QRect screen = window->screen()->geometry();
                    // Said once the loader has ended (its log takes the messages until then).
                    measured = QStringLiteral("the window's frame at %1,%2 %3 x %4, its log pane %5 wide")
                                   .arg(window->frameGeometry().x())
                                   .arg(window->frameGeometry().y())
                                   .arg(window->frameGeometry().width())
                                   .arg(window->frameGeometry().height())
                                   .arg(view->viewport()->width());
                    if (!screen.contains(window->frameGeometry()))
                        layout << QStringLiteral("the window's frame %1,%2 %3 x %4 leaves the screen of %5 x %6")
                                      .arg(window->frameGeometry().x())
                                      .arg(window->frameGeometry().y())
                                      .arg(window->frameGeometry().width())
                                      .arg(window->frameGeometry().height())
                                      .arg(screen.width())
                                      .arg(screen.height());
                    const int needed = view->fontMetrics().horizontalAdvance(logLine) + 2 * view->document()->documentMargin();
                    if (view->viewport()->width() < needed)
                        layout << QStringLiteral("the log pane is %1 wide in a window of %2, a line needs %3 (the folder tree takes %4)")
                                      .arg(view->viewport()->width())
                                      .arg(window->width())
                                      .arg(needed)
                                      .arg(tree->parentWidget() ? tree->parentWidget()->width() : -1);
                }
            }
            if (!ready) {
                if (since.elapsed() > kLimitMs)
                    fail(QStringLiteral("the window of %1 never showed on the screen").arg(program));
                return;
            }
            if (!askWindowManagerToClose(window)) {
                fail(QStringLiteral("no X connection to ask the window manager with"));
                return;
            }
            step = Step::Closing;
            since.restart();
            return;
        }
        case Step::Closing:
            // A program that ends ends its loader's event loop, and this timer with it.
            if (minimises && window && !onScreen(window)) {
                // The start centre's next start of the program, as a double-click in it sends.
                step = Step::Minimised;
                since.restart();
                loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArrayLiteral("CREATE=INSTANCE")));
                return;
            }
            if (since.elapsed() > kLimitMs)
                fail(minimises ? QStringLiteral("the window did not go from the screen when closed")
                               : QStringLiteral("the loader did not end when its window was closed"));
            return;
        case Step::Minimised:
            if (onScreen(window)) {
                shownAgain = true;
                step = Step::Done;
                loader.closeOnTerminationRequest();
            } else if (since.elapsed() > kLimitMs) {
                fail(QStringLiteral("the next start did not show the window again"));
            }
            return;
        case Step::Done:
            return;
        }
    });
    poll.start();
    const int code = loader.run();
    poll.stop();
    qInfo("%s ended with %d after %lld ms; confirmed: %s", qPrintable(program), code, since.elapsed(),
          qPrintable(confirmed.join(QLatin1String("; "))));
    if (!measured.isEmpty())
        qInfo("%s", qPrintable(measured));
    QVERIFY2(failed.isEmpty(), qPrintable(failed + QStringLiteral("; boxes: ") + modals.seen.join(QLatin1String("; "))));
    QVERIFY2(step != Step::WaitForWindow, "the loader ended before its window was closed");
    QCOMPARE(shownAgain, minimises);
    QCOMPARE(!confirmed.isEmpty(), asks);
    QVERIFY2(layout.isEmpty(), qPrintable(layout.join(QLatin1String("; "))));
}

// Each program of the demo profile on an X display of the test's own (1,280 x 1,024) with openbox,
// its window closed as the close button of the window manager's title bar closes it: the loader
// ends, or, where the program only minimises its window on a close, its next start shows the
// window again; a program that asks before it closes still asks. Each in a process of its own.
void tst_DemoPrograms::programClosedByTheWindowManager_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("logOpen");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("minimises");
    QTest::newRow("session") << QStringLiteral("Scenor") << false << true << false;
    QTest::newRow("print manager") << QStringLiteral("Typhor") << false << false << true;
    QTest::newRow("transport control") << QStringLiteral("Trafolen") << false << false << false;
    QTest::newRow("system monitor") << QStringLiteral("Vigilor") << false << false << false;
    QTest::newRow("log viewer") << QStringLiteral("Journex") << false << false << false;
    QTest::newRow("log viewer with a log open") << QStringLiteral("Journex") << true << false << false;
    QTest::newRow("analytics portal") << QStringLiteral("Brivant") << false << true << false;
}

void tst_DemoPrograms::programClosedByTheWindowManager()
{
    QFETCH(QString, program);
    QFETCH(bool, logOpen);
    QFETCH(bool, asks);
    QFETCH(bool, minimises);
    TestDisplay x;
    bool missing = false;
    const QString displayError = x.start(true, &missing, QSize(1280, 1024));
    if (missing)
        QSKIP(qPrintable(displayError));
    QVERIFY2(displayError.isEmpty(), qPrintable(displayError));
    QProcessEnvironment environment = x.environment();
    environment.insert(QStringLiteral("ZAV_TEST_PROGRAM"), program);
    environment.insert(QStringLiteral("ZAV_TEST_LOG_OPEN"), logOpen ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QStringLiteral("ZAV_TEST_ASKS"), asks ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QStringLiteral("ZAV_TEST_MINIMISES"), minimises ? QStringLiteral("1") : QStringLiteral("0"));
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("programClosedOnADisplay")});
    QVERIFY(run.waitForStarted());
    const ZavTest::ChildTest closed = ZavTest::awaitChildTest(run, 600000);
    for (const QByteArray &line : closed.output.split('\n')) {
        if (line.startsWith("QINFO"))
            qInfo("%s", line.mid(line.indexOf(')') + 1).trimmed().constData());
    }
    QVERIFY2(closed.exitedCleanly && !closed.output.contains("SKIP"), qPrintable(closed.said.join(QLatin1Char('\n'))));
}

void tst_DemoPrograms::printManager()
{
    const PrintImagesOfTheTest images;
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    {
        auto config = demo.instanceConfig(QStringLiteral("Typhor"));
        config->setDefaultValue(QStringLiteral("StartType"), QStringLiteral("Typhor"));
        config->setDefaultValue(QStringLiteral("PRTMNGName"), QStringLiteral("DEMO"));
        config->setDefaultValue(QStringLiteral("FOPNumber"), 1);
        config->setDefaultValue(QStringLiteral("FOPNumberGen2"), 1);
        config->setDefaultValue(QStringLiteral("CpyToDir"), demo.filePath(QStringLiteral("PRINTED")));
        config->sync();
    }
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Typhor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    ModalHandler modals([](QDialog *) { return false; });
    // The print manager is ended as its loader ends it, whatever the test found: it ends its
    // workers, and none is left to lose its connection when this process ends.
    auto endPrintManager = qScopeGuard([&loader] {
        const QPointer<ZAVInstanceInterface> instance = loader.getInstances().value(0);
        if (instance)
            instance->shutdown(ZAVInstanceInterface::Immediate);
        ZAV_TRY_VERIFY(workersOf(QCoreApplication::applicationPid()).isEmpty());
    });
    QVERIFY(loader.start());
    const QString pdf = demo.filePath(QStringLiteral("PRINTED/delivery-note.pdf"));
    const QString raw = demo.filePath(QStringLiteral("PRINTED/shipping-label.txt"));
    // A bound beyond the shared one: the first print starts the print manager's workers and goes
    // through the whole formatting chain, minutes on a loaded machine; it only ends a hang.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf) && QFile::exists(raw), 240000);
    QFile pdfFile(pdf);
    QVERIFY(pdfFile.open(QIODevice::ReadOnly));
    QVERIFY(pdfFile.read(5) == "%PDF-");
    QFile rawFile(raw);
    QVERIFY(rawFile.open(QIODevice::ReadOnly));
    const QByteArray label = rawFile.readAll();
    QVERIFY2(label.contains("^XA") && label.contains("Tour 7 - Contoso Ltd."), label.constData());
    QCOMPARE(demo.services()->outqHost()->logins().size() >= 1, true);
    // Its control window is up.
    QMainWindow *control = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("ControlDialog"))
            control = qobject_cast<QMainWindow *>(top);
    QVERIFY(control);
    auto *info = control->findChild<QLabel *>(QStringLiteral("labelInfo"));
    QVERIFY(info);
    ZAV_TRY_VERIFY(!info->text().trimmed().isEmpty());
    bareIds(control);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(modals.seen.isEmpty(), qPrintable(modals.seen.join(QLatin1String("; "))));
}

// Transport control: the demo user logs on, the network of both quadrants loads and draws, and
// one calculation writes its route matrix into the host's table.
void tst_DemoPrograms::transport()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    {
        auto config = demo.instanceConfig(QStringLiteral("Trafolen"));
        // The company of an earlier session, where the plug-in keeps it.
        config->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        config->sync();
    }
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Trafolen"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QStringList boxes;
    bool loggedOn = false;
    QString companyKey;
    ModalHandler modals([&](QDialog *dialog) {
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (name == QLatin1String("LogonDialog") && user && password && !loggedOn) {
            loggedOn = true;
            user->setText(QStringLiteral("demo"));
            password->setText(QStringLiteral("demo"));
            QMetaObject::invokeMethod(dialog, "prepareAccept");
            return true;
        }
        if (name == QLatin1String("ChooseCompanyDialog")) {
            // The demo's one company, as a user picks it.
            auto *companies = dialog->findChild<QTableWidget *>();
            if (!companies || companies->rowCount() == 0)
                return false;
            companyKey = companies->item(0, 0)->data(Qt::UserRole).toString();
            companies->setCurrentCell(0, 0);
            dialog->accept();
            return true;
        }
        if (name == QLatin1String("ChooseQuadrantDialog")) {
            auto *list = dialog->findChild<QAbstractItemView *>();
            if (!list || !list->model() || list->model()->rowCount() == 0)
                return false;
            list->setCurrentIndex(list->model()->index(0, 0));
            dialog->accept();
            return true;
        }
        if (auto *means = dialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"))) {
            for (QTableWidgetItem *item : means->findItems(QStringLiteral("FORK"), Qt::MatchExactly))
                if (item->column() == 0)
                    QTest::mouseClick(means->viewport(), Qt::LeftButton, Qt::NoModifier, means->visualItemRect(item).center());
            dialog->accept();
            return true;
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            boxes << box->text();
            box->accept();
            return true;
        }
        return false;
    });
    QVERIFY(loader.start());
    QVERIFY(loggedOn);
    QCOMPARE(loader.getMainWindows().size(), 1);
    ZAVWindowTemplate *window = loader.getMainWindows().first();
    // The user chooses a quadrant from the menu; its part of the network is drawn.
    QAction *chooseQuadrant = nullptr;
    for (QAction *action : window->findChildren<QAction *>())
        if (action->property("PGMTXT").toString() == QLatin1String("PGM2819"))
            chooseQuadrant = action;
    QVERIFY(chooseQuadrant);
    QTimer::singleShot(0, chooseQuadrant, &QAction::trigger);
    QGraphicsView *sheet = nullptr;
    QString views;
    ZAV_TRY_VERIFY2(
        [&] {
            views.clear();
            for (auto *view : window->findChildren<QGraphicsView *>()) {
                views += QStringLiteral("%1:%2 ").arg(view->objectName()).arg(view->scene() ? view->scene()->items().size() : -1);
                if (view->scene() && view->scene()->items().size() > 8)
                    sheet = view;
            }
            return sheet != nullptr;
        }(),
        qPrintable(views + modals.seen.join(QLatin1String("; ")) + QStringLiteral(" company [%1]").arg(companyKey)));
    QAction *calculate = nullptr;
    for (QAction *action : window->findChildren<QAction *>())
        if (action->property("PGMTXT").toString() == QLatin1String("PGM2822"))
            calculate = action;
    QVERIFY(calculate);
    QTimer::singleShot(0, calculate, &QAction::trigger);
    ZAV_TRY_VERIFY(!demo.services()->transportHost()->rows(QStringLiteral("PTPSTRE")).isEmpty());
    ZAV_TRY_VERIFY(!boxes.isEmpty());
    QSet<QString> means;
    for (const auto &row : demo.services()->transportHost()->rows(QStringLiteral("PTPSTRE")))
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            if (it.value().trimmed() == QLatin1String("FORK"))
                means.insert(it.value().trimmed());
    QCOMPARE(means, QSet<QString>({QStringLiteral("FORK")}));
    bareIds(window);
    if (QTest::currentTestFailed())
        return;
    window->close();
}

// The system monitor: the navigation tree of the demo host, and the overview page opened from it.
void tst_DemoPrograms::monitor()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Vigilor"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    ModalHandler modals([](QDialog *) { return false; });
    QVERIFY(loader.start());
    QTreeView *tree = nullptr;
    ZAV_TRY_VERIFY(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (QWidget *dock : top->findChildren<QWidget *>())
                    if (dock->inherits("VigilorNavigationWidget") && dock->findChild<QTreeView *>()
                        && dock->findChild<QTreeView *>()->model()->rowCount() > 0)
                        tree = dock->findChild<QTreeView *>();
            return tree != nullptr;
        }());
    const QStringList items = modelTexts(tree->model());
    QVERIFY2(items.contains(QStringLiteral("Overview")) && items.contains(QStringLiteral("Telegram trace")),
             qPrintable(items.join(QLatin1String(", "))));
    QModelIndex overview;
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       QStringLiteral("Overview"), 1, Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    overview = found.first();
    tree->setCurrentIndex(overview);
    emit tree->doubleClicked(overview);
    emit tree->activated(overview);
    ZAV_TRY_VERIFY(
        demo.services()->sessionHost()->screenHost()->simulator()->httpRequests().join(QLatin1Char('\n')).contains(
            QStringLiteral("/monitor/overview.html")));
    QVERIFY(demo.services()->sessionHost()->screenHost()->simulator()->httpRequests().join(QLatin1Char('\n')).contains(
        QStringLiteral("/navigation")));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            bareIds(top);
        if (QTest::currentTestFailed())
            return;
    }
}

// The log viewer lists the logs of the profile, opens one and follows what is written to it.
void tst_DemoPrograms::logViewer()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    const QString logPath = demo.profilePath() + QStringLiteral("/LOGS/demo-host.log");
    {
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("08:00:00 logon of DEMO\n");
    }
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Journex"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    ModalHandler modals([](QDialog *) { return false; });
    QVERIFY(loader.start());
    QTreeView *tree = nullptr;
    QFileSystemModel *files = nullptr;
    ZAV_TRY_VERIFY(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (QWidget *widget : top->findChildren<QWidget *>())
                    if (widget->inherits("LogDirWidget") && widget->findChild<QTreeView *>()) {
                        tree = widget->findChild<QTreeView *>();
                        files = qobject_cast<QFileSystemModel *>(tree->model());
                    }
            return files && files->rowCount(tree->rootIndex()) > 0;
        }());
    // The dock shows the size column's header whole beside the file names.
    ZAV_TRY_VERIFY(tree->isVisible() && tree->viewport()->width() > 0);
    QVERIFY2(tree->header()->sectionViewportPosition(1) + tree->header()->sectionSizeHint(1) <= tree->viewport()->width(),
             qPrintable(QStringLiteral("the column \"%1\" starts at %2 and needs %3 in a view of %4")
                            .arg(files->headerData(1, Qt::Horizontal).toString())
                            .arg(tree->header()->sectionViewportPosition(1))
                            .arg(tree->header()->sectionSizeHint(1))
                            .arg(tree->viewport()->width())));
    const QModelIndex logIndex = files->index(logPath);
    QVERIFY(logIndex.isValid());
    emit tree->doubleClicked(logIndex);
    QPlainTextEdit *view = nullptr;
    ZAV_TRY_VERIFY(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *edit : top->findChildren<QPlainTextEdit *>())
                    if (edit->inherits("LogView") && edit->toPlainText().contains(QStringLiteral("logon of DEMO")))
                        view = edit;
            return view != nullptr;
        }());
    {
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::Append));
        log.write("08:00:05 route matrix written\n");
    }
    ZAV_TRY_VERIFY(view->toPlainText().contains(QStringLiteral("route matrix written")));
    bareIds(view->window());
    if (QTest::currentTestFailed())
        return;
}

// The analytics portal shows its window (its vendor control exists only on Windows: the window
// says so).
void tst_DemoPrograms::analyticsPortal()
{
    Installation demo;
    QString error;
    QVERIFY2(demo.setUp(&error), qPrintable(error));
    QByteArrayList arguments = demo.loaderArguments(QStringLiteral("Brivant"));
    QVector<char *> argv = argvOf(arguments);
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    ModalHandler modals([](QDialog *) { return false; });
    QVERIFY(loader.start());
    QWidget *window = nullptr;
    ZAV_TRY_VERIFY(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && !qobject_cast<QDialog *>(top) && !top->findChildren<QLabel *>().isEmpty())
                    window = top;
            return window != nullptr;
        }());
    // The analytics element is in the window and says in words why it shows no analysis here.
    QWidget *element = nullptr;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->inherits("Tivanel"))
            element = widget;
    QVERIFY(element);
    QStringList texts;
    for (QLabel *label : element->findChildren<QLabel *>())
        texts << label->text().trimmed();
    texts.removeAll(QString());
    QVERIFY2(!texts.isEmpty(), qPrintable(window->windowTitle()));
    // The words are whole: the label lies inside the window, not cut at its right edge.
    auto *errorLabel = element->findChild<QLabel *>(QStringLiteral("errorLabel"));
    QVERIFY(errorLabel);
    QVERIFY(errorLabel->text().contains(QStringLiteral("does not exist on this platform")));
    auto labelInWindow = [&] { return QRect(errorLabel->mapTo(window, QPoint(0, 0)), errorLabel->size()); };
    ZAV_TRY_VERIFY2(errorLabel->isVisible() && window->rect().contains(labelInWindow())
                        && errorLabel->visibleRegion().boundingRect().width() >= errorLabel->width(),
                    qPrintable(QStringLiteral("the label at %1,%2 (%3 x %4, %5 visible) in a window of %6 x %7")
                                   .arg(labelInWindow().x())
                                   .arg(labelInWindow().y())
                                   .arg(labelInWindow().width())
                                   .arg(labelInWindow().height())
                                   .arg(errorLabel->visibleRegion().boundingRect().width())
                                   .arg(window->width())
                                   .arg(window->height())));
    bareIds(window);
    if (QTest::currentTestFailed())
        return;
}

// The run script's way: the real demo host program and the start centre on the demo
// installation, which starts the loaders of the profile's automatically started plug-ins: the
// session logs on, the print manager prints, the start centre keeps the monitor's server from the
// host; then every process ends after SIGTERM.
void tst_DemoPrograms::startCentre()
{
    const PrintImagesOfTheTest images;
    // Under CTest the installation stays in the test's work folder after the run (made anew at
    // every run), where startCentreLogs reads its logs; run by hand it goes with the test.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString testFolder = qEnvironmentVariable("ZAV_TEST_WORKDIR");
    const QString base = testFolder.isEmpty() ? work.path() : QDir(testFolder).filePath(QStringLiteral("installation"));
    if (!testFolder.isEmpty()) {
        QVERIFY(QDir(base).removeRecursively());
        QVERIFY(QDir().mkpath(base));
    }
    QStringList plugins;
    for (const QString &name : {QStringLiteral("Scenor"), QStringLiteral("Typhor"), QStringLiteral("Vigilor"),
                                QStringLiteral("Journex"), QStringLiteral("Brivant"), QStringLiteral("Trafolen")}) {
        if (QFile::exists(QStringLiteral(ZAV_BIN_DIR "/PLUGINS/%1/%1.so").arg(name)))
            plugins << name;
    }
    if (plugins.size() < 6)
        QSKIP("The build does not lay out every session plug-in in PLUGINS/<name>/ (the installation's layout)");
    // The host's file server hands out the keyboard layouts, the pictures of their keys and the
    // function icons, as the run script gives them to it.
    const QString hostFiles = base + QStringLiteral("/HOSTFILES");
    QVERIFY(QDir().mkpath(hostFiles + QStringLiteral("/KEYBOARD")));
    const QDir demoFiles(QStringLiteral(DEMO_SCREENS_DIR "/files"));
    for (const QString &name : demoFiles.entryList({QStringLiteral("*.png"), QStringLiteral("*.xml")}, QDir::Files))
        QVERIFY(QFile::copy(demoFiles.filePath(name), hostFiles + QLatin1Char('/') + name));
    for (const char *layout : {"Keyboard_alpha.xml", "Keyboard_num.xml"})
        QVERIFY(QFile::copy(QStringLiteral(PROJECT_DIR "/PLUGINS/Scenor/XML/") + QLatin1String(layout),
                            hostFiles + QStringLiteral("/KEYBOARD/") + QLatin1String(layout)));
    QProcess host;
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(QStringLiteral(ZAV_BIN_DIR "/hostsim"), {QStringLiteral("--demo"), QStringLiteral(DEMO_SCREENS_DIR),
                                                        QStringLiteral("--files"), hostFiles,
                                                        QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(host.waitForStarted());
    QByteArray hostOutput;
    QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    ZAV_TRY_VERIFY((hostOutput += host.readAllStandardOutput(),
                    (match = listening.match(QString::fromUtf8(hostOutput))).hasMatch()));
    const QString port = match.captured(1);

    // The installation as the run script writes it.
    QVERIFY(QDir().mkpath(base + QStringLiteral("/RUVERE/CONFIGS")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/RUVERE/LANG")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/PROFILES/DemoDEMO/CONFIG")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/PRINTED")));
    // The profile's language file; its object catalogue is the one of the program folder.
    QVERIFY(QDir().mkpath(base + QStringLiteral("/PROFILES/DemoDEMO/LANG")));
    QVERIFY(QFile::copy(QStringLiteral(PROJECT_DIR "/LANG/zav_enu.xml"),
                        base + QStringLiteral("/PROFILES/DemoDEMO/LANG/zav_enu.xml")));
    for (const char *source : {PROJECT_DIR "/LANG/zav_enu.xml", PROJECT_DIR "/scripts/demo/zav_enu.xml"})
        if (QFile::copy(QLatin1String(source), base + QStringLiteral("/RUVERE/LANG/zav_enu.xml")))
            break;
    QString entries;
    for (const QString &name : plugins)
        entries += QStringLiteral("<%1_01><FilePath>PLUGINS/%1/%1.so</FilePath><AutoStart>true</AutoStart>"
                                  "<ServiceMode>false</ServiceMode><Name>%1</Name><InternalName>%1</InternalName>"
                                  "<Version>1.6</Version><InternalVersion>01.06.10.24</InternalVersion>"
                                  "<PluginType>GUI</PluginType></%1_01>")
                       .arg(name)
                       .replace(QStringLiteral("_01"), QStringLiteral("01"));
    // The monitor's server is named up front, as the run script names it: the monitor starts
    // with the start centre, whose question for the profile's servers may still be on its way.
    // It is named here by another name of the host, so that the host's answer shows below.
    QVERIFY(ZavTest::writeFile(base + QStringLiteral("/RUVERE/CONFIGS/Marvolt_CFG.xml"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><General><Language>ENU</Language>"
                                              "<MSIUpdate>false</MSIUpdate></General><Profiles><DemoDEMO>"
                                              "<Profilname>Demo</Profilname><Version>DEMO</Version><System>AS400</System>"
                                              "<MLTSRVHOST1>127.0.0.1</MLTSRVHOST1><MLTSRVPORT1>%1</MLTSRVPORT1>"
                                              "<Server><LOGCOLAPP><Path>http://localhost:%1/</Path></LOGCOLAPP></Server>"
                                              "<DefaultProfile>true</DefaultProfile><Language>ENU</Language><Plugins>%2"
                                              "</Plugins></DemoDEMO></Profiles></ROOT>")
                                   .arg(port, entries)
                                   .toUtf8()));
    QVERIFY(ZavTest::writeFile(base + QStringLiteral("/PROFILES/DemoDEMO/CONFIG/Typhor_CFG.xml"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><Instances><Typhor01>"
                                              "<StartType>Typhor</StartType><PRTMNGName>DEMO</PRTMNGName>"
                                              "<FOPNumber>1</FOPNumber><FOPNumberGen2>1</FOPNumberGen2>"
                                              "<CpyToDir>%1/PRINTED</CpyToDir></Typhor01></Instances></ROOT>")
                                   .arg(base)
                                   .toUtf8()));

    QProcess centre;
    centre.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZAV_USERNAME"), QStringLiteral("demo"));
    environment.insert(QStringLiteral("ZAV_PASSWORD"), QStringLiteral("demo"));
    environment.insert(QStringLiteral("HOME"), base);
    centre.setProcessEnvironment(environment);
    // The programs start with the usual umask of a login, under which every file is readable by
    // everyone: what they make stays private all the same (startCentreLogs looks).
    const mode_t umaskOfTheTest = ::umask(022);
    centre.start(QStringLiteral(ZAV_BIN_DIR "/Marvolt"), {QStringLiteral("-BasePath=") + base});
    const bool started = centre.waitForStarted();
    ::umask(umaskOfTheTest);
    QVERIFY(started);
    const qint64 centrePid = centre.processId();
    // A failed check ends the test here: the loaders and their workers end with it, before the
    // installation's folder goes, rather than outlive the start centre.
    auto endEverything = qScopeGuard([centrePid, &centre] {
        if (centre.state() == QProcess::NotRunning)
            return;
        QList<qint64> processes = ZavTest::processChildren(centrePid);
        for (qint64 pid : QList<qint64>(processes))
            processes += ZavTest::processChildren(pid);
        processes << centrePid;
        for (qint64 pid : processes)
            ::kill(pid_t(pid), SIGKILL);
        centre.waitForFinished(30000);
        QElapsedTimer waited;
        waited.start();
        while (std::any_of(processes.begin(), processes.end(), ZavTest::processAlive) && waited.elapsed() < 30000)
            QTest::qWait(50);
    });
    ZAV_TRY_VERIFY((hostOutput += host.readAllStandardOutput(), hostOutput.contains("logon of demo")));
    ZAV_TRY_COMPARE(ZavTest::processChildren(centrePid).size(), plugins.size());
    if (plugins.contains(QStringLiteral("Typhor")))
        // A bound beyond the shared one, as for the print manager's own first print above.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + QStringLiteral("/PRINTED/delivery-note.pdf"))
                                     && QFile::exists(base + QStringLiteral("/PRINTED/shipping-label.txt")),
                                 240000);
    // The start centre asked the host for the profile's further servers: the monitor's is the demo host.
    ZAV_TRY_VERIFY(ZavTest::readFile(base + QStringLiteral("/RUVERE/CONFIGS/Marvolt_CFG.xml"))
                       .contains("http://127.0.0.1:" + port.toLatin1() + "/"));

    // SIGTERM to every process: the start centre and each loader end, and so do the workers the
    // print manager started (they write their logs into the installation, which goes with the test).
    const QList<qint64> loaders = ZavTest::processChildren(centrePid);
    QList<qint64> workers;
    for (qint64 pid : loaders)
        workers += ZavTest::processChildren(pid);
    for (qint64 pid : loaders)
        ::kill(pid_t(pid), SIGTERM);
    centre.terminate();
    QVERIFY(centre.waitForFinished(30000));
    ZAV_TRY_VERIFY(std::none_of(loaders.begin(), loaders.end(), ZavTest::processAlive));
    ZAV_TRY_VERIFY(std::none_of(workers.begin(), workers.end(), ZavTest::processAlive));
    host.terminate();
    QVERIFY(host.waitForFinished(10000));
}

// A normal run alarms nobody: every log that the start centre's run (startCentre, in the folder
// ZAV_DEMO_RUN_DIR names) left in its installation, of the start centre, the loaders, the plug-ins
// and the print workers, is free of ERROR and FATAL lines, and its WARNING lines are only those
// that a normal run writes for a reason. The logs, the folders they made for them and the printed
// documents are the user's alone.
void tst_DemoPrograms::startCentreLogs()
{
    struct ExpectedWarning
    {
        QString text;
        int atMost;
    };
    const QList<ExpectedWarning> expectedWarnings{
        // Each formatting worker names the class path it starts Java with, once, at this level:
        // what the operator looks at when a library is missing.
        {QStringLiteral("|Initialize JavaVM for APACHE FOP Generation "), 2},
        // The demo host talks plain TCP on loopback: a real host without TLS is a real risk, so
        // this stays a warning.
        {QStringLiteral(" is not encrypted: the logon password travels in the clear (set UseSSL)."), 8},
        // The analytics control is a Windows control: the portal shows that it does not exist
        // here, and the log keeps it for the operator.
        {QStringLiteral("|The analytics control (version 9.0) does not exist on this platform."), 1},
        // Qt's offscreen platform, the tests' display, has neither; on a display they do not come.
        {QStringLiteral("|Qt: This plugin does not support propagateSizeHints()"), 20},
        {QStringLiteral("|Qt: This plugin does not support raise()"), 20},
    };
    QVector<int> warningsSeen(expectedWarnings.size(), 0);
    const QString folder = qEnvironmentVariable("ZAV_DEMO_RUN_DIR");
    if (folder.isEmpty())
        QSKIP("ZAV_DEMO_RUN_DIR names no installation of a start-centre run (CTest sets it)");
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder + QStringLiteral(": no run of the start centre there")));
    QStringList logs;
    QStringList errors;
    QStringList shared;
    // The folders of the installation that the test made itself; the programs made the others.
    const QStringList madeByTheTest{QStringLiteral("RUVERE/CONFIGS"), QStringLiteral("RUVERE/LANG"),
                                    QStringLiteral("PROFILES/DemoDEMO/CONFIG"), QStringLiteral("PROFILES/DemoDEMO/LANG"),
                                    QStringLiteral("PRINTED"), QStringLiteral("HOSTFILES")};
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    auto checkPrivate = [&](const QString &path) {
        const QString relative = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).permissions() & others)
            shared << relative + QStringLiteral(": ") + QString::number(int(QFileInfo(path).permissions()), 16);
    };
    // The print results are hand-over documents: made as the user's own new files are, under the
    // umask the programs started with (022), whatever the programs' private umask is.
    QStringList printed;
    QDirIterator results(folder + QStringLiteral("/PRINTED"), QDir::Files);
    while (results.hasNext()) {
        printed << results.next();
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(printed.last()).constData(), &status) == 0);
        if ((status.st_mode & 07777) != 0644)
            shared << QDir(folder).relativeFilePath(printed.last()) + QStringLiteral(": mode ")
                          + QString::number(status.st_mode & 07777, 8) + QStringLiteral(", not 644");
    }
    QVERIFY2(!printed.isEmpty(), "the run printed nothing");
    QDirIterator files(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        logs << QDir(folder).relativeFilePath(path);
        checkPrivate(path);
        const QString logFolder = QFileInfo(path).absolutePath();
        if (!madeByTheTest.contains(QDir(folder).relativeFilePath(logFolder)))
            checkPrivate(logFolder);
        const QList<QByteArray> lines = ZavTest::readFile(path).split('\n');
        for (const QByteArray &line : lines) {
            if (line.contains("|ERROR  |") || line.contains("|FATAL  |"))
                errors << QDir(folder).relativeFilePath(path) + QStringLiteral(": ") + QString::fromUtf8(line);
            if (!line.contains("|WARNING|"))
                continue;
            const QString text = QString::fromUtf8(line);
            int expected = -1;
            for (int i = 0; i < expectedWarnings.size() && expected < 0; ++i) {
                if (text.contains(expectedWarnings.at(i).text))
                    expected = i;
            }
            if (expected < 0 || ++warningsSeen[expected] > expectedWarnings.at(expected).atMost)
                errors << QDir(folder).relativeFilePath(path) + QStringLiteral(": ") + text;
        }
    }
    // The logs are those of the run: the print manager and its workers write their start lines
    // (NOTICE) at any level.
    const QString all = logs.join(QLatin1Char('\n'));
    for (const QString &program : {QStringLiteral("Typhor"), QStringLiteral("Setterly_GEN1"), QStringLiteral("Setterly_GEN2")})
        QVERIFY2(all.contains(program, Qt::CaseInsensitive), qPrintable(program + QStringLiteral(" wrote no log:\n") + all));
    // Qt Test cuts a long message: each line is shown whole before the check.
    for (const QString &error : qAsConst(errors))
        qWarning().noquote() << error.left(400);
    QVERIFY2(errors.isEmpty(), qPrintable(QString::number(errors.size()) + QStringLiteral(" lines, shown above")));
    shared.removeDuplicates();
    QVERIFY2(shared.isEmpty(), qPrintable(QStringLiteral("readable by others, or results not as the user's files:\n")
                                           + shared.join(QLatin1Char('\n'))));
}

// As QTEST_MAIN, with one argument more for the application: the print manager starts its
// formatting workers with the process's command line, as it does in the loader program, and the
// log folder named there keeps their logs out of the plug-in's folder. The folder goes after the
// application, when the workers have ended with the plug-in.
int main(int argc, char **argv)
{
    QTemporaryDir workerLogs;
    QByteArray logFolder = "-InstanceLogPath=" + QFile::encodeName(workerLogs.path());
    QVector<char *> applicationArgv(argv, argv + argc);
    applicationArgv.append(logFolder.data());
    int applicationArgc = applicationArgv.size();
    applicationArgv.append(nullptr);
    QApplication app(applicationArgc, applicationArgv.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_DemoPrograms test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int code = QTest::qExec(&test, argc, argv);
    // Workers the print manager left running end before their log folder goes: asked first, then
    // killed.
    const QList<qint64> workers = ZavTest::processChildren(QCoreApplication::applicationPid());
    for (qint64 pid : workers)
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (std::any_of(workers.begin(), workers.end(), ZavTest::processAlive) && waited.elapsed() < 20000)
        QTest::qWait(50);
    for (qint64 pid : workers)
        if (ZavTest::processAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
    while (std::any_of(workers.begin(), workers.end(), ZavTest::processAlive))
        QTest::qWait(50);
    return code;
}
#include "tst_demoprograms.moc"
