/*
 * Builds one row of the profile tree, for a profile or for a plug-in, and turns mouse and keyboard
 * input into highlighting, edits, starts and delete signals. Both constructors make the labels
 * through setupRow and prepare the actions; tool bar and more menu follow when a highlight or a
 * caller first needs them. Two process-wide guarded pointers hold the last created row, from which
 * the prev/next chain is walked, and the current row, which highlight switches. Adding, deleting,
 * editing and the autostart tick must first pass checkSettingsPassword. While otherMenuShown is
 * set, highlight and unhighlight do nothing.
 */
#include "rowelement.h"

#include "duravo.h"
#include "logmodule.h"
#include "mainctrldlg.h"
#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "vodevevererwizard.h"
#include "zavtranslator.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// Entry point into the chain of rows for firstRow and lastRow. A QPointer turns null by itself
// when its row is destroyed; both functions then return null until setupRow or setLastCreatedRow
// stores a row again.
QPointer<RowElement> &rowElementLastCreated()
{
    static QPointer<RowElement> row;
    return row;
}

// The row that highlight takes the marking from. unhighlight does not clear it, so a row the mouse
// has left remains current until another row, or null, is stored.
QPointer<RowElement> &rowElementCurrent()
{
    static QPointer<RowElement> row;
    return row;
}

const int kRowElementIconSide = 30;

// The rows' action icons, looked up once per process (every row of a tree uses the same few,
// and the look-up of a missing image asks the file system each time).
QIcon rowElementIcon(const QString &name)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(name);
    // insert returns an iterator to the new entry, so found can be dereferenced after a hit as
    // well as after a miss.
    if (found == icons.constEnd())
        found = icons.insert(name, GetDuravo()->createIcon(name, QString()));
    return *found;
}

// Fits a picture into 26 x 26 pixels (30 less 4) and keeps its proportions: 64 x 32 becomes 26 x
// 13.
QPixmap rowElementScaled(const QPixmap &pixmap)
{
    return pixmap.scaled(kRowElementIconSide - 4, kRowElementIconSide - 4, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
}

} // namespace

RowElement::RowElement(Profile *profile, QTreeWidgetItem *item, QWidget *parent)
    : QWidget(parent)
    , treeItem(item)
    , profileRecord(profile)
{
    // Needs profileRecord already set, because profileInfoText reads the version from it. The
    // empty pixmap leaves the icon label without picture or minimum width.
    setupRow(37, profile->getProfileName(), QString(), 11, 9, profileInfoText(), QPixmap());
    toolBarActions.append(createAction(QStringLiteral("addAction"),
                                    rowElementIcon(QStringLiteral("plugin_add_32.png")),
                                    "PGM2766"));
    toolBarActions.append(createAction(QStringLiteral("delAction"),
                                    rowElementIcon(QStringLiteral("profile_trash_32.png")),
                                    "PGM2767"));
    toolBarActions.append(createAction(QStringLiteral("editAction"),
                                    rowElementIcon(QStringLiteral("profile_config_32.png")),
                                    "PGM2706"));
    // The indexes follow the order of the createAction calls above, since each call appends to
    // actions: 0 adds, 1 deletes, 2 edits. An action created in between would shift them.
    connect(actions.at(0), &QAction::triggered, this, &RowElement::addPluginPressed);
    connect(actions.at(1), &QAction::triggered, this, &RowElement::deletePressed);
    connect(actions.at(2), &QAction::triggered, this, &RowElement::editProfile);
    // The tree is looked up once, here: a row made while there is no MainCtrlDlg instance has its
    // two signals connected to nothing by this constructor.
    if (MainCtrlDlg *tree = MainCtrlDlg::instance) {
        connect(this, &RowElement::deleteElement, tree, &MainCtrlDlg::deleteProfile);
        connect(this, &RowElement::createPlugin, tree, &MainCtrlDlg::createNewPlugin);
    }
    // The profile renews the marking of its row whenever the default profile changes.
    connect(profile, &Profile::signalDefaultMarkChanged, this, &RowElement::setDefaultMarking);
    // The style sheet can select on this property. The tool bar does not exist yet and copies the
    // row's value in ensureToolBar.
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(iconLabel),
                            static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(infoLabel)})
        widget->setProperty("profile", true);
    otherMenuShown = false;
}

