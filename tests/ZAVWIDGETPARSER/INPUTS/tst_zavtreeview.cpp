// Host trees from screen XML: rows on levels, columns and headers, tree attributes, the item
// cache, row icons from a fake downloader and menu icons by name, the memory of opened and
// current rows over two builds; double clicks, options typed with Ctrl and option buttons, the
// selection-column filter, return data, selection announcements, selection and filtering by value.

#include "widgettestsupport.h"

#include "recordingtestmanager.h"
#include "zavaction.h"
#include "zavcontextmenu.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreeview.h"
#include "zavtreeviewstate.h"

#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlAttributes>

#include <functional>
#include "testsupport.h"

// Builds small XML screens through the parser and compares what the resulting tree shows,
// remembers, announces and sends with literal expectations. Most tests take the same path:
// treeScreen() wraps the rows, a Screen parses them, findRow() picks rows by text, and
// selectRows(), typeWithCtrl() or a button acts on them before dump(), returnData() or signal
// spies are read. Two things outlive a Screen, the process-wide downloader and the
// ZAVTreeViewState singleton, so both are set up anew before each test function and data row. A
// test that needs an icon answers the download itself by emitting the downloader's signal with the
// id it handed out.
QT_WARNING_DISABLE_DEPRECATED

using namespace WidgetTest;

namespace {

// Answers one id per request text, as the process's downloader does for a running request.
class SharingDownloader : public ZAVFileDownloaderInterface
{
public:
    // The text is recorded before the id is made, so repeats stay visible in the list although
    // they share one id. The "fd:" prefix keeps a file request and a web request with the same
    // text on different ids.
    QUuid requestFileWithFileDownloader(const RequestType &, QString request, QString) override
    {
        fileRequests << request;
        return idFor(QStringLiteral("fd:") + request);
    }
    QUuid requestFileWithWebAccess(const RequestType &, const QString &request, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        webRequests << request;
        return idFor(QStringLiteral("web:") + request);
    }
    // The first call for a text creates its id and later calls return the stored one. Tests read
    // the hash directly with the prefixed text instead of calling this, so a text that was never
    // requested yields a null id rather than a fresh one.
    QUuid idFor(const QString &text)
    {
        if (!ids.contains(text))
            ids.insert(text, QUuid::createUuid());
        return ids.value(text);
    }
    // Holds one entry per call, duplicates included: two rows asking for the same picture give a
    // size of 2 here but a single entry in the id hash.
    QStringList fileRequests;
    QStringList webRequests;
    QHash<QString, QUuid> ids;
};

// The default of 40 x 20 is relied on by iconSizes(), whose expected sizes follow from the 2:1
// shape. Change it there as well if it changes here.
QPixmap filled(const QColor &colour, const QSize &size = QSize(40, 20))
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

QString treeScreen(const QString &treeAttributes, const QString &children)
{
    // Both texts go into one arg() call, which fills the places in a single pass. With two chained
    // calls a percent sign followed by a digit inside the attributes could be taken for a place
    // and be replaced by the rows.
    return QStringLiteral(R"(<SubDisplay dds="DSP01" fmt="F1"><TreeView Name="T" %1>%2</TreeView></SubDisplay>)")
        .arg(treeAttributes, children);
}

// The rows as text: "A(B(C),D),E"; columns after the first joined with "|".
QString dump(QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QStringList texts;
        // The column count is taken from the top level for child rows too, so all levels are read
        // over the same columns.
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString text = model->index(row, column, parent).data().toString();
            // An empty first column is kept, because it stands for the row itself, while empty
            // further columns are dropped. The text therefore doesn't tell which column a value
            // came from: a row with texts in columns 0 and 2 reads "A|x", the same as one with
            // texts in 0 and 1.
            if (column == 0 || !text.isEmpty())
                texts << text;
        }
        QString part = texts.join(QLatin1Char('|'));
        const QModelIndex index = model->index(row, 0, parent);
        if (model->rowCount(index) > 0)
            part += QLatin1Char('(') + dump(model, index) + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// Searches depth first, a row before its children and these before the next sibling, and compares
// the first column only. The first match wins, so a test needs distinct texts. With no match the
// index is invalid, which the view calls would take as the root.
QModelIndex findRow(QAbstractItemModel *model, const QString &text, const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        const QModelIndex below = findRow(model, text, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// An option button of a context menu: type OB with its button value (and name).
ZAVAction *optionButton(const QString &value, bool isDefault, QObject *parent)
{
    auto *action = new ZAVAction(parent);
    action->setNodeName(QStringLiteral("Button"));
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("type"), QString(), QStringLiteral("type"), QStringLiteral("OB"));
    attributes.append(QStringLiteral("aval"), QString(), QStringLiteral("aval"), value);
    // The attribute is left out entirely for an ordinary button, so its absence is what makes a
    // button not the default one.
    if (isDefault)
        attributes.append(QStringLiteral("def"), QString(), QStringLiteral("def"), QStringLiteral("1"));
    attributes.append(QStringLiteral("T"), QString(), QStringLiteral("T"), QStringLiteral("Option ") + value);
    // One settings object serves all buttons and lives until the process ends, so the pointer
    // passed below stays valid for as long as any action exists.
    static ObjectSettings settings;
    action->applyXMLAttributes(QStringLiteral("Button"), attributes, &settings, QStringLiteral("TESTSESSION"));
    return action;
}

// Asks the tree to write its return data under a fresh Return root and gives the XML as text. The
// requester decides which action the tree answers for: an option button, the tree itself after a
// double click, or null for no action. The error list is dropped; a refusal is seen through the
// optional result pointer.
QString returnData(ZAVTreeView *tree, QObject *requester, bool *result = nullptr)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Return"));
    document.appendChild(root);
    QStringList errors;
    const bool ok = tree->appendObjectData(root, true, errors, nullptr, QStringLiteral("TESTSESSION"), requester);
    if (result)
        *result = ok;
    // An indent of -1 writes the XML without line breaks or spaces, so callers can compare it with
    // a one-line literal. An empty root comes out as a self-closed tag.
    return document.toString(-1);
}

// Key events as a keyboard sends them while Ctrl is held: the release of Ctrl still carries the
// Ctrl modifier.
void sendKey(QWidget *target, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::ControlModifier);
    // sendEvent() delivers synchronously and takes no ownership, so the event may live on the
    // stack and its effect is there when the call returns.
    QApplication::sendEvent(target, &event);
}

// Ctrl goes down first and comes up last, with a press and release of each key in between. Callers
// look at the tree only after the final release, so they see the state once the whole entry has
// ended.
void typeWithCtrl(QWidget *target, const QList<int> &keys)
{
    sendKey(target, QEvent::KeyPress, Qt::Key_Control);
    for (int key : keys) {
        sendKey(target, QEvent::KeyPress, key);
        sendKey(target, QEvent::KeyRelease, key);
    }
    sendKey(target, QEvent::KeyRelease, Qt::Key_Control);
}

void selectRows(ZAVTreeView *tree, const QList<QModelIndex> &rows, int currentColumn = 0)
{
    // clearSelection() drops the selected rows but leaves the current index where it is. Called
    // with an empty list the function therefore only empties the selection.
    tree->selectionModel()->clearSelection();
    for (const QModelIndex &row : rows)
        tree->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first row of the list becomes current, in the wanted column. NoUpdate is needed because
    // any selecting flag would change the rows just selected.
    if (!rows.isEmpty())
        tree->selectionModel()->setCurrentIndex(rows.first().sibling(rows.first().row(), currentColumn),
                                                QItemSelectionModel::NoUpdate);
}

