// Each plug-in shows words, not text ids: the plug-in file is started through the plug-in
// loader, as the start centre starts it, on a demonstration installation (the installation's
// English language file in the profile, a host simulator where the plug-in needs a host, the
// demonstration host's phrases for the GUI session). Every window and dialog that comes up is
// read: titles, labels, buttons, tool tips, menus and their actions, tab and header labels,
// list entries, message boxes. Then each action of the main windows is triggered once, so the
// dialogs behind the menus come up and are read too; every modal dialog is read and cancelled.
//
// One loader per process: each plug-in runs in a child process of this test ("-texts-of <Name>"),
// which writes what it found on its standard output.
#include "demohost.h"
#include "hostletmessages.h"
#include "hostsimulator.h"
#include "logmodule.h"
#include "sessionhost.h"
#include "textidscan.h"
#include "transporthost.h"
#include "zavconfig.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"
#include "zavtranslator.h"
#include "zavwindowtemplate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QTreeWidget>
#include <QWizardPage>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <signal.h>

namespace {

// Where the build lays the session plug-ins; "%1" in it stands for the plug-in's name.
QString pluginFolder(const QString &name)
{
    QString folder = QStringLiteral(ZAV_PLUGIN_FOLDER);
    return folder.contains(QLatin1String("%1")) ? folder.arg(name) : folder;
}

// ---------------------------------------------------------------------------------------------
// The child: one plug-in in the loader, every text it shows read.

class TextReader
{
public:
    // Reads one text; a text that holds a text id is noted with the place it was found.
    void text(const QString &where, const QString &shown)
    {
        if (shown.isEmpty())
            return;
        ++mTexts;
        if (dump())
            std::printf("TEXT\t%s\t%s\n", qPrintable(where), qPrintable(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        QString plain = shown;
        plain.remove(tags);
        const QRegularExpressionMatch match = TextIds::idPattern().match(plain);
        if (match.hasMatch())
            mBare.insert(where + QStringLiteral(": \"") + shown.left(120) + QLatin1Char('"'));
    }

    void action(const QString &where, QAction *action)
    {
        if (!action || action->isSeparator())
            return;
        const QString at = where + QStringLiteral("/action ") + action->objectName();
        text(at, action->text());
        text(at + QStringLiteral(" tool tip"), explicitToolTip(action));
        text(at + QStringLiteral(" status tip"), action->statusTip());
        if (QMenu *menu = action->menu())
            widget(menu, where + QStringLiteral("/menu"));
    }

    void model(const QString &where, QAbstractItemModel *model)
    {
        if (!model)
            return;
        for (int c = 0; c < model->columnCount(); ++c)
            text(where + QStringLiteral(" column ") + QString::number(c),
                 model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }

    // A widget and everything below it, hidden pages and tabs included.
    void widget(QWidget *root, const QString &where)
    {
        if (!root)
            return;
        QList<QWidget *> widgets{root};
        widgets += root->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            const QString at = where + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className())
                               + QLatin1Char(' ') + w->objectName();
            if (w->isWindow())
                text(at + QStringLiteral(" title"), w->windowTitle());
            text(at + QStringLiteral(" tool tip"), w->toolTip());
            text(at + QStringLiteral(" status tip"), w->statusTip());
            if (auto *label = qobject_cast<QLabel *>(w))
                text(at, label->text());
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                text(at, button->text());
            if (auto *group = qobject_cast<QGroupBox *>(w))
                text(at, group->title());
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                text(at + QStringLiteral(" placeholder"), edit->placeholderText());
            if (auto *spin = qobject_cast<QSpinBox *>(w)) {
                text(at + QStringLiteral(" prefix"), spin->prefix());
                text(at + QStringLiteral(" suffix"), spin->suffix());
            }
            if (auto *combo = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < combo->count(); ++i)
                    text(at + QStringLiteral(" item ") + QString::number(i), combo->itemText(i));
            if (auto *tabs = qobject_cast<QTabBar *>(w))
                for (int i = 0; i < tabs->count(); ++i) {
                    text(at + QStringLiteral(" tab ") + QString::number(i), tabs->tabText(i));
                    text(at + QStringLiteral(" tab tool tip ") + QString::number(i), tabs->tabToolTip(i));
                }
            if (auto *box = qobject_cast<QToolBox *>(w))
                for (int i = 0; i < box->count(); ++i)
                    text(at + QStringLiteral(" page ") + QString::number(i), box->itemText(i));
            if (auto *dock = qobject_cast<QDockWidget *>(w))
                text(at + QStringLiteral(" title"), dock->windowTitle());
            if (auto *menu = qobject_cast<QMenu *>(w))
                text(at + QStringLiteral(" title"), menu->title());
            if (auto *page = qobject_cast<QWizardPage *>(w)) {
                text(at + QStringLiteral(" title"), page->title());
                text(at + QStringLiteral(" subtitle"), page->subTitle());
            }
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                text(at + QStringLiteral(" informative"), box->informativeText());
                text(at + QStringLiteral(" detail"), box->detailedText());
            }
            if (auto *header = qobject_cast<QHeaderView *>(w))
                model(at, header->model());
            if (auto *list = qobject_cast<QListWidget *>(w))
                for (int i = 0; i < list->count(); ++i)
                    text(at + QStringLiteral(" entry ") + QString::number(i), list->item(i)->text());
            if (auto *tree = qobject_cast<QTreeWidget *>(w); tree && tree->headerItem())
                for (int c = 0; c < tree->columnCount(); ++c)
                    text(at + QStringLiteral(" header ") + QString::number(c), tree->headerItem()->text(c));
            for (QAction *a : w->actions())
                action(at, a);
        }
    }

