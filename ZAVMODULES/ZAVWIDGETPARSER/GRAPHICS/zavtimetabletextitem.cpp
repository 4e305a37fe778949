#include "zavtimetabletextitem.h"

#include <QPainter>
#include <QTextLayout>
#include <QWidget>

namespace {

// One line per line break, stacked, as a simple text item lays its text out; the size of the
// lines' box.
QSizeF layOut(QTextLayout &layout)
{
    layout.setCacheEnabled(true);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    double width = 0;
    double y = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        width = qMax(width, line.naturalTextWidth());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    return QSizeF(width, y);
}

QString lineSeparated(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

} // namespace

ZAVTimeTableTextItem::ZAVTimeTableTextItem(QGraphicsItem *parent) : QGraphicsSimpleTextItem(parent)
{
    // No geometry notifications: nothing listens to a text's moves, and a board moves thousands of them.
    setFlags(QGraphicsItem::GraphicsItemFlags());
}

void ZAVTimeTableTextItem::setViewZoom(double zoomX, double zoomY)
{
    if (zoomX <= 0 || zoomY <= 0 || (zoomX == mZoomX && zoomY == mZoomY && !transform().isIdentity()))
        return;
    mZoomX = zoomX;
    mZoomY = zoomY;
    setTransform(QTransform::fromScale(1.0 / zoomX, 1.0 / zoomY));
}

void ZAVTimeTableTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (widget && widget->property("objectType").toString() == QLatin1String("TimeTableView"))
        QGraphicsSimpleTextItem::paint(painter, option, widget);
}

int ZAVTimeTableTextItem::type() const
{
    return Type;
}

QSizeF ZAVTimeTableTextItem::textSize(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    QTextLayout layout(lineSeparated(text), font);
    return layOut(layout);
}

void ZAVTimeTableTextItem::drawText(QPainter *painter, const QString &text, const QFont &font)
{
    // A plain simple text item: no outline, its text filled in solid black.
    painter->setFont(font);
    QPen pen;
    pen.setBrush(QBrush(Qt::black));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QTextLayout layout(lineSeparated(text), font);
    layOut(layout);
    layout.draw(painter, QPointF(0, 0));
}
