#include "logondialog.h"

#include "duravo.h"
#include "infodialog.h"
#include "logmodule.h"
#include "logonformsupport.h"
#include "logonlineedit.h"
#include "passwordchangerequest.h"
#include "ui_logondialog.h"
#include "zavconfig.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <qpa/qplatformnativeinterface.h>
#include <QMessageBox>
#include <QShortcut>
#include <QTextDocument>
#include <QTimeLine>

#include <atomic>

namespace LogonInternal {
namespace {

LogonDialog::ClosePrompt &closePrompt()
{
    static LogonDialog::ClosePrompt prompt;
    return prompt;
}

std::atomic<int> slideDurationMs{400};

LogonDialog::Clock &installedClock()
{
    static LogonDialog::Clock clock;
    return clock;
}

// The time of the window system's input events now, in the clock their timestamps use: the X
// server's (asked for: a round trip, after which every event the server sent before is in Qt's
// queue), else Qt's own event clock, which stamps the events of the other platforms.
unsigned long windowSystemTime()
{
    if (installedClock())
        return installedClock()();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        QScreen *screen = QGuiApplication::primaryScreen();
        if (native && screen) {
            if (void *time = native->nativeResourceForScreen(QByteArrayLiteral("gettimestamp"), screen))
                return static_cast<unsigned long>(reinterpret_cast<quintptr>(time));
        }
        return 0;
    }
    return static_cast<unsigned long>(QWindowSystemInterfacePrivate::eventTime.elapsed());
}

// True for an event the window system stamped at or before the given time. The clocks count
// milliseconds in 32 bits and may wrap. Events without a stamp (made by the program itself, such
// as the keyboard buffer's) are never old.
bool stampedBy(unsigned long stamp, unsigned long time)
{
    if (stamp == 0 || time == 0)
        return false;
    return static_cast<qint32>(static_cast<quint32>(stamp) - static_cast<quint32>(time)) <= 0;
}

// How many ms the stamp lies after the earlier one (negative where it lies before), on clocks that
// count milliseconds in 32 bits and may wrap.
qint32 msAfter(unsigned long stamp, unsigned long earlier)
{
    return static_cast<qint32>(static_cast<quint32>(stamp) - static_cast<quint32>(earlier));
}

// The check and cross of the buttons, coloured as the system shows them.
void styleOkCancel(QPushButton *ok, QPushButton *cancel)
{
    QFont font = ok->font();
    font.setPointSize(18);
    font.setBold(true);
    ok->setFont(font);
    cancel->setFont(font);
    colourButtonText(ok, QColor(0, 170, 0));
    colourButtonText(cancel, QColor(255, 0, 0));
}

} // namespace
} // namespace LogonInternal

using namespace LogonInternal;

