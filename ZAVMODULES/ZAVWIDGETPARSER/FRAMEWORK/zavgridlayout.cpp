/*
 * Places the child widgets of a container into cells of a QGridLayout. The constructor sets the
 * layout up with zero margins and spacing before it reads the attributes. For each child,
 * analyzeChildObject splits the cell text, has readCellValue check each number, and adds the
 * widget either at that cell or, when the text is unusable, through the grid's own search for a
 * free one.
 */
#include "zavgridlayout.h"

#include "zavcontainer_p.h"

#include "logmodule.h"
#include "zavxml.h"

#include <QWidget>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

namespace {

// A cell far outside any screen would make the grid reserve that many rows or columns.
constexpr int kMaxCell = 10000;

// Both the parse and the range must hold: "12" passes, "abc" and 10000 fail, and -1 passes only
// where the caller gives -1 as the minimum, as for spans. On failure value may already be
// overwritten, so callers must look at the result first.
bool readCellValue(const QString &text, int minimum, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && value >= minimum && value < kMaxCell;
}

} // namespace

ZAVGridLayout::ZAVGridLayout(const QXmlAttributes &attributes, QWidget *container) : QGridLayout(container)
{
    setLayoutWidget(container);
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    if (container)
        container->setProperty("pGridTypes", 2);
    int spacing = 0;
    if (ZAVXml::getAttribute(QStringLiteral("spacing"), attributes, spacing))
        setSpacing(spacing);
    QMargins margins;
    if (readLayoutMargins(attributes, margins))
        setContentsMargins(margins);
}

ZAVGridLayout::~ZAVGridLayout() = default;

void ZAVGridLayout::analyzeChildObject(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                       const QString &sessionId, QObject *child)
{
    auto *widget = qobject_cast<QWidget *>(child);
    if (!widget)
        return;
    int align = 0;
    ZAVXml::getAttribute(QStringLiteral("gridAlign"), attributes, align);
    const Qt::Alignment alignment(align);

    QString position;
    if (!ZAVXml::getAttribute(QStringList{QStringLiteral("LayoutInfo"), QStringLiteral("gridPos")}, attributes,
                              position))
        return;
    // "2#SEP#3" gives row 2, column 3 with spans of 1; "0#SEP#1#SEP#1#SEP#2" gives row 0, column
    // 1, one row high and two columns wide. Three parts match neither shape and go to the fallback
    // without a log line.
    const QStringList items = position.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    if (items.size() == 2 || items.size() == 4) {
        bool ok = readCellValue(items.at(0), 0, row) && readCellValue(items.at(1), 0, column);
        // A span of -1 reaches to the grid's last row or column.
        if (ok && items.size() == 4)
            ok = readCellValue(items.at(2), -1, rowSpan) && rowSpan != 0 && readCellValue(items.at(3), -1, columnSpan)
                 && columnSpan != 0;
        if (ok) {
            addWidget(widget, row, column, rowSpan, columnSpan, alignment);
            return;
        }
        ZAVLOG(WARNING, sessionId) << "Grid cell \"" << position << "\" of " << widget->objectName()
                                   << " is not usable; the next free cell is taken";
    }
    // No cell of the known shapes: the grid's own next free cell.
    addWidget(widget);
    // The one-argument addWidget takes no alignment, so it is set on the layout item that the call
    // has just created.
    if (QLayoutItem *item = itemAt(indexOf(widget)))
        item->setAlignment(alignment);
}

QT_WARNING_POP
