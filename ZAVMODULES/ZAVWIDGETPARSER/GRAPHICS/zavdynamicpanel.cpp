/*
 * Manages a panel that shows a table beside a chart or similar object and lets the user switch
 * between side by side, stacked and one object alone. finishElement reads the starting mode from
 * the finished child tree, and setupContent then gives the objects their button strips and creates
 * the layout actions. A layout action runs changeLayout, which reports the change to the model
 * through signals, adapts the splitter and refreshes the actions. Super users also get a context
 * menu and a chart editor, which the panel opens by asking the signals' receivers for model
 * changes. mMode and mSuperUser steer these steps, so both must be set before the content is
 * prepared.
 */
#include "zavdynamicpanel.h"

#include "abstractdynamicobject.h"
#include "duravo.h"
#include "objectsettings.h"
#include "zavsplitterlayout.h"
#include "zavstructureobject.h"
#include "zavtableframe.h"
#include "zavtableview.h"
#include "zavxml.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalMapper>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QXmlAttributes>

// Silences deprecation warnings up to the QT_WARNING_POP at the end of the code; the two must stay
// paired.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Object name shared by the button strips; updateLayoutActions and openEditor look the strips up
// by it.
const char *const kStripName = "DynamicControl";
// Dynamic property on the two fullscreen actions that holds the object name of the widget each one
// enlarges.
const char *const kWidgetName = "Widgetname";

// Looks at direct children only, so an object nested in another one is not listed. Splitter
// handles drop out because they are not ZAVCommonObject. A null container gives an empty list.
QList<QWidget *> includedObjects(const QObject *container)
{
    QList<QWidget *> out;
    if (!container)
        return out;
    for (QObject *kid : container->children()) {
        auto *widget = qobject_cast<QWidget *>(kid);
        if (widget && dynamic_cast<ZAVCommonObject *>(kid))
            out << widget;
    }
    return out;
}

QIcon fullscreenIcon(Duravo *duravo, const QString &overlay)
{
    if (!duravo)
        return QIcon();
    const QPixmap base = duravo->createPixmap(QStringLiteral("window_fullscreen.png"), QSize(64, 64), QString());
    const QPixmap top = duravo->createPixmap(overlay, QSize(34, 34), QString());
    return QIcon(duravo->createOverlayPixmap(base, top, 28, 28, 1.0));
}

} // namespace

// A hidden helper that watches the object a strip lies on. As a child of the strip it is destroyed
// with it, and Qt then drops the event filter as well.
ZAVDynamicTools::ZAVDynamicTools(QToolBar *strip) : QWidget(strip), mStrip(strip)
{
    hide();
}

// Returning false lets the watched widget handle the resize itself. The size passed on is the new
// one, taken from the event, as this runs before the widget's own handler.
bool ZAVDynamicTools::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        emit signalResize(static_cast<QResizeEvent *>(event)->size(), mStrip);
        event->ignore();
    }
    return false;
}

ZAVDynamicPanel::ZAVDynamicPanel(QWidget *parent) : ZAVPanel(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContentsMargins(0, 0, 0, 0);
}

// Connections to the panel's context-menu slot go with the panel.
ZAVDynamicPanel::~ZAVDynamicPanel() = default;

void ZAVDynamicPanel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    ZAVPanel::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    // The signal's return value is used, which works only with a direct connection; with no slot
    // connected the result is false.
    mModified = emit signalGetModelModified();
    emit signalModifiedStatus(mModified);
    QString included;
    // Stored only when the attribute is present; openEditor later passes it on as the editor's
    // data model.
    if (ZAVXml::getAttribute(QStringLiteral("includeObject"), attributes, included))
        mIncludedObject = included;
}

