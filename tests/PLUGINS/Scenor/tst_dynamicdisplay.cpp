// The dynamic display of a session: the cache per display file and format, switching between
// displays, the key read from the display's own start tag, the save and delete telegrams, the
// load answer, the template, the device name, the panel's edits and the chart panel for a table.
#include "atoncetimer.h"
#include "domdocumentextremes.h"
#include "widgettestsupport.h"

#include "dynamicdisplay.h"
#include "objectsettings.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavsubdisplay.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QDomDocument>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Attributes = QHash<QString, QString>;

// The object catalogue the tree reads its attribute rows from.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <SubDisplay>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </SubDisplay>
  <DynamicPanel>
   <Groups><General><Attribute name="Name" type="string"/><Attribute name="layout" type="string" defaultValue="vs"/>
   <Attribute name="insertBefore" type="string"/><Attribute name="includeObject" type="string"/></General></Groups>
  </DynamicPanel>
 </ObjectAttributes>
</ROOT>
)";

// A host display with the dynamic display it brings.
QByteArray display(const QString &startTag, const QString &dynamic = QString())
{
    // The end tag is written here, so the start tag handed in must be left open; a nested element
    // may follow it in the same argument. Both places are filled by one two-argument arg() call,
    // so a percent sign with a digit in the first text is not taken for a place of the second.
    return QStringLiteral("<Display>%1<Text Name=\"X\"/>%2</SubDisplay></Display>").arg(startTag, dynamic).toUtf8();
}

// Builds the smallest document the tests need: a sub-display D1 with one panel, whose name tells
// afterwards which document was taken. The extra text lands inside the panel's start tag right
// behind insertBefore, so it has to bring its own leading blank.
QByteArray dynamicDocument(const QString &panel, const QString &extra = QString())
{
    // The folder attribute says USER whatever folder a test passes along with the document, which
    // is how a test can tell the two sources apart.
    return QStringLiteral("<DynDisplay folder=\"USER\"><SubDisplay Name=\"D1\"><DynamicPanel Name=\"%1\" "
                          "insertBefore=\"T1\"%2/></SubDisplay></DynDisplay>")
        .arg(panel, extra)
        .toUtf8();
}

// Reads the name of the first panel in the first sub-display and serves as the fingerprint of a
// document. A text that does not parse, or one without these elements, gives an empty string: the
// calls on null DOM elements return null elements again, so a comparison fails instead of
// crashing.
QString panelOf(const QByteArray &document)
{
    QDomDocument parsed;
    parsed.setContent(document);
    return parsed.documentElement()
        .firstChildElement(QStringLiteral("SubDisplay"))
        .firstChildElement(QStringLiteral("DynamicPanel"))
        .attribute(QStringLiteral("Name"));
}

// A dynamic display of a super user (or not), whose telegrams are recorded and taken (or
// dropped) by a stand-in for the session's sender.
struct Fixture
{
    // Both lambdas below keep the address of this fixture, so it must stay where it was built for
    // as long as the dynamic display lives. A super user is the default because saving and
    // deleting are refused to others.
    explicit Fixture(bool superUser = true)
    {
        // The entry is in the hash before the settings receive the pointer to it, so the dynamic
        // display is built on settings that already know the user's rank.
        params.insert(QStringLiteral("IsSuperUser"), superUser);
        settings.setGlobalParams(&params);
        dynamic.reset(new DynamicDisplay(&settings, QStringLiteral("SESSION")));
        // The setting is read when the device name is asked for, not now, so a test may still
        // change the device field after the fixture is built.
        dynamic->setDeviceSetting([this] { return device; });
        // The signal has a return value, and the emitter gets what the connected lambda returns.
        // That works only for a direct connection, which this is as long as sender and receiver
        // live in the test's thread.
        QObject::connect(dynamic.get(), &DynamicDisplay::sendControlTelegram, dynamic.get(),
                         [this](const QString &type, const Attributes &attributes, const QByteArray &data) {
                             // The telegram is recorded before the answer is given, so one that
                             // the sender drops still appears in the list. The tests use this to
                             // tell "sent but dropped" from "never sent".
                             telegrams << Telegram{type, attributes, data};
                             return senderTakes;
                         });
    }

    // A copy of the signal's three arguments, kept so that tests can look at them after the call
    // that emitted the signal has returned.
    struct Telegram
    {
        QString type;
        Attributes attributes;
        QByteArray data;
    };

    // The order of these members matters: they are destroyed from the bottom up, so the dynamic
    // display goes before the settings it points to, and the settings go before the hash they
    // point to.
    QHash<QString, QVariant> params;
    ObjectSettings settings;
    std::unique_ptr<DynamicDisplay> dynamic;
    QList<Telegram> telegrams;
    // What the sender reports back: false plays a telegram that did not go out, after which a save
    // must keep the changes and a delete must keep the cache.
    bool senderTakes = true;
    // Lower case, so the telegram tests can see that the device is sent as PC7.
    QString device = QStringLiteral("pc7");
};

// Answers the delete question.
struct Answer
{
    // Installs a runner for the question box that is static to DynamicDisplay, so it holds for any
    // instance until the destructor removes it. The box is not executed; a click on the wanted
    // button takes the place of the user, and no modal loop blocks the test. The box has to offer
    // that standard button, because button() gives null for one it lacks.
    explicit Answer(QMessageBox::StandardButton button)
    {
        DynamicDisplay::setQuestionRunner([this, button](QMessageBox &box) {
            ++asked;
            // Title and text are taken before the click, in this order; the delete test compares
            // them as a pair.
            texts << box.windowTitle() << box.text();
            box.button(button)->click();
        });
    }
    // The runner holds a pointer to this object and would outlive it, so it is taken out here.
    ~Answer() { DynamicDisplay::setQuestionRunner(nullptr); }
    int asked = 0;
    QStringList texts;
};

