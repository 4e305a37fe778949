#include "tlsmanagementdialog.h"

#include "trafolenhooks.h"
#include "waypoint.h"

#include <QMessageBox>

TLSManagementDialog::TLSManagementDialog(QWidget *parent)
    : QDialog(parent)
{
}

TLSManagementDialog::~TLSManagementDialog() = default;

void TLSManagementDialog::showCritical(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, tr("KRT2053"), text, QMessageBox::Ok, this);
    TrafolenHooks::runBox(box);
}

void TLSManagementDialog::addWaypoint(QPoint point)
{
    mCalls << QStringLiteral("addWaypoint:%1,%2").arg(point.x()).arg(point.y());
}

void TLSManagementDialog::editWaypoint()
{
    mCalls << QStringLiteral("editWaypoint");
}

void TLSManagementDialog::delWaypoint()
{
    mCalls << QStringLiteral("delWaypoint");
}

void TLSManagementDialog::addRoute(QList<Waypoint *> points)
{
    QStringList keys;
    for (Waypoint *point : points)
        keys << point->key();
    mCalls << QStringLiteral("addRoute:") + keys.join(QLatin1Char(','));
}

void TLSManagementDialog::editRoute()
{
    mCalls << QStringLiteral("editRoute");
}

void TLSManagementDialog::delRoute()
{
    mCalls << QStringLiteral("delRoute");
}
