// The load-unit view from screen XML: its attributes and header child, the geometry of the unit,
// grid and cells in a 300 x 200 viewport with y up and down, hit tests with overlapping cells and
// a shadowed edge, the pick with its return data and the blocked second pick, the texts and pen
// colours a paint prepares (quantity-only in a comma locale), the hatch on a grabbed image, cell
// pictures inline, by name and by URL with one failing, and the pop-up.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "loopbackhttpserver.h"
#include "systemlocale_testsupport.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavloadunitview.h"

#include <QBuffer>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

QT_WARNING_DISABLE_DEPRECATED

using namespace WidgetTest;

namespace {

struct Cell
{
    QString x, y, w, h;
    QString ausw = QStringLiteral(" ");
    QString colour;
    QString name;
    QString text;
    QString quantity;
    QString picture;
    QString quantityType = QStringLiteral("8");
};

QString cellsXml(const QList<Cell> &cells)
{
    QString items;
    int row = 0;
    for (const Cell &cell : cells) {
        ++row;
        int column = 0;
        auto item = [&](const QString &field, const QString &value, const QString &type) {
            if (value.isNull())
                return;
            ++column;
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
    return QStringLiteral(R"(<DataContainer Name="CELLS" fmt="LU01" cols="10" rows="%1">%2</DataContainer>)")
        .arg(cells.size())
        .arg(items);
}

QString unitScreen(const QString &attributes, const QList<Cell> &cells, const QString &children = QString())
{
    return QStringLiteral(R"(<SubDisplay><LoadUnitView Name="LU" ft="4" sz="9" d="1" %1>%2%3</LoadUnitView>)"
                          R"(</SubDisplay>)")
        .arg(attributes, children, cellsXml(cells));
}

const QString kUnit = QStringLiteral(R"(szx="1200" szy="800")");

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
    view->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    view->resize(300, 200);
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
    return doc.toString(-1);
}

} // namespace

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

private:
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    std::unique_ptr<ScreenTest::LogReader> mLog;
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
    QTest::newRow("quantity only clears the rest") << R"(contentConfig="0x1000003")" << 0x1000000;
    QTest::newRow("text only wins over quantity only") << R"(contentConfig="0x3000000")" << 0x2000000;
    QTest::newRow("showText with quantity only") << R"(contentConfig="0x1000000" showText="true")" << 0x1000000;
    QTest::newRow("nine hex digits are read in base 10: 0") << R"(contentConfig="0x123456789")" << 0;
    QTest::newRow("decimal") << R"(contentConfig="7")" << 7;
    QTest::newRow("no number") << R"(contentConfig="abc")" << 0;
    QTest::newRow("showPics and showText") << R"(showPics="1" showText="1")" << 3;
}

void TestZAVLoadUnitView::contentFlags()
{
    QFETCH(QString, attributes);
    QFETCH(int, flags);
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + attributes, {})));
    QCOMPARE(screen.find<ZAVLoadUnitView>(QStringLiteral("LU"))->getContentFlags(), flags);
}

void TestZAVLoadUnitView::colours_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QColor>("outer");
    QTest::addColumn<QColor>("inner");
    QTest::newRow("defaults") << "" << QColor(Qt::white) << QColor(Qt::white).darker(110);
    QTest::newRow("outer alone gives the inner") << R"(borderColorOut="#808080")" << QColor("#808080")
                                                 << QColor("#808080").darker(110);
    QTest::newRow("both") << R"(borderColorOut="red" borderColorIn="blue")" << QColor(Qt::red)
                          << QColor(Qt::blue).darker(110);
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
    QTest::newRow("numeric type: 1200.7") << R"(<LoadUnitView Name="LU" ft="4" sz="9" d="1" szx="1200.7" szy="5"/>)"
                                          << 1200.7 << 1200 << true;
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
    QVERIFY(!view->getDataContainer());
    QCOMPARE(dataOf(view), QStringLiteral("<DataIn/>"));
}

