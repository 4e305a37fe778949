/*
 * Fetches files and pictures from the host or the web and answers by signal under a QUuid that the
 * request call has already returned. A host request is noted in pendingRequests by its text and
 * handed on by a queued signal; the slot then answers from the cache folder or asks the host,
 * whose reply refreshes the cache and is passed on. A web request is noted under its id instead
 * and goes through WebAccess unless a local file matches. The notes of host requests outlive the
 * answer, so later requests for the same text can be served without the host. Paths that are
 * written or deleted in the cache pass through resolve first.
 */
#include "cachedfiledownloader.h"

#include "comipcpath.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "hostfilecache.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "webaccess.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavsubservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QRegExp>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <atomic>

namespace NetModuleInternal {

// Shared by the downloaders of the process; atomic, so the static getter and setter can be called
// from any thread. It limits the entries of pendingRequests, finished ones included until makeRoom
// drops them.
std::atomic<int> maxPendingRequests{10000};

bool isPixmap(ZAVFileDownloaderInterface::RequestType type)
{
    return type == ZAVFileDownloaderInterface::Pixmap;
}

// One place of a host file in the cache, with the kind the host knows it by.
struct FileVariant
{
    // Sent to the host in the folder list; it plays no part in the local path.
    QString kind;
    QString relativePath;
    QString absolutePath; // empty when the path would leave the cache folder
};

// A host flag is set unless its text is empty, "0" or "false" in any letter case: the rule of
// QVariant's conversion to bool, which the other readers of host flags use. Blanks of a
// fixed-length host field do not count.
bool readFlag(const QVariant &value)
{
    // A field holding "0" and three blanks is trimmed to "0" and reads as false; untrimmed,
    // QVariant would call it true. A missing value gives empty text and so false as well.
    return QVariant(value.toString().trimmed()).toBool();
}

} // namespace NetModuleInternal

using namespace NetModuleInternal;

class CachedFileDownloaderPrivate
{
public:
    // For the host, the state of one request text, kept after the answer as a memory of what the
    // host said. For the web, one running request, removed with its answer.
    struct CachedFileRequest
    {
        QString requestText;
        // Belongs to the text for as long as the entry lives: repeated host requests for it are
        // answered under the same id.
        QUuid uuid;
        ZAVFileDownloaderInterface::RequestType requestType = ZAVFileDownloaderInterface::File;
        // While set, a further request for the same text only gets the id back, and makeRoom
        // leaves the entry alone.
        bool inProgress = false;
        // What the last complete host answer said; it counts only once checkWithHost is false.
        bool availableOnHost = false;
        // Stays true until the host has given a usable answer, so a failed request leads to the
        // host again the next time.
        bool checkWithHost = true;
    };

    explicit CachedFileDownloaderPrivate(CachedFileDownloader *owner) : q(owner) {}

    MultiCOMUIXML *queue();
    WebAccess *web();
    bool resolve(const QString &relative, QString *absolute) const;
    QList<FileVariant> variants(const QHash<QString, QString> &keys, const QString &fileName) const;
    bool deliverFromDisk(ZAVFileDownloaderInterface::RequestType type, const QUuid &id, const QString &absolute);
    void deliverFromMemory(ZAVFileDownloaderInterface::RequestType type, const QUuid &id, const QByteArray &data);
    void emitEmpty(ZAVFileDownloaderInterface::RequestType type, const QUuid &id);
    void sendHostRequest(ZAVFileDownloaderInterface::RequestType type, const QString &text, const QUuid &id,
                         const QString &sessionId, const QHash<QString, QString> &keys, const QString &fileName,
                         const QList<FileVariant> &variants);
    void endHostRequest(const QUuid &id, const QString &text, bool answerEmpty);
    bool makeRoom();

    CachedFileDownloader *const q;
    QPointer<MultiCOMUIXML> multiCOMUIXML;
    QPointer<WebAccess> webAccess;
    QString cacheDirectory;
    // The key is the request text for host requests and the id as text for web requests.
    QHash<QString, CachedFileRequest> pendingRequests;
    // The host requests in flight, id to text. The queue also reports answers meant for others; an
    // id not found here is ignored.
    QHash<QUuid, QString> requestTexts;
    // Host requests that were already answered from the cache while the host was asked.
    QSet<QUuid> deliveredFromDisk;
};

