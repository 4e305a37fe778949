/*
 * Exercises ZAVDataItem, a tree item that answers for table cells, sub-lines, headers and whole
 * rows, by writing to it and comparing what it reports. Values go in either through setData and
 * the setters or as an attribute hash through applyItemAttributes. They come back through data,
 * which gives what is stored, or itemData, which may derive the answer from state bits, sizes,
 * locale or the current line. The item types normally come first, because the 0x100 bit in them
 * switches the item from one set of values for all columns to separate values per column.
 * Functions ending in _data supply the rows that Qt Test feeds to the test of the same name.
 */
#include "systemlocale_testsupport.h"

#include "duravo.h"
#include "objectsettings.h"
#include "zavdataitem.h"
#include "zavdatavalidator.h"
#include "zavlabel.h"
#include "zavobject.h"

#include <QBrush>
#include <QDebug>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QTest>
#include <QTreeWidget>
#include <QXmlAttributes>

#include <cmath>
#include <memory>

// Silences deprecation warnings up to the matching pop, because QXmlAttributes and the QVariant
// constructor taking a QVariant::Type are deprecated Qt API.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

using Hash = QHash<QString, QString>;

// A cell of a table row built the way the table fills it: item types, format and text from the
// entry's attributes.
std::unique_ptr<ZAVDataItem> makeCell(Hash attributes, int itemTypes = ZAVDataItem::CellItem,
                                      ObjectSettings *settings = nullptr, int column = 0)
{
    // The hash is taken by value because applyItemAttributes removes the entries it uses, as
    // earlyStop shows; the caller's attributes stay whole.
    auto item = std::make_unique<ZAVDataItem>();
    // The column has to be set before the attributes: applyItemAttributes has no column argument,
    // so the item's own column is the one it can go by.
    item->setColumn(column);
    // The last three arguments are text start, text length and the selection column flag; 0, -1
    // and false take the whole text and leave the flag clear. attributeSteps passes 2, 3 and true
    // instead.
    item->applyItemAttributes(attributes, itemTypes, QStringLiteral("I"), settings, QString(), 0, 0, -1, false);
    return item;
}

// Turns a hash into the attribute list that an XML reader would hand over, with each key as both
// qualified and local name, so a lookup by either one finds it.
QXmlAttributes xmlAttributes(const Hash &hash)
{
    QXmlAttributes attributes;
    // QHash iterates in no defined order, so the attributes arrive in an arbitrary sequence and no
    // test may depend on which comes first.
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        attributes.append(it.key(), QString(), it.key(), it.value());
    return attributes;
}

// Rounds a width to whole or half units the way the size hint tests expect it, leaning upwards: a
// fraction below 0.3 is dropped, one below 0.8 becomes a half, the rest goes up to the next whole.
double halves(double width)
{
    const double whole = std::floor(width);
    const double fraction = width - whole;
    // 12.2 gives 12, 12.5 and 12.7 give 12.5, and 12.9 gives 13.
    return fraction < 0.3 ? whole : (fraction < 0.8 ? whole + 0.5 : whole + 1.0);
}

} // namespace

// Qt Test runs the private slots in the order declared here, calling a _data slot before its
// partner and then the partner once per row. A failing check returns from the current function at
// once, so the later steps of that test are not reached.
class TestZAVDataItem : public QObject
{
    Q_OBJECT

private slots:
    void ownColumnFontAndAlignment();
    void roleNumbers_data();
    void roleNumbers();
    void stateBitRoles_data();
    void stateBitRoles();
    void roleStoreDefaults_data();
    void roleStoreDefaults();
    void mirroredAlignment_data();
    void mirroredAlignment();
    void reverseAndDimmedColours();
    void translationResolvedOnce_data();
    void translationResolvedOnce();
    void fieldValue_data();
    void fieldValue();
    void displaySizeZeroHidesText();
    void currentLineForwarding();
    void childText();
    void containsValue_data();
    void containsValue();
    void sizeHints_data();
    void sizeHints();
    void sizeHintRules();
    void sizeHintOfTheOwnColumn();
    void insertCellColumns();
    void itemWithoutTypes();
    void perColumnFlags();
    void cellKeyNumber();
    void perColumnValuesComeBackAsStored_data();
    void perColumnValuesComeBackAsStored();
    void rowsKeepTheirOwnValuesBesideSharedOnes_data();
    void rowsKeepTheirOwnValuesBesideSharedOnes();
    void boundWidgetObject();

    void attributeSteps();
    void earlyStop();
    void breaksAndSpaces_data();
    void breaksAndSpaces();
    void colourCodes_data();
    void colourCodes();
    void dates_data();
    void dates();
    void headerLines();
    void framesAndOverlays();
    void fillStateAndOrientation_data();
    void fillStateAndOrientation();
    void actionsArgumentsValueEntries();
    void valueEntries_data();
    void valueEntries();
    void filterAttributes();
};

// 8.201's numbers, counted as Qt 4 did from 32.
void TestZAVDataItem::roleNumbers_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("qt4Number");
    QTest::newRow("marked") << int(ZAVDataItem::MarkedRole) << 33;
    QTest::newRow("paint flag") << int(ZAVDataItem::PaintFlagRole) << 38;
    QTest::newRow("mirrored") << int(ZAVDataItem::MirroredRole) << 40;
    QTest::newRow("field value") << int(ZAVDataItem::FieldValueRole) << 42;
    QTest::newRow("joined text") << int(ZAVDataItem::JoinedTextRole) << 45;
    QTest::newRow("hidden") << int(ZAVDataItem::HiddenRole) << 46;
    QTest::newRow("rect") << int(ZAVDataItem::RectRole) << 48;
    QTest::newRow("reverse") << int(ZAVDataItem::ReverseRole) << 54;
    QTest::newRow("no text") << int(ZAVDataItem::NoTextRole) << 55;
    QTest::newRow("read only") << int(ZAVDataItem::ReadOnlyRole) << 57;
    QTest::newRow("field type settings") << int(ZAVDataItem::FieldTypeSettingsRole) << 65;
    QTest::newRow("display row") << int(ZAVDataItem::DisplayRowRole) << 68;
    QTest::newRow("data value") << int(ZAVDataItem::DataValueRole) << 70;
    QTest::newRow("flags") << int(ZAVDataItem::FlagsRole) << 83;
    QTest::newRow("value list") << int(ZAVDataItem::ValueListRole) << 84;
    QTest::newRow("tree level") << int(ZAVDataItem::TreeLevelRole) << 94;
    // The last two numbers belong to ZAVDataItemRoles, the names used on the widget side. They
    // must match the item's own roles, since a bound widget keeps its inverse and blink state in
    // the item, as boundWidgetObject checks.
    QTest::newRow("widget inverse is the object flag") << int(ZAVDataItemRoles::InverseRole) << 39;
    QTest::newRow("widget blink is the user flag") << int(ZAVDataItemRoles::BlinkRole) << 75;
}

void TestZAVDataItem::roleNumbers()
{
    QFETCH(int, role);
    QFETCH(int, qt4Number);
    // Qt 4 counted user roles from 32 while Qt::UserRole is now 256, so number 33 has to be role
    // 256 + 33 - 32 = 257. An enum entry inserted in the middle would shift the later roles and
    // show up here.
    QCOMPARE(role, int(Qt::UserRole) + qt4Number - 32);
}

void TestZAVDataItem::stateBitRoles_data()
{
    QTest::addColumn<bool>("perColumn");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("bit");
    // Pairs each boolean role with the bit it occupies in the state word; the test goes in through
    // the role and looks at the bit.
    const QList<QPair<int, int>> roles = {{ZAVDataItem::MarkedRole, ZAVDataItem::Marked},
                                          {ZAVDataItem::HiddenRole, ZAVDataItem::Hidden},
                                          {ZAVDataItem::NoTextRole, ZAVDataItem::NoText},
                                          {ZAVDataItem::ObjectFlagRole, ZAVDataItem::ObjectFlag},
                                          {ZAVDataItem::ReverseRole, ZAVDataItem::Reverse},
                                          {ZAVDataItem::SelectionColumnRole, ZAVDataItem::SelectionColumn},
                                          {ZAVDataItem::UserFlagRole, ZAVDataItem::UserFlag},
                                          {ZAVDataItem::PaintFlagRole, ZAVDataItem::PaintFlag}};
    for (bool perColumn : {false, true}) {
        for (const auto &entry : roles) {
            // The row name carries the Qt 4 number, so marked appears as "normal role 33" and
            // "per-column role 33".
            QTest::addRow("%s role %d", perColumn ? "per-column" : "normal", entry.first - int(Qt::UserRole) + 32)
                << perColumn << entry.first << entry.second;
        }
    }
}

