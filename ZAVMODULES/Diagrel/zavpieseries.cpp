/*
 * Fills a kit pie from the table and gives the chart a relabelled copy of it. The orientation text
 * "V" or "H" picks which of two kit mappers reads the label and value sections of the proxy model
 * into the kit pie. rebuildDisplayCopy then makes new slices from that pie for the companion,
 * which getSeries hands out. The copy does not follow the kit pie by itself, so after a change of
 * section, mode or sorting the kit pie must be filled first and the copy rebuilt after it.
 */
#include "zavpieseries.h"

#include "proxyforabstractseries.h"
#include "zavxml.h"

#include <QXmlAttributes>
#include <QtCharts/QChart>
#include <QtCharts/QHPieModelMapper>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QVPieModelMapper>

using namespace QtCharts;

// Both mappers exist from the constructor on, but at most one of them is meant to have the pie as
// its series, the one of the current orientation.
class ZAVPieSeriesPrivate
{
public:
    int sliceDisplayMode = ZAVPieSeries::DisplayedSlices;
    // A sum of SliceLabelFlag values: 5 gives label and percentage, 0 gives no label at all.
    int sliceLabelMode = ZAVPieSeries::SliceLabel;
    QHPieModelMapper *horizontalMapper = nullptr;
    QVPieModelMapper *verticalMapper = nullptr;
};

ZAVPieSeries::ZAVPieSeries(QObject *parent) : ZAVAbstractSeries(parent), d(new ZAVPieSeriesPrivate)
{
    ZAVAbstractSeries::setSeriesType(PieSeries);
    d->horizontalMapper = new QHPieModelMapper(this);
    d->verticalMapper = new QVPieModelMapper(this);
}

ZAVPieSeries::~ZAVPieSeries()
{
    // The mappers are children of this object too; deleting them here ends their writing before
    // the base class and the remaining children are taken down.
    delete d->horizontalMapper;
    delete d->verticalMapper;
}

QAbstractSeries *ZAVPieSeries::getSeries()
{
    // The kit pie stands in only while no companion is set.
    if (QPieSeries *copy = getDisplayPie())
        return copy;
    return getChartSeries();
}

QString ZAVPieSeries::getTypeName()
{
    return tr("PGM3015");
}

QAbstractSeries *ZAVPieSeries::createChartSeries(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                                 const QString &)
{
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("Name"), attributes, text))
        setObjectName(text);
    // The caller makes the new pie the kit series. Its slices are never shown: the display copy
    // takes the slice mode each time it is rebuilt, so the kit pie's slice count is not watched
    // (the mapper adds slices one by one, and applying the mode per added slice cost time
    // growing with the square of the slices).
    auto *pie = new QPieSeries(this);
    // The companion is set before the display mode is read, since setSliceDisplayMode already
    // works on the display copy.
    setCompanionSeries(new QPieSeries(this));
    if (ZAVXml::getAttribute(QStringLiteral("sliceDisplayMode"), attributes, text)) {
        setSliceDisplayMode(text);
    }
    int flags = 0;
    // Stored without a rebuild: the flags enter the label texts when the copy is next rebuilt.
    if (ZAVXml::getAttribute(QStringLiteral("sliceLabelMode"), attributes, flags))
        d->sliceLabelMode = flags;
    return pie;
}

// Sections outside the table are ignored and leave the mapper as it was. The value section must be
// at least 1, so with 4 rows the labels may come from rows 0 to 3 and the values from rows 1 to 3.
void ZAVPieSeries::applyRowAttributes(const QXmlAttributes &attributes)
{
    if (!getKitPie())
        return;
    setOrientationText(QStringLiteral("H"));
    const int rows = getProxyModel()->rowCount();
    int section = 0;
    if (ZAVXml::getAttribute(QStringLiteral("labelSection"), attributes, section) && section >= 0 && section < rows)
        d->horizontalMapper->setLabelsRow(section);
    if (ZAVXml::getAttribute(QStringLiteral("valueSection"), attributes, section) && section >= 1 && section < rows)
        d->horizontalMapper->setValuesRow(section);
    // The kit pie must be filled by its mapper before rebuildDisplayCopy reads its slices.
    attachMappers(true);
    configSlice();
    rebuildDisplayCopy();
}

