/*
 * Drives ZAVDataFormater through Qt Test in both directions: values from the host become display
 * text, and text typed by the user becomes the host's form again. Most tests build a formatter
 * from attributes, given as QXmlAttributes or as a string hash, and compare sizes, flags and texts
 * with literal expectations. Table-driven tests take their rows from the function of the same name
 * ending in _data. Formatters are local to a test, while the log reader and the German system
 * locale are shared. The locale has to be set in main() before the application object exists, and
 * initTestCase() checks it before any expectation relies on it.
 */
#include "screentestsupport.h"
#include "zavdataformater.h"

#include <QCoreApplication>
#include <QXmlAttributes>
#include <QtTest>

#include <limits>

// Display texts are made with the workstation's locale; the test fixes it to German so that
// group separator (".") and decimal point (",") differ from the host's form.

namespace {

// QXmlAttributes is marked deprecated in Qt, so the warning is silenced around this helper and
// switched on again right after it.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QXmlAttributes attributes(const QList<QPair<QString, QString>> &values)
{
    QXmlAttributes list;
    // The name is passed both as qualified and as local name, with an empty namespace, so a lookup
    // by either one finds the value. The order of the list is kept.
    for (const auto &value : values)
        list.append(value.first, QString(), value.first, value.second);
    return list;
}
QT_WARNING_POP

ZAVDataFormater numericField(const QString &editCode, int size = 7, int decimals = 2)
{
    ZAVDataFormater formater;
    // Numbers travel as strings, as they would in an element. With ft 4 the field becomes numeric;
    // without it the decimals and the edit code would have no effect.
    QList<QPair<QString, QString>> values{{QStringLiteral("sz"), QString::number(size)},
                                          {QStringLiteral("d"), QString::number(decimals)},
                                          {QStringLiteral("ft"), QStringLiteral("4")}};
    // A null code leaves the ec attribute out altogether, whereas an empty but non-null code is
    // still passed as an attribute.
    if (!editCode.isNull())
        values.append({QStringLiteral("ec"), editCode});
    formater.applyFormatAttribute(attributes(values), nullptr, QString());
    return formater;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, with initTestCase() first and cleanupTestCase() last. A new table needs its slot
// named exactly like the test plus _data, otherwise it is taken for a test of its own.
class TestZAVDataFormater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editCodes_data();
    void editCodes();
    void elementAttributes();
    void hashAttributes();
    void attributeValues_data();
    void attributeValues();
    void hostValuesNearTheIntBounds_data();
    void hostValuesNearTheIntBounds();
    void decimalsSetterIsBounded();
    void repeatedValueStaysFormatted();
    void noFormatMarker();
    void outgoing_data();
    void outgoing();
    void textFields_data();
    void textFields();
    void travelsInVariant();

private:
    // Lives from initTestCase() to cleanupTestCase(), so its counts can include lines from earlier
    // rows. Tests therefore compare a count before with a count after.
    std::unique_ptr<ScreenTest::LogReader> mLog;
};

void TestZAVDataFormater::initTestCase()
{
    // If one of these comparisons fails, Qt Test runs none of the test functions. That gives one
    // clear failure about the locale instead of many about texts, and mLog, still null then, is
    // not used.
    QCOMPARE(QLocale::system().decimalPoint(), QChar(','));
    QCOMPARE(QLocale::system().groupSeparator(), QChar('.'));
    mLog.reset(new ScreenTest::LogReader);
}

void TestZAVDataFormater::cleanupTestCase()
{
    mLog.reset();
}

// One row per edit code, field of size 7 with 2 decimals: the switches and the room the code
// takes, the display of a positive, a negative and a zero value, and the way back to the host.
void TestZAVDataFormater::editCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("settings");
    // The expected room is the 7 digits plus 1 for the decimal point, 2 for group separators and 1
    // for a sign, as far as the code shows them. J gives 7 + 1 + 2 + 1 = 11, code 2 gives 10, C
    // gives 9 and code 4 gives 8.
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QString>("positive");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("positiveBack");
    QTest::addColumn<QString>("negativeBack");

    const int init = ZAVDataFormater::NumericFormatInitialised;
    const int point = ZAVDataFormater::DecimalPointShown;
    const int groups = ZAVDataFormater::GroupSeparatorShown;
    const int zero = ZAVDataFormater::ZeroShown;
    const int uns = ZAVDataFormater::UnsignedEditCode;
    const int sgn = ZAVDataFormater::SignedEditCode;

