#pragma once
// Delivers files and pictures to screen widgets without blocking them: a request returns an id at
// once, the answer comes later as signalReceivedFile or signalReceivedPixmap with that id. Answers
// are broadcast; every listener picks out its own ids, and one request may be answered more than
// once (a cached copy first, the host's newer copy later), so a widget shows the latest answer.
//
// Two sources:
//  - host files, named by a key/value request text ("cat", "cmp", "hld", "prf", "file", "ext",
//    "type"): kept in a disk cache below the user's cache folder and checked with the host
//    program "LGPGM2747" through the process's default screen request queue; the host sends
//    newer copies base64-coded. Every path the host names is resolved inside the cache folder.
//  - web files, named by a URL or a local image name: local images are answered at once, the
//    rest is fetched through the process's WebAccess.
//
// The process has one downloader (DefaultComInstance::initCachedFileDownloader). It lives in the
// GUI thread and has no thread of its own.

#include "comuixmldata.h"
#include "duravo_export.h"
#include "zavfiledownloaderinterface.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

class ObjectSettings;
class CachedFileDownloaderPrivate;

class DURAVO_EXPORT CachedFileDownloader : public ZAVFileDownloaderInterface
{
    Q_OBJECT

public:
    // The cache folder is "<user cache folder>/Vodeveverer/<installation key>/<Version>@<ProfileName>/
    // DOWNLOAD" with the global parameters "Version" and "ProfileName" of settings. The downloader registers
    // itself as the process's downloader for screen objects.
    explicit CachedFileDownloader(ObjectSettings *settings, QObject *parent = nullptr);
    ~CachedFileDownloader() override;

    // A host file. While a request for the same text is running, its id is returned and nothing
    // else happens; later requests of the text answer with the same id.
    QUuid requestFileWithFileDownloader(const RequestType &xRequestType, QString xRequestString,
                                        QString xSessionID) override;
    // A URL or a local image name. A text made only of capital W (a host's empty picture field)
    // is never answered.
    QUuid requestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                   const QString &xSessionID,
                                   const QNetworkRequest::CacheLoadControl &xCacheLoadControl) override;

    QString getCacheDirectory() const;

    // How many request texts the downloader remembers (10,000). When full, texts that are not
    // running are forgotten (they ask the host again next time); a request that still finds no
    // room is answered empty.
    static void setMaxPendingRequests(int count);
    static int getMaxPendingRequests();

signals:
    // Internal: the work of a request runs from the event loop after the public call returned,
    // so a caller may connect to the answers after asking.
    void signalRequestFileWithFileDownloader(const RequestType &xRequestType, const QString &xRequestString,
                                             const QUuid &xOverrideUuid, const QString &xSessionID);
    void signalRequestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                        const QUuid &xOverrideUuid, const QString &xSessionID,
                                        const QNetworkRequest::CacheLoadControl &xCacheLoadControl);

protected:
    // Paths relative to the cache folder; the sub-folder may be empty.
    bool fileExists(const QString &name, const QString &subFolder) const;
    QString absoluteFilePath(const QString &name, const QString &subFolder) const;
    // Both refuse (false, with a log line) a name that would leave the cache folder.
    bool saveFileToDisk(const QString &name, const QByteArray &data);
    bool removeFileFromDisk(const QString &name);
    // Hands a host request to the default screen request queue; the null id when it was not
    // taken. Tests replace it to see what would go to the host.
    virtual QUuid sendHostRequest(COMUIXMLData request);

private slots:
    void slotRequestFileWithFileDownloader(const RequestType &xRequestType, const QString &xRequestString,
                                           const QUuid &xOverrideUuid, const QString &xSessionID);
    void slotRequestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                      const QUuid &xOverrideUuid, const QString &xSessionID,
                                      const QNetworkRequest::CacheLoadControl &xCacheLoadControl);
    void slotResponseFromCOMUIXML(COMUIXMLData xResponse);
    void slotResponseFromWebAccess(QUuid xRequestID, QUrl xUrl, QByteArray xData);
    void slotResponseErrorFromWebAccess(QUuid xRequestID, QUrl xUrl, QNetworkReply::NetworkError xNetworkError);

private:
    friend class CachedFileDownloaderPrivate;
    const std::unique_ptr<CachedFileDownloaderPrivate> d;
};
