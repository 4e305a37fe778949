// The start centre's window: actions, tray icon and menu, menu bar, tool bar, showing and
// hiding, retranslation and the close dialog.

#include "marvolt.h"

#include "globalsettingsdlg.h"

#include <sys/resource.h>

#include "duravo.h"
#include "logmodule.h"
#include "mainctrldlg.h"
#include "plugin.h"
#include "proxystyle.h"
#include "stylefactory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QFile>
#include <QPushButton>
#include <QSpacerItem>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace {

const QString kWindowModule = QStringLiteral("MARVOLT");

// The override sits in a function-local static, so it is constructed on first use, and reader and
// setter reach the same object through the returned reference.
std::function<bool()> &systemTrayCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

bool Marvolt::isSystemTrayAvailable()
{
    // An empty function means no override is set. Calling one would throw std::bad_function_call,
    // so it is tested first and Qt's own answer is used instead.
    const std::function<bool()> check = systemTrayCheck();
    return check ? check() : QSystemTrayIcon::isSystemTrayAvailable();
}

void Marvolt::setSystemTrayCheck(std::function<bool()> check)
{
    systemTrayCheck() = std::move(check);
}

// Must run before createTrayIcon(), createMenuBar() and the tool bar, which all share these
// objects, so a change of text or visibility shows in every place at once. mUpdateAction and
// mExportAction are made only under their conditions, which is why later code tests them for null.
void Marvolt::createActions()
{
    // The text is a translation key looked up once, here; after a language change retranslate()
    // has to look up the same keys again. An empty icon name leaves the action without an icon.
    auto make = [this](const char *text, const QString &icon) {
        auto *action = new QAction(tr(text), this);
        if (!icon.isEmpty())
            action->setIcon(GetDuravo()->createIcon(icon, QString()));
        return action;
    };
    mHideAction = make("PGM3056", QString());
    connect(mHideAction, &QAction::triggered, this, &QWidget::hide);
    mShowAction = make("PGM3058", QString());
    connect(mShowAction, &QAction::triggered, this, &Marvolt::show);
    mExitAction = make("PGM2519", QStringLiteral("application_exit_32.png"));
    // Exit goes through close() rather than quitting directly, so that closeEvent() can ask about
    // plug-ins that are still running.
    connect(mExitAction, &QAction::triggered, this, &QWidget::close);
    mSettingsAction = make("PGM2857", QStringLiteral("application_config_32.png"));
    connect(mSettingsAction, &QAction::triggered, this, &Marvolt::showSettingsDlg);
    // Its triggered signal is connected in initVisuals(), not here.
    mNewProfileAction = make("PGM2766", QStringLiteral("profile_add_32.png"));
    if (isNotMSIUpdate()) {
        mUpdateAction = make("PGM3063", QStringLiteral("action_update.png"));
        mUpdateAction->setObjectName(QStringLiteral("Action_StartUpdate"));
        mUpdateAction->setProperty("PGTID", QStringLiteral("PGM3063"));
        connect(mUpdateAction, &QAction::triggered, this, &Marvolt::startManualUpdate);
    }
    if (isAdminMode()) {
        mExportAction = make("PGM4409", QString());
        mExportAction->setObjectName(QStringLiteral("Action_ExportTemplateProfile"));
        connect(mExportAction, &QAction::triggered, this, &Marvolt::slotExportTemplateProfile);
    }
}

