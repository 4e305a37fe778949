/*
 * Turns picked files, or bytes handed over by other objects, into transfers to the one destination
 * that applyXMLAttributes builds. uploadFile reads each file and calls uploadData, which works out
 * the final path and branches on the kind. A file copy finishes within the call. An FTP upload
 * passes through a folder thread, a queued call to slotFtpCommandFinished and a network put that
 * ends in commandFinished. The private object holds what these steps share, above all the puts
 * waiting for their folder, keyed by command id.
 */
#include "fileupload.h"

#include "duravo.h"
#include "hostfilecache.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegExp>
#include <QSaveFile>
#include <QThread>
#include <QXmlAttributes>

#include <curl/curl.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// The key is the flag in hexadecimal text: "20" belongs to 0x20, decimal 32. Parsing and
// getNameFilter both loop over this table, so a further file type needs a row here as well as its
// enum value.
struct FilterEntry
{
    const char *key;
    int flag;
    const char *pattern; // null: all files
};

// In the order the dialog lists them.
const FilterEntry kFilters[] = {
    {"1", FileUpload::GifFilter, "*.gif"},     {"2", FileUpload::PngFilter, "*.png"},
    {"4", FileUpload::JpgFilter, "*.jpg"},     {"8", FileUpload::JpegFilter, "*.jpeg"},
    {"10", FileUpload::BmpFilter, "*.bmp"},    {"20", FileUpload::XmlFilter, "*.xml"},
    {"40", FileUpload::PdfFilter, "*.pdf"},    {"80", FileUpload::DocFilter, "*.doc"},
    {"100", FileUpload::XlsFilter, "*.xls"},   {"200", FileUpload::DocxFilter, "*.docx"},
    {"400", FileUpload::XlsxFilter, "*.xlsx"}, {"800", FileUpload::TxtFilter, "*.txt"},
    {"1000", FileUpload::AllFilesFilter, nullptr},
};

// One runner serves the whole process, so a replacement affects every FileUpload element.
FileUpload::DialogRunner &dialogRunner()
{
    static FileUpload::DialogRunner runner;
    return runner;
}

// The static initialiser runs on the first call only. uploadToServer calls this before it starts a
// thread, so that the library is set up before a worker asks for a handle.
void initCurlOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(done)
}

QString withoutPassword(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword);
}

// Compares whole segments after turning backslashes into slashes: "a/../b" and "a\..\b" match,
// "a..b/c" does not.
bool hasDotDotSegment(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral(".."));
}

} // namespace

class FileUploadPrivate
{
public:
    // An upload waiting until its server folder has been tried. It keeps its own bytes and URL
    // because uploadData returns before the put starts. The worker's result is written here on the
    // GUI thread, so no lock is needed.
    struct PendingPut
    {
        QByteArray data;
        QUrl url;
        QString folder;
        QString fileName;
        long errorCode = 0;
        QString errorText;
    };

    int kind = FileUpload::FileCopy;
    // Created only for the FTP kind with a path, as a child of the element. While it is null no
    // put starts.
    QNetworkAccessManager *network = nullptr;
    QUrl destination;
    bool multiple = false;
    int filterFlags = 0;
    QPointer<QFileDialog> dialog;
    // A negative number switches numbering off, and a run of "$" then stays in the path.
    int sequenceNumber = -1;
    // While this is empty, uploadToFile refuses every copy.
    QString uploadRoot;
    int nextCommandId = 1;
    QHash<int, PendingPut> pendingPuts;
    // Guarded pointers, since a finished thread deletes itself. slotFtpCommandFinished removes the
    // entries that have become null.
    QList<QPointer<QThread>> folderThreads;
};

FileUpload::FileUpload(QWidget *parent) : QWidget(parent), d(new FileUploadPrivate)
{
    setFocusPolicy(Qt::NoFocus);
}

FileUpload::~FileUpload()
{
    // Folder creations still running are bounded by their time-outs; they are joined here.
    for (const QPointer<QThread> &thread : qAsConst(d->folderThreads)) {
        // Waiting here, before the base class destructors run, keeps the workers' guarded pointers
        // to the element valid. Qt discards a call still queued to the element, so the put behind
        // it never starts.
        if (thread)
            thread->wait();
    }
}

