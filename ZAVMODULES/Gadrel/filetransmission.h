#pragma once
// Screen element "GADREL:FileTransmission": sends a screen's result files to the host's FTP
// server through its worker. Other elements publish files through the screen's declared
// connections to slotAddToZip (collected for one archive, sent by slotZipAndUpload), slotUpload
// and slotUploadWait (bytes sent at once). While a blocking upload runs the element, and with it
// its enclosing display, is not ready to use.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "filetransmissionworker.h"

#include <QPointer>

class GADREL_EXPORT FileTransmission : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit FileTransmission(QWidget *parent = nullptr);
    ~FileTransmission() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    FileTransmissionWorkerParam param() const;
    FileTransmissionWorker *worker() const;

signals:
    void signalZipFinished();

public slots:
    void slotAddToZip(const QByteArray &content, const QString &fileName);
    void slotZipAndUpload(const QString &zipName);
    void slotZipAndUpload();
    void slotUpload(const QByteArray &content, const QString &remoteName);
    void slotUploadWait(const QByteArray &content, const QString &remoteName, bool wait);
    void slotProcessTask(const QString &deviceId, const QString &task) override;
    void slotStopProcessing(const QString &reason) override;
    void slotAddDummyFile();
    void slotUploadDummy();
    void slotUploadDummyFile();
    void slotSetReadyToUse(bool ready);

private:
    void callWorker(const char *slot, QGenericArgument a1 = QGenericArgument(), QGenericArgument a2 = QGenericArgument(),
                    QGenericArgument a3 = QGenericArgument());

    QString mElementName;
    FileTransmissionWorkerParam mParam;
    QPointer<FileTransmissionWorker> mWorker;
    int mDummyCounter = 1;
};