void TestZAVDataItem::stateBitRoles()
{
    QFETCH(bool, perColumn);
    QFETCH(int, role);
    QFETCH(int, bit);
    ZAVDataItem item;
    // 0x8 is a plain cell, and adding 0x100 makes the same cell keep its values per column. The
    // types are set first because they decide where the flag written next is stored.
    item.setData(1, ZAVDataItem::ItemTypesRole, perColumn ? 0x108 : 0x8);
    item.setData(1, role, true);
    QCOMPARE(item.itemData(1, role).toBool(), true);
    // Compared for equality rather than tested with a mask, so a role that also touched a
    // neighbouring bit would fail.
    QCOMPARE(item.getState(1), bit);
    QCOMPARE(item.itemData(1, ZAVDataItem::StateRole).toInt(), bit);
    if (perColumn) // the state word is per column
        QCOMPARE(item.getState(2), 0);
    item.setData(1, role, false);
    QCOMPARE(item.itemData(1, role).toBool(), false);
    QCOMPARE(item.getState(1), 0);
}

void TestZAVDataItem::roleStoreDefaults_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("spare int") << int(ZAVDataItem::SpareIntRole) << QVariant(0);
    QTest::newRow("display row") << int(ZAVDataItem::DisplayRowRole) << QVariant(-1);
    QTest::newRow("fill state") << int(ZAVDataItem::FillStateRole) << QVariant(-1);
    QTest::newRow("icon scale") << int(ZAVDataItem::IconScaleRole) << QVariant(1);
    QTest::newRow("link") << int(ZAVDataItem::LinkRole) << QVariant(QString(""));
    QTest::newRow("id") << int(ZAVDataItem::IdRole) << QVariant(QString(""));
    QTest::newRow("value list") << int(ZAVDataItem::ValueListRole) << QVariant(QStringList());
    // Sort group key and actions have no default and read as an invalid variant, which lets a
    // caller tell "never set" from an empty value; the link, the id and the value list answer
    // empty values instead.
    QTest::newRow("sort group key") << int(ZAVDataItem::SortGroupKeyRole) << QVariant();
    QTest::newRow("actions") << int(ZAVDataItem::ActionsRole) << QVariant();
    QTest::newRow("spare zero") << int(ZAVDataItem::SpareZeroRole) << QVariant(0);
    QTest::newRow("current line") << int(ZAVDataItem::CurrentLineRole) << QVariant(-1);
}

void TestZAVDataItem::roleStoreDefaults()
{
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    ZAVDataItem item;
    // Types are needed even for reading defaults: an item without them answers differently, as
    // itemWithoutTypes shows.
    item.setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    QCOMPARE(item.itemData(0, role), expected);
    // A value written once per item answers in every column.
    if (role != ZAVDataItem::SpareZeroRole && role != ZAVDataItem::CurrentLineRole) {
        // The same 7 goes into each role whatever the type of its default. The current line role
        // is kept out because a 7 there would send later reads to a line that this childless item
        // does not have.
        item.setData(0, role, 7);
        QCOMPARE(item.itemData(3, role).toInt(), 7);
    }
}

void TestZAVDataItem::mirroredAlignment_data()
{
    QTest::addColumn<bool>("perColumn");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("mirrored");
    for (bool perColumn : {false, true}) {
        const char *mode = perColumn ? "per-column" : "normal";
        // The vertical part must survive the swap: left with vertical centre, 0x81, turns into
        // right with vertical centre, 0x82.
        QTest::addRow("%s: left becomes right", mode) << perColumn << int(Qt::AlignLeft | Qt::AlignVCenter)
                                                       << int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::addRow("%s: right becomes left", mode) << perColumn << int(Qt::AlignRight) << int(Qt::AlignLeft);
        QTest::addRow("%s: centred stays", mode) << perColumn << int(Qt::AlignCenter) << int(Qt::AlignCenter);
    }
}

void TestZAVDataItem::mirroredAlignment()
{
    QFETCH(bool, perColumn);
    QFETCH(int, stored);
    QFETCH(int, mirrored);
    ZAVDataItem item;
    item.setData(0, ZAVDataItem::ItemTypesRole, perColumn ? 0x108 : 0x8);
    item.setData(0, Qt::TextAlignmentRole, stored);
    QCOMPARE(item.itemData(0, Qt::TextAlignmentRole).toInt(), stored);
    item.setData(0, ZAVDataItem::MirroredRole, 1);
    QCOMPARE(item.itemData(0, ZAVDataItem::MirroredRole).toInt(), 1);
    // The swap happens while reading and leaves the stored alignment alone, which is why switching
    // the mirror off below brings the first value back without writing it again.
    QCOMPARE(item.itemData(0, Qt::TextAlignmentRole).toInt(), mirrored);
    item.setData(0, ZAVDataItem::MirroredRole, 2); // only 1 sets the bit
    QCOMPARE(item.itemData(0, ZAVDataItem::MirroredRole).toInt(), 0);
    QCOMPARE(item.itemData(0, Qt::TextAlignmentRole).toInt(), stored);
}