LogonDialog::LogonDialog(const QString &title, const QString &iconName, QWidget *parent, LogonType type)
    : QDialog(parent)
    , ui(new Ui::LogonDialog)
    , logonType(type)
    , savedLogonType(type)
{
    ui->setupUi(this);
    Duravo *duravo = GetDuravo();
    setWindowIcon(duravo->createPixmap(iconName + QStringLiteral("_icon.png"), QString()));
    setWindowTitle(title);

    QPalette errorPalette = ui->labelErrorMessage->palette();
    errorPalette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 0, 0));
    errorPalette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 0, 0));
    errorPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(112, 111, 113));
    ui->labelErrorMessage->setPalette(errorPalette);
    frameOnlyMessages(ui->labelErrorMessage);
    styleOkCancel(ui->okButton, ui->cancelButton);

    slideTimeLine = new QTimeLine(slideDurationMs, this);
    slideTimeLine->setFrameRange(0, 80);
    connect(slideTimeLine, &QTimeLine::frameChanged, this, &LogonDialog::resizeEffect);
    connect(slideTimeLine, &QTimeLine::finished, this, &LogonDialog::effectFinished);

    ui->vodevEvererButton->setIcon(QIcon(duravo->createPixmap(QStringLiteral("marvolt.png"), QString())));
    ui->vodevEvererButton->setText(QString());
    ui->vodevEvererButton->setToolTip(tr("PGM2963"));
    connect(ui->vodevEvererButton, &QPushButton::clicked, this, &LogonDialog::signalShowVodevEverer);
    connect(ui->buttonError, &QToolButton::clicked, this, &LogonDialog::showErrorDetails);

    arrowUpPixmap = QPixmap(duravo->checkImagePath(QStringLiteral("action_arrowup.png"), QString()));
    arrowDownPixmap = QPixmap(duravo->checkImagePath(QStringLiteral("action_arrowdown.png"), QString()));

    if (type == Numeric) {
        moreButton = ui->buttonNumericMore;
        moreLabel = ui->labelNumericMore;
        userEdit = ui->lineNumericUser;
        logonGroupBox = ui->groupBoxNumericLogon;
        moreWidget = ui->widgetNumericMore;
        ui->stckWdgInput->setCurrentIndex(1);
    } else {
        moreButton = ui->buttonStdMore;
        moreLabel = ui->labelStdMore;
        userEdit = ui->lineStdUser;
        logonGroupBox = ui->groupBoxStdLogon;
        moreWidget = ui->widgetStdMore;
        ui->stckWdgInput->setCurrentIndex(0);
    }
    // The other page's option row stays hidden as well.
    for (QWidget *w : {static_cast<QWidget *>(ui->buttonStdMore), static_cast<QWidget *>(ui->labelStdMore),
                       static_cast<QWidget *>(ui->buttonNumericMore), static_cast<QWidget *>(ui->labelNumericMore)})
        w->hide();
    moreLabel->setText(tr("PGM2984"));
    moreButton->setIcon(QIcon(arrowDownPixmap));
    moreButton->setIconSize(QSize(10, 10));
    connect(moreButton, &QPushButton::clicked, this, &LogonDialog::slideEffect);
    optionsExpanded = false;

    connect(ui->okButton, &QPushButton::clicked, this, &LogonDialog::prepareAccept);
}

LogonDialog::~LogonDialog()
{
    delete ui;
}

void LogonDialog::setClosePrompt(ClosePrompt prompt)
{
    closePrompt() = std::move(prompt);
}

void LogonDialog::setSlideDuration(int ms)
{
    slideDurationMs = ms;
}

void LogonDialog::setWindowSystemClock(Clock clock)
{
    installedClock() = std::move(clock);
}

void LogonDialog::setConfig(ZAVConfig *newConfig)
{
    config = newConfig;
}

LogonDialog::LogonType LogonDialog::getLogonType() const
{
    return logonType;
}

void LogonDialog::showError(const QString &text)
{
    ui->labelErrorMessage->setText(text);
}

bool LogonDialog::isAsking() const
{
    return askLoop != nullptr;
}

unsigned long LogonDialog::askedAt() const
{
    return askedSince;
}

