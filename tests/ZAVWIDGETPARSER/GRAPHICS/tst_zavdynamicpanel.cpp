// The dynamic panel: its mode from the splitter, the layout actions with their model signals and
// their effect on the splitter and the objects, the tool strips and the frame's tool bar.
#include "widgettestsupport.h"

#include "abstractdynamicobject.h"
#include "descriptionrecorder.h"
#include "zavdynamicpanel.h"
#include "zavsplitterlayout.h"
#include "zavtableframe.h"
#include "zavtableview.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QXmlAttributes>
#include <QtTest>
#include "testsupport.h"

// Builds small panel, splitter, table and chart trees and drives ZAVDynamicPanel through them
// without a real session. The usual route is a Composition, which wires the widgets in parser
// order and ends in finishElement; a test then triggers an action or calls the panel and compares
// the texts that the recorder noted with the state of the splitter and widgets. Changes to the
// composition reach the recorder as signals, so the editor test carries out the announced moves by
// hand. Each test makes its own widgets; the application style sheet and the panel's static menu
// runner are shared, and the tests that set them put them back.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using WidgetTest::Screen;

// A chart widget as the chart plug-in names it, with actions of its own.
class ZAVDiagrel : public QWidget, public ZAVCommonObject, public AbstractDynamicObject
{
    Q_OBJECT
    Q_INTERFACES(AbstractDynamicObject)

public:
    // The actions belong to a hidden child widget, so they live and die with the chart. Passing
    // mActions as parent matters, because addAction() alone does not take ownership.
    ZAVDiagrel(int ownActions, QWidget *parent) : QWidget(parent), mActions(new QWidget(this))
    {
        mActions->hide();
        for (int i = 0; i < ownActions; ++i)
            mActions->addAction(new QAction(QString::number(i), mActions));
    }
    void applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) override {}
    void applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) override {}
    bool appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *) override
    {
        return true;
    }
    // The panel's tool strip draws on this widget: with three own actions an ordinary user's strip
    // has three entries, and a superuser's has four.
    QWidget *getActionWidget() override { return mActions; }

private:
    QWidget *mActions;
};

// The chart editor element that wraps a chart once the composition is applied.
class FakeEditor : public QWidget, public ZAVCommonObject
{
public:
    // The name must equal the one the recorder hands out for the base "DiagrelEditor", since
    // closing is expected to announce the removal of "DiagrelEditor1".
    explicit FakeEditor(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("DiagrelEditor1")); }
    void applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) override {}
    void applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) override {}
    bool appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *) override
    {
        return true;
    }
};

// Records the model signals and answers the two direct-connection questions.
using ModelRecorder = ZavTest::DescriptionRecorder;

namespace {

// An empty argument leaves the attribute out altogether instead of adding fullscreen="". The name
// is given both as qualified and as local name, so a lookup by either finds it.
QXmlAttributes splitterAttributes(const QString &fullscreen)
{
    QXmlAttributes attributes;
    if (!fullscreen.isEmpty())
        attributes.append(QStringLiteral("fullscreen"), QString(), QStringLiteral("fullscreen"), fullscreen);
    return attributes;
}

// Panel, splitter, table view "T" and chart "C", as the dynamic display builds them.
struct Composition
{
    // The order follows the parser: the panel, then the splitter, then each child handed to the
    // splitter, and finishElement last. Both children get their object names before that, because
    // the layout actions carry these names in their Widgetname property. The recorder is attached
    // ahead of the splitter, so it hears whatever the panel emits from then on.
    Composition(Qt::Orientation orientation, const QString &fullscreen, bool superUser, int chartActions = 3)
    {
        panel = new ZAVDynamicPanel(&window);
        panel->setObjectName(QStringLiteral("DP"));
        recorder.reset(new ModelRecorder(panel));
        // Answers the request for a free name by appending 1, so "DiagrelEditor" becomes
        // "DiagrelEditor1" and "Chart" becomes "Chart1".
        recorder->nameFor = [](const QString &base) { return base + QStringLiteral("1"); };
        splitter = new ZAVSplitterLayout(splitterAttributes(fullscreen), orientation, panel);
        table = new ZAVTableView(panel);
        table->setObjectName(QStringLiteral("T"));
        splitter->analyzeChildObject(QString(), QXmlAttributes(), nullptr, QString(), table);
        chart = new ZAVDiagrel(chartActions, panel);
        chart->setObjectName(QStringLiteral("C"));
        splitter->analyzeChildObject(QString(), QXmlAttributes(), nullptr, QString(), chart);
        QHash<QString, QVariant> params{{QStringLiteral("IsSuperUser"), superUser}};
        settingsParams = params;
        // Only the address is passed, which is why the hash is a member and not the local variable
        // it is copied from.
        settings.setGlobalParams(&settingsParams);
        panel->finishElement(QStringLiteral("DynamicPanel"), &settings, QStringLiteral("S"));
    }
    // The layout actions are children of the table, not of the panel, hence the search there. An
    // unknown name gives a null pointer.
    QAction *action(const QString &name) const { return table->findChild<QAction *>(name); }

