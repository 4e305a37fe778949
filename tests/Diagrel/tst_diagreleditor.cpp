// The chart editor element: its column of blocks with and without a chart inside, "startIndex"
// and "dataModel", the category label following the panel, the save box (default button by
// category, Discard, with and without changes) and closing a modified and an unmodified display.
#include "diagreltestsupport.h"

#include "diagreldialogs.h"
#include "diagreleditor.h"
#include "zavdynamicpanel.h"
#include "zavxyseries.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtTest>
#include "testsupport.h"

using namespace QtCharts;

using Pairs = QList<QPair<QString, QString>>;

namespace {

// The name serves as both qualified and local name with an empty namespace, so a lookup by either
// finds the value. An empty list gives empty attributes.
QXmlAttributes attributesOf(const Pairs &pairs)
{
    QXmlAttributes attributes;
    for (const auto &pair : pairs)
        attributes.append(pair.first, QString(), pair.first, pair.second);
    return attributes;
}

// A dynamic panel holding an editor element, with or without a chart inside, as the object
// parser builds it; the panel's questions are answered here and its relayed edits logged.
struct EditorSetup
{
    // Builds from the outside in and finishes from the inside out: panel, editor, chart, series,
    // then finishElement of the chart before that of the editor. A null chartMode leaves out the
    // chart, and seriesCount then has no effect.
    explicit EditorSetup(const QString &chartMode, const QXmlAttributes &attributes = QXmlAttributes(),
                         int seriesCount = 0)
    {
        panel = new ZAVDynamicPanel(&window);
        panel->setObjectName(QStringLiteral("DP"));
        // The signal returns a value, and the handler's return is the answer the emitter gets. It
        // reads the member at the moment of asking, so a test can set modified after the setup is
        // built.
        QObject::connect(panel, &ZAVDynamicPanel::signalGetModelModified, panel, [this] { return modified; });
        // The handlers from here on turn each relayed edit into one line of text. Tests compare
        // the whole list, which checks the order of the edits as well as their contents.
        QObject::connect(panel, &ZAVDynamicPanel::signalSaveDynDSP, panel,
                         [this](const QString &category) { log << QStringLiteral("save ") + category; });
        QObject::connect(panel, &ZAVDynamicPanel::signalClearDynDSP, panel, [this] { log << QStringLiteral("clear"); });
        QObject::connect(panel, &ZAVDynamicPanel::signalReload, panel, [this] { log << QStringLiteral("reload"); });
        QObject::connect(panel, &ZAVDynamicPanel::signalChangeToModel, panel,
                         [this](const QString &item, const QString &attribute, const QString &value) {
                             log << QStringLiteral("set %1 %2=%3").arg(item, attribute, value);
                         });
        QObject::connect(panel, &ZAVDynamicPanel::signalInsertItem, panel,
                         [this](const QString &tag, const QString &item, const QString &parentItem, const QString &before) {
                             // The quotes around the last name keep an empty one visible: an
                             // insert at the end reads "before ''".
                             log << QStringLiteral("insert %1 %2 in %3 before '%4'").arg(tag, item, parentItem, before);
                         });
        QObject::connect(panel, &ZAVDynamicPanel::signalRemoveItem, panel,
                         [this](const QString &item) { log << QStringLiteral("remove ") + item; });
        QObject::connect(panel, &ZAVDynamicPanel::signalRefreshDynDSP, panel, [this] { log << QStringLiteral("refresh"); });
        editor = new DiagrelEditor(panel);
        editor->setObjectName(QStringLiteral("E"));
        // Connected once the editor exists, and so behind the panel's own handler for this signal.
        // That is why "remove E" is logged ahead of "close C". A null chart widget would log
        // "close " with no name.
        QObject::connect(editor.data(), &DiagrelEditor::signalCloseEditor, panel,
                         [this](QWidget *chartWidget) { log << QStringLiteral("close ") + (chartWidget ? chartWidget->objectName() : QString()); });
        editor->applyXMLAttributes(QStringLiteral("DIAGREL:DiagrelEditor"), attributes, &settings, QStringLiteral("S"));
        if (!chartMode.isNull()) {
            chart = new ZAVDiagrel(editor);
            chart->setObjectName(QStringLiteral("C"));
            // The mode is set while the chart is still unfinished, as an attribute of its element
            // would be.
            chart->setSeriesDisplayMode(chartMode);
            // Series without table: enough for the chooser, which lists titles and kinds.
            for (int i = 0; i < seriesCount; ++i) {
                auto *series = new ZAVXYSeries(chart);
                series->setObjectName(QStringLiteral("S%1").arg(i));
                series->setTitle(QStringLiteral("Line %1").arg(i));
            }
            chart->finishElement(QStringLiteral("Diagrel"), &settings, QStringLiteral("S"));
        }
        // The editor ends last, when the chart and its series are already its children. This is
        // the step that opens the form.
        editor->finishElement(QStringLiteral("DiagrelEditor"), &settings, QStringLiteral("S"));
        // Opening the form wrote "startIndex"; the tests look at what follows.
        log.clear();
    }

