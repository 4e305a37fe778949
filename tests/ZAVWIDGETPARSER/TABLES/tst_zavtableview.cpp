// The host list on screen: the table element's own attributes with the settings behind them,
// further blocks of rows, the bound on announced sizes and the frame the creator makes.

#include "widgettestsupport.h"

#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavitemroles.h"
#include "zavdatamodel.h"
#include "zavdatavariable.h"
#include "zavproxymodel.h"
#include "zavtableframe.h"
#include "zavtableview.h"

#include "duravo.h"
#include "zavdatadelegate.h"
#include "zavfiledownloaderinterface.h"
#include "zavfrozentableview.h"
#include "tableprofile.h"
#include "zavobject.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QDomDocument>
#include <QHeaderView>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QXmlAttributes>
#include <QtTest>

#include <memory>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

using Settings = QMap<QString, QString>;

// The table of a parsed screen; it carries the element's name, its frame stands in the display.
ZAVTableView *tableOf(const Screen &screen)
{
    // The lookup goes by object name through the whole widget tree, so the markup of a test has to
    // name its table "T" to be found. The result is null when the screen has no root or holds no
    // table of that name, which is why a test checks the pointer before using it.
    return screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

// Stands in for the XML reader when a test calls applyXMLAttributes by itself, as a further block
// of rows would. QMap hands its entries out sorted by key, so the attributes arrive in name order
// and not in the order written in the test, and a name can occur once at most. The namespace stays
// empty and the local name repeats the qualified one.
QXmlAttributes xmlAttributes(const QMap<QString, QString> &values)
{
    QXmlAttributes attributes;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        attributes.append(it.key(), QString(), it.key(), it.value());
    return attributes;
}

// Answers nothing by itself: the test sends the answers. One request text keeps its id, as the
// process's downloader does.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    // Requests by file name and requests by web address get different key prefixes, so the same
    // text asked for in both ways yields two ids. The prefix also lets a test tell from ids which
    // of the two ways the table chose.
    QUuid requestFileWithFileDownloader(const RequestType &type, QString request, QString) override
    {
        return idFor(QStringLiteral("file:") + request, type);
    }
    // The session and cache arguments do not enter the key: two web requests that differ in
    // nothing else share one id.
    QUuid requestFileWithWebAccess(const RequestType &type, const QString &request, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        return idFor(QStringLiteral("web:") + request, type);
    }
    // Notes the type at every call but makes an id only for a new key. The length of types
    // therefore counts requests, while the size of ids counts different pictures: two cells asking
    // for the same file add two types and one id.
    QUuid idFor(const QString &key, RequestType type)
    {
        types << type;
        if (!ids.contains(key))
            ids.insert(key, QUuid::createUuid());
        return ids.value(key);
    }
    // The id stays in the table after an answer, so a test can answer the same key twice and see
    // that the second one is ignored. A key that was not requested gives a null id, and the signal
    // then goes out with that null id, so tests check ids first where the key itself matters.
    void answer(const QString &key, const QPixmap &pixmap) { emit signalReceivedPixmap(ids.value(key), pixmap); }
    // Keyed by the prefixed request text, for example "file:a.png".
    QHash<QString, QUuid> ids;
    // In order of the requests, repeated ones included; an empty list proves that the table asked
    // for nothing at all.
    QList<RequestType> types;
};

// A QPixmap made from a size alone has undefined content, so it is filled before use. One plain
// colour lets a test identify a picture by a single pixel.
QPixmap filled(const QSize &size, const QColor &color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// Takes the viewport without the headers, so pixel positions in the image agree with
// rowViewportPosition and columnViewportPosition, given a device pixel ratio of 1. The conversion
// to RGB32 makes the pixels opaque; without it an alpha value could make an equal looking colour
// compare as different.
QImage grabCells(ZAVTableView *table)
{
    return table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, and the test then runs once
// for each row of it. Such pairs have to keep matching names, or QFETCH finds no data.
class TestZAVTableView : public QObject
{
    Q_OBJECT

private slots:
    void creatorMakesFrameWithTable_data();
    void creatorMakesFrameWithTable();
    void constructedState();
    void attributePass_data();
    void attributePass();
    void settingsDefaults_data();
    void settingsDefaults();
    void furtherBlockAppendsRows();
    void furtherBlockWithoutIncRowsChangesNothing();
    void announcedSizeBound_data();
    void announcedSizeBound();
    void furtherBlockBeyondBoundKeepsRows();
    void resizeSignals();
    void routedElements_data();
    void routedElements();
    void subItemsUnderCell();
    void itemCacheFromFirstRowOnly_data();
    void itemCacheFromFirstRowOnly();
    void typeTwoVisibleAndEnabled();
    void typeOneRowFromColumnZero();
    void valueEntriesAndTextOnCurrentItem();
    void autoHeader_data();
    void autoHeader();
    void cellLinkStoredNotOpened();
    void variablesByType();
    void readerCounters_data();
    void readerCounters();
    void furtherBlockFillsOnlyCells();
    void picturesOutOfOrder();
    void nullPictureDropsEntries();
    void onePictureForTwoSizes();
    void pictureSizeKeptOrScaled_data();
    void pictureSizeKeptOrScaled();
    void subItemPicture();
    void hiddenCellRequestsNoPicture();
    void imagePathAndImages();
    void linkOpensOnLeftClickOnly_data();
    void linkOpensOnLeftClickOnly();
    void currentCellFrame();
    void selectionColumnSeparators();
    void blinkTickRelayedOnce();
    void sortIndicatorAndCornerButton();
    void sortAttributesOrderTheRows_data();
    void sortAttributesOrderTheRows();
    void completionDecidesFooterAndInputRow_data();
    void completionDecidesFooterAndInputRow();
    void leastHeightShowsSeveralRows_data();
    void leastHeightShowsSeveralRows();
    void focusLookup();
    void verticalHeaderWidth();
    void autoHeaderOverRowsTheCellBoundRefused();
    void pasteActionShowsItsPicture();
    void rowsToContents_data();
    void rowsToContents();
    void rowHeightsFollowSortAndChanges();
    void headerLinesStretched();
    void profileApplied_data();
    void profileApplied();
    void itemRects();
    void hitTest();
    void focusEditableCell_data();
    void focusEditableCell();
    void columnRect();
    void scrollingPerRow();
    void scrollingHorizontallyNeverCentres();
    // QtTest calls init and cleanup around each run of a test function, that is, also between two
    // data rows, so pictures requested and links opened in one row do not show up in the next.
    void init();
    void cleanup();

private:
    // Owned by the test object: made in init, deleted in cleanup. The process-wide downloader
    // pointer refers to it in between.
    FakeDownloader *mDownloader = nullptr;
    // The addresses handed to the URL opener since the last init, in order.
    QList<QUrl> mOpened;
};

// Both replacements have to be in place before a test parses its screen, because the table sends
// its picture requests while it is being parsed. The opener records the address in place of
// starting an outside program.
void TestZAVTableView::init()
{
    mDownloader = new FakeDownloader;
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    mOpened.clear();
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened << url;
        return true;
    });
}

// The opener captures this object and the process pointer refers to mDownloader, so both are taken
// back first and the downloader is deleted after that. In the other order the process would hold a
// pointer to a deleted object for a moment.
void TestZAVTableView::cleanup()
{
    Duravo::setUrlOpener({});
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
}

// Two element names lead to the same kind of table; the name is kept in the table, as the check of
// getNodeName shows.
void TestZAVTableView::creatorMakesFrameWithTable_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("Table") << "Table";
    QTest::newRow("Table4") << "Table4";
}

// Covers the way from the markup to the finished widgets: the frame is the direct parent of the
// table and has a parent of its own, the font of the settings reaches table, both headers and
// frame, and the pass over the element ends with isFinishedOnce being true.
void TestZAVTableView::creatorMakesFrameWithTable()
{
    QFETCH(QString, element);
    Screen screen;
    // The checks compare point sizes alone, so the test does not depend on this font family being
    // installed. The size 17 is simply unlike a usual default, so that an unset font would be
    // noticed.
    const QFont tableFont(QStringLiteral("DejaVu Sans Mono"), 17);
    screen.settings.setTableFont(tableFont);
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><%1 Name="T" rows="3" cols="2"/></SubDisplay>)").arg(element)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    auto *frame = qobject_cast<ZAVTableFrame *>(table->parentWidget());
    QVERIFY(frame);
    QCOMPARE(frame->getTableView(), table);
    QVERIFY(frame->parentWidget());
    QCOMPARE(table->getNodeName(), element);
    QCOMPARE(table->getSessionID(), QStringLiteral("TESTSESSION"));
    QCOMPARE(table->font().pointSize(), 17);
    QCOMPARE(table->horizontalHeader()->font().pointSize(), 17);
    QCOMPARE(table->verticalHeader()->font().pointSize(), 17);
    QCOMPARE(frame->font().pointSize(), 17);
    QCOMPARE(table->getDataModel()->rowCount(), 3);
    QCOMPARE(table->getDataModel()->columnCount(), 2);
    // The proxy has to show the same three rows as the model beneath it: nothing is filtered out
    // of a fresh table, although its cells are still empty.
    QCOMPARE(table->model()->rowCount(), 3);
    QVERIFY(table->isFinishedOnce());
}

