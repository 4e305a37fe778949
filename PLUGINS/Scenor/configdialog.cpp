#include "configdialog.h"

#include "barcodeconfigwdg.h"
#include "comservicerequest.h"
#include "comsrvdata.h"
#include "duravo.h"
#include "logmodule.h"
#include "logsettings.h"
#include "scenor.h"
#include "zavconfig.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#define CONFIGLOG(level) ZAVLOG(level, QStringLiteral("Scenor"))

namespace {

QString trConfig(const char *text)
{
    return QCoreApplication::translate("ConfigDialog", text);
}

const char kDefaultFont[] = "Arial, 9,-1,5,50,0,0,0,0,0";
const char kDefaultStartPage[] = "https://www.qt.io/";
const char kLanguageCacheKey[] = "Help/LanguageTooltipComboEntries";

QString fontLabel(const QFont &font)
{
    return QStringLiteral("%1, %2pt").arg(font.family()).arg(font.pointSize());
}

QString ctrlForStrg(QString text)
{
    return text.replace(QStringLiteral("strg"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
}

int styleScrollBarExtent()
{
    QProxyStyle probe(static_cast<QStyle *>(nullptr));
    return probe.pixelMetric(QStyle::PM_ScrollBarExtent);
}

// A label of fixed or minimum width in front of a control, both in one row.
QHBoxLayout *row(QWidget *first, QWidget *second = nullptr, QWidget *third = nullptr)
{
    auto *layout = new QHBoxLayout();
    for (QWidget *widget : {first, second, third}) {
        if (widget)
            layout->addWidget(widget);
    }
    return layout;
}

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Form

void Ui_ConfigDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ConfigDialog"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    dialog->resize(473, 405);
    dialog->setMinimumWidth(100);
    auto *main = new QVBoxLayout(dialog);
    tabWidget = named<QTabWidget>(dialog, "tabWidget");
    main->addWidget(tabWidget);
    buttonBox = named<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    main->addWidget(buttonBox);

    // General
    tabGeneral = named<QWidget>(nullptr, "tabGeneral");
    auto *general = new QVBoxLayout(tabGeneral);
    groupBoxSession = named<QGroupBox>(tabGeneral, "groupBoxSession");
    auto *session = new QVBoxLayout(groupBoxSession);
    label = named<QLabel>(groupBoxSession, "label");
    label->setFixedWidth(120);
    comboStartType = named<QComboBox>(groupBoxSession, "comboStartType");
    comboStartType->setEditable(false);
    comboStartType->setMinimumWidth(120);
    session->addLayout(row(label, comboStartType));
    label_10 = named<QLabel>(groupBoxSession, "label_10");
    label_10->setFixedWidth(120);
    comboSessionID = named<QComboBox>(groupBoxSession, "comboSessionID");
    comboSessionID->setFixedWidth(120);
    lineSessionID = named<QLineEdit>(groupBoxSession, "lineSessionID");
    session->addLayout(row(label_10, comboSessionID, lineSessionID));
    label_11 = named<QLabel>(groupBoxSession, "label_11");
    label_11->setMinimumWidth(120);
    labelIDPreview = named<QLabel>(groupBoxSession, "labelIDPreview");
    session->addLayout(row(label_11, labelIDPreview));
    general->addWidget(groupBoxSession);
    connectionGroupBox = named<QGroupBox>(tabGeneral, "connectionGroupBox");
    auto *connection = new QVBoxLayout(connectionGroupBox);
    checkEnableXSL = named<QCheckBox>(connectionGroupBox, "checkEnableXSL");
    checkSessionController = named<QCheckBox>(connectionGroupBox, "checkSessionController");
    connection->addWidget(checkEnableXSL);
    connection->addWidget(checkSessionController);
    general->addWidget(connectionGroupBox);
    logSettings = named<LogSettings>(tabGeneral, "logSettings");
    general->addWidget(logSettings);
    general->addStretch();
    tabWidget->addTab(tabGeneral, QString());

    // Appearance
    tabAppearance = named<QWidget>(nullptr, "tabAppearance");
    auto *appearance = new QVBoxLayout(tabAppearance);
    groupBox_2 = named<QGroupBox>(tabAppearance, "groupBox_2");
    auto *fonts = new QVBoxLayout(groupBox_2);
    label_2 = named<QLabel>(groupBox_2, "label_2");
    label_2->setFixedWidth(120);
    lineGeneralFont = named<QLineEdit>(groupBox_2, "lineGeneralFont");
    lineGeneralFont->setReadOnly(true);
    buttonGeneralFont = named<QPushButton>(groupBox_2, "buttonGeneralFont");
    buttonGeneralFont->setMaximumWidth(30);
    fonts->addLayout(row(label_2, lineGeneralFont, buttonGeneralFont));
    label_3 = named<QLabel>(groupBox_2, "label_3");
    label_3->setFixedWidth(120);
    lineTableFont = named<QLineEdit>(groupBox_2, "lineTableFont");
    lineTableFont->setReadOnly(true);
    buttonTableFont = named<QPushButton>(groupBox_2, "buttonTableFont");
    buttonTableFont->setMaximumWidth(30);
    fonts->addLayout(row(label_3, lineTableFont, buttonTableFont));
    label_12 = named<QLabel>(groupBox_2, "label_12");
    label_12->setMinimumWidth(120);
    sliderScrollBarExtent = named<QSlider>(groupBox_2, "sliderScrollBarExtent");
    sliderScrollBarExtent->setOrientation(Qt::Horizontal);
    sliderScrollBarExtent->setTickPosition(QSlider::NoTicks);
    sliderScrollBarExtent->setTickInterval(5);
    sliderScrollBarExtent->setMinimumHeight(30);
    lbScrollBarExtentValue = named<QLabel>(groupBox_2, "lbScrollBarExtentValue");
    lbScrollBarExtentValue->setMinimumWidth(80);
    fonts->addLayout(row(label_12, sliderScrollBarExtent, lbScrollBarExtentValue));
    label_13 = named<QLabel>(groupBox_2, "label_13");
    label_13->setMinimumWidth(120);
    sliderToolButtonSize = named<QSlider>(groupBox_2, "sliderToolButtonSize");
    sliderToolButtonSize->setOrientation(Qt::Horizontal);
    sliderToolButtonSize->setMinimumHeight(30);
    lbToolButtonSize = named<QLabel>(groupBox_2, "lbToolButtonSize");
    lbToolButtonSize->setMinimumWidth(80);
    fonts->addLayout(row(label_13, sliderToolButtonSize, lbToolButtonSize));
    appearance->addWidget(groupBox_2);
    groupBox_3 = named<QGroupBox>(tabAppearance, "groupBox_3");
    auto *options = new QVBoxLayout(groupBox_3);
    checkSymbolicIcons = named<QCheckBox>(groupBox_3, "checkSymbolicIcons");
    checkToggleMenuView = named<QCheckBox>(groupBox_3, "checkToggleMenuView");
    checkToggleMenuAutomatically = named<QCheckBox>(groupBox_3, "checkToggleMenuAutomatically");
    checkEnableButtonLongText = named<QCheckBox>(groupBox_3, "checkEnableButtonLongText");
    checkEnableComboboxLongText = named<QCheckBox>(groupBox_3, "checkEnableComboboxLongText");
    for (QCheckBox *box : {checkSymbolicIcons, checkToggleMenuView, checkToggleMenuAutomatically, checkEnableButtonLongText,
                           checkEnableComboboxLongText})
        options->addWidget(box);
    appearance->addWidget(groupBox_3);
    appearance->addStretch();
    tabWidget->addTab(tabAppearance, QString());

    // Table
    tabTable = named<QWidget>(nullptr, "tabTable");
    auto *table = new QVBoxLayout(tabTable);
    checkSFLShowSelection = named<QCheckBox>(tabTable, "checkSFLShowSelection");
    checkCellSelection = named<QCheckBox>(tabTable, "checkCellSelection");
    checkDefaultActionOnEnter = named<QCheckBox>(tabTable, "checkDefaultActionOnEnter");
    table->addWidget(checkSFLShowSelection);
    table->addWidget(checkCellSelection);
    table->addWidget(checkDefaultActionOnEnter);
    label_4 = named<QLabel>(tabTable, "label_4");
    label_4->setFixedWidth(160);
    lineCSVExportSeparator = named<QLineEdit>(tabTable, "lineCSVExportSeparator");
    lineCSVExportSeparator->setMaxLength(1);
    lineCSVExportSeparator->setMaximumWidth(20);
    label_5 = named<QLabel>(tabTable, "label_5");
    table->addLayout(row(label_4, lineCSVExportSeparator, label_5));
    groupBox_7 = named<QGroupBox>(tabTable, "groupBox_7");
    auto *clipboard = new QGridLayout(groupBox_7);
    lbImport = named<QLabel>(groupBox_7, "lbImport");
    comboImportType = named<QComboBox>(groupBox_7, "comboImportType");
    comboImportSeperator = named<QComboBox>(groupBox_7, "comboImportSeperator");
    comboImportSeperator->setEditable(true);
    comboImportSeperator->setEnabled(false);
    lbExport = named<QLabel>(groupBox_7, "lbExport");
    comboExportType = named<QComboBox>(groupBox_7, "comboExportType");
    comboExportSeperator = named<QComboBox>(groupBox_7, "comboExportSeperator");
    comboExportSeperator->setEditable(true);
    comboExportSeperator->setEnabled(false);
    clipboard->addWidget(lbImport, 0, 0);
    clipboard->addWidget(comboImportType, 0, 1);
    clipboard->addWidget(comboImportSeperator, 0, 2);
    clipboard->addWidget(lbExport, 1, 0);
    clipboard->addWidget(comboExportType, 1, 1);
    clipboard->addWidget(comboExportSeperator, 1, 2);
    table->addWidget(groupBox_7);
    groupBox_4 = named<QGroupBox>(tabTable, "groupBox_4");
    auto *functions = new QGridLayout(groupBox_4);
    checkSortColumn = named<QCheckBox>(groupBox_4, "checkSortColumn");
    checkMoveColumn = named<QCheckBox>(groupBox_4, "checkMoveColumn");
    checkResizeColumn = named<QCheckBox>(groupBox_4, "checkResizeColumn");
    checkHideColumn = named<QCheckBox>(groupBox_4, "checkHideColumn");
    checkChangeDefaultAction = named<QCheckBox>(groupBox_4, "checkChangeDefaultAction");
    functions->addWidget(checkSortColumn, 0, 0);
    functions->addWidget(checkMoveColumn, 0, 1);
    functions->addWidget(checkResizeColumn, 0, 2);
    functions->addWidget(checkHideColumn, 1, 0);
    functions->addWidget(checkChangeDefaultAction, 1, 1);
    table->addWidget(groupBox_4);
    table->addStretch();
    tabWidget->addTab(tabTable, QString());

    // Help
    tabHelp = named<QWidget>(nullptr, "tabHelp");
    auto *help = new QVBoxLayout(tabHelp);
    grpHelp = named<QGroupBox>(tabHelp, "grpHelp");
    auto *helpBox = new QVBoxLayout(grpHelp);
    radioWikiHelp = named<QRadioButton>(grpHelp, "radioWikiHelp");
    radioHtmlHelp = named<QRadioButton>(grpHelp, "radioHtmlHelp");
    helpBox->addWidget(radioWikiHelp);
    helpBox->addWidget(radioHtmlHelp);
    labelHelpPath = named<QLabel>(grpHelp, "labelHelpPath");
    labelHelpPath->setFixedWidth(120);
    lineEditHelpPath = named<QLineEdit>(grpHelp, "lineEditHelpPath");
    helpBox->addLayout(row(labelHelpPath, lineEditHelpPath));
    help->addWidget(grpHelp);
    groupBox_5 = named<QGroupBox>(tabHelp, "groupBox_5");
    auto *tips = new QVBoxLayout(groupBox_5);
    checkTranslateTooltip = named<QCheckBox>(groupBox_5, "checkTranslateTooltip");
    checkTranslateTooltip->setMinimumWidth(120);
    comboLanguageTooltip = named<QComboBox>(groupBox_5, "comboLanguageTooltip");
    comboLanguageTooltip->setMinimumWidth(100);
    QSizePolicy stretch = comboLanguageTooltip->sizePolicy();
    stretch.setHorizontalStretch(100);
    comboLanguageTooltip->setSizePolicy(stretch);
    tips->addLayout(row(checkTranslateTooltip, comboLanguageTooltip));
    translateTooltipTimeoutMsLabel = named<QLabel>(groupBox_5, "translateTooltipTimeoutMsLabel");
    translateTooltipTimeoutMsLabel->setMinimumWidth(120);
    spinTranslateTooltipTimeout = named<QSpinBox>(groupBox_5, "spinTranslateTooltipTimeout");
    spinTranslateTooltipTimeout->setMinimum(200);
    spinTranslateTooltipTimeout->setMaximum(999999999);
    spinTranslateTooltipTimeout->setValue(2000);
    tips->addLayout(row(translateTooltipTimeoutMsLabel, spinTranslateTooltipTimeout));
    label_6 = named<QLabel>(groupBox_5, "label_6");
    label_6->setMinimumWidth(120);
    lineEditStartWebPage = named<QLineEdit>(groupBox_5, "lineEditStartWebPage");
    tips->addLayout(row(label_6, lineEditStartWebPage));
    help->addWidget(groupBox_5);
    help->addStretch();
    tabWidget->addTab(tabHelp, QString());

    // Barcode
    tab = named<QWidget>(nullptr, "tab");
    auto *barcode = new QVBoxLayout(tab);
    barCodeWidget = named<BarcodeConfigWdg>(tab, "barCodeWidget");
    barcode->addWidget(barCodeWidget);
    barcode->addStretch();
    tabWidget->addTab(tab, QString());

    // Logon
    tabLogon = named<QWidget>(nullptr, "tabLogon");
    auto *logon = new QVBoxLayout(tabLogon);
    groupBox_6 = named<QGroupBox>(tabLogon, "groupBox_6");
    auto *logonBox = new QVBoxLayout(groupBox_6);
    radioStandardDlg = named<QRadioButton>(groupBox_6, "radioStandardDlg");
    radioStandardDlg->setMinimumWidth(120);
    radioNumericDlg = named<QRadioButton>(groupBox_6, "radioNumericDlg");
    radioNumericDlg->setMinimumWidth(120);
    logonBox->addLayout(row(radioStandardDlg, radioNumericDlg));
    btngrpDialog = new QButtonGroup(dialog);
    btngrpDialog->setObjectName(QStringLiteral("btngrpDialog"));
    btngrpDialog->addButton(radioStandardDlg);
    btngrpDialog->addButton(radioNumericDlg);
    stkwdgAdditionalLogonConfig = named<QStackedWidget>(groupBox_6, "stkwdgAdditionalLogonConfig");
    pageStandard = named<QWidget>(nullptr, "pageStandard");
    pageNumeric = named<QWidget>(nullptr, "pageNumeric");
    stkwdgAdditionalLogonConfig->addWidget(pageStandard);
    stkwdgAdditionalLogonConfig->addWidget(pageNumeric);
    auto *numeric = new QVBoxLayout(pageNumeric);
    grpboxAdditionalLogonConfig = named<QGroupBox>(pageNumeric, "grpboxAdditionalLogonConfig");
    auto *additional = new QVBoxLayout(grpboxAdditionalLogonConfig);
    label_8 = named<QLabel>(grpboxAdditionalLogonConfig, "label_8");
    label_8->setMinimumWidth(120);
    comboLogonPrefix = named<QComboBox>(grpboxAdditionalLogonConfig, "comboLogonPrefix");
    comboLogonPrefix->setFixedWidth(50);
    additional->addLayout(row(label_8, comboLogonPrefix));
    checkBoxUseKeyboard = named<QCheckBox>(grpboxAdditionalLogonConfig, "checkBoxUseKeyboard");
    checkBoxUseKeyboard->setMinimumWidth(120);
    lineEditKeyboardPath = named<QLineEdit>(grpboxAdditionalLogonConfig, "lineEditKeyboardPath");
    lineEditKeyboardPath->setMinimumWidth(100);
    additional->addLayout(row(checkBoxUseKeyboard, lineEditKeyboardPath));
    numeric->addWidget(grpboxAdditionalLogonConfig);
    logonBox->addWidget(stkwdgAdditionalLogonConfig);
    logon->addWidget(groupBox_6);
    logon->addStretch();
    tabWidget->addTab(tabLogon, QString());

    // Test manager
    tabTestManager = named<QWidget>(nullptr, "tabTestManager");
    auto *test = new QVBoxLayout(tabTestManager);
    groupBoxTestManager = named<QGroupBox>(tabTestManager, "groupBoxTestManager");
    auto *testBox = new QVBoxLayout(groupBoxTestManager);
    labelTestFilePath = named<QLabel>(groupBoxTestManager, "labelTestFilePath");
    labelTestFilePath->setFixedWidth(120);
    lineTestFilePathLineEdit = named<QLineEdit>(groupBoxTestManager, "lineTestFilePathLineEdit");
    lineTestFilePathLineEdit->setReadOnly(true);
    buttonTestFilePathButton = named<QPushButton>(groupBoxTestManager, "buttonTestFilePathButton");
    buttonTestFilePathButton->setMaximumWidth(30);
    testBox->addLayout(row(labelTestFilePath, lineTestFilePathLineEdit, buttonTestFilePathButton));
    labelTestManagerStartType = named<QLabel>(groupBoxTestManager, "labelTestManagerStartType");
    labelTestManagerStartType->setFixedWidth(120);
    comboTestStartType = named<QComboBox>(groupBoxTestManager, "comboTestStartType");
    comboTestStartType->setEditable(false);
    comboTestStartType->setMinimumWidth(120);
    testBox->addLayout(row(labelTestManagerStartType, comboTestStartType));
    labelTestManagerCancel = named<QLabel>(groupBoxTestManager, "labelTestManagerCancel");
    labelTestManagerCancel->setFixedWidth(120);
    comboTestCancel = named<QComboBox>(groupBoxTestManager, "comboTestCancel");
    comboTestCancel->setEditable(false);
    comboTestCancel->setMinimumWidth(120);
    testBox->addLayout(row(labelTestManagerCancel, comboTestCancel));
    test->addWidget(groupBoxTestManager);
    test->addStretch();
    tabWidget->addTab(tabTestManager, QString());

    retranslateUi(dialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(validateSettings()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));
    QObject::connect(dialog, SIGNAL(accepted()), dialog, SLOT(saveChanges()));
    QObject::connect(dialog, SIGNAL(rejected()), dialog, SLOT(cancelChanges()));
    tabWidget->setCurrentIndex(0);
    stkwdgAdditionalLogonConfig->setCurrentIndex(1);
    QMetaObject::connectSlotsByName(dialog);

    QWidget *order[] = {comboStartType, comboSessionID, lineSessionID, checkEnableXSL, checkSessionController,
                        buttonGeneralFont, buttonTableFont, sliderScrollBarExtent, sliderToolButtonSize,
                        checkSymbolicIcons, checkToggleMenuView, checkToggleMenuAutomatically, checkEnableButtonLongText,
                        checkEnableComboboxLongText, checkSFLShowSelection, checkCellSelection,
                        checkDefaultActionOnEnter, lineCSVExportSeparator, comboImportType, comboImportSeperator,
                        comboExportType, comboExportSeperator, checkSortColumn, checkMoveColumn, checkResizeColumn,
                        checkHideColumn, checkChangeDefaultAction, radioWikiHelp, radioHtmlHelp, lineEditHelpPath,
                        checkTranslateTooltip, comboLanguageTooltip, spinTranslateTooltipTimeout, lineEditStartWebPage,
                        radioStandardDlg, radioNumericDlg, comboLogonPrefix, checkBoxUseKeyboard, lineEditKeyboardPath,
                        lineTestFilePathLineEdit, buttonTestFilePathButton, comboTestStartType, comboTestCancel,
                        buttonBox};
    QWidget::setTabOrder(tabWidget, order[0]);
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Ui_ConfigDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(trConfig("PGM2857"));
    tabWidget->setTabText(tabWidget->indexOf(tabGeneral), trConfig("PGM2987"));
    tabWidget->setTabText(tabWidget->indexOf(tabAppearance), trConfig("PGM2994"));
    tabWidget->setTabText(tabWidget->indexOf(tabTable), trConfig("PGM3000"));
    tabWidget->setTabText(tabWidget->indexOf(tabHelp), trConfig("PGM2972"));
    tabWidget->setTabText(tabWidget->indexOf(tab), trConfig("PGM0952"));
    tabWidget->setTabText(tabWidget->indexOf(tabLogon), trConfig("PGM3362"));
    if (tabWidget->indexOf(tabTestManager) >= 0)
        tabWidget->setTabText(tabWidget->indexOf(tabTestManager), trConfig("PGM3317"));
    groupBoxSession->setTitle(trConfig("PGM2976"));
    label->setText(trConfig("PGM2980:"));
    label_10->setText(trConfig("PGM3022:"));
    label_11->setText(QString());
    labelIDPreview->setText(QString());
    connectionGroupBox->setTitle(trConfig("PGM2990"));
    checkEnableXSL->setText(trConfig("PGM2991"));
    checkSessionController->setText(trConfig("PGM3413"));
    groupBox_2->setTitle(trConfig("PGM2995"));
    label_2->setText(trConfig("PGM2996:"));
    buttonGeneralFont->setText(QStringLiteral("..."));
    label_3->setText(trConfig("PGM2997:"));
    buttonTableFont->setText(QStringLiteral("..."));
    label_12->setText(trConfig("PGM3452:"));
    lbScrollBarExtentValue->setText(QStringLiteral("Wert: 100"));
    label_13->setText(trConfig("PGM3789:"));
    lbToolButtonSize->setText(QStringLiteral("Wert: 100"));
    groupBox_3->setTitle(trConfig("PGM0952"));
    checkSymbolicIcons->setText(trConfig("PGM2998"));
    checkToggleMenuView->setText(trConfig("PGM3629"));
    checkToggleMenuAutomatically->setText(trConfig("PGM2999"));
    checkEnableButtonLongText->setText(trConfig("PGM2735"));
    checkEnableComboboxLongText->setText(trConfig("PGM3630"));
    checkSFLShowSelection->setText(trConfig("PGM3001"));
    checkCellSelection->setText(trConfig("PGM3002"));
    checkDefaultActionOnEnter->setText(trConfig("PGM3143"));
    label_4->setText(trConfig("PGM3003:"));
    lineCSVExportSeparator->setText(QStringLiteral(";"));
    label_5->setText(trConfig("PGM3004"));
    groupBox_7->setTitle(trConfig("#TR#PGM3325## (#TR#PGM3114##)"));
    lbImport->setText(trConfig("PGM2902"));
    lbExport->setText(trConfig("PGM0229"));
    groupBox_4->setTitle(trConfig("SFT0915"));
    checkSortColumn->setText(trConfig("PGM3499"));
    checkMoveColumn->setText(trConfig("PGM3501"));
    checkResizeColumn->setText(trConfig("PGM3502"));
    checkHideColumn->setText(trConfig("PGM3500"));
    checkChangeDefaultAction->setText(trConfig("PGM3503"));
    grpHelp->setTitle(trConfig("PGM2972"));
    radioWikiHelp->setText(trConfig("PGM3202"));
    radioHtmlHelp->setText(trConfig("PGM3203"));
    labelHelpPath->setText(trConfig("PGM3005:"));
    groupBox_5->setTitle(trConfig("PGM0952"));
    checkTranslateTooltip->setText(trConfig("PGM3006"));
    translateTooltipTimeoutMsLabel->setText(trConfig("PGM3007:"));
    label_6->setText(trConfig("PGM3122:"));
    groupBox_6->setTitle(trConfig("PGM3362"));
    radioStandardDlg->setText(trConfig("PGM3207"));
    radioNumericDlg->setText(trConfig("PGM3359"));
    grpboxAdditionalLogonConfig->setTitle(trConfig("PGM2857"));
    label_8->setText(trConfig("PGM3360:"));
    checkBoxUseKeyboard->setText(trConfig("#TR#PGM3361## (#TR#PGM3332##)"));
    groupBoxTestManager->setTitle(trConfig("PGM0949"));
    labelTestFilePath->setText(trConfig("PGM3332:"));
    buttonTestFilePathButton->setText(QStringLiteral("..."));
    labelTestManagerStartType->setText(trConfig("PGM2980:"));
    labelTestManagerCancel->setText(trConfig("PGM3319:"));
}

void Ui_ConfigDialog::fillComboBoxes(bool keepSelection)
{
    using Entries = QList<QPair<QString, QVariant>>;
    auto fill = [keepSelection](QComboBox *combo, const Entries &entries) {
        const int current = keepSelection ? combo->currentIndex() : -1;
        combo->clear();
        for (const auto &entry : entries)
            combo->addItem(QIcon(), entry.first, entry.second);
        if (keepSelection)
            combo->setCurrentIndex(current);
    };
    fill(comboStartType, {{trConfig("PGM2875"), QStringLiteral("KRT")},
                          {trConfig("PGM2982"), QStringLiteral("MFS")},
                          {trConfig("PGM2879"), QStringLiteral("MDE")},
                          {trConfig("PGM2871"), QStringLiteral("ONT")},
                          {QStringLiteral("DEM"), QStringLiteral("DEM")}});
    fill(comboSessionID, {{trConfig("#TR#PGM2988##"), 1},
                          {trConfig("#TR#PGM2989## (#TR#PGM0099##)"), 0},
                          {trConfig("#TR#PGM2989## (#TR#PGM3334##)"), 2}});
    fill(comboImportType, {{trConfig("PGM3366"), 4}, {trConfig("PGM0099"), 2}, {trConfig("PGM3051"), 1}});
    fill(comboExportType, {{trConfig("PGM3366"), 4}, {trConfig("PGM0099"), 2}});
    const Entries separators{{QStringLiteral("TAB"), QVariant()}, {QStringLiteral(";"), QVariant()},
                             {QStringLiteral(","), QVariant()},   {QStringLiteral(":"), QVariant()},
                             {QStringLiteral("."), QVariant()}};
    fill(comboImportSeperator, separators);
    fill(comboExportSeperator, separators);
    Entries letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.append({QString(QLatin1Char(c)), QVariant()});
    fill(comboLogonPrefix, letters);
    fill(comboTestStartType, {{trConfig("PGM2927"), QStringLiteral("1")},
                              {trConfig("PGM0027"), QStringLiteral("0")},
                              {trConfig("PGM2927") + QStringLiteral(" (") + trConfig("PGM0027") + QLatin1Char(')'),
                               QStringLiteral("2")}});
    fill(comboTestCancel, {{trConfig("PGM3716"), QStringLiteral("0")}, {trConfig("PGM0732"), QStringLiteral("1")}});
}

// ---------------------------------------------------------------------------------------------
// Dialog

ConfigDialog::ConfigDialog(QHash<QString, QVariant> settings, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ConfigDialog>())
    , mSettings(std::move(settings))
{
    setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Scenor_icon.png"), QString())));
    ui->setupUi(this);
    ui->fillComboBoxes(false);
    ui->btngrpDialog->setId(ui->radioStandardDlg, 0);
    ui->btngrpDialog->setId(ui->radioNumericDlg, 1);
    if (mSettings.contains(QStringLiteral("Testmodus")))
        connect(ui->buttonTestFilePathButton, &QPushButton::clicked, this, &ConfigDialog::openFileDialog);
    else
        ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabTestManager));
    connect(ui->buttonGeneralFont, &QPushButton::clicked, this, &ConfigDialog::openFontDialog);
    connect(ui->buttonTableFont, &QPushButton::clicked, this, &ConfigDialog::openFontDialog);
    connect(ui->btngrpDialog, qOverload<int>(&QButtonGroup::buttonClicked), ui->stkwdgAdditionalLogonConfig,
            &QStackedWidget::setCurrentIndex);
    connect(ui->comboExportType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ConfigDialog::slotComboImportExportTypeChanged);
    connect(ui->comboImportType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ConfigDialog::slotComboImportExportTypeChanged);
    connect(ui->sliderScrollBarExtent, &QSlider::valueChanged, this, &ConfigDialog::slotSliderScrollBarExtentChanged);
    connect(ui->sliderToolButtonSize, &QSlider::valueChanged, this, &ConfigDialog::slotSliderToolButtonSizeChanged);
    connect(ui->checkToggleMenuView, &QCheckBox::stateChanged, this, &ConfigDialog::signalToggleMenuView);
}

