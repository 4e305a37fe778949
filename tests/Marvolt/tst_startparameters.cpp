// The start centre's parameters: the command line merged with "parameter_config.xml", canonical
// names, flags, environment variables, the log folder, the global settings file's place, the
// base path and the settings password with its stored form.

#include "startcentretestsupport.h"

#include "passwordhash.h"
#include "zavtranslator.h"

#include <QtTest>

using StartCentreTest::Installation;

// Parameters, global settings and settings password are kept on the Marvolt class, not in an
// object, so init() and cleanup() reset them around every data row. The tests go through read(),
// which runs the real parameter reading and returns the set it stored.
class TestStartParameters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergeWithTheFile_data();
    void mergeWithTheFile();
    void flags_data();
    void flags();
    void brokenFileLeavesTheCommandLine();
    void globalConfigFileAndFolders_data();
    void globalConfigFileAndFolders();
    void credentialsFromTheEnvironmentWin();
    void settingsPassword_data();
    void settingsPassword();

private:
    // The children are placed inside a root element <P>, so a row gives only the parameter
    // elements.
    void writeParameterFile(const QByteArray &children);
    QHash<QString, QVariant> read(const QStringList &arguments, QString *error = nullptr);
    std::unique_ptr<Installation> mInst;
};

void TestStartParameters::init()
{
    mInst = std::make_unique<Installation>();
    Marvolt::setGlobalConfig(nullptr);
    Marvolt::setStartParameters({});
}

void TestStartParameters::cleanup()
{
    Marvolt::setStartParameters({});
    Marvolt::setGlobalConfig(nullptr);
    Marvolt::setSettingsPassword(QString());
    // Called for its effect, with the result dropped: credentialsFromTheEnvironmentWin() expects
    // exactly one warning and would count those left by other tests.
    Marvolt::takeStartupWarnings();
    // A row with a base path moves the translator into the installation's folder, so it is led
    // back before that folder is given up.
    GetZAVTranslator()->setBasePath(QCoreApplication::applicationDirPath());
    mInst.reset();
}

void TestStartParameters::writeParameterFile(const QByteArray &children)
{
    // Null and empty differ: QByteArray() writes no file at all, while an empty but not null value
    // would write "<P></P>".
    if (!children.isNull())
        QVERIFY(Installation::writeFile(mInst->programFolder + "/parameter_config.xml", "<P>" + children + "</P>"));
}

QHash<QString, QVariant> TestStartParameters::read(const QStringList &arguments, QString *error)
{
    QString text;
    // The first element stands for the program's name, as on a real command line; the parameters
    // come after it.
    Marvolt::readStartParameters(QStringList{"Marvolt"} + arguments, text);
    if (error)
        *error = text;
    return Marvolt::getStartParameters();
}

void TestStartParameters::mergeWithTheFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // The bare switch gives true, then the file's false takes the key out. An invalid QVariant as
    // expectation means that the key must be absent, not that it is false.
    QTest::newRow("file false removes") << QStringList{"-MSIUpdate"} << QByteArray("<MSIUpdate>false</MSIUpdate>")
                                        << "MSIUpdate" << QVariant();
    // The attribute reverses the precedence for this one element: the command line's true survives
    // the file's false.
    QTest::newRow("overridable keeps the command line")
        << QStringList{"-MSIUpdate"} << QByteArray("<MSIUpdate overridable=\"true\">false</MSIUpdate>") << "MSIUpdate"
        << QVariant(true);
    // The file's lower-case name meets the same parameter, is stored under the canonical spelling,
    // and its text "true" becomes a bool.
    QTest::newRow("file name in other case wins")
        << QStringList{"-MSIUpdate=0"} << QByteArray("<msiupdate>true</msiupdate>") << "MSIUpdate" << QVariant(true);
    QTest::newRow("file text") << QStringList() << QByteArray("<ConfigPrefix>ABC</ConfigPrefix>") << "ConfigPrefix"
                               << QVariant("ABC");
    QTest::newRow("file false, absent") << QStringList() << QByteArray("<AdminMode>false</AdminMode>") << "AdminMode"
                                        << QVariant();
    // An element without text neither overwrites nor removes what the command line gave.
    QTest::newRow("empty element ignored") << QStringList{"-X=1"} << QByteArray("<X></X>") << "X" << QVariant("1");
    QTest::newRow("canonical case") << QStringList{"-basepath=%1"} << QByteArray() << "BasePath" << QVariant("%1");
    QTest::newRow("environment expanded") << QStringList{"-Note=%ZAVTESTVAR%/x"} << QByteArray() << "Note"
                                          << QVariant("expanded/x");
    QTest::newRow("bare switch") << QStringList{"-Anything"} << QByteArray() << "Anything" << QVariant(true);
    // Unlike the flags in flags_data(), this one is switched on by being named: even "=0" gives
    // true.
    QTest::newRow("debug flag with value") << QStringList{"-DebugKeyboardBufferIncoming=0"} << QByteArray()
                                           << "DebugKeyboardBufferIncoming" << QVariant(true);
    // A log folder from the command line is not kept; the one in the program folder takes its
    // place.
    QTest::newRow("log folder replaced") << QStringList{"-InstanceLogPath=/elsewhere"} << QByteArray()
                                         << "InstanceLogPath" << QVariant("%PROGRAM%/LOGS");
}

