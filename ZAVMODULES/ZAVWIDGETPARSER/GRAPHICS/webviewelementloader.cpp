/*
 * Finds the web library beside the binary that holds this code, loads it once and calls its
 * factory function. The outcome of the first attempt, good or bad, serves later calls too.
 */
#include "webviewelementloader.h"

#include "logmodule.h"

#include <QFileInfo>
#include <QDir>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace {

using WebViewElementEntry = ZAVCommonObject *(*)(QWidget *);

// Beside this library, never searched for on the library path.
QString webViewLibraryPath()
{
    // dladdr() names the binary that contains the given function, so /opt/x/lib/a.so leads to
    // /opt/x/lib/libzavwndweb.so.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&createWebViewElement), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral("libzavwndweb.so"));
}

WebViewElementEntry webViewElementEntry()
{
    static QMutex mutex;
    static bool tried = false;
    static WebViewElementEntry entry = nullptr;
    QMutexLocker locker(&mutex);
    if (tried)
        return entry;
    // Set before the attempt, so a failure is neither retried nor logged again.
    tried = true;
    const QString path = webViewLibraryPath();
    // Never unloaded: its views live as long as their displays.
    QLibrary library(path);
    // Must precede resolve(), which loads the library; the hint makes its symbols visible to
    // libraries loaded later.
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    entry = path.isEmpty() ? nullptr : reinterpret_cast<WebViewElementEntry>(library.resolve("zavWebViewElement"));
    if (!entry)
        ZAVLOG(ERROR, QStringLiteral("ZAVWIDGETPARSER"))
            << "Web views are not available: the web library could not be loaded (" << path
            << "): " << library.errorString();
    return entry;
}

} // namespace

ZAVCommonObject *createWebViewElement(QWidget *parent)
{
    WebViewElementEntry entry = webViewElementEntry();
    return entry ? entry(parent) : nullptr;
}
