// Pictures from screen XML and the full-screen viewer: scale modes, picture sizes and margins,
// answers of a fake downloader with the fallback and its log lines, the display picture cache
// over two builds of a display, readiness with "dw", pictures as bytes and images, re-scaling on
// resize, the double click; the viewer's wheel notches, zoom slots and closing keys.

#include "widgettestsupport.h"

#include "cachedfiledownloader.h"
#include "defaultcominstance.h"
#include "loopbackhttpserver.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavimagegraphicsview.h"
#include "zavimageview.h"
#include "zavpixmap.h"

#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include "testsupport.h"

// Turns off deprecation warnings from here to the end of the file. Nothing turns them on again, so
// code added below gets no such warnings either.
QT_WARNING_DISABLE_DEPRECATED

using namespace WidgetTest;

namespace {

// Stands in for the downloader of the process. It only records what was asked and hands out a new
// id per request, so a picture stays unanswered until the test emits signalReceivedPixmap with one
// of the recorded ids. This lets a test choose the moment, the order and the content of the
// answers.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    // Host file requests are listed apart from names, but both kinds put their ids into the one
    // list, so the position in ids gives the order over both kinds.
    QUuid requestFileWithFileDownloader(const RequestType &, QString request, QString) override
    {
        fileRequests << request;
        ids << QUuid::createUuid();
        return ids.last();
    }
    QUuid requestFileWithWebAccess(const RequestType &, const QString &request, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        requests << request;
        ids << QUuid::createUuid();
        return ids.last();
    }
    // Answers the newest request, so at least one must have been made before. The tests look at
    // the picture straight after this call and so rely on the signal being handled before it
    // returns. A null picture stands for one that could not be found.
    void answer(const QPixmap &picture) { emit signalReceivedPixmap(ids.last(), picture); }
    QStringList requests;
    QStringList fileRequests;
    QList<QUuid> ids;
};

// The default of 40 x 20 is twice as wide as high, so that keeping the aspect, stretching and
// expanding give different sizes for the same target.
QPixmap filled(const QColor &colour, const QSize &size = QSize(40, 20))
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// PNG keeps colours without loss, so the tests can compare a decoded pixel with the exact colour
// they filled in.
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

// Builds a display with a single picture named P. The values of dds, fmt and Name matter beyond
// the lookup: displayCacheOverTwoBuilds expects them in the cache key.
QString pictureScreen(const QString &attributes)
{
    return QStringLiteral(R"(<SubDisplay dds="DSP01" fmt="F1"><Pixmap Name="P" %1/></SubDisplay>)").arg(attributes);
}

// Size of what the label displays after scaling, as opposed to getCurrentPixmap, which holds the
// picture as taken. No picture gives an invalid QSize, which also counts as empty.
QSize shownSize(ZAVPixmap *picture)
{
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    return shown.isNull() ? QSize() : shown.size();
}

// Sends a wheel event to the middle of the widget. The delta is the angle in eighths of a degree,
// so 120 is one notch of a common mouse wheel. sendEvent returns after the event was handled, so
// the caller can check the result at once.
void wheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// QtTest runs the private slots as tests and calls init and cleanup around each of them, and
// around each data row too. Every row therefore starts with a new fake downloader and an empty
// picture cache, while the log reader and the temporary directory serve the whole run.
class TestZAVPixmap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sizes_data();
    void sizes();
    void margins_data();
    void margins();
    void hostFileWinsOverTheName();
    void fallbackOnce();
    void onlyTheLatestRequestCounts();
    void waitFlagMakesTheDisplayWait();
    void refusedNameAndNoDownloader();
    void displayCacheOverTwoBuilds();
    void noCacheOutsideADisplay();
    void bytesAndImages();
    void followsTheWidgetOnResize();
    void doubleClickOpensTheViewerOnlyWhenAllowed();
    void copyMenuPutsThePictureOnTheClipboard();
    void pictureThroughTheRealDownloader();
    void viewerWheel_data();
    void viewerWheel();
    void viewerZoomSlotsAndTools();
    void viewerCloses_data();
    void viewerCloses();

