#pragma once
// The full-screen picture viewer: a top-level window with a tool bar (zoom in, zoom out, zoom
// reset, close) above a zoomable graphics view of a copy of the picture. The picture and the
// zoomable picture open one on a double click or their full-screen action. Escape, F3, F12, the
// close button and a double click close it; closing deletes it.

#include "zavwidgetparser_export.h"

#include "zavtranslation.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class QAction;
class QToolBar;
class ZAVImageGraphicsView;
class ZAVImageViewPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVImageView : public QWidget, public ZAVTranslation
{
    Q_OBJECT

public:
    explicit ZAVImageView(const QPixmap &picture);
    ~ZAVImageView() override;

    // Shows the viewer full screen, or gives a shown one the focus.
    void showViewer();

    ZAVImageGraphicsView *getView() const;
    QToolBar *getToolBar() const;
    QPixmap getPicture() const;

public slots:
    void zoomIn();
    void zoomOut();
    void zoomReset();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createToolbar();

    const std::unique_ptr<ZAVImageViewPrivate> d;
};