// Builds the table directly, without markup, settings or a frame, to pin down what the constructor
// alone provides. Values that come from attributes or settings are tested in attributePass and
// settingsDefaults.
void TestZAVTableView::constructedState()
{
    ZAVTableView table;
    // The chain is view, proxy, data model. For the other tests this means that table->model()
    // gives the rows in the order shown, after sorting, while getDataModel() gives them in the
    // order in which they were read.
    QCOMPARE(table.model(), static_cast<QAbstractItemModel *>(table.getProxyModel()));
    QCOMPARE(table.getProxyModel()->sourceModel(), static_cast<QAbstractItemModel *>(table.getDataModel()));
    QCOMPARE(table.getDataModel()->getMode(), int(ZAVDataModel::CellMode));
    QCOMPARE(table.horizontalHeader()->objectName(), QStringLiteral("HorizontalHeader"));
    QVERIFY(table.horizontalHeader()->sectionsMovable());
    QCOMPARE(table.editTriggers(), QAbstractItemView::AllEditTriggers);
    QVERIFY(table.property("searchAllowed").toBool());
    QLineEdit *quick = table.getQuickEditLine();
    QVERIFY(quick);
    QCOMPARE(quick->objectName(), QStringLiteral("TableQuickEdit"));
    QVERIFY(quick->isHidden());
    QCOMPARE(quick->pos(), QPoint(10, 10));
    QCOMPARE(quick->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table.selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(table.contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(table.iconSize(), QSize(24, 24));
    QCOMPARE(table.getRequestType(), ZAVCommonObject::IncrementalRequest);
    QCOMPARE(table.verticalHeader()->minimumWidth(), 20);
    // The names of the child elements that the table claims for itself. An element added to the
    // reader needs an entry here as well, and this exact comparison fails until the test is
    // adapted.
    QCOMPARE(table.getObjectNodeNames(),
             (QSet<QString>{"VAR", "AutoHeader", "Action", "Arg", "VI", "VE", "H", "F", "SI", "IR", "I"}));
}

// Each row gives the attributes of one table element, the model size expected from them and one
// probe with its value. The model size is checked in every row, also where the probe is about
// something else; attributes that concern no size leave it at 0 by 0.
void TestZAVTableView::attributePass_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("modelRows");
    QTest::addColumn<int>("modelColumns");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");

    // probe names a property of the table checked after the pass.
    QTest::newRow("no attributes: no rows") << "" << 0 << 0 << "rows" << QVariant(0);
    QTest::newRow("no attributes: sorting on") << "" << 0 << 0 << "sorting" << QVariant(true);
    QTest::newRow("no attributes: grid shown") << "" << 0 << 0 << "grid" << QVariant(true);
    QTest::newRow("no attributes: whole rows") << "" << 0 << 0 << "selBehavior"
                                               << QVariant(int(QAbstractItemView::SelectRows));
    // 31 is 1+2+4+8+16: without settings and without the attribute the five lowest function bits
    // are all on.
    QTest::newRow("no attributes: functions of the settings") << "" << 0 << 0 << "functions" << QVariant(31);
    // With incRows given, the block size is used in place of the announced 50 rows. A block of 0
    // leaves no data row, and the input row adds one: 0 + 1 = 1.
    QTest::newRow("input with incRows 0: the input row") << R"(rows="50" cols="2" incRows="0" input="1")" << 1 << 2
                                                         << "input" << QVariant(true);
    // The input row counts in the model but not yet in the announced number: 10 + 1 = 11 rows in
    // the model, 10 announced. The announced number rises when an IR element is read, as
    // readerCounters shows.
    QTest::newRow("input with 10 rows: 11") << R"(rows="10" cols="3" input="true")" << 11 << 3 << "rows"
                                            << QVariant(10);
    // The model gets the 7 rows of the first block; the announced 100 stay known for the blocks to
    // come.
    QTest::newRow("incRows instead of rows") << R"(rows="100" cols="1" incRows="7")" << 7 << 1 << "rows"
                                             << QVariant(100);
    // For type 2 neither the block size nor the input row plays a part. By the rule for type 0 the
    // result would be 3 + 1 = 4 rows; here it is the announced 5.
    QTest::newRow("type 2 takes the announced rows") << R"(tableType="2" rows="5" incRows="3" input="1" cols="1")"
                                                     << 5 << 1 << "type" << QVariant(2);
    // The fraction is cut off and not rounded: 4.9 gives 4.
    QTest::newRow("decimal rows cut") << R"(rows="4.9" cols="2")" << 4 << 2 << "rows" << QVariant(4);
    // A value that is no number counts as 0 rows, while the columns beside it are still taken.
    QTest::newRow("malformed rows absent") << R"(rows="many" cols="2")" << 0 << 2 << "rows" << QVariant(0);
    // selX counts from 1 and is stored from 0, so 3 becomes 2. A value below 1 names no column:
    // the stored column stays at -1, and no start selection is noted either.
    QTest::newRow("selX 0 leaves the column") << R"(selX="0")" << 0 << 0 << "selX" << QVariant(-1);
    QTest::newRow("selX 0 no start selection") << R"(selX="-3")" << 0 << 0 << "startSel" << QVariant(false);
    QTest::newRow("selX 1-based") << R"(selX="3")" << 0 << 0 << "selX" << QVariant(2);
    QTest::newRow("selY sets start selection") << R"(selY="2")" << 0 << 0 << "startSel" << QVariant(true);
    // The positive attribute decides when both are given. The negative one, gridOff or altOff, is
    // looked at if the positive one is missing, and its meaning is turned round: altOff="0"
    // switches the alternating colours on.
    QTest::newRow("showGrid wins over gridOff") << R"(showGrid="1" gridOff="1")" << 0 << 0 << "grid"
                                                << QVariant(true);
    QTest::newRow("gridOff alone") << R"(gridOff="true")" << 0 << 0 << "grid" << QVariant(false);
    QTest::newRow("altOff alone") << R"(altOff="0")" << 0 << 0 << "alt" << QVariant(true);
    QTest::newRow("alt wins over altOff") << R"(alt="0" altOff="0")" << 0 << 0 << "alt" << QVariant(false);
    // 255 has eight bits set; the table keeps the lowest six, 63. The attribute replaces the bits
    // from the settings and is not combined with them: 4 stays 4 and does not become 31.
    QTest::newRow("tableFunctions 255 keeps 63") << R"(tableFunctions="255")" << 0 << 0 << "functions"
                                                 << QVariant(63);
    QTest::newRow("tableFunctions replaces settings") << R"(tableFunctions="4")" << 0 << 0 << "functions"
                                                      << QVariant(4);
    // Switching images on without naming a prefix gives "palette". A prefix alone, without images,
    // is not stored at all.
    QTest::newRow("images without prefix") << R"(images="1")" << 0 << 0 << "prefix" << QVariant("palette");
    QTest::newRow("images with prefix") << R"(images="1" imagesPrefix="pic")" << 0 << 0 << "prefix"
                                        << QVariant("pic");
    QTest::newRow("prefix without images ignored") << R"(imagesPrefix="pic")" << 0 << 0 << "prefix"
                                                   << QVariant("");
    // Type 1 loses both ways of rearranging the list: sorting is off and the header sections
    // cannot be moved.
    QTest::newRow("type 1: no sorting") << R"(tableType="1")" << 0 << 0 << "sorting" << QVariant(false);
    QTest::newRow("type 1: fixed sections") << R"(tableType="1")" << 0 << 0 << "movable" << QVariant(false);
    QTest::newRow("sortAllowChange false") << R"(sortAllowChange="0")" << 0 << 0 << "clickable"
                                           << QVariant(false);
    // sortCol counts from 0, unlike selX. Sorting needs both attributes: with one of them missing
    // the proxy stays at column 0, so the rows use column 1 to make a difference visible.
    QTest::newRow("sortCol without sortOrder") << R"(rows="2" cols="2" sortCol="1")" << 2 << 2 << "sortColumns"
                                               << QVariant(0);
    QTest::newRow("sortCol with sortOrder") << R"(rows="2" cols="2" sortCol="1" sortOrder="1")" << 2 << 2
                                            << "sortColumns" << QVariant(1);
    QTest::newRow("sortOrder without sortCol") << R"(rows="2" cols="2" sortOrder="1")" << 2 << 2 << "sortColumns"
                                               << QVariant(0);
    QTest::newRow("SortGroupKeyCheck false") << R"(SortGroupKeyCheck="0")" << 0 << 0 << "vertHeader"
                                             << QVariant(false);
    // SortGroupKeyCheck="1" brings up the vertical header even where vertHeader="0" asks for none.
    QTest::newRow("SortGroupKeyCheck shows vertical header") << R"(vertHeader="0" SortGroupKeyCheck="1")" << 0
                                                             << 0 << "vertHeader" << QVariant(true);
    // The numbers are the values of Qt's SelectionBehavior: 0 items, 1 rows, 2 columns. The short
    // name selBeh is read when selBehavior is missing; with both present, 0 from selBehavior beats
    // 2 from selBeh.
    QTest::newRow("selBeh when selBehavior absent") << R"(selBeh="2")" << 0 << 0 << "selBehavior"
                                                    << QVariant(int(QAbstractItemView::SelectColumns));
    QTest::newRow("selBehavior wins") << R"(selBehavior="0" selBeh="2")" << 0 << 0 << "selBehavior"
                                      << QVariant(int(QAbstractItemView::SelectItems));
    // The attribute is a negation: "0" here turns the default action on Enter on.
    QTest::newRow("NoDefActionOnEnter") << R"(NoDefActionOnEnter="0")" << 0 << 0 << "defAction" << QVariant(true);
    QTest::newRow("header hidden") << R"(header="false")" << 0 << 0 << "header" << QVariant(false);
    QTest::newRow("subfile fields") << R"(sflFldX="FX" sflFldY="FY" sflfmt="SFL")" << 0 << 0 << "fields"
                                    << QVariant("FX/FY/SFL");
}

// Parses a table made of the given attributes and reads back one property by its probe name. A new
// probe needs a branch here; a name without one fails the run through QFAIL, so a misspelt probe
// in the data cannot pass unnoticed.
void TestZAVTableView::attributePass()
{
    QFETCH(QString, attributes);
    QFETCH(int, modelRows);
    QFETCH(int, modelColumns);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1/></SubDisplay>)").arg(attributes)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getDataModel()->rowCount(), modelRows);
    QCOMPARE(table->getDataModel()->columnCount(), modelColumns);

    // All probes are brought into one QVariant, so that a single data table can hold numbers,
    // flags and texts. Enumerations are cast to int on both sides for the comparison.
    QVariant actual;
    if (probe == QLatin1String("rows"))
        actual = table->getAnnouncedRows();
    else if (probe == QLatin1String("sorting"))
        actual = table->isSortingEnabled();
    else if (probe == QLatin1String("grid"))
        actual = table->showGrid();
    else if (probe == QLatin1String("alt"))
        actual = table->alternatingRowColors();
    else if (probe == QLatin1String("selBehavior"))
        actual = int(table->selectionBehavior());
    else if (probe == QLatin1String("functions"))
        actual = table->getTableFunctions();
    else if (probe == QLatin1String("input"))
        actual = table->hasInputRow();
    else if (probe == QLatin1String("type"))
        actual = table->getTableType();
    else if (probe == QLatin1String("selX"))
        actual = table->getSelectionColumn();
    else if (probe == QLatin1String("startSel"))
        actual = table->isStartSelection();
    else if (probe == QLatin1String("prefix"))
        actual = table->getImagesPrefix();
    else if (probe == QLatin1String("movable"))
        actual = table->horizontalHeader()->sectionsMovable();
    else if (probe == QLatin1String("clickable"))
        actual = table->horizontalHeader()->sectionsClickable();
    else if (probe == QLatin1String("sortColumns")) // the column the proxy sorts by; 0 unless told
        actual = table->getProxyModel()->sortColumn();
    else if (probe == QLatin1String("vertHeader"))
        actual = table->hasVerticalHeader() && !table->verticalHeader()->isHidden();
    else if (probe == QLatin1String("defAction"))
        actual = table->isDefaultActionOnEnter();
    else if (probe == QLatin1String("header"))
        actual = !table->horizontalHeader()->isHidden();
    else if (probe == QLatin1String("fields"))
        actual = table->getSubfileXFieldName() + '/' + table->getSubfileYFieldName() + '/'
                 + table->getSubfileFormat();
    else
        QFAIL("unknown probe");
    QCOMPARE(actual, expected);
}

// Shows the order of precedence behind a table's defaults: an attribute of the element beats a
// setting, and a setting beats what follows from the start type.
void TestZAVTableView::settingsDefaults_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("defaultActionOnEnter");
    QTest::addColumn<int>("functions");
    QTest::addColumn<int>("selectionBehavior");
    QTest::addColumn<bool>("alternating");

    // The selection behaviour expected wherever no setting speaks of cell selection.
    const int rows = QAbstractItemView::SelectRows;
    // The start type alone decides here: "KRT" leaves the default action on Enter off, "WMS"
    // switches it on. The rows further down without any start type expect it to be off as well.
    QTest::newRow("KRT start") << Settings{{"StartType", "KRT"}} << "" << false << 31 << rows << false;
    QTest::newRow("other start type") << Settings{{"StartType", "WMS"}} << "" << true << 31 << rows << false;
    QTest::newRow("setting wins over start type")
        << Settings{{"StartType", "WMS"}, {"Misc/TableView/defaultActionOnEnter", "false"}} << "" << false << 31
        << rows << false;
    // The start type would switch the default action on; the attribute of the element is the last
    // word and switches it off.
    QTest::newRow("NoDefActionOnEnter wins") << Settings{{"StartType", "WMS"}} << R"(NoDefActionOnEnter="1")"
                                             << false << 31 << rows << false;
    // Two of the five function bits are missing: 31 - 1 - 8 = 22, written as 2 + 4 + 16. The two
    // values also show that "false" and "0" both count as off.
    QTest::newRow("function switches off")
        << Settings{{"Misc/TableView/functionSortColumn", "false"}, {"Misc/TableView/functionHideColumn", "0"}}
        << "" << false << 2 + 4 + 16 << rows << false;
    QTest::newRow("cell selection") << Settings{{"Misc/TableView/cellSelection", "true"}} << "" << false << 31
                                    << int(QAbstractItemView::SelectItems) << false;
    QTest::newRow("alternative colour") << Settings{{"Misc/TableView/alternativeColor", "true"}} << "" << false
                                        << 31 << rows << true;
    // The setting asks for alternating colours, and the attribute of this one table refuses them.
    QTest::newRow("altOff beats the setting") << Settings{{"Misc/TableView/alternativeColor", "true"}}
                                              << R"(altOff="1")" << false << 31 << rows << false;
}

// The same pass as in attributePass, but with a configuration behind the settings. It has to be
// handed over before the parse, since the table takes its defaults while its element is read.
void TestZAVTableView::settingsDefaults()
{
    QFETCH(Settings, settings);
    QFETCH(QString, attributes);
    QFETCH(bool, defaultActionOnEnter);
    QFETCH(int, functions);
    QFETCH(int, selectionBehavior);
    QFETCH(bool, alternating);

    // The directory is declared before the configuration and the configuration before the screen.
    // They are destroyed in the reverse order, so the screen goes before the configuration it
    // points to.
    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("test_CFG.xml")));
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        config.setDefaultValue(it.key(), it.value());
    Screen screen;
    screen.settings.setInstanceConfig(&config);
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1/></SubDisplay>)").arg(attributes)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->isDefaultActionOnEnter(), defaultActionOnEnter);
    QCOMPARE(table->getTableFunctions(), functions);
    QCOMPARE(int(table->selectionBehavior()), selectionBehavior);
    QCOMPARE(table->alternatingRowColors(), alternating);
}

// A second Table pass on a finished table appends rows and does nothing else. Scroll positions,
// columns, type and the announced number of rows have to survive it, because the user may already
// be working in the list when more rows arrive.
void TestZAVTableView::furtherBlockAppendsRows()
{
    Screen screen;
    // 100 rows are announced and 40 delivered, and 30 columns are enough to give a window 200
    // pixels wide a horizontal scroll range.
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="100" cols="30" incRows="40" vertHeader="1"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // Shown as a window of its own, so that the scroll bars have a range without a display.
    table->setParent(nullptr);
    // Taken out of its parent, the table is no longer deleted by the screen's widgets, so this
    // pointer owns it. Being declared after the screen, it deletes the table while the screen
    // still exists.
    const std::unique_ptr<ZAVTableView> owner(table);
    table->resize(200, 150);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table, ZavTest::hangBoundMs()));
    QCOMPARE(table->getDataModel()->rowCount(), 40);
    // The bars are moved to the end and to the middle, away from 0, so that a jump back to the
    // start would be seen. The two checks that v and h are above 0 make sure that the comparison
    // below means something.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum() / 2);
    const int v = table->verticalScrollBar()->value();
    const int h = table->horizontalScrollBar()->value();
    QVERIFY(v > 0);
    QVERIFY(h > 0);

    // Of these attributes incRows alone takes effect: 40 + 20 = 60 rows. The other three
    // contradict the first block on purpose; the checks below show that the 30 columns, the
    // announced 100 rows and type 0 stay as they were.
    table->applyXMLAttributes(QStringLiteral("Table"),
                              xmlAttributes({{"incRows", "20"}, {"rows", "5"}, {"cols", "2"}, {"tableType", "1"}}),
                              &screen.settings, QStringLiteral("TESTSESSION"));
    QCOMPARE(table->getDataModel()->rowCount(), 60);
    QCOMPARE(table->getDataModel()->columnCount(), 30);
    // Row headers grow with the rows: an item exists for the last new row, index 59, and none
    // beyond it.
    QVERIFY(table->getDataModel()->getHeaderItem(59, Qt::Vertical));
    QVERIFY(!table->getDataModel()->getHeaderItem(60, Qt::Vertical));
    QCOMPARE(table->verticalScrollBar()->value(), v);
    QCOMPARE(table->horizontalScrollBar()->value(), h);
    QCOMPARE(table->getAnnouncedRows(), 100);
    QCOMPARE(table->getTableType(), 0);
    QVERIFY(table->isSortingEnabled());
}

