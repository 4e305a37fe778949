/*
 * Passes parsed attributes, characters and element ends on to the object they belong to, with one
 * signal and one slot for each kind. The connections are direct, so an emission returns only after
 * the object's method has run in the emitting thread. The loader's own thread does none of this
 * work and waits in its event loop until the destructor ends it.
 */
#include "incrementalloader.h"

#include "zavcommonobject.h"

IncrementalLoader::IncrementalLoader(QObject *parent) : QThread(parent)
{
    // Connected here rather than in run(): the parser may feed the first incremental element
    // before the new thread has even been scheduled.
    connect(this, &IncrementalLoader::signalApplyXMLAttributes, this, &IncrementalLoader::slotApplyXMLAttributes,
            Qt::DirectConnection);
    connect(this, &IncrementalLoader::signalApplyXMLCharacters, this, &IncrementalLoader::slotApplyXMLCharacters,
            Qt::DirectConnection);
    connect(this, &IncrementalLoader::signalFinishElement, this, &IncrementalLoader::slotFinishElement,
            Qt::DirectConnection);
}

IncrementalLoader::~IncrementalLoader()
{
    // quit only asks the event loop to end; wait then blocks until run has returned, because Qt
    // aborts the program when a running QThread is destroyed.
    quit();
    wait();
}

void IncrementalLoader::slotApplyXMLAttributes(ZAVCommonObject *object, const QString &nodeName,
                                               const QXmlAttributes &attributes, ObjectSettings *settings,
                                               const QString &sessionId)
{
    // An element without a target object is dropped silently, here and in the two slots below.
    if (object)
        object->applyXMLAttributes(nodeName, attributes, settings, sessionId);
}

void IncrementalLoader::slotApplyXMLCharacters(ZAVCommonObject *object, const QString &nodeName,
                                               const QString &characters, ObjectSettings *settings,
                                               const QString &sessionId)
{
    if (object)
        object->applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void IncrementalLoader::slotFinishElement(ZAVCommonObject *object, const QString &nodeName,
                                          ObjectSettings *settings, const QString &sessionId)
{
    if (object)
        object->finishElement(nodeName, settings, sessionId);
}

void IncrementalLoader::run()
{
    // Blocks until quit is called, which keeps the thread alive between elements.
    exec();
}