void TestZAVLoadUnitView::headerChild_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("flags");
    QTest::newRow("H with flags in hex keeps the flags")
        << R"(<H Text=" Pallet 4 " fontsize="14" flags="0x21"/>)" << "Pallet 4" << 14 << 0x1001;
    QTest::newRow("HeaderText with flags 33") << R"(<HeaderText T="Top" fs="12" flags="33"/>)" << "Top" << 12 << 193;
    QTest::newRow("an empty text changes nothing") << R"(<H Text="" fontsize="30" flags="33"/>)" << "" << -1 << 0x1001;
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
    const int lens = GetDuravo()->createPixmap(QStringLiteral("lens.png"), QString()).width();
    QCOMPARE(lens, 24);
    const int headerHeight = view->headerRect().height();
    QVERIFY(headerHeight > 0);
    const QRect box(QPoint(5, 5 + headerHeight), QPoint(5 + 266 - 1, 5 + 190 - 1));
    const QRect unit = view->loadUnitRect();
    QVERIFY(box.contains(unit));
    // 3:2 and centred in the box.
    QVERIFY(qAbs(unit.width() * 2 - unit.height() * 3) <= 3);
    QVERIFY(unit.width() == box.width() || unit.height() == box.height());
    QVERIFY(qAbs(unit.center().x() - box.center().x()) <= 1);
    QVERIFY(qAbs(unit.center().y() - box.center().y()) <= 1);
    const QRect grid = view->gridRect();
    QCOMPARE(grid.bottomRight(), unit.bottomRight());
    QVERIFY(grid.left() >= unit.left() + 6);
    QVERIFY(grid.top() >= unit.top() + 6);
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
    QVERIFY(screen.parse(unitScreen(kUnit + QLatin1Char(' ') + stc, {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const QRect grid = view->gridRect();
    const QRect cell = view->readCellGeometry(0);
    QCOMPARE(cell.left(), grid.left());
    QVERIFY(qAbs(cell.width() - grid.width() / 2.0) <= 1);
    QVERIFY(qAbs(cell.height() - grid.height() / 2.0) <= 1);
    if (bottom)
        QVERIFY(qAbs(cell.bottom() - grid.bottom()) <= 1);
    else
        QCOMPARE(cell.top(), grid.top());
    QCOMPARE(view->visualRect(view->model()->index(0, 4)), cell);
}

void TestZAVLoadUnitView::overlappingCellsAndShadowedEdges()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit, {{"0", "0", "600", "400"}, {"300", "200", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const QRect first = view->readCellGeometry(0);
    const QRect second = view->readCellGeometry(1);
    const QPoint shared = first.intersected(second).center();
    QCOMPARE(view->indexAt(shared).row(), 0);
    QCOMPARE(view->indexAt(shared).column(), 4);
    QVERIFY(!view->indexAt(QPoint(0, 0)).isValid());

    // The right edge of the first cell below the second one lies next to free space: the shadow
    // covers it, so the hit test finds the cell but no pick happens there.
    const QPoint edge(first.right(), first.bottom() - 2);
    QCOMPARE(view->indexAt(edge).row(), 0);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget()));
    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    QCOMPARE(requests.count(), 0);
    QVERIFY(!view->selectionModel()->hasSelection());
}

void TestZAVLoadUnitView::pickWritesTheRowAndBlocksTheNext()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit, {{"0", "0", "600", "400"}, {"600", "400", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget()));
    // A display sent by another object before the pick carries nothing of the view.
    QCOMPARE(dataOf(view), QStringLiteral("<DataIn/>"));

    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    QCOMPARE(view->getDataContainer()->getTextValueByFieldName(QStringLiteral("AUSW"), 1).toString(),
             QStringLiteral("1"));
    const QString data = dataOf(view);
    QVERIFY2(data.startsWith(QStringLiteral(R"(<DataIn><LU01><Record R="2">)")), qPrintable(data));
    QVERIFY2(data.contains(QStringLiteral("<AUSW>1</AUSW>")), qPrintable(data));
    QVERIFY2(data.contains(QStringLiteral("<LDXSTP>600</LDXSTP>")), qPrintable(data));
    QCOMPARE(data.count(QStringLiteral("<Record")), 1);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(0).center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(view->getDataContainer()->getTextValueByFieldName(QStringLiteral("AUSW"), 0).toString(),
             QStringLiteral(" "));
}

void TestZAVLoadUnitView::hostSelectionBlocksPicks()
{
    Cell selected{"0", "0", "600", "400"};
    selected.ausw = QStringLiteral("X");
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit, {selected, {"600", "400", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QVERIFY(view->selectionModel()->isSelected(view->model()->index(0, 4)));
    QVERIFY(!view->selectionModel()->isSelected(view->model()->index(1, 4)));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget()));
    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
    QCOMPARE(requests.count(), 0);
}

void TestZAVLoadUnitView::readOnlyClickOpensThePopup()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( ro="1")"), {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QCOMPARE(view->selectionMode(), QAbstractItemView::NoSelection);
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget()));
    bool opened = false;
    QTimer::singleShot(0, view, [&]() {
        QDialog *popup = view->getPopup();
        opened = popup && popup->isVisible() && popup->windowTitle() == QLatin1String("Viskor");
        if (popup)
            QTest::keyClick(popup, Qt::Key_Space);
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(0).center());
    QVERIFY(opened);
    QTRY_VERIFY(!view->getPopup());
    QVERIFY(!view->selectionModel()->hasSelection());
}