// Three top-level rows with options, the first with two children. Options are two characters
// wide ("sz"); the host pads the allowed values to that width.
const char *const kOptionRows =
    R"(<H Col="1" T="Opt" selCol="1" fmt="TRF" fld="OPT"/><H Col="2" T="Text"/>)"
    R"(<TI Row="1" Col="1" T="P" ID="IDP" sz="2" Values="1 #SEP#4 #SEP#42" fmt="TRF" fld="OPT"/>)"
    R"(<TI Row="1" Col="2" T="Parent"/>)"
    R"(<TI Row="2" Col="1" level="1" T="C1" ID="IDC1" TextID="TXC1" sz="2" Values="4 #SEP#42"/>)"
    R"(<TI Row="3" Col="1" level="1" T="C2" ID="IDC2" sz="2" Values="4 #SEP#42"/>)"
    R"(<TI Row="4" Col="1" T="L4" ID="ID4" sz="2" Values="4 #SEP#42"/><TI Row="4" Col="2" T="Leaf4"/>)"
    R"(<TI Row="5" Col="1" T="L5" ID="ID5" sz="2" Values="4 "/><TI Row="5" Col="2" T="Leaf5"/>)";

} // namespace

// The test runner calls the private slots in the order declared, and a slot whose name ends in
// _data fills the table for the slot of the same name. init() and cleanup() run around each data
// row as well, so a row can't rely on what an earlier one left behind.
class TestZAVTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsReadWholeAtThePreferredWidth();
    void structure_data();
    void structure();
    void treeAttributes_data();
    void treeAttributes();
    void headersAndItemCache();
    void cellFontsAndLook();
    void rowsAnswerAsTheyWouldAlone();
    void hostIcons();
    void iconSizes_data();
    void iconSizes();
    void menuIconsByName();
    void stateRestoredOverTwoBuilds();
    void twoTreesKeepTheirOwnState();
    void treeWithoutKeyKeepsNothing();
    void stateMemoryDropsLeastRecentlyUsed();

    void doubleClickOnLeaves();
    void typedOptions_data();
    void typedOptions();
    void parentToggledOnceForTwoColumns();
    void optionButtonsAndToggleRefusal();
    void selectionColumnFilter_data();
    void selectionColumnFilter();
    void returnDataWhileRecording();
    void selectionAnnouncements();
    void selectionByValue();
    void testManagerSelection();
    void visibleRows();
    void filteringInTurn_data();
    void filteringInTurn();
    void copyAndCollapse();

private:
    // Owned by this object from init() to cleanup(). The process downloader setting holds the same
    // pointer in between, so the two have to change together.
    SharingDownloader *mDownloader = nullptr;
};

void TestZAVTreeView::init()
{
    mDownloader = new SharingDownloader;
    // Must happen before a test parses its screen, since the rows ask for their icons while the
    // tree is built.
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    // The memory is a singleton and several tests use the same session and key texts. Rows
    // remembered by one test would otherwise be opened in the tree of the next.
    ZAVTreeViewState::instance().clear();
    // stateMemoryDropsLeastRecentlyUsed() lowers the limit to 2. Setting it back here rather than
    // at the end of that test also covers the case where a failed check leaves the test early.
    ZAVTreeViewState::instance().setMaxKeys(ZAVTreeViewState::DefaultMaxKeys);
}

void TestZAVTreeView::cleanup()
{
    // Unregistered before it is deleted, so that the process setting never points at a destroyed
    // object.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
}

// Given its preferred width, the tree shows its expanded items' texts whole ("ComboBox Supplier -
// field SUPPLIER", not "ComboBox Suppli").
void TestZAVTreeView::itemsReadWholeAtThePreferredWidth()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QString(), R"x(<TI Row="1" Col="1" ID="D1" expand="1" level="0" T="Panel FormPanel (vertical)"/>)x"
                                               R"x(<TI Row="2" Col="1" ID="D2" expand="1" level="1" T="GroupBox Delivery (grid, 2 columns)"/>)x"
                                               R"x(<TI Row="3" Col="1" ID="D3" level="2" T="ComboBox Supplier - field SUPPLIER"/>)x")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    tree->setFixedSize(tree->sizeHint());
    QWidget *window = tree->window();
    // The window gets at least 40 pixels more than the tree both ways, so the fixed size of the
    // tree fits inside and the viewport measured below isn't cut by the window.
    window->resize(window->sizeHint().expandedTo(tree->size() + QSize(40, 40)));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QModelIndex deepest = tree->model()->index(0, 0);
    // Follows the first child down until a row has none. With levels 0, 1 and 2 that takes two
    // steps and ends on the ComboBox row, which the next check confirms.
    while (tree->model()->rowCount(deepest) > 0)
        deepest = tree->model()->index(0, 0, deepest);
    QCOMPARE(deepest.data().toString(), QStringLiteral("ComboBox Supplier - field SUPPLIER"));
    // An item below a closed parent has an empty visual rectangle, whose left edge is 0. The width
    // check would then leave out the indentation, so the parent has to be open for it to mean
    // anything.
    QVERIFY(tree->isExpanded(deepest.parent()));
    const QRect item = tree->visualRect(deepest);
    const int textWidth = tree->fontMetrics().horizontalAdvance(deepest.data().toString());
    // The left edge already contains the indentation of two levels, so the sum is where the text
    // ends in viewport coordinates. Only the plain text width is added; it must not pass the right
    // edge.
    QVERIFY2(item.left() + textWidth <= tree->viewport()->width(),
             qPrintable(QStringLiteral("text from %1, %2 wide, in a viewport %3 wide").arg(item.left()).arg(textWidth).arg(tree->viewport()->width())));
}

void TestZAVTreeView::structure_data()
{
    QTest::addColumn<QString>("treeAttributes");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("columns");

    // A missing level counts as 0. C goes below B, D at level 1 returns to A as a second child,
    // and E closes the branch, which gives A(B(C),D),E.
    QTest::newRow("levels 0 1 2 1 0")
        << "" << R"(<TI Row="1" T="A"/><TI Row="2" level="1" T="B"/><TI Row="3" level="2" T="C"/>)"
                 R"(<TI Row="4" level="1" T="D"/><TI Row="5" T="E"/>)"
        << "A(B(C),D),E" << 1;
    QTest::newRow("a further column describes the row above")
        << R"(cols="2")" << R"(<TI Row="1" Col="1" T="A"/><TI Row="1" Col="2" T="A2"/><TI Row="2" Col="1" T="B"/>)"
        << "A|A2,B" << 2;
    // Level 2 needs a parent that doesn't exist yet, so the row is dropped and the model stays
    // empty, but it still has its one column.
    QTest::newRow("a too deep first row makes nothing")
        << "" << R"(<TI Row="1" level="2" T="X"/>)" << "" << 1;
    // Level 3 can't follow a row at level 0. No row is added; the text is written to the previous
    // item, so A becomes X and the count stays at 1.
    QTest::newRow("a too deep row lands on the previous item")
        << "" << R"(<TI Row="1" T="A"/><TI Row="2" level="3" T="X"/>)" << "X" << 1;
    QTest::newRow("negative level counts as 0") << "" << R"(<TI Row="1" T="A"/><TI Row="2" level="-4" T="B"/>)"
                                                << "A,B" << 1;
    QTest::newRow("rows without Row are ignored")
        << "" << R"(<TI T="A"/><TI Row="1" T="B"/><I R="2" T="C"/>)" << "B,C" << 1;
    QTest::newRow("cols 3 gives three columns") << R"(cols="3")" << R"(<TI Row="1" T="A"/>)" << "A" << 3;
    // The column count is held between 1 and 1000: 5000 becomes 1000 here, and 0 becomes 1 in the
    // row below.
    QTest::newRow("cols beyond the bound is cut") << R"(cols="5000")" << R"(<TI Row="1" T="A"/>)" << "A" << 1000;
    QTest::newRow("cols 0 gives one column") << R"(cols="0")" << R"(<TI Row="1" T="A"/>)" << "A" << 1;
    // Column numbers start at 1 in the XML, so 0 is as much out of range as 99999. Both cells are
    // skipped without overwriting the text of A and without widening the model.
    QTest::newRow("a column outside the bound is ignored")
        << "" << R"(<TI Row="1" T="A"/><TI Row="1" Col="0" T="Z"/><TI Row="1" Col="99999" T="Z"/>)" << "A" << 1;
}

