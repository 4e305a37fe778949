/*
 * Edits the document name and the logging values in a dialog that is reused. Each opening runs
 * loadSettings, which remembers the group and fetches the instance config again. OK passes through
 * validateSettings to accept, whose accepted signal starts saveChanges; the document name reaches
 * the config only there, and signalSettingsSaved follows. The texts inside the dialog come from
 * retranslate, at construction and on each language change.
 */
#include "configdialog.h"

#include "brivant.h"
#include "duravo.h"
#include "logsettings.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTabWidget>

ConfigDialog::ConfigDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigDialog"));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    resize(401, 300);
    setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Brivant_icon.png"), QString())));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    mTabWidget = new QTabWidget(this);
    mTabWidget->setObjectName(QStringLiteral("tabWidget"));
    mTab = new QWidget();
    mTab->setObjectName(QStringLiteral("tabGeneral"));
    auto *tabGrid = new QGridLayout(mTab);
    tabGrid->setObjectName(QStringLiteral("gridLayout_3"));
    mGroupBox = new QGroupBox(mTab);
    mGroupBox->setObjectName(QStringLiteral("groupBox"));
    auto *boxGrid = new QGridLayout(mGroupBox);
    boxGrid->setObjectName(QStringLiteral("gridLayout"));
    boxGrid->setContentsMargins(6, 6, 6, 6);
    mFileLabel = new QLabel(mGroupBox);
    mFileLabel->setObjectName(QStringLiteral("label_2"));
    mFileEdit = new QLineEdit(mGroupBox);
    mFileEdit->setObjectName(QStringLiteral("lineFile"));
    mFileEdit->setMaxLength(32767);
    boxGrid->addWidget(mFileLabel, 0, 0);
    boxGrid->addWidget(mFileEdit, 0, 2);
    tabGrid->addWidget(mGroupBox, 0, 0);
    // Row 2 can take up spare height below the file box and the log settings.
    tabGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    mLogSettings = new LogSettings(mTab);
    mLogSettings->setObjectName(QStringLiteral("logSettings"));
    tabGrid->addWidget(mLogSettings, 1, 0);
    // The title stays empty until retranslate, which finds the tab again by its widget.
    mTabWidget->addTab(mTab, QString());
    grid->addWidget(mTabWidget, 0, 0);
    mButtonBox = new QDialogButtonBox(Qt::Horizontal, this);
    mButtonBox->setObjectName(QStringLiteral("buttonBox"));
    mButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    grid->addWidget(mButtonBox, 1, 0);
    QWidget::setTabOrder(mFileEdit, mButtonBox);
    mTabWidget->setCurrentIndex(0);
    // Needs the tab, the box and the label, so it runs after they are built.
    retranslate();

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &ConfigDialog::validateSettings);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Hooked to the dialog's own signals and not to the buttons, so closing with Escape also
    // reaches cancelChanges.
    connect(this, &QDialog::accepted, this, &ConfigDialog::saveChanges);
    connect(this, &QDialog::rejected, this, &ConfigDialog::cancelChanges);
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::retranslate()
{
    mTabWidget->setTabText(mTabWidget->indexOf(mTab), QCoreApplication::translate("ConfigDialog", "PGM2987"));
    mGroupBox->setTitle(QCoreApplication::translate("ConfigDialog", "PGM0231"));
    mFileLabel->setText(QCoreApplication::translate("ConfigDialog", "PGM2889:"));
}

void ConfigDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QString ConfigDialog::group() const
{
    return mGroup;
}

QLineEdit *ConfigDialog::fileEdit() const
{
    return mFileEdit;
}

QDialogButtonBox *ConfigDialog::buttonBox() const
{
    return mButtonBox;
}

LogSettings *ConfigDialog::logSettings() const
{
    return mLogSettings;
}

void ConfigDialog::loadSettings(const QString &group)
{
    setWindowTitle(Brivant::displayName() + QStringLiteral(" - ") + QCoreApplication::translate("ConfigDialog", "PGM2857"));
    mGroup = group;
    // Kept as a QPointer: if the config is deleted while the dialog is open, it reads as null and
    // saveChanges writes nothing.
    mConfig = Brivant::instanceConfig();
    QString file;
    if (mConfig) {
        // The logging values are read before the group is entered; saveChanges likewise writes
        // them after leaving it, so the two must stay matched.
        mLogSettings->readSettings(mConfig.data());
        mConfig->beginGroup(mGroup);
        file = mConfig->value(QStringLiteral("qvwFile"), QString()).toString();
        mConfig->endGroup();
    }
    // Without a config the field is emptied, so the file of the previously edited group does not
    // linger.
    mFileEdit->setText(file);
}

void ConfigDialog::openConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
}

// Unlike openConfig, this blocks in exec until the dialog closes and returns its result code.
int ConfigDialog::execConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
    return exec();
}

void ConfigDialog::openFileDialog() {}

void ConfigDialog::saveChanges()
{
    if (!mConfig)
        return;
    mConfig->beginGroup(mGroup);
    mConfig->setValue(QStringLiteral("qvwFile"), mFileEdit->text());
    mConfig->endGroup();
    mLogSettings->writeSettings(mConfig.data());
    mConfig->sync();
    emit signalSettingsSaved();
}

// Nothing to undo for the document name, as the edit has not left the field.
void ConfigDialog::cancelChanges() {}

void ConfigDialog::validateSettings()
{
    accept();
}
