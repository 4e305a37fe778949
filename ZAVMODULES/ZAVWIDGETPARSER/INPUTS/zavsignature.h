#pragma once
// The signature pad of host screens ("Signature"): a white picture of the host's size on which the
// user writes with the left mouse button, with a small reset button in its top-left corner. The
// pad also carries the transfer of the picture to the host program "LGPGM2734" and back, as
// service requests on a channel of its own: "SET" stores the picture as PNG, "GET" fetches it.
// It adds no return data to the display.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QLabel>
#include <QPoint>
#include <QPointer>

class COMServiceRequest;
class QPushButton;

class ZAVWIDGETPARSER_EXPORT ZAVSignature : public QLabel, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QLabel)

    // Largest picture side in pixels when the instance settings give none.
    static constexpr int DefaultPixmapBound = 4096;
    // How long a transfer waits for the host's answer.
    static constexpr unsigned long DefaultTimeoutMs = 5000;

    explicit ZAVSignature(QWidget *parent = nullptr);
    ~ZAVSignature() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    void setBrushWidth(int width);
    void setPixmapWidth(int width);
    void setPixmapHeight(int height);
    // Stores 0 or 1 (any other value as 0) and returns what it stored.
    int setOverwrite(int overwrite);
    int brushWidth() const { return mBrushWidth; }
    int pixmapWidth() const { return mPixmapWidth; }
    int pixmapHeight() const { return mPixmapHeight; }
    int overwrite() const { return mOverwrite; }
    const QPixmap &picture() const { return *mPicture; }
    QPushButton *resetButton() const { return mResetButton.data(); }

    // Makes the service-request channel to the host, or keeps it for the same host, port and SSL
    // flag.
    void createServiceRequest(const QString &host, const QString &port, const bool &ssl);
    COMServiceRequest *serviceRequest() const { return mChannel; }
    QString connectionString() const { return mConnectionString; }
    void setTimeout(unsigned long ms) { mTimeoutMs = ms; }

    // Stores the picture at the host; true when the host took it.
    bool sendSignature();
    // Fetches the picture from the host into the pad; true when the host answered with a picture.
    bool receiveSignature();

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void resetPixmap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void createResetButton();
    void closeChannel();
    void drawTo(const QPoint &point, bool line);
    int boundedSide(const QString &name, int value) const;

    QPixmap *mPicture;
    int mBrushWidth = 0;
    int mPixmapWidth = 0;
    int mPixmapHeight = 0;
    int mOverwrite = 0;
    COMServiceRequest *mChannel = nullptr;
    QString mConnectionString;
    unsigned long mTimeoutMs = DefaultTimeoutMs;
    QPointer<QPushButton> mResetButton;
    QPoint mLastPoint;
    int mPixmapBound = DefaultPixmapBound;
};
