/*
 * Drives the status bar's log display and the logging settings panel the way a user and the
 * running program would, then reads back what their child widgets show. Messages go in through the
 * one LogFileThread instance of the process, and the display under test picks them up from there;
 * no test hands a message to a display itself. Message counters, current level and hide delay are
 * shared by the whole process, so init() resets level and delay before each test, and counter
 * labels are compared with the live count instead of fixed numbers. Results that depend on timers,
 * layout or another thread are polled, the rest are checked at once.
 */
#include "logdisplay.h"
#include "logfilethread.h"
#include "logmodel.h"
#include "logmodule.h"
#include "logsettings.h"
#include "logwindow.h"
#include "zavconfig.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTranslator>
#include <QtTest>
#include <QAction>
#include "testsupport.h"

namespace {

// Sends a message the way a finished ZAVLOG_GUI line does: counted by the writer, then emitted.
void post(int type, const QString &text)
{
    // The file and line recorded are those of this helper, not of the calling test, so a test
    // using it cannot tell messages apart by their source position.
    LogFileThread::getInstance()->append(static_cast<LogMessage::MsgType>(type), text, QDateTime::currentDateTime(),
                                         QStringLiteral("TEST"), QStringLiteral(__FILE__), __LINE__);
}

// The counter belongs to the process and may already include messages of earlier tests, so use it
// as the expected value of a label and not as a number of messages posted by one test.
int count(int type)
{
    return LogFileThread::getInstance()->getMessageCount(static_cast<LogMessage::MsgType>(type));
}

// Through a QPixmap like the label's picture: a QImage read directly is not premultiplied, and
// the rounding of the premultiplied round trip differs from one CPU to the next.
QImage resourceImage(const QString &name)
{
    return QPixmap(QStringLiteral(":/IMAGES/") + name).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Takes the same pixmap route and pixel format as resourceImage(), so a comparison of the two
// fails only when the pictures differ. Qt::ReturnByValue selects the overload that returns a
// pixmap instead of a pointer.
QImage labelImage(QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Answers each lookup with its context and source text in brackets, so a test sees both that a
// string was translated again and under which context it was looked up.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("[%1:%2]").arg(QLatin1String(context), QLatin1String(sourceText));
    }
    // A QTranslator with nothing loaded counts as empty, and installTranslator() sends no
    // LanguageChange event for an empty one. Without this override the widgets would never be told
    // to update.
    bool isEmpty() const override { return false; }
};

} // namespace

// QtTest runs the private slots in declaration order, with init() before each test and
// cleanupTestCase() once at the end. Each display lives only as long as its test, so none is left
// to react to the messages of the next one.
class TestLogDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void debugMessageOnlyReachesTheModel();
    void errorThenWarningShowsBothCounters();
    void latestMessageHidesAfterTheDelay();
    void secondMessageRestartsTheDelay();
    void longTextIsElided();
    void buttonWholeInAFullStatusBar();
    void buttonOpensOneWindow();
    void messagesFromOtherThreadsArrive();
    void languageChange();

    void settingsDefaults();
    void settingsClampAndUnknownLevel();
    void settingsApplyToTheRunningProcess();

private:
    // Borrowed pointers to children of one display, valid only while that display lives. A pointer
    // is null when no child has the expected name and type.
    struct Parts
    {
        QLabel *typeIcon;
        QLabel *message;
        QLabel *errorCount;
        QLabel *errorIcon;
        QLabel *warningCount;
        QLabel *warningIcon;
        QPushButton *button;
    };
    static Parts parts(LogDisplay &display);
};

// The initialisers follow the field order of Parts. Six of the seven fields have the same type, so
// a swapped pair would still compile and make tests look at the wrong label.
TestLogDisplay::Parts TestLogDisplay::parts(LogDisplay &display)
{
    return {display.findChild<QLabel *>(QStringLiteral("typeIcon")),
            display.findChild<QLabel *>(QStringLiteral("messageLabel")),
            display.findChild<QLabel *>(QStringLiteral("errorCountLabel")),
            display.findChild<QLabel *>(QStringLiteral("errorIcon")),
            display.findChild<QLabel *>(QStringLiteral("warningCountLabel")),
            display.findChild<QLabel *>(QStringLiteral("warningIcon")),
            display.findChild<QPushButton *>(QStringLiteral("logButton"))};
}

