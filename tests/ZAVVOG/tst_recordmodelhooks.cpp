// The record model's edit hooks: names checked and old values kept before an edit, deletions
// cascaded, vetoed and confirmed, delete requests of the object model; after an edit the
// template parts, record structure, renames and removals in both stylesheets, the function
// assignments and the object model's conditions; the default subfile format.

#include "objectfixtures.h"
#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "zavtreevaluetypes.h"
#include "conditionstring.h"
#include "logmodule.h"
#include "xslmodule.h"
#include "zavxml.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUndoStack>
#include <QtTest>

#include <functional>

using R = ZAVTreeRecordItem;
using A = ZAVTreeAttributeItem;
using Options = ZAVTreeModel::ActionOptions;

namespace {

// All five low option bits, used for edits that should behave in full. Tests that leave a step out
// pass a smaller number: 0x17 lacks the 0x08 bit, which turns the item signals off.
const Options kEdit(0x1F);

// MAIN and POPUP each have a control format, and both stylesheets hold one xsl:if branch per
// control format. FMT01's fields take 5 + 3 + 2 = 10 characters of its record. The second CTL02
// block, beside the input stylesheet's root, is there for the removal of control blocks. The
// namespace word is replaced in build().
const char *const kDisplay = R"(<Display>
 <DisplayInfo><Display version="1"/></DisplayInfo>
 <Records>
  <SubDisplay Name="MAIN">
   <Format Name="CTL01" type="CTL"><Indicator Name="IN30" ioType="O" size="1"/><Indicator Name="IN32" ioType="O" size="1"/>
   </Format>
   <Format Name="SFL01" type="SFL" SFLCTLFMT="CTL01">
    <Indicator Name="IN31" ioType="O" size="1"/>
    <Variable Name="ITEM" ioType="B" type="A" size="4"/>
   </Format>
   <Format Name="FMT01">
    <Variable Name="ART" ioType="B" type="A" size="5"/>
    <Variable Name="QTY" ioType="B" type="N" size="3"/>
    <Variable Name="NOTE" ioType="O" type="A" size="2"/>
   </Format>
  </SubDisplay>
  <SubDisplay Name="POPUP"><Format Name="CTL02" type="CTL"/></SubDisplay>
 </Records>
 <fileXSLtoTC><xsl:stylesheet version="1.0" xmlns:xsl="XSLT-NAMESPACE">
  <xsl:output method="xml" omit-xml-declaration="yes"/>
  <xsl:template match="/ROOT/DataOut">
   <xsl:if test="CTL01"><Screen><Art><xsl:value-of select="$FMT01-ART"/></Art></Screen></xsl:if>
   <xsl:if test="CTL02"><Popup/></xsl:if>
  </xsl:template></xsl:stylesheet></fileXSLtoTC>
 <fileXSLfromTC><xsl:stylesheet><xsl:template>
  <xsl:if test="CTL01"><DataIn Name="MAIN"/></xsl:if>
  <xsl:if test="CTL02"><DataIn Name="POPUP"/></xsl:if>
 </xsl:template></xsl:stylesheet><xsl:if test="CTL02"/></fileXSLfromTC>
</Display>)";

// The words between hash signs are replaced with the format's and sub-display's names when a
// format is added. The of attribute then tells a test which format a copied part belongs to.
const char *const kTemplate = R"(<Template>
 <SUBDISPLAY_FMT_FROM_TC><xsl:if test="#FMTXX#"><DataIn Name="#SubDisplayXX#"><Added of="#FMTXX#"/></DataIn></xsl:if>
 </SUBDISPLAY_FMT_FROM_TC>
 <SUBDISPLAY_FMT_TO_TC><xsl:if test="#FMTXX#"><Part of="#FMTXX#"/></xsl:if></SUBDISPLAY_FMT_TO_TC>
</Template>)";

// Uses the display text, not getName(): a display function reads as "SFLDSP (SFL01)" here.
QStringList names(const QList<R *> &items)
{
    QStringList list;
    for (R *item : items)
        list << item->data(0, Qt::DisplayRole).toString();
    return list;
}

// Indent -1 adds no line breaks or blanks, so two saved elements can be compared as plain text.
QString save(const QDomElement &element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, -1);
    return text;
}

} // namespace

// Every test starts from a model freshly built over the text above, with MAIN shown. Edits go
// through the model with options, and the results are read back from the stylesheets, the items,
// the signals and the recorded prompts. No dialog opens except in the test of the message box
// itself.
class TestRecordModelHooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formatNames_data();
    void formatNames();
    void subDisplayRename();
    void formatRemovedWithItsValues();
    void vetoAndConfirmation();
    void deleteRequests();
    void questionWithDetailsShowsBothParts();
    void controlBlocks();

    void insertingFormatsAndFields();
    void renamingAndChangingFields();
    void removingFieldsAndFormats();
    void functionsFollowTheirIndicators();
    void formatConditionsRemoved();
    void controlFormatRenameReachesTheObjectModel();
    void undoAndRedoOfAFieldRename();
    void undoAndRedoOfAFormatRemoval();
    void bulkAdditionEqualsOneRunPerValue();
    void newFormatFromTheTemplateTransforms();

    void defaultSubfileFormat();
    void defaultSubfileFormatRefused();

