// A host list of 1,000 announced rows in a GUI session against the host simulator on loopback:
// loaded block by block through "IncrementalRequest" telegrams, bound to its button area, its
// selection recorded in the table profile and restored on the next display of the list, and the
// option of a button returned to the host for the selected rows.

#include "comguises.h"
#include "duravo.h"
#include "listhost.h"
#include "scenor.h"
#include "sessionhost.h"
#include "tableprofile.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavconfig.h"
#include "zavcontextmenu.h"
#include "zavdatamodel.h"
#include "zavguiinstance.h"
#include "zavsubdisplay.h"
#include "zavtableframe.h"
#include "zavtableview.h"

#include <QAction>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include "testsupport.h"

using ZavHostSim::ListHost;
using ZavHostSim::ListScreen;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionTelegram;

namespace {

// The elements of the sent document below the given element, as a compact text.
QString partOf(const QByteArray &xml, const QString &element)
{
    QXmlStreamReader reader(xml);
    QString out;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && depth == 0 && reader.name() == element)
            depth = 1;
        else if (reader.isStartElement() && depth > 0)
            ++depth;
        if (depth == 0)
            continue;
        if (reader.isStartElement()) {
            out += QLatin1Char('<') + reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                out += QStringLiteral(" %1=\"%2\"").arg(a.name().toString(), a.value().toString());
            out += QLatin1Char('>');
        } else if (reader.isEndElement()) {
            out += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
            if (--depth == 0)
                break;
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            out += reader.text().toString();
        }
    }
    return out;
}

struct ProbeRestore
{
    ~ProbeRestore() { ZAVTableView::setMemoryProbe({}); }
};

} // namespace

class tst_ListSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void listLoadedBlockByBlock_data();
    void listLoadedBlockByBlock();
    void selectionSurvivesTheNextDisplay_data();
    void selectionSurvivesTheNextDisplay();

private:
    ZAVGUIInstance *startInstance();
    ZAVTableView *shownTable(ZAVGUIInstance *instance) const;

    QTemporaryDir mDir;
    SessionHost mHost;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    QList<QPointer<ZAVGUIInstance>> mInstances;
};

void tst_ListSession::initTestCase()
{
    qRegisterMetaType<COMGUISES::SessionStates>("COMGUISES::SessionStates");
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    QVERIFY(mHost.start(0, true));
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("KillSession"), 5);
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("LST"));
    mInstance->setValue(QStringLiteral("StartType"), QStringLiteral("KRT"));
    mPlugin = new Scenor();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
}

void tst_ListSession::cleanupTestCase()
{
    delete mPlugin;
    mHost.stop();
    Duravo::setLocalAddressSource({});
}

void tst_ListSession::cleanup()
{
    // The list is gone with its test function: the exit request gets the host's own answer.
    mHost.setLoginResponder({});
    mHost.setTelegramResponder({});
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(mInstances)) {
        if (instance && instance->getState() != ZAVInstanceInterface::Finished && instance->getSession())
            instance->getSession()->slotTerminateSession();
    }
    mInstances.clear();
    if (mPlugin->getUsageTimer())
        mPlugin->getUsageTimer()->stop();
    ZAV_TRY_VERIFY(mPlugin->getInstances().isEmpty());
    mHost.clear();
}

ZAVGUIInstance *tst_ListSession::startInstance()
{
    auto *instance = qobject_cast<ZAVGUIInstance *>(
        mPlugin->createInstance({{QStringLiteral("UserName"), QStringLiteral("anna")},
                                 {QStringLiteral("Password"), QStringLiteral("Geheim1")}}));
    mInstances.append(instance);
    instance->startInstance();
    return instance;
}

