// Control formats of a display: the branches of its "fileXSLtoTC" stylesheet built as items with
// their sub-displays and modes, new control formats from the format template, and control
// formats kept in the order of their tests.

#include "objectfixtures.h"
#include "testsupport.h"
#include "zavdatafolder.h"
#include "zavtreerecordmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Declares Name for two types. The ControlFormat, Choose and Modus items expected below have no
// entry here, so the tests also show that these are built without one.
const QByteArray kCatalogue = R"(<ROOT><ObjectAttributes>
 <SubDisplay><Groups><General><Attribute name="Name" type="string"/></General></Groups></SubDisplay>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>)";

// Written to templateXmlFormat.xml by initTestCase(). For S2, CTL02 and D1 the placeholders become
// a Name, a format test and a display attribute. The MDE branch has no counterpart in kDisplay and
// shows which modes are taken over.
const char *kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<Template xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
 <SUBDISPLAY_FMT_TO_TC>
  <xsl:if test="Format[@Name='#FMTXX#']">
   <xsl:choose>
    <xsl:when test="@terminal='MFS'"><SubDisplay Name="#SubDisplayXX#" display="#DisplayXX#"/></xsl:when>
    <xsl:when test="@terminal='MDE'"><SubDisplay Name="#SubDisplayXX#" display="#DisplayXX#"/></xsl:when>
    <xsl:otherwise><SubDisplay Name="#SubDisplayXX#" display="#DisplayXX#"/></xsl:otherwise>
   </xsl:choose>
  </xsl:if>
 </SUBDISPLAY_FMT_TO_TC>
</Template>
)";

// One control format without modes and one with the modes MFS and Default.
const char *kDisplay =
    "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<fileXSLtoTC><xsl:stylesheet><xsl:template match=\"/DataOut\">"
    "<xsl:if test=\"Format[@Name='CTL01']\"><SubDisplay Name=\"S1\"/></xsl:if>"
    "<xsl:if test=\"Format[@Name='CTL03']\"><xsl:choose>"
    "<xsl:when test=\"@terminal='MFS'\"><SubDisplay Name=\"S3\"/></xsl:when>"
    "<xsl:otherwise><SubDisplay Name=\"S3\"/></xsl:otherwise></xsl:choose></xsl:if>"
    "</xsl:template><xsl:template match=\"/Other\"><xsl:if test=\"x\"/></xsl:template>"
    "</xsl:stylesheet></fileXSLtoTC></Display>";

// Tags (with "test" and "Name") of the element's descendants, in document order.
QString shape(const QDomElement &element)
{
    // Recurses through the child elements, so one string compares tags, conditions, names and
    // nesting at once. A control format without modes reads
    // xsl:if[Format[@Name='CTL01']]{SubDisplay(S1)}; other attributes, such as display, need a
    // check of their own.
    QString text;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        text += c.tagName();
        if (c.hasAttribute("test"))
            text += "[" + c.attribute("test") + "]";
        if (c.hasAttribute("Name"))
            text += "(" + c.attribute("Name") + ")";
        const QString inner = shape(c);
        if (!inner.isEmpty())
            text += "{" + inner + "}";
        text += " ";
    }
    return text.trimmed();
}

// The items below the root: type, with the children of each in braces.
QString items(ZAVTreeItem *item)
{
    QStringList parts;
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(item, true)) {
        QString text = child->getTypeName();
        if (child->getTypeName() == QLatin1String("SubDisplay"))
            text += "(" + child->objectName() + ")";
        const QString inner = items(child);
        if (!inner.isEmpty())
            text += "{" + inner + "}";
        parts << text;
    }
    return parts.join(' ');
}

// Writes the map as sub-display:mode,mode. A mode without an item prints as MFS=null, so a missing
// item fails the comparison instead of passing as a mere key.
QString modes(const ZAVTreeObjectModel &model)
{
    QStringList parts;
    const ZAVTreeObjectModel::SubDisplayModes map = model.getSubDisplayModes();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QStringList names;
        for (auto mode = it.value().constBegin(); mode != it.value().constEnd(); ++mode)
            names << (mode.value() ? mode.key() : mode.key() + "=null");
        parts << it.key() + ":" + names.join(',');
    }
    return parts.join(' ');
}

// A fresh document and model per use, so edits made by one test leave the next one at the two
// control formats CTL01 and CTL03. The model is declared after the document and is therefore
// destroyed before it.
struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    Display()
    {
        doc.setContent(QByteArray(kDisplay));
        model.buildControlFormats(doc);
    }
    QDomElement dataOut() const
    {
        // Searches by the match value, since kDisplay holds a second template for /Other.
        // QDomElement is a shared handle: the result is the element inside doc, and later edits
        // show through it.
        return ZAVXml::searchAttributeNode(doc.documentElement(), "xsl:template", "match", "/DataOut");
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration, between initTestCase() and
// cleanupTestCase(). They share the data folder path set through ZAVDataFolder, so a test that
// changes it has to set it back to mData for those that follow.
class TstControlFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void buildingBothShapes();
    void newControlFormatFromTheTemplate();
    void refusedNames_data();
    void refusedNames();
    void displayNameOfTheRecordModelMayBeEmpty();
    void missingTemplateChangesNothing();
    void controlFormatsStayOrdered();

private:
    QTemporaryDir mDir;
    QTemporaryDir mData;
};