    // Without an edit code the decimal point is dropped, so the display reads back as a larger
    // number: the host has always shown such fields this way.
    QTest::newRow("no edit code shows digits only, no sign, zero empty")
        << QString() << init << 7 << "123450" << "123450" << "" << "123450.00" << "123450.00";
    // Unsigned codes lose the sign in the display, so -1234.5 is shown as 1.234,50 and goes back
    // as the positive 1234.50.
    QTest::newRow("1 groups, zero, unsigned")
        << "1" << (init | point | groups | zero | uns) << 10 << "1.234,50" << "1.234,50" << "0,00" << "1234.50"
        << "1234.50";
    QTest::newRow("2 groups, no zero, unsigned")
        << "2" << (init | point | groups | uns) << 10 << "1.234,50" << "1.234,50" << "" << "1234.50" << "1234.50";
    QTest::newRow("3 zero, unsigned") << "3" << (init | point | zero | uns) << 8 << "1234,50" << "1234,50" << "0,00"
                                      << "1234.50" << "1234.50";
    QTest::newRow("4 unsigned only") << "4" << (init | point | uns) << 8 << "1234,50" << "1234,50" << ""
                                     << "1234.50" << "1234.50";
    // The three letters are expected to behave alike, so one set of values serves them all.
    // QTest::newRow() copies the row name, which is why a temporary string is enough.
    for (const QString &code : {QStringLiteral("A"), QStringLiteral("J"), QStringLiteral("N")}) {
        QTest::newRow(qPrintable(code + " groups, zero, signed"))
            << code << (init | point | groups | zero | sgn) << 11 << "1.234,50" << "-1.234,50" << "0,00"
            << "1234.50" << "-1234.50";
    }
    for (const QString &code : {QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("O")}) {
        QTest::newRow(qPrintable(code + " groups, no zero, signed"))
            << code << (init | point | groups | sgn) << 11 << "1.234,50" << "-1.234,50" << "" << "1234.50"
            << "-1234.50";
    }
    for (const QString &code : {QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("P")}) {
        QTest::newRow(qPrintable(code + " zero, signed")) << code << (init | point | zero | sgn) << 9 << "1234,50"
                                                          << "-1234,50" << "0,00" << "1234.50" << "-1234.50";
    }
    for (const QString &code : {QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("Q")}) {
        QTest::newRow(qPrintable(code + " signed only")) << code << (init | point | sgn) << 9 << "1234,50"
                                                         << "-1234,50" << "" << "1234.50" << "-1234.50";
    }
    // An unknown code still differs from a missing one: the decimal point is shown and takes one
    // place, 7 + 1 = 8. Neither sign flag is set, and the negative value appears without its sign.
    QTest::newRow("lower-case j is no edit code")
        << "j" << (init | point) << 8 << "1234,50" << "1234,50" << "" << "1234.50" << "1234.50";
}

void TestZAVDataFormater::editCodes()
{
    QFETCH(QString, code);
    QFETCH(int, settings);
    QFETCH(int, maxSize);
    QFETCH(QString, positive);
    QFETCH(QString, negative);
    QFETCH(QString, zero);
    QFETCH(QString, positiveBack);
    QFETCH(QString, negativeBack);

    ZAVDataFormater formater = numericField(code);
    QCOMPARE(int(formater.getFieldTypeSettings()), settings);
    QCOMPARE(formater.getMaxSize(), maxSize);
    // The size from the attributes stays available unchanged beside the enlarged maximum.
    QCOMPARE(formater.getOriginalSize(), 7);

    // This locale only tells how the incoming text is read, here with a point as decimal
    // separator. The result is written in the system locale, so 1234.5 comes out with a comma.
    const QLocale c = QLocale::c();
    const QString shownPositive = formater.formatText(QStringLiteral("1234.5"), true, false, c);
    const QString shownNegative = formater.formatText(QStringLiteral("-1234.5"), true, false, c);
    QCOMPARE(shownPositive, positive);
    QCOMPARE(shownNegative, negative);
    QCOMPARE(formater.formatText(QStringLiteral("0"), true, false, c), zero);
    // The stored value is 0 even for codes that display zero as an empty text, so an empty display
    // does not mean a missing value.
    QCOMPARE(formater.getDataValue().toDouble(), 0.0);

    // What the user sees goes back in the host's form.
    QCOMPARE(formater.unFormatText(shownPositive, QLocale::system()), positiveBack);
    // The zero text is either empty or 0,00 depending on the code, and both must give 0.00.
    QCOMPARE(formater.unFormatText(shownNegative, QLocale::system()), negativeBack);
    QCOMPARE(formater.unFormatText(zero, QLocale::system()), QStringLiteral("0.00"));
}

