#pragma once
// A TCP port kept for one test while the object lives. The port is bound, with the address marked
// reusable, but never listened on: connections to it are refused, the system hands it to nobody
// else (neither as another server's free port nor as the local port of an outgoing connection),
// and a server that the test starts later - in this process or a child - may still listen on it,
// as servers mark their address reusable too. So a test can name a port in settings before the
// server that uses it runs, or name a port that certainly refuses, without losing it to another
// program in between, as a port probed and closed again can be lost.

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZavTest {

class ReservedPort
{
public:
    // The port on the loopback address, or on every address with any = true.
    explicit ReservedPort(bool any = false)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mFd < 0)
            return;
        const int on = 1;
        ::setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(any ? INADDR_ANY : INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(mFd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ReservedPort(const ReservedPort &) = delete;
    ReservedPort &operator=(const ReservedPort &) = delete;

    // 0 when no port could be bound.
    quint16 port() const { return mPort; }

private:
    int mFd = -1;
    quint16 mPort = 0;
};

} // namespace ZavTest
