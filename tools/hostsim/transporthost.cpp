/*
 * Plays several host programs over tables held in memory. The responder records each request and
 * picks the kind of answer; a normal one is built by answer(), which parses the XML and chooses by
 * program and function. Reads work on a copy of the tables, while writes check and change the
 * shared ones under the lock. The mutex is not recursive, so a method must release it before
 * calling another one that locks.
 */
#include "transporthost.h"

#include <QDomDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace ZavHostSim {

struct TransportHost::State
{
    mutable QMutex mutex;
    QHash<QString, QList<Row>> tables;
    Answer answer = Answer::Normal;
    QList<Answer> script;
    QList<QByteArray> requests;
    // The first entry that fits a write supplies the text. An entry whose match is empty fits
    // every write that names its table.
    struct Refusal
    {
        QString table;
        TransportHost::Row match;
        QString text;
    };
    QList<Refusal> refusals;
    // The pair the logon accepts; none while the user is empty.
    QString logonUser;
    QString logonPassword;
};

namespace {

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray hostError(const QString &text)
{
    // Unlike a refused write, this reply has no RETCODE element; it serves requests that could not
    // be carried out at all, and a failed logon.
    return "<Response><ERROR><TXT-USER>" + escaped(text) + "</TXT-USER></ERROR></Response>";
}

// A refused write: the return code and the error element both carry the text.
QByteArray refused(const QString &text)
{
    return "<Response><RETCODE>" + escaped(text) + "</RETCODE><ERROR><TXT-USER>" + escaped(text)
           + "</TXT-USER></ERROR></Response>";
}

const QByteArray kDone = "<Response><RETCODE></RETCODE></Response>";

// The fields argument decides both order and content: a field the row lacks still comes out, as an
// empty element, and row fields that were not asked for are left out.
QByteArray record(const QString &element, const TransportHost::Row &row, const QStringList &fields)
{
    QByteArray out = "<" + element.toUtf8() + ">";
    for (const QString &field : fields)
        out += "<" + field.toUtf8() + ">" + escaped(row.value(field)) + "</" + field.toUtf8() + ">";
    return out + "</" + element.toUtf8() + ">";
}

// All filters must hold for a row to be returned. Without an INPUT-REC there are no filters and
// every row matches; an unknown table gives a Response without records.
QByteArray tableRead(const QDomElement &request, const QHash<QString, QList<TransportHost::Row>> &tables)
{
    const QString table = request.firstChildElement(QStringLiteral("DBFILE")).text();
    QList<QPair<QString, QString>> filters;
    // A missing element yields a null element, whose first child is null again, so the loop simply
    // does not run.
    for (QDomElement f = request.firstChildElement(QStringLiteral("INPUT-REC")).firstChildElement(); !f.isNull();
         f = f.nextSiblingElement())
        filters << qMakePair(f.tagName(), f.text());
    QStringList fields;
    for (QDomElement f = request.firstChildElement(QStringLiteral("ResponseFilter")).firstChildElement(); !f.isNull();
         f = f.nextSiblingElement())
        fields << f.tagName();
    QByteArray out = "<Response>";
    for (const TransportHost::Row &row : tables.value(table)) {
        bool match = true;
        // A field the row lacks reads as an empty string, so an empty filter value matches it.
        for (const auto &filter : filters)
            match = match && (filter.second == QLatin1String("*") || row.value(filter.first) == filter.second);
        if (match)
            out += record(QStringLiteral("OUTPUT-RECORD"), row, fields);
    }
    return out + "</Response>";
}

QByteArray sqlRead(const QDomElement &request, const QHash<QString, QList<TransportHost::Row>> &tables)
{
    const QString statement = request.firstChildElement(QStringLiteral("SQLSTMT")).text();
    // For "SELECT QUQU, QUWP FROM PQUSUB1 WHERE QUKONZ='001'" the groups are "QUQU, QUWP",
    // "PQUSUB1" and "QUKONZ='001'". Keywords may be in either case and the statement may span
    // lines, but table and column names are looked up exactly as written.
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+(.*)\\s+FROM\\s+(\\w+)(?:\\s+WHERE\\s+(.*))?$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = select.match(statement);
    if (!m.hasMatch())
        return hostError(QStringLiteral("SQL statement not understood"));
    QStringList columns;
    for (const QString &column : m.captured(1).split(QLatin1Char(',')))
        columns << column.trimmed();
    const QString table = m.captured(2);
    // Without a WHERE part the third group is empty. Skipping empty parts then leaves no
    // conditions, so every row matches; an empty condition would count as not understood and match
    // nothing.
    const QStringList conditions = m.captured(3).split(QRegularExpression(QStringLiteral("\\s+AND\\s+"),
                                                                          QRegularExpression::CaseInsensitiveOption),
                                                       Qt::SkipEmptyParts);
    static const QRegularExpression literal(QStringLiteral("^\\s*(\\w+)\\s*=\\s*'([^']*)'\\s*$"));
    static const QRegularExpression pair(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(\\w+)\\s*$"));
    QByteArray out = "<Response>";
    for (const TransportHost::Row &row : tables.value(table)) {
        bool match = true;
        for (const QString &condition : conditions) {
            const QRegularExpressionMatch l = literal.match(condition);
            if (l.hasMatch()) {
                match = match && row.value(l.captured(1)) == l.captured(2);
                continue;
            }
            const QRegularExpressionMatch p = pair.match(condition);
            // A comparison with a field the row does not hold is passed over: "QUWP = WPWP" keeps
            // a row that has QUWP but no WPWP. This lets a join condition through, although only
            // one table is read.
            if (p.hasMatch() && row.contains(p.captured(1)) && row.contains(p.captured(2)))
                match = match && row.value(p.captured(1)) == row.value(p.captured(2));
            else if (!p.hasMatch())
                match = false; // a condition this host does not understand matches nothing
        }
        if (match)
            out += record(QStringLiteral("ROW"), row, columns);
    }
    return out + "</Response>";
}

// Only direct child elements become fields, and if a name occurs twice the last one counts.
TransportHost::Row fieldsOf(const QDomElement &record)
{
    TransportHost::Row row;
    for (QDomElement f = record.firstChildElement(); !f.isNull(); f = f.nextSiblingElement())
        row.insert(f.tagName(), f.text());
    return row;
}

// Tests only the fields named in values; further fields of the row do not matter, and a field the
// row lacks counts as empty. With no values at all the result is true. Only deletes pass wildcard
// as true; for the other callers "*" is an ordinary text.
bool holds(const TransportHost::Row &row, const TransportHost::Row &values, bool wildcard)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (wildcard && it.value() == QLatin1String("*"))
            continue;
        if (row.value(it.key()) != it.value())
            return false;
    }
    return true;
}