// Unlike the row variant, this sets a section only while the mapper still has -1, the kit's value
// for "not set". A section chosen earlier therefore wins over the attribute.
void ZAVPieSeries::applyColumnAttributes(const QXmlAttributes &attributes)
{
    if (!getKitPie())
        return;
    setOrientationText(QStringLiteral("V"));
    const int columns = getProxyModel()->columnCount();
    int section = 0;
    if (ZAVXml::getAttribute(QStringLiteral("labelSection"), attributes, section)
        && d->verticalMapper->labelsColumn() == -1 && section >= 0 && section < columns)
        d->verticalMapper->setLabelsColumn(section);
    if (ZAVXml::getAttribute(QStringLiteral("valueSection"), attributes, section)
        && d->verticalMapper->valuesColumn() == -1 && section >= 1 && section < columns)
        d->verticalMapper->setValuesColumn(section);
    attachMappers(false);
    configSlice();
    rebuildDisplayCopy();
}

// Makes the mapper of the given direction the only one that feeds the kit pie. Both mappers get
// the proxy as model, but the other one is left without a series. Without a kit pie only the
// models are set.
void ZAVPieSeries::attachMappers(bool horizontal)
{
    QPieSeries *pie = getKitPie();
    ProxyForAbstractSeries *proxy = getProxyModel();
    // Setting a model or series again would make the mapper read the table again, hence the
    // comparisons here and below.
    if (d->verticalMapper->model() != proxy)
        d->verticalMapper->setModel(proxy);
    if (d->horizontalMapper->model() != proxy)
        d->horizontalMapper->setModel(proxy);
    if (!pie)
        return;
    if (horizontal) {
        if (d->verticalMapper->series()) {
            // A mapper that lets go of its series keeps writing into it: a fresh one does not.
            auto *fresh = new QVPieModelMapper(this);
            fresh->setLabelsColumn(d->verticalMapper->labelsColumn());
            fresh->setValuesColumn(d->verticalMapper->valuesColumn());
            fresh->setFirstRow(d->verticalMapper->firstRow());
            fresh->setModel(proxy);
            // The old mapper goes before the other one gets the pie, so two mappers never write
            // into it at once. Pointers to the old mapper held elsewhere end here.
            delete d->verticalMapper;
            d->verticalMapper = fresh;
        }
        if (d->horizontalMapper->series() != pie)
            d->horizontalMapper->setSeries(pie);
    } else {
        if (d->horizontalMapper->series()) {
            auto *fresh = new QHPieModelMapper(this);
            fresh->setLabelsRow(d->horizontalMapper->labelsRow());
            fresh->setValuesRow(d->horizontalMapper->valuesRow());
            fresh->setFirstColumn(d->horizontalMapper->firstColumn());
            fresh->setModel(proxy);
            delete d->horizontalMapper;
            d->horizontalMapper = fresh;
        }
        if (d->verticalMapper->series() != pie)
            d->verticalMapper->setSeries(pie);
    }
}

// Resets the sections to the defaults of the orientation: columns 0 and 1 for "V", rows 1 and 2
// for "H". Any other text is recorded, but the mappers stay as they are.
void ZAVPieSeries::setDataOrientation(const QString &orientation)
{
    setOrientationText(orientation);
    if (orientation == QLatin1String("V")) {
        d->verticalMapper->setLabelsColumn(0);
        d->verticalMapper->setValuesColumn(1);
        attachMappers(false);
    } else if (orientation == QLatin1String("H")) {
        d->horizontalMapper->setLabelsRow(1);
        d->horizontalMapper->setValuesRow(2);
        attachMappers(true);
    }
}

// A section out of range, or an orientation other than "V" and "H", changes no mapper; the copy is
// rebuilt all the same.
void ZAVPieSeries::setXSection(int section)
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("V")) {
        if (section >= 0 && section < getProxyModel()->columnCount())
            d->verticalMapper->setLabelsColumn(section);
    } else if (orientation == QLatin1String("H")) {
        if (section >= 0 && section < getProxyModel()->rowCount())
            d->horizontalMapper->setLabelsRow(section);
    }
    configSlice();
    rebuildDisplayCopy();
    updateSliceMarker();
}

