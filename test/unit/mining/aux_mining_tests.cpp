// Merged mining on the regtest chain (active from the start there): "createauxblock" with its
// cache, and "submitauxblock" with parent-chain proofs made in the test.
#include "chain/auxpow_builder.h"
#include "mining_rpc_fixture.h"
#include "util/log_capture.h"

#include "chain/initial_download.h"
#include "chain/subsidy.h"
#include "chainfixture/nonce_search.h"
#include "mining/block_template.h"
#include "textforms/base58_address.h"

#include <algorithm>

using miningrpctest::Args;
using miningrpctest::Call;
using miningrpctest::ErrorOf;
using miningrpctest::KeysOf;

namespace {

class AuxMiningTest : public miningrpctest::MiningRpcTest
{
protected:
    UniValue Create() const { return Call("createauxblock", Args({signer.key.address})); }

    static UniValue CreateFor(const std::string& address) { return Call("createauxblock", Args({address})); }

    // A script-hash address of this network that is not the fixture key's.
    static std::string OtherAddress() { return CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString(); }

    // The serialised proof for the block of hash: a parent coinbase committing to it, the parent
    // header mined to bits (or, with fMeet false, missing them), then extra bytes.
    static std::string ProofHex(const uint256& hash, uint32_t nBits, bool fMeet = true,
                                const std::vector<unsigned char>& extra = {})
    {
        CAuxPow auxpow = auxpowtest::BuildAuxPow(hash);
        if (fMeet) {
            auxpow.parentHeader.nNonce = 0;
            const std::optional<uint32_t> nonce =
                chainfixture::FindNonce(auxpow.parentHeader, chainfixture::PowHash::SHA256D, nBits, 2);
            EXPECT_TRUE(nonce.has_value());
            auxpow.parentHeader.nNonce = nonce.value_or(0);
            auxpow.hashParentBlock = auxpow.parentHeader.GetHash();
        } else {
            auxpowtest::MineParent(auxpow, nBits, false);
        }
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << auxpow;
        std::vector<unsigned char> bytes(ss.begin(), ss.end());
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        return HexEncode(bytes.begin(), bytes.end());
    }

    static UniValue SubmitAux(const std::string& hash, const std::string& proof)
    {
        return Call("submitauxblock", Args({hash, proof}));
    }
};

uint32_t BitsOf(const UniValue& reply) { return static_cast<uint32_t>(std::stoul(reply["bits"].get_str(), nullptr, 16)); }

} // namespace

TEST_F(AuxMiningTest, ReplyDescribesAMergeMinedBlock)
{
    LoadChain();
    const UniValue reply = Create();
    EXPECT_EQ(KeysOf(reply), (std::vector<std::string>{"hash", "chainid", "previousblockhash", "coinbasevalue", "bits",
                                                       "height", "target", "_target"}));
    EXPECT_EQ(reply["chainid"].get_int(), 8260);
    EXPECT_EQ(reply["previousblockhash"].get_str(), Tip()->GetBlockHash().GetHex());
    EXPECT_EQ(reply["height"].get_int(), 151);

    // The target's bytes from the least significant up: the usual text read backwards by byte.
    arith_uint256 target;
    target.SetCompact(BitsOf(reply));
    std::string usual = target.GetHex();
    std::string reversed;
    for (size_t i = usual.size(); i >= 2; i -= 2) reversed += usual.substr(i - 2, 2);
    EXPECT_EQ(reply["target"].get_str(), reversed);
    EXPECT_EQ(reply["_target"].get_str(), reversed);

    // Half of the subsidy is given up against an ordinary template of the same height.
    std::unique_ptr<CBlockTemplate> ordinary = CreateNewBlock(Params(), signer.key.script, ALGO_SHA256D);
    const CAmount nSubsidy = GetBlockSubsidy(Tip()->nBits, Tip()->nHeight, Params().GetConsensus());
    EXPECT_EQ(reply["coinbasevalue"].get_int64(), ordinary->block.vtx[0].vout[0].nValue - GetAuxPowSubsidyShare(nSubsidy));
}

TEST_F(AuxMiningTest, RefusalsAndWorkWithoutPeersOnTheOnDemandNetwork)
{
    LoadChain();
    EXPECT_EQ(ErrorOf("createauxblock", Args({"nonsense"})).code, -5);
    EXPECT_EQ(ErrorOf("createauxblock", Args({"nonsense"})).message, "Invalid coinbase payout address");
    EXPECT_EQ(ErrorOf("createauxblock", Args({UniValue(5)})).code, -1);
    EXPECT_EQ(ErrorOf("createauxblock").code, -1);
    EXPECT_EQ(ErrorOf("submitauxblock", Args({"00"})).code, -1);

    // No peers and downloading: blocks are mined on demand here, so work is still handed out.
    DisconnectPeer();
    SetMockTime(Tip()->GetBlockTime() + 7 * 60 * 60);
    ResetInitialBlockDownloadLatch();
    ASSERT_TRUE(IsInitialBlockDownload());
    EXPECT_TRUE(Create()["hash"].isStr());

    g_connman.reset();
    EXPECT_EQ(ErrorOf("createauxblock", Args({signer.key.address})).code, -31);
}

