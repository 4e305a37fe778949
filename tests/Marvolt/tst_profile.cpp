// The profile settings record in the global settings file: every key written and read through
// the accessors, the values when keys are absent, the password coding, colour and the default
// profile, the profile folders, plug-in entries and their update orders.

#include "startcentretestsupport.h"
#include "updorder.h"

#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using StartCentreTest::Installation;

// Most checks go two ways: through the accessors of Profile, and directly on the settings store
// under "Profiles/<id>/", so that a getter and setter that agree on a wrong key are still found
// out.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionMakesFoldersAndWritesNoKey();
    void keysAreWrittenAndReadUnderTheGroup_data();
    void keysAreWrittenAndReadUnderTheGroup();
    void absentKeysReadAsDefaults();
    void passwordIsBase64OfLatin1_data();
    void passwordIsBase64OfLatin1();
    void passwordSurvivesTheFile();
    void colourNameAndInvalidColour();
    void defaultProfileRules();
    void setDefaultLeavesOneMark();
    void deleteProfileRemovesFolderGroupAndOrders();
    void addPluginCreatesNumberedEntries();
    void addPluginInMsiModeRegistersNoOrder_data();
    void addPluginInMsiModeRegistersNoOrder();
    void informationCacheIsReadAndCatalogueIconUsed();

private:
    std::unique_ptr<Installation> mInst;
};

// Runs for each data row too, so keys and folders from one row cannot satisfy the checks of the
// next.
void TestProfile::init()
{
    mInst = std::make_unique<Installation>();
}

void TestProfile::cleanup()
{
    mInst.reset();
}

// The constructor trims the id and makes the folders CONFIG and LOGS at once, but the settings
// stay untouched until a setter is called. The blanks around the id must reach neither the key nor
// the path.
void TestProfile::constructionMakesFoldersAndWritesNoKey()
{
    Profile profile(QStringLiteral("  PRODV01 "), nullptr);
    QCOMPARE(profile.getId(), QStringLiteral("PRODV01"));
    QCOMPARE(profile.getProfileKey(), QStringLiteral("Profiles/PRODV01/"));
    QCOMPARE(profile.getProfilePath(), QDir(mInst->profilesFolder() + "PRODV01").absolutePath());
    QVERIFY(QDir(profile.getProfilePath() + "/CONFIG").exists());
    QVERIFY(QDir(profile.getProfilePath() + "/LOGS").exists());
    QVERIFY(mInst->config->allKeys().isEmpty());
}

// The keys are relative to the profile's group. Each one must also have an entry in the accessor
// table of the test function, or the row fails.
void TestProfile::keysAreWrittenAndReadUnderTheGroup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Profilname") << "Profilname" << QVariant(QStringLiteral("PROD"));
    QTest::newRow("Version") << "Version" << QVariant(QStringLiteral("V01"));
    QTest::newRow("System") << "System" << QVariant(QStringLiteral("AS400"));
    QTest::newRow("MLTSRVHOST1") << "MLTSRVHOST1" << QVariant(QStringLiteral("host.example"));
    // The port is kept as text. As a number, "04711" would come back as 4711.
    QTest::newRow("MLTSRVPORT1 leading zero") << "MLTSRVPORT1" << QVariant(QStringLiteral("04711"));
    QTest::newRow("UseSSL") << "UseSSL" << QVariant(true);
    QTest::newRow("Compression") << "Compression" << QVariant(true);
    QTest::newRow("RequestUpdates") << "RequestUpdates" << QVariant(true);
    QTest::newRow("Kerberos") << "Kerberos" << QVariant(true);
    QTest::newRow("KerberosServiceName") << "KerberosServiceName" << QVariant(QStringLiteral("HTTP/host@REALM"));
    QTest::newRow("WebProxy/Type") << "WebProxy/Type" << QVariant(3);
    // The address carries user, password and port but no scheme, so the comparison covers the
    // parts that a conversion to plain host text would lose.
    QTest::newRow("WebProxy/Url") << "WebProxy/Url" << QVariant(QUrl(QStringLiteral("//u:p@proxy:8080")));
    QTest::newRow("WebProxy/Exceptions") << "WebProxy/Exceptions" << QVariant(QStringList{"a", "b"});
    QTest::newRow("Server path") << "Server/QANHUB/Path" << QVariant(QStringLiteral("qvp://hub/"));
    QTest::newRow("Server custom") << "Server/QANHUB/CustomEntry" << QVariant(QStringLiteral("true"));
    QTest::newRow("AutoLoginActive") << "AutoLogin/AutoLoginActive" << QVariant(true);
    QTest::newRow("AutoLogin user") << "AutoLogin/UserName" << QVariant(QStringLiteral("LAGER1"));
    // Handed over as a QColor but stored as its name, which is why the test compares this key as
    // text when it reads the file again.
    QTest::newRow("Color") << "Color" << QVariant(QColor(QStringLiteral("#12ab34")));
}

