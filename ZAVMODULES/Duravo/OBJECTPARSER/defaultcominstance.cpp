/*
 * Makes the shared communication objects on first request and hands out the same ones afterwards.
 * An init method that finds its object alive returns it and ignores the arguments; the pointers
 * are guarded, so an object destroyed elsewhere reads as null and the next init call makes a new
 * one. Making a queue also sets up the translator's phrase source and the default request sink.
 * The web access is tracked a second time outside the instance, for the post routine that deletes
 * it.
 */
#include "defaultcominstance.h"

#include "cachedfiledownloader.h"
#include "multicomuixml.h"
#include "queuephrasesource.h"
#include "queuerequestsink.h"
#include "webaccess.h"
#include "zavconfig.h"
#include "zavobjectcreateinterface.h"
#include "zavtokenhandler.h"


#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QUrl>

class DefaultComInstancePrivate
{
public:
    QPointer<MultiCOMUIXML> queue;
    QPointer<WebAccess> webAccess;
    QPointer<ZAVObjectCreateInterface> creator;
    QPointer<ZAVTokenHandler> tokenHandler;
    QPointer<CachedFileDownloader> fileDownloader;
    bool phraseSourceInstalled = false;
};

// The constructor of DefaultComInstance is private; this struct can hold an instance because the
// class names it as a friend.
struct DefaultComInstanceHolder
{
    DefaultComInstance instance;
};

namespace {

// The web access made here: it ends with the application object, while Qt's network parts it
// uses still exist (the holder itself is destroyed after them, at process exit).
QPointer<WebAccess> &ownedWebAccess()
{
    static QPointer<WebAccess> access;
    return access;
}

// Qt runs a post routine once, with the application object that is destroyed next.
bool sPostRoutineAdded = false;

void deleteOwnedWebAccess()
{
    // Reset so that initWebAccess registers the routine again if another application object
    // follows in the same process.
    sPostRoutineAdded = false;
    // The guarded pointer is null if the access was destroyed earlier, and deleting null does
    // nothing. The instance's own pointer turns null with the object.
    delete ownedWebAccess().data();
    ownedWebAccess().clear();
}

} // namespace

DefaultComInstance::DefaultComInstance()
    : d(new DefaultComInstancePrivate)
{
}

// Defaulted here because unique_ptr needs the complete private class to delete it, and the header
// only declares that class.
DefaultComInstance::~DefaultComInstance() = default;

DefaultComInstance *DefaultComInstance::getInstance()
{
    static DefaultComInstanceHolder holder;
    return &holder.instance;
}

DefaultComInstance *GetDefaultComInstance()
{
    return DefaultComInstance::getInstance();
}

MultiCOMUIXML *DefaultComInstance::initMultiCOMUIXML(COMUIXMLParam &param, ObjectSettings *settings,
                                                     ZAVObjectCreateInterface *creator, int count)
{
    if (d->queue)
        return d->queue;
    d->queue = new MultiCOMUIXML(param, settings, creator, count, nullptr);
    d->creator = creator;
    if (!d->phraseSourceInstalled) {
        // The translator asks the provider each time it has no source: it finds whichever queue
        // is the default one then.
        ScreenProtocolInternal::QueuePhraseSource::installAsProvider();
        // Stays set after a shutdown, so a later queue does not install the provider a second
        // time.
        d->phraseSourceInstalled = true;
    }
    // Unlike the provider, the sink is obtained for one particular queue, so this runs for each
    // new one.
    ZAVScreenRequestSink::setDefault(ScreenProtocolInternal::QueueRequestSink::forQueue(d->queue));
    return d->queue;
}

MultiCOMUIXML *DefaultComInstance::getMultiCOMUIXML() const
{
    return d->queue;
}

ZAVObjectCreateInterface *DefaultComInstance::getDefaultCreateObjectInterface() const
{
    return d->creator;
}

bool DefaultComInstance::getIsInitialized() const
{
    return !d->queue.isNull();
}

void DefaultComInstance::shutdownMultiCOMUIXML()
{
    if (!d->queue)
        return;
    d->queue->shutdown();
    // Only the pointer is cleared, the queue itself lives on. From here getIsInitialized is false,
    // and initMultiCOMUIXML can make a new queue while the old one is still finishing.
    d->queue.clear();
    d->creator.clear();
}

WebAccess *DefaultComInstance::initWebAccess(const QString &cachePath, ZAVConfig *config)
{
    if (d->webAccess)
        return d->webAccess;
    // Without a config each value is an invalid QVariant, which converts to false, 0 or an empty
    // string, so the code below needs no null checks of its own.
    const auto value = [config](const char *key) {
        return config ? config->valueDefault(QLatin1String(key), QVariant()) : QVariant();
    };
    auto *access = new WebAccess(value("UseSSL").toBool(), cachePath, nullptr);
    d->webAccess = access;
    // When an access is destroyed and made anew under the same application object, the routine
    // already registered serves the new one, since it looks up ownedWebAccess only when it runs.
    if (!sPostRoutineAdded) {
        qAddPostRoutine(deleteOwnedWebAccess);
        sPostRoutineAdded = true;
    }
    ownedWebAccess() = access;
    access->applyCacheSizeSetting(config);
    // A missing type gives 0, which is QNetworkProxy::DefaultProxy.
    WebAccess::setApplicationProxy(QUrl(value("WebProxy/Url").toString()),
                                   static_cast<QNetworkProxy::ProxyType>(value("WebProxy/Type").toInt()),
                                   value("WebProxy/Exceptions").toStringList(), true);
    // Plain "http" whatever "UseSSL" says: the SSL choice travels in the constructor's flag.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(value("MLTSRVHOST1").toString());
    url.setPort(value("MLTSRVPORT1").toInt());
    access->setDefaultUrl(url);
    return access;
}

WebAccess *DefaultComInstance::getWebAccess() const
{
    return d->webAccess;
}

CachedFileDownloader *DefaultComInstance::initCachedFileDownloader(ObjectSettings *settings)
{
    if (!d->fileDownloader)
        d->fileDownloader = new CachedFileDownloader(settings, nullptr);
    return d->fileDownloader;
}

CachedFileDownloader *DefaultComInstance::getCachedFileDownloader() const
{
    return d->fileDownloader;
}

ZAVTokenHandler *DefaultComInstance::initTokenHandler(ZAVTokenHandlerParam &param)
{
    // The cast gives the second argument the type QObject pointer, so the constructor is not
    // chosen by a bare nullptr.
    if (!d->tokenHandler)
        d->tokenHandler = new ZAVTokenHandler(param, static_cast<QObject *>(nullptr));
    return d->tokenHandler;
}

ZAVTokenHandler *DefaultComInstance::getTokenHandler() const
{
    return d->tokenHandler;
}
