// Push buttons from screen XML: values, types and default values in the return data, records,
// links, shortcuts with their icons and captions, eliding, downloaded icons and the display's
// readiness while one is on its way, and clicks that send no return data.

#include "widgettestsupport.h"

#include "duravo.h"
#include "zavfiledownloaderinterface.h"
#include "zavpanel.h"
#include "zavpushbutton.h"
#include "zavsubdisplay.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QUrl>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Answers nothing by itself: the test sends the answers.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    QUuid requestFileWithFileDownloader(const RequestType &, QString, QString) override { return QUuid(); }
    QUuid requestFileWithWebAccess(const RequestType &type, const QString &request, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        requests << request;
        types << type;
        ids << QUuid::createUuid();
        return ids.last();
    }
    QStringList requests;
    QList<RequestType> types;
    QList<QUuid> ids;
};

QString buttonScreen(const QString &attributes)
{
    return QStringLiteral(R"(<SubDisplay fmt="CTL"><Button Name="B" fmt="REC" %1/></SubDisplay>)").arg(attributes);
}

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

QPixmap redPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return pixmap;
}

} // namespace

class TestZAVPushButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void creator();
    void returnData_data();
    void returnData();
    void typeCodes_data();
    void typeCodes();
    void linkIsOpenedOnClick();
    void shortcutList_data();
    void shortcutList();
    void shortcutOnButton_data();
    void shortcutOnButton();
    void shortcutKeyClicksTheButton();
    void elide();
    void elideText_data();
    void elideText();
    void iconDownload_data();
    void iconDownload();
    void noIconForNone();
    void iconSizeByPlacement_data();
    void iconSizeByPlacement();
    void doNotSendReturnData();
    void captionTipsAndTranslation();
    void errorStateHidesEmptyButton();
    void unconnectedAndProtectedButtonsAreDisabled();

private:
    FakeDownloader *mDownloader = nullptr;
    QList<QUrl> mOpened;
};

void TestZAVPushButton::init()
{
    mDownloader = new FakeDownloader;
    ZAVFileDownloaderInterface::setProcessDownloader(mDownloader);
    mOpened.clear();
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened << url;
        return true;
    });
}

void TestZAVPushButton::cleanup()
{
    Duravo::setUrlOpener({});
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    delete mDownloader;
    mDownloader = nullptr;
}

void TestZAVPushButton::creator()
{
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSize(13);
    for (const QString &element : {QStringLiteral("Button"), QStringLiteral("AlphaButton")}) {
        Screen screen;
        screen.settings.setBaseFont(base);
        QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><%1 Name="B" T="Go"/></SubDisplay>)").arg(element)));
        auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
        QVERIFY2(button, qPrintable(element));
        QCOMPARE(button->getNodeName(), element);
        QCOMPARE(button->getSessionID(), QStringLiteral("TESTSESSION"));
        QCOMPARE(button->font().pointSize(), 13);
        QCOMPARE(button->text(), QStringLiteral("Go"));
        QVERIFY(button->property("searchAllowed").toBool());
        bool found = false;
        QVERIFY(button->findText(QStringLiteral("gO"), false, found));
        QVERIFY(!button->findText(QStringLiteral("stop"), false, found));
    }
}

void TestZAVPushButton::returnData_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("<DataIn/>");
    QTest::newRow("CA not clicked adds nothing") << R"(type="CA")" << false << true << none;
    QTest::newRow("CA clicked adds 1 when no value is given")
        << R"(type="CA")" << true << true << "<DataIn><REC><B>1</B></REC></DataIn>";
    QTest::newRow("CF clicked adds its aval") << R"(type="CF" aval="Y")" << true << false
                                              << "<DataIn><REC><B>Y</B></REC></DataIn>";
    QTest::newRow("buttonValue when aval is absent")
        << R"(buttonValue="V")" << true << true << "<DataIn><REC><B>V</B></REC></DataIn>";
    QTest::newRow("aval wins over buttonValue")
        << R"(aval="A" buttonValue="V")" << true << true << "<DataIn><REC><B>A</B></REC></DataIn>";
    QTest::newRow("AB not clicked adds pval with the flag")
        << R"(type="AB" pval="N")" << false << true << "<DataIn><REC><B>N</B></REC></DataIn>";
    QTest::newRow("AB not clicked adds defaultValue when pval is absent")
        << R"(type="AB" defaultValue="D")" << false << true << "<DataIn><REC><B>D</B></REC></DataIn>";
    QTest::newRow("AB default value is 0") << R"(type="AB")" << false << true << "<DataIn><REC><B>0</B></REC></DataIn>";
    QTest::newRow("AB not clicked adds nothing without the flag") << R"(type="AB" pval="N")" << false << false << none;
    QTest::newRow("AB not clicked adds nothing with retpval false")
        << R"(type="AB" pval="N" retpval="false")" << false << true << none;
    QTest::newRow("AB clicked adds its value") << R"(type="AB" pval="N" aval="J")" << true << true
                                               << "<DataIn><REC><B>J</B></REC></DataIn>";
    QTest::newRow("OB never adds data") << R"(type="OB" aval="3")" << true << true << none;
    QTest::newRow("BA never adds data") << R"(type="BA" aval="3")" << true << true << none;
    QTest::newRow("an unknown type behaves as CA")
        << R"(type="XY")" << true << true << "<DataIn><REC><B>1</B></REC></DataIn>";
    QTest::newRow("a record number adds a Record element")
        << R"(rec="3")" << true << true << R"(<DataIn><REC><Record R="3"><B>1</B></Record></REC></DataIn>)";
    QTest::newRow("fld names the field") << R"(fld="OK")" << true << true << "<DataIn><REC><OK>1</OK></REC></DataIn>";
}

