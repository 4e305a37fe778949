// Sample host data of a record tree: the three layouts on one small tree, width samples, date
// and time samples, text-id blanks, and the outputs for the fixture description kept as files
// (the stylesheet tests read them as host data).

#include "recordfixtures.h"
#include "zavitemroles.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QFile>
#include <QtTest>

using R = ZAVTreeRecordItem;

namespace {

// The element as text with its attributes sorted: a DOM keeps attributes in no fixed order.
QString canonical(const QDomElement &element, int depth = -1)
{
    const QDomNamedNodeMap map = element.attributes();
    QStringList attributes;
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attributes << QStringLiteral(" %1=\"%2\"").arg(a.name(), a.value().toHtmlEscaped());
    }
    // Sorting the finished texts gives the same order on every run, so two equal elements give
    // equal strings.
    attributes.sort();
    // A negative depth puts everything on one line, as the expected strings in the data rows are
    // written. From 0 on, each element gets a line of its own, indented by one blank per level.
    const QString indent = depth < 0 ? QString() : QString(depth, QLatin1Char(' '));
    const QString newline = depth < 0 ? QString() : QStringLiteral("\n");
    QString text = indent + QLatin1Char('<') + element.tagName() + attributes.join(QString());
    QString children;
    bool onlyText = true;
    // Only elements and text are taken over; other nodes, such as comments, do not show up in the
    // result.
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement()) {
            onlyText = false;
            children += canonical(n.toElement(), depth < 0 ? -1 : depth + 1);
        } else if (n.isText()) {
            children += n.toText().data().toHtmlEscaped();
        }
    }
    // An element holding an empty text looks the same as one without children, so a comparison
    // cannot tell them apart.
    if (children.isEmpty())
        return text + QStringLiteral("/>") + newline;
    // Text stays on the line of its tags even when indenting, since added white space would read
    // as part of the value.
    if (onlyText)
        return text + QLatin1Char('>') + children + QStringLiteral("</") + element.tagName() + QLatin1Char('>') + newline;
    return text + QLatin1Char('>') + newline + children + indent + QStringLiteral("</") + element.tagName()
        + QLatin1Char('>') + newline;
}

} // namespace

// Turns small record trees into sample host data and compares the result as canonical text. init
// builds the sub-display MAIN with a subfile and a plain format before each test, and field() adds
// further values to the plain format. simulate() runs the whole tree, while other tests call the
// functions for a single value directly. The last test uses the fixture description and compares
// with files on disk.
class TestRecordSimulation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layouts_data();
    void layouts();
    void nothingForOtherSubDisplaysOrNoRows();
    void widthSamples_data();
    void widthSamples();
    void elementSamples_data();
    void elementSamples();
    void bufferValues_data();
    void bufferValues();
    void fixtureOutputs_data();
    void fixtureOutputs();

private:
    // An invalid sample, the default, leaves the simulation column as it is.
    R *field(const QString &name, R::RecordType kind, int size, int decimals = 0, const QVariant &sample = QVariant());
    QString simulate(int layout, bool sampleMode, int rows, const QString &subDisplay = QString());
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
    // The format FMT01 in the tree of mModel, not owned here; field() adds its values to it.
    R *mFormat = nullptr;
};

