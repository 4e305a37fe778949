/*
 * Shows the band between two line series as one area of a chart, with both lines filled from the
 * table that the base class binds. Each line has a mapper that reads columns ("V") and one that
 * reads rows ("H"), and the orientation text decides which of them the getters and setters
 * address. The area must exist as the kit series before attributes, sections or orientation are
 * applied, since until then those methods return without effect. Changes to the mappers generally
 * end in refreshArea(), which hands both lines to the area again.
 */
#include "zavareaseries.h"

#include "proxyforabstractseries.h"
#include "zavxml.h"

#include <QPointer>
#include <QXmlAttributes>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QHXYModelMapper>
#include <QtCharts/QLineSeries>
#include <QtCharts/QVXYModelMapper>

using namespace QtCharts;

namespace {

// A fresh mapper in place of one that must let go of its line (the kit mapper keeps writing into
// a series it was told to release).
template<typename Mapper>
Mapper *released(Mapper *old, QObject *parent);

// The copy takes over columns, first row and model but not the line, so the new mapper is idle
// until setSeries() is called on it. The old mapper is deleted here, and the caller must store the
// returned pointer in its place.
template<>
QVXYModelMapper *released(QVXYModelMapper *old, QObject *parent)
{
    auto *mapper = new QVXYModelMapper(parent);
    mapper->setXColumn(old->xColumn());
    mapper->setYColumn(old->yColumn());
    mapper->setFirstRow(old->firstRow());
    if (old->model())
        mapper->setModel(old->model());
    delete old;
    return mapper;
}

// Row counterpart of the function above: X row, Y row and first column survive, the line does not.
template<>
QHXYModelMapper *released(QHXYModelMapper *old, QObject *parent)
{
    auto *mapper = new QHXYModelMapper(parent);
    mapper->setXRow(old->xRow());
    mapper->setYRow(old->yRow());
    mapper->setFirstColumn(old->firstColumn());
    if (old->model())
        mapper->setModel(old->model());
    delete old;
    return mapper;
}

} // namespace

// The lines outlive a change of orientation; what changes is the mapper that feeds them.
class ZAVAreaSeriesPrivate
{
public:
    // The area takes its lines over once it has them; they may go with it.
    QPointer<QLineSeries> upperSeries;
    QPointer<QLineSeries> lowerSeries;
    // The mappers are children of the series, and setDataOrientation() may exchange them for new
    // objects, so a copy of one of these pointers must not be kept across that call.
    QHXYModelMapper *upperHorizontalMapper = nullptr;
    QVXYModelMapper *upperVerticalMapper = nullptr;
    QHXYModelMapper *lowerHorizontalMapper = nullptr;
    QVXYModelMapper *lowerVerticalMapper = nullptr;
};

// The lines are created without a parent, which is how the destructor later recognises those that
// nothing has taken over. The mappers start with no sections (-1), no model and no line.
ZAVAreaSeries::ZAVAreaSeries(QObject *parent) : ZAVAbstractSeries(parent), d(new ZAVAreaSeriesPrivate)
{
    ZAVAbstractSeries::setSeriesType(AreaSeries);
    d->upperSeries = new QLineSeries;
    d->lowerSeries = new QLineSeries;
    d->upperHorizontalMapper = new QHXYModelMapper(this);
    d->upperVerticalMapper = new QVXYModelMapper(this);
    d->lowerHorizontalMapper = new QHXYModelMapper(this);
    d->lowerVerticalMapper = new QVXYModelMapper(this);
}

// The mappers are deleted by hand so that they are gone before the lines; left to QObject, they
// would go only after this body and the private data. A line that was already destroyed reads as
// null through its QPointer and is skipped.
ZAVAreaSeries::~ZAVAreaSeries()
{
    delete d->upperHorizontalMapper;
    delete d->upperVerticalMapper;
    delete d->lowerHorizontalMapper;
    delete d->lowerVerticalMapper;
    // Lines that no area took over are still ours.
    for (QLineSeries *line : {d->upperSeries.data(), d->lowerSeries.data()}) {
        if (line && !line->parent())
            line->deleteLater();
    }
}

// With headers "Max" and "Min" the name is "Max - Min"; with only one of them it is that text
// without the dash.
QString ZAVAreaSeries::getDefaultName()
{
    const QString upper = getSectionHeaderText(getYSection());
    const QString lower = getSectionHeaderText(getLowerSection());
    if (upper.isEmpty() && lower.isEmpty())
        return getTypeName();
    // One arg() call with three texts fills all the markers in a single pass, so a header that
    // itself contains "%2" is not altered.
    return QStringLiteral("%1%2%3").arg(upper, !upper.isEmpty() && !lower.isEmpty() ? QStringLiteral(" - ") : QString(),
                                        lower);
}

QString ZAVAreaSeries::getTypeName()
{
    return tr("PGM4039");
}

