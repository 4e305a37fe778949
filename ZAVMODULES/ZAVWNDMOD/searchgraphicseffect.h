#pragma once
// The mark of a search hit that the search tool bar (SearchToolBar) puts on a whole widget or
// text item: the target is drawn unchanged with a wavy coloured line under it.

#include "zavwndmod_export.h"

#include <QColor>
#include <QGraphicsEffect>

class ZAVWNDMOD_EXPORT SearchGraphicsEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit SearchGraphicsEffect(QObject *parent = nullptr);
    ~SearchGraphicsEffect() override;

    void setColor(const QColor &color);
    QColor getColor() const;
    void setLineWidth(double width);
    double getLineWidth() const;

protected:
    void draw(QPainter *painter) override;

private:
    QColor mColor = Qt::red;
    double mLineWidth = 1.0;
};