void TestRecordSimulation::init()
{
    mDocument.setContent(QByteArray("<Display><Records/></Display>"));
    mModel.reset(new ZAVTreeRecordModel);
    // The root needs its element before sub-displays and formats are added below it.
    mModel->getRootItem()->setDomElement(mDocument.documentElement().firstChildElement());
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    R *subfile = mModel->addFormat(main, "SFL01", R::Format | R::Sfl, ZAVTreeModelTypes::UserEdit);
    mFormat = mModel->addFormat(main, "FMT01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit);
    field("A", R::Variable | R::Alpha | R::Output, 3);
    field("B", R::Variable | R::Numeric | R::Output, 2);
    field("X", R::Variable | R::Alpha | R::Input, 4); // input only: nothing
    // field() works on FMT01 only, so C is created there and then moved into the subfile.
    R *c = field("C", R::Variable | R::Alpha | R::Output, 1);
    mModel->moveItem(c, subfile, 0, ZAVTreeModelTypes::NoAction);
}

void TestRecordSimulation::cleanup()
{
    mModel.reset();
}

R *TestRecordSimulation::field(const QString &name, R::RecordType kind, int size, int decimals, const QVariant &sample)
{
    QHash<QString, QString> properties{{"Name", name}, {"Size", QString::number(size)}};
    R *item = mModel->addRecordValue(mFormat, mFormat->childCount(), R::Variable, properties,
                                     ZAVTreeModelTypes::NoAction);
    // The item is created as a plain variable; the full kind with type and direction follows here,
    // before decimals and sample are set.
    item->setRecordType(kind);
    item->setData(R::DecimalsColumn, decimals, Qt::EditRole);
    if (sample.isValid())
        item->setData(R::SimulationColumn, sample, Qt::EditRole);
    return item;
}

// An empty sub-display name sets no restriction. The language is fixed to DEU, which the samples
// for LANGUAGE rely on.
QString TestRecordSimulation::simulate(int layout, bool sampleMode, int rows, const QString &subDisplay)
{
    QDomDocument out;
    QDomElement root = out.createElement("DataOut");
    out.appendChild(root);
    R::createSimulationData(mModel->getRecordRootItem(), root, subDisplay, "DEU", layout, sampleMode, rows);
    return canonical(root);
}

void TestRecordSimulation::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("expected");
    // A of size 3 gives WWW and B of size 2 gives 99, joined in one rec attribute. X is input only
    // and adds nothing. The subfile repeats its W once for each of the three rows.
    QTest::newRow("layout 0: record buffers per format and row")
        << 0
        << "<DataOut><FMT01 rec=\"WWW99\"/><SFL01 SFLDSP=\"1\" rows=\"3\" sflz=\"3\"><Data R=\"1\" rec=\"W\"/>"
           "<Data R=\"2\" rec=\"W\"/><Data R=\"3\" rec=\"W\"/></SFL01></DataOut>";
    // Only the plain format differs from layout 0: its buffer moves into a Data element, so plain
    // formats and subfiles have the same shape.
    QTest::newRow("layout 1: plain formats hold one Data row")
        << 1
        << "<DataOut><FMT01><Data R=\"1\" rec=\"WWW99\"/></FMT01><SFL01 SFLDSP=\"1\" rows=\"3\" sflz=\"3\">"
           "<Data R=\"1\" rec=\"W\"/><Data R=\"2\" rec=\"W\"/><Data R=\"3\" rec=\"W\"/></SFL01></DataOut>";
    // Values become elements named after their fields, so no rec attribute is left.
    QTest::newRow("layout 2: one element per value, rows named Record")
        << 2
        << "<DataOut><FMT01><A>WWW</A><B>99</B></FMT01><SFL01 SFLDSP=\"1\" rows=\"3\" sflz=\"3\"><Record R=\"1\">"
           "<C>W</C></Record><Record R=\"2\"><C>W</C></Record><Record R=\"3\"><C>W</C></Record></SFL01></DataOut>";
}

void TestRecordSimulation::layouts()
{
    QFETCH(int, layout);
    QFETCH(QString, expected);
    QCOMPARE(simulate(layout, true, 3), expected);
}

void TestRecordSimulation::nothingForOtherSubDisplaysOrNoRows()
{
    // An unknown sub-display leaves the root element empty.
    QCOMPARE(simulate(0, true, 3, "OTHER"), QStringLiteral("<DataOut/>"));
    // MAIN is the only sub-display, so naming it must give the same as naming none.
    QCOMPARE(simulate(0, true, 3, "MAIN"), simulate(0, true, 3));
    // With no rows the subfile disappears altogether instead of staying as an empty element, while
    // the plain format is still written.
    QCOMPARE(simulate(0, true, 0), QStringLiteral("<DataOut><FMT01 rec=\"WWW99\"/></DataOut>"));
    // Nothing for no item or no element.
    R::createSimulationData(nullptr, QDomElement(), QString(), "DEU", 0, true, 1);
}

// Up to size 8 the sample fills the field; from 10 on it has fewer letters than places, such as 15
// for a size of 20.
void TestRecordSimulation::widthSamples_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("letters");
    QTest::newRow("5 fills it") << 5 << 5;
    QTest::newRow("8") << 8 << 8;
    QTest::newRow("10") << 10 << 9;
    QTest::newRow("20") << 20 << 15;
    QTest::newRow("50") << 50 << 32;
    QTest::newRow("100") << 100 << 62;
}

void TestRecordSimulation::widthSamples()
{
    QFETCH(int, size);
    QFETCH(int, letters);
    R *item = field("WIDE", R::Variable | R::Alpha | R::Output, size);
    const QString text = R::simulationBufferText(item, "DEU", true, 1);
    // The text fills the field whatever the number of letters, because a shorter one would shift
    // the values behind it in the record buffer.
    QCOMPARE(text.size(), size);
    QCOMPARE(text.count('W'), letters);
    // Together with the count above this proves that all the letters stand at the start, with none
    // after the padding.
    QVERIFY(text.startsWith(QString(letters, 'W')));
}