RowElement::RowElement(Plugin *plugin, QTreeWidgetItem *item, QWidget *parent)
    : QWidget(parent)
    , treeItem(item)
    , pluginRecord(plugin)
{
    setupRow(34, plugin->getName(true), pluginToolTip(), 9, 8, plugin->getInstanceLabel(), plugin->getIcon());
    const bool service = plugin->isServiceMode();
    QAction *startAction = nullptr;
    // A service gets no start button, so startAction stays null and is left out of the tool bar
    // below.
    if (!service)
        startAction = createAction(QStringLiteral("startAction"),
                                   rowElementIcon(QStringLiteral("plugin_start_32.png")),
                                   "PGM3060");
    // Created for services too, although their menu shows manageAction in its place; the autostart
    // code further down can therefore use it without a null check.
    QAction *autoAction = createAction(QStringLiteral("autoAction"),
                                       rowElementIcon(QStringLiteral("plugin_auto_32.png")),
                                       "PGM3093");
    autoAction->setCheckable(true);
    QAction *editAction = createAction(QStringLiteral("editAction"),
                                       rowElementIcon(QStringLiteral("plugin_config_32.png")),
                                       "PGM2706");
    QAction *delAction = createAction(QStringLiteral("delAction"),
                                      rowElementIcon(QStringLiteral("plugin_trash_32.png")),
                                      "PGM2767");
    QAction *manageAction = nullptr;
    if (service) {
        // The styles here have no shield; the start centre's own image stands in.
        QIcon shield = style()->standardIcon(QStyle::SP_VistaShield);
        if (shield.isNull())
            shield = rowElementIcon(QStringLiteral("shield_32.png"));
        manageAction = createAction(QStringLiteral("manageService"), shield, "PGM3776");
        connect(manageAction, &QAction::triggered, plugin, &Plugin::serviceManage);
    }

    // The more button is the tool bar's own button of an action with the menu: a widget of ours
    // in the tool bar would be parked outside the window and back on every build and delete,
    // which walks the focus chain of the whole tree each time. The menu itself is made when it
    // is first needed (tool bar or caller): most rows of a large tree never show theirs.
    moreAction = new QAction(rowElementIcon(QStringLiteral("plugin_more_32.png")),
                             tr("PGM2984"), this);
    moreAction->setObjectName(QStringLiteral("moreAction"));
    moreAction->setProperty("PGTID", QStringLiteral("PGM2984"));

    if (startAction) {
        toolBarActions.append(startAction);
        // With the plug-in as context object, the connection ends when the plug-in is destroyed,
        // so the lambda cannot run with a dangling pointer.
        connect(startAction, &QAction::triggered, plugin, [plugin]() { plugin->start(); });
    }
    toolBarActions.append(editAction);
    toolBarActions.append(moreAction);
    // The null entry stands for a separator, see ensureMoreMenu. A service shows manage, line,
    // delete; another plug-in shows autostart, line, delete.
    moreMenuActions = {service ? manageAction : autoAction, nullptr, delAction};

    if (plugin->isAutoStart()) {
        autoAction->setChecked(true);
        // Apply is false because the setting was just read from the plug-in: the badge is painted
        // without asking for the password or storing anything.
        setAutostartBehaviour(true, false);
    }
    // Uses triggered, not toggled: setChecked from code emits no triggered, so neither the tick
    // set above nor the one taken back after a refusal calls this again.
    connect(autoAction, &QAction::triggered, this, [this](bool on) { setAutostartBehaviour(on); });
    connect(delAction, &QAction::triggered, this, &RowElement::deletePressed);
    connect(editAction, &QAction::triggered, this, &RowElement::editPlugin);
    if (MainCtrlDlg *tree = MainCtrlDlg::instance)
        connect(this, &RowElement::deleteElement, tree, &MainCtrlDlg::deletePlugin);
    connect(plugin, &Plugin::updatePluginInformations, this, &RowElement::slotUpdatePluginInformations);
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(iconLabel),
                            static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(infoLabel)})
        widget->setProperty("plugin", true);
    otherMenuShown = false;
}

// Labels, actions, menu and tool bar are children of the row and go with it. The two process-wide
// pointers reset themselves, being QPointers.
RowElement::~RowElement() = default;

