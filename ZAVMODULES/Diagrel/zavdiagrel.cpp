/*
 * Draws the series elements that are children of a widget in one zoomable chart, either one at a
 * time behind a selector or all laid over each other. XML attributes set the display mode, legend,
 * title and animation; finishElement then numbers the series children and puts them into the
 * chart. Showing a single series goes from setCurrentSeries to createAxesAndResize, which builds
 * the axes from the data, records their ranges and then refines ticks and labels. Zooming ends in
 * fitAxesToMinMax, which clamps the axes to those recorded ranges. The numbered series list is the
 * shared state: its keys have to match the indexes of the selector, so both are built and
 * shortened together.
 */
#include "zavdiagrel.h"

#include "chartgraphicsview.h"
#include "duravo.h"
#include "objectsettings.h"
#include "zavabstractseries.h"
#include "zavbarseries.h"
#include "zavxml.h"
#include "zavxyseries.h"
#include "zoomchart.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QXmlAttributes>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <cmath>

using namespace QtCharts;

namespace {

// Ranges are held as maximum first, minimum second. This pair has its minimum 0 above its maximum
// -1, so fitAxis sees that nothing was recorded and leaves a value axis alone.
const QPair<double, double> kNoRange(-1, 0);

// Compares pointers over the series now in the chart. Callers detach the axis from their own
// series first, otherwise that series would itself count as a user and the axis would stay.
bool axisInUse(QChart *chart, QAbstractAxis *axis)
{
    const QList<QAbstractSeries *> all = chart->series();
    for (QAbstractSeries *series : all) {
        if (series->attachedAxes().contains(axis))
            return true;
    }
    return false;
}
// Saving and restoring must use the same key; changing it loses the selection that users have
// stored.
const char *const kSelectedIndexKey = "SeriesBoxSelectedIndex";

// Puts axis on the orientation's side of series in place of the axes it had there. An axis no
// series uses any more leaves the chart and is deleted later, so no series keeps a dangling one.
void setSeriesAxis(QChart *chart, QAbstractSeries *series, QAbstractAxis *axis, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> attached = series->attachedAxes();
    for (QAbstractAxis *old : attached) {
        // An axis that is already attached on this side is kept, so setting the same axis twice
        // does not delete it.
        if (old->orientation() != orientation || old == axis)
            continue;
        series->detachAxis(old);
        if (!axisInUse(chart, old)) {
            chart->removeAxis(old);
            old->deleteLater();
        }
    }
    // The chart has to know an axis before a series can be attached to it; addAxis also hands the
    // axis over to the chart.
    if (!chart->axes().contains(axis))
        chart->addAxis(axis, orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(axis);
}

// The first axis attached on that side, or null when the series has none there.
QAbstractAxis *seriesAxis(QAbstractSeries *series, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> attached = series->attachedAxes();
    for (QAbstractAxis *axis : attached) {
        if (axis->orientation() == orientation)
            return axis;
    }
    return nullptr;
}

// Returns maximum first, then minimum. A category axis or null fails the cast and gives kNoRange.
QPair<double, double> recordedRange(QAbstractAxis *axis)
{
    auto *value = qobject_cast<QValueAxis *>(axis);
    if (!value)
        return kNoRange;
    return qMakePair(value->max(), value->min());
}

// These kinds draw shares of a whole, so their value axis runs to 100 whatever the bar sets hold.
bool isPercentKind(QAbstractSeries *series)
{
    return series->type() == QAbstractSeries::SeriesTypePercentBar
           || series->type() == QAbstractSeries::SeriesTypeHorizontalPercentBar;
}

// In these kinds the sets are piled up at each category, so the axis must reach the sum and not
// the largest single value.
bool isStackedKind(QAbstractSeries *series)
{
    return series->type() == QAbstractSeries::SeriesTypeStackedBar
           || series->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar;
}

// The side's value axis clamped into the recorded range, or a copy of its category axis with the
// same categories and the same shown range.
void fitAxis(QChart *chart, QAbstractSeries *series, Qt::Orientation orientation, QPair<double, double> recorded)
{
    QAbstractAxis *axis = seriesAxis(series, orientation);
    if (auto *value = qobject_cast<QValueAxis *>(axis)) {
        const double maximum = recorded.first;
        const double minimum = recorded.second;
        if (!(minimum < maximum))
            return;
        auto *fitted = new QValueAxis;
        // With a recorded range of 0 to 100, a zoomed range of -20 to 60 becomes 0 to 60.
        fitted->setRange(qBound(minimum, value->min(), maximum), qBound(minimum, value->max(), maximum));
        fitted->applyNiceNumbers();
        // Rounding to nice numbers may step outside the recorded range again.
        fitted->setRange(qMax(minimum, fitted->min()), qMin(maximum, fitted->max()));
        setSeriesAxis(chart, series, fitted, orientation);
    } else if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis)) {
        auto *fitted = new QBarCategoryAxis;
        fitted->append(categories->categories());
        // The categories must be appended first, because the range is given by their names. Taking
        // over the shown range keeps a zoomed axis zoomed.
        fitted->setRange(categories->min(), categories->max());
        fitted->setLabelsAngle(categories->labelsAngle());
        setSeriesAxis(chart, series, fitted, orientation);
    }
}

