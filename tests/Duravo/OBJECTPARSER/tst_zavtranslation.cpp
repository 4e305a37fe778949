/*
 * Checks how ZAVTranslation fills the "#tr#" placeholders of a label with the text of one
 * language. The helpers hand it TR, Text and argument elements one by one, and their order
 * matters: a TR with an id sets the number under which the Text and argument elements after it are
 * filed. A test then asks for the resolved label, for the text ids belonging to its placeholders,
 * or for "&" markers filled in directly. Each test function builds its own ZAVTranslation, so
 * nothing carries over from one to the next.
 */
#include "atoncetimer.h"
#include "zavtranslation.h"

#include <QXmlAttributes>
#include <QtTest>

namespace {

// QXmlAttributes belongs to Qt's deprecated SAX classes; the warning stays off up to the pop
// below.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QXmlAttributes attributes(const QList<QPair<QString, QString>> &values)
{
    // The name goes in as qualified and as local name, with an empty namespace URI, so a lookup by
    // either name finds the value.
    QXmlAttributes list;
    for (const auto &value : values)
        list.append(value.first, QString(), value.first, value.second);
    return list;
}
QT_WARNING_POP

// Feeds the child elements as the object parser hands them on.
void trElement(ZAVTranslation &t, const QString &id, const QString &textId = QString())
{
    // A null id or textId leaves its attribute out, which is not the same as sending it empty;
    // textBeforeAnyTr and textIds depend on a TR that lacks one of them.
    QList<QPair<QString, QString>> values;
    if (!id.isNull())
        values.append({QStringLiteral("id"), id});
    if (!textId.isNull())
        values.append({QStringLiteral("textid"), textId});
    t.applyXMLAttributes(QStringLiteral("TR"), attributes(values), nullptr, QString());
}

void text(ZAVTranslation &t, const QString &language, const QString &characters)
{
    QList<QPair<QString, QString>> values;
    if (!language.isNull())
        values.append({QStringLiteral("lang"), language});
    // The attributes must go first: they name the language under which the characters after them
    // are stored.
    t.applyXMLAttributes(QStringLiteral("Text"), attributes(values), nullptr, QString());
    t.applyXMLCharacters(QStringLiteral("Text"), characters, nullptr, QString());
}

void arg(ZAVTranslation &t, const QString &name, const QString &id, const QString &value)
{
    // The value travels in the attribute T, not as characters, and belongs to the TR handed over
    // last, so call trElement before this.
    t.applyXMLAttributes(name, attributes({{QStringLiteral("id"), id}, {QStringLiteral("T"), value}}), nullptr,
                         QString());
}

} // namespace

class TestZAVTranslation : public QObject
{
    Q_OBJECT

private slots:
    void perLanguage_data();
    void perLanguage();
    void arguments();
    void textBeforeAnyTr();
    void textIds();
    void columnsKeptApart();
    void nestedAndSelfReferringTexts();
    void shorterNumberLeavesLongerAlone();
    void deepNestingEnds();
};

void TestZAVTranslation::perLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    QTest::newRow("English screen gets the English text") << "ENU" << "#tr#3" << "Quantity";
    QTest::newRow("German screen gets the German text") << "DEU" << "#tr#3" << "Menge";
    QTest::newRow("a language without text gets nothing") << "FRA" << "#tr#3" << "";
    QTest::newRow("languages are compared exactly") << "enu" << "#tr#3" << "";
    QTest::newRow("text around the placeholder stays") << "ENU" << "[#tr#3]: #tr#3" << "[Quantity]: Quantity";
    // The number read is 4, for which no TR was sent: the placeholder goes and the "x" behind it
    // stays.
    QTest::newRow("an unknown number is removed") << "ENU" << "#tr#4x" << "x";
    QTest::newRow("the marker is case-sensitive") << "ENU" << "#TR#3" << "#TR#3";
    QTest::newRow("a text without placeholder is unchanged") << "ENU" << "plain" << "plain";
}

