// The help browser: the help dock and web-browser windows showing pages from a loopback HTTP
// server started here, error pages for a host that does not exist (the reserved ".invalid"
// domain, which no resolver answers), titles, the wiki address, search and the context menu.

#include "helpdockwidget.h"
#include "webbrowser.h"
#include "widgetstorage.h"
#include "wndmodfixtures.h"
#include "zavconfig.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavwebview.h"
#include "zavwindowtemplate.h"

#include <QClipboard>
#include <QMenu>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebSettings>
#include <QtTest>

#include <memory>
#include <QLineEdit>
#include "testsupport.h"

using WndModTest::FakeInstance;
using WndModTest::FakePlugin;

namespace {

// Plain HTTP on loopback, in the test's thread; every path answers from the table, others 404.
class HelpServer : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port, so parallel runs don't collide. A constructor
    // cannot fail a test, so a failed listen only shows later, when initTestCase checks
    // isListening().
    HelpServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until nextPendingConnection() returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it and
                // answer() is not called for a destroyed socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // Sockets are children of the server, which lives as long as the test object.
                // Without this they would pile up until the end of the run.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

    // Keys are compared with the request target exactly as sent, so a query string or a trailing
    // slash makes a different page.
    QHash<QString, QByteArray> pages;
    // Paths in the order they were asked for, including those answered with 404. The list is not
    // cleared between tests.
    QStringList requested;

private:
    // Runs on every readyRead. A request may arrive in pieces, so the part read so far waits in a
    // dynamic property of the socket until the blank line that ends the headers has come. Anything
    // after the headers is ignored.
    void answer(QTcpSocket *socket)
    {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            socket->setProperty("request", request);
            return;
        }
        // The request line reads "GET /help.html HTTP/1.1", so the second word is the path.
        // value(1) gives an empty array instead of failing when there is no second word.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        requested << path;
        const bool known = pages.contains(path);
        const QByteArray body = known ? pages.value(path) : QByteArray("<html><body>missing</body></html>");
        // Content-Length counts the bytes of the body, not its characters, which is why the body
        // is kept as a QByteArray.
        socket->write("HTTP/1.1 " + QByteArray(known ? "200 OK" : "404 Not Found")
                      + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Sends what is still buffered before it closes, and the disconnected signal then deletes
        // the socket. An abort() here could cut the answer short.
        socket->disconnectFromHost();
    }
};

// The search test relies on "alpha" standing here exactly twice and "gamma" not at all, and the
// context menu test on the id "link".
const QByteArray kHelpPage = "<html><head><title>Help page</title></head>"
                             "<body><p>alpha beta alpha</p><a id=\"link\" href=\"/other.html\">other</a></body></html>";
// The page itself loads from the loopback server while its picture cannot, which separates an
// error in a part of the page from an error of the whole page.
const QByteArray kPicturePage = "<html><head><title>Picture page</title></head>"
                                "<body><p>with a picture</p><img src=\"http://nonexistent.invalid/p.png\"></body></html>";

QString plainText(ZAVWebView *view)
{
    return view->page()->mainFrame()->toPlainText();
}

} // namespace

class tst_HelpBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void helpDockShowsTheHelpPageOfTheActiveWindow();
    void unknownHostGivesAnEscapedErrorPage();
    void failedPictureKeepsThePage();
    void viewTitleWhileLoadingAndAfter();
    void browserTitleAndStatusLine();
    void wikiStartAddress_data();
    void wikiStartAddress();
    void wikiBrowserOpensTheWikiOfTheLanguage();
    void findTextWrapsForwardOnly();
    void contextMenuOutsideALinkCopiesTheAddress();

private:
    // The view stays in mWidgets and is deleted by cleanup(), so callers must not delete it.
    ZAVWebView *loadedView(int mode, const QString &path);

    HelpServer mServer;
    FakePlugin mPlugin;
    QTemporaryDir mDir;
    // Guarded pointers, because a widget may already be gone when cleanup() runs. The pointer is
    // then null, and deleting null does nothing.
    QList<QPointer<QWidget>> mWidgets;
    QList<QPointer<WidgetStorage>> mStorages;
};

