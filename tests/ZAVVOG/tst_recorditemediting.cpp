// Edits of record items: the name rules with their messages (through the model as a view makes
// them and on the item directly), sizes, type and direction changes, samples and the other
// columns' attributes, and the placement of a child's element in document order.

#include "recordfixtures.h"
#include "zavitemroles.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QFont>
#include <QUndoStack>
#include <QtTest>

using R = ZAVTreeRecordItem;

namespace {

// The warnings Qt prints while it lives (a message built with a placeholder too few, for one).
class WarningLog
{
public:
    // The handler is a plain function without an object, so the living log is reached through a
    // static pointer. It is set before the handler is installed, so the first message already
    // finds its log. Only one log may live at a time, because the destructor clears the pointer
    // for good.
    WarningLog()
    {
        sCurrent = this;
        mPrevious = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        // The former handler is put back first; from then on no message comes here, and the
        // pointer can be cleared.
        qInstallMessageHandler(mPrevious);
        sCurrent = nullptr;
    }
    // A copy would restore the handler a second time when it is destroyed, so copying is ruled
    // out.
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;
    // Tests compare the whole list with an empty one, so a failure prints the first unexpected
    // warning.
    QStringList messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Only warnings are collected, but messages of every type are passed on below, so they
        // still reach the test's output.
        if (sCurrent && type == QtWarningMsg)
            sCurrent->messages << message;
        if (sCurrent && sCurrent->mPrevious)
            sCurrent->mPrevious(type, context, message);
    }
    static WarningLog *sCurrent;
    QtMessageHandler mPrevious = nullptr;
};

// A static member that is not inline needs this one definition outside the class.
WarningLog *WarningLog::sCurrent = nullptr;

} // namespace

// Edits record items of a small loaded tree and checks item, element, undo stack and prompt after
// each edit. QTest calls init() and cleanup() around every test and every data row, so each starts
// from a fresh document and an unedited tree. The tests find their items by format and name and
// hold the element next to the item, since most edits have to show in both.
class TestRecordItemEditing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesThroughTheModel_data();
    void namesThroughTheModel();
    void namesOnTheItem_data();
    void namesOnTheItem();
    void sizes();
    void referencedSizes();
    void typeChanges();
    void directionChanges();
    void samples_data();
    void samples();
    void samplesOfIndicators();
    void unboundSampleWritesNothing();
    void otherColumns();
    void insertChildKeepsDocumentOrder();
    void insertChildTakesTheElementOfItsName();

private:
    // Takes the format first, as the data tables list it, while the model's search wants the value
    // first. Swapping the two would still compile, as both are strings.
    R *item(const QString &format, const QString &value) const
    {
        return mModel->findRecordValue(value, format);
    }
    // QDomDocument and its elements are handles to shared nodes, so an element fetched before an
    // edit shows the attributes written by it.
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
    std::unique_ptr<QUndoStack> mStack;
    // Notes titles and texts, so a test can tell which message an edit raised, or that it raised
    // none.
    RecordingPrompt mPrompt;
};

void TestRecordItemEditing::init()
{
    mDocument = RecordFixtures::description();
    mModel.reset(new ZAVTreeRecordModel);
    mStack.reset(new QUndoStack);
    // The model gets a bare pointer; the stack stays with the test and has to outlive the model.
    mModel->setUndoStack(mStack.get());
    mModel->setPrompt(&mPrompt);
    // Emptied in place, so the address given to the model stays valid while the messages of the
    // previous row are gone.
    mPrompt = RecordingPrompt();
    // Loading must leave the undo stack empty: the name test expects a count of 0 after a refused
    // edit and 1 after an accepted one.
    RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
}

void TestRecordItemEditing::cleanup()
{
    // The model goes first because it still knows the stack.
    mModel.reset();
    mStack.reset();
}

