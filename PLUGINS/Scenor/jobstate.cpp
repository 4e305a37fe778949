/*
 * Turns the session's wait state into an animated picture and a periodic poll of the host job.
 * communicationStatesMonitor starts and stops both timers; the poll timer leads to
 * requestJobStatus, whose answer returns through the queue's signal to slotResponseCOMUIXML and is
 * matched by the id in pending. A changed job state updates the tooltip, and state 2 stops the
 * timers, shows the dialog unless that is suppressed, and then emits signalFatalError. The static
 * helpers that build requests and read answers keep no state, so the dialog can use them for its
 * own requests.
 */
#include "jobstate.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "jobstatedialog.h"
#include "multicomuixml.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

const char kProgram[] = "LGPGM2742";
const char kControl[] = "JOBSTS_CTL";

} // namespace

class JobState::Private
{
public:
    QPointer<MultiCOMUIXML> queue;
    QUuid pending;
    QTimer *pollTimer = nullptr;
    QTimer *animationTimer = nullptr;
    QString user;
    QString jobName;
    // 4 means no state known yet; answers that carry no usable state leave the last known value
    // here.
    int jobState = 4;
    int comState = Idle;
    bool noDialog = false;
    QString messages;
    bool rising = true;
    int frame = 1;
    QString image;
};

JobState::JobState(QObject *parent)
    : ZAVPixmap(nullptr)
    , d(std::make_unique<Private>())
{
    // A widget cannot take a plain object as parent; the owner keeps a guarded pointer.
    Q_UNUSED(parent)
    setObjectName(QStringLiteral("JobState"));
    setScaled(false);
    showImage(QStringLiteral("activity_error.png"));
    setAlignment(Qt::AlignCenter);
    // Clears the connections this signal has so far, so that a right-click opens just the menu
    // connected below.
    disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &JobState::createContextMenuStatusIcon,
            Qt::UniqueConnection);
    d->pollTimer = new QTimer(this);
    d->pollTimer->setInterval(20000);
    connect(d->pollTimer, &QTimer::timeout, this, &JobState::requestJobStatus);
    d->animationTimer = new QTimer(this);
    d->animationTimer->setInterval(150);
    connect(d->animationTimer, &QTimer::timeout, this, &JobState::jobIsActiv);
}

JobState::~JobState() = default;

void JobState::setJobData(const QString &user, const QString &sessionId, bool noDialog)
{
    d->user = user;
    d->jobName = sessionId;
    d->noDialog = noDialog;
}

int JobState::getCommunicationState() const { return d->comState; }
int JobState::getJobState() const { return d->jobState; }
QString JobState::getUser() const { return d->user; }
QString JobState::getSessionId() const { return d->jobName; }
QString JobState::getImage() const { return d->image; }
QString JobState::getMessages() const { return d->messages; }
bool JobState::isPolling() const { return d->pollTimer->isActive(); }
bool JobState::isAnimating() const { return d->animationTimer->isActive(); }

void JobState::showImage(const QString &name)
{
    d->image = name;
    slotSetPixmap(GetDuravo()->createPixmap(name, QString()));
}

ZAVDataContainer *JobState::answerContainer(QObject *answer, const QString &name)
{
    // findChild looks at descendants and not at the object itself, so an answer that is the
    // container has to be tested first.
    if (auto *container = qobject_cast<ZAVDataContainer *>(answer)) {
        if (container->objectName() == name)
            return container;
    }
    return answer ? answer->findChild<ZAVDataContainer *>(name) : nullptr;
}

int JobState::jobStateOf(QObject *answer)
{
    ZAVDataContainer *container = answerContainer(answer, QLatin1String(kControl));
    if (!container)
        return 4;
    // Host values are one higher than the indicator's: "1" gives 0, "2" gives 1, "3" gives 2. A
    // blank or non-numeric field converts to 0 and ends up as 4, like a missing container.
    switch (container->getTextValueByFieldName(QStringLiteral("JOBSTS"), 0).toString().trimmed().toInt()) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 4;
    }
}

QString JobState::messagesOf(QObject *answer)
{
    ZAVDataContainer *container = answerContainer(answer, QStringLiteral("JOBSTS_SFL"));
    if (!container)
        return QString();
    QString text;
    const QLocale locale = QLocale::system();
    for (int row = 0; row < container->rowCount(); ++row) {
        auto field = [container, row](const char *name) {
            return container->getTextValueByFieldName(QLatin1String(name), row).toString();
        };
        // Date and time are joined before parsing, "20240131" and "235900" giving
        // "20240131235900"; text that does not fit the pattern leaves the time in the line empty.
        const QDateTime when = QDateTime::fromString(field("MSGDATE") + field("MSGTIME"), QStringLiteral("yyyyMMddHHmmss"));
        // One arg call puts in all four texts, so a percent sign with a digit inside a message is
        // not taken for a placeholder.
        text += QStringLiteral("%1 : (%2)\t Message (%3):\n%4\n")
                    .arg(locale.toString(when, QLocale::ShortFormat), field("SEVERITY"), field("MSGID"), field("MSGTXT"));
    }
    return text;
}

QString JobState::tooltipText(int jobState)
{
    const char *second = nullptr;
    switch (jobState) {
    case 0:
        second = "PGM0728";
        break;
    case 1:
        second = "PGM0179";
        break;
    case 2:
        second = "PGM0575";
        break;
    case 4:
        second = "PGM3634";
        break;
    default:
        return QString();
    }
    return tr("PGM3633") + QStringLiteral(": ") + tr(second);
}

