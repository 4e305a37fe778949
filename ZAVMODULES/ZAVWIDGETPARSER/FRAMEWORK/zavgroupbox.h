#pragma once
// The titled frame of host screens ("GroupBox"). It has no value of its own: it passes the
// display's requests (return data, clean-up, object settings) on to the screen objects directly
// inside it, translates its title and can paint the grid of its layout as a design aid.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QGroupBox>

class ZAVWIDGETPARSER_EXPORT ZAVGroupBox : public QGroupBox, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT
    Q_PROPERTY(bool GridShown READ isGridShown WRITE setGridShown)
    Q_PROPERTY(bool IsContainer READ isContainer)

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QGroupBox)
    using QGroupBox::setAlignment;

    explicit ZAVGroupBox(QWidget *parent = nullptr);
    ~ZAVGroupBox() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // Every direct child screen object is asked, also after a refusal; false when one refused.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

    bool isGridShown() const;
    void setGridShown(bool shown);
    bool isContainer() const { return true; }

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);

public slots:
    void slotInvertBlinkProperty();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool mGridShown = false;
};