    int texts() const { return mTexts; }
    QStringList bare() const
    {
        QStringList list = mBare.values();
        list.sort();
        return list;
    }

private:
    // ZAV_TEXTS_DUMP=1 lists every text read (to review the wording).
    static bool dump()
    {
        static const bool on = qEnvironmentVariableIntValue("ZAV_TEXTS_DUMP") == 1;
        return on;
    }

    // An action's tool tip is its text when none was set: only a set one is read.
    static QString explicitToolTip(QAction *action)
    {
        const QString tip = action->toolTip();
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        return tip == text ? QString() : tip;
    }

    QSet<QString> mBare;
    int mTexts = 0;
};

QString name(QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// Reads every new window and cancels modal dialogs while the plug-in runs; answers the logon of
// a plug-in that asks for one.
class Watcher : public QObject
{
public:
    explicit Watcher(TextReader *reader)
        : mReader(reader)
    {
        mTimer.setInterval(20);
        connect(&mTimer, &QTimer::timeout, this, &Watcher::poll);
        mTimer.start();
    }

    void poll()
    {
        // A dialog that has gone (or a new one at the same address) is handled anew.
        for (auto it = mHandled.begin(); it != mHandled.end();) {
            if (!it.value() || !it.value()->isVisible())
                it = mHandled.erase(it);
            else
                ++it;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // A modal dialog that is not active yet still blocks: the topmost visible one.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal())
                    modal = w;
        }
        if (!modal || mHandled.contains(modal))
            return;
        mHandled.insert(modal, modal);
        mReader->widget(modal, QStringLiteral("dialog ") + name(modal));
        ++mDialogs;
        auto *user = modal->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = modal->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (user && password && user->isVisible() && mLogons++ == 0) {
            user->setText(QStringLiteral("demo"));
            password->setText(QStringLiteral("demo"));
            QMetaObject::invokeMethod(modal, "prepareAccept", Qt::QueuedConnection);
            // A logon the host refused stays open: it is cancelled then.
            QPointer<QDialog> logon(qobject_cast<QDialog *>(modal));
            QTimer::singleShot(5000, this, [logon] {
                if (logon && logon->isVisible())
                    logon->reject();
            });
            return;
        }
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [target] {
            if (!target)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(target.data())) {
                QAbstractButton *escape = box->escapeButton();
                if (!escape && !box->buttons().isEmpty())
                    escape = box->buttons().last();
                if (escape)
                    escape->click();
                else
                    box->reject();
            } else if (auto *dialog = qobject_cast<QDialog *>(target.data())) {
                dialog->reject();
            } else {
                target->close();
            }
        });
    }

    int dialogs() const { return mDialogs; }

private:
    TextReader *mReader;
    QTimer mTimer;
    QHash<QWidget *, QPointer<QWidget>> mHandled;
    int mDialogs = 0;
    int mLogons = 0;
};

