#pragma once
// Fixtures of the chart tests: the chart plug-in registered in the process for the prefix
// "DIAGREL" (as the object parser does after loading it), and one display holding a host table
// "T" and chart elements, parsed through the object parser and the GUI session's creator.

#include "widgettestsupport.h"

#include "diagrelplugin.h"
#include "zavabstractseries.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavdiagrel.h"
#include "zavtableview.h"
#include "zavxyseries.h"
#include "zoomchart.h"

#include <QSignalSpy>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>

namespace ChartTest {

inline DiagrelPlugin *plugin()
{
    static DiagrelPlugin *instance = [] {
        auto *p = new DiagrelPlugin;
        ObjectParser::addObjectCreateInterface(p, QStringLiteral("DIAGREL"));
        return p;
    }();
    return instance;
}

// One column of the table: the host field name (empty: a column without field), the field
// type (4 numeric, 8 text) and the header text.
struct Column
{
    QString field;
    int type = 4;
    QString header;
};

// The table element: column c + 1 of the host table is columns[c]; values[r][c] the cell texts.
// A cell whose field holds "A|B" carries two fields A and B as sub-items, with the texts of the
// value split at "|".
inline QString tableXml(const QList<Column> &columns, const QList<QStringList> &values)
{
    QString xml = QStringLiteral("<Table Name=\"T\" rows=\"%1\" cols=\"%2\">").arg(values.size()).arg(columns.size());
    for (int c = 0; c < columns.size(); ++c)
        xml += QStringLiteral("<H C=\"%1\" sz=\"12\" T=\"%2\"/>").arg(c + 1).arg(columns.at(c).header.toHtmlEscaped());
    for (int r = 0; r < values.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            const Column &column = columns.at(c);
            const QString text = values.at(r).value(c);
            const QString type = QStringLiteral("type=\"%1\" sz=\"12\"").arg(column.type);
            if (column.field.contains(QLatin1Char('|'))) {
                const QStringList fields = column.field.split(QLatin1Char('|'));
                const QStringList texts = text.split(QLatin1Char('|'));
                xml += QStringLiteral("<I R=\"%1\" C=\"%2\" %3>").arg(r + 1).arg(c + 1).arg(type);
                for (int f = 0; f < fields.size(); ++f)
                    xml += QStringLiteral("<SI fmt=\"F\" fld=\"%1\" %2 T=\"%3\"/>")
                               .arg(fields.at(f), type, texts.value(f).toHtmlEscaped());
                xml += QStringLiteral("</I>");
                continue;
            }
            const QString field =
                column.field.isEmpty() ? QString() : QStringLiteral("fmt=\"F\" fld=\"%1\" ").arg(column.field);
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" %3%4 T=\"%5\"/>")
                       .arg(r + 1)
                       .arg(c + 1)
                       .arg(field, type, text.toHtmlEscaped());
        }
    }
    xml += QStringLiteral("</Table>");
    return xml;
}

// A display of the table followed by chart (elements of the prefix "DIAGREL").
class ChartScreen
{
public:
    ChartScreen() { plugin(); }

    bool build(const QString &before, const QString &after = QString())
    {
        const QString xml = QStringLiteral("<SubDisplay xmlns:DIAGREL=\"urn:diagrel\">%1%2</SubDisplay>").arg(before, after);
        if (!screen.parse(xml))
            return false;
        table = screen.find<ZAVTableView>(QStringLiteral("T"));
        return true;
    }

    template<typename T>
    T *find(const QString &name) const
    {
        return screen.find<T>(name);
    }

    // The table's cell (row and column from 0) with its raw text set to text, as an edit would.
    void setCellText(int row, int column, const QString &text)
    {
        ZAVDataItem *item = table->getDataModel()->getItem(row, column);
        const QModelIndex index = table->getDataModel()->index(row, column);
        table->getDataModel()->setData(index, text, Qt::EditRole);
        Q_UNUSED(item)
    }

    WidgetTest::Screen screen;
    ZAVTableView *table = nullptr;
};

// The points of an XY kit series as (x, y) pairs.
inline QList<QPointF> pointsOf(QtCharts::QAbstractSeries *series)
{
    auto *xy = qobject_cast<QtCharts::QXYSeries *>(series);
    return xy ? xy->points() : QList<QPointF>();
}

} // namespace ChartTest
