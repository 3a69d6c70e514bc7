/*
 * Compares the chain parameters of main, test and regtest with a table of expected values, one
 * NetworkValues record per network. The ChainParamsPerNetwork tests take a record, look its
 * network up by name through Params(name) and check consensus values, deployments, network
 * settings and the genesis block. The plain tests cover what the table does not hold: the genesis
 * coinbase, the checkpoints, the bank address, unknown names, and the selection and key-swap
 * calls. Those last two change state shared by the whole process, so the swap test puts the old
 * keys back, and the selection test ends on main.
 */
#include "chainparams/chainparams.h"

#include "crypto/scrypt.h"
#include "primitives/merkle.h"
#include "serialize/arith_uint256.h"
#include "util/base_chain_params.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One value serves the three networks, because their genesis blocks hold the same coinbase as
// their sole transaction. A change to the coinbase would change this root and all three genesis
// hashes.
const std::string GENESIS_MERKLE_ROOT = "cde0612ab4e2cc64f16777bd68cfbbad36c3584229790da5d286e02a5580f011";

// Everything the tables give for one network. Hashes are hex text ("" for zero).
struct NetworkValues {
    // Used to look the record up, compared with NetworkIDString() and appended to the test names,
    // so it must hold only characters that GoogleTest allows there.
    const char* name;
    // Consensus
    int nSubsidyHalvingInterval;
    int nMasternodePaymentsStartBlock;
    int nMasternodePaymentsIncreaseBlock;
    int nMasternodePaymentsIncreasePeriod;
    int nSwiftLockKeepLock;
    int nBudgetPaymentsStartBlock;
    int nBudgetPaymentsCycleBlocks;
    int nBudgetPaymentsWindowBlocks;
    int nBudgetProposalEstablishingTime;
    int nSuperblockStartBlock;
    int nSuperblockCycle;
    int nGovernanceMinQuorum;
    int nGovernanceFilterElements;
    int nMasternodeMinimumConfirmations;
    // Counted within nMajorityWindow: 750 of the last 1000 blocks on main and regtest, 51 of 100
    // on test.
    int nMajorityEnforceBlockUpgrade;
    int nMajorityWindow;
    int BIP34Height;
    // Counted within nMinerConfirmationWindow: 1916 of 2016 is about 95% on main, while 1512 of
    // 2016 on test and 108 of 144 on regtest are 75%.
    uint32_t nRuleChangeActivationThreshold;
    uint32_t nMinerConfirmationWindow;
    // All 64 digits with the leading zeros, since it is compared with the text that GetHex()
    // returns.
    const char* powLimit;
    unsigned int bnProofOfWorkLimitBits;  // 2^bits, or 0 for a zero limit
    bool fPowAllowMinDifficultyBlocks;
    int64_t nPowTargetSpacing;
    int nQVXOHeight;
    int nAuxPowAlgoHeight;
    // Indexed by algorithm number. The value 0x1e100000 on test and regtest stands for 0x100000 *
    // 256^27 = 2^236. That equals powLimit on test, but is far below the limit of regtest.
    uint32_t nStartBits[3];
    int nAuxpowChainId;
    // For this and the next field the table records only whether a value is set. The main address
    // and the assumed-valid hash are checked in tests of their own.
    bool hasOzrBankAddress;
    bool hasDefaultAssumeValid;
    // Deployments: bit, start, timeout, window, threshold
    int64_t deployments[3][5];
    // The rest of the record
    unsigned char pchMessageStart[4];
    int nDefaultPort;
    // In seconds: 259200 is three days and 21600 six hours. The test network's 2147483647 is the
    // largest 32-bit int, which in effect switches the age limit off.
    int nMaxTipAge;
    int64_t nDelayGetHeadersTime;
    uint64_t nPruneAfterHeight;
    size_t nSeeds;
    // The same 128 on main and test, so the prefix of an encoded secret does not tell these two
    // apart; regtest has 239.
    unsigned char secretKeyPrefix;
    int nExtCoinType;
    uint32_t genesisTime;
    uint32_t genesisNonce;
    // Compact form of the target the genesis block was mined to. It is not the same as nStartBits,
    // which applies to later blocks.
    uint32_t genesisBits;
    const char* genesisHash;
    bool fMiningRequiresPeers;
    bool fDefaultConsistencyChecks;
    bool fRequireStandard;
    bool fMineBlocksOnDemand;
    bool fTestnetRPCField;
    int64_t nTimeLastCheckpoint;
    int64_t nTransactionsLastCheckpoint;
    double fTransactionsPerDay;
    int nPoolMaxTransactions;
    int nFulfilledRequestExpireTime;
    // False on regtest, where the key text must be empty.
    bool hasSporkKey;
};

