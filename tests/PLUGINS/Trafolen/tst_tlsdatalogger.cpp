// The calculation log: off writes nothing, an unusable path turns it off, runs append to one
// file in UTF-8 with "\n" ends, and the duration format of its summary.
#include "tlsdatalogger.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "testsupport.h"

// Exercises the calculation log through real files, with a temporary folder of its own for each
// test that opens a logger. A logger is built from an on/off flag and a path, and isEnabled()
// tells whether both were usable. The append test runs two loggers one after the other on the same
// path and then reads the raw bytes, since line ends and encoding are part of what it checks. The
// duration format is a static function and needs no logger.
class tst_TlsDataLogger : public QObject
{
    Q_OBJECT

private slots:
    void offCreatesNoFile();
    void unusablePathTurnsTheLogOff_data();
    void unusablePathTurnsTheLogOff();
    void runsAppend();
    void formatDuration_data();
    void formatDuration();
};

void tst_TlsDataLogger::offCreatesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calc.log"));
    {
        // The inner block destroys the logger before the file is looked for, so a file made by its
        // destructor would be noticed too.
        TlsDataLogger logger(false, path);
        QVERIFY(!logger.isEnabled());
        logger.writeLine(QStringLiteral("never"));
    }
    QVERIFY(!QFile::exists(path));
}

void tst_TlsDataLogger::unusablePathTurnsTheLogOff_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("an empty path") << "";
    QTest::newRow("a missing folder") << "missing/folder/calc.log";
}

void tst_TlsDataLogger::unusablePathTurnsTheLogOff()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    // An empty path has to stay empty, because dir.filePath("") would name the temporary folder
    // instead.
    const QString full = path.isEmpty() ? path : dir.filePath(path);
    TlsDataLogger logger(true, full);
    QVERIFY(!logger.isEnabled());
    logger.writeLine(QStringLiteral("lost"));
    QVERIFY(full.isEmpty() || !QFile::exists(full));
}

void tst_TlsDataLogger::runsAppend()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calc.log"));
    {
        TlsDataLogger first(true, path);
        QVERIFY(first.isEnabled());
        first.writeLine(QStringLiteral("first run"));
        // Each line is on disk before the calculation goes on.
        QVERIFY(ZavTest::readFile(path).endsWith("first run\n"));
    }
    {
        TlsDataLogger second(true, path);
        second.writeLine(QStringLiteral("Förderband Ü"));
    }
    const QByteArray bytes = ZavTest::readFile(path);
    // Checked on the bytes, where a "\r" from text-mode writing would still show.
    QVERIFY(!bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Two lines, both ended by "\n", split into three parts with an empty last one. A third line
    // from either logger would make it four.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(2).isEmpty());
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
    QVERIFY(stamp.match(lines.at(0)).hasMatch());
    QVERIFY(lines.at(0).endsWith(QStringLiteral(": first run")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(": Förderband Ü")));
}

void tst_TlsDataLogger::formatDuration_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0 << "00:00:00,000";
    // The milliseconds are not rounded, which would turn this into a full minute.
    QTest::newRow("one millisecond less than a minute") << 59999 << "00:00:59,999";
    // 3723004 = 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4.
    QTest::newRow("1 h 2 min 3 s 4 ms") << 3723004 << "01:02:03,004";
    // 360000000 / 3600000 = 100, so the hours neither wrap into days nor get cut to two digits.
    QTest::newRow("100 hours keep all their digits") << 360000000 << "100:00:00,000";
}

void tst_TlsDataLogger::formatDuration()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(TlsDataLogger::formatDuration(ms), text);
}

QTEST_MAIN(tst_TlsDataLogger)
#include "tst_tlsdatalogger.moc"
