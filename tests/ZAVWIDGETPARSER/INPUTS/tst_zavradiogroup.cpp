// Radio groups from screen XML: buttons from "VE" entries, the host's value preselected and named
// in the tool tip, clicks, the refusal of a changed group without selection, and the placing of
// the buttons by the group's layout.

#include "widgettestsupport.h"

#include "zavradiogroup.h"

#include <QBoxLayout>
#include <QDomDocument>
#include <QRadioButton>
#include <QTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Asks an object for its return data and gives it back as XML text. The node is put into a
// document so that it can be written out, and the indent of -1 leaves out line breaks, which lets
// the tests compare on a single line. The result and the errors are handed out only where the
// caller passes a pointer; nothing is asserted here.
QString returnData(ZAVCommonObject *object, QStringList *errorsOut = nullptr, bool *ok = nullptr)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    const bool result = object->appendObjectData(node, true, errors, nullptr, QString(), nullptr);
    if (errorsOut)
        *errorsOut = errors;
    if (ok)
        *ok = result;
    return doc.toString(-1);
}

// One entry of each kind: A can be chosen, B is disabled, C is invisible and D can be chosen. C
// gets no button, so the button indexes are 0 for Alpha, 1 for Beta and 2 for Delta.
const char *const kEntries = R"(<VE value="A" T="Alpha"/><VE value="B" T="Beta" en="0"/><VE value="C" T="Gamma" visible="0"/><VE value="D" T="Delta"/>)";

} // namespace

// The tests parse a group, act on its buttons and read the outcome from the tool tip and from
// returnData.
class TestZAVRadioGroup : public QObject
{
    Q_OBJECT

private slots:
    void hostValue_data();
    void hostValue();
    void clickReturnsValue();
    void refusalWithoutSelection();
    void layoutPlacesButtons();
};

// T preselects the entry whose value it equals. A preselection alone is no change, so nothing is
// returned until a click, unless MDT is "1". Where no button matches, as with X or the hidden C,
// none is checked and the tool tip shows the other message.
void TestZAVRadioGroup::hostValue_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("returned");

    QTest::newRow("value of an entry") << R"(T="D")" << "Delta" << "<b><br>PGM3019 Delta</b>" << "<DataIn/>";
    QTest::newRow("MDT returns it unclicked") << R"(T="A" MDT="1")" << "Alpha" << "<b><br>PGM3019 Alpha</b>"
                                              << "<DataIn><REC><R>A</R></REC></DataIn>";
    QTest::newRow("no matching entry") << R"(T="X")" << "" << "<b>KRT0507</b>" << "<DataIn/>";
    QTest::newRow("a hidden entry cannot be chosen") << R"(T="C")" << "" << "<b>KRT0507</b>" << "<DataIn/>";
}

void TestZAVRadioGroup::hostValue()
{
    QFETCH(QString, attrs);
    QFETCH(QString, checked);
    QFETCH(QString, toolTip);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><RadioGroup Name="G" fld="R" fmt="REC" %1>%2</RadioGroup>)"
                                        R"(</SubDisplay>)")
                             .arg(attrs, QLatin1String(kEntries))));
    auto *group = screen.find<ZAVRadioGroup>(QStringLiteral("G"));
    QVERIFY(group);
    // Three buttons for four entries: the hidden one is left out, while the disabled one stays in
    // the list.
    QCOMPARE(group->buttons().size(), 3);
    QVERIFY(!group->buttons().at(1)->isEnabled());
    // Stays empty when no button is checked, which is what the rows without a match expect.
    QString checkedText;
    for (QRadioButton *button : group->buttons()) {
        if (button->isChecked())
            checkedText = button->text();
    }
    QCOMPARE(checkedText, checked);
    QCOMPARE(group->toolTip(), toolTip);
    QCOMPARE(returnData(group), returned);
}