ConfigDialog::~ConfigDialog() = default;

QString ConfigDialog::getGroup() const
{
    return mGroup;
}

const Ui_ConfigDialog &ConfigDialog::form() const
{
    return *ui;
}

void ConfigDialog::openConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
}

int ConfigDialog::execConfig(QString group)
{
    loadSettings(group);
    show();
    activateWindow();
    return exec();
}

void ConfigDialog::loadSettings(const QString &group)
{
    setWindowTitle(tr("Viskor") + QStringLiteral(" - ") + tr("PGM2857"));
    mGroup = group;
    mConfig = Scenor::instanceConfig();
    ZAVConfig *config = mConfig;
    if (!config)
        return;
    ui->logSettings->readSettings(config);
    config->beginGroup(group);
    auto value = [config](const char *key, const QVariant &fallback) { return config->value(QLatin1String(key), fallback); };
    auto select = [](QComboBox *combo, const QVariant &data) { combo->setCurrentIndex(combo->findData(data)); };

    const QString storedStartType = value("StartType", QStringLiteral("KRT")).toString();
    select(ui->comboStartType, storedStartType);
    ui->lineSessionID->setText(value("SessionID", QString()).toString());
    const int mode = value("SessionIDAutomatic", 1).toInt();
    select(ui->comboSessionID, mode);
    CONFIGLOG(DEBUG) << "loadSettings(): read session id from config: " << ui->lineSessionID->text() << " // mode: " << mode;
    on_lineSessionID_textEdited(ui->lineSessionID->text());

    ui->checkEnableXSL->setChecked(value("EnableLocalXSLTransform", true).toBool());
    const QString stored = value("StartType", QStringLiteral("KRT")).toString();
    ui->checkSessionController->setChecked(
        value("SessionControllerEnabled", stored == QLatin1String("MDE") || stored == QLatin1String("MFS")).toBool());
    ui->checkSymbolicIcons->setChecked(value("ShowSymbolicIcons", false).toBool());
    ui->checkToggleMenuAutomatically->setChecked(value("ToggleMenuAutomatically", false).toBool());
    ui->checkToggleMenuView->setChecked(value("ShowTreeMenu", true).toBool());

    const QString selected = ui->comboStartType->currentData().toString();
    ui->checkEnableButtonLongText->setChecked(!value("Styles/Objects/Control/ShortText", false).toBool());
    ui->checkEnableComboboxLongText->setChecked(value("Misc/ComboBox/ShowValue", true).toBool());
    const QPair<QLineEdit *, const char *> fontKeys[] = {{ui->lineGeneralFont, "Appearance/Fonts/GeneralFont"},
                                                         {ui->lineTableFont, "Appearance/Fonts/TableFont"}};
    for (const auto &pair : fontKeys) {
        QFont font;
        font.fromString(value(pair.second, QLatin1String(kDefaultFont)).toString());
        pair.first->setProperty("FontValue", font.toString());
        pair.first->setText(fontLabel(font));
    }
    ui->lineCSVExportSeparator->setText(value("Misc/TableView/csvSeparator", QStringLiteral(";")).toString());
    select(ui->comboImportType, value("Misc/TableView/ClipboardImportType", 4));
    select(ui->comboExportType, value("Misc/TableView/ClipboardExportType", 4));
    loadSeparator(ui->comboImportType, ui->comboImportSeperator,
                  value("Misc/TableView/ClipboardImportSeparator", QString()).toString());
    loadSeparator(ui->comboExportType, ui->comboExportSeperator,
                  value("Misc/TableView/ClipboardExportSeparator", QString()).toString());
    ui->checkSFLShowSelection->setChecked(value("Misc/TableView/showSelectionColumns", false).toBool());
    ui->checkCellSelection->setChecked(value("Misc/TableView/cellSelection", false).toBool());
    ui->checkDefaultActionOnEnter->setChecked(
        value("Misc/TableView/defaultActionOnEnter", selected != QLatin1String("KRT")).toBool());
    ui->checkSortColumn->setChecked(value("Misc/TableView/functionSortColumn", true).toBool());
    ui->checkMoveColumn->setChecked(value("Misc/TableView/functionMoveColumn", true).toBool());
    ui->checkResizeColumn->setChecked(value("Misc/TableView/functionResizeColumn", true).toBool());
    ui->checkHideColumn->setChecked(value("Misc/TableView/functionHideColumn", true).toBool());
    ui->checkChangeDefaultAction->setChecked(value("Misc/TableView/functionChangeDefaultAction", true).toBool());

    if (value("Misc/LineEdit/FieldExit", 0).toInt() == -1) {
        ui->barCodeWidget->setBarcodeConfigEnabled(true);
        ui->barCodeWidget->setRuleConfiguration(value("Misc/LineEdit/BarcodeReplace", QString()).toString());
        ui->barCodeWidget->setPrefixConfiguration(ctrlForStrg(value("Misc/LineEdit/BarcodeStart", QString()).toString()));
        ui->barCodeWidget->setSuffixConfiguration(ctrlForStrg(value("Misc/LineEdit/FieldExitChar", QString()).toString()));
    }
    ui->lineEditHelpPath->setText(value("Help/DetailUrl", QStringLiteral("./KRT")).toString());
    const bool wiki = value("Help/UseWikiHelp", true).toBool();
    ui->radioWikiHelp->setChecked(wiki);
    ui->radioHtmlHelp->setChecked(!wiki);
    ui->lineEditHelpPath->setEnabled(!wiki);
    ui->labelHelpPath->setEnabled(!wiki);
    requestAvailableLanguages(false);
    ui->checkTranslateTooltip->setChecked(value("Help/TranslateTooltip", false).toBool());
    select(ui->comboLanguageTooltip, value("Help/LanguageTooltip", QStringLiteral("ENU")).toString());
    ui->spinTranslateTooltipTimeout->setValue(value("Help/TimeoutLanguageTooltip", 2000).toInt());
    ui->lineEditStartWebPage->setText(value("WebViewer/StartWebpage", QLatin1String(kDefaultStartPage)).toString());
    const QString dialogKind = value("Logon/Dialog", QStringLiteral("Default")).toString();
    if (dialogKind == QLatin1String("Default"))
        ui->radioStandardDlg->click();
    else if (dialogKind == QLatin1String("Numeric"))
        ui->radioNumericDlg->click();
    ui->comboLogonPrefix->setCurrentIndex(ui->comboLogonPrefix->findText(value("Logon/Prefix", QStringLiteral("A")).toString()));
    ui->checkBoxUseKeyboard->setChecked(value("Logon/UseKeyboard", false).toBool());
    ui->lineEditKeyboardPath->setText(value("Logon/KeyboardPath", QStringLiteral("/KEYBOARD/Keyboard_num.xml")).toString());
    ui->lineEditKeyboardPath->setEnabled(ui->checkBoxUseKeyboard->isChecked());

    const int extent = styleScrollBarExtent();
    ui->sliderScrollBarExtent->setRange(extent, 100);
    ui->sliderScrollBarExtent->setValue(value("Appearance/ScrollBarExtent", extent).toInt());
    slotSliderScrollBarExtentChanged(ui->sliderScrollBarExtent->value());
    ui->sliderToolButtonSize->setRange(32, 72);
    ui->sliderToolButtonSize->setSingleStep(2);
    ui->sliderToolButtonSize->setValue(
        value("Appearance/ToolButtonSize", selected == QLatin1String("MFS") ? 58 : 32).toInt());
    slotSliderToolButtonSizeChanged(ui->sliderToolButtonSize->value());

    ui->lineTestFilePathLineEdit->setText(value("TestManager/TestScriptPath", QString()).toString());
    select(ui->comboTestStartType, value("TestManager/StartType", QString()).toString());
    select(ui->comboTestCancel, value("TestManager/Cancel", QStringLiteral("0")).toString());
    config->endGroup();

    if (mSettings.value(QStringLiteral("StartMode")).toString() == QLatin1String("INSTANCE")) {
        ui->groupBoxSession->setEnabled(false);
        ui->tabLogon->setEnabled(false);
    }
}

