// Mailing a job's result: the mail values from the job and the instance settings, recipients,
// attachments and credentials, against a scripted loopback mail server.
#include "logfolder.h"
#include "logmodule.h"
#include "prtjob.h"
#include "scriptedsmtpserver.h"
#include "trnsfrmoutputsteps.h"
#include "typhorconfigfixture.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavconfig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs sendMailAttachment of TrnsfrmOutputSteps against a ScriptedSmtpServer and checks the
// dialogue lines, the message and the job's feedback it leaves behind. Each test starts its own
// server, writes that server's port into the settings or the job, builds a job with newJob, sends,
// and calls finish on the server before reading what was recorded. The settings live under
// instance "A" in the configuration that init sets up and cleanup takes down. Qt Test calls these
// two around every test function and every data row, so values set in one run must not be relied
// on in the next.
class tst_TrnsfrmMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mailValues_data();
    void mailValues();
    void noRecipients();
    void attachmentsAndTexts();

private:
    void set(TyphorSettings::Key key, const QVariant &value) { TyphorSettings::setValue(QStringLiteral("A"), key, value); }
    std::unique_ptr<PrtJob> newJob();

    // Declared first and so destroyed last, which keeps the directory in place while the members
    // below are torn down. All tests share it.
    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    TyphorConfigFixture mConfig;
};

