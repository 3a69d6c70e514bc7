#include "compat/socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

// strerror_r comes in two forms; each overload takes the result of one. The GNU form returns the
// text (maybe a static one, not the buffer); the POSIX form fills the buffer and returns 0.
[[maybe_unused]] const char* ErrorTextFrom(const char* result, const char*) { return result; }
[[maybe_unused]] const char* ErrorTextFrom(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

} // namespace

int GetLastSocketError()
{
    return errno;
}

std::string FormatSocketError(int code)
{
    char buffer[SOCKET_ERROR_TEXT_BUFFER_SIZE];
    buffer[0] = 0;
    const char* text = ErrorTextFrom(strerror_r(code, buffer, sizeof(buffer)), buffer);
    const std::string number = " (" + std::to_string(code) + ")";
    if (text != nullptr && text[0] != 0) return text + number;
    return "Unknown error" + number;
}

bool CloseSocket(SOCKET& hSocket)
{
    if (hSocket == INVALID_SOCKET) return false;
    // The descriptor is released even when close reports an error; retrying could close a
    // descriptor another thread has opened meanwhile.
    const int ret = close(hSocket);
    hSocket = INVALID_SOCKET;
    return ret != SOCKET_ERROR;
}

bool SetSocketNonBlocking(SOCKET& hSocket, bool fNonBlocking)
{
    const int flags = fcntl(hSocket, F_GETFL, 0);
    if (flags != SOCKET_ERROR) {
        const int wanted = fNonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (wanted == flags || fcntl(hSocket, F_SETFL, wanted) != SOCKET_ERROR) return true;
    }
    const int savedError = errno;
    CloseSocket(hSocket);
    errno = savedError;
    return false;
}

int WaitForSocket(SOCKET hSocket, short events, int64_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
    pollfd entry{};
    entry.fd = hSocket;
    entry.events = events;
    while (true) {
        const int64_t leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        entry.revents = 0;
        const int ret = poll(&entry, 1, static_cast<int>(std::clamp<int64_t>(leftMs, 0, INT_MAX)));
        if (ret > 0) return 1;
        if (ret == 0) return 0;
        // A signal (the log's hang-up handler, say) is no reason to give up the wait.
        if (errno != EINTR) return SOCKET_ERROR;
    }
}

ptrdiff_t SocketSend(SOCKET hSocket, const void* data, size_t len)
{
    return send(hSocket, data, len, MSG_NOSIGNAL);
}

ptrdiff_t SocketReceive(SOCKET hSocket, void* buffer, size_t len)
{
    return recv(hSocket, buffer, len, 0);
}
