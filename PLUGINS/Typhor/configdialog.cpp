/*
 * Shows and edits the settings of one print instance, found under one group of the instance
 * configuration. The form class builds the widget tree and its texts; the dialog class fills the
 * widgets in loadConfig() and writes them back in saveChanges(), which hangs on the accepted
 * signal, so Cancel leaves the configuration untouched. Two values have no input widget of their
 * own and live in members between loading and saving: the printer's device settings
 * (mPrinterDevMode) and the renderer options (mRendererOptions). Signals between widgets do part
 * of the work, so the order in which values are set matters. Names of print managers and sessions
 * can be looked up on a server.
 */
#include "configdialog.h"

#include "commultiserver.h"
#include "logmodule.h"
#include "logsettings.h"
#include "outqconnection.h"
#include "pdfprintkit.h"
#include "pdfrendereroptions.h"
#include "selectiondialog.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "typhorwindowhooks.h"
#include "zavconfig.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDomDocument>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

// The dialog's lines name their source file without its folder and suffix.
#define CONFIGLOG(level)                                                                                      \
    for (bool configLogOnce_ = LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= static_cast<int>(level); \
         configLogOnce_; configLogOnce_ = false)                                                              \
    zavGlobalLogInternal((level), QStringLiteral("configdialog"), QStringLiteral("Typhor"), __LINE__, false)

