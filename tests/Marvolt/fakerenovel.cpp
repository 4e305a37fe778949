// A stand-in update process for the start centre's update runs. It opens the local server named
// by "-UPDMODULE=", answers keep-alives and answers each check, update and downgrade order after
// the script named by the environment variable FAKE_RENOVEL_SCRIPT. Every order it receives is
// appended to the file named by FAKE_RENOVEL_LOG as "<type> <program>".
//
// Script lines: <type> <program> <state> [new=V] [down=V] [force] [restart] [req=KEY:V]
//               [dreq=KEY:V] [progress=N] [silent] [hangup] [error=TEXT]
// A line answers the first order of that type and program that has not been answered by it yet;
// orders without a line get "no update" (8), "no downgrade" (13), "updated" (7) or
// "downgraded" (12). FAKE_RENOVEL_MODE=noserver opens no server (the start centre gets no answer).

#include "comdata.h"
#include "comipcchannel.h"
#include "comipcserver.h"
#include "updorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QTextStream>

namespace {

// Plays back prepared answers to the orders that arrive over a local channel. readScript loads the
// lines once, when FakeRenovel is built, and handle then logs each complete order, looks for a
// line that fits and sends the same order object back with its fields changed. Lines are used up
// as they answer, so several lines for one type and program give successive answers. The process
// ends when the channel is disconnected or a line tells it to hang up.
struct ScriptLine
{
    int type = 0;
    QString program;
    int state = 0;
    QStringList options;
    bool used = false;
};

// Without a readable script the list is empty and the default answers apply. Lines of fewer than
// three words, blank ones included, are skipped. Words are split at spaces, so an option's value,
// an error text for example, cannot contain one.
QList<ScriptLine> readScript()
{
    QList<ScriptLine> lines;
    QFile file(QString::fromLocal8Bit(qgetenv("FAKE_RENOVEL_SCRIPT")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 3)
            continue;
        ScriptLine line;
        line.type = parts.at(0).toInt();
        line.program = parts.at(1);
        line.state = parts.at(2).toInt();
        line.options = parts.mid(3);
        lines << line;
    }
    return lines;
}

// Opens and closes the file for each order, so the lines written so far are there even if the
// process is killed.
void logOrder(const UPDOrder &order)
{
    QFile file(QString::fromLocal8Bit(qgetenv("FAKE_RENOVEL_LOG")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::Append))
        return;
    file.write(QByteArray::number(order.type) + ' ' + order.program.toUtf8() + '\n');
}

class FakeRenovel : public QObject
{
public:
    explicit FakeRenovel(const QString &name)
        : mScript(readScript())
    {
        // A socket file left by a process that was killed would keep the new server from listening
        // under this name.
        QLocalServer::removeServer(name);
        mServer = new COMIPCServer(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
        connect(mServer, &COMIPCServer::signalIncomingChannel, this, [this](COMIPCChannel *channel) {
            mChannel = channel;
            connect(channel, &COMIPCChannel::signalReceiveData, this,
                    [this](COMDataContainer::DataStates states, COMData data) {
                        // Data may be announced before it is whole; only a complete message can be
                        // read as an order.
                        if (states & COMDataContainer::DataComplete)
                            handle(data);
                    });
            connect(channel, &COMIPCChannel::signalDisconnectChannel, qApp, &QCoreApplication::quit);
            // Started after the connections are made, so that the first order is not missed.
            channel->start(QThread::InheritPriority);
        });
    }

private:
    // Needs a connected channel. That holds because handle, its only caller, runs on data from
    // one.
    void send(const UPDOrder &order)
    {
        COMData data(false);
        UPDOrder::toCOMData(data, order);
        mChannel->sendData(data);
    }

    void handle(const COMData &data)
    {
        UPDOrder order;
        UPDOrder::fromCOMData(data, order);
        logOrder(order);
        // Goes back at once as type 19. It has been logged by now but uses up no script line.
        if (order.type == 18) {
            order.type = 19;
            send(order);
            return;
        }
        // Also keeps the index into kDefaults between 0 and 3.
        if (order.type < 10 || order.type > 13)
            return;
        ScriptLine *line = nullptr;
        for (ScriptLine &candidate : mScript) {
            if (!candidate.used && candidate.type == order.type && candidate.program == order.program) {
                line = &candidate;
                break;
            }
        }
        // Indexed by type minus 10: type 10 gets 8, 11 gets 13, 12 gets 7 and 13 gets 12.
        static const int kDefaults[] = {8, 13, 7, 12};
        int state = kDefaults[order.type - 10];
        QStringList options;
        if (line) {
            // Set before the options are read, so a line that ends in "silent" or "hangup" is used
            // up as well.
            line->used = true;
            state = line->state;
            options = line->options;
        }
        // Options take effect from left to right, so a progress message carries only what was set
        // before it.
        for (const QString &option : options) {
            const QString key = option.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first "=", so a value may contain further ones. An option
            // without "=" has an empty value.
            const QString value = option.section(QLatin1Char('='), 1);
            if (key == QLatin1String("new")) {
                order.newVersion = value;
                order.newVersionText = value;
            } else if (key == QLatin1String("down")) {
                order.downgradeVersion = value;
                order.downgradeVersionText = value;
            } else if (key == QLatin1String("force")) {
                order.force = true;
            } else if (key == QLatin1String("restart")) {
                order.reservedFlag = true;
            } else if (key == QLatin1String("req")) {
                order.requirements.insert(value.section(QLatin1Char(':'), 0, 0), value.section(QLatin1Char(':'), 1));
            } else if (key == QLatin1String("dreq")) {
                order.downgradeRequirements.insert(value.section(QLatin1Char(':'), 0, 0),
                                                   value.section(QLatin1Char(':'), 1));
            } else if (key == QLatin1String("error")) {
                order.statusText = value;
            } else if (key == QLatin1String("progress")) {
                // Sends a copy, and the final answer still follows. "progress=100" reports 50 of
                // 100, "progress=5" reports 2 of 5.
                UPDOrder progress(order);
                progress.type = 15;
                progress.state = 3;
                progress.progressTotal = value.toInt();
                progress.progressCurrent = value.toInt() / 2;
                send(progress);
            } else if (key == QLatin1String("silent")) {
                // Leaves the order unanswered, though progress messages from earlier options have
                // already gone out.
                return;
            } else if (key == QLatin1String("hangup")) {
                mChannel->closeChannel(1000);
                QCoreApplication::exit(3);
                return;
            }
        }
        order.type = 14;
        order.state = state;
        send(order);
    }

    QList<ScriptLine> mScript;
    COMIPCServer *mServer = nullptr;
    COMIPCChannel *mChannel = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString name;
    for (const QString &arg : app.arguments()) {
        if (arg.startsWith(QLatin1String("-UPDMODULE=")))
            name = arg.mid(11);
    }
    if (name.isEmpty())
        return 255;
    // Keeps running without a server until it is killed.
    if (qgetenv("FAKE_RENOVEL_MODE") == "noserver")
        return app.exec();
    FakeRenovel fake(name);
    return app.exec();
}
