/*
 * Reads, checks and unpacks a zip package held as one block of bytes, with helpers for renaming
 * files, ordering paths, cutting elements out of tagged text and comparing versions. MappedPackage
 * can supply the bytes from a file; readEntries turns them into a Scan, and checkEntries tests
 * that Scan against the install folder. Entry data flows through readEntryData in pieces to a
 * sink, both for the CRC check and for writing in unpack. unpack scans the package again but
 * leaves path, size and CRC checks to checkEntries, which has to run first. A mutex-guarded list
 * of live mappings tells releasePages which memory it may give back.
 */
#include "renovelpackage.h"

#include "logmodule.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QRegularExpression>
#include <QVector>
#include <QtEndian>
#include <QtGui/private/qzipreader_p.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <limits>

#define RENOVELLOG(level) ZAVLOG(level, QStringLiteral("Renovel"))

namespace RenovelPackage {

namespace {

// Neither this nor le32 checks bounds: the caller has to make sure that the bytes from at on lie
// inside b. The offset needs no alignment.
quint16 le16(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at));
}

quint32 le32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}

// One record of the central directory, reduced to what the zip reader does not hand out or what
// readEntryData needs to find the bytes itself. readEntries copies it into an Entry by position.
struct DirectoryEntry
{
    QString name;
    bool unixHost = false;
    quint32 unixMode = 0;
    quint16 method = 0;
    qint64 compressedSize = 0;
    // Offset of the entry's local header from the start of the archive; readEntryData refuses a
    // negative one as damaged.
    qint64 localHeader = -1;
};

// The archive's central directory read directly: whether an entry was made on a Unix host and its
// mode there (the zip reader does not tell apart permissions it made up from those it read).
QList<DirectoryEntry> readDirectory(const QByteArray &zip)
{
    QList<DirectoryEntry> out;
    const qint64 size = zip.size();
    // The end record takes 22 bytes without its comment, so anything shorter cannot be an archive;
    // this also keeps the search below from starting at a negative offset.
    if (size < 22)
        return out;
    qint64 eocd = -1;
    // The end record is followed by a comment of up to 65535 bytes, so its place is found by
    // searching backwards from the last possible position. With no comment the first try already
    // matches.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
        if (le32(zip, at) == 0x06054b50u) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0)
        return out;
    const quint16 count = le16(zip, eocd + 10);
    qint64 at = le32(zip, eocd + 16);
    for (int i = 0; i < count; ++i) {
        // A record must fit with its fixed 46 bytes and carry its signature. One bad record
        // discards the whole list, so readEntries sees a count that differs from the zip reader's
        // and refuses the package instead of working with half a directory.
        if (at < 0 || at + 46 > size || le32(zip, at) != 0x02014b50u)
            return {};
        DirectoryEntry entry;
        // The high byte of the "made by" field names the host system, 3 being Unix: 0x0314 >> 8
        // gives 3.
        entry.unixHost = (le16(zip, at + 4) >> 8) == 3;
        // A Unix host keeps the file mode in the upper half of the external attributes: 0x81ED0000
        // >> 16 is 0x81ED, octal 100755. For other hosts the value means nothing, so it has to be
        // read together with unixHost.
        entry.unixMode = le32(zip, at + 38) >> 16;
        entry.method = le16(zip, at + 10);
        entry.compressedSize = le32(zip, at + 20);
        entry.localHeader = le32(zip, at + 42);
        const quint16 nameLength = le16(zip, at + 28);
        if (at + 46 + nameLength > size)
            return {};
        const QByteArray name = zip.mid(int(at + 46), nameLength);
        // Bit 11: the name is UTF-8, else read in the local encoding, as the zip reader does.
        entry.name = (le16(zip, at + 8) & 0x800) ? QString::fromUtf8(name) : QString::fromLocal8Bit(name);
        out << entry;
        // The next record starts after the fixed part, the name, the extra field and the comment;
        // with lengths 8, 0 and 0 that is 54 bytes on.
        at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
    }
    return out;
}

bool readerBroken(const QZipReader &reader)
{
    return reader.status() == QZipReader::FileReadError || reader.status() == QZipReader::FileError;
}

