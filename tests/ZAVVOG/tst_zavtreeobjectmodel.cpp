// The object tree model of a display: a new model, building the tree from a display document
// (sub-displays per terminal mode, wrappers, elements of no type), lookups, naming an object
// through its name attribute, unique object names and the model's signal and slot order.

#include "objectfixtures.h"
#include "zavitemroles.h"

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

using A = ZAVTreeAttributeItem;

namespace {

// Tests that read an attribute item back by name depend on its being declared here: "x" on Label
// and "w" on SubDisplay, both read as numbers. Junk has no entry, which
// elementWithoutTypeBuildsNothing() needs.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Display>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </Display>
  <SubDisplay>
   <Groups><General><Attribute name="Name" type="string"/><Attribute name="w" type="int"/></General></Groups>
  </SubDisplay>
  <Label>
   <Groups>
    <General><Attribute name="Name" type="string"/><Attribute name="x" type="int"/><Attribute name="T" type="string"/></General>
   </Groups>
  </Label>
  <UnknownObject>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// S1 appears twice, once per branch of the choice, and only the MFS one holds L2, so a lookup of
// "S1" shows by its children which of the two it returned. Changing names or order here breaks the
// child lists expected in buildingADisplayDocument().
const char *kDisplay = R"(<Display Name="D1">
 <Label Name="L1" x="1"/>
 <xsl:choose>
  <xsl:when test="@terminal='MFS'"><SubDisplay Name="S1"><Label Name="L2"/></SubDisplay></xsl:when>
  <xsl:otherwise><SubDisplay Name="S1"/></xsl:otherwise>
 </xsl:choose>
 <Wrapper><Label Name="L3"/></Wrapper>
</Display>)";

// A model over the document the way the dynamic display builds it.
struct BuiltDisplay
{
    // Members are destroyed in reverse order, so the model and its items go before the document
    // their elements come from. Keep this one declared first.
    QDomDocument doc;
    ZAVTreeObjectModel model;
    explicit BuiltDisplay(const QString &text)
    {
        doc.setContent(text);
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        // Building makes the display item the display root, so this has to come last. With the
        // root item as display root, lookups and usedObjectNames() take in "Root" as well as the
        // display.
        model.setDisplayRootItem(model.getRootItem());
    }
};

// Lists one level only: for the display of kDisplay it gives L1, S1, S1, L3 and leaves out L2,
// which sits inside a sub-display. Duplicates stay in, in tree order.
QStringList childNames(ZAVTreeItem *item)
{
    QStringList names;
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(item, true))
        names << child->objectName();
    return names;
}

} // namespace

// Qt Test runs the private slots in declaration order after initTestCase(). A slot ending in _data
// is no test of its own; it fills the rows with which the slot of the same name is then run, once
// per row.
class TstZAVTreeObjectModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newModel();
    void authorityAccumulates();
    void signalAndSlotOrder();
    void buildingADisplayDocument();
    void modeOfASubDisplay_data();
    void modeOfASubDisplay();
    void eachNameAndModeIsBuiltOnce();
    void elementWithoutTypeBuildsNothing();
    void lookups();
    void assignmentDisplayText_data();
    void assignmentDisplayText();
    void nameAttributeRenamesItsObject();
    void uniqueObjectName_data();
    void uniqueObjectName();
    void usedNamesLeaveOutStructureAndEmptyNames();
    void headerTextsNameNoObject();

private:
    // The directory is removed when this object is destroyed, so it exists for as long as the test
    // functions run.
    QTemporaryDir mDir;
};

