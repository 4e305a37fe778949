#pragma once
// Payload dumps of the process-to-process channels. Their messages are key=value commands
// ("PASSWORD=...", "-Password=...", "SETTINGSPWD#=#...") that may carry the user's credentials
// from the start centre to the programs it starts; owners log the dumps, so the values of keys
// that speak of passwords, tokens or tickets are masked before a dump is made.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace ComInternal {

// The payload as text for a detail line, secrets masked; long payloads are cut with a note.
DURAVO_EXPORT QString ipcDumpText(const QByteArray &payload, int maxChars = 4096);

// Masks the values of key=value items (also "#=#" items) and XML elements and attributes whose
// names contain PASS, PWD, TOKEN or TICKET. An item's value runs to the next "#SEP#", "#CMD#" or
// "#ARG#" marker, a line break or the end.
DURAVO_EXPORT QString maskIpcSecrets(const QString &text);

} // namespace ComInternal
