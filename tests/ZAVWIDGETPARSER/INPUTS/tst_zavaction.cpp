// Actions and button areas from screen XML: texts, tool tips, key caps and option icons under
// the short-text and symbolic-icon settings, downloaded icons (a fake downloader, the real one
// against a loopback web server, refused names, no downloader), function keys of visible and
// hidden actions, blinking tool buttons, return data, the default-action choice, orientation and
// the extension button.

#include "widgettestsupport.h"

#include "cachedfiledownloader.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "loopbackhttpserver.h"
#include "picturenamecheck.h"
#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavpushbutton.h"

#include <QBuffer>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Stands in for the process's downloader: it notes each request and never answers by itself. The
// test plays the answer by emitting signalReceivedPixmap with a noted id, and so decides when and
// with what a download ends.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    // Requests on this way are not noted; the null id stands for no request.
    QUuid requestFileWithFileDownloader(const RequestType &, QString, QString) override { return QUuid(); }
    QUuid requestFileWithWebAccess(const RequestType &type, const QString &request, const QString &session,
                                   const QNetworkRequest::CacheLoadControl &control) override
    {
        requests << request;
        types << type;
        sessions << session;
        controls << control;
        // A fresh id for each request, so an answer meant for another one can be told apart.
        ids << QUuid::createUuid();
        return ids.last();
    }
    // These five lists grow together, so the same index in each belongs to the same request.
    QStringList requests;
    QList<RequestType> types;
    QStringList sessions;
    QList<QNetworkRequest::CacheLoadControl> controls;
    QList<QUuid> ids;
};

// Wraps buttons in an area named AREA. Both parts are put in by one arg() call, so percent signs
// inside the buttons are not replaced.
QString areaScreen(const QString &buttons, const QString &areaAttributes = QString())
{
    return QStringLiteral(R"(<SubDisplay fmt="CTL"><ButtonArea Name="AREA" %2>%1</ButtonArea></SubDisplay>)")
        .arg(buttons, areaAttributes);
}

// One button named B with format REC; the tests look it up by that name.
QString oneAction(const QString &attributes)
{
    return areaScreen(QStringLiteral(R"(<Button Name="B" fmt="REC" %1/>)").arg(attributes));
}

// Collects an object's data as one line of XML. A refusal gives "<refused>", which cannot be mixed
// up with the empty "<DataIn/>". The class has a test of the same name, so calls from its members
// need the leading "::".
QString returnData(ZAVCommonObject *object, bool flag)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    if (!object->appendObjectData(node, flag, errors, nullptr, QString(), nullptr))
        return QStringLiteral("<refused>");
    return doc.toString(-1);
}

// Icons have no comparison of their own, so they are drawn at one size and compared by pixels. A
// null icon gives a null image, and two null images are equal.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(32).toImage();
}

QPixmap colouredPixmap(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

// A real PNG file in memory, for the loopback server to deliver.
QByteArray pngBytes(const QColor &colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// init() and cleanup() run around every test function and every data row, so each starts with an
// empty downloader and no opened addresses. The log, in contrast, runs on through all tests, hence
// logSize() and logSince().
class TestZAVAction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void creatorMakesActionsOnlyInsideAnArea();
    void attributes_data();
    void attributes();
    void toolBarProperties_data();
    void toolBarProperties();
    void codeConstructors();
    void downloadedIcon_data();
    void downloadedIcon();
    void refusedPictureNames_data();
    void refusedPictureNames();
    void refusedIconIsLoggedAndReady();
    void noDownloaderLeavesTheActionReady();
    void iconThroughTheRealDownloader();
    void functionKeysInAnActiveWindow();
    void hiddenActionKeepsItsKeyThroughShortcuts();
    void hiddenReadOnlyActionHasNoKey();
    void doNotSendReturnDataOnlyMarks();
    void linkActionsOpenOnlyWebAndMail_data();
    void linkActionsOpenOnlyWebAndMail();
    void returnData();
    void defaultChoice_data();
    void defaultChoice();
    void toolButtonsOfTheArea();
    void blinkingToolButton();
    void orientationAndExtensionButton_data();
    void orientationAndExtensionButton();
    void createWidgetOutsideToolBars();

private:
    // Taken at the start of a test and given to logSince(), so only lines written after it are
    // searched.
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    std::unique_ptr<ScreenTest::LogReader> mLog;
    ZAVConfig *configWith(bool shortText, bool symbolicIcons);

    QTemporaryDir mDir;
    // Registered as the process's downloader without giving up ownership: init() creates it,
    // cleanup() unregisters and deletes it.
    FakeDownloader *mDownloader = nullptr;
    QList<QUrl> mOpened;
    // Freed in cleanup(), after the local Screen of the test is gone, so the settings never point
    // to a deleted configuration.
    std::unique_ptr<ZAVConfig> mConfig;
};

void TestZAVAction::cleanupTestCase()
{
    mLog.reset();
}

void TestZAVAction::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
    // Sends QStandardPaths to test locations, so the user's own settings and caches stay
    // untouched.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
}

void TestZAVAction::init()
{
    mDownloader = new FakeDownloader;
    // In place before any screen is parsed, because an action asks for its picture while it is
    // being built.
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    mOpened.clear();
    // Notes the address and reports success, so a link action opens no browser or mail program on
    // the test machine.
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened << url;
        return true;
    });
}

