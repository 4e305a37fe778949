/*
 * Shows web pages with a tool bar, an address field and error reporting, either as a small browser
 * (mode 1) or as a plainer viewer. Typed addresses, clicked links and XML attributes all go
 * through openLocation, which checks the scheme, stores the requested address in the page and
 * starts the load. Load signals then refresh the field and the title from that stored address.
 * Replies of the page's network manager end either in an error page or in an error message signal.
 * Certificate exceptions are set from the XML before the load, because the check happens while the
 * request is running.
 */
#include "zavwebview.h"

#include "duravo.h"
#include "defaultcominstance.h"
#include "logmodule.h"
#include "webaccess.h"
#include "zavxml.h"
#include "wndmoddialogs.h"
#include "zavkeyfilter.h"
#include "zavwebpage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>
#include <QToolBar>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebSettings>
#include <QXmlAttributes>

namespace {

// These settings are global and therefore affect each web view in the process that does not
// override them. Passing false leaves the JavaScript setting as it is; it does not switch it off.
void applyGlobalSettings(bool javaScript)
{
    QWebSettings *settings = QWebSettings::globalSettings();
    // Browser plug-ins (NPAPI) stay off: pages from the help wiki and the web must not load
    // native code into the host.
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::AutoLoadImages, true);
    if (javaScript)
        settings->setAttribute(QWebSettings::JavascriptEnabled, true);
}

const QString kWebLog = QStringLiteral("ZAVWebView");

// Fills in the default port so that addresses with and without a written port compare equal: https
// without a port gives 443, http gives 80, and another scheme without a port gives -1.
int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
}

QIcon imageIcon(const char *name)
{
    return GetDuravo()->createIcon(QLatin1String(name), QString());
}

} // namespace

ZAVWebView::ZAVWebView(int mode, QWidget *parent)
    : QWebView(parent)
    , ZAVObject()
    , mMode(mode)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setProperty("searchAllowed", true);
    applyGlobalSettings(false);

    mPage = new ZAVWebPage;
    // Must come before buildToolBar, because pageAction hands out the actions of the page that is
    // current at that moment.
    setPage(mPage);
    buildToolBar();

    // The field goes back to the requested address when a load ends, so text typed in the meantime
    // is overwritten.
    connect(this, &QWebView::loadFinished, this, &ZAVWebView::adjustLocation);
    connect(this, &QWebView::loadFinished, this, &ZAVWebView::finishLoading);
    connect(this, &QWebView::loadProgress, this, &ZAVWebView::setProgress);
    // The page's OpenLink action serves as the "go" button here: triggering it loads what the
    // address field holds.
    connect(pageAction(QWebPage::OpenLink), &QAction::triggered, this, &ZAVWebView::changeLocation);
    connect(this, &QWebView::linkClicked, this, &ZAVWebView::slotLinkClicked);

    if (mMode == 1) {
        auto *filter = new ZAVKeyFilter({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, this);
        mLocationField->installEventFilter(filter);
        connect(filter, &ZAVKeyFilter::signalFilteredKeyFound, this, &ZAVWebView::changeLocation);
        new QShortcut(QKeySequence(Qt::Key_Enter), mLocationField, nullptr, nullptr, Qt::WidgetShortcut);
        new QShortcut(QKeySequence(Qt::Key_Return), mLocationField, nullptr, nullptr, Qt::WidgetShortcut);
    }

    mLoadProgress = 0;
    adjustTitle();
    adjustTitle();
    applyGlobalSettings(true);

    // The connections belong to this manager object. If the page is ever given another manager,
    // both have to be made again, or errors go unreported.
    QNetworkAccessManager *network = mPage->networkAccessManager();
    connect(network, &QNetworkAccessManager::sslErrors, this, &ZAVWebView::slotSslErrors);
    connect(network, &QNetworkAccessManager::finished, this, &ZAVWebView::finishedLoadingSlot);
}

ZAVWebView::~ZAVWebView()
{
    // The page goes after the view has let go of it.
    mPage->deleteLater();
}

