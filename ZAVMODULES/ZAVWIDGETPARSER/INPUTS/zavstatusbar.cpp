#include "zavstatusbar.h"

#include "zavlabel.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QVector>
#include <QXmlAttributes>

#include <algorithm>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

struct StandardLabel
{
    const char *name;
    bool bold;
    bool outsideWindowsOnly;
};

const StandardLabel kStandardLabels[] = {
    {"HoldingLabel", true, false},  {"CompanyLabel", true, false}, {"UserNameLabel", false, false},
    {"LanguageLabel", false, false}, {"SessionLabel", false, false}, {"DisplayLabel", false, false},
    {"HostNameLabel", false, true}, {"DateTimeLabel", false, true}};

// A standard label stands as wide as its text where the bar has room for it. Where the window is
// narrower, it gives way down to a few characters: it then shows its text elided and its whole
// text in its tool tip. Its text stays whole (the session, the search and the copy read it).
class BarLabel : public ZAVLabel
{
public:
    using ZAVLabel::ZAVLabel;

    QSize minimumSizeHint() const override
    {
        QSize least = ZAVLabel::minimumSizeHint();
        const QMargins around = contentsMargins();
        const int few = fontMetrics().horizontalAdvance(QStringLiteral("MM\u2026")) + 2 * margin() + around.left()
                        + around.right();
        least.setWidth(qMin(least.width(), few));
        return least;
    }

    // The label has less room than its text needs.
    bool isShortened() const { return !text().isEmpty() && width() < sizeHint().width(); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip)
            updateToolTip();
        return ZAVLabel::event(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        ZAVLabel::resizeEvent(event);
        updateToolTip();
    }

    void paintEvent(QPaintEvent *event) override
    {
        updateToolTip();
        if (!isShortened()) {
            ZAVLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const int m = margin();
        const QRect room = contentsRect().adjusted(m, m, -m, -m);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                              isEnabled(), shown, foregroundRole());
    }

private:
    // The whole text as tool tip while the label is shortened; a tool tip of its own stays.
    void updateToolTip()
    {
        if (isShortened()) {
            if (toolTip().isEmpty() || mOwnToolTip) {
                setToolTip(text());
                mOwnToolTip = true;
            }
        } else if (mOwnToolTip) {
            setToolTip(QString());
            mOwnToolTip = false;
        }
    }

    bool mOwnToolTip = false;
};

void collectStatusBarWidgets(QObject *parent, const QWidget *skip, QList<QWidget *> &found)
{
    const QObjectList kids = parent->children();
    for (QObject *kid : kids) {
        auto *widget = qobject_cast<QWidget *>(kid);
        if (!widget || widget == skip)
            continue;
        found << widget;
        collectStatusBarWidgets(widget, skip, found);
    }
}

} // namespace

ZAVStatusBar::ZAVStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    connect(this, &QStatusBar::messageChanged, this, &ZAVStatusBar::makeRoomForMessage);
}

void ZAVStatusBar::makeRoomForMessage(const QString &message)
{
    if (message.isEmpty()) {
        const QList<QPointer<ZAVLabel>> aside = mLabelsAside;
        mLabelsAside.clear();
        for (const QPointer<ZAVLabel> &label : aside) {
            if (label && !label->text().isEmpty())
                label->show();
        }
        return;
    }
    // The message takes the bar from its left end to the first permanent widget shown (the
    // bar's other widgets give way to it): the standard labels, left of the bar's indicators,
    // give theirs from the first on until it is enough.
    auto room = [this]() {
        if (layout())
            layout()->activate();
        int right = width();
        for (QWidget *widget : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!widget->isWindow() && widget->isVisibleTo(this))
                right = qMin(right, widget->x());
        }
        return right;
    };
    const int needed = fontMetrics().horizontalAdvance(message) + 4 * fontMetrics().averageCharWidth();
    for (const StandardLabel &row : kStandardLabels) {
        if (room() >= needed)
            break;
        auto *label = findChild<ZAVLabel *>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
        if (!label || !label->isVisibleTo(this) || mLabelsAside.contains(label))
            continue;
        label->hide();
        mLabelsAside << label;
    }
}

ZAVStatusBar::~ZAVStatusBar() = default;

namespace {

// A label's width whole, as the bar's layout takes it without a cap.
int wholeWidth(const QWidget *label)
{
    return std::max(std::max(label->sizeHint().width(), label->minimumSizeHint().width()), label->minimumWidth());
}

// Drops the sizes a layout and the layouts in it keep from their last run.
void invalidateLayouts(QLayout *layout)
{
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *inner = layout->itemAt(i)->layout())
            invalidateLayouts(inner);
    }
}

int leastWidth(const QWidget *label)
{
    return std::max(label->minimumSizeHint().width(), label->minimumWidth());
}

} // namespace