// A template whose sub-display element takes the name of the display.
bool writeTemplate(const QTemporaryDir &folder)
{
    // The file name is fixed: the dynamic display is given only the folder and looks for this name
    // in it.
    QFile file(folder.filePath(QStringLiteral("templateDynDSP.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file object closes at the end of the function, which flushes the text to disk before the
    // caller starts to read the template.
    file.write("<DynDisplay><SubDisplay Name=\"#SubDSPXXX#\"/></DynDisplay>");
    return true;
}

// One row of the load answer's "GETDSP_SFL".
struct Chunk
{
    // The file name in the path supplies the key of the loaded display:
    // "/dyn/USER/PGM100-FMT01.xml" gives the display file PGM100 and the format FMT01, split at
    // the hyphen and without the extension.
    QString path;
    // "1" marks a row whose document exists and "false" one whose document does not. One existing
    // row is enough for the answer to be taken.
    QString exist;
    QByteArray base64;
    // The length of the Base64 text, while the size after it is the length of the decoded bytes.
    // Both are stored apart from the data so that a test can make either of them wrong by one.
    int base64Size;
    int plainSize;
};

// Builds one table of a host answer. The object name is what tells the tables of an answer apart,
// and the parent given here owns the container.
ZAVDataContainer *container(QObject *parent, const QString &name, const QStringList &fields,
                            const QList<QStringList> &rows)
{
    auto *data = new ZAVDataContainer(rows.size(), fields.size(), parent);
    data->setObjectName(name);
    // Fills the table cell by cell, naming the column again for each row. A row with fewer values
    // than there are fields gets empty strings for the rest, since value() does not fail beyond
    // the end of the list.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < fields.size(); ++c)
            data->setColumnData(r, c, fields.at(c), rows.at(r).value(c), 100, false, ZAVDataFormater::TextField);
    return data;
}

// The host's answer to a load request: the control container (with its message) and the rows.
COMUIXMLData hostAnswer(const QUuid &id, const QString &message, const QList<Chunk> &chunks, bool saveAnswer = false)
{
    // The root is made without a parent and travels in the response; the containers are its
    // children and share its lifetime.
    auto *root = new QObject;
    // An empty message means success. With any text in it, such as "not found", the load is
    // refused even if the rows behind it are complete.
    container(root, QStringLiteral("GETDSP_CTL"), {"ERRGRP", "KTRMSG"}, {{"", message}});
    QList<QStringList> rows;
    for (const Chunk &chunk : chunks)
        rows << QStringList{chunk.path, chunk.exist, "0", QString::fromLatin1(chunk.base64),
                            QString::number(chunk.base64Size), QString::number(chunk.plainSize)};
    container(root, QStringLiteral("GETDSP_SFL"), {"PATH", "EXIST", "CHANGED", "B64_DATA", "B64_SIZE", "REG_SIZE"},
              rows);
    // The additional container marks the answer as one to a save. The load rows are still there
    // and valid, so a test with this flag proves that the container alone makes the answer
    // ignored.
    if (saveAnswer)
        container(root, QStringLiteral("SETDSP_CTL"), {"KTRMSG"}, {{""}});
    // The id ties the answer to a request: it has to equal the one given to setLoadRequestId, or
    // the answer is passed over.
    COMUIXMLData response;
    response.setUuid(id);
    response.setObject(root);
    return response;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, initTestCase once before the
// others, and a slot ending in _data supplies the rows of the test with the same name. The tests
// build a fixture of their own, so they do not depend on each other's displays. What they do share
// is static or process-wide: the object catalogue, the question runner and the COMPUTERNAME
// variable.
class TestDynamicDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void incomingDisplayCached();
    void switchingBetweenDisplays();
    void nestedDocumentsAreBounded_data();
    void nestedDocumentsAreBounded();
    void encodedAndWideDocumentsAreBounded_data();
    void encodedAndWideDocumentsAreBounded();
    void keyAttributes_data();
    void keyAttributes();
    void keyOfTheFirstSubDisplayElement_data();
    void keyOfTheFirstSubDisplayElement();
    void displayWithoutDynamicDisplay();
    void clearKeepsModified();
    void saveTelegram();
    void saveRules_data();
    void saveRules();
    void droppedSaveKeepsChanges();
    void deleteTelegram_data();
    void deleteTelegram();
    void deviceName_data();
    void deviceName();
    void templateSubstitution();
    void loadAnswer_data();
    void loadAnswer();
    void loadedDocumentIsReadOnce_data();
    void loadedDocumentIsReadOnce();
    void controlAnswers_data();
    void controlAnswers();
    void edits();
    void refusedNames_data();
    void refusedNames();
    void newNames();
    void chartPanel();

private:
    // A member rather than a local, so the folder with the catalogue stays on disk until the test
    // object is destroyed.
    QTemporaryDir mCatalogueFolder;
};

// Prepares the catalogue that the attribute rows of the object trees come from. It has to run
// before any test that builds a model, which QtTest guarantees by the name of this slot.
void TestDynamicDisplay::initTestCase()
{
    QVERIFY(mCatalogueFolder.isValid());
    // The catalogue document is a static of ZAVXml and is emptied first, so the tests run against
    // the small catalogue of this test.
    ZAVXml::sDocObjectAttributes = QDomDocument();
    QFile file(mCatalogueFolder.filePath(QStringLiteral("objects.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kCatalogue);
    // Closing flushes the buffered text. Without it the reader below could find an empty or cut
    // file.
    file.close();
    QVERIFY(!ZAVXml::readObjectAttributesFromFiles(mCatalogueFolder.path()).isNull());
}

void TestDynamicDisplay::incomingDisplayCached()
{
    Fixture f;
    // The dynamic document is given twice, as part of the display and as an argument of its own,
    // the way a host display that brings one looks. The key PGM100 and FMT01 is read from the
    // start tag, not from the dynamic document.
    const QByteArray result = f.dynamic->processIncomingDisplay(
        display(QStringLiteral("<SubDisplay dds=\"PGM100\" fmt=\"FMT01\" user=\"user01\">"), dynamicDocument("DP1")),
        dynamicDocument("DP1"), QStringLiteral("device"));
    QCOMPARE(panelOf(result), QStringLiteral("DP1"));
    QVERIFY(f.dynamic->isCached(QStringLiteral("PGM100"), QStringLiteral("FMT01")));
    // Letter case counts in keys; the folder is kept as it came.
    QVERIFY(!f.dynamic->isCached(QStringLiteral("pgm100"), QStringLiteral("fmt01")));
    QCOMPARE(f.dynamic->cachedFolder(QStringLiteral("PGM100"), QStringLiteral("FMT01")), QStringLiteral("device"));
    // The folder comes from the argument: the document itself says folder="USER", and yet "device"
    // is what is kept.
    QCOMPARE(f.dynamic->getFolder(), QStringLiteral("device"));
    QCOMPARE(f.dynamic->getUser(), QStringLiteral("user01"));
    QVERIFY(f.dynamic->getModel());
    QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("DP1")));
    // The cache holds the text compressed.
    QVERIFY(f.dynamic->cacheBytes() > 0);
    // Reading the cached document back and parsing it shows that the compressed text unpacks to
    // what went in.
    QCOMPARE(panelOf(f.dynamic->cachedDocument(QStringLiteral("PGM100"), QStringLiteral("FMT01"))),
             QStringLiteral("DP1"));
}

void TestDynamicDisplay::nestedDocumentsAreBounded_data()
{
    // The number of nested elements counted from the document element. A row is taken up to 256
    // levels and refused from 257 on, whatever odd characters stand in the attribute ahead of the
    // nesting.
    QTest::addColumn<int>("levels");
    QTest::addColumn<QByteArray>("tip"); // a value of the panel, ahead of the nesting
    QTest::addColumn<bool>("taken");
    // DynDisplay, SubDisplay and the panel are three of the levels.
    QTest::newRow("at the bound") << 256 << QByteArray("plain") << true;
    QTest::newRow("one level beyond") << 257 << QByteArray("plain") << false;
    QTest::newRow("50000 levels") << 50000 << QByteArray("plain") << false;
    // What the DOM parser always read, though not strictly well-formed, is read as before; the
    // depth is still counted behind it.
    QTest::newRow("an undeclared &nbsp;") << 3 << QByteArray("a&nbsp;b") << true;
    QTest::newRow("a character reference &#1;") << 3 << QByteArray("a&#1;b") << true;
    // The literal is split because a hexadecimal escape takes as many hex digits as follow:
    // written in one piece, the "b" would become part of the character's number. The same goes for
    // the rows below that are split this way.
    QTest::newRow("a group separator") << 3 << QByteArray("a\x1d" "b") << true;
    QTest::newRow("a vertical tab") << 3 << QByteArray("a\x0b" "b") << true;
    QTest::newRow("Latin-1 bytes without a declaration") << 3 << QByteArray("Gr\xf6\xdf" "e") << true;
    QTest::newRow("an &nbsp; and nesting at the bound") << 256 << QByteArray("a&nbsp;b") << true;
    QTest::newRow("an &nbsp; and one level beyond") << 257 << QByteArray("a&nbsp;b") << false;
    QTest::newRow("a group separator and 50000 levels") << 50000 << QByteArray("a\x1d" "b") << false;
}

// A host's document nested without end is refused before the DOM parser takes it; anything
// else the DOM parser decides.
void TestDynamicDisplay::nestedDocumentsAreBounded()
{
    QFETCH(int, levels);
    QFETCH(QByteArray, tip);
    QFETCH(bool, taken);
    QByteArray nested;
    // Three levels exist already, so the loop adds the levels that are missing: 253 elements for
    // 256 levels, 254 for 257, and none for 3. The second loop must have the same bounds, or the
    // document would be refused for being malformed and not for its depth.
    for (int i = 3; i < levels; ++i)
        nested += "<X>";
    for (int i = 3; i < levels; ++i)
        nested += "</X>";
    const QByteArray document = "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D1\"><DynamicPanel Name=\"DP1\" "
                                "insertBefore=\"T1\" tip=\"" + tip + "\">"
        + nested + "</DynamicPanel></SubDisplay></DynDisplay>";
    Fixture f;
    const QByteArray result = f.dynamic->processIncomingDisplay(
        display(QStringLiteral("<SubDisplay dds=\"PGM100\" fmt=\"FMT01\">")), document, QStringLiteral("device"));
    // The model is there even when the document was refused; it is then only empty of the panel.
    // That is why the refusal is looked for in the tree and not in a null model.
    QVERIFY(f.dynamic->getModel());
    QCOMPARE(bool(f.dynamic->getModel()->findObjectItem(QStringLiteral("DP1"))), taken);
    // The text handed back must agree with the tree: a refused document may not reach the session
    // through the return value either.
    QCOMPARE(result.contains("DP1"), taken);
}

void TestDynamicDisplay::encodedAndWideDocumentsAreBounded_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("taken");
    // The panel already has the attributes Name and insertBefore, so the rows that count
    // attributes add two fewer than they name. Attributes handed in need a leading blank, since
    // they follow insertBefore directly.
    const auto panel = [](const QByteArray &attributes, const QByteArray &inner = QByteArray()) {
        return "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D1\"><DynamicPanel Name=\"DP1\" insertBefore=\"T1\""
            + attributes + ">" + inner + "</DynamicPanel></SubDisplay></DynDisplay>";
    };
    // Markup that only the declared encoding makes markup is counted as the parser decodes it.
    QTest::newRow("UTF-7 markup of 30000 levels behind an undeclared &nbsp;")
        << ZavTest::utf7NestedDocument("DynDisplay", 30000) << false;
    // The encoding alone is no reason to refuse a document: the same markup in UTF-7 is taken as
    // long as its decoded form keeps within the bounds.
    QTest::newRow("a document in UTF-7") << ZavTest::utf7Markup(panel(QByteArray())) << true;
    // The depth measure took 25 s over 80000 attributes of one start tag.
    QTest::newRow("80000 attributes on the panel") << panel(ZavTest::numberedAttributes(80000)) << false;
    // One beyond the bound: 2 attributes of the panel and 1023 added ones make 1025. The next row
    // adds 1022, comes to 1024 and is taken.
    QTest::newRow("1025 attributes on the panel") << panel(ZavTest::numberedAttributes(1023)) << false;
    QTest::newRow("1024 attributes on the panel") << panel(ZavTest::numberedAttributes(1022)) << true;
    // Entities of the document's own type declaration are expanded before they are counted.
    QTest::newRow("an entity that opens 300 levels")
        << "<!DOCTYPE DynDisplay [<!ENTITY deep \"" + QByteArray("<X>").repeated(300) + QByteArray("</X>").repeated(300)
               + "\">]>" + panel(QByteArray(), "&deep;")
        << false;
    // Here the document declares nbsp itself, so the reference is resolved by its own declaration,
    // and the vertical tab stands in the same value. Neither the type declaration nor the
    // combination may lead to a refusal.
    QTest::newRow("an entity defined as a character reference, and a vertical tab")
        << "<!DOCTYPE DynDisplay [<!ENTITY nbsp \"&#160;\">]>" + panel(" tip=\"a&nbsp;\x0b\"") << true;
}

// The host's document is bounded as the DOM parser reads it, whatever its encoding or its
// attributes: beyond the bounds it is refused in a moment, like one that does not parse.
void TestDynamicDisplay::encodedAndWideDocumentsAreBounded()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, taken);
    Fixture f;
    // Created directly before the call and asked directly after it, so the time for building the
    // large documents and the fixture does not count.
    ZavTest::AtOnceTimer timer;
    const QByteArray result = f.dynamic->processIncomingDisplay(
        display(QStringLiteral("<SubDisplay dds=\"PGM100\" fmt=\"FMT01\">")), document, QStringLiteral("device"));
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    QVERIFY(f.dynamic->getModel());
    // The speed alone proves nothing, since a fast refusal of everything would pass it. The
    // expected result per row is checked as well.
    QCOMPARE(bool(f.dynamic->getModel()->findObjectItem(QStringLiteral("DP1"))), taken);
    QCOMPARE(result.contains("DP1"), taken);
}

void TestDynamicDisplay::switchingBetweenDisplays()
{
    // One fixture is carried through the whole sequence, and the steps build on each other: both
    // keys are cached first, then A is current again and edited, then it is left for B.
    Fixture f;
    const QByteArray a = display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">"));
    const QByteArray b = display(QStringLiteral("<SubDisplay dds=\"B\" fmt=\"F\">"));
    // First contact with each key: nothing is cached for it yet, so the document that comes along
    // is taken, cached and handed back.
    QCOMPARE(panelOf(f.dynamic->processIncomingDisplay(a, dynamicDocument("PA"), QString())), QStringLiteral("PA"));
    QCOMPARE(panelOf(f.dynamic->processIncomingDisplay(b, dynamicDocument("PB"), QString())), QStringLiteral("PB"));
    QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("B"));
    // A display that brings a document for a cached key gets the cached one.
    QCOMPARE(panelOf(f.dynamic->processIncomingDisplay(a, dynamicDocument("OTHER"), QString())), QStringLiteral("PA"));
    QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("A"));
    // The same display again hands out the current (edited) document and caches it.
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("PA"), QStringLiteral("layout"), QStringLiteral("hs")));
    // No document comes along this time and the key is the current one, so the result is written
    // from the document in memory. The edit of layout to "hs" exists only there until this call
    // brings the cache up to date.
    const QByteArray again = f.dynamic->processIncomingDisplay(a, QByteArray(), QString());
    QVERIFY(again.contains("layout=\"hs\""));
    QVERIFY(f.dynamic->cachedDocument(QStringLiteral("A"), QStringLiteral("F")).contains("layout=\"hs\""));
    // Still two entries, one for A and one for B: storing A again replaces its entry instead of
    // adding one.
    QCOMPARE(f.dynamic->cacheSize(), 2);
    // Leaving the modified display for B saves it for the super user.
    QCOMPARE(panelOf(f.dynamic->processIncomingDisplay(b, QByteArray(), QString())), QStringLiteral("PB"));
    // Exactly one telegram for the whole sequence. The earlier changes from A to B and back sent
    // nothing because the display being left was not modified then.
    QCOMPARE(f.telegrams.size(), 1);
    QCOMPARE(f.telegrams.first().attributes.value(QStringLiteral("display")), QStringLiteral("A"));
    // The flag belonged to A. The save cleared it, so B does not start out as modified.
    QVERIFY(!f.dynamic->slotGetModelModified());
}