ZAVDataContainer *JobState::createRequest(const QString &jobName, const QString &user, bool log,
                                          const QDateTime &from, const QDateTime &to)
{
    auto *container = new ZAVDataContainer(1, log ? 7 : 3, nullptr);
    container->setFormat(QLatin1String(kControl));
    container->setObjectName(QLatin1String(kControl));
    const QFlags<ZAVDataFormater::FieldType> flags(QFlag(10));
    container->setColumnData(0, 0, QStringLiteral("JOBNAME"), jobName, 10, true, flags);
    container->setColumnData(0, 1, QStringLiteral("USER"), user, 10, true, flags);
    container->setColumnData(0, 2, QStringLiteral("ACTION"), log ? QStringLiteral("1") : QStringLiteral("0"), 1, true, flags);
    // The span is read for the log alone, so the poll can leave both times null.
    if (log) {
        container->setColumnData(0, 3, QStringLiteral("FROMDATE"), from.toString(QStringLiteral("yyyyMMdd")), 8, true, flags);
        container->setColumnData(0, 4, QStringLiteral("FROMTIME"), from.toString(QStringLiteral("HHmmss")), 6, true, flags);
        container->setColumnData(0, 5, QStringLiteral("TODATE"), to.toString(QStringLiteral("yyyyMMdd")), 8, true, flags);
        container->setColumnData(0, 6, QStringLiteral("TOTIME"), to.toString(QStringLiteral("HHmmss")), 6, true, flags);
    }
    return container;
}

void JobState::communicationStatesMonitor(int state)
{
    // A repeated report must not reach start() again: that would begin the interval anew, and
    // reports closer than 20 seconds would keep the poll from firing.
    if (state == d->comState)
        return;
    d->comState = state;
    if (state == Waiting) {
        // The first poll goes out one full interval later, so a wait of 5 seconds ends without a
        // request from the timer.
        d->pollTimer->start();
        d->animationTimer->start();
    } else if (state == Idle) {
        d->pollTimer->stop();
        d->animationTimer->stop();
        showImage(QStringLiteral("activity_active1.png"));
        updateTooltip();
    }
}

void JobState::jobIsActiv()
{
    showImage(QStringLiteral("activity_active%1.png").arg(d->frame));
    if (d->frame >= 4)
        d->rising = false;
    else if (d->frame <= 1)
        d->rising = true;
    // Swings between the ends: 1, 2, 3, 4, 3, 2, 1. The direction is turned before the step, so
    // the number stays within 1 to 4.
    d->frame += d->rising ? 1 : -1;
}

void JobState::requestJobStatus()
{
    // The queue is looked up at the first poll, and again if it was destroyed meanwhile, as the
    // guarded pointer then reads null.
    if (!d->queue) {
        d->queue = GetDefaultComInstance()->getMultiCOMUIXML();
        if (d->queue)
            connect(d->queue.data(), &MultiCOMUIXML::responseCOMUIXML, this, &JobState::slotResponseCOMUIXML,
                    Qt::UniqueConnection);
    }
    if (!d->queue)
        return;
    COMUIXMLData request(QLatin1String(kProgram), QLatin1String(kControl), createRequest(d->jobName, d->user, false),
                         d->jobName, d->user);
    d->pending = d->queue->requestCOMUIXML(request);
}

void JobState::slotResponseCOMUIXML(COMUIXMLData response)
{
    // The signal also brings answers to other requests, such as those of the job-state dialog. The
    // null test keeps an answer without an id from matching before the first poll.
    if (d->pending.isNull() || response.getUuid() != d->pending)
        return;
    QObject *object = response.getObject();
    if (qobject_cast<ZAVCOMControl *>(object) || response.getProgramName() != QLatin1String(kProgram))
        return;
    const int state = jobStateOf(object);
    if (state == 4)
        return;
    d->messages = messagesOf(object);
    if (state != d->jobState) {
        // Stored before updateStatus runs, because its dialog spins an event loop: a further
        // answer with the same state then finds no change and opens no second dialog.
        d->jobState = state;
        updateTooltip();
        updateStatus();
    }
}

void JobState::updateTooltip()
{
    const QString text = tooltipText(d->jobState);
    if (!text.isEmpty())
        setToolTip(text);
}

void JobState::updateStatus()
{
    // Each call while the state is 2 reports the failure again, which is why slotResponseCOMUIXML
    // calls this on a change only.
    if (d->jobState != 2)
        return;
    d->comState = Failed;
    showImage(QStringLiteral("activity_error.png"));
    // Both timers have to stop before exec, whose event loop would otherwise keep polling and
    // replace the error picture with the animation.
    d->pollTimer->stop();
    d->animationTimer->stop();
    QApplication::restoreOverrideCursor();
    const QString title = tr("PGM3635");
    if (!d->noDialog) {
        auto *dialog = new JobStateDialog(d->user, d->jobName, d->jobState, title, d->messages, nullptr);
        dialog->exec();
        dialog->deleteLater();
    }
    // Sent with or without the dialog; with it, receivers hear of the error once the user has
    // closed it.
    emit signalFatalError(title, d->messages);
}

void JobState::createContextMenuStatusIcon(QPoint position)
{
    auto *menu = new QMenu(this);
    QAction *info = menu->addAction(QIcon(GetDuravo()->checkImagePath(QStringLiteral("action_info.png"), QString())),
                                    tr("PGM3632"));
    if (menu->exec(mapToGlobal(position)) == info) {
        // Given no messages, the dialog requests the log itself.
        auto *dialog = new JobStateDialog(d->user, d->jobName, d->jobState, QString(), QString(), nullptr);
        dialog->exec();
        dialog->deleteLater();
    }
    menu->deleteLater();
}