void tst_HelpBrowser::initTestCase()
{
    QVERIFY(mServer.isListening());
    QVERIFY(mDir.isValid());
    WndModTest::silenceOffscreenNotes();
    // QSignalSpy can only record arguments whose type is registered with the meta-type system.
    qRegisterMetaType<WidgetStorage *>();
    mServer.pages.insert(QStringLiteral("/help.html"), kHelpPage);
    mServer.pages.insert(QStringLiteral("/picture.html"), kPicturePage);
    mServer.pages.insert(QStringLiteral("/other.html"), "<html><head><title>Other</title></head><body>o</body></html>");
    mServer.pages.insert(QStringLiteral("/wiki/enu"), "<html><head><title>Wiki</title></head><body>w</body></html>");
}

// Runs after each test, also after one that stopped at a failed check, so tests only append to the
// lists and free nothing themselves. Widgets go before the storages they were built with.
void tst_HelpBrowser::cleanup()
{
    for (const QPointer<QWidget> &widget : qAsConst(mWidgets))
        delete widget.data();
    mWidgets.clear();
    for (const QPointer<WidgetStorage> &storage : qAsConst(mStorages))
        delete storage.data();
    mStorages.clear();
    // No event loop runs between the test functions, so objects waiting in deleteLater() are
    // deleted here rather than in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A source set by a test may capture a local of that test, which no longer exists here, so it
    // must not stay installed.
    WebBrowser::setGlobalConfigSource({});
    // Deleted only after the browsers that were given mPlugin. The pointer is set to null because
    // mPlugin itself is shared by all tests.
    delete mPlugin.config;
    mPlugin.config = nullptr;
}

// Opens a page of the test server in a new view and waits until loading has ended. A timeout gives
// only a warning, since QVERIFY returns without a value and cannot be used in a function that
// returns one; the caller's own checks then fail.
ZAVWebView *tst_HelpBrowser::loadedView(int mode, const QString &path)
{
    auto *view = new ZAVWebView(mode, nullptr);
    mWidgets.append(view);
    // The spy must exist before openLocation(), or an early loadFinished would be missed and the
    // wait would run its full ten seconds.
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->openLocation(QUrl(mServer.url(path)));
    if (!finished.wait(10000))
        qWarning("page did not load");
    return view;
}

