#include "saximghandler.h"

#include "logmodule.h"
#include "prtjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

QT_WARNING_DISABLE_DEPRECATED

namespace {

// The image folder is the jobs' own: made when missing, and never a link to somewhere else.
bool prepareImageFolder(const QString &folder, QString *reason)
{
    if (folder.isEmpty()) {
        *reason = QStringLiteral("no plug-in folder");
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        *reason = QStringLiteral("the image folder is no folder of its own: ") + folder;
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        *reason = QStringLiteral("the image folder cannot be created: ") + folder;
        return false;
    }
    return true;
}

// Threads that wait for the written images at once: a file system commits waits that meet into
// one, so a job of many images costs a few commits rather than one per image.
constexpr int kSyncThreads = 16;

// Waits until the data of each file has reached the disk; the result per file is 0 or the error.
// Only these files are waited for, not what other programs left unwritten on the same disk.
std::vector<int> syncFiles(const QVector<QByteArray> &files)
{
    std::vector<int> errors(size_t(files.size()), 0);
    std::atomic<int> next{0};
    auto work = [&files, &errors, &next] {
        for (int i = next++; i < files.size(); i = next++) {
            // Opened again: a job may hold more files than a process may keep open.
            const int fd = ::open(files.at(i).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                errors[size_t(i)] = errno;
                continue;
            }
            int result;
            do
                result = ::fdatasync(fd);
            while (result != 0 && errno == EINTR);
            // A file that cannot be synchronised (EINVAL) is written when its file system writes.
            if (result != 0 && errno != EINVAL)
                errors[size_t(i)] = errno;
            ::close(fd);
        }
    };
    std::vector<std::thread> helpers;
    const int count = std::min(kSyncThreads, int(files.size())) - 1;
    helpers.reserve(size_t(std::max(count, 0)));
    for (int t = 0; t < count; ++t) {
        // Where the system gives no more threads, the ones there are (this one at least) do it all.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return errors;
}

} // namespace

SaxImgHandler::SaxImgHandler(const QString &folder) : mImageDir(folder) {}

bool SaxImgHandler::startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts)
{
    if (qName == QLatin1String("IMAGE")) {
        mImageName = atts.value(QStringLiteral("name"));
        mHasImageName = !mImageName.isEmpty();
        mImageText.clear();
    }
    return true;
}

bool SaxImgHandler::endElement(const QString &, const QString &, const QString &qName)
{
    if (qName != QLatin1String("IMAGE"))
        return true;
    if (mHasImageName && !mImageText.isEmpty())
        mRead.append(qMakePair(mImageName, mImageText.toUtf8()));
    mHasImageName = false;
    return true;
}

void SaxImgHandler::saveImage(const QString &imageName, const QByteArray &text)
{
    if (imageName.isEmpty() || text.isEmpty())
        return;
    mRead.append(qMakePair(imageName, text));
}

QString SaxImgHandler::imageTarget(const QString &imageName, FolderLooks *folders, QString *reason) const
{
    // A job must not replace what the print manager and its workers load.
    const QString path = QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + imageName).absoluteFilePath());
    const QString lower = imageName.toLower();
    const QString relative = QDir(mImageDir).relativeFilePath(path);
    if (lower.endsWith(QLatin1String(".so")) || lower.endsWith(QLatin1String(".jar")) ||
        lower.endsWith(QLatin1String(".class")) ||
        relative.section(QLatin1Char('/'), 0, 0).compare(QLatin1String("FOPLIBS"), Qt::CaseInsensitive) == 0) {
        *reason = QStringLiteral("the name would replace a program file: ") + imageName;
        return QString();
    }
    // The name comes from the host: the image stays below the image folder, its folder part
    // made there when missing. Each folder is looked at once per section.
    QString name = imageName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? mImageDir : name.left(slash);
    const QString file = name.mid(slash + 1);
    auto known = folders->constFind(folder);
    if (known == folders->constEnd()) {
        QString folderReason;
        const QString resolved = PrtJob::resolveInside(mImageDir, folder, &folderReason);
        known = folders->insert(folder, qMakePair(resolved, folderReason));
    }
    const QString &folderPath = known.value().first;
    if (folderPath.isEmpty()) {
        *reason = known.value().second;
        return QString();
    }
    if (file.trimmed().isEmpty()) {
        *reason = QStringLiteral("the file name is empty or absolute: ") + file;
        return QString();
    }
    // A plain name in a folder already found inside: the file lies in it unless the name climbs
    // out or is a link, which the full look decides.
    const QString target = QDir::cleanPath(folderPath + QLatin1Char('/') + file);
    const QString prefix = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    const QFileInfo info(target);
    if (!target.startsWith(prefix) || info.isSymLink()) {
        if (PrtJob::resolveInside(folderPath, file, reason).isEmpty())
            return QString();
    }
    return target;
}

