#include "jovalgorithmus.h"

#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "tlsdatastore.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

JOVAlgorithmus::JOVAlgorithmus(QObject *parent)
    : TLSAlgorithmus(parent)
{
}

JOVAlgorithmus::~JOVAlgorithmus() = default;

int JOVAlgorithmus::iterationCount(QStringList means)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return 0;
    double waypoints = 0;
    for (Quadrant *quadrant : company->quadrants())
        waypoints += quadrant->waypoints().size();
    const int result = static_cast<int>(std::pow(waypoints, 2.0) * means.size());
    TLSLOG(INFO) << "Calculated Iteration for waypoints: " << result << ", transport mean count: " << means.size()
                 << ", result iterations: " << result;
    return result;
}

bool JOVAlgorithmus::groupCondition(int a, int b, int c, int groupLength) const
{
    const MatrixWaypoint &wc = waypoints().at(c);
    if (!wc.groupFlag)
        return false;
    const QString &ka = waypoints().at(a).key;
    const QString &kb = waypoints().at(b).key;
    if (wc.key.size() < groupLength || ka.size() < groupLength)
        return false;
    const QString prefix = wc.key.mid(0, groupLength).toUpper();
    if (prefix != ka.mid(0, groupLength).toUpper())
        return false;
    return kb.size() < groupLength || kb.mid(0, groupLength).toUpper() != prefix;
}

qint64 JOVAlgorithmus::stamp(int pass, int a, int b, int c) const
{
    const qint64 n = waypointCount();
    return ((qint64(pass) * n + (n - 1 - a)) * n + (n - 1 - b)) * n + (n - 1 - c);
}

void JOVAlgorithmus::copyLegs(int a, int b)
{
    const size_t n = size_t(waypointCount());
    const RouteMatrixCell &x = cell(a, b);
    const double none = std::numeric_limits<double>::quiet_NaN();
    const size_t first = size_t(a) * n + size_t(b);
    const size_t second = size_t(b) * n + size_t(a);
    mFirstMean[first] = x.rating == -1.0 || x.meanRating == -1.0 ? none : x.meanRating;
    mFirstCarries[first] = x.carriesMean;
    mSecondRating[second] = x.rating == -1.0 ? none : x.rating;
    mSecondMean[second] = x.meanRating;
    mSecondCarries[second] = x.carriesMean;
}

void JOVAlgorithmus::copyLegs()
{
    const int n = waypointCount();
    const size_t cells = size_t(n) * size_t(n);
    mFirstMean.assign(cells, 0.0);
    mFirstCarries.assign(cells, 0);
    mSecondRating.assign(cells, 0.0);
    mSecondMean.assign(cells, 0.0);
    mSecondCarries.assign(cells, 0);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            copyLegs(a, b);
    mConstants.resize(size_t(n));
    for (int c = 0; c < n; ++c)
        mConstants[size_t(c)] = waypoints().at(c).transshipmentConstant;
    mChanged.assign(cells, -1);
    mRowChanges.assign(size_t(n), {});
    mColumnChanges.assign(size_t(n), {});
}

inline bool JOVAlgorithmus::mayImprove(int a, int b, int c, double cur, bool equalReplaces) const
{
    if (c == a)
        return false;
    const size_t n = size_t(waypointCount());
    const size_t first = size_t(a) * n + size_t(c);
    const size_t second = size_t(b) * n + size_t(c);
    const double m = mFirstMean[first];
    const double r = mSecondRating[second];
    if (std::isnan(m) || std::isnan(r))
        return false;
    if (cur < 0.0)
        return true;
    // The same sums in the same order as relax, so that ties compare alike.
    const bool carries = mFirstCarries[first];
    const double secondMean = mSecondMean[second];
    if (carries && secondMean > -1.0) {
        const double candidate = m + secondMean;
        return cur > candidate || (equalReplaces && mSecondCarries[second] && cur == candidate);
    }
    return cur > (carries ? m + r + mConstants[size_t(c)] : m + r);
}

int JOVAlgorithmus::nextCandidate(int a, int b, int from, int to, double cur, bool equalReplaces) const
{
    // The tests of mayImprove without a branch per c, for the long walks; the sums are the same
    // as in relax, in the same order (adding 0 changes no sum).
    const size_t n = size_t(waypointCount());
    const double *firstMean = mFirstMean.data() + size_t(a) * n;
    const unsigned char *firstCarries = mFirstCarries.data() + size_t(a) * n;
    const double *secondRating = mSecondRating.data() + size_t(b) * n;
    const double *secondMean = mSecondMean.data() + size_t(b) * n;
    const unsigned char *secondCarries = mSecondCarries.data() + size_t(b) * n;
    const double *constants = mConstants.data();
    const bool unconnected = cur < 0.0;
    for (int c = from; c >= to; --c) {
        const double m = firstMean[c];
        const double r = secondRating[c];
        const double sm = secondMean[c];
        const bool carries = firstCarries[c] != 0;
        const bool meanOn = carries & (sm > -1.0);
        const double candidate = meanOn ? m + sm : (m + r) + (carries ? constants[c] : 0.0);
        const bool valid = (m == m) & (r == r) & (c != a);
        const bool better = unconnected | (cur > candidate)
                            | (equalReplaces & meanOn & (secondCarries[c] != 0) & (cur == candidate));
        if (valid & better)
            return c;
    }
    return -1;
}

