#pragma once
// The invisible screen element "FileUpload": lets the user pick files on the workstation and
// copies them to a destination the display names - a file path below the workstation's upload
// folder ("<ProfilePath>/UPLOAD"), or a folder on an FTP server. The display wires it with its
// declared signal/slot connections: a button calls selectFilesForUpload(), other objects may hand
// bytes to uploadData(), and the result signals drive other objects. A run of "$" (written "#" by
// the host) in the destination becomes a running number; the source's extension is added.
//
// FTP: the server folder of a file is created first (libcurl, missing folders created), then the
// bytes are put through QNetworkAccessManager. Passwords never reach the log. GUI thread only;
// the folder creation runs in a short-lived thread of its own that the element joins.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QFileDialog;
class QNetworkReply;
class FileUploadPrivate;

class ZAVWIDGETPARSER_EXPORT FileUpload : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    enum UploadKind { NetworkUpload = 0, FileCopy = 1, ServiceUpload = 2 };

    // File-name filter flags of attribute "selectedFilter" (keys are their hexadecimal values).
    enum FilterFlag {
        GifFilter = 0x1,
        PngFilter = 0x2,
        JpgFilter = 0x4,
        JpegFilter = 0x8,
        BmpFilter = 0x10,
        XmlFilter = 0x20,
        PdfFilter = 0x40,
        DocFilter = 0x80,
        XlsFilter = 0x100,
        DocxFilter = 0x200,
        XlsxFilter = 0x400,
        TxtFilter = 0x800,
        AllFilesFilter = 0x1000
    };

    explicit FileUpload(QWidget *parent = nullptr);
    ~FileUpload() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // No return data; true.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    int getUploadKind() const;
    QUrl getDestination() const;
    bool isMultipleSelection() const;
    int getFilterFlags() const;
    // "Files (*.png *.jpg)" for the set flags; empty when none is set or all files are allowed.
    QString getNameFilter() const;
    int getSequenceNumber() const;
    // The folder file copies are confined to; empty without a profile folder.
    QString getUploadRoot() const;

    // Runs the file dialog modally and returns its result. Tests replace it so that no dialog
    // blocks; an empty function restores QFileDialog::exec.
    using DialogRunner = std::function<int(QFileDialog *dialog)>;
    static void setDialogRunner(DialogRunner runner);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalUploadFinished(QString fileName);
    void signalUploadFailed(QString fileName);
    void signalUploadCancel();

public slots:
    void uploadData(QByteArray data, QString suffix, QString fileName);
    void selectFilesForUpload();
    void commandFinished(QNetworkReply *reply);
    void uploadFile(QStringList files);
    void slotFtpCommandFinished(int id, bool error);
    void slotInvertBlinkProperty();

private:
    void uploadToFile(const QByteArray &data, const QString &path, const QString &fileName);
    void uploadToServer(const QByteArray &data, const QUrl &url, const QString &fileName);

    const std::unique_ptr<FileUploadPrivate> d;
};
