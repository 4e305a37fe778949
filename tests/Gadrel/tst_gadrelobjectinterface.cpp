// The device plug-in object: its information, the element factory as screens reach it through
// the object parser, the wiring to the one capture sequence controller, the worker registry
// (lend, refuse, release, reuse and rewiring) and the worker threads it ends.

#include "gadreltestsupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace GadrelTest;

// Calls the plug-in object and its static worker registry directly and watches the results through
// recording elements, signal spies and the log. An element asks for a worker by type name and
// device identifier and calls the worker's slots, and what the worker sends comes back as signals
// of that element. The plug-in, the registry and the capture controller outlive a single case, so
// the registry cases use identifiers of their own, and lent workers are released or ended before a
// case returns. initTestCase has to run first, because it registers the factories behind
// EchoDevice, ThreadedEcho and Refusing. The controller cases send steps to an element and feed
// completions and log lines back through it.
class TestGadrelObjectInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pluginInformation();
    void factory_data();
    void factory();
    void secondControllerIsReparentedWithoutNewConnections();
    void controllerWithoutElementTakesTheFirstParent();
    void fiveControllerConnections();
    void lendRefuseReleaseReuse();
    void reuseRewiresToTheNewHolderOnly();
    void requestsWithoutWorker();
    void ownThreadAndGuiThreadWorkers();
    void threadStartAndStop();
    void deInitJoinsThreadsAndForgetsMarks();
    void applicationExitJoinsThreads();

private:
    // The folder is removed with the test object, so the path put into XDG_RUNTIME_DIR stays valid
    // for every case.
    QTemporaryDir mRuntime;
    // One reader serves all cases, so the texts they count name a type or a device identifier that
    // belongs to one case or one data row.
    std::unique_ptr<ScreenTest::LogReader> mLog;
    // Borrowed from plugin(); the test does not delete it.
    GadrelObjectInterface *mPlugin = nullptr;
    // Parameters of each EchoDevice worker made so far. A request that adds no entry was refused
    // or answered with a worker that already existed. A case that compares the list clears it
    // first.
    QList<QVariantHash> mFactoryCalls;
};

void TestGadrelObjectInterface::initTestCase()
{
    // Elements that keep temporary folders keep them in a folder of this run.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    mLog.reset(new ScreenTest::LogReader);
    mPlugin = plugin();
    QVERIFY(mPlugin);
    // The lambda keeps a pointer to this test object and is called on later requests, so the
    // object has to outlive them. The false leaves the worker in the GUI thread, where its slots
    // run inside the call.
    GadrelInternal::setWorkerFactory(QStringLiteral("EchoDevice"), [this](const QVariantHash &params) {
        mFactoryCalls << params;
        return new EchoWorker(false);
    });
    // With true the worker gets a thread of its own when it is lent, so its answers reach the
    // element only through the event loop.
    GadrelInternal::setWorkerFactory(QStringLiteral("ThreadedEcho"), [](const QVariantHash &) {
        return new EchoWorker(true);
    });
    // A type that has a factory but yields no worker. requestsWithoutWorker expects the same
    // result for it as for a type without any factory.
    GadrelInternal::setWorkerFactory(QStringLiteral("Refusing"), [](const QVariantHash &) {
        return static_cast<DeviceWorker *>(nullptr);
    });
}

void TestGadrelObjectInterface::cleanupTestCase()
{
    // If only some cases were run, a thread can still be running here, for example that of T1
    // after ownThreadAndGuiThreadWorkers alone. Qt aborts the process when a running QThread is
    // destroyed, so the threads are ended first.
    GadrelObjectInterface::endWorkerThreads();
    mLog.reset();
}