// Whether every value that the series attached to axis show along it is a whole number.
bool showsWholeValues(QChart *chart, QAbstractAxis *axis)
{
    // Infinity equals its own floor, so the finite test is what keeps it out.
    auto whole = [](double value) { return std::isfinite(value) && value == std::floor(value); };
    // Stays false when no series is attached to the axis, so an axis without data keeps its ticks.
    // An attached series that is still empty does count.
    bool any = false;
    const QList<QAbstractSeries *> all = chart->series();
    for (QAbstractSeries *series : all) {
        if (!series->attachedAxes().contains(axis))
            continue;
        if (auto *xy = qobject_cast<QXYSeries *>(series)) {
            const QVector<QPointF> points = xy->pointsVector();
            for (const QPointF &point : points) {
                // A point has a value on both axes; the one that lies along this axis is tested. A
                // point (1.5, 3) rules out whole ticks on the horizontal axis but not on the
                // vertical one.
                if (!whole(axis->orientation() == Qt::Horizontal ? point.x() : point.y()))
                    return false;
            }
            any = true;
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            const QList<QBarSet *> sets = bars->barSets();
            for (QBarSet *set : sets) {
                for (int i = 0; i < set->count(); ++i) {
                    if (!whole(set->at(i)))
                        return false;
                }
            }
            any = true;
        } else {
            // For other kinds of series the values are not examined here, so the axis is left as
            // it is.
            return false;
        }
    }
    return any;
}

// A value axis over whole numbers gets whole ticks: a step of 1, 2, 2.5 or 5 times a power of
// ten that is itself whole, on a range widened to whole steps, so that no tick reads 312.5 or 1.3.
// Of the steps that divide the range into three to eight parts the one that widens the range
// least, and of those the one nearest five parts.
void useWholeTicks(QChart *chart, QValueAxis *axis)
{
    if (!axis || !showsWholeValues(chart, axis))
        return;
    const double minimum = axis->min();
    const double maximum = axis->max();
    if (!(minimum < maximum) || !std::isfinite(maximum - minimum))
        return;
    double bestFirst = 0;
    double bestLast = 0;
    int bestParts = 0;
    // The first pass wants three to eight parts. A narrow range such as 0 to 1 cannot have three
    // whole steps, so the second pass accepts a single part, here with step 1.
    for (int fewest : {3, 1}) {
        for (double magnitude = 1; magnitude <= 1e15; magnitude *= 10) {
            for (double unit : {1.0, 2.0, 2.5, 5.0}) {
                const double step = unit * magnitude;
                // Drops 2.5 at magnitude 1, while 25 and 250 pass.
                if (step != std::floor(step))
                    continue;
                // Rounding down at the lower end and up at the upper end means the new range can
                // grow but not cut off values. For 0 to 1250, step 200 gives 0 to 1400 in seven
                // parts, step 250 gives 0 to 1250 in five and step 500 gives 0 to 1500 in three;
                // 250 wins because it adds nothing.
                const double first = std::floor(minimum / step) * step;
                const double last = std::ceil(maximum / step) * step;
                const int parts = int(std::lround((last - first) / step));
                if (parts < fewest || parts > 8)
                    continue;
                // Widths are compared first. For 0 to 6, steps 1 and 2 both keep the width of 6;
                // six parts are one away from five and three parts are two away, so step 1 stays.
                if (bestParts == 0 || last - first < bestLast - bestFirst
                    || (last - first == bestLast - bestFirst && std::abs(parts - 5) < std::abs(bestParts - 5))) {
                    bestFirst = first;
                    bestLast = last;
                    bestParts = parts;
                }
            }
        }
        // Results of the stricter pass are final; the looser one runs only if that found no step.
        if (bestParts > 0)
            break;
    }
    if (bestParts == 0)
        return;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(bestFirst, bestLast);
    // Ticks stand at both ends, so five parts need six ticks.
    axis->setTickCount(bestParts + 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
}

// The cast yields null for category axes, which the overload above skips.
void useWholeTicks(QChart *chart)
{
    const QList<QAbstractAxis *> axes = chart->axes();
    for (QAbstractAxis *axis : axes)
        useWholeTicks(chart, qobject_cast<QValueAxis *>(axis));
}

} // namespace