// A 1 followed by 59 hex zeros is 2^(4 * 59) = 2^236, the same number that the 236 in the next
// column gives for the big-number limit.
const char* const POW_LIMIT_236 = "0000100000000000000000000000000000000000000000000000000000000000";
// This is 2^255 - 1. It is no power of two, and the big-number limit of regtest is zero, so the
// next column holds 0 there.
const char* const POW_LIMIT_REGTEST = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";

// The test network's nonce is its own (1037059): its genesis shares the coinbase of main, whose
// text was chosen for main's and regtest's nonces.
const NetworkValues NETWORKS[] = {
    {"main", 4730400, 3000000, 0, 0, 24, 3000000, 50000, 100, 86400, 3250000, 50000, 10, 20000, 10, 750, 1000, 1,
     1916, 2016, POW_LIMIT_236, 236, false, 40, 8728761, 8738000, {0x1a431b9b, 0x1c0cccc0, 0x1b0d1b64}, 8260, true,
     true,
     {{28, 1199145601, 1230767999, 0, 0}, {2, 1486252800, 1517788800, 0, 0}, {3, 1508025600, 1539561600, 4032, 3226}},
     {0xd4, 0xc7, 0xc3, 0xcf}, 7899, 259200, 0, 100000, 1, 128, 5, 1367867384, 672176, 0x1e0ffff0,
     "f96c2a1ba3e5e9d4c59eb69d0491940acdcd3d0179ec6c4f76c5d57e6f665318", true, false, true, false, false, 1576373504,
     5615553, 1920.0, 3, 3600, true},
    {"test", 4730400, 200, 220, 10, 6, 240, 100, 10, 1200, 250, 100, 1, 500, 1, 51, 100, 1, 1512, 2016,
     POW_LIMIT_236, 236, true, 40, 0, 0, {0x1e100000, 0x1e100000, 0x1e100000}, 8260, false, false,
     {{28, 1199145601, 1230767999, 0, 0}, {2, 1506556800, 1538092800, 0, 0}, {3, 1505692800, 1537228800, 100, 50}},
     {0xfb, 0xc0, 0xb6, 0xdb}, 17999, 2147483647, 2592000, 1000, 0, 128, 1, 1524863865, 1037059, 0x1e0ffff0,
     "052d8ccc220901f11568d4a2074d5895871b2534b259bc4ee84ab98ab76f1c9f", true, false, false, false, true, 1524863865,
     0, 1000.0, 3, 300, true},
    {"regtest", 150, 240, 350, 10, 6, 1000, 50, 10, 1200, 1500, 10, 1, 100, 1, 750, 1000, -1, 108, 144,
     POW_LIMIT_REGTEST, 0, true, 150, 0, 0, {0x1e100000, 0x1e100000, 0x1e100000}, 8260, false, false,
     {{28, 0, 999999999999, 0, 0}, {2, 0, 999999999999, 0, 0}, {3, 0, 999999999999, 0, 0}},
     {0xfa, 0xb3, 0xb2, 0xdb}, 18444, 21600, 0, 1000, 0, 239, 1, 1392796564, 961533, 0x207fffff,
     "4ee11e38f650b8095c564cca267d0d46d7d87d174fa4fae19350280c8a091ec0", false, true, false, true, false, 0, 0, 0.0,
     3, 300, false},
};

// Test names and messages show the network by name, not the record's bytes.
void PrintTo(const NetworkValues& v, std::ostream* os) { *os << v.name; }

// Each TEST_P below runs once for each record of NETWORKS. The tests reach their network with
// Params(name), so they neither need a selected network nor change the selection.
class ChainParamsPerNetwork : public ::testing::TestWithParam<NetworkValues>
{
};

