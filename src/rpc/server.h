// The RPC dispatcher: the command record and the table that finds commands by name, the parsed
// request, the execution of one call and of a batch, the help listing, and the server's run
// flag, warm-up state and signals. Every JSON-RPC call of the node runs through CRPCTable::execute.
//
// Handler contract: a handler gets the parameters (a JSON array; null during help) and the help
// flag. With the help flag, or with parameters it does not accept, it throws a std::runtime_error
// whose text is its help (first line: the synopsis). Otherwise it returns its result or throws a
// JSON error object (JSONRPCError of rpc/protocol.h); any other std::exception reaches the caller
// as code -1 with its text.
#ifndef ZORVANE_RPC_SERVER_H
#define ZORVANE_RPC_SERVER_H

#include <univalue.h>

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A command handler; see the contract above.
typedef UniValue (*rpcfn_type)(const UniValue& params, bool fHelp);

// One row of the command table.
class CRPCCommand
{
public:
    std::string category; // help group; "hidden" keeps the command out of the full listing
    std::string name;     // the method a caller sends
    rpcfn_type actor;
    bool okSafeMode;      // may run while the "rpc" warning is active
};

// An ordered index, by byte-wise name, of rows it does not own. Immutable after construction and
// read without a lock.
class CRPCTable
{
public:
    // Indexes rows[0..count) in order; a later row with a used name replaces the earlier one.
    // The rows must outlive the table.
    CRPCTable(const CRPCCommand* rows, size_t count);
    CRPCTable(const CRPCTable&) = delete;
    CRPCTable& operator=(const CRPCTable&) = delete;

    // The row of that name, or null.
    const CRPCCommand* operator[](const std::string& name) const;

    // Runs one call: -28 with the warm-up status during warm-up, -32601 "Method not found" for an
    // unknown name; then the PreCommand signal (whose slots may throw; that passes through) and
    // the handler. A JSON error object thrown by the handler passes through, another
    // std::exception becomes -1 with its text, anything else passes through.
    UniValue execute(const std::string& strMethod, const UniValue& params) const;

    // The whole help of one command, or (for "") the synopsis of every command that is not hidden,
    // grouped under "== Category ==" headings; "help: unknown command: <name>" when nothing
    // answers. Never ends in a newline. Exceptions of handlers that are not std::exception escape.
    std::string help(const std::string& strCommand) const;

    // Every name, in byte-wise order.
    std::vector<std::string> listCommands() const;

private:
    // Appends the help of one row: its whole text, or in the listing (with a heading when its
    // category changes) the first line; nothing when the handler has no help to show.
    static void AppendHelp(const CRPCCommand& cmd, bool listing, std::string& strRet, std::string& category);

    std::map<std::string, const CRPCCommand*> mapCommands;
    // The rows by category and then name, the order of the listing; fixed at construction.
    std::vector<const CRPCCommand*> vListing;
};

// The node's one table, over every row of rpc/command_table.h; built when the program loads.
extern const CRPCTable tableRPC;

// One parsed call.
class JSONRPCRequest
{
public:
    UniValue id;           // null until parse() has read it
    std::string strMethod;
    UniValue params;       // an array after a successful parse

    // Fills the request from one request object. Throws -32600 "Invalid Request object" (not an
    // object; id stays null), "Missing method", "Method must be a string" or "Params must be an
    // array"; the id is taken before any of the last three checks. A missing or null "params"
    // gives an empty array.
    void parse(const UniValue& valRequest);
};

// Runs every element of the array in order on tableRPC and returns the reply array as compact
// text with "\n". A failing element gets an error reply (errors other than JSON error objects as
// -32700 with their text) and never stops the batch.
std::string JSONRPCExecBatch(const UniValue& vReq);

// Sets the run flag and emits Started. Always true.
bool StartRPC();
// Clears the run flag; long-running handlers poll IsRPCRunning.
void InterruptRPC();
// Destroys every pending timer (none fires afterwards) and emits Stopped.
void StopRPC();
bool IsRPCRunning();

// Replaces the warm-up status text (start-up connects this to its progress messages).
void SetRPCWarmupStatus(const std::string& newStatus);
// Ends the warm-up: calls are executed from now on. Calling it a second time is a programming
// error (asserted).
void SetRPCWarmupFinished();
// Whether the server is warming up; the status text goes to *statusOut when given.
bool RPCIsInWarmup(std::string* statusOut = nullptr);

// The server's signals. Slots may be connected from any thread; each call returns the connection,
// which the caller may keep to disconnect.
namespace RPCServer {
boost::signals2::connection OnStarted(std::function<void()> slot);
boost::signals2::connection OnStopped(std::function<void()> slot);
// Emitted by execute before every handler runs; a slot refuses the call by throwing.
boost::signals2::connection OnPreCommand(std::function<void(const CRPCCommand&)> slot);
// Never emitted; kept as a connectable signal.
boost::signals2::connection OnPostCommand(std::function<void(const CRPCCommand&)> slot);
} // namespace RPCServer

#endif // ZORVANE_RPC_SERVER_H
