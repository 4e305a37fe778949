#pragma once
// The horizontal header of a host list. Besides the plain header it offers per column a context
// menu (reset of the user's settings, a filter editor, the multi-column sort entries and the
// table's own column entries), and paints small clickable marks at the right end of each section:
// the menu button, a filter mark, a search mark and a sort arrow with the column's sort priority.
//
// Filter texts and search words live in the table's proxy model; the header builds a changed copy
// of a map and announces it, the table routes it to the proxy (and to a bound table profile).
// Sorting requests go straight to the proxy. Header items with lines (stacked or side-by-side
// texts in one section) are painted line by line.

#include "zavwidgetparser_export.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QStyleOptionHeader>

#include <functional>

class QAction;
class QMenu;
class ZAVProxyModel;
class ZAVTableView;

// One drawable part of a header section: a line of the header item, or the whole section.
struct HeaderSectionPart
{
    QRect textRect;
    QRect areaRect;
    QString text;
    QFont font;
    int alignment = 0;
    QBrush foreground;
    QBrush background;
    bool hasBackground = false;
    bool hasForeground = false;
};

class ZAVWIDGETPARSER_EXPORT ZAVHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    // The marks painted at the right end of a section.
    enum Mark { MenuMark, FilterMark, SearchMark, SortMark };

    ZAVHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~ZAVHeaderView() override;

    void setCurrentColumn(int column);
    int getCurrentColumn() const;
    void setUserFunctionsEnabled(bool enabled);
    bool isUserFunctionsEnabled() const;
    // Also shows the sort indicator and refreshes the header's style.
    void setSortFunctionEnabled(bool enabled);
    bool isSortFunctionEnabled() const;
    // Hiding also clears the indicator (section -1, ascending).
    void showSortIndicator(bool shown);

    void createSortMenu(QPointer<QMenu> menu, int column = -1);
    void createFilterEditor(QPointer<QMenu> menu, int column = -1);
    void createRemoveUserSettingsAction(QPointer<QMenu> menu);
    void showSortMenu(const QPoint &point);
    void showFilterMenu(const QPoint &point);
    // Whether the user has anything to reset: profile settings, or a hidden column that the host
    // did not hide.
    bool hasUserSettings() const;
    // The latest header context menu; null when none exists.
    QMenu *getContextMenu() const;
    // Where the last painting put a mark of section; a null rectangle when it is not shown.
    QRect getMarkRect(Mark mark, int section) const;

    // Paints the marks of section with painter, or only measures them without one (no mark is
    // then recorded); marksArea receives the area the marks take.
    void paintSectionMarks(QPainter *painter, int section, QStyleOptionHeader option, QRect &marksArea) const;
    // (-1, -1) when the header is not a table's or the table sizes its sections from the items.
    QSize sectionMarksSize(int section) const;
    // Room for three sort arrows and a little more.
    int getMinimumSectionSize() const;

    // Runs every menu of the header at a global position. Tests replace it so that nothing
    // blocks; an empty function restores QMenu::exec.
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &globalPos)>;
    static void setMenuRunner(MenuRunner runner);

signals:
    void filterColumnMapChanged(QMap<int, QString> map);
    void searchColumnMapChanged(QMap<int, QString> map);
    void searchInColumn(int column, QString word, bool forward);
    void removeUserSettings(int mode);

public slots:
    void setSearchWord(QString word = QString(), int column = -1);
    void setFilter(QString text = QString());
    void createContextMenu(const QPoint &point);
    void setFilter(int column, QString text, bool set = true);
    void startSearch();
    void startSearch(bool forward);
    void removeAllSorting();
    void removeSortColumn();
    void addSortColumn();
    void sort(int order);
    void changeSortPriority(int up);
    void setEmptyAsLast(bool on);
    void slotOnFilterEditorChanged(QString text);

protected:
    bool event(QEvent *event) override;
    // Tooltips arrive at the viewport; they are answered as event does.
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    ZAVProxyModel *proxyModel() const;
    ZAVTableView *tableView() const;
    void runMenu(QMenu *menu, const QPoint &globalPos);
    bool markToolTip(QEvent *event);

    int mCurrentColumn = -1;
    bool mSortFunctionEnabled = false;
    bool mUserFunctionsEnabled = false;
    QPointer<QMenu> mContextMenu;
    QAction *mHiddenDefaultAction = nullptr;
    mutable QMap<int, QRect> mMenuMarks;
    mutable QMap<int, QRect> mFilterMarks;
    mutable QMap<int, QRect> mSearchMarks;
    mutable QMap<int, QRect> mSortMarks;
};
