// The print manager's settings keys: defaults, instance groups, present empty keys and readers in
// other threads while the configuration is saved.
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavconfig.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include "testsupport.h"

// Runs the TyphorSettings functions against real configuration files in a temporary directory.
// Before each test function, and before each row of its data, init() builds a fresh global and a
// fresh instance configuration and hands both to the plugin class; the tests then go through
// static TyphorSettings calls that reach these objects. value() takes no instance and reads group
// Instances/A, while setValue() names its instance, so a test can write to B and check that A is
// unaffected. A test that looks at the file itself calls sync() first. cleanup() withdraws the
// configurations before destroying them.
class tst_TyphorSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaults_data();
    void defaults();
    void dialogKeysInOrder();
    void keysStayInTheirGroup();
    void portAsNumber();
    void presentEmptyKeyWins();
    void rereadTakesInOtherWriters_data();
    void rereadTakesInOtherWriters();
    void printServerConnection_data();
    void printServerConnection();
    void retention_data();
    void retention();
    void readerDuringSave();

private:
    // Lives as long as the test object, so the files of all rows collect here and need distinct
    // names.
    QTemporaryDir mDir;
    // Owned here; the plugin gets raw pointers, so both objects must outlive its use of them.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    QString mFile;
};

void tst_TyphorSettings::init()
{
    // Counts up for every test function and data row, so no run finds values that an earlier one
    // stored.
    static int number = 0;
    mFile = mDir.filePath(QStringLiteral("instance%1.xml").arg(++number));
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global%1.xml").arg(number)));
    mInstance = std::make_unique<ZAVConfig>(mFile);
    // Makes Instances/A the group that value() and contains() read when no instance is named.
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/A"));
    // This object is gone when init() returns, yet the static calls in the tests still find the
    // configurations, so what setConfig() sets must not depend on the plugin object's lifetime.
    TyphorCTRL plugin;
    plugin.setConfig(mGlobal.get(), mInstance.get());
}

void tst_TyphorSettings::cleanup()
{
    TyphorCTRL plugin;
    // Must come before the resets below; otherwise the settings functions would be left with
    // pointers to destroyed objects.
    plugin.setConfig(nullptr, nullptr);
    mInstance.reset();
    mGlobal.reset();
}

void tst_TyphorSettings::defaults_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    // Two defaults per key: "reader" is what running code gets for an absent key, "dialog" is what
    // dialogDefault() returns. They can differ: the log level is -1 for the reader and 2 for the
    // dialog.
    QTest::addColumn<QVariant>("reader");
    QTest::addColumn<QVariant>("dialog");
    using S = TyphorSettings;
    QTest::newRow("start type") << int(S::StartType) << "StartType" << QVariant(QString()) << QVariant("Typhor");
    QTest::newRow("mail port") << int(S::MailServerPort) << "MailServerPort" << QVariant("25") << QVariant(QString());
    QTest::newRow("sender") << int(S::MailSender) << "MailSender" << QVariant("Vovevovivaru")
                            << QVariant("Vovevovivaru");
    QTest::newRow("xsl path") << int(S::PRTSRVXSLPath) << "PRTSRVXSLPath" << QVariant("./xsl") << QVariant(QString());
    QTest::newRow("log level") << int(S::LoggingLevel) << "Logging/Level" << QVariant(-1) << QVariant(2);
    QTest::newRow("generation 2 workers") << int(S::FOPNumberGen2) << "FOPNumberGen2" << QVariant(1) << QVariant(1);
    QTest::newRow("stop wait") << int(S::StopWaitTime) << "StopWaitTime" << QVariant(30000u) << QVariant(30000u);
    QTest::newRow("orientation") << int(S::PDFToolsOrientation) << "PDFTools/Orientation" << QVariant(-2)
                                 << QVariant(-2);
    QTest::newRow("always copy-to as text") << int(S::AlwaysCpyTo) << "AlwaysCpyTo" << QVariant("false")
                                            << QVariant("false");
    // The name is compared as a pattern, with its %1 still unfilled.
    QTest::newRow("global service mode") << int(S::GlobalServiceMode) << "Plugins/%1/ServiceMode" << QVariant(false)
                                         << QVariant(false);
}

void tst_TyphorSettings::defaults()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(QVariant, reader);
    QFETCH(QVariant, dialog);
    const auto k = TyphorSettings::Key(key);
    QCOMPARE(TyphorSettings::name(k), name);
    QCOMPARE(TyphorSettings::defaultValue(k), reader);
    QCOMPARE(TyphorSettings::dialogDefault(k), dialog);
    // The instance file is new, so value() has to fall back to the reader default and not to the
    // dialog one. Global keys are checked by name and defaults alone.
    if (!TyphorSettings::isGlobal(k))
        QCOMPARE(TyphorSettings::value(k), reader);
}

void tst_TyphorSettings::dialogKeysInOrder()
{
    const QList<TyphorSettings::Key> keys = TyphorSettings::dialogKeys();
    QCOMPARE(keys.size(), 31);
    QCOMPARE(TyphorSettings::name(keys.first()), QStringLiteral("StartType"));
    // With 31 keys this is index 29, the last but one.
    QCOMPARE(TyphorSettings::name(keys.at(keys.size() - 2)), QStringLiteral("Logging/Level"));
    QCOMPARE(TyphorSettings::name(keys.last()), QStringLiteral("Logging/MaxFileAge"));
}