// A further block must name a positive number of rows. Without one it is ignored as a whole, its
// rows attribute included.
void TestZAVTableView::furtherBlockWithoutIncRowsChangesNothing()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // Zero, a negative number and a text that is no number. The same table goes through all three,
    // so a row added by one of them would also show in the next round.
    for (const QString &incRows : {QStringLiteral("0"), QStringLiteral("-4"), QStringLiteral("x")}) {
        table->applyXMLAttributes(QStringLiteral("Table"), xmlAttributes({{"incRows", incRows}, {"rows", "9"}}),
                                  &screen.settings, QStringLiteral("TESTSESSION"));
        QCOMPARE(table->getDataModel()->rowCount(), 3);
        QCOMPARE(table->getAnnouncedRows(), 3);
    }
}

// The bound concerns the number of cells, rows times columns, and not the rows alone. An empty
// limit stands for a configuration in which the key is not set.
void TestZAVTableView::announcedSizeBound_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("modelRows");

    // 20 x 10 = 200 cells equal the limit and are allowed; 21 x 10 = 210 are not. A table past the
    // limit gets no rows at all and is not cut down to the 20 that would fit.
    QTest::newRow("at the limit") << "200" << R"(rows="20" cols="10")" << 20;
    QTest::newRow("past the limit") << "200" << R"(rows="21" cols="10")" << 0;
    // The input row is counted before the comparison: (20 + 1) x 10 = 210 is past 200, although
    // the announced rows alone would fit.
    QTest::newRow("input row counts") << "200" << R"(rows="20" cols="10" input="1")" << 0;
    // What counts is the block to be made, 20 x 10 = 200 cells, and not the announced total of a
    // million.
    QTest::newRow("incRows decides") << "200" << R"(rows="100000" cols="10" incRows="20")" << 20;
    // Each number fits into 32 bits, but their product, 4 x 10^18, does not. Worked out in 32 bits
    // it could wrap round to a small number and pass the bound, so the calculation has to be done
    // in a wider type.
    QTest::newRow("default limit refuses billions") << "" << R"(rows="2000000000" cols="2000000000")" << 0;
    // 400001 x 10 = 4000010 cells are refused with no limit configured, so a default limit is in
    // force below that number.
    QTest::newRow("default limit") << "" << R"(rows="400001" cols="10")" << 0;
}

void TestZAVTableView::announcedSizeBound()
{
    QFETCH(QString, limit);
    QFETCH(QString, attributes);
    QFETCH(int, modelRows);

    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("test_CFG.xml")));
    // With an empty limit the key is left out and not set to an empty text, so that the table's
    // own default applies.
    if (!limit.isEmpty())
        config.setDefaultValue(QStringLiteral("Misc/TableView/MaxCells"), limit);
    Screen screen;
    screen.settings.setInstanceConfig(&config);
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1/></SubDisplay>)").arg(attributes)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getDataModel()->rowCount(), modelRows);
}

// The bound holds for the table as a whole, with the rows already there, and not for the single
// block. A refused block leaves the rows that were loaded before untouched.
void TestZAVTableView::furtherBlockBeyondBoundKeepsRows()
{
    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("test_CFG.xml")));
    config.setDefaultValue(QStringLiteral("Misc/TableView/MaxCells"), 100);
    Screen screen;
    screen.settings.setInstanceConfig(&config);
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="50" incRows="8" cols="10"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // The course with 10 columns and a limit of 100 cells: 8 rows are 80 cells, 2 more make
    // exactly 100 and are accepted, and one more would make 110, so the table stays at 10 rows.
    QCOMPARE(table->getDataModel()->rowCount(), 8);
    table->applyXMLAttributes(QStringLiteral("Table"), xmlAttributes({{"incRows", "2"}}), &screen.settings,
                              QStringLiteral("TESTSESSION"));
    QCOMPARE(table->getDataModel()->rowCount(), 10);
    table->applyXMLAttributes(QStringLiteral("Table"), xmlAttributes({{"incRows", "1"}}), &screen.settings,
                              QStringLiteral("TESTSESSION"));
    QCOMPARE(table->getDataModel()->rowCount(), 10);
}

// Showing and resizing each lead to signalResize. The number of signals is not fixed, since the
// window system may cause further resizes, so the test asks for growth and not for an exact count.
void TestZAVTableView::resizeSignals()
{
    ZAVTableView table;
    QSignalSpy spy(&table, &ZAVTableView::signalResize);
    table.resize(300, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table, ZavTest::hangBoundMs()));
    // Counted after the window is exposed, so that signals from showing it are not taken for the
    // answer to the second resize. The check after that one waits, because the signal may come
    // later than the call.
    const int before = spy.count();
    QVERIFY(before >= 1);
    table.resize(320, 210);
    ZAV_TRY_VERIFY(spy.count() > before);
}

// Shows where each child element puts its text. Rows and columns in the markup count from 1,
// section and column in the data from 0. For the headers and the footer, section is the column or
// row number of the header, and the column value is not used.
void TestZAVTableView::routedElements_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("I fills its cell") << R"(rows="2" cols="2")" << R"(<I R="2" C="1" sz="8" T="x"/>)" << "cell" << 1 << 0
                                      << "x";
    QTest::newRow("Col when C is absent") << R"(rows="2" cols="2")" << R"(<I R="1" Col="2" sz="8" T="y"/>)" << "cell" << 0
                                          << 1 << "y";
    // An element without a row has no target. It must not fall back to the first row, so cell 0,0
    // has to stay empty.
    QTest::newRow("I without row dropped") << R"(rows="2" cols="2")" << R"(<I C="1" sz="8" T="x"/>)" << "cell" << 0 << 0
                                           << "";
    QTest::newRow("H fills the header") << R"(rows="1" cols="2")" << R"(<H C="2" sz="8" T="Head"/>)" << "header" << 1
                                        << 0 << "Head";
    // The input row takes up model row 0, and IR needs no R to reach it.
    QTest::newRow("IR with input") << R"(rows="2" cols="2" input="1")" << R"(<IR C="1" sz="8" T="in"/>)" << "cell" << 0
                                   << 0 << "in";
    // With an input row the data moves down by one: R="1" lands in model row 1. The mapping from R
    // to the model row thus depends on the table's input attribute.
    QTest::newRow("data row after input row") << R"(rows="2" cols="2" input="1")"
                                              << R"(<IR C="1" sz="8" T="in"/><I R="1" C="1" sz="8" T="d"/>)" << "cell" << 1 << 0
                                              << "d";
    // Without an input row there is no place for IR, and its R="1" does not turn it into an
    // ordinary cell.
    QTest::newRow("IR without input dropped") << R"(rows="2" cols="2")" << R"(<IR C="1" R="1" sz="8" T="in"/>)" << "cell"
                                              << 0 << 0 << "";
    QTest::newRow("F with footer") << R"(rows="1" cols="2" footer="1")" << R"(<F C="2" sz="8" T="sum"/>)" << "footer" << 1
                                   << 0 << "sum";
    // TR and Text belong to the element around them. The F is dropped here, and its text must not
    // replace the "#tr#7" of the cell read before it; the placeholder staying in the cell proves
    // that.
    QTest::newRow("text after F without footer dropped") << R"(rows="1" cols="2")"
                                                         << R"(<I R="1" C="1" sz="8" T="a #tr#7"/><F C="1"><TR id="7"/><Text lang="ENU">z</Text></F>)"
                                                         << "cell" << 0 << 0 << "a #tr#7";
    QTest::newRow("text after F with footer goes to the footer")
        << R"(rows="1" cols="1" footer="1")" << R"(<I R="1" C="1" sz="8" T="a #tr#7"/><F C="1"><TR id="7"/><Text lang="ENU">z</Text></F>)"
        << "cell" << 0 << 0 << "a #tr#7";
    // The counterpart to the two rows above: here TR and Text stand inside the cell's own element,
    // so "#tr#7" is replaced and "a z" results.
    QTest::newRow("text on the cell") << R"(rows="1" cols="1")" << R"(<I R="1" C="1" sz="8" T="a #tr#7"><TR id="7"/><Text lang="ENU">z</Text></I>)"
                                      << "cell" << 0 << 0 << "a z";
    QTest::newRow("VI with vertical header") << R"(rows="2" cols="1" vertHeader="1")" << R"(<VI R="2" sz="8" T="v"/>)"
                                             << "vheader" << 1 << 0 << "v";
    QTest::newRow("VI without vertical header") << R"(rows="2" cols="1")" << R"(<VI R="2" sz="8" T="v"/>)" << "vheader"
                                                << 1 << 0 << "";
}

// Reads the result from the data model and not through the proxy, so that the row number means the
// place where the reader put the item, whatever the sorting.
void TestZAVTableView::routedElements()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QFETCH(QString, where);
    QFETCH(int, section);
    QFETCH(int, column);
    QFETCH(QString, text);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1>%2</Table></SubDisplay>)")
                             .arg(table, children)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    QString actual;
    // Four places can be asked for, and the footer is the one without a name of its own in this
    // chain. The row header goes through its item, because the item may be missing, which then
    // counts as an empty text.
    if (where == QLatin1String("cell"))
        actual = model->data(model->index(section, column)).toString();
    else if (where == QLatin1String("header"))
        actual = model->headerData(section, Qt::Horizontal).toString();
    else if (where == QLatin1String("vheader"))
        actual = model->getHeaderItem(section, Qt::Vertical)
                     ? model->getHeaderItem(section, Qt::Vertical)->data(0, Qt::DisplayRole).toString()
                     : QString();
    else
        actual = model->footerData(section, Qt::Horizontal).toString();
    // Blanks around the text are not part of this test and are cut off before the comparison.
    QCOMPARE(actual.trimmed(), text);
}

// SI elements become children of the item for the cell around them, and the cell reports their
// number as its line count. Their fields are registered under the cell's column with the index of
// the line.
void TestZAVTableView::subItemsUnderCell()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2"><I R="1" C="2" fmt="F" fld="A">)"
                         R"(<SI sz="8" T="a" fmt="F" fld="A1"/><SI sz="8" T="b" fmt="F" fld="A2"/></I></Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataItem *cell = view->getDataModel()->getItem(0, 1);
    QVERIFY(cell);
    QCOMPARE(cell->childCount(), 2);
    QCOMPARE(cell->itemData(cell->getColumn(), ZAVDataItemRoleNames::LineCountRole).toInt(), 2);
    // child returns the base type of the tree; the children of a data item are data items here,
    // which the static cast relies on without a check.
    auto *second = static_cast<ZAVDataItem *>(cell->child(1));
    QCOMPARE(second->itemData(second->getColumn(), ZAVDataItemRoleNames::ItemTypesRole).toInt(), 24);
    QCOMPARE(second->itemData(second->getColumn(), Qt::DisplayRole).toString().trimmed(), QStringLiteral("b"));
    QString format;
    QString field;
    using Cache = ZAVDataItemCache;
    // The lookup takes the kind of item, the column and the index of the line within the cell.
    // Index 1 with the SubItem flag finds the second line, "A2"; index 0 without the flag finds
    // the cell's own field, "A".
    QVERIFY(view->getDataItemCache()->getItemData(Cache::CellItem | Cache::SubItem, 1, 1, format, field));
    QCOMPARE(field, QStringLiteral("A2"));
    QVERIFY(view->getDataItemCache()->getItemData(Cache::CellItem, 1, 0, format, field));
    QCOMPARE(field, QStringLiteral("A"));
    // The table has no sflfmt attribute, so its subfile format comes from the fmt of the items
    // read.
    QCOMPARE(view->getSubfileFormat(), QStringLiteral("F"));
}

// All rows of a list share the same fields, so those of data row 1 are enough for the column's
// entry. The fields column lists the expected name for each table column, with an empty text where
// nothing may be registered.
void TestZAVTableView::itemCacheFromFirstRowOnly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");
    QTest::addColumn<int>("types");
    QTest::addColumn<QStringList>("fields");

    const int cell = ZAVDataItemCache::CellItem;
    // Row 2 comes first in the markup and still registers nothing. What counts is the row number
    // and not the order of arrival.
    QTest::newRow("row 1 registers, row 2 not")
        << R"(rows="2" cols="2")" << R"(<I R="2" C="2" fmt="F" fld="B2"/><I R="1" C="2" fmt="F" fld="B1"/>)"
        << cell << QStringList{"", "B1"};
    // Three elements and one entry: the input row's "IN" is not found under CellItem, "D1" comes
    // from data row 1 even though it sits in model row 1, and "D2" belongs to the second data row.
    QTest::newRow("data row 1 after the input row")
        << R"(rows="2" cols="2" input="1")"
        << R"(<IR C="1" fmt="F" fld="IN"/><I R="1" C="2" fmt="F" fld="D1"/><I R="2" C="1" fmt="F" fld="D2"/>)"
        << cell << QStringList{"", "D1"};
    // A field name without a format is no complete entry and is left out.
    QTest::newRow("without fmt nothing") << R"(rows="1" cols="2")" << R"(<I R="1" C="1" fld="X"/>)" << cell
                                         << QStringList{"", ""};
}

