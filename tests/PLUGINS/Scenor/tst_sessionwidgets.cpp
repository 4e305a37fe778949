// The session's dialogs, bars and docks on their own: the lost-connection notice and its
// settings-password check, the display-control window, the keyboard dock following its window,
// and the menu dock's pages, orientation and visibility.

#include "atoncetimer.h"
#include "defaultcominstance.h"
#include "dockkeyboard.h"
#include "domdocumentextremes.h"
#include "zavcompleter.h"
#include "zavcompleterlineedit.h"
#include "zavpixmap.h"
#include "guiobjectcreator.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "dockmenu.h"
#include "lostconnectiondialog.h"
#include "mdecontroldialog.h"
#include "navigationtoolbar.h"
#include "zavconfig.h"
#include "passwordhash.h"
#include "zavaction.h"
#include "zavfunctionkeyboardbutton.h"
#include "zavkeyboardbutton.h"

#include "zavxmlreader.h"

#include <QAbstractButton>
#include <QLayout>
#include <QAction>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>
#include <QProgressBar>
#include <QDomDocument>
#include <QGroupBox>
#include <QCompleter>
#include <QMenu>

#include <memory>
#include "testsupport.h"

namespace {

// Answers the next password prompt with the given text (empty: cancels it).
void answerPasswordPrompt(const QString &text)
{
    // The zero timer runs only once an event loop turns. The call under test opens the prompt and
    // blocks in the prompt's own loop, so this function must be called before that call, and the
    // answer is then given from inside it.
    QTimer::singleShot(0, [text]() {
        QWidget *prompt = QApplication::activeModalWidget();
        if (!prompt || prompt->objectName() != QLatin1String("PasswordDialog")) {
            // The timer can fire before the prompt is up, or while another modal widget is active.
            // It then queues itself again with the same text and tries on the next turn of the
            // event loop, until a modal widget named PasswordDialog is the active one. Use this
            // helper only ahead of code that does open the prompt.
            answerPasswordPrompt(text);
            return;
        }
        // An empty text means Cancel, so an empty password cannot be typed through this helper.
        if (text.isEmpty()) {
            prompt->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        prompt->findChild<QLineEdit *>(QStringLiteral("linePassword"))->setText(text);
        prompt->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        // A wrong password leaves the prompt open; cancel it then.
        QPointer<QWidget> open = prompt;
        // This second look has to wait for another turn of the loop, after the click on OK has
        // been handled. An accepted prompt may be destroyed by then, hence the guarded pointer,
        // and the check for the active modal widget keeps Cancel away from a prompt that is
        // already closed.
        QTimer::singleShot(0, [open]() {
            if (open && QApplication::activeModalWidget() == open)
                open->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
    });
}

// A paint device that keeps the texts drawn on it and the fonts they were drawn in: what a key
// really draws, whatever the desktop's fonts.
class TextRecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating drawing operations on its own, so the
    // texts arrive in drawTextItem as the style painted them.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter gives up on a device whose engine returns false here, and then nothing would be
    // recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        // Both lists grow together, so entry i of texts was drawn in entry i of fonts. A caption
        // broken onto lines arrives as several entries, which is why the caption test joins them
        // before it compares.
        texts << item.text();
        fonts << item.font();
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
    QList<QFont> fonts;
};

// Stands in for the screen when a key is rendered: it answers questions about size and resolution
// with the values of a real widget, so fonts are scaled as they are on that widget, and it sends
// the drawing to a TextRecordingEngine.
class TextRecorder : public QPaintDevice
{
public:
    // The widget is only borrowed for its metrics and must outlive the recorder.
    explicit TextRecorder(const QWidget *widget) : mWidget(widget) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    // paintEngine() is const but has to hand out a pointer through which the engine is changed,
    // hence mutable. It is public so that a test can read the recorded texts and fonts after
    // rendering.
    mutable TextRecordingEngine engine;

protected:
    // QPaintDevice's width, height and resolution getters all come through here. Physical and
    // logical values are passed on separately, since point sizes of fonts are converted to pixels
    // by the logical resolution.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return mWidget->width();
        case PdmHeight:
            return mWidget->height();
        case PdmWidthMM:
            return mWidget->widthMM();
        case PdmHeightMM:
            return mWidget->heightMM();
        case PdmDpiX:
            return mWidget->logicalDpiX();
        case PdmDpiY:
            return mWidget->logicalDpiY();
        case PdmPhysicalDpiX:
            return mWidget->physicalDpiX();
        case PdmPhysicalDpiY:
            return mWidget->physicalDpiY();
        // QPaintDevice divides this value by the same scale factor, so returning the factor itself
        // gives a device pixel ratio of exactly 1 and recorded font sizes stay in the widget's own
        // units.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        // A depth of 32 bits has more colours than an int can hold, so the largest int is reported
        // instead.
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        default:
            return 1;
        }
    }

private:
    const QWidget *mWidget;
};

// A plain window that reports its frame only when a test emits the signal. Moving or showing it
// tells a connected dock nothing, so each test decides when the dock hears of the window.
class ReferenceWindow : public QWidget
{
    Q_OBJECT
signals:
    void signalFrameGeometryChanged(QRect rect);
};

// Stands in for a letter key: it offers the slot slotSetLanguage and writes down the language it
// was given. Together with CaptionKey and one shared list it shows in which order the dock reaches
// its keys.
class LanguageKey : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Borrowed, and written to without a check, so it must be set before the dock passes a
    // language on.
    QStringList *calls = nullptr;
public slots:
    void slotSetLanguage(QString language) { *calls << language; }
};

// Stands in for a modifier key: it has a slot to refresh its caption but none for the language,
// and it records the call in the same list as LanguageKey.
class CaptionKey : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QStringList *calls = nullptr;
public slots:
    void slotRefreshText() { *calls << QStringLiteral("refresh"); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test itself; it fills the table for the test of the same name, which runs once for each
// row. The tests build their own widgets, but the creator registered with ObjectParser is shared
// by the process, so a test that registers one takes it back before it goes on to its checks.
class TstSessionWidgets : public QObject
{
    Q_OBJECT

private slots:
    void lostConnectionClosesWithoutPassword();
    void settingsPasswordCheck_data();
    void settingsPasswordCheck();
    void lostConnectionTitleAndIcon();
    void controlDialogButtons();
    void controlDialogSkipsToolBarActions_data();
    void controlDialogSkipsToolBarActions();
    void controlDialogWithoutActiveWindow();
    void keyboardDockPlacement_data();
    void keyboardDockPlacement();
    void floatingKeyboardsOverTheWindow();
    void floatingKeyboardAboveADockedOne_data();
    void floatingKeyboardAboveADockedOne();
    void keptKeyboardsPlacedAnew_data();
    void keptKeyboardsPlacedAnew();
    void keyboardDockFollowsWindow();
    void keyboardDockLanguage();
    void dockedKeyboardFitsASmallScreen_data();
    void dockedKeyboardFitsASmallScreen();
    void keyboardDescriptionKeepsKeyboardElements();
    void hostileKeyboardDescriptions_data();
    void hostileKeyboardDescriptions();
    void keyboardLayoutsAreKeptPerInstance();
    void builtInKeyboards_data();
    void builtInKeyboards();
    void keyCaptionsFitTheirKeys_data();
    void keyCaptionsFitTheirKeys();
    void menuDockPages();
    void menuDockOrientation();
    void menuDockShowsMenuViewWithoutTree();
    void scannerShortcuts_data();
    void scannerShortcuts();
    void emptyFieldExitKeepsItsKey();
    void directLineShortcutTogglesFocus();
    void allowedCharacters_data();
    void allowedCharacters();
    void enterAndCompleter();
    void narrowLineAndRedBackground();
    void takeAndClearActions();
};

// Leaves the dialog once by Escape and once by close(), which reach it as a key press and as a
// close event. No answer to a password prompt is prepared, because neither way may ask for one.
void TstSessionWidgets::lostConnectionClosesWithoutPassword()
{
    QWidget window;
    LostConnectionDialog dialog(QStringLiteral("Viskor"), QStringLiteral("Scenor"), &window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Viskor"));
    // Window modality blocks only the parent window and its ancestors, not the other windows of
    // the application.
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    dialog.show();
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    dialog.show();
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
}

// The typed column goes straight to answerPasswordPrompt, so the empty text of the last row
// presses Cancel. Every row runs against the same stored password, "geheim".
void TstSessionWidgets::settingsPasswordCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("passes");
    QTest::newRow("right") << "geheim" << true;
    QTest::newRow("wrong") << "offen" << false;
    QTest::newRow("cancelled") << "" << false;
}

void TstSessionWidgets::settingsPasswordCheck()
{
    QFETCH(QString, typed);
    QFETCH(bool, passes);
    QHash<QString, QVariant> settings;
    // The stored form is made here from the known password, so the test does not depend on what a
    // hash looks like.
    settings.insert(QStringLiteral("SettingsPassword"), LogonInternal::createPasswordHash(QStringLiteral("geheim")));
    // The answer is queued first because the check in the next line does not return until the
    // prompt is closed.
    answerPasswordPrompt(typed);
    QCOMPARE(LostConnectionDialog::checkSettingsPassword(settings), passes);
    // The plain password in the parameter is no stored form and is never accepted as one.
    QHash<QString, QVariant> plain;
    plain.insert(QStringLiteral("SettingsPassword"), QByteArray("geheim"));
    answerPasswordPrompt(QStringLiteral("geheim"));
    QVERIFY(!LostConnectionDialog::checkSettingsPassword(plain));
    // Without a stored password the check passes at once. No answer is queued for this call, so a
    // prompt opened here would leave the test waiting.
    QVERIFY(LostConnectionDialog::checkSettingsPassword(QHash<QString, QVariant>()));
}

// Covers what the dialog shows before anything happens to it, how setIcon treats the kind it
// already has, and what a language change does to the title. It has no parent here, so it must
// also work without one.
void TstSessionWidgets::lostConnectionTitleAndIcon()
{
    LostConnectionDialog dialog(QStringLiteral("Viskor"), QStringLiteral("Scenor"), nullptr);
    auto *icon = dialog.findChild<QLabel *>(QStringLiteral("labelIcon"));
    QVERIFY(icon && !icon->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(dialog.getIcon(), 2);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelTitle"))->text(), QStringLiteral("PGM3264"));
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    // With a minimum and a maximum of 0, QProgressBar shows a busy indicator instead of a share of
    // work done.
    QCOMPARE(bar->maximum(), 0);
    // Setting the kind it has leaves the label alone.
    icon->setText(QStringLiteral("marker"));
    // A QLabel holds either a text or a pixmap. Setting the pixmap again would wipe the marker, so
    // the marker surviving shows that setIcon(2) returned without touching the label.
    dialog.setIcon(2);
    QCOMPARE(icon->text(), QStringLiteral("marker"));
    dialog.setIcon(3);
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(dialog.getIcon(), 3);
    // The title passed to the constructor lasts until the next language change; the dialog then
    // sets its own text in its place. The event is sent, not posted, so the title can be compared
    // right away.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM2703"));
}

// Follows actions from a window into the dialog and back: each becomes a button and a shortcut, a
// click fires the action and hides the dialog, and clearing takes the buttons and shortcuts away
// but leaves the actions alone.
void TstSessionWidgets::controlDialogButtons()
{
    QWidget display;
    display.resize(300, 300);
    display.show();
    // The dialog shows itself only while the application has an active window, as
    // controlDialogWithoutActiveWindow checks, so the display has to be active before show() is
    // called below.
    QApplication::setActiveWindow(&display);
    QVERIFY(QTest::qWaitForWindowActive(&display, ZavTest::hangBoundMs()));

    MDEControlDialog dialog(&display);
    dialog.hide();
    QAction first(QStringLiteral("First"), nullptr);
    first.setShortcut(Qt::Key_F5);
    QAction second(QStringLiteral("Second"), nullptr);
    QSignalSpy fired(&first, &QAction::triggered);

    // The list holds a null and the first action twice. Both must be passed over: four entries
    // give two buttons.
    dialog.addActionButtons({&first, nullptr, &second, &first}, &display);
    dialog.moveSpacerToEnd();
    QVERIFY(dialog.hasActions());
    QCOMPARE(dialog.getButtons().size(), 2);
    // The second action has no key of its own, yet it is counted here, so the list holds one
    // shortcut for each action taken and its order matches the order of the buttons.
    QCOMPARE(dialog.getShortcuts().size(), 2);
    QCOMPARE(dialog.getButtons().first()->defaultAction(), &first);

    dialog.show();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.size(), QSize(240, 320));
    QCOMPARE(dialog.pos(), display.geometry().topLeft() + QPoint(150, 50));
    // The click does two things: it triggers the action once, which the spy counts, and it puts
    // the dialog away so that the display is free again.
    dialog.getButtons().first()->click();
    QCOMPARE(fired.count(), 1);
    QVERIFY(!dialog.isVisible());

    // The key of an action in the window still fires it from the display.
    QShortcut *key = dialog.getShortcuts().first();
    QCOMPARE(key->key(), QKeySequence(Qt::Key_F5));
    // The shortcut belongs to the display and not to the dialog, since a shortcut works only while
    // its own window is active and the dialog is hidden most of the time.
    QCOMPARE(key->parent(), &display);
    // The signal is emitted by hand, so this checks the link from shortcut to action and not how
    // Qt delivers the key. The dialog is hidden at this point, and the count still goes from 1 to
    // 2.
    emit key->activated();
    QCOMPARE(fired.count(), 2);

    // The close button (Escape) hides the window.
    dialog.show();
    dialog.getCloseButton()->click();
    QVERIFY(!dialog.isVisible());

    // The guarded pointer is checked right after clearing, with no turn of the event loop between,
    // so the shortcuts must be deleted at once. A shortcut that lived on would compete with the
    // next one for the same key on the display.
    QPointer<QShortcut> gone = key;
    dialog.clearActionButtons();
    QVERIFY(!dialog.hasActions());
    QVERIFY(dialog.getButtons().isEmpty());
    QVERIFY(gone.isNull());
    // The actions belong to the caller. After clearing, the first one still exists and still
    // fires, for the third time.
    first.trigger();
    QCOMPARE(fired.count(), 3);
}

// The expected result is in the last column: whether the action becomes a button in the dialog. In
// the row for the hidden action the name goes into the parsed button; in the others it is the
// object name of a plain QAction.
void TstSessionWidgets::controlDialogSkipsToolBarActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hiddenWithKey");
    QTest::addColumn<bool>("taken");
    // This row and the next are enabled and not meant for the tool bar, so the object name alone
    // must keep them out. The last row, with the same flags and another name, is taken.
    QTest::newRow("F3") << "F3" << false << true << false << false;
    QTest::newRow("opener") << "showDisplayControlDialog" << false << true << false << false;
    QTest::newRow("tool bar property") << "Save" << true << true << false << false;
    QTest::newRow("disabled") << "Save" << false << false << false << false;
    // The action gives no button, but its shortcuts still have to move to the display, which the
    // end of the test checks.
    QTest::newRow("disabled hidden action: its key moves to the display") << "Save" << false << false << true << false;
    QTest::newRow("plain") << "Save" << false << true << false << true;
}

