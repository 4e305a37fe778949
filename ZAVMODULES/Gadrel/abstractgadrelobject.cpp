/*
 * Relays what a device worker reports into the process log, display-line signals, message boxes
 * and diagnostic files. Worker log lines enter through slotGadrelLog and the element's own through
 * gadrelLog; both end in logAndEmit, which writes by the process-wide threshold and emits by who
 * is listening. Failures in invokeWorker and writeFileToLog go the same way, so they reach the log
 * and the listeners too. File writing takes its folder from the object settings, so
 * setObjectSettings has to come before it; the popup mask affects message boxes alone.
 */
#include "abstractgadrelobject.h"

#include "gadreltypes.h"
#include "objectsettings.h"
#include "widgetparserdialogs.h"
#include "zavclock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMetaObject>

namespace {

const char kSourceFile[] = "abstractgadrelobject";

// Compared at each call, exactly and with case, so the answer follows whatever application name is
// set at that moment.
bool isDesigner()
{
    return QCoreApplication::applicationName() == QLatin1String("VOG - Vogmaster");
}

} // namespace

AbstractGadrelObject::AbstractGadrelObject(QWidget *parent) : QWidget(parent)
{
    // Runs in the base constructor, hence before a subclass body can connect or call a worker, and
    // again for each element created.
    GadrelInternal::registerMetaTypes();
}

AbstractGadrelObject::~AbstractGadrelObject() = default;

void AbstractGadrelObject::setObjectSettings(ObjectSettings *settings)
{
    mObjectSettings = settings;
}

ObjectSettings *AbstractGadrelObject::getObjectSettings() const
{
    return mObjectSettings;
}

int AbstractGadrelObject::getPopupMask() const
{
    return mPopupMask;
}

void AbstractGadrelObject::setPopupMask(int mask)
{
    mPopupMask = mask;
}

void AbstractGadrelObject::applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *,
                                              const QString &)
{
}

void AbstractGadrelObject::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

// Gives true with the node and the error list untouched, so an element without data does not count
// as a failure.
bool AbstractGadrelObject::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

QString AbstractGadrelObject::displayLine(int level, const QString &sourceFile, int line, const QString &text)
{
    const char *pattern = nullptr;
    switch (level) {
    case NOTICE: pattern = "%1 | NOTICE | %2 | %3 | %4"; break;
    case FATAL: pattern = "%1 | FATAL  | %2 | %3 | %4"; break;
    case ERROR: pattern = "%1 | ERROR  | %2 | %3 | %4"; break;
    case WARNING: pattern = "%1 | WARNING| %2 | %3 | %4"; break;
    case INFO: pattern = "%1 | INFO   | %2 | %3 | %4"; break;
    case DEBUG: pattern = "%1 | DEBUG  | %2 | %3 | %4"; break;
    default: return QString();
    }
    // The four values go into one arg() call, so a "%1" inside the message text stays as it is;
    // chained calls would replace it.
    return QString::fromLatin1(pattern).arg(ZAVClock::currentDateTime().time().toString(QStringLiteral("hh:mm:ss")),
                                            GadrelInternal::sourceFileName(sourceFile), QString::number(line), text);
}

void AbstractGadrelObject::slotMessage(Duravo::PopupMessageType type, QString text)
{
    // The mask is tested bit by bit: with only PopupWarning and PopupCritical set, a
    // PopupInformation message ends here.
    if (isDesigner() || !(mPopupMask & type))
        return;
    QMessageBox::Icon icon;
    switch (type) {
    case Duravo::PopupInformation: icon = QMessageBox::Information; break;
    case Duravo::PopupQuestion: icon = QMessageBox::Question; break;
    case Duravo::PopupWarning: icon = QMessageBox::Warning; break;
    case Duravo::PopupCritical: icon = QMessageBox::Critical; break;
    // A value that is not exactly one of the four flags, such as two combined, passes the mask but
    // has no icon and opens no box.
    default: return;
    }
    // metaObject() is virtual, so the title names the concrete element class rather than this
    // base.
    const QString title = QStringLiteral("%1: %2").arg(QLatin1String(metaObject()->className()), objectName());
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    WidgetParserInternal::runBox(box);
}

void AbstractGadrelObject::slotGadrelLog(int level, QString module, QString sourceFile, int line, QString text)
{
    logAndEmit(level, module, sourceFile, line, text);
}