void TestZAVTreeView::structure()
{
    QFETCH(QString, treeAttributes);
    QFETCH(QString, children);
    QFETCH(QString, rows);
    QFETCH(int, columns);

    Screen screen;
    QVERIFY(screen.parse(treeScreen(treeAttributes, children)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    // The view shows the data model directly, with no proxy between them. Other tests depend on
    // this when they hand an index from model() to itemFromIndex() of the data model. The cast
    // gives both sides the same type, which the comparison macro needs.
    QCOMPARE(tree->model(), static_cast<QAbstractItemModel *>(tree->dataModel()));
    QCOMPARE(dump(tree->model()), rows);
    QCOMPARE(tree->model()->columnCount(), columns);
}

void TestZAVTreeView::treeAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("alternating");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("highlight");

    QTest::newRow("defaults") << "" << false << false << false;
    QTest::newRow("alt") << R"(alt="1")" << true << false << false;
    // altOff="false" on its own would switch the alternating colours on, as the next row shows.
    // Expecting false here therefore shows that altOff is not looked at once alt is given.
    QTest::newRow("alt wins over altOff") << R"(alt="false" altOff="false")" << false << false << false;
    QTest::newRow("altOff alone") << R"(altOff="0")" << true << false << false;
    QTest::newRow("isMenu") << R"(isMenu="true")" << false << true << false;
    QTest::newRow("isMenu other text is false") << R"(isMenu="yes")" << false << false << false;
    QTest::newRow("HighlightSections") << R"(HighlightSections="true")" << false << false << true;
}

void TestZAVTreeView::treeAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(bool, alternating);
    QFETCH(bool, menu);
    QFETCH(bool, highlight);

    Screen screen;
    // The two sizes differ so that the font check below can tell the sources apart: an ordinary
    // tree must have 17 from the table font, a menu tree 13 from the base font.
    QFont tableFont(QStringLiteral("Sans"), 17);
    QFont baseFont(QStringLiteral("Sans"), 13);
    screen.settings.setTableFont(tableFont);
    screen.settings.setBaseFont(baseFont);
    QVERIFY(screen.parse(treeScreen(attributes + QStringLiteral(R"( btnArea="AREA")"), R"(<TI Row="1" T="A"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    QCOMPARE(tree->alternatingRowColors(), alternating);
    QCOMPARE(tree->isMenu(), menu);
    // The header is hidden for a menu tree and shown otherwise, so the menu flag serves as the
    // expected value. The stretching of the last section is checked only where the header can be
    // seen.
    QCOMPARE(tree->header()->isHidden(), menu);
    QCOMPARE(tree->header()->highlightSections(), highlight);
    if (!menu)
        QVERIFY(tree->header()->stretchLastSection());
    QCOMPARE(tree->font().pointSize(), menu ? 13 : 17);
    QCOMPARE(tree->getButtonAreaName(), QStringLiteral("AREA"));
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(tree->selectionBehavior(), QAbstractItemView::SelectRows);
}

// Every cell takes the tree's font; a look attribute changes its own cell only, and an inverse
// row also colours its further columns that carry no look attribute.
void TestZAVTreeView::cellFontsAndLook()
{
    Screen screen;
    QFont tableFont(QStringLiteral("Sans"), 17);
    screen.settings.setTableFont(tableFont);
    QVERIFY(screen.parse(treeScreen(R"(cols="2")",
                                    R"(<TI Row="1" T="A"/><TI Row="1" Col="2" T="a" b="1" FC="red"/>)"
                                    R"(<TI Row="2" T="B" i="1"/><TI Row="2" Col="2" T="b"/>)"
                                    R"(<TI Row="3" T="C"/><TI Row="3" Col="2" T="c"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    auto *model = qobject_cast<ZAVDataModel *>(tree->model());
    QVERIFY(model);
    QList<ZAVDataItem *> rows;
    for (int row = 0; row < 3; ++row)
        rows << model->itemFromIndex(model->index(row, 0));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QFont font = rows.at(row)->itemData(column, Qt::FontRole).value<QFont>();
            QCOMPARE(font.pointSize(), 17);
            // Only the second cell of the first row carries b="1". The row's first cell and the
            // cells of the other rows must stay plain, while all six keep the tree's size of 17.
            QCOMPARE(font.bold(), row == 0 && column == 1);
        }
    }
    QCOMPARE(rows.at(0)->itemData(1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(rows.at(0)->itemData(0, Qt::ForegroundRole) != rows.at(0)->itemData(1, Qt::ForegroundRole));
    // Compares the second column of the inverse row B with the same column of the plain row C.
    // Neither cell has a look attribute of its own, so a difference can only come from the inverse
    // first cell of B.
    QVERIFY(rows.at(1)->itemData(1, Qt::BackgroundRole) != rows.at(2)->itemData(1, Qt::BackgroundRole));
}

// Rows of one tree keep what they have in common once. Each row, among many alike and unlike
// rows, answers every role in every column exactly as it does as the only row of a tree: no row
// takes another row's value, none loses its own.
void TestZAVTreeView::rowsAnswerAsTheyWouldAlone()
{
    // Each string holds all the elements of one row, so that it can be parsed later as a tree of
    // its own. Rows 1 to 12 are alike, 13 to 17 each differ in some attribute, and 18 to 30 are
    // alike again, which shows whether sharing still works after the odd ones.
    QStringList rows;
    for (int i = 1; i <= 12; ++i)
        rows << QStringLiteral(R"(<TI Row="%1" T="Row %1" ID="K%1"/><TI Row="%1" Col="2" T="Text %1"/>)").arg(i);
    rows << R"(<TI Row="13" T="Bold" a="r" b="1"/><TI Row="13" Col="2" T="x" FC="red"/>)"
         << R"(<TI Row="14" T="Wide" sz="9"/><TI Row="14" Col="2" T="Inverse" i="1"/>)"
         << R"(<TI Row="15" T=""/><TI Row="15" Col="2" T="Number" type="4" decs="2"/>)"
         << R"(<TI Row="16" T="Icon" icScale="0" icSize="10#SEP#20" TextID="TX16"/>)"
         << R"(<TI Row="17" T="Marked" MDT="1" qm="1"/><TI Row="17" Col="2" T="A very long text of its own"/>)";
    for (int i = 18; i <= 30; ++i)
        rows << QStringLiteral(R"(<TI Row="%1" T="Row %1" ID="K%1"/><TI Row="%1" Col="2" T="Text %1"/>)").arg(i);

    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(cols="2")", rows.join(QString()))));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    // Ensures that each string made exactly one row, so position n in the list is row n of the
    // model. The comparison below pairs them by that position.
    QCOMPARE(tree->model()->rowCount(), rows.size());

    const QList<int> roles = {Qt::DisplayRole,
                              Qt::TextAlignmentRole,
                              Qt::FontRole,
                              Qt::ForegroundRole,
                              Qt::BackgroundRole,
                              Qt::SizeHintRole,
                              ZAVDataItemRoleNames::StateRole,
                              ZAVDataItemRoleNames::FieldTypesRole,
                              ZAVDataItemRoleNames::MaxSizeRole,
                              ZAVDataItemRoleNames::OriginalSizeRole,
                              ZAVDataItemRoleNames::DecimalsRole,
                              ZAVDataItemRoleNames::EditCodeRole,
                              ZAVDataItemRoleNames::DisplaySizeRole,
                              ZAVDataItemRoleNames::IconScaleRole,
                              ZAVDataItemRoleNames::IconSizeRole,
                              ZAVDataItemRoleNames::ItemTypesRole,
                              ZAVDataItemRoleNames::TreeLevelRole,
                              ZAVDataItemRoleNames::DisplayRowRole,
                              ZAVDataItemRoleNames::IdRole,
                              ZAVDataItemRoleNames::TextIdRole,
                              ZAVDataItemRoleNames::FieldValueRole};
    for (int row = 0; row < rows.size(); ++row) {
        Screen alone;
        // The row keeps its original row number even alone, so Row="13" stays 13 while it sits at
        // model row 0. Roles that carry the number can then be compared as they are.
        QVERIFY(alone.parse(treeScreen(R"(cols="2")", rows.at(row))));
        auto *single = alone.find<ZAVTreeView>(QStringLiteral("T"));
        QVERIFY(single);
        for (int column = 0; column < 2; ++column) {
            const QModelIndex index = tree->model()->index(row, column);
            const QModelIndex own = single->model()->index(0, column);
            QCOMPARE(tree->model()->flags(index), single->model()->flags(own));
            for (int role : roles) {
                const QVariant got = index.data(role);
                const QVariant wanted = own.data(role);
                // Comparing variants with == may convert between types and treats a null string
                // and an empty one as equal. Type and null state are therefore compared too, so a
                // shared value can't pass for a similar one.
                QVERIFY2(got.userType() == wanted.userType() && got.isNull() == wanted.isNull() && got == wanted,
                         qPrintable(QStringLiteral("row %1 column %2 role %3").arg(row).arg(column).arg(role)));
            }
        }
    }
}

void TestZAVTreeView::headersAndItemCache()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(cols="2")",
                                    R"(<H Col="1" T="Opt" selCol="1" fmt="HF" fld="HOPT"/><HeaderItem Col="2" T="Name"/>)"
                                    R"(<TI Row="1" Col="1" fmt="RF" fld="ROPT" T="A"/><TI Row="1" Col="2" fld="RNAME" T="a"/>)"
                                    R"(<TI Row="2" Col="1" fld="OTHER" T="B"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    QCOMPARE(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Opt"));
    QCOMPARE(tree->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // The XML counts columns from 1 and the model from 0, so Col="1" with selCol gives 0.
    QCOMPARE(tree->selectionColumns(), QList<int>{0});

    QString format;
    QString field;
    ZAVDataItemCache *cache = tree->getDataItemCache();
    QVERIFY(cache->getItemData(ZAVDataItemCache::ItemTypes(int(ZAVTreeItemRoles::HeaderItemType)), 0, 0, format, field));
    QCOMPARE(format + QLatin1Char('/') + field, QStringLiteral("HF/HOPT"));
    // Header and row entries of the same column are kept apart by the item type. The second row
    // gives another field name, OTHER, for this column, yet the first row's values must remain:
    // the first entry wins.
    QVERIFY(cache->getItemData(ZAVDataItemCache::ItemTypes(int(ZAVTreeItemRoles::RowItemType)), 0, 0, format, field));
    QCOMPARE(format + QLatin1Char('/') + field, QStringLiteral("RF/ROPT"));
    // The first row's second column, not the second row.
    QVERIFY(cache->getItemData(ZAVDataItemCache::ItemTypes(int(ZAVTreeItemRoles::RowItemType)), 1, 0, format, field));
    QCOMPARE(field, QStringLiteral("RNAME"));

    const QModelIndex first = tree->model()->index(0, 0);
    // The number comes from the Row attribute, not from the model position, which is 0 here. An
    // invalid index gives -1.
    QCOMPARE(tree->rowNumberOf(first), 1);
    QCOMPARE(tree->rowNumberOf(QModelIndex()), -1);
    QCOMPARE(first.data(ZAVTreeItemRoles::ItemTypeRole).toInt(), int(ZAVTreeItemRoles::RowItemType));
    QVERIFY(!(tree->model()->flags(first) & Qt::ItemIsEditable));
}

void TestZAVTreeView::hostIcons()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen("", R"(<TI Row="1" T="A" fd=" cat=PIC#SEP#file=a.png "/>)"
                                        R"(<TI Row="2" T="B" fd="cat=PIC#SEP#file=a.png"/>)"
                                        R"(<TI Row="3" T="C" ic="pics/c.png"/>)"
                                        R"(<TI Row="4" T="D" icon="/etc/passwd"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    // Both rows ask the downloader, although the texts differ by the blanks around the first one.
    // These are trimmed before the request, so both calls get the same id.
    QCOMPARE(mDownloader->fileRequests.size(), 2);
    QCOMPARE(mDownloader->fileRequests.first(), QStringLiteral("cat=PIC#SEP#file=a.png"));
    // The absolute path never reaches the downloader.
    QCOMPARE(mDownloader->webRequests, QStringList{QStringLiteral("pics/c.png")});

    // Another tree's answer changes nothing; one answer serves both rows of the shared request.
    emit mDownloader->signalReceivedPixmap(QUuid::createUuid(), filled(Qt::green));
    // Nothing is drawn for an unknown id, and the check follows the emit directly, without an
    // event loop in between. The tree has to handle the answer within the signal call.
    QVERIFY(!tree->model()->index(0, 0).data(Qt::DecorationRole).isValid());
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.value(QStringLiteral("fd:cat=PIC#SEP#file=a.png")),
                                           filled(Qt::red));
    for (int row : {0, 1}) {
        const QPixmap shown = tree->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        QVERIFY2(!shown.isNull(), qPrintable(QString::number(row)));
        QCOMPARE(shown.toImage().pixelColor(1, 1), QColor(Qt::red));
    }
    // Row C still waits for its web request, whose id differs from the one just answered, so it
    // has no icon at all rather than a placeholder.
    QVERIFY(!tree->model()->index(2, 0).data(Qt::DecorationRole).isValid());
}

void TestZAVTreeView::iconSizes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("shown");

    // The answer is 40 x 20.
    QTest::newRow("no icSize: the row's size hint") << "" << QSize();
    QTest::newRow("icSize stretches with icScale 0") << R"(icSize="10#SEP#30" icScale="0")" << QSize(10, 30);
    // The 40 x 20 picture has to fit into 10 x 30. The width allows a factor of 0.25 and the
    // height 1.5; the smaller one counts and gives 10 x 5.
    QTest::newRow("icScale 1 keeps the aspect") << R"(icSize="10#SEP#30" icScale="1")" << QSize(10, 5);
    // Only the side beyond the limit is cut: 5000 becomes 1024, while the height of 8 stays.
    QTest::newRow("icSize beyond the bound is cut") << R"(icSize="5000#SEP#8" icScale="0")" << QSize(1024, 8);
}

void TestZAVTreeView::iconSizes()
{
    QFETCH(QString, attributes);
    QFETCH(QSize, shown);

    Screen screen;
    QVERIFY(screen.parse(treeScreen("", QStringLiteral(R"(<TI Row="1" T="A" ic="x.png" %1/>)").arg(attributes))));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.value(QStringLiteral("web:x.png")), filled(Qt::blue));
    const QModelIndex row = tree->model()->index(0, 0);
    if (!shown.isValid()) {
        // Without "icSize" the icon takes the row's size hint, when it has one (kept aspect by
        // the item's default "icScale").
        const QSize hint = row.data(Qt::SizeHintRole).toSize();
        shown = hint.isValid() ? QSize(40, 20).scaled(hint, Qt::KeepAspectRatio) : QSize(40, 20);
    }
    QCOMPARE(row.data(Qt::DecorationRole).value<QPixmap>().size(), shown);
}

void TestZAVTreeView::menuIconsByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("IMAGES")));
    QVERIFY(filled(Qt::red, QSize(8, 8)).save(dir.filePath(QStringLiteral("IMAGES/MenuIcon_1234.png"))));
    QVERIFY(filled(Qt::yellow, QSize(8, 8)).save(dir.filePath(QStringLiteral("IMAGES/MenuIcon_Folder.png"))));
    // The icon files are looked for relative to the working folder, so the process has to move
    // into the temporary one for the parse. This is a setting of the whole process and must be put
    // back.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    Screen screen;
    const bool parsed = screen.parse(treeScreen(R"(isMenu="1" cols="2")",
                                                R"(<TI Row="1" T="1234 Orders"/><TI Row="2" T="Else"/>)"
                                                R"(<TI Row="3" T="W" fd="cat=PIC#SEP#file=w.png"/>)"
                                                R"(<TI Row="3" Col="2" T="Zzzz"/>)"
                                                R"(<TI Row="4" T="../x"/>)"));
    // The result of the parse is kept and checked only after this line. A check that fails leaves
    // the function at once and would otherwise leave the process in a folder that is about to be
    // removed.
    QDir::setCurrent(previous);
    QVERIFY(parsed);
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    // Gives an invalid colour for a row without a picture, which compares equal to a default
    // QColor. "No icon" can so be checked in the same way as red or yellow.
    auto colourAt = [tree](int row) {
        const QPixmap shown = tree->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        return shown.isNull() ? QColor() : shown.toImage().pixelColor(1, 1);
    };
    // The text "1234 Orders" leads to the file with 1234 in its name. For "Else" there is no such
    // file, so the folder picture is used.
    QCOMPARE(colourAt(0), QColor(Qt::red));
    QCOMPARE(colourAt(1), QColor(Qt::yellow));
    // A host file waits for its answer; the column-2 element adds no folder icon.
    QCOMPARE(colourAt(2), QColor());
    // A name that would leave the working folder is not looked for: the folder icon instead.
    QCOMPARE(colourAt(3), QColor(Qt::yellow));
}

