// The value types of attribute items: equality inside QVariants, and the three text forms of a
// condition with the texts the parsers refuse.

#include "zavtreevaluetypes.h"

#include <QtTest>

// Checks the small value classes that attribute items keep inside QVariants: their registered
// names, their equality once wrapped, and their defaults. The larger part concerns
// ConditionString, which reads an expression form and an editing form and writes an expression and
// a shorter display form. The tables feed texts to a fresh object and compare the result of the
// parser with kind, display and expression. The last tests reuse one object to show what a refused
// text or a setter does to a state already there.
class TstTreeValueTypes : public QObject
{
    Q_OBJECT

private slots:
    void registeredUnderTheirNames_data();
    void registeredUnderTheirNames();
    void variantEquality_data();
    void variantEquality();
    void defaults();
    void expressionForm_data();
    void expressionForm();
    void editingDisplayForm_data();
    void editingDisplayForm();
    void refusedTextChangesNothing();
    void setConditionAndNegation();
};

void TstTreeValueTypes::registeredUnderTheirNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("id");
    // qMetaTypeId() registers a declared type on first use, so building the row is enough for the
    // lookup by name that follows.
    QTest::newRow("ListAttribute") << QByteArray("ListAttribute") << qMetaTypeId<ListAttribute>();
    QTest::newRow("FontString") << QByteArray("FontString") << qMetaTypeId<FontString>();
    QTest::newRow("FileNameString") << QByteArray("FileNameString") << qMetaTypeId<FileNameString>();
    QTest::newRow("FontSizeString") << QByteArray("FontSizeString") << qMetaTypeId<FontSizeString>();
    QTest::newRow("DataFormaterFieldTypes") << QByteArray("DataFormaterFieldTypes")
                                            << qMetaTypeId<DataFormaterFieldTypes>();
    QTest::newRow("PredefinedItemList") << QByteArray("PredefinedItemList") << qMetaTypeId<PredefinedItemList>();
    QTest::newRow("ConditionString") << QByteArray("ConditionString") << qMetaTypeId<ConditionString>();
    QTest::newRow("AssignmentString") << QByteArray("AssignmentString") << qMetaTypeId<AssignmentString>();
}

void TstTreeValueTypes::registeredUnderTheirNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, id);
    // An unregistered name gives QMetaType::UnknownType, so a type registered under another
    // spelling fails here.
    QCOMPARE(QMetaType::type(name.constData()), id);
}

namespace {

template <typename T>
QVariant v(const T &value)
{
    // Wrapping keeps the value's own type in the QVariant, so the comparison runs on that type and
    // not on a text.
    return QVariant::fromValue(value);
}

// Puts item map and current value together in one expression, so that the table can vary them
// independently.
PredefinedItemList predefined(const QMap<QString, QVariant> &items, const QVariant &value)
{
    PredefinedItemList list;
    list.setItems(items);
    list.setValue(value);
    return list;
}

ConditionString condition(const QString &expression)
{
    ConditionString c;
    // The result of the parser is ignored, so callers must pass a text it accepts; a refused one
    // would leave a default condition.
    c.setConditionString(expression);
    return c;
}

} // namespace