void TestProfile::keysAreWrittenAndReadUnderTheGroup()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    Profile profile(QStringLiteral("PRODV01"), nullptr);
    // A second profile that is never written to; it shows that a setter does not reach into
    // another group.
    Profile other(QStringLiteral("TESTV01"), nullptr);

    using Setter = std::function<void(Profile &, const QVariant &)>;
    using Getter = std::function<QVariant(const Profile &)>;
    // Pairs each key with its setter and getter, so one test body serves all rows. A new setting
    // needs a row above and an entry here under exactly the same key.
    const QHash<QString, QPair<Setter, Getter>> accessors{
        {"Profilname", {[](Profile &p, const QVariant &v) { p.setProfileName(v.toString()); },
                        [](const Profile &p) { return QVariant(p.getProfileName()); }}},
        {"Version", {[](Profile &p, const QVariant &v) { p.setVersion(v.toString()); },
                     [](const Profile &p) { return QVariant(p.getVersion()); }}},
        {"System", {[](Profile &p, const QVariant &v) { p.setSystem(v.toString()); },
                    [](const Profile &p) { return QVariant(p.getSystem()); }}},
        {"MLTSRVHOST1", {[](Profile &p, const QVariant &v) { p.setServerHost(v.toString()); },
                         [](const Profile &p) { return QVariant(p.getServerHost()); }}},
        {"MLTSRVPORT1", {[](Profile &p, const QVariant &v) { p.setServerPort(v.toString()); },
                         [](const Profile &p) { return QVariant(p.getServerPort()); }}},
        {"UseSSL", {[](Profile &p, const QVariant &v) { p.setUseSSL(v.toBool()); },
                    [](const Profile &p) { return QVariant(p.isUseSSL()); }}},
        {"Compression", {[](Profile &p, const QVariant &v) { p.setCompression(v.toBool()); },
                         [](const Profile &p) { return QVariant(p.isCompression()); }}},
        {"RequestUpdates", {[](Profile &p, const QVariant &v) { p.setRequestUpdates(v.toBool()); },
                            [](const Profile &p) { return QVariant(p.isRequestUpdates()); }}},
        {"Kerberos", {[](Profile &p, const QVariant &v) { p.setKerberos(v.toBool()); },
                      [](const Profile &p) { return QVariant(p.isKerberos()); }}},
        {"KerberosServiceName", {[](Profile &p, const QVariant &v) { p.setKerberosServiceName(v.toString()); },
                                 [](const Profile &p) { return QVariant(p.getKerberosServiceName()); }}},
        {"WebProxy/Type", {[](Profile &p, const QVariant &v) { p.setWebProxyType(v.toInt()); },
                           [](const Profile &p) { return QVariant(p.getWebProxyType()); }}},
        {"WebProxy/Url", {[](Profile &p, const QVariant &v) { p.setWebProxyUrl(v.toUrl()); },
                          [](const Profile &p) { return QVariant(p.getWebProxyUrl()); }}},
        {"WebProxy/Exceptions", {[](Profile &p, const QVariant &v) { p.setWebProxyExceptions(v.toStringList()); },
                                 [](const Profile &p) { return QVariant(p.getWebProxyExceptions()); }}},
        {"Server/QANHUB/Path", {[](Profile &p, const QVariant &v) { p.setServerPath("QANHUB", v.toString()); },
                                [](const Profile &p) { return QVariant(p.getServerPath("QANHUB")); }}},
        {"Server/QANHUB/CustomEntry",
         {[](Profile &p, const QVariant &v) { p.setServerCustomEntry("QANHUB", v.toString()); },
          [](const Profile &p) { return QVariant(p.getServerCustomEntry("QANHUB")); }}},
        {"AutoLogin/AutoLoginActive", {[](Profile &p, const QVariant &v) { p.setAutoLoginActive(v.toBool()); },
                                       [](const Profile &p) { return QVariant(p.isAutoLoginActive()); }}},
        {"AutoLogin/UserName", {[](Profile &p, const QVariant &v) { p.setAutoLoginUserName(v.toString()); },
                                [](const Profile &p) { return QVariant(p.getAutoLoginUserName()); }}},
        {"Color", {[](Profile &p, const QVariant &v) { p.setColor(v.value<QColor>()); },
                   [](const Profile &p) { return QVariant(p.getColor()); }}},
    };
    // Must come before the calls: for an unknown key, value() returns a pair of empty functions,
    // and calling one of those throws.
    QVERIFY(accessors.contains(key));
    accessors.value(key).first(profile, value);
    QCOMPARE(accessors.value(key).second(profile), value);
    // Stored under the profile's group only, and seen by a fresh reader of the file.
    QVERIFY(mInst->config->contains("Profiles/PRODV01/" + key));
    QVERIFY(!mInst->config->contains("Profiles/TESTV01/" + key));
    // Writes the pending values to disk. The second reader below opens the file itself, so without
    // this it could miss what the setter has just stored.
    mInst->config->sync();
    ZAVConfig reread(mInst->programFolder + "/Marvolt_CFG.xml");
    if (key == QLatin1String("Color"))
        QCOMPARE(reread.value("Profiles/PRODV01/Color").toString(), QStringLiteral("#12ab34"));
    else
        QCOMPARE(reread.value("Profiles/PRODV01/" + key), value);
}

