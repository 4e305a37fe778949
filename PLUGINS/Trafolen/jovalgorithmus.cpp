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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    const float none = std::numeric_limits<float>::quiet_NaN();
    const bool connected = x.rating != -1.0;
    const size_t first = size_t(a) * n + size_t(b);
    const size_t second = size_t(b) * n + size_t(a);
    const double constant = x.carriesMean ? mConstants[size_t(b)] : 0.0;
    const float firstMean = !connected || x.meanRating == -1.0 ? none : float(x.meanRating);
    mFirstMean[first] = firstMean;
    mFirstCarried[first] = x.carriesMean ? firstMean : none;
    mFirstConstant[first] = float(constant);
    mSecondRating[second] = connected ? float(x.rating) : none;
    mSecondMean[second] = connected && x.meanRating > -1.0 ? float(x.meanRating) : none;
    for (double value : {x.meanRating, x.rating, constant}) {
        const double magnitude = std::fabs(value);
        if (magnitude > mLargest)
            mLargest = magnitude;
        // Multiples of 1/64 up to 65536 take at most 22 bits, and sums of three at most 24.
        if (mExact && (magnitude > 65536.0 || std::floor(magnitude * 64.0) != magnitude * 64.0))
            mExact = false;
    }
    // Beyond this the copies lose the range of single precision: the walk tests every c exactly.
    mCopiesUsable = mLargest <= 1e30;
}

void JOVAlgorithmus::copyLegs()
{
    const int n = waypointCount();
    const size_t cells = size_t(n) * size_t(n);
    mConstants.resize(size_t(n));
    for (int c = 0; c < n; ++c)
        mConstants[size_t(c)] = waypoints().at(c).transshipmentConstant;
    for (auto *list : {&mFirstMean, &mFirstCarried, &mFirstConstant, &mSecondRating, &mSecondMean})
        list->assign(cells, 0.0f);
    mLargest = 0.0;
    mExact = true;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            copyLegs(a, b);
    mChanged.assign(cells, -1);
    mRowChanges.assign(size_t(n), {});
    mColumnChanges.assign(size_t(n), {});
    mRowCursors.assign(size_t(n), 0);
    mColumnCursors.assign(size_t(n), 0);
}

inline bool JOVAlgorithmus::mayImprove(int a, int b, int c, double cur, bool equalReplaces) const
{
    if (c == a)
        return false;
    const RouteMatrixCell &ac = cell(a, c);
    const RouteMatrixCell &cb = cell(c, b);
    if (ac.rating == -1.0 || cb.rating == -1.0 || ac.meanRating == -1.0)
        return false;
    if (cur < 0.0)
        return true;
    // The same sums in the same order as relax, so that ties compare alike.
    if (ac.carriesMean && cb.meanRating > -1.0) {
        const double candidate = ac.meanRating + cb.meanRating;
        return cur > candidate || (equalReplaces && cb.carriesMean && cur == candidate);
    }
    return cur > (ac.carriesMean ? ac.meanRating + cb.rating + mConstants[size_t(c)] : ac.meanRating + cb.rating);
}

template <bool Strict>
int JOVAlgorithmus::highestCandidate(int a, int b, int from, int to, float limit) const
{
    const size_t n = size_t(waypointCount());
    const float *firstMean = mFirstMean.data() + size_t(a) * n;
    const float *firstCarried = mFirstCarried.data() + size_t(a) * n;
    const float *firstConstant = mFirstConstant.data() + size_t(a) * n;
    const float *secondRating = mSecondRating.data() + size_t(b) * n;
    const float *secondMean = mSecondMean.data() + size_t(b) * n;
    // The sums of mayImprove: with both mean ratings where that sum is a number, else the plain
    // one; a sum with a leg that cannot serve is NaN and fails every comparison.
    auto passes = [&](int c) {
        const float meanOn = firstCarried[c] + secondMean[c];
        const float plain = (firstMean[c] + secondRating[c]) + firstConstant[c];
        const float candidate = std::isnan(meanOn) ? plain : meanOn;
        return Strict ? limit > candidate : limit >= candidate;
    };
    int c = from;
#if defined(__SSE2__)
    const __m128 limits = _mm_set1_ps(limit);
    for (; c - 3 >= to; c -= 4) {
        const int lo = c - 3;
        const __m128 meanOn = _mm_add_ps(_mm_loadu_ps(firstCarried + lo), _mm_loadu_ps(secondMean + lo));
        const __m128 plain = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(firstMean + lo), _mm_loadu_ps(secondRating + lo)),
                                        _mm_loadu_ps(firstConstant + lo));
        const __m128 plainUsed = _mm_cmpunord_ps(meanOn, meanOn);
        const __m128 hits = Strict ? _mm_or_ps(_mm_cmpgt_ps(limits, meanOn), _mm_and_ps(plainUsed, _mm_cmpgt_ps(limits, plain)))
                                   : _mm_or_ps(_mm_cmpge_ps(limits, meanOn), _mm_and_ps(plainUsed, _mm_cmpge_ps(limits, plain)));
        if (const int mask = _mm_movemask_ps(hits))
            return lo + 31 - __builtin_clz(unsigned(mask));
    }
