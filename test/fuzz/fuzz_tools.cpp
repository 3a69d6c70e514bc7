// Untrusted command lines of the raw transaction editor and untrusted replies to the RPC client.
// Neither may crash; a refused editing command leaves the transaction as it was.
#include "chainparams/chainparams.h"
#include "primitives/transaction.h"
#include "textforms/tx_hex.h"
#include "tools/rawtx_commands.h"
#include "tools/rpc_client.h"
#include "tools/rpc_conversion.h"
#include "tools/rpc_http_exchange.h"

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

// Each line is one "word=value" command of the editor ("load" would read files: skipped).
void FuzzEditor(const std::string& text)
{
    CMutableTransaction tx;
    RawTxRegisterMap registers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        const std::string word = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (word == "load") continue;
        const std::string before = EncodeHexTx(CTransaction(tx));
        try {
            MutateTx(tx, word, value, registers);
        } catch (const std::exception&) {
            Check(EncodeHexTx(CTransaction(tx)) == before);
        }
    }
}

// A reply body with the HTTP status chosen by the first byte, then its interpretation.
void FuzzReply(unsigned char selector, const std::string& body)
{
    static const int statuses[] = {0, 200, 400, 401, 403, 404, 500, 503};
    RpcHttpResponse response;
    response.status = statuses[selector % 8];
    response.body = body;
    try {
        const UniValue reply = JudgeRpcResponse(response, "127.0.0.1:1");
        Check(reply.isObject() && !reply.empty());
        const RpcCommandOutcome outcome = InterpretRpcReply(reply, (selector & 8) != 0);
        Check(outcome.status >= 0 && outcome.status <= 255);
    } catch (const std::exception&) {
    }
}

// Parameters of a listed method, one per line.
void FuzzConversion(const std::string& text)
{
    std::vector<std::string> params;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) params.push_back(line);
    try {
        const UniValue converted = ConvertRpcParameters("sendmany", params);
        Check(converted.size() == params.size());
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool selected = [] {
        SelectParams("regtest");
        return true;
    }();
    (void)selected;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        FuzzEditor(rest);
        break;
    case 1:
        FuzzReply(data[0] / 3, rest);
        break;
    default:
        FuzzConversion(rest);
        break;
    }
    return 0;
}
