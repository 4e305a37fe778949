/*
 * Wraps a web view from the web module in a widget that can be shown as a sub-window with its own
 * tool bar, status bar and menus. The constructor creates the view and opens the start page; page
 * actions are passed on to the module, and title changes and messages come back through slots.
 * createWidgetStorage has to run before appendStandardToolBarActions and createMenus, which do
 * nothing without a storage. The source of the global settings is shared by all instances and has
 * to be set before a browser in mode 0 is made.
 */
#include "webbrowser.h"

#include "duravo.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavplugininterface.h"
#include "zavtranslator.h"
#include "webmodule.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

namespace {

// A local static is built at first use, so the setter can be called early without depending on the
// order in which globals are initialised.
WebBrowser::GlobalConfigSource &globalConfigSource()
{
    static WebBrowser::GlobalConfigSource source;
    return source;
}

// Internet mode without a start page in the settings opens an empty page: nothing goes out
// before the user asks for it.
const QString kDefaultStartPage = QStringLiteral("about:blank");

} // namespace

// Mode 0 opens the wiki address from the global settings; other modes take the start page from the
// plug-in's settings. Without a plug-in or its settings, no location is opened in those modes.
WebBrowser::WebBrowser(int mode, ZAVPluginInterface *plugin, QWidget *parent)
    : QWidget(parent)
    , mMode(mode)
    , mPlugin(plugin)
{
    auto *layout = new QGridLayout(this);
    WndModInternal::WebModule *web = WndModInternal::webModule();
    // Without the web module the widget stays empty, with no view and nothing in its layout.
    if (!web)
        return;
    mWebView = web->createView(mode, nullptr);
    if (mode == 0) {
        ZAVConfig *config = globalConfigSource() ? globalConfigSource()() : nullptr;
        web->openLocation(mWebView, wikiStartUrl(config, ZAVTranslator::getInstance()->getLanguage()));
    } else if (ZAVConfig *config = plugin ? plugin->getPluginConfig() : nullptr) {
        web->openLocation(mWebView,
                          config->value(QStringLiteral("WebViewer/StartWebpage"), QUrl(kDefaultStartPage)).toUrl());
    }
    web->connectBrowser(mWebView, this);
    // The layout makes the view's widget a child of this one; it was created without a parent.
    layout->addWidget(web->widget(mWebView));
}

WebBrowser::~WebBrowser()
{
    // A view can only have come from the module, so testing the view stands for testing the module
    // here and in the methods below.
    if (mWebView)
        WndModInternal::webModule()->widget(mWebView)->deleteLater();
    mWebView = nullptr;
    mWidgetStorage.clear();
    mPlugin.clear();
}

void WebBrowser::setGlobalConfigSource(GlobalConfigSource source)
{
    globalConfigSource() = std::move(source);
}

// Builds the wiki address for a language. A path ending in "wiki" with the language " DE " gives
// "wiki/de". The second path setting is read only if the first is empty, and a missing or zero
// port leaves the one in the path unchanged.
QUrl WebBrowser::wikiStartUrl(ZAVConfig *config, const QString &language)
{
    QString path;
    int port = 0;
    if (config) {
        path = config->value(QStringLiteral("Server/KRTWIKI/Path")).toString();
        if (path.isEmpty())
            path = config->value(QStringLiteral("Help/WikiUrl")).toString();
        port = config->value(QStringLiteral("Server/WikiSrvPort")).toInt();
    }
    // Without the closing slash, resolved would replace the last part of the path: "wiki" would
    // become "de" instead of "wiki/de".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl base(path);
    if (port > 0)
        base.setPort(port);
    return base.resolved(QUrl(language.trimmed().toLower()));
}

WidgetStorage *WebBrowser::createWidgetStorage()
{
    mWidgetStorage = new WidgetStorage;
    mWidgetStorage->setWidget(this);
    mWidgetStorage->setName(QStringLiteral("WebBrowser-Storage"));
    // The title starts out empty; webViewTitleChanged fills it once the page reports one.
    setWindowTitle(QString());
    if (mWebView) {
        mToolBar = WndModInternal::webModule()->toolBar(mWebView);
        mWidgetStorage->appendToolBarToList(mToolBar);
    }
    // Error messages go to this bar, so slotDisplayErrorMessage has nowhere to show them before
    // this point.
    mStatusBar = new QStatusBar;
    mStatusBar->setObjectName(QStringLiteral("statusBar"));
    mWidgetStorage->setStatusBar(mStatusBar);
    return mWidgetStorage;
}