void TestDynamicDisplay::keyAttributes_data()
{
    // The expected key is written as display file, hyphen and format; an empty key means that the
    // start tag names no display.
    QTest::addColumn<QString>("startTag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("user");

    QTest::newRow("plain") << "<SubDisplay dds=\"P1\" fmt=\"F1\" user=\"u1\">" << "P1-F1" << "u1";
    // The attribute is searched as bytes: a longer name that ends with it is taken.
    QTest::newRow("an attribute ending in dds comes first") << "<SubDisplay adds=\"X\" dds=\"P1\" fmt=\"F1\">"
                                                            << "X-F1" << "";
    // The search for user finds the end of superuser first, so the value is "1" and not "u2". The
    // order of the attributes in the tag decides.
    QTest::newRow("superuser before user") << "<SubDisplay superuser=\"1\" user=\"u2\" dds=\"P1\" fmt=\"F1\">"
                                           << "P1-F1" << "1";
    // Only double-quoted values are found, so this tag has neither dds nor fmt for the search and
    // the display counts as one without a key.
    QTest::newRow("single quotes") << "<SubDisplay dds='P2' fmt='F2'>" << "" << "";
    // The nested element is part of the argument because display() leaves the sub-display open.
    // The search runs over the text up to the end tag and does not stop at the end of the start
    // tag.
    QTest::newRow("a nested element's dds is found in the sub-display")
        << "<SubDisplay fmt=\"F3\"><Field dds=\"NESTED\"/>" << "NESTED-F3" << "";
    QTest::newRow("dds and fmt only on a nested element") << "<SubDisplay Name=\"S\"><Field dds=\"N\" fmt=\"M\"/>"
                                                          << "N-M" << "";
    // A reader that compares every attribute with all before it took half a minute here; the
    // search of the bytes counts no attributes.
    QString many = QStringLiteral("<SubDisplay Name=\"d\" dds=\"LGDSP001\" fmt=\"F9\"");
    // The added names a0, a1 and so on do not end in dds, fmt or user. Otherwise the search, which
    // also matches the end of a longer name, could pick one of them up.
    for (int i = 0; i < 80000; ++i)
        many += QStringLiteral(" a%1=\"1\"").arg(i);
    QTest::newRow("80,000 attributes") << many + QLatin1Char('>') << "LGDSP001-F9" << "";
    QString allowed = QStringLiteral("<SubDisplay Name=\"d\" dds=\"LGDSP001\" fmt=\"F9\"");
    // Name, dds and fmt are three attributes already; 1021 more make the 1,024 of the row's name.
    for (int i = 0; i < 1021; ++i)
        allowed += QStringLiteral(" a%1=\"1\"").arg(i);
    QTest::newRow("1,024 attributes") << allowed + QLatin1Char('>') << "LGDSP001-F9" << "";
}

void TestDynamicDisplay::keyAttributes()
{
    QFETCH(QString, startTag);
    QFETCH(QString, key);
    QFETCH(QString, user);
    Fixture f;
    ZavTest::AtOnceTimer timer;
    const QByteArray result = f.dynamic->processIncomingDisplay(display(startTag), dynamicDocument("DP"), QString());
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    // Without a key there is no place in the cache to store the document, so the cache stays empty
    // and nothing is handed back, although the host did send a dynamic document.
    QCOMPARE(f.dynamic->cacheSize(), key.isEmpty() ? 0 : 1);
    QCOMPARE(result.isEmpty(), key.isEmpty());
    // The names are compared only where a key is expected; the user is compared in both cases.
    if (!key.isEmpty())
        QCOMPARE(f.dynamic->getDisplayFileName() + QLatin1Char('-') + f.dynamic->getFormatName(), key);
    QCOMPARE(f.dynamic->getUser(), user);
}

// The key comes from the text of the first sub-display element of the display as its bytes hold
// it, from "<SubDisplay" to the first "</SubDisplay>" behind it, wherever that stands (in a
// comment, a CDATA section, a processing instruction, the document type too), each attribute the
// first double-quoted one of its name in that text, its value as written. A text with no end tag
// behind the first "<SubDisplay" (a display written as one empty-element tag) names none.
void TestDynamicDisplay::keyOfTheFirstSubDisplayElement_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("user");
    // Three building blocks for the rows: one with start and end tag and nothing between, one with
    // a child element, and one written as an empty-element tag. Their names and users differ, so
    // the expected key shows which of them the search stopped at.
    const QByteArray fake = "<SubDisplay dds=\"FAKE\" fmt=\"F\" user=\"fake\"></SubDisplay>";
    const QByteArray real = "<SubDisplay dds=\"REAL\" fmt=\"F\" user=\"real\"><Text Name=\"X\"/></SubDisplay>";
    const QByteArray self = "<SubDisplay dds=\"SELF\" fmt=\"F\" user=\"self\"/>";

    QTest::newRow("plain") << QByteArray("<Display>" + real + "</Display>") << "REAL-F" << "real";
    // The attributes are all there, but on a Text element outside any sub-display. Without
    // "<SubDisplay" the search has no text to look in.
    QTest::newRow("no sub-display") << QByteArray("<Display><Text Name=\"X\" dds=\"T\" fmt=\"F\"/></Display>") << ""
                                    << "";
    QTest::newRow("in a comment before the display") << QByteArray("<Display><!--" + fake + "-->" + real + "</Display>")
                                                     << "FAKE-F" << "fake";
    QTest::newRow("single quotes") << QByteArray("<Display><SubDisplay dds='A' fmt='F' user='u'><Text Name='X'/>"
                                                 "</SubDisplay></Display>")
                                   << "" << "";
    QTest::newRow("dds only on a nested element")
        << QByteArray("<Display><SubDisplay fmt=\"F\" user=\"u\"><Text Name=\"X\" dds=\"NESTED\"/></SubDisplay>"
                      "</Display>")
        << "NESTED-F" << "u";
    // The value is cut out of the bytes and not decoded, so the key keeps the reference as
    // "A&amp;B" where an XML parser would deliver "A&B".
    QTest::newRow("an entity reference in dds, raw") << QByteArray("<Display><SubDisplay dds=\"A&amp;B\" fmt=\"F\">"
                                                                   "<Text Name=\"X\"/></SubDisplay></Display>")
                                                     << "A&amp;B-F" << "";
    QTest::newRow("xdds before dds") << QByteArray("<Display><SubDisplay xdds=\"X\" dds=\"A\" fmt=\"F\">"
                                                   "<Text Name=\"X\"/></SubDisplay></Display>")
                                     << "X-F" << "";
    // In UTF-16 a zero byte stands beside each of these ASCII letters, so the byte sequence
    // "<SubDisplay" does not occur and no key is found, although a parser could read the document.
    const QString wide = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Display>" + real + "</Display>");
    QByteArray utf16("\xff\xfe", 2);
    // utf16() gives the code units in the byte order of the machine, two bytes each. The mark put
    // in front names little-endian order, so the two agree on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QTest::newRow("UTF-16") << utf16 << "" << "";
    // "<SubDisplay" is also the beginning of "<SubDisplayX", so the text starts at the longer name
    // and runs to the end tag of the real display. The first dds, fmt and user in it are those of
    // the longer element.
    QTest::newRow("a longer element name that begins with SubDisplay first")
        << QByteArray("<Display><SubDisplayX dds=\"OTHER\" fmt=\"FO\" user=\"other\"/>" + real + "</Display>")
        << "OTHER-FO" << "other";
    QTest::newRow("in a CDATA section before the display")
        << QByteArray("<Display><Text Name=\"C\"><![CDATA[" + fake + "]]></Text>" + real + "</Display>") << "FAKE-F"
        << "fake";
    QTest::newRow("in a processing instruction before the display")
        << QByteArray("<?note " + fake + "?><Display>" + real + "</Display>") << "FAKE-F" << "fake";
    // Nothing closes the element with an end tag of its own, so the text has no end and no key
    // results, even though the attributes are complete.
    QTest::newRow("empty-element tag") << QByteArray("<Display>" + self + "</Display>") << "" << "";
    // The end tag inside the comment is enough to close the text, as comments are not recognised.
    // The same element that gives no key in the row above gives one here.
    QTest::newRow("empty-element tag, an end tag in a comment behind it")
        << QByteArray("<Display>" + self + "<!--</SubDisplay>--></Display>") << "SELF-F" << "self";
    // The text begins at the empty-element tag and is closed by the end tag of the second display.
    // It holds both sets of attributes, and the first one wins.
    QTest::newRow("empty-element tag, a display with tags behind it")
        << QByteArray("<Display>" + self + real + "</Display>") << "SELF-F" << "self";
    QTest::newRow("start and end tag with nothing between")
        << QByteArray("<Display><SubDisplay dds=\"REAL\" fmt=\"F\" user=\"real\"></SubDisplay></Display>") << "REAL-F"
        << "real";
    QTest::newRow("a sub-display inside the display")
        << QByteArray("<Display><SubDisplay dds=\"OUTER\" fmt=\"F\" user=\"outer\">" + fake + self
                      + "</SubDisplay></Display>")
        << "OUTER-F" << "outer";
    // Entities are not expanded: the declaration's text is searched as it stands.
    QTest::newRow("empty-element tag out of an entity")
        << QByteArray("<!DOCTYPE Display [<!ENTITY s \"<SubDisplay dds='ENT' fmt='F2'/>\">]><Display>&s;</Display>") << ""
        << "";
    // Start and end tag both stand in the declaration, so the search does find a text there. Its
    // attributes are in single quotes, because the entity's value is in double quotes, so they are
    // not found and the key stays empty.
    QTest::newRow("start and end tag out of an entity, an element between")
        << QByteArray("<!DOCTYPE Display [<!ENTITY s \"<SubDisplay dds='ENT' fmt='F2'><Text Name='X'/></SubDisplay>\">]>"
                      "<Display>&s;</Display>")
        << "" << "";
    // The document type's defaults are no attributes of the tag.
    QTest::newRow("dds and fmt only as defaults of the document type")
        << QByteArray("<!DOCTYPE Display [<!ATTLIST SubDisplay dds CDATA \"DEFAULTED\" fmt CDATA \"FD\">]>"
                      "<Display><SubDisplay><Text Name=\"X\"/></SubDisplay></Display>")
        << "" << "";
    // The attributes are readable, but the end tag never comes. A display that arrives cut off is
    // therefore treated like one without a key, and nothing is cached under it.
    QTest::newRow("a display that breaks off inside its sub-display")
        << QByteArray("<Display><SubDisplay dds=\"REAL\" fmt=\"F\" user=\"real\"><Text Name=\"X\"/>") << "" << "";
}

