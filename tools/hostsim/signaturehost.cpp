/*
 * Imitates a host program that stores one picture: it picks values out of the request text with
 * regular expressions and builds the reply as text. The responder and the object that made it
 * share one State, so a setting changed while the simulator runs applies to the next request, and
 * the responder stays usable after that object is gone. State is read and changed only under its
 * mutex.
 */
#include "signaturehost.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace ZavHostSim {

struct SignatureHost::State
{
    mutable QMutex mutex;
    Answer answer = Answer::Normal;
    QByteArray retCode;
    QByteArray png;
    QList<QByteArray> requests;
};

namespace {

// Finds the first element written as a bare start tag, text and end tag; attributes or child
// elements prevent a match. A missing element and an empty one both give an empty array.
QByteArray elementText(const QByteArray &document, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(document));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

QByteArray requestAttribute(const QByteArray &document, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<Request\\b[^>]*\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(document));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

QByteArray response(const QByteArray &retCode, const QByteArray &blob, bool withBlob)
{
    QByteArray text = "<Response><PARM><REFERENCE-ID>0</REFERENCE-ID><RETCODE>" + retCode + "</RETCODE>";
    if (withBlob)
        text += "<BLOB-DATA>" + blob + "</BLOB-DATA>";
    return text + "</PARM></Response>";
}

} // namespace

SignatureHost::SignatureHost()
    : mState(std::make_shared<State>())
{
}

void SignatureHost::setAnswer(Answer answer, const QByteArray &retCode)
{
    QMutexLocker lock(&mState->mutex);
    mState->answer = answer;
    mState->retCode = retCode;
}

QByteArray SignatureHost::storedPng() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->png;
}

void SignatureHost::setStoredPng(const QByteArray &png)
{
    QMutexLocker lock(&mState->mutex);
    mState->png = png;
}

QList<QByteArray> SignatureHost::requests() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->requests;
}

Responder SignatureHost::responder() const
{
    std::shared_ptr<State> state = mState;
    return [state](const Telegram &telegram) -> QList<QByteArray> {
        QMutexLocker lock(&state->mutex);
        const QByteArray document = telegram.payload;
        // Recorded before the answer is chosen, so requests that get no reply are listed too.
        state->requests << document;
        if (state->answer == Answer::Silent)
            return {};
        if (requestAttribute(document, QStringLiteral("pgm")) != "LGPGM2734")
            return {response("UNKNOWN PROGRAM", QByteArray(), false)};
        const QByteArray function = requestAttribute(document, QStringLiteral("func"));
        // Placed before SET and GET: while this answer is set, a SET leaves the stored picture as
        // it was.
        if (state->answer == Answer::RetCode)
            return {response(state->retCode, QByteArray(), false)};
        if (function == "SET") {
            state->png = QByteArray::fromBase64(elementText(document, QStringLiteral("BLOB-DATA")).trimmed());
            return {response(QByteArray(), QByteArray(), false)};
        }
        if (function == "GET") {
            if (state->answer == Answer::BadBase64)
                return {response(QByteArray(), "@@ no picture @@", true)};
            // The element is sent even when no picture is stored, and is then empty.
            return {response(QByteArray(), state->png.toBase64(), true)};
        }
        return {response("UNKNOWN FUNCTION", QByteArray(), false)};
    };
}

} // namespace ZavHostSim