TEST_P(ChainParamsPerNetwork, ConsensusValues)
{
    const NetworkValues& v = GetParam();
    const Consensus::Params& c = Params(v.name).GetConsensus();
    EXPECT_EQ(c.nSubsidyHalvingInterval, v.nSubsidyHalvingInterval);
    EXPECT_EQ(c.nMasternodePaymentsStartBlock, v.nMasternodePaymentsStartBlock);
    EXPECT_EQ(c.nMasternodePaymentsIncreaseBlock, v.nMasternodePaymentsIncreaseBlock);
    EXPECT_EQ(c.nMasternodePaymentsIncreasePeriod, v.nMasternodePaymentsIncreasePeriod);
    EXPECT_EQ(c.nSwiftLockKeepLock, v.nSwiftLockKeepLock);
    EXPECT_EQ(c.nBudgetPaymentsStartBlock, v.nBudgetPaymentsStartBlock);
    EXPECT_EQ(c.nBudgetPaymentsCycleBlocks, v.nBudgetPaymentsCycleBlocks);
    EXPECT_EQ(c.nBudgetPaymentsWindowBlocks, v.nBudgetPaymentsWindowBlocks);
    EXPECT_EQ(c.nBudgetProposalEstablishingTime, v.nBudgetProposalEstablishingTime);
    EXPECT_EQ(c.nSuperblockStartBlock, v.nSuperblockStartBlock);
    EXPECT_EQ(c.nSuperblockCycle, v.nSuperblockCycle);
    EXPECT_EQ(c.nGovernanceMinQuorum, v.nGovernanceMinQuorum);
    EXPECT_EQ(c.nGovernanceFilterElements, v.nGovernanceFilterElements);
    EXPECT_EQ(c.nMasternodeMinimumConfirmations, v.nMasternodeMinimumConfirmations);
    EXPECT_EQ(c.nMajorityEnforceBlockUpgrade, v.nMajorityEnforceBlockUpgrade);
    EXPECT_EQ(c.nMajorityWindow, v.nMajorityWindow);
    EXPECT_EQ(c.BIP34Height, v.BIP34Height);
    // Null on all three networks, so it has no column in the table; nMinimumChainWork below is
    // treated the same way.
    EXPECT_TRUE(c.BIP34Hash.IsNull());
    EXPECT_EQ(c.nRuleChangeActivationThreshold, v.nRuleChangeActivationThreshold);
    EXPECT_EQ(c.nMinerConfirmationWindow, v.nMinerConfirmationWindow);
    EXPECT_EQ(c.powLimit.GetHex(), v.powLimit);
    // The zero case needs its own branch, since shifting 1 by 0 bits would give 1 and not the zero
    // limit of regtest.
    const CBigNum expectedLimit = v.bnProofOfWorkLimitBits ? CBigNum(1) << v.bnProofOfWorkLimitBits : CBigNum(0);
    // The limit is kept once per element of the array, and all of them must hold the same number.
    // Comparing hex text makes a failure readable.
    for (const CBigNum& limit : c.bnProofOfWorkLimit) EXPECT_EQ(limit.GetHex(), expectedLimit.GetHex());
    EXPECT_EQ(c.fPowAllowMinDifficultyBlocks, v.fPowAllowMinDifficultyBlocks);
    EXPECT_EQ(c.nPowTargetSpacing, v.nPowTargetSpacing);
    EXPECT_EQ(c.nQVXOHeight, v.nQVXOHeight);
    EXPECT_EQ(c.nAuxPowAlgoHeight, v.nAuxPowAlgoHeight);
    for (int algo = 0; algo < 3; algo++) EXPECT_EQ(c.nStartBits[algo], v.nStartBits[algo]) << algo;
    EXPECT_EQ(c.nAuxpowChainId, v.nAuxpowChainId);
    // Turns "has text" into a bool to match the table; the form of the main address is checked by
    // OzrBankAddressIsAMainKeyHashAddress.
    EXPECT_EQ(!c.strOzrBankAddress.empty(), v.hasOzrBankAddress);
    EXPECT_TRUE(c.nMinimumChainWork.IsNull());
    EXPECT_EQ(!c.defaultAssumeValid.IsNull(), v.hasDefaultAssumeValid);
}

TEST_P(ChainParamsPerNetwork, Deployments)
{
    const NetworkValues& v = GetParam();
    const Consensus::Params& c = Params(v.name).GetConsensus();
    // The table's rows follow the index order of vDeployments and there are three of them. A new
    // deployment needs its row in each network's record, or this loop would read past the table.
    for (int pos = 0; pos < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; pos++) {
        const Consensus::BIP9Deployment& d = c.vDeployments[pos];
        EXPECT_EQ(d.bit, v.deployments[pos][0]) << pos;
        EXPECT_EQ(d.nStartTime, v.deployments[pos][1]) << pos;
        EXPECT_EQ(d.nTimeout, v.deployments[pos][2]) << pos;
        EXPECT_EQ(d.nWindowSize, v.deployments[pos][3]) << pos;
        EXPECT_EQ(d.nThreshold, v.deployments[pos][4]) << pos;
    }
}