private:
    // The log grows over all tests. A test notes its length first and then looks only at the text
    // added since, otherwise lines of earlier tests would be counted too.
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    std::unique_ptr<ScreenTest::LogReader> mLog;
    // Owned by this class: made in init and deleted in cleanup. The interface holds it as the
    // downloader of the process in between.
    FakeDownloader *mDownloader = nullptr;
    QTemporaryDir mDir;
};

void TestZAVPixmap::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestZAVPixmap::cleanupTestCase()
{
    mLog.reset();
}

void TestZAVPixmap::init()
{
    mDownloader = new FakeDownloader;
    // Must be in place before a screen is parsed, because the parser already sends the requests
    // for the pictures it meets.
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    // The cache outlives the widgets, and most screens here use the same display and picture name,
    // so an entry left by one test could show up in the next.
    ZAVPixmap::clearCache();
}

void TestZAVPixmap::cleanup()
{
    // Unregistered before it is deleted, so that the process is never left with a pointer to a
    // dead downloader.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
    // Deleting a viewer deletes its own top-level children too: guarded pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows << window;
    // A failing check returns from its test at once and skips the delete at its end. Viewers left
    // open that way are removed here, so they cannot be found by the next test.
    for (const QPointer<QWidget> &window : qAsConst(windows)) {
        if (window && qobject_cast<ZAVImageView *>(window.data()))
            delete window.data();
    }
}

void TestZAVPixmap::sizes_data()
{
    // scaleSize is the size read from the attributes, shown the size on the label once the picture
    // was scaled. An invalid QSize() in shown means that nothing is visible.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("scaleSize");
    QTest::addColumn<QSize>("shown");

    // The answer is a 40 x 20 picture.
    QTest::newRow("one number scales into n x n, keeping the aspect")
        << R"(imgSize="30")" << QSize(30, 30) << QSize(30, 15);
    // The factors are 10 / 40 = 0.25 and 50 / 20 = 2.5. Keeping the aspect takes the smaller one:
    // 40 x 20 becomes 10 x 5.
    QTest::newRow("two numbers are width and height") << R"(imgSize="10#SEP#50")" << QSize(10, 50) << QSize(10, 5);
    QTest::newRow("Scale 0 stretches") << R"(imgSize="10#SEP#50" Scale="0")" << QSize(10, 50) << QSize(10, 50);
    // Expanding takes the larger factor of 2.5, so the picture becomes 100 x 50 and is wider than
    // the 10 asked for.
    QTest::newRow("Scale 2 expands") << R"(imgSize="10#SEP#50" Scale="2")" << QSize(10, 50) << QSize(100, 50);
    // The size is still read and reported as 10 x 10, it just has no effect on the picture.
    QTest::newRow("Scale -1 shows the picture unscaled") << R"(imgSize="10" Scale="-1")" << QSize(10, 10)
                                                         << QSize(40, 20);
    // A scale size of -1 x -1 means that the picture follows the widget. The test then shrinks the
    // widget to nothing, hence no visible picture.
    QTest::newRow("three parts change nothing: the widget's size")
        << R"(imgSize="1#SEP#2#SEP#3" w="1")" << QSize(-1, -1) << QSize();
    // Differs from the row above: an empty attribute sets the size to 0 x 0, whereas an unusable
    // one leaves it at -1 x -1.
    QTest::newRow("an empty size shows nothing") << R"(imgSize="")" << QSize(0, 0) << QSize();
    // The width is limited to 16384, the height of 5 stays. The smaller factor is then 5 / 20 =
    // 0.25, which gives 10 x 5.
    QTest::newRow("a size beyond the bound is cut") << R"(imgSize="99999#SEP#5")" << QSize(16384, 5)
                                                    << QSize(10, 5);
}

void TestZAVPixmap::sizes()
{
    QFETCH(QString, attributes);
    QFETCH(QSize, scaleSize);
    QFETCH(QSize, shown);

    Screen screen;
    QVERIFY(screen.parse(pictureScreen(QStringLiteral(R"(img="red.png" %1)").arg(attributes))));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    QVERIFY(picture);
    QCOMPARE(picture->getScaleSize(), scaleSize);
    // The request goes out while the screen is parsed, and only once.
    QCOMPARE(mDownloader->requests, QStringList{QStringLiteral("red.png")});
    // Only the row without a usable size gets here. The widget must be shrunk before the answer
    // comes, since its size then decides the scaling.
    if (scaleSize.width() < 0)
        picture->resize(0, 0);
    mDownloader->answer(filled(Qt::red));
    // The picture is kept as it was received, whatever the scale mode makes of it on the label.
    QCOMPARE(picture->getCurrentPixmap().size(), QSize(40, 20));
    // An expected empty result is checked with isEmpty, as both an invalid size and one with a
    // zero side are fine.
    if (shown.isValid())
        QCOMPARE(shownSize(picture), shown);
    else
        QVERIFY(shownSize(picture).isEmpty());
}

