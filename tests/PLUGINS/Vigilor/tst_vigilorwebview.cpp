// The standard view of the system monitor against a loopback server: the page address, back,
// forward and reload, the automatic reload and its one timer, zoom by Ctrl and the wheel, closing;
// and the header strip of a trace page.
#include "loopbackhttpserver.h"
#include "reservedport.h"
#include "testsupport.h"
#include "vigilorfilterconf.h"
#include "vigilornavigationwidget.h"
#include "vigilorstandardwebviewinstance.h"
#include "vigilortraceheaderwidget.h"
#include "vigilorwebviewobject.h"
#include "widgetstorage.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebPage>
#include <QtTest>

#include <memory>

// Drives one web view per test through its actions, slots and signals, and compares what the
// server logged with what the page and the view report. The server lives for the whole run, while
// init() and cleanup() give each test a view of its own, so no timer or history carries over.
// Tests that load a page set the parameters first, create their signal spy next and only then
// start the load, because the outcome arrives through the event loop. The header tests do without
// the server: they fill a filter configuration and read back the labels built from it.
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

class tst_VigilorWebView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration. A slot ending in _data supplies
    // the rows for its namesake, and init() and cleanup() run around each row, not just around
    // each test function.
    void initTestCase();
    void init();
    void cleanup();
    void pageAddress();
    void backForwardReload();
    void toolPictures();
    void autoReloadKeepsOneTimer();
    void failedLoadUnchecksAutoReload();
    void ctrlWheelZoom_data();
    void ctrlWheelZoom();
    void closeReleasesTimerAndDock();
    void headerLevels_data();
    void headerLevels();
    void headerRange_data();
    void headerRange();
    void headerFilterText_data();
    void headerFilterText();

private:
    QVariantHash parameters(const QString &link, const QVariantHash &http = {}) const;
    bool loadAndWait(VigilorStandardWebViewInstance &view);

    // Shared by the tests, so its request log keeps growing; a test has to take the last line or
    // compare with a count it noted before.
    std::unique_ptr<LoopbackHttpServer> mServer;
    // Declared after the server and therefore destroyed before it.
    std::unique_ptr<VigilorStandardWebViewInstance> mView;
};

void tst_VigilorWebView::initTestCase()
{
    // Set before a test builds a QDateTime, so that local times do not depend on the zone of the
    // machine.
    qputenv("TZ", "UTC");
    // QSignalSpy stores signal arguments as QVariant, so their types must be known to the
    // meta-type system. The name in the next registration has to match the spelling in the
    // signal's signature, or the spy cannot record the pointer that closeReleasesTimerAndDock()
    // reads back.
    qRegisterMetaType<ZAVInstanceInterface::State>();
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    mServer = std::make_unique<LoopbackHttpServer>();
    // The paragraph with the id p is what pageAddress() reads back to tell that this page is
    // really displayed.
    mServer->setAnswer(QStringLiteral("/a"), 200, "<html><body><p id=\"p\">page a</p></body></html>", 0, "text/html");
    mServer->setAnswer(QStringLiteral("/b"), 200, "<html><body><p id=\"p\">page b</p></body></html>", 0, "text/html");
}

void tst_VigilorWebView::init()
{
    mView = std::make_unique<VigilorStandardWebViewInstance>();
    mView->getMainWidget()->resize(640, 480);
}

void tst_VigilorWebView::cleanup()
{
    // Does nothing after closeReleasesTimerAndDock(), which has already destroyed its view.
    mView.reset();
}

// Server address and link are handed over apart, so the view has to join them itself and add the
// entries of http as the query. The item id 12 is the one under which the tests look the view up
// again.
QVariantHash tst_VigilorWebView::parameters(const QString &link, const QVariantHash &http) const
{
    return {{QStringLiteral("name"), QStringLiteral("Status")},
            {QStringLiteral("servername"), mServer->baseUrl()},
            {QStringLiteral("link"), link},
            {QStringLiteral("httpparams"), http},
            {QStringLiteral("itemid"), 12},
            {QStringLiteral("itemtype"), 0}};
}

// The spy exists before load() so that the end of the load cannot be missed. The result only says
// that the load ended within ten seconds: a failed load also emits loadFinished and gives true.
bool tst_VigilorWebView::loadAndWait(VigilorStandardWebViewInstance &view)
{
    QSignalSpy finished(view.webView(), &QWebView::loadFinished);
    view.load();
    return finished.wait(10000);
}

