#include "dockkeyboard.h"

#include "logmodule.h"
#include "defaultcominstance.h"
#include "objectparser.h"
#include "webaccess.h"
#include "zavxmlreader.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

DockKeyboard::DockKeyboard(QString ownerId, int kind, QWidget *parent)
    : QDockWidget(parent)
    , mOwnerId(std::move(ownerId))
    , mKind(kind)
{
    setVisible(false);
    connect(toggleViewAction(), &QAction::triggered, this, &DockKeyboard::slotRaise);
    // Floating, the keyboard is typed on with the pointer and never takes the keyboard itself: a
    // window manager that gave it the input focus on a click would send the keys typed next on a
    // real keyboard to it instead of the session window.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (!floating || (windowFlags() & Qt::WindowDoesNotAcceptFocus))
            return;
        const Qt::WindowFlags flags = windowFlags() | Qt::WindowDoesNotAcceptFocus;
        // The dock sets its flags anew whenever it floats or docks: this adds one to them without
        // making the window anew (which would take it off the screen and back).
        overrideWindowFlags(flags);
        if (QWindow *handle = windowHandle())
            handle->setFlags(flags);
    });
}

DockKeyboard::~DockKeyboard() = default;

QString DockKeyboard::getOwnerId() const
{
    return mOwnerId;
}

int DockKeyboard::getKind() const
{
    return mKind;
}

QWidget *DockKeyboard::getReferenceWindow() const
{
    return mReferenceWindow.data();
}

bool DockKeyboard::followsWindow() const
{
    const QVariant value = property("InitDockOutState");
    return value.isValid() && value.toBool();
}

QMainWindow *DockKeyboard::dockedWindow() const
{
    return isFloating() ? nullptr : qobject_cast<QMainWindow *>(parentWidget());
}

namespace {

// A window with its frame, as the window system has it (the widget's copy of its frame may be
// older).
QRect outerGeometry(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && window->isVisible())
        return handle->frameGeometry();
    return window->frameGeometry();
}

// Where a keyboard lies on the screen, floating (with its frame) or docked.
QRect onTheScreen(const QDockWidget *keyboard)
{
    return keyboard->isFloating() ? outerGeometry(keyboard)
                                  : QRect(keyboard->mapToGlobal(QPoint(0, 0)), keyboard->size());
}

// The available area of the screen a rectangle lies on (of the widget's screen, or the primary
// screen, when it lies on none); invalid without screens.
QRect availableAround(const QWidget *widget, const QRect &rect)
{
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen && widget->window()->windowHandle())
        screen = widget->window()->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The places (their frames' top left) and sizes the keyboards gave their window last, newest
// first: the window system may still answer older ones, so a window found at one of them was
// not moved by the user. Found elsewhere, someone else (the user) has moved or resized it.
constexpr char kPlacesGiven[] = "KeyboardsPlacesGiven";
constexpr char kSizesGiven[] = "KeyboardsSizesGiven";
constexpr int kGivenKept = 8;

void noteWhereLeft(QMainWindow *window, const QPoint &place)
{
    auto note = [window](const char *name, const QVariant &value) {
        QVariantList given = window->property(name).toList();
        given.removeAll(value);
        given.prepend(value);
        while (given.size() > kGivenKept)
            given.removeLast();
        window->setProperty(name, given);
    };
    note(kPlacesGiven, place);
    note(kSizesGiven, window->size());
}

// Where the keyboards left the window last, found at that place with that size; none where the
// user moved or resized it since.
std::optional<QPoint> placeLeft(QMainWindow *window, const QPoint &place, const QSize &size)
{
    const QVariantList places = window->property(kPlacesGiven).toList();
    const QVariantList sizes = window->property(kSizesGiven).toList();
    if (!places.isEmpty() && places.contains(QVariant(place)) && sizes.contains(QVariant(size)))
        return places.first().toPoint();
    window->setProperty(kPlacesGiven, QVariant());
    window->setProperty(kSizesGiven, QVariant());
    return std::nullopt;
}

} // namespace

void DockKeyboard::setVisible(bool visible)
{
    setProperty("Visible", visible);
    if (visible && followsWindow())
        setFloating(true);
    QMainWindow *window = dockedWindow();
    const bool changes = window && window->isVisible() && visible == isHidden();
    const QSize before = window ? window->size() : QSize();
    // Where the window lies before the keyboard comes: its least size with the keyboard may move
    // it for a moment.
    const QPoint placeBefore = changes ? outerGeometry(window).topLeft() : QPoint();
    QDockWidget::setVisible(visible);
    if (changes)
        fitWindow(window, before, placeBefore, visible);
    if (changes && visible && mKind == 1)
        makeWayForTheAlphaKeyboard();
    // Docked beside the window where the alpha keyboard floats over it, the numeric keyboard's
    // keys would lie under that one: it floats clear of it.
    if (changes && visible && mKind == 0 && dockedWindow()) {
        const DockKeyboard *alpha = shownSibling(1);
        if (alpha && alpha->isFloating() && onTheScreen(alpha).intersects(onTheScreen(this)))
            floatBeside(window, before, placeBefore);
    }
}


