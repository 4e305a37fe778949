// A worker for tests: the real worker logic with a scripted formatter, or with the embedded Java
// formatter (-Formatter=java). What a job does is chosen by its XML:
//   <fake-error/>  an "ERROR..." text          <fake-oom/>    an out-of-memory error text
//   <fake-null/>   no result at all            <fake-empty/>  zero bytes
//   <fake-short/>  a result of a few bytes     <fake-delay ms="N"/>  formats for N ms
//   <crash/>       the worker dies of SIGSEGV (with either formatter)
//   <fake-size bytes="N"/>  at once a result of N bytes that begins like a PDF
//   anything else  "%PDF-1.4 fake " followed by the XML (an echo)
// Arguments (beside the worker's own):
//   -FakeExit=N        ends with N right away, before connecting
//   -FakeInitExit=N    the formatter's start fails with N
//   -FakeInitDelay=N   the formatter's start takes N ms (a silent worker)
//   -FakeWatchdog=N, -FakeReconnect=N, -FakeChecksumPause=N, -FakeInitKeepAlive=N   other worker waits
//   -FakeAnswerId=N    answers under worker id N instead of its -FOPID=
//   -FakeEndDelay=N    after its connection is closed, an end with an error code takes N ms more
//                      (as a Java VM that takes its time to go)
//   -FakeCloseDelay=N  closed by the print manager, it takes N ms more to end
//   -FakeTermDelay=N   a request to terminate ends it N ms later (as a Java VM's own handler
//                      does once its shutdown has run), meanwhile it goes on
//   -FakeRecord=DIR    writes DIR/worker_<FOPID>.txt: its process id, arguments, PATH, JAVA_HOME, the
//                      working folder and whether a token was there (its value only with
//                      -FakeRecordToken=1); "INIT started" when the formatter's start begins
#include "dumpwriter.h"
#include "duravo.h"
#include "ipccmd.h"
#include "javaformatter.h"
#include "setterly.h"
#include "setterlyformatter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QString argument(const QStringList &arguments, const QString &key)
{
    QString value;
    QStringList copy = arguments;
    GetDuravo()->extractParameter(key, copy, value);
    return value;
}

[[noreturn]] void crashNow()
{
    std::raise(SIGSEGV);
    std::abort();
}

const char kSizeTag[] = "<fake-size bytes=\"";

std::atomic<bool> terminateAsked{false};

extern "C" void noteTerminate(int)
{
    terminateAsked = true;
}

// A request to terminate ends the process ms later, whatever it is doing then.
void endLateOnTerminate(int ms)
{
    struct sigaction action = {};
    action.sa_handler = noteTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    std::thread([ms] {
        while (!terminateAsked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::_exit(143);
    }).detach();
}

class FakeFormatter : public SetterlyFormatter
{
public:
    FakeFormatter(int initExit, int initDelay, const QString &record)
        : mInitExit(initExit), mInitDelay(initDelay), mRecord(record)
    {
    }

    int start(const IpcCmd &, int, const QString &) override
    {
        if (!mRecord.isEmpty()) {
            QFile file(mRecord);
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write("INIT started\n");
        }
        if (mInitDelay > 0)
            QThread::msleep(ulong(mInitDelay));
        return mInitExit;
    }

    RunResult run(const QByteArray &xml, const QByteArray &xsl, QByteArray *result) override
    {
        Q_UNUSED(xsl)
        if (xml.contains("<fake-error/>")) {
            *result = "ERROR fake formatter failure";
        } else if (xml.contains("<fake-oom/>")) {
            *result = "ERROR java.lang.OutOfMemoryError: Java heap space";
        } else if (xml.contains("<fake-null/>")) {
            return Undefined;
        } else if (xml.contains("<fake-empty/>")) {
            result->clear();
        } else if (xml.contains("<fake-short/>")) {
            *result = "%PDF-1";
        } else if (xml.contains("<crash/>")) {
            crashNow();
        } else if (const int at = xml.indexOf(kSizeTag); at >= 0) {
            const int from = at + int(sizeof kSizeTag) - 1;
            const int size = xml.mid(from, xml.indexOf('"', from) - from).toInt();
            *result = QByteArray("%PDF-1.4 fake ");
            result->append(QByteArray(qMax(0, size - result->size()), 'x'));
        } else {
            const QRegularExpression delay(QStringLiteral("<fake-delay ms=\"(\\d+)\"/>"));
            const QRegularExpressionMatch match = delay.match(QString::fromUtf8(xml));
            if (match.hasMatch())
                QThread::msleep(match.captured(1).toULong());
            *result = QByteArray("%PDF-1.4 fake ") + xml;
        }
        return Produced;
    }

private:
    int mInitExit;
    int mInitDelay;
    QString mRecord;
};

// Lets a job crash the worker whatever formatter runs it.
class CrashingFormatter : public SetterlyFormatter
{
public:
    explicit CrashingFormatter(std::unique_ptr<SetterlyFormatter> inner) : mInner(std::move(inner)) {}
    void setLogModule(const QString &module) override { mInner->setLogModule(module); }
    int start(const IpcCmd &init, int generation, const QString &maxMemSize) override
    {
        return mInner->start(init, generation, maxMemSize);
    }
    RunResult run(const QByteArray &xml, const QByteArray &xsl, QByteArray *result) override
    {
        if (xml.contains("<crash/>"))
            crashNow();
        return mInner->run(xml, xsl, result);
    }

private:
    std::unique_ptr<SetterlyFormatter> mInner;
};

} // namespace

