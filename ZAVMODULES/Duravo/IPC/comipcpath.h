#pragma once
// Where the local sockets of the IPC channels live. A server name ("Marvolt_4711") becomes a
// socket in the user's runtime folder: $XDG_RUNTIME_DIR when it is set and private to the user,
// else the machine's folder below "zavipc" (each mode 0700) in the user's cache folder, never the
// shared temporary folder, where another user could make the name first. The folder is checked
// before use, because a folder that another user made or can write to would let that user
// take the name over or listen in.

#include "duravo_export.h"

#include <QString>

namespace ComInternal {

// The folder for the user's local sockets; empty with *errorString set when no safe folder exists.
DURAVO_EXPORT QString ipcRuntimeFolder(QString *errorString = nullptr);

// Removes the folders below the user's cache folder that ipcRuntimeFolder gave this process (the
// machine's folder, then "zavipc") when they are empty; whatever another process keeps there keeps
// them. Safe in a signal handler. It also runs by itself when the process exits; a program whose
// termination signal ends it at once calls it from its handler. A process that finds the folder
// gone before it binds there asks ipcRuntimeFolder again, which makes it anew.
DURAVO_EXPORT void removeEmptyIpcFolders();

// The name of this machine's folder below "zavipc": 16 hexadecimal digits of a hash of its
// machine id (without one, of the id the kernel drew at boot). A home shared between machines
// gives each one a folder of its own; a change of the host name keeps it.
DURAVO_EXPORT QString machineKey();

// The socket path for a server name; empty with *errorString set for a name that is empty,
// holds a path separator or is too long for a local socket.
DURAVO_EXPORT QString ipcSocketPath(const QString &serverName, QString *errorString = nullptr);

// A short name of an installation: 16 hexadecimal digits of a hash of its program folder (the
// running program's folder when none is given), links resolved. Names of sockets, locks and folders that every
// installation of a user would otherwise share carry it, so that two installations on one machine
// stay apart.
DURAVO_EXPORT QString installationKey(const QString &programFolder = QString());

} // namespace ComInternal
