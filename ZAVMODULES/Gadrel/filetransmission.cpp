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
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

FileTransmissionWorkerParam FileTransmission::param() const
{
    return mParam;
}

FileTransmissionWorker *FileTransmission::worker() const
{
    return mWorker;
}

void FileTransmission::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                          const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.objectName = objectName();
    mParam.deviceID = QStringLiteral("FILETRANSMISSION-%1").arg(objectName());

    QString path;
    ZAVXml::getAttribute(QStringLiteral("path"), attributes, path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl url;
    url.setPath(path);
    url.setScheme(QStringLiteral("ftp"));
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("host"), attributes, text))
        url.setHost(text);
    int port = -1;
    if (ZAVXml::getAttribute(QStringLiteral("port"), attributes, port))
        url.setPort(port);
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("user"), attributes, text))
        url.setUserName(text);
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("pw"), attributes, text))
        url.setPassword(text);
    mParam.url = url;

    bool createPath = mParam.createPath;
    ZAVXml::getAttribute(QStringLiteral("createPath"), attributes, createPath);
    mParam.createPath = createPath;

    QString zipName;
    if (ZAVXml::getAttribute(QStringLiteral("zipFileName"), attributes, zipName)) {
        // The archive name ends up in an FTP command line: a line break in it would add commands.
        if (GadrelInternal::hasControlCharacter(zipName))
            gadrelLog(ERROR, "filetransmission", __LINE__,
                      QStringLiteral("applyXMLAttributes | Refused zipFileName with control characters of element %1.")
                          .arg(objectName()));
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
    mWorker = qobject_cast<FileTransmissionWorker *>(
        GadrelObjectInterface::requestDeviceWorker(nodeName, mParam.deviceID, this, QVariantHash()));
    if (!mWorker)
        return;
    connect(mWorker.data(), &FileTransmissionWorker::signalZipFinished, this, &FileTransmission::signalZipFinished);
    connect(mWorker.data(), &DeviceWorker::signalReadyToUse, this, &FileTransmission::slotSetReadyToUse);
    if (mParam.createPath && mParam.url.path() != QLatin1String("/"))
        callWorker("slotCreatePath");
    callWorker("slotCreateTempPath");
}

void FileTransmission::cleanupObject()
{
    if (mWorker) {
        callWorker("slotCleanupTempPath");
        disconnect(mWorker.data(), &DeviceWorker::signalMessage, nullptr, nullptr);
        disconnect(mWorker.data(), &FileTransmissionWorker::signalZipFinished, nullptr, nullptr);
        disconnect(mWorker.data(), &DeviceWorker::signalReadyToUse, this, nullptr);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

void FileTransmission::callWorker(const char *slot, QGenericArgument a1, QGenericArgument a2, QGenericArgument a3)
{
    if (!mWorker)
        return;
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
    slotAddToZip(QByteArray(kDummyText),
                 QStringLiteral("hallowelt") + ZAVClock::currentDateTime().toString(QStringLiteral("hhmmss"))
                     + QStringLiteral(".txt"));
}

void FileTransmission::slotUploadDummy()
{
    callWorker("slotZipAndUpload", Q_ARG(QString, QStringLiteral("foo-%1.zip").arg(mDummyCounter)));
    ++mDummyCounter;
}

void FileTransmission::slotUploadDummyFile()
{
    slotUpload(QByteArray(kDummyText), QStringLiteral("hallowelt.txt"));
}

void FileTransmission::slotSetReadyToUse(bool ready)
{
    setReadyToUse(this, ready);
}

QT_WARNING_POP
