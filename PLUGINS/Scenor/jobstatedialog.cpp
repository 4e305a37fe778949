/*
 * Shows one job's state and messages and fetches the log for a chosen time span. The constructor
 * builds the widgets, connects to the queue, and then either shows the messages it was given or
 * requests the log of the last five minutes. Each request reads the two time edits and records its
 * id; the matching answer updates the text and the state picture. Requests and answers go through
 * the static helpers of JobState, so both classes read the host's fields the same way.
 */
#include "jobstatedialog.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "jobstate.h"
#include "multicomuixml.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

class JobStateDialog::Private
{
public:
    QPointer<MultiCOMUIXML> queue;
    // Id of the latest log request; another request replaces it, and the answer to the earlier one
    // is then ignored.
    QUuid pending;
    QString user;
    QString jobName;
    int jobState = 4;
    QLabel *labelStatusIcon = nullptr;
    QLabel *labelErrorTitle = nullptr;
    QDateTimeEdit *from = nullptr;
    QDateTimeEdit *to = nullptr;
    QTextBrowser *textBrowser = nullptr;
};

JobStateDialog::JobStateDialog(const QString &user, const QString &jobName, int jobState, const QString &title,
                               const QString &messages, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("JobStateDialog"));
    resize(814, 386);
    setWindowTitle(tr("PGM3631"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(4);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->addLayout(top);
    d->labelStatusIcon = new QLabel(this);
    d->labelStatusIcon->setObjectName(QStringLiteral("labelStatusIcon"));
    d->labelStatusIcon->setMinimumSize(64, 64);
    top->addWidget(d->labelStatusIcon);
    auto *right = new QVBoxLayout();
    right->setObjectName(QStringLiteral("verticalLayout"));
    right->setSpacing(4);
    top->addLayout(right);
    d->labelErrorTitle = new QLabel(this);
    d->labelErrorTitle->setObjectName(QStringLiteral("labelErrorTitle"));
    d->labelErrorTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    d->labelErrorTitle->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);\nfont: 75 12pt \"MS Shell Dlg 2\";"));
    d->labelErrorTitle->setWordWrap(true);
    right->addWidget(d->labelErrorTitle);
    auto *span = new QHBoxLayout();
    span->setObjectName(QStringLiteral("horizontalLayout"));
    span->setSpacing(4);
    right->addLayout(span);
    right->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred));
    auto *label = new QLabel(tr("PGM0362"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    span->addWidget(label);
    d->from = new QDateTimeEdit(this);
    d->from->setObjectName(QStringLiteral("mFromDateTimeEdit"));
    span->addWidget(d->from);
    auto *label2 = new QLabel(tr("PGM2203"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setAlignment(Qt::AlignCenter);
    span->addWidget(label2);
    d->to = new QDateTimeEdit(this);
    d->to->setObjectName(QStringLiteral("mToDateTimeEdit"));
    span->addWidget(d->to);
    auto *request = new QToolButton(this);
    // Part of the slot name on_mRequestButton_clicked; the two must be renamed together or the
    // button does nothing.
    request->setObjectName(QStringLiteral("mRequestButton"));
    request->setMinimumSize(28, 24);
    request->setIcon(QIcon(QStringLiteral(":/IMAGES/ZAVAction_F5.png")));
    span->addWidget(request);
    span->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    d->textBrowser = new QTextBrowser(this);
    d->textBrowser->setObjectName(QStringLiteral("textBrowser"));
    d->textBrowser->setFont(QFont(QStringLiteral("Courier")));
    outer->addWidget(d->textBrowser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setCenterButtons(true);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to come after the widgets exist and are named, since it searches the children present at
    // this moment.
    QMetaObject::connectSlotsByName(this);

    d->user = user;
    d->jobName = jobName;
    d->jobState = jobState;
    d->queue = GetDefaultComInstance()->getMultiCOMUIXML();
    if (d->queue)
        connect(d->queue.data(), &MultiCOMUIXML::responseCOMUIXML, this, &JobStateDialog::slotResponseCOMUIXML);
    const QDateTime now = QDateTime::currentDateTime();
    // The span must be set before requestJobLog, which reads it from the edits. Opened at 00:02,
    // it starts at 23:57 of the day before.
    d->to->setDateTime(now);
    d->from->setDateTime(now.addSecs(-300));
    // The title appears only together with messages; without them it is hidden, even when one was
    // passed, and the log is fetched instead.
    if (!messages.isEmpty()) {
        d->labelErrorTitle->setText(title);
        d->textBrowser->setPlainText(messages);
        d->textBrowser->moveCursor(QTextCursor::End);
    } else {
        d->labelErrorTitle->hide();
        requestJobLog();
    }
    updateStatus();
}

JobStateDialog::~JobStateDialog() = default;

int JobStateDialog::getJobState() const
{
    return d->jobState;
}

void JobStateDialog::on_mRequestButton_clicked()
{
    requestJobLog();
}

// Sends the span as it stands in the edits: the end time does not move on by itself, so newer
// messages need a later value there first.
void JobStateDialog::requestJobLog()
{
    if (!d->queue)
        return;
    // Program and control name have to agree with those in jobstate.cpp: the answer is checked for
    // this program, and jobStateOf looks for that control.
    COMUIXMLData request(QStringLiteral("LGPGM2742"), QStringLiteral("JOBSTS_CTL"),
                         JobState::createRequest(d->jobName, d->user, true, d->from->dateTime(), d->to->dateTime()),
                         d->jobName, d->user);
    d->pending = d->queue->requestCOMUIXML(request);
}

void JobStateDialog::slotResponseCOMUIXML(COMUIXMLData response)
{
    // The indicator's polls can be answered through the same signal; returning here leaves the
    // objects of other requests untouched.
    if (d->pending.isNull() || response.getUuid() != d->pending)
        return;
    QObject *object = response.getObject();
    if (!qobject_cast<ZAVCOMControl *>(object) && response.getProgramName() == QLatin1String("LGPGM2742")) {
        const int state = JobState::jobStateOf(object);
        // State 4 means the answer carried no usable state, so the last known one stays.
        if (state != 4) {
            d->jobState = state;
            updateStatus();
        }
        const QString messages = JobState::messagesOf(object);
        // When the answer has no message rows, the earlier text stays on screen.
        if (!messages.isEmpty()) {
            d->textBrowser->setPlainText(messages);
            d->textBrowser->moveCursor(QTextCursor::End);
        }
        updateStatus();
    }
    // Reached also when the answer was not evaluated above: the dialog takes the object of its own
    // request either way, and deleteLater frees it once control is back in the event loop.
    if (QObject *owned = response.takeObject())
        owned->deleteLater();
}

void JobStateDialog::updateStatus()
{
    const char *image = nullptr;
    // States 1 and 4 share a picture and differ in the tooltip alone; an unlisted state leaves
    // both as they were.
    switch (d->jobState) {
    case 0:
        image = "activity_active1.png";
        break;
    case 1:
    case 4:
        image = "activity_inactive.png";
        break;
    case 2:
        image = "activity_error.png";
        break;
    default:
        return;
    }
    d->labelStatusIcon->setPixmap(GetDuravo()->createPixmap(QLatin1String(image), QString()));
    d->labelStatusIcon->setToolTip(JobState::tooltipText(d->jobState));
}
