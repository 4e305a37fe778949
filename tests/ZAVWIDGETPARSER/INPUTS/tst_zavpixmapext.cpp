// The zoomable picture from screen XML: the fit of a 400 x 400 picture into 200 x 100 per scale
// mode by the view or by the pixels, zoom and reset, the tool bar and the menu by attributes, the
// double click, a new request that resets the view, unreadable bytes, and a picture from the
// loopback web server through the real downloader.

#include "widgettestsupport.h"

#include "cachedfiledownloader.h"
#include "defaultcominstance.h"
#include "loopbackhttpserver.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavimagegraphicsview.h"
#include "zavimageview.h"
#include "zavpixmapext.h"

#include <QBuffer>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Records requests by name and leaves them open until the test calls answer. Host files play no
// part in these tests: such a request gets a null id and is not noted.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    QUuid requestFileWithFileDownloader(const RequestType &, QString, QString) override { return QUuid(); }
    QUuid requestFileWithWebAccess(const RequestType &, const QString &request, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        requests << request;
        ids << QUuid::createUuid();
        return ids.last();
    }
    // Answers the newest request, so a screen must have been parsed before. The tests count on the
    // picture being in place when this returns.
    void answer(const QPixmap &picture) { emit signalReceivedPixmap(ids.last(), picture); }
    QStringList requests;
    QList<QUuid> ids;
};

// A square put into the area of 200 x 100 needs two different factors, so the scale modes can be
// told apart.
QPixmap square(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::darkGreen);
    return pixmap;
}

// The img is part of each screen built here, so parsing always sends one request, even if a test
// gives the picture in another way.
QString extScreen(const QString &attributes)
{
    return QStringLiteral(R"(<SubDisplay dds="D" fmt="F"><PixmapExt Name="X" img="p.png" %1/></SubDisplay>)")
        .arg(attributes);
}

// Counts only visible viewers, as a closed one can still exist until its deletion has been carried
// out.
int countViewers()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<ZAVImageView *>(window) && window->isVisible())
            ++count;
    }
    return count;
}

void closeViewers()
{
    // Deleting a viewer deletes its own top-level children too: guarded pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows << window;
    for (const QPointer<QWidget> &window : qAsConst(windows)) {
        if (window && qobject_cast<ZAVImageView *>(window.data()))
            delete window.data();
    }
}

} // namespace

// Each test, and each data row, gets its own fake downloader and an empty cache from init. The
// tests follow one path: a screen is parsed, its request is answered, and then the picture as
// taken, the picture in the view and the transform of the view are compared.
class TestZAVPixmapExt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fit_data();
    void fit();
    void toolBarAndMenu_data();
    void toolBarAndMenu();
    void doubleClick_data();
    void doubleClick();
    void newRequestResetsTheView();
    void unreadableBytesAreLogged();
    void pictureThroughTheRealDownloader();

private:
    // The log is shared by all tests, so a test remembers its length and later reads only what was
    // added.
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    std::unique_ptr<ScreenTest::LogReader> mLog;
    FakeDownloader *mDownloader = nullptr;
};

void TestZAVPixmapExt::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestZAVPixmapExt::cleanupTestCase()
{
    mLog.reset();
}

void TestZAVPixmapExt::init()
{
    mDownloader = new FakeDownloader;
    // Comes before any parsing, as the request for p.png is sent while the screen is built.
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    ZAVPixmapExt::clearCache();
}

void TestZAVPixmapExt::cleanup()
{
    // The double click test leaves its viewers open on purpose, and a failed check can do so too.
    // They are gone before the downloader is taken away.
    closeViewers();
    // The registration ends before the object does, so no dangling pointer stays behind.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
}

void TestZAVPixmapExt::fit_data()
{
    QTest::addColumn<QString>("attributes");
    // sx and sy are the factors of the view, itemSize is the size of the picture that lies in it.
    // Scaling by the view leaves the picture at 400 x 400; scaling by the pixels leaves the
    // factors at 1.
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<QSize>("itemSize");

    // The factors are 200 / 400 = 0.5 and 100 / 400 = 0.25. Keeping the aspect uses 0.25 for both
    // directions.
    QTest::newRow("mode 1 keeps the aspect: the smaller factor")
        << R"(imgSize="200#SEP#100")" << 0.25 << 0.25 << QSize(400, 400);
    QTest::newRow("mode 2 expands: the larger factor") << R"(imgSize="200#SEP#100" Scale="2")" << 0.5 << 0.5
                                                       << QSize(400, 400);
    // Each direction takes its own factor, so the square is shown twice as wide as high.
    QTest::newRow("mode 0 stretches") << R"(imgSize="200#SEP#100" Scale="0")" << 0.5 << 0.25 << QSize(400, 400);
    // The same fit done on the pixels: 400 * 0.25 = 100 for each side, and the view has nothing
    // left to scale.
    QTest::newRow("pixels scaled in mode 1") << R"(imgSize="200#SEP#100" ScaleImageInPreview="1")" << 1.0 << 1.0
                                             << QSize(100, 100);
    QTest::newRow("pixels scaled in mode 0") << R"(imgSize="200#SEP#100" ScaleImageInPreview="1" Scale="0")" << 1.0
                                             << 1.0 << QSize(200, 100);
    QTest::newRow("no size: the picture as it is") << "" << 1.0 << 1.0 << QSize(400, 400);
    // The factors become 0 while the picture itself stays whole.
    QTest::newRow("size 0: nothing visible") << R"(imgSize="0")" << 0.0 << 0.0 << QSize(400, 400);
}

