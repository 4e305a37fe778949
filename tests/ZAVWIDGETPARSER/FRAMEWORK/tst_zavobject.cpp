// The widget base: the common attribute vocabulary from screen XML (geometry, fonts, colours,
// display-attribute codes, alignment, size policies and limits), its style-sheet rules, the
// shared blink timer, and data-item mode for a single table cell.

#include "widgettestsupport.h"

#include "zavcombobox.h"
#include "zavdataitemroles.h"
#include "zavlabel.h"
#include "zavline.h"
#include "zavsubdisplay.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include "testsupport.h"

using namespace WidgetTest;
using ScreenTest::attributes;

// Feeds attributes to ZAVObject as XML through a Screen, as QXmlAttributes through
// applyXMLAttributes, or as a hash through the interpret functions, and reads the effect back from
// the widget, the ZAVObject or a table item. The largest test is a table in which each row names a
// probe, and one body looks that probe up and compares its result. Later tests cover what one
// property cannot show: repeated application, palette swaps, timer ticks, painted pixels and cell
// mode. The blink timer is shared by the widgets, so the blink tests wait for its ticks instead of
// assuming a phase. Deprecation warnings stay off until the pop near the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

using Probe = std::function<QVariant(QWidget *, ZAVObject *)>;

// Maps a probe name to a function that reads one property. Both arguments are the same object,
// seen once as QWidget and once as ZAVObject. Enum values are cast to int, because the rows state
// them as int and QCOMPARE compares the two QVariants.
const QHash<QString, Probe> &probes()
{
    // Built on the first call and then shared by the rows.
    static const QHash<QString, Probe> table = {
        {"geometry", [](QWidget *, ZAVObject *o) { return o->getGeometry(); }},
        {"widgetGeometry", [](QWidget *w, ZAVObject *) { return w->geometry(); }},
        {"pos", [](QWidget *w, ZAVObject *) { return w->pos(); }},
        {"hidden", [](QWidget *w, ZAVObject *) { return w->isHidden(); }},
        {"enabled", [](QWidget *w, ZAVObject *) { return w->isEnabled(); }},
        {"pointSize", [](QWidget *w, ZAVObject *) { return w->font().pointSizeF(); }},
        {"weight", [](QWidget *w, ZAVObject *) { return w->font().weight(); }},
        {"underline", [](QWidget *w, ZAVObject *) { return w->font().underline(); }},
        {"strikeOut", [](QWidget *w, ZAVObject *) { return w->font().strikeOut(); }},
        {"family", [](QWidget *w, ZAVObject *) { return w->font().family(); }},
        {"styleSheet", [](QWidget *w, ZAVObject *) { return w->styleSheet(); }},
        {"readOnly", [](QWidget *, ZAVObject *o) { return o->isReadOnly(); }},
        {"inverse", [](QWidget *, ZAVObject *o) { return o->isInverse(); }},
        {"blink", [](QWidget *, ZAVObject *o) { return o->getStateFlags().testFlag(ZAVObject::BlinkState); }},
        {"alignment", [](QWidget *, ZAVObject *o) { return int(o->getAlignment(0)); }},
        {"hPolicy", [](QWidget *w, ZAVObject *) { return int(w->sizePolicy().horizontalPolicy()); }},
        {"vPolicy", [](QWidget *w, ZAVObject *) { return int(w->sizePolicy().verticalPolicy()); }},
        {"minimumWidth", [](QWidget *w, ZAVObject *) { return w->minimumWidth(); }},
        {"minimumHeight", [](QWidget *w, ZAVObject *) { return w->minimumHeight(); }},
        {"maximumWidth", [](QWidget *w, ZAVObject *) { return w->maximumWidth(); }},
        {"maximumHeight", [](QWidget *w, ZAVObject *) { return w->maximumHeight(); }},
        {"toolTip", [](QWidget *w, ZAVObject *) { return w->toolTip(); }},
        {"layoutDirection", [](QWidget *w, ZAVObject *) { return int(w->layoutDirection()); }},
        {"echoMode", [](QWidget *w, ZAVObject *) { return w->property("echoMode"); }},
        {"objectName", [](QWidget *w, ZAVObject *) { return w->objectName(); }},
        {"fieldName", [](QWidget *, ZAVObject *o) { return o->getReturnFieldName(); }},
        {"formatName", [](QWidget *, ZAVObject *o) { return o->getReturnFormatName(); }},
    };
    return table;
}

