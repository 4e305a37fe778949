#pragma once
// The folder a copy-to document goes into, opened once and then held by its descriptor: the
// missing folders and the document are made relative to the folder as it was opened, so a folder
// that is swapped for a link afterwards never leads the document elsewhere.
//
// What is made there is made as any new folder or file there: mode 0777 or 0666 less the umask
// the program found at its start (the user's, not the program's private one), a folder's default
// ACL deciding where it has one; a new folder keeps the set-group-ID bit of a group's folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <vector>

namespace TyphorInternal {

class CopyToFolder
{
public:
    CopyToFolder() = default;
    ~CopyToFolder();
    CopyToFolder(const CopyToFolder &) = delete;
    CopyToFolder &operator=(const CopyToFolder &) = delete;

    // A hand-over folder elsewhere (an absolute path): walked from the root of the file system one
    // folder at a time by descriptor, links resolved on the way. Inside a folder that everyone may
    // write, a folder or a link is taken only when it is this user's (or root's). A missing part
    // is noted, not made yet (see makeMissing). False with the reason when refused.
    bool openHandOver(const QString &path, QString *reason);
    // The folder as the walk found it: links resolved, the missing part appended.
    QString resolvedPath() const;
    // Makes the missing part (as the user makes folders) and opens it the same way.
    bool makeMissing(QString *reason);
    // A folder of the program's own (below the copy-to root), opened as it is; false when it
    // cannot be opened.
    bool open(const QString &path);
    bool isOpen() const { return !mFolders.empty() && mMissing.isEmpty(); }

    // Writes data into the folder under fileName (a name without folders) or, where that is
    // taken, under the first free name base__00001.pdf, base__00002.pdf, ... (the number before
    // ".pdf", else ".txt"; a name with neither replaces the file atomically). The bytes go to a
    // temporary file first, which is then linked under the name: a name is never overwritten and
    // never half written. *written: the name used; on failure the name that failed and *error a
    // QFileDevice::FileError.
    bool create(const QString &fileName, const QByteArray &data, QString *written, int *error);

    // mkdirat(2) as the user makes folders (see above). False with errno when not made.
    static bool makeFolderAt(int parentFd, const QByteArray &name);

private:
    struct Step
    {
        int fd;
        struct stat info;
        QString name;
    };
    // Takes the folder just opened as the next step; false (closed, with the reason) when it is
    // no folder or another user's inside a folder everyone may write.
    bool push(int fd, const QString &name, QString *reason);
    // The resolved path of a name in the folder reached so far.
    QString pathOf(const QString &name) const;
    void closeAll();

    std::vector<Step> mFolders; // from the root of the file system to the folder
    QStringList mMissing;
};

} // namespace TyphorInternal
