// The dock building block: object name and title label, help addresses from the settings, the
// title tool bar's insert and append, the search toggle and the Find Next / Find Previous keys.

#include "searchlineedit.h"
#include "zavconfig.h"
#include "zavdockwidget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include "testsupport.h"

// Checks a dock widget from outside: tests build their own ZAVDockWidget, drive it through its
// getters, actions and key events, and compare what the title bar, body and signals show. Qt Test
// runs a slot ending in _data first and then calls its partner once per table row, which fetches
// the columns by name. Only helpUrl uses the members, a temporary directory and a counter that
// names the settings files in it. Tests that depend on real visibility or docking show a window
// and wait for its exposure first.
class TestZAVDockWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void objectNameAndLabel_data();
    void objectNameAndLabel();
    void titleBarAndBody();
    void helpUrl_data();
    void helpUrl();
    void helpButtonEmitsStartHelp();
    void toolBarInsertAndAppend();
    void insertIntoEmptyToolBar();
    void searchToggle();
    void findKeys_data();
    void findKeys();
    void searchHooksDoNothing();
    void closeHidesDockOutFloats();

private:
    QTemporaryDir mDir;
    int mConfigs = 0;
};

void TestZAVDockWidget::initTestCase()
{
    // initTestCase runs before the other tests, and a failure here stops them from running, so
    // helpUrl can rely on the directory.
    QVERIFY(mDir.isValid());
}

void TestZAVDockWidget::objectNameAndLabel_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("label");
    // The object name is "Dock" plus the title without blanks, including the double one; the label
    // keeps the title unchanged.
    QTest::newRow("blanks removed") << "Stock on hand  list" << "DockStockonhandlist" << "Stock on hand  list";
    // An empty title leaves only the prefix as object name and makes the label fall back to
    // "ZAVDockWidget", while the tool bar's window title stays empty.
    QTest::newRow("empty title") << "" << "Dock" << "ZAVDockWidget";
}

void TestZAVDockWidget::objectNameAndLabel()
{
    QFETCH(QString, title);
    QFETCH(QString, objectName);
    QFETCH(QString, label);
    ZAVDockWidget dock(title, nullptr, nullptr, QStringLiteral("page"));
    QCOMPARE(dock.objectName(), objectName);
    QCOMPARE(dock.title(), label);
    QCOMPARE(dock.getToolBar()->windowTitle(), title);
    dock.setTitle(QStringLiteral("Other"));
    QCOMPARE(dock.title(), QStringLiteral("Other"));
    QCOMPARE(dock.property("searchAllowed").toBool(), false);
    QCOMPARE(dock.property("stayOnNextSearch").toBool(), false);
}