void TestRecordSimulation::elementSamples_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("sampleMode");
    QTest::addColumn<QString>("expected");
    // The kinds are held as int to match the column type; elementSamples turns them back into a
    // RecordType.
    const int alpha = int(R::Variable | R::Alpha | R::Output);
    const int numeric = int(R::Variable | R::Numeric | R::Output);
    // The size of 7 counts digits only: five before the point and two after it.
    QTest::newRow("numeric 7,2") << "AMOUNT" << numeric << 7 << 2 << true << "<AMOUNT>99999.99</AMOUNT>";
    // This and the next rows use ordinary alpha fields, so it is the name and the size that decide
    // on a time or date sample.
    QTest::newRow("time of 8") << "TI_START" << alpha << 8 << 0 << true << "<TI_START>00:00:00</TI_START>";
    QTest::newRow("time of 5") << "TI_END" << alpha << 5 << 0 << true << "<TI_END>00:00</TI_END>";
    QTest::newRow("date of 10") << "DT_DAY" << alpha << 10 << 0 << true << "<DT_DAY>00.00.0000</DT_DAY>";
    // There is no date sample for this size, so the element stays empty and does not fall back to
    // Hello.
    QTest::newRow("date of 6 is empty") << "DT_DAY" << alpha << 6 << 0 << true << "<DT_DAY/>";
    // DEU is padded to the field size of 5 even in an element.
    QTest::newRow("language") << "LANGUAGE" << alpha << 5 << 0 << true << "<LANGUAGE>DEU  </LANGUAGE>";
    // Four blanks for a size of 4, although the field has a sample of its own.
    QTest::newRow("a text id gets blanks") << "PGM1234" << alpha << 4 << 0 << false << "<PGM1234>    </PGM1234>";
    // Hello is not padded to 8 here, whereas the same field in a buffer is.
    QTest::newRow("other names give their sample") << "CUSTNAME" << alpha << 8 << 0 << false
                                                   << "<CUSTNAME>Hello</CUSTNAME>";
}

void TestRecordSimulation::elementSamples()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(int, decimals);
    QFETCH(bool, sampleMode);
    QFETCH(QString, expected);
    // Every row gets the sample Hello, but only CUSTNAME may give it back; elsewhere the name or
    // the sample mode takes precedence.
    R *item = field(name, R::RecordType(static_cast<quint32>(kind)), size, decimals, QStringLiteral("Hello"));
    QDomDocument out;
    QDomElement root = out.createElement("F");
    out.appendChild(root);
    R::appendSimulationElementValue(item, root, QString(), "DEU", 2, sampleMode, 1);
    QCOMPARE(canonical(root), QStringLiteral("<F>%1</F>").arg(expected));
}

void TestRecordSimulation::bufferValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("sample");
    QTest::addColumn<QString>("expected");
    // All 8 places are blank and the sample is ignored.
    QTest::newRow("a short name gets blanks") << "FLD1" << QVariant("Hello") << "        ";
    // Hello has 5 characters, so three blanks follow to fill the 8 places.
    QTest::newRow("a long name gets its buffer text") << "CUSTNAME" << QVariant("Hello") << "Hello   ";
    QTest::newRow("language in the buffer") << "LANGUAGE" << QVariant("x") << "DEU     ";
}

void TestRecordSimulation::bufferValues()
{
    QFETCH(QString, name);
    QFETCH(QVariant, sample);
    QFETCH(QString, expected);
    R *item = field(name, R::Variable | R::Alpha | R::Output, 8, 0, sample);
    QDomDocument out;
    QDomElement root = out.createElement("F");
    out.appendChild(root);
    // A mark already in the buffer shows that the value is appended to it and does not replace it.
    root.setAttribute("rec", "<");
    R::appendSimulationBufferValue(item, root, QString(), "DEU", 0, false, 1);
    QCOMPARE(root.attribute("rec"), "<" + expected);
}

void TestRecordSimulation::fixtureOutputs_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("file");
    QTest::newRow("layout 0") << 0 << "simulation-layout0.xml";
    QTest::newRow("layout 2") << 2 << "simulation-layout2.xml";
}

// Runs the fixture description with two rows and sample mode off, so that the fields' own samples
// are used as well.
void TestRecordSimulation::fixtureOutputs()
{
    QFETCH(int, layout);
    QFETCH(QString, file);
    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel model;
    QDomElement records = document.documentElement().firstChildElement("Records");
    model.getRootItem()->setDomElement(records);
    // Only MAIN is built into the tree, so other sub-displays of the description cannot reach the
    // output.
    QVERIFY(R::buildSubDisplayItem(model.getRootItem(), records, "MAIN"));
    QDomDocument out;
    QDomElement root = out.createElement("DataOut");
    out.appendChild(root);
    R::createSimulationData(model.getRecordRootItem(), root, "MAIN", "DEU", layout, false, 2);
    const QString path = QStringLiteral(RECORD_FIXTURES_DIR "/") + file;
    QFile expected(path);
    // With this variable set, the current output becomes the expected file and the comparison
    // below passes trivially. Set it only to renew the files after an intended change, and check
    // the difference by hand.
    if (qEnvironmentVariableIsSet("ZAV_WRITE_RECORD_FIXTURES") && expected.open(QIODevice::WriteOnly)) {
        expected.write(canonical(root, 0).toUtf8());
        // Closing writes out the data and lets the same QFile be opened again for reading.
        expected.close();
    }
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(path));
    // Depth 0 gives one element per line, which keeps the stored files readable and their
    // differences small.
    QCOMPARE(canonical(root, 0), QString::fromUtf8(expected.readAll()));

}

QTEST_MAIN(TestRecordSimulation)
#include "tst_recordsimulation.moc"
