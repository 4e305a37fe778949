/*
 * Runs one instance of the print program: it finds a Java directory, settles the start type,
 * creates the print thread and ties it to the control dialog. A start without usable settings
 * first goes through the configuration dialog if there is a GUI. The control dialog's signals lead
 * back to start and stop, and the end of the thread clears the pointer so that a later start can
 * create a new one. Dialogs can be replaced by hooks, which are shared by all instances together
 * with the system Java directory and guarded by one mutex.
 */
#include "typhor.h"

#include "configdialog.h"
#include "controldialog.h"
#include "logmodule.h"
#include "selectiondialog.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "typhorwindowhooks.h"
#include "zavconfig.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

// Guards both the hooks and the system Java directory. It is not recursive, so code holding it
// must not call currentHooks or another function that locks it.
QMutex &hookMutex()
{
    static QMutex mutex;
    return mutex;
}

Typhor::DialogHooks &hooks()
{
    static Typhor::DialogHooks h;
    return h;
}

QString &systemJavaDirectory()
{
    static QString dir = QStringLiteral("/usr/lib/jvm/default-java");
    return dir;
}

// Returns a copy, so a hook runs after the lock is released and may itself set or read hooks.
Typhor::DialogHooks currentHooks()
{
    QMutexLocker lock(&hookMutex());
    return hooks();
}

// An installed hook replaces the box entirely. A kind other than "critical" or "warning" gets the
// information icon.
void showBox(const QString &kind, const QString &title, const QString &text, QWidget *parent)
{
    const Typhor::DialogHooks h = currentHooks();
    if (h.messageBox) {
        h.messageBox(kind, title, text);
        return;
    }
    const QMessageBox::Icon icon = kind == QLatin1String("critical")  ? QMessageBox::Critical
                                   : kind == QLatin1String("warning") ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    TyphorWindowHooks::runBox(box);
}

// Returns false for an unknown or empty start type and leaves *type unset, so callers must check
// the result before reading it.
bool coreTypeOf(const QString &startType, ThreadPrtJobList::CoreType *type)
{
    if (startType == QLatin1String("Typhor"))
        *type = ThreadPrtJobList::PRTMNG;
    else if (startType == QLatin1String("PRTSESSION"))
        *type = ThreadPrtJobList::PRTSESSION;
    else if (startType == QLatin1String("KRTPRTSVR"))
        *type = ThreadPrtJobList::PRTSVR;
    else
        return false;
    return true;
}

// What the settings of a known start type lack for its connection: the field as the settings
// dialog labels it, with the label's text id; empty when nothing is missing or the start type is
// unknown.
QString missingSettingOf(const QString &startType)
{
    ThreadPrtJobList::CoreType type;
    if (!coreTypeOf(startType, &type))
        return QString();
    const QString id = ThreadPrtJobList::missingConnectionSetting(type);
    if (id.isEmpty())
        return QString();
    const QString label = ConfigDialog::tr(id.toLatin1().constData());
    // tr returns its source text when there is no translation, so an equal label means that only
    // the id can be shown. An id X labelled Name gives: the field "Name" (X); without a
    // translation it gives: the field X.
    if (label == id)
        return QStringLiteral("the field %1").arg(id);
    return QStringLiteral("the field \"%1\" (%2)").arg(label, id);
}

} // namespace

Typhor::Typhor(const QString &instanceKey) : mInstanceKey(instanceKey) {}

Typhor::~Typhor()
{
    // The dialog is created without a parent, so it has to be disposed of here. deleteLater leaves
    // the deletion to the event loop, in case one of its signals is still being handled.
    if (mControlDialog)
        mControlDialog->deleteLater();
    TYPHORLOG(DEBUG) << "Typhor Programm cleanup";
}

void Typhor::setDialogHooks(const DialogHooks &h)
{
    QMutexLocker lock(&hookMutex());
    hooks() = h;
}

Typhor::DialogHooks Typhor::dialogHooks()
{
    return currentHooks();
}

void Typhor::setSystemJavaDirectory(const QString &directory)
{
    QMutexLocker lock(&hookMutex());
    systemJavaDirectory() = directory;
}