// The downloader lives as long as the process and outlives a restart of the default queue, so it
// follows whatever queue is the default now. Earlier queues stay connected: their requests in
// flight still answer through them.
MultiCOMUIXML *CachedFileDownloaderPrivate::queue()
{
    MultiCOMUIXML *current = GetDefaultComInstance()->getMultiCOMUIXML();
    if (current && current != multiCOMUIXML) {
        // UniqueConnection matters when the default goes from one queue to another and back: a
        // second connection would handle each answer twice.
        QObject::connect(current, &MultiCOMUIXML::responseCOMUIXML, q,
                         &CachedFileDownloader::slotResponseFromCOMUIXML, Qt::UniqueConnection);
        multiCOMUIXML = current;
    }
    // Without a current default this is the last queue known, or null once that one is destroyed,
    // since QPointer clears itself.
    return multiCOMUIXML;
}

// Follows the default web access in the same way as queue() follows the default queue; the result
// may be null, and the caller has to check it.
WebAccess *CachedFileDownloaderPrivate::web()
{
    WebAccess *current = GetDefaultComInstance()->getWebAccess();
    if (current && current != webAccess) {
        QObject::connect(current, &WebAccess::signalDataReceived, q, &CachedFileDownloader::slotResponseFromWebAccess,
                         Qt::UniqueConnection);
        QObject::connect(current, &WebAccess::signalError, q, &CachedFileDownloader::slotResponseErrorFromWebAccess,
                         Qt::UniqueConnection);
        webAccess = current;
    }
    return webAccess;
}

// Paths named by the host or by a screen stay inside the cache folder.
bool CachedFileDownloaderPrivate::resolve(const QString &relative, QString *absolute) const
{
    return HostFileCache::resolveInside(cacheDirectory, relative, absolute, QStringLiteral("cache folder"),
                                        QStringLiteral("DURAVO"));
}

// Lists the places where one file may lie, in the order given by HostFileCache::variants. That
// order carries through: the first readable variant is the one shown while the host is asked.
QList<FileVariant> CachedFileDownloaderPrivate::variants(const QHash<QString, QString> &keys,
                                                         const QString &fileName) const
{
    const QString cat = keys.value(QStringLiteral("cat"));
    const QString cmp = keys.value(QStringLiteral("cmp"));
    const QString hld = keys.value(QStringLiteral("hld"));
    const QString type = keys.value(QStringLiteral("type"));
    // The group variants are asked for only when both keys are filled.
    const bool group = !cmp.isEmpty() && !hld.isEmpty();

    QList<FileVariant> result;
    for (const HostFileCache::Variant &folder : HostFileCache::variants(cat, hld, cmp, group)) {
        FileVariant variant;
        variant.kind = folder.kind;
        // Without a type the variant folders lie directly in the cache folder; an empty first
        // segment would make the path absolute.
        variant.relativePath = type.isEmpty() ? folder.folder + QLatin1Char('/') + fileName
                                              : type + QLatin1Char('/') + folder.folder + QLatin1Char('/') + fileName;
        // A refused path does not remove the variant: the host is still asked about its kind, and
        // code that touches the disk checks absolutePath for being empty.
        resolve(variant.relativePath, &variant.absolutePath);
        result << variant;
    }
    return result;
}

// Returns false without any signal when the file cannot be opened or is no readable picture, so
// the caller can try the next variant.
bool CachedFileDownloaderPrivate::deliverFromDisk(ZAVFileDownloaderInterface::RequestType type, const QUuid &id,
                                                  const QString &absolute)
{
    if (isPixmap(type)) {
        const QPixmap pixmap = GetDuravo()->createPixmap(absolute, QString());
        if (pixmap.isNull())
            return false;
        emit q->signalReceivedPixmap(id, pixmap);
        return true;
    }
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    emit q->signalReceivedFile(id, file.readAll());
    return true;
}

