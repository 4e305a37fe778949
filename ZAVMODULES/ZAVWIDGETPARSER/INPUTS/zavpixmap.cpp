/*
 * Fetches a picture, keeps the unscaled original and puts a scaled copy on a label. Parsing reads
 * the limits first, then the sizes, then the names, because a name starts a request at once. The
 * id of the latest request is stored, and slotReceivedPixmap takes only the answer that carries
 * it. Pictures from every source pass through loadRequestedImage, which either asks for the
 * fallback or goes on to showScaled. finishElement can show a cached picture while the request is
 * still running; the answer then replaces it.
 */
#include "zavpixmap.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "picturenamecheck.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavimageview.h"
#include "zavsubdisplay.h"
#include "zavxml.h"

#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QCoreApplication>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QXmlAttributes>

// The deprecation warnings stay off down to the matching pop at the end, since the XML attribute
// class used here is deprecated in late Qt 5.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kPixmapModule = QStringLiteral("Scenor");
const QString kPixmapSeparator = QStringLiteral("#SEP#");
constexpr int kDefaultMaxSide = 16384;
constexpr int kDefaultCacheSize = 200;

// Built on first use and shared by all pictures of this class. Entries are inserted without a
// cost, so each counts as 1 and the limit is a number of pictures, whatever their size in memory.
QCache<QString, QPixmap> &displayCache()
{
    static QCache<QString, QPixmap> cache(kDefaultCacheSize);
    return cache;
}

// Reads one side of a size and passes it through the application's pixel conversion. Text that is
// not a whole number, such as "12px" or an empty part, goes in as 0.
int pixmapToPixels(const QString &part)
{
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    return GetDuravo()->convertPixelDimensions(ok ? value : 0);
}

} // namespace

class ZAVPixmapPrivate
{
public:
    QString fallbackName;
    // Set once the fallback has been asked for, which stops an empty fallback from asking for
    // itself again.
    bool fallbackRequested = false;
    QPixmap current;
    int scaleMode = Qt::KeepAspectRatio;
    bool scaled = true;
    // Set when a picture is loaded without a complete fixed size; resizeEvent then has to scale it
    // again.
    bool followsWidget = false;
    // A negative side means that no fixed size is set; 0 counts as a size.
    QSize scaleSize{-1, -1};
    int cachePolicy = 2;
    QUuid requestId;
    QMargins margins;
    bool keepInCache = false;
    QString cacheKey;
    bool fullScreen = false;
    int maxSide = kDefaultMaxSide;
};

ZAVPixmap::ZAVPixmap(QWidget *parent) : ZAVLabel(parent), d(new ZAVPixmapPrivate)
{
    // Drops whatever the base classes connected to this signal, so that a right click opens only
    // the menu made here.
    disconnect(this, &QLabel::customContextMenuRequested, nullptr, nullptr);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QLabel::customContextMenuRequested, this, &ZAVPixmap::createContextMenu, Qt::UniqueConnection);
}

ZAVPixmap::~ZAVPixmap() = default;