void TestGadrelObjectInterface::pluginInformation()
{
    QCOMPARE(mPlugin->getPluginName(), QStringLiteral("Device Library"));
    QCOMPARE(mPlugin->getModuleName(), QStringLiteral("GADREL"));
    // The bit count is the pointer size in bytes times eight: 8 * 8 gives "F 64-bit", 4 * 8 gives
    // "F 32-bit".
    QCOMPARE(mPlugin->getVersion(), QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QCOMPARE(mPlugin->getFileVersion(), QStringLiteral("01.06.10.24"));
    QCOMPARE(mPlugin->getDescription(), QStringLiteral("Device Library"));
    // The figure agrees with factory_data, which has ten rows that create an object, plus Pin. A
    // new element type changes this number and needs a row there.
    QCOMPARE(mPlugin->getObjectNames().size(), 11);
    QVERIFY(mPlugin->checkObjectCreation(QStringLiteral("Pin")));
    // Names are compared with their case: CameraProcessor is created in factory(), the lower-case
    // spelling is refused.
    QVERIFY(!mPlugin->checkObjectCreation(QStringLiteral("cameraprocessor")));
    // A direct call goes around the parser's name check and so reaches the plug-in's own branch
    // for unknown names, which returns null and writes one log line.
    QVERIFY(!mPlugin->createObject(QStringLiteral("Doohickey"), QXmlAttributes(), nullptr, QString(), nullptr));
    QCOMPARE(mLog->count(QStringLiteral("GADREL"), QStringLiteral("createObject | Unknown Objecttype: Doohickey")), 1);
    QVERIFY(mPlugin->createStructureObject(QStringLiteral("Scale"), QXmlAttributes(), nullptr, QString(), nullptr)
                .isEmpty());
    // The loader's root object is the plug-in object and answers both interface casts.
    QVERIFY(qobject_cast<ZAVObjectPluginInterface *>(mPlugin));
    // qt_metacast returns an untyped address. Comparing it with mPlugin shows that the cast by
    // name lands on this very object.
    QVERIFY(mPlugin->qt_metacast("GadrelObjectInterface") == mPlugin);
}

void TestGadrelObjectInterface::factory_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("outcome"); // class name, "not available" or "unknown"

    QTest::newRow("the controller") << "CameraProcessor" << "CameraProcessor";
    QTest::newRow("the file transmission") << "FileTransmission" << "FileTransmission";
    QTest::newRow("the rotary table") << "RotorControl" << "RotorControl";
    QTest::newRow("the scale") << "Scale" << "Scale";
    QTest::newRow("the signal light") << "UsbCleware" << "UsbCleware";
    QTest::newRow("the stereo camera") << "StereoCamera" << "StereoCamera";
    QTest::newRow("the stereo data") << "StereoData" << "StereoData";
    QTest::newRow("the simple camera") << "SimpleCamera" << "SimpleCamera";
    QTest::newRow("the smart-card reader") << "SmartCardReader" << "SmartCardReader";
    QTest::newRow("the media handler") << "MediaHandler" << "MediaHandler";
    // Pin is among the names the plug-in answers for, so the parser does ask it, and it refuses
    // each time: two rounds give two log lines.
    QTest::newRow("Pin is read by its enclosing element") << "Pin" << "unknown";
    // Not in the name set: the parser finds no creator and never asks the plug-in.
    QTest::newRow("a name outside the table") << "Gizmo" << "no creator";
}

