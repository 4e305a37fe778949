// Format variables of a display: which attributes use which host record fields, the questions
// and clean-up around removed fields, fields renamed or changed on the record side, and the
// model's edit hooks that keep sub-displays, conditional branches and text box loops in step.

#include "dataformaterfieldtypes.h"
#include "objectfixtures.h"
#include "recordfixtures.h"
#include "recordvaluetypes.h"
#include "zavitemroles.h"
#include "zavxml.h"

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>
#include "testsupport.h"

using A = ZAVTreeAttributeItem;
using Options = ZAVTreeModelTypes::ActionOptions;

namespace {

// Label carries the attributes that a change on the record side writes to: fmt and fld take the
// two parts of the field's name, sz and d its size and decimals, ft its field types. TextBox has
// type, which textBoxLoop() sees switch between 1 and 2.
const QByteArray kCatalogue = R"(<ROOT><ObjectAttributes>
 <Label><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/>
  <Attribute name="tip" type="string"/><Attribute name="ref" type="string"/><Attribute name="fmt" type="string"/>
  <Attribute name="fld" type="string"/><Attribute name="sz" type="int"/>
  <Attribute name="d" type="int"/><Attribute name="ft" type="fieldType"/></General></Groups></Label>
 <TextBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/>
  <Attribute name="type" type="int"/></General></Groups></TextBox>
 <SubDisplay><Groups><General><Attribute name="Name" type="string"/></General></Groups></SubDisplay>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>)";

// A prompt whose dialogs are worked by the test: it notes each one and answers as scripted.
class DialogPrompt : public RecordingPrompt
{
public:
    QStringList boxes;             // the candidate boxes of the last dialog, "text=ASSIGNMENT"
    QString title;
    int dialogs = 0;
    int result = QDialog::Accepted;
    bool deselectAll = false;
    QStringList uncheck;           // texts of boxes to clear before answering
    // Destroyed while the dialog is still open, as if its owner went away during the question. The
    // pointer is not reset, so it serves for one dialog.
    QObject *deleteBeforeAnswer = nullptr;
    QPointer<QDialog> last;

    // Replaces the modal loop: no dialog is shown and the call returns at once. The boxes are
    // noted before any is cleared; then the script is applied in a fixed order: the box for all,
    // the single texts, the deletion, the answer.
    int execDialog(QDialog *dialog) override
    {
        ++dialogs;
        last = dialog;
        title = dialog->windowTitle();
        boxes.clear();
        QCheckBox *all = nullptr;
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            // The box that switches the others is no candidate, so it is kept out of the noted
            // list and remembered for deselectAll.
            if (box->objectName() == QLatin1String("selectAll")) {
                all = box;
                continue;
            }
            boxes << box->text() + QLatin1Char('=') + box->property("ASSIGNMENT").toString();
        }
        // Clears one box and relies on the dialog to clear the others, so the test covers that
        // link too.
        if (deselectAll && all)
            all->setChecked(false);
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            if (uncheck.contains(box->text()))
                box->setChecked(false);
        }
        if (deleteBeforeAnswer)
            delete deleteBeforeAnswer;
        return result;
    }
};

// Holds a model with two labels, its undo stack and its scripted prompt. The model is on the heap
// so that a test can delete it early; otherwise the destructor deletes it before the members are
// destroyed, so stack and prompt outlive it.
struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel *model = new ZAVTreeObjectModel;
    QUndoStack stack;
    DialogPrompt prompt;
    ZAVTreeObjectItem *label = nullptr;
    ZAVTreeObjectItem *other = nullptr;
    Display()
    {
        model->setUndoStack(&stack);
        model->setPrompt(&prompt);
        label = ObjectFixtures::addObject(*model, doc, "Label", {{"Name", "L1"}});
        other = ObjectFixtures::addObject(*model, doc, "Label", {{"Name", "L2"}});
    }
    ~Display() { delete model; }
    A *attribute(ZAVTreeObjectItem *object, const char *name) const
    {
        return A::findAttributeByName(object, QLatin1String(name));
    }
    // Makes the attribute assigned to the variable, as an edit of the designer would.
    void assign(A *attribute, const QString &variable)
    {
        // Goes through the model with UserEdit, which keeps the index of assignments up to date: a
        // text such as {$FMT01-A} enters it, and a later text such as plain takes the entry out
        // again. Tests that must avoid these steps write with ZAVTreeItem::setData() instead.
        model->setData(attribute, 1, variable, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    }
};

QString rawText(A *item, int column)
{
    return item->data(column, ZAVTreeRoles::ColumnTextRole).toString();
}

} // namespace

class TstFormatAssignments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void variablesOfAnItem();
    void indexAndUnassignedVariables();
    void counts_data();
    void counts();
    void usedFieldQuestion();
    void removedFieldClearsItsAttributes();
    void fieldTypeFollowsTheField_data();
    void fieldTypeFollowsTheField();
    void renameKeepsOtherFields();
    void cleanUpRunsOnceAfterABurst();
    void cleanUpCandidatesAndAnswers();
    void cleanUpWithoutAskingAfterARemoval();
    void cleanUpSurvivesTheModelGoing();
    void renamingASubDisplayThroughItsName();
    void removingBranches();
    void removingModeItemsRescans();
    void textBoxLoop();

private:
    QTemporaryDir mDir;
};