// Common part of both constructors. The row starts without neighbours, so until prev and next are
// set it is its own first and last row. The tool bar is left out; its icon side is stored for
// ensureToolBar.
void RowElement::setupRow(int rowHeight, const QString &name, const QString &toolTip, int namePointSize,
                          int infoPointSize, const QString &info, const QPixmap &icon)
{
    rowElementLastCreated() = this;
    setFixedHeight(rowHeight);
    QWidget::setFocusPolicy(Qt::StrongFocus);
    prev = nullptr;
    next = nullptr;

    auto *textColumn = new QWidget(this);
    textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);

    iconLabel = new QLabel(this);
    iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    iconLabel->setMouseTracking(true);
    iconLabel->setAlignment(Qt::AlignCenter);
    if (!icon.isNull()) {
        iconLabel->setMinimumWidth(kRowElementIconSide);
        // Keeps the unscaled picture without a badge, from which setAutostartBehaviour restores
        // the label when autostart is switched off.
        iconPixmap = icon;
        iconLabel->setPixmap(rowElementScaled(iconPixmap));
    }

    QFont nameFont = QApplication::font();
    nameFont.setPointSize(namePointSize);
    nameLabel = new QLabel(name, textColumn);
    nameLabel->setWordWrap(true);
    nameLabel->setToolTip(toolTip);
    nameLabel->setFont(nameFont);
    nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textLayout->addWidget(nameLabel);

    QFont infoFont = QApplication::font();
    infoFont.setPointSize(infoPointSize);
    infoLabel = new QLabel(info, textColumn);
    infoLabel->setWordWrap(true);
    infoLabel->setMouseTracking(true);
    infoLabel->setFont(infoFont);
    infoLabel->setToolTip(toolTip);
    // An empty label stays out of the layout, so it takes no height, and has to be hidden, or it
    // would appear unplaced in the corner of the text column. slotUpdatePluginInformations adds it
    // once there is text.
    if (!info.isEmpty())
        textLayout->addWidget(infoLabel);
    else
        infoLabel->hide();

    // A profile row of height 37 gets icons of 33, a plug-in row of height 34 gets 30.
    toolBarIconSide = rowHeight - 4;

    rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    // Tracking is set per widget. Without it on the labels and the text column as well, moving
    // over them with no button pressed would not reach mouseMoveEvent, and the row would not
    // highlight.
    setMouseTracking(true);
    nameLabel->setMouseTracking(true);
    textColumn->setMouseTracking(true);

    rowLayout->addWidget(iconLabel);
    rowLayout->addWidget(textColumn);
}

// Null for a row without a more action, as profile rows are. Otherwise the call builds the menu if
// needed, hence the const_cast.
QMenu *RowElement::getMoreMenu() const
{
    return moreAction ? const_cast<RowElement *>(this)->ensureMoreMenu() : nullptr;
}

// May come before or after the menu is built: an existing menu is connected now, a later one by
// ensureMoreMenu.
void RowElement::setMoreMenuTree(MainCtrlDlg *tree)
{
    menuTree = tree;
    if (moreMenu)
        watchMoreMenu();
}

void RowElement::watchMoreMenu()
{
    if (!menuTree)
        return;
    connect(moreMenu, &QMenu::aboutToShow, menuTree.data(), &MainCtrlDlg::disableRowElementInteraction);
    connect(moreMenu, &QMenu::aboutToHide, menuTree.data(), &MainCtrlDlg::enableRowElementInteraction);
}

QMenu *RowElement::ensureMoreMenu()
{
    if (moreMenu)
        return moreMenu;
    moreMenu = new QMenu(this);
    // Tied to the action rather than to a button, so the button that the tool bar makes for
    // moreAction opens this menu.
    moreAction->setMenu(moreMenu);
    for (QAction *action : qAsConst(moreMenuActions)) {
        if (action)
            moreMenu->addAction(action);
        else
            moreMenu->addSeparator();
    }
    watchMoreMenu();
    return moreMenu;
}

// Builds the tool bar at the first call and returns the same one afterwards. It starts hidden;
// highlight shows it.
QToolBar *RowElement::ensureToolBar()
{
    if (toolBar)
        return toolBar;
    toolBar = new QToolBar(this);
    toolBar->hide();
    toolBar->setIconSize(QSize(toolBarIconSide, toolBarIconSide));
    toolBar->setFloatable(false);
    toolBar->setMovable(false);
    toolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolBar->setMouseTracking(true);
    // Takes over the row's present marking before the bar is first shown and styled. A row already
    // marked as default thus passes on "default", not the initial true.
    for (const char *kind : {"profile", "plugin"}) {
        const QVariant value = property(kind);
        if (value.isValid())
            toolBar->setProperty(kind, value);
    }
    // The menu has to hang on moreAction before addActions creates the button for it.
    if (moreAction)
        ensureMoreMenu();
    toolBar->addActions(toolBarActions);
    if (moreAction) {
        if (auto *more = qobject_cast<QToolButton *>(toolBar->widgetForAction(moreAction))) {
            more->setObjectName(QStringLiteral("moreAction"));
            more->setProperty("PGTID", QStringLiteral("PGM2984"));
            // Opens the menu on a plain click; in the default mode a click would trigger the
            // action and the menu would need a long press.
            more->setPopupMode(QToolButton::InstantPopup);
            toolButtons.append(more);
        }
    }
    // Added last, so the bar follows icon and text in the row.
    rowLayout->addWidget(toolBar);
    return toolBar;
}

