/*
 * Moves the settings of a Profile into the form fields and back, and tells the wizard whether the
 * input can be accepted. loadProfile fills the fields, saveProfile writes them, and createProfile
 * finds or makes the profile that saveProfile then fills. An edit of name or version goes through
 * upperCase to prepareIsComplete, which sets mComplete, sub-title and error marks. Further servers
 * have no fields here: they wait in mFurtherServers, where FurtherServerPage changes them, until
 * saveProfile stores them.
 */
#include "newprofilepage.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "furtherserverpage.h"
#include "invalidgraphicseffect.h"
#include "marvolt.h"
#include "multiservercomtestdlg.h"
#include "profile.h"

#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QUrl>
#include <QWizard>

namespace {

// Created on first use and shared by all pages. While it is empty, changeProfileColor opens the
// real colour dialog.
NewProfilePage::ColorChooser &colorChooser()
{
    static NewProfilePage::ColorChooser chooser;
    return chooser;
}

NewProfilePage::SslSupportCheck &sslSupportCheck()
{
    static NewProfilePage::SslSupportCheck check;
    return check;
}

// A translated text with its placeholder %1 filled; a text without one stays as it is.
QString filled(const QString &text, const QString &value)
{
    // arg() on a text without a placeholder would log a warning, hence the test.
    return text.contains(QLatin1String("%1")) ? text.arg(value) : text;
}

} // namespace

void NewProfilePage::setSslSupportCheck(SslSupportCheck check)
{
    sslSupportCheck() = std::move(check);
}

bool NewProfilePage::supportsSSL()
{
    const SslSupportCheck check = sslSupportCheck();
    // An empty function falls back to the real query, so setting an empty check undoes a
    // replacement.
    return check ? check() : Duravo::supportsSSL();
}

NewProfilePage::NewProfilePage(bool editMode, QWidget *parent)
    : QWizardPage(parent)
    , mEditMode(editMode)
{
    // Creates the widgets, so it has to come before anything that touches a field.
    setupUi(this);
    // Anchored, so the whole text must match: "A1-B" passes, while "1A" and an empty text fail.
    mNamePattern = QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z][a-zA-Z0-9_-]*")));
    composeTexts();

    // In this mode the update box starts unticked. loadProfile runs later and sets the tick from
    // the profile again.
    if (Marvolt::isMSIUpdate()) {
        QSizePolicy policy = checkRequestUpdates->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        checkRequestUpdates->setSizePolicy(policy);
        checkRequestUpdates->setChecked(false);
    }

    // The number beside a text is the proxy type kept in the profile, not the row: type 3 is row 1
    // and type 1 is row 2. loadProfile and saveProfile go through this number, so rows can be
    // reordered without changing stored values.
    comboWebProxy->clear();
    comboWebProxy->addItem(tr("PGM2900"), 2);
    comboWebProxy->addItem(QStringLiteral("Http proxy"), 3);
    comboWebProxy->addItem(QStringLiteral("Socks 5"), 1);

    mProfileColor = QColor(Qt::white);
    profileColorButton->setIcon(GetDuravo()->createIcon(QStringLiteral("editcolor.png"), QString()));
    connect(profileColorButton, &QToolButton::clicked, this, &NewProfilePage::changeProfileColor);

    furtherServerButton->setEnabled(mEditMode);
    scrollAreaWidgetContents->setProperty("transparent", true);

    mComplete = false;
    prepareIsComplete();

    // With no default profile yet, this one has to become it: the box is ticked and locked.
    if (!Profile::getDefaultProfile()) {
        checkStandardProfil->setChecked(true);
        checkStandardProfil->setEnabled(false);
    }

    // The order decides which row of FurtherServerPage an id gets, and the labels there rely on
    // it.
    mServerIds = QStringList{QStringLiteral("KRTWIKI"), QStringLiteral("QANHUB"), QStringLiteral("LOGCOLAPP"),
                             QStringLiteral("LOGCOLDTA")};

    connect(lineProfilName, &QLineEdit::textChanged, this, &NewProfilePage::checkProfileName);
    connect(lineProfilVersion, &QLineEdit::textChanged, this, &NewProfilePage::checkProfileVersion);
    connect(lineMLTSRVIP1, &QLineEdit::textChanged, this, &NewProfilePage::checkTestConnection);
    connect(lineMLTSRVPORT1, &QLineEdit::textChanged, this, &NewProfilePage::checkTestConnection);
    connect(checkUseKerberos, &QCheckBox::toggled, lineProfilKerberosService, &QLineEdit::setEnabled);
    connect(comTestButton, &QPushButton::clicked, this, &NewProfilePage::testConnection);
    connect(furtherServerButton, &QPushButton::clicked, this, &NewProfilePage::openFurtherServerPage);
    // toggled fires on a change, not for the state at the start, so the first state is set by
    // hand.
    lineProfilKerberosService->setEnabled(checkUseKerberos->isChecked());

    checkTestConnection();
}

