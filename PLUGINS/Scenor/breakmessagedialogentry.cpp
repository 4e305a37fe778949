/*
 * Shows one break message as a row: sender, session and time above the text, and at the side a
 * button with the picture of the read state. The button, a press on a label and the two mark slots
 * all go through slotChangeMessageState, which stores the state, restyles the row and signals the
 * change. setMessageData only fills in the texts and leaves the state alone.
 */
#include "breakmessagedialogentry.h"

#include "duravo.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

QPixmap entryImage(const char *name)
{
    const QPixmap image = GetDuravo()->createPixmap(QLatin1String(name), QString());
    // A missing picture is returned null and unscaled; showState tests for that and puts a
    // character on the button instead. The width of 24 matches the button's icon size, and the
    // height follows the picture's proportions.
    return image.isNull() ? image : image.scaledToWidth(24, Qt::SmoothTransformation);
}

// The two state images, loaded with the first entry and shared by all (kept for the process, so
// that no pixmap outlives the application object's clean-up).
const QPixmap &entryStatePixmap(bool unread)
{
    // Initialised once per process, so a picture that cannot be loaded for the first entry is not
    // tried again for later ones. The application object has to exist by then, as a QPixmap needs
    // it.
    static const QPixmap *const unreadImage = new QPixmap(entryImage("message.png"));
    static const QPixmap *const readImage = new QPixmap(entryImage("messageread.png"));
    return unread ? *unreadImage : *readImage;
}

} // namespace

void Ui_BreakMessageDialogEntry::setupUi(QWidget *entry)
{
    entry->setObjectName(QStringLiteral("BreakMessageDialogEntry"));
    entry->resize(406, 57);
    horizontalLayout = new QHBoxLayout(entry);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    widgetMessageContent = new QWidget(entry);
    widgetMessageContent->setObjectName(QStringLiteral("widgetMessageContent"));
    gridLayout = new QGridLayout(widgetMessageContent);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    // Sender, session and time stay apart also where no style sheet pads the labels.
    gridLayout->setHorizontalSpacing(8);
    gridLayout->setContentsMargins(4, 2, 4, 2);
    auto label = [this](const char *name) {
        auto *l = new QLabel(widgetMessageContent);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return l;
    };
    labelUser = label("labelUser");
    labelSessionId = label("labelSessionId");
    labelSessionId->setAlignment(Qt::AlignCenter);
    labelTime = label("labelTime");
    labelTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelMessage = label("labelMessage");
    labelMessage->setWordWrap(true);
    gridLayout->addWidget(labelUser, 0, 0);
    gridLayout->addWidget(labelSessionId, 0, 1);
    gridLayout->addWidget(labelTime, 0, 2);
    // Row 1, one row high and three columns wide: the wrapped text gets the full width below the
    // three labels.
    gridLayout->addWidget(labelMessage, 1, 0, 1, 3);
    horizontalLayout->addWidget(widgetMessageContent);

    widgetOptions = new QWidget(entry);
    widgetOptions->setObjectName(QStringLiteral("widgetOptions"));
    verticalLayout = new QVBoxLayout(widgetOptions);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    pushButtonMarkStatus = new QPushButton(widgetOptions);
    pushButtonMarkStatus->setObjectName(QStringLiteral("pushButtonMarkStatus"));
    pushButtonMarkStatus->setMinimumSize(24, 24);
    pushButtonMarkStatus->setIconSize(QSize(24, 24));
    pushButtonMarkStatus->setFlat(false);
    pushButtonMarkStatus->setCursor(Qt::PointingHandCursor);
    verticalLayout->addWidget(pushButtonMarkStatus);
    // Takes the height left over beside a long message, so that the button stays at the top.
    verticalLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(widgetOptions);
}

BreakMessageDialogEntry::BreakMessageDialogEntry(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    // Texts of other users are never taken for markup.
    for (QLabel *label : {ui.labelUser, ui.labelSessionId, ui.labelTime, ui.labelMessage}) {
        label->setTextFormat(Qt::PlainText);
        // Labels with selectable text handle mouse presses themselves, so the entry learns of
        // those presses through a filter.
        label->installEventFilter(this);
        mWatchedLabels.append(label);
    }
    // Gives the button its starting picture without going through slotChangeMessageState, which
    // would also restyle and signal.
    showState();
    connect(ui.pushButtonMarkStatus, &QPushButton::clicked, this, &BreakMessageDialogEntry::slotOnStateChangeClick);
}

