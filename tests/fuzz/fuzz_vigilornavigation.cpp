// The navigation document of the system monitor, as the monitoring server answers it: read the
// way the navigation dock reads it (well-formedness and the nesting bound), loaded into the
// navigation tree model when it reads, and then every item read the way the dock's tree view
// reads it, with a search for the last item by its id.

#include "fuzzsupport.h"
#include "vigilortreemodel.h"
#include "zavitemroles.h"

#include <QApplication>
#include <QDomDocument>
#include <QVector>

namespace {

const int Roles[] = {Qt::DisplayRole, Qt::DecorationRole, Qt::SizeHintRole, VigilorTreeRoles::ItemIdRole,
                     VigilorTreeRoles::ItemTypeRole, VigilorTreeRoles::ParametersRole,
                     VigilorTreeRoles::FilterDialogEnabledRole};

// Every index of the model, pre-order, without recursion.
void readAll(const VigilorTreeModel &model)
{
    QVector<QModelIndex> open{QModelIndex()};
    QModelIndex last;
    qint64 seen = 0;
    while (!open.isEmpty()) {
        const QModelIndex parent = open.takeLast();
        for (int row = model.rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex index = model.index(row, 0, parent);
            for (int role : Roles)
                seen += model.data(index, role).toString().size();
            seen += int(model.flags(index));
            if (model.parent(index) != parent)
                __builtin_trap();
            if (model.hasChildren(index))
                open.append(index);
            last = index;
        }
    }
    if (last.isValid()) {
        const int id = model.data(last, VigilorTreeRoles::ItemIdRole).toInt();
        if (model.findIndexById(id, model.index(0, 0)) != last)
            __builtin_trap();
    }
    (void)seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument document;
    QString error;
    if (!VigilorTreeModel::readDocument(FuzzSupport::bytes(data, size), &document, &error))
        return 0;
    VigilorTreeModel model;
    if (model.loadDocument(document, 0, QModelIndex()))
        readAll(model);
    return 0;
}
