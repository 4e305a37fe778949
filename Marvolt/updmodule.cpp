/*
 * Runs one update session in a modal dialog: it starts a separate update process, reaches it over
 * an IPC channel named after this process, and sends it one order at a time. initUpdateProcess
 * comes first; execOrders then walks the orders through a check phase, and slotStartRenovel walks
 * the chosen ones through an update phase. Both phases share mIteration, mNextIndex and mToDo and
 * differ in the slots tied to signalOrderFinished and signalEndOfList, so a phase change drops the
 * old connections first. incomingOrder copies each final reply into mToDo and emits
 * signalOrderFinished, which brings on the next step.
 */
#include "updmodule.h"

#include "comipcchannel.h"
#include "logmodule.h"
#include "marvolt.h"
#include "updguiinterface.h"
#include "updorder.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace {

const QString kUpdModuleTag = QStringLiteral("MARVOLT");

// Holds the path set by setUpdateProgram for the whole process; empty means that the default
// applies.
QString &updateProgramSetting()
{
    static QString path;
    return path;
}

// Lets the event loop run for ms without spinning.
void pauseWithEvents(int ms)
{
    // User input is held back while the loop runs, so no click can start a step in the middle of a
    // pause; timers and process signals still get through.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// The process id keeps the server names of two running programs apart: process 4321 uses
// "Renovel_4321".
UPDModule::UPDModule(UPDGuiInterface *gui, ModulConfigs flags)
    : UpdateDialog(gui)
    , mServerName(QStringLiteral("Renovel_") + QString::number(QCoreApplication::applicationPid()))
    , mConfig(flags)
{
    if (mGui)
        connect(ui->pbtnUpdate, &QPushButton::clicked, mGui, &UPDGuiInterface::slotBtnOkClicked);
    // Queued, while the display's own slot runs directly: the display has handled the click before
    // slotStartRenovel asks it for the selection. The cancel button relies on the same order.
    connect(ui->pbtnUpdate, &QPushButton::clicked, this, &UPDModule::slotStartRenovel, Qt::QueuedConnection);
    if (mGui)
        connect(ui->pbtnCancel, &QPushButton::clicked, mGui, &UPDGuiInterface::slotBtnCancelClicked);
    connect(ui->pbtnCancel, &QPushButton::clicked, this, &UPDModule::slotClickCancelButton, Qt::QueuedConnection);
    if (mGui)
        connect(mGui, &UPDGuiInterface::signalWidgetUpdated, this, &UPDModule::slotScrollAreaWidget);
}

// Cuts the channel's signals before closing it, so that nothing it emits while closing reaches a
// half-destroyed object.
UPDModule::~UPDModule()
{
    endProcess();
    if (mChannel) {
        disconnect(mChannel, nullptr, this, nullptr);
        mChannel->closeChannel(1000);
        delete mChannel;
        mChannel = nullptr;
    }
}

QString UPDModule::updateProgram()
{
    if (!updateProgramSetting().isEmpty())
        return updateProgramSetting();
    return Marvolt::getProgramFolder() + QStringLiteral("/Renovel");
}

// Takes effect at the next start of an update process; an empty path brings back the default in
// the program folder.
void UPDModule::setUpdateProgram(const QString &path)
{
    updateProgramSetting() = path;
}

// Ends the process politely first and by force after 3 seconds, so it can block for about 6
// seconds. Does nothing without a process, so repeated calls are harmless.
void UPDModule::endProcess()
{
    if (!mUpdateProcess)
        return;
    QProcess *process = mUpdateProcess;
    mUpdateProcess = nullptr;
    // Must precede terminate(): otherwise the finished handler would take this wanted end for an
    // unexpected one and mark the current order as failed.
    disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process->deleteLater();
}

void UPDModule::endRun()
{
    // Set before done(), because closeEvent, the finished handler and execOrders all read this
    // flag to learn whether the run is over.
    mCloseAllowed = true;
    done(0);
}

// Returns true once the process has answered a keepalive order. On failure the process is ended
// and the dialog closed before false is returned.
bool UPDModule::initUpdateProcess(QStringList arguments)
{
    show();
    mUpdateProcess = new QProcess(this);
    arguments << QStringLiteral("-UPDMODULE=") + mServerName
              << QStringLiteral("-logLevel=%1").arg(LogModule::getCurrentLevel())
              << QStringLiteral("-maxFileAge=%1").arg(LogModule::getCurrentMaxFileAge());
    ZAVLOG(DEBUG, kUpdModuleTag) << "Start update process with parameters: "
                                 << QStringLiteral("(") + arguments.join(QStringLiteral(", ")) + QStringLiteral(")");

    {
        // Wait for the process to run, at most 5 seconds, with the event loop going.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // Connected before start(), so that neither a quick start nor a quick error is missed.
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(mUpdateProcess, &QProcess::started, &loop, &QEventLoop::quit);
        connect(mUpdateProcess, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        mUpdateProcess->start(updateProgram(), arguments, QIODevice::ReadWrite);
        QCoreApplication::processEvents();
        // A quit() that comes before exec() has no effect, so the loop is entered only while the
        // process is still starting. Otherwise a process that started at once would cost the full
        // 5 seconds.
        if (mUpdateProcess->state() == QProcess::Starting) {
            timer.start(5000);
            loop.exec();
        }
    }
    // A start error and the timeout both end up here, since neither leaves the process in the
    // Running state.
    if (mUpdateProcess->state() != QProcess::Running) {
        endProcess();
        ZAVLOG(ERROR, kUpdModuleTag) << "Could not start Renovel, no Update is possible.";
        // Without this closeEvent would refuse the close() that follows.
        mCloseAllowed = true;
        close();
        return false;
    }
    // An update process that dies while orders run would leave the dialog waiting for a reply
    // forever, with its close button refused: the run ends with the current order failed.
    connect(mUpdateProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus) {
                // A run that has already ended, or a dialog no longer shown, has nothing left to
                // fail.
                if (mCloseAllowed || !isVisible())
                    return;
                ZAVLOG(ERROR, kUpdModuleTag) << "The update process ended unexpectedly with " << exitCode;
                // Null as long as no order has been taken from the list.
                if (mToDo) {
                    mToDo->state = 9;
                    if (mGui) {
                        mGui->showOrderState(mToDo);
                        mGui->unhighlightOrder(mToDo);
                    }
                }
                endRun();
            });
    pauseWithEvents(500);

    mChannel = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient),
                                 QStringLiteral("SERVERNAME=") + mServerName
                                     + QStringLiteral("#SEP#DisableProcessEvents"));
    connect(mChannel, &COMIPCChannel::signalReceiveData, this, &UPDModule::incomingOrder);
    connect(mChannel, &COMIPCChannel::signalInfo, this, &UPDModule::slotComInfo);
    mChannel->start(QThread::InheritPriority);
    mChannel->setDisableProcessEvents(false);

    QString lastError;
    // Up to six tries with a pause of 500 ms between them, five pauses in all; the last failure
    // goes straight on to the clean-up.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        COMData message(false);
        {
            UPDOrder keepAlive;
            keepAlive.type = 18;
            UPDOrder::toCOMData(message, keepAlive);
        }
        ZAVLOG(DEBUG, kUpdModuleTag) << "Initiate IPC with update process by sending a keepalive update order.";
        const COMData answer = mChannel->sendData(message, 2000, QEventLoop::ExcludeUserInputEvents);
        // Only the error bit counts here; the content of the answer is not looked at.
        if (!(answer.getDataStates() & COMDataContainer::DataError)) {
            // From here on the dialog refuses to close until the run ends.
            mCloseAllowed = false;
            return true;
        }
        lastError = answer.getMessage();
        if (attempt < 6)
            pauseWithEvents(500);
    }
    // The channel object stays in mChannel; the destructor closes and deletes it.
    endProcess();
    ZAVLOG(ERROR, kUpdModuleTag) << "Could not communicate with Renovel, no Update is possible. Error: " << lastError;
    mCloseAllowed = true;
    close();
    return false;
}

