#pragma once
// The host's side of the screen protocol on a loopback port. It reads what a screen
// conversation sends - "ROOT" documents with "DataIn" behind a four-byte length, or a raw
// telegram behind its 39-character header - and answers as the host does: with screen XML, with
// "DataOut" and the "fileXSLtoTC" style sheet when the client transforms (svrtrans="0"), with
// control telegrams, or not at all; then it closes the connection, one request per connection.
//
// Answers come from a responder, else from a table per host program; a request for a program
// without an answer gets an error control telegram, and the raw "TESTMODE" telegram of the
// connection test gets an info and a debug line.

#include "hostsimulator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ZavHostSim {

// One request as the host reads it.
struct ScreenRequest
{
    int connection = 0;
    bool rawTelegram = false; // a raw telegram behind a header, not a ROOT document
    QByteArray header;        // the raw telegram's 39 header characters
    QByteArray payload;       // the bytes behind the framing
    bool wellFormed = false;  // the payload read as XML without error
    QHash<QString, QString> rootAttributes;
    QString program;          // ROOT attribute "program"
    QString session;
    QString user;
    QString token;
    QString language;         // ROOT attribute "lang"
    bool clientTransforms = false; // svrtrans="0"
    QString format;           // DataIn attribute "fmt"
    QHash<QString, QString> dataInAttributes;
    // The text of every element without child elements below DataIn, first one per name.
    QHash<QString, QString> fields;
    // Names of the elements below DataIn, in document order (nesting flattened).
    QStringList elements;
};

struct ScreenAnswer
{
    enum Kind { Telegrams, Silent, Hangup };
    Kind kind = Telegrams;
    // Screen XML documents, one telegram each, as the host sends them when it transforms itself.
    QList<QByteArray> telegrams;
    // When set and the client transforms: one telegram with DataOut and its style sheet instead.
    QByteArray dataOut;
    QByteArray xsl;
    bool close = true;

    static ScreenAnswer screen(const QByteArray &xml);
    static ScreenAnswer screens(const QList<QByteArray> &xml);
    // DataOut and the sheet for a client that transforms; screen for one that does not.
    static ScreenAnswer transformed(const QByteArray &dataOut, const QByteArray &xsl, const QByteArray &screen);
    static ScreenAnswer control(const QString &type, const QString &message = QString(),
                                const QString &id = QString());
    // Reads the request and keeps the connection open without a word.
    static ScreenAnswer silent();
    // Hangs up without answering.
    static ScreenAnswer hangup();
};

using ScreenResponder = std::function<ScreenAnswer(const ScreenRequest &)>;

class ScreenHost : public QObject
{
    Q_OBJECT

public:
    explicit ScreenHost(QObject *parent = nullptr);
    ~ScreenHost() override;

    // Listens on 127.0.0.1 (port 0: any free one), in a thread of its own when asked.
    bool start(quint16 port = 0, bool ownThread = false);
    void stop();
    quint16 port() const;

    // The answer for every request to program.
    void setAnswer(const QString &program, const ScreenAnswer &answer);
    // Decides every answer; wins over the table.
    void setResponder(ScreenResponder responder);
    // An "Exit" control telegram goes out before every hang-up that follows an answer.
    void setExitBeforeClose(bool on);
    // Sees every telegram first; when it returns true its reply is sent and the telegram is no
    // screen request. A host session on the same port (SessionHost) takes its telegrams so.
    using TelegramHandler = std::function<bool(const Telegram &telegram, Reply *reply)>;
    void setTelegramHandler(TelegramHandler handler);

    QList<ScreenRequest> requests() const;
    int requestCount() const;
    int connectionCount() const;
    void clear();
    HostSimulator *simulator();

    // Reads one request as the host does.
    static ScreenRequest parse(const Telegram &telegram);
    // Whether the request is the raw "TESTMODE" telegram of the connection test, which names no
    // program, and the host's answer to it: an info and a debug line.
    static bool isConnectionTest(const ScreenRequest &request);
    static ScreenAnswer connectionTestAnswer(const ScreenRequest &request);

    // Building blocks of answers.
    static QByteArray controlXml(const QString &type, const QString &message = QString(),
                                 const QString &id = QString());
    // A "DataContainer" named name with one "I" element per cell; rows hold the values in the
    // order of fields.
    static QByteArray dataContainerXml(const QString &name, const QStringList &fields,
                                       const QList<QStringList> &rows);
    // Wraps elements in a "SubService" element named name.
    static QByteArray subServiceXml(const QString &name, const QByteArray &inner);
    static QByteArray document(const QByteArray &body);

private:
    struct Shared;
    std::shared_ptr<Shared> mShared;
    HostSimulator mSimulator;
};

} // namespace ZavHostSim