void TestZAVPushButton::returnData()
{
    QFETCH(QString, attributes);
    QFETCH(bool, click);
    QFETCH(bool, flag);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(buttonScreen(attributes)));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QVERIFY(button);
    QSignalSpy requests(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest));
    if (click)
        button->click();
    QCOMPARE(button->isClicked(), click);
    QCOMPARE(requests.count(), click ? 1 : 0);
    QCOMPARE(::returnData(button, flag), expected);
    // Clicked stays set: the data are the same when asked again.
    QCOMPARE(::returnData(button, flag), expected);
}

void TestZAVPushButton::typeCodes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("transmitting");
    QTest::addColumn<QString>("name");

    QTest::newRow("no type is CA") << "" << 0 << false << "";
    QTest::newRow("CA") << R"(type="CA")" << 0 << false << "";
    QTest::newRow("CF") << R"(type="CF")" << 1 << true << "";
    QTest::newRow("OB takes its value as name") << R"(type="OB" aval="7")" << 2 << true << "7";
    QTest::newRow("BA is OB") << R"(type="BA" aval="8")" << 2 << true << "8";
    QTest::newRow("AB") << R"(type="AB")" << 4 << true << "";
    QTest::newRow("LN") << R"(type="LN")" << 8 << false << "";
    QTest::newRow("lnk makes any button LN") << "type=\"CF\" lnk=\"https://example.invalid/\"" << 8 << false << "";
    QTest::newRow("XY is CA") << R"(type="XY")" << 0 << false << "";
}

void TestZAVPushButton::typeCodes()
{
    QFETCH(QString, attributes);
    QFETCH(int, type);
    QFETCH(bool, transmitting);
    QFETCH(QString, name);

    Screen screen;
    QVERIFY(screen.parse(buttonScreen(attributes)));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QCOMPARE(button->getButtonType(), type);
    QCOMPARE(button->isTransmittingType(), transmitting);
    QCOMPARE(button->getButtonName(), name);
}

void TestZAVPushButton::linkIsOpenedOnClick()
{
    Screen screen;
    QVERIFY(screen.parse(buttonScreen("lnk=\"https://example.invalid/help\" T=\"Help\"")));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QCOMPARE(button->getLink(), QStringLiteral("https://example.invalid/help"));
    QVERIFY(mOpened.isEmpty());
    button->click();
    QCOMPARE(mOpened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/help"))});
    QCOMPARE(::returnData(button, true), QStringLiteral("<DataIn><REC><B>1</B></REC></DataIn>"));
}

void TestZAVPushButton::shortcutList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QKeySequence>>("keys");

    QTest::newRow("F1") << "F1" << QList<QKeySequence>{QKeySequence(Qt::Key_F1)};
    QTest::newRow("F12") << "F12" << QList<QKeySequence>{QKeySequence(Qt::Key_F12)};
    QTest::newRow("F13 is Shift+F1, then F13")
        << "F13" << QList<QKeySequence>{QKeySequence(Qt::SHIFT + Qt::Key_F1), QKeySequence(Qt::Key_F13)};
    QTest::newRow("F15 is Shift+F3, then F15")
        << "F15" << QList<QKeySequence>{QKeySequence(Qt::SHIFT + Qt::Key_F3), QKeySequence(Qt::Key_F15)};
    QTest::newRow("F24 is Shift+F12, then F24")
        << "F24" << QList<QKeySequence>{QKeySequence(Qt::SHIFT + Qt::Key_F12), QKeySequence(Qt::Key_F24)};
    QTest::newRow("ENTER is Return, then Enter")
        << "ENTER" << QList<QKeySequence>{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    QTest::newRow("other texts in portable form")
        << "Ctrl+S" << QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::Key_S)};
    QTest::newRow("F25 is a text like any other") << "F25" << QList<QKeySequence>{QKeySequence(Qt::Key_F25)};
    QTest::newRow("an empty text gives nothing") << "" << QList<QKeySequence>{};
}