// Each element is parsed on two screens, one after the other. The second round shows that creation
// works again once the first screen is gone, and it tells a message written once per process from
// one written at every attempt.
void TestGadrelObjectInterface::factory()
{
    QFETCH(QString, element);
    QFETCH(QString, outcome);

    for (int round = 0; round < 2; ++round) {
        DeviceScreen screen;
        QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:%1 Name=\"dev\"/><Label Name=\"after\"/>").arg(element)));
        QVERIFY2(screen.find<QWidget>(QStringLiteral("after")), "the screen goes on after the element");
        // The search goes down the whole tree by object name, so null means that nothing named dev
        // was made at any level.
        QObject *created = screen.root->findChild<QObject *>(QStringLiteral("dev"));
        if (outcome == QLatin1String("not available") || outcome == QLatin1String("unknown")
            || outcome == QLatin1String("no creator")) {
            QVERIFY(!created);
        } else {
            QVERIFY(created);
            // className gives the nearest class that has Q_OBJECT. An element class without the
            // macro would show the name of its base here.
            QCOMPARE(QLatin1String(created->metaObject()->className()), outcome);
            auto *common = dynamic_cast<ZAVCommonObject *>(created);
            QCOMPARE(common->getNodeName(), QStringLiteral("GADREL:") + element);
            QCOMPARE(common->getSessionID(), QStringLiteral("TESTSESSION"));
            // Compared by address: the element refers to the settings of its screen and holds no
            // copy, so the pointer is good only as long as that screen lives.
            QCOMPARE(qobject_cast<AbstractGadrelObject *>(created)->getObjectSettings(), &screen.settings);
            QCOMPARE(created->parent(), screen.root.data());
        }
    }
    // "Not available" is told once per process, an unknown name every time.
    const int notAvailable = mLog->count(QStringLiteral("GADREL"), QStringLiteral("GADREL:%1 not available").arg(element));
    // The name has to be followed by a line end or a blank, so a line about a longer name that
    // merely begins with Pin is not counted for Pin.
    const int unknown = mLog->count(QStringLiteral("GADREL"), QStringLiteral("Unknown Objecttype: %1\n").arg(element)) +
                        mLog->count(QStringLiteral("GADREL"), QStringLiteral("Unknown Objecttype: %1 ").arg(element));
    QCOMPARE(notAvailable, outcome == QLatin1String("not available") ? 1 : 0);
    // One line per round makes two for "unknown". For "no creator" the count stays 0, because the
    // plug-in is never asked.
    QCOMPARE(unknown, outcome == QLatin1String("unknown") ? 2 : 0);
}

// A second CameraProcessor element yields the controller that already exists: it takes the new
// name, parent and sequence, and its connections stay as they were.
void TestGadrelObjectInterface::secondControllerIsReparentedWithoutNewConnections()
{
    DeviceScreen first;
    QVERIFY(first.parseDevices(QStringLiteral("<GADREL:CameraProcessor Name=\"cp\" sequence=\"a#=#X#SEP#b#=#X\"/>")));
    auto *controller = first.find<CameraProcessor>(QStringLiteral("cp"));
    QVERIFY(controller);
    RecordingElement element(first.rootWidget());
    // Wires the element to the controller now alive. The second screen below must not repeat this
    // wiring.
    mPlugin->connectObject(&element);

    DeviceScreen second;
    // #SEP# parts the steps and #=# parts the task from the device, so this text holds a for X, b
    // for X and c for Y. A size of 3 shows that the new sequence replaced the old one; appending
    // would give 2 + 3 = 5.
    QVERIFY(second.parseDevices(QStringLiteral("<GADREL:CameraProcessor Name=\"cp2\" sequence=\"a#=#X#SEP#b#=#X#SEP#c#=#Y\"/>")));
    QCOMPARE(second.find<CameraProcessor>(QStringLiteral("cp2")), controller);
    QCOMPARE(controller->parentWidget(), second.rootWidget());
    QCOMPARE(controller->sequence().size(), 3);

    // One connection each way: a request reaches the element once, and one completion ends one step.
    controller->slotCaptureObject();
    QCOMPARE(element.tasks, QStringList{QStringLiteral("a=X")});
    // The completion names the device, not the task. Steps 0 and 1 both belong to X, so a doubled
    // connection would show: the second delivery would end step 1 as well and move the position to
    // 2.
    emit element.signalTaskCompleted(QStringLiteral("X"));
    QCOMPARE(controller->currentSequencePosition(), 1);
    QCOMPARE(element.tasks.size(), 2);
    // Ends the run while both screens and the element still exist, so no sequence is open when
    // they are destroyed.
    controller->slotStopProcessing(QStringLiteral("test"));
}

