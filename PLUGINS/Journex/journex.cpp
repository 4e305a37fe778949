#include "journex.h"

#include "configdialog.h"
#include "duravo.h"
#include "finddialog.h"
#include "journexses.h"
#include "logdirwidget.h"
#include "logmodule.h"
#include "logview.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavsyntaxhighlighter.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// The open log's path in the status bar: whole where the bar has room, else shortened in its
// middle (the file name stays in sight), so that a long path never widens the window; the tool
// tip holds it whole.
class PathLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        hint.setWidth(qMin(hint.width(), fontMetrics().averageCharWidth() * 40));
        return hint;
    }

    QSize minimumSizeHint() const override
    {
        QSize hint = QLabel::minimumSizeHint();
        hint.setWidth(qMin(hint.width(), fontMetrics().averageCharWidth() * 12));
        return hint;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

} // namespace

// Room left on the screen for the frame a window manager puts around the window (title bar and
// borders), which the window does not know before it is shown.
constexpr int kFrameRoom = 64;

#define JOURNEXLOG(level) ZAVLOG(level, QStringLiteral("Journex"))

Journex::Journex(const QString &instanceKey) : mInstanceKey(instanceKey) {}

Journex::~Journex()
{
    for (QObject *object : std::initializer_list<QObject *>{mView.data(), mTree.data(), mDock.data(), mFind.data(),
                                                            mToolBar.data(), mMenu.data(), mConfig.data(),
                                                            mCleanup.data()}) {
        if (object)
            object->deleteLater();
    }
    if (mStorage) {
        // The storage would dispose of the parts above once more; they go already.
        mStorage->getPtrDockWidgets()->clear();
        mStorage->getPtrToolBars()->clear();
        mStorage->getPtrMenues()->clear();
        mStorage->deleteLater();
    }
}

