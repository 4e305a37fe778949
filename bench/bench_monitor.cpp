// The system monitor. BM_NavigationTree reads a navigation document of 100 groups of 100 views
// (standard and trace views with their HTTP parameters) into the navigation tree model and visits
// every item's text and icon, as a tree view expanded in full does; BM_NavigationStandardModel
// builds a QStandardItemModel with the same items (text, icon, the view's parameter hash) from
// the same document and visits it the same way.
// BM_TracePaging shows a trace page of 2,000 rows in the trace view's web page and merges ten
// following windows of 200 rows each (the first row of each window repeats the last row of the
// one before, which replaces it), as the live trace does; BM_TraceProxyModel puts the same rows,
// read from the same page and replies, into a QStandardItemModel (the repeated rows replaced
// too) behind a QSortFilterProxyModel that filters by level, and counts the rows it shows after
// every window. The trace filter itself (time window, levels) is applied by the monitoring server
// on the request; on this side it only builds the request.

#include "pairratios.h"
#include "vigilortreemodel.h"
#include "vigilorwebtraceinstance.h"
#include "vigilorwebviewobject.h"

#include <QApplication>
#include <QDateTime>
#include <QDomDocument>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

namespace {

QByteArray navigationDocument()
{
    QString text = QStringLiteral("<Root>");
    for (int g = 0; g < 100; ++g) {
        text += QStringLiteral("<Group name=\"Group %1\">").arg(g);
        for (int v = 0; v < 100; ++v) {
            const bool trace = v % 2;
            text += QStringLiteral("<%1 name=\"View %2.%3\" link=\"/monitor/view%3.jsp\"%4>")
                        .arg(trace ? QStringLiteral("TraceView") : QStringLiteral("StandardView"))
                        .arg(g)
                        .arg(v)
                        .arg(trace ? QStringLiteral(" now=\"1\" showDialog=\"1\"") : QString());
            for (int p = 0; p < 3; ++p)
                text += QStringLiteral("<HttpParam name=\"p%1\" value=\"v%2\"/>").arg(p).arg(g * 100 + v);
            text += trace ? QStringLiteral("</TraceView>") : QStringLiteral("</StandardView>");
        }
        text += QStringLiteral("</Group>");
    }
    text += QStringLiteral("</Root>");
    return text.toUtf8();
}

template<typename Model>
int visitAll(const Model &model)
{
    int visited = 0;
    QVector<QModelIndex> parents{QModelIndex()};
    while (!parents.isEmpty()) {
        const QModelIndex parent = parents.takeLast();
        const int rows = model.rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            visited += model.data(index, Qt::DisplayRole).toString().size() > 0;
            visited += model.data(index, Qt::DecorationRole).isValid();
            if (model.hasChildren(index))
                parents.append(index);
        }
    }
    return visited;
}

void BM_NavigationTree(benchmark::State &state)
{
    const QByteArray text = navigationDocument();
    int visited = 0;
    for (auto _ : state) {
        QDomDocument document;
        VigilorTreeModel::readDocument(text, &document);
        VigilorTreeModel model;
        model.loadDocument(document, 0, QModelIndex());
        visited = visitAll(model);
    }
    state.counters["visited"] = visited;
}