void TestDynamicDisplay::keyOfTheFirstSubDisplayElement()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, user);
    Fixture f;
    const QByteArray result = f.dynamic->processIncomingDisplay(text, dynamicDocument("DP"), QString());
    QCOMPARE(result.isEmpty(), key.isEmpty());
    QCOMPARE(f.dynamic->cacheSize(), key.isEmpty() ? 0 : 1);
    // Without a key both names stay empty on a new fixture, which leaves just the hyphen that the
    // test puts between them.
    QCOMPARE(f.dynamic->getDisplayFileName() + QLatin1Char('-') + f.dynamic->getFormatName(),
             key.isEmpty() ? QStringLiteral("-") : key);
    QCOMPARE(f.dynamic->getUser(), user);
}

void TestDynamicDisplay::displayWithoutDynamicDisplay()
{
    // Three displays in a row on one fixture: one with a key and a document, one without a key,
    // and one with another key but no document. The second leaves the current state alone, the
    // third replaces it.
    Fixture f;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("PA"), QString());
    // A display without dds and fmt keeps the current dynamic display.
    QVERIFY(f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay>")), QByteArray(), QString())
                .isEmpty());
    QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("A"));
    // A display of another key without a cached document gives nothing to lay over.
    QVERIFY(f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"C\" fmt=\"F\">")),
                                              QByteArray(), QString())
                .isEmpty());
    // The change to C takes place although there is nothing to show for it: the model of A is gone
    // rather than left standing under the wrong display.
    QVERIFY(!f.dynamic->getModel());
    // A was not modified when it was left, so there was nothing to save.
    QVERIFY(f.telegrams.isEmpty());
}

void TestDynamicDisplay::clearKeepsModified()
{
    Fixture f;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("PA"), QStringLiteral("USER"));
    // The spy is set up after the display has been loaded, so it counts only what the two calls
    // below emit.
    QSignalSpy modified(f.dynamic.get(), &DynamicDisplay::signalDynDSPModified);
    f.dynamic->setModified();
    // The flag is already set by the call before, and setting it to the value it has emits no
    // second signal.
    f.dynamic->setModified(true);
    QCOMPARE(modified.count(), 1);
    f.dynamic->clearDynDSP();
    // Clearing drops the cache entry of the current key too, not only the document in memory, so
    // the next display of that key cannot bring the old document back.
    QVERIFY(!f.dynamic->isCached(QStringLiteral("A"), QStringLiteral("F")));
    QVERIFY(f.dynamic->getFolder().isEmpty());
    QVERIFY(f.dynamic->getDocument().isNull());
    QVERIFY(!f.dynamic->getModel());
    // The flag survives the clearing. A caller that wants a clean state has to reset it
    // separately.
    QVERIFY(f.dynamic->slotGetModelModified());
}

