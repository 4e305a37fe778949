/*
 * Draws a load unit as a raised box whose cells come from the rows of a table model, and lets the
 * user pick one cell, which is marked in the model and sent with a display request. Attributes
 * arrive first; finishElement then takes the data container from the children, selects marked rows
 * and fetches pictures. Geometry runs from the viewport size through loadUnitRect and gridRect to
 * readCellGeometry. ensureShapes caches the result for painting and hit testing, the text cache
 * builds on it, and invalidateShapes drops both. A full-screen copy of the view shares the model.
 */
#include "zavloadunitview.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "picturenamecheck.h"
#include "webaccess.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavdataformater.h"
#include "zavxml.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>
#include <QXmlAttributes>
#include <QtMath>

#include <cmath>

// Deprecated calls compile without warnings from here down to the matching QT_WARNING_POP at the
// end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kLoadUnitModule = QStringLiteral("Scenor");
// Upper limit for the header's point size when no instance configuration gives another one.
constexpr int kDefaultMaxHeaderPoints = 400;

// An invalid value becomes an empty string, so callers can test the result with isEmpty() without
// asking whether the field exists.
QString cellRawText(const ZAVGenericTableModel *model, const QString &field, int row)
{
    return model->getTextValueByFieldName(field, row).toString().trimmed();
}

// The text as the model formats it for display, unlike cellRawText. The column is looked up per
// row, and a field the row does not know gives an empty string.
QString cellDisplayText(const ZAVGenericTableModel *model, const QString &field, int row)
{
    const int column = model->mapFieldNameToColumnIndex(field, row);
    if (column < 0)
        return QString();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

} // namespace

ZAVLoadUnitView::ZAVLoadUnitView(QWidget *parent) : QAbstractItemView(parent)
{
    mMargins.insert(QStringLiteral("MinMarginTop"), 5);
    mMargins.insert(QStringLiteral("MinMarginRight"), 5);
    mMargins.insert(QStringLiteral("MinMarginBottom"), 5);
    mMargins.insert(QStringLiteral("MinMarginLeft"), 5);
    // The lens size also matters to the layout: loadUnitRect keeps its width free at the right,
    // and lensRect uses it as the clickable area.
    mLensPixmap = GetDuravo()->createPixmap(QStringLiteral("lens.png"), QString());
    setAttribute(Qt::WA_MouseTracking);
    // Without tracking, moves would arrive only with a button held, and mouseMoveEvent could not
    // switch the cursor over cells and the lens.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setStyleSheet(QStringLiteral("border: none; background-color: transparent;"));
    // slotRequestError is connected queued, and a queued call can carry the error argument only
    // when its type is registered under this name.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    // The signal without an argument is passed on as a normal request, so a receiver needs to
    // connect only to the overload with the request type.
    connect(this, qOverload<>(&ZAVLoadUnitView::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
}

ZAVLoadUnitView::~ZAVLoadUnitView() = default;

// --- attributes ------------------------------------------------------------------------------------

void ZAVLoadUnitView::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    // Sizes, colours and header text all feed the cached shapes, so they are dropped before any
    // attribute is read, also for nodes that turn out not to concern this view.
    invalidateShapes();
    if (nodeName == QLatin1String("HeaderText") || nodeName == QLatin1String("H")) {
        QString text;
        ZAVXml::getAttribute(QStringList{QStringLiteral("Text"), QStringLiteral("T")}, attributes, text);
        text = text.trimmed();
        // A header without text leaves everything as it was: its font size and flags are not read
        // either.
        if (text.isEmpty())
            return;
        mHeaderText = text;
        int size = 0;
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("fontsize"), QStringLiteral("fs")}, attributes, size)
            && size > 0) {
            int limit = kDefaultMaxHeaderPoints;
            if (settings && settings->getInstanceConfig())
                limit = settings->getInstanceConfig()
                            ->valueDefault(QStringLiteral("Styles/Objects/LoadUnitView/MaxFontSize"), limit)
                            .toInt();
            // The configured limit wins over the host's size: with the default of 400, a font size
            // of 500 is logged and becomes 400, while 400 itself passes.
            if (size > limit) {
                ZAVLOG(WARNING, kLoadUnitModule) << "LoadUnitView " << objectName() << ": header font size " << size
                                                 << " cut to " << limit;
                size = limit;
            }
            // The header size becomes the font of the whole view. The cell texts start from the
            // same font, but prepareBandTexts gives them their own point sizes.
            QFont font = this->font();
            font.setPointSize(size);
            setFont(font);
        }
        int flags = 0;
        // The exclusive or toggles the bits 0x20, 0x40 and 0x80 and keeps the others: 0xE4 from
        // the host is stored as 0x04. Zero counts as not given and keeps the present flags.
        if (ZAVXml::getAttribute(QStringLiteral("flags"), attributes, flags) && flags != 0)
            mHeaderFlags = flags ^ 0xE0;
        return;
    }
    if (nodeName != getNodeName())
        return;

    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    mWebAccess = GetDefaultComInstance()->getWebAccess();

    // The unit sizes are read as host numbers: only a numeric field type gives them a value.
    ZAVDataFormater sizes;
    sizes.applyFormatAttribute(attributes, settings, sessionId);
    // Reads one size through the formatter. When the attribute is absent or its text yields no
    // value, both outputs keep what they had.
    auto readSize = [&sizes, &attributes](const QString &name, double &value, int &truncated) {
        QString text;
        if (!ZAVXml::getAttribute(name, attributes, text))
            return;
        // The formatter is shared by both sizes. Without this reset, a text it cannot read would
        // leave the previous attribute's value in place and pass it off as the new one.
        sizes.setDataValue(QVariant());
        sizes.formatText(text, true, true, QLocale::c());
        const QVariant stored = sizes.getDataValue();
        if (!stored.isValid())
            return;
        value = stored.toDouble();
        // The bounds are those of int, because converting a double outside them is undefined. The
        // fraction is cut off: 1200.7 is kept as 1200.7 in value and as 1200 in truncated.
        truncated = int(qBound(-2147483648.0, value, 2147483647.0));
    };

    // The attribute can only switch the axis to run downwards; a false or absent value does not
    // turn it back.
    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("stc"), attributes, flag) && flag)
        mYAxisUp = false;
    // The double is used to scale cell positions, the int to keep the proportions of the drawn
    // box, so both must come from the same text.
    readSize(QStringLiteral("szx"), mUnitWidth, mUnitWidthInt);
    readSize(QStringLiteral("szy"), mUnitHeight, mUnitHeightInt);

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("borderColorOut"), attributes, text) && !text.isEmpty()) {
        const QColor colour(text);
        if (colour.isValid())
            mOuterColor = colour;
    }
    // The outer colour has to be settled first, since it is the default for the inner one. An
    // invalid colour name is ignored, for either colour.
    QColor inner = mOuterColor;
    if (ZAVXml::getAttribute(QStringLiteral("borderColorIn"), attributes, text) && !text.isEmpty()) {
        const QColor colour(text);
        if (colour.isValid())
            inner = colour;
    }
    // darker(110) divides the brightness by 1.1. It is applied to a given inner colour as well, so
    // the stored colour is not the one the attribute names.
    mInnerColor = inner.darker(110);

    if (ZAVXml::getAttribute(QStringLiteral("contentConfig"), attributes, text) && !text.isEmpty()) {
        // Takes both notations: "0x1F" is read as hexadecimal and gives 31, "31" as decimal gives
        // the same. At most eight digits match, so a matched value fits 32 bits; text that is
        // neither ends as 0.
        static const QRegularExpression hex(QStringLiteral("^0x[0-9A-Fa-f]{1,8}$"));
        bool ok = false;
        if (hex.match(text).hasMatch())
            mContentFlags = int(text.mid(2).toUInt(&ok, 16));
        else
            mContentFlags = text.toInt(&ok, 10);
        if (!ok)
            mContentFlags = 0;
    }
    // These two switches only add bits to contentConfig, and they must run before the exclusive
    // modes below, which would otherwise be left combined with them.
    if (ZAVXml::getAttribute(QStringLiteral("showPics"), attributes, flag) && flag)
        mContentFlags |= ShowPictures;
    if (ZAVXml::getAttribute(QStringLiteral("showText"), attributes, flag) && flag)
        mContentFlags |= ShowTexts;
    // Text only clears every other bit, quantity only included.
    if (mContentFlags & TextOnly)
        mContentFlags = TextOnly;
    else if (mContentFlags & QuantityOnly)
        mContentFlags = QuantityOnly;
    // Read-only also changes the mouse: no cell shows the hand cursor, and a click anywhere on the
    // grid opens the large view, not only one on the lens.
    if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag) && flag)
        setSelectionMode(QAbstractItemView::NoSelection);
}