// The slash is added before comparing so that a sibling with the same beginning does not count:
// /opt/app2 is not inside /opt/app. Both paths have to be canonical, or a link could hide the real
// place.
bool insideFolder(const QString &canonical, const QString &root)
{
    return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
}

QString fmtEntry(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Installed files are never writable for others nor set-id, whatever mode the package stores.
const QFile::Permissions kEntryPermissionMask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser
                                                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::ExeOther;

// Pieces handed to a sink: small enough that no entry costs more than this at a time.
constexpr int kChunk = 256 * 1024;

// Meant for LargerThanAnnounced and Damaged; any other result would read as damaged. unpack
// therefore sorts out SinkFailed before it calls this.
QString dataError(DataResult result, const Entry &e)
{
    if (result == DataResult::LargerThanAnnounced)
        return QStringLiteral("Package entry inflating beyond its announced %1 bytes refused: ").arg(e.size)
               + fmtEntry(e.path);
    return QStringLiteral("Package entry damaged (data unreadable): ") + fmtEntry(e.path);
}

// The mappings of the MappedPackages alive: only their pages may be given back (doing so with
// memory of the heap would lose its content).
struct Mapping
{
    const char *begin;
    qint64 size;
};

// A static inside the function is set up at first use, so the lock and the list do not depend on
// the order in which global objects are built.
QMutex &mappingsLock()
{
    static QMutex lock;
    return lock;
}

QVector<Mapping> &mappings()
{
    static QVector<Mapping> list;
    return list;
}

} // namespace

MappedPackage::~MappedPackage()
{
    unmap();
}

// Maps the file read-only in effect for the users of the bytes and registers the range for
// releasePages. The QFile is kept as a pointer and used again by unmap, so it has to outlive the
// mapping. An earlier mapping of this object is dropped first.
bool MappedPackage::map(QFile *file, QString *error)
{
    unmap();
    const qint64 size = file->size();
    // An empty file counts as success with empty bytes; a range of length zero could not be
    // mapped.
    if (size == 0)
        return true;
    // The bytes are handed on as a QByteArray, whose size is an int.
    if (size < 0 || size > std::numeric_limits<int>::max()) {
        *error = QStringLiteral("Package file of %1 bytes cannot be read").arg(size);
        return false;
    }
    uchar *data = file->map(0, size);
    if (!data) {
        *error = file->errorString();
        return false;
    }
    mFile = file;
    mData = data;
    // No copy is made: this array and the copies sharing its data point straight into the mapping,
    // so none of them may be used after unmap.
    mBytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QMutexLocker locker(&mappingsLock());
    mappings().append({mBytes.constData(), size});
    return true;
}

void MappedPackage::unmap()
{
    // Nothing is mapped after an empty file, a failed map or an earlier unmap, so the destructor
    // can call this in any state.
    if (!mData)
        return;
    {
        // The range leaves the list before the memory goes. releasePages holds the same lock
        // during madvise, so it cannot touch a range that another thread is just unmapping.
        QMutexLocker locker(&mappingsLock());
        QVector<Mapping> &list = mappings();
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).begin == mBytes.constData()) {
                list.remove(i);
                break;
            }
        }
    }
    // mBytes served as the key for the search above, so it is cleared only after that, yet before
    // the memory behind it disappears.
    mBytes.clear();
    mFile->unmap(mData);
    mFile = nullptr;
    mData = nullptr;
}

// Gives the pages of an already read range back to the system; a later access loads them from the
// file again. Bytes that belong to no registered mapping, such as a package read onto the heap,
// are left alone, so callers need not know where their package lives.
void releasePages(const QByteArray &package, qint64 from, qint64 size)
{
    // sysconf returns -1 on failure; the lower bound then keeps a usable page size for the
    // divisions below.
    static const qint64 page = qMax<long>(4096, sysconf(_SC_PAGESIZE));
    if (from < 0 || size <= 0 || from + size > package.size())
        return;
    const char *begin = package.constData() + from;
    QMutexLocker locker(&mappingsLock());
    for (const Mapping &m : qAsConst(mappings())) {
        if (begin < m.begin || begin + size > m.begin + m.size)
            continue;
        // Whole pages inside the range only: the pages at its ends may hold bytes of a
        // neighbour that is still being read. The mapping itself starts on a page.
        const quintptr first = (quintptr(begin) + quintptr(page) - 1) / quintptr(page) * quintptr(page);
        // The start is rounded up and the end down. With 4096-byte pages, a range from 5000 to
        // 13000 in the mapping gives back 8192 to 12288; a range within a single page gives last
        // <= first and nothing happens.
        const quintptr last = quintptr(begin + size) / quintptr(page) * quintptr(page);
        if (last > first)
            ::madvise(reinterpret_cast<void *>(first), size_t(last - first), MADV_DONTNEED);
        return;
    }
}