// The first hit wins: JRE6 beside the application, then JAVA_HOME, then the system directory. The
// local path only has to exist, the other two must be directories. An empty result means none was
// found, which makes start give up.
QString Typhor::findJavaDirectory()
{
    const QString local = QCoreApplication::applicationDirPath() + QStringLiteral("/JRE6/");
    if (QFileInfo::exists(local)) {
        TYPHORLOG(NOTICE) << "Found local JRE in " << local;
        return local;
    }
    const QString javaHome = qEnvironmentVariable("JAVA_HOME");
    if (!javaHome.isEmpty() && QFileInfo(javaHome).isDir()) {
        TYPHORLOG(NOTICE) << "Using system wide JRE from " << javaHome;
        return javaHome;
    }
    // The lock covers only the copy of the path, so the file check and the logging run without it.
    QString system;
    {
        QMutexLocker lock(&hookMutex());
        system = systemJavaDirectory();
    }
    if (!system.isEmpty() && QFileInfo(system).isDir()) {
        TYPHORLOG(NOTICE) << "Using system wide JRE from " << system;
        return system;
    }
    return QString();
}

QString Typhor::getInstanceKey() const
{
    return mInstanceKey;
}

// False for a plain QCoreApplication and also when no application object exists; callers use it to
// keep widgets out of a console process.
bool Typhor::isGuiApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QVariant Typhor::setting(const QString &key, const QVariant &defaultValue) const
{
    return TyphorCTRL::instanceSetting(key, defaultValue);
}

// Can run more than once on the same object, since the control dialog's start signal is connected
// to it. False means that no print thread was created by this call.
bool Typhor::start()
{
    const QString stars(57, QLatin1Char('*'));
    TYPHORLOG(NOTICE) << stars;
    TYPHORLOG(NOTICE) << "* Starting Typhor Version " << TyphorCTRL::internalVersion() << " using Qt " << qVersion()
                      << " *";
    TYPHORLOG(NOTICE) << stars;

    const QString javaDirectory = findJavaDirectory();
    if (javaDirectory.isEmpty()) {
        showCriticalMessage(tr("KRT2111").arg(QStringLiteral("1.6")), -1);
        return false;
    }
    TYPHORLOG(INFO) << "Java Directory: " << javaDirectory;

    QString startType = setting(QStringLiteral("StartType")).toString();
    // Settings saved without what their start type cannot work without (a print manager without
    // its name) count as none: the user is asked for them again, as at the first start, instead
    // of every start ending with the same error.
    const QString missing = missingSettingOf(startType);
    if (!missing.isEmpty())
        TYPHORLOG(WARNING) << "The settings of start type " << startType << " lack " << missing;
    // Without a GUI nobody can be asked: missing settings are then only logged, and an empty start
    // type is turned down further below by coreTypeOf.
    if ((startType.isEmpty() || !missing.isEmpty()) && isGuiApplication()) {
        showBox(QStringLiteral("information"), tr("PGM2703"), tr("KRT2112"), nullptr);
        const bool running = mPrtThread && mPrtThread->isRunning();
        const QString group = QStringLiteral("Instances/") + mInstanceKey;
        const DialogHooks h = currentHooks();
        int result = 0;
        if (h.configDialog)
            result = h.configDialog(group, running, mWindowIcon);
        else
            result = ConfigDialog::runConfiguration(group, running, mWindowIcon);
        // Sent before the result is checked, so listeners are also told when the dialog was
        // cancelled.
        emit updatePluginInformation();
        if (result == 0) {
            showCriticalMessage(tr("KRT2113"), -1);
            return false;
        }
        // Read again because the configuration may have changed it.
        startType = setting(QStringLiteral("StartType")).toString();
    }
    TYPHORLOG(INFO) << "Start Typhor. Start type is: " << startType;
    // An installed print manager puts copy-to output without a folder of its own where the user
    // finds it: the profile's documents folder of the running version, worked out at each start.
    TyphorCTRL::settleCopyToFolder(mInstanceKey);

    ThreadPrtJobList::CoreType type;
    // Reached with an unknown start type, or with an empty one in a process without a GUI.
    if (!coreTypeOf(startType, &type)) {
        showCriticalMessage(tr("KRT2114").arg(startType), -1);
        return false;
    }
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    mPrtThread = new ThreadPrtJobList(type, javaDirectory, nullptr);
    // showSelectionDialog knows a setting to choose only for the other two core types.
    if (type != ThreadPrtJobList::PRTSVR)
        connect(mPrtThread.data(), &ThreadPrtJobList::signSendErrorTelegram, this, &Typhor::showSelectionDialog);
    // finished is emitted on the print thread while this object lives elsewhere, so removePrtMng
    // runs later, from this object's event loop.
    connect(mPrtThread.data(), &QThread::finished, this, &Typhor::removePrtMng);
    connect(mPrtThread.data(), &ThreadPrtJobList::reportCriticalError, this,
            qOverload<QString, int>(&Typhor::showCriticalMessage));
    // Events and queued slots of the thread object are now handled on the print thread itself.
    // Direct calls such as setState still run on the caller's thread.
    mPrtThread->moveToThread(mPrtThread.data());
    // Comes before the start, so the dialog is already connected when the thread reports its first
    // state.
    showControlDialog();
    mPrtThread->start(QThread::InheritPriority);
    return true;
}

