// Subfile function items: their state read from the description, the settings they write back
// (indicators' "function"/"fmt", the subfile formats' SFLDSP/SFLCLR and send mode) and the
// release of an indicator.

#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QUndoStack>
#include <QtTest>

using R = ZAVTreeRecordItem;

namespace {

// Two sub-displays, each with a control format, two subfile formats of it and a plain format.
const char *const kSubfiles = R"(<Display><Records>
 <SubDisplay Name="ONE">
  <Format Name="CTL1" type="CTL">
   <Indicator Name="IN10" ioType="O" posOut="1"/>
   <Indicator Name="IN11" ioType="O" posOut="2" function="SFLDSP" fmt="FMT02"/>
   <Indicator Name="IN12" ioType="O" posOut="3" function="SFLNXTCHG"/>
  </Format>
  <Format Name="FMT02" type="SFL" SFLCTLFMT="CTL1" SFLDSP="IN11" SFLDSPPOS="2" SFLNXTCHGPOS="-1" sendMode="complete">
   <Indicator Name="IN20" ioType="O" posOut="1"/>
   <Indicator Name="IN21" ioType="O" posOut="2" function="SFLNXTCHG"/>
  </Format>
  <Format Name="FMT03" type="SFL" SFLCTLFMT="CTL1" SFLDSP="IN11" SFLDSPPOS="2" sendMode="always"/>
 </SubDisplay>
 <SubDisplay Name="TWO">
  <Format Name="CTL1" type="CTL"><Indicator Name="IN10" ioType="O" posOut="1"/></Format>
  <Format Name="FMT02" type="SFL" SFLCTLFMT="CTL1" SFLDSP="IN10" SFLDSPPOS="1"/>
 </SubDisplay>
</Records></Display>)";

} // namespace

// The tests change a function item and then look at the DOM to see what was written back. Both
// sub-displays of the description use the names CTL1 and FMT02, so a write that searched by name
// alone would show up in the wrong one.
class TestRecordFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initFromTheDescription_data();
    void initFromTheDescription();
    void functionItemsOfTheTree();
    void displayFunctionMovesToAnotherIndicator();
    void nextChangeAndSendMode();
    void releaseIndicator();

private:
    // Called at the start of each test that needs a tree; there is no init() here, as
    // initFromTheDescription() works on single items.
    void build(const QString &subDisplay);
    R *function(const QString &format, const QString &shown);
    QDomElement element(const QString &subDisplay, const QString &format, const QString &indicator = QString());
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
};

// Only the requested sub-display gets tree items. The other one exists just in the document, so
// format names are unique within the model even though they repeat in the XML.
void TestRecordFunctions::build(const QString &subDisplay)
{
    mDocument.setContent(QByteArray(kSubfiles));
    mModel.reset(new ZAVTreeRecordModel);
    QDomElement records = mDocument.documentElement().firstChildElement("Records");
    // The root needs its element before the sub-display is built below it.
    mModel->getRootItem()->setDomElement(records);
    QVERIFY(R::buildSubDisplayItem(mModel->getRootItem(), records, subDisplay));
}

// Finds a function by the text of column 0. In a control format this text includes the subfile
// format, as in "SFLDSP (FMT02)"; in a subfile format it is the bare name, such as "sendMode".
// Returns null when nothing matches.
R *TestRecordFunctions::function(const QString &format, const QString &shown)
{
    for (R *item : mModel->getFormatValues(format, R::Function)) {
        if (item->data(0, Qt::DisplayRole).toString() == shown)
            return item;
    }
    return nullptr;
}

