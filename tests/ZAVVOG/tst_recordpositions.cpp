// Where each value of a format starts in the output and input record buffers and how long the
// buffers are, after inserting, moving, resizing and removing values; and the colouring of field
// names, applied in one batch per burst of requests.

#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QColor>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include "testsupport.h"

using R = ZAVTreeRecordItem;

// Fills one format value by value, lets the model work out the buffer positions and compares them
// as a single string; two further tests cover the colouring of field names. QTest calls init and
// cleanup around each test, so each starts with a new model and two empty formats. Values are
// added without any update, so a test must call updateOffset before it reads positions().
// Positions count from 1, separately for output and input. Colour requests are queued by
// recordTextColoring and applied when a timer fires or updateDecoration is called.
class TestRecordPositions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void positionsAndLengths();
    void varlengthTakesNoRoom();
    void followEveryEdit();
    void sameFromFieldOrFormat();
    void emptyFormatAndSubDisplay();
    void burstOfColouringRequestsGivesOneRun();
    void colouringSkipsWhatItCannotPlace();

private:
    // A negative row appends the value. The size is ignored for function items.
    R *addValue(const QString &name, R::RecordType kind, int size, int row = -1);
    QString positions() const; // "NAME:out/in ..." and the lengths
    // The items' elements come from this document. It is declared before the model and therefore
    // destroyed after it.
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
    // Points into the tree of mModel and is not owned here; it is stale between cleanup and the
    // next init.
    R *mFormat = nullptr;
};

void TestRecordPositions::init()
{
    mDocument.setContent(QByteArray("<Display><Records><SubDisplay Name=\"MAIN\"><Format Name=\"FMT01\"/>"
                                    "<Format Name=\"FMT02\"/></SubDisplay></Records></Display>"));
    mModel.reset(new ZAVTreeRecordModel);
    RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
    mFormat = qobject_cast<R *>(mModel->findRecordItem("FMT01"));
}

void TestRecordPositions::cleanup()
{
    mModel.reset();
}

// Makes an item bound to an element of its own and puts it into FMT01. Recalculation is left to
// the tests, so they can make several edits before one update.
R *TestRecordPositions::addValue(const QString &name, R::RecordType kind, int size, int row)
{
    QDomElement element = mDocument.createElement("Dummy");
    element.setAttribute("Name", name);
    R *value = RecordFixtures::makeBoundItem(element, kind);
    if (!(kind & R::Function))
        value->setData(R::SizeColumn, size, Qt::EditRole);
    mModel->insertItem(mFormat, value, row < 0 ? mFormat->childCount() : row, ZAVTreeModelTypes::NoAction);
    return value;
}

// Gives text such as "A:1/1 B:4/ out=8 in=3", where nothing after the slash means no place in the
// input buffer. Function items are left out.
QString TestRecordPositions::positions() const
{
    QStringList parts;
    // The empty kind sets no limit, so fields and indicators come back together in row order.
    for (R *value : ZAVTreeRecordModel::filterRecordChildren(mFormat, R::RecordType())) {
        if (value->getRecordType() & R::Function)
            continue;
        QString part = value->getName() + ':' + value->data(R::OutColumn, Qt::DisplayRole).toString() + '/'
            + value->data(R::InColumn, Qt::DisplayRole).toString();
        // The element says the same.
        const QDomElement e = value->getDomElement();
        // A column without a positive number must match posOut or posIn of 0, and a missing
        // attribute counts as 0. A mismatch marks the value with !element, so the failing
        // comparison names it.
        if (e.attribute("posOut", "0") != (value->columnValue(R::OutColumn).toInt() > 0
                                               ? value->columnValue(R::OutColumn).toString()
                                               : QStringLiteral("0"))
            || e.attribute("posIn", "0") != (value->columnValue(R::InColumn).toInt() > 0
                                                 ? value->columnValue(R::InColumn).toString()
                                                 : QStringLiteral("0")))
            part += "!element";
        parts << part;
    }
    // The lengths are read from the format's element, which updateOffset must therefore have
    // written.
    const QDomElement f = mFormat->getDomElement();
    parts << QStringLiteral("out=%1 in=%2").arg(f.attribute("lengthOut"), f.attribute("lengthIn"));
    return parts.join(' ');
}

