/*
 * Tests the validator for input fields at its two levels: validate, which judges text while it is
 * typed by a regular expression, and checkValue, which judges a finished value against size,
 * number format, range, value list or comparison. A translator installed for the run replaces the
 * message texts by ids with visible placeholders, so the expected messages show which value landed
 * where. A counting beep sink and a temporary log directory record the side effects of refused
 * input. Number tests set the locale before they build a validator, since the separators depend on
 * it.
 */
#include "systemlocale_testsupport.h"

#include "beepsink.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "zavdatavalidator.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlAttributes>

// QXmlAttributes is deprecated in Qt 5, and the validator's XML overloads are tested with it. The
// matching pop stands near the end of the file.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

using Hash = QHash<QString, QString>;
constexpr auto Numeric = ZAVDataFormater::FieldTypes(ZAVDataFormater::NumericField | ZAVDataFormater::InputField);
constexpr auto Text = ZAVDataFormater::FieldTypes(ZAVDataFormater::TextField | ZAVDataFormater::InputField);

// Message texts with every placeholder visible, so a test sees which value went where.
// Counts the sounds that were asked for.
class CountingBeeps : public BeepSink
{
public:
    void play(int type) override
    {
        Q_UNUSED(type)
        ++count;
    }
    // Runs on through all tests, as one sink serves the whole run. A test has to compare with a
    // value it saved beforehand.
    int count = 0;
};

// Answers for the validator's context alone; a null string for other contexts lets Qt go on to the
// next translator or the source text.
class MessageTexts : public QTranslator
{
public:
    // A QTranslator without a loaded catalogue reports itself as empty, and installTranslator asks
    // for this. This one makes its texts in code.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "ZAVDataValidator") != 0)
            return QString();
        const QString id = QString::fromLatin1(sourceText);
        if (id == QLatin1String("KRT2058"))
            return QStringLiteral("<empty>");
        // The operators' own ids: "op59" (LT) to "op66" (NG).
        if (id >= QLatin1String("KRT2059") && id <= QLatin1String("KRT2066"))
            return QStringLiteral("op") + id.right(2);
        // These messages take one value, so size 5 comes out as "KRT2069 [5]".
        if (id == QLatin1String("KRT2069") || id == QLatin1String("KRT2070"))
            return id + QStringLiteral(" [%1]");
        // Three values in a fixed order: 25 against the range 10 to 20 reads "KRT2068 [25] [10]
        // [20]". Swapped arguments would be visible at once.
        if (id == QLatin1String("KRT2067") || id == QLatin1String("KRT2068"))
            return id + QStringLiteral(" [%1] [%2] [%3]");
        // Other ids come back unchanged, which is why a value missing from the list is expected as
        // the bare "PGM2417".
        return id;
    }
};

// The key serves as both qualified and local name, so it is found by either. The hash gives no
// fixed order, so callers must not depend on the order of the attributes.
QXmlAttributes xmlAttributes(const Hash &hash)
{
    QXmlAttributes attributes;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        attributes.append(it.key(), QString(), it.key(), it.value());
    return attributes;
}

} // namespace

class TestZAVDataValidator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void expressions_data();
    void expressions();
    void typing_data();
    void typing();
    void allowedCharacters();
    void needsValidator_data();
    void needsValidator();
    void checks_data();
    void checks();
    void readingOneKindOfCheck();
    void groupedNumberWithTrailingSign();
    void hiddenInputNotLogged();

private:
    QString logText();

    MessageTexts mTexts;
    CountingBeeps mBeeps;
    QTemporaryDir mLogs;
    std::unique_ptr<TableTest::SystemLocale> mLocale;
};

void TestZAVDataValidator::initTestCase()
{
    // The application does not take ownership of the translator, and the beep sink is a member as
    // well. Both are taken out again in cleanupTestCase, before this object is destroyed.
    QCoreApplication::installTranslator(&mTexts);
    BeepSink::setCurrent(&mBeeps);
    QVERIFY(mLogs.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 2}});
}

void TestZAVDataValidator::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&mTexts);
    BeepSink::setCurrent(nullptr);
    LogModule::deInit(true);
}

