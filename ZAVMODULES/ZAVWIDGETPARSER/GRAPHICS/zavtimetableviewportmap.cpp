/*
 * Finds a graphics view elsewhere in the window and shows that view's scene a second time, scaled
 * to this widget. slotIncomingView() does the linking: it stores view and scene, puts a new frame
 * item into the scene and follows the view's scroll bars. Until it has succeeded once, the
 * position slots and mouse handlers have nothing to work on and return early or only pass the
 * event on. A press sets one of two flags, and move and release read them to choose between
 * dragging the frame, drawing a rubber band and a plain click.
 */
#include "zavtimetableviewportmap.h"

#include "zavtimetableviewportrect.h"
#include "zavxml.h"

#include <QMouseEvent>
#include <QPointer>
#include <QRubberBand>
#include <QScrollBar>

class ZAVTimeTableViewportMapPrivate
{
public:
    // Both belong to others. They turn null when their object is deleted, which the guards in the
    // slots and mouse handlers rely on.
    QPointer<QGraphicsView> view;
    QPointer<QGraphicsScene> scene;
    // The parent given at construction. slotIncomingView() starts its search at this widget's own
    // parent, so the siblings of the parent are covered.
    QWidget *parent = nullptr;
    // Made at the first Ctrl press and reused afterwards; as a child of the map it is deleted with
    // it.
    QRubberBand *rubberBand = nullptr;
    // Owned by the scene once added. The destroyed handler resets it to null, so it must be tested
    // before each use.
    ZAVTimeTableViewportRect *rect = nullptr;
    // A null name accepts any widget as the target of the search.
    QString viewName;
    QColor background;
    QColor rectColor;
    // Both flags are set on a left press and cleared on release; while either is set, the release
    // does not count as a click.
    bool dragging = false;
    bool rubberBandActive = false;
    QPoint origin;
};

ZAVTimeTableViewportMap::ZAVTimeTableViewportMap(QWidget *parent)
    : QGraphicsView(parent), d(new ZAVTimeTableViewportMapPrivate)
{
    d->parent = parent;
    // The frame looks for this property on the widget it is painted on, which is the viewport and
    // not the view. Without it the frame would stay invisible here.
    viewport()->setProperty("objectType", QStringLiteral("ViewportMap"));
    setInteractive(true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Bars that come and go would change the viewport's size, and with it the fit that
    // resizeEvent() has just made.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QGraphicsView::setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

ZAVTimeTableViewportMap::~ZAVTimeTableViewportMap()
{
    // The frame belongs to the scene; it must not call back into a map that is gone.
    if (d->rect)
        d->rect->setDestroyedHandler(nullptr);
}

void ZAVTimeTableViewportMap::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    ZAVXml::getAttribute(QStringLiteral("view"), attributes, d->viewName);
    QString text;
    // Text that is no valid colour leaves the earlier background in place.
    if (ZAVXml::getAttribute(QStringLiteral("BC"), attributes, text) && QColor(text).isValid())
        d->background = QColor(text);
    // Without the attribute the map shows the scene's own background (its grid).
    int sceneBackground = 1;
    ZAVXml::getAttribute(QStringLiteral("SceneBC"), attributes, sceneBackground);
    // A view with a brush of its own paints that brush; with Qt::NoBrush it lets the scene draw
    // the background.
    if (sceneBackground == 0)
        setBackgroundBrush(QBrush(d->background.isValid() ? d->background : palette().color(QPalette::Base)));
    else
        setBackgroundBrush(Qt::NoBrush);
    text.clear();
    // Only slotIncomingView() gives the colour to a frame, so a change made later shows on the
    // next frame, not on the present one.
    if (ZAVXml::getAttribute(QStringLiteral("RectColor"), attributes, text) && QColor(text).isValid())
        d->rectColor = QColor(text);
}

void ZAVTimeTableViewportMap::applyXMLCharacters(const QString &, const QString &, ObjectSettings *,
                                                 const QString &)
{
}

// The map holds no input, so it adds nothing to the node and reports no errors.
bool ZAVTimeTableViewportMap::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString,
                                               QObject *)
{
    return true;
}