void TestZAVPixmap::margins_data()
{
    QTest::addColumn<QString>("margins");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("one number for all sides") << "3" << QList<int>{3, 3, 3, 3};
    QTest::newRow("four numbers left, top, right, bottom") << "1#SEP#2#SEP#3#SEP#4" << QList<int>{1, 2, 3, 4};
    // The expected zeros are the margins a picture has without the attribute.
    QTest::newRow("two parts with an empty one between change nothing") << "1#SEP##SEP#2" << QList<int>{0, 0, 0, 0};
}

void TestZAVPixmap::margins()
{
    QFETCH(QString, margins);
    QFETCH(QList<int>, expected);
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(QStringLiteral(R"(margins="%1")").arg(margins))));
    const QMargins m = screen.find<ZAVPixmap>(QStringLiteral("P"))->getMargins();
    // The outer parentheses keep the commas of the braces from being taken as separators of the
    // macro's arguments.
    QCOMPARE((QList<int>{m.left(), m.top(), m.right(), m.bottom()}), expected);
}

void TestZAVPixmap::hostFileWinsOverTheName()
{
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(img="a.png" fd="cat=PIC#SEP#file=a.png" imgSize="40#SEP#20")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    // Both sources are asked for, the name first. Its id is therefore the first in the list and
    // that of the host file the last.
    QCOMPARE(mDownloader->requests, QStringList{QStringLiteral("a.png")});
    QCOMPARE(mDownloader->fileRequests, QStringList{QStringLiteral("cat=PIC#SEP#file=a.png")});
    // The answer to the name comes too late: only the host file counts.
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.first(), filled(Qt::red));
    QVERIFY(picture->getCurrentPixmap().isNull());
    // answer takes the last id, which belongs to the host file.
    mDownloader->answer(filled(Qt::blue));
    QCOMPARE(picture->getCurrentPixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void TestZAVPixmap::fallbackOnce()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(img="missing.png" fimg=" spare.png ")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    // The blanks around the name in the attribute are gone, so the request and the log lines below
    // carry the bare name.
    QCOMPARE(picture->getFallbackName(), QStringLiteral("spare.png"));
    // A null picture as answer to the first request makes the widget ask for the fallback by
    // itself.
    mDownloader->answer(QPixmap());
    QCOMPARE(mDownloader->requests, (QStringList{"missing.png", "spare.png"}));
    // The fallback is missing too: shown as nothing and not asked for again.
    mDownloader->answer(QPixmap());
    QCOMPARE(mDownloader->requests.size(), 2);
    QVERIFY(shownSize(picture).isEmpty());
    // Read before the second setImage below, which uses the fallback again and would raise the
    // counts.
    const QString log = logSince(logStart);
    QCOMPARE(log.count(QStringLiteral(
                 "Requested pixmap could not be found. Trying to obtain fallback image (spare.png) instead.")),
             1);
    QCOMPARE(log.count(QStringLiteral("Fallback image (spare.png) obtained.")), 1);
    QVERIFY(log.indexOf(QStringLiteral("Requested pixmap")) < log.indexOf(QStringLiteral("Fallback image (")));

    // A new setImage may use the fallback again.
    picture->setImage(QStringLiteral("other.png"));
    mDownloader->answer(QPixmap());
    QCOMPARE(mDownloader->requests.last(), QStringLiteral("spare.png"));
    mDownloader->answer(filled(Qt::green));
    QCOMPARE(picture->getCurrentPixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
}

// The screen has no img, so parsing sends no request and ids 0 and 1 belong to the two setImage
// calls. The answer to the first one must be ignored, otherwise a slow old request could replace a
// newer picture.
void TestZAVPixmap::onlyTheLatestRequestCounts()
{
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(Scale="-1")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    picture->setImage(QStringLiteral("first.png"));
    picture->setImage(QStringLiteral("second.png"));
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.at(0), filled(Qt::red));
    QVERIFY(picture->getCurrentPixmap().isNull());
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.at(1), filled(Qt::blue));
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::blue));
}

