// The profile editor page offscreen: upper-casing, the name pattern and uniqueness, the invalid
// field marker (checked by pixels), loading and saving every field, the proxy URL and its
// exceptions, the connection test against the host simulator, and the further-server dialog.
// On an X display without window manager, the connection test's box takes the keyboard.

#include "defaultcominstance.h"
#include "duravo.h"
#include "furtherserverpage.h"
#include "invalidgraphicseffect.h"
#include "multicomuixml.h"
#include "multiservercomtestdlg.h"
#include "newprofilepage.h"
#include "screenhost.h"
#include "startcentretestsupport.h"
#include "xkeyboard.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTranslator>
#include <QWizard>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// Pixels where the widget drawn with the marker differs from the same widget drawn without.
QVector<QPoint> markerPixels(int width, int height)
{
    // The container is 20 pixels larger than the field both ways, which leaves a 10 pixel margin
    // on each side. The scan covers that margin too, so drawing that spills over the field's edge
    // is also found.
    QWidget container;
    container.resize(width + 20, height + 20);
    auto *edit = new QLineEdit(&container);
    edit->setGeometry(10, 10, width, height);
    container.show();
    // The unmarked picture has to be taken before the effect is set. Both grabs show the same
    // container and field, so whatever differs comes from the marker.
    const QImage plain = container.grab().toImage();
    edit->setGraphicsEffect(new InvalidGraphicsEffect(&container));
    const QImage marked = container.grab().toImage();
    QVector<QPoint> diff;
    // Image positions are turned into field coordinates by taking off the margin: a difference at
    // (14, 28) in the container is reported as (4, 18). This holds at a device pixel ratio of 1,
    // where one image pixel is one widget pixel.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != marked.pixel(x, y))
                diff << QPoint(x - 10, y - 10);
    return diff;
}

} // namespace

// Qt Test runs the private slots in order, with init and cleanup around each test function and
// each data row. A slot ending in _data fills the table for the slot of the same name. The tests
// set and read the page's widgets directly, then compare with the Profile object or with the raw
// configuration. Replacements set through static functions of NewProfilePage outlive a page, so
// the tests that use them put them back.
class TestNewProfilePage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void markerDrawsAWaveUnderTheField();
    void markerLeavesNarrowFieldsAlone();
    void newPageStartsInvalidAndMarked();
    void msiModeOffersNoUpdates_data();
    void msiModeOffersNoUpdates();
    void typingUpperCasesKeepingTheCursor();
    void patternAndUniqueness_data();
    void patternAndUniqueness();
    void firstProfileIsForcedDefault();
    void loadShowsEveryField();
    void saveWritesEveryField();
    void proxyPortAndExceptions_data();
    void proxyPortAndExceptions();
    void sslBoxFollowsSslSupport_data();
    void sslBoxFollowsSslSupport();
    void newProfileSavesEmptyFurtherServers();
    void languageChangeRecomposesTexts();
    void connectionTestAgainstHostAndPoolShutDown();
    void connectionTestOnAnXDisplayWithoutWindowManager();
    void connectionTestTakesTheKeyboard();
    void furtherServerDialogShowsTemplates();
    void furtherServerDialogStoresOwnEntries();

private:
    // Rebuilt for each test, so profiles and settings of one test do not reach the next. Its
    // config gives access to the stored keys themselves, past the Profile getters.
    std::unique_ptr<Installation> mInst;
};

void TestNewProfilePage::init()
{
    // firstProfileIsForcedDefault and newProfileSavesEmptyFurtherServers depend on starting here
    // without a default profile.
    mInst = std::make_unique<Installation>();
}

void TestNewProfilePage::cleanup()
{
    // Released here and not left to the assignment in init, which would build the new installation
    // while the old one still existed.
    mInst.reset();
}

void TestNewProfilePage::markerDrawsAWaveUnderTheField()
{
    const QVector<QPoint> diff = markerPixels(100, 24);
    QVERIFY(!diff.isEmpty());
    // Start values outside the possible range: with a 120 pixel wide container, x runs from -10 to
    // 109. The first point therefore replaces both.
    int minX = 1000, maxX = -1;
    for (const QPoint &p : diff) {
        // A wave 2 pixels high about 6 pixels above the bottom, from x 4 to 8 before the end.
        QVERIFY2(p.y() >= 24 - 7 && p.y() <= 24 - 3, qPrintable(QString("y %1").arg(p.y())));
        // For a width of 100 this allows x from 3 to 96, and the check above allows y from 17 to
        // 21 for a height of 24.
        QVERIFY2(p.x() >= 3 && p.x() <= 100 - 4, qPrintable(QString("x %1").arg(p.x())));
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
    }
    // The bounds above would also accept a single dot. These two checks demand that the wave
    // reaches from near the left end to near the right end.
    QVERIFY(minX <= 6);
    QVERIFY(maxX >= 88);
}

void TestNewProfilePage::markerLeavesNarrowFieldsAlone()
{
    // With the wave running from x 4 to 8 before the end, a width of 11 would end it at 3, before
    // its start, so nothing may be drawn.
    QVERIFY(markerPixels(11, 24).isEmpty());
}

