#include "stereodataworker.h"

StereoDataWorker::StereoDataWorker(QObject *parent) : DeviceWorker(parent)
{
    GadrelInternal::registerStereoMetaTypes();
}

StereoDataWorker::~StereoDataWorker() = default;

void StereoDataWorker::slotRenderedDepthMapFound(FloatVector values, QString serial, int, int,
                                                 const StereoDataParam &param)
{
    mParam = param;
    mSerial = serial;
    mFirstDepthMap = false;
    ++mDepthMapCount;
    mPointCount += values.size() / 3;
    mLastDepthMap = values;
}

void StereoDataWorker::slotStartTimer() {}

void StereoDataWorker::slotCalculateValues(QString)
{
    // Collected data is forgotten after every evaluation.
    mDepthMapCount = 0;
    mPointCount = 0;
    mFirstDepthMap = true;
    mLastDepthMap = FloatVector();
}

void StereoDataWorker::slotSetMinHeight(float height)
{
    mMinHeight = height;
}

void StereoDataWorker::slotSetWeight(double weight)
{
    mResults.insert(QStringLiteral("IIWGT"), int(weight * 1000.0));
}

void StereoDataWorker::slotSetParam(StereoDataParam param)
{
    mParam = param;
}

void StereoDataWorker::slotUseCamera1()
{
    mMinHeight = mParam.minHeightCam1;
}

void StereoDataWorker::slotUseCamera2()
{
    mMinHeight = mParam.minHeightCam2;
}

void StereoDataWorker::slotUseCamera3()
{
    mMinHeight = mParam.minHeightCam3;
}
