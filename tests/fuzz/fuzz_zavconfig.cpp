// A settings file of the system's own XML format, as an operator or another program may have
// left it: opened, every key read and every value decoded.

#include "fuzzsupport.h"
#include "zavconfig.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

std::unique_ptr<QTemporaryDir> sFolder;
int sCount = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    ZAVConfig::setReadRetryPause(0);
    ZAVConfig::setMessagePresenter([](const QString &) {});
    sFolder.reset(new QTemporaryDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A new name for every input: Qt keeps files it has read in a cache keyed by name.
    const QString name = sFolder->filePath(QStringLiteral("settings%1.xml").arg(++sCount));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        ZAVConfig config(name);
        qint64 seen = 0;
        const QStringList keys = config.allKeys();
        for (const QString &key : keys) {
            const QVariant value = config.value(key);
            seen += ZAVConfig::variantToString(value).size();
        }
        seen += config.childGroups().size();
        config.setDefaultGroupPrefix(QStringLiteral("Info"));
        seen += config.valueDefault(QStringLiteral("Version")).toString().size();
        (void)seen;
    }
    ZAVConfig::sLastMessages.clear();
    QFile::remove(name);
    QFile::remove(name + QLatin1String("_errorlog.txt"));
    return 0;
}