// Hands the entry's unpacked bytes to the sink in pieces of at most kChunk, so memory use does not
// grow with the entry. The sink stops the pass by returning false. Pieces delivered before an
// error stay delivered, and neither the CRC nor a size smaller than announced is checked here;
// checkEntries does both.
DataResult readEntryData(const QByteArray &package, const Entry &e, const DataSink &sink)
{
    const qint64 size = package.size();
    if (e.localHeader < 0 || e.localHeader + 30 > size || le32(package, e.localHeader) != 0x04034b50u)
        return DataResult::Damaged;
    // The data start comes from the name and extra lengths of the local header, which may differ
    // from those in the directory. A header at 100 with a name of 8 bytes and no extra field puts
    // the data at 138.
    const qint64 start = e.localHeader + 30 + le16(package, e.localHeader + 26) + le16(package, e.localHeader + 28);
    // The compressed size comes from the directory, since the local header may leave it at zero.
    // This check keeps all reads below within the package.
    if (e.compressedSize < 0 || start + e.compressedSize > size)
        return DataResult::Damaged;
    const char *in = package.constData() + start;
    // The entry's stored bytes are read once per pass: a mapped package gives them back after.
    struct Release
    {
        // Being a destructor, this runs on each way out below, whether the pass succeeds, the sink
        // fails or the data is damaged.
        ~Release() { releasePages(package, start, size); }
        const QByteArray &package;
        qint64 start;
        qint64 size;
    } release{package, start, e.compressedSize};
    // Method 0 is stored data, passed on from the package without a copy. Method 8 is deflate;
    // other methods are reported as damaged.
    if (e.method == 0) {
        if (e.compressedSize > e.size)
            return DataResult::LargerThanAnnounced;
        for (qint64 done = 0; done < e.compressedSize; done += kChunk) {
            if (!sink(in + done, qMin<qint64>(kChunk, e.compressedSize - done)))
                return DataResult::SinkFailed;
        }
        return DataResult::Ok;
    }
    if (e.method != 8)
        return DataResult::Damaged;

    z_stream stream {};
    // Negative window bits select raw deflate: zip entries carry no zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return DataResult::Damaged;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    stream.avail_in = uInt(e.compressedSize); // a 32-bit field of the directory
    QByteArray out(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    DataResult result = DataResult::Damaged;
    for (;;) {
        // Never more than one byte past the announced size: that byte alone tells the lie.
        const qint64 room = qMin<qint64>(kChunk, e.size + 1 - total);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(room);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = room - stream.avail_out;
        total += produced;
        // Tested before the sink is called, so the piece that goes over the announced size is not
        // passed on.
        if (total > e.size) {
            result = DataResult::LargerThanAnnounced;
            break;
        }
        if (produced > 0 && !sink(out.constData(), produced)) {
            result = DataResult::SinkFailed;
            break;
        }
        if (rc == Z_STREAM_END) {
            result = DataResult::Ok;
            break;
        }
        // No output with no input left means the stream stopped without its end mark; without this
        // test the loop could go on forever.
        if (rc != Z_OK || (produced == 0 && stream.avail_in == 0)) {
            result = DataResult::Damaged; // corrupt or cut-off stream
            break;
        }
    }
    // Each way out of the loop is a break, so zlib's state is freed here in all cases.
    inflateEnd(&stream);
    return result;
}

// The permissions of the folder around path a new folder or file there takes: at most the
// owner's bits and read/execute for group and others (never writable for others), and for a
// folder the set-group-id bit, which keeps the group of a shared installation for what is added
// later.
mode_t modeAround(const QString &path, bool folder)
{
    // Climbs to the nearest folder that exists, as the path itself may still have to be created.
    // The root is its own parent, which is why reaching it empties the string and ends the loop.
    QString existing = path;
    struct stat st {};
    while (!existing.isEmpty() && ::stat(QFile::encodeName(existing).constData(), &st) != 0)
        existing = QFileInfo(existing).absolutePath() == existing ? QString() : QFileInfo(existing).absolutePath();
    // Nothing to take a mode from, so access stays with the owner.
    if (existing.isEmpty())
        return folder ? 0700 : 0600;
    // A folder with mode 02775 gives 02755 to a new folder and 0644 to a new file; one with 0750
    // gives 0750 and 0640.
    const mode_t around = st.st_mode & 0755;
    return folder ? around | (st.st_mode & S_ISGID) : around & 0644;
}

// Creates the path with all missing parents and gives each new folder the mode of the nearest one
// that was there before. Folders that already existed keep their mode, and a failing chmod does
// not make the call fail.
bool makeFolders(const QString &path)
{
    // Has to be found before mkpath, since afterwards new and old folders can no longer be told
    // apart.
    QString existing = path;
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).absolutePath() == existing ? QString() : QFileInfo(existing).absolutePath();
    if (!QDir().mkpath(path))
        return false;
    if (existing.isEmpty() || existing == path)
        return true;
    const mode_t inherited = modeAround(existing, true);
    // Walks from the deepest new folder up: for /opt/app/a/b with /opt/app existing, it sets b,
    // then a. The length test ends the walk even if the spelling of existing is never met exactly.
    for (QString folder = path; folder != existing && folder.length() > existing.length();
         folder = QFileInfo(folder).absolutePath())
        ::chmod(QFile::encodeName(folder).constData(), inherited);
    return true;
}