void TestZAVDataItem::reverseAndDimmedColours()
{
    // Both storage modes go through the same steps, since each finds its colours and flags in its
    // own way.
    for (int types : {0x8, 0x108}) {
        ZAVDataItem item;
        item.setData(0, ZAVDataItem::ItemTypesRole, types);
        item.setData(0, Qt::ForegroundRole, QColor(200, 0, 0));
        item.setData(0, Qt::BackgroundRole, QColor(0, 200, 0));
        item.setData(0, ZAVDataItem::ReverseRole, true);
        // Reverse ignores the two stored colours altogether and answers white on black; it does
        // not exchange them.
        QCOMPARE(item.itemData(0, Qt::BackgroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(item.itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        // Dimmed is set while reverse is still on, and for the text it wins: the stored red
        // returns instead of white, only with alpha 63.
        item.setData(0, ZAVDataItem::DimmedRole, true);
        const QColor dimmed = item.itemData(0, Qt::ForegroundRole).value<QColor>();
        // rgb() reports full opacity whatever the alpha is, so colour and alpha need separate
        // checks.
        QCOMPARE(dimmed.rgb(), QColor(200, 0, 0).rgb());
        QCOMPARE(dimmed.alpha(), 63);
        // Reverse has to go off first, otherwise black would stand in for the stored green whose
        // pattern is checked next.
        item.setData(0, ZAVDataItem::ReverseRole, false);
        item.setData(0, ZAVDataItem::BackgroundModeRole, 2);
        const QBrush pattern = item.itemData(0, Qt::BackgroundRole).value<QBrush>();
        // Background mode 2 turns the stored colour into a dotted brush of that colour, while mode
        // 1 further down suppresses the background and answers an invalid variant.
        QCOMPARE(pattern.style(), Qt::Dense4Pattern);
        QCOMPARE(pattern.color(), QColor(0, 200, 0));
        item.setData(0, ZAVDataItem::BackgroundModeRole, 1);
        QVERIFY(!item.itemData(0, Qt::BackgroundRole).isValid());
    }
}

void TestZAVDataItem::translationResolvedOnce_data()
{
    QTest::addColumn<bool>("perColumn");
    QTest::newRow("normal") << false;
    QTest::newRow("per-column") << true;
}

void TestZAVDataItem::translationResolvedOnce()
{
    QFETCH(bool, perColumn);
    ObjectSettings settings;
    settings.setLanguage(QStringLiteral("DEU"));
    // Column 2 in per-column mode proves that the translation is kept with the column it was given
    // for and not simply with column 0.
    const int column = perColumn ? 2 : 0;
    auto item = makeCell({{"T", "Menge: #tr#7"}, {"size", "20"}, {"type", "8"}},
                         perColumn ? 0x108 : int(ZAVDataItem::CellItem), &settings);
    // The three calls follow the nesting of the XML: the TR entry names the id, the Text entry
    // inside it the language, and the characters bring the words. The id 7 is the one that the
    // placeholder #tr#7 in the cell text refers to.
    item->applyTranslationAttributes(QStringLiteral("TR"), xmlAttributes({{"id", "7"}}), &settings, QString());
    item->applyTranslationAttributes(QStringLiteral("Text"), xmlAttributes({{"lang", "DEU"}}), &settings, QString());
    item->applyItemCharacters(QStringLiteral("Text"), QStringLiteral("Stück"), &settings, QString(), column);
    // At this point the flag means that a translation is waiting. The text is not replaced yet;
    // the first read of the display role does that and clears the flag.
    QVERIFY(item->getState(column) & ZAVDataItem::Translated);
    QCOMPARE(item->itemData(column, ZAVDataItem::LanguageRole).toString(), QStringLiteral("DEU"));
    // Placeholder written into the text when the entry had none.
    if (perColumn)
        item->setData(column, Qt::DisplayRole, QStringLiteral("Menge: #tr#7"));
    // Reading changes the item here: the placeholder is replaced, the result is stored and the
    // flag goes off, so the order of the checks below matters.
    const QString first = item->itemData(column, Qt::DisplayRole).toString();
    QCOMPARE(first, QStringLiteral("Menge: Stück"));
    QVERIFY(!(item->getState(column) & ZAVDataItem::Translated));
    // The display size follows the new text, from the declared 20 to the 12 characters of "Menge:
    // Stück"; otherwise the size would still describe the text with the placeholder.
    QCOMPARE(item->getDisplaySize(), first.length());
    // Resolved once: the stored text is now the translation.
    QCOMPARE(item->itemData(column, Qt::DisplayRole).toString(), first);
}

void TestZAVDataItem::fieldValue_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Hash>("attributes");
    QTest::addColumn<QString>("expected");
    // The number of decimals comes from d, so 1234.5 becomes 1234,50. It stays 7 characters long
    // although the size is 9: numbers are not filled up here, unlike the alphanumeric rows below.
    QTest::newRow("numeric under de_DE: comma, no groups")
        << "de_DE" << Hash{{"T", "1234.5"}, {"size", "9"}, {"d", "2"}, {"type", "4"}} << "1234,50";
    QTest::newRow("numeric under en_US")
        << "en_US" << Hash{{"T", "1234.5"}, {"size", "9"}, {"d", "2"}, {"type", "4"}} << "1234.50";
    // AB in size 5 gets three blanks on the right, and seven characters in size 5 lose the last
    // two, so an alphanumeric field value is exactly as long as its size.
    QTest::newRow("alphanumeric padded to the original size")
        << "en_US" << Hash{{"T", "AB"}, {"size", "5"}, {"type", "8"}} << "AB   ";
    QTest::newRow("alphanumeric cut to the original size")
        << "de_DE" << Hash{{"T", "ABCDEFG"}, {"size", "5"}, {"type", "8"}} << "ABCDE";
}

void TestZAVDataItem::fieldValue()
{
    QFETCH(QString, locale);
    QFETCH(Hash, attributes);
    QFETCH(QString, expected);
    // The locale must be in force before the cell is built and until its value is read, so the
    // object stays in scope for the whole test. The name is checked first, so that a locale that
    // did not take effect is not mistaken for wrong formatting.
    TableTest::SystemLocale system(locale);
    QCOMPARE(QLocale::system().name(), locale);
    auto item = makeCell(attributes);
    const QString value = item->itemData(0, ZAVDataItem::FieldValueRole).toString();
    QCOMPARE(value, expected);
}

void TestZAVDataItem::displaySizeZeroHidesText()
{
    auto item = makeCell({{"T", "AB"}, {"size", "5"}, {"dsz", "0"}, {"type", "8"}});
    // A display size of 0 makes itemData report no text at all, yet the field value is still built
    // from size 5, and data still hands out the stored text. Code that needs the content of a
    // hidden cell must therefore not ask for the display role through itemData.
    QVERIFY(!item->itemData(0, Qt::DisplayRole).isValid());
    QCOMPARE(item->itemData(0, ZAVDataItem::FieldValueRole).toString(), QStringLiteral("AB   "));
    QCOMPARE(item->data(0, Qt::DisplayRole).toString(), QStringLiteral("AB"));
}

void TestZAVDataItem::currentLineForwarding()
{
    ZAVDataItem cell;
    cell.setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    // The lines are children of the cell and are deleted with it, so the test does not free them.
    auto *line0 = new ZAVDataItem(&cell);
    auto *line1 = new ZAVDataItem(&cell);
    line1->setColumn(3);
    // The count is written while no line is current; once a current line is set, writes to the
    // cell go on to that line.
    cell.setData(0, ZAVDataItem::LineCountRole, 2);
    cell.setData(0, ZAVDataItem::CurrentLineRole, 1);
    cell.setData(0, ZAVDataItem::MarkedRole, true); // goes to line 1, in its own column
    cell.setData(0, Qt::DisplayRole, QStringLiteral("x"));
    QVERIFY(line1->isMarked(3));
    QVERIFY(!line0->isMarked(0));
    // The cell answers for its current line, as itemData does.
    QVERIFY(cell.isMarked(0));
    // The two are compared with each other and not with 2, because a line is current; the plain
    // count of 2 is checked after the current line is back at -1.
    QCOMPARE(cell.lineCount(), cell.itemData(0, ZAVDataItem::LineCountRole).toInt());
    QCOMPARE(line1->data(3, Qt::DisplayRole).toString(), QStringLiteral("x"));
    QCOMPARE(cell.itemData(0, ZAVDataItem::MarkedRole).toBool(), true);
    // The current line role itself is answered by the cell. If it were forwarded as well, the cell
    // could not say which line it points to.
    QCOMPARE(cell.itemData(0, ZAVDataItem::CurrentLineRole).toInt(), 1);
    cell.setData(0, ZAVDataItem::CurrentLineRole, 5); // no such line: reads invalid, writes dropped
    QVERIFY(!cell.itemData(0, ZAVDataItem::MarkedRole).isValid());
    QVERIFY(!cell.isMarked(0));
    cell.setData(0, ZAVDataItem::HiddenRole, true);
    cell.setData(0, ZAVDataItem::CurrentLineRole, -1);
    QCOMPARE(cell.lineCount(), 2);
    QVERIFY(!cell.isMarked(0));
    QCOMPARE(cell.getState(0), 0);
    QCOMPARE(line0->getState(0), 0);
}

void TestZAVDataItem::childText()
{
    ZAVDataItem cell;
    cell.setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    // One case per rule for joining lines: a plain line, one that starts on a new row, and one
    // that is hidden.
    const QList<QPair<QString, int>> lines = {
        {"A", 0}, {"B", ZAVDataItem::BreakBefore}, {"C", ZAVDataItem::Hidden}};
    for (const auto &line : lines) {
        auto *sub = new ZAVDataItem(&cell);
        Hash attributes{{"T", line.first}, {"size", "3"}, {"type", "8"}};
        sub->applyItemAttributes(attributes, ZAVDataItem::SubItem, QStringLiteral("SI"), nullptr, QString(), 0, 0, -1,
                                 false);
        // The bit is added to the state that the attributes left behind; a plain assignment would
        // wipe what they had set.
        sub->setState(sub->getState(0) | line.second, 0);
    }
    cell.setData(0, ZAVDataItem::LineCountRole, 3);
    // Without padding, the break before B becomes one blank and the hidden C adds nothing.
    QCOMPARE(cell.childText(false), QStringLiteral("A B"));
    QCOMPARE(cell.itemData(0, ZAVDataItem::JoinedTextRole).toString(), QStringLiteral("A B"));
    // With padding, each visible line is filled to its size of 3, "A  " and "B  ", and the break
    // adds no blank of its own, which gives 6 characters.
    QCOMPARE(cell.childText(true), QStringLiteral("A  B  "));
}

void TestZAVDataItem::containsValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("contained");
    QTest::newRow("numeric 7 is 007") << "4" << "7" << true;
    QTest::newRow("numeric 8 is not listed") << "4" << "8" << false;
    QTest::newRow("text AB is 'AB '") << "8" << "AB" << true;
    QTest::newRow("text is case-sensitive") << "8" << "ab" << false;
}

void TestZAVDataItem::containsValue()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(bool, contained);
    // The typed text is brought into the form of the list before the comparison, according to type
    // and size: 7 becomes 007 as a number and AB becomes "AB " as text. An unpadded comparison
    // would miss both.
    auto item = makeCell({{"size", "3"}, {"type", type}, {"Values", "007#SEP#AB "}});
    QCOMPARE(item->containsValue(typed), contained);
}

void TestZAVDataItem::sizeHints_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<Hash>("attributes");
    QTest::addColumn<double>("characters");
    QTest::addColumn<int>("lines");
    // The expected width is given in characters, not pixels, because the pixel width of a
    // character depends on the installed font. For proportional fonts it does not grow in step
    // with the size: 10 needs 15.6 characters, 5 needs 8.5.
    QTest::newRow("display size 10, proportional: 15.6 characters")
        << "DejaVu Sans" << Hash{{"T", "x"}, {"size", "10"}, {"type", "8"}} << 15.6 << 1;
    QTest::newRow("display size 5, proportional: 8.5 characters")
        << "DejaVu Sans" << Hash{{"T", "x"}, {"size", "5"}, {"type", "8"}} << 8.5 << 1;
    QTest::newRow("numeric display size 10: 13.2 characters")
        << "DejaVu Sans" << Hash{{"T", "1"}, {"size", "10"}, {"type", "4"}} << 13.2 << 1;
    QTest::newRow("question-mark trigger counts one more")
        << "DejaVu Sans" << Hash{{"T", "x"}, {"size", "10"}, {"type", "8"}, {"qm", "1"}} << 16.6 << 1;
    QTest::newRow("fixed pitch: 1.2 per character")
        << "DejaVu Sans Mono" << Hash{{"T", "x"}, {"size", "10"}, {"type", "8"}} << 12.0 << 1;
    // The text has three lines, but the height counts the line feeds, so two raster lines are
    // expected.
    QTest::newRow("two line feeds: two raster lines")
        << "DejaVu Sans" << Hash{{"T", "a\nb\nc"}, {"size", "10"}, {"type", "8"}} << 15.6 << 2;
}

