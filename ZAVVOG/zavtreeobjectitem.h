#pragma once
// The tree item of one element of a screen description: a screen object ("Label", "ComboBox",
// "SubDisplay", ...), a structural element ("ValueEntries", "VE", "TR") or the tree's root. The
// object's attributes are attribute items among its children; the properties below are views
// onto them. Column 0, the name attribute and the object name are kept equal.

#include "zavtreeitem.h"

#include <QStringList>
#include <QVector>

class ZAVTreeAttributeItem;

class ZAVTreeObjectItemPrivate;

class ZAVVOG_EXPORT ZAVTreeObjectItem : public ZAVTreeItem
{
    Q_OBJECT
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(int col READ col WRITE setCol)
    Q_PROPERTY(QString itemName READ itemName WRITE setItemName)
    Q_PROPERTY(QString itemText READ itemText WRITE setItemText)
    Q_PROPERTY(QString layoutType READ layoutType WRITE setLayoutType)

public:
    explicit ZAVTreeObjectItem(const QString &typeName, QObject *parent = nullptr);
    ~ZAVTreeObjectItem() override;

    QVariant data(int column, int role) const override;
    bool setData(int column, const QVariant &value, int role) override;
    QMimeData *mimeData() override;
    // Places the child's element among this object's child elements in the order of the child
    // items (unless the options leave the document alone), then inserts the item; a child
    // without an element is refused.
    bool insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options) override;
    QString getTypeName() const override;
    QString getName() const override;

    void setTypeName(const QString &typeName);
    bool isSubObject() const;
    void setSubObjectMark(bool mark);
    QStringList getDropOnObjects() const;
    void setDropOnObjects(QStringList types);

    double x() const;
    void setX(double x);
    double y() const;
    void setY(double y);
    int col() const;
    void setCol(int col);
    QString itemName() const;
    void setItemName(const QString &name);
    QString itemText() const;
    void setItemText(const QString &text);
    QString layoutType() const;
    void setLayoutType(const QString &layout);

    QVariant attributeValueByType(uint mask) const;

    // Replaces the text ids ("#tr#" and a number) in the text by the object's texts in the model's
    // language; value entries and text entries ask the choice object they belong to. Each id is
    // replaced at most once per call, so a text that names its own id, or texts that name each
    // other, still end.
    void translateTextIds(QString &text) const;
    // The attribute items whose value mentions the text id (a plain substring test: for 1 also
    // those with 12); for a text entry those of the object it belongs to.
    QList<ZAVTreeAttributeItem *> findTextReferences(int id) const;
    // Every text id the attribute values use, value entries' ids first; repeated ids repeat.
    QList<int> collectTextIds() const;
    // Drops the object's text entries ("TR" children) that no attribute value of the object or
    // of its value entries refers to any more, one undoable removal per entry; a value entry
    // works on its choice object.
    virtual void removeUnreferencedTranslations();
    // The one factory of object items: makes the item for an element by its type name (icon,
    // sub-objects of composite elements, table cells in their sections), inserts it below the
    // parent through the model and gives it its attribute items. Null for elements that make no
    // item of their own ("Text", "DDE" become attribute items of the parent; an unlisted element
    // without a name).
    static ZAVTreeObjectItem *createTypeItem(const QString &typeName, QDomElement element, ZAVTreeItem *parent,
                                             ZAVTreeModel *model, bool initialValues, int row,
                                             ZAVTreeModelTypes::ActionOptions options);
    // The item of an element (one XSL wrapper skipped), named, with the items of its descendants.
    static ZAVTreeObjectItem *createFromElement(QDomElement element, ZAVTreeModel *model, ZAVTreeItem *parent, int row,
                                                ZAVTreeModelTypes::ActionOptions options);
    // Items for the descendants of the element below the item; descendants of an element without
    // an item of its own go to the nearest item above.
    static void createSubObjects(const QDomElement &element, ZAVTreeObjectItem *item, ZAVTreeModel *model);
    // A detached copy of the object bound to a copy of its element (deep: with sub-elements and
    // their items); the display's document is unchanged afterwards. The caller owns the copy.
    virtual ZAVTreeObjectItem *duplicate(bool deep);
    // Drop targets and tools of the item's type from the process-wide catalogue.
    void loadObjectRules();
    // The attribute names of a type and of the types it inherits from (catalogue order not kept;
    // callers test membership). A type that comes back to itself is expanded once.
    static QStringList loadObjectAttributes(const QString &typeName);
    // Strips from the element the attributes, conditional attributes and value entries (with
    // their texts) its tag does not allow; a tag the catalogue does not know keeps everything.
    static QDomNode cleanElementForType(QDomNode element);
    // The object items among the start item's children; unless directOnly, followed breadth-first
    // by the object items below them.
    static QList<ZAVTreeObjectItem *> collectChildObjects(ZAVTreeItem *start, bool directOnly);
    // The attribute rows of the object, each followed by the rows below it; child objects and
    // what lies below them are left out.
    QList<ZAVTreeAttributeItem *> getAttributeItems() const;
    // Those whose flags hold every bit of the mask; empty for mask 0 or an item that is no object.
    static QList<ZAVTreeAttributeItem *> getAttributeItemsByType(ZAVTreeItem *item, uint mask);
    // Cuts every connection of the assignment signals of the attribute items in the subtree.
    static void disconnectAssignmentSignals(ZAVTreeItem *item);
    // The first direct child object whose attribute with the flags shows the value.
    static ZAVTreeObjectItem *findChildObjectByAttribute(ZAVTreeItem *item, uint mask, const QVariant &value);

    // The object's attribute rows in breadth-first order and the first row of each key, kept
    // until any tree changes its structure or keys.
    const QVector<ZAVTreeAttributeItem *> &orderedAttributes() const;
    ZAVTreeAttributeItem *attributeByKey(const QString &key) const;
    // The first attribute in tree order whose type holds every bit of mask (mask 0: the first
    // without any), null when there is none; kept until the next change of any tree.
    ZAVTreeAttributeItem *attributeByFlags(uint mask) const;
    // Removes the attribute rows (the element keeps its values) and has the model make them again.
    void reloadAttributes();
    // Gives the object another type in place: the element's tag, the type name and the alias
    // become the new name; the attribute rows the new type does not define go (with their values
    // in the element), those it adds come. The object keeps its name. False for an empty name or
    // when the new type's attribute rows cannot be made.
    bool changeType(const QString &typeName);

    // Writes a dropped record variable (the record field's drag entries) into the object's
    // attributes through the model: a display-attribute variable, an indicator, the attribute the
    // drop names, or a field with its length, decimals and field type. One undo step; false when
    // nothing changed or the variable is no field reference.
    bool assignRecordVariable(const QHash<QString, QString> &variable);
    // Rewrites a combo box element for a check box (values of the first and last entry, the field
    // reference) or a check box for a combo box (two value entries); other pairs stay as they
    // are. The tag is not renamed.
    static QDomElement convertChoiceElement(QDomElement element, const QString &newType);
    // Sizes in raster cells, written through the model: a combo box to its longest text, a radio
    // group to its texts and entries by its layout, a numeric spin box to its value and texts, a
    // field to its length and marks. Unless xSmaller, the first two only grow.
    void adjustWidthToValues(bool xSmaller);
    void adjustSizeToLayout(bool xSmaller);
    void adjustSpinBoxWidth();
    void adjustFieldSize();

    // The object item that drag data names: only an object item that is alive in the model that
    // wrote the data (its "UUID"); anything else - another process, a closed model, a deleted
    // item, garbage - gives null.
    static ZAVTreeObjectItem *fromMimeData(const QMimeData *mime);

public slots:
    void slotAdjustObjectSize(bool xSmaller);
    void slotAdjustObjectSize();

private:
    QString composedName() const;
    bool textEntryId(int &id) const;

    const std::unique_ptr<ZAVTreeObjectItemPrivate> d;
};
