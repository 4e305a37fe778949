/*
 * Places child screen objects on a raster of character cells whose size comes from the container's
 * font. The constructor does the arithmetic once: grid size, cell size, total pixel size and a
 * transform from cells to pixels, mirrored for right-to-left containers. After that setGeometry
 * only maps each object's cell rectangle through the transform, and paintGrid draws its lines and
 * numbers through the same transform, so the grid matches the placed objects. Text direction must
 * therefore be set on the container before the layout is created.
 */
#include "zavfontbasedlayout.h"

#include "zavcontainer_p.h"
#include "zavobject.h"

#include "duravo.h"
#include "zavxml.h"

#include <QPainter>
#include <QPen>
#include <QTextOption>
#include <QWidget>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

namespace {

// A raster far beyond any terminal screen would give the container an absurd size.
constexpr int kMaxCells = 1000;

} // namespace

ZAVFontBasedLayout::ZAVFontBasedLayout(const QXmlAttributes &attributes, QWidget *container)
    : QLayout(container), mContainer(container)
{
    setLayoutWidget(container);
    setSpacing(0);
    QMargins margins;
    if (container) {
        container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        margins = container->contentsMargins();
    }
    // Without a usable "margins" attribute the container's own margins, read above, stay in force.
    readLayoutMargins(attributes, margins);

    int columns = 0;
    int rows = 0;
    ZAVXml::getAttribute(QStringLiteral("col"), attributes, columns);
    ZAVXml::getAttribute(QStringLiteral("rows"), attributes, rows);
    // A missing or negative count ends up as 0, and a larger one is cut to the limit, so the sizes
    // computed below stay bounded.
    mGridSize = QSize(qBound(0, columns, kMaxCells), qBound(0, rows, kMaxCells));

    mCellSize = GetDuravo()->calculateRasterSize(container ? container->font() : QFont(), false);
    mTotalSize = QSizeF(mGridSize.width() * mCellSize.width() + margins.left() + margins.right(),
                        mGridSize.height() * mCellSize.height() + margins.top() + margins.bottom());
    if (container) {
        // Equal minimum and maximum sizes pin the container to the raster; sizeHint, minimumSize
        // and maximumSize report the same rounded size.
        container->setMinimumSize(mTotalSize.toSize());
        container->setMaximumSize(mTotalSize.toSize());
    }

    const bool leftToRight = !container || container->layoutDirection() == Qt::LeftToRight;
    if (leftToRight) {
        setContentsMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
        // Example with cells of 8 x 16, left margin 4 and top margin 2: the cell rectangle x 2, y
        // 1, width 10, height 1 becomes x 20, y 18, width 80, height 16.
        mTransform = QTransform(mCellSize.width(), 0, 0, mCellSize.height(), margins.left(), margins.top());
    } else {
        setContentsMargins(margins.right(), margins.top(), margins.left(), margins.bottom());
        // Column 0 starts at the right edge, inset by the left margin, and x runs backwards. With
        // 80 columns of 8 and both side margins 4, the total is 648 and the origin 644; cells 2 to
        // 12 then cover pixels 548 to 628. The left and right contents margins are swapped above
        // to match.
        mTransform = QTransform(-mCellSize.width(), 0, 0, mCellSize.height(), mTotalSize.width() - margins.left(),
                                margins.top());
    }
}

ZAVFontBasedLayout::~ZAVFontBasedLayout()
{
    // The layout owns its items, so they are freed here; the widgets are not deleted with them.
    while (!mItems.isEmpty())
        delete mItems.takeFirst();
}

void ZAVFontBasedLayout::addItem(QLayoutItem *item)
{
    if (QWidget *widget = item->widget())
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mItems.append(item);
}

int ZAVFontBasedLayout::count() const
{
    return mItems.size();
}

