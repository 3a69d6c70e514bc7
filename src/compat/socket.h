// The node's socket layer over POSIX sockets: the handle type, its invalid value, the last
// error as an errno value, its text, and the few calls the network code makes. Everything above
// this file speaks these names and never the raw system calls, so a call's platform quirks
// (signals on a closed pipe, the two forms of strerror_r) are settled here once.
//
// Error codes are errno values: a non-blocking connect answers EINPROGRESS and reports its
// outcome through SO_ERROR; a read or write that would block answers EWOULDBLOCK (== EAGAIN).
#ifndef ZORVANE_COMPAT_SOCKET_H
#define ZORVANE_COMPAT_SOCKET_H

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

// A socket handle; INVALID_SOCKET when there is none. Calls that fail answer SOCKET_ERROR.
using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// Room for any socket address the node handles (IPv4 or IPv6).
inline constexpr size_t SOCKET_ADDRESS_BUFFER_SIZE = 128;
// Room for the longest host text a numeric address lookup returns, with its terminator.
inline constexpr size_t HOST_TEXT_BUFFER_SIZE = 1025;
// The longest system error text FormatSocketError uses, with its terminator.
inline constexpr size_t SOCKET_ERROR_TEXT_BUFFER_SIZE = 256;

// The error of the calling thread's last failed socket call (errno).
int GetLastSocketError();

// "<system text> (<code>)", or "Unknown error (<code>)" when the system has no text for it.
std::string FormatSocketError(int code);

// Closes the socket and sets it to INVALID_SOCKET. False for an invalid socket (nothing is done)
// or when the system reports a failure (the handle is released all the same).
bool CloseSocket(SOCKET& hSocket);

// Switches the socket between non-blocking (on) and blocking mode. On failure the socket is
// closed (CloseSocket) and the answer is false; the error stays readable by GetLastSocketError.
bool SetSocketNonBlocking(SOCKET& hSocket, bool fNonBlocking);

// Waits until the socket is ready for events (POLLIN and/or POLLOUT) for at most timeoutMs
// (0: no wait). Returns 1 when ready (also on an error or hang-up condition, which the next call
// on the socket reports), 0 on time-out, SOCKET_ERROR when the wait itself fails.
int WaitForSocket(SOCKET hSocket, short events, int64_t timeoutMs);

// send() that never raises SIGPIPE on a connection the peer closed (MSG_NOSIGNAL); the result
// and the error are those of send.
ptrdiff_t SocketSend(SOCKET hSocket, const void* data, size_t len);
// recv(): bytes read, 0 when the peer closed, SOCKET_ERROR otherwise.
ptrdiff_t SocketReceive(SOCKET hSocket, void* buffer, size_t len);

#endif // ZORVANE_COMPAT_SOCKET_H