// The return value of the lookup is not used: field is new in each round and stays empty where
// nothing is registered, which is exactly what the data expects there.
void TestZAVTableView::itemCacheFromFirstRowOnly()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QFETCH(int, types);
    QFETCH(QStringList, fields);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1>%2</Table></SubDisplay>)")
                             .arg(table, children)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    for (int column = 0; column < fields.size(); ++column) {
        QString format;
        QString field;
        view->getDataItemCache()->getItemData(ZAVDataItemCache::ItemTypes(types), column, 0, format, field);
        QCOMPARE(field, fields.at(column));
    }
}

// The three cells cover v="0" with en="0", v="0" alone, and neither of them. The first two are
// told apart by HiddenRole: a dropped element leaves the cell as it was made, so the cell does not
// count as hidden.
void TestZAVTableView::typeTwoVisibleAndEnabled()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" tableType="2" rows="1" cols="3">)"
                         R"(<I R="1" C="1" v="0" en="0" sz="8" T="a"/><I R="1" C="2" v="0" sz="8" T="b"/><I R="1" C="3" sz="8" T="c"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    // Neither visible nor enabled: the element is dropped; only invisible: the cell is hidden.
    QCOMPARE(model->data(model->index(0, 0), ZAVDataItemRoleNames::HiddenRole).toBool(), false);
    QCOMPARE(model->data(model->index(0, 1), ZAVDataItemRoleNames::HiddenRole).toBool(), true);
    QCOMPARE(model->data(model->index(0, 2), ZAVDataItemRoleNames::HiddenRole).toBool(), false);
    QCOMPARE(model->data(model->index(0, 2)).toString().trimmed(), QStringLiteral("c"));
}

// In a table of type 1 an element in the first column fills its whole row, so the "z" appears in
// all three columns. An element further to the right, the "w" in column 2, stays in its own cell
// and leaves its neighbours empty.
void TestZAVTableView::typeOneRowFromColumnZero()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" tableType="1" rows="2" cols="3">)"
                         R"(<I R="1" C="1" sz="8" T="z"/><I R="2" C="2" sz="8" T="w"/></Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    for (int column = 0; column < 3; ++column)
        QCOMPARE(model->data(model->index(0, column)).toString().trimmed(), QStringLiteral("z"));
    QCOMPARE(model->data(model->index(1, 0)).toString().trimmed(), QString());
    QCOMPARE(model->data(model->index(1, 1)).toString().trimmed(), QStringLiteral("w"));
    QCOMPARE(model->data(model->index(1, 2)).toString().trimmed(), QString());
}

// VE, TR and Text carry no position; they apply to the item read last. The first cell collects
// both VE values in its list, and the second has "#tr#7" replaced by the text given for id 7, so
// that "Qty: pcs" results.
void TestZAVTableView::valueEntriesAndTextOnCurrentItem()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2">)"
                         R"(<I R="1" C="1"><VE value="A"/><VE value="B"/></I><I R="1" C="2" sz="20" T="Qty: #tr#7"><TR id="7"/><Text lang="ENU">pcs</Text></I>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    ZAVDataItem *first = model->getItem(0, 0);
    QCOMPARE(first->itemData(first->getColumn(), ZAVDataItemRoleNames::ValueListRole).toStringList().size(), 2);
    QCOMPARE(model->data(model->index(0, 1)).toString().trimmed(), QStringLiteral("Qty: pcs"));
}

// Lists the numbers expected across the columns and down the rows. A vertical list with one empty
// text means that there is no row header text.
void TestZAVTableView::autoHeader_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("autoHeader");
    QTest::addColumn<QStringList>("horizontal");
    QTest::addColumn<QStringList>("vertical");

    QTest::newRow("defaults") << R"(rows="3" cols="2" vertHeader="1")" << "" << QStringList{"1", "2"}
                              << QStringList{"1", "2", "3"};
    // start applies to the columns alone, inc to both directions: the columns count 5, 10, 15,
    // while the rows begin at 1 and go on with 6.
    QTest::newRow("start and step") << R"(rows="2" cols="3" vertHeader="1")" << R"(start="5" inc="5")"
                                    << QStringList{"5", "10", "15"} << QStringList{"1", "6"};
    // Counting backwards leaves start aside. The numbers run from 1 in steps of 5 and are then
    // laid out from the right: 1 + 2 x 5 = 11, then 6, then 1.
    QTest::newRow("backwards") << R"(rows="2" cols="3" vertHeader="1")" << R"(start="5" inc="5" invHor="1")"
                               << QStringList{"11", "6", "1"} << QStringList{"1", "6"};
    // Type 1 numbers its rows from the bottom up without being told to; the next row shows that
    // invVer="0" switches that off.
    QTest::newRow("type 1 counts rows backwards") << R"(rows="3" cols="1" vertHeader="1" tableType="1")" << ""
                                                  << QStringList{"1"} << QStringList{"3", "2", "1"};
    QTest::newRow("invVer off for type 1") << R"(rows="3" cols="1" vertHeader="1" tableType="1")"
                                           << R"(invVer="0")" << QStringList{"1"} << QStringList{"1", "2", "3"};
    // The names with a direction beat the general ones: startHor 2 beats start 9 and incHor 3
    // beats inc 7, which gives 2 and 2 + 3 = 5.
    QTest::newRow("incHor before inc") << R"(rows="1" cols="2")" << R"(incHor="3" inc="7" startHor="2" start="9")"
                                       << QStringList{"2", "5"} << QStringList{""};
}

// Goes over the expected lists and not over the model's sections, so a header with more sections
// than expected would not be noticed here.
void TestZAVTableView::autoHeader()
{
    QFETCH(QString, table);
    QFETCH(QString, autoHeader);
    QFETCH(QStringList, horizontal);
    QFETCH(QStringList, vertical);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1><AutoHeader %2/></Table></SubDisplay>)")
                             .arg(table, autoHeader)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    QStringList shown;
    for (int c = 0; c < horizontal.size(); ++c)
        shown << model->headerData(c, Qt::Horizontal).toString().trimmed();
    QCOMPARE(shown, horizontal);
    shown.clear();
    for (int r = 0; r < vertical.size(); ++r) {
        // Without a row header there may be no item; that counts as an empty text, to match the
        // data row that has no vertHeader attribute.
        ZAVDataItem *item = model->getHeaderItem(r, Qt::Vertical);
        shown << (item ? item->itemData(item->getColumn(), Qt::DisplayRole).toString().trimmed() : QString());
    }
    QCOMPARE(shown, vertical);
    // Numbering the header must not change whether its sections can be moved; that still depends
    // on the table type.
    QCOMPARE(view->horizontalHeader()->sectionsMovable(), view->getTableType() == 0);
}

// The address is stored under LinkRole without the blanks around it. A cell without a link gives
// an empty text there, and the table follows the mouse without a pressed button once it holds a
// link.
void TestZAVTableView::cellLinkStoredNotOpened()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2">)"
                         R"(<I R="1" C="1" sz="8" T="a" link=" https://example.org/x " linkAutoOpen="1"/>)"
                         R"(<I R="1" C="2" sz="8" T="b"/></Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    QCOMPARE(model->data(model->index(0, 0), ZAVDataItemRoleNames::LinkRole).toString(),
             QStringLiteral("https://example.org/x"));
    QVERIFY(model->data(model->index(0, 1), ZAVDataItemRoleNames::LinkRole).toString().isEmpty());
    QVERIFY(view->testAttribute(Qt::WA_MouseTracking));
}

// The table keeps the variables of the types it knows under getters of their own. Of the four VAR
// elements VX, VD and VO become direct children of the table, which makes the 3 counted at the
// end; VN has no type and is missing.
void TestZAVTableView::variablesByType()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><VAR type="selX" Name="VX" fld="SX"/>)"
                         R"(<VAR type="DC" Name="VD" fld="DC"/><VAR Name="VN" fld="N"/><VAR type="other" Name="VO"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    QVERIFY(view->getSelectionColumnVariable());
    QVERIFY(!view->getSelectionRowVariable());
    QVERIFY(view->getDCVariable());
    QVERIFY(view->getSelectionColumnVariable() != view->getDCVariable());
    // A variable without a type is not made; one of another type stays a child of the table.
    QCOMPARE(view->findChildren<ZAVDataVariable *>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

// Counters and choices that arise while the child elements are read. The probe names what is read
// back, and texts such as "1/1" stand for selection row and column, both counted from 0.
void TestZAVTableView::readerCounters_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("same row counts once") << R"(rows="5" cols="2")" << R"(<I R="3" C="1"/><I R="3" C="2"/>)"
                                          << "added" << QVariant(1);
    // A row is counted whenever the row number differs from that of the element before it. For 3,
    // 4, 3 that makes three, although two different rows are filled; elements that belong together
    // therefore have to arrive row by row for the count to match.
    QTest::newRow("3, 4, 3 counts three") << R"(rows="5" cols="2")"
                                          << R"(<I R="3" C="1"/><I R="4" C="1"/><I R="3" C="2"/>)" << "added"
                                          << QVariant(3);
    // The number of loaded rows is the highest row seen: the 2 after the 4 does not lower it.
    QTest::newRow("loaded rows only grow") << R"(rows="5" cols="1")" << R"(<I R="4" C="1"/><I R="2" C="1"/>)"
                                           << "loaded" << QVariant(4);
    QTest::newRow("type 2 dropped cell not counted") << R"(rows="2" cols="1" tableType="2")"
                                                     << R"(<I R="1" C="1" v="0" en="0"/>)" << "added" << QVariant(0);
    QTest::newRow("sel takes the start selection") << R"(rows="3" cols="2")" << R"(<I R="2" C="2" sel="1"/>)"
                                                   << "selection" << QVariant("1/1");
    // s is read before sel and decides even when it says no: with s="0" the sel="1" has no effect,
    // and the selection stays at -1/-1.
    QTest::newRow("s before sel") << R"(rows="3" cols="2")" << R"(<I R="2" C="2" s="0" sel="1"/>)" << "selection"
                                  << QVariant("-1/-1");
    // selY="3" and selX="1" become row 2 and column 0. A selection given by the table itself is
    // not replaced by a marked cell.
    QTest::newRow("selX and selY keep the start selection") << R"(rows="3" cols="2" selX="1" selY="3")"
                                                            << R"(<I R="2" C="2" sel="1"/>)" << "selection"
                                                            << QVariant("2/0");
    // Either attribute makes a selection column by being there, whatever its value: one is empty
    // here and the other "0". From the second such column on, the table selects single items; with
    // one it stays with whole rows.
    QTest::newRow("two selection columns select items") << R"(rows="1" cols="3")"
                                                        << R"(<H C="1" selCol=""/><H C="3" Ausw="0"/>)"
                                                        << "selBehavior" << QVariant(int(QAbstractItemView::SelectItems));
    QTest::newRow("one selection column keeps rows") << R"(rows="1" cols="3")" << R"(<H C="1" selCol=""/>)"
                                                     << "selBehavior" << QVariant(int(QAbstractItemView::SelectRows));
    // Column 2 of the markup is column 1 in the key; the text reads as first key part, second key
    // part and function number.
    QTest::newRow("footer function of a column") << R"(rows="1" cols="3" footer="1")" << R"(<F C="2" fct="3"/>)"
                                                 << "footer" << QVariant("1:0=3");
    // Reading the IR element adds the input row to the announced number: 3 + 1 = 4.
    QTest::newRow("input row raises announced rows") << R"(rows="3" cols="1" input="1")" << R"(<IR C="1"/>)"
                                                     << "announced" << QVariant(4);
}

// Each probe turns its counter into the form used in the data. Every name not handled before the
// last branch ends up there and reads the footer functions.
void TestZAVTableView::readerCounters()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" %1>%2</Table></SubDisplay>)")
                             .arg(table, children)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    QVariant actual;
    if (probe == QLatin1String("added")) {
        actual = view->getRowsAddedInPass();
    } else if (probe == QLatin1String("loaded")) {
        actual = view->getLoadedRows();
    } else if (probe == QLatin1String("selection")) {
        actual = QStringLiteral("%1/%2").arg(view->getSelectionRow()).arg(view->getSelectionColumn());
    } else if (probe == QLatin1String("selBehavior")) {
        actual = int(view->selectionBehavior());
    } else if (probe == QLatin1String("announced")) {
        actual = view->getAnnouncedRows();
    } else {
        // The functions are written as one text, joined by commas, so that an unexpected further
        // entry also makes the comparison fail.
        QStringList entries;
        const auto functions = view->getFooterFunctions();
        for (auto it = functions.cbegin(); it != functions.cend(); ++it)
            entries << QStringLiteral("%1:%2=%3").arg(it.key().first).arg(it.key().second).arg(it.value());
        actual = entries.join(QLatin1Char(','));
    }
    QCOMPARE(actual, expected);
}