void BM_NavigationStandardModel(benchmark::State &state)
{
    const QByteArray text = navigationDocument();
    const QIcon groupIcon(QPixmap(16, 16));
    const QIcon viewIcon(QPixmap(16, 16));
    int visited = 0;
    for (auto _ : state) {
        QDomDocument document;
        document.setContent(text);
        QStandardItemModel model;
        QStandardItem *root = model.invisibleRootItem();
        for (QDomElement group = document.documentElement().firstChildElement(); !group.isNull();
             group = group.nextSiblingElement()) {
            auto *groupItem = new QStandardItem(groupIcon, group.attribute(QStringLiteral("name")));
            groupItem->setFlags(Qt::ItemIsEnabled);
            for (QDomElement view = group.firstChildElement(); !view.isNull(); view = view.nextSiblingElement()) {
                auto *viewItem = new QStandardItem(viewIcon, view.attribute(QStringLiteral("name")));
                QVariantHash parameters{{QStringLiteral("name"), viewItem->text()},
                                        {QStringLiteral("link"), view.attribute(QStringLiteral("link"))},
                                        {QStringLiteral("servername"), QStringLiteral("http://localhost")}};
                QVariantHash http;
                for (QDomElement p = view.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
                    http.insert(p.attribute(QStringLiteral("name")), p.attribute(QStringLiteral("value")));
                parameters.insert(QStringLiteral("httpparams"), http);
                viewItem->setData(parameters, Qt::UserRole + 1);
                groupItem->appendRow(viewItem);
            }
            root->appendRow(groupItem);
        }
        visited = visitAll(model);
    }
    state.counters["visited"] = visited;
}

// --- trace paging -------------------------------------------------------------------------------

const QDateTime kStart(QDate(2026, 3, 7), QTime(8, 0, 0));
const char *const kLevels[] = {"INFO", "WARNING", "ERROR", "DEBUG"};

QString traceRow(int i)
{
    const QDateTime at = kStart.addSecs(i);
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>station %4</td><td>order %5 picked</td></tr>")
        .arg(at.toString(QStringLiteral("dd.MM.yyyy")), at.toString(QStringLiteral("HH:mm:ss")),
             QLatin1String(kLevels[i % 4]))
        .arg(i % 40)
        .arg(100000 + i);
}

QString tracePage(int from, int to)
{
    QString page = QStringLiteral("<html><body><table><TBODY><tr><th>Date</th><th>Time</th><th>Level</th>"
                                  "<th>Source</th><th>Text</th></tr>");
    for (int i = from; i < to; ++i)
        page += traceRow(i);
    return page + QStringLiteral("</TBODY></table></body></html>");
}

constexpr int kFirstRows = 2000;
constexpr int kWindows = 10;
constexpr int kWindowRows = 200;

// Window w repeats the last row of the window before (the server sends rows stamped with the
// window start again).
QString windowReply(int w)
{
    const int first = kFirstRows + w * kWindowRows;
    return tracePage(first - 1, first + kWindowRows);
}

QDateTime windowStart(int w)
{
    return kStart.addSecs(kFirstRows + w * kWindowRows - 1);
}

void BM_TracePaging(benchmark::State &state)
{
    VigilorWebTraceInstance instance;
    instance.startInstance();
    VigilorWebViewObject *view = instance.webView();
    view->resize(1200, 800);
    const QString first = tracePage(0, kFirstRows);
    QVector<QString> replies;
    for (int w = 0; w < kWindows; ++w)
        replies << windowReply(w);
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSignalSpy loaded(view->page()->mainFrame(), &QWebFrame::loadFinished);
        view->page()->mainFrame()->setHtml(first);
        if (loaded.isEmpty())
            loaded.wait(10000);
        state.ResumeTiming();
        added = 0;
        for (int w = 0; w < kWindows; ++w)
            added += instance.mergeNewRows(replies.at(w), windowStart(w), true);
    }
    state.counters["rows_added"] = added;
}

// The cells of the data rows of a page, as the reference reads them.
QList<QStringList> pageRows(const QString &page)
{
    QList<QStringList> rows;
    int at = 0;
    while ((at = page.indexOf(QLatin1String("<tr><td>"), at)) >= 0) {
        const int end = page.indexOf(QLatin1String("</td></tr>"), at);
        rows.append(page.mid(at + 8, end - at - 8).split(QStringLiteral("</td><td>")));
        at = end;
    }
    return rows;
}

QList<QStandardItem *> rowItems(const QStringList &cells)
{
    QList<QStandardItem *> items;
    for (const QString &cell : cells)
        items.append(new QStandardItem(cell));
    return items;
}

void BM_TraceProxyModel(benchmark::State &state)
{
    const QString first = tracePage(0, kFirstRows);
    QVector<QString> replies;
    for (int w = 0; w < kWindows; ++w)
        replies << windowReply(w);
    int added = 0;
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QStandardItemModel model;
        for (const QStringList &cells : pageRows(first))
            model.appendRow(rowItems(cells));
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setFilterKeyColumn(2);
        proxy.setFilterRegularExpression(QStringLiteral("^(INFO|WARNING|ERROR)$"));
        state.ResumeTiming();
        added = 0;
        for (int w = 0; w < kWindows; ++w) {
            const QList<QStringList> rows = pageRows(replies.at(w));
            const QString date = windowStart(w).toString(QStringLiteral("dd.MM.yyyy"));
            const QString time = windowStart(w).toString(QStringLiteral("HH:mm:ss"));
            int count = rows.size();
            while (model.rowCount() > 0 && model.item(model.rowCount() - 1, 0)->text() == date
                   && model.item(model.rowCount() - 1, 1)->text() == time) {
                model.removeRow(model.rowCount() - 1);
                --count;
            }
            for (const QStringList &cells : rows)
                model.appendRow(rowItems(cells));
            added += count;
            shown = proxy.rowCount();
        }
    }
    state.counters["rows_added"] = added;
    state.counters["rows_shown"] = shown;
}

} // namespace

BENCHMARK(BM_NavigationTree)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_NavigationStandardModel)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TracePaging)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TraceProxyModel)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_NavigationTree", "BM_NavigationStandardModel", ""},
                            {"BM_TracePaging", "BM_TraceProxyModel", ""}});
}
