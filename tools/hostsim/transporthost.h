#pragma once
// The host programs of the transport control in the host simulator, over a small table fixture:
// "LGPGM2711" (GETTABDATA) returns the rows of a table that match the request's INPUT-REC
// filters ("*" matches anything), with the fields of its ResponseFilter in the requested order;
// "LGPGM8206" (SQLREQUEST) answers a "SELECT columns FROM table WHERE ..." statement whose
// conditions are column='text' comparisons (a column=column comparison is checked where a row
// holds both). The write programs change the fixture: "LGPGM2715" (WRITEPGM) inserts the row of
// INPUT-TAB/INPUT-REC and refuses one whose key is taken; "LGPGM2712" (UPDPGM) finds the row by
// the table's key fields and sets the fields of UPDFLD-REC that INPUT-REC carries; "LGPGM2716"
// (DELPGM) removes every row that matches INPUT-REC ("*" matches anything; "PWPSTAML4" is the
// logical file over "PWPSTAM") and reports "n RECORDS ALTOGETHER" in its ERROR element, as the
// host does. Inserts into the route-matrix table "PTPSTRE" come as fixed-width records in one DATA
// value. Every write is answered with a RETCODE element, empty when the write was done. Chosen
// writes can be refused with a text of the test's own. For tests it can instead
// answer with an error (the connection is dropped without an answer), an empty document, a
// document that breaks off, or not at all - for every request or for a scripted run of requests.
// The logon "LGPGM2727" (CHKULOGIN) is accepted for the one user and password given with
// setLogon (an empty answer, as the host gives) and refused with "USER OR PASSWORD WRONG" for any
// other pair, or for every pair while none is set.
// Hand replyResponder() to a HostSimulator of the envelope family; the simulator runs it in its
// own thread, so everything here is guarded.

#include "hostsimulator.h"

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace ZavHostSim {

class TransportHost
{
public:
    enum class Answer { Normal, Error, Empty, Broken, Silent };
    using Row = QHash<QString, QString>;

    TransportHost();

    // The user and password the logon accepts (compared exactly).
    void setLogon(const QString &user, const QString &password);

    void setRows(const QString &table, const QList<Row> &rows);
    void addRow(const QString &table, const Row &row);
    QList<Row> rows(const QString &table) const;
    void clearTables();
    // The fields that identify a row of the table (inserts refuse a taken key, updates find
    // their row by them); a table without a list is keyed by all fields of the row.
    static QStringList keyFields(const QString &table);
    // The fixed-width record of a table written as DATA (name and width per field, in order);
    // empty for tables written field by field. Writes to such a table must name its fields.
    static QList<QPair<QString, int>> recordLayout(const QString &table);

    // Writes (insert, update or delete) to the table whose INPUT-REC holds all values of match
    // are answered with ERROR and the text, and change nothing.
    void refuseWrites(const QString &table, const Row &match, const QString &text);
    void clearRefusals();

    // The answer to every request.
    void setAnswer(Answer answer);
    // Answers for the next requests, one each, before the standing answer applies again.
    void setScript(const QList<Answer> &answers);

    // Every request document as it came, in order.
    QList<QByteArray> requests() const;
    int requestCount() const;
    void clearRequests();

    ReplyResponder replyResponder() const;

    // The reply to one request document as the host programs build it (no error handling).
    QByteArray answer(const QByteArray &request) const;

private:
    // Insert ('I'), update ('U') or delete ('D') on the fixture.
    QByteArray write(const QDomElement &request, char kind) const;
    // An insert of fixed-width records in one DATA value.
    QByteArray writeRecords(const QString &table, const QString &data) const;

    struct State;
    std::shared_ptr<State> mState;
};

} // namespace ZavHostSim
