// The dynamic display of a session beside plain Qt references: taking the dynamic display of an
// incoming display (100 KB, 1 MB, 5 MB of display text) against a QDomDocument parse of the same
// text; the session's reading of a display with its key found and without; switching among 100
// cached displays; the cache's memory; and a 1 MB document loaded from Base64 rows of 32 KB of the
// host's answer against the same work in plain Qt: the row texts
// decoded with QByteArray::fromBase64, the document parsed with QDomDocument and walked into a
// QStandardItemModel (one row per element, one per attribute), the previous model destroyed.
#include "dynamicdisplay.h"
#include "logmodule.h"
#include "pairratios.h"
#include "objectsettings.h"
#include "zavdatacontainer.h"
#include "zavtelegramparts.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QHash>
#include <QStandardItemModel>
#include <QUuid>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

const QByteArray kDynamic = "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"DP1\" "
                            "insertBefore=\"L1\" includeObject=\"L1\"/></SubDisplay></DynDisplay>";

QByteArray displayText(int bytes, const QString &dds = QStringLiteral("PGM100"))
{
    QByteArray text = QStringLiteral("<Display><SubDisplay Name=\"D\" dds=\"%1\" fmt=\"FMT01\" user=\"user01\">")
                          .arg(dds)
                          .toUtf8();
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("<Label Name=\"L%1\" x=\"%2\" y=\"%3\" T=\"Text of label %1\"/>")
                    .arg(i)
                    .arg(i % 80)
                    .arg(i / 80)
                    .toUtf8();
    text += "</SubDisplay></Display>";
    return text;
}

struct Session
{
    Session()
    {
        params.insert(QStringLiteral("IsSuperUser"), true);
        settings.setGlobalParams(&params);
    }
    QHash<QString, QVariant> params;
    ObjectSettings settings;
};

