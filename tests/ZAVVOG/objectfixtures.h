#pragma once
// A small object-type catalogue and display for the tests of object and attribute items: the
// catalogue is read the way the session reads it, from a folder of its own.

#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"

#include <QDomDocument>
#include <QTemporaryDir>

namespace ObjectFixtures {

// Makes the process-wide catalogue from the given "objects.xml" text (the default one when empty).
bool loadCatalogue(QTemporaryDir &dir, const QByteArray &objectsXml = QByteArray());

// An object item of the type bound to a new element of the document (attributes as given),
// appended below the parent (the model's root when null), with its attribute items.
ZAVTreeObjectItem *addObject(ZAVTreeObjectModel &model, QDomDocument &doc, const QString &type,
                             const QList<QPair<QString, QString>> &attributes, ZAVTreeItem *parent = nullptr);

} // namespace ObjectFixtures
