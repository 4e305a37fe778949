/*
 * Fills the data store with a company and its route network from host tables. The load methods
 * send their request through requestCycle, which repeats it on errors and empty replies;
 * readRecords then walks the XML reply and hands the fields to lambdas that build the objects.
 * Records refer by key to objects of earlier loads, so order matters: companies first, then
 * quadrants, waypoints, routes and via points; transport means before their packing items,
 * waypoints before texts, stock places and their own transport means. The pause and the timeout
 * override are shared by all loaders of the process.
 */
#include "tlsdataloader.h"

#include "company.h"
#include "comservicerequest.h"
#include "comtelegramdump.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "tlsdatastore.h"
#include "tlsxmlevents.h"
#include "transportmean.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <cmath>
#include <memory>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

// Shared by all loaders of the process; while it is empty, pauseBetweenAttempts falls back to
// defaultPause.
TLSDataLoader::Pause sPause;
// In milliseconds; 0 means that a request keeps the timeout its load method asks for.
int sTimeoutOverride = 0;

// These are milliseconds for one attempt, not for a whole cycle: kLongTimeout is 20 minutes, and
// requestCycle grants that time anew to each retry.
constexpr int kShortTimeout = 30000;
constexpr int kPlacementTimeout = 60000;
constexpr int kLongTimeout = 1200000;
// Retries come on top of the first attempt, so a request goes out at most 11 times, with 10 pauses
// of 500 ms, 5 seconds in all, between the attempts.
constexpr int kRetries = 10;
constexpr int kRetryPauseMs = 500;

void defaultPause(int ms)
{
    // The window keeps painting while the user cannot change the network meanwhile.
    QElapsedTimer timer;
    timer.start();
    // processEvents comes back as soon as no event is waiting, so it is called again until the
    // time is up. Its limit is the time left, which keeps a long queue of events from stretching
    // the pause.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(ms - timer.elapsed()));
}

// Text that is no whole decimal number, the empty text included, gives 0, so a caller cannot tell
// it from a real zero.
int toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

double toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// Ratings and offsets of routes and their transport means: the host's five-digit field. A value
// outside is refused (the default stays, with a log line), so that no product of two of them
// can overflow in the route matrix.
constexpr int kMaxRouteFactor = 99999;

// The row name comes as a callable, so its text is put together only when a value is refused and
// logged. Examples: "120" gives 120, "abc" and the empty text give 0, "-5" and "100000" give the
// fallback.
template<typename Name>
int routeFactor(const QString &text, const char *field, int fallback, const Name &rowName)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    // Text that is no number counts as 0, as it always did; a number beyond 64 bits is refused.
    if (!ok) {
        // toLongLong fails both for text that is no number and for a number too large. The pattern
        // tells them apart: "12a" does not match and gives 0, while twenty nines match and go on
        // to the refusal below.
        static const QRegularExpression number(QStringLiteral("^[+-]?\\d+$"));
        if (!number.match(text.trimmed()).hasMatch())
            return 0;
    }
    if (!ok || value < 0 || value > kMaxRouteFactor) {
        TLSLOG(WARNING) << "loadPTLSTRE: " << field << " \"" << text << "\" of the route row " << rowName()
                        << " is outside 0 to " << kMaxRouteFactor << " and is not taken.";
        return fallback;
    }
    return int(value);
}

// Path lengths: the host's field of seven digits and three decimals; NaN, infinite and negative
// lengths or longer ones are refused (0 stays, with a log line).
template<typename Name>
double routeLength(const QString &text, const Name &rowName)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (text.trimmed().isEmpty() || !ok)
        return 0.0;
    if (!std::isfinite(value) || value < 0.0 || value >= 1e7) {
        TLSLOG(WARNING) << "loadPTLSTRE: TSWSTR \"" << text << "\" of the route row " << rowName()
                        << " is outside 0 to 9999999.999 and is not taken.";
        return 0.0;
    }
    return value;
}

// Every waypoint of the company under each key, in quadrant order: built once per load.
QHash<QString, QList<Waypoint *>> waypointIndex(Company *company)
{
    // The map holds plain pointers to waypoints that the company keeps, so it must not be used
    // after waypoints were removed. A key found in several quadrants has one list with all of its
    // waypoints.
    QHash<QString, QList<Waypoint *>> index;
    const QList<Quadrant *> quadrants = company->quadrants();
    for (Quadrant *quadrant : quadrants) {
        const QList<Waypoint *> waypoints = quadrant->waypoints();
        for (Waypoint *waypoint : waypoints)
            index[waypoint->key()].append(waypoint);
    }
    return index;
}

} // namespace

// Tells requestCycle whether a reply is worth another attempt. Empty means no bytes but white
// space, or a root element with neither a child element nor text. A reply that breaks off before
// any inner element does not count as empty, so that readRecords can report the break.
bool TLSDataLoader::isEmptyReply(COMSRVData &reply)
{
    const QByteArray data = reply.getData();
    if (data.trimmed().isEmpty())
        return true;
    QDomElement root = reply.getDocument().documentElement();
    if (root.isNull()) {
        // A reply with an element inside its root element is not empty, read to the end or not:
        // the first few events tell, without a document of the whole reply.
        TrafolenInternal::TLSXmlEvents events;
        int depth = 0;
        bool inner = false;
        QString rootText;
        events.start = [&](const QString &, const QString &) {
            // The root element has depth 1, so the first element at depth 2 proves there is
            // content. Returning false stops the reading there; read is then false as well, which
            // is why inner is tested on its own below.
            inner = ++depth == 2;
            return !inner;
        };
        events.end = [&depth](const QString &, const QString &) {
            --depth;
            return true;
        };
        events.text = [&](const QString &text) {
            rootText += text;
            return true;
        };
        const bool read = bool(events.read(data));
        return !inner && read && rootText.trimmed().isEmpty();
    }
    return root.firstChildElement().isNull() && root.text().trimmed().isEmpty();
}

