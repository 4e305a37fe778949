#pragma once
// One update order between the start centre and the update process: the component it concerns,
// its state and the start centre's local properties ("ProfileId", "PluginId", "PluginName").

#include <QHash>
#include <QString>
#include <QVariant>

class UPDOrder
{
public:
    UPDOrder();
    UPDOrder(const QString &componentName, const QString &currentVersion, const QString &displayName,
             const QString &componentPath);

    int orderType = 99;
    QString componentName;
    QString platform;
    QString displayName;
    QString currentVersion;
    QString componentPath;
    QString connection;
    // 7 updated, 9 failed, 10 stopped; see the update process for the others.
    int state = 0;
    int orderId = 0;
    QHash<QString, QVariant> properties;
};
