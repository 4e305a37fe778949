#pragma once
// The series of the element "XYSeries": a line, scatter or spline series of the chart kit whose
// points come from an X and a Y section of the bound table, one point per row (orientation "V")
// or per column ("H"). When the X values are no numbers (all 0, as texts read) or no X section
// from 1 up is chosen, the chart shows an index companion instead: the same Y values against
// the point index, with the X texts as categories of the X axis.

#include "zavabstractseries.h"

#include <memory>

namespace QtCharts {
class QHXYModelMapper;
class QVXYModelMapper;
class QXYSeries;
}

class ZAVXYSeriesPrivate;

class ZAVXYSeries : public ZAVAbstractSeries
{
    Q_OBJECT

public:
    explicit ZAVXYSeries(QObject *parent = nullptr);
    ~ZAVXYSeries() override;

    // The index companion when there is one, else the kit series; null without an XY series.
    QtCharts::QAbstractSeries *getSeries() override;
    QString getTypeName() override;
    QtCharts::QAbstractSeries *createChartSeries(const QString &nodeName, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId) override;
    void applyRowAttributes(const QXmlAttributes &attributes) override;
    void applyColumnAttributes(const QXmlAttributes &attributes) override;
    void setDataOrientation(const QString &orientation) override;
    // 1, 2 or 3 make a new kit series of that kind in place of the old one.
    void setSeriesType(int type) override;
    // A category axis of the X texts with a companion, else a value axis over the X values.
    QtCharts::QAbstractAxis *createAxisX() override;
    void setXSection(int section) override;
    void setYSection(int section) override;
    int getXSection() const override;
    int getYSection() const override;

    // Whether the chart view shows value balloons for this series.
    bool isCallout() const;
    void setCallout(bool callout);

    // Makes, refreshes or drops the index companion to match the kit series' points.
    void syncCompanion();

    QtCharts::QHXYModelMapper *getHorizontalMapper() const;
    QtCharts::QVXYModelMapper *getVerticalMapper() const;

    // The range a value axis over these X values gets: 5 % margin on each side that is not 0,
    // never crossing 0 when all values lie on one side of it; 0 to 1 without values.
    static QPair<double, double> valueAxisBounds(const QVector<double> &values);

public slots:
    void updateSortSeries() override;

private:
    QtCharts::QXYSeries *xySeries() const;
    void attachMappers();
    // Fills series with the points the mapper of the orientation would read from the proxy,
    // reading each cell once and handing all points over at once.
    void readTable(QtCharts::QXYSeries *series);
    const std::unique_ptr<ZAVXYSeriesPrivate> d;
};
