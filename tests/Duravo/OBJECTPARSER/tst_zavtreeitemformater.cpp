// The stateless formatter of tree cells: format attributes into a record, host texts into typed
// values (numbers, dates with their two-digit-year rules, times) and values into display texts.

#include "objectsettings.h"
#include "screentestsupport.h"
#include "zavdataformater.h"
#include "zavtreeitemformater.h"

#include <QtTest>

#include <limits>

// Exercises the formatter along three paths: attributes into a FormaterParam, host text plus
// record into a typed QVariant, and value plus record into display text. Most records are built by
// paramOf, so the value tests pass through the attribute parser as well. The date rows depend on
// the two run-time formats that initTestCase stores in the shared settings before the first row
// runs. Expected results are literals, texts from the system locale, or what Qt's own date and
// time readers give for the same input.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// "name=value" texts as an attribute list.
QXmlAttributes attributesOf(const QStringList &pairs)
{
    QList<QPair<QString, QString>> list;
    for (const QString &pair : pairs) {
        // The split is at the first equals sign, so a value may hold further ones. "d=2" gives eq
        // 1, name "d" and value "2". Without an equals sign eq is -1, and both left and mid then
        // return the whole text.
        const int eq = pair.indexOf(QLatin1Char('='));
        list << qMakePair(pair.left(eq), pair.mid(eq + 1));
    }
    return ScreenTest::attributes(list);
}

} // namespace

// Qt Test treats a slot ending in _data as the table of the slot with the same name, so both must
// be renamed together. One object serves all rows, and with it one formatter and one settings
// object.
class TestZAVTreeItemFormater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatAttributes_data();
    void formatAttributes();
    void hostTextToValue_data();
    void hostTextToValue();
    void valueToDisplayText_data();
    void datesAndTimesReadAsQtReadsThem_data();
    void datesAndTimesReadAsQtReadsThem();
    void valueToDisplayText();
    void numberTextWithUnboundedDecimals();

private:
    // The start record lets a test lay attributes over switches that are already set; by default
    // the attributes meet a fresh record.
    FormaterParam paramOf(const QStringList &attributes, const FormaterParam &start = FormaterParam());

    ObjectSettings mSettings;
    ZAVTreeItemFormater mFormatter;
};

void TestZAVTreeItemFormater::initTestCase()
{
    // The two formats differ in length, ten against eight characters, and the size attribute of a
    // date field chooses between them.
    mSettings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    mSettings.setRunTimeDateFormatShort(QStringLiteral("dd.MM.yy"));
}

FormaterParam TestZAVTreeItemFormater::paramOf(const QStringList &attributes, const FormaterParam &start)
{
    FormaterParam param = start;
    // The record is both input and output here. It is a copy of start, so the caller's record
    // stays as it was.
    mFormatter.applyFormatAttribute(attributesOf(attributes), &mSettings, QString(), param);
    return param;
}