// Writing and emitting are decided separately: with the threshold at 2, a line of level 2 is
// written and emitted, one of level 3 only emitted. A level without a case below can still be
// written, but has no signal.
void AbstractGadrelObject::logAndEmit(int level, const QString &module, const QString &sourceFile, int line,
                                      const QString &text)
{
    if (level <= LogModule::mCurrentLevel.load(std::memory_order_relaxed))
        zavGlobalLogInternal(static_cast<LOGLEVEL>(level), module, sourceFile, line, true) << text;

    // Built only for levels that have a signal, and only when someone listens to it.
    switch (level) {
    case NOTICE:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalNoticeMsg)))
            emit signalNoticeMsg(displayLine(level, sourceFile, line, text));
        break;
    case FATAL:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalFatalMsg)))
            emit signalFatalMsg(displayLine(level, sourceFile, line, text));
        break;
    case ERROR:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalErrorMsg)))
            emit signalErrorMsg(displayLine(level, sourceFile, line, text));
        break;
    case WARNING:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalWarningMsg)))
            emit signalWarningMsg(displayLine(level, sourceFile, line, text));
        break;
    case INFO:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalInfoMsg)))
            emit signalInfoMsg(displayLine(level, sourceFile, line, text));
        break;
    case DEBUG:
        if (isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalDebugMsg)))
            emit signalDebugMsg(displayLine(level, sourceFile, line, text));
        break;
    default:
        break;
    }
}

// Mirrors the two conditions of logAndEmit. A level added there needs its case here and in
// displayLine as well, or callers that ask first would drop lines someone listens to.
bool AbstractGadrelObject::isLogWanted(int level) const
{
    if (level <= LogModule::mCurrentLevel.load(std::memory_order_relaxed))
        return true;
    switch (level) {
    case NOTICE: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalNoticeMsg));
    case FATAL: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalFatalMsg));
    case ERROR: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalErrorMsg));
    case WARNING: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalWarningMsg));
    case INFO: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalInfoMsg));
    case DEBUG: return isSignalConnected(QMetaMethod::fromSignal(&AbstractGadrelObject::signalDebugMsg));
    default: return false;
    }
}

void AbstractGadrelObject::gadrelLog(int level, const char *sourceFile, int line, const QString &text)
{
    logAndEmit(level, QStringLiteral("GADREL"), QLatin1String(sourceFile), line, text);
}

void AbstractGadrelObject::writeFileToLog(int level, QString fileName, QByteArray data)
{
    // Only the threshold counts here; unlike log lines, a connected signal does not cause a file
    // to be written.
    if (level > LogModule::mCurrentLevel.load(std::memory_order_relaxed))
        return;
    // The name comes from a worker, which may have taken it from a device or a screen: only a
    // bare name inside the log folder is written.
    if (!GadrelInternal::isBareFileName(fileName)) {
        gadrelLog(WARNING, kSourceFile, __LINE__,
                  QStringLiteral("writeFileToLog | Refused file name \"%1\": only a bare file name is allowed.")
                      .arg(fileName));
        return;
    }
    // Without settings, parameters or an "InstanceLogPath" entry, the path comes out empty and the
    // one check below covers these cases.
    const QHash<QString, QVariant> *params = mObjectSettings ? mObjectSettings->getGlobalParams() : nullptr;
    const QString logPath = params ? params->value(QStringLiteral("InstanceLogPath")).toString() : QString();
    if (logPath.isEmpty()) {
        gadrelLog(WARNING, kSourceFile, __LINE__,
                  QStringLiteral("writeFileToLog | No log folder for File %1.").arg(fileName));
        return;
    }
    // A non-empty logPath implies that params is not null, so it is used here without a further
    // test.
    QString prefix = params->value(QStringLiteral("ConfigPrefix")).toString();
    if (!prefix.isEmpty())
        prefix += QLatin1Char('_');
    // With the prefix "P1" the folder is <log path>/P1_GADREL, without one <log path>/GADREL.
    const QString folder = logPath + QLatin1Char('/') + prefix + QStringLiteral("GADREL");
    if (!QDir().mkpath(folder))
        return;
    // The stamp goes down to the minute: trace.bin written at 14:07 ends in "_1407_trace.bin", and
    // the same name again within that minute replaces the first file. cleanPath folds the double
    // slash left by a log path that ends in one.
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(
        folder + QStringLiteral("/GADREL_") + ZAVClock::currentDateTime().toString(QStringLiteral("yyMMdd_hhmm"))
        + QLatin1Char('_') + fileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        gadrelLog(WARNING, kSourceFile, __LINE__, QStringLiteral("writeFileToLog | Could not write File %1.").arg(path));
        return;
    }
    file.write(data);
    file.close();
}

void AbstractGadrelObject::slotTaskCompleted(const QString &deviceId)
{
    emit signalTaskCompleted(deviceId);
}

bool AbstractGadrelObject::invokeWorker(QObject *worker, const char *slot, Qt::ConnectionType type,
                                        QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
                                        QGenericArgument a3)
{
    // The slot is given by its bare name, without SLOT() or parentheses, and must be known to Qt's
    // meta-object system with matching argument types. For a queued call true means only that it
    // was posted: the slot runs later in the worker's thread, and its argument types must be
    // registered meta-types.
    if (worker && QMetaObject::invokeMethod(worker, slot, type, a0, a1, a2, a3))
        return true;
    // A null worker ends here too, so the class name is read only when there is an object to ask.
    gadrelLog(ERROR, kSourceFile, __LINE__,
              QStringLiteral("invokeWorker | Could not call %1 on %2.")
                  .arg(QLatin1String(slot),
                       worker ? QLatin1String(worker->metaObject()->className()) : QLatin1String("no worker")));
    return false;
}
