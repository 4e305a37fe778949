#pragma once
// The settings dialog of the GUI-session plug-in for one instance: how the session names itself
// to the host, appearance, menus, table defaults, barcode rules, help and tooltips, the logon
// dialog, the test manager and logging. It reads and writes the plug-in's instance
// configuration under the group its caller names; the tooltip languages come from the host's
// language table and are kept as a cached list. One dialog per process.

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QWidget;
class BarcodeConfigWdg;
class LogSettings;
class ZAVConfig;

class Ui_ConfigDialog
{
public:
    QTabWidget *tabWidget = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    // General
    QWidget *tabGeneral = nullptr;
    QGroupBox *groupBoxSession = nullptr;
    QLabel *label = nullptr;
    QComboBox *comboStartType = nullptr;
    QLabel *label_10 = nullptr;
    QComboBox *comboSessionID = nullptr;
    QLineEdit *lineSessionID = nullptr;
    QLabel *label_11 = nullptr;
    QLabel *labelIDPreview = nullptr;
    QGroupBox *connectionGroupBox = nullptr;
    QCheckBox *checkEnableXSL = nullptr;
    QCheckBox *checkSessionController = nullptr;
    LogSettings *logSettings = nullptr;
    // Appearance
    QWidget *tabAppearance = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *lineGeneralFont = nullptr;
    QPushButton *buttonGeneralFont = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *lineTableFont = nullptr;
    QPushButton *buttonTableFont = nullptr;
    QLabel *label_12 = nullptr;
    QSlider *sliderScrollBarExtent = nullptr;
    QLabel *lbScrollBarExtentValue = nullptr;
    QLabel *label_13 = nullptr;
    QSlider *sliderToolButtonSize = nullptr;
    QLabel *lbToolButtonSize = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QCheckBox *checkSymbolicIcons = nullptr;
    QCheckBox *checkToggleMenuView = nullptr;
    QCheckBox *checkToggleMenuAutomatically = nullptr;
    QCheckBox *checkEnableButtonLongText = nullptr;
    QCheckBox *checkEnableComboboxLongText = nullptr;
    // Table
    QWidget *tabTable = nullptr;
    QCheckBox *checkSFLShowSelection = nullptr;
    QCheckBox *checkCellSelection = nullptr;
    QCheckBox *checkDefaultActionOnEnter = nullptr;
    QLabel *label_4 = nullptr;
    QLineEdit *lineCSVExportSeparator = nullptr;
    QLabel *label_5 = nullptr;
    QGroupBox *groupBox_7 = nullptr;
    QLabel *lbImport = nullptr;
    QComboBox *comboImportType = nullptr;
    QComboBox *comboImportSeperator = nullptr;
    QLabel *lbExport = nullptr;
    QComboBox *comboExportType = nullptr;
    QComboBox *comboExportSeperator = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QCheckBox *checkSortColumn = nullptr;
    QCheckBox *checkMoveColumn = nullptr;
    QCheckBox *checkResizeColumn = nullptr;
    QCheckBox *checkHideColumn = nullptr;
    QCheckBox *checkChangeDefaultAction = nullptr;
    // Help
    QWidget *tabHelp = nullptr;
    QGroupBox *grpHelp = nullptr;
    QRadioButton *radioWikiHelp = nullptr;
    QRadioButton *radioHtmlHelp = nullptr;
    QLabel *labelHelpPath = nullptr;
    QLineEdit *lineEditHelpPath = nullptr;
    QGroupBox *groupBox_5 = nullptr;
    QCheckBox *checkTranslateTooltip = nullptr;
    QComboBox *comboLanguageTooltip = nullptr;
    QLabel *translateTooltipTimeoutMsLabel = nullptr;
    QSpinBox *spinTranslateTooltipTimeout = nullptr;
    QLabel *label_6 = nullptr;
    QLineEdit *lineEditStartWebPage = nullptr;
    // Barcode
    QWidget *tab = nullptr;
    BarcodeConfigWdg *barCodeWidget = nullptr;
    // Logon
    QWidget *tabLogon = nullptr;
    QGroupBox *groupBox_6 = nullptr;
    QRadioButton *radioStandardDlg = nullptr;
    QRadioButton *radioNumericDlg = nullptr;
    QButtonGroup *btngrpDialog = nullptr;
    QStackedWidget *stkwdgAdditionalLogonConfig = nullptr;
    QWidget *pageStandard = nullptr;
    QWidget *pageNumeric = nullptr;
    QGroupBox *grpboxAdditionalLogonConfig = nullptr;
    QLabel *label_8 = nullptr;
    QComboBox *comboLogonPrefix = nullptr;
    QCheckBox *checkBoxUseKeyboard = nullptr;
    QLineEdit *lineEditKeyboardPath = nullptr;
    // Test manager
    QWidget *tabTestManager = nullptr;
    QGroupBox *groupBoxTestManager = nullptr;
    QLabel *labelTestFilePath = nullptr;
    QLineEdit *lineTestFilePathLineEdit = nullptr;
    QPushButton *buttonTestFilePathButton = nullptr;
    QLabel *labelTestManagerStartType = nullptr;
    QComboBox *comboTestStartType = nullptr;
    QLabel *labelTestManagerCancel = nullptr;
    QComboBox *comboTestCancel = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
    void fillComboBoxes(bool keepSelection);
};

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigDialog(QHash<QString, QVariant> settings, QWidget *parent);
    ~ConfigDialog() override;

    QString getGroup() const;
    const Ui_ConfigDialog &form() const;
    // The connection text of the language request, from the global configuration.
    static QString languageRequestConnection(ZAVConfig *global);

signals:
    void signalSettingsSaved();
    void signalUpdateStyle();
    void signalFunctionIconRessourceChanged();
    void signalToggleMenuView(int state);

public slots:
    // Loads the group's settings and shows the dialog without blocking.
    void openConfig(QString group);
    // Loads the group's settings and runs the dialog modally; its result.
    int execConfig(QString group);
    void openFileDialog();
    void openFontDialog();
    // The tooltip languages: from the cache unless forced or empty, otherwise from the host.
    void requestAvailableLanguages(bool forceRequest);
    void requestAvailableLanguages();
    void on_lineSessionID_textEdited(QString text);
    void on_comboSessionID_currentIndexChanged(int index);
    void on_checkBoxUseKeyboard_toggled(bool checked);
    void saveChanges();
    void cancelChanges();
    void on_radioWikiHelp_toggled(bool checked);
    void validateSettings();
    void slotComboImportExportTypeChanged(int index);
    void slotSliderScrollBarExtentChanged(int value);
    void slotSliderToolButtonSizeChanged(int value);

protected:
    void changeEvent(QEvent *event) override;

private:
    void loadSettings(const QString &group);
    void loadSeparator(QComboBox *type, QComboBox *separator, const QString &stored);

    std::unique_ptr<Ui_ConfigDialog> ui;
    QHash<QString, QVariant> mSettings;
    QString mGroup;
    ZAVConfig *mConfig = nullptr;
};
