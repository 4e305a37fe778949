/*
 * Turns the attributes of an XML element into an FTP target and passes zip and upload requests on
 * to a worker. applyXMLAttributes fills mParam and must run before finishElement, which requests
 * the worker under mParam.deviceID, connects its signals and has its folders prepared. From then
 * on the slots go through callWorker, which sends mParam along with the request, so the worker
 * gets the target as it stands at that moment. Without a worker the requests are dropped silently.
 * cleanupObject has the temporary folder cleared and gives the worker back.
 */
#include "filetransmission.h"

#include "gadrelobjectinterface.h"
#include "gadreltypes.h"
#include "zavclock.h"
#include "zavxml.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kDummyText[] = "Hallo Welt. 42 ist die Antwort.";

} // namespace

FileTransmission::FileTransmission(QWidget *parent) : AbstractGadrelObject(parent) {}

FileTransmission::~FileTransmission()
{
    // The release goes by identifier and not by mWorker, so it does not depend on a worker having
    // been obtained.
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

FileTransmissionWorkerParam FileTransmission::param() const
{
    return mParam;
}

FileTransmissionWorker *FileTransmission::worker() const
{
    // Null until finishElement has obtained a worker of the right type, so callers must check it.
    return mWorker;
}

void FileTransmission::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                          const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.objectName = objectName();
    // An element named upload1 gets "FILETRANSMISSION-upload1". Request and release both use this
    // text, so it must stay the same in between.
    mParam.deviceID = QStringLiteral("FILETRANSMISSION-%1").arg(objectName());

    // Every part of the target ends up in an FTP command line (STOR, USER, PASS, MKD): a line
    // break in one would send a command of its own. A target with such a part is refused whole,
    // so nothing goes to a wrong folder or account; the password itself is never logged.
    QString path;
    QString host;
    QString portText;
    QString user;
    QString password;
    const bool hasHost = ZAVXml::getAttribute(QStringLiteral("host"), attributes, host);
    const bool hasPort = ZAVXml::getAttribute(QStringLiteral("port"), attributes, portText);
    const bool hasUser = ZAVXml::getAttribute(QStringLiteral("user"), attributes, user);
    const bool hasPassword = ZAVXml::getAttribute(QStringLiteral("pw"), attributes, password);
    // An empty path becomes "/" through the slash added below, and finishElement takes "/" to mean
    // that there is no folder to create.
    ZAVXml::getAttribute(QStringLiteral("path"), attributes, path);
    // A folder, as it goes to the server.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    bool refused = false;
    const QList<QPair<const char *, const QString *>> parts{
        {"host", &host}, {"port", &portText}, {"path", &path}, {"user", &user}, {"pw", &password}};
    // The loop does not stop at the first bad part, so the log names each one that has to be
    // corrected. The messages give the name of the part and at most a length, not its value.
    for (const auto &part : parts) {
        if (GadrelInternal::hasControlCharacter(*part.second)) {
            refused = true;
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused %1 with control characters of element %2.")
                          .arg(QLatin1String(part.first), objectName()));
            continue;
        }
        // A path is a line of folder names: each bound as a name, the whole as a command line.
        const bool isPath = part.second == &path;
        // Counted in UTF-8 bytes, which can exceed the number of characters: "ü" is one character
        // but two bytes.
        const int pathBytes = isPath ? path.toUtf8().size() : 0;
        if (!isPath && part.second->size() > GadrelInternal::kMaxRemotePartLength) {
            refused = true;
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused %1 of %2 characters of element %3: at most %4 are allowed.")
                          .arg(QLatin1String(part.first))
                          .arg(part.second->size())
                          .arg(objectName())
                          .arg(GadrelInternal::kMaxRemotePartLength));
        } else if (pathBytes > GadrelInternal::kMaxRemotePathBytes) {
            refused = true;
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused path of %1 bytes of element %2: at most %3 are allowed.")
                          .arg(pathBytes)
                          .arg(objectName())
                          .arg(GadrelInternal::kMaxRemotePathBytes));
        } else if (isPath && GadrelInternal::longestPathSegment(path) > GadrelInternal::kMaxRemotePartLength) {
            refused = true;
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused path with a folder name of %1 characters of element "
                                     "%2: at most %3 are allowed.")
                          .arg(GadrelInternal::longestPathSegment(path))
                          .arg(objectName())
                          .arg(GadrelInternal::kMaxRemotePartLength));
        }
    }
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    // After a refusal the URL keeps only the scheme and "/", with no host, port or account, so no
    // half of a bad target is used.
    if (refused) {
        url.setPath(QStringLiteral("/"));
    } else {
        url.setPath(path);
        if (hasHost)
            url.setHost(host);
        // The port was read as text above for the checks and is read again here as a number. If
        // that fails, setPort is not called and the URL has no explicit port.
        int port = -1;
        if (hasPort && ZAVXml::getAttribute(QStringLiteral("port"), attributes, port))
            url.setPort(port);
        if (hasUser)
            url.setUserName(user);
        if (hasPassword)
            url.setPassword(password);
    }
    mParam.url = url;

    bool createPath = mParam.createPath;
    ZAVXml::getAttribute(QStringLiteral("createPath"), attributes, createPath);
    mParam.createPath = createPath;

    QString zipName;
    // A refused name leaves mParam.zipFileName as it was and does not affect the target. An
    // accepted one has ".png" replaced by ".zip", so "scan.png" is stored as "scan.zip".
    if (ZAVXml::getAttribute(QStringLiteral("zipFileName"), attributes, zipName)) {
        // The archive name ends up in an FTP command line: a line break in it would add commands.
        if (GadrelInternal::hasControlCharacter(zipName))
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused zipFileName with control characters of element %1.")
                          .arg(objectName()));
        else if (zipName.size() > GadrelInternal::kMaxRemotePartLength)
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused zipFileName of %1 characters of element %2: at most %3 "
                                     "are allowed.")
                          .arg(zipName.size())
                          .arg(objectName())
                          .arg(GadrelInternal::kMaxRemotePartLength));
        else
            mParam.zipFileName = zipName.replace(QStringLiteral(".png"), QStringLiteral(".zip"));
    }

    QString popups;
    if (ZAVXml::getAttribute(QStringLiteral("showPopup"), attributes, popups)) {
        const QHash<QString, QString> shown = GetDuravo()->convertToHash(popups);
        int mask = 0;
        const QList<QPair<QString, int>> keys{{QStringLiteral("info"), Duravo::PopupInformation},
                                              {QStringLiteral("question"), Duravo::PopupQuestion},
                                              {QStringLiteral("warning"), Duravo::PopupWarning},
                                              {QStringLiteral("critical"), Duravo::PopupCritical}};
        // A kind that is not mentioned counts as "1" and stays on: if only info is given, with
        // "0", the mask holds question, warning and critical. Without the attribute the popup mask
        // is not touched at all.
        for (const auto &key : keys) {
            if (shown.value(key.first, QStringLiteral("1")) == QLatin1String("1"))
                mask |= key.second;
        }
        setPopupMask(mask);
    }
    mParam.sessionID = getSessionID();
}