void TestGadrelObjectInterface::controllerWithoutElementTakesTheFirstParent()
{
    // Deleting null is harmless, so this works whether or not an earlier case left a controller.
    // The check that follows shows that the plug-in notices a controller deleted from outside.
    delete mPlugin->cameraProcessor();
    QVERIFY(!mPlugin->cameraProcessor());
    QWidget screen;
    // Declared after its parent so that it is destroyed first and leaves the parent's list of
    // children. In the other order the widget would delete an object that lives on the stack.
    RecordingElement element(&screen);
    mPlugin->connectObject(&element);
    QVERIFY(mPlugin->cameraProcessor());
    // With no CameraProcessor element on the screen, connectObject makes the controller itself and
    // gives it the parent of the element it was called with.
    QCOMPARE(mPlugin->cameraProcessor()->parentWidget(), &screen);
    RecordingElement another(&screen);
    // A QPointer turns null when its object is deleted, so the comparison fails if the second
    // connectObject replaced the controller, even by one at the same address.
    QPointer<CameraProcessor> controller = mPlugin->cameraProcessor();
    mPlugin->connectObject(&another);
    QCOMPARE(mPlugin->cameraProcessor(), controller.data());
}

void TestGadrelObjectInterface::fiveControllerConnections()
{
    // Catches the message boxes of this case. One is expected for each aborted run, two in all.
    BoxRecorder boxes;
    QWidget screen;
    RecordingElement element(&screen);
    mPlugin->connectObject(&element);
    // Fetched after connectObject, which makes a controller if none is alive; a pointer taken
    // earlier could be null.
    CameraProcessor *controller = mPlugin->cameraProcessor();
    QSignalSpy finished(controller, &CameraProcessor::signalCaptureFinished);

    // Both steps have the same task name and differ only in the device, so the recorded E1 and E2
    // tell which step was sent.
    controller->setSequence(QStringLiteral("scan#=#E1#SEP#scan#=#E2"));
    controller->slotCaptureObject();
    QCOMPARE(element.tasks, QStringList{QStringLiteral("scan=E1")});
    // The completion goes in at the element's own slot, and the controller answers with the next
    // step through the same element.
    element.slotTaskCompleted(QStringLiteral("E1"));
    QCOMPARE(element.tasks.last(), QStringLiteral("scan=E2"));

    // An element's ERROR and FATAL lines abort the run; its other levels do not.
    element.log(WARNING, QStringLiteral("GADREL"), QStringLiteral("x.cpp"), 1, QStringLiteral("warn"));
    QCOMPARE(controller->currentSequencePosition(), 1);
    element.log(ERROR, QStringLiteral("GADREL"), QStringLiteral("x.cpp"), 2, QStringLiteral("broken"));
    // -1 is the position when no run is active. The abort also reaches the element as a stop
    // request with its reason.
    QCOMPARE(controller->currentSequencePosition(), -1);
    QCOMPARE(element.stops, QStringList{QStringLiteral("Error while processing")});
    // An aborted run does not block the controller: it starts again at the first step, and the
    // FATAL line then ends this second run.
    controller->slotCaptureObject();
    element.log(FATAL, QStringLiteral("GADREL"), QStringLiteral("x.cpp"), 3, QStringLiteral("dead"));
    QCOMPARE(element.stops.size(), 2);
    // Neither run got through its last step, so signalCaptureFinished is sent for aborted runs
    // too.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(boxes.boxes.size(), 2);
    QVERIFY2(boxes.boxes.last().contains(QStringLiteral("Error occurred: ")) &&
                 boxes.boxes.last().contains(QStringLiteral("| FATAL  | x.cpp | 3 | dead")), qPrintable(boxes.boxes.last()));
}

