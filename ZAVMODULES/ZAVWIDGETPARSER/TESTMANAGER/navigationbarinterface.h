#pragma once
// What the test manager's replay needs of a window's navigation bar: the direct-input line that
// shows the prepared step, and the Enter action that sends the display. The session's navigation
// tool bar implements it; the replay finds it among the window's tool bars.

#include "zavwidgetparser_export.h"

#include <QString>

class QAction;
class QWidget;

class ZAVWIDGETPARSER_EXPORT NavigationBarInterface
{
public:
    virtual ~NavigationBarInterface();

    virtual void setDirectLineText(const QString &text) = 0;
    virtual void setDirectLineReadOnly(bool readOnly) = 0;
    virtual void setEnterActionDisabled(bool disabled) = 0;
    virtual QAction *getEnterAction() const = 0;
    // The direct-input line as a widget (the focus goes there on the main menu).
    virtual QWidget *getDirectLineWidget() const = 0;
};
