/*
 * Builds a tool bar with nested drop-down menus from XML elements that arrive one at a time in
 * applyXMLAttributes. The tree follows from document order alone: a SubItem hangs under the latest
 * accepted MenuItem, a SubSubItem under the latest SubItem, so parents must come before their
 * children. A context menu request inside a drop-down menu passes the highlighted entry's number,
 * as a property of the context menu's action, on to createNewSession. Button stretching is split
 * in two: size and action events only set mStretchPending, and the next paint does the work.
 */
#include "zavmenuview.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavaction.h"
#include "zavconfig.h"
#include "zavcontextmenu.h"
#include "zavxml.h"

#include <QActionEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// A picture name that stays inside the image folders: no absolute path, no step upwards.
bool isPlainImageName(const QString &name)
{
    // The colon is Qt's prefix for built-in resources; a name may not pick a resource path itself,
    // lookUpImage adds that prefix.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char(':')))
        return false;
    // Backslashes become slashes first, so that "..\x.png" is split like "../x.png". Whole parts
    // are compared: "a..b.png" passes, while "sub/../x.png" is refused although it would end up
    // inside the folder.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Tries the shared lookup first, then the image folder under the working directory, then the
// built-in pictures; an empty result means that none of them has the picture.
QString lookUpImage(const QString &name)
{
    if (!isPlainImageName(name)) {
        ZAVLOG(WARNING, QStringLiteral("ZAVWIDGETPARSER"))
            << "Menu icon " << name << " refused: only pictures of the image folders are shown";
        return QString();
    }
    // The shared lookup also takes a name as it stands in the working folder; only pictures of the
    // image folders (the installation's and the built-in ones) count here.
    const QString imageFolder = QDir(QStringLiteral("IMAGES")).absolutePath() + QLatin1Char('/');
    const QString found = GetDuravo()->checkImagePath(name, QString());
    // The comparison is textual, so the closing slash of imageFolder matters: without it a sibling
    // folder such as "IMAGES2" would match too.
    if (found.startsWith(imageFolder) || found.startsWith(QLatin1String(":/IMAGES/")))
        return found;
    const QString inFolder = QDir::cleanPath(imageFolder + name);
    if (QFileInfo::exists(inFolder))
        return inFolder;
    const QString builtIn = QStringLiteral(":/IMAGES/") + name;
    return QFileInfo::exists(builtIn) ? builtIn : QString();
}

} // namespace

// --- model -----------------------------------------------------------------------------------

ZAVMenuModel::ZAVMenuModel(QObject *parent) : QAbstractTableModel(parent) {}

ZAVMenuModel::~ZAVMenuModel() = default;

void ZAVMenuModel::addEntry(const MenuEntry &entry)
{
    mEntries.append(entry);
}

int ZAVMenuModel::rowCount(const QModelIndex &) const
{
    return mEntries.size();
}

int ZAVMenuModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ZAVMenuModel::data(const QModelIndex &index, int role) const
{
    // Indexes that are invalid or past the end yield an empty value, which keeps mEntries.at()
    // within its range.
    if (!index.isValid() || index.row() < 0 || index.row() >= mEntries.size())
        return QVariant();
    const MenuEntry &entry = mEntries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.displayText;
    case Qt::EditRole:
        return entry.text;
    case Qt::UserRole:
        return entry.menuNumber;
    default:
        return QVariant();
    }
}

// --- view ------------------------------------------------------------------------------------

ZAVMenuView::ZAVMenuView(QWidget *parent) : QToolBar(parent)
{
    hide();
    setObjectName(QStringLiteral("MenuView"));
    // The context menu and the model are children of the bar and are deleted with it, so the
    // destructor has nothing to do.
    mContextMenu = new ZAVContextMenu(this);
    mModel = new ZAVMenuModel(this);
    setOrientation(Qt::Vertical);
}

ZAVMenuView::~ZAVMenuView() = default;