void TestStartParameters::mergeWithTheFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    qputenv("ZAVTESTVAR", "expanded");
    const QString base = mInst->dir.path() + "/base";
    for (QString &argument : arguments)
        argument.replace("%1", base);
    writeParameterFile(file);
    const QHash<QString, QVariant> parameters = read(arguments);
    // Only text can hold placeholders. Taking a bool through toString() would turn it into text
    // and change what is compared.
    if (expected.type() == QVariant::String) {
        expected = expected.toString().replace("%1", base).replace("%PROGRAM%", mInst->programFolder);
    }
    QCOMPARE(parameters.value(key), expected);
    // value() gives an invalid QVariant for an absent key too, so only contains() can tell that
    // the key is really gone.
    QCOMPARE(parameters.contains(key), expected.isValid());
    // Holds for every row: whatever was merged, this parameter names the settings file in use.
    QCOMPARE(parameters.value("GlobalConfigFile").toString(), Marvolt::getGlobalConfig()->fileName());
}

void TestStartParameters::flags_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("msi");
    QTest::addColumn<bool>("override");
    QTest::addColumn<bool>("noUpdate");
    QTest::newRow("none") << QStringList() << false << false << false << false;
    // One switch brings another with it: MSI update is on though it was not named, while admin
    // mode stays off.
    QTest::newRow("expert switches msi on") << QStringList{"-ExpertRuvEre"} << false << true << false << false;
    // For these flags "false", "0" and "FALSE" all count as off, so naming the switch is not
    // enough.
    QTest::newRow("false texts") << QStringList{"-AdminMode=false", "-MSIUpdate=0", "-OverrideAutoStart=FALSE"} << false
                                 << false << false << false;
    // "yes", "1" and no value at all count as on, and the names are found in any case.
    QTest::newRow("other case and texts") << QStringList{"-adminmode=yes", "-overrideautostart", "-RestartNoUpdate=1"}
                                          << true << false << true << true;
}

void TestStartParameters::flags()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, admin);
    QFETCH(bool, msi);
    QFETCH(bool, override);
    QFETCH(bool, noUpdate);
    read(arguments);
    QCOMPARE(Marvolt::isAdminMode(), admin);
    QCOMPARE(Marvolt::isMSIUpdate(), msi);
    QCOMPARE(Marvolt::isOverrideAutoStart(), override);
    QCOMPARE(Marvolt::isRestartNoUpdate(), noUpdate);
}

void TestStartParameters::brokenFileLeavesTheCommandLine()
{
    // The text "true" is complete but its closing tag is cut off. AdminMode must still be absent
    // afterwards: nothing is taken from a file that does not parse.
    QVERIFY(Installation::writeFile(mInst->programFolder + "/parameter_config.xml", "<P><AdminMode>true</Admin"));
    QString error;
    const QHash<QString, QVariant> parameters = read({"-Keep=1"}, &error);
    // Stops before the column's number, which depends on how far the parser got.
    QVERIFY(error.startsWith("Error at parsing the parameter_config.xml line(1) column("));
    QCOMPARE(parameters.value("Keep"), QVariant("1"));
    QVERIFY(!parameters.contains("AdminMode"));
}

void TestStartParameters::globalConfigFileAndFolders_data()
{
    // %P stands for the program folder and %B for the base folder; an empty profiles column means
    // that the profiles folder must not move.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QString>("profiles");
    QTest::newRow("program folder") << QStringList() << "%P/CONFIGS/Marvolt_CFG.xml" << "";
    QTest::newRow("prefix") << QStringList{"-ConfigPrefix=ABC"} << "%P/CONFIGS/ABC_Marvolt_CFG.xml" << "";
    // The base path moves both: settings go below RUVERE, the profiles right below the base
    // folder.
    QTest::newRow("base path") << QStringList{"-BasePath=%B"} << "%B/RUVERE/CONFIGS/Marvolt_CFG.xml" << "%B/PROFILES/";
}