QSize ZAVStatusBar::sizeHint() const
{
    QSize hint = QStatusBar::sizeHint();
    for (const QPointer<ZAVLabel> &label : mStandardLabels) {
        if (label && label->isVisibleTo(this))
            hint.rwidth() += std::max(0, wholeWidth(label) - label->maximumWidth());
    }
    return hint;
}

bool ZAVStatusBar::event(QEvent *event)
{
    const bool done = QStatusBar::event(event);
    if (event->type() == QEvent::LayoutRequest)
        shareShortage();
    return done;
}

void ZAVStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    shareShortage();
}

void ZAVStatusBar::shareShortage()
{
    if (mSharing || mStandardLabels.isEmpty())
        return;
    mSharing = true;
    struct Entry
    {
        ZAVLabel *label;
        int whole;
        int least;
        int cap;
    };
    QVector<Entry> entries;
    for (const QPointer<ZAVLabel> &label : qAsConst(mStandardLabels)) {
        if (label && label->isVisibleTo(this))
            entries.append({label.data(), wholeWidth(label), std::min(leastWidth(label), wholeWidth(label)),
                            QWIDGETSIZE_MAX});
    }
    // What the bar lacks for everything whole; a widget whose width the layout ignores still
    // takes its least width.
    int needed = sizeHint().width();
    for (QWidget *widget : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!widget->isWindow() && widget->isVisibleTo(this)
            && widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            needed += widget->minimumWidth();
    }
    const int shortage = needed - width();
    if (shortage > 0 && !entries.isEmpty()) {
        // What the labels give at a cap: each what it has beyond the cap, down to its least.
        auto given = [&entries](int cap) {
            int sum = 0;
            for (const Entry &entry : qAsConst(entries))
                sum += std::max(0, entry.whole - std::max(cap, entry.least));
            return sum;
        };
        // The widest cap at which they give enough (they give more the lower it lies).
        int low = 0;
        int high = 0;
        for (const Entry &entry : qAsConst(entries))
            high = std::max(high, entry.whole);
        if (given(low) <= shortage) {
            high = low;
        } else {
            while (high - low > 1) {
                const int middle = low + (high - low) / 2;
                if (given(middle) >= shortage)
                    low = middle;
                else
                    high = middle;
            }
            high = low;
        }
        // Above that cap by the pixels given beyond the shortage, one each, so that the labels
        // take the room there is.
        int spare = std::max(0, given(high) - shortage);
        for (Entry &entry : entries) {
            if (entry.whole <= std::max(high, entry.least))
                continue;
            entry.cap = std::max(high, entry.least);
            if (spare > 0 && entry.cap == high) {
                ++entry.cap;
                --spare;
            }
        }
    }
    bool changed = false;
    for (const Entry &entry : qAsConst(entries)) {
        if (entry.label->maximumWidth() != entry.cap) {
            entry.label->setMaximumWidth(entry.cap);
            changed = true;
        }
    }
    // The bar's layout keeps the widths it took until it runs again, and may not run again by
    // itself (it does not while it waits for a run already asked for): it runs at once with the
    // new widths, so that the labels stand at them and the bar's preferred width (that of its
    // labels whole) is not reckoned from the widths they had before.
    if (changed && layout()) {
        invalidateLayouts(layout());
        if (isVisible())
            layout()->activate();
    }
    mSharing = false;
}

void ZAVStatusBar::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName())
        ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
}

void ZAVStatusBar::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVStatusBar::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVStatusBar::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The bar's own size grip is no host widget.
    QList<QWidget *> widgets;
    collectStatusBarWidgets(this, findChild<QSizeGrip *>(QString(), Qt::FindDirectChildrenOnly), widgets);
    for (QWidget *widget : qAsConst(widgets)) {
        if (auto *label = qobject_cast<ZAVLabel *>(widget))
            label->setAutoHide(true);
        addPermanentWidget(widget, 0);
    }
}

ZAVStatusBar *ZAVStatusBar::createLabels(bool isWindow, const QString &sessionText, QWidget *parent)
{
    auto *bar = new ZAVStatusBar(parent);
    for (const StandardLabel &row : kStandardLabels) {
        if (row.outsideWindowsOnly && isWindow)
            continue;
        auto *label = new BarLabel(bar);
        label->setObjectName(QString::fromLatin1(row.name));
        // The header's values are texts, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->setAutoHide(true);
        if (row.bold) {
            QFont font = label->font();
            font.setWeight(75);
            label->setFont(font);
        }
        if (QByteArray(row.name) == "SessionLabel")
            label->setText(sessionText);
        bar->addPermanentWidget(label, 0);
        bar->mStandardLabels << label;
    }
    return bar;
}

QT_WARNING_POP
