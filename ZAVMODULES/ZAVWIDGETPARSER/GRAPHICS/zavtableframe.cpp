/*
 * Surrounds a table view with a tool bar and a status bar and acts as one object towards the XML
 * reader. Elements, names, session and font are handed on to the table, which does the real work,
 * while the frame keeps the bars in step with it. updateToolBar() gathers the table's buttons,
 * context menu and row count. Searches from the Enter key and from the two hit buttons meet in
 * search(int), which asks the table.
 */
#include "zavtableframe.h"

#include "duravo.h"
#include "searchlineedit.h"
#include "zavbuttonarea.h"
#include "zavcontextmenu.h"
#include "zavkeyfilter.h"
#include "zavproxymodel.h"
#include "zavtableview.h"
#include "zavxml.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSignalMapper>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// The transparent border at rest takes the same one pixel as the hover and pressed borders, so the
// icon does not shift when they appear.
const char *const kToolButtonSheet =
    "QToolButton {border: 1px solid transparent;} QToolButton:hover {border-top: 1px outset #565663; border-left: 1px "
    "outset #565663; border-bottom: 1px outset #435068; border-right: 1px outset #435068;} QToolButton:pressed "
    "{border-top: 1px inset #637599; border-left: 1px inset #637599; border-bottom: 1px inset #7C7C8E; border-right: "
    "1px inset #7C7C8E;}";

// Dynamic property that updateToolBar() looks for on a tool bar action; where it is true, the
// button shows its icon without text.
const char *const kHideText = "HideTextInToolBar";

