// The log-viewer plug-in object, its window, the find bar and the settings dialog.
#include "configdialog.h"
#include "finddialog.h"
#include "journex.h"
#include "journexdialogs.h"
#include "journexses.h"
#include "logdirwidget.h"
#include "logmodule.h"
#include "logview.h"
#include "testsupport.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavsyntaxhighlighter.h"
#include "zavwindowtemplate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

// Lets a FindFlags value travel inside a QVariant, which is how QSignalSpy keeps signal arguments;
// findBar() reads the flags back from there with value<QTextDocument::FindFlags>().
Q_DECLARE_METATYPE(QTextDocument::FindFlags)

namespace {

// Whether the window shows the whole widget: it is visible and no widget around it cuts it off.
bool wholeInSight(QWidget *widget)
{
    QWidget *window = widget->window();
    // The widget's area is put into window coordinates, so that it can be cut against areas of
    // widgets at other nesting depths.
    const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QRect shown = whole;
    // Each ancestor below the window clips its children, so the visible part is what is left after
    // intersecting with all of them. The window is left out here because its own rect() already
    // starts at (0, 0) and is applied after the loop.
    for (QWidget *around = widget->parentWidget(); around && around != window; around = around->parentWidget())
        shown &= QRect(around->mapTo(window, QPoint(0, 0)), around->size());
    shown &= window->rect();
    // The widget is whole when the clipping took nothing away. One that starts at x 800 and is 100
    // wide in a window 853 wide keeps 53 pixels, so the two areas differ and the answer is false.
    // A hidden widget fails whatever its geometry.
    return widget->isVisible() && shown == whole;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test function and data row. The tests share one plug-in object and one configuration
// file, so what a test writes has to be cleared by init(), and deInitGives1002() stands last
// because it shuts that shared object down.
class tst_JournexPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void propertiesBeforeAndAfterInit_data();
    void propertiesBeforeAndAfterInit();
    void configureInstanceTrueOnCancel();
    void setLanguageBeforeAnInstance();
    void windowParts();
    void secondStartCreatesNothing();
    void statusLabelsFollowTheFile();
    void windowKeepsItsWidthWhenALogOpens();
    void longLogReachesItsLastLine_data();
    void longLogReachesItsLastLine();
    void shutdownStoresDockGeometry();
    void findBar();
    void configDialogFont_data();
    void configDialogFont();
    void configDialogLogging();
    void pluginFileLoads();
    void deInitGives1002();

private:
    QTemporaryDir mDir;
    // Owned here and handed to the plug-in as a plain pointer, so it has to live as long as the
    // plug-in is used. The identity test checks that the plug-in returns this very pointer.
    std::unique_ptr<ZAVConfig> mInstance;
    JournexSes *mPlugin = nullptr;
};

void tst_JournexPlugin::initTestCase()
{
    // QSignalSpy can only record argument types that the meta-type system knows by the name used
    // in the signal. Without these two registrations the spies on addWidgetStorage and findText
    // could not deliver their arguments.
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    qRegisterMetaType<QTextDocument::FindFlags>("QTextDocument::FindFlags");
    QVERIFY(mDir.isValid());
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/LOG1"));
    mPlugin = new JournexSes();
    // The first argument, null here, leaves the plug-in without a second configuration, so the
    // settings in these tests come from the instance file.
    mPlugin->setConfig(nullptr, mInstance.get());
}

void tst_JournexPlugin::init()
{
    // The plug-in's properties are static to the class and would outlive a test.
    // propertiesBeforeAndAfterInit() depends on the reset, since it expects just the two entries
    // of a plug-in that was not initialised.
    JournexSes::resetForTest();
    // Fonts, log levels and the dock geometry are stored below these two groups. Removing them
    // gives every test function and data row the defaults again, for example a MaxFileAge that is
    // not set.
    mInstance->remove(QStringLiteral("Instances"));
    mInstance->remove(QStringLiteral("Journex"));
    mInstance->setValue(QStringLiteral("logDirPath"), mDir.filePath(QStringLiteral("LOGS")));
    // mkpath() also succeeds when the folder exists, so this can run before each test. Several
    // tests write their log files straight into LOGS.
    QDir(mDir.path()).mkpath(QStringLiteral("LOGS"));
}

void tst_JournexPlugin::cleanup()
{
    // The runners capture locals of the test function by reference. They are dropped here because
    // cleanup() also runs when a failed check left the function early, and a later dialog would
    // otherwise call into variables that are gone.
    JournexDialogs::setBoxRunner({});
    JournexDialogs::setDialogRunner({});
}

void tst_JournexPlugin::identity_data()
{
    // The first column names a getter in the table of identity(), the second its expected result.
    // A QVariant column lets texts, numbers and yes/no answers share one test.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("internal name") << "internalName" << QVariant(QStringLiteral("Journex"));
    QTest::newRow("version text") << "version" << QVariant(QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QTest::newRow("version number") << "versionNumber" << QVariant(QStringLiteral("1.6.10.24"));
    QTest::newRow("internal version") << "internalVersion" << QVariant(QStringLiteral("01.06.10.24"));
    QTest::newRow("info") << "info" << QVariant(QStringLiteral("Log Viewer"));
    QTest::newRow("GUI plug-in") << "type" << QVariant(1);
    QTest::newRow("one instance requested") << "requested" << QVariant(1);
    QTest::newRow("one instance at most") << "max" << QVariant(1);
    QTest::newRow("no label") << "label" << QVariant(QString());
    QTest::newRow("icon") << "icon" << QVariant(true);
    QTest::newRow("logo") << "logo" << QVariant(true);
    QTest::newRow("configuration is the instance one") << "config" << QVariant(true);
}

void tst_JournexPlugin::identity()
{
    QFETCH(QString, operation);
    QFETCH(QVariant, expected);
    // The table stores functions, not results, so a row calls its own getter and no other.
    // Pictures and the configuration pointer are reduced to true or false, because they have no
    // text or number to compare.
    const QHash<QString, std::function<QVariant()>> ops{
        {QStringLiteral("internalName"), [this] { return QVariant(mPlugin->getPluginInternalName()); }},
        {QStringLiteral("version"), [this] { return QVariant(mPlugin->getPluginVersion()); }},
        {QStringLiteral("versionNumber"), [this] { return QVariant(mPlugin->getPluginVersionNumber()); }},
        {QStringLiteral("internalVersion"), [this] { return QVariant(mPlugin->getPluginInternalVersion()); }},
        {QStringLiteral("info"), [this] { return QVariant(mPlugin->getPluginInfo()); }},
        {QStringLiteral("type"), [this] { return QVariant(int(mPlugin->getPluginType())); }},
        {QStringLiteral("requested"), [this] { return QVariant(mPlugin->getRequestedInstanceNumber()); }},
        {QStringLiteral("max"), [this] { return QVariant(mPlugin->getMaxInstanceNumber()); }},
        {QStringLiteral("label"), [this] { return QVariant(mPlugin->getInstanceLabel({})); }},
        {QStringLiteral("icon"), [this] { return QVariant(!mPlugin->getPluginIcon().isNull()); }},
        {QStringLiteral("logo"), [this] { return QVariant(!mPlugin->getPluginLogo().isNull()); }},
        {QStringLiteral("config"), [this] { return QVariant(mPlugin->getPluginConfig() == mInstance.get()); }},
    };
    // Every operation named in identity_data() needs an entry above: value() gives an empty
    // std::function for an unknown name, and calling that throws.
    QCOMPARE(ops.value(operation)(), expected);
}

void tst_JournexPlugin::propertiesBeforeAndAfterInit_data()
{
    // An invalid QVariant stands for a start without the Caller parameter, which differs from a
    // caller with an empty name.
    QTest::addColumn<QVariant>("caller");
    QTest::addColumn<bool>("logging");
    QTest::newRow("start centre leaves logging alone") << QVariant(QStringLiteral("Marvolt")) << false;
    QTest::newRow("another caller starts logging") << QVariant(QStringLiteral("Launcher")) << true;
    QTest::newRow("no caller starts logging") << QVariant() << true;
}

void tst_JournexPlugin::propertiesBeforeAndAfterInit()
{
    QFETCH(QVariant, caller);
    QFETCH(bool, logging);
    // Before init() the plug-in reports just these two defaults. Afterwards they give way to the
    // start parameters, which is why ConfigDialog must be missing further down.
    const QHash<QString, QVariant> empty{{QStringLiteral("ConfigDialog"), true}, {QStringLiteral("MaxInstanceNumber"), 1}};
    QCOMPARE(mPlugin->getPluginProperties(), empty);
    JournexSes::resetForTest();
    // The level is stored under LOG1, the same key that goes in as InstanceKey, so init() has to
    // find it there and report logLevel 3. MaxFileAge is left unset, which makes the expected 5
    // the default.
    mInstance->setValue(QStringLiteral("Instances/LOG1/Logging/Level"), 3);
    QHash<QString, QVariant> parameters{{QStringLiteral("InstanceKey"), QStringLiteral("LOG1")},
                                        {QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("LOGS"))},
                                        {QStringLiteral("Password"), QStringLiteral("s3cret")},
                                        {QStringLiteral("LoginToken"), QStringLiteral("tok")}};
    if (caller.isValid())
        parameters.insert(QStringLiteral("Caller"), caller);
    QVERIFY(mPlugin->init(parameters));
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    QCOMPARE(properties, JournexSes::properties());
    QCOMPARE(properties.value(QStringLiteral("InstanceKey")).toString(), QStringLiteral("LOG1"));
    QVERIFY(!properties.contains(QStringLiteral("ConfigDialog")));
    // The password and the login token were among the parameters given to init(), yet they must
    // not come back among the properties.
    QVERIFY(!properties.contains(QStringLiteral("Password")));
    QVERIFY(!properties.contains(QStringLiteral("LoginToken")));
    QCOMPARE(properties.contains(QStringLiteral("logLevel")), logging);
    if (logging) {
        QCOMPARE(properties.value(QStringLiteral("logLevel")).toInt(), 3);
        QCOMPARE(properties.value(QStringLiteral("maxFileAge")).toInt(), 5);
        QCOMPARE(LogModule::getCurrentLevel(), 3);
    }
}

void tst_JournexPlugin::configureInstanceTrueOnCancel()
{
    int runs = 0;
    QString title;
    // The runner takes the place of the dialog's modal loop: it notes the title, rejects the
    // dialog and hands back the result a user's Cancel would give.
    JournexDialogs::setDialogRunner([&](QDialog &dialog) {
        ++runs;
        title = dialog.windowTitle();
        dialog.reject();
        return int(QDialog::Rejected);
    });
    // The answer is true although the dialog was cancelled, and the second argument makes no
    // difference: both calls run the dialog, hence two runs. The missing Font entry shows that
    // Cancel stored nothing.
    QVERIFY(mPlugin->configureInstance(QStringLiteral("LOG1"), QStringLiteral("anything")));
    QVERIFY(mPlugin->configureInstance(QStringLiteral("LOG1"), QStringLiteral("CONFIG")));
    QCOMPARE(runs, 2);
    QCOMPARE(title, QStringLiteral("Log Viewer - PGM2857"));
    QVERIFY(!mInstance->contains(QStringLiteral("Instances/LOG1/Font")));
}

void tst_JournexPlugin::setLanguageBeforeAnInstance()
{
    // A fresh object with neither configuration nor instance: setting a language has to succeed on
    // it and must not create an instance as a side effect.
    JournexSes plugin;
    QVERIFY(plugin.setLanguage(QString()));
    QVERIFY(!plugin.instance());
}

void tst_JournexPlugin::windowParts()
{
    // createInstance() returns a base type; the cast proves that a Journex came out. The plug-in
    // must then report the same object from instance().
    auto *instance = qobject_cast<Journex *>(mPlugin->createInstance({{QStringLiteral("InstanceKey"), QStringLiteral("LOG1")}}));
    QVERIFY(instance);
    QCOMPARE(QByteArray(instance->metaObject()->superClass()->className()), QByteArray("GUIInstanceInterface"));
    QCOMPARE(mPlugin->instance(), instance);
    QCOMPARE(instance->getExitCode(), 1002);
    QVERIFY(instance->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    // The spy has to exist before the start, because startInstance() announces its widget storage
    // before it returns, as the count right after it shows.
    QSignalSpy added(instance, &GUIInstanceInterface::addWidgetStorage);
    instance->startInstance();
    QCOMPARE(added.count(), 1);
    WidgetStorage *storage = instance->widgetStorage();
    QCOMPARE(added.first().first().value<WidgetStorage *>(), storage);
    QCOMPARE(storage->getWidget(), static_cast<QWidget *>(instance->logView()));
    QCOMPARE(storage->getMenues().size(), 1);
    QCOMPARE(storage->getDockWidgets().size(), 1);
    QCOMPARE(storage->getDockWidgets().first()->widget(), static_cast<QWidget *>(instance->logDirWidget()));
    QCOMPARE(storage->getToolBars().size(), 2);
    QCOMPARE(storage->getToolBars().at(1).data(), static_cast<QToolBar *>(instance->findBar()));
    QCOMPARE(storage->getStatusBar(), instance->statusBar());
    QVERIFY(instance->highlighter());
    QCOMPARE(instance->highlighter()->document(), instance->logView()->document());

    // Tool bar: clean-up, separator, line wrap, separator, auto-scroll; the menu likewise.
    const QList<QAction *> tools = instance->toolBar()->actions();
    // The five entries include the two separators, so the useful ones sit at 0, 2 and 4. The check
    // box was added as a widget; the tool bar wraps it in an action, and widgetForAction() leads
    // back to it.
    QCOMPARE(tools.size(), 5);
    QCOMPARE(tools.at(0), instance->cleanupAction());
    QVERIFY(tools.at(1)->isSeparator());
    QCOMPARE(tools.at(2), instance->lineWrapAction());
    QCOMPARE(instance->toolBar()->widgetForAction(tools.at(4)), static_cast<QWidget *>(instance->autoScrollCheckBox()));
    const QList<QAction *> menu = instance->menu()->actions();
    // The menu has its own order: line wrap at 0, clean-up at 2 and the settings at 4, with
    // something between them at 1 and 3.
    QCOMPARE(menu.size(), 5);
    QCOMPARE(menu.at(0), instance->lineWrapAction());
    QCOMPARE(menu.at(2), instance->cleanupAction());
    QCOMPARE(menu.at(4), instance->configAction());
    QCOMPARE(instance->configAction()->objectName(), QStringLiteral("editConfigAction"));

    // The connections: line wrap, auto-scroll and the find bar reach the view.
    instance->lineWrapAction()->setChecked(true);
    QCOMPARE(instance->logView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    instance->lineWrapAction()->setChecked(false);
    QCOMPARE(instance->logView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    instance->autoScrollCheckBox()->setChecked(true);
    QVERIFY(instance->logView()->autoScroll());
    // The text is set directly, with no log file behind it. The cursor is at its start, so a
    // forward search finds "beta" and leaves it selected, which proves the path from the find bar
    // to the view.
    instance->logView()->setPlainText(QStringLiteral("alpha beta"));
    instance->findBar()->searchField()->setText(QStringLiteral("beta"));
    instance->findBar()->findNext();
    QCOMPARE(instance->logView()->textCursor().selectedText(), QStringLiteral("beta"));
    delete instance;
}

void tst_JournexPlugin::secondStartCreatesNothing()
{
    // Built directly instead of through the plug-in's createInstance(), since starting and
    // stopping need nothing but the instance key.
    Journex instance(QStringLiteral("LOG1"));
    QSignalSpy added(&instance, &GUIInstanceInterface::addWidgetStorage);
    instance.startInstance();
    LogView *view = instance.logView();
    instance.startInstance();
    // The second start must neither announce another storage nor replace the view: one signal in
    // total and the same view pointer. Only shutdown() takes the started mark away again.
    QCOMPARE(added.count(), 1);
    QCOMPARE(instance.logView(), view);
    instance.shutdown(ZAVInstanceInterface::Clean);
    QVERIFY(!instance.isStarted());
}

void tst_JournexPlugin::statusLabelsFollowTheFile()
{
    const QString path = mDir.filePath(QStringLiteral("LOGS/status.log"));
    // The file holds 3,000 characters and a line feed, 3,001 bytes. Divided by 1,024 that is 2.93,
    // and the label is expected to say 2 kb, so the size is cut, not rounded.
    QVERIFY(ZavTest::writeFile(path, QByteArray(3000, 'x') + "\n"));
    Journex instance(QStringLiteral("LOG1"));
    instance.startInstance();
    QSignalSpy changed(&instance, &GUIInstanceInterface::changedWidgetStorage);
    const QList<QLabel *> labels = instance.statusLabels();
    // isHidden() asks for the label's own hidden mark. isVisible() would be of no use here,
    // because the status bar is never put into a shown window and the labels would count as
    // invisible in any case.
    for (QLabel *label : labels)
        QVERIFY(label->isHidden());
    instance.logView()->loadLogFile(path);
    QCOMPARE(changed.count(), 1);
    // The change is tested as one bit of the set, so other states may be marked along with it.
    QVERIFY(instance.widgetStorage()->getChangedStates() & WidgetStorage::States(0x100));
    QCOMPARE(instance.logView()->windowTitle(), QStringLiteral("status.log"));
    for (QLabel *label : labels)
        QVERIFY(!label->isHidden());
    QCOMPARE(labels.at(0)->text(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QVERIFY(labels.at(1)->text().startsWith(QLatin1String("Modified: ")));
    QCOMPARE(labels.at(2)->text(), QStringLiteral("Size: 2 kb"));
    instance.logView()->closeLogFile();
    // Closing the file is announced like loading it, which makes two signals, and the labels go
    // back to hidden.
    QCOMPARE(changed.count(), 2);
    for (QLabel *label : labels)
        QVERIFY(label->isHidden());
}

// A log in a deep folder opens without widening the window: the status bar shows its path
// shortened where the bar has no room for it whole (its tool tip holds it whole).
void tst_JournexPlugin::windowKeepsItsWidthWhenALogOpens()
{
    // LOGS and six folder names of 31 characters, slash included, make 190 characters before the
    // file name and without the temporary folder. That is far more text than a window 853 pixels
    // wide has room for.
    QString folder = QStringLiteral("LOGS");
    for (int level = 0; level < 6; ++level)
        folder += QStringLiteral("/a-folder-of-the-installation-%1").arg(level);
    QVERIFY(QDir(mDir.path()).mkpath(folder));
    const QString path = mDir.filePath(folder + QStringLiteral("/Scenor_WMS0102030_20261216.log"));
    QVERIFY(ZavTest::writeFile(path, "2026-12-16 20:00:00,000 INFO    started\n"));
    Journex instance(QStringLiteral("LOG1"));
    instance.startInstance();
    // The window frame's parts: the log in the middle, the folder tree beside it, the tool bar
    // above and the status bar below.
    QMainWindow window;
    window.setCentralWidget(instance.logView());
    window.addDockWidget(Qt::LeftDockWidgetArea, instance.dock());
    window.addToolBar(instance.toolBar());
    window.setStatusBar(instance.statusBar());
    window.resize(853, 533);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    // Activating the layout applies pending size changes at once. It is done before the width is
    // noted and again after loading, since a widening caused by the labels would otherwise come
    // later, unseen by the comparison.
    window.layout()->activate();
    const int width = window.width();
    QCOMPARE(width, 853);
    instance.logView()->loadLogFile(path);
    QVERIFY(!instance.statusLabels().first()->isHidden());
    window.layout()->activate();
    QCOMPARE(window.width(), width);
    // The width alone could still be the old one while the layout already asks for more. The
    // minimum size hint shows that the labels make no such demand.
    QVERIFY(window.minimumSizeHint().width() <= width);
    QCOMPARE(instance.statusLabels().first()->toolTip(), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void tst_JournexPlugin::longLogReachesItsLastLine_data()
{
    // The window's size; none: the size it opens with.
    QTest::addColumn<QSize>("size");
    // A default QSize is invalid, which makes the test skip the resize and keep the size the
    // storage suggested.
    QTest::newRow("the window's own size") << QSize();
    QTest::newRow("its size on a 1,280 x 1,024 screen") << QSize(1216, 682);
    QTest::newRow("made smaller") << QSize(760, 430);
    QTest::newRow("made larger") << QSize(1270, 990);
}

// A log longer than the pane, in the window as the plug-in host lays it out (the log in a
// maximised sub-window of the window's MDI area, the folder tree in a dock beside it): its last
// line comes into the pane at the scroll bar's end, with Ctrl+End and by a search, and the pane
// shows its scroll bars inside itself. The highlighted parts of a line are bold, which with
// many fixed-pitch fonts makes a highlighted line taller than a plain one.
void tst_JournexPlugin::longLogReachesItsLastLine()
{
    QFETCH(QSize, size);
    const QString path = mDir.filePath(QStringLiteral("LOGS/long.log"));
    QByteArray log;
    // Line n carries the time of n seconds after eight: 3001 / 60 is 50 and the remainder is 1,
    // which gives the 08:50:01 checked below. One arg() call fills all three places marked %3 in a
    // line.
    const int lines = 3001;
    for (int line = 1; line <= lines; ++line)
        log += QStringLiteral("2026-12-17 08:%1:%2,000|INFO   |Line %3 of the log: order=%3 <Pick> as a program writes it | "
                              "file: demo.cpp:%3\n")
                   .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(line)
                   .toUtf8();
    QVERIFY(ZavTest::writeFile(path, log));

    Journex instance(QStringLiteral("LOG1"));
    instance.startInstance();
    WidgetStorage *storage = instance.widgetStorage();
    // The window is built from the instance's own storage, flags and size hint included, so that
    // the panes are nested as in real use and clip each other the same way.
    ZAVWindowTemplate window(&instance, mPlugin, storage, nullptr, nullptr, storage->getWindowFlags());
    window.resize(storage->getWindowSizeHint());
    QVERIFY(window.addSubWindow(storage, &instance));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    LogView *view = instance.logView();
    // Laid out, painted (which highlights what the pane shows) and told what that changed.
    auto settle = [&] {
        // One round is not enough: painting highlights lines, highlighting may change their
        // height, and that posts new layout work. The next round delivers this work and paints
        // again.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            view->viewport()->repaint();
        }
    };
    view->loadLogFile(path);
    // The file ends in a line feed, yet the document must have 3,001 blocks and not an empty one
    // after them, or the last line would be blank.
    QCOMPARE(view->document()->blockCount(), lines);
    settle();
    if (size.isValid()) {
        window.resize(size);
        settle();
        // Fails when the content forces the window to stay larger than asked, as too large a
        // minimum size would do in the 760 x 430 row.
        QCOMPARE(window.size(), size);
    }
    const QFontMetrics plain(view->font());
    QFont boldFont = view->font();
    boldFont.setBold(true);
    // This is a note for the log and no failure: with such a font the checks still hold, but they
    // do not cover lines of different height.
    if (QFontMetrics(boldFont).lineSpacing() <= plain.lineSpacing())
        qInfo("The log's font (%s) draws bold lines no taller than plain ones here.", qPrintable(QFontInfo(view->font()).family()));

    // The pane and its scroll bars lie within what the window shows.
    QVERIFY(wholeInSight(view->viewport()));
    QVERIFY(wholeInSight(view->verticalScrollBar()));
    QVERIFY(wholeInSight(view->horizontalScrollBar()));

    const QTextBlock last = view->document()->lastBlock();
    QVERIFY(last.text().startsWith(QLatin1String("2026-12-17 08:50:01,000|INFO   |Line 3001 ")));
    // The last line, each way it is reached, lies whole inside the pane's viewport.
    QStringList missed;
    // Misses are collected, so one run reports all three ways of reaching the last line. A check
    // macro in here would return from the lambda alone and not from the test.
    auto checkLastLine = [&](const QString &how) {
        // cursorRect() answers in viewport coordinates, so it compares directly with the
        // viewport's rect(). In a pane 400 high the lowest visible row is 399; a line whose bottom
        // lies at 400 already counts as missed.
        const QRect line = view->cursorRect(QTextCursor(last));
        const QRect pane = view->viewport()->rect();
        if (line.top() < pane.top() || line.bottom() > pane.bottom())
            missed << QStringLiteral("%1: the last line lies at %2..%3 of a pane %4 high")
                          .arg(how)
                          .arg(line.top())
                          .arg(line.bottom())
                          .arg(pane.height());
    };
    auto toTheTop = [&] {
        // Both the cursor and the scroll bar go back, so that each of the three ways starts at the
        // far end and cannot pass on the position left by the one before.
        view->moveCursor(QTextCursor::Start);
        view->verticalScrollBar()->setValue(0);
        settle();
    };

    toTheTop();
    // The maximum is read after the view has settled at the top, because highlighting may have
    // changed the scroll range since the last reading.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    checkLastLine(QStringLiteral("at the scroll bar's end"));

    toTheTop();
    view->setFocus();
    // Ctrl is pressed and released as a key of its own around End, the way a keyboard sends it, so
    // the view also has to cope with the lone modifier key.
    QTest::keyPress(view, Qt::Key_Control);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyRelease(view, Qt::Key_Control);
    settle();
    QCOMPARE(view->textCursor().blockNumber(), lines - 1);
    checkLastLine(QStringLiteral("after Ctrl+End"));

    toTheTop();
    instance.findBar()->searchField()->setText(QStringLiteral("Line 3001 "));
    instance.findBar()->findNext();
    settle();
    QCOMPARE(view->textCursor().selectedText(), QStringLiteral("Line 3001 "));
    checkLastLine(QStringLiteral("found by the search"));
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QLatin1String("; "))));
}

void tst_JournexPlugin::shutdownStoresDockGeometry()
{
    {
        // The inner block destroys the first instance before the second is made, so the width can
        // only come back through the configuration.
        Journex instance(QStringLiteral("LOG1"));
        instance.startInstance();
        // The dock is made floating first; while docked, a window's layout and not setGeometry()
        // would decide its size.
        instance.dock()->setFloating(true);
        instance.dock()->setGeometry(40, 50, 333, 222);
        instance.shutdown(ZAVInstanceInterface::Clean);
    }
    QVERIFY(!mInstance->value(QStringLiteral("Journex/DirGeometry")).toByteArray().isEmpty());
    Journex again(QStringLiteral("LOG1"));
    again.startInstance();
    QCOMPARE(again.dock()->width(), 333);
}

void tst_JournexPlugin::findBar()
{
    FindDialog bar;
    QCOMPARE(bar.searchField()->width(), 120);
    QSignalSpy found(&bar, &FindDialog::findText);
    bar.searchField()->setText(QStringLiteral("order"));
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    QCOMPARE(found.count(), 1);
    // Return searches forwards with no flags set. The previous action adds FindBackward to its own
    // search, and the next Return is plain again, so the direction does not stick.
    QCOMPARE(found.last().at(1).value<QTextDocument::FindFlags>(), QTextDocument::FindFlags());
    bar.findChild<QAction *>(QStringLiteral("previousAction"))->trigger();
    QCOMPARE(found.last().at(1).value<QTextDocument::FindFlags>(), QTextDocument::FindFlags(QTextDocument::FindBackward));
    QTest::keyClick(bar.searchField(), Qt::Key_Return);
    QCOMPARE(found.last().at(1).value<QTextDocument::FindFlags>(), QTextDocument::FindFlags());
    auto *caseBox = bar.findChild<QCheckBox *>(QStringLiteral("caseCheckBox"));
    auto *words = bar.findChild<QCheckBox *>(QStringLiteral("wholeWordsCheckBox"));
    caseBox->setChecked(true);
    words->setChecked(true);
    // The flags follow the two check boxes independently: unticking the case box leaves the
    // whole-words flag in place.
    QCOMPARE(bar.flags(), QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    caseBox->setChecked(false);
    QCOMPARE(bar.flags(), QTextDocument::FindFlags(QTextDocument::FindWholeWords));
    bar.searchField()->clear();
    // An empty search field still emits findText, with an empty text, so a receiver has to expect
    // one.
    bar.findNext();
    QCOMPARE(found.last().at(0).toString(), QString());
    QCOMPARE(bar.windowTitle(), QStringLiteral("PGM2859"));
}

void tst_JournexPlugin::configDialogFont_data()
{
    QTest::addColumn<bool>("chooseFont");
    QTest::addColumn<bool>("confirm");
    // The expected family and size after the dialog closed. An empty text means that the setting
    // written before the dialog must be left untouched.
    QTest::addColumn<QString>("stored");
    QTest::newRow("a new font and Ok") << true << true << "Monospace,14";
    QTest::newRow("a new font and Cancel") << true << false << "";
    QTest::newRow("Ok without a choice stores the shown font") << false << true << "Courier,9";
}

void tst_JournexPlugin::configDialogFont()
{
    QFETCH(bool, chooseFont);
    QFETCH(bool, confirm);
    QFETCH(QString, stored);
    mInstance->setValue(QStringLiteral("Instances/LOG1/Font"), QStringLiteral("Courier,9,-1,5,50,0,0,0,0,0"));
    ConfigDialog *dialog = JournexSes::sharedConfigDialog();
    QString shown;
    // One runner serves two dialogs. The outer call gets the settings dialog; a click on its font
    // button opens a font dialog, which enters the same lambda again and is told apart by the
    // cast.
    JournexDialogs::setDialogRunner([&](QDialog &d) {
        if (auto *fonts = qobject_cast<QFontDialog *>(&d)) {
            QFont font(QStringLiteral("Monospace"));
            font.setPointSize(14);
            fonts->setCurrentFont(font);
            fonts->accept();
            return int(QDialog::Accepted);
        }
        // The shown text is taken before a new font is chosen, so it has to describe the stored 9
        // point font in all three rows.
        shown = dialog->fontField()->text();
        if (chooseFont)
            dialog->fontButton()->click();
        // The real button is clicked instead of calling accept() or reject(), so the dialog's own
        // handling of Ok and Cancel decides what is stored.
        dialog->buttonBox()->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return d.result();
    });
    dialog->execConfig(QStringLiteral("Instances/LOG1"));
    QVERIFY2(shown.endsWith(QLatin1String(", 9pt")), qPrintable(shown));
    const QString font = mInstance->value(QStringLiteral("Instances/LOG1/Font")).toString();
    if (stored.isEmpty()) {
        QCOMPARE(font, QStringLiteral("Courier,9,-1,5,50,0,0,0,0,0"));
    } else {
        // The stored text has more fields than the row's "family,size", so the size is read
        // through QFont and the family is compared as the first field. For "Monospace,14" the part
        // after the comma is 14.
        QFont read;
        QVERIFY(read.fromString(font));
        QCOMPARE(read.pointSize(), stored.section(QLatin1Char(','), 1).toInt());
        QCOMPARE(font.section(QLatin1Char(','), 0, 0), stored.section(QLatin1Char(','), 0, 0));
    }
    // The window's view takes the stored font when it reads its settings.
    LogView view;
    // 14 needs both a choice and Ok. Cancel keeps the old 9, and Ok without a choice writes back
    // the 9 that was shown.
    QCOMPARE(view.font().pointSize(), confirm && chooseFont ? 14 : 9);
}

void tst_JournexPlugin::configDialogLogging()
{
    mInstance->setValue(QStringLiteral("Instances/LOG1/Logging/Level"), 1);
    ConfigDialog *dialog = JournexSes::sharedConfigDialog();
    // The same shared dialog runs twice, first cancelled and then confirmed. After Cancel the
    // level stays 1 and MaxFileAge stays unset, so value() returns the given default 5; after Ok
    // they are 4 and 8.
    for (bool confirm : {false, true}) {
        JournexDialogs::setDialogRunner([&](QDialog &d) {
            auto *combo = d.findChild<QComboBox *>();
            // The entry is looked up by its data and not by its position, so the order of the list
            // does not matter. DEBUG is the level stored as 4.
            combo->setCurrentIndex(combo->findData(int(DEBUG)));
            d.findChild<QSpinBox *>()->setValue(8);
            dialog->buttonBox()->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return d.result();
        });
        dialog->execConfig(QStringLiteral("Instances/LOG1"));
        QCOMPARE(mInstance->value(QStringLiteral("Instances/LOG1/Logging/Level")).toInt(), confirm ? 4 : 1);
        QCOMPARE(mInstance->value(QStringLiteral("Instances/LOG1/Logging/MaxFileAge"), 5).toInt(), confirm ? 8 : 5);
    }
}

void tst_JournexPlugin::pluginFileLoads()
{
    // Loads the built library from the folder given by the build, where the other tests use the
    // class linked into the test program. It covers what a host needs: the file loads and its root
    // object offers the plug-in interface.
    QPluginLoader loader(QStringLiteral(JOURNEX_PLUGIN_DIR "/Journex.so"));
    auto *plugin = qobject_cast<ZAVPluginInterface *>(loader.instance());
    QVERIFY2(plugin, qPrintable(loader.errorString()));
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Journex"));
}

void tst_JournexPlugin::deInitGives1002()
{
    // Shuts the shared plug-in object down, so no test that uses it may be declared after this
    // one.
    QCOMPARE(mPlugin->deInit(), 1002);
}

QTEST_MAIN(tst_JournexPlugin)
#include "tst_journexplugin.moc"
