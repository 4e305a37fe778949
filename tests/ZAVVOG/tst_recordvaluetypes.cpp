// The value types of record items: their constructors and text forms, and their equality inside
// QVariants, where an edit that changes nothing must compare equal.

#include "recordvaluetypes.h"

#include <QMetaType>
#include <QtTest>

// Qt Test pairs a slot with the _data slot of the same name and runs it once for each row, so the
// slot names, column names and column types must match what QFETCH asks for.
class TestRecordValueTypes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration, so in a full run the types are
    // registered before variantEquality and otherVariantsGiveTheDefault, which make no
    // registration call of their own.
    void registeredUnderTheirNames();
    void recordVariableFromTypeText_data();
    void recordVariableFromTypeText();
    void directionFromText_data();
    void directionFromText();
    void fieldSizeChanges_data();
    void fieldSizeChanges();
    void functionTexts_data();
    void functionTexts();
    void nameColumnTexts_data();
    void nameColumnTexts();
    void variantEquality_data();
    void variantEquality();
    void otherVariantsGiveTheDefault();
};

void TestRecordValueTypes::registeredUnderTheirNames()
{
    // The second call must change nothing. QMetaType::type gives 0 for a name it does not know.
    registerRecordValueTypes();
    registerRecordValueTypes();
    QCOMPARE(QMetaType::type("RecordFieldSize"), qMetaTypeId<RecordFieldSize>());
    QCOMPARE(QMetaType::type("RecordDirection"), qMetaTypeId<RecordDirection>());
    QCOMPARE(QMetaType::type("RecordVariable"), qMetaTypeId<RecordVariable>());
    QCOMPARE(QMetaType::type("FunctionVariable"), qMetaTypeId<FunctionVariable>());
    QCOMPARE(QMetaType::type("NameColumnFunction"), qMetaTypeId<NameColumnFunction>());
}

void TestRecordValueTypes::recordVariableFromTypeText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("varl");
    // The codes do not come in pairs: varl "1" turns alphanumeric 1 into 4, but unicode 2 into 3,
    // and numeric stays 0.
    QTest::addColumn<int>("expected");
    QTest::newRow("Alpha with varl 1 is alphanumeric of variable length") << "Alpha" << "1" << 4;
    QTest::newRow("A without varl is alphanumeric") << "A" << "" << 1;
    QTest::newRow("AlphaNumeric with varl 0 is alphanumeric") << "AlphaNumeric" << "0" << 1;
    QTest::newRow("Unicode with varl 0 is unicode") << "Unicode" << "0" << 2;
    QTest::newRow("G with varl 1 is unicode of variable length") << "G" << "1" << 3;
    QTest::newRow("U is unicode") << "U" << "" << 2;
    QTest::newRow("S with an empty varl is numeric") << "S" << "" << 0;
    QTest::newRow("N with varl 1 stays numeric") << "N" << "1" << 0;
    QTest::newRow("Numeric is numeric") << "Numeric" << "" << 0;
    // Type texts are case-sensitive, and a text without a match falls back to alphanumeric 1, not
    // to the 0 of a default value.
    QTest::newRow("lower-case n is no type: alphanumeric") << "n" << "" << 1;
    QTest::newRow("an unknown text is alphanumeric") << "Packed" << "1" << 1;
}

void TestRecordValueTypes::recordVariableFromTypeText()
{
    QFETCH(QString, type);
    QFETCH(QString, varl);
    QFETCH(int, expected);
    QCOMPARE(RecordVariable(type, varl).type, expected);
}

void TestRecordValueTypes::directionFromText_data()
{
    // The value held before the text is read. Where a text is recognised it differs from the
    // expected one, so a setDirection that does nothing fails; in the two unchanged rows it is the
    // same.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("Input") << 2 << "Input" << 0;
    QTest::newRow("I") << 2 << "I" << 0;
    QTest::newRow("Output") << 2 << "Output" << 1;
    QTest::newRow("O") << 0 << "O" << 1;
    QTest::newRow("Input/Output") << 0 << "Input/Output" << 2;
    QTest::newRow("B") << 1 << "B" << 2;
    QTest::newRow("H is not read here: unchanged") << 1 << "H" << 1;
    QTest::newRow("empty text: unchanged") << 0 << "" << 0;
}

void TestRecordValueTypes::directionFromText()
{
    QFETCH(int, start);
    QFETCH(QString, text);
    QFETCH(int, expected);
    RecordDirection direction(start);
    direction.setDirection(text);
    QCOMPARE(direction.direction, expected);
    // Reading a text must not mark the value as an editor's copy: the flag takes part in equality,
    // so a set flag would make an unchanged direction look changed.
    QCOMPARE(direction.editFlag, false);
    QCOMPARE(RecordDirection().direction, 2);
}