void ZAVPixmap::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                   ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    // The label's vocabulary includes the common one.
    ZAVLabel::applyXMLAttributes(nodeName, attributes, settings, sessionId);

    if (settings && settings->getInstanceConfig()) {
        ZAVConfig *config = settings->getInstanceConfig();
        // Read before "imgSize" and "margins" below, which are cut to this limit. The lower bound
        // of 1 keeps a zero or negative setting from cutting every size to nothing.
        d->maxSide = qMax(1, config->valueDefault(QStringLiteral("Styles/Objects/Pixmap/MaxSize"), kDefaultMaxSide).toInt());
        const int cacheSize =
            config->valueDefault(QStringLiteral("Styles/Objects/Pixmap/CacheSize"), kDefaultCacheSize).toInt();
        // The limit holds for the whole class, not just this picture. Lowering it evicts entries
        // at once, and 0 empties the cache.
        displayCache().setMaxCost(qMax(0, cacheSize));
    }

    int number = 0;
    if (ZAVXml::getAttribute(QStringLiteral("Scale"), attributes, number)) {
        d->scaleMode = number;
        // -1 is no aspect-ratio mode but switches scaling off. showScaled then returns before it
        // would cast the stored number to the Qt enumeration.
        if (number == -1)
            d->scaled = false;
    }
    ZAVXml::getAttribute(QStringLiteral("CachePolicy"), attributes, d->cachePolicy);
    ZAVXml::getAttribute(QStringLiteral("rdc"), attributes, d->keepInCache);
    bool clearCache = false;
    ZAVXml::getAttribute(QStringLiteral("rdcc"), attributes, clearCache);
    ZAVXml::getAttribute(QStringLiteral("fullscreen"), attributes, d->fullScreen);

    if (settings) {
        if (auto *display = qobject_cast<ZAVSubDisplay *>(settings->getRootObject())) {
            // The four-argument form of arg fills all places in one pass, so a percent sign inside
            // a display or object name is not taken for another place. The entry is cleared here,
            // before finishElement looks it up.
            d->cacheKey = QStringLiteral("%1-%2-%3-%4")
                              .arg(getSessionID(), display->getDisplayFileName(), display->getDisplayName(), objectName());
            if (clearCache)
                displayCache().remove(d->cacheKey);
        }
    }

    // Cuts only at the top: with the default limit 20000 becomes 16384, while a negative value
    // passes unchanged and so still means "no fixed size" in "imgSize".
    auto bounded = [this](int value) {
        if (value > d->maxSide) {
            ZAVLOG(WARNING, kPixmapModule) << "Picture " << objectName() << ": size " << value << " cut to "
                                           << d->maxSide;
            return d->maxSide;
        }
        return value;
    };
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("imgSize"), attributes, text)) {
        const QStringList parts = text.split(kPixmapSeparator);
        if (parts.size() == 1)
            d->scaleSize = QSize(bounded(pixmapToPixels(parts.at(0))), bounded(pixmapToPixels(parts.at(0))));
        else if (parts.size() == 2)
            d->scaleSize = QSize(bounded(pixmapToPixels(parts.at(0))), bounded(pixmapToPixels(parts.at(1))));
    }
    if (ZAVXml::getAttribute(QStringLiteral("margins"), attributes, text)) {
        // One part applies to all sides and four parts are left, top, right and bottom; with
        // another number of parts the margins stay as they were. For example
        // "5#SEP#10#SEP#5#SEP#10" gives 5 at the sides and 10 above and below.
        const QStringList parts = text.split(kPixmapSeparator, Qt::SkipEmptyParts);
        if (parts.size() == 1) {
            const int all = bounded(parts.at(0).trimmed().toInt());
            d->margins = QMargins(all, all, all, all);
        } else if (parts.size() == 4) {
            d->margins = QMargins(bounded(parts.at(0).trimmed().toInt()), bounded(parts.at(1).trimmed().toInt()),
                                  bounded(parts.at(2).trimmed().toInt()), bounded(parts.at(3).trimmed().toInt()));
        }
    }
    // The fallback name has to be known before a request starts, because loadRequestedImage looks
    // it up when the picture turns out empty.
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("fimg"), QStringLiteral("fImg"), QStringLiteral("fic"),
                                         QStringLiteral("fIcon")},
                             attributes, text))
        d->fallbackName = text.trimmed();
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("img"), QStringLiteral("Img"), QStringLiteral("ic"),
                                         QStringLiteral("Icon")},
                             attributes, text)
        && !text.trimmed().isEmpty())
        setImage(text.trimmed());
    if (ZAVXml::getAttribute(QStringLiteral("fd"), attributes, text)) {
        // Host files are named by a request text; the downloader keeps them inside its cache.
        ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
        if (!downloader) {
            ZAVLOG(WARNING, kPixmapModule) << "Picture " << objectName() << ": no file downloader, host file "
                                           << text.trimmed() << " is not shown";
            return;
        }
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVPixmap::slotReceivedPixmap,
                Qt::UniqueConnection);
        // Replaces the id of a request that "img" may have started just above, so when both
        // attributes are given the host file wins and the other answer is ignored.
        d->requestId = downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, text.trimmed(),
                                                                 sessionId);
        // Only a started request may mark the picture as not ready: slotReceivedPixmap, which
        // marks it ready again, ignores a null id.
        if (getDwFlag() && !d->requestId.isNull())
            setReadyToUse(this, false);
    }
}

