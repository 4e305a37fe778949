// Record items read from their elements: kinds and columns from the attributes of a
// description, the report of a subfile format without its control format, and the record tree
// of a sub-display built from a whole description without changing a character of it.

#include "logfilethread.h"
#include "logmodule.h"
#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using R = ZAVTreeRecordItem;
// The test table carries the kind as a column; addColumn and QFETCH need the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)

class TestRecordLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void attributesToColumns_data();
    void attributesToColumns();
    void subfileFormatWithoutControlFormat();
    void buildsTheTreeOfOneSubDisplay();
    void otherSubDisplaysMakeNothing();
    void loadingChangesNothing_data();
    void loadingChangesNothing();

private:
    QString scenorLog();
    // The folder the log module writes to, removed again together with the test object.
    QTemporaryDir mLogs;
};

void TestRecordLoading::initTestCase()
{
    QVERIFY(mLogs.isValid());
    // The level must let warnings through, because the report on a subfile format is looked up in
    // the log file.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), int(WARNING)}});
}

void TestRecordLoading::cleanupTestCase()
{
    LogModule::deInit(true);
}

// Joins the text of all log files in the Scenor folder, in name order. Nothing is cleared between
// calls, so the text also holds the lines of earlier tests; searches therefore use a format name
// that belongs to one case.
QString TestRecordLoading::scenorLog()
{
    // Lines reach the files through the log thread; reading without this wait could miss the
    // latest ones.
    LogFileThread::getInstance()->waitForFlushed();
    QString all;
    QDir dir(mLogs.path() + QStringLiteral("/Scenor"));
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Each row gives an element, the kind it must load as, and the columns to compare. Columns not
// listed are not compared, so an empty text checks the kind, the name and the unchanged document
// alone.
void TestRecordLoading::attributesToColumns_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<QString>("expected"); // column=display text;...

    // Shorthand for a field that is read and written, the result of several different ioType and
    // varl cases below.
    const R::RecordType both = R::Input | R::Output;
    // SFLCTL and CTL give the same flags; the type column shows CTL for it.
    QTest::newRow("SFLCTL loads as a control format") << "<Format Name=\"C1\" type=\"SFLCTL\" comment=\"c\" LVLCHK=\"L\"/>"
                                                      << R::RecordType(R::Format | R::Ctl) << "0=C1;5=CTL;11=c;12=L";
    QTest::newRow("CTL") << "<Format Name=\"C2\" type=\"CTL\"/>" << R::RecordType(R::Format | R::Ctl) << "0=C2";
    QTest::newRow("SFL") << "<Format Name=\"S1\" type=\"SFL\" SFLCTLFMT=\"C2\"/>" << R::RecordType(R::Format | R::Sfl)
                         << "5=SFL";
    QTest::newRow("any other type is a plain format") << "<Format Name=\"F1\" type=\"XYZ\"/>"
                                                       << R::RecordType(R::Format) << "5=Format";
    QTest::newRow("sub-display") << "<SubDisplay Name=\"Main\"/>" << R::RecordType(R::SubDisplay) << "0=Main";
    // H sets the same two direction flags that B sets. The positions are separate columns: posOut
    // 3 goes to column 3, posIn 2 to column 4.
    QTest::newRow("H loads as both directions")
        << "<Variable Name=\"A\" ioType=\"H\" type=\"A\" size=\"5\" posOut=\"3\" posIn=\"2\"/>"
        << R::RecordType(R::Variable | R::Alpha | both) << "1=5;3=3;4=2;5=Alpha";
    QTest::newRow("G loads as unicode") << "<Variable Name=\"U\" ioType=\"I\" type=\"G\" size=\"4\"/>"
                                        << R::RecordType(R::Variable | R::Unicode | R::Input) << "5=Unicode";
    // The sample text is shown with the field's number of decimals: 3.5 with decs 2 reads 3.50.
    QTest::newRow("numeric with decimals and a sample")
        << "<Variable Name=\"N\" ioType=\"O\" type=\"numeric\" size=\"7\" decs=\"2\" simulation=\"3.5\"/>"
        << R::RecordType(R::Variable | R::Numeric | R::Output | R::Simulated) << "1=7;2=2;5=Numeric;10=3.50";
    // Nothing after the equals sign means that the column must show an empty text, here because
    // decs is absent; a 0 would fail.
    QTest::newRow("numeric without decs leaves the decimals column")
        << "<Variable Name=\"N\" ioType=\"O\" type=\"N\" size=\"7\"/>"
        << R::RecordType(R::Variable | R::Numeric | R::Output) << "2=";
    QTest::newRow("varl: size -1, no positions, both directions")
        << "<Variable Name=\"V\" ioType=\"I\" type=\"A\" varl=\"1\" size=\"30\" posOut=\"4\" posIn=\"5\"/>"
        << R::RecordType(R::Variable | R::Alpha | R::Varlength | both) << "1=-1;3=;4=;5=A Varlength";
    // Both directions come from varl itself, since there is no ioType here.
    QTest::newRow("unicode varl") << "<Variable Name=\"W\" type=\"U\" varl=\"1\"/>"
                                  << R::RecordType(R::Variable | R::Unicode | R::Varlength | both) << "5=U Varlength";
    QTest::newRow("other type text is alphanumeric") << "<Variable Name=\"X\" type=\"P\" size=\"3\"/>"
                                                     << R::RecordType(R::Variable | R::Alpha) << "5=Alpha";
    // Blanks alone do not make the field a reference, yet column 8 keeps the two blanks as they
    // were read.
    QTest::newRow("blank refTable is a plain field") << "<Variable Name=\"B\" type=\"A\" refTable=\"  \"/>"
                                                     << R::RecordType(R::Variable | R::Alpha) << "8=  ";
    // Column 7 is made of field and table as "field (table)"; without a table the brackets stay
    // empty.
    QTest::newRow("refField alone makes a reference field")
        << "<Variable Name=\"R\" type=\"A\" size=\"9\" refField=\"CUSTNO\"/>"
        << R::RecordType(R::Variable | R::Alpha | R::Referenced) << "1=9;9=CUSTNO;7=CUSTNO ()";
    // The numbers agree with the changes: 7 changed by +2 is 9, and =2 gives 2 decimals. The
    // blanks around +2 must do no harm, and the kind follows type N, not orgType A.
    QTest::newRow("reference with changed size and decimals")
        << "<Variable Name=\"R\" type=\"N\" size=\"9\" decs=\"2\" orgSize=\"7\" chgSize=\" +2 \" orgDecs=\"0\" "
           "chgDecs=\"=2\" refTable=\"T\" refField=\"F\" orgType=\"A\"/>"
        << R::RecordType(R::Variable | R::Numeric | R::Referenced) << "1=9;2=2;7=F (T);8=T";
    // The size column shows 1 although the element has no size attribute.
    QTest::newRow("indicator sample 1") << "<Indicator Name=\"IN01\" ioType=\"O\" simulation=\"1\"/>"
                                        << R::RecordType(R::Indicator | R::Output | R::Simulated) << "1=1;5=Indicator";
    // A sample of 2 sets the sample flag just as 1 does, and the check box below must be ticked
    // for both.
    QTest::newRow("indicator sample 2 written so far") << "<Indicator Name=\"IN02\" simulation=\"2\"/>"
                                                       << R::RecordType(R::Indicator | R::Simulated) << "";
    QTest::newRow("indicator without sample") << "<Indicator Name=\"IN03\" ioType=\"B\"/>"
                                              << R::RecordType(R::Indicator | both) << "";
    QTest::newRow("display attribute") << "<DspAttr Name=\"DA\" ioType=\"O\" size=\"1\" simulation=\"x\"/>"
                                       << R::RecordType(R::DspAttr | R::Output | R::Simulated) << "1=1;5=DSPATTR";
    // The tag merely contains the word Variable: its position is read, but no flag is set, so the
    // kind stays empty.
    QTest::newRow("a tag holding a value word gets positions, no kind")
        << "<My-Variable Name=\"Q\" posOut=\"4\"/>" << R::RecordType() << "0=Q;3=4";
    QTest::newRow("an unknown tag keeps only its names") << "<Other Name=\"O\" comment=\"k\"/>" << R::RecordType()
                                                         << "0=O;11=k";
}

