// Drag data of the object tree and the drops that put objects into a display: the drag payload,
// the routing of a drop by its formats, moving and copying object rows, catalogue entries and
// pasting copied object lists, each checked in the tree and in the display document.

#include "atoncetimer.h"
#include "domdocumentextremes.h"
#include "objectfixtures.h"
#include "zavtreerecordmodel.h"
#include "formwizard.h"
#include "formwizardreplacepage.h"
#include "zavtreeprompt.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QMimeData>
#include <QUndoStack>
#include <QtEndian>
#include <QtTest>

#include <ctime>
#include <memory>

using A = ZAVTreeAttributeItem;

namespace {

// The object types and attributes the tests may use, loaded once by initTestCase. Several tests
// depend on its gaps: Label defines x and T but not onclick, so a dropped onclick must be skipped,
// and Unlisted has no entry, so pasting it makes no item. Adding such an entry here would take the
// ground from those tests.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
  <SubDisplay><Groups><General><Attribute name="Name" type="string"/></General></Groups></SubDisplay>
  <Label>
   <Groups><General>
    <Attribute name="Name" type="string"/><Attribute name="x" type="int"/><Attribute name="T" type="string"/>
   </General></Groups>
  </Label>
  <Button><Groups><General><Attribute name="Name" type="string"/></General></Groups></Button>
  <ComboBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/></General></Groups></ComboBox>
  <Widget><Groups><General><Attribute name="Name" type="string"/></General></Groups></Widget>
  <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// The default document of BuiltDisplay. The x values differ, so a copy can be traced to its
// source: a new label with x="2" came from L2. S1 holds a single object, L4, which gives the tests
// a second parent and a target that lies below a dragged object.
const char *kDisplay = R"(<Display Name="D1">
 <Label Name="L1" x="1"/>
 <Label Name="L2" x="2"/>
 <Label Name="L3" x="3"/>
 <SubDisplay Name="S1"><Label Name="L4"/></SubDisplay>
</Display>)";

// Keeps a document and the model built over it together. The items hold elements of doc, so a
// change made through the model shows in doc.toString(), which many tests compare before and after
// a drop. The model is declared after the document and is therefore destroyed before it.
struct BuiltDisplay
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    explicit BuiltDisplay(const QString &text = QString::fromLatin1(kDisplay))
    {
        // The root item gets the document element before the objects are built below it, and is
        // named as display root once they exist. buildFromElement makes an object for the element
        // passed to it as well as for its descendants, which is why D1 can be looked up and used
        // as a drop target.
        doc.setContent(text);
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        model.setDisplayRootItem(model.getRootItem());
    }
    // Gives null for a name that no object carries, and the tests use that to check that an object
    // is gone or was never made. The item is looked up on each call, so after a drop the result
    // reflects the new tree.
    ZAVTreeObjectItem *object(const QString &name) const { return model.findObjectItem(name); }
    QModelIndex at(const QString &name) const { return model.index(object(name), 0); }
};

// Names of the object children in tree order, and the names of the element's children in
// document order: the two must always agree.
QStringList childNames(ZAVTreeItem *item)
{
    // Passing true to collectChildObjects limits it to direct children: for D1 of the default
    // display the result is L1, L2, L3, S1, without L4. Other tests pass false to count
    // descendants at any depth.
    QStringList names;
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(item, true))
        names << child->objectName();
    return names;
}

QStringList elementNames(const QDomElement &element)
{
    // Walks elements only, so text and comments between them do not count. An element without a
    // Name adds an empty string, which makes a missing name show up as a difference instead of
    // being passed over.
    QStringList names;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.attribute("Name");
    return names;
}

QString payloadText(const QMimeData *mime, const QString &format)
{
    // Reads back what ZAVTreeModel::encodeMimeText wrote: one QString in QDataStream form. The
    // stream version is pinned, because the default depends on the Qt in use and both sides must
    // agree on the format.
    QDataStream in(mime->data(format));
    in.setVersion(QDataStream::Qt_4_8);
    QString text;
    in >> text;
    return text;
}

QHash<QString, QString> payloadOf(const QMimeData *mime, const QString &format)
{
    // Splits the payload into pieces at "#SEP#" and each piece at its first "#=#", whose three
    // characters are skipped. "UUID#=#u#SEP#Address#=#AAA=" gives UUID=u and Address=AAA=; the
    // single "=" of base64 does not disturb this. Each piece must contain "#=#", and for a
    // repeated key the last value stays.
    QHash<QString, QString> entries;
    for (const QString &item : payloadText(mime, format).split("#SEP#")) {
        const int sep = item.indexOf("#=#");
        entries.insert(item.left(sep), item.mid(sep + 3));
    }
    return entries;
}

std::unique_ptr<QMimeData> keyValueMime(const QString &format, const QString &text)
{
    // The counterpart of payloadText: the text is wrapped by the model's own encoder, so these
    // payloads have the same outer form as real drag data. The caller owns the result and keeps it
    // alive during the drop.
    auto mime = std::make_unique<QMimeData>();
    mime->setData(format, ZAVTreeModel::encodeMimeText(text));
    return mime;
}

std::unique_ptr<QMimeData> withPayload(const QMimeData *source, const QString &format,
                                       const QHash<QString, QString> &changes)
{
    // Takes real drag data apart, overrides single entries and puts it together again, so a test
    // can spoil one part and leave the rest valid. The keys are written from a fixed list, since a
    // QHash has no defined order. A change under another key would be lost, and a missing key is
    // written with an empty value.
    QHash<QString, QString> entries = payloadOf(source, format);
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        entries.insert(it.key(), it.value());
    QStringList pieces;
    for (const char *key : {"UUID", "ObjectParentName", "ObjectDomElement", "Address"})
        pieces << QLatin1String(key) + "#=#" + entries.value(QLatin1String(key));
    return keyValueMime(format, pieces.join("#SEP#"));
}

std::unique_ptr<QMimeData> pasteMime(const QString &document)
{
    // Paste data is the plain UTF-8 text of an XML document, not a QDataStream string as in the
    // key and value formats, so it must not go through encodeMimeText.
    auto mime = std::make_unique<QMimeData>();
    mime->setData("CopyPasteMimeData", document.toUtf8());
    return mime;
}

// The element text of a chain of objects: the tag opened levels times, the innermost empty.
QByteArray chain(const QByteArray &open, const QByteArray &tag, int levels, const QByteArray &close)
{
    QByteArray text = open;
    // Each level costs an opening and a closing tag, two tag names and the five characters "<",
    // ">", "</" and ">". For Widget that is 17 bytes, so 50000 levels need 850000 bytes, reserved
    // at once instead of in repeated growth.
    text.reserve(open.size() + close.size() + levels * (2 * tag.size() + 5));
    for (int i = 0; i < levels; ++i)
        text += '<' + tag + '>';
    for (int i = 0; i < levels; ++i)
        text += "</" + tag + '>';
    return text + close;
}

// Drag data of an object row of another model, carrying the element text.
std::unique_ptr<QMimeData> foreignObjectMime(const QByteArray &elementText)
{
    // The fresh UUID differs from that of any model, so the receiver has to build from the element
    // text instead of looking for an item of its own at the address. Base64 contains neither "#"
    // nor "%", so the encoded element can collide neither with the separators nor with the arg()
    // markers.
    return keyValueMime("ZAVTreeObjectItem", QStringLiteral("UUID#=#%1#SEP#ObjectParentName#=#D9#SEP#"
                                                            "ObjectDomElement#=#%2#SEP#Address#=#AAAAAAAAAAA=")
                                                 .arg(QUuid::createUuid().toString(),
                                                      QString::fromLatin1(elementText.toBase64())));
}

// Answers the subfile-format question with the entry at the given position, or cancels for -1.
class ChoosingPrompt : public ZAVTreePrompt
{
public:
    // Position in the offered list that getItem picks; a negative value cancels. A test may change
    // it between two drops, as catalogueSubfileFormats does.
    int answer = 0;
    // One list of offered entries per question, so its size is also the number of questions asked
    // so far.
    QList<QStringList> asked;
    QStringList titles;