    // Owns the panel and, through it, the editor and the chart. It is not shown, so tests ask
    // isVisibleTo(parent), which ignores hidden ancestors, where isVisible would be false
    // throughout.
    QWidget window;
    ObjectSettings settings;
    ZAVDynamicPanel *panel = nullptr;
    // A QPointer because the panel deletes the editor after a close. Tests wait for it to become
    // null.
    QPointer<DiagrelEditor> editor;
    ZAVDiagrel *chart = nullptr;
    bool modified = false;
    QStringList log;
};

// Answers every box of the plug-in: records its default button and clicks the button named.
struct BoxAnswer
{
    // The runner takes the place of running the box, so no modal loop starts and the code under
    // test goes on as soon as the button is clicked. It captures this object, which therefore has
    // to live as long as the runner is set.
    BoxAnswer()
    {
        DiagrelInternal::setBoxRunner([this](QMessageBox &box) {
            ++shown;
            QAbstractButton *defaultButton = box.defaultButton();
            defaultText = !defaultButton ? QStringLiteral("<none>")
                          : defaultButton == box.button(QMessageBox::Cancel) ? QStringLiteral("Cancel")
                                                                             : defaultButton->text();
            standard = box.standardButtons();
            for (QAbstractButton *button : box.buttons()) {
                // The same split applies when looking for the button to click: own buttons by
                // text, Discard and Cancel by their standard role. A name that fits none leaves
                // the box unanswered.
                const bool named = button->text() == click
                                   || (click == QLatin1String("Discard") && box.standardButton(button) == QMessageBox::Discard)
                                   || (click == QLatin1String("Cancel") && box.standardButton(button) == QMessageBox::Cancel);
                if (named) {
                    // The click makes the button the box's clickedButton(), from which the caller
                    // can read the answer although the box never ran.
                    button->click();
                    break;
                }
            }
        });
    }
    // Restores the real boxes, also when a test has put another runner in between. Two of these
    // objects must not overlap, as the end of one would take away the runner of the other.
    ~BoxAnswer() { DiagrelInternal::setBoxRunner(nullptr); }

    // Cancel by default, so a test that looks only at the box itself changes nothing by answering
    // it.
    QString click = QStringLiteral("Cancel");
    int shown = 0;
    QString defaultText;
    QMessageBox::StandardButtons standard;
};

} // namespace

class TestDiagrelEditor : public QObject
{
    Q_OBJECT

private slots:
    // Registers the plug-in before the first test. Later calls return the same instance.
    void initTestCase() { ChartTest::plugin(); }
    void withoutChart();
    void withChart_data();
    void withChart();
    void attributes_data();
    void attributes();
    void categoryFollowsPanel();
    void saveBoxDefaultButton_data();
    void saveBoxDefaultButton();
    void saveAnswers_data();
    void saveAnswers();
    void saveWithoutChanges();
    void closeEditor_data();
    void closeEditor();
    void realCloseBoxOnLivingEditor();
    void placeholderTitle_data();
    void placeholderTitle();
    void chooserRows_data();
    void chooserRows();
    void addSeriesWrites_data();
    void addSeriesWrites();
    void addWithoutName();
    void removeSeries_data();
    void removeSeries();
    void chartFieldsLoaded();
    void chartSettingsWriteBack_data();
    void chartSettingsWriteBack();
    void chartFieldsInertWithoutSeries();
};