// Blocks in exec() until the dialog is done, then ends the process. The orders stay the caller's
// objects: replies are written into them through the pointers.
void UPDModule::execOrders(QList<UPDOrder *> orders)
{
    if (mUpdateProcess && mUpdateProcess->state() != QProcess::Running)
        return;
    mOrders = orders;
    // May shorten mOrders to the orders with an enabled row, so mIteration is copied only
    // afterwards.
    if (mGui)
        ui->scrollAreaUpdates->setWidget(mGui->createUpdateWidget(mOrders, this));
    mIteration = mOrders;
    mNextIndex = 0;
    disconnect(this, &UPDModule::signalEndOfList, nullptr, nullptr);
    // Queued, because an empty list emits signalEndOfList before exec() has started; the slot then
    // runs inside the dialog's event loop.
    connect(this, &UPDModule::signalEndOfList, this, &UPDModule::slotCheckAllUpdatesFinished, Qt::QueuedConnection);
    slotCheckUpdateFinished();
    // A run that ended during the first send has set mCloseAllowed and hidden the dialog; exec()
    // would show it again with nothing left to do.
    if (!mCloseAllowed || isVisible())
        exec();
    ZAVLOG(DEBUG, kUpdModuleTag) << "Cleanup mUpdateProcess object";
    endProcess();
}