// Offers one action to an empty dialog and checks whether it was taken. The action is either a
// plain QAction or, for the hidden row, one that the parser creates from a small description,
// because only a ZAVAction has the shortcuts this row is about.
void TstSessionWidgets::controlDialogSkipsToolBarActions()
{
    QFETCH(QString, name);
    QFETCH(bool, toolBar);
    QFETCH(bool, enabled);
    QFETCH(bool, hiddenWithKey);
    QFETCH(bool, taken);
    QWidget display;
    MDEControlDialog dialog(&display);
    std::unique_ptr<QObject> screen;
    std::unique_ptr<QAction> plain;
    QAction *action = nullptr;
    if (hiddenWithKey) {
        // A button without text in an error state is hidden; its key is a shortcut on the area.
        GuiObjectCreator creator;
        // The registration is global and points to a local object. It is taken back right after
        // reading, ahead of the first check, since a failing check returns from the test and would
        // leave the pointer behind.
        ObjectParser::addObjectCreateInterface(&creator, QString());
        ObjectSettings settings;
        ObjectParser parser(&settings);
        const bool parsed = ZAVXmlReader::read(&parser,
                                               QStringLiteral(R"(<SubDisplay fmt="CTL"><ButtonArea Name="AREA">)"
                                                              R"(<Button Name="%1" fmt="REC" state="error" shortcut="F15"/>)"
                                                              R"(</ButtonArea></SubDisplay>)")
                                                   .arg(name))
                                .ok;
        ObjectParser::addObjectCreateInterface(nullptr, QString());
        // The parser's root object is taken over here, so the action found in it lives until the
        // end of the test.
        screen.reset(parser.getRootObject());
        QVERIFY(parsed && screen);
        auto *zavAction = screen->findChild<ZAVAction *>(name);
        QVERIFY(zavAction);
        QVERIFY(!zavAction->getShortcuts().isEmpty());
        action = zavAction;
    } else {
        plain.reset(new QAction(QStringLiteral("Text"), nullptr));
        action = plain.get();
        action->setObjectName(name);
    }
    // Set after the action was made, so that both kinds of action go through the same step and the
    // enabled column decides in every row.
    action->setEnabled(enabled);
    if (toolBar)
        action->setProperty("ShowInToolBar", true);
    dialog.addActionButton(action, &display);
    QCOMPARE(dialog.hasActions(), taken);
    QCOMPARE(dialog.getButtons().size(), taken ? 1 : 0);
    if (hiddenWithKey) {
        // F15 is bound as itself and as Shift+F3; both go.
        const QList<QShortcut *> keys = static_cast<ZAVAction *>(action)->getShortcuts();
        // The count is checked before the loop, because a loop over an empty list would pass
        // without having looked at a single key.
        QCOMPARE(keys.size(), 2);
        for (QShortcut *key : keys)
            QCOMPARE(key->parent(), &display);
    }
}

void TstSessionWidgets::controlDialogWithoutActiveWindow()
{
    // Windows of earlier tests may still count as active, so activation is cleared and waited for.
    // With no active window and no parent the dialog has nothing to place itself over, and show()
    // must leave it hidden.
    QApplication::setActiveWindow(nullptr);
    ZAV_TRY_VERIFY(!QApplication::activeWindow());
    MDEControlDialog dialog(nullptr);
    dialog.show();
    QVERIFY(!dialog.isVisible());
}

// The kind is 0 for the numeric keyboard and 1 for the alpha keyboard. All keyboards are 100 high;
// the width comes from the row.
void TstSessionWidgets::keyboardDockPlacement_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("reference");
    QTest::addColumn<int>("width");
    // A QRect made of two points includes both. The first window spans 100 to 499, so the numeric
    // keyboard starts at 499 + 2 = 501, with one free pixel between them, and takes the window's
    // top, 50.
    QTest::addColumn<QPoint>("position");
    // On the test platform's screen of 800 x 600: a keyboard goes to its side of the window where
    // the screen has room there, else to the other side, else to the screen's edge over the window.
    QTest::newRow("numeric right of the window")
        << 0 << QRect(QPoint(100, 50), QPoint(499, 449)) << 200 << QPoint(501, 50);
    // On the right 699 + 2 + 200 = 901 would pass the screen's 800, so it goes left: 400 - 2 - 200
    // = 198.
    QTest::newRow("numeric left of a window with no room on its right")
        << 0 << QRect(QPoint(400, 50), QPoint(699, 449)) << 200 << QPoint(198, 50);
    // Without room beside the window, the numeric keyboard lies at the screen's foot: below the
    // window, or over its foot, clear of its title, menu and tool bar.
    QTest::newRow("numeric at the screen's right edge, no room beside the window")
        << 0 << QRect(QPoint(100, 50), QPoint(699, 449)) << 200 << QPoint(600, 500);
    // Neither side has room: the window ends beyond the screen on the right, and on the left 100 -
    // 2 - 200 is negative. The keyboard goes to the corner of the screen at 800 - 200 = 600 and
    // 600 - 100 = 500, not to the corner of the window.
    QTest::newRow("numeric beside a window reaching past the screen")
        << 0 << QRect(QPoint(100, 50), QPoint(899, 649)) << 200 << QPoint(600, 500);
    // The alpha keyboard lines up with the window's right edge, 499 + 1 - 300 = 200, and starts
    // below it at 349 + 2 = 351.
    QTest::newRow("alpha below the window") << 1 << QRect(QPoint(100, 50), QPoint(499, 349)) << 300 << QPoint(200, 351);
    // Below, 549 + 2 + 100 = 651 would pass the screen's 600, so it goes above: 250 - 2 - 100 =
    // 148. The right edges stay in line.
    QTest::newRow("alpha above a window with no room below it")
        << 1 << QRect(QPoint(100, 250), QPoint(499, 549)) << 300 << QPoint(200, 148);
    // Above, 0 - 2 - 100 is negative, and below there are only 50 pixels. What remains is the
    // screen's lower right corner, 800 - 300 and 600 - 100.
    QTest::newRow("alpha at the screen's foot, no room above or below the window")
        << 1 << QRect(QPoint(0, 0), QPoint(799, 549)) << 300 << QPoint(500, 500);
    // A kind other than 0 and 1 has no side to go to, so the dock stays where the test put it.
    QTest::newRow("other kind") << 5 << QRect(QPoint(100, 50), QPoint(899, 649)) << 300 << QPoint(7, 7);
}