void ZAVDynamicPanel::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    setContentsMargins(0, 0, 0, 0);
    if (settings) {
        QHash<QString, QVariant> *params = settings->getGlobalParams();
        // Must be known before setupContent runs, since addDynamicTools decides by it whether a
        // chart gets the editor button.
        mSuperUser = params && params->value(QStringLiteral("IsSuperUser"), false).toBool();
    }
    QObject *content = nullptr;
    // The first structure object among the children is taken as the content. If it is a splitter,
    // its orientation gives the mode, but a non-empty fullscreen value overrides that. Without a
    // structure object the panel itself serves as the container.
    for (QObject *kid : children()) {
        if (auto *structure = dynamic_cast<ZAVStructureObject *>(kid)) {
            content = kid;
            if (auto *splitter = qobject_cast<ZAVSplitterLayout *>(kid)) {
                mMode = splitter->orientation() == Qt::Horizontal ? QStringLiteral("Horizontal")
                                                                  : QStringLiteral("Vertical");
                if (!structure->getFullscreen().isEmpty())
                    mMode = QStringLiteral("Fullscreen");
            }
            break;
        }
    }
    setupContent(content ? content : this);
}

QList<QAction *> ZAVDynamicPanel::getLayoutActions() const
{
    // The four actions are created together in setupContent, so one pointer answers for all of
    // them. The list stays empty until a table and another object have been found together.
    if (!mVertical)
        return {};
    return {mVertical, mHorizontal, mTableFullscreen, mChartFullscreen};
}

// Sorts the container's objects into a table and a non-table, the last of each kind winning, and
// gives every non-table a strip. It is called again after each layout change, so the strips are
// renewed while the layout actions are created only once.
void ZAVDynamicPanel::setupContent(QObject *container)
{
    ZAVTableView *table = nullptr;
    QWidget *chart = nullptr;
    for (QWidget *object : includedObjects(container)) {
        if (auto *view = qobject_cast<ZAVTableView *>(object)) {
            table = view;
        } else {
            addDynamicTools(object);
            chart = object;
        }
    }
    if (!table || !chart)
        return;
    // The actions exist already. Only the chart's name is refreshed, because another object, such
    // as an editor, may have taken the chart's place in the container.
    if (mChartFullscreen) {
        mChartFullscreen->setProperty(kWidgetName, chart->objectName());
        return;
    }
    Duravo *duravo = GetDuravo();
    // The table is the parent of these actions, so they live no longer than it does.
    auto makeAction = [table](const QString &name, const QString &text, const QIcon &icon) {
        auto *action = new QAction(icon, text, table);
        action->setObjectName(name);
        action->setToolTip(text);
        action->setProperty("HideTextInToolBar", true);
        return action;
    };
    mVertical = makeAction(QStringLiteral("Vertical"), tr("PGM2785"),
                           duravo ? duravo->createIcon(QStringLiteral("view_top_bottom.png"), QString()) : QIcon());
    connect(mVertical, &QAction::triggered, this, &ZAVDynamicPanel::changeToVertical);
    mHorizontal = makeAction(QStringLiteral("Horizontal"), tr("PGM2786"),
                             duravo ? duravo->createIcon(QStringLiteral("view_left_right.png"), QString()) : QIcon());
    connect(mHorizontal, &QAction::triggered, this, &ZAVDynamicPanel::changeToHorizontal);
    mTableFullscreen = makeAction(QStringLiteral("TableFullscreen"), tr("PGM2858"),
                                  fullscreenIcon(duravo, QStringLiteral("table_custom2.png")));
    mTableFullscreen->setProperty(kWidgetName, table->objectName());
    connect(mTableFullscreen, &QAction::triggered, this, &ZAVDynamicPanel::changeToFullscreen);
    mChartFullscreen =
        makeAction(QStringLiteral("ChartFullscreen"), tr("PGM2858"), fullscreenIcon(duravo, QStringLiteral("chart.png")));
    mChartFullscreen->setProperty(kWidgetName, chart->objectName());
    connect(mChartFullscreen, &QAction::triggered, this, &ZAVDynamicPanel::changeToFullscreen);

    // The orientation already in force can't be chosen again; mMode was set by finishElement or
    // changeLayout.
    if (mMode == QLatin1String("Horizontal"))
        mHorizontal->setEnabled(false);
    else if (mMode == QLatin1String("Vertical"))
        mVertical->setEnabled(false);
    else if (mMode == QLatin1String("Fullscreen"))
        mChartFullscreen->setEnabled(false);

    // Only in the frame of the very table the panel shows.
    QWidget *up = table->parentWidget();
    // Together with the start at the parent, two more steps reach the table's third ancestor. If
    // that is not a ZAVTableFrame, the actions exist but are added to no tool bar here.
    for (int i = 0; up && i < 2; ++i)
        up = up->parentWidget();
    if (auto *frame = qobject_cast<ZAVTableFrame *>(up))
        frame->addToolBarActions(getLayoutActions());
}