// Needs the actions from createActions(). The menu is built even when there is no tray, because
// createMenuBar() takes its entries over in that case; mTrayIcon is then not created, and that is
// what createMenuBar() tests.
void Marvolt::createTrayIcon()
{
    mTrayMenu = new QMenu(this);
    mTrayMenu->setIcon(windowIcon());
    mTrayMenu->addAction(mHideAction);
    mTrayMenu->addAction(mShowAction);
    mTraySeparator = mTrayMenu->addSeparator();
    mTrayMenu->addAction(mExitAction);
    if (!isSystemTrayAvailable()) {
        // The window takes the tray's place; balloon messages go to the log. A desktop without a
        // tray (and every run under Xvfb) is a normal case, not a fault.
        ZAVLOG(INFO, kWindowModule) << "Unable to find a task bar: the window takes the tray's place.";
        return;
    }
    mTrayIcon = new QSystemTrayIcon(GetDuravo()->createIcon(QStringLiteral("marvolt.png"), QString()), this);
    // With the TestXML start parameter the icon exists but stays invisible. mTrayIcon is still
    // set, so the menu bar is laid out as for a desktop with a tray.
    mTrayIcon->setVisible(!getStartParameters().contains(QStringLiteral("TestXML")));
    // A double click toggles the window by the hidden flag that showEvent() and hideEvent() keep
    // up to date; other kinds of activation are ignored here.
    connect(mTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::DoubleClick)
            return;
        if (isWindowHidden())
            show();
        else
            hide();
    });
    mTrayIcon->setContextMenu(mTrayMenu);
}

void Marvolt::addSysTrayContextMenuEntry(const QString &text)
{
    if (!mTrayMenu)
        return;
    auto *action = new QAction(text, this);
    // Inserting before the separator keeps Exit as the last entry, below the line. createMenuBar()
    // copies the entries that are present when it runs.
    mTrayMenu->insertAction(mTraySeparator, action);
}

// Reads mTrayIcon and mTrayMenu, so the tray has to be set up, or found missing, before this runs.
void Marvolt::createMenuBar()
{
    auto *bar = new QMenuBar(this);
    bar->setWindowTitle(tr("SFT0058A"));
    bar->setObjectName(QStringLiteral("Marvolt_MenuBar"));
    mFileMenu = bar->addMenu(tr("PGM2889"));
    if (!mTrayIcon) {
        // Without a tray the tray menu's entries live here.
        mFileMenu->addAction(mHideAction);
        mFileMenu->addAction(mShowAction);
        // Hide, Show and Exit are placed by hand and the separator is made anew, so only the added
        // entries are copied: a tray menu of Hide, Show, X, separator, Exit gives the file menu
        // Hide, Show, X, separator, Exit.
        const QList<QAction *> entries = mTrayMenu ? mTrayMenu->actions() : QList<QAction *>();
        for (QAction *entry : entries) {
            if (entry != mHideAction && entry != mShowAction && entry != mExitAction && !entry->isSeparator())
                mFileMenu->addAction(entry);
        }
        mFileMenu->addSeparator();
    }
    mFileMenu->addAction(mExitAction);
    mSettingsMenu = bar->addMenu(tr("PGM2706"));
    mSettingsMenu->addAction(mSettingsAction);
    // The same conditions under which createActions() makes the update and export actions, so the
    // separator does not end up with nothing below it.
    if (isNotMSIUpdate() || isAdminMode())
        mSettingsMenu->addSeparator();
    if (mUpdateAction)
        mSettingsMenu->addAction(mUpdateAction);
    if (mExportAction)
        mSettingsMenu->addAction(mExportAction);
    bar->addSeparator();
    mAboutAction = bar->addAction(applicationVersionText());
    connect(mAboutAction, &QAction::triggered, this, &Marvolt::showAboutKRT);
    setMenuBar(bar);
}