BreakMessageDialogEntry::~BreakMessageDialogEntry() = default;

void BreakMessageDialogEntry::showState()
{
    // Without the installation's pictures the button still says what it does.
    const bool unread = mState == Unread;
    const QPixmap &picture = entryStatePixmap(unread);
    ui.pushButtonMarkStatus->setIcon(QIcon(picture));
    ui.pushButtonMarkStatus->setText(picture.isNull() ? (unread ? QStringLiteral("\u2709") : QStringLiteral("\u2713"))
                                                      : QString());
}

void BreakMessageDialogEntry::setMessageData(const QString &sessionId, const QString &user, const QString &message,
                                             const QDateTime &time)
{
    // The plain values are kept beside the labels because the label texts carry translated
    // captions, which the getters must not return.
    mSessionId = sessionId;
    mUser = user;
    mMessage = message;
    mTime = time;
    // The name goes in with a single arg call, so a "%1" inside it is shown as it stands.
    ui.labelUser->setText(tr("#TR#PGM2693## %1").arg(user));
    ui.labelSessionId->setText(tr("#TR#PGM3022##: %1").arg(sessionId));
    // An invalid time gives an empty text, which leaves the label blank.
    ui.labelTime->setText(time.toString(Qt::SystemLocaleShortDate));
    ui.labelMessage->setText(message);
}

QString BreakMessageDialogEntry::getSessionId() const { return mSessionId; }
QString BreakMessageDialogEntry::getUser() const { return mUser; }
QString BreakMessageDialogEntry::getMessage() const { return mMessage; }
QDateTime BreakMessageDialogEntry::getTime() const { return mTime; }
BreakMessageDialogEntry::MessageState BreakMessageDialogEntry::getState() const { return mState; }
bool BreakMessageDialogEntry::isUnread() const { return mState == Unread; }
const Ui_BreakMessageDialogEntry &BreakMessageDialogEntry::form() const { return ui; }

void BreakMessageDialogEntry::slotChangeMessageState(BreakMessageDialogEntry::MessageState state)
{
    // Stored before anything else, since showState reads it and receivers of the signal may ask
    // getState.
    mState = state;
    // The casts give the list one element type: the labels are QLabel pointers, the content widget
    // a plain QWidget.
    for (QWidget *widget : {static_cast<QWidget *>(ui.labelUser), static_cast<QWidget *>(ui.labelSessionId),
                            static_cast<QWidget *>(ui.labelMessage), static_cast<QWidget *>(ui.labelTime),
                            ui.widgetMessageContent}) {
        // A style sheet's rules are not matched again just because a value they test has changed;
        // unpolishing and polishing forces it for the labels and the widget around them.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    showState();
    // Paints at once instead of waiting for the next pass of the event loop.
    repaint();
    // Comes last, so receivers find the row already in its new look. It is sent even when the
    // state was the same before, so a caller that wants changes only has to check first, as
    // eventFilter does.
    emit signalMessageStateChanged(mState);
}

void BreakMessageDialogEntry::slotMarkAsRead()
{
    slotChangeMessageState(Read);
}

void BreakMessageDialogEntry::slotMarkAsUnread()
{
    slotChangeMessageState(Unread);
}

void BreakMessageDialogEntry::slotOnStateChangeClick()
{
    // Any state other than Unread turns to Unread, so this click is also the way back for a
    // message that was read.
    slotChangeMessageState(mState == Unread ? Read : Unread);
}

bool BreakMessageDialogEntry::eventFilter(QObject *watched, QEvent *event)
{
    // Any mouse button counts, but only while the message is unread: further presses on a read one
    // neither signal again nor turn it back. A watched object that is no widget casts to null,
    // which is not in the list.
    if (event->type() == QEvent::MouseButtonPress && mState == Unread
        && mWatchedLabels.contains(qobject_cast<QWidget *>(watched)))
        slotMarkAsRead();
    // The press is not swallowed, so the label still receives it and text selection starts as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void BreakMessageDialogEntry::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass does not draw a style sheet's background or border by itself; this
    // primitive does it, with the option carrying the widget's current rectangle and state.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
