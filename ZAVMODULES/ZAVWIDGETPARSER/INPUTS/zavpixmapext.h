#pragma once
// The zoomable picture of host displays ("PixmapExt"): the picture of ZAVPixmap (by name, URL or
// host file, with fallback, a display cache of its own and pictures from bytes) shown in a
// graphics view that the screen lets the user zoom ("zoomable"), drag, copy and open in the
// full-screen viewer ("fullscreen"), with an optional tool bar ("toolbar"). "imgSize" fits the
// picture either by scaling the view (default) or its pixels ("ScaleImageInPreview").
//
// The same picture-name check, size bound ("Styles/Objects/Pixmap/MaxSize") and cache bound
// ("Styles/Objects/Pixmap/CacheSize") as ZAVPixmap hold. A double click opens the viewer only
// while "fullscreen" is true; unreadable bytes are logged with the text id KRT2072.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <QMenu>

class QAction;
class QToolBar;
class ZAVImageGraphicsView;
class ZAVPixmapExtPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVPixmapExt : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVPixmapExt(QWidget *parent = nullptr);
    ~ZAVPixmapExt() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    ZAVImageGraphicsView *getView() const;
    QToolBar *getToolBar() const;
    // Zoom in, zoom out, zoom reset and full screen.
    QList<QAction *> getToolActions() const;
    QPixmap getCurrentPixmap() const;
    // The picture as the item shows it.
    QPixmap getShownPixmap() const;
    QTransform getResetTransform() const;
    QString getCacheKey() const;
    // Builds the context menu without running it (createContextMenu runs it).
    QMenu *buildContextMenu();

    static bool isCached(const QString &key);
    static void clearCache();

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void openFullscreen();
    void slotReceivedPixmap(const QUuid &requestId, QPixmap picture);
    void setImage(const QString &name);
    void setImageData(const QString &name, QByteArray data);
    void loadFromData(const QString &name, QByteArray data);
    void slotSetPixmap(QPixmap picture);
    void slotSetImage(QImage image);
    void createContextMenu(const QPoint &position);
    void zoomIn();
    void zoomOut();
    void zoomReset();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createToolbar();
    void requestByName(const QString &name);
    void loadRequestedImage(const QPixmap &picture);
    void storeInCache(const QPixmap &picture);

    const std::unique_ptr<ZAVPixmapExtPrivate> d;
};