    // This and the other message functions answer at once, without opening a dialog that would
    // block an unattended test run.
    QMessageBox::StandardButton critical(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton information(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton warning(const QString &, const QString &, QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
    QMessageBox::StandardButton question(const QString &, const QString &, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override
    {
        return QMessageBox::Yes;
    }
    int choose(const QString &, const QString &, const QStringList &, int defaultIndex, int) override
    {
        return defaultIndex;
    }
    QString getItem(const QString &title, const QString &, const QStringList &items, int, bool, bool *ok) override
    {
        // The question is recorded before it is answered, so a cancelled one counts too. With
        // answer 0 and the items {"New SFL-Format"} the result is that text and *ok is true; with
        // -1 the result is empty and *ok is false.
        titles << title;
        asked << items;
        *ok = answer >= 0;
        return answer >= 0 ? items.value(answer) : QString();
    }
};

// What the model hands on with signalCreateFormat (the document type is no meta type).
struct CreatedFormats
{
    // QDomDocument copies share their tree, so a stored document is the one the model handed out
    // and not a snapshot: a later change to that tree would show here as well.
    QList<QDomDocument> documents;
    // The connection captures this, so the collector must stay where it is, uncopied, as long as
    // the model may emit. The tests create it as a local variable after the model.
    explicit CreatedFormats(ZAVTreeObjectModel *model)
    {
        QObject::connect(model, &ZAVTreeObjectModel::signalCreateFormat,
                         [this](QDomDocument document) { documents << document; });
    }
    int count() const { return documents.size(); }
};

} // namespace

// Qt Test runs initTestCase once before the tests and cleanup after each test function and data
// row. A function ending in _data supplies the rows for the test named before that suffix. The
// tests build their own displays, so they share the loaded catalogue but no tree or document.
class TstObjectDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void mimeTypesAndDragPayload();
    void dragDataRefusals();
    void dispatchByFormat_data();
    void dispatchByFormat();
    void newConditionShowsAtOnce_data();
    void newConditionShowsAtOnce();
    void moveWithinParent_data();
    void moveWithinParent();
    void moveToAnotherParentAndUndo();
    void cutObjectIsReinsertedThenCopied();
    void copyRenamesObjectsButNotListEntries();
    void refusedObjectDrops_data();
    void refusedObjectDrops();
    void catalogueEntries_data();
    void catalogueEntries();
    void catalogueRefusals_data();
    void catalogueRefusals();
    void catalogueSubfileFormats();
    void catalogueRemoveOnRequestAndFollowUp();
    void pasteThroughWizard();
    void pasteCancelledOrUnreadable();
    void pasteOrderAndFormats();
    void pasteEmptyDocumentAndUndo();
    void pasteKeepsNamesBeyondAscii();
    void catalogueObjectBetweenTwoOthers();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void encodedAndWideDataIsBounded_data();
    void encodedAndWideDataIsBounded();
    void dataTheDomParserReadsIsTaken_data();
    void dataTheDomParserReadsIsTaken();
    void wideDropNamesEveryObject();

private:
    // Handed to loadCatalogue for the catalogue. It is a member because its directory is removed
    // when the object is destroyed, and so it stays in place for the whole run.
    QTemporaryDir mDir;
};

void TstObjectDrops::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, which could build nothing
    // meaningful without the catalogue.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectDrops::cleanup()
{
    // Several runners capture local variables of their test by reference. Qt Test calls cleanup
    // even after a failed check, so no runner outlives the variables it refers to.
    FormWizard::setRunner({});
}

void TstObjectDrops::mimeTypesAndDragPayload()
{
    BuiltDisplay built(R"(<Display Name="D1"><SubDisplay Name="S1"><Label Name="L4" x="4"/></SubDisplay>
                          <Label Name="L1"/></Display>)");
    ZAVTreeObjectModel &model = built.model;
    // The comparison covers the order as well as the content of the list. A phrase format is not
    // among the types, although dropMimeData handles it; dispatchByFormat checks that side.
    QCOMPARE(model.mimeTypes(), (QStringList{"ZAVTreeObjectItem", "ZAVTreeCatalogItem", "ZAVTreeRecordItem",
                                             "ZAVTreeAttributeItem", "CopyPasteMimeData"}));

    // Two rows selected: the first one's data only.
    std::unique_ptr<QMimeData> mime(model.mimeData({built.at("S1"), built.at("L1")}));
    QVERIFY(mime);
    QCOMPARE(mime->formats(), QStringList{"ZAVTreeObjectItem"});
    const QHash<QString, QString> entries = payloadOf(mime.get(), "ZAVTreeObjectItem");
    QCOMPARE(entries.keys().size(), 4);
    // The model's UUID in the payload is what lets a later drop tell its own rows from those of
    // another model.
    QCOMPARE(entries.value("UUID"), model.getUuid().toString());
    QCOMPARE(entries.value("ObjectParentName"), QStringLiteral("D1"));
    const QString address = entries.value("Address");
    // The address travels as eight bytes, and base64 turns eight bytes into 12 characters
    // including the padding.
    QCOMPARE(address.size(), 12);
    const QByteArray bytes = QByteArray::fromBase64(address.toLatin1());
    // The eight bytes are the item's pointer, widened to 64 bits and stored in little-endian
    // order, so the payload has the same length whatever the pointer size of the platform.
    QCOMPARE(qFromLittleEndian<qint64>(bytes.constData()), qint64(reinterpret_cast<intptr_t>(built.object("S1"))));
    // The whole subtree below ROOT.
    QDomDocument drag;
    QVERIFY(drag.setContent(QByteArray::fromBase64(entries.value("ObjectDomElement").toLatin1())));
    QCOMPARE(drag.doctype().name(), QStringLiteral("DragAndDrop"));
    // The dragged object is the first element below ROOT and brings its descendants: L4 with x="4"
    // must be inside S1. A drop from another model has nothing but this text to build from.
    const QDomElement dragged = drag.documentElement().firstChildElement();
    QCOMPARE(drag.documentElement().tagName(), QStringLiteral("ROOT"));
    QCOMPARE(dragged.attribute("Name"), QStringLiteral("S1"));
    QCOMPARE(dragged.firstChildElement("Label").attribute("x"), QStringLiteral("4"));

    // An attribute row carries its own class name and the same keys.
    A *name = A::findAttributeByName(built.object("L1"), "Name");
    std::unique_ptr<QMimeData> attribute(model.mimeData({model.index(name, 0)}));
    QVERIFY(attribute);
    QCOMPARE(attribute->formats(), QStringList{"ZAVTreeAttributeItem"});
    QCOMPARE(payloadOf(attribute.get(), "ZAVTreeAttributeItem").keys().size(), 4);
}

void TstObjectDrops::dragDataRefusals()
{
    BuiltDisplay built;
    ZAVTreeObjectModel other;
    QVERIFY(!built.model.mimeData({}));
    // The first index decides: when it is invalid no drag starts, even though a valid row follows.
    // This matches the rule that of several selected rows the first one's data is taken.
    QVERIFY(!built.model.mimeData({QModelIndex(), built.at("L1")}));
    QVERIFY(!built.model.mimeData({other.index(0, 0)}));
    // A row without an element starts no drag.
    auto *bare = new ZAVTreeObjectItem("Label");
    built.model.appendItem(bare, built.object("D1"));
    QVERIFY(!built.model.mimeData({built.model.index(bare, 0)}));
    QVERIFY(!built.model.dropMimeData(nullptr, Qt::CopyAction, -1, -1, built.at("D1")));
}

void TstObjectDrops::dispatchByFormat_data()
{
    // Each row names the formats put into one drop, the expected return value and a text the
    // document must contain afterwards. An empty effect means that the document must stay
    // unchanged.
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("effect");
    QTest::newRow("paste wins over an object row") << QStringList{"CopyPasteMimeData", "ZAVTreeObjectItem"} << true
                                                   << "x=\"77\"";
    QTest::newRow("a condition wins over a record field")
        << QStringList{"ZAVTreeAttributeItem", "ZAVTreeRecordItem"} << true << "$FMT09-IN09";
    // Return value and effect are checked apart from each other: this drop returns false and yet
    // writes its condition into the document.
    QTest::newRow("a record field wins over a catalogue entry")
        << QStringList{"ZAVTreeRecordItem", "ZAVTreeCatalogItem"} << false << "$FMT01-IN03";
    QTest::newRow("a phrase reaches its handler without being listed") << QStringList{"ZAVTreeTextItem"} << true
                                                                        << "<TR";
    QTest::newRow("several objects are refused") << QStringList{"Multi-ZAVTreeObjectItem"} << false << QString();
    QTest::newRow("a reference row is refused") << QStringList{"ZAVTreeReferenceItem"} << false << QString();
    QTest::newRow("no known format") << QStringList{"text/plain"} << false << QString();
}

void TstObjectDrops::dispatchByFormat()
{
    QFETCH(QStringList, formats);
    QFETCH(bool, result);
    QFETCH(QString, effect);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // The runner takes the place of the dialog: returning 1 accepts the wizard without showing it,
    // so the paste row needs no user.
    FormWizard::setRunner([](FormWizard &) { return 1; });
    const QString before = built.doc.toString();
    QMimeData mime;
    for (const QString &format : qAsConst(formats)) {
        // Formats without a branch below, such as ZAVTreeCatalogItem or text/plain, get an empty
        // payload: for the routing it is enough that they are present.
        QString text;
        if (format == "CopyPasteMimeData") {
            mime.setData(format, "<Copy><ObjectList><Label Name=\"P\" x=\"77\"/></ObjectList></Copy>");
            continue;
        }
        if (format == "ZAVTreeAttributeItem")
            text = "X#=#1";
        // The payload names two indicators on purpose. Handled as a plain record field it yields
        // $FMT01-IN03, built from FormatName and Name; handled as a condition it yields
        // $FMT09-IN09 from the condition entry. The indicator found in the document therefore
        // tells which handler ran.
        if (format == "ZAVTreeRecordItem")
            text = "Name#=#IN03#SEP#FormatName#=#FMT01#SEP#IOType#=#O#SEP#condition#=#($FMT09-IN09 = '1')";
        if (format == "ZAVTreeTextItem")
            text = "PHR-ID#=#7#SEP#PHR-TXT#=#Hallo#SEP#PHR-LANG#=#DEU";
        mime.setData(format, ZAVTreeModel::encodeMimeText(text));
    }
    // Onto the name column of the text attribute of L1, which takes conditions.
    A *title = A::findAttributeByName(built.object("L1"), "T");
    QVERIFY(title && title->isNameDropEnabled());
    // A paste goes below an object: onto the display.
    const QModelIndex target = formats.contains("CopyPasteMimeData") ? built.at("D1") : model.index(title, 0);
    QCOMPARE(model.dropMimeData(&mime, Qt::CopyAction, -1, -1, target), result);
    if (effect.isEmpty())
        QCOMPARE(built.doc.toString(), before);
    else
        QVERIFY2(built.doc.toString().contains(effect), qPrintable(built.doc.toString()));
}

void TstObjectDrops::newConditionShowsAtOnce_data()
{
    // The way decides how the text is used: "model" passes it to addConditionalValue as the
    // condition itself, "drop" encodes it as the payload of a record field. The column test holds
    // the condition expected in the document.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text"); // the condition, or the payload of the drop
    QTest::addColumn<QString>("test"); // the "test" written
    QTest::newRow("a free condition through the model") << "model" << "C" << "C";
    QTest::newRow("an indicator condition through the model") << "model" << "($FMT01-IN03 = '1')"
                                                              << "($FMT01-IN03 = '1')";
    QTest::newRow("a record field dropped onto the name")
        << "drop" << "Name#=#IN03#SEP#FormatName#=#FMT01#SEP#IOType#=#O" << "($FMT01-IN03 = '1')";
    QTest::newRow("a condition dropped onto the name")
        << "drop" << "Name#=#IN03#SEP#FormatName#=#FMT01#SEP#IOType#=#O#SEP#condition#=#($FMT09-IN09 = '1')"
        << "($FMT09-IN09 = '1')";
}

// A conditional value added to an attribute shows its condition at once, as the display shows
// it once reloaded, never the attribute's name.
void TstObjectDrops::newConditionShowsAtOnce()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(QString, test);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    A *title = A::findAttributeByName(built.object("L1"), "T");
    QVERIFY(title && title->isNameDropEnabled());
    if (way == "model") {
        QVERIFY(model.addConditionalValue(title, text));
    } else {
        QMimeData mime;
        // A payload with a condition entry also needs the attribute format, because that format is
        // what sends the drop to the condition handler. Without it the condition would be built
        // from Name and FormatName, giving FMT01-IN03 instead of FMT09-IN09.
        if (text.contains("condition#=#"))
            mime.setData("ZAVTreeAttributeItem", ZAVTreeModel::encodeMimeText("X#=#1"));
        mime.setData("ZAVTreeRecordItem", ZAVTreeModel::encodeMimeText(text));
        // The return value is left unchecked, because a plain record field dropped onto the name
        // returns false although it adds the condition, as dispatchByFormat shows. The checks
        // below look at the result itself.
        model.dropMimeData(&mime, Qt::CopyAction, -1, -1, model.index(title, 0));
    }
    QCOMPARE(title->childCount(), 1);
    auto *branch = qobject_cast<A *>(title->child(0));
    QVERIFY(branch);
    QCOMPARE(built.doc.elementsByTagName("xsl:when").at(0).toElement().attribute("test"), test);

    // A second model built from the written text supplies the reference for what a reloaded
    // display shows, so the expected text need not be spelled out here.
    BuiltDisplay reloaded(built.doc.toString());
    A *again = A::findAttributeByName(reloaded.object("L1"), "T");
    QVERIFY(again && again->childCount() == 1);
    const QString shown = again->child(0)->data(0, Qt::DisplayRole).toString();
    // Rules out that both models agree on the wrong text: if each showed the attribute's name T,
    // the comparison that follows would pass.
    QVERIFY(shown != QLatin1String("T"));
    QCOMPARE(branch->data(0, Qt::DisplayRole).toString(), shown);
    const QModelIndex at = model.index(branch, 0);
    QCOMPARE(model.data(at, Qt::DisplayRole).toString(), shown);
}

void TstObjectDrops::moveWithinParent_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<QStringList>("order");
    // "onto": drop on that item (row -1); "rowAfter": drop between rows, after that object.
    QTest::newRow("onto the item just below keeps the order") << "L1" << "L2" << -1
                                                              << QStringList{"L1", "L2", "L3", "S1"};
    QTest::newRow("onto an item above goes in front of it") << "L3" << "L1" << -1
                                                            << QStringList{"L3", "L1", "L2", "S1"};
    // Position 3 among L1, L2, L3, S1 is S1. Dropping L1 at the row of S1 puts it in front of S1,
    // which gives L2, L3, L1, S1. Position 4 lies past the last object and stands for the end.
    QTest::newRow("between rows further down") << "L1" << QString() << 3 << QStringList{"L2", "L3", "L1", "S1"};
    QTest::newRow("between rows to the end") << "L1" << QString() << 4 << QStringList{"L2", "L3", "S1", "L1"};
}

