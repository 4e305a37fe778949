#pragma once
// The host programs of the transport control in the host simulator, over a small table fixture:
// "LGPGM2711" (GETTABDATA) returns the rows of a table that match the request's INPUT-REC
// filters ("*" matches anything), with the fields of its ResponseFilter in the requested order;
// "LGPGM8206" (SQLREQUEST) answers a "SELECT columns FROM table WHERE ..." statement whose
// conditions are column='text' comparisons (a column=column comparison is checked where a row
// holds both). For tests it can instead answer with an error (the connection is dropped without
// an answer), an empty document, a document that breaks off, or not at all - for every request
// or for a scripted run of requests. Hand replyResponder() to a HostSimulator of the envelope
// family; the simulator runs it in its own thread, so everything here is guarded.

#include "hostsimulator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace ZavHostSim {

class TransportHost
{
public:
    enum class Answer { Normal, Error, Empty, Broken, Silent };
    using Row = QHash<QString, QString>;

    TransportHost();

    void setRows(const QString &table, const QList<Row> &rows);
    void addRow(const QString &table, const Row &row);
    QList<Row> rows(const QString &table) const;
    void clearTables();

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
    struct State;
    std::shared_ptr<State> mState;
};

} // namespace ZavHostSim