// Section 0 is refused for values, in line with the attribute methods.
void ZAVPieSeries::setYSection(int section)
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("V")) {
        if (section >= 1 && section < getProxyModel()->columnCount())
            d->verticalMapper->setValuesColumn(section);
    } else if (orientation == QLatin1String("H")) {
        if (section >= 1 && section < getProxyModel()->rowCount())
            d->horizontalMapper->setValuesRow(section);
    }
    configSlice();
    rebuildDisplayCopy();
}

// Gives the label section of the mapper in use; -1 means either that no section is set or that the
// orientation is neither "V" nor "H".
int ZAVPieSeries::getXSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("V"))
        return d->verticalMapper->labelsColumn();
    if (orientation == QLatin1String("H"))
        return d->horizontalMapper->labelsRow();
    return -1;
}

int ZAVPieSeries::getYSection() const
{
    const QString orientation = getDataOrientation();
    if (orientation == QLatin1String("V"))
        return d->verticalMapper->valuesColumn();
    if (orientation == QLatin1String("H"))
        return d->horizontalMapper->valuesRow();
    return -1;
}

void ZAVPieSeries::setSliceDisplayMode(const QString &mode)
{
    if (mode.compare(QLatin1String("Hidden"), Qt::CaseInsensitive) == 0)
        setSliceDisplayMode(int(HiddenSlices));
    else if (mode.compare(QLatin1String("Selected"), Qt::CaseInsensitive) == 0)
        setSliceDisplayMode(int(SelectedSlices));
    else if (mode.compare(QLatin1String("Displayed"), Qt::CaseInsensitive) == 0)
        setSliceDisplayMode(int(DisplayedSlices));
}

// The number is stored unchecked; with a value outside SliceDisplayMode the slices keep the label
// visibility and connections they have.
void ZAVPieSeries::setSliceDisplayMode(int mode)
{
    d->sliceDisplayMode = mode;
    configSlice();
    rebuildDisplayCopy();
}

int ZAVPieSeries::getSliceDisplayMode() const
{
    return d->sliceDisplayMode;
}

// Only stores the flags. The texts on the chart change with the next rebuildDisplayCopy.
void ZAVPieSeries::setSliceLabelMode(int flags)
{
    d->sliceLabelMode = flags;
}

int ZAVPieSeries::getSliceLabelMode() const
{
    return d->sliceLabelMode;
}

QModelIndex ZAVPieSeries::getValueCellIndex(int n) const
{
    // With orientation "V", first row 0 and value column 1, slice 2 has its value in row 2, column
    // 1.
    return getProxyModel()->index(n + d->verticalMapper->firstRow(), d->verticalMapper->valuesColumn());
}

QPieSeries *ZAVPieSeries::getKitPie() const
{
    return qobject_cast<QPieSeries *>(getChartSeries());
}

QPieSeries *ZAVPieSeries::getDisplayPie() const
{
    return qobject_cast<QPieSeries *>(getCompanionSeries());
}

// The pointer is good only until attachMappers puts a fresh mapper in its place, so fetch it anew
// after a change of orientation.
QVPieModelMapper *ZAVPieSeries::getVerticalMapper() const
{
    return d->verticalMapper;
}

QHPieModelMapper *ZAVPieSeries::getHorizontalMapper() const
{
    return d->horizontalMapper;
}

namespace {

// Labels shown and hover connections of the slices by the display mode.
void applySliceMode(const QList<QPieSlice *> &slices, int mode, int labelFlags, ZAVPieSeries *owner)
{
    for (QPieSlice *slice : slices) {
        switch (mode) {
        case ZAVPieSeries::HiddenSlices:
            slice->setLabelVisible(false);
            QObject::disconnect(slice, &QPieSlice::hovered, owner, &ZAVPieSeries::onSliceHovered);
            break;
        case ZAVPieSeries::SelectedSlices:
            slice->setLabelVisible(false);
            // The mode is applied repeatedly to the same slices; the unique connection keeps one
            // hover from calling the slot several times.
            QObject::connect(slice, &QPieSlice::hovered, owner, &ZAVPieSeries::onSliceHovered, Qt::UniqueConnection);
            break;
        case ZAVPieSeries::DisplayedSlices:
            // With no flag set the composed text is empty, so the label stays hidden.
            slice->setLabelVisible(labelFlags != 0);
            QObject::disconnect(slice, &QPieSlice::hovered, owner, &ZAVPieSeries::onSliceHovered);
            break;
        default:
            break;
        }
    }
}

} // namespace

