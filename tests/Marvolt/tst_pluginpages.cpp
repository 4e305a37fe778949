// The plug-in choice page built from a fixture catalogue and plug-in folders, and the confirm
// step that copies the chosen plug-ins into the profile, enters them and updates them.

#include "addpluginspage.h"
#include "confirmpluginspage.h"
#include "startcentretestsupport.h"
#include "testsupport.h"
#include "updorder.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

using StartCentreTest::Installation;

namespace {

// Encodes a single-colour PNG as base64 text, the form in which the tests hand an icon to
// writeInfoCache. The image is 8 x 8, so a 32 x 32 pixmap on the page proves that it was scaled.
QByteArray pngBase64(const QColor &colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // save() writes through the device into bytes, so the buffer has to be open for writing first.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The rows carry their icon's file name as text under Qt::UserRole, which lets a test compare
// names instead of pixels. A row without that data gives an empty string, as the blank separator
// rows do.
QStringList icons(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Goes up to the box's parent and takes the first label found below it. This relies on each row
// having a parent widget of its own; with a shared parent, every box would lead to the first row's
// label.
QLabel *iconOf(QCheckBox *box)
{
    return box->parentWidget()->findChild<QLabel *>();
}

// Returns null when the row has no service box. The tests use this to tell service plug-ins from
// the others.
QCheckBox *serviceBoxOf(QCheckBox *box)
{
    return box->parentWidget()->findChild<QCheckBox *>(QStringLiteral("ServiceCheckBox"));
}

} // namespace

class TestPluginPages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsFollowTheCatalogueOfInstalledPlugins();
    void informationCachedAndMissing();
    void serviceBoxAndSelectAll();
    void missingCatalogueIsReported();
    void brokenCatalogueShowsNoRows();

    void noProfileDoesNothing();
    void copiesAndEntersThePlugins();
    void existingFilesStayMissingOnesAreCopied();
    void failedCopyReportsAndGoesOn();
    void msiModeUsesTheSharedFile();
    void runningPluginConflicts();
    void updateResults_data();
    void updateResults();
    void noUpdateWithoutRequest();

private:
    Profile *makeProfile(bool requestUpdates);
    QString entry(const QString &name, const QString &path, bool service = false) const;

    // The fixture with the program folder and the settings. A test must fill its plug-in folders
    // and catalogue before it constructs an AddPluginsPage, because the rows are already there
    // once the constructor returns.
    std::unique_ptr<Installation> mInst;
    // Messages caught from AddPluginsPage as "title|text", in the order they were raised.
    QStringList mMessages;
};

// QtTest runs this before each test function and again for each data row, so no row sees the
// files, settings or messages of the one before.
void TestPluginPages::init()
{
    mInst = std::make_unique<Installation>();
    mMessages.clear();
    // The presenter stands in for the message box, which would otherwise wait for a user. It
    // captures this, so cleanup() takes it out again.
    AddPluginsPage::setMessagePresenter([this](QWidget *, const QString &title, const QString &text) {
        mMessages << title + "|" + text;
    });
}

void TestPluginPages::cleanup()
{
    AddPluginsPage::setMessagePresenter({});
    mInst.reset();
}

// Registers a profile under the fixed id PRODV01, which the settings keys in the tests rely on.
// The update request is set here because performPlugins() depends on it.
Profile *TestPluginPages::makeProfile(bool requestUpdates)
{
    auto *profile = new Profile(QStringLiteral("PRODV01"), nullptr);
    Profile::addProfile(profile);
    profile->setRequestUpdates(requestUpdates);
    return profile;
}

// Builds the text that passes a plug-in from the choice page to the confirm page. For example,
// entry("Print", "/x/T.so", true) gives "Print#SEP#/x/T.so#SEP#SERVICEINSTALL"; without the
// service flag the third part is left out altogether.
QString TestPluginPages::entry(const QString &name, const QString &path, bool service) const
{
    return name + "#SEP#" + path + (service ? "#SEP#SERVICEINSTALL" : "");
}

// A row needs both a catalogue entry and a matching library in the folder of that name. Of the
// five catalogued names, Empty and Wrong fail the second condition, and Extra fails the first.
void TestPluginPages::rowsFollowTheCatalogueOfInstalledPlugins()
{
    mInst->installPlugin("Alpha", "libAlpha.so");
    mInst->installPlugin("Beta", "Beta.so");
    mInst->installPlugin("Gamma", "Gamma.so");
    mInst->installPlugin("Extra", "Extra.so");            // installed, not catalogued
    QDir().mkpath(mInst->programFolder + "/PLUGINS/Empty"); // catalogued, no library
    mInst->installPlugin("Wrong", "Other.so");            // library of another name
    mInst->writeCatalogue({"Gamma", "Empty", "Alpha", "Wrong", "Beta"});
    AddPluginsPage page;
    QCOMPARE(page.title(), QStringLiteral("PGM3129"));
    QCOMPARE(page.subTitle(), QStringLiteral("PGM3130"));
    QStringList rows;
    for (QCheckBox *box : page.getPluginBoxes())
        rows << box->text();
    // The order is that of the catalogue, neither alphabetical nor that of installation. Alpha
    // also shows that a library with the "lib" prefix matches its catalogue name.
    QCOMPARE(rows, QStringList({"Gamma", "Alpha", "Beta"}));
    QCOMPARE(page.scrollAreaWidgetContents->property("transparent").toBool(), true);
    QCOMPARE(page.getSelectAllBox()->text(), QStringLiteral("PGM3172"));
    QVERIFY(page.getSelectedPlugins().isEmpty());
    // Catalogued plug-ins that cannot be shown are skipped without a message to the user.
    QVERIFY(mMessages.isEmpty());
}

void TestPluginPages::informationCachedAndMissing()
{
    const QString alpha = mInst->installPlugin("Alpha", "libAlpha.so");
    const QString beta = mInst->installPlugin("Beta", "Beta.so");
    const QString gamma = mInst->installPlugin("Gamma", "Gamma.so");
    mInst->writeCatalogue({"Alpha", "Beta", "Gamma"});
    Installation::writeInfoCache(QFileInfo(alpha).absolutePath(), "Alpha", "Alpha tool", "GUI", pngBase64(Qt::blue));
    // The icon is given as empty here, which is a different case from Beta, where no cache is
    // written at all: Beta gets a transparent 32 x 32 pixmap, Gamma a null one.
    Installation::writeInfoCache(QFileInfo(gamma).absolutePath(), "Gamma", "Gamma tool", "GUI", QByteArray(""),
                                 "Gamma info");
    AddPluginsPage page;
    const QList<QCheckBox *> boxes = page.getPluginBoxes();
    QCOMPARE(boxes.size(), 3);
    // Cached information: name, tool tip and the icon scaled to 32 x 32.
    QCOMPARE(boxes[0]->text(), QStringLiteral("Alpha tool"));
    QCOMPARE(boxes[0]->toolTip(), QStringLiteral("<b>Alpha tool</b><br>Version: 1.2<br><br>Info"));
    QCOMPARE(iconOf(boxes[0])->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    QCOMPARE(iconOf(boxes[0])->pixmap(Qt::ReturnByValue).toImage().pixelColor(16, 16), QColor(Qt::blue));
    // No information: the library's base name, a transparent icon, no tool tip.
    QCOMPARE(boxes[1]->text(), QStringLiteral("Beta"));
    QVERIFY(boxes[1]->toolTip().isEmpty());
    QCOMPARE(iconOf(boxes[1])->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    QCOMPARE(iconOf(boxes[1])->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5).alpha(), 0);
    // Information without icon: empty icon, name and tool tip all the same.
    QCOMPARE(boxes[2]->text(), QStringLiteral("Gamma tool"));
    QVERIFY(boxes[2]->toolTip().contains(QStringLiteral("Gamma info")));
    QVERIFY(iconOf(boxes[2])->pixmap(Qt::ReturnByValue).isNull());

    boxes[0]->setChecked(true);
    boxes[1]->setChecked(true);
    // The name part of an entry is the text of the box, so a cached name such as "Alpha tool"
    // takes the place of the folder name. The three getters give the ticked rows in the same
    // order.
    QCOMPARE(page.getSelectedPlugins(), QStringList({entry("Alpha tool", alpha), entry("Beta", beta)}));
    QCOMPARE(page.getSelectedPluginFiles(), QStringList({alpha, beta}));
    QCOMPARE(page.getSelectedPluginNames(), QStringList({"Alpha tool", "Beta"}));
    page.uncheckAllPlugins();
    QVERIFY(page.getSelectedPlugins().isEmpty());
}

// Follows the service box through the states of its row: it exists for the type SERVICE alone, is
// enabled while the plug-in is ticked, and keeps its own tick when the plug-in is cleared.
void TestPluginPages::serviceBoxAndSelectAll()
{
    const QString printer = mInst->installPlugin("Typhor", "Typhor.so");
    const QString gui = mInst->installPlugin("Scenor", "Scenor.so");
    mInst->writeCatalogue({"Typhor", "Scenor"});
    Installation::writeInfoCache(QFileInfo(printer).absolutePath(), "Typhor", "Print", "SERVICE");
    Installation::writeInfoCache(QFileInfo(gui).absolutePath(), "Scenor", "Session", "GUI");
    AddPluginsPage page;
    const QList<QCheckBox *> boxes = page.getPluginBoxes();
    QCheckBox *service = serviceBoxOf(boxes[0]);
    QVERIFY(service);
    QVERIFY(!serviceBoxOf(boxes[1]));
    QCOMPARE(service->text(), QStringLiteral("PGM3131"));
    QVERIFY(!service->isEnabled());
    QVERIFY(!service->isChecked());

    page.getSelectAllBox()->setChecked(true);
    QVERIFY(boxes[0]->isChecked() && boxes[1]->isChecked());
    QVERIFY(service->isEnabled());
    // Select-all ticks the plug-ins but not the service box, so the entry for Print still lacks
    // the SERVICEINSTALL part.
    QCOMPARE(page.getSelectedPlugins(), QStringList({entry("Print", printer), entry("Session", gui)}));
    service->setChecked(true);
    QCOMPARE(page.getSelectedPlugins().first(), entry("Print", printer, true));
    // Clearing one row leaves the select-all box ticked.
    boxes[1]->setChecked(false);
    QVERIFY(page.getSelectAllBox()->isChecked());
    // A cleared plug-in gives no entry even with its service box still ticked.
    boxes[0]->setChecked(false);
    QVERIFY(!service->isEnabled());
    QVERIFY(service->isChecked());
    QVERIFY(page.getSelectedPlugins().isEmpty());
    page.getSelectAllBox()->setChecked(true);
    page.getSelectAllBox()->setChecked(false);
    QVERIFY(!boxes[0]->isChecked() && !boxes[1]->isChecked());
}

// No catalogue is written, so the installed plug-in cannot appear. The page reports this once and
// can still be used: it has its select-all box but no rows.
void TestPluginPages::missingCatalogueIsReported()
{
    mInst->installPlugin("Alpha", "Alpha.so");
    AddPluginsPage page;
    QCOMPARE(mMessages.size(), 1);
    QCOMPARE(mMessages.first(), "Error|Could not open plugin config file: "
                                    + QDir::toNativeSeparators(mInst->programFolder + "/ZAVPLUGIN_CFG.xml"));
    QVERIFY(page.getPluginBoxes().isEmpty());
    QVERIFY(page.getSelectAllBox());
}

// The file exists and can be opened, so the message about a missing file does not appear. The XML
// ends with its elements unclosed, and even the Alpha element that was read gives no row.
void TestPluginPages::brokenCatalogueShowsNoRows()
{
    mInst->installPlugin("Alpha", "Alpha.so");
    Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml", "<R><Plugin name=\"Alpha\">");
    AddPluginsPage page;
    QVERIFY(mMessages.isEmpty());
    QVERIFY(page.getPluginBoxes().isEmpty());
}

// Without setProfile() the call returns false, but it has already emptied the list: the old row is
// gone and no new one was added.
void TestPluginPages::noProfileDoesNothing()
{
    ConfirmPluginsPage page;
    page.listInfo->addItem(QStringLiteral("old"));
    QVERIFY(!page.performPlugins({entry("A", "/x/A/A.so")}));
    QCOMPARE(page.listInfo->count(), 0);
}

// Walks the normal path: the whole plug-in folder is copied into the profile, subfolders included,
// and the profile's entry then refers to the copy and not to the installed original.
void TestPluginPages::copiesAndEntersThePlugins()
{
    const QString alpha = mInst->installPlugin("Alpha", "libAlpha.so", {"IMAGES/a.png", "Alpha.qm"});
    const QString typhor = mInst->installPlugin("Typhor", "Typhor.so");
    Profile *profile = makeProfile(false);
    ConfirmPluginsPage page;
    QCOMPARE(page.scrollAreaWidgetContents->property("transparent").toBool(), true);
    page.setProfile(profile);
    QVERIFY(page.performPlugins({entry("Alpha", alpha), entry("Print", typhor, true)}));

    const QString target = profile->getProfilePath();
    QVERIFY(QFileInfo(target + "/Alpha/libAlpha.so").isFile());
    QVERIFY(QFileInfo(target + "/Alpha/IMAGES/a.png").isFile());
    QVERIFY(QFileInfo(target + "/Alpha/Alpha.qm").isFile());
    QVERIFY(QFileInfo(target + "/Typhor/Typhor.so").isFile());
    const QList<Plugin *> plugins = profile->getPlugins();
    QCOMPARE(plugins.size(), 2);
    QCOMPARE(plugins[0]->getFileDir(), target + "/Alpha");
    QVERIFY(!plugins[0]->isServiceMode());
    QVERIFY(plugins[1]->isServiceMode());
    // The settings key comes from the library name plus a number, not from the display name
    // "Print" in the entry.
    QCOMPARE(mInst->config->value("Profiles/PRODV01/Plugins/Typhor01/ServiceMode").toBool(), true);

    // Each plug-in gives four rows: its name, the copy step, the result and a blank. Two plug-ins
    // make eight rows, and a further blank and the closing line bring the list to ten.
    QCOMPARE(texts(page.listInfo), QStringList({" Plugin \"Alpha\".", "KRT2073", "PGM2898.", "",
                                                " Plugin \"Print\".", "KRT2073", "PGM2898.", "", "", "PGM3132."}));
    QCOMPARE(icons(page.listInfo),
             QStringList({"action_add.png", "action_info.png", "action_success.png", "", "action_add.png",
                          "action_info.png", "action_success.png", "", "", "action_success.png"}));
}

// Copying fills gaps file by file. An existing folder does not stop it, and an existing file is
// not overwritten, so local changes in a profile outlast a second run.
void TestPluginPages::existingFilesStayMissingOnesAreCopied()
{
    const QString alpha = mInst->installPlugin("Alpha", "Alpha.so", {"a.txt", "b.txt"});
    Profile *profile = makeProfile(false);
    const QString copy = profile->getProfilePath() + "/Alpha";
    QDir().mkpath(copy);
    // The profile already holds the library (a local version) but misses the other files.
    QVERIFY(Installation::writeFile(copy + "/Alpha.so", "local"));
    ConfirmPluginsPage page;
    page.setProfile(profile);
    QVERIFY(page.performPlugins({entry("Alpha", alpha)}));
    QCOMPARE(ZavTest::readFile(copy + "/Alpha.so"), QByteArray("local"));
    QVERIFY(QFileInfo(copy + "/a.txt").isFile());
    QVERIFY(QFileInfo(copy + "/b.txt").isFile());
    QCOMPARE(profile->getPlugins().size(), 1);
}

// One bad entry makes the return value false but does not end the loop: Beta after it is still
// copied and entered, and the closing line still appears.
void TestPluginPages::failedCopyReportsAndGoesOn()
{
    const QString beta = mInst->installPlugin("Beta", "Beta.so");
    Profile *profile = makeProfile(false);
    ConfirmPluginsPage page;
    page.setProfile(profile);
    // Nothing is installed at this path, so the copy has no source.
    const QString missing = mInst->programFolder + "/PLUGINS/Gone/Gone.so";
    QVERIFY(!page.performPlugins({entry("Gone", missing), entry("Beta", beta)}));
    QCOMPARE(texts(page.listInfo), QStringList({" Plugin \"Gone\".", "KRT2073", "PGM2899.", "", " Plugin \"Beta\".",
                                                "KRT2073", "PGM2898.", "", "", "PGM3132."}));
    QCOMPARE(icons(page.listInfo).at(2), QStringLiteral("action_fail.png"));
    // Gone leaves no entry in the profile, because a failed copy keeps the plug-in from being
    // entered.
    QCOMPARE(profile->getPlugins().size(), 1);
}

// In MSI mode the profile refers to the library in the program folder, so nothing is copied and no
// update is started, although the profile requests updates.
void TestPluginPages::msiModeUsesTheSharedFile()
{
    const QString alpha = mInst->installPlugin("Alpha", "Alpha.so");
    Profile *profile = makeProfile(true);
    Profile::setDefaultProfile(profile);
    Marvolt::setMSIUpdateParameter(true);
    int updates = 0;
    Marvolt::setUpdateRunner([&updates](QList<UPDOrder *> &, int) { ++updates; });
    ConfirmPluginsPage page;
    page.setProfile(profile);
    QVERIFY(page.performPlugins({entry("Alpha", alpha)}));
    QVERIFY(!QDir(profile->getProfilePath() + "/Alpha").exists());
    QCOMPARE(profile->getPlugins().size(), 1);
    QCOMPARE(profile->getPlugins().first()->getFileDir(), mInst->programFolder + "/PLUGINS/Alpha");
    QCOMPARE(updates, 0);
    // The copy row KRT2073 is missing here, which is how the list shows that the step was left out
    // and did not merely succeed.
    QCOMPARE(texts(page.listInfo), QStringList({" Plugin \"Alpha\".", "PGM2898.", "", "", "PGM3132."}));
}

// Adds the same plug-in twice, the second time while the first entry is marked as running. The
// conflict is reported, yet the call succeeds and a second entry is made.
void TestPluginPages::runningPluginConflicts()
{
    const QString alpha = mInst->installPlugin("Alpha", "Alpha.so");
    Profile *profile = makeProfile(true);
    QList<QList<UPDOrder *>> runs;
    // Appends the whole order list as one element, so runs.size() counts the calls of the runner
    // and not the orders.
    Marvolt::setUpdateRunner([&runs](QList<UPDOrder *> &orders, int) { runs << orders; });
    ConfirmPluginsPage page;
    page.setProfile(profile);
    QVERIFY(page.performPlugins({entry("Alpha", alpha)}));
    QCOMPARE(runs.size(), 1);
    profile->getPlugins().first()->setRunning(true);

    QVERIFY(page.performPlugins({entry("Alpha", alpha)}));
    // These are the rows of the second call alone, since performPlugins() empties the list at its
    // start. The conflict row stands between the copy row and the success row.
    QCOMPARE(texts(page.listInfo), QStringList({" Plugin \"Alpha\".", "KRT2073", "KRT2083. KRT2100.", "PGM2898.", "",
                                                "", "PGM3132."}));
    QCOMPARE(icons(page.listInfo).at(2), QStringLiteral("action_fail.png"));
    QCOMPARE(profile->getPlugins().size(), 2);
    QCOMPARE(runs.size(), 1); // no update for a running plug-in
}

// Maps the state that an update leaves on its order to the row's text and icon. The text column
// leaves out the quoted plug-in name and the closing full stop, which updateResults() adds.
void TestPluginPages::updateResults_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::newRow("updated") << 7 << "" << "KRT2080" << "action_update_success.png";
    QTest::newRow("failed") << 9 << "" << "KRT2083" << "action_fail.png";
    // A failure says why: the update's status text, its text ids resolved, after the state.
    QTest::newRow("failed with a reason") << 9 << "#TR#PGM3847##: /opt/x." << "KRT2083: PGM3847: /opt/x"
                                          << "action_fail.png";
    // This state brings its own reason, KRT2082, even though the status text is empty.
    QTest::newRow("stopped") << 10 << "" << "KRT2083: KRT2082" << "action_fail.png";
    QTest::newRow("no update") << 8 << "" << "KRT2081" << "action_success.png";
}