// A further block brings cells and nothing else. Header, input row and sub-items sent with it are
// skipped, since what the first block set up may already be in use.
void TestZAVTableView::furtherBlockFillsOnlyCells()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="4" incRows="2" cols="1" input="1">)"
                         R"(<H C="1" sz="8" T="head"/><IR C="1" sz="8" T="in"/></Table></SubDisplay>)"));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    // A first block of 2 rows and the input row make 3; the further block of 2 brings the model to
    // 5.
    QCOMPARE(model->rowCount(), 3);
    const QString session = QStringLiteral("TESTSESSION");
    view->applyXMLAttributes(QStringLiteral("Table"), xmlAttributes({{"incRows", "2"}}), &screen.settings, session);
    view->applyXMLAttributes(QStringLiteral("H"), xmlAttributes({{"C", "1"}, {"sz", "8"}, {"T", "new"}}),
                             &screen.settings, session);
    // No cell has been read in this block yet, so the line has no item to go to. It must not land
    // on the header named just before, which is checked below by the child count of 0.
    view->applyXMLAttributes(QStringLiteral("SI"), xmlAttributes({{"sz", "8"}, {"T", "sub"}}), &screen.settings,
                             session);
    view->applyXMLAttributes(QStringLiteral("IR"), xmlAttributes({{"C", "1"}, {"sz", "8"}, {"T", "new"}}),
                             &screen.settings, session);
    // R goes on counting through the whole list and does not start again with the block: R="4"
    // plus the input row gives model row 4.
    view->applyXMLAttributes(QStringLiteral("I"), xmlAttributes({{"R", "4"}, {"C", "1"}, {"sz", "8"}, {"T", "d4"}}),
                             &screen.settings, session);
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString().trimmed(), QStringLiteral("head"));
    QCOMPARE(model->getHeaderItem(0, Qt::Horizontal)->childCount(), 0);
    QCOMPARE(model->data(model->index(0, 0)).toString().trimmed(), QStringLiteral("in"));
    QCOMPARE(model->data(model->index(4, 0)).toString().trimmed(), QStringLiteral("d4"));
    // A sub-item of a header in a further block does not land on the cell read before it.
    view->applyXMLAttributes(QStringLiteral("H"), xmlAttributes({{"C", "1"}}), &screen.settings, session);
    view->applyXMLAttributes(QStringLiteral("SI"), xmlAttributes({{"sz", "8"}, {"T", "sub"}}), &screen.settings,
                             session);
    QCOMPARE(model->getItem(4, 0)->childCount(), 0);
}

// Pictures arrive later and in no fixed order, so the table has to find the cell by the id of the
// answer. A pending entry is used up by its answer.
void TestZAVTableView::picturesOutOfOrder()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="1">)"
                         R"(<I R="1" C="1" sz="2" T="a" fd=" a.png "/><I R="2" C="1" sz="2" T="b" ic="https://h/b.png"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getPendingPictureCount(), 2);
    // The name in fd goes to the file downloader without the blanks around it, the address in ic
    // to the web access. The key prefixes of the fake downloader tell the two apart.
    QVERIFY(mDownloader->ids.contains(QStringLiteral("file:a.png")));
    QVERIFY(mDownloader->ids.contains(QStringLiteral("web:https://h/b.png")));
    for (auto type : qAsConst(mDownloader->types))
        QCOMPARE(type, ZAVFileDownloaderInterface::Pixmap);
    // The second request is answered first. If the table took answers in the order of its
    // requests, blue would end up in row 0.
    mDownloader->answer(QStringLiteral("web:https://h/b.png"), filled(QSize(8, 8), Qt::blue));
    QCOMPARE(table->getPendingPictureCount(), 1);
    mDownloader->answer(QStringLiteral("file:a.png"), filled(QSize(8, 8), Qt::red));
    QCOMPARE(table->getPendingPictureCount(), 0);
    ZAVDataModel *model = table->getDataModel();
    QCOMPARE(model->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(model->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::blue));
    // A second answer for a consumed id changes nothing.
    mDownloader->answer(QStringLiteral("file:a.png"), filled(QSize(8, 8), Qt::green));
    QCOMPARE(model->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::red));
}

// An empty picture is the answer for a failed request. It uses up the pending entry and leaves the
// cell as it was, without a decoration and with the same size; a good picture sent later under the
// same id no longer has an entry to go to.
void TestZAVTableView::nullPictureDropsEntries()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" sz="2" T="a" fd="a.png"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getPendingPictureCount(), 1);
    const QModelIndex index = table->getDataModel()->index(0, 0);
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    mDownloader->answer(QStringLiteral("file:a.png"), QPixmap());
    QCOMPARE(table->getPendingPictureCount(), 0);
    QVERIFY(!index.data(Qt::DecorationRole).isValid());
    QCOMPARE(index.data(Qt::SizeHintRole).toSize(), hint);
    mDownloader->answer(QStringLiteral("file:a.png"), filled(QSize(8, 8), Qt::red));
    QVERIFY(!index.data(Qt::DecorationRole).isValid());
}

// Both cells ask for the same name and so share one id, yet each has its own pending entry with
// its own size. One answer has to serve both entries: the 64 by 64 picture is scaled to 32 for the
// first and to 16 for the second.
void TestZAVTableView::onePictureForTwoSizes()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="1">)"
                         R"(<I R="1" C="1" sz="2" T="a" fd="same" icSize="32#SEP#32"/>)"
                         R"(<I R="2" C="1" sz="2" T="b" fd="same" icSize="16#SEP#16"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // One id for two cells rests on the downloader giving the same request text the same id.
    QCOMPARE(mDownloader->ids.size(), 1);
    QCOMPARE(table->getPendingPictureCount(), 2);
    mDownloader->answer(QStringLiteral("file:same"), filled(QSize(64, 64), Qt::red));
    QCOMPARE(table->getPendingPictureCount(), 0);
    ZAVDataModel *model = table->getDataModel();
    QCOMPARE(model->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(32, 32));
    QCOMPARE(model->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(16, 16));
    // The rows took the pictures' heights.
    QVERIFY(table->rowHeight(0) >= 32);
}

// received is the size of the picture sent, shown the size stored in the cell. same says whether
// the stored picture is the very one received, without a scaled copy made from it.
void TestZAVTableView::pictureSizeKeptOrScaled_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("received");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("same");

    QTest::newRow("equal size stays unscaled") << R"(icSize="20#SEP#20")" << QSize(20, 20) << QSize(20, 20) << true;
    // 0 by 0 and a missing icSize mean the same: no size is asked for, and the picture keeps its
    // own.
    QTest::newRow("0 by 0 keeps the size") << R"(icSize="0#SEP#0")" << QSize(40, 30) << QSize(40, 30) << true;
    QTest::newRow("no size keeps the size") << "" << QSize(40, 30) << QSize(40, 30) << true;
    QTest::newRow("one number is square") << R"(icSize="10")" << QSize(40, 40) << QSize(10, 10) << false;
    // With the aspect kept, the smaller factor decides: 20/40 is 0.5 and 10/40 is 0.25, so 40 by
    // 40 becomes 10 by 10. With icScale="0" both factors are used as they are, and 20 by 10
    // results.
    QTest::newRow("aspect kept by default") << R"(icSize="20#SEP#10")" << QSize(40, 40) << QSize(10, 10) << false;
    QTest::newRow("aspect ignored") << R"(icSize="20#SEP#10" icScale="0")" << QSize(40, 40) << QSize(20, 10) << false;
}

// One cell, one request, one answer; the data differs in the attributes for the size alone.
void TestZAVTableView::pictureSizeKeptOrScaled()
{
    QFETCH(QString, attributes);
    QFETCH(QSize, received);
    QFETCH(QSize, shown);
    QFETCH(bool, same);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" sz="2" T="a" fd="p" %1/></Table></SubDisplay>)")
                             .arg(attributes)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    const QPixmap picture = filled(received, Qt::red);
    mDownloader->answer(QStringLiteral("file:p"), picture);
    const QPixmap stored = table->getDataModel()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(stored.size(), shown);
    // Copies of a QPixmap share their cache key, while a scaled picture gets a new one. Comparing
    // the keys shows unneeded scaling, which the size alone would not reveal.
    QCOMPARE(stored.cacheKey() == picture.cacheKey(), same);
}

// The picture of a line belongs to the line's own item and not to the cell. Its size still has to
// reach the cell, its column and its row, or the line would be cut off.
void TestZAVTableView::subItemPicture()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2"><I R="1" C="2" sz="8">)"
                         R"(<SI sz="2" T="a"/><SI sz="2" T="b" fd="line.png"/></I></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataModel *model = table->getDataModel();
    const QModelIndex cell = model->index(0, 1);
    // The sizes are taken before the answer, to compare with afterwards. The picture of 300 by 90
    // is much larger than the text, so the growth cannot come from rounding or margins.
    const QSize before = cell.data(Qt::SizeHintRole).toSize();
    const int widthBefore = table->columnWidth(1);
    const int otherWidth = table->columnWidth(0);
    mDownloader->answer(QStringLiteral("file:line.png"), filled(QSize(300, 90), Qt::red));
    // The model is flat: the line is the cell item's child.
    auto *line = static_cast<ZAVDataItem *>(model->getItem(0, 1)->child(1));
    QCOMPARE(line->itemData(line->getColumn(), Qt::DecorationRole).value<QPixmap>().size(), QSize(300, 90));
    QVERIFY(!cell.data(Qt::DecorationRole).isValid());
    // The line and its cell measure again; only the cell's column and row follow.
    QVERIFY(line->storedSizeHint(1).height() >= 90);
    const QSize after = cell.data(Qt::SizeHintRole).toSize();
    QVERIFY(after.height() > before.height());
    QVERIFY(after.width() > before.width() + 250);
    QVERIFY(table->columnWidth(1) > widthBefore);
    QVERIFY(table->rowHeight(0) >= 90);
    QCOMPARE(table->columnWidth(0), otherWidth);
}

// The cell names a picture in both ways, by file and by web address, and asks for neither because
// v="0" hides it. The check on types would also notice a request whose id was then thrown away.
void TestZAVTableView::hiddenCellRequestsNoPicture()
{
    Screen screen;
    const QString xml = QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1">)"
                                       R"(<I R="1" C="1" sz="2" T="a" v="0" fd="x" ic="https://h/x"/>)"
                                       R"(</Table></SubDisplay>)");
    QVERIFY(screen.parse(xml));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QVERIFY(mDownloader->types.isEmpty());
    QCOMPARE(table->getPendingPictureCount(), 0);
}

// With images="1" the text of a cell chooses its picture: "+" takes the one named by the prefix,
// and "-" or no sign the one with "_lower". The text itself is kept, but marked as not to be
// shown.
void TestZAVTableView::imagePathAndImages()
{
    // Both pictures are put into the application's picture cache under the names built from the
    // prefix "pal", so that the table finds them without files on disk. Red and blue tell them
    // apart.
    GetDuravo()->addPixmapToCache(QStringLiteral("pal.png"), filled(QSize(60, 30), Qt::red));
    GetDuravo()->addPixmapToCache(QStringLiteral("pal_lower.png"), filled(QSize(60, 30), Qt::blue));
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="4" cols="1" images="1" imagesPrefix="pal" signalSelectedImagePath="1">)"
                         R"(<I R="1" C="1" sz="4" T=" +A  b "/><I R="2" C="1" sz="4" T="-b"/><I R="3" C="1" sz="4" T="xy"/>)"
                         R"(<I R="4" C="1" sz="4" T="q" ic="https://h/q.png"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataModel *model = table->getDataModel();
    // Looks at the lower left corner of the picture, 60 by 30 pixels in size. That place lies
    // outside the band at the top where the text may be painted, so the same spot can be checked
    // with and without text.
    auto colour = [model](int row) {
        return model->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixelColor(0, 29);
    };
    QCOMPARE(colour(0), QColor(Qt::red));
    QCOMPARE(colour(1), QColor(Qt::blue));
    QCOMPARE(colour(2), QColor(Qt::blue));
    QVERIFY(model->index(0, 0).data(ZAVDataItem::NoTextRole).toBool());
    // The blanks are removed at both ends and folded inside, so " +A  b " becomes "+A b". Without
    // that the sign would not be the first character.
    QCOMPARE(model->getItem(0, 0)->data(0, Qt::DisplayRole).toString(), QStringLiteral("+A b"));
    // The path is kept for a picture requested by the cell itself. A cell whose picture follows
    // from its text has no path to report.
    QCOMPARE(model->index(3, 0).data(ZAVDataItem::ImagePathRole).toString(), QStringLiteral("https://h/q.png"));
    QVERIFY(model->index(0, 0).data(ZAVDataItem::ImagePathRole).toString().isEmpty());

    // With the text painted on: a white box in the picture's top band.
    Screen painted;
    QVERIFY(painted.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1" images="1" imagesPrefix="pal" imagesPaintText="1">)"
                          R"(<I R="1" C="1" sz="4" T="+A"/></Table></SubDisplay>)"));
    ZAVTableView *second = tableOf(painted);
    QVERIFY(second);
    const QImage image = second->getDataModel()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    // Counts white pixels between x 5 and 54 and between y 2 and 13. Any number above 0 will do,
    // because the letters cover part of the box and their shape depends on the font.
    int white = 0;
    for (int x = 5; x < 55; ++x)
        for (int y = 2; y < 14; ++y)
            white += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    QVERIFY(white > 0);
    QCOMPARE(image.pixelColor(0, 29), QColor(Qt::red));
    // The shared picture of the cache is not painted on.
    QCOMPARE(GetDuravo()->createPixmap(QStringLiteral("pal.png"), QString()).toImage().pixelColor(30, 8), QColor(Qt::red));
}

// Two conditions decide: the mouse button and the scheme of the address. All rows set
// linkAutoOpen="1", so a refusal does not come from that attribute being absent.
void TestZAVTableView::linkOpensOnLeftClickOnly_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https, left") << "https://example.org/x" << int(Qt::LeftButton) << true;
    QTest::newRow("mailto, left") << "mailto:desk@example.org" << int(Qt::LeftButton) << true;
    QTest::newRow("https, right") << "https://example.org/x" << int(Qt::RightButton) << false;
    QTest::newRow("file refused") << "file:///etc/passwd" << int(Qt::LeftButton) << false;
    QTest::newRow("script refused") << "javascript:alert(1)" << int(Qt::LeftButton) << false;
}

