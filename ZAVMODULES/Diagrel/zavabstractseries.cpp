/*
 * Ties a chart series to a table of the screen and keeps it up to date. applyXMLAttributes finds
 * the table by object name, puts the proxy over it, has createChartSeries supply the kit series
 * and then picks the X and Y sections. finishElement names the kit series and connects the change
 * signals, so it has to follow the binding. From then on a change in the table restarts a timer,
 * and its timeout rebuilds the sections and refreshes the proxy. Kit series are held through
 * guarded pointers and leave through discardKitSeries.
 */
#include "zavabstractseries.h"

#include "objectsettings.h"
#include "proxyforabstractseries.h"
#include "zavdatacontainer.h"
#include "zavdataitemcache.h"
#include "zavdataitemcacheinterface.h"
#include "zavitemroles.h"
#include "zavxml.h"

#include <QMap>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QXmlAttributes>
#include <QtCharts/QChart>

using namespace QtCharts;

namespace {

// Milliseconds without a further change before the proxy is refreshed.
const int kDefaultUpdateDelay = 200;

// Both maps are keyed by SeriesType as int. A kind without an entry reads as an empty string.
struct TypeTexts
{
    QMap<int, QString> keywords;
    QMap<int, QString> elements;
};

// The stacked bar kind has neither a keyword nor an element name of its own.
const TypeTexts &typeTexts()
{
    // Built on the first call and shared afterwards.
    static const TypeTexts texts = [] {
        TypeTexts t;
        const QString xy = QStringLiteral("DIAGREL:XYSeries");
        const QString bar = QStringLiteral("DIAGREL:BarSeries");
        t.keywords = {{ZAVAbstractSeries::LineSeries, QStringLiteral("line")},
                      {ZAVAbstractSeries::ScatterSeries, QStringLiteral("scatter")},
                      {ZAVAbstractSeries::SplineSeries, QStringLiteral("spline")},
                      {ZAVAbstractSeries::PieSeries, QStringLiteral("pie")},
                      {ZAVAbstractSeries::BarSeries, QStringLiteral("bar")},
                      {ZAVAbstractSeries::PercentBarSeries, QStringLiteral("percent")},
                      {ZAVAbstractSeries::HorizontalBarSeries, QStringLiteral("horizontalbar")},
                      {ZAVAbstractSeries::HorizontalPercentBarSeries, QStringLiteral("horizontalpercent")},
                      {ZAVAbstractSeries::HorizontalStackedBarSeries, QStringLiteral("horizontalstacked")},
                      {ZAVAbstractSeries::AreaSeries, QStringLiteral("area")}};
        // Several kinds share one element name, so it does not lead back to a single kind. The
        // keywords differ from each other, which getTypeFromKeyword relies on.
        t.elements = {{ZAVAbstractSeries::LineSeries, xy},
                      {ZAVAbstractSeries::ScatterSeries, xy},
                      {ZAVAbstractSeries::SplineSeries, xy},
                      {ZAVAbstractSeries::PieSeries, QStringLiteral("DIAGREL:PieSeries")},
                      {ZAVAbstractSeries::BarSeries, bar},
                      {ZAVAbstractSeries::PercentBarSeries, bar},
                      {ZAVAbstractSeries::HorizontalBarSeries, bar},
                      {ZAVAbstractSeries::HorizontalPercentBarSeries, bar},
                      {ZAVAbstractSeries::HorizontalStackedBarSeries, bar},
                      {ZAVAbstractSeries::AreaSeries, QStringLiteral("DIAGREL:AreaSeries")}};
        return t;
    }();
    return texts;
}

} // namespace

class ZAVAbstractSeriesPrivate
{
public:
    QString title;
    QTimer *sortTimer = nullptr;
    // Filled when the data source is a table view that hands out a cache. The guard turns null if
    // the cache is deleted first.
    QPointer<ZAVDataItemCache> dataItemCache;
    QString orientation = QStringLiteral("V");
    int seriesType = ZAVAbstractSeries::NoSeries;
    QStringList sectionTexts;
    // The chart takes the kit series over when it shows it and may delete it before the series.
    QPointer<QAbstractSeries> chartSeries;
    // A second kit series that carries the same name as the main one and is discarded with it.
    QPointer<QAbstractSeries> companionSeries;
    ProxyForAbstractSeries *proxy = nullptr;
};

