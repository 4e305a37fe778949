#pragma once
// One cell of a host table or tree: a QTreeWidgetItem of type ZAVDataItemRoles::ZAVDataItemType
// whose roles (zavdataitemroles.h) carry what the host sent for it. Before a table or tree view
// takes the attributes of its "ITEMS" element as the defaults of its cells, it passes them
// through filterItemAttributes, which keeps the names a cell understands (long and short forms)
// and drops the rest without a word. The name sets are built once when the library is loaded and
// never change.

#include "zavwidgetparser_export.h"

#include "zavdataitemroles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QTreeWidgetItem>

class QXmlAttributes;

class ZAVWIDGETPARSER_EXPORT ZAVDataItem : public QTreeWidgetItem
{
public:
    explicit ZAVDataItem(int type = ZAVDataItemRoles::ZAVDataItemType);
    ~ZAVDataItem() override;

    // Chooses the name set by elementName ("Action", "Arg", "VE", otherwise the item set), walks
    // the attributes in order and stores local name -> value for every member (a later attribute
    // of the same name replaces the earlier value). Other attributes are dropped.
    static void filterItemAttributes(const QXmlAttributes &attributes, QHash<QString, QString> &target,
                                     const QString &elementName);
    // The set filterItemAttributes consults for elementName.
    static const QSet<QString> &attributeSetFor(const QString &elementName);

    // Every attribute name an item of a table or tree accepts (72 names).
    static const QSet<QString> staticAttributeSets;
    // "Action" elements: "trigger", "op".
    static const QSet<QString> staticActionAttributeSet;
    // "Arg" elements: "value", "Name".
    static const QSet<QString> staticArgAttributeSet;
    // "VE" (value entry) elements: "value".
    static const QSet<QString> staticValueEntryAttributeSet;
};
