// The program folder the build lays out is a complete installation: every plug-in of the
// catalogue in its folder with what it needs beside it, the object plug-ins where the object
// parser looks for them, the language files; and the wizard's plug-in page built from that
// installation offers every plug-in with the name and information its own loader reports.

#include "addpluginspage.h"
#include "installationcatalogue.h"
#include "startcentretestsupport.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QtTest>

using StartCentreTest::Installation;

namespace {

const QString kProgram = QStringLiteral(ZAV_PROGRAM_DIR);

// The plug-ins the installation's catalogue offers, in its order.
QStringList cataloguePlugins()
{
    return StartCentreTest::cataloguePlugins(kProgram);
}

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private slots:
    void programFolderHoldsTheInstallation_data();
    void programFolderHoldsTheInstallation();
    void catalogueNamesEverySessionPlugin();
    void wizardOffersEveryPluginWithItsInformation();
};

void TestInstallation::programFolderHoldsTheInstallation_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file :
         {"Marvolt", "Hostlet", "zavicons.bin", "ZAVPLUGIN_CFG.xml", "LANG/zav_enu.xml", "PLUGINS/Scenor/Scenor.so",
          "PLUGINS/Typhor/Typhor.so", "PLUGINS/Typhor/Setterly", "PLUGINS/Typhor/FOPLIBS/setterly.jar",
          "PLUGINS/Typhor/images", "PLUGINS/Trafolen/Trafolen.so", "PLUGINS/Vigilor/Vigilor.so",
          "PLUGINS/Journex/Journex.so", "PLUGINS/Brivant/Brivant.so", "PLUGINS/Brivant/libTivanel.so",
          "plugins/GADREL.so", "plugins/libDIAGREL.so", "plugins/libCartolo.so", "plugins/libTivanel.so"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestInstallation::programFolderHoldsTheInstallation()
{
    QFETCH(QString, file);
    QVERIFY2(QFileInfo::exists(kProgram + QLatin1Char('/') + file), qPrintable(file));
}

void TestInstallation::catalogueNamesEverySessionPlugin()
{
    const QStringList names = cataloguePlugins();
    QCOMPARE(names, QStringList({"Scenor", "Typhor", "Trafolen", "Vigilor", "Journex", "Brivant"}));
    for (const QString &name : names)
        QVERIFY2(QFileInfo(kProgram + "/PLUGINS/" + name + "/" + name + ".so").isFile(), qPrintable(name));
    // The analytics portal loads the analytics element from its own folder: the same library the
    // object parser loads, so that a process maps it once.
    QCOMPARE(QFileInfo(kProgram + "/PLUGINS/Brivant/libTivanel.so").canonicalFilePath(),
             QFileInfo(kProgram + "/plugins/libTivanel.so").canonicalFilePath());
}

void TestInstallation::wizardOffersEveryPluginWithItsInformation()
{
    // A scratch program folder with the installation's loader, catalogue and plug-in files, so
    // that the information cache the page writes stays out of the build's program folder.
    Installation installation;
    const QStringList names = cataloguePlugins();
    QVERIFY(copyFile(kProgram + "/Hostlet", installation.programFolder + "/Hostlet"));
    QFile::setPermissions(installation.programFolder + "/Hostlet",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(copyFile(kProgram + "/ZAVPLUGIN_CFG.xml", installation.programFolder + "/ZAVPLUGIN_CFG.xml"));
    for (const QString &name : names) {
        const QString file = "/PLUGINS/" + name + "/" + name + ".so";
        QVERIFY(copyFile(kProgram + file, installation.programFolder + file));
    }

    QStringList messages;
    AddPluginsPage::setMessagePresenter(
        [&messages](QWidget *, const QString &title, const QString &text) { messages << title + ": " + text; });
    AddPluginsPage page;
    AddPluginsPage::setMessagePresenter({});
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));

    const QList<QCheckBox *> boxes = page.getPluginBoxes();
    QCOMPARE(boxes.size(), names.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QCheckBox *box = boxes.at(i);
        // The plug-in's own name, not the file's base name the page shows without information.
        QVERIFY2(!box->text().isEmpty() && box->text() != names.at(i), qPrintable(names.at(i) + ": " + box->text()));
        QVERIFY2(box->toolTip().contains(box->text()) && box->toolTip().contains(QStringLiteral("Version")),
                 qPrintable(names.at(i) + ": " + box->toolTip()));
        // The information was cached beside the plug-in file of the scratch folder.
        QVERIFY(QFileInfo::exists(installation.programFolder + "/PLUGINS/" + names.at(i) + "/" + names.at(i)
                                  + "_PLUGININFO.xml"));
    }
}

QTEST_MAIN(TestInstallation)
#include "tst_installation.moc"
