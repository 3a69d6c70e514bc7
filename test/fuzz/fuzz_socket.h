// The fuzz targets' own ends of a socket. libFuzzer's timer signal (for -timeout) lands in any
// thread at any moment, so a blocking call here may return EINTR: each one carries on where it
// was instead of cutting the exchange short or taking the interruption for a server fault.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_SOCKET_H
#define ZORVANE_TEST_FUZZ_FUZZ_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Stops the run naming the failed call and its error.
inline void CheckSystemCall(bool fSucceeded, const char* what)
{
    if (fSucceeded) return;
    std::fprintf(stderr, "%s failed: %s\n", what, std::strerror(errno));
    std::abort();
}

// Sends all the bytes; false once the other end takes no more (it closed, or reset the connection).
inline bool SendAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads what is there, as recv does, but goes on through interruptions: 0 at the end of the
// stream, below 0 on an error.
inline ssize_t Receive(int fd, void* buf, size_t size)
{
    while (true) {
        const ssize_t n = recv(fd, buf, size, 0);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Waits until there is something to read (or the stream ends) within timeoutMs in all.
inline bool WaitReadable(int fd, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// A connection to 127.0.0.1:port; stops the run if the server does not take it. An interrupted
// connect goes on in the kernel: its outcome is waited for, not tried again.
inline int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    CheckSystemCall(fd >= 0, "socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    CheckSystemCall(errno == EINTR, "connect");
    while (true) {
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = poll(&pfd, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        CheckSystemCall(ready > 0, "poll for the connection");
        break;
    }
    int error = 0;
    socklen_t len = sizeof(error);
    CheckSystemCall(getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0, "getsockopt");
    errno = error;
    CheckSystemCall(error == 0, "connect");
    return fd;
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_SOCKET_H
