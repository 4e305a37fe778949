#pragma once
// A small modal question for a password: set a new one (typed twice), verify the current one,
// or change it (current, new, new again). The current password comes as clear text or in its
// stored digest form; the new one goes back as clear text or in the stored form. The start
// centre and the GUI session guard their settings dialogs with it; the lock button uses it too.

#include "duravo_export.h"

#include <QByteArray>
#include <QDialog>

class QLineEdit;
namespace Ui {
class PasswordDialog;
}

class DURAVO_EXPORT PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // Clear-text mode: password is the current password (empty: none yet).
    PasswordDialog(const QString &password, bool change, QWidget *parent);
    // Stored-form mode: passwordHash is the current password's stored digest, the old SHA-1 form
    // or the salted form (empty: none yet).
    PasswordDialog(const QByteArray &passwordHash, bool change, QWidget *parent);
    ~PasswordDialog() override;

    // The new password; empty when only verifying.
    QString getPassword() const;
    // The new password in the salted stored form; empty when only verifying.
    QByteArray getPasswordHash() const;

private slots:
    void on_btnOk_clicked();

private:
    bool passwordsAreIdentic() const;
    QByteArray getCryptoHash(const QString &password) const;
    void setupDialog();
    void showMismatch();

    Ui::PasswordDialog *ui;
    bool hashMode;
    QString currentPassword;
    QByteArray currentPasswordHash;
    bool changeMode;
    QLineEdit *newPasswordEdit = nullptr;
    QLineEdit *confirmEdit = nullptr;
};
