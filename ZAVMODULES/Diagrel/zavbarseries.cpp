/*
 * Feeds a bar series of the chart kit from a table through one bar mapper, which holds
 * orientation, category section, value sections, grouping and labels. Creation picks the kit class
 * by keyword; the attributes then configure the mapper and connect it to the kit series and the
 * proxy. In column orientation, changes of the source table start the base class's timer, and
 * updateSortSeries() reloads the bars and asks for new axes. The kind can be changed later, which
 * exchanges the kit series but keeps the mapper.
 */
#include "zavbarseries.h"

#include "barmodelmapper.h"
#include "proxyforabstractseries.h"
#include "zavxml.h"

#include <QXmlAttributes>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QStackedBarSeries>

using namespace QtCharts;

// The settings of the bars live in the mapper and are not repeated here, so the getters of the
// series read them back from it.
class ZAVBarSeriesPrivate
{
public:
    BarModelMapper *barMapper = nullptr;
};

ZAVBarSeries::ZAVBarSeries(QObject *parent) : ZAVAbstractSeries(parent), d(new ZAVBarSeriesPrivate)
{
    d->barMapper = new BarModelMapper(this);
}

ZAVBarSeries::~ZAVBarSeries()
{
    // The mapper must not touch a kit series that goes after it.
    delete d->barMapper;
}

// Value sections headed "Plan" and "Actual" give "Plan, Actual". The kind's name is used only when
// the joined text is empty, as with no value sections at all.
QString ZAVBarSeries::getDefaultName()
{
    QStringList headers;
    const QList<int> sections = getValueSections();
    for (int section : sections)
        headers << getSectionHeaderText(section);
    const QString joined = headers.join(QStringLiteral(", "));
    return joined.isEmpty() ? getTypeName() : joined;
}

QString ZAVBarSeries::getTypeName()
{
    return tr("PGM3012");
}

// Returns a new object without a parent, which the caller has to place, or null for a type that is
// not a bar kind, such as LineSeries.
QAbstractSeries *ZAVBarSeries::newKitSeries(int type)
{
    switch (type) {
    case BarSeries:
        return new QBarSeries;
    case PercentBarSeries:
        return new QPercentBarSeries;
    case StackedBarSeries:
        return new QStackedBarSeries;
    case HorizontalBarSeries:
        return new QHorizontalBarSeries;
    case HorizontalPercentBarSeries:
        return new QHorizontalPercentBarSeries;
    case HorizontalStackedBarSeries:
        return new QHorizontalStackedBarSeries;
    default:
        return nullptr;
    }
}

// Gives null when "seriesType" is absent or names no bar kind; the stored type then stays as it
// was. For example, "percent" leads to PercentBarSeries and a QPercentBarSeries, while "line"
// leads to null.
QAbstractSeries *ZAVBarSeries::createChartSeries(const QString &, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId)
{
    ZAVCommonObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("Name"), attributes, text))
        setObjectName(text);
    if (!ZAVXml::getAttribute(QStringLiteral("seriesType"), attributes, text))
        return nullptr;
    // The stacked kind has no keyword of its own; the editor writes it as "stacked".
    int type = text == QLatin1String("stacked") ? int(StackedBarSeries) : int(getTypeFromKeyword(text));
    // The type is stored through the base class on purpose: this class's own setSeriesType() would
    // make a second kit series and put it in place of the current one.
    QAbstractSeries *series = newKitSeries(type);
    if (series)
        ZAVAbstractSeries::setSeriesType(type);
    return series;
}

void ZAVBarSeries::applyRowAttributes(const QXmlAttributes &attributes)
{
    applySectionAttributes(attributes, false);
}

void ZAVBarSeries::applyColumnAttributes(const QXmlAttributes &attributes)
{
    applySectionAttributes(attributes, true);
}

