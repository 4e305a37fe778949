// Profiles and their plug-in entries read back from the global settings file: the profile
// groups, entries with complete and incomplete stored information, the update-order registry,
// removing entries with their private folders and deleting profiles with the profiles folder.

#include "startcentretestsupport.h"
#include "updorder.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using StartCentreTest::Installation;

namespace {

// Runs the loading, saving and removal code of Profile and Plugin against a throwaway Installation
// and compares the resulting records, settings keys and folders. init() replaces the information
// run with a lambda that counts its calls in mRuns, so a test can tell values read from the
// settings from values asked of a library. Tests either write raw keys through mInst->config and
// then call loadProfiles() followed by loadAllPlugins(), or build profiles directly with
// addProfile() and addPlugin(). Update orders are checked through the static registry that Profile
// keeps, so they are a result of those same calls.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so rows of one
// table do not see each other's mInst or mRuns.
class TestProfileLoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profilesComeFromTheGroups();
    void noProfileGroupGivesFalse();
    void storedInformationOrInformationRun_data();
    void storedInformationOrInformationRun();
    void updateOrdersFollowTheMsiFlag_data();
    void updateOrdersFollowTheMsiFlag();
    void entriesSharingAFolderShareOneOrder();
    void removePluginFolders_data();
    void removePluginFolders();
    void removeRefusedForUnknownOrRunning();
    void programsKeepOneOrder();
    void deletingTheLastProfileRemovesTheProfilesFolder();
    void profileFolderOutsideIsNotDeleted();

private:
    // A plug-in entry in the settings with the given number of keys (FilePath first).
    void writeEntry(const QString &profile, const QString &key, const QString &filePath, int keyCount,
                    const QByteArray &icon = pngBytes());
    // Owned here and null between cleanup() and the next init(). Tests reach the settings through
    // its config member.
    std::unique_ptr<Installation> mInst;
    // Information runs since init(). 0 after a load means that the entry was taken from the
    // settings as stored.
    int mRuns = 0;
};

void TestProfileLoad::init()
{
    // cleanup() has already released the previous Installation. Otherwise the new one would be
    // built while the old one still existed, because the assignment destroys the old object last.
    mInst = std::make_unique<Installation>();
    mRuns = 0;
    // The values differ on purpose from those in writeEntry(): version "2.0" against "1.0", name
    // "Run libScenor.so" against "Stored". A test can therefore see from the plug-in alone where
    // its data came from.
    Plugin::setInformationRunner([this](const QString &filePath, Profile *) {
        ++mRuns;
        QHash<QString, QVariant> info;
        info.insert(QStringLiteral("Name"), QStringLiteral("Run ") + QFileInfo(filePath).fileName());
        info.insert(QStringLiteral("InternalName"), Plugin::baseName(QFileInfo(filePath).fileName()));
        info.insert(QStringLiteral("Version"), QStringLiteral("2.0"));
        info.insert(QStringLiteral("InternalVersion"), QStringLiteral("2.0.0.1"));
        info.insert(QStringLiteral("PluginInfo"), QStringLiteral("ran"));
        info.insert(QStringLiteral("InstanceLabel"), QStringLiteral("I"));
        return info;
    });
}

void TestProfileLoad::cleanup()
{
    mInst.reset();
}

// Writes the first keyCount pairs of a fixed list, which makes an incomplete entry by cutting off
// its tail. With 7 the entry ends at InstanceLabel, with 8 it also has PluginIcon, with 9
// AutoStart too. The key doubles as the stored InternalName.
void TestProfileLoad::writeEntry(const QString &profile, const QString &key, const QString &filePath, int keyCount,
                                 const QByteArray &icon)
{
    const QString group = QStringLiteral("Profiles/") + profile + QStringLiteral("/Plugins/") + key + QLatin1Char('/');
    // The order of this list gives keyCount its meaning. Moving a pair changes what the tables' 7
    // and 8 leave out.
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("FilePath"), filePath},           {QStringLiteral("Name"), QStringLiteral("Stored")},
        {QStringLiteral("InternalName"), key},            {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("InternalVersion"), QStringLiteral("01.00.00.00")},
        {QStringLiteral("PluginInfo"), QStringLiteral("Info")},
        {QStringLiteral("InstanceLabel"), QStringLiteral("Label")}, {QStringLiteral("PluginIcon"), icon},
        {QStringLiteral("AutoStart"), true}};
    // The second condition keeps a keyCount above 9 from reading past the list.
    for (int i = 0; i < keyCount && i < values.size(); ++i)
        mInst->config->setValue(group + values.at(i).first, values.at(i).second);
}