// A pause set with setPause replaces the default one altogether, including its handling of window
// events.
void TLSDataLoader::pauseBetweenAttempts(int ms)
{
    if (sPause)
        sPause(ms);
    else
        defaultPause(ms);
}

TLSDataLoader::TLSDataLoader(TLSDataStore *store)
    : mStore(store)
{
}

TLSDataLoader::~TLSDataLoader() = default;

// The setting holds for every loader of the process, not only for one object; an empty function
// brings back the default pause.
void TLSDataLoader::setPause(Pause pause)
{
    sPause = std::move(pause);
}

// Zero or a negative value removes the override, so that the timeouts of the load methods count
// again.
void TLSDataLoader::setTimeoutOverride(int ms)
{
    sTimeoutOverride = ms > 0 ? ms : 0;
}

int TLSDataLoader::effectiveTimeout(int ms)
{
    return sTimeoutOverride > 0 ? sTimeoutOverride : ms;
}

// The suffix chooses which of the company's codes is used: an empty one reads FSKONZ, "SL" reads
// FSKOSL and "LT" reads FSKOLT. loadPFISTAM stores these values. Without a current company the
// result is empty.
QString TLSDataLoader::konzValue(const QString &suffix) const
{
    Company *company = mStore ? mStore->currentCompany() : nullptr;
    if (!company)
        return QString();
    return company->value(suffix.isEmpty() ? QStringLiteral("FSKONZ") : QStringLiteral("FSKO") + suffix).toString();
}

// Works like konzValue for the second half of the company code: FSFIRM, FSFISL or FSFILT. Both
// must be asked with the same suffix for one request, or the filter mixes two code pairs.
QString TLSDataLoader::firmValue(const QString &suffix) const
{
    Company *company = mStore ? mStore->currentCompany() : nullptr;
    if (!company)
        return QString();
    return company->value(suffix.isEmpty() ? QStringLiteral("FSFIRM") : QStringLiteral("FSFI") + suffix).toString();
}

static QString envelopeLanguage()
{
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    return general ? general->value(QStringLiteral("General/Language")).toString().toUpper() : QString();
}

// Builds the request for reading one table. The filter names the key fields with their wanted
// values, and the load methods pass "*" for key fields they do not narrow down. The fields to be
// returned are listed with empty values in the response filter.
COMSRVData TLSDataLoader::requestTable(const QString &table, const FieldMap &filter, const QStringList &fields) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2711"), QStringLiteral("GETTABDATA"),
                                                 QStringLiteral("V01R01M01"), envelopeLanguage(), QString(), QString(),
                                                 QString(), QString(), QString(), QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), QStringLiteral("1"));
    request.appendValue(element, QStringLiteral("FREETEXT"), QString());
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    QDomElement input = request.createStruct(element, QStringLiteral("INPUT-REC"));
    // Sorted, so that the same request gives the same bytes (the host matches by name).
    QStringList names = filter.keys();
    names.sort();
    for (const QString &name : names)
        request.appendValue(input, name, filter.value(name));
    QDomElement response = request.createStruct(element, QStringLiteral("ResponseFilter"));
    // readTable looks for records under this same element name, so the two places must change
    // together.
    response.setAttribute(QStringLiteral("struct"), QStringLiteral("OUTPUT-RECORD"));
    response.setAttribute(QStringLiteral("table"), table);
    for (const QString &field : fields)
        request.appendValue(response, field, QString());
    return request;
}

// Builds a request that carries a finished SQL statement as text. Nothing is checked or quoted
// here; transportMeanStatement checks the codes before it puts them into the statement. MAXRESULT
// asks for 9999 rows at most.
COMSRVData TLSDataLoader::requestSql(const QString &statement) const
{
    COMSRVData request;
    request.createRequest(QStringLiteral("LGPGM8206"), QStringLiteral("SQLREQUEST"), QStringLiteral("V01R01M01"),
                          envelopeLanguage(), QString(), QString(), QString(), QString(), QString(),
                          QStringLiteral("utf-8"));
    QDomElement element = request.getRequestElement();
    request.appendValue(element, QStringLiteral("SQLSTMT"), statement);
    request.appendValue(element, QStringLiteral("HASRESULT"), QStringLiteral("1"));
    request.appendValue(element, QStringLiteral("MAXRESULT"), QStringLiteral("9999"));
    return request;
}

// Returns the empty text when a code is refused, with the reason in error if the caller passed
// one. Empty codes match the pattern and are accepted, so an empty result stands for a refusal and
// nothing else.
QString TLSDataLoader::transportMeanStatement(const QString &group, const QString &firm, QString *error)
{
    // The codes go into the statement's text: only what a company code can hold gets there.
    static const QRegularExpression code(QStringLiteral("^[\\p{L}\\p{N} ]*$"));
    for (const QString &value : {group, firm}) {
        if (!code.match(value).hasMatch()) {
            if (error)
                *error = QStringLiteral("company code \"%1\" holds characters other than letters, digits and blanks")
                             .arg(value);
            return QString();
        }
    }
    return QStringLiteral("SELECT TMTPMI, TMBEZ, TMSW1V, TMSW1B, TMSW1G, TMSW2V, TMSW2B, TMSW2G,TMSW3V, TMSW3B, "
                          "TMSW3G, TMMSTH, TMMTGW, TMAGBP, TMRFTI, TMFOER,TMIAE, TMIAA, TMIAU, TMIAS FROM PTMSTAM "
                          "WHERE TMTPMI=TMTYP AND TMKONZ='%1' AND TMFIRM='%2'")
        .arg(group, firm);
}

// Writes the state of a reply to the debug log. requestCycle calls it after each attempt, so the
// log also shows the replies that led to a retry.
void TLSDataLoader::logResult(COMSRVData &reply) const
{
    TLSLOG(DEBUG) << "TLSDataLoader RESULT" << ComInternal::receivedForLog(reply.getData());
    TLSLOG(DEBUG) << "TLSDataLoader timeout? " << reply.testDataState(COMDataContainer::DataTimeout);
    TLSLOG(DEBUG) << "TLSDataLoader error? " << reply.testDataState(COMDataContainer::DataError);
    TLSLOG(DEBUG) << "TLSDataLoader receipt error? " << reply.testDataState(COMDataContainer::DataReceiptError);
    TLSLOG(DEBUG) << "TLSDataLoader no data error? " << reply.testDataState(COMDataContainer::DataNoData);
    TLSLOG(DEBUG) << "TLSDataLoader message: " << reply.getMessage();
}