void TestZAVTreeView::stateRestoredOverTwoBuilds()
{
    // Row number 4 is left out, so from B on the numbers run ahead of a plain count of the rows.
    // Rows have to be found again by number, not by counting.
    const QString xml = treeScreen(R"(keyID="K1")", R"(<TI Row="1" T="A"/><TI Row="2" level="1" T="A1"/>)"
                                                    R"(<TI Row="3" level="2" T="A11"/>)"
                                                    R"(<TI Row="5" T="B"/><TI Row="6" level="1" T="B1"/>)");
    {
        Screen screen;
        QVERIFY(screen.parse(xml));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        // The key is the session followed by the keyID attribute, so the same screen in the same
        // session finds its state again.
        QCOMPARE(tree->stateKey(), QStringLiteral("TESTSESSIONK1"));
        QVERIFY(!tree->isExpanded(findRow(tree->model(), "B")));
        tree->expand(findRow(tree->model(), "B"));
        // The screen is destroyed at the end of this block, before the next one is built. What the
        // next tree knows can only come from the state singleton.
        tree->setCurrentIndex(findRow(tree->model(), "B1"));
    }
    {
        Screen screen;
        QVERIFY(screen.parse(xml));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        QVERIFY(tree->isExpanded(findRow(tree->model(), "B")));
        // A was never opened by the user and must stay closed. Its presence shows that the restore
        // opens the remembered rows and not the whole tree.
        QVERIFY(!tree->isExpanded(findRow(tree->model(), "A")));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("B1"));
        QVERIFY(tree->selectionModel()->isRowSelected(tree->currentIndex().row(), tree->currentIndex().parent()));
    }
    {
        // Nothing opened by the user the second time: not restored again.
        Screen screen;
        // The second build used up the remembered opening of B, and opening it again by restoring
        // didn't count as something the user did. So B starts closed here.
        QVERIFY(screen.parse(xml));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        QVERIFY(!tree->isExpanded(findRow(tree->model(), "B")));
    }
}

