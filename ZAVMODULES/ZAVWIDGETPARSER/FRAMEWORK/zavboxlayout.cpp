/*
 * Arranges a container's children in one row or column and lets each child element steer its own
 * placement. The constructor attaches the layout to the container and reads margins and spacing
 * once. After that, analyzeChildObject handles one child at a time, turning its attributes into
 * optional spacers, an alignment and a position relative to a named sibling. Siblings are looked
 * up among the parent widget's children, so a sibling has to exist before the child that refers to
 * it is analysed.
 */
#include "zavboxlayout.h"

#include "zavcontainer_p.h"

#include "zavxml.h"

#include <QPainter>
#include <QPen>
#include <QWidget>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

namespace {

// Combines the items of a "#SEP#" separated list into one flag set: "r#SEP#vc" gives AlignRight |
// AlignVCenter. Unknown items add nothing, and an empty text gives an empty alignment, with which
// the widget may fill its whole cell.
Qt::Alignment boxAlignment(const QString &text)
{
    Qt::Alignment alignment;
    const QStringList items = text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (item == QLatin1String("l"))
            alignment |= Qt::AlignLeft;
        else if (item == QLatin1String("r") || item == QLatin1String("right"))
            alignment |= Qt::AlignRight;
        else if (item == QLatin1String("c") || item == QLatin1String("center") || item == QLatin1String("hc"))
            alignment |= Qt::AlignHCenter;
        else if (item == QLatin1String("t"))
            alignment |= Qt::AlignTop;
        else if (item == QLatin1String("b"))
            alignment |= Qt::AlignBottom;
        else if (item == QLatin1String("vc"))
            alignment |= Qt::AlignVCenter;
    }
    return alignment;
}

} // namespace

ZAVBoxLayout::ZAVBoxLayout(const QXmlAttributes &attributes, QBoxLayout::Direction direction, QWidget *container)
    : QBoxLayout(direction, container), mContainer(container)
{
    setLayoutWidget(container);
    setContentsMargins(0, 0, 0, 0);
    // Without an explicit value QBoxLayout takes its spacing from the style, so 0 is set first and
    // the attribute then overrides it.
    setSpacing(0);
    int spacing = 0;
    if (ZAVXml::getAttribute(QStringLiteral("spacing"), attributes, spacing))
        setSpacing(spacing);
    QMargins margins;
    if (readLayoutMargins(attributes, margins))
        setContentsMargins(margins);
}

ZAVBoxLayout::~ZAVBoxLayout() = default;

// The spacer expands along the layout's direction and stays minimal across it, so it pushes
// neighbours apart without widening the row or column.
QSpacerItem *ZAVBoxLayout::makeSpacer() const
{
    const bool horizontal = direction() == LeftToRight || direction() == RightToLeft;
    return horizontal ? new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)
                      : new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QWidget *ZAVBoxLayout::findSibling(QWidget *child, const QString &name)
{
    QWidget *parent = child->parentWidget();
    if (!parent)
        return nullptr;
    // Direct children only; widgets nested deeper are not found.
    const QObjectList siblings = parent->children();
    for (QObject *sibling : siblings) {
        auto *widget = qobject_cast<QWidget *>(sibling);
        if (widget && widget != child && widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

void ZAVBoxLayout::analyzeChildObject(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                      const QString &, QObject *child)
{
    // Objects that are not widgets have no place in the layout and are skipped.
    auto *widget = qobject_cast<QWidget *>(child);
    if (!widget)
        return;
    // A bit mask: 1 is a spacer before the child, 2 one after it, 3 both.
    int spacer = 0;
    ZAVXml::getAttribute(QStringLiteral("spacer"), attributes, spacer);
    QString align;
    ZAVXml::getAttribute(QStringLiteral("gridAlign"), attributes, align);
    const Qt::Alignment alignment = boxAlignment(align);

    if (spacer & 1)
        addSpacerItem(makeSpacer());

    QString after;
    QString before;
    ZAVXml::getAttribute(QStringLiteral("insertAfter"), attributes, after);
    ZAVXml::getAttribute(QStringLiteral("insertBefore"), attributes, before);
    // A child goes into the layout once, at the first sibling of that name.
    if (!after.isEmpty()) {
        if (QWidget *sibling = findSibling(widget, after)) {
            // The sibling can exist without being in this layout; indexOf then gives -1, and
            // insertWidget appends at the end for a negative index. With the sibling at 2, the
            // child goes to 3. "insertAfter" wins when both attributes are given.
            const int index = indexOf(sibling);
            insertWidget(index < 0 ? -1 : index + 1, widget, 0, alignment);
        }
    } else if (!before.isEmpty()) {
        if (QWidget *sibling = findSibling(widget, before))
            insertWidget(indexOf(sibling), widget, 0, alignment);
    } else {
        addWidget(widget, 0, alignment);
    }

    if (spacer & 2)
        addSpacerItem(makeSpacer());
}

void ZAVBoxLayout::paintGrid(QPainter *painter)
{
    if (!painter)
        return;
    painter->save();
    // Pen width 0 is cosmetic: the line stays one pixel wide whatever the painter's scale.
    painter->setPen(QPen(QBrush(Qt::gray, Qt::SolidPattern), 0, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin));
    for (int i = 0; i < count(); ++i) {
        if (QLayoutItem *item = itemAt(i))
            painter->drawRect(item->geometry());
    }
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so the frame is shrunk by 1 to stay inside the contents.
    painter->drawRect(contentsRect().adjusted(0, 0, -1, -1));
    painter->restore();
}

QT_WARNING_POP