void ZAVLoadUnitView::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

// The child nodes whose attributes applyXMLAttributes accepts beside those of the view's own node;
// the two lists have to agree.
QSet<QString> ZAVLoadUnitView::getObjectNodeNames()
{
    return {QStringLiteral("HeaderText"), QStringLiteral("H")};
}

// Runs once the children exist, as the data container is found among them. The model has to be set
// before rows are selected, because setting it also creates the selection model used here.
void ZAVLoadUnitView::finishElement(const QString &, ObjectSettings *, const QString &)
{
    invalidateShapes();
    mDataContainer = findChild<ZAVDataContainer *>();
    if (mDataContainer) {
        mDataContainer->forceRecordElement(true);
        setModel(mDataContainer);
        for (int row = 0; row < mDataContainer->rowCount(); ++row) {
            // Rows the host has already marked are selected directly in the selection model. This
            // bypasses setSelection, so no display request is sent, but setSelection then ignores
            // later clicks because a selection exists.
            const QModelIndex index = selectionIndex(row);
            if (index.isValid() && !cellRawText(mDataContainer, QStringLiteral("AUSW"), row).isEmpty())
                selectionModel()->select(index, QItemSelectionModel::Select);
        }
        requestCellPicture();
    }
    viewport()->update();
}

bool ZAVLoadUnitView::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                       QString sessionId, QObject *requester)
{
    // A container that refuses the send stops it: the host would otherwise get a display
    // without the picked cell.
    if (!mDataContainer)
        return true;
    return mDataContainer->appendObjectData(node, flag, errors, settings, sessionId, requester);
}

// --- geometry ----------------------------------------------------------------------------------------

int ZAVLoadUnitView::margin(const QString &name) const
{
    // A margin name that was never set counts as 0.
    return mMargins.value(name, 0);
}

// Measures the header inside the side margins with a height of 10000, so that long text is not
// limited downwards. The resulting height is what loadUnitRect leaves free above the unit, and
// paintEvent draws into this same rectangle.
QRect ZAVLoadUnitView::headerRect() const
{
    const int left = margin(QStringLiteral("MinMarginLeft"));
    const int width = viewport()->width() - left - margin(QStringLiteral("MinMarginRight"));
    return fontMetrics().boundingRect(QRect(left, margin(QStringLiteral("MinMarginTop")), width, 10000), mHeaderFlags,
                                      mHeaderText);
}

