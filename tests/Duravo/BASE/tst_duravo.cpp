// Paths, parameters, key/value lists, settings factories and session bases of Duravo.

#include "comchannel.h"
#include "commultiserver.h"
#include "duravo.h"
#include "hlpsleep.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Exercises the helper functions reached through GetDuravo() against temporary folders, prepared
// environment variables and substituted network sources, so that results don't depend on the
// machine's own files or addresses. Slots ending in _data fill a table, and the slot of the same
// name without the ending runs once for each row. Some tests change state of the whole process,
// namely the layout direction, the working folder, the address sources and the operator's
// switches, and have to put it back for the tests after them. The metatype declaration lets lists
// of QHostAddress travel through the table columns.
Q_DECLARE_METATYPE(QHostAddress)

using StringPairs = QList<QPair<QString, QString>>;
using AddressList = QList<QHostAddress>;

// Qt Test calls the private slots in the order they are declared, with cleanup() after each row. A
// new test that replaces process-wide state needs its reset there or a guard of its own.
class TestDuravo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void singletonIsShared();

    void checkPathOrder();
    void checkPathFallsBackToResource();
    void checkImagePathPrefersRtlVariant();

    void resolveEnvironmentVariables_data();
    void resolveEnvironmentVariables();
    void addEnvironmentPath_data();
    void addEnvironmentPath();

    void extractParameterValue_data();
    void extractParameterValue();
    void extractParameterSwitch();
    void extractParameterIntoHash();
    void extractAllParameter();

    void convertToHash_data();
    void convertToHash();
    void duplicateKeys();
    void convertToListKeepsPlaces();
    void convertToPairList_data();
    void convertToPairList();
    void convertHashToString();

    void instanceConfigFileName_data();
    void instanceConfigFileName();
    void instanceConfigGroup();
    void globalConfig();
    void operatorSettings_data();
    void operatorSettings();

    void localAddressSkipsLoopback_data();
    void localAddressSkipsLoopback();
    void lookupHostName_data();
    void lookupHostName();
    void sessionBaseFromAddress_data();
    void sessionBaseFromAddress();
    void sessionBaseModes_data();
    void sessionBaseModes();

    void currentUserName();
    void sleep();
};

