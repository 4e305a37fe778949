#pragma once
// The series of the element "BarSeries": one of the six bar kinds of the chart kit, filled from
// the bound table by the system's bar model mapper. Value sections become bar sets, the axis
// section gives the categories of the X axis (the Y axis of the horizontal kinds).

#include "zavabstractseries.h"

#include <memory>

class BarModelMapper;
class ZAVBarSeriesPrivate;

class ZAVBarSeries : public ZAVAbstractSeries
{
    Q_OBJECT

public:
    explicit ZAVBarSeries(QObject *parent = nullptr);
    ~ZAVBarSeries() override;

    // The header texts of the value sections joined by ", ", else the kind's name.
    QString getDefaultName() override;
    QString getTypeName() override;
    QtCharts::QAbstractSeries *createChartSeries(const QString &nodeName, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId) override;
    void applyRowAttributes(const QXmlAttributes &attributes) override;
    void applyColumnAttributes(const QXmlAttributes &attributes) override;
    void setDataOrientation(const QString &orientation) override;
    // 5 to 10 make a new kit series of that bar kind in place of the old one.
    void setSeriesType(int type) override;
    // The categories of the axis section.
    QtCharts::QAbstractAxis *createAxisX() override;
    void setXSection(int section) override;
    void setYSection(int section) override;
    int getXSection() const override;
    // The first value section; 0 when there is none.
    int getYSection() const override;

    void setGrouping(bool grouping);
    bool isGrouping() const;
    void setLabelsVisible(bool visible);
    bool isLabelsVisible() const;
    QList<int> getValueSections() const;
    void setValueSections(const QList<int> &sections);
    BarModelMapper *getBarMapper() const;

    // The kit series of a bar kind (5 to 10); null for any other type.
    static QtCharts::QAbstractSeries *newKitSeries(int type);

public slots:
    void updateSortSeries() override;

private:
    void applySectionAttributes(const QXmlAttributes &attributes, bool columns);
    const std::unique_ptr<ZAVBarSeriesPrivate> d;
};
