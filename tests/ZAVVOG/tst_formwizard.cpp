// The form wizard: its pages, the table of names read from a template's parameter list, the
// editors of new names, the Finish button's state, and the renaming of the template.

#include "formwizard.h"
#include "formwizarddelegate.h"
#include "formwizardreplacepage.h"
#include "formwizardstringtester.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <QValidator>
#include <QtTest>

namespace {

// The arguments go in as raw markup, so this suits only names that need no escaping; hostileNames
// builds its document through the DOM instead. Passing both to one arg call fills the places in a
// single pass, so a "%2" inside the parameters would stay as it is.
QString templateText(const QString &parameters, const QString &objects)
{
    return QStringLiteral("<Paste><ParameterList>%1</ParameterList><ObjectList>%2</ObjectList></Paste>")
        .arg(parameters, objects);
}

// item returns null for a cell that was never set, so each row needs an item in the asked column.
// The page has to create one even where the template gives no value.
QStringList column(const QStandardItemModel *model, int c)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->item(row, c)->text();
    return texts;
}

} // namespace

// Each test builds its own document and page, so the tests do not depend on each other's renames.
// Only the log folder is shared.
class TstFormWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages();
    void tableOfNames();
    void choiceEditor();
    void freeNameEditor();
    void blockedWhileTyping();
    void finishRenamesInTableOrder();
    void hostileNames_data();
    void hostileNames();
    void everyXmlNameIsAName_data();
    void everyXmlNameIsAName();
    void refusedRenameIsLogged();
    void runThroughTheSeam();

private:
    // Returns an empty text if the log could not be flushed, so a following contains check fails
    // rather than passes.
    QString logText();

    // Entries of earlier tests stay in this folder, so a check needs a text that only its own case
    // produces, such as "9lives".
    ZavTest::LogFolder mLogs;
};

void TstFormWizard::initTestCase()
{
    // QtTest runs this before the first test, so the log already points at the test's folder when
    // a page reports something.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

QString TstFormWizard::logText()
{
    // The files are read only after a successful flush; otherwise the entry looked for could still
    // be waiting to be written.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // The iterator promises no file order, so callers may look for a text but not rely on which
    // entry comes first.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

void TstFormWizard::pages()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P type=\"Label\" oldName=\"X\" newName=\"L1\"/>", "<Label Name=\"#X#\"/>")));
    // Taken before the wizard gets the document, so the expected text cannot follow a change the
    // wizard makes. The indent of 1 has to match the one the XML page uses.
    const QString shown = doc.toString(1);
    FormWizard wizard(&doc);
    QCOMPARE(wizard.pageIds().size(), 3);
    QCOMPARE(wizard.page(wizard.pageIds().at(0))->title(), QStringLiteral("FormWizard"));
    QCOMPARE(wizard.page(wizard.pageIds().at(0))->findChild<QLabel *>()->text(),
             QStringLiteral("This wizard will help you. :)"));
    QWizardPage *xml = wizard.page(wizard.pageIds().at(1));
    QCOMPARE(xml->title(), QStringLiteral("XML"));
    QVERIFY(xml->findChild<QScrollArea *>());
    // findChild searches at any depth, so the label is found even when it sits inside the scroll
    // area.
    QCOMPARE(xml->findChild<QLabel *>()->text(), shown);
    QCOMPARE(wizard.page(wizard.pageIds().at(2)), wizard.replacePage());
    // QWizard does not let the user go back past a commit page, which suits a page that replaces
    // the document.
    QVERIFY(wizard.replacePage()->isCommitPage());
    QCOMPARE(wizard.replacePage()->title(), QStringLiteral("Edit names"));
}