void TestZAVPixmapExt::fit()
{
    QFETCH(QString, attributes);
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(QSize, itemSize);

    Screen screen;
    QVERIFY(screen.parse(extScreen(attributes)));
    auto *picture = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    QVERIFY(picture);
    QCOMPARE(mDownloader->requests, QStringList{QStringLiteral("p.png")});
    mDownloader->answer(square(400));
    // getShownPixmap is what lies in the view and may be scaled, getCurrentPixmap below is always
    // the picture as received.
    QCOMPARE(picture->getShownPixmap().size(), itemSize);
    QCOMPARE(picture->getCurrentPixmap().size(), QSize(400, 400));
    // Kept as a copy, because the zoom below changes the transform of the view.
    const QTransform shown = picture->getView()->transform();
    QCOMPARE(shown.m11(), sx);
    QCOMPARE(shown.m22(), sy);
    // The zoom multiplies the fitted scale, for mode 1 from 0.25 to 0.275. In the row with size 0
    // it stays 0.
    picture->zoomIn();
    QVERIFY(qAbs(picture->getView()->transform().m11() - sx * 1.1) < 1e-9);
    // Reset leads back to the fit and not to a scale of 1.
    picture->zoomReset();
    QCOMPARE(picture->getView()->transform(), shown);
}

void TestZAVPixmapExt::toolBarAndMenu_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("toolBar");
    // The first three actions are for zooming, the fourth is for the full screen.
    QTest::addColumn<QList<bool>>("actionsVisible");
    QTest::addColumn<int>("menuEntries");
    QTest::addColumn<bool>("zoomable");

    QTest::newRow("nothing: only the view and the copy entry")
        << "" << false << QList<bool>{false, false, false, false} << 1 << false;
    // The attribute toolbar decides on the bar only; the actions in it depend on zoomable and
    // fullscreen.
    QTest::newRow("toolbar alone: a bar with hidden actions")
        << R"(toolbar="1")" << true << QList<bool>{false, false, false, false} << 1 << false;
    // Both "true" and "1" switch an attribute on. Zooming adds four entries to the one for
    // copying, which makes five.
    QTest::newRow("zoomable: three zoom actions in bar and menu")
        << R"(toolbar="true" zoomable="1")" << true << QList<bool>{true, true, true, false} << 5 << true;
    QTest::newRow("fullscreen: its action and menu entry")
        << R"(fullscreen="1")" << false << QList<bool>{false, false, false, true} << 3 << false;
    // One entry for copying, four for zooming and two for the full screen make seven.
    QTest::newRow("everything") << R"(toolbar="1" zoomable="1" fullscreen="1")" << true
                                << QList<bool>{true, true, true, true} << 7 << true;
}

void TestZAVPixmapExt::toolBarAndMenu()
{
    QFETCH(QString, attributes);
    QFETCH(bool, toolBar);
    QFETCH(QList<bool>, actionsVisible);
    QFETCH(int, menuEntries);
    QFETCH(bool, zoomable);

    Screen screen;
    QVERIFY(screen.parse(extScreen(attributes)));
    auto *picture = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    // The screen is never shown here, so isVisible would be false in any case. isVisibleTo tells
    // whether the bar would appear together with the picture.
    QCOMPARE(picture->getToolBar()->isVisibleTo(picture), toolBar);
    QList<bool> visible;
    for (QAction *action : picture->getToolActions())
        visible << action->isVisible();
    QCOMPARE(visible, actionsVisible);
    QCOMPARE(picture->getView()->isZoomable(), zoomable);
    // The caller owns the menu that was built. It is only inspected and never opened, so nothing
    // blocks.
    std::unique_ptr<QMenu> menu(picture->buildContextMenu());
    QCOMPARE(menu->actions().size(), menuEntries);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("PGM0229"));
}