void TestZAVAction::cleanup()
{
    // The opener holds this test object by pointer, so it is taken out between tests.
    Duravo::setUrlOpener({});
    // Unregistered before it is deleted, so nobody is left with a dangling pointer.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
    mConfig.reset();
}

// Replaces the configuration of an earlier call, whose pointer is then no longer valid.
ZAVConfig *TestZAVAction::configWith(bool shortText, bool symbolicIcons)
{
    // Each combination has its own file name, for example "instance_10_CFG.xml" for short texts
    // without symbolic icons, so the settings of one row do not leak into another.
    mConfig.reset(new ZAVConfig(mDir.filePath(QStringLiteral("instance_%1%2_CFG.xml").arg(shortText).arg(symbolicIcons))));
    mConfig->setDefaultValue(QStringLiteral("Styles/Objects/Control/ShortText"), shortText);
    mConfig->setDefaultValue(QStringLiteral("ShowSymbolicIcons"), symbolicIcons ? 1 : 0);
    return mConfig.get();
}

// The same tag gives different classes: a Button inside an area becomes an action, one outside a
// push button. The original tag stays readable through getNodeName().
void TestZAVAction::creatorMakesActionsOnlyInsideAnArea()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ButtonArea Name="AREA"><Button Name="A" T="In"/>)"
                                        R"(<AlphaButton Name="B" T="Alpha"/></ButtonArea>)"
                                        R"(<Button Name="P" T="Out"/></SubDisplay>)")));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    QVERIFY(area);
    QCOMPARE(area->getSessionID(), QStringLiteral("TESTSESSION"));
    auto *a = screen.find<ZAVAction>(QStringLiteral("A"));
    auto *b = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(a && b);
    QCOMPARE(a->parent(), area);
    QCOMPARE(a->getNodeName(), QStringLiteral("Button"));
    QCOMPARE(b->getNodeName(), QStringLiteral("AlphaButton"));
    QCOMPARE(a->getSessionID(), QStringLiteral("TESTSESSION"));
    QVERIFY(screen.find<ZAVPushButton>(QStringLiteral("P")));
    QVERIFY(!screen.find<ZAVAction>(QStringLiteral("P")));
    // The list also fixes the order: actions appear in the area as they stand in the XML.
    QCOMPARE(area->actions(), (QList<QAction *>{a, b}));
}

// The kind of icon a row expects; attributes() builds the matching picture from it. Rows hold it
// as int, so the enum needs no registration with the meta type system.
enum IconKind { NoIcon, KeyCap, OptionIcon, SymbolicIcon, FixedIcon };

