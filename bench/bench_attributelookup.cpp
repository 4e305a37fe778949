// Attribute lookups of the screen-description tree: an object with 30 and with 100 attribute
// items (in three groups, as the catalogue makes them), each attribute looked up by its name and
// by its attribute-type flag, and in the same run the same names in a plain
// QHash<QString, item*> as the reference. Reported: lookups per second.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"

#include <QApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Entry i of names and entry i of flags belong to the same attribute item. byName points at the
// very items that were put into the tree and does not own them.
struct Fixture
{
    QDomDocument doc;
    std::unique_ptr<ZAVTreeObjectModel> model;
    ZAVTreeObjectItem *object = nullptr;
    QStringList names;
    QList<uint> flags;
    QHash<QString, ZAVTreeAttributeItem *> byName;
};

std::unique_ptr<Fixture> makeFixture(int attributes)
{
    auto f = std::make_unique<Fixture>();
    f->model = std::make_unique<ZAVTreeObjectModel>();
    QDomElement e = f->doc.createElement(QStringLiteral("Label"));
    f->doc.appendChild(e);
    f->object = new ZAVTreeObjectItem(QStringLiteral("Label"));
    f->object->setDomElement(e);
    f->model->appendItem(f->object, f->model->getRootItem());
    ZAVTreeAttributeItem *groups[3];
    for (int g = 0; g < 3; ++g)
        groups[g] = ZAVTreeObjectModel::findOrCreateGroupItem(QStringLiteral("Group%1").arg(g), f->object, g);
    for (int i = 0; i < attributes; ++i) {
        const QString name = QStringLiteral("attr%1").arg(i);
        // One distinct flag bit per attribute where there are bits enough, as catalogue names give them.
        const uint flag = 1u << (1 + i % 30);
        auto *item = new ZAVTreeAttributeItem(name, name, QString(), ZAVTreeAttributeItem::StringType);
        item->setDomElement(e);
        // The items go round the groups in turn: 30 make 10 in each, 100 make 34, 33 and 33. None
        // hangs directly on the object, so a lookup starting there has to reach into the groups.
        f->model->appendItem(item, groups[i % 3]);
        item->setAttributeType(ZAVTreeAttributeItem::AttributeType(flag));
        f->names << name;
        // The shift runs from 1 to 30. With 100 attributes the bits repeat: items 0, 30, 60 and 90
        // share bit 1 and all lie in group 0. The list then has 100 entries but 30 distinct
        // values, and a lookup counts as found whichever item it returns.
        f->flags << flag;
        f->byName.insert(name, item);
    }
    return f;
}

// The fixture is built before the timed loop, and again for each call the library makes to settle
// the iteration count. One iteration looks up every name once.
void BM_LookupByName(benchmark::State &state)
{
    auto f = makeFixture(int(state.range(0)));
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString &name : qAsConst(f->names))
            found += ZAVTreeAttributeItem::findAttributeByName(f->object, name) != nullptr;
    }
    // Using the hit count after the loop keeps the lookups from being removed as dead code.
    benchmark::DoNotOptimize(found);
    // kIsRate divides the total by the measured time: 1,000 iterations over 100 names count as
    // 100,000 lookups.
    state.counters["lookups_per_s"] = benchmark::Counter(double(state.iterations()) * f->names.size(),
                                                         benchmark::Counter::kIsRate);
}

void BM_LookupByFlags(benchmark::State &state)
{
    auto f = makeFixture(int(state.range(0)));
    qint64 found = 0;
    for (auto _ : state) {
        for (uint flag : qAsConst(f->flags))
            found += ZAVTreeAttributeItem::findAttributeByFlags(f->object, ZAVTreeAttributeItem::AttributeType(flag)) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.counters["lookups_per_s"] = benchmark::Counter(double(state.iterations()) * f->flags.size(),
                                                         benchmark::Counter::kIsRate);
}

// Uses the same fixture and the same name strings as BM_LookupByName, so the two differ in the
// lookup alone.
void BM_HashLookup(benchmark::State &state)
{
    auto f = makeFixture(int(state.range(0)));
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString &name : qAsConst(f->names))
            found += f->byName.value(name) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.counters["lookups_per_s"] = benchmark::Counter(double(state.iterations()) * f->names.size(),
                                                         benchmark::Counter::kIsRate);
}

} // namespace

// All three take the same sizes, so each lookup has a reference run of equal size.
BENCHMARK(BM_LookupByName)->Arg(30)->Arg(100);
BENCHMARK(BM_LookupByFlags)->Arg(30)->Arg(100);
BENCHMARK(BM_HashLookup)->Arg(30)->Arg(100);

int main(int argc, char **argv)
{
    // Keeps a platform already chosen in the environment and falls back to offscreen; it must be
    // settled before the QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_LookupByName", "BM_HashLookup", ""}, {"BM_LookupByFlags", "BM_HashLookup", ""}});
}
