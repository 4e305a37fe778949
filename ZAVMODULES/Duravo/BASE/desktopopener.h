#pragma once
// The desktop's opener of files (xdg-open), started as a child process whose end says whether a
// program took the file. QDesktopServices::openUrl only says that a launcher was started: on a
// computer without a program for the file's type xdg-open ends with 3 (no method), or with 4 when
// the program it chose failed, after Qt has already answered true. openFileByDesktopService uses
// it where the user must learn what became of a file no program opened (the table's export).

#include "duravo_export.h"

#include <QString>

#include <functional>

class QObject;

namespace DuravoInternal {

// Opens a local file with the desktop's program for it, as Duravo::openUrlByDesktopService does,
// and tells afterwards whether a program took it: outcome(opened, why) when the opener ends, in
// context's thread and never after context is gone; at once where the answer is known at once
// (no xdg-open on this computer: Qt's own launcher decides; the opener tests put in with
// Duravo::setUrlOpener). With a session id nothing is logged (the session logs the outcome).
DURAVO_EXPORT void openFileByDesktopService(const QString &path, const QString &sessionId, QObject *context,
                                            std::function<void(bool opened, const QString &why)> outcome);

// How the opener ended.
struct OpenerEnd
{
    bool opened = false; // a program took the file: the opener ended with 0
    QString reason;      // why not, for the log
};

// The opener found on the search path; empty when this computer has none.
DURAVO_EXPORT QString desktopOpener();

// Starts opener with the file and calls done once with how it ended, in context's thread and
// never after context is gone. False when it could not be started (done is not called then).
// The opener gets the process's output channels and no input, and outlives context: without a
// desktop of its own xdg-open waits for the program it started, which must not end with the
// window that asked for it.
DURAVO_EXPORT bool startDesktopOpener(const QString &opener, const QString &file, QObject *context,
                                      std::function<void(const OpenerEnd &end)> done);

} // namespace DuravoInternal