// The trailing blank belongs to the rule. Rows compare whole style sheets, so leaving it out would
// fail them.
const QString red = QStringLiteral(".ZAVLabel{color: rgba(255, 0, 0, 255);} ");

} // namespace

// Each _data slot fills the rows for the slot of the same name; the remaining slots run once.
class TestZAVObject : public QObject
{
    Q_OBJECT

private slots:
    void commonAttributes_data();
    void commonAttributes();
    void consumedCount_data();
    void consumedCount();
    void inactiveObjectsKeepVisibility();
    void boldOffOnABoldBaseFont();
    void reapplyingReplacesOwnRules();
    void inverseSwapsPaletteColours_data();
    void inverseSwapsPaletteColours();
    void blinkFlipsWithOneTimerTick();
    void blinkPixels();
    void dataItemMode();
    void focusCheck();
    void appendStyleSheetOfNonWidget();
};

void TestZAVObject::commonAttributes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");

    // Base font of every screen below: 10 points, not bold.
    QTest::newRow("x y w h give a 0-based rectangle") << "Line" << R"(x="1" y="1" w="10" h="2")" << "geometry"
                                                      << QVariant(QRectF(0, 0, 10, 2));
    // Position 3 becomes the 0-based left edge 2. Position 7 still belongs to the field, so the
    // width is 7 - 2 = 5.
    QTest::newRow("hl and hr are inclusive positions") << "Line" << R"(hl="3" hr="7")" << "geometry"
                                                       << QVariant(QRectF(2, 0, 5, 0));
    // The same counting vertically: the top is 2 - 1 = 1, and the inclusive bottom 5 gives a
    // height of 5 - 1 = 4.
    QTest::newRow("vt keeps the bottom, vb is inclusive") << "Line" << R"(vt="2" vb="5")" << "geometry"
                                                          << QVariant(QRectF(0, 1, 0, 4));
    QTest::newRow("a number that does not parse is ignored") << "Line" << R"(x="one" w="4")" << "geometry"
                                                             << QVariant(QRectF(0, 0, 4, 0));
    // With pt="px" the rectangle is applied to the widget itself, and x and y still count from 1,
    // so 11 and 21 become 10 and 20.
    QTest::newRow("pixels place the widget") << "Line" << R"(pt="px" x="11" y="21" w="30" h="10")"
                                             << "widgetGeometry" << QVariant(QRect(10, 20, 30, 10));
    // A height of -1 cannot be a size, so the position is applied and only that is compared.
    QTest::newRow("pixels with negative height only move") << "Line" << R"(pt="px" x="11" y="21" h="-1")" << "pos"
                                                           << QVariant(QPoint(10, 20));
    // 1e12 parses as a number but does not fit into an int. The valid y is not applied on its own
    // either.
    QTest::newRow("pixels out of range place nothing") << "Line" << R"(pt="px" x="1e12" y="21" w="30" h="10")"
                                                       << "pos" << QVariant(QPoint(0, 0));
    // Without pt="px" the same numbers leave the widget where it is.
    QTest::newRow("grid units place nothing") << "Line" << R"(x="11" y="21" w="30" h="10")" << "pos"
                                              << QVariant(QPoint(0, 0));
    QTest::newRow("v 0 hides") << "Line" << R"(v="0")" << "hidden" << QVariant(true);
    QTest::newRow("en 0 disables") << "Line" << R"(en="0")" << "enabled" << QVariant(false);
    // Text other than a recognised true value counts as false here; it is not skipped the way an
    // unparsable number is.
    QTest::newRow("en with another text disables") << "Line" << R"(en="yes")" << "enabled" << QVariant(false);
    // A leading sign makes the size relative to the base font, so 10 + 2 = 12 and, in the next
    // row, 10 - 1 = 9. Without a sign the number is the size itself.
    QTest::newRow("fs +2 adds") << "Label" << R"(fs="+2")" << "pointSize" << QVariant(12.0);
    QTest::newRow("fs -1 subtracts") << "Label" << R"(fs="-1")" << "pointSize" << QVariant(9.0);
    QTest::newRow("fs 11.5 is absolute") << "Label" << R"(fs="11.5")" << "pointSize" << QVariant(11.5);
    QTest::newRow("fs that is no number changes nothing") << "Label" << R"(fs="big")" << "pointSize"
                                                          << QVariant(10.0);
    // 10 - 10 = 0 is no usable point size, so the base size stays.
    QTest::newRow("fs of zero leaves the size") << "Label" << R"(fs="-10")" << "pointSize" << QVariant(10.0);
    QTest::newRow("fs beyond any screen is refused") << "Label" << R"(fs="100000")" << "pointSize"
                                                     << QVariant(10.0);
    // Weights use the Qt 5 scale, where 75 is QFont::Bold and 50 is QFont::Normal.
    QTest::newRow("b bold") << "Label" << R"(b="1")" << "weight" << QVariant(75);
    QTest::newRow("u underline") << "Label" << R"(u="true")" << "underline" << QVariant(true);
    QTest::newRow("so strike-out") << "Label" << R"(so="1")" << "strikeOut" << QVariant(true);
    QTest::newRow("font family") << "Label" << R"(font="DejaVu Serif")" << "family" << QVariant("DejaVu Serif");
    // The font rule begins with a blank and has none at its end, unlike the colour rules. The
    // underline is written as text-decoration, outside the font shorthand.
    QTest::newRow("font rule with the class name")
        << "Label" << R"(b="1" u="1" fs="12" font="DejaVu Sans")" << "styleSheet"
        << QVariant(R"( .ZAVLabel{font: bold 12pt "DejaVu Sans"; text-decoration: underline; })");
    // The css text comes first and unchanged, and the colour rule is appended directly after it.
    QTest::newRow("FC red after the css text") << "Label" << R"(css="QLabel{margin: 1px;}" FC="red")"
                                               << "styleSheet" << QVariant("QLabel{margin: 1px;}" + red);
    QTest::newRow("BC white with its selection colour")
        << "Label" << R"(BC="white")" << "styleSheet"
        << QVariant(".ZAVLabel{background: rgba(255, 255, 255, 255); "
                    "selection-background-color: rgba(255, 255, 255, 255); } ");
    // FCT replaces the alpha of the colour on a scale up to 255.
    QTest::newRow("FCT 128 sets the alpha") << "Label" << R"(FC="red" FCT="128")" << "styleSheet"
                                            << QVariant(".ZAVLabel{color: rgba(255, 0, 0, 128);} ");
    // The colour brings its own alpha, 0x80 = 128. An FCT of 255 must not overwrite it and make
    // the colour opaque.
    QTest::newRow("FCT 255 keeps the alpha") << "Label" << R"(FC="#80ff0000" FCT="255")" << "styleSheet"
                                             << QVariant(".ZAVLabel{color: rgba(255, 0, 0, 128);} ");
    // 0x40 is 64, and lightening by 50 percent gives 64 * 1.5 = 96 in each channel.
    QTest::newRow("FCL 50 lightens") << "Label" << R"(FC="#404040" FCL="50")" << "styleSheet"
                                     << QVariant(".ZAVLabel{color: rgba(96, 96, 96, 255);} ");
    QTest::newRow("an unknown colour is no colour") << "Label" << R"(FC="nocolour")" << "styleSheet"
                                                    << QVariant("");
    // The code is trimmed before it is looked up, so " I" acts as "I".
    QTest::newRow("da red protected, trimmed") << "Label" << R"(da=" I")" << "styleSheet" << QVariant(red);
    QTest::newRow("da protected sets read-only") << "Label" << R"(da=" I")" << "readOnly" << QVariant(true);
    QTest::newRow("da input form is not read-only") << "Label" << R"(da="i")" << "readOnly" << QVariant(false);
    // The second character must not act as a further code.
    QTest::newRow("da uses its first character only") << "Label" << R"(da="Ia")" << "styleSheet" << QVariant(red);
    // The code's colour replaces the blue, so the sheet holds one colour rule and not two.
    QTest::newRow("da FC is overridden by the code") << "Label" << R"(FC="blue" da="i")" << "styleSheet"
                                                     << QVariant(red);
    QTest::newRow("da blank changes nothing") << "Label" << R"(da=" ")" << "styleSheet" << QVariant("");
    QTest::newRow("da outside the table changes nothing") << "Label" << R"(da="~")" << "readOnly"
                                                          << QVariant(false);
    QTest::newRow("da c bold") << "Label" << R"(da="c")" << "weight" << QVariant(75);
    QTest::newRow("da 8 bold protected") << "Label" << R"(da="8")" << "readOnly" << QVariant(true);
    QTest::newRow("da e underlines a label") << "Label" << R"(da="e")" << "underline" << QVariant(true);
    // The same code underlines a label, so the widget type decides whether the underline is taken.
    QTest::newRow("da e on a combo box keeps the font plain") << "ComboBox" << R"(da="e")" << "underline"
                                                              << QVariant(false);
    // Although the underline is dropped, the font rule is still written, with the unchanged base
    // font and no text-decoration.
    QTest::newRow("da e on a combo box still writes a font rule")
        << "ComboBox" << R"(da="e")" << "styleSheet" << QVariant(R"( .ZAVComboBox{font: 10pt "DejaVu Sans"; })");
    QTest::newRow("da b inverse") << "Label" << R"(da="b")" << "inverse" << QVariant(true);
    QTest::newRow("da 9 blinks") << "Label" << R"(da="9")" << "blink" << QVariant(true);
    // The blink state is the result of both attributes: bl="0" asks for none, but it does not
    // cancel the blinking that the code brings.
    QTest::newRow("bl 0 does not stop a blinking code") << "Label" << R"(bl="0" da="0")" << "blink"
                                                        << QVariant(true);
    QTest::newRow("bl 0 alone does not blink") << "Label" << R"(bl="0")" << "blink" << QVariant(false);
    QTest::newRow("da h hides a label") << "Label" << R"(da="h")" << "hidden" << QVariant(true);
    QTest::newRow("da H hides and protects") << "Label" << R"(da="H")" << "readOnly" << QVariant(true);
    QTest::newRow("da r dark yellow") << "Label" << R"(da="r")" << "styleSheet"
                                      << QVariant(".ZAVLabel{color: rgba(177, 183, 0, 255);} ");
    QTest::newRow("tool tip trimmed") << "Label" << R"(tT="  tip  ")" << "toolTip" << QVariant("tip");
    QTest::newRow("blank tool tip sets none") << "Label" << R"(tT="   ")" << "toolTip" << QVariant("");
    // Values are those of Qt::LayoutDirection: 1 is right to left. The 5 in the next row is no
    // member, so the default 0, left to right, remains.
    QTest::newRow("ld 1 right to left") << "Label" << R"(ld="1")" << "layoutDirection" << QVariant(1);
    QTest::newRow("ld 5 is ignored") << "Label" << R"(ld="5")" << "layoutDirection" << QVariant(0);
    QTest::newRow("a r") << "Label" << R"(a="r")" << "alignment" << QVariant(int(Qt::AlignRight));
    // Both spellings set the same property, and the short one decides when both are present.
    QTest::newRow("a wins over align") << "Label" << R"(a="r" align="c")" << "alignment"
                                       << QVariant(int(Qt::AlignRight));
    // Parts separated by #SEP# are applied in order. Here r replaces the left and top start, and
    // vc is then added to it.
    QTest::newRow("r then vc") << "Label" << R"(al="r#SEP#vc")" << "alignment"
                               << QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    // In the reverse order r replaces everything collected so far, including the vertical
    // centring, so only AlignRight is left.
    QTest::newRow("vc then r") << "Label" << R"(al="vc#SEP#r")" << "alignment" << QVariant(int(Qt::AlignRight));
    // vc alone adds its flag to the start value and clears nothing, which is why AlignTop and
    // AlignVCenter appear together.
    QTest::newRow("vc keeps the left and top start") << "Label" << R"(align="vc")" << "alignment"
                                                     << QVariant(int(Qt::AlignLeft | Qt::AlignTop | Qt::AlignVCenter));
    // Policies are given as raw QSizePolicy::Policy numbers: 7 is Expanding and 0 is Fixed.
    QTest::newRow("vSP 7 expanding") << "Label" << R"(vSP="7")" << "vPolicy" << QVariant(7);
    QTest::newRow("hSizePol 0 fixed") << "Label" << R"(hSizePol="0")" << "hPolicy" << QVariant(0);
    // 2 is a single policy flag but not a valid Policy value, so the label keeps its Preferred
    // default.
    QTest::newRow("an invalid policy is ignored") << "Label" << R"(hSP="2")" << "hPolicy"
                                                  << QVariant(int(QSizePolicy::Preferred));
    QTest::newRow("minW") << "Label" << R"(minW="50")" << "minimumWidth" << QVariant(50);
    QTest::newRow("minHeight") << "Label" << R"(minHeight="12")" << "minimumHeight" << QVariant(12);
    QTest::newRow("maxWidth") << "Label" << R"(maxWidth="70")" << "maximumWidth" << QVariant(70);
    QTest::newRow("maxH") << "Label" << R"(maxH="20")" << "maximumHeight" << QVariant(20);
    QTest::newRow("Name names the widget") << "Label" << R"(Name="L7")" << "objectName" << QVariant("L7");
    // Without fld the return field name falls back to the widget's name.
    QTest::newRow("field name defaults to the name") << "Label" << R"(Name="L7")" << "fieldName" << QVariant("L7");
    QTest::newRow("fld and fmt") << "Label" << R"(fld="F1" fmt="R1")" << "formatName" << QVariant("R1");
}