void ZAVWebView::buildToolBar()
{
    mToolBar = new QToolBar(tr("PGM2893"), this);
    mToolBar->setObjectName(QStringLiteral("WebViewToolBar"));
    // Created in every mode, although only mode 1 shows it, so the loading code can write to it
    // without asking for the mode.
    mLocationField = new QLineEdit(this);
    mLocationField->setMinimumWidth(200);

    QAction *back = pageAction(QWebPage::Back);
    back->setIcon(imageIcon("ZAVAction_F6.png"));
    mToolBar->addAction(back);
    QAction *forward = pageAction(QWebPage::Forward);
    forward->setIcon(imageIcon("ZAVAction_F6_RTL.png"));
    mToolBar->addAction(forward);
    QAction *reload = pageAction(QWebPage::Reload);
    reload->setIcon(imageIcon("ZAVAction_F5.png"));
    // Only mode 1 claims F5; in other modes the key stays free for the surrounding window.
    if (mMode == 1)
        reload->setShortcut(QKeySequence(Qt::Key_F5));
    mToolBar->addAction(reload);

    mPrintAction = new QAction(imageIcon("action_print.png"), tr("PGM3038"), this);
    mPrintAction->setShortcut(QKeySequence(QStringLiteral("CTRL+P")));
    connect(mPrintAction, &QAction::triggered, this, &ZAVWebView::printPage);
    mToolBar->addAction(mPrintAction);

    if (mMode == 1) {
        QAction *stop = pageAction(QWebPage::Stop);
        stop->setIcon(imageIcon("ZAVAction_F3.png"));
        mToolBar->addAction(stop);
        QAction *go = pageAction(QWebPage::OpenLink);
        go->setIcon(imageIcon("ZAVAction_Enter.png"));
        mToolBar->addAction(go);
        mToolBar->addWidget(mLocationField);
    } else {
        mLocationField->hide();
    }
}

QSize ZAVWebView::sizeHint() const
{
    return mSizeHint;
}

void ZAVWebView::setSizeHint(const QSize &size)
{
    // The layout caches size hints, so it has to be told that this one changed.
    mSizeHint = size;
    updateGeometry();
}

int ZAVWebView::getMode() const
{
    return mMode;
}

int ZAVWebView::getLoadProgress() const
{
    return mLoadProgress;
}

QToolBar *ZAVWebView::getToolBar() const
{
    return mToolBar;
}

QLineEdit *ZAVWebView::getLocationField() const
{
    return mLocationField;
}

QAction *ZAVWebView::getPrintAction() const
{
    return mPrintAction;
}

// ---------------------------------------------------------------------------------------------
// Loading

void ZAVWebView::openLocation(const QUrl &url)
{
    // Shown before the scheme check; if the address is refused, loadRequestedUrl puts the previous
    // one back.
    if (mLocationField)
        mLocationField->setText(url.toString());
    loadRequestedUrl(url);
}

bool ZAVWebView::isAllowedScheme(const QUrl &url)
{
    // An address without a scheme is refused too. ZAVWebPage applies the same list to navigations
    // that do not come through here, so a change has to be made in both places.
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                     QStringLiteral("qrc")};
    return allowed.contains(url.scheme().toLower());
}

void ZAVWebView::loadRequestedUrl(const QUrl &url)
{
    if (!isAllowedScheme(url)) {
        ZAVLOG(WARNING, kWebLog) << "Address refused, only http, https, file and qrc are shown: "
                                 << url.toString();
        adjustLocation();
        return;
    }
    // Stored before the load starts, so that title, address field and error handling already refer
    // to the new address when the first signals arrive.
    mPage->setRequestedUrl(url);
    load(url);
}

QUrl ZAVWebView::getRequestedUrl() const
{
    return mPage ? mPage->getRequestedUrl() : QUrl();
}

void ZAVWebView::changeLocation()
{
    // fromUserInput completes what was typed, for example a bare host name becomes an http
    // address. Empty input gives an invalid address, which is refused, and the field returns to
    // the last requested one.
    openLocation(QUrl::fromUserInput(mLocationField->text()));
    adjustLocation();
}

void ZAVWebView::adjustLocation()
{
    if (mLocationField)
        mLocationField->setText(getRequestedUrl().toString());
}

void ZAVWebView::adjustTitle()
{
    QString title;
    const QUrl requested = getRequestedUrl();
    // While a load runs (progress 0 to 99), the address and the progress replace the page title
    // set here; at 100 the page title stays. With no requested address and progress 100, only the
    // translated name remains.
    if (requested.isValid() && !requested.toString().isEmpty())
        title = page()->mainFrame()->title() + QStringLiteral(" - ");
    if (mLoadProgress >= 0 && mLoadProgress < 100)
        title = requested.toString() + QStringLiteral("  (%1\\%) - ").arg(mLoadProgress);
    title += mMode == 0 ? tr("PGM3202") : tr("PGM3122");
    setWindowTitle(title);
}

void ZAVWebView::setProgress(int progress)
{
    mLoadProgress = progress;
    adjustTitle();
}