// The rows show how icon and text share the key. When the icon already shows the key, the text
// leaves it out; the tool tip names the key whenever there is one.
void TestZAVAction::attributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("shortText");
    QTest::addColumn<bool>("symbolic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QList<QKeySequence>>("keys");

    using Keys = QList<QKeySequence>;
    QTest::newRow("long texts: F5 shows its key cap and the text does not repeat the key")
        << R"(T="Refresh" shortcut="F5")" << false << false << "Refresh" << "Refresh (F5)" << int(KeyCap)
        << Keys{QKeySequence(Qt::Key_F5)};
    QTest::newRow("short texts: F3 has no icon and keeps the key out of the text")
        << R"(T="Exit" shortcut="F3" showShortcut="false")" << true << false << "Exit" << "Exit (F3)" << int(NoIcon)
        << Keys{QKeySequence(Qt::Key_F3)};
    // Compare with the row before: only showShortcut differs, and it moves the key into the text.
    QTest::newRow("short texts with showShortcut put the key into the text")
        << R"(T="Exit" shortcut="F3" showShortcut="true")" << true << false << "Exit (F3)" << "Exit (F3)"
        << int(NoIcon) << Keys{QKeySequence(Qt::Key_F3)};
    // One key name can stand for two sequences. F15 also answers to Shift+F3, and both have to be
    // registered, in this order.
    QTest::newRow("F15 is Shift+F3 and F15")
        << R"(T="More" shortcut="F15")" << false << false << "More" << "More (F15)" << int(KeyCap)
        << Keys{QKeySequence(Qt::SHIFT + Qt::Key_F3), QKeySequence(Qt::Key_F15)};
    // The main keyboard and the number block send different key codes, so both are registered.
    QTest::newRow("ENTER is Return and Enter")
        << R"(T="Go" type="CF" shortcut="ENTER")" << false << false << "Go" << "Go (ENTER)" << int(KeyCap)
        << Keys{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    QTest::newRow("Ctrl+S is read as a key sequence")
        << R"(T="Save" shortcut="Ctrl+S")" << false << false << "Save" << "Save (Ctrl+S)" << int(KeyCap)
        << Keys{QKeySequence(Qt::CTRL + Qt::Key_S)};
    QTest::newRow("an option button shows its value on the template")
        << R"(T="Change" type="OB" aval="2")" << false << false << "Change" << "Change" << int(OptionIcon) << Keys{};
    QTest::newRow("symbolic icons for an option button")
        << R"(T="Change" type="BA" aval="2")" << true << true << "Change" << "Change" << int(SymbolicIcon)
        << Keys{};
    QTest::newRow("tT keeps its tool tip, the key is added")
        << R"(T="&amp;Save" tT="Stores the order" shortcut="F2")" << false << false << "&Save"
        << "Stores the order (F2)" << int(KeyCap) << Keys{QKeySequence(Qt::Key_F2)};
    // Without a key cap the user would not see the key anywhere on the button, so it goes into the
    // text.
    QTest::newRow("ic None: no icon even for a function key, the key stays in the text")
        << R"(T="Refresh" shortcut="F5" ic="None")" << false << false << "Refresh (F5)" << "Refresh (F5)"
        << int(NoIcon) << Keys{QKeySequence(Qt::Key_F5)};
    QTest::newRow("a link button has no icon")
        << R"(T="Help" lnk="https://example.invalid/")" << false << false << "Help" << "Help" << int(NoIcon) << Keys{};
    QTest::newRow("a fixed button shows its function-key picture")
        << R"(T="Back" shortcut="F12" fix="1")" << false << false << "Back (F12)" << "Back (F12)" << int(FixedIcon)
        << Keys{QKeySequence(Qt::Key_F12)};
}

void TestZAVAction::attributes()
{
    QFETCH(QString, attributes);
    QFETCH(bool, shortText);
    QFETCH(bool, symbolic);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, icon);
    QFETCH(QList<QKeySequence>, keys);

    Screen screen;
    // The configuration has to be set before parsing, as text and icon are chosen while the action
    // is built.
    screen.settings.setInstanceConfig(configWith(shortText, symbolic));
    QVERIFY(screen.parse(oneAction(attributes)));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), toolTip);
    // The status tip is the plain caption: without the "&" that marks the mnemonic and without the
    // key, so "Exit (F3)" becomes "Exit".
    QCOMPARE(action->statusTip(), QString(text).remove(QLatin1Char('&')).section(QStringLiteral(" ("), 0, 0));
    QCOMPARE(action->shortcuts(), keys);
    QVERIFY(action->isVisible());
    // None of the rows names a picture to download, not even the one with the value None.
    QVERIFY(mDownloader->requests.isEmpty());

    QIcon expected;
    const QString key = action->getShortcut();
    // The expected picture comes from the same factory the program uses, so the test checks the
    // choice of icon and not its drawing.
    switch (icon) {
    case KeyCap:
        expected = GetDuravo()->createFunctionKeyIcon(key, action->font());
        break;
    case OptionIcon:
        expected = GetDuravo()->createOptionButtonIcon(action->getButtonValue(), action->font());
        break;
    case SymbolicIcon:
        // The resource name joins the button type and its value: BA and 2.
        expected = GetDuravo()->createIcon(QStringLiteral("ZAVPushButton_BA2.png"), QString());
        break;
    case FixedIcon:
        expected = GetDuravo()->createIcon(QStringLiteral("ZAVAction_F12.png"), QString());
        break;
    default:
        break;
    }
    QCOMPARE(action->icon().isNull(), expected.isNull());
    QCOMPARE(iconImage(action->icon()), iconImage(expected));
    // Two null icons would pass the comparisons above, so these two kinds must also have produced
    // a picture.
    if (icon == KeyCap || icon == OptionIcon)
        QVERIFY(!action->icon().isNull());
}

// An invalid QVariant means that the property was never set, which differs from one set to false.
void TestZAVAction::toolBarProperties_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariant>("showInToolBar");
    QTest::addColumn<QVariant>("hideText");
    QTest::addColumn<bool>("highPriority");
    QTest::addColumn<bool>("isDefault");

    QTest::newRow("nothing given: high priority, no properties") << "" << QVariant() << QVariant() << true << false;
    QTest::newRow("sitb 1 and def true") << R"(sitb="1" def="true")" << QVariant(true) << QVariant() << true << true;
    QTest::newRow("sitb 0 and httb true: normal priority")
        << R"(sitb="0" httb="true")" << QVariant(false) << QVariant(true) << false << false;
    // Only "true" in small letters or 1 switches these on in the rows here. "TRUE" still sets the
    // property, to false, and it costs the high priority.
    QTest::newRow("httb TRUE is false, def yes is false")
        << R"(httb="TRUE" def="yes")" << QVariant() << QVariant(false) << false << false;
}

void TestZAVAction::toolBarProperties()
{
    QFETCH(QString, attributes);
    QFETCH(QVariant, showInToolBar);
    QFETCH(QVariant, hideText);
    QFETCH(bool, highPriority);
    QFETCH(bool, isDefault);

    // A second named action keeps the area's own default choice away from B.
    Screen screen;
    // A is the kind of button the default choice passes over, and C already is a default, so B is
    // a default only if its own attributes say so.
    QVERIFY(screen.parse(areaScreen(QStringLiteral(R"(<Button Name="A" type="OB" aval="4"/><Button Name="B" %1/>)"
                                                   R"(<Button Name="C" def="1"/>)")
                                        .arg(attributes))));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action);
    QCOMPARE(action->property("ShowInToolBar"), showInToolBar);
    QCOMPARE(action->property("HideTextInToolBar"), hideText);
    QCOMPARE(action->priority() == QAction::HighPriority, highPriority);
    QCOMPARE(action->isDefault(), isDefault);
}