void tst_VigilorWebView::pageAddress()
{
    // These values hold characters with a meaning of their own in a query. A raw & in the host,
    // for example, would cut its value to "lager 1" and start another entry.
    const QVariantHash http{{QStringLiteral("host"), QStringLiteral("lager 1&2")},
                            {QStringLiteral("q"), QStringLiteral("a+b=c")}};
    QVERIFY(mView->setParameters(parameters(QStringLiteral("/a"), http)));
    QCOMPARE(mView->getItemId(), 12);
    QCOMPARE(mView->parameters().value(QStringLiteral("itemid")).toInt(), 12);
    QSignalSpy added(mView.get(), &GUIInstanceInterface::addWidgetStorage);
    QSignalSpy finished(mView->webView(), &QWebView::loadFinished);
    mView->startInstance();
    QVERIFY(finished.wait(10000));
    QCOMPARE(added.count(), 1);
    QCOMPARE(mView->getMainWidget()->windowTitle(), QStringLiteral("Status"));
    QVERIFY(mView->getMainWidget()->property("TabbedView").toBool());
    QCOMPARE(mView->statusLabel()->text(), QStringLiteral("PGM0552"));
    const QString line = mServer->requestLines().last();
    // The second word of a request line is its target, path and query without a host. The made-up
    // host x turns it into a complete URL that QUrl can take apart.
    const QUrl requested(QStringLiteral("http://x") + line.section(QLatin1Char(' '), 1, 1));
    QCOMPARE(requested.path(), QStringLiteral("/a"));
    const QUrlQuery query(requested);
    QCOMPARE(query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded), QStringLiteral("lager 1&2"));
    QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a+b=c"));
    QCOMPARE(mView->webView()->page()->mainFrame()->findFirstElement(QStringLiteral("#p")).toPlainText(),
             QStringLiteral("page a"));

    WidgetStorage *storage = mView->getWidgetStorage();
    QCOMPARE(int(storage->getStates()), 0x20E2FE);
    QCOMPARE(storage->getToolBars().size(), 1);
    QCOMPARE(storage->getDockWidgets().size(), 1);
    QVERIFY(!storage->getToolBars().first()->toggleViewAction()->isVisible());
}

void tst_VigilorWebView::backForwardReload()
{
    mView->setParameters(parameters(QStringLiteral("/a")));
    QVERIFY(loadAndWait(*mView));
    mView->setParameters(parameters(QStringLiteral("/b")));
    QVERIFY(loadAndWait(*mView));
    QWebView *web = mView->webView();
    // One spy serves all three steps, because wait() only returns true for a signal that arrives
    // during that call. The two loads above left /a and /b in the history, with /b current.
    QSignalSpy finished(web, &QWebView::loadFinished);
    web->pageAction(QWebPage::Back)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(web->url().path(), QStringLiteral("/a"));
    web->pageAction(QWebPage::Forward)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(web->url().path(), QStringLiteral("/b"));
    // Counting requests shows that the reload really goes to the server, and does so once; the
    // address alone would look the same without a request.
    const int requests = mServer->requestLines().size();
    QCOMPARE(web->pageAction(QWebPage::Reload)->shortcut(), QKeySequence(QKeySequence::Refresh));
    web->pageAction(QWebPage::Reload)->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(mServer->requestLines().size(), requests + 1);
}

void tst_VigilorWebView::toolPictures()
{
    // Back, forward, reload and the automatic reload show their pictures.
    QWebView *web = mView->webView();
    for (QAction *action : {web->pageAction(QWebPage::Back), web->pageAction(QWebPage::Forward),
                            web->pageAction(QWebPage::Reload), mView->autoRefreshAction()})
        QVERIFY2(!action->icon().pixmap(16, 16).isNull(), qPrintable(action->text()));
}

void tst_VigilorWebView::autoReloadKeepsOneTimer()
{
    mView->setParameters(parameters(QStringLiteral("/a")));
    // A short interval, so that the timer fires well within the waits below.
    mView->intervalSpinBox()->setValue(1);
    QSignalSpy finished(mView->webView(), &QWebView::loadFinished);
    QSignalSpy fired(mView.get(), &VigilorStandardWebViewInstance::refreshTimerFired);
    // Checked while the page loads, toggled again, then the load ends: one timer only.
    mView->load();
    mView->autoRefreshAction()->setChecked(true);
    QVERIFY(!mView->intervalSpinBox()->isEnabled());
    const int first = mView->refreshTimerId();
    QVERIFY(first != 0);
    // Called directly, because setChecked(true) on an action that is already checked emits no
    // signal. The id must stay the same: a second timer would replace it and leave the first one
    // running unnoticed.
    mView->slotAutoRefreshToggled(true);
    QCOMPARE(mView->refreshTimerId(), first);
    QVERIFY(finished.wait(10000));
    // The end of the load may have started a new timer, so only its presence is checked, not its
    // id.
    QVERIFY(mView->refreshTimerId() != 0);
    const int requests = mServer->requestLines().size();
    QVERIFY(fired.wait(10000));
    // The timer fired once and is gone until the reload has ended.
    QCOMPARE(mView->refreshTimerId(), 0);
    // This is the load that the timer began; its end starts the next timer, which must not have
    // fired yet when the count is compared below.
    QVERIFY(finished.wait(10000));
    QVERIFY(mView->refreshTimerId() != 0);
    QCOMPARE(fired.count(), 1);
    QCOMPARE(mServer->requestLines().size(), requests + 1);
    mView->autoRefreshAction()->setChecked(false);
    QCOMPARE(mView->refreshTimerId(), 0);
    QVERIFY(mView->intervalSpinBox()->isEnabled());
}

