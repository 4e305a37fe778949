// Every text id that the programs show has English words where the running program reads them:
// the start centre and the plug-ins in the installation's language file (LANG/zav_enu.xml, which
// the start centre copies into its settings folder and into every new profile), the GUI session
// in the phrases its host sends (the demonstration host's phrase table). The ids are read from
// the sources as they are now, so a new id without words fails here.
#include "demohost.h"
#include "logmodule.h"
#include "textidscan.h"
#include "zavtranslator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Code that runs only inside the GUI session: the session plug-in and the libraries and object
// plug-ins it loads. The session's language file holds what its host sends.
const QStringList &sessionFolders()
{
    static const QStringList folders{QStringLiteral("PLUGINS/Scenor/"), QStringLiteral("ZAVMODULES/ZAVWIDGETPARSER/"),
                                     QStringLiteral("ZAVVOG/"),         QStringLiteral("ZAVMODULES/Diagrel/"),
                                     QStringLiteral("ZAVMODULES/Gadrel/"), QStringLiteral("ZAVMODULES/Cartolo/")};
    return folders;
}

bool inSession(const QString &file)
{
    for (const QString &folder : sessionFolders())
        if (file.startsWith(folder))
            return true;
    return false;
}

QString listed(const QStringList &missing, const QHash<QString, QStringList> &uses)
{
    QStringList lines;
    for (const QString &id : missing)
        lines << id + QStringLiteral(" (") + uses.value(id).mid(0, 3).join(QStringLiteral(", ")) + QLatin1Char(')');
    return QString::number(missing.size()) + QStringLiteral(" without English: ") + lines.join(QStringLiteral("; "));
}

} // namespace

class tst_TextIds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scannerFindsIdsInLiteralsOnly_data();
    void scannerFindsIdsInLiteralsOnly();
    void scannerFindsFormStrings();
    void programsAndPluginsHaveEnglish();
    void wordsFitTheirPlaces_data();
    void wordsFitTheirPlaces();
    void sessionTextsComeFromTheHost();
    void hostPhrasesSayWhatTheInstallationSays();

private:
    QHash<QString, QStringList> mUses;
    QTemporaryDir mBase;
};

void tst_TextIds::initTestCase()
{
    mUses = TextIds::scanTree(QStringLiteral(ZAV_SOURCE_DIR));
    // A scan that finds next to nothing would let every check below pass.
    QVERIFY2(mUses.size() > 500, qPrintable(QString::number(mUses.size())));
    QVERIFY(mUses.contains(QStringLiteral("PGM3157")));  // the log window's title
    QVERIFY(mUses.contains(QStringLiteral("SFT0311A"))); // the log table's time column
    QVERIFY(mUses.contains(QStringLiteral("PGM2921")));  // a logon form's label

    // The translator reads a copy: opening the file as settings may write to it.
    QVERIFY(mBase.isValid());
    QVERIFY(QDir(mBase.path()).mkpath(QStringLiteral("LANG")));
    QVERIFY(QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/LANG/zav_enu.xml"), mBase.filePath(QStringLiteral("LANG/zav_enu.xml"))));
    ZAVTranslator::setLanguageChangeEventTime(0);
    ZAVTranslator::getInstance()->setBasePath(mBase.path());
    ZAVTranslator::getInstance()->setupLanguage(QStringLiteral("ENU"), QStringLiteral("TEXTIDS"), QString());
}

void tst_TextIds::cleanupTestCase()
{
    LogModule::deInit(true);
}

void tst_TextIds::scannerFindsIdsInLiteralsOnly_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("tr") << "label->setText(tr(\"PGM1001:\"));" << QStringList{"PGM1001"};
    QTest::newRow("marked text") << "QStringLiteral(\"#TR#KRT1002###ARG#%1\")" << QStringList{"KRT1002"};
    QTest::newRow("suffix letter") << "tr(\"SFT1003A\")" << QStringList{"SFT1003A"};
    QTest::newRow("line comment") << "// tr(\"PGM1004\")\nx = 1;" << QStringList{};
    QTest::newRow("block comment") << "/* \"PGM1005\" */ tr(\"PGM1006\")" << QStringList{"PGM1006"};
    QTest::newRow("program name") << "QStringLiteral(\"LGPGM2743\")" << QStringList{};
    QTest::newRow("identifier") << "int PGM1007 = 0;" << QStringList{};
    QTest::newRow("quote character") << "c == '\"' ? tr(\"PGM1008\") : x" << QStringList{"PGM1008"};
    QTest::newRow("raw string") << "R\"(a \"KRT1009\" b)\"" << QStringList{"KRT1009"};
    QTest::newRow("escaped quote") << "\"a \\\"PGM1010\\\" b\"" << QStringList{"PGM1010"};
}

