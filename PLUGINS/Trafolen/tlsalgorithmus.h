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

#include <atomic>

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
    // The first half of calculate: collects the waypoints and builds the matrix. It reads the
    // network and may show a box, so it runs in the GUI thread.
    virtual void prepareCalculation();
    // The second half for a prepared matrix, with the settings read by prepareCalculation. It
    // touches nothing but this object (log lines kept, see setKeepLogLines), so it may run in a
    // worker thread.
    virtual bool runCalculation() { return startCalculation(); }
    // A new algorithm of the same kind, for a mean calculated beside others; nullptr where this
    // kind cannot run beside others (the means are then calculated one after the other).
    virtual TLSAlgorithmus *newInstance(QObject *parent = nullptr) const;
    // Progress steps of a run over the means; -1 here.
    virtual int iterationCount(QStringList means);
    // Releases the matrix and empties the waypoint list (again harmless).
    virtual void removeMatrix();
    virtual bool startCalculation() = 0;

    // Ends the calculation at its next step (any thread): the matrix is then incomplete and is
    // not to be written. Also asked for by the session's end (TLSDataStore::requestEnd);
    // reset takes the request back.
    void requestStop() { mStopRequested.store(true, std::memory_order_release); }
    bool stopRequested() const;

    void setTransportMeanKey(const QString &key) { mTransportMeanKey = key; }
    QString transportMeanKey() const { return mTransportMeanKey; }
    void setLogger(TlsDataLogger *logger) { mLogger = logger; }
    TlsDataLogger *logger() const { return mLogger; }
    // Calculation-log lines kept in this object instead of being written, until taken.
    void setKeepLogLines(bool on) { mKeepLogLines = on; }
    QStringList takeLogLines();
    void setProgressEnabled(bool on) { mProgressEnabled = on; }
    // Adds steps to the progress and reports the new value (nothing while progress is off).
    void advanceProgress(int steps);
    bool progressEnabled() const { return mProgressEnabled; }
    int progress() const { return mProgress; }
    TLSDataStore *dataStore() const { return mDataStore; }

    const QVector<MatrixWaypoint> &waypoints() const { return mWaypoints; }
    int waypointCount() const { return mWaypointCount; }
    bool hasMatrix() const { return !mMatrix.isEmpty(); }
    RouteMatrixCell &cell(int a, int b) { return mCells[a * mWaypointCount + b]; }
    const RouteMatrixCell &cell(int a, int b) const { return mCells[a * mWaypointCount + b]; }

    void setRouteCell(int a, int b, Route *route);
    void replaceCell(int a, int b, int c, double rating, double meanRating, double offset, double meanOffset,
                     bool carriesMean, int via, double length);

signals:
    void signalIteration(int progress);

protected:
    void collectWaypoints();
    void buildRouteMatrix();
    // A calculation-log line when the log is on (or kept, see setKeepLogLines).
    void logLine(const QString &text);
    // Lets events through between the steps of a calculation; false when it is to stop.
    bool letEventsThrough();

private:
    TLSDataStore *mDataStore;
    QString mTransportMeanKey;
    QVector<MatrixWaypoint> mWaypoints;
    QHash<QString, int> mWaypointIndex;
    int mWaypointCount = 0;
    QVector<RouteMatrixCell> mMatrix; // row by row, N x N
    RouteMatrixCell *mCells = nullptr; // mMatrix's cells, reached without a detach check
    TlsDataLogger *mLogger = nullptr;
    QStringList mLogLines;
    bool mKeepLogLines = false;
    int mProgress = 0;
    bool mProgressEnabled = false;
    std::atomic<bool> mStopRequested{false};
};
