#pragma once
// The item model over one display description: object items per element, with their attribute
// items made from the object-type definitions (the process-wide catalogue that ZAVXml keeps).
// The dynamic display creates one per composed display, builds it with buildFromElement and
// finds objects with findObjectItem; a designer view edits the display through it. Each model
// has an identity of its own that its drag data carry, so that a drop can tell its own items
// from those of other models and processes.
//
// The signals and slots keep a fixed order in the meta-object: the record model of a display and
// the designer connect to them.

#include "assignmentstring.h"
#include "zavtreemodel.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QMultiHash>
#include <QSet>
#include <QStringList>

class QMimeData;
class QPixmap;
class QTimer;
class ZAVTreeAttributeItem;
class ZAVTreeObjectItem;
class ZAVTreeRecordItem;
class ZAVTreePrompt;
class ZAVTreeObjectModelPrivate;

class ZAVVOG_EXPORT ZAVTreeObjectModel : public ZAVTreeModel
{
    Q_OBJECT

public:
    using SubDisplayModes = QMap<QString, QMap<QString, ZAVTreeObjectItem *>>;

    explicit ZAVTreeObjectModel(QObject *parent = nullptr);
    ~ZAVTreeObjectModel() override;

    // Building and lookup.
    // Builds the object of the element (one XSL wrapper looked through) below the parent and
    // records it as the sub-display of its name in the element's terminal mode; the built item
    // becomes the display root. A name already built for that mode builds nothing.
    void buildFromElement(ZAVTreeItem *parent, const QDomElement &element);
    // The terminal mode an element of the display stands for: "MDE", "MFS" or "ONT" when the
    // "test" of its parent element names one (in that order), otherwise "Default".
    static QString elementMode(const QDomElement &element);
    ZAVTreeObjectItem *findObjectItem(const QString &name) const;
    QModelIndex indexOfObjectItem(const QString &name) const;
    ZAVTreeObjectItem *modeObjectItem(const QString &subDisplayName, const QString &mode) const;
    // The drag data of the item of the first valid index; null when there is none.
    QMimeData *itemMimeData(const QModelIndexList &indexes) const;
    // The control-format branches of the display's "fileXSLtoTC" (its "/DataOut" template) as
    // items below the root, each with its sub-display or its modes; then the mode map again.
    // Building twice makes no second item for a branch already shown.
    void buildControlFormats(const QDomDocument &document);
    void buildControlFormat(const QDomElement &branch);
    // Rebuilds the map of sub-displays and their modes from the control formats below the root
    // (a sub-display directly, or the branches of its mode choice) and announces it.
    void updateSubDisplayModes();
    // Renames the sub-display's entry "DataIn" in the display's "fileXSLfromTC" stylesheet.
    void renameDataInEntry(const QString &oldName, const QString &newName);
    // Empties the mode map after cutting the assignment signals of the items it names.
    void clearSubDisplayModes();
    // After an insertion: puts a conditional attribute that undo or redo brings back into its XSL
    // place, refreshes the modes when a sub-display or mode comes in, and has views select an
    // object that undo or redo brought back. Never refuses.
    bool afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options) override;
    // Keep derived state in step with every edit, whether it comes from a drop, a dialog, the
    // designer or undo: the rename of a sub-display, the assignment clean-up, the loop of a text
    // box over a subfile, conditional branches and modes leaving the stylesheet. Never refuse.
    bool afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options) override;
    bool beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                       ActionOptions options) override;
    bool afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role, ActionOptions options) override;
    // "{$FMT01-FIELD}" reads "FMT01: FIELD"; empty for an empty text.
    static QString assignmentDisplayText(const QString &text);

    // Replaces the object by one of the new type built from a copy of its element (attributes the
    // new type does not define dropped), at the same row and element place; one undo step. False
    // for an empty type or one for which no object with a definition can be made: then nothing
    // changes.
    bool changeObjectType(ZAVTreeItem *item, const QString &typeName);
    // One "Intersection" object below the root whose rows stand for the attributes the selected
    // objects share; rows some objects lack, and the naming row, are marked expert level 2. It
    // replaces the previous one and never enters the display document. Invalid for fewer than
    // two objects or an entry that is no object.
    QModelIndex createIntersectionItem(const QModelIndexList &indexes);

    // Translation entries of text attributes: a phrase dropped onto a text attribute becomes a
    // "TR" entry of the object that owns the attribute (for attributes of value entries the object
    // holding them), and the attribute refers to it as "#tr#" and the entry's number.
    // The object that keeps the attribute's entries; null when no object is above it.
    static ZAVTreeObjectItem *ownerObjectItem(ZAVTreeAttributeItem *attribute);
    // Lets the owning object fit its size to its texts again.
    static void adjustOwnerSize(ZAVTreeAttributeItem *attribute);
    // Language -> text of the phrase in the drag data; empty when the attribute has no owner.
    QHash<QString, QString> translationsFromMime(ZAVTreeAttributeItem *attribute, const QMimeData *mime) const;
    // Widens the owner of a text attribute whose set width is below the phrase's "BaseSize";
    // false only when there is no owner.
    bool adaptSizeToText(ZAVTreeAttributeItem *attribute, const QMimeData *mime);
    // Makes the attribute refer to a new entry with the smallest free number (entries no longer
    // referred to go first), with one text per language and one argument per "&n" mark. Edits go
    // through the model, so an open macro takes them. A multi-attribute row translates each
    // attribute it stands for and answers false when any of them fails.
    bool applyTranslation(ZAVTreeAttributeItem *attribute, const QMimeData *mime,
                          const QHash<QString, QString> &translations);

    // Names of objects: the display root's name (even an empty one) and every non-empty name of
    // an object below it that is not part of another object's own structure.
    QHash<QString, ZAVTreeItem *> usedObjectNames() const;
    // A name no object of the display uses: the base (without three final digits; "Dummy" when
    // empty) with a counter of three or more digits, the lowest free one.
    QString uniqueObjectName(const QString &baseName) const;

    // Attribute items from the object-type definitions.
    // Attribute items of an object from the definition of its type; false without a type name,
    // for an item of no object model, without a bound element or without a definition.
    static bool createAttributeItems(const QString &typeName, ZAVTreeItem *objectItem, bool initialValues);
    // One attribute item appended below the parent item and bound to the element; conditional
    // lets its name column take drops, assignable its value column.
    ZAVTreeAttributeItem *createAttributeItem(const QString &name, const QString &displayName,
                                              const QString &defaultText, const QString &description, bool conditional,
                                              bool assignable, ZAVTreeObjectItem *objectItem, const QDomElement &element,
                                              int dataType, uint attributeFlags, const QString &initValue,
                                              ZAVTreeItem *parentItem, const QString &valuesText,
                                              const QMap<QString, QVariant> &valueList, int sortNumber,
                                              const QHash<QString, QVariant> &properties);
    // A conditional value of the attribute under the condition: an "xsl:attribute" in the
    // "xsl:when" of that "test" (made where missing) and its branch item below the attribute.
    // The document is edited directly; no undo step.
    ZAVTreeAttributeItem *addConditionalValue(ZAVTreeAttributeItem *attribute, const QString &condition);
    // A branch item copied from the attribute, appended below it and bound to the element.
    static ZAVTreeAttributeItem *createBranchItem(ZAVTreeAttributeItem *source, int addedFlags,
                                                  const QDomElement &element, bool takeOverValue);
    // The "Condition" group of the condition below the parent (the last one when there are
    // several), made when missing; null for a null parent.
    static ZAVTreeAttributeItem *findOrCreateConditionGroup(const QString &condition, ZAVTreeItem *parent);
    static ZAVTreeAttributeItem *findOrCreateGroupItem(const QString &name, ZAVTreeItem *objectItem,
                                                       int sortNumber);
    // Removes the attribute items whose names the definition of the object's (new) type does not
    // list, and the groups left empty; false when the object has no definition.
    static bool removeUndefinedAttributes(ZAVTreeObjectItem *objectItem);
    // The definition that applies to the object: the first variant of its type whose
    // "dropOnObjects" names the parent type (that of the parent object when empty), a variant
    // without that list, or "UnknownObject". Null without a catalogue or type name.
    static QDomElement findObjectTypeDefinition(ZAVTreeObjectItem *item, const QString &parentType);
    // Type code of a definition's "type" keyword; 0 for any other word.
    static int typeCodeFromKeyword(const QString &keyword);
    // Attribute flags a definition gives an attribute of that name on an object of that type.
    static uint attributeFlagsFor(const QDomElement &definition, const QString &objectTypeName);

    // Drag and drop, copy and paste. Drags carry the key/value text of the dragged row under the
    // class name of its item; a drop goes to the handler of the first format it carries (copied
    // object lists, conditions, record fields, catalogue entries, object rows, phrases). Handlers
    // that change several things group them into one undo step and undo it when they fail half-way.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // followUp: a second drag data that only the catalogue drop uses (its entries join the new
    // object's parameters, its phrase or record field is dropped onto the new object).
    bool dispatchDrop(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                      const QMimeData *followUp);
    bool pasteObjects(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                      const QMimeData *followUp);
    bool dropObjectItem(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                        const QMimeData *followUp);
    bool dropCatalogItem(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                         const QMimeData *followUp);
    bool dropCondition(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                       const QMimeData *followUp);
    bool dropRecordVariable(const QMimeData *data, Qt::DropAction action, int row, int column,
                            const QModelIndex &parent, const QMimeData *followUp, ActionOptions options);
    bool dropTranslation(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent,
                         const QMimeData *followUp);
    // The objects (column-0 indexes) whose attributes use the format variable, once per using
    // attribute; empty for an empty text.
    QModelIndexList indexesOfVariable(const QString &variable) const;

    // Assignments of format variables ("{$FMT01-FIELD}").
    // The variables the attribute refers to: those a conditional branch names in its condition,
    // then in its value ("$FMT..." marks), then the whole value of an assigned item.
    static QStringList assignmentVariables(ZAVTreeAttributeItem *item);
    // Every variable of the index once, in the order first indexed.
    QStringList assignedVariables() const;
    // Attribute items listed with the variable, once per entry.
    QList<ZAVTreeAttributeItem *> assignmentItemsOf(const QString &variable) const;

    // The questions and the clean-up dialog go through this prompt (not owned); Qt's message
    // boxes unless one is set.
    ZAVTreePrompt *getPrompt() const;
    void setPrompt(ZAVTreePrompt *prompt);

    // State.
    ZAVTreeObjectItem *getObjectRootItem() const;
    AuthorityStates getAuthorityStates() const;
    SubDisplayModes getSubDisplayModes() const;
    QHash<QString, ZAVTreeItem *> getObjectNameTable() const;
    // Whether an object of the display carries the name (the names of getObjectNameTable; while
    // a drop or paste names its objects, the names that drop keeps free).
    bool isObjectNameInUse(const QString &name) const;
    QList<ZAVTreeAttributeItem *> getAssignmentItems() const;
    QStringList getUnassignedVariables() const;
    QList<AssignmentString> getPendingFieldRemovals() const;
    ZAVTreeObjectItem *getIntersectionItem() const;
    // The two single-shot clean-up timers (the second serves edits that are part of a removal).
    QTimer *cleanUpTimer(bool partOfRemoval) const;

    // The record-side item the display is linked to; its model, when it offers record fields,
    // gives attribute editors their valid fields. Null after construction; only the owner of the
    // models (and tests) set it.
    ZAVTreeItem *getRecordLink() const;
    void setRecordLink(ZAVTreeItem *item);
    // The fields for the mask (ZAVValidFieldSource); empty without a linked record model.
    QHash<QString, QStringList> getValidFields(int mask) const;

    // The live model with that identity in this process; null for any other.
    static ZAVTreeObjectModel *findModel(const QUuid &uuid);
    // The object item of this model at that address, only when one is alive here.
    ZAVTreeObjectItem *findLiveObjectItem(quintptr address) const;

