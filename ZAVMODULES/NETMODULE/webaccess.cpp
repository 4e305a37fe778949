#include "webaccess.h"

#include "logmodule.h"
#include "zavconfig.h"
#include "zavnetworkproxyfactory.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace NetModuleInternal {

std::atomic<int> blockingTimeoutMs{5000};

QMutex &noticeMutex()
{
    static QMutex mutex;
    return mutex;
}

WebAccess::ProxyAuthenticationNotice &proxyNotice()
{
    static WebAccess::ProxyAuthenticationNotice notice;
    return notice;
}

void showProxyNotice(const QString &title, const QString &text)
{
    WebAccess::ProxyAuthenticationNotice notice;
    {
        QMutexLocker locker(&noticeMutex());
        notice = proxyNotice();
    }
    if (notice) {
        notice(title, text);
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    DURAVOLOG(WARNING) << title << text;
}

// Blocking fetches running in the process. The proxy notice is a modal box: shown from inside
// the local event loop of a fetch it would hold that fetch beyond its time-out, so it waits for
// the last fetch to end.
std::atomic<int> blockingFetches{0};
std::atomic<bool> noticeWaiting{false};

void postProxyNotice()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        []() {
            if (blockingFetches > 0) {
                noticeWaiting = true;
                return;
            }
            showProxyNotice(WebAccess::tr("PGM2703"), WebAccess::tr("PGM3144") + QLatin1Char('\n')
                                                          + WebAccess::tr("PGM2978") + QLatin1Char('\n')
                                                          + WebAccess::tr("PGM3145"));
        },
        Qt::QueuedConnection);
}

void requestProxyNotice()
{
    if (blockingFetches > 0)
        noticeWaiting = true;
    else
        postProxyNotice();
}

// Counts a blocking fetch for its whole duration.
class BlockingFetchScope
{
public:
    BlockingFetchScope() { ++blockingFetches; }
    ~BlockingFetchScope()
    {
        if (--blockingFetches == 0 && noticeWaiting.exchange(false))
            postProxyNotice();
    }
    BlockingFetchScope(const BlockingFetchScope &) = delete;
    BlockingFetchScope &operator=(const BlockingFetchScope &) = delete;
};

// URLs in log lines never show a password.
QString forLog(const QUrl &url)
{
    return url.toDisplayString();
}

} // namespace NetModuleInternal

using namespace NetModuleInternal;

class WebAccessPrivate
{
public:
    // What the object is doing; answers are routed by it.
    enum class Phase { Idle, AwaitRunning, EventFetch, ThreadFetch };

    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkDiskCache> cache;
    QByteArray data;
    QUrl defaultUrl;
    QNetworkRequest request;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QHash<QNetworkReply *, QPair<QUuid, QUrl>> pending;
    QPointer<QNetworkReply> reply;
    QEventLoop *loop = nullptr;
    QTimer *timer = nullptr;
    bool useSSL = false;

    Phase phase = Phase::Idle;
    // The asynchronous reply a blocking fetch waits for before it starts.
    QPointer<QNetworkReply> awaited;
    // The reply of the running blocking fetch; any other reply that finishes meanwhile is an
    // asynchronous answer and is delivered as one.
    QPointer<QNetworkReply> blockReply;
    bool blockDone = false;
    QThread *homeThread = nullptr;
    // Tells a late cut-off request of the waiting caller from the fetch it was meant for.
    std::atomic<quint64> threadFetchSerial{0};
    QMetaObject::Connection finishedConnection;
    QMetaObject::Connection proxyConnection;
};

WebAccess::WebAccess(bool useSSL, const QString &cachePath, QObject *parent)
    : QThread(parent), d(new WebAccessPrivate)
{
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    qRegisterMetaType<QUuid>("QUuid");

    d->useSSL = useSSL;
    d->manager = new QNetworkAccessManager;
    d->cache = new QNetworkDiskCache;
    d->cache->setCacheDirectory(QFileInfo(cachePath).absolutePath());
    d->cache->setMaximumCacheSize(defaultMaximumCacheSize());
    // The manager owns the cache from here on, so the two always move between threads together.
    d->manager->setCache(d->cache);
    d->loop = new QEventLoop(this);
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setInterval(getBlockingTimeout());
    connect(d->timer, &QTimer::timeout, this, &WebAccess::stopEventLoop);
    connectManager();
}

