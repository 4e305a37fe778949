// Duravo: folders, resource files, disk space and opening links with the desktop.

#include "duravo.h"

#include "desktopopener.h"
#include "duravo_p.h"
#include "logmodule.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressDialog>
#include <QResource>
#include <QThread>
#include <QUrl>

#include <sys/statvfs.h>

namespace {

// Deletes and copies folder trees, keeps track of registered resource files, reads disk space and
// hands links to the desktop. The folder functions bring their paths to absolute form first and do
// not roll back, so a failure leaves the work done so far in place. Links pass through
// openWithDesktop(), which prefers a replacement opener from the mutex-guarded holder;
// openFileByDesktopService() starts the desktop's opener program instead when there is one and no
// replacement is set. Loading and unloading resources share the list in the private object.
struct OpenerHolder
{
    QMutex mutex;
    Duravo::UrlOpener opener;
};

// The local static is built on first use, so an opener can be set even while other static objects
// are still being constructed.
OpenerHolder &openerHolder()
{
    static OpenerHolder h;
    return h;
}

// Returns a copy so that the lock is released before the opener runs. Called under the lock, an
// opener that itself calls setUrlOpener() would block on this non-recursive mutex.
Duravo::UrlOpener testOpener()
{
    OpenerHolder &h = openerHolder();
    QMutexLocker locker(&h.mutex);
    return h.opener;
}

bool openWithDesktop(const QUrl &url)
{
    const Duravo::UrlOpener opener = testOpener();
    return opener ? opener(url) : ZAVProgramFolder::openWithDesktopProgram(url);
}

// Links a user can click in a host screen may only reach the browser, the mail program or a
// file's own application; anything else (script and custom handlers) is refused.
bool isAllowedScheme(const QUrl &url)
{
    // A link without a scheme yields an empty text here, matches none of the names and is refused.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
           || scheme == QLatin1String("file");
}

// Links go to the log without a password that may be written into them.
QString loggable(const QUrl &url)
{
    // Only the password is dropped; the user name stays, so "joe:pw@host" is logged as "joe@host".
    return url.toDisplayString(QUrl::RemovePassword);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Folders

bool Duravo::deleteCompleteFolder(QString folder)
{
    // An empty name would mean the working folder.
    if (folder.trimmed().isEmpty()) {
        ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO")) << "deleteCompleteFolder(): no folder given";
        return false;
    }
    // QDir::exists() is true for folders only, so a path that names a file also ends here with
    // true and the file stays.
    const QDir root(folder);
    if (!root.exists())
        return true;

    const QString rootPath = root.absolutePath();
    QStringList folders{rootPath};
    // Hidden entries are walked too: dot files are common here and would keep folders alive.
    QDirIterator it(rootPath, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // A link is removed itself; the walk never follows it out of the tree.
        if (info.isDir() && !info.isSymLink()) {
            folders.append(path);
            continue;
        }
        // The first file that cannot be removed ends the call: files met earlier are gone, but no
        // folder has been removed yet.
        if (!QFile::remove(path)) {
            ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO")) << "deleteCompleteFolder(): Failed to remove file " << path;
            return false;
        }
    }

    // The walk lists a folder before its contents, and rmdir() takes only empty folders, so the
    // list is worked from the back: for root, root/a, root/a/b the order is b, a, root.
    for (int i = folders.size() - 1; i >= 0; --i) {
        const QString path = QDir(folders.at(i)).absolutePath();
        if (!QDir().rmdir(path)) {
            ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO"))
                << "deleteCompleteFolder(): Failed to remove directory " << path;
        }
    }
    return true;
}

// Accepts a null dialog, so each exit of the copy can call it whether or not progress was wanted.
// The caller's pointer is reset as well. Events are processed once so that the dialog vanishes
// from the screen, with user input held back so that no click runs other code in the middle of the
// copy.
void Duravo::cleanCopyDialog(QProgressDialog *&dialog)
{
    if (!dialog)
        return;
    dialog->hide();
    delete dialog;
    dialog = nullptr;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Duravo::copyCompleteFolder(QString source, QString targetParent, int mode, bool showProgress)
{
    // Widgets need a QApplication and its thread. In a console program or a worker thread the
    // pointer stays null and the copy runs without a display. The cast comes before the thread
    // test because instance() may be null.
    QProgressDialog *dialog = nullptr;
    if (showProgress && qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        dialog = new QProgressDialog(QApplication::activeWindow());
        dialog->setWindowTitle(QCoreApplication::translate("ZAV", "PGM0229"));
        dialog->setLabelText(QCoreApplication::translate("ZAV", "KRT2073"));
        // The copy loop never asks whether it was cancelled, so no button offers it.
        dialog->setCancelButton(nullptr);
        dialog->setMinimumDuration(0);
        dialog->show();
    }

    const QFileInfo sourceInfo(source);
    const QFileInfo parentInfo(targetParent);
    if (!sourceInfo.isDir() || !parentInfo.isDir()) {
        cleanCopyDialog(dialog);
        return false;
    }

    // absolutePath() also drops a trailing slash. Without that, the last part of the split would
    // be empty and source.size() would no longer match the start of the walked paths.
    source = QDir(source).absolutePath();
    targetParent = QDir(targetParent).absolutePath();
    const QString name = source.split(QLatin1Char('/')).last();
    // With source /data/img and parent /backup the target is /backup/img. The slash in the test
    // below keeps similar names apart: /data/img2/img does not lie inside /data/img, though it
    // begins with the same characters.
    const QString target = targetParent + QLatin1Char('/') + name;
    // A target inside the source would be walked while it grows.
    if (target == source || target.startsWith(source + QLatin1Char('/'))) {
        cleanCopyDialog(dialog);
        return false;
    }
    // mkpath() also succeeds for an existing folder, so the copy is merged into a target that is
    // already there.
    if (!QDir().mkpath(target)) {
        cleanCopyDialog(dialog);
        return false;
    }

    // Counts with the same iterator settings as the copy loop, so that the bar's range fits the
    // entries met there, folders included. Without a dialog this extra walk is saved.
    if (dialog) {
        int count = 0;
        QDirIterator counter(source, QDirIterator::Subdirectories);
        while (counter.hasNext()) {
            counter.next();
            ++count;
        }
        dialog->setMaximum(count);
    }

    QDirIterator it(source, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (dialog)
            dialog->setValue(dialog->value() + 1);

        if (info.isDir()) {
            if (info.fileName() == QLatin1String(".") || info.fileName() == QLatin1String(".."))
                continue;
            // The part after the source path is appended to the target: /data/img/a/x.png loses
            // its first 9 characters and becomes /backup/img/a/x.png. Folders are created from
            // their own entries so that empty ones are carried over too.
            const QString folder = target + path.mid(source.size());
            if (!QDir(folder).exists())
                QDir().mkpath(folder);
            continue;
        }

        const QString file = target + path.mid(source.size());
        QDir().mkpath(QFileInfo(file).absolutePath());
        // QFile::copy() never replaces an existing file; it also fails for other reasons, such as
        // an unreadable source, and the mode then decides in the same way.
        if (QFile::copy(path, file))
            continue;

        switch (mode) {
        case NoOverwrite:
        case NoOverwriteSuccess:
            qDebug().noquote().nospace() << "destination file " << file
                                         << " already exists. abort while NoOverwrite mode is used. Abort";
            cleanCopyDialog(dialog);
            // Both modes stop the whole copy at the first failed file and keep what was copied
            // before; they differ only in the answer.
            return mode == NoOverwriteSuccess;
        case Overwrite:
        case RenameCopy:
            if (QFile::remove(file)) {
                if (!QFile::copy(path, file))
                    qDebug().noquote().nospace()
                        << "second try to copy destination file " << file
                        << " failed. Check if mode RenameCopy is used for further handling";
            } else if (mode == RenameCopy) {
                // A file in use cannot be removed but can be moved aside; the leftover
                // "_tempDelete" files are cleaned up by whoever knows they are free again.
                if (!QFile::rename(file, file + QStringLiteral("_tempDelete"))) {
                    // QFile::rename() does not replace an existing file either, so a "_tempDelete"
                    // leftover from an earlier run also leads here.
                    qDebug().noquote().nospace() << "could not rename the destination file " << file << ". Abort";
                    cleanCopyDialog(dialog);
                    return false;
                }
                if (!QFile::copy(path, file)) {
                    qDebug().noquote().nospace() << "third try to copy destination file " << file << " failed to. Abort";
                    cleanCopyDialog(dialog);
                    return false;
                }
            }
            break;
        default:
            break;
        }
    }

    cleanCopyDialog(dialog);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Resources

bool Duravo::loadRessource(QString file)
{
    // Names are compared as given, so a file must be unloaded with the same spelling it was loaded
    // with. A failed registration is not recorded, and the next call tries again.
    if (d->loadedResources.contains(file))
        return true;
    const bool ok = QResource::registerResource(file);
    if (ok)
        d->loadedResources.append(file);
    return ok;
}

bool Duravo::unloadRessource(QString file)
{
    if (!d->loadedResources.contains(file))
        return true;
    // Qt answers false while the resource is still referenced. The name then stays in the list, so
    // a later call can try again.
    const bool ok = QResource::unregisterResource(file);
    if (ok)
        d->loadedResources.removeAll(file);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Disk space

bool Duravo::getFreeTotalSpace(QString path, qint64 &totalBytes, qint64 &freeBytes)
{
    // The slash makes the path count as a folder, so the name of a plain file fails. An empty path
    // becomes "/", the root file system.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // f_blocks counts units of f_frsize, and both are widened to 64 bits before multiplying:
    // 26214400 blocks of 4096 bytes give 107374182400. On failure above, neither output is
    // touched.
    totalBytes = static_cast<qint64>(info.f_blocks) * static_cast<qint64>(info.f_frsize);
    // Blocks available to unprivileged users: what the calling user may really fill.
    freeBytes = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Desktop

bool Duravo::openUrlByDesktopService(const QString &url, const QString &sessionId)
{
    QUrl link;
    if (url.startsWith(QLatin1String("\\\\")) || url.startsWith(QLatin1String("//"))) {
        // A network path names a file on a share: file://server/share/...
        QString path = url;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        link = QUrl::fromLocalFile(path);
    } else {
        // Completes what a user may type: a bare host name gets a web scheme, and the name of a
        // file that exists in the working folder becomes a file link. Text that makes no URL gives
        // an invalid link, which is refused below.
        link = QUrl::fromUserInput(url, QDir::currentPath());
    }

    // Only a null id counts as no session; an empty but non-null text already silences this line.
    if (sessionId.isNull()) {
        DURAVOLOG(DEBUG) << "Try to open URL: " << loggable(link);
    }

    if (!link.isValid() || !isAllowedScheme(link)) {
        // Unlike the other messages here, a refusal is logged with a session id as well.
        DURAVOLOG(WARNING) << "Refused to open URL of scheme " << link.scheme() << ": " << loggable(link);
        return false;
    }

    const bool ok = openWithDesktop(link);
    if (!ok && sessionId.isNull()) {
        DURAVOLOG(ERROR) << "Cannot open URL: " << loggable(link);
    }
    return ok;
}

// outcome may run before this function returns, when Qt's launcher or a replacement decides or the
// program cannot be started, so the caller must have its own state ready beforehand. The link is
// always built as a local file, so no scheme check is needed.
void DuravoInternal::openFileByDesktopService(const QString &path, const QString &sessionId, QObject *context,
                                              std::function<void(const OpenerEnd &end)> outcome)
{
    const QUrl link = QUrl::fromLocalFile(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
    const bool logged = sessionId.isNull();
    if (logged) {
        DURAVOLOG(DEBUG) << "Try to open URL: " << loggable(link);
    }
    // Captures by value because it may be called after this function has returned. A late failure
    // still reaches outcome but is not logged.
    auto answer = [logged, link, outcome](const OpenerEnd &end) {
        if (!end.opened && !end.late && logged) {
            DURAVOLOG(ERROR) << "Cannot open URL: " << loggable(link) << " (" << end.reason << ")";
        }
        if (outcome)
            outcome(end);
    };
    const QString opener = DuravoInternal::desktopOpener();
    if (testOpener() || opener.isEmpty()) {
        // Without xdg-open Qt's own launcher (or the test's) decides, and answers at once; it
        // tells no more than that it found nothing to open the file with.
        OpenerEnd end;
        end.opened = openWithDesktop(link);
        end.noProgram = !end.opened;
        if (!end.opened)
            end.reason = QStringLiteral("no program on this desktop opens files");
        answer(end);
        return;
    }
    // The program receives the plain local path, not the URL. If it cannot be started, the answer
    // is given here so that the caller still hears of the failure.
    if (!DuravoInternal::startDesktopOpener(opener, link.toLocalFile(), context, answer)) {
        OpenerEnd end;
        end.reason = QStringLiteral("cannot start %1").arg(opener);
        answer(end);
    }
}

// Takes effect for the next link; a call that has already fetched its copy finishes with the
// former opener.
void Duravo::setUrlOpener(UrlOpener opener)
{
    OpenerHolder &h = openerHolder();
    QMutexLocker locker(&h.mutex);
    h.opener = std::move(opener);
}
