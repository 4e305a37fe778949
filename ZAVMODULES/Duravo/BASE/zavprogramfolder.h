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
    // The folder itself when it is writable (or not there at all); otherwise its stand-in,
    // created (user-only) when missing; when that cannot be made, the stand-in in the temporary
    // folder. Empty when none of them can be made (logged at ERROR, with the reasons).
    static QString writableFolder(const QString &folder);
    // Makes what this process creates the user's own (logs, print results, job files, profiles,
    // caches: folders 0700, files 0600), also in a home that is readable by everyone. The first
    // thing every program does; files meant for others get their permissions where they are made.
    static void keepFilesPrivate();
};