int main(int argc, char **argv)
{
    DumpWriter::install(QString::fromLocal8Bit(argv[0]), QStringLiteral("1.6.10.24"), false);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();

    const QString record = argument(arguments, QStringLiteral("FakeRecord"));
    const QString recordFile =
        record.isEmpty() ? QString()
                         : QDir(record).filePath(
                               QStringLiteral("worker_%1.txt").arg(argument(arguments, QStringLiteral("FOPID"))));
    if (!record.isEmpty()) {
        QFile file(recordFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            file.write("PID " + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            for (const QString &a : arguments)
                file.write("ARG " + a.toUtf8() + '\n');
            file.write("PATH " + qgetenv("PATH") + '\n');
            file.write("JAVA_HOME " + qgetenv("JAVA_HOME") + '\n');
            file.write("CWD " + QDir::currentPath().toUtf8() + '\n');
            file.write(QByteArray("TOKEN ") + (qgetenv("ZAV_WORKER_TOKEN").size() == 64 ? "present" : "missing") + '\n');
            // Only with -FakeRecordToken: lets a test play a stranger that shows a used token.
            if (!argument(arguments, QStringLiteral("FakeRecordToken")).isEmpty())
                file.write("TOKENVALUE " + qgetenv("ZAV_WORKER_TOKEN") + '\n');
        }
    }
    const QString exitText = argument(arguments, QStringLiteral("FakeExit"));
    if (!exitText.isEmpty())
        return exitText.toInt();
    const QString termDelay = argument(arguments, QStringLiteral("FakeTermDelay"));
    if (!termDelay.isEmpty())
        endLateOnTerminate(termDelay.toInt());

    SetterlyWorkerWaits waits;
    auto readWait = [&arguments](const char *key, int &wait) {
        const QString text = argument(arguments, QLatin1String(key));
        if (!text.isEmpty())
            wait = text.toInt();
    };
    readWait("FakeWatchdog", waits.watchdog);
    readWait("FakeReconnect", waits.reconnectDelay);
    readWait("FakeChecksumPause", waits.checksumPause);
    readWait("FakeInitKeepAlive", waits.initKeepAlive);

    std::unique_ptr<SetterlyFormatter> formatter;
    if (argument(arguments, QStringLiteral("Formatter")) == QLatin1String("java"))
        formatter = std::make_unique<CrashingFormatter>(std::make_unique<JavaFormatter>());
    else
        formatter = std::make_unique<FakeFormatter>(argument(arguments, QStringLiteral("FakeInitExit")).toInt(),
                                                    argument(arguments, QStringLiteral("FakeInitDelay")).toInt(),
                                                    recordFile);
    // A worker id of its own goes in front, where the worker's parameter search finds it first.
    std::vector<QByteArray> storage;
    std::vector<char *> workerArgv(argv, argv + argc);
    const QString answerId = argument(arguments, QStringLiteral("FakeAnswerId"));
    if (!answerId.isEmpty()) {
        storage.push_back(QByteArray("-FOPID=") + answerId.toLatin1());
        workerArgv.insert(workerArgv.begin() + 1, storage.back().data());
    }
    const int workerArgc = int(workerArgv.size());
    int code = 0;
    {
        Setterly worker(workerArgc, workerArgv.data(), std::move(formatter), waits);
        code = worker.earlyExitCode() != 0 ? worker.earlyExitCode() : app.exec();
        if (!record.isEmpty()) {
            QFile file(QDir(record).filePath(
                QStringLiteral("worker_%1.txt").arg(argument(arguments, QStringLiteral("FOPID")))));
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write(QByteArray("TOKEN_AFTER ") + (qEnvironmentVariableIsSet("ZAV_WORKER_TOKEN") ? "set" : "cleared")
                           + '\n');
        }
    }
    const int endDelay = argument(arguments, QStringLiteral("FakeEndDelay")).toInt();
    if (code != 0 && endDelay > 0)
        QThread::msleep(ulong(endDelay));
    const int closeDelay = argument(arguments, QStringLiteral("FakeCloseDelay")).toInt();
    if (code == 0 && closeDelay > 0)
        QThread::msleep(ulong(closeDelay));
    return code;
}