void TestZAVPushButton::shortcutList()
{
    QFETCH(QString, text);
    QFETCH(QList<QKeySequence>, keys);
    QCOMPARE(ZAVPushButtonHelp::getShortcutList(text), keys);
}

void TestZAVPushButton::shortcutOnButton_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("keyIcon");

    QTest::newRow("CA with F15 gets a key icon and keeps its caption")
        << R"(type="CA" shortcut="F15" T="Save")" << "Save"
        << "Save (F15)" << true;
    QTest::newRow("with an icon given the caption shows the shortcut")
        << R"(type="CA" shortcut="F15" T="Save" ic="save.png")" << "Save (F15)" << "Save (F15)" << false;
    QTest::newRow("a tool tip of its own gets the suffix")
        << R"(type="CF" shortcut="F3" T="Back" tT="Go back")" << "Back" << "Go back (F3)" << true;
    QTest::newRow("an AB button shows the shortcut in its caption")
        << R"(type="AB" shortcut="F4" T="Pick")" << "Pick (F4)" << "Pick (F4)" << false;
}

void TestZAVPushButton::shortcutOnButton()
{
    QFETCH(QString, attributes);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(bool, keyIcon);

    Screen screen;
    QVERIFY(screen.parse(buttonScreen(attributes)));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->shortcut(), ZAVPushButtonHelp::getShortcutList(button->getShortcut()).first());
    if (keyIcon) {
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->icon().pixmap(32).toImage(),
                 GetDuravo()->createFunctionKeyIcon(button->getShortcut(), button->font()).pixmap(32).toImage());
        QVERIFY(button->styleSheet().contains(QStringLiteral("text-align:left")));
    }
}

void TestZAVPushButton::shortcutKeyClicksTheButton()
{
    Screen screen;
    QVERIFY(screen.parse(buttonScreen(R"(type="CF" shortcut="F15" T="Save")")));
    auto *display = screen.rootWidget();
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QCOMPARE(button->shortcut(), QKeySequence(Qt::SHIFT + Qt::Key_F3));
    display->show();
    display->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(display, ZavTest::hangBoundMs()));
    QSignalSpy requests(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest));
    QTest::keyClick(display, Qt::Key_F3, Qt::ShiftModifier);
    ZAV_TRY_COMPARE(requests.count(), 1);
    QVERIFY(button->isClicked());
    QCOMPARE(::returnData(button, false), QStringLiteral("<DataIn><REC><B>1</B></REC></DataIn>"));
}

void TestZAVPushButton::elide()
{
    const QString caption = QStringLiteral("A rather long caption for a small button");
    Screen screen;
    QVERIFY(screen.parse(buttonScreen(QStringLiteral(R"(elide="true" T="%1")").arg(caption))));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QVERIFY(button->isElided());
    QCOMPARE(button->getFullText(), caption);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    button->resize(80, 30);
    QVERIFY(button->text().endsWith(QStringLiteral("...")));
    QVERIFY(button->text().size() < caption.size());
    QVERIFY(caption.startsWith(button->text().chopped(3)));
    button->resize(2000, 30);
    QCOMPARE(button->text(), caption);
}

void TestZAVPushButton::elideText_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a button of width 0 keeps the text") << 0 << " Text " << " Text ";
    QTest::newRow("a wide button trims only") << 1000 << " Text " << "Text";
    QTest::newRow("narrower than 5 pixels gives the dots alone") << 4 << "Text" << "...";
    QTest::newRow("an empty text stays empty") << 4 << "" << "";
}

void TestZAVPushButton::elideText()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ZAVPushButton button;
    button.resize(width, 20);
    QCOMPARE(button.elideText(text), expected);
}

void TestZAVPushButton::iconDownload_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("the picture arrives") << true;
    QTest::newRow("the download fails") << false;
}