void TestZAVDataFormater::elementAttributes()
{
    ZAVDataFormater formater;
    // The return value is the number of attributes the formatter recognised: sz, d, ec and ft make
    // 4, and the unknown one is passed over without a failure.
    const int counted = formater.applyFormatAttribute(
        attributes({{"sz", "7"}, {"d", "2"}, {"ec", "J"}, {"ft", "4"}, {"other", "x"}}), nullptr, QString());
    QCOMPARE(counted, 4);
    // Only the maximum size grows by the formatting characters, 7 + 4 = 11. The display size stays
    // at 7 because no dsz is given.
    QCOMPARE(formater.getMaxSize(), 11);
    QCOMPARE(formater.getDisplaySize(), 7);
    QCOMPARE(formater.getDecimalDigitNumber(), 2);
    QCOMPARE(formater.getEditCode(), QStringLiteral("J"));
    QCOMPARE(formater.getFieldTypes(), ZAVDataFormater::FieldTypes(ZAVDataFormater::NumericField));
    QCOMPARE(formater.getFieldBehaviors(), ZAVDataFormater::FieldBehaviors(ZAVDataFormater::DefaultFieldBehavior));

    // maxLen only narrows a field given by an element; an explicit dsz wins over the size.
    ZAVDataFormater text;
    QCOMPARE(text.applyFormatAttribute(attributes({{"size", "10"}, {"maxLen", "20"}, {"dsz", "4"}, {"type", "8"},
                                                   {"lc", "true"}, {"scp", "1"}}),
                                       nullptr, QString()),
             5);
    QCOMPARE(text.getMaxSize(), 10);
    QCOMPARE(text.getDisplaySize(), 4);
    QVERIFY(text.getFieldTypeSettings().testFlag(ZAVDataFormater::LowerCasePermitted));
    QVERIFY(text.getFieldBehaviors().testFlag(ZAVDataFormater::ScpFieldBehavior));

    // The opposite case to the one above: 6 is below 10 and becomes the maximum, while the
    // original size keeps the 10.
    ZAVDataFormater narrowed;
    narrowed.applyFormatAttribute(attributes({{"size", "10"}, {"maxLen", "6"}}), nullptr, QString());
    QCOMPARE(narrowed.getMaxSize(), 6);
    QCOMPARE(narrowed.getOriginalSize(), 10);

    // Decimals and edit codes of a text field are not read; lc false and scp false count
    // differently.
    ZAVDataFormater plain;
    QCOMPARE(plain.applyFormatAttribute(attributes({{"sz", "5"}, {"ft", "8"}, {"d", "2"}, {"ec", "J"},
                                                    {"l", "0"}, {"scp", "0"}}),
                                        nullptr, QString()),
             3);
    QCOMPARE(plain.getDecimalDigitNumber(), 0);
    QVERIFY(plain.getEditCode().isEmpty());
    QCOMPARE(int(plain.getFieldTypeSettings()), 0);
}

