#pragma once
// The worker of a simple camera element: opens the industrial camera, takes one colour picture,
// hands it on as a PNG for upload and as an image for display, and closes the camera again, for
// every request. It lives in the GUI thread beside its element; every path ends with exactly one
// completion report.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>

struct GADREL_EXPORT SimpleCameraWorkerParam
{
    QString deviceName;
    QString deviceID;
    qint32 cameraId = 0;
    qint32 xResolution = 0;
    qint32 yResolution = 0;
    QString fileName;
    bool writeProcessFilesToDisk = false;
    bool loadSettingsFromEeprom = false;
    qint32 mirrorMode = 0;
};
Q_DECLARE_METATYPE(SimpleCameraWorkerParam)

class GADREL_EXPORT SimpleCameraWorker : public DeviceWorker
{
    Q_OBJECT

public:
    // The picture size the camera memory is made for.
    enum { ImageWidth = 1280, ImageHeight = 960 };

    explicit SimpleCameraWorker(QObject *parent = nullptr);
    ~SimpleCameraWorker() override;

    SimpleCameraWorkerParam param() const { return mParam; }

signals:
    void signalUpload(QByteArray data, QString fileName);
    void signalShowImage(QImage image);

public slots:
    void slotCaptureSimpleImage(const SimpleCameraWorkerParam &param, QString completion);
    void slotStopProcessing() override;

private:
    bool takePicture(int handle);
    void log(int level, int line, const QString &text);

    SimpleCameraWorkerParam mParam;
};