void TstObjectDrops::moveWithinParent()
{
    QFETCH(QString, moved);
    QFETCH(QString, onto);
    QFETCH(int, rowAfter);
    QFETCH(QStringList, order);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // Set up before the drop, so it records the selection the move asks for; the checks at the end
    // expect exactly one.
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);
    std::unique_ptr<QMimeData> mime(model.mimeData({built.at(moved)}));
    ZAVTreeObjectItem *display = built.object("D1");
    bool ok = false;
    if (!onto.isEmpty()) {
        ok = model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, built.at(onto));
    } else {
        // The position from the data row counts objects, while dropMimeData expects a row of the
        // display item. The row is therefore asked of the object at that position, and
        // childCount() serves when the position is past the last one.
        const QList<ZAVTreeObjectItem *> objects = ZAVTreeObjectItem::collectChildObjects(display, true);
        const int row = rowAfter < objects.size() ? objects.at(rowAfter)->row() : display->childCount();
        ok = model.dropMimeData(mime.get(), Qt::MoveAction, row, 0, model.index(display, 0));
    }
    QVERIFY(ok);
    QCOMPARE(childNames(display), order);
    // Tree and document are compared with the same list, since a move has to rearrange the items
    // and the elements alike. If just the tree changed, the display would come back in its old
    // order after saving.
    QCOMPARE(elementNames(built.doc.documentElement()), order);
    QCOMPARE(selected.count(), 1);
    // at() is evaluated after the drop, so the selected index has to be the object's new place,
    // not the one it was dragged from.
    QCOMPARE(selected.at(0).at(0).toModelIndex(), built.at(moved));
}

void TstObjectDrops::moveToAnotherParentAndUndo()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime(model.mimeData({built.at("L2")}));
    ZAVTreeObjectItem *sub = built.object("S1");
    // The row equal to childCount() appends behind L4. The parent index must be S1 itself, not a
    // row inside it.
    QVERIFY(model.dropMimeData(mime.get(), Qt::MoveAction, sub->childCount(), 0, built.at("S1")));
    QCOMPARE(childNames(sub), (QStringList{"L4", "L2"}));
    QCOMPARE(elementNames(sub->getDomElement()), (QStringList{"L4", "L2"}));
    QCOMPARE(built.object("L2")->parentItem(), sub);
    // An object never goes below itself.
    std::unique_ptr<QMimeData> self(model.mimeData({built.at("S1")}));
    // L4 lies inside S1, so taking this drop would hang S1 below its own descendant and cut both
    // off from the tree.
    QVERIFY(!model.dropMimeData(self.get(), Qt::MoveAction, -1, -1, built.at("L4")));
    stack.undo();
    // A single undo() has to restore the text. That holds only if the move is one step on the
    // stack and the refused drop of S1 pushed none after it.
    QCOMPARE(built.doc.toString(), before);
}

