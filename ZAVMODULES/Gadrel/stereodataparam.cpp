/*
 * Computes the field centred on zero from the solutions and registers the value types with Qt for
 * queued calls.
 */
#include "stereodataparam.h"

#include <mutex>

void StereoDataParam::updateField()
{
    fieldXMin = -(xSolution / 2);
    fieldXMax = xSolution / 2;
    fieldYMin = -(ySolution / 2);
    fieldYMax = ySolution / 2;
}

namespace GadrelInternal {

void registerStereoMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<FloatVector>("FloatVector");
        qRegisterMetaType<UCharVector>("UCharVector");
        // Registered under its alias, the spelling used in the signals.
        qRegisterMetaType<cv::Mat>("OpenCvMat");
        qRegisterMetaType<StereoDataParam>("StereoDataParam");
    });
}

} // namespace GadrelInternal
