#include "keyboardhandback.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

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

} // namespace

KeyboardHandBack::KeyboardHandBack(QObject *parent) : QObject(parent) {}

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
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && type != QEvent::Show && type != QEvent::Hide)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!takesTheKeyboard(widget))
        return false;
    if (type == QEvent::WindowActivate) {
        activated(widget);
    } else if (type == QEvent::Show) {
        // A window the program shows is the one the user works in next, as the window system
        // activates it: a box that comes over it before it was activated hands the keyboard back
        // to it, not to the window before it.
        if (!widget->testAttribute(Qt::WA_ShowWithoutActivating))
            activated(widget);
    } else if (!event->spontaneous()
               && (hasTheKeyboard(widget)
                   || (QApplication::activeWindow() && blockedByAModalWindow(QApplication::activeWindow())))) {
        // Hidden by the program (a minimised window's hide comes from the window system) while it
        // had the keyboard, or while the active window is one a modal window blocks (a box closed
        // before the window system had activated it). Handed back once the code that closed it has finished (the next display
        // may show meanwhile, or a box open after this one).
        QPointer<QWidget> closed(widget);
        QPointer<QWidget> parentWindow(widget->parentWidget() ? widget->parentWidget()->window() : nullptr);
        QMetaObject::invokeMethod(
            this, [this, closed, parentWindow] { handBack(closed, parentWindow); }, Qt::QueuedConnection);
    }
    return false;
}

void KeyboardHandBack::activated(QWidget *window)
{
    for (int i = mActivated.size() - 1; i >= 0; --i) {
        if (!mActivated.at(i) || mActivated.at(i) == window)
            mActivated.removeAt(i);
    }
    mActivated.append(window);
    while (mActivated.size() > kRemembered)
        mActivated.removeFirst();
}

QWidget *KeyboardHandBack::successor(const QWidget *closed) const
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != closed && modal->isVisible())
        return modal;
    for (auto it = mActivated.crbegin(); it != mActivated.crend(); ++it) {
        QWidget *window = it->data();
        if (window && window != closed && window->isVisible() && !window->isMinimized())
            return window;
    }
    return nullptr;
}

void KeyboardHandBack::handBack(const QPointer<QWidget> &closed, const QPointer<QWidget> &parentWindow)
{
    // Shown again meanwhile, or another window has the keyboard already (a window manager gave it).
    if (closed && closed->isVisible())
        return;
    // A window the keyboard was given to that a modal window blocks (the platform activated the
    // window below the box) counts as none.
    QWidget *now = QApplication::activeWindow();
    if (now && now != closed && now->isVisible() && !blockedByAModalWindow(now))
        return;
    QWidget *next = successor(closed);
    if (!next && parentWindow && parentWindow->isVisible())
        next = parentWindow;
    if (next)
        next->activateWindow();
}

} // namespace ScenorInternal
