// What a record item shows a view and hands an editor: one table over column, role and kind,
// then the editor values that need the record model (choice lists of function items) and the
// sample in the layout of the host's record buffer.

#include "recordfixtures.h"
#include "zavitemroles.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QtTest>

using R = ZAVTreeRecordItem;
// The metatype lets QTest carry the flags type through addColumn and QFETCH. The declaration has
// to stand at global scope, before its first use.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)

using Stored = QMap<int, QVariant>;
// The alias is needed because the macro would read the comma inside QMap<int, QVariant> as the end
// of its argument.
Q_DECLARE_METATYPE(Stored)

namespace {

// An unbound item of the kind with the stored column values given as column -> value.
R *makeItem(R::RecordType kind, const QMap<int, QVariant> &stored)
{
    // The item comes without parent, model or element, and the caller has to take it over:
    // values() wraps it in a unique_ptr, functionChoices() inserts it into a model.
    auto *item = new R;
    // The kind decides how data() reads the stored columns. The same stored decimals 3 are shown
    // as 3 by a numeric item and as no value by an alpha one.
    item->setRecordType(kind);
    // Stored as a loader stores them: without the edit rules.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        item->ZAVTreeItem::setData(it.key(), it.value(), Qt::EditRole);
    return item;
}

// Builds the size of a referenced field from the database size and a change to it. The effective
// size is worked out from both: (10, "+2") shows as 12, and (3, "+1") cuts a sample to 4
// characters.
RecordFieldSize fieldSize(int org, const QString &change)
{
    RecordFieldSize size;
    size.setOrgValue(org);
    size.setChange(change);
    return size;
}

// Builds the value a function item keeps in column 5. The name holds the indicator and is what the
// column shows in state 1, while state 0 shows "Disabled".
FunctionVariable function(int kind, int state, const QString &name = QString())
{
    FunctionVariable value(kind, state);
    value.name = name;
    return value;
}

} // namespace

// Checks what data() returns for record items, for the most part from tables: QTest calls a slot
// ending in _data first and then runs its partner once per row. The class has no fields, so every
// slot builds its own items and no row depends on another. Only functionChoices() needs a model,
// because the choices depend on the neighbouring items and on the sub-display shown.
class TestRecordItemDisplay : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void bufferFollowsChanges_data();
    void bufferFollowsChanges();
    void functionChoices();
    void freeIndicatorsWithoutModel();
};