void TestNewProfilePage::newPageStartsInvalidAndMarked()
{
    NewProfilePage page(false);
    // No translator is installed, so texts appear as their message ids. The subtitle shown is the
    // complaint about the pattern, while normalSubTitle holds the text that appears once the input
    // is valid.
    QCOMPARE(page.subTitle(), QStringLiteral("KRT0405"));
    QCOMPARE(page.normalSubTitle, QStringLiteral("PGM3128"));
    QCOMPARE(page.title(), QStringLiteral("PGM3127"));
    QVERIFY(!page.isComplete());
    // The cast gives null both for a field without an effect and for an effect of another type, so
    // either one fails the test.
    QVERIFY(dynamic_cast<InvalidGraphicsEffect *>(page.lineProfilName->graphicsEffect()));
    QVERIFY(dynamic_cast<InvalidGraphicsEffect *>(page.lineProfilVersion->graphicsEffect()));
    QVERIFY(!page.furtherServerButton->isEnabled());
    QVERIFY(!page.comTestButton->isEnabled());
    QVERIFY(page.radioAS400->isChecked());
    QVERIFY(page.checkRequestUpdates->isChecked());
    QVERIFY(page.checkUseCompression->isChecked());
    QVERIFY(!page.lineProfilKerberosService->isEnabled());
    // The order counts as well as the content: the further-server dialog has its rows in this
    // order, and its tests address them by row number.
    QCOMPARE(page.getFurtherServerIds(), QStringList({"KRTWIKI", "QANHUB", "LOGCOLAPP", "LOGCOLDTA"}));
    QCOMPARE(page.lineLoginPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(page.lineWebProxyPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(page.scrollAreaWidgetContents->property("transparent").toBool(), true);
    QCOMPARE(page.comboWebProxy->count(), 3);
    // The stored proxy type is the item data, not the position: index 0 stands for 2, index 1 for
    // 3 and index 2 for 1. Reordering the entries is harmless as long as the data moves with them.
    QCOMPARE(page.comboWebProxy->itemData(0).toInt(), 2);
    QCOMPARE(page.comboWebProxy->itemData(1).toInt(), 3);
    QCOMPARE(page.comboWebProxy->itemData(2).toInt(), 1);
    // The connection test needs both host and port. The host alone leaves the button disabled, and
    // adding the port enables it.
    page.lineMLTSRVIP1->setText(QStringLiteral("h"));
    QVERIFY(!page.comTestButton->isEnabled());
    page.lineMLTSRVPORT1->setText(QStringLiteral("1"));
    QVERIFY(page.comTestButton->isEnabled());
}

void TestNewProfilePage::msiModeOffersNoUpdates_data()
{
    QTest::addColumn<bool>("parameter");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("msi");
    // Either source is enough to switch the mode on; the rows cover none, the parameter alone and
    // the setting alone.
    QTest::newRow("normal") << false << false << false;
    QTest::newRow("parameter") << true << false << true;
    QTest::newRow("global setting") << false << true << true;
}

void TestNewProfilePage::msiModeOffersNoUpdates()
{
    QFETCH(bool, parameter);
    QFETCH(bool, setting);
    QFETCH(bool, msi);
    // Set in each row, also to false, because it is process-wide and the true of the row
    // "parameter" would otherwise still apply in the row after it. The last row leaves it false
    // for the tests that follow.
    Marvolt::setMSIUpdateParameter(parameter);
    if (setting)
        mInst->config->setValue(QStringLiteral("General/MSIUpdate"), true);
    QCOMPARE(Marvolt::isMSIUpdate(), msi);
    QCOMPARE(Marvolt::isNotMSIUpdate(), !msi);
    // The page is built after the mode is set, since its starting state is what is checked.
    NewProfilePage page(false);
    QCOMPARE(page.checkRequestUpdates->isChecked(), !msi);
    // Both sides are bool, so the row without the mode also checks that the policy is not Ignored.
    // With Ignored the box's size hint no longer claims any width.
    QCOMPARE(page.checkRequestUpdates->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored, msi);
}

void TestNewProfilePage::typingUpperCasesKeepingTheCursor()
{
    NewProfilePage page(false);
    page.show();
    QTest::keyClicks(page.lineProfilName, QStringLiteral("prod"));
    QCOMPARE(page.lineProfilName->text(), QStringLiteral("PROD"));
    // Typing x at position 1 of PROD gives PXROD with the cursor at 2. QLineEdit::setText moves
    // the cursor to the end, here 5, so upper-casing by rewriting the text has to restore the
    // position.
    page.lineProfilName->setCursorPosition(1);
    QTest::keyClicks(page.lineProfilName, QStringLiteral("x"));
    QCOMPARE(page.lineProfilName->text(), QStringLiteral("PXROD"));
    QCOMPARE(page.lineProfilName->cursorPosition(), 2);
    QTest::keyClicks(page.lineProfilVersion, QStringLiteral("v01"));
    QCOMPARE(page.lineProfilVersion->text(), QStringLiteral("V01"));
    // Name and version are enough for a complete page; host and port are still empty here.
    QVERIFY(page.isComplete());
}

void TestNewProfilePage::patternAndUniqueness_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("subTitle");
    QTest::addColumn<bool>("nameMarked");
    QTest::addColumn<bool>("versionMarked");
    // The expected subtitle tells three outcomes apart: PGM3128 for valid input, KRT0405 for a
    // broken pattern and KRT2107 for an id already in use. Name and version are judged separately,
    // so just the offending field is marked.
    QTest::newRow("valid") << "LAGER" << "V01" << "PGM3128" << false << false;
    QTest::newRow("digits-only version") << "LAGER" << "123" << "KRT0405" << false << true;
    QTest::newRow("empty name") << "" << "V01" << "KRT0405" << true << false;
    QTest::newRow("name with dash and underscore") << "A_B-C" << "V2" << "PGM3128" << false << false;
    QTest::newRow("name with blank") << "A B" << "V2" << "KRT0405" << true << false;
    // The id is name and version joined without a separator: PROD and V01 give PRODV01, the
    // profile the test adds. Both fields match their pattern, so the clash has its own message.
    QTest::newRow("existing id") << "PROD" << "V01" << "KRT2107" << false << false;
}

void TestNewProfilePage::patternAndUniqueness()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, subTitle);
    QFETCH(bool, nameMarked);
    QFETCH(bool, versionMarked);
    // Added in all rows, though just the last one collides with it.
    Profile::addProfile(new Profile(QStringLiteral("PRODV01"), nullptr));
    QWizard wizard;
    auto *page = new NewProfilePage(false, &wizard);
    wizard.setPage(2, page);
    wizard.setPage(3, new QWizardPage(&wizard));
    // The spy has to exist before the fields are filled, or the signals would be missed.
    QSignalSpy changed(page, &QWizardPage::completeChanged);
    page->lineProfilName->setText(name);
    page->lineProfilVersion->setText(version);
    // At least one and not two: in the row with the empty name, setText leaves an empty field
    // unchanged and QLineEdit reports no change, so the signal has to come from the version.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(page->subTitle(), subTitle);
    // Both complaints, the pattern and the used id, must keep the wizard from going on.
    QCOMPARE(page->isComplete(), subTitle == QLatin1String("PGM3128"));
    // A used id leaves the marks as the last pattern check set them.
    if (subTitle != QLatin1String("KRT2107")) {
        QCOMPARE(page->lineProfilName->graphicsEffect() != nullptr, nameMarked);
        QCOMPARE(page->lineProfilVersion->graphicsEffect() != nullptr, versionMarked);
    }
}