TEST_P(ChainParamsPerNetwork, NetworkValues)
{
    const NetworkValues& v = GetParam();
    const CChainParams& p = Params(v.name);
    EXPECT_EQ(p.NetworkIDString(), v.name);
    // MessageStart() and the table both give bare arrays. Copying the four bytes into vectors
    // compares their contents, where comparing the pointers would compare addresses.
    EXPECT_EQ(std::vector<unsigned char>(p.MessageStart(), p.MessageStart() + 4),
              std::vector<unsigned char>(v.pchMessageStart, v.pchMessageStart + 4));
    EXPECT_EQ(p.GetDefaultPort(), v.nDefaultPort);
    EXPECT_EQ(p.MaxTipAge(), v.nMaxTipAge);
    EXPECT_EQ(p.DelayGetHeadersTime(), v.nDelayGetHeadersTime);
    EXPECT_EQ(p.PruneAfterHeight(), v.nPruneAfterHeight);
    EXPECT_EQ(p.DNSSeeds().size(), v.nSeeds);
    EXPECT_TRUE(p.FixedSeeds().empty());
    // The two address prefixes and the two extended-key prefixes below are the same on all
    // networks, so they are written here and not in the table. The secret-key prefix varies and
    // comes from the record.
    EXPECT_EQ(p.Base58Prefix(CChainParams::PUBKEY_ADDRESS), std::vector<unsigned char>{30});
    EXPECT_EQ(p.Base58Prefix(CChainParams::SCRIPT_ADDRESS), std::vector<unsigned char>{5});
    EXPECT_EQ(p.Base58Prefix(CChainParams::SECRET_KEY), std::vector<unsigned char>{v.secretKeyPrefix});
    EXPECT_EQ(p.Base58Prefix(CChainParams::EXT_PUBLIC_KEY), (std::vector<unsigned char>{0x04, 0x88, 0xb2, 0x1e}));
    EXPECT_EQ(p.Base58Prefix(CChainParams::EXT_SECRET_KEY), (std::vector<unsigned char>{0x04, 0x88, 0xad, 0xe4}));
    EXPECT_EQ(p.ExtCoinType(), v.nExtCoinType);
    EXPECT_EQ(p.MiningRequiresPeers(), v.fMiningRequiresPeers);
    EXPECT_EQ(p.DefaultConsistencyChecks(), v.fDefaultConsistencyChecks);
    EXPECT_EQ(p.RequireStandard(), v.fRequireStandard);
    EXPECT_EQ(p.MineBlocksOnDemand(), v.fMineBlocksOnDemand);
    EXPECT_EQ(p.TestnetToBeDeprecatedFieldRPC(), v.fTestnetRPCField);
    EXPECT_EQ(p.Checkpoints().nTimeLastCheckpoint, v.nTimeLastCheckpoint);
    EXPECT_EQ(p.Checkpoints().nTransactionsLastCheckpoint, v.nTransactionsLastCheckpoint);
    EXPECT_EQ(p.Checkpoints().fTransactionsPerDay, v.fTransactionsPerDay);
    EXPECT_EQ(p.PoolMaxTransactions(), v.nPoolMaxTransactions);
    EXPECT_EQ(p.FulfilledRequestExpireTime(), v.nFulfilledRequestExpireTime);

    // One alert key everywhere, uncompressed; the spork key is another key of the same form.
    EXPECT_EQ(p.AlertKey(), Params("main").AlertKey());
    // An uncompressed public key is 0x04 followed by two 32-byte coordinates: 1 + 32 + 32 = 65
    // bytes. The check is fatal because the next line reads the first byte.
    ASSERT_EQ(p.AlertKey().size(), 65u);
    EXPECT_EQ(p.AlertKey()[0], 0x04);
    if (v.hasSporkKey) {
        EXPECT_EQ(p.SporkPubKey(), Params("main").SporkPubKey());
        // The spork key is kept as hex text, so the same 65 bytes take 130 digits.
        ASSERT_EQ(p.SporkPubKey().size(), 130u);
        EXPECT_TRUE(IsHexString(p.SporkPubKey()));
        EXPECT_EQ(p.SporkPubKey().substr(0, 2), "04");
        // The alert key is raw bytes and the spork key is text, so the text is decoded first;
        // compared without that they would differ in any case.
        EXPECT_NE(ParseHex(p.SporkPubKey()), p.AlertKey());
    } else {
        EXPECT_TRUE(p.SporkPubKey().empty());
    }

    // Upgrade notices: a compressed key of its own on main and regtest, none on the test network.
    if (v.name == std::string("test")) {
        EXPECT_TRUE(p.LighthouseKey().empty());
    } else {
        // A compressed key is 0x02 or 0x03, which gives the parity of Y, followed by the 32 bytes
        // of X. The length is checked first, as the next line reads byte 0.
        ASSERT_EQ(p.LighthouseKey().size(), 33u);
        EXPECT_TRUE(p.LighthouseKey()[0] == 0x02 || p.LighthouseKey()[0] == 0x03);
        EXPECT_NE(Params("main").LighthouseKey(), Params("regtest").LighthouseKey());
    }
}

