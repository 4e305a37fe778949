#pragma once
// One break message in the break-message dialog: sender, the sender's session, send time and
// text, with a button that marks the message read or unread. The application style sheet colours
// the entry by its property "unread".

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class Ui_BreakMessageDialogEntry
{
public:
    QHBoxLayout *horizontalLayout = nullptr;
    QWidget *widgetMessageContent = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *labelUser = nullptr;
    QLabel *labelSessionId = nullptr;
    QLabel *labelTime = nullptr;
    QLabel *labelMessage = nullptr;
    QWidget *widgetOptions = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QPushButton *pushButtonMarkStatus = nullptr;

    void setupUi(QWidget *entry);
};

class BreakMessageDialogEntry : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool unread READ isUnread)

public:
    enum MessageState { Unread = 0, Read = 1 };
    Q_ENUM(MessageState)

    explicit BreakMessageDialogEntry(QWidget *parent = nullptr);
    ~BreakMessageDialogEntry() override;

    void setMessageData(const QString &sessionId, const QString &user, const QString &message,
                        const QDateTime &time);
    QString getSessionId() const;
    QString getUser() const;
    QString getMessage() const;
    QDateTime getTime() const;
    MessageState getState() const;
    bool isUnread() const;
    const Ui_BreakMessageDialogEntry &form() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalMessageStateChanged(BreakMessageDialogEntry::MessageState state);

public slots:
    void slotChangeMessageState(BreakMessageDialogEntry::MessageState state);
    void slotMarkAsRead();
    void slotMarkAsUnread();
    void slotOnStateChangeClick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The state button's picture, or a sign where the picture is missing.
    void showState();
    Ui_BreakMessageDialogEntry ui;
    QString mSessionId;
    QString mUser;
    QString mMessage;
    QDateTime mTime;
    QList<QWidget *> mWatchedLabels;
    MessageState mState = Unread;
};
