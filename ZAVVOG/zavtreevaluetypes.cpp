#include "zavtreevaluetypes.h"

#include "zavtreeitem.h"
#include "zavtreemodeltypes.h"

#include <QCoreApplication>

namespace {

template <typename T>
void registerValueType(const char *name)
{
    qRegisterMetaType<T>(name);
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

void registerTreeValueTypes()
{
    registerValueType<ListAttribute>("ListAttribute");
    registerValueType<FontString>("FontString");
    registerValueType<FileNameString>("FileNameString");
    registerValueType<FontSizeString>("FontSizeString");
    registerValueType<DataFormaterFieldTypes>("DataFormaterFieldTypes");
    registerValueType<PredefinedItemList>("PredefinedItemList");
    registerValueType<ConditionString>("ConditionString");
    registerValueType<AssignmentString>("AssignmentString");
    qRegisterMetaType<Qt::Alignment>("Qt::Alignment");
    // Readers that take an attribute's edit value as text get the chosen value and the stored
    // form of an assignment, not an empty text.
    if (!QMetaType::hasRegisteredConverterFunction<PredefinedItemList, QString>())
        QMetaType::registerConverter<PredefinedItemList, QString>(
            [](const PredefinedItemList &list) { return list.getValue().toString(); });
    if (!QMetaType::hasRegisteredConverterFunction<AssignmentString, QString>())
        QMetaType::registerConverter<AssignmentString, QString>(
            [](const AssignmentString &assignment) { return assignment.getAssignmentString(); });
    qRegisterMetaType<ZAVTreeModelTypes::ActionOptions>("ZAVTreeModel::ActionOptions");
    qRegisterMetaType<ZAVTreeModelTypes::AuthorityStates>("ZAVTreeModel::AuthorityStates");
    // Tree signals carry items; queued connections and signal spies need the type.
    qRegisterMetaType<ZAVTreeItem *>("ZAVTreeItem*");
}

Q_COREAPP_STARTUP_FUNCTION(registerTreeValueTypes)
