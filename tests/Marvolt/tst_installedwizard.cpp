// The installation as "cmake --install" lays it out, in a program folder this test cannot write,
// used the way a new user does: the start centre's first start runs its wizard (a profile on the
// demo host, every plug-in of the catalogue ticked). The installation is updated by its package,
// so the start centre is in installer-update mode: the wizard adds each plug-in where it lies in
// the program folder, copies nothing into the profile and runs no update, even for a profile that
// requests updates; then the installed start centre starts every plug-in of that profile without
// an update run: each loader loads its plug-in from the program folder and reports to the start
// centre, and the GUI session logs on at the demo host. Nothing of it logs an ERROR or FATAL line.
//
// The wizard runs in this process on the installed program folder (its pages driven by clicks
// and key strokes, its loaders and update program the installed ones); the second part runs the
// installed start centre program itself. The program folder is made read-only at the top of
// main(), before any thread starts.

#include "addpluginspage.h"
#include "confirmpluginspage.h"
#include "installationcatalogue.h"
#include "marvolt.h"
#include "newprofilepage.h"
#include "plugin.h"
#include "processtree.h"
#include "profile.h"
#include "readonlyfolder.h"
#include "vodevevererwizard.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include "testsupport.h"

namespace {

const QString kProgram = QStringLiteral(ZAV_INSTALLED_PROGRAM_DIR);

// Where main() found the program folder read-only, and how.
QString &readOnlyHow()
{
    static QString how;
    return how;
}
QString &readOnlyError()
{
    static QString error;
    return error;
}

// A text a user must never see: a bare text id.
bool isBareId(const QString &text)
{
    static const QRegularExpression id(QStringLiteral("(^|[\\s\"(])(PGM|KRT|SFT|MNU)\\d{3,4}\\b"));
    return id.match(text).hasMatch();
}

QStringList listLines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QString readAll(const QString &folder, const QStringList &patterns)
{
    QString text;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class TestInstalledWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wizardSetsUpEveryPluginOfTheCatalogue();
    void everyPluginStartsFromTheProfile();

private:
    bool startHost();

    QProcess mHost;
    QByteArray mHostOutput;
    int mPort = 0;
    QStringList mPlugins;
    QString mProfileId;
    QString mProfileFolder;
    QString mBase;
};

void TestInstalledWizard::initTestCase()
{
    // Root inside a chroot can make no private mount (its root is no mount point) nor a user
    // namespace: nothing then makes a folder read-only for root.
    if (!readOnlyError().isEmpty() && ::geteuid() == 0)
        QSKIP(qPrintable(QStringLiteral("Running as root where no read-only mount can be made: ") + readOnlyError()));
    QVERIFY2(readOnlyError().isEmpty(), qPrintable(readOnlyError()));
    QVERIFY2(!ZavTest::canWriteFolder(kProgram), qPrintable(kProgram));
    qInfo("program folder %s, read-only through %s", qPrintable(kProgram), qPrintable(readOnlyHow()));
    mPlugins = StartCentreTest::cataloguePlugins(kProgram);
    QCOMPARE(mPlugins, QStringList({"Scenor", "Typhor", "Trafolen", "Vigilor", "Journex", "Brivant"}));
    QVERIFY(startHost());
}

void TestInstalledWizard::cleanupTestCase()
{
    if (mHost.state() != QProcess::NotRunning) {
        mHost.terminate();
        if (!mHost.waitForFinished(10000)) {
            mHost.kill();
            mHost.waitForFinished(5000);
        }
    }
}

bool TestInstalledWizard::startHost()
{
    // The host's file server hands out the keyboard layouts and the pictures of the demo's
    // screens, as the run script gives them to it.
    const QString files = QDir::current().filePath(QStringLiteral("HOSTFILES"));
    QDir(files).removeRecursively();
    if (!QDir().mkpath(files + QStringLiteral("/KEYBOARD")))
        return false;
    const QDir demoFiles(QStringLiteral(DEMO_SCREENS_DIR "/files"));
    for (const QString &name : demoFiles.entryList({QStringLiteral("*.png"), QStringLiteral("*.xml")}, QDir::Files))
        QFile::copy(demoFiles.filePath(name), files + QLatin1Char('/') + name);
    for (const char *layout : {"Keyboard_alpha.xml", "Keyboard_num.xml"})
        QFile::copy(QStringLiteral(PROJECT_DIR "/PLUGINS/Scenor/XML/") + QLatin1String(layout),
                    files + QStringLiteral("/KEYBOARD/") + QLatin1String(layout));
    mHost.setProcessChannelMode(QProcess::MergedChannels);
    mHost.start(QStringLiteral(HOSTSIM_BINARY), {QStringLiteral("--demo"), QStringLiteral(DEMO_SCREENS_DIR),
                                                 QStringLiteral("--files"), files, QStringLiteral("--port"),
                                                 QStringLiteral("0")});
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && mHost.state() != QProcess::NotRunning) {
        mHost.waitForReadyRead(200);
        mHostOutput += mHost.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(mHostOutput));
        if (match.hasMatch()) {
            mPort = match.captured(1).toInt();
            return true;
        }
    }
    qWarning("demo host: %s", mHostOutput.constData());
    return false;
}