void TestZAVDockWidget::titleBarAndBody()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("page"));
    QToolBar *bar = dock.getToolBar();
    QCOMPARE(dock.titleBarWidget(), bar);
    QCOMPARE(bar->objectName(), QStringLiteral("DockWidgetToolBar"));
    const QList<QAction *> items = bar->actions();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(0), dock.getSearchAction());
    // The label has no getter of its own, so it is recognised by the type of the widget behind the
    // second action.
    QVERIFY(qobject_cast<QLabel *>(bar->widgetForAction(items.at(1))));
    QCOMPARE(items.at(2), dock.getHelpAction());
    QCOMPARE(items.at(3), dock.getDockOutAction());
    QCOMPARE(items.at(4), dock.getCloseAction());
    QVERIFY(!dock.getSearchAction()->isVisible());
    QVERIFY(dock.getSearchAction()->isCheckable());
    // This context limits the shortcut to focus inside the dock or its children, so several docks
    // in one window can use the same keys without ambiguity.
    QCOMPARE(dock.getSearchAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    QCOMPARE(dock.getSearchAction()->shortcuts().first(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QCOMPARE(dock.getHelpAction()->toolTip(), QStringLiteral("Start Help"));
    QCOMPARE(dock.getBodyLayout()->objectName(), QStringLiteral("DockWidgetVBoxLayout"));
    QCOMPARE(dock.getBodyLayout()->itemAt(0)->widget(), dock.getSearchLine());
    QCOMPARE(dock.getBodyLayout()->contentsMargins(), QMargins(0, 1, 0, 0));
    QCOMPARE(dock.getBodyLayout()->spacing(), 1);
    QCOMPARE(dock.widget(), dock.getSearchLine()->parentWidget());
    // isHidden is tested because the dock is never shown here: isVisible would be false for any
    // child, whether or not it was hidden explicitly.
    QVERIFY(dock.getSearchLine()->isHidden());
}

void TestZAVDockWidget::helpUrl_data()
{
    QTest::addColumn<QString>("wikiPath");
    QTest::addColumn<QString>("wikiUrl");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    // %1 takes a name and the first two parts of the version: "2.6.0" gives tamrisk_2.6, "2.5.3"
    // gives molvi_2.5.
    const QString tail = QStringLiteral("deu/doku.php?id=prc_intern:vog:help:%1:stock&do=export_html");
    QTest::newRow("both empty") << "" << "" << "2.6.0" << QStringLiteral("/") + tail.arg("tamrisk_2.6");
    // Both addresses are set, so this row proves that the path wins over the wiki url, and that a
    // missing slash is added.
    QTest::newRow("path without slash") << "http://wiki.example/doc" << "http://other/" << "2.6.0"
                                        << QStringLiteral("http://wiki.example/doc/") + tail.arg("tamrisk_2.6");
    QTest::newRow("path with slash") << "http://wiki.example/doc/" << "" << "2.6.0"
                                     << QStringLiteral("http://wiki.example/doc/") + tail.arg("tamrisk_2.6");
    QTest::newRow("wiki url when path empty") << "" << "http://help.example" << "2.5.3"
                                              << QStringLiteral("http://help.example/") + tail.arg("molvi_2.5");
}

void TestZAVDockWidget::helpUrl()
{
    QFETCH(QString, wikiPath);
    QFETCH(QString, wikiUrl);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    // The counter gives each row a new file name, help1_CFG.xml, help2_CFG.xml and so on, so no
    // row meets the settings of an earlier one.
    ZAVConfig config(mDir.filePath(QStringLiteral("help%1_CFG.xml").arg(++mConfigs)));
    // For an empty column the key is not set at all, so those rows test an absent setting.
    if (!wikiPath.isEmpty())
        config.setDefaultValue(QStringLiteral("Server/KRTWIKI/Path"), wikiPath);
    if (!wikiUrl.isEmpty())
        config.setDefaultValue(QStringLiteral("Help/WikiUrl"), wikiUrl);
    const QString oldVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    ZAVDockWidget dock(QStringLiteral("T"), &config, nullptr, QStringLiteral("stock"));
    // The version is global to the process, so it is put back before the first comparison, since a
    // failing QCOMPARE returns at once. The dock must therefore have taken the version while it
    // was constructed.
    QCoreApplication::setApplicationVersion(oldVersion);
    QCOMPARE(dock.getHelpUrl().toString(), expected);
    QCOMPARE(dock.buildHelpUrl(QStringLiteral("x")),
             expected.left(expected.indexOf(QLatin1String("deu/"))) + QStringLiteral("deu/doku.php?id=x&do=export_html"));
}

void TestZAVDockWidget::helpButtonEmitsStartHelp()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    QSignalSpy help(&dock, &ZAVDockWidget::startHelp);
    dock.getHelpAction()->trigger();
    QCOMPARE(help.count(), 1);
    QCOMPARE(help.first().first().toUrl(), dock.getHelpUrl());
}

void TestZAVDockWidget::toolBarInsertAndAppend()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    QToolBar *bar = dock.getToolBar();
    QAction first(QStringLiteral("first"));
    QAction last(QStringLiteral("last"));
    QCOMPARE(dock.insertToolBarAction(&first), &first);
    QCOMPARE(dock.addToolBarAction(&last), &last);
    // Null arguments return null and add nothing to the bar, which the item count further down
    // confirms.
    QCOMPARE(dock.insertToolBarAction(nullptr), nullptr);
    QCOMPARE(dock.addToolBarAction(nullptr), nullptr);
    QCOMPARE(dock.addToolBarWidget(nullptr), nullptr);
    QCOMPARE(dock.insertToolBarWidget(nullptr), nullptr);
    auto *front = new QLabel(QStringLiteral("front"));
    dock.insertToolBarWidget(front);
    QAction *separator = dock.insertToolBarSeparator();
    auto *back = new QLabel(QStringLiteral("back"));
    dock.addToolBarWidget(back);
    QAction *endSeparator = dock.addToolBarSeparator();

    const QList<QAction *> items = bar->actions();
    // Five built-in items plus six new ones. Each insert goes to the very front, so the last one
    // inserted stands first: separator, front, first. Appended items keep their call order: last,
    // back, end separator.
    QCOMPARE(items.size(), 5 + 6);
    QCOMPARE(items.at(0), separator);
    QVERIFY(separator->isSeparator());
    QCOMPARE(bar->widgetForAction(items.at(1)), front);
    QCOMPARE(items.at(2), &first);
    QCOMPARE(items.at(3), dock.getSearchAction());
    QCOMPARE(items.at(items.size() - 3), &last);
    QCOMPARE(bar->widgetForAction(items.at(items.size() - 2)), back);
    QCOMPARE(items.last(), endSeparator);
    // Both actions are locals declared after the dock and so die before it; they are taken off the
    // bar while still alive.
    bar->removeAction(&first);
    bar->removeAction(&last);
}