void TestZAVTreeView::twoTreesKeepTheirOwnState()
{
    // Both trees get exactly the same rows and row numbers, so only their keys can keep the states
    // apart. If the key were ignored, A and B would be open in both.
    const QString rows = R"(<TI Row="1" T="A"/><TI Row="2" level="1" T="A1"/><TI Row="3" T="B"/><TI Row="4" level="1" T="B1"/>)";
    const QString xml = QStringLiteral(R"(<SubDisplay dds="DSP01"><TreeView Name="T1" keyID="one">%1</TreeView>)"
                                       R"(<TreeView Name="T2" keyID="two">%1</TreeView></SubDisplay>)")
                            .arg(rows);
    {
        Screen screen;
        QVERIFY(screen.parse(xml));
        auto *one = screen.find<ZAVTreeView>(QStringLiteral("T1"));
        auto *two = screen.find<ZAVTreeView>(QStringLiteral("T2"));
        one->expand(findRow(one->model(), "A"));
        one->setCurrentIndex(findRow(one->model(), "A1"));
        two->expand(findRow(two->model(), "B"));
        two->setCurrentIndex(findRow(two->model(), "B"));
    }
    Screen screen;
    QVERIFY(screen.parse(xml));
    auto *one = screen.find<ZAVTreeView>(QStringLiteral("T1"));
    auto *two = screen.find<ZAVTreeView>(QStringLiteral("T2"));
    QVERIFY(one->isExpanded(findRow(one->model(), "A")));
    QVERIFY(!one->isExpanded(findRow(one->model(), "B")));
    QCOMPARE(one->currentIndex().data().toString(), QStringLiteral("A1"));
    QVERIFY(two->isExpanded(findRow(two->model(), "B")));
    QVERIFY(!two->isExpanded(findRow(two->model(), "A")));
    QCOMPARE(two->currentIndex().data().toString(), QStringLiteral("B"));

    // The same keyID in another session is another key.
    Screen other;
    // Set before the parse, since the tree's key contains the session. With OTHER in front the key
    // matches nothing remembered, so no row is opened and none is current.
    other.parser.setSessionID(QStringLiteral("OTHER"));
    QVERIFY(other.parse(xml));
    auto *foreign = other.find<ZAVTreeView>(QStringLiteral("T1"));
    QVERIFY(!foreign->isExpanded(findRow(foreign->model(), "A")));
    QVERIFY(!foreign->currentIndex().isValid());
}

void TestZAVTreeView::treeWithoutKeyKeepsNothing()
{
    const QString xml = treeScreen("", R"(<TI Row="1" T="A"/><TI Row="2" level="1" T="A1"/>)");
    {
        Screen screen;
        QVERIFY(screen.parse(xml));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        QVERIFY(tree->stateKey().isEmpty());
        tree->expand(findRow(tree->model(), "A"));
        tree->setCurrentIndex(findRow(tree->model(), "A1"));
    }
    // Checked after the screen is gone, so that a state stored while the tree is being destroyed
    // would be noticed too.
    QCOMPARE(ZAVTreeViewState::instance().keyCount(), 0);
    Screen screen;
    QVERIFY(screen.parse(xml));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(!tree->isExpanded(findRow(tree->model(), "A")));
}

