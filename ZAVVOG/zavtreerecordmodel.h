#pragma once
// The item model of the record formats of one display: its sub-displays, their formats (plain,
// subfile and subfile control) and each format's fields, indicators, display attributes and
// subfile functions, as record items (ZAVTreeRecordItem) bound to the record section of the
// display description. The designer creates one next to the display's object model
// (ZAVTreeObjectModel), binds the root item to the record root of the description, and connects
// the two models: the record model's signals to the object model's slots of the same argument
// lists and back (connectObjectModel). Messages to the user go through the
// model's prompt (ZAVTreePrompt).

#include "zavtreerecorditem.h"
#include "zavtreereferencemodel.h"
#include "zavvalidfieldsource.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPair>

#include <QMap>
#include <QModelIndexList>
#include <QStringList>

#include <memory>

class QTimer;
class ZAVTreeObjectModel;
class ZAVTreePrompt;
class ZAVTreeRecordModelPrivate;

class ZAVVOG_EXPORT ZAVTreeRecordModel : public ZAVTreeReferenceModel, public ZAVValidFieldSource
{
    Q_OBJECT

public:
    using RecordType = ZAVTreeRecordItem::RecordType;

    // What getFormatFieldNames lists: the formats (any of the first four selects) and their
    // output values or output indicators.
    enum FieldListFlag {
        AllFormats = 0x01,
        ControlFormats = 0x02,
        NonSubfileFormats = 0x04,
        SubfileFormats = 0x08,
        OutputFields = 0x10,
        OutputIndicators = 0x20
    };
    Q_DECLARE_FLAGS(FieldListFilter, FieldListFlag)

    explicit ZAVTreeRecordModel(QObject *parent = nullptr);
    ~ZAVTreeRecordModel() override;

    // The root item, which carries the column headers and is bound to the record root.
    ZAVTreeRecordItem *getRecordRootItem() const;

    // Lookups. Names are ZAVTreeItem::getName (the element's "Name", else the name column).
    static QList<ZAVTreeRecordItem *> filterRecordChildren(ZAVTreeItem *parent, RecordType mask);
    static QStringList getRecordNames(ZAVTreeItem *parent);
    QStringList getSubDisplayNames() const;
    QList<ZAVTreeRecordItem *> getSubDisplayItems() const;
    ZAVTreeRecordItem *findSubDisplayItem(const QString &name) const;
    ZAVTreeItem *findRecordItem(const QString &name) const;
    static ZAVTreeItem *findFormatInSubDisplay(const QString &name, ZAVTreeRecordItem *subDisplay);
    // Case-insensitive.
    static ZAVTreeItem *findValueInFormat(const QString &name, ZAVTreeRecordItem *format);
    // The record children of the format with every bit of the type (0: only those without any).
    QList<ZAVTreeRecordItem *> getFormatValues(const QString &formatName, RecordType type) const;
    // Names of the formats sharing a bit with the mask, of the sub-display whose object name is
    // subDisplayName, or of every sub-display for an empty name.
    QStringList getFormatNames(RecordType mask, const QString &subDisplayName) const;
    // "FMT01", "FMT02", ... the first not taken by a format of any sub-display nor reserved.
    QString getNewFormatName(const QStringList &reserved) const;
    // The subfile-control format of the sub-display (the one shown for null); empty for none.
    QString getControlFormatName(ZAVTreeItem *subDisplay = nullptr) const;
    ZAVTreeItem *getSubDisplayItem(ZAVTreeItem *item) const;
    void showSubDisplay(const QString &name);
    // Where a new child of the kind goes near row: function items first, then indicators, then
    // the other values.
    static int getInsertRow(ZAVTreeItem *parent, RecordType kind, int row);
    // A child of parent shows the name in its name column (exact); asks nothing.
    static bool isNameInUse(ZAVTreeItem *parent, const QString &name);

    // Setting a name through a view: a name the item would refuse shows why, through the prompt.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    using ZAVTreeModel::setData;

    // The display description, reached through the element bound to the root item: the record
    // root, its document, the document element, and the output ("fileXSLtoTC") and input
    // ("fileXSLfromTC") stylesheets below it. Null when the root is not bound.
    QDomElement getRecordRoot() const;
    QDomDocument getDisplayDocument() const;
    QDomElement getDocumentElement() const;
    QDomElement getOutputStylesheet() const;
    QDomElement getInputStylesheet() const;