// The address has to reach the opener set in init, once for one click. For the refused cases
// mOpened must stay empty, which covers any address and not just the one in the cell.
void TestZAVTableView::linkOpensOnLeftClickOnly()
{
    QFETCH(QString, link);
    QFETCH(int, button);
    QFETCH(bool, opened);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" sz="2" T="a" link="%1" linkAutoOpen="1"/></Table></SubDisplay>)")
                             .arg(link)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(300, 200);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Nothing opens by itself.
    QVERIFY(mOpened.isEmpty());
    // visualRect answers in the coordinates of the viewport, so the click goes to the viewport and
    // not to the table, where the headers would shift the position.
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::MouseButton(button), Qt::NoModifier, cell.center());
    QCOMPARE(mOpened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(mOpened.first(), QUrl(link));
}

// Compares pixels to find the frame round the current cell. The picture without a current cell is
// checked for having no pixel of that blue at all, so whatever is found in the second picture
// comes from the frame.
void TestZAVTableView::currentCellFrame()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="2" NoSel="1"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(400, 200);
    // Fixed sizes of 80 by 30 for the cell make the pixel numbers below predictable.
    table->setColumnWidth(1, 80);
    table->setRowHeight(1, 30);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    table->selectionModel()->clearCurrentIndex();
    const QImage none = grabCells(table);
    const QColor blue(Qt::darkBlue);
    table->setCurrentIndex(table->model()->index(1, 1));
    const QImage image = grabCells(table);
    const int x = table->columnViewportPosition(1);
    const int y = table->rowViewportPosition(1);
    // The frame starts at the cell's upper left corner and ends at x + 77 and y + 27, that is, 3
    // less than the width of 80 and the height of 30. The two checks after that show that the next
    // pixel outwards is free again.
    QCOMPARE(image.pixelColor(x, y + 15), blue);
    QCOMPARE(image.pixelColor(x + 77, y + 15), blue);
    QCOMPARE(image.pixelColor(x + 40, y), blue);
    QCOMPARE(image.pixelColor(x + 40, y + 27), blue);
    QVERIFY(image.pixelColor(x + 78, y + 15) != blue);
    QVERIFY(image.pixelColor(x + 40, y + 28) != blue);
    for (int px = 0; px < none.width(); ++px)
        for (int py = 0; py < none.height(); ++py)
            QVERIFY(none.pixelColor(px, py) != blue);
}

// Selection columns are set off by a line on the left edge of the column. The first column of the
// table gets none, since nothing stands to its left, and an ordinary column such as the second has
// none either.
void TestZAVTableView::selectionColumnSeparators()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="3" cols="5"><H C="1" selCol="1" sz="2" T="s"/>)"
                         R"(<H C="4" Ausw="" sz="2" T="t"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // Both spellings count, and an empty value does too: C="1" with selCol and C="4" with Ausw
    // give columns 0 and 3.
    QCOMPARE(table->getSelectionColumns(), (QList<int>{0, 3}));
    table->resize(600, 200);
    for (int c = 0; c < 5; ++c)
        table->setColumnWidth(c, 60);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // The frame of the current cell has the same dark blue as the lines, so it is removed before
    // the picture is taken.
    table->selectionModel()->clearCurrentIndex();
    const QImage image = grabCells(table);
    const QColor blue(Qt::darkBlue);
    // The top and the bottom pixel of each row are checked, so that the line runs through from row
    // to row without a gap.
    for (int row = 0; row < 3; ++row) {
        const int top = table->rowViewportPosition(row);
        const int bottom = top + table->rowHeight(row) - 1;
        QCOMPARE(image.pixelColor(table->columnViewportPosition(3), top), blue);
        QCOMPARE(image.pixelColor(table->columnViewportPosition(3), bottom), blue);
        // Looks two pixels below the row's top edge, inside the row, at the left edges of the
        // first and the second column.
        QVERIFY(image.pixelColor(table->columnViewportPosition(0), top + 2) != blue);
        QVERIFY(image.pixelColor(table->columnViewportPosition(1), top + 2) != blue);
    }
    // Below the last row nothing is drawn.
    const int below = table->rowViewportPosition(2) + table->rowHeight(2) + 3;
    QVERIFY(below < image.height());
    QVERIFY(image.pixelColor(table->columnViewportPosition(3), below) != blue);
}

// The table has two blinking cells and still passes each tick on once. Twice as many signals would
// invert the phase twice and the blinking would not be seen.
void TestZAVTableView::blinkTickRelayedOnce()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="1">)"
                         R"(<I R="1" C="1" sz="2" T="a" bl="1"/><I R="2" C="1" sz="2" T="b" bl="1"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QTimer *clock = ZAVObject::getBlinkTimer();
    QVERIFY(clock);
    QCOMPARE(clock->interval(), 500);
    QSignalSpy relayed(table, &ZAVTableView::signalInvertBlinkProperty);
    // Listens to the same timer as the table and so gives the number of ticks to compare with. The
    // limit of 5000 ms is far above the interval of 500 ms; the wait ends with the first tick.
    QSignalSpy ticks(clock, &QTimer::timeout);
    const bool phase = table->getDataDelegate()->getBlinkPhase();
    QVERIFY(ticks.wait(5000));
    QCOMPARE(relayed.count(), ticks.count());
    // Each tick turns the phase round, so an odd number of ticks gives the opposite of the phase
    // at the start and an even number the same one. This stays right if more than one tick has
    // passed.
    QCOMPARE(table->getDataDelegate()->getBlinkPhase(), ticks.count() % 2 ? !phase : phase);
}

// The column counts from 0, and order 0 means ascending, 1 descending. By description the rows run
// Bubble wrap (A-3), Pallet wrap (A-1), Tape (A-2), which differs from the article order in both
// directions, so that an unsorted list cannot pass by chance.
void TestZAVTableView::sortAttributesOrderTheRows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("articles");
    // Rows given in article order; the descriptions in another.
    QTest::newRow("description ascending") << 2 << 0 << QStringList{"A-3", "A-1", "A-2"};
    QTest::newRow("description descending") << 2 << 1 << QStringList{"A-2", "A-1", "A-3"};
    QTest::newRow("article descending") << 1 << 1 << QStringList{"A-3", "A-2", "A-1"};
    QTest::newRow("article ascending") << 1 << 0 << QStringList{"A-1", "A-2", "A-3"};
}

// The sort named by the table's attributes comes before the rows: the rows arrive in it, so that
// the header's sort mark tells the order the rows are in.
void TestZAVTableView::sortAttributesOrderTheRows()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, articles);
    const QList<QStringList> rows{{"1", "A-1", "Pallet wrap"}, {"2", "A-2", "Tape"}, {"3", "A-3", "Bubble wrap"}};
    QString xml = QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="3" tableFunctions="31" sortCol="%1" sortOrder="%2">)"
                                 R"(<H C="1" sz="3" T="No."/><H C="2" sz="6" T="Article"/><H C="3" sz="14" T="Description"/>)")
                      .arg(column)
                      .arg(order);
    for (int r = 0; r < rows.size(); ++r) {
        // The first call fills each %1 with the row number counted from 1; the second puts three
        // texts in at once, so that a text inserted there is not searched for place marks again.
        xml += QStringLiteral(R"(<I R="%1" C="1" fld="POS" type="4" sz="3" T="%2"/><I R="%1" C="2" fld="ART" type="8" sz="6" T="%3"/>)"
                              R"(<I R="%1" C="3" fld="TXT" type="8" sz="14" T="%4"/>)")
                   .arg(r + 1)
                   .arg(rows.at(r).at(0), rows.at(r).at(1), rows.at(r).at(2));
    }
    xml += QStringLiteral("</Table></SubDisplay>");
    Screen screen;
    QVERIFY(screen.parse(xml));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // Column 1 holds the article numbers. They are read through the proxy, because the data model
    // keeps the order of arrival and would show no sorting.
    QStringList shown;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        shown << table->model()->index(r, 1).data().toString().trimmed();
    QCOMPARE(shown, articles);
    ZAVProxyModel *proxy = table->getProxyModel();
    // A priority above 0 marks a column that takes part in the sorting; the column named by the
    // attributes must be the single one.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(proxy->getSortPriority(c) > 0, c == column);
    QCOMPARE(proxy->getSortOrder(column), order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Hiding the arrow and sorting the rows are separate matters. The first half shows that the arrow
// goes and comes back without a change to the order, the second that the corner button carries its
// mark as a property.
void TestZAVTableView::sortIndicatorAndCornerButton()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="1" sortCol="0" sortOrder="1">)"
                         R"(<I R="1" C="1" sz="2" T="a"/><I R="2" C="1" sz="2" T="b"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getProxyModel()->sortColumn(), 0);
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    table->setSortIndicatorVisible(false);
    QVERIFY(!table->horizontalHeader()->isSortIndicatorShown());
    // Hiding the arrow also sets the indicator to section -1, which in Qt means no section, so the
    // sort column has to be asked from the proxy.
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
    // The list stays sorted; only the arrow goes.
    QCOMPARE(table->getProxyModel()->sortColumn(), 0);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("b"));
    table->setSortIndicatorVisible(true);
    QVERIFY(table->horizontalHeader()->isSortIndicatorShown());

    // Qt does not publish the class of the corner button, so it is found among the table's buttons
    // by its class name. Should a Qt version name it otherwise, the check for null below fails.
    QAbstractButton *corner = nullptr;
    for (QAbstractButton *button : table->findChildren<QAbstractButton *>())
        if (QLatin1String(button->metaObject()->className()) == QLatin1String("QTableCornerButton"))
            corner = button;
    QVERIFY(corner);
    table->setCornerButtonCustomized(true);
    QCOMPARE(corner->property("customized"), QVariant(true));
    table->setCornerButtonCustomized(false);
    QCOMPARE(corner->property("customized"), QVariant(false));
}

// A footer or an input row needs two things: the table attribute that allows it and at least one
// element that fills it. Either of them alone leads to nothing.
void TestZAVTableView::completionDecidesFooterAndInputRow_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("footer");
    QTest::addColumn<bool>("inputRow");

    QTest::newRow("footer with F") << R"(footer="1")" << R"(<F C="1" sz="2" T="s"/>)" << true << false;
    QTest::newRow("footer without F") << R"(footer="1")" << "" << false << false;
    QTest::newRow("F without footer") << "" << R"(<F C="1" sz="2" T="s"/>)" << false << false;
    QTest::newRow("input with IR") << R"(input="1")" << R"(<IR C="1" sz="2" T="i"/>)" << false << true;
    QTest::newRow("input without IR") << R"(input="1")" << "" << false << false;
    QTest::newRow("IR without input") << "" << R"(<IR C="1" sz="2" T="i"/>)" << false << false;
}

// The decision falls when the Table element ends, because until then an F or IR may still come. It
// is taken once and holds for the blocks that follow.
void TestZAVTableView::completionDecidesFooterAndInputRow()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QFETCH(bool, footer);
    QFETCH(bool, inputRow);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1" %1>%2</Table></SubDisplay>)")
                             .arg(table, children)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    QCOMPARE(view->isFooterWanted(), footer);
    QCOMPARE(view->isInputRowViewWanted(), inputRow);
    // A further block decides nothing again.
    view->applyXMLAttributes(QStringLiteral("Table"), xmlAttributes({{"incRows", "1"}}), &screen.settings,
                             QStringLiteral("TESTSESSION"));
    // Called by hand, as the reader does at the end of an element. This further block contains
    // neither F nor IR; if the question were decided anew, the footer and the input row would be
    // given up.
    view->finishElement(QStringLiteral("Table"), &screen.settings, QStringLiteral("TESTSESSION"));
    QCOMPARE(view->isFooterWanted(), footer);
    QCOMPARE(view->isInputRowViewWanted(), inputRow);
}

// Shrunk to its least size (a splitter, one above the other, does that), the table still shows
// its first rows whole, below the header and the input row and above the footer.
void TestZAVTableView::leastHeightShowsSeveralRows_data()
{
    // The four rows combine header, footer and input row, since each of them takes height away
    // from the rows and has to be allowed for in the least size.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");

    QTest::newRow("header only") << "" << "";
    QTest::newRow("with a footer") << R"(footer="1")" << R"(<F C="1" sz="2" T="s"/>)";
    QTest::newRow("with an input row") << R"(input="1")" << R"(<IR C="1" sz="2" T="i"/>)";
    QTest::newRow("footer and input row") << R"(footer="1" input="1")"
                                          << R"(<F C="1" sz="2" T="s"/><IR C="1" sz="2" T="i"/>)";
}

