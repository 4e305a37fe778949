#pragma once
// The worker behind the file transmission element: collects files in a temporary folder of its
// device, packs them into one zip archive, creates the remote directory on the FTP server and
// uploads archives and byte arrays through a queue that waits while that directory is being
// created. It lives in the GUI thread; packing runs there, network transfers run asynchronously.
//
// The remote directory is made with libcurl in a short-lived thread that the worker joins; the
// uploads are QNetworkAccessManager PUTs on the ftp URL. Command ids and
// slotFtpCommandFinished(id, error) are the worker's own bookkeeping of that path creation; the
// error text carries the server's reply.
//
// The temporary folder lies inside a folder of the user's own ($XDG_RUNTIME_DIR, else a 0700
// folder in the system's temporary folder, or the user's private one under a unique name there
// when another user has taken its name); a folder on the way that is a link or belongs to
// another user is refused. Every session of the user shares the folders of a device ID: a worker
// packs and removes only the files it collected itself, makes missing folders again before each
// write, and the empty folders below the user's folder go when the last worker using them is
// done (or its application ends), counted by shared locks on a hidden file in the device's folder. File, archive and remote names are bare names. A password never
// reaches a log line or a message.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <memory>

class QFile;
class QTimer;
class FileTransmissionWorkerPrivate;

struct GADREL_EXPORT FileTransmissionWorkerParam
{
    QString sessionID;
    QString objectName;
    // "FILETRANSMISSION-" + object name; names the temporary folder.
    QString deviceID;
    QString zipFileName;
    // "ftp", host, port (-1 when not set), user, password; the path is the remote directory
    // ending in "/".
    QUrl url;
    bool createPath = false;
};
Q_DECLARE_METATYPE(FileTransmissionWorkerParam)

class GADREL_EXPORT FileTransmissionWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit FileTransmissionWorker(QObject *parent = nullptr);
    ~FileTransmissionWorker() override;

    // The per-user folder below which the temporary folders lie; empty when none can be made
    // safely (errorText then says why).
    static QString userTempBase(QString *errorText);

    QString tempPath() const;
    bool isPathReady() const;
    int queuedUploads() const;
    int runningUploads() const;

signals:
    void signalZipFinished();
    void startQueueProcessing();

public slots:
    void slotCreatePath(const FileTransmissionWorkerParam &param);
    void slotCreateTempPath(const FileTransmissionWorkerParam &param);
    void slotAddToZip(const FileTransmissionWorkerParam &param, const QByteArray &content, const QString &fileName);
    void slotZipAndUpload(const FileTransmissionWorkerParam &param, const QString &zipName);
    void slotUpload(const FileTransmissionWorkerParam &param, const QByteArray &content, const QString &remoteName);
    void slotUploadWait(const FileTransmissionWorkerParam &param, const QByteArray &content, const QString &remoteName,
                        bool wait);
    void slotCleanupTempPath();
    void slotReplyError(QNetworkReply::NetworkError error);
    void slotUploadProgress(qint64 sent, qint64 total);
    void slotSslErrors(const QList<QSslError> &errors);
    void slotStopProcessing() override;
    void slotNetworkRequestFinished(QNetworkReply *reply);
    void slotFtpCommandFinished(int id, bool error);
    void slotQueueProcessing();
    void slotNetworkAccessManagerError();
    void slotNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible);
    void slotMonitorUploads();

private:
    void log(int level, int line, const QString &text);
    void critical(const QString &text);
    void storeParam(const FileTransmissionWorkerParam &param);
    // Refuses (and logs) a name with a folder part; a remote name (archive or upload) also when it
    // holds control characters or is longer than a remote name may be.
    bool refuseName(const char *operation, const QString &kind, const QString &name, bool remote = false);
    // Refuses (and logs) a target whose host, path, user name or password holds control
    // characters or is too long, before any connection is made; the password is never shown.
    bool refuseTarget(const char *operation, const QUrl &url);
    void logControlCharacters(const char *operation, const QString &kind, const QString &shownText);
    // Logs and answers true for a remote name longer than a command line should carry.
    bool refuseOverlong(const char *operation, const QString &kind, const QString &text);
    // The same for a remote path: a folder name longer than a name, or the whole longer than a
    // command line should carry.
    bool refuseOverlongPath(const char *operation, const QString &path);
    void scheduleQueue();
    // Makes the folders below base down to the device's collection folder, each the user's own,
    // and counts this worker among their users.
    bool beginFolderUse(const QString &base, const QString &deviceID, QString *error);
    // Before each write: the folders are there (made again when missing) and this worker uses them.
    bool readyToWrite(QString *error);
    // The files this worker collected and did not pack.
    void removeCollectedFiles();
    // After the element's cleanup, once no archive of this worker is still to be sent: the worker
    // no longer uses the folders; the last user's end removes the empty ones.
    void endFolderUseWhenDone();
    void endPathCreation();
    void finishReply(QNetworkReply *reply);
    // Whether Qt has begun the transfer of a running upload (true for a reply it does not know).
    // Ends a running upload as its phase allows; false when it ends only later.
    bool endRunningUpload(QNetworkReply *reply);

    const std::unique_ptr<FileTransmissionWorkerPrivate> d;
};