// Places a dock that is not shown, so that no window frame enters into the numbers and the
// positions match the rows exactly.
void TstSessionWidgets::keyboardDockPlacement()
{
    QFETCH(int, kind);
    QFETCH(QRect, reference);
    QFETCH(int, width);
    QFETCH(QPoint, position);
    // Every expected position is worked out for this screen. On another one the test stops here
    // instead of failing later with numbers that make no sense.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    DockKeyboard dock(QStringLiteral("S0"), kind, nullptr);
    QVERIFY(!dock.property("Visible").toBool());
    // A known starting place, which no placement of the rows yields, tells a dock that was moved
    // from one that was left alone.
    dock.move(7, 7);
    dock.resize(width, 100);
    dock.slotMoveByReferenceRect(reference);
    QCOMPARE(dock.pos(), position);
}

// Both keyboards floating over a window as wide as the screen: the alpha keyboard at the screen's
// foot, the numeric one at the right edge above it; neither takes the input focus when clicked.
void TstSessionWidgets::floatingKeyboardsOverTheWindow()
{
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    QMainWindow window;
    auto *numeric = new DockKeyboard(QStringLiteral("S0"), 0, &window);
    auto *alpha = new DockKeyboard(QStringLiteral("S0"), 1, &window);
    // The window fills the width, and the 50 pixels below it are too few for either keyboard, so
    // both have to lie over it.
    const QRect reference(0, 0, 800, 550);
    numeric->setFloating(true);
    numeric->resize(200, 100);
    numeric->setVisible(true);
    // Only an exposed window has its final frame and a native window handle, and both are used
    // below.
    QVERIFY(QTest::qWaitForWindowExposed(numeric, ZavTest::hangBoundMs()));
    numeric->slotMoveByReferenceRect(reference);
    const QSize numericSize = numeric->frameGeometry().size();
    // While the alpha keyboard is not shown the numeric one has the foot of the screen to itself.
    // The frame's size is used because a window system may add a frame to a floating dock.
    QCOMPARE(numeric->pos(), QPoint(800 - numericSize.width(), 600 - numericSize.height()));

    alpha->setFloating(true);
    alpha->resize(300, 100);
    alpha->setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(alpha, ZavTest::hangBoundMs()));
    alpha->slotMoveByReferenceRect(reference);
    const QSize alphaSize = alpha->frameGeometry().size();
    QCOMPARE(alpha->pos(), QPoint(800 - alphaSize.width(), 600 - alphaSize.height()));
    // Only the alpha keyboard was told to place itself, and the numeric one moved as well. Without
    // frames the alpha keyboard lies at y = 500 and the numeric one at 500 - 2 - 100 = 398.
    QCOMPARE(numeric->pos(), QPoint(800 - numericSize.width(), alpha->y() - 2 - numericSize.height()));

    // The flag is checked on the widget and on the native window, since the window system sees
    // only the latter. A keyboard that took the focus would take it from the very field it is
    // meant to type into.
    for (const DockKeyboard *dock : {numeric, alpha}) {
        QVERIFY(dock->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(dock->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    }
}

// The alpha keyboard docked at the foot of a window as large as the screen: the numeric keyboard
// floats above it, not over the window's bars; where the room between them is too small, it
// covers the top of the alpha keyboard rather than the bars.
void TstSessionWidgets::floatingKeyboardAboveADockedOne_data()
{
    QTest::addColumn<int>("alphaHeight");
    QTest::newRow("room above the alpha keyboard") << 150;
    QTest::newRow("too little room above the alpha keyboard") << 400;
}

// Checks the numeric keyboard twice: when it is shown at a place it was given, and when it is
// placed by the window's frame. The central widget's top marks where the window's bars end and its
// contents begin.
void TstSessionWidgets::floatingKeyboardAboveADockedOne()
{
    QFETCH(int, alphaHeight);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    QMainWindow window;
    auto *bars = new QToolBar(&window);
    bars->addAction(QStringLiteral("Tool"));
    window.addToolBar(bars);
    window.setCentralWidget(new QWidget(&window));
    auto *alpha = new DockKeyboard(QStringLiteral("S0"), 1, &window);
    auto *keys = new QWidget(alpha);
    // The minimum height of the contents forces the dock to at least the height of the row,
    // whatever the layout would choose.
    keys->setMinimumHeight(alphaHeight);
    alpha->setWidget(keys);
    window.addDockWidget(Qt::BottomDockWidgetArea, alpha);
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    alpha->setVisible(true);
    // Showing the dock lays the window out anew, which can take some turns of the event loop. The
    // positions below mean nothing before that.
    ZAV_TRY_VERIFY(alpha->isVisible() && alpha->height() >= alphaHeight);
    auto *numeric = new DockKeyboard(QStringLiteral("S0"), 0, &window);
    numeric->setFloating(true);
    numeric->resize(200, 240);
    // Where it floated before the alpha keyboard was docked there: shown, it lies over none of its
    // keys where the window has room above them.
    numeric->move(600, 600 - 240);
    numeric->setVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(numeric, ZavTest::hangBoundMs()));
    const QRect alphaKeys(alpha->mapToGlobal(QPoint(0, 0)), alpha->size());
    // The keyboards must be clear of each other only where 240 pixels and the gap of 2 fit between
    // the bars and the alpha keyboard. With 150 the keys begin near 450, and 450 - 242 = 208
    // leaves room; with 400 they begin near 200, and 200 - 242 is negative, so an overlap is
    // accepted.
    QVERIFY2(alphaKeys.top() - 2 - 240 < window.centralWidget()->mapToGlobal(QPoint(0, 0)).y()
                 || !numeric->frameGeometry().intersects(alphaKeys),
             qPrintable(QStringLiteral("%1,%2").arg(numeric->frameGeometry().x()).arg(numeric->frameGeometry().y())));
    numeric->slotMoveByReferenceRect(window.frameGeometry());
    const int alphaTop = alpha->mapToGlobal(QPoint(0, 0)).y();
    const int contentsTop = window.centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    const QRect placed = numeric->frameGeometry();
    // QRect::right() is the last column inside the rectangle, so 799 means flush with a screen 800
    // wide.
    QCOMPARE(placed.right(), 799);
    // The numeric keyboard ends 2 above the alpha keyboard, but never starts above the window's
    // contents. The larger of the two values wins, so in a tight window the bars stay free and the
    // alpha keyboard's top is covered.
    QCOMPARE(placed.top(), std::max(alphaTop - 2 - placed.height(), contentsTop));
    QVERIFY2(placed.top() >= contentsTop, qPrintable(QString::number(placed.top())));
}

// A window shown with the keyboards its last session kept: a floating keyboard over the other's
// keys, over the window's bars or partly off the screen is placed anew, whole on the screen and
// clear of the other keyboard and the bars; the numeric keyboard docked under the floating alpha
// keyboard floats and gives the window back the room it took; keyboards the user left clear of
// each other stay where they are; the window stays where it is.
void TstSessionWidgets::keptKeyboardsPlacedAnew_data()
{
    // The window's place; the alpha keyboard floating there; the numeric keyboard floating there
    // (docked at the window's right where invalid).
    QTest::addColumn<QRect>("windowAt");
    // The rectangles are wishes passed to setGeometry; the test reads back where the docks really
    // ended up and compares with that.
    QTest::addColumn<QRect>("alphaAt");
    QTest::addColumn<QRect>("numericAt");
    QTest::addColumn<bool>("unchanged");
    // Both clear of the window once placed.
    QTest::addColumn<bool>("clearOfTheWindow");
    // The window reaches down to 419 and the alpha keyboard starts at 330, so it covers the lower
    // part of the docked numeric keyboard. The window is to shrink from 560 to 560 - 160 = 400.
    QTest::newRow("the numeric keyboard docked under the alpha keyboard")
        << QRect(0, 20, 560, 400) << QRect(0, 330, 560, 150) << QRect() << false << false;
    // The alpha keyboard spans 90 to 239 and the window starts at 100, so the window's upper edge
    // with the tool bar is covered.
    QTest::newRow("the alpha keyboard over the window's bars")
        << QRect(0, 100, 500, 300) << QRect(0, 90, 500, 150) << QRect(560, 0, 200, 200) << false << true;
    // The numeric keyboard spans 100 to 299 across and 380 to 579 down, which cuts into the alpha
    // keyboard starting at 420.
    QTest::newRow("the numeric keyboard over the alpha keyboard")
        << QRect(0, 0, 500, 400) << QRect(0, 420, 500, 150) << QRect(100, 380, 200, 200) << false << true;
    // Half of the alpha keyboard is outside: it reaches from 500 to 999 on a screen that ends at
    // 799.
    QTest::newRow("the alpha keyboard partly off the screen")
        << QRect(0, 0, 500, 400) << QRect(500, 420, 500, 150) << QRect(560, 0, 200, 200) << false << true;
    // The alpha keyboard starts at 420, below a window that ends at 399, and the numeric one at
    // 560, right of a window that ends at 499. Nothing touches, so nothing may move.
    QTest::newRow("both clear of each other where the user left them")
        << QRect(0, 0, 500, 400) << QRect(0, 420, 500, 150) << QRect(560, 0, 200, 200) << true << true;
    // Kept from a smaller screen or window: the screen has room for them beside the window now.
    QTest::newRow("both over the window's contents and status bar, room beside it")
        << QRect(0, 0, 500, 300) << QRect(0, 200, 500, 150) << QRect(300, 80, 200, 200) << false << true;
    // No room beside a window that fills the screen: where the user left them.
    QTest::newRow("both over the contents of a window as large as the screen")
        << QRect(0, 0, 800, 600) << QRect(0, 400, 500, 150) << QRect(560, 300, 200, 200) << true << false;
}