void tst_TrnsfrmMail::initTestCase()
{
    // Runs once, before the first init, so logging is ready when the configuration is set up.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

void tst_TrnsfrmMail::init()
{
    mConfig.setUp(mDir.path(), mDir.path());
}

void tst_TrnsfrmMail::cleanup()
{
    mConfig.tearDown();
}

// Gives each test a fresh job with a small PDF result but no mail values, so a test sets just the
// ones it is about and the rest have to come from the settings.
std::unique_ptr<PrtJob> tst_TrnsfrmMail::newJob()
{
    auto job = std::make_unique<PrtJob>(true);
    job->setLayout("LAY");
    job->setOutq("OUTQ1");
    job->setSequenceNumber(7);
    job->setOutputFormat(QStringLiteral("PDF"));
    job->getResultData().setData("%PDF-result");
    return job;
}

void tst_TrnsfrmMail::mailValues_data()
{
    // The rows below must stream their values in this column order and with matching types.
    QTest::addColumn<bool>("jobServer");      // the job names the server (127.0.0.1) itself
    QTest::addColumn<QString>("configured");  // "MailServerIP"
    QTest::addColumn<int>("jobPort");         // -1: the peer's port; others as given
    QTest::addColumn<int>("jobMode");
    QTest::addColumn<int>("settingsMode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");  // dialogue lines up to the first RCPT
    const QString cfgUser = QStringLiteral("Y2ZndXNlcg==");  // cfguser
    const QString cfgPwd = QStringLiteral("Y2ZncHdk");       // cfgpwd
    // The configured server is empty and the settings mode is 1, so reaching the peer without an
    // AUTH line shows that the job's server, port and mode 0 all win.
    QTest::newRow("job server and port") << true << "" << -1 << 0 << 1 << "a@x.org"
                                         << QStringList{"ehlo localhost", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    QTest::newRow("port 0 takes the setting") << false << "127.0.0.1" << 0 << 0 << 0 << "a@x.org"
                                              << QStringList{"ehlo localhost", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    // 70000 is above the highest port, 65535. Cut to 16 bits it would become 4464 and miss the
    // peer, so the row passes when the value is rejected in favour of the setting.
    QTest::newRow("port 70000 takes the setting") << false << "127.0.0.1" << 70000 << 0 << 0 << "a@x.org"
                                                  << QStringList{"ehlo localhost", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    QTest::newRow("mode -1 takes the setting") << false << "127.0.0.1" << 0 << -1 << 1 << "a@x.org"
        << QStringList{"ehlo localhost", "AUTH LOGIN", cfgUser, cfgPwd, "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    // Mode 2 still logs in, but cfguser and cfgpwd are not used although the configured server is
    // the one contacted. The two empty strings are the blank answers to the user and password
    // prompts.
    QTest::newRow("mode 2 sends empty credentials") << false << "127.0.0.1" << 0 << 2 << 0 << "a@x.org"
        << QStringList{"ehlo localhost", "AUTH LOGIN", "", "", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    QTest::newRow("configured credentials stay with the configured server") << true << "mail.example.org" << -1 << 1 << 0
        << "a@x.org" << QStringList{"ehlo localhost", "AUTH LOGIN", "", "", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>"};
    // Entries are split at the comma without trimming. The blank stays in the second address,
    // whose local part then has to be quoted.
    QTest::newRow("blank after comma") << false << "127.0.0.1" << 0 << 0 << 0 << "a@x.org, b@x.org,,"
        << QStringList{"ehlo localhost", "MAIL FROM:<Vovevovivaru>", "RCPT TO:<a@x.org>", "RCPT TO:<\" b@x.org\">"};
}

void tst_TrnsfrmMail::mailValues()
{
    QFETCH(bool, jobServer);
    QFETCH(QString, configured);
    QFETCH(int, jobPort);
    QFETCH(int, jobMode);
    QFETCH(int, settingsMode);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    ScriptedSmtpServer peer;
    // The port is known once the server has started. With jobPort -1 the job gets this port and
    // the settings get port 1; otherwise the settings get it and the job carries the row's value.
    // Taking the port from the wrong side would thus miss the peer.
    const quint16 port = peer.startServer();
    set(TyphorSettings::MailServerIP, configured);
    set(TyphorSettings::MailServerPort, jobPort == -1 ? 1 : int(port));
    set(TyphorSettings::MailAuthMode, settingsMode);
    set(TyphorSettings::MailAuthUser, QStringLiteral("cfguser"));
    set(TyphorSettings::MailAuthPwd, QStringLiteral("cfgpwd"));
    auto job = newJob();
    if (jobServer)
        job->setMailServerIp(QStringLiteral("127.0.0.1"));
    job->setMailServerPort(jobPort == -1 ? int(port) : jobPort);
    job->setMailAuthMode(jobMode);
    job->setMailTo(to);
    TrnsfrmOutputSteps steps;
    steps.setMailTimeout(3000);
    QVERIFY(steps.sendMailAttachment(*job, {}));
    peer.finish();
    // Compares as many lines as the row expects, since the dialogue goes on after the recipients.
    QCOMPARE(peer.lines().mid(0, expected.size()), expected);
}

void tst_TrnsfrmMail::noRecipients()
{
    ScriptedSmtpServer peer;
    const quint16 port = peer.startServer();
    set(TyphorSettings::MailServerIP, QStringLiteral("127.0.0.1"));
    set(TyphorSettings::MailServerPort, int(port));
    auto job = newJob();
    job->setMailAuthMode(0);
    TrnsfrmOutputSteps steps;
    steps.setMailTimeout(3000);
    // Neither the job nor the settings name a recipient. The dialogue still opens and gets as far
    // as MAIL FROM, then the send returns false and the reason lands in the job's status feedback.
    QVERIFY(!steps.sendMailAttachment(*job, {}));
    peer.finish();
    QCOMPARE(peer.lines(), (QStringList{"ehlo localhost", "MAIL FROM:<Vovevovivaru>"}));
    const QByteArray feedback = job->getStatusFeedbackData();
    QVERIFY(feedback.contains("Mail delivery failed with error: <"));
}

void tst_TrnsfrmMail::attachmentsAndTexts()
{
    ScriptedSmtpServer peer;
    const quint16 port = peer.startServer();
    set(TyphorSettings::MailServerIP, QStringLiteral("127.0.0.1"));
    set(TyphorSettings::MailServerPort, int(port));
    set(TyphorSettings::MailRecipients, QStringLiteral("a@x.org"));
    set(TyphorSettings::MailBCCRecipients, QStringLiteral("hidden@x.org"));
    mConfig.global()->setValue(QStringLiteral("Profilname"), QStringLiteral("PROD"));
    auto job = newJob();
    job->setMailAuthMode(0);
    // The surrounding blanks are expected to vanish and the output format to become a lower-case
    // extension, so " report " with "PDF" turns into report.pdf.
    job->setCpyToFile(QStringLiteral(" report "));
    job->setVersion(QStringLiteral("V7"));
    job->setUser("anna");
    // The placeholder is expected to reach the envelope unchanged, even though the job has a user.
    job->setMailFrom(QStringLiteral("%USER%@x.org"));
    TrnsfrmOutputSteps steps;
    steps.setMailTimeout(3000);
    QVERIFY(steps.sendMailAttachment(*job, {{QStringLiteral("/data/in/extra.pdf"), "EXTRA"}}));
    peer.finish();
    QVERIFY(peer.lines().contains(QStringLiteral("MAIL FROM:<%USER%@x.org>")));
    QVERIFY(peer.lines().contains(QStringLiteral("RCPT TO:<hidden@x.org>")));
    const QByteArray message = peer.message();
    // The subject is sent as a base64 encoded word, so the expected text is encoded the same way
    // before the search. V7@PROD joins the job's version and the configured Profilname.
    QVERIFY(message.contains("Subject: =?utf-8?B?" + QByteArray("Vovevovivaru: Document report.pdf from V7@PROD").toBase64() + "?="));
    QVERIFY(message.contains("KRT Version: V7@PROD\r\nDocument: LAY\r\nUser: anna\r\nOutq: OUTQ1\r\nEmail sent by Vovevovivaru 1.6.10.24"));
    // indexOf returns -1 when nothing is found, so the two checks below prove that both parts
    // exist and that the job's result precedes the extra file. The extra file's name appears
    // without its directory.
    const int first = message.indexOf("filename=\"report.pdf\"\r\n\r\n" + QByteArray("%PDF-result").toBase64());
    const int second = message.indexOf("filename=\"extra.pdf\"\r\n\r\n" + QByteArray("EXTRA").toBase64());
    QVERIFY(first > 0);
    QVERIFY(second > first);
    // The blind copy address was given to the server as a recipient, but must not show up anywhere
    // in the message the others receive.
    QVERIFY(!message.contains("hidden@x.org"));
}

// The moc file is included after this because the Q_OBJECT class is declared in a source file, not
// a header.
QTEST_MAIN(tst_TrnsfrmMail)
#include "tst_trnsfrmmail.moc"
