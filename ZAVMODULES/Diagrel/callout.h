#pragma once
// The balloon that the chart view lays over the chart to show the values of one point, with a
// pointer to the point when the point lies outside it. A click on it is reported; it can be
// dragged with the left button. Its parent item is the chart, which deletes it.

#include <QFont>
#include <QGraphicsItem>
#include <QObject>

class Callout : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    explicit Callout(QGraphicsItem *parent = nullptr);
    ~Callout() override;

    void setText(const QString &text);
    QString text() const;
    // The point the balloon points at, in the parent item's coordinates.
    void setAnchor(const QPointF &anchor);
    QPointF anchor() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The outline that paint fills: the balloon, with the pointer when the anchor is outside.
    QPainterPath balloonPath() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QString mText;
    QRectF mTextRect;
    QRectF mRect;
    QPointF mAnchor;
    QFont mFont;
};
