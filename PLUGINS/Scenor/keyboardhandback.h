#pragma once

// Hands the keyboard back to the window the user worked in once a box, a dialog or a window-type
// display of the session has closed. A window manager does this on its own; without one (a kiosk
// terminal, the picture run) the X server leaves the keyboard on the root window when the closed
// window was the focused one, and the next keys (a function key, a form typed ahead) reach no
// window of the session until the user clicks into one.
//
// One watcher per process, installed by the first session on the application: it sees every
// window of the process (boxes made without a parent included, which no session window could
// watch). It only reacts to a window (or dialog) hidden by the program; popups, tool tips and
// windows the user minimises are left alone. Once the code that hid it has finished it looks where
// the keyboard is: on an X display the X server is asked (Qt learns of a focus change only from
// the events still on their way), elsewhere Qt's active window tells. Nothing happens while a
// visible window of the program has it (Qt's active window is made that window again where Qt took
// a window that has gone for the active one), nor while another program has it. A keyboard on the
// root window or on PointerRoot is the keys of the window under the pointer: where that is another
// program's, it is that program's, unless it came to the root window from the closed window and
// the program had it before. On an X display the X server is asked as the program shows a window
// (had another program the keyboard?) and just before it takes the window off the screen (is the
// keyboard on it?): a window given the keyboard and hidden before Qt read X's focus events leaves
// the keyboard on the root window, and it is handed back when X had it on that window as it went
// and no other program had it as the window was shown. A keyboard the program itself left on the
// root window that way (a window it flashed) is still the program's for a window shown before the
// hand-back has run (the next window of the same turn): that window hands it back in its turn,
// whatever other program lies under the pointer; one that came from another program stays its.
//
// A window the program shows while another program has the keyboard does not take it: where no
// window manager decides (one that runs keeps the keyboard where the user has it on its own), the
// X server's keyboard goes back to where it was when the window takes it before the user pressed a
// key or a mouse button in the program (a modal box asks for the keyboard as it comes onto the
// screen).
//
// The keyboard goes to a visible modal window (the only one keys can reach), else to the closed
// window's parent window, else to the window that last really had the keyboard (given it by the
// window system, not a window the program merely showed in the background).

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace ScenorInternal {

class KeyboardHandBack : public QObject
{
public:
    // Installs the process's watcher on the application once; later calls do nothing.
    static void install();
    // The process's watcher, or null before install().
    static KeyboardHandBack *instance();

    // The window that takes the keyboard once closed has gone: a visible modal window, else
    // parentWindow (closed's parent window) while it is visible, else the window that had the
    // keyboard last before closed and is still visible; null when there is none.
    QWidget *successor(const QWidget *closed, QWidget *parentWindow) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardHandBack(QObject *parent);
    void focusWindowChanged(QWindow *window);
    // A window of the program is about to be taken off the screen (visible false) or shown.
    void windowVisibilityChanging(bool visible);
    void shown(QWidget *window);
    void dropGiveBack(const QWidget *window);
    // hadTheKeyboard: closed or a window a modal window blocks had the keyboard by Qt's reckoning;
    // closedHadTheKeyboard: closed itself had it, by Qt's reckoning or by the X server's as it went
    // (and no other program had it as closed was shown).
    void handBack(const QPointer<QWidget> &closed, const QPointer<QWidget> &parentWindow, bool hadTheKeyboard,
                  bool closedHadTheKeyboard);

    // The windows in the order the window system gave them the keyboard, the latest last;
    // bounded, a window appears once.
    QList<QPointer<QWidget>> mHadTheKeyboard;
    // Windows shown while the X server had the keyboard with another program; bounded like above.
    QList<QPointer<QWidget>> mShownWhileAnotherProgramHadTheKeyboard;
    // Windows shown while another program had the keyboard that give it back to where the X
    // server had it (its window and how it reverts) should they take it before the user worked in
    // the program; bounded like above.
    struct GiveBack
    {
        QPointer<QWidget> window;
        quint32 focus;
        quint8 revertTo;
    };
    QList<GiveBack> mGiveBack;
    // The window being taken off the screen while the X server had the keyboard on it, until its
    // hide event.
    QPointer<QWindow> mHiddenWithTheKeyboard;
    // Whose keyboard the X server put on the root window as a window of the program that had it
    // went, until the next hand-back has run or X is seen to have it elsewhere: the program's,
    // unless that window had been shown while another program had the keyboard.
    enum class LeftOnTheRoot { No, ThePrograms, AnotherPrograms };
    LeftOnTheRoot mLeftOnTheRoot = LeftOnTheRoot::No;
};

} // namespace ScenorInternal