// Builds the state as a restored session would leave it, makes sure the conflict of the row really
// exists, has the layout put in order, and then checks the rules that hold for every row before
// those of the single row.
void TstSessionWidgets::keptKeyboardsPlacedAnew()
{
    QFETCH(QRect, windowAt);
    QFETCH(QRect, alphaAt);
    QFETCH(QRect, numericAt);
    QFETCH(bool, unchanged);
    QFETCH(bool, clearOfTheWindow);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available, QRect(0, 0, 800, 600));
    QMainWindow window;
    auto *bars = new QToolBar(&window);
    bars->addAction(QStringLiteral("Tool"));
    window.addToolBar(bars);
    window.setCentralWidget(new QWidget(&window));
    // The minimum size of the contents keeps the docks from shrinking to nothing in the layout.
    // Each dock belongs to the window, which deletes it together with its keys.
    auto keyboard = [&window](int kind, const QSize &least) {
        auto *dock = new DockKeyboard(QStringLiteral("S0"), kind, &window);
        auto *keys = new QWidget(dock);
        keys->setMinimumSize(least);
        dock->setWidget(keys);
        return dock;
    };
    DockKeyboard *alpha = keyboard(1, QSize(100, 100));
    DockKeyboard *numeric = keyboard(0, QSize(150, 150));
    // Both docks get a place in the window first. Floating then only lifts them out of it, and the
    // numeric one can stay docked for the row that needs that.
    window.addDockWidget(Qt::BottomDockWidgetArea, alpha);
    window.addDockWidget(Qt::RightDockWidgetArea, numeric);
    const bool numericDocked = !numericAt.isValid();
    // The room the docked numeric keyboard took in the last session, kept with the window's state.
    const int room = 160;
    if (numericDocked) {
        // Only a width was taken, since the keyboard is docked at the right; the height is 0. The
        // window's size is noted along with it as the size this room belongs to.
        numeric->setProperty("RoomTaken", QSize(room, 0));
        numeric->setProperty("RoomTakenAt", windowAt.size());
    }
    window.setGeometry(windowAt);
    alpha->setFloating(true);
    alpha->setGeometry(alphaAt);
    if (!numericDocked) {
        numeric->setFloating(true);
        numeric->setGeometry(numericAt);
    }
    alpha->setVisible(true);
    numeric->setVisible(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QVERIFY(QTest::qWaitForWindowExposed(alpha, ZavTest::hangBoundMs()));
    // Where the window system put them (a frame of its own may shift them).
    const QPoint windowPlaced = window.pos();
    const QRect alphaPlaced = alpha->frameGeometry();
    const QRect numericPlaced = numeric->frameGeometry();
    // Makes sure of the starting point: without a docked numeric keyboard that lies under the
    // alpha keyboard, the first row would have nothing to put right and would prove nothing.
    QCOMPARE(numeric->isFloating(), !numericDocked);
    if (numericDocked)
        QVERIFY(QRect(numeric->mapToGlobal(QPoint(0, 0)), numeric->size()).intersects(alpha->frameGeometry()));

    // The call gets only the window and has to find both keyboards through it.
    DockKeyboard::placeKeptLayout(&window);

    QCOMPARE(window.pos(), windowPlaced);
    QVERIFY(alpha->isVisible() && numeric->isVisible());
    QVERIFY(alpha->isFloating() && numeric->isFloating());
    // For the docked row the width goes from 560 to 400, which is the room noted above. In the
    // other rows nothing was taken, so the width must not change.
    QCOMPARE(window.width(), numericDocked ? windowAt.width() - room : windowAt.width());
    if (numericDocked)
        QVERIFY(!numeric->property("RoomTaken").isValid());
    // The strip from the top of the window's frame down to the pixel above the central widget: the
    // title, where there is one, and the tool bar.
    const QRect windowBars(window.frameGeometry().topLeft(),
                           QPoint(window.frameGeometry().right(), window.centralWidget()->mapToGlobal(QPoint(0, 0)).y() - 1));
    for (const DockKeyboard *dock : {alpha, numeric}) {
        const QRect frame = dock->frameGeometry();
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5").arg(dock->getKind()).arg(frame.x()).arg(frame.y())
                                  .arg(frame.width()).arg(frame.height());
        QVERIFY2(available.contains(frame), qPrintable(where));
        QVERIFY2(!frame.intersects(windowBars), qPrintable(where));
        // This check counts only in rows that ask for it, since a window that fills the screen
        // leaves no place clear of it.
        QVERIFY2(!clearOfTheWindow || !frame.intersects(window.frameGeometry()), qPrintable(where));
    }
    QVERIFY(!alpha->frameGeometry().intersects(numeric->frameGeometry()));
    // Compared with the places read back after showing, not with the rectangles of the row, so a
    // frame added by the window system does not matter.
    if (unchanged) {
        QCOMPARE(alpha->frameGeometry(), alphaPlaced);
        QCOMPARE(numeric->frameGeometry(), numericPlaced);
    }
}

// Takes one alpha dock through its life beside a window: no window known, the first report,
// showing, handing back the activation, and a change to a second window. Each step relies on the
// state the step before it left.
void TstSessionWidgets::keyboardDockFollowsWindow()
{
    ReferenceWindow window;
    window.setGeometry(100, 80, 500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));

    DockKeyboard alpha(QStringLiteral("S0"), 1, nullptr);
    // With this property the dock leaves its docked state and floats when it is shown; the end of
    // the test shows a dock without it.
    alpha.setProperty("InitDockOutState", true);
    alpha.resize(300, 150);
    connect(&window, &ReferenceWindow::signalFrameGeometryChanged, &alpha, &DockKeyboard::slotOnReferenceRectChanged);
    // Before any report nothing is redirected.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&alpha, &activate);
    QVERIFY(!alpha.getReferenceWindow());

    // A report makes the window known but does not show the dock, because its "Visible" property
    // is still false.
    emit window.signalFrameGeometryChanged(window.frameGeometry());
    QCOMPARE(alpha.getReferenceWindow(), static_cast<QWidget *>(&window));
    QVERIFY(alpha.isHidden());

    alpha.setVisible(true);
    QVERIFY(alpha.property("Visible").toBool());
    QVERIFY(alpha.isFloating());
    const QRect frame = window.frameGeometry();
    // Showing the dock widens it from 300 to the width of the window's frame, the counterpart of a
    // keyboard docked below a session.
    QCOMPARE(alpha.width(), frame.width());
    // Right edges in line and one free pixel between. Without frames the window covers 100 to 599
    // and 80 to 379, so the dock stands at x = 599 - 499 = 100 and y = 379 + 2 = 381.
    QCOMPARE(alpha.pos(), QPoint(frame.right() - (alpha.frameGeometry().width() - 1), frame.bottom() + 2));

    // Activating the keyboard gives the activation back to the window.
    QApplication::setActiveWindow(&alpha);
    // The event is sent by hand as well, so the test does not depend on whether the platform
    // delivers an activation of its own.
    QApplication::sendEvent(&alpha, &activate);
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));

    // A second window takes over and the dock shows again beside it.
    ReferenceWindow second;
    second.setGeometry(50, 40, 200, 100);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second, ZavTest::hangBoundMs()));
    connect(&second, &ReferenceWindow::signalFrameGeometryChanged, &alpha, &DockKeyboard::slotOnReferenceRectChanged);
    alpha.hide();
    // The dock is hidden but marked as wanted. In this state the next report has to bring it back,
    // whereas the first report, with the mark unset, left it hidden.
    alpha.setProperty("Visible", true);
    emit second.signalFrameGeometryChanged(second.frameGeometry());
    QCOMPARE(alpha.getReferenceWindow(), static_cast<QWidget *>(&second));
    QVERIFY(alpha.isVisible());
    // A dock wider than its window keeps its width.
    QCOMPARE(alpha.width(), frame.width());
    // Only the vertical place is compared. The dock is wider than the second window, so the
    // horizontal place depends on how much of it the screen can hold.
    QCOMPARE(alpha.pos().y(), second.frameGeometry().bottom() + 2);

    // Without the property the dock stays docked.
    QMainWindow main;
    auto *numeric = new DockKeyboard(QStringLiteral("S0"), 0, &main);
    main.addDockWidget(Qt::RightDockWidgetArea, numeric);
    numeric->setVisible(true);
    QVERIFY(!numeric->isFloating());
}

// One call of the dock's slot has to reach two kinds of keys: the modifier key is only told to
// refresh, the letter key gets the language.
void TstSessionWidgets::keyboardDockLanguage()
{
    DockKeyboard dock(QStringLiteral("S0"), 1, nullptr);
    auto *keyboard = new QWidget();
    auto *key = new LanguageKey(keyboard);
    auto *modifier = new CaptionKey(keyboard);
    // From here on the dock owns the widget and the two keys in it.
    dock.setWidget(keyboard);
    QStringList calls;
    key->calls = &calls;
    modifier->calls = &calls;
    dock.slotSetLanguage(QStringLiteral("DEU"));
    // The letter key was created first, yet the refresh comes first. The order therefore goes by
    // kind of key and not by the order of creation. Each key is reached exactly once.
    QCOMPARE(calls, QStringList({QStringLiteral("refresh"), QStringLiteral("DEU")}));
}

void TstSessionWidgets::keyboardLayoutsAreKeptPerInstance()
{
    // One instance's host layout never reaches another instance (a session on another host).
    const QByteArray hostLayout = "<GroupBox Name=\"HostKeys\"><KeyboardButton Name=\"Key_01_01\"/></GroupBox>";
    // The layouts are kept by kind, so the host layout stands in for the alpha keyboard, kind 1,
    // of the first instance only.
    QHash<int, QByteArray> first{{1, hostLayout}};
    QHash<int, QByteArray> second;
    // A layout already kept for the kind is returned unchanged, and the built-in one is not looked
    // at.
    QCOMPARE(DockKeyboard::keyboardDescription(1, &first), hostLayout);
    const QByteArray other = DockKeyboard::keyboardDescription(1, &second);
    QVERIFY(other != hostLayout);
    QVERIFY(other.contains("KeyboardButton"));
    // Where nothing is kept, the built-in description is returned and also stored in the caller's
    // own hash, so the next request finds it there.
    QCOMPARE(second.value(1), other);
    QCOMPARE(first.value(1), hostLayout);
}

// A built-in keyboard docked in a window on a hand terminal's screen (the test platform's 800 x 600):
// its keys take the room there is, the window stays on the screen, and the keyboard gives the
// window its room back when it hides.
void TstSessionWidgets::dockedKeyboardFitsASmallScreen_data()
{
    // The area is kept as an int in the table and cast back when the dock is added.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("area");
    QTest::newRow("alpha below the session") << 1 << int(Qt::BottomDockWidgetArea);
    QTest::newRow("numeric right of the session") << 0 << int(Qt::RightDockWidgetArea);
}