void TstObjectDrops::cutObjectIsReinsertedThenCopied()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    // The pointer is kept to tell the original from a copy later. Removing the row detaches the
    // item without deleting it, so it has no parent but its address in the drag data stays valid.
    ZAVTreeObjectItem *cut = built.object("L2");
    std::unique_ptr<QMimeData> mime(model.mimeData({built.at("L2")}));
    QVERIFY(model.removeItem(cut, ZAVTreeModelTypes::UserEdit));
    QVERIFY(!cut->parentItem());
    QCOMPARE(childNames(built.object("D1")), (QStringList{"L1", "L3", "S1"}));

    // Pasting the cut object puts the object itself back and offers a copy of it.
    QVERIFY(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, built.at("L1")));
    // Dropping onto L1 inserts in front of it, so L2 now stands before L1 and not at the place it
    // was cut from.
    QCOMPARE(childNames(built.object("D1")), (QStringList{"L2", "L1", "L3", "S1"}));
    QCOMPARE(built.object("L2"), cut);
    const QMimeData *offered = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(offered);
    // The clipboard takes ownership of the data it is given, whereas mime belongs to this test.
    // The model therefore has to offer an object of its own with the same payload and must not
    // pass on the one it received.
    QVERIFY(offered != mime.get());
    QCOMPARE(offered->property("action").toString(), QStringLiteral("CopyAction"));
    QCOMPARE(offered->data("ZAVTreeObjectItem"), mime->data("ZAVTreeObjectItem"));

    // Dropping what the clipboard offers again is a copy with a fresh name.
    std::unique_ptr<QMimeData> again(new QMimeData);
    again->setData("ZAVTreeObjectItem", offered->data("ZAVTreeObjectItem"));
    QVERIFY(model.dropMimeData(again.get(), Qt::CopyAction, built.object("S1")->childCount(), 0, built.at("S1")));
    QCOMPARE(childNames(built.object("S1")), (QStringList{"L4", "Label001"}));
    // x="2" shows that the content came from L2, while the name is a new one made from the type
    // and a three-digit counter.
    QCOMPARE(built.object("Label001")->getDomElement().attribute("x"), QStringLiteral("2"));
    QCOMPARE(built.object("Label001")->getDomElement().parentNode(), built.object("S1")->getDomElement());
    QCOMPARE(built.object("L2"), cut);
}

void TstObjectDrops::copyRenamesObjectsButNotListEntries()
{
    // One object with the kinds of children a copy treats differently: a Label, which is an object
    // with a name of its own, and VE, TR and Text entries, which belong to the ComboBox and must
    // not be counted as new objects.
    BuiltDisplay source(R"(<Display Name="D9"><ComboBox Name="C1" T="#tr#1"><VE value="1"/><VE value="2"/>
                           <TR id="1"><Text lang="DEU">Eins</Text></TR><Label Name="Inner"/></ComboBox></Display>)");
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    std::unique_ptr<QMimeData> mime(source.model.mimeData({source.at("C1")}));
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);
    // From another model a move is a copy from the element text.
    QVERIFY(model.dropMimeData(mime.get(), Qt::MoveAction, built.object("D1")->childCount(), 0, built.at("D1")));
    // The original must still be in its model: although the action was a move, the receiving model
    // does not remove anything from the source.
    QVERIFY(source.object("C1"));
    ZAVTreeObjectItem *copy = built.object("ComboBox001");
    QVERIFY(copy);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toModelIndex(), model.index(copy, 0));
    QCOMPARE(copy->getDomElement().attribute("Name"), QStringLiteral("ComboBox001"));
    // Inner is renamed too. The counter runs per type, so the label gets 001 although ComboBox001
    // was named in the same drop.
    QVERIFY(built.object("Label001"));
    QCOMPARE(built.object("Label001")->getDomElement().parentNode(), copy->getDomElement());
    // Value entries, their container and the translation entry keep their names.
    QStringList kept;
    // Passing false collects descendants at any depth. Each of them except the renamed label must
    // carry one of the names listed below, so an entry that was given a counter, such as VE001,
    // would fail.
    for (ZAVTreeObjectItem *item : ZAVTreeObjectItem::collectChildObjects(copy, false)) {
        if (item->objectName() != "Label001")
            kept << item->objectName();
    }
    for (const QString &name : qAsConst(kept))
        QVERIFY2(QStringList({"ValueEntries", "ValueEntry", "VE", "TR", "Text", "DDE"}).contains(name), qPrintable(name));
    QCOMPARE(copy->getDomElement().elementsByTagName("VE").size(), 2);
    QCOMPARE(copy->getDomElement().firstChildElement("TR").firstChildElement("Text").text(), QStringLiteral("Eins"));
}

void TstObjectDrops::refusedObjectDrops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("own address of a deleted item") << "deleted";
    QTest::newRow("garbage address") << "garbage";
    QTest::newRow("address too short") << "short";
    QTest::newRow("own model, link action") << "link";
    QTest::newRow("onto the root") << "root";
    QTest::newRow("onto an attribute row") << "attribute";
    QTest::newRow("unreadable element text") << "badxml";
}

void TstObjectDrops::refusedObjectDrops()
{
    QFETCH(QString, kind);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    std::unique_ptr<QMimeData> mime(model.mimeData({built.at("L2")}));
    Qt::DropAction action = Qt::MoveAction;
    QModelIndex target = built.at("L1");
    if (kind == "deleted") {
        // The item is removed and then deleted, so the payload carries this model's UUID together
        // with an address at which no item lives any more. The model has to notice this and refuse
        // the drop.
        ZAVTreeObjectItem *gone = built.object("L2");
        QVERIFY(model.removeItem(gone, ZAVTreeModelTypes::UserEdit));
        delete gone;
    } else if (kind == "garbage") {
        mime = withPayload(mime.get(), "ZAVTreeObjectItem", {{"Address", "AAAAAAAAAAA="}});
    } else if (kind == "short") {
        // Four base64 characters hold at most three bytes, fewer than the eight an address needs.
        // The model must check the length before it reads a number from them.
        mime = withPayload(mime.get(), "ZAVTreeObjectItem", {{"Address", "AAA="}});
    } else if (kind == "link") {
        action = Qt::LinkAction;
    } else if (kind == "root") {
        target = QModelIndex();
    } else if (kind == "attribute") {
        target = model.index(A::findAttributeByName(built.object("L3"), "x"), 0);
    } else if (kind == "badxml") {
        // The UUID is changed along with the text. With its own UUID the model would go by the
        // address, find L2 and move it, and the broken element text would never be read.
        mime = withPayload(mime.get(), "ZAVTreeObjectItem",
                           {{"UUID", QUuid::createUuid().toString()},
                            {"ObjectDomElement", QString::fromLatin1(QByteArray("<ROOT><Label").toBase64())}});
    }
    // Taken after the preparation above, because the deleted case has already changed the
    // document. From here on the refused drop must leave the text and the number of rows alone.
    const QString before = built.doc.toString();
    const int rows = model.rowCount(built.at("D1"));
    QVERIFY(!model.dropMimeData(mime.get(), action, -1, -1, target));
    QCOMPARE(built.doc.toString(), before);
    QCOMPARE(model.rowCount(built.at("D1")), rows);
}

void TstObjectDrops::catalogueEntries_data()
{
    // The columns are the catalogue payload, the name the new object gets, the tag of its element
    // and its x attribute. A null x stands for an absent attribute, since attribute() then returns
    // an empty string and the two compare equal.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("x");
    QTest::newRow("plain type") << "Name#=#Label" << "Label001"
                                << "Label" << QString();
    QTest::newRow("the second one counts up") << "Name#=#Label#SEP#Name#=#Label" << "Label001"
                                              << "Label" << QString();
    // The prefix stays in the element's tag but is left out of the name: PL:Widget becomes
    // Widget001.
    QTest::newRow("namespaced type") << "Name#=#PL:Widget" << "Widget001"
                                     << "PL:Widget" << QString();
    QTest::newRow("defined attributes, the name replaced by the unique one")
        << "Name#=#Label#SEP#ATTR:Name#=#Given#SEP#ATTR:x#=#5" << "Label001"
        << "Label" << "5";
    QTest::newRow("an undefined attribute is skipped") << "Name#=#Label#SEP#ATTR:onclick#=#evil" << "Label001"
                                                       << "Label" << QString();
    QTest::newRow("a subfile format without record model is not asked")
        << "Name#=#Label#SEP#CMD:CreateSFLFormat#=#1" << "Label001"
        << "Label" << QString();
}