TEST_P(ChainParamsPerNetwork, GenesisBlockMeetsItsBitsUnderScrypt)
{
    const NetworkValues& v = GetParam();
    const CChainParams& p = Params(v.name);
    const CBlock& genesis = p.GenesisBlock();
    EXPECT_EQ(genesis.nVersion, 1);
    EXPECT_TRUE(genesis.hashPrevBlock.IsNull());
    EXPECT_EQ(genesis.nTime, v.genesisTime);
    EXPECT_EQ(genesis.nNonce, v.genesisNonce);
    EXPECT_EQ(genesis.nBits, v.genesisBits);
    EXPECT_FALSE(genesis.auxpow);
    // The block hash serves as the block's identity. It need not meet the target; the scrypt hash
    // further down must.
    EXPECT_EQ(genesis.GetHash().GetHex(), v.genesisHash);
    EXPECT_EQ(p.GetConsensus().hashGenesisBlock, genesis.GetHash());
    EXPECT_EQ(genesis.hashMerkleRoot.GetHex(), GENESIS_MERKLE_ROOT);
    // Recomputes the root from the transactions, so the stored root cannot agree with the constant
    // while the coinbase differs from it.
    EXPECT_EQ(BlockMerkleRoot(genesis), genesis.hashMerkleRoot);

    // Both flags start as true, so the checks below pass only if SetCompact really sets them to
    // false.
    bool negative = true;
    bool overflow = true;
    arith_uint256 target;
    target.SetCompact(genesis.nBits, &negative, &overflow);
    EXPECT_FALSE(negative);
    EXPECT_FALSE(overflow);
    // For main and test, 0x1e0ffff0 stands for 0x0ffff0 * 2^216, just under their limit of 2^236.
    // For regtest, 0x207fffff stands for 0x7fffff * 2^232, just under 2^255.
    EXPECT_LE(target, UintToArith256(p.GetConsensus().powLimit));
    // The proof of work covers the serialized header alone, so its bytes are written to a buffer
    // and hashed with scrypt. On failure the message shows the hash that missed the target.
    unsigned char header[CBaseBlockHeader::SIZE];
    genesis.GetHeaderBytes(header);
    EXPECT_LE(UintToArith256(ScryptPowHash(header)), target) << ScryptPowHash(header).GetHex();
}

TEST_P(ChainParamsPerNetwork, RecreatedGenesisIsTheStoredOne)
{
    const NetworkValues& v = GetParam();
    // Builds the block again from the table's time, nonce and bits with a reward of 50 coins, so
    // the stored block has to be one that CreateGenesisBlock can make.
    const CBlock rebuilt = CreateGenesisBlock(v.genesisTime, v.genesisNonce, v.genesisBits, 50 * PILTS_PER_COIN);
    EXPECT_EQ(rebuilt.GetHash(), Params(v.name).GenesisBlock().GetHash());
    // A different nonce gives another block with the same coinbase.
    const CBlock other = CreateGenesisBlock(v.genesisTime, v.genesisNonce + 1, v.genesisBits, 50 * PILTS_PER_COIN);
    EXPECT_NE(other.GetHash(), rebuilt.GetHash());
    // The nonce is part of the header only, so the merkle root, which covers the transactions,
    // stays as it was.
    EXPECT_EQ(other.hashMerkleRoot, rebuilt.hashMerkleRoot);
}

// The empty first argument leaves the suite without a prefix, and the function that follows names
// each instance after its network, as in ChainParamsPerNetwork.Deployments/regtest.
INSTANTIATE_TEST_SUITE_P(, ChainParamsPerNetwork, ::testing::ValuesIn(NETWORKS),
                         [](const ::testing::TestParamInfo<NetworkValues>& info) { return std::string(info.param.name); });

