/*
 * Turns the attributes of a screen element into one StereoDataParam and relays calls between the
 * other elements and a worker looked up by device id. The order matters: applyXMLAttributes fills
 * mParam, then finishElement requests the worker under mParam.deviceID, connects its result
 * signals and sends it the parameters. After that the incoming slots go through forward, which
 * calls the worker's slot by name, and the worker's signals come back through slots that emit the
 * element's own signals. No heights are evaluated here.
 */
#include "stereodata.h"

#include "gadrelobjectinterface.h"
#include "gadreltypes.h"
#include "stereodataworker.h"
#include "zavxml.h"

#include <QMetaObject>

// QXmlAttributes belongs to Qt's deprecated SAX classes, so its warnings are silenced up to the
// matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kSourceFile[] = "stereodata";

} // namespace

StereoData::StereoData(QWidget *parent) : AbstractGadrelObject(parent)
{
    // The types have to be known by name before forward passes them with Q_ARG, since a call into
    // another thread is queued and copies its arguments through the meta-type system.
    GadrelInternal::registerStereoMetaTypes();
}

StereoData::~StereoData()
{
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

void StereoData::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                    const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.sessionID = getSessionID();

    // An absent attribute keeps the field's default; a present one that is no number reads as 0.
    QString text;
    // Returns whether the attribute is present. The shared text is emptied first, so that the
    // value of the attribute read before cannot be taken for this one.
    const auto read = [&attributes, &text](const char *name) {
        text.clear();
        return ZAVXml::getAttribute(QLatin1String(name), attributes, text);
    };
    // Class sizes and counts divide the heights, and a negative minimum height would count points
    // below the table: such values are refused and the field keeps its value.
    const auto readPositive = [&](const char *name, qint32 &field) {
        // Text that is no number is refused too: "10mm" gives 0 from toInt, which fails the test,
        // and the field keeps what it had.
        if (!read(name))
            return;
        const int value = text.toInt();
        if (value <= 0) {
            gadrelLog(ERROR, kSourceFile, __LINE__,
                      QStringLiteral("applyXMLAttributes | Attribute %1 must be greater than 0, not \"%2\"; %3 stays.")
                          .arg(QLatin1String(name), text)
                          .arg(field));
            return;
        }
        field = value;
    };
    // Unlike readPositive this accepts 0, so text that is no number sets the minimum height to 0,
    // while "-5" is refused.
    const auto readMinHeight = [&](const char *name, float &field) {
        if (!read(name))
            return;
        const float value = text.toFloat();
        if (value < 0.0f) {
            gadrelLog(ERROR, kSourceFile, __LINE__,
                      QStringLiteral("applyXMLAttributes | Attribute %1 must not be negative, not \"%2\"; %3 stays.")
                          .arg(QLatin1String(name), text)
                          .arg(double(field)));
            return;
        }
        field = value;
    };

    if (read("rangeInPercent"))
        mParam.rangeInPercent = text.toInt();
    readMinHeight("minHeightCam1", mParam.minHeightCam1);
    readMinHeight("minHeightCam2", mParam.minHeightCam2);
    readMinHeight("minHeightCam3", mParam.minHeightCam3);
    if (read("ySolution"))
        mParam.ySolution = text.toInt();
    if (read("xSolution"))
        mParam.xSolution = text.toInt();
    // Needs both solutions, so it has to stay behind their reads. With xSolution 801 the field
    // runs from -400 to 400 in x.
    mParam.updateField();
    if (read("deltaMax"))
        mParam.deltaMax = text.toInt();
    if (read("minConfirmations"))
        mParam.minConfirmations = text.toInt();
    if (read("deviceID"))
        mParam.deviceID = text;
    readPositive("classSize", mParam.classSize);
    readPositive("classCount", mParam.classCount);
    if (read("histogramLimit"))
        mParam.histogramLimit = text.toFloat();
    if (read("calPlateThickness"))
        mParam.calPlateThickness = text.toFloat();
    if (read("fileName"))
        mParam.fileName = text;
}