void TestGadrelObjectInterface::lendRefuseReleaseReuse()
{
    RecordingElement first;
    RecordingElement second;
    mFactoryCalls.clear();
    const QVariantHash params{{QStringLiteral("deviceID"), QStringLiteral("D1")}};
    // The GADREL: prefix is optional. The later requests leave it out and still meet the same
    // registry entry.
    DeviceWorker *worker = GadrelObjectInterface::requestDeviceWorker(QStringLiteral("GADREL:EchoDevice"),
                                                                      QStringLiteral("D1"), &first, params);
    QVERIFY(worker);
    QCOMPARE(mFactoryCalls, QList<QVariantHash>{params});
    QVERIFY(GadrelObjectInterface::isDeviceInUse(QStringLiteral("D1")));

    // D1 is still lent to the first element, so the second gets null and one log line. The holder
    // keeps its worker.
    QVERIFY(!GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("D1"), &second, {}));
    QCOMPARE(mLog->count(QStringLiteral("GADREL"), QStringLiteral("requestDeviceWorker | Thread not available for deviceID: D1")), 1);

    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("D1"));
    // Releasing twice, or releasing an identifier nobody asked for, does nothing; the unknown one
    // does not get a registry entry by it either.
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("D1"));
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("never-requested"));
    QVERIFY(!GadrelObjectInterface::isDeviceInUse(QStringLiteral("D1")));
    QVERIFY(!GadrelObjectInterface::registeredWorker(QStringLiteral("never-requested")));

    // The bare element name selects the same worker; no second one is made.
    QCOMPARE(GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("D1"), &second, {}),
             worker);
    // Release only takes the mark away and leaves the worker registered. The parameters of the
    // second request therefore reach no factory: the worker stays as D1 was first set up.
    QCOMPARE(mFactoryCalls.size(), 1);
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("D1"));
}

void TestGadrelObjectInterface::reuseRewiresToTheNewHolderOnly()
{
    BoxRecorder boxes;
    RecordingElement first;
    // The message box title holds the class and the object name, so the two elements need
    // different names to be told apart.
    first.setObjectName(QStringLiteral("first"));
    RecordingElement second;
    second.setObjectName(QStringLiteral("second"));
    QSignalSpy firstInfo(&first, &AbstractGadrelObject::signalInfoMsg);
    QSignalSpy secondInfo(&second, &AbstractGadrelObject::signalInfoMsg);
    QSignalSpy firstDone(&first, &AbstractGadrelObject::signalTaskCompleted);
    QSignalSpy secondDone(&second, &AbstractGadrelObject::signalTaskCompleted);

    // An EchoDevice worker lives in the GUI thread, so its signals arrive during the calls and can
    // be counted without waiting.
    DeviceWorker *worker = GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("D2"), &first, {});
    QVERIFY(first.call(worker, "slotEcho", Q_ARG(QString, QStringLiteral("one"))));
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("D2"));
    QCOMPARE(GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("D2"), &second, {}), worker);
    QVERIFY(second.call(worker, "slotEcho", Q_ARG(QString, QStringLiteral("two"))));
    // The worker sends type 4 and the box shows QMessageBox::Warning, which is 2 in Qt, so the
    // type is translated on the way and not passed on as a number.
    QVERIFY(second.call(worker, "slotMessageFor", Q_ARG(int, 4), Q_ARG(QString, QStringLiteral("careful"))));
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("D2"));

    // The first element heard "one" and nothing after its release. A connection left over would
    // give 2 here, and one made twice would give 2 for the second element.
    QCOMPARE(firstInfo.count(), 1);
    QCOMPARE(secondInfo.count(), 1);
    QVERIFY(secondInfo.at(0).at(0).toString().endsWith(QStringLiteral("| INFO   | echoworker.cpp | 12 | two")));
    QCOMPARE(firstDone.count(), 1);
    QCOMPARE(secondDone.count(), 1);
    QCOMPARE(secondDone.at(0).at(0).toString(), QStringLiteral("two"));
    QCOMPARE(boxes.boxes, QStringList{QStringLiteral("%1|GadrelTest::RecordingElement: second|careful").arg(int(QMessageBox::Warning))});

    // A call to a slot the worker does not have is an ERROR naming it, not a silent no-op.
    QSignalSpy errors(&second, &AbstractGadrelObject::signalErrorMsg);
    QVERIFY(!second.call(worker, "slotNoSuchThing"));
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("invokeWorker | Could not call slotNoSuchThing on GadrelTest::EchoWorker.")));
}

