/*
 * Plots table sections as a line, scatter or spline series. The mapper of the current orientation
 * reads an X and a Y section of the proxy into the kit series. Where the X values are no use as
 * positions, syncCompanion builds a companion with the points at 0, 1, 2 and so on, which
 * getSeries hands out instead, and createAxisX labels these positions with the table's texts.
 * Companion and axis are derived from the kit series' points, so that series must be filled first,
 * then the companion synchronised, and the axes built last.
 */
#include "zavxyseries.h"

#include "proxyforabstractseries.h"
#include "zavitemroles.h"
#include "zavxml.h"

#include <QHash>
#include <QSignalBlocker>
#include <QXmlAttributes>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QHXYModelMapper>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QVXYModelMapper>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

// Null means that the kit has no XY class for the type; the callers then create or replace
// nothing.
QXYSeries *newKitSeries(int type)
{
    switch (type) {
    case ZAVAbstractSeries::LineSeries:
        return new QLineSeries;
    case ZAVAbstractSeries::ScatterSeries:
        return new QScatterSeries;
    case ZAVAbstractSeries::SplineSeries:
        return new QSplineSeries;
    default:
        return nullptr;
    }
}

// A companion of the same class as series (line, scatter or spline), or null for another class.
QXYSeries *newCompanionLike(const QXYSeries *series, QObject *parent)
{
    QXYSeries *companion = nullptr;
    // The spline test must come first: QSplineSeries derives from QLineSeries, so the line test
    // would accept a spline too.
    if (qobject_cast<const QSplineSeries *>(series))
        companion = new QSplineSeries(parent);
    else if (qobject_cast<const QLineSeries *>(series))
        companion = new QLineSeries(parent);
    else if (qobject_cast<const QScatterSeries *>(series))
        companion = new QScatterSeries(parent);
    return companion;
}

// The kit mapper keeps writing into a series it was told to let go, as long as it has a model:
// letting go means a fresh mapper with the same sections and model.
QVXYModelMapper *renewed(QVXYModelMapper *old, QObject *parent)
{
    // The fresh mapper has no series, so copying the settings fills nothing; the caller attaches a
    // series afterwards if it wants one.
    auto *mapper = new QVXYModelMapper(parent);
    mapper->setXColumn(old->xColumn());
    mapper->setYColumn(old->yColumn());
    mapper->setFirstRow(old->firstRow());
    mapper->setRowCount(old->rowCount());
    if (old->model())
        mapper->setModel(old->model());
    // The old pointer is dead from here on, so callers must store the returned mapper in its
    // place.
    delete old;
    return mapper;
}

QHXYModelMapper *renewed(QHXYModelMapper *old, QObject *parent)
{
    auto *mapper = new QHXYModelMapper(parent);
    mapper->setXRow(old->xRow());
    mapper->setYRow(old->yRow());
    mapper->setFirstColumn(old->firstColumn());
    mapper->setColumnCount(old->columnCount());
    if (old->model())
        mapper->setModel(old->model());
    delete old;
    return mapper;
}

// Compares the exact class, since a cast would take a spline for a line. With a null on either
// side the answer is false, which makes syncCompanion create a companion when there is none.
bool sameClass(const QObject *a, const QObject *b)
{
    return a && b && qstrcmp(a->metaObject()->className(), b->metaObject()->className()) == 0;
}

} // namespace

// Both mappers exist from the constructor on and are replaced, never set to null, when they have
// to let go of their series.
class ZAVXYSeriesPrivate
{
public:
    QHXYModelMapper *horizontalMapper = nullptr;
    QVXYModelMapper *verticalMapper = nullptr;
    bool callout = false;
};

ZAVXYSeries::ZAVXYSeries(QObject *parent) : ZAVAbstractSeries(parent), d(new ZAVXYSeriesPrivate)
{
    d->horizontalMapper = new QHXYModelMapper(this);
    d->verticalMapper = new QVXYModelMapper(this);
}

ZAVXYSeries::~ZAVXYSeries()
{
    // The mappers must not write into a kit series that goes after them.
    delete d->horizontalMapper;
    delete d->verticalMapper;
}

