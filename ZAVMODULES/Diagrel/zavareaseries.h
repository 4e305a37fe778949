#pragma once
// The series of the element "AreaSeries": an area of the chart kit between an upper and a lower
// line. Both lines take X from one section; the upper line's Y is the Y section, the lower
// line's the lower section. Each line has its own pair of the kit's XY mappers.

#include "zavabstractseries.h"

#include <memory>

namespace QtCharts {
class QHXYModelMapper;
class QLineSeries;
class QVXYModelMapper;
}

class ZAVAreaSeriesPrivate;

class ZAVAreaSeries : public ZAVAbstractSeries
{
    Q_OBJECT

public:
    explicit ZAVAreaSeries(QObject *parent = nullptr);
    ~ZAVAreaSeries() override;

    // "upper - lower" of the two header texts, else the kind's name.
    QString getDefaultName() override;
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
    int getLowerSection() const;
    void setLowerSection(int section);

    QtCharts::QLineSeries *getUpperSeries() const;
    QtCharts::QLineSeries *getLowerSeries() const;

public slots:
    void updateSortSeries() override;

private:
    bool hasArea() const;
    void refreshArea();
    const std::unique_ptr<ZAVAreaSeriesPrivate> d;
};
