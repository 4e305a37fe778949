#include "zavtranslator.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>

#include <atomic>

namespace {

std::atomic<int> sLanguageChangeEventMs{500};

// Stored phrases write "%" as "&" and control characters as backslash escapes.
QString unescapePhrase(QString phrase)
{
    // Most phrases hold neither: they go back as they are, without four searches.
    if (!phrase.contains(QLatin1Char('&')) && !phrase.contains(QLatin1Char('\\')))
        return phrase;
    phrase.replace(QLatin1String("\\n"), QLatin1String("\n"));
    phrase.replace(QLatin1String("\\t"), QLatin1String("\t"));
    phrase.replace(QLatin1String("\\r"), QLatin1String("\r"));
    phrase.replace(QLatin1Char('&'), QLatin1Char('%'));
    return phrase;
}

// The language code becomes part of a file name: it must stay a plain name inside LANG.
bool isPlainLanguageCode(const QString &language)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(language).hasMatch();
}

} // namespace

class ZAVTranslator::Private
{
public:
    // Guards everything below against tr() calls from other threads.
    mutable QMutex mutex;
    std::unique_ptr<ZAVConfig> config;
    QString language;
    QString basePath;
    bool requestAll = false;
    QString sessionId;
    QString userName;
    QPointer<Translation::PhraseSource> source;
    QString requestId;

    QString languageFilePath(const QString &code) const
    {
        return QDir::toNativeSeparators(
            QDir::cleanPath(basePath + QStringLiteral("/LANG/zav_") + code.toLower() + QStringLiteral(".xml")));
    }

    // The phrase stored for id, unescaped; a null text when there is none. Caller holds mutex.
    QString phrase(const QString &id) const
    {
        if (!config || id.isEmpty())
            return QString();
        const QString stored = config->value(id).toString();
        return stored.isEmpty() ? QString() : unescapePhrase(stored);
    }

    QString resolve(const QString &text) const;

    // The tag of the translator's log lines: the module that set the language up.
    QString logTag() const { return sessionId.isEmpty() ? QStringLiteral("DURAVO") : sessionId; }
};

QString ZAVTranslator::Private::resolve(const QString &text) const
{
    // Without any marker the whole text is one id (tree rows translate every attribute name
    // this way): no splitting needed.
    if (!text.contains(QLatin1Char('#'))) {
        if (text.isEmpty())
            return QString();
        const QString stored = config ? config->value(text).toString() : QString();
        return unescapePhrase(stored.isEmpty() ? text : stored);
    }
    QString result;
    const QStringList segments = text.split(QStringLiteral("#TR#"), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        QStringList arguments = segment.split(QStringLiteral("#ARG#"), Qt::SkipEmptyParts);
        if (arguments.isEmpty())
            continue;
        const QString head = arguments.takeFirst();
        QStringList parts = head.split(QStringLiteral("##"), Qt::SkipEmptyParts);
        // A segment made only of markers has nothing to look up and yields nothing.
        if (parts.isEmpty())
            continue;
        const QString id = parts.takeFirst();
        QString stored;
        if (config)
            stored = config->value(id).toString();
        QString phrase = stored.isEmpty() ? id : stored;
        for (const QString &suffix : qAsConst(parts))
            phrase += suffix;
        phrase = unescapePhrase(phrase);
        if (!arguments.isEmpty() && arguments.size() <= 5) {
            for (const QString &argument : qAsConst(arguments))
                phrase = phrase.arg(argument);
        }
        result += phrase;
    }
    return result;
}

struct ZAVTranslatorHolder
{
    QMutex mutex;
    ZAVTranslator *instance = nullptr;
    bool postRoutineAdded = false;

    ~ZAVTranslatorHolder() { destroy(); }

    void destroy()
    {
        ZAVTranslator *gone = nullptr;
        {
            QMutexLocker locker(&mutex);
            gone = instance;
            instance = nullptr;
        }
        delete gone;
    }
};

static ZAVTranslatorHolder &translatorHolder()
{
    static ZAVTranslatorHolder holder;
    return holder;
}

// The language file is a settings file: it is closed (and written) while the application and
// the logging still exist.
static void destroyTranslator()
{
    translatorHolder().destroy();
}