TEST(ChainParams, GenesisCoinbaseLayout)
{
    const CBlock& genesis = Params("main").GenesisBlock();
    // Fatal, as are the checks on vin and vout below, because element 0 is read right after them.
    ASSERT_EQ(genesis.vtx.size(), 1u);
    const CTransaction& tx = genesis.vtx[0];
    EXPECT_TRUE(tx.IsCoinBase());
    EXPECT_EQ(tx.nVersion, 1);
    EXPECT_EQ(tx.nLockTime, 0u);
    ASSERT_EQ(tx.vin.size(), 1u);
    ASSERT_EQ(tx.vout.size(), 1u);
    EXPECT_EQ(tx.vin[0].nSequence, 0xffffffffu);

    const std::string text = "Zorvane 06/May/2013 first light #02948985";
    ASSERT_EQ(text.size(), 41u);
    const std::vector<unsigned char> sig(tx.vin[0].scriptSig.begin(), tx.vin[0].scriptSig.end());
    // The last byte, 0x29, is 41: the length of the text pushed after it. A text of another length
    // would need another byte here.
    std::vector<unsigned char> expectedSig = {0x04, 0xff, 0xff, 0x00, 0x1d, 0x01, 0x04, 0x29};
    expectedSig.insert(expectedSig.end(), text.begin(), text.end());
    EXPECT_EQ(sig, expectedSig);

    // 50 coins at 100000000 units each, the amount RecreatedGenesisIsTheStoredOne passes to
    // CreateGenesisBlock.
    EXPECT_EQ(tx.vout[0].nValue, 5000000000);
    const std::vector<unsigned char> out(tx.vout[0].scriptPubKey.begin(), tx.vout[0].scriptPubKey.end());
    // The script pays to a bare public key: a push of 65 bytes, the uncompressed key starting with
    // 0x04, and 0xac, which is OP_CHECKSIG. That makes 1 + 65 + 1 = 67 bytes, so the opcode sits
    // at index 66.
    ASSERT_EQ(out.size(), 67u);
    EXPECT_EQ(out[0], 65);
    EXPECT_EQ(out[1], 0x04);
    EXPECT_EQ(out[66], 0xac);

    // Main and test share the coinbase and so the merkle root; time and nonce tell them apart.
    EXPECT_EQ(Params("test").GenesisBlock().vtx[0].GetHash(), tx.GetHash());
    EXPECT_EQ(Params("regtest").GenesisBlock().vtx[0].GetHash(), tx.GetHash());
    EXPECT_NE(Params("test").GenesisBlock().GetHash(), genesis.GetHash());
}

TEST(ChainParams, MainCheckpoints)
{
    const CChainParams& main = Params("main");
    const MapCheckpoints& checkpoints = main.Checkpoints().mapCheckpoints;
    // The complete list in ascending order. A checkpoint that is added, dropped or moved fails the
    // comparison below until this list is changed too.
    const std::vector<int> heights = {0,      1,      20,     500,     1000,    3500,    5000,    10000,
                                      15000,  22222,  30000,  50000,   75000,   100000,  200000,  300000,
                                      480000, 600308, 778389, 800000,  850000,  900000,  950000,  1000000,
                                      1010000, 1020000, 1023000, 1023013, 3301439, 4318035};
    std::vector<int> actual;
    for (const auto& entry : checkpoints) actual.push_back(entry.first);
    EXPECT_EQ(actual, heights);
    EXPECT_EQ(checkpoints.at(0), main.GetConsensus().hashGenesisBlock);
    // The hashes are not repeated here. The loop only requires that each is set and that no later
    // height carries the genesis hash.
    for (const auto& entry : checkpoints) {
        EXPECT_FALSE(entry.second.IsNull()) << entry.first;
        if (entry.first != 0) {
            EXPECT_NE(entry.second, main.GetConsensus().hashGenesisBlock) << entry.first;
        }
    }
    // The assumed-valid block is the highest checkpoint, so the two values have to be moved
    // together.
    EXPECT_EQ(main.GetConsensus().defaultAssumeValid, checkpoints.at(4318035));

    const MapCheckpoints& test = Params("test").Checkpoints().mapCheckpoints;
    ASSERT_EQ(test.size(), 1u);
    EXPECT_EQ(test.at(0), Params("test").GetConsensus().hashGenesisBlock);

    // Regtest's only checkpoint names no block of its chain, not even the genesis block.
    const MapCheckpoints& regtest = Params("regtest").Checkpoints().mapCheckpoints;
    ASSERT_EQ(regtest.size(), 1u);
    // The entry is set, yet differs from the genesis hash, so a check of the genesis block against
    // it would not match.
    EXPECT_FALSE(regtest.at(0).IsNull());
    EXPECT_NE(regtest.at(0), Params("regtest").GetConsensus().hashGenesisBlock);
}

