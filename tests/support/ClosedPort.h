#pragma once
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port where nothing listens. The port stays bound (never
// listening, so a connection is refused at once) until released: a port
// merely given up can be handed to another test's server in between. A fixed
// port will not do: a development server may be running on this machine.
class ClosedPort {
public:
    ClosedPort()
    {
        // Not inherited: a child holding it would keep the port after release.
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~ClosedPort() { release(); }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // For a test that serves on the port later.
    void release()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// One closed port for the whole test program, held until it exits.
inline QString closedPortUrl()
{
    static const ClosedPort held;
    return held.url();
}