// Runs after failed tests as well, which is why the resets stand here and not at the end of the
// tests: a failing QCOMPARE returns from its function at once. The empty functions take away the
// sources that the address tests install.
void TestDuravo::cleanup()
{
    Duravo::setLocalAddressSource({});
    Duravo::setHostLookupSource({});
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void TestDuravo::singletonIsShared()
{
    QVERIFY(GetDuravo());
    QCOMPARE(GetDuravo(), Duravo::getInstance());
}

void TestDuravo::checkPathOrder()
{
    // Two separate folders make the origin of a result visible in its path. SUB/both.txt exists in
    // both, so it shows which folder is searched.
    QTemporaryDir base;
    QTemporaryDir work;
    QVERIFY(base.isValid() && work.isValid());
    QVERIFY(ZavTest::writeFile(base.filePath("SUB/inbase.txt"), "b"));
    QVERIFY(ZavTest::writeFile(work.filePath("SUB/inwork.txt"), "w"));
    QVERIFY(ZavTest::writeFile(work.filePath("SUB/both.txt"), "w"));
    QVERIFY(ZavTest::writeFile(base.filePath("SUB/both.txt"), "b"));
    QVERIFY(ZavTest::writeFile(work.filePath("direct.txt"), "d"));
    QVERIFY(ZavTest::writeFile(work.filePath("LANG/zav_ENU.xml"), "l"));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    Duravo *duravo = GetDuravo();
    // Read back from the system and not taken from work.path(), since the two may differ in
    // spelling when the temporary folder lies behind a symbolic link.
    const QString workDir = QDir::currentPath();

    // A name that exists as given wins, relative to the working folder or absolute.
    QCOMPARE(duravo->checkPath("direct.txt", "SUB", base.path()), workDir + "/direct.txt");
    // The result is also cleaned: SUB/../direct.txt comes back as direct.txt.
    QCOMPARE(duravo->checkPath(workDir + "/SUB/../direct.txt", "SUB", base.path()), workDir + "/direct.txt");
    // With a base folder only that folder is searched, not the working folder.
    QCOMPARE(duravo->checkPath("both.txt", "SUB", base.path()), QDir(base.path()).absolutePath() + "/SUB/both.txt");
    // The file does exist under the working folder, so a null result proves that a given base
    // folder rules that folder out.
    QVERIFY(duravo->checkPath("inwork.txt", "SUB", base.path()).isNull());
    // Without one the working folder is.
    QCOMPARE(duravo->checkPath("inwork.txt", "SUB", QString()), workDir + "/SUB/inwork.txt");
    QCOMPARE(duravo->checkLanguagePath("zav_ENU.xml", QString()), workDir + "/LANG/zav_ENU.xml");
    QVERIFY(duravo->checkPath("missing.txt", "SUB", base.path()).isNull());

    // The working folder is left before the temporary folder is deleted at the end of the scope,
    // as some systems refuse to remove a folder that is in use.
    QVERIFY(QDir::setCurrent(previous));
}

void TestDuravo::checkPathFallsBackToResource()
{
    // The path starting with :/ belongs to Qt's resource system, so the test program must carry
    // TESTSUB/only_in_resource.txt as a resource and the working folder must not hold such a file.
    QCOMPARE(GetDuravo()->checkPath("only_in_resource.txt", "TESTSUB", QString()),
             QStringLiteral(":/TESTSUB/only_in_resource.txt"));
}

void TestDuravo::checkImagePathPrefersRtlVariant()
{
    QTemporaryDir base;
    QVERIFY(ZavTest::writeFile(base.filePath("IMAGES/arrow.png"), "x"));
    QVERIFY(ZavTest::writeFile(base.filePath("IMAGES/arrow_RTL.png"), "x"));
    QVERIFY(ZavTest::writeFile(base.filePath("IMAGES/plain.png"), "x"));
    const QString images = QDir(base.path()).absolutePath() + "/IMAGES/";
    Duravo *duravo = GetDuravo();

    // The variant already exists at this point, so the plain name shows that the layout direction
    // makes the choice and not the mere presence of arrow_RTL.png.
    QCOMPARE(duravo->checkImagePath("arrow.png", base.path()), images + "arrow.png");
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The _RTL mark goes between base name and extension, and the caller goes on asking for
    // arrow.png.
    QCOMPARE(duravo->checkImagePath("arrow.png", base.path()), images + "arrow_RTL.png");
    // Without a variant the plain image is used in right-to-left layout too.
    QCOMPARE(duravo->checkImagePath("plain.png", base.path()), images + "plain.png");
}

void TestDuravo::resolveEnvironmentVariables_data()
{
    qputenv("ZAVTST1", "one");
    // The value contains its own reference. Scanning replaced text again would never come to an
    // end here.
    qputenv("ZAVTSTSELF", "x%ZAVTSTSELF%");
    qputenv("ZAVTST_U", "under");
    qunsetenv("ZAVTSTUNSET");
    // On Windows an empty value removes the variable, on Unix it stays set but empty. The row that
    // uses it expects the same text in both cases.
    qputenv("ZAVTSTEMPTY", "");

    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // A single percent sign has no partner and is ordinary text.
    QTest::newRow("a text without references stays as it is") << "C:/plain/50%" << "C:/plain/50%";
    QTest::newRow("a reference is replaced by the variable") << "a%ZAVTST1%b" << "aoneb";
    QTest::newRow("the same reference twice is replaced twice") << "%ZAVTST1%/%ZAVTST1%" << "one/one";
    QTest::newRow("an unset variable disappears") << "a%ZAVTSTUNSET%b" << "ab";
    QTest::newRow("a name with an underscore is left alone") << "%ZAVTST_U%" << "%ZAVTST_U%";
    // The first reference leaves nothing behind, so the second now begins at the very place where
    // the first began. A scan that moved on by a character after each replacement would miss it.
    QTest::newRow("a reference behind an empty value still expands") << "%ZAVTSTEMPTY%%ZAVTST1%" << "one";
    QTest::newRow("a value that refers to itself is not expanded again") << "%ZAVTSTSELF%" << "x%ZAVTSTSELF%";
    // The variable is expected to be unset, so the empty result means that the name was
    // recognised; a name that did not match would have stayed in the text, as the one with an
    // underscore does.
    QTest::newRow("lower case letters and digits are names too") << "%zavtst9%" << "";
}

void TestDuravo::resolveEnvironmentVariables()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetDuravo()->resolveEnvironmentVariables(text), expected);
}