void TestZAVPushButton::iconDownload()
{
    QFETCH(bool, withPicture);

    Screen screen;
    QVERIFY(screen.parse(buttonScreen(R"(ic=" images/ok.png " T="OK" bl="1")")));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    auto *display = dynamic_cast<ZAVCommonObject *>(screen.root.data());
    QVERIFY(button && display);
    QCOMPARE(mDownloader->requests, QStringList{"images/ok.png"});
    QCOMPARE(mDownloader->types.first(), ZAVFileDownloaderInterface::Pixmap);
    QVERIFY(!button->readyToUse());
    QVERIFY(!display->readyToUse());
    QVERIFY(button->icon().isNull());

    QSignalSpy ready(button->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse);
    // An answer to another request changes nothing.
    emit mDownloader->signalReceivedPixmap(QUuid::createUuid(), redPixmap());
    emit mDownloader->signalReceivedPixmap(mDownloader->ids.first(), withPicture ? redPixmap() : QPixmap());
    QVERIFY(ready.wait(ZavTest::hangBoundMs()));
    QVERIFY(button->readyToUse());
    QVERIFY(display->readyToUse());
    QCOMPARE(button->icon().isNull(), !withPicture);
    if (withPicture) {
        QVERIFY(button->property("defaultIcon").value<QIcon>().pixmap(16).toImage()
                == QIcon(redPixmap()).pixmap(16).toImage());
        const QImage faded = button->property("blinkIcon").value<QIcon>().pixmap(16).toImage();
        QVERIFY2(qAbs(faded.pixelColor(8, 8).alpha() - qRound(0.6 * 255)) <= 2,
                 qPrintable(QString::number(faded.pixelColor(8, 8).alpha())));
    }
    QCOMPARE(ready.count(), 1);
}

// A button with a function-key icon beside a label whose text grows, the display in a resizable
// scroll area as the session window places it. Where the icon follows the button's height, the
// button's hint must not follow the icon, or every layout pass gives the button more height: the
// scroll area, lower than the display, then resizes it within its own resize until the stack
// runs out.
void TestZAVPushButton::iconSizeByPlacement_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("fitted");

    // The label and the button, each with the placement attributes of its container.
    auto pair = [](const QString &label, const QString &button) {
        return QStringLiteral(R"(<Label Name="L" %1 T="State"/><Button Name="B" %2 T="Weigh" shortcut="F8"/>)")
            .arg(label, button);
    };
    QTest::newRow("on the display") << pair({}, {}) << false;
    QTest::newRow("in a laid-out panel") << QStringLiteral(R"(<Panel Name="C" layout="v">%1</Panel>)").arg(pair({}, {}))
                                         << false;
    QTest::newRow("in a raster panel") << QStringLiteral(R"(<Panel Name="C" rows="4" col="40">%1</Panel>)")
                                              .arg(pair(QStringLiteral(R"(x="1" y="1" w="30" h="1")"),
                                                        QStringLiteral(R"(x="1" y="2" w="10" h="2")")))
                                       << true;
    QTest::newRow("in a grid group box of a laid-out panel")
        << QStringLiteral(R"(<Panel Name="P" layout="v"><GroupBox Name="C" T="Scale" layout="grid" col="2">%1)"
                          R"(</GroupBox></Panel>)")
               .arg(pair(QStringLiteral(R"(LayoutInfo="1#SEP#0#SEP#1#SEP#2")"),
                         QStringLiteral(R"(LayoutInfo="0#SEP#1")")))
        << true;
    QTest::newRow("in a vertical group box of a laid-out display")
        << QStringLiteral(R"(<GroupBox Name="C" T="Scale" layout="v">%1</GroupBox>)").arg(pair({}, {})) << true;
}

void TestZAVPushButton::iconSizeByPlacement()
{
    QFETCH(QString, content);
    QFETCH(bool, fitted);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay fmt="CTL" layout="v">%1</SubDisplay>)").arg(content)));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    auto *label = screen.find<QLabel>(QStringLiteral("L"));
    QVERIFY(button && label);
    QVERIFY(!button->icon().isNull());
    const QSize styleIcon(button->style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, button),
                          button->style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, button));
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setWidget(screen.rootWidget());
    area.resize(200, 60);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area, ZavTest::hangBoundMs()));
    ZAV_TRY_COMPARE(button->iconSize(), fitted ? QSize(button->height() - 4, button->height() - 4) : styleIcon);
    const QSize hint = button->sizeHint();
    const int displayHeight = screen.rootWidget()->minimumSizeHint().height();

    label->setText(QStringLiteral("12:00:00 | INFO   | rotorcontrolworker | 152 | The table turns to 90 degrees; "
                                  "a status line longer than the scroll area is wide."));
    // The layout requests of the new text, the scroll area's included.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(button->sizeHint(), hint);
    QCOMPARE(screen.rootWidget()->minimumSizeHint().height(), displayHeight);
    QCOMPARE(button->iconSize(), fitted ? QSize(button->height() - 4, button->height() - 4) : styleIcon);
}