void TestZAVDockWidget::insertIntoEmptyToolBar()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    QToolBar *bar = dock.getToolBar();
    // With the bar empty there is no first action to insert before, so inserting must still work
    // without one.
    bar->clear();
    QAction only(QStringLiteral("only"));
    dock.insertToolBarAction(&only);
    QCOMPARE(bar->actions(), QList<QAction *>{&only});
    bar->clear();
    QVERIFY(dock.insertToolBarSeparator()->isSeparator());
    QCOMPARE(bar->actions().size(), 1);
}

void TestZAVDockWidget::searchToggle()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock, ZavTest::hangBoundMs()));
    // setChecked emits toggled but not triggered, so the search line has to follow the checked
    // state and not a click.
    dock.getSearchAction()->setChecked(true);
    QVERIFY(dock.getSearchLine()->isVisible());
    dock.getSearchAction()->setChecked(false);
    QVERIFY(!dock.getSearchLine()->isVisible());
}

void TestZAVDockWidget::findKeys_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("forward");
    QTest::newRow("find next") << int(QKeySequence::FindNext) << true;
    QTest::newRow("find previous") << int(QKeySequence::FindPrevious) << false;
}

void TestZAVDockWidget::findKeys()
{
    QFETCH(int, which);
    QFETCH(bool, forward);
    // The keys come from the platform, which may define none; the row is then skipped.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(which));
    if (bindings.isEmpty())
        QSKIP("the platform has no key for this search");
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    QSignalSpy searches(dock.getSearchLine(), &SearchLineEdit::startSearch);
    // Key and modifiers share one integer. Shift+F3 is 0x03000032: clearing the modifier mask
    // leaves 0x01000032, the F3 key, and keeping only the mask leaves 0x02000000, Shift.
    const int combined = bindings.first()[0];
    QTest::keyClick(&dock, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    QCOMPARE(searches.count(), 1);
    QCOMPARE(searches.first().first().toBool(), forward);
    // An ordinary key must not start a search, so the count stays at one.
    QTest::keyClick(&dock, Qt::Key_A);
    QCOMPARE(searches.count(), 1);
}

void TestZAVDockWidget::searchHooksDoNothing()
{
    ZAVDockWidget dock(QStringLiteral("T"), nullptr, nullptr, QStringLiteral("p"));
    bool keep = true;
    QVERIFY(!dock.findText(QStringLiteral("x"), true, keep));
    // Both flags read false on a new dock, so they are raised first; otherwise the checks would
    // pass even if the reset did nothing.
    dock.setProperty("searchAllowed", true);
    dock.setProperty("stayOnNextSearch", true);
    dock.resetSearchFlags();
    QCOMPARE(dock.property("searchAllowed").toBool(), false);
    QCOMPARE(dock.property("stayOnNextSearch").toBool(), false);
}

void TestZAVDockWidget::closeHidesDockOutFloats()
{
    QMainWindow window;
    // The window is the parent and deletes the dock, hence the plain new.
    auto *dock = new ZAVDockWidget(QStringLiteral("T"), nullptr, &window, QStringLiteral("p"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QVERIFY(!dock->isFloating());
    dock->getDockOutAction()->trigger();
    QVERIFY(dock->isFloating());
    // dockOut works as a toggle: the action made the dock float, and this second call docks it
    // again.
    dock->dockOut();
    QVERIFY(!dock->isFloating());
    dock->getCloseAction()->trigger();
    // Closing only hides the dock; the object must survive, as it is still read here.
    QVERIFY(dock->isHidden());
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestZAVDockWidget)
#include "tst_zavdockwidget.moc"
