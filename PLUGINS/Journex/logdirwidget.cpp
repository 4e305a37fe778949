#include "logdirwidget.h"

#include "duravo.h"
#include "journexdialogs.h"
#include "journexses.h"
#include "logmodule.h"
#include "zavconfig.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#define JOURNEXLOG(level) ZAVLOG(level, QStringLiteral("Journex"))

namespace {

// Canonical form of a configured folder; an empty text stands for the working folder, a
// missing folder gives an empty text.
QString canonicalFolder(const QString &folder)
{
    return QFileInfo(folder.isEmpty() ? QDir::currentPath() : folder).canonicalFilePath();
}

// The width a cell of the size column needs for the widest size the model shows ("999.99 MiB"
// and the like, in the user's locale), with the view's margins around the text.
int sizeColumnWidth(QTreeView *tree)
{
    const QFontMetrics metrics(tree->font());
    const QLocale locale;
    int widest = 0;
    for (qint64 unit : {qint64(1) << 10, qint64(1) << 20, qint64(1) << 30, qint64(1) << 40})
        widest = qMax(widest, metrics.horizontalAdvance(locale.formattedDataSize(unit * 1000 - 1)));
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    return qMax(tree->header()->sectionSizeHint(1), widest + 2 * margin + metrics.averageCharWidth());
}

// The width a column after the size needs for its header and the widest of the given cell
// texts, with the view's margins around the text.
int textColumnWidth(QTreeView *tree, int column, const QStringList &texts)
{
    const QFontMetrics metrics(tree->font());
    int widest = 0;
    for (const QString &text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    return qMax(tree->header()->sectionSizeHint(column), widest + 2 * margin + metrics.averageCharWidth());
}

} // namespace

LogDirWidget::LogDirWidget(QWidget *parent) : QWidget(parent)
{
    mLayout = new QVBoxLayout(this);
    mLayout->setMargin(0);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLocation = new QPushButton(this);
    mLocation->setObjectName(QStringLiteral("locationButton"));
    connect(mLocation, &QPushButton::clicked, this, &LogDirWidget::changeLogLocation);
    mLayout->addWidget(mLocation);
    mModel = new QFileSystemModel(this);
    mTree = new QTreeView(this);
    mTree->setModel(mModel);
    mLayout->addWidget(mTree);

    const QHash<QString, QVariant> properties = JournexSes::properties();
    mInstanceFolder = properties.value(QStringLiteral("InstanceLogPath")).toString();
    if (mInstanceFolder.isEmpty()) {
        ZAVConfig *config = JournexSes::instanceConfig();
        mInstanceFolder = config ? config->value(QStringLiteral("logDirPath")).toString() : QString();
        if (mInstanceFolder.isEmpty()) {
            mInstanceFolder = QStringLiteral("./LOGS");
            if (config)
                config->setValue(QStringLiteral("logDirPath"), mInstanceFolder);
        }
    }
    JOURNEXLOG(DEBUG) << "Setting profile log directory to: " << mInstanceFolder;
    mStartCentreFolder = properties.value(QStringLiteral("GlobalPath")).toString();
    if (!mStartCentreFolder.isEmpty())
        mStartCentreFolder += QStringLiteral("/LOGS");
    else
        mLocation->hide();

    mTree->setSortingEnabled(true);
    changeLogLocation();
    connect(mTree, &QTreeView::doubleClicked, this, &LogDirWidget::getSelectedFile);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &LogDirWidget::logChanged);
    mTree->setColumnWidth(0, 250);
    // Sizes read whole ("1.82 KiB", not "1.82").
    mTree->setColumnWidth(1, sizeColumnWidth(mTree));
    // The kind and the time of a file read whole as well: the dock takes the room of every
    // column it shows (a column at its edge would be cut to its first letters).
    if (mModel->columnCount() > 3) {
        // The kinds the log folders hold ("log File", "Folder") and a date and time of two-digit
        // day, month, hour and minute in the user's form.
        mTree->setColumnWidth(2, textColumnWidth(mTree, 2, {QStringLiteral("Folder"), QStringLiteral("log File"), QStringLiteral("txt File")}));
        const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 59));
        mTree->setColumnWidth(3, textColumnWidth(mTree, 3, {QLocale::system().toString(late, QLocale::ShortFormat)}));
    }
    mTree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mTree->header(), &QWidget::customContextMenuRequested, this, &LogDirWidget::createHeaderContextMenu);
    mHeaderMenu = new QMenu(mTree);
    fillHeaderMenu();
}