void ZAVPieSeries::configSlice()
{
    // The slices shown are those of the display copy; the kit pie only holds the mapped values.
    if (QPieSeries *copy = getDisplayPie())
        applySliceMode(copy->slices(), d->sliceDisplayMode, d->sliceLabelMode, this);
}

void ZAVPieSeries::onSliceHovered(bool state)
{
    // The slice is known only as the sender of the signal, so a direct call of this slot does
    // nothing.
    auto *slice = qobject_cast<QPieSlice *>(sender());
    if (!slice)
        return;
    slice->setLabelVisible(state && d->sliceLabelMode != 0);
    // The slice moves out of the pie while the mouse is over it, even when the label flags are 0,
    // and moves back when the mouse leaves.
    slice->setExploded(state);
}

void ZAVPieSeries::rebuildDisplayCopy()
{
    QPieSeries *pie = getKitPie();
    if (!pie)
        return;
    QPieSeries *copy = getDisplayPie();
    if (!copy) {
        copy = new QPieSeries(this);
        copy->setName(pie->name());
        setCompanionSeries(copy);
    }
    // Clearing deletes the old slices along with their hover connections; no pointer to a slice of
    // the copy may be kept across a rebuild.
    copy->clear();
    const QList<QPieSlice *> slices = pie->slices();
    QList<QPieSlice *> shown;
    shown.reserve(slices.size());
    for (int n = 0; n < slices.size(); ++n) {
        const QPieSlice *slice = slices.at(n);
        QStringList parts;
        // With flags 7, a slice "A" of value 30 in a total of 120 reads "A : 30 : 25.00%"; with
        // flags 5 it reads "A : 25.00%".
        if (d->sliceLabelMode & SliceLabel)
            parts << slice->label();
        // The text comes from the table cell and not from the slice's number, so it keeps the form
        // the model gives it.
        if (d->sliceLabelMode & SliceValue)
            parts << getValueCellIndex(n).data().toString();
        // The kit gives the share as a fraction from 0 to 1, so 0.25 becomes "25.00%".
        if (d->sliceLabelMode & SlicePercentage)
            parts << QString::number(slice->percentage() * 100, 'f', 2) + QLatin1Char('%');
        shown << new QPieSlice(parts.join(QStringLiteral(" : ")), slice->value());
    }
    // The copy takes ownership of the slices, all in one call.
    copy->append(shown);
    // New slices start without the mode's visibility and hover connection, so the mode has to be
    // applied after every rebuild.
    applySliceMode(copy->slices(), d->sliceDisplayMode, d->sliceLabelMode, this);
    updateSliceMarker();
}

void ZAVPieSeries::updateSliceMarker()
{
    QStringList texts;
    QPieSeries *pie = getKitPie();
    QPieSeries *copy = getDisplayPie();
    // The section texts are the plain labels of the kit pie, not the composed ones; an empty copy
    // gives an empty list.
    if (pie && copy && copy->count() > 0) {
        const QList<QPieSlice *> slices = pie->slices();
        for (const QPieSlice *slice : slices)
            texts << slice->label();
    }
    setSectionTexts(texts);
}

// The base class sorts first, then the mapper reads the table again, then the copy is rebuilt. The
// signal comes last so that its receivers find the finished copy.
void ZAVPieSeries::updateSortSeries()
{
    ZAVAbstractSeries::updateSortSeries();
    // The kit mapper reads the table again only when a setting changes. Taking the values
    // section away empties the pie at no cost; giving it back reads the table once (moving the
    // first row away and back would read it twice).
    if (getDataOrientation() == QLatin1String("V")) {
        if (d->verticalMapper->series()) {
            // The section is kept in a local because the mapper forgets it in the next step.
            const int values = d->verticalMapper->valuesColumn();
            d->verticalMapper->setValuesColumn(-1);
            d->verticalMapper->setValuesColumn(values);
        }
    } else if (d->horizontalMapper->series()) {
        const int values = d->horizontalMapper->valuesRow();
        d->horizontalMapper->setValuesRow(-1);
        d->horizontalMapper->setValuesRow(values);
    }
    rebuildDisplayCopy();
    emit signalCreateAxesAndResize(this);
}
