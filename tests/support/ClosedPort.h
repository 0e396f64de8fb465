#pragma once
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// An address where nothing listens: a loopback port just given up. A fixed
// port will not do: a development server may be running on this machine.
inline QString closedPortUrl()
{
    static const QString address = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        close(fd);
        return QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port));
    }();
    return address;
}