void TestRecordPositions::positionsAndLengths()
{
    addValue("A", R::Variable | R::Alpha | R::Input | R::Output, 3);
    addValue("B", R::Variable | R::Alpha | R::Output, 5);
    addValue("C", R::Variable | R::Numeric | R::Input, 2);
    // Put in front of A, so it would shift every position if it took up room.
    R *function = addValue("F", R::Function, 0, 0);
    function->ZAVTreeItem::setData(R::OutColumn, 77, Qt::EditRole);
    addValue("IN01", R::Indicator | R::Output, 1);
    mModel->getItem(QModelIndex()); // nothing
    mModel->updateOffset(mModel->index(mFormat, 0));
    // Output: A takes 1 to 3, B 4 to 8 and IN01 9, which makes 9. Input: A takes 1 to 3 and C 4 to
    // 5, which makes 5. B and IN01 have no input place, C no output place.
    QCOMPARE(positions(), QStringLiteral("A:1/1 B:4/ C:/4 IN01:9/ out=9 in=5"));
    // Function items keep what they had.
    QCOMPARE(function->columnValue(R::OutColumn).toInt(), 77);
}

void TestRecordPositions::varlengthTakesNoRoom()
{
    addValue("A", R::Variable | R::Alpha | R::Input | R::Output, 3);
    R *varl = addValue("V", R::Variable | R::Alpha | R::Varlength | R::Input | R::Output, -1);
    // Sets an output position by hand, which the update has to leave alone.
    varl->setData(R::OutColumn, 5, Qt::EditRole);
    addValue("B", R::Variable | R::Alpha | R::Output, 5);
    mModel->updateOffset(mModel->index(mFormat, 0));
    // V keeps its 5, yet B starts at 4, directly after A, and the output length is 3 + 5 = 8. V
    // gets no input position although it is an input field too.
    QCOMPARE(positions(), QStringLiteral("A:1/1 V:5/ B:4/ out=8 in=3"));
}

