// The loader's windows open without QtWebKit: the web library comes into the process with the
// first help page or web browser, and its views then work as before.

#include "helpdockwidget.h"
#include "webbrowser.h"
#include "webmodule.h"
#include "widgetstorage.h"
#include "wndmodfixtures.h"
#include "zavwindowtemplate.h"

#include <QFile>
#include <QLabel>
#include <QtTest>
#include "testsupport.h"

namespace {

// Whether a library whose file name contains the text is mapped into this process.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

} // namespace

class tst_WebModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowOpensWithoutWebKitAndHelpLoadsIt();
};

void tst_WebModule::initTestCase()
{
    WndModTest::silenceOffscreenNotes();
}

void tst_WebModule::windowOpensWithoutWebKitAndHelpLoadsIt()
{
    QVERIFY2(!mapped("libQt5WebKit"), "the test itself must not link WebKit");

    WndModTest::FakePlugin plugin;
    QPointer<WidgetStorage> storage = new WidgetStorage;
    storage->setWidget(new QLabel(QStringLiteral("content")));
    storage->getToolBarActions() |= WidgetStorage::WebBrowserAction;
    auto *window = new ZAVWindowTemplate(nullptr, &plugin, storage, nullptr, nullptr, Qt::WindowFlags());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QCoreApplication::processEvents();
    QVERIFY(!WndModInternal::isWebModuleLoaded());
    QVERIFY2(!mapped("libQt5WebKit"), "a window without help or browser maps WebKit");
    QVERIFY(window->getHelpDock());
    QVERIFY(!window->getHelpDock()->isVisible());

    // Showing the help dock brings the view, and with it the library.
    window->getHelpDock()->show();
    QVERIFY(WndModInternal::isWebModuleLoaded());
    QVERIFY(mapped("libQt5WebKit"));
    QVERIFY(window->getHelpDock()->getWebView());

    // A web browser window gets a working view from the same module.
    auto *browser = new WebBrowser(1, &plugin, nullptr);
    QVERIFY(browser->getWebView());
    delete browser;
    delete window;
    delete storage.data();
}

QTEST_MAIN(tst_WebModule)
#include "tst_webmodule.moc"
