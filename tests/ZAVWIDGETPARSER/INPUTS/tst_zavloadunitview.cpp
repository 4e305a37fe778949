// The load-unit view from screen XML: its attributes and header child, the geometry of the unit,
// grid and cells in a 300 x 200 viewport with y up and down, hit tests with overlapping cells and
// a shadowed edge, the pick with its return data and the blocked second pick, the texts and pen
// colours a paint prepares (quantity-only in a comma locale), the hatch on a grabbed image, cell
// pictures inline, by name and by URL with one failing, and the pop-up. The kept paint state: band
// texts drawn as QPainter draws them, a paint after a change of the data, the font or the size the
// same as one with nothing kept, and hit tests and the hover cursor over every point of the view
// the same as a walk over all cells.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "loopbackhttpserver.h"
#include "systemlocale_testsupport.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavloadunitview.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "testsupport.h"

// There is no matching pop, so deprecation warnings stay off for the rest of the file.
QT_WARNING_DISABLE_DEPRECATED

using namespace WidgetTest;

namespace {

// The members are strings as they go into the XML. A null string leaves its field out of the row,
// while an empty one is written with an empty text. The order x, y, w, h allows the short form
// {"0", "0", "600", "400"}.
struct Cell
{
    QString x, y, w, h;
    // A blank means "not selected" but still creates the field; a pick needs this field to write
    // to.
    QString ausw = QStringLiteral(" ");
    QString colour;
    QString name;
    QString text;
    QString quantity;
    QString picture;
    // Either a bare type number, which becomes ft="8", or complete attributes, recognised by the
    // equals sign.
    QString quantityType = QStringLiteral("8");
};

QString cellsXml(const QList<Cell> &cells)
{
    QString items;
    // Rows and columns count from 1 in the XML and from 0 in the model, so the row written as
    // R="2" is model row 1.
    int row = 0;
    for (const Cell &cell : cells) {
        ++row;
        int column = 0;
        auto item = [&](const QString &field, const QString &value, const QString &type) {
            // A skipped field takes no column number, so the fields after it move up. With x, y, w
            // and h given, AUSW is the fifth item, which is model column 4 in the tests below.
            if (value.isNull())
                return;
            ++column;
            // Field, value and type are filled in by one arg call, so a percent sign with a digit
            // inside a value is not taken for a further placeholder. The value is escaped because
            // it stands in an attribute.
            items += QStringLiteral(R"(<I R="%1" C="%2" fld="%3" T="%4" sz="40" %5/>)")
                         .arg(row)
                         .arg(column)
                         .arg(field, value.toHtmlEscaped(),
                              type.contains(QLatin1Char('=')) ? type : QStringLiteral("ft=\"%1\"").arg(type));
        };
        item(QStringLiteral("LDXSTP"), cell.x, QStringLiteral("8"));
        item(QStringLiteral("LDYSTP"), cell.y, QStringLiteral("8"));
        item(QStringLiteral("LDXEXP"), cell.w, QStringLiteral("8"));
        item(QStringLiteral("LDYEXP"), cell.h, QStringLiteral("8"));
        item(QStringLiteral("AUSW"), cell.ausw, QStringLiteral("8"));
        item(QStringLiteral("BC"), cell.colour, QStringLiteral("8"));
        item(QStringLiteral("LDCELL"), cell.name, QStringLiteral("8"));
        item(QStringLiteral("TEXT"), cell.text, QStringLiteral("8"));
        item(QStringLiteral("BMEN"), cell.quantity, cell.quantityType);
        item(QStringLiteral("Picture"), cell.picture, QStringLiteral("8"));
    }
    // Ten columns is the number of fields a cell can have. The items go in last, so percent signs
    // in them are not replaced again.
    return QStringLiteral(R"(<DataContainer Name="CELLS" fmt="LU01" cols="10" rows="%1">%2</DataContainer>)")
        .arg(cells.size())
        .arg(items);
}

// Other children such as a header come before the data container. The fixed ft, sz and d
// attributes give the view the numeric type it needs to read szx and szy.
QString unitScreen(const QString &attributes, const QList<Cell> &cells, const QString &children = QString())
{
    return QStringLiteral(R"(<SubDisplay><LoadUnitView Name="LU" ft="4" sz="9" d="1" %1>%2%3</LoadUnitView>)"
                          R"(</SubDisplay>)")
        .arg(attributes, children, cellsXml(cells));
}

// The ratio is 3:2, and a cell of 600 x 400 covers exactly a quarter of the unit.
const QString kUnit = QStringLiteral(R"(szx="1200" szy="800")");

// PNG keeps colours without loss, so a pixel read back after loading can be compared exactly.
QByteArray pngBytes(const QColor &colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sizes the view so that its viewport is 300 x 200.
void sizeViewport(ZAVLoadUnitView *view)
{
    // The window is shown first so that the frame has its real size when the difference to the
    // viewport is measured.
    view->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(view->window(), ZavTest::hangBoundMs()));
    view->resize(300, 200);
    // The frame's share is measured and added on top. If the viewport came out as 298 x 198, the
    // extra would be 2 x 2 and the view would end at 302 x 202.
    const QSize extra = view->size() - view->viewport()->size();
    view->resize(QSize(300, 200) + extra);
}

QString dataOf(ZAVCommonObject *object)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, true, errors, nullptr, QString(), nullptr);
    // An indent of -1 gives text without line breaks, so the tests can compare it as one string. A
    // view that adds nothing leaves just <DataIn/>.
    return doc.toString(-1);
}

} // namespace

