// The SOCKS5 client (RFC 1928, with the username and password method of RFC 1929): asks a
// proxy to connect to a destination given by name, and the interruptible reads it runs on.
#ifndef ZORVANE_NET_SOCKS5_H
#define ZORVANE_NET_SOCKS5_H

#include "compat/socket.h"
#include "net/proxy.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The time limit of each read of the exchange.
inline constexpr int SOCKS5_RECEIVE_TIMEOUT_MS = 20000;
// The longest single wait of a read, so that an interrupt is seen within about a second.
inline constexpr int64_t INTERRUPTIBLE_RECEIVE_SLICE_MS = 1000;
// The longest destination name, username and password the protocol can carry.
inline constexpr size_t SOCKS5_MAX_FIELD_LENGTH = 255;

// Reads exactly len bytes from the non-blocking socket within timeoutMs. False when the peer
// closes, the time runs out, a socket error occurs or the handshake interrupt is raised (checked
// after every read, the last one included). The socket stays open either way.
bool InterruptibleReceive(uint8_t* data, size_t len, int timeoutMs, SOCKET hSocket);

// Raises (true) or lowers the interrupt of every running and later SOCKS5 read. The connection
// manager raises it when it is interrupted and lowers it when it starts.
void InterruptProxyHandshake(bool fInterrupt);

// Runs the SOCKS5 exchange on hSocket, already connected to the proxy, for destination:port;
// with credentials it offers the username and password method as well. True when the proxy
// reports the connection made; the socket then carries the destination's stream. On any failure
// the reason is logged as an error line, the socket is closed and the answer is false.
bool Socks5Connect(const std::string& destination, uint16_t port, const CProxyCredentials* credentials,
                   SOCKET& hSocket);

#endif // ZORVANE_NET_SOCKS5_H
