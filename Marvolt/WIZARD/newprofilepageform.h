/*
 * Keeps the widget pointers of one wizard page as public members, apart from the page's own logic.
 * Every pointer starts as null, setupUi and retranslateUi both take the QWizardPage they serve,
 * and the class has no destructor that would delete a widget. The Ui namespace keeps it apart from
 * the page class of the same name that the wizard creates.
 */
#pragma once
// The widgets of the profile editor page, built in code; the page's members carry these names.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWizardPage>

namespace Ui {

class NewProfilePage
{
public:
    // Null until something assigns it, like every pointer below, so a member used too early is a
    // testable null and not a stray address.
    QVBoxLayout *verticalLayoutPage = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *label_2 = nullptr;
    // The wizard uses the page's member of this name whenever the profile page is entered: it gets
    // the focus if it is enabled, otherwise radioAS400 does.
    QLineEdit *lineProfilVersion = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *lineProfilName = nullptr;
    QCheckBox *checkStandardProfil = nullptr;
    QToolButton *profileColorButton = nullptr;
    QLabel *label = nullptr;
    QRadioButton *radioAS400 = nullptr;
    QRadioButton *radioWINLNX = nullptr;
    QFrame *line = nullptr;
    QLabel *mltsrv1Label = nullptr;
    QLineEdit *lineMLTSRVIP1 = nullptr;
    QLineEdit *lineMLTSRVPORT1 = nullptr;
    QCheckBox *checkUseSSL = nullptr;
    QLabel *furtherServerLabel = nullptr;
    QPushButton *furtherServerButton = nullptr;
    QPushButton *comTestButton = nullptr;
    QFrame *line_2 = nullptr;
    QCheckBox *checkRequestUpdates = nullptr;
    QCheckBox *checkUseCompression = nullptr;
    QCheckBox *checkUseKerberos = nullptr;
    QLineEdit *lineProfilKerberosService = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QLabel *label_29 = nullptr;
    QComboBox *comboWebProxy = nullptr;
    QLineEdit *lineWebProxyHost = nullptr;
    QLineEdit *lineWebProxyPort = nullptr;
    QLabel *label_26 = nullptr;
    QLineEdit *lineWebProxyUsername = nullptr;
    QLineEdit *lineWebProxyPassword = nullptr;
    QLabel *label_4 = nullptr;
    QPlainTextEdit *textEditWebProxyExceptions = nullptr;
    QLabel *labelProxyExceptionsSeparator = nullptr;
    QGroupBox *autoLoginGB = nullptr;
    QCheckBox *checkUseAutoLogin = nullptr;
    QLabel *label_27 = nullptr;
    QLineEdit *lineLoginUsername = nullptr;
    QLineEdit *lineLoginPassword = nullptr;

    void setupUi(QWizardPage *page);
    void retranslateUi(QWizardPage *page);
};

} // namespace Ui