    // Owns the whole widget tree through the panel. The recorder is declared after it and so is
    // destroyed first, while the panel it was attached to still exists.
    QWidget window;
    ObjectSettings settings;
    QHash<QString, QVariant> settingsParams;
    ZAVDynamicPanel *panel = nullptr;
    std::unique_ptr<ModelRecorder> recorder;
    ZAVSplitterLayout *splitter = nullptr;
    ZAVTableView *table = nullptr;
    ZAVDiagrel *chart = nullptr;
};

} // namespace

class TestZAVDynamicPanel : public QObject
{
    Q_OBJECT

private slots:
    void creatorMakesPanel();
    void modeFromSplitter_data();
    void modeFromSplitter();
    void layoutActions_data();
    void layoutActions();
    void attributesAskModified();
    void chartStrip_data();
    void chartStrip();
    void onlyChartGivesNoLayoutActions();
    void actionsInOwnFrameOnly();
    void contextMenu_data();
    void contextMenu();
    void openAndCloseEditor_data();
    void openAndCloseEditor();
};

// Goes through the real parser, unlike Composition, and so shows that the DynamicPanel element is
// known and that its Name becomes the object name.
void TestZAVDynamicPanel::creatorMakesPanel()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><DynamicPanel Name="DP"/></SubDisplay>)")));
    QVERIFY(screen.find<ZAVDynamicPanel>(QStringLiteral("DP")));
}

// The last row has a vertical splitter and still expects "Fullscreen": a named fullscreen object
// takes precedence over the orientation. The disabled action is then ChartFullscreen, because "C"
// is the chart.
void TestZAVDynamicPanel::modeFromSplitter_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("fullscreen");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("disabled");
    QTest::newRow("vertical") << int(Qt::Vertical) << "" << "Vertical" << "Vertical";
    QTest::newRow("horizontal") << int(Qt::Horizontal) << "" << "Horizontal" << "Horizontal";
    QTest::newRow("fullscreen") << int(Qt::Vertical) << "C" << "Fullscreen" << "ChartFullscreen";
}

void TestZAVDynamicPanel::modeFromSplitter()
{
    QFETCH(int, orientation);
    QFETCH(QString, fullscreen);
    QFETCH(QString, mode);
    QFETCH(QString, disabled);
    Composition c(Qt::Orientation(orientation), fullscreen, false);
    QCOMPARE(c.panel->getMode(), mode);
    const QList<QAction *> actions = c.panel->getLayoutActions();
    QCOMPARE(actions.size(), 4);
    for (QAction *action : actions) {
        QCOMPARE(action->parent(), static_cast<QObject *>(c.table));
        // Exactly one of the four actions is disabled, the one that stands for the present mode.
        QCOMPARE(action->isEnabled(), action->objectName() != disabled);
        QVERIFY(action->property("HideTextInToolBar").toBool());
    }
    // This property ties an action to its target: triggering TableFullscreen later announces
    // fullscreen=T, and ChartFullscreen announces fullscreen=C.
    QCOMPARE(c.action(QStringLiteral("TableFullscreen"))->property("Widgetname").toString(), QStringLiteral("T"));
    QCOMPARE(c.action(QStringLiteral("ChartFullscreen"))->property("Widgetname").toString(), QStringLiteral("C"));
}

