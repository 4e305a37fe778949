#include "keyboardhandback.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace ScenorInternal {

namespace {

// More windows than a session keeps open at once; the oldest fall out first.
constexpr int kRemembered = 32;

KeyboardHandBack *&theInstance()
{
    static KeyboardHandBack *watcher = nullptr;
    return watcher;
}

// The kinds of window that take the keyboard as a window of their own: popups (menus, combo
// lists), tool tips and splash screens never have it.
bool takesTheKeyboard(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// A window that a visible modal window (one that is not the window itself nor one of its
// parents) keeps the keyboard from: keys typed there reach nothing.
bool blockedByAModalWindow(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return false;
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == modal)
            return false;
    }
    return true;
}

bool hasTheKeyboard(QWidget *window)
{
    if (QApplication::activeWindow() == window)
        return true;
    QWindow *handle = window->windowHandle();
    return handle && QGuiApplication::focusWindow() == handle;
}

// The top-level widget whose window is the given one, or null.
QWidget *widgetOf(const QWindow *window)
{
    if (!window)
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

enum class KeyboardAt { Unknown, Nowhere, AWindowOfOurs, AnotherProgram, AnotherProgramUnderThePointer };

// Whether the window under the pointer, looked for from the root window down (through a window
// manager's frame, say), is another program's: none of the program's windows lies on the way to it.
// Over the root window itself it is no program's, nor on another screen than root's unless
// otherScreens (the keyboard on PointerRoot follows the pointer there).
bool pointerOverAnotherProgram(xcb_connection_t *connection, xcb_window_t root, bool otherScreens)
{
    QSet<xcb_window_t> ours;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle())
            ours.insert(xcb_window_t(window->winId()));
    }
    xcb_window_t window = root;
    // Deeper than any real window tree; a tree changing meanwhile cannot keep the loop going.
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr);
        if (!reply)
            return window != root;
        const bool sameScreen = reply->same_screen;
        const xcb_window_t pointerRoot = reply->root;
        const xcb_window_t child = reply->child;
        std::free(reply);
        if (!sameScreen) {
            if (window != root || !otherScreens)
                return window != root;
            window = root = pointerRoot;
            otherScreens = false;
            continue;
        }
        if (child == XCB_NONE)
            return window != root;
        if (ours.contains(child))
            return false;
        window = child;
    }
    return true;
}

bool windowExists(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    std::free(reply);
    return reply != nullptr;
}

// The program's connection to the X server, or null off X.
xcb_connection_t *xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<xcb_connection_t *>(native->nativeResourceForIntegration("connection")) : nullptr;
}

// Where the X server has the keyboard now, asked in a round trip: Qt's own view (its focus
// window, its active window) follows the focus events that are still on their way, and a window
// given the keyboard and hidden again before Qt read those events leaves it on the root window
// while Qt still sees it elsewhere. Unknown on other platforms.
//
// With the keyboard on the root window or on PointerRoot, X gives the keys to the window under
// the pointer: where that is another program's window the keys are that program's
// (AnotherProgram for PointerRoot, which a window of the program never leaves behind), unless the
// program's own window had them and X put the keyboard on the root window as that window went
// (AnotherProgramUnderThePointer: the caller knows which window had the keyboard).
KeyboardAt keyboardOnTheXServer(QWidget **ours)
{
    *ours = nullptr;
    xcb_connection_t *connection = xConnection();
    if (!connection)
        return KeyboardAt::Unknown;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return KeyboardAt::Unknown;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE)
        return KeyboardAt::Nowhere;
    const xcb_window_t firstRoot = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return pointerOverAnotherProgram(connection, firstRoot, true) ? KeyboardAt::AnotherProgram
                                                                      : KeyboardAt::Nowhere;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen)) {
        if (screen.data->root == focus) {
            return pointerOverAnotherProgram(connection, focus, false) ? KeyboardAt::AnotherProgramUnderThePointer
                                                                      : KeyboardAt::Nowhere;
        }
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        QWindow *window = widget->windowHandle();
        if (window && window->handle() && window->winId() == focus) {
            *ours = widget;
            return KeyboardAt::AWindowOfOurs;
        }
    }
    return KeyboardAt::AnotherProgram;
}

// Whether a window manager runs on the X display: the window it names on the root window as its
// own exists.
bool windowManagerRuns(xcb_connection_t *connection)
{
    static const QByteArray name("_NET_SUPPORTING_WM_CHECK");
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = XCB_NONE;
    if (property && xcb_get_property_value_length(property) >= int(sizeof(xcb_window_t)))
        named = *static_cast<const xcb_window_t *>(xcb_get_property_value(property));
    std::free(property);
    return named != XCB_NONE && windowExists(connection, named);
}

} // namespace

KeyboardHandBack::KeyboardHandBack(QObject *parent) : QObject(parent)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &KeyboardHandBack::focusWindowChanged);
}

