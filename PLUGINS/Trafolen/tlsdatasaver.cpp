#include "tlsdatasaver.h"

#include "company.h"
#include "comservicerequest.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "zavconfig.h"

#include <QXmlStreamReader>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

constexpr int kWriteTimeout = 10000;
constexpr int kRetries = 10;
constexpr int kRetryPauseMs = 500;

QString configuredLanguage()
{
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    return general ? general->value(QStringLiteral("General/Language")).toString() : QString();
}

} // namespace

TLSDataSaver::TLSDataSaver(TLSDataStore *store)
    : mStore(store)
{
    mUpdatable.insert(QStringLiteral("PQUSTAM"), {"QUBEZ", "QUBILD"});
    mUpdatable.insert(QStringLiteral("PQUSUB1"), {"QUXKOO", "QUYKOO", "QUSPKZ", "QUSPID", "QUARWP"});
    mUpdatable.insert(QStringLiteral("PWPSTAM"), {"WPBILD"});
    mUpdatable.insert(QStringLiteral("PWPSUB1"), {"WPUMKO", "WPGGNF"});
    mUpdatable.insert(QStringLiteral("PSCHLUE"), {"SLTXT2"});
    mUpdatable.insert(QStringLiteral("PTLSTRE"), {"TSSID2", "TSIAKZ", "TSWSTR", "TSTPMI", "TSBEM", "TSOFFS", "TSBEWE"});
    mUpdatable.insert(QStringLiteral("PTLSUB1"), {"TSSID2"});
}

TLSDataSaver::~TLSDataSaver() = default;

void TLSDataSaver::saveQuadrant(Quadrant *)
{
    clearError();
}

void TLSDataSaver::saveWaypoint(Waypoint *)
{
    clearError();
    mErrorMessage.clear();
}

void TLSDataSaver::saveRoute(Route *)
{
    clearError();
}

void TLSDataSaver::deleteQuadrant(Quadrant *)
{
    clearError();
}

void TLSDataSaver::deleteWaypoint(Waypoint *)
{
    clearError();
}

void TLSDataSaver::deleteRoute(Route *)
{
    clearError();
}

void TLSDataSaver::deleteWaypointTransportMean(Waypoint *, TransportMean *)
{
    clearError();
}

void TLSDataSaver::deleteWaypointStockPlace(Waypoint *, StockPlace *, int)
{
    clearError();
}

void TLSDataSaver::deleteRouteTransportMean(Route *, TransportMean *)
{
    clearError();
}

QString TLSDataSaver::takeErrorMessage()
{
    QString text;
    text.swap(mErrorMessage);
    return text;
}

void TLSDataSaver::clearError()
{
    mError = false;
}

void TLSDataSaver::setError(const QString &text)
{
    if (mError)
        mErrorMessage += QLatin1Char('\n') + text;
    else
        mErrorMessage = text;
    mError = true;
}

QString TLSDataSaver::konzValue(const Company *company, const QString &suffix)
{
    return company ? company->value(QStringLiteral("FSKO") + suffix).toString() : QString();
}

QString TLSDataSaver::firmValue(const Company *company, const QString &suffix)
{
    return company ? company->value(QStringLiteral("FSFI") + suffix).toString() : QString();
}

static void appendFields(COMSRVData &request, QDomElement parent, const TLSDataSaver::FieldMap &fields)
{
    // Sorted by name, so that one row gives the same bytes every time (the host reads by name).
    QStringList names = fields.keys();
    names.sort();
    for (const QString &name : names)
        request.appendValue(parent, name, fields.value(name));
}

COMSRVData TLSDataSaver::buildWriteRequest(const QString &table, const QString &options, const FieldMap &fields) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2715"), QStringLiteral("WRITEPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage(), QString(),
                                                 QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), options.rightJustified(25, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    QDomElement tab = request.createStruct(element, QStringLiteral("INPUT-TAB"));
    appendFields(request, request.createStruct(tab, QStringLiteral("INPUT-REC")), fields);
    if (LogModule::getCurrentLevel() >= DEBUG)
        TLSLOG(DEBUG) << request.getDocument().toString(1);
    return request;
}