void TestZAVDataItem::sizeHints()
{
    QFETCH(QString, family);
    QFETCH(Hash, attributes);
    QFETCH(double, characters);
    QFETCH(int, lines);
    QFont font(family, 10);
    // Qt quietly substitutes a font that is missing. The substitute could have another pitch and
    // make the expected character counts wrong, so the row is skipped instead.
    if (QFontInfo(font).family() != family)
        QSKIP("font not installed");
    auto item = std::make_unique<ZAVDataItem>();
    // The font goes in before the attributes, so that whatever they work out is already based on
    // it.
    item->setData(0, Qt::FontRole, font);
    item->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"), nullptr, QString(), 0, 0, -1,
                              false);
    const QSizeF raster = GetDuravo()->calculateRasterSize(font, false);
    const QSize size = item->itemData(0, Qt::SizeHintRole).toSize();
    // With a raster 7 wide, 15.6 characters give 109.2, which rounds to 109, and the cell's
    // padding of 8 makes 117. The conversion to int afterwards cuts off a remaining half.
    QCOMPARE(size.width(), int(halves(characters * raster.width()) + 8));
    QCOMPARE(size.height(), int(lines * raster.height() + 2.0));
    // Remembered: a later change of the text does not change the hint.
    item->setData(0, ZAVDataItem::DisplaySizeRole, 40);
    QCOMPARE(item->calculateSizeHint(0), size);
}

void TestZAVDataItem::sizeHintRules()
{
    // Sub-item padding 2; NoText width 0; header entries answer no size hint in normal mode.
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    auto sub = std::make_unique<ZAVDataItem>();
    sub->setData(0, Qt::FontRole, font);
    Hash attributes{{"T", "x"}, {"size", "10"}, {"type", "8"}};
    sub->applyItemAttributes(attributes, ZAVDataItem::SubItem, QStringLiteral("SI"), nullptr, QString(), 0, 0, -1,
                             false);
    const QSizeF raster = GetDuravo()->calculateRasterSize(font, false);
    // The same text as in a cell, but a sub-item adds only 2 to the width where a cell adds 8.
    QCOMPARE(sub->calculateSizeHint(0).width(), int(halves(15.6 * raster.width()) + 2));

    auto blank = makeCell({{"T", "x"}, {"size", "10"}, {"type", "8"}});
    blank->setData(0, ZAVDataItem::NoTextRole, true);
    // Without text only the cell's padding of 8 is left.
    QCOMPARE(blank->calculateSizeHint(0).width(), 8);

    auto header = makeCell({{"T", "x"}, {"size", "10"}}, ZAVDataItem::HeaderItem);
    QVERIFY(!header->itemData(0, Qt::SizeHintRole).isValid());

    // Lines of a cell: laid out side by side, a break moves the next one down.
    ZAVDataItem cell;
    cell.setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    for (int i = 0; i < 2; ++i) {
        auto *line = new ZAVDataItem(&cell);
        line->setData(0, Qt::FontRole, font);
        // Only the second line has br 1, a break before it, so it must start below the first and
        // not to its right.
        Hash lineAttributes{{"T", "x"}, {"size", "4"}, {"type", "8"}, {"br", i == 1 ? "1" : "0"}};
        line->applyItemAttributes(lineAttributes, ZAVDataItem::SubItem, QStringLiteral("SI"), nullptr, QString(), 0, 0,
                                  -1, false);
    }
    cell.setData(0, ZAVDataItem::LineCountRole, 2);
    const QSize lineSize = static_cast<ZAVDataItem *>(cell.child(0))->calculateSizeHint(0);
    const QSize whole = cell.calculateSizeHint(0);
    // For lines of 60 by 18 the cell reports 59 by 35. These are the right and bottom coordinates
    // of the second line's rectangle, which QRect counts as position plus length minus 1.
    QCOMPARE(whole, QSize(lineSize.width() - 1, 2 * lineSize.height() - 1));
    // Working out the cell's hint also gives each line its place, so the rectangle is read only
    // afterwards: x back at 0, y one line height down.
    QCOMPARE(static_cast<ZAVDataItem *>(cell.child(1))->itemData(0, ZAVDataItem::RectRole).toRect(),
             QRect(0, lineSize.height(), lineSize.width(), lineSize.height()));
}

// A cell keeps the size hint of its own column apart from those of other columns: each comes back
// as stored, an invalid value drops it (the hint is then worked out again), and a cell moved to
// another column answers that column's hint.
void TestZAVDataItem::sizeHintOfTheOwnColumn()
{
    auto item = makeCell({{"T", "x"}, {"size", "10"}, {"type", "8"}});
    // Kept as the reference for a hint worked out from the content, to be told apart from the two
    // made-up sizes stored next.
    const QSize worked = item->calculateSizeHint(0);
    item->setData(0, Qt::SizeHintRole, QSize(3, 4));
    item->setData(2, Qt::SizeHintRole, QSize(5, 6));
    QCOMPARE(item->data(0, Qt::SizeHintRole), QVariant(QSize(3, 4)));
    QCOMPARE(item->data(2, Qt::SizeHintRole), QVariant(QSize(5, 6)));
    // A stored hint takes precedence over the calculation, even one as small as 3 by 4.
    QCOMPARE(item->calculateSizeHint(0), QSize(3, 4));

    item->setData(0, Qt::SizeHintRole, QVariant());
    QVERIFY(!item->data(0, Qt::SizeHintRole).isValid());
    QCOMPARE(item->data(2, Qt::SizeHintRole), QVariant(QSize(5, 6)));
    QCOMPARE(item->calculateSizeHint(0), worked);
    // The calculation stores its result under the item's column, so data is valid again although
    // nobody wrote a hint after it was cleared.
    QCOMPARE(item->data(0, Qt::SizeHintRole), QVariant(worked));

    item->setColumn(2);
    QCOMPARE(item->calculateSizeHint(2), QSize(5, 6));
    // Column 1 never had a hint, so this one is worked out anew from the same content and equals
    // the first; the 5 by 6 of column 2 must not follow the cell.
    item->setColumn(1);
    QCOMPARE(item->calculateSizeHint(1), worked);
}

void TestZAVDataItem::insertCellColumns()
{
    ZAVDataItem node;
    node.setData(0, ZAVDataItem::ItemTypesRole, 0x108);
    // The child has the same four columns, because an insert on a node has to move the values of
    // its children too.
    auto *child = new ZAVDataItem(&node);
    child->setData(0, ZAVDataItem::ItemTypesRole, 0x108);
    for (int c = 0; c < 4; ++c) {
        node.setData(c, Qt::DisplayRole, QString::number(c));
        child->setData(c, Qt::DisplayRole, QStringLiteral("c%1").arg(c));
    }
    // A negative position is refused and reported as false, and the columns must stay as they were
    // for the comparison below.
    QVERIFY(!node.insertCellColumns(-1, 1));
    QVERIFY(node.insertCellColumns(2, 1));
    // One empty column at 2 pushes old columns 2 and 3 to 3 and 4, while 0 and 1 stay where they
    // are.
    const QStringList expected = {"0", "1", "", "2", "3"};
    for (int c = 0; c < 5; ++c) {
        // The display size is raised above 0 first, since a column with size 0 shows no text
        // through itemData, moved or not.
        node.setData(c, ZAVDataItem::DisplaySizeRole, 1);
        QCOMPARE(node.itemData(c, Qt::DisplayRole).toString(), expected.at(c));
    }
    QCOMPARE(child->itemData(4, Qt::DisplayRole).isValid(), false); // display size 0 hides it
    QCOMPARE(child->itemData(4, ZAVDataItem::FieldValueRole).toString(), QString());
    child->setData(4, ZAVDataItem::DisplaySizeRole, 1);
    QCOMPARE(child->itemData(4, Qt::DisplayRole).toString(), QStringLiteral("c3"));
    // The inserted column holds nothing in the child either; a text here would mean that the old
    // c2 had been copied and not moved.
    QVERIFY(!child->itemData(2, Qt::DisplayRole).isValid());
}

void TestZAVDataItem::itemWithoutTypes()
{
    ZAVDataItem item;
    // -1 by -1 is Qt's invalid size, so the item without types expresses no wish of its own.
    QCOMPARE(item.itemData(0, Qt::SizeHintRole).toSize(), QSize(-1, -1));
    QVERIFY(item.isReadOnly(0));
    QVERIFY(item.flags().testFlag(Qt::ItemIsEditable)); // given at construction, not reported
    QVERIFY(!item.itemFlags(0).testFlag(Qt::ItemIsEditable));
    // Setting the types is what makes a plain cell writable, and read-only then has to be asked
    // for explicitly.
    item.setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    QVERIFY(!item.isReadOnly(0));
    item.setData(0, ZAVDataItem::ReadOnlyRole, true);
    QVERIFY(item.isReadOnly(0));
    QCOMPARE(item.itemData(0, ZAVDataItem::ReadOnlyRole).toBool(), true);
}