QToolBar *RowElement::getToolBar() const
{
    return const_cast<RowElement *>(this)->ensureToolBar();
}

// Contains the more button alone, so the list is empty for a profile row; buttons of the other
// actions are found through widgetForAction.
QList<QToolButton *> RowElement::getToolButtons() const
{
    const_cast<RowElement *>(this)->ensureToolBar();
    return toolButtons;
}

// Appends to actions in call order, which the profile constructor relies on, and keeps the text id
// in "PGTID" so that changeEvent can translate the text again.
QAction *RowElement::createAction(const QString &objectName, const QIcon &icon, const char *textId)
{
    auto *action = new QAction(icon, tr(textId), this);
    action->setObjectName(objectName);
    action->setProperty("PGTID", QString::fromLatin1(textId));
    actions.append(action);
    return action;
}

QString RowElement::getNameText() const
{
    return nameLabel->text();
}

QString RowElement::getInfoText() const
{
    return infoLabel->text();
}

QString RowElement::profileInfoText() const
{
    return tr("KRT2084:") + QLatin1Char(' ') + (profileRecord ? profileRecord->getVersion() : QString());
}

// For plug-in rows only: pluginRecord is used without a check.
QString RowElement::pluginToolTip() const
{
    QString description = pluginRecord->getPluginInfo();
    if (description.startsWith(QLatin1String("#TR#"))) {
        // Takes out every marker and puts a single one back in front, so the translator gets
        // exactly one: "#TR#a#TR#b" is passed as "#TR#ab".
        description.remove(QStringLiteral("#TR#"));
        description = ZAVTranslator::getInstance()->translate(QStringLiteral("#TR#") + description);
    }
    // Name and description are filled into separate pieces, so a "%1" inside the name is not
    // replaced by the description.
    return QStringLiteral("<b>%1</b><br>").arg(pluginRecord->getName(true)) + tr("KRT2084:") + QLatin1Char(' ')
        + pluginRecord->getVersion() + QStringLiteral("<br><br>%1").arg(description);
}

// The property holds true, "true" or "default", see setDefaultMarking; on a plug-in row it is not
// set and reads as false.
bool RowElement::isProfile() const
{
    return property("profile").toBool() || property("profile").toString() == QLatin1String("default");
}

bool RowElement::isPlugin() const
{
    return property("plugin").toBool();
}

// Walks prev from the last created row. Null when that row is gone, even if other rows still
// exist; setLastCreatedRow can supply another start.
RowElement *RowElement::firstRow()
{
    RowElement *row = rowElementLastCreated().data();
    while (row && row->prev)
        row = row->prev;
    return row;
}

RowElement *RowElement::lastRow()
{
    RowElement *row = rowElementLastCreated().data();
    while (row && row->next)
        row = row->next;
    return row;
}

RowElement *RowElement::getCurrentRow()
{
    return rowElementCurrent().data();
}

void RowElement::setCurrentRow(RowElement *row)
{
    rowElementCurrent() = row;
}

void RowElement::setLastCreatedRow(RowElement *row)
{
    rowElementLastCreated() = row;
}

// Freezes the highlighting: a row that has its tool bar showing keeps it while the flag is set,
// and no mouse move marks the row.
void RowElement::setOtherMenuShown(bool shown)
{
    otherMenuShown = shown;
}

// Hides the QWidget function of the same name, which is why other places write QWidget::setFocus
// to move the focus alone. Makes the row current but leaves bold type and tool bar to highlight.
void RowElement::setFocus()
{
    rowElementCurrent() = this;
    QWidget::setFocus(Qt::OtherFocusReason);
}

void RowElement::addPluginPressed()
{
    if (!Marvolt::checkSettingsPassword())
        return;
    emit createPlugin(this);
}

