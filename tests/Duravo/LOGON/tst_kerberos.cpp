// Kerberos tickets: the error texts through a fake provider, and a real service ticket from a KDC
// that the test starts on loopback with a temporary realm (skipped when it cannot start).

#include "gssapiticketprovider.h"
#include "kerberos.h"
#include "kerberosticketprovider.h"
#include "reservedport.h"
#include "testsupport.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Answers each request with the result the test filled in beforehand and notes the name it was
// asked for, so the message and Base64 handling of Kerberos can be checked without a ticket
// service.
class FakeProvider : public KerberosTicketProvider
{
public:
    Result result;
    QStringList asked;
    Result requestTicket(const QString &servicePrincipal) override
    {
        asked << servicePrincipal;
        return result;
    }
};

// A KDC for the realm ZAV.TEST on a loopback port, with the user alice (keytab) and the service
// HTTP/zavhost.test. Everything lives in the temporary folder; the KDC ends with the object.
class LoopbackKdc
{
public:
    // Asks the KDC to end and kills it if it is still running after 3 s. This happens before the
    // members are destroyed, so the process no longer uses the temporary folder when that is
    // removed.
    ~LoopbackKdc()
    {
        if (mKdc.state() != QProcess::NotRunning) {
            mKdc.terminate();
            if (!mKdc.waitForFinished(3000)) {
                mKdc.kill();
                mKdc.waitForFinished(3000);
            }
        }
    }

    // Empty on success, else why the KDC could not be set up.
    QString start()
    {
        if (!mDir.isValid())
            return QStringLiteral("no temporary folder");
        // Looks for the tools before anything is written, so that a machine without them gets a
        // clear reason for skipping instead of a setup that fails halfway.
        for (const char *tool : {"krb5kdc", "kdb5_util", "kadmin.local", "kinit"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                                    QStringLiteral("/sbin")}).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        }
        // Held until the KDC listens on it (it marks its address reusable), so nobody takes it between.
        mPort = mReserved.port();
        if (mPort == 0)
            return QStringLiteral("no free port");

        const QString d = mDir.path();
        // With the DNS lookups off, the realm's KDC comes from this file alone, and zavhost.test
        // is used as written without having to resolve. The UDP limit of 1 makes clients try TCP
        // first, the transport that the wait loop below probes.
        ZavTest::writeFile(path("krb5.conf"), QStringLiteral("[libdefaults]\n default_realm = ZAV.TEST\n dns_lookup_kdc = false\n"
                                                             " dns_lookup_realm = false\n rdns = false\n"
                                                             " dns_canonicalize_hostname = false\n udp_preference_limit = 1\n"
                                                             "[realms]\n ZAV.TEST = {\n  kdc = 127.0.0.1:%1\n }\n")
                                                  .arg(mPort).toUtf8());
        // arg() replaces every %1 with the port, then every %2 with the folder. Database, stash
        // and log all lie in that folder, apart from any KDC installed on the machine.
        ZavTest::writeFile(path("kdc.conf"), QStringLiteral("[kdcdefaults]\n kdc_listen = 127.0.0.1:%1\n kdc_tcp_listen = 127.0.0.1:%1\n"
                                                            "[realms]\n ZAV.TEST = {\n  database_name = %2/principal\n"
                                                            "  key_stash_file = %2/stash\n  acl_file = %2/kadm5.acl\n }\n"
                                                            "[logging]\n kdc = FILE:%2/kdc.log\n")
                                                 .arg(mPort)
                                                 .arg(d)
                                                 .toUtf8());
        // Starts from the system's environment so that the tools still find PATH and the rest;
        // only the three Kerberos variables are replaced.
        mEnvironment = QProcessEnvironment::systemEnvironment();
        mEnvironment.insert(QStringLiteral("KRB5_CONFIG"), path("krb5.conf"));
        mEnvironment.insert(QStringLiteral("KRB5_KDC_PROFILE"), path("kdc.conf"));
        // A cache of its own keeps kinit from overwriting the tickets of the user who runs the
        // tests.
        mEnvironment.insert(QStringLiteral("KRB5CCNAME"), QStringLiteral("FILE:") + path("ccache"));

        const QString keytab = path("alice.keytab");
        // The order matters: the database must exist before kadmin.local can add principals, and
        // alice must exist before ktadd can write her key to the keytab. The -s option stashes the
        // master key, so krb5kdc can start later without asking for the password.
        const QList<QStringList> setup{
            {QStringLiteral("kdb5_util"), QStringLiteral("-r"), QStringLiteral("ZAV.TEST"), QStringLiteral("create"),
             QStringLiteral("-s"), QStringLiteral("-P"), QStringLiteral("master-of-the-test")},
            {QStringLiteral("kadmin.local"), QStringLiteral("-r"), QStringLiteral("ZAV.TEST"), QStringLiteral("-q"),
             QStringLiteral("addprinc -randkey alice")},
            {QStringLiteral("kadmin.local"), QStringLiteral("-r"), QStringLiteral("ZAV.TEST"), QStringLiteral("-q"),
             QStringLiteral("addprinc -randkey HTTP/zavhost.test")},
            {QStringLiteral("kadmin.local"), QStringLiteral("-r"), QStringLiteral("ZAV.TEST"), QStringLiteral("-q"),
             QStringLiteral("ktadd -k %1 alice").arg(keytab)}};
        for (const QStringList &command : setup) {
            const QString failure = run(command);
            if (!failure.isEmpty())
                return failure;
        }