void TestZAVObject::commonAttributes()
{
    QFETCH(QString, element);
    QFETCH(QString, attrs);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);

    Screen screen;
    // Must come before parse, because relative sizes and the written font rules are worked out
    // from this font while the screen is built.
    screen.settings.setBaseFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // A second Name attribute would make the XML malformed, so the default is added only to rows
    // that bring none.
    const QString name = attrs.contains(QLatin1String("Name=")) ? QString() : QStringLiteral(" Name=\"W\"");
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay><%1%2 %3/></SubDisplay>").arg(element, name, attrs)));
    // Rows that bring their own Name are expected to use L7. A row with another name would not be
    // found here.
    const QString objectName = name.isEmpty() ? QStringLiteral("L7") : QStringLiteral("W");
    auto *widget = screen.find<QWidget>(objectName);
    QVERIFY(widget);
    // QWidget and ZAVObject are separate bases of the widget, so only a dynamic cast gets from one
    // to the other.
    auto *object = dynamic_cast<ZAVObject *>(widget);
    QVERIFY(object);
    // An unknown name would yield an empty std::function, and calling that throws. This check
    // reports the misspelled probe instead.
    QVERIFY2(probes().contains(probe), qPrintable(probe));
    QCOMPARE(probes().value(probe)(widget, object), expected);
}