// Base58 with its 4-byte double-SHA-256 checksum; empty on any fault.
std::vector<unsigned char> DecodeBase58Check(const std::string& text)
{
    static const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<unsigned char> bytes;  // big-endian
    for (char ch : text) {
        const size_t digit = alphabet.find(ch);
        if (digit == std::string::npos) return {};
        // Each character multiplies the number so far by 58 and adds its digit, working from the
        // lowest byte up. For "5R" the first digit is 4, giving the byte 04. Then 4 * 58 + 24 =
        // 256 leaves 00 in that byte and carries 1, which is inserted in front: 01 00.
        unsigned int carry = static_cast<unsigned int>(digit);
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            carry += 58u * *it;
            *it = static_cast<unsigned char>(carry);
            carry >>= 8;
        }
        for (; carry; carry >>= 8) bytes.insert(bytes.begin(), static_cast<unsigned char>(carry));
    }
    // A leading '1' has the digit value 0 and adds no byte in the loop above, but in Base58 each
    // one stands for a zero byte, so these are put back here.
    for (size_t i = 0; i < text.size() && text[i] == '1'; i++) bytes.insert(bytes.begin(), 0);
    // Keeps size() - 4 below from wrapping round, and refuses text too short to hold a checksum,
    // the empty text included.
    if (bytes.size() < 4) return {};
    unsigned char first[32];
    unsigned char second[32];
    SHA256(bytes.data(), bytes.size() - 4, first);
    SHA256(first, sizeof(first), second);
    // The checksum is the first four bytes of the double hash over all that comes before it. When
    // it matches, it is cut off and the prefix byte with its data is returned.
    if (!std::equal(second, second + 4, bytes.end() - 4)) return {};
    bytes.resize(bytes.size() - 4);
    return bytes;
}

TEST(ChainParams, OzrBankAddressIsAMainKeyHashAddress)
{
    const std::string& address = Params("main").GetConsensus().strOzrBankAddress;
    EXPECT_EQ(address.size(), 34u);
    const std::vector<unsigned char> payload = DecodeBase58Check(address);
    // One prefix byte and a 20-byte key hash. The check is fatal because the decoder returns an
    // empty vector on a fault and the next line reads byte 0.
    ASSERT_EQ(payload.size(), 21u) << address;
    EXPECT_EQ(payload[0], Params("main").Base58Prefix(CChainParams::PUBKEY_ADDRESS)[0]);

    std::string corrupted = address;
    // The replacement always differs from the old character and is itself a Base58 digit, so the
    // decoding gets as far as the checksum and fails there, not at the alphabet.
    corrupted[10] = corrupted[10] == 'a' ? 'b' : 'a';
    EXPECT_TRUE(DecodeBase58Check(corrupted).empty());
}

TEST(ChainParams, RecordsAreDistinctAndUnknownNamesThrow)
{
    EXPECT_NE(&Params("main"), &Params("test"));
    EXPECT_NE(&Params("test"), &Params("regtest"));
    EXPECT_NE(&Params("main"), &Params("regtest"));
    // Addresses are compared, so the text and the constant must lead to the very same record and
    // not to an equal copy.
    EXPECT_EQ(&Params("main"), &Params(CBaseChainParams::MAIN));
    // Names are matched whole and with their case: a capital letter, a trailing space or a longer
    // name is unknown. The empty name gives the message "Params: Unknown chain ."
    for (const std::string name : {"Test", "", "mainnet", "main ", "testnet3", "REGTEST"}) {
        try {
            Params(name);
            ADD_FAILURE() << "no exception for \"" << name << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Params: Unknown chain " + name + ".");
        }
    }
}

TEST(ChainParamsDeathTest, ParamsBeforeSelectionStops)
{
    // Run in a fresh process: other tests of this binary select a network.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is matched against what the dying process writes to stderr. It expects
    // the name of the unset pointer there, so renaming that variable means changing this text.
    EXPECT_DEATH(Params(), "pCurrentParams");
}