// Undoes what single tests change: the settings tests alter the level, and two tests shorten the
// delay. With 15000 ms a message stays up long enough that the other tests do not see it vanish
// halfway through.
void TestLogDisplay::init()
{
    LogModule::setCurrentLevel(DEBUG);
    LogDisplay::setHideDelay(15000);
}

// The writer thread is joined while the application object still exists.
void TestLogDisplay::cleanupTestCase()
{
    LogModule::deInit(true);
}

void TestLogDisplay::debugMessageOnlyReachesTheModel()
{
    LogDisplay display(nullptr);
    display.resize(400, 24);
    display.show();
    const Parts p = parts(display);
    // Checks all the lookups before the first dereference, so a renamed child widget fails here
    // instead of crashing.
    QVERIFY(p.typeIcon && p.message && p.errorCount && p.errorIcon && p.warningCount && p.warningIcon && p.button);
    // isHidden() reports whether the widget itself was hidden, whatever the state of its parents,
    // which !isVisible() would mix in.
    QVERIFY(p.typeIcon->isHidden());
    QVERIFY(p.errorCount->isHidden());
    QVERIFY(p.warningCount->isHidden());
    QCOMPARE(p.button->text(), QStringLiteral("..."));
    QCOMPARE(p.button->toolTip(), QStringLiteral("PGM3157"));

    // No event loop runs between this call and the checks, so a message posted on the GUI thread
    // must have reached the model by the time append() returns.
    post(LogMessage::Debug, QStringLiteral("debug only"));
    QCOMPARE(display.getModel()->rowCount(), 1);
    QCOMPARE(display.getModel()->index(0, 0).data().toString(), QStringLiteral("debug only"));
    QVERIFY(p.typeIcon->isHidden());
    QVERIFY(p.message->text().isEmpty());
    QVERIFY(p.message->toolTip().isEmpty());
    QVERIFY(p.errorCount->isHidden());
}

void TestLogDisplay::errorThenWarningShowsBothCounters()
{
    LogDisplay display(nullptr);
    display.resize(400, 24);
    display.show();
    const Parts p = parts(display);

    post(LogMessage::Error, QStringLiteral("first error"));
    QVERIFY(!p.typeIcon->isHidden());
    QCOMPARE(labelImage(p.typeIcon), resourceImage(QStringLiteral("log_error.png")));
    QVERIFY(!p.errorIcon->isHidden());
    QCOMPARE(p.errorCount->text(), QString::number(count(LogMessage::Error)));

    post(LogMessage::Fatal, QStringLiteral("fatal"));
    post(LogMessage::Warning, QStringLiteral("then a warning"));
    // The icon follows the latest message, not the most severe one: after an error and a fatal
    // message, the warning still replaces it.
    QCOMPARE(labelImage(p.typeIcon), resourceImage(QStringLiteral("log_warning.png")));
    QVERIFY(!p.errorCount->isHidden());
    QVERIFY(!p.warningCount->isHidden());
    QVERIFY(!p.warningIcon->isHidden());
    QCOMPARE(p.warningCount->text(), QString::number(count(LogMessage::Warning)));
    QCOMPARE(p.errorCount->text(), QString::number(count(LogMessage::Error)));
    // Only one Error was posted here, so when this test runs alone the count reaches 2 only
    // because the Fatal message is added to the errors.
    QVERIFY(count(LogMessage::Error) >= 2);
    QCOMPARE(p.message->text(), QStringLiteral("then a warning"));
    QCOMPARE(p.message->toolTip(), QStringLiteral("then a warning"));

    post(LogMessage::Information, QStringLiteral("info"));
    QCOMPARE(labelImage(p.typeIcon), resourceImage(QStringLiteral("log_info.png")));
}

