/*
 * Turns a message payload into text for the log, with values masked where their names point to
 * credentials. ipcDumpText shortens and decodes the bytes, then maskIpcSecrets replaces values in
 * three notations: quoted attributes, elements and name=value items.
 */
#include "comipcdump.h"

#include <QRegularExpression>

namespace ComInternal {

namespace {
const QLatin1String kDumpMask("********");

bool mayHoldSecret(const QString &text)
{
    // A cheap test that spares most texts the expressions; its words must match those in the name
    // pattern below.
    for (const char *word : {"pass", "pwd", "token", "ticket"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

QString maskIpcSecrets(const QString &text)
{
    if (!mayHoldSecret(text))
        return text;
    static const QString name = QStringLiteral("[\\w.:-]*(?:PASS|PWD|TOKEN|TICKET)[\\w.:-]*");
    // The value ends at the nearest separator, line break or end of text: "USERTOKEN=abc#SEP#X=1"
    // becomes "USERTOKEN=********#SEP#X=1".
    static const QRegularExpression item(
        QStringLiteral("(%1(?:#=#|=))(.*?)(?=#SEP#|#CMD#|#ARG#|[\\r\\n]|$)").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression element(QStringLiteral("(<(%1)(?:\\s[^>]*)?>)[^<]*(</\\2\\s*>)").arg(name),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("(%1\\s*=\\s*)(\"[^\"]*\"|'[^']*')").arg(name),
                                              QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // Attributes first: their quoted values would otherwise be taken for the value of an item.
    out.replace(attribute, QStringLiteral("\\1\"%1\"").arg(kDumpMask));
    // Groups 1 and 3 are the opening and closing tags; group 2 is the name, which the closing tag
    // must repeat.
    out.replace(element, QStringLiteral("\\1%1\\3").arg(kDumpMask));
    QString result;
    result.reserve(out.size());
    int last = 0;
    auto it = item.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Already masked attribute values stay as they are.
        if (m.captured(2).startsWith(QLatin1Char('"')))
            continue;
        // Copies the text since the last value, including this item's name and equals sign.
        result += out.midRef(last, m.capturedStart(2) - last);
        result += kDumpMask;
        last = m.capturedEnd(2);
    }
    result += out.midRef(last);
    return result;
}

QString ipcDumpText(const QByteArray &payload, int maxChars)
{
    // The cut counts bytes, not characters: with a limit of 10, a payload of 25 bytes shows its
    // first 10 and then "... (25 bytes)".
    QString text = QString::fromUtf8(payload.left(maxChars));
    text = maskIpcSecrets(text);
    if (payload.size() > maxChars)
        text += QStringLiteral("... (%1 bytes)").arg(payload.size());
    return text;
}

} // namespace ComInternal