void SaxImgHandler::writeImages()
{
    const QVector<QPair<QString, QByteArray>> images = std::exchange(mRead, {});
    if (images.isEmpty())
        return;
    QString folderReason;
    if (!prepareImageFolder(mImageDir, &folderReason)) {
        for (int i = 0; i < images.size(); ++i)
            TYPHORLOG(ERROR) << "Image refused: " << folderReason;
        return;
    }
    // Where each image goes; of several images for one file only the last one counts, as if each
    // had replaced the one before.
    QHash<QString, QString> targetOfName;
    FolderLooks folders;
    QHash<QString, int> lastForTarget;
    QVector<QString> targets(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QString &name = images.at(i).first;
        TYPHORLOG(DEBUG) << "Saving image: "
                         << QDir::cleanPath(QFileInfo(mImageDir + QLatin1Char('/') + name).absoluteFilePath());
        auto known = targetOfName.constFind(name);
        if (known == targetOfName.constEnd()) {
            QString reason;
            known = targetOfName.insert(name, imageTarget(name, &folders, &reason));
            if (known.value().isEmpty())
                TYPHORLOG(ERROR) << "Image refused: " << reason;
        }
        targets[i] = known.value();
        if (!targets.at(i).isEmpty())
            lastForTarget.insert(targets.at(i), i);
    }

    // Each file is written beside its place under a name of its own, the user's alone; the
    // written files reach the disk, and only then take their places, each by one rename: a
    // reader, or a machine that stops, finds the old image or the new one, never a part of one.
    // Each file's writing starts as soon as it is written; the wait for them follows once all are.
    struct Pending
    {
        QString target;
        QByteArray temporary;
    };
    QVector<Pending> pending;
    QSet<QString> madeFolders;
    for (int i = 0; i < images.size(); ++i) {
        const QString &target = targets.at(i);
        if (target.isEmpty() || lastForTarget.value(target) != i)
            continue;
        const QString folder = QFileInfo(target).path();
        if (!madeFolders.contains(folder)) {
            if (!QFileInfo::exists(folder))
                QDir().mkpath(folder);
            madeFolders.insert(folder);
        }
        const QByteArray bytes = QByteArray::fromBase64(images.at(i).second);
        QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.image-XXXXXX"));
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        bool ok = fd >= 0;
        int error = ok ? 0 : errno;
        for (qint64 done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            error = ok ? 0 : errno;
            done += ok ? n : 0;
        }
        // Only a start: the wait for it follows below, once every file is on its way.
        if (ok)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            if (fd >= 0)
                ::unlink(temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << target << " Error: " << error;
            continue;
        }
        pending.append({target, temporary});
    }
    QVector<QByteArray> temporaries;
    temporaries.reserve(pending.size());
    for (const Pending &file : qAsConst(pending))
        temporaries.append(file.temporary);
    const std::vector<int> errors = syncFiles(temporaries);
    QVector<Pending> written;
    written.reserve(pending.size());
    for (int i = 0; i < pending.size(); ++i) {
        const int error = errors[size_t(i)];
        if (error != 0) {
            ::unlink(pending.at(i).temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << pending.at(i).target << " Error: " << error;
            continue;
        }
        written.append(pending.at(i));
    }
    if (written.isEmpty())
        return;
    QSet<QString> renamedIn;
    for (const Pending &file : qAsConst(written)) {
        if (::rename(file.temporary.constData(), QFile::encodeName(file.target).constData()) != 0) {
            const int error = errno;
            ::unlink(file.temporary.constData());
            TYPHORLOG(FATAL) << "File couldn't be written: " << file.target << " Error: " << error;
            continue;
        }
        renamedIn.insert(QFileInfo(file.target).path());
        TYPHORLOG(DEBUG) << "File written: " << file.target;
        ++mWritten;
    }
    // The new names reach the disk too.
    for (const QString &folder : qAsConst(renamedIn)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

bool SaxImgHandler::characters(const QString &ch)
{
    mImageText += ch;
    return true;
}

QString SaxImgHandler::errorString() const
{
    return QXmlDefaultHandler::errorString();
}

bool SaxImgHandler::warning(const QXmlParseException &exception)
{
    TYPHORLOG(WARNING) << "SaxImgHandler::warning: " << exception.message() << " in line " << exception.lineNumber()
                       << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::error(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::error: " << exception.message() << " in line " << exception.lineNumber()
                     << " column " << exception.columnNumber();
    return true;
}

bool SaxImgHandler::fatalError(const QXmlParseException &exception)
{
    TYPHORLOG(FATAL) << "SaxImgHandler::fatalError: " << exception.message() << " in line "
                     << exception.lineNumber() << " column " << exception.columnNumber();
    return true;
}
