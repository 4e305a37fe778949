#pragma once
// The tile of host screens ("Tile"): a push button that holds other widgets of the display
// (pictures, labels, figures) in its own layout. A click anywhere on the tile, also on an inner
// widget that does not handle the mouse itself, is a click of the tile: it asks for a display
// like a function button and carries its button value into the return data (see
// ZAVPushButtonHelp for values, types, shortcuts and "DoNotSendReturnData").
//
// "showGrid" draws the layout grid over the tile when the tile's layout is a screen layout;
// "tiletype" is kept as the property of the same name for style sheets.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavpushbuttonhelp.h"
#include "zavtranslation.h"

#include <QPushButton>

#include <memory>

class ZAVTilePrivate;

class ZAVWIDGETPARSER_EXPORT ZAVTile : public QPushButton,
                                       public ZAVObject,
                                       public ZAVPushButtonHelp,
                                       public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(QString tiletype READ getTileType WRITE setTileType)
    Q_PROPERTY(bool GridShown READ isGridShown WRITE setGridShown)
    Q_PROPERTY(bool DoNotSendReturnData READ getDoNotSendReturnData WRITE setDoNotSendReturnData)
    Q_PROPERTY(int NoFixedBtn READ getNoFixedBtn WRITE setNoFixedBtn)
    Q_PROPERTY(QString MenuNumber READ getMenuNumber WRITE setMenuNumber)
    Q_PROPERTY(QString ButtonName READ getButtonName WRITE setButtonName)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QPushButton)
    using QPushButton::click;

    explicit ZAVTile(QWidget *parent = nullptr);
    ~ZAVTile() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    QString getTileType() const;
    void setTileType(const QString &type);
    bool isGridShown() const;
    void setGridShown(bool shown);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalClickedActiveValue(QString value);
    void signalEnabledChanged(bool enabled);

public slots:
    void slotSetEnabled();
    void slotSetDisabled();
    void slotClickedActiveValue();
    void setEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const std::unique_ptr<ZAVTilePrivate> d;
};