void StereoData::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    // mWorker is a QPointer, so it turns null by itself when the worker is deleted, and forward
    // then drops its calls.
    mWorker = GadrelObjectInterface::requestDeviceWorker(mElementName, mParam.deviceID, this, QVariantHash());
    auto *worker = qobject_cast<StereoDataWorker *>(mWorker.data());
    if (!worker)
        return;
    connect(worker, &StereoDataWorker::signalCalculatedValues, this, &StereoData::slotCalculatedValues);
    connect(worker, &StereoDataWorker::signalAddToZip, this, &StereoData::slotAddToZip);
    connect(worker, &StereoDataWorker::signalUpload, this, &StereoData::slotUpload);
    connect(worker, &StereoDataWorker::signalUploadWait, this, &StereoData::slotUploadWait);
    // Sent as the last step because the worker's slotUseCamera1 to slotUseCamera3 take their
    // minimum height from the parameters it holds at that moment.
    forward("slotSetParam", Q_ARG(StereoDataParam, mParam));
}

void StereoData::cleanupObject()
{
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

// Calls the slot directly when the worker lives in the calling thread and queues the call
// otherwise. The slot is found at run time by its name and the type names in Q_ARG, so renaming a
// worker slot or changing its arguments still compiles and shows up as the ERROR line below.
void StereoData::forward(const char *slot, QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
                         QGenericArgument a3, QGenericArgument a4)
{
    if (!mWorker)
        return;
    if (!QMetaObject::invokeMethod(mWorker, slot, Qt::AutoConnection, a0, a1, a2, a3, a4))
        gadrelLog(ERROR, kSourceFile, __LINE__,
                  QStringLiteral("%1 | Could not invoke %1 on %2.")
                      .arg(QLatin1String(slot), QLatin1String(mWorker->metaObject()->className())));
}

void StereoData::slotRenderedDepthMapFound(FloatVector values, QString serial, int angle, int frame)
{
    // The parameters travel with every depth map and replace the worker's copy there.
    forward("slotRenderedDepthMapFound", Q_ARG(FloatVector, values), Q_ARG(QString, serial), Q_ARG(int, angle),
            Q_ARG(int, frame), Q_ARG(StereoDataParam, mParam));
}

void StereoData::slotUpload(QByteArray data, QString)
{
    // The name given by the worker is dropped in favour of the element's; slotAddToZip, in
    // contrast, passes the worker's name on.
    emit signalUpload(data, mParam.fileName);
}

void StereoData::slotUploadWait(QByteArray data, QString, bool wait)
{
    emit signalUploadWait(data, mParam.fileName, wait);
}

void StereoData::slotShowImage(QImage image)
{
    emit signalShowImage(image);
}

void StereoData::slotCalculateValues()
{
    forward("slotCalculateValues");
}

void StereoData::slotCalculatedValues(QVariantHash results)
{
    emit signalCalculatedValues(results);
}

void StereoData::slotAddToZip(QByteArray data, QString fileName)
{
    emit signalAddToZip(data, fileName);
}

void StereoData::slotSetMinHeight(float height)
{
    forward("slotSetMinHeight", Q_ARG(float, height));
}

void StereoData::slotSetWeight(double weight)
{
    forward("slotSetWeight", Q_ARG(double, weight));
}

void StereoData::slotUseCamera1()
{
    forward("slotUseCamera1");
}

void StereoData::slotUseCamera2()
{
    forward("slotUseCamera2");
}

void StereoData::slotUseCamera3()
{
    forward("slotUseCamera3");
}

// Does nothing: a task given to this element has no effect.
void StereoData::slotProcessTask(const QString &, const QString &) {}

void StereoData::slotStopProcessing(const QString &)
{
    forward("slotStopProcessing");
}

QT_WARNING_POP