    // The formats of the sub-display shown, read from the description, with their output values
    // or output indicators as the filter asks; a value of both directions written "H" counts as
    // both. The list keeps document order, the hash has one entry per format name (the last).
    QList<QPair<QString, QStringList>> getFormatFieldList(FieldListFilter filter) const;
    QHash<QString, QStringList> getFormatFieldNames(FieldListFilter filter) const;
    // The same over the formats of every sub-display, for the attribute editors of the object
    // tree (masks: 0x1 every format, 0x2 control, 0x4 not subfile, 0x8 subfile formats; 0x10
    // output values, 0x20 output indicators).
    QHash<QString, QStringList> getValidFields(int mask) const override;

    // A free default name for a new item of the kind ("SubDSP001", "FMT01", "IN01",
    // "Variable01", "DSPATR01", "Var01", or the base name), counted up past the names in use
    // and the extra names, ignoring case.
    QString getNewRecordName(RecordType kind, const QStringList &extraNames, const QString &baseName,
                             ZAVTreeItem *parent) const;
    QString getSubDisplayControlFormatName(const QString &subDisplayName) const;
    ZAVTreeRecordItem *findFormatItem(const QString &formatName, const QString &subDisplayName) const;
    // Case-insensitive in the value name.
    ZAVTreeRecordItem *findRecordValue(const QString &valueName, const QString &formatName) const;
    // Null: the first sub-display, when there is one.
    void setCurrentSubDisplay(ZAVTreeItem *item);
    // Turns the conditions on oldName (exact) below the sub-display's linked object item into
    // conditions on newName (upper-cased). Nothing without a linked object item.
    void renameFormatInConditions(ZAVTreeItem *format, const QString &oldName, QString newName);

    // Creating. Refusals give null or false; a duplicate sub-display or format name is told
    // through the prompt ("Name Already In Use"), a value whose name is taken is returned as it is.
    // Sub-displays stay in alphabetical order, a new format goes first in its sub-display, values
    // go where getInsertRow puts their kind.
    ZAVTreeRecordItem *addSubDisplay(const QString &name, ActionOptions options);
    ZAVTreeRecordItem *addFormat(ZAVTreeItem *subDisplay, const QString &name, RecordType type, ActionOptions options);
    ZAVTreeRecordItem *addRecordValue(ZAVTreeItem *format, int row, RecordType kind,
                                      const QHash<QString, QString> &properties, ActionOptions options);
    ZAVTreeRecordItem *addRecordValue(const QString &formatName, int row, RecordType kind,
                                      const QHash<QString, QString> &properties, ActionOptions options);
    // The "Indicator", "DspAttr" and "Variable" children of the defaults document's element, each
    // a property list in its attributes, added in document order.
    bool addRecordValuesFromDocument(const QString &subDisplayName, const QString &formatName,
                                     const QDomDocument &defaults, ActionOptions options);
    bool addSubDisplayWithControlFormat(const QString &subDisplayName, const QString &formatName,
                                        const QDomDocument &defaults, ActionOptions options);
    ZAVTreeRecordItem *addFormatWithValues(const QString &subDisplayName, const QString &formatName, RecordType type,
                                           const QDomDocument &defaults, ActionOptions options);

    // Keeps the display's stylesheet pair in step with a format: its variables in the output
    // stylesheet, its record in the input stylesheet, its level-check guard. Displays before
    // version 2 exchange fixed-width record buffers. A format whose names or numbers could change
    // what the stylesheets' expressions do is not generated (ERROR), the documents stay as they are.
    void updateXslRecordStructure(const QModelIndex &index, ZAVTreeItem *format);
    void updateXslRecordStructureV1(const QModelIndex &index, ZAVTreeItem *format);
    // From version 2 the host's data are read by element paths; the input stylesheet stays.
    void updateXslRecordStructureV2(const QModelIndex &index, ZAVTreeItem *format);
    // The display's version ("DisplayInfo/Display" "version"; 0 when missing or no number).
    int getDisplayVersion() const;