void TestLogDisplay::latestMessageHidesAfterTheDelay()
{
    LogDisplay::setHideDelay(200);
    LogDisplay display(nullptr);
    display.resize(400, 24);
    display.show();
    const Parts p = parts(display);
    post(LogMessage::Error, QStringLiteral("short lived"));
    QCOMPARE(p.message->text(), QStringLiteral("short lived"));
    // The text is cleared by a timer, which needs a running event loop, so the check polls.
    ZAV_TRY_VERIFY(p.message->text().isEmpty());
    QVERIFY(p.typeIcon->isHidden());
    // Hiding affects the text and its icon only. The tooltip still gives the last message, and the
    // error counter stays up.
    QCOMPARE(p.message->toolTip(), QStringLiteral("short lived"));
    QVERIFY(!p.errorCount->isHidden());
}

void TestLogDisplay::secondMessageRestartsTheDelay()
{
    // In milliseconds: the first message comes at 0, the second at 600, and the check at about
    // 1200. By then the first delay would have run out at 1000, while the restarted one lasts
    // until about 1600.
    const int delay = 1000;
    LogDisplay::setHideDelay(delay);
    LogDisplay display(nullptr);
    display.resize(400, 24);
    display.show();
    const Parts p = parts(display);

    post(LogMessage::Error, QStringLiteral("first"));
    QTest::qWait(delay * 6 / 10);
    // Started before the second message: its delay cannot begin before the clock.
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    post(LogMessage::Error, QStringLiteral("second"));
    QTest::qWait(delay * 6 / 10);
    // Past the first message's delay: the second one is still shown unless this machine
    // stalled for longer than the whole delay.
    if (sinceSecond.elapsed() < delay - 50) {
        QCOMPARE(p.message->text(), QStringLiteral("second"));
        QVERIFY(!p.typeIcon->isHidden());
    }
    ZAV_TRY_VERIFY(p.message->text().isEmpty());
    // Without a restart the text would vanish about 400 ms after the clock started, far below the
    // 950 required here. The 50 ms allow for Qt's coarse timers, which may fire up to 5 percent
    // early.
    QVERIFY(sinceSecond.elapsed() >= delay - 50);
}

void TestLogDisplay::longTextIsElided()
{
    LogDisplay display(nullptr);
    display.resize(300, 24);
    display.show();
    // The text is cut to the label's width, which is settled only once the window is laid out and
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&display, ZavTest::hangBoundMs()));
    const Parts p = parts(display);
    // 26 characters repeated ten times give 260, too many for either window width used here.
    const QString text = QStringLiteral("A rather long log message ").repeated(10);
    post(LogMessage::Warning, text);
    const QString narrow = p.message->text();
    // The display ends a cut text with the single ellipsis character, unlike the table model,
    // which appends three dots.
    QVERIFY(narrow.endsWith(QChar(0x2026)));
    QVERIFY(narrow.size() < text.size());
    QCOMPARE(p.message->toolTip(), text);

    // Growing the window must cut again from the full text, not from the shortened one, or no
    // characters could come back. The new width may arrive with a later event, hence the polling.
    display.resize(600, 24);
    ZAV_TRY_VERIFY(p.message->text().size() > narrow.size());
    QVERIFY(p.message->text().endsWith(QChar(0x2026)));
}