void TstFormatAssignments::initTestCase()
{
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

// The function under test is static and reads the item alone, so the items here belong to no
// model.
void TstFormatAssignments::variablesOfAnItem()
{
    // A branch: its condition's fields first, then its value's, in text order.
    A branch(QStringLiteral("T"));
    branch.setAttributeType(A::AttributeCondition);
    // The qualified call takes the base class version and passes by any override. FMT01-ART is the
    // beginning of FMT01-ART2, yet both have to come out, in braces although the condition writes
    // them without; the quoted literals give nothing.
    branch.ZAVTreeItem::setData(0, QStringLiteral("$FMT01-ART = '1' and $FMT01-ART2 != ''"), Qt::EditRole);
    branch.ZAVTreeItem::setData(1, QStringLiteral("$FMT02-QTY"), Qt::EditRole);
    QCOMPARE(ZAVTreeObjectModel::assignmentVariables(&branch),
             (QStringList{"{$FMT01-ART}", "{$FMT01-ART2}", "{$FMT02-QTY}"}));
    // A value taken from a field: its whole value.
    A value(QStringLiteral("T"));
    value.setAttributeType(A::AttributeAssignment);
    value.ZAVTreeItem::setData(1, QStringLiteral("{$FMT01-NAME}"), Qt::EditRole);
    QCOMPARE(ZAVTreeObjectModel::assignmentVariables(&value), QStringList{"{$FMT01-NAME}"});
    A plain(QStringLiteral("T"));
    // The same text without the type AttributeAssignment is ordinary text and names no variable.
    plain.ZAVTreeItem::setData(1, QStringLiteral("{$FMT01-NAME}"), Qt::EditRole);
    QVERIFY(ZAVTreeObjectModel::assignmentVariables(&plain).isEmpty());
}

// Follows two attributes through the index and the list of unassigned variables: assigned, lost,
// assigned again, replayed, destroyed. A stage starts from the state the one before left, so the
// order of the blocks matters.
void TstFormatAssignments::indexAndUnassignedVariables()
{
    Display display;
    A *text = display.attribute(display.label, "T");
    A *tip = display.attribute(display.label, "tip");
    QSignalSpy colours(display.model, &ZAVTreeObjectModel::signalAssignmentChanged);
    // The use counts follow every change of the index.
    const auto uses = [&display](const char *variable) {
        // Starting at -1 tells a count of 0 from a slot that did not write its result.
        int count = -1;
        display.model->slotUsedAssignments(QString::fromLatin1(variable), count);
        return count;
    };
    display.assign(text, "{$FMT01-A}");
    display.assign(tip, "{$FMT01-B}");
    QCOMPARE(display.model->getAssignmentItems(), (QList<A *>{text, tip}));
    QCOMPARE(uses("{$FMT01-A}"), 1);
    QCOMPARE(uses("{$FMT01-B}"), 1);
    QCOMPARE(colours.count(), 2);
    QCOMPARE(colours.at(0).at(0).toString(), QStringLiteral("{$FMT01-A}"));
    QCOMPARE(colours.at(0).at(1).value<Qt::GlobalColor>(), Qt::black);

    // Losing an assignment puts the variable first among the unassigned, without duplicates.
    display.assign(tip, "plain");
    // Lost second, A ends up in front of B, which tip gave up one step earlier.
    display.assign(text, "plain");
    QCOMPARE(display.model->getUnassignedVariables(), (QStringList{"{$FMT01-A}", "{$FMT01-B}"}));
    // Assigning B takes it off the list and losing it again puts it back in front, which turns A,
    // B into B, A with one entry each.
    display.assign(tip, "{$FMT01-B}");
    display.assign(tip, "plain");
    QCOMPARE(display.model->getUnassignedVariables(), (QStringList{"{$FMT01-B}", "{$FMT01-A}"}));
    QVERIFY(display.model->getAssignmentItems().isEmpty());
    QCOMPARE(uses("{$FMT01-A}"), 0);
    QCOMPARE(uses("{$FMT01-B}"), 0);

    // Assigned again: it leaves the list; a replay by undo or redo leaves the list alone.
    display.assign(text, "{$FMT01-A}");
    QCOMPARE(display.model->getUnassignedVariables(), QStringList{"{$FMT01-B}"});
    // Flag and text are written past the model, so the index learns of tip from the slot call
    // below alone. With FromUndoRedo that call adds the entry and leaves B among the unassigned,
    // although B is in use again.
    tip->setAttributeFlag(A::AttributeAssignment, true);
    tip->ZAVTreeItem::setData(1, QStringLiteral("{$FMT01-B}"), Qt::EditRole);
    display.model->slotAddNewAssignmentItem(tip, Options(ZAVTreeModelTypes::FromUndoRedo));
    QCOMPARE(display.model->getUnassignedVariables(), QStringList{"{$FMT01-B}"});
    QCOMPARE(display.model->getAssignmentItems(), (QList<A *>{text, tip}));

    // An item that is destroyed takes its entries with it.
    display.model->removeItem(display.other, Options(ZAVTreeModelTypes::KeepDocument));
    // After the removal with KeepDocument the object lives on outside the tree and its attributes
    // can still be used; the test now owns it and deletes it below.
    A *gone = display.attribute(display.other, "T");
    gone->setAttributeFlag(A::AttributeAssignment, true);
    gone->ZAVTreeItem::setData(1, QStringLiteral("{$FMT01-C}"), Qt::EditRole);
    display.model->slotAddNewAssignmentItem(gone, Options());
    QCOMPARE(display.model->getAssignmentItems().size(), 3);
    QCOMPARE(uses("{$FMT01-C}"), 1);
    // Deleting the object destroys its attribute as well. An entry left in the index would be a
    // dangling pointer; C has to fall back to 0 while A and B keep their counts.
    delete display.other;
    QCOMPARE(display.model->getAssignmentItems(), (QList<A *>{text, tip}));
    QCOMPARE(uses("{$FMT01-C}"), 0);
    QCOMPARE(uses("{$FMT01-A}"), 1);
    QCOMPARE(uses("{$FMT01-B}"), 1);

    colours.clear();
    display.model->slotUpdateFormatColor();
    QCOMPARE(colours.count(), 2);
}

// Belongs to counts(), whose four entries are A, B, A again and FMT011-C. FMT01 therefore counts
// three and the variable {$FMT01-A} two.
void TstFormatAssignments::counts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::newRow("a format counts every entry of its fields") << "FMT01" << 3;
    QTest::newRow("FMT01 does not count FMT011") << "FMT011" << 1;
    QTest::newRow("a variable counts its entries") << "{$FMT01-A}" << 2;
    // With a letter at the end the name is looked up as a variable; nothing is stored under that
    // text, so the result is 0 and not the 3 of FMT01.
    QTest::newRow("a format-like name with a letter is a variable") << "FMT01A" << 0;
    QTest::newRow("an unknown variable") << "{$FMT09-Z}" << 0;
}

