/*
 * Shows the latest log line in a narrow strip, with counts of errors and warnings, and collects
 * the lines for the log window. The writer's signalMessage leads to slotMessage, which first feeds
 * the model and then, except for debug lines, sets icon, text and counters and restarts the hide
 * timer. When that timer fires, icon and text vanish but the counters stay. The button or a double
 * click on the message opens the window, which is given the same model.
 */
#include "logdisplay.h"

#include "duravo.h"
#include "logfilethread.h"
#include "loglabel.h"
#include "logmodel.h"
#include "logwindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

#include <atomic>

namespace {

// In milliseconds, so 15 seconds at first, and shared by all displays. Being atomic it may be set
// from any thread; a new value counts from the next message on, not for a timer already running.
std::atomic<int> sHideDelay{15000};

QLabel *makeIconLabel(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setMaximumSize(16, 16);
    // Together with the size limit this shrinks a larger pixmap to 16 by 16 instead of cutting it
    // off.
    label->setScaledContents(true);
    return label;
}

} // namespace

class LogDisplay::Private
{
public:
    LogWindow *mLogWindow = nullptr;
    QLabel *mTypeIcon = nullptr;
    LogLabel *mMessageLabel = nullptr;
    QPushButton *mLogButton = nullptr;
    ZAVConfig *mConfig = nullptr;
    LogModel *mModel = nullptr;
    QLabel *mWarningCountLabel = nullptr;
    QLabel *mWarningIcon = nullptr;
    QLabel *mErrorCountLabel = nullptr;
    QLabel *mErrorIcon = nullptr;
    // 0 means that no hide timer is running; slotMessage relies on this before it kills the old
    // one.
    int mTimerId = 0;
};

LogDisplay::LogDisplay(ZAVConfig *config, QWidget *parent) : QWidget(parent), d(new Private)
{
    // Messages of lines finished in other threads arrive queued; that needs the record type
    // known to the meta-type system even when logging was never initialised in this process.
    qRegisterMetaType<LogMessage>("LogMessage");
    qRegisterMetaType<LogMessage::MsgType>("LogMessage::MsgType");

    d->mConfig = config;
    d->mModel = new LogModel(this);

    d->mTypeIcon = makeIconLabel(this, QStringLiteral("typeIcon"));
    d->mMessageLabel = new LogLabel(this);
    d->mMessageLabel->setObjectName(QStringLiteral("messageLabel"));
    d->mMessageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->mMessageLabel->setWordWrap(false);
    d->mMessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->mErrorIcon = makeIconLabel(this, QStringLiteral("errorIcon"));
    d->mErrorIcon->setPixmap(GetDuravo()->createPixmap(QStringLiteral("log_error.png"), QString()));
    d->mErrorCountLabel = new QLabel(this);
    d->mErrorCountLabel->setObjectName(QStringLiteral("errorCountLabel"));
    d->mWarningIcon = makeIconLabel(this, QStringLiteral("warningIcon"));
    d->mWarningIcon->setPixmap(GetDuravo()->createPixmap(QStringLiteral("log_warning.png"), QString()));
    d->mWarningCountLabel = new QLabel(this);
    d->mWarningCountLabel->setObjectName(QStringLiteral("warningCountLabel"));
    d->mLogButton = new QPushButton(QStringLiteral("..."), this);
    d->mLogButton->setObjectName(QStringLiteral("logButton"));
    d->mLogButton->setToolTip(tr("PGM3157"));

    // The message with its icons and counters sits in an area of its own that takes the room
    // the button leaves: however little room the status bar gives, the button stays whole
    // ("...", not ".."), and the message gives way.
    auto *messageArea = new QWidget(this);
    messageArea->setObjectName(QStringLiteral("messageArea"));
    // Ignored makes the layout disregard the width the contents would like, so a long message
    // cannot claim room from the button.
    messageArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *messageLayout = new QHBoxLayout(messageArea);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *part : std::initializer_list<QWidget *>{d->mTypeIcon, d->mMessageLabel, d->mErrorIcon,
                                                          d->mErrorCountLabel, d->mWarningIcon, d->mWarningCountLabel}) {
        part->setParent(messageArea);
        messageLayout->addWidget(part);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(messageArea);
    layout->addWidget(d->mLogButton);
    // The strip's own size hint is ignored as well, so the minimum width set at the end of the
    // layout work is what keeps the button visible.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The button is no wider than its text needs.
    const QFontMetrics metrics(d->mLogButton->font());
    const int buttonWidth = metrics.horizontalAdvance(d->mLogButton->text()) + 6;
    d->mLogButton->setMinimumWidth(buttonWidth);
    d->mLogButton->setMaximumWidth(buttonWidth);
    d->mLogButton->setMaximumHeight(20);

    // Nothing but the button and an empty text shows at first. slotMessage brings up the type icon
    // with the first line and each counter once its count is above zero.
    d->mTypeIcon->hide();
    d->mErrorIcon->hide();
    d->mErrorCountLabel->hide();
    d->mWarningIcon->hide();
    d->mWarningCountLabel->hide();
    d->mMessageLabel->setElide(true);
    // The least width: the button, its margins and the gap before it.
    setMinimumWidth(layout->minimumSize().width());

    // The connection is made only here, so the writer has to exist before the display. Without one
    // the strip stays empty, while the log window can still be opened.
    if (LogFileThread *writer = LogFileThread::getInstance())
        connect(writer, &LogFileThread::signalMessage, this, &LogDisplay::slotMessage);
    connect(d->mLogButton, &QPushButton::clicked, this, &LogDisplay::slotLogDialog);
    connect(d->mMessageLabel, &LogLabel::doubleClicked, this, &LogDisplay::slotLogDialog);
}