void styleFrameToolButton(QToolButton *button)
{
    button->setAutoRaise(true);
    button->setStyleSheet(QString::fromLatin1(kToolButtonSheet));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace

class ZAVTableFrame::Private
{
public:
    ZAVTableView *table = nullptr;
    QToolBar *toolBar = nullptr;
    QStatusBar *statusBar = nullptr;
    SearchLineEdit *searchLine = nullptr;
    QAction *anchor = nullptr;
    QLabel *rowCount = nullptr;
    QMenu *tableMenu = nullptr;
    QWidget *spacer = nullptr;
    // A QPointer turns null when the proxy is destroyed, so a new proxy that happens to get the
    // same address is still connected in updateToolBar().
    QPointer<ZAVProxyModel> connectedProxy;
    bool loadingStopped = false;
    // The modifiers of the key that the search field's key filter is about to report.
    bool keyPending = false;
    Qt::KeyboardModifiers keyModifiers;
};

ZAVTableFrame::ZAVTableFrame(QWidget *parent) : ZAVPanel(parent), d(new Private)
{
    Duravo *duravo = GetDuravo();

    // The order of creation is the order of the layout: status bar, tool bar, table.
    d->statusBar = new QStatusBar(this);
    d->statusBar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    d->toolBar = new QToolBar(this);
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    d->table = new ZAVTableView(this);
    d->table->setTableFont(font());
    connect(d->table, &ZAVTableView::signalUpdateStatusBarMessage, this,
            qOverload<int, bool>(&ZAVTableFrame::updateStatusBarMessage));

    d->rowCount = new QLabel(QStringLiteral("Rows"), d->statusBar);
    d->rowCount->setTextFormat(Qt::RichText);

    // An invisible marker in the tool bar. updateToolBar() inserts the table's actions before it,
    // which keeps them in order and to the left of the spacer.
    d->anchor = new QAction(this);
    d->anchor->setVisible(false);
    d->toolBar->addAction(d->anchor);

    // Takes up the free width and so pushes the menu button, and whatever is added after it, to
    // the far end of the bar.
    d->spacer = new QWidget(this);
    d->spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    d->toolBar->addWidget(d->spacer);

    d->tableMenu = new QMenu(this);
    if (duravo)
        d->tableMenu->setIcon(duravo->createIcon(QStringLiteral("clipboard_conf.png"), QString()));
    QAction *menuAction = d->tableMenu->menuAction();
    menuAction->setToolTip(tr("PGM2706"));
    menuAction->setText(menuAction->toolTip());
    menuAction->setProperty(kHideText, true);
    d->toolBar->addAction(menuAction);
    // The tool bar creates the button when the action is added, so it can be styled only after
    // that.
    if (auto *menuButton = qobject_cast<QToolButton *>(d->toolBar->widgetForAction(menuAction))) {
        menuButton->setAutoRaise(true);
        menuButton->setStyleSheet(QString::fromLatin1(kToolButtonSheet));
        menuButton->setPopupMode(QToolButton::InstantPopup);
    }
    d->toolBar->addSeparator();

    d->searchLine = new SearchLineEdit(this);
    if (duravo)
        d->searchLine->setAlternativButtonIcon(duravo->createIcon(QStringLiteral("checkbox_checked.png"), QString()));
    // Cuts every connection made to this signal so far, leaving Enter to the key filter below. A
    // connection of the frame's own to returnPressed would have to come after this line.
    disconnect(d->searchLine, &QLineEdit::returnPressed, nullptr, nullptr);
    d->searchLine->setMaximumWidth(200);
    d->searchLine->setFocusPolicy(Qt::ClickFocus);
    connect(d->searchLine, &SearchLineEdit::startSearch, d->searchLine, &QLineEdit::clear);

    auto *searchShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this);
    // Active while the focus is in this frame or one of its children, so that frames side by side
    // in one window do not compete for Alt+F.
    searchShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(searchShortcut, &QShortcut::activated, d->searchLine,
            [this]() { d->searchLine->setFocus(Qt::ShortcutFocusReason); });
    d->searchLine->setPlaceholderText(tr("PGM2859") + QStringLiteral(": ")
                                      + searchShortcut->key().toString(QKeySequence::PortableText));

    // The platform's Find key on the table leads into the search field, as Alt+F does.
    auto *findShortcut = new QShortcut(QKeySequence::Find, d->table);
    findShortcut->setContext(Qt::WidgetShortcut);
    connect(findShortcut, &QShortcut::activated, d->searchLine,
            [this]() { d->searchLine->setFocus(Qt::ShortcutFocusReason); });

    // Qt reports the keypad's Enter and the main Return as different keys, so both are listed.
    auto *keys = new ZAVKeyFilter({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)}, this);
    d->searchLine->installEventFilter(keys);
    connect(keys, &ZAVKeyFilter::signalFilteredKeyFound, this, qOverload<>(&ZAVTableFrame::search));
    // Installed last, so it sees the key before the key filter does.
    d->searchLine->installEventFilter(this);

    auto makeHitButton = [this, duravo](const QString &image, const QString &text) {
        auto *button = new QToolButton(this);
        if (duravo)
            button->setIcon(QIcon(QPixmap(duravo->checkImagePath(image, QString()))));
        button->setText(text);
        button->setToolTip(text);
        button->setProperty(kHideText, true);
        button->setFocusPolicy(Qt::ClickFocus);
        styleFrameToolButton(button);
        return button;
    };
    QToolButton *previous = makeHitButton(QStringLiteral("window_previous.png"), tr("PGM3039"));
    QToolButton *next = makeHitButton(QStringLiteral("window_next.png"), tr("PGM3040"));
    previous->setObjectName(QStringLiteral("previousHit"));
    next->setObjectName(QStringLiteral("nextHit"));

    // Permanent widgets sit at the far end of the status bar and are not covered by its temporary
    // messages.
    d->statusBar->addPermanentWidget(d->searchLine, 0);
    d->statusBar->addPermanentWidget(previous, 0);
    d->statusBar->addPermanentWidget(next, 0);
    d->statusBar->addPermanentWidget(d->rowCount, 0);

    // The mapped numbers are the direction argument of search(int): 0 looks for the previous hit,
    // 1 for the next.
    auto *mapper = new QSignalMapper(this);
    mapper->setMapping(previous, 0);
    mapper->setMapping(next, 1);
    connect(previous, &QToolButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    connect(next, &QToolButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    connect(mapper, &QSignalMapper::mappedInt, this, qOverload<int>(&ZAVTableFrame::search));
}

ZAVTableFrame::~ZAVTableFrame() = default;

void ZAVTableFrame::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    // The table sees every element, whatever its name, and comes before the check; the frame
    // itself reacts to its own element only.
    d->table->applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    ZAVPanel::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    // The least size the host gives ("minW", "minH") is the table's, which got it above. The frame
    // keeps none of its own: its least size is what its bars and its content need, the table or a
    // dynamic panel that holds the table and a chart beside it. An own least width of the table's
    // would let a splitter squeeze such a panel and cut off the chart.
    setMinimumSize(0, 0);
    // A grid would be painted under the bars; the frame never shows one.
    setGridShown(false);
    // The table was given the same attributes, so the suffix tells the two names apart: "orders"
    // becomes "ordersframe".
    setObjectName(objectName() + QStringLiteral("frame"));
    bool shown = true;
    if (ZAVXml::getAttribute(QStringLiteral("showTB"), attributes, shown))
        d->toolBar->setVisible(shown);
    if (ZAVXml::getAttribute(QStringLiteral("showSB"), attributes, shown))
        d->statusBar->setVisible(shown);
}