// The largest rectangle with the unit's proportions that fits between margins, header and lens,
// centred in that space. A unit of 1200 by 800 in a box of 600 by 600 becomes 600 by 400. It is
// null when a truncated size is 0 or less or no room is left.
QRect ZAVLoadUnitView::loadUnitRect() const
{
    const int left = margin(QStringLiteral("MinMarginLeft"));
    const int top = margin(QStringLiteral("MinMarginTop"));
    // Only the main view reserves room for the lens; the full-screen copy shows none and uses the
    // full width.
    const int availableWidth = viewport()->width() - left - margin(QStringLiteral("MinMarginRight"))
                               - (mMainView ? mLensPixmap.width() : 0);
    const int availableHeight = viewport()->height() - margin(QStringLiteral("MinMarginBottom")) - top;
    // Built from two corner points, and QRect includes both corners, hence the minus one.
    const QRect box(QPoint(left, top + headerRect().height()), QPoint(left + availableWidth - 1, top + availableHeight - 1));
    if (mUnitWidthInt <= 0 || mUnitHeightInt <= 0 || !box.isValid())
        return QRect();
    QSize size(mUnitWidthInt, mUnitHeightInt);
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRect unit(QPoint(0, 0), size);
    unit.moveCenter(QPoint((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2));
    return unit;
}

// The front face inside the unit's rectangle. Left and top give up mDepth pixels, into which
// paintEvent moves its layers. The proportions are restored afterwards: with a depth of 5, 600 by
// 400 leaves 595 by 395, and a 1200 by 800 unit becomes 592 by 395, anchored at the bottom right.
QRect ZAVLoadUnitView::gridRect() const
{
    const QRect unit = loadUnitRect();
    if (!unit.isValid())
        return unit;
    const QRect inner = unit.adjusted(mDepth, mDepth, 0, 0);
    QSize size(mUnitWidthInt, mUnitHeightInt);
    size.scale(inner.size(), Qt::KeepAspectRatio);
    QRect grid(QPoint(0, 0), size);
    grid.moveBottomRight(unit.bottomRight());
    return grid;
}

// Converts a row's start and extent in unit measures to pixels in the grid. With a grid 600 pixels
// wide and a unit width of 1200 the scale is 0.5, so a cell starting at 100 with extent 400 lies
// 50 pixels from the left and is 200 wide. A row lacking one of the four fields gets a null
// rectangle.
QRect ZAVLoadUnitView::readCellGeometry(int row) const
{
    auto *table = qobject_cast<ZAVGenericTableModel *>(model());
    if (!table)
        return QRect();
    double values[4] = {0, 0, 0, 0};
    const char *const fields[4] = {"LDXSTP", "LDYSTP", "LDXEXP", "LDYEXP"};
    for (int i = 0; i < 4; ++i) {
        const QVariant value = table->getTextValueByFieldName(QString::fromLatin1(fields[i]), row);
        if (!value.isValid())
            return QRect();
        // Text that is no number counts as 0 here; only an invalid value rejects the row.
        values[i] = value.toString().trimmed().toDouble();
    }
    // Written as a negated comparison so that a value that is not a number is refused too, before
    // it becomes the divisor below.
    if (!(mUnitWidth > 0.0) || !(mUnitHeight > 0.0))
        return QRect();
    const QRect grid = gridRect();
    // One factor serves both axes, since gridRect keeps the unit's proportions.
    const double scale = grid.width() / mUnitWidth;
    auto map = [&](double x, double y) {
        return mYAxisUp ? QPointF(grid.left() + scale * x, grid.bottom() - scale * y)
                        : QPointF(grid.left() + scale * x, grid.top() + scale * y);
    };
    // With the y axis upwards the second corner lies above the first, which would give a negative
    // height; normalized() puts the corners in order.
    const QRectF mapped = QRectF(map(values[0], values[1]), map(values[0] + values[2], values[1] + values[3])).normalized();
    return QRect(qRound(mapped.x()), qRound(mapped.y()), qRound(mapped.width()), qRound(mapped.height()));
}

// Hands out the cached areas by row index. The optional outputs are left untouched when there is
// no model.
QList<QPainterPath> ZAVLoadUnitView::cellShapes(QPainterPath *freeArea, QPainterPath *outerArea) const
{
    if (!model())
        return QList<QPainterPath>();
    ensureShapes();
    if (freeArea)
        *freeArea = mShapeCache.freeArea;
    if (outerArea)
        *outerArea = mShapeCache.outerArea;
    return mShapeCache.shapes;
}

// Rebuilds the shape cache if it is out of date and otherwise costs only a few comparisons. It
// calls gridRect and readCellGeometry, so neither may ask for the cached shapes, or the calls
// would not end.
void ZAVLoadUnitView::ensureShapes() const
{
    if (!model())
        return;
    // Shapes only change with the geometry, the data or the size: a paint and every mouse move
    // reuse them until then.
    const QSize size = viewport()->size();
    // The font belongs to the key because the header's height pushes the grid down; a resize or a
    // font change is noticed here without anybody calling invalidateShapes.
    if (!mShapeCache.valid || mShapeCache.size != size || mShapeCache.generation != mGeneration
        || mShapeCache.font != font()) {
        ShapeCache cache;
        cache.size = size;
        cache.font = font();
        cache.generation = mGeneration;
        const int rows = model()->rowCount();
        QList<QRect> rects;
        QRect united;
        // The cells are axis-aligned integer rectangles: region arithmetic gives the same areas as
        // path arithmetic, at a fraction of the cost for many cells.
        QRegion cells;
        cache.selectionColumns.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            cache.selectionColumns << selectionColumn(row);
            const QRect rect = readCellGeometry(row);
            // Every row gets an entry, null ones included, because all lists of the cache are
            // indexed by row.
            rects << rect;
            if (rect.isNull())
                continue;
            united = united.isNull() ? rect : united.united(rect);
            cells += rect;
        }
        cache.rects = rects;
        cache.grid = gridRect();
        const QRegion grid(cache.grid);
        // The outer area is the grid outside the rectangle around all cells, the free area the
        // grid outside each single cell. With cells at 10 to 40 and 60 to 90 in one line, the gap
        // between them is free but not outer.
        const QRegion outer = grid.subtracted(united.isNull() ? QRegion() : QRegion(united));
        const QRegion free = grid.subtracted(cells);
        cache.freeArea.addRegion(free);
        cache.outerArea.addRegion(outer);
        for (const QRect &rect : free)
            cache.freeRects << rect;
        for (const QRect &rect : outer)
            cache.outerRects << rect;
        // paintEvent moves the free and the outer area up and left as it stacks its layers, so
        // they cover the right and bottom edges of the cells. Cutting the moved areas away leaves
        // the part of a cell that stays visible, which the hand cursor and the selection go by.
        const QRegion freeMoved = free.translated(-mInnerStep, -mInnerStep);
        const QRegion outerMoved = outer.translated(1 - mDepth, 1 - mDepth);
        for (const QRect &rect : qAsConst(rects)) {
            QPainterPath shape;
            QRegion region;
            if (!rect.isNull()) {
                region = QRegion(rect).subtracted(freeMoved).subtracted(outerMoved);
                shape.addRegion(region);
            }
            cache.shapes << shape;
            cache.shapeRegions << region;
        }

        // What a paint draws of each cell: read once here, not per paint.
        auto *table = qobject_cast<ZAVGenericTableModel *>(model());
        cache.cells.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            ShapeCache::CellPaint paint;
            // Text, picture and fill are placed in the bounds of the visible part, not in the full
            // rectangle, so the layers do not cover them.
            const QRectF bounds = cache.shapes.at(row).boundingRect();
            paint.cell = QRect(qRound(bounds.x()), qRound(bounds.y()), qRound(bounds.width()), qRound(bounds.height()));
            // An empty or unknown colour name gives an invalid QColor, and the cell then takes the
            // outer colour.
            QColor colour = table ? QColor(cellRawText(table, QStringLiteral("BC"), row)) : QColor();
            if (!colour.isValid())
                colour = mOuterColor;
            // The gradient runs across the whole grid and not across the cell, so the light falls
            // evenly over neighbouring cells. A factor below 100 makes darker() return a lighter
            // colour, which puts the light at the top left.
            QLinearGradient gradient(cache.grid.topLeft(), cache.grid.bottomRight());
            gradient.setStops({{0.0, colour.darker(75)}, {1.0, colour}});
            paint.brush = QBrush(gradient);
            // The cell within the grid (the intersection of the two as paths).
            paint.fill = cache.grid.intersected(paint.cell);
            paint.textColour = textColorFor(colour);
            cache.cells << paint;
        }

        // The hit-test grid: about one bucket per cell (at most 64 x 64) over the rectangles
        // that can hold a point; a move or indexAt then tests the few rows of one bucket.
        QRect reach;
        int reaching = 0;
        for (const QRect &rect : qAsConst(rects)) {
            if (rect.isEmpty())
                continue;
            // One pixel more to the right and below than the cell. The bucket indexes further down
            // also use right + 1 and bottom + 1, and this keeps them inside the grid of buckets.
            reach = reach.united(rect.adjusted(0, 0, 1, 1));
            ++reaching;
        }
        if (reaching > 0) {
            // Ten cells give ceil(sqrt(10)) = 4, so 4 by 4 buckets; 5000 cells would give 71 and
            // are held at 64.
            const int side = qBound(1, int(std::ceil(std::sqrt(double(reaching)))), 64);
            cache.hitBounds = reach;
            cache.hitColumns = side;
            cache.hitRows = side;
            // Rounds the width up, so that the last pixel still falls into the last bucket: 101
            // pixels in 2 buckets give (100 + 2) / 2 = 51, and pixel 100 lands in bucket 1. The
            // result is at least 1, which hitCandidates relies on when it divides.
            cache.hitBucketWidth = (qint64(reach.right()) - reach.left() + side) / side;
            cache.hitBucketHeight = (qint64(reach.bottom()) - reach.top() + side) / side;
            cache.hitBuckets.resize(side * side);
            for (int row = 0; row < rects.size(); ++row) {
                const QRect &rect = rects.at(row);
                if (rect.isEmpty())
                    continue;
                const int left = int((qint64(rect.left()) - reach.left()) / cache.hitBucketWidth);
                const int right = int((qint64(rect.right()) + 1 - reach.left()) / cache.hitBucketWidth);
                const int top = int((qint64(rect.top()) - reach.top()) / cache.hitBucketHeight);
                const int bottom = int((qint64(rect.bottom()) + 1 - reach.top()) / cache.hitBucketHeight);
                // A cell is entered in every bucket it touches. Rows are added in ascending order,
                // so the first match in a bucket is also the lowest row.
                for (int y = top; y <= bottom; ++y) {
                    for (int x = left; x <= right; ++x)
                        cache.hitBuckets[y * side + x] << row;
                }
            }
        }
        cache.valid = true;
        // The cache is replaced only when it is complete. The texts are sized to the cells, so new
        // shapes always invalidate them as well.
        mShapeCache = cache;
        mTextCache.valid = false;
    }
}

// Drops the caches but schedules no repaint. The new generation number makes the shape cache
// stale, and the next ensureShapes or paint does the work.
void ZAVLoadUnitView::invalidateShapes()
{
    ++mGeneration;
    mShapeCache.valid = false;
    mTextCache.valid = false;
}

