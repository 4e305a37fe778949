// The web view element from screen XML, against a loopback HTTP server and a loopback TLS server
// with a self-signed certificate made here: "Url" relative to the web access, titles while and
// after loading, error pages and error signals, refused addresses, "ignoreSSLError" for the
// element's own host only, search, context menu and printing into a PDF file.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "webaccess.h"
#include "zavwebview.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWebElement>
#include <QWebFrame>

#include <memory>
#include <QLineEdit>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// The tests count on this wording: "alpha" stands twice and "gamma" nowhere for findText(), "alpha
// beta" shows in refusedScheme() that the page stayed, and contextMenu() finds the link by its id.
const QByteArray kPage = "<html><head><title>Element page</title></head>"
                         "<body><p>alpha beta alpha</p><a id=\"link\" href=\"/web/other.html\">other</a></body></html>";

// Plain HTTP, or TLS with the given certificate, on loopback in the test's thread.
class PageServer : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port, so tests must build their addresses through url().
    // A constructor cannot report a failed listen, hence the isListening() check in
    // initTestCase().
    PageServer() { listen(QHostAddress::LocalHost, 0); }

    // The scheme follows tls at the moment of the call, so an address built before tls is set
    // would start with http. Passing another host name reaches the same server under a name the
    // certificate was not made for.
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        // The path goes in last, so a percent sequence inside it is not taken for a placeholder.
        return QStringLiteral("%1://%2:%3%4").arg(tls ? "https" : "http", host).arg(serverPort()).arg(path);
    }

    // Keyed by the request target just as the browser sends it, query included. Anything without
    // an entry is answered with 404.
    QHash<QString, QByteArray> pages;
    // Read anew for each connection. It turns true only once certificate and key are loaded, so
    // the TLS tests also use it as the sign that a certificate exists.
    bool tls = false;
    QSslCertificate certificate;
    QSslKey key;

protected:
    // Takes the raw descriptor because a TLS connection needs a QSslSocket, which the default
    // implementation does not create. Both kinds end up in the same answer() path, and the server
    // is parent of every socket until it deletes itself on disconnect.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *secure = new QSslSocket(this);
            secure->setSocketDescriptor(descriptor);
            // Certificate, key and verify mode have to be in place before startServerEncryption(),
            // which begins the handshake with them.
            secure->setLocalCertificate(certificate);
            secure->setPrivateKey(key);
            secure->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket = secure;
            // Errors noticed on the server's side must not end the handshake: the tests are about
            // how the web view judges the certificate.
            connect(secure, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), secure,
                    [secure] { secure->ignoreSslErrors(); });
            // From here on readyRead delivers decrypted bytes, which is why answer() needs no case
            // for TLS.
            secure->startServerEncryption();
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Gathers the request until the blank line that ends the header, since it may arrive in
    // several pieces. The part read so far waits in the socket's dynamic property "request", so
    // connections do not mix.
    void answer(QTcpSocket *socket)
    {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            socket->setProperty("request", request);
            return;
        }
        socket->setProperty("request", QByteArray());
        // The request line "GET /web/page.html HTTP/1.1" splits at the blanks into method, path
        // and version, and index 1 is the path. A line without blanks gives an empty path and so a
        // 404.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        const bool known = pages.contains(path);
        const QByteArray body = known ? pages.value(path) : QByteArray("<html><body>missing</body></html>");
        socket->write("HTTP/1.1 " + QByteArray(known ? "200 OK" : "404 Not Found")
                      + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closing waits until the written bytes are sent, so the answer is not cut off, and it
        // keeps the promise of the "Connection: close" header.
        socket->disconnectFromHost();
    }
};

// Rendered text without markup, so a tag that was taken as HTML does not show up in it.
QString plainText(ZAVWebView *view)
{
    return view->page()->mainFrame()->toPlainText();
}

// Looks through all recorded signals instead of the first, so a test does not depend on how many
// messages a load sends or in which order.
bool hasErrorStarting(const QSignalSpy &spy, const QString &start)
{
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(0).toString().startsWith(start))
            return true;
    }
    return false;
}

} // namespace

// Most tests follow one pattern: loadScreen() gives an empty view, spies are attached,
// applyXMLAttributes() starts the load, and the test waits for a signal or a text. The two
// servers, the web access and the log are set up once and shared, so counts in the log can include
// lines of earlier tests.
class TestZAVWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void elementFromScreen();
    void withoutUrlNothingLoads();
    void relativeUrlAndTitles();
    void showToolBar();
    void unknownHostGivesErrorPage();
    void errorSignalText();
    void refusedScheme_data();
    void refusedScheme();
    void ignoreSslErrorOnlyForTheElementsHost();
    void sslErrorsFailWithoutTheFlag();
    void ignoreSslErrorWithoutUrlHasNoEffect();
    void findText();
    void contextMenu();
    void printIntoPdf();