void TstObjectDrops::catalogueEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QFETCH(QString, x);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QHash<QString, QString> given;
    // Catches the parameters the model passes on for a new object. The model adds ObjectName and
    // MimeDataType to them, so a receiver learns the final name and not just the entries of the
    // payload.
    connect(&model, &ZAVTreeObjectModel::signalCreateFieldAndAssign,
            [&given](ZAVTreeObjectItem *, QHash<QString, QString> parameters, bool &) { given = parameters; });
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);
    QSignalSpy modified(&model, &ZAVTreeModel::signalModified);
    // Simulation is switched on beforehand, so the check after the drop shows that the model
    // leaves it on. catalogueRefusals and pasteCancelledOrUnreadable check the same for drops that
    // fail.
    model.setSimulationEnabled(true);
    std::unique_ptr<QMimeData> mime = keyValueMime("ZAVTreeCatalogItem", entry);
    // Row 1 of S1 is the place right behind L4. The check of made->row() below relies on that.
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, 1, 0, built.at("S1")));
    QVERIFY(model.isSimulationEnabled());
    ZAVTreeObjectItem *made = built.object(name);
    QVERIFY(made);
    QCOMPARE(made->parentItem(), built.object("S1"));
    QCOMPARE(made->row(), 1);
    const QDomElement element = made->getDomElement();
    QCOMPARE(element.nodeName(), tag);
    QCOMPARE(element.parentNode(), built.object("S1")->getDomElement());
    QCOMPARE(element.attribute("x"), x);
    QVERIFY(!element.hasAttribute("onclick"));
    QCOMPARE(given.value("ObjectName"), name);
    QCOMPARE(given.value("MimeDataType"), QStringLiteral("ZAVTreeCatalogItem"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toModelIndex(), model.index(made, 0));
    QVERIFY(!modified.isEmpty());
    QCOMPARE(modified.last().at(0).toBool(), true);
}

void TstObjectDrops::catalogueRefusals_data()
{
    // The Name entry becomes the tag of an element, so each row breaks its form in one way: no
    // name at all, extra markup, a lower-case prefix, a leading digit or a second colon. In each
    // case the document must stay unchanged.
    QTest::addColumn<QString>("entry");
    QTest::newRow("no type") << "ATTR:x#=#1";
    QTest::newRow("markup in the type") << "Name#=#Label x=\"1\"";
    QTest::newRow("a lower-case prefix") << "Name#=#pl:Widget";
    QTest::newRow("a type starting with a digit") << "Name#=#1Label";
    QTest::newRow("two colons") << "Name#=#A:B:C";
}

void TstObjectDrops::catalogueRefusals()
{
    QFETCH(QString, entry);
    BuiltDisplay built;
    const QString before = built.doc.toString();
    built.model.setSimulationEnabled(true);
    std::unique_ptr<QMimeData> mime = keyValueMime("ZAVTreeCatalogItem", entry);
    QVERIFY(!built.model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(built.doc.toString(), before);
    QVERIFY(built.model.isSimulationEnabled());
}

void TstObjectDrops::catalogueSubfileFormats()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // The record model supplies both the list of existing formats and the prompt. It is empty
    // here, so the question offers just the entry for a new format.
    ZAVTreeRecordModel records;
    ChoosingPrompt prompt;
    records.setPrompt(&prompt);
    model.setRecordLink(records.getRecordRootItem());
    QList<QPair<QDomElement, QString>> formats;
    // The signal is overloaded, so the variant with element and name has to be picked explicitly.
    connect(&model, QOverload<QDomElement, QString>::of(&ZAVTreeObjectModel::signalAssingFormatToObject),
            [&formats](QDomElement element, QString name) { formats.append({element, name}); });
    // Three commands, two with the value 1 and one with 0. Two questions are expected: repeated
    // commands are carried out one by one, not merged as repeated keys would be in a hash, and the
    // value 0 asks nothing.
    std::unique_ptr<QMimeData> twice =
        keyValueMime("ZAVTreeCatalogItem", "Name#=#Label#SEP#CMD:CreateSFLFormat#=#1#SEP#CMD:CreateSFLFormat#=#1"
                                           "#SEP#CMD:CreateSFLFormat#=#0");
    QVERIFY(model.dropMimeData(twice.get(), Qt::CopyAction, -1, -1, built.at("S1")));
    QCOMPARE(prompt.asked.size(), 2);
    QCOMPARE(prompt.asked.first(), QStringList{"New SFL-Format"});
    QCOMPARE(prompt.titles.first(), QStringLiteral("SFL format"));
    QCOMPARE(formats.count(), 2);
    // Choosing the entry for a new format hands on an empty name. The element that comes with it
    // is already the one of the finished object.
    QCOMPARE(formats.at(0).second, QString());
    QCOMPARE(formats.at(0).first, built.object("Label001")->getDomElement());

    // Cancelled: the new element goes again.
    prompt.answer = -1;
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> once = keyValueMime("ZAVTreeCatalogItem", "Name#=#Label#SEP#CMD:CreateSFLFormat#=#1");
    QVERIFY(!model.dropMimeData(once.get(), Qt::CopyAction, -1, -1, built.at("S1")));
    QCOMPARE(built.doc.toString(), before);
    // The count rises from 2 to 3, so the question was really asked. The refusal thus comes from
    // the cancelled answer and not from an earlier check.
    QCOMPARE(prompt.asked.size(), 3);
    QVERIFY(!built.object("Label002"));
}

void TstObjectDrops::catalogueRemoveOnRequestAndFollowUp()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    // Returned to the model through the reference parameter of the signal. This works because the
    // lambda is called directly during the emission, so the model can read the answer as soon as
    // the signal returns.
    bool removeIt = true;
    QHash<QString, QString> given;
    connect(&model, &ZAVTreeObjectModel::signalCreateFieldAndAssign,
            [&](ZAVTreeObjectItem *, QHash<QString, QString> parameters, bool &remove) {
                given = parameters;
                remove = removeIt;
            });
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime = keyValueMime("ZAVTreeCatalogItem", "Name#=#Label");
    // The receiver asks for removal: the drop then counts as failed, and the object that was
    // already made has to disappear from both tree and document.
    QVERIFY(!model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(built.doc.toString(), before);
    QVERIFY(!built.object("Label001"));

    // The follow-up's entries join the parameters and its phrase lands on the new object (row 0).
    removeIt = false;
    std::unique_ptr<QMimeData> phrase =
        keyValueMime("ZAVTreeTextItem", "PHR-ID#=#12#SEP#PHR-TXT#=#Hallo#SEP#PHR-LANG#=#DEU#SEP#Extra#=#yes");
    QVERIFY(model.dispatchDrop(mime.get(), Qt::CopyAction, 0, 0, built.at("D1"), phrase.get()));
    ZAVTreeObjectItem *made = built.object("Label001");
    QVERIFY(made);
    QCOMPARE(given.value("Extra"), QStringLiteral("yes"));
    QCOMPARE(given.value("ObjectName"), QStringLiteral("Label001"));
    // The phrase became a translation of the new label. T refers to entry 1 by "#tr#1", and the TR
    // element below the label keeps the phrase number 12 as its textid.
    QCOMPARE(made->getDomElement().attribute("T"), QStringLiteral("#tr#1"));
    QCOMPARE(made->getDomElement().firstChildElement("TR").attribute("textid"), QStringLiteral("12"));
    // One undo step takes the object with its translation.
    stack.undo();
    QVERIFY(!built.object("Label001"));
    QVERIFY(!built.doc.toString().contains("Label001"));
}

void TstObjectDrops::pasteThroughWizard()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    int runs = 0;
    // Runs the wizard without showing it: the replace page is validated with the names it
    // proposes, and the paste counts as accepted only if that succeeds.
    FormWizard::setRunner([&](FormWizard &wizard) {
        ++runs;
        return wizard.replacePage()->validatePage() ? 1 : 0;
    });
    QHash<QString, QString> fields;
    connect(&model, &ZAVTreeObjectModel::signalCreateFieldAndAssign,
            [&](ZAVTreeObjectItem *, QHash<QString, QString> parameters, bool &) { fields = parameters; });
    CreatedFormats created(&model);
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);
    // The names between "#" marks are placeholders for the ParameterList entries. L1 is in use in
    // this display and Free is not, yet both are expected to get a counter: L1001 and Free001.
    std::unique_ptr<QMimeData> mime = pasteMime(R"(<Copy>
        <ParameterList><Replace type="Name" oldName="L1"/><Replace type="Name" oldName="Free"/></ParameterList>
        <ObjectList><Label Name="#L1#" x="7" T="#Free#"/></ObjectList>
        <CreateFieldAndAssign><Field Name="FLD01"/></CreateFieldAndAssign></Copy>)");
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("S1")));
    QCOMPARE(runs, 1);
    // Free names become old name + 001 and the object keeps the name chosen in the wizard.
    ZAVTreeObjectItem *made = built.object("L1001");
    QVERIFY(made);
    QCOMPARE(made->parentItem(), built.object("S1"));
    QCOMPARE(made->getDomElement().attribute("T"), QStringLiteral("Free001"));
    QCOMPARE(made->getDomElement().parentNode(), built.object("S1")->getDomElement());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toModelIndex(), model.index(made, 0));
    // The field parameters combine three sources: the Name of the Field element, the attributes of
    // the pasted object, such as x="7", and the entries added by the model. The type reads
    // ZAVTreeCatalogItem although the data came from a paste.
    QCOMPARE(fields.value("Name"), QStringLiteral("FLD01"));
    QCOMPARE(fields.value("MimeDataType"), QStringLiteral("ZAVTreeCatalogItem"));
    QCOMPARE(fields.value("ObjectName"), QStringLiteral("L1001"));
    QCOMPARE(fields.value("x"), QStringLiteral("7"));
    QCOMPARE(created.count(), 1);
    const QDomDocument after = created.documents.at(0);
    // The document handed on has lost its ParameterList, and its objects carry the chosen names.
    // In pasteOrderAndFormats, where the runner accepts without validating the page, the list is
    // still there.
    QVERIFY(after.documentElement().firstChildElement("ParameterList").isNull());
    QCOMPARE(after.documentElement().firstChildElement("ObjectList").firstChildElement().attribute("Name"),
             QStringLiteral("L1001"));

    // Pasting the same copy again: the wizard proposes the next free name.
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("S1")));
    QVERIFY(built.object("L1002"));
}

