#pragma once
// Where a program writes files that its rules place in its own program folder (a plug-in's job
// files, crash reports beside the program). An installed program folder belongs to root and is
// read-only for its users; there such files go to a folder of the user's that stands in for the
// program folder: "<XDG data home>/zavira/WORK" followed by the program folder's absolute path
// (so two installations, or two plug-ins, never share one). A program folder the user can write
// (a build, a demo, an installation of the user's own) is used as it is, so nothing changes
// there. Files are still read from the program folder itself.
//
// A user without a data folder of their own (no HOME, or one that cannot be written) gets a
// private folder in the temporary folder instead, "<temp>/zavira-<uid>/WORK" followed by the
// same path; the reason is logged once. Where that name is taken (another user's folder, a link,
// a folder open to others), the user's private "<temp>/zavira-<uid>-XXXXXX" takes its place, made
// under a fresh unique name (or found from an earlier run) and logged. Nothing is ever made at
// the root of the file system.

#include "duravo_export.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSaveFile;
class QUrl;

class DURAVO_EXPORT ZAVProgramFolder
{
public:
    // Whether the process may create and replace files in the folder: it exists and is
    // writable for this user, on a file system mounted for writing (root included).
    static bool isWritable(const QString &folder);
    // The user's stand-in for the folder (absolute path, no trailing separator); not created.
    // Empty when the user has no data folder of their own: neither XDG_DATA_HOME nor HOME names
    // an absolute folder (HOME "/" counts as none).
    static QString standIn(const QString &folder);
    // The stand-in in the temporary folder, for a user whose data folder cannot be written.
    static QString temporaryStandIn(const QString &folder);
    // A private folder of this user in the temporary folder: base (an absolute path there), made
    // user-only when missing or found so. Anyone may make a name there first: where base is taken
    // (another user's folder, a link, a folder open to others), the user's private
    // "<base>-XXXXXX" takes its place, found from an earlier run or made under a fresh unique
    // name, and logged once. Empty when neither can be had (the reasons in *reason).
    static QString privateTemporaryFolder(const QString &base, QString *reason);
    // The folder itself when it is writable (or not there at all); otherwise its stand-in,
    // created (user-only) when missing; when that cannot be made, the stand-in in the temporary
    // folder. Empty when none of them can be made (logged at ERROR, with the reasons).
    static QString writableFolder(const QString &folder);
    // What a process makes in a folder of another user is that user's: a service that runs as
    // root and logs into a profile's folder in the user's home must not leave files there the
    // user cannot read. These make folders, files and links as usual; running as root in a
    // folder that belongs to another user, what they make goes to that folder's owner.
    // Running as root, a path is walked one folder at a time by descriptor: a link is followed
    // only inside a folder nobody but root can change, so a link a user puts in place of a folder
    // or a file never leads root's writes elsewhere.
    // QDir::mkpath, the new folders given so (as root: false for a link on the way).
    static bool makePath(const QString &folder);
    // open(2) with flags (O_CREAT is added), mode 0666 less the umask; a file made by the call is
    // given so, one that was there keeps its owner. As root in a folder another user can change,
    // a file found there is opened only when it is a plain file of the folder's owner with one
    // name (not a link, a named pipe or a second name of another file). -1 with errno on failure.
    static int openNewOrExisting(const QString &path, int flags);
    // The same, for a file that is there: a missing one is not made (-1, ENOENT).
    static int openExisting(const QString &path, int flags);
    // Opens the folder for reading its entries and for the *at calls (O_DIRECTORY): as root by
    // the same walk, so that a link another user put on the way never leads there. -1 with errno.
    static int openFolder(const QString &folder);
    // Gives a file this process has just made (open as fd; a replacement written beside path
    // counts for path) so; nothing otherwise.
    static void giveToFolderOwner(int fd, const QString &path);
    // QFile::link, replacing a link of that name; the link given so.
    static bool makeLink(const QString &target, const QString &link);
    // The two above by descriptor: name (no path) inside the folder open as folder (O_DIRECTORY),
    // with the same rules, whoever runs the process. For a caller that has checked the folder it
    // opened and must not have a path resolved again behind the check.
    static int openInFolder(int folder, const QString &name, int flags, bool create);
    static bool makeLinkInFolder(int folder, const QString &target, const QString &name);
    // Makes what this process creates the user's own (logs, print results, job files, profiles,
    // caches: folders 0700, files 0600), also in a home that is readable by everyone. The first
    // thing every program does; files meant for others get their permissions where they are made.
    // Notes the umask the program found (the user's choice) first, for the desktop programs it
    // starts; a program started by one of ours finds it handed down in its environment.
    static void keepFilesPrivate();
    // The umask the program found at its start (the one handed down by the program of ours that
    // started it); where keepFilesPrivate has not run, the process's umask.
    static mode_t startUmask();
    // The command line that starts a program of the desktop (the application for a file or a
    // link, the file manager) with startUmask instead of this program's private one: what the
    // user saves there is as the user would have it without us. The first entry is the shell
    // that sets it and then becomes the program; the exit code is the program's.
    // The variable that hands startUmask down to programs of ours never reaches the program.
    static QStringList desktopCommand(const QString &program, const QStringList &arguments);
    // A file the user saves where they chose (an export, a picture, a script) is made as the
    // user's umask would make it, not private: called on the open file before it is committed.
    // A file that is replaced keeps its permissions; a folder with a default ACL decides itself.
    static void saveWithStartUmask(QSaveFile &file);
    // Opens a link or a file with the desktop's program for it (xdg-open, started with
    // desktopCommand; Qt's own launcher where there is none). True once the opener started.
    static bool openWithDesktopProgram(const QUrl &url);
};
