/*
 * Arranges a container's items in lines that wrap at the right edge. The XML attributes of each
 * child element reach analyzeChildObject, which appends the widget or rebuilds the order around a
 * named sibling, and adds spacers where asked. One routine, doLayout, serves both measuring and
 * placing, so the height reported for a width matches the lines drawn at that width. The items in
 * the list belong to the layout; the widgets they wrap do not.
 */
#include "zavflowlayout.h"

#include "zavcontainer_p.h"

#include "zavxml.h"

#include <QSpacerItem>
#include <QWidget>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

ZAVFlowLayout::ZAVFlowLayout(const QXmlAttributes &attributes, int direction, QWidget *container)
    : QLayout(container), mDirection(direction)
{
    setLayoutWidget(container);
    setContentsMargins(0, 0, 0, 0);
    int spacing = 0;
    if (ZAVXml::getAttribute(QStringLiteral("spacing"), attributes, spacing)) {
        mHorizontalSpacing = spacing;
        mVerticalSpacing = spacing;
    }
    QMargins margins;
    if (readLayoutMargins(attributes, margins))
        setContentsMargins(margins);
}

ZAVFlowLayout::~ZAVFlowLayout()
{
    // Qt leaves the items to the subclass that stores them, so they are freed here. Deleting a
    // widget's item leaves the widget itself alive.
    while (!mItems.isEmpty())
        delete mItems.takeFirst();
}

void ZAVFlowLayout::addItem(QLayoutItem *item)
{
    mItems.append(item);
}

int ZAVFlowLayout::count() const
{
    return mItems.size();
}