ZAVTableView *tst_ListSession::shownTable(ZAVGUIInstance *instance) const
{
    if (!instance || instance->getWidgetStack().isEmpty())
        return nullptr;
    QWidget *display = instance->getWidgetStack().last()->getWidget();
    return display ? display->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

void tst_ListSession::listLoadedBlockByBlock_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<QString>("runTimeInfo"); // written in every telegram, where "placement" says
    QTest::addColumn<QString>("placement");   // before, among or behind the objects
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("firstBlock");
    QTest::addColumn<bool>("inputRow");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<qint64>("memory");     // the working set the probe reports
    QTest::addColumn<int>("memoryFromCall"); // from this probe call on (1: the first completion)
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("modelRows");
    QTest::addColumn<QString>("firstShown");
    QTest::addColumn<bool>("complete");

    const qint64 low = 64 * 1024 * 1024;
    const QString none;
    QTest::newRow("1,000 rows in ten blocks ask nine times")
        << 1000 << none << QString() << 100 << -1 << false << QString() << low << 1 << 9 << 1000 << "Row 1" << true;
    QTest::newRow("the input row takes one of the announced rows")
        << 1000 << none << QString() << 100 << -1 << true << QString() << low << 1 << 9 << 1000 << "Row 1" << true;
    QTest::newRow("highest row first, kept through every block")
        << 1000 << none << QString() << 250 << -1 << false << QStringLiteral(R"(sortDescByRowIndex="1")") << low << 1 << 3 << 1000
        << "Row 1000" << true;
    QTest::newRow("a first block without rows ends the loading at once")
        << 1000 << none << QString() << 100 << 0 << false << QString() << low << 1 << 0 << 0 << "" << false;
    QTest::newRow("a working set at the guard goes on loading")
        << 1000 << none << QString() << 100 << -1 << false << QString() << qint64(0x60000000) << 1 << 9 << 1000 << "Row 1" << true;
    QTest::newRow("one byte more stops at the third block")
        << 1000 << none << QString() << 100 << -1 << false << QString() << qint64(0x60000001) << 3 << 2 << 300 << "Row 1" << false;
    // The runtime information in every telegram, before, among or behind the rows: each display
    // and block is built once, with it, so its rows reach the table once and the loading asks
    // once per block.
    const QString info = QStringLiteral("<RUNTIMEINFO><jobCharSet>ABC</jobCharSet></RUNTIMEINFO>");
    for (const char *placement : {"before", "among", "behind"}) {
        QTest::newRow(qPrintable(QStringLiteral("30 rows in blocks of 10, runtime information %1 the rows of each")
                                     .arg(QLatin1String(placement))))
            << 30 << info << QString::fromLatin1(placement) << 10 << -1 << false << QString() << low << 1 << 2 << 30
            << "Row 1" << true;
    }
    QTest::newRow("30 rows in blocks of 10, runtime information in a comment behind the rows of each")
        << 30 << QStringLiteral("<!--%1-->").arg(info) << "behind" << 10 << -1 << false << QString() << low << 1 << 2
        << 30 << "Row 1" << true;
}

void tst_ListSession::listLoadedBlockByBlock()
{
    QFETCH(int, announced);
    QFETCH(QString, runTimeInfo);
    QFETCH(QString, placement);
    QFETCH(int, block);
    QFETCH(int, firstBlock);
    QFETCH(bool, inputRow);
    QFETCH(QString, attributes);
    QFETCH(qint64, memory);
    QFETCH(int, memoryFromCall);
    QFETCH(int, requests);
    QFETCH(int, modelRows);
    QFETCH(QString, firstShown);
    QFETCH(bool, complete);

    ProbeRestore restore;
    auto calls = std::make_shared<int>(0);
    const qint64 low = 64 * 1024 * 1024;
    ZAVTableView::setMemoryProbe([calls, memory, memoryFromCall, low] {
        return ++*calls >= memoryFromCall ? memory : low;
    });
    ListScreen screen;
    screen.announced = announced;
    (placement == QLatin1String("before") ? screen.beforeObjects
     : placement == QLatin1String("among") ? screen.amongObjects
                                            : screen.behindObjects) = runTimeInfo;
    screen.block = block;
    screen.firstBlock = firstBlock;
    screen.inputRow = inputRow;
    screen.tableAttributes = attributes;
    ListHost list(screen);
    list.serve(mHost);

    ZAVGUIInstance *instance = startInstance();
    ZAV_TRY_VERIFY(shownTable(instance));
    QPointer<ZAVTableView> table = shownTable(instance);
    ZAV_TRY_VERIFY(table && table->isLoadingFinished());

    QCOMPARE(list.incrementalRequests(), requests);
    // The runtime information, wherever the telegram holds it, reached the session.
    if (!runTimeInfo.isEmpty())
        QCOMPARE(instance->getSession()->getAllowedChars(), QStringLiteral("ABC\n"));
    QCOMPARE(table->getDataModel()->rowCount(), modelRows);
    QCOMPARE(table->getDataModel()->hasInputRow(), inputRow);
    int sent = 0;
    for (const SessionTelegram &telegram : mHost.telegrams())
        sent += telegram.controlType == QLatin1String("IncrementalRequest") ? 1 : 0;
    QCOMPARE(sent, requests);
    if (!firstShown.isEmpty())
        QCOMPARE(table->model()->index(0, 1).data().toString(), firstShown);

    auto *frame = qobject_cast<ZAVTableFrame *>(table->parentWidget());
    QVERIFY(frame);
    const bool stopped = memory > 0x60000000;
    QCOMPARE(table->isLoadingComplete(), complete);
    QCOMPARE(frame->getRowCountLabel()->text().contains(QStringLiteral(" - ")), stopped);
    // The whole list, or what memory allowed, can go out.
    QVERIFY(table->getTransferAction(QStringLiteral("savecsvfile"))->isEnabled());
    // The session bound the list: its button area and the context menu with the clipboard actions.
    QVERIFY(table->getButtonArea());
    QCOMPARE(table->getButtonArea()->objectName(), QStringLiteral("OPTAREA"));
    auto *menu = qobject_cast<ZAVContextMenu *>(table->getContextMenu());
    QVERIFY(menu);
    QStringList names;
    for (QAction *action : menu->actions())
        names << action->objectName();
    QVERIFY2(names.contains(QStringLiteral("editCopyAction")), qPrintable(names.join(QLatin1Char(','))));
}