// Only the upper line goes into the new area. The lower one follows with the first refreshArea(),
// once the area has become the kit series.
QAbstractSeries *ZAVAreaSeries::createChartSeries(const QString &, const QXmlAttributes &attributes,
                                                  ObjectSettings *settings, const QString &sessionId)
{
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString name;
    if (ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name))
        setObjectName(name);
    // The kit makes the upper line the area's parent; the area belongs to no one until a chart
    // takes it, and the lines stay this series' own.
    auto *area = new QAreaSeries(d->upperSeries);
    area->setParent(nullptr);
    return area;
}

// False while there is no kit series or when it is of another kind, because qobject_cast gives
// null in both cases.
bool ZAVAreaSeries::hasArea() const
{
    return qobject_cast<QAreaSeries *>(getChartSeries()) != nullptr;
}

// Safe to call repeatedly: the same two lines are passed each time, and without an area nothing
// happens.
void ZAVAreaSeries::refreshArea()
{
    auto *area = qobject_cast<QAreaSeries *>(getChartSeries());
    if (!area)
        return;
    area->setUpperSeries(d->upperSeries);
    area->setLowerSeries(d->lowerSeries);
}

// Row numbers go straight to the horizontal mappers; the closing setDataOrientation() then gives
// these mappers the proxy and the lines, and takes the lines from the vertical ones.
void ZAVAreaSeries::applyRowAttributes(const QXmlAttributes &attributes)
{
    if (!hasArea())
        return;
    setOrientationText(QStringLiteral("H"));
    int section = 0;
    if (ZAVXml::getAttribute(QStringLiteral("xSection"), attributes, section)) {
        d->upperHorizontalMapper->setXRow(section);
        d->lowerHorizontalMapper->setXRow(section);
    }
    QString field;
    // A field name in "YL" wins over the number in "lowerSection", which is not read when "YL" is
    // present, even if the name leads to no usable row. With 5 rows, the rows 1 to 4 are accepted;
    // row 0 and a negative result leave the lower line's row as it was.
    if (ZAVXml::getAttribute(QStringLiteral("YL"), attributes, field)) {
        const int lower = getSectionByName(field);
        if (lower >= 1 && lower < getProxyModel()->rowCount())
            d->lowerHorizontalMapper->setYRow(lower);
    } else if (ZAVXml::getAttribute(QStringLiteral("lowerSection"), attributes, section)) {
        d->lowerHorizontalMapper->setYRow(section);
    }
    if (ZAVXml::getAttribute(QStringLiteral("ySection"), attributes, section))
        d->upperHorizontalMapper->setYRow(section);
    setDataOrientation(QStringLiteral("H"));
}

void ZAVAreaSeries::applyColumnAttributes(const QXmlAttributes &attributes)
{
    if (!hasArea())
        return;
    // The orientation must be set before setLowerSection() is called below, because that method
    // chooses the mapper by it.
    setOrientationText(QStringLiteral("V"));
    int section = 0;
    // X and upper Y are taken only while the upper mapper has none (-1), so applying the
    // attributes again does not undo a later choice: if X is already column 2, an "xSection" of 0
    // is ignored. The lower section has no such guard and is set on each call.
    if (ZAVXml::getAttribute(QStringLiteral("xSection"), attributes, section)
        && d->upperVerticalMapper->xColumn() == -1) {
        d->upperVerticalMapper->setXColumn(section);
        d->lowerVerticalMapper->setXColumn(section);
    }
    if (ZAVXml::getAttribute(QStringLiteral("ySection"), attributes, section)
        && d->upperVerticalMapper->yColumn() == -1)
        d->upperVerticalMapper->setYColumn(section);
    QString field;
    if (ZAVXml::getAttribute(QStringLiteral("YL"), attributes, field)) {
        // An empty "YL" leaves the lower section alone and also keeps "lowerSection" from being
        // read.
        if (!field.isEmpty()) {
            const int lower = getSectionByName(field);
            if (lower >= 1 && lower < getProxyModel()->columnCount())
                setLowerSection(lower);
        }
    } else if (ZAVXml::getAttribute(QStringLiteral("lowerSection"), attributes, section)) {
        d->lowerVerticalMapper->setYColumn(section);
    }
    ProxyForAbstractSeries *proxy = getProxyModel();
    // The comparison matters because a kit mapper refills its line whenever a model is set, even
    // the same one.
    for (QVXYModelMapper *mapper : {d->upperVerticalMapper, d->lowerVerticalMapper}) {
        if (mapper->model() != proxy)
            mapper->setModel(proxy);
    }
    for (QHXYModelMapper *mapper : {d->upperHorizontalMapper, d->lowerHorizontalMapper}) {
        if (mapper->model() != proxy)
            mapper->setModel(proxy);
    }
    if (d->upperVerticalMapper->series() != d->upperSeries)
        d->upperVerticalMapper->setSeries(d->upperSeries);
    if (d->lowerVerticalMapper->series() != d->lowerSeries)
        d->lowerVerticalMapper->setSeries(d->lowerSeries);
    refreshArea();
}

