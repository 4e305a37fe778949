// Proxy rules: which hosts go through the configured proxy and which go direct.

#include "zavnetworkproxyfactory.h"

#include <QtTest>

// Asks a proxy factory for the route to a host and checks the list of proxies it answers; the
// queries send no network traffic. A table of exception lists and host names feeds one test, which
// builds a fresh factory per row, while the other two tests set a factory up through its setters.
// A host that matches an exception, or a factory without a host name, gets a single NoProxy entry;
// other hosts get the configured proxy first. The tests share no state, so their order does not
// matter.
Q_DECLARE_METATYPE(QNetworkProxy::ProxyType)

class tst_ZAVNetworkProxyFactory : public QObject
{
    Q_OBJECT

private slots:
    void exceptionsDecideTheRoute_data();
    void exceptionsDecideTheRoute();
    void configuredProxyComesFirstThenDirect();
    void unconfiguredFactoryAnswersDirect();
};

void tst_ZAVNetworkProxyFactory::exceptionsDecideTheRoute_data()
{
    QTest::addColumn<QStringList>("exceptions");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("direct");

    // The star entry is not tied to the end of the name: "*.intern" also matches
    // "files.intern.example.com". The question mark stands for exactly one character, so "srv?"
    // takes "SRV1" but not "srv".
    const QStringList wild{QStringLiteral("*.intern"), QStringLiteral("srv?")};
    QTest::newRow("a host containing .intern matches the star entry")
        << wild << QStringLiteral("files.intern.example.com") << true;
    QTest::newRow("SRV1 matches srv? with case ignored") << wild << QStringLiteral("SRV1") << true;
    QTest::newRow("srv alone matches neither entry") << wild << QStringLiteral("srv") << false;
    QTest::newRow("a dot in a wildcard entry is a dot, not any character")
        << wild << QStringLiteral("filesXintern") << false;
    // An empty list does not mean "no exceptions": the factory then falls back to its default
    // entries, which match as substrings, so "mylocalhost.example" goes direct.
    QTest::newRow("the default localhost entry exempts names that contain it")
        << QStringList() << QStringLiteral("mylocalhost.example") << true;
    QTest::newRow("the default 127.0.0.1 entry exempts 127.0.0.10")
        << QStringList() << QStringLiteral("127.0.0.10") << true;
    QTest::newRow("other hosts use the proxy by default") << QStringList() << QStringLiteral("www.example.com") << false;
    QTest::newRow("a plain entry matches as a substring, case ignored")
        << QStringList{QStringLiteral("Example.COM")} << QStringLiteral("www.example.com") << true;
    QTest::newRow("entries padded with blanks are trimmed")
        << QStringList{QStringLiteral("  example.com  ")} << QStringLiteral("www.example.com") << true;
    // A list that is given replaces the defaults instead of adding to them.
    QTest::newRow("a list without localhost no longer exempts it")
        << QStringList{QStringLiteral("example.com")} << QStringLiteral("localhost") << false;
}

void tst_ZAVNetworkProxyFactory::exceptionsDecideTheRoute()
{
    QFETCH(QStringList, exceptions);
    QFETCH(QString, host);
    QFETCH(bool, direct);

    ZAVNetworkProxyFactory factory(QStringLiteral("proxy.example"), 3128, QString(), QString(),
                                   QNetworkProxy::HttpProxy, exceptions);
    const QList<QNetworkProxy> proxies =
        factory.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://%1/x").arg(host))));
    // Ends the test here on an empty answer, because first() below needs at least one element.
    QVERIFY(!proxies.isEmpty());
    if (direct) {
        QCOMPARE(proxies.size(), 1);
        QCOMPARE(proxies.first().type(), QNetworkProxy::NoProxy);
    } else {
        QCOMPARE(proxies.first().type(), QNetworkProxy::HttpProxy);
    }
}

void tst_ZAVNetworkProxyFactory::configuredProxyComesFirstThenDirect()
{
    ZAVNetworkProxyFactory factory;
    factory.setHostName(QStringLiteral("proxy.example"));
    factory.setPort(8080);
    factory.setUser(QStringLiteral("agent"));
    factory.setPassword(QStringLiteral("secret"));
    factory.setType(QNetworkProxy::HttpProxy);
    const QList<QNetworkProxy> proxies =
        factory.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://www.example.com/"))));
    // The order matters: the proxy is tried first and the direct connection is the fallback after
    // it.
    QCOMPARE(proxies.size(), 2);
    QCOMPARE(proxies.at(0).type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxies.at(0).hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(proxies.at(0).port(), quint16(8080));
    QCOMPARE(proxies.at(0).user(), QStringLiteral("agent"));
    QCOMPARE(proxies.at(0).password(), QStringLiteral("secret"));
    QCOMPARE(proxies.at(1), QNetworkProxy(QNetworkProxy::NoProxy));

    // An empty list brings the defaults back.
    factory.setExceptions({QStringLiteral("example.com")});
    factory.setExceptions({});
    // One entry means that localhost is exempt again; the two entries below show that
    // "example.com" from the earlier list is gone.
    QCOMPARE(factory.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://localhost/")))).size(), 1);
    QCOMPARE(factory.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://www.example.com/")))).size(), 2);
}

void tst_ZAVNetworkProxyFactory::unconfiguredFactoryAnswersDirect()
{
    ZAVNetworkProxyFactory factory;
    // A type alone does not switch the proxy on: without a host name the answer stays direct,
    // whichever type is set.
    for (auto type : {QNetworkProxy::HttpProxy, QNetworkProxy::Socks5Proxy, QNetworkProxy::NoProxy}) {
        factory.setType(type);
        const QList<QNetworkProxy> proxies =
            factory.queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://www.example.com/"))));
        QCOMPARE(proxies, QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::NoProxy)});
    }
}

QTEST_GUILESS_MAIN(tst_ZAVNetworkProxyFactory)
#include "tst_zavnetworkproxyfactory.moc"
