// The trace view against a loopback monitoring server that pages a log table per time window:
// parameters, the first load, the next windows and their merge in both orders, failures, the
// refresh tool bar, the filter dialog, decoding, and the block scan of new rows.
#include "loopbackhttpserver.h"
#include "testsupport.h"
#include "vigilordialogs.h"
#include "vigilornavigationwidget.h"
#include "vigilorwebtraceinstance.h"
#include "vigilorwebviewobject.h"
#include "widgetstorage.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QRegExp>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <memory>
#include <QLayout>

// Drives a VigilorWebTraceInstance with TracePages behind a local HTTP server and a fake clock in
// place of the real time. init() builds fresh pages, clock and trace for each run, while the
// server lives for the whole suite. A typical test adds entries, calls open() to set parameters,
// starts a load or fetch, and lets waitForReply() run the event loop until replyHandled comes. It
// then checks the rows in the web view, the status label or the recorded queries. Moving the clock
// forward between fetches opens the next time window. The decoding and block scan tests call
// static functions and need no page.
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

namespace {

// Resolution is one second, so two entries within the same second cannot be told apart by a
// window's ends.
const QString kStamp = QStringLiteral("yyyyMMdd_hhmmss");

struct Entry
{
    QDateTime time;
    QString text;
};

// The trace pages of the server: the entries of [from, to], both ends included, in "sort" order.
class TracePages
{
public:
    // Entries may be added in any order, also between two requests, because answer() filters and
    // sorts them anew for each page.
    void add(const QDateTime &time, const QString &text)
    {
        QMutexLocker lock(&mMutex);
        mEntries.append({time, text});
    }
    void setFailing(bool failing)
    {
        QMutexLocker lock(&mMutex);
        mFailing = failing;
    }
    void setStalled(bool stalled)
    {
        QMutexLocker lock(&mMutex);
        mStalled = stalled;
    }
    void setCharset(const QByteArray &charset)
    {
        QMutexLocker lock(&mMutex);
        mCharset = charset;
    }
    // Returns a copy made under the lock, so the caller can walk through it while further requests
    // are recorded.
    QList<QUrlQuery> requests() const
    {
        QMutexLocker lock(&mMutex);
        return mRequests;
    }
    // Fills the output arguments and returns true when it has a reply, or returns false to leave
    // the request to the server's own answer table. The lock is held throughout, so entries and
    // flags cannot change while a page is being built.
    bool answer(const QString &target, int *status, QByteArray *body, QByteArray *type)
    {
        QMutexLocker lock(&mMutex);
        const QUrl url(QStringLiteral("http://x") + target);
        if (url.path() != QLatin1String("/trace"))
            return false;
        const QUrlQuery query(url);
        // Recorded before the stalled and failing checks, so tests can also count requests that
        // get no page. fetchSkippedWhileOneRuns relies on this to see that the stalled request has
        // arrived.
        mRequests.append(query);
        if (mStalled)
            return false;  // the table answers "/trace" never
        if (mFailing) {
            *status = 500;
            *body = "broken";
            return true;
        }
        const QDateTime from = QDateTime::fromString(query.queryItemValue(QStringLiteral("from")), kStamp);
        const QDateTime to = QDateTime::fromString(query.queryItemValue(QStringLiteral("to")), kStamp);
        QList<Entry> rows;
        for (const Entry &entry : mEntries) {
            // An entry exactly on a boundary belongs to both neighbouring windows: one at 10:00:00
            // is sent for 09:00 to 10:00 and again for 10:00 to 10:30. The merge tests depend on
            // this overlap.
            if (entry.time >= from && entry.time <= to)
                rows.append(entry);
        }
        // Only the time is compared and std::sort is not stable, so entries of the same second
        // have no guaranteed order. Tests should compare their times or count their texts, not
        // expect a sequence among them.
        std::sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) { return a.time < b.time; });
        if (query.queryItemValue(QStringLiteral("sort")) == QLatin1String("desc"))
            std::reverse(rows.begin(), rows.end());
        // The heading row uses th cells only, which is how rowTimes() and the block scan tell it
        // from data rows. It is sent even when the window holds no entries.
        QString page = QStringLiteral("<html><body><table><TBODY><tr><th>Date</th><th>Time</th><th>Text</th></tr>");
        for (const Entry &row : rows)
            page += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                        .arg(row.time.toString(QStringLiteral("dd.MM.yyyy")), row.time.toString(QStringLiteral("HH:mm:ss")),
                             row.text);
        page += QStringLiteral("</TBODY></table></body></html>");
        *status = 200;
        // Without a charset the page goes out as Latin-1 and the header names none. With any
        // charset set the bytes are UTF-8, whatever the name says, so a test that wants readable
        // text has to set UTF-8.
        if (mCharset.isEmpty()) {
            *body = page.toLatin1();
            *type = "text/html";
        } else {
            *body = page.toUtf8();
            *type = "text/html; charset=" + mCharset;
        }
        return true;
    }