NewProfilePage::~NewProfilePage() = default;

bool NewProfilePage::isComplete() const
{
    return mComplete;
}

// Fills the placeholders that retranslateUi leaves in two labels, so it has to run after each call
// of that method.
void NewProfilePage::composeTexts()
{
    labelProxyExceptionsSeparator->setText(filled(tr("PGM4693"), QStringLiteral(";")) + QStringLiteral("."));
    mltsrv1Label->setText(filled(tr("PGM3075:"), QStringLiteral("1")));
}

void NewProfilePage::upperCase(QLineEdit *edit)
{
    // setText moves the cursor to the end; putting the old position back lets the user go on
    // typing in the middle of a text.
    const int cursor = edit->cursorPosition();
    const QString upper = edit->text().toUpper();
    if (upper != edit->text()) {
        // Without the blocker setText would emit textChanged and enter this method a second time.
        const QSignalBlocker blocker(edit);
        edit->setText(upper);
    }
    edit->setCursorPosition(cursor);
    prepareIsComplete();
}

void NewProfilePage::checkProfileVersion(const QString &)
{
    upperCase(lineProfilVersion);
}

void NewProfilePage::checkProfileName(const QString &)
{
    upperCase(lineProfilName);
}

// The profile id is the name followed by the version: name "PROD" and version "V1" give "PRODV1".
QString NewProfilePage::formId() const
{
    return lineProfilName->text() + lineProfilVersion->text();
}

// Tests in order: spelling, then a wizard with a single page, then a duplicate id. The first case
// that applies sets mComplete and the sub-title.
void NewProfilePage::prepareIsComplete()
{
    checkUseSSL->setVisible(NewProfilePage::supportsSSL());
    // Kept before an error text can replace the sub-title, so that it can be put back later.
    if (normalSubTitle.isEmpty())
        normalSubTitle = subTitle();

    // Disabled fields are not tested. loadProfile disables both, so a loaded profile is not
    // rejected for its spelling.
    const bool nameInvalid =
        lineProfilName->isEnabled() && !mNamePattern.match(lineProfilName->text()).hasMatch();
    const bool versionInvalid =
        lineProfilVersion->isEnabled() && !mNamePattern.match(lineProfilVersion->text()).hasMatch();

    if (nameInvalid || versionInvalid) {
        // The field takes ownership of the effect and deletes the one it had; null just removes
        // it.
        lineProfilName->setGraphicsEffect(nameInvalid ? new InvalidGraphicsEffect(this) : nullptr);
        lineProfilVersion->setGraphicsEffect(versionInvalid ? new InvalidGraphicsEffect(this) : nullptr);
        setSubTitle(tr("KRT0405"));
        mComplete = false;
    } else if (wizard() && wizard()->pageIds().size() == 1) {
        // In a wizard that has this page alone an id already in the list is accepted, as the
        // duplicate test comes after this case.
        mComplete = true;
        setSubTitle(normalSubTitle);
    } else if (Profile::getProfileIds().contains(formId())) {
        setSubTitle(tr("KRT2107"));
        mComplete = false;
    } else {
        setSubTitle(normalSubTitle);
        mComplete = true;
    }

    if (mComplete) {
        lineProfilName->setGraphicsEffect(nullptr);
        lineProfilVersion->setGraphicsEffect(nullptr);
    }
    // QWizard calls isComplete again on this signal and updates its buttons.
    emit completeChanged();
}

void NewProfilePage::checkTestConnection()
{
    comTestButton->setEnabled(!lineMLTSRVIP1->text().isEmpty() && !lineMLTSRVPORT1->text().isEmpty());
}

