#pragma once
// Where the translator gets new phrases from the host. The translator asks for the phrases of a
// language changed since a reference date; the source sends the request to the host program
// and hands the answer's phrase rows back, then says when the host has ended the conversation.
//
// The real source adapts the process's default screen-request queue: it builds the request
// container from the names below, sends it through the queue, picks its own answers by the
// request's unique id and reads the rows of the answer container. It is registered with
// setPhraseSourceProvider by the code that owns the queue; a program without a host connection
// registers nothing and translates with the files it has.

#include "duravo_export.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

namespace Translation {

// One request for phrases.
struct PhraseRequest
{
    QString language; // "LANGUAGE"
    QString refDate;  // "REF-DATE": "yyyyMMdd", "00000000" for every phrase, empty when unknown
    QString sessionId;
    QString userName;
};

// Text id and text of one phrase, as the host stores it (escapes still in it).
using PhraseRows = QVector<QPair<QString, QString>>;

class DURAVO_EXPORT PhraseSource : public QObject
{
    Q_OBJECT

public:
    // The host's side of the exchange. The request is one row of a container whose format and
    // object name are RequestFormat, with the two fields below, both marked modified, with the
    // field-type flags FieldTypeFlags; the answer holds the child container AnswerContainer
    // with one phrase per row.
    static constexpr const char *Program = "LGPGM2743";
    static constexpr const char *RequestFormat = "GETGUI_CTL";
    static constexpr const char *LanguageField = "LANGUAGE";
    static constexpr int LanguageSize = 3;
    static constexpr const char *RefDateField = "REF-DATE";
    static constexpr int RefDateSize = 8;
    static constexpr int FieldTypeFlags = 10;
    static constexpr const char *AnswerContainer = "GETGUI_SFL";
    static constexpr const char *IdField = "PHR-ID";
    static constexpr const char *TextField = "PHR-TXT";

    explicit PhraseSource(QObject *parent = nullptr);
    ~PhraseSource() override;

    // Queues one request and returns its id (the text form of the request's unique id); an
    // empty id when nothing could be queued.
    virtual QString requestPhrases(const PhraseRequest &request) = 0;

signals:
    // An answer of request requestId from the host program that holds the answer container;
    // the rows in the container's order. Answers without the container are not passed on.
    void signalPhrases(const QString &requestId, const Translation::PhraseRows &rows);
    // The conversation of request requestId has ended: by the host (failed false) or by an
    // error that the screen protocol signalled (failed true).
    void signalRequestFinished(const QString &requestId, bool failed);
};

// The process's phrase source, looked up when the translator needs one; null while there is
// none (no host connection, or its queue was shut down).
using PhraseSourceProvider = std::function<PhraseSource *()>;
DURAVO_EXPORT void setPhraseSourceProvider(PhraseSourceProvider provider);
DURAVO_EXPORT PhraseSource *currentPhraseSource();

} // namespace Translation

Q_DECLARE_METATYPE(Translation::PhraseRows)
