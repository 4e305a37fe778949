// Memory figures, sounds, event names, dates, century completion and the small text helpers.

#include "beepsink.h"
#include "duravo.h"

#include <QtTest>

namespace {

// Notes the type numbers in the order they arrive instead of making a sound, so a test can compare
// the whole sequence.
class RecordingSink : public BeepSink
{
public:
    void play(int type) override { played << type; }
    QList<int> played;
};

// Builds a string from its UTF-16 codes, for expected values that contain control characters or
// others that cannot be typed legibly.
QString chars(std::initializer_list<ushort> codes)
{
    QString text;
    for (ushort code : codes)
        text += QChar(code);
    return text;
}

} // namespace

// The sound sink and the two-digit year bound are set through static functions and so last beyond
// one test; cleanup() resets both.
class TestDuravoSysInfo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void systemMemory();
    void processMemory();
    void memoryTextsKeepTheirLayout();
    void beepGoesToTheSink();

    void eventNames_data();
    void eventNames();
    void eventTableHoldsEveryName();

    void dayAndMonthNames();
    void diffToUTC_data();
    void diffToUTC();
    void century_data();
    void century();

    void ctrlNotation_data();
    void ctrlNotation();
    void trims_data();
    void trims();
    void splitText_data();
    void splitText();
    void splitTextAlwaysAdvances_data();
    void splitTextAlwaysAdvances();
    void textBetweenMarkers();
    void scrambler();
};

// Qt Test calls this after each test function and each data row, also after a failed one. A
// failing check returns early, so resetting at the end of a test would not be enough: the sink
// pointer could be left aimed at a local object that is gone.
void TestDuravoSysInfo::cleanup()
{
    BeepSink::setCurrent(nullptr);
    Duravo::setTwoDigitYearMax(2049);
}

void TestDuravoSysInfo::systemMemory()
{
    const QHash<QString, qint64> info = Duravo::retrieveSystemMemoryInfo();
    const QStringList keys{"UsagePercent",    "TotalPhysical",   "AvailPhysical", "UsedPhysical",
                           "TotalPagingFile", "AvailPagingFile", "TotalVirtual",  "AvailVirtual"};
    // Equal counts together with the loop below mean exactly these eight keys, with none missing
    // and none extra.
    QCOMPARE(info.size(), keys.size());
    for (const QString &key : keys)
        QVERIFY2(info.contains(key), qPrintable(key));
    QVERIFY(info.value("TotalPhysical") > 0);
    // Holds exactly only if the three figures come from one reading; two readings could differ by
    // what other processes took in between.
    QCOMPARE(info.value("UsedPhysical"), info.value("TotalPhysical") - info.value("AvailPhysical"));
    QVERIFY(info.value("UsagePercent") >= 0 && info.value("UsagePercent") <= 100);
    // Strictly less, because a running process already occupies part of its address space.
    QVERIFY(info.value("AvailVirtual") > 0 && info.value("AvailVirtual") < info.value("TotalVirtual"));
    // Zero is allowed: a machine may have no paging file, or a full one.
    QVERIFY(info.value("AvailPagingFile") >= 0);
}

void TestDuravoSysInfo::processMemory()
{
    const QHash<QString, qint64> info = Duravo::retrieveProcessMemoryInfo();
    QCOMPARE(info.size(), 9);
    QVERIFY(info.value("WorkingSetSize") > 0);
    // A peak can never lie below the current value, which also catches the two being swapped.
    QVERIFY(info.value("PeakWorkingSetSize") >= info.value("WorkingSetSize"));
    QVERIFY(info.value("PrivateUsage") > 0);
    // The peak that belongs to PrivateUsage is stored under PeakPagefileUsage.
    QVERIFY(info.value("PeakPagefileUsage") >= info.value("PrivateUsage"));
    QVERIFY(info.value("PageFaultCount") > 0);
    // Only the presence of the key is checked, not its figure.
    QVERIFY(info.contains("QuotaNonPagedPoolUsage"));
}