// Makes a single attempt. With mSender set, the request goes there and the store's connection is
// not touched.
COMSRVData TLSDataLoader::send(const COMSRVData &request, int timeoutMs) const
{
    if (mSender)
        return mSender(request, timeoutMs);
    COMServiceRequest *channel = mStore ? mStore->serviceRequest() : nullptr;
    if (!channel) {
        COMSRVData reply;
        // A missing connection is reported as a reply in the error state, so callers need no case
        // of their own. requestCycle treats it like any other error and goes through its retries
        // before giving up.
        reply.setDataStates(COMDataContainer::DataError);
        reply.setMessage(QStringLiteral("No connection to the host server."));
        return reply;
    }
    return channel->sendData(request, static_cast<unsigned long>(timeoutMs));
}

// Sends the request until a reply has neither an error nor empty content, or the retries are used
// up. The last answer goes to reply in either case. Only with errorTest does a remaining error
// give false; without it the caller must test the reply's state. A reply that stays empty gives
// true, so a table without records is no failure, though it costs all 11 attempts.
bool TLSDataLoader::requestCycle(const COMSRVData &request, int timeoutMs, bool errorTest, COMSRVData *reply) const
{
    const int timeout = effectiveTimeout(timeoutMs);
    COMSRVData answer;
    int attempt = 0;
    for (;;) {
        answer = send(request, timeout);
        // The document is turned into text only when debug lines are wanted, since this happens on
        // each attempt.
        if (LogModule::getCurrentLevel() >= DEBUG) {
            COMSRVData copy = request;
            TLSLOG(DEBUG) << "TLSDataLoader Request" << copy.getDocument().toString(1);
        }
        logResult(answer);
        const bool retry = answer.testDataState(COMDataContainer::DataError) || isEmptyReply(answer);
        // attempt counts the retries already made: it is 0 after the first sending and 10 after
        // the eleventh, which ends the loop with whatever came last.
        if (!retry || attempt >= kRetries)
            break;
        ++attempt;
        pauseBetweenAttempts(kRetryPauseMs);
    }
    *reply = answer;
    if (errorTest && answer.testDataState(COMDataContainer::DataError)) {
        TLSLOG(DEBUG) << answer.getMessage();
        return false;
    }
    return true;
}

// Walks the reply as a stream and calls the handler per record: start at its opening tag, field
// after each direct child, end at its closing tag. Data that is empty or blank counts as no
// records and gives true. When the XML breaks off, the result is false, but records completed
// before the break have already been handed over and stay in the model.
bool TLSDataLoader::readRecords(const QByteArray &data, const QString &recordElement, const RecordHandler &handler,
                                const QString &table)
{
    if (data.trimmed().isEmpty())
        return true;
    TrafolenInternal::TLSXmlEvents events;
    bool inRecord = false;
    // A reply repeats a few field names many times: each is made once and shared (the first
    // few dozen; a reply of ever new names gets each made anew).
    QVector<QString> names;
    auto nameOf = [&names](const QString &name) {
        for (const QString &known : qAsConst(names))
            if (known == name)
                return known;
        if (names.size() >= 64)
            return name;
        names.append(name);
        return names.constLast();
    };
    // The field being read: its name, its text with that of the elements inside it, and how
    // many of its elements are open (0: none is being read).
    QString field;
    QString fieldText;
    int fieldDepth = 0;
    events.start = [&](const QString &, const QString &qualifiedName) {
        // An element inside a field only raises the depth; its text joins that of the field. For a
        // field holding "A" and a nested element with "B", the handler gets one call with "AB".
        if (fieldDepth > 0) {
            ++fieldDepth;
            return true;
        }
        const QString name = nameOf(qualifiedName);
        // The test of inRecord makes a child that has the record's own name a field and not a new
        // record.
        if (name == recordElement && !inRecord) {
            inRecord = true;
            if (handler.start)
                handler.start();
            return true;
        }
        if (inRecord) {
            field = name;
            fieldText.clear();
            fieldDepth = 1;
        }
        return true;
    };
    events.text = [&](const QString &text) {
        if (fieldDepth > 0)
            fieldText += text;
        return true;
    };
    events.end = [&](const QString &, const QString &qualifiedName) {
        if (fieldDepth > 0) {
            // simplified trims the text and shrinks inner white space to single blanks, so
            // handlers never see padded codes and a blank field arrives empty. A handler that
            // returns false refuses the record: its remaining fields are passed over.
            if (--fieldDepth == 0 && handler.field && !handler.field(field, fieldText.simplified()))
                inRecord = false;
            return true;
        }
        // The end handler also runs for a record that was refused on the way. Handlers therefore
        // have to leave their state such that the end stores nothing, for instance with a null
        // pointer or an empty list of waypoints.
        if (qualifiedName == recordElement) {
            inRecord = false;
            if (handler.end)
                handler.end();
        }
        return true;
    };
    const ZAVXmlReader::Result read = events.read(data);
    if (!read) {
        TLSLOG(ERROR) << "Reply of " << table << " breaks off at line " << int(read.line) << ", column "
                      << int(read.column) << ": " << read.errorString;
        return false;
    }
    return true;
}

// Joins the request, its repetition and the reading of the reply. With errorTest an error of the
// host gives false; without it such a reply counts as a table with no records and gives true. XML
// that breaks off gives false in both cases.
bool TLSDataLoader::readTable(const QString &table, const FieldMap &filter, const QStringList &fields, int timeoutMs,
                              const RecordHandler &handler, bool errorTest) const
{
    COMSRVData reply;
    if (!requestCycle(requestTable(table, filter, fields), timeoutMs, errorTest, &reply))
        return false;
    if (reply.testDataState(COMDataContainer::DataError))
        return true; // a reply without error test reads as no records
    return readRecords(reply.getData(), QStringLiteral("OUTPUT-RECORD"), handler, table);
}