// Registering Cell is what allows QList<Cell> to be a column of test data; Qt derives the list
// type from it.
Q_DECLARE_METATYPE(Cell)

class TestZAVLoadUnitView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contentFlags_data();
    void contentFlags();
    void colours_data();
    void colours();
    void unitSizes_data();
    void unitSizes();
    void headerChild_data();
    void headerChild();
    void geometryInAViewport();
    void cellsWithYUpAndDown_data();
    void cellsWithYUpAndDown();
    void overlappingCellsAndShadowedEdges();
    void pickWritesTheRowAndBlocksTheNext();
    void hostSelectionBlocksPicks();
    void readOnlyClickOpensThePopup();
    void lensOpensThePopupAndAClickOnTheCopyClosesIt();
    void textsAndPenColours();
    void quantityOnlyInACommaLocale();
    void hatchOnTheSelectedCell();
    void darkerRamp();
    void cellPictures();
    void bandTextDrawsAsThePainter_data();
    void bandTextDrawsAsThePainter();
    void keptPaintFollowsChanges_data();
    void keptPaintFollowsChanges();
    void hitTestsOverEveryPoint_data();
    void hitTestsOverEveryPoint();

private:
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    // Takes the position that logSize returned earlier, so a test sees only the lines written
    // after that moment.
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    std::unique_ptr<ScreenTest::LogReader> mLog;
    // Shared by the tests of this object and removed together with it.
    QTemporaryDir mDir;
};

void TestZAVLoadUnitView::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestZAVLoadUnitView::cleanupTestCase()
{
    mLog.reset();
}

void TestZAVLoadUnitView::contentFlags_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("flags");
    // The value is 0x1000000 plus 3; the quantity-only bit stays and the two low bits are dropped.
    QTest::newRow("quantity only clears the rest") << R"(contentConfig="0x1000003")" << 0x1000000;
    // Both high bits are set, and of the two only 0x2000000 remains.
    QTest::newRow("text only wins over quantity only") << R"(contentConfig="0x3000000")" << 0x2000000;
    QTest::newRow("showText with quantity only") << R"(contentConfig="0x1000000" showText="true")" << 0x1000000;
    QTest::newRow("nine hex digits are read in base 10: 0") << R"(contentConfig="0x123456789")" << 0;
    QTest::newRow("decimal") << R"(contentConfig="7")" << 7;
    QTest::newRow("no number") << R"(contentConfig="abc")" << 0;
    // Each attribute sets one of the two low bits, which together make 3.
    QTest::newRow("showPics and showText") << R"(showPics="1" showText="1")" << 3;
}

void TestZAVLoadUnitView::contentFlags()
{
    QFETCH(QString, attributes);
    QFETCH(int, flags);
    Screen screen;
    // The cell list is empty, since the flags come from the attributes alone.
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + attributes, {})));
    QCOMPARE(screen.find<ZAVLoadUnitView>(QStringLiteral("LU"))->getContentFlags(), flags);
}

void TestZAVLoadUnitView::colours_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QColor>("outer");
    QTest::addColumn<QColor>("inner");
    // The inner colour is darkened by a factor of 110 in every case, even when it is given
    // explicitly, as the row with both colours shows.
    QTest::newRow("defaults") << "" << QColor(Qt::white) << QColor(Qt::white).darker(110);
    QTest::newRow("outer alone gives the inner") << R"(borderColorOut="#808080")" << QColor("#808080")
                                                 << QColor("#808080").darker(110);
    QTest::newRow("both") << R"(borderColorOut="red" borderColorIn="blue")" << QColor(Qt::red)
                          << QColor(Qt::blue).darker(110);
    // An unknown name and an empty one are both treated as if the attribute were missing.
    QTest::newRow("invalid names keep the defaults") << R"(borderColorOut="nocolour" borderColorIn="")"
                                                     << QColor(Qt::white) << QColor(Qt::white).darker(110);
}

void TestZAVLoadUnitView::colours()
{
    QFETCH(QString, attributes);
    QFETCH(QColor, outer);
    QFETCH(QColor, inner);
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + attributes, {})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QCOMPARE(view->getOuterColor(), outer);
    QCOMPARE(view->getInnerColor(), inner);
}

void TestZAVLoadUnitView::unitSizes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("widthInt");
    QTest::addColumn<bool>("yUp");
    // The whole-number width is cut off, not rounded: 1200.7 gives 1200.
    QTest::newRow("numeric type: 1200.7") << R"(<LoadUnitView Name="LU" ft="4" sz="9" d="1" szx="1200.7" szy="5"/>)"
                                          << 1200.7 << 1200 << true;
    // Without ft the same text 1200.7 is not read as a number and both widths are 0. The stc
    // attribute turns the y axis downwards independently of that.
    QTest::newRow("no numeric type: 0") << R"(<LoadUnitView Name="LU" szx="1200.7" szy="5" stc="true"/>)" << 0.0 << 0
                                        << false;
}

void TestZAVLoadUnitView::unitSizes()
{
    QFETCH(QString, element);
    QFETCH(double, width);
    QFETCH(int, widthInt);
    QFETCH(bool, yUp);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay>%1</SubDisplay>").arg(element)));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QCOMPARE(view->getUnitWidth(), width);
    QCOMPARE(view->getUnitWidthInt(), widthInt);
    QCOMPARE(view->isYAxisUp(), yUp);
    // This element has no data container child. The getter then returns null, and collecting the
    // return data must cope with that and add nothing.
    QVERIFY(!view->getDataContainer());
    QCOMPARE(dataOf(view), QStringLiteral("<DataIn/>"));
}

