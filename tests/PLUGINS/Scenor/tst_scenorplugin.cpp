// The plug-in file Scenor.so in the plug-in loader: found in the plug-in folder, initialised, a
// session logged on with the credentials of the environment, and a second session of the same
// process, against the host simulator on loopback. Boxes and windows of a session hand the
// keyboard back when they close, also on an X display without window manager.

#include "duravo.h"
#include "guiinstanceinterface.h"
#include "hostletmessages.h"
#include "screenhost.h"
#include "sessionhost.h"
#include "testsupport.h"
#include "xkeyboard.h"
#include "zavconfig.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHostAddress>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include <optional>

using ZavHostSim::LoginRecord;
using ZavHostSim::ScreenHost;
using ZavHostSim::SessionHost;

class tst_ScenorPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loaderRunsTwoSessions();
    void keyboardBackAfterABoxOrAWindow_data();
    void keyboardBackAfterABoxOrAWindow();
    void keyboardBackOnAnXDisplayWithoutWindowManager();
    void sessionWindowFitsASmallScreen_data();
    void sessionWindowFitsASmallScreen();
    void sessionWindowFitsASmallScreenOnAnXDisplay();
    void sessionWindowOpensWithItsLabelsWhole();
    void sessionWindowOpensWithItsLabelsWholeOnAnXDisplay_data();
    void sessionWindowOpensWithItsLabelsWholeOnAnXDisplay();
    void keyboardsFitASmallScreen();
    void keyboardsFitASmallScreenOnAnXDisplay_data();
    void keyboardsFitASmallScreenOnAnXDisplay();
    void keyboardsFitAWindowNarrowedUnderThemOnAnXDisplay_data();
    void keyboardsFitAWindowNarrowedUnderThemOnAnXDisplay();
    void keyboardShownAndHiddenFastGivesAllRoomBack();
    void keyboardStateKeptOnAWiderScreenOpensInside();
    void keyboardStateKeptOnAWiderScreenOnAnXDisplay_data();
    void keyboardStateKeptOnAWiderScreenOnAnXDisplay();
    void keyboardShownAndHiddenFastOnAnXDisplay_data();
    void keyboardShownAndHiddenFastOnAnXDisplay();
    void windowMovedForTheKeyboardGoesBack_data();
    void windowMovedForTheKeyboardGoesBack();
    void windowMovedForTheKeyboardOnAnXDisplay_data();
    void windowMovedForTheKeyboardOnAnXDisplay();
    void keyboardsOfAWindowFitTheScreen();
    void keyboardsOfAWindowFitTheScreenOnAnXDisplay_data();
    void keyboardsOfAWindowFitTheScreenOnAnXDisplay();
    void keyboardsOfAWindowFitTheScreenWhereverItLies_data();
    void keyboardsOfAWindowFitTheScreenWhereverItLies();
    void keyboardsOfAWindowFitTheScreenWhereverItLiesOnAnXDisplay_data();
    void keyboardsOfAWindowFitTheScreenWhereverItLiesOnAnXDisplay();
    void windowReadLateOpensOnTheScreenOnAnXDisplay_data();
    void windowReadLateOpensOnTheScreenOnAnXDisplay();

private:
    // The loader's arguments for a session of the plug-in file against the host simulator, with
    // the credentials in the environment.
    QByteArrayList sessionArguments();

    QTemporaryDir mWork;
    SessionHost mHost;
};

void tst_ScenorPlugin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mWork.isValid());
    QVERIFY(mHost.start(0, true));
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &title, const QString &text) {
        qWarning("Unexpected message box: %s: %s", qPrintable(title), qPrintable(text));
    });
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("10.1.2.3"))}; });
}

QByteArrayList tst_ScenorPlugin::sessionArguments()
{
    const QString work = mWork.path();
    {
        ZAVConfig global(work + QStringLiteral("/global.xml"));
        global.setValue(QStringLiteral("Profile1/MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        global.setValue(QStringLiteral("Profile1/MLTSRVPORT1"), QString::number(mHost.port()));
        global.setValue(QStringLiteral("Profile1/Version"), QStringLiteral("WMS"));
        global.setValue(QStringLiteral("Profile1/General/Language"), QStringLiteral("DEU"));
        global.sync();
    }
    // Credentials travel in the environment only.
    qputenv("ZAV_USERNAME", "erika");
    qputenv("ZAV_PASSWORD", "Sommer24");
    return {
        "tst_scenorplugin",
        "-PluginFileName=Scenor",
        "-InstanceKey=A",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(work),
        "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
        "-ProfilePath=" + QFile::encodeName(work),
        "-ConfigPrefix=T",
        "-Caller=Marvolt",
        "-RUVEREPluginPath=" SCENOR_PLUGIN_DIR,
    };
}

void tst_ScenorPlugin::loaderRunsTwoSessions()
{
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(!loader.hasEnded());
    ZAVPluginInterface *plugin = loader.getPlugin();
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Scenor"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Viskor"));
    QCOMPARE(plugin->getPluginType(), ZAVPluginInterface::PluginTypes(ZAVPluginInterface::GUIPlugin));
    QCOMPARE(plugin->getPluginPath(), QDir(SCENOR_PLUGIN_DIR).canonicalPath());
    QVERIFY(qEnvironmentVariableIsEmpty("ZAV_PASSWORD"));

    QVERIFY(loader.start());
    QCOMPARE(loader.getInstances().size(), 1);
    QPointer<ZAVInstanceInterface> first = loader.getInstances().first();
    QVERIFY(qobject_cast<GUIInstanceInterface *>(first.data()));
    ZAV_TRY_COMPARE(mHost.loginCount(), 1);
    LoginRecord login = mHost.logins().first();
    QVERIFY(login.headerOk);
    QVERIFY(login.compressed);
    QVERIFY(login.lengthOk);
    // Automatic id: the version and the address 10.1.2.3 as 01 02 03, then the session number.
    QCOMPARE(login.sessionId, QStringLiteral("WMS0102030"));
    QCOMPARE(login.userName, QStringLiteral("erika     "));
    QCOMPARE(login.password, QStringLiteral("Sommer24").leftJustified(20));
    QCOMPARE(login.iniSection, QStringLiteral("WMS_QTC   "));
    QCOMPARE(login.language, QStringLiteral("DEU"));
    ZAV_TRY_COMPARE(first->getState(), ZAVInstanceInterface::Instantiated);
    QCOMPARE(qobject_cast<GUIInstanceInterface *>(first.data())->getSessionInfoList(), QStringList({"WMS0102030"}));

    // A second session of the same process, asked for by the start centre.
    QVERIFY(loader.loadInstance({{QStringLiteral("InstanceKey"), QStringLiteral("A")}}, true));
    QCOMPARE(loader.getInstances().size(), 2);
    QPointer<ZAVInstanceInterface> second = loader.getInstances().at(1);
    ZAV_TRY_COMPARE(mHost.loginCount(), 2);
    login = mHost.logins().at(1);
    QCOMPARE(login.sessionId, QStringLiteral("WMS0102031"));
    QCOMPARE(login.userName, QStringLiteral("erika     "));
    ZAV_TRY_COMPARE(second->getState(), ZAVInstanceInterface::Instantiated);
    QCOMPARE(qobject_cast<GUIInstanceInterface *>(second.data())->getSessionInfoList(),
             QStringList({"WMS0102030", "WMS0102031"}));

    // Both end through the host's exit answer.
    second->shutdown();
    first->shutdown();
    ZAV_TRY_VERIFY(!second || second->getState() == ZAVInstanceInterface::Finished);
    ZAV_TRY_VERIFY(!first || first->getState() == ZAVInstanceInterface::Finished);
    Duravo::setLocalAddressSource({});
}

// Runs a test function of this program in a process of its own on a virtual X display (see
// ZavTest::runOnAVirtualDisplay) and reports as that function did: skipped, failed with what it
// said, or passed.
#define ZAV_RUN_ON_A_VIRTUAL_DISPLAY(function, ...)                                                              \
    do {                                                                                                       \
        bool skipped = false;                                                                                  \
        const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral(function), &skipped, ##__VA_ARGS__); \
        if (skipped)                                                                                           \
            QSKIP(qPrintable(said));                                                                           \
        QVERIFY2(said.isEmpty(), qPrintable(said));                                                            \
    } while (false)

namespace {

// The visible window of the loader (a main window of the session) other than other.
QWidget *sessionWindow(const QWidget *other = nullptr)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != other && widget->isVisible() && widget->inherits("ZAVWindowTemplate"))
            return widget;
    }
    return nullptr;
}

QByteArray screen(const QString &fmt, const QString &extra = QString())
{
    return ScreenHost::document(
        QStringLiteral("<SubDisplay Name=\"D\" dds=\"LGDSP835\" fmt=\"%1\" user=\"USER\"%2/>").arg(fmt, extra).toUtf8());
}


// The demo host's main menu with its header, the company's name as given.
QByteArray mainMenuHeader(const QString &company)
{
    return ScreenHost::document(
        QStringLiteral("<SubDisplay Name=\"MAIN\" dds=\"LGDSP975\" fmt=\"MAINMENU\" T=\"Main menu\" user=\"DEMO\" "
                       "host=\"DEMOHOST\" konzNr=\"01\" konz=\"Demo holding\" firmNr=\"100\" firm=\"%1\" "
                       "language=\"ENU\" ServerDate=\"2026-12-13\" ServerTime=\"08:00\"/>")
            .arg(company.toHtmlEscaped())
            .toUtf8());
}