// The widgets and the menu are created with the ZAVDiagrel as parent and go with it. The series
// pointers are borrowed from its child objects and are not deleted through this class.
class ZAVDiagrelPrivate
{
public:
    int displayMode = ZAVDiagrel::NoMode;
    QComboBox *selector = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *iconLabel = nullptr;
    // Keys run from 0 without gaps in the order of the child objects and equal the selector's
    // indexes.
    QMap<int, ZAVAbstractSeries *> seriesList;
    ChartGraphicsView *view = nullptr;
    QString placeholderTitle;
    QMenu *actionMenu = nullptr;
    // Holds the bits of QChart::AnimationOptions: 0 for none, 1 for the grid, 2 for the series, 3
    // for both.
    int animationOptions = 0;
    // Maximum first, then minimum, as recordedRange gives them. Written by createAxesAndResize,
    // read when a zoom is clamped.
    QPair<double, double> recordedX = kNoRange;
    QPair<double, double> recordedY = kNoRange;
};

ZAVDiagrel::ZAVDiagrel(QWidget *parent) : QWidget(parent), d(new ZAVDiagrelPrivate)
{
    QWidget::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    d->selector = new QComboBox(this);
    d->selector->move(4, 4);
    d->selector->setStyleSheet(QStringLiteral("background-color : white;"));
    d->selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A choice by the user arrives here with the new index. Code that changes the selector itself
    // blocks its signals, or the chart would be redrawn in the middle of the change.
    connect(d->selector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            qOverload<int>(&ZAVDiagrel::setCurrentSeries));
    d->iconLabel = new QLabel(this);
    d->iconLabel->move(6, 4);
    d->nameLabel = new QLabel(this);
    d->nameLabel->move(24, 4);

    setContextMenuPolicy(Qt::ActionsContextMenu);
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
    // The chart zooms first and reports it; the axes are then replaced by ones clamped to the
    // data.
    connect(getChart(), &ZoomChart::signalChartZoomed, this, qOverload<>(&ZAVDiagrel::fitAxesToMinMax));
    // The width of the plot area decides whether the category labels read across or upright.
    connect(getChart(), &QChart::plotAreaChanged, this, &ZAVDiagrel::fitCategoryLabels);
    getChart()->legend()->setBackgroundVisible(true);
    getChart()->setMargins(QMargins(0, 0, 0, 0));

    // The selector and labels float over the chart, outside the layout.
    d->selector->raise();
    d->iconLabel->raise();
    d->nameLabel->raise();
    d->selector->hide();
    d->iconLabel->hide();
    d->nameLabel->hide();

    d->actionMenu = new QMenu(this);
    Duravo *duravo = GetDuravo();
    // Actions get an object name but an empty text, so the name is what tells them apart. They
    // belong to the widget; the menu only lists them.
    auto makeAction = [&](const char *name, const char *icon) {
        auto *action = new QAction(duravo->createIcon(QLatin1String(icon), QString()), QString(), this);
        action->setObjectName(QLatin1String(name));
        d->actionMenu->addAction(action);
        return action;
    };
    QAction *zoomIn = makeAction("ZoomIn", "zoom_in.png");
    QAction *zoomOut = makeAction("ZoomOut", "zoom_out.png");
    QAction *zoomReset = makeAction("ZoomReset", "zoom_reset.png");
    connect(zoomIn, &QAction::triggered, getChart(), qOverload<>(&ZoomChart::zoomIn));
    connect(zoomOut, &QAction::triggered, getChart(), &ZoomChart::zoomOut);
    // Resetting rebuilds the axes from the data instead of undoing zoom steps, which also records
    // the ranges anew.
    connect(zoomReset, &QAction::triggered, this, qOverload<>(&ZAVDiagrel::slotCreateAxesAndResize));
}

ZAVDiagrel::~ZAVDiagrel() = default;

QSize ZAVDiagrel::minimumSizeHint() const
{
    // Measured in the widget's font: a title of some twenty-five characters, and a plot area
    // beside the value axis that still holds a dozen bars. More room makes it more readable; this
    // much lets it stand beside a list of six columns in a window of two thirds of a screen.
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * 32, metrics.height() * 16);
}

QSize ZAVDiagrel::sizeHint() const
{
    // Where there is room: a plot area whose category labels read whole, beside the value axis
    // and the chart's margins (some ten characters); for very many categories no more than a
    // hundred characters, which would not make them readable either.
    const QFontMetrics metrics(font());
    // The cap applies to the labels' need, and the larger of it and 46 characters is returned. The
    // hint therefore lies between 46 and 100 average characters, whatever the categories are.
    const int labels = qMin(categoryLabelsWidth() + metrics.averageCharWidth() * 10, metrics.averageCharWidth() * 100);
    return QSize(qMax(metrics.averageCharWidth() * 46, labels), metrics.height() * 16);
}