// In a status bar whose other fields take all the room, the button to the log still reads "...",
// and a message beside it gives way.
void TestLogDisplay::buttonWholeInAFullStatusBar()
{
    QMainWindow window;
    // Allocated with new because insertWidget() gives the display to the status bar, which deletes
    // it together with the window.
    auto *display = new LogDisplay(nullptr);
    window.statusBar()->insertWidget(0, display, 10);
    // A plain label does not shrink below its text, so this permanent field leaves the display
    // little of the 500 pixels.
    auto *wide = new QLabel(QStringLiteral("01|Demo holding 100|Demo warehouse DEMO ENU ").repeated(3));
    window.statusBar()->addPermanentWidget(wide);
    window.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QPushButton *button = parts(*display).button;
    QVERIFY(button);
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    // A squeezed button still counts as visible, so its width must also hold the text plus 4
    // pixels, and its right edge must lie inside the display.
    auto whole = [&] {
        return button->isVisible() && button->width() >= text + 4
               && button->geometry().right() < display->width();
    };
    ZAV_TRY_VERIFY2(whole(), qPrintable(QStringLiteral("%1 wide for %2").arg(button->width()).arg(text)));
    post(LogMessage::Error, QStringLiteral("An error long enough to fill the whole status bar twice over, and more."));
    post(LogMessage::Warning, QStringLiteral("A warning long enough to fill the whole status bar twice over, too."));
    // With both counters showing and a long message, the display has the most widgets competing
    // for its width, so the button is measured again.
    QVERIFY(!parts(*display).warningCount->isHidden());
    ZAV_TRY_VERIFY2(whole(), qPrintable(QStringLiteral("%1 wide for %2").arg(button->width()).arg(text)));
}

void TestLogDisplay::buttonOpensOneWindow()
{
    QTemporaryDir dir;
    // The configuration lives in a temporary directory, away from the user's own. The directory is
    // declared first and so is removed last, after the display and the configuration are gone.
    ZAVConfig config(dir.filePath(QStringLiteral("Display_CFG.xml")));
    LogDisplay display(&config);
    display.show();
    post(LogMessage::Debug, QStringLiteral("listed in the window"));
    const Parts p = parts(display);
    // The window is created by the first click, not together with the display.
    QVERIFY(!display.getLogWindow());

    p.button->click();
    LogWindow *window = display.getLogWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->parent());
    p.button->click();
    QCOMPARE(display.getLogWindow(), window);

    auto *debug = window->findChild<QAction *>(QStringLiteral("actionDebug"));
    // Changes the window's state, so that the check after reopening shows whether it was kept.
    debug->trigger();
    window->close();
    QVERIFY(!window->isVisible());
    // Double-clicking the message is the second way to the window. It must bring back the closed
    // one, with the debug action still checked, instead of building another.
    QTest::mouseDClick(p.message, Qt::LeftButton);
    QCOMPARE(display.getLogWindow(), window);
    QVERIFY(window->isVisible());
    QVERIFY(debug->isChecked());

    // The window has no parent that would delete it, so the test does. The display is destroyed
    // afterwards and has to cope with the window being gone.
    delete window;
}

void TestLogDisplay::messagesFromOtherThreadsArrive()
{
    LogDisplay display(nullptr);
    display.resize(400, 24);
    display.show();
    const Parts p = parts(display);
    QThread *worker = QThread::create([] { ZAVLOG_GUI(ERROR, QStringLiteral("WORKER")) << "from a worker"; });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    // The worker has ended, but its message reaches the display only when this thread handles
    // events. One row also shows that a new display starts empty, whatever earlier tests posted.
    ZAV_TRY_COMPARE(display.getModel()->rowCount(), 1);
    QCOMPARE(display.getModel()->index(0, 2).data().toString(), QStringLiteral("WORKER"));
    QCOMPARE(p.message->text(), QStringLiteral("from a worker"));
}

void TestLogDisplay::languageChange()
{
    LogDisplay display(nullptr);
    LogSettings settings;
    display.show();
    settings.show();
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Qt posts the language change to top-level windows, so the texts are stale until events are
    // processed.
    QCoreApplication::processEvents();
    QCOMPARE(parts(display).button->toolTip(), QStringLiteral("[LogDisplay:PGM3157]"));
    QCOMPARE(settings.title(), QStringLiteral("[LogSettings:PGM3049]"));
    // The leading space stays outside the brackets: it is added to the translated unit and is not
    // part of the looked-up string.
    QCOMPARE(settings.findChild<QSpinBox *>()->suffix(), QStringLiteral(" [LogSettings:PGM2569]"));
    // Level names are not translated, which lets other tests find them by their English text.
    QCOMPARE(settings.findChild<QComboBox *>()->itemText(4), QStringLiteral("Debug"));
    // Later tests expect bare ids such as PGM2569, so the translator must not stay installed.
    QCoreApplication::removeTranslator(&translator);
}

