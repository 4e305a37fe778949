/*
 * Writes the route matrix of one transport mean to PTPSTRE on the host. fillDatabase fixes the
 * data common to all rows, has the mean's old routes deleted, then writes identity rows and one
 * row per connected pair that passes the configured checks. addRouteRecord formats rows into
 * mPendingData, and sendWriteRequest sends them once mBatchSize is reached or a section ends. An
 * unconfirmed deletion or batch ends the run. Each confirmed request renews mEndHold, which keeps
 * the end of the process waiting for the rest.
 */
#include "tlsalgorithmusdbfill.h"

#include "company.h"
#include "comservicerequest.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "recordlayout.h"
#include "tlsalgorithmus.h"
#include "tlsdataloader.h"
#include "tlsdatalogger.h"
#include "tlsdatastore.h"
#include "tlsxmlevents.h"
#include "zavconfig.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QVariant>
#include <QVector>

#include <climits>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

constexpr int kTimeout = 10000;
constexpr int kAttempts = 10;

// The first non-empty of the three variables wins, in upper case; which of them is set depends on
// the platform. Empty when none is.
QString environmentUser()
{
    for (const char *name : {"USERNAME", "USER", "LOGNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value.toUpper();
    }
    return QString();
}

// A sum of ratings or offsets as a whole number for the record: limited to the int range
// before the conversion (a double beyond it has no int value).
int recordNumber(double value)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // here and never reaches the conversion. Values in range lose their fraction: 12.9 becomes 12,
    // while 3e9 becomes INT_MAX.
    if (!(value > double(INT_MIN)))
        return INT_MIN;
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return int(value);
}

} // namespace

TLSAlgorithmusDBFill::TLSAlgorithmusDBFill(TLSAlgorithmus *algorithm)
    : mAlgorithm(algorithm)
    , mLayout(std::make_unique<RecordLayout>())
{
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    const QString system =
        general ? general->valueDefault(QStringLiteral("System"), QStringLiteral("AS400")).toString()
                : QStringLiteral("AS400");
    // Without a general configuration the system counts as AS400.
    mAS400 = system == QLatin1String("AS400");
    // The order is binding: addRouteRecord fills its values by position in this list, so a field
    // inserted in the middle shifts the indices of those behind it.
    const QList<std::tuple<const char *, int, int, int>> fields{
        {"TSKONZ", 0, 3, 0},  {"TSFIRM", 0, 3, 0},  {"TSTPMI", 0, 5, 0},  {"TSIAKZ", 0, 1, 0},
        {"TSVWP", 0, 10, 0},  {"TSNWP", 0, 10, 0},  {"TSWPKT", 1, 7, 0},  {"TSWSTR", 1, 7, 3},
        {"TSBEWE", 1, 5, 0},  {"TSOFFS", 1, 5, 0},  {"TSSID1", 0, 4, 0},  {"TSSID2", 0, 10, 0},
        {"TSUMPK", 0, 10, 0}, {"TSBEM", 0, 25, 0},  {"TSTTLS", 1, 1, 0},  {"TSTRES", 0, 1, 0},
        {"TSTCON", 0, 1, 0},  {"TSTYM", 0, 1, 0},   {"TSAUSR", 0, 10, 0}, {"TSABS", 0, 10, 0},
        {"TSAPGM", 0, 10, 0}, {"TSAJH", 1, 2, 0},   {"TSAJA", 1, 2, 0},   {"TSAMO", 1, 2, 0},
        {"TSATA", 1, 2, 0},   {"TSASTD", 1, 2, 0},  {"TSAMIN", 1, 2, 0},  {"TSASEK", 1, 2, 0}};
    for (const auto &f : fields)
        mLayout->addField(QLatin1String(std::get<0>(f)), std::get<1>(f), std::get<2>(f), std::get<3>(f));
    mLayout->setAS400(mAS400);
}

TLSAlgorithmusDBFill::~TLSAlgorithmusDBFill() = default;

// Goes straight to the logger, so the algorithm's setting to keep lines has no effect on these.
void TLSAlgorithmusDBFill::logLine(const QString &text) const
{
    if (mAlgorithm && mAlgorithm->logger())
        mAlgorithm->logger()->writeLine(text);
}

COMSRVData TLSAlgorithmusDBFill::newRequest(const QString &program, const QString &function) const
{
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    const QString language = general ? general->value(QStringLiteral("General/Language")).toString().toUpper()
                                     : QString();
    COMSRVData request;
    request.createRequest(program, function, QStringLiteral("V01R01M01"), language, QString(), QString(), QString(),
                          QString(), QString(), QStringLiteral("utf-8"));
    return request;
}

