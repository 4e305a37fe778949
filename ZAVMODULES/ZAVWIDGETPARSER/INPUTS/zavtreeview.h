#pragma once
// The tree of host screens ("TreeView"): rows that the host describes element by element ("TI"/"I"
// rows on levels, "H"/"HeaderItem" column headers, "Text"/"TR" translations), optionally with
// several columns, or with "isMenu" a one-column menu tree that the GUI session shows in its menu
// dock. The rows are ZAVDataItems of a ZAVDataModel the tree owns; row icons come through the
// process's downloader.
//
// While shown, the tree takes options like the option column of a host list: header items mark
// selection columns ("selCol"), rows list their allowed values ("Values"), and the user puts an
// option on the selected rows through an option button of its context menu or by typing it while
// Ctrl is held. Marked rows go back to the host, one "Record" per row. The option "1" on a row
// with child rows opens or closes it instead, once per row. Other widgets and the test recorder
// select or hide rows by their ID or TextID. With "keyID" the tree remembers its opened rows and
// its current row for the next build of the same tree (ZAVTreeViewState).

#include "zavwidgetparser_export.h"

#include "zavdataitemcacheinterface.h"
#include "zavitemroles.h"
#include "zavobject.h"

#include <QHash>
#include <QItemSelection>
#include <QModelIndex>
#include <QPixmap>
#include <QStringList>
#include <QTreeView>
#include <QUuid>
#include <QVariant>

#include <memory>

class TestManager;
class ZAVAction;
class ZAVContextMenu;
class ZAVDataItem;
class ZAVDataModel;
class ZAVTreeViewPrivate;

// The item roles the tree writes and reads on its rows.
struct ZAVTreeItemRoles
{
    enum Role {
        OptionValueRole = ZAVDataItemRoleNames::SpareValueRole, // option chosen for the row
        ItemTypeRole = ZAVDataItemRoleNames::ItemTypesRole,     // RowItemType or HeaderItemType
        RowNumberRole = ZAVDataItemRoleNames::DisplayRowRole,   // the element's "Row", 1-based
        IconSizeRole = ZAVDataItemRoleNames::IconSizeRole,
        IconScaleRole = ZAVDataItemRoleNames::IconScaleRole,
        IdRole = ZAVDataItemRoleNames::IdRole,
        TextIdRole = ZAVDataItemRoleNames::TextIdRole,
        LevelRole = ZAVDataItemRoleNames::TreeLevelRole
    };
    // Item types of the tree's elements: cell or header kind plus per-column storage.
    enum ItemType {
        RowItemType = ZAVDataItemRoleNames::PerColumnItem | ZAVDataItemRoleNames::CellItem,
        HeaderItemType = ZAVDataItemRoleNames::PerColumnItem | ZAVDataItemRoleNames::HeaderItem,
        MenuItemType = ZAVDataItemRoleNames::CellItem
    };
};

class ZAVWIDGETPARSER_EXPORT ZAVTreeView : public QTreeView, public ZAVObject, public ZAVDataItemCacheInterface
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QTreeView)

    // Settings of the plug-in instance that bound what a screen may ask for.
    static const QString MaxColumnsKey;  // default 1,000 columns
    static const QString MaxIconSizeKey; // default 1,024 pixels a side
    static const QString StateKeysKey;   // keys the state memory holds, default 500

    explicit ZAVTreeView(QWidget *parent = nullptr);
    ~ZAVTreeView() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;
    void setSessionID(const QString &sessionId) override;

    QString getButtonAreaName() const;
    bool isMenu() const;
    void setTestManager(TestManager *manager);
    TestManager *getTestManager() const;
    ZAVDataModel *dataModel() const;
    // Session id joined with "keyID"; empty for a tree without "keyID".
    QString stateKey() const;
    QList<int> selectionColumns() const;
    ZAVAction *getDefaultAction() const;
    ZAVAction *getMenuAction() const;
    ZAVContextMenu *getContextMenu() const;

    // Role RowNumberRole of the index's item at its column; -1 without item, 0 without number.
    int rowNumberOf(const QModelIndex &index) const;
    bool selectItemsByValue(const QModelIndex &parent, QHash<QString, QString> values, bool markLeaves,
                            bool matchPlainKey);
    // Shows the rows below parent whose keys (ID parts, TextID) hold value or that lead to such a
    // row, and hides the others. The tree hides rows for this filter only: the whole finished tree
    // keeps the states it set instead of asking the view for each row.
    bool filterRowsByValue(const QModelIndex &parent, const QString &value);
    // Column-0 indexes of the marked rows, each row before its child rows.
    QModelIndexList collectMarkedIndexes() const;
    // The option a key types while Ctrl is held: digits, capitals except A, C, F, V and X.
    static QString keyToOptionText(int key);

signals:
    void HotkeyEntered(QString key);
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void createNewSession(QHash<QString, QVariant> parameters);
    void signalSelectionChanged();
    void signalSelectionItem(QString ids, bool selected);

public slots:
    void setContextMenu(ZAVContextMenu *menu);
    void showContextMenu(QPoint position);
    void slotSelection(QString value, bool);
    void slotVisibleRows(QString value, bool show);
    void slotSetItemIcon(QUuid id, QPixmap pixmap);
    void copyAction();
    void doubleClick(QModelIndex index);
    void newExpand(QModelIndex index);
    void newCollapse(QModelIndex index);
    void slotSelectionChanged(QItemSelection selected, QItemSelection deselected);

    // Room for the shown items' texts whole (up to some sixty characters), beside the scroll bar.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void applyTreeAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &ns);
    void applyElement(const QXmlAttributes &attributes, int itemType, ObjectSettings *settings, const QString &ns);
    // The attributes that name an element's icon, taken before the item consumes its attributes.
    struct IconNames
    {
        bool hostFile = false;
        QString fd;
        bool iconGiven = false;
        QString icon;
        QString ic;
        QString text;
    };
    void requestIcon(const IconNames &names, const QModelIndex &index, bool rowElement, int column);
    bool passesSelectionFilter(const QModelIndex &index) const;
    // The parts of a row's ID, then its TextID: the values that show the row when filtering.
    QStringList filterKeysOf(ZAVDataItem *item) const;
    // filterRowsByValue over the whole finished tree, on the rows and states it keeps.
    bool filterWholeTree(const QString &value);
    // Applies option to the selected indexes that pass filter (or all when filter is off); a
    // parent row with option "1" opens or closes once. True when a row was toggled.
    bool applyOption(const QString &option, bool filter, bool onlyAllowed, bool *marked);
    void makeCurrentAndSelect(const QModelIndex &index, QItemSelectionModel::SelectionFlags flags);
    bool isTestManagerState012() const;

    const std::unique_ptr<ZAVTreeViewPrivate> d;
    QMultiHash<QUuid, QPersistentModelIndex> mPendingIcons;
};