void tst_VigilorWebView::failedLoadUnchecksAutoReload()
{
    // The view is pointed at this port instead of the server, so the load has to fail. The object
    // stays in scope until the load is over.
    ZavTest::ReservedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port);
    QVariantHash params = parameters(QStringLiteral("/a"));
    params.insert(QStringLiteral("servername"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    mView->setParameters(params);
    // Checked before the load, so that only the failure can uncheck it again.
    mView->autoRefreshAction()->setChecked(true);
    QSignalSpy finished(mView->webView(), &QWebView::loadFinished);
    mView->load();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!mView->autoRefreshAction()->isChecked());
    QVERIFY(mView->intervalSpinBox()->isEnabled());
    QCOMPARE(mView->refreshTimerId(), 0);
    QCOMPARE(mView->statusLabel()->text(), QStringLiteral("PGM0552"));
}

// A wheel step is 120 units and changes the factor by 0.1, so 240 units take 1.0 to 1.2, and 60
// units are too few for a change. A step that would reach a limit is dropped: 1.9 plus 0.1 would
// be 2, so 1.9 stays.
void tst_VigilorWebView::ctrlWheelZoom_data()
{
    QTest::addColumn<qreal>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<qreal>("zoom");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("one step up") << 1.0 << 120 << ctrl << 1.1;
    QTest::newRow("half a step changes nothing") << 1.0 << 60 << ctrl << 1.0;
    QTest::newRow("one step down") << 1.0 << -120 << ctrl << 0.9;
    QTest::newRow("two steps at once") << 1.0 << 240 << ctrl << 1.2;
    QTest::newRow("never reaches 2") << 1.9 << 120 << ctrl << 1.9;
    QTest::newRow("never reaches 0") << 0.1 << -120 << ctrl << 0.1;
    QTest::newRow("Ctrl+Shift scrolls") << 1.0 << 120 << int(Qt::ControlModifier | Qt::ShiftModifier) << 1.0;
    QTest::newRow("without Ctrl it scrolls") << 1.0 << 120 << int(Qt::NoModifier) << 1.0;
}

void tst_VigilorWebView::ctrlWheelZoom()
{
    QFETCH(qreal, start);
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(qreal, zoom);
    VigilorWebViewObject view;
    QCOMPARE(view.page()->settings()->fontSize(QWebSettings::DefaultFontSize), 12);
    view.setZoomFactor(start);
    // Ten steps one by one end below 2 in tenths, whatever the rounding of the sums.
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, so the new factor can be read in the next statement.
    QApplication::sendEvent(&view, &event);
    // The page keeps its zoom as a float.
    QVERIFY2(qAbs(view.zoomFactor() - zoom) < 1e-4, qPrintable(QStringLiteral("zoom %1").arg(view.zoomFactor())));
    // With Ctrl alone the event must be accepted even where the factor stays, as with half a step;
    // otherwise it would be passed on to a parent widget.
    if (modifiers == int(Qt::ControlModifier))
        QVERIFY(event.isAccepted());
}

void tst_VigilorWebView::closeReleasesTimerAndDock()
{
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    mView->setParameters(parameters(QStringLiteral("/a")));
    dock->addVigilorInstance(mView.get());
    QCOMPARE(dock->openInstance(12), mView.get());
    mView->intervalSpinBox()->setValue(999);
    // No page has been loaded here: checking the action is enough to start the timer.
    mView->autoRefreshAction()->setChecked(true);
    QVERIFY(mView->refreshTimerId() != 0);
    // QPointer becomes null when its object is deleted. The storage goes only after control
    // returns to the event loop, which is why that check waits while the others do not.
    QPointer<WidgetStorage> storage = mView->getWidgetStorage();
    QSignalSpy removed(mView.get(), &GUIInstanceInterface::removeWidgetStorage);
    QSignalSpy states(mView.get(), &ZAVInstanceInterface::changedState);
    QVERIFY(mView->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QCOMPARE(mView->refreshTimerId(), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<WidgetStorage *>(), storage.data());
    QCOMPARE(states.count(), 1);
    QVERIFY(!dock->openInstance(12));
    ZAV_TRY_VERIFY(storage.isNull());
    // Destroying a view that is already closed must not report a state again. The spy outlives its
    // sender and keeps its count.
    mView.reset();
    QCOMPARE(states.count(), 1);
    // Carries out pending deletions now, so that a dock marked for deletion would be gone before
    // the comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(VigilorNavigationWidget::getInstance() == dock);
}

// The levels are bits of one number, and the names found fill the places from the left. The value
// 2 | 32 gives Fatal and Debug in the first two places and leaves three empty. Bit 1 has no name
// of its own, so 63 has six bits set but shows five names.
void tst_VigilorWebView::headerLevels_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all levels") << 63 << QStringList{"Fatal", "Error", "Warning", "Information", "Debug"};
    QTest::newRow("fatal and debug") << (2 | 32) << QStringList{"Fatal", "Debug", "", "", ""};
    QTest::newRow("none") << 0 << QStringList{"", "", "", "", ""};
    QTest::newRow("notice alone has no pair") << 1 << QStringList{"", "", "", "", ""};
}

