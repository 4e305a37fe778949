#pragma once
// The spin box of host screens ("SpinBox"): a numeric host field with range, step, wrapping,
// prefix and suffix. While the value is changed with the arrows, the wheel or a click on the
// arrows it shows the field formatter's text (edit code, decimals); typing shows the plain number.
// A changed spin box returns its plain value with a point as decimal separator.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QDoubleSpinBox>

class ZAVSpinBoxData;

class ZAVWIDGETPARSER_EXPORT ZAVSpinBox : public QDoubleSpinBox,
                                          public ZAVObject,
                                          public ZAVTranslation,
                                          public ZAVDataFormater
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QDoubleSpinBox)
    using QDoubleSpinBox::isReadOnly;
    using QDoubleSpinBox::setAlignment;
    using QDoubleSpinBox::setReadOnly;

    explicit ZAVSpinBox(QWidget *parent = nullptr);
    ~ZAVSpinBox() override;

    bool event(QEvent *e) override;
    QString textFromValue(double value) const override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    bool isChanged() const;
    bool showsFormattedText() const;
    QString formattedText() const;

public slots:
    void slotValueChanged(double value);

private:
    void setHostValue(double value);

    ZAVSpinBoxData *const d;
};
