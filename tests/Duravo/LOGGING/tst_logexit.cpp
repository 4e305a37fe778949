// Programs that end right after their first log lines: the writer is drained and joined before
// the process's static data goes, whatever its clean-up is doing at that moment.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class tst_LogExit : public QObject
{
    Q_OBJECT

private slots:
    void shortLivedProgramsEndCleanlyAndKeepTheirLines();
};

void tst_LogExit::shortLivedProgramsEndCleanlyAndKeepTheirLines()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Many module folders with old files make every clean-up run walk a while.
    for (int i = 0; i < 24; ++i) {
        const QString folder = root.filePath(QStringLiteral("OLD%1").arg(i));
        QVERIFY(QDir().mkpath(folder));
        for (int j = 0; j < 20; ++j) {
            QFile f(folder + QStringLiteral("/OLD%1_%2.log").arg(i).arg(j));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
        }
    }

    const int runs = 200;
    const int parallel = 4;
    int started = 0;
    int finished = 0;
    std::vector<std::unique_ptr<QProcess>> running;
    while (finished < runs) {
        while (int(running.size()) < parallel && started < runs) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral(LOGEXITPROBE_BINARY), {root.path()});
            QVERIFY2(process->waitForStarted(30000), qPrintable(process->errorString()));
            running.push_back(std::move(process));
            ++started;
        }
        std::unique_ptr<QProcess> process = std::move(running.front());
        running.erase(running.begin());
        QVERIFY2(process->waitForFinished(60000), "the program did not end");
        QVERIFY2(process->exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("run %1 crashed").arg(finished + 1)));
        QCOMPARE(process->exitCode(), 0);
        ++finished;
    }

    // Every run's last line reached the module's files.
    QString text;
    const QDir probe(root.filePath(QStringLiteral("PROBE")));
    for (const QFileInfo &f : probe.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        QFile file(f.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(file.readAll());
    }
    QCOMPARE(text.count(QStringLiteral("last line before exit")), runs);
}

QTEST_GUILESS_MAIN(tst_LogExit)
#include "tst_logexit.moc"