void TestZAVTreeView::stateMemoryDropsLeastRecentlyUsed()
{
    ZAVTreeViewState &state = ZAVTreeViewState::instance();
    // With room for two keys the calls below run as follows: a and b fill it, the expanded row
    // added to a makes a the more recent one, and c needs a place, so b is dropped although it was
    // created after a.
    state.setMaxKeys(2);
    state.setCurrentRow(QStringLiteral("a"), 1);
    state.takeExpandedRows(QStringLiteral("a"));
    state.setCurrentRow(QStringLiteral("b"), 2);
    state.addExpandedRow(QStringLiteral("a"), 7); // "a" used last
    state.setCurrentRow(QStringLiteral("c"), 3);  // "b" goes
    QCOMPARE(state.keyCount(), 2);
    // 0 is the answer for a key that isn't kept, so it can't be used as the number of a real row.
    QCOMPARE(state.currentRow(QStringLiteral("b")), 0);
    // The list was already taken once above, while it was still empty. Row 7 came later, so
    // exactly that one is returned.
    QCOMPARE(state.takeExpandedRows(QStringLiteral("a")), QList<int>{7});
    QVERIFY(state.hasRestoreInfo(QStringLiteral("a")));
    // A key with expansions but no current row restores nothing; the empty key is no key.
    QVERIFY(!state.hasRestoreInfo(QStringLiteral("c")));
    QCOMPARE(state.currentRow(QStringLiteral("c")), 3);
    state.addExpandedRow(QString(), 4);
    QVERIFY(!state.hasRestoreInfo(QString()));
    QCOMPARE(state.keyCount(), 2);
}

void TestZAVTreeView::doubleClickOnLeaves()
{
    {
        Screen screen;
        QVERIFY(screen.parse(treeScreen(R"(isMenu="1")", R"(<TI Row="1" T="Main"/>)"
                                                         R"(<TI Row="2" level="1" T="1234 Stock list"/>)")));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        // triggerDisplayRequest is overloaded, so the version with the request type has to be
        // named for the spy. The menu action must already exist at this point, before any double
        // click, because the second spy connects to it.
        QSignalSpy requests(tree, qOverload<ZAVCommonObject::RequestType>(&ZAVTreeView::triggerDisplayRequest));
        QSignalSpy menuRequests(tree->getMenuAction(),
                                qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
        // Main has a child, so a double click on it must not send anything. The leaf below it
        // does, and the tree and its menu action each announce the request once.
        tree->doubleClick(findRow(tree->model(), "Main"));
        QCOMPARE(requests.count(), 0);
        tree->doubleClick(findRow(tree->model(), "1234 Stock list"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(menuRequests.count(), 1);
        // The number is the leading part of the item's text, "1234" from "1234 Stock list". It
        // also becomes the object name, while the visible text is kept whole.
        QCOMPARE(tree->getMenuAction()->getMenuNumber(), QStringLiteral("1234"));
        QCOMPARE(tree->getMenuAction()->objectName(), QStringLiteral("1234"));
        QCOMPARE(tree->getMenuAction()->text(), QStringLiteral("1234 Stock list"));
    }
    {
        // A leaf of an ordinary tree sends with the default option button of its context menu.
        Screen screen;
        QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
        auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
        auto *menu = new ZAVContextMenu;
        menu->addAction(optionButton(QStringLiteral("2"), false, menu));
        // The default button stands second on purpose of the check: taking simply the first button
        // of the menu would give 2 and not 4.
        menu->addAction(optionButton(QStringLiteral("4"), true, menu));
        tree->setContextMenu(menu);
        QVERIFY(tree->getDefaultAction());
        QCOMPARE(tree->getDefaultAction()->getButtonName(), QStringLiteral("4"));
        selectRows(tree, {findRow(tree->model(), "L4"), findRow(tree->model(), "L5")});
        QSignalSpy requests(tree, qOverload<ZAVCommonObject::RequestType>(&ZAVTreeView::triggerDisplayRequest));
        tree->doubleClick(findRow(tree->model(), "L4"));
        QCOMPARE(requests.count(), 1);
        // The double click was on L4 only, yet the record for L5 is expected too, since the option
        // goes to all selected rows that allow it. R carries the row numbers 4 and 5 from the XML.
        QCOMPARE(returnData(tree, tree),
                 QStringLiteral("<Return><TRF><Record R=\"4\"><OPT>4</OPT></Record>"
                                "<Record R=\"5\"><OPT>4</OPT></Record></TRF></Return>"));
    }
}

void TestZAVTreeView::typedOptions_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("requests");

    // Two rows are selected and both allow 42, but the entry as a whole makes a single request,
    // not one per row.
    QTest::newRow("42 on two rows") << QList<int>{Qt::Key_4, Qt::Key_2} << "42" << 1;
    // The 3 is taken back before the 2 arrives, so the entry runs 4, 43, 4, 42 and ends like the
    // row above.
    QTest::newRow("Backspace takes back") << QList<int>{Qt::Key_4, Qt::Key_3, Qt::Key_Backspace, Qt::Key_2} << "42"
                                          << 1;
    QTest::newRow("A ends the entry") << QList<int>{Qt::Key_4, Qt::Key_A, Qt::Key_2} << "" << 0;
    // 7 appears in the Values of neither selected row. The entry is dropped without marking a row
    // or sending.
    QTest::newRow("a value no row allows") << QList<int>{Qt::Key_7} << "" << 0;
}

void TestZAVTreeView::typedOptions()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, option);
    QFETCH(int, requests);

    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    const QModelIndex l4 = findRow(tree->model(), "L4");
    const QModelIndex p = findRow(tree->model(), "P");
    selectRows(tree, {l4, p});
    // The spy is attached after the selection has been made, so the count covers only what the
    // typing causes.
    QSignalSpy spy(tree, qOverload<ZAVCommonObject::RequestType>(&ZAVTreeView::triggerDisplayRequest));
    typeWithCtrl(tree, keys);
    QCOMPARE(spy.count(), requests);
    QCOMPARE(l4.data(ZAVTreeItemRoles::OptionValueRole).toString(), option);
    QCOMPARE(p.data(ZAVTreeItemRoles::OptionValueRole).toString(), option);
    QCOMPARE(tree->dataModel()->itemFromIndex(l4)->isMarked(0), !option.isEmpty());
    // The small input field that collects the digits must be hidden again once Ctrl is released,
    // also after an entry that was refused.
    QVERIFY(tree->findChild<QLineEdit *>(QStringLiteral("TreeQuickEdit"))->isHidden());
}

void TestZAVTreeView::parentToggledOnceForTwoColumns()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    const QModelIndex p = findRow(tree->model(), "P");
    selectRows(tree, {p});
    // Selecting one row puts both of its cells into the selected indexes. If the option were
    // handled per index, the parent would be toggled twice and end up closed again, which the
    // check after the typing would catch.
    QCOMPARE(tree->selectionModel()->selectedIndexes().size(), 2);
    QSignalSpy spy(tree, qOverload<ZAVCommonObject::RequestType>(&ZAVTreeView::triggerDisplayRequest));
    // On a row with children the 1 opens the branch instead of being an option to send. So there
    // is no request and no mark on the row.
    typeWithCtrl(tree, {Qt::Key_1});
    QVERIFY(tree->isExpanded(p));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!tree->dataModel()->itemFromIndex(p)->isMarked(0));
}

