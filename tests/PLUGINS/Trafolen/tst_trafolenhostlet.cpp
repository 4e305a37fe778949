// The transport-control plug-in file inside the plug-in loader: loaded and identified, the logon
// shown over no window, a cancelled logon ending the loader with exit code 0, a wrong then a
// right password against the host simulator (asked again in the dialog on screen) putting the
// window into the loader, and a whole run: logon, company load, a calculation of two means whose
// route-matrix rows reach the host, close.
// The window closed through the window system during a calculation (headless, and on an X
// display as a window manager closes it): closed once the closing box is confirmed.
// The loader's end during a calculation: in this process, and as the program itself, ended by
// SIGTERM while a mean's route matrix is being written.
#include "hostletmessages.h"
#include "hostsimulator.h"
#include "testsupport.h"
#include "transporthost.h"
#include "zavconfig.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"
#include "zavwindowtemplate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <memory>
#include <thread>

#include <signal.h>

using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Rows of the network tables carry the company's "LT" codes.
Row lt(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// Company 1/20 with one hall: A - B - C - D - E in a line, plus a long cut B - D. STAP runs
// A-B-C-D, FORK B-C-D-E and the cut; the waypoints carry the means as listed.
void fillNetwork(TransportHost &host)
{
    host.setRows(QStringLiteral("PFISTAM"),
                 {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSBEZ", "Lager 1"}, {"FSKOSL", "S1"}, {"FSFISL", "S2"},
                      {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
    host.setRows(QStringLiteral("PTMSTAM"),
                 {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMTYP", "STAP"}, {"TMBEZ", "Stapler"}},
                  Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "FORK"}, {"TMTYP", "FORK"}, {"TMBEZ", "Gabel"}}});
    host.setRows(QStringLiteral("PTMSUB1"), {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMLM", "EP"},
                                                 {"TMANLM", "1"}, {"TMOFFS", "0"}, {"TMOFFK", "0"}}});
    host.setRows(QStringLiteral("PLOSTAM"), {lt("LO", {{"LOORT", "L1"}, {"LOBER", "B1"}, {"LOLTXT", "Halle"}})});
    host.setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q001"}, {"QUBEZ", "Halle 1"}})});
    QList<Row> placements;
    int x = 0;
    for (const char *key : {"A", "B", "C", "D", "E"}) {
        placements << lt("QU", {{"QUQU", "Q001"}, {"QUWP", key}, {"QUARWP", "N"}, {"QUXKOO", QString::number(x)},
                                {"QUYKOO", "40"}});
        x += 100;
    }
    host.setRows(QStringLiteral("PQUSUB1"), placements);
    host.setRows(QStringLiteral("PSCHLUE"), {Row{{"SLKONZ", "S1"}, {"SLKGRP", "S2"}, {"SLID", "E120"}, {"SLKEY", "A"},
                                                 {"SLTXT2", "Tor 1"}, {"SLSTYP", "1"}}});
    struct Link
    {
        const char *from;
        const char *to;
        const char *length;
        QStringList means;
    };
    const QList<Link> links{{"A", "B", "10.000", {"STAP"}},
                            {"B", "C", "20.000", {"STAP", "FORK"}},
                            {"C", "D", "5.000", {"STAP", "FORK"}},
                            {"D", "E", "8.000", {"FORK"}},
                            {"B", "D", "40.000", {"FORK"}}};
    QList<Row> routes;
    for (const Link &link : links) {
        for (const auto &side : {qMakePair(link.from, link.to), qMakePair(link.to, link.from)}) {
            routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", side.first}, {"TSNWP", side.second}, {"TSTPMI", ""},
                                {"TSIAKZ", "0"}, {"TSBEWE", "50"}, {"TSOFFS", "0"}, {"TSWSTR", link.length}});
            for (const QString &mean : link.means)
                routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", side.first}, {"TSNWP", side.second}, {"TSTPMI", mean},
                                    {"TSBEWE", "10"}, {"TSOFFS", "0"}});
        }
    }
    host.setRows(QStringLiteral("PTLSTRE"), routes);
    host.setRows(QStringLiteral("PWPSTAM"),
                 {lt("WP", {{"WPWPID1", "Q001"}, {"WPWP", "A"}, {"WPORT", "L1"}, {"WPBER", "B1"}, {"WPREG", "1"},
                            {"WPVHOR", "1"}, {"WPNHOR", "9"}, {"WPTTLS", "1"}, {"WPTRES", "0"}, {"WPTCON", "0"},
                            {"WPTYM", "0"}})});
    QList<Row> carried;
    const QList<QPair<const char *, const char *>> entries{{"A", "STAP"}, {"B", "STAP"}, {"B", "FORK"}, {"C", "STAP"},
                                                           {"D", "STAP"}, {"D", "FORK"}, {"E", "FORK"}};
    for (const auto &entry : entries)
        carried << lt("WP", {{"WPWP", entry.first}, {"WPTPMI", entry.second}, {"WPUMKO", "0"}, {"WPGGNF", "0"}});
    host.setRows(QStringLiteral("PWPSUB1"), carried);
}

