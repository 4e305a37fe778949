/*
 * Paints a footer as a header view whose sections follow another header. The slots take that
 * header's changes of count, order, width and resize mode and repeat them here. For painting,
 * paintSection() fetches the column's footer item from the ZAVProxyModel and decides which parts
 * to draw, either for the whole section or line by line. paintItemSection() then turns the item's
 * roles into a style option and lets the widget style draw it.
 */
#include "zavfooterview.h"

#include "zavdataitem.h"
#include "zavproxymodel.h"

#include <QIcon>
#include <QPainter>
#include <QStyleOptionHeader>

ZAVFooterView::ZAVFooterView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

ZAVFooterView::~ZAVFooterView() = default;

void ZAVFooterView::slotGeometriesChanged()
{
    reset();
    updateGeometries();
}

void ZAVFooterView::slotSectionAutoResize(int logicalIndex, QHeaderView::ResizeMode mode)
{
    // The sender may name a section this view does not have, and setSectionResizeMode() must only
    // get existing ones.
    if (logicalIndex >= 0 && logicalIndex < count())
        setSectionResizeMode(logicalIndex, mode);
}

void ZAVFooterView::slotSectionCountChanged(int oldCount, int newCount)
{
    Q_UNUSED(oldCount)
    Q_UNUSED(newCount)
    updateGeometries();
}

void ZAVFooterView::slotSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex)
    moveSection(oldVisualIndex, newVisualIndex);
}

void ZAVFooterView::slotSectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize)
    resizeSection(logicalIndex, newSize);
}

void ZAVFooterView::mousePressEvent(QMouseEvent *event)
{
    QHeaderView::mousePressEvent(event);
}

void ZAVFooterView::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
}

void ZAVFooterView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // With another kind of model, or none, the cast gives null and the section is drawn empty.
    auto *proxy = qobject_cast<ZAVProxyModel *>(model());
    ZAVDataItem *item = proxy ? proxy->getFooterItem(logicalIndex, orientation()) : nullptr;
    if (!item) {
        // A column without footer item shows an empty section.
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        return;
    }
    // An item without this value yields 0 and is painted as one whole section.
    const int lines = item->itemData(item->getColumn(), ZAVDataItem::LineCountRole).toInt();
    if (lines <= 0) {
        const bool hidden = item->itemData(item->getColumn(), ZAVDataItem::HiddenRole).toBool();
        // A hidden item loses only its label; frame and background are still drawn, so the row
        // shows no gap.
        paintItemSection(painter, rect, logicalIndex, item,
                         hidden ? (SectionFramePart | FillPart) : (LabelPart | SectionFramePart | FillPart));
        return;
    }
    // The frame is drawn once around the whole section and before the lines, which would otherwise
    // be painted over by it.
    paintItemSection(painter, rect, logicalIndex, item, SectionFramePart);
    // Bounded by the stated line count and by the children present, whichever is smaller.
    for (int i = 0; i < lines && i < item->childCount(); ++i) {
        auto *line = dynamic_cast<ZAVDataItem *>(item->child(i));
        if (!line || line->itemData(line->getColumn(), ZAVDataItem::HiddenRole).toBool())
            continue;
        // The line's rectangle is relative to the section's top left corner. QRect corners are
        // inclusive: in a section starting at 100, a line with left 10 and width 30 has right 39
        // and covers 110 to 139.
        const QRect r = line->itemData(line->getColumn(), ZAVDataItem::RectRole).toRect();
        QRect section(QPoint(rect.left() + r.left(), rect.top() + r.top()),
                      QPoint(rect.left() + r.right(), rect.top() + r.bottom()));
        if (section.right() > rect.right())
            section.setRight(rect.right());
        // The last line is stretched to one pixel before the section's edge, so its background
        // leaves no strip beside it: with the section ending at 199, a line ending at 139 is drawn
        // to 198.
        if (i == lines - 1 && section.right() < rect.right())
            section.setRight(rect.right() - 1);
        paintItemSection(painter, section, logicalIndex, line, LabelPart | FillPart);
    }
}

void ZAVFooterView::paintItemSection(QPainter *painter, const QRect &rect, int logicalIndex, ZAVDataItem *item,
                                     int parts) const
{
    // An item keeps its values under its own column: the column of the list it belongs to.
    const int column = item->getColumn();
    painter->setFont(item->itemData(column, Qt::FontRole).value<QFont>());
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    // Ascending order shows SortDown, the same mapping QHeaderView uses for its own sections.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        option.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                          : QStyleOptionHeader::SortUp;
    option.state |= QStyle::State_Sunken;
    option.rect = rect;
    option.section = logicalIndex;
    const QVariant alignment = item->itemData(column, Qt::TextAlignmentRole);
    option.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
    option.iconAlignment = Qt::AlignVCenter;
    option.text = item->itemData(column, Qt::DisplayRole).toString();
    // Leaves four pixels spare, so a section 100 wide shortens its text to 96.
    if (textElideMode() != Qt::ElideNone)
        option.text = option.fontMetrics.elidedText(option.text, textElideMode(), rect.width() - 4);
    // The decoration may hold an icon or a pixmap; the pixmap is tried when no icon comes out.
    const QVariant decoration = item->itemData(column, Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull())
        option.icon = QIcon(decoration.value<QPixmap>());

    const QVariant foreground = item->itemData(column, Qt::ForegroundRole);
    // An unset value does not convert, and the style's own text color stays.
    if (foreground.canConvert<QBrush>())
        option.palette.setBrush(QPalette::ButtonText, foreground.value<QBrush>());
    // Saved because the origin moves to the section's corner below, so that a patterned background
    // starts there; the last line of the method restores it for the next section.
    const QPointF origin = painter->brushOrigin();
    const QVariant background = item->itemData(column, Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
        option.palette.setBrush(QPalette::Button, background.value<QBrush>());
        option.palette.setBrush(QPalette::Window, background.value<QBrush>());
        painter->setBrushOrigin(option.rect.topLeft());
    }

    // The position goes by what is on screen: a column with logical index 2 moved to the front has
    // visual index 0 and is drawn as Beginning.
    const int visual = visualIndex(logicalIndex);
    if (count() == 1)
        option.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == 0)
        option.position = QStyleOptionHeader::Beginning;
    else if (visual == count() - 1)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;
    option.orientation = orientation();
    option.selectedPosition = QStyleOptionHeader::NotAdjacent;

    if (parts & SectionFramePart)
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    // Drawn after the frame, since a style may ignore the palette's button color, and before the
    // label, which it would cover.
    if ((parts & FillPart) && background.canConvert<QColor>()) {
        const QColor color = background.value<QColor>();
        if (color.isValid())
            painter->fillRect(rect, color);
    }
    if (parts & LabelPart) {
        // Only the copy gets the narrower rectangle, because subElementRect() works it out from
        // the full section in the original option.
        QStyleOptionHeader label(option);
        label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    }
    painter->setBrushOrigin(origin);
}
