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
    const RouteMatrixCell &ac = cell(a, c);
    const RouteMatrixCell &cb = cell(c, b);
    if (ac.rating == -1.0 || cb.rating == -1.0 || ac.meanRating == -1.0)
        return true;
    // The path scans ("no connection passes through its own start") come last, once the
    // candidate would replace the cell: most triples end at the cheap comparisons.
    const auto passesStart = [&] { return ac.path.contains(a) || cb.path.contains(a); };
    const double sR = ac.rating + cb.rating;
    const double sO = ac.offset + cb.offset;
    const double sMR = ac.meanRating + cb.meanRating;
    const double sMO = ac.meanOffset + cb.meanOffset;
    const double sLen = ac.length + cb.length;
    RouteMatrixCell &ab = cell(a, b);
    const double cur = ab.meanRating;

    double meanRating = 0;
    double meanOffset = sMO;
    bool carries = false;
    int handover = -1;
    if (ac.carriesMean && cb.meanRating > -1.0) {
        meanRating = sMR;
        if (cb.carriesMean) { // both parts carry the mean
            if (!(cur < 0.0 || cur > sMR || (useDirectRoute && cur == sMR && ab.handover != -1)) || passesStart())
                return true;
            handover = ac.handover >= 0 ? ac.handover : cb.handover >= 0 ? cb.handover : -1;
            if (groupCondition(a, b, c, groupLength))
                handover = c;
            carries = true;
        } else { // the second part has the mean only in parts
            if (!(cur < 0.0 || cur > sMR) || passesStart())
                return true;
            handover = ac.handover >= 0 ? ac.handover : groupCondition(a, b, c, groupLength) ? c : cb.handover;
        }
    } else if (ac.carriesMean) { // the goods leave the mean at c
        meanRating = ac.meanRating + cb.rating + waypoints().at(c).transshipmentConstant;
        if (!(cur < 0.0 || cur > meanRating) || passesStart())
            return true;
        meanOffset = ac.meanOffset + cb.offset;
        handover = ac.handover >= 0 ? ac.handover : c;
    } else {
        meanRating = ac.meanRating + cb.rating;
        if (!(cur < 0.0 || cur > meanRating) || passesStart())
            return true;
        meanOffset = ac.meanOffset + cb.offset;
        handover = ac.handover;
    }
    ab.handover = handover;
    replaceCell(a, b, c, sR, meanRating, sO, meanOffset, carries, c, sLen);
    *changed = true;
    return true;
}
