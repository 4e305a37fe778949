#pragma once
// The print manager's configuration window: on four tabs it edits one instance's settings -
// start type with its connection values, mail server, what happens to each job's PDF, raw
// data, XML, XSL and job log, the print kit's options, the formatting-objects workers and the
// instance's logging. It reads the instance group when opened and writes all of it at once on
// OK; Cancel writes nothing. While the print manager runs, the start type, the connection
// values, the mail server and the workers are locked.
//
// The settings object is shared with the running threads: the dialog reads and writes it with
// full keys ("Instances/<key>/...") under the plug-in's settings guard and never changes its group.

#include "comdatacontainer.h"

#include <QByteArray>
#include <QDialog>
#include <QPixmap>
#include <QString>

class LogSettings;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class ZAVConfig;

class ConfigDialogForm
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QTabWidget *tabWidget = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    QWidget *tabGeneral = nullptr;
    QLabel *labelIsRunning = nullptr;
    QGroupBox *groupGeneral = nullptr;
    QComboBox *comboStartType = nullptr;
    QFrame *line = nullptr;
    QStackedWidget *stackedType = nullptr;
    QWidget *pagePrintManager = nullptr;
    QLabel *labelPrintManager = nullptr;
    QLineEdit *linePrintManager = nullptr;
    QPushButton *btnSelectPrtMng = nullptr;
    QLabel *labelPrintManagerNote = nullptr;
    QWidget *pagePrintSession = nullptr;
    QLabel *labelPrintSession = nullptr;
    QLineEdit *linePrintSession = nullptr;
    QPushButton *btnSelectSession = nullptr;
    QLabel *labelPrinterName = nullptr;
    QComboBox *comboPrinterName = nullptr;
    QLabel *labelPrinterUserSettings = nullptr;
    QPushButton *btnPrinterSettingsSession = nullptr;
    QPushButton *btnResetSettingsSession = nullptr;
    QWidget *pagePrintServer = nullptr;
    QLabel *labelPrtSvrPort = nullptr;
    QSpinBox *spinPrtSvrPort = nullptr;
    QLabel *labelPrtSrvXSLPath = nullptr;
    QLineEdit *linePrtSrvXSLPath = nullptr;
    QPushButton *btnPrtSrvXSLPath = nullptr;
    QGroupBox *groupBoxMail = nullptr;
    QLabel *labelMailServer = nullptr;
    QLineEdit *lineMailServer = nullptr;
    QLineEdit *lineMailPort = nullptr;
    QLabel *labelMailSender = nullptr;
    QLineEdit *lineMailSender = nullptr;
    LogSettings *logSettings = nullptr;

    QWidget *tabPrint1 = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QCheckBox *checkPrintPDF = nullptr;
    QCheckBox *checkSavePDF = nullptr;
    QLineEdit *lineSavePDFPath = nullptr;
    QPushButton *btnSavePDF = nullptr;
    QCheckBox *checkOpenPDF = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QCheckBox *checkPrintRaw = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QCheckBox *checkSaveXML = nullptr;
    QLineEdit *lineSaveXMLPath = nullptr;
    QPushButton *btnSaveXML = nullptr;
    QCheckBox *checkSaveXSL = nullptr;
    QLineEdit *lineSaveXSLPath = nullptr;
    QPushButton *btnSaveXSL = nullptr;
    QCheckBox *checkSaveJobLog = nullptr;
    QLineEdit *lineSaveJobLogPath = nullptr;
    QPushButton *btnSaveJobLog = nullptr;
    QLabel *labelPrintNote = nullptr;
    QLabel *labelPrintNote2 = nullptr;

    QWidget *tabPrint2 = nullptr;
    QGroupBox *groupBoxPrinterSettings = nullptr;
    QCheckBox *checkPDFUseLocalEMF = nullptr;
    QGroupBox *groupBoxPDFSplMrg = nullptr;

    QWidget *tabFOP = nullptr;
    QLabel *labelIsRunning2 = nullptr;
    QLabel *labelFopNote = nullptr;
    QLabel *labelRedText = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *labelFOPNumberGen1 = nullptr;
    QSpinBox *spinFOPNumberGen1 = nullptr;
    QLabel *labelFOPMemGen1 = nullptr;
    QSpinBox *spinFOPMaxMemSizeGen1 = nullptr;
    QGroupBox *groupBox_6 = nullptr;
    QLabel *labelFOPNumberGen2 = nullptr;
    QSpinBox *spinFOPNumberGen2 = nullptr;
    QLabel *labelFOPMemGen2 = nullptr;
    QSpinBox *spinFOPMaxMemSizeGen2 = nullptr;
    QCheckBox *checkFopSaveLogFiles = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(bool running, QWidget *parent = nullptr);
    ~ConfigDialog() override;

    // Constructs the dialog, gives it the icon, runs it on the group and destroys it: the result
    // of execConfig. The plug-in's configuration request and the start without a start type use it.
    static int runConfiguration(const QString &group, bool running, const QPixmap &icon);

    const ConfigDialogForm &form() const { return *mForm; }
    int getRendererOptions() const { return mRendererOptions; }
    QByteArray getPrinterDevMode() const { return mPrinterDevMode; }
    bool isServiceMode() const { return mServiceMode; }

public slots:
    void openConfig(const QString &group);
    int execConfig(const QString &group);
    void loadConfig(const QString &group);
    void saveChanges();
    void cancelChanges();
    void toggleSavePDF(bool on);
    void openFileDialog();
    void showRenderOptions();
    void comInfo(COMDataContainer::InfoState state, QString text);

private slots:
    void getAvailablePrintSessions();
    void getAvailablePrintManagers();
    void openPrinterSettings();
    void resetPrinterSettings();

protected:
    void changeEvent(QEvent *event) override;

private:
    void fillComboBoxes(bool keepSelection);
    void lookup(int kind);
    QByteArray sendServerRequest(const QByteArray &request);
    void showBox(int icon, const QString &title, const QString &text);

    QString mSettingsGroup;
    ZAVConfig *mSettings = nullptr;
    ConfigDialogForm *mForm;
    bool mIsRunning;
    bool mServiceMode = false;
    int mRendererOptions = -1;
    QByteArray mPrinterDevMode;
};