void TstFormatAssignments::counts()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    Display display;
    display.assign(display.attribute(display.label, "T"), "{$FMT01-A}");
    display.assign(display.attribute(display.label, "tip"), "{$FMT01-B}");
    display.assign(display.attribute(display.other, "T"), "{$FMT01-A}");
    // Begins with the same five characters as FMT01, so a comparison by beginning alone would
    // count 4 for that format.
    display.assign(display.attribute(display.other, "tip"), "{$FMT011-C}");
    int counted = -1;
    display.model->slotUsedAssignments(name, counted);
    QCOMPARE(counted, count);
}

// The slot answers through its parameter remove and notes agreed removals in a pending list, which
// slotRecordValueRemoved() later works off or drops.
void TstFormatAssignments::usedFieldQuestion()
{
    Display display;
    display.assign(display.attribute(display.label, "T"), "{$FMT01-A}");
    display.assign(display.attribute(display.other, "T"), "{$FMT01-A}");

    // An unused field goes without a question.
    bool remove = false;
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-Z}", "FMT01", "Z", remove, Options());
    QVERIFY(remove);
    QCOMPARE(display.prompt.titles.size(), 0);

    // A used one: No keeps it and drops every pending removal.
    display.prompt.answers = {QMessageBox::No};
    // Preset to true, so that the false below has to come from the answer No.
    remove = true;
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-A}", "FMT01", "A", remove, Options());
    QVERIFY(!remove);
    QCOMPARE(display.prompt.titles, QStringList{"Really delete?"});
    QCOMPARE(display.prompt.texts.last(), QStringLiteral("The item A is in use with 2 attribute items.\nReally delete?"));
    QVERIFY(display.model->getPendingFieldRemovals().isEmpty());

    display.prompt.answers = {QMessageBox::Yes};
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-A}", "FMT01", "A", remove, Options());
    QVERIFY(remove);
    QCOMPARE(display.model->getPendingFieldRemovals(), QList<AssignmentString>{AssignmentString("FMT01", "A")});

    // Part of a larger removal: no question.
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-A}", "FMT01", "A", remove,
                                                   Options(ZAVTreeModelTypes::PartOfRemoval));
    // Still the two questions answered No and Yes. The pending list now holds the field A twice,
    // since one already noted is added again.
    QCOMPARE(display.prompt.titles.size(), 2);
    QCOMPARE(display.model->getPendingFieldRemovals().size(), 2);
    // Empty texts change nothing.
    remove = false;
    display.model->slotRecordValueAboutToBeRemoved("", "FMT01", "A", remove, Options());
    QVERIFY(!remove);
}

// A removal takes two calls: the first notes the field, the second clears the attributes that use
// it or, when told false, forgets the note.
void TstFormatAssignments::removedFieldClearsItsAttributes()
{
    Display display;
    A *first = display.attribute(display.label, "T");
    A *second = display.attribute(display.other, "T");
    display.assign(first, "{$FMT01-A}");
    display.assign(second, "{$FMT01-A}");
    display.assign(display.attribute(display.other, "tip"), "{$FMT01-B}");
    bool remove = false;
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-A}", "FMT01", "A", remove,
                                                   Options(ZAVTreeModelTypes::PartOfRemoval));
    QVERIFY(remove);
    // Counted from here, because the assignments above are edits too. The removal adds one undo
    // step for each of the two attributes that lose FMT01-A.
    const int steps = display.stack.count();
    display.model->slotRecordValueRemoved(true);
    QCOMPARE(display.stack.count(), steps + 2);
    QCOMPARE(display.model->getAssignmentItems(), QList<A *>{display.attribute(display.other, "tip")});
    QVERIFY(!first->getAttributeType().testFlag(A::AttributeAssignment));
    QVERIFY(!display.label->getDomElement().attribute("T").contains("FMT01"));
    QVERIFY(!display.other->getDomElement().attribute("T").contains("FMT01"));
    QVERIFY(display.model->getPendingFieldRemovals().isEmpty());

    // A refused removal only forgets the pending fields.
    display.model->slotRecordValueAboutToBeRemoved("{$FMT01-B}", "FMT01", "B", remove,
                                                   Options(ZAVTreeModelTypes::PartOfRemoval));
    display.model->slotRecordValueRemoved(false);
    QVERIFY(display.model->getPendingFieldRemovals().isEmpty());
    QCOMPARE(display.model->getAssignmentItems().size(), 1);
}

