#pragma once
// Base of every device element: a widget of a host screen that stands for one device, draws
// nothing and borrows its device's worker from the plug-in. It gives each element
// - the task protocol of the capture sequence controller (slotProcessTask, slotStopProcessing,
//   slotTaskCompleted and signalTaskCompleted);
// - message boxes for its worker's messages, filtered by the popup mask and never shown in the
//   screen designer ("VOG - Vogmaster"); the boxes go through the widgets' replaceable runner;
// - the relay of log lines, the worker's and its own: written to the process log when the level
//   passes, and always emitted as a display line on the signal of the line's level;
// - the writing of a worker's diagnostic files into the module's log folder.

#include "gadrel_export.h"

#include "duravo.h"
#include "zavobject.h"

#include <QByteArray>
#include <QGenericArgument>
#include <QString>
#include <QWidget>

class ObjectSettings;

class GADREL_EXPORT AbstractGadrelObject : public QWidget, public ZAVObject
{
    Q_OBJECT

public:
    enum { AllPopupTypes = Duravo::PopupInformation | Duravo::PopupQuestion | Duravo::PopupWarning
                           | Duravo::PopupCritical };

    explicit AbstractGadrelObject(QWidget *parent = nullptr);
    ~AbstractGadrelObject() override;

    // Not owned; the screen's parser keeps them. The creator sets them right after construction.
    void setObjectSettings(ObjectSettings *settings);
    ObjectSettings *getObjectSettings() const;

    // Flags of Duravo::PopupMessageType for which slotMessage opens a box; all four at first.
    int getPopupMask() const;
    void setPopupMask(int mask);

    // Device elements read their own attributes and return no data to the host.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;

    // The display line of a log line: "hh:mm:ss | <level tag>| <file> | <line> | <text>"; an
    // empty text for levels outside -1 to 4.
    static QString displayLine(int level, const QString &sourceFile, int line, const QString &text);

signals:
    void signalNoticeMsg(QString line);
    void signalFatalMsg(QString line);
    void signalErrorMsg(QString line);
    void signalWarningMsg(QString line);
    void signalInfoMsg(QString line);
    void signalDebugMsg(QString line);
    void signalTaskCompleted(QString text);

public slots:
    void slotMessage(Duravo::PopupMessageType type, QString text);
    void slotGadrelLog(int level, QString module, QString sourceFile, int line, QString text);
    void writeFileToLog(int level, QString fileName, QByteArray data);

    // A request of the sequence controller; an element acts only on its own device identifier.
    virtual void slotProcessTask(const QString &deviceId, const QString &task) = 0;
    virtual void slotStopProcessing(const QString &deviceId) = 0;
    // Re-emits the text as signalTaskCompleted.
    virtual void slotTaskCompleted(const QString &deviceId);

protected:
    // The log rule for the element's own lines: written when the level passes, always emitted.
    void logAndEmit(int level, const QString &module, const QString &sourceFile, int line, const QString &text);
    // logAndEmit with the module "GADREL".
    void gadrelLog(int level, const char *sourceFile, int line, const QString &text);
    // Whether a line of this level would be written or emitted; frequent lines test it before
    // their text is formatted.
    bool isLogWanted(int level) const;

    // Calls a worker's slot by name; a call that cannot be made is logged at ERROR naming the
    // slot and the worker's class, and gives false.
    bool invokeWorker(QObject *worker, const char *slot, Qt::ConnectionType type,
                      QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
                      QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());

private:
    ObjectSettings *mObjectSettings = nullptr;
    int mPopupMask = AllPopupTypes;
};