private:
    // Mutable because requests() is const and still has to take the lock.
    mutable QMutex mMutex;
    QList<Entry> mEntries;
    QList<QUrlQuery> mRequests;
    QByteArray mCharset;
    bool mFailing = false;
    bool mStalled = false;
};

// A time on the one fixed day that the fake clock, the entries and the expected stamps share, so
// results do not depend on the day of the run.
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 3, 7), QTime(h, m, s));
}

} // namespace

class tst_VigilorTrace : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function, or
    // around each data row where a matching _data slot exists.
    void initTestCase();
    void init();
    void cleanup();
    void toolPictures();
    void parameters_data();
    void parameters();
    void firstLoadIntoThePage();
    void nextWindowStartsAtPreviousEnd();
    void mergeAscending();
    void mergeDescending();
    void replyWithoutRows();
    void followsTheEndOnlyFromTheEnd();
    void fetchSkippedWhileOneRuns();
    void failedReplyPausesAutoRefresh();
    void autoRefreshFetchesByTimer();
    void filterDialogReloads();
    void refreshToolBarOnlyInNowMode();
    void closeAbortsAndReleases();
    void decoding_data();
    void decoding();
    void pageInDeclaredCharset();
    void blockScanMatchesExpression_data();
    void blockScanMatchesExpression();

private:
    // Only sets the parameters; the caller starts the request. The window ends at 10:00, which is
    // also where init() puts the fake clock.
    void open(const QString &sort, bool now, const QDateTime &from = at(9, 0));
    // The spy exists only from this call on, so call it right after starting a request, before
    // anything else runs the event loop. Otherwise the signal may already have passed and the wait
    // ends false after ten seconds.
    bool waitForReply();
    QStringList rowTimes() const;

    // Members are destroyed in reverse order, so the trace goes before the clock, pages and server
    // it works with, even without cleanup().
    std::unique_ptr<LoopbackHttpServer> mServer;
    std::unique_ptr<TracePages> mPages;
    std::unique_ptr<ZavTest::FakeClock> mClock;
    std::unique_ptr<VigilorWebTraceInstance> mTrace;
};

void tst_VigilorTrace::initTestCase()
{
    // Fixes the zone before the tests build any local date, so stamps and day steps are the same
    // on every machine and no daylight saving change can shift them.
    qputenv("TZ", "UTC");
    // QSignalSpy can store signal arguments only if their types are registered. This covers the
    // widget storage signals and changedState, the latter together with the metatype declaration
    // at the top.
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    qRegisterMetaType<ZAVInstanceInterface::State>();
    mServer = std::make_unique<LoopbackHttpServer>();
    // Gives the path an entry in the server's table, to which a request falls through when
    // answer() returns false in the stalled state.
    mServer->setAnswer(QStringLiteral("/trace"), 200, QByteArray(), -1);
}

void tst_VigilorTrace::init()
{
    mPages = std::make_unique<TracePages>();
    TracePages *pages = mPages.get();
    // The handler keeps a raw pointer to the pages, so it must be detached before they are
    // deleted; cleanup() does so.
    mServer->setHandler([pages](const QString &target, int *status, QByteArray *body, QByteArray *type) {
        return pages->answer(target, status, body, type);
    });
    mClock = std::make_unique<ZavTest::FakeClock>(at(10, 0));
    mTrace = std::make_unique<VigilorWebTraceInstance>();
    // A small fixed size, so that the sixty rows of followsTheEndOnlyFromTheEnd overflow the view
    // and give it a scroll range.
    mTrace->getMainWidget()->resize(600, 300);
}

void tst_VigilorTrace::cleanup()
{
    // The order matters: the trace goes first while its server side still exists, then the handler
    // is detached, and only then are the pages it points to deleted. closeAbortsAndReleases has
    // already reset the trace, which makes this a harmless no-op.
    mTrace.reset();
    mServer->setHandler({});
    mPages.reset();
    mClock.reset();
    // Runners are set through static calls and would outlive the test, so they are cleared to keep
    // a scripted dialog from acting in the next one.
    VigilorDialogs::setDialogRunner({});
    VigilorDialogs::setBoxRunner({});
}

