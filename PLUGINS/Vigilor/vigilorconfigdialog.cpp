/*
 * Builds a one-tab dialog around the logging settings widget and moves values between that widget
 * and the instance configuration. Both ways of opening it load the values first through prepare();
 * openConfig() then shows the dialog and returns at once, while execConfig() waits for the result.
 * Closing leads through the dialog's accepted and rejected signals, and accepted is what triggers
 * the write.
 */
#include "vigilorconfigdialog.h"

#include "duravo.h"
#include "logsettings.h"
#include "vigilordialogs.h"
#include "vigilorplugin.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QSpacerItem>
#include <QTabWidget>

VigilorConfigDialog::VigilorConfigDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VigilorConfigDialog"));
    resize(401, 298);
    setWindowModality(Qt::ApplicationModal);
    // Modality is set here and not left to exec(), so openConfig(), which uses show(), also keeps
    // input away from the other windows.
    setModal(true);
    setWindowTitle(QStringLiteral("PGM2857"));
    setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Vigilor_icon.png"), QString())));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTabGeneral = new QWidget();
    mTabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    auto *tabGrid = new QGridLayout(mTabGeneral);
    tabGrid->setObjectName(QStringLiteral("gridLayout_3"));
    mLogSettings = new LogSettings(mTabGeneral);
    mLogSettings->setObjectName(QStringLiteral("logSettings"));
    tabGrid->addWidget(mLogSettings, 0, 0);
    tabGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    mTabWidget->addTab(mTabGeneral, QString());
    grid->addWidget(mTabWidget, 0, 0);
    mButtonBox = new QDialogButtonBox(Qt::Horizontal, this);
    mButtonBox->setObjectName(QStringLiteral("buttonBox"));
    mButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(mButtonBox, 1, 0);
    QWidget::setTabOrder(mTabWidget, mButtonBox);
    mTabWidget->setCurrentIndex(0);
    mTabWidget->setTabText(0, QCoreApplication::translate("VigilorConfigDialog", "PGM0231"));

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Saving hangs on the dialog's own signal, not on the Ok button, so an accept() called from
    // code saves too. A dialog runner that merely returns Accepted without calling accept() writes
    // nothing.
    connect(this, &QDialog::accepted, this, &VigilorConfigDialog::saveChanges);
    connect(this, &QDialog::rejected, this, &VigilorConfigDialog::cancelChanges);
}

VigilorConfigDialog::~VigilorConfigDialog() = default;

LogSettings *VigilorConfigDialog::logSettings() const
{
    return mLogSettings;
}

QDialogButtonBox *VigilorConfigDialog::buttonBox() const
{
    return mButtonBox;
}

void VigilorConfigDialog::prepare(const QString &instanceKey)
{
    setWindowTitle(tr("System Monitor") + QStringLiteral(" - ") + tr("PGM2857"));
    mInstanceKey = instanceKey;
    // Fetched afresh for each opening. The QPointer turns null if the configuration object is
    // destroyed while the dialog is open, and saveChanges() then skips the write.
    mConfig = VigilorPlugin::instanceConfig();
    if (mConfig)
        mLogSettings->readSettings(mConfig.data());
}

void VigilorConfigDialog::openConfig(QString instanceKey)
{
    prepare(instanceKey);
    show();
}

int VigilorConfigDialog::execConfig(QString instanceKey)
{
    prepare(instanceKey);
    return VigilorDialogs::runDialog(*this);
}

void VigilorConfigDialog::saveChanges()
{
    if (mConfig)
        mLogSettings->writeSettings(mConfig.data());
}

// Nothing has to be undone: edits stay in the widget until saveChanges(), and with a configuration
// present the next prepare() reads the stored values over them.
void VigilorConfigDialog::cancelChanges() {}

void VigilorConfigDialog::changeEvent(QEvent *event)
{
    // The tab widget is null until the constructor has created it, hence the second test.
    if (event->type() == QEvent::LanguageChange && mTabWidget)
        mTabWidget->setTabText(0, QCoreApplication::translate("VigilorConfigDialog", "PGM0231"));
    QDialog::changeEvent(event);
}
