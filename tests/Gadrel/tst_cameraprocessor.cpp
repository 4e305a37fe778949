// The capture sequence controller: sequences stepped by scripted reports (table), progress,
// loops and their stop, stops and errors, steps that complete inside their own request (worked
// off without growing the stack), a sequence replaced mid-run, position lists and the element
// read from screen XML.

#include "gadreltestsupport.h"

#include "filetransmission.h"
#include "filetransmissionworker.h"
#include "logtime.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace GadrelTest;

namespace {

// Every signal of the controller as one line, in order.
class EventLog
{
public:
    // The lambdas are connected without a receiver object, so they run directly inside the
    // emitting code. The list therefore keeps the true order of emission, even when one step leads
    // straight into the next.
    explicit EventLog(CameraProcessor *cp)
    {
        QObject::connect(cp, &CameraProcessor::signalProgress, [this](int p) { events << QStringLiteral("progress %1").arg(p); });
        // The signal carries the argument first and the task second. The line turns them round, so
        // a request to turn to 90 reads "task deg=90".
        QObject::connect(cp, &CameraProcessor::signalProcessTask,
                         [this](const QString &arg, const QString &task) { events << QStringLiteral("task %1=%2").arg(task, arg); });
        QObject::connect(cp, &CameraProcessor::signalCaptureFinished,
                         [this](bool ok) { events << QStringLiteral("finished %1").arg(ok ? "true" : "false"); });
        QObject::connect(cp, &CameraProcessor::signalStopProcessing, [this](const QString &r) { events << QStringLiteral("stop %1").arg(r); });
        QObject::connect(cp, &CameraProcessor::signalCurrentPosition, [this](int d) { events << QStringLiteral("position %1").arg(d); });
    }
    // Taking the events also empties the list, so each call returns only what happened since the
    // last one. An empty text means that the action caused no signal.
    QString take()
    {
        const QString all = events.join(QStringLiteral(", "));
        events.clear();
        return all;
    }
    QStringList events;
};

// Runs one scripted action on the controller: "start", "pos:<n>", "done:<text>", "loop",
// "stoploop", "stop", "errcap", "seq:<text>".
void act(CameraProcessor &cp, const QString &action)
{
    // Everything after the first colon is the argument, further colons included. "done:" gives an
    // empty text, which one of the rows needs as a completion.
    const QString arg = action.section(QLatin1Char(':'), 1);
    if (action == QLatin1String("start"))
        cp.slotCaptureObject();
    else if (action.startsWith(QLatin1String("pos:")))
        cp.slotPositionReached(arg.toInt());
    else if (action.startsWith(QLatin1String("done:")))
        cp.slotTaskCompleted(arg);
    else if (action.startsWith(QLatin1String("finished:")))
        cp.slotCaptureFinished(arg);
    else if (action == QLatin1String("loop"))
        cp.slotLoop();
    else if (action == QLatin1String("stoploop"))
        cp.slotStopLoop();
    else if (action == QLatin1String("stop"))
        cp.slotStopProcessing(QStringLiteral("user"));
    else if (action == QLatin1String("errcap"))
        cp.slotErrorWhileCapture();
    else if (action.startsWith(QLatin1String("seq:")))
        cp.setSequence(action.mid(4));
    else
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
}

} // namespace

// Most cases build a CameraProcessor of their own. elementErrorAbortsTheRun(),
// errorWithoutARunStaysTheElementsOwn() and fromScreenXml() work with the one the plug-in hands
// out, which lives on after a case. They set the sequence they need and stop or abort their runs,
// so that no capture is left under way for the next case.
class TestCameraProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sequences_data();
    void sequences();
    void loopWithoutWaitingStepsLetsAStopThrough();
    void stopWhileTheTableAnswersAtOnce();
    void elementErrorAbortsTheRun();
    void errorWithoutARunStaysTheElementsOwn();
    void synchronousCompletionsDoNotRecurse();
    void positionList_data();
    void positionList();
    void fromScreenXml();

