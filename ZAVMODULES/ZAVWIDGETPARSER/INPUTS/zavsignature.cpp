/*
 * Keeps a signature as a pixmap in mPicture and shows it in the label. The host's attributes set
 * size and brush and create the blank picture, mouse events draw into it, and sendSignature and
 * receiveSignature exchange it with the host. The label holds its own copy, so a change to
 * mPicture has to be followed by setPixmap to become visible. Before a transfer
 * createServiceRequest must have opened the channel; without one both transfers return false at
 * once.
 */
#include "zavsignature.h"

#include "comservicerequest.h"
#include "comsrvdata.h"
#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavxml.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QXmlAttributes>

namespace {

const QString kSignatureModule = QStringLiteral("Scenor");

// Returns 0 both for a missing attribute and for text that is no number, so callers look at
// present to keep their old value when the attribute was not sent.
int signatureNumber(const QXmlAttributes &attributes, const QString &name, bool *present)
{
    QString text;
    *present = ZAVXml::getAttribute(name, attributes, text);
    return text.toInt();
}

COMSRVData signatureRequest(const QString &function)
{
    COMSRVData request;
    request.createRequest(QStringLiteral("LGPGM2734"), function, QStringLiteral("V01R01M01"), QStringLiteral("ENU"),
                          QString(), QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    return request;
}

} // namespace

ZAVSignature::ZAVSignature(QWidget *parent)
    : QLabel(parent)
    , mPicture(new QPixmap)
{
}

ZAVSignature::~ZAVSignature()
{
    delete mPicture;
    closeChannel();
}

void ZAVSignature::closeChannel()
{
    // The channel object belongs to its own thread: it is closed and joined here instead of being
    // left to an event loop, which would destroy the thread from inside itself.
    if (!mChannel)
        return;
    mChannel->closeChannel(2000, false);
    delete mChannel;
    mChannel = nullptr;
}

// Limits only upwards: with a bound of 4096, 5000 becomes 4096, while 0 and -5 pass unchanged and
// are sorted out by applyXMLAttributes.
int ZAVSignature::boundedSide(const QString &name, int value) const
{
    if (value > mPixmapBound) {
        ZAVLOG(WARNING, kSignatureModule) << "Signature " << objectName() << ": " << name << " " << value
                                          << " is cut to " << mPixmapBound;
        return mPixmapBound;
    }
    return value;
}

// Attributes that are not sent keep their stored values, so the size may arrive in parts: a width
// of 300 alone ends at the zero check, and a later height of 100 then creates a pad of 300 x 100.
void ZAVSignature::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != QLatin1String("Data") && nodeName != getNodeName())
        return;
    // Read before the sizes, because boundedSide cuts them to this bound. A setting of zero or
    // less, or one that is no number, leaves the current bound.
    if (settings && settings->getInstanceConfig()) {
        const int bound = settings->getInstanceConfig()
                              ->valueDefault(QStringLiteral("Limits/Signature/MaxPixels"), DefaultPixmapBound)
                              .toInt();
        if (bound > 0)
            mPixmapBound = bound;
    }
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    bool present = false;
    int number = signatureNumber(attributes, QStringLiteral("brushWidth"), &present);
    if (present)
        setBrushWidth(number);
    number = signatureNumber(attributes, QStringLiteral("pixmapWidth"), &present);
    if (present)
        setPixmapWidth(boundedSide(QStringLiteral("pixmapWidth"), number));
    number = signatureNumber(attributes, QStringLiteral("pixmapHeight"), &present);
    if (present)
        setPixmapHeight(boundedSide(QStringLiteral("pixmapHeight"), number));
    number = signatureNumber(attributes, QStringLiteral("overwrite"), &present);
    if (present)
        setOverwrite(number);
    // Zero is also the initial value, so a side that has not been given yet ends here without a
    // log entry.
    if (mPixmapWidth == 0 || mPixmapHeight == 0)
        return;
    if (mPixmapWidth < 0 || mPixmapHeight < 0) {
        ZAVLOG(WARNING, kSignatureModule) << "Signature " << objectName() << ": no pad for the size "
                                          << mPixmapWidth << " x " << mPixmapHeight;
        return;
    }
    createResetButton();
}