// Runs once before the other slots. If the catalogue fails to load, Qt Test runs none of the test
// functions, so they need not check for it themselves.
void TstZAVTreeObjectModel::initTestCase()
{
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstZAVTreeObjectModel::newModel()
{
    ZAVTreeObjectModel model;
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(model.getRootItem()->data(0, Qt::SizeHintRole).toSize(), QSize(150, 30));
    QCOMPARE(model.getObjectRootItem()->getTypeName(), QStringLiteral("Root"));
    QCOMPARE(int(model.getAuthorityStates()), 0);
    QVERIFY(!model.getRecordLink());
    QVERIFY(!model.getIntersectionItem());
    QVERIFY(model.getSubDisplayModes().isEmpty());
    // The flag picks one of two separate timers. Each has the model as its parent, so Qt deletes
    // it together with the model, and the comparison after the loop makes sure both flags do not
    // lead to the same timer.
    for (bool second : {false, true}) {
        QTimer *timer = model.cleanUpTimer(second);
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 200);
        QCOMPARE(timer->parent(), &model);
    }
    QVERIFY(model.cleanUpTimer(false) != model.cleanUpTimer(true));
    // The tester checks the model as soon as it is constructed, so this line alone covers the
    // index and parent rules for a model without rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// States are merged, not replaced: 0x1 followed by 0x2 gives 0x3, and an empty state afterwards
// takes nothing away. A receiver therefore can't use this slot to withdraw a state.
void TstZAVTreeObjectModel::authorityAccumulates()
{
    ZAVTreeObjectModel model;
    model.slotReceivedNewAuthorityState(ZAVTreeModelTypes::AuthorityStates(0x1));
    model.slotReceivedNewAuthorityState(ZAVTreeModelTypes::AuthorityStates(0x2));
    QCOMPARE(int(model.getAuthorityStates()), 0x3);
    model.slotReceivedNewAuthorityState(ZAVTreeModelTypes::AuthorityStates());
    QCOMPARE(int(model.getAuthorityStates()), 0x3);
}

// The comparison covers order and spelling, so inserting, moving or renaming a signal or slot in
// the model's header fails here. moc lists a method with a default argument a second time without
// that argument, which is one way a pair like signalAssingFormatToObject comes about.
void TstZAVTreeObjectModel::signalAndSlotOrder()
{
    // The record model and the designer connect to these by signature.
    const QStringList expected{
        "signalAssignmentChanged(QString,Qt::GlobalColor)",
        "signalDeleteField(QStringList)",
        "signalCreateFieldAndAssign(ZAVTreeObjectItem*,QHash<QString,QString>,bool&)",
        "signalAssingFormatToObject(QDomElement,QString)",
        "signalAssingFormatToObject(QDomElement)",
        "signalAddValueToFormat(ZAVTreeItem**,int,QHash<QString,QString>,QString)",
        "signalChangesToSubDisplay(QMap<QString,QMap<QString,ZAVTreeObjectItem*> >)",
        "signalRenameSubdisplay(QString,QString)",
        "signalSelectItems(QModelIndex)",
        "signalCreateFormat(QDomDocument)",
        "slotRemoveAssignmentItem(ZAVTreeAttributeItem*,ZAVTreeModel::ActionOptions)",
        "slotAddNewAssignmentItem(ZAVTreeAttributeItem*,ZAVTreeModel::ActionOptions)",
        "slotRecordDataChanged(QString,ZAVTreeRecordItem*,bool,ZAVTreeModel::ActionOptions)",
        "slotRecordValueAboutToBeRemoved(QString,QString,QString,bool&,ZAVTreeModel::ActionOptions)",
        "slotRecordValueRemoved(bool)",
        "slotUpdateFormatColor()",
        "slotCreateSubdisplayObjectItem(QString,QString,QString)",
        "slotAddCTLObjectItem(ZAVTreeItem*)",
        "slotRenameSubdisplay(QString,QString)",
        "slotAddModus(QString)",
        "slotRemoveModus(QString)",
        "slotCleanUpAssignments()",
        "slotUsedAssignments(QString,int&)",
        "slotSetObjectItemName(QModelIndex)",
        "slotReceivedNewAuthorityState(ZAVTreeModel::AuthorityStates)"};
    const QMetaObject &meta = ZAVTreeObjectModel::staticMetaObject;
    QStringList found;
    // methodOffset() skips what the base classes declare, while methodCount() counts inherited
    // methods too and so is the end index, not the number of the model's own methods.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        found << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(found, expected);
}

void TstZAVTreeObjectModel::buildingADisplayDocument()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QString::fromLatin1(kDisplay)));
    // Taken before the build and compared again further down: dissolving the choice and the
    // wrapper happens in the item tree only, and the document's text must stay as it was.
    const QString before = doc.toString();
    ZAVTreeObjectModel model;
    // Attached before anything is built, so that it also checks the row signals sent during the
    // build, not just the finished tree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy replaced(&model, &ZAVTreeModel::rootItemReplaced);
    model.getRootItem()->setDomElement(doc.documentElement());
    model.buildFromElement(model.getRootItem(), doc.documentElement());

    // The document element is the first item below the root, and the display root.
    QCOMPARE(model.rowCount(), 1);
    auto *display = qobject_cast<ZAVTreeObjectItem *>(model.getItem(model.index(0, 0)));
    QVERIFY(display);
    QCOMPARE(display->objectName(), QStringLiteral("D1"));
    QCOMPARE(display->getTypeName(), QStringLiteral("Display"));
    QCOMPARE(model.getDisplayRootItem(), display);
    QCOMPARE(replaced.count(), 1);
    // Only the element handed to buildFromElement() is entered in the mode table. The two S1
    // sub-displays nested in it get items but no entry. D1 has no terminal branch around it and so
    // counts as "Default".
    QCOMPARE(model.getSubDisplayModes().keys(), QStringList{"D1"});
    QCOMPARE(model.modeObjectItem("D1", "Default"), display);

    // The choice and the wrapper dissolve into the display; what they hold stays, in order.
    QCOMPARE(childNames(display), (QStringList{"L1", "S1", "S1", "L3"}));
    // Two items are called S1. The lookup returns the first in tree order, the one from the MFS
    // branch, which is why L2 is its child; the S1 of the otherwise branch has none.
    QCOMPARE(childNames(model.findObjectItem("S1")), QStringList{"L2"});
    QCOMPARE(model.findObjectItem("L1")->getDomElement().attribute("x"), QStringLiteral("1"));
    A *x = A::findAttributeByName(model.findObjectItem("L1"), "x");
    QVERIFY(x);
    // Column 1 of an attribute item holds the value; the text "1" from the document must come back
    // usable as the number 1.
    QCOMPARE(x->data(1, Qt::EditRole).toInt(), 1);
    QCOMPARE(doc.toString(), before);

    // The dynamic display shows the whole tree below the root.
    model.setDisplayRootItem(model.getRootItem());
    QCOMPARE(model.findObjectItem("L3")->getTypeName(), QStringLiteral("Label"));
}

