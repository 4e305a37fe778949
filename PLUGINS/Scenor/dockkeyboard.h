#pragma once
// A floating on-screen keyboard of a session: a dock that holds one keyboard widget, places itself
// to the right of (numeric) or below (alpha) the window it follows, hands the activation back to
// that window and switches the key captions with the session language.

#include <QByteArray>
#include <QDockWidget>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class ObjectSettings;
class QMainWindow;

class DockKeyboard : public QDockWidget
{
    Q_OBJECT

public:
    // kind 0: numeric, right of the window; 1: alpha, below it.
    DockKeyboard(QString ownerId, int kind, QWidget *parent);
    ~DockKeyboard() override;

    QString getOwnerId() const;
    int getKind() const;
    QWidget *getReferenceWindow() const;

    // A keyboard description reduced to keyboard elements (group boxes that lay the keys out,
    // keys, modifier keys, their connections); every other element is dropped with its content
    // and a log line. Empty, with the parser's message in error, when it is no XML document or
    // its root is no keyboard element.
    static QByteArray restrictToKeyboardElements(const QByteArray &description, const QString &logModule,
                                                 QString *error);
    // The keyboard widget of a description, built from its keyboard elements only; null (with
    // error set) when nothing could be built.
    // The description of a keyboard kind: the host's ("/KEYBOARD/Keyboard_num.xml" or
    // "/KEYBOARD/Keyboard_alpha.xml" through the web access) when it holds keys, otherwise the
    // built-in one. With a cache (a session instance's own) the host is asked once per kind.
    static QByteArray keyboardDescription(int kind, QHash<int, QByteArray> *cache = nullptr);
    static QWidget *buildKeyboard(const QByteArray &description, ObjectSettings *settings, const QString &sessionId,
                                  QString *error);
    // Lets the keys of a keyboard take the room there is: a key that may shrink asks for no more
    // than its caption or picture needs (a push button's style asks for a width of its own, which
    // made a row of fifteen keys wider than a hand terminal's screen). A key given a least width
    // of its own keeps it.
    static void letKeysShrink(QWidget *keyboard);
    // The window came onto the screen with the layout its last session kept, its keyboards docked
    // or floating where they were then. A floating keyboard that lies over the other keyboard's
    // keys, off the screen or over the window's bars now (the window made smaller since, another
    // screen), or over its contents where the screen has room for it beside the window now, is
    // placed anew beside the window as a keyboard shown now would be; the numeric
    // keyboard docked under the floating alpha keyboard floats clear of it and gives the window
    // back the room it took. Once more when the window is on the screen (a window manager may
    // have framed and moved it).
    static void placeKeptLayout(QMainWindow *window);

public slots:
    void setVisible(bool visible) override;
    void slotRaise(bool raise);
    void slotSetLanguage(QString language);
    void slotMoveByReferenceRect(QRect reference);
    void slotOnReferenceRectChanged(QRect reference);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool followsWindow() const;
    // The main window the dock lies in, docked; null when it floats or has none.
    QMainWindow *dockedWindow() const;
    // The docked keyboard was shown or hidden in a shown window: on showing, the window keeps
    // within its screen's available area (its contents give way down to its least size); on
    // hiding, the window gives back the room it took for the keyboard (the dock's "RoomTaken"
    // property, which the window keeps with its state).
    void fitWindow(QMainWindow *window, const QSize &before, const QPoint &placeBefore, bool shown);
    // The window gives back the room it took for the keyboard docked (see fitWindow()).
    void giveRoomBack(QMainWindow *window);
    // The room the window still holds for the keyboard docked (see giveRoomBack()).
    QSize roomHeld(const QMainWindow *window) const;
    // The window the keyboard is docked in made smaller (narrower) by the user, its contents and
    // docked keyboards may need more height than the screen has: the docked keyboards float whole
    // on the screen beside the window, the alpha keyboard first, until the window's least size
    // fits the screen again; the window keeps its place. Once the events at hand are handled.
    void keepTheWindowOnTheScreenLater();
    // Floats the keyboard whole on the screen beside the window; the window gets back its size and
    // place (its frame's top left before the keyboard came).
    void floatBeside(QMainWindow *window, const QSize &before, const QPoint &placeBefore);
    // The other keyboard of the same window, of the kind given, where it is shown (docked or
    // floating).
    DockKeyboard *shownSibling(int kind) const;
    // A keyboard that follows its window placed beside it, clear of it and of the other keyboard,
    // where the screen has room for that (the keyboard made smaller down to its least size where it
    // must); else clear of the other keyboard and the window's bars; false where it has no room
    // for either.
    bool placeByTheWindow(const QRect &reference, const QRect &available);
    // The keyboard that follows its window placed by the window's frame as the window system
    // reports it, once the events at hand are handled.
    void placeByTheWindowLater();
    // The alpha keyboard shown: the numeric one floating where it lies now is placed anew.
    void makeWayForTheAlphaKeyboard();
    // The keyboards of the window's kept layout placed anew where they must be (see
    // placeKeptLayout()).
    static void placeKeptKeyboards(QMainWindow *window);
    // The screen position where the contents of the window the keyboard belongs to begin.
    int contentsTop(const QRect &reference) const;

    QString mOwnerId;
    int mKind = 0;
    QPointer<QWidget> mReferenceWindow;
    // The window rectangle the keyboard was last placed by.
    QRect mLastReference;
    // A placement by the followed window's frame is due (see eventFilter()).
    bool mPlacingByTheWindow = false;
    // The keyboard's own size where placing it by its window made it smaller to fit the screen.
    QSize mSizeBeforeMadeSmaller;
    // A check of the docked window's least size is due (see keepTheWindowOnTheScreenLater()).
    bool mKeepingTheWindowOnTheScreen = false;
};