void TestNewProfilePage::firstProfileIsForcedDefault()
{
    {
        NewProfilePage page(false);
        // Without any profile the new one has to become the default, so the box is ticked and
        // locked.
        QVERIFY(page.checkStandardProfil->isChecked());
        QVERIFY(!page.checkStandardProfil->isEnabled());
    }
    auto *existing = new Profile(QStringLiteral("PRODV01"), nullptr);
    Profile::addProfile(existing);
    Profile::setDefaultProfile(existing);
    // With a default in place the choice is free and starts unticked. The state is worked out when
    // a page is built, hence a second page.
    NewProfilePage page(false);
    QVERIFY(!page.checkStandardProfil->isChecked());
    QVERIFY(page.checkStandardProfil->isEnabled());
}

void TestNewProfilePage::loadShowsEveryField()
{
    auto *profile = new Profile(QStringLiteral("LAGERV2"), nullptr);
    Profile::addProfile(profile);
    Profile::setDefaultProfile(profile);
    profile->setProfileName(QStringLiteral("LAGER"));
    profile->setVersion(QStringLiteral("V2"));
    // The system, compression and update values are the opposite of what a new page shows, so a
    // field that is not loaded fails its check and does not pass by its starting value.
    profile->setSystem(QStringLiteral("WINLNX"));
    profile->setServerHost(QStringLiteral("host"));
    // The leading zero shows that the port travels as text: read as a number it would come back as
    // 4711.
    profile->setServerPort(QStringLiteral("04711"));
    profile->setKerberos(true);
    profile->setKerberosServiceName(QStringLiteral("svc"));
    profile->setCompression(false);
    profile->setUseSSL(true);
    profile->setRequestUpdates(false);
    profile->setWebProxyType(1);
    // The address has no scheme, as the page itself stores it. The @ in the password must be
    // written %40, or it could not be told from the one before the host; the field shows it
    // decoded as p@ss.
    profile->setWebProxyUrl(QUrl(QStringLiteral("//user:p%40ss@proxy")));
    profile->setWebProxyExceptions({"a", "b"});
    profile->setAutoLoginActive(true);
    profile->setAutoLoginUserName(QStringLiteral("USER"));
    profile->setAutoLoginPassword(QStringLiteral("pw"));
    profile->setColor(QColor(QStringLiteral("#102030")));
    profile->setServerPath(QStringLiteral("QANHUB"), QStringLiteral("qvp://hub/"));
    profile->setServerCustomEntry(QStringLiteral("QANHUB"), QStringLiteral("true"));

    NewProfilePage page(true);
    page.loadProfile(profile);
    // The id is made from name and version, so neither may be edited once an existing profile is
    // loaded.
    QVERIFY(!page.lineProfilName->isEnabled());
    QVERIFY(!page.lineProfilVersion->isEnabled());
    QVERIFY(page.radioWINLNX->isChecked());
    QCOMPARE(page.lineProfilName->text(), QStringLiteral("LAGER"));
    QCOMPARE(page.lineProfilVersion->text(), QStringLiteral("V2"));
    QCOMPARE(page.lineMLTSRVIP1->text(), QStringLiteral("host"));
    QCOMPARE(page.lineMLTSRVPORT1->text(), QStringLiteral("04711"));
    QVERIFY(page.checkUseKerberos->isChecked());
    QVERIFY(page.lineProfilKerberosService->isEnabled());
    QCOMPARE(page.lineProfilKerberosService->text(), QStringLiteral("svc"));
    QVERIFY(!page.checkUseCompression->isChecked());
    QVERIFY(!page.checkRequestUpdates->isChecked());
    // The stored flag is true, but it is shown just where SSL is supported, so the expected value
    // depends on the machine running the test.
    QCOMPARE(page.checkUseSSL->isChecked(), Duravo::supportsSSL());
    QCOMPARE(page.comboWebProxy->currentData().toInt(), 1);
    QCOMPARE(page.lineWebProxyHost->text(), QStringLiteral("proxy"));
    // The URL has no port, for which QUrl reports -1; the field must be empty then and not show
    // that number.
    QCOMPARE(page.lineWebProxyPort->text(), QString());
    QCOMPARE(page.lineWebProxyUsername->text(), QStringLiteral("user"));
    QCOMPARE(page.lineWebProxyPassword->text(), QStringLiteral("p@ss"));
    QCOMPARE(page.textEditWebProxyExceptions->toPlainText(), QStringLiteral("a;b"));
    QVERIFY(page.checkStandardProfil->isChecked());
    // The box of the present default is locked, so the default cannot be taken away here without
    // another profile replacing it.
    QVERIFY(!page.checkStandardProfil->isEnabled());
    QVERIFY(page.checkUseAutoLogin->isChecked());
    QCOMPARE(page.lineLoginUsername->text(), QStringLiteral("USER"));
    QCOMPARE(page.lineLoginPassword->text(), QStringLiteral("pw"));
    QCOMPARE(page.getProfileColor(), QColor(QStringLiteral("#102030")));
    QCOMPARE(page.getFurtherServers().value("QANHUB"), qMakePair(QStringLiteral("qvp://hub/"), QStringLiteral("true")));
    // value() gives a pair of empty strings for a missing entry as well as for one stored empty,
    // so this check does not tell the two apart.
    QCOMPARE(page.getFurtherServers().value("KRTWIKI"), qMakePair(QString(), QString()));
    QVERIFY(page.furtherServerButton->isEnabled());
}