void TestZAVObject::consumedCount_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("consumed");

    QTest::newRow("all common attributes are consumed") << R"(x="1" FC="red" b="1" Name="A")" << 4;
    // x stays unconsumed because its text is no number, so only w counts.
    QTest::newRow("a number that does not parse stays") << R"(x="one" w="3")" << 1;
    QTest::newRow("the second alignment name stays") << R"(a="r" align="c")" << 1;
    // Unlike a bad coordinate, a bad font size is taken off the list even though it changes
    // nothing.
    QTest::newRow("fs that is no number is consumed") << R"(fs="big")" << 1;
    // T and trim belong to the label, so the base must leave them for it.
    QTest::newRow("own attributes of a widget stay") << R"(T="text" trim="3")" << 0;
}

void TestZAVObject::consumedCount()
{
    QFETCH(QString, attrs);
    QFETCH(int, consumed);

    // The pairs of the row, read the simple way: name="value" separated by blanks.
    QList<QPair<QString, QString>> pairs;
    QRegExp pair(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    // Each search resumes behind the previous match, and the loop ends when indexIn returns -1.
    for (int at = 0; (at = pair.indexIn(attrs, at)) >= 0; at += pair.matchedLength())
        pairs.append({pair.cap(1), pair.cap(2)});
    ZAVLabel label;
    // The qualified name runs the base implementation directly, so nothing a label consumes for
    // itself can enter the count.
    QCOMPARE(label.ZAVObject::interpretXMLAttributes(attributes(pairs), nullptr, QString()), consumed);
}

void TestZAVObject::inactiveObjectsKeepVisibility()
{
    // A widget without a parent counts as hidden until it is shown. As the child of an unshown
    // parent the line starts as not hidden, so the check below can notice a hide.
    QWidget parent;
    ZAVLine line(&parent);
    line.setNodeName(QStringLiteral("Line"));
    ObjectSettings settings;
    // With this setting v and en must have no effect, so that such objects stay visible and
    // enabled.
    settings.setCreateAlwaysInactiveObjects(true);
    QHash<QString, QString> hash{{"v", "0"}, {"en", "0"}};
    line.ZAVObject::interpretXMLAttributes(hash, &settings, QString());
    QVERIFY(!line.isHidden());
    QVERIFY(line.isEnabled());
    // Consumed attributes are removed from the hash. A size of 2 shows that neither was taken.
    QCOMPARE(hash.size(), 2);
}

void TestZAVObject::boldOffOnABoldBaseFont()
{
    Screen screen;
    QFont bold(QStringLiteral("DejaVu Sans"), 10);
    bold.setBold(true);
    screen.settings.setBaseFont(bold);
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="L" b="0"/></SubDisplay>)"));
    // b="0" has to set the normal weight 50 actively; merely not setting bold would leave the 75
    // of the base font.
    QCOMPARE(screen.find<QWidget>(QStringLiteral("L"))->font().weight(), 50);
}