void TestDuravo::addEnvironmentPath_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("prepend");
    QTest::addColumn<QStringList>("expected");

    const QStringList env{"HOME=/home/u", "PATH=/usr/bin:/bin", "LANG=C"};
    QTest::newRow("prepending puts the folder first")
        << env << "/opt/zav" << true << QStringList{"HOME=/home/u", "PATH=/opt/zav:/usr/bin:/bin", "LANG=C"};
    QTest::newRow("appending puts the folder last")
        << env << "/opt/zav" << false << QStringList{"HOME=/home/u", "PATH=/usr/bin:/bin:/opt/zav", "LANG=C"};
    // Presence counts before position: /bin stays last although prepending is asked for.
    QTest::newRow("a folder already in the path changes nothing") << env << "/bin" << true << env;
    // Folders have to be compared as whole entries. A plain text search would find /opt/zav inside
    // /opt/zavx and add nothing.
    QTest::newRow("a folder that is only a prefix of another is added")
        << QStringList{"PATH=/opt/zavx"} << "/opt/zav" << true << QStringList{"PATH=/opt/zav:/opt/zavx"};
    QTest::newRow("an empty path gets the folder without separator")
        << QStringList{"PATH="} << "/opt/zav" << false << QStringList{"PATH=/opt/zav"};
    // The list comes back unchanged, so no new PATH entry is created when none is there.
    QTest::newRow("another variable named path in small letters is not touched")
        << QStringList{"path=/x"} << "/opt/zav" << true << QStringList{"path=/x"};
    QTest::newRow("a trailing slash does not hide a folder already present")
        << QStringList{"PATH=/opt/zav"} << "/opt/zav/" << true << QStringList{"PATH=/opt/zav"};
}

void TestDuravo::addEnvironmentPath()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, path);
    QFETCH(bool, prepend);
    QFETCH(QStringList, expected);
    // The list is changed in place, hence the comparison of the fetched variable itself.
    GetDuravo()->addEnvironmentPath(environment, path, prepend);
    QCOMPARE(environment, expected);
}

void TestDuravo::extractParameterValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the key is found without regard to case") << "logLevel" << QStringList{"prog", "-LOGLEVEL=4"} << "4";
    // The 4 follows the key directly, so this is neither the key with a value nor a match by
    // prefix.
    QTest::newRow("a switch without equals sign leaves the value")
        << "logLevel" << QStringList{"-logLevel4"} << "preset";
    QTest::newRow("an absent key leaves the value") << "logLevel" << QStringList{"-other=1"} << "preset";
    QTest::newRow("one pair of double quotes is removed")
        << "instancekey" << QStringList{"-InstanceKey=\"my key\""} << "my key";
    // The order matters here in the opposite way to extractAllParameter(), where the last of two
    // equal keys wins.
    QTest::newRow("the first of two arguments wins") << "A" << QStringList{"-a=1", "-A=2"} << "1";
    QTest::newRow("a value may hold further equals signs") << "Url" << QStringList{"-Url=x=y"} << "x=y";
    // The preset is overwritten with an empty text, which keeps "given but empty" apart from "not
    // given".
    QTest::newRow("an empty value is a value") << "Key" << QStringList{"-Key="} << "";
}

void TestDuravo::extractParameterValue()
{
    QFETCH(QString, key);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QStringList before = arguments;
    // The preset stands for the caller's default: a row that expects "preset" proves that the
    // function did not write to the value at all.
    QString value = QStringLiteral("preset");
    GetDuravo()->extractParameter(key, arguments, value);
    QCOMPARE(value, expected);
    // Reading a parameter must not consume it, since the same argument list can be searched for
    // several keys in turn.
    QCOMPARE(arguments, before);
}

void TestDuravo::extractParameterSwitch()
{
    Duravo *duravo = GetDuravo();
    QStringList arguments{"prog", "-UseSSL"};
    bool found = false;
    duravo->extractParameter(QStringLiteral("usessl"), arguments, found);
    QVERIFY(found);

    // A value behind the switch does not hide it: for the bool form the key being there is enough
    // in this case.
    arguments = QStringList{"-UseSSL=1"};
    found = false;
    duravo->extractParameter(QStringLiteral("UseSSL"), arguments, found);
    QVERIFY(found);

    // Absent: the caller's preset stays, whichever it is.
    arguments = QStringList{"-other"};
    // Both presets are tried, because a function that wrote false for an absent switch would pass
    // with the second one alone.
    found = true;
    duravo->extractParameter(QStringLiteral("UseSSL"), arguments, found);
    QVERIFY(found);
    found = false;
    duravo->extractParameter(QStringLiteral("UseSSL"), arguments, found);
    QVERIFY(!found);
}