void ConfigDialog::loadSeparator(QComboBox *type, QComboBox *separator, const QString &stored)
{
    if (type->currentData().toInt() != 4 || type->currentIndex() < 0) {
        separator->setCurrentIndex(-1);
        return;
    }
    separator->setEnabled(true);
    const int found = separator->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        separator->setCurrentIndex(found);
    else if (!stored.isEmpty())
        separator->setEditText(stored);
    else
        separator->setCurrentIndex(0);
}

void ConfigDialog::saveChanges()
{
    ZAVConfig *config = mConfig ? mConfig : Scenor::instanceConfig();
    if (!config)
        return;
    config->beginGroup(mGroup);
    auto set = [config](const char *key, const QVariant &value) { config->setValue(QLatin1String(key), value); };
    set("SessionID", ui->lineSessionID->text());
    set("SessionIDAutomatic", ui->comboSessionID->currentData().toInt());
    CONFIGLOG(DEBUG) << "saveChanges(): save session id to config: " << ui->lineSessionID->text() << " // mode: "
                     << ui->comboSessionID->currentData().toInt();
    set("StartType", ui->comboStartType->currentData().toString());
    set("EnableLocalXSLTransform", ui->checkEnableXSL->isChecked());
    set("SessionControllerEnabled", ui->checkSessionController->isChecked());
    const bool iconsChanged =
        config->value(QStringLiteral("ShowSymbolicIcons"), false).toBool() != ui->checkSymbolicIcons->isChecked();
    set("ShowSymbolicIcons", ui->checkSymbolicIcons->isChecked());
    set("ToggleMenuAutomatically", ui->checkToggleMenuAutomatically->isChecked());
    set("ShowTreeMenu", ui->checkToggleMenuView->isChecked());
    set("Appearance/Fonts/GeneralFont", ui->lineGeneralFont->property("FontValue").toString());
    set("Appearance/Fonts/TableFont", ui->lineTableFont->property("FontValue").toString());
    set("Styles/Objects/Control/ShortText", !ui->checkEnableButtonLongText->isChecked());
    set("Misc/ComboBox/ShowValue", ui->checkEnableComboboxLongText->isChecked());
    set("Misc/TableView/csvSeparator", ui->lineCSVExportSeparator->text());
    set("Misc/TableView/ClipboardImportType", ui->comboImportType->currentData());
    set("Misc/TableView/ClipboardExportType", ui->comboExportType->currentData());
    set("Misc/TableView/ClipboardImportSeparator", ui->comboImportSeperator->currentText());
    set("Misc/TableView/ClipboardExportSeparator", ui->comboExportSeperator->currentText());
    set("Misc/TableView/showSelectionColumns", ui->checkSFLShowSelection->isChecked());
    set("Misc/TableView/cellSelection", ui->checkCellSelection->isChecked());
    set("Misc/TableView/defaultActionOnEnter", ui->checkDefaultActionOnEnter->isChecked());
    set("Misc/TableView/functionSortColumn", ui->checkSortColumn->isChecked());
    set("Misc/TableView/functionMoveColumn", ui->checkMoveColumn->isChecked());
    set("Misc/TableView/functionResizeColumn", ui->checkResizeColumn->isChecked());
    set("Misc/TableView/functionHideColumn", ui->checkHideColumn->isChecked());
    set("Misc/TableView/functionChangeDefaultAction", ui->checkChangeDefaultAction->isChecked());
    set("Misc/LineEdit/FieldExit", ui->barCodeWidget->isBarcodeConfigEnabled() ? QStringLiteral("-1") : QStringLiteral("0"));
    set("Misc/LineEdit/FieldExitChar", ctrlForStrg(ui->barCodeWidget->getSuffixConfiguration()));
    set("Misc/LineEdit/BarcodeStart", ctrlForStrg(ui->barCodeWidget->getPrefixConfiguration()));
    set("Misc/LineEdit/BarcodeReplace", ui->barCodeWidget->getRuleConfiguration());
    set("Help/DetailUrl", ui->lineEditHelpPath->text());
    set("Help/UseWikiHelp", ui->radioWikiHelp->isChecked());
    set("Help/TranslateTooltip", ui->checkTranslateTooltip->isChecked());
    set("Help/LanguageTooltip", ui->comboLanguageTooltip->currentData().toString());
    set("Help/TimeoutLanguageTooltip", ui->spinTranslateTooltipTimeout->value());
    set("WebViewer/StartWebpage", ui->lineEditStartWebPage->text());
    if (ui->radioStandardDlg->isChecked())
        set("Logon/Dialog", QStringLiteral("Default"));
    else if (ui->radioNumericDlg->isChecked())
        set("Logon/Dialog", QStringLiteral("Numeric"));
    set("Logon/Prefix", ui->comboLogonPrefix->currentText());
    set("Logon/UseKeyboard", ui->checkBoxUseKeyboard->isChecked());
    set("Logon/KeyboardPath", ui->lineEditKeyboardPath->text());
    bool styleChanged = config->value(QStringLiteral("Appearance/ScrollBarExtent"), styleScrollBarExtent()).toInt()
                        != ui->sliderScrollBarExtent->value();
    set("Appearance/ScrollBarExtent", ui->sliderScrollBarExtent->value());
    set("Appearance/ToolButtonSize", ui->sliderToolButtonSize->value());
    styleChanged = styleChanged || ui->sliderToolButtonSize->property("CHANGED").toBool();
    set("TestManager/TestScriptPath", ui->lineTestFilePathLineEdit->text());
    set("TestManager/StartType", ui->comboTestStartType->currentData().toString());
    set("TestManager/Cancel", ui->comboTestCancel->currentData().toString());
    config->endGroup();
    ui->logSettings->writeSettings(config);
    config->sync();

    emit signalSettingsSaved();
    if (styleChanged)
        emit signalUpdateStyle();
    if (iconsChanged)
        emit signalFunctionIconRessourceChanged();
}