// Reads a profile for which nothing is stored. The getters must cope with this and must not write
// their defaults back, which the empty key list at the end confirms.
void TestProfile::absentKeysReadAsDefaults()
{
    Profile profile(QStringLiteral("EMPTYV01"), nullptr);
    QCOMPARE(profile.getProfileName(), QString());
    QCOMPARE(profile.getSystem(), QString());
    QCOMPARE(profile.getServerPort(), QString());
    QVERIFY(!profile.isUseSSL());
    QVERIFY(!profile.isCompression());
    QVERIFY(!profile.isRequestUpdates());
    QVERIFY(!profile.isKerberos());
    // The default here is 2 and not the 0 that converting a missing value to a number would give.
    QCOMPARE(profile.getWebProxyType(), 2);
    // QUrl reports -1 when no port is set, so an absent address reads as a URL without host or
    // port.
    QCOMPARE(profile.getWebProxyUrl().port(), -1);
    QVERIFY(profile.getWebProxyUrl().host().isEmpty());
    QVERIFY(profile.getWebProxyExceptions().isEmpty());
    QCOMPARE(profile.getServerCustomEntry(QStringLiteral("KRTWIKI")), QString());
    QCOMPARE(profile.getAutoLoginPassword(), QString());
    QCOMPARE(profile.getColor(), QColor(Qt::white));
    QVERIFY(!profile.isDefaultProfile());
    // With nothing set, the separator is all that remains of the display name.
    QCOMPARE(profile.getDisplayName(), QStringLiteral("@"));
    QVERIFY(mInst->config->allKeys().isEmpty());
}

// Gives the password, the bytes expected in the settings and the text read back. The last two
// columns differ in kind: one checks the coding, the other what survives it.
void TestProfile::passwordIsBase64OfLatin1_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("ascii") << "geheim" << QByteArray("Z2VoZWlt") << "geheim";
    // One byte per character: the five letters are 47 72 FC DF 65 in Latin-1, which gives
    // "R3L832U=". UTF-8 would need seven bytes and give another text.
    QTest::newRow("latin-1") << QString::fromUtf8("Grüße") << QByteArray("R3L832U=") << QString::fromUtf8("Grüße");
    // The euro sign has no place in Latin-1 and is stored as a question mark: bytes 70 3F, "cD8=".
    // The loss is permanent, so the password reads back as "p?".
    QTest::newRow("outside latin-1") << QString::fromUtf8("p€") << QByteArray("cD8=") << "p?";
    QTest::newRow("empty") << "" << QByteArray("") << "";
}