// Actions made in code rather than from XML: their start values, the order of steps on a click,
// and the access by property name.
void TestZAVAction::codeConstructors()
{
    QWidget owner;
    ZAVAction plain(&owner);
    QVERIFY(plain.text().isEmpty());
    QCOMPARE(plain.getButtonType(), int(ZAVPushButtonHelp::CA));
    QVERIFY(!plain.isDefault());

    ZAVAction withText(QStringLiteral("Copy"), &owner);
    QCOMPARE(withText.text(), QStringLiteral("Copy"));
    const QIcon red(colouredPixmap(Qt::red));
    ZAVAction withIcon(red, QStringLiteral("Enter"), &owner);
    QCOMPARE(withIcon.text(), QStringLiteral("Enter"));
    QCOMPARE(iconImage(withIcon.icon()), iconImage(red));

    // Triggering marks the action first, then asks for the display: a receiver of the request
    // already sees the mark.
    bool clickedWhenAsked = false;
    connect(&withText, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest), this,
            [&](ZAVCommonObject::RequestType type) {
                QCOMPARE(type, ZAVCommonObject::NormalRequest);
                clickedWhenAsked = withText.isClicked();
            });
    // The signal has two overloads, one with the type of request and one without. A click has to
    // send both, so receivers of either kind are served.
    QSignalSpy plainRequests(&withText, qOverload<>(&ZAVAction::triggerDisplayRequest));
    withText.trigger();
    QVERIFY(clickedWhenAsked);
    QCOMPARE(plainRequests.count(), 1);

    QSignalSpy enabled(&plain, &ZAVAction::signalEnabledChanged);
    // One change, one signal, and it carries the new state.
    plain.setEnabled(false);
    QVERIFY(!plain.isEnabled());
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.at(0).at(0).toBool(), false);

    // The declared properties, by name.
    plain.setProperty("buttonName", QStringLiteral("OB7"));
    QCOMPARE(plain.getButtonName(), QStringLiteral("OB7"));
    plain.setProperty("MenuNumber", QStringLiteral("12"));
    QCOMPARE(plain.getMenuNumber(), QStringLiteral("12"));
    // The start value is 1; only a host or a caller changes it to 0.
    QCOMPARE(plain.property("NoFixedBtn").toInt(), 1);
    plain.setProperty("NoFixedBtn", 0);
    QCOMPARE(plain.getNoFixedBtn(), 0);
    plain.setProperty("DoNotSendReturnData", true);
    QVERIFY(plain.getDoNotSendReturnData());
}

void TestZAVAction::downloadedIcon_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("a picture becomes the icon") << true;
    QTest::newRow("a failed download leaves no icon and a ready action") << false;
}

// Follows a download from the request to the ready signal. Until the answer is in, the action is
// not ready and neither is the display around it.
void TestZAVAction::downloadedIcon()
{
    QFETCH(bool, withPicture);

    Screen screen;
    // The blanks around the name are cut off before it is requested, as the comparison below
    // shows.
    QVERIFY(screen.parse(oneAction(R"(T="OK" shortcut="F5" ic=" images/ok.png ")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    auto *display = dynamic_cast<ZAVCommonObject *>(screen.root.data());
    QVERIFY(action && display);
    QCOMPARE(mDownloader->requests, QStringList{QStringLiteral("images/ok.png")});
    QCOMPARE(mDownloader->types.first(), ZAVFileDownloaderInterface::Pixmap);
    QCOMPARE(mDownloader->sessions.first(), QStringLiteral("TESTSESSION"));
    QCOMPARE(mDownloader->controls.first(), QNetworkRequest::PreferNetwork);
    QVERIFY(!action->readyToUse());
    QVERIFY(!display->readyToUse());
    // A downloaded picture replaces the key cap.
    QVERIFY(action->icon().isNull());

    QSignalSpy ready(action->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    // An answer to someone else's request comes first. If the action took it, the icon would be
    // blue or the action ready too early.
    emit mDownloader->signalReceivedPixmap(QUuid::createUuid(), colouredPixmap(Qt::blue));
    // A failed download is announced with a null pixmap under the right id. It counts as an
    // answer, so the display does not wait forever.
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.first(),
                                           withPicture ? colouredPixmap(Qt::red) : QPixmap());
    // wait() only sees signals sent after it starts, so the ready signal has to come through the
    // event loop and not directly from the emit above.
    QVERIFY(ready.wait(ZavTest::hangBoundMs()));
    QCOMPARE(ready.count(), 1);
    QVERIFY(action->readyToUse());
    QVERIFY(display->readyToUse());
    QCOMPARE(action->icon().isNull(), !withPicture);
    if (withPicture)
        QCOMPARE(iconImage(action->icon()), iconImage(QIcon(colouredPixmap(Qt::red))));
}

// Pairs of names that look alike but differ in the part that counts: the scheme, a leading slash
// or drive, steps to a parent folder, the resource folder, a missing host.
void TestZAVAction::refusedPictureNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("a file name in the working folder") << "ok.png" << true;
    QTest::newRow("a name in a sub-folder") << "images/ok.png" << true;
    QTest::newRow("a picture of the IMAGES resources") << ":/IMAGES/ZAVAction_F5.png" << true;
    QTest::newRow("an http address") << "http://127.0.0.1:8080/a.png" << true;
    QTest::newRow("an https address in capitals") << "HTTPS://host.example/a.png" << true;
    QTest::newRow("an absolute path") << "/etc/passwd" << false;
    QTest::newRow("a Windows drive") << "C:/pictures/a.png" << false;
    // Written with backslashes, so the check must treat them as separators to notice the steps
    // upwards.
    QTest::newRow("a backslash path that climbs") << "images\\..\\..\\secret.png" << false;
    QTest::newRow("a relative path that climbs") << "../secret.png" << false;
    QTest::newRow("the home folder") << "~/secret.png" << false;
    QTest::newRow("a file address") << "file:///etc/passwd" << false;
    QTest::newRow("an ftp address") << "ftp://host/a.png" << false;
    QTest::newRow("another resource folder") << ":/other/a.png" << false;
    QTest::newRow("a web address without host") << "http:///a.png" << false;
    QTest::newRow("nothing") << "  " << false;
}

// A reason is given exactly when a name is refused, so a caller can log it without a second test.
void TestZAVAction::refusedPictureNames()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    QString reason;
    QCOMPARE(PictureNameCheck::isAllowed(name, &reason), allowed);
    QCOMPARE(reason.isEmpty(), allowed);
}

// A refused name must not leave the action waiting: nothing is requested, one line is logged, and
// the action is ready at once without an icon.
void TestZAVAction::refusedIconIsLoggedAndReady()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(T="OK" ic="../../etc/shadow.png")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action);
    QVERIFY(mDownloader->requests.isEmpty());
    QVERIFY(action->readyToUse());
    QVERIFY(action->icon().isNull());
    QCOMPARE(logSince(logStart).count(QStringLiteral("Picture refused for B")), 1);

    // A host's empty picture field (only W) asks for nothing and waits for nothing.
    Screen empty;
    // Such a field is not an error either: the action is built as if no picture had been named.
    QVERIFY(empty.parse(oneAction(R"(T="OK" ic="WWWW")")));
    QVERIFY(mDownloader->requests.isEmpty());
    QVERIFY(empty.find<ZAVAction>(QStringLiteral("B"))->readyToUse());
}

