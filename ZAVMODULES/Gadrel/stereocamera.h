#pragma once
// Screen element "GADREL:StereoCamera": one stereo camera set. It keeps the camera attributes of
// the screen, borrows the worker of its "deviceID" and turns the capture sequence's tasks
// "stereo" and "calibrate" into captures and calibrations of that worker. The worker's depth maps,
// uploads, zip files and camera selection leave as the element's own signals; the four camera
// images of frame 0 become one 2 x 2 preview (raw left and right on top, rectified below); a
// calibration's result is saved as the link file that later captures of the same position read.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "stereodataparam.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>

class QLabel;

class GADREL_EXPORT StereoCamera : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit StereoCamera(QWidget *parent = nullptr);
    ~StereoCamera() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    QVariantHash parameters() const { return mParameters; }
    QObject *worker() const { return mWorker; }
    // The folder of the camera files: the global parameter "StereoCameraFilePath", else
    // "<ProfilePath>/JSON", else "JSON" in the current directory.
    QString cameraFilePath() const { return mCameraFilePath; }
    // The window of slotShowImage, while one is open.
    QWidget *imageWindow() const;

signals:
    void signalCaptureStereoImage(int position, QString deviceId);
    void signalRenderedDepthMapFound(FloatVector values, QString serial, int position, int frame);
    void signalAreaIsEmpty();
    void signalUpload(QByteArray data, QString fileName);
    void signalAddToZip(QByteArray data, QString fileName);
    void signalSetMinHeight(int height);
    void signalUsesCamera1();
    void signalUsesCamera2();
    void signalStereoPreview(QImage preview);

public slots:
    void slotCurrentPosition(int position);
    void slotCaptureStereoImage(QString deviceId);
    void slotRenderedDepthMapFound(FloatVector values, QString serial, int position, int frame);
    void slotShowImage(OpenCvMat image);
    void slotUpload(QByteArray data, QString fileName);
    void slotAddToZip(QByteArray data, QString fileName);
    void slotCalibrateResultFile(QByteArray data, QString fileName);
    void slotUseCamera1();
    void slotUseCamera2();
    void slotCheckUsedCamera();
    void slotCalibrateStereoCamera(QString deviceId);
    void slotProcessTask(const QString &deviceId, const QString &task) override;
    void slotTaskCompleted(const QString &text) override;
    void slotStopProcessing(const QString &deviceId) override;

private:
    void connectWorker();
    void forward(const char *slot);
    void generatePreviewImage(const QByteArray &data, const QString &fileName);
    QString deviceId() const;
    void log(int level, int line, const QString &text);

    QString mElementName;
    QVariantHash mParameters;
    QPointer<QObject> mWorker;
    QImage mPreview;
    QString mCameraFilePath;
    QPointer<QLabel> mImageWindow;
};
