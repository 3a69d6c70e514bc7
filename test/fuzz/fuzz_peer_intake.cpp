// Transactions and data requests from a peer through the intake of a node holding the committed
// regtest chain: after a whole "version" and "verack", the first input byte picks the message
// ("tx", "sx", "nxtx", "getdata", "inv", "mempool", "getblocks", "getheaders", "notfound") and
// whether the rest is its payload as it stands or, for the three transaction messages, the
// recipe of a transaction that spends mature fixture coinbases, signed with the fixture key, so
// that the fuzzer reaches the pool's acceptance rules and the requests reach stored blocks and
// pooled transactions. Whatever the bytes: no crash, no exception out of the intake, the ban
// score never goes down, and the pool stays consistent.
#include "chain/chainstate_globals.h"
#include "mempool/txmempool.h"
#include "net/connman.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/process_messages.h"
#include "p2p/validation_listener.h"
#include "p2p/version_message.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "script/sign.h"

#include "fuzz_chain_node.h"
#include "fuzz_peer.h"
#include "fuzz_util.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const char* const COMMANDS[] = {"tx", "sx", "nxtx", "getdata", "inv", "mempool", "getblocks", "getheaders", "notfound"};
constexpr size_t TX_COMMANDS = 3;
// The fixture's coinbases up to this height have matured at its tip.
constexpr int MATURE_HEIGHT = 50;

struct IntakeNode {
    fuzz::ChainNode chain;
    CConnman connman;
    std::unique_ptr<PeerLogicValidation> listener;
    CBasicKeyStore keystore;
    IntakeNode() : listener(std::make_unique<PeerLogicValidation>(&connman))
    {
        keystore.AddKey(chain.key.key);
        mempool.SetCheckFrequency(UINT32_MAX);
    }
};

std::vector<char> VersionPayload()
{
    CDataStream ss(SER_NETWORK, INIT_PROTO_VERSION);
    ss << int32_t{PROTOCOL_VERSION} << uint64_t{NODE_NETWORK} << int64_t{GetTime()} << CPeerAddress()
       << CPeerAddress() << uint64_t{42} << std::string("/Fuzz:1.0/") << int32_t{0} << true;
    return std::vector<char>(ss.begin(), ss.end());
}

// A transaction the recipe describes: up to three inputs from mature coinbases (possibly one
// twice), up to three outputs to the fixture key or to a script from the recipe, lock time and
// sequence from it; signed where the fixture key can sign.
std::vector<unsigned char> Recipe(const IntakeNode& node, FuzzedDataProvider& provider)
{
    CMutableTransaction tx;
    tx.nVersion = provider.ConsumeIntegralInRange<int32_t>(0, 3);
    tx.nLockTime = provider.ConsumeBool() ? 0 : provider.ConsumeIntegral<uint32_t>();
    const uint32_t nSequence = provider.ConsumeBool() ? CTxIn::SEQUENCE_FINAL : provider.ConsumeIntegral<uint32_t>();
    CAmount nIn = 0;
    for (int i = provider.ConsumeIntegralInRange<int>(1, 3); i > 0; --i) {
        const CTransaction& coinbase = node.chain.blocks[provider.ConsumeIntegralInRange<int>(1, MATURE_HEIGHT)].vtx[0];
        tx.vin.emplace_back(COutPoint(coinbase.GetHash(), 0), CScript(), nSequence);
        nIn += coinbase.vout[0].nValue;
    }
    for (int i = provider.ConsumeIntegralInRange<int>(1, 3); i > 0; --i) {
        const CAmount nValue = provider.ConsumeBool() ? nIn / 4 : provider.ConsumeIntegral<CAmount>();
        if (provider.ConsumeBool()) {
            tx.vout.emplace_back(nValue, node.chain.key.script);
        } else {
            const std::vector<unsigned char> script = provider.ConsumeBytes<unsigned char>(provider.ConsumeIntegralInRange<size_t>(0, 64));
            tx.vout.emplace_back(nValue, CScript(script.begin(), script.end()));
        }
    }
    for (unsigned int i = 0; i < tx.vin.size(); ++i) SignSignature(node.keystore, node.chain.key.script, tx, i);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << tx;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static IntakeNode& intake = *new IntakeNode(); // lives as long as the process
    if (size == 0 || size > MAX_MESSAGE_PAYLOAD) return 0;
    const size_t nCommand = data[0] % (sizeof(COMMANDS) / sizeof(COMMANDS[0]));
    const bool fRecipe = (data[0] & 0x80) && nCommand < TX_COMMANDS;
    FuzzedDataProvider provider(data + 1, size - 1);
    const std::vector<unsigned char> payload =
        fRecipe ? Recipe(intake, provider) : std::vector<unsigned char>(data + 1, data + size);

    mempool.Clear();
    ResetPeerLogicState();
    strUserAgent = "/Zorvane:5.2.2/";
    CNode node(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    InitializeNode(&node, intake.connman);
    {
        LOCK(node.cs_filter);
        node.fRelayTransactions = true;
    }
    const std::vector<char> version = VersionPayload();
    fuzz::Deliver(node, fuzz::Frame("version", reinterpret_cast<const uint8_t*>(version.data()), version.size()));
    fuzz::Deliver(node, fuzz::Frame("verack", nullptr, 0));
    std::atomic<bool> interrupt{false};
    ProcessMessages(&node, intake.connman, interrupt);
    ProcessMessages(&node, intake.connman, interrupt);
    fuzz::Check(node.fHandshakeDone);

    fuzz::Deliver(node, fuzz::Frame(COMMANDS[nCommand], payload.data(), payload.size()));
    const int nScoreBefore = fuzz::BanScore(node.nId);
    ProcessMessages(&node, intake.connman, interrupt);
    fuzz::Check(fuzz::BanScore(node.nId) >= nScoreBefore);
    {
        LOCK(cs_main);
        mempool.CheckConsistency(*pcoinsTip);
    }
    bool fUpdate = false;
    FinalizeNode(node.nId, fUpdate);
    return 0;
}