void TestZAVTranslation::perLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(QString, expected);

    ZAVTranslation t;
    QVERIFY(!t.hasTranslation());
    // Both texts are filed under number 3, and the language passed to resolveTranslation picks
    // between them.
    trElement(t, QStringLiteral("3"), QStringLiteral("KRT0815"));
    text(t, QStringLiteral("DEU"), QStringLiteral("Menge"));
    text(t, QStringLiteral("ENU"), QStringLiteral("Quantity"));
    QVERIFY(t.hasTranslation());
    QCOMPARE(t.resolveTranslation(label, language), expected);
}

void TestZAVTranslation::arguments()
{
    ZAVTranslation t;
    trElement(t, QStringLiteral("1"));
    text(t, QStringLiteral("ENU"), QStringLiteral("&1 of &2 pallets, &3 left, &12 total"));
    arg(t, QStringLiteral("Arg"), QStringLiteral("1"), QStringLiteral("4"));
    arg(t, QStringLiteral("VArg"), QStringLiteral("2"), QStringLiteral("9"));
    // A marker without argument stays, and "&1" does not eat the start of "&12".
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#1"), QStringLiteral("ENU")),
             QStringLiteral("4 of 9 pallets, &3 left, &12 total"));

    // The argument sent last wins; an argument value is not searched for markers again.
    arg(t, QStringLiteral("Arg"), QStringLiteral("1"), QStringLiteral("&2"));
    // "&1" becomes "&2" and the marker "&2" becomes "9". Were inserted values searched again, the
    // result would be "9/9".
    QString direct = QStringLiteral("&1/&2");
    t.resolveArguments(direct, 1);
    QCOMPARE(direct, QStringLiteral("&2/9"));

    // Arguments belong to their placeholder number.
    QString other = QStringLiteral("&1");
    // Number 2 has no arguments, so the marker stays, although number 1 has a value for "&1".
    t.resolveArguments(other, 2);
    QCOMPARE(other, QStringLiteral("&1"));
}

void TestZAVTranslation::textBeforeAnyTr()
{
    ZAVTranslation t;
    // No TR has come yet, so the text is filed under number 0, where a new object starts.
    text(t, QStringLiteral("ENU"), QStringLiteral("zero"));
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#0"), QStringLiteral("ENU")), QStringLiteral("zero"));
    // A Text without lang keeps the language read last; a TR without id keeps the number.
    trElement(t, QString(), QStringLiteral("PGM0001"));
    // Number 0 and language ENU are both still current, so this text replaces "zero".
    text(t, QString(), QStringLiteral("still zero"));
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#0"), QStringLiteral("ENU")), QStringLiteral("still zero"));
    QCOMPARE(t.getEDTID(0), QStringLiteral("PGM0001"));
}

void TestZAVTranslation::textIds()
{
    ZAVTranslation t;
    trElement(t, QStringLiteral("1"), QStringLiteral("KRT0001"));
    trElement(t, QStringLiteral("2"));
    trElement(t, QStringLiteral("3"), QStringLiteral("SFT0003"));
    QCOMPARE(t.getEDTIDs(QStringLiteral("no placeholders")), QStringList());
    // One entry comes back for each placeholder, in the order of the label and not of the numbers.
    // Number 2 has no textid and number 9 no TR at all; both give an empty entry instead of being
    // skipped, so positions still match.
    QCOMPARE(t.getEDTIDs(QStringLiteral("#tr#3 #tr#2 #tr#1 #tr#9")),
             QStringList({"SFT0003", QString(), "KRT0001", QString()}));
    // A TR without textid overwrites an earlier id of its number.
    trElement(t, QStringLiteral("1"));
    QCOMPARE(t.getEDTID(1), QString());
}

