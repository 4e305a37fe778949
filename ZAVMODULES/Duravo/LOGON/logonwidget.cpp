/*
 * Runs a three-page logon form that collects input and reports to its owner through signals,
 * without performing the logon itself. The logon type decides which page shows and which fields
 * the getters read, while a set of pointers to the current page's widgets lets the title, slide
 * and user name code serve both the standard and the numeric page. Buttons and Return keys lead to
 * one acceptance step that checks the page before the signals go out. The options area opens and
 * closes through a time line whose frames are pixel heights, and its state flips only when the
 * slide has ended.
 */
#include "logonwidget.h"

#include "duravo.h"
#include "infodialog.h"
#include "logonformsupport.h"
#include "logonlineedit.h"
#include "passwordchangerequest.h"
#include "ui_logonwidget.h"

#include <QTimeLine>

#include <atomic>

namespace LogonInternal {
namespace {

// Read once by each constructor, so a new value affects only widgets created afterwards.
std::atomic<int> widgetSlideDurationMs{400};

} // namespace
} // namespace LogonInternal

using namespace LogonInternal;

LogonWidget::LogonWidget(QWidget *parent, LogonType type)
    : QWidget(parent)
    , ui(new Ui::LogonWidget)
{
    ui->setupUi(this);

    QPalette errorPalette = ui->labelErrorMessage->palette();
    // Both text roles are set, so the colour holds whichever of them the style uses to draw the
    // message.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        errorPalette.setColor(QPalette::Active, role, QColor(255, 0, 0));
        errorPalette.setColor(QPalette::Inactive, role, QColor(255, 0, 0));
        errorPalette.setColor(QPalette::Disabled, role, QColor(96, 96, 96));
    }
    ui->labelErrorMessage->setPalette(errorPalette);
    colourButtonText(ui->okButton, QColor(0, 170, 0));
    colourButtonText(ui->cancelButton, QColor(255, 0, 0));

    timeLine = new QTimeLine(widgetSlideDurationMs, this);
    // Frames double as the height of the options area in pixels: 0 is closed, 80 fully open.
    timeLine->setFrameRange(0, 80);
    connect(timeLine, &QTimeLine::frameChanged, this, &LogonWidget::resizeEffect);
    connect(timeLine, &QTimeLine::finished, this, &LogonWidget::effectFinished);
    connect(ui->buttonError, &QToolButton::clicked, this, &LogonWidget::showErrorDetails);
    connect(ui->buttonStdMore, &QPushButton::clicked, this, &LogonWidget::slideEffect);
    connect(ui->buttonNumericMore, &QPushButton::clicked, this, &LogonWidget::slideEffect);
    connect(ui->okButton, &QPushButton::clicked, this, &LogonWidget::prepareAccept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &LogonWidget::onCancelClick);
    connect(ui->lineStdPassword, &QLineEdit::returnPressed, this, &LogonWidget::prepareAccept);
    // Return in the user field also tries to accept. With the password still empty, the check then
    // moves the focus there, so the key works as a step to the next field.
    connect(ui->lineStdUser, &QLineEdit::returnPressed, this, &LogonWidget::prepareAccept);
    connect(ui->lineEditNewPWVerify, &QLineEdit::returnPressed, this, &LogonWidget::prepareAccept);

    ui->labelNumericMore->setText(tr("PGM2984"));
    ui->labelStdMore->setText(tr("PGM2984"));
    ui->labelNumericMore->hide();
    ui->labelStdMore->hide();

    Duravo *duravo = GetDuravo();
    arrowUpPixmap = QPixmap(duravo->checkImagePath(QStringLiteral("action_arrowup.png"), QString()));
    arrowDownPixmap = QPixmap(duravo->checkImagePath(QStringLiteral("action_arrowdown.png"), QString()));
    for (QPushButton *button : {ui->buttonNumericMore, ui->buttonStdMore}) {
        button->setIcon(QIcon(arrowDownPixmap));
        button->setIconSize(QSize(10, 10));
        button->hide();
    }
    expanded = false;

    // Until a standard or numeric page is chosen, the operations on "the current page" act on
    // the standard page, also for a widget that starts on the change-password page.
    selectPage(Standard);
    setLogonType(type);
}

LogonWidget::~LogonWidget()
{
    delete ui;
}

void LogonWidget::setSlideDuration(int ms)
{
    widgetSlideDurationMs = ms;
}

// Points the shared members at the widgets of one page. Every type but Numeric selects the
// standard page, so the pointers are not null after the constructor has called this once.
void LogonWidget::selectPage(LogonType type)
{
    if (type == Numeric) {
        moreButton = ui->buttonNumericMore;
        moreLabel = ui->labelNumericMore;
        userEdit = ui->lineNumericUser;
        groupBox = ui->groupBoxNumericLogon;
        optionArea = ui->widgetNumericMore;
    } else {
        moreButton = ui->buttonStdMore;
        moreLabel = ui->labelStdMore;
        userEdit = ui->lineStdUser;
        groupBox = ui->groupBoxStdLogon;
        optionArea = ui->widgetStdMore;
    }
}