QString TestZAVDataValidator::logText()
{
    // Waits for the background writer; otherwise a line logged just before might not be in the
    // file yet.
    LogFileThread::getInstance()->waitForFlushed();
    QDir dir(mLogs.path() + QStringLiteral("/Scenor"));
    QString all;
    // Returns everything logged since the start of the run, not just the last lines. A test that
    // looks for the absence of a text has to use one that no earlier test logged.
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

void TestZAVDataValidator::expressions_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("editCode");
    QTest::addColumn<QString>("expression");
    // The plain form for size 7 with 2 decimals: 7 - 2 = 5 digits before the comma. Each part is
    // optional, so a half-typed number and an empty field match too.
    const QString p = QStringLiteral("\\d{0,5}(\\,\\d{0,2})?");
    // The grouped form of the same five digits, split from the right into three and the remaining
    // two.
    const QString g = QStringLiteral("(\\d{0,2}\\.)?(\\d{0,3})(\\,\\d{0,2})?");
    // The plain form stands on both sides of the optional sign and may match nothing, so "-12" and
    // "12-" both pass. The grouped form allows the sign in one place, which for J is the end.
    QTest::newRow("J under de_DE: sign after a grouped number")
        << "de_DE" << 7 << 2 << "J" << QStringLiteral("(^%1[-\\s]?%1$)|(^%2[-\\s]?$)").arg(p, g);
    QTest::newRow("N under de_DE: sign before a grouped number")
        << "de_DE" << 7 << 2 << "N" << QStringLiteral("(^%1[-\\s]?%1$)|(^[-\\s]?%2$)").arg(p, g);
    QTest::newRow("1 under de_DE: no sign") << "de_DE" << 7 << 2 << "1" << QStringLiteral("(^%1$)|(^%2$)").arg(p, g);
    QTest::newRow("3: plain only") << "de_DE" << 7 << 2 << "3" << QStringLiteral("^%1$").arg(p);
    QTest::newRow("no edit code: plain only") << "de_DE" << 7 << 2 << "" << QStringLiteral("^%1$").arg(p);
    // Three digits leave nothing to put before a separator, so the grouped alternative is dropped
    // even though J would ask for it.
    QTest::newRow("size 3: never grouped") << "de_DE" << 3 << 0 << "J" << QStringLiteral("^\\d{0,3}[-\\s]?\\d{0,3}$");
    // One decimal leaves 7 - 1 = 6 digits, grouped as three and three. Comma and point have
    // changed roles compared with de_DE.
    QTest::newRow("en_US separators") << "en_US" << 7 << 1 << "2"
                                      << QStringLiteral("(^\\d{0,6}(\\.\\d{0,1})?$)|(^(\\d{0,3}\\,)?(\\d{0,3})(\\.\\d{0,1})?$)");
}

void TestZAVDataValidator::expressions()
{
    QFETCH(QString, locale);
    QFETCH(int, size);
    QFETCH(int, decimals);
    QFETCH(QString, editCode);
    QFETCH(QString, expression);
    // Has to come before the validator, whose expression contains the separators of the locale.
    TableTest::SystemLocale system(locale);
    ZAVDataValidator validator(Numeric, size, size, decimals, editCode, QString());
    QCOMPARE(validator.expressionText(), expression);
    QCOMPARE(validator.regExp().pattern(), expression);
}

void TestZAVDataValidator::typing_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("editCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::newRow("de J: grouped with trailing sign") << "de_DE" << "J" << "12.345,67-" << int(QValidator::Acceptable);
    QTest::newRow("de J: plain with sign") << "de_DE" << "J" << "12345,6-" << int(QValidator::Acceptable);
    // The plain form occurs twice around the sign, so "1,23" and ",45" would still be matched one
    // after the other. The remaining ",67" has no place left.
    QTest::newRow("de J: a third decimal group") << "de_DE" << "J" << "1,23,45,67" << int(QValidator::Invalid);
    QTest::newRow("de 3: no sign") << "de_DE" << "3" << "12-" << int(QValidator::Invalid);
    QTest::newRow("de 3: no group separator") << "de_DE" << "3" << "12.345" << int(QValidator::Invalid);
    QTest::newRow("de N: sign before a grouped number") << "de_DE" << "N" << "-12.345" << int(QValidator::Acceptable);
    // The grouped alternative for J takes a sign at the end only, and the plain alternative, which
    // allows it in front, has no group separator. Neither matches the whole text.
    QTest::newRow("de J: no sign before a grouped number") << "de_DE" << "J" << "-12.345" << int(QValidator::Invalid);
    QTest::newRow("en 1: point decimals") << "en_US" << "1" << "12,345.67" << int(QValidator::Acceptable);
    // The comma can only be a group separator here: "1," and "234" are matched and the 5 is left
    // over.
    QTest::newRow("en 1: comma is no decimal point") << "en_US" << "1" << "1,2345" << int(QValidator::Invalid);
    QTest::newRow("letters") << "en_US" << "" << "1a" << int(QValidator::Invalid);
}