void TestDiagrelEditor::withoutChart()
{
    // The null string, unlike an empty one, tells the setup to create no chart.
    EditorSetup setup{QString()};
    QVERIFY(!setup.editor->getChart());
    // The blocks are there, empty.
    QVERIFY(setup.editor->findChild<QWidget *>(QStringLiteral("MainLabelWidget")));
    QVERIFY(setup.editor->findChild<QWidget *>(QStringLiteral("DiagrelWidget")));
    QCOMPARE(setup.editor->getSeriesChooser()->objectName(), QStringLiteral("DiagrelComboBox"));
    QCOMPARE(setup.editor->getSeriesChooser()->count(), 0);
    QCOMPARE(setup.editor->getLegendField()->count(), 5);
    // The item data hold the attribute values, independent of the texts shown. Index 3 is "all",
    // which the animation rows further down rely on.
    QCOMPARE(setup.editor->getAnimationField()->itemData(3).toString(), QStringLiteral("all"));
    QCOMPARE(setup.editor->getDisplayModeField()->isVisibleTo(setup.editor), false);
    QCOMPARE(setup.editor->getAddKindActions().size(), 5);
    // Both header buttons carry the name style sheets address.
    QCOMPARE(setup.editor->getSaveButton()->objectName(), QStringLiteral("WindowCloseButton"));
    QCOMPARE(setup.editor->getCloseButton()->objectName(), QStringLiteral("WindowCloseButton"));
}

void TestDiagrelEditor::withChart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("field");

    QTest::addColumn<bool>("labels");

    QTest::newRow("combobox chart") << "Combobox" << "COMBOBOX" << true;
    // Opening the form shows all series of an overlay chart, which hides the name labels again.
    QTest::newRow("overlay chart") << "Overlay" << "OVERLAY" << false;
    // The field has no entry for this mode, so it stays at COMBOBOX while the chart keeps its own
    // mode.
    QTest::newRow("chart in layout mode leaves the field") << "Layout" << "COMBOBOX" << true;
}

void TestDiagrelEditor::withChart()
{
    QFETCH(QString, mode);
    QFETCH(QString, field);
    QFETCH(bool, labels);
    EditorSetup setup(mode);
    QCOMPARE(setup.editor->getChart(), setup.chart);
    QCOMPARE(setup.editor->getDisplayModeField()->currentData().toString(), field);
    // The chart sits right of the column, without its own selector or menu.
    auto *row = qobject_cast<QBoxLayout *>(setup.editor->layout());
    QVERIFY(row);
    // Index 0 is the column of blocks and index 1 the chart.
    QCOMPARE(row->indexOf(setup.chart), 1);
    QVERIFY(!setup.chart->getSeriesComboBox()->isVisibleTo(setup.chart));
    QCOMPARE(setup.chart->getSeriesNameLabel()->isVisibleTo(setup.chart), labels);
    QCOMPARE(setup.chart->getSeriesIconLabel()->isVisibleTo(setup.chart), labels);
    QCOMPARE(setup.chart->contextMenuPolicy(), Qt::NoContextMenu);

    // A rebuild of the display ends the element again: the chart stays once in the row.
    setup.editor->finishElement(QStringLiteral("DiagrelEditor"), &setup.settings, QStringLiteral("S"));
    // Still two items, the column and the chart. Adding them again on each finish would make the
    // row grow with every rebuild.
    QCOMPARE(row->count(), 2);
}

void TestDiagrelEditor::attributes_data()
{
    QTest::addColumn<Pairs>("given");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("dataModel");

    QTest::newRow("defaults") << Pairs{} << 0 << "Table001";
    QTest::newRow("both given") << Pairs{{"startIndex", "2"}, {"dataModel", "T"}} << 2 << "T";
    QTest::newRow("a start index that is no number") << Pairs{{"startIndex", "x"}} << 0
                                                     << "Table001";
}

// The chart has no series here, yet a start index of 2 has to be kept as given and not lowered to
// fit. Text that is no number falls back to 0.
void TestDiagrelEditor::attributes()
{
    QFETCH(Pairs, given);
    QFETCH(int, startIndex);
    QFETCH(QString, dataModel);
    EditorSetup setup(QStringLiteral("Combobox"), attributesOf(given));
    QCOMPARE(setup.editor->getStartIndex(), startIndex);
    QCOMPARE(setup.editor->getDataModelName(), dataModel);
    QCOMPARE(setup.editor->getLanguage(), setup.settings.getLanguage());
}