void TestDuravoSysInfo::memoryTextsKeepTheirLayout()
{
    const QStringList system = Duravo::retrieveSystemMemoryInfoString().split('\n');
    // The labels are padded to 20 characters so that the values start in one column. The blanks
    // are part of the expected text.
    const QStringList systemLabels{"Global system memory information:", "Global usage:       ",
                                   "Total physical:     ", "Available physical: ", "Used physical:      ",
                                   "Total paging file:  ", "Free paging file:   ", "Total virtual:      ",
                                   "Free virtual:       "};
    // The text ends with a line feed, so split() returns one more, empty part: a heading and eight
    // values make nine lines and ten parts.
    QCOMPARE(system.size(), systemLabels.size() + 1);
    QCOMPARE(system.last(), QString());
    for (int i = 0; i < systemLabels.size(); ++i)
        QVERIFY2(system.at(i).startsWith(systemLabels.at(i)), qPrintable(system.at(i)));
    // \A and \z tie the pattern to the whole line, so a missing unit, a sign or a stray carriage
    // return would fail.
    QVERIFY(QRegularExpression("\\AGlobal usage:       \\d+ %\\z").match(system.at(1)).hasMatch());
    QVERIFY(QRegularExpression("\\ATotal physical:     \\d+ MB\\z").match(system.at(2)).hasMatch());

    const QStringList process = Duravo::retrieveProcessMemoryInfoString().split('\n');
    // The column is 25 characters wide here, as the longest label needs. A heading and nine values
    // make ten lines and eleven parts.
    const QStringList processLabels{"Process memory information:", "Private usage:           ",
                                    "Peak private usage:      ",  "Working set size:        ",
                                    "Peak working set size:   ",  "Page fault count:        ",
                                    "Paged pool size:         ",  "Peak paged pool size:    ",
                                    "Nonpaged pool size:      ",  "Peak nonpaged pool size: "};
    QCOMPARE(process.size(), processLabels.size() + 1);
    for (int i = 0; i < processLabels.size(); ++i)
        QVERIFY2(process.at(i).startsWith(processLabels.at(i)), qPrintable(process.at(i)));
    // A count, so unlike the sizes of the system text it has no unit behind it.
    QVERIFY(QRegularExpression("\\APage fault count:        \\d+\\z").match(process.at(5)).hasMatch());

    // Diagnostics must not fail whatever the level.
    GetDuravo()->printMemory(QStringLiteral("test"));
}

void TestDuravoSysInfo::beepGoesToTheSink()
{
    RecordingSink sink;
    // The sink is held by pointer and lives on this function's stack, so it has to be taken out
    // again before the function ends.
    BeepSink::setCurrent(&sink);
    // 5 and 7 are no sound type but still values the type can hold (a negative one it cannot).
    for (int type : {0, 1, 2, 3, 4, 5, 7})
        Duravo::beep(Duravo::BeepSoundType(type));
    // The five sound types arrive once each and in call order; beep() drops 5 and 7 before they
    // reach the sink.
    QCOMPARE(sink.played, (QList<int>{0, 1, 2, 3, 4}));

    BeepSink::setCurrent(nullptr);
    // Passing null does not leave the old sink in place; the beep below then goes to the default
    // one.
    QVERIFY(BeepSink::current() != &sink);
    Duravo::beep(Duravo::Default); // the default sink, without a GUI application: silent
}

// A known type is written as "QEvent::" with its name, an unknown one as a fixed text. Both end
// with the number in brackets, so the type can still be identified in a log.
void TestDuravoSysInfo::eventNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first value") << 0 << "QEvent::None(0)";
    QTest::newRow("a timer") << 1 << "QEvent::Timer(1)";
    QTest::newRow("a gap in the table") << 23 << "QEvent No EventType available(23)";
    QTest::newRow("the last gap before the graphics scene") << 151 << "QEvent No EventType available(151)";
    QTest::newRow("a name Qt 5 no longer has") << 154 << "QEvent::ZeroTimerEvent(154)";
    QTest::newRow("the last value of the table") << 203 << "QEvent::WinIdChange(203)";
    // 203 is the last entry, so 204 must be answered without reading behind the table.
    QTest::newRow("behind the table") << 204 << "QEvent No EventType available(204)";
    QTest::newRow("the first user type") << int(QEvent::User) << "QEvent::User(1000)";
    QTest::newRow("the last user type") << int(QEvent::MaxUser) << "QEvent::MaxUser(65535)";
    // Of the user range only the two ends have names.
    QTest::newRow("a user type in between") << 1001 << "QEvent No EventType available(1001)";
}