private:
    void build();
    // Without a value name the format itself is returned. A null result means that the format or
    // value is not in the model, which the removal tests rely on; other callers must pass names
    // that exist.
    R *item(const QString &format, const QString &value = QString()) const
    {
        auto *f = qobject_cast<R *>(mModel->findRecordItem(format));
        if (!f || value.isEmpty())
            return f;
        return qobject_cast<R *>(ZAVTreeRecordModel::findValueInFormat(value, f));
    }
    // The branch is found by a test attribute that equals the control format's name. After a
    // control format is renamed it has to be asked for under the new name.
    QDomElement branch(const QString &control) const
    {
        return ZAVXml::searchAttributeNode(mModel->getOutputStylesheet(), "xsl:if", "test", control);
    }
    // Gives "name=select" texts such as "FMT01-ART=substring(FMT01/Data/@rec, 1, 5 )". The blank
    // before the closing bracket is part of what the model writes, so the comparisons contain it
    // too.
    QStringList variables(const QString &control) const
    {
        QStringList list;
        for (const QDomElement &v : ZAVXml::getDirectChildElements(branch(control), "xsl:variable"))
            list << v.attribute("name") + "=" + v.attribute("select");
        return list;
    }
    // A function bound to the indicator; a subfile format's next-change function exists from
    // the start and is bound through the model.
    // The branch's entries in order, the guards aside: a run puts its format's guard first.
    QStringList entries(const QString &control) const
    {
        QStringList guards;
        QStringList rest;
        for (QDomElement e = branch(control).firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            (e.tagName() == "xsl:if" ? guards : rest) << save(e);
        // The order of the guards depends on which format was regenerated last, so it is sorted
        // away. All other entries keep their document order, and a variable in the wrong place
        // still fails a comparison.
        guards.sort();
        return guards + rest;
    }
    // An existing function of that kind is rebound in place, otherwise a new one is added as the
    // first row. Both ways use kEdit, so the hooks run and, with an undo stack set, steps are
    // recorded. The subfile format is fixed to SFL01.
    R *addFunction(R *format, const QString &kind, const QString &indicator)
    {
        if (auto *existing = qobject_cast<R *>(ZAVTreeRecordModel::findValueInFormat(kind, format))) {
            // Read, changed and written back as a whole, so that the kind and the other members of
            // the function keep their values.
            FunctionVariable variable = qvariant_cast<FunctionVariable>(existing->data(R::TypeColumn, Qt::EditRole));
            variable.state = FunctionVariable::IndicatorState;
            variable.name = indicator;
            mModel->setData(existing, R::TypeColumn, QVariant::fromValue(variable), Qt::EditRole, kEdit);
            return existing;
        }
        return mModel->addRecordValue(format, 0, R::Function,
                                      {{"Name", kind}, {"FunctionSFLFormat", "SFL01"}, {"FunctionIndicator", indicator}},
                                      kEdit);
    }

    QTemporaryDir mLogs;
    // Plays the installation folder: the model reads templateXmlFormat.xml and
    // defaultFormatValues.xml from it.
    QTemporaryDir mFolder;
    QDomDocument mDocument;
    // Records the titles and texts of what the user would be shown, and replies from its list of
    // answers in order.
    RecordingPrompt mPrompt;
    // Declared last and so destroyed first, before the prompt and the document it points into.
    std::unique_ptr<ZAVTreeRecordModel> mModel;
};

void TestRecordModelHooks::initTestCase()
{
    QVERIFY(mLogs.isValid() && mFolder.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), int(ERROR)}});
    // The folder is static and shared by all models, so it is set once here and emptied again at
    // the end.
    ZAVTreeRecordModel::setInstallationFolder(mFolder.path());
}

void TestRecordModelHooks::cleanupTestCase()
{
    ZAVTreeRecordModel::setInstallationFolder(QString());
    LogModule::deInit(true);
}