void TestRecordItemDisplay::values_data()
{
    // The order of the columns is the order in which each row below streams its values. QTest
    // compares the type of every streamed value with its column, so a lone enumerator is wrapped
    // in R::RecordType and a Qt role in int.
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const int display = Qt::DisplayRole;
    const int edit = Qt::EditRole;
    // Held as an int like the two roles above, so that it fits the "role" column.
    const int buffer = ZAVTreeRoles::RecordBufferRole;
    const R::RecordType alpha = R::Variable | R::Alpha | R::Input | R::Output;
    const R::RecordType numeric = R::Variable | R::Numeric | R::Input | R::Output;

    // Type texts.
    QTest::newRow("alpha varl field: A Varlength") << R::RecordType(alpha | R::Varlength) << QMap<int, QVariant>{} << 5
                                                   << display << QVariant("A Varlength");
    // Varlength overrides the plain type text and leaves only the first letter of the data type: U
    // here, A for the alpha row.
    QTest::newRow("unicode varl field: U Varlength") << R::RecordType(R::Variable | R::Unicode | R::Varlength)
                                                     << QMap<int, QVariant>{} << 5 << display << QVariant("U Varlength");
    QTest::newRow("unicode field") << R::RecordType(R::Variable | R::Unicode) << QMap<int, QVariant>{} << 5 << display
                                   << QVariant("Unicode");
    QTest::newRow("numeric field") << numeric << QMap<int, QVariant>{} << 5 << display << QVariant("Numeric");
    QTest::newRow("alpha field") << alpha << QMap<int, QVariant>{} << 5 << display << QVariant("Alpha");
    // An empty string is expected here, not an invalid variant. Rows that want no value at all say
    // QVariant().
    QTest::newRow("field without a data type") << R::RecordType(R::Variable) << QMap<int, QVariant>{} << 5 << display
                                               << QVariant(QString());
    // A format may carry a second flag, and then that flag names the type. "Format" is shown only
    // when neither Ctl nor Sfl is set.
    QTest::newRow("control format") << R::RecordType(R::Format | R::Ctl) << QMap<int, QVariant>{} << 5 << display
                                    << QVariant("CTL");
    QTest::newRow("subfile format") << R::RecordType(R::Format | R::Sfl) << QMap<int, QVariant>{} << 5 << display
                                    << QVariant("SFL");
    QTest::newRow("plain format") << R::RecordType(R::Format) << QMap<int, QVariant>{} << 5 << display
                                  << QVariant("Format");
    QTest::newRow("sub-display") << R::RecordType(R::SubDisplay) << QMap<int, QVariant>{} << 5 << display
                                 << QVariant("Subdisplay");
    QTest::newRow("display attribute") << R::RecordType(R::DspAttr) << QMap<int, QVariant>{} << 5 << display
                                       << QVariant("DSPATTR");
    QTest::newRow("indicator") << R::RecordType(R::Indicator) << QMap<int, QVariant>{} << 5 << display
                               << QVariant("Indicator");
    QTest::newRow("function in an indicator's state shows the indicator")
        << R::RecordType(R::Function) << QMap<int, QVariant>{{5, QVariant::fromValue(function(1, 1, "IN30"))}} << 5
        << display << QVariant("IN30");
    QTest::newRow("function disabled") << R::RecordType(R::Function)
                                       << QMap<int, QVariant>{{5, QVariant::fromValue(function(2, 0))}} << 5 << display
                                       << QVariant("Disabled");
    // Names of function items.
    NameColumnFunction sfldsp(2);
    // The display text joins function and format, so kind 2 with FMT02 becomes "SFLDSP (FMT02)".
    // The tool tip row further down uses the same value.
    sfldsp.formatName = "FMT02";
    QTest::newRow("SFLDSP names its format") << R::RecordType(R::Function)
                                             << QMap<int, QVariant>{{0, QVariant::fromValue(sfldsp)}} << 0 << display
                                             << QVariant("SFLDSP (FMT02)");
    // Column 0 of a function item may also hold plain text, which is shown as it is.
    QTest::newRow("a function named by text") << R::RecordType(R::Function) << QMap<int, QVariant>{{0, "SFLNXTCHG"}}
                                              << 0 << display << QVariant("SFLNXTCHG");
    // Positions, direction, decimals.
    QTest::newRow("input position 0 shows nothing") << alpha << QMap<int, QVariant>{{4, 0}} << 4 << display
                                                    << QVariant(QString());
    // Position 0 stands for no position and gives an empty string; a real position stays a number.
    QTest::newRow("input position 12") << alpha << QMap<int, QVariant>{{4, 12}} << 4 << display << QVariant(12);
    QTest::newRow("direction column shows only its icon") << alpha << QMap<int, QVariant>{} << 6 << display
                                                          << QVariant(QString());
    // The stored 3 is ignored, because only the kind decides whether decimals are shown.
    QTest::newRow("decimals of an alpha field: nothing") << alpha << QMap<int, QVariant>{{2, 3}} << 2 << display
                                                         << QVariant();
    QTest::newRow("decimals of a numeric field") << numeric << QMap<int, QVariant>{{2, 3}} << 2 << display
                                                 << QVariant(3);
    // The database size 10 and the change "+2" are shown as their result, 12.
    QTest::newRow("referenced size is the effective size")
        << R::RecordType(alpha | R::Referenced) << QMap<int, QVariant>{{1, QVariant::fromValue(fieldSize(10, "+2"))}}
        << 1 << display << QVariant(12);
    // The data type is decisive for a referenced field too: the database value 2 does not appear
    // on an alpha field.
    QTest::newRow("referenced decimals of an alpha field: nothing")
        << R::RecordType(alpha | R::Referenced) << QMap<int, QVariant>{{2, QVariant::fromValue(fieldSize(2, ""))}} << 2
        << display << QVariant();
    // Samples.
    QTest::newRow("numeric sample with its decimals") << numeric << QMap<int, QVariant>{{1, 6}, {2, 2}, {10, 3.5}} << 10
                                                      << display << QVariant("3.50");
    // Size 5 leaves the first five of the seven characters.
    QTest::newRow("alpha sample cut to the size") << alpha << QMap<int, QVariant>{{1, 5}, {10, "ABCDEFG"}} << 10
                                                  << display << QVariant("ABCDE");
    // Size -1 goes with a field of variable length. Its text still reaches the record buffer, as a
    // later row shows.
    QTest::newRow("varl sample shows nothing") << R::RecordType(alpha | R::Varlength)
                                               << QMap<int, QVariant>{{1, -1}, {10, "ABC"}} << 10 << display
                                               << QVariant(QString());
    QTest::newRow("indicator sample: only the check box") << R::RecordType(R::Indicator)
                                                          << QMap<int, QVariant>{{10, 2}} << 10 << display << QVariant();
    // Editor values.
    QTest::newRow("size for editing is unsigned") << alpha << QMap<int, QVariant>{{1, 7}} << 1 << edit
                                                  << QVariant(7u);
    // Unlike the display role, which gives 12, the edit role keeps database size and change apart,
    // so that an editor can alter one of them.
    QTest::newRow("referenced size for editing is the whole value")
        << R::RecordType(alpha | R::Referenced) << QMap<int, QVariant>{{1, QVariant::fromValue(fieldSize(10, "+2"))}}
        << 1 << edit << QVariant::fromValue(fieldSize(10, "+2"));
    // The stored int 2 is handed out as an unsigned number, like the size above.
    QTest::newRow("numeric decimals for editing are unsigned") << numeric << QMap<int, QVariant>{{2, 2}} << 2 << edit
                                                               << QVariant(2u);
    // Nothing is stored in column 6, so the direction comes from the kind: Input and Output
    // together give 2.
    QTest::newRow("direction for editing carries the edit flag") << alpha << QMap<int, QVariant>{} << 6 << edit
                                                                 << QVariant::fromValue(RecordDirection(2, true));
    // A stored number is turned into text, whatever type the loader put there.
    QTest::newRow("comment for editing is text") << alpha << QMap<int, QVariant>{{11, 42}} << 11 << edit
                                                 << QVariant("42");
    // The stored 2 is Qt::Checked. An editor gets 1 for it, so check state and sample value must
    // not be mixed up.
    QTest::newRow("checked indicator edits as 1") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, 2}} << 10
                                                  << edit << QVariant(1);
    QTest::newRow("indicator 0 edits as 0") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, "0"}} << 10
                                            << edit << QVariant(0);
    // A blank counts as unchecked, just like the text "0".
    QTest::newRow("indicator blank edits as 0") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, " "}} << 10
                                                << edit << QVariant(0);
    // Check state, alignment, tool tips.
    QTest::newRow("checked indicator") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, 2}} << 10
                                       << int(Qt::CheckStateRole) << QVariant(2);
    // 0x82 is Qt::AlignVCenter (0x80) combined with Qt::AlignRight (0x02).
    QTest::newRow("numeric sample right-aligned") << numeric << QMap<int, QVariant>{} << 10
                                                  << int(Qt::TextAlignmentRole) << QVariant(0x82);
    // The markup is compared character by character, so any change to the tool tip's layout has to
    // be repeated here.
    QTest::newRow("tool tip of SFLDSP")
        << R::RecordType(R::Function) << QMap<int, QVariant>{{0, QVariant::fromValue(sfldsp)}} << 0
        << int(Qt::ToolTipRole)
        << QVariant("<table><tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Function: SFLDSP</b></td>"
                    "</tr><tr><td>for format: FMT02</td></tr></table>");
    // Column 5 describes the state and not the function: the heading is "Indicator", and the
    // stored name follows unchanged.
    QTest::newRow("tool tip of SFLNXTCHG on indicator 30")
        << R::RecordType(R::Function) << QMap<int, QVariant>{{5, QVariant::fromValue(function(1, 1, "30"))}} << 5
        << int(Qt::ToolTipRole)
        << QVariant("<table><tr><td style=\"padding-right: 7px; padding-bottom: 5px;\"><b>Indicator</b></td></tr>"
                    "<tr><td>30</td></tr></table>");
    // The record buffer, whatever column is asked.
    QTest::newRow("buffer: numeric zero-filled") << numeric << QMap<int, QVariant>{{1, 6}, {2, 2}, {10, 3.5}} << 0
                                                 << buffer << QVariant("003.50");
    // The sign takes no place of its own. The digits are "003.50", and the last one, 0, becomes p,
    // which lies 0x40 above it in the character table.
    QTest::newRow("buffer: negative numeric carries the sign in its last digit")
        << numeric << QMap<int, QVariant>{{1, 6}, {2, 2}, {10, -3.5}} << 3 << buffer << QVariant("003.5p");
    // Without stored decimals the number is whole: 129 fills four places as "0129", and the final
    // 9 turns into y.
    QTest::newRow("buffer: negative whole number") << numeric << QMap<int, QVariant>{{1, 4}, {10, -129}} << 0 << buffer
                                                   << QVariant("012y");
    // 12345 does not fit into three places, and the digits on the right are dropped, not those on
    // the left.
    QTest::newRow("buffer: numeric cut keeps its left part") << numeric << QMap<int, QVariant>{{1, 3}, {10, 12345}}
                                                             << 0 << buffer << QVariant("123");
    QTest::newRow("buffer: alpha cut") << alpha << QMap<int, QVariant>{{1, 5}, {10, "ABCDEFG"}} << 0 << buffer
                                       << QVariant("ABCDE");
    // Text is filled up on the right, numbers on the left, so that each field takes exactly its
    // size in the buffer.
    QTest::newRow("buffer: alpha padded with blanks") << alpha << QMap<int, QVariant>{{1, 5}, {10, "AB"}} << 0 << buffer
                                                      << QVariant("AB   ");
    // With size -1 there is neither cut nor padding.
    QTest::newRow("buffer: varl keeps the whole text") << R::RecordType(alpha | R::Varlength)
                                                       << QMap<int, QVariant>{{1, -1}, {10, "ABCDEFG"}} << 0 << buffer
                                                       << QVariant("ABCDEFG");
    // The check state 2 becomes the single character 1.
    QTest::newRow("buffer: checked indicator") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, 2}} << 0
                                               << buffer << QVariant("1");
    QTest::newRow("buffer: unchecked indicator") << R::RecordType(R::Indicator) << QMap<int, QVariant>{{10, 0}} << 0
                                                 << buffer << QVariant("0");
    // The effective size counts: 3 with "+1" leaves four characters.
    QTest::newRow("buffer: referenced size") << R::RecordType(alpha | R::Referenced)
                                             << QMap<int, QVariant>{{1, QVariant::fromValue(fieldSize(3, "+1"))},
                                                                    {10, "ABCDEF"}}
                                             << 0 << buffer << QVariant("ABCD");
    // The header shows what it stores.
    QTest::newRow("header") << R::RecordType(R::Header) << QMap<int, QVariant>{{6, "IO"}} << 6 << display
                            << QVariant("IO");
}