LogonWidget::LogonType LogonWidget::getLogonType() const
{
    return logonType;
}

// The stack indexes 0, 1 and 2 must match the page order in the form. Switching to the password
// change also empties its three fields, so no earlier input shows up again; the other two pages
// keep what was typed.
void LogonWidget::setLogonType(LogonType type)
{
    logonType = type;
    switch (type) {
    case Standard:
        selectPage(Standard);
        ui->stckWdgInput->setCurrentIndex(0);
        break;
    case Numeric:
        selectPage(Numeric);
        ui->stckWdgInput->setCurrentIndex(1);
        break;
    case ChangePassword:
        ui->lineEditOldPW->clear();
        ui->lineEditOldPW->setFocus();
        ui->lineEditNewPW->clear();
        ui->lineEditNewPWVerify->clear();
        ui->stckWdgInput->setCurrentIndex(2);
        break;
    }
}

void LogonWidget::setUserName(const QString &name)
{
    // A new user name makes the typed password obsolete, so it is cleared. On the numeric page the
    // prefix stands in its own label and is cut from the name; on the change page the call does
    // nothing.
    if (logonType == Standard) {
        userEdit->setText(name);
        ui->lineStdPassword->clear();
    } else if (logonType == Numeric) {
        userEdit->setText(withoutUserPrefix(name, ui->labelNumericUserPrefix->text()));
    }
}

QString LogonWidget::getUserName() const
{
    if (logonType == Standard)
        return userEdit->text();
    // Puts back the prefix that setUserName cut off: with the label "49" and the input "123" the
    // result is "49123". The change page has no user field and gives an empty string.
    if (logonType == Numeric)
        return ui->labelNumericUserPrefix->text() + userEdit->text();
    return QString();
}

QString LogonWidget::getPassword() const
{
    // The numeric page has no password field, so its password is the same prefixed number that
    // getUserName returns. On the change page this is the old password; the new one comes from
    // getNewPassword.
    switch (logonType) {
    case Standard:
        return ui->lineStdPassword->text();
    case Numeric:
        return ui->labelNumericUserPrefix->text() + userEdit->text();
    case ChangePassword:
        return ui->lineEditOldPW->text();
    }
    return QString();
}

QString LogonWidget::getNewPassword() const
{
    return logonType == ChangePassword ? ui->lineEditNewPW->text() : QString();
}

void LogonWidget::setUserPrefix(const QString &prefix)
{
    ui->labelNumericUserPrefix->setText(prefix);
}

// The name is kept because retranslate needs it again. Only the current page's box gets the title,
// so the type should be chosen before this call.
void LogonWidget::setLabelProfileName(QString name)
{
    profileName = name;
    groupBox->setTitle(LogonInternal::withArgument(tr("PGM2985"), name));
}

void LogonWidget::retranslate()
{
    // retranslateUi writes the form's own texts back, the box title among them, so the profile
    // name has to be set again afterwards.
    ui->retranslateUi(this);
    setLabelProfileName(profileName);
}

void LogonWidget::setSessionColor(const QColor &color)
{
    applySessionColor(color, ui->groupBoxStdLogon, ui->groupBoxChgPassword, ui->groupBoxNumericLogon);
}

// Even a null widget makes the button and its label visible; only the steps after that need a real
// one. Adding the widget to the layout hands it to the page as its parent.
void LogonWidget::setOptionWidget(QWidget *widget)
{
    moreButton->show();
    moreLabel->show();
    optionWidget = widget;
    if (!widget)
        return;
    if (logonType == Standard)
        ui->widgetStdMore->layout()->addWidget(widget);
    else if (logonType == Numeric)
        ui->widgetNumericMore->layout()->addWidget(widget);
    // The area starts closed, so its content is disabled to keep the Tab key from reaching inputs
    // nobody can see. slideEffect enables it on opening.
    widget->setEnabled(false);
    setTabOrder(moreButton, widget);
}

void LogonWidget::setAdditionalContent(QWidget *)
{
}

void LogonWidget::setFocusToFirstInput()
{
    userEdit->setFocus(Qt::OtherFocusReason);
}

void LogonWidget::animateButtonMoreClick()
{
    // Only ever opens the area: when it is already open, no click is simulated. The click takes
    // the normal path through slideEffect.
    if (!expanded)
        moreButton->animateClick(100);
}

void LogonWidget::slideEffect()
{
    // A click during the slide changes nothing: the running time line keeps its course.
    if (timeLine->state() == QTimeLine::Running)
        return;
    // The content is disabled before closing starts and enabled before opening starts. expanded
    // itself does not change here but in effectFinished, so it names the old state for the whole
    // slide.
    if (expanded) {
        timeLine->setDirection(QTimeLine::Backward);
        if (optionWidget)
            optionWidget->setEnabled(false);
    } else {
        timeLine->setDirection(QTimeLine::Forward);
        if (optionWidget)
            optionWidget->setEnabled(true);
    }
    timeLine->start();
}

void LogonWidget::resizeEffect(int frame)
{
    // Called for each frame: halfway through the slide the area may be 40 pixels high. Backwards
    // the frames run from 80 down to 0.
    optionArea->setMaximumHeight(frame);
}