void ZAVLoadUnitView::setModel(QAbstractItemModel *newModel)
{
    // Setting the same model again must not connect the signals twice.
    if (newModel == model())
        return;
    // The old model may live on, as the full-screen copy and the main view share one, so its
    // signals are released one by one. Whatever is connected below needs its counterpart here.
    if (model()) {
        disconnect(model(), &QAbstractItemModel::dataChanged, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::modelReset, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::layoutChanged, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::rowsInserted, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::rowsRemoved, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::columnsInserted, this, &ZAVLoadUnitView::invalidateShapes);
        disconnect(model(), &QAbstractItemModel::columnsRemoved, this, &ZAVLoadUnitView::invalidateShapes);
    }
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        // A changed cell may move or recolour it; any change starts the shapes and texts anew.
        connect(newModel, &QAbstractItemModel::dataChanged, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::modelReset, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::rowsInserted, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::columnsInserted, this, &ZAVLoadUnitView::invalidateShapes);
        connect(newModel, &QAbstractItemModel::columnsRemoved, this, &ZAVLoadUnitView::invalidateShapes);
    }
    invalidateShapes();
}

// The lens sits directly to the right of the grid, level with its top. Without a model nothing is
// cached, so the grid is computed directly.
QRect ZAVLoadUnitView::lensRect() const
{
    // Asked on every mouse move: the grid of the current shapes where there are any.
    ensureShapes();
    const QRect grid = model() ? mShapeCache.grid : gridRect();
    return QRect(QPoint(grid.right() + 1, grid.top()), mLensPixmap.size());
}

// The index that stands for a cell: its row in the AUSW column, where the selection mark is kept.
// It is invalid when the model is no such table or lacks the column.
QModelIndex ZAVLoadUnitView::selectionIndex(int row) const
{
    const int column = selectionColumn(row);
    return column < 0 ? QModelIndex() : model()->index(row, column);
}

int ZAVLoadUnitView::selectionColumn(int row) const
{
    auto *table = qobject_cast<ZAVGenericTableModel *>(model());
    return table ? table->mapFieldNameToColumnIndex(QStringLiteral("AUSW"), row) : -1;
}

// Rows whose rectangle may hold the point, or null when none can. The caller has to run
// ensureShapes first, as this only reads the cache, and must still test each row, since a bucket
// is coarser than a cell.
const QVector<int> *ZAVLoadUnitView::hitCandidates(const QPoint &point) const
{
    const ShapeCache &cache = mShapeCache;
    if (!cache.valid || cache.hitBuckets.isEmpty() || !cache.hitBounds.contains(point))
        return nullptr;
    const int x = int((qint64(point.x()) - cache.hitBounds.left()) / cache.hitBucketWidth);
    const int y = int((qint64(point.y()) - cache.hitBounds.top()) / cache.hitBucketHeight);
    return &cache.hitBuckets.at(y * cache.hitColumns + x);
}

// Any column of a row gives the same rectangle, because a whole row is one cell on the screen.
// While mFollowingHover is set the answer is null, which keeps the base class from repainting
// hovered cells.
QRect ZAVLoadUnitView::visualRect(const QModelIndex &index) const
{
    if (mFollowingHover || !model() || index.row() < 0 || index.column() < 0)
        return QRect();
    // Asked for the old and the new hover cell on every mouse move: served from the cell
    // rectangles of the current shapes, which readCellGeometry gave when they were made.
    ensureShapes();
    const QList<QRect> &rects = mShapeCache.rects;
    return index.row() < rects.size() ? rects.at(index.row()) : readCellGeometry(index.row());
}

// The unit is scaled into the viewport, so there is nothing to scroll to, and both offsets below
// stay 0.
void ZAVLoadUnitView::scrollTo(const QModelIndex &, ScrollHint) {}

// Works with the full cell rectangles, also where a raised layer covers an edge. The index always
// lies in the AUSW column, whichever point of the cell was hit.
QModelIndex ZAVLoadUnitView::indexAt(const QPoint &point) const
{
    if (!model())
        return QModelIndex();
    // The cell rectangles of the current shapes (the same readCellGeometry gives), computed once;
    // the first row in order whose rectangle holds the point answers.
    ensureShapes();
    const QVector<int> *candidates = hitCandidates(point);
    if (!candidates)
        return QModelIndex();
    const QList<QRect> &rects = mShapeCache.rects;
    for (int row : *candidates) {
        if (rects.at(row).contains(point)) {
            const int column = mShapeCache.selectionColumns.value(row, -1);
            // The first row that holds the point decides even if it has no AUSW column; cells
            // beneath it are not tried.
            return column < 0 ? QModelIndex() : model()->index(row, column);
        }
    }
    return QModelIndex();
}

// An invalid index tells the base class that the keyboard moves nowhere.
QModelIndex ZAVLoadUnitView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

int ZAVLoadUnitView::horizontalOffset() const
{
    return 0;
}

int ZAVLoadUnitView::verticalOffset() const
{
    return 0;
}

bool ZAVLoadUnitView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

// The base class repaints this region when the selection changes. It is empty, so setSelection has
// to update the viewport itself.
QRegion ZAVLoadUnitView::visualRegionForSelection(const QItemSelection &) const
{
    return QRegion();
}

// Called by the base class while the mouse selects. The first pick counts: once anything is
// selected, further calls do nothing, so one display is not requested twice with different cells.
void ZAVLoadUnitView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || selectionModel()->hasSelection() || command == QItemSelectionModel::NoUpdate)
        return;
    const QList<QPainterPath> shapes = cellShapes(nullptr, nullptr);
    QModelIndex index;
    for (const QPainterPath &shape : shapes) {
        // The whole rectangle has to lie in the visible part of one cell; a click on an edge
        // covered by a layer selects nothing, although indexAt would find the cell there.
        if (shape.contains(QRectF(rect))) {
            index = indexAt(rect.topLeft());
            break;
        }
    }
    if (index.isValid()) {
        selectionModel()->select(QItemSelection(index, index), command);
        // The mark goes into the model before the request is emitted, because appendObjectData
        // collects the data to send from the same container.
        model()->setData(index, (command & QItemSelectionModel::Select) ? QStringLiteral("1") : QStringLiteral(" "),
                         Qt::EditRole);
        emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    }
    viewport()->update();
}

// --- mouse ---------------------------------------------------------------------------------------------

void ZAVLoadUnitView::mouseMoveEvent(QMouseEvent *event)
{
    // Sets the cursor before the base class handles the move. Only the main view does so, since
    // the full-screen copy offers nothing to pick.
    if (mMainView) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (selectionMode() != QAbstractItemView::NoSelection && model()) {
            ensureShapes();
            const QVector<QRegion> &regions = mShapeCache.shapeRegions;
            // Tests the visible regions and not the rectangles, so the hand appears only where
            // setSelection would accept a click.
            if (const QVector<int> *candidates = hitCandidates(event->pos())) {
                for (int row : *candidates) {
                    if (row >= regions.size())
                        break;
                    if (regions.at(row).contains(event->pos())) {
                        shape = Qt::PointingHandCursor;
                        break;
                    }
                }
            }
        }
        if (shape != Qt::PointingHandCursor && lensRect().contains(event->pos()))
            shape = Qt::PointingHandCursor;
        // Sets the cursor only on a change. The attribute is checked too, because a view without a
        // cursor of its own reports the inherited one, which may happen to have the right shape.
        if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != shape)
            setCursor(shape);
    }
    // The view draws nothing for the hovered cell (no delegate, no hover state in the paint):
    // while the base class follows a move without a button, the old and the new hover cell get
    // no rectangle, so no repaint is scheduled that would change no pixel.
    const bool following = mFollowingHover;
    // With a button held the base class still gets the real rectangles. The former value is put
    // back afterwards, so a call nested in another suppressed event does not end the suppression
    // early.
    mFollowingHover = event->buttons() == Qt::NoButton;
    QAbstractItemView::mouseMoveEvent(event);
    mFollowingHover = following;
}