TEST_F(AuxMiningTest, CachedBlockIsHandedOutAgainWhileFresh)
{
    LoadChain();
    const std::string hash = Create()["hash"].get_str();
    EXPECT_EQ(Create()["hash"].get_str(), hash);
    const std::string other = CreateFor(OtherAddress())["hash"].get_str();
    EXPECT_NE(other, hash);

    // A changed pool: the same block for 60 seconds after the latest build, then a new one.
    AcceptSpend({FixtureCoinbase(5)}, {ToKey(FixtureCoinbaseValue(5) - 10000)});
    SetMockTime(GetTime() + 60);
    EXPECT_EQ(Create()["hash"].get_str(), hash);
    SetMockTime(GetTime() + 1);
    const std::string fresh = Create()["hash"].get_str();
    EXPECT_NE(fresh, hash);
    // The earlier block of the address can still be submitted until the tip moves.
    EXPECT_EQ(ErrorOf("submitauxblock", Args({hash, "00"})).code, -22);

    MineOnTip(1);
    const std::string afterTip = Create()["hash"].get_str();
    EXPECT_NE(afterTip, fresh);
    for (const std::string& old : {hash, fresh, other}) {
        EXPECT_EQ(ErrorOf("submitauxblock", Args({old, "00"})).code, -8);
        EXPECT_EQ(ErrorOf("submitauxblock", Args({old, "00"})).message, "block hash unknown");
    }
}

TEST_F(AuxMiningTest, SubmittedProofIsCheckedAndTheBlockConnected)
{
    LoadChain();
    const UniValue reply = Create();
    const std::string hash = reply["hash"].get_str();
    const uint256 blockHash = uint256S(hash);
    const uint32_t nBits = BitsOf(reply);

    EXPECT_EQ(ErrorOf("submitauxblock", Args({std::string(64, 'a'), "00"})).message, "block hash unknown");
    // A truncated proof.
    const std::string proof = ProofHex(blockHash, nBits);
    EXPECT_EQ(ErrorOf("submitauxblock", Args({hash, proof.substr(0, proof.size() - 20)})).code, -22);
    EXPECT_EQ(ErrorOf("submitauxblock", Args({hash, proof.substr(0, proof.size() - 20)})).message,
              "auxpow decode failed");

    // A parent block that misses the target: refused, and the reason logged.
    {
        LogCapture log;
        EXPECT_FALSE(SubmitAux(hash, ProofHex(blockHash, nBits, false)).get_bool());
        EXPECT_NE(log.Finish().find("submitauxblock: block " + hash + " rejected: "), std::string::npos);
    }
    EXPECT_EQ(Tip()->nHeight, 150);

    // Bytes after the proof are ignored.
    EXPECT_TRUE(SubmitAux(hash, proof + "0102").get_bool());
    EXPECT_EQ(Tip()->GetBlockHash(), blockHash);
    EXPECT_EQ(Tip()->nVersion & (BLOCK_VERSION_AUXPOW | BLOCK_VERSION_ALGO), BLOCK_VERSION_AUXPOW | BLOCK_VERSION_SHA256D);
    EXPECT_EQ(Tip()->nVersion / 65536, 8260);
}

TEST_F(AuxMiningTest, AfterSixSha256dBlocksMergeMinedWorkIsHandedOutAndAccepted)
{
    // Heights 66 to 71 are six SHA256D blocks within the hour after the scrypt block at 65: a
    // seventh plain SHA256D block is refused, a merge-mined one is an algorithm of its own.
    LoadChain(71);
    EXPECT_EQ(ErrorOf("getblocktemplate").message,
              "too-many-same-algo: 6 sha256d blocks in a row, waiting for another algo or 60 minutes of quiet");
    const UniValue reply = Create();
    const uint256 blockHash = uint256S(reply["hash"].get_str());
    EXPECT_TRUE(SubmitAux(reply["hash"].get_str(), ProofHex(blockHash, BitsOf(reply))).get_bool());
    EXPECT_EQ(Tip()->GetBlockHash(), blockHash);
    EXPECT_EQ(Tip()->nHeight, 72);
    EXPECT_EQ(GetAlgoOfHeader(Tip()->nVersion, Tip()->nHeight, Params().GetConsensus()), ALGO_AUXPOW);
}