void ZAVPixmap::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVPixmap::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVPixmap::finishElement(const QString &, ObjectSettings *, const QString &)
{
    if (!d->keepInCache || d->cacheKey.isEmpty())
        return;
    // Leaves the request id alone, so an answer still on its way is accepted later and replaces
    // the cached picture.
    if (QPixmap *cached = displayCache().object(d->cacheKey))
        loadRequestedImage(*cached);
}

void ZAVPixmap::requestByName(const QString &name)
{
    // Forgets the previous request first. Even if the new name is refused below, a late answer to
    // the old one can no longer appear.
    d->requestId = QUuid();
    if (PictureNameCheck::isEmptyPictureField(name) || !PictureNameCheck::checkAndLog(name, objectName(), kPixmapModule))
        return;
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    if (!downloader) {
        ZAVLOG(WARNING, kPixmapModule) << "Picture " << objectName() << ": no file downloader, " << name
                                       << " is not shown";
        return;
    }
    // The unique connection keeps repeated calls from delivering an answer several times to this
    // picture.
    connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVPixmap::slotReceivedPixmap,
            Qt::UniqueConnection);
    d->requestId = downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, name, getSessionID(),
                                                        QNetworkRequest::PreferNetwork);
    if (getDwFlag() && !d->requestId.isNull())
        setReadyToUse(this, false);
}

void ZAVPixmap::setImage(const QString &name)
{
    // A new name earns a new attempt at the fallback.
    d->fallbackRequested = false;
    requestByName(name.trimmed());
}

void ZAVPixmap::slotReceivedPixmap(const QUuid &requestId, QPixmap picture)
{
    // The downloader is shared by the process, so answers meant for other pictures arrive here
    // too. The null test keeps a picture without a request from matching a null id.
    if (d->requestId.isNull() || requestId != d->requestId)
        return;
    loadRequestedImage(picture);
    storeInCache(picture);
    setReadyToUse(this, true);
}

void ZAVPixmap::storeInCache(const QPixmap &picture)
{
    // The cache owns the copy it is given. With a limit of 0 it would delete the copy at once, so
    // none is made.
    if (d->keepInCache && !d->cacheKey.isEmpty() && displayCache().maxCost() > 0)
        displayCache().insert(d->cacheKey, new QPixmap(picture));
}

// Takes a picture from any source. An empty one starts the fallback request and returns before the
// label is touched, so the label keeps what it shows meanwhile; the fallback's answer comes back
// through here.
void ZAVPixmap::loadRequestedImage(const QPixmap &picture)
{
    d->current = picture;
    if (picture.isNull() && !d->fallbackName.isEmpty() && !d->fallbackRequested) {
        ZAVLOG(INFO, kPixmapModule) << "Requested pixmap could not be found. Trying to obtain fallback image ("
                                    << d->fallbackName << ") instead.";
        d->fallbackRequested = true;
        requestByName(d->fallbackName);
        return;
    }
    if (d->fallbackRequested)
        ZAVLOG(INFO, kPixmapModule) << "Fallback image (" << d->fallbackName << ") obtained.";
    if (d->scaled && (d->scaleSize.width() < 0 || d->scaleSize.height() < 0))
        d->followsWidget = true;
    showScaled();
}

void ZAVPixmap::showScaled()
{
    if (d->current.isNull()) {
        QLabel::setPixmap(QPixmap());
        return;
    }
    if (!d->scaled) {
        QLabel::setPixmap(d->current);
        return;
    }
    // Works from the original each time, so repeated resizing does not add up losses. Without a
    // fixed size, a label 200 wide with margins of 5 left and right gives 190; the lower bound of
    // 0 covers margins wider than the label. With the aspect ratio kept, a 400 x 200 picture in
    // 190 x 190 becomes 190 x 95.
    QSize target = d->scaleSize;
    if (target.width() < 0 || target.height() < 0)
        target = QSize(qMax(0, width() - d->margins.left() - d->margins.right()),
                       qMax(0, height() - d->margins.top() - d->margins.bottom()));
    QLabel::setPixmap(
        d->current.scaled(target, static_cast<Qt::AspectRatioMode>(d->scaleMode), Qt::SmoothTransformation));
}