signals:
    void signalAssignmentChanged(QString variable, Qt::GlobalColor colour);
    void signalDeleteField(QStringList fields);
    void signalCreateFieldAndAssign(ZAVTreeObjectItem *item, QHash<QString, QString> parameters, bool &removeAgain);
    void signalAssingFormatToObject(QDomElement element, QString formatName);
    void signalAssingFormatToObject(QDomElement element);
    // recordType carries ZAVTreeRecordItem's record-type flags.
    void signalAddValueToFormat(ZAVTreeItem **item, int recordType, QHash<QString, QString> values,
                                QString formatName);
    void signalChangesToSubDisplay(QMap<QString, QMap<QString, ZAVTreeObjectItem *>> modes);
    void signalRenameSubdisplay(QString oldName, QString newName);
    void signalSelectItems(QModelIndex index);
    void signalCreateFormat(QDomDocument document);

public slots:
    void slotRemoveAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options);
    void slotAddNewAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options);
    void slotRecordDataChanged(QString oldVariable, ZAVTreeRecordItem *recordItem, bool rename,
                               ZAVTreeModel::ActionOptions options);
    void slotRecordValueAboutToBeRemoved(QString format, QString field, QString variable, bool &cancel,
                                         ZAVTreeModel::ActionOptions options);
    void slotRecordValueRemoved(bool removed);
    void slotUpdateFormatColor();
    void slotCreateSubdisplayObjectItem(QString subDisplayName, QString formatName, QString mode);
    void slotAddCTLObjectItem(ZAVTreeItem *formatItem);
    void slotRenameSubdisplay(QString oldName, QString newName);
    void slotAddModus(QString mode);
    void slotRemoveModus(QString mode);
    void slotCleanUpAssignments();
    void slotUsedAssignments(QString variable, int &count);
    void slotSetObjectItemName(QModelIndex index);
    void slotReceivedNewAuthorityState(ZAVTreeModel::AuthorityStates states);

protected:
    SubDisplayModes &subDisplayModes();
    // The loop of a text box whose text shows a field of a subfile format, one line per record.
    void updateTextBoxLoop(ZAVTreeObjectItem *textBox, const QVariant &value);
    // A row decoration by image name, looked up once per model (of the item).
    static QPixmap rowImage(ZAVTreeItem *item, const QString &name);
    // The same as a variant that rows share.
    static QVariant rowImageValue(ZAVTreeItem *item, const QString &name);

private:
    // While a drop names many objects it answers the name questions from its own set: walking
    // the tree once per new object made a drop of n objects cost n times the display.
    void setDropNames(const QSet<QString> *names);

    const std::unique_ptr<ZAVTreeObjectModelPrivate> d;
};
