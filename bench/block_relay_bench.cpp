// Block relay between two harness nodes over loopback: both hold the regtest chain fixture up to
// height 73 and are connected; each of the fixture's next 20 blocks is handed to the first node
// by a raw peer, with both clocks just after the block's time, and the time until the second
// node's chain reaches it is measured (announcement by "headers", direct fetch, validation). The
// counters "median_ms", "p95_ms" and "max_ms" are the median, the 95th percentile and the slowest
// of the 20; "anchor_median_ms" is the median of the same hops on a second pair of nodes started
// with -checkblockindex=0 in the same run, and "median_ratio" the first median over it. The
// iteration's own time includes starting the nodes.
#include "chainfixture/block_file.h"
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/message_header.h"
#include "net/peer_address.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"
#include "util/time.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Blocks 74 to 93 of the fixture follow each other at its regular spacing: no clock jump between
// them is long enough to end an idle connection.
constexpr int FIRST_HEIGHT = 73;
constexpr int RELAYED_BLOCKS = 20;

// A harness node in a temporary data directory, driven over its standard input and output.
class HarnessProcess
{
public:
    explicit HarnessProcess(const std::vector<std::string>& options)
    {
        char dirTemplate[] = "/tmp/zorvane-bench-XXXXXX";
        if (mkdtemp(dirTemplate) == nullptr) throw std::runtime_error("no temporary directory");
        strDataDir = dirTemplate;
        for (int attempt = 0; attempt < 3 && nPort == 0; attempt++) Spawn(options);
        if (nPort == 0) throw std::runtime_error("the harness node did not start");
    }
    ~HarnessProcess()
    {
        Stop();
        const std::string command = "rm -rf '" + strDataDir + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", strDataDir.c_str());
    }
    HarnessProcess(const HarnessProcess&) = delete;
    HarnessProcess& operator=(const HarnessProcess&) = delete;

    int Port() const { return nPort; }

    // The node's one-line answer to a command.
    std::string Command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (std::fwrite(text.data(), 1, text.size(), input) != text.size() || std::fflush(input) != 0) {
            throw std::runtime_error("the harness node took no command");
        }
        return ReadLine();
    }

    // The height in the answer to "chain".
    int Height()
    {
        const std::string answer = Command("chain");
        const size_t pos = answer.find("\"height\":");
        if (pos == std::string::npos) throw std::runtime_error("no height in " + answer);
        return std::atoi(answer.c_str() + pos + 9);
    }

private:
    void Spawn(const std::vector<std::string>& options)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");
        // A port that is free now; a race with another process shows as a failed start.
        const int nTryPort = FreePort();
        std::vector<std::string> args = {ZORVANE_TEST_NODE, "-regtest", "-datadir=" + strDataDir,
                                         "-port=" + std::to_string(nTryPort)};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
        input = fdopen(toChild[1], "w");
        output = fdopen(fromChild[0], "r");
        const std::string ready = ReadLine();
        if (ready.rfind("ready port=", 0) == 0) {
            nPort = nTryPort;
        } else {
            Stop();
        }
    }

    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return ntohs(addr.sin_port);
    }

    std::string ReadLine()
    {
        char buf[65536];
        if (output == nullptr || std::fgets(buf, sizeof(buf), output) == nullptr) return "";
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    void Stop()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        if (input) std::fclose(input);
        if (output) std::fclose(output);
        input = output = nullptr;
    }

    std::string strDataDir;
    pid_t pid = 0;
    FILE* input = nullptr;
    FILE* output = nullptr;
    int nPort = 0;
};

