#pragma once
// The push button of host screens ("Button" and "AlphaButton" outside a button area). A click
// marks the button clicked and asks for a display; the return data then carry the button's value
// under its field name (see ZAVPushButtonHelp for values and types). The button shows its caption
// ("T", translated, shortened to its width with "elide"), an icon (downloaded for "ic", an option
// or a function-key cap otherwise) and its shortcut.
//
// A button whose icon is still being downloaded keeps its display not ready to use; it becomes
// ready when the answer comes, also when the download failed and the answer holds no picture.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavpushbuttonhelp.h"
#include "zavtranslation.h"

#include <QPixmap>
#include <QPushButton>
#include <QUuid>

#include <memory>

class ZAVPushButtonPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVPushButton : public QPushButton,
                                             public ZAVObject,
                                             public ZAVPushButtonHelp,
                                             public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(bool DoNotSendReturnData READ getDoNotSendReturnData WRITE setDoNotSendReturnData)
    Q_PROPERTY(int NoFixedBtn READ getNoFixedBtn WRITE setNoFixedBtn)
    Q_PROPERTY(QString MenuNumber READ getMenuNumber WRITE setMenuNumber)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QPushButton)
    using QPushButton::click;

    explicit ZAVPushButton(QWidget *parent = nullptr);
    ~ZAVPushButton() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Measured as QPushButton does, but a button whose icon follows its height (raster, free
    // placement, containers other than the display and laid-out panels) is measured with the icon
    // size it had before: a hint that grew with the fitted icon would make any layout around the
    // button give it more height, which fits a larger icon, without end.
    QSize sizeHint() const override;

    bool isElided() const;
    // The whole caption while the button shortens it.
    QString getFullText() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalClickedActiveValue(const QString &value);
    void signalEnabledChanged(bool enabled);

public slots:
    void setText(const QString &text);
    void initializeFindText(bool flag);
    // Whether the caption holds text, ignoring case.
    bool findText(const QString &text, bool flag, bool &found);
    void slotSetEnabled();
    void slotSetDisabled();
    void slotClickedActiveValue();
    void setEnabled(bool enabled);
    void slotInvertBlinkProperty();
    // text trimmed and cut with "..." to the button's width; unchanged on a button of width 0.
    QString elideText(const QString &text);
    void slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void markIconStyle();

    const std::unique_ptr<ZAVPushButtonPrivate> d;
};