// The groups are written as B, A, " X " but expected as X, A, B. That matches the raw group names
// in sorted order, where the leading blank comes before the letters.
void TestProfileLoad::profilesComeFromTheGroups()
{
    ZAVConfig *config = mInst->config.get();
    config->setValue("Profiles/B/Profilname", "Bee");
    config->setValue("Profiles/A/Profilname", "Ay");
    config->setValue("Profiles/A/Version", "V1");
    // A key outside Profiles, which must not turn up as a profile.
    config->setValue("General/Language", "de");
    // The blanks belong to the group name in the file. The id is expected without them.
    config->setValue("Profiles/ X /Profilname", "Ex");
    QVERIFY(Profile::loadProfiles(nullptr));
    QCOMPARE(Profile::getProfileIds(), QStringList({"X", "A", "B"}));
    QCOMPARE(Profile::findProfile("X")->getProfileKey(), QStringLiteral("Profiles/X/"));
    // X has an empty name: its key is "Profiles/X/", while "Ex" was stored under the group with
    // the blanks.
    QCOMPARE(Profile::getProfileNames(), QStringList({"", "Ay", "Bee"}));
    QCOMPARE(Profile::findProfile("A")->getDisplayName(), QStringLiteral("V1@Ay"));
}

void TestProfileLoad::noProfileGroupGivesFalse()
{
    // Keeps the settings from being empty, so the false result comes from the absent profile
    // groups and not from an empty file.
    mInst->config->setValue("General/Language", "de");
    QVERIFY(!Profile::loadProfiles(nullptr));
    QVERIFY(Profile::getProfiles().isEmpty());
}

// The limit lies between 7 and 8 stored keys. Below it the information run is needed, from 8 on
// the stored values are used.
void TestProfileLoad::storedInformationOrInformationRun_data()
{
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<QByteArray>("icon");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("iconLoaded");
    // An icon is passed here too, but it is the eighth pair and so is not written. That is why
    // none is expected to be loaded.
    QTest::newRow("7 keys: information run") << 7 << pngBytes() << true << false;
    QTest::newRow("8 keys: stored") << 8 << pngBytes() << false << true;
    QTest::newRow("9 keys: stored") << 9 << pngBytes() << false << true;
    // The number of keys decides, not their content: an unreadable icon leaves the plug-in without
    // one but causes no run.
    QTest::newRow("8 keys, icon no PNG") << 8 << QByteArray("no image") << false << false;
}

// Loads a single entry and branches on the source of its data. The run branch also checks that the
// results were written back, to the settings and to an XML file beside the library.
void TestProfileLoad::storedInformationOrInformationRun()
{
    QFETCH(int, keyCount);
    QFETCH(QByteArray, icon);
    QFETCH(bool, run);
    QFETCH(bool, iconLoaded);
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    mInst->config->setValue("Profiles/P/Profilname", "P");
    writeEntry("P", "Scenor03", "PLUGINS/Scenor/libScenor.so", keyCount, icon);
    QVERIFY(Profile::loadProfiles(nullptr));
    // Comes after loadProfiles(), since the plug-ins are loaded into the profiles which that call
    // has set up.
    Profile::loadAllPlugins();
    Profile *profile = Profile::findProfile("P");
    QVERIFY(profile);
    QCOMPARE(profile->getPlugins().size(), 1);
    Plugin *plugin = profile->findPluginByKey("Scenor03");
    QVERIFY(plugin);
    QCOMPARE(mRuns, run ? 1 : 0);
    QCOMPARE(!plugin->getIcon().isNull(), iconLoaded);
    if (run) {
        QCOMPARE(plugin->getName(), QStringLiteral("Run libScenor.so"));
        QCOMPARE(plugin->getVersion(), QStringLiteral("2.0"));
        // The run stored the information: the entry is complete from now on.
        mInst->config->beginGroup("Profiles/P/Plugins/Scenor03");
        const int stored = mInst->config->childKeys().size();
        // The group must be closed before value() is called with a full path below, or the path
        // would be looked up inside the group.
        mInst->config->endGroup();
        // 8 is the count at which the table expects stored data to be used, so a further load
        // could do without the run.
        QVERIFY2(stored >= 8, qPrintable(QString::number(stored)));
        QCOMPARE(mInst->config->value("Profiles/P/Plugins/Scenor03/Name").toString(),
                 QStringLiteral("Run libScenor.so"));
        QVERIFY(QFileInfo::exists(QFileInfo(file).absolutePath() + "/Scenor_PLUGININFO.xml"));
    } else {
        QCOMPARE(plugin->getName(), QStringLiteral("Stored"));
        QCOMPARE(plugin->getInternalName(), QStringLiteral("Scenor03"));
        QCOMPARE(plugin->getInternalVersion(), QStringLiteral("01.00.00.00"));
        QCOMPARE(plugin->getInstanceLabel(), QStringLiteral("Label"));
        QCOMPARE(plugin->getDescription(), QStringLiteral("<b>Stored</b><br>KRT2084: 1.0<br><br>Info"));
    }
}

