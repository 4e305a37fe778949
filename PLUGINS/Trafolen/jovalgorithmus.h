#pragma once
// The route-matrix calculation proper: passes over all triples (a, b, c) replace the connection
// a-b by a-c followed by c-b where that one has the better (lower) rating for the transport mean,
// and mark the handover points where goods leave a waypoint group or the transport mean. Passes
// repeat until one changes nothing, at most N.

#include "tlsalgorithmus.h"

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
    // Passes over all triples made by the last calculation.
    int passes() const { return mPasses; }

private:
    bool groupCondition(int a, int b, int c, int groupLength) const;
    // One triple; false when the pair is frozen (the remaining c of this pair are skipped).
    bool relax(int a, int b, int c, bool useDirectRoute, int groupLength, bool *changed);

    int mPasses = 0;
};