void TestGadrelObjectInterface::requestsWithoutWorker()
{
    RecordingElement element;
    // No worker class for the type, or a factory that makes none: nothing lent, nothing marked.
    for (const char *type : {"CameraProcessor", "Pin", "GADREL:Refusing", "Unheard"}) {
        QVERIFY(!GadrelObjectInterface::requestDeviceWorker(QLatin1String(type), QStringLiteral("D3"), &element, {}));
        // Checked after every attempt, because a mark left by one type would get the next request
        // refused for the wrong reason.
        QVERIFY(!GadrelObjectInterface::isDeviceInUse(QStringLiteral("D3")));
    }
    // The screen designer opens no devices.
    const QString name = QCoreApplication::applicationName();
    // EchoDevice has a working factory, so only the application name can be the cause of this
    // refusal.
    QCoreApplication::setApplicationName(QStringLiteral("VOG - Vogmaster"));
    QVERIFY(!GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("D3"), &element, {}));
    // The name holds for the whole process and has to be put back, or later cases would get no
    // workers.
    QCoreApplication::setApplicationName(name);
    QVERIFY(!GadrelObjectInterface::isDeviceInUse(QStringLiteral("D3")));
}

void TestGadrelObjectInterface::ownThreadAndGuiThreadWorkers()
{
    RecordingElement element;
    QSignalSpy info(&element, &AbstractGadrelObject::signalInfoMsg);
    QSignalSpy done(&element, &AbstractGadrelObject::signalTaskCompleted);

    auto *gui = static_cast<EchoWorker *>(
        GadrelObjectInterface::requestDeviceWorker(QStringLiteral("EchoDevice"), QStringLiteral("G1"), &element, {}));
    QVERIFY(gui && !gui->ownThread());
    QVERIFY(element.call(gui, "slotEcho", Q_ARG(QString, QStringLiteral("direct"))));
    // A worker of the GUI thread answers inside the call.
    QCOMPARE(gui->ranIn, QThread::currentThread());
    QCOMPARE(done.count(), 1);

    RecordingElement other;
    QSignalSpy otherDone(&other, &AbstractGadrelObject::signalTaskCompleted);
    auto *threaded = static_cast<EchoWorker *>(
        GadrelObjectInterface::requestDeviceWorker(QStringLiteral("ThreadedEcho"), QStringLiteral("T1"), &other, {}));
    QVERIFY(threaded && threaded->ownThread());
    // True means only that the call was accepted and queued. The slot runs later in the worker's
    // thread.
    QVERIFY(other.call(threaded, "slotEcho", Q_ARG(QString, QStringLiteral("queued"))));
    // wait() runs the event loop, which the completion needs to get from the worker's thread to
    // the element, and it gives up after the bound instead of hanging.
    QVERIFY(otherDone.wait(ZavTest::hangBoundMs()));
    QCOMPARE(otherDone.at(0).at(0).toString(), QStringLiteral("queued"));
    // ranIn is read after the completion has come back; before that the slot may not have run yet.
    QCOMPARE(threaded->ranIn, threaded->ownThread());
    QVERIFY(threaded->ranIn != QThread::currentThread());
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("G1"));
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("T1"));
}

