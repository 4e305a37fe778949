// Template profiles against scratch installations: the import with its prefix renames, the kept
// installation id, the plug-in path rewrite and its refusals and failures, the restart that
// follows it in the start-up, and the export (twice into one folder, then imported elsewhere).

#include "startcentretestsupport.h"

#include <QFileDialog>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// A file that cannot be opened reads as a null string, which compares equal to an empty one.
// Comparing the result with non-empty text therefore also proves that the file exists.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the parent folder first, because a new template folder has no RUVERE/CONFIGS yet. The
// values go through a config object of their own, so the global one is not involved.
void writeSettings(const QString &path, const QVariantMap &values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZAVConfig config(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        config.setValue(it.key(), it.value());
    config.sync();
}

// One message box as the handler set in init() saw it. Icon and buttons are not kept, so tests can
// only check title and text.
struct Box
{
    QString title;
    QString text;
};

} // namespace

// Each test builds a template folder and an own settings file inside a scratch installation, names
// the template in the start parameters and then lets a Marvolt window import it. QtTest runs
// init() and cleanup() around each data row, so rows share no files. What the tests compare
// afterwards is the global config, the files on disk and the recorded boxes.
class TestTemplateProfile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void importRenamesAndKeepsTheId_data();
    void importRenamesAndKeepsTheId();
    void pluginPathRewrite_data();
    void pluginPathRewrite();
    void installerUpdateTouchesNothing();
    void refusals_data();
    void refusals();
    void failedCopy();
    void failedRenameKeepsTheOwnSettings();
    void startUpRestartsAfterTheImport();
    void startUpReportsAFailedImport();
    void exportTwiceThenImportElsewhere();

private:
    // A template folder: settings file (name, values), a language file, and per profile its
    // settings files and one plug-in file.
    QString makeTemplate(const QString &settingsName, const QVariantMap &settings,
                         const QHash<QString, QStringList> &profileFiles);
    // The own settings file in CONFIGS below the program folder, made the global one.
    void makeOwnSettings(const QString &prefix, const QVariantMap &values);
    QString ownSettingsPath(const QString &prefix) const;

    std::unique_ptr<Installation> mInst;
    // Owns the settings that makeOwnSettings() registers as the global config by raw pointer, so
    // it must stay alive as long as they are in use. After a successful import the global config
    // is a different object, while after a refused or failed one it must still be this one.
    std::unique_ptr<ZAVConfig> mOwn;
    // Filled by the message handler, which captures this object, and emptied in init(), so it
    // holds the boxes of the current row only.
    QList<Box> mBoxes;
};

void TestTemplateProfile::init()
{
    mInst = std::make_unique<Installation>();
    mBoxes.clear();
    // Answers message boxes in code, since a modal box would otherwise wait for a user. Each one
    // is recorded and answered with Ok.
    Marvolt::setMessageAnswer([this](QMessageBox::Icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
        mBoxes.append({title, text});
        return QMessageBox::Ok;
    });
}

// The handlers are static in Marvolt and outlive a test, while several of them capture local
// variables of the test function by reference. They have to be taken out here before the next row
// runs. exportTwiceThenImportElsewhere() also calls this by hand to change to a second
// installation.
void TestTemplateProfile::cleanup()
{
    Marvolt::setMessageAnswer({});
    Marvolt::setDialogAnswer({});
    Marvolt::setQuitHandler({});
    Marvolt::setRestartProgram(QString());
    Marvolt::setStartParameters({});
    mInst.reset();
    mOwn.reset();
}

// Builds RUVERE/CONFIGS with the settings file, RUVERE/LANG with one language file, and PROFILES
// with a CONFIG and a PLG folder per profile. A profile with an empty file list, such as {"P1",
// {}}, still gets both folders and its PLG/a.so. The returned path is what the tests pass as
// TemplateProfile.
QString TestTemplateProfile::makeTemplate(const QString &settingsName, const QVariantMap &settings,
                                          const QHash<QString, QStringList> &profileFiles)
{
    const QString folder = mInst->dir.path() + QStringLiteral("/template");
    writeSettings(folder + QStringLiteral("/RUVERE/CONFIGS/") + settingsName, settings);
    QDir().mkpath(folder + QStringLiteral("/RUVERE/LANG"));
    Installation::writeFile(folder + QStringLiteral("/RUVERE/LANG/zav_enu.xml"), "<ROOT/>");
    QDir().mkpath(folder + QStringLiteral("/PROFILES"));
    for (auto it = profileFiles.cbegin(); it != profileFiles.cend(); ++it) {
        const QString profile = folder + QStringLiteral("/PROFILES/") + it.key();
        QDir().mkpath(profile + QStringLiteral("/CONFIG"));
        QDir().mkpath(profile + QStringLiteral("/PLG"));
        Installation::writeFile(profile + QStringLiteral("/PLG/a.so"), "plug-in");
        // Each settings file has its own name as content. After a rename the content still tells
        // which template file it came from.
        for (const QString &file : it.value())
            Installation::writeFile(profile + QStringLiteral("/CONFIG/") + file, file.toUtf8());
    }
    return folder;
}

