#pragma once
// The common base of the system monitor's windows that show a navigation item (trace view and
// standard web view): the operations through which the plug-in and the navigation dock hand an
// instance its item's parameters and (re)load it. It declares no signals or slots, so the
// windows' meta-objects name GUIInstanceInterface as their base, which is how the plug-in host
// recognises a GUI instance.

#include "guiinstanceinterface.h"

#include <QString>
#include <QVariant>

class VigilorInstanceInterface : public GUIInstanceInterface
{
public:
    VigilorInstanceInterface() = default;
    ~VigilorInstanceInterface() override = default;

    virtual QString getInstanceName() = 0;
    // The navigation item's id; -1 when the instance has none.
    virtual int getItemId() = 0;
    virtual bool setParameters(QVariantHash parameters) = 0;
    virtual bool load() = 0;
    virtual void setFocus() = 0;
};
