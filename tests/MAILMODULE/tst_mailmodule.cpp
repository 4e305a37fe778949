// The mail module: its dialogue against a scripted loopback peer, and the message as a real
// loopback mail server (aiosmtpd) receives it, with AUTH after STARTTLS.
#include "logfolder.h"
#include "logmodule.h"
#include "mailmodule.h"
#include "reservedport.h"
#include "scriptedsmtpserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The tests use two kinds of peer: ScriptedSmtpServer for exact control of each reply, and an
// external Python server started by startPeer() for what a real receiver makes of the mail. The
// external peer writes its observations to the file named by mRecord, which records() reads back.
// MailModule keeps some settings in static state, so cleanup() resets them after every test, also
// after one that failed or was skipped.
class tst_MailModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void base64Lines_data();
    void base64Lines();
    void dialogue_data();
    void dialogue();
    void lineBreaksRefused();
    void unreachableServer();
    void messageAsReceived();
    void authAfterStartTls();
    void authRefusedInClearToRemote();

private:
    // Starts the loopback mail server; with TLS it offers STARTTLS with the test's certificate.
    bool startPeer(bool tls, quint16 *port);
    QList<QJsonObject> records();

    // Holds the certificate, the key and the record files for the whole run.
    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    std::unique_ptr<QProcess> mPeer;
    // Record file of the peer started last; records() reads this one only.
    QString mRecord;
    // PEM text of the self-signed certificate, filled by startPeer() with TLS and handed to the
    // module as an extra CA.
    QByteArray mCertPem;
};