private:
    std::unique_ptr<ScreenTest::LogReader> mLog;
};

void TestCameraProcessor::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestCameraProcessor::cleanupTestCase()
{
    mLog.reset();
}

// A step reads task#=#argument, and steps are joined by #SEP#. Each expected entry holds all
// events of one action. A run opens with progress 0, and its first step then reports its own
// progress, 0*80/n = 0, which explains the pairs of zeros. A run that ends gives progress 100 and
// leaves the position at -1; otherwise the position is the index of the step being waited for.
void TestCameraProcessor::sequences_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected"); // the events of each action
    QTest::addColumn<int>("position");        // afterwards

    // Position 0 completes the first of two steps, so the second reports 1*80/2 = 40. The FINISHED
    // step waits for nothing: it emits finished true and the run ends within the same action.
    QTest::newRow("turn to 0 and finish")
        << "deg#=#0#SEP#capture#=#FINISHED" << QStringList{"start", "pos:0"}
        << QStringList{"progress 0, progress 0, task deg=0",
                       "position 0, progress 40, finished true, progress 100"} << -1;
    // With three steps the progress is cut to whole numbers: 80/3 gives 26 and 160/3 gives 53. The
    // completion cam2 is not the argument of the waiting step, so it causes no event and the step
    // goes on waiting for cam1.
    QTest::newRow("#SEP# in any case, completion by text")
        << "deg#=#90#sep#stereo#=#cam1#Sep#capture#=#FINISHED" << QStringList{"start", "pos:90", "done:cam2", "done:cam1"}
        << QStringList{"progress 0, progress 0, task deg=90", "position 90, progress 26, task stereo=cam1", "",
                       "progress 53, finished true, progress 100"} << -1;
    // The position is still passed on as an event, but 90 is not the 180 the step asked for, so
    // the run stays at index 0.
    QTest::newRow("a position that is not the step's keeps waiting")
        << "deg#=#180#SEP#capture#=#FINISHED" << QStringList{"start", "pos:90"}
        << QStringList{"progress 0, progress 0, task deg=180", "position 90"} << 0;
    // QString::toInt() yields 0 for a text that is not a number. The row fixes the matching
    // behaviour: position 0 completes the step with the argument camA.
    QTest::newRow("a non-numeric target ends on position 0")
        << "stereo#=#camA#SEP#scale#=#W1" << QStringList{"start", "pos:0"}
        << QStringList{"progress 0, progress 0, task stereo=camA", "position 0, progress 40, task scale=W1"} << 1;
    // This sequence has no capture step, so the run ends with progress 100 and without a finished
    // event.
    QTest::newRow("slotCaptureFinished is a completion")
        << "scale#=#W1" << QStringList{"start", "finished:W1"}
        << QStringList{"progress 0, progress 0, task scale=W1", "progress 100"} << -1;
    QTest::newRow("an empty sequence ends at once")
        << "" << QStringList{"start"} << QStringList{"progress 100"} << -1;
    // A loop with no steps must not start over, since such a pass would have nothing to wait for.
    // It ends with the same single event as a plain start.
    QTest::newRow("an empty sequence ends at once while looping")
        << "" << QStringList{"loop"} << QStringList{"progress 100"} << -1;
    // The first step splits into three parts and the second into one. Neither is a pair, so both
    // are sent with an empty task and an empty argument, and an empty completion text is what
    // matches them.
    QTest::newRow("a broken step waits for an empty completion")
        << "a#=#b#=#c#SEP#x" << QStringList{"start", "done:", "done:"}
        << QStringList{"progress 0, progress 0, task =", "progress 40, task =", "progress 100"} << -1;
    // FINISHED is an ordinary step that does not wait. It emits finished true at index 0, and the
    // run moves on to scale at 1*80/2 = 40.
    QTest::newRow("steps after FINISHED are still carried out")
        << "capture#=#FINISHED#SEP#scale#=#W1" << QStringList{"start", "done:W1"}
        << QStringList{"progress 0, progress 0, finished true, progress 40, task scale=W1", "progress 100"} << -1;
    // Each of the five steps adds 80/5 = 16, so the last one starts at 64. It is never completed
    // here, which leaves the position at 4 and progress 100 unsent.
    QTest::newRow("progress p*80/n over five steps")
        << "s#=#1#SEP#s#=#2#SEP#s#=#3#SEP#s#=#4#SEP#s#=#5" << QStringList{"start", "done:1", "done:2", "done:3", "done:4"}
        << QStringList{"progress 0, progress 0, task s=1", "progress 16, task s=2", "progress 32, task s=3",
                       "progress 48, task s=4", "progress 64, task s=5"} << 4;
    // A start during a run does not begin again. It moves to the next step as if the current one
    // were complete, so the third start passes the end of the two steps.
    QTest::newRow("a further start advances without waiting")
        << "deg#=#0#SEP#deg#=#90" << QStringList{"start", "start", "start"}
        << QStringList{"progress 0, progress 0, task deg=0", "progress 40, task deg=90", "progress 100"} << -1;
    // While looping, the FINISHED step starts the next pass and emits no finished event. Ending
    // the loop causes no event of its own: the pass under way is carried to its end and then
    // finishes as a single run does.
    QTest::newRow("loop restarts after a waited pass, stop-loop ends it")
        << "deg#=#0#SEP#capture#=#FINISHED" << QStringList{"loop", "pos:0", "stoploop", "pos:0"}
        << QStringList{"progress 0, progress 0, task deg=0",
                       "position 0, progress 40, progress 0, progress 0, task deg=0", "",
                       "position 0, progress 40, finished true, progress 100"} << -1;
    // Here the pass ends by running out of steps, not by FINISHED. The end reports progress 0 in
    // place of 100, and the new pass adds its usual two zeros, which makes three.
    QTest::newRow("loop past the last step")
        << "deg#=#45" << QStringList{"loop", "pos:45"}
        << QStringList{"progress 0, progress 0, task deg=45", "position 45, progress 0, progress 0, progress 0, task deg=45"} << 0;
    // The stop signal carries a fixed text, not the reason "user" that was passed in. The start
    // afterwards begins again at the first step instead of moving on to the second.
    QTest::newRow("stop sends the table home and keeps the loop")
        << "deg#=#90#SEP#capture#=#FINISHED" << QStringList{"loop", "stop", "start"}
        << QStringList{"progress 0, progress 0, task deg=90", "task deg=0, stop Stop processing, finished false",
                       "progress 0, progress 0, task deg=90"} << 0;
    // The table is sent to 0 and the signals are emitted even when nothing is running.
    QTest::newRow("stop with no run under way")
        << "deg#=#90" << QStringList{"stop"} << QStringList{"task deg=0, stop Stop processing, finished false"} << -1;
    // The run jumps past its end: progress 100 comes without a finished event, although the
    // sequence contains a FINISHED step.
    QTest::newRow("slotErrorWhileCapture skips the remaining steps")
        << "deg#=#0#SEP#deg#=#90#SEP#capture#=#FINISHED" << QStringList{"start", "errcap"}
        << QStringList{"progress 0, progress 0, task deg=0", "progress 100"} << -1;
    QTest::newRow("slotErrorWhileCapture while looping starts a new pass")
        << "deg#=#0#SEP#deg#=#90" << QStringList{"loop", "errcap"}
        << QStringList{"progress 0, progress 0, task deg=0", "progress 0, progress 0, progress 0, task deg=0"} << 0;
    // The run stays at index 1, which is now scale with argument B, but no request is sent for the
    // new step. Position 90 no longer matches, and only the completion B ends the run, as the new
    // sequence has two steps.
    QTest::newRow("a sequence replaced mid-run keeps the index")
        << "deg#=#0#SEP#deg#=#90#SEP#deg#=#180" << QStringList{"start", "pos:0", "seq:scale#=#A#SEP#scale#=#B", "pos:90", "done:B"}
        << QStringList{"progress 0, progress 0, task deg=0", "position 0, progress 26, task deg=90", "", "position 90",
                       "progress 100"} << -1;
    // Index 1 lies behind the end of the new sequence with its single step. The next completion
    // starts a new pass although its text, x, matches nothing, and without the extra zero of a
    // pass that runs off its last step.
    QTest::newRow("a shorter sequence during a looping run")
        << "a#=#1#SEP#b#=#2#SEP#c#=#3" << QStringList{"loop", "done:1", "seq:a#=#1", "done:x"}
        << QStringList{"progress 0, progress 0, task a=1", "progress 26, task b=2", "",
                       "progress 0, progress 0, task a=1"} << 0;
}