void BM_ProcessIncomingDisplay(benchmark::State &state)
{
    Session session;
    DynamicDisplay dynamic(&session.settings, QStringLiteral("BENCH"));
    const QByteArray text = displayText(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dynamic.processIncomingDisplay(text, kDynamic, QStringLiteral("USER")));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The session finds the key in the bytes of the display beside its one reading of it: that
// reading with the key found and without it (the object parser behind it left out).
void BM_DisplayReading(benchmark::State &state)
{
    const QByteArray text = displayText(int(state.range(0)));
    const bool key = state.range(1) != 0;
    for (auto _ : state) {
        if (key)
            benchmark::DoNotOptimize(DynamicDisplay::displayKeyOf(text).displayFileName);
        ZAVTelegramParts parts;
        benchmark::DoNotOptimize(ZAVXmlReader::read(&parts, text).ok);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_DomParseReference(benchmark::State &state)
{
    const QByteArray text = displayText(int(state.range(0)));
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(document.setContent(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_SwitchAmong100(benchmark::State &state)
{
    Session session;
    DynamicDisplay dynamic(&session.settings, QStringLiteral("BENCH"));
    QList<QByteArray> displays;
    for (int i = 0; i < 100; ++i) {
        displays << displayText(2000, QStringLiteral("PGM%1").arg(i));
        dynamic.processIncomingDisplay(displays.last(), kDynamic, QStringLiteral("USER"));
    }
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dynamic.processIncomingDisplay(displays.at(next), QByteArray(), QString()));
        next = (next + 1) % displays.size();
    }
    state.counters["cacheBytes"] = double(dynamic.cacheBytes());
    state.counters["entries"] = double(dynamic.cacheSize());
}

// A 1 MB document in Base64 rows of 32 KB, as the host answers a load request.
struct LoadAnswer
{
    LoadAnswer()
    {
        QByteArray body = "<DynDisplay><SubDisplay Name=\"D\">";
        for (int i = 0; body.size() < 1024 * 1024 - 64; ++i)
            body += QStringLiteral("<DynamicPanel Name=\"P%1\" layout=\"hs\"/>").arg(i).toUtf8();
        body += "</SubDisplay></DynDisplay>";
        document = body;
        const QByteArray base64 = body.toBase64();
        for (int at = 0; at < base64.size(); at += 32 * 1024)
            rows << base64.mid(at, 32 * 1024);
    }

    COMUIXMLData response(const QUuid &id) const
    {
        auto *root = new QObject;
        auto *control = new ZAVDataContainer(1, 1, root);
        control->setObjectName(QStringLiteral("GETDSP_CTL"));
        control->setColumnData(0, 0, QStringLiteral("KTRMSG"), QString(), 100, false, ZAVDataFormater::TextField);
        auto *list = new ZAVDataContainer(rows.size(), 5, root);
        list->setObjectName(QStringLiteral("GETDSP_SFL"));
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList values{QStringLiteral("/dyn/user/PGM100-FMT01.xml"), QStringLiteral("1"),
                                     QString::fromLatin1(rows.at(r)), QString::number(rows.at(r).size()),
                                     QString::number(QByteArray::fromBase64(rows.at(r)).size())};
            const QStringList fields{"PATH", "EXIST", "B64_DATA", "B64_SIZE", "REG_SIZE"};
            for (int c = 0; c < 5; ++c)
                list->setColumnData(r, c, fields.at(c), values.at(c), 40000, false, ZAVDataFormater::TextField);
        }
        COMUIXMLData data;
        data.setUuid(id);
        data.setObject(root);
        return data;
    }

    QByteArray document;
    QList<QByteArray> rows;
};

void BM_LoadAnswer1MB(benchmark::State &state)
{
    Session session;
    DynamicDisplay dynamic(&session.settings, QStringLiteral("BENCH"));
    const LoadAnswer answer;
    const QUuid id = QUuid::createUuid();
    dynamic.setLoadRequestId(id);
    for (auto _ : state) {
        state.PauseTiming();
        COMUIXMLData response = answer.response(id);
        state.ResumeTiming();
        dynamic.slotResponseCOMUIXML(response);
        // The model of the answer before goes as it would in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.PauseTiming();
        delete response.takeObject();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * answer.document.size());
}

void addRows(QStandardItem *parent, const QDomElement &element)
{
    auto *row = new QStandardItem(element.attribute(QStringLiteral("Name")));
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode a = attributes.item(i);
        row->appendRow({new QStandardItem(a.nodeName()), new QStandardItem(a.nodeValue())});
    }
    parent->appendRow(row);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        addRows(row, child);
}

// The same rows as texts, as the answer's container holds them: decoded, joined, parsed and
// walked into a model that replaces the one before.
void BM_PlainLoadReference(benchmark::State &state)
{
    const LoadAnswer answer;
    QStringList texts;
    for (const QByteArray &row : answer.rows)
        texts << QString::fromLatin1(row);
    QDomDocument document;
    std::unique_ptr<QStandardItemModel> model;
    for (auto _ : state) {
        QByteArray bytes;
        for (const QString &text : qAsConst(texts))
            bytes += QByteArray::fromBase64(text.trimmed().toLatin1());
        document = QDomDocument();
        document.setContent(bytes);
        auto next = std::make_unique<QStandardItemModel>();
        for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            addRows(next->invisibleRootItem(), e);
        model = std::move(next);
        benchmark::DoNotOptimize(model->rowCount());
    }
    state.SetBytesProcessed(state.iterations() * answer.document.size());
}

} // namespace

BENCHMARK(BM_ProcessIncomingDisplay)->Arg(100 * 1024)->Arg(1024 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayReading)
    ->ArgsProduct({{1024 * 1024}, {0, 1}})
    ->ArgNames({"bytes", "key"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DomParseReference)->Arg(100 * 1024)->Arg(1024 * 1024)->Arg(5 * 1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchAmong100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAnswer1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoadReference)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_ProcessIncomingDisplay", "BM_DomParseReference", ""},
                            {"BM_LoadAnswer1MB", "BM_PlainLoadReference", ""}});
}