void ZAVTimeTableViewportMap::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

QString ZAVTimeTableViewportMap::viewName() const
{
    return d->viewName;
}

QColor ZAVTimeTableViewportMap::rectColor() const
{
    return d->rectColor;
}

QGraphicsView *ZAVTimeTableViewportMap::shownView() const
{
    return d->view;
}

ZAVTimeTableViewportRect *ZAVTimeTableViewportMap::frame() const
{
    return d->rect;
}

// Can be called repeatedly. When no target, view or scene is found it returns before changing
// anything, so an earlier link stays as it was.
void ZAVTimeTableViewportMap::slotIncomingView()
{
    QWidget *top = d->parent ? d->parent->parentWidget() : nullptr;
    if (!top)
        return;
    // Direct children before deeper ones, so an absent name takes the nearest widget.
    QWidget *target = nullptr;
    QList<QWidget *> level = top->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    while (!target && !level.isEmpty()) {
        QList<QWidget *> next;
        for (QWidget *candidate : qAsConst(level)) {
            // With a null name the first direct child other than the map wins, which may be the
            // map's own parent. The view search below skips the map again for that reason.
            if (candidate != this && (d->viewName.isNull() || candidate->objectName() == d->viewName)) {
                target = candidate;
                break;
            }
            next += candidate->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        }
        level = next;
    }
    if (!target)
        return;
    QGraphicsView *view = nullptr;
    const QList<QGraphicsView *> views = target->findChildren<QGraphicsView *>();
    for (QGraphicsView *candidate : views) {
        if (candidate != this) {
            view = candidate;
            break;
        }
    }
    if (!view || !view->scene())
        return;

    // A frame of an earlier call that the scene still holds goes first.
    if (d->rect) {
        // removeItem() hands the ownership back to the caller, so the map has to delete the frame
        // itself.
        d->rect->setDestroyedHandler(nullptr);
        if (d->rect->scene())
            d->rect->scene()->removeItem(d->rect);
        delete d->rect;
        d->rect = nullptr;
    }
    // The same view keeps its connections; Qt::UniqueConnection below stops them from doubling.
    if (d->view && d->view != view) {
        disconnect(d->view->horizontalScrollBar(), nullptr, this, nullptr);
        disconnect(d->view->verticalScrollBar(), nullptr, this, nullptr);
    }

    d->view = view;
    d->scene = view->scene();
    setScene(d->scene);
    fitScene();

    d->rect = new ZAVTimeTableViewportRect;
    d->rect->setPen(QPen(d->rectColor));
    d->rect->setDestroyedHandler([this] { d->rect = nullptr; });
    const QRect g = view->viewport()->geometry();
    const QPointF tl = view->mapToScene(g.topLeft());
    // QRect::right() is the last pixel inside: a viewport 400 wide starting at 0 gives 399, so at
    // scale 1 the frame becomes 399 wide.
    const QPointF br = view->mapToScene(QPoint(g.right(), g.bottom()));
    slotViewportRectChanged(tl, br);
    d->scene->addItem(d->rect);

    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ZAVTimeTableViewportMap::slotViewportPosChanged, Qt::UniqueConnection);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ZAVTimeTableViewportMap::slotViewportPosChanged, Qt::UniqueConnection);
}

// Scrolling moves the shown part without resizing it, so only the position is read anew from the
// view. The bar's value is not needed, which lets both bars share this slot.
void ZAVTimeTableViewportMap::slotViewportPosChanged(int)
{
    if (!d->rect || !d->view)
        return;
    d->rect->setPos(d->view->mapToScene(d->view->viewport()->pos()));
}

