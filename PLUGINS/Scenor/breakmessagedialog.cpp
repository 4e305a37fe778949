/*
 * Break messages become rows of an entry and a separator line in a scroll area, and rows that were
 * read are taken out again after a delay. addBreakMessages builds the rows and connects each entry
 * to the read-all button and to slotOnEntryStatusChanged. That slot files a read entry in mGarbage
 * under the time it is due and starts the timer, or takes it out again when it turns unread.
 * slotProgressGarbage removes the due rows and stops the timer once mGarbage is empty.
 */
#include "breakmessagedialog.h"

#include "duravo.h"
#include "zavcombreakmessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Also marks the timer's first, long wait: slotProgressGarbage compares the timer's interval with
// this value, so it must not change while that wait runs.
int gReadEntryLifetimeMs = 300000;
// Serves as the pace after the first wait and as the margin by which an entry may leave before its
// due time.
int gGarbageIntervalMs = 1000;
} // namespace

void BreakMessageDialog::setGarbageTimes(int lifetimeMs, int intervalMs)
{
    gReadEntryLifetimeMs = lifetimeMs;
    gGarbageIntervalMs = intervalMs;
}

int BreakMessageDialog::getReadEntryLifetime()
{
    return gReadEntryLifetimeMs;
}

void Ui_BreakMessageDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("BreakMessageDialog"));
    dialog->resize(525, 433);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    scrollArea = new QScrollArea(dialog);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // Lets the contents widget follow the view's width and the height its layout needs, so entries
    // added later get room.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    pushButtonReadAll = new QPushButton(dialog);
    pushButtonReadAll->setObjectName(QStringLiteral("pushButtonReadAll"));
    horizontalLayout_2->addWidget(pushButtonReadAll);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbtnClose = new QPushButton(dialog);
    pbtnClose->setObjectName(QStringLiteral("pbtnClose"));
    horizontalLayout_2->addWidget(pbtnClose);
    verticalLayout->addLayout(horizontalLayout_2);
    retranslateUi(dialog);
}

void Ui_BreakMessageDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("BreakMessageDialog", "KRT2085"));
    pushButtonReadAll->setText(QCoreApplication::translate("BreakMessageDialog", "PGM3809"));
    pbtnClose->setText(QCoreApplication::translate("BreakMessageDialog", "PGM2773"));
}

BreakMessageDialog::BreakMessageDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    ui.setupUi(this);
    setWindowIcon(GetDuravo()->createIcon(QStringLiteral("message.png"), QString()));
    mEntryLayout = new QVBoxLayout(ui.scrollAreaWidgetContents);
    mEntryLayout->setContentsMargins(2, 2, 2, 2);
    mEntryLayout->setSpacing(2);
    // The stretch stays the last item: it takes the spare height, so that a few entries sit at the
    // top, and new rows are inserted in front of it.
    mEntryLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    mGarbageTimer = new QTimer(this);
    connect(mGarbageTimer, &QTimer::timeout, this, &BreakMessageDialog::slotProgressGarbage);
    // The range grows only once the layout has made room for new entries, so scrolling waits for
    // this signal instead of following the insertion directly.
    connect(ui.scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &BreakMessageDialog::slotShowLastEntry);
    connect(ui.pbtnClose, &QPushButton::clicked, this, &QDialog::close);
}

BreakMessageDialog::~BreakMessageDialog() = default;

void BreakMessageDialog::addBreakMessages(const QList<ZAVCOMBreakMessage *> &messages)
{
    // Events run while the entries are made: the dialog may be deleted meanwhile (it goes with
    // the last session), so every step after them checks that it is still there.
    const QPointer<BreakMessageDialog> self(this);
    // Messages not shown when the dialog went are deleted as the shown ones are.
    auto dropFrom = [&messages](int first) {
        for (int i = first; i < messages.size(); ++i) {
            if (messages.at(i))
                messages.at(i)->deleteLater();
        }
    };
    setUpdatesEnabled(false);
    QCoreApplication::processEvents();
    if (!self) {
        dropFrom(0);
        return;
    }
    QList<QWidget *> widgets;
    int count = 0;
    for (int i = 0; i < messages.size(); ++i) {
        ZAVCOMBreakMessage *message = messages.at(i);
        if (!message)
            continue;
        ++count;
        auto *entry = new BreakMessageDialogEntry(ui.scrollAreaWidgetContents);
        // Both connections are made before events run again, so a read-all click halfway through
        // reaches the entries made so far and the dialog hears of it.
        connect(ui.pushButtonReadAll, &QPushButton::clicked, entry, &BreakMessageDialogEntry::slotMarkAsRead);
        connect(entry, &BreakMessageDialogEntry::signalMessageStateChanged, this,
                &BreakMessageDialog::slotOnEntryStatusChanged);
        auto *separator = new QFrame(ui.scrollAreaWidgetContents);
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        // The entry does not own its line; this property is how slotProgressGarbage finds the
        // separator to remove with it.
        entry->setProperty("CorrespondingFrame", QVariant::fromValue<QWidget *>(separator));
        widgets << entry << separator;
        entry->setMessageData(message->getSendSessionID(), message->getSendUser(), message->getMessage(),
                              message->getSendDateTime());
        message->deleteLater();
        // Keeps the interface alive on long lists: with 160 messages, events run after the 75th
        // and the 150th. Null messages do not count.
        if (count % 75 == 0) {
            QCoreApplication::processEvents();
            if (!self) {
                // Messages up to i have already been handed to deleteLater, so the rest starts at
                // i + 1.
                dropFrom(i + 1);
                return;
            }
        }
    }
    // While the layout is off, the insertions do not make it arrange all rows again and again.
    mEntryLayout->setEnabled(false);
    int inserted = 0;
    for (QWidget *widget : qAsConst(widgets)) {
        mEntryLayout->insertWidget(mEntryLayout->count() - 1, widget);
        // Counts widgets, two per message: 160 messages give 320 widgets and pauses after 75, 150,
        // 225 and 300.
        if (++inserted % 75 == 0) {
            QCoreApplication::processEvents();
            // Nothing is left to drop here: every message is already due for deletion, and the
            // widgets are children of the scroll area's contents.
            if (!self)
                return;
        }
    }
    mEntryLayout->setEnabled(true);
    QCoreApplication::processEvents();
    if (!self)
        return;
    setUpdatesEnabled(true);
}