void TestStartParameters::globalConfigFileAndFolders()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configFile);
    QFETCH(QString, profiles);
    const QString base = mInst->dir.path() + "/base";
    for (QString &argument : arguments)
        argument.replace("%B", base);
    // Has to be read before the parameters, since reading them may move the folder.
    const QString before = Profile::getProfilesFolder();
    const QHash<QString, QVariant> parameters = read(arguments);
    QCOMPARE(Marvolt::getGlobalConfig()->fileName(),
             configFile.replace("%P", mInst->programFolder).replace("%B", base));
    QCOMPARE(Profile::getProfilesFolder(), profiles.isEmpty() ? before : profiles.replace("%B", base));
    if (!profiles.isEmpty()) {
        // With a base path the log folder ends in a slash; the one in the program folder, checked
        // in mergeWithTheFile_data(), does not.
        QCOMPARE(parameters.value("InstanceLogPath").toString(), base + "/RUVERE/LOGS/");
        QVERIFY(QFileInfo::exists(base + "/RUVERE/LANG/zav_de.xml"));
        QCOMPARE(GetZAVTranslator()->getBasePath(), base + "/RUVERE/");
    }
}

void TestStartParameters::credentialsFromTheEnvironmentWin()
{
    qputenv("ZAV_USERNAME", "envuser");
    const QHash<QString, QVariant> parameters = read({"-UserName=cmd", "-password=secret"});
    QCOMPARE(parameters.value("UserName").toString(), QStringLiteral("envuser"));
    QCOMPARE(parameters.value("Password").toString(), QStringLiteral("secret"));
    // The variable is removed once read, so programs started afterwards do not inherit it.
    QVERIFY(!qEnvironmentVariableIsSet("ZAV_USERNAME"));
    const QStringList warnings = Marvolt::takeStartupWarnings();
    // One warning although two credentials were on the command line: it is about the password. It
    // names the parameter but must not repeat its value.
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains("Password"));
    QVERIFY(!warnings.first().contains("secret"));
}

void TestStartParameters::settingsPassword_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("writtenBack");
    const QString b64 = QString::fromLatin1(QByteArray("fromline").toBase64());
    QTest::newRow("none") << QByteArray() << "" << "" << "" << false;
    // The file's password wins over the parameter, and the old form is replaced in the file by the
    // new one.
    QTest::newRow("old base64 in the file converted") << QByteArray("c2VjcmV0") << b64 << "" << "secret" << true;
    // A password from the parameter is accepted for this run but not written into the file.
    QTest::newRow("parameter when the file holds none") << QByteArray() << b64 << "" << "fromline" << false;
    // A single base64 character carries 6 bits, too few for one byte, so no password results.
    QTest::newRow("parameter of no byte ignored") << QByteArray() << "Q" << "" << "" << false;
    QTest::newRow("environment over the parameter")
        << QByteArray() << b64 << QString::fromLatin1(QByteArray("fromenv").toBase64()) << "fromenv" << false;
}

void TestStartParameters::settingsPassword()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, argument);
    QFETCH(QString, environment);
    QFETCH(QString, accepted);
    QFETCH(bool, writtenBack);
    QDir().mkpath(mInst->programFolder + "/CONFIGS");
    {
        ZAVConfig config(mInst->programFolder + "/CONFIGS/Marvolt_CFG.xml");
        if (!stored.isEmpty())
            config.setValue("General/Appearance/StyleSheet/CfgPw", stored);
        config.sync();
    }
    if (!environment.isEmpty())
        qputenv("ZAV_SETTINGSPASSWORD", environment.toLatin1());
    read(argument.isEmpty() ? QStringList() : QStringList{"-SettingsPassword=" + argument});
    const QString kept = Marvolt::getSettingsPassword();
    // The kept form must not show the password. Every string contains the empty one, so rows
    // without a password look for a character that does not occur instead.
    QVERIFY(!kept.contains(accepted.isEmpty() ? "\x01" : accepted));
    if (accepted.isEmpty()) {
        QVERIFY(kept.isEmpty());
    } else {
        QVERIFY(LogonInternal::verifyPasswordHash(accepted, kept.toLatin1()));
        // The counter-check: a verification that accepted everything would pass the line before
        // but not this one.
        QVERIFY(!LogonInternal::verifyPasswordHash(accepted + "x", kept.toLatin1()));
    }
    const QByteArray inFile = Marvolt::getGlobalConfig()->value("General/Appearance/StyleSheet/CfgPw").toByteArray();
    // Without a password both sides are empty and therefore equal; the second condition keeps that
    // from counting as written back.
    QCOMPARE(inFile == kept.toLatin1() && !kept.isEmpty(), writtenBack);
    // The password must not remain readable among the parameters, which other code can fetch as a
    // whole.
    QVERIFY(!Marvolt::getStartParameters().contains("SettingsPassword"));
}

QTEST_MAIN(TestStartParameters)
#include "tst_startparameters.moc"
