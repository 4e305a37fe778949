#pragma once
// Fetches one file that the host keeps for the workstation (typically a picture), named by a
// key/value parameter text ("file", "prf", "ext", "type", "cat", "cmp", "hld"). The file is cached
// below the profile folder ("<ProfilePath>/DOWNLOAD/<type>/<variant>/<file>"); a cached copy is
// reported at once, then the host program "LGPGM2746" is asked ("FILDWN_CTL") whether a newer copy
// exists. The host answers with the variant to use and, when needed, the file's bytes in base64
// pieces; the helper writes new files into the cache, removes variants the host no longer has and
// signals the result. Every path the host names stays inside the cache folder.
//
// One helper serves one file: buildFileName once, then createRequestData. GUI thread only.

#include "zavwidgetparser_export.h"

#include "comuixmldata.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

class MultiCOMUIXML;
class ObjectSettings;

class ZAVWIDGETPARSER_EXPORT FileDownloadHlp : public QObject
{
    Q_OBJECT

public:
    FileDownloadHlp(ObjectSettings *settings, const QString &sessionId, QObject *parent = nullptr);
    ~FileDownloadHlp() override;

    // Prepares names and variants and reports a cached copy; true when one was found. False
    // without key "file" (nothing else happens then).
    bool buildFileName(const QString &parameters);
    // Sends the request for the file; true.
    bool createRequestData();
    // Hands one request object to the default queue (which owns it from then on); without a
    // queue nothing is sent and the object is dropped.
    void requestFileDownload(QObject *request);

    bool useRemoteFile(const QString &relativePath, const QByteArray &data);
    // Reports the cached file at relativePath; false when there is none.
    bool useLocalFile(const QString &relativePath);
    bool removeLocalFile(const QString &relativePath);
    bool localFileExists(const QString &name, const QString &subFolder) const;
    // The absolute path inside the cache folder; empty when the path would leave it.
    QString localFilePath(const QString &name, const QString &subFolder) const;

    QString getCacheFolder() const;
    QString getFileName() const;
    QStringList getVariantFolders() const;
    QStringList getPathCategories() const;
    QUuid getRequestId() const;

signals:
    void fileReady(QString parameters, QByteArray data);
    void fileReady(QString parameters, QString path);

public slots:
    void slotResponseCOMUIXML(COMUIXMLData response);

private:
    QString mParameterText;
    QHash<QString, QString> mParameters;
    QString mFileName;
    QStringList mVariantFolders;
    QStringList mPathCategories;
    QString mCompany;
    QString mHolding;
    QString mCacheFolder;
    QUuid mRequestId;
    QPointer<MultiCOMUIXML> mQueue;
    QString mSessionId;
};