void ZAVTimeTableViewportMap::slotViewportRectChanged(QPointF topLeft, QPointF bottomRight)
{
    if (!d->rect || !d->scene)
        return;
    const double w = bottomRight.x() - topLeft.x();
    // A view taller than its scene would give a frame reaching beyond it: with 600 shown of a
    // scene 450 high, the frame gets 450.
    const double h = qMin(bottomRight.y() - topLeft.y(), d->scene->sceneRect().height());
    d->rect->setPos(topLeft);
    d->rect->setSize(w, h);
}

void ZAVTimeTableViewportMap::mousePressEvent(QMouseEvent *event)
{
    if (!d->scene) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        d->origin = event->pos();
        // itemAt() answers the topmost item, so a press where another item covers the frame is
        // treated as a press beside it.
        QGraphicsItem *top = itemAt(event->pos());
        if (top && top->type() == ZAVTimeTableViewportRect::Type && d->rect) {
            d->dragging = true;
            // The base class hands the press to the scene, which lets the movable frame grab the
            // mouse.
            QGraphicsView::mousePressEvent(event);
            return;
        }
        if (event->modifiers().testFlag(Qt::ControlModifier)) {
            if (!d->rubberBand)
                d->rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
            d->rubberBand->setGeometry(QRect(d->origin, d->origin - QPoint(2, 2)).normalized());
            d->rubberBand->show();
            d->dragging = false;
            d->rubberBandActive = true;
        } else {
            d->dragging = false;
            d->rubberBandActive = false;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void ZAVTimeTableViewportMap::mouseMoveEvent(QMouseEvent *event)
{
    // The base class moves the grabbed frame first; the code below reads that new position and
    // corrects it.
    QGraphicsView::mouseMoveEvent(event);
    if (!d->scene)
        return;
    if (d->dragging && d->rect) {
        QPointF p = mapToScene(event->pos());
        const QPointF rp = d->rect->pos();
        const double rw = d->rect->frameWidth();
        const double rh = d->rect->frameHeight();
        const QRectF sceneRect = d->scene->sceneRect();
        const double sw = sceneRect.width();
        const double sh = sceneRect.height();
        // The point becomes the frame's centre, kept half a frame from the edges. In a scene 1000
        // wide with a frame of 200, a frame at -15 gives centre 100 and position 0; one at 850
        // ends at 1050, so centre 900 and position 800. This counts on a scene that starts at 0.
        // The lower edge allows 10 units more before it corrects.
        if (rp.x() < 0)
            p.setX(rw / 2);
        else if (rp.x() + rw > sw)
            p.setX(sw - rw / 2);
        if (rp.y() < 0)
            p.setY(rh / 2);
        else if (rp.y() + rh - 10.0 > sh)
            p.setY(sh - rh / 2);
        // Sent before setPos(): a view that scrolls in response may move the frame through
        // slotViewportPosChanged(), and the position set here then comes last.
        emit signalGoToPoint(p);
        d->rect->setPos(p.x() - rw / 2, p.y() - rh / 2);
    } else if (d->rubberBandActive && d->rubberBand) {
        d->rubberBand->setGeometry(QRect(d->origin, event->pos()).normalized());
    }
    event->accept();
}

void ZAVTimeTableViewportMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->rubberBandActive && d->rubberBand) {
        emit signalFitInRubberBand(mapToScene(d->rubberBand->geometry()));
        d->rubberBand->hide();
    }
    // A plain click. The flags must still hold the state of the press here, so they are cleared
    // only afterwards.
    if (!d->rubberBandActive && !d->dragging && d->scene)
        emit signalGoToPoint(mapToScene(event->pos()));
    d->dragging = false;
    d->rubberBandActive = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void ZAVTimeTableViewportMap::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    fitScene();
}

// Width and height are scaled independently, so the whole scene fills the widget: 2000 by 500 in a
// widget of 200 by 100 is shown at about 0.1 and 0.2.
void ZAVTimeTableViewportMap::fitScene()
{
    if (d->scene)
        fitInView(d->scene->sceneRect(), Qt::IgnoreAspectRatio);
}
