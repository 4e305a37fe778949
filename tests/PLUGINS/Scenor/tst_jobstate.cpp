// The job-state indicator and its dialog against the screen host on loopback: the poll request,
// the answer that reports the job ended in error (dialog once, fatal signal once), answers that
// are not taken, the animation and the log request of a new dialog.

#include "comuixmlparam.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "jobstate.h"
#include "jobstatedialog.h"
#include "multicomuixml.h"
#include "screenhost.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include "testsupport.h"

using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// Column order of the message rows: date as yyyyMMdd, time as HHmmss, message id, severity, text.
// Every row handed to jobAnswer has to follow it.
const QStringList kMessageFields{QStringLiteral("MSGDATE"), QStringLiteral("MSGTIME"), QStringLiteral("MSGID"),
                                 QStringLiteral("SEVERITY"), QStringLiteral("MSGTXT")};

// Builds an answer from two containers, one row with the job state and one row per message,
// wrapped in the sub-service that the poll request names as its program. An empty list leaves the
// message container without rows.
QByteArray jobAnswer(const QString &state, const QList<QStringList> &messages)
{
    QByteArray body = ScreenHost::dataContainerXml(QStringLiteral("JOBSTS_CTL"), {QStringLiteral("JOBSTS")}, {{state}});
    body += ScreenHost::dataContainerXml(QStringLiteral("JOBSTS_SFL"), kMessageFields, messages);
    return ScreenHost::document(ScreenHost::subServiceXml(QStringLiteral("LGPGM2742"), body));
}

// Closes every job-state dialog that opens, counting them.
struct DialogCloser
{
    int seen = 0;
    QTimer timer;
    DialogCloser()
    {
        // A modal dialog runs its own event loop, in which this timer keeps firing. That is how
        // the dialog gets closed while the code that opened it is still waiting.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            auto *dialog = qobject_cast<JobStateDialog *>(QApplication::activeModalWidget());
            // The property marks a dialog already dealt with. The timer fires every 10 ms, and
            // without the mark a dialog that is slow to go could be counted twice.
            if (dialog && dialog->isVisible() && !dialog->property("closing").toBool()) {
                dialog->setProperty("closing", true);
                ++seen;
                dialog->accept();
            }
        });
        timer.start();
    }
};

} // namespace

// The tests share one host and one request queue. The queue is set up through the default com
// instance and is not handed to the JobState objects, so initTestCase has to succeed before any of
// them can send a request.
class TstJobState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void animationRunsWhileWaiting();
    void pollRequest();
    void errorAnswerOpensDialogOnce();
    void answersNotTaken_data();
    void answersNotTaken();
    void messagesInLocaleForm();
    void dialogRequestsLastFiveMinutes();

private:
    // Held by pointer so that cleanupTestCase can end the host at a chosen moment, after the
    // queue.
    std::unique_ptr<ScreenHost> mHost;
    QPointer<MultiCOMUIXML> mQueue;
};

void TstJobState::initTestCase()
{
    // The host has to be listening before the queue is set up, because its port, chosen by the
    // system, goes into the URL.
    mHost = std::make_unique<ScreenHost>();
    QVERIFY(mHost->start(0, true));
    QUrl url;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(mHost->port());
    COMUIXMLParam param(url, false, true, 10);
    mQueue = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 2);
    QVERIFY(mQueue);
}

void TstJobState::cleanupTestCase()
{
    if (mQueue) {
        // The queue reports the end of its shutdown by a signal, so the event loop has to run
        // before the queue may be deleted.
        GetDefaultComInstance()->shutdownMultiCOMUIXML();
        QSignalSpy finished(mQueue.data(), &MultiCOMUIXML::shutdownFinished);
        QVERIFY(finished.wait(5000));
        delete mQueue;
    }
    // Goes last, so the queue has its peer until its shutdown is finished.
    mHost.reset();
}

void TstJobState::init()
{
    // Runs before each test. The tests count requests from zero and read the first one with at(0),
    // which holds only on an emptied host.
    mHost->clear();
}

