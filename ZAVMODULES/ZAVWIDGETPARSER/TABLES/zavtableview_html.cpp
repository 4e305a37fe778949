// The table's part of a printed display: one HTML table that mirrors what the user sees (visible
// columns in their visual order, visible rows in the proxy's order, the header row and the shown
// footer), with the colours, alignment and font of every cell.

#include "zavtableview.h"

#include "zavdataitem.h"
#include "zavproxymodel.h"
#include "zavxml.h"

#include <QBrush>
#include <QDomElement>
#include <QFont>
#include <QHeaderView>

namespace {

// These two are fallbacks: htmlFormat uses them when an item brings no solid background brush.
// Header and footer share the grey one, record cells take the white one.
const QString kHtmlHeaderBackground = QStringLiteral("#E6E6E6");
const QString kHtmlCellBackground = QStringLiteral("white");

// The footer row is one item holding a value per column; every other item holds its own.
QVariant htmlItemData(ZAVDataItem *item, int column, int role)
{
    // A negative column stands for the item's own column. The footer passes its logical column
    // instead, because its one item answers for the whole row.
    return item->itemData(column < 0 ? item->getColumn() : column, role);
}

// Gives the text a cell prints. A header or footer item with lines is joined from its visible
// children with blanks between them, so the lines "A", a hidden "B" and "C" give "A C". Any other
// hidden item, like a null one, gives an empty string.
QString htmlText(ZAVDataItem *item, int column, bool headerOrFooter)
{
    if (!item)
        return QString();
    const int lines = htmlItemData(item, column, ZAVDataItem::LineCountRole).toInt();
    if (headerOrFooter && lines > 0) {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i) {
            auto *line = dynamic_cast<ZAVDataItem *>(item->child(i));
            if (line && !htmlItemData(line, -1, ZAVDataItem::HiddenRole).toBool())
                texts << htmlItemData(line, -1, Qt::DisplayRole).toString();
        }
        return texts.join(QLatin1Char(' '));
    }
    if (htmlItemData(item, column, ZAVDataItem::HiddenRole).toBool())
        return QString();
    return htmlItemData(item, column, Qt::DisplayRole).toString();
}

// Fills a cell that the caller has already put into the row. QDomElement is a handle to a shared
// node, so passing it by value still changes the document. visual is the position in the header
// and serves the colspan lookup; column is the data column, with -1 for the item's own.
void htmlFormat(const ZAVTableView *table, QDomElement cell, ZAVDataItem *item, int visual, int column,
                bool headerOrFooter, bool bold, const QString &defaultBackground)
{
    const QFont font = qvariant_cast<QFont>(htmlItemData(item, column, Qt::FontRole));
    const QBrush foreground = qvariant_cast<QBrush>(htmlItemData(item, column, Qt::ForegroundRole));
    const QBrush background = qvariant_cast<QBrush>(htmlItemData(item, column, Qt::BackgroundRole));
    // A missing background role converts to a default QBrush, whose style is NoBrush, so the
    // default colour wins. Gradients and patterns fall back the same way, since they have no
    // single colour to name.
    const QString backgroundText =
        background.style() == Qt::SolidPattern ? background.color().toRgb().name() : defaultBackground;

    bool numeric = false;
    // Without a numeric alignment the flags count as 0, which leaves the cell at left and top.
    // Qt::AlignCenter, being AlignHCenter and AlignVCenter together, comes out as "center" and
    // "middle".
    const int alignment = htmlItemData(item, column, Qt::TextAlignmentRole).toInt(&numeric);
    const int a = numeric ? alignment : 0;
    QString vertical = QStringLiteral("top");
    if (a & Qt::AlignVCenter)
        vertical = QStringLiteral("middle");
    else if (a & Qt::AlignBottom)
        vertical = QStringLiteral("bottom");
    QString horizontal = QStringLiteral("left");
    if (a & Qt::AlignHCenter)
        horizontal = QStringLiteral("center");
    else if (a & Qt::AlignRight)
        horizontal = QStringLiteral("right");
    else if (a & Qt::AlignJustify)
        horizontal = QStringLiteral("justify");

    const QString text = htmlText(item, column, headerOrFooter);

    if (headerOrFooter) {
        // A header or footer cell spans the lines of the record cells below it.
        const int logical = table->horizontalHeader()->logicalIndex(visual);
        ZAVProxyModel *proxy = table->getProxyModel();
        // The first row speaks for the whole column here: if its cell has three lines, each row
        // below prints three cells, and the header or footer cell needs a colspan of 3 to stay
        // aligned. An invalid index yields 0 and so no colspan.
        const int lines = proxy ? proxy->index(0, logical).data(ZAVDataItem::LineCountRole).toInt() : 0;
        if (lines > 0)
            ZAVXml::appendAttribute(cell, QStringLiteral("colspan"), lines);
    }
    ZAVXml::appendAttribute(cell, QStringLiteral("bgcolor"), backgroundText);
    ZAVXml::appendAttribute(cell, QStringLiteral("align"), horizontal);
    ZAVXml::appendAttribute(cell, QStringLiteral("valign"), vertical);

    QDomElement fontElement = ZAVXml::createElement(cell, QStringLiteral("font"));
    ZAVXml::appendAttribute(fontElement, QStringLiteral("color"), foreground.color().toRgb().name());
    // The window system's name of a font here is its family.
    ZAVXml::appendAttribute(fontElement, QStringLiteral("face"), font.family().simplified() + QStringLiteral(",Verdana"));
    // With bold set, the text goes into a b element inside the font element; otherwise it goes
    // straight into the font element.
    QDomElement textElement = bold ? ZAVXml::createElement(fontElement, QStringLiteral("b")) : fontElement;
    ZAVXml::setValue(textElement, text.isEmpty() ? QStringLiteral(" ") : text);
}

} // namespace