void TestZAVDataValidator::typing()
{
    QFETCH(QString, locale);
    QFETCH(QString, editCode);
    QFETCH(QString, text);
    QFETCH(int, state);
    TableTest::SystemLocale system(locale);
    ZAVDataValidator validator(Numeric, 7, 7, 2, editCode, QString());
    // validate takes the cursor position by reference, so it needs a variable.
    int position = text.size();
    QCOMPARE(int(validator.validate(text, position)), state);
}

void TestZAVDataValidator::allowedCharacters()
{
    QString expression;
    // Minus and point are escaped. Inside the brackets, an unescaped "B-9" would be read as a
    // character range instead of three characters.
    ZAVDataValidator::buildAllowedCharsRegExp(QStringLiteral("AB-9."), expression);
    QCOMPARE(expression, QStringLiteral("[AB\\-9\\.]+"));
    ZAVDataValidator validator(Text, 10, 10, 0, QString(), QStringLiteral("AB-"));
    QString good = QStringLiteral("A-B");
    QString bad = QStringLiteral("AC");
    int position = 0;
    QCOMPARE(validator.validate(good, position), QValidator::Acceptable);
    QCOMPARE(validator.validate(bad, position), QValidator::Invalid);
    // 0x40 keeps a text field from the allowed characters.
    ZAVDataValidator free(Text | ZAVDataFormater::FieldTypes(0x40), 10, 10, 0, QString(), QStringLiteral("AB"));
    // Without an expression there is nothing to refuse, so the "AC" rejected above is now
    // acceptable.
    QCOMPARE(free.expressionText(), QString());
    QCOMPARE(free.validate(bad, position), QValidator::Acceptable);
}

void TestZAVDataValidator::needsValidator_data()
{
    QTest::addColumn<int>("types");
    QTest::addColumn<Hash>("attributes");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("needed");
    // A numeric field needs a validator even without attributes, because its text has to be a
    // number in the first place.
    QTest::newRow("numeric always") << int(Numeric) << Hash{} << false << true;
    QTest::newRow("text with allowed characters") << int(Text) << Hash{} << true << true;
    QTest::newRow("text without") << int(Text) << Hash{} << false << false;
    // The allowed characters count for nothing with 0x40, so no reason for a validator is left.
    QTest::newRow("text with 0x40 and allowed characters") << (int(Text) | 0x40) << Hash{} << true << false;
    QTest::newRow("range") << int(Text) << Hash{{"Range", "a;b"}} << false << true;
    QTest::newRow("values") << 0 << Hash{{"Values", "a"}} << false << true;
    QTest::newRow("comparison") << 0 << Hash{{"CO", "EQ"}} << false << true;
}

void TestZAVDataValidator::needsValidator()
{
    QFETCH(int, types);
    QFETCH(Hash, attributes);
    QFETCH(bool, allowed);
    QFETCH(bool, needed);
    // The question can be asked with a hash or with XML attributes, and both overloads must give
    // the same answer.
    QCOMPARE(ZAVDataValidator::readValidationAttributes(attributes, ZAVDataFormater::FieldTypes(types), allowed),
             needed);
    QCOMPARE(ZAVDataValidator::readValidationAttributes(xmlAttributes(attributes), ZAVDataFormater::FieldTypes(types),
                                                        allowed),
             needed);
}

