#pragma once
// A floating on-screen keyboard of a session: a dock that holds one keyboard widget, places itself
// to the right of (numeric) or below (alpha) the window it follows, hands the activation back to
// that window and switches the key captions with the session language.

#include <QByteArray>
#include <QDockWidget>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>

class ObjectSettings;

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

public slots:
    void setVisible(bool visible) override;
    void slotRaise(bool raise);
    void slotSetLanguage(QString language);
    void slotMoveByReferenceRect(QRect reference);
    void slotOnReferenceRectChanged(QRect reference);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool followsWindow() const;

    QString mOwnerId;
    int mKind = 0;
    QPointer<QWidget> mReferenceWindow;
};