// Measures the window without the keyboard, with it, and after hiding it again. Sizes are read
// only after the layout has been activated, since Qt otherwise puts that off to the event loop.
void TstSessionWidgets::dockedKeyboardFitsASmallScreen()
{
    QFETCH(int, kind);
    QFETCH(int, area);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(screen, QRect(0, 0, 800, 600));
    GuiObjectCreator creator;
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    QString error;
    // The result has no owner yet; setWidget below hands it to the dock. On failure it is null and
    // the error text says why.
    QWidget *keyboard = DockKeyboard::buildKeyboard(DockKeyboard::keyboardDescription(kind), &settings,
                                                    QStringLiteral("S0"), &error);
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    QVERIFY2(keyboard, qPrintable(error));

    // A session window as wide as the screen, its contents able to give way.
    QMainWindow window;
    auto *contents = new QWidget();
    // The contents keep at least 560 of the window's 760 pixels. A keyboard at the right has the
    // rest, and up to 40 more before the window would leave a screen 800 wide.
    contents->setMinimumSize(560, 180);
    window.setCentralWidget(contents);
    auto *dock = new DockKeyboard(QStringLiteral("S0"), kind, nullptr);
    dock->setWidget(keyboard);
    window.addDockWidget(Qt::DockWidgetArea(area), dock);
    // Hidden before the window is first shown, so that the sizes noted below are those of a window
    // without a keyboard.
    dock->setVisible(false);
    window.resize(760, 300);
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    QVERIFY(screen.contains(window.frameGeometry()));
    window.layout()->activate();
    const QSize opened = window.size();
    // The layout sets the window's minimum size. It is kept to show later that a hidden keyboard
    // no longer counts towards it.
    const QSize least = window.minimumSize();

    // The limit is 20 below the screen's width, which leaves something for the edges of the window
    // around the keyboard.
    QVERIFY2(dock->minimumSizeHint().width() <= 780, qPrintable(QString::number(dock->minimumSizeHint().width())));
    dock->setVisible(true);
    QCoreApplication::processEvents();
    window.layout()->activate();
    // The text is put together at each call, so a failed check reports the sizes of that moment.
    auto say = [&] {
        return QStringLiteral("the window %1x%2 at %3,%4, least %5x%6; the keyboard %7x%8, least %9x%10")
            .arg(window.width()).arg(window.height()).arg(window.x()).arg(window.y()).arg(window.minimumWidth())
            .arg(window.minimumHeight()).arg(dock->width()).arg(dock->height()).arg(dock->minimumSizeHint().width())
            .arg(dock->minimumSizeHint().height());
    };
    QVERIFY2(screen.contains(window.frameGeometry()), qPrintable(say()));
    // A key passes when it is shown, lies wholly on the screen, and is at least as wide as its
    // text and icon side by side.
    for (QAbstractButton *key : keyboard->findChildren<QAbstractButton *>()) {
        const int caption = (key->text().isEmpty() ? 0 : key->fontMetrics().horizontalAdvance(key->text()))
                            + (key->icon().isNull() ? 0 : key->iconSize().width());
        QVERIFY2(key->isVisible() && key->width() >= caption
                     && screen.contains(QRect(key->mapToGlobal(QPoint(0, 0)), key->size())),
                 qPrintable(QStringLiteral("\"%1\" %2 px wide at %3: ").arg(key->text()).arg(key->width())
                                .arg(key->mapToGlobal(QPoint(0, 0)).x()) + say()));
    }

    // Hidden, the keyboard gives its room back.
    dock->setVisible(false);
    QCoreApplication::processEvents();
    window.layout()->activate();
    // Both have to return: a minimum that stayed large would keep the user from making the window
    // small again, even if its present size were right.
    QCOMPARE(window.minimumSize(), least);
    QCOMPARE(window.size(), opened);
}

void TstSessionWidgets::keyboardDescriptionKeepsKeyboardElements()
{
    // Mixes what a keyboard may hold with what it may not: a label inside a key and one beside it,
    // a service object, and an ordinary button inside a nested group box that is itself allowed.
    const QByteArray description =
        "<GroupBox Name=\"KeyboardNumericGroupBox\" layout=\"grid\">"
        "<KeyboardButton Name=\"Key_01_01\"><Key lang=\"ENU\" value=\"7\"/><Label Name=\"inner\"/></KeyboardButton>"
        "<Label Name=\"foreign\" T=\"x\"/><ServiceObject Name=\"service\"/>"
        "<GroupBox Name=\"row\"><Button Name=\"button\"/></GroupBox></GroupBox>";
    QString error;
    const QByteArray kept = DockKeyboard::restrictToKeyboardElements(description, QStringLiteral("S0"), &error);
    QDomDocument document;
    QVERIFY(document.setContent(kept));
    QCOMPARE(document.elementsByTagName(QStringLiteral("Key")).count(), 1);
    // The outer group box and the inner one stay. The inner one loses its button but is not
    // dropped for being empty.
    QCOMPARE(document.elementsByTagName(QStringLiteral("GroupBox")).count(), 2);
    QCOMPARE(document.elementsByTagName(QStringLiteral("Label")).count(), 0);
    QCOMPARE(document.elementsByTagName(QStringLiteral("ServiceObject")).count(), 0);
    QCOMPARE(document.elementsByTagName(QStringLiteral("Button")).count(), 0);

    // Two ways to get nothing back: a root that is no keyboard element, and text that is not
    // well-formed because its group box is never closed. Each must give an empty result and a
    // reason; the error is cleared between them so that the second reason is a new one.
    QVERIFY(DockKeyboard::restrictToKeyboardElements("<Label Name=\"x\"/>", QStringLiteral("S0"), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(DockKeyboard::restrictToKeyboardElements("<GroupBox>", QStringLiteral("S0"), &error).isEmpty());
    QVERIFY(!error.isEmpty());

    // Built through the process's creators, only the keyboard's own widgets come into being.
    GuiObjectCreator creator;
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    // The full description is passed in, not the filtered one, so this shows that buildKeyboard
    // does the filtering itself.
    std::unique_ptr<QWidget> keyboard(DockKeyboard::buildKeyboard(description, &settings, QStringLiteral("S0"), &error));
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    QVERIFY(keyboard);
    QCOMPARE(keyboard->objectName(), QStringLiteral("KeyboardNumericGroupBox"));
    QVERIFY(keyboard->findChild<QWidget *>(QStringLiteral("row")));
    QVERIFY(!keyboard->findChild<QObject *>(QStringLiteral("foreign")));
    QVERIFY(!keyboard->findChild<QObject *>(QStringLiteral("service")));
    QVERIFY(!keyboard->findChild<QObject *>(QStringLiteral("button")));

    // A description nested far beyond any keyboard never reaches a reader (whose stack it would
    // overflow): refused with the reason.
    const QByteArray deep = QByteArray("<GroupBox>").repeated(30000) + QByteArray("</GroupBox>").repeated(30000);
    error.clear();
    ObjectParser::addObjectCreateInterface(&creator, QString());
    std::unique_ptr<QWidget> none(DockKeyboard::buildKeyboard(deep, &settings, QStringLiteral("S0"), &error));
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    QVERIFY(!none);
    // The wording is compared, since a refusal for some other reason would say nothing about the
    // depth limit.
    QVERIFY2(error.contains(QStringLiteral("nested deeper")), qPrintable(error));
}

void TstSessionWidgets::hostileKeyboardDescriptions_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<int>("groupBoxes"); // of the keyboard built; -1: refused
    QTest::addColumn<QString>("text");   // the keyboard's text, as far as it is given
    // A declaration of UTF-16 that ends beyond the first kilobyte, over bytes in ASCII: the
    // bounds' check read UTF-16 garbage and passed it, the DOM read 30,000 levels as UTF-8 (a
    // stack overflow); the small one it read as UTF-8 too. One reading, in the declared encoding.
    QTest::newRow("UTF-16 declared past the first kilobyte, 30,000 levels")
        << ZavTest::longDeclarationDocument("UTF-16", 1100, "Keyboard", "KeyboardButton", 30000) << -1 << QString();
    // The same mismatch with few levels, so that the nesting cannot be the reason for refusing it.
    QTest::newRow("UTF-16 declared past the first kilobyte, 6 levels")
        << ZavTest::longDeclarationDocument("UTF-16", 1100, "Keyboard", "KeyboardButton", 5) << -1 << QString();
    // UTF-7 text that holds markup as literal characters: one group box with that text. Written
    // out as UTF-8 under the old declaration and read again, it became 30,000 nested group boxes.
    QTest::newRow("UTF-7 text that becomes markup when read twice, 30,000 times")
        << ZavTest::utf7TextThatLooksLikeMarkup({{"GroupBox", "k"}}, "KeyboardButton ", "GroupBox", 30000) << 1
        << QStringLiteral("KeyboardButton +ADw-GroupBox+AD4-+ADw-GroupBox+AD4-");
    // The expected text is only the beginning of what the key's group box holds, as the test
    // compares with startsWith. The escapes in it stay as they are after one reading.
    QTest::newRow("UTF-7 text that becomes markup when read twice, 2,000 times")
        << ZavTest::utf7TextThatLooksLikeMarkup({{"GroupBox", "k"}}, "KeyboardButton ", "GroupBox", 2000) << 1
        << QStringLiteral("KeyboardButton +ADw-GroupBox+AD4-");
    // Entities that escape Qt's own expansion limit (declared from the last to the first), and
    // thousands of entity declarations: seconds to minutes on every route.
    QTest::newRow("entities declared backwards, 10^7") << ZavTest::entitiesDeclaredBackwards(7) << -1 << QString();
    QTest::newRow("entities declared backwards, 10^9") << ZavTest::entitiesDeclaredBackwards(9) << -1 << QString();
    QTest::newRow("16,000 entity declarations") << ZavTest::entityDeclarations(16000) << -1 << QString();
    // The entity declarations again, but with a document type and root that a keyboard may have.
    // The refusal can then come only from the declarations and not from an unsuitable root.
    QTest::newRow("the same around a group box")
        << QByteArray(ZavTest::entityDeclarations(16000)).replace("<!DOCTYPE r", "<!DOCTYPE GroupBox")
               .replace("<r>", "<GroupBox><KeyboardButton/>")
               .replace("</r>", "</GroupBox>")
        << -1 << QString();
}

// A keyboard description from the host is read once, in one encoding, within the bounds: beyond
// them it is refused with the reason at once and builds nothing; text stays text.
void TstSessionWidgets::hostileKeyboardDescriptions()
{
    QFETCH(QByteArray, description);
    QFETCH(int, groupBoxes);
    QFETCH(QString, text);
    GuiObjectCreator creator;
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    QString error;
    // Time runs from here to the call of within(). Nothing but the build may stand between the
    // two, which is why the creator is taken back only afterwards.
    ZavTest::AtOnceTimer timer;
    std::unique_ptr<QWidget> keyboard(DockKeyboard::buildKeyboard(description, &settings, QStringLiteral("S0"), &error));
    const bool atOnce = timer.within();
    const QString took = timer.said();
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    QVERIFY2(atOnce, qPrintable(took));
    if (groupBoxes < 0) {
        QVERIFY(!keyboard);
        QVERIFY(!error.isEmpty());
        // Refused for what it is, not for what a reading in another encoding made of it.
        QVERIFY2(!error.contains(QStringLiteral("no keyboard element")), qPrintable(error));
        return;
    }
    QVERIFY2(keyboard, qPrintable(error));
    // findChildren does not return the object it is called on, so a root that is a group box
    // itself is added by hand. For the UTF-7 rows that makes 0 + 1 = 1.
    QCOMPARE(keyboard->findChildren<QGroupBox *>().size() + (qobject_cast<QGroupBox *>(keyboard.get()) ? 1 : 0),
             groupBoxes);
    // The widgets show how many group boxes were built; the text is read from the filtered
    // description instead, which must have kept it as text.
    const QDomDocument kept = [&] {
        QDomDocument document;
        document.setContent(DockKeyboard::restrictToKeyboardElements(description, QStringLiteral("S0"), &error));
        return document;
    }();
    QVERIFY(kept.documentElement().text().startsWith(text));
}

// Each row picks one key definition as a sample, by key name, language and condition, next to the
// number of keys in the whole keyboard. An empty condition stands for the first layer.
void TstSessionWidgets::builtInKeyboards_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::newRow("numeric decimal") << 0 << "KeyboardNumericGroupBoxContainer" << 14 << 0 << "Key_05_02" << "DEU" << "" << ",";
    QTest::newRow("numeric enter") << 0 << "KeyboardNumericGroupBoxContainer" << 14 << 0 << "Key_06_01" << "ENU" << "" << "Return";
    QTest::newRow("alpha function layer") << 1 << "KeyboardGroupBox" << 57 << 7 << "Key_02_02" << "FRA" << "8" << "F1";
    // The condition is a sum of modifier values: 9 is 8 for the function layer plus 1 for Shift.
    // In the last row 35 is 32 + 2 + 1, the acute key with Alt and Shift.
    QTest::newRow("alpha shifted function") << 1 << "KeyboardGroupBox" << 57 << 7 << "Key_02_13" << "DEU" << "9" << "Shift+F12";
    QTest::newRow("alpha control") << 1 << "KeyboardGroupBox" << 57 << 7 << "Key_02_02" << "ENU" << "4" << "Ctrl+q";
    QTest::newRow("alpha grave") << 1 << "KeyboardGroupBox" << 57 << 7 << "Key_03_02" << "ITA" << "35" << "\u00c0";
}