// With dw the picture reports that it is not ready until its answer came, and the display reports
// the same as long as one of its pictures waits.
void TestZAVPixmap::waitFlagMakesTheDisplayWait()
{
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(img="a.png" dw="1")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    auto *display = dynamic_cast<ZAVCommonObject *>(screen.root.data());
    QVERIFY(!picture->readyToUse());
    QVERIFY(!display->readyToUse());
    // An empty answer ends the wait as well, otherwise a missing picture would hold up the whole
    // display.
    mDownloader->answer(QPixmap());
    QVERIFY(picture->readyToUse());
    QVERIFY(display->readyToUse());

    // The same picture without dw is ready at once, although its request is still unanswered.
    Screen noWait;
    QVERIFY(noWait.parse(pictureScreen(R"(img="a.png")")));
    QVERIFY(noWait.find<ZAVPixmap>(QStringLiteral("P"))->readyToUse());
}

void TestZAVPixmap::refusedNameAndNoDownloader()
{
    const int logStart = logSize();
    Screen screen;
    // An absolute local path is refused before any request is made. In spite of dw the picture
    // must then count as ready, because no answer will ever come.
    QVERIFY(screen.parse(pictureScreen(R"(img="/etc/passwd" dw="1")")));
    QVERIFY(mDownloader->requests.isEmpty());
    QVERIFY(screen.find<ZAVPixmap>(QStringLiteral("P"))->readyToUse());
    QCOMPARE(logSince(logStart).count(QStringLiteral("Picture refused for P")), 1);

    // Without a downloader there is nobody to answer either, so dw must not make the picture wait.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    Screen without;
    QVERIFY(without.parse(pictureScreen(R"(img="a.png" dw="1")")));
    QVERIFY(without.find<ZAVPixmap>(QStringLiteral("P"))->readyToUse());
}

void TestZAVPixmap::displayCacheOverTwoBuilds()
{
    // The parts after the session are the dds, the dds and fmt joined, and the Name from
    // pictureScreen.
    const QString key = QStringLiteral("TESTSESSION-DSP01-DSP01F1-P");
    {
        // The block ends the life of the first screen, so the second build can only get its
        // picture from the cache and not from a widget that still exists.
        Screen first;
        QVERIFY(first.parse(pictureScreen(R"(img="a.png" rdc="1" Scale="-1")")));
        auto *picture = first.find<ZAVPixmap>(QStringLiteral("P"));
        QCOMPARE(picture->getCacheKey(), key);
        // The request alone stores nothing; the entry appears with the answer.
        QVERIFY(!ZAVPixmap::isCached(key));
        mDownloader->answer(filled(Qt::red));
        QVERIFY(ZAVPixmap::isCached(key));
    }
    {
        // The second build shows the cached picture at the end of the element, before the answer.
        Screen second;
        // The same attributes give the same key, and that is how the new widget finds the picture
        // of the old one.
        QVERIFY(second.parse(pictureScreen(R"(img="a.png" rdc="1" Scale="-1")")));
        auto *picture = second.find<ZAVPixmap>(QStringLiteral("P"));
        QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::red));
        // The cached picture only fills the time until the answer, which then replaces it.
        mDownloader->answer(filled(Qt::blue));
        QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::blue));
    }
    {
        Screen third;
        // With rdcc the build drops the entry instead of showing it, so the picture stays empty
        // until an answer comes and the key is no longer cached.
        QVERIFY(third.parse(pictureScreen(R"(img="a.png" rdc="1" rdcc="1" Scale="-1")")));
        QVERIFY(third.find<ZAVPixmap>(QStringLiteral("P"))->getCurrentPixmap().isNull());
        QVERIFY(!ZAVPixmap::isCached(key));
    }
}

