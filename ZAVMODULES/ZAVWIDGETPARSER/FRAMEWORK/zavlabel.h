#pragma once
// The text label of host screens: a read-only text, optionally formatted like a host field,
// trimmed, framed on chosen sides, turned into a link, word-wrapped, elided, or hidden while
// empty. The image label derives from it; the status bar and the session labels use setText and
// setAutoHide. It joins the host window's text search ("searchAllowed",
// initializeFindText, findText) and offers a context menu that copies its text.
//
// Links open in the desktop's browser or mail program on the user's click only, and only for
// http, https and mailto addresses: a screen cannot make the workstation open anything by
// itself ("linkAutoOpen" is kept but opens nothing without the user).

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QLabel>

#include <memory>

class ZAVLabelPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVLabel : public QLabel, public ZAVObject, public ZAVTranslation, public ZAVDataFormater
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QLabel)
    using QLabel::setAlignment;

    explicit ZAVLabel(QWidget *parent = nullptr);
    ~ZAVLabel() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // A label returns no data.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    void setAutoHide(bool on);
    bool isAutoHide() const;
    void setElided(bool on);
    bool isElided() const;
    QString getLink() const;
    bool isLinkAutoOpen() const;
    // True for the addresses a label may open: http, https and mailto.
    static bool isOpenableLink(const QString &link);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void clicked();
    void doubleClicked();

public slots:
    void initializeFindText(bool);
    bool findText(QString text, bool forward, bool &stay);
    void setText(const QString &text);
    void slotSetPixmap(QByteArray *data);
    void slotSetImage(const QImage &image);
    void slotInvertBlinkProperty();
    void createContextMenuLabel(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openLink();

    const std::unique_ptr<ZAVLabelPrivate> d;
};