        mKdc.setProcessEnvironment(mEnvironment);
        mKdc.setProcessChannelMode(QProcess::MergedChannels);
        // The -n option keeps krb5kdc in the foreground. Otherwise it would detach, and mKdc could
        // neither see whether it still runs nor end it.
        mKdc.start(QStringLiteral("krb5kdc"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("ZAV.TEST")});
        if (!mKdc.waitForStarted(3000))
            return QStringLiteral("krb5kdc does not start");
        QElapsedTimer clock;
        clock.start();
        // A started process does not listen yet, so a fresh socket tries the port until one
        // connects. The loop gives up after 4 s, or at once when the KDC has ended, and returns
        // its output as the reason.
        for (;;) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, mPort);
            if (socket.waitForConnected(200))
                break;
            if (clock.elapsed() > 4000 || mKdc.state() == QProcess::NotRunning)
                return QStringLiteral("krb5kdc does not listen: %1").arg(QString::fromLocal8Bit(mKdc.readAll()));
            QTest::qWait(50);
        }
        // The keytab stands in for a typed password, so kinit runs unattended; it puts alice's
        // first ticket into the cache that the later service tickets are requested with.
        return run({QStringLiteral("kinit"), QStringLiteral("-k"), QStringLiteral("-t"), keytab, QStringLiteral("alice@ZAV.TEST")});
    }

    QString path(const char *name) const { return mDir.filePath(QLatin1String(name)); }
    QProcessEnvironment environment() const { return mEnvironment; }

private:
    // Runs one tool to its end and returns an empty string on success. A tool that does not start,
    // takes longer than 10 s, crashes or exits with another code than 0 gives a text with its
    // output, errors included. The list must hold at least the program name.
    QString run(const QStringList &command)
    {
        QProcess process;
        process.setProcessEnvironment(mEnvironment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("%1 failed: %2").arg(command.first(), QString::fromLocal8Bit(process.readAll()));
        return QString();
    }

    // Declared first and therefore destroyed last, after the process and the port that belong to
    // it.
    QTemporaryDir mDir;
    ZavTest::ReservedPort mReserved;
    quint16 mPort = 0;
    QProcessEnvironment mEnvironment;
    QProcess mKdc;
};

// Sets the process's Kerberos environment for one scope.
class ScopedEnvironment
{
public:
    // The environment given to a QProcess reaches only that child. The GSSAPI library runs inside
    // the test process and reads the process's own variables, so these have to be changed as well.
    explicit ScopedEnvironment(const QProcessEnvironment &environment)
    {
        for (const char *name : {"KRB5_CONFIG", "KRB5CCNAME"}) {
            // Keeps the bare name pointer, which is fine for string literals. qgetenv() returns a
            // null array for an unset variable and a merely empty one for an empty value; the
            // destructor relies on that difference.
            mSaved.append({name, qgetenv(name)});
            qputenv(name, environment.value(QLatin1String(name)).toLocal8Bit());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &saved : qAsConst(mSaved)) {
            // A variable that was unset before is removed again rather than left behind as an
            // empty one.
            if (saved.second.isNull())
                qunsetenv(saved.first);
            else
                qputenv(saved.first, saved.second);
        }
    }
    // Use it only for the names saved by the constructor; another variable would keep its new
    // value after the scope.
    void set(const char *name, const QByteArray &value) { qputenv(name, value); }

private:
    QList<QPair<const char *, QByteArray>> mSaved;
};

} // namespace

// Two tests use the fake provider and run anywhere; the last one needs the Kerberos tools and a
// KDC, and skips itself when start() returns a reason.
class tst_Kerberos : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts_data();
    void errorTexts();
    void ticketAsBase64();
    void realTicketFromALoopbackKdc();
};

void tst_Kerberos::errorTexts_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<quint32>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // When the provider gives a text, the status number does not appear in the message; only the
    // failed step selects the prefix.
    QTest::newRow("credentials fail with the platform's text")
        << int(KerberosTicketProvider::AcquireCredentials) << quint32(851968) << "No credentials cache found"
        << "Error AcquireCredentialsHandle: No credentials cache found";
    QTest::newRow("the context fails with the platform's text")
        << int(KerberosTicketProvider::InitializeContext) << quint32(851968) << "Server not found in Kerberos database"
        << "Error InitializeSecurityContext: Server not found in Kerberos database";
    // The top bit is set, so as a signed 32-bit number 0x80090303 would print as -2146893053
    // instead of 2148074243.
    QTest::newRow("a status without text is printed unsigned, never negative")
        << int(KerberosTicketProvider::InitializeContext) << quint32(0x80090303) << QString()
        << "Error InitializeSecurityContext: Unknown error 2148074243 occured.";
    QTest::newRow("the same for the credentials")
        << int(KerberosTicketProvider::AcquireCredentials) << quint32(0x8009030E) << QString()
        << "Error AcquireCredentialsHandle: Unknown error 2148074254 occured.";
}

