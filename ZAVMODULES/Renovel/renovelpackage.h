#pragma once
// Update packages: zip archives held in memory. Reading the entry list with the checks that come
// before anything on disk changes (paths that stay inside the install folder, bounded sizes, the
// data of every entry against the archive's size and CRC-32), unpacking with the lists a
// roll-back needs, renaming the old files out of the way and back, and the version rules of the
// update and downgrade checks.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace RenovelPackage {

// A package file mapped read-only: its bytes without reading the whole file into memory. The
// pages of an entry's data are given back once the entry has been read (see releasePages), so
// that checking, unpacking and keeping a large package holds little more than one piece of it.
class MappedPackage
{
public:
    MappedPackage() = default;
    ~MappedPackage();
    MappedPackage(const MappedPackage &) = delete;
    MappedPackage &operator=(const MappedPackage &) = delete;

    // file stays open and unchanged while it is mapped. False with *error when it cannot be
    // mapped (an empty file maps to empty bytes).
    bool map(QFile *file, QString *error);
    void unmap();
    // The file's bytes (no copy); empty when nothing is mapped.
    const QByteArray &bytes() const { return mBytes; }

private:
    QFile *mFile = nullptr;
    uchar *mData = nullptr;
    QByteArray mBytes;
};

// Gives back the memory of package's bytes [from, from + size) when they come from a
// MappedPackage (they are read from the file again when touched); does nothing otherwise.
void releasePages(const QByteArray &package, qint64 from, qint64 size);

struct Entry
{
    QString path;    // the name as the archive's directory holds it
    QString lookup;  // the name by which the zip reader hands out the data
    qint64 size = 0;
    bool isDir = false;
    bool isFile = false;
    bool isSymLink = false;
    bool unixMode = false; // the archive carries Unix permissions for it
    QFile::Permissions permissions;
    uint crc = 0;
    // Where the entry's data starts (its local header) and how it is stored, from the archive's
    // directory; the data is inflated here, bounded by the announced size.
    qint64 localHeader = -1;
    qint64 compressedSize = 0;
    int method = 0;
};

struct Scan
{
    QList<Entry> entries;
    QStringList files;   // relative paths of file entries, in archive order
    QStringList folders; // relative paths of folder entries
    qint64 neededSize = 0;
    QString error;       // the log text of a refusal
};

// False when the archive cannot be read.
bool readEntries(const QByteArray &package, Scan *scan);
// The checks before anything on disk changes: every path resolved inside installFolder (no
// absolute path, drive letter, ".." part, link entry, nor an existing link that leads out), every
// announced size at most maxEntrySize, and with verifyData every entry's bytes against its size
// and CRC-32. False with scan->error naming the entry.
bool checkEntries(const QByteArray &package, const QString &installFolder, qint64 maxEntrySize, bool verifyData,
                  Scan *scan);

// The data of one entry, inflated piece by piece into sink, never more than the announced size
// plus one byte (however much the stored data would inflate to): memory stays bounded per entry.
enum class DataResult { Ok, LargerThanAnnounced, Damaged, SinkFailed };
using DataSink = std::function<bool(const char *data, qint64 size)>;
DataResult readEntryData(const QByteArray &package, const Entry &entry, const DataSink &sink);

// Makes the folder and its missing parents, each with the permissions of the folder they are
// made in: the update process keeps its own files private, but a folder it adds to a shared
// installation is as readable as the installation around it, and keeps its set-group-id bit.
bool makeFolders(const QString &path);
// Gives a file the update made (not one of the package's entries) the permissions of the folder
// it lies in, without the execute bits: readable where the folder is.
bool giveModeOfFolder(const QString &file);

// "A/B/../c" style paths, separators turned into "/" and cleaned.
QString cleanPath(const QString &path);

struct UnpackResult
{
    QStringList writtenFiles;
    QStringList createdFolders;
    QString errorText; // "#TR#KRT20nn..." id
    QString logText;
};
using EntryProgress = std::function<void(int index)>;
// Writes the package's entries below targetFolder. Files get the entry's Unix permissions (at most
// the owner's bits and read/execute for group and others), else those in oldPermissions (by
// absolute path), else 0644. An entry whose data inflates beyond its announced size stops the
// package.
bool unpack(const QByteArray &package, const QString &targetFolder,
            const QHash<QString, QFile::Permissions> &oldPermissions, const EntryProgress &progress,
            UnpackResult *result);

// Renames every existing file (or link) of paths: without a capture expression to the path followed
// by replacement, with one to the file name the replacement makes of its captures ("$1"...).
bool renameFiles(const QStringList &paths, const QString &replacement, QStringList *renamed, QString *errorText,
                 const QString &captureExpression = QString());

// Sort predicate over paths by depth, then name by name; descending reverses both.
struct PathDepthLessThan
{
    explicit PathDepthLessThan(bool ascending = true)
        : ascending(ascending)
    {
    }
    bool operator()(const QString &a, const QString &b) const;
    bool ascending;
};

// The raw bytes between "<tag>" and the following "</tag>", empty when either is missing.
QByteArray extractElement(const QByteArray &bytes, const QString &tag);
// From offset; returns the closing mark's position, -1 without opening mark, -2 without closing
// mark. With unescape the five XML entities are undone.
int extractElement(const QByteArray &bytes, const QString &tag, int offset, bool unescape, QByteArray *out);

// Streams the base64 text between "<tag>" and the following "</tag>" of in, from its current
// position, decoded into out, a piece at a time; characters outside the base64 alphabet are
// skipped, as QByteArray::fromBase64 does. Returns the decoded size, -1 without opening mark, -2
// without closing mark, -3 when out fails (*bytes written so far are then of no use).
qint64 decodeBase64Element(QIODevice *in, const QString &tag, QIODevice *out);

// A name of a file directly inside a folder: not empty, no separator, no drive, not "." or "..".
bool isPlainFileName(const QString &name);

// Versions compared number by number ("01.06.10.24" equals "1.6.10.24"; "1.6.9.100" is
// older than "1.6.10.24"); a missing part counts as 0. *ok is false, and the result 0, when a part
// of either side is no number.
int compareVersions(const QString &a, const QString &b, bool *ok);
// True only when both are valid and a is older than b.
bool isOlder(const QString &a, const QString &b);
// Every part right-justified to two places with '0', joined with ".".
QString twoDigitVersion(const QString &version);

} // namespace RenovelPackage