// Builds the table below parent in the order header, record rows, footer. Without a proxy or
// header it adds nothing and still returns true, so a missing table does not count as a failure.
bool ZAVTableView::appendHtmlPrintData(QDomNode parent) const
{
    ZAVProxyModel *proxy = getProxyModel();
    QHeaderView *header = horizontalHeader();
    if (!proxy || !header)
        return true;
    const int rows = proxy->rowCount();
    const int columns = proxy->columnCount();

    QDomElement table = ZAVXml::createElement(parent, QStringLiteral("table"));
    ZAVXml::appendAttribute(table, QStringLiteral("border"), 1);
    ZAVXml::appendAttribute(table, QStringLiteral("cellspacing"), 0);
    ZAVXml::appendAttribute(table, QStringLiteral("cellpadding"), 2);

    QDomElement headerRow = ZAVXml::createElement(ZAVXml::createElement(table, QStringLiteral("thead")),
                                                  QStringLiteral("tr"));
    for (int c = 0; c < columns; ++c) {
        // c counts visual positions, while the model and isColumnHidden work with logical columns.
        // If the user dragged column 3 to the front, c = 0 gives logical 3.
        const int logical = header->logicalIndex(c);
        if (isColumnHidden(logical))
            continue;
        ZAVDataItem *item = proxy->getHeaderItem(logical, Qt::Horizontal);
        if (!item)
            continue;
        // The visual position is passed on, not the logical one, because htmlFormat translates it
        // again for the colspan. The data column is the item's own.
        htmlCellFormat(ZAVXml::createElement(headerRow, QStringLiteral("th")), item, c, true, false,
                       kHtmlHeaderBackground);
    }

    for (int r = 0; r < rows; ++r) {
        // The proxy has already dropped filtered rows; this skips those hidden in the view itself.
        if (isRowHidden(r))
            continue;
        QDomElement row = ZAVXml::createElement(table, QStringLiteral("tr"));
        for (int c = 0; c < columns; ++c) {
            const int logical = header->logicalIndex(c);
            if (isColumnHidden(logical))
                continue;
            const QModelIndex index = proxy->index(r, logical);
            ZAVDataItem *item = proxy->getItem(index);
            if (!item)
                continue;
            const int lines = index.data(ZAVDataItem::LineCountRole).toInt();
            if (lines <= 0) {
                htmlCellFormat(ZAVXml::createElement(row, QStringLiteral("td")), item, c, false, false,
                               kHtmlCellBackground);
                continue;
            }
            // A record cell: one cell per line; the style sheet joins them by their ids.
            for (int i = 0; i < lines; ++i) {
                // The line count may exceed the number of children. Such a line gets no cell at
                // all instead of an empty one.
                auto *line = i < item->childCount() ? dynamic_cast<ZAVDataItem *>(item->child(i)) : nullptr;
                if (!line)
                    continue;
                // Three lines give left, middle and right. The test for the first line comes
                // first, so a single line is "left" although it is also the last.
                const QString position = i == 0 ? QStringLiteral("left")
                                         : i == lines - 1 ? QStringLiteral("right")
                                                          : QStringLiteral("middle");
                QDomElement cell = ZAVXml::createElement(row, QStringLiteral("td"));
                ZAVXml::appendAttribute(cell, QStringLiteral("id"), position);
                htmlCellFormat(cell, line, c, false, false, kHtmlCellBackground);
            }
        }
    }

    auto *footer = getFooterView();
    if (hasFooter() && footer && footer->isVisible()) {
        QDomElement footerRow = ZAVXml::createElement(ZAVXml::createElement(table, QStringLiteral("tfoot")),
                                                      QStringLiteral("tr"));
        for (int c = 0; c < columns; ++c) {
            // The footer is a header view of its own and supplies its own order, but whether a
            // column is hidden is still asked of the table.
            const int logical = footer->logicalIndex(c);
            if (isColumnHidden(logical))
                continue;
            ZAVDataItem *item = proxy->getFooterItem(logical, Qt::Horizontal);
            if (!item)
                continue;
            // This bypasses htmlCellFormat, which would pass -1 and so read the item's own column
            // for each footer cell. The logical column has to go along to pick the right value.
            htmlFormat(this, ZAVXml::createElement(footerRow, QStringLiteral("td")), item, c, logical, true, true,
                       kHtmlHeaderBackground);
        }
    }
    return true;
}

// The entry for items that hold their own value: column is the visual position here, and the -1
// makes htmlFormat read the item's own column.
void ZAVTableView::htmlCellFormat(QDomElement cell, ZAVDataItem *item, int column, bool headerOrFooter, bool bold,
                                  const QString &defaultBackground) const
{
    htmlFormat(this, cell, item, column, -1, headerOrFooter, bold, defaultBackground);
}

// Yields the same text that the printed cell gets, except that an empty text stays empty here
// while htmlFormat prints a blank for it.
QString ZAVTableView::htmlCellText(ZAVDataItem *item, bool headerOrFooter) const
{
    return htmlText(item, -1, headerOrFooter);
}