void TestZAVLoadUnitView::headerChild_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("flags");
    // "0x21" is not taken as a number here, so the default 0x1001 stays. The text loses its outer
    // blanks.
    QTest::newRow("H with flags in hex keeps the flags")
        << R"(<H Text=" Pallet 4 " fontsize="14" flags="0x21"/>)" << "Pallet 4" << 14 << 0x1001;
    // Decimal 33 is 32 + 1 and ends up as 193, which is 128 + 64 + 1. T and fs are accepted in
    // place of Text and fontsize.
    QTest::newRow("HeaderText with flags 33") << R"(<HeaderText T="Top" fs="12" flags="33"/>)" << "Top" << 12 << 193;
    // With an empty text the font size and the flags are ignored as well; -1 stands for the base
    // size of 9 points.
    QTest::newRow("an empty text changes nothing") << R"(<H Text="" fontsize="30" flags="33"/>)" << "" << -1 << 0x1001;
    // The size 5000 is reduced to 400, and the text is still taken.
    QTest::newRow("a font size beyond the bound is cut") << R"(<H Text="Big" fontsize="5000"/>)" << "Big" << 400
                                                         << 0x1001;
}

void TestZAVLoadUnitView::headerChild()
{
    QFETCH(QString, child);
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(int, flags);
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSize(9);
    Screen screen;
    // The base font is set before the parse that creates the view, so the sizes below start from a
    // known 9 points.
    screen.settings.setBaseFont(base);
    QVERIFY(screen.parse(unitScreen(kUnit, {}, child)));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QCOMPARE(view->getHeaderText(), text);
    QCOMPARE(view->getHeaderFlags(), flags);
    QCOMPARE(view->font().pointSize(), pointSize < 0 ? 9 : pointSize);
}

void TestZAVLoadUnitView::geometryInAViewport()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit, {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    QCOMPARE(view->viewport()->size(), QSize(300, 200));
    // The expected box depends on the lens width, so that is pinned first: 300 less 24 for the
    // lens and 5 on either side leaves a width of 266.
    const int lens = GetDuravo()->createPixmap(QStringLiteral("lens.png"), QString()).width();
    QCOMPARE(lens, 24);
    const int headerHeight = view->headerRect().height();
    QVERIFY(headerHeight > 0);
    // The height of 190 is 200 less 5 above and below, and the header takes its part from the top.
    // QRect counts its last pixel as inside, hence the -1.
    const QRect box(QPoint(5, 5 + headerHeight), QPoint(5 + 266 - 1, 5 + 190 - 1));
    const QRect unit = view->loadUnitRect();
    QVERIFY(box.contains(unit));
    // 3:2 and centred in the box.
    QVERIFY(qAbs(unit.width() * 2 - unit.height() * 3) <= 3);
    // The unit is as large as the ratio allows: it fills the box in at least one direction.
    QVERIFY(unit.width() == box.width() || unit.height() == box.height());
    QVERIFY(qAbs(unit.center().x() - box.center().x()) <= 1);
    QVERIFY(qAbs(unit.center().y() - box.center().y()) <= 1);
    // The grid shares its bottom right corner with the unit and leaves at least 6 pixels free at
    // the left and at the top.
    const QRect grid = view->gridRect();
    QCOMPARE(grid.bottomRight(), unit.bottomRight());
    QVERIFY(grid.left() >= unit.left() + 6);
    QVERIFY(grid.top() >= unit.top() + 6);
    // The lens starts one pixel past the last grid column, level with the grid's top, so it does
    // not cover any part of the grid.
    QCOMPARE(view->lensRect(), QRect(QPoint(grid.right() + 1, grid.top()), QSize(24, 24)));
}

void TestZAVLoadUnitView::cellsWithYUpAndDown_data()
{
    QTest::addColumn<QString>("stc");
    QTest::addColumn<bool>("bottom");
    QTest::newRow("y up: the bottom-left quarter") << "" << true;
    QTest::newRow("stc: the top-left quarter") << R"(stc="true")" << false;
}

