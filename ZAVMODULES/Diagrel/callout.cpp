/*
 * Draws a text balloon over its parent item and lets the left button drag it. setText derives the
 * balloon's size from the text, while boundingRect and balloonPath map the stored anchor from
 * parent coordinates at the time they run. So the pointer keeps aiming at the same spot after the
 * balloon has moved.
 */
#include "callout.h"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

Callout::Callout(QGraphicsItem *parent) : QGraphicsItem(parent) {}

Callout::~Callout() = default;

void Callout::setText(const QString &text)
{
    mText = text;
    const QFontMetricsF metrics(mFont);
    // Without a word-wrap flag the 150 by 150 rectangle sets the origin rather than a limit: a
    // long line gives a wider result.
    mTextRect = metrics.boundingRect(QRectF(0, 0, 150, 150), Qt::AlignLeft, mText);
    mTextRect.translate(5, 5);
    // Has to come before mRect changes, because boundingRect reads mRect and the scene must learn
    // of the change first.
    prepareGeometryChange();
    mRect = mTextRect.adjusted(-5, -5, 5, 5);
}

QString Callout::text() const
{
    return mText;
}

void Callout::setAnchor(const QPointF &anchor)
{
    mAnchor = anchor;
}

QPointF Callout::anchor() const
{
    return mAnchor;
}

QRectF Callout::boundingRect() const
{
    const QPointF anchor = mapFromParent(mAnchor);
    QRectF rect;
    rect.setLeft(qMin(mRect.left(), anchor.x()));
    rect.setRight(qMax(mRect.right(), anchor.x()));
    rect.setTop(qMin(mRect.top(), anchor.y()));
    rect.setBottom(qMax(mRect.bottom(), anchor.y()));
    return rect;
}

QPainterPath Callout::balloonPath() const
{
    QPainterPath path;
    path.addRoundedRect(mRect, 5, 5);
    const QPointF anchor = mapFromParent(mAnchor);
    if (mRect.contains(anchor))
        return path;

    const qreal left = mRect.left();
    const qreal top = mRect.top();
    const qreal width = mRect.width();
    const qreal height = mRect.height();
    const qreal ax = anchor.x();
    const qreal ay = anchor.y();
    const bool above = ay <= top;
    const bool aboveCenter = ay > top && ay <= top + height / 2;
    const bool belowCenter = ay > top + height / 2 && ay <= top + height;
    const bool below = ay > top + height;
    const bool onLeft = ax <= left;
    const bool leftOfCenter = ax > left && ax <= left + width / 2;
    const bool rightOfCenter = ax > left + width / 2 && ax <= left + width;
    const bool onRight = ax > left + width;

    // x and y pick the balloon corner nearest the anchor. For a 90 by 40 balloon and an anchor at
    // (-10, 50) that is (0, 40); the distances 10 and 10 make vertical false, so the pointer's
    // base runs along the bottom from (10, 40) to (20, 40).
    const qreal x = (onRight + rightOfCenter) * width;
    const qreal y = (below + belowCenter) * height;
    const bool cornerCase = (above || below) && (onLeft || onRight);
    const bool vertical = qAbs(ax - x) > qAbs(ay - y);

    const qreal x1 = x + leftOfCenter * 10 - rightOfCenter * 20
                     + cornerCase * !vertical * (onLeft * 10 - onRight * 20);
    const qreal y1 = y + aboveCenter * 10 - belowCenter * 20 + cornerCase * vertical * (above * 10 - below * 20);
    const qreal x2 = x + leftOfCenter * 20 - rightOfCenter * 10
                     + cornerCase * !vertical * (onLeft * 20 - onRight * 10);
    const qreal y2 = y + aboveCenter * 20 - belowCenter * 10 + cornerCase * vertical * (above * 20 - below * 10);

    path.moveTo(x1, y1);
    path.lineTo(anchor);
    path.lineTo(x2, y2);
    // Merging the two shapes keeps the outline from crossing the balloon where the pointer joins
    // it.
    return path.simplified();
}

void Callout::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPainterPath path = balloonPath();
    painter->setBrush(QColor(255, 255, 255, 255));
    painter->drawPath(path);
    painter->setFont(mFont);
    painter->drawText(mTextRect, mText);
}

void Callout::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press makes this item receive the moves that follow.
    event->setAccepted(true);
    emit clicked();
}

void Callout::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->setAccepted(false);
        return;
    }
    // The offset is in item coordinates: at (100, 50), pressed at (5, 5) and now at (8, 9), the
    // balloon goes to (103, 54).
    setPos(mapToParent(event->pos() - event->buttonDownPos(Qt::LeftButton)));
    event->setAccepted(true);
}