// Shared by both orientations, with sections meaning columns or rows. Orientation and sections are
// set first, so the mapper already has them when it is given the series and the model.
void ZAVBarSeries::applySectionAttributes(const QXmlAttributes &attributes, bool columns)
{
    BarModelMapperPrivate *mapper = d->barMapper->d();
    setOrientationText(columns ? QStringLiteral("V") : QStringLiteral("H"));
    mapper->setOrientation(columns ? Qt::Vertical : Qt::Horizontal);

    int number = 0;
    if (ZAVXml::getAttribute(QStringLiteral("group"), attributes, number))
        mapper->setGrouping(number != 0);
    if (ZAVXml::getAttribute(QStringLiteral("labels"), attributes, number))
        mapper->setLabelsVisible(number != 0);

    ProxyForAbstractSeries *proxy = getProxyModel();
    // The limit for the category section follows the orientation: with 6 columns, 0 to 5 are valid
    // in column mode. There the attribute also counts only while the mapper has no category
    // section (-1), so a later choice survives; in row mode it is applied each time.
    const int count = columns ? proxy->columnCount() : proxy->rowCount();
    if (ZAVXml::getAttribute(QStringLiteral("axisXSection"), attributes, number) && number >= 0 && number < count
        && (!columns || mapper->getAxisXSection() == -1))
        mapper->setAxisXSection(number);

    QList<int> sections;
    QString text;
    // Field names in "YY" are read for columns only and take precedence over "valueSections".
    // Empty parts are dropped, so "2,,4" gives sections 2 and 4, and a part that is not a number
    // becomes 0.
    if (columns && ZAVXml::getAttribute(QStringLiteral("YY"), attributes, text)) {
        const QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names)
            sections << getSectionByName(name);
    } else if (ZAVXml::getAttribute(QStringLiteral("valueSections"), attributes, text)) {
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            sections << part.toInt();
    }
    // An empty list means that the attributes named no sections, and the mapper keeps those it
    // has.
    if (!sections.isEmpty())
        mapper->setSections(sections);

    // The cast gives null if the kit series is no bar series.
    d->barMapper->setSeries(qobject_cast<QAbstractBarSeries *>(getChartSeries()));
    d->barMapper->setModel(proxy);

    if (columns) {
        if (QAbstractItemModel *source = proxy->sourceModel()) {
            // The attributes may be applied more than once to the same source model; unique
            // connections keep a single change from calling startModelTimer() several times.
            const auto unique = Qt::UniqueConnection;
            connect(source, &QAbstractItemModel::dataChanged, this, &ZAVAbstractSeries::startModelTimer, unique);
            connect(source, &QAbstractItemModel::rowsInserted, this, &ZAVAbstractSeries::startModelTimer, unique);
            connect(source, &QAbstractItemModel::rowsRemoved, this, &ZAVAbstractSeries::startModelTimer, unique);
            connect(source, &QAbstractItemModel::columnsInserted, this, &ZAVAbstractSeries::startModelTimer, unique);
            connect(source, &QAbstractItemModel::columnsRemoved, this, &ZAVAbstractSeries::startModelTimer, unique);
        }
    }
}

// A text other than "V" or "H" is stored, but the mapper keeps its orientation.
void ZAVBarSeries::setDataOrientation(const QString &orientation)
{
    setOrientationText(orientation);
    if (orientation == QLatin1String("V"))
        d->barMapper->d()->setOrientation(Qt::Vertical);
    else if (orientation == QLatin1String("H"))
        d->barMapper->d()->setOrientation(Qt::Horizontal);
}

// Exchanges the kit series for one of the new kind and carries the series name over, since the new
// object starts without one. For a type that newKitSeries() does not know, the present kit series
// stays and is only attached to the mapper again.
void ZAVBarSeries::setSeriesType(int type)
{
    ZAVAbstractSeries::setSeriesType(type);
    if (QAbstractSeries *series = newKitSeries(type)) {
        if (QAbstractSeries *old = getChartSeries())
            series->setName(old->name());
        // The mapper lets go of the old series before it goes.
        d->barMapper->setSeries(nullptr);
        replaceChartSeries(series);
    }
    // Asked for anew because getChartSeries() may now return the replacement; the mapper must not
    // be left with the old pointer.
    d->barMapper->setSeries(qobject_cast<QAbstractBarSeries *>(getChartSeries()));
}

QAbstractAxis *ZAVBarSeries::createAxisX()
{
    return d->barMapper->d()->createCategoryAxis();
}

// A section outside the table's columns leaves the category section unchanged.
void ZAVBarSeries::setXSection(int section)
{
    if (section >= 0 && section < getProxyModel()->columnCount())
        d->barMapper->d()->setAxisXSection(section);
}

// Replaces the whole list: after sections 2 and 4 were set, a call with 3 leaves 3 alone. Use
// setValueSections() for several.
void ZAVBarSeries::setYSection(int section)
{
    d->barMapper->d()->setSections({section});
}

int ZAVBarSeries::getXSection() const
{
    return d->barMapper->d()->getAxisXSection();
}

// With several value sections this is the first in the list, so 2 for the sections 2 and 4.
int ZAVBarSeries::getYSection() const
{
    const QList<int> sections = d->barMapper->d()->getSections();
    return sections.isEmpty() ? 0 : sections.first();
}

void ZAVBarSeries::setGrouping(bool grouping)
{
    d->barMapper->d()->setGrouping(grouping);
}

bool ZAVBarSeries::isGrouping() const
{
    return d->barMapper->d()->isGrouping();
}

void ZAVBarSeries::setLabelsVisible(bool visible)
{
    d->barMapper->d()->setLabelsVisible(visible);
}

bool ZAVBarSeries::isLabelsVisible() const
{
    return d->barMapper->d()->isLabelsVisible();
}

QList<int> ZAVBarSeries::getValueSections() const
{
    return d->barMapper->d()->getSections();
}

void ZAVBarSeries::setValueSections(const QList<int> &sections)
{
    d->barMapper->d()->setSections(sections);
}

BarModelMapper *ZAVBarSeries::getBarMapper() const
{
    return d->barMapper;
}

// The order counts: the base class re-reads the table, the mapper then rebuilds the bars from it,
// and only after that are the axes requested, so that they fit the new bars.
void ZAVBarSeries::updateSortSeries()
{
    ZAVAbstractSeries::updateSortSeries();
    d->barMapper->d()->initializeBarFromModel();
    emit signalCreateAxesAndResize(this);
}