bool ZAVLoadUnitView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        // The base class follows the hover index here too; as for moves, nothing to repaint.
        const bool following = mFollowingHover;
        mFollowingHover = true;
        const bool done = QAbstractItemView::viewportEvent(event);
        mFollowingHover = following;
        return done;
    }
    default:
        return QAbstractItemView::viewportEvent(event);
    }
}

bool ZAVLoadUnitView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The view asks on every mouse move whether the move starts an editor; a move never does
    // here (no persistent editors, no delegate that takes moves), and answering costs the
    // view's full item options per move.
    if (trigger == NoEditTriggers && event && event->type() == QEvent::MouseMove)
        return false;
    return QAbstractItemView::edit(index, trigger, event);
}

// In the full-screen copy a release closes the dialog and thereby ends the exec() in
// showPicturePopup. In the main view it opens that dialog, from the lens or, when nothing can be
// selected, from anywhere on the grid.
void ZAVLoadUnitView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mMainView) {
        if (mPopup)
            mPopup->accept();
        return;
    }
    if (lensRect().contains(event->pos())
        || (selectionMode() == QAbstractItemView::NoSelection && gridRect().contains(event->pos())))
        showPicturePopup();
}

// --- drawing ---------------------------------------------------------------------------------------------

QList<QColor> ZAVLoadUnitView::darkerRamp(const QColor &colour, int a, int b, int n)
{
    // Spreads n factors evenly from the smaller to the larger one and darkens the colour by each.
    // For 100, 200 and n = 4 the whole-number step is 33, giving 100, 133 and 166; the last is set
    // to 200 exactly, so rounding does not lose the end. With n = 1 only the smaller factor is
    // used.
    QList<QColor> ramp;
    if (n < 1)
        return ramp;
    const int lo = qMin(a, b);
    const int hi = qMax(a, b);
    for (int k = 0; k < n; ++k) {
        int factor = lo;
        if (k == n - 1 && n >= 2)
            factor = hi;
        else if (k > 0)
            factor = lo + k * ((hi - lo) / (n - 1));
        ramp << colour.darker(factor);
    }
    return ramp;
}

// Chooses the texts and a font size per band. All cells share the sizes, so the tightest cell
// decides. Text B belongs to the upper band and text A to the lower one; the single-text modes use
// B over the full height and leave A empty.
ZAVLoadUnitView::CellTexts ZAVLoadUnitView::prepareCellTexts(const QList<QPainterPath> &shapes) const
{
    CellTexts texts;
    auto *table = qobject_cast<ZAVGenericTableModel *>(model());
    if (!table)
        return texts;
    int smallest = 0xFFFFFF;
    for (const QPainterPath &shape : shapes)
        smallest = qMin(smallest, int(shape.boundingRect().height()));
    QFont font = this->font();
    int &bandA = texts.bandA;
    int &bandB = texts.bandB;
    QStringList &textsA = texts.textsA;
    QStringList &textsB = texts.textsB;
    int &sizeA = texts.sizeA;
    int &sizeB = texts.sizeB;
    int &flagsA = texts.flagsA;
    int &flagsB = texts.flagsB;
    // A font set by point size reports a pixel size of -1. The value here is only a start, as
    // prepareBandTexts sets the point size found by the search.
    if (font.pixelSize() <= 0)
        font.setPixelSize(1);
    font.setStyleStrategy(QFont::PreferAntialias);
    // The 6 pixels are the 3 kept free on each side in prepareBandTexts; the two places have to
    // match, or a text measured as fitting would be cut.
    auto cellWidth = [&shapes](int row) { return int(shapes.at(row).boundingRect().width() - 6); };
    auto fit = [&](const QString &text, int row, int height, int flags, QRect *bounds) {
        return GetDuravo()->getMaxFontPointSize(text, font, height, cellWidth(row), flags, bounds);
    };
    if (mContentFlags & ShowTexts) {
        // Shares of the lowest cell's height: at 50 pixels the lower band gets 10, and the upper
        // one 25, or 10 when a picture needs the 30 pixels between them.
        bandA = int((smallest / 100.0) * 20.0);
        bandB = (mContentFlags & ShowPictures) ? int((smallest / 100.0) * 20.0) : int((smallest / 100.0) * 50.0);
        flagsA = Qt::AlignLeft;
        flagsB = (mContentFlags & ShowPictures) ? int(Qt::AlignLeft) : int(Qt::AlignLeft | Qt::TextWordWrap);
        for (int row = 0; row < shapes.size(); ++row) {
            const QString a = cellDisplayText(table, QStringLiteral("BMEN"), row) + QLatin1Char(' ')
                              + cellDisplayText(table, QStringLiteral("BMEN_ME"), row);
            QRect bounds;
            const int size = fit(a, row, bandA, flagsA, &bounds);
            // A smaller size also shrinks the band to the height of that text, so the rows that
            // follow are measured against the reduced band.
            if (size < sizeA) {
                sizeA = size;
                bandA = bounds.height();
            }
            QString b = cellRawText(table, QStringLiteral("LDCELL"), row);
            const QString cellText = cellRawText(table, QStringLiteral("TEXT"), row);
            if (!cellText.isEmpty())
                b += QStringLiteral(" - ") + cellText;
            if (mContentFlags & OwnTopBandSize) {
                QRect boundsB;
                const int sizeOfB = fit(b, row, bandB, flagsB, &boundsB);
                if (sizeOfB < sizeB) {
                    sizeB = sizeOfB;
                    bandB = boundsB.height();
                }
            } else {
                sizeB = sizeA;
            }
            textsA << a;
            textsB << b;
        }
    } else if (mContentFlags & QuantityOnly) {
        bandB = smallest;
        flagsB = Qt::AlignHCenter | Qt::AlignVCenter;
        const QString point = QLocale::system().decimalPoint();
        // Matches zeros at the end of the number, with the decimal point if nothing else follows
        // it; a unit behind the number does not disturb. With a comma as decimal point "12,500"
        // becomes "12,5" and "12,000" becomes "12".
        const QRegularExpression zeros(QLatin1Char('(') + QRegularExpression::escape(point)
                                       + QStringLiteral("0+|0+)(?=\\D*$)"));
        for (int row = 0; row < shapes.size(); ++row) {
            QString b;
            const QVariant raw = table->getTextValueByFieldName(QStringLiteral("BMEN"), row);
            bool number = false;
            const double quantity = raw.toString().trimmed().toDouble(&number);
            // Only a number above zero is shown. The other rows still add an empty text, so that
            // the list stays aligned with the rows.
            if (raw.isValid() && number && quantity > 0) {
                b = cellDisplayText(table, QStringLiteral("BMEN"), row);
                // Without this test a whole number would lose its own zeros, and 100 would turn
                // into 1.
                if (b.contains(point))
                    b.remove(zeros);
                QRect bounds;
                sizeB = qMin(sizeB, fit(b, row, bandB, flagsB, &bounds));
            }
            textsB << b;
        }
    } else if (mContentFlags & TextOnly) {
        bandB = smallest;
        flagsB = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
        for (int row = 0; row < shapes.size(); ++row) {
            const QString b = cellRawText(table, QStringLiteral("TEXT"), row);
            if (!b.isEmpty()) {
                QRect bounds;
                sizeB = qMin(sizeB, fit(b, row, bandB, flagsB, &bounds));
            }
            textsB << b;
        }
    }

    texts.font = font;
    return texts;
}