LogDisplay::~LogDisplay() = default;

LogModel *LogDisplay::getModel() const
{
    return d->mModel;
}

// Null until slotLogDialog has run for the first time.
LogWindow *LogDisplay::getLogWindow() const
{
    return d->mLogWindow;
}

void LogDisplay::setHideDelay(int ms)
{
    sHideDelay.store(ms);
}

int LogDisplay::getHideDelay()
{
    return sHideDelay.load();
}

void LogDisplay::slotMessage(const LogMessage &message)
{
    d->mModel->addLogMessage(message);
    // Debug lines are kept for the window but would drown the status bar.
    if (message.type == LogMessage::Debug)
        return;

    QString icon;
    switch (message.type) {
    case LogMessage::Fatal: icon = QStringLiteral("log_fatal.png"); break;
    case LogMessage::Error: icon = QStringLiteral("log_error.png"); break;
    case LogMessage::Warning: icon = QStringLiteral("log_warning.png"); break;
    default: icon = QStringLiteral("log_info.png"); break;
    }
    d->mTypeIcon->setPixmap(GetDuravo()->createPixmap(icon, QString()));
    d->mTypeIcon->show();

    d->mMessageLabel->setToolTip(message.text);
    d->mMessageLabel->setText(message.text);

    // The totals are the writer's, not a tally kept here. A count of 0 leaves icon and label as
    // they are, so a counter once shown is not hidden again.
    if (LogFileThread *writer = LogFileThread::getInstance()) {
        const int errors = writer->getMessageCount(LogMessage::Error);
        if (errors > 0) {
            d->mErrorIcon->show();
            d->mErrorCountLabel->show();
            d->mErrorCountLabel->setText(QString::number(errors));
        }
        const int warnings = writer->getMessageCount(LogMessage::Warning);
        if (warnings > 0) {
            d->mWarningIcon->show();
            d->mWarningCountLabel->show();
            d->mWarningCountLabel->setText(QString::number(warnings));
        }
    }

    // Each line shown gets the full delay: with 15 seconds, a line that arrives 10 seconds after
    // the previous one keeps the strip filled until second 25. Without the kill the older timer
    // would go on firing beside the new one.
    if (d->mTimerId != 0)
        killTimer(d->mTimerId);
    d->mTimerId = startTimer(sHideDelay.load());
}

void LogDisplay::slotLogDialog()
{
    // Made on first use and then kept, so opening it again brings back the same window.
    if (!d->mLogWindow)
        d->mLogWindow = new LogWindow(d->mConfig, d->mModel, nullptr, {});
    d->mLogWindow->show();
    d->mLogWindow->setFocus(Qt::OtherFocusReason);
}

void LogDisplay::timerEvent(QTimerEvent *event)
{
    // The base class gets timers that are not the hide timer.
    if (event->timerId() != d->mTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Timers from startTimer repeat until killed. The id is reset as well, so that slotMessage
    // does not kill an id which Qt may have given to another timer by then.
    killTimer(d->mTimerId);
    d->mTimerId = 0;
    // The tooltip is left alone and still holds the last line in full.
    d->mTypeIcon->hide();
    d->mMessageLabel->setText(QString());
}

void LogDisplay::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // tr translates at the moment of the call, so the tooltip set in the constructor would
    // otherwise keep the former language.
    if (event->type() == QEvent::LanguageChange)
        d->mLogButton->setToolTip(tr("PGM3157"));
}
