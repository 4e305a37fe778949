#include "jovalgorithmus.h"

#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "tlsdatastore.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>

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

bool JOVAlgorithmus::startCalculation()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return false;
    const int groupLength = company->value(QStringLiteral("Bytesggnf")).toInt();
    const ZAVConfig *config = KRTTLSSes::pluginConfig();
    const bool triangular = config && config->value(QStringLiteral("Triangularhandling")).toBool();
    const bool useDirectRoute = config && config->value(QStringLiteral("UseDirectRoute")).toBool();
    TLSLOG(DEBUG) << "bool JOVAlgorithmus::startCalculation() " << QDate::currentDate().toString(Qt::ISODate)
                  << " Calculation for " << transportMeanKey() << " started! ";
    const int n = waypointCount();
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
                for (int c = n - 1; c >= 0; --c) {
                    if (triangular) {
                        const RouteMatrixCell &ab = cell(a, b);
                        if (ab.rating > -1.0 && ab.meanRating < 0.0)
                            break;
                    }
                    relax(a, b, c, useDirectRoute, groupLength, &changed);
                }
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
    TLSLOG(DEBUG) << "bool JOVAlgorithmus::startCalculation() " << QDate::currentDate().toString(Qt::ISODate)
                  << "- Calculation for " << transportMeanKey() << " finished.";
    return true;
}

bool JOVAlgorithmus::relax(int a, int b, int c, bool useDirectRoute, int groupLength, bool *changed)
{
    if (a == c)
        return true;
    // The decision reads the tested fields only (cell (c, b) from the column copy); the whole
    // cells and the path scans ("no connection passes through its own start") come once the
    // candidate would replace the cell: most triples end here.
    const RouteMatrixHotCell &hac = hotCell(a, c);
    const RouteMatrixHotCell &hcb = hotCell(c, b);
    if (hac.rating == -1.0 || hcb.rating == -1.0 || hac.meanRating == -1.0)
        return true;
    RouteMatrixCell &ab = cell(a, b);
    const double cur = ab.meanRating;
    enum { BothCarry, SecondInParts, LeavesMean, WithoutMean } kind;
    double meanRating;
    if (hac.carriesMean && hcb.meanRating > -1.0) {
        meanRating = hac.meanRating + hcb.meanRating;
        if (hcb.carriesMean) {
            kind = BothCarry;
            if (!(cur < 0.0 || cur > meanRating || (useDirectRoute && cur == meanRating && ab.handover != -1)))
                return true;
        } else {
            kind = SecondInParts;
            if (!(cur < 0.0 || cur > meanRating))
                return true;
        }
    } else if (hac.carriesMean) {
        kind = LeavesMean;
        meanRating = hac.meanRating + hcb.rating + waypoints().at(c).transshipmentConstant;
        if (!(cur < 0.0 || cur > meanRating))
            return true;
    } else {
        kind = WithoutMean;
        meanRating = hac.meanRating + hcb.rating;
        if (!(cur < 0.0 || cur > meanRating))
            return true;
    }
    const RouteMatrixCell &ac = cell(a, c);
    const RouteMatrixCell &cb = cell(c, b);
    if (ac.path.contains(a) || cb.path.contains(a))
        return true;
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
    *changed = true;
    return true;
}