void TestZAVAction::noDownloaderLeavesTheActionReady()
{
    const int logStart = logSize();
    // Takes the fake out again, as init() has already registered it. cleanup() still deletes it.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(T="OK" ic="images/ok.png")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action->readyToUse());
    QVERIFY(dynamic_cast<ZAVCommonObject *>(screen.root.data())->readyToUse());
    QVERIFY(action->icon().isNull());
    // The lack is logged once, and neither the action nor its display waits for a picture nobody
    // can fetch.
    QCOMPARE(logSince(logStart).count(QStringLiteral("no file downloader")), 1);
}

// The whole way with real parts: a PNG on a loopback server, the web access, the cached downloader
// and the action.
void TestZAVAction::iconThroughTheRealDownloader()
{
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/pictures/green.png"), 200, pngBytes(Qt::green));

    QHash<QString, QVariant> globals{{QStringLiteral("Version"), QStringLiteral("1.6")},
                                     {QStringLiteral("ProfileName"), QStringLiteral("TEST")}};
    ObjectSettings downloaderSettings;
    downloaderSettings.setGlobalParams(&globals);
    ZAVConfig config(mDir.filePath(QStringLiteral("Global_CFG.xml")));
    // The server's host and port go into the configuration before the web access is set up with
    // it.
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web/cache")), &config));
    CachedFileDownloader downloader(&downloaderSettings);
    // Constructing the downloader is enough to register it for the process; no further call is
    // made here.
    QCOMPARE(ZAVFileDownloaderInterface::getProcessDownloader(), &downloader);

    Screen screen;
    QVERIFY(screen.parse(oneAction(QStringLiteral(R"(T="OK" ic="%1/pictures/green.png")").arg(server.baseUrl()))));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action);
    // Parsing returns before the picture has arrived, so the spy below is still in time for the
    // ready signal.
    QVERIFY(!action->readyToUse());
    QSignalSpy ready(action->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    QVERIFY(ready.wait(10000));
    QVERIFY(action->readyToUse());
    QVERIFY(!action->icon().isNull());
    // Asked for at 8 pixels, the size of the PNG, so nothing is scaled, and a pixel from the
    // middle gives the colour sent.
    QCOMPARE(action->icon().pixmap(8).toImage().pixelColor(4, 4), QColor(Qt::green));
    // The downloader is a local object, so its registration must not outlast this function.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
}

