#pragma once
// State of the Duravo object, shared by its source files.

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

class DuravoPrivate
{
public:
    // Filled and read in the GUI thread only; entries are never evicted.
    QHash<QString, QPixmap> pixmapCache;
    // Resource files registered through loadRessource, in the order registered.
    QStringList loadedResources;
};