void TestRecordValueTypes::fieldSizeChanges_data()
{
    QTest::addColumn<int>("orgValue");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("size");
    // setChange stores a normal form: a leading + or - makes the change relative and is kept,
    // while other non-empty text becomes absolute with a = in front. From 10, "+2" gives 12, while
    // "15" gives 15 and is stored as "=15".
    QTest::addColumn<QString>("storedChange");
    QTest::newRow("no change keeps the database value") << 10 << "" << 10 << "";
    QTest::newRow("+2 adds") << 10 << "+2" << 12 << "+2";
    QTest::newRow("-3 subtracts") << 10 << "-3" << 7 << "-3";
    QTest::newRow("15 is absolute and kept as =15") << 10 << "15" << 15 << "=15";
    QTest::newRow("=12 is absolute") << 10 << "=12" << 12 << "=12";
    // Without a sign the text is absolute, so its number 0 replaces the 10 and the text itself is
    // lost. With a sign, as in the next row, 0 is added, the size stays 10 and the text is kept.
    QTest::newRow("a text that is no number counts as 0") << 10 << "abc" << 0 << "=0";
    QTest::newRow("a signed text that is no number adds nothing") << 10 << "+x" << 10 << "+x";
}

void TestRecordValueTypes::fieldSizeChanges()
{
    QFETCH(int, orgValue);
    QFETCH(QString, change);
    QFETCH(int, size);
    QFETCH(QString, storedChange);
    RecordFieldSize value;
    // The change is set while the database value is still missing, so setOrgValue has to work the
    // size out again: "+2" can only become 12 once the 10 is there.
    value.setChange(change);
    value.setOrgValue(orgValue);
    QCOMPARE(value.size, size);
    QCOMPARE(value.getChange(), storedChange);
    // The same the other way round: the database value arriving after the change.
    RecordFieldSize other;
    other.setOrgValue(orgValue);
    other.setChange(change);
    QCOMPARE(other.size, size);
}

void TestRecordValueTypes::functionTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sendMode");
    QTest::newRow("enabled") << -1 << "" << "Enabled" << "";
    QTest::newRow("disabled") << 0 << "" << "Disabled" << "";
    QTest::newRow("an indicator shows its name") << 1 << "IN30" << "IN30" << "";
    QTest::newRow("no indicator has no text") << 2 << "x" << "" << "";
    QTest::newRow("default") << 3 << "" << "Default" << "default";
    QTest::newRow("disabled incremental keeps its spelling") << 4 << "" << "Diasabled Incremental"
                                                             << "disableIncremental";
    QTest::newRow("complete") << 5 << "" << "Complete" << "always";
    QTest::newRow("an unknown state") << 9 << "" << "" << "";
}

void TestRecordValueTypes::functionTexts()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, sendMode);
    // The kind is SendMode for all rows, even for the enabled, disabled and indicator states, so
    // the differences between the rows come from state and name.
    FunctionVariable value(FunctionVariable::SendMode, state);
    value.name = name;
    QCOMPARE(value.getText(), text);
    QCOMPARE(value.getSendModeValue(), sendMode);
    // The tooltip repeats the text except for an indicator, where it is an HTML table around the
    // name. IN30 is fixed in the expected string, so another row with state 1 would need that name
    // too.
    if (state != 1)
        QCOMPARE(value.getToolTip(), text);
    else
        QCOMPARE(value.getToolTip(),
                 QStringLiteral("<table><tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Indicator</b>"
                                "</td></tr><tr><td>IN30</td></tr></table>"));
}

void TestRecordValueTypes::nameColumnTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("kindName");
    QTest::addColumn<QString>("text");
    QTest::newRow("SFLNXTCHG names no format") << 1 << "SFLNXTCHG" << "SFLNXTCHG";
    QTest::newRow("SFLDSP names its format") << 2 << "SFLDSP" << "SFLDSP (FMT02)";
    QTest::newRow("SFLCLR names its format") << 3 << "SFLCLR" << "SFLCLR (FMT02)";
    QTest::newRow("send mode") << 4 << "Send mode" << "Send mode";
    QTest::newRow("no kind") << 0 << "" << "";
}