void TestDuravo::extractParameterIntoHash()
{
    QStringList arguments{"-PLUGINNAME=\"Scenor\""};
    QHash<QString, QVariant> parameters{{"keep", 1}};
    // The entry is stored under the spelling the caller asked for, PluginName, and not under the
    // PLUGINNAME of the argument. The quotes are removed as in the text form.
    GetDuravo()->extractParameter(QStringLiteral("PluginName"), arguments, parameters);
    GetDuravo()->extractParameter(QStringLiteral("Missing"), arguments, parameters);
    // The earlier entry plus PluginName make two; an absent key must not leave an empty entry
    // behind, or later code could not tell it from a given one.
    QCOMPARE(parameters.size(), 2);
    QCOMPARE(parameters.value("PluginName"), QVariant(QStringLiteral("Scenor")));
    QCOMPARE(parameters.value("PluginName").userType(), int(QMetaType::QString));
}

void TestDuravo::extractAllParameter()
{
    // Seven arguments give six entries, since -A occurs twice and the later value 2 replaces 1.
    // One leading dash is removed, so --C is stored as -C, and a text without dash such as
    // prog.exe becomes a key of its own. The value starts behind the first equals sign.
    QStringList arguments{"prog.exe", "-A=1", "-B", "--C=x=y", "-A=2", "-Q=\"q\"", "-E="};
    QHash<QString, QVariant> parameters;
    GetDuravo()->extractAllParameter(arguments, parameters);

    QCOMPARE(parameters.size(), 6);
    QCOMPARE(parameters.value("prog.exe"), QVariant(true));
    QCOMPARE(parameters.value("A"), QVariant(QStringLiteral("2")));
    QCOMPARE(parameters.value("B"), QVariant(true));
    QCOMPARE(parameters.value("-C"), QVariant(QStringLiteral("x=y")));
    // The quotes stay here, unlike in extractParameter(), so a caller that switches between the
    // two has to deal with them.
    QCOMPARE(parameters.value("Q"), QVariant(QStringLiteral("\"q\"")));
    QCOMPARE(parameters.value("E"), QVariant(QString()));
    // The type is checked because -E= must give an empty text and not the bool that a bare switch
    // such as -B gets.
    QCOMPARE(parameters.value("E").userType(), int(QMetaType::QString));
}

void TestDuravo::convertToHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("an empty text gives nothing") << "" << QStringList() << QStringList();
    QTest::newRow("a separator alone gives nothing") << "#SEP#" << QStringList() << QStringList();
    QTest::newRow("a text without assignment gives nothing") << "abc" << QStringList() << QStringList();
    QTest::newRow("two items") << "A#=#1#SEP#B#=#2" << QStringList{"A", "B"} << QStringList{"1", "2"};
    QTest::newRow("an empty part between separators is skipped")
        << "A#=#1#SEP##SEP#B#=#2" << QStringList{"A", "B"} << QStringList{"1", "2"};
    QTest::newRow("the separator in small letters separates too")
        << "A#=#1#sep#B#=#2" << QStringList{"A", "B"} << QStringList{"1", "2"};
    // Splitting at #=# gives the three pieces A, 1 and 2 where exactly two are wanted, so the
    // whole part is passed over and B is still read.
    QTest::newRow("a part with two assignments is no item") << "A#=#1#=#2#SEP#B#=#2" << QStringList{"B"}
                                                             << QStringList{"2"};
    QTest::newRow("an assignment alone is the empty key with the empty value")
        << "#=#" << QStringList{""} << QStringList{""};
    // The text reads as K, #=#, an empty value and #SEP#. Each marker has its own number signs, so
    // the two in the middle belong to different markers.
    QTest::newRow("a closing separator is harmless") << "K#=##SEP#" << QStringList{"K"} << QStringList{""};
}

void TestDuravo::convertToHash()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QHash<QString, QString> expected;
    QHash<QString, QVariant> expectedVariant;
    for (int i = 0; i < keys.size(); ++i) {
        expected.insert(keys.at(i), values.at(i));
        expectedVariant.insert(keys.at(i), values.at(i));
    }
    QCOMPARE(GetDuravo()->convertToHash(text), expected);
    QCOMPARE(GetDuravo()->convertToVariantHash(text), expectedVariant);
    // The sizes can be compared because no row of the table repeats a key. Repeated keys, where
    // the results differ, have their own test in duplicateKeys().
    QCOMPARE(GetDuravo()->convertToMultiHash(text).size(), keys.size());
}

void TestDuravo::duplicateKeys()
{
    const QString text = QStringLiteral("A#=#1#SEP#A#=#2");
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    QCOMPARE(GetDuravo()->convertToHash(text), (QHash<QString, QString>{{"A", "2"}}));
    QStringList all = GetDuravo()->convertToMultiHash(text).values("A");
    // Sorted because the order in which a multi-hash returns the values of one key is not what is
    // tested here.
    all.sort();
    QCOMPARE(all, (QStringList{"1", "2"}));
}