void tst_VigilorTrace::open(const QString &sort, bool now, const QDateTime &from)
{
    // The application value stands for a parameter that the trace has to pass on to the server
    // unchanged; several tests look for it in the recorded query.
    QVariantHash http{{QStringLiteral("sort"), sort},
                      {QStringLiteral("from"), from.toString(kStamp)},
                      {QStringLiteral("to"), at(10, 0).toString(kStamp)},
                      {QStringLiteral("loglevel"), QStringLiteral("63")},
                      {QStringLiteral("application"), QStringLiteral("WMS")}};
    // The item id 7 is what closeAbortsAndReleases later uses to find the instance in the
    // navigation dock. It is a setting of the view and must not reach the server.
    mTrace->setParameters({{QStringLiteral("name"), QStringLiteral("Trace")},
                           {QStringLiteral("servername"), mServer->baseUrl()},
                           {QStringLiteral("link"), QStringLiteral("/trace")},
                           {QStringLiteral("now"), now},
                           {QStringLiteral("itemid"), 7},
                           {QStringLiteral("httpparams"), http}});
}

bool tst_VigilorTrace::waitForReply()
{
    QSignalSpy handled(mTrace.get(), &VigilorWebTraceInstance::replyHandled);
    return handled.wait(10000);
}

// Lists the time column in document order, so a comparison checks the content and the sort order
// of the page at once.
QStringList tst_VigilorTrace::rowTimes() const
{
    QStringList times;
    const QWebElementCollection rows =
        mTrace->webView()->page()->mainFrame()->findAllElements(QStringLiteral("tbody tr"));
    for (const QWebElement &row : rows) {
        const QWebElementCollection cells = row.findAll(QStringLiteral("td"));
        // The heading row has no td cells and is skipped here; index 1 is the time, after the
        // date.
        if (cells.count() >= 2)
            times << cells.at(1).toPlainText();
    }
    return times;
}

