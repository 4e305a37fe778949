#pragma once
// Last filter of the depth-map chain: keeps a cell only where its height is confirmed by
// neighbouring cells seen from other views. Views are grouped by the parity of their angle
// ("even", "odd"); each group is confirmed on its own, then the confirmed cells of both groups are
// merged into the group "result" and confirmed against each other. The confirmed cells become the
// new view "result" of the view map, one point per cell at the confirmed height (in tenths).

#include "gadrel_export.h"

#include "stereofilterabstract.h"

#include <QHash>
#include <QMap>
#include <QString>

struct GADREL_EXPORT NeighbourhoodCell
{
    QMap<int, QString> heights;
    int confirmedHeight = -1;
    int confirmations = 0;
    int minConfirmations = 0;
    bool confirmed = false;
    bool edgePoint = false;

    void addHeight(float z, const QString &name);
    void checkNeighbour(const NeighbourhoodCell &neighbour, int rangeInPercent);
};

using NeighbourhoodCellMap = QHash<StereoGridKey, NeighbourhoodCell>;

class GADREL_EXPORT StereoFilterNeighbourhood : public StereoFilterAbstract
{
    Q_OBJECT

public:
    StereoFilterNeighbourhood(const StereoDataParam &param, QObject *relay);
    ~StereoFilterNeighbourhood() override;

    cv::Mat renderMask(const StereoViewMap &views) override;
    void applyFilter(StereoViewMap &views) override;
    QString resultCsv() const;

    // The groups "even", "odd" and "result" after applyFilter.
    const QHash<QString, NeighbourhoodCellMap> &groups() const { return mGroups; }

private:
    void addObservation(int x, int y, float z, const QString &name, NeighbourhoodCellMap &target, bool edge) const;
    void confirmGroup(NeighbourhoodCellMap &group) const;

    QHash<QString, NeighbourhoodCellMap> mGroups;
};
