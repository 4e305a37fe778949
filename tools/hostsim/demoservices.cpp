/*
 * Runs several simulated hosts on ports the system picks and puts one front before them on the
 * port the caller knows. load has to succeed before start, which hands the tables, print jobs and
 * logon data to the hosts, starts them and only then tells the front their ports. The front and
 * the rotary table live in a thread of their own and are started and deleted by blocking calls
 * into it. HTTP requests arrive at httpAnswer, which draws a tile or reads a page from the folder.
 * stop takes the front down before the hosts behind it.
 */
#include "demoservices.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>

namespace ZavHostSim {

namespace {

// Tiles of the demo's map: zoom levels it draws.
constexpr int kMaxZoom = 19;

// The flag tells a file that cannot be read from an empty one, as both give empty bytes.
QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// A plain text search, not an XML parse: entities stay as written and a tag with attributes is not
// found. For USER in "<USER>demo</USER>" the start is 0 and the end 10, so 4 bytes from 6 are
// taken. A missing tag gives a null string.
QString tagValue(const QByteArray &payload, const char *tag)
{
    const QByteArray open = QByteArray("<") + tag + '>';
    const QByteArray close = QByteArray("</") + tag + '>';
    const int start = payload.indexOf(open);
    const int end = payload.indexOf(close, start);
    if (start < 0 || end < 0)
        return QString();
    return QString::fromUtf8(payload.mid(start + open.size(), end - start - open.size()));
}

} // namespace

DemoServices::DemoServices(const QString &folder, QObject *parent)
    : QObject(parent), mFolder(folder), mDemo(folder), mTableHost([] {
          Options options;
          options.family = Family::Envelope;
          options.envelope.jobType = QStringLiteral("CLD");
          return options;
      }())
{
    // With this as context the signal is emitted in this object's thread, even if the session host
    // reports the logon from another one.
    connect(&mSession, &SessionHost::loginReceived, this,
            [this](const LoginRecord &record) { emit logon(record.userName.trimmed(), record.sessionId.trimmed()); });
}

// The front's thread has to end and the hosts have to stop while the members their answers use
// still exist.
DemoServices::~DemoServices()
{
    stop();
}

// Stops at the first part that fails and leaves its message in error, which must not be null.
bool DemoServices::load(QString *error)
{
    if (!mDemo.load(error))
        return false;
    const QString tables = QDir(mFolder).filePath(QStringLiteral("transport/network.xml"));
    if (!readTables(tables, &mTables, error))
        return false;
    // The jobs are only tested here, so that a bad file shows at loading; start reads them again.
    for (const QByteArray &job : printJobs()) {
        if (!job.contains("<PRTJOB>") || !job.contains("</SETTINGS>")) {
            *error = QStringLiteral("A print job of %1 has no PRTJOB settings").arg(QDir(mFolder).filePath(QStringLiteral("print")));
            return false;
        }
    }
    return true;
}

void DemoServices::setFileFolder(const QString &folder)
{
    mFileFolder = folder;
}

// The user is put into the form the logon check compares with, trimmed and in upper case. The
// password is kept exactly as given. Call this before start, which copies both.
void DemoServices::setTransportLogon(const QString &user, const QString &password)
{
    mTransportUser = user.trimmed().toUpper();
    mTransportPassword = password;
}

bool DemoServices::readTables(const QString &path, TransportHost *host, QString *error)
{
    QFile file(path);
    QDomDocument document;
    QString message;
    int line = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!document.setContent(&file, &message, &line)) {
        *error = QStringLiteral("%1, line %2: %3").arg(path).arg(line).arg(message);
        return false;
    }
    // The old tables go only once the new file has been parsed, so an unreadable or malformed file
    // leaves them in place. A nameless table further down fails after the tables before it were
    // set.
    host->clearTables();
    for (QDomElement table = document.documentElement().firstChildElement(QStringLiteral("Table")); !table.isNull();
         table = table.nextSiblingElement(QStringLiteral("Table"))) {
        const QString name = table.attribute(QStringLiteral("name")).trimmed();
        if (name.isEmpty()) {
            *error = QStringLiteral("%1, line %2: a table without name").arg(path).arg(table.lineNumber());
            return false;
        }
        QList<TransportHost::Row> rows;
        for (QDomElement row = table.firstChildElement(QStringLiteral("Row")); !row.isNull();
             row = row.nextSiblingElement(QStringLiteral("Row"))) {
            TransportHost::Row values;
            const QDomNamedNodeMap attributes = row.attributes();
            // Each attribute of a row becomes a column, with the attribute's name as the key.
            for (int i = 0; i < attributes.count(); ++i) {
                const QDomAttr attribute = attributes.item(i).toAttr();
                values.insert(attribute.name(), attribute.value());
            }
            rows << values;
        }
        // Adds to the rows already there, so several Table elements of one name make up one table.
        host->setRows(name, host->rows(name) + rows);
    }
    return true;
}