void tst_TyphorSettings::keysStayInTheirGroup()
{
    // setValue() takes the bare instance name, whereas GroupEditor below takes the whole group
    // path.
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTMNGName, QStringLiteral("MGR_A"));
    TyphorSettings::setValue(QStringLiteral("B"), TyphorSettings::PRTMNGName, QStringLiteral("MGR_B"));
    TyphorSettings::setValue(QStringLiteral("B"), TyphorSettings::PDFToolsOrientation, 1);
    {
        TyphorSettings::GroupEditor editor(QStringLiteral("Instances/B"));
        editor.setValue(TyphorSettings::SaveJobLogAlways, true);
    }
    TyphorSettings::sync();
    QCOMPARE(TyphorSettings::value(TyphorSettings::PRTMNGName).toString(), QStringLiteral("MGR_A"));
    // B holds 1 for this key and A holds nothing, so A must give the default -2 and not B's value.
    QCOMPARE(TyphorSettings::value(TyphorSettings::PDFToolsOrientation).toInt(), -2);
    QCOMPARE(TyphorSettings::value(TyphorSettings::SaveJobLogAlways).toBool(), false);
    QVERIFY(TyphorSettings::contains(TyphorSettings::PRTMNGName));
    QVERIFY(!TyphorSettings::contains(TyphorSettings::PDFToolsOrientation));

    // A second reader of the same file, inside the other instance's group.
    ZAVConfig other(mFile);
    // With this prefix valueDefault() finds the short key names in B's group.
    other.setDefaultGroupPrefix(QStringLiteral("Instances/B"));
    QCOMPARE(other.valueDefault(QStringLiteral("PRTMNGName")).toString(), QStringLiteral("MGR_B"));
    QCOMPARE(other.valueDefault(QStringLiteral("PDFTools/Orientation")).toInt(), 1);
    QCOMPARE(other.valueDefault(QStringLiteral("SaveJobLogAlways")).toBool(), true);
    // Here the keys come with their full paths, so one written outside both groups, such as a bare
    // PRTMNGName, fails the test.
    for (const QString &key : other.allKeys())
        QVERIFY2(key.startsWith(QLatin1String("Instances/A/")) || key.startsWith(QLatin1String("Instances/B/")) ||
                     key.startsWith(QLatin1String("Info")),
                 qPrintable(key));
}

void tst_TyphorSettings::portAsNumber()
{
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTSRVPort, QStringLiteral("9100"));
    TyphorSettings::sync();
    // No prefix is set on this object, so the key needs its full path.
    ZAVConfig reread(mFile);
    QCOMPARE(reread.value(QStringLiteral("Instances/A/PRTSRVPort")).toString(), QStringLiteral("9100"));
    QCOMPARE(TyphorSettings::value(TyphorSettings::PRTSRVPort).toInt(), 9100);
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTSRVPort, QStringLiteral("abc"));
    // Text that is not a number ends as 0 through toInt().
    QCOMPARE(TyphorSettings::value(TyphorSettings::PRTSRVPort).toInt(), 0);
}

void tst_TyphorSettings::presentEmptyKeyWins()
{
    QCOMPARE(TyphorSettings::value(TyphorSettings::MailServerPort).toString(), QStringLiteral("25"));
    // A null string still counts as a stored value: after saving, the key is present and hides the
    // default "25" until it is removed.
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::MailServerPort, QString());
    TyphorSettings::sync();
    QCOMPARE(TyphorSettings::value(TyphorSettings::MailServerPort).toString(), QString());
    QVERIFY(TyphorSettings::contains(TyphorSettings::MailServerPort));
    TyphorSettings::remove(QStringLiteral("A"), TyphorSettings::MailServerPort);
    QCOMPARE(TyphorSettings::value(TyphorSettings::MailServerPort).toString(), QStringLiteral("25"));
}

void tst_TyphorSettings::rereadTakesInOtherWriters_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("a new file with a longer value") << false << QStringList{"P1", "PRINTER22"};
    // P0, P1 and P2 all have two characters, so the file size stays the same and cannot reveal the
    // change.
    QTest::newRow("a new file with a value of the same length") << false << QStringList{"P1", "P2"};
    // Here the file is not replaced either, which leaves the modification time and the content as
    // the differences.
    QTest::newRow("values of one length written in place") << true << QStringList{"P1", "P2", "P3"};
}

