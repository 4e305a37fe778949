#pragma once
// Screen element "GADREL:Scale": a serial scale at the workstation. It reads the scale's
// configuration from its attributes (line settings as codes, the request telegram, the end mark
// of a reply, where weight, stand-still and error markers stand, the alibi record), borrows the
// worker of its port ("SCALE-<port>", shared by every scale element of that port) and passes
// weight requests to it: from the screen (slotGetWeight) and from the capture sequence's task
// "scale". The worker's results leave under the same signal names.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "scaleworker.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class GADREL_EXPORT Scale : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit Scale(QWidget *parent = nullptr);
    ~Scale() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    ScaleWorkerParam param() const;
    ScaleWorker *worker() const;

    // Attribute text to bytes: \n, \r and \t become their control bytes; nothing else is an escape.
    static QByteArray decodeEscapes(const QString &text);

signals:
    void signalWeight(double weight);
    void signalIsBusy(bool busy);
    void signalWeightToString(QString text);
    void signalAlibiRecordNumber(const QString &text);
    void signalAlibiSerialNumber(const QString &text);
    void signalAlibiNetWeight(const double &weight);
    void signalAlibiTareWeight(const double &weight);
    void signalAlibiGrossWeight(const double &weight);
    void signalAlibiDateTime(const QString &text);

public slots:
    void slotProcessTask(const QString &deviceName, const QString &task) override;
    void slotStopProcessing(const QString &reason) override;
    void slotTaskCompleted(const QString &text) override;
    void slotGetWeight();
    void slotGetWeight(const QString &name);

private:
    ScaleWorkerParam mParam;
    QPointer<ScaleWorker> mWorker;
};
