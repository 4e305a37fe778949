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
    // scans aside); cur is cell (a, b)'s mean rating.
    bool mayImprove(int a, int b, int c, double cur, bool equalReplaces) const;
    // The first c from `from` down to `to` where mayImprove holds, or -1.
    int nextCandidate(int a, int b, int from, int to, double cur, bool equalReplaces) const;
    // The first c from `from` down to `to` whose sum in the single-precision copies is at most
    // limit, or -1: a wider test without a branch per c, so that long walks run on vector
    // instructions.
    // Strict: sums below limit only.
    template <bool Strict>
    int highestCandidate(int a, int b, int from, int to, float limit) const;
    void copyLegs();
    void copyLegs(int a, int b);
    // The moment of triple (a, b, c) in pass pass: triples counted in the order they run.
    qint64 stamp(int pass, int a, int b, int c) const;

    int mPasses = 0;
    bool mSettingsRead = false;
    int mGroupLength = 0;
    bool mTriangular = false;
    bool mUseDirectRoute = false;
    // Single-precision copies of the tested fields, so that the walk over c for a pair (a, b)
    // reads consecutive runs: row a for the first leg (a, c), column b for the second leg
    // (c, b). Every one holds NaN where the leg cannot serve the way it is used for, so that a
    // sum with it fails every comparison. The walk passes on what they let through to the exact
    // test (mayImprove), so their rounding is bounded by the largest magnitude they have held;
    // while every value held is a multiple of 1/64 up to 65536 they are exact, and so are their
    // sums of three.
    std::vector<float> mFirstMean;     // (a, c) at a * N + c: mean rating; NaN without a connection
    std::vector<float> mFirstCarried;  // the same where the leg carries the mean, else NaN
    std::vector<float> mFirstConstant; // transshipment constant of c where the leg carries the mean, else 0
    std::vector<float> mSecondRating;  // (c, b) at b * N + c: rating; NaN without a connection
    std::vector<float> mSecondMean;    // mean rating where above -1 and connected, else NaN
    double mLargest = 0.0;
    bool mCopiesUsable = true; // false beyond the range of single precision
    bool mExact = true;
    std::vector<double> mConstants;         // transshipment constant per waypoint
    // When each cell changed last (-1: not during this calculation), and the changes of every
    // row and every column in the order they happened: a triple whose three cells are as they
    // were when it ran in the previous pass gives the same answer again and is skipped.
    std::vector<qint64> mChanged;
    std::vector<std::vector<Change>> mRowChanges;
    std::vector<std::vector<Change>> mColumnChanges;
    // Per row and column the first change not older than the pair now relaxed ran before.
    std::vector<size_t> mRowCursors;
    std::vector<size_t> mColumnCursors;
    std::vector<int> mCandidates;
};