QSize DockKeyboard::roomHeld(const QMainWindow *window) const
{
    // Kept with the window's state: a keyboard docked when the window's last session ended gives
    // back the room it took then. A window that has lost some of the size it grew to for the
    // keyboard meanwhile (made smaller by the user, or by the window system answering an older
    // request late) holds only the rest of that room.
    QSize taken = property("RoomTaken").toSize().expandedTo(QSize(0, 0));
    const QSize grownTo = property("RoomTakenAt").toSize();
    if (grownTo.isValid())
        taken = (taken - (grownTo - window->size()).expandedTo(QSize(0, 0))).expandedTo(QSize(0, 0));
    return taken;
}

void DockKeyboard::giveRoomBack(QMainWindow *window)
{
    const QSize taken = roomHeld(window);
    // The window moved up (or left) for the room goes back where it was, unless the user moved or
    // resized it meanwhile: then it stays where the user put it.
    const QPoint moved = property("RoomTakenMove").toPoint();
    const std::optional<QPoint> left = placeLeft(window, outerGeometry(window).topLeft(), window->size());
    setProperty("RoomTaken", QVariant());
    setProperty("RoomTakenAt", QVariant());
    setProperty("RoomTakenMove", QVariant());
    if (taken.isNull() || window->windowState() != Qt::WindowNoState || !window->layout())
        return;
    window->layout()->activate();
    const QSize back = (window->size() - taken).expandedTo(window->minimumSize());
    if (back != window->size())
        window->resize(back);
    if (left && !moved.isNull()) {
        const QRect outer(*left, outerGeometry(window).size());
        const QRect available = availableAround(window, outer);
        QPoint place = *left - moved;
        // Exactly there, as the user had it (also partly off the screen), unless the screen has
        // changed so that it no longer holds that place.
        if (available.isValid() && !available.contains(place))
            place = QPoint(std::max(available.left(), std::min(place.x(), available.right() + 1 - outer.width())),
                           std::max(available.top(), std::min(place.y(), available.bottom() + 1 - outer.height())));
        if (place != outerGeometry(window).topLeft())
            window->move(place);
        noteWhereLeft(window, outerGeometry(window).topLeft());
    } else if (left) {
        noteWhereLeft(window, *left);
    }
}

void DockKeyboard::fitWindow(QMainWindow *window, const QSize &before, const QPoint &placeBefore, bool shown)
{
    if (window->windowState() != Qt::WindowNoState || !window->layout())
        return;
    if (!shown) {
        giveRoomBack(window);
        return;
    }
    // The window's least size with the keyboard; a window smaller than it has grown to it here.
    window->layout()->activate();
    const QSize least = window->minimumSize();
    const QSize taken = property("RoomTaken").toSize().expandedTo(QSize(0, 0));
    // The keyboard takes its room from free screen room first: the window grows by it, its
    // contents keeping their size, as far as the screen has room (moving up or left where it
    // must); its contents give way only where the screen has none.
    const Qt::DockWidgetArea area = window->dockWidgetArea(this);
    const int separator = window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, window);
    QSize room;
    if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
        room = QSize(0, sizeHint().height() + separator);
    else if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
        room = QSize(sizeHint().width() + separator, 0);
    QSize size = (before + room).expandedTo(least);
    const QRect outerBefore = outerGeometry(window);
    const QRect available = availableAround(window, outerBefore);
    if (available.isValid()) {
        // The frame a window manager put around the window, once it is known.
        const QSize frame = (outerBefore.size() - window->size()).expandedTo(QSize(0, 0));
        if (least.width() + frame.width() > available.width() || least.height() + frame.height() > available.height()) {
            // Docked, the keyboard would make the window's least size larger than the screen (a
            // display that needs its height, the other keyboard docked already): it floats whole
            // on the screen beside the window, or over its edge, and the window keeps its size.
            floatBeside(window, before, placeBefore);
            return;
        }
        size = size.boundedTo(available.size() - frame).expandedTo(least);
        if (size != window->size())
            window->resize(size);
        // From where the user had it (its least size may have moved it meanwhile), or the keyboards
        // left it (the window system may still answer an older place).
        const std::optional<QPoint> left = placeLeft(window, placeBefore, before);
        const QPoint from = left ? *left : placeBefore;
        const QRect outer(from, size + frame);
        const QPoint inside(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())),
                            std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
        if (inside != outer.topLeft())
            window->move(inside);
        // How far it moved for the room (see giveRoomBack()).
        setProperty("RoomTakenMove", property("RoomTakenMove").toPoint() + outerGeometry(window).topLeft() - from);
    } else if (size != window->size()) {
        window->resize(size);
    }
    setProperty("RoomTaken", taken + (size - before).expandedTo(QSize(0, 0)));
    // The size the window grew to for the room (see giveRoomBack()).
    setProperty("RoomTakenAt", window->size());
    noteWhereLeft(window, outerGeometry(window).topLeft());
}

