#pragma once
// The widget of the element "DIAGREL:Diagrel": one chart of the chart kit in a chart view with
// zoom and value balloons. Its series are the series elements inside its element (its Qt
// children); it gathers them when its element ends, puts what they show into the chart and
// builds their axes again whenever a series has re-read its table.

#include "zavobject.h"
#include "zavtranslation.h"

#include <QMap>
#include <QWidget>

#include <memory>

namespace QtCharts {
class QAbstractAxis;
class QAbstractSeries;
class QChart;
}

class ChartGraphicsView;
class ZAVAbstractSeries;
class ZAVDiagrelPrivate;
class ZoomChart;

class ZAVDiagrel : public QWidget, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT

public:
    explicit ZAVDiagrel(QWidget *parent = nullptr);
    ~ZAVDiagrel() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // A chart returns nothing to the host.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    ZoomChart *getChart() const;
    ChartGraphicsView *getChartView() const;
    QString getPlaceholderTitle() const;

    // The series among the widget's children, keyed 0, 1, 2, ... in child order; each is
    // connected once to the axis rebuild.
    QMap<int, ZAVAbstractSeries *> indexSeries();
    // Puts what the series shows into the chart (nothing for a series without kit series).
    void addSeriesToChart(ZAVAbstractSeries *series);
    void removeSeriesFromChart(ZAVAbstractSeries *series);
    void updateLegendMarkers(ZAVAbstractSeries *series);

    // New axes for the series: its own X axis and a value axis over every series in the chart.
    void createAxesAndResize(ZAVAbstractSeries *series);
    // A value axis over all series in the chart, on the series' value side.
    void createValueAxis(ZAVAbstractSeries *series);
    // The ranges recorded by the last createAxesAndResize as (maximum, minimum); (-1, 0) when
    // the axis was no value axis.
    QPair<double, double> getRecordedXRange() const;
    QPair<double, double> getRecordedYRange() const;

    // Horizontal bar kinds have their value axis on X.
    static bool isHorizontalKind(int seriesType);

public slots:
    void setPlaceholderTitle(const QString &title);
    void slotCreateAxesAndResize(ZAVAbstractSeries *series);
    void slotCreateAxesAndResize();

private:
    const std::unique_ptr<ZAVDiagrelPrivate> d;
};