void TestDynamicDisplay::saveTelegram()
{
    Fixture f;
    // A panel that holds a chart inside its editor element, the state the document has while the
    // chart is being edited. The saved copy must hold the chart directly in the panel.
    const QString editorDocument = QStringLiteral(
        "<DynDisplay><SubDisplay Name=\"D1\"><DynamicPanel Name=\"DP1\"><DIAGREL:DiagrelEditor Name=\"E\">"
        "<DIAGREL:Diagrel Name=\"C\"/></DIAGREL:DiagrelEditor></DynamicPanel></SubDisplay></DynDisplay>");
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"pgm100\" fmt=\"fmt01\" user=\"user01\">")),
                                      editorDocument.toUtf8(), QString());
    // Needed for the save to go out at all: the display came with an empty folder and is saved
    // with an empty folder, and an unmodified display is not sent to the folder it is already in.
    f.dynamic->setModified();
    QVERIFY(f.dynamic->sendSave(QString()));
    QCOMPARE(f.telegrams.size(), 1);
    const Fixture::Telegram telegram = f.telegrams.first();
    QCOMPARE(telegram.type, QStringLiteral("DynDisplay"));
    // Upper-case values; an empty folder is "USER".
    QCOMPARE(telegram.attributes, (Attributes{{"action", "CREATE"}, {"user", "USER01"}, {"device", "PC7"},
                                              {"folder", "USER"}, {"display", "PGM100"}, {"format", "FMT01"}}));
    QDomDocument data;
    QVERIFY(data.setContent(telegram.data));
    QCOMPARE(data.documentElement().tagName(), QStringLiteral("DynDSP"));
    // The document travels as Base64 text inside a small XML element, so its markup does not mix
    // with that of the telegram.
    const QString base64 = data.documentElement().text();
    // The Base64 text has to come as one line without breaks.
    QVERIFY(!base64.contains(QLatin1Char('\n')));
    // The chart takes the editor's place in what is saved; the current document keeps it.
    QDomDocument saved;
    // Decodes the payload the way a receiver would, and parses it to look at the tree and not at
    // the exact text.
    QVERIFY(saved.setContent(QByteArray::fromBase64(base64.toLatin1())));
    const QDomElement panel = saved.documentElement().firstChildElement().firstChildElement();
    QCOMPARE(panel.attribute(QStringLiteral("Name")), QStringLiteral("DP1"));
    QCOMPARE(panel.firstChildElement().tagName(), QStringLiteral("DIAGREL:Diagrel"));
    QVERIFY(saved.elementsByTagName(QStringLiteral("DIAGREL:DiagrelEditor")).isEmpty());
    // The replacement is made on a copy, so an editor that is open on the current document does
    // not lose its element by a save.
    QCOMPARE(f.dynamic->getDocument().elementsByTagName(QStringLiteral("DIAGREL:DiagrelEditor")).size(), 1);
    // The sender took the telegram, so the changes count as saved, and the folder that was used
    // becomes the current one below.
    QVERIFY(!f.dynamic->slotGetModelModified());
    QCOMPARE(f.dynamic->getFolder(), QStringLiteral("USER"));
}

void TestDynamicDisplay::saveRules_data()
{
    // A row with an empty sentFolder expects that no telegram goes out. Otherwise the column holds
    // the folder as it appears in the telegram, in upper case.
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("sentFolder");

    QTest::newRow("modified") << true << true << "" << true << "USER";
    QTest::newRow("unmodified, same folder") << true << false << "" << true << "";
    // Saving to another folder makes a copy there, so it goes out even without changes: the
    // display has an empty folder and "device" is asked for.
    QTest::newRow("unmodified, another folder") << true << false << "device" << true << "DEVICE";
    QTest::newRow("no super user") << false << true << "" << true << "";
    // A super user with changes, and still nothing is sent: without a display file and a format
    // the telegram could not name what it saves.
    QTest::newRow("no display file and format") << true << true << "" << false << "";
}

void TestDynamicDisplay::saveRules()
{
    QFETCH(bool, superUser);
    QFETCH(bool, modified);
    QFETCH(QString, folder);
    QFETCH(bool, withKey);
    QFETCH(QString, sentFolder);
    Fixture f(superUser);
    // Both branches leave a current document behind; they differ in whether a key belongs to it. A
    // document built from the template has none, since the template knows only the name of the
    // sub-display.
    if (withKey) {
        f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                          dynamicDocument("PA"), QString());
    } else {
        QTemporaryDir folderOfTemplate;
        QFile file(folderOfTemplate.filePath(QStringLiteral("templateDynDSP.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<DynDisplay><SubDisplay Name=\"#SubDSPXXX#\"/></DynDisplay>");
        // The template is read by name a few lines below, so its text must be on disk by then.
        file.close();
        f.dynamic->setTemplateFolder(folderOfTemplate.path());
        f.dynamic->initFromTemplate(QStringLiteral("D1"));
    }
    // Sets the flag explicitly in both branches, so the row decides it and not what the loading or
    // the template left behind.
    f.dynamic->setModified(modified);
    QCOMPARE(f.dynamic->sendSave(folder), !sentFolder.isEmpty());
    QCOMPARE(f.telegrams.size(), sentFolder.isEmpty() ? 0 : 1);
    if (!sentFolder.isEmpty())
        QCOMPARE(f.telegrams.first().attributes.value(QStringLiteral("folder")), sentFolder);
    // The flag stays up only for changes that were not sent. For a row without changes it is down
    // in any case.
    QCOMPARE(f.dynamic->slotGetModelModified(), modified && sentFolder.isEmpty());
}

void TestDynamicDisplay::droppedSaveKeepsChanges()
{
    Fixture f;
    f.senderTakes = false;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("PA"), QString());
    f.dynamic->setModified();
    // Set up after the display was marked as modified, so a count of 0 means that the failed save
    // itself emitted nothing.
    QSignalSpy modified(f.dynamic.get(), &DynamicDisplay::signalDynDSPModified);
    QVERIFY(!f.dynamic->sendSave(QStringLiteral("device")));
    // The telegram was offered to the sender and refused; the failure is not one of the rules that
    // keep a save from being sent.
    QCOMPARE(f.telegrams.size(), 1);
    QVERIFY(f.dynamic->slotGetModelModified());
    QCOMPARE(modified.count(), 0);
    // The folder "device" was asked for but not reached, so the old, empty one remains. If it had
    // been taken over, a repeated save without changes would look like one to the same folder and
    // would not be sent.
    QVERIFY(f.dynamic->getFolder().isEmpty());
}

void TestDynamicDisplay::deleteTelegram_data()
{
    // The last column is the return value expected from the delete, and it also decides whether
    // the cache entry is gone afterwards. It is true only in the row where the user may delete,
    // says yes and the sender takes the telegram.
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("senderTakes");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("answered yes") << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("answered no") << true << int(QMessageBox::No) << true << false;
    QTest::newRow("dropped by the sender") << true << int(QMessageBox::Yes) << false << false;
    QTest::newRow("no super user") << false << int(QMessageBox::Yes) << true << false;
}

void TestDynamicDisplay::deleteTelegram()
{
    QFETCH(bool, superUser);
    QFETCH(int, answer);
    QFETCH(bool, senderTakes);
    QFETCH(bool, deleted);
    Fixture f(superUser);
    f.senderTakes = senderTakes;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"a\" fmt=\"f\" user=\"u\">")),
                                      dynamicDocument("PA"), QString());
    // Has to exist before the delete is called, or a real message box would wait for a click. It
    // lives to the end of the test and then removes its runner.
    Answer question{QMessageBox::StandardButton(answer)};
    QCOMPARE(f.dynamic->deleteDynDSP(), deleted);
    // The right to delete is checked before the question, so a user without it is not asked at
    // all.
    QCOMPARE(question.asked, superUser ? 1 : 0);
    // No translation is loaded in the test, so the title and the text appear as their text ids.
    if (superUser)
        QCOMPARE(question.texts, (QStringList{"PGM2054", "PGM4062"}));
    // The telegram goes out before the sender's answer is known, so the row with the dropping
    // sender counts as sent although nothing was deleted.
    const bool sent = superUser && answer == QMessageBox::Yes;
    QCOMPARE(f.telegrams.size(), sent ? 1 : 0);
    if (sent) {
        // The key came in lower case and is sent in upper case, as in a save. The empty folder of
        // the display is sent as USER here too.
        QCOMPARE(f.telegrams.first().attributes,
                 (Attributes{{"action", "DELETE"}, {"user", "U"}, {"device", "PC7"}, {"folder", "USER"},
                             {"display", "A"}, {"format", "F"}}));
        // The attributes name the document to delete, so no content goes along.
        QVERIFY(f.telegrams.first().data.isEmpty());
    }
    // Only a delete that went out drops the cached document.
    QCOMPARE(f.dynamic->isCached(QStringLiteral("a"), QStringLiteral("f")), !deleted);
}