void TestNewProfilePage::saveWritesEveryField()
{
    // Another profile is the default first. Otherwise the box would be forced on, and the test
    // could not show that ticking it moves the default from one profile to the other.
    auto *other = new Profile(QStringLiteral("OTHERV1"), nullptr);
    Profile::addProfile(other);
    Profile::setDefaultProfile(other);
    auto *profile = new Profile(QStringLiteral("SAVEV1"), nullptr);
    Profile::addProfile(profile);
    NewProfilePage page(false);
    // SAVE and V1 give the id SAVEV1, which is already in use, so the page counts as incomplete.
    // saveProfile is called directly and writes the fields all the same.
    page.lineProfilName->setText(QStringLiteral("SAVE"));
    page.lineProfilVersion->setText(QStringLiteral("V1"));
    page.radioWINLNX->setChecked(true);
    page.lineMLTSRVIP1->setText(QStringLiteral("10.0.0.1"));
    page.lineMLTSRVPORT1->setText(QStringLiteral("0815"));
    page.checkUseKerberos->setChecked(true);
    page.lineProfilKerberosService->setText(QStringLiteral("svc"));
    page.checkUseCompression->setChecked(false);
    page.checkRequestUpdates->setChecked(false);
    // Index 1 carries the item data 3, which is the type expected in the profile below.
    page.comboWebProxy->setCurrentIndex(1);
    page.lineWebProxyHost->setText(QStringLiteral("proxy"));
    page.lineWebProxyPort->setText(QStringLiteral("3128"));
    page.lineWebProxyUsername->setText(QStringLiteral("me"));
    // The colon and the @ are both separators in the user part of a URL, so this password survives
    // only if it is encoded on saving and decoded on loading.
    page.lineWebProxyPassword->setText(QStringLiteral("p:w@d"));
    page.checkStandardProfil->setChecked(true);
    page.checkUseAutoLogin->setChecked(true);
    page.lineLoginUsername->setText(QStringLiteral("LOGIN"));
    page.lineLoginPassword->setText(QStringLiteral("secret"));
    page.setFurtherServer(QStringLiteral("LOGCOLAPP"), qMakePair(QStringLiteral("http://log/"), QStringLiteral("true")));
    // Replaces the colour dialog for the click below, which would otherwise wait for a user. The
    // colour goes back through the last parameter, and true means that it was accepted.
    NewProfilePage::setColorChooser([](QWidget *, const QColor &, QColor &chosen) {
        chosen = QColor(QStringLiteral("#00ff00"));
        return true;
    });
    page.profileColorButton->click();
    // The chooser is static and shared by all pages; an empty function ends the replacement.
    NewProfilePage::setColorChooser({});
    page.saveProfile(profile);

    QCOMPARE(profile->getSystem(), QStringLiteral("WINLNX"));
    QCOMPARE(profile->getProfileName(), QStringLiteral("SAVE"));
    QCOMPARE(profile->getVersion(), QStringLiteral("V1"));
    QCOMPARE(profile->getServerHost(), QStringLiteral("10.0.0.1"));
    QCOMPARE(profile->getServerPort(), QStringLiteral("0815"));
    QVERIFY(profile->isKerberos());
    QCOMPARE(profile->getKerberosServiceName(), QStringLiteral("svc"));
    QVERIFY(!profile->isCompression());
    QVERIFY(!profile->isRequestUpdates());
    QCOMPARE(profile->getWebProxyType(), 3);
    const QUrl url = profile->getWebProxyUrl();
    QCOMPARE(url.host(), QStringLiteral("proxy"));
    QCOMPARE(url.port(), 3128);
    QCOMPARE(url.userName(QUrl::FullyDecoded), QStringLiteral("me"));
    QCOMPARE(url.password(QUrl::FullyDecoded), QStringLiteral("p:w@d"));
    // Host, port and login are stored without a scheme, the same form as the URL in
    // loadShowsEveryField.
    QVERIFY(url.scheme().isEmpty());
    QVERIFY(profile->isDefaultProfile());
    // Making one profile the default must also take the mark from the previous one.
    QVERIFY(!other->isDefaultProfile());
    QVERIFY(profile->isAutoLoginActive());
    QCOMPARE(profile->getAutoLoginUserName(), QStringLiteral("LOGIN"));
    QCOMPARE(profile->getAutoLoginPassword(), QStringLiteral("secret"));
    QCOMPARE(profile->getColor(), QColor(QStringLiteral("#00ff00")));
    QCOMPARE(profile->getServerPath(QStringLiteral("LOGCOLAPP")), QStringLiteral("http://log/"));
    QCOMPARE(profile->getServerCustomEntry(QStringLiteral("LOGCOLAPP")), QStringLiteral("true"));

    // What was saved loads back into a fresh page unchanged.
    NewProfilePage again(true);
    again.loadProfile(profile);
    QCOMPARE(again.lineWebProxyPassword->text(), QStringLiteral("p:w@d"));
    QCOMPARE(again.lineWebProxyPort->text(), QStringLiteral("3128"));
    QCOMPARE(again.lineLoginPassword->text(), QStringLiteral("secret"));
}