QColor ZAVLoadUnitView::textColorFor(const QColor &cellColour)
{
    // Weights the channels by how bright they appear. Pure red gives 299 * 255 / 1000 = 76 and
    // white text, pure green gives 149 and black text.
    const double luminance =
        (299.0 * cellColour.red() + 587.0 * cellColour.green() + 114.0 * cellColour.blue()) / 1000.0;
    return luminance < 127 ? QColor(Qt::white) : QColor(Qt::black);
}

// Lays the text out once so that draw() can repeat it cheaply. Where the layout is not built,
// mLayout stays null and draw() falls back to QPainter::drawText with the font, flags and
// rectangle stored here; so those are set before the early returns.
void ZAVLoadUnitView::BandText::prepare(const QString &text, const QFont &font, const QFont &deviceFont,
                                        const QRect &rect, int flags, Qt::LayoutDirection direction)
{
    mLayout.reset();
    mLinePositions.clear();
    mRect = QRectF(rect);
    mClip = false;
    mText = text;
    mFont = font;
    mFlags = flags;
    if (text.isEmpty())
        return;
    constexpr int kKeptFlags = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    if ((flags & ~kKeptFlags) || direction == Qt::RightToLeft || deviceFont.underline() || deviceFont.overline()
        || deviceFont.strikeOut() || text.contains(QChar(ushort(0x9c))))
        return;

    // The steps QPainter::drawText takes for these flags: carriage returns and tabs become
    // spaces, line feeds line separators; lines are laid out at whole pixels, the last one the
    // one that reaches the bottom of the rectangle.
    QString shown = text;
    for (QChar &c : shown) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    auto layout = std::make_shared<QTextLayout>(shown, deviceFont);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Without word wrap the line is made so wide that only a line separator in the text can start
    // a new one.
    const qreal lineWidth = (flags & Qt::TextWordWrap) ? qMax<qreal>(0, mRect.width()) : qreal(0x01000000);
    const qreal leading = QFontMetricsF(deviceFont).leading();
    // Starts at minus the leading because the loop adds it before each line; the first line
    // therefore begins at 0.
    qreal height = -leading;
    qreal width = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        height += leading;
        // Rounding up puts each line on a whole pixel: after a first line of 13.4 without leading
        // the second starts at 14.
        height = qCeil(height);
        line.setPosition(QPointF(0., height));
        height += line.ascent() + line.descent();
        width = qMax(width, line.naturalTextWidth());
        if (height >= mRect.height())
            break;
    }
    layout->endLayout();

    qreal top = 0;
    if (flags & Qt::AlignVCenter)
        top = (mRect.height() - height) / 2;
    qreal left = 0;
    if (flags & Qt::AlignHCenter)
        left = (mRect.width() - width) / 2;
    // Clipping needs a save and restore of the painter on each draw, so it is requested only when
    // the text really leaves its rectangle.
    mClip = !mRect.contains(QRectF(mRect.x() + left, mRect.y() + top, width, height));
    for (int i = 0; i < layout->lineCount(); ++i) {
        // Each line is centred by its own width. The vertical position within the block is not
        // added here, as the line already carries it from setPosition.
        const qreal x = (flags & Qt::AlignHCenter) ? (mRect.width() - layout->lineAt(i).horizontalAdvance()) / 2 : 0;
        mLinePositions << QPointF(mRect.x() + x, mRect.y() + top);
    }
    mLayout = layout;
}

// Colour is not part of the stored layout: the text takes the pen the caller has set, and without
// a pen nothing is drawn.
void ZAVLoadUnitView::BandText::draw(QPainter *painter) const
{
    if (mText.isEmpty() || painter->pen().style() == Qt::NoPen)
        return;
    if (!mLayout) {
        painter->setFont(mFont);
        painter->drawText(mRect, mFlags, mText);
        return;
    }
    if (mClip) {
        painter->save();
        painter->setClipRect(mRect, Qt::IntersectClip);
    }
    for (int i = 0; i < mLinePositions.size(); ++i)
        mLayout->lineAt(i).draw(painter, mLinePositions.at(i));
    if (mClip)
        painter->restore();
}

// Lays out both texts of every cell for the painter's device. It expects current shapes and texts,
// so paintEvent calls it last of the preparing steps.
void ZAVLoadUnitView::prepareBandTexts(QPainter *painter) const
{
    const CellTexts &texts = mTextCache.texts;
    QFont fontA = texts.font;
    // A size below 1 is not valid for setPointSize, and the search may end there for very small
    // cells.
    fontA.setPointSize(qMax(1, texts.sizeA));
    QFont fontB = texts.font;
    fontB.setPointSize(qMax(1, texts.sizeB));
    // The fonts as the painter holds them after setFont: resolved for its device.
    painter->save();
    painter->setFont(fontA);
    const QFont deviceA = painter->font();
    painter->setFont(fontB);
    const QFont deviceB = painter->font();
    painter->restore();
    const Qt::LayoutDirection direction = painter->layoutDirection();

    const QVector<ShapeCache::CellPaint> &cells = mShapeCache.cells;
    mTextCache.bandsA.resize(cells.size());
    mTextCache.bandsB.resize(cells.size());
    for (int row = 0; row < cells.size(); ++row) {
        const QRect &cell = cells.at(row).cell;
        // Both bands keep 3 pixels free at the sides. B runs down from the top edge, A up from the
        // bottom edge, each as high as prepareCellTexts decided.
        const QRect box(QPoint(cell.left() + 3, cell.top()), QPoint(cell.right() - 3, cell.bottom()));
        // value(row) gives an empty text where a mode fills no list, as for A in the single-text
        // modes, and an empty text draws nothing.
        mTextCache.bandsB[row].prepare(texts.textsB.value(row), fontB, deviceB,
                                       QRect(QPoint(box.left(), cell.top()), QPoint(box.right(), cell.top() + texts.bandB)),
                                       texts.flagsB, direction);
        mTextCache.bandsA[row].prepare(
            texts.textsA.value(row), fontA, deviceA,
            QRect(QPoint(box.left(), cell.bottom() - texts.bandA), QPoint(box.right(), cell.bottom())), texts.flagsA,
            direction);
    }
    // Remembered so that paintEvent can tell when the view is painted for another resolution or
    // text direction and the layouts no longer fit.
    mTextCache.dpiX = painter->device()->logicalDpiX();
    mTextCache.dpiY = painter->device()->logicalDpiY();
    mTextCache.direction = direction;
    mTextCache.bandsValid = true;
}