bool sameKey(const QString &table, const TransportHost::Row &a, const TransportHost::Row &b)
{
    const QStringList key = TransportHost::keyFields(table);
    // Without a key list two rows are the same only if they have the same fields with the same
    // values.
    if (key.isEmpty())
        return a == b;
    for (const QString &field : key)
        if (a.value(field) != b.value(field))
            return false;
    return true;
}

} // namespace

QStringList TransportHost::keyFields(const QString &table)
{
    // Inserts and updates both depend on these lists. Adding a table here changes its updates from
    // a search by unchanged values to a search by key, and its inserts from comparing whole rows
    // to comparing these fields.
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("PQUSTAM"), {"QUKONZ", "QUFIRM", "QUQU"}},
        {QStringLiteral("PQUSUB1"), {"QUKONZ", "QUFIRM", "QUQU", "QUWP"}},
        {QStringLiteral("PSCHLUE"), {"SLKONZ", "SLKGRP", "SLID", "SLKEY"}},
        {QStringLiteral("PWPSUB1"), {"WPKONZ", "WPFIRM", "WPWP", "WPWPID1", "WPTPMI"}},
        {QStringLiteral("PWPSTAM"), {"WPKONZ", "WPFIRM", "WPWP", "WPWPID1", "WPORT", "WPBER", "WPREG"}},
        {QStringLiteral("PTLSTRE"), {"TSKONZ", "TSFIRM", "TSVWP", "TSNWP", "TSTPMI"}},
        {QStringLiteral("PTLSUB1"), {"TSKONZ", "TSFIRM", "TSVWP", "TSNWP", "TSTSNR"}},
    };
    return keys.value(table);
}

TransportHost::TransportHost()
    : mState(std::make_shared<State>())
{
}

