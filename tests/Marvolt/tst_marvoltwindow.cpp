// The start centre's window: actions by installer update and administrator mode, the tray menu
// and its stand-in without a tray, menu bar, tool bar and title, retranslation before and after
// the first show, and the answers of the close dialog.

#include "startcentretestsupport.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "commultiserver.h"
#include "comuixml.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "logmodule.h"
#include "mainctrldlg.h"
#include "multicomuixml.h"
#include "rowelement.h"
#include <QToolBar>
#include <QTranslator>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// Marks each translated text so that a test can tell it from the bare id: "PGM3056" becomes
// "T:PGM3056". Other source texts get a null string, which Qt takes as "no translation here", so
// they stay as they are.
class IdTranslator : public QTranslator
{
public:
    // QTranslator counts as empty while no translation file is loaded, and Qt does not announce an
    // empty translator with a language change event. Without this override the window would never
    // be told to retranslate.
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const QString id = QString::fromLatin1(sourceText);
        return id.startsWith("PGM") || id.startsWith("SFT") ? "T:" + id : QString();
    }
};

// Flattens a menu or tool bar into a list that one comparison can check for content, order and
// separators. An action's visibility is not looked at, so hidden actions appear too.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions)
        list << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return list;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function, so
// every row starts with its own Installation and unset hooks. A slot ending in _data fills the
// table for the slot of the same name, which reads it with QFETCH.
class TestMarvoltWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void actionsByMode_data();
    void actionsByMode();
    void trayMenuOrder_data();
    void trayMenuOrder();
    void title_data();
    void title();
    void firstShowBuildsBeforeTheWindowIsMapped();
    void retranslation();
    void closeAnswers_data();
    void closeAnswers();
    void aboutBoxAndTreeInTheWindow();
    void memoryStatus();
    void defaultScreenRequestQueue_data();
    void iconResourceFile_data();
    void iconResourceFile();
    void defaultScreenRequestQueue();

private:
    std::unique_ptr<Marvolt> makeWindow(const QStringList &arguments);
    // Lives from init() to cleanup(); tests write profile settings into its config and install
    // plugins through it.
    std::unique_ptr<Installation> mInst;
};

void TestMarvoltWindow::init()
{
    mInst = std::make_unique<Installation>();
}

// The hooks and start parameters are static in Marvolt and outlive the window of a test. Some
// hooks hold references to local variables of the test function, so they have to be gone before
// the next row runs.
void TestMarvoltWindow::cleanup()
{
    Marvolt::setSystemTrayCheck({});
    Marvolt::setMessageAnswer({});
    Marvolt::setQuitHandler({});
    QString none;
    // Reading a list with just the program name takes back switches such as -AdminMode that the
    // last row passed to makeWindow().
    Marvolt::readStartParameters(QStringList{"Marvolt"}, none);
    Marvolt::setStartParameters({});
    mInst.reset();
}

// Creates the actions and the tray menu but not the visible parts: those come with initVisuals()
// or the first show, so a test can look at the state before and after. The start parameters are
// read first because they decide which actions exist.
std::unique_ptr<Marvolt> TestMarvoltWindow::makeWindow(const QStringList &arguments)
{
    QString error;
    // The program name goes in front as in a real command line, so {"-AdminMode"} is read as
    // {"Marvolt", "-AdminMode"}. A message in error is not looked at.
    Marvolt::readStartParameters(QStringList{"Marvolt"} + arguments, error);
    auto window = std::make_unique<Marvolt>();
    window->createActions();
    window->createTrayIcon();
    return window;
}

