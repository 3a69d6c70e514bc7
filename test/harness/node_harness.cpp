// zorvane-test-node: a node for the functional tests until the node program exists: the chain
// state in the data directory with the regtest chain fixture (harness_node.h), the peer logic, and
// the connection manager listening on 127.0.0.1 at "-port", driven by commands on standard input
// (harness_commands.h). With "-stubpeerlogic" it is the connection manager alone with a stand-in
// peer logic that echoes messages (stub_peer_logic.h). It prints "ready port=<port> magic=<start
// bytes in hex>" once it accepts peers, and stops cleanly on SIGTERM or SIGINT, printing
// "stopped". Options besides the node's: -datadir (must exist), -regtest or -testnet, -port,
// -maxconnections, -maxsendbuffer, -maxreceivebuffer, -dnsseed, -connect, -addnode, -seednode,
// -debug, -logips, -printtoconsole. Exit status 0 after a clean stop, 1 when it could not start.
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/local_address.h"
#include "net/peer_address.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/strencodings.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/ui_interface.h"

#include "harness_commands.h"
#include "harness_node.h"
#include "stub_peer_logic.h"

#include <boost/filesystem.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

void HandleStopSignal(int) { StartShutdown(); }

int Fail(const std::string& message)
{
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

CConnmanOptions OptionsFromArguments(uint64_t nLocalServices, int nBestHeight)
{
    CConnmanOptions options;
    options.nLocalServices = nLocalServices;
    options.nRelevantServices = NODE_NETWORK;
    options.nMaxConnections = static_cast<int>(GetArgInt64("-maxconnections", DEFAULT_MAX_PEER_CONNECTIONS));
    options.nMaxOutbound = std::min(options.nMaxConnections, 8);
    options.nMaxFeeler = 1;
    options.nBestHeight = nBestHeight;
    options.uiInterface = &uiInterface;
    options.nSendBufferSize = 1000 * static_cast<unsigned int>(GetArgInt64("-maxsendbuffer", DEFAULT_MAXSENDBUFFER));
    options.nReceiveFloodSize =
        1000 * static_cast<unsigned int>(GetArgInt64("-maxreceivebuffer", DEFAULT_MAXRECEIVEBUFFER));
    return options;
}

int Run(int argc, char* argv[])
{
    ParseCommandLine(argc, argv);
    SelectParams(ChainNameFromCommandLine());
    if (!boost::filesystem::is_directory(GetDataDirectory(false))) {
        return Fail("Specified data directory \"" + GetArgString("-datadir", "") + "\" does not exist.");
    }
    boost::filesystem::create_directories(GetDataDirectory(true));

    fPrintToConsole = GetArgBool("-printtoconsole", false);
    fLogIPs = GetArgBool("-logips", false);
    fDebug = IsArgSet("-debug");
    OpenDebugLogFile();
    fListenEnabled = true;
    fDiscoverEnabled = false; // loopback only

    const int64_t nPort = GetArgInt64("-port", Params().GetDefaultPort());
    if (nPort < 1 || nPort > 65535) return Fail("Invalid port: " + std::to_string(nPort));
    in_addr loopback;
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    const CNetEndpoint listenOn(loopback, static_cast<uint16_t>(nPort));

    std::signal(SIGTERM, HandleStopSignal);
    std::signal(SIGINT, HandleStopSignal);

    // The stand-in, or the node with its peer logic; either lives until the manager is gone.
    std::optional<StubPeerLogic> stubLogic;
    std::unique_ptr<HarnessNode> node;
    uint64_t nLocalServices = NODE_NETWORK;
    int nBestHeight = 0;
    if (GetArgBool("-stubpeerlogic", false)) {
        stubLogic.emplace();
    } else {
        node = std::make_unique<HarnessNode>();
        nLocalServices = node->LocalServices();
        LOCK(cs_main);
        nBestHeight = chainActive.Height();
    }

    g_connman = std::make_unique<CConnman>();
    std::string strError;
    if (!g_connman->BindListenPort(listenOn, strError)) {
        g_connman.reset();
        return Fail(strError);
    }
    if (node) node->AttachPeerLogic(*g_connman);

    for (const std::string& strDest : GetArgValues("-seednode")) g_connman->AddOneShot(strDest);

    CScheduler scheduler;
    std::thread schedulerThread([&scheduler] { RunTracedThread("scheduler", [&scheduler] { scheduler.ServiceQueue(); }); });
    g_connman->Start(scheduler, OptionsFromArguments(nLocalServices, nBestHeight));

    const auto& start = Params().MessageStart();
    std::printf("ready port=%u magic=%s\n", static_cast<unsigned>(nPort), HexEncode(start, start + 4).c_str());
    std::fflush(stdout);

    {
        const HarnessCommandReader commands(*g_connman);
        while (!ShutdownRequested()) SleepMilliseconds(50);
    }

    g_connman->Interrupt();
    scheduler.Stop(false);
    schedulerThread.join();
    g_connman.reset();
    node.reset();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