// An empty title means that no message may appear. Together with an empty stored name it describes
// a silent refusal.
void TestRecordItemEditing::namesThroughTheModel_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("title");

    QTest::newRow("lower case is stored upper case") << "SFL01" << "CUSTNO" << "cust_no" << "CUST_NO" << "";
    // 24 is the greatest length allowed, and the next row goes one beyond it.
    QTest::newRow("24 characters") << "SFL01" << "CUSTNO" << QString(24, 'A') << QString(24, 'A') << "";
    QTest::newRow("25 characters are too long") << "SFL01" << "CUSTNO" << QString(25, 'A') << "" << "Name Too Long";
    QTest::newRow("a dot is invalid") << "SFL01" << "CUSTNO" << "A.B" << "" << "Invalid Input";
    QTest::newRow("dash and underscore pass") << "SFL01" << "CUSTNO" << "A-B_1" << "A-B_1" << "";
    QTest::newRow("a blank is invalid") << "SFL01" << "CUSTNO" << "A B" << "" << "Invalid Input";
    QTest::newRow("empty name refused without a message") << "SFL01" << "CUSTNO" << "" << "" << "";
    QTest::newRow("a sibling's name") << "SFL01" << "CUSTNO" << "NOTE" << "" << "Name Already In Use";
    // This format holds "field2" in lower case, so the comparison has to ignore the case of the
    // name already there.
    QTest::newRow("a sibling's name in other case") << "FMT02" << "FIELD1" << "FIELD2" << "" << "Name Already In Use";
    // Names have to be unique only within their format; FMT01 has a TEXT as well.
    QTest::newRow("the name of a field of another format") << "SFL01" << "CUSTNO" << "TEXT" << "TEXT" << "";
}

// Makes the edit as a view does, through the model's setData() with an index. This way the edit
// becomes an undo command, and the test can take it back.
void TestRecordItemEditing::namesThroughTheModel()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, title);
    R *field = item(format, value);
    QVERIFY(field);
    // Name and attribute are noted before the edit, as both a refusal and an undo must lead back
    // to them.
    const QString before = field->data(0, Qt::DisplayRole).toString();
    QDomElement element = field->getDomElement();
    const QString elementBefore = element.attribute("Name");
    const QModelIndex index = mModel->index(field, 0);

    WarningLog warnings;
    const bool ok = mModel->setData(index, typed, Qt::EditRole);
    // A message text with the wrong number of placeholders would make QString::arg() warn, and
    // this would catch it.
    QCOMPARE(warnings.messages, QStringList());
    QCOMPARE(ok, !stored.isEmpty());
    // A refused name must leave no trace: shown name, object name, attribute and undo stack are
    // all as before.
    if (stored.isEmpty()) {
        QCOMPARE(field->data(0, Qt::DisplayRole).toString(), before);
        QCOMPARE(field->objectName(), before);
        QCOMPARE(element.attribute("Name"), elementBefore);
        QCOMPARE(mStack->count(), 0);
    } else {
        QCOMPARE(field->data(0, Qt::DisplayRole).toString(), stored);
        QCOMPARE(field->objectName(), stored);
        QCOMPARE(element.attribute("Name"), stored);
        // Item and element change within one command, so a single undo takes back both.
        QCOMPARE(mStack->count(), 1);
        // Undone, item and element are back.
        mStack->undo();
        QCOMPARE(field->data(0, Qt::DisplayRole).toString(), before);
        QCOMPARE(element.attribute("Name"), elementBefore);
    }
    // The whole list is compared, so a second message for the same edit would fail too.
    QCOMPARE(mPrompt.titles, title.isEmpty() ? QStringList() : QStringList{title});
    // The messages quote the upper-cased name. The rows that expect one type capitals already, so
    // the typed text can be used here. value(0) gives an empty string if no message came, and the
    // comparison then fails without reading past the end of the list.
    if (title == QLatin1String("Name Too Long"))
        QCOMPARE(mPrompt.texts.value(0),
                 QStringLiteral("The name you entered (%1) is too long. Only 24 chars are allowed!").arg(typed));
    if (title == QLatin1String("Invalid Input"))
        QCOMPARE(mPrompt.texts.value(0),
                 QStringLiteral("The name you entered (%1) is invalid. Please choose another.").arg(typed));
    if (title == QLatin1String("Name Already In Use"))
        QCOMPARE(mPrompt.texts.value(0),
                 QStringLiteral("The entered name (%1) is already in use. Please choose another.").arg(typed));
}

