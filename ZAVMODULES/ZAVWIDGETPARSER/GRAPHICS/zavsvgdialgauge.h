#pragma once
// The dial gauge of host screens ("Gauge"): a thermometer, ammeter or tachometer skin whose
// needle shows one value. "Type" chooses the skin and its needle geometry by how it begins;
// "MinValue", "MaxValue", "value" (or "Value") and "showOverlay" set the gauge. Display only:
// it returns no data and never asks for a display.

#include "zavwidgetparser_export.h"

#include "qtsvgdialgauge.h"
#include "zavobject.h"

class ZAVWIDGETPARSER_EXPORT ZAVSvgDialGauge : public QtSvgDialGauge, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QtSvgDialGauge)

    explicit ZAVSvgDialGauge(QWidget *parent = nullptr);
    ~ZAVSvgDialGauge() override;

    // The gauge's own element and "Data" updates.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();
};