QLayoutItem *ZAVFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem *ZAVFlowLayout::takeAt(int index)
{
    // The caller owns the item taken out. A null result for an index out of range is what ends
    // Qt's own walks over a layout's items.
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

Qt::Orientations ZAVFlowLayout::expandingDirections() const
{
    return {};
}

bool ZAVFlowLayout::hasHeightForWidth() const
{
    return true;
}

int ZAVFlowLayout::heightForWidth(int width) const
{
    // The height 0 is only a filler: doLayout never reads the bottom edge of the rectangle, and
    // with testOnly set it moves no item.
    return doLayout(QRect(0, 0, width, 0), true);
}

void ZAVFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize ZAVFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize ZAVFlowLayout::minimumSize() const
{
    QSize size;
    // The largest item decides, not the sum of all, because a narrow container can wrap down to
    // one item per line.
    for (const QLayoutItem *item : mItems)
        size = size.expandedTo(item->minimumSize());
    // The uniform margin, -1 when the four sides differ.
    const QMargins m = contentsMargins();
    const int margin = (m.left() == m.top() && m.top() == m.right() && m.right() == m.bottom()) ? m.left() : -1;
    size += QSize(2 * margin, 2 * margin);
    return size;
}

int ZAVFlowLayout::getHorizontalSpacing() const
{
    return mHorizontalSpacing;
}

int ZAVFlowLayout::getVerticalSpacing() const
{
    return mVerticalSpacing;
}

int ZAVFlowLayout::effectiveSpacing(int spacing, QStyle::PixelMetric metric, QWidget *widget,
                                    Qt::Orientation orientation) const
{
    // Both spacings start at 0 and change only through the "spacing" attribute, so the style is
    // consulted only when that attribute is negative.
    if (spacing >= 0)
        return spacing;
    int value = -1;
    QObject *owner = parent();
    if (auto *parentWidget = qobject_cast<QWidget *>(owner))
        value = parentWidget->style()->pixelMetric(metric, nullptr, parentWidget);
    else if (auto *parentLayout = qobject_cast<QLayout *>(owner))
        value = parentLayout->spacing();
    // A pixel metric of -1 is Qt's way of saying that the style has no uniform spacing; it must
    // then be asked for the spacing between two control types, here push buttons for every widget.
    if (value == -1 && widget)
        value = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
    return value;
}

int ZAVFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(left, top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    // Example without margins, spacing 5, width 100 (right edge 99), three items of 40 x 20: the
    // first ends at 40 and the second at 85. The third would end at 130, so it moves to x 0, y 25,
    // and the height returned is 45.
    for (QLayoutItem *item : mItems) {
        QWidget *widget = item->widget();
        const int h = effectiveSpacing(mHorizontalSpacing, QStyle::PM_LayoutHorizontalSpacing, widget, Qt::Horizontal);
        const int v = effectiveSpacing(mVerticalSpacing, QStyle::PM_LayoutVerticalSpacing, widget, Qt::Vertical);
        const QSize hint = item->sizeHint();
        // nextX already includes the gap to the following item; the edge test takes it off again
        // so that a trailing gap cannot force a new line.
        int nextX = x + hint.width() + h;
        // The first item of a line stays on it however wide it is.
        if (nextX - h > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + v;
            nextX = x + hint.width() + h;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y began at the top of rect plus the top margin. Subtracting only rect.y() keeps that top
    // margin in the result, and the bottom margin is added to it.
    return y + lineHeight - rect.y() + bottom;
}

void ZAVFlowLayout::rebuildWithChild(QWidget *child, const QString &name, bool after)
{
    QWidget *container = parentWidget();
    if (!container) {
        addWidget(child);
        return;
    }
    // Widget items of the container's children leave the list; spacer items stay.
    for (int i = mItems.size() - 1; i >= 0; --i) {
        // Walking backwards keeps the indexes still to be visited valid while items are removed.
        // The widgets survive and get new items at the end of the method.
        QWidget *widget = mItems.at(i)->widget();
        if (widget && widget->parentWidget() == container)
            delete mItems.takeAt(i);
    }
    // Every direct child widget of the container enters the order, including one that had no item
    // in this layout before.
    QList<QWidget *> order;
    const QObjectList kids = container->children();
    for (QObject *kid : kids) {
        auto *widget = qobject_cast<QWidget *>(kid);
        if (widget && widget != child)
            order << widget;
    }
    // The search does not stop at the first match, so with duplicate names the last sibling
    // becomes the anchor.
    int anchor = -1;
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i)->objectName() == name)
            anchor = i;
    }
    if (anchor >= 0) {
        // Example: with siblings A, B, C and the name B, the anchor is 1; "after" inserts at 2 (A,
        // B, child, C) and "before" at 1 (A, child, B, C).
        order.insert(after ? anchor + 1 : anchor, child);
    } else {
        // Without a sibling of that name the child keeps its own place among the children.
        order.clear();
        // The child is found here only if it already has the container as its parent.
        for (QObject *kid : kids) {
            if (auto *widget = qobject_cast<QWidget *>(kid))
                order << widget;
        }
    }
    for (QWidget *widget : qAsConst(order))
        addWidget(widget);
}

void ZAVFlowLayout::analyzeChildObject(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                       const QString &, QObject *child)
{
    auto *widget = qobject_cast<QWidget *>(child);
    if (!widget)
        return;
    int spacer = 0;
    ZAVXml::getAttribute(QStringLiteral("spacer"), attributes, spacer);
    // The attribute is a bit mask: 1 puts a spacer before the widget, 2 one after it, 3 both, and
    // a missing attribute none.
    if (spacer & 1)
        addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QString after;
    QString before;
    ZAVXml::getAttribute(QStringLiteral("insertAfter"), attributes, after);
    ZAVXml::getAttribute(QStringLiteral("insertBefore"), attributes, before);
    // insertAfter wins when both attributes are given.
    if (!after.isEmpty())
        rebuildWithChild(widget, after, true);
    else if (!before.isEmpty())
        rebuildWithChild(widget, before, false);
    else
        addWidget(widget);

    if (spacer & 2)
        addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QT_WARNING_POP
