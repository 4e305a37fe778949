// The shared library's side of the XSLT engine: the transformation limits, and the functions of
// xslengine_p.h, which load the engine library from beside this one on first use and forward.

#include "xslengineentry_p.h"

#include "logmodule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace XslInternal {

namespace {

QMutex gLimitsMutex;
TransformLimits gLimits;

struct EngineState
{
    QMutex mutex;
    bool tried = false;
    const EngineFunctions *functions = nullptr;
};

EngineState &engineState()
{
    static EngineState state;
    return state;
}

// Beside the shared library, never on the library path, where a file of the same name could
// be found first.
QString enginePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&transformLimits), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral(ZAV_XSL_ENGINE_FILE));
}

// The engine, loaded now if load is set; null when it is not (yet) there.
const EngineFunctions *engine(bool load)
{
    EngineState &state = engineState();
    QMutexLocker locker(&state.mutex);
    if (state.tried || !load)
        return state.functions;
    state.tried = true;
    const QString path = enginePath();
    // Never unloaded: the XML libraries keep process-wide state until the process ends.
    QLibrary library(path);
    using Entry = const EngineFunctions *(*)();
    const auto entry = path.isEmpty() ? nullptr : reinterpret_cast<Entry>(library.resolve(ZAV_XSL_ENGINE_ENTRY));
    const EngineFunctions *functions = entry ? entry() : nullptr;
    if (!functions || functions->version != kEngineInterfaceVersion) {
        locker.unlock();
        DURAVOLOG(ERROR) << "XSLModule: the XSLT engine could not be loaded (" << path
                         << "): " << (functions ? QStringLiteral("interface version differs") : library.errorString());
        return nullptr;
    }
    state.functions = functions;
    return functions;
}

} // namespace

void setTransformLimits(const TransformLimits &limits)
{
    QMutexLocker locker(&gLimitsMutex);
    gLimits = limits;
}

TransformLimits transformLimits()
{
    QMutexLocker locker(&gLimitsMutex);
    return gLimits;
}

LibraryCounters libraryCounters()
{
    // Before the first XSLModule nothing is loaded, and nothing counted.
    const EngineFunctions *functions = engine(false);
    return functions ? functions->libraryCounters() : LibraryCounters();
}

void setStylesheetCacheCapacity(int capacity)
{
    if (const EngineFunctions *functions = engine(true))
        functions->setStylesheetCacheCapacity(capacity);
}

void acquireLibraries()
{
    if (const EngineFunctions *functions = engine(true))
        functions->acquireLibraries();
}

void releaseLibraries()
{
    if (const EngineFunctions *functions = engine(false))
        functions->releaseLibraries();
}

Outcome transform(const QByteArray &xml, const QByteArray &xsl, QByteArray *output)
{
    if (const EngineFunctions *functions = engine(false))
        return functions->transform(xml, xsl, output);
    Outcome outcome;
    outcome.kind = Outcome::Failed;
    outcome.message = QStringLiteral("XSLT engine is not available.");
    return outcome;
}

} // namespace XslInternal