void TestZAVDataFormater::hashAttributes()
{
    // The hash form consumes its input: entries the formatter knows are removed, and the rest is
    // left for the caller. A caller that needs the entries afterwards must pass a copy.
    QHash<QString, QString> hash{{"size", "10"}, {"maxLen", "20"}, {"ft", "4"}, {"decs", "-3"},
                                 {"ec", "3"},    {"scp", "true"}, {"keep", "x"}};
    ZAVDataFormater formater;
    formater.applyFormatAttribute(hash, nullptr, QString(), QStringLiteral("DT_BOOKED"));
    QCOMPARE(hash.keys(), QStringList{"keep"});
    // maxLen replaces the size here; no decimals, so no room for a point.
    QCOMPARE(formater.getMaxSize(), 20);
    QCOMPARE(formater.getDecimalDigitNumber(), 0);
    // The DT_ prefix of the field name adds the date flag to the type from ft; it does not replace
    // it. TI_ does the same below with the time flag.
    QCOMPARE(formater.getFieldTypes(), ZAVDataFormater::NumericField | ZAVDataFormater::DateField);
    QVERIFY(formater.getFieldTypeSettings().testFlag(ZAVDataFormater::ZeroShown));
    QVERIFY(formater.getFieldBehaviors().testFlag(ZAVDataFormater::ScpFieldBehavior));

    QHash<QString, QString> text{{"sz", "8"}, {"ft", "8"}, {"d", "2"}, {"ec", "J"}, {"lc", "1"}};
    ZAVDataFormater time;
    time.applyFormatAttribute(text, nullptr, QString(), QStringLiteral("TI_START"));
    // The decimals and the edit code are taken out of the hash although a text field does not use
    // them, so they do not reach the caller as unknown entries.
    QVERIFY(text.isEmpty());
    QCOMPARE(time.getFieldTypes(), ZAVDataFormater::TextField | ZAVDataFormater::TimeField);
    QCOMPARE(time.getDecimalDigitNumber(), 0);
    QVERIFY(time.getFieldTypeSettings().testFlag(ZAVDataFormater::LowerCasePermitted));

    // The prefixes are compared case-sensitively.
    QHash<QString, QString> lower{{"ft", "8"}};
    ZAVDataFormater other;
    other.applyFormatAttribute(lower, nullptr, QString(), QStringLiteral("dt_booked"));
    QCOMPARE(other.getFieldTypes(), ZAVDataFormater::FieldTypes(ZAVDataFormater::TextField));
}

void TestZAVDataFormater::attributeValues_data()
{
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<int>("expected");
    // These rows go through the element form under the attribute name decs, the longer name for
    // what other tests pass as d.
    QTest::newRow("negative decimals become none") << "-3" << 0;
    QTest::newRow("a fraction is cut") << "2.9" << 2;
    QTest::newRow("no number leaves the default") << "x" << 0;
}

void TestZAVDataFormater::attributeValues()
{
    QFETCH(QString, decimals);
    QFETCH(int, expected);
    ZAVDataFormater formater;
    formater.applyFormatAttribute(attributes({{"sz", "5"}, {"ft", "4"}, {"decs", decimals}}), nullptr, QString());
    QCOMPARE(formater.getDecimalDigitNumber(), expected);
}

// Host integers at the ends of the int range: sizes that grow by the formatting characters must
// neither wrap nor overflow, and decimals are cut to what a field can hold before anything is
// formatted with them (2147483647 once ended the process, 3 x 10^8 cost gigabytes per value).
void TestZAVDataFormater::hostValuesNearTheIntBounds_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("expectedDecimals");

    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    const int bound = ZAVDataFormater::MaxDecimalDigitNumber;
    // Code J would add places to 2147483647, which an int cannot hold, so the maximum has to stay
    // where it is. In the next row even the two group separators would pass the limit: 2147483646
    // + 2.
    QTest::newRow("size at the int maximum, J") << "2147483647" << "2" << "J" << most << 2;
    QTest::newRow("size just below the int maximum, 1") << "2147483646" << "0" << "1" << most << 0;
    QTest::newRow("size at the int minimum, J") << "-2147483648" << "2" << "J" << least << 2;
    // The size is independent of the number of decimals: code 3 adds one place for the point, 7 +
    // 1 = 8, however many decimals were asked for.
    QTest::newRow("decimals at the int maximum") << "7" << "2147483647" << "3" << 8 << bound;
    QTest::newRow("decimals of 3 x 10^8") << "7" << "300000000" << "3" << 8 << bound;
    QTest::newRow("decimals at the bound stay") << "7" << QString::number(bound) << "3" << 8 << bound;
}

