#pragma once
// The route matrix of one transport mean: every waypoint of the current company gets an index,
// and cell (a, b) holds the best known connection from waypoint a to waypoint b, first filled from
// the active routes and their reverse routes, then improved by the derived calculation
// (startCalculation). The matrix stays until removeMatrix, so that the writer can send it.

#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Route;
class TLSDataStore;
class TlsDataLogger;

struct MatrixWaypoint
{
    QString key;
    int transshipmentConstant = 0; // of the waypoint's entry for the mean; 0 without one
    bool groupFlag = false;        // of that entry; false without one
    bool carriesMean = false;      // the waypoint has an entry for the mean
    bool slstyp2 = false;          // its key-table value "SLSTYP" is 2
};

struct RouteMatrixCell
{
    int row = 0;
    int column = 0;
    double rating = -1.0; // -1: no connection
    double meanRating = -1.0;
    double offset = -1.0;
    double meanOffset = -1.0;
    bool carriesMean = false;
    int via = -1;
    int handover = -1;
    double length = -1.0;
    QVector<int> path; // intermediate waypoints: path(a, c), then path(c, b), then c
};

// The fields of a cell the relaxation tests first, kept column by column so that a walk down a
// column of the matrix reads consecutive memory.
struct RouteMatrixHotCell
{
    double rating = -1.0;
    double meanRating = -1.0;
    bool carriesMean = false;
};

class TLSAlgorithmus : public QObject
{
    Q_OBJECT

public:
    explicit TLSAlgorithmus(QObject *parent = nullptr);
    ~TLSAlgorithmus() override;

    // Forgets the counters of a run; call after removeMatrix.
    virtual void reset();
    // Collects the waypoints, builds the matrix and runs startCalculation.
    virtual void calculate();
    // Progress steps of a run over the means; -1 here.
    virtual int iterationCount(QStringList means);
    // Releases the matrix and empties the waypoint list (again harmless).
    virtual void removeMatrix();
    virtual bool startCalculation() = 0;

    void setTransportMeanKey(const QString &key) { mTransportMeanKey = key; }
    QString transportMeanKey() const { return mTransportMeanKey; }
    void setLogger(TlsDataLogger *logger) { mLogger = logger; }
    TlsDataLogger *logger() const { return mLogger; }
    void setProgressEnabled(bool on) { mProgressEnabled = on; }
    bool progressEnabled() const { return mProgressEnabled; }
    int progress() const { return mProgress; }
    TLSDataStore *dataStore() const { return mDataStore; }

    const QVector<MatrixWaypoint> &waypoints() const { return mWaypoints; }
    int waypointCount() const { return mWaypointCount; }
    bool hasMatrix() const { return !mMatrix.isEmpty(); }
    RouteMatrixCell &cell(int a, int b) { return mCells[a * mWaypointCount + b]; }
    const RouteMatrixCell &cell(int a, int b) const { return mCells[a * mWaypointCount + b]; }

    // Cell (a, b)'s rating, mean rating and carries flag, read from the column copy.
    const RouteMatrixHotCell &hotCell(int a, int b) const { return mColumns[b * mWaypointCount + a]; }

    void setRouteCell(int a, int b, Route *route);
    void replaceCell(int a, int b, int c, double rating, double meanRating, double offset, double meanOffset,
                     bool carriesMean, int via, double length);

signals:
    void signalIteration(int progress);

protected:
    void collectWaypoints();
    void buildRouteMatrix();
    void advanceProgress(int steps);
    // Copies cell (a, b)'s tested fields into the column copy after a change.
    void syncHot(int a, int b)
    {
        const RouteMatrixCell &c = mCells[a * mWaypointCount + b];
        mColumns[b * mWaypointCount + a] = RouteMatrixHotCell{c.rating, c.meanRating, c.carriesMean};
    }
    // A calculation-log line when the log is on.
    void logLine(const QString &text) const;

private:
    TLSDataStore *mDataStore;
    QString mTransportMeanKey;
    QVector<MatrixWaypoint> mWaypoints;
    QHash<QString, int> mWaypointIndex;
    int mWaypointCount = 0;
    QVector<RouteMatrixCell> mMatrix; // row by row, N x N
    RouteMatrixCell *mCells = nullptr; // mMatrix's cells, reached without a detach check
    QVector<RouteMatrixHotCell> mColumnStore;
    RouteMatrixHotCell *mColumns = nullptr; // column by column: (a, b) at b * N + a
    TlsDataLogger *mLogger = nullptr;
    int mProgress = 0;
    bool mProgressEnabled = false;
};