void TestZAVObject::reapplyingReplacesOwnRules()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="L" FC="red" b="1" css="QLabel{margin: 2px;}"/></SubDisplay>)"));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(label);
    // Reference for the repeat: applying the same attributes again must give exactly this text,
    // with neither the css text nor the generated rules doubled.
    const QString once = label->styleSheet();
    QVERIFY(once.contains(red));
    const QXmlAttributes again = attributes({{"FC", "red"}, {"b", "1"}, {"css", "QLabel{margin: 2px;}"}});
    label->applyXMLAttributes(label->getNodeName(), again, &screen.settings, QString());
    QCOMPARE(label->styleSheet(), once);
    // A new colour replaces the old rule; attributes without colours leave the rules alone.
    label->applyXMLAttributes(label->getNodeName(), attributes({{"FC", "blue"}}), &screen.settings, QString());
    QVERIFY(!label->styleSheet().contains(red));
    QVERIFY(label->styleSheet().contains(QStringLiteral(".ZAVLabel{color: rgba(0, 0, 255, 255);} ")));
    const QString blue = label->styleSheet();
    // A tool tip carries no colour, so this call must not be taken as a request to drop the blue
    // rule.
    label->applyXMLAttributes(label->getNodeName(), attributes({{"tT", "tip"}}), &screen.settings, QString());
    QCOMPARE(label->styleSheet(), blue);
}

