#pragma once
// The tool bar of a host display's function buttons ("ButtonArea"). Its "Button",
// "AlphaButton" and "ClientAction" children become ZAVAction / ZAVClientAction objects with the
// area as parent; at the end of the element every named action is put into the bar (as a
// ZAVToolButton that carries the action's name and "SignalMapperNoConnection", so that
// declared connections reach the action only) and the area's default action is chosen. When
// the display is sent, the area collects its actions' return data.
//
// Views name an area by their "btnArea" attribute; the session binds it to them (a table hides
// it and shows its actions in its context menu). An area with the dynamic property "area"
// ("top" or "bottom") is placed above or below the display by the session's window.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QToolBar>

class QToolButton;

class ZAVWIDGETPARSER_EXPORT ZAVButtonArea : public QToolBar, public ZAVObject
{
    Q_OBJECT
    Q_PROPERTY(bool mIsContainer READ isContainer)
    Q_PROPERTY(ButtonAreaType mButtonAreaType READ getButtonAreaType WRITE setButtonAreaType)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QToolBar)

    // The host's "type", kept as given (any int). 1 marks the area of navigation functions.
    enum ButtonAreaType : int { DefaultArea = 0, NavigationArea = 1 };
    Q_ENUM(ButtonAreaType)

    explicit ZAVButtonArea(QWidget *parent = nullptr);
    ~ZAVButtonArea() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The return data of every child object; false when one of them refuses.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    bool isContainer() const { return true; }
    ButtonAreaType getButtonAreaType() const;
    void setButtonAreaType(ButtonAreaType type);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();
    // The button the bar shows when not every action fits; null while there is none.
    QToolButton *getExtendButton();
    // A horizontal bar's extension button shows no icon; a vertical one keeps the style's.
    void setExtendIcon(Qt::Orientation orientation);
    void slotSetDisabled();
    void slotSetEnabled();

private:
    QList<ZAVCommonObject *> childObjects() const;

    ButtonAreaType mType = DefaultArea;
};