// The expected texts are bare ids because no translator is installed. PGM3063 is the update action
// and PGM4409 the export action; the test also derives from the settings list whether each of them
// exists at all.
void TestMarvoltWindow::actionsByMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("settingsMenu");
    QTest::addColumn<QStringList>("toolBar");
    QTest::newRow("plain") << QStringList() << QStringList{"PGM2857", "|", "PGM3063"}
                           << QStringList{"PGM2766", "PGM2857", "PGM2519", "|", "PGM3063"};
    QTest::newRow("installer update") << QStringList{"-MSIUpdate"} << QStringList{"PGM2857"}
                                      << QStringList{"PGM2766", "PGM2857", "PGM2519"};
    // Administrator mode adds PGM4409 to the settings menu only; the tool bar stays the same as in
    // the plain row.
    QTest::newRow("admin") << QStringList{"-AdminMode"} << QStringList{"PGM2857", "|", "PGM3063", "PGM4409"}
                           << QStringList{"PGM2766", "PGM2857", "PGM2519", "|", "PGM3063"};
    // Without the update action the separator stays in the settings menu, since PGM4409 still
    // follows it, but goes from the tool bar, where nothing would come after it.
    QTest::newRow("admin, installer update") << QStringList{"-AdminMode", "-ExpertRuvEre"}
                                             << QStringList{"PGM2857", "|", "PGM4409"}
                                             << QStringList{"PGM2766", "PGM2857", "PGM2519"};
}

void TestMarvoltWindow::actionsByMode()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, settingsMenu);
    QFETCH(QStringList, toolBar);
    auto window = makeWindow(arguments);
    // An action that the mode rules out is not created, so its getter gives null; it is not merely
    // hidden or disabled. This holds before initVisuals().
    QCOMPARE(window->getUpdateAction() != nullptr, settingsMenu.contains("PGM3063"));
    QCOMPARE(window->getExportAction() != nullptr, settingsMenu.contains("PGM4409"));
    if (window->getUpdateAction())
        QCOMPARE(window->getUpdateAction()->objectName(), QStringLiteral("Action_StartUpdate"));
    // Builds the parts and shows the window in one call, as the next two checks require.
    window->initVisuals();
    QCOMPARE(window->getGuiState(), Marvolt::Built);
    QVERIFY(window->isVisible());
    const QList<QAction *> menus = window->menuBar()->actions();
    // The menu bar is read by position: the file menu first, the settings menu second and the
    // version text last. Fewer than three entries would make these positions overlap.
    QVERIFY(menus.size() >= 3);
    QCOMPARE(menus.at(1)->text(), QStringLiteral("PGM2706"));
    QCOMPARE(texts(menus.at(1)->menu()->actions()), settingsMenu);
    QCOMPARE(menus.last()->text(), Marvolt::applicationVersionText());
    const QList<QToolBar *> bars = window->findChildren<QToolBar *>();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(texts(bars.first()->actions()), toolBar);
    QVERIFY(window->getHideAction()->isVisible());
    QVERIFY(!window->getShowAction()->isVisible());
}

void TestMarvoltWindow::trayMenuOrder_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestMarvoltWindow::trayMenuOrder()
{
    QFETCH(bool, tray);
    // Has to be set before makeWindow(), which creates the tray icon and so needs the answer.
    Marvolt::setSystemTrayCheck([tray] { return tray; });
    auto window = makeWindow({});
    QCOMPARE(window->getTrayIcon() != nullptr, tray);
    window->addSysTrayContextMenuEntry("First");
    window->addSysTrayContextMenuEntry("Second");
    // Added entries keep their order and go between the hide and show actions and the separator
    // before exit. The tray menu is filled this way even without a tray icon.
    QCOMPARE(texts(window->getTrayMenu()->actions()), QStringList({"PGM3056", "PGM3058", "First", "Second", "|", "PGM2519"}));
    window->initVisuals();
    const QStringList fileMenu = texts(window->menuBar()->actions().first()->menu()->actions());
    // With a tray the file menu needs only exit. Without one it takes over the whole tray menu, so
    // that hide, show and the added entries can still be reached.
    const QStringList expectedFileMenu = tray ? QStringList{"PGM2519"}
                                              : QStringList{"PGM3056", "PGM3058", "First", "Second", "|", "PGM2519"};
    QCOMPARE(fileMenu, expectedFileMenu);
    // Hiding offers show, showing offers hide.
    window->hide();
    QVERIFY(Marvolt::isWindowHidden());
    QVERIFY(window->getShowAction()->isVisible());
    QVERIFY(!window->getHideAction()->isVisible());
    window->getShowAction()->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(!Marvolt::isWindowHidden());
    QVERIFY(!window->getShowAction()->isVisible());
}

