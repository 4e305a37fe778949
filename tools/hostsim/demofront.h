#pragma once
// The one loopback port of the demonstration host. Every program of a profile reaches its host on
// the same address and port, so the front tells the connections apart by their first bytes and
// passes each, both ways and unchanged, to the host that speaks its dialogue: the print manager's
// output-queue telegrams (header "KRTPRT"), the "KRTSRVRQS" envelopes of the table programs, and
// everything else - GUI sessions, screen requests and HTTP - to the session host.

#include <QByteArray>
#include <QHash>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace ZavHostSim {

class DemoFront : public QObject
{
    Q_OBJECT

public:
    enum class Route { Session, OutputQueue, Tables };

    explicit DemoFront(QObject *parent = nullptr);
    ~DemoFront() override;

    void setBackend(Route route, quint16 port);
    // Listens on 127.0.0.1 (port 0: any free one) in the caller's thread.
    bool start(quint16 port = 0);
    quint16 port() const;

    // The route of a connection whose first bytes are these; false while they cannot tell yet.
    static bool classify(const QByteArray &first, Route *route);

private:
    struct Pair;
    void accept();
    void readClient(Pair *pair);
    void drop(Pair *pair);

    QTcpServer *mServer = nullptr;
    QHash<int, quint16> mBackends; // by Route
    QHash<QTcpSocket *, Pair *> mPairs;
};

} // namespace ZavHostSim
