// The host channel over TLS: a host certificate from a trusted authority connects; an unknown
// authority or a certificate for another host is refused. The authorities are made for the test
// in its temporary folder.

#include "queuedspy.h"
#include "commultiserver.h"
#include "hostsimulator.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZavHostSim;

// Makes two authorities and three host certificates with the openssl command line tool, then lets
// a channel connect over TLS to a simulator that presents each certificate in turn. initTestCase
// must come first: it fills mDir with name.pem and name.key pairs and adds one authority to the
// process-wide TLS defaults. A row then picks its pair by name. An accepted certificate must bring
// the sent bytes back, a refused one must end in an error before the host sees a telegram.
class tst_COMSsl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostCertificateIsVerified_data();
    void hostCertificateIsVerified();
    void legacyModeIsOffByDefault();

private:
    bool openssl(const QStringList &arguments);
    bool makeAuthority(const QString &name);
    bool makeHostCertificate(const QString &name, const QString &authority, const QString &subjectAltName);

    QTemporaryDir mDir;
    // Text of the last failed openssl run, shown by the checks in initTestCase.
    QString mError;
};

bool tst_COMSsl::openssl(const QStringList &arguments)
{
    QProcess p;
    // Lets the callers use bare file names that land in the temporary folder.
    p.setWorkingDirectory(mDir.path());
    p.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not be started, so a machine
    // without openssl ends up here as well.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Both values go into one arg() call, so a "%2" inside the arguments would not be taken
        // for a placeholder.
        mError = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool tst_COMSsl::makeAuthority(const QString &name)
{
    // The key is written first because the second command signs with it; && stops at the first
    // failure and keeps its message in mError.
    return openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", name + ".key"})
           && openssl({"req", "-x509", "-new", "-key", name + ".key", "-sha256", "-days", "2", "-subj", "/CN=" + name,
                       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                       "-out", name + ".pem"});
}

bool tst_COMSsl::makeHostCertificate(const QString &name, const QString &authority, const QString &subjectAltName)
{
    QFile ext(mDir.filePath(name + ".ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write(QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                             "extendedKeyUsage=serverAuth\n")
                  .arg(subjectAltName)
                  .toLatin1());
    // Closing flushes the text to disk before the signing command reads it.
    ext.close();
    // Key, signing request and signature build on each other's files, and the authority's own
    // files must already exist.
    return openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", name + ".key"})
           && openssl({"req", "-new", "-key", name + ".key", "-subj", "/CN=" + name, "-out", name + ".csr"})
           && openssl({"x509", "-req", "-in", name + ".csr", "-CA", authority + ".pem", "-CAkey", authority + ".key",
                       "-CAcreateserial", "-days", "2", "-sha256", "-extfile", name + ".ext", "-out", name + ".pem"});
}

void tst_COMSsl::initTestCase()
{
    // A skip in initTestCase skips the remaining tests too.
    if (!QSslSocket::supportsSsl())
        QSKIP("No TLS support in this Qt build");
    QVERIFY(mDir.isValid());
    QVERIFY2(makeAuthority(QStringLiteral("TrustedCA")), qPrintable(mError));
    QVERIFY2(makeAuthority(QStringLiteral("UnknownCA")), qPrintable(mError));
    QVERIFY2(makeHostCertificate(QStringLiteral("host"), QStringLiteral("TrustedCA"), QStringLiteral("IP:127.0.0.1,DNS:localhost")),
             qPrintable(mError));
    // Right address but wrong authority; the next certificate is the reverse. Each can be refused
    // for one reason only.
    QVERIFY2(makeHostCertificate(QStringLiteral("rogue"), QStringLiteral("UnknownCA"), QStringLiteral("IP:127.0.0.1")),
             qPrintable(mError));
    QVERIFY2(makeHostCertificate(QStringLiteral("elsewhere"), QStringLiteral("TrustedCA"), QStringLiteral("DNS:other.example")),
             qPrintable(mError));

    // The process trusts the test authority besides the system's.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Appends to the present list, because setting a list of one would drop the system's
    // authorities.
    QList<QSslCertificate> authorities = conf.caCertificates();
    authorities << QSslCertificate::fromPath(mDir.filePath(QStringLiteral("TrustedCA.pem")));
    conf.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(conf);
}

void tst_COMSsl::hostCertificateIsVerified_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("connects");

    QTest::newRow("a certificate of the trusted authority for this address connects") << "host" << true;
    QTest::newRow("a certificate of an unknown authority is refused") << "rogue" << false;
    QTest::newRow("a trusted certificate for another host is refused") << "elsewhere" << false;
}

void tst_COMSsl::hostCertificateIsVerified()
{
    QFETCH(QString, certificate);
    QFETCH(bool, connects);

    const QList<QSslCertificate> certs = QSslCertificate::fromPath(mDir.filePath(certificate + QStringLiteral(".pem")));
    // fromPath gives an empty list when the file is missing, which would make first() below
    // invalid.
    QCOMPARE(certs.size(), 1);
    QFile keyFile(mDir.filePath(certificate + QStringLiteral(".key")));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // The algorithm must be the one makeHostCertificate used, otherwise the key is null.
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    QVERIFY(!key.isNull());

    Options o;
    // Matches TLGLEN=-1 in the channel's options; both sides have to frame telegrams alike.
    o.telegramLength = -1;
    o.initialForm = InitialForm::None;
    HostSimulator sim(o);
    sim.setTls(certs.first(), key);
    QVERIFY(sim.start(0, true));

    auto *channel = new COMMultiServer(COMChannel::MultiServer,
                                       QStringLiteral("HOST=127.0.0.1 PORT=%1 MLTRAWTLG TLGLEN=-1 SSL").arg(sim.port()));
    channel->setInfoLevel(COMDataContainer::InfoDetail);
    // Attached before the start, so that messages from the connection attempt are caught.
    ZavTest::QueuedSpy info(channel, &COMMultiServer::signalInfo);
    channel->start();
    const COMData answer = channel->sendData(COMData(QByteArray("over TLS"), false), 10000);
    if (connects) {
        QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
        QCOMPARE(answer.getData(), QByteArray("over TLS"));
        QCOMPARE(sim.telegramCount(), 1);
    } else {
        QCOMPARE(int(answer.getDataStates()), 0x400);
        QVERIFY(answer.getMessage().endsWith(QStringLiteral(" / Host: (127.0.0.1:%1)").arg(sim.port())));
        bool sslErrorText = false;
        QCoreApplication::processEvents(); // what the channel thread reported on the way
        for (const QList<QVariant> &args : qAsConst(info)) {
            // The first argument must be 1 and the second the text; other messages on the way are
            // ignored.
            if (args.at(1).toString().startsWith(QLatin1String("SSLError ")) && args.at(0).toInt() == 1)
                sslErrorText = true;
        }
        QVERIFY(sslErrorText);
        // Nothing may reach the host once its certificate was refused.
        QCOMPARE(sim.telegramCount(), 0);
    }
    QVERIFY(channel->closeChannel(2000, false));
    delete channel;
}

void tst_COMSsl::legacyModeIsOffByDefault()
{
    QVERIFY(!COMMultiServer::getSslLegacyMode());
}

QTEST_GUILESS_MAIN(tst_COMSsl)
#include "tst_comssl.moc"
