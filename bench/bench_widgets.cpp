// Building whole displays: generated screens of 200, 1,000 and 3,000 widgets (labels and combo
// boxes in turn, each with its own position, font, colours and text; every combo box with three
// entries and a preselected value) built by the object parser through the GUI object creator,
// beside the same widgets from an equivalent Qt Designer form loaded by QUiLoader.
//
// Time: milliseconds per display, from the text to the built widget tree (not shown); deleting
// the display is outside the timing. Memory: heap bytes a built display keeps (malloc
// statistics), per widget. The end of the run prints ours / QUiLoader for every size.

#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"

#include <QApplication>
#include <QBuffer>
#include <QUiLoader>
#include <QWidget>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>

// Both sides are generated from the same element list: elements() describes the widgets,
// screenXml() and uiForm() write them in their two formats, and runDisplays() times a build
// function that turns such a text into a widget tree. The same function then builds one more
// display to measure its heap. RatioReporter collects the figures while the benchmarks run, so its
// table can be printed only afterwards. Deprecation warnings stay off up to the matching pop
// because the QXml reader classes are marked deprecated.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

struct Element
{
    bool combo;
    int x, y;
    QString name, family, foreground, background, text;
    int pointSize;
    bool bold;
};

// Every property follows from the index alone, so repeated calls give the same widgets. Index 7 is
// the combo box C7 at x 130, y 24, in DejaVu Serif, 11 points, not bold, with #404040 as
// foreground.
QList<Element> elements(int count)
{
    static const char *families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
    static const char *colours[] = {"#c00000", "#0000c0", "#006000", "#404040"};
    QList<Element> out;
    for (int i = 0; i < count; ++i) {
        Element e;
        e.combo = i % 2 == 1;
        // Six columns of 130 by 24 pixels hold widgets of 120 by 22, which leaves gaps of 10 and 2
        // pixels and no overlap.
        e.x = (i % 6) * 130;
        e.y = (i / 6) * 24;
        e.name = QStringLiteral("%1%2").arg(e.combo ? QStringLiteral("C") : QStringLiteral("L")).arg(i);
        e.family = QLatin1String(families[i % 3]);
        e.foreground = QLatin1String(colours[i % 4]);
        e.background = QLatin1String(colours[(i + 2) % 4]) == e.foreground ? QStringLiteral("#ffffff")
                                                                            : QStringLiteral("#f0f0e0");
        e.text = QStringLiteral("Field %1").arg(i);
        e.pointSize = 8 + i % 4;
        e.bold = i % 3 == 0;
        out << e;
    }
    return out;
}