// Here the item is asked directly. The rows in lower case show that upper-casing comes before the
// checks, and that the messages quote the result.
void TestRecordItemEditing::namesOnTheItem_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("too long: the message names the upper-cased name")
        << "SFL01" << "CUSTNO" << QString(25, 'a') << false << "Name Too Long"
        << QStringLiteral("The name you entered (%1) is too long. Only 24 chars are allowed!").arg(QString(25, 'A'));
    QTest::newRow("a sibling's name, compared after upper-casing")
        << "SFL01" << "CUSTNO" << "note" << false << "Name Already In Use"
        << "The entered name (NOTE) is already in use. Please choose another.";
    QTest::newRow("accepted") << "SFL01" << "CUSTNO" << "custno2" << true << "" << "";
    // An empty name is turned down without a word, just as through the model.
    QTest::newRow("empty: refused without a message") << "SFL01" << "CUSTNO" << "" << false << "" << "";
}

void TestRecordItemEditing::namesOnTheItem()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, title);
    QFETCH(QString, text);
    R *field = item(format, value);
    WarningLog warnings;
    // The query has to come before the edit: once the name is taken, it no longer differs from the
    // data. Its answer must agree with what setData() returns.
    QCOMPARE(field->differsFromData(0, typed, Qt::EditRole), taken);
    QVERIFY(mPrompt.titles.isEmpty()); // a query asks nothing
    QCOMPARE(field->setData(0, typed, Qt::EditRole), taken);
    QCOMPARE(warnings.messages, QStringList());
    QCOMPARE(mPrompt.titles, title.isEmpty() ? QStringList() : QStringList{title});
    QCOMPARE(mPrompt.texts, text.isEmpty() ? QStringList() : QStringList{text});
    // A refused name leaves the attribute at the old value; an accepted one is written in upper
    // case, "custno2" as CUSTNO2.
    QCOMPARE(field->getDomElement().attribute("Name"), taken ? typed.toUpper() : value);
}

void TestRecordItemEditing::sizes()
{
    R *amount = item("FMT01", "AMOUNT");
    QVERIFY(amount->setData(R::SizeColumn, 9, Qt::EditRole));
    QCOMPARE(amount->getDomElement().attribute("size"), QStringLiteral("9"));
    QVERIFY(amount->setData(R::DecimalsColumn, 3, Qt::EditRole));
    QCOMPARE(amount->getDomElement().attribute("decs"), QStringLiteral("3"));
    // The value 3 was stored just above, so setting it again returns false.
    QVERIFY(!amount->setData(R::DecimalsColumn, 3, Qt::EditRole)); // no change

    // A sub-display keeps its name as typed.
    R *popup = mModel->findSubDisplayItem("POPUP");
    QVERIFY(popup->setData(0, QStringLiteral("Sub1"), Qt::EditRole));
    QCOMPARE(popup->getDomElement().attribute("Name"), QStringLiteral("Sub1"));
}

// A referenced field keeps the database size and its change besides the effective size. The
// attributes for the first two exist only while the change makes a difference.
void TestRecordItemEditing::referencedSizes()
{
    R *custno = item("SFL01", "CUSTNO");
    QDomElement element = custno->getDomElement();
    RecordFieldSize size;
    size.setOrgValue(7);
    // The sign makes this a relative change: 7 and "+2" give 9.
    size.setChange("+2");
    QVERIFY(custno->setData(R::SizeColumn, QVariant::fromValue(size), Qt::EditRole));
    // "size" carries the result, so whoever reads the element need not work out the change.
    QCOMPARE(element.attribute("size"), QStringLiteral("9"));
    QCOMPARE(element.attribute("orgSize"), QStringLiteral("7"));
    QCOMPARE(element.attribute("chgSize"), QStringLiteral("+2"));
    // Bold type marks a size that differs from the database.
    QVERIFY(qvariant_cast<QFont>(custno->data(R::SizeColumn, Qt::FontRole)).bold());
    // A change that gives back the database size.
    size.setChange("=7");
    QVERIFY(custno->setData(R::SizeColumn, QVariant::fromValue(size), Qt::EditRole));
    QCOMPARE(element.attribute("size"), QStringLiteral("7"));
    QVERIFY(!element.hasAttribute("orgSize"));
    QVERIFY(!element.hasAttribute("chgSize"));
    QCOMPARE(qvariant_cast<QFont>(custno->data(R::SizeColumn, Qt::FontRole)).weight(), int(QFont::Normal));
}