// Attribute changes are recorded as object:attribute=value, between a save and a restore. Both
// orientations also empty the fullscreen attribute, since otherwise a lone object would stay
// alone. The two fullscreen rows leave the layout attribute untouched, so the orientation remains
// the horizontal one the test starts with.
void TestZAVDynamicPanel::layoutActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("tableShown");
    QTest::addColumn<bool>("chartShown");
    // The test starts out horizontal, so this action is the disabled one when it is triggered from
    // code. The row expects the full set of changes all the same.
    QTest::newRow("side by side") << "Horizontal"
                                  << QStringList{"save", "DP:layout=hs", "DP:fullscreen=", "restore"}
                                  << int(Qt::Horizontal) << true << true;
    QTest::newRow("one above the other") << "Vertical"
                                         << QStringList{"save", "DP:layout=vs", "DP:fullscreen=", "restore"}
                                         << int(Qt::Vertical) << true << true;
    QTest::newRow("table alone") << "TableFullscreen" << QStringList{"save", "DP:fullscreen=T", "restore"}
                                 << int(Qt::Horizontal) << true << false;
    QTest::newRow("chart alone") << "ChartFullscreen" << QStringList{"save", "DP:fullscreen=C", "restore"}
                                 << int(Qt::Horizontal) << false << true;
}

void TestZAVDynamicPanel::layoutActions()
{
    QFETCH(QString, action);
    QFETCH(QStringList, changes);
    QFETCH(int, orientation);
    QFETCH(bool, tableShown);
    QFETCH(bool, chartShown);
    Composition c(Qt::Horizontal, QString(), false);
    // Drops what was recorded while the composition was built, so that the comparison covers the
    // trigger alone.
    c.recorder->changes.clear();
    c.action(action)->trigger();
    QCOMPARE(c.recorder->changes, changes);
    QCOMPARE(int(c.splitter->orientation()), orientation);
    // The window is never shown here, so isVisible() would be false for both widgets. isHidden()
    // tells which one the panel has hidden itself.
    QCOMPARE(!c.table->isHidden(), tableShown);
    QCOMPARE(!c.chart->isHidden(), chartShown);
    // The chosen action is the disabled one; the others are offered.
    for (QAction *each : c.panel->getLayoutActions())
        QCOMPARE(each->isEnabled(), each->objectName() != action);
    // The first layout update gives the table a strip without actions.
    auto *tableStrip = c.table->findChild<QToolBar *>(QStringLiteral("DynamicControl"));
    QVERIFY(tableStrip);
    // The same rule as for the chart, 28 for each action plus 28: with no actions that is 28 * 0 +
    // 28 = 28.
    QCOMPARE(tableStrip->minimumWidth(), 28);
}

// Every application of attributes asks the model once whether the chart is modified and passes the
// answer on as a status signal, whether or not attributes were given. Two applications therefore
// make two questions and two signals.
void TestZAVDynamicPanel::attributesAskModified()
{
    Composition c(Qt::Horizontal, QString(), false);
    QSignalSpy status(c.panel, &ZAVDynamicPanel::signalModifiedStatus);
    c.recorder->modifiedAnswer = true;
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("includeObject"), QString(), QStringLiteral("includeObject"), QStringLiteral("T"));
    c.panel->applyXMLAttributes(QStringLiteral("X"), attributes, nullptr, QStringLiteral("S"));
    c.panel->applyXMLAttributes(QStringLiteral("Y"), QXmlAttributes(), nullptr, QStringLiteral("S"));
    QCOMPARE(c.recorder->modifiedAsked, 2);
    QCOMPARE(status.count(), 2);
    QVERIFY(status.at(1).at(0).toBool());
    QVERIFY(c.panel->isModified());
    // The second application had no includeObject attribute, and the value from the first one is
    // kept.
    QCOMPARE(c.panel->getIncludedObject(), QStringLiteral("T"));
    // The signal returns a value, which works because the recorder is connected directly and
    // answers before the emit expression ends.
    QCOMPARE(emit c.panel->signalGetNewItemName(QStringLiteral("Chart")), QStringLiteral("Chart1"));
    // Despite its name this call clears the modified flag.
    c.panel->modelModified();
    QVERIFY(!c.panel->isModified());
}