ZAVAbstractSeries::ZAVAbstractSeries(QObject *parent) : QObject(parent), d(new ZAVAbstractSeriesPrivate)
{
    d->proxy = new ProxyForAbstractSeries(this);
    d->sortTimer = new QTimer(this);
    // Single shot, so a burst of changes ends in one refresh.
    d->sortTimer->setSingleShot(true);
    d->sortTimer->setInterval(kDefaultUpdateDelay);
    connect(d->sortTimer, &QTimer::timeout, this, &ZAVAbstractSeries::updateSortSeries);
}

ZAVAbstractSeries::~ZAVAbstractSeries()
{
    // Timer and proxy are children and outlive this destructor body, so their signals are cut
    // before the kit series are taken down.
    d->sortTimer->stop();
    disconnect(d->sortTimer, nullptr, this, nullptr);
    disconnect(d->proxy, nullptr, this, nullptr);
    if (QAbstractItemModel *source = d->proxy->sourceModel())
        disconnect(source, nullptr, this, nullptr);
    discardKitSeries(d->companionSeries);
    discardKitSeries(d->chartSeries);
}

QAbstractSeries *ZAVAbstractSeries::getSeries()
{
    return d->chartSeries;
}

QString ZAVAbstractSeries::getDefaultName()
{
    // The Y field gives the series its name; the type name steps in when that section has no
    // header text.
    const QString header = getSectionHeaderText(getYSection());
    return header.isEmpty() ? getTypeName() : header;
}

void ZAVAbstractSeries::setSeriesType(int type)
{
    d->seriesType = type;
}

int ZAVAbstractSeries::getSeriesType() const
{
    return d->seriesType;
}

QAbstractAxis *ZAVAbstractSeries::createAxisX()
{
    return nullptr;
}

void ZAVAbstractSeries::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                           ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);

    QString modelName;
    // Binding comes first, so createChartSeries already finds the proxy connected to its source.
    // If nothing matches the name, an existing kit series stays as it is.
    if (ZAVXml::getAttribute(QStringLiteral("dataModel"), attributes, modelName)
        && bindDataModel(modelName, settings ? settings->getRootObject() : nullptr)) {
        QAbstractSeries *series = createChartSeries(nodeName, attributes, settings, sessionId);
        if (d->chartSeries)
            replaceChartSeries(series);
        else
            setChartSeries(series);
    }

    // Also reached without a dataModel attribute, so X and Y can be changed later on an existing
    // series.
    if (d->chartSeries) {
        const int sections = d->proxy->columnCount();
        QString field;
        if (ZAVXml::getAttribute(QStringLiteral("X"), attributes, field) && !field.isEmpty()) {
            const int section = getSectionByName(field);
            // X may be section 0, the row number, while Y starts at 1. With 4 sections X accepts 0
            // to 3 and Y 1 to 3; an unknown field gives -1 and leaves the present choice alone.
            if (section >= 0 && section < sections)
                setXSection(section);
        }
        if (ZAVXml::getAttribute(QStringLiteral("Y"), attributes, field) && !field.isEmpty()) {
            const int section = getSectionByName(field);
            if (section >= 1 && section < sections)
                setYSection(section);
        }
        applyColumnAttributes(attributes);
    }

    QString title;
    // Comes after Y, because an empty title falls back to the header of the Y section.
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, title))
        setTitle(title);
}