void tst_ListSession::selectionSurvivesTheNextDisplay_data()
{
    QTest::addColumn<bool>("widened");
    QTest::newRow("the host answers at once") << false;
    // The table stores a column width a moment after the resize: the host answers only once
    // that moment has passed, as a busy host or a busy machine makes it.
    QTest::newRow("a column widened just before, the host answers later") << true;
}

void tst_ListSession::selectionSurvivesTheNextDisplay()
{
    QFETCH(bool, widened);
    ProbeRestore restore;
    ZAVTableView::setMemoryProbe([] { return qint64(64 * 1024 * 1024); });
    ListScreen screen;
    screen.announced = 1000;
    screen.block = 200;
    ListHost list(screen);
    list.serve(mHost);

    ZAVGUIInstance *instance = startInstance();
    ZAV_TRY_VERIFY(shownTable(instance));
    QPointer<ZAVTableView> table = shownTable(instance);
    ZAV_TRY_VERIFY(table && table->isLoadingFinished());
    QWidget *display = instance->getWidgetStack().last()->getWidget();
    display->resize(500, 400);
    display->show();
    QVERIFY(QTest::qWaitForWindowExposed(display, ZavTest::hangBoundMs()));

    // Rows 5 and 7 of the list, chosen with the mouse (the option column is hidden).
    const QRect fifth = table->visualRect(table->model()->index(4, 1));
    const QRect seventh = table->visualRect(table->model()->index(6, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, fifth.center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, seventh.center());
    QCOMPARE(table->selectionModel()->selectedRows(1).size(), 2);

    QPointer<TableProfile> profile = table->getTableProfile();
    QVERIFY(profile);
    // The area's default action is its first option that does not delete; the user picks "4"
    // in the header's menu.
    QVERIFY(table->getDefaultAction());
    QCOMPARE(table->getDefaultAction()->objectName(), QStringLiteral("OB2"));
    table->defaultActionTriggered(QStringLiteral("4"));
    QCOMPARE(table->getDefaultAction()->objectName(), QStringLiteral("OB4"));
    auto *change = display->findChild<ZAVAction *>(QStringLiteral("OB2"));
    QVERIFY(change);
    // The user widens the text column and presses the option button right after.
    const int width = table->horizontalHeader()->sectionSize(1) + 40;
    auto answer = std::make_shared<QSemaphore>();
    struct Answer
    {
        std::shared_ptr<QSemaphore> semaphore;
        ~Answer() { semaphore->release(); }
    } answerOnReturn{answer};
    // The profiles the host got; with the choice of "4" among them.
    auto profilesSent = [this](bool *choice = nullptr) {
        int count = 0;
        for (const SessionTelegram &telegram : mHost.telegrams()) {
            if (telegram.controlType != QLatin1String("UserProfile"))
                continue;
            ++count;
            if (choice && telegram.payload.contains("defSel=\"4\""))
                *choice = true;
        }
        return count;
    };
    int profilesBefore = 0;
    if (widened) {
        bool choice = false;
        ZAV_TRY_VERIFY((profilesBefore = profilesSent(&choice), choice));
        list.setReturnDataGate([answer] { answer->tryAcquire(1, 60000); });
        table->horizontalHeader()->resizeSection(1, width);
    }
    QSignalSpy shown(instance->getSession(), &COMGUISES::changeWidget);
    change->trigger();
    ZAV_TRY_COMPARE(list.returnData().size(), 1);
    if (widened) {
        // While the host holds its answer, the width has reached it or the table tried to send it
        // behind the data.
        ZAV_TRY_VERIFY(profilesSent() > profilesBefore || !profile);
        QVERIFY(profile);
        answer->release();
    }
    // The option goes into the selection column of the two rows, in the list's order.
    QCOMPARE(partOf(list.returnData().first(), QStringLiteral("SFL01")),
             QStringLiteral("<SFL01><Record R=\"5\"><OPT>2</OPT></Record><Record R=\"7\"><OPT>2</OPT></Record></SFL01>"));
    // The view state reached the host ahead of the data.
    int temporary = -1;
    int data = -1;
    const QList<SessionTelegram> telegrams = mHost.telegrams();
    for (int i = 0; i < telegrams.size(); ++i) {
        if (telegrams.at(i).controlType == QLatin1String("TemporaryData") && temporary < 0
            && telegrams.at(i).payload.contains("Name=\"SFL01\""))
            temporary = i;
        if (telegrams.at(i).payload.contains("<ROOT"))
            data = i;
    }
    QVERIFY(temporary >= 0);
    QVERIFY(temporary < data);
    if (widened) {
        // The width went ahead of the data, too.
        int widths = -1;
        for (int i = 0, seen = 0; i < telegrams.size() && widths < 0; ++i) {
            if (telegrams.at(i).controlType == QLatin1String("UserProfile") && ++seen > profilesBefore)
                widths = i;
        }
        QVERIFY(widths >= 0);
        QVERIFY(widths < data);
    }

    // The host shows the list again: a new table with the profile's selection.
    // (It may have come while the return data was awaited.)
    ZAV_TRY_VERIFY(shown.size() > 0);
    ZAVTableView *again = shownTable(instance);
    QVERIFY(again);
    QVERIFY(profile);
    QCOMPARE(again->getTableProfile(), profile.data());
    // The rows that show selected (the selection column is hidden).
    auto rowsOf = [](ZAVTableView *view) {
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
            if (!view->isColumnHidden(index.column()) && !rows.contains(index.row()))
                rows << index.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    QCOMPARE(rowsOf(again), (QList<int>{4, 6}));
    QCOMPARE(again->currentIndex().row(), 6);
    if (widened)
        QCOMPARE(again->horizontalHeader()->sectionSize(1), width);
    // The choice of the last display holds when the new display binds its area.
    QVERIFY(again->getDefaultAction());
    QCOMPARE(again->getDefaultAction()->objectName(), QStringLiteral("OB4"));
    // A session started from a cell goes to the start centre unchanged.
    QSignalSpy ipc(instance, &GUIInstanceInterface::receivedIPCAction);
    emit again->triggerAction(QStringLiteral("CREATE=INSTANCE#ARG#Caller=Scenor"));
    QCOMPARE(ipc.size(), 1);
    QCOMPARE(ipc.first().first().toString(), QStringLiteral("CREATE=INSTANCE#ARG#Caller=Scenor"));
    // Further blocks keep both rows.
    ZAV_TRY_VERIFY(again->isLoadingFinished());
    QCOMPARE(again->getDataModel()->rowCount(), 1000);
    QCOMPARE(rowsOf(again), (QList<int>{4, 6}));
    QCOMPARE(list.displaysSent(), 2);
}

QTEST_MAIN(tst_ListSession)
#include "tst_listsession.moc"