// The success flag is ignored: a failed load also counts as 100, otherwise the title would keep
// showing progress.
void ZAVWebView::finishLoading(bool)
{
    mLoadProgress = 100;
    adjustTitle();
    adjustTitle();
    // From now on the engine no longer follows links itself but emits linkClicked, so a clicked
    // link passes the scheme check and becomes the requested address.
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}

void ZAVWebView::slotLinkClicked(QUrl url)
{
    openLocation(url);
}

// The heading is inserted as markup, so callers may pass fixed text only. Both values go into one
// arg call, so a percent sequence in the address is not taken for a placeholder. The requested
// address stays unchanged, and the queued call is dropped if the view is destroyed first.
void ZAVWebView::showErrorPage(const QString &heading, const QUrl &url)
{
    // The address comes from the page or the user; shown as text, never as markup.
    const QString html = QStringLiteral("<html><center><head><h1>%1</h1></head><br>Server: %2</center></html>")
                             .arg(heading, url.toString().toHtmlEscaped());
    // After the engine has finished with the failed load, which would otherwise replace it.
    QMetaObject::invokeMethod(
        this, [this, html] { page()->mainFrame()->setHtml(html, QUrl()); }, Qt::QueuedConnection);
}

void ZAVWebView::finishedLoadingSlot(QNetworkReply *reply)
{
    if (!reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    // Runs for every reply of the manager, pictures and scripts included; the empty message stands
    // for success.
    if (error == QNetworkReply::NoError) {
        emit signalErrorMessage(QString());
        return;
    }
    // Only the page itself is replaced by an error page; a picture or script that fails inside
    // a page is reported like any other error.
    const bool page = mPage->isPageAddress(reply->url());
    if (page && error == QNetworkReply::HostNotFoundError) {
        showErrorPage(QStringLiteral("Error: Host not found"), reply->url());
        return;
    }
    if (page && error == QNetworkReply::TimeoutError) {
        showErrorPage(QStringLiteral("Error: Timeout"), reply->url());
        return;
    }
    // Certificate texts gathered by slotSslErrors are added here, since that signal comes before
    // finished. A picture whose host is unknown, for example, is reported as "Error 3: ..." with
    // its own address.
    emit signalErrorMessage(QStringLiteral("Error %1: %2. %3 Server: %4")
                                .arg(int(error))
                                .arg(reply->errorString(), mSslErrorText, reply->url().toString()));
    mSslErrorText.clear();
}

void ZAVWebView::slotSslErrors(QNetworkReply *reply, QList<QSslError> errors)
{
    // The exception holds for one host and port only: set for port 443, it does not cover the same
    // host on 8443, nor pictures from another host.
    if (mIgnoreSslErrors && reply && !mSslExceptionHost.isEmpty()
        && reply->url().host().compare(mSslExceptionHost, Qt::CaseInsensitive) == 0
        && portOf(reply->url()) == mSslExceptionPort) {
        const QString place = QStringLiteral("%1:%2").arg(mSslExceptionHost).arg(mSslExceptionPort);
        // Each page can open many connections, so the warning is written once per host and port.
        if (!mSslExceptionLogged.contains(place)) {
            mSslExceptionLogged.insert(place);
            ZAVLOG(WARNING, kWebLog) << "Certificate errors ignored for " << place << " as the screen asks";
        }
        // Has to be called while the signal is being handled, so the connection to this slot must
        // stay direct.
        reply->ignoreSslErrors();
        return;
    }
    // Without ignoreSslErrors the request fails; the texts wait for finishedLoadingSlot.
    for (const QSslError &error : errors)
        mSslErrorText += error.errorString() + QStringLiteral(". ");
}

// ---------------------------------------------------------------------------------------------
// Context menu, search, print

QMenu *ZAVWebView::createContextMenu(const QPoint &position)
{
    // The caller has to delete the menu. The page actions added to it belong to the page and
    // outlive it.
    auto *menu = new QMenu(this);
    const QWebHitTestResult hit = page()->mainFrame()->hitTestContent(position);
    QAction *copyLink = pageAction(QWebPage::CopyLinkToClipboard);
    if (!hit.linkUrl().isEmpty()) {
        menu->addAction(copyLink);
    } else {
        // Away from a link, an entry with the same icon and text copies the requested address
        // instead.
        QAction *copyAddress = menu->addAction(copyLink->icon(), copyLink->text());
        connect(copyAddress, &QAction::triggered, this, &ZAVWebView::slotCopyCurrentUrlToClipboard);
    }
    menu->addAction(pageAction(QWebPage::Cut));
    menu->addAction(pageAction(QWebPage::Copy));
    menu->addAction(pageAction(QWebPage::Paste));
    menu->addSeparator();
    menu->addAction(pageAction(QWebPage::Back));
    menu->addAction(pageAction(QWebPage::Forward));
    menu->addAction(pageAction(QWebPage::Reload));
    menu->addAction(pageAction(QWebPage::Stop));
    return menu;
}

void ZAVWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
    menu->deleteLater();
}