namespace {

// The record model of the fixture description and its item of the field.
struct Records
{
    QDomDocument doc = RecordFixtures::description();
    ZAVTreeRecordModel model;
    Records() { RecordFixtures::buildTree(&model, doc.documentElement().firstChildElement("Records")); }
    // Finds the format by name and then the field among its children. The result is null for an
    // unknown format or field, so the tests check it with QVERIFY before use.
    ZAVTreeRecordItem *field(const QString &format, const QString &name) const
    {
        ZAVTreeItem *formatItem = model.findRecordItem(format);
        if (!formatItem)
            return nullptr;
        for (ZAVTreeItem *child : formatItem->getChildItems()) {
            if (child->getName() == name)
                return qobject_cast<ZAVTreeRecordItem *>(child);
        }
        return nullptr;
    }
};

} // namespace

// Expected types are written as steps from 0x4B, with & binding before |. Numeric input: 0x4B
// without 0x48 is 0x03, without 0x01 is 0x02, with 0x04 and 0x02 it is 0x06. The kind decides
// 0x04, 0x08 and 0x40, the direction 0x01 and 0x02; 0x800 of the settings stays for the two
// varlength kinds alone.
void TstFormatAssignments::fieldTypeFollowsTheField_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("subfile");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("types");
    QTest::addColumn<int>("settings");
    // Start: types 0x4B, settings 0x801.
    QTest::newRow("numeric input") << 0 << 0 << false << 0 << (0x4B & ~0x48 & ~0x01 | 0x04 | 0x02) << 0x001;
    QTest::newRow("alpha output") << 1 << 1 << false << 0 << ((0x4B & ~0x44 | 0x08) & ~0x02 | 0x01) << 0x001;
    // The start value has these bits already, so the types stay at 0x4B and the change shows in
    // the settings, which go from 0x801 to 0x001.
    QTest::newRow("unicode both") << 2 << 2 << false << 0 << ((0x4B & ~0x04) | 0x48 | 0x03) << 0x001;
    QTest::newRow("unicode varlength keeps the setting bit") << 3 << 1 << false << 0
                                                            << ((0x4B & ~0x04 | 0x48) & ~0x02 | 0x01) << 0x801;
    QTest::newRow("alpha varlength") << 4 << 1 << false << 0 << ((0x4B & ~0x44 | 0x08) & ~0x02 | 0x01) << 0x801;
    // In a subfile the bits 0x01 and 0x02 stay as they were, which gives 0x07 instead of the 0x06
    // of the first row.
    QTest::newRow("input of a subfile leaves the direction") << 0 << 0 << true << 0 << ((0x4B & ~0x48) | 0x04) << 0x001;
    // The same change replayed by undo does set the direction and ends at 0x06.
    QTest::newRow("input of a subfile through undo") << 0 << 0 << true << int(ZAVTreeModelTypes::FromUndoRedo)
                                                     << ((0x4B & ~0x48 & ~0x01) | 0x04 | 0x02) << 0x001;
    QTest::newRow("both of a subfile leaves the direction") << 1 << 2 << true << 0 << ((0x4B & ~0x44) | 0x08) << 0x001;
}

void TstFormatAssignments::fieldTypeFollowsTheField()
{
    QFETCH(int, kind);
    QFETCH(int, direction);
    QFETCH(bool, subfile);
    QFETCH(int, options);
    QFETCH(int, types);
    QFETCH(int, settings);

    Records records;
    ZAVTreeRecordItem *field = records.field("FMT01", "AMOUNT");
    QVERIFY(field);
    // Type and direction are written straight into the record item; the object model learns of
    // them from the call of slotRecordDataChanged() below.
    field->ZAVTreeItem::setData(ZAVTreeRecordItem::TypeColumn, QVariant::fromValue(RecordVariable(kind)), Qt::EditRole);
    field->ZAVTreeItem::setData(ZAVTreeRecordItem::IOColumn, QVariant::fromValue(RecordDirection(direction)),
                                Qt::EditRole);
    Display display;
    A *text = display.attribute(display.label, "T");
    display.assign(text, "{$FMT01-AMOUNT}");
    A *fieldType = display.attribute(display.label, "ft");
    fieldType->setData(1, QVariant::fromValue(DataFormaterFieldTypes(0x4B, 0x801)), Qt::EditRole);
    // The variable handed over equals the field's present one, so the slot sees a change of type
    // and size, not a rename.
    display.model->slotRecordDataChanged("{$FMT01-AMOUNT}", field, subfile, Options(options));
    const auto result = fieldType->data(1, Qt::EditRole).value<DataFormaterFieldTypes>();
    QCOMPARE(result.getFieldType(), types);
    QCOMPARE(result.getFieldSetting(), settings);
    // Size and decimals come along; the name did not change, so the reference stays.
    QCOMPARE(display.attribute(display.label, "sz")->data(1, Qt::EditRole).toInt(),
             field->data(ZAVTreeRecordItem::SizeColumn, Qt::DisplayRole).toInt());
    QCOMPARE(display.attribute(display.label, "d")->data(1, Qt::EditRole).toInt(), 2);
    QVERIFY(!display.label->getDomElement().hasAttribute("fld"));
}

