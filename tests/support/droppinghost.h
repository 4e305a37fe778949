#pragma once
// A host that drops connection attempts, on loopback: a listener that never accepts, its queue
// of one waiting connection filled, so that the system answers no further attempt and a client
// stays connecting until it gives up.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

class DroppingHost
{
public:
    DroppingHost()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(mListener, 0) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        mFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mFiller < 0 || ::connect(mFiller, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            mPort = 0;
    }
    ~DroppingHost()
    {
        for (int fd : {mFiller, mListener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    DroppingHost(const DroppingHost &) = delete;
    DroppingHost &operator=(const DroppingHost &) = delete;

    // The listener's queue holds more than it takes: the system drops every new attempt.
    bool dropping() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        return mPort != 0 && ::getsockopt(mListener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
               && info.tcpi_unacked > info.tcpi_sacked;
    }
    // 0 when the listener could not be set up.
    quint16 port() const { return mPort; }

private:
    int mListener = -1;
    int mFiller = -1;
    quint16 mPort = 0;
};