void TestNewProfilePage::proxyPortAndExceptions_data()
{
    QTest::addColumn<QString>("typedPort");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<QString>("shownPort");
    QTest::addColumn<QString>("exceptions");
    QTest::addColumn<QStringList>("storedExceptions");
    QTest::addColumn<QString>("shownExceptions");
    // QUrl uses -1 for a missing port. The exceptions are split at the semicolon and empty parts
    // dropped, so "a;;b;" is stored as a and b and shown again as "a;b".
    QTest::newRow("empty port is no port") << "" << -1 << "" << "a;;b;" << QStringList{"a", "b"} << "a;b";
    QTest::newRow("port") << "8080" << 8080 << "8080" << "" << QStringList{} << "";
    // The a is refused while typing, which leaves 80. A blank does not separate exceptions, so "x
    // y;z" makes two entries and not three.
    QTest::newRow("letters are not taken") << "80a" << 80 << "80" << "x y;z" << QStringList{"x y", "z"} << "x y;z";
    // 0 must stay distinct from no port at all. A lone semicolon yields an empty list and not a
    // list with empty entries.
    QTest::newRow("port 0 kept") << "0" << 0 << "0" << ";" << QStringList{} << "";
}

void TestNewProfilePage::proxyPortAndExceptions()
{
    QFETCH(QString, typedPort);
    QFETCH(int, storedPort);
    QFETCH(QString, shownPort);
    QFETCH(QString, exceptions);
    QFETCH(QStringList, storedExceptions);
    QFETCH(QString, shownExceptions);
    auto *profile = new Profile(QStringLiteral("PXV1"), nullptr);
    Profile::addProfile(profile);
    NewProfilePage page(false);
    page.show();
    page.lineWebProxyHost->setText(QStringLiteral("proxy"));
    // Typed by key clicks, because QLineEdit applies a validator to typed keys but not to text set
    // with setText.
    QTest::keyClicks(page.lineWebProxyPort, typedPort);
    page.textEditWebProxyExceptions->setPlainText(exceptions);
    page.saveProfile(profile);
    QCOMPARE(profile->getWebProxyUrl().port(), storedPort);
    QCOMPARE(profile->getWebProxyExceptions(), storedExceptions);
    NewProfilePage again(true);
    again.loadProfile(profile);
    QCOMPARE(again.lineWebProxyPort->text(), shownPort);
    QCOMPARE(again.textEditWebProxyExceptions->toPlainText(), shownExceptions);
}

void TestNewProfilePage::sslBoxFollowsSslSupport_data()
{
    QTest::addColumn<bool>("ssl");
    QTest::newRow("with SSL support") << true;
    QTest::newRow("without SSL support") << false;
}