    // Level check of a record format: the MD5 of the descriptors of its child elements (name,
    // type, direction, size, decimals; Latin-1) as 13 upper-case hex digits. A value outside
    // Latin-1 is an error of the format: an empty identifier, and the reason when asked.
    static QByteArray levelCheckFieldDescriptor(const QDomElement &element, bool *ok = nullptr);
    static QString levelCheckId(QDomElement format, QString *errorString = nullptr);

    // --- stylesheet upkeep when formats come, go or change name -------------------------

    // The folder of the files shipped with the installation ("templateXmlFormat.xml",
    // "defaultFormatValues.xml"): the program folder unless set. Never the working directory,
    // where a planted file would inject stylesheet content. An empty folder restores the default.
    static QString installationFolder();
    static void setInstallationFolder(const QString &folder);

    // The format template with its placeholders filled (values escaped for XML); formats and
    // sub-displays share it, any other kind has none. A template that does not parse gives an
    // empty document (ERROR).
    QDomDocument loadFormatTemplate(RecordType kind, QString formatName, QString subDisplayName,
                                    QString displayName) const;
    // Which terminal variants ("MFS", "MDE") the output stylesheet tells apart.
    void getTerminalVariants(bool &mde, bool &mfs) const;
    // The parts of a new format of the sub-display in both stylesheets; a from branch whose
    // DataIn is missing or names another sub-display changes neither.
    void insertXslFormatParts(QString subDisplayName, QString controlFormatName, QString formatName,
                              QString displayName);
    // The input side of a sub-display whose control-format branch is missing.
    void insertXslSubdisplayPart(QString subDisplayName, QString controlFormatName, QString formatName,
                                 QString displayName);
    // The template with its screen part fitted to the display's terminal variants.
    QDomDocument getSubdisplayTemplate(QString subDisplayName, QString formatName, QString displayName) const;

    // The control format of the item's sub-display (of the sub-display shown for null).
    ZAVTreeRecordItem *getControlFormatItem(ZAVTreeItem *item) const;
    // A renamed subfile format in its control format's functions and in the row loops, row
    // variables, conditions and subfile-display references of its sub-display's objects.
    // Names match whole: renaming SFL1 leaves SFL10 as it is.
    void renameSubfileFormatInXsl(ZAVTreeItem *format, QString oldName, QString newName);
    // Removes the format's guards and variables from the output stylesheet and its records from
    // the input stylesheet; the name matches whole (FMT01 keeps XFMT01's entries).
    void removeFormatFromXsl(QString formatName);
    // Unbinds every Table from the subfile format and removes the loops over it, from the
    // element on through its following siblings. Iterative: wide documents cannot exhaust the stack.
    static void removeSubfileReferences(QDomElement element, QString formatName);
    // Carries a control format's new name (upper case) into both stylesheets' branches, its
    // subfile formats and its sub-display's objects. Every place is found before any is changed:
    // a missing branch (ERROR) leaves all of them as they were.
    void renameControlFormat(ZAVTreeRecordItem *item, QString oldName, QString newName);
    // Warns through the prompt of every attribute that still names the format (ignoring case);
    // true when there were any.
    bool checkRemainingReferences(QString name);

    // --- edit hooks ------------------------------------------------------------------------