// The underscore belongs to the prefix: an empty prefix gives CONFIGS/Marvolt_CFG.xml, and "XYZ"
// gives CONFIGS/XYZ_Marvolt_CFG.xml.
QString TestTemplateProfile::ownSettingsPath(const QString &prefix) const
{
    return mInst->programFolder + QStringLiteral("/CONFIGS/")
           + (prefix.isEmpty() ? QString() : prefix + QLatin1Char('_')) + QStringLiteral("Marvolt_CFG.xml");
}

// Call this before creating the window and before taking a copy of the file's text. The sync comes
// before the file is read by the tests, which compare its text before and after the import.
// Ownership stays with mOwn; Marvolt only gets the pointer.
void TestTemplateProfile::makeOwnSettings(const QString &prefix, const QVariantMap &values)
{
    QDir().mkpath(mInst->programFolder + QStringLiteral("/CONFIGS"));
    mOwn = std::make_unique<ZAVConfig>(ownSettingsPath(prefix));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        mOwn->setValue(it.key(), it.value());
    mOwn->sync();
    Marvolt::setGlobalConfig(mOwn.get());
}

// The template is the same in each row apart from the name of its main settings file: P1 holds
// ABC_PROFILE_CFG.XML and P2 holds PROFILE_CFG.XML. Each row so covers a prefixed and a plain
// profile file at once. With no own prefix, P1's file loses ABC_ and P2's stays; with XYZ, P1's
// prefix is exchanged and P2's file gains one.
void TestTemplateProfile::importRenamesAndKeepsTheId_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected"); // files of P1/CONFIG, then of P2/CONFIG

    QTest::newRow("a prefixed template file takes the own plain name")
        << "ABC_Marvolt_CFG.xml" << "" << QStringList{"PROFILE_CFG.XML", "|", "PROFILE_CFG.XML"};
    QTest::newRow("an own prefix is given to the files the other way")
        << "Marvolt_CFG.xml" << "XYZ" << QStringList{"XYZ_PROFILE_CFG.XML", "|", "XYZ_PROFILE_CFG.XML"};
    // The odd case of the template name is intended: the file must be recognised regardless of
    // case and still end up as XYZ_Marvolt_CFG.xml, in the spelling of ownSettingsPath().
    QTest::newRow("one prefix replaces another")
        << "abc_marvolt_cfg.XML" << "XYZ" << QStringList{"XYZ_PROFILE_CFG.XML", "|", "XYZ_PROFILE_CFG.XML"};
}