void TestDuravo::convertToListKeepsPlaces()
{
    // A part that is no item becomes a pair of empty texts instead of being skipped as in
    // convertToHash(), so the index in the result still matches the place in the text.
    QCOMPARE(GetDuravo()->convertToList("A#=#1#SEP#junk#SEP#B#=#2"),
             (StringPairs{{"A", "1"}, {"", ""}, {"B", "2"}}));
    QCOMPARE(GetDuravo()->convertToList("B#=#2#SEP#A#=#1"), (StringPairs{{"B", "2"}, {"A", "1"}}));
}

void TestDuravo::convertToPairList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<StringPairs>("expected");
    QTest::newRow("items are read two by two")
        << "x#SEP#y#SEP#u#SEP#v#SEP#" << StringPairs{{"x", "y"}, {"u", "v"}};
    QTest::newRow("an empty text gives no pair") << "" << StringPairs();
    QTest::newRow("empty items keep their place") << "#SEP#y#SEP#" << StringPairs{{"", "y"}};
    // The closed items are x, y and u; u has no partner and goes.
    QTest::newRow("an unpaired last item is dropped") << "x#SEP#y#SEP#u#SEP#" << StringPairs{{"x", "y"}};
    // A separator ends an item here rather than standing between two. Only x is closed, y is not
    // counted, and one item makes no pair.
    QTest::newRow("an item not closed by a separator is dropped") << "x#SEP#y" << StringPairs();
    // The small #sep# stays part of the first item, so the two closed items are x#sep#y and z.
    // convertToHash() would have separated there.
    QTest::newRow("the separator is case-sensitive here") << "x#sep#y#SEP#z#SEP#" << StringPairs{{"x#sep#y", "z"}};
}

void TestDuravo::convertToPairList()
{
    QFETCH(QString, text);
    // The alias is needed as well as handy: written out, the type holds a comma that the macro
    // would take for the end of its first argument.
    QFETCH(StringPairs, expected);
    QCOMPARE(GetDuravo()->convertToPairList(text), expected);
}

void TestDuravo::convertHashToString()
{
    Duravo *duravo = GetDuravo();
    QCOMPARE(duravo->convertHashToString({}), QString());
    QCOMPARE(duravo->convertHashToString({{"A", "1"}}), QStringLiteral("A#=#1"));

    // Holds an empty value, an empty key and a value with a blank, the entries most easily lost on
    // the way to text and back.
    const QHash<QString, QString> hash{{"A", "1"}, {"B", ""}, {"", "x"}, {"C", "a b"}};
    const QString text = duravo->convertHashToString(hash);
    QVERIFY(!text.startsWith("#SEP#") && !text.endsWith("#SEP#"));
    // A hash has no fixed order, so the text can't be compared as a whole. Four entries need three
    // separators, and reading the text back proves the contents.
    QCOMPARE(text.count("#SEP#"), 3);
    QCOMPARE(duravo->convertToHash(text), hash);
}

void TestDuravo::instanceConfigFileName_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("prefix and plug-in name") << "P1" << "Trafolen" << "" << "P1_Trafolen_CFG.xml";
    QTest::newRow("plug-in name alone") << "" << "Trafolen" << "" << "Trafolen_CFG.xml";
    // The prefix is still put in front of an explicit name, giving P1_own.xml and not own.xml.
    QTest::newRow("an explicit file name wins over the plug-in name") << "P1" << "Trafolen" << "own.xml"
                                                                      << "P1_own.xml";
    QTest::newRow("neither file nor plug-in name gives the library default") << "" << "" << "" << "DURAVO_CFG.xml";
    QTest::newRow("the library default stands behind the prefix") << "P2" << "" << "" << "P2_DURAVO_CFG.xml";
}

void TestDuravo::instanceConfigFileName()
{
    QFETCH(QString, prefix);
    QFETCH(QString, plugin);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    // The other keys are inserted below only when the row has a text for them, so the empty
    // columns test an absent key and not an empty value.
    QHash<QString, QVariant> parameters{{"InstanceConfigPath", folder.path()}};
    if (!prefix.isEmpty())
        parameters.insert("ConfigPrefix", prefix);
    if (!plugin.isEmpty())
        parameters.insert("PluginName", plugin);
    if (!fileName.isEmpty())
        parameters.insert("ConfigFileName", fileName);

    std::unique_ptr<ZAVConfig> config(GetDuravo()->createInstanceConfig(parameters, false));
    QVERIFY(config);
    // Without a parent no QObject will delete the object. The caller owns it, which is why the
    // tests hold it in a unique_ptr.
    QVERIFY(!config->parent());
    // Both sides are made absolute so that a different spelling of the same path does not count as
    // a difference.
    QCOMPARE(QFileInfo(config->fileName()).absoluteFilePath(), QDir(folder.path()).absoluteFilePath(expected));
    QCOMPARE(config->getDefaultGroupPrefix(), QString());
}