void TestZAVDataValidator::checks_data()
{
    QTest::addColumn<int>("types");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<Hash>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: acceptable
    // Six characters exceed 5. The value is outside the range as well, so this also fixes the
    // order: size is checked first.
    QTest::newRow("numeric too long") << int(Numeric) << 5 << Hash{{"Range", "0;1"}} << "123456" << "KRT2069 [5]";
    QTest::newRow("numeric no number") << int(Numeric) << 9 << Hash{} << "12x" << "KRT2070 [12x]";
    // "15-" is read as -15, which lies between -20 and -10. Read as 15 it would be refused.
    QTest::newRow("numeric trailing sign moves to the front")
        << int(Numeric) << 9 << Hash{{"Range", "-20;-10"}} << "15-" << "";
    QTest::newRow("numeric group separators removed")
        << int(Numeric) << 9 << Hash{{"Range", "1000;2000"}} << "1,500" << "";
    QTest::newRow("numeric outside the range") << int(Numeric) << 9 << Hash{{"Range", "10;20"}} << "25"
                                               << "KRT2068 [25] [10] [20]";
    // An empty numeric field counts as 0 and is not let through: 0 is below 1, and the message
    // names 0.
    QTest::newRow("numeric empty is 0 in the range") << int(Numeric) << 9 << Hash{{"Range", "1;20"}} << ""
                                                     << "KRT2068 [0] [1] [20]";
    // A range needs exactly two parts. With three it is dropped completely, so even 99 passes.
    QTest::newRow("range 10#SEP#20#SEP#30 ignored") << int(Numeric) << 9 << Hash{{"Range", "10#SEP#20#SEP#30"}}
                                                    << "99" << "";
    QTest::newRow("range #SEP# read") << int(Numeric) << 9 << Hash{{"Range", "10#SEP#20"}} << "9"
                                      << "KRT2068 [9] [10] [20]";
    // Values are compared with leading zeros up to the size 3, so 1 meets 001.
    QTest::newRow("values: 1 is 001") << int(Numeric) << 3 << Hash{{"Values", "001#SEP#002"}} << "1" << "";
    QTest::newRow("values: 3 is not listed") << int(Numeric) << 3 << Hash{{"Values", "001#SEP#002"}} << "3"
                                             << "PGM2417";
    QTest::newRow("values: empty is 000") << int(Numeric) << 3 << Hash{{"Values", "000"}} << "" << "";
    QTest::newRow("numeric GT fails") << int(Numeric) << 9 << Hash{{"CO", "GT"}, {"CV", "10"}} << "10"
                                      << "KRT2067 [10] [op63] [10]";
    QTest::newRow("numeric NE passes") << int(Numeric) << 9 << Hash{{"CO", "NE"}, {"CV", "10"}} << "11" << "";
    QTest::newRow("numeric LE equal passes") << int(Numeric) << 9 << Hash{{"CO", "LE"}, {"CV", "10"}} << "10" << "";
    QTest::newRow("numeric empty meets EQ 0") << int(Numeric) << 9 << Hash{{"CO", "EQ"}, {"CV", "0"}} << "" << "";
    // A numeric field lets an unknown operator pass, while the text row with the same operator
    // further down fails and shows an empty operator name. The two branches differ and have to be
    // kept apart.
    QTest::newRow("numeric unknown operator passes") << int(Numeric) << 9 << Hash{{"CO", "XX"}, {"CV", "1"}} << "5"
                                                     << "";
    // A text of blanks counts as empty, so it is not different from the empty comparison value.
    // That value is shown as "<empty>" in the message.
    QTest::newRow("text NE against empty fails for blanks")
        << int(Text) << 4 << Hash{{"CO", "NE"}, {"CV", ""}} << "  " << "KRT2067 [  ] [op65] [<empty>]";
    QTest::newRow("text NE against empty passes for text") << int(Text) << 4 << Hash{{"CO", "NE"}, {"CV", ""}}
                                                           << "ab" << "";
    QTest::newRow("text unknown operator fails") << int(Text) << 4 << Hash{{"CO", "XX"}, {"CV", "a"}} << "a"
                                                 << "KRT2067 [a] [] [a]";
    QTest::newRow("text below the range") << int(Text) << 4 << Hash{{"Range", "b;d"}} << "a"
                                          << "KRT2068 [a] [b] [d]";
    QTest::newRow("text inside the range") << int(Text) << 4 << Hash{{"Range", "b;d"}} << "c" << "";
    QTest::newRow("text value filled to the size") << int(Text) << 4 << Hash{{"Values", "ab"}} << "ab" << "";
    QTest::newRow("text value not listed") << int(Text) << 4 << Hash{{"Values", "ab"}} << "AB" << "PGM2417";
    // A field that is neither numeric nor text is refused without a message. The "-" stands for
    // that in this table, since an empty column already means acceptable.
    QTest::newRow("neither numeric nor text") << int(ZAVDataFormater::DateField) << 4 << Hash{} << "a" << "-";
}

void TestZAVDataValidator::checks()
{
    QFETCH(int, types);
    QFETCH(int, maxSize);
    QFETCH(Hash, attributes);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TableTest::SystemLocale system(QStringLiteral("en_US"));
    // Passing attributes may take entries out of the hash, which does no harm here because it is
    // the local copy of the row.
    ZAVDataValidator validator(attributes, ZAVDataFormater::FieldTypes(types), maxSize, maxSize, 0, QString(),
                               QString());
    QString reported;
    const QValidator::State state = validator.checkValue(text, reported);
    if (message.isEmpty()) {
        QVERIFY2(state == QValidator::Acceptable, qPrintable(reported));
    } else {
        QCOMPARE(state, QValidator::Invalid);
        QCOMPARE(reported, message == QLatin1String("-") ? QString() : message);
    }
}