void TestProfile::passwordIsBase64OfLatin1()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    Profile profile(QStringLiteral("PWV01"), nullptr);
    profile.setAutoLoginPassword(password);
    QCOMPARE(mInst->config->value("Profiles/PWV01/AutoLogin/Password").toByteArray(), stored);
    QCOMPARE(profile.getAutoLoginPassword(), readBack);
}

// The password holds characters with a meaning in XML, so this also covers their way through the
// file and back.
void TestProfile::passwordSurvivesTheFile()
{
    Profile profile(QStringLiteral("PWV01"), nullptr);
    profile.setAutoLoginPassword(QStringLiteral("s3cr#t&<x>"));
    mInst->config->sync();
    ZAVConfig reread(mInst->programFolder + "/Marvolt_CFG.xml");
    // Decodes by hand instead of through getAutoLoginPassword(), which ties the test to the form
    // in the file and not to the accessor.
    QCOMPARE(QString::fromLatin1(QByteArray::fromBase64(reread.value("Profiles/PWV01/AutoLogin/Password").toByteArray())),
             QStringLiteral("s3cr#t&<x>"));
    // The clear text never stands in the file, and the file is its owner's only.
    const QByteArray content = ZavTest::readFile(mInst->programFolder + "/Marvolt_CFG.xml");
    // Looks for the part before "&" and "<". XML would write those two as entities, so a search
    // for the whole password could miss clear text in the file.
    QVERIFY(!content.contains("s3cr#t"));
    const QFile::Permissions perms = QFileInfo(mInst->programFolder + "/Marvolt_CFG.xml").permissions();
    QVERIFY(!(perms & (QFile::ReadGroup | QFile::ReadOther)));
}

void TestProfile::colourNameAndInvalidColour()
{
    Profile profile(QStringLiteral("COLV01"), nullptr);
    // The spy has to be attached before setColor(), as it records only signals emitted after its
    // construction.
    QSignalSpy spy(&profile, &Profile::signalColorChanged);
    profile.setColor(QColor(0xAB, 0xCD, 0xEF));
    QCOMPARE(mInst->config->value("Profiles/COLV01/Color").toString(), QStringLiteral("#abcdef"));
    QCOMPARE(spy.count(), 1);
    // Goes past the setter to plant a text that is no colour. It reads as an invalid colour,
    // unlike an absent key, which reads as white; callers have to expect both.
    mInst->config->setValue("Profiles/COLV01/Color", QStringLiteral("no colour"));
    QVERIFY(!profile.getColor().isValid());
}

// Covers the registry of loaded profiles: the default when none is marked, the order of the ids,
// and the lookup by id.
void TestProfile::defaultProfileRules()
{
    QVERIFY(!Profile::getDefaultProfile()); // nothing loaded
    auto *a = new Profile(QStringLiteral("AV01"), nullptr);
    auto *b = new Profile(QStringLiteral("BV01"), nullptr);
    Profile::addProfile(a);
    Profile::addProfile(b);
    // A null pointer is refused with false, and the id list further down shows that it left no
    // entry.
    QVERIFY(!Profile::addProfile(nullptr));
    // None marked: null now, and the first one becomes the default for later calls.
    QCOMPARE(Profile::getDefaultProfile(), static_cast<Profile *>(nullptr));
    QVERIFY(a->isDefaultProfile());
    QVERIFY(!b->isDefaultProfile());
    // The same call gave null a moment ago: asking for the default had the side effect of marking
    // the first profile, and this second call finds that mark.
    QCOMPARE(Profile::getDefaultProfile(), a);
    QCOMPARE(Profile::getProfileIds(), QStringList({"AV01", "BV01"}));
    QCOMPARE(Profile::findProfile(QStringLiteral("BV01")), b);
    // The lookup distinguishes upper and lower case, so an id has to be given exactly as it was
    // registered.
    QCOMPARE(Profile::findProfile(QStringLiteral("bv01")), static_cast<Profile *>(nullptr));
}