void TestZAVObject::inverseSwapsPaletteColours_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QString>("expected");

    // Text and background are exchanged using the palette, since the row names no colours. The
    // selection colour is a lighter background, and black stays black when lightened.
    QTest::newRow("black on white becomes white on black")
        << R"(i="1")" << QColor(Qt::black) << QColor(Qt::white)
        << ".ZAVLabel{color: rgba(255, 255, 255, 255);} .ZAVLabel{background: rgba(0, 0, 0, 255); "
           "selection-background-color: rgba(0, 0, 0, 255); } ";
    // The expected selection colour is what QColor::lighter(140) gives. Yellow already has full
    // brightness, so the excess lowers its saturation, and blue rises from 0 to 102.
    QTest::newRow("da s: black on yellow")
        << R"(da="s")" << QColor(Qt::black) << QColor(Qt::white)
        << ".ZAVLabel{color: rgba(0, 0, 0, 255);} .ZAVLabel{background: rgba(255, 255, 0, 255); "
           "selection-background-color: rgba(255, 255, 102, 255); } ";
    // A transparent base cannot serve as the new text colour, so white is used instead. The dark
    // blue background has room to brighten: 128 * 1.4 is about 179.
    QTest::newRow("transparent base: white text on the former text colour")
        << R"(i="1")" << QColor(Qt::darkBlue) << QColor(Qt::transparent)
        << ".ZAVLabel{color: rgba(255, 255, 255, 255);} .ZAVLabel{background: rgba(0, 0, 128, 255); "
           "selection-background-color: rgba(0, 0, 179, 255); } ";
    // White would be hard to read on yellow, so the substitute text colour depends on how light
    // the new background is.
    QTest::newRow("light former text colour gets black text")
        << R"(i="1")" << QColor(Qt::yellow) << QColor(Qt::transparent)
        << ".ZAVLabel{color: rgba(0, 0, 0, 255);} .ZAVLabel{background: rgba(255, 255, 0, 255); "
           "selection-background-color: rgba(255, 255, 102, 255); } ";
}

