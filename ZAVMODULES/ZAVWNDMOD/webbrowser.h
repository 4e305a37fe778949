#pragma once
// A web-browser window that the host's main window (ZAVWindowTemplate) opens from its actions:
// in wiki mode (0) on the help wiki, in internet mode (1) on the free web. It behaves like a
// plug-in window: it hands the host a WidgetStorage with its tool bar, status bar and menus,
// and the host merges it like any other; it has no instance.

#include "zavwndmod_export.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QStatusBar;
class QToolBar;
class WidgetStorage;
class ZAVConfig;
class ZAVPluginInterface;
class ZAVWebView;

class ZAVWNDMOD_EXPORT WebBrowser : public QWidget
{
    Q_OBJECT

public:
    WebBrowser(int mode, ZAVPluginInterface *plugin, QWidget *parent);
    ~WebBrowser() override;

    WidgetStorage *createWidgetStorage();
    void appendStandardToolBarActions();
    void createMenus();
    WidgetStorage *getWidgetStorage() const;
    // Null when the web library is not available.
    ZAVWebView *getWebView() const;
    QString getPageTitle() const;
    int getMode() const;

    // Where wiki mode reads the wiki's address: the process's global configuration. The plug-in
    // loader installs its own; without one the wiki address is empty.
    using GlobalConfigSource = std::function<ZAVConfig *()>;
    static void setGlobalConfigSource(GlobalConfigSource source);
    // The address wiki mode opens for the settings in config and the language code.
    static QUrl wikiStartUrl(ZAVConfig *config, const QString &language);

signals:
    void changedWidgetStorage(WidgetStorage *widgetStorage);
    void closeSubWindow();
    void newWindowRequestedSignal(QUrl url);

public slots:
    void webViewTitleChanged(QString title);
    void newWindowRequestedSlot(QUrl url);
    void slotDisplayErrorMessage(QString message);
    void copySlot();
    void pasteSlot();
    void cutSlot();

private:
    int mMode = 0;
    ZAVWebView *mWebView = nullptr;
    QPointer<WidgetStorage> mWidgetStorage;
    QToolBar *mToolBar = nullptr;
    QPointer<QStatusBar> mStatusBar;
    QAction *mCloseAction = nullptr;
    QAction *mCutAction = nullptr;
    QAction *mPasteAction = nullptr;
    QAction *mCopyAction = nullptr;
    QList<QPointer<QMenu>> *mMenus = nullptr;
    QMenu *mFileMenu = nullptr;
    QMenu *mEditMenu = nullptr;
    QPointer<ZAVPluginInterface> mPlugin;
};