void TestCameraProcessor::sequences()
{
    QFETCH(QString, sequence);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(int, position);

    CameraProcessor cp;
    cp.setSequence(sequence);
    EventLog log(&cp);
    for (int i = 0; i < actions.size(); ++i) {
        act(cp, actions.at(i));
        // Events are compared after each action, so a signal that comes one action too early or
        // too late fails the row. value() gives an empty text where the list has no entry, which
        // then stands for no events.
        QCOMPARE(log.take(), expected.value(i));
    }
    QCOMPARE(cp.currentSequencePosition(), position);
}

void TestCameraProcessor::loopWithoutWaitingStepsLetsAStopThrough()
{
    CameraProcessor cp;
    cp.setSequence(QStringLiteral("capture#=#FINISHED"));
    QSignalSpy progress(&cp, &CameraProcessor::signalProgress);
    QSignalSpy finished(&cp, &CameraProcessor::signalCaptureFinished);
    cp.slotLoop();
    // One pass inside the call, the next ones from the event loop.
    QCOMPARE(progress.count(), 2);
    // Each pass reports progress twice, so six reports mean three passes. Because new passes come
    // from the event loop, slotLoop() returns even though no step ever waits, and a stop can get
    // in between.
    ZAV_TRY_VERIFY(progress.count() >= 6);
    QCOMPARE(finished.count(), 0);
    cp.slotStopProcessing(QStringLiteral("enough"));
    QCOMPARE(finished.count(), 1);
    // A next pass may already be queued when the stop arrives. Running the event loop twice gives
    // it the chance to show up, and an unchanged count proves that it was dropped.
    const int after = progress.count();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(progress.count(), after);
    // Stopping ends the run but not the loop setting, so a later start would loop again. The
    // reason given to the stop is found in the log.
    QVERIFY(cp.isLooping());
    QCOMPARE(mLog->count(QStringLiteral("GADREL"), QStringLiteral("slotStopProcessing | Processing stopped. enough")), 1);
}

