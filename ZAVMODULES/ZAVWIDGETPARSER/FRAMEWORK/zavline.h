#pragma once
// The separator line of host screens: a horizontal or vertical line, or a one-sided box edge,
// drawn by a QFrame. Without attributes it is a plain horizontal line one pixel wide. It returns
// no data.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QFrame>

class ZAVWIDGETPARSER_EXPORT ZAVLine : public QFrame, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QFrame)

    explicit ZAVLine(QWidget *parent = nullptr);
    ~ZAVLine() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Contents margin on the framed side of a one-sided line (attribute "frameOffset").
    int getFrameOffset() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();

private:
    int mFrameOffset = 3;
};