void FileUpload::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

// The kind is read before the path because it decides whether the path is a local one or an FTP
// address. Attributes of another node name are ignored.
void FileUpload::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    if (settings && settings->getGlobalParams()) {
        const QString profile = settings->getGlobalParams()->value(QStringLiteral("ProfilePath")).toString();
        if (!profile.isEmpty())
            d->uploadRoot = QStringLiteral("%1/UPLOAD").arg(profile);
    }

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, text)) {
        // The groups list the kinds twice in the same order, so the group number modulo 3 is the
        // enum value: "3" and "ftp" are groups 3 and 6, both giving 0 (NetworkUpload), while
        // "service" is group 5 and gives 2. Reordering the pattern would change the kinds. Text
        // that does not match leaves the kind as it was.
        QRegExp kinds(QStringLiteral("(1)|(2)|(3)|(file)|(service)|(ftp)"));
        if (kinds.exactMatch(text)) {
            for (int branch = 1; branch <= 6; ++branch) {
                if (!kinds.cap(branch).isEmpty()) {
                    d->kind = branch % 3;
                    break;
                }
            }
        }
    }
    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("multiple"), attributes, flag))
        d->multiple = flag;
    int number = 0;
    if (ZAVXml::getAttribute(QStringLiteral("seqNo"), attributes, number))
        d->sequenceNumber = number;
    if (ZAVXml::getAttribute(QStringLiteral("selectedFilter"), attributes, text)) {
        const QHash<QString, QString> keys = GetDuravo()->convertToHash(text);
        for (const FilterEntry &entry : kFilters) {
            if (keys.value(QLatin1String(entry.key)) == QLatin1String("1"))
                d->filterFlags |= entry.flag;
        }
    }

    QString path;
    ZAVXml::getAttribute(QStringLiteral("path"), attributes, path);
    // This has to precede the conversion to QUrl, where "#" starts the fragment: "img###" would
    // keep only "img" as its path.
    path.replace(QLatin1Char('#'), QLatin1Char('$'));
    if (d->kind == FileCopy && !path.isEmpty()) {
        d->destination = QUrl(path);
        d->destination.setScheme(QStringLiteral("file"));
        // A path that QUrl cannot hold as it stands is kept as plain text of the path.
        if (!d->destination.isValid()) {
            d->destination = QUrl();
            d->destination.setScheme(QStringLiteral("file"));
            d->destination.setPath(path, QUrl::DecodedMode);
        }
    } else if (d->kind == NetworkUpload && !path.isEmpty()) {
        QString host;
        QString user;
        QString password;
        int port = 0;
        ZAVXml::getAttribute(QStringLiteral("host"), attributes, host);
        ZAVXml::getAttribute(QStringLiteral("port"), attributes, port);
        ZAVXml::getAttribute(QStringLiteral("user"), attributes, user);
        ZAVXml::getAttribute(QStringLiteral("pw"), attributes, password);
        QUrl base;
        base.setScheme(QStringLiteral("ftp"));
        base.setHost(host);
        if (port > 0)
            base.setPort(port);
        base.setUserName(user);
        base.setPassword(password);
        base.setPath(QStringLiteral("/"));
        const QUrl given(path);
        // A relative path takes host, port and account from the attributes. A path with its own
        // scheme replaces all of them.
        d->destination = given.isRelative() ? base.resolved(given) : given;
        // The attribute text is tested, not the result, because resolved() has already removed the
        // ".." segments of a relative path.
        if (hasDotDotSegment(path)) {
            ZAVLOG(ERROR, getSessionID()) << "FileUpload: destination path refused, it leaves the server folder: "
                                          << withoutPassword(given);
            d->destination = QUrl();
        } else if (d->destination.scheme() != QLatin1String("ftp")) {
            // A whole URL of another scheme would let a screen write local files ("file:") or
            // send them elsewhere.
            ZAVLOG(ERROR, getSessionID()) << "FileUpload: destination refused, only ftp is uploaded to: "
                                          << withoutPassword(given);
            d->destination = QUrl();
        }
        // Applying the attributes again keeps the first manager, so commandFinished is connected
        // once and runs once per reply.
        if (!d->network) {
            d->network = new QNetworkAccessManager(this);
            connect(d->network, &QNetworkAccessManager::finished, this, &FileUpload::commandFinished);
        }
    }
}