void TestNewProfilePage::sslBoxFollowsSslSupport()
{
    QFETCH(bool, ssl);
    // Set before the pages are built, and valid for both of them. It replaces the real check, so
    // both cases run on any machine.
    NewProfilePage::setSslSupportCheck([ssl]() { return ssl; });
    auto *profile = new Profile(QStringLiteral("SSLV1"), nullptr);
    Profile::addProfile(profile);
    NewProfilePage page(false);
    // isVisible is false for any child of a hidden page, so the page must be shown for the
    // comparison to mean something.
    page.show();
    QCOMPARE(page.checkUseSSL->isVisible(), ssl);
    // A hidden box can still be ticked from code. Without support, saving has to ignore that tick.
    page.checkUseSSL->setChecked(true);
    page.saveProfile(profile);
    // Without SSL support the key is never written by the page.
    QCOMPARE(mInst->config->contains("Profiles/SSLV1/UseSSL"), ssl);
    QCOMPARE(profile->isUseSSL(), ssl);

    // Loading does not take a stored SSL flag over without support, and keeps the box hidden.
    profile->setUseSSL(true);
    NewProfilePage edit(true);
    edit.show();
    edit.loadProfile(profile);
    QCOMPARE(edit.checkUseSSL->isVisible(), ssl);
    QCOMPARE(edit.checkUseSSL->isChecked(), ssl);
    NewProfilePage::setSslSupportCheck({});
}

void TestNewProfilePage::newProfileSavesEmptyFurtherServers()
{
    NewProfilePage page(false);
    page.lineProfilName->setText(QStringLiteral("NEW"));
    page.lineProfilVersion->setText(QStringLiteral("V1"));
    // Creates the profile NEWV1 from the two fields and registers it. As the first profile it also
    // becomes the default, though the test does not touch the box.
    Profile *profile = page.createProfile();
    QVERIFY(profile);
    QCOMPARE(Profile::findProfile(QStringLiteral("NEWV1")), profile);
    QVERIFY(profile->isDefaultProfile());
    for (const QString &id : page.getFurtherServerIds()) {
        // Looked up in the raw configuration, because an empty path read through the profile does
        // not show whether the key was written.
        QVERIFY(mInst->config->contains("Profiles/NEWV1/Server/" + id + "/Path"));
        QCOMPARE(profile->getServerPath(id), QString());
        QCOMPARE(profile->getServerCustomEntry(id), QString());
    }
    // LOGINTPORT is not among the page's further-server ids, so the page must not write a path for
    // it.
    QVERIFY(!mInst->config->contains("Profiles/NEWV1/Server/LOGINTPORT/Path"));
    // The language folder was copied into the profile.
    QVERIFY(QFileInfo(profile->getProfilePath() + "/LANG/zav_de.xml").isFile());
    // The same id again is the same profile, saved anew.
    page.lineMLTSRVIP1->setText(QStringLiteral("again"));
    QCOMPARE(page.createProfile(), profile);
    QCOMPARE(profile->getServerHost(), QStringLiteral("again"));
    // The page remembers what it created and can take it back once; with nothing left to remove,
    // the second call returns false.
    QVERIFY(page.removeCreatedProfile());
    QVERIFY(!page.removeCreatedProfile());
}

namespace {

// Translates three ids. For all others it returns a null string, on which Qt falls back to the
// source text, so the remaining texts stay as ids.
class PageTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const QByteArray source(sourceText);
        if (source == "PGM3075:")
            return QStringLiteral("Server %1:");
        if (source == "PGM4693")
            return QStringLiteral("Separate with %1");
        if (source == "PGM3073")
            return QStringLiteral("Profile");
        return QString();
    }
    // A QTranslator without a loaded file counts as empty, and installTranslator sends no language
    // change for an empty one.
    bool isEmpty() const override { return false; }
};

} // namespace

void TestNewProfilePage::languageChangeRecomposesTexts()
{
    NewProfilePage page(true);
    // A title given from outside must survive the language change; putting back the page's own
    // PGM3127 would be wrong.
    page.setTitle(QStringLiteral("PGM2706"));
    QCOMPARE(page.mltsrv1Label->text(), QStringLiteral("PGM3075:"));
    PageTranslator translator;
    QCoreApplication::installTranslator(&translator); // sends the language change to every widget
    // Delivers the posted event at once, without running the event loop, so that the labels can be
    // compared directly below.
    QCoreApplication::sendPostedEvents(&page, QEvent::LanguageChange);
    // The translation holds just the pattern "Server %1:", so the page has to insert the number
    // again after each change of language. The separator label below is composed in the same way.
    QCOMPARE(page.mltsrv1Label->text(), QStringLiteral("Server 1:"));
    QCOMPARE(page.labelProxyExceptionsSeparator->text(), QStringLiteral("Separate with ;."));
    QCOMPARE(page.groupBox->title(), QStringLiteral("Profile"));
    QCOMPARE(page.title(), QStringLiteral("PGM2706"));
    QCoreApplication::removeTranslator(&translator);
}