// The chart brings three actions of its own by default. A superuser gets the FChart action in
// front of them, which makes four.
void TestZAVDynamicPanel::chartStrip_data()
{
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<int>("actions");
    QTest::newRow("superuser") << true << 4;
    QTest::newRow("user") << false << 3;
}

void TestZAVDynamicPanel::chartStrip()
{
    QFETCH(bool, superUser);
    QFETCH(int, actions);
    Composition c(Qt::Horizontal, QString(), superUser);
    QCOMPARE(c.panel->isSuperUser(), superUser);
    auto *strip = c.chart->findChild<QToolBar *>(QStringLiteral("DynamicControl"));
    QVERIFY(strip);
    QCOMPARE(strip->actions().size(), actions);
    // Checked in both directions: FChart must come first for a superuser and must not come first
    // for anybody else.
    QCOMPARE(strip->actions().first()->objectName() == QLatin1String("FChart"), superUser);
    QCOMPARE(strip->maximumHeight(), 22);
    QCOMPARE(c.chart->contextMenuPolicy(), Qt::CustomContextMenu);
    // The table has no strip yet; it gets one with the first layout update, as layoutActions
    // checks.
    QVERIFY(!c.table->findChild<QToolBar *>(QStringLiteral("DynamicControl")));
    // One place of 28 for each action and one more: 4 actions give 140, 3 actions give 112.
    const int width = 28 * actions + 28;
    QCOMPARE(strip->minimumWidth(), width);
    // The strip keeps to its room also where the session makes tool buttons large, and lies in a
    // band above the chart's content, over none of it.
    const QString sessionSheet = qApp->styleSheet();
    // This sheet applies to the whole application, so the former one is kept above and set again
    // further down.
    qApp->setStyleSheet(QStringLiteral(" QToolBar QToolButton { height: 32px; qproperty-iconSize: 28px 28px; } "
                                       "QToolBar { qproperty-iconSize: 28px 28px; } "));
    c.window.resize(700, 400);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window, ZavTest::hangBoundMs()));
    c.chart->resize(500, 300);
    // The strip sits at the right edge: at a chart width of 500 it starts at 360 for a superuser
    // and at 388 for a user. The position follows the resize through the event loop, so it is
    // waited for.
    ZAV_TRY_COMPARE(strip->pos(), QPoint(500 - width, 0));
    QVERIFY2(strip->width() <= width, qPrintable(QString::number(strip->width())));
    QVERIFY(strip->height() <= 22);
    // The contents rectangle has to begin below the strip, which shows that room was reserved and
    // the strip does not merely float over the chart.
    QVERIFY(c.chart->contentsRect().top() >= strip->height());
    qApp->setStyleSheet(sessionSheet);
    c.chart->resize(400, 300);
    ZAV_TRY_COMPARE(strip->pos(), QPoint(400 - width, 0));
    // A second strip replaces the first.
    c.panel->addDynamicTools(c.chart);
    // Counted without returning to the event loop, so the old strip has to be gone at once; one
    // merely waiting for deleteLater() under the same name would make this 2.
    QCOMPARE(c.chart->findChildren<QToolBar *>(QStringLiteral("DynamicControl")).size(), 1);
}

// Without a table there is nothing to arrange, so the chart still gets its strip but the list of
// layout actions is empty. Null settings must be accepted by finishElement, and changing the
// layout must work with no actions to enable or disable and no model connected.
void TestZAVDynamicPanel::onlyChartGivesNoLayoutActions()
{
    QWidget window;
    auto *panel = new ZAVDynamicPanel(&window);
    auto *splitter = new ZAVSplitterLayout(QXmlAttributes(), Qt::Horizontal, panel);
    auto *chart = new ZAVDiagrel(2, panel);
    splitter->analyzeChildObject(QString(), QXmlAttributes(), nullptr, QString(), chart);
    panel->finishElement(QStringLiteral("DynamicPanel"), nullptr, QString());
    QVERIFY(chart->findChild<QToolBar *>(QStringLiteral("DynamicControl")));
    QVERIFY(panel->getLayoutActions().isEmpty());
    panel->changeToHorizontal();
    QCOMPARE(panel->getMode(), QStringLiteral("Horizontal"));
}

