/*
 * Holds a layout's state, the guarded widget and the fullscreen text, in a private object that
 * each layout owns for itself. The hooks for child elements and grid painting do nothing unless a
 * subclass overrides them.
 */
#include "zavstructureobject.h"

#include <QPointer>
#include <QWidget>

class ZAVStructureObjectPrivate
{
public:
    // Guarded: a layout may outlive the widget it was made for while a display is torn down.
    QPointer<QWidget> widget;
    QString fullscreen;
};

ZAVStructureObject::ZAVStructureObject() : d(new ZAVStructureObjectPrivate) {}

// Copies the private object: both layouts refer to the same widget, but later setter calls change
// only one of them.
ZAVStructureObject::ZAVStructureObject(const ZAVStructureObject &other)
    : d(new ZAVStructureObjectPrivate(*other.d))
{
}

ZAVStructureObject &ZAVStructureObject::operator=(const ZAVStructureObject &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

ZAVStructureObject::~ZAVStructureObject() = default;

void ZAVStructureObject::analyzeChildObject(const QString &, const QXmlAttributes &, ObjectSettings *,
                                            const QString &, QObject *)
{
}

void ZAVStructureObject::paintGrid(QPainter *) {}

QString ZAVStructureObject::getFullscreen() const
{
    return d->fullscreen;
}

void ZAVStructureObject::setLayoutWidget(QWidget *widget)
{
    d->widget = widget;
}

QWidget *ZAVStructureObject::getLayoutWidget() const
{
    // Null once the widget has been destroyed, or when none was set.
    return d->widget;
}

void ZAVStructureObject::setFullscreen(const QString &fullscreen)
{
    d->fullscreen = fullscreen;
}