void TestZAVObject::inverseSwapsPaletteColours()
{
    QFETCH(QString, attrs);
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    QFETCH(QString, expected);

    ZAVLabel label;
    label.setNodeName(QStringLiteral("Label"));
    // The palette has to be in place before the attributes are applied, because the swap takes its
    // colours from WindowText and Base at that moment.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    label.setPalette(palette);
    QRegExp pair(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    // Only the first pair is read, so a row of this test can carry just one attribute.
    QVERIFY(pair.indexIn(attrs) >= 0);
    label.applyXMLAttributes(QStringLiteral("Label"), attributes({{pair.cap(1), pair.cap(2)}}), nullptr, QString());
    QCOMPARE(label.styleSheet(), expected);
}

void TestZAVObject::blinkFlipsWithOneTimerTick()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="B" bl="1" FC="red" BC="#0000ff"/><Label Name="N"/></SubDisplay>)"));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("B"));
    QVERIFY(label);
    // The dynamic property is the current phase, which the [blink=true] selectors test. It exists
    // only on blinking widgets, so the plain label must have none at all.
    QCOMPARE(label->property("blink"), QVariant(false));
    QVERIFY(!screen.find<QWidget>(QStringLiteral("N"))->property("blink").isValid());
    // The dimmed phase uses 40 percent opacity: 255 * 0.4 = 102. The opaque selection colour is
    // lightened instead, from (0, 0, 255) to (102, 102, 255).
    QVERIFY(label->styleSheet().contains(QStringLiteral("*[blink=true]{ color: rgba(255, 0, 0, 102);} ")));
    QVERIFY(label->styleSheet().contains(
        QStringLiteral(".ZAVLabel[blink=true]{background: rgba(0, 0, 255, 102); "
                       "selection-background-color: rgba(102, 102, 255, 255); } ")));

    QTimer *timer = ZAVObject::getBlinkTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 500);

    // The same attributes again must not add a second connection: one tick, one flip.
    label->applyXMLAttributes(label->getNodeName(), attributes({{"bl", "1"}, {"FC", "red"}, {"BC", "#0000ff"}}),
                              &screen.settings, QString());
    QCOMPARE(ZAVObject::getBlinkTimer(), timer);

    // The phase is read after the setup, so the test does not depend on ticks that have already
    // passed.
    QSignalSpy tick(timer, &QTimer::timeout);
    const bool before = label->property("blink").toBool();
    // The slots connected to the timeout run before wait returns, so the property is up to date. A
    // doubled connection would flip it twice and leave it unchanged. The 5 seconds are only an
    // upper bound for the 500 ms interval.
    QVERIFY(tick.wait(5000));
    QCOMPARE(label->property("blink").toBool(), !before);
    QVERIFY(tick.wait(5000));
    QCOMPARE(label->property("blink").toBool(), before);
    QVERIFY(!screen.find<QWidget>(QStringLiteral("N"))->property("blink").isValid());
}

void TestZAVObject::blinkPixels()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="B" bl="1" BC="#0000ff" minW="40" minH="20"/></SubDisplay>)"));
    auto *display = screen.rootWidget();
    auto *label = screen.find<ZAVLabel>(QStringLiteral("B"));
    display->resize(100, 60);
    // Fixes the label's rectangle by hand, so that pixel (20, 10) lies in its middle. The label
    // has no text, so that pixel shows pure background.
    label->setGeometry(0, 0, 40, 20);
    display->show();
    QVERIFY(QTest::qWaitForWindowExposed(display, ZavTest::hangBoundMs()));

    QTimer *timer = ZAVObject::getBlinkTimer();
    QSignalSpy tick(timer, &QTimer::timeout);
    // Take one picture in each state, both through QWidget::grab.
    QImage normal;
    QImage dimmed;
    // The phase at the start is unknown. Pictures one tick apart show opposite phases, so two
    // rounds fill both images and the third is spare.
    for (int i = 0; i < 3 && (normal.isNull() || dimmed.isNull()); ++i) {
        // The picture is taken before the property is read, with no event processing in between,
        // so both belong to the same phase.
        const QImage shot = label->grab().toImage();
        (label->property("blink").toBool() ? dimmed : normal) = shot;
        QVERIFY(tick.wait(5000));
    }
    QVERIFY(!normal.isNull() && !dimmed.isNull());
    const QColor plain = normal.pixelColor(20, 10);
    const QColor dim = dimmed.pixelColor(20, 10);
    QCOMPARE(plain, QColor(0, 0, 255));
    // What the translucent blue is blended with depends on the backdrop, so no exact colour is
    // expected: either alpha below 255 or some red shows the dimming.
    QVERIFY2(dim != plain && (dim.alpha() < 255 || dim.red() > 0), qPrintable(dim.name(QColor::HexArgb)));
}