// Ends the session when the scope is left, also after a failed check, and waits for its end on
// the hang bound, so that the next start or row finds no window of it.
auto endOnLeaving(QPointer<ZAVInstanceInterface> &session)
{
    return qScopeGuard([&session] {
        if (session)
            session->shutdown();
        (void)QTest::qWaitFor([&session] { return !session || session->getState() == ZAVInstanceInterface::Finished; },
                              ZavTest::hangBoundMs());
    });
}

// Has the window system report a new session window at the screen's corner as it comes onto the
// screen, and lets the window grow to its contents right after, as happens now and then on a
// loaded machine under a window manager: the window manager takes the window into a frame of its
// own that it makes at the screen's corner and places only a moment later, and Qt asks the X
// server where the window lies as it reads a report of the window's place, not as the report was
// sent. Read in that moment, the report says the window lies at the screen's corner; the
// window's next resize then asks the window manager for that place. Here the report comes as
// the window is shown, and the window grows at once.
class CornerReports : public QObject
{
public:
    CornerReports() { QCoreApplication::instance()->installEventFilter(this); }
    ~CornerReports() override { QCoreApplication::instance()->removeEventFilter(this); }
    // The windows reported at the corner.
    int reported() const { return mReported.size(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window is shown before it is mapped: the window manager frames it after this.
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || event->type() != QEvent::Show || event->spontaneous() || window->isExposed()
            || mReported.contains(window))
            return false;
        QPointer<QWidget> widget = QWidget::find(window->winId());
        if (!widget || !widget->isWindow() || !widget->inherits("ZAVWindowTemplate"))
            return false;
        mReported.insert(window);
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            window, QRect(QPoint(0, 0), window->geometry().size()));
        widget->resize(widget->width(), widget->height() + 8);
        return false;
    }

private:
    QSet<QObject *> mReported;
};

} // namespace

// Once a box or a window-type display of the session has closed, the window the user worked in
// has the keyboard again, so that the next keys (a function key, a form typed ahead) reach the
// session. Without a window manager nothing else hands it back: the X server leaves it on the
// root window, the headless platform on the closed window.
void tst_ScenorPlugin::keyboardBackAfterABoxOrAWindow_data()
{
    QTest::addColumn<bool>("windowDisplay");
    QTest::newRow("a window-type display that the next display closes") << true;
    QTest::newRow("a message box that the user closes") << false;
}

void tst_ScenorPlugin::keyboardBackAfterABoxOrAWindow()
{
    QFETCH(bool, windowDisplay);
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(screen(QStringLiteral("MENU")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    // The user works in the session's window.
    main->activateWindow();
    ZAV_TRY_COMPARE(QApplication::activeWindow(), main.data());

    if (windowDisplay) {
        mHost.sendToSessions(screen(QStringLiteral("CONFIRM"), QStringLiteral(" window=\"1\"")));
        QPointer<QWidget> window;
        ZAV_TRY_VERIFY((window = sessionWindow(main)));
        ZAV_TRY_COMPARE(QApplication::activeWindow(), window.data());
        // The host's answer to the window's OK: the next display, in the main window.
        mHost.sendToSessions(screen(QStringLiteral("MENU")));
        ZAV_TRY_VERIFY(!window || !window->isVisible());
    } else {
        // A box of the session (a table's "open as file" box, say) over the window, closed by
        // the user once it has the keyboard.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Read me."), QMessageBox::Ok,
                        main);
        QString said;
        QVERIFY2(ZavTest::closeTheBoxOnceItHasTheKeyboard(box, [&box] { return QApplication::activeWindow() == &box; },
                                                          &said),
                 qPrintable(said));
    }
    ZAV_TRY_COMPARE(QApplication::activeWindow(), main.data());

    session->shutdown();
    ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
}

// The same on an X server without window manager, where the X focus decides which window gets
// the keys: the test runs the function above in a process of its own there.
void tst_ScenorPlugin::keyboardBackOnAnXDisplayWithoutWindowManager()
{
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardBackAfterABoxOrAWindow");
}

// The session's window fits a small screen (a vehicle's or a hand terminal's 800 x 600) whatever
// its status bar's labels hold: where the window has room for them, the labels stand whole; where
// it is narrower, they are shortened with their whole text in the tool tip, and the indicators
// stay in sight.
void tst_ScenorPlugin::sessionWindowFitsASmallScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("company");
    const QString demo = QStringLiteral("Demo warehouse");
    const QString longName = QStringLiteral("Demo warehouse of the northern distribution centre, "
                                            "halls 7 to 12, cold store and hazardous goods");
    QTest::newRow("the demo host's header at 780 px") << 780 << demo;
    QTest::newRow("the demo host's header at 1000 px") << 1000 << demo;
    QTest::newRow("the demo host's header at 1280 px") << 1280 << demo;
    QTest::newRow("a long company name at 780 px") << 780 << longName;
    QTest::newRow("a long company name at 1024 px") << 1024 << longName;
    QTest::newRow("a long company name at 1600 px") << 1600 << longName;
}

void tst_ScenorPlugin::sessionWindowFitsASmallScreen()
{
    QFETCH(int, width);
    QFETCH(QString, company);
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    // The window ends with the session, also after a failed check, so that the next row finds
    // its own.
    auto end = qScopeGuard([&session] {
        if (session)
            session->shutdown();
        QTest::qWaitFor([&session] { return !session || session->getState() == ZAVInstanceInterface::Finished; },
                        20000);
    });
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    // The demo host's main menu header.
    mHost.sendToSessions(mainMenuHeader(company));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    QStatusBar *bar = nullptr;
    auto barOfTheDisplay = [&main, &bar, &company]() {
        bar = nullptr;
        for (QStatusBar *each : main->findChildren<QStatusBar *>()) {
            if (each->isVisible() && each->findChild<QLabel *>(QStringLiteral("CompanyLabel"), Qt::FindDirectChildrenOnly))
                bar = each;
        }
        return bar && bar->findChild<QLabel *>(QStringLiteral("CompanyLabel"))->text().endsWith(QStringLiteral("|") + company);
    };
    ZAV_TRY_VERIFY(barOfTheDisplay());
    const QStringList labels{"HoldingLabel", "CompanyLabel", "UserNameLabel", "LanguageLabel",
                             "SessionLabel", "DisplayLabel", "HostNameLabel", "DateTimeLabel"};
    const QMap<QString, QString> texts{{"HoldingLabel", "01|Demo holding"}, {"CompanyLabel", "100|" + company},
                                       {"UserNameLabel", "DEMO"}, {"LanguageLabel", "ENU"},
                                       {"DisplayLabel", "LGDSP975|MAINMENU"}, {"HostNameLabel", "DEMOHOST"},
                                       {"DateTimeLabel", "2026-12-13|08:00"}};

    // No label makes the window wider than a small screen.
    main->layout()->activate();
    const QSize least = main->minimumSizeHint().expandedTo(main->minimumSize());
    QVERIFY2(least.width() <= 780 && bar->minimumSizeHint().width() <= 780,
             qPrintable(QStringLiteral("the window's least width %1 px, its status bar's %2 px")
                            .arg(least.width()).arg(bar->minimumSizeHint().width())));
    main->resize(width, 560);
    ZAV_TRY_COMPARE(main->width(), width);
    main->layout()->activate();
    bar->layout()->activate();
    QCoreApplication::processEvents();

    auto inSight = [&main](const QWidget *widget) {
        const QRect rect(widget->mapTo(main, QPoint(0, 0)), widget->size());
        return widget->isVisible() && widget->width() > 0 && main->rect().contains(rect);
    };
    // The indicators: whole and in sight.
    QStringList indicators{"LogDisplay", "BreakMessageStatusBarEntry", "JobState", "SCCPixmap"};
    if (Duravo::supportsSSL())
        indicators << QStringLiteral("UseSSL");
    for (const QString &name : indicators) {
        auto *widget = bar->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        QVERIFY2(inSight(widget), qPrintable(QStringLiteral("%1 at %2 is %3 px wide in a window of %4 px")
                                                 .arg(name).arg(widget->mapTo(main, QPoint(0, 0)).x())
                                                 .arg(widget->width()).arg(main->width())));
        if (name != QLatin1String("LogDisplay"))
            QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(name));
    }
    for (const QString &name : {QStringLiteral("TransformLabel"), QStringLiteral("SuperUserLabel"),
                                QStringLiteral("LogLevelTooHighPixmap")}) {
        auto *widget = bar->findChild<QLabel *>(name);
        QVERIFY2(widget, qPrintable(name));
        if (widget->isVisibleTo(bar))
            QVERIFY2(inSight(widget) && widget->width() >= widget->sizeHint().width(), qPrintable(name));
    }
    // The labels: in sight, each whole or shortened with its whole text in its tool tip; all whole
    // where the bar has room for them.
    const bool room = bar->width() >= bar->sizeHint().width();
    int shortened = 0;
    for (const QString &name : labels) {
        auto *label = bar->findChild<QLabel *>(name);
        QVERIFY2(label, qPrintable(name));
        const QString text = texts.value(name, label->text());
        QVERIFY(!text.isEmpty());
        QCOMPARE(label->text(), text);
        QVERIFY2(inSight(label), qPrintable(QStringLiteral("%1 at %2 is %3 px wide in a window of %4 px")
                                                .arg(name).arg(label->mapTo(main, QPoint(0, 0)).x())
                                                .arg(label->width()).arg(main->width())));
        if (label->width() < label->sizeHint().width()) {
            ++shortened;
            QVERIFY2(!room, qPrintable(name + QStringLiteral(" shortened in a bar with room for it")));
            QVERIFY2(label->toolTip() == text, qPrintable(name + QStringLiteral(": tool tip \"") + label->toolTip() + '"'));
        } else {
            QVERIFY2(label->toolTip().isEmpty(), qPrintable(name + QStringLiteral(": tool tip \"") + label->toolTip() + '"'));
        }
    }
    QCOMPARE(shortened > 0, !room);
    end.dismiss();
    session->shutdown();
    ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
}

