/*
 * Shows a picture in a graphics view that can be zoomed and dragged, with a tool bar and a context
 * menu sharing the same actions. The constructor builds all child widgets, so parsing only
 * switches them on and starts requests. Answers are matched by request id and go through
 * loadRequestedImage, which replaces an empty picture by the fallback and otherwise fills the one
 * scene item. The size from the host is reached either by scaling the picture itself or by scaling
 * the view. In both cases the resulting view transform is remembered, and zoomReset goes back to
 * it.
 */
#include "zavpixmapext.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "picturenamecheck.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavimagegraphicsview.h"
#include "zavimageview.h"
#include "zavsubdisplay.h"
#include "zavxml.h"

#include <QAction>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kPixmapExtModule = QStringLiteral("Scenor");
constexpr int kExtMaxSide = 16384;
constexpr int kExtCacheSize = 200;

// Separate from the cache of the plain picture class, although both build their keys alike, so
// equal keys do not get in each other's way. Each entry costs 1, which makes the limit a number of
// pictures.
QCache<QString, QPixmap> &zoomableCache()
{
    static QCache<QString, QPixmap> cache(kExtCacheSize);
    return cache;
}

QString textOfExt(const char *id)
{
    return QCoreApplication::translate("ZAVPixmapExt", id);
}

} // namespace

class ZAVPixmapExtPrivate
{
public:
    bool zoomable = false;
    bool toolBarShown = false;
    bool fullScreen = false;
    // The scene, layout, tool bar, actions and view are Qt children of the widget, and the item
    // belongs to the scene; none of these pointers is deleted by hand.
    QGraphicsScene *scene = nullptr;
    // The picture as it was received; the item may hold a scaled copy of it.
    QPixmap current;
    QString fallbackName;
    bool fallbackRequested = false;
    int scaleMode = Qt::KeepAspectRatio;
    // Chooses how the size is reached: true scales the picture, false leaves it whole and scales
    // the view.
    bool scalePicture = false;
    // Used only when both sides are 0 or more.
    QSize pictureSize{-1, -1};
    int cachePolicy = 2;
    QMargins margins;
    QUuid requestId;
    bool keepInCache = false;
    QString cacheKey;
    QVBoxLayout *layout = nullptr;
    QToolBar *toolBar = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomResetAction = nullptr;
    QAction *fullScreenAction = nullptr;
    QGraphicsPixmapItem *item = nullptr;
    ZAVImageGraphicsView *view = nullptr;
    // The view transform that counts as "not zoomed"; the identity until a picture is loaded.
    QTransform resetTransform;
    int maxSide = kExtMaxSide;
    // Qt's unique connections do not work with lambdas, so this flag keeps repeated parsing from
    // connecting the double click twice.
    bool doubleClickConnected = false;
};