void TestZAVTreeItemFormater::formatAttributes_data()
{
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("displaySize");
    QTest::addColumn<int>("decimals");
    // The switches are compared as a plain number and the rows spell them in hex, so a changed
    // enum value fails here instead of passing unnoticed.
    QTest::addColumn<int>("settings");
    QTest::addColumn<QString>("dateFormat");

    // No maxLen is given, so the length starts at 0 and ends at 2: one place for the point, one
    // for the sign. The size of 7 goes to the display size alone. The switches add up to 0x1074.
    QTest::newRow("edit code J grows the length by the decimal point and the sign")
        << QStringList{"sz=7", "d=2", "ec=J", "ft=4"} << 2 << 7 << 2 << (0x1000 | 0x40 | 0x10 | 0x20 | 0x4)
        << QString();
    QTest::newRow("maxLen within the size is taken") << QStringList{"size=10", "maxLen=8"} << 8 << 10 << 0 << 0
                                                     << QString();
    QTest::newRow("maxLen beyond the size is ignored") << QStringList{"size=10", "maxLen=12"} << 0 << 10 << 0 << 0
                                                       << QString();
    QTest::newRow("dsz wins over the size") << QStringList{"sz=10", "dsz=4"} << 0 << 4 << 0 << 0 << QString();
    // With -3 cut to 0 there is no decimal point to show: 0x1000 stays off and the length does not
    // grow, unlike in the row with two decimals.
    QTest::newRow("negative decimals become none") << QStringList{"type=4", "decs=-3", "ec=1"} << 0 << 0 << 0
                                                   << (0x40 | 0x10 | 0x20 | 0x1) << QString();
    // Only 0x40 is left, the switch that the numeric type brings without help from an edit code.
    QTest::newRow("an edit code in lower case has no effect") << QStringList{"type=4", "ec=j"} << 0 << 0 << 0 << 0x40
                                                              << QString();
    // The size picks the format: 10 takes the long one, 8 the short one, 6 neither. The reading
    // tests use size 6 to get a date field without a format.
    QTest::newRow("a date of ten characters reads the long format")
        << QStringList{"size=10", "type=16"} << 0 << 10 << 0 << 0 << "dd.MM.yyyy";
    QTest::newRow("a date of eight characters reads the short format")
        << QStringList{"size=8", "type=16"} << 0 << 8 << 0 << 0 << "dd.MM.yy";
    QTest::newRow("a shorter date has no format") << QStringList{"size=6", "type=16"} << 0 << 6 << 0 << 0 << "";
    // The attribute is spelled "l=true" here and "lc=1" in the test body; both must lead to 0x200.
    QTest::newRow("lower case on a text field") << QStringList{"type=8", "l=true"} << 0 << 0 << 0 << 0x200
                                                << QString();

    // Host integers at the ends of the int range neither wrap nor overflow; decimals are cut to
    // what a field can hold.
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    const int j = 0x1000 | 0x40 | 0x10 | 0x20 | 0x4;
    // J would add two places to a length that is already the largest int; it has to stay there and
    // not turn negative.
    QTest::newRow("a length at the int maximum, J")
        << QStringList{"sz=2147483647", "maxLen=2147483647", "d=2", "ec=J", "ft=4"} << most << most << 2 << j
        << QString();
    // The expected length is the minimum itself, so the two places of J are not added here; with
    // them it would be -2147483646.
    QTest::newRow("a length at the int minimum, J")
        << QStringList{"sz=-2147483648", "maxLen=-2147483648", "d=2", "ec=J", "ft=4"} << least << least << 2 << j
        << QString();
    // The length of 1 is the decimal point alone, as edit code 3 adds no place for a sign. Its
    // switches are those of code 1 without 0x10, plus 0x1000 for the decimals.
    QTest::newRow("decimals at the int maximum are cut")
        << QStringList{"type=4", "d=2147483647", "ec=3"} << 1 << 0 << int(ZAVDataFormater::MaxDecimalDigitNumber)
        << (0x1000 | 0x40 | 0x20 | 0x1) << QString();
    // This count fits an int with room to spare, so a check against overflow alone would let it
    // through; the bound itself has to act.
    QTest::newRow("decimals of 3 x 10^8 are cut")
        << QStringList{"type=4", "decs=300000000", "ec=3"} << 1 << 0 << int(ZAVDataFormater::MaxDecimalDigitNumber)
        << (0x1000 | 0x40 | 0x20 | 0x1) << QString();
}

void TestZAVTreeItemFormater::formatAttributes()
{
    QFETCH(QStringList, attributes);
    QFETCH(int, maxLength);
    QFETCH(int, displaySize);
    QFETCH(int, decimals);
    QFETCH(int, settings);
    QFETCH(QString, dateFormat);
    const FormaterParam param = paramOf(attributes);
    QCOMPARE(param.maxLength, maxLength);
    QCOMPARE(param.displaySize, displaySize);
    QCOMPARE(param.decimals, decimals);
    QCOMPARE(int(param.fieldTypeSettings), settings);
    QCOMPARE(param.dateFormat, dateFormat);

    // The switches of a lower-case text field replace whatever the record held.
    const FormaterParam again = paramOf({"type=8", "lc=1"}, FormaterParam(0, 0, 0, {}, ZAVTreeItemFormater::ZeroShown));
    // The comparison is for the exact value: had 0x200 merely been added to the record, ZeroShown
    // would still be in it.
    QCOMPARE(int(again.fieldTypeSettings), 0x200);
}

void TestZAVTreeItemFormater::hostTextToValue_data()
{
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<QString>("text");
    // The type of the expected variant counts as much as its value, which is why numbers are
    // written as doubles such as 0.0.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("a number") << QStringList{"type=4", "d=2"} << "12.5" << QVariant(12.5);
    QTest::newRow("no number reads as zero") << QStringList{"type=4"} << "abc" << QVariant(0.0);
    QTest::newRow("a text stays a text") << QStringList{"type=8"} << "12:30:00" << QVariant("12:30:00");
    // The blanks around the text must not matter, and seconds of zero equal the QTime built from
    // hour and minute alone.
    QTest::newRow("without type the text is a time") << QStringList{} << " 12:30:00 " << QVariant(QTime(12, 30));
    QTest::newRow("a time that cannot be read is null") << QStringList{} << "12:3x" << QVariant(QTime());
    QTest::newRow("a date in the long run-time format") << QStringList{"type=16", "size=10"} << "24.12.2025"
                                                        << QVariant(QDate(2025, 12, 24));
    // Size 6 leaves the record without a format, so the text is read by the ISO fallback.
    QTest::newRow("an ISO date without format") << QStringList{"type=16", "size=6"} << "2025-12-24"
                                                << QVariant(QDate(2025, 12, 24));
    // This row and the next sit on both sides of the limit: 59 becomes 2059, 60 becomes 1960.
    QTest::newRow("a two-digit year below 60 is of this century") << QStringList{"type=16", "size=6"} << "01.02.59"
                                                                  << QVariant(QDate(2059, 2, 1));
    QTest::newRow("a two-digit year from 60 on is of the last one") << QStringList{"type=16", "size=6"} << "01.02.60"
                                                                    << QVariant(QDate(1960, 2, 1));
    QTest::newRow("a date that cannot be read is null") << QStringList{"type=16", "size=6"} << "nonsense"
                                                        << QVariant(QDate());
}