// Turns a colour name into style sheet notation: "#c00000" gives "rgba(192, 0, 0, 255)".
QString rgba(const QString &name)
{
    const QColor c(name);
    return QStringLiteral("rgba(%1, %2, %3, 255)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Names and texts go into the XML unescaped, so elements() must not produce characters such as &
// or < or quotation marks. The same holds for uiForm().
QString screenXml(int count)
{
    QString xml = QStringLiteral("<SubDisplay dds=\"BENCH\" fmt=\"CTL\">");
    for (const Element &e : elements(count)) {
        // Positions are written one higher than in the form, which takes e.x and e.y as they are:
        // the widget at 130, 24 gets x 131 and y 25 here.
        const QString common =
            QStringLiteral(" Name=\"%1\" pt=\"px\" x=\"%2\" y=\"%3\" w=\"120\" h=\"22\" font=\"%4\" fs=\"%5\" b=\"%6\""
                           " FC=\"%7\" BC=\"%8\"")
                .arg(e.name)
                .arg(e.x + 1)
                .arg(e.y + 1)
                .arg(e.family)
                .arg(e.pointSize)
                .arg(e.bold ? 1 : 0)
                .arg(e.foreground, e.background);
        if (e.combo)
            xml += QStringLiteral("<ComboBox%1 fmt=\"REC\" T=\"B\"><VE value=\"A\" T=\"Alpha\"/>"
                                  "<VE value=\"B\" T=\"Beta\"/><VE value=\"C\" T=\"Gamma\"/></ComboBox>")
                       .arg(common);
        else
            xml += QStringLiteral("<Label%1 T=\"%2\"/>").arg(common, e.text);
    }
    return xml + QStringLiteral("</SubDisplay>");
}

// The same widgets as a Designer form: geometry, font, the colours as a style sheet, text or
// entries with the current one.
QByteArray uiForm(int count)
{
    QString ui = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>Bench</class>"
                                "<widget class=\"QWidget\" name=\"Bench\">");
    for (const Element &e : elements(count)) {
        const QString cls = e.combo ? QStringLiteral("QComboBox") : QStringLiteral("QLabel");
        ui += QStringLiteral("<widget class=\"%1\" name=\"%2\">").arg(cls, e.name);
        ui += QStringLiteral("<property name=\"geometry\"><rect><x>%1</x><y>%2</y><width>120</width>"
                             "<height>22</height></rect></property>")
                  .arg(e.x)
                  .arg(e.y);
        ui += QStringLiteral("<property name=\"font\"><font><family>%1</family><pointsize>%2</pointsize>"
                             "<bold>%3</bold></font></property>")
                  .arg(e.family)
                  .arg(e.pointSize)
                  .arg(e.bold ? QStringLiteral("true") : QStringLiteral("false"));
        // The leading dot limits a rule to exactly this class, without its subclasses. The second
        // colour is used twice, as background and as selection background.
        ui += QStringLiteral("<property name=\"styleSheet\"><string>.%1{color: %2;} .%1{background: %3; "
                             "selection-background-color: %3; } </string></property>")
                  .arg(cls, rgba(e.foreground), rgba(e.background));
        if (e.combo) {
            // An item of the form has only a text, so value and caption are joined in it.
            for (const char *entry : {"A = Alpha", "B = Beta", "C = Gamma"})
                ui += QStringLiteral("<item><property name=\"text\"><string>%1</string></property></item>")
                          .arg(QLatin1String(entry));
            // The index counts from 0, so 1 selects "B = Beta", the entry that the screen text
            // names with T="B".
            ui += QStringLiteral("<property name=\"currentIndex\"><number>1</number></property>");
        } else {
            ui += QStringLiteral("<property name=\"text\"><string>%1</string></property>").arg(e.text);
        }
        ui += QStringLiteral("</widget>");
    }
    ui += QStringLiteral("</widget><resources/><connections/></ui>");
    return ui.toUtf8();
}

// The object lives until the process ends, so the pointer given to a parser stays valid.
ObjectSettings &settings()
{
    static ObjectSettings s;
    s.setBaseFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    return s;
}

// One parser serves all displays, as one serves all displays of a GUI session.
QWidget *buildOurs(ObjectParser &parser, const QString &xml)
{
    // The parser is reused and runDisplays() has deleted the previous display by now, so the old
    // root must not be left in place for this text.
    parser.setRootObject(nullptr);
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(xml);
    reader.parse(&source, false);
    // The result of parse() is not looked at here. A root that is missing or no widget gives null,
    // which runDisplays() reports together with displays that have too few widgets. The caller
    // owns the returned widget.
    return qobject_cast<QWidget *>(parser.getRootObject());
}

QWidget *buildReference(QUiLoader &loader, const QByteArray &form)
{
    QBuffer buffer;
    buffer.setData(form);
    buffer.open(QIODevice::ReadOnly);
    return loader.load(&buffer);
}

// Large blocks are mapped on their own and do not appear in uordblks, so hblkhd has to be added
// for them.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template<typename Build>
void runDisplays(benchmark::State &state, Build build)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QWidget> display(build());
        // The search goes through all levels but leaves out the display itself. The test is for at
        // least count, because a combo box may have child widgets of its own.
        if (!display || display->findChildren<QWidget *>().size() < count) {
            state.SkipWithError("display incomplete");
            break;
        }
        state.PauseTiming();
        display.reset();
        // No event loop runs between iterations, so objects given to deleteLater() would pile up.
        // Sending their events by hand removes them while the clock is stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Heap kept by one built display, per widget.
    malloc_trim(0);
    // This comes after the timed loop, so that memory allocated once for the first display, such
    // as font caches, is largely there already and not charged to this one.
    const size_t before = heapInUse();
    std::unique_ptr<QWidget> display(build());
    const size_t after = heapInUse();
    display.reset();
    // The sizes are unsigned, so a heap that shrank must be caught before subtracting or the
    // difference would wrap round to a huge number. 1,200,000 bytes more for 1,000 widgets give
    // 1,200.
    state.counters["heap_per_widget"] = double(after > before ? after - before : 0) / count;
    state.counters["widgets"] = count;
}