ZAVPixmapExt::ZAVPixmapExt(QWidget *parent) : QWidget(parent), d(new ZAVPixmapExtPrivate)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVPixmapExt::createContextMenu,
            Qt::UniqueConnection);
    // Passes the signal without an argument on as the one with a request type, so listeners of the
    // typed signal hear both.
    connect(this, qOverload<>(&ZAVPixmapExt::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
    // Has to run before any attribute or picture arrives, as the other methods use the view, item
    // and actions without testing them.
    createToolbar();
}

ZAVPixmapExt::~ZAVPixmapExt() = default;

// Builds everything once, with the tool bar and each action hidden; applyXMLAttributes makes
// visible what the host asks for.
void ZAVPixmapExt::createToolbar()
{
    d->layout = new QVBoxLayout(this);
    d->toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    d->toolBar->hide();
    d->layout->addWidget(d->toolBar);

    Duravo *duravo = GetDuravo();
    // The actions are children of this widget and not of the tool bar, which lets buildContextMenu
    // put the same objects into its menus.
    auto makeAction = [this, duravo](const char *icon, const QString &text) {
        auto *action = new QAction(duravo->createIcon(QString::fromLatin1(icon), QString()), text, this);
        action->setVisible(false);
        d->toolBar->addAction(action);
        return action;
    };
    d->zoomInAction = makeAction("zoom_in.png", textOfExt("PGM3675") + QStringLiteral(" +"));
    connect(d->zoomInAction, &QAction::triggered, this, &ZAVPixmapExt::zoomIn);
    d->zoomOutAction = makeAction("zoom_out.png", textOfExt("PGM3675") + QStringLiteral(" -"));
    connect(d->zoomOutAction, &QAction::triggered, this, &ZAVPixmapExt::zoomOut);
    d->zoomResetAction = makeAction("zoom_reset.png", textOfExt("PGM3263"));
    connect(d->zoomResetAction, &QAction::triggered, this, &ZAVPixmapExt::zoomReset);
    d->toolBar->addSeparator();
    d->fullScreenAction = makeAction("window_fullscreen.png", textOfExt("PGM2858"));
    connect(d->fullScreenAction, &QAction::triggered, this, &ZAVPixmapExt::openFullscreen);

    d->scene = new QGraphicsScene(this);
    // An empty item is created once, and later pictures only replace its pixmap, so the item
    // pointer stays valid for the life of the scene.
    d->item = d->scene->addPixmap(QPixmap());
    d->view = new ZAVImageGraphicsView(d->scene, this);
    d->view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    d->layout->addWidget(d->view);
}

void ZAVPixmapExt::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    if (settings && settings->getInstanceConfig()) {
        ZAVConfig *config = settings->getInstanceConfig();
        // Read before the sizes below, which are cut to it. A setting below 1 is raised to 1.
        d->maxSide = qMax(1, config->valueDefault(QStringLiteral("Styles/Objects/Pixmap/MaxSize"), kExtMaxSide).toInt());
        zoomableCache().setMaxCost(
            qMax(0, config->valueDefault(QStringLiteral("Styles/Objects/Pixmap/CacheSize"), kExtCacheSize).toInt()));
    }

    ZAVXml::getAttribute(QStringLiteral("Scale"), attributes, d->scaleMode);
    ZAVXml::getAttribute(QStringLiteral("ScaleImageInPreview"), attributes, d->scalePicture);
    ZAVXml::getAttribute(QStringLiteral("CachePolicy"), attributes, d->cachePolicy);
    ZAVXml::getAttribute(QStringLiteral("rdc"), attributes, d->keepInCache);
    bool clearCache = false;
    ZAVXml::getAttribute(QStringLiteral("rdcc"), attributes, clearCache);

    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("zoomable"), attributes, flag)) {
        d->zoomable = flag;
        d->zoomInAction->setVisible(flag);
        d->zoomOutAction->setVisible(flag);
        d->zoomResetAction->setVisible(flag);
        // Keeps the point under the mouse in place while the scale changes; the drag mode lets the
        // hand move a picture larger than the view.
        d->view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        d->view->setDragMode(QGraphicsView::ScrollHandDrag);
        d->view->setZoomable(flag);
    }
    if (ZAVXml::getAttribute(QStringLiteral("toolbar"), attributes, flag)) {
        d->toolBarShown = flag;
        d->toolBar->setVisible(flag);
    }
    if (ZAVXml::getAttribute(QStringLiteral("fullscreen"), attributes, flag)) {
        d->fullScreen = flag;
        d->fullScreenAction->setVisible(flag);
        if (!d->doubleClickConnected) {
            // The viewer opens only while "fullscreen" is true (see openFullscreen's caller).
            connect(d->view, &ZAVImageGraphicsView::signalDoubleClicked, this, [this]() {
                if (d->fullScreen)
                    openFullscreen();
            });
            d->doubleClickConnected = true;
        }
    }

    if (settings) {
        if (auto *display = qobject_cast<ZAVSubDisplay *>(settings->getRootObject())) {
            // Without a sub-display as root the key stays empty, and both storeInCache and
            // finishElement then leave the cache alone. Clearing happens here so that
            // finishElement finds nothing old.
            d->cacheKey = QStringLiteral("%1-%2-%3-%4")
                              .arg(getSessionID(), display->getDisplayFileName(), display->getDisplayName(), objectName());
            if (clearCache)
                zoomableCache().remove(d->cacheKey);
        }
    }

    // Limits only upwards, so negative values pass and leave the size unset.
    auto bounded = [this](int value) {
        if (value > d->maxSide) {
            ZAVLOG(WARNING, kPixmapExtModule) << "Picture " << objectName() << ": size " << value << " cut to "
                                              << d->maxSide;
            return d->maxSide;
        }
        return value;
    };
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("imgSize"), attributes, text)) {
        // One part makes a square and two are width and height: "300#SEP#200" gives 300 x 200.
        // Text that is not a number becomes 0, which still counts as a size.
        const QStringList parts = text.split(QStringLiteral("#SEP#"));
        if (parts.size() == 1)
            d->pictureSize = QSize(bounded(parts.at(0).trimmed().toInt()), bounded(parts.at(0).trimmed().toInt()));
        else if (parts.size() == 2)
            d->pictureSize = QSize(bounded(parts.at(0).trimmed().toInt()), bounded(parts.at(1).trimmed().toInt()));
    }
    if (ZAVXml::getAttribute(QStringLiteral("margins"), attributes, text)) {
        const QStringList parts = text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
        if (parts.size() == 1) {
            const int all = bounded(parts.at(0).trimmed().toInt());
            d->margins = QMargins(all, all, all, all);
        } else if (parts.size() == 4) {
            d->margins = QMargins(bounded(parts.at(0).trimmed().toInt()), bounded(parts.at(1).trimmed().toInt()),
                                  bounded(parts.at(2).trimmed().toInt()), bounded(parts.at(3).trimmed().toInt()));
        }
    }
    // Set before the requests below, since an empty answer makes loadRequestedImage look for this
    // name.
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("fimg"), QStringLiteral("fImg")}, attributes, text))
        d->fallbackName = text.trimmed();
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("img"), QStringLiteral("Img")}, attributes, text)
        && !text.trimmed().isEmpty())
        setImage(text.trimmed());
    if (ZAVXml::getAttribute(QStringLiteral("fd"), attributes, text)) {
        ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
        if (!downloader) {
            ZAVLOG(WARNING, kPixmapExtModule) << "Picture " << objectName() << ": no file downloader, host file "
                                              << text.trimmed() << " is not shown";
            return;
        }
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this,
                &ZAVPixmapExt::slotReceivedPixmap, Qt::UniqueConnection);
        // Overwrites the id that "img" may just have set, so with both attributes the host file is
        // the one accepted.
        d->requestId = downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, text.trimmed(),
                                                                 sessionId);
        // Without a request no answer would come to mark the picture ready again, hence the test
        // for a null id.
        if (getDwFlag() && !d->requestId.isNull())
            setReadyToUse(this, false);
    }
}

