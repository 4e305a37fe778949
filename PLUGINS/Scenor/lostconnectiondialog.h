#pragma once
// The notice laid over a session window while the host connection is re-established: icon,
// title, message, a further line and an endless busy bar, no buttons. It blocks its window; the
// user may close it only after the settings-password check.

#include <QDialog>
#include <QHash>
#include <QVariant>

#include <memory>

class LostConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    LostConnectionDialog(const QString &title, const QString &iconName, QWidget *parent);
    ~LostConnectionDialog() override;

    // Values of QMessageBox::Icon.
    void setIcon(int kind);
    int getIcon() const;
    // Whether the dialog may close: no settings password configured, or the user typed it.
    static bool checkSettingsPassword();
    // The same check against the given start parameters.
    static bool checkSettingsPassword(const QHash<QString, QVariant> &settings);

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    class Private;
    const std::unique_ptr<Private> d;
};
