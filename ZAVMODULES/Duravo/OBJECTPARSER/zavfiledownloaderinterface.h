#pragma once
// What screen objects need of the process's file and picture downloader: a request that returns
// an id at once, and answer signals that carry that id later. Answers are broadcast to every
// listener; each picks out its own ids. The downloader that serves the process registers itself
// with setProcessDownloader; screen objects take it from there when they are built.

#include "duravo_export.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUuid>

class DURAVO_EXPORT ZAVFileDownloaderInterface : public QObject
{
    Q_OBJECT

public:
    // Kind of answer wanted: the bytes or a picture. Any other value behaves as File.
    enum RequestType { File = 0, Pixmap = 1 };
    Q_ENUM(RequestType)

    explicit ZAVFileDownloaderInterface(QObject *parent = nullptr);
    ~ZAVFileDownloaderInterface() override;

    // A file of the host's file store, named by a key/value request text.
    virtual QUuid requestFileWithFileDownloader(const RequestType &xRequestType, QString xRequestString,
                                                QString xSessionID) = 0;
    // A URL or a local image name.
    virtual QUuid requestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                           const QString &xSessionID,
                                           const QNetworkRequest::CacheLoadControl &xCacheLoadControl) = 0;

    // The downloader of the process, or null. Not owned; it reads null once destroyed.
    static ZAVFileDownloaderInterface *getProcessDownloader();
    static void setProcessDownloader(ZAVFileDownloaderInterface *downloader);

signals:
    void signalReceivedFile(const QUuid &xRequestID, const QByteArray &xData);
    void signalReceivedPixmap(const QUuid &xRequestID, const QPixmap &xImage);
};