void NewProfilePage::testConnection()
{
    auto *dialog = new MultiserverComTestDlg(lineMLTSRVIP1->text(), lineMLTSRVPORT1->text(),
                                             checkUseSSL->isChecked(), this);
    // finished comes for both accepting and rejecting, so the connection is shut down either way.
    connect(dialog, &QDialog::finished, this, &NewProfilePage::closeConnection);
    // open() returns at once, so the clean-up hangs on the signal and can't follow here.
    dialog->open();
}

void NewProfilePage::closeConnection()
{
    GetDefaultComInstance()->shutdownMultiCOMUIXML();
}

void NewProfilePage::changeProfileColor()
{
    QColor chosen;
    const ColorChooser chooser = colorChooser();
    if (chooser) {
        // The chosen colour counts if the chooser returns true; otherwise the old one stays.
        if (chooser(this, mProfileColor, chosen))
            mProfileColor = chosen;
        return;
    }
    auto *dialog = new QColorDialog(mProfileColor, this);
    if (dialog->exec() == QDialog::Accepted)
        mProfileColor = dialog->currentColor();
    dialog->deleteLater();
}

void NewProfilePage::setColorChooser(ColorChooser chooser)
{
    colorChooser() = std::move(chooser);
}

void NewProfilePage::openFurtherServerPage()
{
    // The dialog shows itself in its constructor, and this page owns it as its parent.
    new FurtherServerPage(this, Qt::Dialog);
}

void NewProfilePage::setFurtherServer(const QString &id, const QPair<QString, QString> &server)
{
    mFurtherServers.insert(id, server);
}

void NewProfilePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi resets title and sub-title to the form's texts, which would drop a title
        // set from outside or an error shown just now.
        const QString title = this->title();
        const QString sub = subTitle();
        retranslateUi(this);
        setTitle(title);
        setSubTitle(sub);
        composeTexts();
    }
    QWizardPage::changeEvent(event);
}

void NewProfilePage::loadProfile(Profile *profile)
{
    if (!profile)
        return;
    // Disabled before the texts are set, because setText already triggers prepareIsComplete and
    // that skips the spelling test for disabled fields.
    lineProfilName->setEnabled(false);
    lineProfilVersion->setEnabled(false);
    if (profile->getSystem() == QLatin1String("AS400"))
        radioAS400->setChecked(true);
    else
        radioWINLNX->setChecked(true);
    lineProfilName->setText(profile->getProfileName());
    lineProfilVersion->setText(profile->getVersion());
    checkUseKerberos->setChecked(profile->isKerberos());
    lineProfilKerberosService->setText(profile->getKerberosServiceName());
    lineProfilKerberosService->setEnabled(checkUseKerberos->isChecked());
    lineMLTSRVIP1->setText(profile->getServerHost());
    lineMLTSRVPORT1->setText(profile->getServerPort());
    checkUseCompression->setChecked(profile->isCompression());
    // Without SSL support neither this method nor saveProfile carries the setting over, so the
    // profile's own value survives an edit.
    if (NewProfilePage::supportsSSL())
        checkUseSSL->setChecked(profile->isUseSSL());
    else
        checkUseSSL->setVisible(false);
    checkRequestUpdates->setChecked(profile->isRequestUpdates());
    // A type that is not in the list gives -1, which leaves the box without a selection.
    comboWebProxy->setCurrentIndex(comboWebProxy->findData(profile->getWebProxyType(), Qt::UserRole, Qt::MatchExactly));

    const QUrl proxy = profile->getWebProxyUrl();
    lineWebProxyHost->setText(proxy.host(QUrl::FullyDecoded));
    // QUrl reports a missing port as -1; it is shown as an empty field, which saveProfile turns
    // back into no port.
    const int port = proxy.port();
    lineWebProxyPort->setText(port < 0 ? QString() : QString::number(port));
    lineWebProxyUsername->setText(proxy.userName(QUrl::FullyDecoded));
    lineWebProxyPassword->setText(proxy.password(QUrl::FullyDecoded));
    textEditWebProxyExceptions->setPlainText(profile->getWebProxyExceptions().join(QLatin1Char(';')));

    const bool isDefault = profile->isDefaultProfile();
    checkStandardProfil->setChecked(isDefault);
    // The default mark can't be taken away here; it moves when another profile is made the
    // default.
    checkStandardProfil->setEnabled(!isDefault);

    checkUseAutoLogin->setChecked(profile->isAutoLoginActive());
    lineLoginUsername->setText(profile->getAutoLoginUserName());
    lineLoginPassword->setText(profile->getAutoLoginPassword());
    mProfileColor = profile->getColor();

    for (const QString &id : qAsConst(mServerIds))
        mFurtherServers.insert(id, qMakePair(profile->getServerPath(id), profile->getServerCustomEntry(id)));
    prepareIsComplete();
}