// A rename has to reach the variable in conditions as well as in values, without touching a longer
// name that begins alike: TEXT becomes NAME, TEXT2 stays.
void TstFormatAssignments::renameKeepsOtherFields()
{
    Records records;
    ZAVTreeRecordItem *field = records.field("FMT01", "TEXT");
    QVERIFY(field);
    Display display;
    A *text = display.attribute(display.label, "T");
    display.assign(text, "{$FMT01-TEXT}");
    // A branch under a condition on the field whose value is another field named alike.
    A *branch = display.model->addConditionalValue(display.attribute(display.other, "tip"),
                                                   QStringLiteral("($FMT01-TEXT = '1')"));
    QVERIFY(branch);
    // Written past the model and then entered through the slot. The branch is in the index for its
    // condition and for its value, yet counts as one item.
    branch->setAttributeFlag(A::AttributeAssignment, true);
    branch->ZAVTreeItem::setData(1, QStringLiteral("{$FMT01-TEXT2}"), Qt::EditRole);
    display.model->slotAddNewAssignmentItem(branch, Options());
    QCOMPARE(display.model->getAssignmentItems().size(), 2);
    // Named in the branch's value and as its whole value.
    QCOMPARE(display.model->assignmentItemsOf("{$FMT01-TEXT2}"), (QList<A *>{branch, branch}));

    const int steps = display.stack.count();
    // The field has its new name before the slot is called, so the slot is given the old variable
    // as text; without it the uses of {$FMT01-TEXT} could not be found.
    field->ZAVTreeItem::setData(ZAVTreeRecordItem::NameColumn, QStringLiteral("NAME"), Qt::EditRole);
    QCOMPARE(field->getAssignmentString(), QStringLiteral("{$FMT01-NAME}"));
    display.model->slotRecordDataChanged("{$FMT01-TEXT}", field, false, Options());
    QCOMPARE(display.label->getDomElement().attribute("fmt") + "-" + display.label->getDomElement().attribute("fld"),
             QStringLiteral("FMT01-NAME"));
    QCOMPARE(rawText(branch, 0), QStringLiteral("($FMT01-NAME = '1')"));
    QCOMPARE(rawText(branch, 1), QStringLiteral("{$FMT01-TEXT2}"));
    QCOMPARE(rawText(text, 1), QStringLiteral("{$FMT01-NAME}"));
    // The record side's edit is the undo step; these changes make none of their own.
    QCOMPARE(display.stack.count(), steps);
}

// A timer starts the clean-up, so edits in quick succession lead to one dialog. It fires from the
// event loop, which the waiting macros keep running.
void TstFormatAssignments::cleanUpRunsOnceAfterABurst()
{
    Display display;
    display.model->slotReceivedNewAuthorityState(ZAVTreeModelTypes::AssignmentCleanUp);
    A *text = display.attribute(display.label, "T");
    A *tip = display.attribute(display.label, "tip");
    display.assign(text, "{$FMT01-A}");
    display.assign(tip, "{$FMT01-B}");
    // Lets a run that the two assignments may have started come to its end. No variable has been
    // lost yet, so no dialog may appear.
    ZAV_TRY_COMPARE(display.model->cleanUpTimer(false)->isActive(), false);
    QCOMPARE(display.prompt.dialogs, 0);

    // Two edits one after the other: one run offers both.
    display.prompt.result = QDialog::Rejected;
    QSignalSpy colours(display.model, &ZAVTreeObjectModel::signalAssignmentChanged);
    display.assign(text, "one");
    display.assign(tip, "two");
    // The timer for false asks before it deletes; the one for true, used after removals, does not.
    QVERIFY(display.model->cleanUpTimer(false)->isActive());
    ZAV_TRY_COMPARE(display.prompt.dialogs, 1);
    QVERIFY(!display.model->cleanUpTimer(false)->isActive());
    QCOMPARE(display.prompt.title, QStringLiteral("Clean Up Assignments"));
    // B was lost last and is offered first. A box shows field and format, while its property
    // ASSIGNMENT carries the full variable.
    QCOMPARE(display.prompt.boxes, (QStringList{"B (FMT01)={$FMT01-B}", "A (FMT01)={$FMT01-A}"}));
    // Cancel shows the offered fields in grey.
    QCOMPARE(colours.count(), 2);
    QCOMPARE(colours.at(0).at(1).value<Qt::GlobalColor>(), Qt::gray);
    // Cancelling empties the list as well, so these fields are offered again only after they have
    // lost another assignment.
    QVERIFY(display.model->getUnassignedVariables().isEmpty());

    // Undo and redo start no clean-up.
    display.stack.undo();
    display.stack.redo();
    QVERIFY(!display.model->cleanUpTimer(false)->isActive());
    QVERIFY(!display.model->cleanUpTimer(true)->isActive());
}

