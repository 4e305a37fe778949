#pragma once
// The point data of the depth-map evaluation and the base of its filters. A view is the point set
// of one rotary-table angle (named by the angle in degrees; the neighbourhood filter adds the
// view "result"), one point per grid cell with its height and the marks the filters set. Filters
// run in a fixed chain on one view map (histogram, fill region, neighbourhood), mark points in
// place, can dump every view as CSV (through their relay's log-file signal) and render a mask.

#include "gadrel_export.h"

#include "stereodataparam.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <opencv2/core/mat.hpp>

struct StereoGridKey
{
    qint32 x = 0;
    qint32 y = 0;

    bool operator==(const StereoGridKey &other) const { return x == other.x && y == other.y; }
    bool operator!=(const StereoGridKey &other) const { return !(*this == other); }
};

namespace GadrelInternal {
// Grid keys hash x and y mixed by default; true selects the plain "x | y" of the first version,
// which collides for most cells of a grid (kept for comparing the two in benchmarks). Switch only
// while no map of grid keys exists.
GADREL_EXPORT void setPlainGridHash(bool plain);
GADREL_EXPORT bool plainGridHash();
} // namespace GadrelInternal

inline uint qHash(const StereoGridKey &key, uint seed = 0)
{
    if (GadrelInternal::plainGridHash())
        return uint(key.x) | uint(key.y);
    return qHash((quint64(quint32(key.x)) << 32) | quint32(key.y), seed);
}

struct StereoPoint
{
    float z = -1.0f;
    bool excluded = false;
    bool edgePoint = false;
    bool histogramRejected = false;
    bool regionRejected = false;
};

using StereoPointMap = QHash<StereoGridKey, StereoPoint>;
using StereoViewMap = QHash<QString, StereoPointMap>;

class GADREL_EXPORT StereoFilterAbstract : public QObject
{
    Q_OBJECT

public:
    // relay (may be null): a device worker whose log and log-file signals carry the filter's.
    StereoFilterAbstract(const StereoDataParam &param, QObject *relay);
    ~StereoFilterAbstract() override;

    virtual cv::Mat renderMask(const StereoViewMap &views) = 0;
    virtual void applyFilter(StereoViewMap &views) = 0;

    // applyFilter, then the CSV dump when asked for.
    void run(StereoViewMap &views, bool writeCsv, bool withRoiFrame);
    void writeCsvDump(const StereoViewMap &views, bool withRoiFrame);

    QString filterName() const { return mFilterName; }
    StereoDataParam param() const { return mParam; }
    QString cameraSerial() const { return mCameraSerial; }

signals:
    void signalGadrelLog(int level, QString module, QString sourceFile, int line, QString text);
    void signalGadrelLogFile(int level, QString fileName, QByteArray data);

protected:
    // Points with z > 0 (and not excluded when onlyKept) at row ySolution / 2 + y, column
    // xSolution / 2 + x; points outside the image are skipped.
    static cv::Mat renderPoints(const StereoViewMap &views, const StereoDataParam &param, bool onlyKept);
    void log(int level, const char *sourceFile, int line, const QString &text);

    QString mFilterName;
    StereoDataParam mParam;
    QString mCameraSerial;
};

// The pass-through filter: changes nothing; its mask shows every point above the table.
class GADREL_EXPORT StereoFilterRawData : public StereoFilterAbstract
{
    Q_OBJECT

public:
    StereoFilterRawData(const StereoDataParam &param, QObject *relay);
    cv::Mat renderMask(const StereoViewMap &views) override;
    void applyFilter(StereoViewMap &views) override;

private:
    StereoDataParam mOwnParam;
};