void TestDuravo::instanceConfigGroup()
{
    QTemporaryDir folder;
    const QHash<QString, QVariant> parameters{
        {"InstanceConfigPath", folder.path()}, {"PluginName", "Scenor"}, {"InstanceKey", "K7"}};
    std::unique_ptr<ZAVConfig> config(GetDuravo()->createInstanceConfig(parameters, true));
    // The group is built from a fixed part and the key, so settings of several instances can share
    // one file without meeting.
    QCOMPARE(config->getDefaultGroupPrefix(), QStringLiteral("Instances/K7"));
}

void TestDuravo::globalConfig()
{
    QTemporaryDir folder;
    const QString file = folder.filePath("Marvolt_CFG.xml");
    // Errors collected while the file was read are reported (and so emptied) by the factory.
    ZAVConfig::sLastMessages.append(qMakePair(3, QStringLiteral("collected before")));
    std::unique_ptr<ZAVConfig> config(
        GetDuravo()->createGlobalConfig({{"GlobalConfigFile", file}, {"GlobalConfigKey", "Profiles/P1"}}));
    QVERIFY(ZAVConfig::sLastMessages.isEmpty());
    QCOMPARE(QFileInfo(config->fileName()).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
    // The key is used as the group just as it is given; no part such as Instances/ is put in front
    // as it is for an instance.
    QCOMPARE(config->getDefaultGroupPrefix(), QStringLiteral("Profiles/P1"));
    QVERIFY(!config->parent());

    std::unique_ptr<ZAVConfig> unkeyed(GetDuravo()->createGlobalConfig({{"GlobalConfigFile", file}}));
    QCOMPARE(unkeyed->getDefaultGroupPrefix(), QString());
}

// The operator's switches in the global file reach the process when a program opens the file;
// absent or unreadable keys leave the values as they were.
void TestDuravo::operatorSettings_data()
{
    // The expected column lists only the settings a row is about, as name=value parts separated by
    // blanks. The last row names all four and so records the values the process starts with.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("legacy TLS switched on for an old host") << "SslLegacyMode" << "true" << "legacy=1";
    QTest::newRow("legacy TLS as a number") << "SslLegacyMode" << "1" << "legacy=1";
    QTest::newRow("legacy TLS that is neither true nor false stays off") << "SslLegacyMode" << "maybe" << "legacy=0";
    // The value is twice the 268435456 that the refused values below leave in place, so an
    // accepted bound can't be mistaken for the untouched one.
    QTest::newRow("a larger telegram bound") << "MaxTelegramSize" << "536870912" << "size=536870912";
    QTest::newRow("a telegram bound that is no number is ignored") << "MaxTelegramSize" << "lots" << "size=268435456";
    QTest::newRow("a telegram bound below the least is ignored") << "MaxTelegramSize" << "12" << "size=268435456";
    QTest::newRow("a keep-alive wait limit") << "KeepAliveWaitLimit" << "45000" << "limit=45000";
    QTest::newRow("a negative keep-alive wait limit is ignored") << "KeepAliveWaitLimit" << "-5" << "limit=0";
    QTest::newRow("a two-digit-year bound") << "TwoDigitYearMax" << "2069" << "year=2069";
    // The setting wants a full year: 99 is not completed to 1999 but refused, and 2049 stays.
    QTest::newRow("a two-digit-year bound out of range is ignored") << "TwoDigitYearMax" << "99" << "year=2049";
    QTest::newRow("no operator group changes nothing") << "" << "" << "legacy=0 size=268435456 limit=0 year=2049";
}

void TestDuravo::operatorSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    const QString file = folder.filePath("Marvolt_CFG.xml");
    // The row with an empty key writes no file at all, so the factory also meets a path where
    // nothing exists.
    if (!key.isEmpty()) {
        ZAVConfig writer(file);
        writer.setValue(QStringLiteral("Operator/") + key, value);
        // A profile's group of the same name is not the operator's.
        writer.setValue(QStringLiteral("Profiles/P1/Operator/TwoDigitYearMax"), 2030);
        // The settings must be on disk before createGlobalConfig() opens the same file through an
        // object of its own.
        writer.sync();
    }
    const qint64 size = COMMultiServer::getMaxTelegramSize();
    const int year = Duravo::getTwoDigitYearMax();
    // The settings are static and would reach the next row, whose expectation rests on the
    // starting values. The guard also runs when a check fails and returns early. It is set up
    // before the factory call that changes them.
    auto restore = qScopeGuard([&] {
        COMMultiServer::setSslLegacyMode(false);
        COMMultiServer::setMaxTelegramSize(size);
        COMChannel::setDefaultKeepAliveWaitLimit(0);
        Duravo::setTwoDigitYearMax(year);
    });
    // The profile becomes the default group, so a lookup of Operator relative to it would find
    // 2030. The rows for TwoDigitYearMax expect 2069 and 2049 and would show that.
    std::unique_ptr<ZAVConfig> config(
        GetDuravo()->createGlobalConfig({{"GlobalConfigFile", file}, {"GlobalConfigKey", "Profiles/P1"}}));

    const QStringList state{QStringLiteral("legacy=%1").arg(int(COMMultiServer::getSslLegacyMode())),
                            QStringLiteral("size=%1").arg(COMMultiServer::getMaxTelegramSize()),
                            QStringLiteral("limit=%1").arg(COMChannel::getDefaultKeepAliveWaitLimit()),
                            QStringLiteral("year=%1").arg(Duravo::getTwoDigitYearMax())};
    // Each part must equal a whole entry of the state list, and a failure prints all four values,
    // not just the one that differs.
    for (const QString &part : expected.split(QLatin1Char(' ')))
        QVERIFY2(state.contains(part), qPrintable(state.join(QLatin1Char(' '))));
}

