// The tree container of screen descriptions: headers and their translations, items and cells
// from "I" elements, first-row defaults, sub-columns, pictures from a downloader, the field-name
// lookup, distinct cell keys for large trees, and undo that only user edits get.

#include "objectsettings.h"
#include "screentestsupport.h"
#include "systemlocale_testsupport.h"
#include "zavbasictreeitem.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreecontainer.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDomDocument>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

// The SAX classes used by Feeder and feed() are deprecated in Qt 5; the pop comes at the very end,
// so the whole test code is covered.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Answers every request for the same text with the same id, as the real downloader does while a
// request runs.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    // The log line is what picturesFromTheDownloader compares: kind of request, type as a number,
    // text, session. Text and session go in with one arg() call, so a "%" sequence inside the text
    // is not taken for a place marker.
    QUuid requestFileWithFileDownloader(const RequestType &type, QString text, QString sessionId) override
    {
        calls << QStringLiteral("file %1 %2 %3").arg(int(type)).arg(text, sessionId);
        return idFor(text);
    }
    QUuid requestFileWithWebAccess(const RequestType &type, const QString &text, const QString &sessionId,
                                   const QNetworkRequest::CacheLoadControl &control) override
    {
        // The cache control is logged as well, because the test expects web pictures to be asked
        // for with a particular one.
        calls << QStringLiteral("web %1 %2 %3 %4").arg(int(type)).arg(text, sessionId).arg(int(control));
        return idFor(text);
    }
    QUuid idFor(const QString &text)
    {
        // The id is made at the first request for a text and reused afterwards, so two cells
        // asking for the same picture wait for the same id and one answer serves both.
        if (!ids.contains(text))
            ids.insert(text, QUuid::createUuid());
        return ids.value(text);
    }
    // The text must have been requested before; otherwise the lookup yields a null id, which
    // belongs to no request.
    void answer(const QString &text, const QPixmap &picture) { emit signalReceivedPixmap(ids.value(text), picture); }

    QStringList calls;
    QHash<QString, QUuid> ids;
};

// Hands a screen description's elements to one container the way the parser does: attributes of
// every element, the collected text at each end tag, the end of the container's own element.
class Feeder : public QXmlDefaultHandler
{
public:
    // Both pointers are borrowed: container and settings have to outlive the parse.
    Feeder(ZAVTreeContainer *container, ObjectSettings *settings) : mContainer(container), mSettings(settings) {}

    bool startElement(const QString &, const QString &, const QString &qName, const QXmlAttributes &atts) override
    {
        // Elements of any name are handed on, the container's own included; sorting them out is
        // left to the container. "S1" is the session id that turns up again in the downloader's
        // log.
        mContainer->applyXMLAttributes(qName, atts, mSettings, QStringLiteral("S1"));
        return true;
    }
    bool characters(const QString &text) override
    {
        // The reader may deliver one text in several pieces, so they are joined here and handed
        // over at the end tag.
        mText += text;
        return true;
    }
    bool endElement(const QString &, const QString &localName, const QString &qName) override
    {
        if (!mText.isEmpty())
            mContainer->applyXMLCharacters(localName, mText, mSettings, QStringLiteral("S1"));
        // Without this the text of one element would be handed over again with the next end tag.
        mText.clear();
        if (qName == mContainer->getNodeName())
            mContainer->finishElement(localName, mSettings, QStringLiteral("S1"));
        return true;
    }

private:
    ZAVTreeContainer *mContainer;
    ObjectSettings *mSettings;
    QString mText;
};

// One colour all over, so a test can tell pictures apart by looking at a single pixel.
QPixmap picture(const QColor &colour)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class TestZAVTreeContainer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function, and for data-driven ones
    // around each row, so every run begins with an empty container and an empty request log.
    void init();
    void cleanup();

    void parserBuildsTheContainerAndTranslatesHeaders();
    void itemsAndCells();
    void unreadableValuesKeepTheCell();
    void firstRowSuppliesDefaults();
    void subColumns();
    void picturesFromTheDownloader();
    void noDownloaderNoRequests();
    void getColumnFindsTheFieldOfALevel();
    void largeTreesKeepDistinctKeys();
    void onlyUserEditsAreUndoable();
    void undoLimitComesFromTheSettings();
    void appliedAgainReplacesTheTree_data();
    void appliedAgainReplacesTheTree();
    void hostNumbersOutOfRange_data();
    void hostNumbersOutOfRange();
    void plainAndSubColumnValuesReadAlike();
    void displayTextsFollowChanges_data();
    void displayTextsFollowChanges();

private:
    void feed(const QString &xml);
    // Rows and columns here count from 0, while R and C in the XML count from 1: the element with
    // R="1" C="2" is cell(0, 1).
    QModelIndex cell(int row, int column, const QModelIndex &parent = QModelIndex()) const
    {
        return mContainer->index(row, column, parent);
    }

    // Unlike the pointers below, the settings are not renewed between tests. What a test sets
    // stays for the later ones; init() resets only the language.
    ObjectSettings mSettings;
    // The order of these members matters on destruction, which runs backwards: the tester goes
    // before the model it watches, and the model before the downloader that signals to it.
    std::unique_ptr<FakeDownloader> mDownloader;
    std::unique_ptr<ZAVTreeContainer> mContainer;
    std::unique_ptr<QAbstractItemModelTester> mTester;
};