void TestDynamicDisplay::deviceName_data()
{
    // The setting may mix plain text with variables between percent signs. An empty result, from
    // an empty setting or from a variable that is not set, becomes NOTDEFINED.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("name");

    QTest::newRow("variable and text") << "%COMPUTERNAME%-1" << "PC7" << "PC7-1";
    QTest::newRow("empty setting") << "" << "PC7" << "NOTDEFINED";
    QTest::newRow("plain text") << "LAGER1" << "" << "LAGER1";
    QTest::newRow("unset variable") << "%ZAVTESTUNSETVARIABLE%" << "" << "NOTDEFINED";
    // One percent sign has no partner to enclose a variable name with, so the text is taken as it
    // is.
    QTest::newRow("lone percent signs stay") << "A%B" << "" << "A%B";
    QTest::newRow("two variables") << "%COMPUTERNAME%/%COMPUTERNAME%" << "X" << "X/X";
}

void TestDynamicDisplay::deviceName()
{
    QFETCH(QString, setting);
    QFETCH(QString, environment);
    QFETCH(QString, name);
    // The environment belongs to the whole process, so the old value is kept, and also whether
    // there was one: an unset variable and an empty one both read as an empty text.
    const QByteArray old = qgetenv("COMPUTERNAME");
    const bool wasSet = qEnvironmentVariableIsSet("COMPUTERNAME");
    qputenv("COMPUTERNAME", environment.toUtf8());
    Fixture f;
    f.device = setting;
    // The name is only stored here and compared at the end. A failing comparison returns from the
    // test at once, and the variable would then keep the test's value for the tests that follow.
    const QString device = f.dynamic->getDeviceName();
    if (wasSet)
        qputenv("COMPUTERNAME", old);
    else
        qunsetenv("COMPUTERNAME");
    QCOMPARE(device, name);
}

void TestDynamicDisplay::templateSubstitution()
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("templateDynDSP.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The placeholder stands twice, so the test notices if only the first occurrence is replaced.
    file.write("<DynDisplay><SubDisplay Name=\"#SubDSPXXX#\" note=\"#SubDSPXXX#\"/></DynDisplay>");
    file.close();
    Fixture f;
    f.dynamic->setTemplateFolder(folder.path());
    f.dynamic->initFromTemplate(QStringLiteral("D7"));
    const QDomElement sub = f.dynamic->getDocument().documentElement().firstChildElement();
    QCOMPARE(sub.attribute(QStringLiteral("Name")), QStringLiteral("D7"));
    QCOMPARE(sub.attribute(QStringLiteral("note")), QStringLiteral("D7"));
    QCOMPARE(f.dynamic->getFolder(), QStringLiteral("USER"));
    QVERIFY(f.dynamic->getModel());
    // The sub-display itself is an item of the tree and is found by the name that was put in for
    // the placeholder.
    QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("D7")));
    // A missing template gives an empty document; the model is still there.
    f.dynamic->setTemplateFolder(folder.filePath(QStringLiteral("missing")));
    // A second start on the same object: nothing of D7 may serve as a fallback for the template
    // that cannot be read.
    f.dynamic->initFromTemplate(QStringLiteral("D8"));
    QVERIFY(f.dynamic->getModel());
    QVERIFY(!f.dynamic->getModel()->findObjectItem(QStringLiteral("D8")));
}

void TestDynamicDisplay::loadAnswer_data()
{
    // The columns are switches for one thing each that can go wrong; the rows turn on one at a
    // time, so a refusal has a single cause.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("saveAnswer");
    QTest::addColumn<QList<bool>>("exist");
    // 0 leaves the sizes right, 1 adds one to the size of the Base64 text and 2 adds one to the
    // decoded size.
    QTest::addColumn<int>("sizeError");
    QTest::addColumn<bool>("otherRequest");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("taken");

    const QList<bool> both{true, true};
    QTest::newRow("document in two rows") << "" << false << both << 0 << false << false << true;
    QTest::newRow("a save answer is ignored") << "" << true << both << 0 << false << false << false;
    QTest::newRow("host error message") << "not found" << false << both << 0 << false << false << false;
    QTest::newRow("no row exists") << "" << false << QList<bool>{false, false} << 0 << false << false << false;
    // The first row is marked as not existing and yet its data is needed, since each row holds
    // only half of the document. Leaving it out would give a text that does not parse.
    QTest::newRow("rows of a missing document still count")
        << "" << false << QList<bool>{false, true} << 0 << false << false << true;
    QTest::newRow("Base64 size one off") << "" << false << both << 1 << false << false << false;
    QTest::newRow("decoded size one off") << "" << false << both << 2 << false << false << false;
    QTest::newRow("answer to another request") << "" << false << both << 0 << true << false << false;
    QTest::newRow("current display modified") << "" << false << both << 0 << false << true << false;
}

void TestDynamicDisplay::loadAnswer()
{
    QFETCH(QString, message);
    QFETCH(bool, saveAnswer);
    QFETCH(QList<bool>, exist);
    QFETCH(int, sizeError);
    QFETCH(bool, otherRequest);
    QFETCH(bool, modified);
    QFETCH(bool, taken);
    Fixture f;
    // A current document under another key, so a refused answer can be recognised: OLD and its
    // panel POLD must still be there.
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"OLD\" fmt=\"F\">")),
                                      dynamicDocument("POLD"), QString());
    // Changes that are not saved yet protect the current document; an answer that arrives then is
    // not laid over them.
    f.dynamic->setModified(modified);
    const QByteArray document = dynamicDocument("LOADED");
    // The halves are encoded separately, so each row must be decoded by itself. The first 40 bytes
    // become 56 characters ending in two padding signs, because 40 leaves a remainder of 1 when
    // divided by 3; joining the texts first would shift what follows.
    const QList<QByteArray> halves{document.left(40).toBase64(), document.mid(40).toBase64()};
    QList<Chunk> chunks;
    for (int i = 0; i < 2; ++i) {
        // Only the second row gets a wrong size, so a check that looked at the first row alone
        // would miss it.
        chunks << Chunk{QStringLiteral("/dyn/%1/user/PGM100-FMT01.xml").arg(i), exist.at(i) ? "1" : "false",
                        halves.at(i), int(halves.at(i).size()) + (i == 1 && sizeError == 1 ? 1 : 0),
                        int(QByteArray::fromBase64(halves.at(i)).size()) + (i == 1 && sizeError == 2 ? 1 : 0)};
    }
    const QUuid id = QUuid::createUuid();
    f.dynamic->setLoadRequestId(id);
    // For the answer to another request a fresh id is made, which differs from the one set above.
    // All else in the answer is right.
    f.dynamic->slotResponseCOMUIXML(hostAnswer(otherRequest ? QUuid::createUuid() : id, message, chunks, saveAnswer));
    QCOMPARE(panelOf(f.dynamic->getDocument().toByteArray()), taken ? QStringLiteral("LOADED") : QStringLiteral("POLD"));
    if (taken) {
        QCOMPARE(f.dynamic->getFolder(), QStringLiteral("USER"));
        QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("PGM100"));
        QCOMPARE(f.dynamic->getFormatName(), QStringLiteral("FMT01"));
        QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("LOADED")));
        // Neither the cache nor the modified flag changes.
        QVERIFY(!f.dynamic->isCached(QStringLiteral("PGM100"), QStringLiteral("FMT01")));
    }
    // A load takes over what the host has, so the document does not count as changed by it, and a
    // refused load leaves the flag of the unsaved changes up.
    QCOMPARE(f.dynamic->slotGetModelModified(), modified);
}

namespace {

// The host's answer to a load request that holds the document in one row.
COMUIXMLData loadAnswerOf(const QUuid &id, const QByteArray &document)
{
    const QByteArray base64 = document.toBase64();
    return hostAnswer(id, QString(),
                      {Chunk{QStringLiteral("/dyn/USER/PGM100-FMT01.xml"), "1", base64, int(base64.size()),
                             int(document.size())}});
}

// Elements of the document, counted without recursion.
int elementCount(const QDomDocument &document)
{
    // The elements still to be counted wait in a list. Each one taken out adds one to the count
    // and puts its child elements in, so a deep tree needs a longer list but no deeper call stack.
    // A document without a root element gives 0.
    int count = 0;
    QList<QDomElement> open{document.documentElement()};
    while (!open.isEmpty()) {
        const QDomElement element = open.takeLast();
        if (element.isNull())
            continue;
        ++count;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            open << child;
    }
    return count;
}

} // namespace