// Walks from the sub-display down to the format and the indicator by their "Name" attributes,
// independently of the model. The result is a shared handle, so setting an attribute on it changes
// the document. A null element is returned when a name is not found.
QDomElement TestRecordFunctions::element(const QString &subDisplay, const QString &format, const QString &indicator)
{
    QDomElement records = mDocument.documentElement().firstChildElement("Records");
    for (QDomElement s = records.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
        if (s.attribute("Name") != subDisplay)
            continue;
        for (QDomElement f = s.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
            if (f.attribute("Name") != format)
                continue;
            // Without an indicator name the format element itself is the one wanted.
            if (indicator.isEmpty())
                return f;
            for (QDomElement i = f.firstChildElement(); !i.isNull(); i = i.nextSiblingElement()) {
                if (i.attribute("Name") == indicator)
                    return i;
            }
        }
    }
    return QDomElement();
}

void TestRecordFunctions::initFromTheDescription_data()
{
    QTest::addColumn<QString>("function");
    // Pairs are separated by ";", so "SFLNXTCHGPOS=4;SFLNXTCHG=IN04" stands for two attributes.
    QTest::addColumn<QString>("attributes"); // of the format element
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::newRow("SFLNXTCHG without a position is disabled") << "SFLNXTCHG" << "" << 1 << 0 << "Disabled";
    QTest::newRow("SFLNXTCHG -1 is always on") << "SFLNXTCHG" << "SFLNXTCHGPOS=-1" << 1 << -1 << "Enabled";
    QTest::newRow("SFLNXTCHG 0 is disabled") << "SFLNXTCHG" << "SFLNXTCHGPOS=0" << 1 << 0 << "Disabled";
    // Any state here follows from the position: -1 gives Enabled, 0 or no attribute gives
    // Disabled, and the 4 of this row gives state 1, for which the name is taken from the
    // SFLNXTCHG attribute.
    QTest::newRow("SFLNXTCHG on an indicator") << "SFLNXTCHG" << "SFLNXTCHGPOS=4;SFLNXTCHG=IN04" << 1 << 1 << "IN04";
    QTest::newRow("send mode by default") << "sendMode" << "" << 4 << 3 << "Default";
    QTest::newRow("send mode default") << "sendMode" << "sendMode=default" << 4 << 3 << "Default";
    QTest::newRow("send mode without incremental loading") << "sendMode" << "sendMode=disableIncremental" << 4 << 4
                                                           << "No Incremental Loading";
    QTest::newRow("send mode complete") << "sendMode" << "sendMode=complete" << 4 << 5 << "Complete";
    // "always" and "complete" are read as the same state 5. The state alone therefore does not
    // tell which text the description held, which matters when it is written back.
    QTest::newRow("send mode always") << "sendMode" << "sendMode=always" << 4 << 5 << "Complete";
    // An unknown text falls back to the default state instead of leaving the item unbound.
    QTest::newRow("send mode of another text") << "sendMode" << "sendMode=sometimes" << 4 << 3 << "Default";
}

void TestRecordFunctions::initFromTheDescription()
{
    QFETCH(QString, function);
    QFETCH(QString, attributes);
    QFETCH(int, kind);
    QFETCH(int, state);
    QFETCH(QString, name);
    QDomDocument document;
    QDomElement formatElement = document.createElement("Format");
    // Skipping empty parts matters for the rows without attributes: splitting an empty text would
    // otherwise yield one empty pair and set an attribute without a name.
    for (const QString &pair : attributes.split(';', Qt::SkipEmptyParts))
        formatElement.setAttribute(pair.section('=', 0, 0), pair.section('=', 1));
    // Declared before the item that is initialised with its address, so it is destroyed after it.
    R format;
    format.setDomElement(formatElement);
    R item;
    // The null element stands where an indicator could be passed. These functions get their state
    // from the attributes of the format alone.
    item.initFunctionItem(function, QDomElement(), &format);
    QVERIFY(item.isRecordType(R::Function));
    QVERIFY(!item.isUnbound());
    QCOMPARE(item.columnValue(0), QVariant(function));
    QCOMPARE(item.columnValue(6), QVariant(0));
    const FunctionVariable variable = qvariant_cast<FunctionVariable>(item.columnValue(5));
    QCOMPARE(variable.kind, kind);
    QCOMPARE(variable.state, state);
    QCOMPARE(variable.name, name);
    // Reading the state must not add anything to the description.
    QVERIFY(!formatElement.hasChildNodes());

    R untouched;
    // An empty function name is no function: the item stays unbound and keeps its initial record
    // type.
    untouched.initFunctionItem(QString(), QDomElement(), &format);
    QVERIFY(untouched.isUnbound());
    QVERIFY(untouched.isRecordType(R::RecordType()));
}

