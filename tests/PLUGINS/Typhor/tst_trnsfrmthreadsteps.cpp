// The transformation threads' own output steps: installed once unless a caller installed its
// own, one steps object with printer access per thread between its start and its end, and
// attachments handed over under their names.

#include "printtoprinter.h"
#include "threadprtjobtrnsfrm.h"
#include "trnsfrmthreadsteps.h"

#include <QDir>
#include <QTest>

// The installed steps are static and shared by all the tests here, so each test first sets the
// state it needs.
class TestTrnsfrmThreadSteps : public QObject
{
    Q_OBJECT

private slots:
    // Empty steps count as none installed, which lets installDefault work again in the next test.
    void cleanup() { ThreadPrtJobTrnsfrm::setOutputSteps({}); }

    void installedOnceAndNeverOverOtherSteps()
    {
        ThreadPrtJobTrnsfrm::setOutputSteps({});
        TrnsfrmThreadSteps::installDefault();
        const ThreadPrtJobTrnsfrm::OutputSteps steps = ThreadPrtJobTrnsfrm::outputSteps();
        // An empty function would only show when a thread calls it, so each one is checked here.
        QVERIFY(steps.printPrtJob && steps.sendMailAttachment && steps.saveResultFile && steps.mergeAttachedPdf);
        QVERIFY(steps.extractRawPrintData && steps.extractExternalPdf && steps.threadStarted && steps.threadEnding);

        // A single function is enough to count as a caller's own steps. The others stay empty.
        ThreadPrtJobTrnsfrm::OutputSteps own;
        bool called = false;
        own.printPrtJob = [&called](PrtJob &, ThreadPrtJobTrnsfrm::AttachmentList, ThreadPrtJobTrnsfrm *) {
            called = true;
            return true;
        };
        ThreadPrtJobTrnsfrm::setOutputSteps(own);
        TrnsfrmThreadSteps::installDefault();
        PrtJob job;
        // The installed steps are fetched anew, since the question is what the second
        // installDefault left in place. The default step would fail here, outside a thread's life.
        QVERIFY(ThreadPrtJobTrnsfrm::outputSteps().printPrtJob(job, {}, nullptr));
        QVERIFY(called);
    }

    void oneStepsObjectPerThreadLife()
    {
        ThreadPrtJobTrnsfrm::setOutputSteps({});
        TrnsfrmThreadSteps::installDefault();
        const ThreadPrtJobTrnsfrm::OutputSteps steps = ThreadPrtJobTrnsfrm::outputSteps();
        QVERIFY(!TrnsfrmThreadSteps::current());
        // Outside a thread's life the steps fail instead of acting.
        PrtJob job;
        QVERIFY(!steps.printPrtJob(job, {}, nullptr));
        QVERIFY(!steps.saveResultFile(QStringLiteral("a.pdf"), QDir::tempPath(), "x", 0, {}));

        // The thread is never run. Its start and end are played by hand, so the steps object
        // belongs to the test's own thread.
        ThreadPrtJobTrnsfrm thread;
        steps.threadStarted(&thread);
        TrnsfrmThreadSteps *current = TrnsfrmThreadSteps::current();
        QVERIFY(current);
        QVERIFY(current->printer());
        QVERIFY(current->printer()->kit());
        steps.threadEnding(&thread);
        // The object is asked for again because the old pointer must not be used after the end.
        QVERIFY(!TrnsfrmThreadSteps::current());
    }

    void attachmentsKeepTheirNames()
    {
        // The two bytes c3 a4 are one character in UTF-8. The second attachment has no content and
        // must still be kept.
        const ThreadPrtJobTrnsfrm::AttachmentList in{{QByteArray("Lieferschein \xc3\xa4.pdf"), QByteArray("%PDF-1.4")},
                                                     {QByteArray("b.txt"), QByteArray()}};
        const auto out = TrnsfrmThreadSteps::toAttachments(in);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).first, QString::fromUtf8("Lieferschein \xc3\xa4.pdf"));
        QCOMPARE(out.at(0).second, QByteArray("%PDF-1.4"));
        QCOMPARE(out.at(1).first, QStringLiteral("b.txt"));
    }
};

QTEST_MAIN(TestTrnsfrmThreadSteps)
#include "tst_trnsfrmthreadsteps.moc"