void TestCameraProcessor::stopWhileTheTableAnswersAtOnce()
{
    // A table in the GUI thread reports its position inside the request; going home on a stop
    // must not start the next step of the run being stopped.
    QWidget screen;
    CameraProcessor cp(&screen);
    RecordingElement table(&screen);
    table.onTask = [&cp](const QString &arg, const QString &task) {
        if (task == QLatin1String("deg"))
            cp.slotPositionReached(arg.toInt());
    };
    // Both objects live in the same thread, so the table's answer arrives while the controller is
    // still inside its own emit.
    QObject::connect(&cp, &CameraProcessor::signalProcessTask, &table, &AbstractGadrelObject::slotProcessTask);
    // The waiting step's argument is 0 on purpose. The stop sends deg=0, the table answers with
    // position 0 at once, and that would complete the stereo step if the run still counted as
    // active. The request deg=90 would then show up as a third task.
    cp.setSequence(QStringLiteral("stereo#=#0#SEP#deg#=#90#SEP#scale#=#W"));
    cp.slotCaptureObject();
    cp.slotStopProcessing(QStringLiteral("user"));
    QCOMPARE(table.tasks, (QStringList{QStringLiteral("stereo=0"), QStringLiteral("deg=0")}));
    QCOMPARE(cp.currentSequencePosition(), -1);
}