// Squeezes the table down to its minimum size hint and then checks the first LeastVisibleRows rows
// one by one. A hint that leaves out one of the bars would push the last of these rows over the
// viewport's lower edge.
void TestZAVTableView::leastHeightShowsSeveralRows()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QString rows;
    // Eight rows, so that there is more to show than fits and the table has a reason to scroll.
    for (int row = 1; row <= 8; ++row)
        rows += QStringLiteral(R"(<I R="%1" C="1" sz="2" T="%1"/>)").arg(row);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="8" cols="1" %1><H C="1" sz="2" T="No"/>)"
                                        R"(%2%3</Table></SubDisplay>)")
                             .arg(table, children, rows)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    // addWidget makes the splitter the parent of the table, which leaves its frame by that. The
    // splitter is declared after the screen and so is destroyed first, together with the table.
    QSplitter splitter(Qt::Vertical);
    splitter.addWidget(view);
    auto *below = new QWidget;
    below->setMinimumHeight(400);
    splitter.addWidget(below);
    // A height of 0, together with a lower widget that insists on 400 pixels, leaves the table
    // nothing beyond its least height. The waiting comparison after it makes sure that this state
    // has been reached.
    splitter.resize(300, 0);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter, ZavTest::hangBoundMs()));
    ZAV_TRY_COMPARE(view->height(), view->minimumSizeHint().height());
    for (int row = 0; row < ZAVTableView::LeastVisibleRows; ++row) {
        QVERIFY2(view->rowViewportPosition(row) >= 0
                     && view->rowViewportPosition(row) + view->rowHeight(row) <= view->viewport()->height(),
                 qPrintable(QStringLiteral("row %1 at %2, viewport %3 high")
                                .arg(row)
                                .arg(view->rowViewportPosition(row))
                                .arg(view->viewport()->height())));
    }
}

// getFocusType looks a field name up and, on a hit, moves the current cell there. The result 0
// means that no such field is known, and then the reason handed in stays as it was.
void TestZAVTableView::focusLookup()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1" input="1"><IR C="1" sz="2" fmt="F" fld="QTY"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    Qt::FocusReason reason = Qt::NoFocusReason;
    // Without a profile the table names no focus of its own; an unknown field neither.
    QCOMPARE(table->getFocusType(QString(), reason), 0);
    QCOMPARE(table->getFocusType(QStringLiteral("OTHER"), reason), 0);
    QCOMPARE(reason, Qt::NoFocusReason);
    // A field of the input row: its cell becomes current in the input row's view.
    QVERIFY(table->getFrozenTableView());
    // The blanks around the name do not matter. On success the result is 1, the reason is set to
    // that of the Tab key, and the cell becomes current in the view of the input row, not in the
    // main table.
    QCOMPARE(table->getFocusType(QStringLiteral(" QTY "), reason), 1);
    QCOMPARE(reason, Qt::TabFocusReason);
    QCOMPARE(table->getFrozenTableView()->currentIndex().column(), 0);
}

// The row header has to be wide enough for the highest row number in the table's font. Its minimum
// width can grow, as more rows arrive, but a smaller number does not take it back.
void TestZAVTableView::verticalHeaderWidth()
{
    Screen screen;
    const QFont tableFont(QStringLiteral("DejaVu Sans"), 20);
    screen.settings.setTableFont(tableFont);
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="12345" cols="1"><AutoHeader/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // The expected width is that of the text "12345" plus 8 pixels. The check after it ensures
    // that this is more than the 20 pixels a new table starts with; otherwise the comparison would
    // hold even with no adjustment.
    const int width = QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("12345")) + 8;
    QVERIFY(width > 20);
    QVERIFY(table->verticalHeader()->minimumWidth() >= width);
    // A smaller count never narrows it.
    table->adjustVerticalHeaderWidth(3);
    QVERIFY(table->verticalHeader()->minimumWidth() >= width);
}

void TestZAVTableView::autoHeaderOverRowsTheCellBoundRefused()
{
    // The host announces more rows than the cell bound lets the table make: the header numbers
    // the rows made (none) and the parse returns at once.
    Screen screen;
    // The largest 32-bit number as row count. A loop over the announced rows would run two billion
    // times and add 1 to a number that cannot grow, so the numbering has to go by the rows in the
    // model.
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2147483647" cols="1"><AutoHeader/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getAnnouncedRows(), 2147483647);
    QCOMPARE(table->model()->rowCount(), 0);
    const int width = QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("2147483647")) + 8;
    // The announced number is kept, as checked above, but the header is not widened to its ten
    // digits, because no row with such a number exists.
    QVERIFY(table->verticalHeader()->minimumWidth() < width);
}

// The path is relative, so the picture is found only if the test's working folder is the one the
// application searches. The file has to be written before the table is made, since the action gets
// its icon then.
void TestZAVTableView::pasteActionShowsItsPicture()
{
    // The installation's picture of the paste action, found in the working folder's images.
    QVERIFY(QDir().mkpath(QStringLiteral("IMAGES")));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(QStringLiteral("IMAGES/pasteintogrid.png")));
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" sz="1" T="x"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    auto *paste = table->findChild<QAction *>(QStringLiteral("pasteselection"));
    QVERIFY(paste);
    QVERIFY(!paste->icon().isNull());
    // An icon made from a file name is not null even if the file cannot be read. Asking for an
    // actual pixmap shows that the picture was loaded.
    QVERIFY(!paste->icon().pixmap(8, 8).isNull());
}

// uniform is passed on as the table's ugsz attribute.
void TestZAVTableView::rowsToContents_data()
{
    QTest::addColumn<bool>("uniform");
    QTest::newRow("each row its own") << false;
    QTest::newRow("uniform size") << true;
}

// Row heights come from the size hints of the cells. The three text lines of the first cell make
// row 0 clearly higher than the others, so that it can be seen which row's height was used where.
void TestZAVTableView::rowsToContents()
{
    QFETCH(bool, uniform);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2" ugsz="%1">)"
                                        R"(<I R="1" C="1" sz="5" T="a&#10;b&#10;c"/><I R="1" C="2" sz="1" T="x"/>)"
                                        R"(<I R="2" C="1" sz="1" T="y"/><I R="3" C="1" sz="1" T="z"/></Table></SubDisplay>)")
                             .arg(uniform ? 1 : 0)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    const int tall = table->model()->index(0, 0).data(Qt::SizeHintRole).toSize().height();
    const int low = table->model()->index(1, 0).data(Qt::SizeHintRole).toSize().height();
    QVERIFY(tall > low);
    // 150 is a height that no content asks for; a row that still has it afterwards was not
    // touched.
    for (int row = 0; row < 3; ++row)
        table->setRowHeight(row, 150);
    // A block of the first two rows.
    table->resizeRowsToContents(0, 2);
    QCOMPARE(table->rowHeight(0), tall);
    // With uniform sizes the tallest row sets the height for all rows, even for row 2 outside the
    // block. Otherwise row 1 gets its own low height, and row 2 keeps its 150.
    QCOMPARE(table->rowHeight(1), uniform ? tall : low);
    QCOMPARE(table->rowHeight(2), uniform ? tall : 150);
    // A hidden column does not count.
    table->setRowHeight(0, 150);
    table->setColumnHidden(0, true);
    table->resizeRowsToContents(0, 1);
    // With the three-line cell hidden, the one-line cell beside it sets the height. This holds for
    // both settings of uniform.
    QCOMPARE(table->rowHeight(0), table->model()->index(0, 1).data(Qt::SizeHintRole).toSize().height());
}

// The view keeps heights by position, while sorting moves the rows beneath it. The heights
// therefore have to be set anew after a sort, or the low rows would inherit the tall one's height.
void TestZAVTableView::rowHeightsFollowSortAndChanges()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="3" cols="1">)"
                         R"(<I R="1" C="1" sz="5" T="a&#10;b&#10;c"/><I R="2" C="1" sz="1" T="m"/><I R="3" C="1" sz="1" T="z"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resizeRowsToContents();
    const int tall = table->rowHeight(0);
    const int low = table->rowHeight(1);
    QVERIFY(tall > low);
    // Sorted down the tall row goes last, and its height with it.
    table->sortByColumn(0, Qt::DescendingOrder);
    // Going down the order is z, m, a: the three-line cell from row 0 is now in row 2, and its
    // height has to be found there.
    QCOMPARE(table->model()->index(2, 0).data().toString().left(1), QStringLiteral("a"));
    QCOMPARE(table->rowHeight(2), tall);
    QCOMPARE(table->rowHeight(0), low);
    // A changed cell is measured again.
    table->getDataModel()->setData(table->getDataModel()->index(2, 0), QStringLiteral("1\n2\n3\n4\n5"), Qt::DisplayRole);
    // An invalid size takes away the stored hint, so that the cell is measured again with its five
    // lines. Source row 2 holds the former "z", which the sort put into view row 0; that is why
    // the height is checked there.
    table->getDataModel()->getItem(2, 0)->storeSizeHint(0, QSize(-1, -1));
    table->getDataModel()->getItem(2, 0)->setDisplaySize(9);
    table->resizeRowsToContents();
    QVERIFY(table->rowHeight(0) > low);
}

// The lines of a header cell are first laid out by their own content and then widened to the
// column, which the cell with 30 characters makes broad. The three lines stand for the three
// cases: a break after the line, none, and an input line.
void TestZAVTableView::headerLinesStretched()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2"><H C="1" sz="8"><SI sz="2" T="a" br="2"/>)"
                         R"(<SI sz="2" T="b"/><SI sz="2" T="c" type="2"/></H><H C="2" sz="2" T="x"/>)"
                         R"(<I R="1" C="1" sz="30" T="wide"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataItem *header = table->getDataModel()->getHeaderItem(0, Qt::Horizontal);
    QVERIFY(header);
    QCOMPARE(header->childCount(), 3);
    // Measuring is what places the lines; before it their rectangles hold nothing to compare with.
    header->calculateSizeHint(header->getColumn());
    // Gives the right edge of a line in the header cell. A stretched line keeps its left edge and
    // moves this one.
    auto lineRight = [header](int line) {
        auto *sub = static_cast<ZAVDataItem *>(header->child(line));
        return sub->itemData(sub->getColumn(), ZAVDataItem::RectRole).toRect().right();
    };
    const int secondBefore = lineRight(1);
    const int thirdBefore = lineRight(2);
    table->updateSizeHintForHeaderSubitems();
    // The line that breaks after itself is stretched; the middle one is not; the last is an
    // input line and keeps its width.
    QVERIFY(lineRight(0) > secondBefore);
    QCOMPARE(lineRight(1), secondBefore);
    QCOMPARE(lineRight(2), thirdBefore);
    // The update goes through the lines one after another by way of the item's current line. It
    // has to be back at -1, no line, or later reads of the item would answer for one of its lines.
    QCOMPARE(header->itemData(header->getColumn(), ZAVDataItem::CurrentLineRole).toInt(), -1);
    // A header item without lines takes the width too.
    ZAVDataItem *plain = table->getDataModel()->getHeaderItem(1, Qt::Horizontal);
    QVERIFY(plain->itemData(plain->getColumn(), ZAVDataItem::RectRole).toRect().right() > 0);
}

// applied speaks of the header layout, sorted of the row order. They are separate columns because
// one can take effect without the other: type 1 takes the layout but no sorting, and an unreadable
// state leaves the layout alone but still sorts.
void TestZAVTableView::profileApplied_data()
{
    QTest::addColumn<QString>("tableAttributes");
    QTest::addColumn<bool>("brokenState");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("applied") << "" << false << true << true;
    QTest::newRow("no table functions") << R"(tableFunctions="0")" << false << false << false;
    QTest::newRow("table of type 1 is not sorted") << R"(tableType="1")" << false << true << false;
    QTest::newRow("broken header state keeps the layout") << "" << true << false << true;
}

// A profile holds a sort rule by field name and a saved header state. The test makes a real state
// with one table, packs it into a profile and applies that to a second table built from the same
// markup.
void TestZAVTableView::profileApplied()
{
    QFETCH(QString, tableAttributes);
    QFETCH(bool, brokenState);
    QFETCH(bool, applied);
    QFETCH(bool, sorted);
    // The field name QTY is given in the first row, which is enough to tie it to column 0 for the
    // sort rule of the profile. The texts b, c, a are in no sorted order.
    const QString xml = QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="3" %1>)"
                                       R"(<I R="1" C="1" type="8" sz="2" T="b" fmt="F" fld="QTY"/>)"
                                       R"(<I R="2" C="1" type="8" sz="2" T="c"/><I R="3" C="1" type="8" sz="2" T="a"/>)"
                                       R"(</Table></SubDisplay>)")
                            .arg(tableAttributes);
    // The user's layout: the third column hidden, the first 123 wide.
    QByteArray state;
    {
        // The screen lives in a block of its own, so that the saved bytes alone remain and nothing
        // of this layout can reach the second table in another way. Both tables need the same
        // number of columns for the state to fit.
        Screen reference;
        QVERIFY(reference.parse(xml));
        ZAVTableView *view = tableOf(reference);
        view->setColumnWidth(0, 123);
        view->setColumnHidden(2, true);
        state = view->horizontalHeader()->saveState();
    }
    // Bytes that QHeaderView cannot restore; the layout has to stay as it was before.
    if (brokenState)
        state = QByteArray("not a header state");
    // The state is binary and is therefore written as Base64 inside @BASE64(...). The sort rule
    // names field and direction with a colon between them.
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral(R"(<TABLE name="T"><COLSORT fld="QTY:DESC" emptyAsLast="1"/>)"
                                               R"(<HEADERSTATE>@BASE64(%1)</HEADERSTATE></TABLE>)")
                                    .arg(QString::fromLatin1(state.toBase64()))));
    TableProfile profile(nullptr, QStringLiteral("TESTSESSION"), document.documentElement());
    profile.setFilterColumnMap({{1, QStringLiteral("x")}});
    profile.setFilterColumnMap({});

    Screen screen;
    QVERIFY(screen.parse(xml));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // Taken before the profile is applied, as the value to expect where the layout is not taken
    // over.
    const int widthBefore = table->columnWidth(0);
    table->applyUserProfileSettings(&profile);
    QCOMPARE(table->getTableProfile(), &profile);
    QVERIFY(!profile.isRestoring());
    QCOMPARE(table->isColumnHidden(2), applied);
    QCOMPARE(table->columnWidth(0), applied ? 123 : widthBefore);
    // Sorted downwards "c" comes first; without sorting the first row stays "b", as read.
    QCOMPARE(table->model()->index(0, 0).data().toString(), sorted ? QStringLiteral("c") : QStringLiteral("b"));
    if (table->getTableFunctions() != 0)
        QCOMPARE(table->horizontalHeader()->isSortIndicatorShown(), sorted);
    // The header state from before the profile is kept in the profile itself. This is not asked
    // for where the state was broken or the table functions are off.
    if (!brokenState && table->getTableFunctions() != 0)
        QVERIFY(!profile.getBaseHeaderState().isEmpty());
    // The same profile again changes nothing.
    table->setColumnWidth(0, 77);
    table->applyUserProfileSettings(&profile);
    // The profile would set 123 again. The width of 77, set by hand in between, stays, so applying
    // the same profile twice does not undo the user's change.
    QCOMPARE(table->columnWidth(0), 77);
}