void TstZAVTreeObjectModel::modeOfASubDisplay_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("mode");
    QTest::newRow("a branch testing for MFS is MFS") << "xsl:when" << "@terminal='MFS'" << "MFS";
    QTest::newRow("a branch testing for MDE is MDE") << "xsl:when" << "$terminal = 'MDE'" << "MDE";
    QTest::newRow("a branch testing for ONT is ONT") << "xsl:when" << "@terminal='ONT'" << "ONT";
    // MDE stands second in this text and still wins, and in the next row MFS beats an ONT that
    // comes before it. The order MDE, MFS, ONT decides, not the position in the test.
    QTest::newRow("MDE wins over MFS in one test") << "xsl:when" << "@t='MFS' or @t='MDE'" << "MDE";
    QTest::newRow("MFS wins over ONT in one test") << "xsl:when" << "@t='ONT' or @t='MFS'" << "MFS";
    QTest::newRow("the names are compared with case") << "xsl:when" << "@terminal='mfs'" << "Default";
    QTest::newRow("an unrelated test is the default") << "xsl:when" << "@mode='edit'" << "Default";
    QTest::newRow("the otherwise branch is the default") << "xsl:otherwise" << "" << "Default";
}

void TstZAVTreeObjectModel::modeOfASubDisplay()
{
    QFETCH(QString, branch);
    QFETCH(QString, test);
    QFETCH(QString, mode);
    // An empty test leaves the attribute out altogether, as the otherwise branch has none. The
    // two-argument arg() below fills both places in one pass, so the text of the test is not
    // searched for place markers again.
    const QString testAttribute = test.isEmpty() ? QString() : QStringLiteral(" test=\"%1\"").arg(test);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Display Name=\"D\"><xsl:choose><%1%2><SubDisplay Name=\"S\"/></%1>"
                                          "</xsl:choose></Display>")
                               .arg(branch, testAttribute)));
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(doc.documentElement());
    const QDomElement sub = doc.elementsByTagName("SubDisplay").at(0).toElement();
    // The sub-display itself is handed in, not the display around it, so its mode has to be found
    // by looking outwards in the document at the branch that encloses it.
    model.buildFromElement(model.getRootItem(), sub);
    QCOMPARE(model.getSubDisplayModes().value("S").keys(), QStringList{mode});
    ZAVTreeObjectItem *built = model.modeObjectItem("S", mode);
    QVERIFY(built);
    QCOMPARE(model.getDisplayRootItem(), built);
    // QDomElement compares by node, not by content: the item must refer to this very element of
    // the document, not to a copy of it.
    QCOMPARE(built->getDomElement(), sub);
}