void tst_VigilorTrace::toolPictures()
{
    // The filter, the fetch and the automatic refresh (of a view that follows the present)
    // show their pictures.
    open(QStringLiteral("desc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QWidget *main = mTrace->getMainWidget();
    for (const char *name : {"filterAction", "fetchAction", "autoRefreshAction"}) {
        auto *action = main->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(action, name);
        // An action with a missing picture file still has an icon object, so the test asks for a
        // rendered pixmap. The name in the message tells which of the three failed.
        QVERIFY2(!action->icon().pixmap(16, 16).isNull(), name);
    }
}

void tst_VigilorTrace::parameters_data()
{
    QTest::addColumn<QVariantHash>("given");
    QTest::addColumn<QVariantHash>("http");
    QTest::addColumn<int>("itemId");
    // Qt Test runs the data function before init(), so the fake clock does not exist yet. The
    // expected days therefore come from at() and not from the current time.
    const QString today = at(0, 0).toString(kStamp);
    const QString tomorrow = at(0, 0).addDays(1).toString(kStamp);
    // Defaults: ascending, level 63, from midnight of the current day to the next midnight, and
    // item id -1.
    QTest::newRow("no httpparams") << QVariantHash{{QStringLiteral("name"), QStringLiteral("T")}}
        << QVariantHash{{"sort", "asc"}, {"loglevel", "63"}, {"from", today}, {"to", tomorrow}} << -1;
    // With "now" set, the end is the fake clock's 10:00 instead of the next midnight.
    QTest::newRow("now ends at the current time") << QVariantHash{{QStringLiteral("now"), true}}
        << QVariantHash{{"sort", "asc"}, {"loglevel", "63"}, {"from", today}, {"to", "20260307_100000"}} << -1;
    // Each bad value is replaced on its own: the valid "from" stays although "to" cannot be read,
    // and the unknown key "x" is kept.
    QTest::newRow("ASC, level 0 and a negative item id are corrected")
        << QVariantHash{{QStringLiteral("itemid"), -5},
                        {QStringLiteral("httpparams"),
                         QVariantHash{{"sort", "ASC"}, {"loglevel", "0"}, {"from", "20260301_080000"}, {"to", "bad"}, {"x", "1"}}}}
        << QVariantHash{{"sort", "asc"}, {"loglevel", "63"}, {"from", "20260301_080000"}, {"to", tomorrow}, {"x", "1"}} << -1;
    QTest::newRow("valid values stay")
        << QVariantHash{{QStringLiteral("itemid"), 42},
                        {QStringLiteral("httpparams"),
                         QVariantHash{{"sort", "desc"}, {"loglevel", "5"}, {"from", "20260301_080000"}, {"to", "20260302_080000"}}}}
        << QVariantHash{{"sort", "desc"}, {"loglevel", "5"}, {"from", "20260301_080000"}, {"to", "20260302_080000"}} << 42;
}

void tst_VigilorTrace::parameters()
{
    QFETCH(QVariantHash, given);
    QFETCH(QVariantHash, http);
    QFETCH(int, itemId);
    QVERIFY(mTrace->setParameters(given));
    QCOMPARE(mTrace->getItemId(), itemId);
    // The id is taken out of the base parameters and is available only through getItemId().
    QVERIFY(!mTrace->baseParameters().contains(QStringLiteral("itemid")));
    QCOMPARE(mTrace->baseParameters().value(QStringLiteral("httpparams")).toHash(), http);
}

void tst_VigilorTrace::firstLoadIntoThePage()
{
    mPages->add(at(9, 0), QStringLiteral("start"));
    mPages->add(at(9, 30), QStringLiteral("pick"));
    mPages->add(at(11, 0), QStringLiteral("later"));
    // The window is 09:00 to 10:00, so the entry at 11:00 must not show up in the page.
    open(QStringLiteral("asc"), false);
    // Created before startInstance() so that a signal sent during that call is counted too.
    QSignalSpy added(mTrace.get(), &GUIInstanceInterface::addWidgetStorage);
    mTrace->startInstance();
    // Read before the event loop runs again, so no reply can have been handled and the label still
    // shows the loading text with the server's address.
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM3265... ") + mServer->baseUrl());
    QVERIFY(waitForReply());
    QCOMPARE(added.count(), 1);
    QCOMPARE(mTrace->getMainWidget()->windowTitle(), QStringLiteral("Trace"));
    QCOMPARE(rowTimes(), (QStringList{"09:00:00", "09:30:00"}));
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM0552"));
    const QUrlQuery request = mPages->requests().last();
    QCOMPARE(request.queryItemValue(QStringLiteral("application")), QStringLiteral("WMS"));
    QVERIFY(!request.hasQueryItem(QStringLiteral("itemid")));
    // The header strip stands above the page.
    QLayout *layout = mTrace->getMainWidget()->layout();
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("VigilorTraceHeaderWidget"));
    // A second load replaces the strip.
    mTrace->load();
    QVERIFY(waitForReply());
    QCOMPARE(layout->count(), 2);
    // The layout count alone would miss an old strip that was taken out of the layout but not
    // deleted; searching the children finds that as well.
    QCOMPARE(mTrace->getMainWidget()->findChildren<QWidget *>(QStringLiteral("VigilorTraceHeaderWidget")).size(), 1);
}

// Three requests are expected: 09:00 to 10:00, 10:00 to 10:05:30 and 10:05:30 to 10:06. Each
// "from" equals the "to" before it, so no second falls between two windows, at the price of rows
// on the boundary arriving twice.
void tst_VigilorTrace::nextWindowStartsAtPreviousEnd()
{
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    mClock->setDateTime(at(10, 5, 30));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    mClock->setDateTime(at(10, 6));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    const QList<QUrlQuery> requests = mPages->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).queryItemValue(QStringLiteral("to")), QStringLiteral("20260307_100000"));
    QCOMPARE(requests.at(1).queryItemValue(QStringLiteral("from")), QStringLiteral("20260307_100000"));
    QCOMPARE(requests.at(1).queryItemValue(QStringLiteral("to")), QStringLiteral("20260307_100530"));
    QCOMPARE(requests.at(2).queryItemValue(QStringLiteral("from")), QStringLiteral("20260307_100530"));
    QCOMPARE(requests.at(2).queryItemValue(QStringLiteral("to")), QStringLiteral("20260307_100600"));
    // The base parameters keep the first window.
    QCOMPARE(mTrace->baseParameters().value(QStringLiteral("httpparams")).toHash().value(QStringLiteral("from")).toString(),
             QStringLiteral("20260307_090000"));
}

void tst_VigilorTrace::mergeAscending()
{
    mPages->add(at(9, 0), QStringLiteral("a"));
    mPages->add(at(9, 30), QStringLiteral("b"));
    mPages->add(at(10, 0), QStringLiteral("c1"));
    mPages->add(at(10, 0), QStringLiteral("c2"));
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QCOMPARE(rowTimes(), (QStringList{"09:00:00", "09:30:00", "10:00:00", "10:00:00"}));
    // The rows at the window start come again with the next window; the old copies go.
    mPages->add(at(10, 0), QStringLiteral("c3"));
    // The second reply covers 10:00 to 10:30 and holds four rows: three at 10:00 and one at 10:15.
    // The two old 10:00 rows are dropped, so the page has 4 - 2 + 4 = 6 rows.
    mPages->add(at(10, 15), QStringLiteral("d"));
    mClock->setDateTime(at(10, 30));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QCOMPARE(rowTimes(), (QStringList{"09:00:00", "09:30:00", "10:00:00", "10:00:00", "10:00:00", "10:15:00"}));
    // The number is the growth of the table, not the size of the reply: four rows came, two
    // replaced old copies, so 2 is shown.
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM3419 2"));
    const QString text = mTrace->webView()->page()->mainFrame()->toPlainText();
    // The times alone cannot show which copies went; a single "c1" proves that the repeated row
    // did not stay twice.
    QCOMPARE(text.count(QLatin1String("c1")), 1);
    QVERIFY(text.indexOf(QLatin1String("c3")) < text.indexOf(QLatin1String("d")));
}

