#pragma once

// Hands the keyboard back to the window the user worked in once a box, a dialog or a window-type
// display of the session has closed. A window manager does this on its own; without one (a kiosk
// terminal, the picture run) the X server leaves the keyboard on the root window when the closed
// window was the focused one, and the next keys (a function key, a form typed ahead) reach no
// window of the session until the user clicks into one.
//
// One watcher per process, installed by the first session on the application: it sees every
// window of the process (boxes made without a parent included, which no session window could
// watch). It only reacts to a window (or dialog) that had the keyboard and is hidden by the
// program; popups, tool tips and windows the user minimises are left alone, and nothing happens
// while another visible window has the keyboard.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ScenorInternal {

class KeyboardHandBack : public QObject
{
public:
    // Installs the process's watcher on the application once; later calls do nothing.
    static void install();
    // The process's watcher, or null before install().
    static KeyboardHandBack *instance();

    // The window that takes the keyboard once closed has gone: a visible modal window, else the
    // window shown or activated last before it that is still visible, else closed's parent window.
    QWidget *successor(const QWidget *closed) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardHandBack(QObject *parent);
    void activated(QWidget *window);
    void handBack(const QPointer<QWidget> &closed, const QPointer<QWidget> &parentWindow);

    // The windows in the order they were shown or activated, the latest last; bounded, a window
    // appears once.
    QList<QPointer<QWidget>> mActivated;
};

} // namespace ScenorInternal