void TestZAVLoadUnitView::lensOpensThePopupAndAClickOnTheCopyClosesIt()
{
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( showText="1")"), {{"0", "0", "600", "400"}})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget()));
    ZAVLoadUnitView *copy = nullptr;
    QTimer::singleShot(0, view, [&]() {
        QDialog *popup = view->getPopup();
        if (!popup)
            return;
        copy = popup->findChild<ZAVLoadUnitView *>();
        if (copy)
            QTest::mouseClick(copy->viewport(), Qt::LeftButton);
        else
            popup->reject();
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->lensRect().center());
    QVERIFY(copy);
    QTRY_VERIFY(!view->getPopup());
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
    light.name = QStringLiteral("A2");
    Screen screen;
    QVERIFY(screen.parse(unitScreen(kUnit + QStringLiteral(R"( showText="1")"), {dark, light})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    sizeViewport(view);
    const ZAVLoadUnitView::CellTexts texts = view->prepareCellTexts(view->cellShapes(nullptr, nullptr));
    QCOMPARE(texts.textsB, (QStringList{"A1 - Screws", "A2"}));
    QCOMPARE(texts.textsA, (QStringList{"12 ", " "}));
    QCOMPARE(texts.flagsB, int(Qt::AlignLeft | Qt::TextWordWrap));
    QCOMPARE(texts.sizeB, texts.sizeA);
    QCOMPARE(ZAVLoadUnitView::textColorFor(QColor("darkblue")), QColor(Qt::white));
    QCOMPARE(ZAVLoadUnitView::textColorFor(QColor("lightyellow")), QColor(Qt::black));
}

void TestZAVLoadUnitView::quantityOnlyInACommaLocale()
{
    TableTest::SystemLocale german(QStringLiteral("de_DE"));
    QCOMPARE(QLocale::system().decimalPoint(), QLatin1Char(','));
    QList<Cell> cells;
    const QStringList quantities{"12.5", "12", "100", "0", "-3", "many"};
    for (int i = 0; i < quantities.size(); ++i) {
        Cell cell{QString::number(i * 200), "0", "200", "400"};
        cell.quantity = quantities.at(i);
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
    Cell plain = selected;
    selected.ausw = QStringLiteral("1");
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
        Screen screen;
        QVERIFY(screen.parse(unitScreen(kUnit, {i == 0 ? plain : selected})));
        auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
        sizeViewport(view);
        images[i] = view->viewport()->grab().toImage();
        if (i == 1) {
            // The hatch lies inside the cell only.
            const QRect cell = view->readCellGeometry(0).adjusted(8, 8, -8, -8);
            const QRect outside(QPoint(cell.right() + 20, cell.top()), QSize(20, 20));
            QVERIFY(images[0].copy(cell) != images[1].copy(cell));
            QCOMPARE(images[0].copy(outside), images[1].copy(outside));
        }
    }
}

void TestZAVLoadUnitView::darkerRamp()
{
    const QList<QColor> ramp = ZAVLoadUnitView::darkerRamp(QColor("#a6a6a6"), 200, 100, 5);
    const QColor base("#a6a6a6");
    QCOMPARE(ramp, (QList<QColor>{base.darker(100), base.darker(125), base.darker(150), base.darker(175),
                                  base.darker(200)}));
    QVERIFY(ZAVLoadUnitView::darkerRamp(base, 100, 200, 0).isEmpty());
}

void TestZAVLoadUnitView::cellPictures()
{
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/cells/blue.png"), 200, pngBytes(Qt::blue));
    server.setAnswer(QStringLiteral("/cells/broken.png"), 200, "not a picture");
    ZAVConfig config(mDir.filePath(QStringLiteral("Global_CFG.xml")));
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web")), &config));

    Cell inline_{"0", "0", "200", "200"};
    inline_.picture = QString::fromLatin1(pngBytes(Qt::red).toBase64());
    QVERIFY(inline_.picture.endsWith(QLatin1Char('=')) || (inline_.picture += QStringLiteral("=")).size());
    Cell named{"200", "0", "200", "200"};
    named.picture = QStringLiteral(":/IMAGES/lens.png");
    Cell byUrl{"400", "0", "200", "200"};
    byUrl.picture = server.baseUrl() + QStringLiteral("/cells/blue.png");
    Cell sameUrl = byUrl;
    sameUrl.x = QStringLiteral("600");
    Cell failing{"800", "0", "200", "200"};
    failing.picture = server.baseUrl() + QStringLiteral("/cells/broken.png");
    Cell refused{"1000", "0", "200", "200"};
    refused.picture = QStringLiteral("/etc/passwd");

    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(
        unitScreen(kUnit + QStringLiteral(R"( showPics="1")"), {inline_, named, byUrl, sameUrl, failing, refused})));
    auto *view = screen.find<ZAVLoadUnitView>(QStringLiteral("LU"));
    QVERIFY(!view->arePicturesReady());
    QTRY_VERIFY_WITH_TIMEOUT(view->arePicturesReady(), 20000);
    const QList<QPixmap> pictures = view->getCellPictures();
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

QTEST_MAIN(TestZAVLoadUnitView)
#include "tst_zavloadunitview.moc"