void TestDuravoSysInfo::eventNames()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    QCOMPARE(Duravo::convertEventTypeToString(QEvent::Type(type)), expected);
}

void TestDuravoSysInfo::eventTableHoldsEveryName()
{
    // The 30 values listed here and the 19 from 133 to 151 are 49 gaps. Of the 204 values from 0
    // to 203 that leaves the 155 names counted at the end.
    const QList<int> gaps{23, 28, 29, 30, 32, 41, 44, 45, 46, 47, 48, 49, 53, 54, 55, 56, 57, 58, 59, 65, 66,
                          67, 70, 72, 84, 85, 106, 107, 108, 190};
    int named = 0;
    for (int type = 0; type <= 203; ++type) {
        const bool isGap = gaps.contains(type) || (type >= 133 && type <= 151);
        const QString text = Duravo::convertEventTypeToString(QEvent::Type(type));
        // The text for a gap starts with "QEvent " and a blank, without the colons. The !=
        // therefore demands the prefix for named values and forbids it for gaps, in one check.
        QVERIFY2(text.startsWith("QEvent::") != isGap, qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("(%1)").arg(type)));
        named += isGap ? 0 : 1;
    }
    QCOMPARE(named, 155);
}

void TestDuravoSysInfo::dayAndMonthNames()
{
    // Days count from Monday as 1, as in QDate::dayOfWeek(). The empty entries at 0 and 8 are the
    // values just outside the range.
    const QStringList days{"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", ""};
    for (int day = 0; day <= 8; ++day)
        QCOMPARE(Duravo::shortDayName(day), days.at(day));
    QCOMPARE(Duravo::shortMonthName(1), QStringLiteral("Jan"));
    QCOMPARE(Duravo::shortMonthName(5), QStringLiteral("May"));
    QCOMPARE(Duravo::shortMonthName(12), QStringLiteral("Dec"));
    // Months outside 1 to 12 give an empty text too, checked directly on both sides of the range.
    QCOMPARE(Duravo::shortMonthName(0), QString());
    QCOMPARE(Duravo::shortMonthName(13), QString());
}

// The result is a sign, two digits of hours and two of minutes. Fixed offsets are used so that the
// time zone of the machine plays no part.
void TestDuravoSysInfo::diffToUTC_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");
    const QDate date(2026, 1, 15);
    const QTime time(12, 0);
    // No offset at all is still written with a plus sign.
    QTest::newRow("a UTC time") << QDateTime(date, time, Qt::UTC) << "+0000";
    QTest::newRow("one hour west of UTC") << QDateTime(date, time, Qt::OffsetFromUTC, -3600) << "-0100";
    QTest::newRow("one hour east of UTC") << QDateTime(date, time, Qt::OffsetFromUTC, 3600) << "+0100";
    // 19800 seconds are 5 hours and 1800 seconds, so the minutes are 30.
    QTest::newRow("five and a half hours east") << QDateTime(date, time, Qt::OffsetFromUTC, 19800) << "+0530";
    // -5400 divides into -1 hour and -30 minutes; the sign may appear only once, in front.
    QTest::newRow("ninety minutes west") << QDateTime(date, time, Qt::OffsetFromUTC, -5400) << "-0130";
    QTest::newRow("twelve hours and three quarters east") << QDateTime(date, time, Qt::OffsetFromUTC, 45900)
                                                          << "+1245";
}

void TestDuravoSysInfo::diffToUTC()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(Duravo::diffToUTC(dateTime), expected);
}