namespace {

// Limits both name fields, and lookup() checks a chosen name against it before calling setText(),
// because a QLineEdit also shortens text that the program sets.
const int kNameLength = 10;

// Creates a widget and gives it its object name, which is more than decoration:
// resetPrinterSettings() recognises its button by it. Pages are created with a null parent; they
// get an owner only when they are added to the tab widget or the stack, so a page that is created
// but not added would leak.
template <typename T>
T *formWidget(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *boldLabel(QWidget *parent, const char *name)
{
    QLabel *label = formWidget<QLabel>(parent, name);
    // The label hands out its font for reading only, so a copy is changed and set again.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The widget a key of the dialog's table is shown in, by the key's position in that table.
struct DialogValues
{
    // Keyed by the number of the settings key. A key that was not read gives an invalid QVariant,
    // which the callers' conversions turn into an empty text, false or 0.
    QHash<int, QVariant> values;
    QVariant operator[](TyphorSettings::Key key) const { return values.value(int(key)); }
};

} // namespace

// Builds all widgets first, then sets the texts, then makes the connections. The order of the tabs
// is fixed: retranslateUi() and the dialog address them by index 0 to 3, and they are added here
// with empty titles. A tab inserted in between shifts those numbers.
void ConfigDialogForm::setupUi(QDialog *dialog)
{
    // A name the caller has already given to the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ConfigDialog"));
    // Matters for openConfig(), which only calls show(): the other windows of the application are
    // blocked even though no nested event loop runs.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    dialog->resize(401, 437);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    tabWidget = formWidget<QTabWidget>(dialog, "tabWidget");
    verticalLayout->addWidget(tabWidget);

    // Tab 0: start type, mail server, logging.
    tabGeneral = formWidget<QWidget>(nullptr, "tabGeneral");
    auto *generalLayout = new QVBoxLayout(tabGeneral);
    labelIsRunning = boldLabel(tabGeneral, "labelIsRunning");
    generalLayout->addWidget(labelIsRunning);
    groupGeneral = formWidget<QGroupBox>(tabGeneral, "groupGeneral");
    auto *typeLayout = new QVBoxLayout(groupGeneral);
    comboStartType = formWidget<QComboBox>(groupGeneral, "comboStartType");
    comboStartType->setEditable(false);
    typeLayout->addWidget(comboStartType);
    line = formWidget<QFrame>(groupGeneral, "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    typeLayout->addWidget(line);
    stackedType = formWidget<QStackedWidget>(groupGeneral, "stackedType");
    typeLayout->addWidget(stackedType);

    // Page 0 of the stack. The index of the start type combo box is passed straight to the stack,
    // so the pages must be added in the order in which fillComboBoxes() adds the types: manager,
    // session, server.
    pagePrintManager = formWidget<QWidget>(nullptr, "pagePrintManager");
    auto *pmLayout = new QGridLayout(pagePrintManager);
    labelPrintManager = formWidget<QLabel>(pagePrintManager, "labelPrintManager");
    linePrintManager = formWidget<QLineEdit>(pagePrintManager, "linePrintManager");
    linePrintManager->setMaxLength(kNameLength);
    btnSelectPrtMng = formWidget<QPushButton>(pagePrintManager, "btnSelectPrtMng");
    labelPrintManagerNote = formWidget<QLabel>(pagePrintManager, "labelPrintManagerNote");
    labelPrintManagerNote->setWordWrap(true);
    pmLayout->addWidget(labelPrintManager, 0, 0);
    pmLayout->addWidget(linePrintManager, 0, 1);
    pmLayout->addWidget(btnSelectPrtMng, 0, 2);
    pmLayout->addWidget(labelPrintManagerNote, 1, 0, 1, 3);
    stackedType->addWidget(pagePrintManager);

    // Page 1, shown for the start type stored as PRTSESSION. It is the only one of the three pages
    // that stays partly usable while the instance runs.
    pagePrintSession = formWidget<QWidget>(nullptr, "pagePrintSession");
    auto *psLayout = new QGridLayout(pagePrintSession);
    labelPrintSession = formWidget<QLabel>(pagePrintSession, "labelPrintSession");
    linePrintSession = formWidget<QLineEdit>(pagePrintSession, "linePrintSession");
    linePrintSession->setMaxLength(kNameLength);
    btnSelectSession = formWidget<QPushButton>(pagePrintSession, "btnSelectSession");
    labelPrinterName = formWidget<QLabel>(pagePrintSession, "labelPrinterName");
    comboPrinterName = formWidget<QComboBox>(pagePrintSession, "comboPrinterName");
    // Lets the user type a printer that the list does not contain. It also makes the combo box
    // emit editTextChanged, on which the reset of the device settings depends.
    comboPrinterName->setEditable(true);
    labelPrinterUserSettings = formWidget<QLabel>(pagePrintSession, "labelPrinterUserSettings");
    btnPrinterSettingsSession = formWidget<QPushButton>(pagePrintSession, "btnPrinterSettingsSession");
    btnResetSettingsSession = formWidget<QPushButton>(pagePrintSession, "btnResetSettingsSession");
    psLayout->addWidget(labelPrintSession, 0, 0);
    psLayout->addWidget(linePrintSession, 0, 1);
    psLayout->addWidget(btnSelectSession, 0, 2);
    psLayout->addWidget(labelPrinterName, 1, 0);
    psLayout->addWidget(comboPrinterName, 1, 1, 1, 2);
    psLayout->addWidget(labelPrinterUserSettings, 2, 0, 1, 3);
    auto *psButtons = new QHBoxLayout;
    psButtons->addWidget(btnPrinterSettingsSession);
    psButtons->addWidget(btnResetSettingsSession);
    psLayout->addLayout(psButtons, 3, 0, 1, 3);
    stackedType->addWidget(pagePrintSession);

    // Page 2, shown for the start type stored as KRTPRTSVR.
    pagePrintServer = formWidget<QWidget>(nullptr, "pagePrintServer");
    auto *svLayout = new QGridLayout(pagePrintServer);
    labelPrtSvrPort = formWidget<QLabel>(pagePrintServer, "labelPrtSvrPort");
    spinPrtSvrPort = formWidget<QSpinBox>(pagePrintServer, "spinPrtSvrPort");
    // Without this the spin box would keep its default maximum of 99 and cut a port such as 9100
    // down to 99. A stored value above the range is clamped in the same way: 70000 is shown as
    // 65535 and saved so on OK.
    spinPrtSvrPort->setRange(0, 65535);
    labelPrtSrvXSLPath = formWidget<QLabel>(pagePrintServer, "labelPrtSrvXSLPath");
    linePrtSrvXSLPath = formWidget<QLineEdit>(pagePrintServer, "linePrtSrvXSLPath");
    btnPrtSrvXSLPath = formWidget<QPushButton>(pagePrintServer, "btnPrtSrvXSLPath");
    svLayout->addWidget(labelPrtSvrPort, 0, 0);
    svLayout->addWidget(spinPrtSvrPort, 0, 1, 1, 2);
    svLayout->addWidget(labelPrtSrvXSLPath, 1, 0);
    svLayout->addWidget(linePrtSrvXSLPath, 1, 1);
    svLayout->addWidget(btnPrtSrvXSLPath, 1, 2);
    stackedType->addWidget(pagePrintServer);
    generalLayout->addWidget(groupGeneral);

    groupBoxMail = formWidget<QGroupBox>(tabGeneral, "groupBoxMail");
    auto *mailLayout = new QGridLayout(groupBoxMail);
    labelMailServer = formWidget<QLabel>(groupBoxMail, "labelMailServer");
    lineMailServer = formWidget<QLineEdit>(groupBoxMail, "lineMailServer");
    lineMailPort = formWidget<QLineEdit>(groupBoxMail, "lineMailPort");
    lineMailPort->setMaximumWidth(60);
    labelMailSender = formWidget<QLabel>(groupBoxMail, "labelMailSender");
    lineMailSender = formWidget<QLineEdit>(groupBoxMail, "lineMailSender");
    mailLayout->addWidget(labelMailServer, 0, 0);
    mailLayout->addWidget(lineMailServer, 0, 1);
    mailLayout->addWidget(lineMailPort, 0, 2);
    mailLayout->addWidget(labelMailSender, 1, 0);
    mailLayout->addWidget(lineMailSender, 1, 1, 1, 2);
    generalLayout->addWidget(groupBoxMail);
    logSettings = formWidget<LogSettings>(tabGeneral, "logSettings");
    // Keeps the container itself out of the tab order; the focus policy of the widgets inside it
    // is not affected.
    logSettings->setFocusPolicy(Qt::NoFocus);
    generalLayout->addWidget(logSettings);
    generalLayout->addStretch();
    tabWidget->addTab(tabGeneral, QString());

    // Tab 1: what happens to a job's output.
    tabPrint1 = formWidget<QWidget>(nullptr, "tabPrint1");
    // The PDF, raw and XML/XSL/log groups of this page are independent of each other. Within a
    // group, a path field and its button are usable only while the check box beside them is set.
    auto *print1Layout = new QVBoxLayout(tabPrint1);
    groupBox_2 = formWidget<QGroupBox>(tabPrint1, "groupBox_2");
    auto *pdfLayout = new QGridLayout(groupBox_2);
    checkPrintPDF = formWidget<QCheckBox>(groupBox_2, "checkPrintPDF");
    checkSavePDF = formWidget<QCheckBox>(groupBox_2, "checkSavePDF");
    lineSavePDFPath = formWidget<QLineEdit>(groupBox_2, "lineSavePDFPath");
    btnSavePDF = formWidget<QPushButton>(groupBox_2, "btnSavePDF");
    checkOpenPDF = formWidget<QCheckBox>(groupBox_2, "checkOpenPDF");
    pdfLayout->addWidget(checkPrintPDF, 0, 0, 1, 3);
    pdfLayout->addWidget(checkSavePDF, 1, 0);
    pdfLayout->addWidget(lineSavePDFPath, 1, 1);
    pdfLayout->addWidget(btnSavePDF, 1, 2);
    pdfLayout->addWidget(checkOpenPDF, 2, 0, 1, 3);
    print1Layout->addWidget(groupBox_2);
    groupBox_4 = formWidget<QGroupBox>(tabPrint1, "groupBox_4");
    auto *rawLayout = new QVBoxLayout(groupBox_4);
    checkPrintRaw = formWidget<QCheckBox>(groupBox_4, "checkPrintRaw");
    rawLayout->addWidget(checkPrintRaw);
    print1Layout->addWidget(groupBox_4);
    groupBox_3 = formWidget<QGroupBox>(tabPrint1, "groupBox_3");
    auto *saveLayout = new QGridLayout(groupBox_3);
    checkSaveXML = formWidget<QCheckBox>(groupBox_3, "checkSaveXML");
    lineSaveXMLPath = formWidget<QLineEdit>(groupBox_3, "lineSaveXMLPath");
    btnSaveXML = formWidget<QPushButton>(groupBox_3, "btnSaveXML");
    checkSaveXSL = formWidget<QCheckBox>(groupBox_3, "checkSaveXSL");
    lineSaveXSLPath = formWidget<QLineEdit>(groupBox_3, "lineSaveXSLPath");
    btnSaveXSL = formWidget<QPushButton>(groupBox_3, "btnSaveXSL");
    checkSaveJobLog = formWidget<QCheckBox>(groupBox_3, "checkSaveJobLog");
    lineSaveJobLogPath = formWidget<QLineEdit>(groupBox_3, "lineSaveJobLogPath");
    btnSaveJobLog = formWidget<QPushButton>(groupBox_3, "btnSaveJobLog");
    saveLayout->addWidget(checkSaveXML, 0, 0);
    saveLayout->addWidget(lineSaveXMLPath, 0, 1);
    saveLayout->addWidget(btnSaveXML, 0, 2);
    saveLayout->addWidget(checkSaveXSL, 1, 0);
    saveLayout->addWidget(lineSaveXSLPath, 1, 1);
    saveLayout->addWidget(btnSaveXSL, 1, 2);
    saveLayout->addWidget(checkSaveJobLog, 2, 0);
    saveLayout->addWidget(lineSaveJobLogPath, 2, 1);
    saveLayout->addWidget(btnSaveJobLog, 2, 2);
    print1Layout->addWidget(groupBox_3);
    labelPrintNote = formWidget<QLabel>(tabPrint1, "labelPrintNote");
    labelPrintNote2 = formWidget<QLabel>(tabPrint1, "labelPrintNote2");
    labelPrintNote2->setWordWrap(true);
    print1Layout->addWidget(labelPrintNote);
    print1Layout->addWidget(labelPrintNote2);
    print1Layout->addStretch();
    tabWidget->addTab(tabPrint1, QString());
    // Matches the boxes, which start unchecked. A check box emits toggled only when its state
    // changes, so loading a setting that is off sends no signal, and the fields would stay enabled
    // if they did not start disabled.
    for (QWidget *w : {static_cast<QWidget *>(lineSaveXMLPath), static_cast<QWidget *>(btnSaveXML),
                       static_cast<QWidget *>(lineSaveXSLPath), static_cast<QWidget *>(btnSaveXSL),
                       static_cast<QWidget *>(lineSaveJobLogPath), static_cast<QWidget *>(btnSaveJobLog),
                       static_cast<QWidget *>(lineSavePDFPath), static_cast<QWidget *>(btnSavePDF),
                       static_cast<QWidget *>(checkOpenPDF)})
        w->setEnabled(false);

    // Tab 2: the print kit.
    tabPrint2 = formWidget<QWidget>(nullptr, "tabPrint2");
    auto *print2Layout = new QVBoxLayout(tabPrint2);
    groupBoxPrinterSettings = formWidget<QGroupBox>(tabPrint2, "groupBoxPrinterSettings");
    auto *kitLayout = new QVBoxLayout(groupBoxPrinterSettings);
    checkPDFUseLocalEMF = formWidget<QCheckBox>(groupBoxPrinterSettings, "checkPDFUseLocalEMF");
    kitLayout->addWidget(checkPDFUseLocalEMF);
    print2Layout->addWidget(groupBoxPrinterSettings);
    groupBoxPDFSplMrg = formWidget<QGroupBox>(tabPrint2, "groupBoxPDFSplMrg");
    // The check mark in the title is itself the setting: loadConfig() and saveChanges() read and
    // write the group box like a check box. It has no child widgets, hence the minimum height.
    groupBoxPDFSplMrg->setCheckable(true);
    groupBoxPDFSplMrg->setChecked(false);
    groupBoxPDFSplMrg->setMinimumHeight(30);
    print2Layout->addWidget(groupBoxPDFSplMrg);
    print2Layout->addStretch();
    tabWidget->addTab(tabPrint2, QString());

    // Tab 3: the formatting-objects workers.
    tabFOP = formWidget<QWidget>(nullptr, "tabFOP");
    auto *fopLayout = new QVBoxLayout(tabFOP);
    labelIsRunning2 = boldLabel(tabFOP, "labelIsRunning2");
    labelFopNote = boldLabel(tabFOP, "labelFopNote");
    labelFopNote->setWordWrap(true);
    labelRedText = boldLabel(tabFOP, "labelRedText");
    labelRedText->setWordWrap(true);
    fopLayout->addWidget(labelIsRunning2);
    fopLayout->addWidget(labelFopNote);
    fopLayout->addWidget(labelRedText);
    // Holds the addresses of the form's member pointers rather than the widgets, so that one loop
    // can create both groups and still store each widget in its named member.
    struct Gen
    {
        QGroupBox **box;
        const char *boxName;
        QLabel **number;
        const char *numberLabel;
        QSpinBox **count;
        const char *countName;
        QLabel **mem;
        const char *memLabel;
        QSpinBox **size;
        const char *sizeName;
    };
    // One row for each worker generation. The object names repeat the member names, so both have
    // to be changed together.
    const Gen gens[] = {
        {&groupBox, "groupBox", &labelFOPNumberGen1, "labelFOPNumberGen1", &spinFOPNumberGen1, "spinFOPNumberGen1",
         &labelFOPMemGen1, "labelFOPMemGen1", &spinFOPMaxMemSizeGen1, "spinFOPMaxMemSizeGen1"},
        {&groupBox_6, "groupBox_6", &labelFOPNumberGen2, "labelFOPNumberGen2", &spinFOPNumberGen2, "spinFOPNumberGen2",
         &labelFOPMemGen2, "labelFOPMemGen2", &spinFOPMaxMemSizeGen2, "spinFOPMaxMemSizeGen2"},
    };
    // Each generation may have 0 to 5 processes with 256 to 2048 MB each. The spin boxes clamp
    // what loadConfig() puts in: a stored size of 128 appears as 256 and is written back as 256
    // when the dialog is accepted.
    for (const Gen &g : gens) {
        *g.box = formWidget<QGroupBox>(tabFOP, g.boxName);
        auto *grid = new QGridLayout(*g.box);
        *g.number = formWidget<QLabel>(*g.box, g.numberLabel);
        *g.count = formWidget<QSpinBox>(*g.box, g.countName);
        (*g.count)->setRange(0, 5);
        *g.mem = formWidget<QLabel>(*g.box, g.memLabel);
        *g.size = formWidget<QSpinBox>(*g.box, g.sizeName);
        (*g.size)->setRange(256, 2048);
        (*g.size)->setSuffix(QStringLiteral(" MB"));
        grid->addWidget(*g.number, 0, 0);
        grid->addWidget(*g.count, 0, 1);
        grid->addWidget(*g.mem, 1, 0);
        grid->addWidget(*g.size, 1, 1);
        fopLayout->addWidget(*g.box);
    }
    checkFopSaveLogFiles = formWidget<QCheckBox>(tabFOP, "checkFopSaveLogFiles");
    fopLayout->addWidget(checkFopSaveLogFiles);
    fopLayout->addStretch();
    tabWidget->addTab(tabFOP, QString());

    buttonBox = formWidget<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    // Has to come after the last widget is created, since it writes through every labelled member
    // pointer without checking it.
    retranslateUi(dialog);

    // QDialog::accept() closes the dialog and emits accepted, which the constructor of
    // ConfigDialog ties to saveChanges().
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The overload is named explicitly because Qt 5 has this signal with an int and with a text.
    // An index of -1, as after clearing the combo box, matches no page, and the stack keeps the
    // one it shows.
    QObject::connect(comboStartType, QOverload<int>::of(&QComboBox::currentIndexChanged), stackedType,
                     &QStackedWidget::setCurrentIndex);
    // Each check box enables its path field and its folder button. The PDF box is left out of this
    // table because its slot, toggleSavePDF(), also has to consider the service mode.
    const QPair<QCheckBox *, QPair<QWidget *, QWidget *>> savers[] = {
        {checkSaveXML, {lineSaveXMLPath, btnSaveXML}},
        {checkSaveXSL, {lineSaveXSLPath, btnSaveXSL}},
        {checkSaveJobLog, {lineSaveJobLogPath, btnSaveJobLog}}};
    for (const auto &s : savers) {
        QObject::connect(s.first, &QCheckBox::toggled, s.second.first, &QWidget::setEnabled);
        QObject::connect(s.first, &QCheckBox::toggled, s.second.second, &QWidget::setEnabled);
    }
    tabWidget->setCurrentIndex(0);
}

// Sets the texts that depend on the language, once from setupUi() and again after a language
// change. It touches only texts, never values or enabled states, so it may run while the user has
// unsaved entries.
void ConfigDialogForm::retranslateUi(QDialog *dialog)
{
    Q_UNUSED(dialog)
    auto tr = [](const char *id) { return ConfigDialog::tr(id); };
    tabWidget->setTabText(0, tr("PGM2987"));
    // Tabs 1 and 2 are skipped here. ConfigDialog names them itself, in its constructor and in
    // changeEvent(), by adding a number to a shared text.
    tabWidget->setTabText(3, QStringLiteral("FOP"));
    labelIsRunning->setText(tr("PGM2958"));
    groupGeneral->setTitle(tr("PGM2980"));
    labelPrintManager->setText(tr("PGM2906") + QLatin1Char(':'));
    btnSelectPrtMng->setText(tr("PGM2815"));
    labelPrintManagerNote->setText(tr("PGM2952"));
    labelPrintSession->setText(tr("PGM2913") + QLatin1Char(':'));
    btnSelectSession->setText(tr("PGM2815"));
    labelPrinterName->setText(tr("PGM2381") + QLatin1Char(':'));
    labelPrinterUserSettings->setText(tr("PGM3987"));
    btnPrinterSettingsSession->setText(tr("PGM2857"));
    btnResetSettingsSession->setText(tr("PGM3263"));
    labelPrtSvrPort->setText(tr("PGM3154") + QLatin1Char(':'));
    labelPrtSrvXSLPath->setText(tr("PGM3155") + QLatin1Char(':'));
    btnPrtSrvXSLPath->setText(QStringLiteral("..."));
    groupBoxMail->setTitle(tr("PGM2956"));
    labelMailServer->setText(tr("PGM2957") + QLatin1Char(':'));
    labelMailSender->setText(tr("PGM0325") + QLatin1Char(':'));
    groupBox_2->setTitle(tr("PGM2959"));
    checkPrintPDF->setText(tr("PGM2960"));
    checkSavePDF->setText(tr("PGM3029"));
    btnSavePDF->setText(QStringLiteral("..."));
    checkOpenPDF->setText(tr("PGM2961"));
    groupBox_4->setTitle(tr("PGM2962"));
    checkPrintRaw->setText(tr("PGM3064"));
    groupBox_3->setTitle(tr("PGM3065"));
    checkSaveXML->setText(QStringLiteral("XML:"));
    checkSaveXSL->setText(QStringLiteral("XSL:"));
    checkSaveJobLog->setText(tr("PGM3066") + QLatin1Char(':'));
    btnSaveXML->setText(QStringLiteral("..."));
    btnSaveXSL->setText(QStringLiteral("..."));
    btnSaveJobLog->setText(QStringLiteral("..."));
    labelPrintNote->setText(tr("PGM3067"));
    labelPrintNote2->setText(tr("PGM3068"));
    groupBoxPrinterSettings->setTitle(tr("PGM3069"));
    checkPDFUseLocalEMF->setText(tr("PGM3259"));
    // Attached PDFs are merged with qpdf here.
    groupBoxPDFSplMrg->setTitle(QStringLiteral("PDF Merge Split (qpdf)"));
    labelIsRunning2->setText(tr("PGM2958"));
    labelFopNote->setText(tr("PGM3091"));
    labelRedText->setText(tr("PGM3092"));
    // Both worker generations run the same formatter here.
    groupBox->setTitle(QStringLiteral("FOP 2.8 (Generation 1)"));
    groupBox_6->setTitle(QStringLiteral("FOP 2.8 (Generation 2)"));
    labelFOPNumberGen1->setText(tr("PGM2803") + QLatin1Char(':'));
    labelFOPNumberGen2->setText(tr("PGM2803") + QLatin1Char(':'));
    labelFOPMemGen1->setText(QStringLiteral("Max. memory per process:"));
    labelFOPMemGen2->setText(QStringLiteral("Max. memory per process:"));
    checkFopSaveLogFiles->setText(QStringLiteral("Save FOP transformation messages to logfile (Warning: slow!)"));
}

// ---------------------------------------------------------------------------------------------

ConfigDialog::ConfigDialog(bool running, QWidget *parent)
    : QDialog(parent, Qt::WindowFlags()), mForm(new ConfigDialogForm), mIsRunning(running)
{
    // Everything below works on the widgets this call creates. The dialog's own connections follow
    // further down, so building the form triggers none of its slots.
    mForm->setupUi(this);
    mForm->tabWidget->setTabText(1, tr("PGM3038") + QStringLiteral(" 1"));
    mForm->tabWidget->setTabText(2, tr("PGM3038") + QStringLiteral(" 2"));
    mForm->labelRedText->setStyleSheet(QStringLiteral("color:red;"));
    // Runs before editTextChanged is connected, so filling the printer list here does not pass
    // through resetPrinterSettings().
    fillComboBoxes(false);
    // Brings page and combo box into step at the start, whether or not the index signal fired
    // while the list was filled. An index of -1 counts as page 0.
    mForm->stackedType->setCurrentIndex(mForm->comboStartType->currentIndex() < 0 ? 0
                                                                                    : mForm->comboStartType->currentIndex());
    // The five folder buttons share one slot, which finds the matching field from the sender. A
    // new button needs an entry both here and in openFileDialog().
    for (QPushButton *b : {mForm->btnPrtSrvXSLPath, mForm->btnSavePDF, mForm->btnSaveXML, mForm->btnSaveXSL,
                           mForm->btnSaveJobLog})
        connect(b, &QPushButton::clicked, this, &ConfigDialog::openFileDialog);
    connect(mForm->btnSelectSession, &QPushButton::clicked, this, &ConfigDialog::getAvailablePrintSessions);
    connect(mForm->btnSelectPrtMng, &QPushButton::clicked, this, &ConfigDialog::getAvailablePrintManagers);
    connect(mForm->btnPrinterSettingsSession, &QPushButton::clicked, this, &ConfigDialog::openPrinterSettings);
    connect(mForm->btnResetSettingsSession, &QPushButton::clicked, this, &ConfigDialog::resetPrinterSettings);
    // Device settings belong to the printer they were made for, so any change of the printer text
    // drops them. The signal also comes when the program sets the text; loadConfig() and
    // changeEvent() are arranged around that.
    connect(mForm->comboPrinterName, &QComboBox::editTextChanged, this, &ConfigDialog::resetPrinterSettings);
    mForm->spinFOPMaxMemSizeGen1->setMaximum(2048);
    mForm->spinFOPMaxMemSizeGen2->setMaximum(2048);
    // In this dialog the shortcut is the only way to the renderer options; no button leads there.
    // With the window context it works whichever widget of the dialog has the focus.
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Shift+F12")), this);
    shortcut->setObjectName(QStringLiteral("shortcutRenderOptions"));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &ConfigDialog::showRenderOptions);
    mServiceMode = false;
    // -1 stands for the default options throughout this class; saveChanges() then removes the key
    // instead of storing a number.
    mRendererOptions = -1;
    mForm->labelIsRunning->setVisible(running);
    mForm->labelIsRunning2->setVisible(running);
    // While the instance runs, its start type, names, server page, mail server and worker pool are
    // locked. The session page is not disabled as a whole, so the printer and its settings can
    // still be changed, as can logging and the output tabs. Locked widgets are still written by
    // saveChanges(), with the values that were loaded.
    if (running) {
        for (QWidget *w : {static_cast<QWidget *>(mForm->comboStartType), mForm->pagePrintManager,
                           mForm->pagePrintServer, static_cast<QWidget *>(mForm->labelPrintSession),
                           static_cast<QWidget *>(mForm->linePrintSession),
                           static_cast<QWidget *>(mForm->btnSelectSession),
                           static_cast<QWidget *>(mForm->groupBoxMail), mForm->tabFOP})
            w->setEnabled(false);
    }
    // Connected before any settings are loaded, so that the setChecked() call in loadConfig()
    // already puts the PDF fields into the right state.
    connect(mForm->checkSavePDF, &QCheckBox::toggled, this, &ConfigDialog::toggleSavePDF);
    // Saving depends on the signal and not on a return value, so it works both for openConfig(),
    // which returns at once, and for execConfig().
    connect(this, &QDialog::accepted, this, &ConfigDialog::saveChanges);
    // Stays hidden until loadConfig() finds stored device settings or the user makes some.
    mForm->labelPrinterUserSettings->hide();
}

ConfigDialog::~ConfigDialog()
{
    // Only the object with the widget pointers is deleted here; the widgets are children of the
    // dialog and go with it.
    delete mForm;
}

// Runs the dialog for one group from start to end and returns what execConfig() returns. The
// dialog lives on the stack, so nothing of it remains afterwards.
int ConfigDialog::runConfiguration(const QString &group, bool running, const QPixmap &icon)
{
    ConfigDialog dialog(running, nullptr);
    dialog.setWindowIcon(QIcon(icon));
    return dialog.execConfig(group);
}

// Returns as soon as the dialog is visible. The caller must keep the object alive until the user
// has closed it.
void ConfigDialog::openConfig(const QString &group)
{
    loadConfig(group);
    show();
}

// Returns 1 when the dialog was accepted and 0 otherwise. Whether the settings could be written is
// not part of the result; saveChanges() only logs that.
int ConfigDialog::execConfig(const QString &group)
{
    loadConfig(group);
    return TyphorWindowHooks::runDialog(*this) == QDialog::Accepted ? 1 : 0;
}

// Reads all values in one pass, then fills the widgets. Setting a widget can trigger slots of this
// dialog, so two orders must be kept: the service mode before the PDF check box, and the printer
// name before the device settings.
void ConfigDialog::loadConfig(const QString &group)
{
    // Kept for saveChanges(), which must write to the same group that was read.
    mSettingsGroup = group;
    QString instanceKey = group;
    // The global settings are asked by the bare instance name: a group "Instances/ABC" becomes
    // "ABC". The instance settings below use the full group.
    instanceKey.remove(QStringLiteral("Instances/"));
    // Must be known before checkSavePDF is set, because toggleSavePDF() uses it to decide whether
    // opening the PDF may be offered.
    mServiceMode = TyphorSettings::globalValue(TyphorSettings::GlobalServiceMode, instanceKey).toBool();
    setWindowTitle(tr("Vovevovivaru") + QStringLiteral(" - ") + tr("PGM2857"));

    // One pass under the guard with full keys; the widgets are filled after it.
    const QList<TyphorSettings::Key> keys = TyphorSettings::dialogKeys();
    DialogValues read;
    bool haveSettings = false;
    TyphorSettings::withInstanceConfig([&](ZAVConfig *config) {
        mSettings = config;
        if (!config)
            return;
        haveSettings = true;
        for (TyphorSettings::Key key : keys) {
            // The logging widget reads its own values from the configuration at the end of this
            // method, so these two keys are not fetched here.
            if (key == TyphorSettings::LoggingLevel || key == TyphorSettings::LoggingMaxFileAge)
                continue;
            // The full key is group, slash and name, for example "Instances/ABC/" followed by the
            // name of the setting. A key that is missing yields the dialog's default for it.
            read.values.insert(int(key), config->value(group + QLatin1Char('/') + TyphorSettings::name(key),
                                                       TyphorSettings::dialogDefault(key)));
        }
    });
    // Without a configuration the widgets keep the state the constructor gave them; group and
    // window title are already set by then.
    if (!haveSettings) {
        CONFIGLOG(ERROR) << "Configuration dialog without instance settings, group " << group;
        return;
    }
    using K = TyphorSettings;
    ConfigDialogForm &f = *mForm;
    // The search goes by the stored identifier, such as PRTSESSION, and not by the translated
    // text. An unknown or differently cased value gives -1, which leaves the combo box without a
    // selection; saveChanges() stores that as an empty text.
    const int typeIndex = f.comboStartType->findData(read[K::StartType].toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    f.comboStartType->setCurrentIndex(typeIndex);
    f.linePrintManager->setText(read[K::PRTMNGName].toString());
    f.linePrintSession->setText(read[K::PRTSESSOutq].toString());
    // Compares the whole name with its case. A stored printer that the kit does not list gives -1,
    // and the field is then shown empty.
    const int printerIndex =
        f.comboPrinterName->findText(read[K::PRTSESSPrinterName].toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    f.comboPrinterName->setCurrentIndex(printerIndex);
    if (printerIndex < 0)
        f.comboPrinterName->setEditText(QString());
    // Has to follow the printer name: setting the text above can fire editTextChanged, and
    // resetPrinterSettings() would clear a block that was assigned earlier.
    mPrinterDevMode = read[K::PRTSESSDevModeSettings].toByteArray();
    f.labelPrinterUserSettings->setVisible(!mPrinterDevMode.isEmpty());
    f.spinPrtSvrPort->setValue(read[K::PRTSRVPort].toInt());
    f.linePrtSrvXSLPath->setText(read[K::PRTSRVXSLPath].toString());
    f.lineMailServer->setText(read[K::MailServerIP].toString());
    f.lineMailPort->setText(read[K::MailServerPort].toString());
    f.lineMailSender->setText(read[K::MailSender].toString());
    f.checkPrintPDF->setChecked(read[K::PrintPdf].toBool());
    // If this changes the box, toggleSavePDF() runs at once and enables the path, its button and,
    // outside service mode, the option to open the PDF.
    f.checkSavePDF->setChecked(read[K::SavePdf].toBool());
    f.checkOpenPDF->setChecked(read[K::OpenPdf].toBool());
    f.checkPrintRaw->setChecked(read[K::PrintRaw].toBool());
    // The toggled connections made in setupUi() enable the path fields for these three boxes, so
    // no further call is needed here.
    f.checkSaveXML->setChecked(read[K::SaveXML].toBool());
    f.checkSaveXSL->setChecked(read[K::SaveXSL].toBool());
    f.checkSaveJobLog->setChecked(read[K::SaveJobLogAlways].toBool());
    f.lineSavePDFPath->setText(read[K::SavePdfOutputPath].toString());
    f.lineSaveXMLPath->setText(read[K::SaveXMLOutputPath].toString());
    f.lineSaveXSLPath->setText(read[K::SaveXSLOutputPath].toString());
    f.lineSaveJobLogPath->setText(read[K::SaveJobLogOutputPath].toString());
    f.spinFOPNumberGen1->setValue(read[K::FOPNumber].toInt());
    f.spinFOPMaxMemSizeGen1->setValue(read[K::FOPMaxMemSize].toInt());
    f.spinFOPNumberGen2->setValue(read[K::FOPNumberGen2].toInt());
    f.spinFOPMaxMemSizeGen2->setValue(read[K::FOPMaxMemSizeGen2].toInt());
    f.checkFopSaveLogFiles->setChecked(read[K::FOPSaveTransformationLog].toBool());
    f.checkPDFUseLocalEMF->setChecked(read[K::PDFToolsUseLocalEMF].toBool());
    bool numeric = false;
    // A stored "12" gives 12; an empty or non-numeric value fails the conversion and becomes -1,
    // the mark for the default options.
    const int renderer = read[K::PDFToolsRendererOptions].toInt(&numeric);
    mRendererOptions = numeric ? renderer : -1;
    f.groupBoxPDFSplMrg->setChecked(read[K::PDFToolsUsePDFMergeSplitApi].toBool());

    // A second pass under the guard, because the logging widget needs the configuration itself and
    // not copied values. Each pass has to test the pointer anew.
    TyphorSettings::withInstanceConfig([&](ZAVConfig *config) {
        if (config)
            f.logSettings->readSettings(config);
    });
}

// Collects every value from the widgets first and enters the guard only to write them. It covers
// the same settings as loadConfig(); a new setting needs a line in both methods and a place in the
// table of dialog keys.
void ConfigDialog::saveChanges()
{
    using K = TyphorSettings;
    const ConfigDialogForm &f = *mForm;
    // The values in the order of the dialog's table; an invalid variant removes the key.
    QList<QPair<K::Key, QVariant>> values;
    // The start type is saved as the item's data, so the setting does not depend on the display
    // language: the second entry is stored as PRTSESSION whatever its label says. The server port
    // is saved as text, while the worker counts and sizes are saved as numbers.
    values << qMakePair(K::StartType, QVariant(f.comboStartType->currentIndex() < 0
                                                   ? QString()
                                                   : f.comboStartType->currentData().toString()))
           << qMakePair(K::PRTMNGName, QVariant(f.linePrintManager->text()))
           << qMakePair(K::PRTSESSOutq, QVariant(f.linePrintSession->text()))
           << qMakePair(K::PRTSESSPrinterName, QVariant(f.comboPrinterName->currentText()))
           << qMakePair(K::PRTSESSDevModeSettings, QVariant(mPrinterDevMode))
           << qMakePair(K::PRTSRVPort, QVariant(f.spinPrtSvrPort->text()))
           << qMakePair(K::PRTSRVXSLPath, QVariant(f.linePrtSrvXSLPath->text()))
           << qMakePair(K::MailServerIP, QVariant(f.lineMailServer->text()))
           << qMakePair(K::MailServerPort, QVariant(f.lineMailPort->text()))
           << qMakePair(K::MailSender, QVariant(f.lineMailSender->text()))
           << qMakePair(K::PrintPdf, QVariant(f.checkPrintPDF->isChecked()))
           << qMakePair(K::SavePdf, QVariant(f.checkSavePDF->isChecked()))
           << qMakePair(K::OpenPdf, QVariant(f.checkOpenPDF->isChecked()))
           << qMakePair(K::PrintRaw, QVariant(f.checkPrintRaw->isChecked()))
           << qMakePair(K::SaveXML, QVariant(f.checkSaveXML->isChecked()))
           << qMakePair(K::SaveXSL, QVariant(f.checkSaveXSL->isChecked()))
           << qMakePair(K::SaveJobLogAlways, QVariant(f.checkSaveJobLog->isChecked()))
           << qMakePair(K::SavePdfOutputPath, QVariant(f.lineSavePDFPath->text()))
           << qMakePair(K::SaveXMLOutputPath, QVariant(f.lineSaveXMLPath->text()))
           << qMakePair(K::SaveXSLOutputPath, QVariant(f.lineSaveXSLPath->text()))
           << qMakePair(K::SaveJobLogOutputPath, QVariant(f.lineSaveJobLogPath->text()))
           << qMakePair(K::FOPNumber, QVariant(f.spinFOPNumberGen1->value()))
           << qMakePair(K::FOPMaxMemSize, QVariant(f.spinFOPMaxMemSizeGen1->value()))
           << qMakePair(K::FOPNumberGen2, QVariant(f.spinFOPNumberGen2->value()))
           << qMakePair(K::FOPMaxMemSizeGen2, QVariant(f.spinFOPMaxMemSizeGen2->value()))
           << qMakePair(K::FOPSaveTransformationLog, QVariant(f.checkFopSaveLogFiles->isChecked()))
           << qMakePair(K::PDFToolsUseLocalEMF, QVariant(f.checkPDFUseLocalEMF->isChecked()))
           << qMakePair(K::PDFToolsRendererOptions, mRendererOptions == -1 ? QVariant() : QVariant(mRendererOptions))
           << qMakePair(K::PDFToolsUsePDFMergeSplitApi, QVariant(f.groupBoxPDFSplMrg->isChecked()));
    const QString group = mSettingsGroup;
    TyphorSettings::withInstanceConfig([&](ZAVConfig *config) {
        mSettings = config;
        // Nothing is written in this case. The dialog has been accepted all the same, and the log
        // line is the only trace.
        if (!config) {
            CONFIGLOG(ERROR) << "Configuration dialog cannot save: no instance settings";
            return;
        }
        for (const auto &v : values) {
            const QString key = group + QLatin1Char('/') + TyphorSettings::name(v.first);
            // Only the renderer options can be invalid here, namely when they are -1; the next
            // load then gets the default for the missing key. A cleared text field or an empty
            // settings block is still a valid variant and is stored as an empty value, not
            // removed.
            if (v.second.isValid())
                config->setValue(key, v.second);
            else
                config->remove(key);
        }
        // Writes the logging values that loadConfig() left to this widget, in the same pass and
        // before sync().
        f.logSettings->writeSettings(config);
        config->sync();
    });
}

// There is nothing to undo: until saveChanges() runs, all edits exist only in the widgets and
// members of this dialog.
void ConfigDialog::cancelChanges() {}

// Keeps the PDF path, its folder button and the open option in step with the check box.
void ConfigDialog::toggleSavePDF(bool on)
{
    mForm->lineSavePDFPath->setEnabled(on);
    mForm->btnSavePDF->setEnabled(on);
    // Opening the PDF needs both conditions: with saving on and service mode on, the path can be
    // edited but this box stays disabled. Its check mark is not changed and is still saved.
    mForm->checkOpenPDF->setEnabled(on && !mServiceMode);
}

// Lets the user pick a folder for whichever path field belongs to the clicked button.
void ConfigDialog::openFileDialog()
{
    // The sender is known only while the slot runs because of a signal. Called directly it is
    // null, no field matches, and the method returns without doing anything.
    QObject *origin = sender();
    QLineEdit *target = nullptr;
    if (origin == mForm->btnPrtSrvXSLPath)
        target = mForm->linePrtSrvXSLPath;
    else if (origin == mForm->btnSavePDF)
        target = mForm->lineSavePDFPath;
    else if (origin == mForm->btnSaveXML)
        target = mForm->lineSaveXMLPath;
    else if (origin == mForm->btnSaveXSL)
        target = mForm->lineSaveXSLPath;
    else if (origin == mForm->btnSaveJobLog)
        target = mForm->lineSaveJobLogPath;
    if (!target)
        return;
    // The dialog gets the field's present text as a starting point. An empty answer leaves the
    // field as it was, so cancelling does not erase a path.
    const QString folder = TyphorWindowHooks::askDirectory(this, tr("PGM2944"), target->text());
    if (!folder.isEmpty())
        target->setText(QDir::toNativeSeparators(folder));
}

void ConfigDialog::showRenderOptions()
{
    // The options dialog receives only a plain pointer to the kit. This shared pointer keeps the
    // kit alive until after the dialog is deleted below.
    const std::shared_ptr<PdfPrintKit> kit = TyphorWindowHooks::createKit();
    auto *options = new PDFRendererOptions(mRendererOptions, this, kit.get());
    if (TyphorWindowHooks::runDialog(*options) == QDialog::Accepted) {
        const int bits = options->getSettings();
        // A choice equal to the kit's default is folded back to -1, so that saving removes the key
        // and does not pin today's default as a number. The result stays in the member until the
        // settings dialog itself is accepted.
        mRendererOptions = bits == PDFRendererOptions::getDefaultOptions(kit.get()) ? -1 : bits;
    }
    delete options;
}

// Receives the messages of the server channel opened in sendServerRequest() and only logs them;
// the course of the request does not depend on it.
void ConfigDialog::comInfo(COMDataContainer::InfoState state, QString text)
{
    if (int(state) == 1024)
        CONFIGLOG(FATAL) << "### COMERROR " << int(state) << " / " << text;
    else
        CONFIGLOG(INFO) << "### COMINFO " << int(state) << " / " << text;
}

// Rebuilds everything that carries translated text when the application's language changes,
// without losing what the user has entered so far.
void ConfigDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The refill passes the printer text through its change signal; the stored block stays.
        const QByteArray block = mPrinterDevMode;
        fillComboBoxes(true);
        // Refilling the printer list runs resetPrinterSettings(), which clears the block and hides
        // its label. Both have to be put back, or a mere change of language would drop the device
        // settings at the next OK.
        mPrinterDevMode = block;
        mForm->labelPrinterUserSettings->setVisible(!mPrinterDevMode.isEmpty());
        mForm->retranslateUi(this);
        mForm->tabWidget->setTabText(1, tr("PGM3038") + QStringLiteral(" 1"));
        mForm->tabWidget->setTabText(2, tr("PGM3038") + QStringLiteral(" 2"));
    }
}

// ---------------------------------------------------------------------------------------------
// Start types and the print session's printer

void ConfigDialog::fillComboBoxes(bool keepSelection)
{
    QComboBox *types = mForm->comboStartType;
    QComboBox *printers = mForm->comboPrinterName;
    // Read before clear(), which resets the index to -1.
    const int typeIndex = types->currentIndex();
    types->clear();
    // The first argument after the icon is shown, the last one is stored. The order must match the
    // pages of the stack: 0 manager, 1 session, 2 server.
    types->addItem(QIcon(), tr("PGM2906"), QStringLiteral("Typhor"));
    types->addItem(QIcon(), tr("PGM2913"), QStringLiteral("PRTSESSION"));
    types->addItem(QIcon(), tr("PGM2914"), QStringLiteral("KRTPRTSVR"));
    int printerIndex = -1;
    QString printerText;
    if (keepSelection) {
        // The position is enough to restore the selection, because the same three types are added
        // in the same order each time; only their labels change.
        types->setCurrentIndex(typeIndex);
        printerIndex = printers->currentIndex();
        printerText = printers->currentText();
    }
    printers->clear();
    printers->setEditable(true);
    const std::shared_ptr<PdfPrintKit> kit = TyphorWindowHooks::createKit();
    // Set-up and tear-down of the kit mirror each other: initialize and createObject before its
    // use, destroyObject and uninitialize after it. openPrinterSettings() keeps the same order.
    kit->initialize();
    kit->createObject();
    QStringList names = kit->printers();
    // Capitals sort before small letters, so "Zebra" comes ahead of "alpha".
    names.sort(Qt::CaseSensitive);
    printers->addItems(names);
    kit->destroyObject();
    kit->uninitialize();
    if (keepSelection) {
        printers->setCurrentIndex(printerIndex);
        // A typed name that is not listed comes back as typed.
        if (printerIndex < 0)
            printers->setEditText(printerText);
    }
}

// Lets the user edit the device settings of the printer now named in the field, and keeps the
// result in mPrinterDevMode until the dialog is saved.
void ConfigDialog::openPrinterSettings()
{
    const std::shared_ptr<PdfPrintKit> kit = TyphorWindowHooks::createKit();
    kit->initialize();
    kit->createObject();
    const QString printer = mForm->comboPrinterName->currentText();
    // The name is passed on as Latin-1 bytes. If the printer cannot be opened the user gets a
    // message and the stored block stays as it is.
    if (!kit->openPrinter(printer.toLatin1())) {
        showBox(QMessageBox::Critical, tr("KRT2053"), tr("PGM3989").arg(printer));
    } else {
        // Starts the editor from the settings made earlier. With an empty block nothing is set,
        // and the editor begins with what the kit provides after opening the printer.
        if (!mPrinterDevMode.isEmpty())
            kit->setDevMode(mPrinterDevMode);
        // Only a confirmed edit replaces the block; otherwise the previous one and its label
        // remain.
        if (kit->editDevMode(this)) {
            mPrinterDevMode = kit->getDevMode();
            mForm->labelPrinterUserSettings->show();
        }
    }
    // Reached from both branches, so the kit is also taken down after a printer that did not open.
    // An early return above would skip this.
    kit->destroyObject();
    kit->uninitialize();
}

// Drops the device settings. It serves two signals: the reset button and every change of the
// printer text.
void ConfigDialog::resetPrinterSettings()
{
    const QObject *origin = sender();
    // The message appears only for the button. Without this test it would pop up at each key typed
    // into the printer field, and also while the program fills the list.
    if (origin && origin->objectName() == QLatin1String("btnResetSettingsSession"))
        showBox(QMessageBox::Information, tr("PGM2703"), tr("PGM3988"));
    mPrinterDevMode.clear();
    mForm->labelPrinterUserSettings->hide();
}

// The icon is a QMessageBox::Icon value passed as an int. The box has a single OK button, so there
// is no answer to return.
void ConfigDialog::showBox(int icon, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, this);
    TyphorWindowHooks::runBox(box);
}

// ---------------------------------------------------------------------------------------------
// Lookup of print managers and print sessions

void ConfigDialog::getAvailablePrintManagers()
{
    // Kind 0 asks for print managers.
    lookup(0);
}

void ConfigDialog::getAvailablePrintSessions()
{
    // Kind 2 asks for print sessions; lookup() treats any kind other than 0 this way.
    lookup(2);
}

// Asks the server for a list, lets the user choose from it and puts the choice into the matching
// name field. The kind selects the field, the wording of the messages and the request.
void ConfigDialog::lookup(int kind)
{
    QLineEdit *target = kind == 0 ? mForm->linePrintManager : mForm->linePrintSession;
    const QString listName = kind == 0 ? tr("PGM2906") : tr("PGM2913");
    // Only a session lookup sends along what is already typed in the field; a manager lookup sends
    // it empty.
    const QByteArray session = kind == 0 ? QByteArray() : mForm->linePrintSession->text().toLatin1();

    // Each override cursor is stacked and needs its own restore. That happens right after the
    // request, so the boxes and the list below appear with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray answer =
        sendServerRequest(OutqConnection::buildLoginRequest(kind, session, QByteArray(), QByteArray()));
    QApplication::restoreOverrideCursor();

    // Empty means that the channel reported an error or that no bytes came back; both end in the
    // same message, and the field keeps its text.
    if (answer.isEmpty()) {
        showBox(QMessageBox::Warning, tr("KRT2053"), tr("KRT2110").arg(listName));
        return;
    }
    auto *selection = new SelectionDialog(kind, answer, QString(), this);
    if (TyphorWindowHooks::runDialog(*selection) == QDialog::Accepted) {
        const QString chosen = selection->getSelectedValue();
        // A name of exactly ten characters is accepted; one of eleven is refused, and the field
        // keeps its earlier text.
        if (chosen.size() > kNameLength) {
            // The field holds ten characters; a longer name cut short would name another queue.
            CONFIGLOG(WARNING) << "Chosen name too long for the field: " << chosen;
            showBox(QMessageBox::Warning, tr("KRT2053"),
                    tr("The name %1 is longer than %2 characters and cannot be used.").arg(chosen).arg(kNameLength));
        } else {
            target->setText(chosen);
        }
    }
    // The selection has this dialog as its parent, so without the delete each lookup would leave
    // one behind until the settings dialog goes.
    delete selection;
}

// Opens a channel, sends one request, waits for the answer and closes the channel again. It
// returns the raw answer, or an empty array after a channel error. Every return path must close
// the channel and schedule its deletion, as nothing else here releases it.
QByteArray ConfigDialog::sendServerRequest(const QByteArray &request)
{
    const QString connection = OutqConnection::buildConnectionString(QString(), 10000);
    CONFIGLOG(INFO) << "Start multiserver connection: " << connection;
    auto *channel = new COMMultiServer(COMChannel::MultiServer, connection);
    channel->setInfoLevel(COMDataContainer::InfoDetail);
    // Queued, so comInfo() runs from this thread's event loop and not inside the code that emits
    // the signal.
    connect(channel, &COMMultiServer::signalInfo, this, &ConfigDialog::comInfo, Qt::QueuedConnection);
    channel->start(QThread::InheritPriority);
    channel->setTelegram(QStringLiteral("KRTPRT"), QStringLiteral("PRTMNG"), QStringLiteral("V01R01M01"),
                         QStringLiteral("PRTOUTQ"));
    // The flag keeps mouse and keyboard events out of the event loop it is applied to, so a click
    // cannot start a second lookup during the wait.
    const COMData answer = channel->sendData(COMData(request, false), COMMultiServer::MLTUSRTLG,
                                             static_cast<unsigned long>(TyphorWindowHooks::lookupWait()),
                                             QEventLoop::ExcludeUserInputEvents);
    const QByteArray bytes = answer.getData();
    CONFIGLOG(DEBUG) << "RETDATA: >" << HandlingJobData::receivedForLog(bytes) << "< Size: " << answer.getDataSize()
                     << " State: " << int(answer.getDataStates());
    // The empty return value is what makes lookup() show its warning; the details of the error go
    // only to the log.
    if (answer.getDataStates() & COMDataContainer::DataError) {
        CONFIGLOG(ERROR) << "Error while connecting to multiserver: " << answer.getMessage();
        channel->closeChannel(1000, false);
        channel->deleteLater();
        return QByteArray();
    }
    // The answer's first STATUS element as its reading meets it; an answer that does not read as
    // XML is searched for the tags.
    QDomDocument answerDocument;
    // For XML that can be read, the text of the first STATUS element must be exactly "1"; if there
    // is no such element the text is empty and the test fails. The fallback compares bytes, so a
    // tag with blanks around the 1 does not match.
    const bool connected =
        ZAVXmlReader::readDom(answerDocument, bytes).ok
            ? answerDocument.elementsByTagName(QStringLiteral("STATUS")).item(0).toElement().text() == QLatin1String("1")
            : bytes.contains("<STATUS>1</STATUS>");
    // The status decides only which line is logged. The bytes are returned either way and go on to
    // the selection dialog.
    if (!connected)
        CONFIGLOG(ERROR) << "Error while connecting, please check the KRT settings. >>"
                         << HandlingJobData::receivedForLog(bytes);
    else
        CONFIGLOG(INFO) << "Multiserver connection successful";
    channel->closeChannel(1000, false);
    // The object is deleted only once control is back in the event loop, after this method has
    // finished with it.
    channel->deleteLater();
    return bytes;
}