// Without a channel the caller still gets a reply, marked as a data error, whose message can be
// logged like that of a failed request.
COMSRVData TLSAlgorithmusDBFill::send(const COMSRVData &request) const
{
    TLSDataStore *store = mAlgorithm ? mAlgorithm->dataStore() : nullptr;
    COMServiceRequest *channel = store ? store->serviceRequest() : nullptr;
    if (!channel) {
        COMSRVData reply;
        reply.setDataStates(COMDataContainer::DataError);
        reply.setMessage(QStringLiteral("No connection to the host server."));
        return reply;
    }
    return channel->sendData(request, static_cast<unsigned long>(TLSDataLoader::effectiveTimeout(kTimeout)));
}

bool TLSAlgorithmusDBFill::fillDatabase()
{
    TLSDataStore *store = mAlgorithm ? mAlgorithm->dataStore() : nullptr;
    Company *company = store ? store->currentCompany() : nullptr;
    if (!company)
        return false;
    // Codes, user, date and time are read once, so that the rows of a run carry the same stamp
    // however long the writing takes.
    mCompanyCode = company->value(QStringLiteral("FSKOLT")).toString();
    mFirmCode = company->value(QStringLiteral("FSFILT")).toString();
    mOptionsText = company->key().rightJustified(25, QLatin1Char(' '));
    mRunDate = QDate::currentDate();
    mRunTime = QTime::currentTime();
    mYearText = QString::number(mRunDate.year());
    const ZAVConfig *config = KRTTLSSes::pluginConfig();
    const bool yoyoProtection = config && config->value(QStringLiteral("Jojoprotection")).toBool();
    const bool transferCheck = config && config->value(QStringLiteral("TransferPointCheck")).toBool();
    mUserName = environmentUser();
    mPendingData.clear();
    mPendingRows = 0;
    mRowsSent = 0;
    const QString mean = mAlgorithm->transportMeanKey();

    // Deleted and not written again the mean's routes would be lost on the host: the process's
    // end waits for the writing, each request left at most its time-out.
    mRequestsLeft = plannedRequests();
    mEndHold = std::make_unique<ZAVEndGrace::Hold>(
        QStringLiteral("the route matrix of transport mean %1 being written to the host").arg(mean), requestAllowance());
    // Releases the hold on each return below, the failing ones included; otherwise the process's
    // end would go on waiting for a run that is over.
    const auto releaseHold = qScopeGuard([this] { mEndHold.reset(); });
    logLine(QStringLiteral("    Deleting routes from server."));
    // Must come before the first row: writing without a confirmed deletion could mix old and new
    // routes.
    if (!deleteRoutes()) {
        TLSLOG(ERROR) << "The old routes of transport mean " << mean << " were not deleted; nothing written.";
        logLine(QStringLiteral("    Transport mean %1: the old routes could not be deleted on the server, "
                               "nothing was written.")
                    .arg(mean));
        return false;
    }
    TLSLOG(INFO) << "bool TLSAlgorithmusDBFill::fillDatabase() Start write";
    logLine(QStringLiteral("    Writing identities to server."));
    // Sends its own remainder, so the route rows below start with an empty batch.
    bool written = writeIdentities();
    if (written) {
        logLine(QStringLiteral("    Writing routes to server."));
        const int n = mAlgorithm->waypointCount();
        const QVector<MatrixWaypoint> &points = mAlgorithm->waypoints();
        for (int i = 0; written && i < n; ++i) {
            for (int j = 0; written && j < n; ++j) {
                // The diagonal is covered by the identity rows.
                if (i == j)
                    continue;
                const RouteMatrixCell &cell = mAlgorithm->cell(i, j);
                // A direct connection has handover -1 and gets an empty key.
                const QString handoverKey = cell.handover >= 0 ? points.at(cell.handover).key : QString();
                if (yoyoProtection && !checkYoyo(cell.row, cell.column, cell.handover)) {
                    logSkippedRoute(points.at(i).key, points.at(j).key, handoverKey, QStringLiteral("Yoyo protection"));
                    continue;
                }
                // The mean's rating decides, not the general one. -1 means no connection; 0 is a
                // valid rating and is written.
                if (cell.meanRating <= -1.0)
                    continue;
                // Skips a connection whose start and handover waypoint both have SLSTYP 2; the
                // destination is not looked at.
                if (transferCheck && cell.handover >= 0 && points.at(cell.row).slstyp2
                    && points.at(cell.handover).slstyp2) {
                    logSkippedRoute(points.at(i).key, points.at(j).key, handoverKey,
                                    QStringLiteral("Handover points check"));
                    continue;
                }
                // The last number is converted after adding, so it can differ from the sum of the
                // two before it: 1.6 and 1.6 are written as 1 and 1, their sum as 3. A row whose
                // value does not fit is logged by addRouteRecord and left out without ending the
                // run.
                addRouteRecord(points.at(i).key, points.at(j).key, handoverKey, recordNumber(cell.meanRating),
                               recordNumber(cell.meanOffset), cell.length, recordNumber(cell.meanRating + cell.meanOffset));
                if (mPendingRows >= mBatchSize)
                    written = sendWriteRequest();
            }
        }
        // The last batch is usually not full and has not been sent by the loop.
        if (written && mPendingRows > 0)
            written = sendWriteRequest();
    }
    TLSLOG(INFO) << "bool TLSAlgorithmusDBFill::fillDatabase() Gesendete Strecken: " << mRowsSent;
    logLine(QStringLiteral("    %1 routes were transfered to server.").arg(mRowsSent));
    if (!written) {
        TLSLOG(ERROR) << "Writing of transport mean " << mean << " stopped after " << mRowsSent << " rows.";
        logLine(QStringLiteral("    Transport mean %1: the server did not take all routes, writing stopped after "
                               "%2 rows.")
                    .arg(mean)
                    .arg(mRowsSent));
    }
    mPendingData.clear();
    mPendingRows = 0;
    return written;
}