// Company 1/20 with one hall of count waypoints W001, W002 ... in a chain, linked both ways, all
// carrying STAP: its route matrix is every ordered pair of the chain plus one identity row a
// waypoint. With a count of 0 the hall and the mean are there, but no waypoint and no route.
void fillChain(TransportHost &host, int count)
{
    host.setRows(QStringLiteral("PFISTAM"),
                 {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSBEZ", "Lager 1"}, {"FSKOSL", "S1"}, {"FSFISL", "S2"},
                      {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
    host.setRows(QStringLiteral("PTMSTAM"),
                 {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMTYP", "STAP"}, {"TMBEZ", "Stapler"}}});
    host.setRows(QStringLiteral("PLOSTAM"), {lt("LO", {{"LOORT", "L1"}, {"LOBER", "B1"}, {"LOLTXT", "Halle"}})});
    host.setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q001"}, {"QUBEZ", "Halle 1"}})});
    if (count < 1)
        return;
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys << QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
    QList<Row> placements;
    QList<Row> carried;
    QList<Row> routes;
    for (int i = 0; i < count; ++i) {
        placements << lt("QU", {{"QUQU", "Q001"}, {"QUWP", keys.at(i)}, {"QUARWP", "N"}, {"QUXKOO", QString::number(i * 20)},
                                {"QUYKOO", "40"}});
        carried << lt("WP", {{"WPWP", keys.at(i)}, {"WPTPMI", "STAP"}, {"WPUMKO", "0"}, {"WPGGNF", "0"}});
        if (i == 0)
            continue;
        for (const auto &side : {qMakePair(keys.at(i - 1), keys.at(i)), qMakePair(keys.at(i), keys.at(i - 1))}) {
            routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", side.first}, {"TSNWP", side.second}, {"TSTPMI", ""},
                                {"TSIAKZ", "0"}, {"TSBEWE", "50"}, {"TSOFFS", "0"}, {"TSWSTR", "10.000"}});
            routes << lt("TS", {{"TSSID1", "Q001"}, {"TSVWP", side.first}, {"TSNWP", side.second}, {"TSTPMI", "STAP"},
                                {"TSBEWE", "10"}, {"TSOFFS", "0"}});
        }
    }
    host.setRows(QStringLiteral("PQUSUB1"), placements);
    host.setRows(QStringLiteral("PWPSUB1"), carried);
    host.setRows(QStringLiteral("PTLSTRE"), routes);
    host.setRows(QStringLiteral("PWPSTAM"),
                 {lt("WP", {{"WPWPID1", "Q001"}, {"WPWP", keys.first()}, {"WPORT", "L1"}, {"WPBER", "B1"}, {"WPREG", "1"},
                            {"WPVHOR", "1"}, {"WPNHOR", "9"}, {"WPTTLS", "1"}, {"WPTRES", "0"}, {"WPTCON", "0"},
                            {"WPTYM", "0"}})});
}

// The route-matrix rows as lines: fields in record order without the time stamp, "|" between
// them, sorted.
QStringList matrixLines(const QList<Row> &rows)
{
    static const QStringList stamp{"TSAJH", "TSAJA", "TSAMO", "TSATA", "TSASTD", "TSAMIN", "TSASEK"};
    QStringList lines;
    for (const Row &row : rows) {
        QStringList fields;
        for (const auto &field : TransportHost::recordLayout(QStringLiteral("PTPSTRE")))
            if (!stamp.contains(field.first))
                fields << row.value(field.first);
        lines << fields.join(QLatin1Char('|'));
    }
    lines.sort();
    return lines;
}

QStringList expectedLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("cannot read ") + path};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1Char('#')))
            lines << line;
    return lines;
}

// The host simulator as the plug-in meets it: telegrams in envelopes of job type CLD.
ZavHostSim::Options envelopeOptions()
{
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    return options;
}

// The global config of a work folder: the host of profile 1 is the simulator on its port.
void writeGlobalConfig(const QString &work, quint16 port)
{
    ZAVConfig global(work + QStringLiteral("/global.xml"));
    global.setDefaultGroupPrefix(QStringLiteral("Profile1"));
    global.setDefaultValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    global.setDefaultValue(QStringLiteral("MLTSRVPORT1"), QString::number(port));
    global.sync();
}