void TestZAVDataFormater::hostValuesNearTheIntBounds()
{
    QFETCH(QString, size);
    QFETCH(QString, decimals);
    QFETCH(QString, code);
    QFETCH(int, maxSize);
    QFETCH(int, expectedDecimals);

    // Each cut is logged, once per form.
    const QString clampLine =
        QStringLiteral("Number of decimals %1 out of range, %2 used").arg(decimals).arg(expectedDecimals);
    const int clampsBefore = mLog->count("DURAVO", clampLine);
    ZAVDataFormater element;
    element.applyFormatAttribute(attributes({{"sz", size}, {"d", decimals}, {"ec", code}, {"ft", "4"}}), nullptr,
                                 QString());
    // The same values again through the hash form, since both forms must cut alike. The field name
    // F has no date or time prefix and so leaves the type numeric.
    QHash<QString, QString> hash{{"sz", size}, {"decs", decimals}, {"ec", code}, {"ft", "4"}};
    ZAVDataFormater fromHash;
    fromHash.applyFormatAttribute(hash, nullptr, QString(), QStringLiteral("F"));

    // A cut row adds two lines, one from the element form and one from the hash form; a row whose
    // decimals are kept adds none.
    QCOMPARE(mLog->count("DURAVO", clampLine) - clampsBefore, expectedDecimals != decimals.toInt() ? 2 : 0);
    for (ZAVDataFormater *formater : {&element, &fromHash}) {
        QCOMPARE(formater->getMaxSize(), maxSize);
        QCOMPARE(formater->getDecimalDigitNumber(), expectedDecimals);
        // Both ways of a value work with the decimals the formatter keeps.
        const QString shown = formater->formatText(QStringLiteral("1,5"), false, false, QLocale::system());
        // The display rounds: with 0 decimals 1.5 is shown as 2. The expected text comes from the
        // same locale, and removing the group separator does not touch a number with a single
        // digit before the comma.
        QCOMPARE(shown, QLocale::system().toString(1.5, 'f', expectedDecimals).remove(QLatin1Char('.')));
        const QString back = formater->unFormatText(QStringLiteral("1,5"), QLocale::system());
        // The way to the host cuts instead of rounding, so 0 decimals give 1. Otherwise the width
        // 2 + decimals covers "1." and the decimals: with 2 decimals "1.5" is filled up to the 4
        // characters of "1.50".
        QCOMPARE(back, expectedDecimals ? QStringLiteral("1.5").leftJustified(2 + expectedDecimals, QLatin1Char('0'))
                                        : QStringLiteral("1"));
    }
}

void TestZAVDataFormater::decimalsSetterIsBounded()
{
    ZAVDataFormater formater = numericField(QStringLiteral("J"));
    // The setter must keep the same bounds as the attributes, because callers can reach it without
    // going through them.
    formater.setDecimalDigitNumber(std::numeric_limits<int>::max());
    QCOMPARE(formater.getDecimalDigitNumber(), int(ZAVDataFormater::MaxDecimalDigitNumber));
    // A negative count would cut more than the decimals off a value on its way to the host.
    formater.setDecimalDigitNumber(std::numeric_limits<int>::min());
    QCOMPARE(formater.getDecimalDigitNumber(), 0);
    // With the count held at 0 the fraction and its separator go, and the whole number 12 stays
    // intact.
    QCOMPARE(formater.unFormatText(QStringLiteral("12,5"), QLocale::system()), QStringLiteral("12"));
}

// Formatting a value twice must show it formatted both times (a table cell reformats its text
// whenever its format is set again).
void TestZAVDataFormater::repeatedValueStaysFormatted()
{
    ZAVDataFormater formater = numericField(QStringLiteral("J"));
    const QLocale c = QLocale::c();
    QCOMPARE(formater.formatText(QStringLiteral("1234.5"), true, false, c), QStringLiteral("1.234,50"));
    QCOMPARE(formater.formatText(QStringLiteral("1234.5"), true, false, c), QStringLiteral("1.234,50"));
    QCOMPARE(formater.getDataValue().toDouble(), 1234.5);

    // setFormatedValue itself still reports that nothing changed.
    QString output = QStringLiteral("untouched");
    // The value equals the one stored by formatText() above, so the result is false and the output
    // is not written. A caller has to check the result before using the output, or it may show an
    // old text.
    QVERIFY(!formater.setFormatedValue(1234.5, output));
    QCOMPARE(output, QStringLiteral("untouched"));
    QVERIFY(formater.setFormatedValue(7, output));
    QCOMPARE(output, QStringLiteral("7,00"));
    // Zero is always formatted anew.
    QVERIFY(formater.setFormatedValue(0, output));
    QVERIFY(formater.setFormatedValue(0, output));
    QCOMPARE(output, QStringLiteral("0,00"));
}

void TestZAVDataFormater::noFormatMarker()
{
    ZAVDataFormater formater = numericField(QStringLiteral("J"));
    // The marker is removed and the rest is shown as it came. Without it, code J would turn 12.5
    // into 12,50.
    QCOMPARE(formater.formatText(QStringLiteral("#NOP#12.5"), true, false, QLocale::c()), QStringLiteral("12.5"));
    ZAVDataFormater text;
    // The marker also works in the middle of a text, and trailing blanks are still removed when
    // asked for.
    QCOMPARE(text.formatText(QStringLiteral("A#NOP#B  "), true, false, QLocale::c()), QStringLiteral("AB"));
    // A numeric field of a text that is no number shows the text.
    QCOMPARE(formater.formatText(QStringLiteral("n/a"), true, false, QLocale::c()), QStringLiteral("n/a"));
}