QList<QByteArray> DemoServices::printJobs() const
{
    QList<QByteArray> jobs;
    const QDir dir(QDir(mFolder).filePath(QStringLiteral("print")));
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        bool ok = false;
        QByteArray job = readFile(dir.filePath(name), &ok);
        if (!ok)
            continue;
        // The file may open with a declaration and comments for the reader; the host sends the
        // job document behind them.
        for (;;) {
            // Each round takes off one declaration or comment. A file with a declaration and one
            // comment needs two rounds, and the third finds neither and ends the loop. An opening
            // without its end also stops it and leaves the text as it is.
            job = job.trimmed();
            const QByteArray end = job.startsWith("<?") ? QByteArray("?>") : job.startsWith("<!--") ? QByteArray("-->")
                                                                                                  : QByteArray();
            const int at = end.isEmpty() ? -1 : job.indexOf(end);
            if (at < 0)
                break;
            job = job.mid(at + end.size());
        }
        jobs << job;
    }
    return jobs;
}

QByteArray DemoServices::tile(int z, int x, int y)
{
    // Zoom z has 2^z tiles each way, so at zoom 2 both x and y run from 0 to 3. The zoom is tested
    // first, which keeps the shift within an int.
    if (z < 0 || z > kMaxZoom || x < 0 || y < 0 || (z < 31 && (x >= (1 << z) || y >= (1 << z))))
        return QByteArray();
    QImage image(256, 256, QImage::Format_RGB32);
    // Land in two shades, a grid of streets every 64 pixels, a river across some tiles and the
    // tile's border: enough to see the map move and zoom.
    image.fill((x + y) % 2 ? QColor(0xe8, 0xee, 0xd8) : QColor(0xee, 0xec, 0xe2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 6));
    for (int i = 32; i < 256; i += 64) {
        painter.drawLine(0, i, 256, i);
        painter.drawLine(i, 0, i, 256);
    }
    painter.setPen(QPen(QColor(0xf2, 0xc9, 0x4c), 10));
    painter.drawLine(0, 160, 256, 160);
    // Picks every third tile of a row: in row 1 these are x = 1, 4, 7, since 1 + 2 * 1 = 3.
    if ((x + 2 * y) % 3 == 0) {
        painter.setPen(QPen(QColor(0xa8, 0xc8, 0xe8), 18));
        painter.drawLine(0, 40, 256, 220);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd4, 0xc4, 0xb4));
    // The places follow from the tile numbers alone, so a tile looks the same each time it is
    // drawn. Steps of 64 plus 42 put the houses between the streets at 32, 96, 160 and 224, and
    // the last one ends at 250, inside the tile.
    for (int i = 0; i < 4; ++i) {
        const int bx = ((x * 37 + y * 11 + i * 53) % 4) * 64 + 42;
        const int by = ((x * 13 + y * 29 + i * 17) % 4) * 64 + 42;
        painter.drawRect(bx, by, 16, 14);
    }
    painter.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, 255, 255);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Reads the trace file anew, drops the rows outside the asked times, levels or text, sorts the
