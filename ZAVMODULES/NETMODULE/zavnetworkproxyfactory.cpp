/*
 * Keeps the proxy settings with a list of host exceptions, and answers Qt's question which proxies
 * to use for a request. The setters and constructors fill one private record, and setExceptions
 * turns each text entry into a matcher. queryProxy then compares the host of the request with the
 * matchers in list order; the first hit gives a direct connection, and the proxy record is looked
 * at only when none matches. Settings therefore have to be complete before queries start, as
 * nothing here locks the record.
 */
#include "zavnetworkproxyfactory.h"

#include <QRegExp>
#include <QUrl>

#include <vector>

namespace NetModuleInternal {

// One exception entry. Wildcard entries keep a compiled pattern; plain ones compare as text.
class ProxyException
{
public:
    explicit ProxyException(const QString &entry) : text(entry)
    {
        if (text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('*'))) {
            QString pattern = text;
            // Order matters: the dots are escaped before "?" becomes a dot of its own.
            pattern.replace(QLatin1Char('.'), QLatin1String("\\."));
            // This has to follow the escaping of the dots as well, or the dot of ".*" would itself
            // be escaped and match a literal dot.
            pattern.replace(QLatin1Char('*'), QLatin1String(".*"));
            pattern.replace(QLatin1Char('?'), QLatin1Char('.'));
            regExp.reset(new QRegExp(QStringLiteral("^.*%1.*$").arg(pattern), Qt::CaseInsensitive, QRegExp::RegExp));
        }
    }

    bool matches(const QString &host) const
    {
        if (regExp) {
            QRegExp copy(*regExp);
            return copy.indexIn(host) != -1;
        }
        return host.contains(text, Qt::CaseInsensitive);
    }

    QString text;
    // QRegExp::indexIn changes the object's match state; the copy in every call keeps the entry
    // readable from several threads at once.
    std::unique_ptr<QRegExp> regExp;
};

} // namespace NetModuleInternal

class ZAVNetworkProxyFactoryPrivate
{
public:
    QString hostName;
    quint16 port = 0;
    QString user;
    QString password;
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    std::vector<std::unique_ptr<NetModuleInternal::ProxyException>> exceptions;
};

ZAVNetworkProxyFactory::ZAVNetworkProxyFactory() : d(new ZAVNetworkProxyFactoryPrivate)
{
    setExceptions(QStringList());
}

ZAVNetworkProxyFactory::ZAVNetworkProxyFactory(const QString &hostName, quint16 port, const QString &user,
                                               const QString &password, QNetworkProxy::ProxyType type,
                                               const QStringList &exceptions)
    : d(new ZAVNetworkProxyFactoryPrivate)
{
    d->hostName = hostName;
    d->port = port;
    d->user = user;
    d->password = password;
    d->type = type;
    setExceptions(exceptions);
}

ZAVNetworkProxyFactory::~ZAVNetworkProxyFactory() = default;

void ZAVNetworkProxyFactory::setHostName(const QString &hostName)
{
    d->hostName = hostName;
}

void ZAVNetworkProxyFactory::setPort(quint16 port)
{
    d->port = port;
}

void ZAVNetworkProxyFactory::setUser(const QString &user)
{
    d->user = user;
}

void ZAVNetworkProxyFactory::setPassword(const QString &password)
{
    d->password = password;
}

void ZAVNetworkProxyFactory::setType(QNetworkProxy::ProxyType type)
{
    d->type = type;
}

void ZAVNetworkProxyFactory::setExceptions(const QStringList &exceptions)
{
    // The old matchers are freed here, so a queryProxy running in another thread at this moment
    // would walk over deleted entries.
    d->exceptions.clear();
    const QStringList entries =
        exceptions.isEmpty() ? QStringList{QStringLiteral("localhost"), QStringLiteral("127.0.0.1")} : exceptions;
    for (const QString &entry : entries)
        d->exceptions.emplace_back(new NetModuleInternal::ProxyException(entry.trimmed()));
}

QList<QNetworkProxy> ZAVNetworkProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const QString host = query.url().host();
    for (const auto &entry : d->exceptions) {
        if (entry->matches(host))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

    QList<QNetworkProxy> result;
    if (d->hostName.isEmpty())
        result << QNetworkProxy(QNetworkProxy::NoProxy);
    else
        result << QNetworkProxy(d->type, d->hostName, d->port, d->user, d->password);
    // Without a proxy host the list already holds the direct connection, and this check keeps it
    // from appearing twice.
    const QNetworkProxy direct(QNetworkProxy::NoProxy);
    if (!result.contains(direct))
        result << direct;
    return result;
}