void TstZAVTreeObjectModel::eachNameAndModeIsBuiltOnce()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display Name=\"D\"><xsl:choose><xsl:when test=\"@terminal='MDE'\"><SubDisplay Name=\"S\" w=\"1\"/></xsl:when>"
        "<xsl:otherwise><SubDisplay Name=\"S\" w=\"2\"/></xsl:otherwise></xsl:choose><SubDisplay Name=\"S\" w=\"3\"/>"
        "</Display>")));
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(doc.documentElement());
    // In document order: index 0 is the MDE branch with w 1, index 1 the otherwise branch with w
    // 2, and index 2 the plain sub-display with w 3. The plain one has no branch and so shares the
    // mode "Default" with index 1.
    const QDomNodeList subs = doc.elementsByTagName("SubDisplay");
    model.buildFromElement(model.getRootItem(), subs.at(1).toElement());
    ZAVTreeObjectItem *first = model.modeObjectItem("S", "Default");
    QVERIFY(first);
    // Another element of the same name and mode: nothing is built, the display root stays.
    model.setDisplayRootItem(model.getRootItem());
    // The display root was moved to the root item just before this call. Had it stayed on the
    // first S, a build that wrongly set it again to that item would go unnoticed.
    model.buildFromElement(model.getRootItem(), subs.at(2).toElement());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.modeObjectItem("S", "Default"), first);
    QCOMPARE(model.getDisplayRootItem(), model.getRootItem());
    // The same name in a second mode is a second subtree.
    model.buildFromElement(model.getRootItem(), subs.at(0).toElement());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.getSubDisplayModes().value("S").keys(), (QStringList{"Default", "MDE"}));
    // The w values tell which element each subtree came from: 1 for MDE and still 2 for Default. A
    // 3 would mean that the rejected element had replaced the first one.
    QCOMPARE(A::findAttributeByName(model.modeObjectItem("S", "MDE"), "w")->data(1, Qt::EditRole).toInt(), 1);
    QCOMPARE(A::findAttributeByName(first, "w")->data(1, Qt::EditRole).toInt(), 2);
}

// Junk is the starting element here, and the Label inside it is not built either. In kDisplay the
// Wrapper also dissolves, but it lies below a Display, and its Label is kept there.
void TstZAVTreeObjectModel::elementWithoutTypeBuildsNothing()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Display Name=\"D\"><Junk><Label/></Junk></Display>")));
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(doc.documentElement());
    const QString before = doc.toString();
    model.buildFromElement(model.getRootItem(), doc.documentElement().firstChildElement());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.getSubDisplayModes().isEmpty());
    QVERIFY(!model.getDisplayRootItem());
    QCOMPARE(doc.toString(), before);
}

void TstZAVTreeObjectModel::lookups()
{
    ZAVTreeObjectModel empty;
    // The root item of a new model is named "Root", yet it is not found, because lookups work from
    // the display root and none has been set.
    QVERIFY(!empty.findObjectItem("Root"));
    QVERIFY(!empty.indexOfObjectItem("Root").isValid());
    QVERIFY(!empty.itemMimeData({}));
    QVERIFY(!empty.modeObjectItem("S", "Default"));

    BuiltDisplay built(QString::fromLatin1(kDisplay));
    ZAVTreeObjectModel &model = built.model;
    ZAVTreeObjectItem *display = model.findObjectItem("D1");
    model.setDisplayRootItem(display);
    // The search includes the item it starts from: the display is found even when it is the
    // display root itself.
    QCOMPARE(model.findObjectItem("D1"), display);
    QCOMPARE(model.findObjectItem("L2")->parentItem()->objectName(), QStringLiteral("S1"));
    QVERIFY(!model.findObjectItem("Nobody"));
    const QModelIndex l3 = model.indexOfObjectItem("L3");
    QVERIFY(l3.isValid());
    QCOMPARE(l3.column(), 0);
    QCOMPARE(model.getItem(l3), model.findObjectItem("L3"));
    // There is no falling back to another mode: D1 is known as "Default" only, so asking for "MFS"
    // gives null. Callers have to ask for the default themselves.
    QVERIFY(!model.modeObjectItem("D1", "MFS"));

    // Drag data of the first index of this model; indexes of other models do not count.
    QStandardItemModel other(1, 1);
    // The caller owns the returned mime data, hence the smart pointer. The invalid index and the
    // one of the other model are passed over, and l3 is the first that counts; a list without any
    // such index gives null.
    std::unique_ptr<QMimeData> mime(model.itemMimeData({QModelIndex(), other.index(0, 0), l3}));
    QVERIFY(mime);
    QCOMPARE(ZAVTreeObjectItem::fromMimeData(mime.get()), model.findObjectItem("L3"));
    QVERIFY(!model.itemMimeData({QModelIndex(), other.index(0, 0)}));
}