void TestLogDisplay::settingsDefaults()
{
    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("Settings_CFG.xml")));
    LogSettings settings;
    auto *combo = settings.findChild<QComboBox *>(QStringLiteral("comboLogLevel"));
    auto *age = settings.findChild<QSpinBox *>(QStringLiteral("spinMaxFileAge"));
    QVERIFY(combo && age);
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->itemData(3).toInt(), 3);
    QCOMPARE(age->minimum(), 1);
    QCOMPARE(age->maximum(), 14);
    QCOMPARE(age->suffix(), QStringLiteral(" PGM2569"));

    // The file does not exist yet, so the values checked below are the defaults for an empty
    // configuration.
    settings.readSettings(&config);
    QCOMPARE(combo->currentText(), QStringLiteral("Warning"));
    QCOMPARE(age->value(), 5);
}

void TestLogDisplay::settingsClampAndUnknownLevel()
{
    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("Settings_CFG.xml")));
    // Neither value fits the panel: no entry stands for level -1, which leaves the combo box
    // without a selection, and an age of 30 is cut to the spin box maximum of 14.
    config.setDefaultValue(QStringLiteral("Logging/Level"), -1);
    config.setDefaultValue(QStringLiteral("Logging/MaxFileAge"), 30);
    LogSettings settings;
    settings.readSettings(&config);
    QCOMPARE(settings.findChild<QComboBox *>()->currentIndex(), -1);
    QCOMPARE(settings.findChild<QSpinBox *>()->value(), 14);

    // Writing with nothing selected stores level 0, not the -1 that was read, and also makes 0 the
    // level of the running process.
    settings.writeSettings(&config);
    QCOMPARE(config.valueDefault(QStringLiteral("Logging/Level")).toInt(), 0);
    QCOMPARE(config.valueDefault(QStringLiteral("Logging/MaxFileAge")).toInt(), 14);
    QCOMPARE(LogModule::getCurrentLevel(), 0);

    // A null configuration is a caller's mistake: it is logged, not a crash.
    settings.readSettings(nullptr);
    settings.writeSettings(nullptr);
}

void TestLogDisplay::settingsApplyToTheRunningProcess()
{
    QTemporaryDir dir;
    ZAVConfig config(dir.filePath(QStringLiteral("Settings_CFG.xml")));
    // init() has already set DEBUG, so the level is moved away first; otherwise the check for
    // DEBUG would pass even if writing changed nothing.
    LogModule::setCurrentLevel(WARNING);
    LogSettings settings;
    settings.readSettings(&config);
    auto *combo = settings.findChild<QComboBox *>();
    combo->setCurrentIndex(combo->findText(QStringLiteral("Debug")));
    settings.findChild<QSpinBox *>()->setValue(3);
    // Writing does two things, checked separately below: it applies the values to the running
    // process and stores them in the configuration.
    settings.writeSettings(&config);

    QCOMPARE(LogModule::getCurrentLevel(), int(DEBUG));
    QCOMPARE(LogModule::getCurrentMaxFileAge(), 3);
    QCOMPARE(config.valueDefault(QStringLiteral("Logging/Level")).toInt(), 4);
    QCOMPARE(config.valueDefault(QStringLiteral("Logging/MaxFileAge")).toInt(), 3);

    // A second panel has none of the values entered above, so it can show them only by reading the
    // configuration.
    LogSettings reread;
    reread.readSettings(&config);
    QCOMPARE(reread.findChild<QComboBox *>()->currentText(), QStringLiteral("Debug"));
    QCOMPARE(reread.findChild<QSpinBox *>()->value(), 3);
}

QTEST_MAIN(TestLogDisplay)
#include "tst_logdisplay.moc"