void Typhor::showControlDialog()
{
    if (!isGuiApplication())
        return;
    if (!mControlDialog) {
        mControlDialog = new ControlDialog(mInstanceKey, mPrtThread.data(), nullptr);
        mControlDialog->setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
        if (!mWindowIcon.isNull())
            mControlDialog->setWindowIcon(QIcon(mWindowIcon));
        // Connected only when the dialog is created; repeating this for a reused dialog would run
        // start and stop several times per click.
        connect(mControlDialog.data(), &ControlDialog::start, this, &Typhor::start);
        connect(mControlDialog.data(), &ControlDialog::stop, this, &Typhor::stop);
    } else {
        // The window of an earlier start shows the thread of this one; the old may be gone.
        mControlDialog->setJobList(mPrtThread.data());
    }
    // The window follows the thread of this start.
    connect(mPrtThread.data(), &ThreadPrtJobList::signState, mControlDialog.data(), &ControlDialog::updateState,
            Qt::QueuedConnection);
    mControlDialog->show();
}

ControlDialog *Typhor::getControlDialog() const
{
    return mControlDialog.data();
}

// True means that no print thread is running any more, which includes there being none at the
// outset. False means that it is still initializing, is already being stopped, or did not end in
// time; the caller must then not treat it as gone.
bool Typhor::stopPrintThread(bool immediate)
{
    if (!mPrtThread)
        return true;
    const ThreadPrtJobList::State state = mPrtThread->getCurrentState();
    if (state == ThreadPrtJobList::Initialize || state == ThreadPrtJobList::Stop ||
        state == ThreadPrtJobList::WaitAndStop)
        return false;
    if (!mPrtThread->isRunning())
        return true;
    emit changedState(Shuttingdown);
    // An immediate stop and a StopWaitTime of 0 take the same path. toUInt also gives 0 for text
    // that is not a number, while a missing setting gives 30000 ms.
    const uint wait = immediate ? 0u : setting(QStringLiteral("StopWaitTime"), 30000u).toUInt();
    if (wait != 0) {
        TYPHORLOG(INFO) << "Stopping Typhor: Wait till all print jobs are finished, please wait";
        mPrtThread->setState(ThreadPrtJobList::WaitAndStop, wait);
    } else {
        TYPHORLOG(INFO) << "Stopping Typhor: Stopping without wait time to finish print jobs, please wait";
        mPrtThread->setState(ThreadPrtJobList::Stop, 30000);
    }
    mPrtThread->quit();
    // Blocks the calling thread for up to 5 seconds, a limit separate from the wait time handed to
    // setState. Finished is emitted only if the thread ended within it.
    if (mPrtThread->wait(5000)) {
        emit changedState(Finished);
        return true;
    }
    TYPHORLOG(FATAL) << "PrintThread did not end within timeout 5 sec.";
    return false;
}

