/*
 * Builds the bar sets of a chart series from an item model, where one section holds the category
 * labels and the others the values. initializeBarFromModel does the whole rebuild: it reads the
 * labels, assigns each row to a category, fills and appends the sets, and colours them when
 * grouping. Setting the series, the model, the sections or the grouping rebuilds at once, while
 * the orientation and the first position are only stored and take effect at the next rebuild.
 * Without a model, a series, value sections or an axis section, a rebuild leaves everything as it
 * is.
 */
#include "barmodelmapper.h"

#include "zavdataformater.h"
#include "zavitemroles.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QHash>
#include <QLinearGradient>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QtMath>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>

#include <algorithm>

using namespace QtCharts;

namespace {

const int kRawTextRole = ZAVDataItemRoleNames::JoinedTextRole;
const int kFieldTypesRole = ZAVDataItemRoleNames::FieldTypesRole;
const int kDataValueRole = ZAVDataItemRoleNames::DataValueRole;

enum CategoryKind { NumericCategory, DateCategory, TextCategory };

// The colour at a position, mixed linearly from the nearest stops on both sides. With stops at 0,
// 0.5 and 1, position 0.75 gives t = 0.25 / 0.5 = 0.5, halfway between the last two. The stops
// must be in rising order and not empty.
QColor gradientColour(const QGradientStops &stops, qreal position)
{
    for (const QGradientStop &stop : stops) {
        // qFuzzyCompare does not work against 0, hence the 1 added on both sides.
        if (qFuzzyCompare(stop.first + 1, position + 1))
            return stop.second;
    }
    QGradientStop below = stops.first();
    QGradientStop above = stops.last();
    for (const QGradientStop &stop : stops) {
        if (stop.first < position)
            below = stop;
    }
    // Walking backwards leaves the lowest stop above the position, just as the forward loop leaves
    // the highest one below it.
    for (auto it = stops.crbegin(); it != stops.crend(); ++it) {
        if (it->first > position)
            above = *it;
    }
    // Equal stops would make the division below one by zero.
    if (qFuzzyCompare(above.first, below.first))
        return below.second;
    const qreal t = (position - below.first) / (above.first - below.first);
    return QColor::fromRgbF(below.second.redF() + t * (above.second.redF() - below.second.redF()),
                            below.second.greenF() + t * (above.second.greenF() - below.second.greenF()),
                            below.second.blueF() + t * (above.second.blueF() - below.second.blueF()), 1.0);
}

// Each gradient runs from white through its base colour to a dark shade of the same hue.
QList<QGradientStops> barGradients()
{
    static const QList<QColor> bases{QColor(199, 232, 91), QColor(28, 181, 79), QColor(92, 191, 155),
                                     QColor(0, 159, 191), QColor(238, 115, 146)};
    QList<QGradientStops> gradients;
    for (const QColor &base : bases) {
        const qreal hue = qMax(0.0, base.hsvHueF());
        const qreal saturation = base.hsvSaturationF();
        gradients << QGradientStops{{0.0, QColor::fromHsvF(hue, 0, 1.0)},
                                    {0.5, base},
                                    {1.0, QColor::fromHsvF(hue, saturation, 0.25)}};
    }
    return gradients;
}

bool isPercentKind(const QAbstractBarSeries *series)
{
    return series->type() == QAbstractSeries::SeriesTypePercentBar
           || series->type() == QAbstractSeries::SeriesTypeHorizontalPercentBar;
}

} // namespace

// The private part is a child of the mapper and is deleted with it.
BarModelMapper::BarModelMapper(QObject *parent) : QObject(parent), mD(new BarModelMapperPrivate(this)) {}

BarModelMapper::~BarModelMapper() = default;

QAbstractBarSeries *BarModelMapper::series() const
{
    return mD->mSeries;
}

void BarModelMapper::setSeries(QAbstractBarSeries *series)
{
    if (mD->mSeries == series)
        return;
    mD->mSeries = series;
    // Only the pointers are dropped here; the sets themselves belong to the former series.
    mD->mBarSets.clear();
    if (series)
        series->setLabelsVisible(mD->mLabels);
    mD->initializeBarFromModel();
    emit seriesReplaced();
}

QAbstractItemModel *BarModelMapper::model() const
{
    return mD->mModel;
}

void BarModelMapper::setModel(QAbstractItemModel *model)
{
    if (mD->mModel == model)
        return;
    mD->mModel = model;
    mD->initializeBarFromModel();
    emit modelReplaced();
}

BarModelMapperPrivate *BarModelMapper::d() const
{
    return mD;
}

BarModelMapperPrivate::BarModelMapperPrivate(BarModelMapper *mapper) : QObject(mapper) {}

