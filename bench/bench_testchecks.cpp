// Table checks of a replay: every cell of a 1,000 × 20 and a 10,000 × 20 host table checked against
// a record with 20 "TableCheck" children and a row count, the report written. The floor builds the
// same cell names in a plain loop, looks each up in a QHash of expected texts and writes the same
// number of lines with a QTextStream. Milliseconds per table, the ratio, and whether the time grows
// linearly with the rows (compare the two sizes).

#include "pairratios.h"

#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfiledownloaderinterface.h"
#include "zavtableview.h"

#include <QApplication>
#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <map>
#include <memory>

namespace {

// The display, the check record and both loops share this width. fieldName() pads to two digits,
// so names keep one length up to 100 columns.
constexpr int kColumns = 20;

// Column 3 gives "F03". The same name serves as the cell's fld attribute, as the element name in
// the check record and as the end of the checked cell name, so all three must come from here.
QString fieldName(int column)
{
    return QStringLiteral("F%1").arg(column, 2, 10, QLatin1Char('0'));
}

QString cellText(int row, int column)
{
    // The text shifts by 7 per row and wraps at 50, while the expected text is "V" plus the
    // column. The two are equal only where row * 7 is a multiple of 50, that is in every 50th row:
    // row 50, column 3 gives 353 % 50 = 3, so "V3", but row 1 gives "V10". Both outcomes therefore
    // occur at either size.
    return QStringLiteral("V%1").arg((row * 7 + column) % 50);
}

QString displayXml(int rows)
{
    QString xml = QStringLiteral("<SubDisplay><Table Name=\"T\" rows=\"%1\" cols=\"%2\">").arg(rows).arg(kColumns);
    // R and C count from 1, the loops from 0: the first cell gets R="1" C="1", fld="F00" and
    // T="V0".
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c)
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" fmt=\"F\" fld=\"%3\" type=\"8\" sz=\"4\" T=\"%4\"/>")
                       .arg(r + 1)
                       .arg(c + 1)
                       .arg(fieldName(c), cellText(r, c));
    }
    return xml + QStringLiteral("</Table></SubDisplay>");
}

// Members are destroyed in reverse order: the object tree goes first, then the parser, then the
// settings whose address the parser was given. The table pointer is a view into the tree owned by
// root and must not be deleted on its own.
struct Fixture
{
    ObjectSettings settings;
    ObjectParser parser{&settings};
    std::unique_ptr<QObject> root;
    ZAVTableView *table = nullptr;
};

