#pragma once
// The ruler above a time table's board: a band of days with their dates over a band of hours with
// labels and ticks, drawn to the board's horizontal zoom. Labels and ticks thin out as the zoom
// falls; half-hour ticks appear above zoom 1 and minute ticks above zoom 4. Only the part a paint
// event exposes is drawn.

#include "zavwidgetparser_export.h"

#include <QWidget>

#include <memory>

class ZAVTimeTableHeaderPrivate;
class ZAVTimeTableScale;
class ZAVTimeTableScene;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableHeader : public QWidget
{
    Q_OBJECT

public:
    ZAVTimeTableHeader(ZAVTimeTableScale *scale, ZAVTimeTableScene *scene, QWidget *parent = nullptr);
    ~ZAVTimeTableHeader() override;

    void setColor1(const QColor &color);
    void setColor2(const QColor &color);
    void setHeaderFont(const QFont &font);
    QColor color1() const;
    QColor color2() const;
    QFont headerFont() const;

    // The texts a paint of the given exposed area draws, in order (for checks of the thresholds).
    QStringList labels(const QRect &exposed) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintHeader(QPainter *painter, const QRect &exposed, QStringList *texts) const;

    const std::unique_ptr<ZAVTimeTableHeaderPrivate> d;
};