void ZAVPixmapExt::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVPixmapExt::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVPixmapExt::finishElement(const QString &, ObjectSettings *, const QString &)
{
    if (!d->keepInCache || d->cacheKey.isEmpty())
        return;
    // The request id is not touched, so the cached picture stands in only until the answer
    // arrives.
    if (QPixmap *cached = zoomableCache().object(d->cacheKey))
        loadRequestedImage(*cached);
}

void ZAVPixmapExt::requestByName(const QString &name)
{
    // From here on an answer to the previous request is ignored, even when the new name is refused
    // or no downloader exists.
    d->requestId = QUuid();
    if (PictureNameCheck::isEmptyPictureField(name)
        || !PictureNameCheck::checkAndLog(name, objectName(), kPixmapExtModule))
        return;
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    if (!downloader) {
        ZAVLOG(WARNING, kPixmapExtModule) << "Picture " << objectName() << ": no file downloader, " << name
                                          << " is not shown";
        return;
    }
    connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVPixmapExt::slotReceivedPixmap,
            Qt::UniqueConnection);
    d->requestId = downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, name, getSessionID(),
                                                        QNetworkRequest::PreferNetwork);
    if (getDwFlag() && !d->requestId.isNull())
        setReadyToUse(this, false);
}

void ZAVPixmapExt::setImage(const QString &name)
{
    d->fallbackRequested = false;
    requestByName(name.trimmed());
    // Takes back the user's zoom at once, before the new picture arrives. loadRequestedImage may
    // take the view's transform as the new starting point, which should not contain an old zoom.
    d->view->setTransform(d->resetTransform);
}

void ZAVPixmapExt::slotReceivedPixmap(const QUuid &requestId, QPixmap picture)
{
    // The signal reaches every connected picture; only the latest request of this one counts, and
    // a null id matches nothing.
    if (d->requestId.isNull() || requestId != d->requestId)
        return;
    loadRequestedImage(picture);
    storeInCache(picture);
    setReadyToUse(this, true);
}