void tst_HelpBrowser::helpDockShowsTheHelpPageOfTheActiveWindow()
{
    FakeInstance instance;
    auto *storage = WndModTest::makeStorage(QStringLiteral("With help"));
    mStorages.append(storage);
    storage->setHelpUrl(QUrl(mServer.url(QStringLiteral("/help.html"))));
    // The getter returns a reference, so this adds the flag to the storage itself and keeps the
    // ones already set. It is done before the window is built from the storage.
    storage->getToolBarActions() |= WidgetStorage::HelpAction;
    auto *window = new ZAVWindowTemplate(&instance, &mPlugin, storage, nullptr, nullptr, Qt::WindowFlags());
    mWidgets.append(window);
    ZAVMdiSubWindow *subWindow = window->addSubWindow(storage, &instance);
    window->show();
    QApplication::setActiveWindow(window);
    // Activation is asynchronous, so the test waits for it before it chooses the active
    // sub-window, whose help address the dock is expected to show.
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    window->getMdiArea()->setActiveSubWindow(subWindow);

    HelpDockWidget *dock = window->getHelpDock();
    QCOMPARE(dock->objectName(), QStringLiteral("HelpDockWidet"));
    // The dock starts hidden, so its being visible after the trigger is the work of the help
    // action.
    QVERIFY(dock->isHidden());
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    QAction *help = window->findChild<QAction *>(QStringLiteral("mHelpAction"));
    QVERIFY(help);
    QCOMPARE(help->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+F1"))});
    help->trigger();
    QVERIFY(dock->isVisible());
    // The requested address is known at once, but the title only when the page has arrived, so the
    // title is polled and the address is not.
    QCOMPARE(dock->getWebView()->getRequestedUrl(), storage->getHelpUrl());
    ZAV_TRY_COMPARE(dock->getWebView()->title(), QStringLiteral("Help page"));
    // Pages run their scripts; browser plug-ins never load.
    QVERIFY(QWebSettings::globalSettings()->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!QWebSettings::globalSettings()->testAttribute(QWebSettings::PluginsEnabled));
    // Wiki mode: no location field in the dock's tool bar.
    QVERIFY(!dock->getWebView()->getLocationField()->isVisible());
}

void tst_HelpBrowser::unknownHostGivesAnEscapedErrorPage()
{
    auto *view = new ZAVWebView(1, nullptr);
    mWidgets.append(view);
    // The markup in the query is the point of the test: pasted unescaped into the error page, it
    // would become a real b element.
    const QUrl address(QStringLiteral("http://nonexistent.invalid/page?q=<b>bold</b>"));
    view->openLocation(address);
    // The name lookup fails asynchronously, so the text of the page is polled until the error page
    // has replaced it.
    ZAV_TRY_VERIFY(plainText(view).contains(QLatin1String("Error: Host not found")));
    QVERIFY2(plainText(view).contains(QStringLiteral("Server: ") + address.toString()), qPrintable(plainText(view)));
    // The address shows as text: the markup in it made no element.
    QVERIFY(view->page()->mainFrame()->findAllElements(QStringLiteral("b")).count() == 0);
    // The message must be the heading itself and not just stand somewhere in the text.
    QVERIFY(view->page()->mainFrame()->findFirstElement(QStringLiteral("h1")).toPlainText()
            == QLatin1String("Error: Host not found"));
}

void tst_HelpBrowser::failedPictureKeepsThePage()
{
    auto *view = new ZAVWebView(1, nullptr);
    mWidgets.append(view);
    // Both spies are set up before loading starts, since the error and the end of loading may come
    // in either order.
    QSignalSpy errors(view, &ZAVWebView::signalErrorMessage);
    QSignalSpy finished(view, &QWebView::loadFinished);
    view->openLocation(QUrl(mServer.url(QStringLiteral("/picture.html"))));
    QVERIFY(finished.wait(10000));
    // Looks through all messages again on each try, because the one about the picture need not be
    // the first. The lambda is called in place, so the macro sees a plain bool.
    ZAV_TRY_VERIFY([&] {
        for (const QList<QVariant> &arguments : qAsConst(errors)) {
            if (arguments.at(0).toString().startsWith(QLatin1String("Error 3:")))
                return true;
        }
        return false;
    }());
    // Gives events still queued a chance to run, so an error page that came late and replaced the
    // content would be noticed by the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(view->title(), QStringLiteral("Picture page"));
    QVERIFY(plainText(view).contains(QLatin1String("with a picture")));
    QVERIFY(!plainText(view).contains(QLatin1String("Host not found")));
}

void tst_HelpBrowser::viewTitleWhileLoadingAndAfter()
{
    ZAVWebView *view = loadedView(1, QStringLiteral("/help.html"));
    QCOMPARE(view->windowTitle(), QStringLiteral("Help page - PGM3122"));
    QCOMPARE(view->getLocationField()->text(), mServer.url(QStringLiteral("/help.html")));
    // Called by hand, since a real load passes too quickly to catch at a fixed percentage. Any
    // progress below the end brings the address back in place of the page title.
    view->setProgress(45);
    // The doubled backslash is one real backslash in the string, so the expected title ends in
    // "(45\%) - PGM3122", with two spaces before the bracket.
    QCOMPARE(view->windowTitle(), mServer.url(QStringLiteral("/help.html")) + QStringLiteral("  (45\\%) - PGM3122"));

    // After the first page every clicked link goes through the view.
    QCOMPARE(view->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
    QSignalSpy finished(view, &QWebView::loadFinished);
    // Calls the slot directly instead of simulating a click, so the test does not depend on where
    // the link is laid out.
    view->slotLinkClicked(QUrl(mServer.url(QStringLiteral("/other.html"))));
    QVERIFY(finished.wait(10000));
    QCOMPARE(view->getRequestedUrl(), QUrl(mServer.url(QStringLiteral("/other.html"))));
    QCOMPARE(view->windowTitle(), QStringLiteral("Other - PGM3122"));
}

void tst_HelpBrowser::browserTitleAndStatusLine()
{
    auto *browser = new WebBrowser(1, &mPlugin, nullptr);
    mWidgets.append(browser);
    // The storage is created first because the tool bar and menus added next are looked up in it.
    // It is kept in mStorages, as cleanup() deletes it apart from the browser.
    WidgetStorage *storage = browser->createWidgetStorage();
    mStorages.append(storage);
    browser->appendStandardToolBarActions();
    browser->createMenus();
    QCOMPARE(storage->getName(), QStringLiteral("WebBrowser-Storage"));
    QCOMPARE(storage->getWidget(), browser);
    QCOMPARE(storage->getToolBars().size(), 1);
    QCOMPARE(storage->getMenues().size(), 2);
    QCOMPARE(storage->getMenues().at(0)->objectName(), QStringLiteral("mFileMenu"));
    QVERIFY(storage->getToolBarActions().testFlag(WidgetStorage::SearchAction));
    QVERIFY(storage->getMenuActions().testFlag(WidgetStorage::LeftToRightAction));

    QSignalSpy changed(browser, &WebBrowser::changedWidgetStorage);
    // An empty title must leave the bare program title, without the " : " separator.
    browser->webViewTitleChanged(QString());
    QCOMPARE(browser->windowTitle(), QStringLiteral("PGM3122"));
    browser->webViewTitleChanged(QStringLiteral("Help page"));
    QCOMPARE(browser->windowTitle(), QStringLiteral("PGM3122 : Help page"));
    // One signal per title change, the empty title included.
    QCOMPARE(changed.count(), 2);
    // Compared as a whole number, so any other state flag set along with the title would fail too.
    QCOMPARE(int(storage->getChangedStates()), int(WidgetStorage::WindowTitle));

    // A failed picture shows in the browser's status line; a later success clears it.
    QSignalSpy finished(browser->getWebView(), &QWebView::loadFinished);
    browser->getWebView()->openLocation(QUrl(mServer.url(QStringLiteral("/picture.html"))));
    QVERIFY(finished.wait(10000));
    // The picture's error may reach the status line after loadFinished, hence the polling.
    ZAV_TRY_VERIFY(storage->getStatusBar()->currentMessage().startsWith(QLatin1String("Error 3:")));
    QVERIFY(storage->getStatusBar()->currentMessage().contains(QLatin1String("Server: http://nonexistent.invalid/p.png")));
    // This page has no picture, so nothing fails on it and the message must become empty.
    browser->getWebView()->openLocation(QUrl(mServer.url(QStringLiteral("/help.html"))));
    ZAV_TRY_COMPARE(storage->getStatusBar()->currentMessage(), QString());
}

void tst_HelpBrowser::wikiStartAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wikiUrl");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a path without slash gets one, the port and the language in lower case")
        << "http://wiki.example/help" << QString() << 8080 << " ENU " << "http://wiki.example:8080/help/enu";
    QTest::newRow("a path with slash gets no second one; port 0 keeps the path's port")
        << "http://wiki.example:81/help/" << QString() << 0 << "DEU" << "http://wiki.example:81/help/deu";
    QTest::newRow("without path the help key is used") << QString() << "http://help.example/w" << -1 << "FRA"
                                                       << "http://help.example/w/fra";
    QTest::newRow("without any address the language alone remains") << QString() << QString() << 0 << "ENU" << "/enu";
}