void TestZAVDataFormater::outgoing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The host's form has a decimal point, no group separators and exactly the field's number of
    // decimals. 1.234,5 therefore loses its point, gets one for the comma and is filled up to
    // 1234.50.
    QTest::newRow("German groups and decimal comma") << "J" << 2 << "de_DE" << "1.234,5" << "1234.50";
    QTest::newRow("surplus decimals are cut, not rounded") << "J" << 2 << "de_DE" << "12,789" << "12.78";
    QTest::newRow("blank text is zero") << "J" << 2 << "de_DE" << "   " << "0.00";
    QTest::newRow("signed code keeps the sign") << "J" << 2 << "C" << "-7" << "-7.00";
    // The sign survives only with a signed edit code, so the same input -7 gives 7 here and -7.00
    // in the row before.
    QTest::newRow("unsigned code drops the sign") << "1" << 0 << "C" << "-7" << "7";
    QTest::newRow("no edit code drops the sign") << "" << 0 << "C" << "-7" << "7";
    QTest::newRow("no decimals drop the fraction") << "3" << 0 << "C" << "12.9" << "12";
    QTest::newRow("C locale takes the comma as group separator") << "J" << 2 << "C" << "1,234.5" << "1234.50";
}

void TestZAVDataFormater::outgoing()
{
    QFETCH(QString, code);
    QFETCH(int, decimals);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ZAVDataFormater formater = numericField(code, 7, decimals);
    // The locale passed here decides how the text is read, regardless of the system locale, and
    // has no influence on the form of the result.
    QCOMPARE(formater.unFormatText(text, QLocale(locale)), expected);
}

void TestZAVDataFormater::textFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("removeBlanks");
    QTest::addColumn<bool>("trimLines");
    QTest::addColumn<QString>("expected");

    // Leading blanks are kept, so indentation survives; only trimming by line, as in the last row,
    // removes blanks on both sides.
    QTest::newRow("trailing blanks go") << "  ab  " << true << false << "  ab";
    QTest::newRow("blanks only become empty") << "    " << true << false << "";
    QTest::newRow("blanks kept when not asked") << "ab  " << false << false << "ab  ";
    QTest::newRow("every line trimmed, empty lines kept") << " a \n\n b " << true << true << "a\n\nb";
}

void TestZAVDataFormater::textFields()
{
    QFETCH(QString, text);
    QFETCH(bool, removeBlanks);
    QFETCH(bool, trimLines);
    QFETCH(QString, expected);
    // Without any attributes the formatter treats its value as text, so none of the numeric rules
    // apply.
    ZAVDataFormater formater;
    QCOMPARE(formater.formatText(text, removeBlanks, trimLines, QLocale::c()), expected);

    // Host form of a text is its normalisation form C.
    QCOMPARE(formater.unFormatText(QStringLiteral("a\u0308"), QLocale::c()), QStringLiteral("\u00e4"));

    // The function returns the shortened text and must leave its argument as it was.
    QString blanks = QStringLiteral("   ");
    QCOMPARE(ZAVDataFormater::removeTrailingWhiteSpace(blanks), QString());
    QCOMPARE(blanks, QStringLiteral("   "));
}

void TestZAVDataFormater::travelsInVariant()
{
    const ZAVDataFormater formater = numericField(QStringLiteral("L"));
    // The type must also be known by its name: QMetaType::type() returns QMetaType::UnknownType
    // for a name that is not registered.
    QCOMPARE(QMetaType::type("ZAVDataFormater"), qMetaTypeId<ZAVDataFormater>());
    const QVariant variant = QVariant::fromValue(formater);
    const ZAVDataFormater back = variant.value<ZAVDataFormater>();
    // Comparing the edit code, the enlarged size and the flags shows that the derived settings
    // survive the round trip, not just the attributes they came from.
    QCOMPARE(back.getEditCode(), QStringLiteral("L"));
    QCOMPARE(back.getMaxSize(), formater.getMaxSize());
    QCOMPARE(back.getFieldTypeSettings(), formater.getFieldTypeSettings());
}

int main(int argc, char *argv[])
{
    // Before the application reads the system locale.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    TestZAVDataFormater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zavdataformater.moc"