// Hands out the orders of mIteration in turn. With two orders the calls give index 0, index 1,
// then null, and null again until mNextIndex is reset.
UPDOrder *UPDModule::nextOrder()
{
    if (mNextIndex >= mIteration.size())
        return nullptr;
    return mIteration.at(mNextIndex++);
}

// Sends mToDo and does not evaluate a reply here; that is the work of incomingOrder.
void UPDModule::slotProcessUpdates()
{
    // tryLock does not wait: a call that comes in while another send is going on ends the run with
    // a message instead of blocking the GUI thread.
    if (!mSendMutex.tryLock()) {
        Marvolt::showMessage(QMessageBox::Information, QApplication::activeWindow(),
                             ZAVTranslator::getInstance()->translate(QStringLiteral("Zavira Vodev Everer")),
                             QStringLiteral("<b>Update failed. Another Update is already active.</b>"),
                             QMessageBox::Ok);
        endRun();
        return;
    }
    if (!mToDo || !mChannel) {
        mSendMutex.unlock();
        return;
    }
    ZAVLOG(DEBUG, kUpdModuleTag) << "UPDModule::slotProcessUpdates() mToDo:" << mToDo->type << " / Update: "
                                 << mToDo->program;
    // The prefix marks a translation id: "#TR#PGM2773" is looked up as "PGM2773", and the text
    // found replaces the name in the order itself.
    if (mToDo->name.startsWith(QLatin1String("#TR#"))) {
        QString id = mToDo->name;
        id.remove(QStringLiteral("#TR#"));
        mToDo->name = ZAVTranslator::getInstance()->translate(id);
    }
    COMData message(false);
    UPDOrder::toCOMData(message, *mToDo);
    // Marked before sending, so that a fast reply finds the mark already set and can remove it.
    if (mGui)
        mGui->highlightOrder(mToDo);
    mChannel->sendData(message);
    mSendMutex.unlock();
}

// Type 14 finishes the running order, type 15 only updates its row. A channel error fails the
// running order with state 9 and lets the list go on.
void UPDModule::incomingOrder(COMDataContainer::DataStates states, COMData data)
{
    if (states & COMDataContainer::DataError) {
        ZAVLOG(ERROR, kUpdModuleTag) << "Channel error" << data.getMessage();
        // Before the first send there is no order to fail.
        if (!mToDo)
            return;
        mToDo->state = 9;
        if (mGui)
            mGui->unhighlightOrder(mToDo);
        emit signalOrderFinished();
        return;
    }
    // Incomplete data is ignored; only a complete message is decoded.
    if (!(states & COMDataContainer::DataComplete))
        return;
    UPDOrder reply;
    UPDOrder::fromCOMData(data, reply);
    if (reply.type == 14) {
        ZAVLOG(DEBUG, kUpdModuleTag) << "UPDModule: received update reply with state " << reply.state;
        if (!mToDo) {
            ZAVLOG(WARNING, kUpdModuleTag) << "UPDModule: reply without a running order ignored";
            return;
        }
        // The reply's row is the running order's; the display looks rows up by order id.
        if (mGui) {
            mGui->showOrderState(&reply);
            mGui->unhighlightOrder(&reply);
        }
        *mToDo = reply;
        // The reply must be in the order before this signal: in the update phase the slot runs
        // directly and has already moved mToDo to the next order when emit returns.
        emit signalOrderFinished();
    } else if (reply.type == 15) {
        if (mGui)
            mGui->showOrderState(&reply);
    }
}