// The first start of the installed start centre for a new user: its start parameters come from
// the installation's parameter_config.xml (a base path in the home folder), no profile exists, and
// the wizard sets one up.
void TestInstalledWizard::wizardSetsUpEveryPluginOfTheCatalogue()
{
    Marvolt::setProgramFolder(kProgram);
    QString error;
    Marvolt::readStartParameters(QStringList{kProgram + QStringLiteral("/Marvolt")}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    mBase = Marvolt::getStartParameters().value(QStringLiteral("BasePath")).toString();
    QVERIFY2(mBase.startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(mBase));
    QVERIFY(!QFileInfo::exists(Profile::getProfilesFolder()));
    // The installation's parameters put the start centre into installer-update mode, which its
    // first start (no profile yet) keeps in the user's settings before the wizard runs.
    QVERIFY(Marvolt::isMSIUpdate());
    Marvolt::settleInstallerUpdateMode(true);
    QCOMPARE(Marvolt::getGlobalConfig()->value(QStringLiteral("General/MSIUpdate")).toBool(), true);
    ZAVTranslator::getInstance()->setupLanguage(QStringLiteral("ENU"), QStringLiteral("Marvolt"));
    Marvolt::setLanguage(QStringLiteral("ENU"));

    QStringList boxes;
    Marvolt::setMessageAnswer([&boxes](QMessageBox::Icon, const QString &title, const QString &text,
                                       QMessageBox::StandardButtons) {
        boxes << title + QStringLiteral(": ") + text;
        return QMessageBox::Ok;
    });

    VodevEvererWizard wizard(nullptr, Qt::WindowFlags());
    QStringList offered;
    QStringList lines;
    QString subTitle;
    QStringList bareIds;
    auto collectBareIds = [&bareIds](QWidget *root) {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *widget : widgets) {
            if (!widget->isVisible())
                continue;
            for (const char *property : {"text", "title", "subTitle", "windowTitle"}) {
                const QVariant value = widget->property(property);
                if (value.type() == QVariant::String && isBareId(value.toString()))
                    bareIds << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + value.toString();
            }
        }
    };
    auto click = [&wizard](QWizard::WizardButton which) {
        QAbstractButton *button = wizard.button(which);
        QVERIFY(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // The steps start once the wizard shows its first page (the plug-in page gathers the plug-ins'
    // information before that); a wizard still open after two minutes is closed.
    QTimer pageShown;
    pageShown.setInterval(20);
    QTimer::singleShot(120000, &wizard, [&wizard]() {
        if (wizard.isVisible())
            wizard.reject();
    });
    connect(&pageShown, &QTimer::timeout, &wizard, [&]() {
        if (!wizard.isVisible() || wizard.currentId() == -1)
            return;
        pageShown.stop();
        // Whatever fails below, the wizard does not stay open.
        auto closeAtTheEnd = qScopeGuard([&wizard]() {
            if (wizard.isVisible())
                wizard.reject();
        });
        QCOMPARE(wizard.currentId(), int(VodevEvererWizard::WelcomePageId));
        collectBareIds(&wizard);
        click(QWizard::NextButton);

        NewProfilePage *profilePage = wizard.getProfilePage();
        QCOMPARE(wizard.currentId(), int(VodevEvererWizard::ProfilePageId));
        QTest::keyClicks(profilePage->lineProfilName, QStringLiteral("Lager"));
        QTest::keyClicks(profilePage->lineProfilVersion, QStringLiteral("V01"));
        QTest::mouseClick(profilePage->radioAS400, Qt::LeftButton);
        profilePage->lineMLTSRVIP1->clear();
        QTest::keyClicks(profilePage->lineMLTSRVIP1, QStringLiteral("127.0.0.1"));
        profilePage->lineMLTSRVPORT1->clear();
        QTest::keyClicks(profilePage->lineMLTSRVPORT1, QString::number(mPort));
        // The package brings the updates: the page offers no update request (the box yields its
        // width and starts unchecked). A profile that requests them all the same gets none.
        QCOMPARE(profilePage->checkRequestUpdates->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        QVERIFY(!profilePage->checkRequestUpdates->isChecked());
        profilePage->checkRequestUpdates->setChecked(true);
        collectBareIds(&wizard);
        click(QWizard::NextButton);

        AddPluginsPage *pluginsPage = wizard.getAddPluginsPage();
        QCOMPARE(wizard.currentId(), int(VodevEvererWizard::AddPluginsPageId));
        for (QCheckBox *box : pluginsPage->getPluginBoxes())
            offered << box->text();
        collectBareIds(&wizard);
        auto *selectAll = pluginsPage->findChild<QCheckBox *>(QStringLiteral("SelectAllCheckBox"));
        QVERIFY(selectAll);
        QTest::mouseClick(selectAll, Qt::LeftButton);
        // Setting up the plug-ins (their entries and information runs) happens inside this click.
        click(QWizard::NextButton);

        QCOMPARE(wizard.currentId(), int(VodevEvererWizard::ConfirmPageId));
        subTitle = wizard.getConfirmPage()->subTitle();
        lines = listLines(wizard.getConfirmPage()->listInfo);
        collectBareIds(&wizard);
        click(QWizard::FinishButton);
    });
    pageShown.start();
    const int result = wizard.execfirstStart();
    Marvolt::setMessageAnswer({});
    const QString shown = lines.join(QLatin1Char('\n'));
    QCOMPARE(result, int(QDialog::Accepted));

    // The plug-in page offers each plug-in by the name its loader reported.
    QCOMPARE(offered.size(), mPlugins.size());
    for (int i = 0; i < offered.size(); ++i)
        QVERIFY2(!offered.at(i).isEmpty() && offered.at(i) != mPlugins.at(i), qPrintable(offered.join(", ")));

    // Every plug-in was added, nothing copied and no update run, and the wizard says so in words.
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
    QCOMPARE(subTitle, QStringLiteral("The profile has been set up."));
    for (const QString &name : qAsConst(offered)) {
        QVERIFY2(lines.contains(QStringLiteral("Plug-in \"%1\" added.").arg(name)), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("\"%1\": ").arg(name)), qPrintable(shown));
    }
    QVERIFY2(!lines.contains(QStringLiteral("Copying files...")) && !lines.contains(QStringLiteral("Update...")),
             qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("failed")) && !shown.contains(QStringLiteral("could not")),
             qPrintable(shown));
    bareIds.removeDuplicates();
    QVERIFY2(bareIds.isEmpty(), qPrintable(bareIds.join(QLatin1Char('\n'))));
    for (const QString &line : qAsConst(lines))
        QVERIFY2(!isBareId(line), qPrintable(shown));

    // The profile holds an entry of every plug-in, its file the one in the program folder, and
    // requests updates; the profile's folder holds no copy of a plug-in.
    const QList<Profile *> profiles = Profile::getProfiles();
    QCOMPARE(profiles.size(), 1);
    Profile *profile = profiles.first();
    QVERIFY(profile->isRequestUpdates());
    mProfileId = profile->getId();
    mProfileFolder = QDir(profile->getProfilePath()).canonicalPath();
    QVERIFY(mProfileFolder.startsWith(QDir(mBase).canonicalPath() + QLatin1Char('/')));
    const QString programPlugins = QDir(kProgram + QStringLiteral("/PLUGINS")).canonicalPath();
    QStringList internalNames;
    for (Plugin *plugin : profile->getPlugins()) {
        const QString folder = QDir(plugin->getFileDir()).canonicalPath();
        QCOMPARE(folder, programPlugins + QLatin1Char('/') + plugin->getInternalName());
        QVERIFY2(!QFileInfo::exists(mProfileFolder + QLatin1Char('/') + plugin->getInternalName()),
                 qPrintable(plugin->getInternalName()));
        QVERIFY2(!plugin->getName().isEmpty() && !plugin->getInternalName().isEmpty(), qPrintable(plugin->getKey()));
        internalNames << plugin->getInternalName();
        // The user lets the profile start it (as with a double click on its row, below).
        plugin->setAutoStart(true);
    }
    internalNames.sort();
    QStringList expected = mPlugins;
    expected.sort();
    QCOMPARE(internalNames, expected);

    // The start centre that runs next logs what its loaders report.
    ZAVConfig *config = Marvolt::getGlobalConfig();
    config->setValue(QStringLiteral("Logging/Level"), 4);
    config->sync();
    Marvolt::setGlobalConfig(nullptr);
}

// The installed start centre starts every plug-in of the profile the wizard made, with no update
// run: one loader each, with the plug-in's name and its file in the program folder, reporting to
// the start centre; the GUI session logs on at the demo host. Neither the wizard nor this run
// logs an ERROR or FATAL line, in the start centre's logs or the profile's.
void TestInstalledWizard::everyPluginStartsFromTheProfile()
{
    if (mProfileId.isEmpty())
        QSKIP("the wizard made no profile");
    QProcess centre;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_USERNAME"), QStringLiteral("demo"));
    environment.insert(QStringLiteral("ZAV_PASSWORD"), QStringLiteral("demo"));
    centre.setProcessEnvironment(environment);
    centre.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    centre.setStandardOutputFile(QProcess::nullDevice());
    centre.start(kProgram + QStringLiteral("/Marvolt"), QStringList());
    QVERIFY(centre.waitForStarted(10000));
    const qint64 centrePid = centre.processId();
    auto endEverything = qScopeGuard([&centre, centrePid]() {
        const QList<qint64> loaders = ZavTest::processDescendants(centrePid);
        for (qint64 pid : loaders)
            ::kill(pid_t(pid), SIGTERM);
        centre.terminate();
        if (!centre.waitForFinished(20000)) {
            centre.kill();
            centre.waitForFinished(5000);
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000
               && std::any_of(loaders.begin(), loaders.end(), [](qint64 pid) { return ZavTest::processAlive(pid); }))
            QTest::qWait(50);
        for (qint64 pid : loaders) {
            if (ZavTest::processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });

    // The loaders of the profile's plug-ins, by plug-in name (information runs left out).
    auto loaders = [centrePid]() {
        QHash<QString, QStringList> found;
        for (qint64 pid : ZavTest::processDescendants(centrePid)) {
            const ZavTest::ProcessEntry entry = ZavTest::processEntry(pid);
            if (entry.parent != centrePid || entry.name != QLatin1String("Hostlet"))
                continue;
            const QStringList words = ZavTest::processCommandLine(pid);
            if (!ZavTest::commandLineValue(words, QStringLiteral("IPCComand")).isEmpty())
                continue;
            found.insert(ZavTest::commandLineValue(words, QStringLiteral("PluginName")), words);
        }
        return found;
    };
    const QString logs = mBase + QStringLiteral("/RUVERE/LOGS");
    auto reports = [&logs]() {
        return readAll(logs, {QStringLiteral("*.log")}).count(QStringLiteral("INCOMING DATA from Hostlet: CLIENTID="));
    };
    ZAV_TRY_VERIFY(loaders().size() == mPlugins.size() && reports() >= mPlugins.size());
    const QHash<QString, QStringList> started = loaders();
    QStringList names = started.keys();
    names.sort();
    QStringList expected = mPlugins;
    expected.sort();
    QCOMPARE(names, expected);
    const QString programPlugins = QDir(kProgram + QStringLiteral("/PLUGINS")).canonicalPath();
    for (auto it = started.cbegin(); it != started.cend(); ++it) {
        const QString file = QFileInfo(ZavTest::commandLineValue(it.value(), QStringLiteral("PluginFileName"))).canonicalFilePath();
        QVERIFY2(file.startsWith(programPlugins + QLatin1Char('/') + it.key() + QLatin1Char('/')),
                 qPrintable(it.key() + QStringLiteral(": ") + file));
    }

    // The GUI session logs on at the host.
    ZAV_TRY_VERIFY((mHostOutput += mHost.readAll(), mHostOutput.contains("logon of demo")));

    // No loader failed to load its plug-in from the program folder, and each is still running.
    const QString loaderLogs = readAll(mProfileFolder + QStringLiteral("/LOGS"), {QStringLiteral("*.log")});
    QVERIFY2(!loaderLogs.contains(QStringLiteral("Could not load Plugin")), qPrintable(loaderLogs.right(4000)));
    QCOMPARE(loaders().size(), mPlugins.size());

    // The session showed the host's first screen from a profile that the wizard made, which
    // holds no object catalogue of its own: the installation's counts.
    const QString dump = mProfileFolder + QStringLiteral("/tempObjects.xml");
    ZAV_TRY_VERIFY(QFileInfo::exists(dump));
    QVERIFY(!QFileInfo::exists(mProfileFolder + QStringLiteral("/objects.xml")));
    QVERIFY(QFileInfo::exists(kProgram + QStringLiteral("/objects.xml")));

    // The update program never ran, for the wizard nor at this start, and no FATAL or ERROR line
    // was logged since the wizard began: by the start centre, its wizard, the loaders or the
    // plug-ins.
    QVERIFY(!QFileInfo::exists(logs + QStringLiteral("/Renovel")));
    QStringList errors;
    for (const QString &folder : {logs, mProfileFolder + QStringLiteral("/LOGS")}) {
        for (const QString &line : readAll(folder, {QStringLiteral("*.log")}).split('\n')) {
            if (line.contains(QStringLiteral("|FATAL  |")) || line.contains(QStringLiteral("|ERROR  |")))
                errors << line;
        }
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

// As QTEST_MAIN, with the program folder made read-only first: the namespace it may need can
// only be entered while the process has one thread.
int main(int argc, char **argv)
{
    if (!ZavTest::makeFolderReadOnly(kProgram, &readOnlyHow(), &readOnlyError()) && readOnlyError().isEmpty())
        readOnlyError() = QStringLiteral("the program folder stays writable");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestInstalledWizard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installedwizard.moc"