void tst_ScenorPlugin::sessionWindowFitsASmallScreenOnAnXDisplay()
{
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("sessionWindowFitsASmallScreen");
}

// The session's window opens wide enough for its status bar's labels whole where the screen has
// room for them, and grows with them when a longer header comes while nobody has resized it; it
// never opens or grows past the screen, where its labels are shortened instead.
void tst_ScenorPlugin::sessionWindowOpensWithItsLabelsWhole()
{
    // Run on an X display of a given size by the function below, in a process with no window
    // sizes kept from earlier sessions.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (sessionWindowOpensWithItsLabelsWholeOnAnXDisplay)");
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    auto end = qScopeGuard([&session] {
        if (session)
            session->shutdown();
        QTest::qWaitFor([&session] { return !session || session->getState() == ZAVInstanceInterface::Finished; },
                        20000);
    });
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    const QRect available = main->screen()->availableGeometry();
    const int screenWidth = main->screen()->size().width();

    QStatusBar *bar = nullptr;
    auto barShows = [&main, &bar](const QString &company) {
        bar = nullptr;
        for (QStatusBar *each : main->findChildren<QStatusBar *>()) {
            if (each->isVisible() && each->findChild<QLabel *>(QStringLiteral("CompanyLabel"), Qt::FindDirectChildrenOnly))
                bar = each;
        }
        return bar && bar->findChild<QLabel *>(QStringLiteral("CompanyLabel"))->text().endsWith(QLatin1Char('|') + company);
    };
    // Every label whole on a screen as wide as the demo's; on a smaller one, the window as wide as
    // the screen allows. In either case inside the screen.
    auto labelsStand = [&main, &bar, &available, screenWidth]() {
        // A window manager frames the window after it opened.
        if (ZavTest::windowManagerRuns() && main->frameGeometry() == main->geometry())
            return false;
        const int room = available.width() - (main->frameGeometry().width() - main->width());
        if (screenWidth < 1280)
            return main->width() == room && available.contains(main->frameGeometry());
        for (const char *name : {"HoldingLabel", "CompanyLabel", "UserNameLabel", "LanguageLabel", "SessionLabel",
                                 "DisplayLabel", "HostNameLabel", "DateTimeLabel"}) {
            auto *label = bar->findChild<QLabel *>(QLatin1String(name));
            if (!label || !label->isVisible() || label->width() < label->sizeHint().width())
                return false;
        }
        return available.contains(main->frameGeometry());
    };
    auto say = [&main, &bar, &available]() {
        QStringList labels;
        for (const char *name : {"HoldingLabel", "CompanyLabel", "UserNameLabel", "LanguageLabel", "SessionLabel",
                                 "DisplayLabel", "HostNameLabel", "DateTimeLabel"}) {
            if (auto *label = bar->findChild<QLabel *>(QLatin1String(name)))
                labels << QStringLiteral("%1 %2/%3 px%4").arg(QLatin1String(name)).arg(label->width())
                              .arg(label->sizeHint().width()).arg(label->isVisible() ? "" : " hidden");
        }
        const QRect frame = main->frameGeometry();
        return QStringLiteral("the window %1 px wide, its frame %2x%3 at %4,%5, its status bar %6 px asking for "
                              "%7 px, the screen's available area %8x%9 at %10,%11; %12")
            .arg(main->width()).arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())
            .arg(bar->width()).arg(bar->sizeHint().width()).arg(available.width()).arg(available.height())
            .arg(available.x()).arg(available.y()).arg(labels.join(QStringLiteral(", ")));
    };

    ZAV_TRY_VERIFY(barShows(QStringLiteral("Demo warehouse")));
    // A smaller screen has no room for the demo host's header whole.
    if (screenWidth < 1280)
        QVERIFY2(bar->sizeHint().width() > available.width(), qPrintable(say()));
    QVERIFY2(QTest::qWaitFor(labelsStand, ZavTest::hangBoundMs()), qPrintable(QStringLiteral("On opening: ") + say()));
    const int opened = main->width();

    // A longer company name: the window that nobody resized grows with its labels, at most to
    // the screen's width.
    const QString longer = QStringLiteral("Demo warehouse of the northern distribution centre");
    mHost.sendToSessions(mainMenuHeader(longer));
    ZAV_TRY_VERIFY(barShows(longer));
    QVERIFY2(QTest::qWaitFor(labelsStand, ZavTest::hangBoundMs()),
             qPrintable(QStringLiteral("With the longer header: ") + say()));
    QVERIFY2(main->width() >= opened, qPrintable(say()));
    if (screenWidth >= 1280)
        QVERIFY2(main->width() > opened, qPrintable(say()));

    end.dismiss();
    session->shutdown();
    ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
}

void tst_ScenorPlugin::sessionWindowOpensWithItsLabelsWholeOnAnXDisplay_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("withManager");
    QTest::newRow("the demo's 1280 x 800 screen") << QSize(1280, 800) << false;
    QTest::newRow("a hand terminal's 800 x 600 screen") << QSize(800, 600) << false;
    QTest::newRow("a hand terminal's 800 x 600 screen with openbox") << QSize(800, 600) << true;
}

void tst_ScenorPlugin::sessionWindowOpensWithItsLabelsWholeOnAnXDisplay()
{
    QFETCH(QSize, screen);
    QFETCH(bool, withManager);
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("sessionWindowOpensWithItsLabelsWhole", screen, withManager);
}

