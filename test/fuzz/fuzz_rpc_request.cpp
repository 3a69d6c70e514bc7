// Untrusted JSON-RPC bodies and Authorization headers, as the server's handler of "/" meets
// them: every body is answered by a reply or an error object, never a crash, and the parameter
// readers refuse bad values with error objects only.
#include "rpc/http_auth.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "util/shutdown.h"

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

// What the handler of "/" does with a body after the login.
void FuzzBody(const std::string& body)
{
    JSONRPCRequest jreq;
    try {
        UniValue request;
        if (!request.read(body)) return;
        if (request.isObject()) {
            jreq.parse(request);
            JSONRPCReply(tableRPC.execute(jreq.strMethod, jreq.params), NullUniValue, jreq.id);
        } else if (request.isArray()) {
            const std::string reply = JSONRPCExecBatch(request);
            UniValue replies;
            Check(replies.read(reply) && replies.isArray() && replies.size() == request.size());
        }
    } catch (const UniValue& error) {
        Check(error.isObject());
    } catch (const std::exception&) {
    }
    // A "stop" in the body only sets the request flag.
    fRequestShutdown = false;
}

template <typename Read>
void RefusedOnlyByErrorObjects(Read read)
{
    try {
        read();
    } catch (const UniValue& error) {
        Check(find_value(error, "code").isNum());
    }
}

void FuzzParameters(const UniValue& value)
{
    RefusedOnlyByErrorObjects([&] {
        const CAmount amount = AmountFromValue(value);
        Check(AmountFromValue(ValueFromAmount(amount)) == amount);
    });
    RefusedOnlyByErrorObjects([&] { ParseHashV(value, "hash"); });
    RefusedOnlyByErrorObjects([&] { ParseHexO(value, "data"); });
    RefusedOnlyByErrorObjects([&] { RPCTypeCheck(value, {UniValue::VSTR, UniValue::VNUM, UniValue::VOBJ}, true); });
    RefusedOnlyByErrorObjects(
        [&] { RPCTypeCheckObj(value, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}}, false); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (RPCIsInWarmup()) SetRPCWarmupFinished();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzBody(text);

    UniValue value;
    if (value.read(text)) FuzzParameters(value);
    FuzzParameters(UniValue(text));

    const std::vector<RPCAuthEntry> entries = ParseRPCAuthEntries({"bob:salt$hash", text});
    CheckRPCAuthorization(text, "alice:secret", entries);
    CheckRPCAuthorization("Basic " + text, text, entries);
    return 0;
}
