/*
 * Asks for a password in one of three ways, chosen by whether a current password exists and
 * whether it is to be changed: set a first one, replace the old one, or just check it. The current
 * password is given either as text or as a hash, and the constructor used decides how input is
 * compared. The fields beyond the first are created to suit the case, and the ok handler follows
 * the same cases. The caller reads the new password or its hash after the dialog was accepted.
 */
#include "passworddialog.h"

#include "passwordhash.h"
#include "ui_passworddialog.h"
#include "zavtranslator.h"

#include <QLabel>
#include <QLineEdit>

PasswordDialog::PasswordDialog(const QString &password, bool change, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PasswordDialog)
    , hashMode(false)
    , currentPassword(password)
    , changeMode(change)
{
    ui->setupUi(this);
    setupDialog();
}

PasswordDialog::PasswordDialog(const QByteArray &passwordHash, bool change, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PasswordDialog)
    , hashMode(true)
    , currentPasswordHash(passwordHash)
    , changeMode(change)
{
    ui->setupUi(this);
    setupDialog();
}

PasswordDialog::~PasswordDialog()
{
    delete ui;
}

void PasswordDialog::setupDialog()
{
    // Must stay the same test as in on_btnOk_clicked, which relies on the fields created here.
    const bool noPassword = hashMode ? currentPasswordHash.isEmpty() : currentPassword.isEmpty();
    auto addField = [this](const QString &text, int labelStretch, int fieldStretch) {
        auto *label = new QLabel(text, this);
        auto *field = new QLineEdit(this);
        field->setEchoMode(QLineEdit::Password);
        ui->verticalLayout->addWidget(label, labelStretch);
        ui->verticalLayout->addWidget(field, fieldStretch);
        return field;
    };

    // Without a current password the form's own field takes the new one, so it gets a new label
    // and only the repeat field is added. A change needs both added fields, a mere check none.
    if (noPassword) {
        ui->label3->setText(tr("PGM3347"));
        confirmEdit = addField(tr("PGM3348"), 5, 6);
    } else if (changeMode) {
        newPasswordEdit = addField(tr("PGM3347"), 5, 6);
        confirmEdit = addField(tr("PGM3348"), 7, 8);
    }
    ui->linePassword->setFocus();
    ui->linePassword->selectAll();
}

QString PasswordDialog::getPassword() const
{
    // The repeat field equals the new password once the dialog is accepted. When a password was
    // only checked there is no such field, and the result is empty.
    return confirmEdit ? confirmEdit->text() : QString();
}

QByteArray PasswordDialog::getPasswordHash() const
{
    return confirmEdit ? getCryptoHash(confirmEdit->text()) : QByteArray();
}

QByteArray PasswordDialog::getCryptoHash(const QString &password) const
{
    return LogonInternal::createPasswordHash(password);
}

bool PasswordDialog::passwordsAreIdentic() const
{
    // In hash mode the plain text is unknown, so the input is verified against the stored hash
    // instead of being compared as text.
    if (hashMode)
        return LogonInternal::verifyPasswordHash(ui->linePassword->text(), currentPasswordHash);
    return ui->linePassword->text() == currentPassword;
}

// One text serves a wrong current password and a failed repeat alike. The focus returns to the
// first field with its content selected, so typing replaces it.
void PasswordDialog::showMismatch()
{
    ui->labelError->setText(ZAVTranslator::getInstance()->translate(QStringLiteral("#TR#PGM3344##!")));
    ui->linePassword->setFocus();
    ui->linePassword->selectAll();
}

// Qt connects this slot by its name to the clicked signal of btnOk, so renaming either one breaks
// the connection.
void PasswordDialog::on_btnOk_clicked()
{
    const bool noPassword = hashMode ? currentPasswordHash.isEmpty() : currentPassword.isEmpty();
    if (noPassword) {
        if (confirmEdit->text() == ui->linePassword->text()) {
            ui->labelError->setText(QString());
            accept();
        } else {
            confirmEdit->clear();
            showMismatch();
        }
        return;
    }
    if (changeMode) {
        // The old password is checked first; the new ones are compared only if it is right. Either
        // failure empties both new fields, so they have to be typed again.
        if (!passwordsAreIdentic()) {
            newPasswordEdit->clear();
            confirmEdit->clear();
            showMismatch();
        } else if (newPasswordEdit->text() == confirmEdit->text()) {
            ui->labelError->setText(QString());
            accept();
        } else {
            showMismatch();
            newPasswordEdit->clear();
            confirmEdit->clear();
        }
        return;
    }
    if (passwordsAreIdentic()) {
        ui->labelError->setText(QString());
        accept();
    } else {
        showMismatch();
    }
}