bool giveModeOfFolder(const QString &file)
{
    return ::chmod(QFile::encodeName(file).constData(), modeAround(QFileInfo(file).absolutePath(), false)) == 0;
}

// Backslashes become slashes first, so that both kinds of separator take part in resolving "." and
// "..": a\b/../c gives a/c.
QString cleanPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p);
}

// Fills the scan from the package; true says that the directory could be read, not that its
// entries are acceptable. On false the scan must not be used, as it may still hold earlier
// content.
bool readEntries(const QByteArray &package, Scan *scan)
{
    QBuffer buffer;
    buffer.setData(package);
    buffer.open(QIODevice::ReadOnly);
    QZipReader reader(&buffer);
    if (readerBroken(reader))
        return false;
    const QVector<QZipReader::FileInfo> infos = reader.fileInfoList();
    const QList<DirectoryEntry> directory = readDirectory(package);
    // The zip reader strips leading "/" and "." from the names it hands out; the checks need the
    // names as they stand in the archive.
    if (directory.size() != infos.size())
        return false;
    scan->entries.clear();
    scan->files.clear();
    scan->folders.clear();
    scan->neededSize = 0;
    // Both lists follow the order of the central directory, so equal indexes mean the same entry;
    // the equal count tested above is the condition for this pairing.
    for (int i = 0; i < infos.size(); ++i) {
        const QZipReader::FileInfo &info = infos.at(i);
        Entry e;
        e.path = directory.at(i).name;
        e.lookup = directory.at(i).name; // the reader finds an entry's data by its stored name
        e.size = info.size;
        e.isDir = info.isDir;
        e.isFile = info.isFile;
        e.isSymLink = info.isSymLink;
        e.permissions = info.permissions;
        e.crc = info.crc;
        // Set only for a Unix host with at least one permission bit. An archive that stores no
        // mode thus leaves unpack free to use the old file's permissions.
        e.unixMode = directory.at(i).unixHost && (directory.at(i).unixMode & 0777) != 0;
        e.localHeader = directory.at(i).localHeader;
        e.compressedSize = directory.at(i).compressedSize;
        e.method = directory.at(i).method;
        scan->entries << e;
        scan->neededSize += qMax<qint64>(0, e.size);
        if (e.isDir)
            scan->folders << e.path;
        else
            scan->files << e.path;
    }
    reader.close();
    return true;
}