// rest by time and writes them as HTML. A file that cannot be read gives no rows.
QByteArray DemoServices::traceRows(const QString &query) const
{
    const QUrlQuery items(query);
    const QString format = QStringLiteral("yyyyMMdd_hhmmss");
    // A missing or malformed time gives an invalid date, which leaves that side of the window
    // open.
    const QDateTime from = QDateTime::fromString(items.queryItemValue(QStringLiteral("from")), format);
    const QDateTime to = QDateTime::fromString(items.queryItemValue(QStringLiteral("to")), format);
    bool levelsOk = false;
    int levels = items.queryItemValue(QStringLiteral("loglevel")).toInt(&levelsOk);
    // The level is a sum of the bits below: 12 asks for ERROR (4) and WARNING (8). Without a
    // usable number all six bits are set, 63.
    if (!levelsOk || levels <= 0)
        levels = 63;
    const QString text = items.queryItemValue(QStringLiteral("filtertext"));
    const bool descending = items.queryItemValue(QStringLiteral("sort")) == QLatin1String("desc");
    static const QHash<QString, int> levelBits{{QStringLiteral("NOTICE"), 1},  {QStringLiteral("FATAL"), 2},
                                              {QStringLiteral("ERROR"), 4},   {QStringLiteral("WARNING"), 8},
                                              {QStringLiteral("INFO"), 16},   {QStringLiteral("DEBUG"), 32}};
    bool ok = false;
    const QByteArray file = readFile(QDir(mFolder).filePath(QStringLiteral("monitor/trace.txt")), &ok);
    struct Row
    {
        QDateTime time;
        QStringList cells;
    };
    QList<Row> rows;
    for (const QByteArray &line : file.split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = entry.split(QLatin1Char('|'));
        bool minutesOk = false;
        // The first field is an age in minutes before the host's start, so 5 means five minutes
        // before it. Lines without exactly four fields or with no number there are passed over.
        const int minutes = fields.value(0).toInt(&minutesOk);
        if (fields.size() != 4 || !minutesOk)
            continue;
        // Whole seconds, as the trace shows them: a row stamped with a window's end is in it.
        QDateTime time = mStarted.addSecs(-60LL * minutes);
        time.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
        if ((from.isValid() && time < from) || (to.isValid() && time > to))
            continue;
        // A level name that is not in the table has the value 0 and so is dropped under every
        // mask.
        if (!(levelBits.value(fields.at(1).trimmed().toUpper()) & levels))
            continue;
        // The search covers the level and the two fields after it, but not the minutes, which the
        // page does not show.
        if (!text.isEmpty() && !entry.section(QLatin1Char('|'), 1).contains(text, Qt::CaseInsensitive))
            continue;
        rows.append({time, fields.mid(1)});
    }
    // The stable sort keeps rows of the same second in file order, in both directions.
    std::stable_sort(rows.begin(), rows.end(), [descending](const Row &a, const Row &b) {
        return descending ? a.time > b.time : a.time < b.time;
    });
    QByteArray html;
    for (const Row &row : rows) {
        html += "<tr><td>" + row.time.toString(QStringLiteral("dd.MM.yyyy")).toUtf8() + "</td><td>"
                + row.time.toString(QStringLiteral("HH:mm:ss")).toUtf8() + "</td>";
        for (const QString &cell : row.cells)
            html += "<td>" + cell.trimmed().toHtmlEscaped().toUtf8() + "</td>";
        html += "</tr>\n";
    }
    return html;
}

bool DemoServices::httpAnswer(const QString &path, const QString &query, QByteArray *body,
                              QByteArray *contentType) const
{
    // The digit limits keep the numbers within an int; a longer one does not match and is treated
    // as any other path.
    static const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));
    const QRegularExpressionMatch match = tilePath.match(path);
    if (match.hasMatch()) {
        *body = tile(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        *contentType = "image/png";
        return !body->isEmpty();
    }
    // The monitor's navigation and pages: files of "monitor/", "@DEMO_HTTP@" replaced.
    QString name;
    if (path == QLatin1String("/navigation"))
        name = QStringLiteral("navigation.xml");
    else if (path.startsWith(QLatin1String("/monitor/")))
        name = path.mid(int(qstrlen("/monitor/")));
    // Only names directly in the folder are served: "/monitor/a/b.html" gives "a/b.html" and is
    // refused here, as is a path that set no name.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return false;
    bool ok = false;
    QByteArray text = readFile(QDir(mFolder).filePath(QStringLiteral("monitor/") + name), &ok);
    if (!ok)
        return false;
    text.replace("@DEMO_HTTP@", QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(port()));
    // The rows are built only for a page that asks for them. They go in after the address was
    // replaced, so the same placeholder inside trace text stays as written.
    if (text.contains("@TRACE_ROWS@"))
        text.replace("@TRACE_ROWS@", traceRows(query));
    *body = text;
    *contentType = name.endsWith(QLatin1String(".xml")) ? "application/xml; charset=utf-8" : "text/html; charset=utf-8";
    return true;
}

