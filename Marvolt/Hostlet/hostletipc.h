#pragma once
// The text form of the messages between the start centre and the plug-in loader: commands
// joined by "#CMD#", each a key, "=" and a value; value lists joined by "#SEP#", creation
// arguments by "#ARG#". A value may itself hold "=" (style sheets do).

#include <QList>
#include <QString>
#include <QStringList>

namespace HostletInternal {

struct IpcCommand
{
    QString key;   // without surrounding white space
    QString value; // everything after the first "=", unchanged
};

// The commands of a message in their order. A command without "=", with an empty key or with
// an empty value is left out and, when skipped is given, listed there.
QList<IpcCommand> splitIpcMessage(const QString &text, QStringList *skipped = nullptr);

// True when one item of the "#SEP#" list value equals word, in any case.
bool valueListContains(const QString &value, const QString &word);

// The text with the values of password items ("Password=", "SettingsPassword=") replaced by
// "****", for log lines.
QString maskSecrets(const QString &text);

} // namespace HostletInternal