void TestRecordItemDisplay::values()
{
    QFETCH(R::RecordType, kind);
    QFETCH(Stored, stored);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    // makeItem() returns a bare pointer, and the unique_ptr frees the item even when the check
    // below leaves the function early.
    std::unique_ptr<R> item(makeItem(kind, stored));
    const QVariant actual = item->data(column, role);
    // The message names the type as well, because two variants may print the same text and still
    // differ, such as an empty string and no value.
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("got %1 (%2)").arg(actual.toString(), actual.typeName())));
}

// Each row gives a starting item, the columns changed afterwards and the kind it ends with. The
// expected buffer must fit the end state only.
void TestRecordItemDisplay::bufferFollowsChanges_data()
{
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<Stored>("changed");
    QTest::addColumn<R::RecordType>("newKind");
    QTest::addColumn<QString>("expected");

    const R::RecordType alpha = R::Variable | R::Alpha | R::Input | R::Output;
    const R::RecordType numeric = R::Variable | R::Numeric | R::Input | R::Output;
    QTest::newRow("a new sample") << alpha << Stored{{1, 5}, {10, "AB"}} << Stored{{10, "XYZ"}} << alpha << "XYZ  ";
    // The new size 3 is applied to the stored sample, which still has all its seven characters.
    QTest::newRow("a new size") << alpha << Stored{{1, 5}, {10, "ABCDEFG"}} << Stored{{1, 3}} << alpha << "ABC";
    // One decimal fewer frees a place for another leading zero: "003.50" becomes "0003.5".
    QTest::newRow("new decimals") << numeric << Stored{{1, 6}, {2, 2}, {10, 3.5}} << Stored{{2, 1}} << numeric
                                  << "0003.5";
    // No column changes here. As alpha the same 3.5 ignores the decimals, stands on the left and
    // is padded with blanks to size 6.
    QTest::newRow("a new kind") << numeric << Stored{{1, 6}, {2, 2}, {10, 3.5}} << Stored{} << alpha << "3.5   ";
    QTest::newRow("an indicator checked") << R::RecordType(R::Indicator) << Stored{{10, 0}} << Stored{{10, 2}}
                                          << R::RecordType(R::Indicator) << "1";
}