void ZAVTableFrame::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                       ObjectSettings *settings, const QString &sessionId)
{
    d->table->applyXMLCharacters(nodeName, characters, settings, sessionId);
}

// Asks every direct child that is a ZAVCommonObject and carries on after a refusal, so that one
// pass collects the errors of all. One refusal makes the result false. The cast gives null for
// plain Qt children such as the bars, which are skipped. Panels that finishElement() moved into
// the table are no longer direct children here.
bool ZAVTableFrame::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    bool ok = true;
    const QObjectList kids = children();
    for (QObject *kid : kids) {
        auto *child = dynamic_cast<ZAVCommonObject *>(kid);
        if (child && !child->appendObjectData(node, flag, errors, settings, sessionId, requester))
            ok = false;
    }
    return ok;
}

void ZAVTableFrame::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    // Panels placed inside the Table element belong over the list, not into the frame's box.
    const QList<ZAVPanel *> panels = findChildren<ZAVPanel *>(QString(), Qt::FindDirectChildrenOnly);
    for (ZAVPanel *panel : panels) {
        QLayout *box = layout();
        if (!box)
            break;
        const int index = box->indexOf(panel);
        // takeAt() hands over the layout item, which must be deleted here; the panel itself
        // survives that. A panel outside the layout has index -1 and only changes its parent.
        if (index >= 0)
            delete box->takeAt(index);
        panel->setParent(d->table);
        box->invalidate();
    }
    // Called after the move, so the table already has the panels as its children.
    d->table->finishElement(nodeName, settings, sessionId);
}

QSet<QString> ZAVTableFrame::getObjectNodeNames()
{
    return d->table->getObjectNodeNames();
}

void ZAVTableFrame::installEventFilterOnChildren(QObject *filter)
{
    if (filter)
        d->table->installEventFilter(filter);
}

// Frame and table answer to the same node name, so both must be set; the namespace and the session
// below follow the same rule.
void ZAVTableFrame::setNodeName(const QString &nodeName)
{
    d->table->setNodeName(nodeName);
    ZAVPanel::setNodeName(nodeName);
}

void ZAVTableFrame::setNamespace(const QString &nameSpace)
{
    ZAVPanel::setNamespace(nameSpace);
    d->table->setNamespace(nameSpace);
}

void ZAVTableFrame::setSessionID(const QString &sessionId)
{
    d->table->setSessionID(sessionId);
    ZAVPanel::setSessionID(sessionId);
}

void ZAVTableFrame::setTableFont(const QFont &font)
{
    d->table->setTableFont(font);
    QWidget::setFont(font);
}

ZAVTableView *ZAVTableFrame::getTableView() const
{
    return d->table;
}

QToolBar *ZAVTableFrame::getToolBar() const
{
    return d->toolBar;
}

QStatusBar *ZAVTableFrame::getStatusBar() const
{
    return d->statusBar;
}

SearchLineEdit *ZAVTableFrame::getSearchLine() const
{
    return d->searchLine;
}

QLabel *ZAVTableFrame::getRowCountLabel() const
{
    return d->rowCount;
}

QMenu *ZAVTableFrame::getTableMenu() const
{
    return d->tableMenu;
}

