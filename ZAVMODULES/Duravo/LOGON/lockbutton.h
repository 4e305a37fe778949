#pragma once
// A tool action that locks and unlocks something of its owner. The lock state lives in the
// owner's settings ("Lock/Status"); unlocking can be protected by a password
// ("Lock/PasswordProtection", "Lock/Password"), which its menu switches on and off and changes.
// Every slot reads the state from the settings and writes it back at once, so two buttons on one
// settings object agree.

#include "duravo_export.h"

#include <QAction>

#include <memory>

class QMenu;
class ZAVConfig;

class DURAVO_EXPORT LockButton : public QAction
{
    Q_OBJECT

public:
    LockButton(QObject *parent, ZAVConfig *config);
    ~LockButton() override;

signals:
    void lockStatusChange();

public slots:
    void slotChangePassword();
    void slotChangePasswordProtection();

private slots:
    void slotTriggered();

private:
    bool checkPasswordDialog();
    bool checkPasswordHash(const QString &password);
    QByteArray getCryptoHash(const QString &password);
    void updateIcon();

    ZAVConfig *config;
    std::unique_ptr<QMenu> mMenu; // created without a parent, so the action owns it
    QAction *mProtectionAction;
    QAction *mChangePasswordAction;
};