// As exec() runs a dialog, except that an accepted page keeps the window on screen (done()), and
// that a window on screen becomes modal where it is. It never goes and comes back for that: a
// window mapped, unmapped and mapped again faster than the window manager handles it can stay
// off the screen for good (openbox manages it for the first map, withdraws it for the unmap, and
// the second map request is lost), while the modal loop waits for an answer nobody can give.
int LogonDialog::ask(bool afterRefusal)
{
    askedSince = windowSystemTime();
    keysSeenAfter = askedSince;
    if (afterRefusal && askedSince != 0)
        keysSeenAfter = askedSince + kSeeingMoment;
    droppingTypedAhead = true;
    keysDropped = false;
    setResult(0);
    if (!isVisible()) {
        setAttribute(Qt::WA_ShowModal, true);
        show();
    } else if (!isModal() || QGuiApplication::modalWindow() != windowHandle()) {
        setAttribute(Qt::WA_ShowModal, true);
        if (QWindow *window = windowHandle()) {
            window->setModality(windowModality());
            // Once in the list of modal windows, as showing a modal window puts it there.
            QGuiApplicationPrivate::hideModalWindow(window);
            QGuiApplicationPrivate::showModalWindow(window);
        }
        raise();
        activateWindow();
    }
    watchTypedKeys();
    QEventLoop loop;
    askLoop = &loop;
    const QPointer<LogonDialog> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return QDialog::Rejected;
    askLoop = nullptr;
    // The page is read as it stood when accepted: keys typed after the Enter that accepted it
    // ("2 Enter" for the first screen), which the window system may deliver in one go with the
    // Enter, reach the fields before the loop has ended, and never belong to the answer.
    const QList<QLineEdit *> fields = inputFields();
    if (result() == QDialog::Accepted && answer.size() == fields.size()) {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i)->text() != answer.at(i))
                fields.at(i)->setText(answer.at(i));
        }
    }
    answer.clear();
    // Shown again by the progress calls, the window is no modal one (as after exec()).
    if (!isVisible())
        setAttribute(Qt::WA_ShowModal, false);
    return result();
}

QList<QLineEdit *> LogonDialog::inputFields() const
{
    return {ui->lineStdUser, ui->lineStdPassword, ui->lineNumericUser, ui->lineEditOldPW, ui->lineEditNewPW,
            ui->lineEditNewPWVerify};
}

void LogonDialog::endAsking()
{
    if (QEventLoop *loop = askLoop) {
        askLoop = nullptr;
        loop->exit();
    }
}

// Keys typed before the dialog asked are not its answer: they belong to what the user saw then
// (the logon that was running, typed ahead of its outcome). The window system may deliver them
// only once the dialog asks again, after a refusal that came at once. Nor are the keys typed on in
// the same burst, each within a typist's interval (kTypingInterval) of the one before: a host on
// the local network refuses between two keys of a typist, so that the keys typed ahead for what
// comes after the logon ("2 Enter 4711 Enter" for the stock list) come after the question, and a
// password begun before anyone could have read the refusal has its first keys in the dropped part.
// Taking the later keys of such a burst would make a logon with a part of them as its password, a
// step towards a lock-out the user never saw: the whole burst is dropped, and the error line says
// so. The first key after a pause is the user's answer and is taken, with every key after it. After
// a refusal, the keys of the question's first moment (kSeeingMoment, no longer than a reaction to
// something new on the screen) count as typed before it. Half a second between two keys: the
// practised typist's 80 to 200 ms a key and a slow one's stay within it, and someone who read the
// question and then begins to type has paused longer. Once a key was dropped, though, a slow typist
// going on at 0.6 to 0.9 s a key would have the rest of the password taken without its first keys:
// from then on the pause that begins an answer is a second (kPauseAfterDroppedKeys), and an Enter
// typed on goes with the keys before it, so that nothing is sent and nobody is told to fill in
// fields whose keys the dialog threw away. A pause is a time with no key down: it is counted from
// the last key event, a press or a release, so a key held across the refusal or held long by a
// slow typist (a press and its auto-repeats) is part of the burst. The window system's clock
// decides, as it stamps the keys when they are typed, however late the program reads them. The
// Escape key is the exception: it still cancels, as it does while the logon runs.
void LogonDialog::watchTypedKeys()
{
    installEventFilter(this);
    for (QWidget *widget : findChildren<QWidget *>())
        widget->installEventFilter(this);
}