ZAVTranslator *ZAVTranslator::getInstance()
{
    ZAVTranslatorHolder &holder = translatorHolder();
    QMutexLocker locker(&holder.mutex);
    if (!holder.instance) {
        holder.instance = new ZAVTranslator;
        if (QCoreApplication::instance() && !holder.postRoutineAdded) {
            holder.postRoutineAdded = true;
            qAddPostRoutine(destroyTranslator);
        }
    }
    return holder.instance;
}

ZAVTranslator *GetZAVTranslator()
{
    return ZAVTranslator::getInstance();
}

ZAVTranslator::ZAVTranslator()
    : d(new Private)
{
    d->basePath = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

ZAVTranslator::~ZAVTranslator() = default;

void ZAVTranslator::setBasePath(const QString &path)
{
    QMutexLocker locker(&d->mutex);
    d->basePath = path;
}

QString ZAVTranslator::getBasePath() const
{
    QMutexLocker locker(&d->mutex);
    return d->basePath;
}

QString ZAVTranslator::getLanguage() const
{
    QMutexLocker locker(&d->mutex);
    return d->language;
}

bool ZAVTranslator::existLanguageFile(const QString &language) const
{
    if (!isPlainLanguageCode(language))
        return false;
    QMutexLocker locker(&d->mutex);
    return QFileInfo::exists(d->languageFilePath(language));
}

void ZAVTranslator::setLanguageChangeEventTime(int ms)
{
    sLanguageChangeEventMs = ms;
}

bool ZAVTranslator::isEmpty() const
{
    return false;
}

void ZAVTranslator::setupLanguage(const QString &language, const QString &sessionId, const QString &userName)
{
    const QString tag = sessionId.isEmpty() ? QStringLiteral("DURAVO") : sessionId;
    const QString oldLanguage = getLanguage();
    if (language.isEmpty() || language == oldLanguage) {
        ZAVLOG(ERROR, tag) << "setupLanguage abort! old:" << oldLanguage << " new: " << language;
        return;
    }
    if (!isPlainLanguageCode(language)) {
        ZAVLOG(ERROR, tag) << "setupLanguage refused, the language code is no plain name: " << language;
        return;
    }

    // Out of the application while its tables change, so that no tr() of another thread reads
    // a half-loaded translation.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(this);

    QString path;
    bool requestAll = false;
    {
        QMutexLocker locker(&d->mutex);
        d->config.reset();
        d->language = language;
        d->sessionId = sessionId;
        d->userName = userName;
        path = d->languageFilePath(language);
    }
    ZAVLOG(INFO, tag) << "Setting language: " << language << " file: " << path;

    const QString qtFile = GetDuravo()->checkLanguagePath(QStringLiteral("qt_") + language.toLower() + QStringLiteral(".qm"),
                                                          getBasePath());
    // load() drops what the base held, also when the file is missing.
    QTranslator::load(qtFile);

    if (!QFileInfo::exists(path)) {
        requestAll = true;
        ZAVLOG(INFO, tag) << "Language file not found, request translations from server.";
    }
    auto config = std::make_unique<ZAVConfig>(path);
    config->setDefaultGroupPrefix(QStringLiteral("Translations"));
    {
        QMutexLocker locker(&d->mutex);
        d->requestAll = requestAll;
        d->config = std::move(config);
    }

    checkTranslationUpdate();

    if (QCoreApplication::instance()) {
        QCoreApplication::installTranslator(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents, sLanguageChangeEventMs.load());
    }
}

QString ZAVTranslator::translate(const QString &text) const
{
    QMutexLocker locker(&d->mutex);
    return d->resolve(text);
}

QString ZAVTranslator::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    const QString fromQt = QTranslator::translate(context, sourceText, disambiguation, n);
    if (!fromQt.isEmpty())
        return fromQt;
    if (!sourceText)
        return QString();

    QMutexLocker locker(&d->mutex);
    // Qt's own classes keep their English source texts (a null answer lets Qt show them).
    if (d->language == QLatin1String("ENU") && context && context[0] == 'Q')
        return QString();

    QString source = QString::fromUtf8(sourceText);
    if (source.contains(QLatin1String("#TR#"), Qt::CaseInsensitive))
        return d->resolve(source);

    const bool colon = source.endsWith(QLatin1Char(':'));
    if (colon)
        source.chop(1);
    if (source.isEmpty())
        return QString(QLatin1String("")); // empty, not null: Qt must not fall back to ":"
    QString phrase = d->phrase(source);
    if (phrase.isNull())
        phrase = source;
    if (colon)
        phrase += QLatin1Char(':');
    return phrase;
}

