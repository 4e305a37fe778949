// Values of attributes to and from the texts of the screen description, for every data type.

#include "zavtreeattributeitem.h"
#include "zavtreevaluetypes.h"

#include <QtTest>

using A = ZAVTreeAttributeItem;

// Turns attribute texts into typed values and back, one data type at a time. The round trip pairs
// fromString with toString and covers malformed input, which gives a null or default value and no
// error. Two smaller tests check how colours get their names and how lists of predefined items are
// split. The functions are static, so no model, element or catalogue is needed, and the types are
// passed as plain numbers.
class TstAttributeValueConversion : public QObject
{
    Q_OBJECT

private slots:
    void textToValueToText_data();
    void textToValueToText();
    void colourNames_data();
    void colourNames();
    void predefinedItems();
};

void TstAttributeValueConversion::textToValueToText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    // The text after the round trip. It may differ from the input, since toString writes one
    // normal form.
    QTest::addColumn<QString>("back");

    auto v = [](auto x) { return QVariant::fromValue(x); };
    QTest::newRow("int") << 16 << "42" << QVariant(42) << "42";
    // A malformed number gives a null value that keeps its type, so it still writes as "0".
    QTest::newRow("int, malformed") << 16 << "4x" << QVariant(QVariant::Int) << "0";
    // The value is a signed int although the type is unsigned; the test compares the types
    // exactly.
    QTest::newRow("uint") << 32 << "7" << QVariant(7) << "7";
    // Doubles are written with two decimals, so 3.14159 comes back as 3.14 and further digits are
    // lost on saving.
    QTest::newRow("double") << 64 << "3.14159" << QVariant(3.14159) << "3.14";
    QTest::newRow("double, letters") << 64 << "abc" << QVariant(QVariant::Double) << "0.00";
    QTest::newRow("string") << 128 << "Hello" << QVariant("Hello") << "Hello";
    QTest::newRow("string, empty") << 128 << "" << QVariant("") << "";
    QTest::newRow("bool true") << 256 << "true" << QVariant(true) << "1";
    QTest::newRow("bool 0") << 256 << "0" << QVariant(false) << "0";
    // Only the lower-case word counts as true. "True" gives a null bool, which is written as "0".
    QTest::newRow("bool, capitalised") << 256 << "True" << QVariant(QVariant::Bool) << "0";
    QTest::newRow("tristate on") << 512 << "1" << QVariant(2u) << "1";
    // Text that is not recognised becomes the middle state 1, which writes an empty text, while
    // "1" becomes 2 and writes "1" again.
    QTest::newRow("tristate other") << 512 << "maybe" << QVariant(1u) << "";
    QTest::newRow("colour name") << 1024 << "red" << QVariant(QColor(Qt::red)) << "red";
    QTest::newRow("colour hex") << 1024 << "#B1B700" << QVariant(QColor(0xB1, 0xB7, 0x00)) << "#b1b700";
    QTest::newRow("colour unknown") << 1024 << "nocolour" << QVariant(QColor()) << "";
    // Qt::AlignCenter includes vertical centring, so the value carries that and the top flag
    // together. Writing picks "t".
    QTest::newRow("alignment codes") << 2048 << "hc#SEP#t" << v(Qt::Alignment(Qt::AlignCenter | Qt::AlignTop)) << "hc#SEP#t";
    QTest::newRow("alignment empty") << 2048 << "" << v(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop)) << "l#SEP#t";
    // The codes may come in either order and the separator in either case; the output has the
    // horizontal code first and "#SEP#" in capitals.
    QTest::newRow("alignment right bottom") << 2048 << "b#sep#r" << v(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom))
                                            << "r#SEP#b";
    QTest::newRow("font") << 4096 << "Arial,10" << v(FontString("Arial,10")) << "Arial,10";
    QTest::newRow("field type") << 8192 << "7" << v(DataFormaterFieldTypes(7, 0)) << "7";
    QTest::newRow("field type, letters") << 8192 << "xy" << v(DataFormaterFieldTypes(0, 0)) << "0";
    QTest::newRow("stringlist-2") << 16384 << "A#SEP#B" << v(ListAttribute("A#SEP#B", 0x12)) << "A#SEP#B";
    QTest::newRow("stringlist-4") << 32768 << "A" << v(ListAttribute("A", 0x22)) << "A";
    QTest::newRow("intlist-2") << 65536 << "1" << v(ListAttribute("1", 0x11)) << "1";
    QTest::newRow("intlist-4") << 131072 << "2" << v(ListAttribute("2", 0x21)) << "2";
    QTest::newRow("stringlist-var") << 262144 << "x" << v(ListAttribute("x", 0x42)) << "x";
    QTest::newRow("file name") << 524288 << "logo.png" << v(FileNameString("logo.png")) << "logo.png";
    QTest::newRow("font size") << 1048576 << "12" << v(FontSizeString("12")) << "12";
    QTest::newRow("unknown type") << 0 << "x" << QVariant() << "";
    // An expression is kept as a string even for a numeric type. Passing it to toString with type
    // 16 yields "0", so this path would lose the expression; the string type returns it intact.
    QTest::newRow("an expression stays a text, int") << 16 << "{$FMT01-FLD1}" << QVariant("{$FMT01-FLD1}") << "0";
    QTest::newRow("an expression stays a text, string") << 128 << "{$FMT01-FLD1}" << QVariant("{$FMT01-FLD1}")
                                                        << "{$FMT01-FLD1}";
}

void TstAttributeValueConversion::textToValueToText()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    QFETCH(QString, back);

    const QVariant converted = A::fromString(type, text);
    // The types are compared first, because comparing two QVariants may convert one of them, and a
    // string "42" could then pass for the number 42.
    QCOMPARE(converted.userType(), value.userType());
    QCOMPARE(converted.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(converted, value);
    QCOMPARE(A::toString(type, converted), back);
}

void TstAttributeValueConversion::colourNames_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");
    QTest::newRow("pure red") << QColor(Qt::red) << "red";
    // Aqua and cyan are the same colour, so the order of the names decides which one is written.
    QTest::newRow("a shared colour takes the first name") << QColor(0, 255, 255) << "aqua";
    QTest::newRow("no name") << QColor(0xB1, 0xB7, 0x00) << "#b1b700";
    // A name stands for an opaque colour only. At alpha 128 the hex form is used, and it leaves
    // the transparency out.
    QTest::newRow("half-transparent red") << QColor(255, 0, 0, 128) << "#ff0000";
    QTest::newRow("invalid") << QColor() << "";
}

void TstAttributeValueConversion::colourNames()
{
    QFETCH(QColor, colour);
    QFETCH(QString, name);
    QCOMPARE(A::colorName(colour), name);
}

void TstAttributeValueConversion::predefinedItems()
{
    const QMap<QString, QVariant> items = A::parsePredefinedItems(QStringLiteral("One#=#1#sep#Two#=##SEP#Three#=#3"), 16);
    // "Two" has no value and is dropped, not stored as 0. The lower-case "#sep#" separates just as
    // "#SEP#" does.
    QCOMPARE(items, (QMap<QString, QVariant>{{"One", 1}, {"Three", 3}}));
    // When a key appears twice, the last entry wins: "A" ends as "y".
    QCOMPARE(A::parsePredefinedItemHash(QStringLiteral("A#=#x#SEP#A#=#y"), 128),
             (QHash<QString, QVariant>{{"A", "y"}}));
    QVERIFY(A::parsePredefinedItems(QString(), 16).isEmpty());
}

QTEST_MAIN(TstAttributeValueConversion)
#include "tst_attributevalueconversion.moc"