namespace {
// Shared by itemRects and hitTest: the first cell has three lines below each other, the second a
// plain text, and there is a column header and a row header. The middle line is the one looked
// for, so that mistaking it for the first or the last is noticed.
const char *const kThreeLines = R"(<SubDisplay><Table Name="T" rows="2" cols="2" vertHeader="1"><H C="1" sz="4" T="Head"/>)"
                                R"(<VI R="1" sz="2" T="1"/><I R="1" C="1" sz="20"><SI sz="2" T="aa"/><SI sz="3" T="bbb"/>)"
                                R"(<SI sz="2" T="cc"/></I><I R="1" C="2" sz="2" T="p"/></Table></SubDisplay>)";
}

// Asks for the rectangle of an item named by its place and kind. The answers are in the
// coordinates of the table, headers included, and not in those of the viewport. hitTest covers the
// opposite way.
void TestZAVTableView::itemRects()
{
    Screen screen;
    QVERIFY(screen.parse(kThreeLines));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(500, 300);
    // Measuring the cell lays its lines out.
    table->resizeRowsToContents();
    // Set after the rows were fitted to their contents, because that call would overwrite the
    // height of 60.
    table->setColumnWidth(0, 200);
    table->setRowHeight(0, 60);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    using Cache = ZAVDataItemCache;
    QRect rect;
    // visualRect counts from the viewport's corner; adding the viewport's position turns it into
    // table coordinates, the form in which getItemRect answers.
    const QRect cell = table->visualRect(table->model()->index(0, 0)).translated(table->viewport()->pos());
    QVERIFY(table->getItemRect(0, -1, 0, Cache::CellItem, Cache::ItemTypes(), rect));
    QCOMPARE(rect, cell);
    auto *item = table->getDataModel()->getItem(0, 0);
    auto *second = static_cast<ZAVDataItem *>(item->child(1));
    // The rectangle of a line counts from the corner of its cell, so it is moved by that corner
    // before it is compared. The check after it makes sure that the line has really been laid out.
    const QRect line = second->itemData(second->getColumn(), ZAVDataItem::RectRole).toRect();
    QVERIFY(line.left() > 0 && line.width() > 0);
    QVERIFY(table->getItemRect(0, 1, 0, Cache::CellItem, Cache::SubItem, rect));
    QCOMPARE(rect, line.translated(cell.topLeft()));
    // Looking up a line must leave the item without a current line, as it was before.
    QCOMPARE(item->itemData(item->getColumn(), ZAVDataItem::CurrentLineRole).toInt(), -1);
    QVERIFY(table->getItemRect(0, -1, 0, Cache::HeaderItem, Cache::ItemTypes(), rect));
    QCOMPARE(rect.topLeft(), table->horizontalHeader()->pos());
    QVERIFY(table->getItemRect(0, -1, 0, Cache::VerticalHeaderItem, Cache::ItemTypes(), rect));
    QCOMPARE(rect.topLeft(), table->verticalHeader()->pos());
    // A place outside the table gives false.
    QVERIFY(!table->getItemRect(7, -1, 0, Cache::CellItem, Cache::ItemTypes(), rect));
}

// Goes from a position in the table to the item under it. The call fills the rectangles of cell
// and line, the kind of each, column, row and line number; all of these variables are reused from
// check to check, so each step has to look at what it expects to have changed.
void TestZAVTableView::hitTest()
{
    Screen screen;
    QVERIFY(screen.parse(kThreeLines));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(500, 300);
    // Measuring the cell lays its lines out.
    table->resizeRowsToContents();
    table->setColumnWidth(0, 200);
    table->setRowHeight(0, 60);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    using Cache = ZAVDataItemCache;
    auto *item = table->getDataModel()->getItem(0, 0);
    auto *second = static_cast<ZAVDataItem *>(item->child(1));
    const QRect line = second->itemData(second->getColumn(), ZAVDataItem::RectRole).toRect();
    // In table coordinates, like the positions handed to getItemRect.
    const QRect cell = table->visualRect(table->model()->index(0, 0)).translated(table->viewport()->pos());

    QRect cellRect;
    QRect subRect;
    Cache::ItemTypes type;
    Cache::ItemTypes subType;
    int column = -1;
    int row = -1;
    int subItem = -1;
    // On the second line.
    QVERIFY(table->getItemRect(cell.topLeft() + line.center(), cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(cellRect, cell);
    QCOMPARE(subRect, line.translated(cell.topLeft()));
    QCOMPARE(subItem, 1);
    QCOMPARE(int(type), int(Cache::CellItem));
    // The kind of the line includes that of its cell, so both flags are set here, while for a cell
    // without lines the value is 0.
    QCOMPARE(int(subType), int(Cache::CellItem | Cache::SubItem));
    QCOMPARE(row, 0);
    QCOMPARE(column, 0);
    // Below the lines, inside the cell: no line, but the cell is known.
    subItem = -1;
    // The cell is 60 pixels high, more than its three lines need, so a spot just above its lower
    // edge lies below them. The result is false although the cell has been found, so a caller must
    // not take false to mean that nothing is there.
    QVERIFY(!table->getItemRect(QPoint(cell.left() + 5, cell.bottom() - 2), cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::CellItem));
    QCOMPARE(cellRect, cell);
    QCOMPARE(subItem, -1);
    QCOMPARE(item->itemData(item->getColumn(), ZAVDataItem::CurrentLineRole).toInt(), -1);
    // A plain cell.
    const QRect plain = table->visualRect(table->model()->index(0, 1)).translated(table->viewport()->pos());
    QVERIFY(table->getItemRect(plain.center(), cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(column, 1);
    QCOMPARE(int(subType), 0);
    // The row header always answers row 0.
    const QRect rowHeader = table->verticalHeader()->geometry();
    // The position is near the lower end of the row header, far below the first row, and row 0 is
    // still the answer.
    QVERIFY(table->getItemRect(QPoint(rowHeader.center().x(), rowHeader.bottom() - 2), cellRect, subRect, type,
                               subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::VerticalHeaderItem));
    QCOMPARE(row, 0);
    // The header.
    QVERIFY(table->getItemRect(QPoint(cell.center().x(), table->horizontalHeader()->geometry().center().y()), cellRect,
                               subRect, type, subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::HeaderItem));
    QCOMPARE(column, 0);
    // A line wider than a narrow cell is cut at the cell's right edge.
    table->setColumnWidth(0, line.left() + 6);
    // The column now ends 6 pixels to the right of the line's left edge. The position is 2 pixels
    // into the line and so still inside the cell, while the rest of the line would reach past it.
    const QRect narrow = table->visualRect(table->model()->index(0, 0)).translated(table->viewport()->pos());
    QVERIFY(table->getItemRect(narrow.topLeft() + QPoint(line.left() + 2, line.center().y()), cellRect, subRect, type,
                               subType, column, row, subItem));
    QCOMPARE(subItem, 1);
    QCOMPARE(subRect.right(), narrow.right());
}

// type="2" makes a cell editable here. The data gives the row and column that should become
// current and says whether an editor opens there.
void TestZAVTableView::focusEditableCell_data()
{
    QTest::addColumn<QString>("cells");
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editing");

    // Editable are columns 1 and 2 of the first row and column 0 of the second. The outer cells at
    // 0,0 and 1,2 are not, so merely going to the first or last cell would give a wrong result.
    const QString cells = QStringLiteral(R"(<I R="1" C="1" sz="2" T="a"/><I R="1" C="2" type="2" sz="2" T="b"/>)"
                                         R"(<I R="1" C="3" type="2" sz="2" T="c"/><I R="2" C="1" type="2" sz="2" T="d"/>)"
                                         R"(<I R="2" C="3" sz="2" T="e"/>)");
    QTest::newRow("first editable of row 0") << cells << true << 0 << 1 << true;
    QTest::newRow("last editable of the last row") << cells << false << 1 << 0 << true;
    // With nothing to edit, the first cell still becomes current, but no editor is opened.
    QTest::newRow("none editable: first visible column")
        << R"(<I R="1" C="1" sz="2" T="a"/><I R="2" C="1" sz="2" T="b"/>)" << true << 0 << 0 << false;
}

// The table is shown before the call, so that the editor opens in a visible view. Whether editing
// has begun is read from the delegate, which knows its current editor.
void TestZAVTableView::focusEditableCell()
{
    QFETCH(QString, cells);
    QFETCH(bool, first);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, editing);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="2" cols="3">%1</Table></SubDisplay>)").arg(cells)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(400, 200);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    table->focusEditableCell(first);
    QCOMPARE(table->currentIndex().row(), row);
    QCOMPARE(table->currentIndex().column(), column);
    QCOMPARE(table->getDataDelegate()->getCurrentEditor() != nullptr, editing);
}

// getColumnRect gives the area of a whole column in table coordinates. Its column number counts
// from 1: 1 is the first column, and 0 as well as 3, in a table with two columns, are refused.
void TestZAVTableView::columnRect()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="2"><H C="1" sz="2" T="H"/><H C="2" sz="2" T="K"/>)"
                         R"(<I R="1" C="1" sz="2" T="a"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(400, 200);
    table->setColumnWidth(0, 150);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QRect rect;
    QVERIFY(table->getColumnRect(1, rect));
    // As wide as the widest of header item and first cell; from the header to the list's bottom.
    QCOMPARE(rect.topLeft(), table->horizontalHeader()->pos());
    QCOMPARE(rect.width(), table->visualRect(table->model()->index(0, 0)).width());
    // The lower edge follows from the height of the table and not from its last row, so the area
    // also covers the empty space below the rows. A visible horizontal scroll bar is taken off.
    int bottom = rect.top() + table->height() - 2;
    if (table->horizontalScrollBar()->isVisible())
        bottom -= table->horizontalScrollBar()->height();
    QCOMPARE(rect.bottom(), bottom);
    QVERIFY(!table->getColumnRect(3, rect));
    QVERIFY(!table->getColumnRect(0, rect));
}

// The bar moves by rows, so its values can be read as row numbers. Scrolling to the last row stops
// one step before the end, while moving there with the Down key goes all the way.
void TestZAVTableView::scrollingPerRow()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="60" cols="1"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(300, 200);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QScrollBar *bar = table->verticalScrollBar();
    // The range is set when the layout has run, which may be after the window is exposed, so the
    // test waits for it.
    ZAV_TRY_VERIFY(bar->maximum() > 2);
    const QModelIndex last = table->model()->index(59, 0);
    table->scrollTo(last, QAbstractItemView::PositionAtBottom);
    QCOMPARE(bar->value(), bar->maximum() - 1);
    // After Down the end is reached.
    table->setFocus();
    bar->setValue(0);
    table->setCurrentIndex(table->model()->index(58, 0));
    // Making row 58 current may already have scrolled the list. Setting the bar back to 0 ensures
    // that the position checked below comes from the key press.
    bar->setValue(0);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 59);
    QCOMPARE(bar->value(), bar->maximum());
    // A row in the middle is placed as the hint asks.
    table->scrollTo(table->model()->index(20, 0), QAbstractItemView::PositionAtTop);
    // With one step per row, row 20 at the top means a bar value of 20.
    QCOMPARE(bar->value(), 20);
}

// Moving from cell to cell should shift the columns as little as possible, so a request to centre
// is carried out just far enough to make the column visible.
void TestZAVTableView::scrollingHorizontallyNeverCentres()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="12"/></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->resize(300, 200);
    // 12 columns of 100 pixels make 1200 against a table 300 wide, so column 6, from 600 to 700,
    // starts out of sight.
    for (int c = 0; c < 12; ++c)
        table->setColumnWidth(c, 100);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QScrollBar *bar = table->horizontalScrollBar();
    ZAV_TRY_VERIFY(bar->maximum() > 0);
    table->scrollTo(table->model()->index(0, 6), QAbstractItemView::PositionAtCenter);
    // The column ends at the viewport's right edge instead of standing in its middle.
    const int x = table->columnViewportPosition(6);
    // The right edge of the column, its position plus the width of 100, meets the right edge of
    // the viewport; centred, it would lie well to the left of that.
    QCOMPARE(x + 100, table->viewport()->width());
    // A visible column does not move.
    const int value = bar->value();
    table->scrollTo(table->model()->index(0, 5), QAbstractItemView::PositionAtCenter);
    QCOMPARE(bar->value(), value);
}

// Makes an application object with widget support and runs the slots of the class. The moc output
// is included after it because the class is declared in this source file and not in a header.
QTEST_MAIN(TestZAVTableView)
#include "tst_zavtableview.moc"