void TestTemplateProfile::importRenamesAndKeepsTheId()
{
    QFETCH(QString, templateName);
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);

    // UUID and Marker exist on both sides with different values, so the checks below can tell
    // whose value won: the marker must come from the template, the id from the workstation.
    const QString folder = makeTemplate(templateName,
                                        {{"General/UUID", "template-uuid"},
                                         {"General/Marker", "from the template"},
                                         {"Profiles/P1/Plugins/A/FilePath", ""},
                                         {"Profiles/P2/Plugins/B/FilePath", ""}},
                                        {{"P1", {"ABC_PROFILE_CFG.XML"}}, {"P2", {"PROFILE_CFG.XML"}}});
    makeOwnSettings(prefix, {{"General/UUID", "own-uuid"}, {"General/Marker", "own"}});
    QHash<QString, QVariant> parameters{{"TemplateProfile", folder}};
    // Without a prefix the parameter is left out altogether rather than passed empty, as on a
    // start that does not name one.
    if (!prefix.isEmpty())
        parameters.insert("ConfigPrefix", prefix);
    Marvolt::setStartParameters(parameters);

    Marvolt window;
    QString error;
    QVERIFY(window.importTemplateProfile(error));
    QCOMPARE(error, QString());

    ZAVConfig *config = Marvolt::getGlobalConfig();
    // The import must replace the global config object and not just refill the old one, yet the
    // new object must use the same file name as before.
    QVERIFY(config != mOwn.get());
    QCOMPARE(config->fileName(), ownSettingsPath(prefix));
    QCOMPARE(config->value("General/Marker").toString(), QStringLiteral("from the template"));
    QCOMPARE(config->value("General/UUID").toString(), QStringLiteral("own-uuid"));
    // Only the own name is left in CONFIGS, no copy under the template's name.
    QCOMPARE(QDir(mInst->programFolder + "/CONFIGS").entryList(QDir::Files),
             QStringList{QFileInfo(ownSettingsPath(prefix)).fileName()});
    QVERIFY(QFileInfo::exists(mInst->programFolder + "/LANG/zav_enu.xml"));
    QVERIFY(QFileInfo::exists(mInst->profilesFolder() + "P1/PLG/a.so"));
    // The "|" entry marks where P1 ends and P2 begins, so a file that landed in the wrong profile
    // makes the lists differ.
    const QStringList files = QDir(mInst->profilesFolder() + "P1/CONFIG").entryList(QDir::Files) + QStringList{"|"}
                              + QDir(mInst->profilesFolder() + "P2/CONFIG").entryList(QDir::Files);
    QCOMPARE(files, expected);
    // The settings file was renamed whole: its content is the template's.
    QCOMPARE(readAll(mInst->profilesFolder() + "P1/CONFIG/" + expected.first()), QStringLiteral("ABC_PROFILE_CFG.XML"));
}

// The part after the last PROFILES is moved below the own profiles folder when it consists of
// profile, folder and file. C:\Old\PROFILES\P1\PLG\a.dll leaves P1/PLG/a.dll, three parts, and is
// moved; C:\Old\PROFILES\P1\a.dll leaves only two and merely gets forward slashes.
void TestTemplateProfile::pluginPathRewrite_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected"); // "<profiles>" stands for the profiles folder

    QTest::newRow("an old Windows path moves below the profiles folder")
        << "C:\\Old\\PROFILES\\P1\\PLG\\a.dll" << "<profiles>P1/PLG/a.dll";
    QTest::newRow("a plug-in file of this build moves alike")
        << "/srv/old/PROFILES/P1/Scenor/Scenor.so" << "<profiles>P1/Scenor/Scenor.so";
    // Cutting at the first PROFILES would leave b/PROFILES/P1/F/x.so, which has five parts.
    // Cutting at the last leaves P1/F/x.so.
    QTest::newRow("the last PROFILES counts") << "/a/PROFILES/b/PROFILES/P1/F/x.so" << "<profiles>P1/F/x.so";
    QTest::newRow("another depth only gets forward slashes")
        << "C:\\Old\\PROFILES\\P1\\a.dll" << "C:/Old/PROFILES/P1/a.dll";
    // The file is there because the import brings it along: makeTemplate() gives P1 a PLG/a.so.
    QTest::newRow("a path that exists stays") << "<profiles>P1/PLG/a.so" << "<profiles>P1/PLG/a.so";
    QTest::newRow("an empty path stays empty") << "" << "";
}

void TestTemplateProfile::pluginPathRewrite()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    const QString profiles = mInst->profilesFolder();
    // The profiles folder is a new scratch path for each row, so the data can only hold a
    // placeholder. The path ends with a slash, which is why the rows continue directly with P1.
    stored.replace("<profiles>", profiles);
    expected.replace("<profiles>", profiles);

    const QString folder = makeTemplate("Marvolt_CFG.xml", {{"Profiles/P1/Plugins/A/FilePath", stored}}, {{"P1", {}}});
    makeOwnSettings(QString(), {});
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    Marvolt window;
    QString error;
    QVERIFY2(window.importTemplateProfile(error), qPrintable(error));
    QCOMPARE(Marvolt::getGlobalConfig()->value("Profiles/P1/Plugins/A/FilePath").toString(), expected);
}

