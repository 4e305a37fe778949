#pragma once
// The credentials that the start centre hands to a program it starts: the user name, the
// password and the settings password. Every local user can read a process's command line, so
// these never travel there; the starting side puts them into the child's environment and the
// child moves them into its parameter hash under their usual keys ("UserName", "Password",
// "SettingsPassword") and clears them from its own environment, so that processes it starts in
// turn do not inherit them. Values travel as UTF-8.

#include "duravo_export.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QProcessEnvironment;

class DURAVO_EXPORT ZAVLaunchSecrets
{
public:
    // "UserName", "Password", "SettingsPassword".
    static QStringList keys();
    // The environment variable of a key ("ZAV_PASSWORD" for "Password"); empty for other keys.
    static QString environmentName(const QString &key);

    // Starting side: moves every secret key of parameters into environment.
    static void moveToEnvironment(QHash<QString, QVariant> &parameters, QProcessEnvironment &environment);

    // Started side: takes the variables out of the process environment into parameters. A
    // secret key that arrived on the command line is dropped from parameters, also when the
    // environment has no value for it. Returns those keys (for a warning that names them,
    // never their values).
    static QStringList takeFromEnvironment(QHash<QString, QVariant> &parameters);

private:
    ZAVLaunchSecrets() = delete;
};
