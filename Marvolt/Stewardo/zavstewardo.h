#pragma once
// The service controller's dialog: installs one service plug-in of a profile as a service,
// configures it, starts, stops and removes it. The start centre runs the program (through
// pkexec; it never raises its own rights) with the service name, the path of the service loader
// and the plug-in's parameters; the service's command line is the service loader followed by
// one -Key=Value word per plug-in parameter.
//
// Error boxes go through a presenter that tests replace.

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QtStewardo;

class ZAVStewardo : public QDialog
{
    Q_OBJECT

public:
    ZAVStewardo(int argc, char **argv);
    ~ZAVStewardo() override;

    // The plug-in keys of the command line, in the order they are registered.
    static QStringList parameterKeys();
    // The program's run inside its QApplication: without arguments the "Error" box and -1,
    // else the dialog until it closes.
    static int run(int argc, char **argv);
    static QString versionText();

    // Shows a critical box (title, text) over parent.
    using Presenter = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    static void setPresenter(Presenter presenter);
    static void present(QWidget *parent, const QString &title, const QString &text);

    QString getServiceName() const;
    QString getServiceFilePath() const;
    QHash<QString, QVariant> getParameters() const;
    QString getInstallArguments() const;
    QStringList getInstallArgumentList() const;
    QtStewardo *getController() const;
    QString defaultDescription() const;

public slots:
    void installService();
    void uninstallService();
    void startService();
    void stopService();
    void updateState();
    void applyChanges();

private:
    void parseParameters(int argc, char **argv);
    void loadStyleSheet();
    void setupUi();
    void retranslateUi();
    void failed(const QString &id);
    void markAccountEdited();

    QHash<QString, QVariant> parameters;
    QString installArguments;
    QStringList installArgumentList;
    std::unique_ptr<QtStewardo> controller;
    QString serviceName;
    QString serviceFilePath;
    bool accountEdited = false;

public:
    // The form.
    QGridLayout *gridLayout = nullptr;
    QGroupBox *groupSrvCtrl = nullptr;
    QLabel *label1 = nullptr;
    QLabel *labelSrvName = nullptr;
    QLabel *label2 = nullptr;
    QLabel *labelSrvState = nullptr;
    QPushButton *pushRefresh = nullptr;
    QPushButton *pushStart = nullptr;
    QPushButton *pushStop = nullptr;
    QPushButton *pushInstall = nullptr;
    QPushButton *pushUninstall = nullptr;
    QGroupBox *groupSrvCfg = nullptr;
    QLabel *label3 = nullptr;
    QLineEdit *lineDisplayName = nullptr;
    QLabel *label4 = nullptr;
    QTextEdit *textSrvDescription = nullptr;
    QLabel *label5 = nullptr;
    QComboBox *comboStartType = nullptr;
    QLabel *label6 = nullptr;
    QLineEdit *lineSrvUser = nullptr;
    QLabel *label7 = nullptr;
    QLineEdit *lineSrvPwd = nullptr;
    QCheckBox *checkRestartOnError = nullptr;
    QPushButton *pushApply = nullptr;
    QLabel *labelVersion = nullptr;
    QPushButton *pushClose = nullptr;
};