// Writes the template anew for each test, because one of them replaces it with its own. The prompt
// is replaced as well, which drops recorded texts and unused answers.
void TestRecordModelHooks::init()
{
    QFile file(mFolder.filePath("templateXmlFormat.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kTemplate);
    file.close();
    mPrompt = RecordingPrompt();
    build();
}

// Drops the model between tests. Whatever a test lent to it, such as an undo stack on the test's
// own stack frame, must have been taken back by then.
void TestRecordModelHooks::cleanup()
{
    mModel.reset();
}

// Parses the display again and replaces the model. Tests also call it midway to start over; item
// pointers, signal spies and veto connections made before the call belong to the old model and
// must be fetched or made again.
void TestRecordModelHooks::build()
{
    // The namespace is needed because the output stylesheet is run through a real XSLT engine in
    // two tests.
    QVERIFY(mDocument.setContent(
        QByteArray(kDisplay).replace("XSLT-NAMESPACE", QByteArray("http:") + "//www.w3.org/1999/XSL/Transform")));
    mModel.reset(new ZAVTreeRecordModel);
    mModel->setPrompt(&mPrompt);
    QDomElement records = mDocument.documentElement().firstChildElement("Records");
    mModel->getRootItem()->setDomElement(records);
    // Both sub-displays are loaded although one is shown, since several tests check that work for
    // one leaves the other alone.
    QVERIFY(R::buildSubDisplayItem(mModel->getRootItem(), records, "MAIN"));
    QVERIFY(R::buildSubDisplayItem(mModel->getRootItem(), records, "POPUP"));
    mModel->showSubDisplay("MAIN");
    // The text above has no guards or variables. The sizes are set on the items and the structure
    // is then generated per format, so that each test starts with finished entries: ART at
    // position 1 with length 5, QTY at 6 with length 3.
    for (const char *format : {"CTL01", "SFL01", "FMT01"}) {
        for (ZAVTreeItem *value : mModel->findRecordItem(format)->getChildItems())
            value->setData(R::SizeColumn, value->getDomElement().attribute("size").toInt(), Qt::EditRole);
        ZAVTreeItem *f = mModel->findRecordItem(format);
        mModel->updateXslRecordStructure(mModel->index(f, 0), f);
    }
}

// --- before-hooks ------------------------------------------------------------------------------

void TestRecordModelHooks::formatNames_data()
{
    // The two flags are independent: accepted says whether the name is taken, told whether the
    // user sees a message. Both false means a silent refusal.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("told");
    QTest::newRow("letters, digits and underscore") << "FMT_1" << true << false;
    // Ten characters is the limit: this name just fits, the next row with eleven does not.
    QTest::newRow("ten characters") << "ABCDEFGHIJ" << true << false;
    QTest::newRow("eleven characters") << "ABCDEFGHIJK" << false << true;
    QTest::newRow("a leading digit") << "1FMT" << false << true;
    QTest::newRow("a hyphen") << "FMT-1" << false << true;
    // The item's own name rules refuse it before the model asks.
    QTest::newRow("a quote") << "FMT'1" << false << false;
    QTest::newRow("a name in use") << "SFL01" << false << false;
}

// Renames FMT01 once per row. A refusal must leave both the name and the generated variables as
// they were; an accepted name must reach every variable.
void TestRecordModelHooks::formatNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(bool, told);
    R *format = item("FMT01");
    mModel->setData(format, 0, name, Qt::EditRole, kEdit);
    QCOMPARE(format->getName(), accepted ? name : QStringLiteral("FMT01"));
    QCOMPARE(mPrompt.titles.contains("Invalid Input"), told);
    if (told) {
        QCOMPARE(mPrompt.texts.first(),
                 QStringLiteral("The name you entered (%1) is invalid. Please choose another.").arg(name));
        // The format keeps its guard and variables.
        QVERIFY(variables("CTL01").contains("FMT01-ART=substring(FMT01/Data/@rec, 1, 5 )"));
    } else if (!accepted) {
        QVERIFY(variables("CTL01").contains("FMT01-ART=substring(FMT01/Data/@rec, 1, 5 )"));
        // Refused by the item or as a duplicate: the user gets no message at all, not even a
        // warning.
        QVERIFY(mPrompt.titles.isEmpty());
    } else {
        // The screen's own reference to FMT01-ART is left: the user is warned of it.
        QCOMPARE(mPrompt.titles, QStringList({"Warning"}));
        QVERIFY2(mPrompt.texts.first().contains("select='$FMT01-ART'"), qPrintable(mPrompt.texts.first()));
        // With FMT_1 the entry reads "FMT_1-ART=substring(FMT_1/Data/@rec, 1, 5 )": the name
        // changes on both sides, the position and length do not.
        QVERIFY2(variables("CTL01").contains(name + "-ART=substring(" + name + "/Data/@rec, 1, 5 )"),
                 qPrintable(variables("CTL01").join('\n')));
        // Searching the joined text finds the old name in a select as well as in a variable's
        // name.
        QVERIFY(!variables("CTL01").join(' ').contains("FMT01"));
    }
}

// Renames a sub-display from both sides. An edit in the record model changes the input stylesheet
// and is announced; a rename that arrives through the slot is followed without an announcement, so
// the two models do not answer each other in turn.
void TestRecordModelHooks::subDisplayRename()
{
    QSignalSpy renamed(mModel.get(), &ZAVTreeRecordModel::signalRenameSubdisplay);
    R *main = mModel->findSubDisplayItem("MAIN");
    // DOM elements are handles to shared nodes, so this one shows the later changes without being
    // fetched again.
    const QDomElement input = mModel->getInputStylesheet();
    // A name that could break the stylesheets is refused.
    mModel->setData(main, 0, "MA'IN", Qt::EditRole, kEdit);
    QCOMPARE(renamed.count(), 0);
    QVERIFY(!ZAVXml::searchAttributeNode(input, "DataIn", "Name", "MAIN").isNull());

    mModel->setData(main, 0, "SHOP", Qt::EditRole, kEdit);
    QCOMPARE(renamed.count(), 1);
    // The old name comes first, then the new one.
    QCOMPARE(renamed.first(), QVariantList({"MAIN", "SHOP"}));
    QVERIFY(!ZAVXml::searchAttributeNode(input, "DataIn", "Name", "SHOP").isNull());
    QVERIFY(ZAVXml::searchAttributeNode(input, "DataIn", "Name", "MAIN").isNull());

    // From the object model: the item follows, nothing is recorded or announced.
    mModel->slotRenameSubdisplay("SHOP", "STORE");
    QVERIFY(mModel->findSubDisplayItem("STORE"));
    // The slot applies the same rule against markup characters as the edit: STORE stays.
    mModel->slotRenameSubdisplay("STORE", "ST<RE");
    QVERIFY(mModel->findSubDisplayItem("STORE"));
    QCOMPARE(renamed.count(), 1);
}

// Removing a format takes its fields one by one first and then the format. A replay from undo or
// redo must skip that, because the fields' removals are steps of their own on the stack.
void TestRecordModelHooks::formatRemovedWithItsValues()
{
    R *format = item("FMT01");
    addFunction(format, "SFLDSP", "ART");
    QSignalSpy removed(mModel.get(), &ZAVTreeModel::itemRemoved);
    QVERIFY(mModel->removeItem(format, kEdit));
    // The three fields first, then the format with its function below it.
    QCOMPARE(removed.count(), 4);
    // The removed item is still alive and can be read; it has merely lost its parent.
    QCOMPARE(removed.last().first().value<ZAVTreeItem *>(), format);
    QVERIFY(!format->parentItem());
    QCOMPARE(names(ZAVTreeRecordModel::filterRecordChildren(format, R::RecordType())), QStringList({"SFLDSP (SFL01)"}));
    // A warning may come but need not; any other title, such as a question to the user, would
    // fail.
    QVERIFY(mPrompt.titles.isEmpty() || mPrompt.titles == QStringList({"Warning"}));
    // Its entries are gone from both stylesheets.
    QCOMPARE(variables("CTL01").filter("FMT01").size(), 0);
    // The guard's test contains the format's level-check identifier. It can still be read from the
    // removed format's element.
    QVERIFY(ZAVXml::searchAttributeNode(mModel->getOutputStylesheet(), "xsl:if", "test",
                                        "FMT01 and FMT01/@LVLCHK != '" + format->getDomElement().attribute("LVLCHK") + "'")
                .isNull());
    QCOMPARE(mModel->getInputStylesheet().elementsByTagName("FMT01").size(), 0);

    // A replay from undo or redo does not take the values one by one.
    build();
    // The earlier pointer belonged to the model that build() has just replaced.
    format = item("FMT01");
    QVERIFY(mModel->removeItem(format, kEdit | ZAVTreeModel::FromUndoRedo));
    // All three fields are still below the format, ready to be handled by their own undo steps.
    QCOMPARE(format->childCount(), 3);
}

// Three stages decide on a removal: a connected listener can forbid it, then the user is asked if
// functions use the value, and a removal that is part of a larger one skips the question.
void TestRecordModelHooks::vetoAndConfirmation()
{
    R *display = addFunction(item("CTL01"), "SFLDSP", "IN30");
    R *clear = addFunction(item("CTL01"), "SFLCLR", "IN30");
    QVERIFY(display && clear);
    QString vetoed;
    // The listener answers through the allow reference. It compares with a captured variable, so
    // the test changes what is forbidden by assigning another text; an empty text forbids nothing.
    mModel->connectRemovalVeto(this, [&vetoed](QString assignment, QString, QString, bool &allow,
                                               ZAVTreeModel::ActionOptions) {
        if (assignment == vetoed)
            allow = false;
    });
    // Values are addressed as "{$FORMAT-VALUE}", the form in which the object model refers to
    // them.
    vetoed = "{$SFL01-ITEM}";
    QVERIFY(!mModel->removeItem(item("SFL01", "ITEM"), kEdit));
    QVERIFY(item("SFL01", "ITEM"));
    // A forbidden removal ends before the user is bothered.
    QVERIFY(mPrompt.titles.isEmpty());

    // Two functions use IN30: the user is asked, No keeps it.
    mPrompt.answers = {QMessageBox::No, QMessageBox::Yes};
    QVERIFY(!mModel->removeItem(item("CTL01", "IN30"), kEdit));
    QVERIFY(item("CTL01", "IN30"));
    QCOMPARE(mPrompt.titles, QStringList({"Really delete?"}));
    const QString text = mPrompt.texts.first();
    QVERIFY2(text.startsWith("The item {$CTL01-IN30} is in use with 2 functions:\n"), qPrintable(text));
    // Each function in use has a line of its own, so both must follow a line break; their order is
    // left open.
    QVERIFY2(text.contains("\nCTL01-SFLDSP") && text.contains("\nCTL01-SFLCLR") && text.endsWith("\nReally delete?"),
             qPrintable(text));
    QVERIFY(mModel->removeItem(item("CTL01", "IN30"), kEdit));
    QVERIFY(!item("CTL01", "IN30"));

    // Part of a larger removal: nobody is asked.
    build();
    addFunction(item("SFL01"), "SFLNXTCHG", "IN31");
    // Forgets whatever was recorded so far, so that the last check speaks of this removal alone.
    mPrompt = RecordingPrompt();
    mModel->removeItem(item("SFL01", "IN31"), kEdit | ZAVTreeModel::PartOfRemoval);
    QVERIFY(!item("SFL01", "IN31"));
    QVERIFY(!mPrompt.titles.contains("Really delete?"));
}

// Requests come as a list of assignments. Forbidden and unknown ones are passed over and the rest
// are still removed, with one signal for the whole list. When a format runs out of fields the user
// is asked whether it should go too.
void TestRecordModelHooks::deleteRequests()
{
    QString vetoed = "{$FMT01-QTY}";
    mModel->connectRemovalVeto(this, [&vetoed](QString assignment, QString, QString, bool &allow,
                                               ZAVTreeModel::ActionOptions) {
        if (assignment == vetoed)
            allow = false;
    });
    QSignalSpy indexes(mModel.get(), &ZAVTreeRecordModel::signalRemovedIndexes);
    // Taken before the removal; afterwards they serve just for their stored row numbers.
    const QModelIndex art = mModel->index(item("FMT01", "ART"), 0);
    const QModelIndex note = mModel->index(item("FMT01", "NOTE"), 0);
    // The list mixes two that can go, a forbidden one between them, and one naming a format that
    // does not exist.
    mModel->slotDeleteItems({"{$FMT01-ART}", "{$FMT01-QTY}", "{$FMT01-NOTE}", "{$NOPE-X}"});
    QCOMPARE(indexes.count(), 1);
    // The refused one in the middle is not reported.
    const QModelIndexList reported = indexes.first().first().value<QModelIndexList>();
    QCOMPARE(reported.size(), 2);
    QCOMPARE(reported.at(0).row(), art.row());
    // The rows are those at the moment of each removal: ART, QTY and NOTE sit at 0, 1 and 2, so
    // the report says 0 for ART and 1 for NOTE.
    QCOMPARE(reported.at(1).row(), note.row() - 1); // its row once ART had gone
    QCOMPARE(names(ZAVTreeRecordModel::filterRecordChildren(item("FMT01"), R::RecordType())), QStringList({"QTY"}));
    QVERIFY(mPrompt.titles.isEmpty());

    // The last field goes: one question for the format; Cancel keeps it, Ok removes it.
    vetoed.clear();
    // Cancel keeps the format although its last field is gone, which leaves it empty.
    mPrompt.answers = {QMessageBox::Cancel};
    mModel->slotDeleteItems({"{$FMT01-QTY}"});
    QCOMPARE(mPrompt.texts.filter("There are no fields left for format FMT01.").size(), 1);
    // The question in the text, what it asks in the informative text.
    QCOMPARE(mPrompt.texts.last(), QStringLiteral("There are no fields left for format FMT01."));
    QCOMPARE(mPrompt.informativeTexts, QStringList{QStringLiteral("Do you want to delete the format?")});
    QVERIFY(item("FMT01"));
    // Starts over with all three fields and without the listener, which was connected to the old
    // model.
    build();
    mPrompt = RecordingPrompt();
    mPrompt.answers = {QMessageBox::Ok};
    mModel->slotDeleteItems({"{$FMT01-ART}", "{$FMT01-QTY}", "{$FMT01-NOTE}"});
    // Three fields go in a single request, but the question comes once, after the last.
    QCOMPARE(mPrompt.texts.filter("There are no fields left for format FMT01.").size(), 1);
    QVERIFY(!item("FMT01"));

    // A read-only model takes no requests.
    build();
    mModel->setReadOnly(true);
    mModel->slotDeleteItems({"{$FMT01-ART}"});
    QVERIFY(item("FMT01", "ART"));
}

// Qt's message box shows the question's two parts as its text and its informative text.
void TestRecordModelHooks::questionWithDetailsShowsBothParts()
{
    QString text;
    QString informative;
    // Answered as soon as the box shows.
    std::function<void()> answerBox = [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                text = box->text();
                informative = box->informativeText();
                box->button(QMessageBox::Cancel)->click();
                return;
            }
        }
        // The box is not up yet; look again in 10 ms. Polling ends with the return after the
        // click.
        QTimer::singleShot(10, this, answerBox);
    };
    // Has to be queued before the blocking call.
    QTimer::singleShot(0, this, answerBox);
    const QMessageBox::StandardButton answer = ZAVTreePrompt::messageBoxes()->questionWithDetails(
        QString(), QStringLiteral("There are no fields left for format FMT01."),
        QStringLiteral("Do you want to delete the format?"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // Cancel is what was clicked, not the Ok passed as the last argument, so the result must come
    // from the click.
    QCOMPARE(answer, QMessageBox::Cancel);
    QCOMPARE(text, QStringLiteral("There are no fields left for format FMT01."));
    QCOMPARE(informative, QStringLiteral("Do you want to delete the format?"));
}

// Removes the input blocks of POPUP's control format. There are two with CTL02, one in the
// template and one beside the stylesheet's root; both must go, while the single CTL01 block stays.
void TestRecordModelHooks::controlBlocks()
{
    mModel->removeControlBlocks(mModel->findSubDisplayItem("POPUP"));
    const QDomElement input = mModel->getInputStylesheet();
    QCOMPARE(ZAVXml::getElementsByAttributeValue(input, "xsl:if", "test", QString("CTL02")).size(), 0);
    QCOMPARE(ZAVXml::getElementsByAttributeValue(input, "xsl:if", "test", QString("CTL01")).size(), 1);
}

// --- after-hooks -------------------------------------------------------------------------------

void TestRecordModelHooks::insertingFormatsAndFields()
{
    // MAIN is shown; the new format's parts go to its own sub-display, POPUP.
    R *added = mModel->addFormat(mModel->findSubDisplayItem("POPUP"), "FMT05", R::Format, kEdit);
    QVERIFY(added);
    // The part was copied out of the template's own xsl:if into the branch of POPUP's control
    // format CTL02, with the format's name filled in.
    QCOMPARE(ZAVXml::getDirectChildElements(branch("CTL02"), "Part").size(), 1);
    QCOMPARE(branch("CTL02").firstChildElement("Part").attribute("of"), QStringLiteral("FMT05"));
    const QDomElement popupIn =
        ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "DataIn", "Name", "POPUP");
    // The input side is placed by the DataIn of the same name: Added joins the existing POPUP
    // element.
    QCOMPARE(popupIn.firstChildElement("Added").attribute("of"), QStringLiteral("FMT05"));
    QCOMPARE(ZAVXml::getDirectChildElements(branch("CTL01"), "Part").size(), 0);
    // Its guard in its own branch.
    QVERIFY(branch("CTL02").firstChildElement().attribute("test").startsWith("FMT05 and FMT05/@LVLCHK"));

    // A field: positions and variables follow.
    R *field = mModel->addRecordValue(item("FMT01"), 0, R::Variable,
                                      {{"Name", "FIRST"}, {"Size", "2"}, {"IOType", "O"}, {"Type", "A"}}, kEdit);
    QVERIFY(field);
    // The new field is the first row with size 2 and takes places 1 and 2, which moves ART from 1
    // to 1 + 2 = 3. The element's posOut and the variable's substring must agree.
    QCOMPARE(field->getDomElement().attribute("posOut"), QStringLiteral("1"));
    QCOMPARE(item("FMT01", "ART")->getDomElement().attribute("posOut"), QStringLiteral("3"));
    QVERIFY2(variables("CTL01").contains("FMT01-FIRST=substring(FMT01/Data/@rec, 1, 2 )"),
             qPrintable(variables("CTL01").join('\n')));
    QVERIFY(variables("CTL01").contains("FMT01-ART=substring(FMT01/Data/@rec, 3, 5 )"));
}