void ZAVWebView::slotCopyCurrentUrlToClipboard()
{
    QApplication::clipboard()->setText(getRequestedUrl().toString());
}

// Needs no preparation, because findText clears earlier highlights itself.
void ZAVWebView::initializeFindText(bool) {}

bool ZAVWebView::findText(const QString &text, bool forward, bool &)
{
    cleanUpSearchResults();
    // The first search only highlights all hits; the second selects the next one and supplies the
    // result. Forward searches wrap around at the end of the document, backward ones do not.
    page()->findText(text, QWebPage::HighlightAllOccurrences);
    return page()->findText(text, forward ? QWebPage::FindWrapsAroundDocument : QWebPage::FindBackward);
}

void ZAVWebView::cleanUpSearchResults()
{
    // An empty text with this flag removes the existing highlights.
    page()->findText(QString(), QWebPage::HighlightAllOccurrences);
}

void ZAVWebView::printPage()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title());
    printer.newPage();
    // Printer and dialog live on the stack, so the dialog has to be finished before this method
    // returns.
    QPrintPreviewDialog preview(&printer, this, Qt::Dialog);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &ZAVWebView::printPreview);
    preview.setWindowModality(Qt::ApplicationModal);
    WndModInternal::runDialog(preview);
}

// The preview can ask for its pages repeatedly, for instance after a change of page layout, so
// this must be repeatable.
void ZAVWebView::printPreview(QPrinter *printer)
{
    if (printer)
        print(printer);
}

void ZAVWebView::retranslate()
{
    mToolBar->setWindowTitle(tr("PGM2893"));
    pageAction(QWebPage::Back)->setText(tr("PGM3039"));
    pageAction(QWebPage::Forward)->setText(tr("PGM3040"));
    pageAction(QWebPage::Reload)->setText(tr("PGM2530"));
    pageAction(QWebPage::Stop)->setText(tr("PGM0612"));
    pageAction(QWebPage::OpenLink)->setText(tr("PGM2894"));
    // The title mixes page data with a translated name, so it is put together again rather than
    // just translated.
    adjustTitle();
}

void ZAVWebView::changeEvent(QEvent *event)
{
    QWebView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// ---------------------------------------------------------------------------------------------
// Screen element

void ZAVWebView::setScreenElement(bool element)
{
    mScreenElement = element;
    // Passing false does not bring the tool bar back. A later showToolBar attribute can still show
    // it, so the order of the calls matters.
    if (element)
        mToolBar->hide();
}

bool ZAVWebView::isScreenElement() const
{
    return mScreenElement;
}

bool ZAVWebView::getIgnoreSslErrors() const
{
    return mIgnoreSslErrors;
}

void ZAVWebView::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    // The general attributes are read for every node; those below only for the element's own node
    // and for "Data".
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    if (nodeName != getNodeName() && nodeName != QLatin1String("Data"))
        return;
    bool showToolBar = false;
    if (ZAVXml::getAttribute(QStringLiteral("showToolBar"), attributes, showToolBar))
        mToolBar->setVisible(showToolBar);
    QString address;
    if (ZAVXml::getAttribute(QStringLiteral("Url"), attributes, address)) {
        QUrl url(address.trimmed());
        // The resolved address is used from here on, so the certificate exception matches the host
        // that is really contacted.
        if (WebAccess *web = GetDefaultComInstance()->getWebAccess())
            url = web->resolveUrl(url);
        // Starts as false for each new address, so an exception from an earlier one does not carry
        // over. Without a Url attribute, ignoreSSLError is not read and the old exception stays.
        bool ignore = false;
        ZAVXml::getAttribute(QStringLiteral("ignoreSSLError"), attributes, ignore);
        mIgnoreSslErrors = ignore;
        mSslExceptionHost = url.host();
        mSslExceptionPort = portOf(url);
        // Last, because the certificate check of this load already needs the exception fields.
        openLocation(url);
    }
}

void ZAVWebView::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

// The view contributes no data: node and list stay untouched and the result is true.
bool ZAVWebView::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVWebView::finishElement(const QString &, ObjectSettings *, const QString &) {}