void TstControlFormats::initTestCase()
{
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
    QVERIFY(ZavTest::writeFile(mData.filePath("templateXmlFormat.xml"), kTemplate));
    ZAVDataFolder::setPath(mData.path());
}

void TstControlFormats::cleanupTestCase()
{
    ZAVDataFolder::setPath(QString());
}

void TstControlFormats::buildingBothShapes()
{
    Display display;
    // The root item is bound to the /DataOut template, which makes that element the parent of new
    // control formats. The xsl:if in the /Other template must not become an item, as the next
    // check shows.
    QCOMPARE(display.model.getRootItem()->getDomElement(), display.dataOut());
    QCOMPARE(items(display.model.getRootItem()),
             QStringLiteral("ControlFormat{SubDisplay(S1)} ControlFormat{Choose{Modus{SubDisplay(S3)} "
                            "Modus{SubDisplay(S3)}}}"));
    // A branch without xsl:choose counts as the mode Default, as does xsl:otherwise; the name MFS
    // comes out of the test @terminal='MFS'.
    QCOMPARE(modes(display.model), QStringLiteral("S1:Default S3:Default,MFS"));
    QCOMPARE(display.model.modeObjectItem("S3", "MFS")->getDomElement().parentNode().toElement().attribute("test"),
             QStringLiteral("@terminal='MFS'"));

    // A second build makes no second item for a branch already shown; the document stays.
    const QString before = display.doc.toString();
    // Attached after the constructor's build, the spy sees the second build alone: one signal,
    // although nothing was added.
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    display.model.buildControlFormats(display.doc);
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(display.model.getRootItem(), true).size(), 2);
    QCOMPARE(modes(display.model), QStringLiteral("S1:Default S3:Default,MFS"));
    QCOMPARE(display.doc.toString(), before);
    QCOMPARE(changes.count(), 1);

    // A document without the stylesheet builds nothing.
    ZAVTreeObjectModel empty;
    QDomDocument plain;
    plain.setContent(QStringLiteral("<Display/>"));
    empty.buildControlFormats(plain);
    empty.buildControlFormats(QDomDocument());
    QCOMPARE(empty.getRootItem()->childCount(), 0);
}

void TstControlFormats::newControlFormatFromTheTemplate()
{
    Display display;
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    QSignalSpy switches(&display.model, &ZAVTreeModel::signalSwitchToSubDisplay);
    display.model.slotCreateSubdisplayObjectItem("S2", "CTL02", "D1");

    // The display knows MFS only: the template's MDE branch is left out.
    QCOMPARE(shape(display.dataOut()),
             QStringLiteral("xsl:if[Format[@Name='CTL01']]{SubDisplay(S1)} "
                            "xsl:if[Format[@Name='CTL03']]{xsl:choose{xsl:when[@terminal='MFS']{SubDisplay(S3)} "
                            "xsl:otherwise{SubDisplay(S3)}}} "
                            "xsl:if[Format[@Name='CTL02']]{xsl:choose{xsl:when[@terminal='MFS']{SubDisplay(S2)} "
                            "xsl:otherwise{SubDisplay(S2)}}}"));
    // Goes down from the new xsl:if over xsl:choose and the xsl:when for MFS to its SubDisplay,
    // because shape() does not print the display attribute.
    QCOMPARE(display.dataOut().lastChildElement().firstChildElement().firstChildElement().firstChildElement()
                 .attribute("display"),
             QStringLiteral("D1"));
    // The map lists S2 between S1 and S3, while its branch stands last in the document.
    QCOMPARE(modes(display.model), QStringLiteral("S1:Default S2:Default,MFS S3:Default,MFS"));
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(display.model.getRootItem(), true).size(), 3);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().at(0).value<ZAVTreeObjectModel::SubDisplayModes>().keys(),
             (QStringList{"S1", "S2", "S3"}));
    QCOMPARE(switches.count(), 0);
}

// Each row spoils one of the three arguments and keeps the other two valid, so a refusal can be
// put down to that argument.
void TstControlFormats::refusedNames_data()
{
    QTest::addColumn<QString>("subDisplay");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("displayName");

    QTest::newRow("an empty sub-display") << "" << "CTL02" << "D1";
    QTest::newRow("a quote in the sub-display") << "S'2" << "CTL02" << "D1";
    QTest::newRow("a placeholder in the format") << "S2" << "#DisplayXX#" << "D1";
    QTest::newRow("a blank in the format") << "S2" << "CTL 02" << "D1";
    // Put into the template as plain text, the quote would end the display attribute and the rest
    // would open an element of its own.
    QTest::newRow("markup in the display name") << "S2" << "CTL02" << "D1\"/><x a=\"";
    // The letter itself is allowed, so the length alone is the reason. The row shows that 65 is
    // too long, not where the limit lies.
    QTest::newRow("65 characters") << QString(65, QLatin1Char('S')) << "CTL02" << "D1";
}