// Loads one element into a free-standing item, without a model, and compares kind, name and the
// listed columns. The document's text is taken before and after, to show that reading the
// attributes writes none back.
void TestRecordLoading::attributesToColumns()
{
    QFETCH(QString, xml);
    QFETCH(R::RecordType, kind);
    QFETCH(QString, expected);
    QDomDocument document;
    QVERIFY(document.setContent(xml));
    QDomElement element = document.documentElement();
    const QString before = document.toString();
    R item;
    // The element must be set first: updateFromDomElement takes no argument and reads the one the
    // item holds.
    item.setDomElement(element);
    item.updateFromDomElement();
    QCOMPARE(item.getRecordType(), kind);
    QVERIFY(!item.isUnbound());
    QCOMPARE(item.objectName(), element.attribute("Name"));
    // A pair is cut at its first equals sign, so "12=L" is column 12 with text L. The text may
    // itself hold an equals sign but no semicolon.
    for (const QString &pair : expected.split(';', Qt::SkipEmptyParts)) {
        const int column = pair.section('=', 0, 0).toInt();
        QCOMPARE(item.data(column, Qt::DisplayRole).toString(), pair.section('=', 1));
    }
    // Indicators show their sample as a check box; every other value, or none, leaves it unticked.
    if (kind & R::Indicator) {
        const bool set = element.attribute("simulation") == "1" || element.attribute("simulation") == "2";
        QCOMPARE(item.data(R::SimulationColumn, Qt::CheckStateRole).toInt(), int(set ? Qt::Checked : Qt::Unchecked));
    }
    // Loading writes nothing.
    QCOMPARE(document.toString(), before);
}