BarModelMapperPrivate::~BarModelMapperPrivate() = default;

QList<int> BarModelMapperPrivate::getSections() const
{
    return mSections;
}

int BarModelMapperPrivate::getAxisXSection() const
{
    return mAxisSection;
}

Qt::Orientation BarModelMapperPrivate::getOrientation() const
{
    return mOrientation;
}

int BarModelMapperPrivate::getFirst() const
{
    return mFirst;
}

void BarModelMapperPrivate::setSections(const QList<int> &sections)
{
    mSections = sections;
    initializeBarFromModel();
}

void BarModelMapperPrivate::setOrientation(Qt::Orientation orientation)
{
    mOrientation = orientation;
}

void BarModelMapperPrivate::setFirst(int first)
{
    mFirst = first;
}

void BarModelMapperPrivate::setAxisXSection(int section)
{
    mAxisSection = section;
    initializeBarFromModel();
}

void BarModelMapperPrivate::setGrouping(bool grouping)
{
    mGrouping = grouping;
    initializeBarFromModel();
}

bool BarModelMapperPrivate::isGrouping() const
{
    return mGrouping;
}

void BarModelMapperPrivate::setLabelsVisible(bool visible)
{
    // Kept even without a series, because setSeries applies it to the next one.
    mLabels = visible;
    if (!mSeries)
        return;
    mSeries->setLabelsVisible(visible);
    const QList<QBarSet *> sets = mSeries->barSets();
    for (QBarSet *set : sets)
        set->setLabelColor(QColor(0, 0, 1));
}

bool BarModelMapperPrivate::isLabelsVisible() const
{
    return mLabels;
}

QList<QBarSet *> BarModelMapperPrivate::getBarSets() const
{
    return mBarSets;
}

// With vertical orientation a section is a column and positions run down the rows from mFirst;
// otherwise the two change places. An invalid index tells the calling loops that the data has
// ended.
QModelIndex BarModelMapperPrivate::cell(int section, int position) const
{
    // A section of -1 stands for no column at all, never for the model's last one.
    if (!mModel || section < 0)
        return QModelIndex();
    if (mOrientation == Qt::Vertical)
        return mModel->index(mFirst + position, section);
    return mModel->index(section, mFirst + position);
}

QStringList BarModelMapperPrivate::categoryTexts(bool perRow) const
{
    QStringList rowTexts;
    QStringList sorted;
    readCategoryTexts(rowTexts, perRow ? nullptr : &sorted);
    return perRow ? rowTexts : sorted;
}

// Reads one label per position until the axis section or the first value section has no more
// cells. rowTexts follows the model's order and may hold duplicates; sortedTexts, if asked for,
// holds the same texts in order of their values.
void BarModelMapperPrivate::readCategoryTexts(QStringList &rowTexts, QStringList *sortedTexts) const
{
    rowTexts.clear();
    if (sortedTexts)
        sortedTexts->clear();
    if (!mModel || !mSeries || mSections.isEmpty() || mAxisSection < 0)
        return;
    // The first position alone decides the kind for the whole section.
    const int flags = cell(mAxisSection, 0).data(kFieldTypesRole).toInt();
    const CategoryKind kind = (flags & ZAVDataFormater::NumericField) ? NumericCategory
                              : (flags & ZAVDataFormater::DateField) ? DateCategory
                                                                      : TextCategory;
    struct Label
    {
        QString text;
        double number = 0;
        QDate date;
    };
    QVector<Label> labels;
    for (int position = 0;; ++position) {
        const QModelIndex category = cell(mAxisSection, position);
        if (!category.isValid() || !cell(mSections.first(), position).isValid())
            break;
        Label label;
        switch (kind) {
        case NumericCategory:
            // The host's raw text carries the decimals implied; the series' proxy gives the
            // number it stands for.
            label.number = category.data(Qt::DisplayRole).toDouble();
            // Six significant digits: 1234567 and 1234568 both become 1.23457e+06 and so share one
            // category.
            label.text = QString::number(label.number, 'g', 6);
            break;
        case DateCategory:
            label.date = category.data(kDataValueRole).toDate();
            // The space keeps rows without a valid date in a category of their own; a null text
            // would be dropped by uniqueCategories.
            label.text = label.date.isValid() ? label.date.toString(QStringLiteral("dd.MM.yy")) : QStringLiteral(" ");
            break;
        case TextCategory:
            label.text = category.data(kRawTextRole).toString();
            break;
        }
        labels << label;
    }
    rowTexts.reserve(labels.size());
    for (const Label &label : qAsConst(labels))
        rowTexts << label.text;
    if (!sortedTexts)
        return;
    // Numbers and dates are compared by value, since as text 10 would come before 9 and 01.02.24
    // before 31.01.24.
    std::stable_sort(labels.begin(), labels.end(), [kind](const Label &a, const Label &b) {
        switch (kind) {
        case NumericCategory:
            return a.number < b.number;
        case DateCategory:
            return a.date < b.date;
        default:
            return a.text < b.text;
        }
    });
    sortedTexts->reserve(labels.size());
    for (const Label &label : qAsConst(labels))
        *sortedTexts << label.text;
}

