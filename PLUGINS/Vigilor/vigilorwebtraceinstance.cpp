/*
 * Shows a server's trace log as a web page in a tabbed window and can keep it growing with newly
 * logged rows. setParameters() completes the request, load() sends it, and
 * slotNetworkReplyFinished() either fills the page or merges the rows of a later reply into its
 * table. In "now" mode a timer and slotFetchNextLogs() move the requested time window forward
 * after each reply. mBaseParameters holds what a load starts from, mCurrentRequest what was asked
 * last, and mReply the latest reply, finished or not. Once releaseResources() has run, nothing is
 * loaded or fetched again.
 */
#include "vigilorwebtraceinstance.h"

#include "duravo.h"
#include "logmodule.h"
#include "vigilorfilterconf.h"
#include "vigilorfilterdialog.h"
#include "vigilornavigationwidget.h"
#include "vigilorstandardwebviewinstance.h"
#include "vigilortraceheaderwidget.h"
#include "vigilorwebviewobject.h"
#include "widgetstorage.h"
#include "zavclock.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegExp>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextCodec>
#include <QTimerEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#define VIGILORLOG(level) ZAVLOG(level, QStringLiteral("Vigilor"))

namespace {

// Format of "from" and "to" in the HTTP parameters, exact to the second: 14:30 on 5 March 2024 is
// "20240305_143000".
const QString kStamp = QStringLiteral("yyyyMMdd_hhmmss");

// Accepts a stamp as text in the request format or as a ready date and time. Other types, and text
// that does not parse, give an invalid time that callers have to test for.
QDateTime readStamp(const QVariant &value)
{
    if (value.userType() == QMetaType::QString)
        return QDateTime::fromString(value.toString(), kStamp);
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime();
    return QDateTime();
}

// A text id with one argument: the translation places it at "%1"; an untranslated id shows it
// after a blank.
QString withArgument(const QString &text, int value)
{
    if (text.contains(QLatin1String("%1")))
        return text.arg(value);
    return text + QLatin1Char(' ') + QString::number(value);
}

// Splits the translated text at "%1" so that the spin box value stands in its place: "Every %1 s"
// becomes the prefix "Every: " and the suffix " s", shown as "Every: 5 s". Without "%1" the whole
// text goes in front and the suffix is a single blank.
void setIntervalTexts(QSpinBox *spin, const QString &text)
{
    const int at = text.indexOf(QLatin1String("%1"));
    const QString before = at < 0 ? text : text.left(at);
    const QString after = at < 0 ? QString() : text.mid(at + 2);
    spin->setPrefix(before.trimmed() + QStringLiteral(": "));
    spin->setSuffix(QLatin1Char(' ') + after.trimmed());
}

} // namespace