// Calls the slot directly instead of waiting for the timer. A dialog uses up the list of
// unassigned variables, so a block has to lose assignments anew before it asks again.
void TstFormatAssignments::cleanUpCandidatesAndAnswers()
{
    Display display;
    QSignalSpy deleted(display.model, &ZAVTreeObjectModel::signalDeleteField);
    A *text = display.attribute(display.label, "T");
    display.assign(text, "{$FMT01-A}");

    // Without the right nothing is offered and the list stays.
    display.assign(text, "x");
    display.model->slotCleanUpAssignments();
    QCOMPARE(display.prompt.dialogs, 0);
    QCOMPARE(display.model->getUnassignedVariables(), QStringList{"{$FMT01-A}"});

    display.model->slotReceivedNewAuthorityState(ZAVTreeModelTypes::AssignmentCleanUp);
    // A variable without field, one assigned again meanwhile, one that is no format variable.
    display.model->slotRemoveAssignmentItem(text, Options());
    // FMT01-A is in use again through the other label, so it is no candidate.
    display.assign(display.attribute(display.other, "T"), "{$FMT01-A}");
    A *tip = display.attribute(display.other, "tip");
    // Has a format but no field after the hyphen; losing it must not lead to a box.
    display.assign(tip, "{$FMT02-}");
    display.assign(tip, "y");
    display.assign(tip, "{$FMT03-C}");
    display.assign(tip, "z");
    // Clears the single box of the dialog. Accepted with nothing checked, it emits no signal, and
    // the list is emptied all the same.
    display.prompt.uncheck = QStringList{"C (FMT03)"};
    display.model->slotCleanUpAssignments();
    QCOMPARE(display.prompt.dialogs, 1);
    QCOMPARE(display.prompt.boxes, QStringList{"C (FMT03)={$FMT03-C}"});
    QCOMPARE(deleted.count(), 0);
    QVERIFY(display.model->getUnassignedVariables().isEmpty());

    // Delete with the boxes as they are.
    display.prompt.uncheck.clear();
    display.assign(display.attribute(display.other, "T"), "w");
    display.assign(tip, "{$FMT03-C}");
    display.assign(tip, "v");
    display.model->slotCleanUpAssignments();
    QCOMPARE(deleted.count(), 1);
    // One signal carries the checked variables together, the last lost first: C was given up after
    // A.
    QCOMPARE(deleted.at(0).at(0).toStringList(), (QStringList{"{$FMT03-C}", "{$FMT01-A}"}));

    // "Select / Deselect" clears every box: nothing to delete.
    display.prompt.deselectAll = true;
    display.assign(tip, "{$FMT03-C}");
    display.assign(tip, "u");
    display.model->slotCleanUpAssignments();
    QCOMPARE(display.prompt.dialogs, 3);
    QCOMPARE(deleted.count(), 1);
    ZAV_TRY_VERIFY(!display.prompt.last);
}

void TstFormatAssignments::cleanUpWithoutAskingAfterARemoval()
{
    Display display;
    display.model->slotReceivedNewAuthorityState(ZAVTreeModelTypes::AssignmentCleanUp);
    QSignalSpy deleted(display.model, &ZAVTreeObjectModel::signalDeleteField);
    A *text = display.attribute(display.label, "T");
    display.assign(text, "{$FMT01-A}");
    ZAV_TRY_COMPARE(display.model->cleanUpTimer(false)->isActive(), false);
    // Losing the variable as part of a larger removal starts the other timer, whose run emits the
    // deletion without a dialog.
    display.model->setData(text, 1, QStringLiteral("x"), Qt::EditRole,
                           Options(ZAVTreeModelTypes::UserEdit | ZAVTreeModelTypes::PartOfRemoval));
    QVERIFY(display.model->cleanUpTimer(true)->isActive());
    QVERIFY(deleted.wait(ZavTest::hangBoundMs()));
    QCOMPARE(deleted.at(0).at(0).toStringList(), QStringList{"{$FMT01-A}"});
    QCOMPARE(display.prompt.dialogs, 0);
}

// Deletes the model while its own slot is waiting in the dialog. Once execDialog() returns, the
// slot may neither touch the model's members nor emit, even though the answer is Accepted and the
// box is still checked.
void TstFormatAssignments::cleanUpSurvivesTheModelGoing()
{
    auto *display = new Display;
    display->model->slotReceivedNewAuthorityState(ZAVTreeModelTypes::AssignmentCleanUp);
    A *text = display->attribute(display->label, "T");
    display->assign(text, "{$FMT01-A}");
    display->assign(text, "x");
    QSignalSpy deleted(display->model, &ZAVTreeObjectModel::signalDeleteField);
    display->prompt.deleteBeforeAnswer = display->model;
    QPointer<ZAVTreeObjectModel> model(display->model);
    display->model->slotCleanUpAssignments();
    QVERIFY(!model);
    QCOMPARE(deleted.count(), 0);
    // The dialog has to go away even though the model that opened it no longer exists.
    ZAV_TRY_VERIFY(!display->prompt.last);
    // Deleting a null pointer does nothing, so the destructor of Display does not delete the model
    // a second time.
    display->model = nullptr;
    delete display;
}

