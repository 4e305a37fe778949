#pragma once
// What the worker needs of a formatter: started once with the initialisation command, then
// asked to turn XML data and an XSL stylesheet into a document, job after job, in the worker's
// main thread. The embedded Java formatter is the product's; tests put a scripted one in its place.

#include <QByteArray>
#include <QString>

class IpcCmd;

class SetterlyFormatter
{
public:
    enum RunResult {
        Produced, // the formatter returned bytes (a document, an "ERROR..." text, or nothing)
        Undefined // no result at all (a null array, a pending exception)
    };

    virtual ~SetterlyFormatter() = default;
    // The worker's log module, known once its command line is read.
    virtual void setLogModule(const QString &module) { Q_UNUSED(module) }
    // 0 when the formatter is ready, else the worker's exit code (-1 to -6: the runtime's
    // creation failed; -201: formatter class missing; -202: its entry method missing).
    virtual int start(const IpcCmd &init, int generation, const QString &maxMemSize) = 0;
    // False when the started formatter should not be warmed up (a generation-1 formatter without
    // its font set-up still formats, but is left cold).
    virtual bool warmUpWanted() const { return true; }
    virtual RunResult run(const QByteArray &xml, const QByteArray &xsl, QByteArray *result) = 0;
};