void DockKeyboard::keepTheWindowOnTheScreenLater()
{
    if (mKeepingTheWindowOnTheScreen)
        return;
    mKeepingTheWindowOnTheScreen = true;
    QTimer::singleShot(0, this, [this] {
        mKeepingTheWindowOnTheScreen = false;
        QMainWindow *window = dockedWindow();
        if (!window || !window->isVisible() || isHidden() || window->windowState() != Qt::WindowNoState
            || !window->layout())
            return;
        QList<DockKeyboard *> docked;
        for (DockKeyboard *dock : window->findChildren<DockKeyboard *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!dock->isHidden() && !dock->isFloating() && !dock->followsWindow() && (dock->mKind == 0 || dock->mKind == 1))
                docked << dock;
        }
        // The alpha keyboard first: it holds most of the window's height.
        std::sort(docked.begin(), docked.end(),
                  [](const DockKeyboard *one, const DockKeyboard *other) { return one->mKind > other->mKind; });
        for (DockKeyboard *dock : qAsConst(docked)) {
            if (dock->isFloating())
                continue;
            window->layout()->activate();
            const QRect outer = outerGeometry(window);
            const QRect available = availableAround(window, outer);
            const QSize frame = (outer.size() - window->size()).expandedTo(QSize(0, 0));
            const QSize least = window->minimumSize();
            if (!available.isValid()
                || (least.width() + frame.width() <= available.width()
                    && least.height() + frame.height() <= available.height()))
                return;
            // The window keeps its place, and its size without the keyboard's room, as far as the
            // screen holds it.
            const QSize before = (window->size() - dock->roomHeld(window)).boundedTo(available.size() - frame);
            dock->floatBeside(window, before, outer.topLeft());
        }
    });
}

void DockKeyboard::floatBeside(QMainWindow *window, const QSize &before, const QPoint &placeBefore)
{
    // Clicking a key of the floating keyboard leaves the input focus with the session window (see
    // event()).
    setFloating(true);
    setProperty("RoomTaken", QVariant());
    setProperty("RoomTakenAt", QVariant());
    setProperty("RoomTakenMove", QVariant());
    window->layout()->activate();
    const QSize back = before.expandedTo(window->minimumSize());
    if (back != window->size())
        window->resize(back);
    // Docked for a moment, the keyboard may have moved the window to keep it on the screen: it goes
    // back where the user had it.
    if (outerGeometry(window).topLeft() != placeBefore)
        window->move(placeBefore);
    slotMoveByReferenceRect(outerGeometry(window));
    // The numeric keyboard docked beside the window where the alpha keyboard now floats over it:
    // it floats clear of it, and the window gives back the room it took for it.
    if (mKind == 1) {
        DockKeyboard *numeric = shownSibling(0);
        if (numeric && !numeric->isFloating() && onTheScreen(numeric).intersects(onTheScreen(this))) {
            numeric->setFloating(true);
            numeric->giveRoomBack(window);
            numeric->slotMoveByReferenceRect(outerGeometry(window));
        }
    }
}