void TstSessionWidgets::builtInKeyboards()
{
    QFETCH(int, kind);
    QFETCH(QString, root);
    QFETCH(int, keys);
    QFETCH(int, modifiers);
    QFETCH(QString, keyName);
    QFETCH(QString, lang);
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QDomDocument document;
    QVERIFY(document.setContent(DockKeyboard::keyboardDescription(kind)));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("Name")), root);
    const QDomNodeList buttons = document.elementsByTagName(QStringLiteral("KeyboardButton"));
    QCOMPARE(buttons.count(), keys);
    QCOMPARE(document.elementsByTagName(QStringLiteral("FunctionKeyboardButton")).count(), modifiers);
    QString found;
    // Looks through the keys with the wanted name and keeps the value of the matching definition.
    // Without a match the text stays empty and the comparison fails, as every row expects a value.
    for (int i = 0; i < buttons.count(); ++i) {
        const QDomElement button = buttons.at(i).toElement();
        if (button.attribute(QStringLiteral("Name")) != keyName)
            continue;
        // A missing attribute reads as an empty string in QDom, so a definition without a
        // condition matches the empty condition of a row.
        for (QDomElement key = button.firstChildElement(QStringLiteral("Key")); !key.isNull();
             key = key.nextSiblingElement(QStringLiteral("Key"))) {
            if (key.attribute(QStringLiteral("lang")) == lang && key.attribute(QStringLiteral("condition")) == condition)
                found = key.attribute(QStringLiteral("value"));
        }
    }
    QCOMPARE(found, value);
}

// Every layer of the built-in keyboards, in every language they know, at the keyboard's least and
// normal size: each key draws its caption within its contents, whole wherever the least font can
// hold it (smaller, or broken onto lines), in a font no smaller than the least one and in the key's
// own font where that fits; the keyboard asks for no more room than its first captions need. The
// texts and fonts a key draws are recorded, so the fonts of any desktop do.
void TstSessionWidgets::keyCaptionsFitTheirKeys_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("layer");
    QTest::addColumn<bool>("leastSize");
    // The number of a layer is the sum of its modifiers: 1 Shift, 2 Alt, 4 Strg, 8 Fxx, 16
    // circumflex, 32 acute. So 6 is Strg with Alt, and 34 is the acute key with Alt.
    const QList<QPair<int, QString>> layers{{0, "the first layer"}, {1, "Shift"}, {4, "Strg"}, {6, "Strg and Alt"},
                                            {8, "Fxx"}, {9, "Fxx and Shift"}, {16, "^"}, {17, "^ and Shift"},
                                            {32, "\u00b4"}, {33, "\u00b4 and Shift"}, {34, "\u00b4 and Alt"},
                                            {35, "\u00b4, Alt and Shift"}};
    // Twelve alpha layers and the one numeric layer, at two sizes each, make 26 rows.
    for (const bool least : {true, false}) {
        const char *size = least ? "at its least size" : "at its normal size";
        QTest::addRow("numeric keyboard %s", size) << 0 << 0 << least;
        for (const auto &layer : layers)
            QTest::addRow("alpha keyboard, %s, %s", qPrintable(layer.second), size) << 1 << layer.first << least;
    }
}