void TransportHost::setLogon(const QString &user, const QString &password)
{
    // One lock covers both values, so a logon request cannot see the new user with the old
    // password.
    QMutexLocker lock(&mState->mutex);
    mState->logonUser = user;
    mState->logonPassword = password;
}

void TransportHost::setRows(const QString &table, const QList<Row> &rows)
{
    QMutexLocker lock(&mState->mutex);
    mState->tables.insert(table, rows);
}

void TransportHost::addRow(const QString &table, const Row &row)
{
    QMutexLocker lock(&mState->mutex);
    // No key check here, unlike an insert by request: a fixture may hold rows with equal keys.
    mState->tables[table].append(row);
}

QList<TransportHost::Row> TransportHost::rows(const QString &table) const
{
    QMutexLocker lock(&mState->mutex);
    return mState->tables.value(table);
}

void TransportHost::clearTables()
{
    QMutexLocker lock(&mState->mutex);
    // Refusals, recorded requests, the logon and the answer settings stay as they are.
    mState->tables.clear();
}

void TransportHost::refuseWrites(const QString &table, const Row &match, const QString &text)
{
    QMutexLocker lock(&mState->mutex);
    mState->refusals.append(State::Refusal{table, match, text});
}

void TransportHost::clearRefusals()
{
    QMutexLocker lock(&mState->mutex);
    mState->refusals.clear();
}

void TransportHost::setAnswer(Answer answer)
{
    QMutexLocker lock(&mState->mutex);
    mState->answer = answer;
}

void TransportHost::setScript(const QList<Answer> &answers)
{
    QMutexLocker lock(&mState->mutex);
    // Replaces what is left of an earlier script; an empty list ends it at once.
    mState->script = answers;
}

QList<QByteArray> TransportHost::requests() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->requests;
}

int TransportHost::requestCount() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->requests.size();
}

void TransportHost::clearRequests()
{
    QMutexLocker lock(&mState->mutex);
    mState->requests.clear();
}

QByteArray TransportHost::answer(const QByteArray &document) const
{
    QDomDocument doc;
    if (!doc.setContent(document))
        return hostError(QStringLiteral("Request is no XML document"));
    // The name of the root element is not checked. Without a Request child the program name is
    // empty, and the reply is the unknown program error.
    const QDomElement request = doc.documentElement().firstChildElement(QStringLiteral("Request"));
    const QString program = request.attribute(QStringLiteral("pgm"));
    const QString function = request.attribute(QStringLiteral("func"));
    const bool insert = program == QLatin1String("LGPGM2715") && function == QLatin1String("WRITEPGM");
    const bool update = program == QLatin1String("LGPGM2712") && function == QLatin1String("UPDPGM");
    const bool remove = program == QLatin1String("LGPGM2716") && function == QLatin1String("DELPGM");
    // Must come before any lock is taken here, because write() locks the mutex itself.
    if (insert || update || remove)
        return write(request, insert ? 'I' : update ? 'U' : 'D');
    QHash<QString, QList<Row>> tables;
    {
        // The copy shares its data until one side changes, so it costs little, and the reads below
        // run without holding up other threads.
        QMutexLocker lock(&mState->mutex);
        tables = mState->tables;
    }
    if (program == QLatin1String("LGPGM2727") && function == QLatin1String("CHKULOGIN")) {
        const QDomElement parm = request.firstChildElement(QStringLiteral("PARM"));
        const QString user = parm.firstChildElement(QStringLiteral("USER")).text();
        const QString password = parm.firstChildElement(QStringLiteral("PASS")).text();
        QMutexLocker lock(&mState->mutex);
        // The test for an empty user matters: before setLogon both stored values are empty, and a
        // request with empty or missing USER and PASS would otherwise be accepted.
        if (!mState->logonUser.isEmpty() && user == mState->logonUser && password == mState->logonPassword)
            return "<Response></Response>";
        return hostError(QStringLiteral("USER OR PASSWORD WRONG"));
    }
    if (program == QLatin1String("LGPGM2711") && function == QLatin1String("GETTABDATA"))
        return tableRead(request, tables);
    if (program == QLatin1String("LGPGM8206") && function == QLatin1String("SQLREQUEST"))
        return sqlRead(request, tables);
    return hostError(QStringLiteral("UNKNOWN PROGRAM ") + program);
}