void KeyboardHandBack::install()
{
    if (theInstance() || !qApp)
        return;
    theInstance() = new KeyboardHandBack(qApp);
    qApp->installEventFilter(theInstance());
    QObject::connect(theInstance(), &QObject::destroyed, [] { theInstance() = nullptr; });
}

KeyboardHandBack *KeyboardHandBack::instance() { return theInstance(); }

bool KeyboardHandBack::eventFilter(QObject *watched, QEvent *event)
{
    // The user works in the program: a window that takes the keyboard from here on has it by the
    // user's hand.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) && event->spontaneous())
        mGiveBack.clear();
    if ((event->type() != QEvent::Hide && event->type() != QEvent::Show) || event->spontaneous()
        || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!takesTheKeyboard(widget))
        return false;
    if (event->type() == QEvent::Show) {
        shown(widget);
        return false;
    }
    // Hidden by the program (a minimised window's hide comes from the window system). Whether it
    // had the keyboard by Qt's reckoning, or the active window is one a modal window blocks (a box
    // closed before the window system had activated it), counts where the window system cannot
    // be asked. Handed back once the code that closed it has finished (the next display may show
    // meanwhile, or a box open after this one).
    // Where the keys go to another program's window under the pointer, only the window's own
    // keyboard counts: by Qt's reckoning, or by the X server's just before the window went unless
    // another program had the keyboard as the window was shown (the window took it from there).
    dropGiveBack(widget);
    const bool xHadItOnTheWindow = mHiddenWithTheKeyboard && mHiddenWithTheKeyboard == widget->windowHandle();
    mHiddenWithTheKeyboard.clear();
    const bool tookItFromAnotherProgram = mShownWhileAnotherProgramHadTheKeyboard.contains(widget);
    // X puts the keyboard on the root window as the window goes: a window shown before the
    // hand-back below has run finds it there, and it is still whose it was.
    if (xHadItOnTheWindow)
        mLeftOnTheRoot = tookItFromAnotherProgram ? LeftOnTheRoot::AnotherPrograms : LeftOnTheRoot::ThePrograms;
    const bool itHadTheKeyboard = hasTheKeyboard(widget) || (xHadItOnTheWindow && !tookItFromAnotherProgram);
    const bool hadTheKeyboard =
        itHadTheKeyboard || (QApplication::activeWindow() && blockedByAModalWindow(QApplication::activeWindow()));
    QPointer<QWidget> closed(widget);
    QPointer<QWidget> parentWindow(widget->parentWidget() ? widget->parentWidget()->window() : nullptr);
    QMetaObject::invokeMethod(
        this,
        [this, closed, parentWindow, hadTheKeyboard, itHadTheKeyboard] {
            handBack(closed, parentWindow, hadTheKeyboard, itHadTheKeyboard);
        },
        Qt::QueuedConnection);
    return false;
}

void KeyboardHandBack::shown(QWidget *window)
{
    // Asked before the window is on the screen: where the X server had the keyboard before the
    // program could give it to this window.
    QWidget *ours = nullptr;
    const KeyboardAt keyboard = keyboardOnTheXServer(&ours);
    if (keyboard == KeyboardAt::Unknown)
        return;
    mShownWhileAnotherProgramHadTheKeyboard.removeAll(window);
    mShownWhileAnotherProgramHadTheKeyboard.removeAll(nullptr);
    // On the root window with another program's window under the pointer the keys are that
    // program's, unless the program itself left the keyboard there in this turn (a window it
    // flashed went, the hand-back has not run yet): then it is still whose it was.
    bool anotherProgramsKeyboard = keyboard == KeyboardAt::AnotherProgram;
    if (keyboard == KeyboardAt::AnotherProgramUnderThePointer)
        anotherProgramsKeyboard = mLeftOnTheRoot != LeftOnTheRoot::ThePrograms;
    else
        mLeftOnTheRoot = LeftOnTheRoot::No;
    dropGiveBack(window);
    if (anotherProgramsKeyboard) {
        mShownWhileAnotherProgramHadTheKeyboard.append(window);
        while (mShownWhileAnotherProgramHadTheKeyboard.size() > kRemembered)
            mShownWhileAnotherProgramHadTheKeyboard.removeFirst();
        // Where the keyboard is to go back to, should the window take it (a modal box asks for it
        // as it comes onto the screen); a window manager decides that itself.
        xcb_connection_t *connection = xConnection();
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (reply && reply->focus != XCB_NONE && !windowManagerRuns(connection)) {
            mGiveBack.append({window, reply->focus, reply->revert_to});
            while (mGiveBack.size() > kRemembered)
                mGiveBack.removeFirst();
        }
        std::free(reply);
    }
    // Told before the window is taken off the screen again, while the X server still shows where
    // the keyboard is (once the window is gone, X has put it on the root window).
    if (QWindow *handle = window->windowHandle())
        connect(handle, &QWindow::visibleChanged, this, &KeyboardHandBack::windowVisibilityChanging,
                Qt::UniqueConnection);
}