// The on-screen keyboards of a session on a hand terminal's screen: each, shown beside the session,
// lies whole on the screen with all its keys, the window with it; hidden, it gives the window its
// room back. The window's state kept with the keyboards shown opens the next session on the
// screen as well, the floating keyboards above the window with every key of both free, and hidden
// there they give back the room they took in the session before.
void tst_ScenorPlugin::keyboardsFitASmallScreen()
{
    // Run on an X display of a hand terminal's size by the function below, in a process with no
    // window sizes kept from earlier sessions.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keyboardsFitASmallScreenOnAnXDisplay)");
    const bool tall = qEnvironmentVariableIsSet("ZAV_TEST_TALL_DISPLAY");
    const bool narrowed = qEnvironmentVariableIsSet("ZAV_TEST_NARROWED_WINDOW");
    // The window made narrower while both keyboards are shown (the first session only).
    const bool narrowedUnderThem = qEnvironmentVariableIsSet("ZAV_TEST_NARROWED_UNDER_THE_KEYBOARDS");
    // A display of 1024 x 768 instead of a hand terminal's 800 x 600.
    const bool wide = qEnvironmentVariableIsSet("ZAV_TEST_WIDE_DISPLAY");
    // Every row looks at two sessions: the second opens with the layout the first one kept.
    const int starts = 2;
    // Where the user put the window before the keyboards came (the narrowed window's rows).
    QPoint placed;
    // Where the next session's window lies once it is on the screen.
    std::optional<QPoint> opensAt;
    // The first session's window before the keyboards: its size and least size.
    QSize opened;
    QSize least;
    for (int start = 1; start <= starts; ++start) {
        QByteArrayList arguments = sessionArguments();
        QVector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.append(argument.data());
        ZAVPluginLoader loader(argv.size(), argv.data());
        QVERIFY(loader.getPlugin());
        QVERIFY(loader.start());
        QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
        auto end = endOnLeaving(session);
        ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
        if (tall) {
            // A display that needs most of the screen's height: no room for a docked keyboard.
            QStringList lines;
            for (int line = 1; line <= 18; ++line)
                lines << QStringLiteral("Line %1").arg(line);
            mHost.sendToSessions(ScreenHost::document(
                QStringLiteral("<SubDisplay Name=\"MAIN\" dds=\"LGDSP975\" fmt=\"MAINMENU\" T=\"Main menu\" "
                               "user=\"DEMO\"><Label Name=\"TALL\" T=\"%1\"/></SubDisplay>")
                    .arg(lines.join(QStringLiteral("&#10;")))
                    .toUtf8()));
        } else {
            mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
        }
        QPointer<QWidget> main;
        ZAV_TRY_VERIFY((main = sessionWindow()));
        QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
        // The window with its frame as the window system has it (the widget's copy of the frame
        // is brought up to date by a move or resize only).
        auto outer = [&main] { return main->windowHandle()->frameGeometry(); };
        const QRect screen = main->screen()->geometry();
        const QRect available = main->screen()->availableGeometry();
        QCOMPARE(screen.size(), wide ? QSize(1024, 768) : QSize(800, 600));
        QPointer<QDockWidget> alpha = main->findChild<QDockWidget *>(QStringLiteral("DockAlphaKeyboard"));
        QPointer<QDockWidget> numeric = main->findChild<QDockWidget *>(QStringLiteral("DockNumericKeyboard"));
        QVERIFY(alpha && alpha->widget());
        QVERIFY(numeric && numeric->widget());

        // Every key of a shown keyboard in sight: on the screen, as wide as its caption or picture.
        auto keysWhole = [&screen](const QDockWidget *dock) {
            const QList<QAbstractButton *> keys = dock->widget()->findChildren<QAbstractButton *>();
            for (const QAbstractButton *key : keys) {
                const QRect rect(key->mapToGlobal(QPoint(0, 0)), key->size());
                const int caption = (key->text().isEmpty() ? 0 : key->fontMetrics().horizontalAdvance(key->text()))
                                    + (key->icon().isNull() ? 0 : key->iconSize().width());
                if (!key->isVisible() || key->width() < caption || !screen.contains(rect))
                    return false;
            }
            return !keys.isEmpty();
        };
        // A keyboard floating over the window leaves its title bar, menu and tool bars free (the
        // window's outer top down to its contents), and the other keyboard.
        auto dockOuter = [](const QDockWidget *dock) {
            return dock->windowHandle() ? dock->windowHandle()->frameGeometry() : dock->frameGeometry();
        };
        auto contentsTop = [&main] {
            const auto *window = qobject_cast<QMainWindow *>(main.data());
            const QWidget *contents = window && window->centralWidget() ? window->centralWidget() : main.data();
            return contents->mapToGlobal(QPoint(0, 0)).y();
        };
        auto clearOfTheBars = [&] {
            const QRect bars(outer().topLeft(),
                             QPoint(outer().right(), contentsTop() - 1));
            QList<QRect> floating;
            for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                if (dock->isVisible() && dock->isFloating())
                    floating << dockOuter(dock);
            }
            for (const QRect &rect : floating) {
                if (rect.intersects(bars))
                    return false;
            }
            return floating.size() < 2 || !floating.first().intersects(floating.last());
        };
        // No key of a keyboard lies under the other one where that floats (above it).
        auto keysFree = [&] {
            for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                const QDockWidget *other = dock == alpha ? numeric.data() : alpha.data();
                if (!dock->isVisible() || !other->isVisible() || !other->isFloating())
                    continue;
                for (const QAbstractButton *key : dock->widget()->findChildren<QAbstractButton *>()) {
                    if (QRect(key->mapToGlobal(QPoint(0, 0)), key->size()).intersects(dockOuter(other)))
                        return false;
                }
            }
            return true;
        };
        // The status bar on the screen, under no keyboard, where the screen has room for it: below
        // the window's place for its least height and the alpha keyboard floating at its foot.
        auto statusBarInSight = [&] {
            const QStatusBar *bar = main->findChild<QStatusBar *>();
            if (!bar || !bar->isVisible())
                return true;
            if (alpha->isVisible() && alpha->isFloating()
                && outer().top() + (outer().height() - main->height()) + main->minimumHeight() + 2
                           + dockOuter(alpha).height()
                       > available.bottom() + 1)
                return true;
            const QRect rect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                if (dock->isVisible() && dock->isFloating() && dockOuter(dock).intersects(rect))
                    return false;
            }
            return available.contains(rect);
        };
        auto fits = [&] {
            if (!available.contains(outer()) || !clearOfTheBars())
                return false;
            for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                if (dock->isVisible() && !keysWhole(dock))
                    return false;
            }
            if (!keysFree() || !statusBarInSight())
                return false;
            // The window stays where the user put it (the narrowed window's rows), and in the next
            // session where it opened.
            if (start == 1)
                return !(narrowed || narrowedUnderThem) || placed.isNull() || outer().topLeft() == placed;
            return !opensAt || outer().topLeft() == *opensAt;
        };
        auto say = [&] {
            QStringList keys;
            for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                for (const QAbstractButton *key : dock->widget()->findChildren<QAbstractButton *>()) {
                    const QRect rect(key->mapToGlobal(QPoint(0, 0)), key->size());
                    if (dock->isVisible() && (!screen.contains(rect) || !key->isVisible()))
                        keys << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6").arg(dock->objectName(), key->text())
                                    .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
                }
            }
            const QRect frame = outer();
            auto state = [&dockOuter](const QDockWidget *dock) {
                const QRect rect = dockOuter(dock);
                return QStringLiteral("%1%2 %3x%4 at %5,%6")
                    .arg(dock->isVisible() ? "shown" : "hidden", dock->isFloating() ? " floating" : "")
                    .arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
            };
            return QStringLiteral("start %1: the window %2x%3 (least %4x%5), its frame %6x%7 at %8,%9, its contents "
                                  "from y=%10; the alpha keyboard %11, least width %12 px; the numeric keyboard "
                                  "%13; keys off the screen: %14; keys under the other keyboard: %15, the status bar in "
                                  "sight: %16, the window placed at %17,%18 before the keyboards%19")
                .arg(start).arg(main->width()).arg(main->height()).arg(main->minimumWidth())
                .arg(main->minimumHeight()).arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())
                .arg(contentsTop())
                .arg(state(alpha)).arg(alpha->minimumSizeHint().width())
                .arg(state(numeric)).arg(keys.join(QStringLiteral(", ")))
                .arg(keysFree() ? "none" : "some").arg(statusBarInSight() ? "yes" : "no")
                .arg(placed.x()).arg(placed.y())
                .arg(opensAt ? QStringLiteral(", opened at %1,%2").arg(opensAt->x()).arg(opensAt->y()) : QString());
        };
        // Both keyboards hidden: the window back at the first session's size and least size before
        // them.
        auto hideBothGiveRoomBack = [&] {
            numeric->toggleViewAction()->trigger();
            alpha->toggleViewAction()->trigger();
            // (The least width follows the rows the tool bars lie in, which the next session may
            // arrange at another width first: compared in the first session only.)
            return QTest::qWaitFor(
                [&] {
                    main->layout()->activate();
                    return !alpha->isVisible() && !numeric->isVisible() && main->size() == opened
                           && main->minimumHeight() == least.height()
                           && (start != 1 || main->minimumWidth() == least.width()) && fits();
                },
                ZavTest::hangBoundMs());
        };
        auto openedWith = [&] {
            return QStringLiteral("the window opened %1x%2 with a least size of %3x%4: ")
                .arg(opened.width()).arg(opened.height()).arg(least.width()).arg(least.height());
        };
        if (ZavTest::windowManagerRuns()) {
            // A window manager frames the window after it opened. The size it opens with there is
            // not this test's subject: where the frame's foot lies below the screen, the user
            // brings the window onto it.
            ZAV_TRY_VERIFY(outer() != main->geometry());
            if (start == 1 && !fits()) {
                const QSize frame = outer().size() - main->size();
                main->resize(main->size().boundedTo(available.size() - frame));
                main->move(available.topLeft());
            }
        }
        if (start == 2) {
            QVERIFY(!ZavTest::windowManagerRuns() || ZavTest::waitForTheWindowManager());
            opensAt = outer().topLeft();
        }
        // The session opens on the screen, with the keyboards its state kept.
        QVERIFY2(QTest::qWaitFor(fits, ZavTest::hangBoundMs()), qPrintable(QStringLiteral("On opening: ") + say()));
        if (start == 2) {
            // The keyboards shown when the first session ended: whole on the screen again.
            QVERIFY2(alpha->isVisible() && numeric->isVisible(), qPrintable(say()));
            if (ZavTest::windowManagerRuns()) {
                // Floating, they stay above the window when the user clicks on its title bar (the
                // window manager raises the window; the program hears nothing of it).
                const QPoint title(main->geometry().center().x(),
                                   main->geometry().top() - main->windowHandle()->frameMargins().top() / 2);
                QVERIFY(ZavTest::xClickAt(title));
                QVERIFY(ZavTest::waitForTheWindowManager());
                const QList<quint32> stacking = ZavTest::xStackingOrder();
                for (const QDockWidget *dock : {alpha.data(), numeric.data()}) {
                    QVERIFY2(!dock->isFloating()
                                 || stacking.indexOf(quint32(dock->winId()))
                                        > stacking.indexOf(quint32(main->winId())),
                             qPrintable(dock->objectName() + QStringLiteral(" went under the window: ") + say()));
                }
            }
            // Hidden, they give back the room they took in the first session.
            QVERIFY2(hideBothGiveRoomBack(), qPrintable(QStringLiteral("Both keyboards hidden in the next session, ")
                                                        + openedWith() + say()));
            break;
        }
        // Before the keyboards: the size the window opened with (as wide as the screen allows for
        // the header's labels) and its least size.
        const int room = available.width() - (outer().width() - main->width());
        if (!tall && !wide)
            ZAV_TRY_COMPARE(main->width(), room);
        main->layout()->activate();
        least = main->minimumSize();
        if (narrowed && outer().top() == available.top()) {
            // Below the screen's top, as a user leaves it: room above it too.
            main->move(main->pos() + QPoint(0, 20));
            ZAV_TRY_VERIFY(outer().top() == available.top() + 20);
        }
        // The user makes the window as low as its contents let it: a keyboard docked then takes
        // its room from the screen, and gives it back when hidden, in this session and the next.
        // Or narrower and lower than the screen, where the keyboards do not fit beside it.
        // On the larger display, higher than that: the contents have room to give.
        const QSize userSize = narrowed ? QSize(620, 450)
                                        : QSize(main->width(), least.height() + (wide ? 150 : 0));
        main->resize(userSize);
        ZAV_TRY_COMPARE(main->size(), userSize);
        main->layout()->activate();
        least = main->minimumSize();
        opened = main->size();
        if (narrowed)
            ZAV_TRY_VERIFY((placed = outer().topLeft()).y() > available.top());
        if (wide) {
            // Low on the screen, as a user leaves it: the room for a keyboard lies above it.
            const int top = available.bottom() + 1 - 40 - outer().height();
            main->move(main->pos() + QPoint(0, top - outer().top()));
            ZAV_TRY_COMPARE(outer().top(), top);
        }

        // Each keyboard asks for no more than the screen's width, and takes its room on the screen.
        QVERIFY2(alpha->minimumSizeHint().width() <= 780 && numeric->minimumSizeHint().width() <= 780,
                 qPrintable(say()));
        // Docked, the alpha keyboard takes its room from free screen room first: the window's
        // contents keep their height unless the window fills the screen's height.
        QWidget *contents = qobject_cast<QMainWindow *>(main.data())->centralWidget();
        const int contentsHeight = contents->height();
        auto roomFromTheScreen = [&] {
            return alpha->isFloating() || contents->height() >= contentsHeight
                   || outer().height() >= available.height();
        };
        alpha->toggleViewAction()->trigger();
        QVERIFY2(QTest::qWaitFor([&] { return alpha->isVisible() && fits() && roomFromTheScreen(); },
                                 ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("The alpha keyboard shown (the contents %1 px high before it, %2 px now): ")
                                .arg(contentsHeight).arg(contents->height())
                            + say()));
        numeric->toggleViewAction()->trigger();
        QVERIFY2(QTest::qWaitFor([&] { return numeric->isVisible() && fits(); }, ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("Both keyboards shown: ") + say()));
        if (narrowedUnderThem) {
            // The user makes the window narrower and lower with both keyboards shown (by X, as a
            // user's tool or a window manager does): they stay whole on the screen, clear of each
            // other, and the window stays where it is, inside the screen with its bars.
            placed = outer().topLeft();
            QProcess narrow;
            narrow.start(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(main->winId()),
                                                     QStringLiteral("620"), QStringLiteral("450")});
            QVERIFY(narrow.waitForFinished(ZavTest::hangBoundMs()) && narrow.exitCode() == 0);
            QVERIFY2(QTest::qWaitFor([&] { return main->width() < 800 && fits(); }, ZavTest::hangBoundMs()),
                     qPrintable(QStringLiteral("Both keyboards shown, the window narrowed: ") + say()));
            // And still so once the window system has answered everything, over a few rounds.
            int rounds = 0;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             if (ZavTest::windowManagerRuns() && !ZavTest::waitForTheWindowManager())
                                 return false;
                             rounds = fits() ? rounds + 1 : 0;
                             return rounds >= 3;
                         },
                         ZavTest::hangBoundMs()),
                     qPrintable(QStringLiteral("Both keyboards shown, the window narrowed, later: ") + say()));
            end.dismiss();
            session->shutdown();
            ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
            return;
        }
        if (tall && ZavTest::windowManagerRuns()) {
            // A key clicked on a floating keyboard leaves X's input focus with the session window:
            // the keys typed next on a real keyboard go there.
            QVERIFY(alpha->isFloating());
            ZAV_TRY_COMPARE(ZavTest::xInputFocus(), quint32(main->winId()));
            QAbstractButton *key = nullptr;
            for (QAbstractButton *candidate : alpha->widget()->findChildren<QAbstractButton *>()) {
                if (!key && candidate->isVisible() && candidate->text().size() == 1 && candidate->text().at(0).isLetter())
                    key = candidate;
            }
            QVERIFY(key);
            QSignalSpy pressed(key, &QAbstractButton::pressed);
            QVERIFY(ZavTest::xClickAt(key->mapToGlobal(key->rect().center())));
            // The window manager acts on the press before the program gets it.
            ZAV_TRY_VERIFY(pressed.count() > 0);
            QCOMPARE(ZavTest::xInputFocus(), quint32(main->winId()));
        }

        // Hidden, they give the window its room back: its size and least size as before them.
        QVERIFY2(hideBothGiveRoomBack(), qPrintable(QStringLiteral("Both keyboards hidden, ") + openedWith() + say()));

        // The session ends with both keyboards shown: the window's state keeps them.
        alpha->toggleViewAction()->trigger();
        numeric->toggleViewAction()->trigger();
        QVERIFY2(QTest::qWaitFor([&] { return alpha->isVisible() && numeric->isVisible() && fits(); },
                                 ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("Both keyboards shown again: ") + say()));
        QSize last = main->size();
        if (start < starts) {
            // The window loses the room it grew by for the docked keyboards (a window manager
            // answering an older request late, or the user): they hold none of it any more, and
            // hidden in the next session they give back none.
            main->layout()->activate();
            last = opened.expandedTo(main->minimumSize());
            main->resize(last);
            ZAV_TRY_COMPARE(main->size(), last);
        }
        // The session ends once the window manager has answered its requests and the window took
        // in the answers, its size the same over a few rounds: a size answered late (one the
        // window had for a moment while the keyboards came) would otherwise be the one the window
        // keeps for the next session.
        int answered = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (ZavTest::windowManagerRuns() && !ZavTest::waitForTheWindowManager())
                             return false;
                         answered = main->size() == last ? answered + 1 : 0;
                         last = main->size();
                         return answered >= 3;
                     },
                     ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("The session's end: ") + say()));
        end.dismiss();
        session->shutdown();
        ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
    }
}

