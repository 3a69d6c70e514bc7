// What the password manager's HTTP plug-in answers, through the node's own client: a stand-in on
// 127.0.0.1 sends the input (framed as an HTTP 200 reply with a JSON body when the first byte is
// even, as it stands otherwise) to every request, and the wallet's passphrase retrieval and update
// read it. Whatever the reply, they return or throw std::runtime_error, never crash.
#include "util/strencodings.h"
#include "wallet/keepass.h"

#include "fuzz_socket.h"
#include "fuzz_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Answers every connection with the same bytes, then reads the request to its end.
class ReplyServer
{
public:
    ReplyServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        fuzz::Check(listener >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fuzz::Check(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
        fuzz::Check(listen(listener, 16) == 0);
        socklen_t len = sizeof(addr);
        fuzz::Check(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
        port = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    uint16_t Port() const { return port; }
    void SetReply(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(text);
    }

private:
    void Serve()
    {
        while (true) {
            const int conn = accept(listener, nullptr, nullptr);
            if (conn < 0) continue;
            timeval timeout{5, 0};
            setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            std::string text;
            {
                std::lock_guard<std::mutex> lock(mutex);
                text = reply;
            }
            (void)fuzz::SendAll(conn, text.data(), text.size()); // the client may close first
            shutdown(conn, SHUT_WR);
            char buf[4096];
            while (fuzz::Receive(conn, buf, sizeof(buf)) > 0) {
            }
            close(conn);
        }
    }

    int listener = -1;
    uint16_t port = 0;
    std::mutex mutex;
    std::string reply;
};

std::string Framed(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ReplyServer& server = *new ReplyServer(); // its thread serves until the process ends
    static const fuzz::DataDir dir({"-keepassport=" + std::to_string(server.Port()),
                                    "-keepasskey=" + EncodeBase64(std::string(32, '\x5a')), "-keepassid=fuzz",
                                    "-keepassname=wallet"});
    if (size == 0) return 0;
    const std::string body = fuzz::Text(data + 1, size - 1);
    server.SetReply((data[0] & 1) ? body : Framed(body));

    CKeePassIntegrator keepass;
    keepass.init();
    try {
        if (data[0] & 2) {
            keepass.updatePassphrase(SecureString("passphrase"));
        } else {
            (void)keepass.retrievePassphrase();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