// Finishes the running order from a given one, as a type 14 reply does. The order is copied, so it
// need not outlive the call.
void UPDModule::finishedUpdateOrder(UPDOrder *order)
{
    if (!order || !mToDo)
        return;
    if (mGui)
        mGui->unhighlightOrder(order);
    *mToDo = *order;
    emit signalOrderFinished();
}

void UPDModule::stopUpdates()
{
    // Comes first, so that the end of the process cannot mark the order as failed (9) before it is
    // marked as stopped (10).
    endProcess();
    if (mToDo) {
        mToDo->state = 10;
        if (mGui) {
            mGui->showOrderState(mToDo);
            mGui->unhighlightOrder(mToDo);
        }
        emit signalOrderFinished();
    }
}

void UPDModule::performProgress(UPDOrder *order)
{
    if (order && mGui)
        mGui->showOrderState(order);
}

// Step of the update phase, run directly from signalOrderFinished. mToDo keeps pointing to the
// last order after the list has ended.
void UPDModule::slotUpdateOrderFinished()
{
    if (UPDOrder *next = nextOrder()) {
        mToDo = next;
        slotProcessUpdates();
    } else {
        emit signalEndOfList();
    }
}

// Turns the user's choices into the update list: choice 1 becomes type 12, choice 2 type 13, and
// others are left out. Choices 1, 0, 2 for three orders give a list of the first and the third. An
// empty list ends the run.
void UPDModule::slotStartRenovel()
{
    ui->pbtnUpdate->setEnabled(false);
    ui->pbtnCancel->setEnabled(false);
    const QHash<int, QPair<int, QString>> selection = mGui ? mGui->getSelection() : QHash<int, QPair<int, QString>>();
    QList<UPDOrder *> run;
    for (UPDOrder *order : qAsConst(mOrders)) {
        // In automatic mode an order that is not forced is left out, whatever its choice.
        if ((mConfig & Automatic) && !order->force)
            continue;
        // An order the selection does not contain counts as choice 0.
        const int choice = selection.value(order->orderId, qMakePair(0, QString())).first;
        if (choice == 1) {
            order->type = 12;
            run << order;
        } else if (choice == 2) {
            order->type = 13;
            run << order;
        }
    }
    if (run.isEmpty()) {
        endRun();
        return;
    }
    // Narrowed to the orders that run, so that slotRenovelFinished asks only these whether a
    // restart is needed.
    mOrders = run;
    mIteration = mOrders;
    mNextIndex = 0;
    // Removes the slots of the check phase; otherwise the end of the updates would also call
    // slotCheckAllUpdatesFinished, which could enable the buttons again or start another run.
    disconnect(this, &UPDModule::signalEndOfList, nullptr, nullptr);
    disconnect(this, &UPDModule::signalOrderFinished, nullptr, nullptr);
    connect(this, &UPDModule::signalEndOfList, this, &UPDModule::slotRenovelFinished, Qt::DirectConnection);
    connect(this, &UPDModule::signalOrderFinished, this, &UPDModule::slotUpdateOrderFinished, Qt::DirectConnection);
    mToDo = nextOrder();
    slotProcessUpdates();
}

void UPDModule::slotCheckAllUpdatesFinished()
{
    if (mConfig & Automatic) {
        // Only mandatory updates run by themselves; any of them carries the run on.
        bool anyMandatory = false;
        for (const UPDOrder *order : qAsConst(mOrders)) {
            // A forced order for which no new version is known does not start the run.
            if (!order->newVersion.isEmpty() && order->force)
                anyMandatory = true;
        }
        if (anyMandatory)
            slotStartRenovel();
        else
            endRun();
        return;
    }
    ui->pbtnUpdate->setEnabled(true);
    ui->pbtnCancel->setEnabled(true);
}