void TestDuravo::localAddressSkipsLoopback_data()
{
    QTest::addColumn<AddressList>("candidates");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("expected");

    const QHostAddress debianLoopback("127.0.1.1");
    const QHostAddress lan("192.168.1.5");
    const QHostAddress v6("2001:db8::5");
    const QHostAddress linkLocal("fe80::1");
    QTest::newRow("the host name's loopback entry is passed over")
        << AddressList{debianLoopback, lan} << int(QAbstractSocket::IPv4Protocol) << "192.168.1.5";
    QTest::newRow("only loopback gives the loopback address")
        << AddressList{debianLoopback} << int(QAbstractSocket::IPv4Protocol) << "127.0.0.1";
    QTest::newRow("no address gives the loopback address")
        << AddressList() << int(QAbstractSocket::IPv4Protocol) << "127.0.0.1";
    // The link-local address fe80::1 is IPv6 too and comes first, yet the second entry is
    // expected: link-local addresses are passed over like loopback ones.
    QTest::newRow("the first address of the asked protocol")
        << AddressList{linkLocal, v6, lan} << int(QAbstractSocket::IPv6Protocol) << "2001:db8::5";
    QTest::newRow("an IPv6 address is no IPv4 address")
        << AddressList{v6} << int(QAbstractSocket::IPv4Protocol) << "127.0.0.1";
}

void TestDuravo::localAddressSkipsLoopback()
{
    QFETCH(AddressList, candidates);
    QFETCH(int, protocol);
    QFETCH(QString, expected);
    // The list is captured by value because the source stays installed until cleanup(), when the
    // variables of this function are gone.
    Duravo::setLocalAddressSource([candidates] { return candidates; });
    QCOMPARE(GetDuravo()->getLocalAdress(QAbstractSocket::NetworkLayerProtocol(protocol)), expected);
}

void TestDuravo::lookupHostName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("expected");
    QTest::newRow("an IPv4 address is returned unchanged, even when IPv6 is asked")
        << "10.1.2.3" << int(QAbstractSocket::IPv6Protocol) << "10.1.2.3";
    QTest::newRow("a name gives its first IPv4 address") << "host.example" << int(QAbstractSocket::IPv4Protocol)
                                                         << "10.0.0.7";
    QTest::newRow("a name gives its first IPv6 address") << "host.example" << int(QAbstractSocket::IPv6Protocol)
                                                         << "2001:db8::7";
    QTest::newRow("an unknown name gives the loopback address")
        << "nowhere.example" << int(QAbstractSocket::IPv4Protocol) << "127.0.0.1";
}

void TestDuravo::lookupHostName()
{
    QFETCH(QString, host);
    QFETCH(int, protocol);
    QFETCH(QString, expected);
    QStringList asked;
    // Stands in for the name service and notes each name asked for. The IPv6 address comes first
    // in its answer, so the IPv4 row passes only if the protocol is really looked at.
    Duravo::setHostLookupSource([&asked](const QString &name) {
        asked << name;
        return name == QLatin1String("host.example")
                   ? AddressList{QHostAddress("2001:db8::7"), QHostAddress("10.0.0.7")}
                   : AddressList();
    });
    QCOMPARE(GetDuravo()->lookupHostName(host, QAbstractSocket::NetworkLayerProtocol(protocol)), expected);
    // An address written in digits must not reach the lookup at all, while a name must, known or
    // not.
    QCOMPARE(asked.isEmpty(), host == QLatin1String("10.1.2.3"));
}