namespace {

// Calls a function once, after a window first came onto the screen and handled that itself.
class AfterFirstExpose : public QObject
{
public:
    AfterFirstExpose(QWindow *window, QWidget *context, std::function<void()> then)
        : QObject(window)
        , mContext(context)
        , mThen(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && mContext) {
            QTimer::singleShot(0, mContext, mThen);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> mContext;
    std::function<void()> mThen;
};

} // namespace

void DockKeyboard::placeKeptLayout(QMainWindow *window)
{
    if (!window || !window->isVisible())
        return;
    placeKeptKeyboards(window);
    QWindow *handle = window->windowHandle();
    if (handle && !handle->isExposed()) {
        QPointer<QMainWindow> shown(window);
        new AfterFirstExpose(handle, window, [shown] {
            if (shown && shown->isVisible())
                placeKeptKeyboards(shown);
        });
    }
}

void DockKeyboard::placeKeptKeyboards(QMainWindow *window)
{
    DockKeyboard *alpha = nullptr;
    DockKeyboard *numeric = nullptr;
    for (DockKeyboard *dock : window->findChildren<DockKeyboard *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A keyboard that follows its window is placed by it.
        if (dock->isHidden() || dock->followsWindow())
            continue;
        if (dock->mKind == 1)
            alpha = dock;
        else if (dock->mKind == 0)
            numeric = dock;
    }
    // Floating, a keyboard lies whole in the screen's available area and leaves the window's
    // title bar, menu and tool bars free.
    auto misplaced = [window](DockKeyboard *dock) {
        if (!dock || !dock->isFloating())
            return false;
        const QRect outer = outerGeometry(window);
        const QRect rect = onTheScreen(dock);
        const QRect available = availableAround(dock, rect);
        const QRect bars(outer.topLeft(), QPoint(outer.right(), dock->contentsTop(outer) - 1));
        return (available.isValid() && !available.contains(rect)) || rect.intersects(bars);
    };
    // Kept over the window's contents or status bar (from a smaller screen, a smaller window), a
    // floating keyboard goes beside the window where the screen has room for it there; one the
    // user left clear of the window stays.
    auto overTheContents = [window](DockKeyboard *dock) {
        if (!dock || !dock->isFloating())
            return false;
        const QRect outer = outerGeometry(window);
        const QRect rect = onTheScreen(dock);
        const QRect available = availableAround(dock, rect);
        if (!available.isValid() || !rect.intersects(outer))
            return false;
        if (dock->mKind == 1)
            return outer.bottom() + 2 + rect.height() <= available.bottom() + 1
                   || outer.top() - 2 - rect.height() >= available.top();
        return outer.right() + 2 + rect.width() <= available.right() + 1
               || outer.left() - 2 - rect.width() >= available.left();
    };
    auto overlap = [alpha, numeric] {
        return alpha && numeric && (alpha->isFloating() || numeric->isFloating())
               && onTheScreen(alpha).intersects(onTheScreen(numeric));
    };
    if (misplaced(alpha))
        alpha->slotMoveByReferenceRect(outerGeometry(window));
    if (overlap()) {
        if (!numeric->isFloating()) {
            numeric->setFloating(true);
            numeric->giveRoomBack(window);
        }
        numeric->slotMoveByReferenceRect(outerGeometry(window));
        // Beside the window (narrower where it gave back the room), the numeric keyboard may lie
        // over an alpha keyboard wider than the window still: that one is placed anew by the
        // window as well, the numeric one making way for it where it must.
        if (overlap() && alpha->isFloating())
            alpha->slotMoveByReferenceRect(outerGeometry(window));
    } else if (misplaced(numeric)) {
        numeric->slotMoveByReferenceRect(outerGeometry(window));
    }
    for (DockKeyboard *dock : {alpha, numeric}) {
        if (overTheContents(dock))
            dock->slotMoveByReferenceRect(outerGeometry(window));
    }
    // The numeric keyboard makes way for the alpha keyboard placed anew.
    if (overlap() && numeric->isFloating())
        numeric->slotMoveByReferenceRect(outerGeometry(window));
}

bool DockKeyboard::event(QEvent *event)
{
    const bool result = QDockWidget::event(event);
    // A keyboard that follows its window and took another size once placed (the user drew it
    // larger, its keys' captions grew) is placed anew by the window: it stays whole on the screen.
    if (event->type() == QEvent::Resize && mReferenceWindow && isVisible() && isFloating() && followsWindow())
        placeByTheWindowLater();
    // Docked in a window made smaller, the keyboard may make the window larger than the screen.
    if (event->type() == QEvent::Resize && !isFloating() && !followsWindow() && isVisible())
        keepTheWindowOnTheScreenLater();
    // Typing on the keyboard must not take the input focus away from the session window: the
    // window it follows, or the one it floats over (also where it came back floating with the
    // window's kept layout).
    if (event->type() == QEvent::WindowActivate) {
        QWidget *reference = mReferenceWindow ? mReferenceWindow.data() : (isFloating() ? parentWidget() : nullptr);
        if (reference)
            QApplication::setActiveWindow(reference->window());
    }
    return result;
}

bool DockKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // Placed by the window's frame as the window system has it once the window took in the
    // change (a window manager frames and moves a new window after it told its first place).
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == mReferenceWindow
        && isVisible() && isFloating() && followsWindow()) {
        placeByTheWindowLater();
    }
    // A window manager may frame the window where it lies, its size kept: the window neither moves
    // nor changes its size, only its frame grows (known once the framed window is mapped, when it
    // comes onto the screen). The keyboards are placed anew where the frame differs from the one
    // they were placed by.
    if (event->type() == QEvent::Expose && mReferenceWindow && watched == mReferenceWindow->windowHandle()
        && static_cast<QWindow *>(watched)->isExposed() && isVisible() && isFloating() && followsWindow()) {
        if (outerGeometry(mReferenceWindow) != mLastReference)
            placeByTheWindowLater();
    }
    // The window's handle, made when the window is first shown, tells its exposure.
    if (event->type() == QEvent::Show && watched == mReferenceWindow && mReferenceWindow->windowHandle())
        mReferenceWindow->windowHandle()->installEventFilter(this);
    return QDockWidget::eventFilter(watched, event);
}