TEST(ChainParams, SelectionSetsBaseParamsFirstAndRefusesUnknownNames)
{
    // One call has to move both the chain parameters and the base parameters. They are compared by
    // address with the records found by name.
    SelectParams("test");
    EXPECT_EQ(&Params(), &Params("test"));
    EXPECT_EQ(&BaseParams(), &BaseParams("test"));

    // The base selection refuses the name, so neither selection moves.
    try {
        SelectParams("bogus");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The prefix "BaseParams:" shows which of the two selections raised the error. If the
        // chain parameters were looked up first, the text would begin with "Params:".
        EXPECT_EQ(std::string(e.what()), "BaseParams: Unknown chain bogus.");
    }
    EXPECT_EQ(&Params(), &Params("test"));
    EXPECT_EQ(&BaseParams(), &BaseParams("test"));

    SelectParams("regtest");
    EXPECT_EQ(&Params(), &Params("regtest"));
    EXPECT_EQ(&BaseParams(), &BaseParams("regtest"));
    SelectParams("main");
    EXPECT_EQ(Params().NetworkIDString(), "main");
    EXPECT_EQ(&BaseParams(), &BaseParams("main"));
}

// Only the chain summary reports it: 95% of the window on main and regtest, 75% on test.
TEST(ChainParams, MajorityRejectThresholds)
{
    // These are counts within nMajorityWindow, which is 1000 on main and regtest and 100 on test:
    // 950, 75 and 950 blocks.
    EXPECT_EQ(Params("main").GetConsensus().nMajorityRejectBlockOutdated, 950);
    EXPECT_EQ(Params("test").GetConsensus().nMajorityRejectBlockOutdated, 75);
    EXPECT_EQ(Params("regtest").GetConsensus().nMajorityRejectBlockOutdated, 950);
}

}  // namespace

TEST(ChainParams, TestKeySwapReachesOneNetworkAndGoesBack)
{
    // Copies are taken before the swap, since the swap changes what the record returns and the old
    // values are still needed for the comparisons below.
    const std::vector<unsigned char> vBuiltInAlert = Params("regtest").AlertKey();
    const std::vector<unsigned char> vBuiltInLighthouse = Params("regtest").LighthouseKey();
    // The three values differ from each other and from the built-in keys, so a swap that mixed up
    // the fields would show.
    const CNetworkPublicKeys testKeys{std::vector<unsigned char>(33, 0x02), "02ab", std::vector<unsigned char>(33, 0x03)};
    // The call installs the new keys and returns the ones it replaced. That return value is what
    // the second swap needs to undo the change.
    const CNetworkPublicKeys previous = SwapNetworkPublicKeysForTesting("regtest", testKeys);
    EXPECT_EQ(previous.vAlertPubKey, vBuiltInAlert);
    EXPECT_TRUE(previous.strSporkPubKey.empty());
    EXPECT_EQ(previous.vLighthousePubKey, vBuiltInLighthouse);
    EXPECT_EQ(Params("regtest").AlertKey(), testKeys.vAlertPubKey);
    EXPECT_EQ(Params("regtest").SporkPubKey(), "02ab");
    EXPECT_EQ(Params("regtest").LighthouseKey(), testKeys.vLighthousePubKey);
    // Only the named network changes: main keeps the alert key it shares with regtest, and its own
    // upgrade-notice key.
    EXPECT_EQ(Params("main").AlertKey(), vBuiltInAlert);
    EXPECT_NE(Params("main").LighthouseKey(), testKeys.vLighthousePubKey);

    // Puts the built-in keys back through the same call. The records are shared by the whole
    // process, so without this step later tests in this binary would read the test keys. What
    // comes out this time must be the test keys.
    const CNetworkPublicKeys swappedOut = SwapNetworkPublicKeysForTesting("regtest", previous);
    EXPECT_EQ(swappedOut.vAlertPubKey, testKeys.vAlertPubKey);
    EXPECT_EQ(swappedOut.vLighthousePubKey, testKeys.vLighthousePubKey);
    EXPECT_EQ(Params("regtest").AlertKey(), vBuiltInAlert);
    EXPECT_TRUE(Params("regtest").SporkPubKey().empty());
    EXPECT_EQ(Params("regtest").LighthouseKey(), vBuiltInLighthouse);
    // An unknown network name throws, as it does in Params(name).
    EXPECT_THROW(SwapNetworkPublicKeysForTesting("nonet", testKeys), std::runtime_error);
}