void tst_TextIds::scannerFindsIdsInLiteralsOnly()
{
    QFETCH(QString, source);
    QFETCH(QStringList, ids);
    QStringList found = TextIds::idsInCpp(source).values();
    found.sort();
    QCOMPARE(found, ids);
}

void tst_TextIds::scannerFindsFormStrings()
{
    const QString form = QStringLiteral("<widget><property name=\"text\"><string>PGM2921:</string></property>"
                                        "<property name=\"name\"><cstring>PGM9999</cstring></property></widget>");
    QCOMPARE(TextIds::idsInForm(form).values(), QList<QString>{QStringLiteral("PGM2921")});
}

void tst_TextIds::programsAndPluginsHaveEnglish()
{
    // Every id used outside the session's own code, looked up as the programs look it up.
    QStringList missing;
    for (auto it = mUses.constBegin(); it != mUses.constEnd(); ++it) {
        if (std::all_of(it.value().begin(), it.value().end(), inSession))
            continue;
        const QString words = ZAVTranslator::getInstance()->translate(it.key());
        if (words.isEmpty() || words == it.key())
            missing << it.key();
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(listed(missing, mUses)));
}

void tst_TextIds::wordsFitTheirPlaces_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("words");
    // The heading of the print manager's start-type group, and the label of every start-type
    // list (logon, start centre, test manager, service controller).
    QTest::newRow("start type") << "PGM2980" << "Start type";
    // The service controller's start types.
    QTest::newRow("automatic") << "PGM2927" << "Automatic";
    QTest::newRow("manual") << "PGM2989" << "Manual";
}

void tst_TextIds::wordsFitTheirPlaces()
{
    QFETCH(QString, id);
    QFETCH(QString, words);
    QVERIFY(mUses.contains(id));
    QCOMPARE(ZAVTranslator::getInstance()->translate(id), words);
}

void tst_TextIds::sessionTextsComeFromTheHost()
{
    // What the demonstration host answers to the session's phrase request.
    ZavHostSim::DemoHost host(QStringLiteral(ZAV_SOURCE_DIR "/tools/hostsim/demo"));
    QString error;
    QVERIFY2(host.load(&error), qPrintable(error));
    const QHash<QString, QString> phrases = host.phrases();
    QStringList missing;
    for (auto it = mUses.constBegin(); it != mUses.constEnd(); ++it) {
        if (!std::any_of(it.value().begin(), it.value().end(), inSession))
            continue;
        const QString words = phrases.value(it.key()).trimmed();
        if (words.isEmpty() || words == it.key())
            missing << it.key();
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(listed(missing, mUses)));
}

void tst_TextIds::hostPhrasesSayWhatTheInstallationSays()
{
    // The session writes the host's phrases into the profile's language file, where the programs
    // read them too: a phrase of an id the installation ships must not rename what it shows.
    ZavHostSim::DemoHost host(QStringLiteral(ZAV_SOURCE_DIR "/tools/hostsim/demo"));
    QString error;
    QVERIFY2(host.load(&error), qPrintable(error));
    const QHash<QString, QString> phrases = host.phrases();
    QStringList differing;
    int shipped = 0;
    for (auto it = phrases.constBegin(); it != phrases.constEnd(); ++it) {
        const QString words = ZAVTranslator::getInstance()->translate(it.key());
        if (words.isEmpty() || words == it.key())
            continue;
        ++shipped;
        if (it.value().trimmed() != words.trimmed())
            differing << it.key() + QStringLiteral(": \"") + it.value() + QStringLiteral("\" where the installation has \"")
                             + words + QLatin1Char('"');
    }
    differing.sort();
    QVERIFY(shipped > 0);
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(tst_TextIds)
#include "tst_textids.moc"