void TestZAVTreeView::optionButtonsAndToggleRefusal()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    auto *menu = new ZAVContextMenu;
    ZAVAction *one = optionButton(QStringLiteral("1"), false, menu);
    ZAVAction *four = optionButton(QStringLiteral("4"), false, menu);
    menu->addAction(one);
    menu->addAction(four);
    tree->setContextMenu(menu);
    // The same menu is set a second time. It has to survive this and still belong to the tree,
    // which the next check reads from the menu itself.
    tree->setContextMenu(menu);
    QCOMPARE(menu->parent(), tree);
    QVERIFY(!tree->getDefaultAction());

    // "1" on the parent row opens it once and refuses the send.
    const QModelIndex p = findRow(tree->model(), "P");
    selectRows(tree, {p});
    // Starts as true, so that the false expected below must have been written by the call.
    bool ok = true;
    QCOMPARE(returnData(tree, one, &ok), QStringLiteral("<Return/>"));
    QVERIFY(!ok);
    QVERIFY(tree->isExpanded(p));

    // "4" on a leaf and a child row.
    selectRows(tree, {findRow(tree->model(), "C1"), findRow(tree->model(), "L5")});
    QCOMPARE(returnData(tree, four, &ok),
             QStringLiteral("<Return><TRF><Record R=\"2\"><OPT>4</OPT></Record>"
                            "<Record R=\"5\"><OPT>4</OPT></Record></TRF></Return>"));
    QVERIFY(ok);
    // Marks stay: the next request without action writes them again.
    selectRows(tree, {});
    // The selection is empty and no button is given, so the two records can only come from the
    // marks left on C1 and L5 by the previous call.
    QCOMPARE(returnData(tree, nullptr).count(QStringLiteral("<Record")), 2);
}

void TestZAVTreeView::selectionColumnFilter_data()
{
    QTest::addColumn<QString>("headers");
    QTest::addColumn<int>("currentColumn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one selection column") << R"(<H Col="1" selCol="1"/>)" << 0 << "<Record R=\"1\"><OPT>4</OPT></Record>";
    // Ausw="1" marks a selection column just as selCol="1" does. The current cell is in column 1,
    // which is none of the two, and the option of the first column is still written.
    QTest::newRow("columns 0 and 2, current in column 1")
        << R"(<H Col="1" selCol="1"/><H Col="3" Ausw="1"/>)" << 1 << "<Record R=\"1\"><OPT>4</OPT></Record>";
    // The same two selection columns as above, but without a current index no column can be
    // chosen, so nothing is returned although the row is selected.
    QTest::newRow("columns 0 and 2, no current index") << R"(<H Col="1" selCol="1"/><H Col="3" selCol="1"/>)" << -1
                                                        << "";
    // The option belongs to the first column, which isn't a selection column here. The selected
    // row and the valid button are not enough, and the result is empty.
    QTest::newRow("first column no selection column") << R"(<H Col="2" selCol="1"/>)" << 1 << "";
    QTest::newRow("no selection column") << R"(<H Col="1"/>)" << 0 << "";
}

void TestZAVTreeView::selectionColumnFilter()
{
    QFETCH(QString, headers);
    QFETCH(int, currentColumn);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(cols="3" fmt="TRF")",
                                    headers + R"(<TI Row="1" T="A" fld="OPT" Values="4"/><TI Row="1" Col="2" T="a"/>)"
                                              R"(<TI Row="1" Col="3" T="aa"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    const QModelIndex row = tree->model()->index(0, 0);
    tree->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // -1 stands for an invalid current index. NoUpdate keeps the row selected in either case, so
    // the data rows differ only in headers and current column.
    tree->selectionModel()->setCurrentIndex(currentColumn < 0 ? QModelIndex() : row.sibling(0, currentColumn),
                                            QItemSelectionModel::NoUpdate);
    ZAVAction *four = optionButton(QStringLiteral("4"), false, tree);
    const QString data = returnData(tree, four);
    QCOMPARE(data, expected.isEmpty() ? QStringLiteral("<Return/>")
                                      : QStringLiteral("<Return><TRF>%1</TRF></Return>").arg(expected));
}

void TestZAVTreeView::returnDataWhileRecording()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    RecordingTestManager recorder;
    tree->setTestManager(&recorder);
    selectRows(tree, {findRow(tree->model(), "C1"), findRow(tree->model(), "C2")});
    QDomDocument document;
    // The result is parsed again instead of being compared as text, so the order in which the
    // attributes are written doesn't matter.
    QVERIFY(document.setContent(returnData(tree, optionButton(QStringLiteral("4"), false, tree))));
    const QDomNodeList records = document.elementsByTagName(QStringLiteral("Record"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).toElement().attribute(QStringLiteral("R")), QStringLiteral("2"));
    // C1 has both a TextID and an ID. The TextID is preferred and the ID is then left out; C2 has
    // only an ID, so that is written instead.
    QCOMPARE(records.at(0).toElement().attribute(QStringLiteral("TextID")), QStringLiteral("TXC1"));
    QVERIFY(!records.at(0).toElement().hasAttribute(QStringLiteral("ID")));
    QCOMPARE(records.at(1).toElement().attribute(QStringLiteral("ID")), QStringLiteral("IDC2"));
    QCOMPARE(records.at(1).toElement().text(), QStringLiteral("4"));
    QCOMPARE(records.at(0).parentNode().nodeName(), QStringLiteral("TRF"));

    // Outside a recording neither attribute is written.
    tree->setTestManager(nullptr);
    // No button is given, but the marks from the recorded call are still there. Records are
    // therefore written again and the missing attribute can be checked on a real one.
    QVERIFY(document.setContent(returnData(tree, nullptr)));
    QVERIFY(!document.elementsByTagName(QStringLiteral("Record")).at(0).toElement().hasAttribute(QStringLiteral("TextID")));
}

void TestZAVTreeView::selectionAnnouncements()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(cols="2")", R"(<TI Row="1" T="A" ID="IA"/><TI Row="1" Col="2" T="a"/>)"
                                                   R"(<TI Row="2" T="B" ID="IB"/><TI Row="2" Col="2" T="b"/>)")));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QSignalSpy items(tree, &ZAVTreeView::signalSelectionItem);
    QSignalSpy changes(tree, &ZAVTreeView::signalSelectionChanged);
    tree->selectionModel()->select(tree->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The selection covers two cells, but the row is announced once, by the ID of its first column
    // with the separator behind it.
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.at(0).at(0).toString(), QStringLiteral("IA#SEP#"));
    QCOMPARE(items.at(0).at(1).toBool(), true);
    QCOMPARE(changes.count(), 1);
    tree->selectionModel()->select(tree->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moving from A to B adds two announcements, first A with false and then B with true, so the
    // count goes from 1 to 3. The general change signal comes only once for the whole step.
    QCOMPARE(items.count(), 3);
    QCOMPARE(items.at(1).at(0).toString(), QStringLiteral("IA#SEP#"));
    QCOMPARE(items.at(1).at(1).toBool(), false);
    QCOMPARE(items.at(2).at(0).toString(), QStringLiteral("IB#SEP#"));
    QCOMPARE(changes.count(), 2);
}

