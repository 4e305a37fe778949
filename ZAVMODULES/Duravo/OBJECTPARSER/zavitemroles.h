#pragma once
// The item-data roles of host tables and trees, in one place for every model, view, delegate,
// chart and editor that reads them. The host's screens were designed against Qt 4, whose
// Qt::UserRole was 32; every role is written as Qt::UserRole + (n - 32) with n the Qt 4 number.
// The same number means different things in different models: each model family keeps its own
// set of names here, and code never writes a bare number.

#include <Qt>

// Roles of the cells of the generic host table model (ZAVGenericTableModel).
struct ZAVGenericTableRoles
{
    enum Role {
        DisplayTextRole = Qt::DisplayRole,                // formatted text; cannot be written
        EditTextRole = Qt::EditRole,                      // unformatted text; writing sets the raw text
        FormatRole = Qt::UserRole + (33 - 32),            // ZAVDataFormater in a variant
        ColumnRole = Qt::UserRole + (34 - 32),            // counted from 1
        RowRole = Qt::UserRole + (35 - 32),               // counted from 1
        FieldNameRole = Qt::UserRole + (37 - 32),
        ModifiedRole = Qt::UserRole + (39 - 32),          // bool
        MappedFieldNameRole = Qt::UserRole + (40 - 32),   // parameter cells
        TriggerConditionRole = Qt::UserRole + (41 - 32),  // parameter cells
        RawTextRole = Qt::UserRole + (45 - 32)            // writing it is the same as EditTextRole
    };
};

// Roles and state bits of the data items of tables and of the tree widget (ZAVDataItem, which
// makes them reachable as ZAVDataItem::MarkedRole and so on).
struct ZAVDataItemRoleNames
{
    enum DataRole {
        MarkedRole = Qt::UserRole + (33 - 32),             // bool: state bit Marked
        FieldTypesRole = Qt::UserRole + (34 - 32),         // int
        SortGroupKeyRole = Qt::UserRole + (35 - 32),       // QString
        SpareIntRole = Qt::UserRole + (36 - 32),           // int
        SpareValueRole = Qt::UserRole + (37 - 32),         // QVariant
        PaintFlagRole = Qt::UserRole + (38 - 32),          // bool: state bit PaintFlag
        ObjectFlagRole = Qt::UserRole + (39 - 32),         // bool: state bit ObjectFlag
        MirroredRole = Qt::UserRole + (40 - 32),           // int 1/0: state bit Mirrored
        LineCountRole = Qt::UserRole + (41 - 32),          // int
        FieldValueRole = Qt::UserRole + (42 - 32),         // QString, read only: the value for the host
        MaxSizeRole = Qt::UserRole + (43 - 32),            // int
        ItemTypesRole = Qt::UserRole + (44 - 32),          // int
        JoinedTextRole = Qt::UserRole + (45 - 32),         // QString, read only
        HiddenRole = Qt::UserRole + (46 - 32),             // bool: state bit Hidden
        RectRole = Qt::UserRole + (48 - 32),               // QRect
        ImagePathRole = Qt::UserRole + (49 - 32),          // QVariant
        IconRole = Qt::UserRole + (50 - 32),               // QPixmap, read only
        CurrentLineRole = Qt::UserRole + (51 - 32),        // int
        StateRole = Qt::UserRole + (52 - 32),              // int: the state word
        SelectionColumnRole = Qt::UserRole + (53 - 32),    // bool
        ReverseRole = Qt::UserRole + (54 - 32),            // bool
        NoTextRole = Qt::UserRole + (55 - 32),             // bool
        ReadOnlyRole = Qt::UserRole + (57 - 32),           // bool
        DecimalsRole = Qt::UserRole + (58 - 32),           // int
        FieldTypeSettingsRole = Qt::UserRole + (65 - 32),  // int
        DisplayRowRole = Qt::UserRole + (68 - 32),         // int
        BackgroundModeRole = Qt::UserRole + (69 - 32),     // int
        DataValueRole = Qt::UserRole + (70 - 32),          // QVariant
        LinkRole = Qt::UserRole + (71 - 32),               // QString
        DateTimeRole = Qt::UserRole + (72 - 32),           // QVariant
        DateFormatRole = Qt::UserRole + (73 - 32),         // QString
        SpareZeroRole = Qt::UserRole + (74 - 32),          // int
        UserFlagRole = Qt::UserRole + (75 - 32),           // bool
        DimmedRole = Qt::UserRole + (76 - 32),             // bool
        LanguageRole = Qt::UserRole + (77 - 32),           // QString
        OriginalSizeRole = Qt::UserRole + (78 - 32),       // int
        EditCodeRole = Qt::UserRole + (79 - 32),           // QString
        DisplaySizeRole = Qt::UserRole + (80 - 32),        // int
        IconSizeRole = Qt::UserRole + (81 - 32),           // QSize
        IconScaleRole = Qt::UserRole + (82 - 32),          // int (Qt::AspectRatioMode)
        FlagsRole = Qt::UserRole + (83 - 32),              // int (Qt::ItemFlags)
        ValueListRole = Qt::UserRole + (84 - 32),          // QStringList
        FillStateRole = Qt::UserRole + (85 - 32),          // int
        FillOrientationRole = Qt::UserRole + (86 - 32),    // int
        IdRole = Qt::UserRole + (87 - 32),                 // QString
        TextIdRole = Qt::UserRole + (88 - 32),             // QString
        ActionsRole = Qt::UserRole + (89 - 32),            // QHash<QString, QVariant>
        CurrentTriggerRole = Qt::UserRole + (90 - 32),     // QString
        FrameRole = Qt::UserRole + (91 - 32),              // QHash<QString, QVariant>
        OverlayRole = Qt::UserRole + (92 - 32),            // QHash<QString, QVariant>
        DragDropClassesRole = Qt::UserRole + (93 - 32),    // QString
        TreeLevelRole = Qt::UserRole + (94 - 32)           // int
    };