// A whole message: start bytes, command, size, checksum and payload.
std::vector<unsigned char> Frame(const char* command, const CDataStream& payload)
{
    CMessageHeader hdr(Params().MessageStart(), command, static_cast<unsigned int>(payload.size()));
    const uint256 hash = Hash(payload.begin(), payload.end());
    std::memcpy(hdr.pchChecksum, hash.begin(), CMessageHeader::CHECKSUM_SIZE);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    std::vector<unsigned char> frame(ss.begin(), ss.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A raw peer of the first node: it completes the handshake and then hands over blocks.
class Feeder
{
public:
    explicit Feeder(int nPort)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(nPort));
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            throw std::runtime_error("no connection");
        }
        CDataStream version(SER_NETWORK, INIT_PROTO_VERSION);
        version << PROTOCOL_VERSION << uint64_t{NODE_NETWORK} << GetTime() << CPeerAddress() << CPeerAddress()
                << uint64_t{0x5eed} << std::string("/relay-bench/") << int32_t{0} << true;
        Send("version", version);
        Send("verack", CDataStream(SER_NETWORK, PROTOCOL_VERSION));
        // Whatever the node sends is read off on a thread of its own, so that its queue never fills.
        reader = std::thread([this] {
            char buf[65536];
            while (recv(fd, buf, sizeof(buf), 0) > 0) {
            }
        });
    }
    ~Feeder()
    {
        shutdown(fd, SHUT_RDWR);
        reader.join();
        close(fd);
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    void Send(const char* command, const CDataStream& payload)
    {
        const std::vector<unsigned char> frame = Frame(command, payload);
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
            throw std::runtime_error("the node took no message");
        }
    }

private:
    int fd = -1;
    std::thread reader;
};

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) n++;
    return n;
}

// Polls until the predicate holds; false after the timeout.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The relay times of the fixture's next RELAYED_BLOCKS blocks between two fresh nodes started with
// the options, sorted; empty with error set when a step failed.
std::vector<double> RelayTimes(const std::vector<CBlock>& blocks, const std::vector<std::string>& options,
                               std::string& error)
{
    std::vector<double> latencies;
    HarnessProcess source(options);
    HarnessProcess follower(options);
    if (follower.Command("connect 127.0.0.1:" + std::to_string(source.Port())) != "ok") {
        error = "no connection between the nodes";
        return {};
    }
    // The follower and the feeder both through their handshakes with the source.
    Feeder feeder(source.Port());
    const bool fConnected = WaitFor([&] { return CountOf(source.Command("peers"), "\"handshake\":true") == 2; },
                                    std::chrono::seconds(30));
    if (!fConnected) {
        error = "no handshake between the nodes";
        return {};
    }
    for (int height = FIRST_HEIGHT + 1; height <= FIRST_HEIGHT + RELAYED_BLOCKS; height++) {
        // Each block arrives fresh: the clocks stand just after its time.
        const std::string strMockTime = "mocktime " + std::to_string(blocks[height].nTime + 60);
        if (source.Command(strMockTime) != "ok" || follower.Command(strMockTime) != "ok") {
            error = "the clock could not be set";
            return {};
        }
        CDataStream payload(SER_NETWORK, PROTOCOL_VERSION);
        payload << blocks[height];
        const auto start = std::chrono::steady_clock::now();
        feeder.Send("block", payload);
        if (!WaitFor([&] { return follower.Height() >= height; }, std::chrono::seconds(30))) {
            error = "a block did not reach the second node";
            return {};
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        latencies.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

double Percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())))];
}

void BlockRelayBetweenHarnessNodes(benchmark::State& state)
{
    SelectParams(CBaseChainParams::REGTEST);
    const std::vector<CBlock> blocks = chainfixture::ParseBlockFile(
        chainfixture::ReadFileBytes(std::string(ZORVANE_TEST_DATA_DIR) + "/regtest_chain/blk00000.dat"),
        Params().MessageStart());
    // Just after the starting tip, so that its successors are fetched as soon as they are announced.
    const std::vector<std::string> options = {"-fixture=" ZORVANE_TEST_DATA_DIR "/regtest_chain/blk00000.dat",
                                              "-fixtureheight=" + std::to_string(FIRST_HEIGHT),
                                              "-mocktime=" + std::to_string(blocks[FIRST_HEIGHT].nTime + 60)};
    // The anchor: the same hops without the block-index check that holds cs_main after each tip.
    std::vector<std::string> anchorOptions = options;
    anchorOptions.push_back("-checkblockindex=0");
    std::vector<double> latencies, anchor;
    for (auto _ : state) {
        std::string error;
        latencies = RelayTimes(blocks, options, error);
        if (error.empty()) anchor = RelayTimes(blocks, anchorOptions, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["anchor_median_ms"] = Percentile(anchor, 0.5);
    if (Percentile(anchor, 0.5) > 0) state.counters["median_ratio"] = Percentile(latencies, 0.5) / Percentile(anchor, 0.5);
}
BENCHMARK(BlockRelayBetweenHarnessNodes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