void TstTreeValueTypes::variantEquality_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("equal");

    // Equality looks at the text alone: index 0x12 against 3 makes no difference.
    QTest::newRow("list entries with the same text, other positions") << v(ListAttribute("A", 0x12))
                                                                      << v(ListAttribute("A", 3)) << true;
    QTest::newRow("list entries with other texts") << v(ListAttribute("A", 1)) << v(ListAttribute("B", 1)) << false;
    QTest::newRow("fonts") << v(FontString("Arial,10")) << v(FontString("Arial,10")) << true;
    QTest::newRow("file names differ") << v(FileNameString("a.png")) << v(FileNameString("b.png")) << false;
    QTest::newRow("font sizes") << v(FontSizeString("12")) << v(FontSizeString("12")) << true;
    // Both numbers count here: the type 4 agrees, but setting 1 against 2 makes the values
    // unequal.
    QTest::newRow("field types, other setting") << v(DataFormaterFieldTypes(4, 1)) << v(DataFormaterFieldTypes(4, 2))
                                                << false;
    QTest::newRow("field types") << v(DataFormaterFieldTypes(4, 1)) << v(DataFormaterFieldTypes(4, 1)) << true;
    // The map of choices takes no part in equality; both lists have 1 as current value and are
    // equal.
    QTest::newRow("predefined items, other maps, same value")
        << v(predefined({{"one", 1}}, 1)) << v(predefined({{"two", 2}}, 1)) << true;
    QTest::newRow("predefined items, other values") << v(predefined({}, 1)) << v(predefined({}, 2)) << false;
    QTest::newRow("conditions built apart") << v(condition("($FMT01-IN03 = '1')"))
                                            << v(condition("($FMT01-IN03 = '1')")) << true;
    // Negation belongs to the value, although format, indicator and compared value are the same.
    QTest::newRow("negated condition differs") << v(condition("($FMT01-IN03 = '1')"))
                                               << v(condition("not($FMT01-IN03 = '1')")) << false;
    QTest::newRow("assignments") << v(AssignmentString("FMT01", "FLD1")) << v(AssignmentString("FMT01", "FLD1")) << true;
    // A value type does not equal a plain string with the same content.
    QTest::newRow("a value type against its text") << v(FontString("x")) << QVariant(QString("x")) << false;
}

void TstTreeValueTypes::variantEquality()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // The reverse comparison matters where the two sides hold different types, as in the row with
    // a value type against its text.
    QCOMPARE(b == a, equal);
}

void TstTreeValueTypes::defaults()
{
    // An unset font size reads as "0", while an unset font name is empty.
    QCOMPARE(FontSizeString().getText(), QStringLiteral("0"));
    QCOMPARE(FontString().getText(), QString());
    QCOMPARE(ListAttribute().getIndex(), 0);
    QCOMPARE(DataFormaterFieldTypes().getFieldSetting(), 0);
    QVERIFY(!PredefinedItemList().getValue().isValid());
    ConditionString c;
    // A new condition has the kind of a free text; it becomes an empty condition only when an
    // empty text is set.
    QCOMPARE(c.getKind(), int(ConditionString::FreeText));
    // The default shows its empty text, not "Empty".
    QCOMPARE(c.getDisplayString(), QString());
}

void TstTreeValueTypes::expressionForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expression");

    QTest::newRow("one indicator") << "($FMT01-IN03 = '1')" << true << 1 << "IN03=1 (FMT01)" << "($FMT01-IN03 = '1')";
    QTest::newRow("negated, value 0") << "not($FMT01-IN03 = '0')" << true << 1 << "not IN03=0 (FMT01)"
                                      << "not($FMT01-IN03 = '0')";
    // Outer blanks are dropped, so they do not come back in the expression.
    QTest::newRow("blanks around") << "  ($F1-I1 = '1') " << true << 1 << "I1=1 (F1)" << "($F1-I1 = '1')";
    QTest::newRow("empty text") << "" << true << 0 << "Empty" << "";
    // A lone 0 stands for no condition. It is not kept: the expression read back is empty.
    QTest::newRow("the text 0") << "0" << true << 0 << "Empty" << "";
    // Free texts are kept as written and shown unchanged; a text that holds an indicator
    // condition among other text is no condition of either kind.
    QTest::newRow("free text") << "visible" << true << 2 << "visible" << "visible";
    QTest::newRow("a free expression") << "@SEL='1'" << true << 2 << "@SEL='1'" << "@SEL='1'";
    // Refused rows expect the state of an untouched object, which is kind 2 with both texts empty.
    QTest::newRow("two conditions joined") << "($FMT01-IN03 = '1') and ($FMT01-IN04 = '1')" << false << 2 << "" << "";
    QTest::newRow("condition inside other text") << "x($FMT01-IN03 = '1')" << false << 2 << "" << "";
    // Lower-case names do not fit the indicator form, and no valid indicator condition is hidden
    // in the text either, so it is accepted as free text.
    QTest::newRow("lower-case names") << "($fmt01-IN03 = '1')" << true << 2 << "($fmt01-IN03 = '1')"
                                      << "($fmt01-IN03 = '1')";
    // The format name has 13 characters, too many for the indicator form, so the whole text stays
    // a free one.
    QTest::newRow("names too long") << "($FMT0123456789-IN03 = '1')" << true << 2 << "($FMT0123456789-IN03 = '1')"
                                    << "($FMT0123456789-IN03 = '1')";
    QTest::newRow("value 2") << "($FMT01-IN03 = '2')" << true << 2 << "($FMT01-IN03 = '2')" << "($FMT01-IN03 = '2')";
}