void FileUpload::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool FileUpload::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void FileUpload::finishElement(const QString &, ObjectSettings *, const QString &) {}

int FileUpload::getUploadKind() const
{
    return d->kind;
}

QUrl FileUpload::getDestination() const
{
    return d->destination;
}

bool FileUpload::isMultipleSelection() const
{
    return d->multiple;
}

int FileUpload::getFilterFlags() const
{
    return d->filterFlags;
}

QString FileUpload::getNameFilter() const
{
    // All files wins over other flags set with it. An empty result makes selectFilesForUpload
    // leave the dialog's filter alone.
    if (d->filterFlags & AllFilesFilter)
        return QString();
    QStringList patterns;
    for (const FilterEntry &entry : kFilters) {
        if (entry.pattern && (d->filterFlags & entry.flag))
            patterns << QLatin1String(entry.pattern);
    }
    if (patterns.isEmpty())
        return QString();
    return QStringLiteral("Files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

int FileUpload::getSequenceNumber() const
{
    return d->sequenceNumber;
}

QString FileUpload::getUploadRoot() const
{
    return d->uploadRoot;
}

// The upload starts from the dialog's own signals: filesSelected calls uploadFile, and rejected
// raises signalUploadCancel. The returned value only serves the log, so a replacement runner must
// let the dialog emit these signals if anything is to follow.
void FileUpload::selectFilesForUpload()
{
    // The dialog is reused, and its signals are connected only when it is built. Connecting them
    // on each call would upload one selection several times.
    if (!d->dialog) {
        d->dialog = new QFileDialog(this, QString(), QString(), QString());
        connect(d->dialog, &QFileDialog::filesSelected, this, &FileUpload::uploadFile);
        connect(d->dialog, &QFileDialog::rejected, this, &FileUpload::signalUploadCancel);
    }
    d->dialog->setFileMode(d->multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QString filter = getNameFilter();
    if (!filter.isEmpty())
        d->dialog->setNameFilter(filter);
    const int result = dialogRunner() ? dialogRunner()(d->dialog) : d->dialog->exec();
    if (result == QDialog::Rejected)
        ZAVLOG(INFO, getSessionID()) << "The file upload process was cancelled";
}

void FileUpload::uploadFile(QStringList files)
{
    // Covers a destination that was never given as well as one that applyXMLAttributes refused and
    // cleared.
    if (d->destination.path().isEmpty()) {
        ZAVLOG(ERROR, getSessionID()) << "No destination path specified. Cannot upload files.";
        return;
    }
    for (const QString &name : qAsConst(files)) {
        QFile file(name);
        const QFileInfo info(name);
        // One unreadable file fails on its own; the others still go.
        if (!file.open(QIODevice::ReadOnly)) {
            ZAVLOG(ERROR, getSessionID()) << "FileUpload Error: Cannot read " << name << ": " << file.errorString();
            emit signalUploadFailed(info.fileName());
            continue;
        }
        // The whole file is held in memory. FTP uploads of one selection are all queued within
        // this loop, so their bytes are held together.
        const QByteArray data = file.readAll();
        uploadData(data, info.suffix(), info.fileName());
    }
}

// Also called directly by other objects, without the checks of uploadFile. With sequence number 7,
// the path "/in/img$$$" and the suffix "png" become "/in/img007.png", and the next call uses 8.
void FileUpload::uploadData(QByteArray data, QString suffix, QString fileName)
{
    QUrl url = d->destination;
    QString path = url.path();
    if (d->sequenceNumber >= 0) {
        // Matches only a path with a single unbroken run of "$"; "a$b$" stays as it is. The length
        // of the run is a minimum width: 12 in "$$$" gives 012, and 1234 in "$$" is written in
        // full.
        QRegExp run(QStringLiteral("[^\\$]*(\\$+)[^\\$]*"));
        if (run.exactMatch(path)) {
            const QString dollars = run.cap(1);
            const int at = run.pos(1);
            path.replace(at, dollars.size(), QStringLiteral("%1").arg(d->sequenceNumber, dollars.size(), 10,
                                                                       QLatin1Char('0')));
            // Counted up before the transfer, so a failed upload uses up its number too.
            ++d->sequenceNumber;
        }
    }
    // The dot is part of the comparison: "a.png" stays, while "mypng" becomes "mypng.png".
    if (!suffix.isEmpty() && !path.endsWith(QLatin1Char('.') + suffix))
        path += QLatin1Char('.') + suffix;
    url.setPath(path);

    switch (d->kind) {
    case FileCopy:
        // Without a destination the path may by now consist of the extension alone, so an empty
        // string is passed to make uploadToFile refuse.
        uploadToFile(data, d->destination.isEmpty() ? QString() : path, fileName);
        break;
    case NetworkUpload:
        if (d->network)
            uploadToServer(data, url, fileName);
        break;
    default:
        // The service kind transfers nothing.
        break;
    }
}

// Works synchronously: each way out emits exactly one result signal, with the file name it was
// given.
void FileUpload::uploadToFile(const QByteArray &data, const QString &path, const QString &fileName)
{
    if (path.isEmpty()) {
        ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Error: No upload destination given.";
        emit signalUploadFailed(fileName);
        return;
    }
    QString target;
    if (d->uploadRoot.isEmpty()) {
        ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Error: No upload folder (no profile folder), refused "
                                      << path;
        emit signalUploadFailed(fileName);
        return;
    }
    // Absolute paths and ".." never leave the upload folder.
    const QString inner = path;
    if (!HostFileCache::resolveInside(d->uploadRoot, inner, &target, QStringLiteral("upload folder"),
                                      getSessionID())) {
        ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Error: Cannot write " << QDir::toNativeSeparators(path);
        emit signalUploadFailed(fileName);
        return;
    }
    target = QDir::toNativeSeparators(target);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Error: Cannot write " << target;
        emit signalUploadFailed(fileName);
        return;
    }
    // QSaveFile writes to a temporary file and renames it on commit. A short write skips the
    // commit, the temporary file is discarded, and an existing target keeps its old content.
    if (file.write(data) != data.size() || !file.commit()) {
        ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Error: " << file.errorString();
        emit signalUploadFailed(fileName);
        return;
    }
    ZAVLOG(ERROR, getSessionID()) << "FileUpload (File) Success.";
    emit signalUploadFinished(fileName);
}

void FileUpload::uploadToServer(const QByteArray &data, const QUrl &url, const QString &fileName)
{
    initCurlOnce();
    FileUploadPrivate::PendingPut put;
    put.data = data;
    put.url = url;
    put.fileName = fileName;
    // For "/in/img007.png" the folder is "/in"; for "/a.txt" no segment is left and it is "/".
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        segments.removeLast();
    put.folder = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    const int id = d->nextCommandId++;
    // The entry must exist before the thread starts, because the result finds its upload by this
    // id and is dropped without it.
    d->pendingPuts.insert(id, put);

    // The folder first: the put waits for it.
    QUrl folderUrl = url;
    // The account goes to libcurl decoded and through separate options, so the address carries no
    // password.
    folderUrl.setUserInfo(QString());
    // The trailing slash makes libcurl treat the last segment as a folder rather than a file.
    folderUrl.setPath(put.folder.endsWith(QLatin1Char('/')) ? put.folder : put.folder + QLatin1Char('/'));
    const QByteArray folderAddress = folderUrl.toEncoded();
    const QByteArray user = url.userName(QUrl::FullyDecoded).toUtf8();
    const QByteArray password = url.password(QUrl::FullyDecoded).toUtf8();
    const bool anonymous = url.userName().isEmpty();
    QPointer<FileUpload> self(this);
    QThread *thread = QThread::create([self, id, folderAddress, user, password, anonymous]() {
        long code = 0;
        QString text;
        CURL *curl = curl_easy_init();
        if (!curl) {
            code = CURLE_FAILED_INIT;
            text = QStringLiteral("libcurl could not start");
        } else {
            // libcurl may write into this buffer while the handle exists, so it has to live until
            // the cleanup below.
            char errorBuffer[CURL_ERROR_SIZE] = {0};
            curl_easy_setopt(curl, CURLOPT_URL, folderAddress.constData());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_FTP | CURLPROTO_FTPS);
            curl_easy_setopt(curl, CURLOPT_USERNAME, anonymous ? "anonymous" : user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, anonymous ? "" : password.constData());
            // Several files start several threads that may create the same folder at once. With
            // this setting libcurl tries to enter the folder again after a failed creation, so the
            // slower thread can still succeed.
            curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
            // Keeps libcurl from using signals for time-outs, which do not suit a program with
            // several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
            const CURLcode result = curl_easy_perform(curl);
            code = long(result);
            if (result != CURLE_OK)
                text = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
            curl_easy_cleanup(curl);
        }
        if (self) {
            // Queued, so the lambda runs on the GUI thread, where the pending puts are used. The
            // element and the entry are checked again there because either may be gone by then.
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, code, text]() {
                    if (!self)
                        return;
                    auto it = self->d->pendingPuts.find(id);
                    if (it == self->d->pendingPuts.end())
                        return;
                    it->errorCode = code;
                    it->errorText = text;
                    self->slotFtpCommandFinished(id, code != 0);
                },
                Qt::QueuedConnection);
        }
    });
    d->folderThreads << thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Takes the waiting upload out of the map and starts its put. An unknown or already handled id is