// The click on Alpha changes no check state, since Alpha is preselected by T. Qt then emits
// clicked() but not toggled(), so a group that listened for toggled() alone would miss it. The
// field name R becomes an element inside the record element REC.
void TestZAVRadioGroup::clickReturnsValue()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><RadioGroup Name="G" fld="R" fmt="REC" T="A">%1</RadioGroup>)"
                                        R"(</SubDisplay>)")
                             .arg(QLatin1String(kEntries))));
    auto *group = screen.find<ZAVRadioGroup>(QStringLiteral("G"));
    QVERIFY(group);
    // A click on the button already checked counts as a change.
    group->buttons().at(0)->click();
    QCOMPARE(returnData(group), QStringLiteral("<DataIn><REC><R>A</R></REC></DataIn>"));
    // Index 2 is Delta, because the hidden entry has no button. The new choice replaces the old
    // value in the tool tip and in the data.
    group->buttons().at(2)->click();
    QCOMPARE(group->toolTip(), QStringLiteral("<b><br>PGM3019 Delta</b>"));
    QCOMPARE(returnData(group), QStringLiteral("<DataIn><REC><R>D</R></REC></DataIn>"));
}

// T matches no entry and MDT counts the group as changed, so it has to return a value it does not
// have. It refuses with an error text and an empty node.
void TestZAVRadioGroup::refusalWithoutSelection()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><RadioGroup Name="G" fld="R" fmt="REC" T="X" MDT="1">%1)"
                                        R"(</RadioGroup></SubDisplay>)")
                             .arg(QLatin1String(kEntries))));
    auto *group = screen.find<ZAVRadioGroup>(QStringLiteral("G"));
    QVERIFY(group);
    screen.rootWidget()->show();
    // A widget has the focus only within the active window, so the focus checks below need the
    // window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    QStringList errors;
    // Starts as true, so that the false checked below can only come from the refused call.
    bool ok = true;
    QCOMPARE(returnData(group, &errors, &ok), QStringLiteral("<DataIn/>"));
    QVERIFY(!ok);
    QCOMPARE(errors, QStringList{QStringLiteral("<br>PGM2417")});
    ZAV_TRY_VERIFY(group->firstButton()->hasFocus());

    // A second refusal into a list that holds an error already does not take the focus.
    QStringList more{QStringLiteral("<br>other")};
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    // The focus from the first refusal is taken away here; otherwise the last check could not tell
    // whether the second refusal had set it again.
    group->firstButton()->clearFocus();
    QVERIFY(!group->appendObjectData(node, true, more, nullptr, QString(), nullptr));
    // The group still adds its own error to the list; only the focus is left alone.
    QCOMPARE(more.size(), 2);
    QVERIFY(!group->firstButton()->hasFocus());
}

// The value v of the layout attribute gives the group a box layout with the buttons in the order
// of their entries. A group without the attribute gets no layout at all.
void TestZAVRadioGroup::layoutPlacesButtons()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><RadioGroup Name="G" layout="v"><VE value="1" T="One"/><VE value="2" T="Two"/></RadioGroup>)"
        R"(<RadioGroup Name="H"><VE value="1" T="One"/></RadioGroup></SubDisplay>)")));
    auto *group = screen.find<ZAVRadioGroup>(QStringLiteral("G"));
    auto *bare = screen.find<ZAVRadioGroup>(QStringLiteral("H"));
    QVERIFY(group && bare);
    auto *box = qobject_cast<QBoxLayout *>(group->layout());
    QVERIFY(box);
    // Both buttons, then the stretch.
    QCOMPARE(box->count(), 3);
    // QCOMPARE needs the same type on both sides, hence the cast from the button to the widget.
    QCOMPARE(box->itemAt(0)->widget(), static_cast<QWidget *>(group->buttons().at(0)));
    QCOMPARE(box->itemAt(1)->widget(), static_cast<QWidget *>(group->buttons().at(1)));
    QVERIFY(box->itemAt(2)->spacerItem());
    QVERIFY(!bare->layout());
}

QTEST_MAIN(TestZAVRadioGroup)
#include "tst_zavradiogroup.moc"