bool LogonDialog::typedAhead(const QKeyEvent *key)
{
    const unsigned long stamp = key->timestamp();
    // Keys made by the program itself (the keyboard buffer's) are never typed ahead.
    if (stamp == 0)
        return false;
    const bool press = key->type() != QEvent::KeyRelease;
    // The pause before this key event since the last one, a press or a release: the latest key the
    // dialog was given (the Enter that sent the logon, the keys typed while it ran, a key held down)
    // may be followed by the next question's first keys in one burst. The same event comes here
    // once for each widget it passes and as a shortcut override before its press: no pause then.
    const bool first = lastKeyEventAt == 0;
    const qint32 pause = first ? 0 : msAfter(stamp, lastKeyEventAt);
    if (first || pause > 0)
        lastKeyEventAt = stamp;
    if (!askLoop || !droppingTypedAhead)
        return false;
    // The release of a key that went, or of one typed before the question.
    if (!press)
        return true;
    const int pauseNeeded = keysDropped ? kPauseAfterDroppedKeys : kTypingInterval;
    if (stampedBy(stamp, keysSeenAfter) || (!first && pause < pauseNeeded)) {
        keysDropped = true;
        return true;
    }
    droppingTypedAhead = false;
    return false;
}

void LogonDialog::sayKeysNotTaken()
{
    const QString notice = tr("Keys typed ahead were not taken.");
    QLabel *line = ui->labelErrorMessage;
    const QString shown = line->text();
    if (shown.contains(notice))
        return;
    if (shown.isEmpty()) {
        line->setText(notice);
        return;
    }
    const bool rich = line->textFormat() == Qt::RichText
                      || (line->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown));
    line->setText(shown + (rich ? QStringLiteral("<br>") : QStringLiteral("\n")) + notice);
}

bool LogonDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape && typedAhead(key)) {
            // An overridden shortcut lets the key come as a key press, which goes here too. The
            // note stands until a key is taken, whatever else the error line said meanwhile.
            if (type == QEvent::KeyPress && keysDropped)
                sayKeysNotTaken();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LogonDialog::done(int result)
{
    if (result != QDialog::Accepted || !askLoop || !isVisible()) {
        QDialog::done(result);
        return;
    }
    // The window stays where the keyboard is. It blocks the other windows no longer: the caller
    // shows its busy indicator in it and hides it once its own window is there.
    if (QWindow *window = windowHandle()) {
        if (window->modality() != Qt::NonModal)
            QGuiApplicationPrivate::hideModalWindow(window);
    }
    setAttribute(Qt::WA_ShowModal, false);
    setResult(result);
    answer.clear();
    for (QLineEdit *field : inputFields())
        answer << field->text();
    endAsking();
    emit accepted();
    emit finished(result);
}

void LogonDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Closed, cancelled or hidden by its owner: the question has its answer.
    if (!visible)
        endAsking();
}