LogDirWidget::~LogDirWidget() = default;

QSize LogDirWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (!mTree || !mModel || mModel->columnCount() < 2)
        return hint;
    // The dock takes this width: the name column alone would leave the size column's header cut
    // to its first letter.
    // Every column the tree shows fits: one at the dock's edge would be cut to its first letters.
    const QMargins margins = mLayout ? mLayout->contentsMargins() : QMargins();
    int columns = 0;
    for (int column = 0; column < mModel->columnCount(); ++column) {
        if (mTree->isColumnHidden(column))
            continue;
        columns += column == 1 ? qMax(mTree->columnWidth(1), sizeColumnWidth(mTree)) : mTree->columnWidth(column);
    }
    const int width = columns + 2 * mTree->frameWidth() + mTree->verticalScrollBar()->sizeHint().width() + margins.left()
                      + margins.right();
    hint.setWidth(qMax(hint.width(), width));
    return hint;
}

void LogDirWidget::fillHeaderMenu()
{
    mHeaderMenu->clear();
    mColumnActions.clear();
    if (!mModel)
        return;
    for (int column = 1; column < mModel->columnCount(); ++column) {
        QAction *action = mHeaderMenu->addAction(mModel->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!mTree->isColumnHidden(column));
        mColumnActions.append(action);
    }
}

QString LogDirWidget::instanceLogFolder() const
{
    return mInstanceFolder;
}

QString LogDirWidget::startCentreLogFolder() const
{
    return mStartCentreFolder;
}

QString LogDirWidget::currentRoot() const
{
    return mCurrentRoot;
}

QString LogDirWidget::followedFile() const
{
    return mFollowed;
}

QStringList LogDirWidget::watchedFiles() const
{
    return mWatcher.files();
}

QPushButton *LogDirWidget::locationButton() const
{
    return mLocation;
}

QTreeView *LogDirWidget::treeView() const
{
    return mTree;
}

QFileSystemModel *LogDirWidget::model() const
{
    return mModel.data();
}

QMenu *LogDirWidget::headerMenu() const
{
    return mHeaderMenu;
}

void LogDirWidget::changeLogLocation()
{
    if (!mModel || !mTree)
        return;
    QString root;
    if (mCurrentRoot.isEmpty() || mCurrentRoot == mStartCentreFolder) {
        root = mInstanceFolder;
        mLocation->setText(tr("PGM3073") + QStringLiteral(" Log"));
    } else {
        root = mStartCentreFolder;
        mLocation->setText(QStringLiteral("Vodev Everer Log"));
    }
    mCurrentRoot = root;
    mRootIndex = mModel->setRootPath(root);
    mTree->setRootIndex(mRootIndex);
    mTree->sortByColumn(0, Qt::AscendingOrder);
}

void LogDirWidget::getSelectedFile(QModelIndex index)
{
    if (!mModel)
        return;
    removeCurrentFileWatcher();
    QString path = mModel->filePath(index);
    JOURNEXLOG(INFO) << "Selected File: " << path;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return;
    if (info.isSymLink()) {
        path = info.symLinkTarget();
        if (QFileInfo(path).isDir())
            return;
    }
    // Only regular files are shown (links followed): a pipe or a device would hold the viewer.
    const QFileInfo shown(path);
    if (shown.exists() && !shown.isFile()) {
        JOURNEXLOG(WARNING) << "Not a regular file, not opened: " << path;
        return;
    }
    mWatcher.addPath(path);
    JOURNEXLOG(DEBUG) << "Add File to FileSystemWatcher: " << path;
    mFollowed = path;
    emit fileSelected(path);
}

