#pragma once
// The settings of one analytics-portal instance: the document (relative to the server's document
// base) and the logging values. One dialog serves every instance of the process; each opening
// loads the group it edits.

#include <QDialog>
#include <QPointer>
#include <QString>

class LogSettings;
class QGroupBox;
class QLabel;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;
class ZAVConfig;

class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QString group() const;
    QLineEdit *fileEdit() const;
    QDialogButtonBox *buttonBox() const;
    LogSettings *logSettings() const;

signals:
    void signalSettingsSaved();

public slots:
    void openConfig(QString group);
    int execConfig(QString group);
    void openFileDialog();
    void saveChanges();
    void cancelChanges();
    void validateSettings();

protected:
    void changeEvent(QEvent *event) override;

private:
    void loadSettings(const QString &group);
    void retranslate();

    QString mGroup;
    QPointer<ZAVConfig> mConfig;
    QTabWidget *mTabWidget = nullptr;
    QWidget *mTab = nullptr;
    QLabel *mFileLabel = nullptr;
    QGroupBox *mGroupBox = nullptr;
    QLineEdit *mFileEdit = nullptr;
    LogSettings *mLogSettings = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;
};