// A rename changes the variable's name, a new size moves the fields behind it. The result is then
// proved by running the stylesheet on a host record.
void TestRecordModelHooks::renamingAndChangingFields()
{
    QSignalSpy changed(mModel.get(), &ZAVTreeRecordModel::signalRecordValueChanged);
    R *art = item("FMT01", "ART");
    QVERIFY(mModel->setData(art, 0, "ARTNO", Qt::EditRole, kEdit));
    QCOMPARE(changed.count(), 1);
    // The signal names the value by its old assignment, since that is what a listener has to look
    // for.
    QCOMPARE(changed.first().first().toString(), QStringLiteral("{$FMT01-ART}"));
    QVERIFY(variables("CTL01").contains("FMT01-ARTNO=substring(FMT01/Data/@rec, 1, 5 )"));
    // The equals sign matters: FMT01-ART alone would also match FMT01-ARTNO.
    QVERIFY(!variables("CTL01").join(' ').contains("FMT01-ART="));

    QVERIFY(mModel->setData(art, R::SizeColumn, 7, Qt::EditRole, kEdit));
    // QTY starts right behind ART: 1 + 7 = 8, with its own length of 3 unchanged.
    QVERIFY(variables("CTL01").contains("FMT01-QTY=substring(FMT01/Data/@rec, 8, 3 )"));

    // End to end: the screen reads the host record at the new places (the screen's own
    // reference to the field is the object model's business).
    QDomElement art2 = ZAVXml::getFirstNamedElement(branch("CTL01"), "xsl:value-of");
    art2.setAttribute("select", "$FMT01-ARTNO");
    const QString level = item("FMT01")->getDomElement().attribute("LVLCHK");
    QString sheet;
    QTextStream stream(&sheet);
    // The model hands out the element that wraps the stylesheet; the engine needs the
    // xsl:stylesheet below it.
    mModel->getOutputStylesheet().firstChildElement().save(stream, -1);
    XSLModule engine;
    QString result;
    QString error;
    // The record has 7 + 3 + 2 = 12 characters: ABCDEFG for ARTNO, 123 for QTY and XY for NOTE.
    // The identifier must be the format's current one or the guard stops the transformation.
    const QString host = QStringLiteral("<ROOT><DataOut><CTL01/><FMT01 LVLCHK=\"%1\"><Data rec=\"ABCDEFG123XY\"/>"
                                        "</FMT01></DataOut></ROOT>")
                             .arg(level);
    QVERIFY2(engine.transform(host, sheet, result, error), qPrintable(error + "\n" + sheet));
    QVERIFY2(result.contains("<Screen><Art>ABCDEFG</Art></Screen>"), qPrintable(result));
    // With a foreign identifier the guard must make the whole transformation fail, not just leave
    // the field empty.
    QVERIFY(!engine.transform(QString(host).replace(level, "0000000000000"), sheet, result, error));
}