void tst_MailModule::initTestCase()
{
    QVERIFY(mDir.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

void tst_MailModule::cleanup()
{
    MailModule::setTreatLoopbackAsRemote(false);
    MailModule::setExtraCaCertificates(QByteArray());
    // Closing its input asks the peer to end by itself; it is killed if it has not done so within
    // ten seconds.
    if (mPeer) {
        mPeer->closeWriteChannel();
        if (!mPeer->waitForFinished(10000))
            mPeer->kill();
        mPeer.reset();
    }
}

// The expected lengths fix the folding rule. 57 bytes give 76 base64 characters, which stay on one
// line. 58 bytes give 80 and are folded into 75 + 5. 300 bytes give 400: a first line of 75, four
// of 74 and a rest of 29.
void tst_MailModule::base64Lines_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QList<int>>("lineLengths");
    QTest::newRow("57 bytes") << 57 << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << QList<int>{75, 5};
    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("long") << 300 << QList<int>{75, 74, 74, 74, 74, 29};
}

void tst_MailModule::base64Lines()
{
    QFETCH(int, bytes);
    QFETCH(QList<int>, lineLengths);
    QByteArray content(bytes, '\0');
    // The factor 13 is odd, so the values wrap at 256 without repeating within 256 bytes, and a
    // lost or swapped byte shows in the round trip.
    for (int i = 0; i < bytes; ++i)
        content[i] = char(i * 13);
    const QString text = MailModule::encodeBase64Lines(content);
    QList<int> lengths;
    // Splitting an empty text yields one empty piece, hence the expected length 0 in the row for
    // empty content.
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        lengths << line.size();
    QCOMPARE(lengths, lineLengths);
    // fromBase64() skips the line breaks, so the folded text decodes as one piece.
    QCOMPARE(QByteArray::fromBase64(text.toLatin1()), content);
}

// An empty command keeps all default replies. PASSWORD and MESSAGE are not SMTP commands but
// markers that dialogue() maps to passwordReply and dataReply; other values name an entry of the
// reply table. The commands column also shows where the module stops: failed rows end without
// QUIT.
void tst_MailModule::dialogue_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("command");      // command prefix whose reply is replaced
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("authMode");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("commands");     // the commands the peer received (first word)
    const QString lost = QStringLiteral("Connection to mail server lost");
    QTest::newRow("plain mail") << QByteArray("220 hi\r\n") << QByteArray() << QByteArray() << 0 << true << ""
                                << QStringList{"ehlo", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"};
    // With an empty greeting the peer accepts the connection and stays silent, so the module has
    // to run into its timeout without having sent anything.
    QTest::newRow("no greeting") << QByteArray() << QByteArray() << QByteArray() << 0 << false
                                 << "No response from mail server" << QStringList();
    QTest::newRow("greeting not 220") << QByteArray("554 go away\r\n") << QByteArray() << QByteArray() << 0 << false
                                      << "554" << QStringList();
    QTest::newRow("auth 235") << QByteArray("220 hi\r\n") << QByteArray() << QByteArray() << 1 << true << ""
                              << QStringList{"ehlo", "AUTH", "<user>", "<password>", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"};
    // The refusal text contains "ok" on purpose: the reply code must decide, not a word in the
    // text.
    QTest::newRow("auth 535 with ok") << QByteArray("220 hi\r\n") << QByteArray("PASSWORD")
                                      << QByteArray("535 5.7.8 token ok but invalid\r\n") << 1 << false
                                      << "Error while authentificating with mail server. Check user and password"
                                      << QStringList{"ehlo", "AUTH", "<user>", "<password>"};
    // Both recipients are still tried after the first refusal, and the mail fails only at DATA.
    QTest::newRow("rcpt refused, data refused") << QByteArray("220 hi\r\n") << QByteArray("RCPT TO")
                                                << QByteArray("550 5.1.1 unknown\r\n") << 0 << false << lost
                                                << QStringList{"ehlo", "MAIL", "RCPT", "RCPT", "DATA"};
    QTest::newRow("message refused") << QByteArray("220 hi\r\n") << QByteArray("MESSAGE")
                                     << QByteArray("554 5.7.1 rejected\r\n") << 0 << false << lost
                                     << QStringList{"ehlo", "MAIL", "RCPT", "RCPT", "DATA"};
}

void tst_MailModule::dialogue()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, authMode);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    QFETCH(QStringList, commands);
    ScriptedSmtpServer peer;
    peer.greeting = greeting;
    if (command == "PASSWORD")
        peer.passwordReply = reply;
    else if (command == "MESSAGE")
        peer.dataReply = reply;
    else if (!command.isEmpty()) {
        // Replaces the reply for the command. The DATA refusal is then put in front of the default
        // DATA entry, since the peer takes the first match: a server that accepted no recipient
        // accepts no message either.
        for (auto &r : peer.replies) {
            if (r.first == command)
                r.second = reply;
        }
        peer.replies.prepend({"DATA", "554 5.5.1 Error: no valid recipients\r\n"});
    }
    const quint16 port = peer.startServer();
    MailModule mail(QStringLiteral("127.0.0.1"), port, true);
    mail.setTimeout(2000);
    mail.setAuthMode(authMode);
    mail.setUser(QStringLiteral("user"));
    mail.setPassword(QStringLiteral("secret"));
    mail.setSender(QStringLiteral("Print <print@example.org>"));
    mail.addTo(QStringLiteral("a@example.org"));
    mail.addCc(QStringLiteral("b@example.org"));
    QSignalSpy quit(&mail, &MailModule::signalSuccessQuit);
    QCOMPARE(mail.sendMail(), sent);
    QCOMPARE(mail.getErrorMessage(), error);
    // The success signal comes exactly once for a sent mail and not at all for a failed one.
    QCOMPARE(quit.count(), sent ? 1 : 0);
    // The peer's thread has to end before its lines are read, otherwise the last ones could be
    // missing.
    peer.finish();
    QStringList got;
    const QStringList lines = peer.lines();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && lines[i - 1] == QLatin1String("AUTH LOGIN"))
            got << QStringLiteral("<user>");
        else if (i > 1 && lines[i - 2] == QLatin1String("AUTH LOGIN"))
            got << QStringLiteral("<password>");
        else
            got << lines[i].section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    }
    QCOMPARE(got, commands);
    if (authMode == 1 && !commands.isEmpty()) {
        QCOMPARE(lines.value(2), QStringLiteral("dXNlcg=="));
        QCOMPARE(lines.value(3), QStringLiteral("c2VjcmV0"));
    }
    if (sent) {
        // The envelope takes only the address from the sender, without the display name.
        QVERIFY(lines.contains(QStringLiteral("MAIL FROM:<print@example.org>")));
        QVERIFY(peer.message().contains("To: a@example.org, \r\nCC: b@example.org, \r\n"));
    }
}