QByteArray TransportHost::write(const QDomElement &request, char kind) const
{
    const QString file = request.firstChildElement(QStringLiteral("DBFILE")).text();
    const QDomElement data = request.firstChildElement(QStringLiteral("DATA"));
    // Handed over before the lock below is taken, since writeRecords() takes it itself.
    if (kind == 'I' && !data.isNull())
        return writeRecords(file, data.text());
    // An insert has its record one level deeper, inside INPUT-TAB; updates and deletes have
    // INPUT-REC directly under the request.
    QDomElement record = request.firstChildElement(kind == 'I' ? QStringLiteral("INPUT-TAB")
                                                               : QStringLiteral("INPUT-REC"));
    if (kind == 'I')
        record = record.firstChildElement(QStringLiteral("INPUT-REC"));
    if (file.isEmpty() || record.isNull())
        return hostError(QStringLiteral("NO TABLE OR NO RECORD GIVEN"));
    const Row values = fieldsOf(record);
    const QList<QPair<QString, int>> layout = recordLayout(file);
    // Runs only for a table with a fixed layout. It checks the names, not the widths, and one
    // unknown name refuses the whole write.
    for (auto it = values.constBegin(); !layout.isEmpty() && it != values.constEnd(); ++it) {
        const bool known = std::any_of(layout.cbegin(), layout.cend(),
                                       [&](const QPair<QString, int> &f) { return f.first == it.key(); });
        if (!known)
            return refused(QStringLiteral("FIELD ") + it.key() + QStringLiteral(" NOT IN ") + file);
    }
    // The logical file over the rack table reaches the same rows.
    const QString table = file == QLatin1String("PWPSTAML4") ? QStringLiteral("PWPSTAM") : file;

    QMutexLocker lock(&mState->mutex);
    // Compared with the file name as the request gave it, not with the table it stands for. This
    // comes before the key check and the search, so the chosen text is returned even if the row is
    // taken or missing.
    for (const State::Refusal &refusal : mState->refusals)
        if (refusal.table == file && holds(values, refusal.match, false))
            return refused(refusal.text);
    // Creates the table if it does not exist yet, so a first insert needs no setup. The reference
    // is valid only while the lock is held.
    QList<Row> &rows = mState->tables[table];
    if (kind == 'D') {
        const int before = rows.size();
        // With five rows of which two match, three remain and the reply says "2 RECORDS
        // ALTOGETHER". No match is still a success, with a count of 0. An INPUT-REC without fields
        // matches every row.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row &row) { return holds(row, values, true); }),
                   rows.end());
        return "<Response><RETCODE></RETCODE><ERROR><TXT-USER>" + QByteArray::number(before - rows.size())
               + " RECORDS ALTOGETHER</TXT-USER></ERROR></Response>";
    }
    if (kind == 'I') {
        for (const Row &row : rows)
            if (sameKey(table, row, values))
                return refused(QStringLiteral("RECORD ALREADY EXISTS IN ") + table);
        rows.append(values);
        return kDone;
    }
    // The update list: names of 10 characters each.
    const QString list = request.firstChildElement(QStringLiteral("UPDFLD-REC")).text();
    QStringList updatable;
    // "WPORT     WPBER     " gives WPORT at 0 and WPBER at 10. The last name may come without its
    // padding, since mid() returns what is left.
    for (int at = 0; at < list.size(); at += 10) {
        const QString name = list.mid(at, 10).trimmed();
        if (!name.isEmpty())
            updatable << name;
    }
    const QStringList key = keyFields(table);
    Row identity = values; // without a key list: every value that is not to be changed
    // The new values must not take part in the search. For a PTPSTRE update with TSVWP "W1" and a
    // new TSBEM, where TSBEM is listed, the search uses TSVWP alone; with TSBEM it would miss the
    // row that still has the old text.
    for (const QString &name : updatable)
        identity.remove(name);
    int changed = 0;
    for (Row &row : rows) {
        if (key.isEmpty() ? !holds(row, identity, false) : !sameKey(table, row, values))
            continue;
        // Key fields keep their value even when listed, so an update cannot turn one row into
        // another. A listed name that INPUT-REC does not carry is left alone.
        for (const QString &name : updatable)
            if (values.contains(name) && !key.contains(name))
                row.insert(name, values.value(name));
        // Counts the rows found, not the values that differ: writing the same values again is a
        // success.
        ++changed;
    }
    if (changed == 0)
        return refused(QStringLiteral("RECORD NOT FOUND IN ") + table);
    return kDone;
}

