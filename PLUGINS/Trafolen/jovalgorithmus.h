#pragma once
// The route-matrix calculation proper: passes over all triples (a, b, c) replace the connection
// a-b by a-c followed by c-b where that one has the better (lower) rating for the transport mean,
// and mark the handover points where goods leave a waypoint group or the transport mean. Passes
// repeat until one changes nothing, at most N.

#include "tlsalgorithmus.h"

#include <vector>

class JOVAlgorithmus : public TLSAlgorithmus
{
    Q_OBJECT

public:
    explicit JOVAlgorithmus(QObject *parent = nullptr);
    ~JOVAlgorithmus() override;

    // N x N steps per mean, N the waypoints of the current company; 0 without a company.
    int iterationCount(QStringList means) override;
    // False without a current company (the matrix stays as it is).
    bool startCalculation() override;
    // Also reads the settings of the relaxation.
    void prepareCalculation() override;
    // The relaxation with the settings read by prepareCalculation; false without a company then.
    bool runCalculation() override;
    TLSAlgorithmus *newInstance(QObject *parent = nullptr) const override;
    // Passes over all triples made by the last calculation.
    int passes() const { return mPasses; }

private:
    // A change of a cell during the calculation: the other end of the cell (the column for the
    // list of a row, the row for the list of a column) and when it happened (see stamp()).
    struct Change
    {
        qint64 stamp;
        int index;
    };

    // The settings of the relaxation: false without a current company.
    bool readSettings();
    bool relaxMatrix();
    bool groupCondition(int a, int b, int c, int groupLength) const;
    // One triple: true when a-c followed by c-b replaced the connection a-b.
    bool relax(int a, int b, int c, bool useDirectRoute, int groupLength);
    // The triples of the pair (a, b) in one pass, c descending; true when the cell changed.
    bool relaxPair(int a, int b, int pass, bool triangular, bool useDirectRoute, int groupLength);
    // Whether relax(a, b, c) would replace the cell as far as the tested numbers go (the path
    // scans aside), read from the leg copies; cur is cell (a, b)'s mean rating.
    bool mayImprove(int a, int b, int c, double cur, bool equalReplaces) const;
    // The first c from `from` down to `to` where mayImprove holds, or -1.
    int nextCandidate(int a, int b, int from, int to, double cur, bool equalReplaces) const;
    void copyLegs();
    void copyLegs(int a, int b);
    // The moment of triple (a, b, c) in pass pass: triples counted in the order they run.
    qint64 stamp(int pass, int a, int b, int c) const;

    int mPasses = 0;
    bool mSettingsRead = false;
    int mGroupLength = 0;
    bool mTriangular = false;
    bool mUseDirectRoute = false;
    // Copies of the tested fields, so that the walk over c for a pair (a, b) reads two
    // consecutive runs: row a for the first leg (a, c), column b for the second leg (c, b).
    // A leg without a connection (rating -1; for the first leg also mean rating -1) holds NaN.
    std::vector<double> mFirstMean;         // (a, c) at a * N + c
    std::vector<unsigned char> mFirstCarries;
    std::vector<double> mSecondRating;      // (c, b) at b * N + c
    std::vector<double> mSecondMean;
    std::vector<unsigned char> mSecondCarries;
    std::vector<double> mConstants;         // transshipment constant per waypoint
    // When each cell changed last (-1: not during this calculation), and the changes of every
    // row and every column in the order they happened: a triple whose three cells are as they
    // were when it ran in the previous pass gives the same answer again and is skipped.
    std::vector<qint64> mChanged;
    std::vector<std::vector<Change>> mRowChanges;
    std::vector<std::vector<Change>> mColumnChanges;
    std::vector<int> mCandidates;
};
