#include "zavdiagrel.h"

#include "chartgraphicsview.h"
#include "objectsettings.h"
#include "zavabstractseries.h"
#include "zavxml.h"
#include "zoomchart.h"

#include <QHBoxLayout>
#include <QXmlAttributes>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <limits>

using namespace QtCharts;

namespace {

const QPair<double, double> kNoRange(-1, 0);

bool axisInUse(QChart *chart, QAbstractAxis *axis)
{
    const QList<QAbstractSeries *> all = chart->series();
    for (QAbstractSeries *series : all) {
        if (series->attachedAxes().contains(axis))
            return true;
    }
    return false;
}

// Puts axis on the orientation's side of series in place of the axes it had there.
void setSeriesAxis(QChart *chart, QAbstractSeries *series, QAbstractAxis *axis, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> attached = series->attachedAxes();
    for (QAbstractAxis *old : attached) {
        if (old->orientation() != orientation || old == axis)
            continue;
        series->detachAxis(old);
        if (!axisInUse(chart, old)) {
            chart->removeAxis(old);
            old->deleteLater();
        }
    }
    if (!chart->axes().contains(axis))
        chart->addAxis(axis, orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(axis);
}

QAbstractAxis *seriesAxis(QAbstractSeries *series, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> attached = series->attachedAxes();
    for (QAbstractAxis *axis : attached) {
        if (axis->orientation() == orientation)
            return axis;
    }
    return nullptr;
}

QPair<double, double> recordedRange(QAbstractAxis *axis)
{
    auto *value = qobject_cast<QValueAxis *>(axis);
    if (!value)
        return kNoRange;
    return qMakePair(value->max(), value->min());
}

bool isBarKind(QAbstractSeries *series)
{
    return qobject_cast<QAbstractBarSeries *>(series) != nullptr;
}

bool isPercentKind(QAbstractSeries *series)
{
    return series->type() == QAbstractSeries::SeriesTypePercentBar
           || series->type() == QAbstractSeries::SeriesTypeHorizontalPercentBar;
}

bool isStackedKind(QAbstractSeries *series)
{
    return series->type() == QAbstractSeries::SeriesTypeStackedBar
           || series->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar;
}

} // namespace

class ZAVDiagrelPrivate
{
public:
    ChartGraphicsView *view = nullptr;
    QMap<int, ZAVAbstractSeries *> seriesList;
    QString placeholderTitle;
    QPair<double, double> recordedX = kNoRange;
    QPair<double, double> recordedY = kNoRange;
};

ZAVDiagrel::ZAVDiagrel(QWidget *parent) : QWidget(parent), d(new ZAVDiagrelPrivate)
{
    QWidget::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->view = new ChartGraphicsView(this);
    d->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->view->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view);
    connect(d->view, &ChartGraphicsView::signalCreateAxesAndResize, this,
            qOverload<>(&ZAVDiagrel::slotCreateAxesAndResize));
    getChart()->legend()->setBackgroundVisible(true);
    getChart()->setMargins(QMargins(0, 0, 0, 0));
}

ZAVDiagrel::~ZAVDiagrel() = default;

void ZAVDiagrel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString title;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, title) && !title.isEmpty())
        getChart()->setTitle(title);
}

void ZAVDiagrel::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                    const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVDiagrel::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVDiagrel::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // The chart would delete series it removes all at once; the series elements own theirs.
    const QList<QAbstractSeries *> shown = getChart()->series();
    for (QAbstractSeries *kit : shown)
        getChart()->removeSeries(kit);
    const QMap<int, ZAVAbstractSeries *> list = indexSeries();
    for (ZAVAbstractSeries *series : list)
        addSeriesToChart(series);
    if (list.size() == 1)
        createAxesAndResize(list.first());
    else
        getChart()->createDefaultAxes();
    getChart()->setTitle(resolveTranslation(getChart()->title(), settings ? settings->getLanguage() : QString()));
}

ZoomChart *ZAVDiagrel::getChart() const
{
    return d->view->chart();
}

ChartGraphicsView *ZAVDiagrel::getChartView() const
{
    return d->view;
}

QString ZAVDiagrel::getPlaceholderTitle() const
{
    return d->placeholderTitle;
}

QMap<int, ZAVAbstractSeries *> ZAVDiagrel::indexSeries()
{
    d->seriesList.clear();
    int key = 0;
    for (QObject *child : children()) {
        auto *series = qobject_cast<ZAVAbstractSeries *>(child);
        if (!series)
            continue;
        d->seriesList.insert(key++, series);
        connect(series, &ZAVAbstractSeries::signalCreateAxesAndResize, this,
                qOverload<ZAVAbstractSeries *>(&ZAVDiagrel::slotCreateAxesAndResize), Qt::UniqueConnection);
    }
    return d->seriesList;
}

void ZAVDiagrel::addSeriesToChart(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!kit || getChart()->series().contains(kit))
        return;
    getChart()->addSeries(kit);
}

void ZAVDiagrel::removeSeriesFromChart(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (kit && kit->chart() == getChart())
        getChart()->removeSeries(kit);
}