// Goes through the three kinds of removal in turn: a field, whose followers move up; a subfile
// format, whose traces in the screen go too; and a sub-display, which leaves the output stylesheet
// alone.
void TestRecordModelHooks::removingFieldsAndFormats()
{
    QSignalSpy valueRemoved(mModel.get(), &ZAVTreeRecordModel::signalRecordValueRemoved);
    QSignalSpy replaced(mModel.get(), &ZAVTreeModel::rootItemReplaced);
    QVERIFY(mModel->removeItem(item("FMT01", "ART"), kEdit));
    QCOMPARE(valueRemoved.count(), 1);
    // With ART's five characters gone QTY moves from 6 to 1.
    QVERIFY(variables("CTL01").contains("FMT01-QTY=substring(FMT01/Data/@rec, 1, 3 )"));
    QVERIFY(!variables("CTL01").join(' ').contains("FMT01-ART"));

    // A subfile format: its table bindings and loops go with it; without item signals neither
    // the root nor the object model hears of it.
    QDomElement screen = branch("CTL01").firstChildElement("Screen");
    // A table bound to the subfile format in the three ways the removal has to undo: the format's
    // name, the row count and the loop over its records.
    QDomElement table = ZAVXml::createElement(screen, "Table");
    table.setAttribute("sflfmt", "SFL01");
    table.setAttribute("rows", "{SFL01/@rows}");
    ZAVXml::createElement(table, "xsl:for-each").setAttribute("select", "SFL01/Record");
    valueRemoved.clear();
    replaced.clear();
    // 0x17 is kEdit without 0x08, so the format's own removal is not signalled.
    QVERIFY(mModel->removeItem(item("SFL01"), Options(0x17)));
    QVERIFY(!item("SFL01"));
    // The table element itself stays in the screen; it loses its two attributes and all its
    // children.
    QVERIFY(!table.hasAttribute("sflfmt") && !table.hasAttribute("rows") && !table.hasChildNodes());
    QCOMPARE(replaced.count(), 0);
    // Only its two values, removed with item signals ahead of it, were announced.
    QCOMPARE(valueRemoved.count(), 2);
    // The pattern is tied to the start, so it finds guards of SFL01 and not other tests that
    // mention it further on.
    QCOMPARE(ZAVXml::getElementsByAttributeValue(mModel->getOutputStylesheet(), "xsl:if", "test",
                                                 QRegExp("^SFL01 and.*"))
                 .size(),
             0);

    // A sub-display: none of the format or value steps; with item signals only the value signal.
    valueRemoved.clear();
    const QString before = save(mModel->getOutputStylesheet());
    QVERIFY(mModel->removeItem(mModel->findSubDisplayItem("POPUP"), kEdit));
    QCOMPARE(valueRemoved.count(), 1);
    // The CTL02 branch is still there: taking it out is the separate job of removeControlBlocks.
    QCOMPARE(save(mModel->getOutputStylesheet()), before);
}