void TestZAVAction::functionKeysInAnActiveWindow()
{
    Screen screen;
    QVERIFY(screen.parse(areaScreen(QStringLiteral(R"(<Button Name="A" fmt="REC" T="Refresh" shortcut="F5"/>)"
                                                   R"(<Button Name="B" fmt="REC" T="More" shortcut="F15"/>)"
                                                   R"(<Button Name="C" fmt="REC" T="Save" shortcut="Ctrl+S"/>)"))));
    // Key sequences reach an action only in an active window, hence the wait before the first key
    // press.
    QWidget *display = screen.rootWidget();
    display->show();
    display->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(display, ZavTest::hangBoundMs()));

    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString action;
    };
    // B stands here twice, because F15 has to work both as the key itself and as Shift+F3.
    const QList<Press> presses{{Qt::Key_F5, Qt::NoModifier, QStringLiteral("A")},
                               {Qt::Key_F3, Qt::ShiftModifier, QStringLiteral("B")},
                               {Qt::Key_F15, Qt::NoModifier, QStringLiteral("B")},
                               {Qt::Key_S, Qt::ControlModifier, QStringLiteral("C")}};
    for (const Press &press : presses) {
        auto *action = screen.find<ZAVAction>(press.action);
        // A new spy for each press, so the count always starts at 0 and one press may cause only
        // one request.
        QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
        QTest::keyClick(display, press.key, press.modifiers);
        ZAV_TRY_COMPARE(requests.count(), 1);
        QVERIFY(action->isClicked());
    }
}

// Qt does not trigger an action that is hidden, so its keys are carried by QShortcut objects on
// the area instead. The test checks these objects, then the keys, then who deletes them.
void TestZAVAction::hiddenActionKeepsItsKeyThroughShortcuts()
{
    const int logStart = logSize();
    Screen screen;
    // H has no text, which a visible button would need, and its error state is not taken over, as
    // the check for 0 below shows.
    QVERIFY(screen.parse(areaScreen(QStringLiteral(R"(<Button Name="V" T="Visible" shortcut="F6"/>)"
                                                   R"(<Button Name="H" fmt="REC" state="error" shortcut="F15"/>)"))));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    auto *hidden = screen.find<ZAVAction>(QStringLiteral("H"));
    QVERIFY(area && hidden);
    QVERIFY(!hidden->isVisible());
    QCOMPARE(hidden->getErrorState(), 0);
    QVERIFY(hidden->shortcuts().isEmpty());
    const QList<QShortcut *> shortcuts = hidden->getShortcuts();
    QCOMPARE(shortcuts.size(), 2);
    QCOMPARE(shortcuts.at(0)->objectName(), QStringLiteral("Shift+F3"));
    QCOMPARE(shortcuts.at(1)->objectName(), QStringLiteral("F15"));
    QCOMPARE(shortcuts.at(0)->parent(), area);
    // Works anywhere in the window, not only while the area has the focus.
    QCOMPARE(shortcuts.at(0)->context(), Qt::WindowShortcut);
    QCOMPARE(logSince(logStart).count(QStringLiteral("Create shortcut. Name: Shift+F3| keysequence: "
                                                                "Shift+F3| parent Widget: AREA")),
             1);

    QWidget *display = screen.rootWidget();
    display->show();
    display->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(display, ZavTest::hangBoundMs()));
    QSignalSpy requests(hidden, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    QTest::keyClick(display, Qt::Key_F3, Qt::ShiftModifier);
    ZAV_TRY_COMPARE(requests.count(), 1);
    QTest::keyClick(display, Qt::Key_F15);
    ZAV_TRY_COMPARE(requests.count(), 2);
    QVERIFY(hidden->isClicked());

    // A shortcut moved elsewhere and deleted there is not deleted again; the rest go with the
    // action.
    QPointer<QShortcut> second = shortcuts.at(1);
    delete shortcuts.at(0);
    // The list leaves out the shortcut that was deleted from outside, so the action's destructor
    // touches only the remaining one.
    QCOMPARE(hidden->getShortcuts().size(), 1);
    delete hidden;
    QVERIFY(second.isNull());
}

// A hidden action that is also read-only gets no substitute shortcuts, so no key can trigger what
// the user may not use.
void TestZAVAction::hiddenReadOnlyActionHasNoKey()
{
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(v="0" shortcut="F9" T="Off" da="A")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QVERIFY(action);
    QVERIFY(action->ZAVObject::isReadOnly());
    QVERIFY(!action->isEnabled());
    QVERIFY(action->getShortcuts().isEmpty());
    QVERIFY(action->shortcuts().isEmpty());
}

// The click is remembered for later return data, but the display is not sent off by it.
void TestZAVAction::doNotSendReturnDataOnlyMarks()
{
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(T="Mark" DoNotSendReturnData="1")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    action->trigger();
    QVERIFY(action->isClicked());
    QCOMPARE(requests.count(), 0);
}

// Two kinds of address go to the system's programs; a local file and a script do not.
void TestZAVAction::linkActionsOpenOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://example.invalid/help" << true;
    QTest::newRow("mailto") << "mailto:desk@example.invalid" << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a custom handler") << "javascript:alert(1)" << false;
}

void TestZAVAction::linkActionsOpenOnlyWebAndMail()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    Screen screen;
    QVERIFY(screen.parse(oneAction(QStringLiteral(R"(T="Help" lnk="%1")").arg(link))));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    // The lnk attribute alone makes this a link button, no type is given.
    QCOMPARE(action->getButtonType(), int(ZAVPushButtonHelp::LN));
    action->trigger();
    // Marked as clicked in every row, so the mark says nothing about whether the address was
    // opened.
    QVERIFY(action->isClicked());
    QCOMPARE(mOpened.size(), opened ? 1 : 0);
}