bool JOVAlgorithmus::relaxPair(int a, int b, int pass, bool triangular, bool useDirectRoute, int groupLength)
{
    const int n = waypointCount();
    RouteMatrixCell &ab = cell(a, b);
    auto frozen = [&] { return triangular && ab.rating > -1.0 && ab.meanRating < 0.0; };
    if (frozen())
        return false;
    bool changed = false;
    auto improve = [&](int c) {
        if (!mayImprove(a, b, c, ab.meanRating, useDirectRoute && ab.handover != -1)
            || !relax(a, b, c, useDirectRoute, groupLength))
            return false;
        const qint64 now = stamp(pass, a, b, c);
        mChanged[size_t(a) * size_t(n) + size_t(b)] = now;
        mRowChanges[size_t(a)].push_back({now, b});
        mColumnChanges[size_t(b)].push_back({now, a});
        copyLegs(a, b);
        changed = true;
        return true;
    };
    // Every c from `from` down to `to`; false when the cell froze.
    auto walk = [&](int from, int to) {
        for (int c = from; c >= to; --c) {
            c = nextCandidate(a, b, c, to, ab.meanRating, useDirectRoute && ab.handover != -1);
            if (c < 0)
                break;
            if (improve(c) && frozen())
                return false;
        }
        return true;
    };
    if (pass == 1) {
        walk(n - 1, 0);
        return changed;
    }
    // A triple whose three cells are as they were when it ran in the previous pass gives the
    // same answer again. Triple (a, b, c) ran at before + (n - 1 - c); the cell itself last
    // changed at `own`: the triples that ran before that (c >= sameFrom) run again.
    const qint64 before = stamp(pass - 1, a, b, n - 1);
    const qint64 own = mChanged[size_t(a) * size_t(n) + size_t(b)];
    const int sameFrom = own >= before ? int(qint64(n - 1) - (own - before)) : n;
    auto since = [before](const std::vector<Change> &list) {
        return std::lower_bound(list.cbegin(), list.cend(), before,
                                [](const Change &change, qint64 when) { return change.stamp < when; });
    };
    const std::vector<Change> &row = mRowChanges[size_t(a)];
    const std::vector<Change> &column = mColumnChanges[size_t(b)];
    const auto rowFrom = since(row);
    const auto columnFrom = since(column);
    if (sameFrom <= 0 || (row.cend() - rowFrom) + (column.cend() - columnFrom) >= n / 4) {
        walk(n - 1, 0);
        return changed;
    }
    if (!walk(n - 1, sameFrom))
        return true;
    if (changed) {
        walk(sameFrom - 1, 0);
        return true;
    }
    // Below sameFrom only the triples whose first or second leg changed since they ran.
    mCandidates.clear();
    for (auto it = rowFrom; it != row.cend(); ++it)
        if (it->index < sameFrom && it->stamp >= before + (n - 1 - it->index))
            mCandidates.push_back(it->index);
    for (auto it = columnFrom; it != column.cend(); ++it)
        if (it->index < sameFrom && it->stamp >= before + (n - 1 - it->index))
            mCandidates.push_back(it->index);
    std::sort(mCandidates.begin(), mCandidates.end(), std::greater<int>());
    mCandidates.erase(std::unique(mCandidates.begin(), mCandidates.end()), mCandidates.end());
    for (int c : mCandidates) {
        if (improve(c)) {
            // From here on the cell differs from the previous pass: every c again.
            if (!frozen())
                walk(c - 1, 0);
            return true;
        }
    }
    return false;
}

TLSAlgorithmus *JOVAlgorithmus::newInstance(QObject *parent) const
{
    // A derived kind may change the calculation: it is not copied by a plain one.
    if (typeid(*this) != typeid(JOVAlgorithmus))
        return nullptr;
    return new JOVAlgorithmus(parent);
}

bool JOVAlgorithmus::readSettings()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    mSettingsRead = company != nullptr;
    if (!company)
        return false;
    mGroupLength = company->value(QStringLiteral("Bytesggnf")).toInt();
    const ZAVConfig *config = KRTTLSSes::pluginConfig();
    mTriangular = config && config->value(QStringLiteral("Triangularhandling")).toBool();
    mUseDirectRoute = config && config->value(QStringLiteral("UseDirectRoute")).toBool();
    return true;
}

void JOVAlgorithmus::prepareCalculation()
{
    TLSAlgorithmus::prepareCalculation();
    readSettings();
}

bool JOVAlgorithmus::startCalculation()
{
    return readSettings() && relaxMatrix();
}