private:
    std::unique_ptr<Screen> loadScreen(const QString &attributes, ZAVWebView **view);

    // Holds the web cache, key, certificate and PDF, and removes them all when the test object is
    // destroyed.
    QTemporaryDir mDir;
    std::unique_ptr<ScreenTest::LogReader> mLog;
    PageServer mServer;
    PageServer mTlsServer;
    // The working folder belongs to the whole process, so the old one is kept here for
    // cleanupTestCase().
    QString mOldCurrent;
};

// Sets up what all tests share. A failed check here keeps Qt Test from running any test function,
// so the tests need not ask again whether the plain server listens.
void TestZAVWebView::initTestCase()
{
    QVERIFY(mDir.isValid());
    mLog.reset(new ScreenTest::LogReader);
    QVERIFY(mServer.isListening());
    mServer.pages.insert(QStringLiteral("/web/page.html"), kPage);
    mServer.pages.insert(QStringLiteral("/web/other.html"),
                         "<html><head><title>Other</title></head><body>o</body></html>");
    mOldCurrent = QDir::currentPath();
    // Files written under relative names during the run now land in the temporary folder.
    QDir::setCurrent(mDir.path());
    WebAccess *web = GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("cache/x")), nullptr);
    QVERIFY(web);
    // The slash at the end matters: "page.html" resolved against "/web/" gives "/web/page.html",
    // while against "/web" it would give "/page.html".
    web->setDefaultUrl(QUrl(mServer.url(QStringLiteral("/web/"))));

    // A self-signed certificate for 127.0.0.1, made for this run.
    QProcess openssl;
    // "-nodes" leaves the key without a pass phrase, so QSslKey can read it directly. The common
    // name is the loopback address that url() uses by default, and two days of validity outlast
    // the run.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), mDir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), mDir.filePath(QStringLiteral("cert.pem"))});
    // A missing program shows up as a failed start, a refused option as an exit code other than 0.
    // The minute leaves time for making the RSA key on a slow machine.
    if (!openssl.waitForStarted() || !openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("openssl could not make a certificate");
    QFile certFile(mDir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(mDir.filePath(QStringLiteral("key.pem")));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    mTlsServer.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    mTlsServer.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    // Data that cannot be read gives a null certificate or key and no other sign, so it is checked
    // before the server uses them.
    QVERIFY(!mTlsServer.certificate.isNull() && !mTlsServer.key.isNull());
    // Set after certificate and key, because incomingConnection() uses all three together.
    mTlsServer.tls = true;
    mTlsServer.pages.insert(QStringLiteral("/secure.html"),
                            "<html><head><title>Secure</title></head><body>secret</body></html>");
}

void TestZAVWebView::cleanupTestCase()
{
    mLog.reset();
    // Leaves the temporary folder before the destructor of mDir removes it; some systems refuse to
    // delete a folder that is still the working folder.
    QDir::setCurrent(mOldCurrent);
}

// Gives back a screen whose web view has loaded nothing yet; the caller then starts the load with
// applyXMLAttributes(). Keep the returned screen as long as the view is in use, as its settings
// are handed to that call. After a failed parse *view is null, which the callers catch with
// QVERIFY(view).
std::unique_ptr<Screen> TestZAVWebView::loadScreen(const QString &attributes, ZAVWebView **view)
{
    auto screen = std::make_unique<Screen>();
    // The spy must exist before the element loads: parse the element without "Url" first.
    if (!screen->parse(QStringLiteral(R"(<SubDisplay><WebView Name="W"/></SubDisplay>)"))) {
        *view = nullptr;
        return screen;
    }
    *view = screen->find<ZAVWebView>(QStringLiteral("W"));
    return screen;
}

// Checks what the view takes from the parser and its defaults, all before any address is set.
void TestZAVWebView::elementFromScreen()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><WebView Name="W"/></SubDisplay>)"));
    auto *view = screen.find<ZAVWebView>(QStringLiteral("W"));
    QVERIFY(view);
    QCOMPARE(view->getMode(), 1);
    QVERIFY(view->isScreenElement());
    QCOMPARE(view->getSessionID(), QStringLiteral("TESTSESSION"));
    QCOMPARE(view->parentWidget(), screen.rootWidget());
    QVERIFY(view->property("searchAllowed").toBool());
    QCOMPARE(view->sizeHint(), QSize(800, 600));
    // isVisibleTo() tells whether the tool bar would show along with the view. isVisible() would
    // be false here in any case, because the screen itself is never shown.
    QVERIFY(!view->getToolBar()->isVisibleTo(view));
    QVERIFY(view->page()->settings()->globalSettings()->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!view->page()->settings()->globalSettings()->testAttribute(QWebSettings::PluginsEnabled));
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // The view takes part in collecting return data but adds nothing: the call succeeds, so it
    // does not hold up the display, and the node stays empty.
    QVERIFY(view->appendObjectData(node, true, errors, nullptr, QString(), view));
    QVERIFY(!node.hasChildNodes());
}