void NewProfilePage::saveProfile(Profile *profile)
{
    if (!profile)
        return;
    profile->setSystem(radioAS400->isChecked() ? QStringLiteral("AS400") : QStringLiteral("WINLNX"));
    profile->setProfileName(lineProfilName->text());
    profile->setVersion(lineProfilVersion->text());
    profile->setServerHost(lineMLTSRVIP1->text());
    profile->setServerPort(lineMLTSRVPORT1->text());
    profile->setKerberos(checkUseKerberos->isChecked());
    profile->setKerberosServiceName(lineProfilKerberosService->text());
    profile->setCompression(checkUseCompression->isChecked());
    if (NewProfilePage::supportsSSL())
        profile->setUseSSL(checkUseSSL->isChecked());
    profile->setRequestUpdates(checkRequestUpdates->isChecked());
    profile->setWebProxyType(comboWebProxy->currentData(Qt::UserRole).toInt());

    QUrl proxy;
    // DecodedMode takes the text literally, so a percent sign in a password is not read as an
    // escape. It is the counterpart of FullyDecoded in loadProfile.
    proxy.setHost(lineWebProxyHost->text(), QUrl::DecodedMode);
    // An empty (or impossible) port is stored as no port at all, never as port 0.
    bool isNumber = false;
    const int port = lineWebProxyPort->text().toInt(&isNumber, 10);
    // The field lets 99999 through, which is above 65535 and is dropped here.
    if (isNumber && port >= 0 && port <= 65535)
        proxy.setPort(port);
    proxy.setUserName(lineWebProxyUsername->text(), QUrl::DecodedMode);
    proxy.setPassword(lineWebProxyPassword->text(), QUrl::DecodedMode);
    profile->setWebProxyUrl(proxy);
    // Empty parts are left out: "a;;b" gives the two entries "a" and "b".
    profile->setWebProxyExceptions(
        textEditWebProxyExceptions->toPlainText().split(QLatin1Char(';'), Qt::SkipEmptyParts));

    // loadProfile ticks and locks the box of a default profile, so after it a difference comes
    // from a tick added to another profile.
    if (checkStandardProfil->isChecked() != profile->isDefaultProfile())
        Profile::setDefaultProfile(profile);

    profile->setAutoLoginActive(checkUseAutoLogin->isChecked());
    profile->setAutoLoginUserName(lineLoginUsername->text());
    profile->setAutoLoginPassword(lineLoginPassword->text());
    profile->setColor(mProfileColor);

    for (const QString &id : qAsConst(mServerIds)) {
        // An id without an entry gives two empty strings, and these are stored.
        const QPair<QString, QString> server = mFurtherServers.value(id);
        profile->setServerPath(id, server.first);
        profile->setServerCustomEntry(id, server.second);
    }
}

Profile *NewProfilePage::createProfile()
{
    const QString id = formId();
    // An id already in the list is saved into the existing profile, and no second one is made.
    if (Profile::getProfileIds().contains(id)) {
        Profile *existing = Profile::findProfile(id);
        saveProfile(existing);
        return existing;
    }
    auto *profile = new Profile(id, Marvolt::getMainWindow());
    // Filled before it is added, so the list receives a profile with its settings in place.
    saveProfile(profile);
    Profile::addProfile(profile);
    const QString profilePath = profile->getProfilePath();
    // An existing LANG folder is left alone, so the copy is made for a profile that has none.
    if (!QDir(profilePath + QStringLiteral("/LANG")).exists()) {
        QDir().mkpath(profilePath);
        GetDuravo()->copyCompleteFolder(Marvolt::getProgramFolder() + QStringLiteral("/LANG"), profilePath,
                                        Duravo::NoOverwrite, false);
    }
    return profile;
}

// Looks the profile up by what the fields spell now, so name and version must still be those given
// to createProfile. Returns false if the id is not in the list.
bool NewProfilePage::removeCreatedProfile()
{
    const QString id = formId();
    if (Profile::getProfileIds().contains(id))
        return Profile::deleteProfile(id);
    return false;
}
