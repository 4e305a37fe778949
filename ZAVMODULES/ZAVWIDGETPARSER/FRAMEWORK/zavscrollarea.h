#pragma once
// The scrolling container of host screens ("ScrollArea"). Its first child screen widget becomes
// the scrolled content at the element's end; return data, clean-up and object settings go to
// that content. The scroll positions are kept per display in the screen's object settings.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QScrollArea>

class ZAVWIDGETPARSER_EXPORT ZAVScrollArea : public QScrollArea, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QScrollArea)

    explicit ZAVScrollArea(QWidget *parent = nullptr);
    ~ZAVScrollArea() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The content's return data. A scroll area without screen-object content has nothing to
    // return and lets the display be sent.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;
    void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName) override;
    void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                               const QString &formatName) override;

public slots:
    void slotInvertBlinkProperty();
};
