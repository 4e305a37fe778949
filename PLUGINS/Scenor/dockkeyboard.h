#pragma once
// A floating on-screen keyboard of a session: a dock that holds one keyboard widget, places itself
// to the right of (numeric) or below (alpha) the window it follows, hands the activation back to
// that window and switches the key captions with the session language.

#include <QDockWidget>
#include <QPointer>
#include <QRect>
#include <QString>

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