// The label follows two signals: the one that announces a category and the one that saves under a
// category, so after saving as DEVICE it no longer shows USER.
void TestDiagrelEditor::categoryFollowsPanel()
{
    EditorSetup setup(QStringLiteral("Combobox"));
    emit setup.panel->signalDynDSPCategory(QStringLiteral("USER"));
    QCOMPARE(setup.editor->getCategoryLabel()->text(), QStringLiteral("USER"));
    emit setup.panel->signalSaveDynDSP(QStringLiteral("DEVICE"));
    QCOMPARE(setup.editor->getCategoryLabel()->text(), QStringLiteral("DEVICE"));
}

// The expected names are the button texts: SFT0052 saves as USER, PGM2379 as DEVICE and PGM2987 as
// DEFAULT. The category is searched for these words, so "MYDEVICE" counts as DEVICE, and DEFAULT
// wins over USER when both occur.
void TestDiagrelEditor::saveBoxDefaultButton_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("defaultButton");

    QTest::newRow("USER") << "USER" << "SFT0052";
    QTest::newRow("DEVICE only") << "MYDEVICE" << "PGM2379";
    QTest::newRow("DEFAULT first of several") << "USER DEFAULT" << "PGM2987";
    QTest::newRow("empty label") << "" << "Cancel";
    QTest::newRow("none matching") << "OTHER" << "<none>";
    QTest::newRow("letter case counts") << "user" << "<none>";
}

void TestDiagrelEditor::saveBoxDefaultButton()
{
    QFETCH(QString, category);
    QFETCH(QString, defaultButton);
    EditorSetup setup(QStringLiteral("Combobox"));
    setup.editor->setDynDSPCategory(category);
    BoxAnswer answer;
    setup.editor->getSaveButton()->click();
    QCOMPARE(answer.shown, 1);
    QCOMPARE(answer.defaultText, defaultButton);
    // The box was answered with its preset Cancel, so looking at the default button must not have
    // saved anything.
    QVERIFY(setup.log.isEmpty());
}

void TestDiagrelEditor::saveAnswers_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("default") << "PGM2987" << QStringList{"save DEFAULT"};
    QTest::newRow("user") << "SFT0052" << QStringList{"save USER"};
    QTest::newRow("device") << "PGM2379" << QStringList{"save DEVICE"};
    QTest::newRow("discard clears before reload") << "Discard" << QStringList{"clear", "reload"};
    QTest::newRow("cancel") << "Cancel" << QStringList{};
}

void TestDiagrelEditor::saveAnswers()
{
    QFETCH(QString, click);
    QFETCH(QStringList, log);
    EditorSetup setup(QStringLiteral("Combobox"));
    // Has to be set before the call, as saveFile(true) shows no box for an unmodified display.
    setup.modified = true;
    BoxAnswer answer;
    answer.click = click;
    // Calls the slot by name through the meta object, so a changed name or argument type shows up
    // here as a failed check and not as a compile error. The argument true asks for a box that
    // offers Discard.
    QVERIFY(QMetaObject::invokeMethod(setup.editor, "saveFile", Q_ARG(bool, true)));
    QCOMPARE(answer.shown, 1);
    QVERIFY(answer.standard.testFlag(QMessageBox::Discard));
    QCOMPARE(setup.log, log);
}

// The two ways into saving treat an unmodified display differently: saveFile(true) returns
// silently, while the save button still asks.
void TestDiagrelEditor::saveWithoutChanges()
{
    EditorSetup setup(QStringLiteral("Combobox"));
    BoxAnswer answer;
    // Asked with Discard and nothing to save: no box.
    QVERIFY(QMetaObject::invokeMethod(setup.editor, "saveFile", Q_ARG(bool, true)));
    QCOMPARE(answer.shown, 0);
    // The save button always lets the user save, without Discard.
    answer.click = QStringLiteral("SFT0052");
    setup.editor->getSaveButton()->click();
    QCOMPARE(answer.shown, 1);
    QVERIFY(!answer.standard.testFlag(QMessageBox::Discard));
    QCOMPARE(setup.log, QStringList{"save USER"});
}

