#pragma once
// First filter of the depth-map chain: counts all points of all views by column, row and height
// class (classes of classSize) and marks every point whose column, row or height band holds a
// smaller share of all points than histogramLimit percent.

#include "gadrel_export.h"

#include "stereofilterabstract.h"

#include <QMap>

class GADREL_EXPORT StereoFilterHistogram : public StereoFilterAbstract
{
    Q_OBJECT

public:
    StereoFilterHistogram(const StereoDataParam &param, QObject *relay);

    cv::Mat renderMask(const StereoViewMap &views) override;
    void applyFilter(StereoViewMap &views) override;

    QMap<int, int> xClasses() const { return mXClasses; }
    QMap<int, int> yClasses() const { return mYClasses; }
    QMap<int, int> zClasses() const { return mZClasses; }
    int pointCount() const { return mPointCount; }

private:
    QMap<int, int> mXClasses;
    QMap<int, int> mYClasses;
    QMap<int, int> mZClasses;
    int mPointCount = 0;
};