void TstFormWizard::tableOfNames()
{
    QDomDocument doc;
    // The three rows cover a choice with a duplicate and a foreign proposal, a free name that is
    // already taken, and a row with nothing but its old name.
    QVERIFY(doc.setContent(templateText(
        "<P type=\"Label\" oldName=\"X\" newName=\"C\" list=\"use\"><n n=\"B\"/><n n=\"A\"/><n n=\"B\"/></P>"
        "<P type=\"Field\" oldName=\"Y\" newName=\"F1\"><n n=\"F2\"/><n n=\"F1\"/></P>"
        "<P oldName=\"Z\"/>",
        "")));
    FormWizardReplacePage page(&doc, nullptr);
    const QStandardItemModel *model = page.tableModel();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Type"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Old name"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("New name"));
    // A missing type attribute gives an empty cell, not a missing one.
    QCOMPARE(column(model, 0), (QStringList{"Label", "Field", ""}));
    QCOMPARE(column(model, 1), (QStringList{"X", "Y", "Z"}));
    // A proposal outside the choice shows the first listed name.
    QCOMPARE(column(model, 2), (QStringList{"A", "F1", ""}));
    QVERIFY(!model->item(0, 0)->isEditable() && !model->item(0, 1)->isEditable() && model->item(0, 2)->isEditable());
    // B, A, B arrives sorted and without the duplicate. The sorting also decides the replacement
    // for the foreign proposal: C is not in A, B, so the cell shows A.
    QCOMPARE(model->item(0, 2)->data(FormWizardDelegate::NameListRole).toStringList(), (QStringList{"A", "B"}));
    // The kind is kept as a character code: 'c' for a row with list="use", 'l' for a row that
    // lists names without it.
    QCOMPARE(model->item(0, 2)->data(FormWizardDelegate::EditorKindRole).toInt(), int('c'));
    // Here the same role holds names that must not be used again, not names on offer, so the
    // editor kind decides how the list is read.
    QCOMPARE(model->item(1, 2)->data(FormWizardDelegate::NameListRole).toStringList(), (QStringList{"F1", "F2"}));
    QCOMPARE(model->item(1, 2)->data(FormWizardDelegate::EditorKindRole).toInt(), int('l'));
    // Without n elements the role is not set at all, which differs from an empty list.
    QVERIFY(!model->item(2, 2)->data(FormWizardDelegate::NameListRole).isValid());
    // "F1" is taken and "Z" has no name yet: Finish stays off.
    QVERIFY(!page.isComplete());
    QStandardItemModel *editable = page.tableModel();
    // F3 is neither F1 nor F2, and Z1 fills the empty cell. One bad row is enough to keep the page
    // incomplete, so both need a change.
    editable->item(1, 2)->setText("F3");
    editable->item(2, 2)->setText("Z1");
    QVERIFY(page.isComplete());
}

void TstFormWizard::choiceEditor()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P oldName=\"X\" newName=\"B\" list=\"use\"><n n=\"B\"/><n n=\"A\"/></P>", "")));
    FormWizardReplacePage page(&doc, nullptr);
    const QModelIndex cell = page.tableModel()->index(0, 2);
    // Declared before the editor so that it is destroyed after it. In the other order the parent
    // would delete its child first and the unique_ptr would delete it again.
    QWidget parent;
    std::unique_ptr<QWidget> editor(page.delegate()->createEditor(&parent, QStyleOptionViewItem(), cell));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    QVERIFY(combo);
    // Without free text the user can pick only listed names, so this editor needs no name check of
    // its own.
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("A"));
    // B is the second entry, so showing it proves that the editor took the cell's value and did
    // not just stay on the first one.
    page.delegate()->setEditorData(combo, cell);
    QCOMPARE(combo->currentText(), QStringLiteral("B"));
    combo->setCurrentIndex(0);
    page.delegate()->setModelData(combo, page.tableModel(), cell);
    QCOMPARE(cell.data().toString(), QStringLiteral("A"));
}