QStringList BarModelMapperPrivate::uniqueCategories(const QStringList &texts)
{
    // What the kit's category axis keeps of a list: each text once, in first-seen order, no
    // null text. A hash set keeps this linear; the axis looks every text up in its whole list.
    QStringList categories;
    QSet<QString> seen;
    for (const QString &text : texts) {
        if (text.isNull() || seen.contains(text))
            continue;
        seen.insert(text);
        categories << text;
    }
    return categories;
}

QBarCategoryAxis *BarModelMapperPrivate::createCategoryAxis() const
{
    auto *axis = new QBarCategoryAxis;
    // The same texts in the same order as in initializeBarFromModel, so that the n-th label
    // belongs to the n-th value of each bar set.
    axis->append(uniqueCategories(categoryTexts(!mGrouping)));
    return axis;
}

void BarModelMapperPrivate::initializeBarFromModel()
{
    if (!mModel || !mSeries || mSections.isEmpty() || mAxisSection < 0)
        return;
    // The table is read once for the row labels and, with grouping, their sorted order.
    QStringList rowLabels;
    QStringList sorted;
    readCategoryTexts(rowLabels, mGrouping ? &sorted : nullptr);
    const QStringList categories = uniqueCategories(mGrouping ? sorted : rowLabels);
    if (categories.isEmpty() || rowLabels.isEmpty())
        return;

    // The series is off the chart while its sets change and goes back at the end, so the chart
    // need not follow each step. The guarded pointer becomes null if the chart is deleted in
    // between.
    QPointer<QChart> chart = mSeries->chart();
    if (chart)
        chart->removeSeries(mSeries);
    // Clearing the series deletes the sets it owns, so the pointers in mBarSets have to go with
    // them.
    mSeries->clear();
    mBarSets.clear();

    // The category of every row, looked up once for all value sections.
    QVector<int> rowCategory(rowLabels.size(), -1);
    {
        QHash<QString, int> categoryIndex;
        categoryIndex.reserve(categories.size());
        for (int i = 0; i < categories.size(); ++i)
            categoryIndex.insert(categories.at(i), i);
        // A row whose label is null has no category; it keeps -1 and its values are skipped.
        for (int position = 0; position < rowLabels.size(); ++position)
            rowCategory[position] = categoryIndex.value(rowLabels.at(position), -1);
    }

    // Sections that are columns have their titles in the horizontal header, sections that are rows
    // in the vertical one.
    const Qt::Orientation headerOrientation = mOrientation == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    QList<QBarSet *> groupHeads;
    for (int k = 0; k < mSections.size(); ++k) {
        const int section = mSections.at(k);
        // Per category its values, the latest position first.
        QVector<QList<qreal>> values(categories.size());
        // Rows A = 1, B = 2, A = 3 give the lists A: 3, 1 and B: 2. Then column(0) is 3, 2 and
        // column(1) is 1, 0.
        for (int position = 0; position < rowLabels.size(); ++position) {
            const QModelIndex value = cell(section, position);
            if (!value.isValid())
                break;
            if (rowCategory.at(position) >= 0)
                values[rowCategory.at(position)].prepend(value.data(kDataValueRole).toDouble());
        }
        const QString header =
            section >= 0 ? mModel->headerData(section, headerOrientation, kRawTextRole).toString() : QString();
        // The j-th value of every category (latest position first), 0 where it has fewer.
        auto column = [&](int j) {
            QList<qreal> list;
            list.reserve(categories.size());
            for (const QList<qreal> &categoryValues : qAsConst(values))
                list << categoryValues.value(j, 0);
            return list;
        };
        // Without grouping a section gives one set, so of several rows with the same label the
        // last one counts. A section of -1 after the first has no values or header and gives a set
        // of zeros named by its place, such as Bar2.
        if (!mGrouping) {
            auto *set = new QBarSet(header.isEmpty() ? QStringLiteral("Bar%1").arg(k + 1) : header);
            set->append(column(0));
            if (!appendBarSet(set, categories.size()))
                delete set;
            continue;
        }
        int count = 0;
        for (const QList<qreal> &list : qAsConst(values))
            count = qMax(count, list.size());
        // The lists start with the latest position, so it is the earliest values that fall away
        // beyond the maximum.
        count = qMin(count, kMaximumGroupSize);
        for (int j = 0; j < count; ++j) {
            // Only the first set of a section carries its header; the others are unnamed and take
            // their colour from it further down.
            auto *set = new QBarSet(j == 0 ? header : QString());
            set->append(column(j));
            if (!appendBarSet(set, categories.size())) {
                delete set;
                continue;
            }
            if (j == 0)
                groupHeads << set;
        }
    }

    // A category whose values are all 0 has no total to take percentages of. The extra set holds 1
    // there and 0 elsewhere, so such a category shows a full bar: sets of 0, 5 and 0, 3 give 1, 0.
    if (isPercentKind(mSeries) && !mBarSets.isEmpty()) {
        int longest = 0;
        for (QBarSet *set : qAsConst(mBarSets))
            longest = qMax(longest, set->count());
        auto *noData = new QBarSet(QStringLiteral("No Data"));
        bool any = false;
        for (int i = 0; i < longest; ++i) {
            bool allZero = true;
            for (QBarSet *set : qAsConst(mBarSets)) {
                if (i < set->count() && set->at(i) != 0) {
                    allZero = false;
                    break;
                }
            }
            noData->append(allZero ? 1 : 0);
            any = any || allZero;
        }
        // The set is deleted when no category needs it or it was not appended; otherwise the
        // series owns it.
        if (!any || !appendBarSet(noData, categories.size()))
            delete noData;
    }

    for (QBarSet *set : qAsConst(mBarSets))
        set->setLabelColor(QColor(0, 0, 1));

    if (mGrouping) {
        // The heads need their colours first, because the loop below passes each brush on from one
        // set to the next. A set that is not a head, the one for missing data included, thus ends
        // up with the brush of the head before it.
        applyBarSetColors(groupHeads);
        for (int i = 1; i < mBarSets.size(); ++i) {
            if (!groupHeads.contains(mBarSets.at(i)))
                mBarSets.at(i)->setBrush(mBarSets.at(i - 1)->brush());
        }
    }
    if (chart)
        chart->addSeries(mSeries);
}

