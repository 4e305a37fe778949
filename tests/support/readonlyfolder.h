#pragma once
// A program folder that the test's own processes cannot write, as an installed one is for its
// users. Permissions stop an ordinary user, not root (CI runs as root): there the folder is bound
// read-only onto itself in a mount namespace of the test process's own, which every process it
// starts afterwards shares and which ends with them. Nothing outside the test sees the change.

#include <QString>

namespace ZavTest {

// Whether this process can create a file in folder (a test file, removed again).
bool canWriteFolder(const QString &folder);

// Makes folder read-only for this process and its children; a folder it cannot write already
// stays as it is. Enters a private mount namespace (inside a user namespace of its own where the
// process may not make one directly), so it must run before any thread starts: at the top of
// main(). False with *error set when the folder stays writable; *how tells what was done.
bool makeFolderReadOnly(const QString &folder, QString *how, QString *error);

} // namespace ZavTest
