#pragma once
// Screen element "GADREL:StereoData": holds the evaluation parameters of the stereo depth maps,
// borrows the worker of its "deviceID" and relays to it the depth maps, the weight, the minimum
// height of the camera in use and the request for the evaluation. The worker's results and files
// leave as the element's signals; uploads carry the element's "fileName".

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "stereodataparam.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>

class GADREL_EXPORT StereoData : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit StereoData(QWidget *parent = nullptr);
    ~StereoData() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    StereoDataParam param() const { return mParam; }
    QObject *worker() const { return mWorker; }

signals:
    void signalAddToZip(QByteArray data, QString fileName);
    void signalUpload(QByteArray data, QString fileName);
    void signalUploadWait(QByteArray data, QString fileName, bool wait);
    void signalShowImage(QImage image);
    void signalCalculatedValues(QVariantHash results);

public slots:
    void slotRenderedDepthMapFound(FloatVector values, QString serial, int angle, int frame);
    void slotUpload(QByteArray data, QString fileName);
    void slotUploadWait(QByteArray data, QString fileName, bool wait);
    void slotShowImage(QImage image);
    void slotCalculateValues();
    void slotCalculatedValues(QVariantHash results);
    void slotAddToZip(QByteArray data, QString fileName);
    void slotSetMinHeight(float height);
    void slotSetWeight(double weight);
    void slotUseCamera1();
    void slotUseCamera2();
    void slotUseCamera3();
    void slotProcessTask(const QString &deviceId, const QString &task) override;
    void slotStopProcessing(const QString &deviceId) override;

private:
    void forward(const char *slot, QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
                 QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument(),
                 QGenericArgument a4 = QGenericArgument());

    QString mElementName;
    StereoDataParam mParam;
    QPointer<QObject> mWorker;
};