void tst_VigilorTrace::mergeDescending()
{
    mPages->add(at(9, 0), QStringLiteral("a"));
    mPages->add(at(10, 0), QStringLiteral("b"));
    open(QStringLiteral("desc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QCOMPARE(rowTimes(), (QStringList{"10:00:00", "09:00:00"}));
    mPages->add(at(10, 10), QStringLiteral("c"));
    mPages->add(at(10, 20), QStringLiteral("d"));
    mClock->setDateTime(at(10, 30));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    // Newest on top, right under the header row; the 10:00 row once.
    QCOMPARE(rowTimes(), (QStringList{"10:20:00", "10:10:00", "10:00:00", "09:00:00"}));
    // The reply holds 10:20, 10:10 and the repeated 10:00, so three rows less one replaced gives
    // 2.
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM3419 2"));
    const QWebElement first = mTrace->webView()->page()->mainFrame()->findFirstElement(QStringLiteral("tbody tr"));
    // New rows go above the old data but must not push the heading row down, so the first row
    // still has to hold th cells.
    QVERIFY(first.toInnerXml().contains(QLatin1String("</th>")));
}

void tst_VigilorTrace::replyWithoutRows()
{
    mPages->add(at(9, 0), QStringLiteral("a"));
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    // The whole HTML is compared, so a reply with only a heading row must leave the document
    // untouched and not add a second heading.
    const QString before = mTrace->webView()->page()->mainFrame()->toHtml();
    mClock->setDateTime(at(10, 30));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QCOMPARE(mTrace->webView()->page()->mainFrame()->toHtml(), before);
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM3419 0"));
}

void tst_VigilorTrace::followsTheEndOnlyFromTheEnd()
{
    // Sixty rows ten seconds apart, from 09:00:00 to 09:09:50, all inside the first window.
    for (int i = 0; i < 60; ++i)
        mPages->add(at(9, 0).addSecs(i * 10), QStringLiteral("row %1").arg(i));
    open(QStringLiteral("asc"), true);
    mTrace->getMainWidget()->show();
    // The window is really shown here because the test depends on layout and scroll positions.
    QVERIFY(QTest::qWaitForWindowExposed(mTrace->getMainWidget(), ZavTest::hangBoundMs()));
    mTrace->load();
    QVERIFY(waitForReply());
    QWebFrame *frame = mTrace->webView()->page()->mainFrame();
    // Layout may finish after the reply is handled, so the scroll range is waited for instead of
    // read once.
    ZAV_TRY_VERIFY(frame->scrollBarMaximum(Qt::Vertical) > 0);
    // Scrolled up by the user: new rows do not move the view.
    frame->setScrollBarValue(Qt::Vertical, 0);
    mPages->add(at(10, 10), QStringLiteral("new 1"));
    mClock->setDateTime(at(10, 20));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QVERIFY(!mTrace->isFollowingBottom());
    QCOMPARE(frame->scrollBarValue(Qt::Vertical), 0);
    // At the end: the view follows the new rows.
    // The row merged above is laid out first, as it would be long before the next fetch.
    frame->evaluateJavaScript(QStringLiteral("document.body.offsetHeight"));
    frame->setScrollBarValue(Qt::Vertical, frame->scrollBarMaximum(Qt::Vertical));
    const int oldMaximum = frame->scrollBarMaximum(Qt::Vertical);
    // These rows lie at 10:21 to 10:25, inside the window from 10:20 to 10:40, and are numbered on
    // from "new 1".
    for (int i = 0; i < 5; ++i)
        mPages->add(at(10, 21 + i), QStringLiteral("new %1").arg(i + 2));
    mClock->setDateTime(at(10, 40));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QVERIFY(mTrace->isFollowingBottom());
    // Wait for the range to grow first. Before the new rows are laid out the bar still stands at
    // the old maximum, and the next comparison could pass without the view having moved.
    ZAV_TRY_VERIFY(frame->scrollBarMaximum(Qt::Vertical) > oldMaximum);
    ZAV_TRY_COMPARE(frame->scrollBarValue(Qt::Vertical), frame->scrollBarMaximum(Qt::Vertical));
    mTrace->getMainWidget()->hide();
}

void tst_VigilorTrace::fetchSkippedWhileOneRuns()
{
    open(QStringLiteral("asc"), true);
    mPages->setStalled(true);
    mTrace->load();
    // The request has to reach the pages while they are stalled. If stalling ended sooner, it
    // could be answered normally and the fetches below would no longer meet a running request.
    ZAV_TRY_COMPARE(mPages->requests().size(), 1);
    mTrace->slotFetchNextLogs();
    mTrace->slotFetchNextLogs();
    // A new full load replaces the stalled request; the fetches before sent nothing.
    mPages->setStalled(false);
    mTrace->load();
    QVERIFY(waitForReply());
    // One stalled load and one answered load make 2; a fetch that had not been skipped would raise
    // the count.
    QCOMPARE(mPages->requests().size(), 2);
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM0552"));
}

// After a failure the timer stops but the action stays checked, so the user's choice is kept and
// the refresh is only suspended until a fetch succeeds.
void tst_VigilorTrace::failedReplyPausesAutoRefresh()
{
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QVERIFY(mTrace->autoRefreshAction()->isChecked());
    mPages->setFailing(true);
    mClock->setDateTime(at(10, 30));
    // Uses its own spy instead of waitForReply() because the signal's argument, false for a failed
    // reply, is checked too.
    QSignalSpy handled(mTrace.get(), &VigilorWebTraceInstance::replyHandled);
    mTrace->slotFetchNextLogs();
    QVERIFY(handled.wait(10000));
    QCOMPARE(handled.first().first().toBool(), false);
    QVERIFY(mTrace->statusLabel()->text().startsWith(QLatin1String("KRT2048: ")));
    QCOMPARE(mTrace->refreshTimerId(), 0);
    QVERIFY(mTrace->autoRefreshAction()->isChecked());
    // The next manual fetch starts the automatic refresh again.
    mPages->setFailing(false);
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QVERIFY(mTrace->refreshTimerId() != 0);
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM3419 0"));
}

void tst_VigilorTrace::autoRefreshFetchesByTimer()
{
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QSpinBox *spin = mTrace->intervalSpinBox();
    // The interval can be edited only while the automatic refresh is off, so the test has to
    // switch it off before setting a value.
    QVERIFY(!spin->isEnabled());
    QCOMPARE(spin->value(), 5);
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), 999);
    mTrace->autoRefreshAction()->setChecked(false);
    QVERIFY(spin->isEnabled());
    QCOMPARE(mTrace->refreshTimerId(), 0);
    // The shortest allowed interval, so the timer's fetch comes well before waitForReply() gives
    // up.
    spin->setValue(1);
    mTrace->autoRefreshAction()->setChecked(true);
    // Repeats the switch-on that setChecked() has already caused; a second call with the same
    // state must leave the timer running.
    mTrace->slotActionRefreshToggled(true);
    QVERIFY(mTrace->refreshTimerId() != 0);
    // The timer fetches the next window, and is started again after the answer.
    QVERIFY(waitForReply());
    QCOMPARE(mPages->requests().size(), 2);
    QVERIFY(mTrace->refreshTimerId() != 0);
}

