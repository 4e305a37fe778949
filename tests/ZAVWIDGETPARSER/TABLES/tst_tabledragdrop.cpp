// Drag and drop between host tables: the drag handler's start conditions, its drag data and
// picture, and the drop handler's acceptance by type, place and class, its overlay, its writes
// into the table and the record it adds to the return data. Drags are never run: the drag runner
// catches the prepared drag, and drag events are built and sent by the test.

#include "atoncetimer.h"
#include "domdocumentextremes.h"
#include "tablefixture_testsupport.h"

#include "overlay.h"
#include "tabledraghandler.h"
#include "tabledrophandler.h"
#include "zavfrozentableview.h"
#include "zavtableframe.h"

#include <QDomDocument>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using TableTest::Table;

namespace {

// Drag and drop handlers are built with the same type, since a drop handler refuses data in
// another format.
const QString kType = QStringLiteral("application/x-zav-row");
// Attribute strings for the cells of a built table. Used in the order kArt, kLoc, kClass they put
// fields A, B and CL of format F into columns 0, 1 and 2, which is what the row and column numbers
// in the tests rely on.
const QString kArt = QStringLiteral(R"(fmt="F" fld="A" type="10" sz="4")");
const QString kLoc = QStringLiteral(R"(fmt="F" fld="B" type="10" sz="4")");
const QString kClass = QStringLiteral(R"(fmt="F" fld="CL" type="2" sz="12")");

// Holds copies of what the drag runner saw, so the tests can look at them after the drag object
// and its data are gone. The count also shows that no drag was started, which the other members
// could not.
struct CaughtDrag
{
    int count = 0;
    QString format;
    QByteArray data;
    QVariant dragDropClass;
    QVariant sessionId;
    QPixmap pixmap;
    QPoint hotSpot;
};

// Searches all descendants of the table's parent widget and returns the first handler of type H,
// or null when the table was built without one.
template<typename H>
H *handlerOf(const Table &t)
{
    return t.table->parentWidget()->findChild<H *>();
}

// The tests take positions from visualRect() and ask for visibility, so the window must be laid
// out and exposed first. The fixed size keeps the positions independent of the platform's default
// window size.
void showTable(const Table &t)
{
    QWidget *root = t.screen.rootWidget();
    root->resize(500, 300);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root, ZavTest::hangBoundMs()));
}

// Row and column are those of the view's own model, after sorting and filtering, not those of the
// data model. The point is in viewport coordinates and so fits events sent to the viewport.
QPoint cellCenter(ZAVTableView *table, int row, int column)
{
    return table->visualRect(table->model()->index(row, column)).center();
}

// The button is the one that caused the event and buttons are those held once it has happened: a
// move passes NoButton with the left button held, a release the left button with none held.
// sendEvent() returns after handling, so callers can check the result at once.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag event of type at pos over widget; answers whether it ended accepted. An enter goes the
// whole way through the application (the handler watches the table's widgets); moves, leaves and
// drops go to the handler's filter, as the application routes them only while a real drag runs.
bool sendDrag(QObject *handler, QWidget *widget, QEvent::Type type, const QPoint &pos, const QMimeData *data)
{
    if (type == QEvent::Drop) {
        // Qt builds drag and drop events in the ignored state, so an accepted event means that the
        // handler took it.
        QDropEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        handler->eventFilter(widget, &event);
        return event.isAccepted();
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }
    QDragMoveEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    handler->eventFilter(widget, &event);
    return event.isAccepted();
}

// The caller owns the result. The class travels as a property of the object, beside the XML and
// not in it, which lets a test pair any class with any data. No session id is set, so the drops in
// these tests get by without one.
QMimeData *mimeOf(const QString &xml, const QString &dragClass, const QString &format = kType)
{
    auto *data = new QMimeData;
    data->setData(format, xml.toUtf8());
    data->setProperty("DragDropClass", dragClass);
    return data;
}

QString returnData(QObject *object)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("DataIn"));
    document.appendChild(root);
    QStringList errors;
    // A cross-cast from the QObject side to the common interface, which gives null for an object
    // that does not implement it. The failure text can match no expected document, so a failed
    // call shows up in the caller's comparison together with its errors.
    auto *common = dynamic_cast<ZAVCommonObject *>(object);
    if (!common || !common->appendObjectData(root, false, errors, nullptr, QString(), nullptr))
        return QStringLiteral("failed: ") + errors.join(QLatin1Char('|'));
    // An indent of -1 writes no line breaks or blanks between elements, which is what lets the
    // tests compare against one-line literals.
    return document.toString(-1);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as around each test without data,
// so the caught drag and the runner start afresh for each row.
class TestTableDragDrop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void creatorBindsHandlersToTheTable();
    void dragAttributes_data();
    void dragAttributes();
    void dragStart_data();
    void dragStart();
    void dragData_data();
    void dragData();
    void dragPicture();
    void dragMoveOverPlainTable_data();
    void dragMoveOverPlainTable();
    void dragMoveOverMatrixTable_data();
    void dragMoveOverMatrixTable();
    void overlayFollowsTheDrag();
    void dropWritesIntoShownRowMarkedAllOrNothing();
    void equalTextsGoToTheLaterField();
    void dropOnInputRowWritesTheInputRow();
    void dropReturnData_data();
    void dropReturnData();
    void dropWithoutKnownEntriesOrWellFormedData();
    void dropDataBeyondTheBounds_data();
    void dropDataBeyondTheBounds();
    void draggedRowDropsIntoOtherTable();

private:
    CaughtDrag mCaught;
};

void TestTableDragDrop::init()
{
    // Clears the last row's drag; otherwise its count would be added to this one and a drag that
    // should not start could not be told from an old one.
    mCaught = CaughtDrag();
    // The runner is set for the handler class as a whole and not for one handler, so it is in
    // place before a test builds its table. It runs in place of a real drag, which would block in
    // its own event loop until the pointer is released.
    TableDragHandler::setDragRunner([this](QDrag *drag) {
        ++mCaught.count;
        QMimeData *data = drag->mimeData();
        // Takes the first format, or an empty string when the data has none.
        mCaught.format = data->formats().value(0);
        mCaught.data = data->data(mCaught.format);
        mCaught.dragDropClass = data->property("DragDropClass");
        mCaught.sessionId = data->property("SessionID");
        mCaught.pixmap = drag->pixmap();
        mCaught.hotSpot = drag->hotSpot();
    });
}