// Actions whose work ends the plug-in or its session: not triggered.
bool endsThePlugin(QAction *action)
{
    static const QStringList ending{QStringLiteral("PGM2519"), QStringLiteral("PGM2773"), QStringLiteral("PGM2983")};
    for (const QString &id : ending)
        if (action->text() == ZAVTranslator::getInstance()->translate(id))
            return true;
    const QString objectName = action->objectName().toLower();
    return objectName.contains(QLatin1String("exit")) || objectName.contains(QLatin1String("close"))
           || objectName.contains(QLatin1String("quit")) || objectName.contains(QLatin1String("logoff"));
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The loader's command line for a plug-in on the installation in base, as the start centre
// gives it.
QByteArrayList loaderArguments(const QString &plugin, const QString &base)
{
    const QString folder = pluginFolder(plugin);
    const QByteArray file = QFile::encodeName(QDir(folder).absoluteFilePath(plugin + QStringLiteral(".so")));
    return QByteArrayList{
        "tst_plugintexts",
        "-PluginFileName=" + file,
        "-PluginName=" + plugin.toUtf8(),
        "-InstanceKey=" + plugin.toUtf8() + "01",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(base) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(base) + "/",
        "-InstanceLogPath=" + QFile::encodeName(base) + "/log/",
        "-ProfilePath=" + QFile::encodeName(base) + "/",
        "-GlobalPath=" + QFile::encodeName(base) + "/",
        "-RUVEREPluginPath=" + QFile::encodeName(folder) + "/",
        "-Language=ENU",
        "-Version=DEMO",
        "-ProfileName=Demo",
        "-Caller=Marvolt",
    };
}

// Ends the processes this one started (the print manager's formatting workers) and waits until
// each has ended, so that none outlives the child and writes into the installation's folder
// after the test removed it.
void endChildProcesses()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QList<pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            children << pid;
    }
    auto running = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
    };
    for (pid_t pid : qAsConst(children))
        ::kill(pid, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (std::any_of(children.begin(), children.end(), running) && waited.elapsed() < 20000)
        QThread::msleep(20);
    for (pid_t pid : qAsConst(children))
        if (running(pid))
            ::kill(pid, SIGKILL);
    while (std::any_of(children.begin(), children.end(), running))
        QThread::msleep(20);
}

