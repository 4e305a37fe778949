#pragma once
// The widget of the element "DIAGREL:Diagrel": one chart of the chart kit in a chart view with
// zoom and value balloons. Its series are the series elements inside its element (its Qt
// children); it gathers them when its element ends. In "Combobox" mode it shows one series at a
// time, chosen in a selector over the chart's top-left corner (kept per user); in "Overlay" mode
// all series at once; in "Layout" mode (or without a mode) none. It offers its zoom actions to
// the dynamic panel and keeps its axes inside the data range after every zoom.

#include "abstractdynamicobject.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QMap>
#include <QWidget>

#include <memory>

namespace QtCharts {
class QAbstractAxis;
class QAbstractSeries;
}

class ChartGraphicsView;
class QComboBox;
class QLabel;
class QMenu;
class ZAVAbstractSeries;
class ZAVDiagrelPrivate;
class ZoomChart;

class ZAVDiagrel : public QWidget, public ZAVObject, public ZAVTranslation, public AbstractDynamicObject
{
    Q_OBJECT
    Q_INTERFACES(AbstractDynamicObject)

public:
    enum DisplayMode { NoMode = 0, ComboboxMode = 1, OverlayMode = 2, LayoutMode = 3 };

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
    // The selector's index under "SeriesBoxSelectedIndex", then the series' own settings.
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    // The zoom actions "ZoomIn", "ZoomOut" and "ZoomReset" for the dynamic panel.
    QWidget *getActionWidget() override;

    // The least size at which title, legend and axis labels of a chart can still be read; layouts
    // and splitters give a chart no less, and more where room is left.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    ZoomChart *getChart() const;
    ChartGraphicsView *getChartView() const;
    QComboBox *getSeriesComboBox() const;
    QLabel *getSeriesNameLabel() const;
    QLabel *getSeriesIconLabel() const;
    QString getPlaceholderTitle() const;
    int getAnimationOptions() const;

    bool isComboboxMode() const;
    bool isOverlayMode() const;
    bool isLayoutMode() const;
    // "Combobox", "Overlay" or "Layout" in any case; other texts keep the mode.
    void setSeriesDisplayMode(const QString &mode);
    QString getSeriesDisplayMode() const;
    // "left", "right", "top" or "bottom" in any case; other texts keep the alignment.
    void setLegendAlignment(const QString &side);

    void buildSeriesComboBox();
    void showAllSeries();
    // The series among the widget's children, keyed 0, 1, 2, ... in child order; each is
    // connected once to the axis rebuild.
    QMap<int, ZAVAbstractSeries *> indexSeries();
    void addSeriesToChart(ZAVAbstractSeries *series);
    void removeSeriesFromChart(ZAVAbstractSeries *series);
    // Takes a listed series out of chart, selector and list and deletes it later; a series that
    // is not listed is left alone.
    void removeSeries(ZAVAbstractSeries *series);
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
    // The icon file of a series type.
    static QString iconName(int seriesType);

public slots:
    void setCurrentSeries(int index);
    void setCurrentSeries();
    void setPlaceholderTitle(const QString &title);
    void slotCreateAxesAndResize(ZAVAbstractSeries *series);
    void slotCreateAxesAndResize();
    void fitAxesToMinMax(ZAVAbstractSeries *series);
    void fitAxesToMinMax();
    // Turns the labels of a category axis along the bottom upright where the plot area is too
    // narrow for them across, and back across where it is wide enough.
    void fitCategoryLabels();

private:
    // The width at which the labels of the chart's category axis along the bottom read whole; 0
    // without such an axis.
    int categoryLabelsWidth() const;
    void registerSeries();
    const std::unique_ptr<ZAVDiagrelPrivate> d;
};