WebAccess::~WebAccess()
{
    if (isRunning()) {
        quit();
        wait();
    }
    if (!d->manager)
        return;
    // No answer reaches an object half gone.
    disconnectManager();
    // Replies still running are ended first: their transfer objects in the manager's network
    // thread are then released while that thread ends with the manager, instead of being left
    // behind with it.
    const QList<QNetworkReply *> replies =
        d->manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
    // A deferred delete would wait for an event loop that, at the end of the application, never
    // runs again.
    if (d->manager->thread() == QThread::currentThread())
        delete d->manager.data();
    else
        d->manager->deleteLater();
}

void WebAccess::connectManager()
{
    d->finishedConnection = connect(d->manager.data(), &QNetworkAccessManager::finished, this,
                                    &WebAccess::slotFinished, Qt::QueuedConnection);
    // Direct: the authenticator lives only during the emission. The slot never blocks.
    d->proxyConnection = connect(d->manager.data(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
                                 &WebAccess::slotProxyAuthenticationRequired, Qt::DirectConnection);
}

void WebAccess::disconnectManager()
{
    disconnect(d->finishedConnection);
    disconnect(d->proxyConnection);
}

QByteArray WebAccess::getFile(QUrl url, QNetworkRequest::CacheLoadControl cacheLoadControl, bool *ok,
                              BlockState blockState)
{
    d->data.clear();
    if (ok)
        *ok = false;
    if (d->useSSL)
        url.setScheme(QStringLiteral("https"));
    if (!d->manager) {
        DURAVOLOG(ERROR) << "Cannot request file " + QStringLiteral("\"%1\"").arg(forLog(url))
                                + ": QNetworkAccessManager not initialized.";
        return d->data;
    }
    if (d->phase != WebAccessPrivate::Phase::Idle) {
        // A slot run by the local event loop of a blocking fetch: the loop cannot be entered twice.
        DURAVOLOG(ERROR) << "Cannot request file " + QStringLiteral("\"%1\"").arg(forLog(url))
                                + ": another blocking request is running.";
        return d->data;
    }

    const BlockingFetchScope scope;
    if (d->reply && d->reply->isRunning()) {
        d->phase = WebAccessPrivate::Phase::AwaitRunning;
        d->awaited = d->reply;
        d->timer->start(getBlockingTimeout());
        d->loop->exec();
        d->timer->stop();
        d->awaited = nullptr;
        d->phase = WebAccessPrivate::Phase::Idle;
    }

    d->request = QNetworkRequest(url);
    d->request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoadControl);
    switch (blockState) {
    case ThreadBlock:
        fetchInThread();
        break;
    case EventBlock:
        fetchWithEventLoop();
        break;
    default:
        return d->data;
    }
    if (ok)
        *ok = d->blockDone && d->networkError == QNetworkReply::NoError;
    return d->data;
}

