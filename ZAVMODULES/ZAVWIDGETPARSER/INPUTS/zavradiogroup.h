#pragma once
// The radio group of host screens ("RadioGroup"): one radio button per allowed value ("VE" child
// elements), the host's value ("T") preselected and named in the tool tip. A clicked group returns
// the value of its checked button; a group the host marked changed ("MDT") without any selection
// refuses the send with the text of "PGM2417". The screen's layout object of the group places the
// buttons.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"
#include "zavobject.h"
#include "zavtranslation.h"

#include <QWidget>

class QRadioButton;
class ZAVRadioGroupData;

class ZAVWIDGETPARSER_EXPORT ZAVRadioGroup : public QWidget,
                                             public ZAVObject,
                                             public ZAVDataFormater,
                                             public ZAVTranslation
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit ZAVRadioGroup(QWidget *parent = nullptr);
    ~ZAVRadioGroup() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    // The value of the checked button; the host's value while none is checked.
    QString currentValue() const;
    bool isModified() const;
    bool isSelectionMade() const;
    // In creation order.
    QList<QRadioButton *> buttons() const;
    QRadioButton *firstButton() const;

public slots:
    void slotSetModified();
    void slotRefreshTooltip();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyHostValue();

    ZAVRadioGroupData *const d;
};