void ZAVPixmapExt::storeInCache(const QPixmap &picture)
{
    // The cache takes ownership of the copy. At a limit of 0 it would throw the copy away
    // immediately, so the insert is skipped.
    if (d->keepInCache && !d->cacheKey.isEmpty() && zoomableCache().maxCost() > 0)
        zoomableCache().insert(d->cacheKey, new QPixmap(picture));
}

void ZAVPixmapExt::loadRequestedImage(const QPixmap &picture)
{
    d->current = picture;
    // The flag allows one fallback per setImage, so an empty fallback does not request itself in a
    // loop. Returning here leaves the item as it is until the fallback's answer comes through this
    // method.
    if (picture.isNull() && !d->fallbackName.isEmpty() && !d->fallbackRequested) {
        ZAVLOG(INFO, kPixmapExtModule) << "Requested pixmap could not be found. Trying to obtain fallback image ("
                                       << d->fallbackName << ") instead.";
        d->fallbackRequested = true;
        requestByName(d->fallbackName);
        return;
    }
    if (d->fallbackRequested)
        ZAVLOG(INFO, kPixmapExtModule) << "Fallback image (" << d->fallbackName << ") obtained.";

    const bool sized = d->pictureSize.width() >= 0 && d->pictureSize.height() >= 0;
    // Here the picture itself gets the target size and the view keeps its transform. A 400 x 200
    // picture in 100 x 100 becomes 100 x 50 when the aspect ratio is kept, and zooming in enlarges
    // those reduced pixels.
    if (d->scalePicture) {
        d->resetTransform = d->view->transform();
        d->item->setPixmap(sized ? picture.scaled(d->pictureSize, static_cast<Qt::AspectRatioMode>(d->scaleMode),
                                                  Qt::SmoothTransformation)
                                 : picture);
        // A scene that works out its own rectangle only ever grows it. Setting it by hand keeps a
        // smaller picture from inheriting the scroll range of a larger one.
        d->scene->setSceneRect(d->item->boundingRect());
    } else {
        d->item->setPixmap(picture);
        d->scene->setSceneRect(d->item->boundingRect());
        // The item keeps the full picture and the view shrinks or enlarges it, so zooming in
        // brings out the original detail. For 400 x 200 in 100 x 100 the factors are 0.25 and 0.5:
        // keeping the ratio takes 0.25 and shows 100 x 50, expanding takes 0.5 and shows 200 x
        // 100, and other modes use both and distort. A null picture is left out because its width
        // of 0 would be the divisor.
        if (sized && !picture.isNull()) {
            double sx = double(d->pictureSize.width()) / picture.width();
            double sy = double(d->pictureSize.height()) / picture.height();
            if (d->scaleMode == Qt::KeepAspectRatio)
                sx = sy = qMin(sx, sy);
            else if (d->scaleMode == Qt::KeepAspectRatioByExpanding)
                sx = sy = qMax(sx, sy);
            d->resetTransform = QTransform::fromScale(sx, sy);
            d->view->setTransform(d->resetTransform);
        } else {
            // Without a size the view stays as it is, and its present transform becomes the one
            // zoomReset returns to.
            d->resetTransform = d->view->transform();
        }
    }
    d->view->centerOn(d->item);
    d->view->viewport()->update();
}

void ZAVPixmapExt::setImageData(const QString &name, QByteArray data)
{
    // Empty data takes the way of an empty picture, fallback included. Data that cannot be decoded
    // is only logged, and the picture shown before stays.
    if (data.isEmpty()) {
        loadRequestedImage(QPixmap());
        return;
    }
    QPixmap picture;
    if (picture.loadFromData(data)) {
        loadRequestedImage(picture);
        storeInCache(picture);
        return;
    }
    QStringList formats;
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    for (const QByteArray &format : supported)
        formats << QString::fromLatin1(format);
    ZAVLOG(ERROR, kPixmapExtModule) << textOfExt("KRT2072").replace(QStringLiteral("%1"), name)
                                    << " // Supported imageformats: (" << formats.join(QStringLiteral(", ")) << ")";
}

