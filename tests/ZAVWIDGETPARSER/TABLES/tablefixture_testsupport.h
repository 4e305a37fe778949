#pragma once
// A host table built from screen XML for the clipboard and export tests, with helpers to reach
// its cells, and a main that runs a test object once under each of the system locales given.

#include "systemlocale_testsupport.h"
#include "widgettestsupport.h"

#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"
#include "zavtableview.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTest>

namespace TableTest {

// One table; cells are "I" elements: columnAttributes[c] for every cell of column c, values[r][c]
// as the cell's text ("T").
class Table
{
public:
    bool build(const QStringList &columnAttributes, const QList<QStringList> &values, const QString &extra = QString(),
               const QString &tableAttributes = QString())
    {
        QString xml = QStringLiteral("<SubDisplay><Table Name=\"T\" rows=\"%1\" cols=\"%2\" %3>")
                          .arg(values.size())
                          .arg(columnAttributes.size())
                          .arg(tableAttributes);
        xml += extra;
        for (int r = 0; r < values.size(); ++r) {
            for (int c = 0; c < columnAttributes.size(); ++c) {
                xml += QStringLiteral("<I R=\"%1\" C=\"%2\" %3 T=\"%4\"/>")
                           .arg(r + 1)
                           .arg(c + 1)
                           .arg(columnAttributes.at(c), values.at(r).value(c).toHtmlEscaped());
            }
        }
        xml += QStringLiteral("</Table></SubDisplay>");
        if (!screen.parse(xml))
            return false;
        table = screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
        return table != nullptr;
    }

    ZAVDataItem *cell(int row, int column) const { return table->getDataModel()->getItem(row, column); }
    QString text(int row, int column) const
    {
        ZAVDataItem *item = cell(row, column);
        return item->itemData(item->getColumn(), Qt::DisplayRole).toString();
    }
    QVariant value(int row, int column, int role) const
    {
        ZAVDataItem *item = cell(row, column);
        return item->itemData(item->getColumn(), role);
    }
    bool marked(int row, int column) const { return value(row, column, ZAVDataItem::MarkedRole).toBool(); }

    // Selects the cells of the view's rows and columns given (proxy coordinates).
    void select(int top, int left, int bottom, int right)
    {
        QAbstractItemModel *model = table->model();
        table->selectionModel()->select(QItemSelection(model->index(top, left), model->index(bottom, right)),
                                        QItemSelectionModel::Select);
    }
    void setCurrent(int row, int column)
    {
        table->selectionModel()->setCurrentIndex(table->model()->index(row, column), QItemSelectionModel::NoUpdate);
    }

    WidgetTest::Screen screen;
    ZAVTableView *table = nullptr;
};

// The system decimal point as a string.
inline QString point()
{
    return QLocale::system().decimalPoint();
}

template<typename T>
int runUnderLocales(int argc, char **argv, const QStringList &locales)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int status = 0;
    for (const QString &name : locales) {
        SystemLocale system(name);
        T test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

} // namespace TableTest
