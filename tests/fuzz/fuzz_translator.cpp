// A language file as it may lie in the LANG folder, and a text to translate: the input up to the
// first blank line is the file, the rest the text (with "#TR#" markup, or a plain id for tr()).

#include "fuzzsupport.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QDir>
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
    ZAVTranslator::setLanguageChangeEventTime(0);
    sFolder.reset(new QTemporaryDir);
    QDir(sFolder->path()).mkpath(QStringLiteral("LANG"));
    ZAVTranslator::getInstance()->setBasePath(sFolder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parts = FuzzSupport::splitAtBlankLine(FuzzSupport::bytes(data, size));
    // A language of its own for every input: the same language is not set up twice, and Qt
    // keeps files it has read in a cache keyed by name.
    const QString language = QStringLiteral("L%1").arg(++sCount);
    const QString name = sFolder->filePath(QStringLiteral("LANG/zav_%1.xml").arg(language.toLower()));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(parts.first);
    }
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    translator->setupLanguage(language);
    const QString text = QString::fromUtf8(parts.second);
    qint64 seen = translator->translate(text).size();
    seen += translator->translate("Fuzz", parts.second.constData()).size();
    seen += QCoreApplication::translate("QFuzz", parts.second.constData()).size();
    (void)seen;
    ZAVConfig::sLastMessages.clear();
    QFile::remove(name);
    QFile::remove(name + QLatin1String("_errorlog.txt"));
    return 0;
}