void TstObjectDrops::pasteCancelledOrUnreadable()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // Returning 0 cancels the wizard. The paste must then return false, leave the document alone
    // and send no created format.
    FormWizard::setRunner([](FormWizard &) { return 0; });
    CreatedFormats created(&model);
    const QString before = built.doc.toString();
    model.setSimulationEnabled(true);
    std::unique_ptr<QMimeData> mime = pasteMime(R"(<Copy><ParameterList><Replace type="Name" oldName="L1"/></ParameterList>
        <ObjectList><Label Name="#L1#"/></ObjectList></Copy>)");
    QVERIFY(!model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(built.doc.toString(), before);
    QVERIFY(model.isSimulationEnabled());

    // The Label is never closed, so the document cannot be parsed. The runner still stands at
    // cancel, but the text is no valid XML to begin with.
    std::unique_ptr<QMimeData> broken = pasteMime("<Copy><ObjectList><Label Name=\"X\"></Copy>");
    QVERIFY(!model.dropMimeData(broken.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    // An object element that makes no item undoes the objects pasted before it.
    std::unique_ptr<QMimeData> half =
        pasteMime("<Copy><ObjectList><Label Name=\"Good\"/><Unlisted/></ObjectList></Copy>");
    // The stack is set before the half valid paste, so taking back the label Good also happens
    // with an undo stack attached. Unlisted has no catalogue entry and is what makes this paste
    // fail.
    QUndoStack stack;
    model.setUndoStack(&stack);
    QVERIFY(!model.dropMimeData(half.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(built.doc.toString(), before);
    QVERIFY(!built.object("Good001") && !built.object("Good"));
    QCOMPARE(created.count(), 0);
    QVERIFY(model.isSimulationEnabled());
}

void TstObjectDrops::pasteOrderAndFormats()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // An empty record model means that no format name is taken, so the numbering of new formats
    // starts at FMT01.
    ZAVTreeRecordModel records;
    model.setRecordLink(records.getRecordRootItem());
    FormWizard::setRunner([](FormWizard &) { return 1; });
    CreatedFormats created(&model);
    std::unique_ptr<QMimeData> mime = pasteMime(R"(<Copy><ParameterList>
        <Replace type="Format" oldName="FMT07" list="new" newName=""/>
        <Replace type="Format" oldName="FMT08" list="new" newName=""/>
        <Replace type="Format" oldName="FMT09" list="old" newName=""/>
        <Replace type="Name" oldName="A"/></ParameterList>
        <ObjectList><Label Name="A"/><Label Name="B"/><Label Name="C"/></ObjectList></Copy>)");
    ZAVTreeObjectItem *display = built.object("D1");
    // The row is read once, before the paste. With it the list grows as L1 A L2, then L1 B A L2,
    // then L1 C B A L2, because each object is inserted at that same row and pushes the earlier
    // ones down.
    const int row = built.object("L2")->row();
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, row, 0, built.at("D1")));
    // Each object goes to the same row: the list ends up reversed.
    QCOMPARE(childNames(display), (QStringList{"L1", "C", "B", "A", "L2", "L3", "S1"}));
    QCOMPARE(elementNames(built.doc.documentElement()), childNames(display));
    QCOMPARE(created.count(), 1);
    const QDomElement list = created.documents.at(0).documentElement().firstChildElement("ParameterList");
    QStringList formats;
    for (QDomElement e = list.firstChildElement("Replace"); !e.isNull(); e = e.nextSiblingElement("Replace"))
        formats << e.attribute("newName");
    // Entries with list="new" get the next free format names, FMT01 and FMT02. The one with
    // list="old" keeps its empty newName, because for it an existing format is to be chosen.
    QCOMPARE(formats.mid(0, 3), (QStringList{"FMT01", "FMT02", ""}));
    // The "Name" entry lists every name in use as a forbidden name.
    const QDomElement nameEntry = list.lastChildElement("Replace");
    // The list was filled before the objects were made, so the three names A, B and C that the
    // paste added since then are subtracted from those in use now.
    QCOMPARE(nameEntry.elementsByTagName("Name").size(), model.usedObjectNames().size() - 3);

    // Appended (row -1) they keep the list's order; names in use get the next counter.
    std::unique_ptr<QMimeData> again = pasteMime("<Copy><ObjectList><Label Name=\"A\"/><Label Name=\"B\"/></ObjectList></Copy>");
    QVERIFY(model.dropMimeData(again.get(), Qt::CopyAction, -1, -1, built.at("S1")));
    // A and B are taken by the first paste, so the counter is added: A001 and B001. The order is
    // kept because each object is appended behind the one before.
    QCOMPARE(childNames(built.object("S1")), (QStringList{"L4", "A001", "B001"}));
}

void TstObjectDrops::pasteEmptyDocumentAndUndo()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    int runs = 0;
    // Counts the calls and returns a value other than 0, so the wizard would be accepted if it
    // were run. The first paste has nothing to replace and must not run it at all.
    FormWizard::setRunner([&runs](FormWizard &) { return ++runs; });
    CreatedFormats created(&model);
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);
    std::unique_ptr<QMimeData> empty = pasteMime("<Copy><ParameterList/></Copy>");
    QVERIFY(model.dropMimeData(empty.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(runs, 0);
    QCOMPARE(created.count(), 1);
    QCOMPARE(selected.count(), 1);
    // A paste without objects still succeeds and emits both signals once, but there is nothing to
    // select, so the index is invalid. A receiver of signalSelectItems has to expect that.
    QVERIFY(!selected.at(0).at(0).toModelIndex().isValid());

    QUndoStack stack;
    model.setUndoStack(&stack);
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> two = pasteMime("<Copy><ObjectList><Label Name=\"P\"><Label Name=\"Q\"/></Label>"
                                               "<Label Name=\"R\"/></ObjectList></Copy>");
    QVERIFY(model.dropMimeData(two.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QVERIFY(built.object("P") && built.object("Q") && built.object("R"));
    // Three objects, one of them nested, make a single undo step, so one undo() takes back the
    // whole paste and one redo() restores it.
    QCOMPARE(stack.count(), 1);
    stack.undo();
    QCOMPARE(built.doc.toString(), before);
    QVERIFY(!built.object("P") && !built.object("R"));
    stack.redo();
    QVERIFY(built.object("P") && built.object("R"));
}

// A copied object whose name is not ASCII: the wizard proposes the next name of it and takes it.
void TstObjectDrops::pasteKeepsNamesBeyondAscii()
{
    BuiltDisplay built(QStringLiteral("<Display Name=\"D1\"><Label Name=\"Größe\"/></Display>"));
    ZAVTreeObjectModel &model = built.model;
    int runs = 0;
    FormWizard::setRunner([&](FormWizard &wizard) {
        ++runs;
        // Checks isComplete() as well as validatePage(): a page that turned down the umlaut in its
        // proposed name would leave the wizard incomplete, and the paste would fail here.
        return wizard.replacePage()->isComplete() && wizard.replacePage()->validatePage() ? 1 : 0;
    });
    std::unique_ptr<QMimeData> mime = pasteMime(QStringLiteral(
        "<Copy><ParameterList><Replace type=\"Name\" oldName=\"Größe\"/></ParameterList>"
        "<ObjectList><Label Name=\"#Größe#\"/></ObjectList></Copy>"));
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("D1")));
    QCOMPARE(runs, 1);
    QVERIFY(built.object(QStringLiteral("Größe001")));
    // The new name is compared in the document too, so the letters have to come through the UTF-8
    // paste data, the wizard and the element unchanged: Größe becomes Größe001.
    QCOMPARE(elementNames(built.doc.documentElement()), (QStringList{QStringLiteral("Größe"), QStringLiteral("Größe001")}));
}

// A catalogue entry dropped between two objects: its element goes between theirs, so a saved
// display keeps the order the tree shows.
void TstObjectDrops::catalogueObjectBetweenTwoOthers()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    ZAVTreeObjectItem *display = built.object("D1");
    std::unique_ptr<QMimeData> entry = keyValueMime("ZAVTreeCatalogItem", "Name#=#Button");
    // The row of L2 is the drop position, so the new object takes that row and L2 moves down by
    // one. The element has to be inserted before that of L2, not appended to the display.
    QVERIFY(model.dropMimeData(entry.get(), Qt::CopyAction, built.object("L2")->row(), 0, built.at("D1")));
    QCOMPARE(childNames(display), (QStringList{"L1", "Button001", "L2", "L3", "S1"}));
    QCOMPARE(elementNames(built.doc.documentElement()), childNames(display));
    // At the first row it goes before the first object's element.
    QVERIFY(model.dropMimeData(entry.get(), Qt::CopyAction, 0, 0, built.at("D1")));
    QCOMPARE(elementNames(built.doc.documentElement()), childNames(display));
    // Button001 exists from the first drop, so the same payload now gives Button002. Row 0 is the
    // edge case in which no object stands before the new one.
    QCOMPARE(childNames(display).first(), QStringLiteral("Button002"));
}

