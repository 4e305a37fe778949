#pragma once
// The embedded Java formatter: one Java VM per worker process, loaded at run time from the Java
// runtime the print manager named (JAVA_HOME, else the system's default Java), with the formatter
// class of the worker's generation, kept warm for every job of the process. Every call into the
// VM runs in the worker's main thread.

#include "setterlyformatter.h"

#include <QString>
#include <QStringList>

class JavaFormatterPrivate;

class JavaFormatter : public SetterlyFormatter
{
public:
    JavaFormatter();
    ~JavaFormatter() override;

    void setLogModule(const QString &module) override;
    int start(const IpcCmd &init, int generation, const QString &maxMemSize) override;
    RunResult run(const QByteArray &xml, const QByteArray &xsl, QByteArray *result) override;
    bool warmUpWanted() const override;

    // The places where the VM library is looked for, in order.
    static QStringList libraryCandidates();
    // The VM options for an initialisation command: the class path (the command's own, else the
    // worker's jar and the system's formatter libraries), its extra option, headless, heap limits.
    static QStringList vmOptions(const IpcCmd &init, int generation, const QString &maxMemSize);
    static QString defaultClassPath();
    // The plug-in folder, where the formatter's classes and the installation's pictures lie:
    // ZAV_PLUGIN_FOLDER as the print manager names it, else the working folder. The worker runs
    // in the plug-in folder, or in the user's folder that stands in for a read-only one; then
    // relative class-path entries are taken below the plug-in folder.
    static QString pluginFolder();

private:
    JavaFormatterPrivate *d;
};
