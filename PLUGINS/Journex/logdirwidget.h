#pragma once
// The folder tree in the log viewer's dock: the instance's log folder or the start centre's, one
// module folder each with its time-stamped files and "_current" link. A double-click opens a file
// (a link is followed to the file it points to) and the widget watches that file. The clean-up
// empties the folder shown, and only ever one of the two log folders.

#include <QFileSystemWatcher>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QFileSystemModel;
class QMenu;
class QPushButton;
class QTreeView;
class QVBoxLayout;

class LogDirWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LogDirWidget(QWidget *parent = nullptr);
    ~LogDirWidget() override;

    QString instanceLogFolder() const;
    QString startCentreLogFolder() const;
    QString currentRoot() const;
    QString followedFile() const;
    QStringList watchedFiles() const;
    QPushButton *locationButton() const;
    QTreeView *treeView() const;
    QFileSystemModel *model() const;
    QMenu *headerMenu() const;
    // Whether path is one of the two log folders (canonical paths compared).
    bool isLogFolder(const QString &path) const;
    // Wide enough for the file names and the size column beside them with its header whole.
    QSize sizeHint() const override;

signals:
    void fileSelected(QString path);
    void logChanged();
    void closeAllFiles();

public slots:
    void cleanupDirectory();
    void getSelectedFile(QModelIndex index);
    void createHeaderContextMenu(const QPoint &pos);
    void changeLogLocation();
    void removeCurrentFileWatcher();

private:
    void fillHeaderMenu();
    void toggleColumn(QAction *action);
    void removeEntry(const QString &path);

    QFileSystemWatcher mWatcher;
    QVBoxLayout *mLayout = nullptr;
    QPushButton *mLocation = nullptr;
    QPointer<QFileSystemModel> mModel;
    QTreeView *mTree = nullptr;
    QMenu *mHeaderMenu = nullptr;
    QList<QAction *> mColumnActions;
    QString mFollowed;
    QModelIndex mRootIndex;
    QString mInstanceFolder;
    QString mStartCentreFolder;
    QString mCurrentRoot;
};
