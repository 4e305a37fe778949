#pragma once
// The plain container of host screens ("Panel"). It holds no data of its own: it hands the
// display's requests (return data, clean-up, object settings) on to the screen objects directly
// inside it and, as a design aid, paints the grid of its layout. It is also the base of the
// containers that bring a request cycle or a tool bar of their own.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QWidget>

class ZAVWIDGETPARSER_EXPORT ZAVPanel : public QWidget, public ZAVObject
{
    Q_OBJECT
    Q_PROPERTY(bool GridShown READ isGridShown WRITE setGridShown)
    Q_PROPERTY(bool IsContainer READ isContainer)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVPanel(QWidget *parent = nullptr);
    ~ZAVPanel() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Every direct child screen object is asked, also after a refusal; false when one refused.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    bool isGridShown() const;
    void setGridShown(bool shown);
    bool isContainer() const { return true; }

signals:
    // The panel never asks for a display itself; derived containers do.
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotSetDisabled();
    void slotSetEnabled();
    void slotInvertBlinkProperty();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool mGridShown = false;
};