COMSRVData TLSDataSaver::buildUpdateRequest(const QString &table, const QString &options, const FieldMap &fields) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2712"), QStringLiteral("UPDPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage(), QString(),
                                                 QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), options.rightJustified(25, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    appendFields(request, request.createStruct(element, QStringLiteral("INPUT-REC")), fields);
    QString updatable;
    for (const QString &name : mUpdatable.value(table))
        updatable += name.leftJustified(10, QLatin1Char(' '));
    request.appendValue(element, QStringLiteral("UPDFLD-REC"), updatable);
    if (LogModule::getCurrentLevel() >= DEBUG)
        TLSLOG(DEBUG) << request.getDocument().toString(1);
    return request;
}

COMSRVData TLSDataSaver::buildDeleteRequest(const QString &table, const FieldMap &keys) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2716"), QStringLiteral("DELPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage().toUpper(),
                                                 QString(), QString(), QString(), QString(), QString(),
                                                 QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), QStringLiteral("2").rightJustified(14, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    appendFields(request, request.createStruct(element, QStringLiteral("INPUT-REC")), keys);
    return request;
}

void TLSDataSaver::logResult(COMSRVData &reply) const
{
    TLSLOG(DEBUG) << "TLSDataLoader RESULT" << reply.getData();
    TLSLOG(DEBUG) << "TLSDataLoader timeout? " << reply.testDataState(COMDataContainer::DataTimeout);
    TLSLOG(DEBUG) << "TLSDataLoader error? " << reply.testDataState(COMDataContainer::DataError);
    TLSLOG(DEBUG) << "TLSDataLoader receipt error? " << reply.testDataState(COMDataContainer::DataReceiptError);
    TLSLOG(DEBUG) << "TLSDataLoader no data error? " << reply.testDataState(COMDataContainer::DataNoData);
    TLSLOG(DEBUG) << "TLSDataLoader message: " << reply.getMessage();
}

COMSRVData TLSDataSaver::sendCycle(const COMSRVData &request)
{
    COMSRVData reply;
    for (int attempt = 0;; ++attempt) {
        if (mSender) {
            reply = mSender(request, kWriteTimeout);
        } else if (COMServiceRequest *channel = mStore ? mStore->serviceRequest() : nullptr) {
            reply = channel->sendData(request, kWriteTimeout);
        } else {
            reply = COMSRVData();
            reply.setDataStates(COMDataContainer::DataError);
            reply.setMessage(QStringLiteral("No connection to the host server."));
        }
        logResult(reply);
        const bool retry = reply.testDataState(COMDataContainer::DataError) || TLSDataLoader::isEmptyReply(reply);
        if (!retry || attempt >= kRetries)
            break;
        TLSDataLoader::pauseBetweenAttempts(kRetryPauseMs);
    }
    if (reply.testDataState(COMDataContainer::DataError))
        TLSLOG(DEBUG) << reply.getMessage();
    return reply;
}

bool TLSDataSaver::checkReturnXML(COMSRVData &reply)
{
    TLSLOG(DEBUG) << "bool TLSDataSaver::checkReturnXML(COMSRVData&) " << reply.getData();
    // A write that failed in transport did not happen: it is a failure with the channel's text.
    if (reply.testDataState(COMDataContainer::DataError) || TLSDataLoader::isEmptyReply(reply)) {
        QString message = reply.getMessage();
        if (message.isEmpty())
            message = QStringLiteral("No answer from the host server.");
        setError(message);
        return false;
    }
    QXmlStreamReader reader(reply.getData());
    bool errorSeen = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("ERROR")) {
            errorSeen = true;
        } else if (errorSeen && reader.name() == QLatin1String("TXT-USER")) {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (mError)
                mErrorMessage += QLatin1Char('\n') + text;
            else
                mErrorMessage = text;
        }
    }
    if (errorSeen && !mErrorMessage.contains(QLatin1String("RECORDS ALTOGETHER"))) {
        mError = true;
        return false;
    }
    return true;
}