namespace {

const char *kControlFormats =
    "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<fileXSLtoTC><xsl:stylesheet><xsl:template match=\"/DataOut\">"
    "<xsl:if test=\"Format[@Name='CTL01']\"><SubDisplay Name=\"S1\"/></xsl:if>"
    "<xsl:if test=\"Format[@Name='CTL03']\"><xsl:choose>"
    "<xsl:when test=\"@terminal='MFS'\"><SubDisplay Name=\"S3\"/></xsl:when>"
    "<xsl:otherwise><SubDisplay Name=\"S3\"/></xsl:otherwise></xsl:choose></xsl:if>"
    "</xsl:template></xsl:stylesheet></fileXSLtoTC></Display>";

} // namespace

void TstFormatAssignments::renamingASubDisplayThroughItsName()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray(kControlFormats)));
    ZAVTreeObjectModel model;
    model.buildControlFormats(doc);
    ZAVTreeObjectItem *sub = model.modeObjectItem("S1", "Default");
    QVERIFY(sub);
    // The three signals write into one list, since their order is checked; separate spies would
    // lose it.
    QStringList events;
    // Notes the item's name at the moment of the signal. The expected S1 at the end shows that the
    // old name is still in place then, before the item takes over HEAD.
    connect(&model, &ZAVTreeObjectModel::signalRenameSubdisplay, this,
            [&](const QString &from, const QString &to) { events << "rename " + from + ">" + to + " " + sub->objectName(); });
    connect(&model, &ZAVTreeObjectModel::signalChangesToSubDisplay, this,
            [&](const ZAVTreeObjectModel::SubDisplayModes &modes) { events << "changes " + modes.keys().join(','); });
    connect(&model, &ZAVTreeModel::signalSwitchToSubDisplay, this, [&](const QString &name) { events << "switch " + name; });
    QVERIFY(model.setData(A::findAttributeByName(sub, "Name"), 1, QStringLiteral("HEAD"), Qt::EditRole,
                          ZAVTreeModelTypes::UserEdit));
    QCOMPARE(events, (QStringList{"rename S1>HEAD S1", "changes HEAD,S3", "changes HEAD,S3", "switch HEAD"}));
    QCOMPARE(doc.elementsByTagName("SubDisplay").at(0).toElement().attribute("Name"), QStringLiteral("HEAD"));
}