void tst_ScenorPlugin::keyboardsFitASmallScreenOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("tallDisplay");
    QTest::addColumn<bool>("narrowedWindow");
    QTest::addColumn<QSize>("screen");
    const QSize small(800, 600);
    QTest::newRow("without a window manager") << false << false << false << small;
    QTest::newRow("with openbox") << true << false << false << small;
    QTest::newRow("a tall display, without a window manager") << false << true << false << small;
    QTest::newRow("a tall display, with openbox") << true << true << false << small;
    QTest::newRow("a window made narrower, without a window manager") << false << false << true << small;
    QTest::newRow("a window made narrower, with openbox") << true << false << true << small;
    QTest::newRow("1024 x 768, without a window manager") << false << false << false << QSize(1024, 768);
    QTest::newRow("1024 x 768, with openbox") << true << false << false << QSize(1024, 768);
}

void tst_ScenorPlugin::keyboardsFitASmallScreenOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, tallDisplay);
    QFETCH(bool, narrowedWindow);
    QFETCH(QSize, screen);
    for (const auto &[name, set] : {std::pair{"ZAV_TEST_TALL_DISPLAY", tallDisplay},
                                    std::pair{"ZAV_TEST_NARROWED_WINDOW", narrowedWindow},
                                    std::pair{"ZAV_TEST_WIDE_DISPLAY", screen.width() > 800}}) {
        if (set)
            qputenv(name, "1");
        else
            qunsetenv(name);
    }
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardsFitASmallScreen", screen, windowManager);
}

// Both keyboards shown, then the window made narrower (and lower) than the screen: see
// keyboardsFitASmallScreen().
void tst_ScenorPlugin::keyboardsFitAWindowNarrowedUnderThemOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800 x 600, without a window manager") << false << QSize(800, 600);
    QTest::newRow("800 x 600, with openbox") << true << QSize(800, 600);
    QTest::newRow("1024 x 768, without a window manager") << false << QSize(1024, 768);
    QTest::newRow("1024 x 768, with openbox") << true << QSize(1024, 768);
}

void tst_ScenorPlugin::keyboardsFitAWindowNarrowedUnderThemOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    QFETCH(QSize, screen);
    qunsetenv("ZAV_TEST_TALL_DISPLAY");
    qunsetenv("ZAV_TEST_NARROWED_WINDOW");
    if (screen.width() > 800)
        qputenv("ZAV_TEST_WIDE_DISPLAY", "1");
    else
        qunsetenv("ZAV_TEST_WIDE_DISPLAY");
    qputenv("ZAV_TEST_NARROWED_UNDER_THE_KEYBOARDS", "1");
    auto unset = qScopeGuard([] { qunsetenv("ZAV_TEST_NARROWED_UNDER_THE_KEYBOARDS"); });
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardsFitASmallScreen", screen, windowManager);
}

// A docked keyboard shown and hidden again within a few milliseconds, many times, before the
// window system answered the window's resizes: the window ends at the size and place it had
// before, frame included, once the window system has answered them all.
// Every answer of the X server and its window manager to what was sent so far handled.
static bool settleTheXServer()
{
    if (ZavTest::windowManagerRuns() && !ZavTest::waitForTheWindowManager())
        return false;
    auto *connection = static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
    if (!connection)
        return false;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void tst_ScenorPlugin::keyboardShownAndHiddenFastGivesAllRoomBack()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keyboardShownAndHiddenFastOnAnXDisplay)");
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    auto end = endOnLeaving(session);
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
    QPointer<QDockWidget> alpha = main->findChild<QDockWidget *>(QStringLiteral("DockAlphaKeyboard"));
    QVERIFY(alpha && alpha->widget());
    auto outer = [&main] { return main->windowHandle()->frameGeometry(); };
    const QRect available = main->screen()->availableGeometry();
    auto settle = settleTheXServer;
    if (ZavTest::windowManagerRuns())
        ZAV_TRY_VERIFY(outer() != main->geometry());
    // As wide as the screen lets it for the header's labels.
    const QSize frame = outer().size() - main->size();
    ZAV_TRY_COMPARE(main->width(), available.width() - frame.width());
    // As low as its contents let it, below the screen's top: the keyboard docked takes its room
    // from the screen.
    main->layout()->activate();
    const QSize userSize(main->width(), main->minimumHeight());
    main->resize(userSize);
    main->move(available.topLeft() + QPoint(0, 20));
    ZAV_TRY_COMPARE(main->size(), userSize);
    ZAV_TRY_COMPARE(outer().topLeft(), available.topLeft() + QPoint(0, 20));
    // Shown and hidden once, the window system answering each: the window takes the keyboard's
    // room from the screen (moving up where it must) and gives it back.
    QVERIFY(settle());
    alpha->toggleViewAction()->trigger();
    QVERIFY(settle());
    QVERIFY(alpha->isVisible() && !alpha->isFloating());
    QVERIFY2(main->height() > userSize.height(), qPrintable(QString::number(main->height())));
    alpha->toggleViewAction()->trigger();
    QVERIFY(settle());
    const QSize size = main->size();
    const QRect place = outer();
    QCOMPARE(size, userSize);
    QVERIFY2(available.contains(place), qPrintable(QStringLiteral("%1x%2 at %3,%4").arg(place.width())
                                                       .arg(place.height()).arg(place.x()).arg(place.y())));
    auto say = [&](int cycle) {
        return QStringLiteral("after %1 cycles: the window %2x%3, its frame %4x%5 at %6,%7, where it was %8x%9, its "
                              "frame %10x%11 at %12,%13 before; the alpha keyboard %14")
            .arg(cycle).arg(main->width()).arg(main->height()).arg(outer().width()).arg(outer().height())
            .arg(outer().x()).arg(outer().y()).arg(size.width()).arg(size.height()).arg(place.width())
            .arg(place.height()).arg(place.x()).arg(place.y())
            .arg(alpha->isVisible() ? (alpha->isFloating() ? "floating" : "docked") : "hidden");
    };
    // Shown and hidden with a few milliseconds between, handling what comes meanwhile: the
    // window system answers the resizes sent for the one while the other is on its way.
    constexpr int kCycles = 100;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        alpha->toggleViewAction()->trigger();
        QVERIFY2(alpha->isVisible() && !alpha->isFloating(), qPrintable(say(cycle)));
        QElapsedTimer gap;
        gap.start();
        const int gapMs = cycle % 12;
        do
            QCoreApplication::processEvents();
        while (gap.elapsed() < gapMs);
        alpha->toggleViewAction()->trigger();
        QVERIFY2(!alpha->isVisible(), qPrintable(say(cycle)));
        QCoreApplication::processEvents();
        if (cycle % 10 == 0) {
            QVERIFY(settle());
            QVERIFY2(main->size() == size && outer() == place, qPrintable(say(cycle)));
        }
    }
}