// Empty data counts as an empty picture and so leads to the fallback. Data that cannot be decoded
// does not: the label shows a message with the name instead, and the current picture is left as it
// was.
void ZAVPixmap::setImageData(const QString &name, QByteArray data)
{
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
    const QString message = QCoreApplication::translate("ZAVPixmap", "KRT2072").replace(QStringLiteral("%1"), name);
    ZAVLabel::setText(message);
    QStringList formats;
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    for (const QByteArray &format : supported)
        formats << QString::fromLatin1(format);
    ZAVLOG(ERROR, kPixmapModule) << message << " // Supported imageformats: (" << formats.join(QStringLiteral(", "))
                                 << ")";
}

void ZAVPixmap::loadFromData(const QString &, QByteArray data)
{
    QPixmap picture;
    // The result is not tested: data that cannot be decoded leaves a null picture, which
    // loadRequestedImage treats like an empty answer.
    picture.loadFromData(data);
    loadRequestedImage(picture);
    storeInCache(picture);
    setReadyToUse(this, true);
}

void ZAVPixmap::slotSetPixmap(QPixmap picture)
{
    loadRequestedImage(picture);
}

void ZAVPixmap::slotSetImage(QImage image)
{
    loadRequestedImage(QPixmap::fromImage(image, Qt::AutoColor));
}

void ZAVPixmap::createContextMenu(const QPoint &position)
{
    auto *menu = new QMenu;
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction *copy = menu->addAction(QCoreApplication::translate("ZAVPixmap", "PGM0229"));
    // The menu works on its own copy, so a picture arriving while it is open does not change what
    // gets copied.
    const QPixmap picture = d->current;
    connect(copy, &QAction::triggered, menu, [picture]() { QApplication::clipboard()->setPixmap(picture); });
    // The position is relative to the widget that sent the signal. On a direct call there is no
    // sender, and this label is taken.
    auto *source = qobject_cast<QWidget *>(sender());
    const QPoint global = (source ? source : this)->mapToGlobal(position);
    menu->exec(global);
    menu->deleteLater();
}

void ZAVPixmap::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Accepted even when the viewer is not allowed, so that the double click does not travel on to
    // the parent widget.
    event->accept();
    if (!d->fullScreen)
        return;
    auto *viewer = new ZAVImageView(d->current.copy());
    viewer->showViewer();
}

void ZAVPixmap::resizeEvent(QResizeEvent *event)
{
    ZAVLabel::resizeEvent(event);
    if (d->scaled && d->followsWidget && !d->current.isNull())
        showScaled();
}

void ZAVPixmap::setScaled(bool on)
{
    // Only stores the flag; the picture on the label changes the next time showScaled runs.
    d->scaled = on;
}

bool ZAVPixmap::isScaled() const
{
    return d->scaled;
}

int ZAVPixmap::getScaleMode() const
{
    return d->scaleMode;
}

QSize ZAVPixmap::getScaleSize() const
{
    return d->scaleSize;
}

QMargins ZAVPixmap::getMargins() const
{
    return d->margins;
}

QString ZAVPixmap::getFallbackName() const
{
    return d->fallbackName;
}

QString ZAVPixmap::getCacheKey() const
{
    return d->cacheKey;
}

int ZAVPixmap::getCachePolicy() const
{
    return d->cachePolicy;
}

bool ZAVPixmap::isFullScreenAllowed() const
{
    return d->fullScreen;
}

QPixmap ZAVPixmap::getCurrentPixmap() const
{
    return d->current;
}

bool ZAVPixmap::isCached(const QString &key)
{
    // A mere test: unlike fetching the entry, it does not count as a use and leaves the eviction
    // order alone.
    return displayCache().contains(key);
}

void ZAVPixmap::clearCache()
{
    displayCache().clear();
}

QT_WARNING_POP
