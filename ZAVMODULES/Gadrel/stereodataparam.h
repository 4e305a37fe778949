#pragma once
// The values that travel between the stereo camera, the stereo data element and its worker:
// depth maps (three floats x, y, z per point), byte vectors, OpenCV images and the evaluation
// parameters of a stereo data element. Depth maps are implicitly shared, so handing one from the
// camera worker through the elements to the evaluation copies no points.

#include "gadrel_export.h"

#include <QMetaType>
#include <QString>
#include <QVector>

#include <opencv2/core/mat.hpp>

#include <vector>

using FloatVector = QVector<float>;
using UCharVector = std::vector<unsigned char>;
using OpenCvMat = cv::Mat;

struct GADREL_EXPORT StereoDataParam
{
    QString sessionID;
    qint32 xSolution = 0;
    qint32 ySolution = 0;
    qint32 fieldXMin = 0;
    qint32 fieldXMax = 0;
    qint32 fieldYMin = 0;
    qint32 fieldYMax = 0;
    qint32 roiXMin = 0;
    qint32 roiXMax = 0;
    qint32 roiYMin = 0;
    qint32 roiYMax = 0;
    float minHeightCam1 = 0.0f;
    float minHeightCam2 = 0.0f;
    float minHeightCam3 = 0.0f;
    qint32 classSize = 0;
    qint32 classCount = 100;
    qint32 deltaMax = 0;
    qint32 rangeInPercent = 0;
    qint32 minConfirmations = 0;
    float histogramLimit = 0.0f;
    float calPlateThickness = 0.0f;
    QString deviceID;
    QString fileName;

    // The field from the solutions: -(solution / 2) to solution / 2, truncating toward zero.
    void updateField();
};

Q_DECLARE_METATYPE(FloatVector)
Q_DECLARE_METATYPE(UCharVector)
Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(StereoDataParam)

namespace GadrelInternal {
// Registers "FloatVector", "UCharVector", "OpenCvMat" and "StereoDataParam" once.
GADREL_EXPORT void registerStereoMetaTypes();
} // namespace GadrelInternal