// Moves the default mark from one profile to another. Setting the new mark must also clear the old
// one, or two profiles would claim to be the default.
void TestProfile::setDefaultLeavesOneMark()
{
    auto *a = new Profile(QStringLiteral("AV01"), nullptr);
    auto *b = new Profile(QStringLiteral("BV01"), nullptr);
    auto *c = new Profile(QStringLiteral("CV01"), nullptr);
    for (Profile *p : {a, b, c})
        Profile::addProfile(p);
    Profile::setDefaultProfile(a);
    // Attached after the first setDefaultProfile(), so setting the mark is not counted. The one
    // signal expected below is its removal, with the argument false.
    QSignalSpy marksOfA(a, &Profile::signalDefaultMarkChanged);
    Profile::setDefaultProfile(c);
    QVERIFY(!a->isDefaultProfile());
    QVERIFY(!b->isDefaultProfile());
    QVERIFY(c->isDefaultProfile());
    QCOMPARE(Profile::getDefaultProfile(), c);
    QCOMPARE(marksOfA.count(), 1);
    QCOMPARE(marksOfA.at(0).at(0).toBool(), false);
}

// Gives the profile a setting, a plug-in and an update order first, so that the deletion has
// something to remove in each of the three places.
void TestProfile::deleteProfileRemovesFolderGroupAndOrders()
{
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    auto *profile = new Profile(QStringLiteral("DELV01"), nullptr);
    Profile::addProfile(profile);
    profile->setServerHost(QStringLiteral("h"));
    Plugin *plugin = profile->addPlugin(file, false);
    QVERIFY(plugin);
    QVERIFY(Plugin::getUpdateOrder(plugin));
    // Fetched before the deletion, so the checks below need neither the profile nor the plug-in
    // pointer again.
    const QString folder = profile->getProfilePath();
    QVERIFY(Profile::deleteProfile(QStringLiteral("DELV01")));
    QVERIFY(!QDir(folder).exists());
    QVERIFY(!Profile::getProfileIds().contains(QStringLiteral("DELV01")));
    // Accepts two outcomes: no groups at all, or groups whose keys do not mention the deleted id.
    QVERIFY(mInst->config->childGroups().isEmpty() || !mInst->config->allKeys().join(',').contains("DELV01"));
    QVERIFY(Profile::getUpdateOrders().isEmpty());
    // The id is no longer known, so a second deletion reports false.
    QVERIFY(!Profile::deleteProfile(QStringLiteral("DELV01")));
}

// Adds one library twice to the same profile. Each call makes a separate entry, numbered from 01
// after the library name, so one plug-in can be entered both as a normal and as a service plug-in.
void TestProfile::addPluginCreatesNumberedEntries()
{
    const QString file = mInst->installPlugin("Typhor", "Typhor.so");
    auto *profile = new Profile(QStringLiteral("PLV01"), nullptr);
    Profile::addProfile(profile);
    Plugin *first = profile->addPlugin(file, false);
    Plugin *second = profile->addPlugin(file, true);
    QVERIFY(first && second);
    QCOMPARE(first->getKey(), QStringLiteral("Typhor01"));
    QCOMPARE(second->getKey(), QStringLiteral("Typhor02"));
    // The path is stored relative to the program folder, with forward slashes. getFileDir() turns
    // it back into an absolute one, as checked below.
    QCOMPARE(mInst->config->value("Profiles/PLV01/Plugins/Typhor01/FilePath").toString(),
             QStringLiteral("PLUGINS/Typhor/Typhor.so"));
    // Normal mode is expressed by the missing key, not by a stored false.
    QVERIFY(!mInst->config->contains("Profiles/PLV01/Plugins/Typhor01/ServiceMode"));
    QCOMPARE(mInst->config->value("Profiles/PLV01/Plugins/Typhor02/ServiceMode").toBool(), true);
    QVERIFY(second->isServiceMode());
    QCOMPARE(first->getFileDir(), mInst->programFolder + "/PLUGINS/Typhor");
    QCOMPARE(profile->getPlugins().size(), 2);
    // One order per folder: the later entry's order replaced the earlier one.
    QCOMPARE(Profile::getUpdateOrders().size(), 1);
    // Compares pointers: both entries lead to the same order object because they share a folder,
    // so a change to that order shows through either plug-in.
    QCOMPARE(Plugin::getUpdateOrder(first), Plugin::getUpdateOrder(second));
    QCOMPARE(Plugin::getUpdateOrder(first)->properties.value("ProfileId").toString(), QStringLiteral("PLV01"));
    // An empty path gives a null pointer and no entry, so callers have to check the result.
    QVERIFY(!profile->addPlugin(QString(), false));
}

