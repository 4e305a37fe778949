#pragma once
// The modal logon window of the GUI session and the transport-control plug-in. The caller calls
// requestLogonData in a loop: the dialog returns the user name and password typed, the caller
// sends its login telegram, and on a refusal it calls again with the host's state, message and
// details, which the dialog shows. An expired password ("AUTH_EXPI...") takes the dialog to its
// change-password page; it changes the password at the host itself and then asks for the logon
// again. Pages: standard (user and password), numeric (a number behind a fixed prefix, which is
// also the password) and change password. Callers may add option rows that slide open, a widget
// of their own beside the pages, a busy indicator, a session colour and the keyboard buffer.
//
// An accepted page leaves the window on screen, no longer modal, for the caller's busy indicator,
// until the caller hides it: a window that went and came back would lose to other windows the keys
// a user types meanwhile. Accepting does nothing while the dialog asks for nothing. The window, once
// on screen, stays mapped while it asks again: it becomes modal where it is. Keys typed before the
// dialog began to ask (delivered late, after a refusal that came at once) never go into it, nor do
// the keys typed on in the same burst: they were typed ahead for what comes after a logon, or are
// a password begun before its question could be read, whose later keys alone would make a wrong
// one. Once a key was not taken, the keys typed on go with it until the user has paused for about
// a second, however slowly they come (an Enter among them neither sends nor complains). The first
// key after a pause is taken, with all that follow; the error line says when keys were not taken.

#include "duravo_export.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <functional>

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QKeyEvent;
class QTimeLine;
class ZAVConfig;
namespace Ui {
class LogonDialog;
}

class DURAVO_EXPORT LogonDialog : public QDialog
{
    Q_OBJECT

public:
    enum LogonType { Standard = 0, Numeric = 1, ChangePassword = 2 };

    // type is Standard or Numeric; the dialog enters ChangePassword by itself.
    LogonDialog(const QString &title, const QString &iconName, QWidget *parent, LogonType type);
    ~LogonDialog() override;

    void setConfig(ZAVConfig *config);
    // 1 with user and password set; otherwise the dialog's result (0 when cancelled or closed).
    int requestLogonData(QString &user, QString &password, QString &state, QString &message, QStringList details);
    // The change at the host; details and message of the answer stay in the dialog for its
    // error button. success says whether the host changed the password.
    QString sendChangePasswordRequest(QString user, QString oldPassword, QString newPassword, bool &success);

    void setLabelProfileName(QString name);
    void setUserPrefix(const QString &prefix);
    void setSessionColor(const QColor &color);
    void installKeyboardBuffer(QObject *buffer);
    void setAdditionalContent(QWidget *widget);
    void addOptionWidget(QLabel *label, QWidget *widget);
    void animateButtonMoreClick();
    void startLogonProgress();
    void stopLogonProgress(bool hide);
    // A key sequence, or "0x..." for a key code in hexadecimal, that accepts the page.
    void setFieldExitKey(const QString &key);

    LogonType getLogonType() const;
    // True while requestLogonData waits for the user's input.
    bool isAsking() const;
    // The window system's time (the clock of its key events' stamps, in ms) when the dialog last
    // began to ask; 0 where the window system gave none.
    unsigned long askedAt() const;

    // The longest interval between two keys of one burst of typing, in ms of the window system's
    // clock: a key this long or longer after the one before it begins anew.
    static constexpr int kTypingInterval = 500;
    // How long after a question that follows a refusal a key cannot be an answer to it (nobody
    // has read the refusal yet): such a key counts as typed before the question.
    static constexpr int kSeeingMoment = 250;
    // Once keys of the question were not taken, the pause, in ms of the window system's clock, with
    // no key down that the next key must follow to begin the answer: the keys of a slow typist
    // (one a second or faster) are no fresh answer, and a password whose first keys went is none.
    static constexpr int kPauseAfterDroppedKeys = 1000;

    // Asked when the user closes the window: true lets it close. The default is a question box;
    // tests install an answer. An empty function restores the question box.
    using ClosePrompt = std::function<bool(QWidget *dialog)>;
    static void setClosePrompt(ClosePrompt prompt);
    // Duration of the options slide (400 ms); tests shorten it.
    static void setSlideDuration(int ms);
    // The window system's time now (the clock of its key events' stamps); tests install their
    // own, to stamp keys at exact times. An empty function restores the window system's.
    using Clock = std::function<unsigned long()>;
    static void setWindowSystemClock(Clock clock);

signals:
    void signalShowVodevEverer();
    void signalCloseLogonDialog();

public slots:
    void prepareAccept();

    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void slideEffect();
    void resizeEffect(int frame);
    void effectFinished();
    void showErrorDetails();

private:
    void showError(const QString &text);
    // The modal loop of one question; the result of the page (Accepted or not). afterRefusal: the
    // question follows the host's refusal (or its answer to a password change).
    int ask(bool afterRefusal);
    void endAsking();
    void watchTypedKeys();
    // True for a key of the question's typed-ahead burst, which does not go into it.
    bool typedAhead(const QKeyEvent *key);
    void sayKeysNotTaken();
    QList<QLineEdit *> inputFields() const;

    Ui::LogonDialog *ui;
    QTimeLine *slideTimeLine;
    bool optionsExpanded = false;
    QPixmap arrowUpPixmap;
    QPixmap arrowDownPixmap;
    QList<QWidget *> optionWidgets;
    LogonType logonType;
    LogonType savedLogonType;
    QPushButton *moreButton = nullptr;
    QLabel *moreLabel = nullptr;
    QWidget *userEdit = nullptr;
    QGroupBox *logonGroupBox = nullptr;
    QWidget *moreWidget = nullptr;
    ZAVConfig *config = nullptr;
    QString lastMessage;
    QStringList errorDetails;
    QEventLoop *askLoop = nullptr;
    // The window system's time when the dialog last began to ask.
    unsigned long askedSince = 0;
    // Keys stamped at or before this time were typed before the question could be seen.
    unsigned long keysSeenAfter = 0;
    // The stamp of the last key event, press or release, the dialog was given (asking or not): a key
    // held down is no pause. 0 for none.
    unsigned long lastKeyEventAt = 0;
    // True while the keys of the question belong to the burst typed ahead of it.
    bool droppingTypedAhead = false;
    // True once a key press of the question was not taken.
    bool keysDropped = false;
    // The texts of the input fields when the page was accepted.
    QStringList answer;
};
