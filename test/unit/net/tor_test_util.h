// Pieces of the Tor control tests: a local-address table that records what it is asked, an
// event loop run until a condition holds, and a fixture with a temporary data directory, the
// regression-test network, the recording table installed and the log watched.
#ifndef ZORVANE_TEST_UNIT_NET_TOR_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_NET_TOR_TEST_UTIL_H

#include "chainparams/chainparams.h"
#include "log_watch.h"
#include "net/local_address_hook.h"
#include "net/proxy.h"
#include "util/arguments.h"
#include "util/datadir.h"

#include <boost/filesystem.hpp>
#include <event2/event.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Records each call as "add <endpoint> <score>", "remove <endpoint>" or "limit <net> <0|1>";
// admits every address. Safe to call from any thread.
class RecordingLocalTable : public LocalAddressTable
{
public:
    bool AddLocal(const CNetEndpoint& endpoint, int nScore) override
    {
        Record("add " + endpoint.ToString() + " " + std::to_string(nScore));
        return true;
    }
    bool RemoveLocal(const CNetEndpoint& endpoint) override
    {
        Record("remove " + endpoint.ToString());
        return true;
    }
    void SetNetworkLimited(Network net, bool fLimited) override
    {
        Record("limit " + std::to_string(net) + " " + (fLimited ? "1" : "0"));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    bool Has(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const std::string& c : calls) {
            if (c == call) return true;
        }
        return false;
    }

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Runs the loop until done() holds, checked every few milliseconds; fails the test after
// timeoutMs. Returns done()'s last answer.
inline bool RunLoopUntil(event_base* base, const std::function<bool()>& done, int timeoutMs = 10000)
{
    struct State {
        event_base* base;
        const std::function<bool()>* done;
        std::chrono::steady_clock::time_point deadline;
    } state{base, &done, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)};
    if (done()) return true;
    event* check = event_new(
        base, -1, EV_PERSIST,
        [](evutil_socket_t, short, void* arg) {
            State* s = static_cast<State*>(arg);
            if ((*s->done)() || std::chrono::steady_clock::now() > s->deadline) event_base_loopbreak(s->base);
        },
        &state);
    const timeval tick{0, 2000};
    event_add(check, &tick);
    event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY);
    event_free(check);
    const bool fDone = done();
    EXPECT_TRUE(fDone) << "the condition did not come true within " << timeoutMs << " ms";
    return fDone;
}

// A few passes of the loop without waiting: commands queued by the last handler get written,
// and the sockets of freed connections (closed by the loop) get closed.
inline void FlushLoop(event_base* base)
{
    for (int i = 0; i < 10; ++i) {
        event_base_loop(base, EVLOOP_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class TorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-tor-%%%%-%%%%");
        boost::filesystem::create_directories(root);
        SelectParams("regtest");
        SetArgs({});
        SetLocalAddressTable(&table);
        ResetProxiesForTesting();
        base = event_base_new();
        ASSERT_NE(base, nullptr);
    }
    void TearDown() override
    {
        event_base_free(base);
        ResetProxiesForTesting();
        SetLocalAddressTable(nullptr);
        ParseCommandLine(0, nullptr);
        ClearDataDirCache();
        SelectParams("main");
        boost::filesystem::remove_all(root);
    }

    // The command line: the data directory, "-port=12345" and the given options.
    void SetArgs(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"zorvaned", "-datadir=" + root.string(), "-port=12345"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (const std::string& a : all) argv.push_back(a.c_str());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ClearDataDirCache();
    }

    boost::filesystem::path root;
    RecordingLocalTable table;
    LogWatch log;
    event_base* base = nullptr;
};

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_TOR_TEST_UTIL_H