// Moves both lines from one pair of mappers to the other. A mapper writes into its line whenever
// the model changes, so the pair that is given up has to be replaced before the other takes the
// lines; otherwise rows and columns would both be written into them. Since released() keeps the
// sections, going from "V" to "H" and back finds the former X and Y columns again. Any other text
// is stored, but the mappers stay as they are.
void ZAVAreaSeries::setDataOrientation(const QString &orientation)
{
    if (!hasArea())
        return;
    setOrientationText(orientation);
    ProxyForAbstractSeries *proxy = getProxyModel();
    if (orientation == QLatin1String("H")) {
        if (d->upperVerticalMapper->series())
            d->upperVerticalMapper = released(d->upperVerticalMapper, this);
        if (d->lowerVerticalMapper->series())
            d->lowerVerticalMapper = released(d->lowerVerticalMapper, this);
        for (QHXYModelMapper *mapper : {d->upperHorizontalMapper, d->lowerHorizontalMapper}) {
            if (mapper->model() != proxy)
                mapper->setModel(proxy);
        }
        d->upperHorizontalMapper->setSeries(d->upperSeries);
        d->lowerHorizontalMapper->setSeries(d->lowerSeries);
    } else if (orientation == QLatin1String("V")) {
        if (d->upperHorizontalMapper->series())
            d->upperHorizontalMapper = released(d->upperHorizontalMapper, this);
        if (d->lowerHorizontalMapper->series())
            d->lowerHorizontalMapper = released(d->lowerHorizontalMapper, this);
        for (QVXYModelMapper *mapper : {d->upperVerticalMapper, d->lowerVerticalMapper}) {
            if (mapper->model() != proxy)
                mapper->setModel(proxy);
        }
        d->upperVerticalMapper->setSeries(d->upperSeries);
        d->lowerVerticalMapper->setSeries(d->lowerSeries);
    }
    refreshArea();
}

// Both lines get the same X section, which is what lets getXSection() ask the upper mapper alone.
// With 4 columns, 0 to 3 are accepted; other numbers change nothing.
void ZAVAreaSeries::setXSection(int section)
{
    if (!hasArea())
        return;
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H")) {
        if (section >= 0 && section < getProxyModel()->rowCount()) {
            d->upperHorizontalMapper->setXRow(section);
            d->lowerHorizontalMapper->setXRow(section);
        }
    } else if (orientation == QLatin1String("V")) {
        if (section >= 0 && section < getProxyModel()->columnCount()) {
            d->upperVerticalMapper->setXColumn(section);
            d->lowerVerticalMapper->setXColumn(section);
        }
    }
    refreshArea();
}

// Sets the upper line only. Section 0 is refused here although it is valid for X, so with 4
// columns the range is 1 to 3.
void ZAVAreaSeries::setYSection(int section)
{
    if (!hasArea())
        return;
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H")) {
        if (section >= 1 && section < getProxyModel()->rowCount())
            d->upperHorizontalMapper->setYRow(section);
    } else if (orientation == QLatin1String("V")) {
        if (section >= 1 && section < getProxyModel()->columnCount())
            d->upperVerticalMapper->setYColumn(section);
    }
    refreshArea();
}

// The result is -1 both when the orientation is neither "H" nor "V" and when the mapper in use has
// no section yet.
int ZAVAreaSeries::getXSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        return d->upperHorizontalMapper->xRow();
    if (orientation == QLatin1String("V"))
        return d->upperVerticalMapper->xColumn();
    return -1;
}

int ZAVAreaSeries::getYSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        return d->upperHorizontalMapper->yRow();
    if (orientation == QLatin1String("V"))
        return d->upperVerticalMapper->yColumn();
    return -1;
}

int ZAVAreaSeries::getLowerSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        return d->lowerHorizontalMapper->yRow();
    if (orientation == QLatin1String("V"))
        return d->lowerVerticalMapper->yColumn();
    return -1;
}

// The number is stored without a range check; applyColumnAttributes() checks a section found by
// name before it calls this.
void ZAVAreaSeries::setLowerSection(int section)
{
    if (!hasArea())
        return;
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("H"))
        d->lowerHorizontalMapper->setYRow(section);
    else if (orientation == QLatin1String("V"))
        d->lowerVerticalMapper->setYColumn(section);
    refreshArea();
}

// Null once the line has been destroyed, for example together with an area that owned it.
QLineSeries *ZAVAreaSeries::getUpperSeries() const
{
    return d->upperSeries;
}

QLineSeries *ZAVAreaSeries::getLowerSeries() const
{
    return d->lowerSeries;
}

// The signal comes last so that its receivers build axes from the table as just re-read by the
// base class. The mappers need no call here, as they follow the signals of their model.
void ZAVAreaSeries::updateSortSeries()
{
    ZAVAbstractSeries::updateSortSeries();
    emit signalCreateAxesAndResize(this);
}