void tst_HelpBrowser::wikiStartAddress()
{
    QFETCH(QString, path);
    QFETCH(QString, wikiUrl);
    QFETCH(int, port);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    // Each row gets a settings file of its own, named after the row without its spaces, so no
    // value is carried over from another row. Row names must therefore not contain a slash.
    ZAVConfig config(mDir.filePath(QStringLiteral("wiki_%1.xml").arg(QTest::currentDataTag()).remove(' ')));
    // An empty column means that the key is absent, which is not the same as a key with an empty
    // value.
    if (!path.isEmpty())
        config.setValue(QStringLiteral("Server/KRTWIKI/Path"), path);
    if (!wikiUrl.isEmpty())
        config.setValue(QStringLiteral("Help/WikiUrl"), wikiUrl);
    config.setValue(QStringLiteral("Server/WikiSrvPort"), port);
    QCOMPARE(WebBrowser::wikiStartUrl(&config, language).toString(), expected);
}

void tst_HelpBrowser::wikiBrowserOpensTheWikiOfTheLanguage()
{
    ZAVConfig config(mDir.filePath(QStringLiteral("global.xml")));
    config.setValue(QStringLiteral("Server/KRTWIKI/Path"), mServer.url(QStringLiteral("/wiki")));
    // The lambda refers to the local config, so the browser has to be created while this function
    // is running. cleanup() removes the source afterwards.
    WebBrowser::setGlobalConfigSource([&config] { return &config; });
    auto *browser = new WebBrowser(0, &mPlugin, nullptr);
    mWidgets.append(browser);
    // Without a language the translator's code is empty: the wiki's folder itself.
    QCOMPARE(browser->getWebView()->getRequestedUrl(), QUrl(mServer.url(QStringLiteral("/wiki/"))));
    // Shows that the address was really fetched and not only stored. The server has no page for
    // "/wiki/", but it records the path before it answers with 404.
    ZAV_TRY_VERIFY(mServer.requested.contains(QStringLiteral("/wiki/")));

    // Internet mode starts at the plug-in's start page.
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("plugin.xml")));
    mPlugin.config->setValue(QStringLiteral("WebViewer/StartWebpage"), mServer.url(QStringLiteral("/other.html")));
    auto *internet = new WebBrowser(1, &mPlugin, nullptr);
    mWidgets.append(internet);
    QCOMPARE(internet->getWebView()->getRequestedUrl(), QUrl(mServer.url(QStringLiteral("/other.html"))));
    ZAV_TRY_COMPARE(internet->getWebView()->title(), QStringLiteral("Other"));
}