void TestCameraProcessor::elementErrorAbortsTheRun()
{
    BoxRecorder boxes;
    QWidget screen;
    RecordingElement element(&screen);
    element.setObjectName(QStringLiteral("cam"));
    GadrelObjectInterface *gadrel = plugin();
    QVERIFY(gadrel);
    // This connects the element with the plug-in's controller, so an ERROR line logged by the
    // element can end the controller's run.
    gadrel->connectObject(&element);
    CameraProcessor *cp = gadrel->cameraProcessor();
    cp->setObjectName(QStringLiteral("controller"));
    cp->setSequence(QStringLiteral("stereo#=#cam#SEP#capture#=#FINISHED"));
    EventLog log(cp);
    cp->slotCaptureObject();
    QCOMPARE(log.take(), QStringLiteral("progress 0, progress 0, task stereo=cam"));
    element.log(ERROR, QStringLiteral("GADREL"), QStringLiteral("/src/stereocameraworker.cpp"), 77, QStringLiteral("capture | failed"));
    // Unlike a stop by the user, an abort on an error does not send the table to 0: there is no
    // "task deg=0" among the events.
    QCOMPARE(log.take(), QStringLiteral("stop Error while processing, finished false"));
    QCOMPARE(cp->currentSequencePosition(), -1);
    QCOMPARE(boxes.boxes.size(), 1);
    // No fake clock is set in this test program, so the time inside the text is matched by
    // pattern. The bars are escaped because a regular expression would read them as alternatives.
    const QRegularExpression box(QStringLiteral(
        "^%1\\|CameraProcessor: controller\\|slotErrorWhileProcessing \\| Processing stopped. Error occurred: "
        "\\d\\d:\\d\\d:\\d\\d \\| ERROR  \\| stereocameraworker.cpp \\| 77 \\| capture \\| failed$").arg(int(QMessageBox::Critical)));
    QVERIFY2(box.match(boxes.boxes.at(0)).hasMatch(), qPrintable(boxes.boxes.at(0)));
    // The sequence survives; the next start begins at the first step.
    cp->slotCaptureObject();
    QCOMPARE(log.take(), QStringLiteral("progress 0, progress 0, task stereo=cam"));
    // The controller outlives this case, so the run started above is ended here.
    cp->slotStopProcessing(QStringLiteral("end"));
}

