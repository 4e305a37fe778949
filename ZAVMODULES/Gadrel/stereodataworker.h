#pragma once
// The worker of a stereo data element: measures an item from the depth maps of a capture. Every
// depth map becomes heights on a grid of whole-unit cells, per table angle the greatest height of
// each cell. The evaluation runs the filter chain (histogram, fill region, neighbourhood) that
// merges the angles into one "result" view, computes the height statistics from it and finds the
// outline in its mask with OpenCV; the results leave as one hash of named texts, the outline
// picture as an upload, diagnostic files through the log-file signal. All collected data is then
// forgotten. The worker lives in the GUI thread beside its element; the evaluation runs inside
// the element's call.

#include "gadrel_export.h"

#include "deviceworker.h"
#include "stereodataparam.h"
#include "stereofilterabstract.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <opencv2/core/mat.hpp>

#include <vector>

namespace GadrelInternal {
// A height as the worker's dumps write it: the text of QByteArray::number(value, 'g', 6).
GADREL_EXPORT QByteArray heightText(double value);
} // namespace GadrelInternal

class GADREL_EXPORT StereoDataWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit StereoDataWorker(QObject *parent = nullptr);
    ~StereoDataWorker() override;

    float minHeight() const { return mMinHeight; }
    StereoDataParam param() const { return mParam; }
    QString serial() const { return mSerial; }
    QVariantHash results() const { return mResults; }
    const StereoViewMap &heightMaps() const;
    // Depth maps added since the last evaluation, and the last one (its storage is shared with
    // the sender's vector).
    int depthMapCount() const { return mDepthMapCount; }
    qint64 pointCount() const { return mPointCount; }
    FloatVector lastDepthMap() const { return mLastDepthMap; }

    // A matrix as a QImage: 8-bit 3 channels (BGR) as RGB888, 8-bit 1 channel as Indexed8 greys;
    // anything else is a null image.
    static QImage toQImage(const cv::Mat &image);
    // The named height results of the heights of a "result" view: "IINHVL", "IINCFL", "IIC001"...,
    // "IIVARI", "IIHGT", "IIMHGT" (empty without heights or classes).
    static QVariantHash heightStatistics(const QList<float> &heights, int classSize, int classCount);

    // Milliseconds of the parts of the last evaluation: "roi", "histogram", "fillRegion",
    // "neighbourhood", "statistics", "outline".
    QHash<QString, qint64> lastTimings() const { return mTimings; }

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
    void computeRegionOfInterest();
    void runFilterChain();
    bool collectResultHeights();
    void computeHeightStatistics();
    void computeOutline();
    void resetRegionToField();
    void log(int level, int line, const QString &text);
    void stamp(const QString &label);
    // Moves the heights gathered densely into the maps of grid cells.
    void flushPendingHeights() const;

    // The heights of an angle whose depth maps are still coming, gathered on a dense grid over the
    // field (cells outside it in a small hash) instead of one hash look-up per point. They go
    // into the angle's map in the order the cells first came, with the reservation the map would
    // have had, so the map (and the order of its dumps) is the same as if every point had gone
    // in directly.
    struct PendingHeights
    {
        int xMin = 0;
        int yMin = 0;
        int width = 0;
        int height = 0;
        std::vector<float> heights; // NaN: no point in the cell yet
        std::vector<StereoGridKey> order;
        QHash<StereoGridKey, float> outside;
        int reserve = 0;
    };

    float mMinHeight = 2.0f;
    bool mFirstDepthMap = true;
    QVariantHash mResults;
    cv::Mat mImage;
    QList<float> mResultHeights;
    // Filled through the pending heights, which the const accessor moves in first.
    mutable StereoViewMap mHeightMaps;
    mutable QHash<QString, PendingHeights> mPendingHeights;
    // An empty grid of the last field, kept for the next angle.
    mutable std::vector<float> mSpareHeights;
    StereoDataParam mParam;
    QString mSerial;
    QString mLogTimeName;
    QElapsedTimer mTimer;
    int mDepthMapCount = 0;
    qint64 mPointCount = 0;
    FloatVector mLastDepthMap;
    QHash<QString, qint64> mTimings;
};