// Takes a set only if it has one value per category, as values are matched to categories by place.
// After true the series owns the set; after false it is still the caller's to delete.
bool BarModelMapperPrivate::appendBarSet(QBarSet *set, int categoryCount)
{
    if (!mSeries || set->count() != categoryCount)
        return false;
    mSeries->append(set);
    mBarSets << set;
    const int n = mSeries->count();
    // The gap between categories narrows as sets are added: 1 set gives a width of 0.5, 3 give
    // 0.75 and 9 give 0.9.
    mSeries->setBarWidth(qMax(0.5, qreal(n) / (n + 1)));
    return true;
}

// Goes through the five gradients in turn, starting with the second, and moves the position within
// them after every five sets so that a repeated gradient shows another shade. With 7 sets the step
// is 5 / 7, about 0.714: the first five use 0.5, the last two 1.214 - 1 = 0.214.
void BarModelMapperPrivate::applyBarSetColors(const QList<QBarSet *> &sets)
{
    const QList<QGradientStops> gradients = barGradients();
    const int count = sets.size();
    qreal step = 0.2;
    // For multiples of five the factor is 4: with 10 sets the step is 0.4 and the second round
    // uses 0.9, where a factor of 5 would land on 1.0.
    if (count >= 2)
        step = (1.0 / count) * (count % 5 != 0 ? 5 : 4);
    qreal position = 0.5;
    for (int i = 0; i < count; ++i) {
        QBarSet *set = sets.at(i);
        const QGradientStops &gradient = gradients.at((i + 1) % 5);
        if (i > 0 && i % 5 == 0) {
            position += step;
            // A position of 1.0 would wrap to 0, the white end of every gradient, so it is stepped
            // over.
            if (qFuzzyCompare(position, 1.0))
                position += step;
            position -= qFloor(position);
        }
        // Only a set that still has the default brush is coloured; one given a brush before keeps
        // it. The label brush and the pen are treated alike.
        if (set->brush() == QBrush())
            set->setBrush(QBrush(gradientColour(gradient, position)));
        if (set->labelBrush() == QBrush())
            set->setLabelBrush(QBrush(gradientColour(gradients.at(1), position < 0.3 ? 1.0 : 0.0)));
        if (set->pen() == QPen())
            set->setPen(QPen(gradientColour(gradients.at(1), 0.0)));
    }
    for (QBarSet *set : qAsConst(mBarSets))
        set->setLabelColor(Qt::black);
}