void TestZAVObject::dataItemMode()
{
    QTreeWidget view;
    view.setColumnCount(3);
    auto *item = new QTreeWidgetItem(&view, ZAVDataItemRoles::ZAVDataItemType);
    // The cell starts as editable, so that the loss of the flag through the protected code can be
    // seen.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
    ZAVLabel owner;
    owner.setNodeName(QStringLiteral("Label"));
    // From here on the owner directs attributes to column 1 of the item instead of to itself.
    owner.setDataItem(item, 1);

    QHash<QString, QString> hash{{"FC", "#800000"}, {"BC", "#0000ff"}, {"BS", "99"}, {"tT", "tip"}, {"bl", "1"},
                                 {"i", "1"},    {"minW", "5"},      {"ld", "1"},  {"da", "A"}};
    owner.interpretCommonAttributes(hash, nullptr, QString(), 1);
    // Ends cell mode, so the owner no longer refers to the item when its own state is checked.
    owner.setDataItem(nullptr);

    // Inverse swaps the colours of the cell.
    // The blink step leaves the foreground as a plain colour for the view's painting.
    QCOMPARE(item->data(1, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    // The background is the former text colour #800000, that is (128, 0, 0), while BC supplied the
    // blue now found in the foreground.
    QCOMPARE(item->data(1, Qt::BackgroundRole).value<QBrush>().color(), QColor(128, 0, 0));
    // A brush style outside the plain patterns falls back to solid.
    QCOMPARE(item->data(1, Qt::BackgroundRole).value<QBrush>().style(), Qt::SolidPattern);
    // This flag is read from column 0, although the attributes went to column 1.
    QCOMPARE(item->data(0, ZAVDataItemRoles::InverseRole).toBool(), true);
    QCOMPARE(item->data(1, Qt::ToolTipRole).toString(), QStringLiteral("tip"));
    QCOMPARE(item->data(1, ZAVDataItemRoles::LayoutDirectionRole).toInt(), 1);
    QCOMPARE(item->data(1, ZAVDataItemRoles::BlinkRole).toBool(), true);
    QVERIFY(!item->flags().testFlag(Qt::ItemIsEditable)); // protected code "A"
    // Size limits are not for cells and stay unread; the owner widget is untouched.
    QCOMPARE(hash.keys(), QStringList{"minW"});
    // Blinking is recorded in the item's role and not in the owner, but the shared timer must
    // exist so that the cell can blink.
    QVERIFY(!owner.getStateFlags().testFlag(ZAVObject::BlinkState));
    QCOMPARE(owner.styleSheet(), QString());
    QVERIFY(owner.getBlinkTimer());
}

void TestZAVObject::focusCheck()
{
    ZAVLabel label;
    label.setObjectName(QStringLiteral("F1"));
    Qt::FocusReason reason = Qt::NoFocusReason;
    // The result is 0 when nothing matches, and the reason passed in must then stay as it was.
    QCOMPARE(label.checkFocusTarget(QString(), reason), 0);
    QCOMPARE(reason, Qt::NoFocusReason);
    // 1 means that the object's own name was asked for, and the reason is set along with it.
    QCOMPARE(label.checkFocusTarget(QStringLiteral("F1"), reason), 1);
    QCOMPARE(reason, Qt::TabFocusReason);
    label.setProperty("setFocus", true);
    // Reset first, since the previous call left TabFocusReason behind and the last comparison
    // would otherwise pass without a new assignment.
    reason = Qt::NoFocusReason;
    // The setFocus property claims the focus even for a foreign name, which the different result 2
    // makes known to the caller.
    QCOMPARE(label.checkFocusTarget(QStringLiteral("X"), reason), 2);
    QCOMPARE(reason, Qt::TabFocusReason);
}

void TestZAVObject::appendStyleSheetOfNonWidget()
{
    // An object that is no widget keeps the text for the widgets it makes.
    class Plain : public QObject, public ZAVObject
    {
    public:
        // These overrides do nothing, because the test exercises only functions of the base.
        void applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) override {}
        void applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) override {}
        bool appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *) override
        {
            return true;
        }
    } plain;
    // Empty text must not create the property, so that its presence means there is something to
    // hand on.
    plain.appendStyleSheet(QString());
    QVERIFY(!plain.property("css").isValid());
    QHash<QString, QString> hash{{"FC", "red"}, {"v", "0"}};
    plain.ZAVObject::interpretXMLAttributes(hash, nullptr, QString());
    // The class has no Q_OBJECT macro, so its meta-object reports the name QObject, and that name
    // ends up in the selector.
    QCOMPARE(plain.property("css").toString(), QStringLiteral(".QObject{color: rgba(255, 0, 0, 255);} "));
    // There is no widget to hide, so v="0" leaves the object visible.
    QVERIFY(plain.isObjectVisible());
}

QT_WARNING_POP

QTEST_MAIN(TestZAVObject)
#include "tst_zavobject.moc"