void RowElement::deletePressed()
{
    if (!Marvolt::checkSettingsPassword())
        return;
    // Current row and focus move to the predecessor before the signal, because its receiver may
    // destroy this row. For the first row prev is null and no row is current. Nothing may touch
    // the row after the emit.
    rowElementCurrent() = prev;
    if (prev)
        prev->QWidget::setFocus(Qt::OtherFocusReason);
    emit deleteElement(this);
}

void RowElement::editProfile()
{
    if (!profileRecord || !Marvolt::checkSettingsPassword())
        return;
    {
        // The block destroys the wizard before the labels are renewed. Its result is not looked
        // at; the labels are read again from the profile either way.
        VodevEvererWizard wizard(QApplication::activeWindow(), Qt::WindowFlags());
        wizard.execEditProfile(profileRecord);
    }
    updateProfileLabel();
    infoLabel->setText(profileInfoText());
}

void RowElement::editPlugin()
{
    if (!pluginRecord || !Marvolt::checkSettingsPassword())
        return;
    pluginRecord->edit();
}

// The path of a user's click: asks for the password and stores the setting, unlike the call in the
// constructor.
void RowElement::setAutostartBehaviour(bool on)
{
    setAutostartBehaviour(on, true);
}

// With apply, first checks the password and stores the setting, then in both cases renews the
// icon. The badge goes on the label's copy, never on iconPixmap, so switching off can restore the
// plain picture.
void RowElement::setAutostartBehaviour(bool on, bool apply)
{
    if (apply) {
        if (!Marvolt::checkSettingsPassword()) {
            // Refused: the tick goes back, nothing is stored, the badge stays.
            for (QAction *action : qAsConst(actions)) {
                if (action->objectName() == QLatin1String("autoAction"))
                    action->setChecked(!action->isChecked());
            }
            return;
        }
        if (pluginRecord)
            pluginRecord->setAutoStart(on);
    }
    const QPixmap shown = iconLabel->pixmap(Qt::ReturnByValue);
    if (on) {
        // A row without an icon has nothing to paint on; with apply the setting is already stored
        // by then.
        if (shown.isNull() || iconPixmap.isNull())
            return;
        QPixmap badge = shown;
        QPainter painter(&badge);
        QFont badgeFont = font();
        badgeFont.setPointSize(10);
        badgeFont.setWeight(75);
        painter.setFont(badgeFont);
        QTextOption option(Qt::AlignCenter);
        option.setWrapMode(QTextOption::NoWrap);
        // Measures the letter centred in a strip at the top: a 26 pixel wide icon gives x 5 to 21
        // and y 2 to 14. The rounded box gets the measured size, not the full strip.
        const QRectF rect =
            painter.boundingRect(QRectF(5, 2, badge.width() - 10, 12), QStringLiteral("A"), option);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        painter.drawRoundedRect(rect, 3, 3, Qt::AbsoluteSize);
        painter.drawText(rect, QStringLiteral("A"), option);
        // The painter has to let go of the pixmap before it is scaled and handed to the label.
        painter.end();
        iconLabel->setPixmap(rowElementScaled(badge));
        iconLabel->repaint();
    } else if (!iconPixmap.isNull()) {
        iconLabel->setPixmap(rowElementScaled(iconPixmap));
        iconLabel->repaint();
    }
}

// Serves both kinds of row: the plug-in's signal leads here, and changeEvent calls it for profiles
// too.
void RowElement::slotUpdatePluginInformations()
{
    if (pluginRecord) {
        nameLabel->setText(pluginRecord->getName(true));
        infoLabel->setText(pluginRecord->getInstanceLabel());
        const QString tip = pluginToolTip();
        setToolTip(tip);
        nameLabel->setToolTip(tip);
        infoLabel->setToolTip(tip);
        if (!infoLabel->text().isEmpty()) {
            // Removing first keeps the label from being in the layout twice. If setupRow left it
            // out, the removal has no effect and the label is added and shown for the first time.
            textLayout->removeWidget(infoLabel);
            textLayout->addWidget(infoLabel);
            infoLabel->show();
        }
    } else if (profileRecord) {
        updateProfileLabel();
        infoLabel->setText(profileInfoText());
    }
}