void TstObjectDrops::nestingIsBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("taken");
    // Levels of the whole document: the drag document's ROOT, the paste's Copy and ObjectList,
    // the description's Display count too. The finding files nest far deeper.
    const int bound = 256;
    // The pair at the bound and one beyond pins the limit exactly. For a drop of 256 levels ROOT
    // takes one and 255 widgets remain; a paste loses two levels to Copy and ObjectList and keeps
    // 254. The very deep rows check that the refusal comes before anything recurses through the
    // data.
    QTest::newRow("a dropped object at the bound") << "drop" << bound << true;
    QTest::newRow("a dropped object one level beyond") << "drop" << bound + 1 << false;
    QTest::newRow("the dropped object of 10000 levels") << "drop" << 10000 << false;
    QTest::newRow("pasted objects at the bound") << "paste" << bound << true;
    QTest::newRow("pasted objects one level beyond") << "paste" << bound + 1 << false;
    QTest::newRow("the paste of 50000 levels") << "paste" << 50000 << false;
    QTest::newRow("a display description at the bound") << "description" << bound << true;
    QTest::newRow("a display description one level beyond") << "description" << bound + 1 << false;
    QTest::newRow("the display description of 10000 levels") << "description" << 10000 << false;
}

// Deeply nested drag data, paste data and descriptions are refused before anything is built
// from them; up to the bound they are taken whole.
void TstObjectDrops::nestingIsBounded()
{
    QFETCH(QString, kind);
    QFETCH(int, levels);
    QFETCH(bool, taken);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    FormWizard::setRunner([](FormWizard &) { return 1; });
    const QString before = built.doc.toString();
    // Counts the objects at any depth below the root, so objects that were built from nested data
    // and left behind would show in the difference.
    const int objectsBefore = ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false).size();
    int objects = 0;
    bool accepted = false;
    if (kind == "drop") {
        // One level belongs to ROOT, so a document of 257 levels holds 256 widgets.
        objects = levels - 1;
        std::unique_ptr<QMimeData> mime = foreignObjectMime(chain("<ROOT>", "Widget", objects, "</ROOT>"));
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, built.object("D1")->childCount(), 0, built.at("D1"));
    } else if (kind == "paste") {
        objects = levels - 2;
        auto mime = std::make_unique<QMimeData>();
        mime->setData("CopyPasteMimeData", chain("<Copy><ObjectList>", "Widget", objects, "</ObjectList></Copy>"));
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("S1"));
    } else {
        objects = levels;
        // Built element by element: the test itself must not need the parser's stack.
        QDomDocument description(QStringLiteral("Description"));
        QDomNode under = description;
        // appendChild returns the node it added, so each new element becomes the parent of the
        // next and the chain grows downwards.
        for (int i = 0; i < objects; ++i)
            under = under.appendChild(description.createElement("Widget"));
        model.buildFromElement(built.object("S1"), description.documentElement());
        // Nothing is returned by buildFromElement that could be compared here, so acceptance is
        // derived from the number of objects. That is why the comparison of accepted is skipped
        // for descriptions and the exact count decides.
        accepted = ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false).size() > objectsBefore;
    }
    const int made = ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false).size() - objectsBefore;
    if (kind != "description")
        QCOMPARE(accepted, taken);
    // All or nothing: either each level became an object or none did. A partly built chain fails
    // in both cases.
    QCOMPARE(made, taken ? objects : 0);
    if (!taken)
        QCOMPARE(built.doc.toString(), before);
}

void TstObjectDrops::encodedAndWideDataIsBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("document"); // the dropped element text or the paste document
    QTest::addColumn<int>("objects");         // objects built from it; 0: refused
    // Wraps object markup into a complete paste document, so that the rows below show just the
    // part that matters.
    const auto paste = [](const QByteArray &objects) { return "<Copy><ObjectList>" + objects + "</ObjectList></Copy>"; };
    // Markup that only the declared encoding makes markup is counted as the parser decodes it.
    QTest::newRow("a dropped object row in UTF-7 of 30000 levels") << "drop"
                                                                   << ZavTest::utf7NestedDocument("ROOT", 30000) << 0;
    QTest::newRow("paste data in UTF-7 of 30000 levels") << "paste" << ZavTest::utf7NestedDocument("Copy", 30000) << 0;
    // A short document in the same encoding must be taken. This shows that the rows of 30000
    // levels are refused for their depth and not for being written in UTF-7.
    QTest::newRow("a dropped object row in UTF-7") << "drop" << ZavTest::utf7Markup("<ROOT><Widget Name=\"U\"/></ROOT>")
                                                   << 1;
    QTest::newRow("paste data in UTF-7") << "paste" << ZavTest::utf7Markup(paste("<Widget Name=\"U\"/>")) << 1;
    // The depth measure took 25 s over 80000 attributes of one start tag.
    QTest::newRow("a dropped object with 80000 attributes")
        << "drop" << "<ROOT><Widget" + ZavTest::numberedAttributes(80000) + "/></ROOT>" << 0;
    QTest::newRow("a pasted object with 80000 attributes")
        << "paste" << paste("<Widget" + ZavTest::numberedAttributes(80000) + "/>") << 0;
    // Together with the next row this pins the limit for one start tag: 1025 attributes are
    // refused and 1024 are taken.
    QTest::newRow("a pasted object with 1025 attributes")
        << "paste" << paste("<Widget" + ZavTest::numberedAttributes(1025) + "/>") << 0;
    QTest::newRow("a pasted object with 1024 attributes")
        << "paste" << paste("<Widget" + ZavTest::numberedAttributes(1024) + "/>") << 1;
    // Entities of the document's own type declaration are expanded before they are counted.
    QTest::newRow("a paste whose entity opens 300 levels")
        << "paste"
        << "<!DOCTYPE Copy [<!ENTITY deep \"" + QByteArray("<Widget>").repeated(300)
               + QByteArray("</Widget>").repeated(300) + "\">]>" + paste("&deep;")
        << 0;
    QTest::newRow("a paste with an entity defined as a character reference, and a vertical tab")
        << "paste"
        << "<!DOCTYPE Copy [<!ENTITY nbsp \"&#160;\">]>" + paste("<Label Name=\"V\" T=\"a&nbsp;\x0b\"/>") << 1;
    // Entities declared from the last to the first escaped the parser's own expansion limit
    // (seconds to minutes); thousands of declarations were read in time growing with their square.
    // The document type's declarations, then the body under the given root.
    const auto declaredFor = [](const QByteArray &document, const QByteArray &root, const QByteArray &body) {
        // Cuts the generated document behind the "]>" that ends its type declaration and drops its
        // body. The copy is needed because replace() changes the array in place; it puts the new
        // root name into the declaration so that it matches the body that follows.
        const QByteArray declarations = document.left(document.indexOf("]>") + 2);
        return QByteArray(declarations).replace("<!DOCTYPE r", "<!DOCTYPE " + root) + body;
    };
    QTest::newRow("a dropped object row whose label expands backwards declared entities")
        << "drop"
        << declaredFor(ZavTest::entitiesDeclaredBackwards(9), "ROOT", "<ROOT><Label Name=\"V\" T=\"&l9;\"/></ROOT>") << 0;
    QTest::newRow("a paste whose label expands backwards declared entities")
        << "paste" << declaredFor(ZavTest::entitiesDeclaredBackwards(7), "Copy", paste("<Label Name=\"V\" T=\"&l7;\"/>"))
        << 0;
    QTest::newRow("a paste with 16,000 entity declarations")
        << "paste" << declaredFor(ZavTest::entityDeclarations(16000), "Copy", paste("<Label Name=\"V\" T=\"&e1;\"/>"))
        << 0;
}

