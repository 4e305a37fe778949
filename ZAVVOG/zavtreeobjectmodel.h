#pragma once
// The item model over one display description: object items per element, with their attribute
// items made from the object-type definitions (the process-wide catalogue that ZAVXml keeps).
// Each model has an identity of its own that its drag data carry, so that a drop can tell its own
// items from those of other models and processes.

#include "zavtreemodel.h"

#include <QDomElement>
#include <QMap>

class ZAVTreeAttributeItem;
class ZAVTreeObjectItem;
class ZAVTreeObjectModelPrivate;

class ZAVVOG_EXPORT ZAVTreeObjectModel : public ZAVTreeModel
{
    Q_OBJECT

public:
    using SubDisplayModes = QMap<QString, QMap<QString, ZAVTreeObjectItem *>>;

    explicit ZAVTreeObjectModel(QObject *parent = nullptr);
    ~ZAVTreeObjectModel() override;

    // Attribute items of an object from the definition of its type; false without a type name,
    // for an item of no object model, or without a bound element.
    static bool createAttributeItems(const QString &typeName, ZAVTreeObjectItem *item, bool initialValues);
    ZAVTreeAttributeItem *createAttributeItem(const QString &name, const QString &displayName,
                                              const QString &defaultText, const QString &description, bool nameDrop,
                                              bool valueDrop, ZAVTreeObjectItem *objectItem, const QDomElement &element,
                                              int dataType, uint attributeType, const QString &initValue,
                                              ZAVTreeItem *parentItem, const QString &predefinedText,
                                              const QMap<QString, QVariant> &predefinedItems, int itemNumber,
                                              const QHash<QString, QVariant> &properties);
    static ZAVTreeAttributeItem *findOrCreateGroupItem(const QString &name, ZAVTreeObjectItem *objectItem,
                                                       int sortNumber);
    static QDomElement findObjectTypeDefinition(ZAVTreeObjectItem *item, const QString &parentType);

    ZAVTreeObjectItem *getObjectRootItem() const;
    ZAVTreeObjectItem *findObjectItem(const QString &name) const;
    QHash<QString, ZAVTreeItem *> getObjectNameTable() const;
    SubDisplayModes getSubDisplayModes() const;
    QList<ZAVTreeAttributeItem *> getAssignmentItems() const;

    // The record-side item the display is linked to; its model, when it offers record fields,
    // gives attribute editors their valid fields. Null after construction.
    ZAVTreeItem *getRecordLink() const;
    void setRecordLink(ZAVTreeItem *item);
    // The fields for the mask (ZAVValidFieldSource); empty without a linked record model.
    QHash<QString, QStringList> getValidFields(int mask) const;

    // The live model with that identity in this process; null for any other.
    static ZAVTreeObjectModel *findModel(const QUuid &uuid);
    // The object item of this model at that address, only when one is alive here.
    ZAVTreeObjectItem *findLiveObjectItem(quintptr address) const;

signals:
    void signalSelectItems(QModelIndex index);
    void signalChangesToSubDisplay(ZAVTreeObjectModel::SubDisplayModes modes);

public slots:
    void slotAddNewAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options);
    void slotRemoveAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options);

protected:
    SubDisplayModes &subDisplayModes();

private:
    const std::unique_ptr<ZAVTreeObjectModelPrivate> d;
};