void ZAVTranslator::checkTranslationUpdate()
{
    QString language;
    QString refDate;
    QString tag;
    bool requestAll = false;
    Translation::PhraseRequest request;
    {
        QMutexLocker locker(&d->mutex);
        language = d->language;
        requestAll = d->requestAll;
        tag = d->logTag();
        if (requestAll) {
            refDate = QStringLiteral("00000000");
        } else if (d->config) {
            const QDateTime saved =
                QDateTime::fromString(d->config->value(QStringLiteral("Info/Saved")).toString(), Qt::ISODate);
            refDate = saved.isValid() ? saved.toString(QStringLiteral("yyyyMMdd")) : QString();
        }
        request.language = language;
        request.refDate = refDate;
        request.sessionId = d->sessionId;
        request.userName = d->userName;
    }

    if (requestAll)
        ZAVLOG(INFO, tag) << "Loading all available translations for language: " << language;
    else
        ZAVLOG(INFO, tag) << "Loading translations for language " << language << " with reference date: " << refDate;

    if (!d->source) {
        Translation::PhraseSource *source = Translation::currentPhraseSource();
        if (!source)
            return; // no host connection in this process: the file is all there is
        d->source = source;
        connect(source, &Translation::PhraseSource::signalPhrases, this, &ZAVTranslator::slotPhrasesReceived);
        connect(source, &Translation::PhraseSource::signalRequestFinished, this,
                &ZAVTranslator::slotRequestFinished);
    }
    const QString requestId = d->source->requestPhrases(request);
    QMutexLocker locker(&d->mutex);
    d->requestId = requestId;
}

void ZAVTranslator::slotPhrasesReceived(const QString &requestId, const Translation::PhraseRows &rows)
{
    QString language;
    QString tag;
    {
        QMutexLocker locker(&d->mutex);
        // Only the answer to the latest request counts; earlier ones belong to an old language.
        if (requestId.isEmpty() || requestId != d->requestId || !d->config)
            return;
        language = d->language;
        tag = d->logTag();
    }
    ZAVLOG(INFO, tag) << "Program " << Translation::PhraseSource::Program << " for language " << language;
    ZAVLOG(INFO, tag) << "Extracting language phrases for " + language + ". " + QString::number(rows.size())
            + " phrases available.";

    int stored = 0;
    {
        QMutexLocker locker(&d->mutex);
        for (const auto &row : rows) {
            if (row.first.isEmpty())
                continue;
            // Kept as the host sends them; the escapes are resolved when a phrase is read.
            d->config->setValue(row.first, row.second);
            ++stored;
        }
        if (stored > 0)
            d->config->sync();
        d->requestAll = false;
    }
    if (stored > 0) {
        ZAVLOG(INFO, tag) << "Loading translations for language " + language + " finished, found "
                + QString::number(stored) + " new translations.";
    } else {
        ZAVLOG(INFO, tag) << "No new translations found.";
    }
}

void ZAVTranslator::slotRequestFinished(const QString &requestId, bool failed)
{
    QString language;
    QString tag;
    {
        QMutexLocker locker(&d->mutex);
        if (requestId.isEmpty() || requestId != d->requestId)
            return;
        language = d->language;
        tag = d->logTag();
    }
    if (failed) {
        ZAVLOG(ERROR, tag) << "Language requested:" << language;
    } else {
        ZAVLOG(INFO, tag) << "Language requested:" << language;
        // The new phrases reach the widgets through a language-change event.
        if (QCoreApplication::instance()) {
            QCoreApplication::removeTranslator(this);
            QCoreApplication::installTranslator(this);
        }
    }
    emit finishRequestForLanguage(language, failed);
}