// The loader of instance TLS1 whose global config, instance config, log and profile lie in one
// work folder. It keeps its argument list, which the loader may read for as long as it lives.
struct InstanceLoader
{
    explicit InstanceLoader(const QString &work)
        : arguments{
              "tst_trafolenhostlet",
              "-PluginFileName=Trafolen",
              "-InstanceKey=TLS1",
              "-StartMode=INSTANCE",
              "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
              "-GlobalConfigKey=Profile1",
              "-InstanceConfigPath=" + QFile::encodeName(work),
              "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
              "-ProfilePath=" + QFile::encodeName(work),
              "-ConfigPrefix=T",
              "-RUVEREPluginPath=" TRAFOLEN_PLUGIN_DIR,
          }
        , argv(pointers(arguments))
        , loader(argv.size(), argv.data())
    {
    }

    static QVector<char *> pointers(QByteArrayList &arguments)
    {
        QVector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.append(argument.data());
        return argv;
    }

    QByteArrayList arguments;
    QVector<char *> argv;
    ZAVPluginLoader loader;
};

// A calculation run: company 1/20's network on the host simulator, which accepts every logon;
// the work folder's global config pointing at it; the loader of the folder, its plug-in set to
// the company of an earlier session and to the calculation log in the folder. The host is
// declared first, so that the loader ends before the simulator and the simulator before the host.
struct CalculationRun
{
    // Fails the running test (and returns) where a step does not succeed.
    void start(const QString &folder)
    {
        fillNetwork(host);
        const ZavHostSim::ReplyResponder tables = host.replyResponder();
        sim.setReplyResponder([tables](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
            if (telegram.payload.contains("CHKULOGIN"))
                return ZavHostSim::Reply{{"<Response></Response>"}, false};
            return tables(telegram);
        });
        QVERIFY(sim.start(0, true));
        work = folder;
        QVERIFY(QDir().mkpath(work));
        writeGlobalConfig(work, sim.port());
        instance = std::make_unique<InstanceLoader>(work);
        ZAVPluginLoader &loader = instance->loader;
        QVERIFY(loader.getPlugin());
        ZAVConfig *pluginConfig = loader.getPlugin()->getPluginConfig();
        QVERIFY(pluginConfig);
        // The company of an earlier session, and the calculation log.
        pluginConfig->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        pluginConfig->setValue(QStringLiteral("CalculationLogEnabled"), true);
        pluginConfig->setValue(QStringLiteral("CalculationLogPath"), work + QStringLiteral("/calc.log"));
    }

    TransportHost host;
    ZavHostSim::HostSimulator sim{envelopeOptions()};
    QString work;
    std::unique_ptr<InstanceLoader> instance;
};

// Picks the means in the means dialog as a user clicks them: FORK, then STAP with Ctrl held.
void pickForkThenStap(QTableWidget *means)
{
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const QString &key : {QStringLiteral("FORK"), QStringLiteral("STAP")}) {
        for (QTableWidgetItem *item : means->findItems(key, Qt::MatchExactly)) {
            if (item->column() != 0)
                continue;
            const QRect cell = means->visualItemRect(item);
            QTest::mouseClick(means->viewport(), Qt::LeftButton, modifiers, cell.center());
            modifiers = Qt::ControlModifier;
        }
    }
}

// The window's menu action that starts the calculation, or null while it is not there.
QAction *calculationAction(ZAVWindowTemplate *window)
{
    QAction *start = nullptr;
    for (QAction *action : window->findChildren<QAction *>())
        if (action->property("PGMTXT").toString() == QLatin1String("PGM2822"))
            start = action;
    return start;
}

// Counts the hide events of the widget it watches.
class HideCounter : public QObject
{
public:
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

} // namespace

class tst_TrafolenHostlet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelledLogonEndsWithZero();
    void logonThenWindow();
    void calculationRunEndToEnd();
    void closeDuringTheCalculationIsCarriedOut_data();
    void closeDuringTheCalculationIsCarriedOut();
    void closeOnAnXDisplayDuringTheCalculation_data();
    void closeOnAnXDisplayDuringTheCalculation();
    void terminationDuringTheCalculation();
    void terminationWhileAMeanIsWritten();

private:
    QTemporaryDir mWork;
};

void tst_TrafolenHostlet::initTestCase()
{
    QVERIFY(mWork.isValid());
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &, const QString &) {});
}