void TestZAVPixmapExt::doubleClick_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("viewers");
    QTest::newRow("fullscreen true opens a viewer per double click") << R"(fullscreen="1")" << 2;
    QTest::newRow("fullscreen false opens none") << R"(fullscreen="0")" << 0;
    QTest::newRow("no fullscreen opens none") << "" << 0;
}

void TestZAVPixmapExt::doubleClick()
{
    QFETCH(QString, attributes);
    QFETCH(int, viewers);
    Screen screen;
    QVERIFY(screen.parse(extScreen(attributes)));
    auto *picture = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    mDownloader->answer(square(40));
    // The click goes to the viewport, the part of the view that receives the mouse.
    QTest::mouseDClick(picture->getView()->viewport(), Qt::LeftButton);
    // The second double click must open another viewer and not reuse the first, hence the 2 in the
    // data.
    QTest::mouseDClick(picture->getView()->viewport(), Qt::LeftButton);
    QCOMPARE(countViewers(), viewers);
}

// Two steps bring the scale from 0.25 to 0.25 * 1.1 * 1.1 = 0.3025. setImage must drop this zoom
// at once: the check runs while the request for next.png is still unanswered.
void TestZAVPixmapExt::newRequestResetsTheView()
{
    Screen screen;
    QVERIFY(screen.parse(extScreen(R"(imgSize="200#SEP#100" zoomable="1")")));
    auto *picture = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    mDownloader->answer(square(400));
    picture->zoomIn();
    picture->zoomIn();
    picture->setImage(QStringLiteral("next.png"));
    QCOMPARE(picture->getView()->transform().m11(), 0.25);
}

void TestZAVPixmapExt::unreadableBytesAreLogged()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(extScreen(QString())));
    auto *picture = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    // Gives the widget a valid picture first, so that the test can tell whether the unreadable
    // bytes replace it.
    picture->slotSetPixmap(square(10));
    picture->setImageData(QStringLiteral("scan.bin"), QByteArray("not a picture"));
    // The old picture stays when the new bytes cannot be decoded; the failure shows only in the
    // log.
    QCOMPARE(picture->getCurrentPixmap().size(), QSize(10, 10));
    QVERIFY(logSince(logStart).contains(QStringLiteral("KRT2072 // Supported imageformats: (")));
}

void TestZAVPixmapExt::pictureThroughTheRealDownloader()
{
    // The fake is taken out first, so that only the real downloader can deliver the picture.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    // Keeps files the downloader may store under the standard paths out of the user's own
    // directories.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LoopbackHttpServer server;
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.setAnswer(QStringLiteral("/p/square.png"), 200, bytes);
    // The settings get only the address of this table, so it is declared before them and outlives
    // them.
    QHash<QString, QVariant> globals{{QStringLiteral("Version"), QStringLiteral("1.6")},
                                     {QStringLiteral("ProfileName"), QStringLiteral("TEST")}};
    ObjectSettings downloaderSettings;
    downloaderSettings.setGlobalParams(&globals);
    ZAVConfig config(dir.filePath(QStringLiteral("Global_CFG.xml")));
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    // The server's port is known only once it runs, so the configuration is filled in here and not
    // read from a file.
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(dir.filePath(QStringLiteral("web")), &config));
    // Declared after the settings, configuration and server it works with and before the screen,
    // so it is destroyed after the screen and before the others.
    CachedFileDownloader downloader(&downloaderSettings);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay dds="D" fmt="F"><PixmapExt Name="X" img="%1/p/square.png" )"
                       R"(imgSize="200#SEP#100"/></SubDisplay>)")
            .arg(server.baseUrl())));
    auto *ext = screen.find<ZAVPixmapExt>(QStringLiteral("X"));
    QVERIFY(ext);
    // The element has no dw, so it would count as ready at once. The test therefore waits for the
    // picture itself, and the wait runs the event loop that the transfer needs.
    ZAV_TRY_COMPARE(ext->getCurrentPixmap().size(), QSize(400, 400));
    // The same fit as for any other answer: the smaller factor of 200 x 100.
    QCOMPARE(ext->getView()->transform().m11(), 0.25);
    QCOMPARE(ext->getView()->transform().m22(), 0.25);
    QCOMPARE(ext->getCurrentPixmap().toImage().pixelColor(5, 5), QColor(Qt::darkGreen));
    // The downloader ends with this function, so its registration must end before. If a check
    // fails earlier, cleanup does this.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
}

QTEST_MAIN(TestZAVPixmapExt)
#include "tst_zavpixmapext.moc"
