#pragma once
// Looks up a TCP socket of this very process by its two ports and reads its send-delay option,
// so that a test can check what a channel did to a socket it keeps to itself.

#include <QtGlobal>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

namespace SocketOptionsTest {

// -1: no such socket; 0: the option is off; 1: it is on.
inline int noDelayOf(quint16 localPort, quint16 peerPort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int result = -1;
    while (dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof local;
        if (::getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        length = sizeof peer;
        if (::getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        if (ntohs(local.sin_port) != localPort || ntohs(peer.sin_port) != peerPort)
            continue;
        int on = 0;
        length = sizeof on;
        if (::getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0)
            result = on ? 1 : 0;
        break;
    }
    ::closedir(dir);
    return result;
}

} // namespace SocketOptionsTest