// A function stores its indicator by name, so a rename or removal of the indicator has to be
// carried into it. IN32 with its function is the control: it must come through all steps
// unchanged.
void TestRecordModelHooks::functionsFollowTheirIndicators()
{
    // Takes the first way through addFunction, since SFL01 already has this function; the two on
    // CTL01 are newly added.
    R *next = addFunction(item("SFL01"), "SFLNXTCHG", "IN31");
    R *clear = addFunction(item("CTL01"), "SFLCLR", "IN30");
    R *other = addFunction(item("CTL01"), "SFLDSP", "IN32");
    const auto variable = [](R *function) {
        return qvariant_cast<FunctionVariable>(function->data(R::TypeColumn, Qt::EditRole));
    };
    QCOMPARE(variable(next).name, QStringLiteral("IN31"));
    QVERIFY(mModel->setData(item("SFL01", "IN31"), 0, "IN41", Qt::EditRole, kEdit));
    QVERIFY(mModel->setData(item("CTL01", "IN30"), 0, "IN40", Qt::EditRole, kEdit));
    QCOMPARE(variable(next).name, QStringLiteral("IN41"));
    QCOMPARE(variable(clear).name, QStringLiteral("IN40"));
    QCOMPARE(variable(other).name, QStringLiteral("IN32"));

    // The indicators go: the next-change function is disabled, the clear function loses its
    // name and keeps its state.
    QVERIFY(mModel->removeItem(item("SFL01", "IN41"), kEdit | ZAVTreeModel::PartOfRemoval));
    QVERIFY(mModel->removeItem(item("CTL01", "IN40"), kEdit | ZAVTreeModel::PartOfRemoval));
    QCOMPARE(qvariant_cast<FunctionVariable>(next->columnValue(R::TypeColumn)).state, int(FunctionVariable::Disabled));
    QCOMPARE(qvariant_cast<FunctionVariable>(next->columnValue(R::TypeColumn)).name, QStringLiteral("Disabled"));
    QCOMPARE(qvariant_cast<FunctionVariable>(clear->columnValue(R::TypeColumn)).name, QString());
    QCOMPARE(qvariant_cast<FunctionVariable>(clear->columnValue(R::TypeColumn)).state,
             int(FunctionVariable::IndicatorState));
    QCOMPARE(variable(other).name, QStringLiteral("IN32"));
}

// Removing a format must also remove the conditions in the object model that test its fields. The
// link from the sub-display to the screen object is the way from one model to the other.
void TestRecordModelHooks::formatConditionsRemoved()
{
    QTemporaryDir dir;
    QVERIFY(ObjectFixtures::loadCatalogue(dir));
    ZAVTreeObjectModel objects;
    QDomDocument display;
    ZAVTreeObjectItem *screen = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "SCREEN"}});
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "L1"}}, screen);
    // Puts an xsl:when below the label's element and a condition item below its attribute T, ties
    // the two together and then sets the expression, as the removal works on the item tree as well
    // as on the XML.
    const auto addCondition = [&](const QString &expression) {
        QDomElement choose = ZAVXml::createElement(label->getDomElement(), QStringLiteral("xsl:choose"));
        QDomElement when = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
        when.setAttribute(QStringLiteral("test"), QStringLiteral("0"));
        auto *variant = new A(QStringLiteral("T"), QStringLiteral("T"), QString(), A::StringType);
        objects.appendItem(variant, A::findAttributeByName(label, QStringLiteral("T")));
        variant->setAttributeType(A::AttributeCondition);
        variant->initFromElement(when);
        variant->setData(0, expression, Qt::EditRole);
        return variant;
    };
    A *onFormat = addCondition("($FMT01-ART = '1')");
    // FMT011 begins with FMT01: a search for the bare name would remove this condition too.
    A *onOther = addCondition("($FMT011-ART = '1')");
    // The condition may be deleted or just taken out of the tree. The guarded pointer turns null
    // in the first case, so the check below can accept either.
    QPointer<A> gone(onFormat);
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(screen);
    QVERIFY(mModel->removeItem(item("FMT01"), kEdit));
    QVERIFY(!gone || !gone->parentItem());
    QVERIFY(onOther->parentItem());
    // The object model is local and ends before the record model does, so the link must not stay
    // behind.
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(nullptr);
}

