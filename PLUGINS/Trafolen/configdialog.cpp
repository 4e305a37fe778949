/*
 * Shows the plug-in's logging and calculation settings on two tabs and moves them between the form
 * and the plug-in configuration. openConfig() and execConfig() both go through loadSettings(),
 * which fetches the configuration and fills the widgets before the dialog is shown. Ok leads
 * through QDialog::accept() and its accepted signal to saveChanges(), which writes to the
 * configuration fetched at loading. Edits to the calculation options stay in the widgets until
 * then.
 */
#include "configdialog.h"

#include "duravo.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "logsettings.h"
#include "trafolenhooks.h"
#include "zavconfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

// loadSettings() and saveChanges() share these keys. Changing one makes the value already stored
// under the old name unreachable, and the default is shown instead.
const QString kTriangular = QStringLiteral("Triangularhandling");
const QString kJojo = QStringLiteral("Jojoprotection");
const QString kTransferPoint = QStringLiteral("TransferPointCheck");
const QString kDirectRoute = QStringLiteral("UseDirectRoute");
const QString kLogEnabled = QStringLiteral("CalculationLogEnabled");
const QString kLogPath = QStringLiteral("CalculationLogPath");

// Creates the box without text; retranslate() supplies it, so that a language change can replace
// it.
QCheckBox *checkBox(QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

ConfigDialog::ConfigDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigDialog"));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    resize(401, 340);
    setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Trafolen_icon.png"), QString())));

    auto *grid = new QGridLayout(this);
    grid->setSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));

    // Created without a parent; addTab() hands the page to the tab widget, which then deletes it.
    mTabGeneral = new QWidget;
    mTabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    auto *generalGrid = new QGridLayout(mTabGeneral);
    generalGrid->setSpacing(4);
    generalGrid->setContentsMargins(4, 4, 4, 4);
    mLogSettings = new LogSettings(mTabGeneral);
    mLogSettings->setObjectName(QStringLiteral("logSettings"));
    generalGrid->addWidget(mLogSettings, 0, 0);
    generalGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    mTabWidget->addTab(mTabGeneral, QString());

    mTab = new QWidget;
    mTab->setObjectName(QStringLiteral("tab"));
    auto *tabGrid = new QGridLayout(mTab);
    tabGrid->setSpacing(9);
    tabGrid->setContentsMargins(4, 4, 4, 4);
    mJojoProtection = checkBox(mTab, "checkBoxJojoProtection");
    mTriangular = checkBox(mTab, "checkBoxTriangular");
    mTransferPoint = checkBox(mTab, "checkBoxTransferPoint");
    mUseDirectRoute = checkBox(mTab, "checkBoxUseDirectRoute");
    mCalcLogging = checkBox(mTab, "checkBoxCalcLogging");
    mLogLabel = new QLabel(mTab);
    mLogLabel->setObjectName(QStringLiteral("label"));
    mCalcLogPath = new QLineEdit(mTab);
    mCalcLogPath->setObjectName(QStringLiteral("lineEditCalcLogPath"));
    // Matches the unchecked log box. toggled is sent only on a change, so when the log is stored
    // as off no signal would come to disable the path and its button.
    mCalcLogPath->setEnabled(false);
    mBrowse = new QToolButton(mTab);
    mBrowse->setObjectName(QStringLiteral("toolButtonBrowseLogFile"));
    mBrowse->setEnabled(false);
    tabGrid->addWidget(mJojoProtection, 1, 0);
    tabGrid->addWidget(mTriangular, 2, 0, 1, 4);
    tabGrid->addWidget(mTransferPoint, 4, 0, 1, 4);
    tabGrid->addWidget(mUseDirectRoute, 5, 0);
    tabGrid->addWidget(mLogLabel, 6, 0);
    tabGrid->addWidget(mCalcLogging, 6, 1);
    tabGrid->addWidget(mCalcLogPath, 6, 2);
    tabGrid->addWidget(mBrowse, 6, 3);
    tabGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
    mTabWidget->addTab(mTab, QString());
    // Puts the calculation tab in front at construction only; a later opening shows the tab that
    // was used last.
    mTabWidget->setCurrentWidget(mTab);
    grid->addWidget(mTabWidget, 0, 0);

    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(mButtonBox, 1, 0);
    retranslate();

    // The path and its button are usable exactly while the log is switched on.
    connect(mCalcLogging, &QCheckBox::toggled, mCalcLogPath, &QWidget::setEnabled);
    connect(mCalcLogging, &QCheckBox::toggled, mBrowse, &QWidget::setEnabled);
    connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tied to the dialog's own signal and not to the button, so accept() called from code stores
    // the settings too. Cancel ends in reject() and never reaches saveChanges().
    connect(this, &QDialog::accepted, this, &ConfigDialog::saveChanges);
    connect(mBrowse, &QToolButton::clicked, this, &ConfigDialog::selectCalculationLogFile);
}

