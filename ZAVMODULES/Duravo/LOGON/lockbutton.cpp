/*
 * Drives a lock action whose state lives in the settings: a status, a protection flag and a
 * password hash. A click toggles the status, and the menu switches protection or changes the
 * password. Opening a protected lock and switching off protection that has a password both go
 * through checkPasswordDialog first.
 */
#include "lockbutton.h"

#include "duravo.h"
#include "passworddialog.h"
#include "passwordhash.h"
#include "zavconfig.h"

#include <QMenu>

namespace LogonInternal {
namespace {

const QString kStatus = QStringLiteral("Lock/Status");
const QString kProtection = QStringLiteral("Lock/PasswordProtection");
const QString kPassword = QStringLiteral("Lock/Password");

} // namespace
} // namespace LogonInternal

using namespace LogonInternal;

LockButton::LockButton(QObject *parent, ZAVConfig *settings)
    : QAction(parent)
    , config(settings)
{
    if (!config->contains(kStatus))
        config->setValue(kStatus, false);
    if (!config->contains(kProtection))
        config->setValue(kProtection, false);
    // Without a stored password protection is forced off, since the next step would otherwise lock
    // the button with nothing to check an entry against.
    if (!config->contains(kPassword))
        config->setValue(kProtection, false);
    // A protected lock starts locked.
    if (config->value(kProtection).toBool())
        config->setValue(kStatus, true);
    config->sync();

    connect(this, &QAction::triggered, this, &LockButton::slotTriggered);

    mMenu = std::make_unique<QMenu>();
    mProtectionAction = mMenu->addAction(tr("PGM0728"));
    mProtectionAction->setCheckable(true);
    mChangePasswordAction = mMenu->addAction(tr("PGM3345"));
    connect(mProtectionAction, &QAction::triggered, this, &LockButton::slotChangePasswordProtection);
    connect(mChangePasswordAction, &QAction::triggered, this, &LockButton::slotChangePassword);
    setMenu(mMenu.get());
    mProtectionAction->setChecked(config->value(kProtection).toBool());
    updateIcon();
}

LockButton::~LockButton()
{
    // Detaches the menu before the member that owns it is destroyed.
    setMenu(nullptr);
}

void LockButton::slotTriggered()
{
    // Only unlocking asks: with protection on, a locked button needs the password, while an
    // unlocked one locks at once.
    if (mProtectionAction->isChecked() && config->value(kStatus).toBool() && !checkPasswordDialog())
        return;
    config->setValue(kStatus, !config->value(kStatus).toBool());
    updateIcon();
    config->sync();
    // Emitted last, so that receivers find the new status already in the settings.
    emit lockStatusChange();
}

void LockButton::slotChangePasswordProtection()
{
    // The click has already flipped the check mark. It is put back until the change is confirmed,
    // so a cancelled dialog leaves mark and setting in agreement; setChecked does not emit
    // triggered, so the slot is not entered again.
    const bool wanted = mProtectionAction->isChecked();
    mProtectionAction->setChecked(!wanted);

    if (!wanted && config->contains(kPassword)) {
        if (!checkPasswordDialog())
            return;
    } else if (wanted && !config->contains(kPassword)) {
        slotChangePassword();
        // slotChangePassword returns no result; a password that is still absent means the dialog
        // was not accepted.
        if (!config->contains(kPassword))
            return;
    }
    mProtectionAction->setChecked(wanted);
    config->setValue(kProtection, wanted);
    config->sync();
}

void LockButton::slotChangePassword()
{
    auto *dialog = new PasswordDialog(config->value(kPassword).toByteArray(), true, nullptr);
    if (dialog->exec() == QDialog::Accepted) {
        config->setValue(kPassword, dialog->getPasswordHash());
        config->sync();
    }
    dialog->deleteLater();
}

bool LockButton::checkPasswordDialog()
{
    auto *dialog = new PasswordDialog(config->value(kPassword).toByteArray(), false, nullptr);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    dialog->deleteLater();
    return accepted;
}

bool LockButton::checkPasswordHash(const QString &password)
{
    return verifyPasswordHash(password, config->value(kPassword).toByteArray());
}

QByteArray LockButton::getCryptoHash(const QString &password)
{
    return createPasswordHash(password);
}

void LockButton::updateIcon()
{
    const QString name = config->value(kStatus).toBool() ? QStringLiteral("locked.png") : QStringLiteral("unlocked.png");
    setIcon(QIcon(GetDuravo()->checkImagePath(name, QString())));
}