// Uses a worker made by hand, without the registry, so that each thread step can be watched by
// itself.
void TestGadrelObjectInterface::threadStartAndStop()
{
    EchoWorker worker(false);
    QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);
    QSignalSpy empty(&worker, &DeviceWorker::signalTaskCompleted);
    // Sent without an argument, the signal carries an empty text.
    emit worker.signalTaskCompleted();
    QCOMPARE(empty.at(0).at(0).toString(), QString());

    worker.stopOwnThread(); // nothing to end
    QCOMPARE(worker.thread(), QThread::currentThread());
    worker.runInOwnThread();
    QCOMPARE(lines.count(), 1);
    // The log signal's arguments are read by position: 0 is the level, 2 the source name and 4 the
    // text.
    QCOMPARE(lines.at(0).at(0).toInt(), 4);
    QCOMPARE(lines.at(0).at(2).toString(), QStringLiteral("deviceworker"));
    QCOMPARE(lines.at(0).at(4).toString(), QStringLiteral("runInOwnThread | Thread started for GadrelTest::EchoWorker"));
    // The QPointer shows below whether the thread object was really deleted; a plain pointer could
    // not tell.
    QPointer<QThread> thread = worker.ownThread();
    QVERIFY(thread && thread->isRunning());
    // The worker itself has moved to the new thread, so calls queued to it run there and no longer
    // in the test's thread.
    QCOMPARE(worker.thread(), thread.data());
    worker.runInOwnThread(); // the same thread, no second start line
    QCOMPARE(worker.ownThread(), thread.data());
    QCOMPARE(lines.count(), 1);

    // The worker is a local object, so its thread has to end before this function returns.
    worker.stopOwnThread();
    QVERIFY(!worker.ownThread());
    QVERIFY2(!thread, "the thread is joined and gone when stopOwnThread returns");
}

void TestGadrelObjectInterface::deInitJoinsThreadsAndForgetsMarks()
{
    RecordingElement element;
    auto *threaded = static_cast<EchoWorker *>(
        GadrelObjectInterface::requestDeviceWorker(QStringLiteral("ThreadedEcho"), QStringLiteral("T7"), &element, {}));
    QVERIFY(threaded);
    // Taken before deInit, which deletes the thread. After that call the old worker pointer is
    // only compared and no longer followed.
    QPointer<QThread> thread = threaded->ownThread();
    QVERIFY(mPlugin->deInit());
    QVERIFY(!thread);
    QVERIFY(!GadrelObjectInterface::registeredWorker(QStringLiteral("T7")));
    // An identifier lent before deInit gets a fresh worker instead of being refused.
    QVERIFY(!GadrelObjectInterface::isDeviceInUse(QStringLiteral("T7")));
    DeviceWorker *fresh = GadrelObjectInterface::requestDeviceWorker(QStringLiteral("ThreadedEcho"), QStringLiteral("T7"), &element, {});
    QVERIFY(fresh && fresh != threaded);
    // The fresh worker stays registered with its thread running; release gives back the identifier
    // and does not end the thread.
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("T7"));
}

void TestGadrelObjectInterface::applicationExitJoinsThreads()
{
    RecordingElement element;
    DeviceWorker *worker =
        GadrelObjectInterface::requestDeviceWorker(QStringLiteral("ThreadedEcho"), QStringLiteral("T8"), &element, {});
    QVERIFY(worker);
    QPointer<QThread> thread = worker->ownThread();
    QVERIFY(thread);
    // What QCoreApplication::exec emits on its way out.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    QVERIFY(!thread);
    // The worker is still asked here, after the exit signal: this path ends its thread but keeps
    // the worker object, whereas deInit also takes it out of the registry.
    QVERIFY(!worker->ownThread());
    GadrelObjectInterface::releaseDeviceWorker(QStringLiteral("T8"));
}

// The screens are widgets and need a QApplication, which this main function creates before the
// first case.
QTEST_MAIN(TestGadrelObjectInterface)
#include "tst_gadrelobjectinterface.moc"