// Five buttons, each with its own way of writing data, first untouched and then all clicked.
void TestZAVAction::returnData()
{
    Screen screen;
    QVERIFY(screen.parse(areaScreen(QStringLiteral(R"(<Button Name="A" fmt="REC" aval="X"/>)"
                                                   R"(<Button Name="B" fmt="REC" rec="3" aval="Y"/>)"
                                                   R"(<Button Name="O" fmt="REC" type="OB" aval="5"/>)"
                                                   R"(<Button Name="D" fmt="REC" type="AB" pval="N"/>)"
                                                   R"(<Button fmt="REC" fld="C" aval="Z"/>)"))));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    QVERIFY(area);
    // Without the flag only clicked actions write something, and none has been clicked yet.
    QCOMPARE(::returnData(area, false), QStringLiteral("<DataIn/>"));
    // With the flag the untouched D reports its value for "not pressed", N. The others have no
    // such value and stay silent.
    QCOMPARE(::returnData(area, true), QStringLiteral("<DataIn><REC><D>N</D></REC></DataIn>"));
    // Searches the children rather than actions(), because the unnamed action is not in the bar's
    // list.
    const QList<ZAVAction *> actions = area->findChildren<ZAVAction *>();
    QCOMPARE(actions.size(), 5);
    for (ZAVAction *action : actions)
        action->trigger();
    // Two actions of one format share its element; OB writes nothing; the unnamed action writes
    // through the area although the bar does not show it.
    QCOMPARE(::returnData(area, false),
             QStringLiteral(R"(<DataIn><REC><A>X</A><Record R="3"><B>Y</B></Record><D>1</D><C>Z</C></REC></DataIn>)"));
    // Five actions belong to the area, but the bar lists only the four with a name.
    QCOMPARE(area->actions().size(), 4);
}

// The area picks a default only if no action asks for it, and then takes the first one that has a
// name and is not an OB button with value 4.
void TestZAVAction::defaultChoice_data()
{
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QStringList>("defaults");

    QTest::newRow("no def: the first named action")
        << R"(<Button T="unnamed"/><Button Name="A"/><Button Name="B"/>)" << QStringList{"A"};
    QTest::newRow("no def: the OB button with value 4 is passed over")
        << R"(<Button Name="O" type="OB" aval="4"/><Button Name="A"/>)" << QStringList{"A"};
    // The value 4 alone is not enough to be passed over; the type has to be OB as well.
    QTest::newRow("an AB button with value 4 is not passed over")
        << R"(<Button Name="X" type="AB" aval="4"/><Button Name="A"/>)" << QStringList{"X"};
    QTest::newRow("two def actions keep the flag and none is added")
        << R"(<Button Name="A"/><Button Name="B" def="1"/><Button Name="C" def="true"/>)" << QStringList{"B", "C"};
    QTest::newRow("only the OB 4 button: no default")
        << R"(<Button Name="O" type="OB" aval="4"/>)" << QStringList{};
}

// Collects all default actions and not just the first, so a second one added by mistake would
// show.
void TestZAVAction::defaultChoice()
{
    QFETCH(QString, buttons);
    QFETCH(QStringList, defaults);
    Screen screen;
    QVERIFY(screen.parse(areaScreen(buttons)));
    QStringList found;
    // Includes unnamed actions: a default among them would add an empty name to the list and fail
    // the comparison.
    const QList<ZAVAction *> actions = screen.root->findChildren<ZAVAction *>();
    for (ZAVAction *action : actions) {
        if (action->isDefault())
            found << action->objectName();
    }
    QCOMPARE(found, defaults);
}

// The area makes its own tool button for each action; this checks what that button takes over from
// the action and that a mouse click gets back to it.
void TestZAVAction::toolButtonsOfTheArea()
{
    Screen screen;
    QVERIFY(screen.parse(
        areaScreen(QStringLiteral(R"(<Button Name="B1" T="One" css="color: red;"/><Button Name="B2" T="Two"/>)"))));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B1"));
    auto *button = qobject_cast<ZAVToolButton *>(area->widgetForAction(action));
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("B1"));
    // A mark on the button for code that looks at child widgets; the click itself travels through
    // the default action.
    QCOMPARE(button->property("SignalMapperNoConnection").toBool(), true);
    QCOMPARE(button->defaultAction(), action);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(button->property("NodeName").toString(), QStringLiteral("Button"));
    QVERIFY(button->property("VOG:DontSetTransparentForMouseEvents").toBool());
    QVERIFY(button->styleSheet().contains(QStringLiteral("color: red;")));
    QCOMPARE(area->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // The click goes through button and action to a single request, so the two must not both ask
    // for the display.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(requests.count(), 1);
    QVERIFY(action->isClicked());

    area->slotSetDisabled();
    QVERIFY(!area->isEnabled());
    area->slotSetEnabled();
    QVERIFY(area->isEnabled());
    QCOMPARE(area->property("mIsContainer").toBool(), true);
}