void WebBrowser::appendStandardToolBarActions()
{
    if (!mWidgetStorage)
        return;
    mWidgetStorage->appendToolBarActions(WidgetStorage::SearchAction | WidgetStorage::DockOut | WidgetStorage::DockIn
                                         | WidgetStorage::ChangeActiveWindow | WidgetStorage::CreateScreenshot);
}

void WebBrowser::createMenus()
{
    if (!mWidgetStorage)
        return;
    mWidgetStorage->appendMenuActions(WidgetStorage::ActivateVodevEverer | WidgetStorage::DockOut
                                      | WidgetStorage::ChangeActiveWindow | WidgetStorage::Cascade | WidgetStorage::Tile
                                      | WidgetStorage::ToggleView | WidgetStorage::AboutAction
                                      | WidgetStorage::LeftToRightAction);
    mMenus = mWidgetStorage->getPtrMenues();

    mCloseAction = new QAction(GetDuravo()->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"), this);
    mFileMenu = new QMenu(tr("PGM2889"));
    mFileMenu->setObjectName(QStringLiteral("mFileMenu"));
    mFileMenu->addAction(mCloseAction);
    mMenus->append(mFileMenu);

    mCutAction = new QAction(GetDuravo()->createIcon(QStringLiteral("editcut.png"), QString()), tr("PGM2897"), this);
    mCutAction->setObjectName(QStringLiteral("editCcutAction"));
    // The standard key brings in all shortcuts the platform has for cutting, not just one; copy
    // and paste do the same.
    mCutAction->setShortcuts(QKeySequence::Cut);
    mCopyAction = new QAction(GetDuravo()->createIcon(QStringLiteral("editcopy.png"), QString()), tr("PGM0229"), this);
    mCopyAction->setObjectName(QStringLiteral("editCopyAction"));
    mCopyAction->setShortcuts(QKeySequence::Copy);
    mPasteAction = new QAction(GetDuravo()->createIcon(QStringLiteral("editpaste.png"), QString()), tr("PGM2902"), this);
    mPasteAction->setObjectName(QStringLiteral("editPasteAction"));
    mPasteAction->setShortcuts(QKeySequence::Paste);

    mEditMenu = new QMenu(tr("PGM2706"));
    mEditMenu->setObjectName(QStringLiteral("mEditMenu"));
    mEditMenu->addAction(mCutAction);
    mEditMenu->addAction(mCopyAction);
    mEditMenu->addAction(mPasteAction);
    mMenus->append(mEditMenu);

    connect(mCloseAction, &QAction::triggered, this, &WebBrowser::closeSubWindow);
    connect(mCopyAction, &QAction::triggered, this, &WebBrowser::copySlot);
    connect(mPasteAction, &QAction::triggered, this, &WebBrowser::pasteSlot);
    connect(mCutAction, &QAction::triggered, this, &WebBrowser::cutSlot);
}

WidgetStorage *WebBrowser::getWidgetStorage() const
{
    return mWidgetStorage.data();
}

ZAVWebView *WebBrowser::getWebView() const
{
    return mWebView;
}

QString WebBrowser::getPageTitle() const
{
    return mWebView ? WndModInternal::webModule()->title(mWebView) : QString();
}

int WebBrowser::getMode() const
{
    return mMode;
}

void WebBrowser::webViewTitleChanged(QString title)
{
    // The prefix depends on the mode. A page titled "Start" gives the prefix followed by " :
    // Start", an empty title the prefix alone.
    const QString prefix = mMode == 0 ? tr("PGM3202") : tr("PGM3122");
    setWindowTitle(title.isEmpty() ? prefix : prefix + QStringLiteral(" : ") + title);
    if (!mWidgetStorage)
        return;
    // The change is marked before the signal goes out, so receivers can see from the storage that
    // it is the title that changed.
    mWidgetStorage->setChangedStates(WidgetStorage::WindowTitle);
    emit changedWidgetStorage(mWidgetStorage);
}

void WebBrowser::newWindowRequestedSlot(QUrl) {}

void WebBrowser::slotDisplayErrorMessage(QString message)
{
    if (!mStatusBar)
        return;
    // An empty message takes the previous one off the bar.
    if (message.isEmpty())
        mStatusBar->clearMessage();
    else
        mStatusBar->showMessage(message);
}

void WebBrowser::copySlot()
{
    if (mWebView)
        WndModInternal::webModule()->triggerEditAction(mWebView, WndModInternal::WebModule::Copy);
}

void WebBrowser::pasteSlot()
{
    if (mWebView)
        WndModInternal::webModule()->triggerEditAction(mWebView, WndModInternal::WebModule::Paste);
}

void WebBrowser::cutSlot()
{
    if (mWebView)
        WndModInternal::webModule()->triggerEditAction(mWebView, WndModInternal::WebModule::Cut);
}