void DockKeyboard::placeByTheWindowLater()
{
    if (mPlacingByTheWindow)
        return;
    mPlacingByTheWindow = true;
    QTimer::singleShot(0, this, [this] {
        mPlacingByTheWindow = false;
        if (mReferenceWindow && mReferenceWindow->isVisible() && isVisible() && isFloating())
            slotMoveByReferenceRect(outerGeometry(mReferenceWindow));
    });
}

void DockKeyboard::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    if (!followsWindow()) {
        // Shown floating where it lay before (the other keyboard docked there since, the window
        // larger), the keyboard lies over none of the other keyboard's keys nor the window's bars.
        auto *window = qobject_cast<QMainWindow *>(parentWidget());
        // (The window's own showing places the keyboards of its kept layout: see placeKeptLayout().)
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()
            || !isFloating() || event->spontaneous())
            return;
        const QRect outer = outerGeometry(window);
        const QRect rect = onTheScreen(this);
        const QRect bars(outer.topLeft(), QPoint(outer.right(), contentsTop(outer) - 1));
        const DockKeyboard *other = shownSibling(mKind == 0 ? 1 : 0);
        if (rect.intersects(bars) || (other && rect.intersects(onTheScreen(other))))
            slotMoveByReferenceRect(outer);
        return;
    }
    if (!mReferenceWindow)
        return;
    const QRect reference = outerGeometry(mReferenceWindow);
    if (mKind == 1 && reference.width() > width())
        resize(reference.width(), height());
    slotMoveByReferenceRect(reference);
}

void DockKeyboard::slotRaise(bool raise)
{
    if (raise)
        this->raise();
}

void DockKeyboard::slotSetLanguage(QString language)
{
    QWidget *keyboard = widget();
    if (!keyboard)
        return;
    // The keys are reached through their slots: the dock only hosts the keyboard widget.
    const QList<QWidget *> children = keyboard->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->metaObject()->indexOfSlot("slotRefreshText()") >= 0)
            QMetaObject::invokeMethod(child, "slotRefreshText", Qt::DirectConnection);
    }
    for (QWidget *child : children) {
        if (child->metaObject()->indexOfSlot("slotSetLanguage(QString)") >= 0)
            QMetaObject::invokeMethod(child, "slotSetLanguage", Qt::DirectConnection, Q_ARG(QString, language));
    }
}

void DockKeyboard::slotMoveByReferenceRect(QRect reference)
{
    if (mKind != 0 && mKind != 1)
        return;
    // The numeric keyboard to the right of the window, the alpha keyboard below it with the right
    // edges in line. Where the screen has no room on that side, the keyboard goes to the other
    // side, and where it has none there either, to the screen's edge over the window: a keyboard
    // is always whole on the screen.
    const QSize frame = outerGeometry(this).size();
    const QRect available = availableAround(this, reference);
    if (followsWindow() && available.isValid() && placeByTheWindow(reference, available))
        return;
    QPoint place;
    if (mKind == 0) {
        place = QPoint(reference.right() + 2, reference.top());
        if (available.isValid() && place.x() + frame.width() - 1 > available.right()) {
            const int left = reference.left() - 2 - frame.width();
            if (left >= available.left()) {
                place.setX(left);
            } else {
                // At the screen's right edge, down at its foot: below the window where there is room,
                // otherwise over the foot of its contents, never over the title bar with its
                // buttons, the menu or the tool bar; above the alpha keyboard where that floats
                // there too.
                place = QPoint(available.right() + 1 - frame.width(), available.bottom() + 1 - frame.height());
                if (DockKeyboard *alpha = shownSibling(1)) {
                    const QRect other = onTheScreen(alpha);
                    const int above = other.top() - 2 - frame.height();
                    // Where the room between the bars and the alpha keyboard is too small, the
                    // alpha keyboard floating there gives way to the left, narrower, as far as its
                    // keys let it: both lie side by side at the screen's foot. Else the numeric one
                    // covers the top of the alpha keyboard rather than the bars. (An alpha keyboard
                    // that follows its window is placed by the window again when its size changes:
                    // it keeps its size here.)
                    const int besideWidth = place.x() - 2 - available.left();
                    const int alphaFrame = other.width() - alpha->width();
                    if (other.intersects(QRect(place, frame)) && above < contentsTop(reference)
                        && alpha->isFloating() && !alpha->followsWindow()
                        && besideWidth - alphaFrame >= alpha->minimumSizeHint().width()) {
                        const int width = std::min(other.width(), besideWidth);
                        alpha->resize(width - alphaFrame, alpha->height());
                        alpha->move(place.x() - 2 - width, other.top());
                    } else if (other.intersects(QRect(place, frame))) {
                        place.setY(std::max(above, contentsTop(reference)));
                    }
                }
            }
        }
    } else {
        place = QPoint(reference.right() - (frame.width() - 1), reference.bottom() + 2);
        if (available.isValid() && place.y() + frame.height() - 1 > available.bottom()) {
            const int above = reference.top() - 2 - frame.height();
            place.setY(above >= available.top() ? above : available.bottom() + 1 - frame.height());
        }
    }
    if (available.isValid()) {
        place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - frame.width())));
        place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - frame.height())));
    }
    mLastReference = reference;
    move(place);
    if (mKind == 1)
        makeWayForTheAlphaKeyboard();
}