void FileTransmission::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    // The cast gives null both when no worker was handed out and when it is of another type; the
    // element then stays without connections and its requests do nothing.
    mWorker = qobject_cast<FileTransmissionWorker *>(
        GadrelObjectInterface::requestDeviceWorker(nodeName, mParam.deviceID, this, QVariantHash()));
    if (!mWorker)
        return;
    // Connected before the first request, so that a signal the worker emits while handling it is
    // not missed.
    connect(mWorker.data(), &FileTransmissionWorker::signalZipFinished, this, &FileTransmission::signalZipFinished);
    connect(mWorker.data(), &DeviceWorker::signalReadyToUse, this, &FileTransmission::slotSetReadyToUse);
    // The path is "/" for an element without a folder and also after a refused target, so neither
    // asks the server to create anything.
    if (mParam.createPath && mParam.url.path() != QLatin1String("/"))
        callWorker("slotCreatePath");
    callWorker("slotCreateTempPath");
}

void FileTransmission::cleanupObject()
{
    if (mWorker) {
        // Requested first, while the element still holds the worker; after the release it may no
        // longer use it.
        callWorker("slotCleanupTempPath");
        // With a null receiver this cuts the signal off from every receiver, not just from this
        // element, and the same goes for signalZipFinished. signalReadyToUse is cut only towards
        // this element.
        disconnect(mWorker.data(), &DeviceWorker::signalMessage, nullptr, nullptr);
        disconnect(mWorker.data(), &FileTransmissionWorker::signalZipFinished, nullptr, nullptr);
        disconnect(mWorker.data(), &DeviceWorker::signalReadyToUse, this, nullptr);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

// Calls a worker slot by its name, so a misspelt name or a wrong argument type shows up only at
// run time. With AutoConnection the call is direct in the worker's own thread and queued from
// another, and queued delivery needs FileTransmissionWorkerParam to be a registered meta type.
void FileTransmission::callWorker(const char *slot, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3)
{
    if (!mWorker)
        return;
    // These two slots take no arguments. The others get mParam in front of their own, so a new
    // worker slot without parameters has to be added to this test.
    if (qstrcmp(slot, "slotCleanupTempPath") == 0 || qstrcmp(slot, "slotStopProcessing") == 0) {
        invokeWorker(mWorker, slot, Qt::AutoConnection);
        return;
    }
    invokeWorker(mWorker, slot, Qt::AutoConnection, Q_ARG(FileTransmissionWorkerParam, mParam), a1, a2, a3);
}

void FileTransmission::slotAddToZip(const QByteArray &content, const QString &fileName)
{
    callWorker("slotAddToZip", Q_ARG(QByteArray, content), Q_ARG(QString, fileName));
}

void FileTransmission::slotZipAndUpload(const QString &zipName)
{
    // An empty name stands for the one configured by zipFileName; the overload without arguments
    // relies on this.
    const QString name = zipName.isEmpty() ? mParam.zipFileName : zipName;
    callWorker("slotZipAndUpload", Q_ARG(QString, name));
}

void FileTransmission::slotZipAndUpload()
{
    slotZipAndUpload(QString());
}

void FileTransmission::slotUpload(const QByteArray &content, const QString &remoteName)
{
    callWorker("slotUpload", Q_ARG(QByteArray, content), Q_ARG(QString, remoteName));
}

void FileTransmission::slotUploadWait(const QByteArray &content, const QString &remoteName, bool wait)
{
    callWorker("slotUploadWait", Q_ARG(QByteArray, content), Q_ARG(QString, remoteName), Q_ARG(bool, wait));
}

void FileTransmission::slotProcessTask(const QString &, const QString &) {}

void FileTransmission::slotStopProcessing(const QString &)
{
    callWorker("slotStopProcessing");
}

void FileTransmission::slotAddDummyFile()
{
    // The time of day goes into the name: at 14:05:09 the file is hallowelt140509.txt. Two calls
    // within the same second give the same name.
    slotAddToZip(QByteArray(kDummyText),
                 QStringLiteral("hallowelt") + ZAVClock::currentDateTime().toString(QStringLiteral("hhmmss"))
                     + QStringLiteral(".txt"));
}

void FileTransmission::slotUploadDummy()
{
    // The counter rises after each request, so repeated calls ask for different archives, such as
    // foo-1.zip and then foo-2.zip. The configured zipFileName is not used here.
    callWorker("slotZipAndUpload", Q_ARG(QString, QStringLiteral("foo-%1.zip").arg(mDummyCounter)));
    ++mDummyCounter;
}

void FileTransmission::slotUploadDummyFile()
{
    slotUpload(QByteArray(kDummyText), QStringLiteral("hallowelt.txt"));
}

void FileTransmission::slotSetReadyToUse(bool ready)
{
    // Passes the worker's state on as the state of this element; finishElement makes the
    // connection and cleanupObject ends it.
    setReadyToUse(this, ready);
}

QT_WARNING_POP