void TestZAVDataItem::perColumnFlags()
{
    ZAVDataItem node;
    node.setData(0, ZAVDataItem::ItemTypesRole, 0x108);
    // 0x29 is 1 + 8 + 32: selectable, drop enabled and enabled. The editable bit 2 is missing, so
    // a per-column item starts read-only in each column, in contrast to the plain cell in
    // itemWithoutTypes.
    QCOMPARE(int(node.itemFlags(1)), 0x29);
    node.setEnabled(false, 1);
    QVERIFY(!node.isEnabled(1));
    QVERIFY(node.isEnabled(0));
    node.setReadOnly(false, 2);
    QVERIFY(!node.isReadOnly(2));
    // Making column 2 writable may not leak into column 0, which keeps the read-only default.
    QVERIFY(node.isReadOnly(0));
    // Marks are kept per column as well.
    node.setMarked(true, 2);
    QVERIFY(node.isMarked(2));
    QVERIFY(!node.isMarked(1));
}

void TestZAVDataItem::cellKeyNumber()
{
    const ZAVDataItem::CellKey key(70000, ZAVDataItem::MarkedRole, 3);
    // The first part takes the top 16 bits, the role starts at bit 16 and the last part sits
    // lowest. 70000 needs 17 bits, so its top bit is shifted out and 70000 - 65536 = 4464 remains.
    // The number alone therefore cannot tell such columns apart.
    QCOMPARE(key.toNumber(), (quint64(70000) << 48) | (quint64(ZAVDataItem::MarkedRole) << 16) | 3u);
    QVERIFY(key == ZAVDataItem::CellKey(70000, ZAVDataItem::MarkedRole, 3));
    QVERIFY(!(key == ZAVDataItem::CellKey(70001, ZAVDataItem::MarkedRole, 3)));
}

void TestZAVDataItem::perColumnValuesComeBackAsStored_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("int") << QVariant(-7);
    // A variant made from its type alone is an int that reads 0 but counts as null, so it is not
    // the same as a stored 0.
    QTest::newRow("int from its type alone") << QVariant(QVariant::Int);
    // 4000000000 lies above the largest signed int, 2147483647, and would come back negative if it
    // were kept as an int.
    QTest::newRow("uint") << QVariant(4000000000u);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("ushort") << QVariant::fromValue(quint16(65535));
    // Minus 2 to the power of 40 does not fit into 32 bits, so storing numbers in a narrower form
    // would lose it.
    QTest::newRow("long long") << QVariant(qlonglong(-1) * (qlonglong(1) << 40));
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("double from its type alone") << QVariant(QVariant::Double);
    QTest::newRow("size") << QVariant(QSize(-1, 7));
    // QSize() is -1 by -1 and differs from the 0 by 0 in the next row; neither may be taken for
    // the other or for a missing value.
    QTest::newRow("invalid size") << QVariant(QSize());
    QTest::newRow("empty size") << QVariant(QSize(0, 0));
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("text") << QVariant(QStringLiteral("Lager 4"));
    QTest::newRow("text list") << QVariant(QStringList{QStringLiteral("A"), QStringLiteral("B")});
    QTest::newRow("rect") << QVariant(QRect(1, 2, 3, 4));
}

// Every value a per-column item keeps comes back with its type, its null state and its content:
// written over a value of another kind, beside other columns, moved by a column insert, and moved
// past the key's column range (which sorts the values again).
void TestZAVDataItem::perColumnValuesComeBackAsStored()
{
    QFETCH(QVariant, value);
    const int role = ZAVDataItem::SpareValueRole;
    // Equality alone is too lenient: a null and an empty QString compare equal, and so do the
    // variants 1 and true. Type and null state are therefore checked as well.
    const auto same = [&](const QVariant &got) {
        return got.userType() == value.userType() && got.isNull() == value.isNull() && got == value;
    };

    ZAVDataItem node;
    node.setData(0, ZAVDataItem::ItemTypesRole, 0x108);
    // A text is stored first, so the value under test has to replace one of another kind and leave
    // nothing of it behind.
    node.setData(1, role, QStringLiteral("before"));
    node.setData(1, role, value);
    node.setData(0, role, 3);
    node.setData(2, role, QRect(5, 5, 5, 5));
    QVERIFY(same(node.itemData(1, role)));

    // Two columns inserted at 1 move the value from 1 to 3 and its right neighbour from 2 to 4;
    // column 0 keeps its 3.
    QVERIFY(node.insertCellColumns(1, 2));
    QVERIFY(same(node.itemData(3, role)));
    QCOMPARE(node.itemData(0, role), QVariant(3));
    QCOMPARE(node.itemData(4, role), QVariant(QRect(5, 5, 5, 5)));

    ZAVDataItem wide;
    wide.setData(0, ZAVDataItem::ItemTypesRole, 0x108);
    // 65535 is the last column that fits into 16 bits. The insert moves it to 65536, whose low 16
    // bits are 0, so a value that came after column 7 by its key would now come before it.
    wide.setData(65535, role, value);
    wide.setData(7, role, QStringLiteral("seven"));
    QVERIFY(wide.insertCellColumns(1, 1));
    QVERIFY(same(wide.itemData(65536, role)));
    QCOMPARE(wide.itemData(8, role), QVariant(QStringLiteral("seven")));
}

void TestZAVDataItem::rowsKeepTheirOwnValuesBesideSharedOnes_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QList<int>>("unset");

    const int displaySize = ZAVDataItem::DisplaySizeRole;
    QVariantList many;
    for (int i = 0; i < 20; ++i)
        many << i;
    QTest::newRow("alike values and one row of its own") << displaySize << QVariantList{5, 5, 5, 7, 5, 5}
                                                        << QList<int>();
    QTest::newRow("a row without the value among rows that have it")
        << int(Qt::TextAlignmentRole) << QVariantList{0x21, 0x21, 0x21, 0x21, 0x21} << QList<int>{2};
    QTest::newRow("more values of one column than are shared") << displaySize << many << QList<int>{7};
    QTest::newRow("null and empty texts")
        << int(ZAVDataItem::EditCodeRole)
        << QVariantList{QString(), QStringLiteral(""), QString(), QStringLiteral(""), QStringLiteral("x")}
        << QList<int>();
    // As variants 1, true and 1u compare equal, so sharing by equality alone would hand one row
    // the type of another.
    QTest::newRow("a number, a flag and an unsigned number of the same worth")
        << int(ZAVDataItem::IconScaleRole) << QVariantList{1, true, 1, true, 1u} << QList<int>();
    QTest::newRow("a number from its type alone beside zeros")
        << int(ZAVDataItem::MaxSizeRole) << QVariantList{QVariant(QVariant::Int), 0, QVariant(QVariant::Int), 0}
        << QList<int>();
    QTest::newRow("invalid, empty and real sizes")
        << int(ZAVDataItem::IconSizeRole)
        << QVariantList{QSize(), QSize(0, 0), QSize(), QSize(10, 20), QSize(0, 0)} << QList<int>();
    // 0.0 == -0.0 is true, so these rows are only told apart by the sign bit, which the comparison
    // in the test looks at.
    QTest::newRow("zero and minus zero") << displaySize << QVariantList{0.0, -0.0, 0.0, -0.0} << QList<int>();
    QTest::newRow("text lists beside texts")
        << int(ZAVDataItem::LanguageRole)
        << QVariantList{QStringList{QStringLiteral("A")}, QStringLiteral("A"), QStringList{QStringLiteral("A")}}
        << QList<int>();
    // Here the invalid value is written explicitly, in contrast to the unset rows, which are never
    // written; both must read as invalid.
    QTest::newRow("invalid values beside valid ones") << displaySize << QVariantList{QVariant(), 3, QVariant(), 3}
                                                     << QList<int>{};
}

