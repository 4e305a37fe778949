#pragma once
// Draws its widget and a wavy dashed line along the widget's bottom edge, the way a spelling
// checker marks a word. The barcode settings widget and the form wizard mark fields with it.

#include "duravo_export.h"

#include <QColor>
#include <QGraphicsEffect>

#include <memory>

class DURAVO_EXPORT SnakeLineEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit SnakeLineEffect(QObject *parent = nullptr);
    ~SnakeLineEffect() override;

    // Neither setter repaints: the new value shows on the next paint.
    void setColor(const QColor &color);
    void setWidth(double width);

protected:
    void draw(QPainter *painter) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