void ZAVDiagrel::updateLegendMarkers(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!kit)
        return;
    const QList<QLegendMarker *> markers = getChart()->legend()->markers(kit);
    if (!series->getSectionTexts().isEmpty()) {
        for (int i = 0; i < markers.size(); ++i)
            markers.at(i)->setLabel(series->getSectionText(i));
    }
    for (QLegendMarker *marker : markers)
        marker->setVisible(!marker->label().isEmpty());
    QLegend *legend = getChart()->legend();
    legend->setAlignment(legend->alignment());
    legend->detachFromChart();
    legend->attachToChart();
}

void ZAVDiagrel::createAxesAndResize(ZAVAbstractSeries *series)
{
    QChart *chart = getChart();
    QAbstractAxis *axisX = series ? series->createAxisX() : nullptr;
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!axisX || !kit) {
        delete axisX;
        chart->createDefaultAxes();
    } else {
        const QList<QAbstractAxis *> old = kit->attachedAxes();
        for (QAbstractAxis *axis : old) {
            chart->removeAxis(axis);
            axis->deleteLater();
        }
        chart->createDefaultAxes();
        if (isHorizontalKind(series->getSeriesType())) {
            createValueAxis(series);
            setSeriesAxis(chart, kit, axisX, Qt::Vertical);
        } else {
            setSeriesAxis(chart, kit, axisX, Qt::Horizontal);
            createValueAxis(series);
        }
    }
    updateLegendMarkers(series);
    if (series && kit) {
        d->recordedX = recordedRange(seriesAxis(kit, Qt::Horizontal));
        d->recordedY = recordedRange(seriesAxis(kit, Qt::Vertical));
    }
}

void ZAVDiagrel::createValueAxis(ZAVAbstractSeries *series)
{
    QChart *chart = getChart();
    const QList<QAbstractSeries *> all = chart->series();
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (all.isEmpty() || !kit)
        return;

    bool seeded = false;
    double minimum = 0;
    double maximum = 0;
    for (QAbstractSeries *one : all) {
        if (isBarKind(one)) {
            minimum = 0;
            maximum = isPercentKind(one) ? 100 : 0;
            seeded = true;
            break;
        }
        auto *xy = qobject_cast<QXYSeries *>(one);
        if (xy && xy->count() > 0) {
            minimum = maximum = xy->at(0).y();
            seeded = true;
            break;
        }
    }
    if (!seeded) {
        // A chart of XY series without points still gets a value axis: 0 to 1.
        if (!qobject_cast<QXYSeries *>(kit))
            return;
        minimum = 0;
        maximum = 1;
    }

    auto widen = [&](double value) {
        minimum = qMin(minimum, value);
        maximum = qMax(maximum, value);
    };
    for (QAbstractSeries *one : all) {
        if (auto *xy = qobject_cast<QXYSeries *>(one)) {
            const QVector<QPointF> points = xy->pointsVector();
            for (const QPointF &point : points)
                widen(point.y());
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(one)) {
            const QList<QBarSet *> sets = bars->barSets();
            if (isPercentKind(one)) {
                widen(0);
                widen(100);
            } else if (isStackedKind(one)) {
                for (int index = 0;; ++index) {
                    bool reached = false;
                    double sum = 0;
                    for (QBarSet *set : sets) {
                        if (index < set->count()) {
                            reached = true;
                            sum += set->at(index);
                        }
                    }
                    if (!reached)
                        break;
                    widen(sum);
                }
            } else {
                for (QBarSet *set : sets) {
                    for (int i = 0; i < set->count(); ++i)
                        widen(set->at(i));
                }
                if (minimum > 0 && maximum > 0)
                    minimum = 0;
                if (minimum < 0 && maximum < 0)
                    maximum = 0;
            }
        }
    }

    // A range without width has no nice numbers; the axis shows the value in its middle.
    if (minimum == maximum) {
        const double half = minimum == 0 ? 1 : qAbs(minimum) * 0.5;
        minimum -= half;
        maximum += half;
    }
    auto *axis = new QValueAxis(this);
    axis->setRange(minimum, maximum);
    axis->applyNiceNumbers();
    setSeriesAxis(chart, kit, axis, isHorizontalKind(series->getSeriesType()) ? Qt::Horizontal : Qt::Vertical);
}

QPair<double, double> ZAVDiagrel::getRecordedXRange() const
{
    return d->recordedX;
}

QPair<double, double> ZAVDiagrel::getRecordedYRange() const
{
    return d->recordedY;
}

bool ZAVDiagrel::isHorizontalKind(int seriesType)
{
    return seriesType == ZAVAbstractSeries::HorizontalBarSeries
           || seriesType == ZAVAbstractSeries::HorizontalPercentBarSeries
           || seriesType == ZAVAbstractSeries::HorizontalStackedBarSeries;
}

void ZAVDiagrel::setPlaceholderTitle(const QString &title)
{
    d->placeholderTitle = title;
    if (!title.isEmpty() && getChart()->title().isEmpty())
        getChart()->setTitle(title);
}

void ZAVDiagrel::slotCreateAxesAndResize(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (kit && getChart()->series().contains(kit))
        createAxesAndResize(series);
}

void ZAVDiagrel::slotCreateAxesAndResize()
{
    const QMap<int, ZAVAbstractSeries *> list = indexSeries();
    for (ZAVAbstractSeries *series : list) {
        QAbstractSeries *kit = series->getSeries();
        if (kit && getChart()->series().contains(kit))
            createAxesAndResize(series);
    }
}
