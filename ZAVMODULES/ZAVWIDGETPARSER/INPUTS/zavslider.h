#pragma once
// The slider of host screens ("Slider"): a whole number in a range, returned when it was changed.
// The value the host sent is kept as sent, also outside the range, and returned as such when the
// host marked the field changed ("MDT") and the user did not move the slider.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QSlider>

class ZAVSliderData;

class ZAVWIDGETPARSER_EXPORT ZAVSlider : public QSlider, public ZAVObject, public ZAVTranslation, public ZAVDataFormater
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QSlider)

    explicit ZAVSlider(QWidget *parent = nullptr);
    ~ZAVSlider() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    int getRecordedValue() const;
    bool isChanged() const;

public slots:
    void slotValueChanged(int value);
    void slotSetMaximumValue(int value);

private:
    ZAVSliderData *const d;
};
