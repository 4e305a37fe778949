/*
 * Keeps one process-wide provider behind a mutex: setting replaces it, and each lookup calls the
 * current one, or gives null when none is set.
 */
#include "phrasesource.h"

#include <QMutex>

namespace Translation {

namespace {

QMutex &providerMutex()
{
    static QMutex mutex;
    return mutex;
}

PhraseSourceProvider &provider()
{
    static PhraseSourceProvider instance;
    return instance;
}

} // namespace

PhraseSource::PhraseSource(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Translation::PhraseRows>("Translation::PhraseRows");
}

PhraseSource::~PhraseSource() = default;

void setPhraseSourceProvider(PhraseSourceProvider newProvider)
{
    QMutexLocker locker(&providerMutex());
    provider() = std::move(newProvider);
}

PhraseSource *currentPhraseSource()
{
    // The copy runs after the lock is released, so a provider may itself call these functions
    // without deadlock.
    PhraseSourceProvider lookup;
    {
        QMutexLocker locker(&providerMutex());
        lookup = provider();
    }
    return lookup ? lookup() : nullptr;
}

} // namespace Translation
