// SVG pictures from screen XML through a fake file downloader: the requests for "Img" and "Url"
// (resolved against the web access's base URL), only the last request's answer shown, the
// "Scale" values by the drawn extent in pixels, and data that is no SVG.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "qtsvgpixmapcache.h"
#include "webaccess.h"
#include "zavfiledownloaderinterface.h"
#include "zavsvgwidget.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace WidgetTest;

namespace {

// Records each web-access request and sends nothing, so a test answers by emitting
// signalReceivedFile with a recorded id, at the moment and in the order it chooses.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    struct Request
    {
        // The enum values are kept as plain ints, which QCOMPARE can print when a comparison
        // fails.
        int type;
        QString text;
        QString session;
        int cacheLoad;
        QUuid id;
    };
    QList<Request> requests;

    // Nothing is recorded here, so a widget that asked this way would fail the tests that count
    // requests.
    QUuid requestFileWithFileDownloader(const RequestType &, QString, QString) override { return QUuid(); }
    QUuid requestFileWithWebAccess(const RequestType &type, const QString &text, const QString &session,
                                   const QNetworkRequest::CacheLoadControl &cacheLoad) override
    {
        // A fresh id for each request lets a test tell apart the answers to two requests of one
        // widget.
        const QUuid id = QUuid::createUuid();
        requests.append({int(type), text, session, int(cacheLoad), id});
        return id;
    }
    // QObject::receivers() is protected, so the count has to be taken inside the class. It counts
    // connections, not objects: one widget connected twice gives 2.
    int listeners() const { return receivers(SIGNAL(signalReceivedFile(QUuid, QByteArray))); }
};

// 100 x 50: the left half red, the right half blue.
QByteArray halvesSvg()
{
    // The two colours show cropping as well as size: if the right part is cut off, blue shrinks
    // while red stays.
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                             "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
                             "<rect x=\"50\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/></svg>");
}

QByteArray greenSvg()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>");
}

bool isRed(QRgb p)
{
    // The wide gaps between the limits drop blended edge pixels: half red and half blue is about
    // 127 in both channels and counts as neither.
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

bool isBlue(QRgb p)
{
    return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
}

bool isGreen(QRgb p)
{
    return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
}

// Red and blue pixels on the row 2 and painted pixels on the column 2.
struct Extent
{
    int red = 0;
    int blue = 0;
    int height = 0;
};

// Measures along lines two pixels from the top and left edges, so the numbers mean a size only for
// a picture that starts in the top-left corner. The height counts red pixels, which works because
// column 2 lies in the red half. grab() renders a widget that was never shown; its image is in
// device pixels, so the expected numbers hold for a device pixel ratio of 1.
Extent extentOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Extent e;
    for (int x = 0; x < image.width(); ++x) {
        e.red += isRed(image.pixel(x, 2)) ? 1 : 0;
        e.blue += isBlue(image.pixel(x, 2)) ? 1 : 0;
    }
    for (int y = 0; y < image.height(); ++y)
        e.height += isRed(image.pixel(2, y)) ? 1 : 0;
    return e;
}