void TestMarvoltWindow::title_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The prefix value is appended after " - ", while expert mode adds a bracketed note; the plain
    // title is the start of both.
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << QStringList() << "Zavira Vodev Everer";
    QTest::newRow("prefix") << QStringList{"-ConfigPrefix=TEST"} << "Zavira Vodev Everer - TEST";
    QTest::newRow("expert") << QStringList{"-ExpertRuvEre"} << "Zavira Vodev Everer [Expert default environment mode]";
}

void TestMarvoltWindow::title()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    auto window = makeWindow(arguments);
    // The first show builds the window parts.
    window->show();
    ZAV_TRY_COMPARE(window->getGuiState(), Marvolt::Built);
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->maximumWidth(), 639);
}

// The first show builds the window parts and sets the window's size in the show itself, before the
// window is mapped: a window manager places a mapped window with the size it had then (a start
// centre built a moment later stayed at 200 x 160 pixels, its profile heading cut).
void TestMarvoltWindow::firstShowBuildsBeforeTheWindowIsMapped()
{
    auto window = makeWindow({});
    window->show();
    // Compared directly, with no turn of the event loop after show(), so building the parts from a
    // posted or delayed event would fail here.
    QCOMPARE(window->getGuiState(), Marvolt::Built);
    QCOMPARE(window->size(), QSize(639, 480));
    QVERIFY(window->centralWidget());
}

// Checks two states: before initVisuals() only the actions exist to be retranslated, afterwards
// the menu bar has to follow as well.
void TestMarvoltWindow::retranslation()
{
    auto window = makeWindow({});
    IdTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Qt posts the language change to top-level widgets, so the new text appears only once events
    // are processed. The wait on the first text also covers the plain comparison that follows it.
    ZAV_TRY_COMPARE(window->getHideAction()->text(), QStringLiteral("T:PGM3056"));
    QCOMPARE(window->getUpdateAction()->text(), QStringLiteral("T:PGM3063"));
    QCoreApplication::removeTranslator(&translator);
    // Removing the translator is a language change too and has to bring the bare ids back.
    ZAV_TRY_COMPARE(window->getHideAction()->text(), QStringLiteral("PGM3056"));
    window->initVisuals();
    QCoreApplication::installTranslator(&translator);
    ZAV_TRY_COMPARE(window->menuBar()->actions().first()->text(), QStringLiteral("T:PGM2889"));
    QCOMPARE(window->menuBar()->windowTitle(), QStringLiteral("T:SFT0058A"));
    QCOMPARE(window->getExitAction()->text(), QStringLiteral("T:PGM2519"));
    QCoreApplication::removeTranslator(&translator);
}

// A quitCode of -1 means the quit handler must not be called. Yes and No both leave the window
// open without quitting; only Reset closes it while a plugin runs, with 2003 in place of the 2001
// used when nothing runs. The answer 0 in the first row is never asked for.
void TestMarvoltWindow::closeAnswers_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("quitCode");
    QTest::newRow("nothing runs") << false << 0 << true << 2001;
    QTest::newRow("yes") << true << int(QMessageBox::Yes) << false << -1;
    QTest::newRow("no") << true << int(QMessageBox::No) << false << -1;
    QTest::newRow("reset") << true << int(QMessageBox::Reset) << true << 2003;
}