// An order is expected unless MSI mode is on and another profile is the default: in MSI mode the
// default profile alone registers orders for the shared files.
void TestProfile::addPluginInMsiModeRegistersNoOrder_data()
{
    QTest::addColumn<bool>("msi");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("order");
    QTest::newRow("normal") << false << false << true;
    QTest::newRow("msi, other profile") << true << false << false;
    QTest::newRow("msi, default profile") << true << true << true;
}

void TestProfile::addPluginInMsiModeRegistersNoOrder()
{
    QFETCH(bool, msi);
    QFETCH(bool, isDefault);
    QFETCH(bool, order);
    const QString file = mInst->installPlugin("Scenor", "Scenor.so");
    // Needed so that the default mark can stand on a profile other than the one tested.
    auto *other = new Profile(QStringLiteral("OTHERV01"), nullptr);
    auto *profile = new Profile(QStringLiteral("MSIV01"), nullptr);
    Profile::addProfile(other);
    Profile::addProfile(profile);
    Profile::setDefaultProfile(isDefault ? profile : other);
    // The mode and the default mark must both be in place before addPlugin(), since the order is
    // registered, or left out, during that call.
    Marvolt::setMSIUpdateParameter(msi);
    Plugin *plugin = profile->addPlugin(file, false);
    // The plug-in is entered in all three cases; only the order depends on the mode.
    QVERIFY(plugin);
    QCOMPARE(Plugin::getUpdateOrder(plugin) != nullptr, order);
}

// Follows the sources of plug-in information in turn: nothing known, then the cache beside the
// library, then a forced run of the loader whose answer replaces the cached one.
void TestProfile::informationCacheIsReadAndCatalogueIconUsed()
{
    const QString file = mInst->installPlugin("Journex", "libJournex.so");
    mInst->writeCatalogue({"Journex"});
    // Catalogue icon text for the plug-in.
    QByteArray catalogue = "<R><Plugin name=\"Journex\">aWNvbg==</Plugin></R>";
    // The catalogue is written by hand here because the element needs a text content, which serves
    // as the icon.
    Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml", catalogue);
    // No cache and no loader run: nothing is known.
    QVERIFY(Plugin::loadPluginInformation("libJournex.so", file, false, nullptr).isEmpty());
    // No icon is passed to the cache, so the icon text found below must come from the catalogue.
    Installation::writeInfoCache(QFileInfo(file).absolutePath(), "Journex", "Log viewer", "GUI");
    const QHash<QString, QVariant> info = Plugin::loadPluginInformation("libJournex.so", file, false, nullptr);
    QCOMPARE(info.value("Name").toString(), QStringLiteral("Log viewer"));
    QCOMPARE(info.value("InternalVersion").toString(), QStringLiteral("01.02.03.04"));
    QCOMPARE(info.value("PluginIcon").toString(), QStringLiteral("aWNvbg=="));
    // A forced run asks the loader; its answer is cached.
    int runs = 0;
    // Stands in for the loader and counts its calls. The answer deliberately small: it has a name
    // and a version but neither a type nor an icon.
    Plugin::setInformationRunner([&runs](const QString &, Profile *) {
        ++runs;
        return QHash<QString, QVariant>{{"Name", "Fresh"}, {"Version", "2"}};
    });
    const QHash<QString, QVariant> forced = Plugin::loadPluginInformation("libJournex.so", file, true, nullptr);
    QCOMPARE(runs, 1);
    QCOMPARE(forced.value("Name").toString(), QStringLiteral("Fresh"));
    // The runner's answer has no type, so loadPluginInformation() itself completes the result with
    // GUI.
    QCOMPARE(forced.value("PluginType").toString(), QStringLiteral("GUI"));
    // Asked again without force, the new name comes back while the run count stays at 1, so the
    // answer was taken from the cache.
    QCOMPARE(Plugin::loadPluginInformation("libJournex.so", file, false, nullptr).value("Name").toString(),
             QStringLiteral("Fresh"));
    QCOMPARE(runs, 1);
}

// Supplies main() and runs the private slots; init(), cleanup() and the functions ending in _data
// are not run as tests of their own. The moc file below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestProfile)
#include "tst_profile.moc"
