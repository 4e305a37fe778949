/*
 * Runs a LogWindow against a real LogModel and a configuration in a temporary directory, and
 * checks what a user would see: rows, switches, detail pane and stored settings. The helpers reach
 * widgets by object name and read rows through the view's own model, so filtering is included in
 * each result. Before each test, init() sets the global log level and fills the model with one
 * message of each type from 0 to 4. Tests then build their own window, since the level,
 * configuration and messages have to be in place before it is constructed.
 */
#include "logmodel.h"
#include "logmodule.h"
#include "logproxymodel.h"
#include "logwindow.h"
#include "zavconfig.h"
#include "zavsyntaxhighlighter.h"

#include <QDomDocument>
#include <QLabel>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>

namespace {

// Program, source file, line and timestamp are fixed, so the label tests can compare against
// literals; just type and text tell the messages apart.
LogMessage message(int type, const QString &text, int line = 12)
{
    return LogMessage(static_cast<LogMessage::MsgType>(type), text, QStringLiteral("SCENOR"),
                      QStringLiteral("ZAVMODULES/scenor.cpp"), line, QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
}

// Answers every text of one context with a marked form, so tests see what passes translation.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("[%1:%2]").arg(QLatin1String(context), QLatin1String(sourceText));
    }
    // QTranslator counts as empty until a translation file is loaded, and installing an empty
    // translator sends no LanguageChange event. Without this override the window would not be told
    // about the new language.
    bool isEmpty() const override { return false; }
};

template <typename T>
T *child(QObject *parent, const char *name)
{
    // The search is recursive, so nested widgets and the window's actions are found alike. The
    // warning names the missing object, because callers use the result directly.
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

QAction *action(LogWindow &window, const char *name)
{
    return child<QAction>(&window, name);
}

QTableView *table(LogWindow &window)
{
    return child<QTableView>(&window, "tableLogView");
}

// Rows come from the model set on the view, so the list holds what passes the filter, in display
// order, and not everything in the LogModel.
QStringList shownTexts(LogWindow &window)
{
    QStringList texts;
    const QAbstractItemModel *model = table(window)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data(LogModel::FullTextRole).toString();
    return texts;
}

// The row counts in the view's filtered model. Setting the current index with these flags moves
// both the current row and the selection in one step.
void selectRow(LogWindow &window, int row)
{
    QTableView *view = table(window);
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString detailText(LogWindow &window)
{
    return child<QTextEdit>(&window, "textLogMessage")->toPlainText();
}

ZAVSyntaxHighlighter *highlighter(LogWindow &window)
{
    // QSyntaxHighlighter makes itself a child of the document it colours, so the search starts at
    // the document and not at the text edit.
    return child<QTextEdit>(&window, "textLogMessage")->document()->findChild<ZAVSyntaxHighlighter *>();
}

// Foreground colour of the character at a position of the detail document.
QColor colourAt(LogWindow &window, int position)
{
    const QTextBlock block = child<QTextEdit>(&window, "textLogMessage")->document()->findBlock(position);
    // Layout formats count from the start of their block. With "Reply START>>" and two line breaks
    // ahead of it, an element at document position 15 begins its own block and has offset 0.
    const int inBlock = position - block.position();
    QColor colour;
    // Ranges may overlap; the last one covering the position wins. With no covering range the
    // colour stays invalid, which equals QColor().
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length)
            colour = range.format.foreground().color();
    }
    return colour;
}

} // namespace

// Qt Test calls the private slots as tests, wraps init() and cleanup() around each one and around
// each data row, and takes the rows from the slot with the _data suffix.
class TestLogWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsWithoutStoredSettings();
    void withoutConfigurationNoFilterIsSet();
    void levelHidesTypeSwitches();
    void typeSwitchFiltersRows();
    void detailColumnsGetStartWidths();
    void xmlBetweenMarkersIsPrettyPrinted_data();
    void xmlBetweenMarkersIsPrettyPrinted();
    void xmlIsColoured();
    void detailLabelsFollowSelection();
    void losingTheSelectionEmptiesThePane();
    void settingsSurviveClose();
    void alwaysOnTop();
    void languageChangeReappliesTexts();

private:
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<LogModel> mModel;
};

void TestLogWindow::init()
{
    // The level is global to the process and levelHidesTypeSwitches() changes it, so it is set
    // again before each test.
    LogModule::setCurrentLevel(DEBUG);
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    // The directory is new, so the configuration starts without stored settings and windows open
    // with their defaults.
    mConfig.reset(new ZAVConfig(mDir->filePath(QStringLiteral("Test_CFG.xml"))));
    mModel.reset(new LogModel);
    for (int type = 0; type <= 4; ++type)
        mModel->addLogMessage(message(type, QStringLiteral("message of type %1").arg(type)));
}