void tst_TrafolenHostlet::cancelledLogonEndsWithZero()
{
    const QString work = mWork.path();
    InstanceLoader instance(work);
    ZAVPluginLoader &loader = instance.loader;
    QVERIFY(!loader.hasEnded());
    QVERIFY(loader.getPlugin());
    QCOMPARE(loader.getPlugin()->getPluginInternalName(), QStringLiteral("Trafolen"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Transport Control System"));

    // The logon comes up modally while the instance starts; it is cancelled.
    QString logonClass;
    bool userFieldFound = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        logonClass = QString::fromLatin1(dialog->metaObject()->className());
        userFieldFound = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser")) != nullptr;
        dialog->reject();
    });
    poll.start();
    const int code = loader.run();
    poll.stop();
    QCOMPARE(logonClass, QStringLiteral("LogonDialog"));
    QVERIFY(userFieldFound);
    QCOMPARE(code, 0);
    QVERIFY(loader.getMainWindows().isEmpty());
}

void tst_TrafolenHostlet::logonThenWindow()
{
    ZavHostSim::TransportHost host;
    ZavHostSim::HostSimulator sim(envelopeOptions());
    const ZavHostSim::ReplyResponder tables = host.replyResponder();
    auto logins = std::make_shared<QAtomicInt>(0);
    sim.setReplyResponder([tables, logins](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
        if (!telegram.payload.contains("CHKULOGIN"))
            return tables(telegram);
        logins->ref();
        if (telegram.payload.contains("<PASS>right</PASS>"))
            return ZavHostSim::Reply{{"<Response></Response>"}, false};
        return ZavHostSim::Reply{{"<Response><ERROR><TXT-USER>WRONG</TXT-USER></ERROR></Response>"}, false};
    });
    QVERIFY(sim.start(0, true));
    const QString work = mWork.path() + QStringLiteral("/run2");
    QVERIFY(QDir().mkpath(work));
    writeGlobalConfig(work, sim.port());
    InstanceLoader instance(work);
    ZAVPluginLoader &loader = instance.loader;
    QVERIFY(loader.getPlugin());

    // The logon is answered twice: a wrong, then the right password. Other dialogs (the company
    // choice after an empty load) are cancelled. The refused logon is asked again in the dialog
    // on screen, with the host's text and the user kept: it never goes and comes back between
    // (a window manager can lose a window mapped, unmapped and mapped again at once).
    QStringList passwords{QStringLiteral("wrong"), QStringLiteral("right")};
    QStringList seen;
    QPointer<QDialog> logon;
    HideCounter counter;
    int hidesBeforeAskingAgain = -1;
    QString shownAgain;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
        if (name != QLatin1String("LogonDialog") || !user || !password || passwords.isEmpty()) {
            seen << name;
            dialog->reject();
            return;
        }
        if (seen.contains(QStringLiteral("logon:") + passwords.first()))
            return;
        seen << QStringLiteral("logon:") + passwords.first();
        if (!logon) {
            logon = dialog;
            dialog->installEventFilter(&counter);
        } else if (hidesBeforeAskingAgain < 0) {
            hidesBeforeAskingAgain = counter.hides;
            auto *error = dialog->findChild<QLabel *>(QStringLiteral("labelErrorMessage"));
            shownAgain = (dialog == logon ? QString() : QStringLiteral("another dialog: ")) + user->text()
                         + QLatin1Char('|') + password->text() + QLatin1Char('|') + (error ? error->text() : QString());
        }
        user->setText(QStringLiteral("carl"));
        password->setText(passwords.takeFirst());
        QMetaObject::invokeMethod(dialog, "prepareAccept");
    });
    poll.start();
    QVERIFY(loader.start());
    poll.stop();
    if (logon)
        logon->removeEventFilter(&counter);
    QCOMPARE(int(*logins), 2);
    QCOMPARE(seen.mid(0, 2), QStringList({"logon:wrong", "logon:right"}));
    QCOMPARE(hidesBeforeAskingAgain, 0);
    QCOMPARE(shownAgain, QStringLiteral("carl||WRONG"));
    QCOMPARE(loader.getMainWindows().size(), 1);
}