// Loads a subfile format that names no control format. It must still load as a subfile format, and
// the omission is reported once in the log.
void TestRecordLoading::subfileFormatWithoutControlFormat()
{
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray("<Format Name=\"SFLX\" type=\"SFL\"/>")));
    R item;
    item.setDomElement(document.documentElement());
    item.updateFromDomElement();
    QCOMPARE(item.getRecordType(), R::RecordType(R::Format | R::Sfl));
    const QString log = scenorLog();
    QCOMPARE(log.count(QStringLiteral("SFL-format SFLX is missing 'SFLCTLFMT' attribute.")), 1);
    QVERIFY2(log.contains(QStringLiteral("zavtreerecorditem")) && log.contains(QStringLiteral("2095")), qPrintable(log));

    // Below the warning level there is no line.
    LogModule::setCurrentLevel(ERROR);
    QDomDocument quiet;
    // Another name than above, because the line about SFLX is still in the log files and would
    // spoil the search.
    QVERIFY(quiet.setContent(QByteArray("<Format Name=\"SFLQ\" type=\"SFL\" SFLCTLFMT=\"\"/>")));
    R silent;
    silent.setDomElement(quiet.documentElement());
    silent.updateFromDomElement();
    // Set back before the checks, so that the remaining tests run at the level chosen in
    // initTestCase.
    LogModule::setCurrentLevel(WARNING);
    QVERIFY(!scenorLog().contains(QStringLiteral("SFLQ")));
}