// The width of plot area at which the labels of the horizontal category axes fit unshortened; 0
// when there is no such axis to show.
int ZAVDiagrel::categoryLabelsWidth() const
{
    // The chart kit divides the axis into one part more than it has categories and shortens a
    // label ("...") that does not fit its part less a padding of 5 on either side.
    const int padding = 5;
    int width = 0;
    const QList<QAbstractAxis *> axes = getChart()->axes(Qt::Horizontal);
    for (QAbstractAxis *axis : axes) {
        auto *categories = qobject_cast<QBarCategoryAxis *>(axis);
        if (!categories || !categories->isVisible() || !categories->labelsVisible() || categories->count() == 0)
            continue;
        const QFontMetrics metrics(categories->labelsFont());
        int widest = 0;
        for (const QString &label : categories->categories())
            widest = qMax(widest, metrics.horizontalAdvance(label));
        // Twelve categories with a widest label of 40 need 13 * (40 + 10 + 1) = 663. This must
        // stay in step with the test in fitCategoryLabels: 663 divided by 13 is 51, which just
        // lets the labels read across. Several axes share the width, so the largest need counts
        // and not the sum.
        width = qMax(width, (categories->count() + 1) * (widest + 2 * padding + 1));
    }
    return width;
}

void ZAVDiagrel::fitCategoryLabels()
{
    // Labels across the axis that lack room in their part are shortened to dots by the chart
    // kit; upright, each needs only a line's height of the part, and reads whole. The plot
    // area's width does not follow the labels' angle (only its height does), so the choice does
    // not swing back and forth.
    const int padding = 5;
    const qreal plotWidth = getChart()->plotArea().width();
    const QList<QAbstractAxis *> axes = getChart()->axes(Qt::Horizontal);
    for (QAbstractAxis *axis : axes) {
        auto *categories = qobject_cast<QBarCategoryAxis *>(axis);
        if (!categories || categories->count() == 0)
            continue;
        const QFontMetrics metrics(categories->labelsFont());
        int widest = 0;
        for (const QString &label : categories->categories())
            widest = qMax(widest, metrics.horizontalAdvance(label));
        const qreal part = plotWidth / (categories->count() + 1);
        // Before the first layout the plot area has no width; the labels then stay across until
        // plotAreaChanged brings a real one.
        const bool across = plotWidth <= 0 || widest + 2 * padding + 1 <= part;
        const int angle = across ? 0 : -90;
        // Setting an angle can make the chart lay itself out again, and that comes back here
        // through plotAreaChanged. An unchanged angle is therefore not set.
        if (categories->labelsAngle() != angle)
            categories->setLabelsAngle(angle);
    }
}

void ZAVDiagrel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("legendAlignment"), attributes, text))
        setLegendAlignment(text);
    if (ZAVXml::getAttribute(QStringLiteral("seriesDisplayMode"), attributes, text))
        setSeriesDisplayMode(text);
    bool show = false;
    if (ZAVXml::getAttribute(QStringLiteral("showLegend"), attributes, show))
        getChart()->legend()->setVisible(show);
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text) && !text.isEmpty())
        getChart()->setTitle(text);
    if (ZAVXml::getAttribute(QStringLiteral("animation"), attributes, text)) {
        // The words are searched inside the text and the first hit wins, so their order matters:
        // "none" matches "no" and gives 0. A text without a known word keeps the former options.
        static const QList<QPair<QString, int>> words{{QStringLiteral("no"), 0},
                                                      {QStringLiteral("grid"), 1},
                                                      {QStringLiteral("series"), 2},
                                                      {QStringLiteral("all"), 3}};
        for (const auto &word : words) {
            if (text.contains(word.first, Qt::CaseInsensitive)) {
                d->animationOptions = word.second;
                break;
            }
        }
    }
    getChart()->setAnimationOptions(QChart::AnimationOptions(d->animationOptions));
}

void ZAVDiagrel::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                    const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

// Takes no data from the arguments and reports success.
bool ZAVDiagrel::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

// The display mode has to be set by now, since it decides how the series are shown. In layout
// mode, or without a mode, no series is put into the chart here. The title is translated last,
// with an empty language when there are no settings.
void ZAVDiagrel::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    if (d->displayMode == ComboboxMode)
        buildSeriesComboBox();
    else if (d->displayMode == OverlayMode)
        showAllSeries();
    getChart()->setTitle(resolveTranslation(getChart()->title(), settings ? settings->getLanguage() : QString()));
}

void ZAVDiagrel::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                    const QString &formatName)
{
    // The index is stored, not the series, so a stored choice means another series once their
    // order changes. An empty selector stores -1.
    if (settings)
        settings->save(displayName, formatName, objectName(), QLatin1String(kSelectedIndexKey),
                       QString::number(d->selector->currentIndex()));
    for (QObject *child : children()) {
        // Children that are not ZAVCommonObject, such as the labels and the layout, fail the cast
        // and are passed over.
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->saveObjectSettings(settings, displayName, formatName);
    }
}

