/*
 * Two command handlers and their registration, kept thin over the Lighthouse modules that hold the
 * state and the rules. The reading handler turns the current status straight into JSON. The
 * submitting one takes its argument from hex text to bytes to a decoded notice, lets
 * ProcessLighthouseNotice judge it, and starts the relay only after acceptance. Malformed input
 * ends in an exception, while a well-formed notice that is refused is still an ordinary result.
 */
#include "rpc/lighthouse_commands.h"

#include "mining/lighthouse_notice.h"
#include "mining/lighthouse_relay.h"
#include "mining/lighthouse_state.h"
#include "mining/lighthouse_status.h"
#include "net/connman.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exactly one notice in bytes; throws the stream's failure, or "trailing data".
CLighthouseNotice DecodeNotice(const std::vector<unsigned char>& bytes)
{
    // The bytes are read in the network serialization at PROTOCOL_VERSION, so the submitted hex
    // must have been written in that form.
    CDataStream stream(bytes, SER_NETWORK, PROTOCOL_VERSION);
    CLighthouseNotice notice;
    stream >> notice;
    // A complete notice followed by even one more byte is refused; without this check the surplus
    // would be dropped silently and the caller told nothing.
    if (!stream.empty()) throw std::runtime_error("trailing data");
    return notice;
}

} // namespace

UniValue getlighthouse(const UniValue& params, bool fHelp)
{
    // A single stray argument gets the usage text, just as a help request does, and the status is
    // not read.
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getlighthouse\n"
            "\nReturns the Kelbrin Lighthouse upgrade notice this node holds and what it means for this node.\n"
            "\nResult:\n"
            "{\n"
            "  \"local_version\": n,        (numeric) The client version this node reports\n"
            "  \"tip_height\": n,           (numeric) The chain tip height last seen, -1 before the first\n"
            "  \"have_notice\": true|false, (boolean) Whether a notice is held\n"
            "  \"notice\": {                (object) The held notice, only when there is one\n"
            "    \"coin\": \"xxx\",           (string) The coin it is meant for\n"
            "    \"sequence\": n,           (numeric) Its serial number\n"
            "    \"min_version\": n,        (numeric) The lowest client version still up to date\n"
            "    \"deadline_height\": n,    (numeric) The block from which out-of-date nodes stop mining work\n"
            "    \"message\": \"xxx\"         (string) The signer's text\n"
            "  },\n"
            "  \"outdated\": true|false,    (boolean) A notice is held and local_version is below its minimum\n"
            "  \"past_deadline\": true|false, (boolean) Outdated and the tip has reached the deadline\n"
            "  \"fuse\": true|false,        (boolean) Whether -lighthousefuse is set\n"
            "  \"mining_allowed\": true|false (boolean) Whether this node hands out mining work\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getlighthouse", "") + HelpExampleRpc("getlighthouse", ""));
    }
    return LighthouseStatusToJSON(GetLighthouseStatus());
}

UniValue submitlighthouse(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "submitlighthouse \"hexnotice\"\n"
            "\nHands the node a signed Kelbrin Lighthouse notice. When it is valid and newer than the one held,\n"
            "it is kept, saved and passed on to all peers.\n"
            "\nArguments:\n"
            "1. \"hexnotice\"    (string, required) The serialized notice, hex-encoded\n"
            "\nResult:\n"
            "{\n"
            "  \"accepted\": true|false, (boolean) Whether the notice was taken\n"
            "  \"reason\": \"...\"         (string) Why not, only when it was refused\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("submitlighthouse", "\"hexnotice\"") + HelpExampleRpc("submitlighthouse", "\"hexnotice\""));
    }
    // Parsed outside the try block, so that bad hex keeps the error ParseHexV raises and is not
    // reported as a decode failure.
    const std::vector<unsigned char> bytes = ParseHexV(params[0], "hexnotice");
    CLighthouseNotice notice;
    try {
        notice = DecodeNotice(bytes);
    } catch (const std::exception& e) {
        // Input that ends too early and input that runs on share this code; the second reads
        // "Notice decode failed: trailing data".
        throw JSONRPCError(RPC_DESERIALIZATION_ERROR, std::string("Notice decode failed: ") + e.what());
    }

    std::string strReason;
    const bool fAccepted = ProcessLighthouseNotice(notice, &strReason);
    UniValue result(UniValue::VOBJ);
    result.pushKV("accepted", fAccepted);
    if (!fAccepted) {
        // A refusal is returned and not thrown, so a caller must look at "accepted" and cannot
        // rely on the absence of an error.
        result.pushKV("reason", strReason);
    } else if (g_connman) {
        // The call is handed no notice, only the connection manager, so it has to follow the
        // processing that stores the new one. Without a connection manager the notice still counts
        // as accepted.
        RelayLighthouseNotice(*g_connman);
    }
    return result;
}

void RegisterLighthouseRPCCommands()
{
    // The strings must match the names of the command table's rows, since the handlers are bound
    // by name.
    BindRPCHandler("getlighthouse", &getlighthouse);
    BindRPCHandler("submitlighthouse", &submitlighthouse);
}
