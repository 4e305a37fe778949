/*
 * Builds the widgets of the profile page in code and leaves them in members that NewProfilePage
 * uses directly. setupUi stacks three group boxes, for profile and host server, web proxy and
 * automatic logon, in a scroll area, then sets the tab order and calls retranslateUi for the
 * texts. retranslateUi runs again whenever the language changes, so visible texts belong there and
 * not in setupUi. Enabled states, proxy types and signal connections are added by NewProfilePage
 * after setupUi has returned.
 */
#include "newprofilepageform.h"

#include <QCoreApplication>
#include <QRegularExpressionValidator>

namespace {

// Makes a label without text, which retranslateUi adds later. The rows are separate layouts that
// know nothing of one another, so the shared minimum width of 150 is what lines up the fields
// behind the labels.
QLabel *rowLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(150);
    return label;
}

// The width is a lower limit, so the layout may stretch the field.
QLineEdit *textField(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(120);
    return edit;
}

QFrame *horizontalLine(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

} // namespace

// Has to run once before any member is used, since the widgets come into being here.
void Ui::NewProfilePage::setupUi(QWizardPage *page)
{
    page->setObjectName(QStringLiteral("NewProfilePage"));
    page->resize(535, 500);
    // Child widgets inherit this locale unless they set their own.
    page->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    verticalLayoutPage = new QVBoxLayout(page);
    // Without margins the scroll area reaches the edges of the page.
    verticalLayoutPage->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(page);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the contents follow the width of the page; otherwise they would keep their own size.
    scrollArea->setWidgetResizable(true);
    // Has no parent yet; setWidget near the end hands it to the scroll area, which then owns it.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *column = new QVBoxLayout(scrollAreaWidgetContents);

    // Profile and host server.
    groupBox = new QGroupBox(scrollAreaWidgetContents);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *profileLayout = new QVBoxLayout(groupBox);

    // Rows start without a parent, and addLayout puts them under the group box layout. The widgets
    // in them are children of the group box from the start.
    auto *row1 = new QHBoxLayout();
    label_2 = rowLabel(groupBox, "label_2");
    lineProfilVersion = new QLineEdit(groupBox);
    lineProfilVersion->setObjectName(QStringLiteral("lineProfilVersion"));
    lineProfilVersion->setFixedWidth(30);
    // Text set by code is cut to three characters just like typed text.
    lineProfilVersion->setMaxLength(3);
    label_3 = new QLabel(groupBox);
    label_3->setObjectName(QStringLiteral("label_3"));
    lineProfilName = textField(groupBox, "lineProfilName");
    checkStandardProfil = new QCheckBox(groupBox);
    checkStandardProfil->setObjectName(QStringLiteral("checkStandardProfil"));
    profileColorButton = new QToolButton(groupBox);
    profileColorButton->setObjectName(QStringLiteral("profileColorButton"));
    // The row reads version, "@", name, for example V1@PROD, although formId joins name and
    // version the other way round.
    row1->addWidget(label_2);
    row1->addWidget(lineProfilVersion);
    row1->addWidget(label_3);
    row1->addWidget(lineProfilName);
    row1->addWidget(checkStandardProfil);
    row1->addWidget(profileColorButton);
    // The stretch takes the spare width, so the widgets stay together on the left.
    row1->addStretch();
    profileLayout->addLayout(row1);

    auto *row2 = new QHBoxLayout();
    label = rowLabel(groupBox, "label");
    radioAS400 = new QRadioButton(groupBox);
    radioAS400->setObjectName(QStringLiteral("radioAS400"));
    // Radio buttons with the same parent exclude each other. With one ticked from the start there
    // is a valid platform at all times, which is why saveProfile needs to ask radioAS400 alone.
    radioAS400->setChecked(true);
    radioWINLNX = new QRadioButton(groupBox);
    radioWINLNX->setObjectName(QStringLiteral("radioWINLNX"));
    row2->addWidget(label);
    row2->addWidget(radioAS400);
    row2->addWidget(radioWINLNX);
    row2->addStretch();
    profileLayout->addLayout(row2);
    line = horizontalLine(groupBox, "line");
    profileLayout->addWidget(line);

    auto *row3 = new QHBoxLayout();
    mltsrv1Label = rowLabel(groupBox, "mltsrv1Label");
    lineMLTSRVIP1 = textField(groupBox, "lineMLTSRVIP1");
    lineMLTSRVPORT1 = new QLineEdit(groupBox);
    lineMLTSRVPORT1->setObjectName(QStringLiteral("lineMLTSRVPORT1"));
    lineMLTSRVPORT1->setMaximumWidth(50);
    // Five characters are enough for the highest port, 65535.
    lineMLTSRVPORT1->setMaxLength(5);
    // prepareIsComplete shows or hides this box depending on SSL support.
    checkUseSSL = new QCheckBox(groupBox);
    checkUseSSL->setObjectName(QStringLiteral("checkUseSSL"));
    row3->addWidget(mltsrv1Label);
    row3->addWidget(lineMLTSRVIP1);
    row3->addWidget(lineMLTSRVPORT1);
    row3->addWidget(checkUseSSL);
    row3->addStretch();
    profileLayout->addLayout(row3);

    auto *row4 = new QHBoxLayout();
    furtherServerLabel = rowLabel(groupBox, "furtherServerLabel");
    // Starts enabled here; the NewProfilePage constructor disables it unless an existing profile
    // is edited.
    furtherServerButton = new QPushButton(groupBox);
    furtherServerButton->setObjectName(QStringLiteral("furtherServerButton"));
    // checkTestConnection enables this button while both host and port have text.
    comTestButton = new QPushButton(groupBox);
    comTestButton->setObjectName(QStringLiteral("comTestButton"));
    row4->addWidget(furtherServerLabel);
    row4->addWidget(furtherServerButton);
    row4->addWidget(comTestButton);
    row4->addStretch();
    profileLayout->addLayout(row4);
    line_2 = horizontalLine(groupBox, "line_2");
    profileLayout->addWidget(line_2);

    auto *row5 = new QHBoxLayout();
    checkRequestUpdates = new QCheckBox(groupBox);
    checkRequestUpdates->setObjectName(QStringLiteral("checkRequestUpdates"));
    // Updates and compression are on for a new profile; loadProfile replaces both ticks with the
    // stored values.
    checkRequestUpdates->setChecked(true);
    checkUseCompression = new QCheckBox(groupBox);
    checkUseCompression->setObjectName(QStringLiteral("checkUseCompression"));
    checkUseCompression->setChecked(true);
    row5->addWidget(checkRequestUpdates);
    row5->addWidget(checkUseCompression);
    row5->addStretch();
    profileLayout->addLayout(row5);

    auto *row6 = new QHBoxLayout();
    // Starts unticked, and the constructor of NewProfilePage therefore disables the service field
    // beside it until the box is ticked.
    checkUseKerberos = new QCheckBox(groupBox);
    checkUseKerberos->setObjectName(QStringLiteral("checkUseKerberos"));
    lineProfilKerberosService = new QLineEdit(groupBox);
    lineProfilKerberosService->setObjectName(QStringLiteral("lineProfilKerberosService"));
    lineProfilKerberosService->setMinimumWidth(245);
    row6->addWidget(checkUseKerberos);
    row6->addWidget(lineProfilKerberosService);
    row6->addStretch();
    profileLayout->addLayout(row6);
    column->addWidget(groupBox);

    // Web proxy.
    groupBox_3 = new QGroupBox(scrollAreaWidgetContents);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    // Four columns: label, type or user, host or password, port. The exceptions below span all
    // four.
    auto *grid = new QGridLayout(groupBox_3);
    label_29 = rowLabel(groupBox_3, "label_29");
    // Stays empty here. NewProfilePage adds the entries together with their type numbers, so
    // retranslateUi does not touch them.
    comboWebProxy = new QComboBox(groupBox_3);
    comboWebProxy->setObjectName(QStringLiteral("comboWebProxy"));
    lineWebProxyHost = textField(groupBox_3, "lineWebProxyHost");
    lineWebProxyPort = new QLineEdit(groupBox_3);
    lineWebProxyPort->setObjectName(QStringLiteral("lineWebProxyPort"));
    lineWebProxyPort->setMaximumWidth(50);
    // Limits the length; the validator below limits the characters and also accepts an empty
    // field. Neither checks the range, which saveProfile does.
    lineWebProxyPort->setMaxLength(5);
    // A port is a number: anything else would be stored as port 0 without a word.
    lineWebProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), lineWebProxyPort));
    grid->addWidget(label_29, 0, 0);
    grid->addWidget(comboWebProxy, 0, 1);
    grid->addWidget(lineWebProxyHost, 0, 2);
    grid->addWidget(lineWebProxyPort, 0, 3);
    label_26 = rowLabel(groupBox_3, "label_26");
    lineWebProxyUsername = textField(groupBox_3, "lineWebProxyUsername");
    lineWebProxyPassword = textField(groupBox_3, "lineWebProxyPassword");
    // Hides the characters on the screen; text() still returns them, and saveProfile depends on
    // that.
    lineWebProxyPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(label_26, 1, 0);
    grid->addWidget(lineWebProxyUsername, 1, 1);
    grid->addWidget(lineWebProxyPassword, 1, 2);
    label_4 = rowLabel(groupBox_3, "label_4");
    label_4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label_4, 2, 0);
    textEditWebProxyExceptions = new QPlainTextEdit(groupBox_3);
    textEditWebProxyExceptions->setObjectName(QStringLiteral("textEditWebProxyExceptions"));
    // Placed at row 3, column 0, one row high and four columns wide.
    grid->addWidget(textEditWebProxyExceptions, 3, 0, 1, 4);
    // Its final text comes from composeTexts, which names the separator that saveProfile splits
    // the exceptions at.
    labelProxyExceptionsSeparator = new QLabel(groupBox_3);
    labelProxyExceptionsSeparator->setObjectName(QStringLiteral("labelProxyExceptionsSeparator"));
    grid->addWidget(labelProxyExceptionsSeparator, 4, 0, 1, 4);
    column->addWidget(groupBox_3);

    // Automatic logon.
    autoLoginGB = new QGroupBox(scrollAreaWidgetContents);
    autoLoginGB->setObjectName(QStringLiteral("autoLoginGB"));
    auto *autoLayout = new QVBoxLayout(autoLoginGB);
    checkUseAutoLogin = new QCheckBox(autoLoginGB);
    checkUseAutoLogin->setObjectName(QStringLiteral("checkUseAutoLogin"));
    autoLayout->addWidget(checkUseAutoLogin);
    auto *loginRow = new QHBoxLayout();
    label_27 = rowLabel(autoLoginGB, "label_27");
    lineLoginUsername = textField(autoLoginGB, "lineLoginUsername");
    // Applies to names set by loadProfile as well as to typed ones.
    lineLoginUsername->setMaxLength(10);
    lineLoginPassword = textField(autoLoginGB, "lineLoginPassword");
    lineLoginPassword->setEchoMode(QLineEdit::Password);
    loginRow->addWidget(label_27);
    loginRow->addWidget(lineLoginUsername);
    loginRow->addWidget(lineLoginPassword);
    loginRow->addStretch();
    autoLayout->addLayout(loginRow);
    column->addWidget(autoLoginGB);
    // Takes spare height below the last group box when the page is taller than its contents.
    column->addStretch();

    // Called when the layout is complete, so the scroll area starts with the right size hint; from
    // here on it owns the contents.
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayoutPage->addWidget(scrollArea);

    // Each call places its second widget right after its first, so the calls form a chain and
    // their order matters. To insert a field, split one link in two: A to B becomes A to new and
    // new to B.
    QWidget::setTabOrder(lineProfilVersion, lineProfilName);
    QWidget::setTabOrder(lineProfilName, checkStandardProfil);
    QWidget::setTabOrder(checkStandardProfil, profileColorButton);
    QWidget::setTabOrder(profileColorButton, radioAS400);
    QWidget::setTabOrder(radioAS400, radioWINLNX);
    QWidget::setTabOrder(radioWINLNX, lineMLTSRVIP1);
    QWidget::setTabOrder(lineMLTSRVIP1, lineMLTSRVPORT1);
    QWidget::setTabOrder(lineMLTSRVPORT1, checkUseSSL);
    QWidget::setTabOrder(checkUseSSL, furtherServerButton);
    QWidget::setTabOrder(furtherServerButton, comTestButton);
    QWidget::setTabOrder(comTestButton, checkRequestUpdates);
    QWidget::setTabOrder(checkRequestUpdates, checkUseCompression);
    QWidget::setTabOrder(checkUseCompression, checkUseKerberos);
    // While the service field is disabled, the Tab key passes over it to the next one.
    QWidget::setTabOrder(checkUseKerberos, lineProfilKerberosService);
    QWidget::setTabOrder(lineProfilKerberosService, comboWebProxy);
    QWidget::setTabOrder(comboWebProxy, lineWebProxyHost);
    QWidget::setTabOrder(lineWebProxyHost, lineWebProxyPort);
    QWidget::setTabOrder(lineWebProxyPort, lineWebProxyUsername);
    QWidget::setTabOrder(lineWebProxyUsername, lineWebProxyPassword);
    QWidget::setTabOrder(lineWebProxyPassword, textEditWebProxyExceptions);
    QWidget::setTabOrder(textEditWebProxyExceptions, checkUseAutoLogin);
    QWidget::setTabOrder(checkUseAutoLogin, lineLoginUsername);
    QWidget::setTabOrder(lineLoginUsername, lineLoginPassword);

    // Comes last because it writes to nearly all the widgets made above.
    retranslateUi(page);
}