void TestProfileLoad::updateOrdersFollowTheMsiFlag_data()
{
    QTest::addColumn<bool>("msi");
    QTest::addColumn<QStringList>("profilesWithOrders");
    QTest::newRow("no installer package: every profile") << false << QStringList({"A", "B"});
    QTest::newRow("installer package: the default profile") << true << QStringList({"B"});
}

// Gives the two profiles different plug-ins, so each could have an order of its own, and compares
// the profile ids in the registry. As the whole list is compared, a duplicate order would fail as
// well as a missing one.
void TestProfileLoad::updateOrdersFollowTheMsiFlag()
{
    QFETCH(bool, msi);
    QFETCH(QStringList, profilesWithOrders);
    mInst->installPlugin("Scenor", "libScenor.so");
    mInst->installPlugin("Typhor", "Typhor.so");
    writeEntry("A", "Scenor01", "PLUGINS/Scenor/libScenor.so", 8);
    writeEntry("B", "Typhor01", "PLUGINS/Typhor/Typhor.so", 8);
    // B is made the default because A comes first. A load that simply took the first profile would
    // then fail the installer row.
    mInst->config->setValue("Profiles/B/DefaultProfile", true);
    Marvolt::setMSIUpdateParameter(msi);
    QVERIFY(Profile::loadProfiles(nullptr));
    Profile::loadAllPlugins();
    QStringList ids;
    for (UPDOrder *order : Profile::getUpdateOrders())
        ids << order->properties.value("ProfileId").toString();
    QCOMPARE(ids, profilesWithOrders);
}

// Two entries point to the same library. The registry holds one order for them, and it carries the
// id of the entry loaded later: asking with Scenor01 gives the order whose PluginId is Scenor02.
void TestProfileLoad::entriesSharingAFolderShareOneOrder()
{
    mInst->installPlugin("Scenor", "libScenor.so");
    writeEntry("A", "Scenor01", "PLUGINS/Scenor/libScenor.so", 8);
    writeEntry("A", "Scenor02", "PLUGINS/Scenor/libScenor.so", 8);
    QVERIFY(Profile::loadProfiles(nullptr));
    Profile::loadAllPlugins();
    Profile *profile = Profile::findProfile("A");
    QCOMPARE(Profile::getUpdateOrders().size(), 1);
    UPDOrder *order = Profile::getUpdateOrder(profile->findPluginByKey("Scenor01"));
    QVERIFY(order);
    QCOMPARE(order->properties.value("PluginId").toString(), QStringLiteral("Scenor02"));
}

// The folder goes only if it is private and no other entry uses it. In the last two rows either a
// second entry or the program's own plug-in folder keeps it.
void TestProfileLoad::removePluginFolders_data()
{
    QTest::addColumn<bool>("privateFolder");
    QTest::addColumn<bool>("sameNameBeside");
    QTest::addColumn<bool>("folderRemoved");
    QTest::newRow("private folder") << true << false << true;
    QTest::newRow("private folder, same name beside") << true << true << false;
    QTest::newRow("program's plug-in folder") << false << false << false;
}

void TestProfileLoad::removePluginFolders()
{
    QFETCH(bool, privateFolder);
    QFETCH(bool, sameNameBeside);
    QFETCH(bool, folderRemoved);
    auto *profile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(profile);
    QString file;
    if (privateFolder) {
        file = profile->getProfilePath() + "/Scenor/libScenor.so";
        QDir().mkpath(QFileInfo(file).absolutePath());
        // Plain text will do as the library's content, because the runner from init() supplies the
        // information.
        QVERIFY(Installation::writeFile(file, "library"));
    } else {
        file = mInst->installPlugin("Scenor", "libScenor.so");
    }
    Plugin *plugin = profile->addPlugin(file, false);
    QVERIFY(plugin);
    // Adding the same file again makes a second entry with its own key, which still needs the
    // folder once the first is gone.
    if (sameNameBeside)
        QVERIFY(profile->addPlugin(file, false));
    // The key is copied out first, since the plug-in's pointer is not used any more after the
    // removal.
    const QString key = plugin->getKey();
    QVERIFY(Profile::getUpdateOrder(plugin));
    QVERIFY(profile->removePlugin(key));
    QVERIFY(!profile->findPluginByKey(key));
    QVERIFY(!mInst->config->contains("Profiles/A/Plugins/" + key + "/FilePath"));
    QCOMPARE(QFileInfo::exists(file), !folderRemoved);
    // The update order shares the fate of the folder: it is dropped with it and stays as long as
    // the folder stays.
    QCOMPARE(Profile::getUpdateOrders().isEmpty(), folderRemoved);
}