// Builds the widgets and hands them to the storage; no request goes out before load(). The layout
// holds just the web view at this point, and load() relies on that to tell whether a header widget
// is already above it.
VigilorWebTraceInstance::VigilorWebTraceInstance()
{
    Duravo *duravo = GetDuravo();
    mMainWidget = new QWidget();
    auto *layout = new QVBoxLayout(mMainWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mWebView = new VigilorWebViewObject(mMainWidget);
    mStatusBar = new QStatusBar(mMainWidget);
    mStatusLabel = new QLabel(mStatusBar);
    mStatusBar->addWidget(mStatusLabel);
    // Created without a parent, so it has to be deleted explicitly, by releaseResources() or else
    // by the destructor.
    mManager = new QNetworkAccessManager();
    mToolBar = new QToolBar(mMainWidget);
    mFilterAction = new QAction(duravo->createIcon(QStringLiteral("action_filter.png"), QString()), tr("PGM3423"),
                                mToolBar);
    mFilterAction->setObjectName(QStringLiteral("filterAction"));
    mToolBar->addAction(mFilterAction);
    layout->addWidget(mWebView.data());

    auto *exitAction = new QAction(duravo->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"),
                                   mMainWidget);
    exitAction->setObjectName(QStringLiteral("fileExitAction"));
    auto *fileMenu = new QMenu(tr("PGM2889"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileMenu->addAction(exitAction);
    auto *editMenu = new QMenu(tr("PGM2706"));
    editMenu->setObjectName(QStringLiteral("mEditMenu"));
    editMenu->addAction(mFilterAction);

    mStorage = new WidgetStorage();
    mStorage->getStates() &= ~WidgetStorage::States(0x8);
    mStorage->getToolBarActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() |= WidgetStorage::ActionFlags(0x80);
    mStorage->setWidget(mMainWidget);
    mStorage->getPtrDockWidgets()->append(VigilorNavigationWidget::getInstance());
    mStorage->setStatusBar(mStatusBar);
    mStorage->setStates(WidgetStorage::States(0x20E2FE));
    // The filter tool bar goes in first and takes index 0; load() counts on the refresh tool bar
    // being at index 1.
    mStorage->getPtrToolBars()->append(mToolBar);
    mStorage->getPtrMenues()->append(fileMenu);
    mStorage->getPtrMenues()->append(editMenu);

    // Scrolling to the newest row hangs on this signal, because the scroll range is known only
    // after the changed page has been laid out.
    connect(mWebView->page()->mainFrame(), &QWebFrame::contentsSizeChanged, this,
            &VigilorWebTraceInstance::slotContentChangend);
    connect(mFilterAction, &QAction::triggered, this, &VigilorWebTraceInstance::slotShowFilterDialog);
    connect(exitAction, &QAction::triggered, this, &VigilorWebTraceInstance::exitApplication);
}

// Cleans up what releaseResources() has not already handled. The flags keep the storage and the
// manager from being released twice and Finished from being reported twice.
VigilorWebTraceInstance::~VigilorWebTraceInstance()
{
    killRefreshTimer();
    dropReply();
    if (!mReleased) {
        if (mStorage) {
            mStorage->getPtrDockWidgets()->clear();
            mStorage->deleteLater();
        }
        delete mManager;
    }
    if (!mFinished)
        emit changedState(Finished);
}

// The storage is announced even when load() had no parameters to work with, so the window appears
// in that case too.
void VigilorWebTraceInstance::startInstance()
{
    load();
    if (!mMainWidget || !mStorage)
        return;
    mMainWidget->setWindowTitle(getInstanceName());
    mMainWidget->setProperty("TabbedView", true);
    emit addWidgetStorage(mStorage.data());
}

QString VigilorWebTraceInstance::getInstanceName()
{
    return mBaseParameters.value(QStringLiteral("name")).toString();
}

int VigilorWebTraceInstance::getItemId()
{
    return mItemId;
}

// Completes the parameters so that load() finds a valid sort order, log level and time range. With
// no usable times, at 14:30 on 5 March 2024 the range becomes "20240305_000000" to
// "20240306_000000". Call it before startInstance(); it sends nothing by itself.
bool VigilorWebTraceInstance::setParameters(QVariantHash parameters)
{
    mBaseParameters = parameters;
    // The item id is taken out of the hash, so it does not travel on with the request parameters.
    // Negative ids all become -1, and without an "itemid" the previous id stays.
    if (mBaseParameters.contains(QStringLiteral("itemid"))) {
        mItemId = mBaseParameters.value(QStringLiteral("itemid")).toInt();
        if (mItemId < 0)
            mItemId = -1;
        mBaseParameters.remove(QStringLiteral("itemid"));
    }
    QVariantHash query = mBaseParameters.value(QStringLiteral("httpparams")).toHash();
    const QString sort = query.value(QStringLiteral("sort")).toString();
    if (sort != QLatin1String("asc") && sort != QLatin1String("desc"))
        query.insert(QStringLiteral("sort"), QStringLiteral("asc"));
    // toInt() gives 0 for text that is not a number, so such a level is replaced as well as a
    // missing or zero one.
    if (!query.contains(QStringLiteral("loglevel")) || query.value(QStringLiteral("loglevel")).toInt() == 0)
        query.insert(QStringLiteral("loglevel"), QStringLiteral("63"));
    const QDateTime now = ZAVClock::currentDateTime();
    // Midnight is built with the time specification and UTC offset of the clock's own value, so
    // both defaults lie in the same time frame as "now".
    const QDateTime today(now.date(), QTime(0, 0, 0), now.timeSpec(), now.offsetFromUtc());
    if (!QDateTime::fromString(query.value(QStringLiteral("from")).toString(), kStamp).isValid())
        query.insert(QStringLiteral("from"), today.toString(kStamp));
    // In "now" mode the end is the current time, even if the parameters bring a valid "to" of
    // their own.
    if (mBaseParameters.value(QStringLiteral("now")).toBool())
        query.insert(QStringLiteral("to"), now.toString(kStamp));
    else if (!QDateTime::fromString(query.value(QStringLiteral("to")).toString(), kStamp).isValid())
        query.insert(QStringLiteral("to"), today.addDays(1).toString(kStamp));
    mBaseParameters.insert(QStringLiteral("httpparams"), query);
    return true;
}

QUrl VigilorWebTraceInstance::buildUrl(const QVariantHash &parameters)
{
    return VigilorStandardWebViewInstance::buildUrl(parameters);
}

// Picks the codec from the content type: 'text/html; charset="utf-8"' yields utf-8, with or
// without the quotes. A missing or unknown charset falls back to Latin-1, which maps every byte to
// a character and so cannot fail.
QString VigilorWebTraceInstance::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    static const QRegExp charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"), Qt::CaseInsensitive);
    // A QRegExp stores the captures of its last match, so each call matches on a copy and leaves
    // the shared pattern alone.
    QRegExp match = charset;
    if (match.indexIn(QString::fromLatin1(contentType)) >= 0) {
        if (QTextCodec *codec = QTextCodec::codecForName(match.cap(1).toLatin1()))
            return codec->toUnicode(body);
        VIGILORLOG(WARNING) << "Unknown charset in trace reply: " << match.cap(1) << "; read as Latin-1";
    }
    return QString::fromLatin1(body);
}

// Lets go of the current reply, running or finished; without one it does nothing. Afterwards
// mReply is null, which slotFetchNextLogs() takes as "nothing to continue from".
void VigilorWebTraceInstance::dropReply()
{
    if (!mReply)
        return;
    // A replaced or aborted reply is never read again.
    QNetworkReply *old = mReply.data();
    // Must come before abort(), which emits finished() at once. The slot would still recognise the
    // reply as the current one and report the abort as a failed request.
    old->disconnect(this);
    if (old->isRunning())
        old->abort();
    old->deleteLater();
    mReply = nullptr;
}

// Sends mCurrentRequest as it stands, so callers update it first. Any earlier reply is dropped,
// which leaves one request in flight at most.
void VigilorWebTraceInstance::sendRequest()
{
    dropReply();
    mReply = mManager->get(QNetworkRequest(buildUrl(mCurrentRequest)));
    if (mStatusLabel)
        mStatusLabel->setText(tr("PGM3265") + QStringLiteral("... ") +
                              mCurrentRequest.value(QStringLiteral("servername")).toString());
    connect(mReply.data(), &QNetworkReply::finished, this, &VigilorWebTraceInstance::slotNetworkReplyFinished);
}

// Starts over from mBaseParameters: new header, new page, and the refresh tool bar added or taken
// away to match "now". Returns false and changes nothing without parameters or after release; true
// means that the request was sent, not that it succeeded.
bool VigilorWebTraceInstance::load()
{
    if (mBaseParameters.isEmpty() || mReleased)
        return false;
    // Unchecking stops the pending timer through the toggled signal. It also makes the
    // setChecked(true) further down a real change; otherwise toggled would not fire and no timer
    // would start.
    if (mAutoRefresh && mAutoRefresh->isChecked())
        mAutoRefresh->setChecked(false);
    mCurrentRequest = mBaseParameters;
    mNowMode = mCurrentRequest.value(QStringLiteral("now")).toBool();
    const QVariantHash query = mCurrentRequest.value(QStringLiteral("httpparams")).toHash();
    // Ascending order puts the newest rows last, so the first page opens scrolled to its end.
    if (query.value(QStringLiteral("sort")).toString() == QLatin1String("asc"))
        mFollowBottom = true;

    VigilorFilterConf conf;
    conf.setFrom(QDateTime::fromString(query.value(QStringLiteral("from")).toString(), kStamp));
    conf.setTo(QDateTime::fromString(query.value(QStringLiteral("to")).toString(), kStamp));
    conf.setNow(mNowMode);
    conf.setFilterText(query.value(QStringLiteral("filtertext")).toString());
    conf.setLogLevels(query.value(QStringLiteral("loglevel")).toInt());

    auto *layout = static_cast<QVBoxLayout *>(mMainWidget->layout());
    // From the second load on, the old header sits at index 0 above the web view. takeAt() only
    // detaches the layout item, so the widget and the item are both deleted here.
    if (layout->count() > 1) {
        QLayoutItem *old = layout->takeAt(0);
        delete old->widget();
        delete old;
    }
    layout->insertWidget(0, VigilorTraceHeaderWidget::createHeader(conf, mMainWidget));
    layout->update();

    // Set before the request goes out: it makes the reply replace the whole page instead of being
    // merged into the old one.
    mFirstLoad = true;
    sendRequest();

    if (mNowMode) {
        if (!mRefreshToolBar)
            createRefreshToolBar();
        QList<QPointer<QToolBar>> *bars = mStorage->getPtrToolBars();
        // The tool bar is built once and reused, so a repeated load in "now" mode must not enter
        // it a second time.
        if (!bars->contains(mRefreshToolBar))
            bars->append(mRefreshToolBar);
        emit changedWidgetStorage(mStorage.data());
        // This starts the timer while the first reply may still be on its way. With 5 seconds set
        // and a reply taking 8, the timer fires at 5, slotFetchNextLogs() returns without sending,
        // and the reply restarts the timer at 8.
        mAutoRefresh->setChecked(true);
    } else if (mStorage->getPtrToolBars()->size() > 1) {
        if (mAutoRefresh)
            mAutoRefresh->setChecked(false);
        // Only the list entry goes; the tool bar itself stays alive for the next load in "now"
        // mode.
        mStorage->getPtrToolBars()->removeAt(1);
        emit changedWidgetStorage(mStorage.data());
    }
    return true;
}

// Builds the manual fetch action, the auto refresh switch and the interval box. load() calls it on
// the first load in "now" mode, so these members stay unset in a view that never had one.
void VigilorWebTraceInstance::createRefreshToolBar()
{
    Duravo *duravo = GetDuravo();
    mRefreshToolBar = new QToolBar(mMainWidget);
    auto *fetch = new QAction(duravo->createIcon(QStringLiteral("ZAVAction_F5.png"), QString()),
                              mWebView->pageAction(QWebPage::Reload)->text(), mRefreshToolBar);
    fetch->setShortcut(QKeySequence::Refresh);
    fetch->setObjectName(QStringLiteral("fetchAction"));
    connect(fetch, &QAction::triggered, this, &VigilorWebTraceInstance::slotFetchNextLogs);
    mRefreshToolBar->addAction(fetch);
    mAutoRefresh = new QAction(duravo->createIcon(QStringLiteral("ZAVAction_Autorefresh.png"), QString()), QString(),
                               mRefreshToolBar);
    mAutoRefresh->setCheckable(true);
    mAutoRefresh->setObjectName(QStringLiteral("autoRefreshAction"));
    connect(mAutoRefresh, &QAction::toggled, this, &VigilorWebTraceInstance::slotActionRefreshToggled);
    mRefreshToolBar->addAction(mAutoRefresh);
    mSpinBox = new QSpinBox(mRefreshToolBar);
    // The lower limit of 1 keeps the timer interval from becoming zero, which would fire without
    // pause.
    mSpinBox->setRange(1, 999);
    mSpinBox->setValue(5);
    mSpinBox->setMinimumWidth(175);
    setIntervalTexts(mSpinBox, tr("PGM3016"));
    mRefreshToolBar->addWidget(mSpinBox);
}

// Asks for the time since the last request. If that one ended at "20240305_143000", the next runs
// from there to the current time. The shared second is asked for twice, and mergeNewRows() removes
// its old rows. Nothing is sent before a first reply has finished.
void VigilorWebTraceInstance::slotFetchNextLogs()
{
    // Qt timers repeat until killed. Stopping it here makes each start count for one fetch, and
    // the reply handler starts the next.
    killRefreshTimer();
    if (!mReply || !mReply->isFinished() || mReleased)
        return;
    QVariantHash query = mCurrentRequest.value(QStringLiteral("httpparams")).toHash();
    // "from" has to take over the old "to" before the next line overwrites it.
    query.insert(QStringLiteral("from"), query.value(QStringLiteral("to")));
    query.insert(QStringLiteral("to"), ZAVClock::currentDateTime().toString(kStamp));
    mCurrentRequest.insert(QStringLiteral("httpparams"), query);
    sendRequest();
}

// Handles the end of a request and reports the outcome through replyHandled(). A failed reply
// stays in mReply as finished, which is what lets a later manual fetch through.
void VigilorWebTraceInstance::slotNetworkReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    // Ignores a signal from a reply that is no longer the current one.
    if (!reply || reply != mReply.data())
        return;
    if (reply->error() != QNetworkReply::NoError) {
        // Auto refresh pauses until the next manual fetch; the label says why nothing moves.
        VIGILORLOG(WARNING) << "Trace request failed: " << reply->errorString();
        if (mStatusLabel)
            mStatusLabel->setText(tr("KRT2048") + QStringLiteral(": ") + reply->errorString());
        emit replyHandled(false);
        return;
    }
    const QString body = decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (mFirstLoad) {
        if (mWebView)
            mWebView->setHtml(body, QUrl());
        mFirstLoad = false;
        if (mStatusLabel)
            mStatusLabel->setText(tr("PGM0552"));
    } else {
        // mCurrentRequest still describes this very reply: a fetch is refused while one is
        // running, and load() drops the running reply.
        const QVariantHash query = mCurrentRequest.value(QStringLiteral("httpparams")).toHash();
        const int count = mergeNewRows(body, QDateTime::fromString(query.value(QStringLiteral("from")).toString(), kStamp),
                                       query.value(QStringLiteral("sort")).toString() == QLatin1String("asc"));
        if (mStatusLabel)
            mStatusLabel->setText(withArgument(tr("PGM3419"), count));
    }
    // The interval counts from the handled reply, not from the request, so a slow server does not
    // make requests pile up.
    if (mAutoRefresh && mAutoRefresh->isChecked())
        startRefreshTimer();
    emit replyHandled(true);
}

// Adds the rows of a reply to the shown table and returns the net gain. Rows stamped exactly start
// are removed first, since the new window begins with that second and can bring them again: 5 rows
// in the reply and 2 removed give 3. With no row block or no table body the page stays unchanged
// and the result is 0.
int VigilorWebTraceInstance::mergeNewRows(const QString &replyBody, const QDateTime &start, bool ascending)
{
    const QString block = newRowsBlock(replyBody);
    if (block.isEmpty() || !mWebView)
        return 0;
    int count = block.count(QLatin1String("<tr>"));
    QWebFrame *frame = mWebView->page()->mainFrame();
    QWebElement body = frame->findFirstElement(QStringLiteral("TBODY"));
    if (body.isNull()) {
        VIGILORLOG(WARNING) << "Trace page without table; " << count << " new rows not shown";
        return 0;
    }
    if (ascending) {
        // Has to be read before the table changes. A user at the bottom keeps following new rows,
        // while one who scrolled up stays where they are.
        mFollowBottom = frame->scrollBarValue(Qt::Vertical) == frame->scrollBarMaximum(Qt::Vertical);
        QWebElement last = body.lastChild();
        // Walks up from the newest row. A row without a readable stamp gives an invalid time,
        // which differs from a valid start and ends the loop.
        while (!last.isNull() && rowTimeStamp(last.toInnerXml()) == start) {
            // The neighbour is fetched before the removal, because a detached element has no
            // siblings any more.
            QWebElement previous = last.previousSibling();
            last.removeFromDocument();
            last = previous;
            --count;
        }
        // Null means that no row is left, so the block becomes the content of the table body
        // itself.
        if (last.isNull())
            body.appendInside(block);
        else
            last.appendOutside(block);
    } else {
        // In descending order the newest rows follow the first row, which is kept as the header.
        // Old rows are removed from the second row downwards, and the block goes in directly below
        // the header.
        QWebElement header = body.firstChild();
        QWebElement next = header.isNull() ? QWebElement() : header.nextSibling();
        while (!next.isNull() && rowTimeStamp(next.toInnerXml()) == start) {
            QWebElement after = next.nextSibling();
            next.removeFromDocument();
            next = after;
            --count;
        }
        if (header.isNull())
            body.prependInside(block);
        else
            header.appendOutside(block);
    }
    return count;
}

// Reads the time of a row from two neighbouring cells, as in "05.03.2024</td><td>14:30:00".
// Without such a pair the result is an invalid time.
QDateTime VigilorWebTraceInstance::rowTimeStamp(const QString &rowXml)
{
    static const QRegExp stamp(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d)</td><td>(\\d\\d\\:\\d\\d\\:\\d\\d)"));
    QRegExp match = stamp;
    if (match.indexIn(rowXml) < 0)
        return QDateTime();
    return QDateTime::fromString(match.cap(1) + QLatin1Char(' ') + match.cap(2), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Cuts the data rows out of a reply, leaving out header rows. From
// "<tr><th>A</th></tr><tr>x</tr><tr>y</tr>" the first start at 0 fails, as no "</tr>" comes before
// the "</th>" at 9. The start at 19 has no header ahead and gives "<tr>x</tr><tr>y</tr>". The
// result is empty when no row qualifies.
QString VigilorWebTraceInstance::newRowsBlock(const QString &body)
{
    static const QString open = QStringLiteral("<tr>");
    static const QString close = QStringLiteral("</tr>");
    static const QString header = QStringLiteral("</th>");
    // The block is what "<tr>(.(?!</th>))*</tr>" matches: the leftmost "<tr>" from which a
    // "</tr>" can be reached while no consumed character is followed by "</th>", up to the last
    // such "</tr>". Each character after "<tr>" is consumed, so the first "</th>" that starts at
    // least one character after it bounds the row: the "</tr>" must start before it.
    int nextHeader = -3;  // first "</th>" at or after the bound searched last; -1: none left
    for (int start = body.indexOf(open); start >= 0; start = body.indexOf(open, start + 1)) {
        const int bound = start + open.size() + 1;
        // The bound only grows, so a "</th>" found earlier stays valid until the bound passes it.
        // Searching again only then avoids scanning the text anew for each row.
        if (nextHeader != -1 && nextHeader < bound)
            nextHeader = body.indexOf(header, bound);
        const int end = nextHeader < 0 ? body.lastIndexOf(close) : body.lastIndexOf(close, nextHeader - 1);
        // The "</tr>" must lie behind the opening tag; one found further ahead in the text belongs
        // to an earlier row.
        if (end >= start + open.size())
            return body.mid(start, end + close.size() - start);
        // Without a "</th>" ahead every later start sees the same last "</tr>", which lies
        // before this start already.
        if (nextHeader < 0)
            break;
    }
    return QString();
}

void VigilorWebTraceInstance::slotContentChangend(QSize)
{
    if (mFollowBottom && mWebView) {
        QWebFrame *frame = mWebView->page()->mainFrame();
        frame->setScrollBarValue(Qt::Vertical, frame->scrollBarMaximum(Qt::Vertical));
    }
}

// The interval box is locked while auto refresh is on, so a new interval is chosen with it off and
// applies from the next start.
void VigilorWebTraceInstance::slotActionRefreshToggled(bool on)
{
    if (on)
        startRefreshTimer();
    else
        killRefreshTimer();
    if (mSpinBox)
        mSpinBox->setEnabled(!on);
}

void VigilorWebTraceInstance::startRefreshTimer()
{
    // One pending timer at most: a new start replaces the pending one.
    killRefreshTimer();
    // The box holds seconds and the timer wants milliseconds: 5 becomes 5000.
    mRefreshTimer = startTimer((mSpinBox ? mSpinBox->value() : 5) * 1000);
}

// An id of 0 stands for "no timer", so calling this repeatedly does no harm.
void VigilorWebTraceInstance::killRefreshTimer()
{
    if (mRefreshTimer != 0)
        killTimer(mRefreshTimer);
    mRefreshTimer = 0;
}

void VigilorWebTraceInstance::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mRefreshTimer) {
        slotFetchNextLogs();
        return;
    }
    VigilorInstanceInterface::timerEvent(event);
}

// Turns the dialog's choice into new base parameters and loads the page afresh. A dialog result of
// 0 leaves everything as it was.
void VigilorWebTraceInstance::slotShowFilterDialog()
{
    VigilorFilterConf conf;
    if (VigilorFilterDialog::execFilterDialog(&conf) == 0)
        return;
    // Starting from the last request keeps entries the dialog does not cover, such as the server
    // name and the sort order.
    mBaseParameters = mCurrentRequest;
    QVariantHash query = mBaseParameters.value(QStringLiteral("httpparams")).toHash();
    const auto range = conf.getTimeRange();
    query.insert(QStringLiteral("from"), range.first.toString(kStamp));
    query.insert(QStringLiteral("to"), range.second.toString(kStamp));
    query.insert(QStringLiteral("loglevel"), QString::number(conf.getLogLevels()));
    query.insert(QStringLiteral("filtertext"), conf.getFilterText());
    mBaseParameters.insert(QStringLiteral("httpparams"), query);
    mBaseParameters.insert(QStringLiteral("now"), conf.isNow());
    load();
}

void VigilorWebTraceInstance::setFocus()
{
    if (mMainWidget)
        mMainWidget->setFocus(Qt::OtherFocusReason);
}

// Ends the view for good: stops the timer, drops the reply, gives up the manager and storage, and
// reports Finished. Further calls return at once.
void VigilorWebTraceInstance::releaseResources()
{
    if (mReleased)
        return;
    // Set before anything else, so that a call coming back in from the steps below finds the work
    // already claimed.
    mReleased = true;
    killRefreshTimer();
    VigilorNavigationWidget::getInstance()->slotRemoveVigilorInstance(getItemId());
    // The reply belongs to the manager, so it is disconnected and aborted before the manager is
    // given up.
    dropReply();
    if (mManager)
        mManager->deleteLater();
    mManager = nullptr;
    if (mStorage) {
        // The navigation dock is shared by every window and must survive this one.
        mStorage->getPtrDockWidgets()->clear();
        mStorage->deleteLater();
    }
    // Set before the signal, so the destructor does not report Finished again.
    mFinished = true;
    emit changedState(Finished);
}

// Null when the storage is gone, so callers must check; the next three getters behave alike.
QList<QPointer<QDockWidget>> *VigilorWebTraceInstance::getDockWidgets()
{
    return mStorage ? mStorage->getPtrDockWidgets() : nullptr;
}

QList<QPointer<QMenu>> *VigilorWebTraceInstance::getMenus()
{
    return mStorage ? mStorage->getPtrMenues() : nullptr;
}

QList<QPointer<QToolBar>> *VigilorWebTraceInstance::getToolBars()
{
    return mStorage ? mStorage->getPtrToolBars() : nullptr;
}

QStatusBar *VigilorWebTraceInstance::getStatusBar()
{
    return mStorage ? mStorage->getStatusBar() : nullptr;
}

// The parameters the next load() starts from. Fetching newer rows does not change them.
QVariantHash VigilorWebTraceInstance::baseParameters() const
{
    return mBaseParameters;
}

// The parameters of the latest request; each fetch moves its "from" and "to" forward.
QVariantHash VigilorWebTraceInstance::currentRequest() const
{
    return mCurrentRequest;
}

WidgetStorage *VigilorWebTraceInstance::getWidgetStorage() const
{
    return mStorage.data();
}

QWidget *VigilorWebTraceInstance::getMainWidget() const
{
    return mMainWidget.data();
}

VigilorWebViewObject *VigilorWebTraceInstance::webView() const
{
    return mWebView.data();
}

QLabel *VigilorWebTraceInstance::statusLabel() const
{
    return mStatusLabel.data();
}

// Null until a load in "now" mode has built the tool bar.
QToolBar *VigilorWebTraceInstance::refreshToolBar() const
{
    return mRefreshToolBar.data();
}

QAction *VigilorWebTraceInstance::autoRefreshAction() const
{
    return mAutoRefresh;
}

QSpinBox *VigilorWebTraceInstance::intervalSpinBox() const
{
    return mSpinBox;
}

// The id of the pending refresh timer, or 0 when none is pending.
int VigilorWebTraceInstance::refreshTimerId() const
{
    return mRefreshTimer;
}

bool VigilorWebTraceInstance::isFollowingBottom() const
{
    return mFollowBottom;
}

// Closes the view whichever storage or flags are passed. releaseResources() deletes the storage
// through deleteLater(), so on a first close the pointer is still valid when the signal passes it
// on.
bool VigilorWebTraceInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    WidgetStorage *storage = mStorage.data();
    dropReply();
    releaseResources();
    emit removeWidgetStorage(storage);
    return true;
}

// Acts on all instances through the shared navigation widget, not just on this view.
void VigilorWebTraceInstance::exitApplication()
{
    VigilorNavigationWidget::getInstance()->slotRemoveAllInstances();
}

// Tells whether filter values can be used together. An incomplete set passes unjudged; otherwise
// the start must be readable and the log level a number other than 0. With a true "now" the end is
// not looked at.
bool VigilorWebTraceInstance::checkFilterValues(QVariant &from, QVariant &to, QVariant &now, QVariant &logLevel)
{
    if (!from.isValid() || (!to.isValid() && !now.isValid()) || !logLevel.isValid())
        return true;
    const QDateTime start = readStamp(from);
    if (!start.isValid())
        return false;
    if (!now.toBool()) {
        const QDateTime end = readStamp(to);
        // Equal times pass, but an end before the start does not: "20240305_120000" to
        // "20240305_110000" is refused.
        if (!end.isValid() || end < start)
            return false;
    }
    return logLevel.toInt() != 0;
}