void ZAVSignature::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVSignature::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVSignature::finishElement(const QString &, ObjectSettings *, const QString &) {}

void ZAVSignature::setBrushWidth(int width)
{
    mBrushWidth = width;
}

void ZAVSignature::setPixmapWidth(int width)
{
    mPixmapWidth = width;
}

void ZAVSignature::setPixmapHeight(int height)
{
    mPixmapHeight = height;
}

int ZAVSignature::setOverwrite(int overwrite)
{
    mOverwrite = (overwrite == 0 || overwrite == 1) ? overwrite : 0;
    return mOverwrite;
}

// Makes a new blank picture on every call, so strokes drawn before are lost, but creates the reset
// button only if there is none. applyXMLAttributes calls it only with both sides above zero.
void ZAVSignature::createResetButton()
{
    if (mBrushWidth == 0)
        mBrushWidth = 1;
    *mPicture = QPixmap(mPixmapWidth, mPixmapHeight);
    mPicture->fill(Qt::white);
    setPixmap(*mPicture);
    // Setting the pad up again keeps its one reset button.
    if (mResetButton)
        return;
    auto *button = new QPushButton(this);
    button->setIcon(GetDuravo()->createIcon(QStringLiteral("button_cancel.png"), QString()));
    button->setText(QString());
    connect(button, &QPushButton::pressed, this, &ZAVSignature::resetPixmap);
    button->setContentsMargins(2, 2, 0, 0);
    button->setFixedSize(16, 16);
    // The label owns the button as its child; the QPointer becomes null if the button is
    // destroyed, and the next call then makes a new one.
    mResetButton = button;
}

void ZAVSignature::resetPixmap()
{
    mPicture->fill(Qt::white);
    setPixmap(*mPicture);
}

// Draws a dot, or a line from the last point, and remembers the new point. A press at (10,10) and
// a move to (14,12) give a dot and then a line from (10,10) to (14,12).
void ZAVSignature::drawTo(const QPoint &point, bool line)
{
    // No painter can be opened on a null pixmap, so the mouse has no effect before the pad has a
    // picture.
    if (mPicture->isNull())
        return;
    QPainter painter(mPicture);
    QPen pen;
    pen.setColor(Qt::black);
    pen.setWidth(mBrushWidth);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (line)
        painter.drawLine(mLastPoint, point);
    else
        painter.drawPoint(point);
    // The painter must let go of the picture before the label copies it.
    painter.end();
    mLastPoint = point;
    setPixmap(*mPicture);
}

void ZAVSignature::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        drawTo(event->pos(), false);
}

// A move event reports no single button, so the set of held buttons is tested instead of button().
void ZAVSignature::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        drawTo(event->pos(), true);
}

// --- transfer -----------------------------------------------------------------------------------

void ZAVSignature::createServiceRequest(const QString &host, const QString &port, const bool &ssl)
{
    // The string doubles as the key for reuse: host "h", port "1" and SSL give "HOST=h PORT=1
    // SRVCLDJOB SSL", and an equal string keeps the open channel.
    QString connection = QStringLiteral("HOST=%1 PORT=%2 SRVCLDJOB").arg(host, port);
    if (ssl)
        connection += QStringLiteral(" SSL");
    if (connection == mConnectionString && mChannel)
        return;
    mConnectionString = connection;
    closeChannel();
    mChannel = new COMServiceRequest(COMChannel::COMOptions(COMChannel::ServiceRequest), connection);
    mChannel->start(QThread::InheritPriority);
    mChannel->setDisableProcessEvents(true);
}

