// A scripted Tor control port on 127.0.0.1 for the Tor control tests: it serves one script per
// connection, in order, on its own thread with blocking sockets, and records every command line
// it receives. Its port is bound at construction; it listens at once or when told to, so that
// connections before that are refused.
#ifndef ZORVANE_TEST_UNIT_NET_FAKE_TOR_CONTROL_H
#define ZORVANE_TEST_UNIT_NET_FAKE_TOR_CONTROL_H

#include "compat/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class FakeTorControl;

// One accepted connection, as a script sees it.
class FakeTorSession
{
public:
    FakeTorSession(SOCKET sIn, FakeTorControl& ownerIn) : s(sIn), owner(ownerIn) {}

    // The next line without its line end (recorded), or nothing once the client closed, the
    // fake stops or 5 seconds passed.
    std::optional<std::string> ReadLine();
    // Writes the bytes as they are.
    void Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ptrdiff_t n = SocketSend(s, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                if (WaitForSocket(s, POLLOUT, 1000) == 1) continue;
                ADD_FAILURE() << "the fake Tor control port could not write";
                return;
            }
            sent += static_cast<size_t>(n);
        }
    }
    // Reads (and records) lines until the client closes.
    void DrainUntilClosed()
    {
        while (ReadLine()) {
        }
    }

private:
    SOCKET s;
    FakeTorControl& owner;
    std::string buffer;
};

class FakeTorControl
{
public:
    using Script = std::function<void(FakeTorSession&)>;

    explicit FakeTorControl(std::vector<Script> scriptsIn, bool fListenNow = true) : scripts(std::move(scriptsIn))
    {
        hListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(getsockname(hListen, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port = ntohs(addr.sin_port);
        if (fListenNow) Listen();
        thread = std::thread([this] { Serve(); });
    }
    ~FakeTorControl()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            fStop = true;
        }
        listening.notify_all();
        thread.join();
        CloseSocket(hListen);
    }
    FakeTorControl(const FakeTorControl&) = delete;
    FakeTorControl& operator=(const FakeTorControl&) = delete;

    // Starts accepting; until then connections to the port are refused.
    void Listen()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (fListening) return;
        EXPECT_EQ(listen(hListen, 16), 0);
        fListening = true;
        listening.notify_all();
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(port); }
    // Every line received so far, over all sessions.
    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }
    // Waits (a few seconds at most) until every script has run.
    bool WaitUntilDone()
    {
        for (int i = 0; i < 1000 && !fDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fDone;
    }

private:
    friend class FakeTorSession;

    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(mutex);
        received.push_back(line);
    }

    void Serve()
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            listening.wait(lock, [this] { return fListening || fStop; });
        }
        for (const Script& script : scripts) {
            SOCKET s = INVALID_SOCKET;
            while (s == INVALID_SOCKET && !fStop) {
                if (WaitForSocket(hListen, POLLIN, 50) == 1) s = accept(hListen, nullptr, nullptr);
            }
            if (s == INVALID_SOCKET) break;
            FakeTorSession session(s, *this);
            script(session);
            CloseSocket(s);
        }
        fDone = true;
    }

    std::vector<Script> scripts;
    SOCKET hListen;
    uint16_t port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable listening;
    bool fListening = false;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fDone{false};
    std::vector<std::string> received;
};

inline std::optional<std::string> FakeTorSession::ReadLine()
{
    for (int waited = 0; waited < 5000 && !owner.fStop;) {
        const size_t lf = buffer.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffer.substr(0, lf);
            buffer.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            owner.Record(line);
            return line;
        }
        if (WaitForSocket(s, POLLIN, 50) != 1) {
            waited += 50;
            continue;
        }
        char chunk[4096];
        const ptrdiff_t n = recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return std::nullopt;
}

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_FAKE_TOR_CONTROL_H