// Goes from the outside in: the least widths of the keys, then the layer, then every language, and
// in each language every key's caption, first by the fit the key reports and then by what it
// really draws.
void TstSessionWidgets::keyCaptionsFitTheirKeys()
{
    QFETCH(int, kind);
    QFETCH(int, layer);
    QFETCH(bool, leastSize);
    GuiObjectCreator creator;
    ObjectParser::addObjectCreateInterface(&creator, QString());
    ObjectSettings settings;
    QString error;
    std::unique_ptr<QWidget> keyboard(DockKeyboard::buildKeyboard(DockKeyboard::keyboardDescription(kind), &settings,
                                                                  QStringLiteral("S0"), &error));
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    QVERIFY2(keyboard, qPrintable(error));
    const QList<QPushButton *> keys = keyboard->findChildren<QPushButton *>();
    // Guards the loops below, which would pass without a word if no keys were found. The smaller
    // keyboard has 14.
    QVERIFY(keys.size() >= 14);

    // The least width each key has: what its first caption needs in its own font, whatever the
    // other layers show.
    const QSize least = keyboard->minimumSizeHint();
    for (QPushButton *key : keys) {
        QStyle *style = key->style();
        // The style puts the button margin and the frame on both sides of the caption, hence twice
        // the sum.
        const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, key)
                                 + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, key));
        const int caption = key->text().isEmpty() ? 0 : key->fontMetrics().horizontalAdvance(key->text());
        // Keys with a picture are left out, as their width does not follow from a caption.
        if (key->icon().isNull())
            QVERIFY2(key->minimumWidth() == caption + margins,
                     qPrintable(QStringLiteral("%1 \"%2\": least width %3, its caption needs %4")
                                    .arg(key->objectName(), key->text()).arg(key->minimumWidth())
                                    .arg(caption + margins)));
    }

    // The layer's modifier keys latched.
    for (auto *modifierKey : keyboard->findChildren<ZAVFunctionKeyboardButton *>()) {
        const int modifier = modifierKey->modifier();
        // Latches only keys that stand for a single modifier: n & (n - 1) is 0 for a single bit,
        // as in 8 & 7, but not for a sum, as in 9 & 8. For layer 6 that means the keys for 4 and
        // for 2.
        if (modifier && (modifier & (modifier - 1)) == 0 && (layer & modifier))
            modifierKey->click();
    }
    QStringList languages;
    for (auto *key : keyboard->findChildren<ZAVKeyboardButton *>()) {
        // Confirms that the clicks gave exactly the layer wanted, before any caption is judged by
        // it.
        QCOMPARE(key->activeModifiers(), layer);
        for (const QString &definition : key->definitionKeys()) {
            // A definition's key begins with the three letters of its language, such as ENU.
            // Collecting them here means a language added to a keyboard is tested without changing
            // this list.
            const QString language = definition.left(3);
            if (!languages.contains(language))
                languages << language;
        }
    }
    QVERIFY(languages.contains(QStringLiteral("ENU")));
    // Latching changes the captions but not the room the keyboard asks for. Otherwise the window
    // around it would jump at each press of a modifier.
    QCOMPARE(keyboard->minimumSizeHint(), least);

    keyboard->resize(leastSize ? least : keyboard->sizeHint());
    keyboard->show();
    QVERIFY(QTest::qWaitForWindowExposed(keyboard.get(), ZavTest::hangBoundMs()));
    keyboard->layout()->activate();
    QCOMPARE(keyboard->size(), leastSize ? least : keyboard->sizeHint());

    // A font is sized either in pixels or in points, and pixelSize() is -1 for the latter. The
    // result is in the font's own unit, so only fonts set the same way may be compared.
    auto sizeOf = [](const QFont &font) {
        return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF();
    };
    // Captions the key cannot hold whole even in the least font, cut short.
    QStringList cut;
    for (const QString &language : languages) {
        // The language goes to every key before the first is measured, since the keyboard's least
        // size is compared as a whole.
        for (auto *key : keyboard->findChildren<ZAVKeyboardButton *>())
            key->slotSetLanguage(language);
        QCOMPARE(keyboard->minimumSizeHint(), least);
        for (QPushButton *key : keys) {
            if (key->text().isEmpty() || !key->icon().isNull())
                continue;
            // Letter keys and modifier keys both report a fit but are reached through different
            // classes, so each is tried in turn. A push button of another class fails the test
            // rather than being passed over.
            KeyCaption::Fit fit;
            if (auto *letter = qobject_cast<ZAVKeyboardButton *>(key))
                fit = letter->captionFit();
            else if (auto *modifierKey = qobject_cast<ZAVFunctionKeyboardButton *>(key))
                fit = modifierKey->captionFit();
            else
                QFAIL(qPrintable(key->objectName()));
            // The rectangle the key's style draws a caption in.
            QStyleOptionButton option;
            option.initFrom(key);
            option.text = key->text();
            const QRect contents = key->style()->subElementRect(QStyle::SE_PushButtonContents, &option, key);
            const QFont own = key->font();
            const qreal ownSize = sizeOf(own);
            // Turns a size in points into the font's own unit. For a font set in pixels at 96 dots
            // per inch that is 96 / 72, about 1.33 pixels to a point; for one set in points it is
            // 1.
            const qreal pointInUnits = own.pixelSize() > 0 ? key->logicalDpiY() / 72.0 : 1.0;
            // The least size is a share of the key's own size, but not less than a fixed point
            // size. The outer minimum covers a key whose own font is already smaller than that: it
            // cannot be asked to grow.
            const qreal leastFont =
                qMin(ownSize, qMax(ownSize * KeyCaption::leastShare, KeyCaption::leastPointSize * pointInUnits));
            // Drawn within the contents, on one line or on more (broken at its spaces or between a
            // word's parts, "Pg" "Up").
            const QSize needs = QFontMetrics(fit.font).boundingRect(contents, fit.flags, fit.text).size();
            const int oneLine = Qt::AlignCenter;
            const QSize needsInItsOwnFont = QFontMetrics(own).boundingRect(contents, oneLine, key->text()).size();
            const bool fitsInItsOwnFont =
                needsInItsOwnFont.width() <= contents.width() && needsInItsOwnFont.height() <= contents.height();
            // Whole wherever the least font can hold it: its parts each on a line.
            QFont leastOne = own;
            // Pixel sizes are whole numbers, so the least size is rounded up to stay at or above
            // the limit. The small amount taken off first keeps a value such as 8.0000000001 at 8
            // instead of lifting it to 9.
            if (own.pixelSize() > 0)
                leastOne.setPixelSize(qCeil(leastFont - 1e-6));
            else
                leastOne.setPointSizeF(leastFont);
            const QFontMetrics leastMetrics(leastOne);
            QString breakable = key->text();
            // Puts a space where a lower-case letter meets an upper-case one: "PgUp" becomes "Pg
            // Up". It runs from the end so that an insertion does not shift the places still to be
            // looked at.
            for (int i = breakable.size() - 1; i > 0; --i) {
                if (breakable.at(i).isUpper() && breakable.at(i - 1).isLower())
                    breakable.insert(i, QLatin1Char(' '));
            }
            const QStringList parts = breakable.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The caption can be whole if its parts, one to a line, fit the height, or if it fits
            // on a single line. The loop after this also asks that each part fit the width.
            bool canBeWhole = parts.size() * leastMetrics.lineSpacing() <= contents.height()
                              || leastMetrics.boundingRect(contents, oneLine, key->text()).width() <= contents.width();
            for (const QString &part : parts)
                canBeWhole = canBeWhole && leastMetrics.boundingRect(contents, oneLine, part).width() <= contents.width();
            const QString drawn = QString(fit.text).replace(QLatin1Char('\n'), QLatin1Char('/'));
            const QString say =
                QStringLiteral("%1 in %2: \"%3\" drawn as \"%4\", %5x%6 in %7 px where the key's contents are %8x%9 "
                               "(%10x%11 in its own %12 px; the key %13x%14)")
                    .arg(key->objectName(), language, key->text(), drawn).arg(needs.width()).arg(needs.height())
                    .arg(sizeOf(fit.font)).arg(contents.width()).arg(contents.height())
                    .arg(needsInItsOwnFont.width()).arg(needsInItsOwnFont.height()).arg(ownSize)
                    .arg(key->width()).arg(key->height());
            QVERIFY2(fit.rect == contents, qPrintable(say));
            const QRegularExpression breaks(QStringLiteral("[ \n]"));
            // Spaces and line breaks are left out of the comparison, since breaking a caption adds
            // or replaces them: "Pg" over "Up" still counts as the whole "PgUp".
            const bool whole = QString(fit.text).remove(breaks) == QString(key->text()).remove(breaks);
            // A caption may be cut only where the estimate above says it cannot be whole. Being
            // whole in spite of the estimate is fine.
            QVERIFY2(whole || !canBeWhole, qPrintable(say));
            if (!whole)
                cut << say;
            QVERIFY2(needs.width() <= contents.width() && needs.height() <= contents.height(), qPrintable(say));
            // The small tolerance takes up rounding in the sizes, which are floating-point
            // numbers.
            QVERIFY2(sizeOf(fit.font) >= leastFont - 1e-6, qPrintable(say));
            QVERIFY2(fit.font.family() == own.family() && fit.font.weight() == own.weight(), qPrintable(say));
            // A smaller font or a line break is a last resort: a caption that fits on one line in
            // the key's own font has to be drawn in exactly that font.
            if (fitsInItsOwnFont)
                QVERIFY2(fit.font == own, qPrintable(say));
            // And the key draws it so.
            TextRecorder recorder(key);
            // Renders the key without its window background into the recorder. Up to here the test
            // has checked what the key says it will do; this checks that its painting keeps to it.
            key->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
            QVERIFY2(recorder.engine.texts.join(QString()).remove(breaks) == QString(fit.text).remove(breaks),
                     qPrintable(recorder.engine.texts.join(QLatin1Char('/')) + QStringLiteral(" drawn; ") + say));
            for (const QFont &font : recorder.engine.fonts)
                QVERIFY2(sizeOf(font) == sizeOf(fit.font),
                         qPrintable(QStringLiteral("drawn in %1 px; ").arg(sizeOf(font)) + say));
        }
    }
    // Cut captions do not fail the test. The log gets their number and the first as an example, so
    // that a change in the count can be noticed.
    if (!cut.isEmpty())
        qInfo("%s", qPrintable(QStringLiteral("%1 captions cut short, e.g. ").arg(cut.size()) + cut.first()));
}

// A dock without menus hides the action that would toggle it; the first menu brings the action
// out. Adding and clearing are checked on one tool bar.
void TstSessionWidgets::menuDockPages()
{
    DockMenu dock(QStringLiteral("S0"), nullptr);
    QCOMPARE(dock.objectName(), QStringLiteral("MenuDock"));
    QVERIFY(!dock.toggleViewAction()->isVisible());
    QCOMPARE(dock.property("Geometry").toRect(), QRect(10, 10, 150, 400));
    auto *bar = new QToolBar();
    dock.addMenuWidget(bar);
    // The same widget again and a null are both ignored, so the stack still has one page.
    dock.addMenuWidget(bar);
    dock.addMenuWidget(nullptr);
    QCOMPARE(dock.getMenuStack()->count(), 1);
    QVERIFY(dock.hasMenus());
    QVERIFY(dock.toggleViewAction()->isVisible());
    // Without an area the first menu orients as for the left side.
    QCOMPARE(bar->orientation(), Qt::Vertical);
    // Clearing deletes the menus, so nobody may hold on to one afterwards. The check waits, as the
    // deletion may take a turn of the event loop.
    QPointer<QToolBar> gone = bar;
    dock.clearMenus();
    QVERIFY(!dock.hasMenus());
    ZAV_TRY_VERIFY(gone.isNull());
}

// A menu bar runs along the edge its dock is on: horizontal at the top, vertical at the left. The
// test changes the edge by the stored property, by docking, and by a direct call of the slot.
void TstSessionWidgets::menuDockOrientation()
{
    QMainWindow window;
    auto *dock = new DockMenu(QStringLiteral("S0"), &window);
    auto *bar = new QToolBar();
    // The dock is not in an area yet, so the stored area decides how a menu added now is oriented.
    dock->setProperty("Area", int(Qt::TopDockWidgetArea));
    dock->addMenuWidget(bar);
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    QCOMPARE(bar->orientation(), Qt::Vertical);
    window.addDockWidget(Qt::TopDockWidgetArea, dock);
    dock->slotDockLocationChanged(Qt::TopDockWidgetArea);
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    // No area is what a dock reports while it is not docked. The bar then keeps the orientation it
    // had.
    dock->slotDockLocationChanged(Qt::NoDockWidgetArea);
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    // "Visible" follows the dock.
    window.show();
    dock->show();
    // The property follows the events of showing and hiding, so both checks wait for it.
    ZAV_TRY_VERIFY(dock->property("Visible").toBool());
    dock->hide();
    ZAV_TRY_VERIFY(!dock->property("Visible").toBool());
}

void TstSessionWidgets::menuDockShowsMenuViewWithoutTree()
{
    DockMenu dock(QStringLiteral("S0"), nullptr);
    auto *other = new QToolBar();
    auto *tree = new QTreeView();
    dock.addMenuWidget(other);
    dock.addMenuWidget(tree);
    // The other page is brought to the front first; otherwise the tree could be current already
    // and the trigger would have nothing to change.
    dock.getMenuStack()->setCurrentWidget(other);
    dock.showTrigger(true);
    // Asking for the menu turns the stack to the page with the tree view, without regard to the
    // order in which the pages were added.
    QCOMPARE(dock.getMenuStack()->currentWidget(), static_cast<QWidget *>(tree));
    // Without settings the trigger never shows or hides the dock.
    dock.hide();
    dock.showTrigger(true);
    QVERIFY(dock.isHidden());
}

void TstSessionWidgets::scannerShortcuts_data()
{
    QTest::addColumn<int>("fieldExit");
    QTest::addColumn<QString>("fieldExitChar");
    QTest::addColumn<QString>("barcodeStart");
    QTest::addColumn<QKeySequence>("exitKey");
    QTest::addColumn<QKeySequence>("startKey");
    // The field exit setting switches both keys: with 0 even the valid F9 for the barcode start
    // gives no shortcut.
    QTest::newRow("off") << 0 << "Strg+J" << "F9" << QKeySequence() << QKeySequence();
    // The German prefix for Ctrl is accepted in any mix of upper and lower case.
    QTest::newRow("strg") << -1 << "sTRG+J" << "F9" << QKeySequence(Qt::CTRL + Qt::Key_J) << QKeySequence(Qt::Key_F9);
    // Hexadecimal 0D is 13, a control code, and becomes Ctrl with the 13th letter, M. In the next
    // row 41 is 65, no control code, and stands for the key itself.
    QTest::newRow("control code") << -1 << "0x0D" << "" << QKeySequence(Qt::CTRL + Qt::Key_M) << QKeySequence();
    QTest::newRow("key code") << -1 << "0x41" << "strg+b" << QKeySequence(0x41) << QKeySequence(Qt::CTRL + Qt::Key_B);
}

void TstSessionWidgets::scannerShortcuts()
{
    QFETCH(int, fieldExit);
    QFETCH(QString, fieldExitChar);
    QFETCH(QString, barcodeStart);
    QFETCH(QKeySequence, exitKey);
    QFETCH(QKeySequence, startKey);
    // The settings file lives in a directory that goes away with the test. It is declared before
    // the settings so that it is removed after them.
    QTemporaryDir dir;
    ZAVConfig settings(dir.filePath(QStringLiteral("instance.xml")));
    settings.setValue(QStringLiteral("Misc/LineEdit/FieldExit"), fieldExit);
    settings.setValue(QStringLiteral("Misc/LineEdit/FieldExitChar"), fieldExitChar);
    settings.setValue(QStringLiteral("Misc/LineEdit/BarcodeStart"), barcodeStart);
    NavigationToolBar bar(QStringLiteral("KRT"), nullptr);
    bar.readScannerShortcuts(&settings);
    QCOMPARE(bar.getFieldExitShortcut()->key(), exitKey);
    QCOMPARE(bar.getBarcodeStartShortcut()->key(), startKey);
    QCOMPARE(bar.getFieldExitShortcut()->objectName(), QStringLiteral("mFieldExitShortCut"));
}

