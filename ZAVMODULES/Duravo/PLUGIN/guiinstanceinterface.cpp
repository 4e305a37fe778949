/*
 * Supplies the answers a GUI instance gives when its class overrides nothing, so a plug-in
 * implements just the calls it needs.
 */
#include "guiinstanceinterface.h"

#include "widgetstorage.h"

#include <QCoreApplication>
#include <QMessageBox>

GUIInstanceInterface::GUIInstanceInterface()
{
    // A queued connection finds argument types by name, so this string must match the qualified
    // spelling used in the slot's signature.
    qRegisterMetaType<GUIInstanceInterface::CloseFlags>("GUIInstanceInterface::CloseFlags");
}

GUIInstanceInterface::~GUIInstanceInterface() = default;

QStringList GUIInstanceInterface::getSessionInfoList()
{
    return QStringList();
}

int GUIInstanceInterface::getExitCode()
{
    return 1002;
}

bool GUIInstanceInterface::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    return false;
}

void GUIInstanceInterface::startHelp(WidgetStorage *widgetStorage)
{
    // Without a storage the message box simply has no parent window.
    QWidget *parent = widgetStorage ? widgetStorage->getWidget() : nullptr;
    QMessageBox::information(parent, QCoreApplication::translate("GUIInstanceInterface", "Information"),
                             QCoreApplication::translate("GUIInstanceInterface", "No help available"),
                             QMessageBox::Ok);
}
