#pragma once
// What every series element of a chart shares ("XYSeries", "BarSeries", "PieSeries",
// "AreaSeries"): binding by name to a table view (or data container) of the same screen, the
// proxy through which it reads the table, the numbered sections of the table's fields, the
// title, the series-type vocabulary, and the update cycle that re-reads the table once after a
// burst of changes and then asks the chart widget for new axes.
//
// A series is no widget. It owns one series of the chart kit (its kit series), which the chart
// widget puts into its chart; each kind of series says how its kit series is made and fed.

#include "zavcommonobject.h"
#include "zavtranslation.h"

#include <QObject>
#include <QStringList>
#include <QtCharts/QAbstractSeries>

#include <memory>

namespace QtCharts {
class QAbstractAxis;
}

class ProxyForAbstractSeries;
class ZAVAbstractSeriesPrivate;
class ZAVDataItemCache;

class ZAVAbstractSeries : public QObject, public ZAVCommonObject, public ZAVTranslation
{
    Q_OBJECT

public:
    // The kinds of series; the keyword is the value of the attribute "seriesType".
    enum SeriesType {
        NoSeries = 0,
        LineSeries = 1,                  // "line"
        ScatterSeries = 2,               // "scatter"
        SplineSeries = 3,                // "spline"
        PieSeries = 4,                   // "pie"
        BarSeries = 5,                   // "bar"
        PercentBarSeries = 6,            // "percent"
        StackedBarSeries = 7,            // no keyword
        HorizontalBarSeries = 8,         // "horizontalbar"
        HorizontalPercentBarSeries = 9,  // "horizontalpercent"
        HorizontalStackedBarSeries = 10, // "horizontalstacked"
        AreaSeries = 11                  // "area"
    };

    explicit ZAVAbstractSeries(QObject *parent = nullptr);
    ~ZAVAbstractSeries() override;

    // --- what each kind implements ---------------------------------------------------------

    // The kit series the chart shows.
    virtual QtCharts::QAbstractSeries *getSeries();
    // The header text of the value section, else the kind's name.
    virtual QString getDefaultName();
    virtual QString getTypeName() = 0;
    // Reads the kind's creation attributes; a new kit series or null.
    virtual QtCharts::QAbstractSeries *createChartSeries(const QString &nodeName, const QXmlAttributes &attributes,
                                                         ObjectSettings *settings, const QString &sessionId) = 0;
    // The kind's section attributes as row numbers (orientation "H") or as sections ("V").
    virtual void applyRowAttributes(const QXmlAttributes &attributes) = 0;
    virtual void applyColumnAttributes(const QXmlAttributes &attributes) = 0;
    virtual void setDataOrientation(const QString &orientation) = 0;
    virtual void setSeriesType(int type);
    virtual int getSeriesType() const;
    // The X (or category) axis of the series; null leaves the chart's default axes.
    virtual QtCharts::QAbstractAxis *createAxisX();
    virtual void setXSection(int section) = 0;
    virtual void setYSection(int section) = 0;
    // -1 when none.
    virtual int getXSection() const = 0;
    virtual int getYSection() const = 0;

    // --- screen object ----------------------------------------------------------------------

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // A series returns nothing to the host.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // --- title, sections, binding -----------------------------------------------------------

    QString getTitle();
    void setTitle(const QString &title);
    bool hasTitle() const;
    ProxyForAbstractSeries *getProxyModel() const;
    QString getDataOrientation() const;
    // The section of a field name; names are stored upper-case, so fieldName is upper-cased.
    int getSectionByName(const QString &fieldName) const;
    QString getSectionName(int section) const;
    QString getSectionHeaderText(int section) const;
    QString getSectionHeaderTextByName(const QString &fieldName) const;
    QString getSectionText(int index) const;
    QStringList getSectionTexts() const;
    // Looks for a table view, then a data container, named name below root (never root itself).
    bool bindDataModel(const QString &name, QObject *root);
    // Puts series in the place of the kit series, also inside the chart that shows it.
    void replaceChartSeries(QtCharts::QAbstractSeries *series);
    QtCharts::QAbstractSeries *getChartSeries() const;
    QObject *getCompanionSeries() const;

    // The quiet time after the last table change before the series reads the table again
    // (200 ms).
    void setUpdateDelay(int milliseconds);
    int getUpdateDelay() const;

    static QString getTypeKeyword(SeriesType type);
    static QString getTypeElementName(SeriesType type);
    // The first type whose keyword equals keyword exactly; NoSeries when none.
    static SeriesType getTypeFromKeyword(const QString &keyword);

signals:
    void signalCreateAxesAndResize(ZAVAbstractSeries *series);

public slots:
    // Rebuilds the sections and re-reads the table; every kind extends it and ends by emitting
    // signalCreateAxesAndResize.
    virtual void updateSortSeries();
    // Restarts the update timer: a burst of changes gives one update.
    void startModelTimer();

protected:
    void setChartSeries(QtCharts::QAbstractSeries *series);
    // Takes companion (owned by this series) in place of the current one, which is removed from
    // its chart and deleted later.
    void setCompanionSeries(QtCharts::QAbstractSeries *companion);
    void setSectionTexts(const QStringList &texts);
    void setOrientationText(const QString &orientation);
    ZAVDataItemCache *getDataItemCache() const;
    // Removes series from its chart (when it is in one) and deletes it later.
    static void discardKitSeries(QtCharts::QAbstractSeries *series);

private:
    const std::unique_ptr<ZAVAbstractSeriesPrivate> d;
};

Q_DECLARE_METATYPE(ZAVAbstractSeries *)
