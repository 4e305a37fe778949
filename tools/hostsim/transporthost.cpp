#include "transporthost.h"

#include <QDomDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace ZavHostSim {

struct TransportHost::State
{
    mutable QMutex mutex;
    QHash<QString, QList<Row>> tables;
    Answer answer = Answer::Normal;
    QList<Answer> script;
    QList<QByteArray> requests;
};

namespace {

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray record(const QString &element, const TransportHost::Row &row, const QStringList &fields)
{
    QByteArray out = "<" + element.toUtf8() + ">";
    for (const QString &field : fields)
        out += "<" + field.toUtf8() + ">" + escaped(row.value(field)) + "</" + field.toUtf8() + ">";
    return out + "</" + element.toUtf8() + ">";
}

QByteArray tableRead(const QDomElement &request, const QHash<QString, QList<TransportHost::Row>> &tables)
{
    const QString table = request.firstChildElement(QStringLiteral("DBFILE")).text();
    QList<QPair<QString, QString>> filters;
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
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+(.*)\\s+FROM\\s+(\\w+)(?:\\s+WHERE\\s+(.*))?$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = select.match(statement);
    if (!m.hasMatch())
        return "<Response><ERROR><TXT-USER>SQL statement not understood</TXT-USER></ERROR></Response>";
    QStringList columns;
    for (const QString &column : m.captured(1).split(QLatin1Char(',')))
        columns << column.trimmed();
    const QString table = m.captured(2);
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

} // namespace

TransportHost::TransportHost()
    : mState(std::make_shared<State>())
{
}

void TransportHost::setRows(const QString &table, const QList<Row> &rows)
{
    QMutexLocker lock(&mState->mutex);
    mState->tables.insert(table, rows);
}

void TransportHost::addRow(const QString &table, const Row &row)
{
    QMutexLocker lock(&mState->mutex);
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
    mState->tables.clear();
}

void TransportHost::setAnswer(Answer answer)
{
    QMutexLocker lock(&mState->mutex);
    mState->answer = answer;
}

void TransportHost::setScript(const QList<Answer> &answers)
{
    QMutexLocker lock(&mState->mutex);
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
    QHash<QString, QList<Row>> tables;
    {
        QMutexLocker lock(&mState->mutex);
        tables = mState->tables;
    }
    QDomDocument doc;
    if (!doc.setContent(document))
        return "<Response><ERROR><TXT-USER>Request is no XML document</TXT-USER></ERROR></Response>";
    const QDomElement request = doc.documentElement().firstChildElement(QStringLiteral("Request"));
    const QString program = request.attribute(QStringLiteral("pgm"));
    const QString function = request.attribute(QStringLiteral("func"));
    if (program == QLatin1String("LGPGM2711") && function == QLatin1String("GETTABDATA"))
        return tableRead(request, tables);
    if (program == QLatin1String("LGPGM8206") && function == QLatin1String("SQLREQUEST"))
        return sqlRead(request, tables);
    return "<Response><ERROR><TXT-USER>UNKNOWN PROGRAM " + escaped(program) + "</TXT-USER></ERROR></Response>";
}

ReplyResponder TransportHost::replyResponder() const
{
    std::shared_ptr<State> state = mState;
    TransportHost self = *this;
    return [state, self](const Telegram &telegram) -> Reply {
        Answer answer;
        {
            QMutexLocker lock(&state->mutex);
            state->requests << telegram.payload;
            answer = state->script.isEmpty() ? state->answer : state->script.takeFirst();
        }
        switch (answer) {
        case Answer::Silent:
            return Reply{{}, false};
        case Answer::Error:
            return Reply{{}, true};
        case Answer::Empty:
            return Reply{{QByteArray()}, false};
        case Answer::Broken:
            return Reply{{"<Response><OUTPUT-RECORD><QUQU>Q0"}, false};
        case Answer::Normal:
            break;
        }
        return Reply{{self.answer(telegram.payload)}, false};
    };
}

} // namespace ZavHostSim