#endif
    for (; c >= to; --c)
        if (passes(c))
            return c;
    return -1;
}

int JOVAlgorithmus::nextCandidate(int a, int b, int from, int to, double cur, bool equalReplaces) const
{
    if (!mCopiesUsable) {
        for (int c = from; c >= to; --c)
            if (mayImprove(a, b, c, cur, equalReplaces))
                return c;
        return -1;
    }
    if (cur < 0.0 || (mExact && !equalReplaces)) {
        // The copies hold the values exactly and their sums are exact: the test is mayImprove's
        // own (any connection replaces a missing one), but for c == a.
        const float limit = cur < 0.0 ? std::numeric_limits<float>::infinity() : float(cur);
        for (int c = from; c >= to; --c) {
            c = highestCandidate<true>(a, b, c, to, limit);
            if (c < 0 || c != a)
                return c;
        }
        return -1;
    }
    // Otherwise the copies pass every c where mayImprove holds (equal sums included, for the
    // replacement by an equal connection): the margin exceeds the rounding of the copies and of
    // their sums, which stays below 9 units of the last place of the largest value.
    const float limit = mExact ? float(cur) : float(cur + 1e-6 * (std::fabs(cur) + mLargest));
    for (int c = from; c >= to; --c) {
        c = highestCandidate<false>(a, b, c, to, limit);
        if (c < 0)
            return -1;
        if (mayImprove(a, b, c, cur, equalReplaces))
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
    // The changes since then start where they started for the pair before: the moments of the
    // pairs grow in the order they run, so each list is read once per pass from a cursor.
    auto since = [before](const std::vector<Change> &list, size_t &cursor) {
        while (cursor < list.size() && list[cursor].stamp < before)
            ++cursor;
        return list.cbegin() + std::ptrdiff_t(cursor);
    };
    // Where many legs changed, every c is walked: the lists are not read further then.
    auto walkAll = [&] {
        walk(n - 1, 0);
        return changed;
    };
    if (sameFrom <= 0)
        return walkAll();
    const std::vector<Change> &row = mRowChanges[size_t(a)];
    const auto rowFrom = since(row, mRowCursors[size_t(a)]);
    if (row.cend() - rowFrom >= n / 4)
        return walkAll();
    const std::vector<Change> &column = mColumnChanges[size_t(b)];
    const auto columnFrom = since(column, mColumnCursors[size_t(b)]);
    if ((row.cend() - rowFrom) + (column.cend() - columnFrom) >= n / 4)
        return walkAll();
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
        if (nextCandidate(a, b, c, c, ab.meanRating, useDirectRoute && ab.handover != -1) == c && improve(c)) {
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
    bool stopped = stopRequested();
    while (!stopped && passesLeft >= 0) {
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
            // A stop (the session's end, the run given up) ends the calculation after this row.
            if (!letEventsThrough()) {
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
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
    std::vector<double>().swap(mConstants);
    for (auto *list : {&mFirstMean, &mFirstCarried, &mFirstConstant, &mSecondRating, &mSecondMean})
        std::vector<float>().swap(*list);
    std::vector<qint64>().swap(mChanged);
    std::vector<std::vector<Change>>().swap(mRowChanges);
    std::vector<std::vector<Change>>().swap(mColumnChanges);
    std::vector<size_t>().swap(mRowCursors);
    std::vector<size_t>().swap(mColumnCursors);
    if (stopped) {
        TLSLOG(INFO) << "The calculation for " << transportMeanKey() << " was stopped in pass " << pass << ".";
        logLine(QStringLiteral("    The calculation was stopped."));
        return false;
    }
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