void TestDuravo::sessionBaseFromAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // The first octet is left out: 168, 1 and 5 give A8, 01 and 05, and the prefix S in front
    // makes SA80105.
    QTest::newRow("octets become two hex digits padded on the left") << "192.168.1.5" << "S" << 7 << "SA80105";
    QTest::newRow("appending stops at the length") << "192.168.1.5" << "S" << 3 << "SA8";
    // The length counts characters and includes the prefix: S and A8 take three, so only the 0 of
    // 01 still fits.
    QTest::newRow("a length between octets cuts the last one") << "192.168.1.5" << "S" << 4 << "SA80";
    QTest::newRow("a long length takes three octets only") << "192.168.1.5" << "S" << 20 << "SA80105";
    // The limit holds for the prefix as well, which is cut to its first five characters.
    QTest::newRow("a long prefix leaves no room") << "192.168.1.5" << "LONGPREFIX" << 5 << "LONGP";
    // Shows why the side of the padding matters: 16 and 80 are 10 and 50 in hex, and 1 and 5
    // padded on the right would give the same digits, so two machines would share one base.
    QTest::newRow("the octets of another machine give another text") << "192.168.16.80" << "S" << 7 << "SA81050";
    QTest::newRow("zero and 255") << "10.0.12.255" << "P" << 7 << "P000CFF";
}

void TestDuravo::sessionBaseFromAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, prefix);
    QFETCH(int, length);
    QFETCH(QString, expected);
    Duravo::setLocalAddressSource([address] { return AddressList{QHostAddress(address)}; });
    QCOMPARE(GetDuravo()->generateSessionBase(prefix, length), expected);
}

void TestDuravo::sessionBaseModes_data()
{
    // Set here because the table function runs before the first row; the name is used by one row
    // only, through the percent form.
    qputenv("ZAVTSTSESSION", "env");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mode 1 uses the address") << 1 << "ignored" << 7 << "SA80105";
    // Mode 3 would take the text, but there is none, so the address form steps in and with it the
    // length: SA80105 is cut to SA801.
    QTest::newRow("an empty text uses the address") << 3 << "" << 5 << "SA801";
    // Letters are raised and the dash and the dot become underscores. The result has six
    // characters although the length is 5.
    QTest::newRow("mode 3 takes the text, cleans it and ignores the length") << 3 << "ab-c.d" << 5 << "AB_C_D";
    // USERNAME is commonly set by the system too, so OPSX shows that the value ops from the
    // parameters comes first.
    QTest::newRow("mode 2 takes a parameter before the environment") << 2 << "%USERNAME%x" << 5 << "OPSX";
    QTest::newRow("mode 2 falls back to the environment") << 2 << "%ZAVTSTSESSION%" << 5 << "ENV";
    // The length of 20 does not lift the limit; nine of the twelve letters are left.
    QTest::newRow("every form is cut to nine characters") << 3 << "abcdefghijkl" << 20 << "ABCDEFGHI";
}

void TestDuravo::sessionBaseModes()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, expected);
    // A fixed address makes the rows that fall back to it predictable. The others get it too but
    // must not show it.
    Duravo::setLocalAddressSource([] { return AddressList{QHostAddress("192.168.1.5")}; });
    QCOMPARE(GetDuravo()->generateSessionBase(mode, "S", text, length, {{"USERNAME", "ops"}}), expected);
}

void TestDuravo::currentUserName()
{
    // The account differs from machine to machine, so only the bounds of the name can be checked.
    const QString name = Duravo::getCurrentUserName();
    QVERIFY(!name.isEmpty());
    QVERIFY(name.size() <= 256);
}

void TestDuravo::sleep()
{
    QElapsedTimer timer;
    timer.start();
    HLPSleep::msleep(30);
    // Five milliseconds are allowed for the coarse steps of system timers, which may wake a thread
    // slightly early.
    QVERIFY(timer.elapsed() >= 25);
    // A negative time is no sleep (not one of some 49 days); the room is for a loaded machine,
    // whose scheduler may hold the thread for tens of milliseconds anywhere.
    timer.restart();
    // Taken as an unsigned 32-bit number, -5 would be 4294967291 milliseconds.
    HLPSleep::msleep(-5);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

// Creates an application object before the tests run, unlike the appless form used for plain value
// classes.
QTEST_MAIN(TestDuravo)
#include "tst_duravo.moc"
