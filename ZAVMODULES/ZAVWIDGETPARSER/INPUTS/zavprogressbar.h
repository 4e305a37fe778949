#pragma once
// The progress bar of host screens ("ProgressBar"): shows the value the host sends, in a range,
// with a text format and an optional chunk colour. A value above the maximum shows a full bar. It
// returns nothing.

#include "zavwidgetparser_export.h"

#include "zavobject.h"
#include "zavtranslation.h"

#include <QProgressBar>

class ZAVProgressBarData;

class ZAVWIDGETPARSER_EXPORT ZAVProgressBar : public QProgressBar, public ZAVObject, public ZAVTranslation
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QProgressBar)

    explicit ZAVProgressBar(QWidget *parent = nullptr);
    ~ZAVProgressBar() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;

    int getRecordedValue() const;

public slots:
    void slotValueChanged(int value);

private:
    ZAVProgressBarData *const d;
};