// Scans the whole widget, so it finds the green picture wherever it is drawn, and 0 means that no
// trace of it is left.
int greenPixels(QWidget *widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isGreen(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestZAVSvgWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void imgRequest();
    void urlResolved_data();
    void urlResolved();
    void imgAndUrlShowOnlyTheUrl();
    void scale_data();
    void scale();
    void noSvgDrawsNothing();
    void oneConnectionPerWidget();
    void withoutDownloader();

private:
    ZAVSvgWidget *parseWidget(Screen &screen, const QString &attributes);
    // Owned by the fixture and replaced for every test function and data row, so recorded requests
    // never carry over.
    FakeDownloader *mDownloader = nullptr;
};

void TestZAVSvgWidget::initTestCase()
{
    WebAccess *web = GetDefaultComInstance()->initWebAccess(QDir::currentPath() + QStringLiteral("/cache/x"), nullptr);
    QVERIFY(web);
    // The trailing slash matters: by the usual URL rules a relative path replaces what follows the
    // last slash, so "web" stays in the resolved address.
    web->setDefaultUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/web/")));
}

void TestZAVSvgWidget::init()
{
    // Has to be installed before a screen is parsed, because the requests are already made during
    // parsing.
    mDownloader = new FakeDownloader;
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
}

void TestZAVSvgWidget::cleanup()
{
    // Deregistered before the delete, so that the process-wide pointer does not outlive the
    // object.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
}

ZAVSvgWidget *TestZAVSvgWidget::parseWidget(Screen &screen, const QString &attributes)
{
    // Returns null on failure and leaves the check to the callers, since QVERIFY uses a plain
    // return and cannot stand in a function with a result.
    if (!screen.parse(QStringLiteral("<SubDisplay><SvgWidget Name=\"P\" %1/></SubDisplay>").arg(attributes)))
        return nullptr;
    auto *widget = screen.find<ZAVSvgWidget>(QStringLiteral("P"));
    // A square widget around a 2:1 picture makes fitting, stretching and covering give different
    // extents.
    if (widget)
        widget->resize(300, 300);
    return widget;
}

void TestZAVSvgWidget::imgRequest()
{
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Img=\"  pictures/a.svg \""));
    QVERIFY(widget);
    QCOMPARE(mDownloader->requests.size(), 1);
    const FakeDownloader::Request &r = mDownloader->requests.first();
    QCOMPARE(r.type, int(ZAVFileDownloaderInterface::File)); // the bytes, not a picture
    QCOMPARE(r.text, QStringLiteral("pictures/a.svg"));
    QCOMPARE(r.session, QStringLiteral("TESTSESSION"));
    QCOMPARE(r.cacheLoad, int(QNetworkRequest::AlwaysNetwork));
    QCOMPARE(widget->requestId(), r.id);
    QCOMPARE(extentOf(widget).red, 0);

    // The checks follow without an event loop in between, so the widget has to take the answer
    // during the emit.
    emit mDownloader->signalReceivedFile(r.id, halvesSvg());
    QVERIFY(widget->picture()->isValid());
    // Fitted keeping the aspect ratio, at the top-left corner.
    const Extent e = extentOf(widget);
    // 100 x 50 fits into 300 x 300 with factor 3, giving 300 x 150: the red half is 150 wide and
    // 150 high. One pixel of tolerance covers a blended edge.
    QVERIFY(qAbs(e.red - 150) <= 1);
    QVERIFY(qAbs(e.height - 150) <= 1);
}

void TestZAVSvgWidget::urlResolved_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("requested");
    QTest::newRow("relative") << "pics/b.svg" << "http://127.0.0.1:8080/web/pics/b.svg";
    QTest::newRow("absolute") << "http://127.0.0.1:9000/x.svg" << "http://127.0.0.1:9000/x.svg";
}

void TestZAVSvgWidget::urlResolved()
{
    QFETCH(QString, url);
    QFETCH(QString, requested);
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Url=\"%1\"").arg(url));
    QVERIFY(widget);
    QCOMPARE(mDownloader->requests.size(), 1);
    QCOMPARE(mDownloader->requests.first().text, requested);
}

void TestZAVSvgWidget::imgAndUrlShowOnlyTheUrl()
{
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Url=\"pics/u.svg\" Img=\"img.svg\""));
    QVERIFY(widget);
    QCOMPARE(mDownloader->requests.size(), 2);
    // Url stands first in the XML, yet Img is requested first. The order is therefore not that of
    // the attributes, and the Url request is the last, whose id the widget keeps.
    QCOMPARE(mDownloader->requests.at(0).text, QStringLiteral("img.svg"));
    const QUuid imgId = mDownloader->requests.at(0).id;
    const QUuid urlId = mDownloader->requests.at(1).id;
    QCOMPARE(widget->requestId(), urlId);

    emit mDownloader->signalReceivedFile(urlId, greenSvg());
    QVERIFY(greenPixels(widget) > 0);
    // The Img answer coming late changes nothing.
    emit mDownloader->signalReceivedFile(imgId, halvesSvg());
    QCOMPARE(extentOf(widget).red, 0);
    QVERIFY(greenPixels(widget) > 0);
}