// Changing the filter must lead to a full load with the new window, not to a merge: the 08:30 row
// appears and the label shows the text of a first load.
void tst_VigilorTrace::filterDialogReloads()
{
    mPages->add(at(8, 30), QStringLiteral("early"));
    mPages->add(at(9, 30), QStringLiteral("late"));
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QCOMPARE(rowTimes(), QStringList{"09:30:00"});
    // The runner stands in for the user: it receives the dialog, operates its widgets by object
    // name and returns the result, so the test never blocks on a modal window.
    VigilorDialogs::setDialogRunner([](QDialog &dialog) {
        dialog.findChild<QToolButton *>(QStringLiteral("tbtnFatal"))->setChecked(true);
        dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteFrom"))->setDateTime(at(8, 0));
        dialog.findChild<QPushButton *>(QStringLiteral("pbtnFilter"))->click();
        return dialog.result();
    });
    mTrace->slotShowFilterDialog();
    QVERIFY(waitForReply());
    const QUrlQuery request = mPages->requests().last();
    // Only the start and the log level differ from what open() set; the end and the application
    // value carry over.
    QCOMPARE(request.queryItemValue(QStringLiteral("from")), QStringLiteral("20260307_080000"));
    QCOMPARE(request.queryItemValue(QStringLiteral("to")), QStringLiteral("20260307_100000"));
    QCOMPARE(request.queryItemValue(QStringLiteral("loglevel")), QStringLiteral("3"));
    QCOMPARE(request.queryItemValue(QStringLiteral("application")), QStringLiteral("WMS"));
    QCOMPARE(rowTimes(), (QStringList{"08:30:00", "09:30:00"}));
    QCOMPARE(mTrace->statusLabel()->text(), QStringLiteral("PGM0552"));
    // Cancelled: nothing is requested.
    VigilorDialogs::setDialogRunner([](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    });
    const int requests = mPages->requests().size();
    mTrace->slotShowFilterDialog();
    QCOMPARE(mPages->requests().size(), requests);
}

