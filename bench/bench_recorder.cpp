// The recorder: a recording of N records (500 and 5,000), each filled by ten writes through the
// recorder's writers (field checks with check, wait and substring, a pop-up, table checks and
// selection parameters, a clipboard entry), the next record begun after each. The floor appends
// the same elements with plain QDom calls to a record element it holds. Time per write in
// microseconds; the ratio must not grow with the number of records.

#include "pairratios.h"

#include "testmanager.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>

#include <memory>

namespace {

// Five field values, one pop-up, two table checks, one selection parameter and one clipboard entry
// make ten. Both cases divide by this number, so it must change together with the two loop bodies.
constexpr int kWritesPerRecord = 10;

// Valid for n from 0 to 4. The list is static, so the returned reference stays good after the call
// and the names are built only once.
const QString &fieldName(int n)
{
    static const QStringList names{QStringLiteral("ART"), QStringLiteral("LOC"), QStringLiteral("QTY"),
                                   QStringLiteral("DOCK"), QStringLiteral("URG")};
    return names.at(n);
}

// Each pass records into a new manager. The clock stands still while the manager is created and
// while it is destroyed, so the time covers only the writes and the change from record to record.
void BM_Recorder_Writers(benchmark::State &state)
{
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<TestManager>();
        manager->setState(TestManager::RecordingState);
        state.ResumeTiming();
        for (int record = 1; record <= records; ++record) {
            manager->setCurrentInputNumber(record);
            const QString number = QString::number(record);
            // Only field 0 gets a wait of 2000 and only field 1 the substring "1,3"; the floor
            // sets its wait and substr attributes for the same two fields.
            for (int field = 0; field < 5; ++field)
                manager->setTestValue(fieldName(field), number, 2, field == 0 ? 2000 : 0,
                                      field == 1 ? QStringLiteral("1,3") : QString());
            manager->addPopUp(QStringLiteral("Stock is low"));
            manager->addTableCheck(QStringLiteral("SubfileRows"), QString(), QString(), record % 7, false);
            manager->addTableCheck(QStringLiteral("row_1_col_TART"), QStringLiteral("TART=A1"), number, 0, false);
            manager->addTableSelectionParameter(QStringLiteral("TestSelect"), QStringLiteral("TLOC"),
                                                QStringLiteral("TLOC=L1"), number, QString(), 1, false);
            manager->addClipboardInputField(QStringLiteral("ART"), QStringLiteral("ID") + number, number, false);
        }
        benchmark::DoNotOptimize(manager->getRecordRoot());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records * kWritesPerRecord);
    // The flags multiply the writes by the iterations, divide by the elapsed time and invert the
    // result, which leaves seconds per write. With 500 records there are 5,000 writes; at 10 ms a
    // pass the value is 0.000002, that is 2 microseconds.
    state.counters["us_per_write"] = benchmark::Counter(double(records * kWritesPerRecord),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

// A QDomElement is a handle to a shared node, so the parent passed by value is still the one in
// the tree, and changes made through the returned element reach the document. The new element goes
// to the end without any search for an existing one of that name.
QDomElement child(QDomDocument &document, QDomElement parent, const QString &name)
{
    QDomElement element = document.createElement(name);
    parent.appendChild(element);
    return element;
}

// The record element stays in a local variable while its entries are appended, so no step looks
// anything up in the growing document. The cost per write should therefore hardly depend on the
// number of records.
void BM_Recorder_DomFloor(benchmark::State &state)
{
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QDomDocument document = TestManager::createScriptDocument();
        QDomElement root = document.documentElement();
        state.ResumeTiming();
        for (int record = 1; record <= records; ++record) {
            QDomElement held = child(document, root, TestManager::userInputName(record));
            const QString number = QString::number(record);
            for (int field = 0; field < 5; ++field) {
                QDomElement entry = child(document, held, fieldName(field));
                entry.setAttribute(QStringLiteral("check"), 2);
                if (field == 0)
                    entry.setAttribute(QStringLiteral("wait"), 2000);
                if (field == 1)
                    entry.setAttribute(QStringLiteral("substr"), QStringLiteral("1,3"));
                entry.appendChild(document.createTextNode(number));
            }
            child(document, held, QStringLiteral("PopUp")).appendChild(document.createTextNode(QStringLiteral("Stock is low")));
            QDomElement checks = child(document, held, QStringLiteral("TableCheck"));
            child(document, checks, QStringLiteral("SubfileRows")).setAttribute(QStringLiteral("count"), record % 7);
            QDomElement cell = child(document, checks, QStringLiteral("row_1_col_TART"));
            cell.setAttribute(QStringLiteral("sel"), QStringLiteral("TART=A1"));
            cell.appendChild(document.createTextNode(number));
            // The inner call makes the TableSelection container and the outer one puts TLOC into
            // it; the clipboard entry below is nested in the same way.
            QDomElement selection = child(document, child(document, held, QStringLiteral("TableSelection")),
                                          QStringLiteral("TLOC"));
            selection.setAttribute(QStringLiteral("sel"), QStringLiteral("TLOC=L1"));
            selection.setAttribute(QStringLiteral("count"), 1);
            selection.appendChild(document.createTextNode(number));
            QDomElement clip = child(document, child(document, held, QStringLiteral("ClipboardInput")),
                                     QStringLiteral("ART"));
            clip.appendChild(document.createTextNode(QStringLiteral("ID") + number));
        }
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        document = QDomDocument();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records * kWritesPerRecord);
    state.counters["us_per_write"] = benchmark::Counter(double(records * kWritesPerRecord),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

} // namespace

// One macro gives both cases the same sizes, clock and repetitions, so their times can be set
// against each other. The tenfold step from 500 to 5,000 records is what shows a cost that grows
// with the recording. UseRealTime bases the rates on wall time instead of CPU time.
#define RECORDER(f) BENCHMARK(f)->Arg(500)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)
RECORDER(BM_Recorder_Writers);
RECORDER(BM_Recorder_DomFloor);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Recorder_Writers", "BM_Recorder_DomFloor", ""}});
}