// Rows of one tree keep the values they have in common once; every row still reads exactly what
// it was given (type, null state, content), never a value another row gave, and nothing where it
// was given nothing: when first written, when written over, beside values in many columns, after
// a column insert and after the row left its tree.
void TestZAVDataItem::rowsKeepTheirOwnValuesBesideSharedOnes()
{
    QFETCH(int, role);
    QFETCH(QVariantList, values);
    QFETCH(QList<int>, unset);
    const int n = values.size();

    auto *top = new ZAVDataItem;
    // The parent is per-column as well, and it is the node on which the column insert is called
    // later.
    top->setData(0, ZAVDataItem::ItemTypesRole, 0x102);
    QList<ZAVDataItem *> rows;
    for (int i = 0; i < n; ++i) {
        auto *row = new ZAVDataItem(top);
        row->setData(0, ZAVDataItem::ItemTypesRole, 0x108);
        rows << row;
    }
    // Column 0 takes the values in order, column 2 in reverse, column 1 nothing; shift moves
    // every row on to another row's value.
    const auto wanted = [&](int row, int column, int shift) {
        if (unset.contains(row) || column == 1)
            return QVariant();
        // With 6 rows and no shift, row 0 takes value 0 in column 0 and value (12 - 1 - 0) % 6 = 5
        // in column 2, and row 5 takes them the other way round. Starting from 2 * n keeps the
        // left side of the remainder positive.
        return values.at(column == 0 ? (row + shift) % n : (2 * n - 1 - row + shift) % n);
    };
    const auto fill = [&](int shift) {
        for (int i = 0; i < n; ++i) {
            // Skipped, not written as invalid, since the point is a row that never had the value
            // among rows that do.
            if (unset.contains(i))
                continue;
            rows.at(i)->setData(0, role, wanted(i, 0, shift));
            rows.at(i)->setData(2, role, wanted(i, 2, shift));
        }
    };
    // Empty when every row reads what it was given in columns 0..2, moved right by offset.
    const auto mismatch = [&](int shift, int offset) -> QString {
        for (int i = 0; i < n; ++i) {
            for (int column = 0; column < 3; ++column) {
                const QVariant want = wanted(i, column, shift);
                // Column 0 lies before the insert position and does not move, so the offset
                // applies only to the columns after it.
                const QVariant got = rows.at(i)->itemData(column == 0 ? 0 : column + offset, role);
                const bool same = got.userType() == want.userType() && got.isNull() == want.isNull() && got == want
                                  && (want.userType() != QMetaType::Double
                                      || std::signbit(got.toDouble()) == std::signbit(want.toDouble()));
                if (!same) {
                    // The difference is returned as text because QVERIFY ends with a plain return,
                    // which a lambda with a result cannot use; the caller checks the text.
                    QString text;
                    QDebug(&text) << "row" << i << "column" << column << "got" << got << "wanted" << want;
                    return text;
                }
            }
        }
        return QString();
    };

    fill(0);
    QString error = mismatch(0, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Each written row now takes over the value another row had before, so a value changed in
    // place while still shared would show up in the wrong row.
    fill(1);
    error = mismatch(1, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Many columns of values: more than the rows can share.
    for (int column = 3; column < 70; ++column) {
        for (int i = 0; i < n; ++i)
            rows.at(i)->setData(column, role, values.at((i + column) % n));
    }
    for (int column = 3; column < 70; ++column) {
        for (int i = 0; i < n; ++i)
            QCOMPARE(rows.at(i)->itemData(column, role), values.at((i + column) % n));
    }
    error = mismatch(1, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Two columns at 1 move old column 1 to 3 and old column 2 to 4, which is why the comparison
    // uses offset 2.
    QVERIFY(top->insertCellColumns(1, 2));
    error = mismatch(1, 2);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Written again after the insert, into column 0 and the new, empty column 2.
    fill(0);
    // With offset 0 columns 1 and 2 are now the inserted ones: column 1 must still be empty, and
    // column 2 holds only what was just written.
    error = mismatch(0, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ZAVDataItem *leaving = rows.takeLast();
    // Taken out of the parent before the parent is deleted, because a tree item deletes its
    // children. From here on the row belongs to the test, which frees it at the end.
    top->removeChild(leaving);
    delete top;
    const int last = n - 1;
    // Read only after the rest of the tree is gone, so a value that the row still borrowed from
    // its former tree would be lost here.
    const QVariant kept = leaving->itemData(0, role);
    // The index comes from n and not from the list, which has become one shorter; the last write
    // was fill(0), hence shift 0.
    const QVariant want = wanted(last, 0, 0);
    QCOMPARE(kept.userType(), want.userType());
    QCOMPARE(kept.isNull(), want.isNull());
    QCOMPARE(kept, want);
    delete leaving;
}

// A widget bound to a data item writes its state into the item's bits and reads it back.
void TestZAVDataItem::boundWidgetObject()
{
    QTreeWidget view;
    view.setColumnCount(3);
    // The view's root owns the item and frees it together with the view.
    auto *item = new ZAVDataItem(view.invisibleRootItem());
    item->setData(0, ZAVDataItem::ItemTypesRole, 0x8);
    ZAVLabel owner;
    owner.setNodeName(QStringLiteral("Label"));
    // Bound before the attributes are interpreted, so that the label's state ends up in the item.
    owner.setDataItem(item, 1);
    Hash hash{{"i", "1"}, {"ld", "1"}, {"bl", "1"}};
    owner.interpretCommonAttributes(hash, nullptr, QString(), 1);
    QVERIFY(owner.isInverse());
    // The label is bound to column 1, yet the flag is visible in column 0: a normal item has one
    // state word for all its columns.
    QCOMPARE(item->getState(0) & ZAVDataItem::ObjectFlag, int(ZAVDataItem::ObjectFlag));
    QCOMPARE(owner.getLayoutDirection(), Qt::RightToLeft);
    QVERIFY(item->itemData(1, ZAVDataItem::UserFlagRole).toBool());
    // Releases the item while it still exists, before the label and the view are destroyed.
    owner.setDataItem(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Attributes

void TestZAVDataItem::attributeSteps()
{
    ObjectSettings settings;
    // The allowed characters must be in the settings before the cell is built, since the validator
    // is created while the attributes are applied.
    settings.setAllowedChars(QStringLiteral("ABC"));
    auto item = makeCell({{"T", "Hello  "},
                          {"size", "10"},
                          {"type", "10"},
                          {"DR", "12"},
                          {"Values", "A#SEP#B"},
                          {"SortGroupKey", "G1"},
                          {"ID", "id1"},
                          {"TextID", "t1"},
                          {"fct", "3"},
                          {"ddclasses", "dd"},
                          {"icSize", "16#SEP#24"},
                          {"icVis", "0"},
                          {"unknown", "x"}},
                         ZAVDataItem::CellItem, &settings, 4);
    QCOMPARE(item->itemData(4, ZAVDataItem::ItemTypesRole).toInt(), 8);
    // 10 is 8 for alphanumeric plus 2 for input. The input bit decides whether the field can be
    // edited, as the two cells further down show.
    QCOMPARE(item->itemData(4, ZAVDataItem::FieldTypesRole).toInt(), 10);
    QCOMPARE(item->itemData(4, ZAVDataItem::MaxSizeRole).toInt(), 10);
    QCOMPARE(item->itemData(4, Qt::DisplayRole).toString(), QStringLiteral("Hello")); // trailing blanks formatted away
    QCOMPARE(item->itemData(4, ZAVDataItem::DataValueRole).toString(), QStringLiteral("Hello"));
    QCOMPARE(item->itemData(4, ZAVDataItem::DisplayRowRole).toInt(), 12);
    // Asked for column 0 although the cell's own column is 4: a normal item gives the same answer
    // for each column.
    QVERIFY(!item->isReadOnly(0));
    QVERIFY(item->getValidator()); // input text field with allowed characters
    QCOMPARE(item->itemData(0, ZAVDataItem::ValueListRole).toStringList(), (QStringList{"A", "B"}));
    // The key is filled to the field size of 10, here G1 and 8 blanks.
    QCOMPARE(item->itemData(0, ZAVDataItem::SortGroupKeyRole).toString(), QStringLiteral("G1        "));
    QVERIFY(item->getState(0) & ZAVDataItem::HasSortGroupKey);
    QCOMPARE(item->itemData(0, ZAVDataItem::IdRole).toString(), QStringLiteral("id1"));
    QCOMPARE(item->itemData(0, ZAVDataItem::TextIdRole).toString(), QStringLiteral("t1"));
    QCOMPARE(item->itemData(0, ZAVDataItem::DragDropClassesRole).toString(), QStringLiteral("dd"));
    QCOMPARE(item->itemData(0, ZAVDataItem::IconSizeRole).toSize(), QSize(16, 24));
    QVERIFY(item->getState(0) & ZAVDataItem::IconHidden);

    // Without the input flag, and with ro, the field is read-only.
    auto display = makeCell({{"T", "x"}, {"size", "3"}, {"type", "8"}});
    QVERIFY(display->isReadOnly(0));
    QVERIFY(!display->getValidator());
    auto readOnly = makeCell({{"T", "x"}, {"size", "3"}, {"type", "10"}, {"ro", "1"}});
    QVERIFY(readOnly->isReadOnly(0));
    // The ro attribute takes the input bit out of the type, 10 - 2 = 8, so later code sees an
    // ordinary display field.
    QCOMPARE(readOnly->itemData(0, ZAVDataItem::FieldTypesRole).toInt(), 8);

    // The selection column flag of the header, the text cut by start and length.
    auto cut = std::make_unique<ZAVDataItem>();
    Hash attributes{{"T", "ABCDEFGH"}, {"size", "8"}, {"type", "8"}};
    cut->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"), nullptr, QString(), 0, 2, 3,
                             true);
    // Start 2 counts from 0, so A and B are skipped and the next three characters remain.
    QCOMPARE(cut->data(0, Qt::DisplayRole).toString(), QStringLiteral("CDE"));
    QVERIFY(cut->getState(0) & ZAVDataItem::SelectionColumn);

    // A vertical header entry without format gets display size 1.
    auto vertical = makeCell({{"T", "7"}}, ZAVDataItem::VerticalHeaderItem);
    QCOMPARE(vertical->getDisplaySize(), 1);
}

void TestZAVDataItem::earlyStop()
{
    // Needs a name of its own, because the function empties the hash it is given and the test
    // looks at what is left.
    Hash attributes{{"T", "x"}, {"MDT", "1"}};
    auto item = std::make_unique<ZAVDataItem>();
    // 5 serves as a tracer: applying attributes writes a scale of 1 when it gets that far, so a 5
    // that is still there proves that it stopped earlier.
    item->setData(0, ZAVDataItem::IconScaleRole, 5);
    item->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"), nullptr, QString(), 0, 0, -1,
                              false);
    QVERIFY(attributes.isEmpty());
    QVERIFY(item->isMarked(0));
    // Stopped after MDT: the icon scale, always written when reached, was not.
    QCOMPARE(item->itemData(0, ZAVDataItem::IconScaleRole).toInt(), 5);
    // ID is still left in the hash after MDT, so the work goes on past the point where it stopped
    // before and the scale is reset to 1.
    Hash more{{"T", "x"}, {"MDT", "1"}, {"ID", "a"}};
    item->applyItemAttributes(more, ZAVDataItem::CellItem, QStringLiteral("I"), nullptr, QString(), 0, 0, -1, false);
    QCOMPARE(item->itemData(0, ZAVDataItem::IconScaleRole).toInt(), 1);
}

void TestZAVDataItem::breaksAndSpaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("br 1: break before") << "br" << "1" << int(ZAVDataItem::BreakBefore);
    QTest::newRow("br 2: break after") << "br" << "2" << int(ZAVDataItem::BreakAfter);
    // A value other than 1 or 2 sets neither bit and clears both, so the attribute always replaces
    // the earlier setting and never adds to it.
    QTest::newRow("br 3: neither") << "br" << "3" << 0;
    QTest::newRow("sp 1: space before") << "sp" << "1" << int(ZAVDataItem::SpaceBefore);
    QTest::newRow("sp 2: space after") << "sp" << "2" << int(ZAVDataItem::SpaceAfter);
    QTest::newRow("qm") << "qm" << "1" << int(ZAVDataItem::QuestionMarkTrigger);
    QTest::newRow("ast") << "ast" << "true" << int(ZAVDataItem::AsteriskTrigger);
}

void TestZAVDataItem::breaksAndSpaces()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(int, expected);
    auto item = std::make_unique<ZAVDataItem>();
    // All four bits are on at the start; on an item without state, a forgotten clearing would go
    // unnoticed.
    item->setState(ZAVDataItem::BreakBefore | ZAVDataItem::BreakAfter | ZAVDataItem::SpaceBefore
                       | ZAVDataItem::SpaceAfter,
                   0);
    Hash attributes{{name, value}};
    item->applyItemAttributes(attributes, ZAVDataItem::SubItem, QStringLiteral("SI"), nullptr, QString(), 0, 0, -1,
                              false);
    // Holds the bits that the attribute is not about, so they can be left out of the comparison.
    // For br = 1 both break bits are replaced by the one for a break before; the two space bits
    // are masked away and not judged.
    const int cleared = (name == QLatin1String("br")) ? int(ZAVDataItem::SpaceBefore | ZAVDataItem::SpaceAfter)
                        : (name == QLatin1String("sp"))
                            ? int(ZAVDataItem::BreakBefore | ZAVDataItem::BreakAfter)
                            : int(ZAVDataItem::BreakBefore | ZAVDataItem::BreakAfter | ZAVDataItem::SpaceBefore
                                  | ZAVDataItem::SpaceAfter);
    QCOMPARE(item->getState(0) & ~cleared, expected);
}

void TestZAVDataItem::colourCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("remaining");
    // The character at position cop is a colour code. The capitals R, Y, B and G colour the
    // background, B also the text, and small letters only the text; the code itself is removed
    // from what is shown.
    QTest::newRow("R at 0: red background") << "RXY" << 0 << QColor() << QColor(Qt::red) << "XY";
    QTest::newRow("Y: bright yellow") << "aYb" << 1 << QColor() << ZAVObject::getYellowColor(true) << "ab";
    QTest::newRow("y: dark yellow text") << "ay" << 1 << ZAVObject::getYellowColor(false) << QColor() << "a";
    QTest::newRow("B: white on black") << "Bq" << 0 << QColor(Qt::white) << QColor(Qt::black) << "q";
    QTest::newRow("G: dark green background") << "Gq" << 0 << QColor() << QColor(Qt::darkGreen) << "q";
    QTest::newRow("g: dark green text") << "gq" << 0 << QColor(Qt::darkGreen) << QColor() << "q";
    QTest::newRow("r: red text") << "rq" << 0 << QColor(Qt::red) << QColor() << "q";
    QTest::newRow("other: black text") << "?q" << 0 << QColor(Qt::black) << QColor() << "q";
    // Position 2 in a text of length 2 is past the end, so nothing is coloured and nothing
    // removed.
    QTest::newRow("beyond the text: nothing") << "ab" << 2 << QColor() << QColor() << "ab";
}

void TestZAVDataItem::colourCodes()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(QString, remaining);
    auto item = makeCell({{"T", text}, {"size", "5"}, {"type", "8"}, {"cop", QString::number(position)}});
    QCOMPARE(item->data(0, Qt::DisplayRole).toString(), remaining);
    // An unset colour converts to a default QColor, which equals the QColor() in the rows, so
    // these checks also prove that no colour was stored.
    QCOMPARE(item->data(0, Qt::ForegroundRole).value<QColor>(), foreground);
    QCOMPARE(item->data(0, Qt::BackgroundRole).value<QColor>(), background);
}