// Builds the box from the bottom up: first the cells with pictures and texts, then mDepth layers
// of the free areas around them, each one pixel further up and left. At mInnerStep the stack
// changes from the free area to the outer one, which leaves the area between the cells lower than
// the border. The header comes last.
void ZAVLoadUnitView::paintEvent(QPaintEvent *)
{
    auto *table = qobject_cast<ZAVGenericTableModel *>(model());
    if (!table)
        return;
    QPainter painter(viewport());
    // Shapes, cell fills and colours, and the laid-out texts are kept until the data, the size
    // or the font change: a paint only draws them.
    const QList<QPainterPath> shapes = cellShapes(nullptr, nullptr);
    const QRect grid = mShapeCache.grid;
    const QVector<ShapeCache::CellPaint> &cells = mShapeCache.cells;
    // This has to follow cellShapes, which invalidates the texts whenever it makes new shapes. New
    // texts in turn require new layouts.
    if (!mTextCache.valid || mTextCache.font != this->font()) {
        mTextCache.texts = prepareCellTexts(shapes);
        mTextCache.font = this->font();
        mTextCache.valid = true;
        mTextCache.bandsValid = false;
    }
    const bool drawTexts = mContentFlags & (ShowTexts | QuantityOnly | TextOnly);
    if (drawTexts
        && (!mTextCache.bandsValid || mTextCache.dpiX != painter.device()->logicalDpiX()
            || mTextCache.dpiY != painter.device()->logicalDpiY() || mTextCache.direction != painter.layoutDirection()))
        prepareBandTexts(&painter);

    // One shade for each layer below the top one, darkest first after the reversal: a depth of 5
    // gives the factors 200, 166, 133 and 100, so the sides get lighter towards the top.
    QList<QColor> shadow = darkerRamp(QColor(QStringLiteral("#a6a6a6")), 100, 200, mDepth - 1);
    std::reverse(shadow.begin(), shadow.end());

    // The depth layers: the free area and the outer area of the grid, each drawn several times,
    // moved up and left by one pixel at a time.
    const QVector<QRect> *layer = nullptr;
    int layerOffset = 0;
    QVector<QRect> moved;
    // Draws the current area moved by layerOffset. The cached rectangles stay as they are; moved
    // is a buffer reused from layer to layer.
    auto drawLayer = [&]() {
        if (!layer || layer->isEmpty())
            return;
        if (layerOffset == 0) {
            painter.drawRects(layer->constData(), layer->size());
            return;
        }
        moved.resize(layer->size());
        for (int k = 0; k < layer->size(); ++k)
            moved[k] = layer->at(k).translated(-layerOffset, -layerOffset);
        painter.drawRects(moved.constData(), moved.size());
    };

    painter.save();
    painter.setPen(Qt::NoPen);
    QBrush brush(Qt::NoBrush);

    for (int i = 0; i < mDepth; ++i) {
        if (i == mDepth - 1) {
            // The topmost layer is the visible face of the border, so it takes the outer colour
            // instead of a shade.
            QLinearGradient outer(grid.left() - mDepth, grid.top() - mDepth, grid.right() - mDepth,
                                  grid.bottom() - mDepth);
            outer.setColorAt(0, mOuterColor.darker(75));
            outer.setColorAt(1, mOuterColor.darker(110));
            brush = QBrush(outer);
        } else if (i == mInnerStep) {
            QLinearGradient inner(grid.left() - 2, grid.top() - 2, grid.right() - 2, grid.bottom() - 2);
            inner.setColorAt(0, mInnerColor.darker(75));
            inner.setColorAt(1, mInnerColor.darker(110));
            painter.setPen(Qt::NoPen);
            painter.setBrush(inner);
            // The top face of the free area between the cells, in the inner colour. From here on
            // that area does not rise any further.
            drawLayer();
            // The pattern for selected cells comes after the free layers are finished. The shapes
            // already leave out what the layers cover, so it does not spill over the raised edges.
            if (selectionModel()->hasSelection()) {
                for (int row = 0; row < shapes.size(); ++row) {
                    const int column = mShapeCache.selectionColumns.value(row, -1);
                    if (column < 0)
                        continue;
                    const QModelIndex index = model()->index(row, column);
                    if (index.isValid() && selectionModel()->isSelected(index)) {
                        painter.setBrush(QBrush(Qt::white, Qt::Dense3Pattern));
                        painter.drawPath(shapes.at(row));
                    }
                }
            }
            // The rest of the stack is the outer area alone. This step also draws its first layer
            // through the common drawLayer call below.
            layer = &mShapeCache.outerRects;
            layerOffset = 2;
            brush = QBrush(shadow.value(2));
        } else if (i == 0) {
            layer = &mShapeCache.freeRects;
            layerOffset = 0;
            if (mMainView)
                painter.drawPixmap(grid.right() + 1, grid.top(), mLensPixmap);

            const CellTexts &texts = mTextCache.texts;
            const bool textAntialiasing = painter.testRenderHint(QPainter::TextAntialiasing);
            if (drawTexts)
                painter.setRenderHint(QPainter::TextAntialiasing, true);
            // Cells.
            for (int row = 0; row < shapes.size() && row < cells.size(); ++row) {
                const ShapeCache::CellPaint &paint = cells.at(row);
                const QRect &cell = paint.cell;
                painter.setPen(Qt::NoPen);
                painter.setBrush(paint.brush);
                painter.drawRect(paint.fill);

                // mPicturesReady turns true only after the last web answer, so the pictures of all
                // cells appear together.
                if (mPicturesReady && (mContentFlags & ShowPictures) && row < mCellPictures.size()
                    && !mCellPictures.at(row).isNull()) {
                    // The picture gets the height left between the two text bands and 3 pixels of
                    // space on each side, and it is never distorted.
                    const QPixmap picture = mCellPictures.at(row).scaled(
                        QSize(cell.width() - 6, cell.height() - (texts.bandA + texts.bandB)), Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
                    QRect place(QPoint(0, 0), picture.size());
                    place.moveCenter(QPoint((cell.left() + cell.right()) / 2, (cell.top() + cell.bottom()) / 2));
                    painter.drawPixmap(place.topLeft(), picture);
                }
                if (drawTexts) {
                    painter.setPen(paint.textColour);
                    mTextCache.bandsB.at(row).draw(&painter);
                    mTextCache.bandsA.at(row).draw(&painter);
                }
            }
            // The hint was changed for the texts only; the layers are drawn with the setting found
            // before.
            painter.setRenderHint(QPainter::TextAntialiasing, textAntialiasing);
            brush = QBrush(shadow.value(0));
        } else {
            brush = QBrush(shadow.value(i));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        drawLayer();
        ++layerOffset;
    }
    painter.restore();

    if (!mHeaderText.isEmpty()) {
        painter.save();
        painter.setFont(this->font());
        painter.drawText(headerRect(), mHeaderFlags, mHeaderText);
        painter.restore();
    }
}

// --- cell pictures and pop-up ----------------------------------------------------------------------------

void ZAVLoadUnitView::requestCellPicture()
{
    // Fills mCellPictures with one entry per row from three kinds of source: Base64 image data, a
    // picture known to createPixmap, or an address to load. Only the last one has to wait for
    // answers.
    mCellPictures.clear();
    mPendingPictures.clear();
    const int rows = mDataContainer ? mDataContainer->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        QPixmap picture;
        const QString source = cellRawText(mDataContainer, QStringLiteral("Picture"), row);
        // A trailing equals sign, the padding of Base64, marks the value as the image data itself.
        if (source.endsWith(QLatin1Char('='))) {
            picture.loadFromData(QByteArray::fromBase64(source.toLatin1()));
        } else if (!source.isEmpty() && PictureNameCheck::checkAndLog(source, objectName(), kLoadUnitModule)) {
            picture = GetDuravo()->createPixmap(source, QString());
            if (picture.isNull()) {
                QUrl url(source);
                if (url.isValid() && mWebAccess) {
                    // The connections are made once, and only if a picture really has to be
                    // loaded. They are queued, so an answer cannot remove entries from
                    // mPendingPictures while the loop at the end still walks through it.
                    if (!mWebAccessConnected) {
                        connect(mWebAccess, &WebAccess::signalDataReceived, this, &ZAVLoadUnitView::slotIncomingFile,
                                Qt::QueuedConnection);
                        connect(mWebAccess, &WebAccess::signalError, this, &ZAVLoadUnitView::slotRequestError,
                                Qt::QueuedConnection);
                        mWebAccessConnected = true;
                    }
                    // The resolved address is the key by which the slots recognise the answer, so
                    // the same one has to be stored and requested.
                    url = mWebAccess->resolveUrl(url);
                    mPendingPictures.insert(url, row);
                }
            }
        }
        // A null picture is added as well, because the list is indexed by row.
        mCellPictures << picture;
    }
    if (mPendingPictures.isEmpty()) {
        mPicturesReady = true;
        return;
    }
    for (auto it = mPendingPictures.cbegin(); it != mPendingPictures.cend(); ++it)
        mWebAccess->requestFile(it.key(), QUuid::createUuid(), QNetworkRequest::PreferCache);
}

// Called after each answer, good or bad. When nothing is pending any more, the pictures are
// released for painting.
void ZAVLoadUnitView::finishPictureAnswer()
{
    if (mPendingPictures.isEmpty()) {
        mPicturesReady = true;
        viewport()->update();
    }
}

void ZAVLoadUnitView::slotIncomingFile(QUuid, QUrl url, QByteArray data)
{
    mTextCache.valid = false;
    // The web access also reports files requested by others; an address that is not pending here
    // is ignored.
    if (mPendingPictures.contains(url)) {
        QPixmap picture;
        if (picture.loadFromData(data)) {
            // The same picture goes to all rows stored under this address. Their entries are
            // removed only afterwards, since the removal drops them together.
            const QList<int> rows = mPendingPictures.values(url);
            for (int row : rows) {
                if (row >= 0 && row < mCellPictures.size())
                    mCellPictures[row] = picture;
            }
        } else {
            // Data that is no image is only logged. The entry is still removed below, or the other
            // pictures would wait for it for ever.
            ZAVLOG(ERROR, kLoadUnitModule) << "LoadUnitView unable to load image : " << url.toString();
        }
        mPendingPictures.remove(url);
    }
    finishPictureAnswer();
}

// A failed request counts as answered: its cell stays without a picture, and the remaining ones
// can be shown.
void ZAVLoadUnitView::slotRequestError(QUuid, QUrl url, QNetworkReply::NetworkError error)
{
    if (mPendingPictures.contains(url)) {
        ZAVLOG(ERROR, kLoadUnitModule) << "LoadUnitView unable to load image. " << url.toString()
                                       << " | Reqest Error: " << int(error);
        mPendingPictures.remove(url);
    }
    finishPictureAnswer();
}

// Shows the unit in a modal full-screen dialog by means of a second view. The copy shares model,
// container and pictures, but computes its own shapes for the larger size. The call returns only
// when the dialog has been closed.
void ZAVLoadUnitView::showPicturePopup()
{
    auto *dialog = new QDialog(parentWidget(), Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    mPopup = dialog;
    dialog->setWindowTitle(QStringLiteral("Viskor"));
    dialog->setModal(true);
    // Key and button releases on the dialog itself reach eventFilter of the main view; a click on
    // the copy is handled by the copy's own mouseReleaseEvent.
    dialog->installEventFilter(this);
    auto *layout = new QVBoxLayout(dialog);

    auto *copy = new ZAVLoadUnitView(nullptr);
    copy->setMouseTracking(false);
    copy->setAttribute(Qt::WA_MouseTracking, false);
    copy->mMargins = mMargins;
    // Shared and not owned: the container remains a child of the main view and outlives the copy.
    copy->mDataContainer = mDataContainer;
    copy->mWebAccess = mWebAccess;
    copy->mOuterColor = mOuterColor;
    copy->mInnerColor = mInnerColor;
    copy->mPopup = dialog;
    copy->mYAxisUp = mYAxisUp;
    copy->mPicturesReady = mPicturesReady;
    copy->mUnitHeight = mUnitHeight;
    copy->mUnitWidth = mUnitWidth;
    copy->mUnitHeightInt = mUnitHeightInt;
    copy->mUnitWidthInt = mUnitWidthInt;
    copy->mDepth = mDepth;
    copy->mInnerStep = mInnerStep;
    copy->mCellPictures = mCellPictures;
    copy->mLensPixmap = mLensPixmap;
    copy->mHeaderText = mHeaderText;
    copy->mContentFlags = mContentFlags;
    copy->setFont(font());
    // Set before the copy is ever painted. It removes the lens and the room reserved for it, and
    // makes a mouse release close the dialog.
    copy->mMainView = false;
    // Setting the model gives the copy a selection model of its own, so cells selected in the main
    // view are not shown as selected here.
    copy->setModel(model());
    copy->setSelectionMode(QAbstractItemView::NoSelection);

    auto *label = new QLabel(QStringLiteral("Click or press any key to close."), dialog);
    label->setFont(font());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(label);
    layout->addWidget(copy);
    // The dialog owns the copy, which is therefore deleted with it by deleteLater below.
    copy->setParent(dialog);

    dialog->setWindowState(Qt::WindowFullScreen);
    dialog->update();
    dialog->exec();
    dialog->deleteLater();
}

bool ZAVLoadUnitView::eventFilter(QObject *watched, QEvent *event)
{
    // The event type first: the popup also sends events while it is being destroyed, when it is no
    // longer a dialog.
    if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
        && mPopup && watched == mPopup) {
        // Ends the dialog and consumes the event, so the dialog does not process the same release
        // again.
        mPopup->accept();
        return true;
    }
    return QAbstractItemView::eventFilter(watched, event);
}

// --- state ---------------------------------------------------------------------------------------------

ZAVDataContainer *ZAVLoadUnitView::getDataContainer() const
{
    // Set by finishElement, and in the full-screen copy taken over from the main view.
    return mDataContainer;
}

// The flags after the exclusive modes have been applied, so they can differ from the attributes'
// values.
int ZAVLoadUnitView::getContentFlags() const
{
    return mContentFlags;
}

QColor ZAVLoadUnitView::getOuterColor() const
{
    return mOuterColor;
}

// Already darkened by the factor 110, even where it was derived from the outer colour.
QColor ZAVLoadUnitView::getInnerColor() const
{
    return mInnerColor;
}

double ZAVLoadUnitView::getUnitWidth() const
{
    return mUnitWidth;
}

double ZAVLoadUnitView::getUnitHeight() const
{
    return mUnitHeight;
}

// The whole-number part of the width. A width such as 0.5 gives 0 here, and then no unit is drawn.
int ZAVLoadUnitView::getUnitWidthInt() const
{
    return mUnitWidthInt;
}

int ZAVLoadUnitView::getUnitHeightInt() const
{
    return mUnitHeightInt;
}

// True means that cell positions count upwards from the bottom edge of the grid.
bool ZAVLoadUnitView::isYAxisUp() const
{
    return mYAxisUp;
}

QString ZAVLoadUnitView::getHeaderText() const
{
    return mHeaderText;
}

// The flags as passed to the text drawing, after the bits of the host's value were toggled.
int ZAVLoadUnitView::getHeaderFlags() const
{
    return mHeaderFlags;
}

// One entry for each row of the container; a null pixmap stands for a cell without a picture or
// one whose picture has not arrived.
QList<QPixmap> ZAVLoadUnitView::getCellPictures() const
{
    return mCellPictures;
}

// True also when pictures failed to load; it says that no answer is awaited, not that each cell
// has a picture.
bool ZAVLoadUnitView::arePicturesReady() const
{
    return mPicturesReady;
}

bool ZAVLoadUnitView::isMainView() const
{
    return mMainView;
}

QDialog *ZAVLoadUnitView::getPopup() const
{
    return mPopup;
}

QT_WARNING_POP