void ConfigDialog::cancelChanges()
{
}

void ConfigDialog::validateSettings()
{
    QDialog::accept();
}

void ConfigDialog::on_lineSessionID_textEdited(QString text)
{
    ZAVConfig *global = Scenor::globalConfig();
    const QString version = global ? global->valueDefault(QStringLiteral("Version"), QStringLiteral("KRT")).toString()
                                   : QStringLiteral("KRT");
    const int mode = ui->comboSessionID->currentData().toInt();
    ui->labelIDPreview->setText(Scenor::buildSessionIdBase(mode, version, text) + QLatin1Char('0'));
}

void ConfigDialog::on_comboSessionID_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    const int mode = ui->comboSessionID->itemData(index).toInt();
    if (mode == 1) {
        ui->lineSessionID->setEnabled(false);
        on_lineSessionID_textEdited(QString());
    } else if (mode == 0) {
        ui->lineSessionID->setText(ui->lineSessionID->text().left(9));
        ui->lineSessionID->setMaxLength(9);
        ui->lineSessionID->setEnabled(true);
        on_lineSessionID_textEdited(ui->lineSessionID->text());
        ui->lineSessionID->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_]*")), this));
    } else if (mode == 2) {
        ui->lineSessionID->setEnabled(true);
        ui->lineSessionID->setMaxLength(32767);
        on_lineSessionID_textEdited(ui->lineSessionID->text());
        ui->lineSessionID->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_%]*")), this));
    }
}