    enum StateFlag {
        Marked = 0x1,
        Hidden = 0x2,
        NoText = 0x4,
        ObjectFlag = 0x8,
        Reverse = 0x10,
        SelectionColumn = 0x20,
        UserFlag = 0x40,
        Dimmed = 0x100,
        BreakBefore = 0x1000,
        BreakAfter = 0x2000,
        SpaceBefore = 0x4000,
        SpaceAfter = 0x8000,
        Framed = 0x10000,
        HasOverlay = 0x20000,
        PaintFlag = 0x40000,
        Translated = 0x80000,
        QuestionMarkTrigger = 0x100000,
        AsteriskTrigger = 0x200000,
        HasDecoration = 0x400000,
        IconHidden = 0x800000,
        HasFillState = 0x1000000,
        HasFillOrientation = 0x2000000,
        HasSortGroupKey = 0x4000000,
        Mirrored = 0x8000000
    };

    // Item type flags (the item cache's kinds plus the storage-mode bit).
    enum ItemTypeFlag {
        FooterItem = 0x1,
        HeaderItem = 0x2,
        VerticalHeaderItem = 0x4,
        CellItem = 0x8,
        SubItem = 0x10,
        SubItemLike = 0x40,
        InputRowItem = 0x80,
        PerColumnItem = 0x100
    };
};

// Roles of the system monitor's navigation tree (VigilorTreeModel).
struct VigilorTreeRoles
{
    enum Role {
        ItemIdRole = Qt::UserRole + (33 - 32),               // int, read only
        ItemTypeRole = Qt::UserRole + (34 - 32),             // int: 0 standard view, 1 trace view
        ParametersRole = Qt::UserRole + (35 - 32),           // QVariantHash of the item's view
        InstanceOpenRole = Qt::UserRole + (36 - 32),         // bool: a view of the item is open
        ActiveIconRole = Qt::UserRole + (37 - 32),           // QIcon shown while open
        StandardIconRole = Qt::UserRole + (38 - 32),         // QIcon
        FilterDialogEnabledRole = Qt::UserRole + (39 - 32)   // bool: the filter dialog opens on double-click
    };
};

// Roles of the items of the screen-description tree (ZAVTreeItem and the items derived from it:
// object, attribute, record and reference items). The base item answers the roles up to
// ColumnTextRole and stores those up to ItemNumberRole; the derived items add the rest.
struct ZAVTreeRoles
{
    enum Role {
        SearchMarkRole = Qt::UserRole + (33 - 32),        // bool: the mark of a search hit
        DefaultValueRole = Qt::UserRole + (34 - 32),      // the attribute's default value
        DescriptionRole = Qt::UserRole + (35 - 32),       // QString
        AliasRole = Qt::UserRole + (36 - 32),             // QString: alias or type name of an object
        TypeNameRole = Qt::UserRole + (37 - 32),          // QString: an object's type name
        EditValueRole = Qt::UserRole + (38 - 32),         // the edit value of an attribute's value column
        ItemNumberRole = Qt::UserRole + (39 - 32),        // int: the item number
        ColumnTextRole = Qt::UserRole + (40 - 32),        // QString: the column value as text
        PlainNameRole = Qt::UserRole + (41 - 32),         // QString: an object's name without additions
        RecordBufferRole = Qt::UserRole + (42 - 32),      // QString: object extra text, record simulation value
        GroupBoxToolsRole = Qt::UserRole + (132 - 32)     // bool: the object's type has group-box tools
    };
};