int LogonDialog::requestLogonData(QString &user, QString &password, QString &state, QString &message,
                                  QStringList details)
{
    if (!state.isEmpty() && state.startsWith(QLatin1String("AUTH_EXPI"))) {
        ui->lineEditOldPW->clear();
        ui->lineEditOldPW->setFocus();
        ui->lineEditNewPW->clear();
        ui->lineEditNewPWVerify->clear();
        ui->stckWdgInput->setCurrentIndex(2);
        savedLogonType = logonType;
        logonType = ChangePassword;
    }

    // A dialog left on screen by the progress calls stays there: ask() makes it modal in place.

    if (logonType == Standard) {
        ui->lineStdUser->setText(user);
        ui->lineStdPassword->clear();
    } else if (logonType == Numeric) {
        user = withoutUserPrefix(user, ui->labelNumericUserPrefix->text());
        ui->lineNumericUser->setText(user);
    }

    if (showHostMessage(ui->labelErrorMessage, ui->buttonError, message, details, lastMessage, errorDetails)
        && logonType == Standard) {
        if (ui->lineStdUser->text().isEmpty())
            ui->lineStdUser->setFocus();
        else
            ui->lineStdPassword->setFocus();
    }

    // The host's answer to a logon or to a password change comes with its state or message.
    bool afterRefusal = !state.isEmpty() || !message.isEmpty();
    for (;;) {
        const int result = ask(afterRefusal);
        afterRefusal = false;
        if (result != QDialog::Accepted)
            return result;

        if (logonType == ChangePassword) {
            if (!newPasswordRepeated(ui->lineEditNewPW, ui->lineEditNewPWVerify, ui->labelErrorMessage,
                                     "LogonDialog"))
                continue;
            bool success = false;
            const QString answer =
                sendChangePasswordRequest(user, ui->lineEditOldPW->text(), ui->lineEditNewPW->text(), success);
            if (!success) {
                // Only the host's success code changes the page; a refusal without a message
                // still is a refusal.
                showError(answer.isEmpty() ? tr("The host refused the password change.") : answer);
                ui->buttonError->setVisible(!errorDetails.isEmpty());
                afterRefusal = true;
                continue;
            }
            errorDetails.clear();
            lastMessage.clear();
            ui->buttonError->hide();
            logonType = savedLogonType;
            ui->stckWdgInput->setCurrentIndex(logonType == Numeric ? 1 : 0);
            QString noState;
            QString successMessage = answer;
            return requestLogonData(user, password, noState, successMessage, QStringList());
        }

        if (logonType == Standard) {
            user = ui->lineStdUser->text();
            password = ui->lineStdPassword->text();
        } else {
            user = ui->labelNumericUserPrefix->text() + ui->lineNumericUser->text();
            password = user;
        }
        if (user.isEmpty() || password.isEmpty()) {
            showError(tr("PGM2408"));
            continue;
        }
        state.clear();
        message.clear();
        ui->labelErrorMessage->setText(QString());
        return 1;
    }
}

QString LogonDialog::sendChangePasswordRequest(QString user, QString oldPassword, QString newPassword, bool &success)
{
    errorDetails.clear();
    lastMessage.clear();
    if (!config)
        return QStringLiteral("Missing configuration to create the service request");
    success = false;
    const PasswordChangeResult result = sendPasswordChange(user, oldPassword, newPassword, config, "LogonDialog");
    if (result.answered) {
        errorDetails.append(result.longMessage);
        lastMessage = result.message;
    }
    success = result.success;
    return result.message;
}

void LogonDialog::setLabelProfileName(QString name)
{
    if (logonGroupBox)
        logonGroupBox->setTitle(LogonInternal::withArgument(tr("PGM2985"), name));
}

void LogonDialog::setUserPrefix(const QString &prefix)
{
    ui->labelNumericUserPrefix->setText(prefix);
}

void LogonDialog::setSessionColor(const QColor &color)
{
    applySessionColor(color, ui->groupBoxStdLogon, ui->groupBoxChgPassword, ui->groupBoxNumericLogon);
}

void LogonDialog::installKeyboardBuffer(QObject *buffer)
{
    installFieldExits(buffer, ui->lineStdUser, ui->lineStdPassword, ui->lineNumericUser, ui->lineEditOldPW,
                      ui->lineEditNewPW, ui->lineEditNewPWVerify);
}