void TestZAVTreeContainer::init()
{
    // German is the language in which the header test expects its translated text.
    mSettings.setLanguage(QStringLiteral("DEU"));
    mDownloader.reset(new FakeDownloader);
    // The downloader is registered before the container exists, so the container finds it whether
    // it asks during construction or later.
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader.get());
    mContainer.reset(new ZAVTreeContainer);
    mContainer->setNodeName(QStringLiteral("TreeContainer"));
    // The tester listens to the model's signals and checks its consistency after each change; with
    // this mode a broken model rule fails the running test instead of only being logged.
    mTester.reset(
        new QAbstractItemModelTester(mContainer.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
}

void TestZAVTreeContainer::cleanup()
{
    // The tester goes first because it watches the container, and the container before the
    // downloader it is given pictures by.
    mTester.reset();
    mContainer.reset();
    mDownloader.reset();
    // Objects released with deleteLater() would otherwise wait for an event loop that may not run
    // between tests; this deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestZAVTreeContainer::feed(const QString &xml)
{
    Feeder feeder(mContainer.get(), &mSettings);
    QXmlSimpleReader reader;
    reader.setContentHandler(&feeder);
    QXmlInputSource source;
    source.setData(xml);
    // A failure here leaves only feed(), not the test that called it, which then runs on with
    // whatever the container received before the error.
    QVERIFY(reader.parse(&source, false));
}

void TestZAVTreeContainer::parserBuildsTheContainerAndTranslatesHeaders()
{
    // No session creator: the parser's built-in creator makes the container.
    ObjectParser parser(&mSettings);
    // The TR follows the headers that refer to it, so "#tr#1" cannot be resolved when the H
    // element is read. With German set in init(), column 2 ends up as "Gewicht (kg)". The H
    // without C lands in the first column, even though the one before it named the second.
    QVERIFY(ScreenTest::parse(parser, QStringLiteral(
        "<TreeContainer Name=\"T1\" cols=\"3\">"
        "<H C=\"2\" T=\"#tr#1 (kg)\" BC=\"yellow\"/><H T=\"Plain\"/>"
        "<TR id=\"1\" textid=\"KRT1\"><Text lang=\"ENU\">Weight</Text><Text lang=\"DEU\">Gewicht</Text></TR>"
        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"abc\" type=\"8\"/>"
        "</TreeContainer>")));
    // The caller owns the root object; the smart pointer deletes it when the test ends, also when
    // a check fails midway.
    std::unique_ptr<QObject> root(parser.getRootObject());
    auto *container = dynamic_cast<ZAVTreeContainer *>(root.get());
    QVERIFY(container);
    QCOMPARE(container->objectName(), QStringLiteral("T1"));
    QCOMPARE(container->columnCount(), 3);
    QCOMPARE(container->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Gewicht (kg)"));
    QCOMPARE(container->headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    QCOMPARE(container->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Plain"));
    QCOMPARE(container->data(container->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("abc"));
    // The container returns nothing to the host.
    QDomDocument doc;
    // An empty element to append to: success together with no child nodes shows that having
    // nothing to return does not count as an error.
    QDomElement top = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(container->appendObjectData(top, false, errors, &mSettings, QString(), nullptr));
    QVERIFY(!top.hasChildNodes());
}

void TestZAVTreeContainer::itemsAndCells()
{
    // An "I" in column 1 inserts a new item at row R under the item with id P; one in another
    // column writes into an existing row. So "child" is made first, 12.5 goes next to it, and "new
    // first", again for row 1, pushes both down to row 2.
    feed(QStringLiteral("<TreeContainer cols=\"3\">"
                        "<I R=\"1\" C=\"1\" ID=\"7\" T=\"abc\" type=\"8\" tT=\"tip\" FC=\"#ff0000\"/>"
                        "<I R=\"1\" P=\"7\" C=\"1\" ID=\"8\" T=\"child\" type=\"8\"/>"
                        "<I R=\"1\" P=\"7\" C=\"2\" ID=\"9\" T=\"12.5\" type=\"4\" d=\"2\" ec=\"1\"/>"
                        "<I R=\"2\" C=\"1\" ID=\"7\" T=\"second\" type=\"8\"/>"
                        "<I R=\"1\" P=\"7\" C=\"1\" ID=\"10\" T=\"new first\" type=\"8\"/>"
                        "<I R=\"5\" C=\"2\" ID=\"11\" T=\"nowhere\" type=\"8\"/>"
                        "<I T=\"into the previous cell\"/>"
                        "</TreeContainer>"));
    // Two top items only: the element for row 5 is in column 2 and therefore creates no row.
    QCOMPARE(mContainer->rowCount(), 2);
    const QModelIndex top = cell(0, 0);
    QCOMPARE(mContainer->data(top).toString(), QStringLiteral("abc"));
    QCOMPARE(mContainer->data(top, Qt::ToolTipRole).toString(), QStringLiteral("tip"));
    QCOMPARE(mContainer->data(top, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QCOMPARE(mContainer->data(cell(1, 0)).toString(), QStringLiteral("second"));

    // Id 7 stays with the first cell it was given: both children went below the first item.
    QCOMPARE(mContainer->rowCount(top), 2);
    QCOMPARE(mContainer->data(cell(0, 0, top)).toString(), QStringLiteral("new first"));
    QCOMPARE(mContainer->data(cell(1, 0, top)).toString(), QStringLiteral("child"));
    // The number moved down together with its row when "new first" was inserted. It is shown with
    // two decimals, as d="2" says, in the system's number format, while the edit role below
    // returns the plain number.
    QCOMPARE(mContainer->data(cell(1, 1, top)).toString(), QLocale::system().toString(12.5, 'f', 2));
    QCOMPARE(mContainer->data(cell(1, 1, top), Qt::EditRole).toDouble(), 12.5);
    QCOMPARE(mContainer->getItemParentID(cell(1, 0, top)), 7);
    QCOMPARE(mContainer->getItemParentID(top), 0);
    // A cell whose row does not exist received nothing; an "I" without id wrote into it too.
    QCOMPARE(mContainer->data(cell(1, 1)).toString(), QString());
    // The second item was also sent with id 7, but the children sent with P="7" did not go to it.
    QCOMPARE(mContainer->rowCount(cell(1, 0)), 0);
    // Header-free cells use the default flags: not editable.
    QCOMPARE(int(mContainer->flags(top)), int(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled));
}

void TestZAVTreeContainer::unreadableValuesKeepTheCell()
{
    // The texts of ten characters fed below follow this pattern; "24.12.2025" is read with it as a
    // date.
    mSettings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    // Every "I" of the first column makes a new item: later values go to the other columns.
    feed(QStringLiteral("<TreeContainer cols=\"3\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"item\" type=\"8\"/>"
                        "<I R=\"1\" C=\"2\" ID=\"2\" T=\"12:30:00\"/>"
                        "<I R=\"1\" C=\"2\" ID=\"2\" T=\"half past\"/>"
                        "<I R=\"1\" C=\"3\" ID=\"3\" T=\"24.12.2025\" type=\"16\" size=\"10\"/>"
                        "<I R=\"1\" C=\"3\" ID=\"3\" T=\"Christmas\"/>"
                        "</TreeContainer>"));
    QCOMPARE(mContainer->rowCount(), 1);
    // Without type the text is read as a time and shown as nothing.
    QCOMPARE(mContainer->data(cell(0, 1), Qt::EditRole).toTime(), QTime(12, 30));
    // "half past" is no time, so 12:30 stays as the value; the display is empty because the cell
    // has no type.
    QCOMPARE(mContainer->data(cell(0, 1)).toString(), QString());
    // In the same way "Christmas" does not replace the date. The cell shows it in ISO form and not
    // in the form it was sent in.
    QCOMPARE(mContainer->data(cell(0, 2), Qt::EditRole).toDate(), QDate(2025, 12, 24));
    QCOMPARE(mContainer->data(cell(0, 2)).toString(), QStringLiteral("2025-12-24"));
}

void TestZAVTreeContainer::firstRowSuppliesDefaults()
{
    feed(QStringLiteral("<TreeContainer cols=\"2\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"a\" type=\"8\" BC=\"blue\" fld=\"F1\"/>"
                        "<I R=\"2\" C=\"1\" ID=\"2\" T=\"b\"/>"
                        "<I R=\"3\" C=\"1\" ID=\"3\" T=\"c\" BC=\"green\"/>"
                        "</TreeContainer>"));
    // Row 2 sent no colour and takes blue from row 1; row 3 sent its own, which wins.
    QCOMPARE(mContainer->data(cell(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::blue));
    QCOMPARE(mContainer->data(cell(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(QStringLiteral("green")));
    QCOMPARE(mContainer->data(cell(1, 0), ZAVTreeContainer::FieldNameRole).toString(), QStringLiteral("F1"));
    // The type came from the first row too, so the text shows.
    QCOMPARE(mContainer->data(cell(1, 0)).toString(), QStringLiteral("b"));
    // Defaults work column by column: the first row has nothing in column 2, so there is nothing
    // to hand down, and blue does not spread sideways.
    QVERIFY(!mContainer->data(cell(1, 1), Qt::BackgroundRole).isValid());
}

void TestZAVTreeContainer::subColumns()
{
    // SubC counts from 1 and the roles from 0: an element without SubC fills sub-column 0,
    // SubC="2" fills 1 and SubC="4" fills 3.
    feed(QStringLiteral("<TreeContainer cols=\"2\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"first\" type=\"8\"/>"
                        "<I R=\"1\" C=\"1\" ID=\"1\" SubC=\"2\" T=\"second\" type=\"8\"/>"
                        "<I R=\"1\" C=\"1\" ID=\"1\" SubC=\"4\" T=\"fourth\" type=\"8\"/>"
                        "<I R=\"1\" C=\"2\" ID=\"2\" SubC=\"2\" T=\"other\" type=\"8\"/>"
                        "</TreeContainer>"));
    const QModelIndex index = cell(0, 0);
    // The selector holds the last element's sub-column.
    QCOMPARE(mContainer->data(index, ZAVTreeContainer::SubColumnRole).toInt(), 1);
    // The selector is shared by the cells: the last element, in column 2, set it to 1, so the cell
    // in column 1 shows "second" too, although its own last element was "fourth".
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("second"));
    // The count is that of sub-columns holding something, here 0, 1 and 3, and not the highest
    // number plus one.
    QCOMPARE(mContainer->data(index, ZAVTreeContainer::SubColumnCountRole).toInt(), 3);
    QCOMPARE(mContainer->data(cell(0, 1), ZAVTreeContainer::SubColumnCountRole).toInt(), 1);

    // Reading another sub-column leaves the selector alone.
    QCOMPARE(mContainer->data(index, Qt::DisplayRole, 3).toString(), QStringLiteral("fourth"));
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("second"));
    QCOMPARE(mContainer->data(cell(0, 1), Qt::DisplayRole, 0).toString(), QString());

    // Setting the selector through one cell switches the other as well: column 2 has nothing in
    // sub-column 0 and now reads empty.
    QVERIFY(mContainer->setData(index, 0, ZAVTreeContainer::SubColumnRole));
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("first"));
    QCOMPARE(mContainer->data(cell(0, 1)).toString(), QString());
}

void TestZAVTreeContainer::picturesFromTheDownloader()
{
    QCOMPARE(mContainer->getFileDownloader(), mDownloader.get());
    feed(QStringLiteral("<TreeContainer cols=\"2\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"a\" type=\"8\" fd=\"cat#=#ICON#SEP#file#=#box\"/>"
                        "<I R=\"2\" C=\"1\" ID=\"2\" T=\"b\" type=\"8\" fd=\"cat#=#ICON#SEP#file#=#box\"/>"
                        "<I R=\"2\" C=\"2\" ID=\"3\" SubC=\"2\" T=\"c\" type=\"8\" ic=\"http://host/pic.png\"/>"
                        "</TreeContainer>"));
    // The attribute fd leads to a file request, ic to a web request. The two cells with the same
    // fd each ask, so the log has the line twice; both requests carry the same id.
    QCOMPARE(mDownloader->calls,
             (QStringList{"file 1 cat#=#ICON#SEP#file#=#box S1", "file 1 cat#=#ICON#SEP#file#=#box S1",
                          QStringLiteral("web 1 http://host/pic.png S1 %1").arg(int(QNetworkRequest::PreferNetwork))}));

    mDownloader->answer(QStringLiteral("cat#=#ICON#SEP#file#=#box"), picture(Qt::red));
    // One answer has to reach both rows waiting for that id, not only the one that asked last.
    for (int row : {0, 1}) {
        const QPixmap got = mContainer->data(cell(row, 0), Qt::DecorationRole, 0).value<QPixmap>();
        QCOMPARE(got.toImage().pixelColor(0, 0), QColor(Qt::red));
    }
    // A second answer for the same id, and answers of other requesters, are not ours.
    mDownloader->answer(QStringLiteral("cat#=#ICON#SEP#file#=#box"), picture(Qt::blue));
    // An id nobody here asked for: the container has to pass over it, as one downloader can serve
    // several requesters.
    emit mDownloader->signalReceivedPixmap(QUuid::createUuid(), picture(Qt::blue));
    QCOMPARE(mContainer->data(cell(0, 0), Qt::DecorationRole, 0).value<QPixmap>().toImage().pixelColor(0, 0),
             QColor(Qt::red));

    // The picture goes into the first sub-column; what the views show stays selected.
    mDownloader->answer(QStringLiteral("http://host/pic.png"), picture(Qt::green));
    QCOMPARE(mContainer->data(cell(1, 1), ZAVTreeContainer::SubColumnRole).toInt(), 1);
    QVERIFY(!mContainer->data(cell(1, 1), Qt::DecorationRole).isValid());
    QCOMPARE(mContainer->data(cell(1, 1), Qt::DecorationRole, 0).value<QPixmap>().toImage().pixelColor(0, 0),
             QColor(Qt::green));
    // Pictures that arrive are not edits of the user, so they must not become steps that undo
    // would take back.
    QCOMPARE(mContainer->getUndoStack()->count(), 0);
}

void TestZAVTreeContainer::noDownloaderNoRequests()
{
    // The fixture's downloader still exists but is no longer registered, so its log shows whether
    // anything reached it. init() registers a new one before the next test.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    ZAVTreeContainer container;
    container.setNodeName(QStringLiteral("TreeContainer"));
    QVERIFY(!container.getFileDownloader());
    container.applyXMLAttributes(QStringLiteral("TreeContainer"), ScreenTest::attributes({{"cols", "1"}}),
                                 &mSettings, QString());
    // The fd attribute would normally start a request. Without a downloader the item is still
    // made; only the picture is missing.
    container.applyXMLAttributes(QStringLiteral("I"),
                                 ScreenTest::attributes({{"R", "1"}, {"C", "1"}, {"ID", "1"}, {"fd", "x"}}),
                                 &mSettings, QString());
    QCOMPARE(container.rowCount(), 1);
    QVERIFY(mDownloader->calls.isEmpty());
}

void TestZAVTreeContainer::getColumnFindsTheFieldOfALevel()
{
    feed(QStringLiteral("<TreeContainer cols=\"3\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"a\" type=\"8\" fmt=\"TRE01\"/>"
                        "<I R=\"1\" C=\"3\" ID=\"2\" T=\"4\" type=\"4\" fld=\"QTY\"/>"
                        "<I R=\"1\" P=\"1\" C=\"1\" ID=\"3\" T=\"b\" type=\"8\" fmt=\"TRE02\" fld=\"LOC\"/>"
                        "</TreeContainer>"));
    // The level counts from 1 for the top items, the result from 0: C="3" gives 2. The cell with
    // QTY has no fmt of its own and is found under TRE01, which the first cell of its row carries.
    QCOMPARE(mContainer->getColumn(1, QStringLiteral("QTY"), QStringLiteral("TRE01")), 2);
    QCOMPARE(mContainer->getColumn(2, QStringLiteral("LOC"), QStringLiteral("TRE02")), 0);
    // LOC with TRE02 exists, but one level further down. A field, a level or a format that does
    // not match gives -1.
    QCOMPARE(mContainer->getColumn(1, QStringLiteral("LOC"), QStringLiteral("TRE02")), -1);
    QCOMPARE(mContainer->getColumn(1, QStringLiteral("NONE"), QStringLiteral("TRE01")), -1);
    QCOMPARE(mContainer->getColumn(1, QStringLiteral("QTY"), QStringLiteral("TRE99")), -1);
}

void TestZAVTreeContainer::largeTreesKeepDistinctKeys()
{
    mTester.reset(); // checking every one of 70,000 insertions takes too long
    // Calls the container directly, without building and parsing XML for more than 70,000
    // elements.
    auto item = [&](std::initializer_list<QPair<QString, QString>> pairs) {
        mContainer->applyXMLAttributes(QStringLiteral("I"), ScreenTest::attributes(pairs), &mSettings, QString());
    };
    mContainer->applyXMLAttributes(QStringLiteral("TreeContainer"), ScreenTest::attributes({{"cols", "2"}}),
                                   &mSettings, QString());
    for (int id = 1; id <= 300; ++id)
        item({{"R", QString::number(id)}, {"C", "1"}, {"ID", QString::number(id)}});
    // Ids 1 and 257 agree in their low 8 bits.
    item({{"R", "1"}, {"P", "1"}, {"C", "1"}, {"ID", "1001"}, {"fld", "A"}, {"fmt", "FA"}});
    // 257 is 256 + 1. A key that kept just eight bits of the parent id would mix this cell up with
    // the one below item 1, and field A or B would be lost.
    item({{"R", "1"}, {"P", "257"}, {"C", "1"}, {"ID", "1257"}, {"fld", "B"}, {"fmt", "FB"}});
    // Rows 0 and 65,536 agree in their low 16 bits.
    for (int row = 1; row <= 70000; ++row)
        item({{"R", QString::number(row)}, {"P", "2"}, {"C", "1"}});
    item({{"R", "1"}, {"P", "2"}, {"C", "2"}, {"ID", "2001"}, {"fld", "X"}, {"fmt", "FX"}});
    // R="65537" is row 65,536, whose low 16 bits are 0 like those of row 0. With a key cut to 16
    // bits, Y would overwrite X in the same column.
    item({{"R", "65537"}, {"P", "2"}, {"C", "2"}, {"ID", "2002"}, {"fld", "Y"}, {"fmt", "FY"}});

    QCOMPARE(mContainer->rowCount(), 300);
    const QModelIndex second = cell(1, 0);
    QCOMPARE(mContainer->rowCount(second), 70000);
    QCOMPARE(mContainer->getColumn(2, QStringLiteral("A"), QStringLiteral("FA")), 0);
    QCOMPARE(mContainer->getColumn(2, QStringLiteral("B"), QStringLiteral("FB")), 0);
    QCOMPARE(mContainer->getColumn(2, QStringLiteral("X"), QStringLiteral("FX")), 1);
    QCOMPARE(mContainer->getColumn(2, QStringLiteral("Y"), QStringLiteral("FY")), 1);
    // Row 256 holds the item with id 257, as ids and rows were sent in step from 1 and rows count
    // from 0.
    QCOMPARE(mContainer->getItemParentID(cell(0, 0, cell(256, 0))), 257);
    QCOMPARE(mContainer->getItemParentID(cell(65536, 1, second)), 2);
    QCOMPARE(mContainer->data(cell(65536, 1, second), ZAVTreeContainer::FieldNameRole).toString(), QStringLiteral("Y"));
}

void TestZAVTreeContainer::onlyUserEditsAreUndoable()
{
    feed(QStringLiteral("<TreeContainer cols=\"2\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"first\" type=\"8\"/>"
                        "<I R=\"1\" C=\"1\" ID=\"1\" SubC=\"2\" T=\"second\" type=\"8\"/>"
                        "</TreeContainer>"));
    QUndoStack *stack = mContainer->getUndoStack();
    // The elements just read changed the model, yet left no undo steps.
    QCOMPARE(stack->count(), 0);

    const QModelIndex index = cell(0, 0);
    // The feed's last element had SubC="2", so the selector stood on the second sub-column. That
    // the plain read below returns "edited" means that writing to sub-column 0 has also selected
    // it.
    QVERIFY(mContainer->setData(index, QStringLiteral("edited"), Qt::EditRole, 0));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("edited"));
    QCOMPARE(mContainer->data(index, Qt::DisplayRole, 1).toString(), QStringLiteral("second"));

    // Undo brings back the cell's whole value, every sub-column of it.
    stack->undo();
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("first"));
    QCOMPARE(mContainer->data(index, Qt::DisplayRole, 1).toString(), QStringLiteral("second"));
    QCOMPARE(mContainer->data(index, ZAVTreeContainer::SubColumnCountRole).toInt(), 2);
    stack->redo();
    QCOMPARE(mContainer->data(index).toString(), QStringLiteral("edited"));

    // Null values are refused, the display role cannot be written.
    QVERIFY(!mContainer->setData(index, QVariant(QDate()), Qt::EditRole));
    QVERIFY(!mContainer->setData(index, QStringLiteral("x"), Qt::DisplayRole));
    // The count is still 1, the step of the first edit: refused writes add none, nor do undo and
    // redo.
    QCOMPARE(stack->count(), 1);
}

void TestZAVTreeContainer::undoLimitComesFromTheSettings()
{
    QTemporaryDir folder;
    ZAVConfig config(folder.filePath(QStringLiteral("instance_CFG.xml")));
    config.setValue(QString::fromLatin1(ZAVTreeContainer::undoLimitKey), 5);
    // The limit is looked up while the container's element is read, so the configuration has to be
    // set before feed().
    mSettings.setInstanceConfig(&config);
    feed(QStringLiteral("<TreeContainer cols=\"1\"/>"));
    // The configuration is local to this function while the settings live on for the later tests;
    // the pointer has to be taken out before it dangles.
    mSettings.setInstanceConfig(nullptr);
    QCOMPARE(mContainer->getUndoStack()->undoLimit(), 5);

    // A container that was never given an element keeps the general default.
    ZAVTreeContainer plain;
    QCOMPARE(plain.getUndoStack()->undoLimit(), ZAVBasicTreeModel::getDefaultUndoLimit());
}

// A dynamic update hands the container's element to the existing container again: the tree it
// brings replaces the one shown, columns and items alike.
void TestZAVTreeContainer::appliedAgainReplacesTheTree_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("children");

    QTest::newRow("columns, items and ids")
        << QStringLiteral("<TreeContainer Name='t' cols='2'><H C='2' T='Qty'/>"
                          "<I R='1' C='1' ID='7' T='top' type='8'/><I R='1' P='7' C='1' ID='8' T='child' type='8'/>"
                          "</TreeContainer>")
        << 2 << 1 << 1;
    // As found by fuzzing: a column count the workstation does not take, twice.
    QTest::newRow("a column count beyond the bound")
        << QStringLiteral("<SubDisplay Name='r'><TreeContainer Name='t' cols='2147483647'/></SubDisplay>") << 0 << 0
        << 0;
}

void TestZAVTreeContainer::appliedAgainReplacesTheTree()
{
    QFETCH(QString, xml);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, children);
    mContainer->setNodeName(QStringLiteral("TreeContainer"));
    // The same element twice: if the second pass added to the first instead of replacing it, rows
    // or children would come out doubled.
    feed(xml);
    feed(xml);
    QCOMPARE(mContainer->columnCount(), columns);
    QCOMPARE(mContainer->rowCount(), rows);
    // The row with the refused column count has no cells to look into, only the counts above.
    if (rows > 0) {
        // The second child went below the new item 7, not below the one the first pass made.
        QCOMPARE(mContainer->rowCount(cell(0, 0)), children);
        QCOMPARE(mContainer->data(cell(0, 0, cell(0, 0))).toString(), QStringLiteral("child"));
        QCOMPARE(mContainer->getItemParentID(cell(0, 0, cell(0, 0))), 7);
        QCOMPARE(mContainer->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Qty"));
    }

    // A later element without "cols" changes nothing of the tree.
    feed(QStringLiteral("<TreeContainer Name='t'/>"));
    QCOMPARE(mContainer->columnCount(), columns);
    QCOMPARE(mContainer->rowCount(), rows);
}

// Host rows, columns and sub-columns count from 1; numbers below, and column counts beyond any
// view, are refused (with a log line) instead of being computed with.
void TestZAVTreeContainer::hostNumbersOutOfRange_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    // As found by fuzzing.
    QTest::newRow("smallest int everywhere")
        << QStringLiteral("<TreeContainer cols='1'><H C='-2147483648' T='x'/>"
                          "<I R='-2147483648' C='-2147483648' SubC='-2147483648' T='1'/></TreeContainer>")
        << 1 << 0;
    // The index is the host's number minus 1, and subtracting 1 from the smallest int overflows,
    // which is undefined in C++. The number has to be refused before it is used.
    QTest::newRow("smallest int row") << QStringLiteral("<TreeContainer cols='1'><I R='-2147483648' C='1' ID='1' "
                                                        "T='x' type='8'/></TreeContainer>")
                                      << 1 << 0;
    QTest::newRow("row 0") << QStringLiteral("<TreeContainer cols='1'><I R='0' C='1' ID='1' T='x' type='8'/>"
                                             "</TreeContainer>")
                           << 1 << 0;
    // Row and column are fine here, yet no item appears: the sub-column is checked before the row
    // is inserted, so no half-filled item is left behind.
    QTest::newRow("smallest int sub-column")
        << QStringLiteral("<TreeContainer cols='1'><I R='1' C='1' SubC='-2147483648' ID='1' T='x' type='8'/>"
                          "</TreeContainer>")
        << 1 << 0;
    QTest::newRow("negative column count") << QStringLiteral("<TreeContainer cols='-3'/>") << 0 << 0;
    QTest::newRow("largest int column count") << QStringLiteral("<TreeContainer cols='2147483647'/>") << 0 << 0;
    // This row and the next pin the bound from both sides: 4096 columns are taken, 4097 leave the
    // container with none instead of being cut to the bound.
    QTest::newRow("a column count just beyond the bound") << QStringLiteral("<TreeContainer cols='4097'/>") << 0 << 0;
    QTest::newRow("the largest column count taken") << QStringLiteral("<TreeContainer cols='4096'/>") << 4096 << 0;
    // A row number that is too large is not an error, unlike one below 1: the item goes to the end
    // and becomes row 0 of an empty tree.
    QTest::newRow("rows beyond the end append")
        << QStringLiteral("<TreeContainer cols='1'><I R='2147483647' C='1' ID='1' T='x' type='8'/></TreeContainer>")
        << 1 << 1;
}

void TestZAVTreeContainer::hostNumbersOutOfRange()
{
    QFETCH(QString, xml);
    QFETCH(int, columns);
    QFETCH(int, rows);
    feed(xml);
    QCOMPARE(mContainer->columnCount(), columns);
    QCOMPARE(mContainer->rowCount(), rows);
    // The "x" sent for the smallest int column must not end up in the first header. Where there
    // are no columns, asking for a header gives an empty text.
    QCOMPARE(mContainer->headerData(0, Qt::Horizontal).toString(), QString());
}

// A cell keeps one sub-column's value plainly and several in a map; what the model reports, and
// what undo restores, is the same either way.
void TestZAVTreeContainer::plainAndSubColumnValuesReadAlike()
{
    feed(QStringLiteral("<TreeContainer cols='2'>"
                        "<I R='1' C='1' ID='1' T='one' type='8' BC='red'/>"
                        "<I R='1' C='2' ID='2' T='2026-01-02' type='16' size='6'/>"
                        "<I R='2' C='1' ID='3' T='two' type='8'/>"
                        "<I R='2' C='2' ID='4' T='3.5' type='4' d='1' ec='1'/>"
                        "</TreeContainer>"));
    const QModelIndex first = cell(0, 0);
    QCOMPARE(mContainer->data(first, ZAVTreeContainer::SubColumnCountRole).toInt(), 1);
    // A sub-column that was never filled reads as empty; the plain value of sub-column 0 must not
    // show through for it.
    QCOMPARE(mContainer->data(first, Qt::DisplayRole, 1).toString(), QString());
    QCOMPARE(mContainer->data(cell(0, 1)).toString(), QStringLiteral("2026-01-02"));
    QCOMPARE(mContainer->data(cell(1, 1)).toString(), QLocale::system().toString(3.5, 'f', 1));
    // The first row's colour is the default of the second.
    QCOMPARE(mContainer->data(cell(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));

    // A second sub-column turns the value into a map; the first stays as it was.
    QVERIFY(mContainer->setData(first, QStringLiteral("uno"), Qt::EditRole, 1));
    QCOMPARE(mContainer->data(first, ZAVTreeContainer::SubColumnCountRole).toInt(), 2);
    QCOMPARE(mContainer->data(first, Qt::DisplayRole, 0).toString(), QStringLiteral("one"));
    QCOMPARE(mContainer->data(first, Qt::EditRole, 1).toString(), QStringLiteral("uno"));
    // The second sub-column has no format of its own: it shows nothing.
    QCOMPARE(mContainer->data(first, Qt::DisplayRole, 1).toString(), QString());
    // A map as a value is a value of its own sub-column, not the cell's sub-columns.
    QVariantMap map;
    // The cell written below has one sub-column. If a map given as a tooltip were mistaken for the
    // cell's own map of sub-columns, it would be taken apart instead of returned whole.
    map.insert(QStringLiteral("k"), 1);
    QVERIFY(mContainer->setData(cell(1, 0), map, ZAVTreeContainer::ToolTipRole, 0));
    QCOMPARE(mContainer->data(cell(1, 0), ZAVTreeContainer::ToolTipRole, 0).toMap(), map);
    QVERIFY(!mContainer->data(cell(1, 0), ZAVTreeContainer::ToolTipRole, 1).isValid());

    // Steps are undone in reverse: the tooltip goes first, then "uno". After the second the cell
    // has one sub-column again, as it was fed.
    mContainer->getUndoStack()->undo();
    QVERIFY(!mContainer->data(cell(1, 0), ZAVTreeContainer::ToolTipRole, 0).isValid());
    mContainer->getUndoStack()->undo();
    QCOMPARE(mContainer->data(first, ZAVTreeContainer::SubColumnCountRole).toInt(), 1);
    QCOMPARE(mContainer->data(first, Qt::DisplayRole, 0).toString(), QStringLiteral("one"));
}

void TestZAVTreeContainer::displayTextsFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // Read before a row switches the locale, so the expected texts follow whatever machine the
    // test runs on; the last row names its locale itself.
    const QLocale system = QLocale::system();
    QTest::newRow("own value") << "value" << system.toString(3.5, 'f', 2);
    // The cell's own three decimals win over the two of the first row.
    QTest::newRow("own decimals") << "decimals" << system.toString(2.25, 'f', 3);
    QTest::newRow("first row's decimals") << "first decimals" << system.toString(2.25, 'f', 4);
    // The inserted row is empty and now supplies the defaults; as it has no type, the row with
    // 2.25 has none either and shows nothing.
    QTest::newRow("new first row without type") << "insert first" << QString();
    // The row with 2.25 becomes the first itself and has never had a type of its own.
    QTest::newRow("first row removed") << "remove first" << QString();
    QTest::newRow("edit undone") << "undo" << system.toString(2.25, 'f', 2);
    QTest::newRow("other system locale") << "locale" << QLocale(QStringLiteral("de_DE")).toString(2.25, 'f', 2);
}

// A cell's display text is read again after whatever it depends on changed: its value, its
// format, the first row under its parent that supplies defaults, and the system locale.
void TestZAVTreeContainer::displayTextsFollowChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    feed(QStringLiteral("<TreeContainer cols=\"1\">"
                        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"top\" type=\"8\"/>"
                        "<I R=\"1\" P=\"1\" C=\"1\" ID=\"2\" T=\"1.5\" type=\"4\" d=\"2\" ec=\"1\"/>"
                        "<I R=\"2\" P=\"1\" C=\"1\" ID=\"3\" T=\"2.25\"/>"
                        "</TreeContainer>"));
    const QModelIndex top = cell(0, 0);
    // This row was sent without type and decimals and relies on the first row under the same
    // parent.
    QModelIndex second = cell(1, 0, top);
    // This read must come before the change: only a text that has been asked for once can be kept
    // and be out of date afterwards.
    QCOMPARE(mContainer->data(second).toString(), QLocale::system().toString(2.25, 'f', 2));
    // Declared out here so that the replaced locale lasts until the final comparison and not just
    // to the end of its branch.
    std::unique_ptr<TableTest::SystemLocale> locale;
    if (change == QLatin1String("value")) {
        QVERIFY(mContainer->setData(second, 3.5, Qt::EditRole));
    } else if (change == QLatin1String("decimals")) {
        QVERIFY(mContainer->setData(second, 3, ZAVTreeContainer::DecimalsRole));
    } else if (change == QLatin1String("first decimals")) {
        QVERIFY(mContainer->setData(cell(0, 0, top), 4, ZAVTreeContainer::DecimalsRole));
    } else if (change == QLatin1String("insert first")) {
        QVERIFY(mContainer->insertRows(0, 1, top));
        // The row with 2.25 moved from 1 to 2, so the index is fetched anew; the old one would
        // point at a different row.
        second = cell(2, 0, top);
    } else if (change == QLatin1String("remove first")) {
        // The rows after a removed first row show other defaults, which the model tester takes
        // for a fault.
        mTester.reset();
        QVERIFY(mContainer->removeRows(0, 1, top));
        second = cell(0, 0, top);
    } else if (change == QLatin1String("undo")) {
        QVERIFY(mContainer->setData(second, 3.5, Qt::EditRole));
        // The edited text is read once before the undo, so that undo has a shown text to make
        // outdated.
        QCOMPARE(mContainer->data(second).toString(), QLocale::system().toString(3.5, 'f', 2));
        mContainer->getUndoStack()->undo();
    } else if (change == QLatin1String("locale")) {
        locale.reset(new TableTest::SystemLocale(QStringLiteral("de_DE")));
    }
    QCOMPARE(mContainer->data(second).toString(), expected);
}

// Not the guiless variant used for the translation test: QPixmap needs a GUI application.
QTEST_MAIN(TestZAVTreeContainer)
#include "tst_zavtreecontainer.moc"

QT_WARNING_POP