void TestZAVDataItem::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("format");
    // The size picks the format: 10 takes the long one from the settings, 8 the short one, and 6
    // none.
    QTest::newRow("long run-time format") << "24.12.2026" << 10 << QDate(2026, 12, 24)
                                          << QDateTime(QDate(2026, 12, 24), QTime(0, 0)) << "dd.MM.yyyy";
    // The text fits the format but names no day, so both values stay invalid while the format is
    // still reported.
    QTest::newRow("no such day") << "31.02.2026" << 10 << QDate() << QDateTime() << "dd.MM.yyyy";
    // The expectation is computed by Qt itself, because whether a single digit passes for dd is up
    // to Qt's parser; the item only has to agree with it.
    QTest::newRow("single-digit day against the format") << "4.12.2026" << 10 << QDate::fromString("4.12.2026", "dd.MM.yyyy")
                                                          << QDateTime::fromString("4.12.2026", "dd.MM.yyyy")
                                                          << "dd.MM.yyyy";
    QTest::newRow("empty text") << "" << 10 << QDate() << QDateTime() << "dd.MM.yyyy";
    // Two-digit years need a century: 30 lies below 60 and becomes 2030, while 75 in the next row
    // is left to QDateTime. With this short size only the date-time role is filled and the data
    // value yields no date.
    QTest::newRow("year 30 below 60: 2030") << "01.02.30" << 8 << QDate() << QDateTime(QDate(2030, 2, 1), QTime(0, 0))
                                            << "yyMMdd";
    QTest::newRow("year 75: as QDateTime reads two digits")
        << "01.02.75" << 8 << QDate() << QDateTime::fromString("01.02.75", "dd.MM.yy") << "yyMMdd";
    QTest::newRow("short size: no format") << "2026-12-24" << 6 << QDate()
                                           << QDateTime(QDate(2026, 12, 24), QTime(0, 0)) << "";
}

void TestZAVDataItem::dates()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QDate, date);
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, format);
    ObjectSettings settings;
    settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    settings.setRunTimeDateFormatShort(QStringLiteral("yyMMdd"));
    auto item = makeCell({{"T", text}, {"size", QString::number(size)}, {"type", "16"}}, ZAVDataItem::CellItem,
                         &settings);
    QCOMPARE(item->itemData(0, ZAVDataItem::DataValueRole).toDate(), date);
    QCOMPARE(item->itemData(0, ZAVDataItem::DateTimeRole).toDateTime(), dateTime);
    QCOMPARE(item->itemData(0, ZAVDataItem::DateFormatRole).toString(), format);
}

void TestZAVDataItem::headerLines()
{
    auto header = makeCell({{"T", "abcde\nabcdef"}, {"size", "3"}}, ZAVDataItem::HeaderItem);
    // A header with several lines must hold the longest of them, so the 6 characters of abcdef
    // replace the declared 3. With the sub-item bit, as below, the declared size stands.
    QCOMPARE(header->itemData(0, ZAVDataItem::MaxSizeRole).toInt(), 6);
    auto line = makeCell({{"T", "abcde\nabcdef"}, {"size", "3"}}, ZAVDataItem::HeaderItem | ZAVDataItem::SubItem);
    QCOMPARE(line->itemData(0, ZAVDataItem::MaxSizeRole).toInt(), 3);
}