// Refuses the package at the first bad entry and puts the reason in scan->error. It expects a scan
// filled by readEntries from the same bytes and writes nothing to disk.
bool checkEntries(const QByteArray &package, const QString &installFolder, qint64 maxEntrySize, bool verifyData,
                  Scan *scan)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    const QString root = cleanPath(QDir(installFolder).absolutePath());
    const QFileInfo rootInfo(root);
    // Link targets are compared in canonical form, so the root is resolved too; otherwise an
    // install folder reached through a link would make its own content look foreign. A root that
    // does not exist yet has nothing to resolve.
    const QString rootCanonical = rootInfo.exists() ? rootInfo.canonicalFilePath() : root;

    for (const Entry &e : qAsConst(scan->entries)) {
        const QString p = e.path;
        if (p.isEmpty() || p.contains(QChar(0)) || p.startsWith(QLatin1Char('/')) || p.startsWith(QLatin1Char('\\'))
            || drive.match(p).hasMatch()) {
            scan->error = QStringLiteral("Package entry with an absolute path refused: ") + fmtEntry(p);
            return false;
        }
        // Split at both separators because unpack's cleanPath treats them alike. Whole parts are
        // compared, so a\..\x is refused while lib/..data/x passes.
        const QStringList parts = p.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
        if (parts.contains(QStringLiteral(".."))) {
            scan->error = QStringLiteral("Package entry leaving the install folder refused: ") + fmtEntry(p);
            return false;
        }
        if (e.isSymLink || !(e.isDir || e.isFile)) {
            scan->error = QStringLiteral("Package entry that is a link refused: ") + fmtEntry(p);
            return false;
        }
        if (e.size < 0 || e.size > maxEntrySize) {
            scan->error = QStringLiteral("Package entry larger than %1 bytes refused: ").arg(maxEntrySize) + fmtEntry(p)
                          + QStringLiteral(" (%1 bytes)").arg(e.size);
            return false;
        }
        // Existing links on the way may not lead out of the install folder.
        QString current = root;
        for (const QString &part : parts) {
            if (part == QLatin1String("."))
                continue;
            current += QLatin1Char('/') + part;
            const QFileInfo fi(current);
            if (fi.isSymLink()) {
                // The canonical path is empty for a link whose target is missing; such a link is
                // refused as well, since writing through it could create the target elsewhere.
                const QString target = fi.canonicalFilePath();
                if (target.isEmpty() || !insideFolder(target, rootCanonical)) {
                    scan->error = QStringLiteral("Package entry leaving the install folder through a link refused: ")
                                  + fmtEntry(p) + QStringLiteral(" (link ") + current + QLatin1Char(')');
                    return false;
                }
            } else if (!fi.exists()) {
                // Below a part that does not exist there can be no links either, so the rest of
                // the path needs no look.
                break;
            }
        }
    }

    if (!verifyData)
        return true;
    // A second loop, so that the cheap checks have passed for all entries before any data is
    // inflated.
    for (const Entry &e : qAsConst(scan->entries)) {
        if (!e.isFile)
            continue;
        uLong crc = crc32(0L, Z_NULL, 0);
        qint64 got = 0;
        const DataResult result = readEntryData(package, e, [&crc, &got](const char *data, qint64 size) {
            crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(size));
            got += size;
            return true;
        });
        if (result != DataResult::Ok) {
            scan->error = dataError(result, e);
            return false;
        }
        // readEntryData stops data that is too long but returns Ok for data that is too short, so
        // the byte count is compared here along with the CRC.
        if (got != e.size || uint(crc) != e.crc) {
            scan->error = QStringLiteral("Package entry damaged (size %1 of %2, CRC %3 of %4): ")
                              .arg(got)
                              .arg(e.size)
                              .arg(uint(crc), 8, 16, QLatin1Char('0'))
                              .arg(e.crc, 8, 16, QLatin1Char('0'))
                          + fmtEntry(e.path);
            return false;
        }
    }
    return true;
}