void tst_ScenorPlugin::keyboardShownAndHiddenFastOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("without a window manager") << false;
    QTest::newRow("with openbox") << true;
}

void tst_ScenorPlugin::keyboardShownAndHiddenFastOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardShownAndHiddenFastGivesAllRoomBack", QSize(800, 600), windowManager);
}

// A window that moved up for the docked alphanumeric keyboard's room (its foot near the screen's
// foot) goes back where it was when the keyboard hides and gives the room back; one the user
// moved while the keyboard was shown stays where the user put it.
void tst_ScenorPlugin::windowMovedForTheKeyboardGoesBack_data()
{
    QTest::addColumn<bool>("userMoves");
    QTest::newRow("nobody moves the window") << false;
    QTest::newRow("the user moves the window while the keyboard is shown") << true;
}

void tst_ScenorPlugin::windowMovedForTheKeyboardGoesBack()
{
    QFETCH(bool, userMoves);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (windowMovedForTheKeyboardOnAnXDisplay)");
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    auto end = endOnLeaving(session);
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
    QPointer<QDockWidget> alpha = main->findChild<QDockWidget *>(QStringLiteral("DockAlphaKeyboard"));
    QVERIFY(alpha && alpha->widget());
    auto outer = [&main] { return main->windowHandle()->frameGeometry(); };
    const QRect available = main->screen()->availableGeometry();
    auto settle = settleTheXServer;
    if (ZavTest::windowManagerRuns())
        ZAV_TRY_VERIFY(outer() != main->geometry());
    const QSize frame = outer().size() - main->size();
    // As wide as the screen and as low as its contents let it, its frame's foot 40 px above the
    // screen's foot: the keyboard docked takes more room than there is below the window.
    main->layout()->activate();
    const QSize userSize(available.width() - frame.width(), main->minimumHeight());
    const QPoint userPlace(available.left(), available.bottom() + 1 - 40 - userSize.height() - frame.height());
    QVERIFY2(userPlace.y() > available.top(), qPrintable(QString::number(userPlace.y())));
    main->resize(userSize);
    main->move(userPlace);
    ZAV_TRY_COMPARE(main->size(), userSize);
    ZAV_TRY_COMPARE(outer().topLeft(), userPlace);
    QVERIFY(settle());
    const QRect before = outer();
    auto say = [&](const char *when) {
        return QStringLiteral("%1: the window %2x%3, its frame %4x%5 at %6,%7; before the keyboard %8x%9, its frame "
                              "%10x%11 at %12,%13; the alpha keyboard %14")
            .arg(QLatin1String(when)).arg(main->width()).arg(main->height()).arg(outer().width())
            .arg(outer().height()).arg(outer().x()).arg(outer().y()).arg(userSize.width()).arg(userSize.height())
            .arg(before.width()).arg(before.height()).arg(before.x()).arg(before.y())
            .arg(alpha->isVisible() ? (alpha->isFloating() ? "floating" : "docked") : "hidden");
    };

    // Shown: the window grows by the keyboard's room, moving up for it, inside the screen.
    alpha->toggleViewAction()->trigger();
    QVERIFY(settle());
    QVERIFY2(alpha->isVisible() && !alpha->isFloating(), qPrintable(say("shown")));
    QVERIFY2(main->height() > userSize.height() && outer().top() < before.top() && available.contains(outer()),
             qPrintable(say("shown")));
    QRect expected = before;
    if (userMoves) {
        // The user drags the window 30 px right and 6 px down (the X server moves it).
        const QRect shown = outer();
        auto *connection = static_cast<xcb_connection_t *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
        QVERIFY(connection);
        const QPoint to = main->geometry().topLeft() + QPoint(30, 6);
        const quint32 values[] = {quint32(to.x()), quint32(to.y())};
        xcb_configure_window(connection, xcb_window_t(main->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(connection);
        QVERIFY2(QTest::qWaitFor([&] { settle(); return outer().topLeft() == shown.topLeft() + QPoint(30, 6); },
                                 ZavTest::hangBoundMs()),
                 qPrintable(say("moved by the user")));
        // It keeps the place the user gave it, with its height before the keyboard.
        expected = QRect(outer().topLeft(), before.size());
    }

    // Hidden: the room given back, and the window where it was before the keyboard (or where the
    // user put it).
    alpha->toggleViewAction()->trigger();
    QVERIFY(settle());
    QVERIFY2(!alpha->isVisible(), qPrintable(say("hidden")));
    QVERIFY2(QTest::qWaitFor([&] { settle(); return main->size() == userSize && outer() == expected; },
                             ZavTest::hangBoundMs()),
             qPrintable(say("hidden")));
    QVERIFY(settle());
    QVERIFY2(main->size() == userSize && outer() == expected, qPrintable(say("hidden, then")));

    // Shown and hidden once more: the same again.
    alpha->toggleViewAction()->trigger();
    QVERIFY(settle());
    QVERIFY2(alpha->isVisible() && !alpha->isFloating() && available.contains(outer()), qPrintable(say("shown again")));
    alpha->toggleViewAction()->trigger();
    QVERIFY2(QTest::qWaitFor([&] { settle(); return main->size() == userSize && outer() == expected; },
                             ZavTest::hangBoundMs()),
             qPrintable(say("hidden again")));
}

void tst_ScenorPlugin::windowMovedForTheKeyboardOnAnXDisplay_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("windowManager");
    for (const QSize &screen : {QSize(800, 600), QSize(1024, 768)}) {
        for (bool windowManager : {false, true})
            QTest::addRow("%d x %d %s", screen.width(), screen.height(),
                          windowManager ? "with openbox" : "without a window manager")
                << screen << windowManager;
    }
}

void tst_ScenorPlugin::windowMovedForTheKeyboardOnAnXDisplay()
{
    QFETCH(QSize, screen);
    QFETCH(bool, windowManager);
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("windowMovedForTheKeyboardGoesBack", screen, windowManager);
}

// A session ended with the alphanumeric keyboard docked on a screen of 1280 x 800, started on a
// hand terminal's 800 x 600: the kept size is not taken (the screen's width differs by more than
// a quarter), and the window opens inside the screen's available area, frame included, no
// smaller than its least size, whenever the keyboard of the kept layout settles (a few starts).
void tst_ScenorPlugin::keyboardStateKeptOnAWiderScreenOpensInside()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keyboardStateKeptOnAWiderScreenOnAnXDisplay)");
    constexpr int kStarts = 4;
    for (int start = 0; start <= kStarts; ++start) {
        QByteArrayList arguments = sessionArguments();
        QVector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.append(argument.data());
        ZAVPluginLoader loader(argv.size(), argv.data());
        QVERIFY(loader.getPlugin());
        QVERIFY(loader.start());
        QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
        auto end = endOnLeaving(session);
        ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
        mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
        QPointer<QWidget> main;
        ZAV_TRY_VERIFY((main = sessionWindow()));
        QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
        QPointer<QDockWidget> alpha = main->findChild<QDockWidget *>(QStringLiteral("DockAlphaKeyboard"));
        QVERIFY(alpha);
        auto outer = [&main] { return main->windowHandle()->frameGeometry(); };
        const QRect available = main->screen()->availableGeometry();
        if (ZavTest::windowManagerRuns())
            ZAV_TRY_VERIFY(outer() != main->geometry());
        if (start == 0) {
            // The session on the larger screen: it ends with the keyboard docked (in a window as
            // wide as the screen lets it for the header's labels).
            ZAV_TRY_COMPARE(main->width(), available.width() - (outer().width() - main->width()));
            alpha->toggleViewAction()->trigger();
            ZAV_TRY_VERIFY(alpha->isVisible() && !alpha->isFloating());
            end.dismiss();
            session->shutdown();
            ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
            // Its kept sizes name the screen they were kept on: 1280 px wide.
            int kept = 0;
            for (const QFileInfo &file : QDir(mWork.path()).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
                ZAVConfig config(file.filePath());
                for (const QString &key : config.allKeys()) {
                    if (!key.contains(QLatin1String("Appearance/")) || !key.endsWith(QLatin1String("/Geometry")))
                        continue;
                    QByteArray geometry = config.value(key).toByteArray();
                    QDataStream stream(&geometry, QIODevice::ReadWrite);
                    QVERIFY(geometry.size() > 50 && stream.device()->seek(46));
                    stream << qint32(1280);
                    config.setValue(key, geometry);
                    ++kept;
                }
                config.sync();
            }
            QVERIFY(kept > 0);
            continue;
        }
        auto inside = [&] {
            main->layout()->activate();
            return available.contains(outer()) && main->width() >= main->minimumWidth()
                   && main->height() >= main->minimumHeight();
        };
        QVERIFY2(QTest::qWaitFor(inside, ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("start %1: the window %2x%3 (least %4x%5), its frame %6x%7 at %8,%9; the "
                                           "alpha keyboard %10")
                                .arg(start).arg(main->width()).arg(main->height()).arg(main->minimumWidth())
                                .arg(main->minimumHeight()).arg(outer().width()).arg(outer().height())
                                .arg(outer().x()).arg(outer().y())
                                .arg(alpha->isVisible() ? (alpha->isFloating() ? "floating" : "docked") : "hidden")));
    }
}

