#pragma once
// Second filter of the depth-map chain. Each view (a table angle) is walked from the border of the
// region of interest in the direction of its angle up to its first point; the points that the
// three views opposite (+135, +180, +225 degrees) hold in the cells crossed are marked, no deeper
// than the view's mean walking depth, and the first point met is marked as an edge point.

#include "gadrel_export.h"

#include "stereofilterabstract.h"

#include <QMap>
#include <QPair>

class GADREL_EXPORT StereoFilterFillRegion : public StereoFilterAbstract
{
    Q_OBJECT

public:
    StereoFilterFillRegion(const StereoDataParam &param, QObject *relay);

    cv::Mat renderMask(const StereoViewMap &views) override;
    void applyFilter(StereoViewMap &views) override;

private:
    QMap<int, QPair<int, int>> mStepByAngle;
    QMap<int, float> mColumnShiftByAngle;
    QMap<int, float> mRowShiftByAngle;
};