// Stops at the first failure and rolls nothing back; the lists in result then tell the caller what
// was touched so far.
bool unpack(const QByteArray &package, const QString &targetFolder,
            const QHash<QString, QFile::Permissions> &oldPermissions, const EntryProgress &progress,
            UnpackResult *result)
{
    Scan scan;
    if (!readEntries(package, &scan)) {
        result->errorText = QStringLiteral("#TR#KRT2089##");
        result->logText = QStringLiteral("Download package incorrect");
        return false;
    }
    const QString root = cleanPath(QDir(targetFolder).absolutePath());
    if (!QFileInfo::exists(root))
        RENOVELLOG(DEBUG) << "UPDATE Create directory : " + root;
    if (!QFileInfo::exists(root) && !makeFolders(root)) {
        result->errorText = QStringLiteral("#TR#KRT2090###ARG#%1").arg(root);
        result->logText = QStringLiteral("UPDATE Error create direction failed ") + root;
        return false;
    }
    const QFile::Permissions fallback =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    for (int i = 0; i < scan.entries.size(); ++i) {
        const Entry &e = scan.entries.at(i);
        // Reported for the entries 0 to 10 at most, so a package with hundreds of entries still
        // causes no more than 11 calls.
        if (progress && i <= 10)
            progress(i);
        const QString target = cleanPath(root + QLatin1Char('/') + e.path);
        if (e.isFile) {
            RENOVELLOG(DEBUG) << "UPDATE unzip file      : " + target;
            // The result is not looked at: if the folder is missing, opening the file fails right
            // after and reports the error.
            makeFolders(QFileInfo(target).absolutePath());
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                result->errorText = QStringLiteral("#TR#KRT2091###ARG#%1").arg(target);
                result->logText = QStringLiteral("Unable to create file: ") + target;
                return false;
            }
            // Listed as soon as it is open, since the old content is already truncated; a file
            // that fails halfway is therefore in the list too.
            result->writtenFiles << target;
            const DataResult data = readEntryData(package, e, [&file](const char *bytes, qint64 size) {
                return file.write(bytes, size) == size;
            });
            // QFile buffers, so a full disk may show up only when flushing. The flush is tried
            // only after good data, which keeps damaged data from being reported as a write error.
            if (data == DataResult::SinkFailed || (data == DataResult::Ok && !file.flush())) {
                result->errorText = QStringLiteral("#TR#KRT2092###ARG#%1").arg(target);
                result->logText = QStringLiteral("Unable to write file: ") + target;
                file.close();
                return false;
            }
            if (data != DataResult::Ok) {
                result->errorText = QStringLiteral("#TR#KRT2089##");
                result->logText = dataError(data, e);
                file.close();
                return false;
            }
            file.close();
            // The mode stored in the package goes first, then the mode the file had before, then
            // the fallback. oldPermissions is looked up by target, so its keys need the same
            // absolute, cleaned form.
            QFile::Permissions permissions = fallback;
            if (e.unixMode)
                permissions = e.permissions & kEntryPermissionMask;
            else if (oldPermissions.contains(target))
                permissions = oldPermissions.value(target);
            // QFile's permissions never carry the set-user-id or set-group-id bits.
            file.setPermissions(permissions);
        } else if (e.isDir) {
            if (!QFileInfo(target).isDir()) {
                RENOVELLOG(DEBUG) << "Create Directory: " + target;
                if (!makeFolders(target)) {
                    result->errorText = QStringLiteral("#TR#KRT2090###ARG#%1").arg(target);
                    result->logText = QStringLiteral("UPDATE Error create directory failed: ") + target;
                    return false;
                }
                // Holds the folders made for folder entries that did not exist yet; parents
                // created on the way to a file are not listed.
                result->createdFolders << target;
            }
        }
    }
    return true;
}