void tst_Kerberos::errorTexts()
{
    QFETCH(int, step);
    QFETCH(quint32, status);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Shared ownership lets the test read the names asked for after the Kerberos object has used
    // the provider. The result's ok flag is left at its default, which has to mean failure for
    // this test.
    auto provider = std::make_shared<FakeProvider>();
    provider->result.failedStep = KerberosTicketProvider::Step(step);
    provider->result.status = status;
    provider->result.statusText = text;
    Kerberos ticket(QString(), provider);
    QVERIFY(!ticket.requestTicket());
    QCOMPARE(ticket.getErrorMessage(), expected);
    QVERIFY(ticket.getTicketBase64().isEmpty());
    QCOMPARE(provider->asked, QStringList{QString()}); // an empty name is passed on as it is
}

void tst_Kerberos::ticketAsBase64()
{
    auto provider = std::make_shared<FakeProvider>();
    provider->result.ok = true;
    // 300 bytes give 400 Base64 characters, long enough that an encoder which wraps its lines
    // would show a line break in the check below.
    provider->result.ticket = QByteArray(300, '\x60');
    // The provider of the process is the one a plain Kerberos object uses.
    KerberosTicketProvider::setDefaultProvider(provider);
    Kerberos ticket(QStringLiteral("HTTP/host.example.com"));
    QVERIFY(ticket.requestTicket());
    // The default provider is process-wide, so the fake is taken out before the checks that
    // follow, any of which may leave the function early.
    KerberosTicketProvider::setDefaultProvider(nullptr);
    QCOMPARE(provider->asked, QStringList{QStringLiteral("HTTP/host.example.com")});
    QVERIFY(ticket.getErrorMessage().isEmpty());
    const QByteArray text = ticket.getTicketBase64();
    QVERIFY(!text.contains('\n'));
    QCOMPARE(QByteArray::fromBase64(text), provider->result.ticket);

    // A failure afterwards leaves no old ticket behind.
    provider->result.ok = false;
    // The fake's result still carries the 300 ticket bytes, so this shows that a ticket is ignored
    // when ok is false.
    Kerberos again(QStringLiteral("x"), provider);
    QVERIFY(!again.requestTicket());
    QVERIFY(again.getTicketBase64().isEmpty());
}

void tst_Kerberos::realTicketFromALoopbackKdc()
{
    LoopbackKdc kdc;
    const QString failure = kdc.start();
    if (!failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no loopback KDC: ") + failure));

    // Declared after the KDC, so the old variables are back before the KDC ends and its folder
    // disappears.
    ScopedEnvironment environment(kdc.environment());
    GssapiTicketProvider provider;
    // Three spellings of the one service principal in the database: with its realm, with the realm
    // left to default_realm, and in the service@host form.
    for (const QString &name : {QStringLiteral("HTTP/zavhost.test@ZAV.TEST"), QStringLiteral("HTTP/zavhost.test"),
                                QStringLiteral("HTTP@zavhost.test")}) {
        const KerberosTicketProvider::Result result = provider.requestTicket(name);
        QVERIFY2(result.ok, qPrintable(name + QStringLiteral(": ") + result.statusText));
        // The initial context token of the Kerberos mechanism (an application-tagged sequence).
        QVERIFY(result.ticket.size() > 100);
        QCOMPARE(quint8(result.ticket.at(0)), quint8(0x60));
    }

    Kerberos ticket(QStringLiteral("HTTP/zavhost.test"), std::make_shared<GssapiTicketProvider>());
    QVERIFY2(ticket.requestTicket(), qPrintable(ticket.getErrorMessage()));
    QVERIFY(!ticket.getTicketBase64().isEmpty());

    // This principal was never added to the database. The cached credentials are still good, so
    // the failure must come from the second step, the context.
    Kerberos unknown(QStringLiteral("HTTP/nobody.test"), std::make_shared<GssapiTicketProvider>());
    QVERIFY(!unknown.requestTicket());
    QVERIFY2(unknown.getErrorMessage().startsWith(QLatin1String("Error InitializeSecurityContext: ")),
             qPrintable(unknown.getErrorMessage()));
    // The prefix alone has 33 characters, so more than 35 proves that a reason follows it.
    QVERIFY(unknown.getErrorMessage().size() > 35);

    // With a cache file that does not exist, the request already fails at the credentials,
    // although the service itself is known to the KDC.
    environment.set("KRB5CCNAME", QByteArray("FILE:") + kdc.path("no-such-cache").toLocal8Bit());
    Kerberos noCredentials(QStringLiteral("HTTP/zavhost.test"), std::make_shared<GssapiTicketProvider>());
    QVERIFY(!noCredentials.requestTicket());
    QVERIFY2(noCredentials.getErrorMessage().startsWith(QLatin1String("Error AcquireCredentialsHandle: ")),
             qPrintable(noCredentials.getErrorMessage()));
}

QTEST_GUILESS_MAIN(tst_Kerberos)
#include "tst_kerberos.moc"