// Removes conditional values step by step, from one value among several to a whole choice, and
// checks after each step what is left of the xsl:choose elements.
void TstFormatAssignments::removingBranches()
{
    Display display;
    A *text = display.attribute(display.label, "T");
    A *tip = display.attribute(display.label, "tip");
    A *first = display.model->addConditionalValue(text, "IN01");
    A *second = display.model->addConditionalValue(text, "IN02");
    A *sameWhen = display.model->addConditionalValue(tip, "IN01");
    QVERIFY(first && second && sameWhen);
    const QDomElement element = display.label->getDomElement();
    // Each choice with its branches and the attributes each branch sets.
    auto whens = [&element]() {
        // Prints a choice as [test:names test:names]; [IN01:T,tip IN02:T] is one choice with two
        // branches, the first of which sets T and tip.
        QStringList list;
        for (QDomElement choose = element.firstChildElement("xsl:choose"); !choose.isNull();
             choose = choose.nextSiblingElement("xsl:choose")) {
            QStringList branches;
            for (QDomElement when = choose.firstChildElement(); !when.isNull(); when = when.nextSiblingElement()) {
                QStringList names;
                for (QDomElement a = when.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
                    names << a.attribute("name");
                branches << when.attribute("test") + ":" + names.join(',');
            }
            list << "[" + branches.join(' ') + "]";
        }
        return list.join(' ');
    };
    // tip got its choice after T and yet stands in front of it: the new choice goes ahead of the
    // one already there.
    QCOMPARE(whens(), QStringLiteral("[IN01:tip] [IN01:T IN02:T]"));
    // Descriptions may hold the values of several attributes in one branch.
    QDomElement tipChoose = element.firstChildElement("xsl:choose");
    QDomElement tipValue = tipChoose.firstChildElement().firstChildElement();
    // A copy is used because element is const; QDomElement copies share their node, so the child
    // leaves the real document.
    QDomElement(element).removeChild(tipChoose);
    tipChoose.nextSiblingElement();
    element.firstChildElement("xsl:choose").firstChildElement().appendChild(tipValue);
    // The item is given the moved value as its element, so that removing it takes this value out
    // of the shared branch.
    sameWhen->setDomElement(tipValue);
    QCOMPARE(whens(), QStringLiteral("[IN01:T,tip IN02:T]"));

    // One of two values of a branch: only its value goes.
    QVERIFY(display.model->removeItem(sameWhen, ZAVTreeModelTypes::DeleteEdit));
    QCOMPARE(whens(), QStringLiteral("[IN01:T IN02:T]"));
    // The last value of a branch: the branch goes, the choice stays.
    QVERIFY(display.model->removeItem(first, ZAVTreeModelTypes::DeleteEdit));
    QCOMPARE(whens(), QStringLiteral("[IN02:T]"));
    // The last branch of the choice: the whole choice goes.
    QVERIFY(display.model->removeItem(second, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(whens(), QString());
    QCOMPARE(element.elementsByTagName("xsl:attribute").size(), 0);
    // Undo brings the branches back into the choice.
    display.stack.undo();
    // One undo takes back the last removal, that of IN02 together with its choice; the branch for
    // IN01, removed a step earlier, stays away.
    QCOMPARE(whens(), QStringLiteral("[IN02:T]"));

    // A removal that leaves the document to the hook: the hook takes the branch out itself.
    A *kept = display.model->addConditionalValue(tip, "IN03");
    QCOMPARE(whens(), QStringLiteral("[IN03:tip] [IN02:T]"));
    QVERIFY(display.model->removeItem(kept, Options(ZAVTreeModelTypes::CallAfterHook | ZAVTreeModelTypes::KeepDocument)));
    QCOMPARE(whens(), QStringLiteral("[IN02:T]"));
    // IN03 was the single branch of its choice, so the choice was taken out as a whole, and the
    // item's element is now that choice.
    QCOMPARE(kept->getDomElement().tagName(), QStringLiteral("xsl:choose"));
}

void TstFormatAssignments::removingModeItemsRescans()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray(kControlFormats)));
    ZAVTreeObjectModel model;
    model.buildControlFormats(doc);
    QSignalSpy switched(&model, &ZAVTreeModel::signalSwitchToSubDisplay);
    QSignalSpy changes(&model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    // The mode's item is the sub-display; its parent is the Modus item, and removing that one
    // leaves S3 with Default.
    ZAVTreeObjectItem *mfs = model.modeObjectItem("S3", "MFS");
    QVERIFY(model.removeItem(mfs->parentItem(), ZAVTreeModelTypes::DeleteEdit));
    QCOMPARE(model.getSubDisplayModes().value("S3").keys(), QStringList{"Default"});
    QCOMPARE(switched.count(), 1);
    QCOMPARE(switched.at(0).at(0).toString(), QString());
    QCOMPARE(changes.count(), 1);

    QVERIFY(model.removeItem(model.modeObjectItem("S1", "Default"), ZAVTreeModelTypes::DeleteEdit));
    QCOMPARE(model.getSubDisplayModes().keys(), QStringList{"S3"});
    // Removing the sub-display S1 left its control format in place, so child 1 is still the one
    // for CTL03.
    QVERIFY(model.removeItem(model.getRootItem()->child(1), ZAVTreeModelTypes::DeleteEdit));
    QVERIFY(model.getSubDisplayModes().isEmpty());
    // One switch for each of the three removals, whatever kind of item went.
    QCOMPARE(switched.count(), 3);
    QCOMPARE(doc.elementsByTagName("SubDisplay").size(), 0);
}

void TstFormatAssignments::textBoxLoop()
{
    // Declared before the object model, so the record items behind the link outlive it.
    Records records;
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *box = ObjectFixtures::addObject(model, doc, "TextBox", {{"Name", "TB"}, {"type", "1"}});
    A *text = A::findAttributeByName(box, "T");
    QSignalSpy simulation(&model, &ZAVTreeModel::triggerSimulation);
    const QDomElement element = box->getDomElement();
    // Reads the loop as its select, the variable with its select, and the select of xsl:value-of.
    // A missing element gives empty texts, so a bare loop comes out as its select followed by a
    // lone equals sign.
    auto loop = [&element]() {
        const QDomElement forEach = element.firstChildElement("xsl:for-each");
        if (forEach.isNull())
            return QStringLiteral("none");
        const QDomElement variable = forEach.firstChildElement("xsl:variable");
        const QDomElement valueOf = forEach.firstChildElement("T").firstChildElement("xsl:value-of");
        return forEach.attribute("select") + " " + variable.attribute("name") + "=" + variable.attribute("select") + " "
               + valueOf.attribute("select");
    };

    // Without a record model to ask the loop is left as it is.
    QDomElement kept = ZAVXml::createElement(box->getDomElement(), "xsl:for-each");
    kept.setAttribute("select", "OLD/Record");
    QVERIFY(model.setData(text, 1, QStringLiteral("{$FMT01-TEXT}"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(loop(), QStringLiteral("OLD/Record = "));
    QCOMPARE(element.attribute("type"), QStringLiteral("1"));
    element.toElement();
    QDomElement(element).removeChild(kept);

    // With the link the model can reach the record side; the kind of edit that left the loop alone
    // above now builds one.
    model.setRecordLink(records.model.findRecordItem("SFL01"));
    QVERIFY(model.setData(text, 1, QStringLiteral("{$SFL01-CUSTNO}"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    // The loop runs over SFL01/Record, binds the variable SFL01-CUSTNO to CUSTNO and prints
    // $SFL01-CUSTNO; the attribute type turns from 1 to 2 with it.
    QCOMPARE(loop(), QStringLiteral("SFL01/Record SFL01-CUSTNO=CUSTNO $SFL01-CUSTNO"));
    QCOMPARE(element.attribute("type"), QStringLiteral("2"));
    // Another field of the subfile: the loop's variable stays, its value follows.
    QVERIFY(model.setData(text, 1, QStringLiteral("{$SFL01-NOTE}"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(loop(), QStringLiteral("SFL01/Record SFL01-CUSTNO=CUSTNO $SFL01-NOTE"));
    // A field of a format without subfile: no loop.
    QVERIFY(model.setData(text, 1, QStringLiteral("{$FMT01-TEXT}"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(loop(), QStringLiteral("none"));
    QCOMPARE(element.attribute("type"), QStringLiteral("1"));
    // A lower bound: the edits have to trigger the simulation, and further triggers are accepted.
    QVERIFY(simulation.count() >= 3);
}

QTEST_MAIN(TstFormatAssignments)
#include "tst_formatassignments.moc"