void Journex::startInstance()
{
    if (mStarted)
        return;
    mStarted = true;
    Duravo *duravo = GetDuravo();
    mView = new LogView();
    mTree = new LogDirWidget();
    mDock = new QDockWidget();
    mDock->setWidget(mTree);
    mFind = new FindDialog();

    mHighlighter = new ZAVSyntaxHighlighter(mView->document());
    const auto bold = ZAVSyntaxHighlighter::ZAVHighlighterStyles(ZAVSyntaxHighlighter::Bold);
    mHighlighter->addHighlighterRule(QStringLiteral("(FATAL  |ERROR  )"), false, Qt::black, Qt::red, bold);
    mHighlighter->addHighlighterRule(QStringLiteral("(WARNING)"), false, Qt::black, Qt::yellow, bold);
    mHighlighter->addHighlighterRule(QStringLiteral("(INFO   |DEBUG  |NOTICE )"), false, Qt::black,
                                     QColor(QStringLiteral("palegreen")), bold);
    mHighlighter->addHighlighterRule(QStringLiteral("\\d\\d\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d\\d\\d"), false,
                                     Qt::black, QColor(QStringLiteral("lemonchiffon")), bold);
    mHighlighter->addHighlighterRule(QStringLiteral("</?([^\\s/>]+)"), true, Qt::darkMagenta, Qt::white, bold);
    mHighlighter->addHighlighterRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\=)"), true, Qt::red, Qt::white,
                                     ZAVSyntaxHighlighter::ZAVHighlighterStyles());
    // A log file of many megabytes opens at the speed of plain text: only the lines on screen
    // are highlighted, the others when they come into sight.
    mHighlighter->highlightShownBlocksOnly(mView);

    if (ZAVConfig *config = JournexSes::instanceConfig()) {
        const QByteArray geometry = config->value(QStringLiteral("Journex/DirGeometry")).toByteArray();
        if (!geometry.isEmpty())
            mDock->restoreGeometry(geometry);
    }

    connect(mTree.data(), &LogDirWidget::fileSelected, mView.data(), &LogView::loadLogFile);
    connect(mTree.data(), &LogDirWidget::logChanged, mView.data(), &LogView::appendToViewer);
    connect(mTree.data(), &LogDirWidget::logChanged, this, &Journex::updateStatusBar);
    connect(mFind.data(), &FindDialog::findText, mView.data(), &LogView::findWord);
    connect(mView.data(), &LogView::changedWindowTitle, this, &Journex::changedWindowTitle);

    mMenu = new QMenu(tr("PGM2889"));
    mConfig = new QAction(duravo->createIcon(QStringLiteral("editconfig.png"), QString()), tr("PGM2857"), nullptr);
    mConfig->setObjectName(QStringLiteral("editConfigAction"));
    connect(mConfig.data(), &QAction::triggered, this, &Journex::openConfig);
    mCleanup = new QAction(duravo->createIcon(QStringLiteral("edittrash.png"), QString()), tr("PGM3054"), mView.data());
    mCleanup->setObjectName(QStringLiteral("cleanupAction"));
    connect(mCleanup.data(), &QAction::triggered, mTree.data(), &LogDirWidget::cleanupDirectory);
    connect(mTree.data(), &LogDirWidget::closeAllFiles, mView.data(), &LogView::closeLogFile, Qt::DirectConnection);

    mToolBar = new QToolBar(tr("PGM2857"));
    mLineWrap = new QAction(duravo->createIcon(QStringLiteral("autocarriagereturn.png"), QString()), tr("PGM3851"),
                            mToolBar.data());
    mLineWrap->setObjectName(QStringLiteral("lineWrapAction"));
    mLineWrap->setCheckable(true);
    connect(mLineWrap, &QAction::toggled, mView.data(), &LogView::slotToggleLineWrap);
    mAutoScroll = new QCheckBox(tr("PGM3052"), mToolBar.data());
    mAutoScroll->setObjectName(QStringLiteral("autoScrollCheckBox"));
    connect(mAutoScroll, &QCheckBox::toggled, mView.data(), &LogView::setAutoScroll);
    mToolBar->addAction(mCleanup.data());
    mToolBar->addSeparator();
    mToolBar->addAction(mLineWrap);
    mToolBar->addSeparator();
    mToolBar->addWidget(mAutoScroll);

    mMenu->addAction(mLineWrap);
    mMenu->addSeparator();
    mMenu->addAction(mCleanup.data());
    mMenu->addSeparator();
    mMenu->addAction(mConfig.data());

    mStatusBar = new QStatusBar();
    mPathLabel = new PathLabel(mStatusBar);
    mTimeLabel = new QLabel(mStatusBar);
    mSizeLabel = new QLabel(mStatusBar);
    for (QLabel *label : {mPathLabel, mTimeLabel, mSizeLabel}) {
        label->hide();
        mStatusBar->addPermanentWidget(label, 0);
    }

    mStorage = new WidgetStorage();
    mStorage->setWidget(mView.data());
    mStorage->getPtrMenues()->append(mMenu.data());
    mStorage->getPtrDockWidgets()->append(mDock.data());
    mStorage->getPtrToolBars()->append(mToolBar.data());
    mStorage->getPtrToolBars()->append(mFind.data());
    mStorage->setStatusBar(mStatusBar.data());
    mStorage->setWindowSizeHint(windowSize());
    emit addWidgetStorage(mStorage.data());
}

QSize Journex::windowSize() const
{
    // A window that sized itself would take at most two thirds of the screen's width, of which
    // the folder tree, whose columns all read whole, leaves the log little more than its time
    // stamps. It opens as wide as the tree and a log pane of a hundred characters need, within
    // the screen with room for the window manager's frame, and as high as a window takes by
    // itself (two thirds of the screen).
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !mView || !mDock)
        return QSize(-1, -1);
    const QRect available = screen->availableGeometry();
    const int pane = mView->fontMetrics().averageCharWidth() * 100 + 2 * mView->frameWidth()
                     + mView->verticalScrollBar()->sizeHint().width();
    // The sub-window's frame and the window's borders around the two.
    const int chrome = 48;
    const int width = qMin(mDock->sizeHint().width() + pane + chrome, available.width() - kFrameRoom);
    const int height = qMin(available.height() * 2 / 3, available.height() - kFrameRoom);
    return QSize(width, height);
}