void tst_VigilorTrace::refreshToolBarOnlyInNowMode()
{
    QSignalSpy changed(mTrace.get(), &GUIInstanceInterface::changedWidgetStorage);
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    mTrace->load();
    QVERIFY(waitForReply());
    // The same list pointer is used until the end of the test, because the trace updates its tool
    // bar list in place.
    QList<QPointer<QToolBar>> *bars = mTrace->getToolBars();
    // Two loads have run by now, so a size of 2 also shows that the refresh tool bar was not added
    // a second time.
    QCOMPARE(bars->size(), 2);
    QCOMPARE(bars->at(1).data(), mTrace->refreshToolBar());
    QCOMPARE(changed.count(), 2);
    QVERIFY(mTrace->autoRefreshAction()->isChecked());
    // Leaving the mode takes effect with the next load: the tool bar goes, the action is unchecked
    // and the timer stops.
    open(QStringLiteral("asc"), false);
    mTrace->load();
    QVERIFY(waitForReply());
    QCOMPARE(bars->size(), 1);
    QVERIFY(!mTrace->autoRefreshAction()->isChecked());
    QCOMPARE(mTrace->refreshTimerId(), 0);
    // Three loads, three signals; the spy was created before the first one.
    QCOMPARE(changed.count(), 3);
}

// Closes the trace while a request is still open, the hardest moment: the request must end without
// a replyHandled, and the dock must forget the instance.
void tst_VigilorTrace::closeAbortsAndReleases()
{
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    open(QStringLiteral("asc"), true);
    dock->addVigilorInstance(mTrace.get());
    QCOMPARE(dock->openInstance(7), mTrace.get());
    mPages->setStalled(true);
    mTrace->load();
    ZAV_TRY_COMPARE(mPages->requests().size(), 1);
    // A QPointer turns null when its object is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<WidgetStorage> storage = mTrace->getWidgetStorage();
    QSignalSpy removed(mTrace.get(), &GUIInstanceInterface::removeWidgetStorage);
    QSignalSpy states(mTrace.get(), &ZAVInstanceInterface::changedState);
    QSignalSpy handled(mTrace.get(), &VigilorWebTraceInstance::replyHandled);
    QVERIFY(mTrace->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(states.count(), 1);
    QCOMPARE(mTrace->refreshTimerId(), 0);
    QVERIFY(!dock->openInstance(7));
    QVERIFY(mTrace->getDockWidgets() == nullptr || mTrace->getDockWidgets()->isEmpty());
    // The storage may be deleted only on a later pass of the event loop, so the test waits. This
    // also gives an aborted request the chance to report itself, which the handled count below
    // would show.
    ZAV_TRY_VERIFY(storage.isNull());
    QVERIFY(!mTrace->load());
    QCOMPARE(handled.count(), 0);
    mTrace.reset();
    // Closing has already announced the state change, so destroying the instance must not announce
    // it again. The spy keeps its records after the object is gone.
    QCOMPARE(states.count(), 1);
    // Runs pending deleteLater() calls now, so that a dock wrongly scheduled for deletion along
    // with the trace would not survive unnoticed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(VigilorNavigationWidget::getInstance(), dock);
}

void tst_VigilorTrace::decoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    // The last two bytes would be one character in UTF-8. Without a charset they must become two,
    // C3 as Ã and A4 as ¤, so the decoder must not guess from the content.
    QTest::newRow("no charset: one character per byte") << QByteArray("M\xfcller \xc3\xa4") << QByteArray("text/html")
                                                       << QString::fromUtf8("Müller Ã¤");
    // A hex escape takes in every hex digit that follows it. These literals work because "l" is
    // not one; text starting with a to f would need a split literal.
    QTest::newRow("UTF-8 named") << QByteArray("M\xc3\xbcller") << QByteArray("text/html; charset=UTF-8")
                                 << QString::fromUtf8("Müller");
    QTest::newRow("quoted charset") << QByteArray("M\xc3\xbcller") << QByteArray("text/html; charset=\"utf-8\"")
                                    << QString::fromUtf8("Müller");
    QTest::newRow("unknown charset reads as Latin-1") << QByteArray("M\xfcller") << QByteArray("text/html; charset=x-nothing")
                                                     << QString::fromUtf8("Müller");
    QTest::newRow("no header") << QByteArray("\xe4") << QByteArray() << QString::fromUtf8("ä");
}