void TestTemplateProfile::installerUpdateTouchesNothing()
{
    // The same path as in the first row of pluginPathRewrite_data(), which an ordinary import
    // would move below the profiles folder.
    const QString old = "C:\\Old\\PROFILES\\P1\\PLG\\a.dll";
    const QString folder = makeTemplate("ABC_Marvolt_CFG.xml",
                                        {{"General/MSIUpdate", true}, {"Profiles/P1/Plugins/A/FilePath", old}},
                                        {{"P1", {"ABC_PROFILE_CFG.XML"}}});
    makeOwnSettings(QString(), {{"General/UUID", "own-uuid"}});
    // Must agree with General/MSIUpdate in the template, otherwise the import is refused with
    // "MSIUpdate Settings are different". With both set the import runs, but plug-in paths and the
    // names of profile files stay as the template has them. Only the installation id is still the
    // workstation's own.
    Marvolt::setMSIUpdateParameter(true);
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    Marvolt window;
    QString error;
    QVERIFY2(window.importTemplateProfile(error), qPrintable(error));
    QCOMPARE(Marvolt::getGlobalConfig()->value("Profiles/P1/Plugins/A/FilePath").toString(), old);
    QCOMPARE(Marvolt::getGlobalConfig()->value("General/UUID").toString(), QStringLiteral("own-uuid"));
    QCOMPARE(QDir(mInst->profilesFolder() + "P1/CONFIG").entryList(QDir::Files), QStringList{"ABC_PROFILE_CFG.XML"});
}

// Refusals come in two kinds. An existing profiles folder or a missing template means there is
// nothing to import, and the error column is empty; an unsuitable template gives an error text.
// The last row shows that a template without General/MSIUpdate counts as one with the value false.
void TestTemplateProfile::refusals_data()
{
    QTest::addColumn<QString>("settingsName"); // empty: no template folder at all
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("installerUpdate");
    QTest::addColumn<bool>("profilesExist");
    QTest::addColumn<QString>("error");

    QTest::newRow("a workstation with profiles imports nothing")
        << "Marvolt_CFG.xml" << QVariantMap{} << false << true << "";
    QTest::newRow("a missing template folder imports nothing") << "" << QVariantMap{} << false << false << "";
    QTest::newRow("a template without settings file is refused")
        << "Other_CFG.xml" << QVariantMap{} << false << false << "Profile contains no Vodeveverer config (Marvolt_CFG.XML)";
    QTest::newRow("a template for installer updates is refused on a plain workstation")
        << "Marvolt_CFG.xml" << QVariantMap{{"General/MSIUpdate", true}} << false << false
        << "MSIUpdate Settings are different";
    QTest::newRow("a plain template is refused where installers update")
        << "Marvolt_CFG.xml" << QVariantMap{{"General/MSIUpdate", false}} << true << false
        << "MSIUpdate Settings are different";
    QTest::newRow("a template without the key is refused where installers update")
        << "Marvolt_CFG.xml" << QVariantMap{{"General/Other", 1}} << true << false << "MSIUpdate Settings are different";
}

void TestTemplateProfile::refusals()
{
    QFETCH(QString, settingsName);
    QFETCH(QVariantMap, settings);
    QFETCH(bool, installerUpdate);
    QFETCH(bool, profilesExist);
    QFETCH(QString, error);

    // Never created, so it stands for a template folder that does not exist.
    QString folder = mInst->dir.path() + QStringLiteral("/nowhere");
    if (!settingsName.isEmpty())
        folder = makeTemplate(settingsName, settings, {{"P1", {"PROFILE_CFG.XML"}}});
    makeOwnSettings(QString(), {{"General/Marker", "own"}});
    const QString ownText = readAll(ownSettingsPath(QString()));
    if (profilesExist)
        QDir().mkpath(mInst->profilesFolder());
    Marvolt::setMSIUpdateParameter(installerUpdate);
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    Marvolt window;
    // A start value that the import would not produce. It tells an error string that was left
    // alone from one that was set to empty, which a blank start value could not.
    QString text = QStringLiteral("untouched");
    QVERIFY(!window.importTemplateProfile(text));
    QCOMPARE(text, error.isEmpty() ? QStringLiteral("untouched") : error);
    QCOMPARE(Marvolt::getGlobalConfig(), mOwn.get());
    QCOMPARE(readAll(ownSettingsPath(QString())), ownText);
    // Checks both directions: a refusal must not create the profiles folder, nor remove one that
    // was there before.
    QCOMPARE(QFileInfo::exists(mInst->profilesFolder()), profilesExist);
    // The language file comes only from the template, so its presence would mean that copying had
    // begun before the refusal.
    QVERIFY(!QFileInfo::exists(mInst->programFolder + "/LANG/zav_enu.xml"));
}