void ZAVPixmapExt::loadFromData(const QString &, QByteArray data)
{
    QPixmap picture;
    // A failed decode leaves a null picture, which then goes the same way as an empty answer.
    picture.loadFromData(data);
    loadRequestedImage(picture);
    storeInCache(picture);
    setReadyToUse(this, true);
}

void ZAVPixmapExt::slotSetPixmap(QPixmap picture)
{
    // Goes straight to the display: neither the cache nor the request id is touched, so an answer
    // still awaited will replace this picture.
    loadRequestedImage(picture);
}

void ZAVPixmapExt::slotSetImage(QImage image)
{
    loadRequestedImage(QPixmap::fromImage(image, Qt::AutoColor));
}

void ZAVPixmapExt::openFullscreen()
{
    // Hands over the received picture, not the item's, so the viewer gets the full resolution even
    // when the item holds a reduced copy.
    auto *viewer = new ZAVImageView(d->current.copy());
    viewer->showViewer();
}

// Returns a new menu without a parent, which the caller has to delete. The zoom and full-screen
// actions are only borrowed: adding them does not pass ownership, so they outlive the menu.
QMenu *ZAVPixmapExt::buildContextMenu()
{
    auto *menu = new QMenu;
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction *copy = menu->addAction(QIcon(GetDuravo()->checkImagePath(QStringLiteral("editcopy.png"), QString())),
                                    textOfExt("PGM0229"));
    // Captured by value, so the copy action takes the picture that was current when the menu was
    // built.
    const QPixmap picture = d->current;
    connect(copy, &QAction::triggered, menu, [picture]() { QApplication::clipboard()->setPixmap(picture); });
    if (d->fullScreen) {
        menu->addSeparator();
        menu->addAction(d->fullScreenAction);
    }
    if (d->zoomable) {
        menu->addSeparator();
        menu->addAction(d->zoomInAction);
        menu->addAction(d->zoomOutAction);
        menu->addAction(d->zoomResetAction);
    }
    return menu;
}

void ZAVPixmapExt::createContextMenu(const QPoint &position)
{
    QMenu *menu = buildContextMenu();
    // The position belongs to the sender's coordinates; when called directly there is no sender
    // and this widget is used.
    auto *source = qobject_cast<QWidget *>(sender());
    menu->exec((source ? source : this)->mapToGlobal(position));
    menu->deleteLater();
}

void ZAVPixmapExt::zoomIn()
{
    // Multiplies the present transform, so steps add up: two of them give 1.21. The remembered
    // transform is not changed.
    d->view->scale(1.1, 1.1);
}

void ZAVPixmapExt::zoomOut()
{
    // Not the exact inverse of zoomIn: one step in and one out end at 0.99 of the start. zoomReset
    // restores the exact scale.
    d->view->scale(0.9, 0.9);
}

void ZAVPixmapExt::zoomReset()
{
    d->view->setTransform(d->resetTransform);
}

// Draws nothing itself; the tool bar and the view are child widgets and paint themselves.
void ZAVPixmapExt::paintEvent(QPaintEvent *) {}

ZAVImageGraphicsView *ZAVPixmapExt::getView() const
{
    return d->view;
}

QToolBar *ZAVPixmapExt::getToolBar() const
{
    return d->toolBar;
}

QList<QAction *> ZAVPixmapExt::getToolActions() const
{
    // The order is zoom in, zoom out, reset, full screen, and hidden actions are included.
    return {d->zoomInAction, d->zoomOutAction, d->zoomResetAction, d->fullScreenAction};
}

QPixmap ZAVPixmapExt::getCurrentPixmap() const
{
    return d->current;
}

QPixmap ZAVPixmapExt::getShownPixmap() const
{
    // Differs from getCurrentPixmap when the picture itself was scaled, and while a fallback is
    // awaited, when the item still holds the earlier picture.
    return d->item->pixmap();
}

QTransform ZAVPixmapExt::getResetTransform() const
{
    return d->resetTransform;
}

QString ZAVPixmapExt::getCacheKey() const
{
    return d->cacheKey;
}

bool ZAVPixmapExt::isCached(const QString &key)
{
    return zoomableCache().contains(key);
}

void ZAVPixmapExt::clearCache()
{
    // Pictures on display are not affected, because each widget holds its own QPixmap.
    zoomableCache().clear();
}

QT_WARNING_POP