void BM_Ours(benchmark::State &state)
{
    // The text is generated before the loop, so only parsing and building are timed.
    const QString xml = screenXml(int(state.range(0)));
    ObjectParser parser(&settings());
    parser.setSessionID(QStringLiteral("BENCH"));
    runDisplays(state, [&parser, &xml]() { return buildOurs(parser, xml); });
}

void BM_QUiLoader(benchmark::State &state)
{
    const QByteArray form = uiForm(int(state.range(0)));
    QUiLoader loader;
    runDisplays(state, [&loader, &form]() { return buildReference(loader, form); });
}

BENCHMARK(BM_Ours)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QUiLoader)->Arg(200)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the times and heap figures kept for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // "BM_Ours/1000_median" is split into the side BM_Ours and the size 1000. The
            // underscore is searched for after the slash only, so the one in BM_Ours does no harm.
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            const std::string side = name.substr(0, slash);
            std::string size = slash == std::string::npos ? std::string() : name.substr(slash + 1);
            // With repetitions only the medians count.
            const auto suffix = size.find('_');
            if (suffix != std::string::npos) {
                if (size.substr(suffix + 1) != "median")
                    continue;
                size = size.substr(0, suffix);
            }
            // The median has the same key as the single repetitions and is reported after them, so
            // it replaces their values.
            mTimes[size][side] = run.GetAdjustedRealTime();
            const auto heap = run.counters.find("heap_per_widget");
            if (heap != run.counters.end())
                mHeap[size][side] = heap->second.value;
        }
    }
    void printRatios() const
    {
        std::printf("\nwidgets  ours ms  QUiLoader ms  time ratio  ours B/widget  QUiLoader B/widget  heap ratio\n");
        // The keys are strings and sort as text, so the row for 1000 comes before the one for 200.
        for (const auto &entry : mTimes) {
            const auto &t = entry.second;
            // at() throws for a size without heap figures, so a benchmark added here must set
            // heap_per_widget, as runDisplays() does.
            const auto &h = mHeap.at(entry.first);
            // A filter on the command line may have run only one side, which leaves nothing to
            // compare.
            if (!t.count("BM_Ours") || !t.count("BM_QUiLoader"))
                continue;
            // A ratio below 1 means ours needs less: 30 ms against 40 ms prints 0.75. A reference
            // heap of 0 prints 0 instead of dividing by it.
            std::printf("%7s  %7.2f  %12.2f  %10.2f  %13.0f  %18.0f  %10.2f\n", entry.first.c_str(), t.at("BM_Ours"),
                        t.at("BM_QUiLoader"), t.at("BM_Ours") / t.at("BM_QUiLoader"), h.at("BM_Ours"),
                        h.at("BM_QUiLoader"), h.at("BM_QUiLoader") > 0 ? h.at("BM_Ours") / h.at("BM_QUiLoader") : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> mTimes;
    std::map<std::string, std::map<std::string, double>> mHeap;
};

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    // The platform is chosen in the QApplication constructor, so this must be set before it. With
    // offscreen no display server is needed.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the options it knows, so whatever is left is unknown and ends the
    // run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