// Gives the series the chart is to show: an existing companion at once, otherwise the result of a
// fresh syncCompanion. The call can therefore create the companion as a side effect. Without a
// companion or a kit XY series it returns null.
QAbstractSeries *ZAVXYSeries::getSeries()
{
    if (QObject *companion = getCompanionSeries())
        return qobject_cast<QAbstractSeries *>(companion);
    if (!xySeries())
        return nullptr;
    syncCompanion();
    if (auto *companion = qobject_cast<QAbstractSeries *>(getCompanionSeries()))
        return companion;
    return getChartSeries();
}

QString ZAVXYSeries::getTypeName()
{
    switch (getSeriesType()) {
    case LineSeries:
        return tr("PGM3013");
    case ScatterSeries:
        return tr("PGM3014");
    default:
        return tr("PGM4038");
    }
}

// Returns null when the seriesType attribute is absent or names a type without an XY class. Name
// and callout are applied even then, while the stored series type stays unchanged.
QAbstractSeries *ZAVXYSeries::createChartSeries(const QString &, const QXmlAttributes &attributes,
                                                ObjectSettings *settings, const QString &sessionId)
{
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString name;
    if (ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name))
        setObjectName(name);
    int callout = 0;
    if (ZAVXml::getAttribute(QStringLiteral("callout"), attributes, callout))
        d->callout = callout != 0;
    QString keyword;
    if (!ZAVXml::getAttribute(QStringLiteral("seriesType"), attributes, keyword))
        return nullptr;
    const int type = getTypeFromKeyword(keyword);
    QXYSeries *series = newKitSeries(type);
    if (series)
        ZAVAbstractSeries::setSeriesType(type);
    return series;
}

void ZAVXYSeries::applyRowAttributes(const QXmlAttributes &attributes)
{
    QXYSeries *series = xySeries();
    if (!series)
        return;
    setOrientationText(QStringLiteral("H"));
    // The vertical mapper must let go of the series before the horizontal one gets it, or both
    // would write points into it.
    if (d->verticalMapper->series())
        d->verticalMapper = renewed(d->verticalMapper, this);
    int section = 0;
    if (ZAVXml::getAttribute(QStringLiteral("xSection"), attributes, section))
        d->horizontalMapper->setXRow(section);
    if (ZAVXml::getAttribute(QStringLiteral("ySection"), attributes, section))
        d->horizontalMapper->setYRow(section);
    attachMappers();
}

// An attribute sets a section only while the mapper still has -1, the kit's value for "not set",
// so an earlier choice wins. X may be any column from 0, Y any from 1: with 3 columns, X takes 0
// to 2 and Y takes 1 or 2.
void ZAVXYSeries::applyColumnAttributes(const QXmlAttributes &attributes)
{
    if (!xySeries())
        return;
    setOrientationText(QStringLiteral("V"));
    const int columns = getProxyModel()->columnCount();
    int section = 0;
    if (ZAVXml::getAttribute(QStringLiteral("xSection"), attributes, section) && d->verticalMapper->xColumn() == -1
        && section >= 0 && section < columns)
        d->verticalMapper->setXColumn(section);
    if (ZAVXml::getAttribute(QStringLiteral("ySection"), attributes, section) && d->verticalMapper->yColumn() == -1
        && section >= 1 && section < columns)
        d->verticalMapper->setYColumn(section);
    attachMappers();
    // Must follow attachMappers, because the choice for or against a companion looks at the points
    // the mapper has just filled in.
    syncCompanion();
}

// Sets the default sections 1 for X and 2 for Y on the mapper of the orientation, replacing
// sections chosen before.
void ZAVXYSeries::setDataOrientation(const QString &orientation)
{
    setOrientationText(orientation);
    if (orientation == QLatin1String("H")) {
        // The mapper of the other direction is replaced by one without a series, so that only one
        // mapper feeds the kit series.
        d->verticalMapper = renewed(d->verticalMapper, this);
        d->horizontalMapper->setXRow(1);
        d->horizontalMapper->setYRow(2);
    } else if (orientation == QLatin1String("V")) {
        d->horizontalMapper = renewed(d->horizontalMapper, this);
        d->verticalMapper->setXColumn(1);
        d->verticalMapper->setYColumn(2);
    } else {
        // Any other text is recorded as the orientation, but mappers and sections stay as they
        // are.
        return;
    }
    attachMappers();
}