void tst_TrafolenHostlet::calculationRunEndToEnd()
{
    const QByteArray savedUser = qgetenv("USERNAME");
    qputenv("USERNAME", "tester");
    CalculationRun run;
    run.start(mWork.path() + QStringLiteral("/run3"));
    if (QTest::currentTestFailed())
        return;
    TransportHost &host = run.host;
    ZavHostSim::HostSimulator &sim = run.sim;
    const QString &work = run.work;
    ZAVPluginLoader &loader = run.instance->loader;

    // What a user does: logs on, starts the calculation from the menu once the window is there,
    // picks FORK then STAP, confirms the closing box and closes the window.
    QStringList seen;
    QStringList boxes;
    bool calculationStarted = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
            auto *means = dialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
            if (name == QLatin1String("LogonDialog") && user && password && !seen.contains(QStringLiteral("logon"))) {
                seen << QStringLiteral("logon");
                user->setText(QStringLiteral("carl"));
                password->setText(QStringLiteral("right"));
                QMetaObject::invokeMethod(dialog, "prepareAccept");
            } else if (name == QLatin1String("AddTransportMDialog") && means) {
                seen << QStringLiteral("means");
                pickForkThenStap(means);
                dialog->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->text() + QLatin1Char('|') + box->informativeText();
                box->accept();
            } else if (!seen.contains(QStringLiteral("logon")) || name != QLatin1String("LogonDialog")) {
                seen << name;
                dialog->reject();
            }
            return;
        }
        const QList<ZAVWindowTemplate *> windows = loader.getMainWindows();
        if (calculationStarted || windows.size() != 1)
            return;
        QAction *start = calculationAction(windows.first());
        if (!start)
            return;
        calculationStarted = true;
        seen << QStringLiteral("window");
        // From the event loop, not from inside this timer: the dialogs of the run need it to fire.
        QPointer<ZAVWindowTemplate> window = windows.first();
        QTimer::singleShot(0, start, [start, window] {
            start->trigger();
            if (window)
                window->close();
        });
    });
    poll.start();
    const int code = loader.run();
    poll.stop();
    sim.stop();
    if (savedUser.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", savedUser);

    QCOMPARE(seen, QStringList({"logon", "window", "means"}));
    QCOMPARE(boxes, QStringList({QStringLiteral("PGM2831|PGM2678:\n\nFORK, STAP")}));
    // Closing the window ended the session, and with it the loader (the plug-in's code).
    QCOMPARE(code, 1002);
    QVERIFY(loader.getMainWindows().isEmpty());

    const QStringList rows = matrixLines(host.rows(QStringLiteral("PTPSTRE")));
    const QStringList expected = expectedLines(QStringLiteral(TRAFOLEN_TEST_DATA "/route-matrix-fork-stap.txt"));
    if (rows != expected)
        qWarning().noquote() << "PTPSTRE rows:\n" + rows.join(QLatin1Char('\n'));
    QCOMPARE(rows, expected);

    QFile log(work + QStringLiteral("/calc.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral(" 2 means of transport were calculated:\n")));
    QVERIFY(text.contains(QStringLiteral(" FORK, STAP\n")));
    QVERIFY(!text.contains(QStringLiteral("failed")));
}

// The user closes the window through the window system (its title bar) while the route matrices
// are built. On X the calculation holds the user's input back, the close with it, until its
// closing box runs and blocks the window, where Qt drops a close; the headless platform lets held
// events through when it makes the box's window, before the box blocks. Either way the close is
// not lost: the window closes (once the box is confirmed, where it came while the box was up) and
// the session ends, the matrices written whole.
void tst_TrafolenHostlet::closeDuringTheCalculationIsCarriedOut_data()
{
    QTest::addColumn<bool>("whileTheBoxIsUp");
    QTest::newRow("closed while the means are calculated") << false;
    QTest::newRow("closed while the closing box is up") << true;
}

void tst_TrafolenHostlet::closeDuringTheCalculationIsCarriedOut()
{
    QFETCH(bool, whileTheBoxIsUp);
    const QByteArray savedUser = qgetenv("USERNAME");
    qputenv("USERNAME", "tester");
    auto restoreUser = qScopeGuard([savedUser] {
        if (savedUser.isNull())
            qunsetenv("USERNAME");
        else
            qputenv("USERNAME", savedUser);
    });
    CalculationRun run;
    run.start(mWork.path() + (whileTheBoxIsUp ? QStringLiteral("/run5b") : QStringLiteral("/run5a")));
    if (QTest::currentTestFailed())
        return;
    const QString &work = run.work;
    ZAVPluginLoader &loader = run.instance->loader;

    QStringList boxes;
    bool calculationStarted = false;
    bool calculationReturned = false;
    bool closeSent = false;
    bool openAfterTheRun = false;
    bool boxConfirmedByKey = false;
    QPointer<ZAVWindowTemplate> window;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
            auto *means = dialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
            if (name == QLatin1String("LogonDialog") && user && password) {
                user->setText(QStringLiteral("carl"));
                password->setText(QStringLiteral("right"));
                QMetaObject::invokeMethod(dialog, "prepareAccept");
            } else if (name == QLatin1String("AddTransportMDialog") && means) {
                pickForkThenStap(means);
                dialog->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                if (whileTheBoxIsUp && window && !closeSent) {
                    closeSent = true;
                    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        window->windowHandle());
                }
                // What the window system holds comes in while the box is up, as it does while a
                // user reads it.
                QWindowSystemInterface::flushWindowSystemEvents();
                boxes << box->text();
                if (whileTheBoxIsUp) {
                    // The user's keys still reach the box while its close is kept: Return
                    // confirms it.
                    QWindow *boxWindow = box->windowHandle();
                    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        boxWindow, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                        boxWindow, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                    QWindowSystemInterface::flushWindowSystemEvents();
                    boxConfirmedByKey = !box->isVisible();
                }
                box->accept();
            } else {
                dialog->reject();
            }
            return;
        }
        const QList<ZAVWindowTemplate *> windows = loader.getMainWindows();
        if (calculationStarted || windows.size() != 1)
            return;
        QAction *start = calculationAction(windows.first());
        if (!start)
            return;
        calculationStarted = true;
        window = windows.first();
        QTimer::singleShot(0, start, [&, start] {
            start->trigger();
            calculationReturned = true;
            // Behind whatever the run left queued: a window still open now stays open.
            QMetaObject::invokeMethod(
                &loader,
                [&] {
                    if (!window || !window->isVisible())
                        return;
                    openAfterTheRun = true;
                    window->close();
                },
                Qt::QueuedConnection);
        });
    });
    // The close comes from the window system once the run has begun the first mean.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (whileTheBoxIsUp || closeSent || !window || calculationReturned)
            return;
        QFile log(work + QStringLiteral("/calc.log"));
        if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains(" ** New means of transport: \"FORK\" (1/2)."))
            return;
        closeSent = true;
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window->windowHandle());
    });
    poll.start();
    watch.start();
    const int code = loader.run();
    poll.stop();
    watch.stop();
    run.sim.stop();

    QVERIFY(closeSent);
    QVERIFY(calculationReturned);
    QCOMPARE(boxes, QStringList({QStringLiteral("PGM2831")}));
    QCOMPARE(boxConfirmedByKey, whileTheBoxIsUp);
    QVERIFY2(!openAfterTheRun, "the close was dropped");
    QCOMPARE(code, 1002);
    QVERIFY(loader.getMainWindows().isEmpty());
    QCOMPARE(matrixLines(run.host.rows(QStringLiteral("PTPSTRE"))),
             expectedLines(QStringLiteral(TRAFOLEN_TEST_DATA "/route-matrix-fork-stap.txt")));
}