void TestNewProfilePage::connectionTestAgainstHostAndPoolShutDown()
{
    ZavHostSim::ScreenHost host;
    // Port 0 leaves the choice of a free port to the system, so the real number is asked from the
    // host afterwards.
    QVERIFY(host.start(0, true));
    QUrl url;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(host.port());
    COMUIXMLParam param(url, false, true, 10);
    // The pool exists before the dialog opens, since the test is about what closing the dialog
    // does to it. The QPointer becomes null should the pool be deleted elsewhere.
    QPointer<MultiCOMUIXML> pool = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 1);
    QVERIFY(pool);

    NewProfilePage page(false);
    page.show();
    page.lineMLTSRVIP1->setText(QStringLiteral("127.0.0.1"));
    page.lineMLTSRVPORT1->setText(QString::number(host.port()));
    QVERIFY(page.comTestButton->isEnabled());
    page.comTestButton->click();
    const QList<MultiserverComTestDlg *> dialogs = page.findChildren<MultiserverComTestDlg *>();
    QCOMPARE(dialogs.size(), 1);
    MultiserverComTestDlg *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    // The lines arrive while the event loop runs, so the test waits for three of them before it
    // reads the second.
    ZAV_TRY_VERIFY(dialog->getList()->count() >= 3);
    QCOMPARE(dialog->getList()->item(1)->text(), QStringLiteral("Host reachable"));
    QCOMPARE(host.requestCount(), 1);
    // While the dialog is open the process's pool stays; closing the dialog shuts it down.
    QCOMPARE(GetDefaultComInstance()->getMultiCOMUIXML(), pool.data());
    // Connected before the dialog is closed, because the shutdown may finish inside close().
    QSignalSpy finished(pool.data(), &MultiCOMUIXML::shutdownFinished);
    dialog->close();
    // The pool is taken out of the default instance at once, while the object itself lives on
    // until its shutdown has finished.
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    QVERIFY(pool->isShuttingDown());
    // The count is checked first: wait() notices just signals that arrive after it starts, and
    // would time out if the signal had already come.
    QVERIFY(finished.count() > 0 || finished.wait(20000));
    delete pool.data();
    // A second click makes a second dialog.
    page.comTestButton->click();
    // The closed dialog is hidden but remains a child of the page, so two are found.
    QCOMPARE(page.findChildren<MultiserverComTestDlg *>().size(), 2);
    // Waits until no dialog is still testing before the page and the host go out of scope. One
    // without a queue has nothing left to wait for.
    for (MultiserverComTestDlg *each : page.findChildren<MultiserverComTestDlg *>())
        ZAV_TRY_VERIFY(!each->getQueue() || each->getList()->count() >= 3);
}

void TestNewProfilePage::connectionTestOnAnXDisplayWithoutWindowManager()
{
    bool skipped = false;
    // Runs the next test by name in a process of its own, so the string has to follow any renaming
    // of that slot. The result is empty on success and otherwise holds the reason for the skip or
    // the failure.
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("connectionTestTakesTheKeyboard"), &skipped);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// The first-start wizard's connection test asked for with Return on its button: the box that
// opens has the keyboard, so that the next Return closes it instead of pressing the button again,
// and once it is closed the wizard has the keyboard back.
void TestNewProfilePage::connectionTestTakesTheKeyboard()
{
    // The slot is also called in the ordinary run, where the platform is another one and there is
    // no X keyboard focus to ask for.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process connectionTestOnAnXDisplayWithoutWindowManager starts");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
    ZavHostSim::ScreenHost host;
    QVERIFY(host.start(0, true));
    // Asks the X server and Qt separately. Either could name the window while the other does not,
    // and typed keys arrive just when both agree.
    auto hasTheKeyboard = [](QWidget *window) {
        return window->isVisible() && ZavTest::xInputFocus() == window->winId()
               && QGuiApplication::focusWindow() == window->windowHandle();
    };
    QWizard wizard;
    // The name field is locked by loading a profile, not by the true given here. As nothing is
    // loaded, the typing at the end can reach it.
    auto *page = new NewProfilePage(true);
    wizard.addPage(page);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard, ZavTest::hangBoundMs()));
    // Without a window manager nobody hands the keyboard to a new window, so the wizard has to ask
    // for it.
    wizard.activateWindow();
    ZAV_TRY_VERIFY(hasTheKeyboard(&wizard));
    page->lineMLTSRVIP1->setText(QStringLiteral("127.0.0.1"));
    page->lineMLTSRVPORT1->setText(QString::number(host.port()));
    QVERIFY(page->comTestButton->isEnabled());
    page->comTestButton->setFocus();
    // xdotool sends the key through the X server, so it lands in whichever window has the
    // keyboard. QTest key clicks go to a named widget and would hide a wrong focus.
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    // QProcess::execute blocks this process's event loop, so the key is handled only afterwards;
    // hence the waiting comparison.
    ZAV_TRY_COMPARE(page->findChildren<MultiserverComTestDlg *>().size(), 1);
    MultiserverComTestDlg *dialog = page->findChildren<MultiserverComTestDlg *>().first();
    ZAV_TRY_VERIFY(hasTheKeyboard(dialog));
    ZAV_TRY_VERIFY(dialog->getList()->count() >= 3);
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ZAV_TRY_VERIFY(!dialog->isVisible());
    // The wizard has the keyboard again: the user goes on typing without a click.
    ZAV_TRY_VERIFY(hasTheKeyboard(&wizard));
    page->lineProfilName->setFocus();
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("abc")}), 0);
    // (a profile name is upper case)
    ZAV_TRY_COMPARE(page->lineProfilName->text(), QStringLiteral("ABC"));
    // Still one dialog and one request: the second Return closed the box and did not press the
    // test button again.
    QCOMPARE(page->findChildren<MultiserverComTestDlg *>().size(), 1);
    QCOMPARE(host.requestCount(), 1);
}

