#pragma once
// The mark a job's image writer keeps in a folder while it writes images there: a hidden lock
// file ".image-lock-<id>" that the writer holds locked until its temporaries have taken their
// places or are removed; the temporaries are named ".image-<id>-XXXXXX" after it. The lock goes
// with the writer, however it ends (killed, crashed, the machine stopped), so a lock file that
// nobody holds belongs to a writer that is gone, and its temporaries are left-overs. The lock is
// one of the open file (not of the process): a writer of this process is told apart from the
// cleaner as one of another process is.

#include <QByteArray>
#include <QString>

class ImageWriterClaim
{
public:
    // Makes and locks the lock file in the folder; where that cannot be done (no lock on the
    // file system, no descriptor left), or hold is false, the claim is not held and its
    // temporaries are unmarked.
    explicit ImageWriterClaim(const QString &folder, bool hold = true);
    // Removes the lock file and lets the lock go: the writer's temporaries must be gone by then.
    ~ImageWriterClaim();
    ImageWriterClaim(const ImageWriterClaim &) = delete;
    ImageWriterClaim &operator=(const ImageWriterClaim &) = delete;

    bool isHeld() const { return mFd >= 0; }
    // The template of this writer's temporaries in the folder, for mkostemp: marked with the
    // claim's id when it is held, else an unmarked ".image-XXXXXX" that no cleaner ever removes.
    QByteArray temporaryPattern() const;

    // Removes from the folder the temporaries of writers that are gone, with their lock files;
    // a temporary whose writer holds its lock, or whose writer cannot be told, stays. The
    // number of temporaries removed.
    static int removeLeftovers(const QString &folder);

private:
    QByteArray mFolder;
    QByteArray mLockFile;
    QByteArray mId;
    int mFd = -1;
};