void TestTableDragDrop::cleanup()
{
    // The runner set in init() captures this object, so it must not stay behind in the handler
    // class once the test is over.
    TableDragHandler::setDragRunner({});
}

void TestTableDragDrop::creatorBindsHandlersToTheTable()
{
    Table t;
    // Both handlers name an entry "art" but have different types, so a mix-up between the two
    // would show in the checks below. return="no" switches off the request on drop; other tests do
    // the same with "false" and "0".
    QVERIFY(t.build({kArt}, {{"a"}},
                    QStringLiteral(R"(<TableDragHandler type="x/a"><DDE name="art" fmt="F" fld="A"/>)"
                                   R"(<DDE name="ddicon" fmt="F" fld="A"/></TableDragHandler>)"
                                   R"(<TableDropHandler type="x/b" return="no"><DDE name="art" fmt="F" fld="A"/>)"
                                   R"(</TableDropHandler>)")));
    auto *drag = handlerOf<TableDragHandler>(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    QVERIFY(drag && drop);
    QCOMPARE(drag->getTableView(), t.table);
    QCOMPARE(drop->getTableView(), t.table);
    QCOMPARE(drag->getHandlerSessionId(), QStringLiteral("TESTSESSION"));
    QCOMPARE(drag->getMimeType(), QStringLiteral("x/a"));
    // "ddicon" names no field of the drag data.
    QCOMPARE(drag->getFieldMap().keys(), QStringList{QStringLiteral("art")});
    QCOMPARE(drop->getMimeType(), QStringLiteral("x/b"));
    QVERIFY(!drop->isReturnOnDrop());
    // Qt delivers drag events just to widgets that accept drops, so a table with a drop handler
    // must have this switched on.
    QVERIFY(t.table->acceptDrops());
    // The session connects display requests by this signature.
    QVERIFY(drop->metaObject()->indexOfSignal("triggerDisplayRequest(ZAVCommonObject::RequestType)") >= 0);
    // The table's own items still arrived after the handlers.
    QCOMPARE(t.text(0, 0).trimmed(), QStringLiteral("a"));
    // The drag handler writes no return data.
    QCOMPARE(returnData(drag), QStringLiteral("<DataIn/>"));
}

void TestTableDragDrop::dragAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("classes");
    // The hot spot text follows the number of its parts: one number serves for both coordinates,
    // so 4 gives (4, 4); two are x and y; three are not understood and give (0, 0).
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("comma and blank separate two names") << R"(ddclasses="K1, K2" iconhs="4")" << QStringList{"K1", "K2"}
                                                        << QPoint(4, 4);
    QTest::newRow("with #SEP# a comma belongs to the name")
        << R"(ddclasses="K1,X#SEP#K2" iconhs="3#SEP#7")" << QStringList{"K1,X", "K2"} << QPoint(3, 7);
    QTest::newRow("blanks-only entry becomes an empty name") << R"(ddclasses="K1,  " iconhs="1#SEP#2#SEP#3")"
                                                             << QStringList{"K1", ""} << QPoint(0, 0);
    QTest::newRow("a part that is no number counts as 0") << R"(iconhs="x#SEP#5")" << QStringList{} << QPoint(0, 5);
}

void TestTableDragDrop::dragAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, classes);
    QFETCH(QPoint, hotSpot);
    Table t;
    // The handler's own fmt and fld name the field of the drag picture, separate from the DDE
    // entries, which name the fields of the drag data.
    QVERIFY(t.build({kArt}, {{"a"}},
                    QStringLiteral(R"(<TableDragHandler type="x/a" fmt="F" fld="A" %1/>)").arg(attributes)));
    auto *drag = handlerOf<TableDragHandler>(t);
    QVERIFY(drag);
    QCOMPARE(drag->getAllowedClasses(), classes);
    QCOMPARE(drag->getIconHotSpot(), hotSpot);
    QCOMPARE(drag->getIconField().getField(), QStringLiteral("A"));
}

void TestTableDragDrop::dragStart_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("distance");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("started");
    // The distance is a setting of the running application, so the rows are computed from it; a
    // fixed pixel count would miss the exact limit on some systems.
    const int start = QApplication::startDragDistance();
    QTest::newRow("exactly the start distance starts") << "cell" << start << "" << true;
    QTest::newRow("one pixel less does not") << "cell" << start - 1 << "" << false;
    QTest::newRow("a move without the left button does not") << "no button" << start + 5 << "" << false;
    QTest::newRow("a press on the column header never does") << "header" << start + 5 << "" << false;
    QTest::newRow("a press on the row header never does") << "row header" << start + 5 << "" << false;
    QTest::newRow("a press on the footer never does") << "footer" << start + 5 << "" << false;
    // The class comes from field A of the pressed row, which is b for row 0. The list "K9,b" holds
    // it and "K9" does not, so the two rows differ in nothing but the permission.
    QTest::newRow("an allowed class starts") << "cell" << start + 5 << R"(ddclasses="K9,b")" << true;
    QTest::newRow("a class that is not allowed does not") << "cell" << start + 5 << R"(ddclasses="K9")" << false;
}