void TestZAVDataValidator::readingOneKindOfCheck()
{
    // All three kinds of check are present, but one validator reads one kind: the comparison is
    // found first, so range and values are not looked at.
    Hash attributes{{"CO", "EQ"}, {"CV", "5"}, {"Range", "1;2"}, {"Values", "x"}};
    ZAVDataValidator validator(attributes, Numeric, 3, 3, 0, QString(), QString());
    QCOMPARE(validator.comparisonOperator(), QStringLiteral("EQ"));
    QVERIFY(!validator.hasRange());
    QVERIFY(!validator.hasValues());
    // Read attributes leave the hash; the unread range stays, and the values always stay.
    QCOMPARE(attributes, (Hash{{"Range", "1;2"}, {"Values", "x"}}));
    // The trailing separator gives a second, empty value. Each value is kept as written and again
    // filled with blanks to size 3, so padded and unpadded input both find a match.
    Hash values{{"Values", "a#SEP#"}};
    ZAVDataValidator listed(values, Text, 3, 3, 0, QString(), QString());
    QCOMPARE(listed.allowedValues(), (QStringList{"a", "", "a  ", "   "}));
    QCOMPARE(values.size(), 1);
    // An operator without a CV to compare with is ignored.
    Hash noValue{{"CO", "EQ"}};
    ZAVDataValidator bare(noValue, Numeric, 3, 3, 0, QString(), QString());
    QCOMPARE(bare.comparisonOperator(), QString());
    ZAVDataValidator element(xmlAttributes({{"Range", "1;5"}}), Numeric, 3, 3, 0, QString(), QString());
    QVERIFY(element.hasRange());
}

void TestZAVDataValidator::groupedNumberWithTrailingSign()
{
    TableTest::SystemLocale system(QStringLiteral("de_DE"));
    // The bounds are written with a decimal point whatever the locale, while the entered text uses
    // the German separators. The entry has 10 characters, more than the 7 of the size, because
    // point, comma and sign count too.
    Hash exact{{"Range", "-12345.67;-12345.67"}};
    ZAVDataValidator validator(exact, Numeric, 10, 7, 2, QStringLiteral("J"), QString());
    QString message;
    QCOMPARE(validator.checkValue(QStringLiteral("12.345,67-"), message), QValidator::Acceptable);
    QCOMPARE(validator.checkValue(QStringLiteral("12.345,66-"), message), QValidator::Invalid);
    // The message rounds to six significant digits, so value and bounds look alike. The comparison
    // used the exact numbers, as .67 passed and .66 did not.
    QCOMPARE(message, QStringLiteral("KRT2068 [-12345.7] [-12345.7] [-12345.7]"));
}

// A refused keystroke in a field that hides its input names the length, never the text.
void TestZAVDataValidator::hiddenInputNotLogged()
{
    ZAVDataValidator validator(Text, 10, 10, 0, QString(), QStringLiteral("AB"));
    QString shown = QStringLiteral("ABshown");
    int position = 0;
    // Saved because earlier tests may have beeped already.
    const int beeps = mBeeps.count;
    QCOMPARE(validator.validate(shown, position), QValidator::Invalid);
    QCOMPARE(mBeeps.count, beeps + 1);
    // While the input is not hidden, the refused text itself is logged. This shows that the line
    // is written at all, without which the next part would prove nothing.
    QVERIFY(logText().contains(QLatin1String("Warning: Input data or field contains invalid data: >ABshown<")));

    validator.setHidesInput(true);
    QString secret = QStringLiteral("ABsecret");
    QCOMPARE(validator.validate(secret, position), QValidator::Invalid);
    QCOMPARE(mBeeps.count, beeps + 2);
    const QString text = logText();
    // The log still holds the first refusal, so the second text uses a word that did not occur
    // before.
    QVERIFY(!text.contains(QLatin1String("secret")));
    // "ABsecret" has 8 characters; the length is all that the line tells about it.
    QVERIFY2(text.contains(QLatin1String("invalid data: >(8 characters)<")), qPrintable(text));
    // Acceptable and intermediate input neither beeps nor logs.
    QString good = QStringLiteral("AB");
    QCOMPARE(validator.validate(good, position), QValidator::Acceptable);
    QCOMPARE(mBeeps.count, beeps + 2);
}

QT_WARNING_POP

QTEST_MAIN(TestZAVDataValidator)
#include "tst_zavdatavalidator.moc"