// Sends the picture and waits up to mTimeoutMs for the answer. Success needs a transfer without
// error and an answer whose RETCODE is empty after trimming, so a field of blanks counts as
// success.
bool ZAVSignature::sendSignature()
{
    if (!mChannel)
        return false;
    COMSRVData request = signatureRequest(QStringLiteral("SET"));
    QDomElement parm = request.createStruct(request.getRequestElement(), QStringLiteral("PARM"));
    request.appendValue(parm, QStringLiteral("REFERENCE-ID"), 0);
    request.appendValue(parm, QStringLiteral("OVERWRITE"), mOverwrite);
    request.appendValue(parm, QStringLiteral("FILENAME"), QString().left(30));
    request.appendValue(parm, QStringLiteral("OVERWRITE"), QString().left(10));
    request.appendValue(parm, QStringLiteral("FILELENGTH"), 0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    mPicture->save(&buffer, "PNG");
    // Base64 turns the binary PNG into plain text that an XML element can carry, four characters
    // for three bytes.
    request.appendValue(parm, QStringLiteral("BLOB-DATA"), QString::fromLatin1(png.toBase64()));

    COMSRVData answer = mChannel->sendData(request, mTimeoutMs);
    if (answer.testDataState(COMDataContainer::DataError)) {
        if (answer.testDataState(COMDataContainer::DataTimeout))
            ZAVLOG(ERROR, kSignatureModule) << "Unable to send the signature " << 0 << " to KRT: Timeout error.";
        else
            ZAVLOG(ERROR, kSignatureModule) << "Unable to send the signature " << 0
                                            << " to KRT. Error: " << answer.getMessage();
        return false;
    }
    QDomElement result = ZAVXml::getElementByPath(answer.getResponseElement(), QStringLiteral("PARM"));
    const int reference = ZAVXml::getElementValue(result, QVariant::Int, QStringLiteral("REFERENCE-ID")).toInt();
    const QString retCode =
        ZAVXml::getElementValue(result, QVariant::String, QStringLiteral("RETCODE")).toString().trimmed();
    if (!retCode.isEmpty()) {
        ZAVLOG(ERROR, kSignatureModule) << "An error occured while sending the signature " << reference
                                        << ". Ret-Code: " << retCode;
        return false;
    }
    return true;
}

// Runs the same checks as sendSignature and then decodes the picture. mPicture is replaced only
// after all of them have passed, so a failed fetch leaves the pad as it was.
bool ZAVSignature::receiveSignature()
{
    if (!mChannel)
        return false;
    COMSRVData request = signatureRequest(QStringLiteral("GET"));
    QDomElement parm = request.createStruct(request.getRequestElement(), QStringLiteral("PARM"));
    request.appendValue(parm, QStringLiteral("REFERENCE-ID"), 0);

    COMSRVData answer = mChannel->sendData(request, mTimeoutMs);
    if (answer.testDataState(COMDataContainer::DataError)) {
        if (answer.testDataState(COMDataContainer::DataTimeout))
            ZAVLOG(ERROR, kSignatureModule) << "Unable to get the signature " << 0 << "from KRT: Timeout error.";
        else
            ZAVLOG(ERROR, kSignatureModule) << "Unable to get the signature " << 0
                                            << " from KRT. Error: " << answer.getMessage();
        return false;
    }
    QDomElement result = ZAVXml::getElementByPath(answer.getResponseElement(), QStringLiteral("PARM"));
    const int reference = ZAVXml::getElementValue(result, QVariant::Int, QStringLiteral("REFERENCE-ID")).toInt();
    const QString retCode =
        ZAVXml::getElementValue(result, QVariant::String, QStringLiteral("RETCODE")).toString().trimmed();
    const QByteArray blob =
        ZAVXml::getElementValue(result, QVariant::ByteArray, QStringLiteral("BLOB-DATA")).toByteArray();
    if (!retCode.isEmpty()) {
        ZAVLOG(ERROR, kSignatureModule) << "Unable to get the signature " << reference
                                        << " from KRT. Ret-Code: " << retCode;
        return false;
    }
    // Decoding fails at a character outside the Base64 alphabet, so blanks around the text are
    // trimmed first.
    const auto decoded =
        QByteArray::fromBase64Encoding(blob.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    QPixmap fetched;
    if (!decoded || !fetched.loadFromData(*decoded, "PNG")) {
        ZAVLOG(ERROR, kSignatureModule) << "Unable to get the signature " << reference
                                        << " from KRT: the answer holds no PNG picture.";
        return false;
    }
    *mPicture = fetched;
    // The pad now shows the fetched picture in its own size, while mPixmapWidth and mPixmapHeight
    // keep their earlier numbers.
    setPixmap(*mPicture);
    return true;
}
