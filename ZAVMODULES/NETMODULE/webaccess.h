#pragma once
// HTTP and HTTPS fetches of a process: pictures and files that screens name by URL, keyboard
// layouts and the like. One object per process (the default communication instance makes it
// together with the process-wide proxy rules); the cached file downloader and the GUI session's
// widgets use it. Answers may come from a disk cache below the folder of the path given.
//
// Two ways to fetch:
//  - requestFile: asynchronous; the answer is signalDataReceived or signalError with the
//    caller's id. Answers are broadcast; each listener picks out its own id.
//  - getFile: blocking; returns the bytes. ThreadBlock runs the request in this object's own
//    thread while the caller waits, EventBlock runs a local event loop in the caller. Either way
//    the call returns within the blocking time-out (5 s unless set otherwise).
//
// The object belongs to the thread that created it and every call is made there; its own
// thread runs only during a ThreadBlock fetch. Redirects are not followed: the redirect answer's
// body is the result.

#include "duravo_export.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>

class QAuthenticator;
class ZAVConfig;
class WebAccessPrivate;

class DURAVO_EXPORT WebAccess : public QThread
{
    Q_OBJECT

public:
    // How getFile blocks the caller.
    enum BlockState { ThreadBlock = 0, EventBlock = 1 };
    Q_ENUM(BlockState)

    // The disk cache lives in the folder part of cachePath (its last component is dropped).
    WebAccess(bool useSSL, const QString &cachePath, QObject *parent = nullptr);
    ~WebAccess() override;

    // Blocking fetch; with useSSL the scheme becomes "https". ok (may be null) tells whether the
    // fetch ended without error; a fetch cut off by the time-out returns what was read (nothing)
    // with ok false. A call made while another blocking fetch of this object runs (from a slot of
    // its local event loop) is refused with ok false.
    QByteArray getFile(QUrl url, QNetworkRequest::CacheLoadControl cacheLoadControl = QNetworkRequest::PreferNetwork,
                       bool *ok = nullptr, BlockState blockState = EventBlock);
    // Asynchronous fetch of url as given (no change of scheme).
    void requestFile(const QUrl &url, const QUuid &requestId,
                     QNetworkRequest::CacheLoadControl cacheLoadControl = QNetworkRequest::PreferNetwork);

    // A relative reference is resolved against the default URL; an absolute one is returned as is.
    QUrl resolveUrl(const QUrl &url) const;
    void setDefaultUrl(const QUrl &url);
    QUrl getDefaultUrl() const;
    // Error of the reply that finished last.
    QNetworkReply::NetworkError getNetworkError() const;
    QObject *object();

    // Size limit of the disk cache in bytes.
    void setMaximumCacheSize(qint64 bytes);
    qint64 getMaximumCacheSize() const;
    // Takes the limit from the setting "WebAccess/MaxCacheSizeMB" (MiB; missing, zero or not a
    // number gives 50 MiB).
    void applyCacheSizeSetting(ZAVConfig *config);
    static QString cacheSizeSettingsKey();
    static qint64 defaultMaximumCacheSize();

    // Installs the process-wide proxy rules: the proxy of proxyUrl (host, port, user, password)
    // of the given type, and the hosts that go direct. The flag is not used.
    static void setApplicationProxy(const QUrl &proxyUrl, QNetworkProxy::ProxyType type,
                                    const QStringList &exceptions, bool unused = true);

    // How long a blocking fetch (and its wait for a running asynchronous one) may take; 5000 ms.
    static void setBlockingTimeout(int ms);
    static int getBlockingTimeout();

    // Tells the user that the proxy wants credentials and that the process now connects direct.
    // It is always called in the GUI thread, and never while a blocking fetch runs (it would hold
    // the fetch beyond its time-out); the default shows an information box. Tests replace it; an
    // empty function restores the default.
    using ProxyAuthenticationNotice = std::function<void(const QString &title, const QString &text)>;
    static void setProxyAuthenticationNotice(ProxyAuthenticationNotice notice);

signals:
    void signalDataReceived(QUuid xRequestID, QUrl xUrl, QByteArray xData);
    void signalError(QUuid xRequestID, QUrl xUrl, QNetworkReply::NetworkError xNetworkError);

public slots:
    void slotFinished(QNetworkReply *reply);
    void slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void slotFinishedByBlock(QNetworkReply *reply);
    void stopEventLoop();

protected:
    void run() override;

private:
    void connectManager();
    void disconnectManager();
    void fetchInThread();
    void fetchWithEventLoop();
    void cutOffThreadFetch(quint64 serial);

    const std::unique_ptr<WebAccessPrivate> d;
};