// Swaps the kit series for one of the new class under the same name. For a type without an XY
// class the number is stored but the kit series stays.
void ZAVXYSeries::setSeriesType(int type)
{
    ZAVAbstractSeries::setSeriesType(type);
    if (QXYSeries *series = newKitSeries(type)) {
        if (QAbstractSeries *old = getChartSeries())
            series->setName(old->name());
        replaceChartSeries(series);
    }
    // The new kit series is empty until the mapper is attached to it; only then can the companion
    // be matched to its class and points.
    attachMappers();
    syncCompanion();
}

// Returns a category axis when a companion stands for the series, otherwise a value axis over the
// X values with the margins of valueAxisBounds. Without a kit series there is no axis.
QAbstractAxis *ZAVXYSeries::createAxisX()
{
    QXYSeries *series = xySeries();
    if (!series)
        return nullptr;
    // Brings the companion up to date first, since its presence decides the kind of axis.
    syncCompanion();
    if (getCompanionSeries()) {
        QAbstractItemModel *model = d->verticalMapper->model();
        QStringList categories;
        if (model) {
            const int xColumn = d->verticalMapper->xColumn();
            const int yColumn = d->verticalMapper->yColumn();
            // The axis drops a category it holds already, which would shift every later point:
            // a repeated text gets invisible zero-width spaces until it is unique.
            QHash<QString, int> seen;
            // The row number is the category's position, which has to match the companion's X
            // value. The walk stops at the first row where either cell does not exist; an unset
            // column of -1 gives no category at all.
            for (int row = 0;; ++row) {
                const QModelIndex x = model->index(row, xColumn);
                if (!x.isValid() || !model->index(row, yColumn).isValid())
                    break;
                QString text = x.data(ZAVDataItemRoleNames::JoinedTextRole).toString();
                // A blank text becomes a single space, so the row still has a category and later
                // ones do not move up.
                if (text.trimmed().isEmpty())
                    text = QStringLiteral(" ");
                // Counts by the text before it is lengthened: "A", "B", "A", "A" become "A", "B",
                // "A" with one zero-width space and "A" with two. All four look as in the table
                // and yet differ.
                int &count = seen[text];
                if (count > 0)
                    text += QString(count, QChar(0x200B));
                ++count;
                categories << text;
            }
        }
        auto *axis = new QBarCategoryAxis;
        axis->append(categories);
        return axis;
    }
    QVector<double> values;
    const QVector<QPointF> points = series->pointsVector();
    values.reserve(points.size());
    for (const QPointF &point : points)
        values << point.x();
    const QPair<double, double> bounds = valueAxisBounds(values);
    auto *axis = new QValueAxis;
    axis->setRange(bounds.first, bounds.second);
    return axis;
}

// X may be section 0, Y only from 1. A section out of range leaves the mapper unchanged.
void ZAVXYSeries::setXSection(int section)
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H")) {
        if (section >= 0 && section < getProxyModel()->rowCount())
            d->horizontalMapper->setXRow(section);
    } else if (orientation == QLatin1String("V")) {
        if (section >= 0 && section < getProxyModel()->columnCount())
            d->verticalMapper->setXColumn(section);
    }
    // The section itself matters to the companion, not only the points: below section 1 the series
    // is plotted by position.
    syncCompanion();
}

void ZAVXYSeries::setYSection(int section)
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H")) {
        if (section >= 1 && section < getProxyModel()->rowCount())
            d->horizontalMapper->setYRow(section);
    } else if (orientation == QLatin1String("V")) {
        if (section >= 1 && section < getProxyModel()->columnCount())
            d->verticalMapper->setYColumn(section);
    }
    if (orientation == QLatin1String("H") || orientation == QLatin1String("V"))
        setSectionTexts(QStringList{getSectionHeaderText(section)});
    syncCompanion();
}

// Gives the X section of the mapper in use; -1 stands for an unset section as well as for an
// orientation other than "H" and "V".
int ZAVXYSeries::getXSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        return d->horizontalMapper->xRow();
    if (orientation == QLatin1String("V"))
        return d->verticalMapper->xColumn();
    return -1;
}

int ZAVXYSeries::getYSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        return d->horizontalMapper->yRow();
    if (orientation == QLatin1String("V"))
        return d->verticalMapper->yColumn();
    return -1;
}

bool ZAVXYSeries::isCallout() const
{
    return d->callout;
}

void ZAVXYSeries::setCallout(bool callout)
{
    d->callout = callout;
}