QString ZAVMenuView::displayText(const QString &menuNumber, const QString &text)
{
    // "12" and "Stock" give "12", two spaces of padding, the separating space and "Stock". Numbers
    // longer than four characters are not cut. Both texts go into one arg() call, so a "%1" inside
    // a menu text is not replaced.
    return QStringLiteral("%1 %2").arg(menuNumber.trimmed().leftJustified(4, QLatin1Char(' ')), text.trimmed());
}

QString ZAVMenuView::menuIconPath(const QString &iconName, const QString &menuNumber)
{
    const QString name = iconName.isEmpty() ? QStringLiteral("MenuIcon_") + menuNumber.trimmed() + QStringLiteral(".png")
                                            : iconName;
    QString path = lookUpImage(name);
    // An icon named in the XML but not found leads straight to the folder picture; the picture for
    // the menu number is tried only when no name was given.
    if (path.isEmpty())
        path = lookUpImage(QStringLiteral("MenuIcon_Folder.png"));
    return path;
}

void ZAVMenuView::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    if (nodeName == getNodeName()) {
        // Reset first, so that a menu without an instance configuration shows number and text.
        mShowShortText = false;
        if (settings && settings->getInstanceConfig())
            mShowShortText = settings->getInstanceConfig()
                                 ->valueDefault(QStringLiteral("Styles/Objects/ZAVMenuView/ShortText"), false)
                                 .toBool();
        QString title;
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("T"), QStringLiteral("Title"), QStringLiteral("title")},
                                 attributes, title))
            setWindowTitle(title.trimmed());
        return;
    }

    const bool topLevel = nodeName == QLatin1String("MenuItem");
    const bool secondLevel = nodeName == QLatin1String("SubItem");
    const bool thirdLevel = nodeName == QLatin1String("SubSubItem");
    if (!topLevel && !secondLevel && !thirdLevel)
        return;

    QString number;
    ZAVXml::getAttribute(QStringList{QStringLiteral("menue"), QStringLiteral("MenuNr")}, attributes, number);
    QString text;
    ZAVXml::getAttribute(QStringList{QStringLiteral("T"), QStringLiteral("Text")}, attributes, text);
    QString iconName;
    ZAVXml::getAttribute(QStringLiteral("ic"), attributes, iconName);
    // An entry without a number cannot request anything, so it is dropped before an action or a
    // model row exists for it.
    if (number.trimmed().isEmpty())
        return;

    auto *action = new ZAVAction(this);
    action->setMenuNumber(number);
    action->setObjectName(number);

    const QString shown = displayText(number, text);
    if (!topLevel)
        mModel->addEntry({number, text, shown});
    // The short form affects the caption only; tool tip and status tip keep the number.
    action->setText(mShowShortText ? text.trimmed() : shown);
    action->setToolTip(shown);
    action->setStatusTip(shown);
    const QString iconPath = menuIconPath(iconName, number);
    action->setIcon(iconPath.isEmpty() ? QIcon() : QIcon(iconPath));

    if (topLevel) {
        mLastTopLevel = action;
        addAction(action);
        // InstantPopup opens the drop-down menu on a plain click. The button exists only after
        // addAction, hence the order.
        if (auto *button = qobject_cast<QToolButton *>(widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
    } else if (secondLevel) {
        if (!mLastTopLevel)
            return;
        mLastSecondLevel = action;
        // The menu is created with the first child, so a top-level entry without children stays a
        // plain button. setMenu does not take ownership; the bar as parent does, and
        // slotShowContextMenu relies on that same parent to recognise its menus.
        QMenu *menu = mLastTopLevel->menu();
        if (!menu) {
            menu = new QMenu(this);
            mLastTopLevel->setMenu(menu);
            watchMenu(menu);
        }
        menu->addAction(action);
    } else {
        if (!mLastSecondLevel)
            return;
        QMenu *menu = mLastSecondLevel->menu();
        if (!menu) {
            menu = new QMenu(this);
            mLastSecondLevel->setMenu(menu);
            watchMenu(menu);
        }
        menu->addAction(action);
    }
}

void ZAVMenuView::watchMenu(QMenu *menu)
{
    menu->setContextMenuPolicy(Qt::CustomContextMenu);
    // The unique connection keeps a menu that is passed here twice from opening the context menu
    // twice.
    connect(menu, &QWidget::customContextMenuRequested, this, &ZAVMenuView::slotShowContextMenu,
            Qt::UniqueConnection);
}

void ZAVMenuView::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVMenuView::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVMenuView::finishElement(const QString &, ObjectSettings *, const QString &) {}

QSet<QString> ZAVMenuView::getObjectNodeNames()
{
    return {QStringLiteral("MenuItem"), QStringLiteral("SubItem"), QStringLiteral("SubSubItem")};
}

ZAVMenuModel *ZAVMenuView::getMenuModel() const
{
    return mModel;
}

ZAVContextMenu *ZAVMenuView::getContextMenu() const
{
    return mContextMenu;
}

void ZAVMenuView::slotShowContextMenu(QPoint position)
{
    auto *menu = qobject_cast<QMenu *>(sender());
    // Works only as a slot: the menu concerned is taken from sender(), and a direct call or a menu
    // of another parent ends here.
    if (!menu || menu->parent() != this)
        return;
    // The position is relative to the menu, while the geometry of a popup window is in screen
    // coordinates, so the point is mapped before the test.
    if (!menu->geometry().contains(menu->mapToGlobal(position)))
        return;
    QString number;
    if (QAction *active = menu->activeAction())
        number = active->property("MenuNumber").toString();
    prepareContextMenu(number);
    mContextMenu->exec(QCursor::pos());
}

void ZAVMenuView::prepareContextMenu(const QString &menuNumber)
{
    // Refilled for each request, because the number is part of both captions and is stored on both
    // actions.
    mContextMenu->clear();
    QAction *here = mContextMenu->addAction(tr("PGM3020").arg(menuNumber));
    here->setProperty("MenuNumber", menuNumber);
    connect(here, &QAction::triggered, this, &ZAVMenuView::slotCreateSessionInThisWindow);
    QAction *there = mContextMenu->addAction(tr("PGM3021").arg(menuNumber));
    there->setProperty("MenuNumber", menuNumber);
    connect(there, &QAction::triggered, this, &ZAVMenuView::slotCreateSessionInNewWindow);
}

void ZAVMenuView::slotCreateSessionInThisWindow()
{
    emitNewSession(false);
}

void ZAVMenuView::slotCreateSessionInNewWindow()
{
    emitNewSession(true);
}

void ZAVMenuView::emitNewSession(bool inNewWindow)
{
    QHash<QString, QVariant> parameters;
    parameters.insert(QStringLiteral("InNewWindow"), inNewWindow);
    // sender() is still the chosen action here, since the two slots call this method directly.
    // Without a sender the number is an invalid QVariant, but the signal is sent all the same.
    parameters.insert(QStringLiteral("MenuNumber"), sender() ? sender()->property("MenuNumber") : QVariant());
    emit createNewSession(parameters);
}

void ZAVMenuView::stretchButtons()
{
    // Cleared before the work, so that a new request caused by the changes below survives until
    // the next paint.
    mStretchPending = false;
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        QWidget *button = widgetForAction(action);
        if (!button)
            continue;
        if (orientation() == Qt::Vertical) {
            // Only the size across the bar and the position across it change; the y place and
            // height given by the tool bar's layout stay.
            button->resize(width(), button->height());
            button->move(0, button->y());
        } else {
            button->resize(button->width(), height());
            button->move(button->x(), 0);
        }
        QSizePolicy policy = button->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        button->setSizePolicy(policy);
    }
}

void ZAVMenuView::paintEvent(QPaintEvent *event)
{
    // Stretched when size or buttons changed; resizing inside every paint would paint again.
    if (mStretchPending)
        stretchButtons();
    QToolBar::paintEvent(event);
}

void ZAVMenuView::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    // After the tool bar's own layout has placed the buttons, at the next paint.
    mStretchPending = true;
    update();
}

void ZAVMenuView::actionEvent(QActionEvent *event)
{
    // The base class creates or removes the button for the action first; only then is there
    // something to stretch.
    QToolBar::actionEvent(event);
    mStretchPending = true;
    update();
}

QT_WARNING_POP