void TestLogWindow::cleanup()
{
    // Released in reverse order of creation, so the configuration object is gone before the
    // directory holding its file is deleted.
    mModel.reset();
    mConfig.reset();
    mDir.reset();
}

void TestLogWindow::defaultsWithoutStoredSettings()
{
    LogWindow window(mConfig.get(), mModel.get());
    QVERIFY(window.isVisible());
    // No translator is installed here, so the untranslated source text itself appears as the
    // title.
    QCOMPARE(window.windowTitle(), QStringLiteral("PGM3157"));
    QVERIFY(action(window, "actionFatal")->isChecked());
    QVERIFY(action(window, "actionError")->isChecked());
    QVERIFY(action(window, "actionWarning")->isChecked());
    QVERIFY(action(window, "actionInformation")->isChecked());
    QVERIFY(!action(window, "actionDebug")->isChecked());
    QVERIFY(!action(window, "actionShowMore")->isChecked());
    QVERIFY(!action(window, "actionAlwaysOnTop")->isChecked());
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));

    // Five messages are held, but the debug switch starts off, so type 4 is filtered out and four
    // rows remain.
    QCOMPARE(shownTexts(window).size(), 4);
    QVERIFY(!shownTexts(window).contains(QStringLiteral("message of type 4")));
    QCOMPARE(table(window)->model()->columnCount(), 2);
    // isHidden() reports the widget's own state; isVisible() would also depend on its parents
    // being shown.
    QVERIFY(child<QWidget>(&window, "widgetMore")->isHidden());
    QCOMPARE(table(window)->columnWidth(0), 600);
    QCOMPARE(table(window)->columnWidth(1), 120);

    // The dock's switch sits at the end of the tool bar.
    auto *toolBar = child<QToolBar>(&window, "toolBar");
    QVERIFY(toolBar->actions().last()->isCheckable());
    QVERIFY(!toolBar->actions().last()->icon().isNull());
    QVERIFY(!action(window, "actionFatal")->icon().isNull());
}

void TestLogWindow::withoutConfigurationNoFilterIsSet()
{
    LogWindow window(nullptr, mModel.get());
    QVERIFY(!action(window, "actionDebug")->isChecked());
    // The debug switch is off, yet the type 4 message is listed: without a configuration the
    // switches' start state is not applied as a filter.
    QCOMPARE(shownTexts(window).size(), 5);
    window.close();
    QVERIFY(!window.isVisible());
}

void TestLogWindow::levelHidesTypeSwitches()
{
    LogModule::setCurrentLevel(WARNING);
    LogWindow window(mConfig.get(), mModel.get());
    QVERIFY(action(window, "actionFatal")->isVisible());
    QVERIFY(action(window, "actionError")->isVisible());
    QVERIFY(action(window, "actionWarning")->isVisible());
    QVERIFY(!action(window, "actionInformation")->isVisible());
    QVERIFY(!action(window, "actionDebug")->isVisible());
    // Messages held from before keep following their switches.
    QVERIFY(shownTexts(window).contains(QStringLiteral("message of type 3")));

    // At this level even the fatal switch disappears. The window is already visible, so show() has
    // to read the level again on a repeated call too.
    LogModule::setCurrentLevel(NOTICE);
    window.show();
    QVERIFY(!action(window, "actionFatal")->isVisible());
    LogModule::setCurrentLevel(DEBUG);
    window.show();
    QVERIFY(action(window, "actionDebug")->isVisible());
}

void TestLogWindow::typeSwitchFiltersRows()
{
    LogWindow window(mConfig.get(), mModel.get());
    QAction *error = action(window, "actionError");
    // trigger() acts like a click: it flips the checked state and emits triggered(), which
    // setChecked() would not emit.
    error->trigger();
    QVERIFY(!error->isChecked());
    QVERIFY(!shownTexts(window).contains(QStringLiteral("message of type 1")));
    error->trigger();
    QVERIFY(shownTexts(window).contains(QStringLiteral("message of type 1")));

    action(window, "actionDebug")->trigger();
    QVERIFY(shownTexts(window).contains(QStringLiteral("message of type 4")));
}