// The name of a control format is written in more places than its own item: the branches in both
// stylesheets, the SFLCTLFMT of its subfile format and its guard. All must change in one edit.
void TestRecordModelHooks::controlFormatRenameReachesTheObjectModel()
{
    QTemporaryDir dir;
    QVERIFY(ObjectFixtures::loadCatalogue(dir));
    ZAVTreeObjectModel objects;
    QDomDocument display;
    ZAVTreeObjectItem *screen = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "SCREEN"}});
    QSignalSpy modes(&objects, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(screen);
    QSignalSpy changed(mModel.get(), &ZAVTreeRecordModel::signalRecordValueChanged);

    QVERIFY(mModel->setData(item("CTL01"), 0, "CTL05", Qt::EditRole, kEdit));
    // Both branches, the subfile format and the guard follow; the old guard is gone.
    QVERIFY(!branch("CTL05").isNull());
    QVERIFY(!ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:if", "test", "CTL05").isNull());
    QCOMPARE(item("SFL01")->getDomElement().attribute("SFLCTLFMT"), QStringLiteral("CTL05"));
    QVERIFY(branch("CTL05").firstChildElement().attribute("test").startsWith("CTL05 and CTL05/@LVLCHK"));
    QCOMPARE(ZAVXml::getElementsByAttributeValue(mModel->getOutputStylesheet(), "xsl:if", "test",
                                                 QRegExp("^CTL01 and.*"))
                 .size(),
             0);
    // Each value of the format is announced under its old assignment; the object model
    // rebuilds its modes.
    QStringList announced;
    for (const QList<QVariant> &arguments : qAsConst(changed))
        announced << arguments.first().toString();
    // One announcement per indicator, in row order and under the old name, so that listeners can
    // still find their references.
    QCOMPARE(announced, QStringList({"{$CTL01-IN30}", "{$CTL01-IN32}"}));
    // The modes are rebuilt once for the format, not once for each of its two values.
    QCOMPARE(modes.count(), 1);
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(nullptr);
}

// An edit's consequences in the stylesheet and in the function must be undone and redone along
// with it. The entries are compared as text before the edits, after them and after each direction.
void TestRecordModelHooks::undoAndRedoOfAFieldRename()
{
    QUndoStack stack;
    mModel->setUndoStack(&stack);
    R *function = addFunction(item("SFL01"), "SFLNXTCHG", "IN31");
    // Drops the steps made by binding the function, so that undoing goes back to that point and no
    // further.
    stack.clear();
    const QStringList before = entries("CTL01");
    QVERIFY(mModel->setData(item("FMT01", "QTY"), 0, "AMOUNT", Qt::EditRole, kEdit));
    QVERIFY(mModel->setData(item("SFL01", "IN31"), 0, "IN41", Qt::EditRole, kEdit));
    const QStringList after = entries("CTL01");
    QVERIFY(variables("CTL01").contains("FMT01-AMOUNT=substring(FMT01/Data/@rec, 6, 3 )"));
    // Each rename is a single step, although the second one also changes the function bound to
    // IN31.
    QCOMPARE(stack.count(), 2);
    stack.undo();
    stack.undo();
    QCOMPARE(entries("CTL01"), before);
    QCOMPARE(qvariant_cast<FunctionVariable>(function->data(R::TypeColumn, Qt::EditRole)).name, QStringLiteral("IN31"));
    stack.redo();
    stack.redo();
    QCOMPARE(entries("CTL01"), after);
    QCOMPARE(qvariant_cast<FunctionVariable>(function->data(R::TypeColumn, Qt::EditRole)).name, QStringLiteral("IN41"));
    // The stack is local while the model lives on until cleanup(), so it has to be detached here.
    mModel->setUndoStack(nullptr);
}

// Undoes and redoes all steps of a removal. The same item object returns to the tree, so the
// pointer taken at the start can be used throughout.
void TestRecordModelHooks::undoAndRedoOfAFormatRemoval()
{
    QUndoStack stack;
    mModel->setUndoStack(&stack);
    R *format = item("FMT01");
    const QStringList before = entries("CTL01");
    QVERIFY(mModel->removeItem(format, kEdit));
    QVERIFY(!format->parentItem());
    QCOMPARE(variables("CTL01").filter("FMT01").size(), 0);
    // Back step by step: the format, then its values, each regenerating the format's entries.
    while (stack.canUndo())
        stack.undo();
    QCOMPARE(format->parentItem(), mModel->findSubDisplayItem("MAIN"));
    QCOMPARE(names(ZAVTreeRecordModel::filterRecordChildren(format, R::RecordType())),
             QStringList({"ART", "QTY", "NOTE"}));
    // Equal text means that names, positions and the level check in the guard are all back, not
    // just the number of entries.
    QCOMPARE(entries("CTL01"), before);
    while (stack.canRedo())
        stack.redo();
    QVERIFY(!format->parentItem());
    QCOMPARE(variables("CTL01").filter("FMT01").size(), 0);
    mModel->setUndoStack(nullptr);
}

// Adding a format with all its values regenerates the entries in one go; adding the values singly
// does it for every value. Both ways must end in exactly the same two stylesheets.
void TestRecordModelHooks::bulkAdditionEqualsOneRunPerValue()
{
    QDomDocument defaults;
    // The Skipped element has a tag that makes no value and is passed over without failing the
    // rest.
    QVERIFY(defaults.setContent(QByteArray("<xhtml><Variable Name=\"A\" Size=\"3\" IOType=\"B\" Type=\"A\"/>"
                                           "<Indicator Name=\"IN05\" IOType=\"O\"/><Skipped Name=\"X\"/>"
                                           "<Variable Name=\"B\" Size=\"4\" IOType=\"O\" Type=\"N\"/></xhtml>")));
    QVERIFY(mModel->addFormatWithValues("MAIN", "FMT07", R::Format, defaults, kEdit));
    const QString bulk = save(mModel->getOutputStylesheet()) + save(mModel->getInputStylesheet());
    // The indicator comes before the variables, although it was listed after A.
    QCOMPARE(names(ZAVTreeRecordModel::filterRecordChildren(item("FMT07"), R::RecordType())),
             QStringList({"IN05", "A", "B"}));

    // Starts the second way from the same state; the text of the first way was saved above and
    // does not depend on the old model.
    build();
    R *format = mModel->addFormat(mModel->findSubDisplayItem("MAIN"), "FMT07", R::Format, kEdit);
    // The child count as the row means at the end, behind whatever the format already holds.
    mModel->addRecordValue(format, format->childCount(), R::Variable,
                           {{"Name", "A"}, {"Size", "3"}, {"IOType", "B"}, {"Type", "A"}}, kEdit);
    mModel->addRecordValue(format, format->childCount(), R::Indicator, {{"Name", "IN05"}, {"IOType", "O"}}, kEdit);
    mModel->addRecordValue(format, format->childCount(), R::Variable,
                           {{"Name", "B"}, {"Size", "4"}, {"IOType", "O"}, {"Type", "N"}}, kEdit);
    QCOMPARE(save(mModel->getOutputStylesheet()) + save(mModel->getInputStylesheet()), bulk);
}

// Runs a format added from the template through the engine: its part must be in the screen, its
// field must be read from the right place, and its guard must refuse a wrong level check.
void TestRecordModelHooks::newFormatFromTheTemplateTransforms()
{
    // A template whose screen part shows the new format's NAME field.
    QFile file(mFolder.filePath("templateXmlFormat.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Template><SUBDISPLAY_FMT_FROM_TC><xsl:if test=\"#FMTXX#\"><DataIn Name=\"#SubDisplayXX#\"/></xsl:if>"
               "</SUBDISPLAY_FMT_FROM_TC><SUBDISPLAY_FMT_TO_TC><xsl:if test=\"#FMTXX#\"><Out fmt=\"#FMTXX#\">"
               "<xsl:value-of select=\"$#FMTXX#-NAME\"/></Out></xsl:if></SUBDISPLAY_FMT_TO_TC></Template>");
    file.close();
    QDomDocument defaults;
    QVERIFY(defaults.setContent(QByteArray("<xhtml><Variable Name=\"CODE\" Size=\"2\" IOType=\"O\" Type=\"N\"/>"
                                           "<Variable Name=\"NAME\" Size=\"5\" IOType=\"B\" Type=\"A\"/></xhtml>")));
    QVERIFY(mModel->addFormatWithValues("MAIN", "FMT07", R::Format, defaults, kEdit));

    const QString level = item("FMT07")->getDomElement().attribute("LVLCHK");
    QVERIFY(!level.isEmpty());
    QString sheet;
    QTextStream stream(&sheet);
    mModel->getOutputStylesheet().firstChildElement().save(stream, -1);
    // In 42HELLO the first two characters are CODE and the next five NAME. FMT01 carries no LVLCHK
    // here and still passes: in XPath a comparison with a missing attribute is false, even with
    // "not equal".
    const QString host = QStringLiteral("<ROOT><DataOut><CTL01/><FMT01><Data rec=\"ABCDE123XY\"/></FMT01>"
                                        "<FMT07 LVLCHK=\"%1\"><Data rec=\"42HELLO\"/></FMT07></DataOut></ROOT>")
                             .arg(level);
    XSLModule engine;
    QString result;
    QString error;
    QVERIFY2(engine.transform(host, sheet, result, error), qPrintable(error + "\n" + sheet));
    // The new part stands in front of the existing screen in the output.
    QVERIFY2(result.contains("<Out fmt=\"FMT07\">HELLO</Out><Screen><Art>ABCDE</Art></Screen>"), qPrintable(result));
    QVERIFY(!engine.transform(QString(host).replace(level, "0000000000000"), sheet, result, error));
    QVERIFY2(error.contains("FMT07 Level-Check-ID is wrong"), qPrintable(error));
    // The input side got the new format's record with its input field.
    const QDomElement record = ZAVXml::getFirstNamedElement(mModel->getInputStylesheet(), "FMT07");
    QVERIFY(!record.isNull());
    // NAME has ioType B and can be entered, so the input side tests whether it was sent.
    QVERIFY(!ZAVXml::searchAttributeNode(record, "xsl:when", "test", "boolean(NAME)").isNull());
}

// --- default subfile format ----------------------------------------------------------------------

void TestRecordModelHooks::defaultSubfileFormat()
{
    // Lists the values of the new format. Its Other element is there to show that an unknown tag
    // is passed over.
    QFile file(mFolder.filePath("defaultFormatValues.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Defaults><SubFileFormat><Variable Name=\"OPT\" Size=\"1\" IOType=\"B\" Type=\"A\"/>"
               "<Other Name=\"NO\"/><DspAttr Name=\"DA1\"/><Variable Name=\"TEXT\" Size=\"30\" IOType=\"O\" Type=\"A\"/>"
               "</SubFileFormat></Defaults>");
    file.close();
    // IN91 is taken: the display indicator gets the next free name.
    QVERIFY(mModel->addRecordValue(item("CTL01"), 0, R::Indicator, {{"Name", "IN91"}, {"IOType", "O"}}, kEdit));
    mPrompt = RecordingPrompt();

    // With a null sub-display the model takes the one shown, which is MAIN.
    QVERIFY(mModel->addDefaultSubfileFormat(nullptr));
    // Removed at once, because the next test relies on the file not being there.
    QVERIFY(QFile::remove(file.fileName()));
    // FMT01 is taken, so the new format becomes FMT02.
    R *format = item("FMT02");
    QVERIFY(format);
    // The mask compares these two flags and ignores others that the item may carry.
    QCOMPARE(format->getRecordType() & (R::Format | R::Sfl), R::RecordType(R::Format | R::Sfl));
    QCOMPARE(format->parentItem(), mModel->findSubDisplayItem("MAIN"));
    QStringList values;
    for (R *child : ZAVTreeRecordModel::filterRecordChildren(format, R::RecordType())) {
        if (!(child->getRecordType() & R::Function))
            values << child->getName();
    }
    // Functions are left out here and checked by themselves below, since they come from the model
    // and not from the file.
    QCOMPARE(values, QStringList({"OPT", "DA1", "TEXT"}));
    const auto variable = [](R *function) {
        return qvariant_cast<FunctionVariable>(function->data(R::TypeColumn, Qt::EditRole));
    };
    const QList<R *> formatFunctions = mModel->getFormatValues("FMT02", R::Function);
    QCOMPARE(formatFunctions.size(), 2);
    R *sendMode = nullptr;
    R *nextChange = nullptr;
    for (R *f : formatFunctions) {
        if (variable(f).kind == FunctionVariable::SendMode)
            sendMode = f;
        if (variable(f).kind == FunctionVariable::SflNxtChg)
            nextChange = f;
    }
    QVERIFY(sendMode && nextChange);
    QCOMPARE(variable(sendMode).state, int(FunctionVariable::DefaultState));
    QCOMPARE(variable(nextChange).name, QStringLiteral("IN04"));

    // IN91 was taken beforehand, so IN92 was made in its place; both new indicators belong to the
    // control format, not to the subfile format.
    QVERIFY(item("CTL01", "IN92"));
    QVERIFY(item("CTL01", "IN95"));
    QStringList controlFunctions;
    for (R *f : mModel->getFormatValues("CTL01", R::Function))
        controlFunctions << QString::number(variable(f).kind) + ":" + variable(f).name;
    // Sorted, so that the check is on the pairs of kind and indicator and not on the order in
    // which they were added.
    controlFunctions.sort();
    QCOMPARE(controlFunctions, QStringList({"2:IN92", "3:IN95"}));
    QVERIFY(mPrompt.titles.isEmpty());
}

// Two reasons to refuse: no defaults file, and a sub-display without a control format. In either
// case the call returns false and must not leave a half-made format behind.
void TestRecordModelHooks::defaultSubfileFormatRefused()
{
    // Without the defaults file nothing is added.
    const QString before = mDocument.toString();
    QVERIFY(!mModel->addDefaultSubfileFormat(nullptr));
    QCOMPARE(mDocument.toString(), before);
    // A sub-display without control format gets none.
    QFile file(mFolder.filePath("defaultFormatValues.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An empty but present list of defaults, so that the missing control format is the reason for
    // the second refusal.
    file.write("<Defaults><SubFileFormat/></Defaults>");
    file.close();
    R *popup = mModel->findSubDisplayItem("POPUP");
    // Takes away the one control format POPUP has, using a smaller set of option bits than kEdit.
    QVERIFY(mModel->removeItem(item("CTL02"), Options(0x06)));
    QVERIFY(!mModel->addDefaultSubfileFormat(popup));
    QVERIFY(ZAVTreeRecordModel::filterRecordChildren(popup, R::Format).isEmpty());
    QVERIFY(QFile::remove(file.fileName()));
}

QTEST_MAIN(TestRecordModelHooks)
#include "tst_recordmodelhooks.moc"