// Tells which object a fullscreen action is meant for. sender() is set only while a slot runs
// because of a signal, so a direct call falls back to mSenderName. The horizontal and vertical
// actions carry no such property and give an empty name.
QString ZAVDynamicPanel::senderWidgetName() const
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        return action->property(kWidgetName).toString();
    return mSenderName;
}

void ZAVDynamicPanel::changeToHorizontal()
{
    changeLayout(QStringLiteral("Horizontal"));
}

void ZAVDynamicPanel::changeToVertical()
{
    changeLayout(QStringLiteral("Vertical"));
}

void ZAVDynamicPanel::changeToFullscreen()
{
    changeLayout(QStringLiteral("Fullscreen"));
}

// Does nothing, and sends nothing, unless the panel holds a splitter. The save signal goes out
// while the splitter and mMode still describe the old layout, and the restore signal follows once
// orientation and visibility are final. Keep that order, since receivers of either signal see the
// panel in that state.
void ZAVDynamicPanel::changeLayout(const QString &mode)
{
    auto *splitter = findChild<QSplitter *>();
    if (!splitter)
        return;
    const QString name = senderWidgetName();
    emit signalSaveSetting();
    mMode = mode;
    const QString item = objectName();
    if (mode == QLatin1String("Fullscreen")) {
        emit signalChangeToModel(item, QStringLiteral("fullscreen"), name);
    } else if (mode == QLatin1String("Horizontal")) {
        emit signalChangeToModel(item, QStringLiteral("layout"), QStringLiteral("hs"));
        // An empty value is sent so that a name from an earlier fullscreen does not stand beside
        // the new layout.
        emit signalChangeToModel(item, QStringLiteral("fullscreen"), QString());
        splitter->setOrientation(Qt::Horizontal);
    } else if (mode == QLatin1String("Vertical")) {
        emit signalChangeToModel(item, QStringLiteral("layout"), QStringLiteral("vs"));
        emit signalChangeToModel(item, QStringLiteral("fullscreen"), QString());
        splitter->setOrientation(Qt::Vertical);
    }
    updateLayoutActions(name);
    const bool fullscreen = mode == QLatin1String("Fullscreen");
    // In fullscreen only the named object stays visible: with objects "Table1" and "Chart1" and
    // the name "Chart1", the table is hidden. The name must belong to a direct child of the
    // splitter. In the other modes every included object is shown again, which undoes an earlier
    // fullscreen.
    for (QWidget *object : includedObjects(splitter))
        object->setVisible(!fullscreen || object->objectName() == name);
    emit signalRestoreSetting();
}

