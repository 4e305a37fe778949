#include "webmodule.h"

#include "logmodule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace WndModInternal {

namespace {

struct ModuleState
{
    QMutex mutex;
    bool tried = false;
    WebModule *module = nullptr;
};

ModuleState &state()
{
    static ModuleState moduleState;
    return moduleState;
}

// The web library sits beside this one, in the installation's library folder; it is never
// searched for on the library path, where another file of the same name could be found first.
QString webLibraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&webModule), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("libzavwndweb.so"));
}

} // namespace

WebModule::~WebModule() = default;

WebModule *webModule()
{
    ModuleState &s = state();
    QMutexLocker locker(&s.mutex);
    if (s.tried)
        return s.module;
    s.tried = true;
    const QString path = webLibraryPath();
    // Never unloaded: the views it creates live as long as their windows.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    using Entry = WebModule *(*)();
    const auto entry = path.isEmpty() ? nullptr : reinterpret_cast<Entry>(library.resolve(ZAVWNDWEB_ENTRY_POINT));
    if (!entry) {
        ZAVLOG(ERROR, QStringLiteral("Hostlet"))
            << "Web views are not available: the web library could not be loaded (" << path << "): "
            << library.errorString();
        return nullptr;
    }
    s.module = entry();
    return s.module;
}

bool isWebModuleLoaded()
{
    ModuleState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.module != nullptr;
}

} // namespace WndModInternal
