#pragma once
// The settings dialog of the system monitor: one tab with the shared logging settings (level and
// maximum age of log files) of the plug-in's instance configuration. Nothing is written unless
// the user confirms.

#include <QDialog>
#include <QPointer>
#include <QString>

class LogSettings;
class QDialogButtonBox;
class QTabWidget;
class ZAVConfig;

class VigilorConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VigilorConfigDialog(QWidget *parent = nullptr);
    ~VigilorConfigDialog() override;

    LogSettings *logSettings() const;
    QDialogButtonBox *buttonBox() const;

public slots:
    void openConfig(QString instanceKey);
    int execConfig(QString instanceKey);
    void saveChanges();
    void cancelChanges();

protected:
    void changeEvent(QEvent *event) override;

private:
    void prepare(const QString &instanceKey);

    QTabWidget *mTabWidget = nullptr;
    QWidget *mTabGeneral = nullptr;
    LogSettings *mLogSettings = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;
    QString mInstanceKey;
    QPointer<ZAVConfig> mConfig;
};
