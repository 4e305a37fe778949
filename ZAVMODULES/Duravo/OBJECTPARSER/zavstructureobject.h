#pragma once
// Mix-in of the layout elements of a screen (grids, boxes, splitters, raster layouts). The object
// parser tells the layouts of a parent about every child element created inside the widget they
// lay out, so that each layout places the child by the child's attributes.

#include "duravo_export.h"

#include <QString>

#include <memory>

class ObjectSettings;
class QObject;
class QPainter;
class QWidget;
class QXmlAttributes;
class ZAVStructureObjectPrivate;

class DURAVO_EXPORT ZAVStructureObject
{
public:
    ZAVStructureObject();
    ZAVStructureObject(const ZAVStructureObject &other);
    ZAVStructureObject &operator=(const ZAVStructureObject &other);
    // Virtual so that a layout deleted through this base is torn down completely.
    virtual ~ZAVStructureObject();

    // A child object was created inside the laid-out widget; nodeName is its local name.
    virtual void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId, QObject *child);
    // Draws the layout's raster with the painter (layout editing).
    virtual void paintGrid(QPainter *painter);

    QString getFullscreen() const;

protected:
    // Set by the layout subclasses in their constructors.
    void setLayoutWidget(QWidget *widget);
    QWidget *getLayoutWidget() const;
    void setFullscreen(const QString &fullscreen);

private:
    std::unique_ptr<ZAVStructureObjectPrivate> d;
};