// Builds MAIN from the whole fixture and checks the tree's shape, that the document is unchanged
// by loading, and that a later edit does write to it.
void TestRecordLoading::buildsTheTreeOfOneSubDisplay()
{
    QDomDocument document = RecordFixtures::description();
    const QString before = document.toString();
    ZAVTreeRecordModel model;
    QDomElement records = document.documentElement().firstChildElement("Records");
    // The root item needs the Records element before anything is built below it.
    model.getRootItem()->setDomElement(records);
    R *main = R::buildSubDisplayItem(model.getRootItem(), records, "MAIN");
    QVERIFY(main);
    QCOMPARE(model.getDisplayRootItem(), main);
    QCOMPARE(model.getSubDisplayNames(), QStringList{"MAIN"});
    QCOMPARE(document.toString(), before);

    // Shape: each format with its function items first.
    QStringList shape;
    // An empty kind sets no filter, so function items are listed along with fields and indicators.
    for (R *format : ZAVTreeRecordModel::filterRecordChildren(main, R::RecordType())) {
        QStringList values;
        for (R *value : ZAVTreeRecordModel::filterRecordChildren(format, R::RecordType()))
            values << value->data(0, Qt::DisplayRole).toString() + '[' + value->data(5, Qt::DisplayRole).toString()
                    + ']';
        shape << format->getName() + ": " + values.join(' ');
    }
    // IN30 shows up twice in CTL01: as the indicator the display function is bound to, and as an
    // item of its own. sendMode and CUSTNO show the same pattern of name and type text.
    QCOMPARE(shape, QStringList({"CTL01: SFLDSP (SFL01)[IN30] IN30[Indicator] IN99[Indicator]",
                                 "SFL01: SFLNXTCHG[IN31] sendMode[Default] IN31[Indicator] CUSTNO[Numeric] "
                                 "NOTE[A Varlength] DA01[DSPATTR]",
                                 "FMT01: TEXT[Unicode] AMOUNT[Numeric]"}));
    // Values are shown grey; every item is bound and knows its element.
    R *custno = model.findRecordValue("CUSTNO", "SFL01");
    QCOMPARE(qvariant_cast<QColor>(custno->data(0, Qt::ForegroundRole)), QColor(Qt::gray));
    QVERIFY(!custno->isUnbound());
    QCOMPARE(custno->data(R::SizeColumn, Qt::DisplayRole).toInt(), 9);
    // The change text stays in the element as it was written, while the column above shows the
    // size 9.
    QCOMPARE(custno->getDomElement().attribute("chgSize"), QStringLiteral("+2"));

    // An edit after loading does reach the description.
    QVERIFY(custno->setData(R::CommentColumn, QStringLiteral("loaded"), Qt::EditRole));
    QCOMPARE(custno->getDomElement().attribute("comment"), QStringLiteral("loaded"));
}

// Covers the names and places where nothing may be built: an unknown sub-display gives null and
// leaves the model without rows, and a parent outside a record model gets no children.
void TestRecordLoading::otherSubDisplaysMakeNothing()
{
    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel model;
    QDomElement records = document.documentElement().firstChildElement("Records");
    model.getRootItem()->setDomElement(records);
    QVERIFY(!R::buildSubDisplayItem(model.getRootItem(), records, "NOWHERE"));
    QCOMPARE(model.rowCount(), 0);
    // Sub-displays inside wrappers are found.
    QVERIFY(R::buildSubDisplayItem(model.getRootItem(), records, "POPUP"));
    // The mask has all bits set and so lets every kind of format through.
    QCOMPARE(model.getFormatNames(ZAVTreeRecordModel::RecordType(0xFFFFFFFFu), "POPUP"),
             QStringList({"FMT02", "FMT10", "FMT100"}));
    // An item outside a record model builds nothing.
    ZAVTreeItem loose;
    ZAVTreeRecordItem::buildRecordItems(records, &loose, "MAIN");
    QCOMPARE(loose.childCount(), 0);
}