// The bound is the highest year a two-digit year can stand for. With 2049, 49 gives 2049, but 50
// would give 2050, which lies above the bound, and so becomes 1950.
void TestDuravoSysInfo::century_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("twoDigitYear");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("year");
    QTest::newRow("the bound year itself") << 2049 << 49 << true << 2049;
    QTest::newRow("one above the bound is last century") << 2049 << 50 << true << 1950;
    QTest::newRow("zero is this century") << 2049 << 0 << true << 2000;
    QTest::newRow("ninety-nine is last century") << 2049 << 99 << true << 1999;
    QTest::newRow("with bound 2029, 29 is this century") << 2029 << 29 << true << 2029;
    QTest::newRow("with bound 2029, 30 is last century") << 2029 << 30 << true << 1930;
    // 2001 is already above 2000, so 1 falls back to 1901.
    QTest::newRow("with bound 2000 only zero is this century") << 2000 << 1 << true << 1901;
    QTest::newRow("with bound 2099 everything is this century") << 2099 << 99 << true << 2099;
    // A rejected value leaves the output as it was, here the -7 that century() puts in beforehand.
    QTest::newRow("a hundred is no two-digit year") << 2049 << 100 << false << -7;
    QTest::newRow("minus one is no two-digit year") << 2049 << -1 << false << -7;
}

void TestDuravoSysInfo::century()
{
    QFETCH(int, bound);
    QFETCH(int, twoDigitYear);
    QFETCH(bool, ok);
    QFETCH(int, year);
    // Set for each row, because cleanup() has put the bound back to 2049 after the row before.
    QVERIFY(Duravo::setTwoDigitYearMax(bound));
    // No valid input leads to -7, so finding it afterwards shows that the output was not touched.
    int result = -7;
    QCOMPARE(GetDuravo()->createCentury(twoDigitYear, result), ok);
    QCOMPARE(result, year);
}

// The letter is the code plus 0x40: 0x0D becomes 0x4D, an M, and 0x1F becomes 0x5F, the
// underscore. Only 0x00 to 0x1F are accepted.
void TestDuravoSysInfo::ctrlNotation_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("notation");
    QTest::newRow("zero is Ctrl+@") << "0x00" << true << "Ctrl+@";
    QTest::newRow("one is Ctrl+A") << "0x01" << true << "Ctrl+A";
    QTest::newRow("carriage return is Ctrl+M") << "0x0D" << true << "Ctrl+M";
    QTest::newRow("escape is Ctrl+[") << "0x1B" << true << "Ctrl+[";
    QTest::newRow("small hex digits are read too") << "0x1b" << true << "Ctrl+[";
    QTest::newRow("the last control character is Ctrl+_") << "0x1F" << true << "Ctrl+_";
    QTest::newRow("the blank is no control character") << "0x20" << false << "unchanged";
    QTest::newRow("no prefix") << "1B" << false << "unchanged";
    QTest::newRow("the prefix is case-sensitive") << "0X1B" << false << "unchanged";
    QTest::newRow("a prefix alone") << "0x" << false << "unchanged";
    QTest::newRow("no hex digits") << "0xZZ" << false << "unchanged";
    // Qt's number conversion would read "-1" as valid, so the sign must be refused separately or
    // by the range.
    QTest::newRow("a negative number") << "0x-1" << false << "unchanged";
}

void TestDuravoSysInfo::ctrlNotation()
{
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    QFETCH(QString, notation);
    // A marker text: a refused input must return false and also leave the caller's string alone.
    QString result = QStringLiteral("unchanged");
    QCOMPARE(GetDuravo()->convertHexToCrtlNotation(hex, result), ok);
    QCOMPARE(result, notation);
}

void TestDuravoSysInfo::trims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("an empty text") << "" << "" << "";
    QTest::newRow("blanks only") << "   " << "" << "";
    // Blanks, tabs and line feeds are cut at one end only, and the blank between a and b stays in
    // both results.
    QTest::newRow("each end keeps the other") << " \t a b \n" << "a b \n" << " \t a b";
    QTest::newRow("no white space") << "ab" << "ab" << "ab";
}