// Loads the companies; the other load methods need the current company that results from it. A
// record without FSFIRM text is dropped.
bool TLSDataLoader::loadPFISTAM()
{
    std::unique_ptr<Company> company;
    bool marked = false;
    RecordHandler handler;
    handler.start = [&] {
        company = std::make_unique<Company>();
        marked = true;
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (!company)
            return true;
        if (name == QLatin1String("FSKONZ")) {
            // Reading the field strips its trailing blanks, so each half of the key is padded to
            // three characters again. FSKONZ "1" and FSFIRM "AB" give "1  AB ". FSKONZ has to come
            // before FSFIRM, because it sets the key and FSFIRM appends to it.
            company->setKey(text.leftJustified(3, QLatin1Char(' ')));
            company->setValue(name, text);
        } else if (name == QLatin1String("FSFIRM")) {
            company->setKey(company->key() + text.leftJustified(3, QLatin1Char(' ')));
            company->setValue(name, text);
            if (text.isEmpty())
                marked = false;
        } else if (name == QLatin1String("FSBEZ")) {
            company->setDescription(text);
        } else if (name.contains(QLatin1String("SL")) || name.contains(QLatin1String("LT"))) {
            company->setValue(name, text);
        }
        return true;
    };
    handler.end = [&] {
        // Ownership passes to the store only here. A company that is not marked stays with the
        // pointer and is deleted by the reset.
        if (company && marked)
            mStore->addCompany(company.release());
        company.reset();
    };
    const FieldMap filter{{QStringLiteral("FSKONZ"), QStringLiteral("*")}, {QStringLiteral("FSFIRM"), QStringLiteral("*")}};
    const QStringList fields{"FSKONZ", "FSFIRM", "FSBEZ", "FSKOSL", "FSFISL", "FSKOLT", "FSFILT"};
    if (!readTable(QStringLiteral("PFISTAM"), filter, fields, kShortTimeout, handler))
        return false;
    // Success is judged by the store and not by the count of records: if the reply held no usable
    // company and none was current before, the load fails although the request went well.
    return mStore->currentCompany() != nullptr;
}

// Loads the transport means through an SQL statement, so the records of the reply are ROW
// elements. It has to run before loadPTMSUB1, which finds its target among these means.
bool TLSDataLoader::loadTransportMeans()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    QString error;
    const QString statement = transportMeanStatement(konzValue(QStringLiteral("SL")), firmValue(QStringLiteral("SL")), &error);
    // The statement is empty only when a code was refused, in which case nothing is sent.
    if (statement.isEmpty()) {
        TLSLOG(ERROR) << "PTMSTAM not read: " << error;
        return false;
    }
    COMSRVData reply;
    if (!requestCycle(requestSql(statement), kShortTimeout, true, &reply))
        return false;
    std::unique_ptr<TransportMean> mean;
    RecordHandler handler;
    handler.start = [&] { mean = std::make_unique<TransportMean>(); };
    handler.field = [&](const QString &name, const QString &text) {
        if (!mean)
            return true;
        if (name == QLatin1String("TMTPMI"))
            mean->setKey(text);
        else if (name == QLatin1String("TMBEZ"))
            mean->setDescription(text);
        else
            mean->setMasterValue(name, text);
        return true;
    };
    handler.end = [&] {
        if (mean)
            company->addTransportMean(mean.release());
    };
    return readRecords(reply.getData(), QStringLiteral("ROW"), handler, QStringLiteral("PTMSTAM"));
}

