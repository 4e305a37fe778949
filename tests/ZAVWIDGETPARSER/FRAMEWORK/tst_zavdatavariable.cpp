// Data variables: the initial value of "T" in display form, and the return data of a value the
// owner wrote (input field type, field name and flag required), without display formatting.

#include "zavdatavariable.h"

#include "screentestsupport.h"

#include <QDomDocument>
#include <QLocale>
#include <QtTest>

using Pairs = QList<QPair<QString, QString>>;

namespace {

QString returned(ZAVDataVariable &variable, bool flag)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // A refusal gets a text of its own, so it cannot be confused with the empty DataIn element of
    // a variable that has nothing to return.
    if (!variable.appendObjectData(node, flag, errors, nullptr, QStringLiteral("S"), nullptr))
        return QStringLiteral("<refused>");
    return doc.toString(-1);
}

// The variable is always set up for VAR nodes. Passing another nodeName simulates attributes that
// belong to a different element.
void apply(ZAVDataVariable &variable, const Pairs &attributes, const QString &nodeName = QStringLiteral("VAR"))
{
    variable.setNodeName(QStringLiteral("VAR"));
    variable.applyXMLAttributes(nodeName, ScreenTest::attributes(attributes), nullptr, QStringLiteral("S"));
}

} // namespace

// The tests work on a bare ZAVDataVariable without a screen: apply() feeds it attributes as the
// XML would, and returned() collects what it gives back.
class TestZAVDataVariable : public QObject
{
    Q_OBJECT

private slots:
    void returnData_data();
    void returnData();
    void initialValueFromT();
    void otherNodesAreIgnored();
    void displayFormattingIsRemoved();
};

// The rows take away one condition at a time. The input bit is 2: field type 10 is 8 + 2 and
// returns data, 2 alone does too, and 8 does not.
void TestZAVDataVariable::returnData_data()
{
    QTest::addColumn<Pairs>("attributes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("expected");

    const Pairs input{{"Name", "POS"}, {"fmt", "CTL"}, {"fld", "CURPOS"}, {"ft", "10"}};
    QTest::newRow("written, input field, flag: returned")
        << input << true << true << "<DataIn><CTL><CURPOS>12</CURPOS></CTL></DataIn>";
    QTest::newRow("never written: nothing, even with the flag") << input << false << true << "<DataIn/>";
    QTest::newRow("without the flag: nothing") << input << true << false << "<DataIn/>";
    QTest::newRow("no input bit in the field type: nothing")
        << Pairs{{"Name", "POS"}, {"fmt", "CTL"}, {"fld", "CURPOS"}, {"ft", "8"}} << true << true << "<DataIn/>";
    // The attribute type is accepted in place of ft, here with just the input bit set.
    QTest::newRow("the long name of the field type")
        << Pairs{{"Name", "POS"}, {"fmt", "CTL"}, {"fld", "CURPOS"}, {"type", "2"}} << true << true
        << "<DataIn><CTL><CURPOS>12</CURPOS></CTL></DataIn>";
    QTest::newRow("the object name stands in for a missing field name")
        << Pairs{{"Name", "POS"}, {"fmt", "CTL"}, {"ft", "2"}} << true << true
        << "<DataIn><CTL><POS>12</POS></CTL></DataIn>";
}

void TestZAVDataVariable::returnData()
{
    QFETCH(Pairs, attributes);
    QFETCH(bool, written);
    QFETCH(bool, flag);
    QFETCH(QString, expected);
    ZAVDataVariable variable;
    apply(variable, attributes);
    if (written)
        variable.setValue(QStringLiteral("12"));
    // Applying attributes must not count as a change; only setValue() sets the modified state.
    QCOMPARE(variable.isModified(), written);
    QCOMPARE(returned(variable, flag), expected);
}

void TestZAVDataVariable::initialValueFromT()
{
    ZAVDataVariable variable;
    // The two trailing blanks belong to the value and must survive. There is no fld attribute, so
    // the name V serves as field name further down.
    apply(variable, {{"Name", "V"}, {"fmt", "F"}, {"ft", "2"}, {"T", "abc  "}});
    QCOMPARE(variable.getValue(), QStringLiteral("abc  "));
    // The host's own value goes back only after the owner wrote one.
    QCOMPARE(returned(variable, true), QStringLiteral("<DataIn/>"));
    variable.setValue(QStringLiteral("xyz"));
    QCOMPARE(returned(variable, true), QStringLiteral("<DataIn><F><V>xyz</V></F></DataIn>"));
}

// The node name TextBox does not match VAR, so neither the name nor the initial value may be taken
// over.
void TestZAVDataVariable::otherNodesAreIgnored()
{
    ZAVDataVariable variable;
    apply(variable, {{"Name", "V"}, {"T", "abc"}}, QStringLiteral("TextBox"));
    QCOMPARE(variable.objectName(), QString());
    QCOMPARE(variable.getValue(), QString());
}

void TestZAVDataVariable::displayFormattingIsRemoved()
{
    ZAVDataVariable variable;
    // A numeric input field with two decimals and group separators shown.
    apply(variable, {{"Name", "SUM"}, {"fmt", "F"}, {"ft", "6"}, {"d", "2"}, {"ec", "1"}, {"sz", "12"}});
    // Written in display form with the system locale's separators.
    const QLocale locale = QLocale::system();
    // The separators come from the system locale, so the test does not depend on the machine's
    // language. With English ones the text is 1,234,567.50.
    const QString shown = QLatin1Char('1') + locale.groupSeparator() + QStringLiteral("234") + locale.groupSeparator()
                          + QStringLiteral("567") + locale.decimalPoint() + QStringLiteral("50");
    // The text is 1 + 1 + 3 + 1 + 3 + 1 + 2 = 12 characters long, which just fills sz="12". A
    // locale with a missing or longer separator stops the test here.
    QVERIFY(shown.size() == 12);
    variable.setValue(shown);
    // The group separators are gone and the decimal separator is a point, whatever the locale
    // uses.
    QCOMPARE(returned(variable, true), QStringLiteral("<DataIn><F><SUM>1234567.50</SUM></F></DataIn>"));
}

QTEST_MAIN(TestZAVDataVariable)
#include "tst_zavdatavariable.moc"
