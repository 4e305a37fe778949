#pragma once
// The SVG picture of host screens ("SvgWidget"): one picture named by a file reference ("Img") or
// a URL ("Url", resolved against the web access's base URL), fetched through the process's file
// downloader and drawn at the widget's top-left corner, fitted to the widget as "Scale" says or
// at its own size. Only the answer to the last request is shown. Display only: it returns no
// data and never asks for a display.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QByteArray>
#include <QUuid>
#include <QWidget>

#include <memory>

class QtSvgPixmapCache;
class ZAVSvgWidgetPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVSvgWidget : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVSvgWidget(QWidget *parent = nullptr);
    ~ZAVSvgWidget() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    Qt::AspectRatioMode aspectMode() const;
    bool isScaling() const;
    QUuid requestId() const;
    QtSvgPixmapCache *picture() const;
    // Where the picture is drawn: at the top-left corner, its own size or fitted to the widget.
    QRectF targetRect() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();
    void slotReceivedFile(const QUuid &id, const QByteArray &data);
    void setImageData(const QByteArray &data);
    void setImage(const QString &reference, ObjectSettings *settings, const QString &sessionId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const std::unique_ptr<ZAVSvgWidgetPrivate> d;
};