void TstFormWizard::freeNameEditor()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P oldName=\"X\" newName=\"B1\"><n n=\"A\"/></P>", "")));
    FormWizardReplacePage page(&doc, nullptr);
    const QModelIndex cell = page.tableModel()->index(0, 2);
    QWidget parent;
    std::unique_ptr<QWidget> editor(page.delegate()->createEditor(&parent, QStyleOptionViewItem(), cell));
    auto *edit = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(edit);
    page.delegate()->setEditorData(edit, cell);
    QCOMPARE(edit->text(), QStringLiteral("B1"));
    // The effect stays on the editor and is only switched on and off, so this pointer serves for
    // the whole test.
    QGraphicsEffect *mark = edit->graphicsEffect();
    QVERIFY(mark);
    QVERIFY(!mark->isEnabled());
    // A taken name is underlined while it is typed, and Finish is off once it is in the table.
    edit->setText("A");
    // setText emits textChanged but not textEdited, so a mark tied to the latter would not move
    // here.
    QVERIFY(mark->isEnabled());
    page.delegate()->setModelData(edit, page.tableModel(), cell);
    QVERIFY(!page.isComplete());
    edit->setText("D");
    QVERIFY(!mark->isEnabled());
    // An empty name is marked like a taken one, since a row needs a name before Finish is allowed.
    edit->setText("");
    QVERIFY(mark->isEnabled());
    // After the first letter, digits, hyphens and underscores are fine for both the mark and the
    // table.
    edit->setText("D-2_x");
    page.delegate()->setModelData(edit, page.tableModel(), cell);
    QVERIFY(page.isComplete());

    const QValidator *validator = edit->validator();
    QVERIFY(validator);
    // The answer has to be Invalid, not Intermediate, because a line edit lets the user type on
    // through an intermediate text.
    for (const char *text : {"1abc", "a b", "_a", "-a", "a<b", "a\"b", "a&b", "#a#"}) {
        // validate takes the text and the position by reference and may change them, so each round
        // gets fresh variables.
        QString typed = QLatin1String(text);
        int pos = 0;
        QVERIFY2(validator->validate(typed, pos) == QValidator::Invalid, text);
    }
    QString good = QStringLiteral("Ab-9_z");
    int pos = 0;
    QCOMPARE(validator->validate(good, pos), QValidator::Acceptable);
}

void TstFormWizard::blockedWhileTyping()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P oldName=\"X\" newName=\"B1\"/>", "")));
    FormWizardReplacePage page(&doc, nullptr);
    QVERIFY(page.isComplete());
    QList<bool> seen;
    // The state is read inside the signal, because the page reports itself incomplete only while
    // it is being emitted. Reading it afterwards would miss that.
    connect(&page, &QWizardPage::completeChanged, this, [&] { seen << page.isComplete(); });
    // QWizard asks isComplete when completeChanged arrives. A false answer at that moment turns
    // the button off while a text is still in the editor, though the page is complete again right
    // after.
    emit page.delegate()->signalTextChanged();
    QCOMPARE(seen, QList<bool>{false});
    QVERIFY(page.isComplete());
    // A change of the table makes the wizard ask again.
    page.tableModel()->item(0, 2)->setText("B2");
    QCOMPARE(seen, (QList<bool>{false, true}));
}

void TstFormWizard::finishRenamesInTableOrder()
{
    QDomDocument doc;
    // The first row's new name is the second row's old name. Plain replacement row by row on bare
    // names would turn X into Y and then into Z.
    QVERIFY(doc.setContent(templateText(
        "<P oldName=\"X\" newName=\"Y\"/><P oldName=\"Y\" newName=\"Z\"/>",
        "<Label Name=\"#X#\" T=\"a #Y# b\"><Text>#X# and #Y#</Text></Label><Label Name=\"X\"/>")));
    // Copies of a QDomDocument share their nodes, so this one would show any edit made in place.
    QDomDocument before = doc;
    FormWizardReplacePage page(&doc, nullptr);
    QVERIFY(page.validatePage());
    // The parameter list is used up by the rename and is not part of the result.
    QVERIFY(doc.documentElement().firstChildElement("ParameterList").isNull());
    const QDomElement first = doc.documentElement().firstChildElement("ObjectList").firstChildElement();
    // The placeholder of X becomes Y, that of Y becomes Z; Y written by the first row is no
    // placeholder and stays.
    QCOMPARE(first.attribute("Name"), QStringLiteral("Y"));
    QCOMPARE(first.attribute("T"), QStringLiteral("a Z b"));
    QCOMPARE(first.firstChildElement("Text").text(), QStringLiteral("Y and Z"));
    // The second label holds X without the hash signs, so it is ordinary text and not a
    // placeholder.
    QCOMPARE(first.nextSiblingElement().attribute("Name"), QStringLiteral("X"));
    QCOMPARE(page.tableModel()->rowCount(), 2);
    // The caller's variable holds the new document; a copy made before keeps the old one.
    QVERIFY(!before.documentElement().firstChildElement("ParameterList").isNull());
}

