#pragma once
// Decides for every request a process makes through Qt's network access whether it goes through
// the configured proxy or direct. WebAccess::setApplicationProxy builds one from the "WebProxy/..."
// settings and installs it process-wide; Qt owns it from then on. An exception entry matches
// anywhere inside a host name: plain entries as a case-insensitive substring, entries with "*" or
// "?" as a wildcard pattern. The record is not changed after installation, so Qt may read it from
// any thread.

#include "duravo_export.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QStringList>

#include <memory>

class ZAVNetworkProxyFactoryPrivate;

// Exported for the tests only; nothing outside the shared library builds one.
class DURAVO_EXPORT ZAVNetworkProxyFactory : public QNetworkProxyFactory
{
public:
    ZAVNetworkProxyFactory();
    ZAVNetworkProxyFactory(const QString &hostName, quint16 port, const QString &user, const QString &password,
                           QNetworkProxy::ProxyType type, const QStringList &exceptions);
    ~ZAVNetworkProxyFactory() override;

    void setHostName(const QString &hostName);
    void setPort(quint16 port);
    void setUser(const QString &user);
    void setPassword(const QString &password);
    void setType(QNetworkProxy::ProxyType type);
    // Entries are trimmed; an empty list restores "localhost" and "127.0.0.1". A non-empty list
    // replaces those two, so localhost goes direct then only if the list names it.
    void setExceptions(const QStringList &exceptions);

    // The configured proxy followed by a direct connection, or only the direct connection for a
    // host that matches an exception or when no proxy host is configured.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query = QNetworkProxyQuery()) override;

private:
    Q_DISABLE_COPY(ZAVNetworkProxyFactory)
    const std::unique_ptr<ZAVNetworkProxyFactoryPrivate> d;
};