void TestZAVDynamicPanel::actionsInOwnFrameOnly()
{
    // The panel stands in the frame of its own table: frame, panel, splitter, table.
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    auto *own = screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(own);
    auto *frame = qobject_cast<ZAVTableFrame *>(own->parentWidget());
    QVERIFY(frame);
    // The frame's tool bar already has entries of its own, so the checks below are relative to
    // this count.
    const int before = frame->getToolBar()->actions().size();
    auto *panel = new ZAVDynamicPanel(frame);
    auto *splitter = new ZAVSplitterLayout(QXmlAttributes(), Qt::Horizontal, panel);
    // Table and chart are created directly under the splitter, and setupContent is called in place
    // of finishElement. The two variables are otherwise unused; the widgets matter only as the
    // splitter's children.
    auto *table = new ZAVTableView(splitter);
    auto *chart = new ZAVDiagrel(0, splitter);
    Q_UNUSED(table)
    Q_UNUSED(chart)
    panel->setupContent(splitter);
    const QList<QAction *> bar = frame->getToolBar()->actions();
    QCOMPARE(bar.size(), before + 5);
    // The five new entries are one extra entry at index before, followed by the four layout
    // actions in the order of getLayoutActions(). With before = 2 the actions stand at 3 to 6.
    QCOMPARE(bar.mid(before + 1), panel->getLayoutActions());

    // Elsewhere the frame's tool bar stays as it is.
    Composition c(Qt::Horizontal, QString(), false);
    // The panel of this composition stands in a plain window, so its own layout actions must not
    // turn up in the frame's tool bar.
    QCOMPARE(frame->getToolBar()->actions().size(), before + 5);
}

// The first row expects no menu for an ordinary user, so "clear" is never met and nothing changes.
// DEFAULT and DEVICE sit inside the "save" submenu, which is why the expected entries list only
// the submenu. The last entry depends on the widget: openEditor on a chart, closeEditor on an
// editor.
void TestZAVDynamicPanel::contextMenu_data()
{
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<bool>("onEditor");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("entries");
    const QStringList chartEntries{"save", "clear", "openEditor"};
    const QStringList editorEntries{"save", "clear", "closeEditor"};
    QTest::newRow("user") << false << false << "clear" << QStringList{} << QStringList{};
    QTest::newRow("store for everybody") << true << false << "DEFAULT" << QStringList{"store DEFAULT"} << chartEntries;
    QTest::newRow("store for the device") << true << false << "DEVICE" << QStringList{"store DEVICE"} << chartEntries;
    QTest::newRow("clear") << true << false << "clear" << QStringList{"clear", "reload"} << chartEntries;
    QTest::newRow("close on editor") << true << true << "closeEditor" << QStringList{"close"} << editorEntries;
}

void TestZAVDynamicPanel::contextMenu()
{
    QFETCH(bool, superUser);
    QFETCH(bool, onEditor);
    QFETCH(QString, entry);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, entries);
    Composition c(Qt::Horizontal, QString(), superUser);
    c.recorder->modifiedAnswer = true;
    // Sets the modified flag through the recorder's answer, so that the end of the test can tell
    // whether the chosen entry cleared it.
    c.panel->applyXMLAttributes(QStringLiteral("X"), QXmlAttributes(), nullptr, QString());
    QVERIFY(c.panel->isModified());
    if (onEditor)
        c.chart->setObjectName(QStringLiteral("DiagrelEditor1"));
    QStringList shown;
    // Stands in for showing the menu, so the test does not block. It notes the top-level names,
    // looks for the wanted entry there and one level down, and returns null when it is not found,
    // as when a menu is dismissed.
    ZAVDynamicPanel::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
            shown << name;
            if (name == entry)
                chosen = action;
            if (action->menu())
                for (QAction *inner : action->menu()->actions())
                    if (inner->objectName() == entry)
                        chosen = inner;
        }
        return chosen;
    });
    c.recorder->changes.clear();
    emit c.chart->customContextMenuRequested(QPoint(3, 3));
    // The runner is static and captures local variables by reference, so it has to be taken out
    // before this function ends.
    ZAVDynamicPanel::setMenuRunner({});
    QCOMPARE(shown, entries);
    QCOMPARE(c.recorder->changes, changes);
    // The flag goes only when a superuser clears. Storing and closing leave it set, and so does
    // the user's row, where no menu appeared.
    QCOMPARE(c.panel->isModified(), entry != QLatin1String("clear") || !superUser);
}