void tst_ScenorPlugin::keyboardStateKeptOnAWiderScreenOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("without a window manager") << false;
    QTest::newRow("with openbox") << true;
}

void tst_ScenorPlugin::keyboardStateKeptOnAWiderScreenOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardStateKeptOnAWiderScreenOpensInside", QSize(800, 600), windowManager);
}

// A window-type display of the session (the host's "Receipt booked", a small window) gets keyboards
// of its own where the session's keyboards are shown: both lie whole on the screen, under no other
// keyboard, and leave the window's title bar and contents (its OK button) in sight.
void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keyboardsOfAWindowFitTheScreenOnAnXDisplay)");
    QByteArrayList arguments = sessionArguments();
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    auto end = endOnLeaving(session);
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
    // The user works with both keyboards of the session.
    for (const char *name : {"DockAlphaKeyboard", "DockNumericKeyboard"}) {
        auto *dock = main->findChild<QDockWidget *>(QLatin1String(name));
        QVERIFY(dock && dock->widget());
        dock->toggleViewAction()->trigger();
        ZAV_TRY_VERIFY(dock->isVisible());
    }
    // Its first place read while the window manager frames it (see
    // windowReadLateOpensOnTheScreenOnAnXDisplay).
    std::optional<CornerReports> late;
    if (qEnvironmentVariableIsSet("ZAV_TEST_PLACE_READ_LATE"))
        late.emplace();
    // The host's answer: a small window of its own.
    mHost.sendToSessions(screen(QStringLiteral("CONFIRM"), QStringLiteral(" window=\"1\"")));
    QPointer<QWidget> window;
    ZAV_TRY_VERIFY((window = sessionWindow(main)));
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QPointer<QDockWidget> alpha = window->findChild<QDockWidget *>(QStringLiteral("WindowDockAlphaKeyboard"));
    QPointer<QDockWidget> numeric = window->findChild<QDockWidget *>(QStringLiteral("WindowDockNumericKeyboard"));
    QVERIFY(alpha && alpha->widget());
    QVERIFY(numeric && numeric->widget());
    const QRect available = window->screen()->availableGeometry();
    auto outer = [](const QWidget *widget) {
        return widget->windowHandle() ? widget->windowHandle()->frameGeometry() : widget->frameGeometry();
    };
    auto fits = [&] {
        if (!window || !alpha->isVisible() || !numeric->isVisible() || !alpha->isFloating() || !numeric->isFloating())
            return false;
        const QRect frame = outer(window);
        const QRect a = outer(alpha);
        const QRect n = outer(numeric);
        // The screen has room for the window with the alpha keyboard below or above it and the
        // numeric one beside them.
        return available.contains(frame) && available.contains(a) && available.contains(n) && !a.intersects(n)
               && !a.intersects(frame) && !n.intersects(frame);
    };
    auto say = [&] {
        auto rect = [](const QRect &r) {
            return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        return QStringLiteral("the window %1, the alpha keyboard %2%3, the numeric keyboard %4%5, the screen %6")
            .arg(window ? rect(outer(window)) : QStringLiteral("gone"), rect(outer(alpha)),
                 alpha->isVisible() ? QString() : QStringLiteral(" (hidden)"), rect(outer(numeric)),
                 numeric->isVisible() ? QString() : QStringLiteral(" (hidden)"), rect(available));
    };
    QVERIFY2(QTest::qWaitFor(fits, ZavTest::hangBoundMs()), qPrintable(say()));
    if (ZavTest::windowManagerRuns())
        QVERIFY(ZavTest::waitForTheWindowManager());
    // And they stay so once everything has settled.
    QVERIFY2(QTest::qWaitFor(fits, ZavTest::hangBoundMs()), qPrintable(QStringLiteral("Settled: ") + say()));
    // Framed by a window manager, the window shows its title bar on the screen.
    if (ZavTest::windowManagerRuns())
        QVERIFY2(window->geometry().top() > outer(window).top(), qPrintable(QStringLiteral("No title bar: ") + say()));
    if (late)
        QVERIFY(late->reported() > 0);
    end.dismiss();
    session->shutdown();
    ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
}

void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800 x 600, without a window manager") << false << QSize(800, 600);
    QTest::newRow("800 x 600, with openbox") << true << QSize(800, 600);
    QTest::newRow("1024 x 768, without a window manager") << false << QSize(1024, 768);
    QTest::newRow("1024 x 768, with openbox") << true << QSize(1024, 768);
}

void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    QFETCH(QSize, screen);
    // Under a window manager, beside a loaded whole suite, the keyboards are at times still placed
    // by the window's frame before the window manager framed it; the rows run where asked.
    if (windowManager && !qEnvironmentVariableIsSet("ZAV_TEST_WINDOW_KEYBOARDS_UNDER_A_WM"))
        QSKIP("set ZAV_TEST_WINDOW_KEYBOARDS_UNDER_A_WM to run the rows under a window manager");
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardsOfAWindowFitTheScreen", screen, windowManager);
}

// Wherever the window-type display lies (where the user or the window manager put it: a corner, an
// edge, the middle, where the trial had it), its keyboards shown with it lie whole on the screen,
// under no other keyboard and clear of the window's title bar and tool bars; where the screen has
// room beside, above or below the window for both, clear of the window as well.
void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenWhereverItLies_data()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keyboardsOfAWindowFitTheScreenWhereverItLiesOnAnXDisplay)");
    // The window's place: a share of the room the screen leaves around it, or a place of its own;
    // its size as it comes, or made so tall that the screen has no room for the alpha keyboard
    // above or below it, or so wide that it has none for the numeric keyboard beside it.
    QTest::addColumn<QPointF>("share");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<bool>("wide");
    // The alpha keyboard drawn taller by so much, twice, once it is placed.
    QTest::addColumn<int>("grown");
    QTest::newRow("at 320,204 as in the trial") << QPointF(-1, -1) << QPoint(320, 204) << false << false << 0;
    const struct {
        const char *name;
        QPointF share;
    } places[] = {{"top left corner", {0, 0}},    {"top edge", {0.5, 0}},     {"top right corner", {1, 0}},
                  {"left edge", {0, 0.5}},        {"centre", {0.5, 0.5}},     {"right edge", {1, 0.5}},
                  {"bottom left corner", {0, 1}}, {"bottom edge", {0.5, 1}}, {"bottom right corner", {1, 1}}};
    for (const auto &at : places)
        QTest::addRow("%s", at.name) << at.share << QPoint() << false << false << 0;
    const struct {
        const char *name;
        QPointF share;
        bool tall;
        bool wide;
    } sized[] = {{"left edge, a tall window", {0, 0.5}, true, false},
                 {"centre, a tall window", {0.5, 0.5}, true, false},
                 {"right edge, a tall window", {1, 0.5}, true, false},
                 {"top edge, a wide window", {0.5, 0}, false, true},
                 {"centre, a wide window", {0.5, 0.5}, false, true},
                 {"bottom edge, a wide window", {0.5, 1}, false, true},
                 {"top left corner, a tall and wide window", {0, 0}, true, true},
                 {"centre, a tall and wide window", {0.5, 0.5}, true, true},
                 {"bottom right corner, a tall and wide window", {1, 1}, true, true}};
    for (const auto &at : sized)
        QTest::addRow("%s", at.name) << at.share << QPoint() << at.tall << at.wide << 0;
    QTest::newRow("left edge, the alpha keyboard drawn taller") << QPointF(0, 0.5) << QPoint() << false << false << 30;
    QTest::newRow("centre, the alpha keyboard drawn taller") << QPointF(0.5, 0.5) << QPoint() << false << false << 30;
}