void RowElement::setDefaultMarking(bool isDefault)
{
    // Must precede updateProfileLabel, which reads this property to decide on the suffix. A tool
    // bar not yet built gets the value in ensureToolBar.
    setProperty("profile", isDefault ? QStringLiteral("default") : QStringLiteral("true"));
    updateProfileLabel();
    if (toolBar)
        toolBar->setProperty("profile", property("profile"));
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(iconLabel),
                            static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(infoLabel),
                            static_cast<QWidget *>(toolBar)}) {
        if (!widget)
            continue;
        // A style sheet evaluates property selectors when a widget is polished, so without this
        // pair the old look would stay. The labels' own property is unchanged, but rules can also
        // reach them through the row.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

void RowElement::updateProfileLabel()
{
    if (!profileRecord)
        return;
    QString text = profileRecord->getProfileName();
    // The default profile's name gets the translated mark in brackets behind it; without the mark
    // the name stands alone.
    if (property("profile").toString() == QLatin1String("default"))
        text += QStringLiteral(" (") + tr("PGM3207") + QLatin1Char(')');
    nameLabel->setText(text);
}

void RowElement::setLabelsBold(bool bold)
{
    for (QLabel *label : {nameLabel, infoLabel}) {
        QFont labelFont = label->font();
        // On Qt 5's weight scale 75 is bold and 50 is normal.
        labelFont.setWeight(bold ? 75 : 50);
        label->setFont(labelFont);
    }
}

// Makes this the one marked row: the previous current row loses bold type and tool bar first.
// Mouse moves and the arrow keys both end here, so it also runs repeatedly for a row already
// marked.
void RowElement::highlight()
{
    if (otherMenuShown)
        return;
    RowElement *current = rowElementCurrent().data();
    if (current && current != this)
        current->unhighlight();
    rowElementCurrent() = this;
    QWidget::setFocus(Qt::OtherFocusReason);
    setLabelsBold(true);
    ensureToolBar()->show();
    for (QAction *action : qAsConst(actions)) {
        // Null for actions that sit in the more menu and have no button in the bar.
        if (QWidget *widget = toolBar->widgetForAction(action))
            widget->repaint();
    }
    for (QToolButton *button : qAsConst(toolButtons))
        button->repaint();
}

// The row remains the current one; highlight on another row will call this again, which does no
// harm.
void RowElement::unhighlight()
{
    if (otherMenuShown)
        return;
    setLabelsBold(false);
    if (toolBar)
        toolBar->hide();
}

void RowElement::startPlugin()
{
    if (pluginRecord)
        pluginRecord->start(Plugin::INSTANCE, QStringList());
}

void RowElement::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!pluginRecord || pluginRecord->isServiceMode())
        return;
    // A double-click on one of the row's buttons only triggers that button.
    QWidget *grabber = toolBar ? QWidget::mouseGrabber() : nullptr;
    // Needed for the comparison below: widgetForAction returns null for menu actions, so a null
    // grabber would match one and block the start.
    if (grabber) {
        for (QAction *action : qAsConst(actions)) {
            if (toolBar->widgetForAction(action) == grabber)
                return;
        }
        for (QToolButton *button : qAsConst(toolButtons)) {
            if (button == grabber)
                return;
        }
    }
    startPlugin();
}

void RowElement::mouseMoveEvent(QMouseEvent *)
{
    highlight();
}

// At either end of the chain the arrow keys do nothing. Return has no effect on a profile row, as
// startPlugin checks pluginRecord. The event is never ignored, so other keys arriving here are not
// passed to the parent.
void RowElement::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        startPlugin();
        break;
    case Qt::Key_Up:
        if (prev)
            prev->highlight();
        break;
    case Qt::Key_Down:
        if (next)
            next->highlight();
        break;
    default:
        break;
    }
}

void RowElement::leaveEvent(QEvent *event)
{
    unhighlight();
    QWidget::leaveEvent(event);
}

void RowElement::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass does not draw a style sheet's background and border by itself;
    // without this call the row's rules would have no visible effect.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void RowElement::changeEvent(QEvent *event)
{
    // Actions and buttons are translated again from the id in "PGTID"; moreAction follows on its
    // own because it is not in actions. The labels are put together anew, since they mix
    // translated and stored text.
    if (event->type() == QEvent::LanguageChange) {
        for (QAction *action : qAsConst(actions)) {
            const QString id = action->property("PGTID").toString();
            if (!id.isEmpty())
                action->setText(tr(id.toLatin1().constData()));
        }
        for (QToolButton *button : qAsConst(toolButtons)) {
            const QString id = button->property("PGTID").toString();
            if (id.isEmpty())
                continue;
            button->setText(tr(id.toLatin1().constData()));
        }
        if (moreAction)
            moreAction->setText(tr("PGM2984"));
        slotUpdatePluginInformations();
    }
    QWidget::changeEvent(event);
}