void TestZAVWebView::withoutUrlNothingLoads()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><WebView Name="W"/></SubDisplay>)"));
    auto *view = screen.find<ZAVWebView>(QStringLiteral("W"));
    QVERIFY(view);
    QVERIFY(view->getRequestedUrl().isEmpty());
    // With no address and no progress the title keeps its fixed parts: an empty address, two
    // blanks, the percentage 0 and the program name. The backslash before the percent sign belongs
    // to the title.
    QCOMPARE(view->windowTitle(), QStringLiteral("  (0\\%) - PGM3122"));
}

// Follows one load from the relative name to the final title, collecting the titles shown on the
// way.
void TestZAVWebView::relativeUrlAndTitles()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QStringList loadingTitles;
    // Progress 100 is left out, because the page's own title may have replaced the address by
    // then.
    connect(view, &QWebView::loadProgress, view, [&loadingTitles, view](int progress) {
        if (progress < 100)
            loadingTitles << view->windowTitle();
    });
    QSignalSpy finished(view, &QWebView::loadFinished);
    // The blanks around the name are part of the test: they have to be cut off before the name is
    // resolved against the default address.
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", " page.html "}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    const QString address = mServer.url(QStringLiteral("/web/page.html"));
    // The requested address is known as soon as the attributes are applied, before the server has
    // answered.
    QCOMPARE(view->getRequestedUrl(), QUrl(address));
    QVERIFY(finished.wait(10000));
    QVERIFY(finished.first().first().toBool());
    QVERIFY(!loadingTitles.isEmpty());
    // While loading, the title is the full address, two blanks and the percentage, as in "(10\%) -
    // PGM3122"; afterwards the page title stands there without a percentage.
    QVERIFY2(loadingTitles.first().startsWith(address + QStringLiteral("  (")), qPrintable(loadingTitles.first()));
    QVERIFY(loadingTitles.first().endsWith(QStringLiteral("\\%) - PGM3122")));
    QCOMPARE(view->windowTitle(), QStringLiteral("Element page - PGM3122"));
    QCOMPARE(view->getLocationField()->text(), address);
}

void TestZAVWebView::showToolBar()
{
    Screen screen;
    // Two views in one display with opposite values show that the attribute acts on its own
    // element only.
    QVERIFY(screen.parse(R"(<SubDisplay><WebView Name="W" showToolBar="1"/><WebView Name="V" showToolBar="0"/>)"
                         R"(</SubDisplay>)"));
    QVERIFY(screen.find<ZAVWebView>(QStringLiteral("W"))->getToolBar()->isVisibleTo(screen.find<ZAVWebView>("W")));
    QVERIFY(!screen.find<ZAVWebView>(QStringLiteral("V"))->getToolBar()->isVisibleTo(screen.find<ZAVWebView>("V")));
    // A host window's own view keeps its tool bar.
    ZAVWebView hostView(1, nullptr);
    QVERIFY(hostView.getToolBar()->isVisibleTo(&hostView));
}