// The same on an X server, in the loader program: the close goes to the window as a window
// manager sends it (WM_DELETE_WINDOW) while the route matrix is built, and X keeps it with the
// user's input the calculation holds back until a box of the run lets it in: the closing box, or
// before it the box that says the company has no waypoints. Once the closing box is confirmed the
// window closes and the loader ends with the session.
void tst_TrafolenHostlet::closeOnAnXDisplayDuringTheCalculation_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::newRow("a chain of 30 waypoints") << 30;
    QTest::newRow("a company without waypoints") << 0;
}

void tst_TrafolenHostlet::closeOnAnXDisplayDuringTheCalculation()
{
    QFETCH(int, waypoints);
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps.sh installs it)");
    TransportHost host;
    fillChain(host, waypoints);
    ZavHostSim::HostSimulator sim(envelopeOptions());
    const ZavHostSim::ReplyResponder tables = host.replyResponder();
    sim.setReplyResponder([tables](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
        if (telegram.payload.contains("CHKULOGIN"))
            return ZavHostSim::Reply{{"<Response></Response>"}, false};
        // The delete of the mean's old rows takes a while, so that the user's close comes
        // within the calculation on a fast machine as well.
        if (telegram.payload.contains("DELPGM") && telegram.payload.contains("PTPSTRE"))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return tables(telegram);
    });
    QVERIFY(sim.start(0, true));
    const QString work = mWork.path() + QStringLiteral("/run6-%1").arg(waypoints);
    QVERIFY(QDir().mkpath(work));
    writeGlobalConfig(work, sim.port());
    QStringList arguments;
    {
        InstanceLoader instance(work);
        QVERIFY(instance.loader.getPlugin());
        ZAVConfig *pluginConfig = instance.loader.getPlugin()->getPluginConfig();
        QVERIFY(pluginConfig);
        pluginConfig->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        pluginConfig->sync();
        for (const QByteArray &argument : instance.arguments.mid(1))
            arguments << QFile::decodeName(argument);
    }
    QProcess display;
    const QString displayName = ZavTest::startVirtualDisplay(display, xvfb, work + QStringLiteral("/xvfb.log"));
    QVERIFY2(!displayName.isEmpty(), "the virtual display did not start");
    auto stopDisplay = qScopeGuard([&display] {
        display.terminate();
        display.waitForFinished(30000);
    });

    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TRAFOLEN_USER_LIBRARY));
    environment.insert(QStringLiteral("TRAFOLEN_USER_MEANS"), QStringLiteral("STAP"));
    environment.insert(QStringLiteral("TRAFOLEN_USER_CLOSE"), QStringLiteral("1"));
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    loader.setProcessEnvironment(environment);
    loader.setProcessChannelMode(QProcess::MergedChannels);
    loader.start(QStringLiteral(HOSTLET_BINARY), arguments);
    QVERIFY(loader.waitForStarted());
    auto stop = qScopeGuard([&loader] {
        if (loader.state() != QProcess::NotRunning) {
            loader.kill();
            loader.waitForFinished();
        }
    });
    // A bound for a loader that does not end (the preloaded user ends a window left open itself),
    // not for a slow one: on a loaded machine the loader, Xvfb and the calculation share it.
    const bool ended = loader.waitForFinished(2 * ZavTest::kHangBoundMs);
    const QByteArray output = loader.readAll();
    sim.stop();

    QVERIFY2(ended, output.right(3000).constData());
    QVERIFY2(output.contains("TRAFOLEN_USER: closed the window during the calculation"), output.right(3000).constData());
    // Without waypoints the run said so in a box of its own before its closing box.
    QCOMPARE(output.contains("TRAFOLEN_USER: confirmed the box \"KRT0028\""), waypoints == 0);
    QVERIFY2(!output.contains("TRAFOLEN_USER: the window stayed open"), "the close was dropped");
    QCOMPARE(loader.exitStatus(), QProcess::NormalExit);
    // The session's end code 1002, as a process's exit status keeps it (its low byte).
    QCOMPARE(loader.exitCode(), 1002 & 0xff);
    // The mean was written whole: the close came before the closing box.
    int identities = 0;
    for (const Row &row : host.rows(QStringLiteral("PTPSTRE")))
        identities += row.value(QStringLiteral("TSVWP")) == row.value(QStringLiteral("TSNWP")) ? 1 : 0;
    QCOMPARE(identities, waypoints);
}

