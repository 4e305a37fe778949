/*
 * Writes an object-type catalogue to a folder, reads it into a static document of ZAVXml, and
 * builds object items for tests. loadCatalogue is meant to run before addObject, whose attribute
 * items are made by type. addObject keeps two trees in step: an object gets an element in the
 * document and an item in the model, each below the matching parent.
 */
#include "objectfixtures.h"

#include "testsupport.h"
#include "zavxml.h"

namespace ObjectFixtures {

namespace {

const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Label>
   <Groups>
    <General sortGroup="1">
     <Attribute name="Name" type="string" mandatory="1"/>
     <Attribute name="x" type="double" defaultValue="0"/>
     <Attribute name="y" type="double" defaultValue="0"/>
     <Attribute name="w" type="double" defaultValue="0"/>
     <Attribute name="h" type="double" defaultValue="0"/>
     <Attribute name="C" type="double" defaultValue="0"/>
     <Attribute name="T" type="string" description="Shown text"/>
     <Attribute name="Text" type="string"/>
     <Attribute name="layout" type="string"/>
     <Attribute name="Layout" type="string"/>
    </General>
    <Look sortGroup="2">
     <Attribute name="FC" type="color" defaultValue="black"/>
     <Attribute name="align" type="alignment" defaultValue="l#SEP#t"/>
     <Attribute name="visible" type="bool" defaultValue="1"/>
     <Attribute name="mode" type="string" values="One#=#1#SEP#Two#=#2"/>
     <Attribute name="fmtVariable" type="string"/>
    </Look>
   </Groups>
  </Label>
  <UnknownObject>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

} // namespace

bool loadCatalogue(QTemporaryDir &dir, const QByteArray &objectsXml)
{
    // The document is static and outlives a single test, so the catalogue of an earlier load is
    // dropped before the new one is read.
    ZAVXml::sDocObjectAttributes = QDomDocument();
    if (!ZavTest::writeFile(dir.filePath(QStringLiteral("objects.xml")), objectsXml.isEmpty() ? kCatalogue : objectsXml))
        return false;
    return !ZAVXml::readObjectAttributesFromFiles(dir.path()).isNull();
}

ZAVTreeObjectItem *addObject(ZAVTreeObjectModel &model, QDomDocument &doc, const QString &type,
                             const QList<QPair<QString, QString>> &attributes, ZAVTreeItem *parent)
{
    // The first object added to an empty document brings the Display element with it; later calls
    // find and reuse it.
    if (doc.documentElement().isNull())
        doc.appendChild(doc.createElement(QStringLiteral("Display")));
    ZAVTreeItem *under = parent ? parent : model.getRootItem();
    // A model root without an element stands for the document element, so top-level objects land
    // directly below Display.
    QDomElement parentElement = under->getDomElement().isNull() ? doc.documentElement() : under->getDomElement();
    QDomElement element = doc.createElement(type);
    for (const auto &a : attributes)
        element.setAttribute(a.first, a.second);
    parentElement.appendChild(element);
    auto *item = new ZAVTreeObjectItem(type);
    item->setDomElement(element);
    model.appendItem(item, under);
    ZAVTreeObjectModel::createAttributeItems(type, item, false);
    const QString name = element.attribute(QStringLiteral("Name"));
    if (!name.isEmpty()) {
        // The qualified call runs the base class setData and bypasses an override in the object
        // item. An object without a name skips both steps.
        item->ZAVTreeItem::setData(0, name, Qt::EditRole);
        item->setObjectName(name);
    }
    return item;
}

} // namespace ObjectFixtures