void TestZAVPushButton::noIconForNone()
{
    Screen screen;
    QVERIFY(screen.parse(buttonScreen(R"(ic="None" T="OK")")));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QVERIFY(button->icon().isNull());
    QVERIFY(button->readyToUse());
    QVERIFY(mDownloader->requests.isEmpty());

    // An option button without "ic" gets the option icon with its value.
    Screen option;
    QVERIFY(option.parse(buttonScreen(R"(type="OB" aval="5" T="Five")")));
    auto *optionButton = option.find<ZAVPushButton>(QStringLiteral("B"));
    QVERIFY(!optionButton->icon().isNull());
    QCOMPARE(optionButton->icon().pixmap(32).toImage(),
             GetDuravo()->createOptionButtonIcon(QStringLiteral("5"), optionButton->font()).pixmap(32).toImage());
}

void TestZAVPushButton::doNotSendReturnData()
{
    Screen screen;
    QVERIFY(screen.parse(buttonScreen(R"(DoNotSendReturnData="true" aval="X")")));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QVERIFY(button->property("DoNotSendReturnData").toBool());
    QSignalSpy requests(button, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest));
    QSignalSpy value(button, &ZAVPushButton::signalClickedActiveValue);
    button->click();
    QCOMPARE(value.count(), 1);
    QCOMPARE(value.at(0).at(0).toString(), QStringLiteral("X"));
    QCOMPARE(requests.count(), 0);
}

void TestZAVPushButton::captionTipsAndTranslation()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Button Name="B" T="&amp;Book #tr#1"><TR id="1" textid="KRT0001">)"
                         R"(<Text lang="ENU">now</Text></TR></Button><Button Name="C" T="Go" fld="F" NoSuch="1"/>)"
                         R"(</SubDisplay>)"));
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("B"));
    QCOMPARE(button->text(), QStringLiteral("&Book now"));
    QCOMPARE(button->toolTip(), QStringLiteral("Book now"));
    QCOMPARE(button->statusTip(), QStringLiteral("Book now"));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("C"))->property("fld").toString(), QStringLiteral("F"));
    QCOMPARE(button->property("NoFixedBtn").toInt(), 1);
    QCOMPARE(button->property("MenuNumber").toString(), QString());
    Screen fixed;
    QVERIFY(fixed.parse(buttonScreen(R"(fix="1")")));
    QCOMPARE(fixed.find<QWidget>(QStringLiteral("B"))->property("NoFixedBtn").toInt(), 0);
}

void TestZAVPushButton::errorStateHidesEmptyButton()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Button Name="E" state="error"/><Button Name="T" state="error" T="Text"/>)"
                         R"(</SubDisplay>)"));
    auto *empty = screen.find<ZAVPushButton>(QStringLiteral("E"));
    auto *text = screen.find<ZAVPushButton>(QStringLiteral("T"));
    QVERIFY(empty->isHidden());
    QCOMPARE(empty->getErrorState(), 0);
    QVERIFY(!text->isHidden());
    QCOMPARE(text->getErrorState(), 1);
}

void TestZAVPushButton::unconnectedAndProtectedButtonsAreDisabled()
{
    // A field without return field ("qm") is disabled when its element ends.
    ZAVPushButton unconnected;
    unconnected.setProperty("qm", true);
    QSignalSpy disabled(&unconnected, &ZAVPushButton::signalEnabledChanged);
    unconnected.finishElement(QStringLiteral("Button"), nullptr, QString());
    QVERIFY(!unconnected.isEnabled());
    QCOMPARE(disabled.count(), 1);
    QCOMPARE(disabled.at(0).at(0).toBool(), false);

    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Button Name="P" da="A" T="B"/><Button Name="N" T="C"/></SubDisplay>)"));
    QVERIFY(!screen.find<QWidget>(QStringLiteral("P"))->isEnabled());
    auto *normal = screen.find<ZAVPushButton>(QStringLiteral("N"));
    QVERIFY(normal->isEnabled());
    QSignalSpy changed(normal, &ZAVPushButton::signalEnabledChanged);
    normal->slotSetDisabled();
    normal->slotSetEnabled();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(changed.at(1).at(0).toBool(), true);
}

QTEST_MAIN(TestZAVPushButton)
#include "tst_zavpushbutton.moc"