void CachedFileDownloaderPrivate::deliverFromMemory(ZAVFileDownloaderInterface::RequestType type, const QUuid &id,
                                                    const QByteArray &data)
{
    if (isPixmap(type)) {
        QPixmap pixmap;
        // Data that is no picture leaves the pixmap null, and it is sent all the same, so the
        // caller is not left waiting.
        pixmap.loadFromData(data);
        emit q->signalReceivedPixmap(id, pixmap);
    } else {
        emit q->signalReceivedFile(id, data);
    }
}

// The answer for "no file" uses the normal signals with a null pixmap or empty bytes; a listener
// cannot tell it from a file of length zero.
void CachedFileDownloaderPrivate::emitEmpty(ZAVFileDownloaderInterface::RequestType type, const QUuid &id)
{
    if (isPixmap(type))
        emit q->signalReceivedPixmap(id, QPixmap());
    else
        emit q->signalReceivedFile(id, QByteArray());
}

// Makes sure one more entry fits, clearing only when the limit is reached. With a limit of 3, two
// running and one finished entry, the finished one goes and the result is true; with three running
// ones it is false, and the caller has to answer empty.
bool CachedFileDownloaderPrivate::makeRoom()
{
    // Read once, so that both comparisons use the same limit even if another thread changes it
    // meanwhile.
    const int limit = maxPendingRequests;
    if (pendingRequests.size() < limit)
        return true;
    // Texts that are not running only remember what the host said last; they ask again.
    for (auto it = pendingRequests.begin(); it != pendingRequests.end();) {
        if (it->inProgress)
            ++it;
        else
            it = pendingRequests.erase(it);
    }
    return pendingRequests.size() < limit;
}

void CachedFileDownloaderPrivate::sendHostRequest(ZAVFileDownloaderInterface::RequestType type, const QString &text,
                                                  const QUuid &id, const QString &sessionId,
                                                  const QHash<QString, QString> &keys, const QString &fileName,
                                                  const QList<FileVariant> &variants)
{
    // Noted before anything is sent, because slotResponseFromCOMUIXML drops an answer whose id it
    // does not find here.
    requestTexts.insert(id, text);
    // The id may have been used by an earlier request for the same text; a leftover entry would
    // suppress the empty answer of this one.
    deliveredFromDisk.remove(id);

    // Both lists run in step with variants: entry i of each belongs to variant i, and an empty
    // time says that no cached copy exists.
    QList<HostFileCache::Variant> folders;
    QStringList modificationTimes;
    bool delivered = false;
    for (const FileVariant &variant : variants) {
        const bool exists = !variant.absolutePath.isEmpty() && QFileInfo::exists(variant.absolutePath);
        folders << HostFileCache::Variant{QString(), variant.kind};
        modificationTimes << (exists ? QFileInfo(variant.absolutePath).lastModified().toString(Qt::ISODate) : QString());
        // The cached copy is shown at once; the host may send a newer one.
        if (exists && !delivered)
            delivered = deliverFromDisk(type, id, variant.absolutePath);
    }
    if (delivered)
        deliveredFromDisk.insert(id);
    ZAVSubService *root = HostFileCache::buildRequest(keys, keys.value(QStringLiteral("cmp")),
                                                      keys.value(QStringLiteral("hld")), fileName, folders,
                                                      modificationTimes);

    COMUIXMLData request(QStringLiteral("LGPGM2747"), QStringLiteral("FILDWN_CTL"), root, sessionId, QString());
    // The answer is matched by this id, so it has to be the one the caller was given.
    request.setUuid(id);
    // A null id means that no queue took the request. No answer would ever come, so it is ended
    // here.
    if (q->sendHostRequest(request).isNull()) {
        ZAVLOG(ERROR, sessionId) << "Unable to request file " + fileName + ": no screen request queue takes it.";
        endHostRequest(id, text, true);
    }
}