// Run this after the selector has been filled, because a stored index needs its item.
void ZAVDiagrel::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                       const QString &formatName)
{
    if (settings) {
        const QString stored =
            settings->restore(displayName, formatName, objectName(), QLatin1String(kSelectedIndexKey)).toString();
        // Signals are not blocked here on purpose of the call: a changed index runs
        // setCurrentSeries and draws the restored series. An index that is current already emits
        // nothing and needs no redraw.
        if (!stored.isEmpty())
            d->selector->setCurrentIndex(stored.toInt());
    }
    for (QObject *child : children()) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->restoreObjectSettings(settings, displayName, formatName);
    }
}

QWidget *ZAVDiagrel::getActionWidget()
{
    return d->actionMenu;
}

ZoomChart *ZAVDiagrel::getChart() const
{
    return d->view->chart();
}

ChartGraphicsView *ZAVDiagrel::getChartView() const
{
    return d->view;
}

QComboBox *ZAVDiagrel::getSeriesComboBox() const
{
    return d->selector;
}

QLabel *ZAVDiagrel::getSeriesNameLabel() const
{
    return d->nameLabel;
}

QLabel *ZAVDiagrel::getSeriesIconLabel() const
{
    return d->iconLabel;
}

QString ZAVDiagrel::getPlaceholderTitle() const
{
    return d->placeholderTitle;
}

int ZAVDiagrel::getAnimationOptions() const
{
    return d->animationOptions;
}

bool ZAVDiagrel::isComboboxMode() const
{
    return d->displayMode == ComboboxMode;
}

bool ZAVDiagrel::isOverlayMode() const
{
    return d->displayMode == OverlayMode;
}

bool ZAVDiagrel::isLayoutMode() const
{
    return d->displayMode == LayoutMode;
}

// Case does not matter. An unknown word leaves the mode as it was, and the chart does not change
// until the series are built or selected again.
void ZAVDiagrel::setSeriesDisplayMode(const QString &mode)
{
    if (mode.compare(QLatin1String("Combobox"), Qt::CaseInsensitive) == 0)
        d->displayMode = ComboboxMode;
    else if (mode.compare(QLatin1String("Overlay"), Qt::CaseInsensitive) == 0)
        d->displayMode = OverlayMode;
    else if (mode.compare(QLatin1String("Layout"), Qt::CaseInsensitive) == 0)
        d->displayMode = LayoutMode;
}

// Gives the words that setSeriesDisplayMode accepts, or an empty string while no mode is set.
QString ZAVDiagrel::getSeriesDisplayMode() const
{
    switch (d->displayMode) {
    case ComboboxMode:
        return QStringLiteral("Combobox");
    case OverlayMode:
        return QStringLiteral("Overlay");
    case LayoutMode:
        return QStringLiteral("Layout");
    default:
        return QString();
    }
}

// A side that is not in the list leaves the legend where it is.
void ZAVDiagrel::setLegendAlignment(const QString &side)
{
    static const QList<QPair<QString, Qt::Alignment>> sides{{QStringLiteral("left"), Qt::AlignLeft},
                                                           {QStringLiteral("right"), Qt::AlignRight},
                                                           {QStringLiteral("top"), Qt::AlignTop},
                                                           {QStringLiteral("bottom"), Qt::AlignBottom}};
    for (const auto &known : sides) {
        if (side.compare(known.first, Qt::CaseInsensitive) == 0) {
            getChart()->legend()->setAlignment(known.second);
            return;
        }
    }
}

// Takes the type numbers of ZAVAbstractSeries, not those of the chart kit. The line icon also
// serves types without a case of their own.
QString ZAVDiagrel::iconName(int seriesType)
{
    switch (seriesType) {
    case ZAVAbstractSeries::ScatterSeries:
        return QStringLiteral("scatter.png");
    case ZAVAbstractSeries::SplineSeries:
        return QStringLiteral("spline.png");
    case ZAVAbstractSeries::PieSeries:
        return QStringLiteral("pie.png");
    case ZAVAbstractSeries::BarSeries:
        return QStringLiteral("bar.png");
    case ZAVAbstractSeries::PercentBarSeries:
        return QStringLiteral("bar_percent.png");
    case ZAVAbstractSeries::StackedBarSeries:
        return QStringLiteral("bar_stacked.png");
    case ZAVAbstractSeries::HorizontalBarSeries:
        return QStringLiteral("bar_horizontal.png");
    case ZAVAbstractSeries::HorizontalPercentBarSeries:
        return QStringLiteral("bar_percent_horizontal.png");
    case ZAVAbstractSeries::HorizontalStackedBarSeries:
        return QStringLiteral("bar_stacked_horizontal.png");
    case ZAVAbstractSeries::AreaSeries:
        return QStringLiteral("area.png");
    default:
        return QStringLiteral("line.png");
    }
}