// Alpha takes the state from the data row while Beta ends in state 7 each time, so a failure of
// one plug-in must not change the other's row.
void TestPluginPages::updateResults()
{
    QFETCH(int, state);
    QFETCH(QString, statusText);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const QString alpha = mInst->installPlugin("Alpha", "Alpha.so");
    const QString beta = mInst->installPlugin("Beta", "Beta.so");
    Profile *profile = makeProfile(true);
    // Starts at a value the page does not pass, so a runner that was not called cannot satisfy the
    // check for 3.
    int flagsSeen = -1;
    QStringList names;
    // The runner plays the update by writing the results into the orders before it returns; the
    // page then builds its rows from them. It captures local variables by reference, so it must
    // not run after this function has ended.
    Marvolt::setUpdateRunner([&](QList<UPDOrder *> &orders, int flags) {
        flagsSeen = flags;
        for (UPDOrder *order : orders) {
            names << order->properties.value("PluginName").toString();
            if (order->properties.value("PluginName").toString() != QLatin1String("Alpha")) {
                order->state = 7;
            } else {
                order->state = state;
                order->statusText = statusText;
            }
        }
    });
    ConfirmPluginsPage page;
    page.setProfile(profile);
    // The result is true even in the rows where Alpha's update fails: a failed update shows in the
    // list but does not fail the step.
    QVERIFY(page.performPlugins({entry("Alpha", alpha), entry("Beta", beta)}));
    QCOMPARE(flagsSeen, 3);
    QCOMPARE(names, QStringList({"Alpha", "Beta"}));
    const QStringList lines = texts(page.listInfo);
    const int update = lines.indexOf(QStringLiteral("PGM3063..."));
    QVERIFY(update > 0);
    QCOMPARE(icons(page.listInfo).at(update), QStringLiteral("action_update.png"));
    // Alpha's row ends in one full stop even if the status text has its own: "#TR#PGM3847##:
    // /opt/x." becomes "KRT2083: PGM3847: /opt/x" plus the stop added here.
    QCOMPARE(lines.mid(update + 1), QStringList({"\"Alpha\": " + text + ".", "\"Beta\": KRT2080.", "", "PGM3132."}));
    QCOMPARE(icons(page.listInfo).at(update + 1), icon);
}

// Without the profile's update request the runner is not called, and the heading PGM3063 is left
// out as well, so the user sees no empty update section.
void TestPluginPages::noUpdateWithoutRequest()
{
    const QString alpha = mInst->installPlugin("Alpha", "Alpha.so");
    Profile *profile = makeProfile(false);
    int updates = 0;
    Marvolt::setUpdateRunner([&updates](QList<UPDOrder *> &, int) { ++updates; });
    ConfirmPluginsPage page;
    page.setProfile(profile);
    QVERIFY(page.performPlugins({entry("Alpha", alpha)}));
    QCOMPARE(updates, 0);
    QVERIFY(!texts(page.listInfo).contains(QStringLiteral("PGM3063...")));
}

// The macro supplies main() with the application object that must exist before the first widget.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestPluginPages)
#include "tst_pluginpages.moc"