// The request is over: the text may be asked again, and a caller that got nothing yet gets the
// empty answer instead of waiting for ever.
void CachedFileDownloaderPrivate::endHostRequest(const QUuid &id, const QString &text, bool answerEmpty)
{
    // Without an entry for the text the type is unknown, and the empty answer goes out as a file.
    ZAVFileDownloaderInterface::RequestType type = ZAVFileDownloaderInterface::File;
    auto record = pendingRequests.find(text);
    if (record != pendingRequests.end()) {
        record->inProgress = false;
        type = record->requestType;
    }
    requestTexts.remove(id);
    // remove tells whether the id was in the set. A caller already served from the cache keeps
    // that copy and gets no empty answer on top. checkWithHost is left untouched, so the next
    // request for the text behaves as before.
    const bool delivered = deliveredFromDisk.remove(id);
    if (answerEmpty && !delivered)
        emitEmpty(type, id);
}

CachedFileDownloader::CachedFileDownloader(ObjectSettings *settings, QObject *parent)
    : ZAVFileDownloaderInterface(parent), d(new CachedFileDownloaderPrivate(this))
{
    // Qt can store arguments for queued connections only if their types are registered, under the
    // names written in the signals.
    qRegisterMetaType<QUuid>("QUuid");
    qRegisterMetaType<RequestType>("RequestType");
    qRegisterMetaType<QNetworkRequest::CacheLoadControl>("QNetworkRequest::CacheLoadControl");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");

    // Connects to the current queue right away. GetDefaultComInstance() is already dereferenced
    // here, so it has to be available before a downloader is created.
    d->queue();

    QString version;
    QString profile;
    // Without settings both parts stay empty, and the last folder but one is then called just "@".
    if (settings && settings->getGlobalParams()) {
        version = settings->getGlobalParams()->value(QStringLiteral("Version")).toString();
        profile = settings->getGlobalParams()->value(QStringLiteral("ProfileName")).toString();
    }
    // One cache per installation: two installations of a user keep their downloads apart.
    d->cacheDirectory = QStringLiteral("%1/Vodeveverer/%2/%3@%4/DOWNLOAD")
                            .arg(QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                 ComInternal::installationKey(), version, profile);

    d->web();

    // Queued on purpose of order: the request functions return the id first, and only then can an
    // answer come, even one straight from the disk. A direct connection would answer before the
    // caller knows its id.
    connect(this, &CachedFileDownloader::signalRequestFileWithFileDownloader, this,
            &CachedFileDownloader::slotRequestFileWithFileDownloader, Qt::QueuedConnection);
    connect(this, &CachedFileDownloader::signalRequestFileWithWebAccess, this,
            &CachedFileDownloader::slotRequestFileWithWebAccess, Qt::QueuedConnection);

    // Parents too: the user's cache folder need not exist yet, and paths are checked against
    // the real folder.
    if (!QDir(d->cacheDirectory).exists() && !QDir().mkpath(d->cacheDirectory))
        DURAVOLOG(ERROR) << "Unable to create directory: " + d->cacheDirectory;

    // Comes last, so that the downloader is handed out only when its folder and connections are
    // set up.
    setProcessDownloader(this);
}

CachedFileDownloader::~CachedFileDownloader() = default;

QString CachedFileDownloader::getCacheDirectory() const
{
    return d->cacheDirectory;
}

void CachedFileDownloader::setMaxPendingRequests(int count)
{
    // At least 1, as with 0 makeRoom could never succeed and every new text would be answered
    // empty.
    maxPendingRequests = qMax(1, count);
}

int CachedFileDownloader::getMaxPendingRequests()
{
    return maxPendingRequests;
}