// The loader's orderly end (what SIGTERM or the start centre's going starts) while the window
// builds the route matrices: the calculation stops, no mean's routes are deleted or written on
// the host after that, no closing box comes, and the loader ends with exit code 0.
void tst_TrafolenHostlet::terminationDuringTheCalculation()
{
    CalculationRun run;
    run.start(mWork.path() + QStringLiteral("/run4"));
    if (QTest::currentTestFailed())
        return;
    TransportHost &host = run.host;
    ZavHostSim::HostSimulator &sim = run.sim;
    const QString &work = run.work;
    ZAVPluginLoader &loader = run.instance->loader;
    auto routeMatrixDeletes = [&host]() {
        int count = 0;
        for (const QByteArray &request : host.requests())
            count += request.contains("DELPGM") && request.contains("PTPSTRE") ? 1 : 0;
        return count;
    };

    QStringList boxes;
    bool calculationStarted = false;
    bool ended = false;
    int deletesAtTheEnd = -1;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdUser"));
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lineStdPassword"));
            auto *means = dialog->findChild<QTableWidget *>(QStringLiteral("tableTransportMeans"));
            if (name == QLatin1String("LogonDialog") && user && password) {
                user->setText(QStringLiteral("carl"));
                password->setText(QStringLiteral("right"));
                QMetaObject::invokeMethod(dialog, "prepareAccept");
            } else if (name == QLatin1String("AddTransportMDialog") && means) {
                pickForkThenStap(means);
                dialog->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->text();
                box->accept();
            } else {
                dialog->reject();
            }
            return;
        }
        const QList<ZAVWindowTemplate *> windows = loader.getMainWindows();
        if (calculationStarted || windows.size() != 1)
            return;
        QAction *start = calculationAction(windows.first());
        if (!start)
            return;
        calculationStarted = true;
        QTimer::singleShot(0, start, [start] { start->trigger(); });
    });
    // The end comes with the first events the run lets through once it has begun the first mean.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (ended || !calculationStarted)
            return;
        QFile log(work + QStringLiteral("/calc.log"));
        if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains(" ** New means of transport: \"FORK\" (1/2)."))
            return;
        ended = true;
        deletesAtTheEnd = routeMatrixDeletes();
        loader.closeOnTerminationRequest();
    });
    poll.start();
    watch.start();
    const int code = loader.run();
    poll.stop();
    watch.stop();
    sim.stop();

    QVERIFY(ended);
    QCOMPARE(code, 0);
    QCOMPARE(deletesAtTheEnd, 0);
    QCOMPARE(routeMatrixDeletes(), 0);
    QVERIFY(host.rows(QStringLiteral("PTPSTRE")).isEmpty());
    QVERIFY(boxes.isEmpty());
    QVERIFY(loader.getMainWindows().isEmpty());
    QFile log(work + QStringLiteral("/calc.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("*** Calculation stopped ***"));
    QVERIFY(!text.contains("*** Calculation finished ***"));
}

// The loader program ended by SIGTERM right after the host deleted a mean's old route-matrix rows,
// while the host takes 3 s for each write of 1,900 rows: the loader's end waits until the mean is
// written whole (beyond its usual 8 s limit, as long as the requests left may take), then ends with
// exit code 0. The loader is the program as the start centre starts it, a user preloaded into it.
void tst_TrafolenHostlet::terminationWhileAMeanIsWritten()
{
    // 80 waypoints: 80 identities and 80 x 79 connections, 4 writes, 12 s after the delete.
    constexpr int kWaypoints = 80;
    TransportHost host;
    fillChain(host, kWaypoints);
    ZavHostSim::HostSimulator sim(envelopeOptions());
    const ZavHostSim::ReplyResponder tables = host.replyResponder();
    sim.setReplyResponder([tables](const ZavHostSim::Telegram &telegram) -> ZavHostSim::Reply {
        if (telegram.payload.contains("CHKULOGIN"))
            return ZavHostSim::Reply{{"<Response></Response>"}, false};
        if (telegram.payload.contains("WRITEPGM") && telegram.payload.contains("PTPSTRE"))
            std::this_thread::sleep_for(std::chrono::seconds(3));
        return tables(telegram);
    });
    QVERIFY(sim.start(0, true));
    const QString work = mWork.path() + QStringLiteral("/run5");
    QVERIFY(QDir().mkpath(work));
    writeGlobalConfig(work, sim.port());
    QStringList arguments;
    {
        // The plug-in's settings of an earlier session: the company, and no calculation log.
        InstanceLoader instance(work);
        QVERIFY(instance.loader.getPlugin());
        ZAVConfig *pluginConfig = instance.loader.getPlugin()->getPluginConfig();
        QVERIFY(pluginConfig);
        pluginConfig->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
        pluginConfig->sync();
        for (const QByteArray &argument : instance.arguments.mid(1))
            arguments << QFile::decodeName(argument);
    }
    auto routeMatrixDeletes = [&host]() {
        int count = 0;
        for (const QByteArray &request : host.requests())
            count += request.contains("DELPGM") && request.contains("PTPSTRE") ? 1 : 0;
        return count;
    };

    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TRAFOLEN_USER_LIBRARY));
    environment.insert(QStringLiteral("TRAFOLEN_USER_MEANS"), QStringLiteral("STAP"));
    // Under the address sanitizer the preloaded user comes before its run-time library.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    loader.setProcessEnvironment(environment);
    loader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    loader.start(QStringLiteral(HOSTLET_BINARY), arguments);
    QVERIFY(loader.waitForStarted());
    auto stop = qScopeGuard([&loader] {
        if (loader.state() != QProcess::NotRunning) {
            loader.kill();
            loader.waitForFinished();
        }
    });

    // The delete comes once the preloaded user has logged on and started the calculation.
    QVERIFY2(QTest::qWaitFor([&] { return routeMatrixDeletes() == 1 || loader.state() == QProcess::NotRunning; },
                                 ZavTest::kHangBoundMs),
             "the route matrix was not deleted on the host: the calculation did not start");
    QCOMPARE(loader.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(loader.processId()), SIGTERM), 0);
    QVERIFY(loader.waitForFinished(ZavTest::kHangBoundMs));
    sim.stop();

    QCOMPARE(loader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(loader.exitCode(), 0);
    QCOMPARE(routeMatrixDeletes(), 1);
    int identities = 0;
    int connections = 0;
    for (const Row &row : host.rows(QStringLiteral("PTPSTRE"))) {
        QCOMPARE(row.value(QStringLiteral("TSTPMI")).trimmed(), QStringLiteral("STAP"));
        ++(row.value(QStringLiteral("TSVWP")) == row.value(QStringLiteral("TSNWP")) ? identities : connections);
    }
    QCOMPARE(identities, kWaypoints);
    QCOMPARE(connections, kWaypoints * (kWaypoints - 1));
    // The end said it waited for the writing, and the process ended orderly after it.
    QString logs;
    QDirIterator files(work + QStringLiteral("/log"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            logs += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(logs.contains(QStringLiteral("The end waits for work that must not be cut: the route matrix of transport "
                                          "mean STAP being written to the host")),
             qPrintable(logs.right(3000)));
    QVERIFY(!logs.contains(QStringLiteral("did not end within the limit")));
}

QTEST_MAIN(tst_TrafolenHostlet)
#include "tst_trafolenhostlet.moc"