// Fills the selector from the series children and shows the first one. It can be called again: the
// selector and the list are both rebuilt from nothing.
void ZAVDiagrel::buildSeriesComboBox()
{
    if (d->displayMode != ComboboxMode)
        return;
    d->selector->raise();
    {
        // Clearing changes the current index, and the signal would run setCurrentSeries against
        // the old list.
        const QSignalBlocker blocker(d->selector);
        d->selector->clear();
    }
    d->iconLabel->raise();
    d->nameLabel->raise();
    // The list must be renewed before the items are added, so that item n stands for the series
    // with key n.
    registerSeries();

    Duravo *duravo = GetDuravo();
    for (ZAVAbstractSeries *series : qAsConst(d->seriesList)) {
        const QIcon icon = duravo->createIcon(iconName(series->getSeriesType()), QString());
        const QString title = series->getTitle();
        {
            // The first item added to an empty combo box becomes current at once; unblocked, that
            // would draw a series before the rest are listed.
            const QSignalBlocker blocker(d->selector);
            d->selector->addItem(icon, title, title);
        }
        // Each turn overwrites the labels. They are shown only for a single series, and then the
        // last one is the right one.
        d->nameLabel->setText(title);
        d->iconLabel->setPixmap(icon.pixmap(16, 16));
        d->nameLabel->adjustSize();
        d->iconLabel->adjustSize();
    }
    d->selector->setVisible(d->selector->count() > 1);
    d->nameLabel->setVisible(d->selector->count() == 1);
    d->iconLabel->setVisible(d->selector->count() == 1);
    // The signals were blocked during filling, so the first series has to be drawn by an explicit
    // call.
    setCurrentSeries(0);
}

void ZAVDiagrel::showAllSeries()
{
    if (d->displayMode != OverlayMode)
        return;
    d->selector->hide();
    d->nameLabel->hide();
    d->iconLabel->hide();
    registerSeries();
    for (ZAVAbstractSeries *series : qAsConst(d->seriesList))
        addSeriesToChart(series);
    // Needs the series in the chart, as the kit derives the axes from them. It also replaces axes
    // left from an earlier call.
    getChart()->createDefaultAxes();
    useWholeTicks(getChart());
    fitCategoryLabels();
    QLegend *legend = getChart()->legend();
    // The side stays the same; leaving and rejoining the chart makes it give the legend its place
    // again.
    legend->setAlignment(legend->alignment());
    legend->detachFromChart();
    legend->attachToChart();
    updateGeometry();
}

// Rebuilds the list from the child objects, so series added or removed since the last call are
// taken into account. It draws nothing.
void ZAVDiagrel::registerSeries()
{
    d->seriesList.clear();
    int key = 0;
    for (QObject *child : children()) {
        auto *series = qobject_cast<ZAVAbstractSeries *>(child);
        if (!series)
            continue;
        d->seriesList.insert(key++, series);
        // This method runs many times for the same series; the unique connection keeps one change
        // from rebuilding the axes several times.
        connect(series, &ZAVAbstractSeries::signalCreateAxesAndResize, this,
                qOverload<ZAVAbstractSeries *>(&ZAVDiagrel::slotCreateAxesAndResize), Qt::UniqueConnection);
    }
}

QMap<int, ZAVAbstractSeries *> ZAVDiagrel::indexSeries()
{
    registerSeries();
    return d->seriesList;
}

void ZAVDiagrel::addSeriesToChart(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!kit)
        return;
    // Setting the flag to the value it already has applies it once more before the series is
    // shown.
    if (auto *bars = qobject_cast<ZAVBarSeries *>(series))
        bars->setLabelsVisible(bars->isLabelsVisible());
    if (!getChart()->series().contains(kit))
        getChart()->addSeries(kit);
}

// A series that sits in no chart or in another one is left alone. Removal gives ownership back to
// the caller's side; the kit series is not deleted.
void ZAVDiagrel::removeSeriesFromChart(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (kit && kit->chart() == getChart())
        getChart()->removeSeries(kit);
}