ConfigDialog::~ConfigDialog() = default;

// Sets the texts that depend on the language. The constructor calls it once all widgets exist, and
// changeEvent() calls it again. Tabs are found by their page, so their order may change without
// touching this code.
void ConfigDialog::retranslate()
{
    mTabWidget->setTabText(mTabWidget->indexOf(mTabGeneral), tr("PGM2987"));
    mTabWidget->setTabText(mTabWidget->indexOf(mTab), tr("PGM2817"));
    mJojoProtection->setText(tr("PGM2823"));
    mTriangular->setText(tr("PGM2824"));
    mTransferPoint->setText(tr("PGM2950"));
    mUseDirectRoute->setText(tr("PGM3639"));
    mLogLabel->setText(tr("PGM3049:"));
    mBrowse->setText(QStringLiteral("..."));
}

void ConfigDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Fills the form from the configuration, with false or an empty path for a missing key. Without a
// configuration it logs an error and leaves the widgets as they were; the dialog is still shown by
// the callers.
void ConfigDialog::loadSettings(const QString &group)
{
    setWindowTitle(tr("Transport Control System") + QStringLiteral(" - ") + tr("PGM2857"));
    // The group names the instance that asked; the calculation settings are the plug-in's own
    // and read as plain keys whichever instance opens the dialog.
    mGroup = group;
    // Kept in a QPointer, which turns null if the configuration object is deleted while the dialog
    // is open; saveChanges() therefore tests it again.
    mConfig = KRTTLSSes::pluginConfig();
    if (!mConfig) {
        TLSLOG(ERROR) << "Settings dialog opened without a plug-in configuration";
        return;
    }
    mLogSettings->readSettings(mConfig.data());
    mTriangular->setChecked(mConfig->value(kTriangular, false).toBool());
    mJojoProtection->setChecked(mConfig->value(kJojo, false).toBool());
    mTransferPoint->setChecked(mConfig->value(kTransferPoint, false).toBool());
    mUseDirectRoute->setChecked(mConfig->value(kDirectRoute, false).toBool());
    // If this changes the box, toggled also enables or disables the path field and the browse
    // button.
    mCalcLogging->setChecked(mConfig->value(kLogEnabled, false).toBool());
    mCalcLogPath->setText(mConfig->value(kLogPath, QString()).toString());
}

// Returns at once with the dialog showing; the accepted signal does the storing later.
void ConfigDialog::openConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
}

// Like openConfig(), but returns the result of TrafolenHooks::runDialog(). The caller need not
// store anything, since saveChanges() hangs on the accepted signal.
int ConfigDialog::execConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
    return TrafolenHooks::runDialog(*this);
}

void ConfigDialog::saveChanges()
{
    if (!mConfig) {
        TLSLOG(ERROR) << "Settings dialog accepted without a plug-in configuration; nothing stored";
        return;
    }
    mLogSettings->writeSettings(mConfig.data());
    mConfig->setValue(kTriangular, mTriangular->isChecked());
    mConfig->setValue(kJojo, mJojoProtection->isChecked());
    mConfig->setValue(kTransferPoint, mTransferPoint->isChecked());
    mConfig->setValue(kDirectRoute, mUseDirectRoute->isChecked());
    mConfig->setValue(kLogEnabled, mCalcLogging->isChecked());
    // Stored as typed, also while the log is off.
    mConfig->setValue(kLogPath, mCalcLogPath->text());
    // Called once, after the last value has been set.
    mConfig->sync();
}

// Nothing to undo: the calculation options are still only in the widgets, and the next
// loadSettings() overwrites them.
void ConfigDialog::cancelChanges()
{
}

void ConfigDialog::selectCalculationLogFile()
{
    // The current path is passed along as the starting value. An empty result keeps the path as it
    // was, and a chosen one reaches the configuration only through Ok.
    const QString name = TrafolenHooks::chooseSaveFile(this, tr("PGM2944"), mCalcLogPath->text(),
                                                       QStringLiteral("Text files (*.txt *.log)"));
    if (!name.isEmpty())
        mCalcLogPath->setText(name);
}