void TestDynamicDisplay::loadedDocumentIsReadOnce_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("elements");
    QTest::addColumn<QString>("text"); // the beginning of the innermost element's text
    QTest::addColumn<QString>("name"); // the Name of the document element's first child
    // UTF-7 text that holds markup as literal characters (the host sends the load answer in
    // Base64): read once, three elements with text; written out as UTF-8 under the old
    // declaration and read again, the text became 2,000 more levels (the DOM's bound is 256).
    QTest::newRow("UTF-7 text that becomes markup when read twice")
        << ZavTest::utf7TextThatLooksLikeMarkup({{"SubDisplay", "d"}, {"Panel", "p"}}, "", "X", 2000) << 2
        << QStringLiteral("+ADw-X+AD4-+ADw-X+AD4-") << QStringLiteral("p");
    // Latin-1 letters were read as Latin-1, written as UTF-8 under the Latin-1 declaration and
    // garbled a little more on each load and save.
    QTest::newRow("a document in Latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DynDisplay folder=\"USER\"><SubDisplay "
                      "Name=\"D1\"><DynamicPanel Name=\"Gr\xf6\xdf" "e\" insertBefore=\"T1\">\xc4rger</DynamicPanel>"
                      "</SubDisplay></DynDisplay>")
        << 3 << QStringLiteral("\u00c4rger") << QStringLiteral("D1");
    // The counterpart to the Latin-1 row: the same word, here as two bytes for the first letter,
    // must come out as the same text.
    QTest::newRow("a document in UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DynDisplay folder=\"USER\"><SubDisplay "
                      "Name=\"D1\"><DynamicPanel Name=\"P\" insertBefore=\"T1\">\xc3\x84rger</DynamicPanel>"
                      "</SubDisplay></DynDisplay>")
        << 3 << QStringLiteral("\u00c4rger") << QStringLiteral("D1");
}

// A loaded document is read once, in the encoding it declares; what the dynamic display hands on
// (to the session, which lays it over the display, and to the host, which stores it) reads to the
// same tree, however often it goes round.
void TestDynamicDisplay::loadedDocumentIsReadOnce()
{
    QFETCH(QByteArray, document);
    QFETCH(int, elements);
    QFETCH(QString, text);
    QFETCH(QString, name);
    Fixture f;
    // The same display file and format as in the path of the answer. The display then counts as
    // the current one and the loaded document is handed out; with another key the call would
    // switch away from it.
    const QByteArray key = display(QStringLiteral("<SubDisplay dds=\"PGM100\" fmt=\"FMT01\" user=\"user01\">"));
    // Goes down along the first child elements and returns the text of the last one, in a loop so
    // that a tree grown too deep by a wrong reading does no harm here.
    auto innermostText = [](const QDomDocument &read) {
        QDomElement element = read.documentElement();
        while (!element.firstChildElement().isNull())
            element = element.firstChildElement();
        return element.text();
    };
    // The first round loads the document of the row; the later ones load what the round before
    // sent to the host.
    QByteArray answer = document;
    // Three rounds, because damage from reading in one encoding and writing in another may show
    // only when the written text is read again, and would grow from round to round.
    for (int round = 1; round <= 3; ++round) {
        // A new id per round, since each load is a request of its own and the answer has to carry
        // the id that was set last.
        const QUuid id = QUuid::createUuid();
        f.dynamic->setLoadRequestId(id);
        ZavTest::AtOnceTimer timer;
        f.dynamic->slotResponseCOMUIXML(loadAnswerOf(id, answer));
        QVERIFY2(timer.within(), qPrintable(timer.said()));
        QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("PGM100"));
        QCOMPARE(elementCount(f.dynamic->getDocument()), elements);
        QVERIFY2(innermostText(f.dynamic->getDocument()).startsWith(text),
                 qPrintable(innermostText(f.dynamic->getDocument()).left(40)));
        QCOMPARE(f.dynamic->getDocument().documentElement().firstChildElement().attribute(QStringLiteral("Name")), name);

        // What the session lays over the display reads to the same tree.
        const QByteArray handedOn = f.dynamic->processIncomingDisplay(key, QByteArray(), QString());
        QDomDocument laid;
        // Read with the bounded reader, so a document whose text had turned into markup would fail
        // here by its depth or in the count below.
        const ZAVXmlReader::Result read = ZAVXmlReader::readDom(laid, handedOn);
        QVERIFY2(read, qPrintable(read.errorString));
        QCOMPARE(elementCount(laid), elements);
        QVERIFY(innermostText(laid).startsWith(text));

        // So does what goes to the host, which answers the next load with it.
        f.dynamic->setModified(true);
        // Drops the telegram of the round before, so the count of 1 holds in each round.
        f.telegrams.clear();
        // The save also clears the modified flag set just before. That is needed for the next
        // round, because a load answer is refused while the current display is modified.
        QVERIFY(f.dynamic->sendSave(QString()));
        QCOMPARE(f.telegrams.size(), 1);
        QDomDocument data;
        QVERIFY(ZAVXmlReader::readDom(data, f.telegrams.first().data));
        // Unpacks the document from the telegram as the host would store it; this text is the
        // answer of the next round.
        answer = QByteArray::fromBase64(data.documentElement().text().toLatin1());
        QDomDocument stored;
        QVERIFY(ZAVXmlReader::readDom(stored, answer));
        QCOMPARE(elementCount(stored), elements);
        QVERIFY(innermostText(stored).startsWith(text));
    }
}

void TestDynamicDisplay::controlAnswers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("cached");

    QTest::newRow("exit stores the current document") << int(ZAVCOMControl::Exit) << true;
    // Walks through the numbers of the enumeration, so the other kinds of control answer must lie
    // together between these two names and Exit must lie outside them. A kind added in between is
    // tested without a change here.
    for (int type = ZAVCOMControl::ErrorSignalisation; type <= ZAVCOMControl::MessageDebug; ++type)
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type))) << type << false;
}

void TestDynamicDisplay::controlAnswers()
{
    QFETCH(int, type);
    QFETCH(bool, cached);
    Fixture f;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("PA"), QString());
    // The edit makes the document in memory differ from the cached one. Whether "hs" shows up in
    // the cache afterwards tells if the answer stored the current document.
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("PA"), QStringLiteral("layout"), QStringLiteral("hs")));
    const QUuid id = QUuid::createUuid();
    f.dynamic->setLoadRequestId(id);
    // The response carries a control object in place of the root with the load rows, under the id
    // of the running request.
    auto *control = new ZAVCOMControl(ZAVCOMControl::ResponseType(type), nullptr);
    control->setMessage(QStringLiteral("message"));
    COMUIXMLData response;
    response.setUuid(id);
    response.setObject(control);
    f.dynamic->slotResponseCOMUIXML(response);
    QCOMPARE(f.dynamic->cachedDocument(QStringLiteral("A"), QStringLiteral("F")).contains("layout=\"hs\""), cached);
    // Whichever kind of answer came, the current document stays the one on display.
    QCOMPARE(panelOf(f.dynamic->getDocument().toByteArray()), QStringLiteral("PA"));
}

void TestDynamicDisplay::edits()
{
    QTemporaryDir folder;
    QVERIFY(writeTemplate(folder));
    // The edits below run on one fixture and build on each other, from an object without any
    // document up to a small tree.
    Fixture f;
    f.dynamic->setTemplateFolder(folder.path());
    QSignalSpy modified(f.dynamic.get(), &DynamicDisplay::signalDynDSPModified);
    // The first insert reads the template with the parent's name.
    QVERIFY(f.dynamic->insertToModel(QStringLiteral("DynamicPanel"), QStringLiteral("DP1"), QStringLiteral("D1"),
                                     QString()));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(f.dynamic->getFolder(), QStringLiteral("USER"));
    // Before an existing object, and before a name of no object (at the end).
    QVERIFY(f.dynamic->insertToModel(QStringLiteral("DynamicPanel"), QStringLiteral("DP0"), QStringLiteral("D1"),
                                     QStringLiteral("DP1")));
    QVERIFY(f.dynamic->insertToModel(QStringLiteral("DynamicPanel"), QStringLiteral("DP2"), QStringLiteral("D1"),
                                     QStringLiteral("NOBODY")));
    // Lists the direct children of the sub-display in document order, so both the place of an
    // insert and the disappearance of a moved or removed panel can be read from it.
    auto names = [&f] {
        QStringList out;
        QDomElement sub = f.dynamic->getDocument().documentElement().firstChildElement();
        for (QDomElement e = sub.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            out << e.attribute(QStringLiteral("Name"));
        return out;
    };
    QCOMPARE(names(), (QStringList{"DP0", "DP1", "DP2"}));
    // Looks the object up again on each call and does not keep the item, because an edit may build
    // the tree anew and leave old items invalid. The name must exist, as the item is used without
    // a check.
    auto element = [&f](const QString &name) {
        return f.dynamic->getModel()->findObjectItem(name)->getDomElement();
    };

    // A chart's start index is no change worth saving.
    f.dynamic->setModified(false);
    // The inserts had set the modified flag, so it is reset just before. The attribute is written
    // all the same, as the element shows, but the flag stays down.
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("DP1"), QStringLiteral("startIndex"), QStringLiteral("2")));
    QVERIFY(!f.dynamic->slotGetModelModified());
    QCOMPARE(element("DP1").attribute(QStringLiteral("startIndex")), QStringLiteral("2"));
    // An attribute of the catalogue and one it does not know.
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("DP1"), QStringLiteral("insertBefore"), QStringLiteral("T1")));
    QVERIFY(f.dynamic->slotGetModelModified());
    QCOMPARE(element("DP1").attribute(QStringLiteral("insertBefore")), QStringLiteral("T1"));
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("DP1"), QStringLiteral("own"), QStringLiteral("x")));
    QCOMPARE(element("DP1").attribute(QStringLiteral("own")), QStringLiteral("x"));
    // Removing takes the attribute off the element altogether; an empty value left behind would
    // still count as present.
    QVERIFY(f.dynamic->removeAttributeFromModel(QStringLiteral("DP1"), QStringLiteral("own")));
    QVERIFY(!element("DP1").hasAttribute(QStringLiteral("own")));

    // Move to the end of another object, remove an object.
    QVERIFY(f.dynamic->moveInModel(QStringLiteral("DP1"), QStringLiteral("DP2")));
    // The moved panel hangs below DP1 in the document, not only in the tree, so it would be saved
    // there too.
    QCOMPARE(element("DP2").parentNode().toElement().attribute(QStringLiteral("Name")), QStringLiteral("DP1"));
    QVERIFY(f.dynamic->removeFromModel(QStringLiteral("DP0")));
    // DP0 was removed and DP2 now lies inside DP1, so DP1 is the only direct child left.
    QCOMPARE(names(), QStringList{"DP1"});
    QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("DP0")) == nullptr);

    // A type change renames the element's tag and builds the tree again.
    QVERIFY(f.dynamic->changeToModel(QStringLiteral("DP2"), QStringLiteral("<type"), QStringLiteral("Panel")));
    // "<type" stands in the place of the attribute name. It cannot collide with a real attribute,
    // since XML allows no "<" in a name.
    QCOMPARE(element("DP2").tagName(), QStringLiteral("Panel"));
    // Names of no object change nothing.
    QVERIFY(!f.dynamic->changeToModel(QStringLiteral("NOBODY"), QStringLiteral("a"), QStringLiteral("b")));
    QVERIFY(!f.dynamic->removeFromModel(QStringLiteral("NOBODY")));
}

