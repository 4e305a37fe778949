#include "configdialog.h"

ConfigDialog::ConfigDialog(QHash<QString, QVariant> settings, QWidget *parent)
    : QDialog(parent)
    , mSettings(std::move(settings))
{
    setObjectName(QStringLiteral("ConfigDialog"));
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::openConfig(const QString &group)
{
    mGroup = group;
    show();
}

int ConfigDialog::execConfig(const QString &group)
{
    mGroup = group;
    return exec();
}

QString ConfigDialog::getGroup() const
{
    return mGroup;
}