void WebAccess::fetchWithEventLoop()
{
    disconnectManager();
    d->finishedConnection =
        connect(d->manager.data(), &QNetworkAccessManager::finished, this, &WebAccess::slotFinishedByBlock);
    d->proxyConnection = connect(d->manager.data(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
                                 &WebAccess::slotProxyAuthenticationRequired, Qt::DirectConnection);
    d->phase = WebAccessPrivate::Phase::EventFetch;
    d->blockDone = false;
    d->blockReply = d->manager->get(d->request);
    d->reply = d->blockReply;
    if (!d->blockDone) {
        d->timer->start(getBlockingTimeout());
        d->loop->exec();
        d->timer->stop();
    }
    d->phase = WebAccessPrivate::Phase::Idle;
    disconnectManager();
    connectManager();
}

void WebAccess::fetchInThread()
{
    disconnectManager();
    d->homeThread = d->manager->thread();
    // The manager takes its cache and any running replies along.
    d->manager->moveToThread(this);
    d->phase = WebAccessPrivate::Phase::ThreadFetch;
    d->blockDone = false;
    const quint64 serial = ++d->threadFetchSerial;
    start(QThread::InheritPriority);
    if (!wait(QDeadlineTimer(getBlockingTimeout()))) {
        // Should the fetch end by itself meanwhile, the request follows the manager home and may
        // run after this object is gone.
        QPointer<WebAccess> self(this);
        QMetaObject::invokeMethod(
            d->manager.data(),
            [self, serial]() {
                if (self)
                    self->cutOffThreadFetch(serial);
            },
            Qt::QueuedConnection);
        // The cut-off closes the reply, which ends the thread's loop at once.
        wait();
    }
    d->phase = WebAccessPrivate::Phase::Idle;
    disconnectManager();
    connectManager();
}

void WebAccess::cutOffThreadFetch(quint64 serial)
{
    if (serial != d->threadFetchSerial || QThread::currentThread() != this)
        return; // The fetch ended before the request to cut it off arrived.
    if (d->blockReply && d->blockReply->isRunning())
        d->blockReply->close();
    exit(0);
}

void WebAccess::run()
{
    connect(d->manager.data(), &QNetworkAccessManager::finished, this, &WebAccess::slotFinishedByBlock,
            Qt::DirectConnection);
    connect(d->manager.data(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &WebAccess::slotProxyAuthenticationRequired, Qt::DirectConnection);
    d->blockReply = d->manager->get(d->request);
    d->reply = d->blockReply;
    if (!d->blockDone)
        exec();
    disconnect(d->manager.data(), &QNetworkAccessManager::finished, this, &WebAccess::slotFinishedByBlock);
    disconnect(d->manager.data(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
               &WebAccess::slotProxyAuthenticationRequired);
    // Replies finished here were scheduled for deletion in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the thread an object lives in may move it, so the manager goes home from here.
    d->manager->moveToThread(d->homeThread);
}

QUrl WebAccess::resolveUrl(const QUrl &url) const
{
    if (url.isRelative())
        return d->defaultUrl.resolved(url);
    return url;
}

void WebAccess::requestFile(const QUrl &url, const QUuid &requestId, QNetworkRequest::CacheLoadControl cacheLoadControl)
{
    if (!d->manager) {
        DURAVOLOG(ERROR) << "Cannot request file " + QStringLiteral("\"%1\"").arg(forLog(url))
                                + ": QNetworkAccessManager not initialized.";
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoadControl);
    QNetworkReply *reply = d->manager->get(request);
    d->reply = reply;
    d->pending.insert(reply, qMakePair(requestId, url));
    DURAVOLOG(DEBUG) << "Requested file " + QStringLiteral("\"%1\"").arg(forLog(url)) + " received.";
}

void WebAccess::slotFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    d->networkError = reply->error();
    const QPair<QUuid, QUrl> entry = d->pending.take(reply);
    if (d->networkError != QNetworkReply::NoError) {
        DURAVOLOG(ERROR) << "Download error: " + reply->errorString() + ", from url: " + forLog(reply->url());
        emit signalError(entry.first, entry.second, d->networkError);
    } else {
        DURAVOLOG(DEBUG) << "Download file: " + forLog(reply->url()) + " from cache: "
                                + (reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()
                                       ? QStringLiteral("true")
                                       : QStringLiteral("false"));
        emit signalDataReceived(entry.first, entry.second, reply->readAll());
    }
    if (d->phase == WebAccessPrivate::Phase::AwaitRunning && (d->pending.isEmpty() || reply == d->awaited)) {
        d->loop->exit();
        d->timer->stop();
    }
    reply->deleteLater();
}

void WebAccess::slotFinishedByBlock(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (reply != d->blockReply) {
        // An asynchronous request that finished during the blocking fetch keeps its answer.
        slotFinished(reply);
        return;
    }
    d->networkError = reply->error();
    if (d->networkError != QNetworkReply::NoError) {
        DURAVOLOG(ERROR) << "Download error: " + reply->errorString() + ", from url: " + forLog(reply->url());
    } else {
        d->data = reply->readAll();
        DURAVOLOG(DEBUG) << "Download file: " + forLog(reply->url()) + " from cache: "
                                + (reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()
                                       ? QStringLiteral("true")
                                       : QStringLiteral("false"));
    }
    d->blockReply = nullptr;
    if (d->reply == reply)
        d->reply = nullptr;
    d->blockDone = true;
    reply->deleteLater();
    if (d->phase == WebAccessPrivate::Phase::EventFetch) {
        d->loop->exit();
        d->timer->stop();
    } else {
        exit(0);
    }
}

void WebAccess::stopEventLoop()
{
    QPointer<QNetworkReply> running;
    if (d->phase == WebAccessPrivate::Phase::AwaitRunning)
        running = d->awaited;
    else if (d->phase == WebAccessPrivate::Phase::EventFetch)
        running = d->blockReply;
    if (d->loop->isRunning())
        d->loop->exit();
    // Closing finishes the reply with "operation canceled"; its answer goes out as usual.
    if (running && running->isRunning())
        running->close();
    d->timer->stop();
}

void WebAccess::slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    Q_UNUSED(authenticator)
    DURAVOLOG(WARNING) << "Proxy " + proxy.hostName() + ":" + QString::number(proxy.port())
                              + " requires authentication, connecting without proxy from now on.";
    // The authenticator stays unanswered, so the request that asked fails; everything after it
    // goes direct.
    QNetworkProxy current = QNetworkProxy::applicationProxy();
    current.setType(QNetworkProxy::NoProxy);
    QNetworkProxy::setApplicationProxy(current);
    d->data.clear();

    // The box belongs to the GUI thread and must not hold up the fetch that met the proxy.
    requestProxyNotice();
}

void WebAccess::setDefaultUrl(const QUrl &url)
{
    d->defaultUrl = url;
}

QUrl WebAccess::getDefaultUrl() const
{
    return d->defaultUrl;
}

QNetworkReply::NetworkError WebAccess::getNetworkError() const
{
    return d->networkError;
}

QObject *WebAccess::object()
{
    return this;
}

void WebAccess::setMaximumCacheSize(qint64 bytes)
{
    if (d->cache)
        d->cache->setMaximumCacheSize(bytes);
}

qint64 WebAccess::getMaximumCacheSize() const
{
    return d->cache ? d->cache->maximumCacheSize() : 0;
}

QString WebAccess::cacheSizeSettingsKey()
{
    return QStringLiteral("WebAccess/MaxCacheSizeMB");
}

qint64 WebAccess::defaultMaximumCacheSize()
{
    return qint64(50) * 1024 * 1024;
}

void WebAccess::applyCacheSizeSetting(ZAVConfig *config)
{
    qint64 bytes = defaultMaximumCacheSize();
    if (config) {
        bool ok = false;
        const qint64 megaBytes = config->valueDefault(cacheSizeSettingsKey()).toLongLong(&ok);
        if (ok && megaBytes > 0 && megaBytes <= (qint64(1) << 20))
            bytes = megaBytes * 1024 * 1024;
    }
    setMaximumCacheSize(bytes);
}

void WebAccess::setApplicationProxy(const QUrl &proxyUrl, QNetworkProxy::ProxyType type,
                                    const QStringList &exceptions, bool unused)
{
    Q_UNUSED(unused)
    auto *factory = new ZAVNetworkProxyFactory(proxyUrl.host(), quint16(qMax(0, proxyUrl.port(0))), proxyUrl.userName(),
                                               proxyUrl.password(), type, exceptions);
    // Qt owns the factory from here on and deletes the one it replaces.
    QNetworkProxyFactory::setApplicationProxyFactory(factory);
}

void WebAccess::setBlockingTimeout(int ms)
{
    blockingTimeoutMs = qMax(1, ms);
}

int WebAccess::getBlockingTimeout()
{
    return blockingTimeoutMs;
}

void WebAccess::setProxyAuthenticationNotice(ProxyAuthenticationNotice notice)
{
    QMutexLocker locker(&noticeMutex());
    proxyNotice() = std::move(notice);
}