// On success the object schedules its own deletion, so callers must not keep using it afterwards.
// On failure it stays and stop can be called again.
bool Typhor::stop()
{
    const bool gui = isGuiApplication();
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!stopPrintThread()) {
        // Qt stacks override cursors, so each exit needs its own restore.
        if (gui)
            QApplication::restoreOverrideCursor();
        return false;
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    // Deferred because callers such as showSelectionDialog are still running in this object when
    // stop returns.
    deleteLater();
    return true;
}

void Typhor::shutdown(ZAVInstanceInterface::ShutdownOptions)
{
    // Skips the wait for print jobs and, unlike stop, leaves the object alive.
    stopPrintThread(true);
}

bool Typhor::pause()
{
    return false;
}

bool Typhor::resume()
{
    return false;
}

ThreadPrtJobList *Typhor::getPrtThread()
{
    return mPrtThread.data();
}

// Exit code 0 only logs and shows the message. Any other code, such as the -1 from start, also
// stops the print thread and asks the application's event loop to end with that code.
void Typhor::showCriticalMessage(QString message, int exitCode)
{
    TYPHORLOG(FATAL) << message;
    if (isGuiApplication())
        showBox(QStringLiteral("critical"), tr("KRT2053"), message, QApplication::activeWindow());
    if (exitCode != 0) {
        stopPrintThread();
        QCoreApplication::exit(exitCode);
    }
}

void Typhor::showCriticalMessage(QString message)
{
    showCriticalMessage(message, 0);
}

void Typhor::setWindowIcon(QPixmap icon)
{
    mWindowIcon = icon;
}

void Typhor::removePrtMng()
{
    if (mPrtThread)
        mPrtThread->deleteLater();
    // Once cleared, stopPrintThread reports success at once.
    mPrtThread = nullptr;
}

// Lets the user pick another value for the connection and reconnects the running thread with it.
// Cancelling, or a core type without a key, ends in a warning and a stop of the instance.
void Typhor::showSelectionDialog(QByteArray data)
{
    if (!isGuiApplication() || !mPrtThread)
        return;
    const ThreadPrtJobList::CoreType type = mPrtThread->getCoreType();
    QString caption;
    QString key;
    // The key names the setting the choice is stored under; for other core types it stays empty,
    // so a selection is not stored.
    if (type == ThreadPrtJobList::PRTMNG) {
        key = QStringLiteral("PRTMNGName");
        caption = tr("KRT2115").arg(tr("PGM2906") + QLatin1Char(' ') + setting(key).toString());
    } else if (type == ThreadPrtJobList::PRTSESSION) {
        key = QStringLiteral("PRTSESSOutq");
        caption = tr("KRT2115").arg(tr("PGM2913") + QLatin1Char(' ') + setting(key).toString());
    }
    const DialogHooks h = currentHooks();
    QString selected;
    if (h.selectionDialog) {
        selected = h.selectionDialog(type, data, caption);
    } else {
        SelectionDialog dialog(int(type), data, caption, mControlDialog.data());
        if (TyphorWindowHooks::runDialog(dialog) == QDialog::Accepted)
            selected = dialog.getSelectedValue();
    }
    if (!selected.isEmpty() && !key.isEmpty()) {
        // Writing takes the full path: instance key A and a print manager give
        // Instances/A/PRTMNGName. The setting is saved before reconnecting, so the next start uses
        // it as well.
        TyphorCTRL::setInstanceSetting(QStringLiteral("Instances/") + mInstanceKey + QLatin1Char('/') + key, selected);
        emit updatePluginInformation();
        mPrtThread->reinitializeConnection(selected);
        return;
    }
    showBox(QStringLiteral("warning"), tr("KRT2053"), tr("KRT2116"), nullptr);
    emit updatePluginInformation();
    // stop sets and restores a cursor of its own; the two pairs nest on Qt's cursor stack.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    stop();
    QApplication::restoreOverrideCursor();
}