void TestZAVLoadUnitView::cellsWithYUpAndDown()
{
    QFETCH(QString, stc);
    QFETCH(bool, bottom);
    Screen screen;
    // The cell starts at 0/0 and covers a quarter in both rows; only the direction of the y axis
    // decides whether it appears at the bottom or at the top.
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + stc, {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const QRect grid = view->gridRect();
    const QRect cell = view->readCellGeometry(0);
    QCOMPARE(cell.left(), grid.left());
    // One pixel of tolerance covers the rounding of half a grid with an odd width or height.
    QVERIFY(qAbs(cell.width() - grid.width() / 2.0) <= 1);
    QVERIFY(qAbs(cell.height() - grid.height() / 2.0) <= 1);
    if (bottom)
        QVERIFY(qAbs(cell.bottom() - grid.bottom()) <= 1);
    else
        QCOMPARE(cell.top(), grid.top());
    // Column 4 is AUSW, the column that stands for the whole cell in the selection and in hit
    // tests.
    QCOMPARE(view->visualRect(view->model()->index(0, 4)), cell);
}

void TestZAVLoadUnitView::overlappingCellsAndShadowedEdges()
{
    Screen screen;
    // The cells share the area from 300 to 600 in x and from 200 to 400 in y.
    QVERIFY(screen.parse(unitScreen(kUnit, {{"0", "0", "600", "400"}, {"300", "200", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const QRect first = view->readCellGeometry(0);
    const QRect second = view->readCellGeometry(1);
    const QPoint shared = first.intersected(second).center();
    // Where cells overlap, the first one in row order answers.
    QCOMPARE(view->indexAt(shared).row(), 0);
    QCOMPARE(view->indexAt(shared).column(), 4);
    QVERIFY(!view->indexAt(QPoint(0, 0)).isValid());

    // The right edge of the first cell below the second one lies next to free space: the shadow
    // covers it, so the hit test finds the cell but no pick happens there.
    const QPoint edge(first.right(), first.bottom() - 2);
    // With y up, two pixels above the bottom is close to y 0 and well below y 200, where the
    // second cell begins.
    QCOMPARE(view->indexAt(edge).row(), 0);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // The signal is overloaded, so qOverload has to name the form that is watched.
    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QCOMPARE(requests.count(), 0);
    QVERIFY(!view->selectionModel()->hasSelection());
}

void TestZAVLoadUnitView::pickWritesTheRowAndBlocksTheNext()
{
    Screen screen;
    // The two cells are opposite quarters that touch only at one corner, so the centre of either
    // one is hit without doubt.
    QVERIFY(screen.parse(unitScreen(kUnit, {{"0", "0", "600", "400"}, {"600", "400", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // A display sent by another object before the pick carries nothing of the view.
    QCOMPARE(dataOf(view), QStringLiteral("<DataIn/>"));

    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    // The pick is written into the data container itself, and the return data below is taken from
    // there.
    QCOMPARE(view->getDataContainer()->getTextValueByFieldName(QStringLiteral("AUSW"), 1).toString(),
             QStringLiteral("1"));
    const QString data = dataOf(view);
    // The second model row is reported as record 2, since records count from 1.
    QVERIFY2(data.startsWith(QStringLiteral(R"(<DataIn><LU01><Record R="2">)")), qPrintable(data));
    QVERIFY2(data.contains(QStringLiteral("<AUSW>1</AUSW>")), qPrintable(data));
    QVERIFY2(data.contains(QStringLiteral("<LDXSTP>600</LDXSTP>")), qPrintable(data));
    // Only the picked row is sent, not the whole container.
    QCOMPARE(data.count(QStringLiteral("<Record")), 1);

    // The first pick still stands, so a click on another cell neither sends a request nor writes
    // to its row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(0).center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(view->getDataContainer()->getTextValueByFieldName(QStringLiteral("AUSW"), 0).toString(),
             QStringLiteral(" "));
}

void TestZAVLoadUnitView::hostSelectionBlocksPicks()
{
    Cell selected{"0", "0", "600", "400"};
    // The value differs from the "1" that a pick writes; the view takes this one as a selection
    // too.
    selected.ausw = QStringLiteral("X");
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit, {selected, {"600", "400", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    // The selection is in place right after the parse, before the view is shown or painted.
    QVERIFY(view->selectionModel()->isSelected(view->model()->index(0, 4)));
    QVERIFY(!view->selectionModel()->isSelected(view->model()->index(1, 4)));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
    // A selection that came with the data blocks a pick just as an earlier click does.
    QCOMPARE(requests.count(), 0);
}

void TestZAVLoadUnitView::readOnlyClickOpensThePopup()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( ro="1")"), {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    // Read only removes selection altogether, so the click on a cell is free to open the pop-up.
    QCOMPARE(view->selectionMode(), QAbstractItemView::NoSelection);
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    bool opened = false;
    // Queued before the click, so that it runs while the pop-up is open even if the click does not
    // return until the pop-up closes.
    QTimer::singleShot(0, view, [&]() {
        QDialog *popup = view->getPopup();
        opened = popup && popup->isVisible() && popup->windowTitle() == QLatin1String("Viskor");
        if (popup)
            QTest::keyClick(popup, Qt::Key_Space);
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(0).center());
    QVERIFY(opened);
    // The pop-up may go away only after further event handling, so the test waits for the pointer
    // to clear.
    ZAV_TRY_VERIFY(!view->getPopup());
    QVERIFY(!view->selectionModel()->hasSelection());
}

void TestZAVLoadUnitView::lensOpensThePopupAndAClickOnTheCopyClosesIt()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( showText="1")"), {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Captured by reference and set from the timer. Afterwards it is only tested for null and not
    // followed, because the copy disappears with its pop-up.
    ZAVLoadUnitView *copy = nullptr;
    QTimer::singleShot(0, view, [&]() {
        QDialog *popup = view->getPopup();
        if (!popup)
            return;
        copy = popup->findChild<ZAVLoadUnitView *>();
        // If no copy is found the dialog is rejected instead, so that the test ends with a failure
        // and does not hang.
        if (copy)
            QTest::mouseClick(copy->viewport(), Qt::LeftButton);
        else
            popup->reject();
    });
    // The lens opens the pop-up in a view that allows picks, where a click on a cell would select.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->lensRect().center());
    QVERIFY(copy);
    ZAV_TRY_VERIFY(!view->getPopup());
}

void TestZAVLoadUnitView::textsAndPenColours()
{
    Cell dark{"0", "0", "600", "400"};
    dark.colour = QStringLiteral("darkblue");
    dark.name = QStringLiteral("A1");
    dark.text = QStringLiteral("Screws");
    dark.quantity = QStringLiteral("12");
    Cell light{"600", "0", "600", "400"};
    light.colour = QStringLiteral("lightyellow");
    // This cell has neither text nor quantity, to show what the bands hold when parts are missing.
    light.name = QStringLiteral("A2");
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( showText="1")"), {dark, light})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const ZAVLoadUnitView::CellTexts texts = view->prepareCellTexts(view->cellShapes(nullptr, nullptr));
    // Name and text are joined by " - "; with the text missing the name stands alone, without a
    // dash.
    QCOMPARE(texts.textsB, (QStringList{"A1 - Screws", "A2"}));
    // The quantity band always ends in a blank, so an empty quantity gives a single blank.
    QCOMPARE(texts.textsA, (QStringList{"12 ", " "}));
    QCOMPARE(texts.flagsB, int(Qt::AlignLeft | Qt::TextWordWrap));
    // Both bands are drawn in the same font size.
    QCOMPARE(texts.sizeB, texts.sizeA);
    QCOMPARE(ZAVLoadUnitView::textColorFor(QColor("darkblue")), QColor(Qt::white));
    QCOMPARE(ZAVLoadUnitView::textColorFor(QColor("lightyellow")), QColor(Qt::black));
}

void TestZAVLoadUnitView::quantityOnlyInACommaLocale()
{
    TableTest::SystemLocale german(QStringLiteral("de_DE"));
    // Guards the test itself: without a comma as decimal point the expected "12,5" would say
    // nothing about the locale.
    QCOMPARE(QLocale::system().decimalPoint(), QLatin1Char(','));
    QList<Cell> cells;
    // The XML carries a decimal point in every case. Only positive numbers are shown: zero, a
    // negative number and a word all give an empty text.
    const QStringList quantities{"12.5", "12", "100", "0", "-3", "many"};
    for (int i = 0; i < quantities.size(); ++i) {
        // Six cells of 200 fill the width of 1200 exactly.
        Cell cell{QString::number(i * 200), "0", "200", "400"};
        cell.quantity = quantities.at(i);
        // The equals sign makes cellsXml write these attributes as they are. The field has three
        // decimals, yet 12.5 is shown as "12,5" without trailing zeros.
        cell.quantityType = QStringLiteral(R"(ft="4" d="3" ec="J")");
        cells << cell;
    }
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( contentConfig="0x1000000")"), cells)));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const ZAVLoadUnitView::CellTexts texts = view->prepareCellTexts(view->cellShapes(nullptr, nullptr));
    QCOMPARE(texts.textsB, (QStringList{"12,5", "12", "100", "", "", ""}));
    QCOMPARE(texts.flagsB, int(Qt::AlignHCenter | Qt::AlignVCenter));
}

void TestZAVLoadUnitView::hatchOnTheSelectedCell()
{
    Cell selected{"0", "0", "600", "400"};
    selected.colour = QStringLiteral("darkgreen");
    // Copied before the selection mark is set, so the two cells differ in that mark alone and any
    // difference in the images comes from it.
    Cell plain = selected;
    selected.ausw = QStringLiteral("1");
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
        Screen screen;
        QVERIFY(screen.parse(unitScreen(kUnit, {i == 0 ? plain : selected})));
        auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
        sizeViewport(view);
        // Both images are grabbed at the same viewport size, which makes them comparable pixel by
        // pixel.
        images[i] = view->viewport()->grab().toImage();
        if (i == 1) {
            // The hatch lies inside the cell only.
            const QRect cell = view->readCellGeometry(0).adjusted(8, 8, -8, -8);
            // The inset cell ends 8 pixels inside the real edge, so 20 pixels further right is 12
            // pixels beyond it and clear of the cell.
            const QRect outside(QPoint(cell.right() + 20, cell.top()), QSize(20, 20));
            QVERIFY(images[0].copy(cell) != images[1].copy(cell));
            QCOMPARE(images[0].copy(outside), images[1].copy(outside));
        }
    }
}

void TestZAVLoadUnitView::darkerRamp()
{
    // The bounds are given as 200 and 100, but the ramp runs upwards from the smaller one. Five
    // colours over a span of 100 make steps of 25.
    const QList<QColor> ramp = ZAVLoadUnitView::darkerRamp(QColor("#a6a6a6"), 200, 100, 5);
    const QColor base("#a6a6a6");
    QCOMPARE(ramp, (QList<QColor>{base.darker(100), base.darker(125), base.darker(150), base.darker(175),
                                  base.darker(200)}));
    // A count of zero gives an empty list; a step size could not be worked out for it.
    QVERIFY(ZAVLoadUnitView::darkerRamp(base, 100, 200, 0).isEmpty());
}

void TestZAVLoadUnitView::cellPictures()
{
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/cells/blue.png"), 200, pngBytes(Qt::blue));
    // The answer has status 200 but is no image, so this cell fails when the bytes are decoded and
    // not during the transfer.
    server.setAnswer(QStringLiteral("/cells/broken.png"), 200, "not a picture");
    ZAVConfig config(mDir.filePath(QStringLiteral("Global_CFG.xml")));
    // Host and port are those of the loopback server, the same ones the picture addresses below
    // use.
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web")), &config));

    Cell inline_{"0", "0", "200", "200"};
    inline_.picture = QString::fromLatin1(pngBytes(Qt::red).toBase64());
    // Base64 ends in an equals sign only when the byte count is not a multiple of three. One is
    // appended otherwise, so the inline value ends in it in any case.
    QVERIFY(inline_.picture.endsWith(QLatin1Char('=')) || (inline_.picture += QStringLiteral("=")).size());
    Cell named{"200", "0", "200", "200"};
    named.picture = QStringLiteral(":/IMAGES/lens.png");
    Cell byUrl{"400", "0", "200", "200"};
    byUrl.picture = server.baseUrl() + QStringLiteral("/cells/blue.png");
    // Two cells with the same address: each must get the picture.
    Cell sameUrl = byUrl;
    sameUrl.x = QStringLiteral("600");
    Cell failing{"800", "0", "200", "200"};
    failing.picture = server.baseUrl() + QStringLiteral("/cells/broken.png");
    Cell refused{"1000", "0", "200", "200"};
    // A plain file path is refused: the cell stays without a picture and the log names the view.
    refused.picture = QStringLiteral("/etc/passwd");

    // Taken before the parse, because the refusal may be logged while the screen is being built.
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(
        unitScreen(kUnit + QStringLiteral(R"( showPics="1")"), {inline_, named, byUrl, sameUrl, failing, refused})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    // Two of the addresses still have to be fetched, which needs the event loop, so the pictures
    // cannot be complete right after the parse.
    QVERIFY(!view->arePicturesReady());
    ZAV_TRY_VERIFY(view->arePicturesReady());
    const QList<QPixmap> pictures = view->getCellPictures();
    // The list has one entry per row. Failed and refused pictures stay in it as null pixmaps,
    // which keeps positions and rows in step.
    QCOMPARE(pictures.size(), 6);
    QCOMPARE(pictures.at(0).toImage().pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(pictures.at(1).size(), QSize(24, 24));
    QCOMPARE(pictures.at(2).toImage().pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(pictures.at(3).toImage().pixelColor(1, 1), QColor(Qt::blue));
    QVERIFY(pictures.at(4).isNull());
    QVERIFY(pictures.at(5).isNull());
    const QString log = logSince(logStart);
    QVERIFY2(log.contains(QStringLiteral("LoadUnitView unable to load image : ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Picture refused for LU")), qPrintable(log));
}

void TestZAVLoadUnitView::bandTextDrawsAsThePainter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("direction");
    // Tells whether the band keeps a finished layout. Where it is false the band leaves the work
    // to the painter, and the picture must match all the same.
    QTest::addColumn<bool>("laidOut");
    const int left = Qt::AlignLeft;
    const int wrap = Qt::AlignLeft | Qt::TextWordWrap;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const int ltr = Qt::LeftToRight;
    QTest::newRow("one line that fits") << "C12 - Article 84" << left << QSize(160, 20) << ltr << true;
    // Quantity texts end in a blank like this one, so it must not shift or cut the line.
    QTest::newRow("a trailing space") << "12 " << left << QSize(60, 14) << ltr << true;
    QTest::newRow("wrapped over three lines") << "Screws and bolts of every size" << wrap << QSize(70, 60) << ltr
                                              << true;
    QTest::newRow("wrapped, cut and clipped at the bottom")
        << "Screws and bolts of every size" << wrap << QSize(70, 18) << ltr << true;
    QTest::newRow("one line too wide, clipped at the right") << "Article 4711 on pallet 3" << left << QSize(40, 20)
                                                            << ltr << true;
    QTest::newRow("line feed, carriage return and tab") << "A1\nB2\rC3\tD4" << wrap << QSize(80, 60) << ltr << true;
    QTest::newRow("line feed without wrapping") << "first\nsecond" << left << QSize(80, 60) << ltr << true;
    QTest::newRow("an ampersand stays") << "A & B" << left << QSize(80, 20) << ltr << true;
    // The box has odd sides, so centring has to deal with half pixels in the same way as the
    // painter.
    QTest::newRow("centred") << "12,5" << centred << QSize(81, 41) << ltr << true;
    QTest::newRow("centred with trailing spaces") << "12,5   " << centred << QSize(81, 41) << ltr << true;
    QTest::newRow("centred and wrapped") << "Screws and bolts" << (centred | Qt::TextWordWrap) << QSize(51, 61) << ltr
                                         << true;
    QTest::newRow("centred, taller than the box") << "Screws and bolts" << (centred | Qt::TextWordWrap)
                                                  << QSize(45, 9) << ltr << true;
    QTest::newRow("a box without width") << "12" << wrap << QSize(0, 20) << ltr << true;
    // There is nothing to lay out, and both ways must leave the background untouched.
    QTest::newRow("empty") << "" << left << QSize(60, 20) << ltr << false;
    // The character 0x9c separates variants of different length, from which the painter chooses by
    // the available width; the band does not do that itself.
    QTest::newRow("length variants: drawn by the painter")
        << QStringLiteral("Long variant%1Short").arg(QChar(ushort(0x9c))) << left << QSize(50, 20) << ltr << false;
    QTest::newRow("right aligned: drawn by the painter") << "12" << int(Qt::AlignRight) << QSize(60, 20) << ltr
                                                         << false;
    QTest::newRow("automatic direction (as widgets paint), left to right")
        << "C12 - Article 84" << wrap << QSize(60, 40) << int(Qt::LayoutDirectionAuto) << true;
    QTest::newRow("automatic direction, a right-to-left script")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12 \u05E2\u05D5\u05D3") << wrap << QSize(50, 40)
        << int(Qt::LayoutDirectionAuto) << true;
    QTest::newRow("automatic direction, right-to-left script centred")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12") << centred << QSize(90, 30) << int(Qt::LayoutDirectionAuto)
        << true;
    QTest::newRow("right to left: drawn by the painter") << "C12 - Article 84" << wrap << QSize(60, 40)
                                                         << int(Qt::RightToLeft) << false;
}

void TestZAVLoadUnitView::bandTextDrawsAsThePainter()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QSize, size);
    QFETCH(int, direction);
    QFETCH(bool, laidOut);
    // Fonts as the view's bands get them: a fitted point size on the widget's font.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(1);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Two sizes, since line breaks and clipping fall in different places with each.
    for (int points : {7, 11}) {
        font.setPointSize(points);
        const QRect box(QPoint(9, 7), size);
        QPixmap images[2];
        bool kept = false;
        // The first image is drawn by drawText as the reference, the second by the band.
        for (int i = 0; i < 2; ++i) {
            // The box starts at 9/7 in an image 30 pixels larger each way, which leaves 21 pixels
            // at the right and 23 below. Text running out of the box therefore shows up in the
            // comparison.
            images[i] = QPixmap(size + QSize(30, 30));
            images[i].fill(QColor(40, 90, 160));
            QPainter painter(&images[i]);
            painter.setLayoutDirection(Qt::LayoutDirection(direction));
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            painter.setPen(Qt::white);
            if (i == 0) {
                painter.setFont(font);
                painter.drawText(box, flags, text);
                continue;
            }
            // The painter adapts a font to its device when it is set. The adapted font is read
            // back, and restoring the painter afterwards means that the band cannot profit from a
            // font left behind.
            painter.save();
            painter.setFont(font);
            const QFont deviceFont = painter.font();
            painter.restore();
            ZAVLoadUnitView::BandText band;
            // The layout is prepared with the painter's direction, which decides the side where
            // lines start and whether the band lays the text out at all.
            band.prepare(text, font, deviceFont, box, flags, painter.layoutDirection());
            kept = band.isLaidOut();
            // Drawn with the painter's own font left as it is: the band brings its font.
            band.draw(&painter);
        }
        QCOMPARE(kept, laidOut);
        QVERIFY2(images[0].toImage() == images[1].toImage(), qPrintable(QStringLiteral("%1 points").arg(points)));
    }
}

void TestZAVLoadUnitView::keptPaintFollowsChanges_data()
{
    // Either the name of the field to be changed or one of the words font, size and pick.
    QTest::addColumn<QString>("change");
    QTest::newRow("the colour of a cell") << "BC";
    QTest::newRow("the name of a cell") << "LDCELL";
    QTest::newRow("the quantity of a cell") << "BMEN";
    QTest::newRow("the place of a cell") << "LDXSTP";
    QTest::newRow("the font") << "font";
    QTest::newRow("the size") << "size";
    QTest::newRow("a pick") << "pick";
}

void TestZAVLoadUnitView::keptPaintFollowsChanges()
{
    QFETCH(QString, change);
    QList<Cell> cells;
    // The last name is not a valid colour, so a cell without a usable colour is painted as well.
    const QStringList colours{"darkblue", "lightyellow", "#40a060", "nocolour"};
    for (int i = 0; i < 4; ++i) {
        // The four cells tile the unit in two columns and two rows; the fourth one, for example,
        // starts at 600/400.
        Cell cell{QString::number((i % 2) * 600), QString::number((i / 2) * 400), "600", "400"};
        cell.colour = colours.at(i);
        cell.name = QStringLiteral("A%1").arg(i + 1);
        cell.text = QStringLiteral("Screws and bolts %1").arg(i);
        cell.quantity = QString::number(12 + i);
        cells << cell;
    }
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( showText="1")"), cells)));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    ZAVDataContainer *data = view->getDataContainer();
    // This first paint fills the kept state that the change below has to make out of date.
    const QImage before = view->viewport()->grab().toImage();

    // Edits the second row through the model, so the view learns of the change only by the model's
    // signals.
    auto write = [data](const QString &field, const QString &value) {
        QVERIFY(data->setData(data->index(1, data->mapFieldNameToColumnIndex(field, 1)), value, Qt::EditRole));
    };
    if (change == QLatin1String("BC"))
        write(change, QStringLiteral("darkred"));
    else if (change == QLatin1String("LDCELL"))
        write(change, QStringLiteral("Z9"));
    else if (change == QLatin1String("BMEN"))
        write(change, QStringLiteral("777"));
    else if (change == QLatin1String("LDXSTP"))
        write(change, QStringLiteral("500"));
    else if (change == QLatin1String("font")) {
        QFont font = view->font();
        // Bold on top of five more points changes the text widths clearly, so a layout kept from
        // the old font would be visible.
        font.setPointSize(font.pointSize() + 5);
        font.setBold(true);
        view->setFont(font);
    } else if (change == QLatin1String("size")) {
        view->resize(view->size() + QSize(60, 40));
    } else {
        // The click lands on the same cell that the field changes use and must lead to a
        // selection, or there would be no hatch to compare.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
        QVERIFY(view->selectionModel()->hasSelection());
    }
    // Grabbed before anything is invalidated by hand: the view has to have noticed the change
    // itself.
    const QImage kept = view->viewport()->grab().toImage();
    // Drops the kept shapes, so the next paint is worked out anew and serves as the reference.
    view->invalidateShapes();
    const QImage fresh = view->viewport()->grab().toImage();
    // Without a visible change the equality on the next line would hold even for a paint that
    // never updates.
    QVERIFY(kept != before);
    QVERIFY(kept == fresh);
}

void TestZAVLoadUnitView::hitTestsOverEveryPoint_data()
{
    QTest::addColumn<QList<Cell>>("cells");
    QTest::addColumn<QString>("attributes");
    Cell withoutSelection{"0", "0", "700", "500"};
    // A null text leaves the AUSW field out of this row altogether, unlike the blank that other
    // cells carry.
    withoutSelection.ausw = QString();
    QTest::newRow("overlapping cells") << QList<Cell>{{"0", "0", "700", "500"}, {"500", "300", "700", "500"}}
                                       << QString();
    // The cells leave strips 20 units wide, for example from 390 to 410, where no cell may answer.
    QTest::newRow("gaps between cells") << QList<Cell>{{"0", "0", "390", "390"}, {"410", "0", "390", "390"},
                                                       {"0", "410", "390", "390"}, {"800", "410", "400", "390"}}
                                        << QString();
    // The small cell comes first in row order and must win inside its area; the large one answers
    // everywhere else.
    QTest::newRow("a cell inside another") << QList<Cell>{{"100", "100", "200", "200"}, {"0", "0", "1200", "800"}}
                                           << QString();
    // The upper cell has no column to answer with, so a point in it gives an invalid index and is
    // not passed on to the cell beneath.
    QTest::newRow("a cell without selection field over another")
        << QList<Cell>{withoutSelection, {"0", "0", "1200", "800"}} << QString();
    // Two cells reach past opposite corners of the unit, one has no extent at all and one has a
    // height but no width.
    QTest::newRow("cells beyond the grid and without size")
        << QList<Cell>{{"-300", "-200", "600", "400"}, {"1000", "600", "600", "400"}, {"500", "500", "0", "0"},
                       {"200", "200", "0", "300"}}
        << QString();
    QList<Cell> many;
    // The offset i % 3 breaks the regular grid and gives both gaps and overlaps: cell 2 runs from
    // 302 to 451 while cell 3 starts at 450. A height of 161 at a pitch of 160 makes neighbouring
    // rows overlap by one unit.
    for (int i = 0; i < 40; ++i)
        many << Cell{QString::number((i % 8) * 150 + (i % 3)), QString::number((i / 8) * 160), "149", "161"};
    QTest::newRow("forty cells, y up") << many << QString();
    QTest::newRow("forty cells, y down") << many << QStringLiteral(R"(stc="true")");
    QTest::newRow("read only: the cursor only over the lens") << many << QStringLiteral(R"(ro="1")");
}

void TestZAVLoadUnitView::hitTestsOverEveryPoint()
{
    QFETCH(QList<Cell>, cells);
    QFETCH(QString, attributes);
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + attributes, cells)));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    ZAVDataContainer *data = view->getDataContainer();
    // Shapes and rectangles are fetched once before the loop, so the expected values do not depend
    // on anything the mouse moves may change in the view.
    const QList<QPainterPath> shapes = view->cellShapes(nullptr, nullptr);
    QCOMPARE(shapes.size(), cells.size());
    QVector<QRect> rects;
    for (int row = 0; row < cells.size(); ++row)
        rects << view->readCellGeometry(row);
    const QRect lens = view->lensRect();
    // Without selection a cell cannot be picked, so only the lens may then show the hand.
    const bool picks = view->selectionMode() != QAbstractItemView::NoSelection;
    int hands = 0;
    // The loop covers all 60000 points of the 300 x 200 viewport that sizeViewport has set up.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            const QPoint point(x, y);
            // The first cell in row order whose rectangle holds the point answers.
            QModelIndex expected;
            for (int row = 0; row < rects.size(); ++row) {
                if (rects.at(row).contains(point)) {
                    // The column is looked up per row, because a row without the field has no such
                    // column; the result is then an invalid index although the rectangle was hit.
                    const int column = data->mapFieldNameToColumnIndex(QStringLiteral("AUSW"), row);
                    expected = column < 0 ? QModelIndex() : data->index(row, column);
                    break;
                }
            }
            const QModelIndex found = view->indexAt(point);
            QVERIFY2(found == expected, qPrintable(QStringLiteral("indexAt(%1, %2): row %3, expected %4")
                                                       .arg(x)
                                                       .arg(y)
                                                       .arg(found.row())
                                                       .arg(expected.row())));

            // The hand over any cell's (shadowed) shape and over the lens.
            bool overShape = false;
            for (const QPainterPath &shape : shapes) {
                // The bounding rectangle is a cheap test made first. A path lies entirely within
                // it, so the result stays the same while most of the costly path tests are
                // avoided.
                if (!overShape && shape.boundingRect().contains(QPointF(point)))
                    overShape = shape.contains(QPointF(point));
            }
            const Qt::CursorShape cursor =
                (picks && overShape) || lens.contains(point) ? Qt::PointingHandCursor : Qt::ArrowCursor;
            // Adds one for each point where the hand is expected.
            hands += cursor == Qt::PointingHandCursor;
            // The event is sent straight to the viewport with no button pressed, so the test needs
            // no real pointer.
            QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QVERIFY2(view->cursor().shape() == cursor,
                     qPrintable(QStringLiteral("cursor at (%1, %2): %3").arg(x).arg(y).arg(view->cursor().shape())));
        }
    }
    // Makes sure that the hand was expected somewhere, at least over the lens; a run that expects
    // the arrow throughout would prove little.
    QVERIFY(hands > 0);
    // Moves leave the cell rectangles as they are.
    QCOMPARE(view->visualRect(data->index(1, 4)), view->readCellGeometry(1));
}

QTEST_MAIN(TestZAVLoadUnitView)
#include "tst_zavloadunitview.moc"
