#pragma once
// The settings of the transport-control plug-in: logging level and file age, the four options
// of the route-matrix calculation and the calculation log. One dialog serves the process; every
// opening reloads the form from the plug-in configuration, Ok writes it back, Cancel writes
// nothing. The calculation reads the values when it next starts.

#include <QDialog>
#include <QPointer>
#include <QString>

class LogSettings;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class ZAVConfig;

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QString group() const { return mGroup; }

public slots:
    void openConfig(QString group);
    int execConfig(QString group);
    void saveChanges();
    void cancelChanges();
    void selectCalculationLogFile();

protected:
    void changeEvent(QEvent *event) override;

private:
    void loadSettings(const QString &group);
    void retranslate();

    QString mGroup;
    QPointer<ZAVConfig> mConfig;
    QTabWidget *mTabWidget = nullptr;
    QWidget *mTabGeneral = nullptr;
    QWidget *mTab = nullptr;
    LogSettings *mLogSettings = nullptr;
    QCheckBox *mJojoProtection = nullptr;
    QCheckBox *mTriangular = nullptr;
    QCheckBox *mTransferPoint = nullptr;
    QCheckBox *mUseDirectRoute = nullptr;
    QCheckBox *mCalcLogging = nullptr;
    QLabel *mLogLabel = nullptr;
    QLineEdit *mCalcLogPath = nullptr;
    QToolButton *mBrowse = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;
};
