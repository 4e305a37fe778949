/*
 * Finds a named file in a cache folder below the profile, asks the host about it through a queue
 * and brings the cache in line with the reply. buildFileName fills the parameters, the file name
 * and the variant lists that createRequestData reads, so it has to run first. The id of the sent
 * request is kept, and the response slot ignores replies with another id. Results leave through
 * the two fileReady signals, one with a path and one with bytes. Cache access goes through
 * localFilePath, whose empty result means that the path may not be used.
 */
#include "filedownloadhlp.h"

#include "defaultcominstance.h"
#include "duravo.h"
#include "hostfilecache.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "zavdatacontainer.h"
#include "zavsubservice.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kModule = QStringLiteral("Scenor");

// Empty text, "0" and "false" in any case count as false; any other text is true.
bool readBool(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Text that is no number, or one too large for an int, gives 0.
int readInt(const QVariant &value)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

FileDownloadHlp::FileDownloadHlp(ObjectSettings *settings, const QString &sessionId, QObject *parent)
    : QObject(parent), mSessionId(sessionId)
{
    QString profile;
    if (settings && settings->getGlobalParams())
        profile = settings->getGlobalParams()->value(QStringLiteral("ProfilePath")).toString();
    // Without a profile folder there is no cache: nothing is looked up or written.
    if (!profile.isEmpty())
        mCacheFolder = QStringLiteral("%1/DOWNLOAD").arg(profile);
    else
        ZAVLOG(ERROR, kModule) << "FileDownloadHlp: no profile folder, files are not cached.";
    // The signal brings the replies to other requests on this queue too; the slot picks out its
    // own by id.
    mQueue = GetDefaultComInstance()->getMultiCOMUIXML();
    if (mQueue)
        connect(mQueue, &MultiCOMUIXML::responseCOMUIXML, this, &FileDownloadHlp::slotResponseCOMUIXML);
}

FileDownloadHlp::~FileDownloadHlp() = default;

bool FileDownloadHlp::buildFileName(const QString &parameters)
{
    mParameterText = parameters;
    mParameters = GetDuravo()->convertToHash(parameters);
    if (!mParameters.contains(QStringLiteral("ext")))
        mParameters.insert(QStringLiteral("ext"), QStringLiteral("png"));
    if (!mParameters.contains(QStringLiteral("file")))
        return false;
    // The prefix is joined without a separator: "prf" = "p_" and "file" = "logo" without "ext"
    // give "p_logo.png". One arg call takes all three values, so a "%2" inside a value is not
    // replaced.
    mFileName = QStringLiteral("%1%2.%3").arg(mParameters.value(QStringLiteral("prf")),
                                              mParameters.value(QStringLiteral("file")),
                                              mParameters.value(QStringLiteral("ext")));
    // Key present, even empty, selects the group variants.
    const bool group = mParameters.contains(QStringLiteral("hld")) || mParameters.contains(QStringLiteral("cmp"));
    if (group) {
        mCompany = mParameters.value(QStringLiteral("cmp"));
        mHolding = mParameters.value(QStringLiteral("hld"));
    }
    // The two lists run in parallel: the same index means the same variant, and createRequestData
    // pairs them that way.
    mVariantFolders.clear();
    mPathCategories.clear();
    for (const HostFileCache::Variant &variant :
         HostFileCache::variants(mParameters.value(QStringLiteral("cat")), mHolding, mCompany, group)) {
        mVariantFolders << variant.folder;
        mPathCategories << variant.kind;
    }
    const QString type = mParameters.value(QStringLiteral("type"));
    // The first variant with a cached copy wins, in the order HostFileCache returned them;
    // useLocalFile has already signalled it when this returns true.
    for (const QString &folder : qAsConst(mVariantFolders)) {
        if (useLocalFile(QStringLiteral("/%1/%2/%3").arg(type, folder, mFileName)))
            return true;
    }
    return false;
}

bool FileDownloadHlp::createRequestData()
{
    const QString type = mParameters.value(QStringLiteral("type"));
    QList<HostFileCache::Variant> variants;
    QStringList modificationTimes;
    for (int i = 0; i < mVariantFolders.size(); ++i) {
        variants << HostFileCache::Variant{mVariantFolders.at(i), mPathCategories.at(i)};
        const QString path = localFilePath(QStringLiteral("%1/%2/%3").arg(type, mVariantFolders.at(i), mFileName),
                                           QString());
        const QFileInfo info(path);
        // A variant without a cached copy still adds an empty entry, so that index i stands for
        // the same variant in both lists.
        modificationTimes << (!path.isEmpty() && info.exists() ? info.lastModified().toString(Qt::ISODate) : QString());
    }
    requestFileDownload(HostFileCache::buildRequest(mParameters, mCompany, mHolding, mFileName, variants,
                                                    modificationTimes));
    return true;
}

void FileDownloadHlp::requestFileDownload(QObject *request)
{
    // mQueue is a QPointer, so this also catches a queue that was destroyed after the constructor
    // ran.
    if (!mQueue) {
        delete request;
        return;
    }
    COMUIXMLData data(QStringLiteral("LGPGM2746"), QStringLiteral("FILDWN_CTL"), request, mSessionId, QString());
    // Only the latest id is kept: after a second request the reply to the first is ignored.
    mRequestId = mQueue->requestCOMUIXML(data);
}

void FileDownloadHlp::slotResponseCOMUIXML(COMUIXMLData response)
{
    // Before the first request mRequestId is null; without this test a reply with a null id would
    // count as ours.
    if (mRequestId.isNull() || response.getUuid() != mRequestId)
        return;
    QObject *root = response.getObject();
    if (!root)
        return;
    // The list may be the reply's root object itself or lie anywhere below it.
    auto *list = qobject_cast<ZAVDataContainer *>(root);
    if (!list || list->objectName() != QLatin1String("FILDWN_SFL"))
        list = root->findChild<ZAVDataContainer *>(QStringLiteral("FILDWN_SFL"));
    if (!list)
        return;

    // The file's bytes may be spread over several rows, so the loop only gathers: paths by their
    // state, and the pieces in row order. Signals and changes to the cache wait until the last row
    // has been read.
    QString newPath;
    QString keptPath;
    QString obsoletePath;
    QByteArray buffer;
    bool found = false;
    bool broken = false;
    for (int row = 0; row < list->getRows(); ++row) {
        const QString path = list->getTextValueByFieldName(QStringLiteral("PATH"), row).toString().trimmed();
        const bool exists = readBool(list->getTextValueByFieldName(QStringLiteral("EXIST"), row));
        // WRKCHANGE takes precedence where the row has that field, even when it says false;
        // CHANGED is read only without it.
        const bool changed = list->checkFieldName(QStringLiteral("WRKCHANGE"), row)
                                 ? readBool(list->getTextValueByFieldName(QStringLiteral("WRKCHANGE"), row))
                                 : readBool(list->getTextValueByFieldName(QStringLiteral("CHANGED"), row));
        const bool cached = !path.isEmpty() && localFileExists(path, QString());
        // The first row that exists and has changed names the new file; later ones do not replace
        // it. A cached, unchanged variant is kept only if it comes before that row.
        if (exists && changed && !found) {
            newPath = path;
            found = true;
        }
        if (cached) {
            if (!exists)
                obsoletePath = path;
            else if (!changed && !found && keptPath.isEmpty())
                keptPath = path;
        }
        const QString coded = list->getTextValueByFieldName(QStringLiteral("B64_DATA"), row).toString().trimmed();
        const int codedSize = readInt(list->getTextValueByFieldName(QStringLiteral("B64_SIZE"), row));
        const int plainSize = readInt(list->getTextValueByFieldName(QStringLiteral("REG_SIZE"), row));
        QByteArray piece;
        // A piece counts only if its coded length, its decoding and its plain length all agree.
        // The bytes "abc" arrive as "YWJj" and need B64_SIZE 4 and REG_SIZE 3. One bad row marks
        // the whole file as broken, since the joined bytes would have a gap.
        if (coded.size() == codedSize && HostFileCache::decodeBase64Pieces(coded, &piece) && piece.size() == plainSize)
            buffer.append(piece);
        else
            broken = true;
    }
    // A file with a damaged piece is neither handed on nor written, so it cannot replace a good
    // cached copy.
    if (!newPath.isEmpty() && !broken)
        useRemoteFile(newPath, buffer);
    // The empty path tells the owner that there is no file. This also happens after buildFileName
    // has reported a cached copy, when the host no longer has that variant. The explicit QString()
    // selects the path signal rather than the one with bytes.
    if (keptPath.isEmpty() && newPath.isEmpty())
        emit fileReady(mParameterText, QString());
    // Removed after the signals, so a directly connected owner hears of the change while the old
    // file is still there.
    if (!obsoletePath.isEmpty())
        removeLocalFile(obsoletePath);
}

bool FileDownloadHlp::useRemoteFile(const QString &relativePath, const QByteArray &data)
{
    // The owner gets the bytes even when the cache cannot take them.
    emit fileReady(mParameterText, data);
    const QString path = localFilePath(relativePath, QString());
    if (path.isEmpty())
        return true;
    const QString folder = QFileInfo(path).path();
    // There is no return here: without the folder the open below fails, and that ends the attempt.
    // The result is true in each case, so it does not tell whether the file was cached.
    if (!QDir().mkpath(folder))
        ZAVLOG(ERROR, kModule) << "FileDownloadHlp::useRemoteFile: " << "Error. Cannot Create the Directory " << folder;
    // Written beside and renamed into place: no half file in the cache, and a link is replaced,
    // never followed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ZAVLOG(ERROR, kModule) << "FileDownloadHlp::useRemoteFile: " << file.errorString();
        return true;
    }
    // After a short write commit is not called; QSaveFile then discards its temporary file, and an
    // earlier copy under this name stays.
    if (file.write(data) != data.size() || !file.commit())
        ZAVLOG(ERROR, kModule) << "FileDownloadHlp::useRemoteFile: " << file.errorString();
    return true;
}