// Returns at once; the work is done later in slotRequestFileWithFileDownloader. A text that is
// known keeps its id, so several callers asking for the same file listen for the same answer.
QUuid CachedFileDownloader::requestFileWithFileDownloader(const RequestType &xRequestType, QString xRequestString,
                                                          QString xSessionID)
{
    auto record = d->pendingRequests.find(xRequestString);
    if (record != d->pendingRequests.end()) {
        if (record->inProgress)
            return record->uuid;
        record->inProgress = true;
        // Copied before the signal: a directly connected listener may change pendingRequests,
        // which would make the iterator invalid.
        const QUuid id = record->uuid;
        emit signalRequestFileWithFileDownloader(xRequestType, xRequestString, id, xSessionID);
        return id;
    }

    const QUuid id = QUuid::createUuid();
    if (!d->makeRoom()) {
        ZAVLOG(WARNING, xSessionID) << "Too many file requests are running, answering empty: " + xRequestString;
        // The lambda runs after this call has returned, when the reference xRequestType may no
        // longer exist, so it takes a copy. The answer is queued to let the caller receive the id
        // first; no entry is made for it.
        const RequestType type = xRequestType;
        QMetaObject::invokeMethod(
            this, [this, type, id]() { d->emitEmpty(type, id); }, Qt::QueuedConnection);
        return id;
    }
    CachedFileDownloaderPrivate::CachedFileRequest newRecord;
    newRecord.requestText = xRequestString;
    newRecord.uuid = id;
    newRecord.requestType = xRequestType;
    newRecord.inProgress = true;
    newRecord.availableOnHost = false;
    newRecord.checkWithHost = true;
    d->pendingRequests.insert(xRequestString, newRecord);
    emit signalRequestFileWithFileDownloader(xRequestType, xRequestString, id, xSessionID);
    return id;
}

QUuid CachedFileDownloader::requestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                                     const QString &xSessionID,
                                                     const QNetworkRequest::CacheLoadControl &xCacheLoadControl)
{
    // Unlike host requests, two web requests for the same address get separate ids and separate
    // answers.
    const QUuid id = QUuid::createUuid();
    emit signalRequestFileWithWebAccess(xRequestType, xRequestString, id, xSessionID, xCacheLoadControl);
    return id;
}

void CachedFileDownloader::slotRequestFileWithFileDownloader(const RequestType &xRequestType,
                                                             const QString &xRequestString, const QUuid &xOverrideUuid,
                                                             const QString &xSessionID)
{
    QHash<QString, QString> keys = GetDuravo()->convertToHash(xRequestString);
    // Pictures requested without an extension are taken as PNG; other files get no default.
    if (isPixmap(xRequestType) && !keys.contains(QStringLiteral("ext")))
        keys.insert(QStringLiteral("ext"), QStringLiteral("png"));
    // With prf "A_", file "123" and ext "png" the name is "A_123.png"; keys that are missing count
    // as empty.
    const QString fileName = QStringLiteral("%1%2.%3").arg(keys.value(QStringLiteral("prf")),
                                                           keys.value(QStringLiteral("file")),
                                                           keys.value(QStringLiteral("ext")));
    const QList<FileVariant> variants = d->variants(keys, fileName);

    // A copy, so the decisions below do not depend on what listeners do to the entry. If the entry
    // is gone, the default values apply and the host is asked.
    const CachedFileDownloaderPrivate::CachedFileRequest current = d->pendingRequests.value(xRequestString);
    // Listeners of the answers may ask for other files meanwhile, so the record is looked up anew.
    auto finish = [this, &xRequestString]() {
        auto record = d->pendingRequests.find(xRequestString);
        if (record != d->pendingRequests.end())
            record->inProgress = false;
    };

    bool anyOnDisk = false;
    for (const FileVariant &variant : variants)
        anyOnDisk = anyOnDisk || (!variant.absolutePath.isEmpty() && QFileInfo::exists(variant.absolutePath));

    // Four cases in this order: the host has not answered for this text yet, so ask it; a copy
    // lies in the cache, so use it without the host; the host had the file but the copy has
    // vanished, so fetch it again; the host has no such file, so answer empty. In the two host
    // cases the entry stays in progress until the answer arrives.
    if (current.checkWithHost) {
        d->sendHostRequest(xRequestType, xRequestString, xOverrideUuid, xSessionID, keys, fileName, variants);
    } else if (anyOnDisk) {
        // Every cached variant is delivered, the most specific first.
        for (const FileVariant &variant : variants) {
            if (!variant.absolutePath.isEmpty() && QFileInfo::exists(variant.absolutePath))
                d->deliverFromDisk(xRequestType, xOverrideUuid, variant.absolutePath);
        }
        finish();
    } else if (current.availableOnHost) {
        d->sendHostRequest(xRequestType, xRequestString, xOverrideUuid, xSessionID, keys, fileName, variants);
    } else {
        d->emitEmpty(xRequestType, xOverrideUuid);
        finish();
    }
}