// A refusal shows in what stays the same: the document's text, the signal count and the two
// control formats built from kDisplay.
void TstControlFormats::refusedNames()
{
    QFETCH(QString, subDisplay);
    QFETCH(QString, format);
    QFETCH(QString, displayName);
    Display display;
    const QString before = display.doc.toString();
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    display.model.slotCreateSubdisplayObjectItem(subDisplay, format, displayName);
    QCOMPARE(display.doc.toString(), before);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(display.model.getRootItem(), true).size(), 2);
}

// The record model hands over its display name, empty until a display is named: the new control
// format gets its sub-display all the same, the placeholder left empty.
void TstControlFormats::displayNameOfTheRecordModelMayBeEmpty()
{
    Display display;
    ZAVTreeRecordModel records;
    QVERIFY(records.getDisplayName().isEmpty());
    // Joins the record model's signal with the slot of the object model. The checks right after
    // the emit rely on a direct call, without an event loop in between.
    records.connectObjectModel(&display.model);
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    emit records.signalCreateSubdisplayObjectItem("S2", "CTL02", records.getDisplayName());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(display.model.getRootItem(), true).size(), 3);
    QCOMPARE(modes(display.model), QStringLiteral("S1:Default S2:Default,MFS S3:Default,MFS"));
    const QDomElement subDisplay =
        display.dataOut().lastChildElement().firstChildElement().firstChildElement().firstChildElement();
    QCOMPARE(subDisplay.attribute("Name"), QStringLiteral("S2"));
    // attribute() gives an empty text for a missing attribute too; hasAttribute() tells the
    // emptied placeholder from an attribute that was dropped.
    QVERIFY(subDisplay.hasAttribute("display"));
    QCOMPARE(subDisplay.attribute("display"), QString());
}

void TstControlFormats::missingTemplateChangesNothing()
{
    QTemporaryDir empty;
    ZAVDataFolder::setPath(empty.path());
    Display display;
    const QString before = display.doc.toString();
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    display.model.slotCreateSubdisplayObjectItem("S2", "CTL02", "D1");
    // Set back before the first check, because a failing QCOMPARE leaves the function at once and
    // later tests would then look for the template in the empty folder.
    ZAVDataFolder::setPath(mData.path());
    QCOMPARE(display.doc.toString(), before);
    QCOMPARE(changes.count(), 0);

    // Without a bound root there is no document to add to.
    ZAVTreeObjectModel unbound;
    unbound.slotCreateSubdisplayObjectItem("S2", "CTL02", "D1");
    QCOMPARE(unbound.getRootItem()->childCount(), 0);
}

void TstControlFormats::controlFormatsStayOrdered()
{
    Display display;
    QSignalSpy changes(&display.model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    // The formats cover the places a new item can take: CTL02 goes between the existing CTL01 and
    // CTL03, CTL00 to the front, CTL10 to the end, and the second CTL01 meets an equal test.
    for (const char *format : {"CTL02", "CTL00", "CTL10", "CTL01"}) {
        QDomElement branch = display.doc.createElement("xsl:if");
        branch.setAttribute("test", QStringLiteral("Format[@Name='%1']").arg(QLatin1String(format)));
        // Created without a parent and with its element not yet placed in the document; the slot
        // puts both in position.
        auto *item = new ZAVTreeObjectItem("ControlFormat");
        item->setDomElement(branch);
        display.model.slotAddCTLObjectItem(item);
    }
    QCOMPARE(changes.count(), 4);
    QStringList tests;
    // The text before the name, Format[@Name=', has 14 characters, so mid(14, 5) cuts CTL00 out of
    // Format[@Name='CTL00'].
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(display.model.getRootItem(), true))
        tests << child->getDomElement().attribute("test").mid(14, 5);
    QCOMPARE(tests, (QStringList{"CTL00", "CTL01", "CTL01", "CTL02", "CTL03", "CTL10"}));
    // The elements follow their items; an equal test goes after the one already there.
    QStringList elements;
    // The plus marks a branch with content, which here means one from kDisplay, so the two CTL01
    // branches can be told apart.
    for (QDomElement e = display.dataOut().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        elements << e.attribute("test").mid(14, 5) + (e.hasChildNodes() ? "+" : "");
    QCOMPARE(elements, (QStringList{"CTL00", "CTL01+", "CTL01", "CTL02", "CTL03+", "CTL10"}));
    // The new branches are empty, so they add neither a sub-display nor a mode.
    QCOMPARE(modes(display.model), QStringLiteral("S1:Default S3:Default,MFS"));
}

int main(int argc, char *argv[])
{
    // Control formats are ordered by the locale's collation: the tests pin the locale.
    qputenv("LC_ALL", "C.UTF-8");
    // The application takes its locale from the environment when it is constructed, so the
    // variable has to be set before. QTEST_MAIN would leave no place for that, hence a main()
    // written out here.
    QApplication app(argc, argv);
    TstControlFormats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_controlformats.moc"