void TestZAVTreeItemFormater::hostTextToValue()
{
    QFETCH(QStringList, attributes);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    const QVariant value = mFormatter.xmlStringToQVariant(text, paramOf(attributes));
    // The type is checked first because QVariant may convert when it compares, so a text "12.5"
    // could pass for the number 12.5.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    // Unreadable input has to give a null of the right type: a QTime or QDate that is null, not an
    // empty variant.
    QCOMPARE(value.isNull(), expected.isNull());
}

// Dates and times in the layouts hosts send are read without Qt's pattern reader; every text
// must still give what that reader gives (the two-digit-year rules included).
void TestZAVTreeItemFormater::datesAndTimesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    const QStringList formats{QString(), QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yy"),
                              QStringLiteral("yyyy.MM.dd"), QStringLiteral("d.M.yyyy"), QStringLiteral("dd/MM/yyyy"),
                              QStringLiteral("ddMMyyyy"), QStringLiteral("yyyy-MM-dd")};
    // Each text is tried with each format and read both as a date and as a time, so the dates
    // double as bad times and the times as bad dates. Leap days, days and months out of range,
    // trailing characters and foreign separators are among them.
    const QStringList texts{QStringLiteral("24.12.2025"), QStringLiteral("2026-01-02"), QStringLiteral("1.2.2026"),
                            QStringLiteral("01.02.59"),   QStringLiteral("01.02.60"),   QStringLiteral("31.02.2025"),
                            QString(),                    QStringLiteral(" 24.12.2025 "), QStringLiteral("24.12.2025x"),
                            QStringLiteral("45.01.2026"), QStringLiteral("2026-13-01"), QStringLiteral("0000-01-01"),
                            QStringLiteral("2026/01/02"), QStringLiteral("20260102"),   QStringLiteral("24.12.25"),
                            QStringLiteral("24/12/2025"), QStringLiteral("2025.12.24"), QStringLiteral("29.02.2024"),
                            QStringLiteral("29.02.2023"), QStringLiteral("0024.12.2025"), QStringLiteral("24.12.0999"),
                            QStringLiteral("2026-01-02T10:00"), QStringLiteral("12:30:00"), QStringLiteral("1:30:00"),
                            QStringLiteral("25:00:00"),   QStringLiteral("23:59:60"),   QStringLiteral("12:30"),
                            QStringLiteral("12.30.00")};
    for (const QString &format : formats) {
        // Eight formats by 28 texts make 224 rows; the row name shows both parts, so a failure can
        // be traced to its pair.
        for (const QString &text : texts)
            QTest::addRow("'%s' as '%s'", qPrintable(text), qPrintable(format)) << format << text;
    }
}

void TestZAVTreeItemFormater::datesAndTimesReadAsQtReadsThem()
{
    QFETCH(QString, format);
    QFETCH(QString, text);

    const QString simplified = text.simplified();
    // The reference result is built in the order the formatter must follow: the record's format,
    // then ISO, then the two-digit-year rule. A later step runs only if the earlier ones gave no
    // valid date.
    QDate date = QDate::fromString(simplified, format);
    if (!date.isValid())
        date = QDate::fromString(simplified, Qt::ISODate);
    if (!date.isValid()) {
        // The rule looks at the last two characters. If they are no number, toInt gives 0, so such
        // texts and the empty one take this branch too and stay unreadable.
        if (text.right(2).toInt() < 60) {
            QString full = text;
            // "01.02.59" has 8 characters, so "20" goes in at 6 and gives "01.02.2059". The qMax
            // keeps the position at 0 for the empty text, where it would be -2. A bad full date
            // such as "31.02.2025" becomes "31.02.202025" and is not rescued.
            full.insert(qMax(0, full.size() - 2), QStringLiteral("20"));
            date = QDate::fromString(full, QStringLiteral("dd.MM.yyyy"));
        } else {
            // Qt reads a year of two digits as 19xx, so "01.02.60" gives 1960 without further
            // work.
            date = QDate::fromString(simplified, QStringLiteral("dd.MM.yy"));
        }
    }
    // The record is filled by hand because most of these formats are not among the two in the
    // settings.
    FormaterParam param;
    param.fieldTypes = ZAVTreeItemFormater::DateField;
    param.dateFormat = format;
    const QVariant readDate = mFormatter.xmlStringToQVariant(text, param);
    // Even a text that cannot be read must come back as a QDate; callers can rely on the type and
    // test for null.
    QCOMPARE(readDate.userType(), int(QMetaType::QDate));
    QCOMPARE(readDate.toDate(), date);
    QCOMPARE(readDate.toDate().isNull(), date.isNull());

    // The same record is reused as an untyped one, which reads texts as times; the date format
    // left in it must have no influence.
    param.fieldTypes = ZAVTreeItemFormater::NoFieldType;
    const QTime time = QTime::fromString(simplified, QStringLiteral("hh:mm:ss"));
    const QVariant readTime = mFormatter.xmlStringToQVariant(text, param);
    QCOMPARE(readTime.userType(), int(QMetaType::QTime));
    QCOMPARE(readTime.toTime(), time);
    QCOMPARE(readTime.toTime().isNull(), time.isNull());
}

