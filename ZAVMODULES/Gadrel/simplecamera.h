#pragma once
// Screen element "GADREL:SimpleCamera": an industrial camera that takes one picture per capture
// step "simple" addressed to the element's name, or when the screen asks. The picture leaves as a
// PNG for upload (under "fileName") and as an image for display.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "simplecameraworker.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

class GADREL_EXPORT SimpleCamera : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit SimpleCamera(QWidget *parent = nullptr);
    ~SimpleCamera() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    SimpleCameraWorkerParam param() const { return mParam; }
    SimpleCameraWorker *worker() const { return mWorker; }

signals:
    void signalUpload(QByteArray data, QString fileName);
    void signalUploadWait(QByteArray data, QString fileName, bool wait);
    void signalShowImage(QImage image);

public slots:
    void slotCaptureSimpleImage(QString target);
    void slotTestCaptureImage();
    void slotStopProcessing(const QString &deviceId) override;
    void slotProcessTask(const QString &target, const QString &task) override;

private:
    void capture(const QString &completion);

    QString mElementName;
    SimpleCameraWorkerParam mParam;
    QPointer<SimpleCameraWorker> mWorker;
};