// Takes a series out of the chart, the selector and the list, then deletes it. A series that is
// not in the list is ignored. Signals are blocked, so no other series is drawn in its place.
void ZAVDiagrel::removeSeries(ZAVAbstractSeries *series)
{
    if (!series)
        return;
    const int key = d->seriesList.key(series, -1);
    if (key < 0)
        return;
    removeSeriesFromChart(series);
    {
        const QSignalBlocker blocker(d->selector);
        if (key < d->selector->count())
            d->selector->removeItem(key);
    }
    d->seriesList.remove(key);
    // Keys follow the selector's indexes again.
    QMap<int, ZAVAbstractSeries *> renumbered;
    int next = 0;
    for (ZAVAbstractSeries *one : qAsConst(d->seriesList))
        renumbered.insert(next++, one);
    d->seriesList = renumbered;
    // Until the deferred deletion happens the object still exists. Without a parent it is no
    // longer among children(), so registerSeries cannot list it again.
    series->setParent(nullptr);
    disconnect(this, nullptr, series, nullptr);
    disconnect(series, nullptr, this, nullptr);
    // Deferred, so that the series may still be in use further up the call stack.
    series->deleteLater();
}

void ZAVDiagrel::updateLegendMarkers(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!kit)
        return;
    const QList<QLegendMarker *> markers = getChart()->legend()->markers(kit);
    // Marker i takes the text of section i. Without section texts the markers keep the labels the
    // kit gave them.
    if (!series->getSectionTexts().isEmpty()) {
        for (int i = 0; i < markers.size(); ++i)
            markers.at(i)->setLabel(series->getSectionText(i));
    }
    // Has to follow the relabelling, since a label that has just become empty hides its marker.
    for (QLegendMarker *marker : markers)
        marker->setVisible(!marker->label().isEmpty());
    QLegend *legend = getChart()->legend();
    legend->setAlignment(legend->alignment());
    legend->detachFromChart();
    legend->attachToChart();
}

// Empties the chart and shows the series with this index; -1 stands for the selector's current
// one. In layout mode, or without a mode, the chart is only emptied.
void ZAVDiagrel::setCurrentSeries(int index)
{
    if (index == -1) {
        index = d->selector->currentIndex();
    } else {
        // The selector follows the given index silently; its signal would call this method a
        // second time.
        const QSignalBlocker blocker(d->selector);
        d->selector->setCurrentIndex(index);
        d->nameLabel->setText(d->selector->currentText());
        d->nameLabel->adjustSize();
        d->iconLabel->setPixmap(d->selector->itemIcon(d->selector->currentIndex()).pixmap(16, 16));
    }
    // The chart would delete series it removes all at once; the series elements own theirs.
    const QList<QAbstractSeries *> shown = getChart()->series();
    for (QAbstractSeries *kit : shown)
        getChart()->removeSeries(kit);

    ZAVAbstractSeries *series = nullptr;
    // An empty selector reports -1, so in overlay mode a call without an index goes on to
    // showAllSeries, while a given index shows that series alone.
    if (d->displayMode == ComboboxMode || (d->displayMode == OverlayMode && index != -1)) {
        series = d->seriesList.value(index);
        // No series has this key; the chart stays empty.
        if (!series)
            return;
        addSeriesToChart(series);
        if (QAbstractSeries *kit = series->getSeries())
            kit->setVisible(true);
        createAxesAndResize(series);
    } else if (d->displayMode == OverlayMode) {
        showAllSeries();
    }
    // Callouts exist for XY series alone. The pointer is also null after all series were shown,
    // which switches them off as well.
    if (auto *xy = qobject_cast<ZAVXYSeries *>(series)) {
        d->view->setUpCallout(xy->isCallout());
    } else {
        d->view->setUpCallout(false);
        getChart()->setAcceptHoverEvents(true);
    }
}

void ZAVDiagrel::setCurrentSeries()
{
    setCurrentSeries(-1);
}

void ZAVDiagrel::setPlaceholderTitle(const QString &title)
{
    d->placeholderTitle = title;
    // The text is remembered in either case, but a title the chart already has is not overwritten.
    if (!title.isEmpty() && getChart()->title().isEmpty())
        getChart()->setTitle(title);
}

// Replaces the axes of one series by axes made from its data. The series should be in the chart
// already, since axes are attached to it there. Without an axis of its own the kit's default axes
// are used.
void ZAVDiagrel::createAxesAndResize(ZAVAbstractSeries *series)
{
    QChart *chart = getChart();
    QAbstractAxis *axisX = series ? series->createAxisX() : nullptr;
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (!axisX || !kit) {
        // If the axis was made but there is no kit series, nobody else would take it over.
        // Deleting null does nothing.
        delete axisX;
        chart->createDefaultAxes();
    } else {
        const QList<QAbstractAxis *> old = kit->attachedAxes();
        for (QAbstractAxis *axis : old) {
            kit->detachAxis(axis);
            // An axis shared with another series must survive, so it leaves the chart only after
            // its last user is gone.
            if (!axisInUse(chart, axis)) {
                chart->removeAxis(axis);
                axis->deleteLater();
            }
        }
        chart->createDefaultAxes();
        // Horizontal bars grow along the X direction, so their categories stand on the vertical
        // side and the values on the horizontal one.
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
        // Recorded before useWholeTicks widens the axes, so later clamping refers to the range
        // from before that step.
        d->recordedX = recordedRange(seriesAxis(kit, Qt::Horizontal));
        d->recordedY = recordedRange(seriesAxis(kit, Qt::Vertical));
    }
    useWholeTicks(chart);
    fitCategoryLabels();
    // The room the category labels need follows the new axes.
    updateGeometry();
}