// ignored, so no put starts twice.
void FileUpload::slotFtpCommandFinished(int id, bool error)
{
    auto it = d->pendingPuts.find(id);
    if (it == d->pendingPuts.end())
        return;
    const FileUploadPrivate::PendingPut put = *it;
    d->pendingPuts.erase(it);
    d->folderThreads.removeAll(nullptr);

    // An answer that the folder exists is no failure and is not logged. After other errors the put
    // is still tried, and commandFinished reports how the file itself fared.
    if (error && !put.errorText.contains(QLatin1String("exist"))) {
        ZAVLOG(ERROR, getSessionID()) << " Create folder " << put.folder << " for URL (without password) "
                                      << withoutPassword(put.url) << " failed.";
        ZAVLOG(ERROR, getSessionID()) << " Error code: " << QString::number(put.errorCode) << " (" << put.errorText
                                      << ")";
    }
    if (!d->network)
        return;
    ZAVLOG(INFO, getSessionID()) << "Start file upload (URL without password): " << withoutPassword(put.url);
    QNetworkReply *reply = d->network->put(QNetworkRequest(put.url), put.data);
    Q_UNUSED(reply)
}

// The signals carry the last part of the server URL, so the name with number and extension,
// whereas a file copy reports the name it was handed.
void FileUpload::commandFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    const QUrl url = reply->url();
    const QString name = url.fileName();
    if (reply->error() != QNetworkReply::NoError) {
        ZAVLOG(ERROR, getSessionID()) << " File upload for URL (without password) " << withoutPassword(url)
                                      << " failed.";
        // Qt's FTP access may name the whole URL in its error text.
        QString text = reply->errorString();
        const QString password = url.password(QUrl::FullyDecoded);
        // Replacing an empty string would insert the stars between all characters.
        if (!password.isEmpty()) {
            // Whole URLs go first, since they would no longer match once the bare password is
            // replaced. The last replacement covers the percent-encoded spelling, such as "a%20b"
            // for "a b".
            for (const QUrl::ComponentFormattingOptions form : {QUrl::PrettyDecoded, QUrl::FullyEncoded, QUrl::FullyDecoded})
                text.replace(url.toString(form), withoutPassword(url));
            text.replace(password, QStringLiteral("****"));
            text.replace(url.password(QUrl::FullyEncoded), QStringLiteral("****"));
        }
        ZAVLOG(ERROR, getSessionID()) << " Error code: " << QString::number(int(reply->error())) << " (" << text
                                      << ")";
        if (!name.isEmpty())
            emit signalUploadFailed(name);
    } else {
        ZAVLOG(INFO, getSessionID()) << "File upload successful (URL without password): " << withoutPassword(url);
        ZAVLOG(INFO, getSessionID()) << "The name of the uploaded file is : " << name;
        emit signalUploadFinished(name);
    }
    reply->close();
    // The manager leaves the reply to its receiver. Deletion is deferred because the signal that
    // delivered the reply is still running.
    reply->deleteLater();
}

void FileUpload::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