void TstFormWizard::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    // Pasted in as text, this would end the attribute and start another, which the attribute count
    // in the test would show.
    QTest::newRow("a quote") << "a\"b=\"c";
    // Pasted in as text, this could add an element, which the check of the child count would show.
    QTest::newRow("markup") << "<Button/>";
    QTest::newRow("an entity") << "a&amp;b";
    // As the new name of X this would put the placeholder of Y into the label, and the second row
    // could then replace it.
    QTest::newRow("a placeholder") << "#Y#";
    QTest::newRow("a blank") << "a b";
}

void TstFormWizard::hostileNames()
{
    QFETCH(QString, name);
    // setAttribute takes any text and escapes it on output, whereas most of these names would
    // break or change markup written by hand.
    QDomDocument source;
    QDomElement root = source.createElement("Paste");
    source.appendChild(root);
    QDomElement list = source.createElement("ParameterList");
    root.appendChild(list);
    QDomElement free = source.createElement("P");
    free.setAttribute("oldName", "X");
    free.setAttribute("newName", name);
    list.appendChild(free);
    QDomElement choice = source.createElement("P");
    choice.setAttribute("oldName", "Y");
    choice.setAttribute("newName", name);
    choice.setAttribute("list", "use");
    for (const QString &listed : {name, QStringLiteral("Safe")}) {
        QDomElement n = source.createElement("n");
        n.setAttribute("n", listed);
        choice.appendChild(n);
    }
    list.appendChild(choice);
    QDomElement label = source.createElement("Label");
    label.setAttribute("Name", "#X#");
    label.setAttribute("T", "#Y#");
    root.appendChild(label);
    const QString before = source.toString();

    // A deep clone is needed because a plain copy would share its nodes with the source.
    QDomDocument doc = source.cloneNode(true).toDocument();
    FormWizardReplacePage page(&doc, nullptr);
    // The listed name is not offered; the proposed free name keeps Finish off and is refused.
    QCOMPARE(page.tableModel()->item(1, 2)->data(FormWizardDelegate::NameListRole).toStringList(),
             QStringList{"Safe"});
    QCOMPARE(page.tableModel()->item(1, 2)->text(), QStringLiteral("Safe"));
    QVERIFY(!page.isComplete());
    QVERIFY(!page.validatePage());
    // The second row is valid, yet nothing is renamed: one refused name leaves the whole document
    // as it was.
    QCOMPARE(doc.toString(), before);
    // With a valid free name the template is renamed and stays one element with its attributes.
    page.tableModel()->item(0, 2)->setText("Good");
    QVERIFY(page.validatePage());
    QDomDocument reparsed;
    QVERIFY(reparsed.setContent(doc.toString()));
    const QDomElement renamed = reparsed.documentElement().firstChildElement("Label");
    QCOMPARE(renamed.attributes().count(), 2);
    QCOMPARE(renamed.attribute("Name"), QStringLiteral("Good"));
    QCOMPARE(renamed.attribute("T"), QStringLiteral("Safe"));
    // Only the label is left under the root, so the parameter list is gone and no name has become
    // an element.
    QCOMPARE(reparsed.documentElement().childNodes().count(), 1);
}