void TestMarvoltWindow::closeAnswers()
{
    QFETCH(bool, active);
    QFETCH(int, answer);
    QFETCH(bool, accepted);
    QFETCH(int, quitCode);
    auto window = makeWindow({});
    auto *profile = new Profile("A", nullptr);
    Profile::addProfile(profile);
    // Supplies the plugin's information from a fixed table, so that addPlugin() does not depend on
    // a real library being run.
    Plugin::setInformationRunner([](const QString &, Profile *) { return QHash<QString, QVariant>{{"Name", "S"}}; });
    Plugin *plugin = profile->addPlugin(mInst->installPlugin("Scenor", "libScenor.so"), false);
    QVERIFY(plugin);
    plugin->setRunning(active);
    int asked = 0;
    // Gives the row's answer only to the expected question, the one with text PGM2983 and a Reset
    // button. Any other message gets NoButton but still counts in asked.
    Marvolt::setMessageAnswer([&](QMessageBox::Icon, const QString &, const QString &text,
                                  QMessageBox::StandardButtons buttons) {
        ++asked;
        return buttons.testFlag(QMessageBox::Reset) && text == "PGM2983" ? QMessageBox::StandardButton(answer)
                                                                          : QMessageBox::NoButton;
    });
    int quitWith = -1;
    Marvolt::setQuitHandler([&quitWith](int code) { quitWith = code; });
    QCloseEvent event;
    // sendEvent() delivers at once, so the result can be read straight after. A QCloseEvent starts
    // out accepted; a refusal therefore shows that the window ignored it.
    QCoreApplication::sendEvent(window.get(), &event);
    // Taken back before the comparisons, because a failing QCOMPARE leaves the function at once
    // and would skip it.
    plugin->setRunning(false);
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(quitWith, quitCode);
    // The question comes exactly once while a plugin runs and not at all otherwise.
    QCOMPARE(asked, active ? 1 : 0);
}

void TestMarvoltWindow::aboutBoxAndTreeInTheWindow()
{
    auto *profile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(profile);
    profile->setProfileName(QStringLiteral("Lager"));
    auto window = makeWindow({});
    window->initVisuals();
    // The central widget holds the profile tree, built, with the first row current.
    auto *tree = window->findChild<MainCtrlDlg *>();
    QVERIFY(tree);
    QCOMPARE(tree, MainCtrlDlg::instance.data());
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(RowElement::getCurrentRow(), RowElement::firstRow());

    QStringList seen;
    // Stands in for running the dialog: it records the title, the text and the button labels, then
    // presses the Qt button.
    Marvolt::setDialogAnswer([&seen](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (!box)
            return 0;
        seen << box->windowTitle() << box->text();
        for (QAbstractButton *button : box->buttons())
            seen << button->text();
        box->findChild<QPushButton *>(QStringLiteral("aboutQtButton"))->click();
        return 0;
    });
    window->getAboutAction()->trigger();
    // The handler refers to the local list seen and cleanup() does not reset this hook, so it is
    // cleared here.
    Marvolt::setDialogAnswer({});
    QCOMPARE(window->getAboutAction()->text(), Marvolt::applicationVersionText());
    // Title, text and two buttons make four entries; a second message box passing through the
    // handler would add more.
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.at(0), QStringLiteral("PGM2973"));
    QVERIFY(seen.at(1).startsWith(QStringLiteral("<h2>Zavira Vodev Everer</h2>Version ") + Marvolt::applicationVersionText()));
    QVERIFY(seen.at(1).contains(QStringLiteral("OpenSSL")));
    QVERIFY(seen.contains(QStringLiteral("PGM2973 Qt")));
}

void TestMarvoltWindow::memoryStatus()
{
    // The log level is shared by the whole program, so it is kept here and put back once the lines
    // have been fetched.
    const int before = LogModule::getCurrentLevel();
    LogModule::setCurrentLevel(INFO);
    // The lines are produced at level DEBUG but not at INFO.
    QVERIFY(Marvolt::memoryStatusLines(QStringLiteral("t")).isEmpty());
    LogModule::setCurrentLevel(DEBUG);
    const QStringList lines = Marvolt::memoryStatusLines(QStringLiteral("start"));
    LogModule::setCurrentLevel(LOGLEVEL(before));
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression(QStringLiteral("^Marvolt\\(start\\): memory usage: \\d{1,3} %$")).match(lines.at(0)).hasMatch());
    const QRegularExpression amounts(QStringLiteral("^Marvolt\\(start\\): total (physical|virtual) memory: (\\d+) kb / free: (\\d+) kb$"));
    for (int i = 1; i < 3; ++i) {
        const QRegularExpressionMatch match = amounts.match(lines.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
        QVERIFY(match.captured(2).toULongLong() > 0);
        QVERIFY(match.captured(3).toULongLong() <= match.captured(2).toULongLong());
    }
}

