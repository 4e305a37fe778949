/*
 * Steps a text search through a list of targets collected from the active sub-window. A changed
 * text, the Enter keys and the two actions end in nextSearch or previousSearch, which refresh the
 * list, move mCurrent and let performSearch try targets from there until one has a hit. mStay
 * carries a widget's wish to be asked again into the next step, so mCurrent does not move on, and
 * mBackwards holds the direction. Targets are held by QPointer, so one that was deleted in the
 * meantime reads as null and is passed over.
 */
#include "searchtoolbar.h"

#include "duravo.h"
#include "logmodule.h"
#include "searchgraphicseffect.h"
#include "widgetstorage.h"
#include "zavkeyfilter.h"
#include "zavmdisubwindow.h"
#include "zavwindowtemplate.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

#define SEARCHLOG(level) ZAVLOG(level, QStringLiteral("Hostlet"))

SearchToolBar::SearchToolBar(QWidget *parent)
    : QToolBar(parent)
    , mMainWindow(qobject_cast<ZAVWindowTemplate *>(parent))
{
    mPreviousAction = new QAction(GetDuravo()->createIcon(QStringLiteral("window_previous.png"), QString()), tr("PGM3039"), this);
    // The message id is kept as a property because changeEvent needs it to translate the text
    // again.
    mPreviousAction->setProperty("PGTID", QStringLiteral("PGM3039"));
    mNextAction = new QAction(GetDuravo()->createIcon(QStringLiteral("window_next.png"), QString()), tr("PGM3040"), this);
    mNextAction->setProperty("PGTID", QStringLiteral("PGM3040"));
    mSelectAction = new QAction(GetDuravo()->createIcon(QStringLiteral("action_configureSearch.png"), QString()),
                                tr("Select search widgets"), this);

    mWidgetMenu = new QMenu(this);
    mWidgetMenu->setToolTip(tr("Decide where the search is performed"));
    mSelectAction->setMenu(mWidgetMenu);
    // Hidden until a count of the living search objects reaches two.
    mSelectAction->setVisible(false);

    mSearchField = new QLineEdit(this);
    mSearchField->setMinimumWidth(100);
    mSearchField->setMaximumWidth(200);
    // Enter and Return belong to the field: neither a default button nor a window shortcut
    // takes them.
    new QShortcut(QKeySequence(Qt::Key_Enter), mSearchField, nullptr, nullptr, Qt::WidgetShortcut);
    new QShortcut(QKeySequence(Qt::Key_Return), mSearchField, nullptr, nullptr, Qt::WidgetShortcut);
    // The filter reports both keys through one signal, which makes a plain forward step.
    auto *keyFilter = new ZAVKeyFilter({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)}, this);
    mSearchField->installEventFilter(keyFilter);
    connect(keyFilter, &ZAVKeyFilter::signalFilteredKeyFound, this, QOverload<>::of(&SearchToolBar::nextSearch));

    auto *icon = new QLabel(this);
    icon->setPixmap(GetDuravo()->createPixmap(QStringLiteral("window_search.png"), QString()));
    addWidget(icon);
    addWidget(mSearchField);
    addAction(mPreviousAction);
    addAction(mNextAction);
    addAction(mSelectAction);

    // Queued: the field finishes its own handling of the key first.
    connect(mSearchField, &QLineEdit::textChanged, this, &SearchToolBar::setSearchString, Qt::QueuedConnection);
    connect(mPreviousAction, &QAction::triggered, this, &SearchToolBar::previousSearch);
    connect(mNextAction, &QAction::triggered, this, QOverload<>::of(&SearchToolBar::nextSearch));
    // Filled anew at every opening, since the active sub-window and its search objects may have
    // changed.
    connect(mWidgetMenu, &QMenu::aboutToShow, this, &SearchToolBar::fillSearchWidgetMenu);

    mPreviousAction->setShortcuts(QKeySequence::FindPrevious);
    mNextAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F3")));
}