// Adds the packing items to the transport means that are already loaded. One item object serves
// for all records; the end handler clears its key and the target, so a record lacking either adds
// nothing.
bool TLSDataLoader::loadPTMSUB1()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    PackingItem item;
    TransportMean *target = nullptr;
    RecordHandler handler;
    handler.field = [&](const QString &name, const QString &text) {
        if (name == QLatin1String("TMTPMI"))
            target = company->transportMean(text);
        else if (name == QLatin1String("TMLM"))
            item.setKey(text);
        else if (name == QLatin1String("TMANLM"))
            item.setTexts(text, item.offset(), item.offsetConstant());
        else if (name == QLatin1String("TMOFFS"))
            item.setTexts(item.quantity(), text, item.offsetConstant());
        else if (name == QLatin1String("TMOFFK"))
            item.setTexts(item.quantity(), item.offset(), text);
        return true;
    };
    handler.end = [&] {
        // A record whose TMTPMI names no loaded transport mean leaves target null and is passed
        // over without a log line.
        if (target && !item.key().isEmpty())
            target->addPackingItem(item);
        item.setKey(QString());
        target = nullptr;
    };
    const FieldMap filter{{QStringLiteral("TMKONZ"), konzValue(QStringLiteral("SL"))},
                          {QStringLiteral("TMFIRM"), firmValue(QStringLiteral("SL"))},
                          {QStringLiteral("TMTPMI"), QStringLiteral("*")},
                          {QStringLiteral("TMLM"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PTMSUB1"), filter, {"TMTPMI", "TMLM", "TMANLM", "TMOFFS", "TMOFFK"}, kShortTimeout,
                     handler);
}

// Loads the company's stock places. The new place is handed over at the end of its record and
// belongs to the company from then on.
bool TLSDataLoader::loadPLOSTAM()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    std::unique_ptr<StockPlace> place;
    RecordHandler handler;
    handler.start = [&] { place = std::make_unique<StockPlace>(); };
    handler.field = [&](const QString &name, const QString &text) {
        if (!place)
            return true;
        if (name == QLatin1String("LOORT")) {
            place->setKey(text);
            place->setLocation(text);
        } else if (name == QLatin1String("LOBER")) {
            // The key joins location and area with a blank: LOORT "A1" and LOBER "02" give "A1
            // 02". LOORT must come first, since it sets the whole key and would wipe out an area
            // already appended. loadPWPSTAM forms its keys in the same way.
            place->setKey(place->key() + QLatin1Char(' ') + text);
            place->setArea(text);
        } else if (name == QLatin1String("LOLTXT")) {
            place->setDescription(text);
        }
        return true;
    };
    handler.end = [&] {
        if (place)
            company->addStockPlace(place.release());
    };
    const FieldMap filter{{QStringLiteral("LOKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("LOFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("LOORT"), QStringLiteral("*")},
                          {QStringLiteral("LOBER"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PLOSTAM"), filter, {"LOORT", "LOBER", "LOLTXT"}, kShortTimeout, handler);
}

// Loads the quadrants, which must be there before waypoints, routes and via points, as those
// records name their quadrant and are dropped if it is not found.
bool TLSDataLoader::loadPQUSTAM()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    std::unique_ptr<Quadrant> quadrant;
    RecordHandler handler;
    handler.start = [&] {
        quadrant = std::make_unique<Quadrant>();
        quadrant->setState(TLSObject::Unchanged);
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (!quadrant)
            return true;
        if (name == QLatin1String("QUQU"))
            quadrant->setKey(text);
        else if (name == QLatin1String("QUBEZ"))
            quadrant->setDescription(text);
        else if (name == QLatin1String("QUBILD"))
            quadrant->setImage(text);
        return true;
    };
    handler.end = [&] {
        // The quadrant is offered with get and released only once the company has taken it. A
        // refused one, or one without a key, stays with the pointer and is deleted by the reset.
        if (quadrant && !quadrant->key().isEmpty() && company->addQuadrant(quadrant.get()))
            quadrant.release();
        quadrant.reset();
    };
    const FieldMap filter{{QStringLiteral("QUKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("QUFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("QUQU"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PQUSTAM"), filter, {"QUQU", "QUBEZ", "QUBILD"}, kShortTimeout, handler);
}

// Loads the waypoints into their quadrants. The values are collected over the record and the
// waypoint is placed only at its end, so QUQU may stand anywhere among the fields.
bool TLSDataLoader::loadPQUSUB1()
{
    Company *company = mStore->currentCompany();
    if (!company) {
        TLSLOG(DEBUG) << "loadPQUSUB1 ERROR Company is NULL";
        return false;
    }
    std::unique_ptr<Waypoint> waypoint;
    Quadrant *quadrant = nullptr;
    int x = 0;
    int y = 0;
    RecordHandler handler;
    handler.start = [&] {
        waypoint = std::make_unique<Waypoint>();
        waypoint->setState(TLSObject::Unchanged);
        quadrant = nullptr;
        x = 0;
        y = 0;
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (!waypoint)
            return true;
        if (name == QLatin1String("QUQU"))
            quadrant = company->quadrant(text);
        else if (name == QLatin1String("QUWP"))
            waypoint->setKey(text);
        else if (name == QLatin1String("QUSPID"))
            waypoint->setIntersectionPointId(text);
        else if (name == QLatin1String("QUARWP"))
            waypoint->setTypeFromCode(text);
        else if (name == QLatin1String("QUXKOO"))
            x = toInt(text);
        else if (name == QLatin1String("QUYKOO"))
            y = toInt(text);
        return true;
    };
    handler.end = [&] {
        // A record with an unknown quadrant or without a key is dropped here. The position is set
        // and the label updated before the waypoint goes to its quadrant; coordinates that are no
        // numbers count as 0.
        if (waypoint && quadrant && !waypoint->key().isEmpty()) {
            waypoint->moveTo(QPointF(x, y));
            waypoint->updateLabel();
            // Release follows only after a successful add; otherwise the reset deletes the refused
            // waypoint.
            if (quadrant->addWaypoint(waypoint.get()))
                waypoint.release();
        }
        waypoint.reset();
    };
    const FieldMap filter{{QStringLiteral("QUKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("QUFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("QUQU"), QStringLiteral("*")},
                          {QStringLiteral("QUWP"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PQUSUB1"), filter, {"QUQU", "QUWP", "QUSPID", "QUARWP", "QUXKOO", "QUYKOO"},
                     kPlacementTimeout, handler);
}

// Reads the same table twice: first the texts of the waypoints, then a parameter of the company.
// Only the first reading decides about success.
bool TLSDataLoader::loadPSCHLUE()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    const QHash<QString, QList<Waypoint *>> index = waypointIndex(company);
    QList<Waypoint *> listed;
    RecordHandler texts;
    texts.start = [&] { listed.clear(); };
    texts.field = [&](const QString &name, const QString &text) {
        if (name == QLatin1String("SLKEY")) {
            // SLKEY must come before the text fields, because those are written straight to the
            // waypoints listed here. A key without waypoints returns false, which skips the rest
            // of the record. A key present in several quadrants gets its texts in all of them.
            listed = index.value(text);
            return !listed.isEmpty();
        }
        if (name == QLatin1String("SLTXT2")) {
            for (Waypoint *waypoint : listed)
                waypoint->setDescription(text);
        } else if (name == QLatin1String("SLSTYP")) {
            for (Waypoint *waypoint : listed)
                waypoint->setValue(QStringLiteral("SLSTYP"), text);
        }
        return true;
    };
    texts.end = [&] { listed.clear(); };
    FieldMap filter{{QStringLiteral("SLKONZ"), konzValue(QStringLiteral("SL"))},
                    {QStringLiteral("SLKGRP"), firmValue(QStringLiteral("SL"))},
                    {QStringLiteral("SLID"), QStringLiteral("E120")},
                    {QStringLiteral("SLKEY"), QStringLiteral("*")}};
    if (!readTable(QStringLiteral("PSCHLUE"), filter, {"SLKEY", "SLTXT2", "SLSTYP"}, kShortTimeout, texts))
        return false;

    // The filter is used again with other codes: the texts are read under the "SL" pair, the
    // parameter under the company's own FSKONZ and FSFIRM. SLKEY keeps its "*" from above.
    filter.insert(QStringLiteral("SLKONZ"), konzValue(QString()));
    filter.insert(QStringLiteral("SLKGRP"), firmValue(QString()));
    filter.insert(QStringLiteral("SLID"), QStringLiteral("TLS-1"));
    RecordHandler parameters;
    parameters.field = [&](const QString &name, const QString &text) {
        // If several records come back, the last one wins.
        if (name == QLatin1String("SLFLD6"))
            company->setValue(QStringLiteral("Bytesggnf"), text);
        return true;
    };
    // The result is left unused on purpose of the flow: without the error test an error reads as
    // no records, and the waypoint texts already loaded stay valid without the parameter.
    readTable(QStringLiteral("PSCHLUE"), filter, {"SLFLD6"}, kShortTimeout, parameters, false);
    TLSLOG(DEBUG) << "loadPSCHLUE Bytesggnf :" << company->value(QStringLiteral("Bytesggnf")).toInt();
    return true;
}

// Loads routes and the transport means' entries on them from one table. A row without TSTPMI
// describes a route, a row with it an entry of that mean on a route. Each pair of waypoints is
// stored once in the quadrant; the row of the other direction becomes the reverse route of the
// stored one. A route's row has to come before the rows of its means, or these find no target.
bool TLSDataLoader::loadPTLSTRE()
{
    Company *company = mStore->currentCompany();
    if (!company) {
        TLSLOG(DEBUG) << "loadPTLSTRE ERROR Company is NULL";
        return false;
    }
    // The fields of a record are collected and applied at its end, so that a reply listing
    // them in another order gives the same model.
    struct Row
    {
        QHash<QString, QString> fields;
    } row;
    RecordHandler handler;
    handler.start = [&] { row.fields.clear(); };
    handler.field = [&](const QString &name, const QString &text) {
        // An unknown quadrant refuses the record before TSSID1 is stored, so the end handler can
        // recognise the refusal by the missing field.
        if (name == QLatin1String("TSSID1") && !company->quadrant(text))
            return false;
        row.fields.insert(name, text);
        return true;
    };
    handler.end = [&] {
        const QHash<QString, QString> f = row.fields;
        row.fields.clear();
        Quadrant *quadrant = company->quadrant(f.value(QStringLiteral("TSSID1")));
        // The second test is needed because a missing TSSID1 reads as the empty key, and the
        // lookup alone would then decide whether a refused row is used.
        if (!quadrant || !f.contains(QStringLiteral("TSSID1")))
            return;
        const QString fromKey = f.value(QStringLiteral("TSVWP"));
        const QString toKey = f.value(QStringLiteral("TSNWP"));
        Waypoint *from = quadrant->waypoint(fromKey);
        Waypoint *to = quadrant->waypoint(toKey);
        // Joined keys can coincide: waypoints "1" and "23" give "123", and so do "12" and "3". For
        // that reason the lookups below pass both keys separately.
        const QString key = fromKey + toKey;
        const QString meanKey = f.value(QStringLiteral("TSTPMI"));
        // Routes are told apart by the pair of their waypoints, never by the joined key alone.
        const auto rowName = [&] {
            return QStringLiteral("%1 -> %2%3 in quadrant %4")
                .arg(fromKey, toKey, meanKey.isEmpty() ? QString() : QStringLiteral(" (transport mean %1)").arg(meanKey),
                     quadrant->key());
        };
        if (!from || !to || key.isEmpty()) {
            TLSLOG(WARNING) << "loadPTLSTRE: the route row " << rowName()
                            << " is not loaded: a waypoint of it is missing in the quadrant.";
            return;
        }
        // Looks for the other direction. With A to B stored first, the row B to A finds it here
        // and is attached to it; for the row A to B itself nothing was found, so it was stored as
        // a route of its own.
        Route *opposite = quadrant->route(toKey, fromKey);
        if (meanKey.isEmpty()) {
            auto route = std::make_unique<Route>(quadrant);
            route->setState(TLSObject::Unchanged);
            route->setKey(key);
            const QString inactive = f.value(QStringLiteral("TSIAKZ"));
            // The field marks inactive routes, so the sense is turned round: empty or "0" means
            // active, any other text inactive.
            route->setActive(inactive.isEmpty() || inactive == QLatin1String("0"));
            route->setLength(routeLength(f.value(QStringLiteral("TSWSTR")), rowName));
            route->setDescription(f.value(QStringLiteral("TSBEM")));
            // A field the reply does not hold leaves the default in place. One that is present but
            // empty sets 0, since routeFactor counts text without a number as 0.
            if (f.contains(QStringLiteral("TSOFFS")))
                route->setOffset(routeFactor(f.value(QStringLiteral("TSOFFS")), "TSOFFS", route->offset(), rowName));
            if (f.contains(QStringLiteral("TSBEWE")))
                route->setRating(routeFactor(f.value(QStringLiteral("TSBEWE")), "TSBEWE", route->rating(), rowName));
            if (!opposite) {
                route->setWaypoints({from, to});
                // The quadrant owns the route only if it takes it. Until then the unique_ptr does,
                // so release stands in the successful branch alone.
                if (quadrant->addRoute(route.get())) {
                    route.release()->updatePen();
                } else {
                    TLSLOG(WARNING) << "loadPTLSTRE: the route row " << rowName()
                                    << " is not loaded: the quadrant holds that route already.";
                    quadrant->takeErrorMessage();
                    // The route was made with the quadrant as its parent, so it is taken out again
                    // before the unique_ptr deletes it.
                    route->removeFromParent();
                }
                return;
            }
            // The opposite direction is already stored: this row becomes its reverse route.
            // Entries that reached the reverse route before this row go over to the new one.
            Route *old = opposite->existingReverseRoute();
            // This reverse route can exist already, because a row of a transport mean reaches it
            // through reverseRoute below even when the row of that direction has not come yet.
            QList<TransportMean *> carried = old ? old->transportMeans() : QList<TransportMean *>();
            QList<std::shared_ptr<TransportMean>> kept;
            for (TransportMean *entry : carried) {
                // The entries are copied before createReverseFrom runs, so that nothing relies on
                // the old reverse route or its entries afterwards. The copied values are the ones
                // a transport mean's row sets.
                auto copy = std::make_shared<TransportMean>();
                copy->setKey(entry->key());
                copy->setState(entry->state());
                copy->setRating(entry->rating());
                copy->setOffset(entry->offset());
                copy->setComment(entry->comment());
                kept << copy;
            }
            // The route stays with the unique_ptr and is deleted at the return, so the reverse
            // route must not keep a pointer to it.
            opposite->createReverseFrom(route.get());
            for (const auto &copy : kept)
                opposite->reverseRoute()->addTransportMean(copy.get(), false);
            // The pen shows how many directions are active, so it is set again once the second
            // direction is known.
            opposite->updatePen();
            return;
        }
        // The entry lives on the stack for this one row; the route it is added to must take its
        // values and not its address.
        TransportMean entry;
        entry.setKey(meanKey);
        entry.setState(TLSObject::Unchanged);
        entry.setComment(f.value(QStringLiteral("TSBEM")));
        if (f.contains(QStringLiteral("TSOFFS")))
            entry.setOffset(routeFactor(f.value(QStringLiteral("TSOFFS")), "TSOFFS", entry.offset(), rowName));
        if (f.contains(QStringLiteral("TSBEWE")))
            entry.setRating(routeFactor(f.value(QStringLiteral("TSBEWE")), "TSBEWE", entry.rating(), rowName));
        // The direct route is tried first, then the reverse of the opposite one. With only A to B
        // stored, a row for B to A ends up at the reverse route of A to B.
        Route *target = quadrant->route(fromKey, toKey);
        if (!target && opposite)
            target = opposite->reverseRoute();
        if (!target) {
            TLSLOG(WARNING) << "loadPTLSTRE: the route row " << rowName() << " is not loaded: its route is missing.";
            return;
        }
        target->addTransportMean(&entry, false);
        if (opposite)
            opposite->updatePen();
    };
    const FieldMap filter{{QStringLiteral("TSKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("TSFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("TSSID1"), QStringLiteral("*")},
                          {QStringLiteral("TSVWP"), QStringLiteral("*")},
                          {QStringLiteral("TSNWP"), QStringLiteral("*")},
                          {QStringLiteral("TSTPMI"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PTLSTRE"), filter,
                     {"TSSID1", "TSSID2", "TSVWP", "TSNWP", "TSIAKZ", "TSWSTR", "TSTPMI", "TSBEM", "TSOFFS", "TSBEWE"},
                     kLongTimeout, handler);
}

// Adds the via points to routes that loadPTLSTRE has stored, one point per record. Records whose
// quadrant, waypoints or route are not found are passed over.
bool TLSDataLoader::loadPTLSUB1()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    Quadrant *quadrant = nullptr;
    Waypoint *from = nullptr;
    Waypoint *to = nullptr;
    Waypoint *via = nullptr;
    QString fromKey;
    QString toKey;
    QString number;
    RecordHandler handler;
    handler.start = [&] {
        quadrant = nullptr;
        from = to = via = nullptr;
        fromKey.clear();
        toKey.clear();
        number.clear();
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (name == QLatin1String("TSSID1")) {
            // The waypoints are looked up inside this quadrant, so TSSID1 has to come first;
            // fields before it are ignored.
            quadrant = company->quadrant(text);
            return quadrant != nullptr;
        }
        if (!quadrant)
            return true;
        if (name == QLatin1String("TSVWP")) {
            fromKey = text;
            from = quadrant->waypoint(text);
        } else if (name == QLatin1String("TSNWP")) {
            toKey = text;
            to = quadrant->waypoint(text);
        } else if (name == QLatin1String("TSVIAP")) {
            via = quadrant->waypoint(text);
            // An unknown via point leaves via null, and the end handler then drops the record.
            if (!via)
                return false;
            if (via->waypointType() != static_cast<int>(WaypointType::Graphics))
                TLSLOG(WARNING) << "Via point " << text << " of the route " << fromKey << toKey
                                << " is no graphics point; it is kept.";
        } else if (name == QLatin1String("TSTSNR")) {
            number = text;
        }
        return true;
    };
    handler.end = [&] {
        if (!quadrant || !from || !to || !via)
            return;
        // If the pair is stored the other way round, the via point belongs to the path of its
        // reverse route; otherwise it belongs to the stored route itself. The two directions can
        // thus have different paths.
        Route *stored = quadrant->route(toKey, fromKey);
        Route *change = nullptr;
        if (stored) {
            change = stored->reverseRoute();
        } else {
            stored = quadrant->route(fromKey, toKey);
            change = stored;
        }
        if (!stored)
            return;
        QList<Waypoint *> points = change->waypoints();
        if (!points.isEmpty()) {
            // The point goes in before the last waypoint, so the target stays at the end. From A,
            // B the via points V1 and V2 make A, V1, B and then A, V1, V2, B. The records must
            // therefore arrive in the order of travel. An empty list is left alone, as it has no
            // end point to insert before.
            points.insert(points.size() - 1, via);
            change->setWaypoints(points);
        }
        // The number is kept at the stored route even when the point went to its reverse; a later
        // record of either direction overwrites it.
        stored->setViaNumber(number);
        via = nullptr;
    };
    const FieldMap filter{{QStringLiteral("TSKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("TSFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("TSVWP"), QStringLiteral("*")},
                          {QStringLiteral("TSNWP"), QStringLiteral("*")},
                          {QStringLiteral("TSTSNR"), QStringLiteral("*")}};
    // Neither an error nor a broken reply makes this load fail: the routes stay usable with the
    // via points read so far, or with none.
    readTable(QStringLiteral("PTLSUB1"), filter, {"TSSID1", "TSVWP", "TSNWP", "TSVIAP", "TSTSNR"}, kLongTimeout, handler,
              false);
    return true;
}

// Assigns stock places with their shelves to waypoints. The fields build on one another, so they
// must come in the requested order: the waypoint first, then location, area, rack and finally the
// rack's positions.
bool TLSDataLoader::loadPWPSTAM()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    const QHash<QString, QList<Waypoint *>> index = waypointIndex(company);
    std::unique_ptr<StockPlace> fresh;
    StockPlace *place = nullptr;
    Shelf *rack = nullptr;
    QList<Waypoint *> listed;
    RecordHandler handler;
    handler.start = [&] {
        fresh = std::make_unique<StockPlace>();
        fresh->setState(TLSObject::Unchanged);
        // place points at the stock place being filled: the record's own at first, later perhaps
        // one that a waypoint already holds. Only the first kind belongs to fresh.
        place = fresh.get();
        rack = nullptr;
        listed.clear();
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (!place)
            return true;
        if (name == QLatin1String("WPWPID1"))
            return company->quadrant(text) != nullptr;
        if (name == QLatin1String("WPWP")) {
            listed = index.value(text);
            // For an unknown waypoint the list stays empty and the record is skipped, so the end
            // handler adds the place nowhere.
            return !listed.isEmpty();
        }
        if (name == QLatin1String("WPBILD")) {
            for (Waypoint *waypoint : listed)
                waypoint->setImage(text);
        } else if (name == QLatin1String("WPORT")) {
            place->setKey(text);
            place->setLocation(text);
        } else if (name == QLatin1String("WPBER")) {
            // The key has the form of loadPLOSTAM, location and area with a blank between. If a
            // listed waypoint already holds a place with this key, the record continues with that
            // one, so a further rack of the same place is added to it instead of to a new one.
            const QString key = place->key() + QLatin1Char(' ') + text;
            for (Waypoint *waypoint : listed) {
                if (StockPlace *held = waypoint->stockPlace(key))
                    place = held;
            }
            place->setKey(key);
            place->setArea(text);
        } else if (name == QLatin1String("WPREG")) {
            auto *shelf = new Shelf;
            shelf->setParent(place);
            shelf->setRack(toInt(text));
            // The key comes from the number and not from the text, so leading zeros vanish: "007"
            // becomes rack 7 with the key "7".
            shelf->setKey(QString::number(shelf->rack()));
            place->addShelf(shelf);
            // The shelf is handed to the place, and rack merely points at it for the two position
            // fields. They have to follow WPREG; without a shelf they are ignored.
            rack = shelf;
        } else if (name == QLatin1String("WPVHOR")) {
            if (rack)
                rack->setFromPosition(toInt(text));
        } else if (name == QLatin1String("WPNHOR")) {
            if (rack)
                rack->setToPosition(toInt(text));
        }
        return true;
    };
    handler.end = [&] {
        if (place) {
            for (Waypoint *waypoint : listed)
                waypoint->addStockPlace(place);
        }
        // The waypoints hold copies; the record's own stock place goes.
        fresh.reset();
        // place and rack may point into the stock place just deleted, so they are cleared along
        // with it.
        place = nullptr;
        listed.clear();
        rack = nullptr;
    };
    // Besides the company codes, four fields are narrowed to fixed values, so only the rows that
    // match all of them come back.
    const FieldMap filter{{QStringLiteral("WPKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("WPFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("WPTTLS"), QStringLiteral("1")},
                          {QStringLiteral("WPTRES"), QStringLiteral("0")},
                          {QStringLiteral("WPTCON"), QStringLiteral("0")},
                          {QStringLiteral("WPTYM"), QStringLiteral("0")},
                          {QStringLiteral("WPWP"), QStringLiteral("*")},
                          {QStringLiteral("WPORT"), QStringLiteral("*")},
                          {QStringLiteral("WPBER"), QStringLiteral("*")},
                          {QStringLiteral("WPREG"), QStringLiteral("*")},
                          {QStringLiteral("WPVHOR"), QStringLiteral("*")},
                          {QStringLiteral("WPNHOR"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PWPSTAM"), filter,
                     {"WPWPID1", "WPWP", "WPBILD", "WPORT", "WPBER", "WPREG", "WPVHOR", "WPNHOR"}, kLongTimeout,
                     handler);
}

// Adds the transport means to the waypoints that carry them. The waypoints are found by key across
// all quadrants, so one record can serve several.
bool TLSDataLoader::loadPWPSUB1()
{
    Company *company = mStore->currentCompany();
    if (!company)
        return false;
    const QHash<QString, QList<Waypoint *>> index = waypointIndex(company);
    std::unique_ptr<TransportMean> entry;
    QList<Waypoint *> listed;
    RecordHandler handler;
    handler.start = [&] {
        entry = std::make_unique<TransportMean>();
        entry->setState(TLSObject::Unchanged);
        listed.clear();
    };
    handler.field = [&](const QString &name, const QString &text) {
        if (!entry)
            return true;
        if (name == QLatin1String("WPWP")) {
            listed = index.value(text);
            return !listed.isEmpty();
        }
        if (name == QLatin1String("WPTPMI"))
            entry->setKey(text);
        else if (name == QLatin1String("WPUMKO"))
            entry->setTransshipConstant(toInt(text));
        else if (name == QLatin1String("WPGGNF"))
            entry->setGroupLimit(text == QLatin1String("1"));
        return true;
    };
    handler.end = [&] {
        if (entry && !entry->key().isEmpty()) {
            for (Waypoint *waypoint : listed)
                waypoint->addTransportMean(entry.get());
        }
        entry.reset();
        listed.clear();
    };
    const FieldMap filter{{QStringLiteral("WPKONZ"), konzValue(QStringLiteral("LT"))},
                          {QStringLiteral("WPFIRM"), firmValue(QStringLiteral("LT"))},
                          {QStringLiteral("WPWP"), QStringLiteral("*")},
                          {QStringLiteral("WPTPMI"), QStringLiteral("*")}};
    return readTable(QStringLiteral("PWPSUB1"), filter, {"WPWP", "WPTPMI", "WPUMKO", "WPGGNF"}, kShortTimeout, handler);
}
