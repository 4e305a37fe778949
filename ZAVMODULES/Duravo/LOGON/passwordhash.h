#pragma once
// The stored form of the passwords that guard settings (the lock button, settings dialogs).
// Settings written by earlier versions hold the bare SHA-1 digest of the password (20 raw bytes,
// no salt); these are still accepted. Every password set or changed now is stored as a salted
// PBKDF2 digest behind a marker that tells the two forms apart.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace LogonInternal {

// "$pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>" with a fresh random salt.
DURAVO_EXPORT QByteArray createPasswordHash(const QString &password);
// Whether password matches the stored value, in either form; an empty stored value never
// matches.
DURAVO_EXPORT bool verifyPasswordHash(const QString &password, const QByteArray &stored);
// Whether the stored value is the old unsalted SHA-1 form.
DURAVO_EXPORT bool isLegacyPasswordHash(const QByteArray &stored);
// The old form, for settings that must be read or written by older programs.
DURAVO_EXPORT QByteArray legacySha1Hash(const QString &password);

} // namespace LogonInternal