void TestTableDragDrop::dragStart()
{
    QFETCH(QString, where);
    QFETCH(int, distance);
    QFETCH(QString, allowed);
    QFETCH(bool, started);
    Table t;
    // Headers and a footer are there so that each place a press can hit exists. The class entry
    // points at field A and the entry loc at field B, so the caught data tells which row the drag
    // was taken from.
    QVERIFY(t.build({kArt, kLoc}, {{"b", "l1"}, {"c", "l2"}, {"d", "l3"}},
                    QStringLiteral(R"(<H C="1" T="Art"/><H C="2" T="Loc"/><F C="1" T="sum"/><F C="2" T="x"/>)"
                                   R"(<TableDragHandler type="%1" ddclasssrc="dde" %2>)"
                                   R"(<DDE name="ddclass" fmt="F" fld="A"/><DDE name="loc" fmt="F" fld="B"/>)"
                                   R"(</TableDragHandler>)")
                        .arg(kType, allowed),
                    QStringLiteral(R"(footer="1")")));
    showTable(t);
    ZAVTableView *table = t.table;
    QWidget *target = table->viewport();
    // Row 0, column 0 is the default place. The branches below replace both widget and point,
    // because a point counts in the coordinates of the widget that receives the event.
    QPoint press = cellCenter(table, 0, 0);
    if (where == QLatin1String("header")) {
        target = table->horizontalHeader();
        press = QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 3);
    } else if (where == QLatin1String("row header")) {
        target = table->verticalHeader();
        press = QPoint(3, table->verticalHeader()->sectionViewportPosition(0) + 3);
    } else if (where == QLatin1String("footer")) {
        target = table->getFooterView();
        QVERIFY(target && target->isVisible());
        press = QPoint(5, 3);
    }
    // The press has to come before the move: the distance is measured from it and the dragged item
    // is the one under it.
    sendMouse(target, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    const Qt::MouseButtons held = where == QLatin1String("no button") ? Qt::NoButton : Qt::LeftButton;
    // Part of the way down, part across: the Manhattan length counts.
    const QPoint moved = press + QPoint(distance / 2, distance - distance / 2);
    // A distance of 10, for example, becomes 5 across and 5 down. That is 10 in Manhattan length
    // but only about 7 in a straight line, so a handler measuring the straight line would not
    // start here.
    sendMouse(target, QEvent::MouseMove, moved, Qt::NoButton, held);
    QCOMPARE(mCaught.count, started ? 1 : 0);
    if (started) {
        // Taken where the button went down.
        QCOMPARE(mCaught.dragDropClass.toString().trimmed(), QStringLiteral("b"));
        // l1 stands in row 0, the row that was pressed. The closing tag is left out of the
        // comparison so that blanks after the text do not matter.
        QVERIFY(QString::fromUtf8(mCaught.data).contains(QStringLiteral("<loc>l1")));
    }
}

void TestTableDragDrop::dragData_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("dragClass");
    QTest::addColumn<bool>("nullClass");
    // The expected data is compared as a whole, declaration, document type and indentation
    // included, so a change in how the document is written shows here too.
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE DragMimeData>\n<ROOT>\n");
    QTest::newRow("class from an entry, entries in name order, unknown field left out")
        << R"(ddclasssrc="dde"><DDE name="zone" fmt="F" fld="B"/><DDE name="ddclass" fmt="F" fld="CL"/>)"
           R"(<DDE name="Art" fmt="F" fld="A"/><DDE name="gone" fmt="F" fld="NOPE"/>)"
        << head + " <Art>b</Art>\n <ddclass>K1</ddclass>\n <zone>l1</zone>\n</ROOT>\n" << "K1" << false;
    QTest::newRow("class from the column's field name")
        << R"(ddclasssrc="col"><DDE name="ddclass" fmt="F" fld="CL"/><DDE name="art" fmt="F" fld="A"/>)"
        << head + " <art>b</art>\n <ddclass>A</ddclass>\n</ROOT>\n" << "A" << false;
    // Field CL of the dragged row holds K1, yet PAL is expected: the ddclass entry decides whether
    // the element is written, while the class source decides what stands in it.
    QTest::newRow("fixed class")
        << R"(ddclasssrc="val" ddclass="PAL"><DDE name="ddclass" fmt="F" fld="CL"/>)"
        << head + " <ddclass>PAL</ddclass>\n</ROOT>\n" << "PAL" << false;
    // An empty fixed class is still a class: the element is written empty and the property is an
    // empty string. In the next row no source is given, so the element is missing and the property
    // is a null string.
    QTest::newRow("fixed but empty class is written empty")
        << R"(ddclasssrc="val" ddclass=""><DDE name="ddclass" fmt="F" fld="CL"/>)"
        << head + " <ddclass></ddclass>\n</ROOT>\n" << "" << false;
    QTest::newRow("no class source: no class element, property still set")
        << R"(><DDE name="ddclass" fmt="F" fld="CL"/><DDE name="art" fmt="F" fld="A"/>)"
        << head + " <art>b</art>\n</ROOT>\n" << "" << true;
    // Without an entry named ddclass the class goes into the property alone and the XML does not
    // mention it.
    QTest::newRow("no class entry: no class element")
        << R"(ddclasssrc="val" ddclass="PAL"><DDE name="art" fmt="F" fld="A"/>)"
        << head + " <art>b</art>\n</ROOT>\n" << "PAL" << false;
}

void TestTableDragDrop::dragData()
{
    QFETCH(QString, handler);
    QFETCH(QString, expected);
    QFETCH(QString, dragClass);
    QFETCH(bool, nullClass);
    Table t;
    // The %2 text begins inside the start tag and closes it itself, which is how a data row can
    // supply both attributes and child entries.
    QVERIFY(t.build({kArt, kLoc, kClass}, {{"b", "l1", "K1"}, {"c", "l2", "K2"}},
                    QStringLiteral(R"(<TableDragHandler type="%1" %2</TableDragHandler>)").arg(kType, handler)));
    auto *drag = handlerOf<TableDragHandler>(t);
    QVERIFY(drag);
    // Called directly, without mouse events, so neither the drag distance nor the drag runner
    // plays a part. The caller owns the returned data.
    std::unique_ptr<QMimeData> data(drag->startDrag(ZAVDataItemCache::CellItem, 0, 0, -1));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{kType});
    QCOMPARE(QString::fromUtf8(data->data(kType)), expected);
    QCOMPARE(data->property("DragDropClass").toString(), dragClass);
    // QCOMPARE takes a null string and an empty one as equal, so the difference between no class
    // and an empty class needs its own check.
    QCOMPARE(data->property("DragDropClass").toString().isNull(), nullClass);
    QCOMPARE(data->property("SessionID").toString(), QStringLiteral("TESTSESSION"));
}

