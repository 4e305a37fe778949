// The framework's command line in this process, which has no application object, as a service
// program run with an option has none: whatever it starts ends before exec() returns.

#include "logfilethread.h"
#include "logmodule.h"
#include "qtservice.h"
#include "qtstewardo.h"
#include "servicebackend.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kName[] = "Command Line Service@prof KEY";

class CommandLineService : public QtService<QCoreApplication>
{
public:
    CommandLineService(int argc, char **argv) : QtService<QCoreApplication>(argc, argv, QString::fromLatin1(kName)) {}

protected:
    void start() override {}
    void beforeInstall() override {}
    void beforeUninstall() override {}
};

} // namespace

class tst_QtServiceCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void logWriterEndsBeforeExecReturns();
};

// A program without an application object has nothing else that ends its log writer before
// main returns; a writer still coming up while the exit handlers tear Qt's data down crashed
// the program now and then ("-uninstall" of a service not installed, about one run in 500).
void tst_QtServiceCommandLine::logWriterEndsBeforeExecReturns()
{
    QVERIFY(!QCoreApplication::instance());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto fake = std::make_shared<FakeServiceBackend>(folder.filePath(QStringLiteral("units")));
    ServiceBackend::setCurrent(fake);
    const auto restore = qScopeGuard([] { ServiceBackend::setCurrent(nullptr); });
    QtStewardo controller{QString::fromLatin1(kName)};
    QVERIFY(!controller.isInstalled());
    // Its warning that the service is not installed starts the writer.
    QVERIFY(LogModule::getCurrentLevel() >= WARNING);

    char program[] = "service";
    char option[] = "-uninstall";
    char *argv[] = {program, option, nullptr};
    CommandLineService service(2, argv);
    QCOMPARE(service.exec(), 0);
    QVERIFY(!controller.isInstalled());
    LogFileThread *writer = LogFileThread::getInstance();
    QVERIFY(writer);
    QVERIFY(writer->isFinished());
    QVERIFY(!writer->isRunning());
}

QTEST_APPLESS_MAIN(tst_QtServiceCommandLine)
#include "tst_qtservicecommandline.moc"
