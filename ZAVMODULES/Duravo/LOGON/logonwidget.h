#pragma once
// The embeddable form of the logon: standard (user and password), numeric (a number behind a
// fixed prefix, typed or scanned) and change-password pages in one widget that a host window
// places where it likes. It checks the page's input and reports the outcome through signals;
// the owner reads the values, performs the logon and drives the busy indicator and the error
// line. The class also carries the static password change at the host.

#include "duravo_export.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimeLine;
class LogonLineEdit;
class ZAVConfig;
namespace Ui {
class LogonWidget;
}

class DURAVO_EXPORT LogonWidget : public QWidget
{
    Q_OBJECT

public:
    enum LogonType { Standard = 0, Numeric = 1, ChangePassword = 2 };

    explicit LogonWidget(QWidget *parent = nullptr, LogonType type = Standard);
    ~LogonWidget() override;

    LogonType getLogonType() const;
    // Standard and Numeric also choose the page the other operations act on; ChangePassword
    // keeps it (the standard page until another was chosen).
    void setLogonType(LogonType type);
    void setUserName(const QString &name);
    QString getUserName() const;
    QString getPassword() const;
    QString getNewPassword() const;
    void setUserPrefix(const QString &prefix);
    void setLabelProfileName(QString name);
    void retranslate();
    void setSessionColor(const QColor &color);
    void setOptionWidget(QWidget *widget);
    void setAdditionalContent(QWidget *widget);
    void setFocusToFirstInput();
    void animateButtonMoreClick();
    void startLogonProgress();
    void stopLogonProgress(bool success);
    void setErrorMessage(const QString &message, const QStringList &details);
    void installKeyboardBuffer(QObject *filter);

    static bool isAuthenticationExpired(const QString &text);
    // The change at the host. config must not be null; message is set on every path,
    // longMessage only when the host answered. True only when the host reports success.
    static bool sendChangePasswordRequest(const QString &user, const QString &oldPassword, const QString &newPassword,
                                          ZAVConfig *config, QString &message, QString &longMessage);

    // Duration of the options slide (400 ms); tests shorten it.
    static void setSlideDuration(int ms);

signals:
    void signalCloseLogonDialog();
    void signalLogonProgressStarted();
    void signalLogonProgressStopped(bool success);
    void signalAccepted();
    void signalRejected();
    void signalFinished(int result);

public slots:
    void prepareAccept();

private slots:
    void slideEffect();
    void resizeEffect(int frame);
    void effectFinished();
    void showErrorDetails();
    void done(int result);
    void onCancelClick();

private:
    void accept();
    void selectPage(LogonType type);

    Ui::LogonWidget *ui;
    QTimeLine *timeLine;
    bool expanded = false;
    QPixmap arrowUpPixmap;
    QPixmap arrowDownPixmap;
    QPointer<QWidget> optionWidget;
    LogonType logonType = Standard;
    QPushButton *moreButton = nullptr;
    QLabel *moreLabel = nullptr;
    LogonLineEdit *userEdit = nullptr;
    QGroupBox *groupBox = nullptr;
    QWidget *optionArea = nullptr;
    QString errorMessage;
    QStringList errorDetails;
    QString profileName;
};