QLayoutItem *ZAVFontBasedLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem *ZAVFontBasedLayout::takeAt(int index)
{
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

QSize ZAVFontBasedLayout::sizeHint() const
{
    return mTotalSize.toSize();
}

QSize ZAVFontBasedLayout::minimumSize() const
{
    return mTotalSize.toSize();
}

QSize ZAVFontBasedLayout::maximumSize() const
{
    return mTotalSize.toSize();
}

void ZAVFontBasedLayout::setGeometry(const QRect &rect)
{
    // Positions come from the raster alone. The rectangle passed in neither shifts nor scales
    // them; it is only recorded by the base class.
    for (QLayoutItem *item : qAsConst(mItems)) {
        auto *object = dynamic_cast<ZAVObject *>(item->widget());
        // Widgets placed in pixels ("pt" "px") keep the place the widget base gave them.
        if (!object || object->getPositionUnit() == ZAVObject::PixelUnit)
            continue;
        // mapRect returns a normalized rectangle, so the mirrored transform yields a positive
        // width too.
        item->setGeometry(mTransform.mapRect(object->getGeometry()).toRect());
    }
    QLayout::setGeometry(rect);
}

void ZAVFontBasedLayout::analyzeChildObject(const QString &, const QXmlAttributes &, ObjectSettings *,
                                            const QString &, QObject *child)
{
    if (auto *widget = qobject_cast<QWidget *>(child))
        addWidget(widget);
}

QSizeF ZAVFontBasedLayout::getRasterSize() const
{
    return mCellSize;
}

QSize ZAVFontBasedLayout::getGridSize() const
{
    return mGridSize;
}

QSizeF ZAVFontBasedLayout::getTotalSize() const
{
    return mTotalSize;
}

QTransform ZAVFontBasedLayout::getRasterTransform() const
{
    return mTransform;
}

void ZAVFontBasedLayout::paintGrid(QPainter *painter)
{
    if (!painter)
        return;
    const bool leftToRight = !mContainer || mContainer->layoutDirection() == Qt::LeftToRight;
    const int columns = mGridSize.width();
    const int rows = mGridSize.height();
    const qreal cellWidth = mCellSize.width();
    const qreal cellHeight = mCellSize.height();

    painter->save();
    // A pen of width 0 is cosmetic: its lines stay one pixel wide under any painter scaling.
    painter->setPen(QPen(QBrush(Qt::gray, Qt::SolidPattern), 0, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin));
    QFont ruler = painter->font();
    ruler.setFamily(QStringLiteral("Courier New"));
    ruler.setWeight(75);
    // Qt rejects a font pixel size of 0 or less, hence the lower bound of 1.
    ruler.setPixelSize(qMax(1, int(cellWidth + 1)));
    ruler.setStyleStrategy(QFont::PreferAntialias);
    painter->setFont(ruler);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    const QPen linePen = painter->pen();
    auto number = [&](int value, const QPointF &corner, Qt::Alignment alignment) {
        painter->save();
        // Every fifth number is darker, as a help in counting.
        painter->setPen(value % 5 == 0 ? Qt::darkGray : Qt::lightGray);
        ZAVObject::drawRotatedText(painter, QRectF(corner, QSizeF(cellWidth, cellHeight - 1)), QString::number(value),
                                   QTextOption(alignment));
        painter->restore();
        painter->setPen(linePen);
    };

    for (int c = 1; c <= columns; ++c) {
        if (c < columns)
            painter->drawLine(mTransform.map(QPointF(c, 0)), mTransform.map(QPointF(c, rows)));
        // number needs the left pixel edge of the cell. For column 1 that is raster x 0 from left
        // to right, but raster x 1 when mirrored, since higher columns then lie further left.
        number(c, mTransform.map(QPointF(leftToRight ? c - 1 : c, 0)), Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int r = 1; r <= rows; ++r) {
        if (r < rows)
            painter->drawLine(mTransform.map(QPointF(0, r)), mTransform.map(QPointF(columns, r)));
        // Row numbers stand in the first column, whose top cell already carries column number 1,
        // so they begin at 2.
        if (r >= 2)
            number(r, mTransform.map(QPointF(leftToRight ? 0 : 1, r - 1)), Qt::AlignCenter);
    }
    // The outline draws the outer borders, which the loops above leave out. One pixel less in
    // width and height keeps its right and bottom lines inside the geometry.
    painter->drawRect(geometry().adjusted(0, 0, -1, -1));
    painter->restore();
}

QT_WARNING_POP