void CachedFileDownloader::slotResponseFromCOMUIXML(COMUIXMLData xResponse)
{
    const QUuid id = xResponse.getUuid();
    const auto text = d->requestTexts.constFind(id);
    if (text == d->requestTexts.constEnd())
        return; // Another listener's answer.
    // Copied, because the iterator and the text behind it do not survive the removal from
    // requestTexts in endHostRequest.
    const QString requestText = *text;
    QObject *object = xResponse.getObject();

    // A control object in place of data means an error or a mere message. Either way no file
    // follows, so the request ends with an empty answer unless the cache has already served it.
    if (auto *control = qobject_cast<ZAVCOMControl *>(object)) {
        if (control->getType() == ZAVCOMControl::ErrorSignalisation)
            ZAVLOG(ERROR, xResponse.getSessionID()) << "Unable to request file, error message: " + control->getMessage();
        else
            ZAVLOG(WARNING, xResponse.getSessionID())
                << "File request answered without file data: " + control->getResponseTypeAsString() + " "
                       + control->getMessage();
        d->endHostRequest(id, requestText, true);
        return;
    }

    ZAVDataContainer *list = nullptr;
    if (object) {
        // The list may be the answer object itself or lie somewhere below it, so both are tried.
        list = qobject_cast<ZAVDataContainer *>(object);
        if (!list || list->objectName() != QLatin1String("FILDWN_SFL"))
            list = object->findChild<ZAVDataContainer *>(QStringLiteral("FILDWN_SFL"));
    }
    if (!list) {
        ZAVLOG(WARNING, xResponse.getSessionID()) << "File request answered without FILDWN_SFL: " + requestText;
        d->endHostRequest(id, requestText, true);
        return;
    }

    const RequestType type = d->pendingRequests.value(requestText).requestType;
    bool anyExists = false;
    // Each row stands for one path and may bring its own signal, so one request can be answered
    // several times under the same id.
    for (int row = 0; row < list->rowCount(); ++row) {
        if (!list->checkFieldName(QStringLiteral("PATH"), row))
            continue;
        const QString path = list->getTextValueByFieldName(QStringLiteral("PATH"), row).toString().trimmed();
        QString absolute;
        // The path comes from the host; one that resolve refuses is neither written, deleted nor
        // delivered.
        if (!d->resolve(path, &absolute))
            continue;
        if (!readFlag(list->getTextValueByFieldName(QStringLiteral("EXISTS"), row))) {
            // The host no longer has this file, so the cached copy goes too; otherwise later
            // requests would keep serving it from the disk.
            removeFileFromDisk(path);
            continue;
        }
        anyExists = true;

        if (readFlag(list->getTextValueByFieldName(QStringLiteral("ISNEWER"), row))) {
            QByteArray data;
            const QString coded = list->getTextValueByFieldName(QStringLiteral("B64_DATA"), row).toString().trimmed();
            // If decoding fails, the older copy stays and is delivered further down, provided
            // there is one.
            if (!HostFileCache::decodeBase64Pieces(coded, &data)) {
                ZAVLOG(ERROR, xResponse.getSessionID()) << "Unable to decode the host's copy of " + path;
            } else {
                const bool saved = saveFileToDisk(path, data);
                // Done before createPixmap below, so that a picture remembered from the old file
                // is not shown in place of the new one.
                GetDuravo()->removePixmapFromCache(absolute);
                if (!saved) {
                    // The cache could not take it; the caller still gets the newer copy.
                    d->deliverFromMemory(type, id, data);
                    continue;
                }
            }
        }
        if (!QFileInfo::exists(absolute))
            continue;
        if (isPixmap(type)) {
            // Copies that are not newer are delivered too: a caller served early by
            // sendHostRequest gets a second signal with the final state.
            emit signalReceivedPixmap(id, GetDuravo()->createPixmap(absolute, QString()));
        } else {
            QFile file(absolute);
            if (file.open(QIODevice::ReadOnly))
                emit signalReceivedFile(id, file.readAll());
        }
    }
    // This does not look at deliveredFromDisk: no file was confirmed by the host, so a cached copy
    // shown earlier is replaced by the empty answer.
    if (!anyExists)
        d->emitEmpty(type, id);

    // Looked up only now, since listeners of the signals above may have changed pendingRequests.
    auto record = d->pendingRequests.find(requestText);
    if (record != d->pendingRequests.end()) {
        record->inProgress = false;
        record->availableOnHost = anyExists;
        // From here on the text is served from the cache without asking the host, until makeRoom
        // drops the entry.
        record->checkWithHost = false;
    }
    d->requestTexts.remove(id);
    d->deliveredFromDisk.remove(id);
}

