#pragma once
// The overview of a time table ("ViewportMap"): a second view of the time table's scene, always
// fitted to the widget, with a frame showing the part the time table currently displays. Dragging
// the frame or clicking into the map asks the time table to centre on a point; Ctrl with a
// rubber band asks it to show an area. The map never moves the time table itself: the screen
// connects its signals to the time table's slots and the time table's signals to its slots.
//
// A refill of the scene deletes the frame; the map then leaves it alone until the next
// slotIncomingView() makes a new one.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QGraphicsView>
#include <QPolygonF>

#include <memory>

class ZAVTimeTableViewportMapPrivate;
class ZAVTimeTableViewportRect;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableViewportMap : public QGraphicsView, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QGraphicsView)

    explicit ZAVTimeTableViewportMap(QWidget *parent = nullptr);
    ~ZAVTimeTableViewportMap() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    QString viewName() const;
    QColor rectColor() const;
    QGraphicsView *shownView() const;
    // The frame; null before the time table is found and after the scene deleted it.
    ZAVTimeTableViewportRect *frame() const;

signals:
    void signalGoToPoint(QPointF point);
    void signalFitInRubberBand(QPolygonF area);

public slots:
    void slotIncomingView();
    void slotViewportPosChanged(int value);
    void slotViewportRectChanged(QPointF topLeft, QPointF bottomRight);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitScene();

    const std::unique_ptr<ZAVTimeTableViewportMapPrivate> d;
};