void ConfigDialog::on_checkBoxUseKeyboard_toggled(bool checked)
{
    ui->lineEditKeyboardPath->setEnabled(checked);
}

void ConfigDialog::on_radioWikiHelp_toggled(bool checked)
{
    ui->labelHelpPath->setEnabled(!checked);
    ui->lineEditHelpPath->setEnabled(!checked);
}

void ConfigDialog::slotComboImportExportTypeChanged(int index)
{
    const bool import = sender() == ui->comboImportType;
    QComboBox *type = import ? ui->comboImportType : ui->comboExportType;
    QComboBox *separator = import ? ui->comboImportSeperator : ui->comboExportSeperator;
    if (type->itemData(index).toInt() == 4 && index >= 0) {
        separator->setEnabled(true);
        separator->setCurrentIndex(0);
    } else {
        separator->setEnabled(false);
        separator->setCurrentIndex(-1);
    }
}

void ConfigDialog::slotSliderScrollBarExtentChanged(int value)
{
    ui->lbScrollBarExtentValue->setText(tr("#TR#SFT2069##: %1").arg(value));
    ui->sliderScrollBarExtent->setProperty("CHANGED", true);
}

void ConfigDialog::slotSliderToolButtonSizeChanged(int value)
{
    ui->lbToolButtonSize->setText(tr("#TR#SFT2069##: %1").arg(value));
    ui->sliderToolButtonSize->setProperty("CHANGED", true);
}