void TestZAVPixmap::noCacheOutsideADisplay()
{
    // Made without a parser or a display around it, so there is nothing to build a cache key from,
    // although rdc asks for caching.
    ZAVPixmap picture;
    picture.setNodeName(QStringLiteral("Pixmap"));
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("rdc"), QString(), QStringLiteral("rdc"), QStringLiteral("1"));
    picture.applyXMLAttributes(QStringLiteral("Pixmap"), attributes, nullptr, QString());
    QVERIFY(picture.getCacheKey().isEmpty());
    // The picture itself is loaded, but it must not be stored under the empty key: all pictures
    // without a display would share that one entry.
    picture.loadFromData(QString(), pngBytes(Qt::red));
    QVERIFY(!ZAVPixmap::isCached(QString()));
}

void TestZAVPixmap::bytesAndImages()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(Scale="-1" fimg="spare.png")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));

    // Decodes the bytes directly; no downloader takes part.
    picture->setImageData(QStringLiteral("good"), pngBytes(Qt::green));
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(1, 1), QColor(Qt::green));
    // Bytes that are there but cannot be decoded put a message on the label and the list of
    // readable formats into the log. The fallback is not asked for in this case, as the request
    // list further down shows.
    picture->setImageData(QStringLiteral("scan.bin"), QByteArray("no picture at all"));
    QCOMPARE(picture->text(), QStringLiteral("KRT2072"));
    QVERIFY(logSince(logStart).contains(QStringLiteral(" // Supported imageformats: (")));
    // Empty bytes are a missing picture: the fallback is asked for.
    picture->setImageData(QStringLiteral("empty"), QByteArray());
    QCOMPARE(mDownloader->requests, QStringList{QStringLiteral("spare.png")});

    // The remaining ways to set a picture follow. Each uses a colour of its own, so a check cannot
    // pass with the picture of the step before.
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    picture->slotSetImage(image);
    QCOMPARE(picture->getCurrentPixmap().toImage().pixelColor(1, 1), QColor(Qt::yellow));
    picture->slotSetPixmap(filled(Qt::cyan));
    QCOMPARE(picture->getCurrentPixmap().toImage().pixelColor(1, 1), QColor(Qt::cyan));
    picture->loadFromData(QString(), pngBytes(Qt::magenta));
    QCOMPARE(picture->getCurrentPixmap().toImage().pixelColor(1, 1), QColor(Qt::magenta));
    // The fallback request was never answered, but without dw this does not keep the picture from
    // being ready.
    QVERIFY(picture->readyToUse());
}

