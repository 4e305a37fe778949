#pragma once
// The picture of host displays ("Pixmap"), also the session's status and job-state icons. A label
// that shows one picture named by a local file, a resource, a URL ("img") or a host file ("fd"),
// delivered later by the process's downloader; a fallback ("fimg") replaces a picture that
// arrives empty. It scales into a fixed size ("imgSize") or its own size less "margins", can
// keep a display's last picture in a process-wide cache ("rdc") so that the display shows it at
// once when it comes again, copies the picture from its context menu and opens the full-screen
// viewer on a double click ("fullscreen").
//
// Names other than host files pass the picture-name check; without a downloader the picture is
// ready at once and shows nothing. Host sizes are bounded by the setting
// "Styles/Objects/Pixmap/MaxSize" (pixels a side, 16384), the display cache by
// "Styles/Objects/Pixmap/CacheSize" (pictures, 200; the least recently used go). A picture built
// outside a display has no cache key and caches nothing.

#include "zavwidgetparser_export.h"

#include "zavlabel.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QUuid>

#include <memory>

class ZAVPixmapPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVPixmap : public ZAVLabel
{
    Q_OBJECT

public:
    explicit ZAVPixmap(QWidget *parent = nullptr);
    ~ZAVPixmap() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    void setScaled(bool on);
    bool isScaled() const;
    int getScaleMode() const;
    QSize getScaleSize() const;
    QMargins getMargins() const;
    QString getFallbackName() const;
    QString getCacheKey() const;
    int getCachePolicy() const;
    bool isFullScreenAllowed() const;
    // The last picture taken, unscaled.
    QPixmap getCurrentPixmap() const;

    // The display picture cache of this class (tests and the session's clean-up).
    static bool isCached(const QString &key);
    static void clearCache();

public slots:
    void createContextMenu(const QPoint &position);
    void slotReceivedPixmap(const QUuid &requestId, QPixmap picture);
    void setImage(const QString &name);
    void setImageData(const QString &name, QByteArray data);
    void loadFromData(const QString &name, QByteArray data);
    void slotSetPixmap(QPixmap picture);
    void slotSetImage(QImage image);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadRequestedImage(const QPixmap &picture);
    void requestByName(const QString &name);
    void showScaled();
    void storeInCache(const QPixmap &picture);

    const std::unique_ptr<ZAVPixmapPrivate> d;
};