void TestZAVWebView::unknownHostGivesErrorPage()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    // The top-level name "invalid" is reserved and never assigned to a host, so the lookup has to
    // fail. The query carries markup on purpose, for the element count at the end.
    view->applyXMLAttributes(QStringLiteral("WebView"),
                             ScreenTest::attributes({{"Url", "http://nonexistent.invalid/a?b=<i>x</i>"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    // The error text is polled for, since it only appears after the failed lookup.
    ZAV_TRY_VERIFY(plainText(view).contains(QLatin1String("Error: Host not found")));
    QVERIFY(plainText(view).contains(QLatin1String("Server: http://nonexistent.invalid/a?b=")));
    // The address is shown on the error page as text. Had its markup been taken over as HTML, the
    // frame would contain an "i" element.
    QCOMPARE(view->page()->mainFrame()->findAllElements(QStringLiteral("i")).count(), 0);
}

void TestZAVWebView::errorSignalText()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy errors(view, &ZAVWebView::signalErrorMessage);
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", "missing.html"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(finished.wait(10000));
    const QString address = mServer.url(QStringLiteral("/web/missing.html"));
    // 203 is Qt's number for content not found, which the server's 404 leads to. The check polls,
    // so the message may also come after loadFinished.
    ZAV_TRY_VERIFY(hasErrorStarting(errors, QStringLiteral("Error 203: ")));
    // Other messages may be in the list too; only those with this number have to end with the full
    // address.
    for (const QList<QVariant> &arguments : qAsConst(errors)) {
        const QString text = arguments.at(0).toString();
        if (text.startsWith(QLatin1String("Error 203: ")))
            QVERIFY2(text.endsWith(QStringLiteral(".  Server: ") + address), qPrintable(text));
    }
}

// None of these is a web address. The last two need no server, as their content is in the address
// itself.
void TestZAVWebView::refusedScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << "ftp://127.0.0.1/x";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("data") << "data:text/html,<p>x</p>";
}

// Loads a good page first, so that a refusal is visible as that page staying in place, then tries
// the same address on four different ways in.
void TestZAVWebView::refusedScheme()
{
    QFETCH(QString, address);
    // Earlier rows have already logged refusals, so only the growth from this count is compared.
    const int refusedBefore = mLog->count(QStringLiteral("ZAVWebView"), QStringLiteral("Address refused"));
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", "page.html"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(finished.wait(10000));
    const QUrl page(mServer.url(QStringLiteral("/web/page.html")));

    // From the host, the location field and a link: the page stays.
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", address}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QCOMPARE(view->getRequestedUrl(), page);
    // The same steps as a user typing an address. After the refusal the field shows the loaded
    // page again, not the rejected text.
    view->getLocationField()->setText(address);
    view->changeLocation();
    QCOMPARE(view->getRequestedUrl(), page);
    QCOMPARE(view->getLocationField()->text(), page.toString());
    view->slotLinkClicked(QUrl(address));
    QCOMPARE(view->getRequestedUrl(), page);
    // Asked of the page itself (a frame or a script): refused too.
    view->page()->mainFrame()->load(QUrl(address));
    QCoreApplication::processEvents();
    QCOMPARE(view->title(), QStringLiteral("Element page"));
    QVERIFY(plainText(view).contains(QLatin1String("alpha beta")));
    // Host, location field and link make three refusals. The direct load on the frame may add its
    // own, hence at least three and not exactly three.
    QVERIFY(mLog->count(QStringLiteral("ZAVWebView"), QStringLiteral("Address refused")) >= refusedBefore + 3);
}

// Three loads from one server: accepted under the element's host, refused under another name,
// accepted again under the first.
void TestZAVWebView::ignoreSslErrorOnlyForTheElementsHost()
{
    if (!mTlsServer.tls)
        QSKIP("no certificate");
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebView::loadFinished);
    QSignalSpy errors(view, &ZAVWebView::signalErrorMessage);
    // Address and flag arrive in one call, so the flag can be tied to the host of that address.
    view->applyXMLAttributes(QStringLiteral("WebView"),
                             ScreenTest::attributes({{"Url", mTlsServer.url(QStringLiteral("/secure.html"))},
                                                     {"ignoreSSLError", "1"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(view->getIgnoreSslErrors());
    QVERIFY(finished.wait(20000));
    QCOMPARE(view->title(), QStringLiteral("Secure"));
    QVERIFY(plainText(view).contains(QLatin1String("secret")));

    // The same server under another host name: the certificate error stands.
    finished.clear();
    errors.clear();
    // Same server, port and certificate, only the host name differs, so the refusal can only come
    // from the name.
    view->slotLinkClicked(QUrl(mTlsServer.url(QStringLiteral("/secure.html"), QStringLiteral("localhost"))));
    // 6 is Qt's number for a failed TLS handshake.
    ZAV_TRY_VERIFY(hasErrorStarting(errors, QStringLiteral("Error 6: ")));

    // Loaded again from the element's host: still accepted, logged once.
    finished.clear();
    // The refused load in between must not have taken away the permission for the element's own
    // host.
    view->slotLinkClicked(QUrl(mTlsServer.url(QStringLiteral("/secure.html"))));
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.last().first().toBool());
    const QString place = QStringLiteral("127.0.0.1:%1").arg(mTlsServer.serverPort());
    // Two loads were accepted, yet one line is expected: the message is written once per host and
    // port. The port in the text keeps other servers out of the count.
    QCOMPARE(mLog->count(QStringLiteral("ZAVWebView"), QStringLiteral("Certificate errors ignored for ") + place), 1);
    QCOMPARE(mLog->count(QStringLiteral("ZAVWebView"), QStringLiteral("ignored for localhost")), 0);
}

// The counterpart without the flag: the same certificate ends the load, and the page's content
// never reaches the view.
void TestZAVWebView::sslErrorsFailWithoutTheFlag()
{
    if (!mTlsServer.tls)
        QSKIP("no certificate");
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy errors(view, &ZAVWebView::signalErrorMessage);
    view->applyXMLAttributes(QStringLiteral("WebView"),
                             ScreenTest::attributes({{"Url", mTlsServer.url(QStringLiteral("/secure.html"))}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    ZAV_TRY_VERIFY(hasErrorStarting(errors, QStringLiteral("Error 6: ")));
    QVERIFY(!plainText(view).contains(QLatin1String("secret")));
}

// Without an address there is no host the permission could apply to, so the flag stays off even
// though the attribute says 1.
void TestZAVWebView::ignoreSslErrorWithoutUrlHasNoEffect()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><WebView Name="W" ignoreSSLError="1"/></SubDisplay>)"));
    QVERIFY(!screen.find<ZAVWebView>(QStringLiteral("W"))->getIgnoreSslErrors());
}

void TestZAVWebView::findText()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", "page.html"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(finished.wait(10000));
    bool keep = false;
    // The page holds the word twice, so the search can succeed a second time and also in the other
    // direction. A word that is missing gives false.
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    // Trimmed because the selection may take a neighbouring blank along.
    QCOMPARE(view->selectedText().trimmed(), QStringLiteral("alpha"));
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    QVERIFY(view->findText(QStringLiteral("alpha"), false, keep));
    QVERIFY(!view->findText(QStringLiteral("gamma"), true, keep));
    view->cleanUpSearchResults();
}

void TestZAVWebView::contextMenu()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebView::loadFinished);
    // A fixed size puts the point (590, 390) near the lower right corner, away from the text and
    // the link, so the first menu is the one for empty page area.
    view->resize(600, 400);
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", "page.html"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(finished.wait(10000));
    // The caller owns the menu, hence the unique_ptr. The entries taken from the page's actions
    // belong to the view and outlive it.
    std::unique_ptr<QMenu> menu(view->createContextMenu(QPoint(590, 390)));
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 9);
    QCOMPARE(actions.at(1), view->pageAction(QWebPage::Cut));
    QVERIFY(actions.at(4)->isSeparator());
    QCOMPARE(actions.last(), view->pageAction(QWebPage::Stop));
    // Emptied first, so text left from before cannot pass for the copied address.
    QApplication::clipboard()->clear();
    actions.first()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), mServer.url(QStringLiteral("/web/page.html")));
    // The element's rectangle is in page coordinates. They match the view's here, because the
    // short page is not scrolled.
    const QRect link = view->page()->mainFrame()->findFirstElement(QStringLiteral("#link")).geometry();
    std::unique_ptr<QMenu> linkMenu(view->createContextMenu(link.center()));
    QCOMPARE(linkMenu->actions().first(), view->pageAction(QWebPage::CopyLinkToClipboard));
}

// Prints a loaded page to a file and looks at the result from outside, by size and file signature.
void TestZAVWebView::printIntoPdf()
{
    ZAVWebView *view = nullptr;
    auto screen = loadScreen(QString(), &view);
    QVERIFY(view);
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->applyXMLAttributes(QStringLiteral("WebView"), ScreenTest::attributes({{"Url", "page.html"}}),
                             &screen->settings, QStringLiteral("TESTSESSION"));
    QVERIFY(finished.wait(10000));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = mDir.filePath(QStringLiteral("page.pdf"));
    printer.setOutputFileName(pdf);
    view->printPreview(&printer);
    // A call without a printer must return quietly. It comes before the file is read, so the
    // checks below also show that the finished PDF was left alone.
    view->printPreview(nullptr);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.size() > 500);
    QVERIFY(file.read(4) == "%PDF");
}

// Supplies the QApplication the widgets need. The servers live in the same thread as the tests, so
// they answer only while an event loop runs, as in QSignalSpy::wait().
QTEST_MAIN(TestZAVWebView)
#include "tst_zavwebview.moc"
