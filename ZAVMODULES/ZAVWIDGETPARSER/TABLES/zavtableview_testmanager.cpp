// The recorder's commands on a table: each command word becomes one call of the test manager,
// with the values the table reads from its current and selected cells at that moment.

#include "zavtableview.h"

#include "testmanager.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMessageBox>

namespace {

// A selected cell as the data model holds it.
struct RecordedCell
{
    int row = -1;
    int column = -1;
    ZAVDataItem *item = nullptr;
};

// Text of a cell as the recorder stores it. Numeric fields lose their formatting by the system
// locale, other fields only if alwaysUnformat is set. The item must not be null.
QString recordedValue(ZAVDataItem *item, bool raw, bool alwaysUnformat)
{
    const QString text = item->childText(raw);
    if (alwaysUnformat || item->getFieldTypes().testFlag(ZAVDataFormater::NumericField))
        return item->unFormatText(text, QLocale::system());
    return text;
}

} // namespace

// The names depend on the column alone and are joined without a separator: "AB" and "CD" become
// "ABCD". Without a cache the result is empty.
QString ZAVTableView::getColumnFieldNames(int row, int column) const
{
    Q_UNUSED(row)
    ZAVDataItemCache *cache = getDataItemCache();
    if (!cache)
        return QString();
    QString names = cache->getFieldNamesByItemTypes(ZAVDataItemCache::CellItem, column).join(QString());
    // Sub-items are consulted only when the cell items of the column have no names of their own.
    if (names.isEmpty())
        names = cache->getFieldNamesByItemTypes(ZAVDataItemCache::CellItem | ZAVDataItemCache::SubItem, column)
                    .join(QString());
    return names;
}