void ZAVAbstractSeries::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                           ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVAbstractSeries::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVAbstractSeries::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    const QString language = settings ? settings->getLanguage() : QString();
    if (d->chartSeries) {
        // The translated text goes to the kit series only; the stored title stays untranslated.
        const QString name = resolveTranslation(getTitle(), language);
        d->chartSeries->setName(name);
        if (d->companionSeries)
            d->companionSeries->setName(name);
    }

    // The proxy reports table changes only for rows it has laid out once.
    d->proxy->rowCount();
    // Keeps a repeated finishElement from connecting the same signal twice.
    const auto unique = Qt::UniqueConnection;
    connect(d->proxy, &QAbstractItemModel::dataChanged, this, &ZAVAbstractSeries::startModelTimer, unique);
    connect(d->proxy, &QAbstractItemModel::rowsInserted, this, &ZAVAbstractSeries::startModelTimer, unique);
    connect(d->proxy, &QAbstractItemModel::rowsRemoved, this, &ZAVAbstractSeries::startModelTimer, unique);
    connect(d->proxy, &QAbstractItemModel::columnsInserted, this, &ZAVAbstractSeries::startModelTimer, unique);
    connect(d->proxy, &QAbstractItemModel::columnsRemoved, this, &ZAVAbstractSeries::startModelTimer, unique);
    // Taken from the source and not from the proxy: updateSortSeries calls invalidate(), which
    // makes the proxy emit layoutChanged itself, and listening to that would restart the timer
    // without end.
    if (QAbstractItemModel *source = d->proxy->sourceModel())
        connect(source, &QAbstractItemModel::layoutChanged, this, &ZAVAbstractSeries::startModelTimer, unique);
}

QString ZAVAbstractSeries::getTitle()
{
    return d->title.isEmpty() ? getDefaultName() : d->title;
}

void ZAVAbstractSeries::setTitle(const QString &title)
{
    d->title = title;
    if (!d->chartSeries)
        return;
    const QString name = getTitle();
    d->chartSeries->setName(name);
    if (d->companionSeries)
        d->companionSeries->setName(name);
}

bool ZAVAbstractSeries::hasTitle() const
{
    // Tells a title of its own from the default name, which getTitle does not distinguish.
    return !d->title.isEmpty();
}

ProxyForAbstractSeries *ZAVAbstractSeries::getProxyModel() const
{
    return d->proxy;
}

QString ZAVAbstractSeries::getDataOrientation() const
{
    return d->orientation;
}

int ZAVAbstractSeries::getSectionByName(const QString &fieldName) const
{
    // The argument is put in upper case and then compared exactly, so "amount" finds "AMOUNT". The
    // first match counts, and -1 means none.
    return d->proxy->getSectionNames().indexOf(fieldName.toUpper());
}

QString ZAVAbstractSeries::getSectionName(int section) const
{
    const QStringList names = d->proxy->getSectionNames();
    if (section < 0 || section >= names.size())
        return QString();
    return names.at(section);
}

QString ZAVAbstractSeries::getSectionHeaderText(int section) const
{
    if (section < 0 || !d->proxy->sourceModel())
        return QString();
    // No section map has been built yet, so not even the row-number section has a header to offer.
    if (section == 0 && d->proxy->columnCount() == 0)
        return QString();
    const QString text =
        d->proxy->headerData(section, Qt::Horizontal, ZAVDataItemRoleNames::JoinedTextRole).toString();
    if (!text.isEmpty())
        return text;
    // A section whose header is blank is named by its number: for section 3 the "%1" in the
    // translated text becomes "3".
    return tr("PGM4179").replace(QLatin1String("%1"), QString::number(section));
}

QString ZAVAbstractSeries::getSectionHeaderTextByName(const QString &fieldName) const
{
    return getSectionHeaderText(getSectionByName(fieldName));
}

QString ZAVAbstractSeries::getSectionText(int index) const
{
    return d->sectionTexts.value(index, QString(QLatin1String("")));
}

QStringList ZAVAbstractSeries::getSectionTexts() const
{
    return d->sectionTexts;
}

bool ZAVAbstractSeries::bindDataModel(const QString &name, QObject *root)
{
    if (!root)
        return false;
    // Objects whose children are still to be searched. The root's own name is not compared, and a
    // child with the right name but an unsuitable class is passed over while the search goes on.
    QList<QObject *> stack{root};
    while (!stack.isEmpty()) {
        QObject *object = stack.takeLast();
        for (QObject *child : object->children()) {
            stack.append(child);
            if (child->objectName() != name)
                continue;
            auto *view = qobject_cast<QTableView *>(child);
            auto *cacheOwner = dynamic_cast<ZAVDataItemCacheInterface *>(child);
            if (view && cacheOwner && view->model()) {
                // The source must be set before buildSectionMap, which reads its column count and
                // would otherwise stop after section 0.
                d->proxy->setSourceModel(view->model());
                d->dataItemCache = cacheOwner->getDataItemCache();
                d->proxy->buildSectionMap(d->dataItemCache);
                return true;
            }
            if (auto *container = qobject_cast<ZAVDataContainer *>(child)) {
                // The container serves as the model itself; no section map is built on this path.
                d->proxy->setSourceModel(container);
                return true;
            }
        }
    }
    return false;
}