void TstTreeValueTypes::expressionForm()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, kind);
    QFETCH(QString, display);
    QFETCH(QString, expression);

    // Each row starts with a new object, so nothing of an earlier text can show in the results of
    // a refused one.
    ConditionString c;
    QCOMPARE(c.setConditionString(text), accepted);
    QCOMPARE(c.getKind(), kind);
    QCOMPARE(c.getDisplayString(), display);
    QCOMPARE(c.getConditionString(), expression);
}

void TstTreeValueTypes::editingDisplayForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expression");

    // The editing form has blanks around the equals sign, and it is turned into the quoted
    // expression form.
    QTest::newRow("editing form") << "IN03 = 1 (FMT01)" << true << "($FMT01-IN03 = '1')";
    QTest::newRow("negated editing form") << "not IN03 = 0 (FMT01)" << true << "not($FMT01-IN03 = '0')";
    // What getDisplayString() returns cannot be fed back through setDisplayString(): without the
    // blanks around the equals sign it is refused.
    QTest::newRow("the shown form is not the editing form") << "IN03=1 (FMT01)" << false << "";
    QTest::newRow("missing format") << "IN03 = 1" << false << "";
    // The whole text has to match; a valid beginning is not enough.
    QTest::newRow("trailing text") << "IN03 = 1 (FMT01) and more" << false << "";
}

void TstTreeValueTypes::editingDisplayForm()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, expression);

    ConditionString c;
    QCOMPARE(c.setDisplayString(text), accepted);
    QCOMPARE(c.getConditionString(), expression);
    if (accepted) {
        QCOMPARE(c.getIndicatorName(), text.contains("IN03") ? QStringLiteral("IN03") : QString());
        QCOMPARE(c.getFormatName(), QStringLiteral("FMT01"));
        QCOMPARE(c.getKind(), int(ConditionString::IndicatorCondition));
    }
}

void TstTreeValueTypes::refusedTextChangesNothing()
{
    ConditionString c;
    QVERIFY(c.setConditionString("not($FMT01-IN03 = '1')"));
    // The copy keeps the state before the refusals, for the comparison below.
    const ConditionString before = c;
    QVERIFY(!c.setConditionString("($FMT01-IN03 = '1') and ($FMT01-IN04 = '0')"));
    // The second refused text names another format, indicator and value, so a parser that stored
    // parts before it had matched everything would be noticed.
    QVERIFY(!c.setDisplayString("IN04=0 (FMT02)"));
    QCOMPARE(c.getConditionString(), before.getConditionString());
    QCOMPARE(c.getDisplayString(), QStringLiteral("not IN03=1 (FMT01)"));
    // The negation is checked apart from the texts, as it must survive the refusals too.
    QVERIFY(c.isNegated());
    QCOMPARE(c.getKind(), int(ConditionString::IndicatorCondition));
}

void TstTreeValueTypes::setConditionAndNegation()
{
    ConditionString c;
    c.setCondition("FMT02", "IN10", true);
    // The flag true becomes the compared value '1'.
    QCOMPARE(c.getConditionString(), QStringLiteral("($FMT02-IN10 = '1')"));
    c.setNegated(true);
    QCOMPARE(c.getConditionString(), QStringLiteral("not($FMT02-IN10 = '1')"));
    // A condition put together by setters equals one parsed from its expression, so equality does
    // not depend on how the value was made.
    QVERIFY(QVariant::fromValue(c) == QVariant::fromValue(condition("not($FMT02-IN10 = '1')")));
    c.setCondition(QString(), "IN10", true);
    // Without a format name the condition becomes empty, whatever it held before; the negation set
    // above does not show in the display either.
    QCOMPARE(c.getKind(), int(ConditionString::EmptyCondition));
    QCOMPARE(c.getDisplayString(), QStringLiteral("Empty"));
}

QTEST_MAIN(TstTreeValueTypes)
#include "tst_treevaluetypes.moc"
