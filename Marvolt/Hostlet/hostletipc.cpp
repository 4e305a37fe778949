/*
 * Stateless text helpers that take a received message apart into commands, look for a word in a
 * value list and hide passwords before a text is logged.
 */
#include "hostletipc.h"

#include <QRegularExpression>

namespace HostletInternal {

QList<IpcCommand> splitIpcMessage(const QString &text, QStringList *skipped)
{
    QList<IpcCommand> commands;
    const QStringList parts = text.split(QStringLiteral("#CMD#"), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int equals = part.indexOf(QLatin1Char('='));
        IpcCommand command;
        // Only the first "=" divides: "A=b=c" gives key "A" and value "b=c", while "=x" and "A="
        // are both skipped.
        if (equals >= 0) {
            command.key = part.left(equals).trimmed();
            command.value = part.mid(equals + 1);
        }
        if (command.key.isEmpty() || command.value.isEmpty()) {
            if (skipped)
                skipped->append(part);
            continue;
        }
        commands.append(command);
    }
    return commands;
}

bool valueListContains(const QString &value, const QString &word)
{
    // Whole items are compared, so "EXIT" is not found in "NOEXIT".
    const QStringList items = value.split(QStringLiteral("#SEP#"));
    for (const QString &item : items) {
        if (item.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString maskSecrets(const QString &text)
{
    // A password may hold any character; it ends only where the next list item begins.
    static const QRegularExpression secret(
        QStringLiteral("((?:^|#ARG#|#SEP#|#CMD#)-?(?:Password|SettingsPassword)=)(.*?)(?=#ARG#|#SEP#|#CMD#|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString masked = text;
    // The first group puts separator and name back: "#ARG#-Password=a=b#SEP#x" becomes
    // "#ARG#-Password=****#SEP#x".
    masked.replace(secret, QStringLiteral("\\1****"));
    return masked;
}

} // namespace HostletInternal