void TestMarvoltWindow::defaultScreenRequestQueue_data()
{
    QTest::addColumn<bool>("defaultProfile");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<QString>("connection"); // start of the conversation's connection; empty: no queue
    QTest::newRow("no default profile") << false << "4711" << false << "";
    QTest::newRow("host and port") << true << "4711" << false << " HOST=lager.example PORT=4711 MLTRAWTLG";
    // A port that is not a number ends up as 0: "47a" gives PORT=0, and the queue is still
    // created. This row also covers SSL.
    QTest::newRow("no number") << true << "47a" << true << " HOST=lager.example PORT=0 MLTRAWTLG";
}

// The start-up's default screen-request queue goes to the default profile's host and ends with
// the window.
void TestMarvoltWindow::defaultScreenRequestQueue()
{
    QFETCH(bool, defaultProfile);
    QFETCH(QString, port);
    QFETCH(bool, ssl);
    QFETCH(QString, connection);
    // Both profiles get the same port and SSL setting and differ in host, so finding lager.example
    // in the connection proves that B was chosen as the default and not simply the first profile.
    for (const QString id : {QStringLiteral("A"), QStringLiteral("B")}) {
        mInst->config->setValue("Profiles/" + id + "/Profilname", id);
        mInst->config->setValue("Profiles/" + id + "/MLTSRVHOST1", id == "B" ? "lager.example" : "other.example");
        mInst->config->setValue("Profiles/" + id + "/MLTSRVPORT1", port);
        mInst->config->setValue("Profiles/" + id + "/UseSSL", ssl);
    }
    mInst->config->setValue("Profiles/B/DefaultProfile", defaultProfile);
    QVERIFY(Profile::loadProfiles(nullptr));
    // Makes sure that no queue is left from an earlier row, which would make the check below
    // meaningless.
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    // A QPointer turns null when its object is deleted, which lets the last check see that the
    // queue is really gone and not just detached from the default instance.
    QPointer<MultiCOMUIXML> queue;
    {
        // The inner block ends the window's life before the last two checks.
        Marvolt window;
        Marvolt::initDefaultScreenRequestQueue();
        queue = GetDefaultComInstance()->getMultiCOMUIXML();
        QCOMPARE(!queue.isNull(), !connection.isEmpty());
        if (queue) {
            QCOMPARE(queue->getConversations().size(), 1);
            QCOMPARE(queue->getObjectSettings(), nullptr);
            COMMultiServer *channel = queue->getConversations().first()->getChannel();
            QVERIFY(channel);
            QVERIFY2(channel->getConnectionString().startsWith(connection), qPrintable(channel->getConnectionString()));
            QCOMPARE(channel->getConnectionString().contains(QLatin1String(" SSL")), ssl);
        }
    }
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    QVERIFY(queue.isNull());
}

void TestMarvoltWindow::iconResourceFile_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"profile_add_32.png", "plugin_add_32.png", "profile_trash_32.png", "plugin_trash_32.png",
                             "profile_config_32.png", "plugin_config_32.png", "application_config_32.png",
                             "plugin_start_32.png", "plugin_auto_32.png", "plugin_more_32.png", "shield_32.png",
                             "application_exit_32.png", "action_update.png"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The icon file the build puts beside the programs: once registered, each action image of the
// window and the rows is found under ":/IMAGES/" and shows something.
void TestMarvoltWindow::iconResourceFile()
{
    QFETCH(QString, name);
    const QString file = QStringLiteral(ZAVICONS_BIN);
    QVERIFY(GetDuravo()->loadRessource(file));
    const QString path = GetDuravo()->checkImagePath(name, QString());
    QImage image(path);
    // Unregistered before the comparisons, so that a failure cannot leave the file registered for
    // later rows. The image has already been read into memory and stays usable.
    QVERIFY(GetDuravo()->unloadRessource(file));
    QCOMPARE(path, QStringLiteral(":/IMAGES/") + name);
    QCOMPARE(image.size(), QSize(32, 32));
    // Counts pixels that are more than about half opaque. An icon of the right size that is fully
    // transparent would pass the size check but fail here; more than 20 of the 1024 pixels are
    // needed.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    QVERIFY2(opaque > 20, qPrintable(QString::number(opaque)));
}

// Creates the QApplication that the widgets need and runs the slots. The .moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMarvoltWindow)
#include "tst_marvoltwindow.moc"