void ConfigDialog::openFontDialog()
{
    const bool general = sender() && sender()->objectName() == QLatin1String("buttonGeneralFont");
    QLineEdit *target = general ? ui->lineGeneralFont : ui->lineTableFont;
    QFont start;
    start.fromString(target->property("FontValue").toString());
    auto *dialog = new QFontDialog(start, this);
    dialog->setWindowTitle(tr("PGM2880"));
    dialog->setSizeGripEnabled(false);
    if (dialog->exec() == QDialog::Accepted) {
        const QFont chosen = dialog->selectedFont();
        target->setProperty("FontValue", chosen.toString());
        target->setText(fontLabel(chosen));
    }
    dialog->deleteLater();
}

void ConfigDialog::openFileDialog()
{
    if (!sender() || sender()->objectName() != QLatin1String("buttonTestFilePathButton"))
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("PGM2944"), ui->lineTestFilePathLineEdit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->lineTestFilePathLineEdit->setText(QDir::toNativeSeparators(folder));
}

QString ConfigDialog::languageRequestConnection(ZAVConfig *global)
{
    if (!global)
        return QString();
    QString connection = QStringLiteral("HOST=%1 PORT=%2 SRVCLDJOB")
                             .arg(global->valueDefault(QStringLiteral("MLTSRVHOST1")).toString(),
                                  global->valueDefault(QStringLiteral("MLTSRVPORT1")).toString());
    if (global->valueDefault(QStringLiteral("UseSSL")).toBool())
        connection += QStringLiteral(" SSL");
    return connection;
}