// "valid" is what the table and the rename accept, "typeable" what the editor's validator accepts.
// Typeable names are valid here, but not the reverse.
void TstFormWizard::everyXmlNameIsAName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("typeable");
    QTest::newRow("the proposed copy of a German name") << QStringLiteral("Größe001") << true << true;
    QTest::newRow("Cyrillic") << QStringLiteral("Размер") << true << true;
    QTest::newRow("ideographs and a digit") << QStringLiteral("名前1") << true << true;
    // This letter takes two UTF-16 units, so a check of single QChars would refuse it.
    QTest::newRow("a name beyond the basic plane") << QStringLiteral("a\U00010400") << true << true;
    QTest::newRow("an underscore first") << QStringLiteral("_a") << true << false;
    QTest::newRow("a dot inside") << QStringLiteral("a.b") << true << false;
    QTest::newRow("a digit first") << QStringLiteral("1abc") << false << false;
    // XML allows this mark inside a name but not at its start.
    QTest::newRow("a combining mark first") << QStringLiteral("\u0301a") << false << false;
    QTest::newRow("a blank") << QStringLiteral("Grö ße") << false << false;
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("a") << false << false;
}

// Names go into the template through the DOM: any XML name is one, whatever its script.
void TstFormWizard::everyXmlNameIsAName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(bool, typeable);
    QCOMPARE(FormWizardDelegate::isValidName(name), valid);

    QDomDocument source;
    QVERIFY(source.setContent(templateText("<P oldName=\"X\"/>", "<Label Name=\"#X#\"/>")));
    QDomDocument doc = source.cloneNode(true).toDocument();
    FormWizardReplacePage page(&doc, nullptr);
    page.tableModel()->item(0, 2)->setText(name);
    QCOMPARE(page.isComplete(), valid);
    // The page checks the names itself on validation and does not rely on Finish having been off.
    QCOMPARE(page.validatePage(), valid);
    if (valid) {
        QDomDocument reparsed;
        QVERIFY(reparsed.setContent(doc.toString()));
        QCOMPARE(reparsed.documentElement().firstChildElement("ObjectList").firstChildElement().attribute("Name"),
                 name);
    } else {
        QCOMPARE(doc.toString(), source.toString());
    }

    // What the user may type: a letter first.
    const QModelIndex cell = page.tableModel()->index(0, 2);
    QWidget parent;
    std::unique_ptr<QWidget> editor(page.delegate()->createEditor(&parent, QStyleOptionViewItem(), cell));
    auto *edit = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(edit);
    QString typed = name;
    int pos = 0;
    // An intermediate answer also counts as not typeable here, which is looser than the check in
    // freeNameEditor.
    QCOMPARE(edit->validator()->validate(typed, pos) == QValidator::Acceptable, typeable);
}

void TstFormWizard::refusedRenameIsLogged()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P oldName=\"X\" newName=\"9lives\"/>", "<Label Name=\"#X#\"/>")));
    const QString before = doc.toString();
    FormWizardReplacePage page(&doc, nullptr);
    QVERIFY(!page.validatePage());
    QCOMPARE(doc.toString(), before);
    const QString log = logText();
    // The folder may hold refusals from other tests, so the name in the next check ties the entry
    // to this one.
    QVERIFY2(log.contains("Wizard can't replace the variables: "), qPrintable(log));
    QVERIFY(log.contains("9lives"));
    // The table stays, and Finish runs the same steps again.
    QCOMPARE(page.tableModel()->rowCount(), 1);
    QVERIFY(!page.validatePage());
}

void TstFormWizard::runThroughTheSeam()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(templateText("<P oldName=\"X\" newName=\"L1\"/>", "<Label Name=\"#X#\"/>")));
    // The runner receives the wizard that run has built, and its result becomes the result of run,
    // so no user is needed.
    FormWizard::setRunner([](FormWizard &wizard) { return wizard.replacePage()->validatePage() ? 1 : 0; });
    QCOMPARE(FormWizard::run(&doc), 1);
    QCOMPARE(doc.documentElement().firstChildElement("ObjectList").firstChildElement().attribute("Name"),
             QStringLiteral("L1"));
    FormWizard::setRunner([](FormWizard &) { return 0; });
    QCOMPARE(FormWizard::run(&doc), 0);
    // The runner is set on the class, not on a wizard, so it would outlast this test if it were
    // not cleared.
    FormWizard::setRunner({});
}

QTEST_MAIN(TstFormWizard)
#include "tst_formwizard.moc"