void ZAVDynamicPanel::updateLayoutActions(const QString &name)
{
    if (mVertical) {
        if (mMode == QLatin1String("Fullscreen")) {
            mHorizontal->setEnabled(true);
            mVertical->setEnabled(true);
            // The button of the object now shown alone is disabled, while the other one stays
            // usable for changing straight to its object.
            mTableFullscreen->setEnabled(mTableFullscreen->property(kWidgetName).toString() != name);
            mChartFullscreen->setEnabled(mChartFullscreen->property(kWidgetName).toString() != name);
        } else if (mMode == QLatin1String("Horizontal")) {
            mHorizontal->setEnabled(false);
            mVertical->setEnabled(true);
            mTableFullscreen->setEnabled(true);
            mChartFullscreen->setEnabled(true);
        } else if (mMode == QLatin1String("Vertical")) {
            mHorizontal->setEnabled(true);
            mVertical->setEnabled(false);
            mTableFullscreen->setEnabled(true);
            mChartFullscreen->setEnabled(true);
        }
    }
    auto *splitter = findChild<QSplitter *>();
    if (!splitter)
        return;
    // Runs before the loop below because it gives the non-table objects new strips, whose actions
    // still need their visibility set.
    setupContent(splitter);
    for (QWidget *object : includedObjects(splitter)) {
        const QList<QToolBar *> strips = object->findChildren<QToolBar *>(QString::fromLatin1(kStripName));
        if (strips.isEmpty()) {
            addDynamicTools(object);
            continue;
        }
        object->setContextMenuPolicy(Qt::CustomContextMenu);
        for (QToolBar *strip : strips) {
            // findChildren searches all levels, so it also returns strips of objects nested inside
            // this one, such as a chart within its editor. Those are hidden and only the object's
            // own strip is shown.
            if (strip->parent() != object) {
                strip->hide();
                continue;
            }
            strip->show();
            for (QAction *action : strip->actions()) {
                const QString actionName = action->objectName();
                if (actionName == QLatin1String("Fullscreen") || actionName == QLatin1String("Horizontal")
                    || actionName == QLatin1String("Vertical"))
                    action->setVisible(actionName != mMode);
            }
        }
    }
}

void ZAVDynamicPanel::setDynDSPCategory(const QString &scope)
{
    emit signalDynDSPCategory(scope);
}

void ZAVDynamicPanel::addDynamicTools(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !dynamic_cast<ZAVCommonObject *>(object))
        return;
    for (QObject *kid : widget->children()) {
        if (kid->objectName() != QLatin1String(kStripName))
            continue;
        if (auto *old = qobject_cast<QWidget *>(kid))
            old->hide();
        kid->setParent(nullptr);
        kid->deleteLater();
    }
    auto *strip = new QToolBar(widget);
    strip->setObjectName(QString::fromLatin1(kStripName));
    // Transparent, with small buttons whatever size the session gives tool buttons elsewhere:
    // each action takes at most the 28 pixels the strip is placed by.
    strip->setStyleSheet(QStringLiteral("QToolBar { background-color : transparent; qproperty-iconSize: 16px 16px; "
                                        "spacing: 2px; padding: 0px; } "
                                        "QToolButton { width: 20px; height: 18px; padding: 0px; margin: 0px; }"));
    strip->setAutoFillBackground(false);
    strip->setMaximumHeight(22);
    strip->setIconSize(QSize(16, 16));
    strip->setMovable(false);
    strip->show();
    // The class name is compared exactly, so a derived class with its own meta-object gets no
    // editor button.
    if (mSuperUser && QLatin1String(widget->metaObject()->className()) == QLatin1String("ZAVDiagrel")) {
        auto *editor = new QAction(this);
        editor->setObjectName(QStringLiteral("FChart"));
        if (Duravo *duravo = GetDuravo())
            editor->setIcon(duravo->createIcon(QStringLiteral("log_debug.png"), QString()));
        editor->setToolTip(tr("PGM4065"));
        mEditorMapper = new QSignalMapper(this);
        // triggered() says nothing about the chart concerned; the mapper adds that widget, and
        // openEditor receives it.
        mEditorMapper->setMapping(editor, widget);
        connect(editor, &QAction::triggered, mEditorMapper, qOverload<>(&QSignalMapper::map));
        connect(mEditorMapper, &QSignalMapper::mappedWidget, this, &ZAVDynamicPanel::openEditor);
        strip->addAction(editor);
    }
    if (auto *dynamicObject = qobject_cast<AbstractDynamicObject *>(object)) {
        // The strip shows the object's own QAction instances, not copies, so a change of text,
        // icon or enabled state appears in both places.
        if (QWidget *actionWidget = dynamicObject->getActionWidget())
            strip->addActions(actionWidget->actions());
    }
    // The strip lies in a band of its own above the object's content (a chart's title sits at the
    // top): a strip with buttons covers nothing of it. A table keeps its header at the top.
    if (!qobject_cast<ZAVTableView *>(widget)) {
        QMargins margins = widget->contentsMargins();
        // Comes after the actions are added because the band depends on them: 22 pixels with at
        // least one action, none for an empty strip.
        margins.setTop(strip->actions().isEmpty() ? 0 : strip->maximumHeight());
        widget->setContentsMargins(margins);
    }
    auto *tools = new ZAVDynamicTools(strip);
    connect(tools, &ZAVDynamicTools::signalResize, this, &ZAVDynamicPanel::slotWidgetResize);
    widget->installEventFilter(tools);
    if (!qobject_cast<ZAVTableView *>(widget)) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        // The widget outlives its strips and passes through here again whenever they are renewed.
        // The unique connection keeps one request from opening several menus.
        connect(widget, &QWidget::customContextMenuRequested, this, &ZAVDynamicPanel::createContextMenu,
                Qt::UniqueConnection);
    }
    // Places the strip at once, since the filter only reacts to later resizes.
    slotWidgetResize(widget->size(), strip);
}