bool DockKeyboard::placeByTheWindow(const QRect &reference, const QRect &available)
{
    // A window of the session (a small one, a message of the host) with keyboards of its own: both
    // lie whole on the screen, clear of the window (its title bar and its buttons in sight) and
    // of each other. The alpha keyboard below the window or above it, the numeric one beside the
    // window or beside the alpha keyboard. Where the screen has no such room at the keyboard's
    // size, the keyboard takes the room there is clear of both, made smaller down to its least
    // size where it must; where there is none, it lies clear of the other keyboard and of the
    // window's title bar, menu and tool bars, over as little of the window's contents as it can.
    // Where the screen has no such room either, the keyboard is placed as the session window's
    // keyboards are.
    // The frame the window manager puts around the keyboard (the frame's own geometry follows a
    // new size only once the window system took it in).
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize decoration(margins.left() + margins.right(), margins.top() + margins.bottom());
    // A keyboard made smaller to fit comes back to its size where the window has room for it.
    // (Not yet shown, it has no size of its own: it is placed anew when it is shown.)
    const bool sized = isVisible();
    const QSize frame = (sized && mSizeBeforeMadeSmaller.isValid() ? mSizeBeforeMadeSmaller : size()) + decoration;
    const QSize least =
        sized ? (minimumSizeHint().expandedTo(minimumSize()) + decoration).boundedTo(frame) : frame;
    auto inside = [&available](QPoint place, const QSize &size) {
        place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - size.width())));
        place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - size.height())));
        return place;
    };
    QList<QPoint> places;
    QRect other;
    if (mKind == 1) {
        places << QPoint(reference.right() - (frame.width() - 1), reference.bottom() + 2)
               << QPoint(reference.right() - (frame.width() - 1), reference.top() - 2 - frame.height());
    } else {
        places << QPoint(reference.right() + 2, reference.top()) << QPoint(reference.left() - 2 - frame.width(), reference.top());
        if (DockKeyboard *alpha = shownSibling(1); alpha && alpha->isFloating()) {
            other = onTheScreen(alpha);
            places << QPoint(other.right() + 2, other.top()) << QPoint(other.left() - 2 - frame.width(), other.top())
                   << QPoint(other.right() + 2, other.bottom() + 1 - frame.height())
                   << QPoint(other.left() - 2 - frame.width(), other.bottom() + 1 - frame.height())
                   << QPoint(reference.right() + 2, other.top() - 2 - frame.height())
                   << QPoint(reference.left() - 2 - frame.width(), other.top() - 2 - frame.height());
        }
        places << QPoint(reference.right() - (frame.width() - 1), reference.bottom() + 2)
               << QPoint(reference.right() - (frame.width() - 1), reference.top() - 2 - frame.height());
    }
    const QRect bars(reference.topLeft(), QPoint(reference.right(), std::max(reference.top(), contentsTop(reference)) - 1));
    auto place = [&](const QRect &rect) {
        mLastReference = reference;
        if (sized) {
            mSizeBeforeMadeSmaller = rect.size() == frame ? QSize() : frame - decoration;
            if (rect.size() != size() + decoration)
                resize(rect.size() - decoration);
        }
        move(rect.topLeft());
        if (mKind == 1)
            makeWayForTheAlphaKeyboard();
        return true;
    };
    for (const QPoint &wanted : qAsConst(places)) {
        const QRect rect(inside(wanted, frame), frame);
        if (!rect.intersects(reference) && !(other.isValid() && rect.intersects(other)))
            return place(rect);
    }
    // The room there is: every place beside an edge of the screen, the window or the other
    // keyboard, at the keyboard's size or smaller, as wide and as high as a gap between them.
    QList<int> lefts{available.left(), reference.left(), reference.right() + 2};
    QList<int> rights{available.right(), reference.left() - 2, reference.right()};
    QList<int> tops{available.top(), reference.top(), reference.bottom() + 2};
    QList<int> bottoms{available.bottom(), reference.top() - 2, reference.bottom()};
    if (other.isValid()) {
        lefts << other.left() << other.right() + 2;
        rights << other.left() - 2 << other.right();
        tops << other.top() << other.bottom() + 2;
        bottoms << other.top() - 2 << other.bottom();
    }
    auto extents = [](const QList<int> &starts, const QList<int> &ends, int largest, int smallest) {
        QList<int> sizes{largest};
        for (int start : starts) {
            for (int end : ends) {
                const int extent = end - start + 1;
                if (extent >= smallest && extent < largest && !sizes.contains(extent))
                    sizes << extent;
            }
        }
        std::sort(sizes.begin(), sizes.end(), std::greater<int>());
        return sizes;
    };
    QList<QSize> sizes;
    for (int width : extents(lefts, rights, frame.width(), least.width())) {
        for (int height : extents(tops, bottoms, frame.height(), least.height()))
            sizes << QSize(width, height);
    }
    // Larger first; of the same size, the one nearest the keyboard's own place.
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QSize &a, const QSize &b) { return a.width() * a.height() > b.width() * b.height(); });
    const QPoint preferred = places.first();
    auto candidates = [&](const QSize &size) {
        // Its left edge at a left edge of the room, or its right edge at a right one; so for the
        // top and the bottom.
        QList<int> xs;
        QList<int> ys;
        auto add = [&](QList<int> &list, QPoint corner, bool horizontal) {
            corner = inside(corner, size);
            const int at = horizontal ? corner.x() : corner.y();
            if (!list.contains(at))
                list << at;
        };
        for (int left : lefts)
            add(xs, QPoint(left, 0), true);
        for (int right : rights)
            add(xs, QPoint(right + 1 - size.width(), 0), true);
        for (int top : tops)
            add(ys, QPoint(0, top), false);
        for (int bottom : bottoms)
            add(ys, QPoint(0, bottom + 1 - size.height()), false);
        QList<QRect> rects;
        for (int x : qAsConst(xs)) {
            for (int y : qAsConst(ys))
                rects << QRect(QPoint(x, y), size);
        }
        const QPoint wanted = inside(preferred, size);
        std::stable_sort(rects.begin(), rects.end(), [&wanted](const QRect &a, const QRect &b) {
            return (a.topLeft() - wanted).manhattanLength() < (b.topLeft() - wanted).manhattanLength();
        });
        return rects;
    };
    auto overlap = [](const QRect &a, const QRect &b) {
        const QRect common = a.intersected(b);
        return common.isEmpty() ? 0 : common.width() * common.height();
    };
    // Clear of the window and the other keyboard first; else clear of the other keyboard and the
    // window's bars, over as little of the window as there is.
    for (bool clearOfTheWindow : {true, false}) {
        for (const QSize &size : qAsConst(sizes)) {
            std::optional<QRect> best;
            for (const QRect &rect : candidates(size)) {
                if ((other.isValid() && rect.intersects(other)) || rect.intersects(bars)
                    || (clearOfTheWindow && rect.intersects(reference)))
                    continue;
                if (!best || overlap(rect, reference) < overlap(*best, reference))
                    best = rect;
            }
            if (best)
                return place(*best);
        }
    }
    return false;
}