void TstJobState::animationRunsWhileWaiting()
{
    JobState state;
    state.setJobData(QStringLiteral("anna"), QStringLiteral("ABC0"), true);
    // With job data set but no monitoring yet, the indicator shows the error picture.
    QCOMPARE(state.getImage(), QStringLiteral("activity_error.png"));
    state.communicationStatesMonitor(1);
    QVERIFY(state.isPolling() && state.isAnimating());
    QStringList frames;
    for (int i = 0; i < 8; ++i) {
        // Steps the animation by hand instead of waiting for a timer, which makes the sequence
        // exact.
        state.jobIsActiv();
        // "activity_active" has 15 characters, so position 15 is the frame number in a name such
        // as activity_active1.png.
        frames << state.getImage().mid(15, 1);
    }
    // The frames run up to 4 and back down, a cycle of six steps: 1 2 3 4 3 2. Eight steps show
    // the turn at both ends.
    QCOMPARE(frames.join(QString()), QStringLiteral("12343212"));
    // The last step left frame 2 showing, so the check for frame 1 below proves that stopping
    // resets the picture.
    state.communicationStatesMonitor(0);
    QVERIFY(!state.isPolling() && !state.isAnimating());
    QCOMPARE(state.getImage(), QStringLiteral("activity_active1.png"));
    // The indicator is a picture widget that shows the installation's picture as it is, unscaled.
    QVERIFY(!state.isScaled());
    // Compared as images, because QPixmap has no comparison of its contents.
    QCOMPARE(state.getCurrentPixmap().toImage(),
             GetDuravo()->createPixmap(QStringLiteral("activity_active1.png"), QString()).toImage());
    // The job state starts as "no information".
    QCOMPARE(state.getJobState(), 4);
    QCOMPARE(state.toolTip(), QStringLiteral("PGM3633: PGM3634"));
    QCOMPARE(mHost->requestCount(), 0);
}

void TstJobState::pollRequest()
{
    mHost->setResponder([](const ScreenRequest &) { return ScreenAnswer::screen(jobAnswer(QStringLiteral("1"), {})); });
    JobState state;
    state.setJobData(QStringLiteral("anna"), QStringLiteral("ABC0"), true);
    state.requestJobStatus();
    // The state in the answer counts from 1, the one in JobState from 0: "1" becomes 0 here, and
    // "2" becomes 1 in the tests further down. The start value 4 shows that the answer has been
    // taken.
    ZAV_TRY_COMPARE(state.getJobState(), 0);
    QCOMPARE(state.toolTip(), QStringLiteral("PGM3633: PGM0728"));
    QCOMPARE(mHost->requestCount(), 1);
    const ScreenRequest sent = mHost->requests().at(0);
    QCOMPARE(sent.program, QStringLiteral("LGPGM2742"));
    QCOMPARE(sent.format, QStringLiteral("JOBSTS_CTL"));
    QCOMPARE(sent.fields.value(QStringLiteral("JOBNAME")), QStringLiteral("ABC0"));
    QCOMPARE(sent.fields.value(QStringLiteral("USER")), QStringLiteral("anna"));
    // A poll has ACTION 0 and no period. The log request of the dialog has ACTION 1 and a period,
    // see the last test.
    QCOMPARE(sent.fields.value(QStringLiteral("ACTION")), QStringLiteral("0"));
    QVERIFY(!sent.fields.contains(QStringLiteral("FROMDATE")));
}

void TstJobState::errorAnswerOpensDialogOnce()
{
    // Tells the two kinds of request apart: a log request gets the error state without messages, a
    // poll gets it with one message.
    mHost->setResponder([](const ScreenRequest &request) {
        if (request.fields.value(QStringLiteral("ACTION")) == QLatin1String("1"))
            return ScreenAnswer::screen(jobAnswer(QStringLiteral("3"), {}));
        return ScreenAnswer::screen(jobAnswer(QStringLiteral("3"), {{QStringLiteral("20261213"), QStringLiteral("101500"),
                                                                     QStringLiteral("CPF1234"), QStringLiteral("40"),
                                                                     QStringLiteral("Job ended abnormally")}}));
    });
    // Has to be running before the request is sent, since the dialog opens while the answer is
    // handled and would otherwise stay open.
    DialogCloser closer;
    JobState state;
    state.setJobData(QStringLiteral("anna"), QStringLiteral("ABC0"), false);
    // Starts polling and animation first, so the checks at the end show that the error stops both.
    state.communicationStatesMonitor(1);
    QSignalSpy fatal(&state, &JobState::signalFatalError);
    state.requestJobStatus();
    ZAV_TRY_COMPARE(fatal.count(), 1);
    // Needs no wait: by the time the fatal signal is seen, the dialog has been opened and closed.
    QCOMPARE(closer.seen, 1);
    QCOMPARE(fatal.at(0).at(0).toString(), QStringLiteral("PGM3635"));
    QVERIFY(fatal.at(0).at(1).toString().contains(QStringLiteral("Message (CPF1234):\nJob ended abnormally\n")));
    // The monitor call above set 1; the error answer moved it to 2.
    QCOMPARE(state.getCommunicationState(), 2);
    QCOMPARE(state.getImage(), QStringLiteral("activity_error.png"));
    QVERIFY(!state.isPolling() && !state.isAnimating());

    // The same state again changes nothing.
    state.requestJobStatus();
    ZAV_TRY_COMPARE(mHost->requestCount(), 2);
    // The count shows that the host has the request, not that the answer was handled. The pause
    // gives a second dialog or signal time to appear before the counts are compared.
    QTest::qWait(100);
    QCOMPARE(fatal.count(), 1);
    QCOMPARE(closer.seen, 1);
}