void TestDynamicDisplay::refusedNames_data()
{
    // The first column chooses the call the name is given to: as the tag of a new object, as an
    // attribute, or as the new tag of an existing one.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("name");

    QTest::newRow("tag with a blank") << "insert" << "Dynamic Panel";
    QTest::newRow("tag with markup") << "insert" << "a><b";
    QTest::newRow("attribute with a quote") << "change" << "a\"b";
    QTest::newRow("empty attribute") << "change" << "";
    QTest::newRow("type starting with a digit") << "type" << "1Panel";
}

void TestDynamicDisplay::refusedNames()
{
    QFETCH(QString, edit);
    QFETCH(QString, name);
    Fixture f;
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("PA"), QString());
    // The whole text is kept, so a partial change, such as an element that was already put in
    // before the name was refused, would be noticed too.
    const QByteArray before = f.dynamic->getDocument().toByteArray();
    // Starts as true, so the test cannot pass unless the call really reported a refusal. The
    // parent D1 and the object PA exist, which leaves the name as the only reason for it.
    bool done = true;
    if (edit == QLatin1String("insert"))
        done = f.dynamic->insertToModel(name, QStringLiteral("N1"), QStringLiteral("D1"), QString());
    else if (edit == QLatin1String("change"))
        done = f.dynamic->changeToModel(QStringLiteral("PA"), name, QStringLiteral("v"));
    else
        done = f.dynamic->changeToModel(QStringLiteral("PA"), QStringLiteral("<type"), name);
    QVERIFY(!done);
    QVERIFY(!f.dynamic->slotGetModelModified());
    QCOMPARE(f.dynamic->getDocument().toByteArray(), before);
}

void TestDynamicDisplay::newNames()
{
    Fixture f;
    // Works without any document: no name is taken yet, so counting begins at 001 with three
    // digits.
    QCOMPARE(f.dynamic->slotGetNewItemName(QStringLiteral("DynPanel")), QStringLiteral("DynPanel001"));
    f.dynamic->processIncomingDisplay(display(QStringLiteral("<SubDisplay dds=\"A\" fmt=\"F\">")),
                                      dynamicDocument("DynPanel001"), QString());
    // The panel that came with the document has number 001, so the next free one is 002.
    QCOMPARE(f.dynamic->slotGetNewItemName(QStringLiteral("DynPanel")), QStringLiteral("DynPanel002"));
}

void TestDynamicDisplay::chartPanel()
{
    QTemporaryDir folder;
    QVERIFY(writeTemplate(folder));
    // Builds real widgets from the display's XML, because this entry point takes the sub-display
    // widget itself and not its text.
    WidgetTest::Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        "<SubDisplay Name=\"D1\" dds=\"PGM100\" fmt=\"FMT01\" user=\"u1\"><Label Name=\"T1\" T=\"x\"/></SubDisplay>")));
    auto *sub = screen.find<ZAVSubDisplay>(QStringLiteral("D1"));
    QVERIFY(sub);
    Fixture f;
    f.dynamic->setTemplateFolder(folder.path());
    // There is no document yet, so the call starts from the template with the sub-display's name
    // D1 and then adds a panel with a chart for the table T1.
    f.dynamic->initFromDynamicPanel(sub, QStringLiteral("T1"));
    // The settings now point to the sub-display. It belongs to the screen, which is declared
    // before the fixture and so outlives it.
    QCOMPARE(f.settings.getRootObject(), static_cast<QObject *>(sub));
    QCOMPARE(f.dynamic->getDisplayFileName(), QStringLiteral("PGM100"));
    QCOMPARE(f.dynamic->getFormatName(), QStringLiteral("FMT01"));
    QCOMPARE(f.dynamic->getUser(), QStringLiteral("u1"));
    // A document that was just built exists nowhere else yet, so it counts as modified and can be
    // saved.
    QVERIFY(f.dynamic->slotGetModelModified());

    // A DOM element is a handle to the node and not a copy, so this one also shows what the second
    // call adds further below.
    const QDomElement subElement = f.dynamic->getDocument().documentElement().firstChildElement();
    QCOMPARE(subElement.attribute(QStringLiteral("Name")), QStringLiteral("D1"));
    const QDomElement panel = subElement.firstChildElement();
    QCOMPARE(panel.tagName(), QStringLiteral("DynamicPanel"));
    QCOMPARE(panel.attribute(QStringLiteral("Name")), QStringLiteral("DynPanel001"));
    QCOMPARE(panel.attribute(QStringLiteral("layout")), QStringLiteral("hs"));
    // The table's name goes into two attributes of the panel: the place in front of which it is
    // inserted and the object it includes.
    QCOMPARE(panel.attribute(QStringLiteral("insertBefore")), QStringLiteral("T1"));
    QCOMPARE(panel.attribute(QStringLiteral("includeObject")), QStringLiteral("T1"));
    const QDomElement chart = panel.firstChildElement();
    QCOMPARE(chart.tagName(), QStringLiteral("DIAGREL:Diagrel"));
    QCOMPARE(chart.attribute(QStringLiteral("Name")), QStringLiteral("Diagrel001"));
    QCOMPARE(chart.attribute(QStringLiteral("showLegend")), QStringLiteral("true"));
    QCOMPARE(chart.attribute(QStringLiteral("legendAlignment")), QStringLiteral("right"));
    QCOMPARE(chart.attribute(QStringLiteral("xmlns:DIAGREL")), QStringLiteral("DIAGREL"));
    QCOMPARE(chart.attribute(QStringLiteral("seriesDisplayMode")), QStringLiteral("Combobox"));
    const QDomElement series = chart.firstChildElement();
    QCOMPARE(series.tagName(), QStringLiteral("DIAGREL:PieSeries"));
    // Untranslated, the text id loses its last three digits like any numbered name.
    QCOMPARE(series.attribute(QStringLiteral("Name")), QStringLiteral("PGM3001"));
    QCOMPARE(series.attribute(QStringLiteral("modelMapperType")), QStringLiteral("V"));
    QCOMPARE(series.attribute(QStringLiteral("labelSection")), QStringLiteral("2"));
    QCOMPARE(series.attribute(QStringLiteral("valueSection")), QStringLiteral("3"));
    QCOMPARE(series.attribute(QStringLiteral("sliceDisplayMode")), QStringLiteral("selected"));
    // The series takes its data from the same table that the panel was made for.
    QCOMPARE(series.attribute(QStringLiteral("dataModel")), QStringLiteral("T1"));

    // A second call adds a second panel with the next free names; the first stays.
    f.dynamic->initFromDynamicPanel(sub, QStringLiteral("T1"));
    // Had the second call started from the template again, the handle from before would still show
    // one panel, or the first one would be lost. Two panels under the same element prove that the
    // document was extended.
    QCOMPARE(subElement.elementsByTagName(QStringLiteral("DynamicPanel")).size(), 2);
    QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("DynPanel002")));
    QVERIFY(f.dynamic->getModel()->findObjectItem(QStringLiteral("Diagrel002")));
}

// Supplies main() with an application object, which the widgets of the chart test need. The class
// with Q_OBJECT is defined in this source file, so its generated meta-object code has to be
// included at the end, behind the class.
QTEST_MAIN(TestDynamicDisplay)
#include "tst_dynamicdisplay.moc"
