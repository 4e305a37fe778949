#pragma once
// The password change at the host that the logon dialog and the logon widget share: one
// "CHGUSRPWD" service request to the host program "LGPGM2727" over a service-request channel of
// its own, waited for synchronously while the caller's events keep flowing. Each caller turns
// the result into its own interface.

#include "duravo_export.h"

#include <QString>

class ZAVConfig;

namespace LogonInternal {

struct PasswordChangeResult
{
    bool answered = false;  // the host answered; false for channel errors and time-outs
    bool success = false;   // only a "*CHG_SUCCESS" answer counts
    QString message;        // the host's short message, the success text, or the channel's error
    QString longMessage;    // the host's long message with its line markers turned into line feeds
};

// config must not be null. translationContext names the caller for the success text "PGM3343".
DURAVO_EXPORT PasswordChangeResult sendPasswordChange(const QString &user, const QString &oldPassword,
                                                      const QString &newPassword, ZAVConfig *config,
                                                      const char *translationContext);

// "&N ", "&P " and "&B " (each with its blank) become line feeds.
DURAVO_EXPORT QString convertHostLineMarkers(QString text);

// text with %1 replaced by argument; a text without placeholder (an id without its phrase) stays
// as it is.
DURAVO_EXPORT QString withArgument(const QString &text, const QString &argument);

// How long the request waits for the host (10000 ms); tests shorten it.
DURAVO_EXPORT void setPasswordChangeTimeout(int ms);
DURAVO_EXPORT int getPasswordChangeTimeout();

} // namespace LogonInternal