SearchToolBar::~SearchToolBar()
{
    mPreviousAction->deleteLater();
    mNextAction->deleteLater();
    mSearchField->deleteLater();
}

QLineEdit *SearchToolBar::getSearchField() const
{
    return mSearchField;
}

QList<QPointer<QObject>> SearchToolBar::getTargets() const
{
    return mTargets;
}

int SearchToolBar::getCurrent() const
{
    return mCurrent;
}

QAction *SearchToolBar::getSelectAction() const
{
    return mSelectAction;
}

QMenu *SearchToolBar::getWidgetMenu() const
{
    return mWidgetMenu;
}

// ---------------------------------------------------------------------------------------------
// Targets

void SearchToolBar::loadSearchObjects()
{
    // Cleared first, so without an active sub-window or a storage the list ends up empty instead
    // of keeping the objects of an earlier window.
    mSearchObjects.clear();
    ZAVMdiSubWindow *subWindow = mMainWindow ? mMainWindow->getActiveSubWindow() : nullptr;
    if (subWindow && subWindow->getWidgetStorage())
        mSearchObjects = subWindow->getWidgetStorage()->getSearchObjects();
    // The choice of search objects is offered as soon as there is one to make.
    int count = 0;
    for (const QPointer<QObject> &object : qAsConst(mSearchObjects)) {
        if (object)
            ++count;
    }
    // Deleted objects are not counted, and a single object leaves nothing to choose. The action is
    // shown here but not hidden again when the count drops.
    if (count >= 2)
        mSelectAction->setVisible(true);
}

// Returns true when mTargets can be used, be it unchanged or replaced. False means that nothing
// was found while mTargets still holds older entries, which are then left as they are. If both
// lists are empty the result is true, so callers must cope with an empty list.
bool SearchToolBar::updateSearchTargets()
{
    loadSearchObjects();
    QList<QPointer<QObject>> targets;
    ZAVMdiSubWindow *subWindow = mMainWindow ? mMainWindow->getActiveSubWindow() : nullptr;
    if (subWindow) {
        // The search for children is recursive and takes in objects of every kind. Those that are
        // neither widgets nor text items stay in the list, but both search methods turn them down.
        const QList<QObject *> descendants = subWindow->findChildren<QObject *>();
        for (QObject *object : descendants)
            targets.append(object);
    }
    // An object that is also a descendant of the sub-window gets into the list twice; removeAll
    // below drops both entries.
    for (const QPointer<QObject> &object : qAsConst(mSearchObjects)) {
        if (object)
            targets.append(object);
    }

    // The loop runs over a copy because it removes and prepends entries in targets.
    const QList<QPointer<QObject>> candidates = targets;
    for (const QPointer<QObject> &object : candidates) {
        if (!object)
            continue;
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            // isVisible is also false when a parent is hidden, so widgets on a tab page that is
            // not shown are left out.
            if (!widget->isVisible())
                targets.removeAll(object);
            continue;
        }
        if (auto *scene = qobject_cast<QGraphicsScene *>(object)) {
            // The scene's text items are searched first; the scene itself never.
            const QList<QGraphicsItem *> items = scene->items();
            for (QGraphicsItem *item : items) {
                // The scene lists its topmost item first; prepending one by one reverses that, so
                // items A, B are searched as B, A. The cast compares the item's type number, so a
                // subclass with a type of its own is not found.
                if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item))
                    targets.prepend(text);
            }
            targets.removeAll(object);
        }
    }

    // An equal list, order included, keeps mCurrent, which is what lets repeated steps advance. A
    // different list starts again at 0.
    if (targets == mTargets)
        return true;
    if (targets.isEmpty())
        return false;
    mTargets = targets;
    mCurrent = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Searching

SearchGraphicsEffect *SearchToolBar::createSearchEffect() const
{
    // Made without a parent: setGraphicsEffect takes ownership and deletes the effect the target
    // had before. One effect can serve one target, so every hit gets its own.
    auto *effect = new SearchGraphicsEffect;
    effect->setColor(Qt::darkGreen);
    effect->setLineWidth(2);
    return effect;
}