void CachedFileDownloader::slotRequestFileWithWebAccess(const RequestType &xRequestType, const QString &xRequestString,
                                                        const QUuid &xOverrideUuid, const QString &xSessionID,
                                                        const QNetworkRequest::CacheLoadControl &xCacheLoadControl)
{
    // A picture field the host filled with W only stands for "no picture".
    if (QRegExp(QStringLiteral("^[W]+$")).exactMatch(xRequestString.trimmed()))
        return;

    // A file on this computer takes precedence over the web. For pictures checkImagePath decides;
    // otherwise the text must name an existing file, not a folder.
    QString localPath;
    if (isPixmap(xRequestType)) {
        localPath = GetDuravo()->checkImagePath(xRequestString, QString());
    } else if (!xRequestString.isEmpty()) {
        const QFileInfo info(xRequestString);
        if (info.exists() && !info.isDir())
            localPath = info.absoluteFilePath();
    }

    QUrl url(xRequestString);
    QNetworkRequest::CacheLoadControl cacheLoadControl = xCacheLoadControl;
    // Only the PreferNetwork wish is softened for relative addresses; any other cache setting of
    // the caller is kept. It has to be tested before resolveUrl changes the address.
    if (url.isRelative() && cacheLoadControl == QNetworkRequest::PreferNetwork)
        cacheLoadControl = QNetworkRequest::PreferCache;
    WebAccess *web = d->web();
    if (web)
        url = web->resolveUrl(url);

    if (!localPath.isEmpty()) {
        if (isPixmap(xRequestType)) {
            emit signalReceivedPixmap(xOverrideUuid, GetDuravo()->createPixmap(localPath, QString()));
        } else {
            QFile file(localPath);
            // A local file that cannot be opened still gets an answer, with empty bytes.
            emit signalReceivedFile(xOverrideUuid, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return;
    }

    if (!web) {
        ZAVLOG(ERROR, xSessionID) << "Unable to request file " + url.toDisplayString() + ": no web access.";
        // Answered directly, without an entry in pendingRequests; this slot runs queued, so the
        // caller has had the chance to store its id.
        d->emitEmpty(xRequestType, xOverrideUuid);
        return;
    }
    if (!d->makeRoom()) {
        ZAVLOG(WARNING, xSessionID) << "Too many file requests are running, answering empty: " + url.toDisplayString();
        d->emitEmpty(xRequestType, xOverrideUuid);
        return;
    }
    CachedFileDownloaderPrivate::CachedFileRequest record;
    record.requestText = url.toString();
    record.uuid = xOverrideUuid;
    record.requestType = xRequestType;
    record.inProgress = true;
    record.availableOnHost = false;
    record.checkWithHost = true;
    // Entered before requestFile, so that the answer finds its type however soon it comes. The id
    // as key keeps two requests for the same address apart, and inProgress stops makeRoom from
    // dropping the entry.
    d->pendingRequests.insert(xOverrideUuid.toString(), record);
    web->requestFile(url, xOverrideUuid, cacheLoadControl);
}

void CachedFileDownloader::slotResponseFromWebAccess(QUuid xRequestID, QUrl xUrl, QByteArray xData)
{
    const QString key = xRequestID.toString();
    const CachedFileDownloaderPrivate::CachedFileRequest record = d->pendingRequests.value(key);
    if (isPixmap(record.requestType)) {
        QPixmap pixmap;
        // An unreadable picture is logged with the formats Qt supports here, which shows a missing
        // image plugin; the null pixmap is still sent below.
        if (!pixmap.loadFromData(xData)) {
            QStringList formats;
            for (const QByteArray &format : QImageReader::supportedImageFormats())
                formats << QString::fromLatin1(format);
            // Without a language file the text id itself is the phrase and has no place for the URL.
            QString text = tr("KRT2072");
            text = text.contains(QLatin1String("%1")) ? text.arg(xUrl.toDisplayString())
                                                      : text + QLatin1Char(' ') + xUrl.toDisplayString();
            DURAVOLOG(ERROR) << text + QStringLiteral(" // Supported imageformats: (")
                                    + formats.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        emit signalReceivedPixmap(xRequestID, pixmap);
    } else {
        emit signalReceivedFile(xRequestID, xData);
    }
    // Web entries end with their answer; nothing is remembered for the next request, unlike with
    // host entries.
    d->pendingRequests.remove(key);
}

void CachedFileDownloader::slotResponseErrorFromWebAccess(QUuid xRequestID, QUrl xUrl,
                                                          QNetworkReply::NetworkError xNetworkError)
{
    Q_UNUSED(xUrl)
    Q_UNUSED(xNetworkError)
    const QString key = xRequestID.toString();
    // The kind of error is not passed on; the listener gets the same empty answer as for a missing
    // file. The type is read before the entry is removed.
    d->emitEmpty(d->pendingRequests.value(key).requestType, xRequestID);
    d->pendingRequests.remove(key);
}

bool CachedFileDownloader::fileExists(const QString &name, const QString &subFolder) const
{
    return QFileInfo::exists(absoluteFilePath(name, subFolder));
}

QString CachedFileDownloader::absoluteFilePath(const QString &name, const QString &subFolder) const
{
    // The forms of arg with several texts fill the places in one pass, so a percent sign in the
    // folder or the name is not taken for a place. The file itself need not exist.
    const QString path = subFolder.isEmpty() ? QStringLiteral("%1/%2").arg(d->cacheDirectory, name)
                                             : QStringLiteral("%1/%2/%3").arg(d->cacheDirectory, subFolder, name);
    return QFileInfo(path).absoluteFilePath();
}

// Stores data under a name relative to the cache folder and replaces an existing file. False means
// that the path was refused or that the disk would not take it; slotResponseFromCOMUIXML then
// delivers from memory.
bool CachedFileDownloader::saveFileToDisk(const QString &name, const QByteArray &data)
{
    QString path;
    if (!d->resolve(name, &path))
        return false;
    // The name usually carries subfolders, and mkpath creates the missing ones in one go.
    const QString folder = QFileInfo(path).path();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        DURAVOLOG(ERROR) << "Unable to create directory: " + folder;
        return false;
    }
    // Written beside and renamed into place: a failed write never leaves half a file in the
    // cache, and a link in the cache is replaced, never followed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        DURAVOLOG(ERROR) << "Unable to save file, error: " + file.errorString();
        return false;
    }
    // Only commit puts the new file in place. Leaving without it makes QSaveFile discard its
    // temporary file, and an earlier copy stays as it was.
    if (file.write(data) != data.size() || !file.commit()) {
        DURAVOLOG(ERROR) << "Unable to save file, error: " + file.errorString();
        return false;
    }
    return true;
}

// True only if a file was really deleted; a refused path and a missing file both give false.
bool CachedFileDownloader::removeFileFromDisk(const QString &name)
{
    QString path;
    if (!d->resolve(name, &path))
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDir(info.absolutePath()).remove(info.fileName());
}

QUuid CachedFileDownloader::sendHostRequest(COMUIXMLData request)
{
    // Asked for at each request, so that after a restart of the default queue the new one is used.
    MultiCOMUIXML *queue = d->queue();
    if (!queue)
        return QUuid();
    return queue->requestCOMUIXML(request);
}