void TestNewProfilePage::furtherServerDialogShowsTemplates()
{
    NewProfilePage page(true);
    // Both entries have the flag set and no address. KRTWIKI has a template to show in its place,
    // LOGCOLAPP has none and stays empty.
    page.setFurtherServer(QStringLiteral("LOGCOLAPP"), qMakePair(QString(), QStringLiteral("true")));
    page.setFurtherServer(QStringLiteral("KRTWIKI"), qMakePair(QString(), QStringLiteral("true")));
    // click() does nothing on a disabled button, so this also shows that a page built with true
    // enables it without a loaded profile.
    page.furtherServerButton->click();
    const QList<FurtherServerPage *> dialogs = page.findChildren<FurtherServerPage *>();
    QCOMPARE(dialogs.size(), 1);
    FurtherServerPage *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("PGM3236"));
    QTableWidget *table = dialog->mTableWidget;
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Custom"));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("PGM3202"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("PGM3235"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("http://<server>/krtwiki/"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("qvp://<server>/"));
    QCOMPARE(table->item(2, 1)->text(), QString());
    QCOMPARE(table->item(3, 1)->text(), QString());
    // Stored flag "true" with an empty address: template shown, box on, editable.
    QCOMPARE(table->item(0, 2)->checkState(), Qt::Checked);
    QVERIFY(table->item(0, 1)->flags() & Qt::ItemIsEditable);
    // Nothing was set for QANHUB, so its box is off. Its template is shown, but name and address
    // are greyed.
    QCOMPARE(table->item(1, 2)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(1, 1)->flags(), Qt::NoItemFlags);
    QCOMPARE(table->item(1, 0)->flags(), Qt::NoItemFlags);
    // Ticking the box makes the address editable at once; clearing greys it, the text stays.
    table->item(1, 1)->setText(QStringLiteral("kept"));
    // The change takes effect through the table's own signal, without closing the dialog. Name and
    // address of the row are enabled together.
    table->item(1, 2)->setCheckState(Qt::Checked);
    QVERIFY(table->item(1, 1)->flags() & Qt::ItemIsEditable);
    QVERIFY(table->item(1, 0)->flags() & Qt::ItemIsEnabled);
    table->item(1, 2)->setCheckState(Qt::Unchecked);
    QCOMPARE(table->item(1, 1)->flags(), Qt::NoItemFlags);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("kept"));
    // Cancel stores nothing.
    const auto before = page.getFurtherServers();
    // By now the text of row 1 differs from the page's entries, so a Cancel that stored anything
    // would show in the comparison.
    dialog->mButtonBox->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(page.getFurtherServers(), before);
}

void TestNewProfilePage::furtherServerDialogStoresOwnEntries()
{
    NewProfilePage page(true);
    page.openFurtherServerPage();
    FurtherServerPage *dialog = page.findChildren<FurtherServerPage *>().first();
    // Unchanged templates are never stored; the rows without a template are.
    dialog->mButtonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    auto servers = page.getFurtherServers();
    // contains() and not value(), since value() would return an empty pair for a missing entry as
    // well.
    QVERIFY(!servers.contains(QStringLiteral("KRTWIKI")));
    QVERIFY(!servers.contains(QStringLiteral("QANHUB")));
    QCOMPARE(servers.value(QStringLiteral("LOGCOLAPP")), qMakePair(QString(), QStringLiteral("false")));
    QCOMPARE(servers.value(QStringLiteral("LOGCOLDTA")), qMakePair(QString(), QStringLiteral("false")));

    page.openFurtherServerPage();
    QCOMPARE(page.findChildren<FurtherServerPage *>().size(), 2);
    // findChildren lists children in the order they were added, so the last one is the newly
    // opened dialog; the closed one is still there.
    dialog = page.findChildren<FurtherServerPage *>().last();
    QTableWidget *table = dialog->mTableWidget;
    table->item(0, 2)->setCheckState(Qt::Checked);
    table->item(0, 1)->setText(QStringLiteral("http://wiki.local/krtwiki/"));
    dialog->mButtonBox->button(QDialogButtonBox::Ok)->click();
    // The earlier result is a copy and does not follow the page, so the entries are fetched again.
    servers = page.getFurtherServers();
    QCOMPARE(servers.value(QStringLiteral("KRTWIKI")),
             qMakePair(QStringLiteral("http://wiki.local/krtwiki/"), QStringLiteral("true")));

    // Saved into the profile only when the page saves.
    auto *profile = new Profile(QStringLiteral("FSV1"), nullptr);
    Profile::addProfile(profile);
    // Ok in the dialog hands the entries to the page and no further; the configuration is still
    // without them.
    QVERIFY(!mInst->config->contains("Profiles/FSV1/Server/KRTWIKI/Path"));
    page.saveProfile(profile);
    QCOMPARE(profile->getServerPath(QStringLiteral("KRTWIKI")), QStringLiteral("http://wiki.local/krtwiki/"));
    QCOMPARE(profile->getServerCustomEntry(QStringLiteral("KRTWIKI")), QStringLiteral("true"));
    // The template of QANHUB was visible in the dialog but left alone, so it must not turn up as a
    // saved address.
    QCOMPARE(profile->getServerPath(QStringLiteral("QANHUB")), QString());
}

// Supplies main with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated moc code is included here, after the declaration.
QTEST_MAIN(TestNewProfilePage)
#include "tst_newprofilepage.moc"