// Builds one value axis from the values of all series in the chart and attaches it to the given
// series in place of its former one.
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
    // The first usable series sets the start. Bars begin at 0, but XY points begin at their first
    // y, so that points of 40 and 55 give 40 to 55 and not 0 to 55.
    for (QAbstractSeries *one : all) {
        if (qobject_cast<QAbstractBarSeries *>(one)) {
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
                // Sets may differ in length, so the loop runs until no set has a value at the
                // index. Sets of 3, 4 and of 5 give the sums 8 and 4, and the axis must reach 8.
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
                // Bars are drawn from 0, so it has to be in the range. This matters when an XY
                // series set the start: points from 40 with bars of 20 would otherwise begin the
                // axis at 20.
                if (minimum > 0 && maximum > 0)
                    minimum = 0;
                if (minimum < 0 && maximum < 0)
                    maximum = 0;
            }
        }
    }

    // A range without width has no nice numbers; the axis shows the value in its middle.
    if (minimum == maximum) {
        // A lone value of 8 gets 4 to 12, and -8 gets -12 to -4. Half of 0 would still leave no
        // width, so 0 gets -1 to 1.
        const double half = minimum == 0 ? 1 : qAbs(minimum) * 0.5;
        minimum -= half;
        maximum += half;
    }
    auto *axis = new QValueAxis(this);
    axis->setRange(minimum, maximum);
    // Rounds the ends to readable numbers, so the axis may reach a little past the data.
    axis->applyNiceNumbers();
    setSeriesAxis(chart, kit, axis, isHorizontalKind(series->getSeriesType()) ? Qt::Horizontal : Qt::Vertical);
}

// Maximum first, then minimum; -1 and 0 when no value axis was recorded on this side.
QPair<double, double> ZAVDiagrel::getRecordedXRange() const
{
    return d->recordedX;
}

QPair<double, double> ZAVDiagrel::getRecordedYRange() const
{
    return d->recordedY;
}

// Expects a type of ZAVAbstractSeries. It decides which side gets the values in
// createAxesAndResize and createValueAxis.
bool ZAVDiagrel::isHorizontalKind(int seriesType)
{
    return seriesType == ZAVAbstractSeries::HorizontalBarSeries
           || seriesType == ZAVAbstractSeries::HorizontalPercentBarSeries
           || seriesType == ZAVAbstractSeries::HorizontalStackedBarSeries;
}

// A series that is not on show may change too; it gets its axes when it is selected, and the chart
// is left alone until then.
void ZAVDiagrel::slotCreateAxesAndResize(ZAVAbstractSeries *series)
{
    QAbstractSeries *kit = series ? series->getSeries() : nullptr;
    if (kit && getChart()->series().contains(kit))
        createAxesAndResize(series);
}

void ZAVDiagrel::slotCreateAxesAndResize()
{
    registerSeries();
    // The copy keeps the loop steady if the list is rebuilt meanwhile. With several series in the
    // chart the recorded ranges end up as those of the last one.
    const QMap<int, ZAVAbstractSeries *> list = d->seriesList;
    for (ZAVAbstractSeries *series : list) {
        QAbstractSeries *kit = series->getSeries();
        if (kit && getChart()->series().contains(kit))
            createAxesAndResize(series);
    }
}

// Without a series the first listed one that is in the chart is used; if none is, nothing happens.
void ZAVDiagrel::fitAxesToMinMax(ZAVAbstractSeries *series)
{
    if (!series) {
        registerSeries();
        for (ZAVAbstractSeries *one : qAsConst(d->seriesList)) {
            QAbstractSeries *kit = one->getSeries();
            if (kit && getChart()->series().contains(kit)) {
                series = one;
                break;
            }
        }
        if (!series)
            return;
    }
    QAbstractSeries *kit = series->getSeries();
    if (!kit || !getChart()->series().contains(kit))
        return;
    // A zoom may have changed both sides, so each is fitted to its own recorded range.
    fitAxis(getChart(), kit, Qt::Horizontal, d->recordedX);
    fitAxis(getChart(), kit, Qt::Vertical, d->recordedY);
    getChart()->setAnimationOptions(QChart::AnimationOptions(d->animationOptions));
    getChart()->update();
}

// Gives the zoom signal a target without arguments.
void ZAVDiagrel::fitAxesToMinMax()
{
    fitAxesToMinMax(nullptr);
}