QList<BreakMessageDialogEntry *> BreakMessageDialog::getEntries() const
{
    QList<BreakMessageDialogEntry *> entries;
    for (int i = 0; i < mEntryLayout->count(); ++i) {
        // Separators fail the cast and the stretch has no widget, so only entries remain, in the
        // order shown.
        if (auto *entry = qobject_cast<BreakMessageDialogEntry *>(mEntryLayout->itemAt(i)->widget()))
            entries << entry;
    }
    return entries;
}

QTimer *BreakMessageDialog::getGarbageTimer() const
{
    return mGarbageTimer;
}

const Ui_BreakMessageDialog &BreakMessageDialog::form() const
{
    return ui;
}

int BreakMessageDialog::getGarbageCount() const
{
    return mGarbage.size();
}

void BreakMessageDialog::slotShowLastEntry()
{
    QScrollBar *bar = ui.scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void BreakMessageDialog::slotOnEntryStatusChanged(BreakMessageDialogEntry::MessageState state)
{
    // The entry is known only through sender(), so a call that does not come from an entry's
    // signal does nothing.
    auto *entry = qobject_cast<BreakMessageDialogEntry *>(sender());
    if (!entry)
        return;
    if (state == BreakMessageDialogEntry::Read) {
        // A read entry must not answer read-all again, or it would be filed a second time.
        disconnect(ui.pushButtonReadAll, &QPushButton::clicked, entry, &BreakMessageDialogEntry::slotMarkAsRead);
        // Read-all can give several entries the same millisecond; insertMulti keeps them all,
        // where insert would replace the earlier one.
        mGarbage.insertMulti(QDateTime::currentDateTime().addMSecs(gReadEntryLifetimeMs), entry);
        // A running timer is left alone. With the default times, an entry read at 12:00:00 starts
        // a wait until 12:05:00, and one read at 12:02:00 is left to the one-second ticks that
        // follow.
        if (!mGarbageTimer->isActive()) {
            mGarbageTimer->setSingleShot(true);
            mGarbageTimer->start(gReadEntryLifetimeMs);
        }
        return;
    }
    for (auto it = mGarbage.begin(); it != mGarbage.end(); ++it) {
        if (it.value() == entry) {
            mGarbage.erase(it);
            break;
        }
    }
    // An entry can report unread while it is still connected; a second connection would call its
    // slot twice per click.
    connect(ui.pushButtonReadAll, &QPushButton::clicked, entry, &BreakMessageDialogEntry::slotMarkAsRead,
            Qt::UniqueConnection);
}

void BreakMessageDialog::slotProgressGarbage()
{
    // Looking one interval ahead removes an entry slightly early rather than a tick late: one due
    // at 12:07:00 goes at the first tick after 12:06:59.
    const QDateTime limit = QDateTime::currentDateTime().addMSecs(gGarbageIntervalMs);
    auto drop = [this](QWidget *widget) {
        mEntryLayout->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    // The map is sorted by due time, so the loop can stop at the first key that is not due yet.
    while (!mGarbage.isEmpty() && mGarbage.firstKey() < limit) {
        BreakMessageDialogEntry *entry = mGarbage.first();
        mGarbage.erase(mGarbage.begin());
        if (!entry)
            continue;
        if (auto *separator = entry->property("CorrespondingFrame").value<QWidget *>())
            drop(separator);
        drop(entry);
    }
    if (mGarbage.isEmpty()) {
        mGarbageTimer->stop();
    } else if (mGarbageTimer->interval() == gReadEntryLifetimeMs) {
        // The single long wait has just ended, so the timer changes to repeating ticks. On later
        // ticks the interval is already the short one and the timer runs on untouched.
        mGarbageTimer->setSingleShot(false);
        mGarbageTimer->start(gGarbageIntervalMs);
    }
}

void BreakMessageDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QDialog::changeEvent(event);
}