QList<QPair<QString, int>> TransportHost::recordLayout(const QString &table)
{
    if (table != QLatin1String("PTPSTRE"))
        return {};
    // Order and widths fix where each field starts: TSVWP begins at 3 + 3 + 5 + 1 = 12, and a
    // whole record takes 156 characters. Changing one width moves all fields after it.
    return {{"TSKONZ", 3},  {"TSFIRM", 3},  {"TSTPMI", 5},  {"TSIAKZ", 1},  {"TSVWP", 10},  {"TSNWP", 10},
            {"TSWPKT", 7},  {"TSWSTR", 10}, {"TSBEWE", 5},  {"TSOFFS", 5},  {"TSSID1", 4},  {"TSSID2", 10},
            {"TSUMPK", 10}, {"TSBEM", 25},  {"TSTTLS", 1},  {"TSTRES", 1},  {"TSTCON", 1},  {"TSTYM", 1},
            {"TSAUSR", 10}, {"TSABS", 10},  {"TSAPGM", 10}, {"TSAJH", 2},   {"TSAJA", 2},   {"TSAMO", 2},
            {"TSATA", 2},   {"TSASTD", 2},  {"TSAMIN", 2},  {"TSASEK", 2}};
}

QByteArray TransportHost::writeRecords(const QString &table, const QString &data) const
{
    const QList<QPair<QString, int>> layout = recordLayout(table);
    int width = 0;
    for (const auto &field : layout)
        width += field.second;
    // The test for zero comes first because a table without a layout would otherwise cause a
    // division by zero. For PTPSTRE 312 characters make two records, 300 are refused, and an empty
    // value passes but adds nothing.
    if (width == 0 || data.size() % width != 0)
        return refused(QStringLiteral("DATA DOES NOT MATCH THE RECORDS OF ") + table);
    QList<Row> records;
    for (int at = 0; at < data.size(); at += width) {
        Row row;
        int offset = at;
        for (const auto &field : layout) {
            // Removes the padding, so the stored values compare equal to unpadded filter texts. In
            // the second record, which starts at 156, TSVWP is read from 168.
            row.insert(field.first, data.mid(offset, field.second).trimmed());
            offset += field.second;
        }
        records << row;
    }
    QMutexLocker lock(&mState->mutex);
    // All records are checked before the first is stored, so one refused record keeps the whole
    // batch out.
    for (const State::Refusal &refusal : mState->refusals)
        for (const Row &row : records)
            if (refusal.table == table && holds(row, refusal.match, false))
                return refused(refusal.text);
    // Appended without a key check: a record that is already there is stored a second time.
    mState->tables[table] += records;
    return kDone;
}

ReplyResponder TransportHost::replyResponder() const
{
    std::shared_ptr<State> state = mState;
    // The copy shares the same State, so the responder sees later changes to the tables and does
    // not depend on the lifetime of this object.
    TransportHost self = *this;
    return [state, self](const Telegram &telegram) -> Reply {
        // The inner block frees the mutex before answer() runs; answer() locks it again and would
        // otherwise wait forever.
        Answer answer;
        {
            QMutexLocker lock(&state->mutex);
            state->requests << telegram.payload;
            // With the script {Error, Empty} the first request gets Error, the second Empty, and
            // the third the standing answer. Scripted entries are used up whatever the request
            // asks for.
            answer = state->script.isEmpty() ? state->answer : state->script.takeFirst();
        }
        switch (answer) {
        case Answer::Silent:
            return Reply{{}, false};
        case Answer::Error:
            // Like Silent this carries no payload; only the flag tells the dropped connection from
            // mere silence.
            return Reply{{}, true};
        case Answer::Empty:
            // One payload of zero length, in contrast to the empty list of Silent.
            return Reply{{QByteArray()}, false};
        case Answer::Broken:
            // Ends inside an open element, so an XML parser must reject it.
            return Reply{{"<Response><OUTPUT-RECORD><QUQU>Q0"}, false};
        case Answer::Normal:
            break;
        }
        return Reply{{self.answer(telegram.payload)}, false};
    };
}

} // namespace ZavHostSim