// An error in the middle of the copying must leave the workstation as it was: the own settings
// file unchanged in its text, the same global config object, and no profiles folder.
void TestTemplateProfile::failedCopy()
{
    const QString folder = makeTemplate("Marvolt_CFG.xml", {{"General/Marker", "template"}}, {{"P1", {"PROFILE_CFG.XML"}}});
    makeOwnSettings(QString(), {{"General/Marker", "own"}});
    const QString ownText = readAll(ownSettingsPath(QString()));
    // A folder where the template has a file: that file cannot be copied.
    QDir().mkpath(mInst->programFolder + "/LANG/zav_enu.xml/inside");
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    Marvolt window;
    QString error;
    QVERIFY(!window.importTemplateProfile(error));
    QCOMPARE(error, QStringLiteral("Error at copy the RUVERE and PROFILE directories"));
    QCOMPARE(readAll(ownSettingsPath(QString())), ownText);
    QCOMPARE(Marvolt::getGlobalConfig(), mOwn.get());
    // No half profiles folder stops the next start's import.
    QVERIFY(!QFileInfo::exists(mInst->profilesFolder()));
}

// The template's settings file is staged as the own file name plus ".import" before it takes the
// own file's place. Blocking that name makes the rename fail after the directories were copied.
// The template is prefixed with ABC so that a left-over copy in CONFIGS could be told from the own
// file.
void TestTemplateProfile::failedRenameKeepsTheOwnSettings()
{
    const QString folder = makeTemplate("ABC_Marvolt_CFG.xml", {{"General/Marker", "template"}},
                                        {{"P1", {"PROFILE_CFG.XML"}}});
    makeOwnSettings(QString(), {{"General/Marker", "own"}, {"General/UUID", "own-uuid"}});
    const QString ownText = readAll(ownSettingsPath(QString()));
    // Where the template's file would be staged lies a folder that is not empty.
    QDir().mkpath(ownSettingsPath(QString()) + ".import/inside");
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    Marvolt window;
    QString error;
    QVERIFY(!window.importTemplateProfile(error));
    QCOMPARE(error, QStringLiteral("Error on renaming the VodevEverer-Config"));
    QCOMPARE(readAll(ownSettingsPath(QString())), ownText);
    QCOMPARE(Marvolt::getGlobalConfig(), mOwn.get());
    // The config object in memory must be intact too, not just its file, because the start centre
    // goes on using it.
    QCOMPARE(mOwn->value("General/Marker").toString(), QStringLiteral("own"));
    QVERIFY(!QFileInfo::exists(mInst->programFolder + "/CONFIGS/ABC_Marvolt_CFG.xml"));
    QVERIFY(!QFileInfo::exists(mInst->profilesFolder()));
}