void tst_VigilorWebView::headerLevels()
{
    QFETCH(int, levels);
    QFETCH(QStringList, names);
    VigilorFilterConf conf;
    conf.setLogLevels(levels);
    // Created without a parent, so the pointer here is the owner.
    std::unique_ptr<VigilorTraceHeaderWidget> header(VigilorTraceHeaderWidget::createHeader(conf, nullptr));
    QCOMPARE(header->objectName(), QStringLiteral("VigilorTraceHeaderWidget"));
    for (int i = 0; i < 5; ++i) {
        auto *text = header->findChild<QLabel *>(QStringLiteral("lbIconText%1").arg(i + 1));
        auto *icon = header->findChild<QLabel *>(QStringLiteral("lbIcon%1").arg(i + 1));
        QCOMPARE(text->text(), names.at(i));
        const QPixmap shown = icon->pixmap(Qt::ReturnByValue);
        // Text and picture go together: a place has both or neither.
        QCOMPARE(shown.isNull(), names.at(i).isEmpty());
        if (!shown.isNull())
            QCOMPARE(shown.size(), QSize(32, 32));
    }
}

void tst_VigilorWebView::headerRange_data()
{
    QTest::addColumn<bool>("now");
    QTest::newRow("fixed range") << false;
    QTest::newRow("up to now") << true;
}

// Both rows set the same end. With now set, the end time is left out and a fixed text takes its
// place. The expected text is built with the system locale, so the test holds under other date
// formats too.
void tst_VigilorWebView::headerRange()
{
    QFETCH(bool, now);
    VigilorFilterConf conf;
    const QDateTime from(QDate(2026, 3, 7), QTime(8, 0));
    const QDateTime to(QDate(2026, 3, 7), QTime(17, 30));
    conf.setFrom(from);
    conf.setTo(to);
    conf.setNow(now);
    VigilorTraceHeaderWidget header(conf);
    const QLocale locale = QLocale::system();
    const QString expected = locale.toString(from, QLocale::ShortFormat) + QStringLiteral(" - ") +
                             (now ? QStringLiteral("PGM3417") : locale.toString(to, QLocale::ShortFormat));
    QCOMPARE(header.findChild<QLabel *>(QStringLiteral("lbTimerPeriod"))->text(), expected);
}

void tst_VigilorWebView::headerFilterText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty hides caption and box") << "";
    QTest::newRow("markup stays text") << "<b>Pick</b> & <i>pack</i>";
    QTest::newRow("long text") << QString(400, QLatin1Char('x'));
}

void tst_VigilorWebView::headerFilterText()
{
    QFETCH(QString, text);
    VigilorFilterConf conf;
    conf.setFilterText(text);
    VigilorTraceHeaderWidget header(conf);
    // Wide enough that the limit on the box, not a lack of room, decides its width.
    header.resize(1400, 60);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header, ZavTest::hangBoundMs()));
    auto *box = header.findChild<QLabel *>(QStringLiteral("lbFilterText"));
    auto *caption = header.findChild<QLabel *>(QStringLiteral("lblFilterTextDescription"));
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(caption->text(), QStringLiteral("Filtertext:"));
    const bool hidden = text.isEmpty();
    // An empty text is hidden through the size policy: Ignored makes the layout disregard the size
    // hint. The box is checked across and the caption downwards.
    QCOMPARE(box->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored, hidden);
    QCOMPARE(caption->sizePolicy().verticalPolicy() == QSizePolicy::Ignored, hidden);
    // The limit comes to 160 pixels, far less than 400 letters would take on one line.
    if (!hidden)
        QVERIFY(box->width() <= 150 + 2 * 3 + 4);
}

QTEST_MAIN(tst_VigilorWebView)
#include "tst_vigilorwebview.moc"
