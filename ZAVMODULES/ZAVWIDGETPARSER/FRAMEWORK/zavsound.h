#pragma once
// The invisible screen element "Sound": plays one system sound when its display has been built
// and is ready to use. The sound goes through the foundation's beep sink.

#include "zavwidgetparser_export.h"

#include "duravo.h"
#include "zavcommonobject.h"

#include <QObject>

class ZAVWIDGETPARSER_EXPORT ZAVSound : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit ZAVSound(QObject *parent = nullptr);
    ~ZAVSound() override;

    // Own node only: "type" (1 standard beep, 2 asterisk, 3 exclamation, 4 hand, 5 question;
    // other numbers keep the sound) and "en".
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    // When enabled: plays once the nearest enclosing display reports displayReady().
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    Duravo::BeepSoundType getSoundType() const;
    bool isSoundEnabled() const;

public slots:
    void slotPlaySound();

private:
    Duravo::BeepSoundType mSoundType = Duravo::Default;
    bool mEnabled = true;
};