bool JOVAlgorithmus::runCalculation()
{
    return mSettingsRead && relaxMatrix();
}

bool JOVAlgorithmus::relaxMatrix()
{
    const int groupLength = mGroupLength;
    const bool triangular = mTriangular;
    const bool useDirectRoute = mUseDirectRoute;
    TLSLOG(DEBUG) << "bool JOVAlgorithmus::startCalculation() " << QDate::currentDate().toString(Qt::ISODate)
                  << " Calculation for " << transportMeanKey() << " started! ";
    const int n = waypointCount();
    copyLegs();
    int passesLeft = n - 1;
    int pass = 0;
    mPasses = 0;
    while (passesLeft >= 0) {
        ++pass;
        mPasses = pass;
        logLine(QStringLiteral("    Start next algorithm iteration: %1").arg(pass));
        bool changed = false;
        for (int a = n - 1; a >= 0; --a) {
            for (int b = n - 1; b >= 0; --b) {
                if (relaxPair(a, b, pass, triangular, useDirectRoute, groupLength))
                    changed = true;
            }
            advanceProgress(1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (!changed) {
            if (LogModule::getCurrentLevel() >= DEBUG)
                TLSLOG(DEBUG) << "bool JOVAlgorithmus::startCalculation() " << QDate::currentDate().toString(Qt::ISODate)
                              << " Optim, ProcessIteration: " << progress() << " dm: " << passesLeft
                              << ", waypoint: " << n;
            advanceProgress(n * passesLeft);
            break;
        }
        --passesLeft;
    }
    // The copies are of no use once the matrix is final.
    for (auto *list : {&mFirstMean, &mSecondRating, &mSecondMean, &mConstants})
        std::vector<double>().swap(*list);
    for (auto *list : {&mFirstCarries, &mSecondCarries})
        std::vector<unsigned char>().swap(*list);
    std::vector<qint64>().swap(mChanged);
    std::vector<std::vector<Change>>().swap(mRowChanges);
    std::vector<std::vector<Change>>().swap(mColumnChanges);
    TLSLOG(DEBUG) << "bool JOVAlgorithmus::startCalculation() " << QDate::currentDate().toString(Qt::ISODate)
                  << "- Calculation for " << transportMeanKey() << " finished.";
    return true;
}

bool JOVAlgorithmus::relax(int a, int b, int c, bool useDirectRoute, int groupLength)
{
    if (a == c)
        return false;
    const RouteMatrixCell &ac = cell(a, c);
    const RouteMatrixCell &cb = cell(c, b);
    if (ac.rating == -1.0 || cb.rating == -1.0 || ac.meanRating == -1.0)
        return false;
    RouteMatrixCell &ab = cell(a, b);
    const double cur = ab.meanRating;
    enum { BothCarry, SecondInParts, LeavesMean, WithoutMean } kind;
    double meanRating;
    if (ac.carriesMean && cb.meanRating > -1.0) {
        meanRating = ac.meanRating + cb.meanRating;
        if (cb.carriesMean) {
            kind = BothCarry;
            if (!(cur < 0.0 || cur > meanRating || (useDirectRoute && cur == meanRating && ab.handover != -1)))
                return false;
        } else {
            kind = SecondInParts;
            if (!(cur < 0.0 || cur > meanRating))
                return false;
        }
    } else if (ac.carriesMean) {
        kind = LeavesMean;
        meanRating = ac.meanRating + cb.rating + waypoints().at(c).transshipmentConstant;
        if (!(cur < 0.0 || cur > meanRating))
            return false;
    } else {
        kind = WithoutMean;
        meanRating = ac.meanRating + cb.rating;
        if (!(cur < 0.0 || cur > meanRating))
            return false;
    }
    // No connection passes through its own start.
    if (ac.path.contains(a) || cb.path.contains(a))
        return false;
    const double sR = ac.rating + cb.rating;
    const double sO = ac.offset + cb.offset;
    const double sLen = ac.length + cb.length;
    double meanOffset = ac.meanOffset + cb.meanOffset;
    int handover = -1;
    switch (kind) {
    case BothCarry:
        handover = ac.handover >= 0 ? ac.handover : cb.handover >= 0 ? cb.handover : -1;
        if (groupCondition(a, b, c, groupLength))
            handover = c;
        break;
    case SecondInParts:
        handover = ac.handover >= 0 ? ac.handover : groupCondition(a, b, c, groupLength) ? c : cb.handover;
        break;
    case LeavesMean: // the goods leave the mean at c
        meanOffset = ac.meanOffset + cb.offset;
        handover = ac.handover >= 0 ? ac.handover : c;
        break;
    case WithoutMean:
        meanOffset = ac.meanOffset + cb.offset;
        handover = ac.handover;
        break;
    }
    ab.handover = handover;
    replaceCell(a, b, c, sR, meanRating, sO, meanOffset, kind == BothCarry, c, sLen);
    return true;
}