void SearchToolBar::removeSearchHighlights()
{
    for (const QPointer<QObject> &target : qAsConst(mTargets)) {
        if (!target)
            continue;
        // The method is optional in the protocol, so it is looked up first; invoking a missing one
        // would print a warning.
        if (target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature("cleanUpSearchResults()")) >= 0)
            QMetaObject::invokeMethod(target, "cleanUpSearchResults", Qt::DirectConnection);
        if (auto *widget = qobject_cast<QWidget *>(target)) {
            // The cast gives null for a missing effect and for one of another class, so a widget's
            // own effect stays on. Ours is switched off, not deleted, and is replaced at the next
            // hit.
            if (auto *effect = qobject_cast<SearchGraphicsEffect *>(widget->graphicsEffect()))
                effect->setEnabled(false);
        } else if (auto *item = qobject_cast<QGraphicsObject *>(target)) {
            if (auto *effect = qobject_cast<SearchGraphicsEffect *>(item->graphicsEffect()))
                effect->setEnabled(false);
        }
    }
}

// Asks the current target for a hit by the widget protocol. False means that the target is no
// widget, does not allow searching, lacks the needed methods or has no further hit; performSearch
// then goes on.
bool SearchToolBar::searchInWidget()
{
    auto *widget = qobject_cast<QWidget *>(mTargets.value(mCurrent).data());
    if (!widget)
        return false;
    const QVariant allowed = widget->property("searchAllowed");
    if (!allowed.isValid() || !allowed.toBool())
        return false;
    const bool forward = !mBackwards;
    // The property "initialized" on the widget marks a running search. It is set before the first
    // findText and reset after a miss, so the next visit starts afresh in the direction of that
    // time.
    if (!widget->property("initialized").toBool()) {
        if (!QMetaObject::invokeMethod(widget, "initializeFindText", Qt::DirectConnection, Q_ARG(bool, forward)))
            return false;
    }
    widget->setProperty("initialized", true);

    bool keep = false;
    bool found = false;
    if (widget->metaObject()->indexOfMethod("findText(QString,bool,bool&)") >= 0) {
        // The call must be direct: the widget writes its answer to found and keep, both locals
        // that are read right after.
        QMetaObject::invokeMethod(widget, "findText", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                  Q_ARG(QString, mSearchText), Q_ARG(bool, forward), Q_ARG(bool &, keep));
    }
    if (!found) {
        mStay = false;
        widget->setProperty("initialized", false);
        return false;
    }
    // With keep the widget shows the hit itself and stays current for the next step. Otherwise the
    // whole widget is marked.
    if (keep)
        mStay = true;
    else
        widget->setGraphicsEffect(createSearchEffect());
    return true;
}

bool SearchToolBar::searchInTextItem()
{
    auto *item = qobject_cast<QGraphicsTextItem *>(mTargets.value(mCurrent).data());
    // Case is ignored, and an item counts as one hit however often the text occurs in it.
    if (!item || !item->toPlainText().contains(mSearchText, Qt::CaseInsensitive))
        return false;
    item->setGraphicsEffect(createSearchEffect());
    mStay = false;
    return true;
}

// Tries each target at most once, starting at mCurrent and wrapping at both ends. With three
// targets and mCurrent 2, the forward order is 2, 0, 1; if none has a hit, mCurrent is back at 2.
// Callers must set mBackwards and a valid mCurrent first.
void SearchToolBar::performSearch()
{
    removeSearchHighlights();
    const int count = mTargets.size();
    for (int tries = 0; tries < count; ++tries) {
        if (searchInWidget() || searchInTextItem())
            return;
        if (mBackwards) {
            if (--mCurrent < 0)
                mCurrent = count - 1;
        } else if (++mCurrent >= count) {
            mCurrent = 0;
        }
        mStay = false;
    }
}