void DockKeyboard::makeWayForTheAlphaKeyboard()
{
    // The numeric keyboard at the screen's foot makes way for the alpha keyboard that comes there.
    DockKeyboard *numeric = shownSibling(0);
    if (!numeric || !numeric->isFloating() || numeric->mLastReference.isNull())
        return;
    if (outerGeometry(numeric).intersects(onTheScreen(this)))
        numeric->slotMoveByReferenceRect(numeric->mLastReference);
}

DockKeyboard *DockKeyboard::shownSibling(int kind) const
{
    QWidget *window = parentWidget();
    if (!window)
        return nullptr;
    const QList<DockKeyboard *> docks = window->findChildren<DockKeyboard *>(QString(), Qt::FindDirectChildrenOnly);
    for (DockKeyboard *dock : docks) {
        if (dock != this && dock->mKind == kind && dock->isVisible())
            return dock;
    }
    return nullptr;
}

int DockKeyboard::contentsTop(const QRect &reference) const
{
    // Where the window's contents begin, below its title bar, menu and tool bars.
    const auto *window = qobject_cast<const QMainWindow *>(parentWidget());
    if (window && window->isVisible() && window->centralWidget())
        return window->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    return reference.top();
}

void DockKeyboard::slotOnReferenceRectChanged(QRect reference)
{
    slotMoveByReferenceRect(reference);
    auto *window = qobject_cast<QWidget *>(sender());
    if (window && window != mReferenceWindow) {
        if (mReferenceWindow) {
            mReferenceWindow->removeEventFilter(this);
            if (QWindow *handle = mReferenceWindow->windowHandle())
                handle->removeEventFilter(this);
        }
        mReferenceWindow = window;
        // The window tells its moves only: a new size (the window taking its contents' size once
        // shown) places the keyboard anew as well.
        window->installEventFilter(this);
        // Its frame is known once it is on the screen (see eventFilter()).
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
        if (property("Visible").toBool())
            setVisible(true);
    }
}