// Keeps the strip at the top right, reserving 28 pixels per action plus 28 more. With a width of
// 400 and three actions it starts at 400 - 84 - 28 = 288 and is at least 112 wide, ending at the
// right edge. Hidden actions count too. In a widget narrower than the strip the position turns
// negative.
void ZAVDynamicPanel::slotWidgetResize(QSize size, QToolBar *strip)
{
    if (!strip)
        return;
    const int n = strip->actions().size();
    strip->move(size.width() - 28 * n - 28, 0);
    strip->setMinimumWidth(28 * n + 28);
    strip->adjustSize();
}

// Holds one replacement for showing the menu, shared by all panels. While it is empty,
// createContextMenu runs the menu itself.
ZAVDynamicPanel::MenuRunner &dynamicPanelMenuRunner()
{
    static ZAVDynamicPanel::MenuRunner runner;
    return runner;
}

void ZAVDynamicPanel::setMenuRunner(MenuRunner runner)
{
    dynamicPanelMenuRunner() = std::move(runner);
}

void ZAVDynamicPanel::createContextMenu(QPoint pos)
{
    // The menu belongs to the object that sent the request, so a direct call without a sender does
    // nothing, as does a request from someone who is not a super user.
    auto *object = qobject_cast<QWidget *>(sender());
    if (!mSuperUser || !object)
        return;
    Duravo *duravo = GetDuravo();
    auto icon = [duravo](const char *name) {
        return duravo ? duravo->createIcon(QString::fromLatin1(name), QString()) : QIcon();
    };
    auto *menu = new QMenu(object);
    QMenu *save = menu->addMenu(icon("filesave.png"), tr("PGM3037"));
    save->setObjectName(QStringLiteral("save"));
    QAction *saveDefault = save->addAction(icon("agt_family.png"), tr("PGM2987"));
    // The object names of the three save actions are more than labels: the chosen one is sent as
    // the argument of signalSaveDynDSP.
    saveDefault->setObjectName(QStringLiteral("DEFAULT"));
    QAction *saveUser = save->addAction(icon("edit_user.png"), tr("SFT0052"));
    saveUser->setObjectName(QStringLiteral("USER"));
    QAction *saveDevice = save->addAction(icon("app_display.png"), tr("PGM2379"));
    saveDevice->setObjectName(QStringLiteral("DEVICE"));
    QAction *clear = menu->addAction(icon("trash_empty.png"), tr("PGM4063"));
    clear->setObjectName(QStringLiteral("clear"));
    // An object whose name contains "Editor", such as "DiagrelEditor1", is offered closing; any
    // other is offered opening. One action pointer covers both, so the branch on the choice below
    // must test onEditor again.
    const bool onEditor = object->objectName().contains(QLatin1String("Editor"));
    QAction *editor = onEditor ? menu->addAction(icon("window_close.png"), tr("PGM4064"))
                               : menu->addAction(icon("log_debug.png"), tr("PGM4065"));
    editor->setObjectName(onEditor ? QStringLiteral("closeEditor") : QStringLiteral("openEditor"));

    const QPoint global = object->mapToGlobal(pos);
    // The menu runs its own event loop, in which the panel may be deleted. The guarded pointer is
    // then null, and no member is used afterwards. A menu dismissed without a choice gives a null
    // action.
    QPointer<ZAVDynamicPanel> self(this);
    QAction *chosen = dynamicPanelMenuRunner() ? dynamicPanelMenuRunner()(menu, global) : menu->exec(global);
    menu->deleteLater();
    if (!self || !chosen)
        return;
    if (chosen == saveDefault || chosen == saveUser || chosen == saveDevice) {
        emit signalSaveDynDSP(chosen->objectName());
    } else if (chosen == clear) {
        mModified = false;
        emit signalClearDynDSP();
        emit signalReload();
    } else if (chosen == editor) {
        if (onEditor)
            emit signalCloseEditor();
        else
            openEditor(object);
    }
}