void SearchToolBar::nextSearch()
{
    nextSearch(false);
}

// With keep true the search begins at the current target instead of the one after it, so that
// typing another letter does not skip a target that still matches.
void SearchToolBar::nextSearch(bool keep)
{
    if (mSearchText.isEmpty()) {
        removeSearchHighlights();
        return;
    }
    if (!updateSearchTargets())
        return;
    if (mCurrent < mTargets.size()) {
        if (!mStay && !keep)
            ++mCurrent;
    } else {
        mCurrent = 0;
        mStay = false;
    }
    mBackwards = false;
    // Stepping on from the last target wraps: with three targets, 2 becomes 3 and then 0.
    if (mCurrent >= mTargets.size())
        mCurrent = 0;
    performSearch();
    SEARCHLOG(DEBUG) << "next: " << mCurrent;
}

// The mirror of nextSearch: going back from target 0 gives -1, which wraps to the last one.
void SearchToolBar::previousSearch()
{
    if (mSearchText.isEmpty()) {
        removeSearchHighlights();
        return;
    }
    if (!updateSearchTargets())
        return;
    if (mCurrent >= 0 && mCurrent < mTargets.size()) {
        if (!mStay)
            --mCurrent;
    } else {
        mCurrent = mTargets.size() - 1;
        mStay = false;
    }
    mBackwards = true;
    if (mCurrent < 0)
        mCurrent = mTargets.size() - 1;
    performSearch();
    SEARCHLOG(DEBUG) << "prev: " << mCurrent;
}

void SearchToolBar::setSearchString(QString text)
{
    // While the search runs the field sends no signals, so a change to it from within cannot start
    // another search.
    const QSignalBlocker blocker(mSearchField);
    mSearchText = text;
    mStay = false;
    nextSearch(true);
}

// The text in the field is kept. If the bar is visible and the field is not empty, the highlights
// are removed and a new search step follows.
void SearchToolBar::clear()
{
    updateSearchTargets();
    removeSearchHighlights();
    if (isVisible() && !mSearchField->text().isEmpty()) {
        mCurrent = 0;
        nextSearch(false);
    }
}

void SearchToolBar::requestSearch()
{
    show();
    mSearchField->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Choice of search objects

void SearchToolBar::fillSearchWidgetMenu()
{
    loadSearchObjects();
    // Clearing also deletes the old entries, which belong to the menu, and their connections with
    // them.
    mWidgetMenu->clear();
    int count = 0;
    for (const QPointer<QObject> &object : qAsConst(mSearchObjects)) {
        if (!object)
            continue;
        QAction *entry =
            mWidgetMenu->addAction(GetDuravo()->createIcon(QStringLiteral("0_rightarrow.png"), QString()), object->objectName());
        // The icon serves as the check mark: it shows for objects that may be searched.
        entry->setIconVisibleInMenu(object->property("searchAllowed").toBool());
        connect(entry, &QAction::triggered, this, &SearchToolBar::slotToggleSearchPolicy);
        ++count;
    }
    if (count >= 2)
        mSelectAction->setVisible(true);
}

// Works only when called through an entry's signal, since sender() tells which entry was chosen.
// The object is found by its name, so objects of the same name are switched together. The icon
// follows when the menu is next filled.
void SearchToolBar::slotToggleSearchPolicy()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    for (const QPointer<QObject> &object : qAsConst(mSearchObjects)) {
        if (object && object->objectName() == entry->text())
            object->setProperty("searchAllowed", !object->property("searchAllowed").toBool());
    }
}

void SearchToolBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Direct children are enough for the bar's own actions. Those without an id, such as the
        // ones addWidget creates, keep their text.
        const QList<QAction *> children = findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
        for (QAction *action : children) {
            const QString id = action->property("PGTID").toString();
            if (!id.isEmpty())
                action->setText(tr(id.toLatin1().constData()));
        }
    }
    QToolBar::changeEvent(event);
}
