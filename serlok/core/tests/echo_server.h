// A loopback TCP server on 127.0.0.1 for the terminal tests: echoes what it
// gets to its one client, or closes the connection after `closeAfter` bytes.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace serloktest {

// Runs a one-client echo on its own thread. The constructor listens before it starts that thread,
// so `port` is set and a client can connect as soon as the object exists. Destruction joins the
// thread, so unless the byte limit ended the echo, the client must close its end first.
class EchoServer {
public:
    explicit EchoServer(int closeAfter = -1) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        socklen_t len = sizeof a;
        // The zeroed address asked for port 0, so the system picked a free one, read back here.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this, closeAfter] {
            int c = accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            uint8_t buf[4096];
            int total = 0;
            ssize_t n;
            while ((n = read(c, buf, sizeof buf)) > 0) {
                total += static_cast<int>(n);
                // The chunk that reaches the limit is not echoed: with closeAfter 1, the first
                // byte gets no answer.
                if (closeAfter >= 0 && total >= closeAfter) break;
                for (ssize_t off = 0; off < n;) {
                    ssize_t w = write(c, buf + off, static_cast<size_t>(n - off));
                    if (w <= 0) break;
                    off += w;
                }
            }
            close(c);
        });
    }
    ~EchoServer() {
        // On Linux this wakes a thread still blocked in accept, so the join returns even if no
        // client came.
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    uint16_t port = 0;

private:
    int m_listen = -1;
    std::thread m_thread;
};

} // namespace serloktest