// The action carries the style and the picture, while the blinking state changes on its tool
// buttons only.
void TestZAVAction::blinkingToolButton()
{
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(T="Alarm" bl="1" FC="#ff0000" ic="alarm.png")")));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QCOMPARE(action->property("blink"), QVariant(false));
    QVERIFY(action->property("css").toString().contains(QStringLiteral(".ZAVToolButton[blink=true]")));
    auto *button = qobject_cast<ZAVToolButton *>(area->widgetForAction(action));
    QVERIFY(button);
    QCOMPARE(button->property("blink"), QVariant(false));
    QVERIFY(button->styleSheet().contains(QStringLiteral(".ZAVToolButton[blink=true]")));

    QSignalSpy ready(action->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    // The button gets its two pictures, normal and faded, only after the download, so the answer
    // is played before they are read.
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.first(), colouredPixmap(Qt::red));
    QVERIFY(ready.wait(ZavTest::hangBoundMs()));
    const QImage normal = iconImage(button->property("defaultIcon").value<QIcon>());
    QCOMPARE(normal, iconImage(QIcon(colouredPixmap(Qt::red))));
    const QImage faded = button->property("blinkIcon").value<QIcon>().pixmap(16).toImage();
    // Faded means 60 percent opacity: 0.6 * 255 = 153, with 2 steps of room for rounding, so 151
    // to 155 pass.
    QVERIFY2(qAbs(faded.pixelColor(8, 8).alpha() - qRound(0.6 * 255)) <= 2,
             qPrintable(QString::number(faded.pixelColor(8, 8).alpha())));

    // The process's blink timer calls the action; its buttons follow.
    QVERIFY(ZAVObject::getBlinkTimer());
    // Called directly instead of waiting for the timer, so the test takes no time and sees each
    // change exactly once.
    action->slotInvertBlinkProperty();
    QCOMPARE(button->property("blink"), QVariant(true));
    QCOMPARE(iconImage(button->icon()), iconImage(button->property("blinkIcon").value<QIcon>()));
    action->slotInvertBlinkProperty();
    QCOMPARE(button->property("blink"), QVariant(false));
    QCOMPARE(iconImage(button->icon()), normal);
    // The action itself does not blink.
    QCOMPARE(action->property("blink"), QVariant(false));
}

void TestZAVAction::orientationAndExtensionButton_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("type");
    QTest::newRow("orientation 1: horizontal") << R"(orientation="1" type="1")" << int(Qt::Horizontal) << 1;
    QTest::newRow("orientation 2: vertical") << R"(orientation="2" type="7")" << int(Qt::Vertical) << 7;
    QTest::newRow("nothing: horizontal, type 0") << "" << int(Qt::Horizontal) << 0;
}

// Checks the two attributes, then squeezes the area until Qt shows the button for entries that do
// not fit.
void TestZAVAction::orientationAndExtensionButton()
{
    QFETCH(QString, attributes);
    QFETCH(int, orientation);
    QFETCH(int, type);

    QString buttons;
    // Thirty long captions do not fit into 200 by 200 pixels in either direction, so the extension
    // button is needed in every row.
    for (int i = 0; i < 30; ++i)
        buttons += QStringLiteral(R"(<Button Name="B%1" T="A long caption %1"/>)").arg(i);
    Screen screen;
    QVERIFY(screen.parse(areaScreen(buttons, attributes)));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    QCOMPARE(int(area->orientation()), orientation);
    QCOMPARE(int(area->getButtonAreaType()), type);
    QCOMPARE(area->property("mButtonAreaType").toInt(), type);
    // Shown as a window of its own, too small for its buttons.
    std::unique_ptr<ZAVButtonArea> window(area);
    // Without a parent the area is a window, and the unique_ptr is its only owner. It is declared
    // after the screen, so the area is deleted before it.
    area->setParent(nullptr);
    area->resize(200, 200);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area, ZavTest::hangBoundMs()));
    QToolButton *extension = area->getExtendButton();
    QVERIFY(extension);
    // The name Qt's own tool bar layout gives this button, which shows that no second button was
    // made.
    QCOMPARE(extension->objectName(), QStringLiteral("qt_toolbar_ext_button"));
    // The layout shows the button only after the new size has been worked in, so the test polls.
    ZAV_TRY_VERIFY(extension->isVisible());
    // Only the vertical area puts its own picture on the button.
    QCOMPARE(extension->icon().isNull(), orientation == Qt::Horizontal);
}

// An action makes a button of its own for tool bars only. A menu gets null and draws the entry
// itself.
void TestZAVAction::createWidgetOutsideToolBars()
{
    Screen screen;
    QVERIFY(screen.parse(oneAction(R"(T="Menu entry")")));
    auto *action = screen.find<ZAVAction>(QStringLiteral("B"));
    QMenu menu;
    menu.addAction(action);
    QVERIFY(!action->requestWidget(&menu));
    QToolBar bar;
    auto *button = qobject_cast<ZAVToolButton *>(action->requestWidget(&bar));
    QVERIFY(button);
    // In a plain QToolBar the button keeps Qt's defaults; click focus and text beside the icon
    // come only with a button area, as toolButtonsOfTheArea() checks.
    QCOMPARE(button->focusPolicy(), QToolButton().focusPolicy());
    QCOMPARE(button->toolButtonStyle(), QToolButton().toolButtonStyle());
    // Hands the button back to the action that made it, as QWidgetAction asks for each
    // requestWidget().
    action->releaseWidget(button);
}

QTEST_MAIN(TestZAVAction)
#include "tst_zavaction.moc"
