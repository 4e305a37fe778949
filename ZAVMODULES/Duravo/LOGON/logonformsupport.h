#pragma once
// What the logon dialog and the logon widget do alike on their pages: colours, the host's message
// and its details window, the checks before a page is accepted, the options slide and the busy
// state. Each form keeps its own members and rules and hands the widgets in; texts are translated
// in the context of the form that asks (its class name), so both keep their own translations.

#include <QStringList>

class InfoDialog;
class LogonLineEdit;
class QColor;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QWidget;

namespace LogonInternal {

// The ok and cancel buttons carry their colour in the text; disabled they turn grey.
void colourButtonText(QPushButton *button, const QColor &active);

// A session colour tints the three pages; an invalid colour or white leaves them as they are.
void applySessionColor(const QColor &color, QWidget *standardPage, QWidget *changePage, QWidget *numericPage);

// The pages and buttons stay locked while a logon runs.
void setLogonInputEnabled(bool enabled, QWidget *standardPage, QWidget *numericPage, QWidget *changePage,
                          QWidget *okButton, QWidget *cancelButton);

// The numeric page shows the number without its fixed prefix (the prefix is matched as a pattern).
QString withoutUserPrefix(QString user, const QString &prefix);

// The error line's box frames a message: while the line is empty it draws nothing, so the form
// shows no empty red box before anything went wrong.
void frameOnlyMessages(QLabel *errorLabel);

// Shows the host's message in the error line and keeps message and details for the details
// window, whose button is shown only when there are details. True when there is a message.
bool showHostMessage(QLabel *errorLabel, QWidget *detailsButton, const QString &message, const QStringList &details,
                     QString &keptMessage, QStringList &keptDetails);

// Everything of the details window but its size, which each form sets itself.
void fillErrorDetails(InfoDialog &dialog, const char *context, const QString &message, const QStringList &details);

// Which key leaves each field when the keyboard buffer drives the form.
void installFieldExits(QObject *buffer, LogonLineEdit *standardUser, LogonLineEdit *standardPassword,
                       LogonLineEdit *numericUser, LogonLineEdit *oldPassword, LogonLineEdit *newPassword,
                       LogonLineEdit *newPasswordVerify);

// User and password both typed; otherwise the empty field gets the focus and the error line says so.
bool standardFieldsFilled(QLineEdit *user, QLineEdit *password, QLabel *errorLabel, const char *context);

// All three password fields typed; otherwise the first empty one gets the focus.
bool changeFieldsFilled(QLineEdit *oldPassword, QLineEdit *newPassword, QLineEdit *newPasswordVerify);

// The new password typed twice alike; otherwise the error line says so and the new password
// field gets the focus.
bool newPasswordRepeated(QLineEdit *newPassword, QLineEdit *newPasswordVerify, QLabel *errorLabel,
                         const char *context);

// The end of the options slide: arrow and text show the way back, and expanded flips.
void finishOptionsSlide(bool &expanded, QPushButton *moreButton, QLabel *moreLabel, const QPixmap &arrowUp,
                        const QPixmap &arrowDown, const char *context);

} // namespace LogonInternal