void TestDuravoSysInfo::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(GetDuravo()->leftTrim(text), left);
    QCOMPARE(GetDuravo()->rightTrim(text), right);
}

// Each line is looked for in a window of width characters. A line break in it ends the line;
// otherwise the cut comes behind the last white space, and without any the window is cut hard.
void TestDuravoSysInfo::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a text shorter than the width is one line") << "abc" << 10 << QStringList{"abc"};
    QTest::newRow("a text of exactly the width is one line") << "abcd" << 4 << QStringList{"abcd"};
    QTest::newRow("a text without white space is cut every width characters")
        << "abcdefgh" << 3 << QStringList{"abc", "def", "gh"};
    // The first window is "aaa b", cut behind its blank; the second is "bbb c"; the rest fits.
    // Keeping the blanks means the lines can be joined to the original text again.
    QTest::newRow("lines are cut behind a blank, which stays at the line's end")
        << "aaa bbb ccc" << 5 << QStringList{"aaa ", "bbb ", "ccc"};
    // The window "ab\ncde" ends at the line feed, which is dropped. The next window starts behind
    // it with "cdef g" and is cut behind the blank.
    QTest::newRow("a line break inside the window cuts there and is dropped")
        << "ab\ncdef ghij" << 6 << QStringList{"ab", "cdef ", "ghij"};
    // The window of three ends between the two characters of the break. The line feed behind it
    // must be skipped as well, or an empty line would follow.
    QTest::newRow("carriage return and line feed are one break") << "ab\r\ncd" << 3 << QStringList{"ab", "cd"};
    QTest::newRow("a tab cuts the line as a blank does") << "aaa\tbbb ccc" << 5 << QStringList{"aaa\t", "bbb ", "ccc"};
    // With no width there is no window to move forward, so the text is returned whole instead of
    // looping for ever.
    QTest::newRow("a width of zero leaves the text whole") << "abc def" << 0 << QStringList{"abc def"};
    QTest::newRow("a negative width leaves the text whole") << "abc def" << -3 << QStringList{"abc def"};
}

void TestDuravoSysInfo::splitText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QCOMPARE(GetDuravo()->splitText(text, width), lines);
}

void TestDuravoSysInfo::splitTextAlwaysAdvances_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // The first window is "aaaa" and the next one starts with the tab. A cut in front of it would
    // give an empty line and leave the position where it was.
    QTest::newRow("a tab at the end of the window") << "aaaa\tbbbb\tcccc" << 4;
    QTest::newRow("tabs only") << "\t\t\t\t\t\t\t" << 2;
    QTest::newRow("form feeds and vertical tabs") << "ab\fcd\vef gh" << 2;
    // The smallest window that can advance: each character becomes a line of its own.
    QTest::newRow("width one") << "a b\tc d" << 1;
    QTest::newRow("leading white space") << " \tabc" << 5;
}

void TestDuravoSysInfo::splitTextAlwaysAdvances()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // Without line breaks every character ends up in exactly one line, none longer than width.
    const QStringList lines = GetDuravo()->splitText(text, width);
    QCOMPARE(lines.join(QString()), text);
    for (const QString &line : lines)
        QVERIFY(line.size() <= width);
}