// Runs one recorder command. The word comes from the argument or, if that is empty, from the
// object name of the menu entry that sent the signal. Commands for the whole table are handled
// first and need no current cell; the others use the values gathered in the middle part. An
// unknown word does nothing.
void ZAVTableView::testManagerMenuAction(const QString &command)
{
    auto *action = qobject_cast<QAction *>(sender());
    QString word = command;
    if (word.isEmpty() && action)
        word = action->objectName();
    TestManager *manager = getTestManager();
    if (!manager || word.isEmpty())
        return;
    ZAVDataModel *data = getDataModel();
    ZAVProxyModel *proxy = getProxyModel();
    if (!data || !proxy)
        return;

    if (word == QLatin1String("TestCheckRecordCount")) {
        // All rows of the data model, those the filter hides too.
        manager->addTableCheck(QStringLiteral("SubfileRows"), QString(), QString(), data->rowCount(), false);
        return;
    }
    if (word == QLatin1String("TestCheckRemove")) {
        manager->removeTestValue(QStringLiteral("TableCheck"), QString());
        return;
    }
    if (word == QLatin1String("TestSelectRemove")) {
        manager->removeTestValue(QStringLiteral("TableSelection"), QString());
        return;
    }

    // Mapped to the data model, so the recorded row does not depend on the current sorting or
    // filter.
    const QModelIndex current = proxy->mapToSource(currentIndex());
    ZAVDataItem *currentItem = current.isValid() ? data->itemFromIndex(current) : nullptr;
    if (!currentItem)
        return;
    const QString fieldNames = getColumnFieldNames(current.row(), current.column());
    // The key counts rows from 1: data row 4 in a column named CUST gives "row_5_col_CUST".
    const QString key =
        QStringLiteral("row_") + QString::number(current.row() + 1) + QStringLiteral("_col_") + fieldNames;
    const QString rawText = currentItem->childText(true);
    // Two forms of the same cell are kept: the raw text as it stands, and the value with numeric
    // formatting removed.
    const QString value = recordedValue(currentItem, true, false);
    // Reads a parameter the menu entry carries as a dynamic property. Called without an entry, the
    // command gets an empty string.
    auto entryParameter = [action](const char *name) {
        return action ? action->property(name).toString() : QString();
    };

    // The selected cells in the selection model's order.
    QList<RecordedCell> selected;
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (const QModelIndex &index : indexes) {
        const QModelIndex source = proxy->mapToSource(index);
        ZAVDataItem *item = source.isValid() ? data->itemFromIndex(source) : nullptr;
        // Cells that have no item in the data model are left out here, though they still count in
        // selectedCount below.
        if (item)
            selected.append({source.row(), source.column(), item});
    }
    const int selectedCount = indexes.size();
    QString checkNames;
    QString checkValue;
    // Checks are based on the first selected cell whose column has field names; the loop stops
    // there.
    for (const RecordedCell &cell : selected) {
        const QString names = getColumnFieldNames(cell.row, cell.column);
        if (!names.isEmpty()) {
            checkNames = names;
            checkValue = recordedValue(cell.item, true, false);
            break;
        }
    }
    // Selection rules are based on editable cells. The loop does not stop at a match, so the last
    // editable cell in the selection model's order decides; with none, both strings stay empty.
    // The value loses its formatting whatever the field type.
    auto selectionRule = [&](QString &names, QString &ruleValue) {
        for (const RecordedCell &cell : selected) {
            if (!(cell.item->itemFlags(0) & Qt::ItemIsEditable))
                continue;
            names = getColumnFieldNames(cell.row, cell.column);
            ruleValue = recordedValue(cell.item, true, true);
        }
    };
    // Asks for a name until the manager takes it or the user cancels; a refusal is shown.
    // Asks for a name until take accepts it; cancel ends the command, and so does an empty
    // clipboard id (an empty parameter name is asked again).
    auto nameDialog = [&](QWidget *parent, const QString &label, bool clipboardId,
                          const std::function<bool(const QString &)> &take) {
        // Starts with the field names of the current cell and then keeps what the user typed, so a
        // refused name can be corrected rather than entered again.
        QString text = fieldNames;
        for (;;) {
            QInputDialog dialog(parent);
            dialog.setWindowTitle(tr("PGM3317"));
            dialog.setLabelText(label);
            dialog.setTextValue(text);
            if (runTableDialog(&dialog) != QDialog::Accepted)
                return;
            text = dialog.textValue();
            if (text.isEmpty() && clipboardId)
                return;
            if (text.isEmpty())
                continue;
            // The result of take decides: true ends the dialog, false shows the refusal and asks
            // once more.
            if (take(text))
                return;
            showTableMessage(QMessageBox::Warning, tr("PGM3317"), tr("KRT0504"));
        }
    };

    if (word == QLatin1String("TestValueNotRequired")) {
        manager->setTestValue(key, value, TestManagerInterface::ValueNotRequired, 0, QString());
    } else if (word == QLatin1String("TestValueTheSame")) {
        manager->setTestValue(key, value, TestManagerInterface::ValueTheSame, 0, QString());
    } else if (word == QLatin1String("TestValueFilled")) {
        manager->setTestValue(key, value, TestManagerInterface::ValueFilled, 0, QString());
    } else if (word == QLatin1String("TestCheckTEBLU5specialCheck")) {
        // Takes just the row from the current cell; the column name and the expected value are
        // fixed.
        manager->setTestValue(QStringLiteral("row_") + QString::number(current.row() + 1)
                                  + QStringLiteral("_col_TEBLU5"),
                              QStringLiteral("992"), TestManagerInterface::ValueTheSame, 60000, QStringLiteral("1,3"));
    } else if (word == QLatin1String("TestAddToClipboard")) {
        nameDialog(nullptr, tr("PGM2745"), true, [&](const QString &name) {
            // Passes on the raw text, not the value with its formatting removed.
            return manager->addClipboardInputField(key, name, rawText, false);
        });
    } else if (word == QLatin1String("TestFilterClipboard")) {
        nameDialog(nullptr, tr("PGM2745"), true, [&](const QString &name) {
            QString filterNames;
            QString filterValue;
            // Each pass overwrites the last, so the final selected cell supplies the filter names
            // and value, even if its names are empty.
            for (const RecordedCell &cell : selected) {
                filterNames = getColumnFieldNames(cell.row, cell.column);
                filterValue = recordedValue(cell.item, false, true);
            }
            // Without field names there is nothing to filter by; false makes the dialog show its
            // refusal and ask again.
            if (filterNames.isEmpty())
                return false;
            return manager->addClipboardInput(filterNames, fieldNames + QLatin1Char('=') + value, name, filterValue);
        });
    } else if (word == QLatin1String("TestSelectAll")) {
        QString names;
        QString ruleValue;
        selectionRule(names, ruleValue);
        // The condition stays empty and the count is 0, unlike the commands below, which tie the
        // rule to the current cell.
        manager->addTableSelectionParameter(word, names, QString(), ruleValue, value, 0, false);
    } else if (word == QLatin1String("TestSelectCount")) {
        QString names;
        QString ruleValue;
        selectionRule(names, ruleValue);
        // The condition has the form names=value, for example "CUST=4711". The count passed is one
        // less than the number of selected cells: 4 cells give 3.
        manager->addTableSelectionParameter(word, names, fieldNames + QLatin1Char('=') + value, ruleValue, value,
                                            selectedCount - 1, false);
    } else if (word == QLatin1String("TestClipboardParameter")) {
        QString names;
        QString ruleValue;
        selectionRule(names, ruleValue);
        // The typed name takes the place of the value in the condition, and the final true marks
        // this difference from the plain rules.
        nameDialog(QApplication::activeWindow(), tr("PGM3334"), false, [&](const QString &name) {
            return manager->addTableSelectionParameter(word, names, fieldNames + QLatin1Char('=') + name, ruleValue,
                                                       value, selectedCount - 1, true);
        });
    } else if (word == QLatin1String("TestSelectClipboard")) {
        QString names;
        QString ruleValue;
        selectionRule(names, ruleValue);
        // Same rule as above, but the name comes from the menu entry instead of a dialog; without
        // one nothing is recorded.
        const QString parameter = entryParameter("TestSelectClipboard");
        if (!parameter.isEmpty())
            manager->addTableSelectionParameter(word, names, fieldNames + QLatin1Char('=') + parameter, ruleValue,
                                                value, selectedCount - 1, true);
    } else if (word == QLatin1String("TestCheckAdd")) {
        manager->addTableCheck(checkNames, fieldNames + QLatin1Char('=') + value, checkValue, 0, false);
    } else if (word == QLatin1String("TestCheckAddCount")) {
        manager->addTableCheck(checkNames, fieldNames + QLatin1Char('=') + value, checkValue, selectedCount - 1,
                               false);
    } else if (word == QLatin1String("TestCheckClipboard")) {
        // The condition compares with the parameter named by the menu entry, not with the cell's
        // present value.
        const QString parameter = entryParameter("TestCheckClipboard");
        if (!parameter.isEmpty())
            manager->addTableCheck(checkNames, fieldNames + QLatin1Char('=') + parameter, checkValue,
                                   selectedCount - 1, true);
    } else if (word == QLatin1String("TestAddToWaiting") || word == QLatin1String("TestRemoveWaiting")) {
        QString recorded;
        int check = 0;
        int wait = 0;
        // Only the wait changes: the recorded value and check are read first and written back. A
        // cell with no recorded entry is left alone.
        if (manager->getTestValue(key, recorded, check, wait))
            manager->setTestValue(key, recorded, check, word == QLatin1String("TestAddToWaiting") ? 60000 : 0,
                                  QString());
    } else if (word == QLatin1String("TestClipboardCompare")) {
        const QString same = entryParameter("TestClipboardCompare");
        const QString offset = entryParameter("TestClipboardComparePlusMinus");
        // The presence of the property picks the branch, not its content. An entry that carries
        // neither property does nothing.
        if (action && action->property("TestClipboardCompare").isValid()) {
            manager->addClipboardOutput(word, key, same, QString(), QStringLiteral("="));
        } else if (action && action->property("TestClipboardComparePlusMinus").isValid()) {
            // The default is a valid tolerance of zero, so the dialog can be confirmed unchanged.
            QString text = QStringLiteral("+0");
            for (;;) {
                QInputDialog dialog(QApplication::activeWindow());
                dialog.setWindowTitle(tr("PGM3317"));
                dialog.setLabelText(tr("PGM0579") + QLatin1Char(' ') + offset + QStringLiteral(": ")
                                    + manager->getClipboard().value(offset));
                dialog.setTextValue(text);
                if (runTableDialog(&dialog) != QDialog::Accepted)
                    return;
                text = dialog.textValue();
                // A tolerance is a signed number; anything else is explained and asked again.
                bool number = false;
                // The sign is required and the rest is parsed with a decimal point, whatever the
                // locale: "+0.5" passes, while "0.5", "+0,5" and a lone "+" are asked again.
                if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')))
                    text.mid(1).toDouble(&number);
                if (!number) {
                    showTableMessage(QMessageBox::Warning, tr("PGM3317"), tr("KRT0772"));
                    continue;
                }
                manager->addClipboardOutput(QStringLiteral("TestClipboardComparePlusMinus"), key, offset, QString(),
                                            text);
                return;
            }
        }
    }
}