void LogonWidget::effectFinished()
{
    finishOptionsSlide(expanded, moreButton, moreLabel, arrowUpPixmap, arrowDownPixmap, "LogonWidget");
}

// Must be paired with stopLogonProgress, since this locks the cancel button too and the user can't
// leave the form until then.
void LogonWidget::startLogonProgress()
{
    setLogonInputEnabled(false, ui->groupBoxStdLogon, ui->groupBoxNumericLogon, ui->groupBoxChgPassword, ui->okButton,
                         ui->cancelButton);
    ui->progressBar->show();
    // An empty range makes the bar a busy indicator without a percentage.
    ui->progressBar->setRange(0, 0);
    emit signalLogonProgressStarted();
}

void LogonWidget::stopLogonProgress(bool success)
{
    // The input is unlocked before the signal goes out, so a connected slot can already set the
    // focus or show a message.
    setLogonInputEnabled(true, ui->groupBoxStdLogon, ui->groupBoxNumericLogon, ui->groupBoxChgPassword, ui->okButton,
                         ui->cancelButton);
    ui->progressBar->hide();
    emit signalLogonProgressStopped(success);
}

void LogonWidget::setErrorMessage(const QString &message, const QStringList &details)
{
    // Unlike the dialog, the widget always sends the user back to the password.
    if (showHostMessage(ui->labelErrorMessage, ui->buttonError, message, details, errorMessage, errorDetails)
        && logonType == Standard)
        ui->lineStdPassword->setFocus();
}

// Shows the message and details kept by the last setErrorMessage call. Equal minimum and maximum
// sizes fix the window's size, and exec blocks until it is closed.
void LogonWidget::showErrorDetails()
{
    InfoDialog dialog(tr("KRT2053"), QStringLiteral("Duravo"), this);
    fillErrorDetails(dialog, "LogonWidget", errorMessage, errorDetails);
    dialog.resize(500, 350);
    dialog.setMinimumSize(500, 350);
    dialog.setMaximumSize(500, 350);
    dialog.exec();
}

void LogonWidget::installKeyboardBuffer(QObject *filter)
{
    installFieldExits(filter, ui->lineStdUser, ui->lineStdPassword, ui->lineNumericUser, ui->lineEditOldPW,
                      ui->lineEditNewPW, ui->lineEditNewPWVerify);
}

// Only the start of the text counts, and case matters: "AUTH_EXPIRED" matches, "auth_expired" does
// not.
bool LogonWidget::isAuthenticationExpired(const QString &text)
{
    return text.startsWith(QLatin1String("AUTH_EXPI"));
}

bool LogonWidget::sendChangePasswordRequest(const QString &user, const QString &oldPassword,
                                            const QString &newPassword, ZAVConfig *config, QString &message,
                                            QString &longMessage)
{
    if (!config) {
        message = QStringLiteral("Missing configuration to create the service request");
        return false;
    }
    const PasswordChangeResult result = sendPasswordChange(user, oldPassword, newPassword, config, "LogonWidget");
    // message is always overwritten, but longMessage keeps the caller's value when the host gave
    // no answer.
    message = result.message;
    if (result.answered)
        longMessage = result.longMessage;
    return result.success;
}

// signalFinished comes before signalAccepted, the same order as in done and onCancelClick; slots
// connected to both can rely on it.
void LogonWidget::accept()
{
    emit signalFinished(1);
    emit signalAccepted();
}

// Entry point for the ok button, the Return keys and outside callers. A failed check leaves the
// page open and emits nothing.
void LogonWidget::prepareAccept()
{
    switch (logonType) {
    case Standard:
        if (standardFieldsFilled(userEdit, ui->lineStdPassword, ui->labelErrorMessage, "LogonWidget"))
            accept();
        break;
    case Numeric:
        // The number counts only while the ok button or the number field has the focus; a call
        // from elsewhere, or with an empty field, is ignored without a message.
        if ((ui->okButton->hasFocus() || userEdit->hasFocus()) && !userEdit->text().isEmpty())
            accept();
        break;
    case ChangePassword:
        if (!changeFieldsFilled(ui->lineEditOldPW, ui->lineEditNewPW, ui->lineEditNewPWVerify))
            return;
        // The widget's owner changes the password itself, so the repeat is checked here already.
        if (!newPasswordRepeated(ui->lineEditNewPW, ui->lineEditNewPWVerify, ui->labelErrorMessage, "LogonWidget"))
            return;
        // The focus goes back to the first field before the signals, so the page is ready for
        // another try if the owner keeps it open.
        ui->lineEditOldPW->setFocus();
        accept();
        break;
    }
}

void LogonWidget::done(int result)
{
    // Every result is reported as finished, but only 1 and 0 also as accepted or rejected.
    emit signalFinished(result);
    if (result == 1)
        emit signalAccepted();
    else if (result == 0)
        emit signalRejected();
}

void LogonWidget::onCancelClick()
{
    emit signalFinished(0);
    emit signalRejected();
}