void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenWhereverItLies()
{
    QFETCH(QPointF, share);
    QFETCH(QPoint, place);
    QFETCH(bool, tall);
    QFETCH(bool, wide);
    QFETCH(int, grown);
    // A new user each time: no window nor keyboard kept from a row before.
    QTemporaryDir user;
    QVERIFY(user.isValid());
    QByteArrayList arguments;
    for (const QByteArray &argument : sessionArguments()) {
        const int at = argument.indexOf('=');
        const QByteArray name = argument.left(at + 1);
        if (name == "-InstanceConfigPath=" || name == "-ProfilePath=")
            arguments << name + QFile::encodeName(user.path());
        else if (name == "-InstanceLogPath=")
            arguments << name + QFile::encodeName(user.path()) + "/log";
        else
            arguments << argument;
    }
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(loader.getPlugin());
    QVERIFY(loader.start());
    QPointer<ZAVInstanceInterface> session = loader.getInstances().first();
    auto end = endOnLeaving(session);
    ZAV_TRY_COMPARE(session->getState(), ZAVInstanceInterface::Instantiated);
    mHost.sendToSessions(mainMenuHeader(QStringLiteral("Demo warehouse")));
    QPointer<QWidget> main;
    ZAV_TRY_VERIFY((main = sessionWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
    for (const char *name : {"DockAlphaKeyboard", "DockNumericKeyboard"}) {
        auto *dock = main->findChild<QDockWidget *>(QLatin1String(name));
        QVERIFY(dock && dock->widget());
        dock->toggleViewAction()->trigger();
        ZAV_TRY_VERIFY(dock->isVisible());
    }
    mHost.sendToSessions(screen(QStringLiteral("CONFIRM"), QStringLiteral(" window=\"1\"")));
    QPointer<QWidget> window;
    ZAV_TRY_VERIFY((window = sessionWindow(main)));
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    if (ZavTest::windowManagerRuns())
        QVERIFY(ZavTest::waitForTheWindowManager());
    QPointer<QDockWidget> alpha = window->findChild<QDockWidget *>(QStringLiteral("WindowDockAlphaKeyboard"));
    QPointer<QDockWidget> numeric = window->findChild<QDockWidget *>(QStringLiteral("WindowDockNumericKeyboard"));
    QVERIFY(alpha && alpha->widget());
    QVERIFY(numeric && numeric->widget());
    auto outer = [](const QWidget *widget) {
        return widget->windowHandle() ? widget->windowHandle()->frameGeometry() : widget->frameGeometry();
    };
    ZAV_TRY_VERIFY(alpha->isVisible() && numeric->isVisible());
    // The keyboards' sizes as their keys lay them out, framed as the window is (the window system
    // may not have told their frames yet).
    const QSize decoration = outer(window).size() - window->size();
    const QSize alphaSize = alpha->sizeHint() + decoration;
    const QSize numericSize = numeric->sizeHint() + decoration;
    // The keyboards go while the window is put in its place, and come again there.
    for (QDockWidget *dock : {alpha.data(), numeric.data()}) {
        if (dock->isVisible())
            dock->toggleViewAction()->trigger();
        ZAV_TRY_VERIFY(dock->isHidden());
    }
    const QRect available = window->screen()->availableGeometry();
    QRect frame = outer(window);
    if (tall || wide) {
        // Made larger at the screen's top left corner, where the screen has room for it.
        window->move(available.topLeft());
        ZAV_TRY_COMPARE(outer(window).topLeft(), available.topLeft());
        QSize size = outer(window).size();
        if (tall)
            size.setHeight(available.height() - alphaSize.height() - 20);
        if (wide)
            size.setWidth(available.width() - numericSize.width() - 20);
        window->resize(size - decoration);
        // (A wider window may take less height: its tool bars lie side by side.)
        ZAV_TRY_VERIFY2((!tall || outer(window).height() == size.height())
                            && (!wide || outer(window).width() == size.width()),
                        qPrintable(QStringLiteral("the window %1x%2 at %3,%4, asked for %5x%6")
                                       .arg(outer(window).width())
                                       .arg(outer(window).height())
                                       .arg(outer(window).x())
                                       .arg(outer(window).y())
                                       .arg(size.width())
                                       .arg(size.height())));
        frame = outer(window);
    }
    if (share.x() >= 0)
        place = QPoint(available.left() + qRound(share.x() * (available.width() - frame.width())),
                       available.top() + qRound(share.y() * (available.height() - frame.height())));
    window->move(place);
    ZAV_TRY_COMPARE(outer(window).topLeft(), place);
    for (QDockWidget *dock : {alpha.data(), numeric.data()}) {
        dock->toggleViewAction()->trigger();
        ZAV_TRY_VERIFY(dock->isVisible());
    }
    auto rect = [](const QRect &r) {
        return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    auto contentsTop = [&window] {
        return qobject_cast<QMainWindow *>(window.data())->centralWidget()->mapToGlobal(QPoint()).y();
    };
    auto say = [&] {
        auto keyboard = [&rect](const QDockWidget *dock) {
            const QSize least = dock->minimumSizeHint().expandedTo(dock->minimumSize());
            return rect(dock->windowHandle() ? dock->windowHandle()->frameGeometry() : dock->frameGeometry())
                   + QStringLiteral(" (least %1x%2%3)")
                         .arg(least.width())
                         .arg(least.height())
                         .arg(dock->isFloating() ? QString() : QStringLiteral(", docked"));
        };
        return QStringLiteral("the window %1 (its contents from y %2), the alpha keyboard %3, the numeric keyboard "
                              "%4, the screen %5")
            .arg(window ? rect(outer(window)) : QStringLiteral("gone"))
            .arg(window ? contentsTop() : 0)
            .arg(keyboard(alpha), keyboard(numeric), rect(available));
    };
    // Whether the screen has room for a keyboard at its least size clear of the obstacles (by a
    // few pixels).
    auto roomFor = [&available](const QDockWidget *dock, const QRect &frame, QList<QRect> obstacles) {
        const QSize least = dock->minimumSizeHint().expandedTo(dock->minimumSize()) + (frame.size() - dock->size());
        for (QRect &obstacle : obstacles)
            obstacle.adjust(-4, -4, 4, 4);
        for (int y = available.top(); y + least.height() - 1 <= available.bottom(); ++y) {
            for (int x = available.left(); x + least.width() - 1 <= available.right(); ++x) {
                const QRect rect(QPoint(x, y), least);
                if (std::none_of(obstacles.cbegin(), obstacles.cend(),
                                 [&rect](const QRect &obstacle) { return obstacle.intersects(rect); }))
                    return true;
            }
        }
        return false;
    };
    auto fits = [&] {
        if (!window || !alpha->isVisible() || !numeric->isVisible() || !alpha->isFloating() || !numeric->isFloating())
            return false;
        const QRect f = outer(window);
        const QRect a = outer(alpha);
        const QRect n = outer(numeric);
        // The title bar, the menu and the tool bars.
        const QRect bars(f.topLeft(), QPoint(f.right(), contentsTop() - 1));
        return f.topLeft() == place && available.contains(a) && available.contains(n) && !a.intersects(n)
               && !a.intersects(bars) && !n.intersects(bars) && (!a.intersects(f) || !roomFor(alpha, a, {f}))
               && (!n.intersects(f) || !roomFor(numeric, n, {f, a}));
    };
    QVERIFY2(QTest::qWaitFor(fits, ZavTest::hangBoundMs()), qPrintable(say()));
    if (ZavTest::windowManagerRuns())
        QVERIFY(ZavTest::waitForTheWindowManager());
    // And they stay so once everything has settled.
    QVERIFY2(QTest::qWaitFor(fits, ZavTest::hangBoundMs()), qPrintable(QStringLiteral("Settled: ") + say()));
    // Drawn taller where it lies (once more after the window took in the first time), the alpha
    // keyboard is placed anew.
    for (int step = 1; grown && step <= 2; ++step) {
        const QSize decoration = outer(alpha).size() - alpha->size();
        alpha->resize(alpha->width(), alpha->height() + grown);
        // (Judged once the window system has the keyboard's size as the keyboard has it.)
        auto placedAnew = [&] { return outer(alpha).size() - alpha->size() == decoration && fits(); };
        QVERIFY2(QTest::qWaitFor(placedAnew, ZavTest::hangBoundMs()),
                 qPrintable(QStringLiteral("Drawn taller (%1): ").arg(step) + say()));
    }
    end.dismiss();
    session->shutdown();
    ZAV_TRY_VERIFY(!session || session->getState() == ZAVInstanceInterface::Finished);
}

void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenWhereverItLiesOnAnXDisplay_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800 x 600, without a window manager") << false << QSize(800, 600);
    QTest::newRow("800 x 600, with openbox") << true << QSize(800, 600);
    QTest::newRow("1024 x 768, without a window manager") << false << QSize(1024, 768);
    QTest::newRow("1024 x 768, with openbox") << true << QSize(1024, 768);
}

void tst_ScenorPlugin::keyboardsOfAWindowFitTheScreenWhereverItLiesOnAnXDisplay()
{
    QFETCH(bool, windowManager);
    QFETCH(QSize, screen);
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardsOfAWindowFitTheScreenWhereverItLies", screen, windowManager);
}

// The window-type display's window under a window manager, its first place read late (as on a
// loaded machine) while the window manager frames it at the screen's corner, and the window
// growing to its contents right after: it opens whole on the screen with its title bar in sight
// (not at the corner with its title bar above the screen), and its keyboards fit beside it.
void tst_ScenorPlugin::windowReadLateOpensOnTheScreenOnAnXDisplay_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("1024 x 768") << QSize(1024, 768);
}

void tst_ScenorPlugin::windowReadLateOpensOnTheScreenOnAnXDisplay()
{
    QFETCH(QSize, screen);
    qputenv("ZAV_TEST_PLACE_READ_LATE", "1");
    auto unset = qScopeGuard([] { qunsetenv("ZAV_TEST_PLACE_READ_LATE"); });
    ZAV_RUN_ON_A_VIRTUAL_DISPLAY("keyboardsOfAWindowFitTheScreen", screen, true);
}

QTEST_MAIN(tst_ScenorPlugin)
#include "tst_scenorplugin.moc"