// Takes a field from variable length to numeric and back to variable length. Size, flags and
// attributes must follow the type each time.
void TestRecordItemEditing::typeChanges()
{
    R *note = item("SFL01", "NOTE");
    QDomElement element = note->getDomElement();
    QVERIFY(note->isRecordType(R::Varlength));
    QVERIFY(note->setData(R::TypeColumn, QVariant::fromValue(RecordVariable(RecordVariable::Numeric)), Qt::EditRole));
    // A numeric field needs a fixed size, and the field gets 10 when it gives up its variable
    // length.
    QCOMPARE(note->columnValue(R::SizeColumn).toInt(), 10);
    QVERIFY(note->isRecordType(R::Numeric));
    QVERIFY(!note->isRecordType(R::Varlength));
    QVERIFY(!(note->getRecordType() & R::Alpha));
    // The attribute is removed and not set to 0.
    QVERIFY(!element.hasAttribute("varl"));
    QCOMPARE(element.attribute("type"), QStringLiteral("N"));

    QVERIFY(note->setData(R::TypeColumn, QVariant::fromValue(RecordVariable(RecordVariable::UnicodeVarlength)),
                          Qt::EditRole));
    // -1 takes the place of a size again, as there is no fixed length.
    QCOMPARE(note->columnValue(R::SizeColumn).toInt(), -1);
    // The new type brings its own flags, and both directions are set beside them, written as B.
    QVERIFY(note->isRecordType(R::Unicode | R::Varlength | R::Input | R::Output));
    QCOMPARE(element.attribute("type"), QStringLiteral("U"));
    QCOMPARE(element.attribute("varl"), QStringLiteral("1"));
    QCOMPARE(element.attribute("ioType"), QStringLiteral("B"));
    QCOMPARE(note->data(R::TypeColumn, Qt::DisplayRole).toString(), QStringLiteral("U Varlength"));
}

void TestRecordItemEditing::directionChanges()
{
    R *custno = item("SFL01", "CUSTNO");
    QDomElement element = custno->getDomElement();
    // The editor hands back its value with the edit flag.
    QVERIFY(custno->setData(R::IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Input, true)),
                            Qt::EditRole));
    QVERIFY(custno->isRecordType(R::Input));
    QVERIFY(!(custno->getRecordType() & R::Output));
    QCOMPARE(element.attribute("ioType"), QStringLiteral("I"));
    // The flag serves the editor only. It is taken off before storing, or the stored direction
    // would differ from one that was loaded.
    QVERIFY(!qvariant_cast<RecordDirection>(custno->columnValue(R::IOColumn)).editFlag);
    // A direction without the flag is accepted as well and replaces Input completely.
    QVERIFY(custno->setData(R::IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Output)), Qt::EditRole));
    QCOMPARE(element.attribute("ioType"), QStringLiteral("O"));
}

void TestRecordItemEditing::samples_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("sample");
    // A separate sign is needed for a removed attribute, because attribute() returns an empty
    // string for one that is not there.
    QTest::addColumn<QString>("attribute"); // "-" removed
    QTest::addColumn<bool>("simulated");
    // AMOUNT has two decimals, so 3.456 is rounded to 3.46 before it is written.
    QTest::newRow("numeric with the field's decimals") << "FMT01" << "AMOUNT" << QVariant("3.456") << "3.46" << true;
    QTest::newRow("numeric emptied") << "FMT01" << "AMOUNT" << QVariant("") << "-" << false;
    // The element keeps the -3.5 it was loaded with, and the item still counts as simulated.
    QTest::newRow("numeric text that is no number: element untouched") << "FMT01" << "AMOUNT" << QVariant("abc")
                                                                       << "-3.5" << true;
    QTest::newRow("alpha text") << "FMT02" << "FIELD1" << QVariant("Hello") << "Hello" << true;
    QTest::newRow("display attribute as a number") << "SFL01" << "DA01" << QVariant("7") << "7" << true;
}