void TestCameraProcessor::errorWithoutARunStaysTheElementsOwn()
{
    // A screen with a controller, a file transmission, a stereo data element with a refused
    // attribute and one more element: errors while no capture runs stop nothing, pop no
    // "Processing stopped" box and leave the collected files; during a capture they abort it.
    QTemporaryDir runtime;
    // The runtime folder the process had comes back afterwards: without one, the later cases
    // would keep their files in the shared temporary folder.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The guard also runs when a failing check leaves the function early. It is declared after the
    // temporary folder, so the variable is restored before that folder is deleted.
    auto restoreRuntime = qScopeGuard([&savedRuntime] {
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The recorder comes before the screen, so that boxes raised while the elements are being read
    // are caught too.
    BoxRecorder boxes;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:CameraProcessor Name=\"cp\" sequence=\"scan#=#E1#SEP#capture#=#FINISHED\" deviceID=\"CP-ERR\"/>"
        "<GADREL:FileTransmission Name=\"fterr\"/>"
        "<GADREL:StereoData Name=\"sd\" deviceID=\"SD-ERR\" classSize=\"0\"/>")));
    auto *cp = screen.find<CameraProcessor>(QStringLiteral("cp"));
    auto *ft = screen.find<FileTransmission>(QStringLiteral("fterr"));
    QVERIFY(cp && ft && ft->worker());
    QCOMPARE(plugin()->cameraProcessor(), cp);
    QVERIFY2(boxes.boxes.filter(QStringLiteral("Processing stopped")).isEmpty(), qPrintable(boxes.boxes.join('\n')));
    // This element shows whether an abort reaches the other elements: requests and stops sent by
    // the controller end up in its lists.
    RecordingElement other(cp->parentWidget());
    plugin()->connectObject(&other);
    QSignalSpy finished(cp, &CameraProcessor::signalCaptureFinished);

    const QString collected = ft->worker()->tempPath() + QStringLiteral("filestozip/m.txt");
    ft->slotAddToZip("measured", QStringLiteral("m.txt"));
    QVERIFY(QFile::exists(collected));
    // An upload without connection parameters: the element's own message and ERROR line.
    boxes.boxes.clear();
    ft->slotUpload("x", QStringLiteral("u.txt"));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes.first().contains(QStringLiteral("KRT2048")), qPrintable(boxes.boxes.first()));
    QCOMPARE(other.stops, QStringList());
    QCOMPARE(finished.count(), 0);
    QVERIFY(QFile::exists(collected));

    // During a capture the same error aborts it, and the collected file still stays.
    cp->slotCaptureObject();
    // The recording element does not answer the request, so the scan step keeps waiting and the
    // capture is still running when the upload fails below.
    QCOMPARE(other.tasks, QStringList{QStringLiteral("scan=E1")});
    boxes.boxes.clear();
    ft->slotUpload("x", QStringLiteral("u.txt"));
    QCOMPARE(other.stops, QStringList{QStringLiteral("Error while processing")});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(cp->currentSequencePosition(), -1);
    QCOMPARE(boxes.boxes.filter(QStringLiteral("Processing stopped")).size(), 1);
    QVERIFY(QFile::exists(collected));
    // The run is over: the next error is the element's own again.
    ft->slotUpload("x", QStringLiteral("u.txt"));
    // The count stays at the one stop recorded during the capture, so the abort left no run behind
    // that a later error could stop again.
    QCOMPARE(other.stops.size(), 1);
    ft->cleanupObject();
}

void TestCameraProcessor::synchronousCompletionsDoNotRecurse()
{
    // 1,000 steps, each completed inside its own request: same signal order as one step after
    // the other, and the stack depth at the element stays that of the first step.
    QWidget screen;
    CameraProcessor cp(&screen);
    RecordingElement camera(&screen);
    QObject::connect(&cp, &CameraProcessor::signalProcessTask, &camera, &AbstractGadrelObject::slotProcessTask);
    QObject::connect(&camera, &AbstractGadrelObject::signalTaskCompleted, &cp, &CameraProcessor::slotTaskCompleted);
    // The handler notes the address of a local variable on each call. The distance between the
    // highest and the lowest address shows how far the stack grew from one request to the next.
    quintptr highest = 0;
    quintptr lowest = ~quintptr(0);
    camera.onTask = [&](const QString &arg, const QString &) {
        int marker = 0;
        const auto here = reinterpret_cast<quintptr>(&marker);
        highest = qMax(highest, here);
        lowest = qMin(lowest, here);
        // The completion is reported before the request has returned. A controller that sent the
        // next step straight from here would nest one level deeper with each of the 1,000 steps.
        camera.slotTaskCompleted(arg);
    };
    QStringList steps;
    for (int i = 0; i < 1000; ++i)
        steps << QStringLiteral("stereo#=#cam%1").arg(i);
    steps << QStringLiteral("capture#=#FINISHED");
    cp.setSequence(steps.join(QStringLiteral("#SEP#")));
    QSignalSpy progress(&cp, &CameraProcessor::signalProgress);
    QSignalSpy finished(&cp, &CameraProcessor::signalCaptureFinished);
    cp.slotCaptureObject();
    // There are 1,001 steps, but FINISHED is answered by the finished signal and not sent as a
    // task, so the element sees 1,000.
    QCOMPARE(camera.tasks.size(), 1000);
    QCOMPARE(camera.tasks.at(999), QStringLiteral("stereo=cam999"));
    QCOMPARE(finished.count(), 1);
    // One report for the start, one for each of the 1,001 steps and the final 100 make 1,003.
    QCOMPARE(progress.count(), 1003);
    QCOMPARE(progress.last().at(0).toInt(), 100);
    QCOMPARE(cp.currentSequencePosition(), -1);
    // A few bytes of difference are allowed, but nested calls would pass 256 bytes after a handful
    // of steps.
    QVERIFY2(highest - lowest < 256, qPrintable(QStringLiteral("stack grew by %1 bytes").arg(highest - lowest)));
}