void TestZAVTreeView::selectionByValue()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    tree->slotSelection(QStringLiteral("IDC2"), true);
    QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("C2"));
    // The current index and the selection are checked separately, since a current row need not be
    // selected and further rows could be selected beside it.
    QCOMPARE(tree->selectionModel()->selectedRows().size(), 1);
    // The return format name in front selects as well; the earlier selection goes.
    tree->slotSelection(QStringLiteral("TRF-ID5"), false);
    QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("L5"));
    QCOMPARE(tree->selectionModel()->selectedRows().size(), 1);
    // Leaves are not marked by a plain selection.
    QVERIFY(!tree->dataModel()->itemFromIndex(tree->currentIndex())->isMarked(0));
    // A TextID finds its row too.
    tree->slotSelection(QStringLiteral("TXC1"), false);
    QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("C1"));
}

void TestZAVTreeView::testManagerSelection()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    // Start from closed branches and no selection, so that the open parent and the current row
    // found below must come from selectItemsByValue().
    tree->collapseAll();
    tree->clearSelection();
    QHash<QString, QString> values;
    values.insert(QStringLiteral("TRF-IDC1"), QStringLiteral("4"));
    values.insert(QStringLiteral("ID4"), QStringLiteral("4")); // plain keys do not count here
    // The key TRF-IDC1 is the return format, a dash and the ID. It matches C1, which gets marked
    // and current with its parent opened, while C2 and L4 end up disabled. L4 is not saved by its
    // entry, as that key lacks the format in front.
    QVERIFY(tree->selectItemsByValue(QModelIndex(), values, true, false));
    const QModelIndex c1 = findRow(tree->model(), "C1");
    QVERIFY(tree->dataModel()->itemFromIndex(c1)->isMarked(0));
    QVERIFY(tree->isExpanded(findRow(tree->model(), "P")));
    QVERIFY(!(tree->model()->flags(findRow(tree->model(), "C2")) & Qt::ItemIsEnabled));
    QVERIFY(!(tree->model()->flags(findRow(tree->model(), "L4")) & Qt::ItemIsEnabled));
    QVERIFY(tree->model()->flags(c1) & Qt::ItemIsEnabled);
    QCOMPARE(tree->currentIndex(), c1);
    QHash<QString, QString> none;
    none.insert(QStringLiteral("TRF-NOPE"), QStringLiteral("1"));
    // No row has this key, and the false result is how a caller learns that nothing was found.
    QVERIFY(!tree->selectItemsByValue(QModelIndex(), none, false, false));
}

void TestZAVTreeView::visibleRows()
{
    Screen screen;
    // The conversion to QString is required, as two character pointers can't be added. The extra
    // row N has neither ID nor TextID and so can't match any value.
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows + QString(R"(<TI Row="6" T="N"/>)"))));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    const QModelIndex p = findRow(tree->model(), "P");
    tree->slotVisibleRows(QStringLiteral("TXC1"), true);
    // P doesn't match itself but has to stay visible, or its matching child C1 couldn't be seen.
    // The sibling C2 is hidden, and so are L4 and the row without a key.
    QVERIFY(!tree->isRowHidden(p.row(), QModelIndex()));
    QVERIFY(!tree->isRowHidden(0, p));
    QVERIFY(tree->isRowHidden(1, p));
    QVERIFY(tree->isRowHidden(findRow(tree->model(), "L4").row(), QModelIndex()));
    QVERIFY(tree->isRowHidden(findRow(tree->model(), "N").row(), QModelIndex()));

    tree->slotVisibleRows(QStringLiteral("nothing"), true);
    // With no match in the whole tree all top-level rows are hidden, P included, since no child of
    // it matches any more.
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        QVERIFY(tree->isRowHidden(row, QModelIndex()));
    tree->slotVisibleRows(QStringLiteral("ID4"), false);
    QVERIFY(tree->isRowHidden(findRow(tree->model(), "L4").row(), QModelIndex()));
    // An empty value changes nothing.
    QVERIFY(!tree->filterRowsByValue(QModelIndex(), QString()));
}

void TestZAVTreeView::filteringInTurn_data()
{
    QTest::addColumn<QStringList>("values");
    // The first filter hides L4 and the second one must bring it back, while P and its children,
    // shown before, have to follow the new value.
    QTest::newRow("a child row, then a leaf") << QStringList{"TXC1", "ID4"};
    QTest::newRow("a leaf, nothing, then a parent") << QStringList{"ID4", "nothing", "IDP"};
    QTest::newRow("the same value twice") << QStringList{"IDC2", "IDC2"};
    // IDU sits below the row without a key. Filtering by it, then by another value and by it again
    // shows whether anything below that row is changed on the way.
    QTest::newRow("a row below a row without key, then a leaf") << QStringList{"IDU", "ID5", "IDU"};
}

// Filtering again and again leaves every row shown or hidden exactly as one filtering of a fresh
// tree by the last value does; the rows below a row without key are never touched.
void TestZAVTreeView::filteringInTurn()
{
    QFETCH(QStringList, values);
    const QString rows = kOptionRows + QString(R"(<TI Row="6" T="NoKey"/><TI Row="7" level="1" T="Under" ID="IDU"/>)");
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", rows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(tree);
    QList<bool> results;
    // All results are collected, but only the last is compared. The earlier calls matter for the
    // hidden rows they leave behind.
    for (const QString &value : values)
        results << tree->filterRowsByValue(QModelIndex(), value);

    Screen freshScreen;
    QVERIFY(freshScreen.parse(treeScreen(R"(fmt="TRF")", rows)));
    auto *fresh = freshScreen.find<ZAVTreeView>(QStringLiteral("T"));
    QVERIFY(fresh);
    QCOMPARE(results.last(), fresh->filterRowsByValue(QModelIndex(), values.last()));

    // Writes the tree with + for a shown and - for a hidden row, children in brackets, such as
    // P+(C1+C2-)L4- after filtering by TXC1. A std::function is used because the lambda calls
    // itself, which it does through the captured reference.
    std::function<QString(ZAVTreeView *, const QModelIndex &)> hidden = [&](ZAVTreeView *view,
                                                                           const QModelIndex &parent) {
        QString text;
        for (int row = 0; row < view->model()->rowCount(parent); ++row) {
            const QModelIndex index = view->model()->index(row, 0, parent);
            text += index.data().toString() + (view->isRowHidden(row, parent) ? "-" : "+");
            if (view->model()->rowCount(index) > 0)
                text += QLatin1Char('(') + hidden(view, index) + QLatin1Char(')');
        }
        return text;
    };
    QCOMPARE(hidden(tree, QModelIndex()), hidden(fresh, QModelIndex()));
    // isRowHidden() reads the row's own flag and not that of its parent. The row can so be
    // reported as shown whatever happens to the keyless row above it.
    QVERIFY(hidden(tree, QModelIndex()).contains(QStringLiteral("Under+")));
}

void TestZAVTreeView::copyAndCollapse()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(R"(fmt="TRF")", kOptionRows)));
    auto *tree = screen.find<ZAVTreeView>(QStringLiteral("T"));
    // The current cell is in the second column. The copied text must be that cell's Leaf5 and not
    // L5 from the row's first column.
    tree->setCurrentIndex(findRow(tree->model(), "L5").sibling(findRow(tree->model(), "L5").row(), 1));
    tree->copyAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Leaf5"));

    const QModelIndex p = findRow(tree->model(), "P");
    tree->expand(p);
    // Adds a selected row outside the branch, so the check after collapsing can tell that the old
    // selection is replaced and not only cleared of rows below P.
    tree->selectionModel()->select(findRow(tree->model(), "L4"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->collapse(p);
    QCOMPARE(tree->currentIndex(), p);
    QCOMPARE(tree->selectionModel()->selectedRows(), QModelIndexList{p});
}

// Creates the QApplication that the widgets and the clipboard need and then runs the slots. The
// include below is required because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestZAVTreeView)
#include "tst_zavtreeview.moc"