void LogonDialog::setAdditionalContent(QWidget *widget)
{
    delete ui->widgetAdditionalContent->layout();
    auto *layout = new QHBoxLayout(ui->widgetAdditionalContent);
    widget->setParent(ui->widgetAdditionalContent);
    layout->addWidget(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->update();
}

void LogonDialog::addOptionWidget(QLabel *label, QWidget *widget)
{
    if (!moreButton || !widget)
        return;
    moreButton->show();
    moreLabel->show();
    const int row = optionWidgets.size() / 2;
    QGridLayout *grid = logonType == Numeric ? ui->gridLayoutNumericOptions : ui->gridLayoutStandardOptions;
    if (label) {
        grid->addWidget(label, row, 0);
        label->setEnabled(false);
    }
    grid->addWidget(widget, row, 1);
    widget->setEnabled(false);
    if (optionWidgets.isEmpty())
        setTabOrder(moreButton, widget);
    else if (optionWidgets.last())
        setTabOrder(optionWidgets.last(), widget);
    optionWidgets << label << widget;
}

void LogonDialog::animateButtonMoreClick()
{
    if (!optionsExpanded && moreButton)
        moreButton->animateClick(100);
}

void LogonDialog::startLogonProgress()
{
    setLogonInputEnabled(false, ui->groupBoxStdLogon, ui->groupBoxNumericLogon, ui->groupBoxChgPassword, ui->okButton,
                         ui->cancelButton);
    ui->progressBar->show();
    ui->progressBar->setRange(0, 0);
    show();
}

void LogonDialog::stopLogonProgress(bool hideDialog)
{
    setLogonInputEnabled(true, ui->groupBoxStdLogon, ui->groupBoxNumericLogon, ui->groupBoxChgPassword, ui->okButton,
                         ui->cancelButton);
    ui->progressBar->hide();
    if (hideDialog)
        hide();
    else
        show();
}

void LogonDialog::setFieldExitKey(const QString &key)
{
    QKeySequence sequence;
    if (key.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        const int code = key.toInt(&ok, 16);
        if (!ok) {
            DURAVOLOG(WARNING) << "Field exit key is no hexadecimal key code:" << key;
            return;
        }
        sequence = QKeySequence(code);
    } else {
        sequence = QKeySequence::fromString(key, QKeySequence::NativeText);
    }
    auto *shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, &LogonDialog::prepareAccept);
}

void LogonDialog::prepareAccept()
{
    // An Enter or field-exit key typed while the logon runs is no second logon.
    if (!askLoop)
        return;
    switch (logonType) {
    case Standard:
        if (standardFieldsFilled(ui->lineStdUser, ui->lineStdPassword, ui->labelErrorMessage, "LogonDialog"))
            accept();
        break;
    case Numeric:
        if ((ui->okButton->hasFocus() || userEdit->hasFocus()) && !ui->lineNumericUser->text().isEmpty())
            accept();
        break;
    case ChangePassword:
        if (!changeFieldsFilled(ui->lineEditOldPW, ui->lineEditNewPW, ui->lineEditNewPWVerify))
            return;
        ui->lineEditOldPW->setFocus();
        accept();
        break;
    }
}

void LogonDialog::slideEffect()
{
    const bool enable = !optionsExpanded;
    slideTimeLine->setDirection(optionsExpanded ? QTimeLine::Backward : QTimeLine::Forward);
    for (QWidget *w : qAsConst(optionWidgets)) {
        if (w)
            w->setEnabled(enable);
    }
    if (slideTimeLine->state() != QTimeLine::Running)
        slideTimeLine->start();
}

void LogonDialog::resizeEffect(int frame)
{
    if (moreWidget)
        moreWidget->setMaximumHeight(frame);
}

void LogonDialog::effectFinished()
{
    finishOptionsSlide(optionsExpanded, moreButton, moreLabel, arrowUpPixmap, arrowDownPixmap, "LogonDialog");
}

void LogonDialog::showErrorDetails()
{
    InfoDialog dialog(tr("KRT2053"), QStringLiteral("Duravo"), this);
    fillErrorDetails(dialog, "LogonDialog", lastMessage, errorDetails);
    dialog.setFixedSize(500, 350);
    dialog.exec();
}

void LogonDialog::closeEvent(QCloseEvent *event)
{
    bool close;
    if (closePrompt()) {
        close = closePrompt()(this);
    } else {
        close = QMessageBox::question(nullptr, tr("PGM2519"), tr("PGM2983"), QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
    }
    if (!close) {
        event->ignore();
        return;
    }
    DURAVOLOG(INFO) << "Logon dialog canceled on user request.";
    emit signalCloseLogonDialog();
    event->accept();
}

void LogonDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
}