// Asks for a new editor item and has the chart moved to it. The name comes back from a signal, so
// a direct connection is required, and it must be fetched first because the later signals refer to
// it. The modified state is read at the start and sent back at the end, so opening an editor does
// not itself count as a change.
void ZAVDynamicPanel::openEditor(QWidget *chart)
{
    if (!chart)
        return;
    const bool modified = emit signalGetModelModified();
    const QString name = emit signalGetNewItemName(QStringLiteral("DiagrelEditor"));
    emit signalInsertItem(QStringLiteral("DIAGREL:DiagrelEditor"), name, objectName(), QString());
    emit signalChangeToModel(name, QStringLiteral("xmlns:DIAGREL"), QStringLiteral("DIAGRELEDITOR"));
    emit signalChangeToModel(name, QStringLiteral("dataModel"), mIncludedObject);
    emit signalMoveItem(name, chart->objectName());
    for (QToolBar *strip : chart->findChildren<QToolBar *>(QString::fromLatin1(kStripName)))
        strip->hide();
    // Fullscreen is matched against the splitter's direct children. The chart now belongs inside
    // the editor, so the editor's name has to take its place.
    if (mMode == QLatin1String("Fullscreen"))
        emit signalChangeToModel(objectName(), QStringLiteral("fullscreen"), name);
    emit signalSetModelModified(modified);
    emit signalRefreshDynDSP();
}

// Undoes openEditor: the chart goes back to where the editor stands, and the editor is removed. It
// relies on the chart being a direct child of the editor, and without an editor that has a parent
// it stops before changing anything. The modified state is again put back at the end.
void ZAVDynamicPanel::closeEditor(QWidget *chart)
{
    const bool modified = emit signalGetModelModified();
    QWidget *editor = chart ? chart->parentWidget() : nullptr;
    QWidget *home = editor ? editor->parentWidget() : nullptr;
    if (!home)
        return;
    emit signalSaveSetting();
    emit signalMoveItem(objectName(), chart->objectName());
    if (mMode == QLatin1String("Fullscreen"))
        emit signalChangeToModel(objectName(), QStringLiteral("fullscreen"), chart->objectName());
    if (auto *splitter = qobject_cast<QSplitter *>(home))
        splitter->insertWidget(splitter->indexOf(editor), chart);
    else
        chart->setParent(home);
    // Qt hides a widget when setParent gives it a new parent, so it has to be shown again.
    chart->show();
    mSenderName = chart->objectName();
    updateLayoutActions(chart->objectName());
    mSenderName.clear();
    editor->hide();
    editor->setParent(nullptr);
    // Deletion waits for the event loop, so the editor's name can still be read for the next
    // signal.
    editor->deleteLater();
    emit signalRemoveItem(editor->objectName());
    emit signalRestoreSetting();
    emit signalSetModelModified(modified);
}

// Only records the state; unlike applyXMLAttributes it does not send signalModifiedStatus.
void ZAVDynamicPanel::modelModified(bool modified)
{
    mModified = modified;
}

QT_WARNING_POP
