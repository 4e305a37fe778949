#pragma once
// One page of a tab widget ("TabPage"). The page is a container like the panel; its caption
// ("T", with text-id placeholders) is translated at the element's end and read by the tab widget
// when it adopts its pages. A page the screen makes invisible is not hidden: it is marked as
// removed, and the tab widget leaves it out of its tabs.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QWidget>

class ZAVWIDGETPARSER_EXPORT ZAVTabPage : public QWidget, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(bool GridShown READ isGridShown WRITE setGridShown)
    Q_PROPERTY(bool IsContainer READ isContainer)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVTabPage(QWidget *parent = nullptr);
    ~ZAVTabPage() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;
    // Invisible only marks the page removed; visible changes nothing.
    void setObjectVisible(const bool &visible) override;

    QString getText() const;
    bool isRemoved() const;
    bool isGridShown() const;
    void setGridShown(bool shown);
    bool isContainer() const { return true; }

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mText;
    bool mGridShown = false;
    bool mRemoved = false;
};
