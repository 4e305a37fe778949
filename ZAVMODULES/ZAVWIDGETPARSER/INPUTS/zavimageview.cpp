/*
 * Shows a picture in a window of its own, with a tool bar above a graphics view. The constructor
 * stores the picture and then calls createToolbar(), which also builds the scene and the view, so
 * the zoom slots and getView() rely on it. Tool bar, keys and double click all end in close(),
 * which deletes the viewer; it must therefore be created with new and not be used after closing.
 */
#include "zavimageview.h"

#include "duravo.h"
#include "zavimagegraphicsview.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QToolBar>
#include <QVBoxLayout>

// Holds the picture and plain pointers. The widgets, actions and scene belong to Qt's parent tree
// and the item to the scene, so destroying this object deletes none of them.
class ZAVImageViewPrivate
{
public:
    QPixmap picture;
    ZAVImageGraphicsView *view = nullptr;
    QVBoxLayout *layout = nullptr;
    QGraphicsPixmapItem *item = nullptr;
    QToolBar *toolBar = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomResetAction = nullptr;
    QAction *closeAction = nullptr;
    QGraphicsScene *scene = nullptr;
};

ZAVImageView::ZAVImageView(const QPixmap &picture) : QWidget(nullptr), d(new ZAVImageViewPrivate)
{
    // Must be stored before createToolbar(), which puts this picture into the scene.
    d->picture = picture;
    setAttribute(Qt::WA_DeleteOnClose);
    createToolbar();
}

ZAVImageView::~ZAVImageView() = default;

void ZAVImageView::createToolbar()
{
    auto text = [](const char *id) { return QCoreApplication::translate("ZAVImageView", id); };
    d->layout = new QVBoxLayout(this);
    d->toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    d->toolBar->setVisible(true);
    d->layout->addWidget(d->toolBar);

    Duravo *duravo = GetDuravo();
    d->zoomInAction = d->toolBar->addAction(duravo->createIcon(QStringLiteral("zoom_in.png"), QString()),
                                            text("PGM3675") + QStringLiteral(" +"));
    connect(d->zoomInAction, &QAction::triggered, this, &ZAVImageView::zoomIn);
    d->zoomOutAction = d->toolBar->addAction(duravo->createIcon(QStringLiteral("zoom_out.png"), QString()),
                                             text("PGM3675") + QStringLiteral(" -"));
    connect(d->zoomOutAction, &QAction::triggered, this, &ZAVImageView::zoomOut);
    d->zoomResetAction = d->toolBar->addAction(duravo->createIcon(QStringLiteral("zoom_reset.png"), QString()),
                                               text("PGM3675") + QStringLiteral(" 1"));
    connect(d->zoomResetAction, &QAction::triggered, this, &ZAVImageView::zoomReset);
    d->toolBar->addSeparator();
    d->closeAction = d->toolBar->addAction(duravo->createIcon(QStringLiteral("ZAVAction_F3.png"), QString()),
                                           text("PGM2519"));
    connect(d->closeAction, &QAction::triggered, this, &QWidget::close);

    d->scene = new QGraphicsScene(this);
    d->item = d->scene->addPixmap(d->picture);
    d->view = new ZAVImageGraphicsView(d->scene, this);
    // The view starts with zooming off, so without this Control with the wheel would only scroll.
    d->view->setZoomable(true);
    d->view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Scaling with the wheel keeps the part of the picture under the pointer in place.
    d->view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    d->view->setDragMode(QGraphicsView::ScrollHandDrag);
    connect(d->view, &ZAVImageGraphicsView::signalDoubleClicked, this, &QWidget::close);
    d->layout->addWidget(d->view);
}

void ZAVImageView::showViewer()
{
    if (!isVisible())
        showFullScreen();
    else
        setFocus(Qt::OtherFocusReason);
}

ZAVImageGraphicsView *ZAVImageView::getView() const
{
    return d->view;
}

QToolBar *ZAVImageView::getToolBar() const
{
    return d->toolBar;
}

QPixmap ZAVImageView::getPicture() const
{
    return d->picture;
}

void ZAVImageView::zoomIn()
{
    // Multiplies the present scale. Zooming in and then out gives 1.1 * 0.9 = 0.99, not 1;
    // zoomReset() gets back to the exact size.
    d->view->scale(1.1, 1.1);
}

void ZAVImageView::zoomOut()
{
    d->view->scale(0.9, 0.9);
}

void ZAVImageView::zoomReset()
{
    d->view->resetTransform();
}

void ZAVImageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F3:
    case Qt::Key_F12:
        close();
        break;
    default:
        break;
    }
    // Keys without an action are accepted too, so none is passed on. The viewer still exists here
    // after close(), because Qt defers the deletion to the event loop.
    event->accept();
}