void TestRecordValueTypes::nameColumnTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, kindName);
    QFETCH(QString, text);
    NameColumnFunction value(kind);
    // Set for each row, including the kinds that must ignore it: kind 1 gives "SFLNXTCHG" but kind
    // 2 gives "SFLDSP (FMT02)".
    value.formatName = QStringLiteral("FMT02");
    QCOMPARE(value.getKindName(), kindName);
    QCOMPARE(value.getText(), text);
    if (kind == 2 || kind == 3)
        QCOMPARE(value.getToolTip(),
                 QStringLiteral("<table><tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Function: %1</b>"
                                "</td></tr><tr><td>for format: FMT02</td></tr></table>")
                     .arg(kindName));
    else
        QCOMPARE(value.getToolTip(), kindName);
    // The offered format names are a list apart from formatName: FMT02 does not turn up in it, and
    // the names keep the order in which they were added.
    value.addFormatName(QStringLiteral("SFL01"));
    value.addFormatName(QStringLiteral("SFL02"));
    QCOMPARE(value.getFormatNames(), QStringList({"SFL01", "SFL02"}));
}

void TestRecordValueTypes::variantEquality_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same data type") << QVariant::fromValue(RecordVariable(4))
                                    << QVariant::fromValue(RecordVariable("A", "1")) << true;
    QTest::newRow("other data type") << QVariant::fromValue(RecordVariable(1))
                                     << QVariant::fromValue(RecordVariable(4)) << false;
    QTest::newRow("same direction") << QVariant::fromValue(RecordDirection(1))
                                    << QVariant::fromValue(RecordDirection(1)) << true;
    QTest::newRow("the editor's copy of a direction differs")
        << QVariant::fromValue(RecordDirection(1)) << QVariant::fromValue(RecordDirection(1, true)) << false;

    // From 10, "+2" and "12" both reach size 12, but their stored changes are "+2" and "=12".
    // Equality must look at the change too, or replacing one by the other would pass as no edit.
    RecordFieldSize plus2;
    plus2.setOrgValue(10);
    plus2.setChange("+2");
    RecordFieldSize abs12;
    abs12.setOrgValue(10);
    abs12.setChange("12");
    RecordFieldSize plus2Again = plus2;
    QTest::newRow("equal sizes made apart") << QVariant::fromValue(plus2) << QVariant::fromValue(plus2Again) << true;
    QTest::newRow("same size, other change") << QVariant::fromValue(plus2) << QVariant::fromValue(abs12) << false;

    FunctionVariable withList(FunctionVariable::SflDsp, 1);
    withList.name = "IN30";
    // Copied before setList, so plain has the same kind, state and name but no choices. With the
    // copy below setList, the row would have nothing left to prove.
    FunctionVariable plain = withList;
    withList.setList({"IN30", "IN31"});
    FunctionVariable otherName = plain;
    otherName.name = "IN31";
    QTest::newRow("a function with choices filled in is the same")
        << QVariant::fromValue(plain) << QVariant::fromValue(withList) << true;
    QTest::newRow("a function with another indicator differs")
        << QVariant::fromValue(plain) << QVariant::fromValue(otherName) << false;
    QTest::newRow("a function in another state differs")
        << QVariant::fromValue(FunctionVariable(2, 0)) << QVariant::fromValue(FunctionVariable(2, -1)) << false;

    NameColumnFunction sfl01(2);
    sfl01.formatName = "SFL01";
    NameColumnFunction offered = sfl01;
    offered.setFormatNames({"SFL01", "SFL02"});
    NameColumnFunction sfl02 = sfl01;
    sfl02.formatName = "SFL02";
    QTest::newRow("a name column with choices filled in is the same")
        << QVariant::fromValue(sfl01) << QVariant::fromValue(offered) << true;
    QTest::newRow("a name column for another format differs")
        << QVariant::fromValue(sfl01) << QVariant::fromValue(sfl02) << false;
    QTest::newRow("a value type never equals a plain number")
        << QVariant::fromValue(RecordVariable(0)) << QVariant(0) << false;
}

void TestRecordValueTypes::variantEquality()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

void TestRecordValueTypes::otherVariantsGiveTheDefault()
{
    // The text "A" is not read as a data type: that would give 1, whereas the default value has 0.
    // qvariant_cast returns a default-constructed value when it cannot convert.
    QCOMPARE(qvariant_cast<RecordVariable>(QVariant(QStringLiteral("A"))).type, 0);
    QCOMPARE(qvariant_cast<RecordDirection>(QVariant()).direction, 2);
    QCOMPARE(qvariant_cast<RecordFieldSize>(QVariant(12)), RecordFieldSize());
    const FunctionVariable none = qvariant_cast<FunctionVariable>(QVariant(3));
    QCOMPARE(none.kind, 0);
    QVERIFY(none.list.isEmpty());
    QCOMPARE(qvariant_cast<NameColumnFunction>(QVariant()).getText(), QString());
}

// A QCoreApplication is enough, as nothing here opens a window. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRecordValueTypes)
#include "tst_recordvaluetypes.moc"