void TestZAVPixmap::followsTheWidgetOnResize()
{
    Screen screen;
    QVERIFY(screen.parse(pictureScreen(R"(img="a.png" margins="2")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    // The margins of 2 on each side leave 40 x 20 of 44 x 24, so the 80 x 40 picture is shown at
    // half its size.
    picture->resize(44, 24);
    mDownloader->answer(filled(Qt::red, QSize(80, 40)));
    QCOMPARE(shownSize(picture), QSize(40, 20));
    // Qt holds back the resize event of a hidden widget until it is shown, so the window must be
    // visible before the next resize can have an effect.
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Inside the margins 20 x 40 remain. The width decides with 20 / 80 = 0.25, giving 20 x 10.
    picture->resize(24, 44);
    ZAV_TRY_COMPARE(shownSize(picture), QSize(20, 10));
    // Scaling starts from the untouched picture each time, so repeated resizing does not wear it
    // down.
    QCOMPARE(picture->getCurrentPixmap().size(), QSize(80, 40));
}

void TestZAVPixmap::doubleClickOpensTheViewerOnlyWhenAllowed()
{
    for (const bool allowed : {false, true}) {
        Screen screen;
        QVERIFY(screen.parse(pictureScreen(QStringLiteral(R"(fullscreen="%1")").arg(allowed ? "1" : "0"))));
        auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
        picture->slotSetPixmap(filled(Qt::red));
        QSignalSpy doubleClicked(picture, &ZAVLabel::doubleClicked);
        QTest::mouseDClick(picture, Qt::LeftButton);
        // The widget keeps the double click to itself in both cases: the signal is not emitted
        // even when no viewer opens.
        QCOMPARE(doubleClicked.count(), 0);
        ZAVImageView *viewer = nullptr;
        // The widget does not hand out the viewer it opens, so it is looked up among the top-level
        // windows.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<ZAVImageView *>(window))
                viewer = candidate;
        }
        QCOMPARE(viewer != nullptr, allowed);
        if (viewer) {
            QVERIFY(viewer->isVisible());
            QVERIFY(viewer->isFullScreen());
            QCOMPARE(viewer->getPicture().toImage(), filled(Qt::red).toImage());
            delete viewer;
        }
    }
}

void TestZAVPixmap::copyMenuPutsThePictureOnTheClipboard()
{
    Screen screen;
    // The label shows the picture within 4 x 4, clearly different from the 30 x 10 expected on the
    // clipboard.
    QVERIFY(screen.parse(pictureScreen(R"(imgSize="4")")));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    picture->slotSetPixmap(filled(Qt::magenta, QSize(30, 10)));
    // Emptied first, so that a picture from earlier cannot satisfy the check at the end.
    QApplication::clipboard()->clear();
    QString entry;
    // createContextMenu returns only after the menu was closed. The timer is therefore set before
    // the call and fires inside the menu's own event loop, where it picks the first entry. If no
    // menu is up, entry stays empty and the comparison below fails.
    QTimer::singleShot(0, picture, [&entry]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        entry = menu->actions().value(0) ? menu->actions().first()->text() : QString();
        if (!menu->actions().isEmpty())
            menu->actions().first()->trigger();
        // Ends the menu's loop; without it the call below could wait for ever.
        menu->close();
    });
    picture->createContextMenu(QPoint(1, 1));
    QCOMPARE(entry, QStringLiteral("PGM0229"));
    // The picture as taken, not as shown.
    QCOMPARE(QApplication::clipboard()->pixmap().size(), QSize(30, 10));
}

void TestZAVPixmap::pictureThroughTheRealDownloader()
{
    // Sends the standard paths to test locations, away from the real data of the user who runs the
    // test.
    QStandardPaths::setTestModeEnabled(true);
    // Takes the fake out before the real downloader is constructed, so the answer cannot come from
    // the fake.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    LoopbackHttpServer server;
    QImage green(6, 6, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    server.setAnswer(QStringLiteral("/p/green.png"), 200, bytes);
    // Declared before the settings that get its address, so it outlives them. The same goes for
    // the objects below: the screen is destroyed first, then the downloader, then what they use.
    QHash<QString, QVariant> globals{{QStringLiteral("Version"), QStringLiteral("1.6")},
                                     {QStringLiteral("ProfileName"), QStringLiteral("TEST")}};
    ObjectSettings downloaderSettings;
    downloaderSettings.setGlobalParams(&globals);
    ZAVConfig config(mDir.filePath(QStringLiteral("Global_CFG.xml")));
    // Web access is pointed at the loopback server; its port is known only at run time.
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web")), &config));
    CachedFileDownloader downloader(&downloaderSettings);

    Screen screen;
    QVERIFY(screen.parse(pictureScreen(
        QStringLiteral(R"(img="%1/p/green.png" fimg="%1/p/none.png" dw="1" Scale="-1")").arg(server.baseUrl()))));
    auto *picture = screen.find<ZAVPixmap>(QStringLiteral("P"));
    // The request is under way, and its answer needs the event loop, which runs only in the wait
    // below.
    QVERIFY(!picture->readyToUse());
    ZAV_TRY_VERIFY(picture->readyToUse());
    // Being ready is not enough, as an empty answer ends the wait too. The colour proves that the
    // picture arrived.
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 2), QColor(Qt::green));
    // The downloader is a local object, so it must be unregistered before it goes out of scope.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
}

void TestZAVPixmap::viewerWheel_data()
{
    QTest::addColumn<int>("delta");
    // Stored as a plain int, which test data can carry without registering a type.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("scale");

    QTest::newRow("one notch forward with Control") << 120 << int(Qt::ControlModifier) << 1.1;
    QTest::newRow("one notch back with Control") << -120 << int(Qt::ControlModifier) << 0.9;
    // Two notches add up to 1 + 2 * 0.1 = 1.2; they are not multiplied to 1.1 * 1.1 = 1.21.
    QTest::newRow("two notches in one event") << 240 << int(Qt::ControlModifier) << 1.2;
    // Only whole notches count, so half a notch leaves the scale alone.
    QTest::newRow("less than a notch") << 60 << int(Qt::ControlModifier) << 1.0;
    QTest::newRow("without Control: scrolls") << 120 << int(Qt::NoModifier) << 1.0;
    QTest::newRow("Control and Shift: scrolls") << 120 << int(Qt::ControlModifier | Qt::ShiftModifier) << 1.0;
    // The sum would be 1 - 10 * 0.1 = 0, which would make the view vanish for good, since zooming
    // multiplies. The factor is held at 0.1 instead.
    QTest::newRow("ten notches back never collapse the view") << -1200 << int(Qt::ControlModifier) << 0.1;
}

