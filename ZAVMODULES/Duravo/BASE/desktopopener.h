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

// How the opener ended, or what became of the file.
struct OpenerEnd
{
    bool opened = false;    // a program took the file
    bool noProgram = false; // the opener found no program for the file's type (xdg-open's exit code 3)
    bool late = false;      // the opener ended after a program had taken the file: no new outcome
    QString reason;         // why not, or how it ended late, for the log
};

// Opens a local file with the desktop's program for it, as Duravo::openUrlByDesktopService does,
// and tells afterwards whether a program took it: outcome(end) once the opener has decided, in
// context's thread and never after context is gone; at once where the answer is known at once
// (no xdg-open on this computer: Qt's own launcher decides; the opener tests put in with
// Duravo::setUrlOpener). When the opener ends only after a program took the file, outcome is
// called a second time with late set. With a session id nothing is logged (the session logs the
// outcome).
DURAVO_EXPORT void openFileByDesktopService(const QString &path, const QString &sessionId, QObject *context,
                                            std::function<void(const OpenerEnd &end)> outcome);

// How long the opener has to find no program for a file. Without a desktop of its own xdg-open
// runs the program it found and waits for it, and ends with that program's failure, or with 3
// when it tries no further program, once the user closes it: an opener still running after this
// time has handed the file to a program, and its later end says nothing of the opening.
constexpr int kOpenerDecisionMs = 10000;

// The opener found on the search path; empty when this computer has none.
DURAVO_EXPORT QString desktopOpener();

// Starts opener with the file and calls done with the outcome, in context's thread and never after
// context is gone: when the opener ends within the decision time, by its exit code (0 opened, 3
// no program, others failed); when it still runs then, opened; and when it ends after that, once
// more with late set. False when it could not be started (done is not called then). The opener
// gets the process's output channels and no input, and outlives context: without a desktop of
// its own xdg-open waits for the program it started, which must not end with the window that
// asked for it.
DURAVO_EXPORT bool startDesktopOpener(const QString &opener, const QString &file, QObject *context,
                                      std::function<void(const OpenerEnd &end)> done,
                                      int decisionMs = kOpenerDecisionMs);

} // namespace DuravoInternal
