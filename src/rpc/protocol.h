// The JSON shapes of the JSON-RPC interface (request, reply, error object), the error codes that
// travel in them, and the cookie file through which a local client logs in when no password is
// configured. Shared by the RPC server and the command-line client; needs nothing of the server.
//
// Every text form is the compact JSON form followed by one "\n".
#ifndef ZORVANE_RPC_PROTOCOL_H
#define ZORVANE_RPC_PROTOCOL_H

#include <boost/filesystem/path.hpp>

#include <string>

class UniValue;

// Error codes of JSON-RPC error objects. The four below -32000 are the JSON-RPC 2.0 ones; the
// server answers -32600 with HTTP 400, -32601 with 404 and every other code with 500.
enum RPCErrorCode {
    RPC_PARSE_ERROR = -32700,       // body not JSON, bad top level, or an unexpected exception
    RPC_INVALID_REQUEST = -32600,   // malformed request object
    RPC_METHOD_NOT_FOUND = -32601,
    RPC_INTERNAL_ERROR = -32603,
    RPC_CLIENT_P2P_DISABLED = -31,  // peer-to-peer functions unavailable
    RPC_CLIENT_NODE_NOT_CONNECTED = -29,
    RPC_IN_WARMUP = -28,            // the server is still starting; the message is its status
    RPC_VERIFY_ALREADY_IN_CHAIN = -27, // the transaction has an unspent output in the chain
    RPC_VERIFY_REJECTED = -26,      // the transaction or block was found invalid
    RPC_VERIFY_ERROR = -25,         // a block or transaction check ended in an error state
    RPC_CLIENT_NODE_NOT_ADDED = -24,
    RPC_CLIENT_NODE_ALREADY_ADDED = -23,  // also: ban target invalid or already banned
    RPC_DESERIALIZATION_ERROR = -22,
    RPC_DATABASE_ERROR = -20,       // a database could not be read or a block-validity change failed
    RPC_WALLET_ALREADY_UNLOCKED = -17,
    RPC_WALLET_ENCRYPTION_FAILED = -16,
    RPC_WALLET_WRONG_ENC_STATE = -15, // e.g. walletlock on an unencrypted wallet
    RPC_WALLET_PASSPHRASE_INCORRECT = -14,
    RPC_WALLET_UNLOCK_NEEDED = -13, // the wallet's keys are locked; enter the passphrase first
    RPC_WALLET_KEYPOOL_RAN_OUT = -12,
    RPC_WALLET_INVALID_ACCOUNT_NAME = -11,
    RPC_CLIENT_IN_INITIAL_DOWNLOAD = -10, // still downloading blocks or masternode-layer data
    RPC_CLIENT_NOT_CONNECTED = -9,  // no peers (also: shutting down during a long poll)
    RPC_INVALID_PARAMETER = -8,
    RPC_OUT_OF_MEMORY = -7,
    RPC_WALLET_INSUFFICIENT_FUNDS = -6,
    RPC_INVALID_ADDRESS_OR_KEY = -5,
    RPC_WALLET_ERROR = -4,          // a wallet operation failed; the message says why
    RPC_TYPE_ERROR = -3,
    RPC_FORBIDDEN_BY_SAFE_MODE = -2, // a warning is active and the command may not run meanwhile
    RPC_MISC_ERROR = -1,            // any other failure, including exceptions without a code
};

// {"method": method, "params": params, "id": id} as text with "\n" appended. Never fails.
std::string JSONRPCRequestObj(const std::string& strMethod, const UniValue& params, const UniValue& id);
// {"result", "error", "id"}; "result" is null whenever error is not null. Never fails.
UniValue JSONRPCReplyObj(const UniValue& result, const UniValue& error, const UniValue& id);
// JSONRPCReplyObj as text with "\n" appended.
std::string JSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id);
// {"code": code, "message": message}: what command handlers throw.
UniValue JSONRPCError(int code, const std::string& message);

// The cookie's user name; the password is 64 lower-case hex digits of 32 random bytes.
extern const char* const COOKIEAUTH_USER;

// "-rpccookiefile" (default ".cookie"); a path that is not absolute lies in the selected
// network's data directory. Requires a selected network.
boost::filesystem::path GetAuthCookieFile();
// Writes a new cookie "__cookie__:<64 hex>" (no line end) to GetAuthCookieFile: into a fresh
// temporary file of mode 0600 (whatever the umask), renamed over the old cookie, so a reader sees
// the old cookie or the new one, never half of one. Logs the path, never the cookie. False, with
// a log line and the old file untouched, when the file cannot be written; the cookie goes to
// *cookieOut when given and the write succeeded.
bool GenerateAuthCookie(std::string* cookieOut = nullptr);
// The first line of GetAuthCookieFile (up to the first "\n"; the whole file when it has none) into
// *cookieOut when given. False only when the file cannot be opened; the content is not checked.
bool GetAuthCookie(std::string* cookieOut = nullptr);

#endif // ZORVANE_RPC_PROTOCOL_H