void tst_HelpBrowser::findTextWrapsForwardOnly()
{
    ZAVWebView *view = loadedView(1, QStringLiteral("/help.html"));
    QVERIFY(view->property("searchAllowed").toBool());
    bool keep = false;
    // From the first hit backwards there is nothing: the backward search does not wrap.
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    QCOMPARE(view->selectedText(), QStringLiteral("alpha"));
    QVERIFY(!view->findText(QStringLiteral("alpha"), false, keep));
    // Forwards past the last hit it wraps around to the first.
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    // With two hits on the page, three forward searches in a row must pass the end at least once,
    // wherever the first of them lands.
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    QVERIFY(view->findText(QStringLiteral("alpha"), true, keep));
    QVERIFY(!view->findText(QStringLiteral("gamma"), true, keep));
    // The flag handed to every search must still be false, also after the one that found nothing.
    QVERIFY(!keep);
}

void tst_HelpBrowser::contextMenuOutsideALinkCopiesTheAddress()
{
    ZAVWebView *view = loadedView(1, QStringLiteral("/help.html"));
    // Makes the view large enough for the point (590, 390) to lie inside it, far from the short
    // text and the link at the top.
    view->resize(600, 400);
    // The caller owns the menu. The entries taken from pageAction() are the view's own actions, so
    // they stay valid when the menu is deleted.
    std::unique_ptr<QMenu> menu(view->createContextMenu(QPoint(590, 390)));
    const QList<QAction *> actions = menu->actions();
    QVERIFY(actions.size() >= 9);
    QAction *copy = actions.first();
    // Outside a link the first entry is a different action that only borrows the text of the
    // engine's one, since that one needs a link to copy.
    QVERIFY(copy != view->pageAction(QWebPage::CopyLinkToClipboard));
    QCOMPARE(copy->text(), view->pageAction(QWebPage::CopyLinkToClipboard)->text());
    QCOMPARE(actions.at(1), view->pageAction(QWebPage::Cut));
    QVERIFY(actions.at(4)->isSeparator());
    QCOMPARE(actions.last(), view->pageAction(QWebPage::Stop));
    // Emptied first, so an address left on the clipboard from earlier cannot make the check pass.
    QApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), mServer.url(QStringLiteral("/help.html")));

    // On a link the engine's own entry comes first.
    const QRect link = view->page()->mainFrame()->findFirstElement(QStringLiteral("#link")).geometry();
    // The element's position is relative to the page. It can be used as a point in the view
    // because the short page is not scrolled.
    std::unique_ptr<QMenu> linkMenu(view->createContextMenu(link.center()));
    QCOMPARE(linkMenu->actions().first(), view->pageAction(QWebPage::CopyLinkToClipboard));
}

QTEST_MAIN(tst_HelpBrowser)
#include "tst_helpbrowser.moc"