void TestRecordFunctions::functionItemsOfTheTree()
{
    build("ONE");
    // Control format: one SFLDSP item for IN11; IN12 serving SFLNXTCHG makes none.
    const QList<R *> controlFunctions = mModel->getFormatValues("CTL1", R::Function);
    QCOMPARE(controlFunctions.size(), 1);
    QCOMPARE(controlFunctions.first()->data(0, Qt::DisplayRole).toString(), QStringLiteral("SFLDSP (FMT02)"));
    QCOMPARE(controlFunctions.first()->data(5, Qt::DisplayRole).toString(), QStringLiteral("IN11"));
    QCOMPARE(mModel->getFormatValues("FMT02", R::Function).size(), 2);
    // The format's SFLNXTCHGPOS of -1 decides here, although the indicator IN21 also carries the
    // function SFLNXTCHG.
    QCOMPARE(function("FMT02", "SFLNXTCHG")->data(5, Qt::DisplayRole).toString(), QStringLiteral("Enabled"));
}

void TestRecordFunctions::displayFunctionMovesToAnotherIndicator()
{
    build("ONE");
    // Saves the second sub-display as text before the edit, so that the comparison at the end
    // notices any changed attribute in it.
    const QString otherSubDisplay = [&] {
        QString text;
        QTextStream stream(&text);
        element("TWO", "CTL1").save(stream, 0);
        element("TWO", "FMT02").save(stream, 0);
        return text;
    }();
    R *display = function("CTL1", "SFLDSP (FMT02)");
    QVERIFY(display);
    FunctionVariable variable = qvariant_cast<FunctionVariable>(display->columnValue(5));
    // Only the name changes; kind and state are kept from the value read. The edit therefore means
    // the same function on another indicator.
    variable.name = QStringLiteral("IN10");
    QVERIFY(mModel->setData(display, 5, QVariant::fromValue(variable), Qt::EditRole, ZAVTreeModelTypes::UserEdit));

    QCOMPARE(element("ONE", "CTL1", "IN10").attribute("function"), QStringLiteral("SFLDSP"));
    QCOMPARE(element("ONE", "CTL1", "IN10").attribute("fmt"), QStringLiteral("FMT02"));
    QVERIFY(!element("ONE", "CTL1", "IN11").hasAttribute("function"));
    QVERIFY(!element("ONE", "CTL1", "IN11").hasAttribute("fmt"));
    // IN12 serves a different function, so moving SFLDSP must leave its attribute alone.
    QCOMPARE(element("ONE", "CTL1", "IN12").attribute("function"), QStringLiteral("SFLNXTCHG"));
    QCOMPARE(element("ONE", "FMT02").attribute("SFLDSP"), QStringLiteral("IN10"));
    // The position comes from the new indicator: IN10 has posOut 1, which replaces the 2 that
    // belonged to IN11.
    QCOMPARE(element("ONE", "FMT02").attribute("SFLDSPPOS"), QStringLiteral("1"));
    // The other subfile format of the control format loses its SFLDSP.
    QVERIFY(!element("ONE", "FMT03").hasAttribute("SFLDSP"));
    QVERIFY(!element("ONE", "FMT03").hasAttribute("SFLDSPPOS"));
    // The sub-display of the same names elsewhere is not touched.
    QString after;
    QTextStream stream(&after);
    element("TWO", "CTL1").save(stream, 0);
    element("TWO", "FMT02").save(stream, 0);
    QCOMPARE(after, otherSubDisplay);

    // State 2: no indicator; the function leaves the indicator and the format.
    variable.state = FunctionVariable::NoIndicator;
    QVERIFY(mModel->setData(display, 5, QVariant::fromValue(variable), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QVERIFY(!element("ONE", "CTL1", "IN10").hasAttribute("function"));
    QVERIFY(!element("ONE", "FMT02").hasAttribute("SFLDSP"));
}

void TestRecordFunctions::nextChangeAndSendMode()
{
    build("ONE");
    R *next = function("FMT02", "SFLNXTCHG");
    // This item was read as Enabled, without an indicator, so a new value is built with the
    // indicator state and a name instead of editing the old one.
    FunctionVariable variable(FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState);
    variable.name = QStringLiteral("IN20");
    QVERIFY(mModel->setData(next, 5, QVariant::fromValue(variable), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(element("ONE", "FMT02", "IN20").attribute("function"), QStringLiteral("SFLNXTCHG"));
    // One indicator at a time serves the function within the format: choosing IN20 takes it away
    // from IN21, where the description had put it.
    QVERIFY(!element("ONE", "FMT02", "IN21").hasAttribute("function"));
    variable.state = FunctionVariable::Enabled;
    QVERIFY(mModel->setData(next, 5, QVariant::fromValue(variable), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    // Enabled needs no indicator, so the one chosen before is released.
    QVERIFY(!element("ONE", "FMT02", "IN20").hasAttribute("function"));

    // "complete" read as state 5 is written back as it was; a new choice of state 5 writes "always".
    R *mode = function("FMT02", "sendMode");
    FunctionVariable sendMode = qvariant_cast<FunctionVariable>(mode->columnValue(5));
    QCOMPARE(sendMode.state, 5);
    sendMode.state = FunctionVariable::DisabledIncremental;
    QVERIFY(mModel->setData(mode, 5, QVariant::fromValue(sendMode), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(element("ONE", "FMT02").attribute("sendMode"), QStringLiteral("disableIncremental"));
    sendMode.state = FunctionVariable::Complete;
    QVERIFY(mModel->setData(mode, 5, QVariant::fromValue(sendMode), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(element("ONE", "FMT02").attribute("sendMode"), QStringLiteral("always"));
    // Sets the text directly in the document, past the item, to get an element that already says
    // "complete".
    element("ONE", "FMT02").setAttribute("sendMode", "complete");
    // Writes the same state 5 that turned "disableIncremental" into "always" above. This time the
    // element already holds a text for that state, and it has to stay.
    mode->writeFunctionToElement(NameColumnFunction(), sendMode);
    QCOMPARE(element("ONE", "FMT02").attribute("sendMode"), QStringLiteral("complete"));
}

void TestRecordFunctions::releaseIndicator()
{
    build("ONE");
    QUndoStack stack;
    mModel->setUndoStack(&stack);
    R *display = function("CTL1", "SFLDSP (FMT02)");
    // Goes through the item itself and not through setData() of the model, yet it has to end in
    // the same NoIndicator state and be recorded on the stack.
    display->releaseFunctionIndicator();
    QCOMPARE(qvariant_cast<FunctionVariable>(display->columnValue(5)).state, int(FunctionVariable::NoIndicator));
    QVERIFY(!element("ONE", "CTL1", "IN11").hasAttribute("function"));
    // Releasing changes the item, its indicator and the format, but counts as a single undo step.
    // One undo() therefore has to restore all three, as the checks below show.
    QCOMPARE(stack.count(), 1);
    stack.undo();
    QCOMPARE(qvariant_cast<FunctionVariable>(display->columnValue(5)).state, int(FunctionVariable::IndicatorState));
    QCOMPARE(element("ONE", "CTL1", "IN11").attribute("function"), QStringLiteral("SFLDSP"));
    QCOMPARE(element("ONE", "FMT02").attribute("SFLDSP"), QStringLiteral("IN11"));
}

QTEST_MAIN(TestRecordFunctions)
#include "tst_recordfunctions.moc"