// Overwrites title and sub-title and puts raw placeholders back into two labels. A caller that
// runs it later has to restore the first two and call composeTexts, as changeEvent does.
void Ui::NewProfilePage::retranslateUi(QWizardPage *page)
{
    // Uses the context "NewProfilePage", the same one that tr() has in the page class, so both
    // find the same translations. A key without a translation is shown as it is.
    auto tr = [](const char *text) { return QCoreApplication::translate("NewProfilePage", text); };
    page->setWindowTitle(tr("WizardPage"));
    page->setTitle(tr("PGM3127"));
    page->setSubTitle(tr("PGM3128"));
    groupBox->setTitle(tr("PGM3073"));
    label_2->setText(tr("PGM3074:"));
    // A fixed separator, the same in all languages.
    label_3->setText(QStringLiteral("@"));
    checkStandardProfil->setText(tr("PGM3841"));
    profileColorButton->setToolTip(tr("PGM2905"));
    label->setText(tr("PGM2510:"));
    radioAS400->setText(tr("AS/400"));
    radioWINLNX->setText(tr("Linux/Windows"));
    // May still contain %1; composeTexts looks up the same key and fills in the number 1.
    mltsrv1Label->setText(tr("PGM3075:"));
    checkUseSSL->setText(tr("SSL"));
    furtherServerLabel->setText(tr("PGM3236:"));
    furtherServerButton->setText(tr("PGM2706"));
    comTestButton->setText(tr("PGM4124"));
    checkRequestUpdates->setText(tr("PGM3077"));
    checkUseCompression->setText(tr("PGM3078"));
    checkUseKerberos->setText(tr("PGM3084"));
    lineProfilKerberosService->setPlaceholderText(tr("Kerberos Service Name (Principal)"));
    groupBox_3->setTitle(tr("PGM3079"));
    label_29->setText(tr("PGM3080:"));
    label_26->setText(tr("PGM2917:"));
    label_4->setText(tr("PGM4687"));
    // Also provisional: composeTexts puts the semicolon in place of %1 and adds a full stop.
    labelProxyExceptionsSeparator->setText(tr("PGM4693"));
    autoLoginGB->setTitle(tr("PGM3362"));
    checkUseAutoLogin->setText(tr("PGM2918"));
    label_27->setText(tr("PGM2917:"));
}