bool FileDownloadHlp::useLocalFile(const QString &relativePath)
{
    const QString path = localFilePath(relativePath, QString());
    // isFile, not exists: a folder of that name is not reported as a cached copy.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    emit fileReady(mParameterText, QFileInfo(path).absoluteFilePath());
    return true;
}

bool FileDownloadHlp::removeLocalFile(const QString &relativePath)
{
    const QString path = localFilePath(relativePath, QString());
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // True only if the file was really deleted; a refused path, a missing file and a failed
    // deletion all give false.
    return QDir(info.absolutePath()).remove(info.fileName());
}

bool FileDownloadHlp::localFileExists(const QString &name, const QString &subFolder) const
{
    const QString path = localFilePath(name, subFolder);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString FileDownloadHlp::localFilePath(const QString &name, const QString &subFolder) const
{
    if (mCacheFolder.isEmpty())
        return QString();
    const QString relative = subFolder.isEmpty() ? name : QStringLiteral("%1/%2").arg(subFolder, name);
    QString absolute;
    // A leading "/" only separates the name from the cache folder ("%1/%2").
    QString inner = relative;
    while (inner.startsWith(QLatin1Char('/')))
        inner.remove(0, 1);
    if (!HostFileCache::resolveInside(mCacheFolder, inner, &absolute, QStringLiteral("download folder"), kModule))
        return QString();
    return QFileInfo(absolute).absoluteFilePath();
}

QString FileDownloadHlp::getCacheFolder() const
{
    return mCacheFolder;
}

QString FileDownloadHlp::getFileName() const
{
    return mFileName;
}

QStringList FileDownloadHlp::getVariantFolders() const
{
    return mVariantFolders;
}

QStringList FileDownloadHlp::getPathCategories() const
{
    return mPathCategories;
}

QUuid FileDownloadHlp::getRequestId() const
{
    // Null until a request has been handed to the queue.
    return mRequestId;
}