// Without a capture expression the replacement is appended to the full name: a.so with .old gives
// a.so.old. Otherwise it is a pattern for the new file name, in which $1, $2 and so on stand for
// the captured groups. After a failure, renamed holds the files already moved, so the caller can
// tell how far it got.
bool renameFiles(const QStringList &paths, const QString &replacement, QStringList *renamed, QString *errorText,
                 const QString &captureExpression)
{
    const QRegularExpression capture(captureExpression);
    for (const QString &raw : paths) {
        const QString oldPath = cleanPath(raw);
        const QFileInfo info(oldPath);
        // Missing files and folders are skipped without an error. The link test comes first
        // because isFile follows links and is false for a dangling one, which still gets renamed.
        if (!info.isSymLink() && !info.isFile())
            continue;
        QString newPath;
        if (captureExpression.isEmpty()) {
            newPath = oldPath + replacement;
        } else {
            const QRegularExpressionMatch match = capture.match(info.fileName());
            if (!match.hasMatch() || capture.captureCount() < 1) {
                RENOVELLOG(ERROR) << "CaptureRegEx for renaming is not valid! | File to rename: " + oldPath
                                         + " | CaptureRegEx: " + captureExpression + " | Replace with: " + replacement;
                *errorText = QStringLiteral("#TR#KRT2093###ARG#%1#ARG#%2").arg(oldPath, replacement);
                return false;
            }
            QString name = replacement;
            // Counts down so that $1 does not eat the beginning of $12. With ^(.*)\.so$ and
            // $1.old, libfoo.so becomes libfoo.old.
            for (int i = capture.captureCount(); i >= 1; --i)
                name.replace(QLatin1Char('$') + QString::number(i), match.captured(i));
            newPath = info.path() + QLatin1Char('/') + name;
        }
        QFile::remove(newPath); // an earlier run may have left one behind
        if (!QFile::rename(oldPath, newPath)) {
            RENOVELLOG(ERROR) << "Error unable to rename file: " + oldPath + " to: " + newPath;
            *errorText = QStringLiteral("#TR#KRT2093###ARG#%1#ARG#%2").arg(oldPath, newPath);
            return false;
        }
        RENOVELLOG(DEBUG) << "rename file: " + oldPath + " to: " + newPath;
        *renamed << newPath;
    }
    return true;
}

// Orders by depth first, then part by part. Ascending puts a folder before its content (a before
// a/b), as creating needs it; descending puts the content first, as removing needs it. Repeated or
// differing separators make no difference.
bool PathDepthLessThan::operator()(const QString &a, const QString &b) const
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList pa = a.split(separators, Qt::SkipEmptyParts);
    const QStringList pb = b.split(separators, Qt::SkipEmptyParts);
    if (pa.size() != pb.size())
        return ascending ? pa.size() < pb.size() : pa.size() > pb.size();
    for (int i = 0; i < pa.size(); ++i) {
        if (pa.at(i) != pb.at(i))
            return ascending ? pa.at(i) < pb.at(i) : pa.at(i) > pb.at(i);
    }
    // Equal paths: neither comes first (a sort needs a strict order).
    return false;
}

// An empty result can mean a missing, an unclosed or an empty element; the overload below tells
// them apart.
QByteArray extractElement(const QByteArray &bytes, const QString &tag)
{
    QByteArray out;
    extractElement(bytes, tag, 0, false, &out);
    return out;
}

// Returns the position of the closing mark, from which a search for the next element can go on, or
// -1 without an opening mark and -2 without a closing one. For <v>12</v> and tag v, out is 12 and
// the result 5. Marks must match exactly, so an opening mark with attributes is not found.
int extractElement(const QByteArray &bytes, const QString &tag, int offset, bool unescape, QByteArray *out)
{
    out->clear();
    const QByteArray open = QStringLiteral("<%1>").arg(tag).toUtf8();
    const QByteArray close = QStringLiteral("</%1>").arg(tag).toUtf8();
    const int start = bytes.indexOf(open, offset);
    if (start < 0)
        return -1;
    const int from = start + open.size();
    const int end = bytes.indexOf(close, from);
    if (end < 0)
        return -2;
    *out = bytes.mid(from, end - from);
    if (unescape) {
        out->replace("&amp;", "&");
        out->replace("&lt;", "<");
        out->replace("&gt;", ">");
        out->replace("&apos;", "'");
        out->replace("&quot;", "\"");
    }
    return end;
}