void TestDiagrelEditor::closeEditor_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("log");

    // The panel (connected before the log) takes the chart back and drops the editor's element.
    QTest::newRow("unmodified closes without a box") << false << QStringList{"remove E", "close C"};
    QTest::newRow("modified closes, then asks") << true << QStringList{"remove E", "close C", "save USER"};
}

// Closing comes first and the question second, so the save is logged after the editor's element
// has been removed and the chart handed back.
void TestDiagrelEditor::closeEditor()
{
    QFETCH(bool, modified);
    QFETCH(QStringList, log);
    EditorSetup setup(QStringLiteral("Combobox"));
    setup.modified = modified;
    BoxAnswer answer;
    answer.click = QStringLiteral("SFT0052");
    setup.editor->getCloseButton()->click();
    QCOMPARE(setup.log, log);
    QCOMPARE(answer.shown, modified ? 1 : 0);
    // The panel took the chart back and lets the editor go later.
    QCOMPARE(setup.chart->parentWidget(), setup.panel);
    // The editor's own click handler is still running when the panel lets it go, so the deletion
    // happens later and has to be waited for.
    ZAV_TRY_VERIFY(setup.editor.isNull());
}

void TestDiagrelEditor::realCloseBoxOnLivingEditor()
{
    // The panel lets the editor go later as soon as it is told to close; the real box that
    // follows runs its own event loop, which must not take the editor away under it.
    EditorSetup setup(QStringLiteral("Combobox"));
    setup.modified = true;
    // A null runner brings back the real message box, the same state BoxAnswer leaves behind.
    DiagrelInternal::setBoxRunner(nullptr);
    QTimer answer;
    // An interval of 0 fires on each pass of whichever loop is running, including the loop of the
    // box, so the timer keeps looking until the box is the active modal widget.
    answer.setInterval(0);
    connect(&answer, &QTimer::timeout, this, [&answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that a further tick cannot answer the box twice.
        answer.stop();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("SFT0052")) {
                button->click();
                break;
            }
        }
    });
    // The click has to come from inside a running loop, as in an application. Qt holds a
    // deleteLater until control returns to the loop in which it was requested, but one requested
    // outside any loop would be carried out by the box's loop, under the code still using the
    // object.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // Started before the click, because click() does not return until the box has been
        // answered.
        answer.start();
        setup.editor->getCloseButton()->click();
        loop.quit();
    });
    loop.exec();
    QCOMPARE(setup.log, (QStringList{"remove E", "close C", "save USER"}));
    ZAV_TRY_VERIFY(setup.editor.isNull());
}

// The field holds a title only if it differs from the display's, which otherwise shows as the
// placeholder. With no display title the field stays empty even for a chart titled "Own".
void TestDiagrelEditor::placeholderTitle_data()
{
    QTest::addColumn<QString>("chartTitle");
    QTest::addColumn<QString>("displayTitle");
    QTest::addColumn<QString>("field");

    QTest::newRow("chart titled like the display") << "Stock" << "Stock" << "";
    QTest::newRow("chart with a title of its own") << "Own" << "Stock" << "Own";
    QTest::newRow("chart without title") << "" << "Stock" << "";
    QTest::newRow("no display title") << "Own" << "" << "";
}

void TestDiagrelEditor::placeholderTitle()
{
    QFETCH(QString, chartTitle);
    QFETCH(QString, displayTitle);
    QFETCH(QString, field);
    EditorSetup setup(QStringLiteral("Combobox"));
    // The chart gets its title first, since setPlaceholderTitle compares the two and fills the
    // field from the result.
    setup.chart->getChart()->setTitle(chartTitle);
    setup.editor->setPlaceholderTitle(displayTitle);
    QCOMPARE(setup.editor->getTitleField()->text(), field);
    QCOMPARE(setup.editor->getTitleField()->placeholderText(), displayTitle);
}

void TestDiagrelEditor::chooserRows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<bool>>("removable");

    QTest::newRow("combobox") << "Combobox" << QStringList{"Line 0", "Line 1", "Line 2"}
                              << QList<bool>{true, true, true};
    // An overlay chart has an extra first row standing for the overlay as a whole. It belongs to
    // no single series, so it cannot be removed.
    QTest::newRow("overlay") << "Overlay" << QStringList{"PGM4046", "Line 0", "Line 1", "Line 2"}
                             << QList<bool>{false, true, true, true};
}