void TestLogWindow::detailColumnsGetStartWidths()
{
    LogWindow window(mConfig.get(), mModel.get());
    QTableView *view = table(window);
    view->setColumnWidth(0, 300);
    QAction *more = action(window, "actionShowMore");

    more->trigger();
    QCOMPARE(view->model()->columnCount(), 5);
    QVERIFY(!child<QWidget>(&window, "widgetMore")->isHidden());
    QCOMPARE(view->columnWidth(2), 70);
    QCOMPARE(view->columnWidth(3), 220);
    QCOMPARE(view->columnWidth(4), 40);
    QCOMPARE(view->columnWidth(0), 300);

    // The detail columns are removed and added again, so this width is lost: column 3 returns at
    // 220, not 500, while column 0 keeps its 300 throughout.
    view->setColumnWidth(3, 500);
    more->trigger();
    QCOMPARE(view->model()->columnCount(), 2);
    QVERIFY(child<QWidget>(&window, "widgetMore")->isHidden());
    more->trigger();
    QCOMPARE(view->columnWidth(3), 220);
    QCOMPARE(view->columnWidth(0), 300);
}

void TestLogWindow::xmlBetweenMarkersIsPrettyPrinted_data()
{
    const QString xml = QStringLiteral("<DataOut><Field name=\"A\">1</Field></DataOut>");
    QDomDocument document;
    document.setContent(xml);
    // The expected text comes from the same Qt formatter and ends in a line break, which puts the
    // end marker on a line of its own.
    const QString pretty = document.toString(4);

    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("coloured");

    QTest::newRow("text before the marker gets two line breaks")
        << "Reply START>>" + xml + "<<END" << "Reply START>>\n\n" + pretty + "<<END" << true;
    QTest::newRow("a message that begins with the marker gets one")
        << "START>>" + xml + "<<END tail" << "START>>\n" + pretty + "<<END tail" << true;
    QTest::newRow("XML that does not parse is put back unchanged")
        << "Bad START>><DataOut><a></DataOut><<END" << "Bad START>>\n\n<DataOut><a></DataOut><<END" << true;
    // Colouring does not depend on reformatting: here, as with XML that fails to parse, the text
    // stays as it was but the highlighter is on.
    QTest::newRow("a missing end marker leaves the text unchanged")
        << "Open START>>" + xml << "Open START>>" + xml << true;
    QTest::newRow("the bare letters xml count as XML") << "plain xml words" << "plain xml words" << true;
    // The markers alone are not enough: the element between them is well formed, yet the text is
    // neither reformatted nor coloured.
    QTest::newRow("a text without XML is shown as it is, uncoloured")
        << "Plain START>><Item/><<END" << "Plain START>><Item/><<END" << false;
}

void TestLogWindow::xmlBetweenMarkersIsPrettyPrinted()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, coloured);

    // Errors are shown by default, so the new message passes the filter and becomes the last row:
    // four rows from init() plus this one gives index 4.
    mModel->addLogMessage(message(LogMessage::Error, text));
    LogWindow window(mConfig.get(), mModel.get());
    const int last = table(window)->model()->rowCount() - 1;
    selectRow(window, last);
    QCOMPARE(detailText(window), shown);
    QCOMPARE(highlighter(window)->getEnabled(), coloured);
}

void TestLogWindow::xmlIsColoured()
{
    mModel->addLogMessage(message(LogMessage::Error, QStringLiteral("Reply START>><DataOut a=\"1\"/><<END")));
    LogWindow window(mConfig.get(), mModel.get());
    selectRow(window, table(window)->model()->rowCount() - 1);
    const QString text = detailText(window);
    const int element = text.indexOf(QLatin1String("<DataOut"));
    QVERIFY(element > 0);
    QCOMPARE(colourAt(window, element), QColor(Qt::darkBlue));
    QCOMPARE(colourAt(window, element + 1), QColor(Qt::darkMagenta));
    QCOMPARE(colourAt(window, text.indexOf(QLatin1String("a=\""))), QColor(Qt::red));
    QCOMPARE(colourAt(window, text.indexOf(QLatin1String("START>>"))), QColor(Qt::darkGreen));
    // The offset steps over both angle brackets, so the colour is read at the letter E.
    QCOMPARE(colourAt(window, text.indexOf(QLatin1String("<<END")) + 2), QColor(Qt::darkGreen));
    // Position 0 is the R of "Reply", ordinary text that no format range covers.
    QCOMPARE(colourAt(window, 0), QColor());
}