void TestRecordItemEditing::samples()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QVariant, sample);
    QFETCH(QString, attribute);
    QFETCH(bool, simulated);
    R *field = item(format, value);
    QDomElement element = field->getDomElement();
    field->setData(R::SimulationColumn, sample, Qt::EditRole);
    if (attribute == QLatin1String("-"))
        QVERIFY(!element.hasAttribute("simulation"));
    else
        QCOMPARE(element.attribute("simulation"), attribute);
    // The masked flags are turned into a bool because QCOMPARE wants both sides to have the same
    // type.
    QCOMPARE(bool(field->getRecordType() & R::Simulated), simulated);
    // Only the element turns the text down. The item keeps what was typed, so here the two differ.
    if (sample == QVariant("abc"))
        QCOMPARE(field->columnValue(R::SimulationColumn), sample);
}

void TestRecordItemEditing::samplesOfIndicators()
{
    R *indicator = item("CTL01", "IN99");
    QDomElement element = indicator->getDomElement();
    // The check box writes through the check-state role into the sample column.
    QVERIFY(indicator->setData(R::NameColumn, int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(element.attribute("simulation"), QStringLiteral("1"));
    QCOMPARE(indicator->data(R::SimulationColumn, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(indicator->isRecordType(R::Simulated));
    // Unchecking writes 0 and keeps the attribute, whereas an emptied numeric sample removes it.
    QVERIFY(indicator->setData(R::SimulationColumn, int(Qt::Unchecked), Qt::CheckStateRole));
    QCOMPARE(element.attribute("simulation"), QStringLiteral("0"));
    QCOMPARE(indicator->data(R::SimulationColumn, ZAVTreeRoles::RecordBufferRole).toString(), QStringLiteral("0"));
}

void TestRecordItemEditing::unboundSampleWritesNothing()
{
    QDomDocument document;
    QDomElement element = document.createElement("Variable");
    R field;
    // The item gets an element but setBound() is not called, so edits have to stay within the
    // item.
    field.setDomElement(element);
    field.setRecordType(R::Variable | R::Alpha);
    QVERIFY(field.setData(R::SimulationColumn, QStringLiteral("X"), Qt::EditRole));
    QVERIFY(field.isRecordType(R::Simulated));
    // The edit succeeded and the item is marked as simulated, but neither the sample nor the type
    // has reached the element.
    QVERIFY(!element.hasAttributes());
}

void TestRecordItemEditing::otherColumns()
{
    R *text = item("FMT01", "TEXT");
    QDomElement element = text->getDomElement();
    QVERIFY(text->setData(R::OutColumn, 4, Qt::EditRole));
    QCOMPARE(element.attribute("posOut"), QStringLiteral("4"));
    // 0 stands for no position, so the attribute disappears instead of being written as 0.
    QVERIFY(text->setData(R::OutColumn, 0, Qt::EditRole));
    QVERIFY(!element.hasAttribute("posOut"));
    // With no field name yet, the reference text starts with the blank before the bracket. The
    // field name set next goes in front of it.
    QVERIFY(text->setData(R::TableColumn, QStringLiteral("CUSTOMER"), Qt::EditRole));
    QCOMPARE(text->data(R::ReferenceColumn, Qt::DisplayRole).toString(), QStringLiteral(" (CUSTOMER)"));
    QVERIFY(text->setData(R::FieldColumn, QStringLiteral("NAME"), Qt::EditRole));
    QCOMPARE(text->data(R::ReferenceColumn, Qt::DisplayRole).toString(), QStringLiteral("NAME (CUSTOMER)"));
    QCOMPARE(element.attribute("refTable"), QStringLiteral("CUSTOMER"));
    QCOMPARE(element.attribute("refField"), QStringLiteral("NAME"));
    QVERIFY(text->setData(R::CommentColumn, QStringLiteral("a note"), Qt::EditRole));
    QCOMPARE(element.attribute("comment"), QStringLiteral("a note"));
    // An empty comment removes its attribute, like the position 0 above.
    QVERIFY(text->setData(R::CommentColumn, QString(), Qt::EditRole));
    QVERIFY(!element.hasAttribute("comment"));
    QVERIFY(text->setData(R::LevelCheckColumn, QStringLiteral("ABC"), Qt::EditRole));
    QCOMPARE(element.attribute("LVLCHK"), QStringLiteral("ABC"));
    // An invalid value is no edit.
    QVERIFY(!text->setData(R::CommentColumn, QVariant(), Qt::EditRole));
    // A column past the thirteen grows the item.
    QVERIFY(text->setData(14, QStringLiteral("extra"), Qt::EditRole));
    // Column 14 is the fifteenth, counted from 0.
    QCOMPARE(text->columnCount(), 15);
}

void TestRecordItemEditing::insertChildKeepsDocumentOrder()
{
    R *fmt02 = qobject_cast<R *>(mModel->findRecordItem("FMT02"));
    QDomElement formatElement = fmt02->getDomElement();
    // Makes a bound item with an element outside the tree. The tag "Dummy" is deliberately wrong:
    // after the insertion the element has to be called Variable, as the kind demands.
    const auto newValue = [&](const QString &name) {
        QDomElement element = mDocument.createElement("Dummy");
        element.setAttribute("Name", name);
        R *value = new R;
        value->setDomElement(element);
        value->setBound();
        value->setRecordType(R::Variable | R::Alpha | R::Output);
        return value;
    };
    // The format starts with FIELD1 and field2. FIRST goes before both, position 2 then lies
    // between them, and 99 is past the end and appends.
    QVERIFY(mModel->insertItem(fmt02, newValue("FIRST"), 0, ZAVTreeModelTypes::NoAction));
    QVERIFY(mModel->insertItem(fmt02, newValue("MIDDLE"), 2, ZAVTreeModelTypes::NoAction));
    QVERIFY(mModel->insertItem(fmt02, newValue("LAST"), 99, ZAVTreeModelTypes::NoAction));
    QStringList items;
    for (ZAVTreeItem *child : fmt02->getChildItems())
        items << child->getName();
    QStringList elements;
    // Walks the elements only, so text or comments between them would not disturb the comparison
    // with the items.
    for (QDomElement e = formatElement.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        elements << e.attribute("Name") + "/" + e.tagName();
    QCOMPARE(items, QStringList({"FIRST", "FIELD1", "MIDDLE", "field2", "LAST"}));
    QCOMPARE(elements, QStringList({"FIRST/Variable", "FIELD1/Variable", "MIDDLE/Variable", "field2/Variable",
                                    "LAST/Variable"}));
    // Option 0x20 leaves the document alone.
    QVERIFY(mModel->insertItem(fmt02, newValue("KEPT"), 0, ZAVTreeModelTypes::KeepDocument));
    // The tree has gained KEPT, while the format's element still has its five children.
    QCOMPARE(formatElement.childNodes().count(), 5);
}

// If the format already holds an element with the new item's name, the item takes that one over
// and nothing is added to the document.
void TestRecordItemEditing::insertChildTakesTheElementOfItsName()
{
    R *fmt02 = qobject_cast<R *>(mModel->findRecordItem("FMT02"));
    QDomElement formatElement = fmt02->getDomElement();
    // A second element named FIELD1, created by the same document but not yet placed in it.
    QDomElement element = mDocument.createElement("Variable");
    element.setAttribute("Name", "FIELD1");
    R *twin = new R;
    twin->setDomElement(element);
    QVERIFY(mModel->insertItem(fmt02, twin, 0, ZAVTreeModelTypes::NoAction));
    // FIELD1 and field2 are still the only two, so the twin's element was not added.
    QCOMPARE(formatElement.elementsByTagName("Variable").count(), 2);
    // Comparing two nodes asks whether they are the same node, not whether their contents match.
    QVERIFY(twin->getDomElement() == formatElement.firstChildElement());
    QVERIFY(element.parentNode().isNull());
    // A null child is refused with false.
    QVERIFY(!mModel->getRecordRootItem()->insertChild(0, nullptr, ZAVTreeModelTypes::NoAction));
}

QTEST_MAIN(TestRecordItemEditing)
#include "tst_recorditemediting.moc"
