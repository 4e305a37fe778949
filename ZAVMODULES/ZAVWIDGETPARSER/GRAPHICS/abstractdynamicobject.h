#pragma once
// What a widget of a dynamic display offers the dynamic panel: the widget whose actions go into
// the object's tool strip. Found with qobject_cast, so that the check holds across libraries.

#include <QtPlugin>

class QWidget;

class AbstractDynamicObject
{
public:
    virtual ~AbstractDynamicObject() = default;
    virtual QWidget *getActionWidget() = 0;
};

#define AbstractDynamicObject_iid "com.zav.AbstractDynamicObject"
Q_DECLARE_INTERFACE(AbstractDynamicObject, AbstractDynamicObject_iid)
