#pragma once
// One line of the profile tree: a profile row or, below it, a row per plug-in of that profile.
// A row shows an icon, a name line and an information line, and a tool bar (visible on the row
// under the mouse or the keyboard cursor) with the actions of its profile or plug-in. All rows
// form a list in display order (prev/next) for Up and Down.
//
// The row itself changes nothing: after the settings password where an action needs it, it
// hands over to the tree (signals), the profile, the plug-in entry or the wizard.

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class MainCtrlDlg;
class Plugin;
class Profile;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QVBoxLayout;

class RowElement : public QWidget
{
    Q_OBJECT

public:
    RowElement(Profile *profile, QTreeWidgetItem *item, QWidget *parent);
    RowElement(Plugin *plugin, QTreeWidgetItem *item, QWidget *parent);
    ~RowElement() override;

    RowElement *getPrev() const { return prev; }
    RowElement *getNext() const { return next; }
    void setPrev(RowElement *row) { prev = row; }
    void setNext(RowElement *row) { next = row; }
    QTreeWidgetItem *getTreeItem() const { return treeItem; }
    Profile *getProfileRecord() const { return profileRecord; }
    Plugin *getPluginRecord() const { return pluginRecord; }
    // The "more" menu of a plug-in row (made on the first call); null for a profile row.
    QMenu *getMoreMenu() const;
    // The tree that hears the more menu open and close: connected as soon as the menu exists.
    void setMoreMenuTree(MainCtrlDlg *tree);
    QString getNameText() const;
    QString getInfoText() const;
    QLabel *getIconLabel() const { return iconLabel; }
    // The tool bar is made the first time the row is highlighted or asked for it: most rows of a
    // large tree never show theirs.
    QToolBar *getToolBar() const;
    QList<QAction *> getActions() const { return actions; }
    QList<QToolButton *> getToolButtons() const;
    bool isOtherMenuShown() const { return otherMenuShown; }

    // Marks the row as the default profile's ("profile" = "default") or not ("true"), renews the
    // name line and re-polishes the row so that the style sheet's rules apply at once.
    void setDefaultMarking(bool isDefault);
    // Name line of a profile row: "Profilname", with the default suffix on the default profile.
    void updateProfileLabel();
    void highlight();
    void unhighlight();
    bool isProfile() const;
    bool isPlugin() const;

    // The ends of the list of rows, found from the row created last; null when there is none.
    static RowElement *firstRow();
    static RowElement *lastRow();
    static RowElement *getCurrentRow();
    static void setCurrentRow(RowElement *row);
    static void setLastCreatedRow(RowElement *row);

signals:
    void deleteElement(RowElement *row);
    void createPlugin(RowElement *row);

public slots:
    void deletePressed();
    void addPluginPressed();
    void editProfile();
    void editPlugin();
    void setAutostartBehaviour(bool on, bool apply);
    void setAutostartBehaviour(bool on);
    void setFocus();
    void slotUpdatePluginInformations();
    void setOtherMenuShown(bool shown);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupRow(int rowHeight, const QString &name, const QString &toolTip, int namePointSize, int infoPointSize,
                  const QString &info, const QPixmap &icon);
    QAction *createAction(const QString &objectName, const QIcon &icon, const char *textId);
    QToolBar *ensureToolBar();
    QMenu *ensureMoreMenu();
    void watchMoreMenu();
    QString pluginToolTip() const;
    QString profileInfoText() const;
    void showIcon(const QPixmap &pixmap);
    void setLabelsBold(bool bold);
    void startPlugin();

    RowElement *prev = nullptr;
    RowElement *next = nullptr;
    QTreeWidgetItem *treeItem = nullptr;
    Profile *profileRecord = nullptr;
    Plugin *pluginRecord = nullptr;
    QList<QAction *> actions;
    QList<QToolButton *> toolButtons;
    QLabel *nameLabel = nullptr;
    QLabel *infoLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QPixmap iconPixmap;
    QToolBar *toolBar = nullptr;
    QList<QAction *> toolBarActions;
    QAction *moreAction = nullptr;
    int toolBarIconSide = 0;
    QHBoxLayout *rowLayout = nullptr;
    QVBoxLayout *textLayout = nullptr;
    QMenu *moreMenu = nullptr;
    // The menu's entries in their order (null for the separator) until the menu is made.
    QList<QAction *> moreMenuActions;
    QPointer<MainCtrlDlg> menuTree;
    bool otherMenuShown = false;
};
