// A test script as a tester may have edited it by hand: opened for an automatic replay (read,
// merged with the external procedures it names, report written), then looked into as the
// execution dialog does.

#include "fuzzsupport.h"
#include "testmanager.h"
#include "zavconfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

std::unique_ptr<QTemporaryDir> sFolder;
// Lives as long as the process: a settings file written back at exit would meet Qt torn down.
ZAVConfig *sConfig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QApplication>();
    QStandardPaths::setTestModeEnabled(true);
    sFolder.reset(new QTemporaryDir);
    sConfig = new ZAVConfig(sFolder->filePath(QStringLiteral("instance.xml")));
    sConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), sFolder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = sFolder->filePath(QStringLiteral("script.xml"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        QHash<QString, QVariant> parameters{{QStringLiteral("TestXML"), name}, {QStringLiteral("Testmodus"), QStringLiteral("1")}};
        TestManager manager(parameters, sConfig);
        qint64 seen = manager.getScriptRoot().childNodes().size();
        seen += manager.mapSequenceToUserInput(2);
        QString value;
        if (manager.getUserInputValue(QStringLiteral("DataIn"), &value))
            seen += value.size();
        QString ipc;
        if (manager.finishReport(&ipc) && ipc.startsWith(QLatin1String("WRITE=STDOUT=")))
            QFile::remove(ipc.mid(13));
        (void)seen;
    }
    QString display;
    TestManager::readTestScriptValue(name, QStringLiteral("UserInput_000001"), &display, QStringLiteral("display"));
    // Reports of runs that did not finish (none expected) do not pile up.
    for (const QString &left : QDir(sFolder->path()).entryList({QStringLiteral("*.html")}, QDir::Files))
        QFile::remove(sFolder->filePath(left));
    return 0;
}
