// Input displays: 2,000 input widgets (line edits with a range check, check boxes, spin boxes and
// radio groups of three buttons, in turn) built by the object parser through the GUI object
// creator, beside the same plain Qt widgets (QLineEdit with a QRegExpValidator, QCheckBox,
// QDoubleSpinBox, QRadioButton) built in code. Then the collection of the 2,000 changed values
// into the return document, beside writing the same values into a QDomDocument directly (each
// line edit's check asked, each radio group's checked button looked up, as the collection does).
//
// BM_InputScreenSaxOnly reads the same screen text with a handler that does nothing: the share of
// the parsed display that is the XML reading itself.
//
// Time: milliseconds per display (from the text to the built widget tree; deleting it is outside
// the timing) and per collection. The end of the run prints ours / reference for each pair.

#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "pairratios.h"
#include "zavcheckbox.h"
#include "zavlineedit.h"
#include "zavradiogroup.h"
#include "zavspinbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QVBoxLayout>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kWidgets = 2000;

QString screenText()
{
    QString xml = QStringLiteral(R"(<SubDisplay Name="D" dds="BENCH" fmt="REC">)");
    for (int i = 0; i < kWidgets; ++i) {
        const QString pos = QStringLiteral(R"(x="%1" y="%2")").arg(i % 8 * 12 + 1).arg(i / 8 + 1);
        switch (i % 4) {
        case 0:
            xml += QStringLiteral(R"(<LineEdit Name="F%1" fld="F%1" fmt="REC" type="6" sz="5" Range="1#SEP#5000" T="%1" %2/>)")
                       .arg(i)
                       .arg(pos);
            break;
        case 1:
            xml += QStringLiteral(R"(<CheckBox Name="F%1" fld="F%1" fmt="REC" T="Check %1" D="0" %2/>)").arg(i).arg(pos);
            break;
        case 2:
            xml += QStringLiteral(R"(<SpinBox Name="F%1" fld="F%1" fmt="REC" maxV="5000" value="%1" %2/>)").arg(i).arg(pos);
            break;
        default:
            xml += QStringLiteral(R"(<RadioGroup Name="F%1" fld="F%1" fmt="REC" T="A" %2>)"
                                  R"(<VE value="A" T="One"/><VE value="B" T="Two"/><VE value="C" T="Three"/></RadioGroup>)")
                       .arg(i)
                       .arg(pos);
        }
    }
    return xml + QStringLiteral("</SubDisplay>");
}

GuiObjectCreator *creator()
{
    static GuiObjectCreator *instance = [] {
        auto *c = new GuiObjectCreator;
        ObjectParser::addObjectCreateInterface(c, QString());
        return c;
    }();
    return instance;
}

QWidget *parseDisplay(const QString &text)
{
    creator();
    ObjectSettings settings;
    settings.setLanguage(QStringLiteral("ENU"));
    ObjectParser parser(&settings);
    parser.setSessionID(QStringLiteral("BENCH"));
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(text);
    reader.parse(&source, false);
    return qobject_cast<QWidget *>(parser.getRootObject());
}

// The same widgets in code: one validator per line edit, the radio buttons of a group in a
// button group of their own parent.
QWidget *buildPlain()
{
    auto *root = new QWidget;
    for (int i = 0; i < kWidgets; ++i) {
        QWidget *w = nullptr;
        switch (i % 4) {
        case 0: {
            auto *line = new QLineEdit(QString::number(i), root);
            line->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{0,5}")), line));
            line->setMaxLength(5);
            w = line;
            break;
        }
        case 1:
            w = new QCheckBox(QStringLiteral("Check %1").arg(i), root);
            break;
        case 2: {
            auto *spin = new QDoubleSpinBox(root);
            spin->setRange(0, 5000);
            spin->setDecimals(0);
            spin->setValue(i);
            w = spin;
            break;
        }
        default: {
            auto *group = new QWidget(root);
            for (const char *text : {"One", "Two", "Three"})
                new QRadioButton(QLatin1String(text), group);
            group->findChildren<QRadioButton *>().first()->setChecked(true);
            w = group;
        }
        }
        w->setObjectName(QStringLiteral("F%1").arg(i));
        w->setGeometry((i % 8) * 100, (i / 8) * 20, 96, 18);
    }
    return root;
}

void BM_InputDisplayParsed(benchmark::State &state)
{
    const QString text = screenText();
    for (auto _ : state) {
        QWidget *display = parseDisplay(text);
        benchmark::DoNotOptimize(display);
        state.PauseTiming();
        delete display;
        state.ResumeTiming();
    }
}

void BM_InputDisplayPlainQt(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget *display = buildPlain();
        benchmark::DoNotOptimize(display);
        state.PauseTiming();
        delete display;
        state.ResumeTiming();
    }
}