// Applies one edit after another to the same format, so each expected string builds on the one
// before.
void TestRecordPositions::followEveryEdit()
{
    R *a = addValue("A", R::Variable | R::Alpha | R::Input | R::Output, 3);
    R *b = addValue("B", R::Variable | R::Alpha | R::Output, 5);
    addValue("C", R::Variable | R::Alpha | R::Input | R::Output, 2);
    // Can be kept for the whole test, because the edits change only the rows below the format and
    // not its own row.
    const QModelIndex format = mModel->index(mFormat, 0);
    mModel->updateOffset(format);
    QCOMPARE(positions(), QStringLiteral("A:1/1 B:4/ C:9/4 out=10 in=5"));

    // Inserted before A.
    addValue("D", R::Variable | R::Numeric | R::Input | R::Output, 4, 0);
    mModel->updateOffset(format);
    // D is 4 long in both directions, so everything behind it moves by 4 and both lengths grow by
    // 4.
    QCOMPARE(positions(), QStringLiteral("D:1/1 A:5/5 B:8/ C:13/8 out=14 in=9"));
    // Moved to the end.
    QVERIFY(mModel->moveItem(b, mFormat, mFormat->childCount() - 1, ZAVTreeModelTypes::NoAction));
    mModel->updateOffset(format);
    // C moves up by the 5 places B gave up, while the lengths stay at 14 and 9 because the sum is
    // the same.
    QCOMPARE(positions(), QStringLiteral("D:1/1 A:5/5 C:8/8 B:10/ out=14 in=9"));
    QStringList order;
    // The elements must follow the order of the items, or a saved description would bring back the
    // old layout.
    for (QDomElement e = mFormat->getDomElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.attribute("Name");
    QCOMPARE(order, QStringList({"D", "A", "C", "B"}));
    // Resized.
    QVERIFY(mModel->setData(a, R::SizeColumn, 10, Qt::EditRole, ZAVTreeModelTypes::NoAction));
    mModel->updateOffset(format);
    // A grows from 3 to 10, which adds 7 to each later position and to both lengths: C goes from 8
    // to 15 and the output length from 14 to 21.
    QCOMPARE(positions(), QStringLiteral("D:1/1 A:5/5 C:15/15 B:17/ out=21 in=16"));
    // Turned into an input field.
    QVERIFY(mModel->setData(a, R::IOColumn, QVariant::fromValue(RecordDirection(RecordDirection::Input)),
                            Qt::EditRole, ZAVTreeModelTypes::NoAction));
    mModel->updateOffset(format);
    // A gives up its 10 output places, so C drops to 5 and the output length to 11; the input side
    // is unchanged.
    QCOMPARE(positions(), QStringLiteral("D:1/1 A:/5 C:5/15 B:7/ out=11 in=16"));
    // Removed.
    QVERIFY(mModel->removeItem(a, ZAVTreeModelTypes::NoAction));
    // removeItem only detaches the item; the caller then owns it and deletes it.
    delete a;
    mModel->updateOffset(format);
    QCOMPARE(positions(), QStringLiteral("D:1/1 C:5/5 B:7/ out=11 in=6"));
}

void TestRecordPositions::sameFromFieldOrFormat()
{
    R *a = addValue("A", R::Variable | R::Alpha | R::Input | R::Output, 3);
    addValue("B", R::Variable | R::Alpha | R::Output, 5);
    // The index of a field, in whatever column, leads to its format, and the whole format is
    // recalculated.
    mModel->updateOffset(mModel->index(a, 3));
    const QString fromField = positions();
    QCOMPARE(fromField, QStringLiteral("A:1/1 B:4/ out=8 in=3"));
    mModel->updateOffset(mModel->index(mFormat, 0));
    QCOMPARE(positions(), fromField);

    // A sub-display's index, an invalid one or one of another model change nothing.
    a->setData(R::SizeColumn, 6, Qt::EditRole);
    mModel->updateOffset(mModel->index(mModel->findSubDisplayItem("MAIN"), 0));
    mModel->updateOffset(QModelIndex());
    ZAVTreeRecordModel other;
    mModel->updateOffset(other.index(0, 0));
    // The size of A is now 6, so an update that did take place would give B:7 and lengths of 11
    // and 6. The old string shows that none did.
    QCOMPARE(positions(), fromField);
}

void TestRecordPositions::emptyFormatAndSubDisplay()
{
    mModel->updateOffset(mModel->index(mFormat, 0));
    // An empty format gets lengths of 0 written out, not missing attributes.
    QCOMPARE(positions(), QStringLiteral("out=0 in=0"));
}

void TestRecordPositions::burstOfColouringRequestsGivesOneRun()
{
    addValue("A", R::Variable | R::Alpha | R::Output, 3);
    R *b = addValue("B", R::Variable | R::Alpha | R::Output, 3);
    R *a = qobject_cast<R *>(mModel->findRecordValue("A", "FMT01"));
    // The timer is a child of the model, and its timeouts tell how many runs there were.
    auto *timer = mModel->findChild<QTimer *>();
    QVERIFY(timer);
    QSignalSpy runs(timer, &QTimer::timeout);
    // Even numbers colour B and odd ones A. The first 498 requests are gray; 498 then asks for
    // blue on B and 499 for red on A.
    for (int i = 0; i < 500; ++i)
        mModel->recordTextColoring(QStringLiteral("{$FMT01-%1}").arg(i % 2 ? "A" : "B"),
                                   i < 498 ? Qt::gray : (i % 2 ? Qt::red : Qt::blue));
    // The loop never returns to the event loop, so the timer cannot fire before this wait.
    QVERIFY(runs.wait(ZavTest::hangBoundMs()));
    QCOMPARE(runs.count(), 1);
    // The last request for each field wins.
    QCOMPARE(qvariant_cast<QColor>(a->data(0, Qt::ForegroundRole)), QColor(Qt::red));
    QCOMPARE(qvariant_cast<QColor>(b->data(0, Qt::ForegroundRole)), QColor(Qt::blue));
    // Nothing is left queued: a later run finds nothing to do.
    a->setData(0, QColor(Qt::green), Qt::ForegroundRole);
    // If a request were still queued, this direct run would paint A red again.
    mModel->updateDecoration();
    QCOMPARE(qvariant_cast<QColor>(a->data(0, Qt::ForegroundRole)), QColor(Qt::green));
}

void TestRecordPositions::colouringSkipsWhatItCannotPlace()
{
    R *a = addValue("A", R::Variable | R::Alpha | R::Output, 3);
    // A field of FMT02 named like the format FMT01: two items of that name below the root.
    R *fmt02 = qobject_cast<R *>(mModel->findRecordItem("FMT02"));
    QDomElement element = mDocument.createElement("Dummy");
    element.setAttribute("Name", "X");
    R *twin = RecordFixtures::makeBoundItem(element, R::Variable | R::Alpha);
    // The object name makes this field a second match for FMT01, although its element is called X.
    twin->setObjectName("FMT01");
    mModel->insertItem(fmt02, twin, 0, ZAVTreeModelTypes::NoAction);
    mModel->recordTextColoring("{$FMT01-A}", Qt::red);
    mModel->recordTextColoring("not an assignment", Qt::red);
    mModel->recordTextColoring("A (FMT01)", Qt::red);
    mModel->updateDecoration();
    // No valid colour means that none of the three requests reached A: in two of them FMT01 is
    // ambiguous, and the third text names no field.
    QVERIFY(!qvariant_cast<QColor>(a->data(0, Qt::ForegroundRole)).isValid());

    // Without the twin, both forms of the text reach the field.
    twin->setObjectName("X");
    mModel->recordTextColoring("A (FMT01)", Qt::darkRed);
    // Applies the queue at once, without waiting for the timer.
    mModel->updateDecoration();
    QCOMPARE(qvariant_cast<QColor>(a->data(0, Qt::ForegroundRole)), QColor(Qt::darkRed));
}

QTEST_MAIN(TestRecordPositions)
#include "tst_recordpositions.moc"