// Brings the bar up to date with the table and may be called repeatedly: actions already present
// are moved rather than doubled, the menu is emptied before it is filled, and a proxy already
// connected is not connected again.
void ZAVTableFrame::updateToolBar()
{
    d->toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    if (auto *area = qobject_cast<ZAVButtonArea *>(d->table->getButtonArea())) {
        // insertAction moves an action that is already in the tool bar.
        const QList<QAction *> actions = area->actions();
        for (QAction *action : actions)
            d->toolBar->insertAction(d->anchor, action);
    }

    // The context menu bound to the table: a ContextMenu element inside the Table, or one the
    // session gave the view.
    d->tableMenu->clear();
    ZAVContextMenu *context = d->table->findChild<ZAVContextMenu *>(QString(), Qt::FindDirectChildrenOnly);
    if (!context)
        context = findChild<ZAVContextMenu *>(QString(), Qt::FindDirectChildrenOnly);
    // The menu only borrows these actions. They still belong to the context menu, so the clear()
    // above does not delete them.
    if (context)
        d->tableMenu->addActions(context->actions());

    ZAVProxyModel *proxy = d->table->getProxyModel();
    if (proxy && d->connectedProxy != proxy) {
        connect(proxy, &ZAVProxyModel::rowsFiltered, this, [this](int rows) { updateStatusBarMessage(rows); });
        d->connectedProxy = proxy;
    }
    updateStatusBarMessage(proxy ? proxy->rowCount() : -1, false);

    // Setting the style on the tool bar reaches all its buttons, so the exceptions have to be
    // applied afterwards, one by one. Separators and the spacer have no QToolButton and are passed
    // over.
    const QList<QAction *> actions = d->toolBar->actions();
    for (QAction *action : actions) {
        auto *button = qobject_cast<QToolButton *>(d->toolBar->widgetForAction(action));
        if (!button)
            continue;
        button->setToolButtonStyle(action->property(kHideText).toBool() ? Qt::ToolButtonIconOnly
                                                                          : Qt::ToolButtonTextBesideIcon);
    }
}

void ZAVTableFrame::addToolBarActions(const QList<QAction *> &actions)
{
    d->toolBar->addSeparator();
    for (QAction *action : actions) {
        // Added at the end, beyond the menu button. The icon-only style given here holds until the
        // next updateToolBar(), which decides by the hide-text property.
        d->toolBar->addAction(action);
        if (auto *button = qobject_cast<QToolButton *>(d->toolBar->widgetForAction(action)))
            styleFrameToolButton(button);
    }
}

// Shows the rows present against the rows announced: 40 of 100 gives "40 / 100" in red, 100 of 100
// the plain colour. A negative count means that the proxy is asked, or 0 taken if there is none.
// Once loading has been reported as stopped the note stays, even if later calls pass false.
void ZAVTableFrame::updateStatusBarMessage(int count, bool loadingStopped)
{
    if (count < 0) {
        ZAVProxyModel *proxy = d->table->getProxyModel();
        count = proxy ? proxy->rowCount() : 0;
    }
    const int announced = d->table->getAnnouncedRows();
    QString message = tr("PGM4424") + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" / ")
                      + QString::number(announced);
    if (loadingStopped)
        d->loadingStopped = true;
    if (d->loadingStopped)
        message += QStringLiteral(" - ") + tr("PGM4680");
    if (count != announced)
        message = QStringLiteral("<span style=\"color:red\">") + message + QStringLiteral("</span>");
    d->rowCount->setText(message);
}

// Only notes the modifiers and lets the event go on, so typing in the field and the key filter
// work as before.
bool ZAVTableFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->searchLine && event->type() == QEvent::KeyPress) {
        d->keyPending = true;
        d->keyModifiers = static_cast<QKeyEvent *>(event)->modifiers();
    }
    return ZAVPanel::eventFilter(watched, event);
}

// Shift searches backwards. The modifiers noted with the key press are preferred, since the
// keyboard's state may have changed by the time the filter reports the key; without a noted key
// the current state counts. Clearing the flag keeps one key press from deciding a later search.
void ZAVTableFrame::search()
{
    const Qt::KeyboardModifiers modifiers = d->keyPending ? d->keyModifiers : QApplication::keyboardModifiers();
    d->keyPending = false;
    search(modifiers.testFlag(Qt::ShiftModifier) ? 0 : 1);
}

void ZAVTableFrame::search(int direction)
{
    // Any direction other than 0 counts as a search for the next hit.
    d->table->searchInColumn(-1, d->searchLine->text(), direction != 0);
}

QT_WARNING_POP
