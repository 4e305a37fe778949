#pragma once
// Screen element "GADREL:MediaHandler": one video camera. The screen's buttons call its slots for
// live view, recording, playback, frame stepping, a frame-rate measurement and single pictures;
// every request goes with a copy of the parameters to the worker in its own thread, whose images
// come back as the element's signals (emitted in the worker's thread). Video files named by the
// screen are resolved inside the video folder (global parameter "VideoFilePath", else the user's
// videos folder); names that lead out of it are refused.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "mediahandleworker.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>

class GADREL_EXPORT MediaHandler : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit MediaHandler(QWidget *parent = nullptr);
    ~MediaHandler() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    MediaHandleWorkerParam param() const { return mParam; }
    MediaHandleWorker *worker() const { return mWorker; }

signals:
    void signalUpload(QByteArray data, QString fileName);
    void signalAddToZip(QByteArray data, QString fileName);
    void signalSetImageLiveBroadcast(QImage image);
    void signalSetImagePlayback(QImage image);
    void signalSetImageFreeze(QImage image);
    void signalSetImagePicture(QImage image);
    void signalFrameCount(int count);

public slots:
    void slotStartLiveBroadcast();
    void slotStopLiveBroadcast();
    void slotStartRecord();
    void slotStopRecord();
    void slotStartVideoPlayback();
    void slotStopVideoPlayback();
    void slotInitVideoFreeze();
    void slotGoToFrame(int frame);
    void slotRunBenchmark();
    void slotCurrentPosition(int position);
    void slotProcessTask(const QString &deviceId, const QString &task = QStringLiteral("simpletest")) override;
    void slotStopProcessing(const QString &deviceId) override;

private:
    void forward(const char *slot);
    // A box per text at a time: a message repeated while its box is open is only logged.
    void showMessage(Duravo::PopupMessageType type, QString text);
    void connectWorker(bool connectIt);

    MediaHandleWorkerParam mParam;
    QPointer<MediaHandleWorker> mWorker;
    QSet<QString> mOpenBoxes;
};