// Decodes a base64 element while reading, so a large one need not fit in memory. Returns the
// number of bytes written, -1 without an opening mark, -2 without a closing one, -3 if writing
// fails. With -2 or -3, out may already hold part of the data, which the caller has to discard.
qint64 decodeBase64Element(QIODevice *in, const QString &tag, QIODevice *out)
{
    // The value of each base64 character, -1 for every other byte (skipped, as QByteArray's
    // decoder skips them; so is "=", which only pads the end).
    static const std::array<qint8, 256> values = [] {
        std::array<qint8, 256> v;
        v.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            v[uchar(alphabet[i])] = qint8(i);
        return v;
    }();
    const QByteArray open = QStringLiteral("<%1>").arg(tag).toUtf8();
    const QByteArray close = QStringLiteral("</%1>").arg(tag).toUtf8();
    QByteArray window; // read, not yet looked at
    QByteArray decoded(kChunk, Qt::Uninitialized);
    bool inside = false;
    quint32 bits = 0; // the bits of the characters not yet making a whole byte
    int bitCount = 0;
    qint64 total = 0;
    for (;;) {
        const QByteArray piece = in->read(kChunk);
        // An empty read counts as the end of the input, so the device must have its data at hand
        // when read.
        const bool atEnd = piece.isEmpty();
        window += piece;
        if (!inside) {
            const int at = window.indexOf(open);
            if (at < 0) {
                if (atEnd)
                    return -1;
                // A mark cut at the piece's end is found with the next piece.
                window.remove(0, qMax(0, window.size() - (open.size() - 1)));
                continue;
            }
            window.remove(0, at + open.size());
            inside = true;
        }
        const int end = window.indexOf(close);
        // Without a closing mark in sight, the last bytes are held back, as they may be its
        // beginning. Its slash and letters are base64 characters themselves and would otherwise be
        // decoded as data.
        const int usable = end >= 0 ? end : (atEnd ? window.size() : qMax(0, window.size() - (close.size() - 1)));
        // Four characters make three bytes at most, so a piece never fills more than its size.
        if (decoded.size() < usable)
            decoded.resize(usable);
        const uchar *from = reinterpret_cast<const uchar *>(window.constData());
        char *to = decoded.data();
        int produced = 0;
        for (int i = 0; i < usable; ++i) {
            const int value = values[from[i]];
            if (value < 0)
                continue;
            // bits and bitCount live across pieces, so a group of four may be split between two
            // reads. For TWFu, T (19) and W (22) make 1238 in 12 bits; shifting by 4 gives 77, an
            // M, and the 4 bits left over go to the next byte.
            bits = (bits << 6) | quint32(value);
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                to[produced++] = char(bits >> bitCount);
                bits &= (1u << bitCount) - 1;
            }
        }
        if (produced > 0 && out->write(to, produced) != produced)
            return -3;
        total += produced;
        window.remove(0, usable);
        if (end >= 0)
            return total;
        if (atEnd)
            return -2;
    }
}

// True for a name that stays in the folder it is joined to. Backslashes and drive prefixes are
// refused on all platforms, as cleanPath would turn the former into separators.
bool isPlainFileName(const QString &name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
           && !drive.match(name).hasMatch();
}

int compareVersions(const QString &a, const QString &b, bool *ok)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    QList<qulonglong> na;
    QList<qulonglong> nb;
    auto read = [](const QStringList &parts, QList<qulonglong> *numbers) {
        for (const QString &p : parts) {
            bool good = false;
            const qulonglong n = p.toULongLong(&good);
            // toULongLong accepts surrounding spaces; the comparison with the trimmed text refuses
            // them.
            if (!good || p.trimmed() != p)
                return false;
            *numbers << n;
        }
        return true;
    };
    if (!read(pa, &na) || !read(pb, &nb)) {
        if (ok)
            *ok = false;
        return 0;
    }
    if (ok)
        *ok = true;
    for (int i = 0; i < qMax(na.size(), nb.size()); ++i) {
        const qulonglong x = i < na.size() ? na.at(i) : 0;
        const qulonglong y = i < nb.size() ? nb.at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isOlder(const QString &a, const QString &b)
{
    bool ok = false;
    // ok is read after the call has set it, because && evaluates from left to right. An unreadable
    // version is thus never reported as older.
    return compareVersions(a, b, &ok) < 0 && ok;
}

// Pads each part to at least two characters: 1.2.10 becomes 01.02.10. Longer parts stay whole, as
// rightJustified does not cut them by default.
QString twoDigitVersion(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    for (QString &p : parts)
        p = p.rightJustified(2, QLatin1Char('0'));
    return parts.join(QLatin1Char('.'));
}

} // namespace RenovelPackage