// Line breaks in an address or a file name could add SMTP commands or mail headers. The module
// treats the three cases differently: a bad sender or attachment name fails the whole mail, a bad
// recipient is left out and the mail goes to the others.
void tst_MailModule::lineBreaksRefused()
{
    {
        ScriptedSmtpServer peer;
        const quint16 port = peer.startServer();
        MailModule mail(QStringLiteral("127.0.0.1"), port, true);
        mail.setTimeout(2000);
        mail.setSender(QStringLiteral("a@example.org\r\nRCPT TO:<evil@example.org>"));
        mail.addTo(QStringLiteral("b@example.org"));
        QVERIFY(!mail.sendMail());
        QVERIFY(mail.getErrorMessage().startsWith(QLatin1String("Sender address contains a line break")));
        peer.finish();
        // The refusal comes before the connection: the peer was listening but was never contacted.
        QVERIFY(!peer.connected());
    }
    {
        ScriptedSmtpServer peer;
        const quint16 port = peer.startServer();
        MailModule mail(QStringLiteral("127.0.0.1"), port, true);
        mail.setTimeout(2000);
        mail.setSender(QStringLiteral("a@example.org"));
        mail.addTo(QStringLiteral("b@example.org"));
        mail.addTo(QStringLiteral("c@example.org>\r\nDATA"));
        QVERIFY(mail.sendMail());
        peer.finish();
        // One RCPT line proves that the bad address was not sent in a shortened form; the next
        // check covers the headers.
        QCOMPARE(peer.lines().filter(QStringLiteral("RCPT")), QStringList{"RCPT TO:<b@example.org>"});
        QVERIFY(!peer.message().contains("c@example.org"));
    }
    {
        // No peer is started here. The error names the attachment rather than the connection, so
        // the name is checked first.
        MailModule mail(QStringLiteral("127.0.0.1"), 1, true);
        mail.addTo(QStringLiteral("b@example.org"));
        mail.addAttachment(QStringLiteral("a.pdf\"\r\nX-Evil: 1"), "x");
        QVERIFY(!mail.sendMail());
        QVERIFY(mail.getErrorMessage().startsWith(QLatin1String("Attachment name contains a line break")));
    }
}

void tst_MailModule::unreachableServer()
{
    ZavTest::ReservedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port);
    MailModule mail(QStringLiteral("127.0.0.1"), port, true);
    mail.setTimeout(2000);
    QSignalSpy errors(&mail, &MailModule::signalErrorCloseAll);
    QVERIFY(!mail.sendMail());
    QCOMPARE(mail.getErrorMessage(), QStringLiteral("Connection to mail server (127.0.0.1:%1) timed out. Please check connection settings.").arg(port));
    QCOMPARE(errors.count(), 1);
    // Without a host and port the message must still be readable: it shows a placeholder for the
    // name and -1 for port 0.
    MailModule empty(QString(), 0, false);
    empty.setTimeout(500);
    QVERIFY(!empty.sendMail());
    QCOMPARE(empty.getErrorMessage(), QStringLiteral("Connection to mail server (<empty hostname>:-1) timed out. Please check connection settings."));
}

// Returns false when openssl, Python or the server cannot be started, which the callers turn into
// a skip. On success the port is set and mPeer runs until cleanup().
bool tst_MailModule::startPeer(bool tls, quint16 *port)
{
    // A file name with the current time keeps the records of this peer apart from those of earlier
    // tests.
    mRecord = mDir.filePath(QStringLiteral("record%1.jsonl").arg(QDateTime::currentMSecsSinceEpoch()));
    QString cert = QStringLiteral("-");
    QString key = QStringLiteral("-");
    if (tls) {
        cert = mDir.filePath(QStringLiteral("cert.pem"));
        key = mDir.filePath(QStringLiteral("key.pem"));
        if (!QFile::exists(cert)) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                           "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return false;
        }
        QFile file(cert);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        mCertPem = file.readAll();
    }
    mPeer = std::make_unique<QProcess>();
    mPeer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mPeer->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SMTP_PEER_SCRIPT), mRecord, cert, key});
    if (!mPeer->waitForStarted(10000))
        return false;
    QByteArray out;
    // Output can arrive in fragments, so it is gathered up to the first line break. Each wait may
    // take 30 seconds, as the interpreter can start slowly.
    while (!out.contains('\n')) {
        if (!mPeer->waitForReadyRead(30000))
            return false;
        out += mPeer->readAllStandardOutput();
    }
    // For "READY 2525\n" the text from index 6 on, trimmed, gives port 2525.
    if (!out.startsWith("READY "))
        return false;
    *port = quint16(out.mid(6).trimmed().toUInt());
    return true;
}