// What another process writes to the instance file is read again, however little it changed.
void tst_TyphorSettings::rereadTakesInOtherWriters()
{
    QFETCH(bool, inPlace);
    QFETCH(QStringList, values);
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTSESSPrinterName, QStringLiteral("P0"));
    // The loop edits the bytes on disk, so P0 has to be in the file before it starts.
    TyphorSettings::sync();
    TyphorSettings::reread();
    QString before = QStringLiteral("P0");
    for (const QString &value : values) {
        // The other process's writer: this process's settings objects of the file share what
        // they read, so the file is written past them. Each write gets a time of its own, as
        // writes further apart than the settings object's measure of time would.
        QFile file(mFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Without this check a missing value would make the replacement below do nothing, and the
        // failure would show up only later. The angle brackets make the match cover the whole
        // element text.
        QVERIFY(bytes.contains(">" + before.toLatin1() + "<"));
        bytes.replace(">" + before.toLatin1() + "<", ">" + value.toLatin1() + "<");
        if (inPlace) {
            // ReadWrite does not truncate, so the bytes overwrite the old ones from the start and
            // resize() cuts off any remainder.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
            QVERIFY(file.resize(bytes.size()));
            file.close();
        } else {
            // QSaveFile writes to a temporary file and puts it in place of the target on commit(),
            // which also reports an earlier failed write.
            QSaveFile replacement(mFile);
            QVERIFY(replacement.open(QIODevice::WriteOnly));
            replacement.write(bytes);
            QVERIFY(replacement.commit());
        }
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The first value gets a time one second ahead of now, the second two, the third three, so
        // the times rise from write to write. This relies on the values in a row being distinct,
        // since indexOf() finds the first match. It is set after the content is written, as a
        // later write would change it again.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(values.indexOf(value) + 1),
                                 QFileDevice::FileModificationTime));
        file.close();
        TyphorSettings::reread();
        QCOMPARE(TyphorSettings::value(TyphorSettings::PRTSESSPrinterName).toString(), value);
        before = value;
    }
}

void tst_TyphorSettings::printServerConnection_data()
{
    // An invalid QVariant in these columns means that the key is not stored, so the default
    // applies: length 7 with STXETX.
    QTest::addColumn<QVariant>("length");
    QTest::addColumn<QVariant>("stxetx");
    QTest::addColumn<QString>("connection");
    QTest::newRow("defaults") << QVariant() << QVariant() << "MLTCLDTLG PORT=9100 TLGLEN=7 STXETX";
    // The space after the length stays even when STXETX is left out.
    QTest::newRow("without STXETX") << QVariant() << QVariant(false) << "MLTCLDTLG PORT=9100 TLGLEN=7 ";
    QTest::newRow("own length") << QVariant(5) << QVariant(true) << "MLTCLDTLG PORT=9100 TLGLEN=5 STXETX";
}

void tst_TyphorSettings::printServerConnection()
{
    QFETCH(QVariant, length);
    QFETCH(QVariant, stxetx);
    QFETCH(QString, connection);
    if (length.isValid())
        TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTSVRTLGLEN, length);
    if (stxetx.isValid())
        TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTSVRSTXETX, stxetx);
    // The port in the text comes from this argument; the test stores no port key.
    QCOMPARE(TyphorSettings::printServerConnection(9100), connection);
}

void tst_TyphorSettings::retention_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("absent") << QVariant() << 0;
    // 1 * 3600 + 2 * 60 + 3 = 3723.
    QTest::newRow("time") << QVariant(QTime(1, 2, 3)) << 3723;
    QTest::newRow("text") << QVariant("00:00:30") << 30;
    // Text that is no time gives 0, the same as an absent key.
    QTest::newRow("garbage") << QVariant("soon") << 0;
}

void tst_TyphorSettings::retention()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);
    if (stored.isValid())
        TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::DeleteFinishedPrtJob, stored);
    QCOMPARE(TyphorSettings::finishedJobRetentionSeconds(), seconds);
}

void tst_TyphorSettings::readerDuringSave()
{
    TyphorSettings::setValue(QStringLiteral("A"), TyphorSettings::PRTMNGName, QStringLiteral("MGR_A"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Needs no lock: the reader thread alone appends to it, and this thread looks at it after
    // wait() has confirmed that the reader ended.
    QStringList wrong;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            const QString name = TyphorSettings::value(TyphorSettings::PRTMNGName).toString();
            if (name != QLatin1String("MGR_A") && wrong.size() < 5)
                wrong.append(name);
            ++reads;
        }
    }));
    reader->start();
    // Makes sure the reader is already running when the saves begin, so that reads and saves can
    // overlap.
    ZAV_TRY_VERIFY(reads > 0);
    for (int i = 0; i < 200; ++i) {
        TyphorSettings::GroupEditor editor(QStringLiteral("Instances/B"));
        // Writing each value back stores even those that were mere defaults, so B's group is
        // filled with all dialog keys.
        for (TyphorSettings::Key key : TyphorSettings::dialogKeys())
            editor.setValue(key, editor.value(key));
        // A new name each round, MGR_B0 to MGR_B199, changes the content before every save. If the
        // reader ever sees one of them, B's group has leaked into A's.
        editor.setValue(TyphorSettings::PRTMNGName, QStringLiteral("MGR_B%1").arg(i));
        editor.config()->sync();
    }
    // The count must still rise after the last save, which shows that the reader was not left
    // blocked.
    const int before = reads;
    ZAV_TRY_VERIFY(reads > before);
    stop = true;
    QVERIFY(reader->wait(30000));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(','))));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_TyphorSettings)
#include "tst_typhorsettings.moc"
