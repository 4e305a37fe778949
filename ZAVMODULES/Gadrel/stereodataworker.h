#pragma once
// The worker of a stereo data element: collects the depth maps of a capture and, when the screen
// asks, evaluates them into the item's dimensions. It lives in the GUI thread beside its element.
// This form collects and counts the depth maps and keeps the parameters; the evaluation follows.

#include "gadrel_export.h"

#include "deviceworker.h"
#include "stereodataparam.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariant>

class GADREL_EXPORT StereoDataWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit StereoDataWorker(QObject *parent = nullptr);
    ~StereoDataWorker() override;

    int depthMapCount() const { return mDepthMapCount; }
    qint64 pointCount() const { return mPointCount; }
    float minHeight() const { return mMinHeight; }
    StereoDataParam param() const { return mParam; }
    QString serial() const { return mSerial; }
    QVariantHash results() const { return mResults; }
    // The points of the last depth map share their storage with the sender's vector.
    FloatVector lastDepthMap() const { return mLastDepthMap; }

signals:
    void signalAddToZip(QByteArray data, QString fileName);
    void signalUpload(QByteArray data, QString fileName);
    void signalUploadWait(QByteArray data, QString fileName, bool wait);
    void signalShowImage(QImage image);
    void signalCalculatedValues(QVariantHash results);

public slots:
    void slotRenderedDepthMapFound(FloatVector values, QString serial, int angle, int frame, const StereoDataParam &param);
    void slotStartTimer();
    void slotCalculateValues(QString text = QString());
    void slotSetMinHeight(float height);
    void slotSetWeight(double weight);
    void slotSetParam(StereoDataParam param);
    void slotUseCamera1();
    void slotUseCamera2();
    void slotUseCamera3();

private:
    float mMinHeight = 2.0f;
    bool mFirstDepthMap = true;
    QVariantHash mResults;
    StereoDataParam mParam;
    QString mSerial;
    int mDepthMapCount = 0;
    qint64 mPointCount = 0;
    FloatVector mLastDepthMap;
};