void TestZAVSvgWidget::scale_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("height");
    QTest::newRow("absent") << "" << 150 << 150 << 150;
    // The picture keeps its 100 x 50 pixels, so each half is 50 wide and 50 high.
    QTest::newRow("-1 own size") << "Scale=\"-1\"" << 50 << 50 << 50;
    // Both directions fill the widget independently: 300 wide with halves of 150, and 300 high.
    QTest::newRow("1 stretched") << "Scale=\"1\"" << 150 << 150 << 300;
    QTest::newRow("2 fitted") << "Scale=\"2\"" << 150 << 150 << 150;
    QTest::newRow("0 like 2") << "Scale=\"0\"" << 150 << 150 << 150;
    QTest::newRow("7 like 2") << "Scale=\"7\"" << 150 << 150 << 150;
    QTest::newRow("-3 like 2") << "Scale=\"-3\"" << 150 << 150 << 150;
    // The fraction is cut off: rounding to 3 would give the covering result 300, 0, 300.
    QTest::newRow("decimal 2.9") << "Scale=\"2.9\"" << 150 << 150 << 150;
    // Covering takes the larger factor, 300 / 50 = 6, so the picture is 600 x 300. Its red half
    // fills the widget and the blue half lies beyond the right edge.
    QTest::newRow("3 covers") << "Scale=\"3\"" << 300 << 0 << 300;
    QTest::newRow("4 covers") << "Scale=\"4\"" << 300 << 0 << 300;
    QTest::newRow("5 covers") << "Scale=\"5\"" << 300 << 0 << 300;
}

void TestZAVSvgWidget::scale()
{
    QFETCH(QString, scale);
    QFETCH(int, red);
    QFETCH(int, blue);
    QFETCH(int, height);
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Img=\"h.svg\" %1").arg(scale));
    QVERIFY(widget);
    emit mDownloader->signalReceivedFile(widget->requestId(), halvesSvg());
    const Extent e = extentOf(widget);
    QVERIFY2(qAbs(e.red - red) <= 1, qPrintable(QString::number(e.red)));
    QVERIFY2(qAbs(e.blue - blue) <= 1, qPrintable(QString::number(e.blue)));
    QVERIFY2(qAbs(e.height - height) <= 1, qPrintable(QString::number(e.height)));
}

void TestZAVSvgWidget::noSvgDrawsNothing()
{
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Img=\"g.svg\""));
    QVERIFY(widget);
    // A valid picture comes first, so that the empty widget at the end proves the old picture was
    // dropped.
    emit mDownloader->signalReceivedFile(widget->requestId(), greenSvg());
    QVERIFY(greenPixels(widget) > 0);
    widget->setImage(QStringLiteral("broken.svg"), nullptr, QString());
    // Well-formed XML without an svg root, as a server's error page might be.
    emit mDownloader->signalReceivedFile(widget->requestId(), QByteArrayLiteral("<html>not found</html>"));
    QVERIFY(!widget->picture()->isValid());
    QCOMPARE(greenPixels(widget), 0);
}

void TestZAVSvgWidget::oneConnectionPerWidget()
{
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Img=\"a.svg\" Url=\"b.svg\""));
    QVERIFY(widget);
    // The third request of this widget after the two from parsing. Connecting anew for each would
    // give 3 listeners, and one answer would be handled three times.
    widget->setImage(QStringLiteral("c.svg"), nullptr, QString());
    QCOMPARE(mDownloader->listeners(), 1);
}

void TestZAVSvgWidget::withoutDownloader()
{
    // Undoes what init() installed, before parsing makes the request. The fake itself still
    // belongs to cleanup().
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    Screen screen;
    ZAVSvgWidget *widget = parseWidget(screen, QStringLiteral("Img=\"a.svg\""));
    QVERIFY(widget);
    QVERIFY(widget->requestId().isNull());
    QVERIFY(!widget->grab().isNull());
}

QTEST_MAIN(TestZAVSvgWidget)
#include "tst_zavsvgwidget.moc"