// Drag and paste data are bounded as the DOM parser reads them, whatever their encoding or their
// attributes: beyond the bounds they are refused in a moment and change nothing.
void TstObjectDrops::encodedAndWideDataIsBounded()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, document);
    QFETCH(int, objects);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    FormWizard::setRunner([](FormWizard &) { return 1; });
    const QString before = built.doc.toString();
    const int objectsBefore = ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false).size();
    // Started before the drag data is put together, so encoding the payload counts towards the
    // time limit as well.
    ZavTest::AtOnceTimer timer;
    bool accepted = false;
    if (kind == "drop") {
        std::unique_ptr<QMimeData> mime = foreignObjectMime(document);
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, built.object("D1")->childCount(), 0, built.at("D1"));
    } else {
        auto mime = std::make_unique<QMimeData>();
        mime->setData("CopyPasteMimeData", document);
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("S1"));
    }
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    // Acceptance follows from the expected number of objects: 0 means that the drop must be
    // refused, and then the document is compared too.
    QCOMPARE(accepted, objects > 0);
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false).size() - objectsBefore, objects);
    if (!objects)
        QCOMPARE(built.doc.toString(), before);
}

void TstObjectDrops::dataTheDomParserReadsIsTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("label"); // the text of the dropped or pasted label
    QTest::addColumn<int>("levels");       // widgets the label sits in
    // A null string means refusal and must not be confused with an empty one, as the test decides
    // by isNull().
    QTest::addColumn<QString>("text");     // its text once taken; null: refused
    // A pasted vertical tab or a scanned group separator is no XML character, yet the DOM parser
    // always read such drag and paste data; only the depth is refused before it.
    QTest::newRow("a dropped label with a vertical tab") << "drop" << QByteArray("a\x0b" "b") << 0 << "a\x0b" "b";
    // The literals are split because a hexadecimal escape takes in as many hex digits as follow:
    // written in one piece, "\x0bb" would be read as a single escape and not as a vertical tab and
    // the letter b.
    QTest::newRow("a pasted label with a vertical tab") << "paste" << QByteArray("a\x0b" "b") << 0 << "a\x0b" "b";
    QTest::newRow("a dropped label with a group separator") << "drop" << QByteArray("]C1\x1d" "01") << 0
                                                            << "]C1\x1d" "01";
    QTest::newRow("a pasted label with &#1;") << "paste" << QByteArray("a&#1;b") << 0 << "a\x01" "b";
    // The entity is not declared in this document, and the parser leaves it out, so "a&nbsp;b"
    // arrives as "ab". The label is still taken.
    QTest::newRow("a pasted label with &nbsp;") << "paste" << QByteArray("a&nbsp;b") << 0 << "ab";
    // The document declares no encoding and is read as UTF-8. The two Latin-1 bytes are not valid
    // there, and each is replaced by the character U+FFFD.
    QTest::newRow("a dropped label in Latin-1") << "drop" << QByteArray("Gr\xf6\xdf" "e") << 0
                                                << QString(QStringLiteral("Gr%1%1e")).arg(QChar(0xfffd));
    // ROOT, 254 widgets and the label make 256 levels, exactly the bound. The next row has one
    // widget more and is refused with 257.
    QTest::newRow("a vertical tab in a drop nested at the bound") << "drop" << QByteArray("a\x0b" "b") << 254
                                                                  << "a\x0b" "b";
    QTest::newRow("a vertical tab in a drop nested deeper") << "drop" << QByteArray("a\x0b" "b") << 255 << QString();
    QTest::newRow("a vertical tab in a paste of 50000 levels") << "paste" << QByteArray("a\x0b" "b") << 50000
                                                               << QString();
}

void TstObjectDrops::dataTheDomParserReadsIsTaken()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, label);
    QFETCH(int, levels);
    QFETCH(QString, text);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    FormWizard::setRunner([](FormWizard &) { return 1; });
    const QString before = built.doc.toString();
    // The label sits innermost, so its depth is the number of widgets plus the wrapping elements
    // plus one. The text goes into the attribute T, where it can be read back from the built
    // element.
    const QByteArray object = QByteArray("<Widget>").repeated(levels) + "<Label Name=\"V\" T=\"" + label + "\"/>"
                              + QByteArray("</Widget>").repeated(levels);
    bool accepted = false;
    if (kind == "drop") {
        std::unique_ptr<QMimeData> mime = foreignObjectMime("<ROOT>" + object + "</ROOT>");
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, built.object("D1")->childCount(), 0, built.at("D1"));
    } else {
        auto mime = std::make_unique<QMimeData>();
        mime->setData("CopyPasteMimeData", "<Copy><ObjectList>" + object + "</ObjectList></Copy>");
        accepted = model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, built.at("S1"));
    }
    QCOMPARE(accepted, !text.isNull());
    // A drop names the copy anew; a paste keeps the name.
    ZAVTreeObjectItem *taken = built.object(kind == "drop" ? "Label001" : "V");
    // The object must exist exactly when the drop was accepted, so a refused drop that left its
    // label behind would fail here.
    QCOMPARE(bool(taken), !text.isNull());
    if (taken)
        QCOMPARE(taken->getDomElement().attribute("T"), text);
    else
        QCOMPARE(built.doc.toString(), before);
}

// One object with thousands of children side by side: every one gets a name of its own, and the
// drop takes time close to linear in the number of children (naming each new object used to walk
// the whole display: 1000 children 0.3 s, 4000 children 14 s).
void TstObjectDrops::wideDropNamesEveryObject()
{
    // Drops one widget with the given number of nameless labels into a fresh display, stores the
    // time used and returns the new names in tree order. A refused drop gives an empty list, which
    // the size checks at the end detect.
    const auto drop = [](int children, qint64 *elapsed) {
        BuiltDisplay built;
        QByteArray text = "<ROOT><Widget>";
        for (int i = 0; i < children; ++i)
            text += "<Label/>";
        text += "</Widget></ROOT>";
        std::unique_ptr<QMimeData> mime = foreignObjectMime(text);
        // The processor time of this thread, the least of a few drops: what other programs of a
        // loaded machine take from it does not count.
        const auto threadMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        // The clock starts after the display and the drag data have been built, so just the drop
        // itself is measured.
        const qint64 start = threadMs();
        const bool dropped = built.model.dropMimeData(mime.get(), Qt::CopyAction, built.object("D1")->childCount(), 0,
                                                      built.at("D1"));
        *elapsed = threadMs() - start;
        QStringList names;
        if (ZAVTreeObjectItem *widget = built.object("Widget001")) {
            for (ZAVTreeObjectItem *label : ZAVTreeObjectItem::collectChildObjects(widget, true))
                names << label->objectName();
        }
        return dropped ? names : QStringList();
    };
    qint64 small = 0;
    qint64 large = 0;
    const QStringList few = drop(1000, &small);
    const QStringList many = drop(4000, &large);
    // Two more drops of each size follow and the smallest of the three times counts, since a
    // disturbance can lengthen a run but hardly shorten it. In the final check the small time
    // counts as at least 50 ms: with 20 ms measured for 1000 children, 4000 children may take up
    // to 500 ms.
    for (int round = 0; round < 2; ++round) {
        qint64 again = 0;
        drop(1000, &again);
        small = qMin(small, again);
        drop(4000, &again);
        large = qMin(large, again);
    }
    QCOMPARE(few.size(), 1000);
    QCOMPARE(many.size(), 4000);
    // A set drops duplicates, so its size equals the number of labels only if no two of them share
    // a name.
    QCOMPARE(QSet<QString>(many.begin(), many.end()).size(), 4000);
    QCOMPARE(many.first(), QStringLiteral("Label001"));
    // Three digits are the least width of the counter and not its limit: after Label999 it goes on
    // with Label1000, and here up to Label4000.
    QCOMPARE(many.last(), QStringLiteral("Label4000"));
    // Four times the children: about four times the time, far from the sixteen of a square law.
    QVERIFY2(large < 10 * qMax<qint64>(small, 50),
             qPrintable(QStringLiteral("1000 children %1 ms, 4000 children %2 ms").arg(small).arg(large)));
}

// The tests use the clipboard and so need an application object, which this macro creates. The
// include after it brings in the meta-object code of TstObjectDrops, which is required because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstObjectDrops)
#include "tst_objectdrops.moc"