void TestTableDragDrop::dragPicture()
{
    Table t;
    QVERIFY(t.build({kArt, kLoc}, {{"b", "l1"}, {"c", "l2"}},
                    QStringLiteral(R"(<TableDragHandler type="%1"><DDE name="art" fmt="F" fld="A"/>)"
                                   R"(</TableDragHandler>)")
                        .arg(kType)));
    showTable(t);
    ZAVTableView *table = t.table;
    // The rectangle is in viewport coordinates. The picture and hot spot below are compared in
    // coordinates of the whole table, which also take in the headers, hence the shift through
    // mapTo().
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    const QPoint press = cell.center();
    const QPoint moved = press + QPoint(QApplication::startDragDistance(), 0);
    sendMouse(table->viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(table->viewport(), QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(mCaught.count, 1);
    // The cell as drawn, at 150/255 of its opacity, held where the pointer is.
    const QRect inTable = cell.translated(table->viewport()->mapTo(table, QPoint(0, 0)));
    // Compared with a fresh grab of the same rectangle and not with the rectangle's own size,
    // since a pixmap has more pixels than that on a screen with a higher pixel ratio.
    QCOMPARE(mCaught.pixmap.size(), table->grab(inTable).size());
    // The hot spot is taken from the point of the move that started the drag, not from the press,
    // and counts from the cell's top left corner.
    QCOMPARE(mCaught.hotSpot, table->viewport()->mapTo(table, moved) - inTable.topLeft());
    const QImage picture = mCaught.pixmap.toImage();
    // One step of tolerance allows for rounding when the drawn cell is blended.
    QVERIFY(qAbs(qAlpha(picture.pixel(2, 2)) - 150) <= 1);

    // A field picture replaces the grab and is held at the handler's hot spot.
    QPixmap icon(7, 5);
    icon.fill(Qt::red);
    ZAVDataItem *item = t.cell(1, 1);
    // The handler names no picture field here, so the picture has to come from the decoration of
    // the pressed item itself.
    item->setData(item->getColumn(), Qt::DecorationRole, icon);
    sendMouse(table->viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(table->viewport(), QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
    // The counter goes on within one test, so 2 means that the second press and move started
    // exactly one more drag.
    QCOMPARE(mCaught.count, 2);
    QCOMPARE(mCaught.pixmap.size(), QSize(7, 5));
    // The handler has no iconhs attribute, which leaves the hot spot at the top left corner. The
    // pointer's place in the cell, used for the grabbed picture, no longer counts.
    QCOMPARE(mCaught.hotSpot, QPoint(0, 0));
    const QColor shown = QColor::fromRgba(mCaught.pixmap.toImage().pixel(3, 3));
    QCOMPARE(shown.alpha(), 150);
}

// The target table: the class field CL of each row lists the classes it accepts.
static bool buildDropTarget(Table &t, const QString &handler, const QString &tableAttributes = QString())
{
    // The handler text goes into the start tag. A class field is in force only when the caller
    // names one there with fmt and fld; otherwise column CL is plain data. The entries send art to
    // column 0 and loc to column 1, and the default table attributes add the footer that the
    // refusal tests need.
    return t.build({kArt, kLoc, kClass},
                   {{"a0", "b0", "K1#SEP#X,Y"}, {"a1", "b1", "K1, K2"}, {"a2", "b2", "k1;k2"}, {"a3", "b3", ""}},
                   QStringLiteral(R"(<H C="1" T="Art"/><H C="2" T="Loc"/><H C="3" T="Cl"/><F C="1" T="f"/>)"
                                  R"(<TableDropHandler type="%1" %2><DDE name="art" fmt="F" fld="A"/>)"
                                  R"(<DDE name="loc" fmt="F" fld="B"/></TableDropHandler>)")
                       .arg(kType, handler),
                   tableAttributes.isEmpty() ? QStringLiteral(R"(footer="1")") : tableAttributes);
}

void TestTableDragDrop::dragMoveOverPlainTable_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("dragClass");
    QTest::addColumn<bool>("accepted");
    // With this text row 1 accepts K1, so the header and footer rows below are refused for the
    // place alone and not for the class.
    const QString field = QStringLiteral(R"(fmt="F" fld="CL" return="0")");
    QTest::newRow("another type is refused") << field << "text/plain" << "cell" << 1 << "K1" << false;
    QTest::newRow("over the column header") << field << kType << "header" << 1 << "K1" << false;
    QTest::newRow("over the row header") << field << kType << "row header" << 1 << "K1" << false;
    QTest::newRow("over the footer") << field << kType << "footer" << 1 << "K1" << false;
    QTest::newRow("#SEP# list: a comma is part of a name") << field << kType << "cell" << 0 << "X,Y" << true;
    QTest::newRow("#SEP# list: the part before the comma is no name") << field << kType << "cell" << 0 << "X"
                                                                       << false;
    QTest::newRow("comma list with blanks") << field << kType << "cell" << 1 << "K2" << true;
    QTest::newRow("semicolon list, letter case ignored") << field << kType << "cell" << 2 << "K2" << true;
    QTest::newRow("a class not listed") << field << kType << "cell" << 1 << "K3" << false;
    // An empty class field takes nothing, not even a drag with an empty class. That differs from a
    // handler without a class field, which takes any class, as the last two rows show on the same
    // table row.
    QTest::newRow("an empty class field accepts none") << field << kType << "cell" << 3 << "" << false;
    QTest::newRow("without class field every class") << "" << kType << "cell" << 3 << "ANY" << true;
    QTest::newRow("without class field no class too") << "" << kType << "cell" << 3 << "" << true;
}

void TestTableDragDrop::dragMoveOverPlainTable()
{
    QFETCH(QString, handler);
    QFETCH(QString, format);
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(QString, dragClass);
    QFETCH(bool, accepted);
    Table t;
    QVERIFY(buildDropTarget(t, handler));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    QVERIFY(drop);
    ZAVTableView *table = t.table;
    QWidget *target = table->viewport();
    // The centre of the cell in column 0; the branches below change it together with the widget
    // when the drag is over a header or the footer.
    QPoint pos = cellCenter(table, row, 0);
    if (where == QLatin1String("header")) {
        target = table->horizontalHeader();
        pos = QPoint(5, 3);
    } else if (where == QLatin1String("row header")) {
        target = table->verticalHeader();
        pos = QPoint(3, table->verticalHeader()->sectionViewportPosition(row) + 3);
    } else if (where == QLatin1String("footer")) {
        target = table->getFooterView();
        QVERIFY(target && target->isVisible());
        pos = QPoint(5, 3);
    }
    std::unique_ptr<QMimeData> data(mimeOf(QStringLiteral("<ROOT/>"), dragClass, format));
    // The enter is decided by the type alone, even over a header or with a class that is refused
    // later. Qt sends no moves to a widget that refused the enter, so refusing here for one row
    // would block the whole table.
    QCOMPARE(sendDrag(drop, target, QEvent::DragEnter, pos, data.get()), format == kType);
    QCOMPARE(sendDrag(drop, target, QEvent::DragMove, pos, data.get()), accepted);
    QCOMPARE(drop->getOverlay()->isVisible(), accepted);
    // The overlay becomes a child of the table while it marks a row and has no parent when the
    // drag is refused. The cast gives both branches of the condition the same pointer type.
    QCOMPARE(drop->getOverlay()->parentWidget(), accepted ? static_cast<QWidget *>(table) : nullptr);
}

void TestTableDragDrop::dragMoveOverMatrixTable_data()
{
    QTest::addColumn<QString>("cellClasses");
    QTest::addColumn<QString>("dragClass");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a cell without classes takes every class") << "" << "ANY" << true;
    QTest::newRow("a listed class, other letter case") << R"(ddclasses="PAL;box")" << "BOX" << true;
    QTest::newRow("a class not listed") << R"(ddclasses="PAL,BOX")" << "TUB" << false;
}

void TestTableDragDrop::dragMoveOverMatrixTable()
{
    QFETCH(QString, cellClasses);
    QFETCH(QString, dragClass);
    QFETCH(bool, accepted);
    Table t;
    // Both cells get the same class list, and the list sits on the cell itself instead of in a
    // class field.
    const QString cell = QStringLiteral(R"(fmt="M" fld="P" type="10" sz="4" DR="7" %1)").arg(cellClasses);
    // The handler names class field F/CL, which this table does not have. The drags are still
    // accepted or refused by the cell's own ddclasses, so in a matrix table the class field is not
    // what counts.
    QVERIFY(t.build({cell, cell}, {{"p1", "p2"}},
                    QStringLiteral(R"(<TableDropHandler type="%1" fmt="F" fld="CL"><DDE name="art" fmt="M" fld="P"/>)"
                                   R"(</TableDropHandler>)")
                        .arg(kType),
                    QStringLiteral(R"(tableType="2")")));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    QVERIFY(drop);
    // Asked once directly and once through a move event over the same cell; both ways must give
    // the same answer.
    QCOMPARE(drop->acceptDrag(0, 1, dragClass), accepted);
    std::unique_ptr<QMimeData> data(mimeOf(QStringLiteral("<ROOT/>"), dragClass));
    QCOMPARE(sendDrag(drop, t.table->viewport(), QEvent::DragMove, cellCenter(t.table, 0, 1), data.get()), accepted);
}

void TestTableDragDrop::overlayFollowsTheDrag()
{
    Table t;
    // Without a class field any class is accepted, so K1 can be moved over each row and the test
    // is about the overlay alone.
    QVERIFY(buildDropTarget(t, QString()));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    ZAVTableView *table = t.table;
    std::unique_ptr<QMimeData> data(mimeOf(QStringLiteral("<ROOT/>"), QStringLiteral("K1")));
    QVERIFY(sendDrag(drop, table->viewport(), QEvent::DragMove, cellCenter(table, 2, 1), data.get()));
    Overlay *overlay = drop->getOverlay();
    // visualRect() counts from the viewport, but the overlay lies on the table. The shift changes
    // the place and not the size, and the size is what the checks below compare.
    const QRect cell = table->visualRect(table->model()->index(2, 1)).translated(
        table->viewport()->mapTo(table, QPoint(0, 0)));
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->getFrameWidth(), cell.width());
    QCOMPARE(overlay->maximumHeight(), cell.height());

    QDragLeaveEvent leave;
    // Leaving the table must hide the overlay and also release it from the table.
    drop->eventFilter(table->viewport(), &leave);
    QVERIFY(!overlay->isVisible());
    QVERIFY(!overlay->parentWidget());

    // A new move after the leave has to bring the overlay back, parent included. It is then hidden
    // a second way, by a mouse release without any leave before it.
    QVERIFY(sendDrag(drop, table->viewport(), QEvent::DragMove, cellCenter(table, 0, 0), data.get()));
    QVERIFY(overlay->isVisible());
    sendMouse(table->viewport(), QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!overlay->isVisible());
}

void TestTableDragDrop::dropWritesIntoShownRowMarkedAllOrNothing()
{
    Table t;
    // With return switched off the drop writes into the table itself instead of asking for a
    // request.
    QVERIFY(buildDropTarget(t, QStringLiteral(R"(return="false")")));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    ZAVTableView *table = t.table;
    // Descending order shows a3, a2, a1, a0, so the shown and the stored row numbers differ for
    // each of the four rows.
    table->getProxyModel()->sort(0, Qt::DescendingOrder);
    // Shown row 1 of the reversed list is the data model's row 2.
    QCOMPARE(table->model()->index(1, 0).data().toString().trimmed(), QStringLiteral("a2"));
    std::unique_ptr<QMimeData> data(
        mimeOf(QStringLiteral("<ROOT><art>N1</art><loc>M1</loc><other>x</other></ROOT>"), QStringLiteral("K1")));
    // The drop lands in column 2, yet the values go to columns 0 and 1: the row comes from the
    // position, the columns from the entries' fields. The element other matches no entry and is
    // passed over.
    QVERIFY(sendDrag(drop, table->viewport(), QEvent::Drop, cellCenter(table, 1, 2), data.get()));
    // text() and marked() count rows of the data model, so sorting does not move them.
    QCOMPARE(t.text(2, 0).trimmed(), QStringLiteral("N1"));
    QCOMPARE(t.text(2, 1).trimmed(), QStringLiteral("M1"));
    QVERIFY(t.marked(2, 0) && t.marked(2, 1));
    // The neighbours stay unmarked. Row 1 is the one to watch, since it would be written if the
    // shown row number were used in the data model unchanged.
    QVERIFY(!t.marked(1, 0) && !t.marked(3, 0));
    // The marked values go with the table's next return data, as a paste's do.
    const QString sent = returnData(table);
    // Record 3 is data model row 2 counted from one. Either order of the two fields is accepted
    // because the test does not depend on it.
    QVERIFY2(sent.contains(QStringLiteral("<Record R=\"3\"><B>M1</B><A>N1</A></Record>"))
                 || sent.contains(QStringLiteral("<Record R=\"3\"><A>N1</A><B>M1</B></Record>")),
             qPrintable(sent));

    // A destination that has no place in the row: nothing is written, the drop is not taken.
    Table lines;
    // Both rows have field A, but the item in the second row has just the one sub item M1. The
    // entry m2 therefore finds its destination in the first row and none in the second.
    QVERIFY(lines.screen.parse(QStringLiteral(
        R"(<SubDisplay><Table Name="T" rows="2" cols="2">)"
        R"(<TableDropHandler type="%1" return="0"><DDE name="art" fmt="F" fld="A"/>)"
        R"(<DDE name="m2" fmt="F" fld="M2"/></TableDropHandler>)"
        R"(<I R="1" C="1" fmt="F" fld="A" type="10" sz="4" T="a0"/>)"
        R"(<I R="1" C="2" fmt="F" fld="M"><SI sz="4" T="m1" fmt="F" fld="M1"/><SI sz="4" T="m2" fmt="F" fld="M2"/></I>)"
        R"(<I R="2" C="1" fmt="F" fld="A" type="10" sz="4" T="a1"/>)"
        R"(<I R="2" C="2" fmt="F" fld="M"><SI sz="4" T="n1" fmt="F" fld="M1"/></I>)"
        R"(</Table></SubDisplay>)").arg(kType)));
    // The screen is parsed here without build(), so the table pointer that text(), marked() and
    // handlerOf() work with must be set by hand.
    lines.table = lines.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(lines.table);
    showTable(lines);
    std::unique_ptr<QMimeData> both(
        mimeOf(QStringLiteral("<ROOT><art>N1</art><m2>Q</m2></ROOT>"), QStringLiteral("K1")));
    // The art value alone could have been written. It must not be, so all destinations have to be
    // found before the first value is set.
    QVERIFY(!sendDrag(handlerOf<TableDropHandler>(lines), lines.table->viewport(), QEvent::Drop, cellCenter(lines.table, 1, 0), both.get()));
    QCOMPARE(lines.text(1, 0).trimmed(), QStringLiteral("a1"));
    QVERIFY(!lines.marked(1, 0));
    // Where the line exists both land.
    QVERIFY(sendDrag(handlerOf<TableDropHandler>(lines), lines.table->viewport(), QEvent::Drop, cellCenter(lines.table, 0, 0), both.get()));
    QCOMPARE(lines.text(0, 0).trimmed(), QStringLiteral("N1"));
    // Child 1 is the second sub item, the one with field M2. Value and mark must be on it and not
    // on the cell that contains it.
    ZAVDataItem *second = dynamic_cast<ZAVDataItem *>(lines.cell(0, 1)->child(1));
    QVERIFY(second);
    QCOMPARE(second->itemData(second->getColumn(), Qt::DisplayRole).toString().trimmed(), QStringLiteral("Q"));
    QVERIFY(second->itemData(second->getColumn(), ZAVDataItem::MarkedRole).toBool());
}

void TestTableDragDrop::equalTextsGoToTheLaterField()
{
    Table t;
    QVERIFY(buildDropTarget(t, QStringLiteral(R"(return="0")")));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    // Both entries carry the text SAME. The drop is accepted, but only field B of the later entry
    // takes the text and the mark, while field A keeps a0 and stays unmarked.
    std::unique_ptr<QMimeData> data(
        mimeOf(QStringLiteral("<ROOT><art>SAME</art><loc>SAME</loc></ROOT>"), QStringLiteral("K1")));
    QVERIFY(sendDrag(drop, t.table->viewport(), QEvent::Drop, cellCenter(t.table, 0, 0), data.get()));
    QCOMPARE(t.text(0, 0).trimmed(), QStringLiteral("a0"));
    QVERIFY(!t.marked(0, 0));
    QCOMPARE(t.text(0, 1).trimmed(), QStringLiteral("SAME"));
    QVERIFY(t.marked(0, 1));
}

void TestTableDragDrop::dropOnInputRowWritesTheInputRow()
{
    Table t;
    // The input row's cell belongs to field C/FLT, while the entry names F/A. The drop still has
    // to reach it, as both stand in column 0.
    QVERIFY(t.build({kArt, kLoc}, {{"a0", "b0"}, {"a1", "b1"}},
                    QStringLiteral(R"(<IR C="1" fmt="C" fld="FLT" type="10" sz="4" T=""/>)"
                                   R"(<TableDropHandler type="%1" return="0"><DDE name="art" fmt="F" fld="A"/>)"
                                   R"(</TableDropHandler>)")
                        .arg(kType),
                    QStringLiteral(R"(input="1")")));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    ZAVFrozenTableView *frozen = t.table->getFrozenTableView();
    QVERIFY(drop && frozen);
    ZAVDataModel *data = t.table->getDataModel();
    // With an input row the data model's row 0 is that row and the data begins at row 1, whereas
    // the list shows the first data row as its row 0.
    QVERIFY(data->hasInputRow());
    // Kept to show that the drop did not reach this row, the one that would be hit if row 0 of the
    // frozen view were taken for row 0 of the list.
    const QString firstRow = data->index(1, 0).data().toString();
    std::unique_ptr<QMimeData> mime(mimeOf(QStringLiteral("<ROOT><art>N1</art></ROOT>"), QStringLiteral("K1")));
    // The event goes to the frozen view's viewport with a point in its coordinates. The widget
    // that receives the drop is what tells the input row from the list, as both have a row 0.
    QVERIFY(sendDrag(drop, frozen->viewport(), QEvent::Drop, frozen->visualRect(frozen->model()->index(0, 0)).center(),
                     mime.get()));
    QCOMPARE(data->index(0, 0).data().toString().trimmed(), QStringLiteral("N1"));
    QVERIFY(data->index(0, 0).data(ZAVDataItem::MarkedRole).toBool());
    // The first data row, shown as row 0 of the list, is left as it was.
    QCOMPARE(data->index(1, 0).data().toString(), firstRow);
    QVERIFY(!data->index(1, 0).data(ZAVDataItem::MarkedRole).toBool());
}

void TestTableDragDrop::dropReturnData_data()
{
    QTest::addColumn<QString>("tableAttributes");
    QTest::addColumn<int>("shownRow");
    QTest::addColumn<bool>("onInputRow");
    QTest::addColumn<QString>("expected");
    // Shown row 2 is model row 2 here, which makes record 3. With an input row, shown row 1 is
    // also model row 2 but makes record 2, because the input row takes number 0.
    QTest::newRow("plain table: one more than the model row") << R"(footer="0")" << 2 << false
                                                              << "<DataIn><F><Record R=\"3\"><A>X1</A><B>Y1</B>"
                                                                 "</Record></F></DataIn>";
    QTest::newRow("input table: the model row, the input row counting")
        << R"(input="1")" << 1 << false << "<DataIn><F><Record R=\"2\"><A>X1</A><B>Y1</B></Record></F></DataIn>";
    QTest::newRow("input table: the first data row is record 1")
        << R"(input="1")" << 0 << false << "<DataIn><F><Record R=\"1\"><A>X1</A><B>Y1</B></Record></F></DataIn>";
    QTest::newRow("input table: the input row has no record element")
        << R"(input="1")" << 0 << true << "<DataIn><F><A>X1</A><B>Y1</B></F></DataIn>";
    // The number comes from the DR attribute of the cell that was hit, not from its position.
    QTest::newRow("matrix table: the cell's record number")
        << R"(tableType="2")" << 0 << false << "<DataIn><F><Record R=\"7\"><A>X1</A><B>Y1</B></Record></F></DataIn>";
}

void TestTableDragDrop::dropReturnData()
{
    QFETCH(QString, tableAttributes);
    QFETCH(int, shownRow);
    QFETCH(bool, onInputRow);
    QFETCH(QString, expected);
    Table t;
    // The input row's cell is added just for the tables that have an input row.
    const QString extra = tableAttributes.contains(QLatin1String("input"))
                              ? QStringLiteral(R"(<IR C="1" fmt="C" fld="FLT" type="10" sz="4" T=""/>)")
                              : QString();
    // The record number 7 is on the cells of each table kind, but a single data row expects it.
    // The others thereby show that a table that is no matrix does not use it.
    const QString cellA = QStringLiteral(R"(fmt="F" fld="A" type="10" sz="4" DR="7")");
    QVERIFY(t.build({cellA, kLoc}, {{"a0", "b0"}, {"a1", "b1"}, {"a2", "b2"}},
                    extra + QStringLiteral(R"(<TableDropHandler type="%1"><DDE name="art" fmt="F" fld="A"/>)"
                                           R"(<DDE name="loc" fmt="F" fld="B"/></TableDropHandler>)")
                                .arg(kType),
                    tableAttributes));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    // The handler has no return attribute here, so this also shows that asking for a request is
    // the default.
    QVERIFY(drop && drop->isReturnOnDrop());
    QSignalSpy requests(drop, &TableDropHandler::triggerDisplayRequest);
    // loc stands before art in the dropped data while the expected record has A before B, so the
    // order of the output does not follow the order of the input.
    std::unique_ptr<QMimeData> data(
        mimeOf(QStringLiteral("<ROOT><loc>Y1</loc><art>X1</art></ROOT>"), QStringLiteral("K1")));
    if (onInputRow) {
        ZAVFrozenTableView *frozen = t.table->getFrozenTableView();
        QVERIFY(frozen);
        const QPoint pos = frozen->visualRect(frozen->model()->index(0, 0)).center();
        QVERIFY(sendDrag(drop, frozen->viewport(), QEvent::Drop, pos, data.get()));
    } else {
        QVERIFY(sendDrag(drop, t.table->viewport(), QEvent::Drop, cellCenter(t.table, shownRow, 0), data.get()));
    }
    // One drop makes one request, even though it carries two values.
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    // Nothing was written into the table.
    QVERIFY(!t.marked(shownRow, 0));
    // Reading the values also empties the store: a second call finds nothing, so the same drop
    // cannot be sent twice.
    QCOMPARE(returnData(drop), expected);
    // The values went with that request.
    QCOMPARE(returnData(drop), QStringLiteral("<DataIn/>"));
}

void TestTableDragDrop::dropWithoutKnownEntriesOrWellFormedData()
{
    Table t;
    QVERIFY(buildDropTarget(t, QString()));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    QSignalSpy requests(drop, &TableDropHandler::triggerDisplayRequest);
    const QPoint pos = cellCenter(t.table, 0, 0);
    // The art element is not closed, so the document cannot be read. The drop is refused as a
    // whole and no request goes out.
    std::unique_ptr<QMimeData> broken(mimeOf(QStringLiteral("<ROOT><art>x</ROOT>"), QStringLiteral("K1")));
    QVERIFY(!sendDrag(drop, t.table->viewport(), QEvent::Drop, pos, broken.get()));
    QCOMPARE(requests.count(), 0);
    // Nothing the map knows: the request still goes, without values.
    std::unique_ptr<QMimeData> unknown(mimeOf(QStringLiteral("<ROOT><zz>x</zz></ROOT>"), QStringLiteral("K1")));
    QVERIFY(sendDrag(drop, t.table->viewport(), QEvent::Drop, pos, unknown.get()));
    QCOMPARE(requests.count(), 1);
    // No element matched an entry, so the store stays empty although the drop was accepted.
    QVERIFY(drop->getDroppedData().isEmpty());
    QCOMPARE(returnData(drop), QStringLiteral("<DataIn/>"));
}

void TestTableDragDrop::dropDataBeyondTheBounds_data()
{
    QTest::addColumn<QByteArray>("data");
    // Drop data of the table's own kind come from any program: 30,000 nested elements overflowed
    // the DOM parser's stack; entities declared from the last to the first expanded for seconds
    // to minutes; thousands of entity declarations were read in time growing with their square.
    QTest::newRow("30,000 nested elements") << "<ROOT><art>x</art>" + ZavTest::nested("loc", 30000) + "</ROOT>";
    // The generated document has the root r. Document type and root are renamed to ROOT and the
    // entity reference is put into art, an entry the handler knows, so that nothing but the
    // entities can be the reason for the refusal.
    QTest::newRow("entities declared backwards")
        << QByteArray(ZavTest::entitiesDeclaredBackwards(9))
               .replace("<!DOCTYPE r", "<!DOCTYPE ROOT")
               .replace("<r>&l9;</r>", "<ROOT><art>&l9;</art></ROOT>");
    QTest::newRow("16,000 entity declarations")
        << QByteArray(ZavTest::entityDeclarations(16000))
               .replace("<!DOCTYPE r", "<!DOCTYPE ROOT")
               .replace("<r>", "<ROOT><art>")
               .replace("</r>", "</art></ROOT>");
    // The attributes sit on the known element art, and the document is otherwise small and flat,
    // so neither depth nor entities play a part.
    QTest::newRow("80,000 attributes") << "<ROOT><art" + ZavTest::numberedAttributes(80000) + ">x</art></ROOT>";
}

// Drop data beyond the bounds are refused at once like data that are not well-formed: no
// request goes, nothing is written.
void TestTableDragDrop::dropDataBeyondTheBounds()
{
    QFETCH(QByteArray, data);
    Table t;
    QVERIFY(buildDropTarget(t, QString()));
    showTable(t);
    auto *drop = handlerOf<TableDropHandler>(t);
    QSignalSpy requests(drop, &TableDropHandler::triggerDisplayRequest);
    // The object is first made with empty data to get its class, then the bytes are set directly
    // under the same type, which replaces the empty data without a conversion through text.
    std::unique_ptr<QMimeData> mime(mimeOf(QString(), QStringLiteral("K1")));
    mime->setData(kType, data);
    // Started after the table is built and shown, so the time measured is that of the drop alone.
    ZavTest::AtOnceTimer timer;
    QVERIFY(!sendDrag(drop, t.table->viewport(), QEvent::Drop, cellCenter(t.table, 0, 0), mime.get()));
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    // Neither a request nor stored values: a refused document must leave nothing behind that a
    // later return could still send.
    QCOMPARE(requests.count(), 0);
    QVERIFY(drop->getDroppedData().isEmpty());
    QVERIFY(!t.marked(0, 0));
}

void TestTableDragDrop::draggedRowDropsIntoOtherTable()
{
    Table source;
    QVERIFY(source.build({kArt, kLoc}, {{"s0", "t0"}, {"s1", "t1"}},
                         QStringLiteral(R"(<TableDragHandler type="%1"><DDE name="art" fmt="F" fld="A"/>)"
                                        R"(<DDE name="loc" fmt="F" fld="B"/></TableDragHandler>)")
                             .arg(kType)));
    showTable(source);
    // Row 1 is pressed, not the first row, so that the texts s1 and t1 below prove which row was
    // taken.
    const QPoint press = cellCenter(source.table, 1, 0);
    sendMouse(source.table->viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(source.table->viewport(), QEvent::MouseMove, press + QPoint(0, QApplication::startDragDistance()),
              Qt::NoButton, Qt::LeftButton);
    QCOMPARE(mCaught.count, 1);
    // The source keeps its rows.
    QCOMPARE(source.table->model()->rowCount(), 2);

    Table target;
    QVERIFY(buildDropTarget(target, QStringLiteral(R"(return="0")")));
    showTable(target);
    // Made anew from the caught bytes and class instead of using the drag's own data object, which
    // is not kept. The drag handler has no class source, so the class is empty here.
    std::unique_ptr<QMimeData> data(mimeOf(QString::fromUtf8(mCaught.data), mCaught.dragDropClass.toString()));
    // Row 3 has an empty class field, but this drop handler names no class field, so the empty
    // class is accepted. The move comes before the drop, as in a real drag.
    QVERIFY(sendDrag(handlerOf<TableDropHandler>(target), target.table->viewport(), QEvent::DragMove, cellCenter(target.table, 3, 0), data.get()));
    QVERIFY(sendDrag(handlerOf<TableDropHandler>(target), target.table->viewport(), QEvent::Drop, cellCenter(target.table, 3, 0), data.get()));
    // The values of source row 1 arrive in target row 3. What joins the two tables are the entry
    // names art and loc, which must be the same in both handlers; the fields behind them may
    // differ.
    QCOMPARE(target.text(3, 0).trimmed(), QStringLiteral("s1"));
    QCOMPARE(target.text(3, 1).trimmed(), QStringLiteral("t1"));
}

QTEST_MAIN(TestTableDragDrop)

#include "tst_tabledragdrop.moc"