void TestZAVTranslation::columnsKeptApart()
{
    ZAVTranslation t;
    // Both columns use number 1. The column set at the time decides where a text is stored and
    // also where it is looked up, so it has to be set before feeding and before resolving.
    t.setCurrentColumn(0);
    trElement(t, QStringLiteral("1"));
    text(t, QStringLiteral("ENU"), QStringLiteral("Article"));
    t.setCurrentColumn(1);
    trElement(t, QStringLiteral("1"));
    text(t, QStringLiteral("ENU"), QStringLiteral("Quantity"));

    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#1"), QStringLiteral("ENU")), QStringLiteral("Quantity"));
    t.setCurrentColumn(0);
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#1"), QStringLiteral("ENU")), QStringLiteral("Article"));
}

void TestZAVTranslation::nestedAndSelfReferringTexts()
{
    ZAVTranslation t;
    trElement(t, QStringLiteral("1"));
    text(t, QStringLiteral("ENU"), QStringLiteral("Stock (#tr#2)"));
    trElement(t, QStringLiteral("2"));
    text(t, QStringLiteral("ENU"), QStringLiteral("pieces"));
    trElement(t, QStringLiteral("5"));
    text(t, QStringLiteral("ENU"), QStringLiteral("loop #tr#5"));
    trElement(t, QStringLiteral("6"));
    text(t, QStringLiteral("ENU"), QStringLiteral("six #tr#7"));
    trElement(t, QStringLiteral("7"));
    text(t, QStringLiteral("ENU"), QStringLiteral("seven #tr#6"));

    // A text that brings in a placeholder has it resolved too.
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#1"), QStringLiteral("ENU")), QStringLiteral("Stock (pieces)"));
    // A text naming itself, directly or in a ring, is resolved once and the call returns.
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#5"), QStringLiteral("ENU")), QStringLiteral("loop #tr#5"));
    // Number 6 gives "six #tr#7", whose placeholder gives "seven #tr#6"; 6 is already being
    // resolved there, so that placeholder stays as text. The second half starts afresh with 7,
    // although 7 was used in the first half.
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#6|#tr#7"), QStringLiteral("ENU")),
             QStringLiteral("six seven #tr#6|seven six #tr#7"));
}

void TestZAVTranslation::shorterNumberLeavesLongerAlone()
{
    ZAVTranslation t;
    trElement(t, QStringLiteral("1"));
    text(t, QStringLiteral("ENU"), QStringLiteral("one"));
    trElement(t, QStringLiteral("12"));
    text(t, QStringLiteral("ENU"), QStringLiteral("twelve"));
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#1 #tr#12 #tr#1"), QStringLiteral("ENU")),
             QStringLiteral("one twelve one"));
    // All digits belong to the number: this is 123, without a text, and neither "one" followed by
    // "23" nor "twelve" followed by "3".
    QCOMPARE(t.resolveTranslation(QStringLiteral("#tr#123"), QStringLiteral("ENU")), QString());
}

// Texts that each bring in the next one twice would double the label with every level.
void TestZAVTranslation::deepNestingEnds()
{
    ZAVTranslation t;
    // Level 1 brings in level 2 twice, and so on to level 40, whose number 41 has no text.
    // Resolved in full this would be 2^40 - 1 letters "x", about a trillion, although no text
    // refers back to itself; a check for rings alone would not stop it.
    for (int level = 1; level <= 40; ++level) {
        trElement(t, QString::number(level));
        text(t, QStringLiteral("ENU"),
             QStringLiteral("x#tr#%1#tr#%1").arg(level + 1));
    }
    ZavTest::AtOnceTimer timer;
    const QString resolved = t.resolveTranslation(QStringLiteral("#tr#1"), QStringLiteral("ENU"));
    QVERIFY2(timer.within(5), qPrintable(QStringLiteral("resolution must stay bounded: %1").arg(timer.said())));
    // The limit must not switch nesting off: four leading "x" mean that at least four levels were
    // opened, while the size check below keeps the doubling in bounds.
    QVERIFY(resolved.startsWith(QStringLiteral("xxxx")));
    QVERIFY(resolved.size() < 1000000);
}

QTEST_GUILESS_MAIN(TestZAVTranslation)

#include "tst_zavtranslation.moc"
