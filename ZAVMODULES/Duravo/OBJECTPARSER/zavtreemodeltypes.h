#pragma once
// The flag types of the screen-description tree model (ZAVTreeModel), in a header of their own so
// that widgets which only pass them on (the dock widget's authority slot) need not link the tree.
// ZAVTreeModel derives from this struct: ZAVTreeModel::ActionOptions and
// ZAVTreeModel::AuthorityStates are these types.

#include <QFlags>
#include <QMetaType>

struct ZAVTreeModelTypes
{
    // The steps one edit of a tree runs.
    enum ActionOption {
        NoAction = 0x00,
        RecordUndo = 0x01,         // record an undo command (only with an undo stack)
        CallAfterHook = 0x02,      // call the after-hook; its result is not looked at
        CallBeforeHook = 0x04,     // call the before-hook; false refuses the edit
        EmitItemSignals = 0x08,    // item signal, signalModified(true), signalItemAboutToBeRemoved
        EmitSimulation = 0x10,     // triggerSimulation() while the simulation switch is on
        KeepDocument = 0x20,       // leave the display document alone
        FromUndoRedo = 0x40,       // the edit is a replay by an undo command
        PartOfRemoval = 0x80,      // part of a larger removal: hooks ask the user nothing

        // Edits made for the user, deletions, quiet building, reloading an object's attributes.
        UserEdit = 0x1F,
        DeleteEdit = 0x1E,
        QuietAppend = 0x20,
        ReloadEdit = 0x3E
    };
    Q_DECLARE_FLAGS(ActionOptions, ActionOption)

    // Rights a host grants the designer; 0x1 enables the assignment clean-up of the object tree.
    enum AuthorityState {
        NoAuthority = 0x0,
        AssignmentCleanUp = 0x1
    };
    Q_DECLARE_FLAGS(AuthorityStates, AuthorityState)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeModelTypes::ActionOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeModelTypes::AuthorityStates)
Q_DECLARE_METATYPE(ZAVTreeModelTypes::ActionOptions)
Q_DECLARE_METATYPE(ZAVTreeModelTypes::AuthorityStates)
