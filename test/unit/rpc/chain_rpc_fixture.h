// What the tests of the chain commands and the REST interface share: a node's chain state on a
// fresh data directory (the validation tests' node fixture: real databases and block files, the
// committed 150-block regtest chain at hand, blocks mined at test time) and calls of command
// handlers with their parameters given as JSON text.
#ifndef ZORVANE_TEST_UNIT_RPC_CHAIN_RPC_FIXTURE_H
#define ZORVANE_TEST_UNIT_RPC_CHAIN_RPC_FIXTURE_H

#include "validation/node_fixture.h"

#include "rpc/protocol.h"
#include "rpc/server.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"
#include "validation/mempool_accept.h"

#include <univalue.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace rpctest {

// A JSON array from its text, as a client would send the parameters.
inline UniValue JSONParams(const std::string& json = "[]")
{
    UniValue params;
    if (!params.read(json) || !params.isArray()) throw std::logic_error("bad test parameters: " + json);
    return params;
}

// What a call threw: the JSON error object's code and message, or -1 and the text of another
// exception (as the server would answer it); code 0 when nothing was thrown.
struct CallError {
    int code = 0;
    std::string message;
};

inline CallError ErrorOf(rpcfn_type actor, const std::string& json = "[]")
{
    try {
        actor(JSONParams(json), false);
    } catch (const UniValue& e) {
        return {e["code"].get_int(), e["message"].get_str()};
    } catch (const std::exception& e) {
        return {RPC_MISC_ERROR, e.what()};
    }
    return {};
}

class ChainRPCTest : public nodetest::NodeTest
{
protected:
    explicit ChainRPCTest(const std::vector<std::string>& options = {}) : NodeTest(true, options) {}

    static UniValue Call(rpcfn_type actor, const std::string& json = "[]") { return actor(JSONParams(json), false); }

    // Accepts tx into the pool; the test fails when it is refused.
    static void Accept(const CMutableTransaction& tx)
    {
        LOCK(cs_main);
        CValidationState state;
        EXPECT_TRUE(AcceptToMemoryPool(mempool, state, CTransaction(tx), false, nullptr)) << FormatStateMessage(state);
    }

    static std::string Hex(const uint256& hash) { return hash.GetHex(); }
    static std::string Quoted(const uint256& hash) { return "\"" + hash.GetHex() + "\""; }
    // The parameters naming the fixture block at that height.
    static std::string HashParam(int nHeight) { return "[" + Quoted(nodetest::FixtureBlocks()[nHeight].GetHash()) + "]"; }

    // The network form in hex.
    template <typename T>
    static std::string HexOf(const T& obj)
    {
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << obj;
        return HexEncode(ss.begin(), ss.end());
    }
};

} // namespace rpctest

#endif // ZORVANE_TEST_UNIT_RPC_CHAIN_RPC_FIXTURE_H