// The shape is written as a name followed by its children in braces, parted by blanks: S{F{V W}}
// is sub-display S with format F and its values V and W. An empty records text stands for the
// whole fixture.
void TestRecordLoading::loadingChangesNothing_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("subDisplay");
    QTest::addColumn<QString>("shape");
    QTest::newRow("a sub-display inside a wrapper")
        << "<Records><Wrapper><SubDisplay Name=\"SUB1\"><Format Name=\"F\"/></SubDisplay></Wrapper></Records>"
        << "SUB1" << "SUB1{F}";
    // The group makes no item of its own: V becomes a child of F beside W, while its element must
    // stay inside Group in the document.
    QTest::newRow("a value inside a group element")
        << "<Records><SubDisplay Name=\"S\"><Format Name=\"F\"><Group><Variable Name=\"V\" ioType=\"B\" type=\"A\" "
           "size=\"2\"/></Group><Variable Name=\"W\" ioType=\"B\" type=\"A\" size=\"1\"/></Format></SubDisplay></Records>"
        << "S" << "S{F{V W}}";
    // Both formats named F are kept, each with its own values; they are neither merged nor
    // dropped.
    QTest::newRow("a second format of a name in use")
        << "<Records><SubDisplay Name=\"S\"><Format Name=\"F\"><Variable Name=\"A\" ioType=\"B\" type=\"A\" "
           "size=\"2\"/></Format><Format Name=\"F\"><Variable Name=\"B\" ioType=\"O\" type=\"A\" size=\"3\"/></Format>"
           "</SubDisplay></Records>"
        << "S" << "S{F{A} F{B}}";
    QTest::newRow("the sub-display in the wrapper of the whole description") << QString() << "POPUP"
                                                                              << "POPUP{FMT02{FIELD1 field2} FMT10 FMT100}";
}

// The record tree is loaded with the options of its builder (hooks, no "keep document" of its
// own): every element stays where it is, with its values, whatever the tree makes of it.
void TestRecordLoading::loadingChangesNothing()
{
    QFETCH(QString, records);
    QFETCH(QString, subDisplay);
    QFETCH(QString, shape);
    QDomDocument document;
    if (records.isEmpty())
        document = RecordFixtures::description();
    else
        QVERIFY(document.setContent(records));
    const QString before = document.toString();
    ZAVTreeRecordModel model;
    // In the fixture Records lies below the document element; in the short texts it is the
    // document element itself.
    QDomElement root = records.isEmpty() ? document.documentElement().firstChildElement("Records")
                                         : document.documentElement();
    model.getRootItem()->setDomElement(root);
    R *built = R::buildSubDisplayItem(model.getRootItem(), root, subDisplay);
    QVERIFY(built);
    QCOMPARE(document.toString(), before);
    // A lambda cannot name itself, so the recursion goes through a std::function captured by
    // reference. Function items are left out, as they have no counterpart in the XML of these
    // rows.
    std::function<QString(R *)> describe = [&describe](R *item) {
        QStringList children;
        for (R *child : ZAVTreeRecordModel::filterRecordChildren(item, R::RecordType())) {
            if (!(child->getRecordType() & R::Function))
                children << describe(child);
        }
        return item->getName() + (children.isEmpty() ? QString() : '{' + children.join(' ') + '}');
    };
    QCOMPARE(describe(built), shape);
    // Every value item stands for the element it was read from.
    for (R *format : ZAVTreeRecordModel::filterRecordChildren(built, R::RecordType())) {
        // Comparing names catches a value bound to the wrong element, for example when A and B sit
        // in two formats of the same name.
        for (R *value : ZAVTreeRecordModel::filterRecordChildren(format, R::RecordType())) {
            if (value->isValueItem())
                QCOMPARE(value->getDomElement().attribute("Name"), value->getName());
        }
        QCOMPARE(format->getDomElement().attribute("Name"), format->getName());
    }
}

QTEST_MAIN(TestRecordLoading)
#include "tst_recordloading.moc"