void TestZAVTreeItemFormater::valueToDisplayText_data()
{
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // Separators and decimal point depend on the machine, so the expected texts come from the same
    // system locale instead of literals.
    const QLocale system = QLocale::system();
    // 12.5 with two decimals is 12.50, and without the point the digits read 1250.
    QTest::newRow("decimals without edit code show no decimal point") << QStringList{"type=4", "d=2"}
                                                                      << QVariant(12.5) << "1250";
    QTest::newRow("zero without edit code is empty") << QStringList{"type=4", "d=2"} << QVariant(0.0) << "";
    QTest::newRow("edit code J shows separators, point and sign")
        << QStringList{"type=4", "d=2", "ec=J", "sz=9"} << QVariant(-1234.5) << system.toString(-1234.5, 'f', 2);
    QTest::newRow("edit code 1 drops the sign") << QStringList{"type=4", "ec=1"} << QVariant(-7.0) << "7";
    QTest::newRow("edit code J shows zero") << QStringList{"type=4", "ec=J"} << QVariant(0.0) << "0";
    // The expected text rounds 3.25 to one decimal through the locale too, so the row does not
    // settle by itself which way the half goes.
    QTest::newRow("a number kept as text") << QStringList{"type=4", "d=1", "ec=J"} << QVariant("3.25")
                                           << system.toString(3.25, 'f', 1);
    // Once the marker is gone, the two blanks behind it are at the end of the text and have to go
    // as well.
    QTest::newRow("a text loses markers and trailing blanks") << QStringList{"type=8"} << QVariant("abc#NOP#  ")
                                                              << "abc";
    // Size 10 puts the long run-time format into the record, yet that format serves reading only;
    // the display keeps to ISO.
    QTest::newRow("a date shows in ISO form") << QStringList{"type=16", "size=10"} << QVariant(QDate(2059, 2, 1))
                                              << "2059-02-01";
    QTest::newRow("a time shows as it stands") << QStringList{"type=256"} << QVariant(QTime(12, 30)) << "12:30:00";
    // Reading and showing differ for an untyped record: host text becomes a time, but nothing is
    // displayed.
    QTest::newRow("a cell without type shows nothing") << QStringList{} << QVariant("abc") << "";
    QTest::newRow("decimals beyond the bound show as many as a field holds")
        << QStringList{"type=4", "d=2147483647", "ec=3"} << QVariant(1.5)
        << system.toString(1.5, 'f', ZAVDataFormater::MaxDecimalDigitNumber);
}

void TestZAVTreeItemFormater::valueToDisplayText()
{
    QFETCH(QStringList, attributes);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(mFormatter.qVariantToDisplayText(value, paramOf(attributes)), expected);
    // The XML text is empty for each value of the table, whatever its type.
    QVERIFY(mFormatter.qVariantToXMLString(value).isEmpty());
}

void TestZAVTreeItemFormater::numberTextWithUnboundedDecimals()
{
    // A record made in code rather than from attributes: its decimals are bounded when used.
    const FormaterParam param(0, 0, 0, ZAVTreeItemFormater::NumericField,
                              ZAVTreeItemFormater::ZeroShown | ZAVTreeItemFormater::DecimalPointShown,
                              std::numeric_limits<int>::max());
    // This record has not passed through applyFormatAttribute, which would have cut the decimals,
    // so the display path must apply the bound itself before it formats 1.5.
    const QString shown = mFormatter.qVariantToDisplayText(QVariant(1.5), param);
    QCOMPARE(shown, QLocale::system().toString(1.5, 'f', ZAVDataFormater::MaxDecimalDigitNumber));
}

// The moc output is included below because the test class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestZAVTreeItemFormater)
#include "tst_zavtreeitemformater.moc"

QT_WARNING_POP