// Reads the settings twice into the same bar to show that the two keys treat an empty value
// differently: the field exit keeps the key it had, the barcode start loses it.
void TstSessionWidgets::emptyFieldExitKeepsItsKey()
{
    QTemporaryDir dir;
    ZAVConfig settings(dir.filePath(QStringLiteral("instance.xml")));
    settings.setValue(QStringLiteral("Misc/LineEdit/FieldExit"), -1);
    settings.setValue(QStringLiteral("Misc/LineEdit/FieldExitChar"), QStringLiteral("F8"));
    settings.setValue(QStringLiteral("Misc/LineEdit/BarcodeStart"), QStringLiteral("F9"));
    NavigationToolBar bar(QStringLiteral("KRT"), nullptr);
    // This first reading gives both shortcuts a key; without it the second could not tell keeping
    // from never having had one.
    bar.readScannerShortcuts(&settings);
    settings.setValue(QStringLiteral("Misc/LineEdit/FieldExitChar"), QString());
    settings.setValue(QStringLiteral("Misc/LineEdit/BarcodeStart"), QString());
    bar.readScannerShortcuts(&settings);
    QCOMPARE(bar.getFieldExitShortcut()->key(), QKeySequence(Qt::Key_F8));
    QCOMPARE(bar.getBarcodeStartShortcut()->key(), QKeySequence());
}

// The first Alt+D moves the focus to the direct line and remembers where it was; the second puts
// it back there.
void TstSessionWidgets::directLineShortcutTogglesFocus()
{
    QMainWindow window;
    auto *field = new QLineEdit();
    window.setCentralWidget(field);
    auto *bar = new NavigationToolBar(QStringLiteral("KRT"), &window);
    window.addToolBar(bar);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt runs shortcuts only in the active window, so the key presses would have no effect before
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    field->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->getDirectLine()));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    // From the direct line itself: the focus stays there and nothing is remembered.
    bar->getDirectLine()->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->getDirectLine()));
    // Pressed twice on purpose. Had the first press remembered anything, or the field of the
    // earlier round still been remembered, the second would move the focus away.
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->getDirectLine()));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->getDirectLine()));
}

void TstSessionWidgets::allowedCharacters_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // The setting is a list of characters and not a range: 0, hyphen and 9. Of "0-9-5" only the 5
    // is dropped.
    QTest::newRow("hyphen is literal") << "0-9" << "0-9-5" << "0-9-";
    // Case counts: the small a and b are refused along with the C.
    QTest::newRow("letters") << "AB" << "ABCab" << "AB";
    QTest::newRow("no restriction") << "" << "x-5?" << "x-5?";
}

void TstSessionWidgets::allowedCharacters()
{
    QFETCH(QString, allowed);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    NavigationToolBar bar(QStringLiteral("KRT"), nullptr);
    // A first restriction is set so that the next call has something to replace. For the empty row
    // this shows that the old validator is really removed.
    bar.applyAllowedCharsToDirectLineEdit(QStringLiteral("Z"));
    bar.applyAllowedCharsToDirectLineEdit(allowed);
    QLineEdit *line = bar.getDirectLine();
    QCOMPARE(line->validator() != nullptr, !allowed.isEmpty());
    // The characters are sent to the line one at a time, so a refused one is left out and those
    // after it are still tried.
    QTest::keyClicks(line, typed);
    QCOMPARE(line->text(), result);
}

// Follows a menu number from the direct line to the Enter action by two routes: typed by hand and
// chosen from the completer. The spy counts over the whole test, so each step expects one more
// than the last.
void TstSessionWidgets::enterAndCompleter()
{
    QMainWindow window;
    auto *bar = new NavigationToolBar(QStringLiteral("KRT"), &window);
    window.addToolBar(bar);
    window.setCentralWidget(new QLineEdit());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    QSignalSpy entered(bar->getEnterAction(), &QAction::triggered);

    ZAVCompleterLineEdit *line = bar->getDirectLine();
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("m12"));
    // The number is kept in upper case in a property, apart from the text the user sees.
    QCOMPARE(line->property("MenuNumber").toString(), QStringLiteral("M12"));
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(entered.count(), 1);
    // The Return key and the Enter key on the number pad are different keys in Qt, and both have
    // to work.
    QTest::keyClick(line, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(entered.count(), 2);

    QStandardItemModel menu;
    auto *item = new QStandardItem(QStringLiteral("Goods receipt"));
    // The entry shows a name and carries its menu number as data, so a choice by name can still
    // lead to the number.
    item->setData(QStringLiteral("wa10"), Qt::UserRole);
    menu.appendRow(item);
    bar->setCompleterModel(&menu);
    // The completer is not there directly after the call; it is set up on a later turn of the
    // event loop, so code that needs it has to wait.
    QVERIFY(!line->completer());
    ZAV_TRY_VERIFY(line->completer());
    ZAVCompleter *completer = line->completer();
    completer->setCompletionPrefix(QStringLiteral("Goods"));
    QCOMPARE(completer->completionCount(), 1);
    // Stands for picking an entry from the list. The number comes from the entry's data, in upper
    // case, and the Enter action fires by itself, for the third time.
    emit completer->activated(completer->completionModel()->index(0, 0));
    QCOMPARE(line->property("MenuNumber").toString(), QStringLiteral("WA10"));
    QCOMPARE(entered.count(), 3);

    // Typing lists the entries whose text contains what was typed, not only those starting with it.
    completer->setCompletionPrefix(QString());
    line->clear();
    QTest::keyClicks(line, QStringLiteral("receipt"));
    ZAV_TRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->completionModel()->rowCount(), 1);
    // An open popup takes the keyboard and mouse for itself, so it is closed before the test goes
    // on.
    completer->popup()->hide();

    // The folder picture beside the line is a picture widget showing the installation's image.
    auto *folder = bar->findChild<ZAVPixmap *>(QStringLiteral("mDirectPixmap"));
    QVERIFY(folder);
    QVERIFY(!folder->isScaled());
    QCOMPARE(folder->maximumWidth(), 50);
}

// Compares a bar named MDE, which gets a short hint and a narrow line, with one of another name,
// and then goes through the bar's red background, application menu and change events.
void TstSessionWidgets::narrowLineAndRedBackground()
{
    NavigationToolBar bar(QStringLiteral("MDE"), nullptr);
    QCOMPARE(bar.getDirectLine()->placeholderText(), QStringLiteral("Alt+D"));
    // The limit sits on the widget around the line and not on the line itself, so what stands
    // beside the line shares the 90 pixels.
    QCOMPARE(bar.getDirectLine()->parentWidget()->maximumWidth(), 90);
    NavigationToolBar wide(QStringLiteral("KRT"), nullptr);
    QCOMPARE(wide.getDirectLine()->placeholderText(), QStringLiteral("PGM3792: Alt+D"));
    QCOMPARE(wide.getDirectLine()->parentWidget()->maximumWidth(), 200);
    QVERIFY(!bar.toggleViewAction()->isVisible());

    bar.setRedBackground(true);
    QCOMPARE(bar.styleSheet(), QStringLiteral("background-color:red;"));
    // The marker replaces the red style behind the bar's back. As the bar still counts as red,
    // asking for red again must not write the style a second time.
    bar.setStyleSheet(QStringLiteral("marker"));
    bar.setRedBackground(true);
    QCOMPARE(bar.styleSheet(), QStringLiteral("marker"));
    // Switching red off empties the whole style sheet, and with it anything else that was set
    // there.
    bar.setRedBackground(false);
    QVERIFY(bar.styleSheet().isEmpty());
    QVERIFY(!bar.isRedBackground());

    QMenu menu;
    bar.setApplicationMenu(&menu);
    QVERIFY(bar.getMenuButtonAction()->isVisible());
    QVERIFY(bar.property("AddMenusToApplicationMenu").toBool());
    // The menu is only lent to the bar. Passing null takes it back and hides the button again.
    bar.setApplicationMenu(nullptr);
    QVERIFY(!bar.getMenuButtonAction()->isVisible());

    // Change events reach the base bar as well.
    QEvent change(QEvent::LanguageChange);
    // A title of its own is set first, so that the text after the event can only come from the
    // bar's handling of the language change.
    bar.setWindowTitle(QStringLiteral("x"));
    QApplication::sendEvent(&bar, &change);
    QCOMPARE(bar.windowTitle(), QStringLiteral("PGM2893"));
    // The base bar keeps its toggle action's text in step with the title.
    bar.setWindowTitle(QStringLiteral("Other"));
    QCOMPARE(bar.toggleViewAction()->text(), QStringLiteral("Other"));
}

// Taking hands over the actions that can move elsewhere and removes them from the bar; clearing
// then gets rid of the display's actions that stayed behind.
void TstSessionWidgets::takeAndClearActions()
{
    NavigationToolBar bar(QStringLiteral("KRT"), nullptr);
    auto *save = bar.addAction(QStringLiteral("Save"));
    auto *f3 = bar.addAction(QStringLiteral("Exit"));
    f3->setObjectName(QStringLiteral("F3"));
    auto *pinned = bar.addAction(QStringLiteral("Pinned"));
    pinned->setProperty("ShowInToolBar", true);
    const QList<QAction *> taken = bar.takeNonToolBarActions();
    // Only the plain action is handed over. F3 stays because of its object name, the pinned one
    // because of its property; the control dialog keeps out the same two kinds.
    QCOMPARE(taken, QList<QAction *>({save}));
    QVERIFY(!bar.actions().contains(save));
    QVERIFY(bar.actions().contains(f3) && bar.actions().contains(bar.getEnterAction()));
    QPointer<QAction> gone = f3;
    bar.clearDisplayActions();
    ZAV_TRY_VERIFY(gone.isNull());
    QCOMPARE(bar.actions().size(), 3);
    // Taken out of the bar, the action was not touched by the clearing and is still there to be
    // deleted by the test.
    delete save;
}

// Supplies main() with a QApplication, which the widgets need. The generated file included after
// it is required because the classes with Q_OBJECT are declared in this source file and not in a
// header.
QTEST_MAIN(TstSessionWidgets)
#include "tst_sessionwidgets.moc"