int runChild(const QString &plugin, bool configured, const QString &base, QByteArrayList arguments)
{
    // The installation's English texts, as a new profile gets them.
    QDir().mkpath(base + QStringLiteral("/LANG"));
    QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/LANG/zav_enu.xml"), base + QStringLiteral("/LANG/zav_enu.xml"));

    // The hosts a plug-in may talk to, on loopback.
    ZavHostSim::SessionHost sessionHost;
    std::unique_ptr<ZavHostSim::DemoHost> demo;
    ZavHostSim::TransportHost transport;
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    ZavHostSim::HostSimulator transportSim(options);
    quint16 port = 0;
    if (plugin == QLatin1String("Scenor")) {
        demo = std::make_unique<ZavHostSim::DemoHost>(QStringLiteral(ZAV_SOURCE_DIR "/tools/hostsim/demo"));
        QString error;
        if (!demo->load(&error) || !sessionHost.start(0, true))
            return 3;
        demo->install(&sessionHost);
        port = sessionHost.port();
        qputenv("ZAV_USERNAME", "demo");
        qputenv("ZAV_PASSWORD", "demo");
    } else {
        const ZavHostSim::ReplyResponder tables = transport.replyResponder();
        transportSim.setReplyResponder([tables](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
            if (telegram.payload.contains("CHKULOGIN"))
                return ZavHostSim::Reply{{"<Response></Response>"}, false};
            return tables(telegram);
        });
        if (!transportSim.start(0, true))
            return 3;
        port = transportSim.port();
    }
    {
        ZAVConfig global(base + QStringLiteral("/global.xml"));
        global.setValue(QStringLiteral("Profile1/MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        global.setValue(QStringLiteral("Profile1/MLTSRVPORT1"), QString::number(port));
        global.setValue(QStringLiteral("Profile1/Version"), QStringLiteral("DEMO"));
        global.setValue(QStringLiteral("Profile1/Language"), QStringLiteral("ENU"));
        global.setValue(QStringLiteral("Profile1/General/Language"), QStringLiteral("ENU"));
        global.sync();
    }

    if (configured && plugin == QLatin1String("Typhor")) {
        // A print manager set up earlier: it starts with its control window.
        ZAVConfig instance(base + QStringLiteral("/Typhor_CFG.xml"));
        instance.setValue(QStringLiteral("Instances/Typhor01/StartType"), QStringLiteral("Typhor"));
        instance.setValue(QStringLiteral("Instances/Typhor01/PRTMNGName"), QStringLiteral("PRTMNG01"));
        instance.sync();
    }

    TextReader reader;
    HostletInternal::setMessagePresenter([&reader](QMessageBox::Icon, const QString &title, const QString &text) {
        reader.text(QStringLiteral("loader message title"), title);
        reader.text(QStringLiteral("loader message"), text);
    });

    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());

    ZAVPluginLoader loader(argv.size(), argv.data());
    if (loader.hasEnded() || !loader.getPlugin()) {
        std::printf("LOADFAILED\t%d\n", loader.getExitCode());
        return 0;
    }
    // The session's words come from its host: the request is answered before the windows are read.
    QSignalSpy phrases(ZAVTranslator::getInstance(), &ZAVTranslator::finishRequestForLanguage);
    Watcher watcher(&reader);
    const bool started = loader.start();
    if (plugin == QLatin1String("Scenor") && phrases.isEmpty())
        phrases.wait(60000);
    settle(300);

    // The main windows as they stand, then the dialogs behind their actions.
    QList<QPointer<ZAVWindowTemplate>> windows;
    for (ZAVWindowTemplate *window : loader.getMainWindows())
        windows.append(window);
    for (const QPointer<ZAVWindowTemplate> &window : qAsConst(windows))
        reader.widget(window, QStringLiteral("window"));
    for (const QPointer<ZAVWindowTemplate> &window : qAsConst(windows)) {
        if (!window)
            continue;
        QList<QPointer<QAction>> actions;
        for (QAction *action : window->findChildren<QAction *>())
            actions.append(action);
        for (const QPointer<QAction> &action : qAsConst(actions)) {
            if (!action || !window || action->isSeparator() || action->menu() || !action->isEnabled()
                || endsThePlugin(action))
                continue;
            action->trigger();
            settle(50);
        }
    }
    settle(200);
    // Windows that came up on the way (non-modal dialogs, further windows).
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &loader)
            reader.widget(w, QStringLiteral("top level ") + name(w));

    for (const QString &line : reader.bare())
        std::printf("BARE\t%s\n", qPrintable(line));
    std::printf("STARTED\t%d\nWINDOWS\t%d\nDIALOGS\t%d\nTEXTS\t%d\nDONE\n", started ? 1 : 0, int(windows.size()),
                watcher.dialogs(), reader.texts());
    std::fflush(stdout);
    // The plug-in's own ending is not under test here; the process ends at once, its workers first.
    endChildProcesses();
    std::_Exit(0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The test: one child per plug-in.

class tst_PluginTexts : public QObject
{
    Q_OBJECT

private slots:
    void pluginShowsWords_data();
    void pluginShowsWords();
};

void tst_PluginTexts::pluginShowsWords_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<bool>("window");
    // Whether the demonstration installation gets the plug-in as far as its main window.
    QTest::newRow("GUI session") << "Scenor" << true;
    QTest::newRow("log viewer") << "Journex" << true;
    QTest::newRow("system monitor") << "Vigilor" << true;
    QTest::newRow("transport control") << "Trafolen" << true;
    QTest::newRow("print manager, first start") << "Typhor" << false;
    QTest::newRow("print manager, set up") << "Typhor/configured" << false;
    QTest::newRow("analytics portal") << "Brivant" << true;
}

void tst_PluginTexts::pluginShowsWords()
{
    QFETCH(QString, plugin);
    QFETCH(bool, window);
    // The installation's folder outlives the child: it is removed when the child has ended.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-texts-of"), plugin, work.path()});
    plugin = plugin.section(QLatin1Char('/'), 0, 0);
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(120000), "the plug-in did not end in time");
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("DONE")),
             qPrintable(lines.join(QLatin1Char('\n')) + QString::fromUtf8(child.readAllStandardError().right(3000))));
    QHash<QString, int> counts;
    QStringList bare;
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char('\t'), 0, 0);
        const QString value = line.section(QLatin1Char('\t'), 1);
        if (key == QLatin1String("BARE"))
            bare << value;
        else
            counts.insert(key, value.toInt());
    }
    qInfo("%s: %d windows, %d dialogs, %d texts read", qPrintable(plugin), counts.value(QStringLiteral("WINDOWS")),
          counts.value(QStringLiteral("DIALOGS")), counts.value(QStringLiteral("TEXTS")));
    if (window)
        QVERIFY2(counts.value(QStringLiteral("WINDOWS")) > 0, "no main window came up");
    else
        QVERIFY2(counts.value(QStringLiteral("DIALOGS")) > 0, "no dialog came up");
    QVERIFY(counts.value(QStringLiteral("TEXTS")) > 5);
    QVERIFY2(bare.isEmpty(), qPrintable(QString::number(bare.size()) + QStringLiteral(" texts show ids:\n")
                                        + bare.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "-texts-of") == 0) {
        const QString given = QString::fromLocal8Bit(argv[2]);
        const QString plugin = given.section(QLatin1Char('/'), 0, 0);
        const QString base = QString::fromLocal8Bit(argv[3]);
        // The process's command line is the loader's, as in the loader program: what the plug-in
        // starts (the print manager's formatting workers) takes the log folder and settings from it.
        QByteArrayList arguments = loaderArguments(plugin, base);
        QVector<char *> loaderArgv;
        for (QByteArray &argument : arguments)
            loaderArgv.append(argument.data());
        int loaderArgc = loaderArgv.size();
        loaderArgv.append(nullptr);
        QApplication app(loaderArgc, loaderArgv.data());
        QStandardPaths::setTestModeEnabled(true);
        return runChild(plugin, given.endsWith(QLatin1String("/configured")), base, arguments);
    }
    QApplication app(argc, argv);
    tst_PluginTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plugintexts.moc"