void TstJobState::answersNotTaken_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("jobState");
    // The first row is a well-formed answer with a state outside the known ones. The second is a
    // control reply whose text contains "JOBSTS 3", which must not be read as a job state.
    QTest::newRow("unknown state") << false << "5";
    QTest::newRow("error reply") << true << "3";
}

void TstJobState::answersNotTaken()
{
    QFETCH(bool, control);
    QFETCH(QString, jobState);
    // Captures by value, because the responder is kept by the host and may outlive this function's
    // variables.
    mHost->setResponder([control, jobState](const ScreenRequest &) {
        if (control)
            return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("JOBSTS 3"));
        QByteArray body = ScreenHost::dataContainerXml(QStringLiteral("JOBSTS_CTL"), {QStringLiteral("JOBSTS")}, {{jobState}});
        return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(QStringLiteral("LGPGM2742"), body)));
    });
    JobState state;
    state.setJobData(QStringLiteral("anna"), QStringLiteral("ABC0"), true);
    QSignalSpy fatal(&state, &JobState::signalFatalError);
    // A marker text: any answer that is taken would replace it with a state text.
    state.setToolTip(QStringLiteral("before"));
    // Listens at the queue, since an answer that is not taken leaves no trace in the JobState to
    // wait for.
    QSignalSpy answers(mQueue.data(), &MultiCOMUIXML::responseCOMUIXML);
    state.requestJobStatus();
    ZAV_TRY_VERIFY(answers.count() >= 1);
    QTest::qWait(50);
    // Still the start value, "no information".
    QCOMPARE(state.getJobState(), 4);
    QCOMPARE(state.toolTip(), QStringLiteral("before"));
    QCOMPARE(fatal.count(), 0);
}

void TstJobState::messagesInLocaleForm()
{
    mHost->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::screen(jobAnswer(QStringLiteral("2"), {{QStringLiteral("20261231"), QStringLiteral("235959"),
                                                                     QStringLiteral("MSG0001"), QStringLiteral("10"),
                                                                     QStringLiteral("Last second")}}));
    });
    JobState state;
    state.setJobData(QStringLiteral("anna"), QStringLiteral("ABC0"), true);
    state.requestJobStatus();
    ZAV_TRY_COMPARE(state.getJobState(), 1);
    // Built with the same system locale that the message text uses, so the test passes whatever
    // the machine's date format is. The last second of the year would show a shift in the date or
    // the time at once.
    const QString when = QLocale::system().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QLocale::ShortFormat);
    QCOMPARE(state.getMessages(), when + QStringLiteral(" : (10)\t Message (MSG0001):\nLast second\n"));
}

void TstJobState::dialogRequestsLastFiveMinutes()
{
    mHost->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::screen(jobAnswer(QStringLiteral("2"), {{QStringLiteral("20261213"), QStringLiteral("101500"),
                                                                     QStringLiteral("MSG0002"), QStringLiteral("10"),
                                                                     QStringLiteral("Log line")}}));
    });
    const QDateTime before = QDateTime::currentDateTime();
    // Creating the dialog is enough to send the log request; the test calls nothing else and never
    // shows the dialog. It starts with state 4, so the change to 1 below comes from the answer.
    JobStateDialog dialog(QStringLiteral("anna"), QStringLiteral("ABC0"), 4, QString(), QString(), nullptr);
    // isHidden asks for the label's own setting. isVisible would be false for every child here, as
    // the dialog is not shown.
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelErrorTitle"))->isHidden());
    ZAV_TRY_COMPARE(dialog.getJobState(), 1);
    QVERIFY(dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText().contains(QStringLiteral("Log line")));
    const ScreenRequest sent = mHost->requests().at(0);
    QCOMPARE(sent.fields.value(QStringLiteral("ACTION")), QStringLiteral("1"));
    // Date and time travel as two fields and are joined for parsing: 20261213 and 101500 give
    // 20261213101500.
    const QDateTime to = QDateTime::fromString(sent.fields.value(QStringLiteral("TODATE")) + sent.fields.value(QStringLiteral("TOTIME")),
                                               QStringLiteral("yyyyMMddHHmmss"));
    const QDateTime from = QDateTime::fromString(sent.fields.value(QStringLiteral("FROMDATE")) + sent.fields.value(QStringLiteral("FROMTIME")),
                                                 QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY(to.isValid() && from.isValid());
    QCOMPARE(from.secsTo(to), 300);
    // The sent time has whole seconds, so it can lie slightly before the moment taken above; hence
    // the absolute value. Two seconds leave room for that and for a slow start.
    QVERIFY(qAbs(before.secsTo(to)) <= 2);
}

QTEST_MAIN(TstJobState)
#include "tst_jobstate.moc"
