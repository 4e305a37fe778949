#include "zavlaunchsecrets.h"

#include <QProcessEnvironment>

QStringList ZAVLaunchSecrets::keys()
{
    return {QStringLiteral("UserName"), QStringLiteral("Password"), QStringLiteral("SettingsPassword")};
}

QString ZAVLaunchSecrets::environmentName(const QString &key)
{
    if (!keys().contains(key))
        return QString();
    return QStringLiteral("ZAV_") + key.toUpper();
}

void ZAVLaunchSecrets::moveToEnvironment(QHash<QString, QVariant> &parameters, QProcessEnvironment &environment)
{
    for (const QString &key : keys()) {
        const auto it = parameters.find(key);
        if (it == parameters.end())
            continue;
        environment.insert(environmentName(key), it.value().toString());
        parameters.erase(it);
    }
}

QStringList ZAVLaunchSecrets::takeFromEnvironment(QHash<QString, QVariant> &parameters)
{
    QStringList fromCommandLine;
    for (const QString &key : keys()) {
        // A credential on the command line has been readable by every local user since the
        // process started; it is never used, whether the environment brings one or not.
        if (parameters.remove(key) > 0)
            fromCommandLine.append(key);
        const QByteArray name = environmentName(key).toLatin1();
        if (!qEnvironmentVariableIsSet(name.constData()))
            continue;
        parameters.insert(key, QString::fromUtf8(qgetenv(name.constData())));
        qunsetenv(name.constData());
    }
    return fromCommandLine;
}
