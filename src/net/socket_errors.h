// How the network threads read a failed socket call.
#ifndef ZORVANE_NET_SOCKET_ERRORS_H
#define ZORVANE_NET_SOCKET_ERRORS_H

#include <cerrno>

// Errors after which a non-blocking read or write is simply tried again later (would block,
// message too large for one call, interrupted, connection still being made); any other error
// ends the connection.
inline bool IsTransientSocketError(int nErr)
{
    return nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EMSGSIZE || nErr == EINTR || nErr == EINPROGRESS;
}

#endif // ZORVANE_NET_SOCKET_ERRORS_H