void TestZAVDataItem::framesAndOverlays()
{
    auto item = makeCell({{"T", "x"},
                          {"frm", "l#=#1#SEP#r#=#0#SEP#t#=#1#SEP#b#=#1"},
                          {"ovl", "img#=#a.png#SEP#x#=#3"}});
    const QHash<QString, QVariant> frame = item->itemData(0, ZAVDataItem::FrameRole).toHash();
    // The sides that are on add up to one number: l gives 1, t gives 4 and b gives 8, together 13,
    // while r is 0 and adds nothing. The single entries stay readable beside it.
    QCOMPARE(frame.value("position").toInt(), 1 + 4 + 8);
    QCOMPARE(frame.value("l").toString(), QStringLiteral("1"));
    QVERIFY(item->getState(0) & ZAVDataItem::Framed);
    QCOMPARE(item->itemData(0, ZAVDataItem::OverlayRole).toHash().value("img").toString(), QStringLiteral("a.png"));
    QVERIFY(item->getState(0) & ZAVDataItem::HasOverlay);
    auto empty = makeCell({{"T", "x"}, {"frm", ""}, {"ovl", ""}});
    // An attribute that is present but empty must not set the bits, otherwise the cell would claim
    // a frame or an overlay without any data for it.
    QVERIFY(!(empty->getState(0) & (ZAVDataItem::Framed | ZAVDataItem::HasOverlay)));
}

void TestZAVDataItem::fillStateAndOrientation_data()
{
    QTest::addColumn<Hash>("attributes");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("orientation");
    // Each setting has two accepted names, BC-FS or bgFillState and BC-FO or bgFillOrientation. A
    // state without an orientation gets 1, so that it can be drawn.
    QTest::newRow("fill state sets orientation 1") << Hash{{"BC-FS", "4"}} << 4 << 1;
    // 9 is no accepted orientation and falls back to 1, whereas 3 and 5 are kept; the state
    // remains at its default of -1.
    QTest::newRow("orientation 9 becomes 1") << Hash{{"bgFillOrientation", "9"}} << -1 << 1;
    QTest::newRow("orientation 3 kept") << Hash{{"BC-FO", "3"}} << -1 << 3;
    QTest::newRow("state and orientation") << Hash{{"bgFillState", "2"}, {"BC-FO", "5"}} << 2 << 5;
}

void TestZAVDataItem::fillStateAndOrientation()
{
    QFETCH(Hash, attributes);
    QFETCH(int, state);
    QFETCH(int, orientation);
    attributes.insert("T", "x");
    auto item = makeCell(attributes);
    QCOMPARE(item->itemData(0, ZAVDataItem::FillStateRole).toInt(), state);
    QCOMPARE(item->itemData(0, ZAVDataItem::FillOrientationRole).toInt(), orientation);
    QVERIFY(item->getState(0) & ZAVDataItem::HasFillOrientation);
}

void TestZAVDataItem::actionsArgumentsValueEntries()
{
    auto item = makeCell({{"T", "x"}, {"size", "3"}, {"type", "14"}});
    // Type 14 contains the input bit 2, so a validator exists, and the trigger added below has to
    // reach it too.
    QVERIFY(item->getValidator());
    // An Arg before any Action is ignored.
    item->applyArgumentAttributes("Arg", xmlAttributes({{"Name", "n"}, {"value", "v"}}), nullptr, QString());
    QVERIFY(!item->itemData(0, ZAVDataItem::ActionsRole).isValid());
    item->applyActionAttributes("Action", xmlAttributes({{"trigger", "F4"}, {"op", "open"}}), nullptr, QString());
    // An argument belongs to the trigger of the latest action and is appended to its operation, so
    // open becomes open#ARG#n=v. That is why the order of the calls counts and the earlier
    // argument had no effect.
    item->applyArgumentAttributes("Arg", xmlAttributes({{"Name", "n"}, {"value", "v"}}), nullptr, QString());
    QHash<QString, QVariant> actions = item->itemData(0, ZAVDataItem::ActionsRole).toHash();
    QCOMPARE(actions.value("F4").toString(), QStringLiteral("open#ARG#n=v"));
    QCOMPARE(item->itemData(0, ZAVDataItem::CurrentTriggerRole).toString(), QStringLiteral("F4"));
    // A trigger also counts as a permitted entry, so that it can be typed into the field: it joins
    // the value list as well as the validator's values.
    QCOMPARE(item->itemData(0, ZAVDataItem::ValueListRole).toStringList(), QStringList{"F4"});
    QVERIFY(item->getValidator()->allowedValues().contains("F4"));
    // Replacing the trigger's operation.
    item->applyActionAttributes("Action", xmlAttributes({{"trigger", "F4"}, {"op", "close"}}), nullptr, QString());
    // The second action replaces the whole text, including the argument collected for the first.
    QCOMPARE(item->itemData(0, ZAVDataItem::ActionsRole).toHash().value("F4").toString(), QStringLiteral("close"));
    // An action without a trigger has no key to be stored under and is dropped; the map still has
    // its one entry.
    item->applyActionAttributes("Action", xmlAttributes({}), nullptr, QString());
    QCOMPARE(item->itemData(0, ZAVDataItem::ActionsRole).toHash().size(), 1);
}

void TestZAVDataItem::valueEntries_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    // The fill depends on the type: a number gets zeros in front, 7 becoming 007, and text gets
    // blanks in front. A value longer than the size is kept whole, unlike a field value, which is
    // cut.
    QTest::newRow("numeric 7 in size 3") << "6" << "7" << "007";
    QTest::newRow("text 7 in size 3") << "10" << "7" << "  7";
    QTest::newRow("longer value not cut") << "10" << "12345" << "12345";
}

void TestZAVDataItem::valueEntries()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    auto item = makeCell({{"size", "3"}, {"type", type}});
    item->applyValueEntry("VE", xmlAttributes({{"value", value}}), nullptr, QString());
    QCOMPARE(item->itemData(0, ZAVDataItem::ValueListRole).toStringList(), QStringList{stored});
    // The validator has to know the padded form, because that is what the value list holds.
    if (item->getValidator())
        QVERIFY(item->getValidator()->allowedValues().contains(stored));
}

void TestZAVDataItem::filterAttributes()
{
    // Pins the number of entries in the attribute table, so adding or removing one means changing
    // this number on purpose.
    QCOMPARE(ZAVDataItem::staticAttributeSets.size(), 72);
    Hash target;
    ZAVDataItem::filterItemAttributes(xmlAttributes({{"T", "a"}, {"op", "b"}, {"zz", "c"}}), target, "I");
    QCOMPARE(target, (Hash{{"T", "a"}}));
    // Emptied so that the T from the first call cannot appear in the second result.
    target.clear();
    ZAVDataItem::filterItemAttributes(xmlAttributes({{"T", "a"}, {"op", "b"}, {"trigger", "c"}}), target, "Action");
    QCOMPARE(target, (Hash{{"op", "b"}, {"trigger", "c"}}));
}

QT_WARNING_POP

void TestZAVDataItem::ownColumnFontAndAlignment()
{
    ZAVDataItem item;
    // Column 2 becomes the item's own and column 3 stays a foreign one. Both get a font, to show
    // that the two are kept apart.
    item.setColumn(2);
    QFont big(QStringLiteral("DejaVu Sans"), 17);
    big.setBold(true);
    const QFont small(QStringLiteral("DejaVu Sans"), 9);
    item.setFont(2, big);
    item.setFont(3, small);
    QCOMPARE(item.font(2), big);
    QCOMPARE(item.font(3), small);
    QVERIFY(item.font(2).bold());
    QCOMPARE(item.itemData(2, Qt::FontRole).value<QFont>(), big);

    // Another cell with an equal font shares it; a different one keeps its own.
    ZAVDataItem other;
    other.setFont(0, big);
    QCOMPARE(other.font(0), big);
    other.setFont(0, small);
    QCOMPARE(other.font(0), small);
    // The other cell has given up the shared font by now; this one must still have it.
    QCOMPARE(item.font(2), big);

    item.setTextAlignment(2, Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(item.data(2, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignTop));
    // A mirrored cell swaps left and right.
    item.setData(2, ZAVDataItem::MirroredRole, 1);
    // The swap touches only the horizontal part, so the alignment at the top stays.
    QCOMPARE(item.itemData(2, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignTop));

    // Cleared values are gone.
    item.setData(2, Qt::FontRole, QVariant());
    item.setData(2, Qt::TextAlignmentRole, QVariant());
    QVERIFY(!item.data(2, Qt::FontRole).isValid());
    QVERIFY(!item.data(2, Qt::TextAlignmentRole).isValid());
    // Clearing the own column must leave the font of column 3 in place.
    QCOMPARE(item.font(3), small);
}

// Supplies main with an application object, which the fonts and the tree widget need. The moc file
// is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestZAVDataItem)
#include "tst_zavdataitem.moc"
