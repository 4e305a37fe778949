/*
 * Links a card reader element on the screen to a SmartCardWorker and relays its two signals.
 * applyXMLAttributes gathers the reader name, device ID and separator in mParameters, which
 * finishElement needs to request the worker and start the reading. The reading then goes on by
 * itself, so tasks have no effect here.
 */
#include "smartcardreader.h"

#include "gadrelobjectinterface.h"
#include "smartcardworker.h"
#include "zavxml.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

SmartCardReader::SmartCardReader(QWidget *parent) : AbstractGadrelObject(parent) {}

SmartCardReader::~SmartCardReader()
{
    GadrelObjectInterface::releaseDeviceWorker(mParameters.value(QStringLiteral("deviceID")).toString());
}

void SmartCardReader::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                         const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    QString name;
    ZAVXml::getAttribute(QStringLiteral("deviceName"), attributes, name);
    mParameters.insert(QStringLiteral("deviceName"), name);
    mParameters.insert(QStringLiteral("deviceID"), QStringLiteral("SMARTCARDDEADER-%1").arg(name));
    QString separator;
    // The key is stored only when the attribute is given; without it the worker joins the hex
    // pairs directly, "04A1" instead of "04:A1".
    if (ZAVXml::getAttribute(QStringLiteral("uidSep"), attributes, separator))
        mParameters.insert(QStringLiteral("uidSep"), separator);
}

void SmartCardReader::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mWorker = GadrelObjectInterface::requestDeviceWorker(nodeName, mParameters.value(QStringLiteral("deviceID")).toString(),
                                                         this, mParameters);
    auto *worker = qobject_cast<SmartCardWorker *>(mWorker.data());
    if (!worker)
        return;
    connect(worker, &SmartCardWorker::signalDataAvailable, this, &SmartCardReader::signalDataAvailable,
            Qt::QueuedConnection);
    connect(worker, &SmartCardWorker::signalCardReleased, this, &SmartCardReader::signalCardReleased,
            Qt::QueuedConnection);
    // Posted after both connections are made, so a card already lying on the reader is not
    // reported before this element listens.
    invokeWorker(worker, "readData", Qt::QueuedConnection);
}

void SmartCardReader::cleanupObject()
{
    // Disconnected before the release, so that a worker still running for another element no
    // longer reports to this one.
    if (auto *worker = qobject_cast<SmartCardWorker *>(mWorker.data())) {
        disconnect(worker, &SmartCardWorker::signalDataAvailable, this, &SmartCardReader::signalDataAvailable);
        disconnect(worker, &SmartCardWorker::signalCardReleased, this, &SmartCardReader::signalCardReleased);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParameters.value(QStringLiteral("deviceID")).toString());
}

void SmartCardReader::slotProcessTask(const QString &, const QString &) {}

void SmartCardReader::slotStopProcessing(const QString &)
{
    if (!mWorker)
        return;
    // A stop of a capture (or an error elsewhere on the screen) is not the end of this element:
    // the reader lets its context go and then reads on, so cards are still seen on this screen.
    // A card that stayed on the reader is not reported again.
    invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
    // The order matters: readData returns at once while the poll timer is active, so it must reach
    // the worker after the stop. Across threads both calls are queued and run in the order they
    // were posted.
    invokeWorker(mWorker, "readData", Qt::QueuedConnection);
}

QT_WARNING_POP