// Decides whether the kit series can be shown itself or needs a companion, fills the companion and
// exchanges the two on the chart. It reads the kit series' current points, so call it after
// anything that changes them, the X section or the class.
void ZAVXYSeries::syncCompanion()
{
    QXYSeries *series = xySeries();
    auto *companion = qobject_cast<QXYSeries *>(getCompanionSeries());
    QAbstractSeries *shownBefore = companion ? static_cast<QAbstractSeries *>(companion) : getChartSeries();
    // The chart is noted before the companion changes, because afterwards the series that was
    // shown may no longer lead to it.
    QChart *chart = shownBefore ? shownBefore->chart() : nullptr;

    if (!series) {
        setCompanionSeries(nullptr);
        return;
    }
    const QVector<QPointF> points = series->pointsVector();
    bool allXZero = true;
    for (const QPointF &point : points) {
        if (point.x() != 0) {
            allXZero = false;
            break;
        }
    }
    // The kit series is shown itself only if some X value is not 0 and X comes from section 1 or
    // above. X values 3, 4 from section 2 need no companion; 0, 0 from section 2 or any values
    // from section 0 do.
    if (!allXZero && getXSection() >= 1) {
        // The local pointer is not reset here, which is why the code below asks getCompanionSeries
        // again before it uses companion.
        setCompanionSeries(nullptr);
    } else {
        // A companion of the right class is kept and only refilled, so it stays on its chart;
        // another class needs a new object.
        if (!sameClass(companion, series)) {
            companion = newCompanionLike(series, this);
            if (companion)
                companion->setName(series->name());
            setCompanionSeries(companion);
        }
        if (companion && !points.isEmpty()) {
            QVector<QPointF> indexed;
            indexed.reserve(points.size());
            // The X value is replaced by the point's position and Y is kept: (0, 5), (0, 7) become
            // (0, 5), (1, 7).
            for (int i = 0; i < points.size(); ++i)
                indexed.append(QPointF(i, points.at(i).y()));
            companion->replace(indexed);
        }
    }

    // A chart that showed the series shows what stands for it now.
    QAbstractSeries *shownAfter = getCompanionSeries() ? static_cast<QAbstractSeries *>(companion) : getChartSeries();
    if (chart && shownAfter && shownAfter != shownBefore) {
        // The kit series leaves the chart only when the companion takes its place; otherwise the
        // same data would be drawn twice.
        if (series->chart() == chart && shownAfter != series)
            chart->removeSeries(series);
        // A series that already belongs to a chart is not added again.
        if (!shownAfter->chart())
            chart->addSeries(shownAfter);
    }
}

// Do not keep the pointer: a change of orientation can delete this mapper and put a fresh one in
// its place.
QHXYModelMapper *ZAVXYSeries::getHorizontalMapper() const
{
    return d->horizontalMapper;
}

QVXYModelMapper *ZAVXYSeries::getVerticalMapper() const
{
    return d->verticalMapper;
}

// Widens the value range by 5 percent on each side without letting the margin cross zero. Values
// from 10 to 30 give 9 to 31. An empty list gives 0 to 1.
QPair<double, double> ZAVXYSeries::valueAxisBounds(const QVector<double> &values)
{
    if (values.isEmpty())
        return qMakePair(0.0, 1.0);
    double min = values.first();
    double max = values.first();
    for (double value : values) {
        min = qMin(min, value);
        max = qMax(max, value);
    }
    const double margin = 0.05 * (max - min);
    // An end that lies exactly on 0 gets no margin: 0 to 100 gives 0 to 105.
    double lower = min != 0 ? min - margin : 0;
    double upper = max != 0 ? max + margin : 0;
    // If the margin alone would push an end past zero, that end stays at 0: 2 to 102 has a margin
    // of 5 and gives 0 to 107, and -102 to -2 gives -107 to 0.
    if (lower < 0 && min >= 0)
        lower = 0;
    if (upper > 0 && max <= 0)
        upper = 0;
    return qMakePair(lower, upper);
}

