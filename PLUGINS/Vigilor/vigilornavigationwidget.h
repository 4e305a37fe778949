#pragma once
// The system monitor's navigation dock, one per process: it downloads the navigation document
// from the monitoring server, shows it as a tree and turns a double-click on a view item into a
// request for a new view, or hands new parameters to the view already open for that item. It
// keeps the table of open views and marks their items with the active icon. Every window of the
// system monitor carries this one dock.

#include <QDockWidget>
#include <QDomDocument>
#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QTreeView;
class VigilorEmptyInstance;
class VigilorInstanceInterface;
class VigilorTreeModel;
class ZAVConfig;

class VigilorNavigationWidget : public QDockWidget
{
    Q_OBJECT

public:
    static VigilorNavigationWidget *getInstance();

    bool isInitialized() const;
    void initNavigation(ZAVConfig *globalConfig, ZAVConfig *instanceConfig, VigilorEmptyInstance *emptyInstance);
    void addVigilorInstance(VigilorInstanceInterface *instance);
    // Waits for the document in a local event loop, at most the configured time ("NavigationTimeout"
    // of the instance configuration, in seconds, 30 by default). One download at a time.
    QDomDocument loadNavigationDocument(const QUrl &url, bool *ok, QString *errorText);

    VigilorTreeModel *model() const;
    QTreeView *treeView() const;
    VigilorInstanceInterface *openInstance(int itemId) const;
    QList<int> openItemIds() const;

    // Back to the state before initNavigation (model emptied, table cleared); for tests.
    void resetForTest();

signals:
    void sigShowInstance(QVariantHash parameters);

public slots:
    void slotRemoveVigilorInstance(int itemId);
    void slotRemoveAllInstances();
    void slotTreeViewDblClick(const QModelIndex &index);
    void slotTreeViewClicked(const QModelIndex &index);

private:
    explicit VigilorNavigationWidget(QWidget *parent = nullptr);
    void setOpen(int itemId, bool open);
    void updateEmptyInstance();

    QTreeView *mTreeView = nullptr;
    VigilorTreeModel *mModel = nullptr;
    QPointer<ZAVConfig> mGlobalConfig;
    QPointer<ZAVConfig> mInstanceConfig;
    QPointer<VigilorEmptyInstance> mEmptyInstance;
    QHash<int, QPointer<VigilorInstanceInterface>> mOpenInstances;
    bool mDownloading = false;
    bool mInitialized = false;
};