void TestDiagrelEditor::chooserRows()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, rows);
    QFETCH(QList<bool>, removable);
    EditorSetup setup(mode, QXmlAttributes(), 3);
    QComboBox *chooser = setup.editor->getSeriesChooser();
    QStringList texts;
    for (int i = 0; i < chooser->count(); ++i)
        texts << chooser->itemText(i);
    QCOMPARE(texts, rows);
    auto *first = setup.chart->findChild<ZAVAbstractSeries *>(QStringLiteral("S0"));
    for (int row = 0; row < rows.size(); ++row) {
        chooser->setCurrentIndex(row);
        QCOMPARE(setup.editor->getRemoveAction()->isEnabled(), removable.at(row));
        // In overlay mode the overlay row and the first series row both stand for the first series.
        const int index = mode == QLatin1String("Overlay") ? qMax(0, row - 1) : row;
        QCOMPARE(setup.editor->currentSeries(),
                 setup.chart->findChild<ZAVAbstractSeries *>(QStringLiteral("S%1").arg(index)));
    }
    chooser->setCurrentIndex(0);
    QCOMPARE(setup.editor->currentSeries(), first);
}

void TestDiagrelEditor::addSeriesWrites_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("log");

    // Two series exist at the indexes 0 and 1, so the new one will be number 2. This index is
    // written ahead of the insert, and the refresh comes last, when the new element has its
    // attributes.
    const QStringList head{"set E startIndex=2"};
    QTest::newRow("bar") << 0
                         << head + QStringList{"insert DIAGREL:BarSeries Series001 in C before ''",
                                               "set Series001 modelMapperType=V", "set Series001 dataModel=T",
                                               "set Series001 seriesType=bar", "refresh"};
    // A pie is told apart by its element name and gets a slice display mode, where bar and spline
    // get a seriesType.
    QTest::newRow("pie") << 1
                         << head + QStringList{"insert DIAGREL:PieSeries Series001 in C before ''",
                                               "set Series001 modelMapperType=V", "set Series001 dataModel=T",
                                               "set Series001 sliceDisplayMode=selected", "refresh"};
    QTest::newRow("spline") << 4
                            << head + QStringList{"insert DIAGREL:XYSeries Series001 in C before ''",
                                                  "set Series001 modelMapperType=V", "set Series001 dataModel=T",
                                                  "set Series001 seriesType=spline", "refresh"};
}

void TestDiagrelEditor::addSeriesWrites()
{
    QFETCH(int, kind);
    QFETCH(QStringList, log);
    EditorSetup setup(QStringLiteral("Combobox"), attributesOf({{"dataModel", "T"}}), 2);
    QStringList proposals;
    // The setup itself gives no names, so the handler is added here. It records what the editor
    // proposes and answers with a fixed name, which the expected log lines then carry.
    QObject::connect(setup.panel, &ZAVDynamicPanel::signalGetNewItemName, setup.panel,
                     [&proposals](const QString &proposal) {
                         proposals << proposal;
                         return QStringLiteral("Series001");
                     });
    setup.editor->getAddKindActions().at(kind)->trigger();
    QCOMPARE(setup.log, log);
    // One entry: the editor asks once per added series and proposes the bare stem "Series",
    // leaving the numbering to the answer.
    QCOMPARE(proposals, QStringList{"Series"});
}

void TestDiagrelEditor::addWithoutName()
{
    // Nothing behind the panel gives names: only the start index is written.
    EditorSetup setup(QStringLiteral("Combobox"), QXmlAttributes(), 1);
    // A signal with a return value but no handler yields an empty string. The editor takes that as
    // no name and inserts nothing.
    setup.editor->getAddKindActions().at(0)->trigger();
    QCOMPARE(setup.log, QStringList{"set E startIndex=1"});
}