namespace {

bool isKeyboardElement(const QString &name)
{
    static const QStringList names{QStringLiteral("GroupBox"), QStringLiteral("KeyboardButton"), QStringLiteral("Key"),
                                   QStringLiteral("FunctionKeyboardButton"), QStringLiteral("SignalMapper"),
                                   QStringLiteral("Connection")};
    return names.contains(name);
}

void dropForeignElements(QDomElement element, const QString &logModule)
{
    QDomElement child = element.firstChildElement();
    while (!child.isNull()) {
        QDomElement next = child.nextSiblingElement();
        if (isKeyboardElement(child.tagName())) {
            dropForeignElements(child, logModule);
        } else {
            ZAVLOG(WARNING, logModule) << "Keyboard description: element " << child.tagName()
                                       << " is no keyboard element and is skipped.";
            element.removeChild(child);
        }
        child = next;
    }
}

} // namespace

QByteArray DockKeyboard::restrictToKeyboardElements(const QByteArray &description, const QString &logModule,
                                                    QString *error)
{
    // The description comes from the host: it is read once, within the bounds of DOM documents,
    // in the one encoding the reader decides on.
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, description);
    if (!read) {
        if (error)
            *error = QStringLiteral("%1 (line %2)").arg(read.errorString).arg(read.line);
        return QByteArray();
    }
    QDomElement root = document.documentElement();
    if (!isKeyboardElement(root.tagName())) {
        if (error)
            *error = QStringLiteral("the root element %1 is no keyboard element").arg(root.tagName());
        return QByteArray();
    }
    dropForeignElements(root, logModule);
    // Written as UTF-8 under a declaration that says so: the text read is the text built.
    return ZAVXmlReader::toUtf8(document, 0);
}

QWidget *DockKeyboard::buildKeyboard(const QByteArray &description, ObjectSettings *settings,
                                     const QString &sessionId, QString *error)
{
    const QByteArray keyboard = restrictToKeyboardElements(description, sessionId, error);
    if (keyboard.isEmpty())
        return nullptr;
    ObjectParser parser(settings);
    parser.setSessionID(sessionId);
    const ZAVXmlReader::Result read = ZAVXmlReader::read(&parser, keyboard);
    auto *widget = read ? qobject_cast<QWidget *>(parser.getRootObject()) : nullptr;
    letKeysShrink(widget);
    if (!widget) {
        if (QObject *root = parser.getRootObject())
            root->deleteLater();
        if (error)
            *error = read ? QStringLiteral("the description holds no keyboard widget") : read.errorString;
    }
    return widget;
}

void DockKeyboard::letKeysShrink(QWidget *keyboard)
{
    if (!keyboard)
        return;
    for (QAbstractButton *key : keyboard->findChildren<QAbstractButton *>()) {
        if (key->minimumWidth() > 0 || !(key->sizePolicy().horizontalPolicy() & QSizePolicy::ShrinkFlag))
            continue;
        // The key's own font (its style sheet's) measures its caption.
        key->ensurePolished();
        int needs = key->text().isEmpty() ? 0 : key->fontMetrics().horizontalAdvance(key->text());
        if (!key->icon().isNull())
            needs += key->iconSize().width() + (needs > 0 ? 4 : 0);
        QStyle *style = key->style();
        needs += 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, key)
                      + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, key));
        key->setMinimumWidth(needs);
    }
}

QByteArray DockKeyboard::keyboardDescription(int kind, QHash<int, QByteArray> *cache)
{
    const QString file = kind == 0 ? QStringLiteral("Keyboard_num.xml") : QStringLiteral("Keyboard_alpha.xml");
    QHash<int, QByteArray> uncached;
    QHash<int, QByteArray> &downloaded = cache ? *cache : uncached;
    if (downloaded.contains(kind))
        return downloaded.value(kind);
    WebAccess *web = GetDefaultComInstance()->getWebAccess();
    // A host that had no layout of a kind (or gave no answer) is not asked again by the process:
    // it would hold up the first window of every later instance for the whole download time-out.
    static QSet<QString> hostsWithout;
    const QString hostFile = web ? web->getDefaultUrl().toString() + QLatin1Char('|') + file : QString();
    // Without a host address there is nothing to ask.
    if (web && !web->getDefaultUrl().host().isEmpty() && !hostsWithout.contains(hostFile)) {
        // The layouts lie on the host's file server, below the web access's base address.
        const QByteArray data = web->getFile(web->resolveUrl(QUrl(QStringLiteral("/KEYBOARD/") + file)));
        if (data.contains("KeyboardButton")) {
            downloaded.insert(kind, data);
            return data;
        }
        hostsWithout.insert(hostFile);
    }
    // The host is asked once per session instance.
    QFile builtIn(QStringLiteral(":/XML/") + file);
    const QByteArray data = builtIn.open(QIODevice::ReadOnly) ? builtIn.readAll() : QByteArray();
    downloaded.insert(kind, data);
    return data;
}
