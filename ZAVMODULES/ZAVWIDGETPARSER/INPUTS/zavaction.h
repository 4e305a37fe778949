#pragma once
// The function button of a host display: one function key or option button of a button area
// ("Button" and "AlphaButton" inside a "ButtonArea"), and the plain action that context menus,
// views and the session's menus and tool bars build in code. Being a widget action, one action
// shows in several places at once (a ZAVToolButton in its button area, an entry in context
// menus, the session's tool bars), and its function key works even where no button is visible.
//
// Triggering marks the action clicked (ZAVPushButtonHelp) and asks the session for a display
// request (triggerDisplayRequest); when the display is sent, the clicked action writes its value
// into the return data. "DoNotSendReturnData" leaves only the mark.
//
// Icons: "ic" names a picture that comes through the process's downloader; the action is not
// ready to use until the answer arrives (a failed download gives no icon and still makes it
// ready). Names that leave the working folder, and a process without downloader, give no icon
// and no wait. Without "ic" the icon comes from the button: option icons, fixed-button pictures
// or the function key's key cap.
//
// A hidden action keeps its function key through QShortcut objects on its parent widget;
// getShortcuts hands them to whoever shows the keys elsewhere (the session's navigation bar).
// The action deletes those that still exist when it dies.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavpushbuttonhelp.h"
#include "zavtranslation.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QUuid>
#include <QWidgetAction>

#include <memory>

class ZAVActionPrivate;

// The button a tool bar shows for a ZAVAction. Style sheets select on its class name
// (".ZAVToolButton[blink=true]").
class ZAVWIDGETPARSER_EXPORT ZAVToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ZAVToolButton(QWidget *parent = nullptr);
    ~ZAVToolButton() override;

public slots:
    // One blink step: flips "blink", shows "blinkIcon" or "defaultIcon" and re-polishes.
    void slotInvertBlinkProperty();
};

class ZAVWIDGETPARSER_EXPORT ZAVAction : public QWidgetAction,
                                         public ZAVObject,
                                         public ZAVPushButtonHelp,
                                         public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(bool DoNotSendReturnData READ getDoNotSendReturnData WRITE setDoNotSendReturnData)
    Q_PROPERTY(int NoFixedBtn READ getNoFixedBtn WRITE setNoFixedBtn)
    Q_PROPERTY(QString MenuNumber READ getMenuNumber WRITE setMenuNumber)
    Q_PROPERTY(QString buttonName READ getButtonName WRITE setButtonName)

public:
    using QAction::setToolTip;

    explicit ZAVAction(QObject *parent = nullptr);
    ZAVAction(const QString &text, QObject *parent);
    ZAVAction(const QIcon &icon, const QString &text, QObject *parent);
    ~ZAVAction() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The button value of a clicked action (or an AB button's default value) below its "fmt".
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Attribute "def": the action a table, tree or button area triggers as its default.
    bool isDefault() const;
    void setDefault(bool isDefault);

    // The key bindings made for a hidden action that still exist.
    QList<QShortcut *> getShortcuts() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalEnabledChanged(bool enabled);
    void signalInvertBlinkProperty();

public slots:
    void setEnabled(bool enabled);
    // Called by the blink timer; the action's tool buttons follow signalInvertBlinkProperty.
    void slotInvertBlinkProperty();
    void slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap);

protected:
    QWidget *createWidget(QWidget *parent) override;
    bool mayOpenLink(const QString &link) const override;

private:
    void setUp(const QString &text, const QIcon &icon);
    void chooseButtonIcon(bool shortText, bool symbolicIcons);
    void requestIcon(const QString &name);
    void bindKeys();

    const std::unique_ptr<ZAVActionPrivate> d;
};