// One JSON object per line, in the order the peer wrote them. A file that does not exist gives an
// empty list, just as one without entries.
QList<QJsonObject> tst_MailModule::records()
{
    QList<QJsonObject> list;
    QFile file(mRecord);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    }
    return list;
}

void tst_MailModule::messageAsReceived()
{
    quint16 port = 0;
    if (!startPeer(false, &port))
        QSKIP("the loopback mail server (python3-aiosmtpd) could not start");
    MailModule mail(QStringLiteral("127.0.0.1"), port, true);
    mail.setSender(QStringLiteral("Print Manager <print@example.org>"));
    mail.addTo(QStringLiteral("to@example.org"));
    mail.addCc(QStringLiteral("cc@example.org"));
    mail.addBcc(QStringLiteral("hidden@example.org"));
    mail.setSubject(QStringLiteral("Bericht \u00fcber 1"));
    mail.setMessage(QStringLiteral("first\n.\n.dot line\nGr\u00fc\u00dfe"));
    QByteArray pdf(200, '\0');
    // Zero bytes and values above 127 make sure the attachment is handled as binary data, not as
    // text.
    for (int i = 0; i < pdf.size(); ++i)
        pdf[i] = char(i);
    mail.addAttachment(QStringLiteral("report.pdf"), pdf);
    QVERIFY(mail.sendMail());

    const QList<QJsonObject> got = records();
    // Without a login the peer records just the message; with AUTH there is a further record
    // before it.
    QCOMPARE(got.size(), 1);
    const QJsonObject r = got.first();
    QCOMPARE(r.value("from").toString(), QStringLiteral("print@example.org"));
    // The blind copy must be in the envelope, or it would not be delivered, but must not appear
    // anywhere in the content, which every recipient can read.
    QCOMPARE(r.value("to").toVariant().toStringList(),
             (QStringList{"to@example.org", "cc@example.org", "hidden@example.org"}));
    const QByteArray content = r.value("content").toString().toLatin1();
    QVERIFY(content.contains("To: to@example.org, \r\nCC: cc@example.org, \r\nFrom: Print Manager <print@example.org>\r\n"));
    QVERIFY(!content.contains("hidden@example.org"));
    QVERIFY(!content.contains("BCC"));
    // The umlaut makes the subject an encoded word: base64 of its UTF-8 bytes between the charset
    // mark and "?=".
    QVERIFY(content.contains("Subject: =?utf-8?B?" + QStringLiteral("Bericht \u00fcber 1").toUtf8().toBase64() + "?="));
    // Compared literally, so a new version text in the module needs a change here too.
    QVERIFY(content.contains("X-Mailer: Zavira Mail Module Version 01.06.10.24\r\n"));
    // The text has non-ASCII characters: it travels as base64 of its UTF-8 bytes with CR LF.
    const QByteArray textB64 = MailModule::encodeBase64Lines(QByteArray("first\r\n.\r\n.dot line\r\nGr\xc3\xbc\xc3\x9f" "e")).toLatin1();
    // The break before the boundary line belongs to the MIME structure; the exact number of breaks
    // is part of the check.
    QVERIFY(content.contains("Content-transfer-encoding: base64\r\n\r\n" + textB64 + "\r\n\r\n\r\n\r\n--mimeboundary\r\n"));
    const QByteArray attachment = MailModule::encodeBase64Lines(pdf).toLatin1();
    QVERIFY(content.contains("filename=\"report.pdf\"\r\n\r\n" + attachment + "\r\n--mimeboundary--\r\n"));
    // The day names are English whatever the locale, and the date ends with a numeric zone offset
    // such as +0100.
    QVERIFY(QRegularExpression(QStringLiteral("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"))
                .match(QString::fromLatin1(content)).hasMatch());
}

