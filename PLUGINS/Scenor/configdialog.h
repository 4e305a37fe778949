#pragma once
// The plug-in's settings dialog. This form holds the plug-in settings it was made with and
// runs as a dialog; the settings pages come with the settings dialog itself.

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigDialog(QHash<QString, QVariant> settings, QWidget *parent);
    ~ConfigDialog() override;

    // Shows the dialog for the settings group without blocking.
    void openConfig(const QString &group);
    // Runs the dialog modally for the settings group; the dialog's result.
    int execConfig(const QString &group);
    QString getGroup() const;

signals:
    void signalUpdateStyle();
    void signalFunctionIconRessourceChanged();
    void signalSettingsSaved();

private:
    QHash<QString, QVariant> mSettings;
    QString mGroup;
};