// Needs load, the file folder and the transport logon set before, as their values are taken over
// here. After a false return stop still has to run, as parts may already be up; the destructor
// does this too.
bool DemoServices::start(quint16 port)
{
    mDemo.install(&mSession);
    mSession.screenHost()->simulator()->setHttpFolder(mFileFolder);
    const DemoServices *self = this;
    mSession.screenHost()->simulator()->setHttpResponder(
        [self](const QString &path, const QString &query, QByteArray *body, QByteArray *contentType) {
            return self->httpAnswer(path, query, body, contentType);
        });
    // The job files are read once per start, so a changed job is seen after the next one.
    mOutq.setJobsAfterLogon(printJobs());
    // The print manager's settings ask which print managers the host has: the demo has one. The
    // question is no logon of a print manager and leaves the jobs for the first real one.
    mOutq.setLookupReply(OutqHost::LookupReply::Payload, OutqHost::lookupAnswer({{"DEMO", "Demo print manager"}}));
    const ReplyResponder tables = mTables.replyResponder();
    // The responder gets its own copies, so it does not reach into this object when a telegram
    // comes in.
    const QString user = mTransportUser;
    const QString password = mTransportPassword;
    mTableHost.setReplyResponder([tables, user, password](const Telegram &telegram) -> Reply {
        // The start centre's update check: the demo offers no update of any program, and says so
        // as the host does.
        if (telegram.payload.contains("pgm=\"LGPGM2710\"") && telegram.payload.contains("func=\"GETUPDINFO\""))
            return Reply{{"<Response><ERROR><TXT-ENU>No update is available.</TXT-ENU>"
                          "<TXT-USER>No update is available.</TXT-USER></ERROR></Response>"},
                         false};
        // Telegrams that are no logon check go to the tables. The check compares the user in upper
        // case and the password exactly.
        if (!telegram.payload.contains("CHKULOGIN"))
            return tables(telegram);
        if (tagValue(telegram.payload, "USER").trimmed().toUpper() == user && tagValue(telegram.payload, "PASS") == password)
            return Reply{{"<Response></Response>"}, false};
        return Reply{{"<Response><ERROR><TXT-USER>The user or the password is wrong.</TXT-USER></ERROR></Response>"}, false};
    });
    // These ports are free ones the system picks, so the hosts must be listening before the front
    // can be given them.
    if (!mSession.start(0, true) || !mOutq.start(0) || !mTableHost.start(0, true))
        return false;
    // Keep-alives keep the print manager's watchdog from reconnecting.
    mOutq.setKeepAliveInterval(20000);
    // The rotary table shares the front's thread.
    mRotary = new DemoRotaryTable;
    // Created without a parent, because Qt does not move an object that has one to another thread.
    mFront = new DemoFront;
    mFront->setBackend(DemoFront::Route::Session, mSession.port());
    mFront->setBackend(DemoFront::Route::OutputQueue, mOutq.port());
    mFront->setBackend(DemoFront::Route::Tables, mTableHost.port());
    mFrontThread = new QThread;
    mFrontThread->setObjectName(QStringLiteral("demofront"));
    mFront->moveToThread(mFrontThread);
    mRotary->moveToThread(mFrontThread);
    mFrontThread->start();
    bool listening = false;
    DemoFront *front = mFront;
    DemoRotaryTable *rotary = mRotary;
    quint16 bound = 0;
    quint16 rotaryPort = 0;
    // The sockets have to be opened in the thread that serves them. The call waits for the lambda,
    // which is why it may write to locals of this method; made from the front's own thread it
    // would wait for itself.
    QMetaObject::invokeMethod(
        front,
        [front, rotary, port, &listening, &bound, &rotaryPort] {
            // The rotary table starts only when the front is listening, and one of them failing
            // makes the whole start fail.
            listening = front->start(port) && rotary->start(0);
            bound = front->port();
            rotaryPort = rotary->port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        return false;
    mPort = bound;
    // The screens can name these ports only now, since they are not known before both servers
    // listen.
    mDemo.setValue(QStringLiteral("ROTARY_PORT"), QString::number(rotaryPort));
    mDemo.setHttpBase(QStringLiteral("http://127.0.0.1:%1").arg(mPort));
    return true;
}

// Can be called again or after a failed start: the front part is skipped when there is no thread.
void DemoServices::stop()
{
    if (mFrontThread) {
        DemoFront *front = mFront;
        DemoRotaryTable *rotary = mRotary;
        // Objects with sockets must be deleted in the thread they live in, and the event loop must
        // still run to do it, so this comes before quit.
        QMetaObject::invokeMethod(
            front,
            [front, rotary] {
                delete front;
                delete rotary;
            },
            Qt::BlockingQueuedConnection);
        mRotary = nullptr;
        mFrontThread->quit();
        // quit only asks the event loop to end; the thread must have finished before its QThread
        // is deleted.
        mFrontThread->wait();
        delete mFrontThread;
        mFrontThread = nullptr;
        mFront = nullptr;
        mPort = 0;
    }
    // Outside the condition, because the hosts may run without a front when start failed between
    // the two.
    mSession.stop();
    mOutq.stop();
    mTableHost.stop();
}

// 0 until start has succeeded, and again after stop.
quint16 DemoServices::port() const
{
    return mPort;
}

DemoHost *DemoServices::demoHost()
{
    return &mDemo;
}

// Null before start and after stop. The table lives in the front's thread, so calls from elsewhere
// have to go through that thread.
DemoRotaryTable *DemoServices::rotaryTable()
{
    return mRotary;
}

SessionHost *DemoServices::sessionHost()
{
    return &mSession;
}

OutqHost *DemoServices::outqHost()
{
    return &mOutq;
}

// The table rows and their answers; the network side that serves them is tableHost().
TransportHost *DemoServices::transportHost()
{
    return &mTables;
}

HostSimulator *DemoServices::tableHost()
{
    return &mTableHost;
}

} // namespace ZavHostSim
