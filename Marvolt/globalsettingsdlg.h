#pragma once
// The start centre's global settings dialog: language, widget style and style-sheet file, the
// window's behaviour while plug-ins start and end, logging, the settings password, the
// workstation's device name, the full crash dump and the web-browser permission. It edits the
// "General/" and "Logging/" keys of the global settings file; the main window runs it modally
// and follows its four signals (language, style, style sheet, web browser) at once.
//
// The settings password is never shown: with one stored, both password fields hold a stand-in
// that means "unchanged". Apply keeps the password while the stand-in is untouched, removes it
// when both fields are emptied, and stores the stored form of a new matching pair.

#include <QDialog>
#include <QString>

class LogSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class ZAVConfig;

namespace Ui {

class SettingsDlg
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QGroupBox *mLanguageGB = nullptr;
    QComboBox *mLanguageCB = nullptr;
    QGroupBox *mStyleSheetGB = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *mStyleSheetLE = nullptr;
    QPushButton *mStyleSheetPB = nullptr;
    QCheckBox *mOverWriteStyleCHB = nullptr;
    QComboBox *mStyleLW = nullptr;
    QGroupBox *groupMinimizedBehavior = nullptr;
    QCheckBox *checkAutoShow = nullptr;
    QCheckBox *checkAutoClose = nullptr;
    LogSettings *mLogSettings = nullptr;
    QLineEdit *lineConfigPath = nullptr;
    QWidget *tab_2 = nullptr;
    QGroupBox *groupBox = nullptr;
    QLineEdit *lineNewPassword = nullptr;
    QLabel *label = nullptr;
    QLineEdit *lineConfirmPassword = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_5 = nullptr;
    QWidget *tab_3 = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QLabel *lbDeviceEdit = nullptr;
    QLineEdit *leDeviceEdit = nullptr;
    QLabel *lbUuid = nullptr;
    QLineEdit *leUuid = nullptr;
    QLineEdit *leDeviceDsp = nullptr;
    QWidget *tab_4 = nullptr;
    QLabel *label_6 = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QCheckBox *checkFullDump = nullptr;
    QLabel *label_7 = nullptr;
    QWidget *tab_5 = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QCheckBox *mEnableWebbrowserCHB = nullptr;
    QHBoxLayout *buttonLayout = nullptr;
    QPushButton *mApplyPB = nullptr;
    QPushButton *mCancelPB = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

} // namespace Ui

class GlobalSettingsDlg : public QDialog
{
    Q_OBJECT

public:
    // settings: the global settings object to edit (not owned).
    GlobalSettingsDlg(ZAVConfig *settings, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~GlobalSettingsDlg() override;

    Ui::SettingsDlg *getUi() const { return ui; }
    bool isDeviceNameValid() const { return mDeviceNameValid; }
    // The text both password fields hold while a stored password stays unchanged.
    static QString passwordStandIn();
    // The fifteen language codes offered, in their order.
    static QStringList languageCodes();

signals:
    void languageChanged(QString language);
    void widgetStyleChanged(QString style);
    void styleSheetChanged(QString filePath, bool override);
    void signalEnableWebbrowser(bool enabled);

public slots:
    void writeSettings();
    void readSettings();
    void overWriteStyleSheet(bool override);
    void selectStyleSheetFile();
    void slotRefreshDeviceName(QString deviceName);

private:
    bool passwordTabEnabled() const;
    void selectStyle(const QString &name);

    Ui::SettingsDlg *ui;
    ZAVConfig *mSettings;
    bool mDeviceNameValid = true;
};