void TestDiagrelEditor::removeSeries_data()
{
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("rows");

    // S1 at index 1 goes and S2 moves up into its place, so the start index stays 1 but now means
    // S2.
    QTest::newRow("the current one, asked") << 1 << "" << "Yes" << QStringList{"remove S1", "set E startIndex=1"}
                                            << "S2" << 2;
    // S1 and S2 remain at the indexes 0 and 1. The expected start index 1 therefore selects S2.
    QTest::newRow("the first of three while current") << 0 << "" << "Yes"
                                                      << QStringList{"remove S0", "set E startIndex=1"} << "S2" << 2;
    // S1 stays the current series but moves from index 1 to 0, which has to be written. In the
    // next row a later series goes, no index before it changes and no start index is written.
    QTest::newRow("an earlier one") << 1 << "S0" << "Yes" << QStringList{"remove S0", "set E startIndex=0"} << "S1" << 2;
    QTest::newRow("a later one") << 1 << "S2" << "Yes" << QStringList{"remove S2"} << "S1" << 2;
    QTest::newRow("answered no") << 1 << "" << "No" << QStringList{} << "S1" << 3;
    // The question is asked before the name is looked up, so the box appears here too, but nothing
    // is removed.
    QTest::newRow("a name of no series") << 1 << "S9" << "Yes" << QStringList{} << "S1" << 3;
}