// Where the cost goes: reading the screen text alone, with a handler that does nothing.
void BM_InputScreenSaxOnly(benchmark::State &state)
{
    const QString text = screenText();
    for (auto _ : state) {
        QXmlDefaultHandler handler;
        QXmlSimpleReader reader;
        reader.setContentHandler(&handler);
        QXmlInputSource source;
        source.setData(text);
        benchmark::DoNotOptimize(reader.parse(&source, false));
    }
}

// Every field changed, as after the user's edits.
void changeAll(QWidget *display)
{
    for (ZAVLineEdit *line : display->findChildren<ZAVLineEdit *>()) {
        line->setText(QStringLiteral("42"));
        line->setModified(true);
    }
    for (ZAVCheckBox *box : display->findChildren<ZAVCheckBox *>())
        box->click();
    for (ZAVSpinBox *spin : display->findChildren<ZAVSpinBox *>())
        spin->setValue(spin->value() + 1);
    for (ZAVRadioGroup *group : display->findChildren<ZAVRadioGroup *>())
        group->buttons().at(1)->click();
}

void BM_InputCollectParsed(benchmark::State &state)
{
    std::unique_ptr<QWidget> display(parseDisplay(screenText()));
    changeAll(display.get());
    QList<ZAVCommonObject *> objects;
    for (QObject *child : display->children()) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            objects << object;
    }
    if (objects.size() != kWidgets)
        state.SkipWithError("the display holds fewer fields");
    for (auto _ : state) {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("ROOT"));
        doc.appendChild(root);
        QDomElement dataIn = doc.createElement(QStringLiteral("DataIn"));
        root.appendChild(dataIn);
        QStringList errors;
        for (ZAVCommonObject *object : qAsConst(objects))
            object->appendObjectData(dataIn, true, errors, nullptr, QString(), nullptr);
        benchmark::DoNotOptimize(doc);
    }
}

void BM_InputCollectPlainDom(benchmark::State &state)
{
    std::unique_ptr<QWidget> display(buildPlain());
    QList<QWidget *> fields;
    for (QObject *child : display->children())
        fields << qobject_cast<QWidget *>(child);
    for (auto _ : state) {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("ROOT"));
        doc.appendChild(root);
        QDomElement dataIn = doc.createElement(QStringLiteral("DataIn"));
        root.appendChild(dataIn);
        QDomElement record = doc.createElement(QStringLiteral("REC"));
        dataIn.appendChild(record);
        for (QWidget *field : qAsConst(fields)) {
            QString value;
            if (auto *line = qobject_cast<QLineEdit *>(field)) {
                // A field its check refuses gives no value, as with ours.
                if (!line->hasAcceptableInput())
                    continue;
                value = line->text();
            } else if (auto *box = qobject_cast<QCheckBox *>(field)) {
                value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
            } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(field)) {
                value = QString::number(spin->value(), 'g', 15);
            } else {
                // The value of the group's checked button, in the order of the buttons.
                const QObjectList buttons = field->children();
                for (int k = 0; k < buttons.size(); ++k) {
                    auto *button = qobject_cast<QRadioButton *>(buttons.at(k));
                    if (button && button->isChecked()) {
                        value = QString(QChar(ushort('A' + k)));
                        break;
                    }
                }
            }
            QDomElement element = doc.createElement(field->objectName());
            element.appendChild(doc.createTextNode(value));
            record.appendChild(element);
        }
        benchmark::DoNotOptimize(doc);
    }
}

BENCHMARK(BM_InputDisplayParsed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputDisplayPlainQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputScreenSaxOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputCollectParsed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputCollectPlainDom)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_InputDisplayParsed", "BM_InputDisplayPlainQt", ""},
                            {"BM_InputCollectParsed", "BM_InputCollectPlainDom", ""}});
}

QT_WARNING_POP
