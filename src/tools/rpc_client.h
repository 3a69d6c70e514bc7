// zorvane-cli: sends one JSON-RPC command to a running node and prints the reply. The command and
// its parameters come from the command line (after the options); connection settings and
// credentials from the options, "zorvane.conf" or the server's cookie file. It keeps no state;
// at most it creates the data directory and an empty "zorvane.conf".
#ifndef ZORVANE_TOOLS_RPC_CLIENT_H
#define ZORVANE_TOOLS_RPC_CLIENT_H

#include <univalue.h>

#include <cstdint>
#include <iosfwd>
#include <string>

// The pause between two attempts under "-rpcwait".
static const int64_t RPC_WAIT_RETRY_MILLISECONDS = 1000;

// The option part of the usage text.
std::string CliHelpText();

// Parses the command line, reads the configuration file and selects the network. Returns 0 (the
// usage was printed on out), 1 (a failure, message on err) or -1 (run the command).
int AppInitRPC(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// The exit status of a server error code: |code| taken in 64 bits, reduced to the byte the
// process can return; a non-zero code whose low byte is 0 gives 1, so no error exits 0.
int RpcErrorExitStatus(int64_t code);

// What the client prints for one reply and the exit status it ends with.
struct RpcCommandOutcome {
    std::string text;
    int status = 0;
};
// The outcome of a reply object: the result (nothing for null, a string as it is, any other value
// as JSON indented by 2), or "error code: <code>\n" and "error message:\n<message>" with
// RpcErrorExitStatus. Throws CConnectionFailed "server in warmup" for code -28 when fWait; the
// JSON library's error when "error" has no 32-bit integer "code".
RpcCommandOutcome InterpretRpcReply(const UniValue& reply, bool fWait);

// Runs the command (retrying each second under "-rpcwait" while the server cannot be reached, warms
// up or has not written its cookie file yet) and prints the outcome with a newline, on out for
// status 0, else on err. A client failure prints "error: <text>" and gives 1. Returns the exit status.
int CommandLineRPC(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// The program entry over the process's standard streams; the result is the exit status.
int RpcClientMain(int argc, const char* const argv[]);

#endif // ZORVANE_TOOLS_RPC_CLIENT_H
