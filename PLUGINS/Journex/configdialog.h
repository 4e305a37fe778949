#pragma once
// The log viewer's settings dialog: the view's font and the logging values of the instance. One
// dialog per process; every opening reloads it, so a cancelled choice does not survive.

#include <QDialog>
#include <QPointer>
#include <QString>

class LogSettings;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class ZAVConfig;

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    void loadSettings(const QString &group);

    QLineEdit *fontField() const;
    QPushButton *fontButton() const;
    QDialogButtonBox *buttonBox() const;
    LogSettings *logSettings() const;

public slots:
    void openConfig(QString group);
    int execConfig(QString group);
    void openFileDialog();
    void openFontDialog();
    void saveChanges();
    void cancelChanges();

private:
    void showFont(const QFont &font);

    QString mGroup;
    QPointer<ZAVConfig> mConfig;
    QTabWidget *mTabWidget = nullptr;
    QLineEdit *mFontField = nullptr;
    QPushButton *mFontButton = nullptr;
    LogSettings *mLogSettings = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;
};
