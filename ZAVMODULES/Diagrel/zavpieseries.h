#pragma once
// The series of the element "PieSeries": a pie of the chart kit with one slice per table row
// ("V") or column ("H"). The kit's pie mapper fills a pie that is never shown; the chart shows a
// copy of it whose slice labels are composed of the slice's label, the table's raw value and the
// percentage as the label flags say, and whose labels show always, on hover or never.

#include "zavabstractseries.h"

#include <memory>

namespace QtCharts {
class QHPieModelMapper;
class QPieSeries;
class QVPieModelMapper;
}

class ZAVPieSeriesPrivate;

class ZAVPieSeries : public ZAVAbstractSeries
{
    Q_OBJECT

public:
    enum SliceDisplayMode { HiddenSlices = 0, SelectedSlices = 1, DisplayedSlices = 2 };
    enum SliceLabelFlag { SliceLabel = 1, SliceValue = 2, SlicePercentage = 4 };

    explicit ZAVPieSeries(QObject *parent = nullptr);
    ~ZAVPieSeries() override;

    // The display copy, the pie the chart shows.
    QtCharts::QAbstractSeries *getSeries() override;
    QString getTypeName() override;
    QtCharts::QAbstractSeries *createChartSeries(const QString &nodeName, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId) override;
    void applyRowAttributes(const QXmlAttributes &attributes) override;
    void applyColumnAttributes(const QXmlAttributes &attributes) override;
    void setDataOrientation(const QString &orientation) override;
    void setXSection(int section) override;
    void setYSection(int section) override;
    int getXSection() const override;
    int getYSection() const override;

    // "Hidden", "Selected" or "Displayed" in any case; other words keep the mode.
    void setSliceDisplayMode(const QString &mode);
    void setSliceDisplayMode(int mode);
    int getSliceDisplayMode() const;
    void setSliceLabelMode(int flags);
    int getSliceLabelMode() const;
    // Fills the display copy from the kit pie with composed labels.
    void rebuildDisplayCopy();
    // The proxy index of the value cell of slice n.
    QModelIndex getValueCellIndex(int n) const;
    QtCharts::QPieSeries *getKitPie() const;
    QtCharts::QPieSeries *getDisplayPie() const;
    QtCharts::QVPieModelMapper *getVerticalMapper() const;
    QtCharts::QHPieModelMapper *getHorizontalMapper() const;

public slots:
    void updateSortSeries() override;
    void onSliceHovered(bool state);
    void configSlice();
    void updateSliceMarker();

private:
    void attachMappers(bool horizontal);
    const std::unique_ptr<ZAVPieSeriesPrivate> d;
};
