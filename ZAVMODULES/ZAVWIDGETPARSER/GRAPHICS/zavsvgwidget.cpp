/*
 * Shows an SVG picture that arrives some time after it was asked for. An attribute leads to
 * setImage(), which sends a request and remembers its id; slotReceivedFile() compares ids and
 * passes the data to setImageData(), which loads it and asks for a repaint. paintEvent() then
 * draws into the rectangle that targetRect() works out anew each time.
 */
#include "zavsvgwidget.h"

#include "defaultcominstance.h"
#include "logmodule.h"
#include "qtsvgpixmapcache.h"
#include "webaccess.h"
#include "zavfiledownloaderinterface.h"
#include "zavxml.h"

#include <QPainter>
#include <QUrl>
#include <QXmlAttributes>

class ZAVSvgWidgetPrivate
{
public:
    QtSvgPixmapCache *picture = nullptr;
    Qt::AspectRatioMode aspectMode = Qt::KeepAspectRatio;
    bool scaling = true;
    // Null until the first request; each later request replaces it, which makes answers to earlier
    // ones stale.
    QUuid requestId;
};

ZAVSvgWidget::ZAVSvgWidget(QWidget *parent) : QWidget(parent), d(new ZAVSvgWidgetPrivate)
{
    d->picture = new QtSvgPixmapCache(this);
}

ZAVSvgWidget::~ZAVSvgWidget() = default;

void ZAVSvgWidget::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    QString image;
    if (ZAVXml::getAttribute(QStringLiteral("Img"), attributes, image))
        setImage(image, settings, sessionId);

    int scale = 0;
    if (ZAVXml::getAttribute(QStringLiteral("Scale"), attributes, scale)) {
        if (scale == -1) {
            d->scaling = false;
        } else {
            // Qt knows three fitting modes; the further values of the host's scale cover the widget.
            const int mode = scale - 1;
            // Scale 1 stretches the picture without regard to its proportions, 3 to 5 cover the
            // widget, and 2 or any other value fits the picture inside.
            if (mode == 0)
                d->aspectMode = Qt::IgnoreAspectRatio;
            else if (mode >= 2 && mode <= 4)
                d->aspectMode = Qt::KeepAspectRatioByExpanding;
            else
                d->aspectMode = Qt::KeepAspectRatio;
        }
        update();
    }

    QString url;
    if (ZAVXml::getAttribute(QStringLiteral("Url"), attributes, url)) {
        QUrl resolved(url.trimmed());
        // Without web access the address is used as it was given.
        if (WebAccess *web = GetDefaultComInstance()->getWebAccess())
            resolved = web->resolveUrl(resolved);
        // If the element carries both Img and Url, both are requested, but this later request
        // holds the id and its picture is the one shown.
        setImage(resolved.toString(), settings, sessionId);
    }
}

void ZAVSvgWidget::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

bool ZAVSvgWidget::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVSvgWidget::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

Qt::AspectRatioMode ZAVSvgWidget::aspectMode() const
{
    return d->aspectMode;
}

bool ZAVSvgWidget::isScaling() const
{
    return d->scaling;
}

QUuid ZAVSvgWidget::requestId() const
{
    return d->requestId;
}

QtSvgPixmapCache *ZAVSvgWidget::picture() const
{
    return d->picture;
}

// A picture of 100 by 50 in a widget of 200 by 200 becomes 200 by 100 when kept inside, 200 by 200
// when stretched, and 400 by 200 when covering, where the widget's edge cuts off the right half.
QRectF ZAVSvgWidget::targetRect() const
{
    QSizeF size = d->picture->defaultSize();
    if (d->scaling)
        size = size.scaled(QSizeF(this->size()), d->aspectMode);
    return QRectF(QPointF(0, 0), size);
}

void ZAVSvgWidget::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVSvgWidget::slotReceivedFile(const QUuid &id, const QByteArray &data)
{
    // The downloader serves the whole process, so its signal also brings files other objects asked
    // for. The null test matters before the first request, when a null id would equal the stored
    // one.
    if (id.isNull() || id != d->requestId)
        return;
    setImageData(data);
}

void ZAVSvgWidget::setImageData(const QByteArray &data)
{
    if (!d->picture->load(data))
        ZAVLOG(WARNING, QStringLiteral("ZAVWIDGETPARSER")) << "SvgWidget " << objectName()
                                                           << ": the picture received is no valid SVG";
    updateGeometry();
    update();
}

void ZAVSvgWidget::setImage(const QString &reference, ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(settings)
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    if (!downloader) {
        ZAVLOG(WARNING, QStringLiteral("ZAVWIDGETPARSER")) << "SvgWidget " << objectName()
                                                           << ": no file downloader for " << reference;
        return;
    }
    // The unique connection keeps repeated calls from delivering each file several times. Qt
    // supports it for member functions but not for lambdas, so the slot must stay a named method.
    connect(downloader, &ZAVFileDownloaderInterface::signalReceivedFile, this, &ZAVSvgWidget::slotReceivedFile,
            Qt::UniqueConnection);
    d->requestId = downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::File, reference.trimmed(),
                                                        sessionId, QNetworkRequest::AlwaysNetwork);
}

void ZAVSvgWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    d->picture->draw(&painter, targetRect());
}