void TestTemplateProfile::startUpRestartsAfterTheImport()
{
    const QString folder = makeTemplate("Marvolt_CFG.xml", {{"General/Marker", "template"}}, {{"P1", {}}});
    makeOwnSettings(QString(), {});
    const QString argumentsFile = mInst->dir.path() + "/restart-arguments";
    const QString program = mInst->dir.path() + "/restart.sh";
    // The script stands in for the restarted program and logs its arguments. It writes to a
    // ".part" file and renames that at the end, so the awaited file appears only when it is
    // complete and the test cannot read half of it.
    QVERIFY(Installation::writeFile(program, "#!/bin/sh\necho \"$@\" > \"" + argumentsFile.toUtf8() + ".part\"\nmv \""
                                                 + argumentsFile.toUtf8() + ".part\" \"" + argumentsFile.toUtf8() + "\"\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Marvolt::setRestartProgram(program);
    Marvolt::setStartParameters({{"TemplateProfile", folder}});
    QList<int> codes;
    // Records the exit code instead of ending the test program, which the real quit would do.
    Marvolt::setQuitHandler([&codes](int code) { codes << code; });

    Marvolt window;
    window.triggerUpdateAndInitProfiles();
    ZAV_TRY_COMPARE(codes, QList<int>{0});
    QVERIFY(window.isHidden());
    // The restarted program is a process of its own and may write its file later than the quit is
    // reported, so the test has to wait for it.
    ZAV_TRY_VERIFY(QFileInfo::exists(argumentsFile));
    const QString arguments = readAll(argumentsFile);
    QVERIFY2(arguments.startsWith("-RestartCleanup"), qPrintable(arguments));
    // This flag would make the next start skip its update run. After an import that run is still
    // wanted.
    QVERIFY2(!arguments.contains("-RestartNoUpdate"), qPrintable(arguments));
    QVERIFY(mBoxes.isEmpty());
}

void TestTemplateProfile::startUpReportsAFailedImport()
{
    // A settings file under another name makes the import fail with an error text, not silently,
    // and that is what brings up the box.
    const QString folder = makeTemplate("Other_CFG.xml", {}, {{"P1", {}}});
    makeOwnSettings(QString(), {});
    Marvolt::setStartParameters({{"TemplateProfile", folder}, {"OverrideAutoStart", true}});
    QList<int> codes;
    Marvolt::setQuitHandler([&codes](int code) { codes << code; });
    Marvolt window;
    window.triggerUpdateAndInitProfiles();
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.at(0).title, QStringLiteral("PGM3551"));
    QCOMPARE(mBoxes.at(0).text, QStringLiteral("PGM4411\nPGM4410"));
    // The start goes on as usual: the window shows.
    QVERIFY(window.isVisible());
    // Gives a quit that was only queued the chance to run. Without this the empty list would prove
    // little.
    QCoreApplication::processEvents();
    QVERIFY(codes.isEmpty());
}

void TestTemplateProfile::exportTwiceThenImportElsewhere()
{
    makeOwnSettings(QString(), {{"General/Marker", "exported"}, {"Profiles/P1/Plugins/A/FilePath", ""}});
    QDir().mkpath(mInst->profilesFolder() + "P1/CONFIG");
    Installation::writeFile(mInst->profilesFolder() + "P1/CONFIG/PROFILE_CFG.XML", "first");
    // The export folder outlives this installation: a second one imports it.
    QTemporaryDir exportDir;
    const QString target = exportDir.path();
    QString title;
    // Answers the export's folder dialog with the target; a dialog of another kind is rejected.
    // The int casts give both returns the same type, which the lambda needs to deduce its return
    // type.
    Marvolt::setDialogAnswer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        title = files->windowTitle();
        files->selectFile(target);
        return int(QDialog::Accepted);
    });
    Marvolt window;
    window.slotExportTemplateProfile();
    QCOMPARE(title, QStringLiteral("PGM2944"));
    QCOMPARE(readAll(target + "/PROFILES/P1/CONFIG/PROFILE_CFG.XML"), QStringLiteral("first"));
    QVERIFY(QFileInfo::exists(target + "/RUVERE/CONFIGS/Marvolt_CFG.xml"));
    QVERIFY(QFileInfo::exists(target + "/RUVERE/LANG/zav_de.xml"));

    // The second export copies the profiles again and stops at the existing RUVERE folder.
    Installation::writeFile(mInst->profilesFolder() + "P1/CONFIG/PROFILE_CFG.XML", "second");
    // Settings and profile file are both changed before the second export, so the checks can tell
    // the two halves apart: the profile file reads "second", while the exported marker keeps its
    // first value.
    mOwn->setValue("General/Marker", "changed");
    mOwn->sync();
    window.slotExportTemplateProfile();
    QCOMPARE(readAll(target + "/PROFILES/P1/CONFIG/PROFILE_CFG.XML"), QStringLiteral("second"));
    QCOMPARE(ZAVConfig(target + "/RUVERE/CONFIGS/Marvolt_CFG.xml").value("General/Marker").toString(),
             QStringLiteral("exported"));

    // What the export wrote, a fresh workstation imports.
    cleanup();
    // From here mInst is a new, empty installation, and what the first one held is gone. Only the
    // export folder remains, as it belongs to this function.
    init();
    makeOwnSettings(QString(), {{"General/UUID", "fresh-uuid"}});
    // The prefix differs from the exporting side, which had none, so PROFILE_CFG.XML has to arrive
    // as NEW_PROFILE_CFG.XML.
    Marvolt::setStartParameters({{"TemplateProfile", target}, {"ConfigPrefix", "NEW"}});
    Marvolt fresh;
    QString error;
    QVERIFY2(fresh.importTemplateProfile(error), qPrintable(error));
    QCOMPARE(Marvolt::getGlobalConfig()->value("General/Marker").toString(), QStringLiteral("exported"));
    QCOMPARE(Marvolt::getGlobalConfig()->value("General/UUID").toString(), QStringLiteral("fresh-uuid"));
    QCOMPARE(readAll(mInst->profilesFolder() + "P1/CONFIG/NEW_PROFILE_CFG.XML"), QStringLiteral("second"));
}

QTEST_MAIN(TestTemplateProfile)
#include "tst_templateprofile.moc"