// Adds a row from each waypoint that carries the mean to itself, with rating and offset 0, length
// 1 and combined value 1. False as soon as a batch is not taken; the rest is then not sent.
bool TLSAlgorithmusDBFill::writeIdentities()
{
    QSet<QString> done;
    for (const MatrixWaypoint &point : mAlgorithm->waypoints()) {
        // The same key can occur more than once in the matrix, but gets one identity row.
        if (!point.carriesMean || done.contains(point.key))
            continue;
        done.insert(point.key);
        addRouteRecord(point.key, point.key, QStringLiteral(" "), 0, 0, 1.0, 1);
        if (mPendingRows >= mBatchSize && !sendWriteRequest())
            return false;
    }
    // Nothing pending counts as success, for instance when no waypoint carries the mean.
    return mPendingRows == 0 || sendWriteRequest();
}

// Sends one request that selects the rows by mean, company and firm, and does not repeat it on
// failure, unlike sendWriteRequest.
bool TLSAlgorithmusDBFill::deleteRoutes()
{
    COMSRVData request = newRequest(QStringLiteral("LGPGM2716"), QStringLiteral("DELPGM"));
    QDomElement element = request.getRequestElement();
    // Right-justified to 14 characters: 13 blanks, then the 2.
    request.appendValue(element, QStringLiteral("OPTIONS"), QStringLiteral("2").rightJustified(14, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("FREETEXT"), QString());
    request.appendValue(element, QStringLiteral("DBFILE"), QStringLiteral("PTPSTRE"));
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    QDomElement record = request.createStruct(element, QStringLiteral("INPUT-REC"));
    const QList<QPair<QString, QString>> keys{{"TSTPMI", mAlgorithm->transportMeanKey()},
                                              {"TSKONZ", mCompanyCode},
                                              {"TSFIRM", mFirmCode},
                                              {"TSTCON", "*"},
                                              {"TSTRES", "*"},
                                              {"TSTYM", "*"},
                                              {"TSVWP", "*"},
                                              {"TSNWP", "*"},
                                              {"TSTTLS", "1"}};
    for (const auto &key : keys)
        request.appendValue(record, key.first, key.second);
    COMSRVData reply = send(request);
    QString text;
    // Only a RETCODE without text confirms the deletion. A missing one and one with text both
    // fail; the log then shows the text or, if there is none, the reply's own message.
    if (!checkReturnXML(reply, &text) || !text.isEmpty()) {
        TLSLOG(ERROR) << "Delete of PTPSTRE not confirmed: " << (text.isEmpty() ? reply.getMessage() : text);
        return false;
    }
    requestConfirmed();
    return true;
}

// Estimates the requests of a run from one deletion and the batches for all identity and route
// rows. Skipped routes can make it fewer; identities and routes being sent separately can make it
// one more, which the lower limit in requestConfirmed absorbs.
int TLSAlgorithmusDBFill::plannedRequests() const
{
    // Counted in 64 bits because the pairs grow with the square of the waypoints.
    qint64 rows = 0;
    for (const MatrixWaypoint &point : mAlgorithm->waypoints())
        rows += point.carriesMean ? 1 : 0;
    const int n = mAlgorithm->waypointCount();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            rows += i != j && mAlgorithm->cell(i, j).meanRating > -1.0 ? 1 : 0;
    // The division rounds up: with a batch size of 100, 250 rows give 349 / 100 = 3 batches, with
    // the deletion 4 requests.
    return int(qMin<qint64>(1 + (rows + mBatchSize - 1) / mBatchSize, INT_MAX));
}

std::chrono::milliseconds TLSAlgorithmusDBFill::requestAllowance() const
{
    // Widened before multiplying: 300000 requests of 10000 ms are 3000000000 ms, more than an int
    // holds. At least one request is always allowed for.
    return std::chrono::milliseconds(qint64(qMax(mRequestsLeft, 1)) * TLSDataLoader::effectiveTimeout(kTimeout));
}

// Counts one request off and renews the hold with the allowance for the remaining ones. The count
// stops at 1, so a run that needs more requests than planned still has time for the current one.
void TLSAlgorithmusDBFill::requestConfirmed()
{
    if (mRequestsLeft > 1)
        --mRequestsLeft;
    if (mEndHold)
        mEndHold->renew(requestAllowance());
}

// Sends the pending rows as one request and empties the buffer whether or not the host took them.
// After false those rows are gone and the callers stop writing.
bool TLSAlgorithmusDBFill::sendWriteRequest()
{
    COMSRVData request = newRequest(QStringLiteral("LGPGM2715"), QStringLiteral("WRITEPGM"));
    QDomElement element = request.getRequestElement();
    request.appendValue(element, QStringLiteral("OPTIONS"), mOptionsText);
    request.appendValue(element, QStringLiteral("DBFILE"), QStringLiteral("PTPSTRE"));
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    request.appendValue(element, QStringLiteral("DATA"), mPendingData);
    // The level is asked first because turning the document with its whole batch into text is
    // costly.
    if (LogModule::getCurrentLevel() >= DEBUG)
        TLSLOG(DEBUG) << request.getDocument().toString(1);
    bool taken = false;
    // Only replies without a RETCODE are repeated, up to kAttempts in a row; an answer from the
    // host, good or bad, ends the loop.
    for (int failures = 0; failures < kAttempts;) {
        COMSRVData reply = send(request);
        QString text;
        if (checkReturnXML(reply, &text)) {
            taken = text.isEmpty(); // a return code with text is the host's refusal: not repeated
            break;
        }
        ++failures;
        TLSLOG(DEBUG) << "Failed requests in sequence: " << failures;
    }
    if (taken) {
        // Must be added before mPendingRows is set back below.
        mRowsSent += mPendingRows;
        requestConfirmed();
    }
    mPendingData.clear();
    mPendingRows = 0;
    return taken;
}

// Looks for RETCODE in the reply and hands out its content. Three results matter to the callers:
// true with empty text is a confirmation, true with text a refusal, and false means that there was
// no usable answer. If RETCODE occurs several times, the last one counts.
bool TLSAlgorithmusDBFill::checkReturnXML(COMSRVData &reply, QString *text)
{
    TrafolenInternal::TLSXmlEvents events;
    bool found = false;
    QString code;
    // How many elements of the RETCODE being read are open (0: none is being read).
    int codeDepth = 0;
    events.start = [&](const QString &name, const QString &) {
        // Elements inside RETCODE are counted so that the end of a child does not end the reading.
        // RETCODE sets the depth to 1, a child raises it to 2, the child's end brings it back to 1
        // and RETCODE's own end to 0.
        if (codeDepth > 0) {
            ++codeDepth;
        } else if (name == QLatin1String("RETCODE")) {
            found = true;
            code.clear();
            codeDepth = 1;
        }
        return true;
    };
    events.text = [&](const QString &piece) {
        if (codeDepth > 0)
            code += piece;
        return true;
    };
    events.end = [&codeDepth](const QString &, const QString &) {
        if (codeDepth > 0)
            --codeDepth;
        return true;
    };
    const ZAVXmlReader::Result read = events.read(reply.getData());
    if (read.refused) {
        // A reply beyond the reader's bounds confirms nothing.
        TLSLOG(ERROR) << "checkReturnXML(): reply not readable: " << read.errorString;
        // The handlers may have met a RETCODE before the reader gave up, so what they found is
        // taken back.
        found = false;
        code.clear();
    }
    if (!code.isEmpty() && LogModule::getCurrentLevel() >= ERROR)
        TLSLOG(ERROR) << "checkReturnXML(): The following error was sent from KRT: " << code;
    if (text)
        *text = code;
    return found;
}

// True when the connection may be written. It is refused when start, destination and handover
// waypoint share the same first groupLength characters, ignoring case. With length 3, ABC001 to
// ABC002 via abc003 is refused, via XYZ001 it passes.
bool TLSAlgorithmusDBFill::checkYoyo(int from, int to, int handover) const
{
    TLSDataStore *store = mAlgorithm ? mAlgorithm->dataStore() : nullptr;
    Company *company = store ? store->currentCompany() : nullptr;
    // A direct connection has no handover waypoint and always passes.
    if (!company || from < 0 || to < 0 || handover < 0)
        return true;
    const int groupLength = company->value(QStringLiteral("Bytesggnf")).toInt();
    const QVector<MatrixWaypoint> &points = mAlgorithm->waypoints();
    const QString &kf = points.at(from).key;
    const QString &kt = points.at(to).key;
    const QString &kh = points.at(handover).key;
    // With a key shorter than six characters no groups are compared and the connection passes.
    if (kf.size() < 6 || kt.size() < 6 || kh.size() < 6)
        return true;
    const QString prefix = kt.mid(0, groupLength).toUpper();
    return !(prefix == kf.mid(0, groupLength).toUpper() && prefix == kh.mid(0, groupLength).toUpper());
}

void TLSAlgorithmusDBFill::logSkippedRoute(const QString &from, const QString &to, const QString &handover,
                                           const QString &reason) const
{
    QString route = QStringLiteral("%1 -> %2").arg(from, to);
    if (!handover.isEmpty())
        route += QStringLiteral(" (via ") + handover + QLatin1Char(')');
    logLine(QStringLiteral("    Info: The route %1 was skipped due to reason: %2").arg(route, reason));
}

// Formats one row and appends it to the pending batch. False for an empty start or destination or
// a value too large for its field; the batch and its row count then stay unchanged.
bool TLSAlgorithmusDBFill::addRouteRecord(const QString &from, const QString &to, const QString &handover, int rating,
                                          int offset, double length, int combined)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    // In the layout's field order (see the constructor); blank fields stay invalid.
    QVector<QVariant> values(mLayout->fields().size());
    // The indices are positions in the constructor's field list. 3, 10, 11, 13, 19 and 20 are left
    // out on purpose and stay invalid.
    values[0] = mCompanyCode;                    // TSKONZ
    values[1] = mFirmCode;                       // TSFIRM
    values[2] = mAlgorithm->transportMeanKey();  // TSTPMI
    values[4] = from;                            // TSVWP
    values[5] = to;                              // TSNWP
    values[6] = combined;                        // TSWPKT
    values[7] = length;                          // TSWSTR
    values[8] = rating;                          // TSBEWE
    values[9] = offset;                          // TSOFFS
    values[12] = handover;                       // TSUMPK
    values[14] = 1;                              // TSTTLS
    values[15] = QStringLiteral("0");            // TSTRES
    values[16] = QStringLiteral("0");            // TSTCON
    values[17] = QStringLiteral("0");            // TSTYM
    values[18] = mUserName;                      // TSAUSR
    // The year is split over two fields of two digits: 2031 gives 20 here and 31 in the next.
    values[21] = mYearText.left(2).toInt();      // TSAJH
    values[22] = mYearText.right(2).toInt();     // TSAJA
    values[23] = mRunDate.month();               // TSAMO
    values[24] = mRunDate.day();                 // TSATA
    values[25] = mRunTime.hour();                // TSASTD
    values[26] = mRunTime.minute();              // TSAMIN
    values[27] = mRunTime.second();              // TSASEK
    QString overflow;
    const QString record = mLayout->formatRow(values, &overflow);
    // An empty record means that a value did not fit; formatRow then names the field in overflow.
    if (record.isEmpty()) {
        TLSLOG(ERROR) << "Route " << from << " -> " << to << " not written: the value of " << overflow
                      << " does not fit its field.";
        // Trimmed because identity rows pass a single blank as handover, which would otherwise
        // show up as a via entry.
        logSkippedRoute(from, to, handover.trimmed(), QStringLiteral("value of %1 does not fit").arg(overflow));
        return false;
    }
    mPendingData += record;
    // Kept in step with mPendingData: the callers decide by this count when to send, and it is
    // what sendWriteRequest adds to the rows sent.
    ++mPendingRows;
    return true;
}