// Asks for the buffer, changes the item and asks again. An item that kept its first answer would
// return a stale buffer the second time.
void TestRecordItemDisplay::bufferFollowsChanges()
{
    QFETCH(R::RecordType, kind);
    QFETCH(Stored, stored);
    QFETCH(Stored, changed);
    QFETCH(R::RecordType, newKind);
    QFETCH(QString, expected);
    std::unique_ptr<R> item(makeItem(kind, stored));
    // Asked before the change, as a repaint does.
    item->data(R::NameColumn, ZAVTreeRoles::RecordBufferRole);
    // The changes go past the item's own setData(), so the new buffer must not depend on that
    // function having run.
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        item->ZAVTreeItem::setData(it.key(), it.value(), Qt::EditRole);
    // The kind is set only where it differs, so the other rows show that a changed column is
    // enough by itself.
    if (newKind != kind)
        item->setRecordType(newKind);
    // This query names another column than the first one, and the answer must not depend on that.
    QCOMPARE(item->data(R::SizeColumn, ZAVTreeRoles::RecordBufferRole).toString(), expected);
}

// Puts three function items into a real tree and compares the choices an editor gets with the
// values stored. The choices depend on sibling functions, on the format's indicators and on the
// sub-display shown, so the tree has to be complete before the first comparison.
void TestRecordItemDisplay::functionChoices()
{
    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    // The name column offers formats of the sub-display shown, so one has to be chosen before any
    // editor value is asked for.
    model.showSubDisplay("MAIN");
    ZAVTreeItem *control = model.findRecordItem("CTL01");
    ZAVTreeItem *subfile = model.findRecordItem("SFL01");

    // IN99 (both directions) joins IN30 as a candidate of the control format.
    const auto addFunction = [&](ZAVTreeItem *format, int kind, int state, const QString &indicator) {
        // Columns 0 and 5 carry the same function kind, once with the format's name and once with
        // the state and its indicator.
        NameColumnFunction name(kind);
        name.formatName = QStringLiteral("SFL01");
        R *item = makeItem(R::Function, {{0, QVariant::fromValue(name)},
                                         {5, QVariant::fromValue(function(kind, state, indicator))}});
        item->setRecordType(R::Function);
        // The item has no element of its own, so it joins the tree only and the document stays as
        // it was.
        model.insertItem(format, item, 0, ZAVTreeModelTypes::KeepDocument);
        return item;
    };
    R *dsp = addFunction(control, FunctionVariable::SflDsp, FunctionVariable::IndicatorState, "IN30");
    // A disabled function names no indicator and therefore takes none away from its siblings.
    R *clr = addFunction(control, FunctionVariable::SflClr, FunctionVariable::Disabled, QString());
    R *nxt = addFunction(subfile, FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState, "IN31");

    // SFLCLR is not offered the indicator SFLDSP uses; SFLDSP keeps its own.
    QCOMPARE(qvariant_cast<FunctionVariable>(clr->data(5, Qt::EditRole)).list, QStringList{"IN99"});
    // Both candidates remain here: IN30 is used only by this item itself, and SFLCLR uses none.
    QCOMPARE(qvariant_cast<FunctionVariable>(dsp->data(5, Qt::EditRole)).list, QStringList({"IN30", "IN99"}));
    // SFLNXTCHG is offered the output indicators of its own subfile format.
    QCOMPARE(qvariant_cast<FunctionVariable>(nxt->data(5, Qt::EditRole)).list, QStringList{"IN31"});
    // The name column offers the subfile formats of the sub-display shown.
    QCOMPARE(qvariant_cast<NameColumnFunction>(dsp->data(0, Qt::EditRole)).getFormatNames(), QStringList{"SFL01"});
    // The stored values are untouched by what editors are offered.
    QVERIFY(qvariant_cast<FunctionVariable>(clr->columnValue(5)).list.isEmpty());
    QCOMPARE(dsp->data(0, Qt::DisplayRole).toString(), QStringLiteral("SFLDSP (SFL01)"));
    // The assignment is built from the name of the format the item sits under, CTL01, and the
    // state.
    QCOMPARE(clr->getFunctionAssignment().getAssignmentString(), QStringLiteral("{$CTL01-Disabled}"));
}

void TestRecordItemDisplay::freeIndicatorsWithoutModel()
{
    // The item has neither model nor siblings, so no indicator can be in use elsewhere and the
    // candidates come back complete and in their order.
    R item;
    const QStringList candidates{"IN01", "IN02"};
    QCOMPARE(item.getFreeFunctionIndicators("CTL01", candidates, FunctionVariable(3, 1)), candidates);
    // Without a model the editor value is the stored one.
    item.setRecordType(R::Function);
    // IN01 is stored as the indicator, yet the list of choices stays empty, since only a model can
    // supply candidates.
    item.ZAVTreeItem::setData(5, QVariant::fromValue(function(3, 1, "IN01")), Qt::EditRole);
    QVERIFY(qvariant_cast<FunctionVariable>(item.data(5, Qt::EditRole)).list.isEmpty());
}

// The test class is defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestRecordItemDisplay)
#include "tst_recorditemdisplay.moc"