void KeyboardHandBack::windowVisibilityChanging(bool visible)
{
    auto *window = qobject_cast<QWindow *>(sender());
    if (visible || !window || !window->handle())
        return;
    mHiddenWithTheKeyboard.clear();
    xcb_connection_t *connection = xConnection();
    if (!connection)
        return;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return;
    if (reply->focus == xcb_window_t(window->winId()))
        mHiddenWithTheKeyboard = window;
    std::free(reply);
}

void KeyboardHandBack::dropGiveBack(const QWidget *window)
{
    for (int i = mGiveBack.size() - 1; i >= 0; --i) {
        if (!mGiveBack.at(i).window || mGiveBack.at(i).window == window)
            mGiveBack.removeAt(i);
    }
}

void KeyboardHandBack::focusWindowChanged(QWindow *window)
{
    QWidget *widget = widgetOf(window);
    if (!takesTheKeyboard(widget))
        return;
    for (const GiveBack &back : qAsConst(mGiveBack)) {
        if (back.window != widget)
            continue;
        // Shown while another program had the keyboard, the window took it without the user: it
        // goes back where it was (to a window that still exists; the root window and PointerRoot
        // always do).
        const GiveBack to = back;
        dropGiveBack(widget);
        xcb_connection_t *connection = xConnection();
        if (!connection)
            return;
        bool isRoot = to.focus == XCB_INPUT_FOCUS_POINTER_ROOT;
        for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
             xcb_screen_next(&screen))
            isRoot = isRoot || screen.data->root == to.focus;
        if (isRoot || windowExists(connection, to.focus)) {
            xcb_set_input_focus(connection, to.revertTo, to.focus, XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
        return;
    }
    for (int i = mHadTheKeyboard.size() - 1; i >= 0; --i) {
        if (!mHadTheKeyboard.at(i) || mHadTheKeyboard.at(i) == widget)
            mHadTheKeyboard.removeAt(i);
    }
    mHadTheKeyboard.append(widget);
    while (mHadTheKeyboard.size() > kRemembered)
        mHadTheKeyboard.removeFirst();
}

QWidget *KeyboardHandBack::successor(const QWidget *closed, QWidget *parentWindow) const
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != closed && modal->isVisible())
        return modal;
    if (parentWindow && parentWindow != closed && parentWindow->isVisible() && !parentWindow->isMinimized())
        return parentWindow;
    for (auto it = mHadTheKeyboard.crbegin(); it != mHadTheKeyboard.crend(); ++it) {
        QWidget *window = it->data();
        if (window && window != closed && window->isVisible() && !window->isMinimized())
            return window;
    }
    return nullptr;
}

void KeyboardHandBack::handBack(const QPointer<QWidget> &closed, const QPointer<QWidget> &parentWindow,
                                bool hadTheKeyboard, bool closedHadTheKeyboard)
{
    // A keyboard left on the root window is judged by X's state from here on.
    mLeftOnTheRoot = LeftOnTheRoot::No;
    // Shown again meanwhile.
    if (closed && closed->isVisible())
        return;
    // Another window has the keyboard already (a window manager gave it, or the program another
    // window). A window the keyboard was given to that a modal window blocks (the platform
    // activated the window below the box) counts as none.
    QWidget *ours = nullptr;
    switch (keyboardOnTheXServer(&ours)) {
    case KeyboardAt::AnotherProgram:
        return;
    case KeyboardAt::AnotherProgramUnderThePointer:
        // The keys are that program's, unless X put the keyboard on the root window as the closed
        // window, which had it, went. A window that did not have it leaves the keyboard alone.
        if (!closedHadTheKeyboard)
            return;
        break;
    case KeyboardAt::AWindowOfOurs:
        if (ours != closed && ours->isVisible() && !blockedByAModalWindow(ours)) {
            // The window system left the keyboard where it was while the program took another
            // window for the active one (named so before the window system had given it the
            // keyboard) that has now gone: Qt's active window follows the window system again,
            // or the window's shortcuts (the function keys) would reach nothing.
            if (QApplication::activeWindow() != ours && QGuiApplication::focusWindow() == ours->windowHandle())
                QApplication::setActiveWindow(ours);
            return;
        }
        break;
    case KeyboardAt::Nowhere:
        break;
    case KeyboardAt::Unknown: {
        if (!hadTheKeyboard)
            return;
        QWidget *now = QApplication::activeWindow();
        if (now && now != closed && now->isVisible() && !blockedByAModalWindow(now))
            return;
        break;
    }
    }
    if (QWidget *next = successor(closed, parentWindow))
        next->activateWindow();
}

} // namespace ScenorInternal