// With the chart alone on screen, fullscreen has to follow the nesting: opening hands it from C to
// the editor, closing hands it back. On closing this happens after C has moved out and before the
// editor is removed, so the attribute never names a removed object. Only closing is framed by save
// and restore.
void TestZAVDynamicPanel::openAndCloseEditor_data()
{
    QTest::addColumn<QString>("fullscreen");
    QTest::addColumn<QStringList>("opening");
    QTest::addColumn<QStringList>("closing");
    const QStringList open{"insert DIAGREL:DiagrelEditor DiagrelEditor1 DP ",
                           "DiagrelEditor1:xmlns:DIAGREL=DIAGRELEDITOR", "DiagrelEditor1:dataModel=T",
                           "move C to DiagrelEditor1"};
    QTest::newRow("side by side") << "" << open + QStringList{"modified 1", "refresh"}
                                  << QStringList{"save", "move C to DP", "remove DiagrelEditor1", "restore",
                                                 "modified 1"};
    QTest::newRow("chart alone") << "C" << open + QStringList{"DP:fullscreen=DiagrelEditor1", "modified 1", "refresh"}
                                 << QStringList{"save", "move C to DP", "DP:fullscreen=C", "remove DiagrelEditor1",
                                                "restore", "modified 1"};
}

void TestZAVDynamicPanel::openAndCloseEditor()
{
    QFETCH(QString, fullscreen);
    QFETCH(QStringList, opening);
    QFETCH(QStringList, closing);
    Composition c(Qt::Horizontal, fullscreen, true);
    c.recorder->modifiedAnswer = true;
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("includeObject"), QString(), QStringLiteral("includeObject"), QStringLiteral("T"));
    c.panel->applyXMLAttributes(QStringLiteral("X"), attributes, nullptr, QString());
    c.recorder->changes.clear();
    auto *strip = c.chart->findChild<QToolBar *>(QStringLiteral("DynamicControl"));
    QVERIFY(strip);
    // FChart is present because the composition is built for a superuser.
    QAction *opener = strip->actions().first();
    QCOMPARE(opener->objectName(), QStringLiteral("FChart"));
    opener->trigger();
    QCOMPARE(c.recorder->changes, opening);
    QVERIFY(strip->isHidden());

    // The session applies the composition: the editor wraps the chart inside the splitter.
    auto *editor = new FakeEditor(c.panel);
    // The opening only announced its changes, so the resulting tree is built by hand. The editor
    // goes in first, while indexOf() can still find the chart's place; after setParent() the chart
    // is no longer a member of the splitter.
    c.splitter->insertWidget(c.splitter->indexOf(c.chart), editor);
    c.chart->setParent(editor);
    QPointer<FakeEditor> editorGuard(editor);
    c.recorder->changes.clear();
    // The call takes the wrapped chart, not the editor, so the panel has to find the editor from
    // it.
    c.panel->closeEditor(c.chart);
    QCOMPARE(c.recorder->changes, closing);
    // The model is told that C moves to DP, but the widget itself goes back into the splitter.
    QCOMPARE(c.chart->parentWidget(), static_cast<QWidget *>(c.splitter));
    // The editor is detached at once and deleted later through the event loop. This line uses the
    // bare pointer and so must stay ahead of the wait below, which relies on the guard instead.
    QVERIFY(!editor->parent());
    ZAV_TRY_VERIFY(editorGuard.isNull());
}

// Ends the region in which deprecation warnings are off; the push at the top needs this
// counterpart.
QT_WARNING_POP

QTEST_MAIN(TestZAVDynamicPanel)
#include "tst_zavdynamicpanel.moc"