// The tables, built once per size; released before the application goes.
std::map<int, std::unique_ptr<Fixture>> &fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture &fixture(int rows)
{
    // The first request for a size inserts an empty entry, which is filled below. Later calls and
    // repetitions get the same table back, so parsing happens once. The returned reference stays
    // valid when another size is added, because the map holds pointers.
    std::unique_ptr<Fixture> &entry = fixtures()[rows];
    if (!entry) {
        entry = std::make_unique<Fixture>();
        entry->parser.setSessionID(QStringLiteral("BENCH"));
        entry->parser.setRootObject(nullptr);
        QXmlSimpleReader reader;
        reader.setContentHandler(&entry->parser);
        reader.setErrorHandler(&entry->parser);
        QXmlInputSource source;
        source.setData(displayXml(rows));
        if (!reader.parse(&source, false))
            std::abort();
        entry->root.reset(entry->parser.getRootObject());
        entry->table = entry->root->findChild<ZAVTableView *>(QStringLiteral("T"));
        if (!entry->table)
            std::abort();
    }
    return *entry;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Both %1 marks take the field name in one arg() call, so column 3 becomes <F03>V3</F03>. One
// child per column stands for the whole table, whatever the number of rows.
QString checkRecord(int rows)
{
    QString xml = QStringLiteral("<TableCheck><SubfileRows count=\"%1\"/>").arg(rows);
    for (int c = 0; c < kColumns; ++c)
        xml += QStringLiteral("<%1>V%2</%1>").arg(fieldName(c)).arg(c);
    return xml + QStringLiteral("</TableCheck>");
}

void BM_TableChecks_Manager(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Fixture &f = fixture(rows);
    ZAVConfig config(folder().filePath(QStringLiteral("instance.xml")));
    config.setValue(QStringLiteral("TestManager/TestScriptPath"), folder().path());
    const QString script = folder().filePath(QStringLiteral("bench.xml"));
    {
        // The inner scope closes the file, so its content is on disk before openTestScript() reads
        // it.
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><UserInput_000001 display=\"D|F\"/></Root>");
    }
    for (auto _ : state) {
        state.PauseTiming();
        QHash<QString, QVariant> parameters{{QStringLiteral("Testmodus"), QStringLiteral("1")}};
        // Every pass gets a new manager and a newly parsed record, both prepared while the clock
        // is stopped, so no pass continues the report of the one before.
        auto manager = std::make_unique<TestManager>(parameters, &config);
        if (!manager->openTestScript(script, TestManager::AutoMode, false))
            std::abort();
        manager->setCurrentInputNumber(1);
        QDomDocument record;
        record.setContent(checkRecord(rows));
        state.ResumeTiming();
        // The cell pass of the table replay, then the record's table checks.
        ZAVDataModel *model = f.table->getDataModel();
        for (int r = 0; r < rows; ++r) {
            // Names count rows from 1 and the model from 0: index (0, 0) is checked as
            // "row_1_col_F00". The floor builds its names by the same pattern.
            const QString prefix = QStringLiteral("row_%1_col_").arg(r + 1);
            for (int c = 0; c < kColumns; ++c) {
                ZAVDataItem *item = model->itemFromIndex(model->index(r, c));
                const int result = manager->checkField(prefix + fieldName(c), item->childText(true));
                if (result == 1 || result == 2)
                    manager->markTableItem(item, result);
            }
        }
        manager->checkTable(f.table, model, record.documentElement());
        // Flushed while the clock runs, so that writing the report counts, as the floor's
        // stream.flush() does.
        manager->flushReport();
        state.PauseTiming();
        QString text;
        manager->finishReport(&text);
        // What follows the first 13 characters of the text is used as the path of the report to
        // delete. The result of remove() is ignored, so if the length of that leading part
        // changes, reports pile up without notice.
        QFile::remove(text.mid(13));
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void BM_TableChecks_PlainLoop(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Fixture &f = fixture(rows);
    // Filled before the timed loop, with one entry per cell (20,000 for 1,000 rows), so the floor
    // pays only for the lookups.
    QHash<QString, QString> expected;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            expected.insert(QStringLiteral("row_%1_col_").arg(r + 1) + fieldName(c), QStringLiteral("V%1").arg(c));
    for (auto _ : state) {
        // The same file is truncated and rewritten in each pass, so its size does not grow with
        // the iterations.
        QFile out(folder().filePath(QStringLiteral("plain.html")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        QTextStream stream(&out);
        ZAVDataModel *model = f.table->getDataModel();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const QString name = QStringLiteral("row_%1_col_").arg(r + 1) + fieldName(c);
                const QString actual = model->index(r, c).data().toString();
                const bool ok = expected.value(name) == actual;
                stream << (ok ? "<div class=\"okfield\">" : "<div class=\"error\">") << "000001|05:06:07| <b>Table Field check: </b><span>"
                       << name << '=' << actual << " </span></div>\n";
            }
        }
        stream.flush();
    }
    state.counters["rows"] = rows;
}

} // namespace

// Both sides must run with the same sizes to be comparable as a pair. Real time is used so that
// waiting for the file counts too.
#define CHECKS(f) BENCHMARK(f)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
CHECKS(BM_TableChecks_Manager);
CHECKS(BM_TableChecks_PlainLoop);

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    // It lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    // Registered before the run, because fixture() parses its display only when a benchmark first
    // asks for it.
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    const int result = BenchPairs::run(argc, argv, {{"BM_TableChecks_Manager", "BM_TableChecks_PlainLoop", ""}});
    // The map is a function-local static and would otherwise outlive main(), destroying its GUI
    // objects after the QApplication. The result is kept in a variable so that this can happen
    // before the return.
    fixtures().clear();
    return result;
}