// Both refusals leave the entry in place. The same removal succeeds after setRunning(false), which
// shows that the running state was the reason for the second refusal.
void TestProfileLoad::removeRefusedForUnknownOrRunning()
{
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    auto *profile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(profile);
    Plugin *plugin = profile->addPlugin(file, false);
    QVERIFY(!profile->removePlugin("Nothing01"));
    plugin->setRunning(true);
    QVERIFY(profile->hasRunningPlugins());
    QVERIFY(profile->isPluginRunning(plugin->getFileDir()));
    QVERIFY(!profile->removePlugin(plugin->getKey()));
    QCOMPARE(profile->getPlugins().size(), 1);
    plugin->setRunning(false);
    QVERIFY(!profile->hasRunningPlugins());
    QVERIFY(profile->removePlugin(plugin->getKey()));
    QVERIFY(profile->getPlugins().isEmpty());
}

// The start centre lists a profile's programs in one order: right after the wizard added them
// (in an order of its own) as after the next start, which reads them from the settings file.
void TestProfileLoad::programsKeepOneOrder()
{
    auto *profile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(profile);
    // The names are deliberately unsorted, so a list kept in the order of adding would be noticed
    // if the reload sorts differently. The test does not fix which order it is, only that both
    // agree.
    for (const QString &name : {QStringLiteral("Typhor"), QStringLiteral("Scenor"), QStringLiteral("Vigilor")})
        QVERIFY(profile->addPlugin(mInst->installPlugin(name, QStringLiteral("lib%1.so").arg(name)), false));
    QStringList added;
    for (Plugin *plugin : profile->getPlugins())
        added << plugin->getKey();
    QCOMPARE(added.size(), 3);
    mInst->config->sync();
    // The next start: the same profile read anew.
    Profile next(QStringLiteral("A"), nullptr);
    // A map of the test's own, filled by loadPlugins(). Its orders belong to the test and are
    // freed at the end.
    QMap<QString, UPDOrder *> orders;
    QVERIFY(next.loadPlugins(orders));
    QStringList loaded;
    for (Plugin *plugin : next.getPlugins())
        loaded << plugin->getKey();
    QCOMPARE(added, loaded);
    qDeleteAll(orders);
}

void TestProfileLoad::deletingTheLastProfileRemovesTheProfilesFolder()
{
    Profile::addProfile(new Profile(QStringLiteral("A"), nullptr));
    Profile::addProfile(new Profile(QStringLiteral("B"), nullptr));
    QVERIFY(Profile::deleteProfile("A"));
    // B still has its place in the folder, so deleting A must leave it standing.
    QVERIFY(QDir(mInst->profilesFolder()).exists());
    QVERIFY(Profile::deleteProfile("B"));
    QVERIFY(!QDir(mInst->profilesFolder()).exists());
}

void TestProfileLoad::profileFolderOutsideIsNotDeleted()
{
    // An id that leads out of the profiles folder never deletes what lies there.
    auto *profile = new Profile(QStringLiteral("../OUTSIDE"), nullptr);
    // The id is joined to the path of the profiles folder, so "../OUTSIDE" leads one level up,
    // beside that folder.
    Profile::addProfile(profile);
    const QString outside = mInst->dir.path() + "/OUTSIDE";
    // The test has not made this folder itself. It exists because setting up the profile created
    // it.
    QVERIFY(QDir(outside).exists());
    QVERIFY(Installation::writeFile(outside + "/keep.txt", "keep"));
    QVERIFY(!Profile::deleteProfile("../OUTSIDE"));
    QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
    QVERIFY(!Profile::findProfile("../OUTSIDE"));
    // The deletion returned false, yet it took the profile out of the registry. The object itself
    // is left and has to be freed here.
    delete profile;
}

// Generates main(), which runs the private slots. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProfileLoad)
#include "tst_profileload.moc"