// A valid list becomes one deg step per angle, in the given order and with repeats kept, followed
// by the capture step. A single bad piece refuses the whole list, including the valid angles
// before it.
void TestCameraProcessor::positionList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sequence"); // empty: unchanged

    QTest::newRow("four angles") << "0,90,180,270" << "deg#=#0#SEP#deg#=#90#SEP#deg#=#180#SEP#deg#=#270#SEP#capture#=#FINISHED";
    QTest::newRow("the last angle 315") << "315" << "deg#=#315#SEP#capture#=#FINISHED";
    QTest::newRow("repeated and unsorted") << "90,0,90" << "deg#=#90#SEP#deg#=#0#SEP#deg#=#90#SEP#capture#=#FINISHED";
    QTest::newRow("360 is out of range") << "0,90,360" << "";
    QTest::newRow("negative") << "-45" << "";
    QTest::newRow("an empty piece") << "0,,90" << "";
    QTest::newRow("the empty list") << "" << "";
    QTest::newRow("not a number") << "0,ninety" << "";
}

void TestCameraProcessor::positionList()
{
    QFETCH(QString, list);
    QFETCH(QString, sequence);

    CameraProcessor cp;
    // A known sequence is set first, so a refused list can be told from one that cleared the
    // sequence.
    cp.setSequence(QStringLiteral("scale#=#W"));
    cp.setPositionList(list);
    const QString stored = cp.paramHash().value(QStringLiteral("sequence")).toString();
    QCOMPARE(stored, sequence.isEmpty() ? QStringLiteral("scale#=#W") : sequence);
    // The parsed steps must agree with the stored text: four angles plus the capture step make
    // five steps with four separators between them.
    QCOMPARE(cp.sequence().size(), stored.count(QStringLiteral("#SEP#")) + 1);
}

void TestCameraProcessor::fromScreenXml()
{
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:CameraProcessor Name=\"cpx\" sequence=\"deg#=#0#SEP#capture#=#FINISHED\" deviceID=\"CP1\"/>")));
    auto *cp = screen.find<CameraProcessor>(QStringLiteral("cpx"));
    QVERIFY(cp);
    QCOMPARE(cp->paramHash().value(QStringLiteral("deviceID")).toString(), QStringLiteral("CP1"));
    QCOMPARE(cp->sequence().size(), 2);

    // The run restarts the capture stopwatch "lumtar".
    GetLogTime(QStringLiteral("lumtar"))->stamp(QStringLiteral("left over"));
    cp->slotCaptureObject();
    // The text stamped before the start must be gone, which shows that the start has reset the
    // stopwatch of this name.
    QVERIFY(GetLogTime(QStringLiteral("lumtar"))->getText().isEmpty());
    // The run is ended before the second screen is read, because that screen gets the same
    // controller.
    cp->slotStopProcessing(QStringLiteral("done"));

    // Absent attributes are stored as empty texts; the same controller takes the new ones.
    DeviceScreen second;
    QVERIFY(second.parseDevices(QStringLiteral("<GADREL:CameraProcessor Name=\"cpy\"/>")));
    QCOMPARE(second.find<CameraProcessor>(QStringLiteral("cpy")), cp);
    QCOMPARE(cp->paramHash().value(QStringLiteral("sequence")), QVariant(QString()));
    QCOMPARE(cp->paramHash().value(QStringLiteral("deviceID")), QVariant(QString()));
    // The empty attribute text gives a sequence without steps, not one with a single empty step,
    // so nothing of the first screen's two steps remains.
    QVERIFY(cp->sequence().isEmpty());
}

QTEST_MAIN(TestCameraProcessor)
#include "tst_cameraprocessor.moc"