void ConfigDialog::requestAvailableLanguages()
{
    requestAvailableLanguages(true);
}

void ConfigDialog::requestAvailableLanguages(bool forceRequest)
{
    ZAVConfig *config = mConfig ? mConfig : Scenor::instanceConfig();
    QComboBox *combo = ui->comboLanguageTooltip;
    combo->clear();
    const QString cached = config ? config->value(QLatin1String(kLanguageCacheKey), QString()).toString() : QString();
    for (const QString &code : cached.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts))
        combo->addItem(code, code);
    if (!forceRequest && combo->count() > 0)
        return;

    ZAVConfig *global = Scenor::globalConfig();
    if (!global)
        return;
    auto *request = new COMServiceRequest(COMChannel::COMOptions(COMChannel::ServiceRequest),
                                          languageRequestConnection(global));
    request->start(QThread::InheritPriority);
    request->wait(200);
    COMSRVData document;
    QDomElement root = document.createRequest(QStringLiteral("LGPGM8206"), QStringLiteral("SQLREQUEST"),
                                              QStringLiteral("V01R01M01"),
                                              global->value(QStringLiteral("General/Language")).toString().toUpper(),
                                              QString(), QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    Q_UNUSED(root)
    QDomElement requestElement = document.getRequestElement();
    document.appendValue(requestElement, QStringLiteral("SQLSTMT"), QStringLiteral("SELECT SPABK FROM PSPRACH WHERE SPAKKZ=1"));
    document.appendValue(requestElement, QStringLiteral("HASRESULT"), QStringLiteral("1"));
    document.appendValue(requestElement, QStringLiteral("MAXRESULT"), QStringLiteral("9999"));
    COMSRVData answer = request->sendData(document, 5000);
    if (answer.getDataStates() & 0x400) {
        CONFIGLOG(DEBUG) << answer.getMessage();
        // The channel of a failed exchange is closed and released all the same.
        request->closeChannel(1000, true);
        return;
    }
    combo->clear();
    QString codes;
    // The service request read the reply into its document (within the bounds of DOM
    // documents); its "SPABK" elements, whatever their prefix, in document order.
    const QDomElement top = answer.getDocument().documentElement();
    QDomElement element = top;
    while (!element.isNull()) {
        const QString name = element.tagName();
        if (name == QLatin1String("SPABK") || name.endsWith(QLatin1String(":SPABK"))) {
            const QString code = element.text();
            if (!code.isEmpty()) {
                combo->addItem(code, code);
                codes += code + QStringLiteral("#SEP#");
            }
        }
        // The next element in document order, without recursion.
        QDomElement next = element.firstChildElement();
        while (next.isNull() && !element.isNull() && element != top) {
            next = element.nextSiblingElement();
            if (next.isNull())
                element = element.parentNode().toElement();
        }
        element = next;
    }
    if (config)
        config->setValue(QLatin1String(kLanguageCacheKey), codes);
    request->closeChannel(1000, true);
}

void ConfigDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->fillComboBoxes(true);
        ui->retranslateUi(this);
        slotSliderScrollBarExtentChanged(ui->sliderScrollBarExtent->value());
        slotSliderToolButtonSizeChanged(ui->sliderToolButtonSize->value());
    }
}