void Journex::retranslate()
{
    if (!mMenu)
        return;
    mMenu->setTitle(tr("PGM2889"));
    mConfig->setText(tr("PGM2857"));
    mCleanup->setText(tr("PGM3054"));
    mLineWrap->setText(tr("PGM3851"));
    mAutoScroll->setText(tr("PGM3052"));
}

bool Journex::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    // The window may close without a question. It is the instance's one window: with it the
    // instance has ended, and the loader, which does not quit on its last window by itself, ends
    // the process (a next start from the start centre starts it anew). Reported once, and after
    // the loader's close of the window has returned.
    if (!mFinishReported) {
        mFinishReported = true;
        JOURNEXLOG(DEBUG) << "The log viewer's window closes; the instance has finished.";
        QTimer::singleShot(0, this, [this] { emit changedState(ZAVInstanceInterface::Finished); });
    }
    return true;
}

void Journex::openConfig()
{
    JournexSes::sharedConfigDialog()->execConfig(QStringLiteral("Instances/") + mInstanceKey);
    if (mView)
        mView->updateSettings();
}

void Journex::changedWindowTitle()
{
    if (!mView)
        return;
    if (mStorage) {
        mStorage->getChangedStates() |= WidgetStorage::States(0x100);
        emit changedWidgetStorage(mStorage.data());
    }
    updateStatusBar();
}

void Journex::updateStatusBar()
{
    if (!mView || !mPathLabel)
        return;
    QFile *file = mView->file();
    if (!file) {
        for (QLabel *label : {mPathLabel, mTimeLabel, mSizeLabel})
            label->hide();
        return;
    }
    const QFileInfo info(mView->fileName());
    mPathLabel->setText(QDir::toNativeSeparators(info.absoluteFilePath()));
    mPathLabel->setToolTip(mPathLabel->text());
    mTimeLabel->setText(QStringLiteral("Modified: ") + info.lastModified().toString(QStringLiteral("dd.MM.yy hh:mm:ss")));
    mSizeLabel->setText(QStringLiteral("Size: %1 kb").arg(info.size() / 1024));
    for (QLabel *label : {mPathLabel, mTimeLabel, mSizeLabel})
        label->show();
}

void Journex::shutdown(ZAVInstanceInterface::ShutdownOptions)
{
    JOURNEXLOG(DEBUG) << "Shutdown Journex";
    mStarted = false;
    if (ZAVConfig *config = JournexSes::instanceConfig()) {
        if (mDock)
            config->setValue(QStringLiteral("Journex/DirGeometry"), mDock->saveGeometry());
    }
}

bool Journex::isStarted() const
{
    return mStarted;
}

LogView *Journex::logView() const
{
    return mView.data();
}

LogDirWidget *Journex::logDirWidget() const
{
    return mTree.data();
}

QDockWidget *Journex::dock() const
{
    return mDock.data();
}

FindDialog *Journex::findBar() const
{
    return mFind.data();
}

QToolBar *Journex::toolBar() const
{
    return mToolBar.data();
}

QMenu *Journex::menu() const
{
    return mMenu.data();
}

QStatusBar *Journex::statusBar() const
{
    return mStatusBar.data();
}

QList<QLabel *> Journex::statusLabels() const
{
    return {mPathLabel, mTimeLabel, mSizeLabel};
}

WidgetStorage *Journex::widgetStorage() const
{
    return mStorage.data();
}

ZAVSyntaxHighlighter *Journex::highlighter() const
{
    return mHighlighter;
}

QAction *Journex::cleanupAction() const
{
    return mCleanup.data();
}

QAction *Journex::configAction() const
{
    return mConfig.data();
}

QAction *Journex::lineWrapAction() const
{
    return mLineWrap;
}

QCheckBox *Journex::autoScrollCheckBox() const
{
    return mAutoScroll;
}