// Lets the base class sort, brings the kit series up to the new order, then the companion, and
// only then asks for new axes, which are computed from both.
void ZAVXYSeries::updateSortSeries()
{
    ProxyForAbstractSeries *proxy = getProxyModel();
    const bool vertical = getDataOrientation() == QLatin1String("V");
    // Any orientation other than "V" counts as horizontal here, and likewise in readTable.
    QXYSeries *fed = vertical ? d->verticalMapper->series() : d->horizontalMapper->series();
    const bool readsProxy =
        fed && (vertical ? d->verticalMapper->model() : d->horizontalMapper->model()) == proxy;
    if (readsProxy) {
        // The proxy's new layout would make the mapper read the table again cell by cell and
        // add the points one by one; the series reads it itself below, each cell once, and
        // hands the mapper's series all points at once.
        {
            // While the blocker lives, nothing connected to the proxy hears of the change, not
            // just the mapper. It must cover the base call, and its scope ends before the table is
            // read.
            const QSignalBlocker quiet(proxy);
            ZAVAbstractSeries::updateSortSeries();
        }
        readTable(fed);
    } else {
        ZAVAbstractSeries::updateSortSeries();
        // A mapper that does not read the proxy yet is given it, which reads it.
        if (vertical) {
            if (d->verticalMapper->series() && d->verticalMapper->model() != proxy)
                d->verticalMapper->setModel(proxy);
        } else if (d->horizontalMapper->series() && d->horizontalMapper->model() != proxy) {
            d->horizontalMapper->setModel(proxy);
        }
    }
    syncCompanion();
    emit signalCreateAxesAndResize(this);
}

// Repeats the mapper's work with the mapper's own sections and limits, so the result matches what
// the mapper would have filled in. Both lists start at the same first row or column, so equal
// positions belong to the same point.
void ZAVXYSeries::readTable(QXYSeries *series)
{
    ProxyForAbstractSeries *proxy = getProxyModel();
    QVector<double> xs;
    QVector<double> ys;
    if (getDataOrientation() == QLatin1String("V")) {
        const QVXYModelMapper *mapper = d->verticalMapper;
        xs = proxy->plottedValues(Qt::Vertical, mapper->xColumn(), mapper->firstRow(), mapper->rowCount());
        ys = proxy->plottedValues(Qt::Vertical, mapper->yColumn(), mapper->firstRow(), mapper->rowCount());
    } else {
        const QHXYModelMapper *mapper = d->horizontalMapper;
        xs = proxy->plottedValues(Qt::Horizontal, mapper->xRow(), mapper->firstColumn(), mapper->columnCount());
        ys = proxy->plottedValues(Qt::Horizontal, mapper->yRow(), mapper->firstColumn(), mapper->columnCount());
    }
    // One point per position where both cells exist (none when the first cannot be read); the
    // kit keeps no point that is not finite.
    const int count = qMin(xs.size(), ys.size());
    QVector<QPointF> points;
    points.reserve(count);
    // X values 1, 2, 3 with Y values 4, NaN, 6 give the two points (1, 4) and (3, 6).
    for (int i = 0; i < count; ++i) {
        if (qIsFinite(xs.at(i)) && qIsFinite(ys.at(i)))
            points.append(QPointF(xs.at(i), ys.at(i)));
    }
    // One replace call exchanges all points together instead of announcing each one.
    series->replace(points);
}

// Null while there is no kit series or when it is not an XY series; callers have to check.
QXYSeries *ZAVXYSeries::xySeries() const
{
    return qobject_cast<QXYSeries *>(getChartSeries());
}

// Gives both mappers the proxy but only the one in use the kit series. It does not take the series
// away from the other mapper: a caller that changes direction has to renew that one first.
void ZAVXYSeries::attachMappers()
{
    QXYSeries *series = xySeries();
    ProxyForAbstractSeries *proxy = getProxyModel();
    // An orientation that is not "H", even one not set yet, attaches the vertical mapper.
    const bool horizontal = getDataOrientation() == QLatin1String("H");
    if (horizontal) {
        // The comparisons avoid setting the same model or series again, which would read the whole
        // table once more.
        if (d->horizontalMapper->model() != proxy)
            d->horizontalMapper->setModel(proxy);
        if (series && d->horizontalMapper->series() != series)
            d->horizontalMapper->setSeries(series);
        if (d->verticalMapper->model() != proxy)
            d->verticalMapper->setModel(proxy);
    } else {
        if (d->verticalMapper->model() != proxy)
            d->verticalMapper->setModel(proxy);
        if (series && d->verticalMapper->series() != series)
            d->verticalMapper->setSeries(series);
        if (d->horizontalMapper->model() != proxy)
            d->horizontalMapper->setModel(proxy);
    }
}