void TestLogWindow::detailLabelsFollowSelection()
{
    LogWindow window(mConfig.get(), mModel.get());
    action(window, "actionShowMore")->trigger();
    selectRow(window, 1);
    QCOMPARE(detailText(window), QStringLiteral("message of type 1"));
    // Compared with the date column of the same row, so the test does not depend on the date
    // format.
    QCOMPARE(child<QLabel>(&window, "labelLogDateTime")->text(), table(window)->model()->index(1, 1).data().toString());
    QCOMPARE(child<QLabel>(&window, "labelLogPGM")->text(), QStringLiteral("SCENOR"));
    QCOMPARE(child<QLabel>(&window, "labelLogSourceFilename")->text(), QStringLiteral("ZAVMODULES/scenor.cpp"));
    QCOMPARE(child<QLabel>(&window, "labelLogSourceLine")->text(), QStringLiteral("12"));
    QVERIFY(!child<QLabel>(&window, "labelLogIcon")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!child<QWidget>(&window, "widgetMore")->isHidden());
    QVERIFY(!highlighter(window)->getEnabled());
}

void TestLogWindow::losingTheSelectionEmptiesThePane()
{
    LogWindow window(mConfig.get(), mModel.get());
    // Before any selection the labels still hold their initial texts; losing a selection later
    // leads to a different state, checked below.
    QCOMPARE(child<QLabel>(&window, "labelLogDateTime")->text(), QStringLiteral("01.10.2010"));
    QCOMPARE(child<QLabel>(&window, "labelLogPGM")->text(), QStringLiteral("PGM"));
    selectRow(window, 0);
    QVERIFY(!detailText(window).isEmpty());

    // An invalid index together with Clear removes both the current row and the selection.
    table(window)->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    QCOMPARE(child<QLabel>(&window, "labelLogDateTime")->text(), QStringLiteral("KRT0153"));
    QVERIFY(detailText(window).isEmpty());
    QVERIFY(child<QLabel>(&window, "labelLogPGM")->text().isEmpty());
    QVERIFY(child<QLabel>(&window, "labelLogSourceFilename")->text().isEmpty());
    QVERIFY(child<QLabel>(&window, "labelLogSourceLine")->text().isEmpty());
    QVERIFY(child<QWidget>(&window, "widgetMore")->isHidden());
    QVERIFY(!highlighter(window)->getEnabled());
}

void TestLogWindow::settingsSurviveClose()
{
    {
        LogWindow window(mConfig.get(), mModel.get());
        window.resize(700, 400);
        // Each switch is moved away from its default, so a window that ignored the stored settings
        // would fail the checks below.
        action(window, "actionError")->trigger();
        action(window, "actionDebug")->trigger();
        action(window, "actionShowMore")->trigger();
        window.close();
        QVERIFY(!window.isVisible());
    }
    // Writes the settings to disk, so that the second configuration object reads them from the
    // file and shares no memory with the first.
    mConfig->sync();
    ZAVConfig reread(mConfig->fileName());
    LogWindow again(&reread, mModel.get());
    QVERIFY(!action(again, "actionError")->isChecked());
    QVERIFY(action(again, "actionDebug")->isChecked());
    QVERIFY(action(again, "actionShowMore")->isChecked());
    QVERIFY(action(again, "actionFatal")->isChecked());
    QVERIFY(!child<QWidget>(&again, "widgetMore")->isHidden());
    QCOMPARE(again.size(), QSize(700, 400));
    QCOMPARE(table(again)->model()->columnCount(), 5);
    QVERIFY(!shownTexts(again).contains(QStringLiteral("message of type 1")));
    QVERIFY(shownTexts(again).contains(QStringLiteral("message of type 4")));
}

void TestLogWindow::alwaysOnTop()
{
    LogWindow window(mConfig.get(), mModel.get());
    action(window, "actionAlwaysOnTop")->trigger();
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing window flags hides a widget in Qt, so the window must be shown again after each
    // switch.
    QVERIFY(window.isVisible());
    action(window, "actionAlwaysOnTop")->trigger();
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());
}

void TestLogWindow::languageChangeReappliesTexts()
{
    LogWindow window(mConfig.get(), mModel.get());
    selectRow(window, 0);
    QVERIFY(!detailText(window).isEmpty());

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // QApplication posts the language change to top-level windows, so it arrives only once events
    // are processed.
    QCoreApplication::processEvents();
    QCOMPARE(window.windowTitle(), QStringLiteral("[LogWindow:PGM3157]"));
    QCOMPARE(action(window, "actionShowMore")->text(), QStringLiteral("[LogWindow:PGM2804]"));
    // Reapplying the texts puts the initial label text back in place of the selected message's
    // program, and the detail text is emptied too.
    QCOMPARE(child<QLabel>(&window, "labelLogPGM")->text(), QStringLiteral("[LogWindow:PGM]"));
    QVERIFY(detailText(window).isEmpty());
    QCOMPARE(table(window)->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("[LogModel:PGM3156]"));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