void TstZAVTreeObjectModel::assignmentDisplayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("an empty text stays empty") << "" << "";
    QTest::newRow("an assignment reads format: field") << "{$FMT01-CUSTNO}" << "FMT01: CUSTNO";
    // The braces and the dollar sign go, and each dash turns into a colon and a space. A name that
    // itself contains a dash is therefore not told apart from the separator.
    QTest::newRow("every dash becomes a colon") << "{$A-B-C}" << "A: B: C";
    QTest::newRow("a plain text stays") << "Field" << "Field";
}

void TstZAVTreeObjectModel::assignmentDisplayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ZAVTreeObjectModel::assignmentDisplayText(text), shown);
}

// Follows one edit of the "Name" attribute through everything that must agree with it: the
// object's name, the element, the lookup, the views and a single undo step.
void TstZAVTreeObjectModel::nameAttributeRenamesItsObject()
{
    BuiltDisplay built(QString::fromLatin1(kDisplay));
    ZAVTreeObjectModel &model = built.model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *label = model.findObjectItem("L1");
    A *name = A::findAttributeByName(label, "Name");
    A *x = A::findAttributeByName(label, "x");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(name, 1, QStringLiteral("Renamed"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    // One undo step: the rename of the object is part of the attribute's edit.
    QCOMPARE(stack.count(), 1);
    QCOMPARE(label->objectName(), QStringLiteral("Renamed"));
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("Renamed"));
    QCOMPARE(model.findObjectItem("Renamed"), label);
    QVERIFY(!model.findObjectItem("L1"));
    // Views learn of the object's new name as well.
    bool objectRowChanged = false;
    // Only the first index of each signal is looked at, so the signal for the label has to start
    // at the label's own row; the one for the attribute's row does not count.
    for (const QList<QVariant> &args : qAsConst(changed))
        objectRowChanged = objectRowChanged || model.getItem(args.at(0).toModelIndex()) == label;
    QVERIFY(objectRowChanged);

    QVERIFY(model.setData(x, 1, 9, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(label->objectName(), QStringLiteral("Renamed"));
    QCOMPARE(label->getDomElement().attribute("x"), QStringLiteral("9"));

    // Undo runs backwards: the first call sets x from 9 to 1, the second takes the name from
    // "Renamed" to "L1", in the object and in the element. The single redo afterwards brings back
    // the rename only.
    stack.undo();
    stack.undo();
    QCOMPARE(label->objectName(), QStringLiteral("L1"));
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("L1"));
    QCOMPARE(label->getDomElement().attribute("x"), QStringLiteral("1"));
    stack.redo();
    QCOMPARE(label->objectName(), QStringLiteral("Renamed"));

    // An index of an object or of another model changes nothing.
    model.slotSetObjectItemName(model.index(label, 0));
    model.slotSetObjectItemName(QModelIndex());
    QCOMPARE(label->objectName(), QStringLiteral("Renamed"));
}

void TstZAVTreeObjectModel::uniqueObjectName_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a free base gets 001") << "Label" << QStringList() << "Label001";
    QTest::newRow("Label001 taken gives Label002") << "Label" << QStringList{"Label001"} << "Label002";
    QTest::newRow("the lowest free counter is used") << "Label" << QStringList{"Label001", "Label003"} << "Label002";
    // A base ending in three digits loses them before counting: "Label007" becomes "Label", and
    // with nothing taken the result is "Label001". In the next row "07" is too short for that, so
    // the counter is appended and gives "Label07001".
    QTest::newRow("a base's own three digits are dropped") << "Label007" << QStringList() << "Label001";
    QTest::newRow("two digits are part of the base") << "Label07" << QStringList() << "Label07001";
    QTest::newRow("a short base") << "AB" << QStringList() << "AB001";
    QTest::newRow("an empty base is Dummy") << "" << QStringList() << "Dummy001";
    QTest::newRow("an empty base with Dummy001 taken") << "" << QStringList{"Dummy001"} << "Dummy002";
    // Each row is run in a display named D001, so for the base "D" the counter 1 is already taken.
    QTest::newRow("the display's own name counts") << "D" << QStringList() << "D002";
    QStringList all;
    // Takes Label001 to Label999, padded with zeros to three digits. The width is a minimum, so
    // the search has to go on with Label1000 and, once that is taken too, with Label1001.
    for (int i = 1; i <= 999; ++i)
        all << QStringLiteral("Label%1").arg(i, 3, 10, QLatin1Char('0'));
    QTest::newRow("999 taken: the counter grows to four digits") << "Label" << all << "Label1000";
    all << QStringLiteral("Label1000");
    QTest::newRow("1,000 taken: the search still ends") << "Label" << all << "Label1001";
}

void TstZAVTreeObjectModel::uniqueObjectName()
{
    QFETCH(QString, base);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QString text = QStringLiteral("<Display Name=\"D001\">");
    for (const QString &name : qAsConst(taken))
        text += QStringLiteral("<Label Name=\"%1\"/>").arg(name);
    text += QStringLiteral("</Display>");
    BuiltDisplay built(text);
    // The names below, the display and the root the dynamic display shows.
    QCOMPARE(built.model.usedObjectNames().size(), taken.size() + 2);
    QCOMPARE(built.model.uniqueObjectName(base), expected);
}

void TstZAVTreeObjectModel::usedNamesLeaveOutStructureAndEmptyNames()
{
    ZAVTreeObjectModel model;
    QVERIFY(model.usedObjectNames().isEmpty());
    QDomDocument doc;
    ZAVTreeObjectItem *display = ObjectFixtures::addObject(model, doc, "Display", {});
    display->setObjectName(QString());
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Label001"}}, display);
    ZAVTreeObjectItem *part = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Label002"}}, label);
    // The mark takes Label002 out of the used names, although the item still bears that name. That
    // is why uniqueObjectName() at the end offers Label002 and not Label003.
    part->setSubObjectMark(true);
    ZAVTreeObjectItem *unnamed = ObjectFixtures::addObject(model, doc, "Label", {}, label);
    unnamed->setObjectName(QString());
    model.setDisplayRootItem(display);
    const QHash<QString, ZAVTreeItem *> used = model.usedObjectNames();
    // The display root's name counts even when empty.
    QCOMPARE(used.size(), 2);
    QCOMPARE(used.value(QString()), display);
    QCOMPARE(used.value("Label001"), label);
    QCOMPARE(model.uniqueObjectName("Label"), QStringLiteral("Label002"));
}

// The root carries the header texts but keeps its name: a lookup of an object named like a
// header text finds that object, not the root.
void TstZAVTreeObjectModel::headerTextsNameNoObject()
{
    ZAVTreeObjectModel model;
    QCOMPARE(model.getRootItem()->objectName(), QStringLiteral("Root"));
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Display><Label Name=\"Name\"/><Label Name=\"Value\"/></Display>")));
    model.getRootItem()->setDomElement(doc.documentElement());
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        model.buildFromElement(model.getRootItem(), e);
    // Each build moves the display root to the item it has just made, so after the loop a lookup
    // would start at the last label. From the root item both labels can be reached.
    model.setDisplayRootItem(model.getRootItem());
    ZAVTreeObjectItem *named = model.findObjectItem("Name");
    QVERIFY(named);
    QVERIFY(named != model.getRootItem());
    QCOMPARE(named->getDomElement().attribute("Name"), QStringLiteral("Name"));
    // A header text set later names nothing either.
    QVERIFY(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Value"), Qt::EditRole));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::EditRole).toString(), QStringLiteral("Value"));
    QCOMPARE(model.getRootItem()->objectName(), QStringLiteral("Root"));
    QVERIFY(model.findObjectItem("Value"));
    QVERIFY(model.findObjectItem("Value") != model.getRootItem());
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; it has to follow the class.
QTEST_MAIN(TstZAVTreeObjectModel)
#include "tst_zavtreeobjectmodel.moc"