void TestDiagrelEditor::removeSeries()
{
    QFETCH(int, currentRow);
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(QStringList, log);
    QFETCH(QString, current);
    QFETCH(int, rows);
    EditorSetup setup(QStringLiteral("Combobox"), QXmlAttributes(), 3);
    setup.editor->getSeriesChooser()->setCurrentIndex(currentRow);
    // Opening another series can write a start index of its own, which does not belong to the
    // removal.
    setup.log.clear();
    BoxAnswer box;
    box.click = answer;
    // Replaces the runner BoxAnswer has just set, since that one knows no standard buttons besides
    // Discard and Cancel. Its destructor still clears this one at the end of the test.
    DiagrelInternal::setBoxRunner([&box](QMessageBox &question) {
        ++box.shown;
        question.button(box.click == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // An empty name stands for the current series, and true asks for confirmation first.
    QVERIFY(QMetaObject::invokeMethod(setup.editor, "removeSeries", Q_ARG(QString, name), Q_ARG(bool, true)));
    QCOMPARE(box.shown, 1);
    QCOMPARE(setup.log, log);
    QCOMPARE(setup.editor->getSeriesChooser()->count(), rows);
    QVERIFY(setup.editor->currentSeries());
    QCOMPARE(setup.editor->currentSeries()->objectName(), current);
}

// Loading goes from the chart to the fields and must not be taken for edits by the user. Otherwise
// opening a form would already write chart attributes and mark the display as changed.
void TestDiagrelEditor::chartFieldsLoaded()
{
    EditorSetup setup(QStringLiteral("Overlay"), QXmlAttributes(), 2);
    QCOMPARE(setup.editor->getDisplayModeField()->currentData().toString(), QStringLiteral("OVERLAY"));
    QCOMPARE(setup.editor->getLegendField()->currentData().toString(), QStringLiteral("top"));
    QCOMPARE(setup.editor->getAnimationField()->currentData().toString(), QStringLiteral("no"));
    // The chart is changed directly, past the editor, so the fields can show the new values only
    // after createFields has read them again.
    setup.chart->getChart()->setAnimationOptions(QChart::AllAnimations);
    setup.chart->getChart()->legend()->setAlignment(Qt::AlignBottom);
    setup.editor->createFields(1);
    QCOMPARE(setup.editor->getAnimationField()->currentData().toString(), QStringLiteral("all"));
    QCOMPARE(setup.editor->getLegendField()->currentData().toString(), QStringLiteral("bottom"));
    setup.chart->getChart()->legend()->setVisible(false);
    setup.editor->createFields(1);
    // Index 0 is the entry for no legend. A hidden legend selects it whatever its alignment, which
    // here is still bottom.
    QCOMPARE(setup.editor->getLegendField()->currentIndex(), 0);
    // Loading the fields wrote nothing but the start index.
    QCOMPARE(setup.log, (QStringList{"set E startIndex=1", "set E startIndex=1"}));
}

// A change is a list of steps separated by commas, each a field name, a blank and a value. For the
// boxes the value is an index, so "legend 3" selects the fourth entry.
void TestDiagrelEditor::chartSettingsWriteBack_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("title typed") << "title Stock" << QStringList{"set C T=Stock"};
    // The second step ends in a blank and so has an empty value. Clearing is written as an empty
    // title, not left out.
    QTest::newRow("title cleared") << "title Stock,title " << QStringList{"set C T=Stock", "set C T="};
    QTest::newRow("legend none") << "legend 0" << QStringList{"set C showLegend=false"};
    // The legend is visible already, so the alignment alone is written. Coming back from none, as
    // in the next row, writes showLegend=true first and then the alignment.
    QTest::newRow("legend left") << "legend 3" << QStringList{"set C legendAlignment=left"};
    QTest::newRow("legend none, then bottom again")
        << "legend 0,legend 1" << QStringList{"set C showLegend=false", "set C showLegend=true", "set C legendAlignment=bottom"};
    QTest::newRow("animation all") << "animation 3" << QStringList{"set C animation=all"};
    QTest::newRow("animation grid") << "animation 1" << QStringList{"set C animation=grid"};
    // The current series does not change, but the overlay row in front of it moves it from chooser
    // row 0 to row 1, hence the new start index.
    QTest::newRow("overlay keeps the series") << "mode 1"
                                              << QStringList{"set C seriesDisplayMode=OVERLAY", "set E startIndex=1"};
}

void TestDiagrelEditor::chartSettingsWriteBack()
{
    QFETCH(QString, change);
    QFETCH(QStringList, log);
    EditorSetup setup(QStringLiteral("Combobox"), QXmlAttributes(), 2);
    // Gives the chart a title to fall back to. The row that clears the field expects "Display" on
    // the chart although the attribute written is empty.
    setup.editor->setPlaceholderTitle(QStringLiteral("Display"));
    for (const QString &step : change.split(QLatin1Char(','))) {
        const QString field = step.section(QLatin1Char(' '), 0, 0);
        // Takes everything after the first blank, so a title may contain blanks itself, though no
        // comma, which separates the steps.
        const QString value = step.section(QLatin1Char(' '), 1);
        if (field == QLatin1String("title"))
            setup.editor->getTitleField()->setText(value);
        else if (field == QLatin1String("legend"))
            setup.editor->getLegendField()->setCurrentIndex(value.toInt());
        else if (field == QLatin1String("animation"))
            setup.editor->getAnimationField()->setCurrentIndex(value.toInt());
        else if (field == QLatin1String("mode"))
            setup.editor->getDisplayModeField()->setCurrentIndex(value.toInt());
    }
    QCOMPARE(setup.log, log);
    QChart *chart = setup.chart->getChart();
    if (change.startsWith(QLatin1String("title")))
        QCOMPARE(chart->title(), setup.editor->getTitleField()->text().isEmpty() ? QStringLiteral("Display")
                                                                                 : setup.editor->getTitleField()->text());
    // Compared with the whole text, not its beginning: the row that goes on to "legend 1" ends
    // with a visible legend.
    if (change == QLatin1String("legend 0"))
        QVERIFY(!chart->legend()->isVisible());
    if (change == QLatin1String("legend 3"))
        QCOMPARE(chart->legend()->alignment(), Qt::AlignLeft);
    if (change == QLatin1String("animation 3"))
        QCOMPARE(chart->animationOptions(), QChart::AllAnimations);
    if (change == QLatin1String("mode 1")) {
        QVERIFY(setup.chart->isOverlayMode());
        // The chooser must stay on the series that was open and not jump to the overlay row now
        // standing first.
        QCOMPARE(setup.editor->getSeriesChooser()->currentText(), QStringLiteral("Line 0"));
    }
}

void TestDiagrelEditor::chartFieldsInertWithoutSeries()
{
    // Without a series no form was opened: the chart settings write nothing.
    EditorSetup setup(QStringLiteral("Combobox"));
    setup.editor->getLegendField()->setCurrentIndex(0);
    setup.editor->getTitleField()->setText(QStringLiteral("Stock"));
    QVERIFY(setup.log.isEmpty());
    // The chart itself is untouched as well: choosing the entry for no legend did not hide it.
    QVERIFY(setup.chart->getChart()->legend()->isVisible());
}

QTEST_MAIN(TestDiagrelEditor)
#include "tst_diagreleditor.moc"
