#pragma once
// The process-wide side of XSLModule: start-up and release of Xerces-C and Xalan-C, counted
// over the live XSLModule objects of all threads, the cache of compiled style sheets, and one
// guarded transformation. Internal; the exported functions exist for tests and benchmarks.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace XslInternal {

struct LibraryCounters
{
    int objects = 0;
    int initialisations = 0;
    int terminations = 0;
    bool ready = false;
    int cachedStylesheets = 0;
};

DURAVO_EXPORT LibraryCounters libraryCounters();

// How many compiled style sheets are kept (8 by default); 0 compiles every sheet for each call.
DURAVO_EXPORT void setStylesheetCacheCapacity(int capacity);

// Bounds on one transformation of a host's style sheet; a transformation that reaches one
// fails with a text that names it.
struct TransformLimits
{
    // Wall time of one transformation.
    int timeMs = 30000;
    // Memory the processor holds for one transformation (source tree, variables, strings).
    qint64 memoryBytes = qint64(512) * 1024 * 1024;
    // Bytes of output.
    qint64 outputBytes = qint64(256) * 1024 * 1024;
    // Entries on the processor's stack of template calls and their parameters and local
    // variables: a recursive template with one parameter takes three per call, so a sheet can
    // still walk a string of some ten thousand characters one call per character.
    int depth = 50000;
};

// Process-wide; taken by each transformation when it starts.
DURAVO_EXPORT void setTransformLimits(const TransformLimits &limits);
DURAVO_EXPORT TransformLimits transformLimits();

// Called by every XSLModule constructor and destructor.
void acquireLibraries();
void releaseLibraries();

struct Outcome
{
    enum Kind { Done, Failed, ParseException, UnknownException };
    Kind kind = UnknownException;
    // Failed: the processor's last error; ParseException: the parser's message.
    QString message;
    int line = 0;
    int column = 0;
    // What the processor reported short of an error (xsl:message and the like).
    QString warnings;
};

// Transforms xml with xsl (both already cut at their first NUL); output receives the result only
// when the outcome is Done. Never throws.
Outcome transform(const QByteArray &xml, const QByteArray &xsl, QByteArray *output);

} // namespace XslInternal