void ZAVAbstractSeries::replaceChartSeries(QAbstractSeries *series)
{
    QChart *chart = nullptr;
    if (d->chartSeries) {
        // Asked before the discard, which takes the series off its chart and so loses the link
        // needed to add the new one.
        chart = d->chartSeries->chart();
        discardKitSeries(d->chartSeries);
    }
    d->chartSeries = series;
    if (chart && series)
        chart->addSeries(series);
}

QAbstractSeries *ZAVAbstractSeries::getChartSeries() const
{
    return d->chartSeries;
}

QObject *ZAVAbstractSeries::getCompanionSeries() const
{
    return d->companionSeries;
}

void ZAVAbstractSeries::setUpdateDelay(int milliseconds)
{
    // Negative values become 0, which lets the timer fire as soon as pending events are handled.
    d->sortTimer->setInterval(qMax(0, milliseconds));
}

int ZAVAbstractSeries::getUpdateDelay() const
{
    return d->sortTimer->interval();
}

QString ZAVAbstractSeries::getTypeKeyword(SeriesType type)
{
    return typeTexts().keywords.value(type);
}

QString ZAVAbstractSeries::getTypeElementName(SeriesType type)
{
    return typeTexts().elements.value(type);
}

ZAVAbstractSeries::SeriesType ZAVAbstractSeries::getTypeFromKeyword(const QString &keyword)
{
    const QMap<int, QString> &keywords = typeTexts().keywords;
    for (auto it = keywords.constBegin(); it != keywords.constEnd(); ++it) {
        // Compared with letter case, so "Bar" is not recognised and gives NoSeries.
        if (it.value() == keyword)
            return SeriesType(it.key());
    }
    return NoSeries;
}

void ZAVAbstractSeries::updateSortSeries()
{
    // Columns may have come or gone, so the sections are renewed before the proxy is refreshed.
    // Without a cache the present sections stay.
    if (d->dataItemCache)
        d->proxy->buildSectionMap(d->dataItemCache);
    d->proxy->invalidate();
    // invalidate() has dropped the row layout; laying it out again at once keeps later table
    // changes arriving at startModelTimer.
    d->proxy->rowCount();
}

void ZAVAbstractSeries::startModelTimer()
{
    // Starting a running timer begins the wait anew: with 200 ms, changes at 0, 150 and 300 ms
    // lead to one refresh at about 500 ms.
    d->sortTimer->start();
}

void ZAVAbstractSeries::setChartSeries(QAbstractSeries *series)
{
    // Stores the pointer without discarding an earlier series; replaceChartSeries is the way to
    // swap one that exists.
    d->chartSeries = series;
}

void ZAVAbstractSeries::setCompanionSeries(QAbstractSeries *companion)
{
    // Without this check, setting the same companion again would discard the very series that is
    // to be kept.
    if (d->companionSeries == companion)
        return;
    discardKitSeries(d->companionSeries);
    d->companionSeries = companion;
}

void ZAVAbstractSeries::setSectionTexts(const QStringList &texts)
{
    d->sectionTexts = texts;
}

void ZAVAbstractSeries::setOrientationText(const QString &orientation)
{
    d->orientation = orientation;
}

ZAVDataItemCache *ZAVAbstractSeries::getDataItemCache() const
{
    return d->dataItemCache;
}

void ZAVAbstractSeries::discardKitSeries(QAbstractSeries *series)
{
    if (!series)
        return;
    // The chart kit refuses to destroy a series that a chart still holds.
    if (QChart *chart = series->chart())
        chart->removeSeries(series);
    series->setParent(nullptr);
    // Deletion waits for the event loop, so code still running on the series can finish. Guarded
    // pointers stay non-null until then, which is why the callers that go on living overwrite
    // theirs right after this call.
    series->deleteLater();
}