void tst_MailModule::authAfterStartTls()
{
    quint16 port = 0;
    if (!startPeer(true, &port))
        QSKIP("the loopback mail server (python3-aiosmtpd, openssl) could not start");
    // The certificate is self-signed, so the TLS handshake can succeed only once it is added as a
    // CA.
    MailModule::setExtraCaCertificates(mCertPem);
    MailModule mail(QStringLiteral("127.0.0.1"), port, true);
    mail.setAuthMode(1);
    mail.setUser(QStringLiteral("printer"));
    mail.setPassword(QStringLiteral("secret"));
    mail.setSender(QStringLiteral("print@example.org"));
    mail.addTo(QStringLiteral("to@example.org"));
    mail.setMessage(QStringLiteral("ascii text\n.\nend"));
    QVERIFY2(mail.sendMail(), qPrintable(mail.getErrorMessage()));
    const QList<QJsonObject> got = records();
    // The login is recorded first, with the user and whether TLS was on, then the message.
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].value("user").toString(), QStringLiteral("printer"));
    QCOMPARE(got[0].value("tls").toBool(), true);
    // Pure ASCII text travels as 7BIT, so the line with a single dot would end the message early
    // unless the module doubled the dot. The peer removes the extra dot, and the text after it
    // arrives too.
    QVERIFY(got[1].value("content").toString().contains(QStringLiteral("Content-transfer-encoding: 7BIT\r\n\r\nascii text\r\n.\r\nend\r\n")));

    // A certificate the module does not trust fails the mail; it never falls back to plain text.
    MailModule::setExtraCaCertificates(QByteArray());
    MailModule untrusted(QStringLiteral("127.0.0.1"), port, true);
    untrusted.setAuthMode(1);
    untrusted.setUser(QStringLiteral("printer"));
    untrusted.setPassword(QStringLiteral("secret"));
    untrusted.addTo(QStringLiteral("to@example.org"));
    QVERIFY(!untrusted.sendMail());
    QVERIFY(untrusted.getErrorMessage().startsWith(QLatin1String("TLS with mail server failed")));
    // Still the two records of the first mail: neither credentials nor a message reached the peer
    // in the second attempt.
    QCOMPARE(records().size(), 2);
}

void tst_MailModule::authRefusedInClearToRemote()
{
    quint16 port = 0;
    if (!startPeer(false, &port))
        QSKIP("the loopback mail server (python3-aiosmtpd) could not start");
    // Lets the loopback peer stand for a remote server; this peer was started without TLS, so
    // there is no protected way to log in.
    MailModule::setTreatLoopbackAsRemote(true);
    MailModule mail(QStringLiteral("127.0.0.1"), port, true);
    mail.setAuthMode(1);
    mail.setUser(QStringLiteral("printer"));
    mail.setPassword(QStringLiteral("secret"));
    mail.addTo(QStringLiteral("to@example.org"));
    QVERIFY(!mail.sendMail());
    QVERIFY(mail.getErrorMessage().startsWith(QLatin1String("Mail server offers no STARTTLS")));
    // No record at all means that the login was not even attempted, not just that the message was
    // held back.
    QVERIFY(records().isEmpty());

    // Loopback counts as local again: AUTH in clear is allowed there.
    MailModule::setTreatLoopbackAsRemote(false);
    MailModule local(QStringLiteral("127.0.0.1"), port, true);
    local.setAuthMode(1);
    local.setUser(QStringLiteral("printer"));
    local.setPassword(QStringLiteral("secret"));
    local.addTo(QStringLiteral("to@example.org"));
    QVERIFY2(local.sendMail(), qPrintable(local.getErrorMessage()));
    // The same peer and credentials now give a login and a message, so only the remote setting
    // caused the refusal.
    QCOMPARE(records().size(), 2);
}

QTEST_MAIN(tst_MailModule)
#include "tst_mailmodule.moc"