void UPDModule::slotRenovelFinished()
{
    // Once set, the flag stays set; a single order that asks for it is enough.
    for (const UPDOrder *order : qAsConst(mOrders))
        mRestartRequired = mRestartRequired || order->reservedFlag;
    mCloseAllowed = true;
    if (mConfig & Automatic) {
        done(0);
        return;
    }
    // Drops the display's slot as well as slotStartRenovel, so that the button now only closes the
    // dialog.
    disconnect(ui->pbtnUpdate, nullptr, nullptr, nullptr);
    ui->pbtnUpdate->setText(ZAVTranslator::getInstance()->translate(QStringLiteral("PGM2773")));
    ui->pbtnUpdate->setEnabled(true);
    connect(ui->pbtnUpdate, &QPushButton::clicked, this, &QDialog::reject);
}

// Ends the run only if each choice is 0 or 3. With choices 0 and 3 the dialog closes; with 0 and 1
// the update starts as if the other button had been pressed.
void UPDModule::slotClickCancelButton()
{
    const QHash<int, QPair<int, QString>> selection = mGui ? mGui->getSelection() : QHash<int, QPair<int, QString>>();
    for (const auto &choice : selection) {
        if (choice.first != 0 && choice.first != 3) {
            slotStartRenovel();
            return;
        }
    }
    endRun();
}

void UPDModule::slotScrollAreaWidget(QWidget *row)
{
    // x() and y() count from the row's parent, so they fit the scroll area only for a row lying
    // directly in its content widget.
    if (row)
        ui->scrollAreaUpdates->ensureVisible(row->x(), row->y(), 0, 0);
}

// Second half of a full check: sends the same order again, now as type 10, without moving on in
// the list.
void UPDModule::slotCheckDowngradeFinished()
{
    disconnect(this, &UPDModule::signalOrderFinished, nullptr, nullptr);
    connect(this, &UPDModule::signalOrderFinished, this, &UPDModule::slotCheckUpdateFinished, Qt::QueuedConnection);
    // Has to be set anew, as the reply to the first half overwrote the whole order, its type
    // included.
    if (mToDo)
        mToDo->type = 10;
    slotProcessUpdates();
}

// Takes the next order of the check phase. With UpdateCheckOnly each order is sent once as type
// 10, else as 11 and then 10, so two orders give 11, 10, 11, 10.
void UPDModule::slotCheckUpdateFinished()
{
    // Each step connects its own follower; without this the connections would pile up and one
    // reply would trigger several steps.
    disconnect(this, &UPDModule::signalOrderFinished, nullptr, nullptr);
    if (UPDOrder *next = nextOrder()) {
        mToDo = next;
        if (mConfig & UpdateCheckOnly) {
            mToDo->type = 10;
            connect(this, &UPDModule::signalOrderFinished, this, &UPDModule::slotCheckUpdateFinished,
                    Qt::QueuedConnection);
        } else {
            mToDo->type = 11;
            connect(this, &UPDModule::signalOrderFinished, this, &UPDModule::slotCheckDowngradeFinished,
                    Qt::QueuedConnection);
        }
        slotProcessUpdates();
    } else {
        emit signalEndOfList();
    }
}

void UPDModule::slotComInfo(COMDataContainer::InfoState state, QString text)
{
    // Relies on the order of the enum: values up to InfoError are logged as errors.
    if (state <= COMDataContainer::InfoError)
        ZAVLOG(ERROR, kUpdModuleTag) << "UPDModule: Received communication error message: " << text;
    else
        ZAVLOG(DEBUG, kUpdModuleTag) << "UPDModule: Received communication info message: " << text;
}

void UPDModule::closeEvent(QCloseEvent *event)
{
    if (mCloseAllowed)
        event->accept();
    else
        event->ignore();
}

// Does not pass keys on to QDialog, where Escape would reject the dialog in the middle of a run
// and Enter would press the default button.
void UPDModule::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

int UPDModule::cleanupUpdateFiles(const QString &folder)
{
    int removed = 0;
    // Without the Hidden flag, hidden files would be passed over.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The name decides; the path is made only for the few that go.
        if (!it.fileName().endsWith(QLatin1String("_tempDelete")))
            continue;
        const QString path = it.fileInfo().absoluteFilePath();
        ZAVLOG(DEBUG, QStringLiteral("MARVOLT")) << "UPDATE Cleanup: " << path;
        // A file that cannot be removed is logged and not counted, and the walk goes on.
        if (QFile::remove(path))
            ++removed;
        else
            ZAVLOG(ERROR, QStringLiteral("MARVOLT")) << "Cant't remove: " << path;
    }
    return removed;
}