// Builds the content of the window, normally from the first showEvent(). The Building state stops
// a nested call, since showing or styling during the build can lead back into this method.
void Marvolt::initVisuals()
{
    if (mGuiState == Building)
        return;
    mGuiState = Building;
    // The tray icon may have needed the actions earlier; creating them a second time would leave
    // its menu with the old objects.
    if (!mHideAction)
        createActions();
    // Only a QApplication has widget styles; with a plainer application object the cast gives null
    // and the step is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setStyle(StyleFactory::createStyle(mStyleName));
    createMenuBar();
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout(central);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *tree = new MainCtrlDlg(central);
    tree->setObjectName(QStringLiteral("profileTree"));
    // The tree spans rows 0 and 1 of the left column. On the right the expanding spacer in row 0
    // pushes the picture down into row 1, and the bottom picture spans both columns in row 2.
    grid->addWidget(tree, 0, 0, 2, 1);
    tree->buildProfileView();
    tree->focusFirstRow();
    grid->addItem(new QSpacerItem(20, 63, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    auto *right = new QLabel(central);
    right->setObjectName(QStringLiteral("picRight"));
    right->setPixmap(QPixmap(GetDuravo()->checkImagePath(QStringLiteral("picright.png"), QString())));
    grid->addWidget(right, 1, 1);
    auto *bottom = new QLabel(central);
    bottom->setObjectName(QStringLiteral("picBottom"));
    grid->addWidget(bottom, 2, 0, 1, 2);
    setCentralWidget(central);
    // The action can outlive one build. The unique connection keeps a single click from calling
    // showProfileDlg() twice if this method runs again.
    connect(mNewProfileAction, &QAction::triggered, this, &Marvolt::showProfileDlg, Qt::UniqueConnection);

    auto *toolBar = new QToolBar(this);
    toolBar->setWindowTitle(QStringLiteral("Main"));
    toolBar->setFloatable(false);
    toolBar->setMovable(false);
    // QMainWindow offers this action in its context menu; disabled, it cannot be used to hide the
    // tool bar.
    toolBar->toggleViewAction()->setEnabled(false);
    toolBar->addAction(mNewProfileAction);
    toolBar->addAction(mSettingsAction);
    toolBar->addAction(mExitAction);
    if (mUpdateAction) {
        toolBar->addSeparator();
        toolBar->addAction(mUpdateAction);
    }
    addToolBar(toolBar);

    QString title = QStringLiteral("Zavira Vodev Everer");
    const QString prefix = getStartParameters().value(QStringLiteral("ConfigPrefix")).toString();
    if (!prefix.isEmpty())
        title += QStringLiteral(" - ") + prefix;
    if (isExpertEnvironment())
        title += QStringLiteral(" [Expert default environment mode]");
    setWindowTitle(title);
    // Has to come before width() is read for the bottom picture below. With the maximum width at
    // the same 639, the window can grow in height only.
    resize(639, 480);
    setMaximumWidth(639);
    const QPixmap picture(GetDuravo()->checkImagePath(QStringLiteral("picbottom.png"), QString()));
    // The picture is fitted into the window's width and its own height with its proportions kept:
    // 1278 x 100 shrinks to 639 x 50, while 300 x 100 stays as it is, because the height already
    // limits it.
    if (!picture.isNull())
        bottom->setPixmap(picture.scaled(width(), picture.height(), Qt::KeepAspectRatio, Qt::FastTransformation));
    setWindowHidden(false);
    mHideAction->setVisible(true);
    mShowAction->setVisible(false);
    // Set before show(), so a show event that follows finds a finished window and does not build
    // again.
    mGuiState = Built;
    show();
}

void Marvolt::setGuiState(Marvolt::GUIState state)
{
    mGuiState = state;
}

void Marvolt::show()
{
    // showNormal() also brings a minimised window back, which QWidget::show() would leave
    // minimised. QWidget::show() is not virtual, so a call through a QWidget pointer does not come
    // here.
    showNormal();
    QMainWindow::activateWindow();
    raise();
}

void Marvolt::showEvent(QShowEvent *event)
{
    // Built here, before the window is mapped: its size is set before a window manager places it
    // (a size set after the mapping loses against the manager's first placement).
    if (mGuiState == NotBuilt)
        initVisuals();
    // Qt also sends show and hide events when the window system restores or minimises the window,
    // so the flag and the two actions follow those changes as well.
    setWindowHidden(false);
    // createActions() makes both actions together, so one test covers the pair.
    if (mHideAction) {
        mHideAction->setVisible(true);
        mShowAction->setVisible(false);
    }
    QMainWindow::showEvent(event);
}

void Marvolt::hideEvent(QHideEvent *event)
{
    // The mirror of showEvent(): exactly one of Hide and Show stays visible in the menus.
    setWindowHidden(true);
    if (mHideAction) {
        mHideAction->setVisible(false);
        mShowAction->setVisible(true);
    }
    QMainWindow::hideEvent(event);
}

void Marvolt::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed. The base class still gets it
    // afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

// The keys here must stay the same as those in createActions() and createMenuBar(), else a
// language change would swap one text for another.
void Marvolt::retranslate()
{
    if (mHideAction) {
        mHideAction->setText(tr("PGM3056"));
        mShowAction->setText(tr("PGM3058"));
        mExitAction->setText(tr("PGM2519"));
        mSettingsAction->setText(tr("PGM2857"));
        mNewProfileAction->setText(tr("PGM2766"));
        if (mUpdateAction)
            mUpdateAction->setText(tr("PGM3063"));
        if (mExportAction)
            mExportAction->setText(tr("PGM4409"));
    }
    // The state is tested first because QMainWindow::menuBar() creates an empty bar when none
    // exists; before the build the two menus are not there either.
    if (mGuiState == Built && menuBar()) {
        menuBar()->setWindowTitle(tr("SFT0058A"));
        mFileMenu->setTitle(tr("PGM2889"));
        mSettingsMenu->setTitle(tr("PGM2706"));
    }
}

// Without active plug-ins the program ends at once with code 2001. Otherwise the user chooses: Yes
// asks the plug-ins to close and keeps the window, No changes nothing, and Reset quits with 2003
// without asking the plug-ins.
void Marvolt::closeEvent(QCloseEvent *event)
{
    const QList<Plugin *> active = Plugin::getActivePlugins();
    if (active.isEmpty()) {
        if (mTrayIcon) {
            mTrayIcon->hide();
            // This event can come from the Exit entry of the tray's own menu, so the icon is
            // deleted only after control is back in the event loop.
            mTrayIcon->deleteLater();
            mTrayIcon = nullptr;
        }
        event->accept();
        quit(2001);
        return;
    }
    const QMessageBox::StandardButton answer
        = showMessage(QMessageBox::Question, this, tr("Zavira Vodev Everer"), tr("PGM2983"),
                      QMessageBox::Yes | QMessageBox::Reset | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        ZAVLOG(INFO, kWindowModule) << "User request: Close all applications";
        for (Plugin *plugin : active)
            plugin->closeAllInstances();
        // closeAllInstances() only sends a request. The loaders end later, each one reported to
        // Plugin::processFinished(), so the window must stay for now.
        event->ignore();
    } else if (answer == QMessageBox::No) {
        event->ignore();
    } else if (answer == QMessageBox::Reset) {
        ZAVLOG(INFO, kWindowModule) << "User request: Terminate all applications";
        event->accept();
        quit(2003);
    }
}

void Marvolt::showSettingsDlg()
{
    if (!checkSettingsPassword())
        return;
    auto *dialog = new GlobalSettingsDlg(getGlobalConfig(), this);
    // The direct connections apply language and style inside the emitting call, while the dialog
    // still exists.
    connect(dialog, &GlobalSettingsDlg::languageChanged, this, &Marvolt::setCurrentLanguage, Qt::DirectConnection);
    connect(dialog, &GlobalSettingsDlg::widgetStyleChanged, this, &Marvolt::styleChanged, Qt::DirectConnection);
    connect(dialog, &GlobalSettingsDlg::styleSheetChanged, this, &Marvolt::loadStyleSheet, Qt::DirectConnection);
    connect(dialog, &GlobalSettingsDlg::signalEnableWebbrowser, this, &Marvolt::slotSetWebbrowserEnabled);
    // A prepared answer takes the place of the modal loop. Headless and without an answer the
    // dialog is never run, since nobody could close it; it is deleted in each case.
    if (hasDialogAnswer())
        answerDialog(*dialog);
    else if (!isHeadless())
        dialog->exec();
    delete dialog;
}

void Marvolt::showAboutKRT()
{
    const QString text = QStringLiteral("<h2>%1</h2>").arg(QStringLiteral("Zavira Vodev Everer"))
        + QStringLiteral("Version %1<br><hr>").arg(applicationVersionText())
        + QStringLiteral("<br><b>%1</b><br>").arg(QStringLiteral("Zavira Systems"))
        + QStringLiteral("%1<br><br>").arg(QStringLiteral("Zavira Warehouse Workstation"))
        + QStringLiteral("<a href=\"https://www.zavira.example\">https://www.zavira.example</a><br>")
        + QStringLiteral("<hr><br>This product includes software developed by the OpenSSL Project<br>"
                         "for use in the OpenSSL Toolkit<br>(http://www.openssl.org/)");
    QMessageBox box(this);
    box.setWindowTitle(tr("PGM2973"));
    box.setText(text);
    box.setIconPixmap(QPixmap(GetDuravo()->checkImagePath(QStringLiteral("marvolt.png"), QString())));
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    // Set explicitly because there are two buttons: both Enter and Escape then mean OK, and the Qt
    // button has to be chosen on purpose.
    box.setEscapeButton(ok);
    QPushButton *qt = box.addButton(tr("PGM2973") + QStringLiteral(" Qt"), QMessageBox::ActionRole);
    qt->setObjectName(QStringLiteral("aboutQtButton"));
    if (hasDialogAnswer())
        answerDialog(box);
    else if (!isHeadless())
        box.exec();
    // Opened only after the first box has closed, and not when headless, as aboutQt() runs a modal
    // box of its own.
    if (box.clickedButton() == qt && qobject_cast<QApplication *>(QCoreApplication::instance()) && !isHeadless())
        QApplication::aboutQt();
}

void Marvolt::showProfileDlg()
{
    // The password is asked first; the instance is tested because the tree exists only once
    // initVisuals() has run.
    if (checkSettingsPassword() && MainCtrlDlg::instance)
        MainCtrlDlg::instance->createNewProfile();
}

void Marvolt::slotSetWebbrowserEnabled(bool enabled)
{
    setWebbrowserEnabled(enabled);
}

QStringList Marvolt::memoryStatusLines(const QString &tag)
{
    // Below the debug level nothing is read from /proc, and logMemoryStatus() has no lines to
    // write.
    if (LogModule::getCurrentLevel() < DEBUG)
        return QStringList();
    // Physical memory from /proc/meminfo; the virtual memory is the process's address space (its
    // limit, else the 47-bit user space) and what of it is not yet mapped.
    quint64 totalKb = 0;
    quint64 availableKb = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = meminfo.readAll().split('\n');
        for (const QByteArray &line : lines) {
            // A line such as "MemTotal:   16000 kB" becomes "MemTotal:", "16000" and "kB". Lines
            // with fewer than two parts, such as the empty one after the last newline, are
            // skipped.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts.at(0) == "MemTotal:")
                totalKb = parts.at(1).toULongLong();
            else if (parts.at(0) == "MemAvailable:")
                availableKb = parts.at(1).toULongLong();
        }
    }
    // 2^47 bytes are 137438953472 kB. A limit set for the process replaces this value; getrlimit()
    // reports it in bytes, hence the same division.
    quint64 virtualTotalKb = (quint64(1) << 47) / 1024;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        virtualTotalKb = quint64(limit.rlim_cur) / 1024;
    quint64 mappedKb = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            // Dropping the seven characters of "VmSize:" leaves the number and its unit. value(0)
            // gives an empty text instead of failing when nothing follows.
            if (line.startsWith("VmSize:"))
                mappedKb = line.mid(7).simplified().split(' ').value(0).toULongLong();
        }
    }
    // The values are unsigned, so qMin() keeps the subtraction from wrapping round. With 16000 kB
    // in total and 4000 kB available the load is 75; if the total could not be read it is 0.
    const quint64 load = totalKb ? (100 * (totalKb - qMin(availableKb, totalKb))) / totalKb : 0;
    // arg() fills the lowest-numbered marker left, so the tag, numbered highest, goes in last and
    // a percent sign inside it cannot take the place of a number.
    return QStringList{
        QStringLiteral("Marvolt(%2): memory usage: %1 %").arg(load).arg(tag),
        QStringLiteral("Marvolt(%3): total physical memory: %1 kb / free: %2 kb").arg(totalKb).arg(availableKb).arg(tag),
        QStringLiteral("Marvolt(%3): total virtual memory: %1 kb / free: %2 kb")
            .arg(virtualTotalKb)
            .arg(virtualTotalKb - qMin(mappedKb, virtualTotalKb))
            .arg(tag)};
}

void Marvolt::logMemoryStatus(const QString &tag)
{
    const QStringList lines = memoryStatusLines(tag);
    for (const QString &line : lines)
        ZAVLOG(DEBUG, kWindowModule) << line;
}
