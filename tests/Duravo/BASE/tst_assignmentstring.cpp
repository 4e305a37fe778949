// Reading and writing the two text forms of a host field reference.

#include "assignmentstring.h"

#include <QtTest>

// Checks how a pair of format and field is read from text, written back and compared. The table in
// read_data() feeds read(), which runs once for each row and also writes each accepted pair out
// and reads it again. The other slots build their own values and cover what a table of texts can't
// show: half-set values, equality, the list of valid fields and copying. The slots share no state,
// so they may run in any order.
class TestAssignmentString : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void bothFormsRoundTrip();
    void halfSetValueHasNoText();
    void equalityIgnoresValidFields();
    void clearAndReadTreatValidFieldsDifferently();
    void copiesAreIndependent();
};

void TestAssignmentString::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("field");

    QTest::newRow("assignment form") << "{$HEADER-CUSTOMER}" << true << "HEADER" << "CUSTOMER";
    // The display form names the field first and the format in parentheses, so the two swap places
    // against the assignment form.
    QTest::newRow("display form") << "CUSTOMER (HEADER)" << true << "HEADER" << "CUSTOMER";
    QTest::newRow("further dashes belong to the field") << "{$A-B-C}" << true << "A" << "B-C";
    QTest::newRow("a bare pair without braces is read as an assignment")
        << "HEADER-CUSTOMER" << true << "HEADER" << "CUSTOMER";
    QTest::newRow("a short assignment is still read as one") << "{$A-B}" << true << "A" << "B";
    QTest::newRow("a text without dash fails") << "ABC" << false << "" << "";
    QTest::newRow("a display form in small letters is no display form")
        << "customer (header)" << false << "" << "";
    QTest::newRow("a format of seven characters is no display form")
        << "CUSTOMER (HEADERX1)" << false << "" << "";
    QTest::newRow("two blanks before the parenthesis are no display form")
        << "CUSTOMER  (HEADER)" << false << "" << "";
    QTest::newRow("names may hold digits, dashes and underscores")
        << "CUST_NO-2 (HDR_1)" << true << "HDR_1" << "CUST_NO-2";
    // The braces and the dollar sign drop out and the rest is split at the first dash, so the text
    // around the reference stays in the names: "x HEADER" and "CUSTOMER y".
    QTest::newRow("an assignment inside a longer text is found")
        << "x {$HEADER-CUSTOMER} y" << true << "x HEADER" << "CUSTOMER y";
    QTest::newRow("an empty text fails") << "" << false << "" << "";
    // The assignment form ends the format at its first dash; a display form cannot bring in one.
    QTest::newRow("a dash in the format of a display form fails") << "CUSTOMER (HDR-1)" << false << "" << "";
    QTest::newRow("a format of only a dash fails") << "CUSTOMER (-)" << false << "" << "";
    // Written back, format C- and field A-B would give {$C--A-B}, which splits at its first dash
    // into C and -A-B, another pair.
    QTest::newRow("a dash at the end of the format fails") << "A-B (C-)" << false << "" << "";
}

void TestAssignmentString::read()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, format);
    QFETCH(QString, field);

    // Starts from a filled value, so a failing row proves that a refused text empties both names
    // instead of leaving OLD and OLDFIELD.
    AssignmentString value(QStringLiteral("OLD"), QStringLiteral("OLDFIELD"));
    QCOMPARE(value.setAssignmentString(text), ok);
    QCOMPARE(value.getFormat(), format);
    QCOMPARE(value.getField(), field);

    // Whatever was read is written back in the stored form and reads as the same value again.
    if (ok) {
        AssignmentString back;
        QVERIFY(back.setAssignmentString(value.getAssignmentString()));
        QCOMPARE(back.getFormat(), format);
        QCOMPARE(back.getField(), field);
    }
}

void TestAssignmentString::bothFormsRoundTrip()
{
    AssignmentString value;
    QVERIFY(value.setAssignmentString(QStringLiteral("{$HEADER-CUSTOMER}")));
    QCOMPARE(value.getDisplayString(), QStringLiteral("CUSTOMER (HEADER)"));
    QCOMPARE(value.getAssignmentString(), QStringLiteral("{$HEADER-CUSTOMER}"));

    AssignmentString fromDisplay;
    QVERIFY(fromDisplay.setAssignmentString(value.getDisplayString()));
    QCOMPARE(fromDisplay, value);
}

void TestAssignmentString::halfSetValueHasNoText()
{
    AssignmentString empty;
    QVERIFY(empty.isEmpty());
    QVERIFY(!empty.isValid());
    QVERIFY(empty.getAssignmentString().isNull());

    AssignmentString half(QStringLiteral("HEADER"), QString());
    // One name without the other is a state of its own: no longer empty, not yet valid, and both
    // text forms come out null rather than half filled.
    QVERIFY(!half.isEmpty());
    QVERIFY(!half.isValid());
    QVERIFY(half.getAssignmentString().isNull());
    QVERIFY(half.getDisplayString().isNull());
    half.setField(QStringLiteral("CUSTOMER"));
    QVERIFY(half.isValid());
}

void TestAssignmentString::equalityIgnoresValidFields()
{
    AssignmentString a(QStringLiteral("F"), QStringLiteral("X"));
    AssignmentString b(QStringLiteral("F"), QStringLiteral("X"));
    b.setValidFields({{"F", {"X", "Y"}}});
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    QVERIFY(a != AssignmentString(QStringLiteral("F"), QStringLiteral("x")));
}

void TestAssignmentString::clearAndReadTreatValidFieldsDifferently()
{
    const QHash<QString, QStringList> fields{{"HEADER", {"CUSTOMER"}}};
    AssignmentString value;
    value.setValidFields(fields);
    // A refused text empties format and field but keeps the list of valid fields, whereas clear()
    // drops the list too.
    QVERIFY(!value.setAssignmentString(QStringLiteral("ABC")));
    QCOMPARE(value.getValidFields(), fields);
    value.clear();
    QVERIFY(value.getValidFields().isEmpty());
    QVERIFY(value.isEmpty());
}

void TestAssignmentString::copiesAreIndependent()
{
    AssignmentString a(QStringLiteral("F"), QStringLiteral("X"));
    a.setValidFields({{"F", {"X"}}});
    AssignmentString b(a);
    AssignmentString c;
    c = a;
    // The source is changed and then cleared after both copies exist, so a copy that shared data
    // with it would lose X or its field list.
    a.setField(QStringLiteral("Y"));
    a.clear();
    QCOMPARE(b.getField(), QStringLiteral("X"));
    QCOMPARE(c.getValidFields().value("F"), QStringList{"X"});
}

QTEST_APPLESS_MAIN(TestAssignmentString)
#include "tst_assignmentstring.moc"