void LogDirWidget::removeCurrentFileWatcher()
{
    if (mFollowed.isEmpty())
        return;
    mWatcher.removePath(mFollowed);
    JOURNEXLOG(DEBUG) << "Remove File from FileSystemWatcher: " << mFollowed;
}

void LogDirWidget::createHeaderContextMenu(const QPoint &pos)
{
    fillHeaderMenu();
    QAction *chosen = mHeaderMenu->exec(mTree->header()->mapToGlobal(pos));
    if (chosen)
        toggleColumn(chosen);
}

void LogDirWidget::toggleColumn(QAction *action)
{
    const int i = mColumnActions.indexOf(action);
    if (i < 0)
        return;
    mTree->setColumnHidden(i + 1, !action->isChecked());
    JOURNEXLOG(DEBUG) << "Hide column with index: " << i + 1;
}

bool LogDirWidget::isLogFolder(const QString &path) const
{
    const QString root = canonicalFolder(path);
    if (root.isEmpty())
        return false;
    return root == canonicalFolder(mInstanceFolder)
           || (!mStartCentreFolder.isEmpty() && root == canonicalFolder(mStartCentreFolder));
}

void LogDirWidget::removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A link directly in the log folder goes itself; what it points to is never entered.
    if (info.isSymLink()) {
        if (!QFile::remove(path))
            JOURNEXLOG(ERROR) << "Failed to remove link " << path;
        return;
    }
    if (!info.isDir())
        return;
    // The files being written stay: the targets of the folder's "_current" links, and the links.
    QSet<QString> current;
    const QFileInfoList links =
        QDir(path).entryInfoList({QStringLiteral("*_current.lnk")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        const QString target = QFileInfo(link.symLinkTarget()).canonicalFilePath();
        if (!target.isEmpty()) {
            current.insert(target);
            current.insert(link.absoluteFilePath());
        }
    }
    if (current.isEmpty()) {
        GetDuravo()->deleteCompleteFolder(path);
        return;
    }
    QStringList folders;
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo entryInfo = it.fileInfo();
        if (entryInfo.isDir() && !entryInfo.isSymLink()) {
            folders.prepend(entry);
            continue;
        }
        const QString real = entryInfo.isSymLink() ? entryInfo.absoluteFilePath() : entryInfo.canonicalFilePath();
        if (current.contains(real) || current.contains(entryInfo.absoluteFilePath()))
            continue;
        if (!QFile::remove(entry))
            JOURNEXLOG(ERROR) << "Failed to remove file " << entry;
    }
    for (const QString &folder : qAsConst(folders))
        QDir().rmdir(folder);
    JOURNEXLOG(INFO) << "Kept the current log file of " << path;
}

void LogDirWidget::cleanupDirectory()
{
    if (!mModel)
        return;
    const QString root = mModel->rootPath();
    if (!isLogFolder(root)) {
        QMessageBox box(QMessageBox::Critical, tr("KRT2053"),
                        QStringLiteral("The current rootpath is no valid log path.\nFor security reasons using the clean "
                                       "up function is not possible.") +
                            QStringLiteral("\n\nThe current rootpath is: '") + root + QLatin1Char('\''),
                        QMessageBox::Ok, nullptr);
        JournexDialogs::runBox(box);
        return;
    }
    QMessageBox question(QMessageBox::Question, tr("Log Viewer"),
                         QStringLiteral("%1\n%2").arg(tr("PGM3430"), tr("PGM3431")), QMessageBox::Yes | QMessageBox::No,
                         nullptr);
    if (JournexDialogs::runBox(question) != QMessageBox::Yes)
        return;

    QStringList paths;
    // What lies directly in the folder, read from the disk rather than from the model, which
    // fills itself in the background and may not list everything yet.
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries)
        paths.append(entry.absoluteFilePath());

    QFileSystemModel *old = mModel.data();
    mTree->setModel(nullptr);
    old->deleteLater();
    mModel = nullptr;
    removeCurrentFileWatcher();
    emit closeAllFiles();

    for (const QString &path : qAsConst(paths))
        removeEntry(path);

    mModel = new QFileSystemModel(this);
    mTree->setModel(mModel);
    mCurrentRoot.clear();
    changeLogLocation();
}