void TestZAVPixmap::viewerWheel()
{
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(double, scale);
    auto *viewer = new ZAVImageView(filled(Qt::red, QSize(400, 400)));
    viewer->resize(300, 300);
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer, ZavTest::hangBoundMs()));
    ZAVImageGraphicsView *view = viewer->getView();
    QVERIFY(view->isZoomable());
    // The event goes to the viewport, because that is the widget of a scroll area that gets the
    // wheel from the mouse.
    wheel(view->viewport(), delta, Qt::KeyboardModifiers(modifiers));
    QVERIFY(qAbs(view->transform().m11() - scale) < 1e-9);
    QVERIFY(qAbs(view->transform().m22() - scale) < 1e-9);
    delete viewer;
}

void TestZAVPixmap::viewerZoomSlotsAndTools()
{
    auto *viewer = new ZAVImageView(QPixmap());
    QVERIFY(!viewer->isVisible());
    // A viewer is a window of its own that deletes itself when closed, so whoever opens it does
    // not have to keep it.
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    const QList<QAction *> tools = viewer->getToolBar()->actions();
    QCOMPARE(tools.size(), 5);
    QCOMPARE(tools.at(0)->text(), QStringLiteral("PGM3675 +"));
    QCOMPARE(tools.at(1)->text(), QStringLiteral("PGM3675 -"));
    QCOMPARE(tools.at(2)->text(), QStringLiteral("PGM3675 1"));
    QVERIFY(tools.at(3)->isSeparator());
    QCOMPARE(tools.at(4)->text(), QStringLiteral("PGM2519"));
    ZAVImageGraphicsView *view = viewer->getView();
    QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
    viewer->zoomIn();
    viewer->zoomOut();
    // Each step multiplies the scale: 1.1 * 0.9 = 0.99, so one step out does not quite undo one
    // step in.
    QVERIFY(qAbs(view->transform().m11() - 0.99) < 1e-9);
    tools.at(0)->trigger();
    // The tool does the same as the slot and goes on from the present scale: 0.99 * 1.1 = 1.089.
    QVERIFY(qAbs(view->transform().m11() - 1.089) < 1e-9);
    viewer->zoomReset();
    QCOMPARE(view->transform().m11(), 1.0);
    delete viewer;
}

void TestZAVPixmap::viewerCloses_data()
{
    // Holds a Qt key code, or 1 and 2 for the two mouse ways. No key used here has such a low
    // code.
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("F3") << int(Qt::Key_F3);
    QTest::newRow("F12") << int(Qt::Key_F12);
    QTest::newRow("the close button") << 1;
    QTest::newRow("a double click on the picture") << 2;
    QTest::newRow("another key does not close") << int(Qt::Key_A);
}

void TestZAVPixmap::viewerCloses()
{
    QFETCH(int, how);
    // The guarded pointer turns null when the viewer deletes itself, which is what the test waits
    // for at the end.
    QPointer<ZAVImageView> viewer = new ZAVImageView(filled(Qt::red));
    viewer->showViewer();
    QVERIFY(QTest::qWaitForWindowExposed(viewer, ZavTest::hangBoundMs()));
    if (how == 1)
        viewer->getToolBar()->actions().last()->trigger();
    else if (how == 2)
        QTest::mouseDClick(viewer->getView()->viewport(), Qt::LeftButton);
    else
        QTest::keyClick(viewer.data(), Qt::Key(how));
    // The opposite case: the viewer must still be there, and as it will not delete itself the test
    // does it.
    if (how == Qt::Key_A) {
        QVERIFY(viewer->isVisible());
        delete viewer.data();
        return;
    }
    // Closing only schedules the deletion, so the event loop must run before the pointer turns
    // null.
    ZAV_TRY_VERIFY(viewer.isNull());
}

// Creates the QApplication that widgets need. The moc file is included below because the class
// with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestZAVPixmap)
#include "tst_zavpixmap.moc"