void tst_VigilorTrace::decoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(VigilorWebTraceInstance::decodeBody(body, contentType), text);
}

// Covers both ways text enters the view, the first load and the merge of a later window, since
// both have to respect the declared charset.
void tst_VigilorTrace::pageInDeclaredCharset()
{
    mPages->setCharset("UTF-8");
    mPages->add(at(9, 0), QString::fromUtf8("Lager Müller"));
    open(QStringLiteral("asc"), true);
    mTrace->load();
    QVERIFY(waitForReply());
    QVERIFY(mTrace->webView()->page()->mainFrame()->toPlainText().contains(QString::fromUtf8("Lager Müller")));
    mPages->add(at(10, 10), QString::fromUtf8("Größe"));
    mClock->setDateTime(at(10, 20));
    mTrace->slotFetchNextLogs();
    QVERIFY(waitForReply());
    QVERIFY(mTrace->webView()->page()->mainFrame()->toPlainText().contains(QString::fromUtf8("Größe")));
}

void tst_VigilorTrace::blockScanMatchesExpression_data()
{
    QTest::addColumn<QString>("body");
    // A body without a match is expected to give an empty string; QCOMPARE treats a null and an
    // empty QString as equal.
    QTest::newRow("empty") << "";
    QTest::newRow("header row only") << "<table><tr><th>a</th></tr></table>";
    // The scan cannot pass the "a" before the first </th>, so the match starts at the second <tr>
    // and runs to the last </tr>, leaving out the "x".
    QTest::newRow("header and rows") << "<tr><th>a</th><th>b</th></tr><tr><td>1</td></tr><tr><td>2</td></tr>x";
    QTest::newRow("no data rows") << "<tr><th>a</th></tr>";
    // The block starts at row 1 and cannot cross the heading, so it ends with row 2; row 3 is not
    // part of the result.
    QTest::newRow("header after the rows ends the block") << "<tr><td>1</td></tr><tr><td>2</td></tr><tr><th>h</th></tr><tr><td>3</td></tr>";
    // The condition looks only at what follows a consumed character. Here </th> comes directly
    // after <tr>, before any character was consumed, so the whole text matches.
    QTest::newRow("th right after tr is not seen") << "<tr></th></tr>";
    QTest::newRow("th one later") << "<tr>x</th></tr><tr><td>y</td></tr>";
    QTest::newRow("unclosed row") << "<tr><td>1</td>";
    QTest::newRow("close before open") << "</tr><tr><td>1</td>";
    QTest::newRow("empty row") << "<tr></tr>";
    // A dot in QRegExp also matches line breaks, so the block spans the lines; the final line
    // break after the last </tr> stays outside.
    QTest::newRow("line breaks") << "<tr><th>h</th></tr>\n<tr>\n<td>1</td>\n</tr>\n<tr><td>2</td></tr>\n";
    QTest::newRow("upper case is not a row") << "<TR><TD>1</TD></TR>";
    QTest::newRow("nested th in text") << "<tr><td>&lt;/th&gt;</td></tr><tr><td>a</td></tr>";
    // The ">" of </td> stands right before </th>, which blocks the first row, so only the second
    // row is returned.
    QTest::newRow("th right before the close") << "<tr><td>1</td></th></tr><tr><td>2</td></tr>";
    QTest::newRow("several headers") << "<tr><th>a</th></tr><tr><th>b</th></tr><tr><td>1</td></tr>";
}

// The expression serves as the reference: from the first <tr> that works, take as much as possible
// up to a </tr> without a character that stands directly before </th>. A change to newRowsBlock()
// has to keep this result for every row of the data.
void tst_VigilorTrace::blockScanMatchesExpression()
{
    QFETCH(QString, body);
    QRegExp expression(QStringLiteral("<tr>(.(?!</th>))*</tr>"));
    const QString expected = expression.indexIn(body) >= 0 ? expression.cap(0) : QString();
    QCOMPARE(VigilorWebTraceInstance::newRowsBlock(body), expected);
}

// Creates the application object before the tests run, which the widgets and the web view need.
QTEST_MAIN(tst_VigilorTrace)
#include "tst_vigilortrace.moc"