// start and end enclose the text between the markers, with end one behind its last character. The
// last argument decides whether that text is also cut out of the source.
void TestDuravoSysInfo::textBetweenMarkers()
{
    QString text = QStringLiteral("head <XML>payload</XML> tail");
    int start = 0;
    int end = 0;
    QCOMPARE(Duravo::getTextBetweenSearchText(text, "<XML>", "</XML>", start, end, false), QStringLiteral("payload"));
    // The marker begins at 5 and is 5 long, so the payload starts at 10; its 7 characters end
    // before 17.
    QCOMPARE(start, 10);
    QCOMPARE(end, 17);

    QCOMPARE(Duravo::getTextBetweenSearchText(text, "<XML>", "</XML>", start, end, true), QStringLiteral("payload"));
    QCOMPARE(text, QStringLiteral("head <XML></XML> tail"));
    QCOMPARE(start, 10);
    // With the payload cut out both positions meet between the markers, where a new text could be
    // inserted.
    QCOMPARE(end, start);

    QString noStart = QStringLiteral("abc");
    // A missing start marker gives a null string, a missing end marker further down an empty one
    // that is not null, so callers can tell the two cases apart.
    QVERIFY(Duravo::getTextBetweenSearchText(noStart, "<X>", "</X>", start, end, true).isNull());
    // The positions are reset on failure; otherwise the 10 from the call before would still look
    // valid.
    QCOMPARE(start, -1);
    QCOMPARE(end, -1);

    QString noEnd = QStringLiteral("a<X>bc");
    const QString result = Duravo::getTextBetweenSearchText(noEnd, "<X>", "</X>", start, end, true);
    QVERIFY(result.isEmpty() && !result.isNull());
    QCOMPARE(start, -1);
    QCOMPARE(end, -1);
    // Removal was asked for, but without an end marker nothing may be cut.
    QCOMPARE(noEnd, QStringLiteral("a<X>bc"));
}

// Each character is combined by XOR with the key character at its position, so applying the same
// key again gives the text back. Codes are taken as signed 8-bit values: 0xE9 is extended to
// 0xFFE9, and XOR with 0x41 gives the 0xFFA8 expected below.
void TestDuravoSysInfo::scrambler()
{
    Duravo *duravo = GetDuravo();
    // Character by character: 'A' ^ 'B' = 0x03, then chained with 'C': 0x03 ^ 0x43 = 0x40.
    QCOMPARE(duravo->encryptString("A", "BC"), chars({0x03, 0x40}));

    const QString key = QStringLiteral("k3y-Of-Sixteen!!");
    const QString same = QStringLiteral("secret-password!");
    // Text and key are both 16 characters long, so neither filling up nor reuse of the key is
    // involved here.
    QCOMPARE(duravo->decryptString(duravo->encryptString(same, key), key), same);

    // A short text is hidden in an output as long as the key and comes back at its start.
    const QString hidden = duravo->encryptString("pw", key);
    QCOMPARE(hidden.size(), key.size());
    // Only the start is compared: the length of the short text is not stored, so what follows it
    // after decoding is filler.
    QVERIFY(duravo->decryptString(hidden, key).startsWith("pw"));

    // A key shorter than the text is used again from its start instead of read past its end.
    const QString longText = QStringLiteral("a text much longer than its key");
    const QString scrambled = duravo->encryptString(longText, "abc");
    QCOMPARE(scrambled.size(), longText.size());
    // Position 3 in a key of three characters is 3 % 3 = 0, and 0x65 ^ 0x61 gives 0x04.
    QCOMPARE(scrambled.at(3), QChar(ushort('e' ^ 'a'))); // the fourth character meets the key's first
    QCOMPARE(duravo->decryptString(scrambled, "abc"), longText);

    // Codes of 128 and above count as negative: the result lies in U+FF80 to U+FFFF.
    QCOMPARE(duravo->encryptString(QString(QChar(0xE9)), "A"), chars({0xFFA8}));
    // Characters outside Latin-1 count as 0.
    QCOMPARE(duravo->encryptString(QString(QChar(0x20AC)), "A"), chars({0x41}));

    // An empty text stays empty; it is not filled up to the length of the key as a short one is.
    QCOMPARE(duravo->encryptString(QString(), key), QString());
    QCOMPARE(duravo->decryptString(QString(), key), QString());
    // Without a key there is nothing to combine with. The null result differs from the empty one
    // for an empty text.
    QVERIFY(duravo->encryptString(same, QString()).isNull());
    QVERIFY(duravo->decryptString(same, QString()).isNull());
}

// Starts only a QCoreApplication. The silent default sink in beepGoesToTheSink() depends on there
// being no GUI application.
QTEST_GUILESS_MAIN(TestDuravoSysInfo)
#include "tst_duravosysinfo.moc"
