// What a SOCKS5 proxy answers, read by the node's client: the input, after its first byte (which
// picks whether credentials are offered), is what the proxy sends, all of it at once and then the
// end of the stream. The exchange succeeds or fails, closing the socket on failure; it never
// crashes or waits for bytes that cannot come.
#include "compat/socket.h"
#include "net/proxy.h"
#include "net/socks5.h"

#include "fuzz_socket.h"
#include "fuzz_util.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir;
    // A reply longer than any the exchange reads tells nothing more, and fits the socket's buffer.
    if (size == 0 || size > 4096) return 0;
    int fds[2];
    fuzz::Check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    SOCKET client = fds[0];
    const int proxy = fds[1];
    fuzz::Check(fuzz::SendAll(proxy, data + 1, size - 1));
    shutdown(proxy, SHUT_WR);
    fuzz::Check(SetSocketNonBlocking(client, true));

    const CProxyCredentials credentials{"user", "secret"};
    const bool fConnected = Socks5Connect("example.onion", 8333, (data[0] & 1) ? &credentials : nullptr, client);
    if (fConnected) {
        fuzz::Check(client != INVALID_SOCKET);
        CloseSocket(client);
    } else {
        fuzz::Check(client == INVALID_SOCKET);
    }
    close(proxy);
    return 0;
}