    // Before an edit: format names checked, a sub-display rename announced, the old value kept
    // for the after-hook; before a removal: the shown sub-display moved away, a format's values
    // removed first, a value's removal offered to the object model's veto and to the user when
    // functions use it.
    bool beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                       ActionOptions options) override;
    bool beforeRemoveItem(ZAVTreeItem *item, ActionOptions options) override;
    // After an edit: template parts, record structure, renames and removals in the stylesheets
    // and the description, the function assignments, the object model told.
    bool afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options) override;
    bool afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options) override;
    bool afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                      ActionOptions options) override;

    // Offers to delete a format without fields (a subfile format keeps one record child, its
    // function); true when it went.
    bool askDeleteEmptyFormat(ZAVTreeRecordItem *format, ActionOptions options);
    // The sub-display's control blocks of the input stylesheet.
    void removeControlBlocks(ZAVTreeItem *subDisplay);
    // The condition attributes naming the format below the removed format's sub-display object.
    void removeFormatConditions(QString formatName);
    // A new subfile format with the installation's default fields and its functions, and two
    // indicators with the subfile-display and subfile-clear functions in the control format.
    // False when the defaults, the sub-display, its control format or the format cannot be had;
    // nothing is changed then.
    bool addDefaultSubfileFormat(ZAVTreeItem *item);

    // --- drag and drop -----------------------------------------------------------------------

    // Only references of a reference tree may be dropped onto the record tree.
    QStringList mimeTypes() const override;
    // A reference dropped onto a field (a view's row and column -1) or between rows (the field at
    // the row) becomes the field's reference; the user chooses whether the field keeps its size.
    // Drags that are no reference of a live reference model of this process change nothing.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // Makes the field a copy of the database field ("Size", "Decimals", "Type", "RefTable",
    // "RefField", optionally "Simulation", "IOType", "Comment", "Varlength", and "Keep" to keep
    // its size), as one undoable step: undo brings item and element back together.
    bool setReference(ZAVTreeRecordItem *field, const QHash<QString, QString> &values);

    // The display's name for the format template; empty until the host sets it.
    QString getDisplayName() const;
    void setDisplayName(const QString &name);

    // The prompt of the designer's user; Qt's message boxes until one is set. Not owned.
    ZAVTreePrompt *getPrompt() const;
    void setPrompt(ZAVTreePrompt *prompt);
    // The prompt of the model the item is in, Qt's message boxes for an item of no record model.
    static ZAVTreePrompt *promptFor(const ZAVTreeItem *item);

    // Connects this model and the object model of the same display, signal to slot both ways;
    // the removal veto through connectRemovalVeto. For the host: the models connect nothing
    // themselves.
    void connectObjectModel(ZAVTreeObjectModel *objectModel);

    // Connects the removal veto. The receiver sets the signal's bool& to refuse a removal, which
    // the model can only see when the receiver ran before the signal returned: the connection is
    // always direct, never queued, whatever thread the receiver lives in.
    template <typename Receiver, typename Slot>
    QMetaObject::Connection connectRemovalVeto(const Receiver *receiver, Slot slot)
    {
        return connect(this, &ZAVTreeRecordModel::signalRecordValueAboutToBeRemoved, receiver, slot,
                       Qt::DirectConnection);
    }
    template <typename Functor>
    QMetaObject::Connection connectRemovalVeto(const QObject *context, Functor functor)
    {
        return connect(this, &ZAVTreeRecordModel::signalRecordValueAboutToBeRemoved, context, functor,
                       Qt::DirectConnection);
    }

signals:
    void signalRecordValueChanged(QString oldAssignment, ZAVTreeRecordItem *item, bool inSubfile,
                                  ZAVTreeModel::ActionOptions options);
    // Connect only through connectRemovalVeto: a queued receiver cannot refuse.
    void signalRecordValueAboutToBeRemoved(QString assignment, QString formatName, QString objectName, bool &allow,
                                           ZAVTreeModel::ActionOptions options);
    void signalRecordValueRemoved(bool removed);
    void signalRemovedIndexes(QModelIndexList indexes);
    void signalCreateSubdisplayObjectItem(QString subDisplay, QString controlFormat, QString display);
    void signalAddCTLObjectItem(ZAVTreeItem *objectItem);
    void signalRenameSubdisplay(QString oldName, QString newName);

public slots:
    void updateOffset(QModelIndex index);
    void recordTextColoring(QString assignment, Qt::GlobalColor colour);
    void slotDeleteItems(QStringList assignments);
    void slotRenameSubdisplay(QString oldName, QString newName);
    void updateDecoration();

protected:
    // Shared with the edit hooks: the value an item had before the edit under way, the parent
    // of the item being removed, queued text colours, the function assignments.
    QMap<ZAVTreeItem *, QString> &previousValues();
    ZAVTreeRecordItem *&removedItemParent();
    QMap<QString, Qt::GlobalColor> &textColorRequests();
    QHash<ZAVTreeRecordItem *, QString> &functionAssignments();
    QTimer *decorationTimer() const;

private:
    void tellNameInUse(const QString &name);
    // What both stylesheet generators find before they change anything.
    struct XslUpdate
    {
        QDomElement formatElement;
        QString name;
        QDomElement branch;
        QDomElement firstObject;
    };
    bool prepareXslUpdate(ZAVTreeItem *format, XslUpdate *update);
    static bool checkXslUpdate(XslUpdate *update);
    const std::unique_ptr<ZAVTreeRecordModelPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeRecordModel::FieldListFilter)
