#pragma once
// Forwards the elements of an incremental sub-display to the existing object they feed. The
// object lives in the thread of its object parser, so every emission calls the target object at
// once, in the parser's thread and in document order; the thread itself only runs an event loop.
// The argument types are not registered for queued delivery and must never be queued.

#include "duravo_export.h"
#include "objectsettings.h"

#include <QString>
#include <QThread>
#include <QXmlAttributes>

class ZAVCommonObject;

class DURAVO_EXPORT IncrementalLoader : public QThread
{
    Q_OBJECT

public:
    explicit IncrementalLoader(QObject *parent = nullptr);
    ~IncrementalLoader() override;

signals:
    void signalApplyXMLAttributes(ZAVCommonObject *object, const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId);
    void signalApplyXMLCharacters(ZAVCommonObject *object, const QString &nodeName, const QString &characters,
                                  ObjectSettings *settings, const QString &sessionId);
    void signalFinishElement(ZAVCommonObject *object, const QString &nodeName, ObjectSettings *settings,
                             const QString &sessionId);

public slots:
    void slotApplyXMLAttributes(ZAVCommonObject *object, const QString &nodeName, const QXmlAttributes &attributes,
                                ObjectSettings *settings, const QString &sessionId);
    void slotApplyXMLCharacters(ZAVCommonObject *object, const QString &nodeName, const QString &characters,
                                ObjectSettings *settings, const QString &sessionId);
    void slotFinishElement(ZAVCommonObject *object, const QString &nodeName, ObjectSettings *settings,
                           const QString &sessionId);

protected:
    void run() override;
};
