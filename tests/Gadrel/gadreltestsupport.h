#pragma once
// Fixtures of the device library tests: screens parsed through the object parser with the
// plug-in file GADREL.so loaded from the build's plug-in folder, the plug-in object itself, a
// device element that records what reaches it, workers in the GUI thread and in a thread of
// their own, and message boxes that are recorded instead of shown.

#include "widgettestsupport.h"

#include "abstractgadrelobject.h"
#include "cameraprocessor.h"
#include "deviceworker.h"
#include "gadrelobjectinterface.h"
#include "widgetparserdialogs.h"

#include <QMessageBox>
#include <QPluginLoader>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QPushButton>

namespace GadrelTest {

// The plug-in object of the process, the same one the parser loads for "GADREL:" elements.
inline GadrelObjectInterface *plugin()
{
    QPluginLoader loader(QStringLiteral(GADREL_PLUGIN_DIR "/GADREL.so"));
    return qobject_cast<GadrelObjectInterface *>(loader.instance());
}

// One display built from XML with device elements; the plug-in folder and the instance's log
// folder are global parameters of its settings.
class DeviceScreen : public WidgetTest::Screen
{
public:
    DeviceScreen()
    {
        params.insert(QStringLiteral("ObjectPluginPath"), QStringLiteral(GADREL_PLUGIN_DIR));
        params.insert(QStringLiteral("InstanceLogPath"), logDir.path());
        settings.setGlobalParams(&params);
    }

    // Wraps the elements in a display that declares the prefix.
    bool parseDevices(const QString &elements)
    {
        return parse(QStringLiteral("<SubDisplay xmlns:GADREL=\"urn:gadrel\" Name=\"screen\">%1</SubDisplay>")
                         .arg(elements));
    }

    QTemporaryDir logDir;
    QHash<QString, QVariant> params;
};

// Records every box instead of showing it: "<icon>|<title>|<text>".
class BoxRecorder
{
public:
    BoxRecorder()
    {
        WidgetParserInternal::setBoxRunner([this](QMessageBox &box) {
            boxes << QStringLiteral("%1|%2|%3").arg(int(box.icon())).arg(box.windowTitle(), box.text());
            buttons << int(box.standardButtons());
            defaults << (box.defaultButton() ? int(box.standardButton(box.defaultButton())) : 0);
        });
    }
    ~BoxRecorder() { WidgetParserInternal::setBoxRunner({}); }
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QStringList boxes;
    QList<int> buttons;
    QList<int> defaults;
};

// A device element that records the controller's requests and offers its protected helpers.
class RecordingElement : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit RecordingElement(QWidget *parent = nullptr) : AbstractGadrelObject(parent) {}

    void slotProcessTask(const QString &deviceId, const QString &task) override
    {
        tasks << task + QLatin1Char('=') + deviceId;
        if (onTask)
            onTask(deviceId, task);
    }
    void slotStopProcessing(const QString &reason) override { stops << reason; }

    void log(int level, const QString &module, const QString &file, int line, const QString &text)
    {
        logAndEmit(level, module, file, line, text);
    }
    bool call(QObject *worker, const char *slot, QGenericArgument a0 = QGenericArgument(),
              QGenericArgument a1 = QGenericArgument())
    {
        return invokeWorker(worker, slot, Qt::AutoConnection, a0, a1);
    }

    QStringList tasks;
    QStringList stops;
    std::function<void(const QString &, const QString &)> onTask;
};

// A worker that answers in the thread it lives in: each request names the thread that ran it
// and is answered by one log line and a completion with the same text.
class EchoWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit EchoWorker(bool ownThread)
    {
        if (ownThread)
            runInOwnThread();
    }

public slots:
    void slotEcho(const QString &text)
    {
        ranIn = QThread::currentThread();
        emit signalGadrelLog(3, QStringLiteral("GADREL"), QStringLiteral("C:\\src\\echoworker.cpp"), 12, text);
        emit signalTaskCompleted(text);
    }
    void slotMessageFor(int type, const QString &text)
    {
        emit signalMessage(static_cast<Duravo::PopupMessageType>(type), text);
    }
    void slotFile(const QString &name, const QByteArray &data) { emit signalGadrelLogFile(4, name, data); }

public:
    QThread *ranIn = nullptr;
};

} // namespace GadrelTest
