/*
 * Holds the parameters of the three networks as static objects whose constructors fill the fields
 * of CChainParams, and hands out the selected one. Each constructor sets the consensus rules
 * first, then the network identity, then builds the genesis block, whose hash the main and test
 * checkpoint lists reuse. SelectParams points pCurrentParams at one of the objects, and Params()
 * without an argument reads that pointer, so selection has to come first. All three objects are
 * built whichever is selected, so the genesis asserts of main and test run at every start.
 */
#include "chainparams/chainparams.h"

#include "primitives/merkle.h"
#include "primitives/script.h"
#include "primitives/script_num.h"
#include "primitives/transaction.h"
#include "util/base_chain_params.h"
#include "util/strencodings.h"

#include <cassert>
#include <stdexcept>
#include <utility>

namespace {

// The genesis coinbase is shared by every network. The text was chosen by search so that the
// main and regtest genesis headers meet their bits with their nonces; tools/genesis re-derives it.
const char* const GENESIS_TEXT = "Zorvane 06/May/2013 first light #02948985";
// 65 bytes in hex, split over two literals that the compiler joins. A change here changes the
// coinbase, and with it the Merkle root and every genesis hash.
const char* const GENESIS_OUTPUT_KEY =
    "042e7ad70bea5659cb29ae77a560d16bfd745a7baaf2677e4fa767d7d5c57ed216"
    "e35ef5ec4d6316aa2b46cfd82bfb25ff2236fdca951f593be26281a022bc3ba5";
// One root fits every network because the coinbase does not depend on time, nonce or bits, and a
// tree of one transaction has that transaction's hash as its root.
const char* const GENESIS_MERKLE_ROOT = "0xcde0612ab4e2cc64f16777bd68cfbbad36c3584229790da5d286e02a5580f011";

// Keys that sign network alerts and sporks (uncompressed).
const char* const ALERT_PUBKEY =
    "04d08ae7e355463b0d065fe84154f8247ae2d884e40a3ecfb185afc5287228a88a"
    "d0cdf1051d05eaeec808a85dae0ed6023d019b0e8639e839e8702c8f0aba9a39";
const char* const SPORK_PUBKEY =
    "04db819fbdbce8320851c0ce25352d87d7a666f2f4f7d57f9192369855fa444343"
    "f3d0aba2126b151a082983c07f7b12cb40088bc1d452ad058180c7f239857071";

// Keys that sign the upgrade notices (compressed). Only main and regtest have one: the test
// network ignores every notice. The regtest key's private half is test data of the repository.
const char* const LIGHTHOUSE_PUBKEY_MAIN = "030dc8580f573fba278452bd108c283d6eaf7561fd7846e2728de173e43868288e";
const char* const LIGHTHOUSE_PUBKEY_REGTEST = "035349ef7246342dee99439d329a6d03a9d872c685582f2c68feec2428b5e25cf4";

// Part of the coinbase, so it is bound to GENESIS_MERKLE_ROOT. It stands above the network objects
// because their constructors read it during static initialisation, which follows the order of
// definition.
const CAmount GENESIS_REWARD = 50 * PILTS_PER_COIN;

// A window or threshold of 0 is stored as it is and makes the version-bits checker fall back to
// nMinerConfirmationWindow or nRuleChangeActivationThreshold. Both times are compared with a
// block's median time past, so they are Unix seconds.
void SetDeployment(Consensus::Params& consensus, Consensus::DeploymentPos pos, int bit, int64_t nStartTime,
                   int64_t nTimeout, int64_t nWindowSize = 0, int64_t nThreshold = 0)
{
    Consensus::BIP9Deployment& d = consensus.vDeployments[pos];
    d.bit = bit;
    d.nStartTime = nStartTime;
    d.nTimeout = nTimeout;
    d.nWindowSize = nWindowSize;
    d.nThreshold = nThreshold;
}

void SetPowLimits(Consensus::Params& consensus, const CBigNum& limit)
{
    for (CBigNum& bn : consensus.bnProofOfWorkLimit) bn = limit;
}

// The three values share a type, so swapped arguments would compile: index 0 is sha256d, 1 scrypt
// and 2 x11. Each is a compact target, with the length in bytes in the top byte and the leading
// three bytes below it.
void SetStartBits(Consensus::Params& consensus, uint32_t sha256d, uint32_t scrypt, uint32_t x11)
{
    consensus.nStartBits[0] = sha256d;
    consensus.nStartBits[1] = scrypt;
    consensus.nStartBits[2] = x11;
}

// The key-hash, script-hash and secret-key prefixes differ per network; the extended-key
// prefixes are the same everywhere.
void SetBase58Prefixes(std::vector<unsigned char> (&prefixes)[CChainParams::MAX_BASE58_TYPES],
                       unsigned char secretKeyPrefix)
{
    // This byte and the next are the same for all three networks; just the secret-key byte comes
    // from the caller, 128 for main and test and 239 for regtest.
    prefixes[CChainParams::PUBKEY_ADDRESS] = {30};
    prefixes[CChainParams::SCRIPT_ADDRESS] = {5};
    prefixes[CChainParams::SECRET_KEY] = {secretKeyPrefix};
    prefixes[CChainParams::EXT_PUBLIC_KEY] = {0x04, 0x88, 0xB2, 0x1E};
    prefixes[CChainParams::EXT_SECRET_KEY] = {0x04, 0x88, 0xAD, 0xE4};
}

void SetMessageStart(unsigned char (&start)[4], unsigned char a, unsigned char b, unsigned char c,
                     unsigned char d)
{
    start[0] = a;
    start[1] = b;
    start[2] = c;
    start[3] = d;
}

}  // namespace

// Builds the block from fixed parts plus four arguments. Time, nonce and bits enter the header
// alone, while the reward enters the coinbase and so the Merkle root. The same arguments give the
// same hash on every run, which the asserts in the network constructors rely on.
CBlock CreateGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits, const CAmount& nReward)
{
    const std::string text(GENESIS_TEXT);
    CMutableTransaction txNew;
    txNew.nVersion = 1;
    txNew.nLockTime = 0;
    // The new input keeps its default null previous output, which is what marks a transaction as a
    // coinbase.
    txNew.vin.resize(1);
    txNew.vout.resize(1);
    // The exact bytes count. CScriptNum(4) goes in as a pushed data byte, where a plain 4 would
    // become the opcode OP_4 and give another hash.
    txNew.vin[0].scriptSig = CScript() << 486604799 << CScriptNum(4)
                                       << std::vector<unsigned char>(text.begin(), text.end());
    txNew.vout[0].nValue = nReward;
    txNew.vout[0].scriptPubKey = CScript() << ParseHex(GENESIS_OUTPUT_KEY) << OP_CHECKSIG;

    CBlock genesis;
    genesis.nVersion = 1;
    genesis.hashPrevBlock.SetNull();
    genesis.nTime = nTime;
    genesis.nBits = nBits;
    genesis.nNonce = nNonce;
    genesis.vtx.push_back(CTransaction(txNew));
    // Needs the transaction in vtx already: the header hash covers the transactions through this
    // field alone.
    genesis.hashMerkleRoot = BlockMerkleRoot(genesis);
    return genesis;
}

namespace {

// The constructor is the whole class: it writes inherited fields and adds none of its own. Heights
// and intervals count blocks, and the target spacing of 40 seconds turns them into time.
class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        strNetworkID = "main";
        // At 40 seconds a block, 4730400 blocks are 2190 days, or six years of 365 days.
        consensus.nSubsidyHalvingInterval = 4730400;
        consensus.nMasternodePaymentsStartBlock = 3000000;
        consensus.nMasternodePaymentsIncreaseBlock = 0;
        consensus.nMasternodePaymentsIncreasePeriod = 0;
        consensus.nSwiftLockKeepLock = 24;
        consensus.nBudgetPaymentsStartBlock = 3000000;
        consensus.nBudgetPaymentsCycleBlocks = 50000;
        consensus.nBudgetPaymentsWindowBlocks = 100;
        consensus.nBudgetProposalEstablishingTime = 60 * 60 * 24;
        consensus.nSuperblockStartBlock = 3250000;
        consensus.nSuperblockCycle = 50000;
        consensus.nGovernanceMinQuorum = 10;
        consensus.nGovernanceFilterElements = 20000;
        consensus.nMasternodeMinimumConfirmations = 10;
        // Block counts out of nMajorityWindow, here 75 and 95 per cent, so both have to stay at or
        // below 1000.
        consensus.nMajorityEnforceBlockUpgrade = 750;
        consensus.nMajorityRejectBlockOutdated = 950;
        consensus.nMajorityWindow = 1000;
        consensus.BIP34Height = 1;
        consensus.BIP34Hash = uint256();
        consensus.nRuleChangeActivationThreshold = 1916;  // 95% of 2016
        consensus.nMinerConfirmationWindow = 2016;
        // The timeout lies before the genesis time 1367867384, so the first window to finish takes
        // this deployment from DEFINED straight to FAILED.
        SetDeployment(consensus, Consensus::DEPLOYMENT_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(consensus, Consensus::DEPLOYMENT_CSV, 2, 1486252800, 1517788800);
        // This one has its own window: 3226 is 80 per cent of 4032 (3225.6) rounded up. Start and
        // timeout are 365 days apart, as for the csv deployment.
        SetDeployment(consensus, Consensus::DEPLOYMENT_MIP0001, 3, 1508025600, 1539561600, 4032, 3226);
        // A 1 followed by 59 hex zeros is 16^59 = 2^236, the same bound that the next line gives
        // as a big number. A change to one form needs the same change to the other.
        consensus.powLimit = uint256S("00001" + std::string(59, '0'));
        SetPowLimits(consensus, CBigNum(1) << 236);
        consensus.fPowAllowMinDifficultyBlocks = false;
        consensus.nPowTargetSpacing = 40;
        // The older retarget schemes, for which bnProofOfWorkLimit is set, belong to the heights
        // before this one; the other two networks set 0 and never run them.
        consensus.nQVXOHeight = 8728761;
        consensus.nAuxPowAlgoHeight = 8738000;
        SetStartBits(consensus, 0x1a431b9b, 0x1c0cccc0, 0x1b0d1b64);
        consensus.nAuxpowChainId = 0x2044;
        consensus.strOzrBankAddress = "DAMEMia9sDQMXLP1ZmU9BEF66yTn3h2umj";
        consensus.nMinimumChainWork = uint256();
        // The hash of the height-4318035 checkpoint below.
        consensus.defaultAssumeValid = uint256S("0x8eb54c22b040ea36aa30cf2b47e1f20fd971fc0b7e1ae77bdb1b5b5a52b3caf7");

        SetMessageStart(pchMessageStart, 0xd4, 0xc7, 0xc3, 0xcf);
        vAlertPubKey = ParseHex(ALERT_PUBKEY);
        nDefaultPort = 7899;
        nMaxTipAge = 3 * 24 * 60 * 60;
        nDelayGetHeadersTime = 0;
        nPruneAfterHeight = 100000;

        // Time, nonce and bits belong together: changing one gives another hash and trips the
        // assert below. Bits 0x1e0ffff0 mean 0x0ffff0 * 2^216, just under the limit of 2^236.
        genesis = CreateGenesisBlock(1367867384, 672176, 0x1e0ffff0, GENESIS_REWARD);
        consensus.hashGenesisBlock = genesis.GetHash();
        // Runs during static initialisation, so with assertions enabled a change to any genesis
        // input stops the program before main() begins.
        assert(consensus.hashGenesisBlock ==
               uint256S("0xf96c2a1ba3e5e9d4c59eb69d0491940acdcd3d0179ec6c4f76c5d57e6f665318"));
        assert(genesis.hashMerkleRoot == uint256S(GENESIS_MERKLE_ROOT));

        vSeeds.clear();
        vSeeds.emplace_back("kelbrin", "seed.kelbrin.example");
        vFixedSeeds.clear();
        SetBase58Prefixes(base58Prefixes, 128);
        nExtCoinType = 5;

        fMiningRequiresPeers = true;
        fDefaultConsistencyChecks = false;
        fRequireStandard = true;
        fMineBlocksOnDemand = false;
        fTestnetRPCField = false;

        nPoolMaxTransactions = 3;
        nFulfilledRequestExpireTime = 60 * 60;
        strSporkPubKey = SPORK_PUBKEY;
        vLighthousePubKey = ParseHex(LIGHTHOUSE_PUBKEY_MAIN);

        // Only the genesis checkpoint names a real block: the others stand for blocks this chain
        // has not made yet and hold hashes that no header has (tools/genesis derives them).
        checkpointData.mapCheckpoints = {
            {0, consensus.hashGenesisBlock},
        {1, uint256S("0x67592c32d5e2ef4b18f1e7d62c39ad5c154ff38d6102ca80b3c36abab62787de")},
        {20, uint256S("0xe969c71130b6cf5102373286b9b087c6d224bc9e80c744a44c45fa4bf275a5dc")},
        {500, uint256S("0x887c8e6fa8410cc4a29f3d357e1649d410ff36462ee5da5fb7e4f4173336afb4")},
        {1000, uint256S("0x3cea38c643d2d4a3438711a5084cf4fbacf7664068c4555192052d57758f5766")},
        {3500, uint256S("0x79fac8e3790680fe0394a4835a70d2882131fe99c9fa89525c73ff82ca653f0b")},
        {5000, uint256S("0x114c31fb11e5459fdcf875ec339921abb64e6e6da5775bf8949951d882cda2ac")},
        {10000, uint256S("0x4b28124ec3649571d4828712ee8a0b17e8aef7d219e0591e1dcef5b93f4baa87")},
        {15000, uint256S("0xcd566c3b105e5f729d245b7e53be7f0822a4610792dcfbb639a681fc64044fd7")},
        {22222, uint256S("0xb1b0f1de3e3dbb6742356984d82060f7cf04d780b30587cc11685badf0a1cbfb")},
        {30000, uint256S("0xab873bdb9cb231aaab02478758c8111bb69484b13ff2214b64b89c20f4702c01")},
        {50000, uint256S("0x86edf7a755472d55da3b81f8ddc8477585793db5a459983569c7fab89e81d4dd")},
        {75000, uint256S("0xb765c28b3e4904e27e71f31899794eee5eba06e72fb85c4f72607689d0d76cb1")},
        {100000, uint256S("0xa3e410771efd1de055c43b809762152ed033a9bb9ea5c48321d36581a9622f8b")},
        {200000, uint256S("0xca901fdcb75806d42d9f17c555211f0d41e623ae2113ce350490a8ba9af8e9ea")},
        {300000, uint256S("0x4e2b505460b4daf3ea75b7aaa8cea885bce0c3b71cca28460817ffd6346038d3")},
        {480000, uint256S("0x9f8f61f3c942fadf9cc5c93e8f5a8ceb90b3cc6800c1f03f040bb82ffdf802ed")},
        {600308, uint256S("0xa4874d2898d4c93aa7fc7fc3ce51d6640fbd007f886bf510a2eab5d2ffe702a6")},
        {778389, uint256S("0x0570e0d5bd82fc12e26ab8ef7ba9bdb997ab4150f2491c937e1251274d942d8d")},
        {800000, uint256S("0xa16c277c66dfe99f3c9ed348777dad5d8a1020955cda0d42cc8a7e0ff67e3e78")},
        {850000, uint256S("0x5b5892362721a138eec303e7897d1c755c9d23cfd12fe72a11af1fe8d25d0899")},
        {900000, uint256S("0x5971a419a0d64d6aa5f108497d1edcf3e770b34b6fe176896a67b1cfe469bffc")},
        {950000, uint256S("0x3100f1be7c63fa155b06589c759d8bba5a80577e416d4ffc6d7d4ff7e89d0514")},
        {1000000, uint256S("0x54768ca785ab878e3c9bac4d623b3c27c64f98ee1bfc338f43e9627bdac58b5a")},
        {1010000, uint256S("0xcf0188aec6cb27351ce9943dcf93a467f2f8161cc043e80524804881ce66d12b")},
        {1020000, uint256S("0xa157e2fe5381dcd501d68e18abbb47cb4fcc6ee58f921a2a749b65356ab3ba8b")},
        {1023000, uint256S("0x1427873cdb4181b1a16d175f1a2e19d1baf468b3989d6d34859ee1538c4e3afe")},
        {1023013, uint256S("0x69b7d545ffca84f2851729b46c57ccf2b0bdd8baf02d561cc47f065b333a04f7")},
        {3301439, uint256S("0x0e7559d91be54a03ebf7831b4bd392dce9ca1619f48fba245a0dbf61b984c1cd")},
        {4318035, uint256S("0x8eb54c22b040ea36aa30cf2b47e1f20fd971fc0b7e1ae77bdb1b5b5a52b3caf7")},
        };
        // These figures belong to the last checkpoint above. A newer checkpoint means updating
        // them together with defaultAssumeValid, which repeats that checkpoint's hash.
        checkpointData.nTimeLastCheckpoint = 1576373504;
        checkpointData.nTransactionsLastCheckpoint = 5615553;
        checkpointData.fTransactionsPerDay = 1920.0;
    }
};

// Keeps main's halving interval and spacing but has far lower start heights, so masternode, budget
// and superblock rules come into play early: 250 blocks take under three hours at 40 seconds each.
class CTestNetParams : public CChainParams
{
public:
    CTestNetParams()
    {
        strNetworkID = "test";
        consensus.nSubsidyHalvingInterval = 4730400;
        consensus.nMasternodePaymentsStartBlock = 200;
        consensus.nMasternodePaymentsIncreaseBlock = 220;
        consensus.nMasternodePaymentsIncreasePeriod = 10;
        consensus.nSwiftLockKeepLock = 6;
        consensus.nBudgetPaymentsStartBlock = 240;
        consensus.nBudgetPaymentsCycleBlocks = 100;
        consensus.nBudgetPaymentsWindowBlocks = 10;
        consensus.nBudgetProposalEstablishingTime = 60 * 20;
        consensus.nSuperblockStartBlock = 250;
        consensus.nSuperblockCycle = 100;
        consensus.nGovernanceMinQuorum = 1;
        consensus.nGovernanceFilterElements = 500;
        consensus.nMasternodeMinimumConfirmations = 1;
        consensus.nMajorityEnforceBlockUpgrade = 51;
        consensus.nMajorityRejectBlockOutdated = 75;
        consensus.nMajorityWindow = 100;
        consensus.BIP34Height = 1;
        consensus.BIP34Hash = uint256();
        consensus.nRuleChangeActivationThreshold = 1512;  // 75% of 2016
        consensus.nMinerConfirmationWindow = 2016;
        // The genesis time 1524863865 is past this timeout but lies between start and timeout of
        // the two deployments below, so just those can still reach STARTED.
        SetDeployment(consensus, Consensus::DEPLOYMENT_TESTDUMMY, 28, 1199145601, 1230767999);
        SetDeployment(consensus, Consensus::DEPLOYMENT_CSV, 2, 1506556800, 1538092800);
        SetDeployment(consensus, Consensus::DEPLOYMENT_MIP0001, 3, 1505692800, 1537228800, 100, 50);
        consensus.powLimit = uint256S("00001" + std::string(59, '0'));
        SetPowLimits(consensus, CBigNum(1) << 236);
        consensus.fPowAllowMinDifficultyBlocks = true;
        consensus.nPowTargetSpacing = 40;
        consensus.nQVXOHeight = 0;
        consensus.nAuxPowAlgoHeight = 0;
        // 0x1e100000 is 0x100000 * 2^216 = 2^236, exactly powLimit, so all three algorithms start
        // at the easiest target allowed.
        SetStartBits(consensus, 0x1e100000, 0x1e100000, 0x1e100000);
        consensus.nAuxpowChainId = 0x2044;
        consensus.nMinimumChainWork = uint256();
        consensus.defaultAssumeValid = uint256();

        SetMessageStart(pchMessageStart, 0xfb, 0xc0, 0xb6, 0xdb);
        vAlertPubKey = ParseHex(ALERT_PUBKEY);
        nDefaultPort = 17999;
        // The largest 32-bit signed value, about 68 years in seconds, so in practice no tip is too
        // old.
        nMaxTipAge = 0x7fffffff;
        nDelayGetHeadersTime = 24 * 60 * 60 * 30;
        nPruneAfterHeight = 1000;

        // Same coinbase as main; the nonce was mined for this network's time (tools/genesis).
        genesis = CreateGenesisBlock(1524863865, 1037059, 0x1e0ffff0, GENESIS_REWARD);
        consensus.hashGenesisBlock = genesis.GetHash();
        assert(consensus.hashGenesisBlock ==
               uint256S("0x052d8ccc220901f11568d4a2074d5895871b2534b259bc4ee84ab98ab76f1c9f"));
        assert(genesis.hashMerkleRoot == uint256S(GENESIS_MERKLE_ROOT));

        vSeeds.clear();
        vFixedSeeds.clear();
        SetBase58Prefixes(base58Prefixes, 128);
        nExtCoinType = 1;

        fMiningRequiresPeers = true;
        fDefaultConsistencyChecks = false;
        fRequireStandard = false;
        fMineBlocksOnDemand = false;
        fTestnetRPCField = true;

        nPoolMaxTransactions = 3;
        nFulfilledRequestExpireTime = 5 * 60;
        strSporkPubKey = SPORK_PUBKEY;

        checkpointData.mapCheckpoints = {{0, consensus.hashGenesisBlock}};
        checkpointData.nTimeLastCheckpoint = 1524863865;
        checkpointData.nTransactionsLastCheckpoint = 0;
        checkpointData.fTransactionsPerDay = 1000.0;
    }
};

// A network for local tests, with short windows, deployments open from the start and a very easy
// proof-of-work limit.
class CRegTestParams : public CChainParams
{
public:
    CRegTestParams()
    {
        strNetworkID = "regtest";
        consensus.nSubsidyHalvingInterval = 150;
        consensus.nMasternodePaymentsStartBlock = 240;
        consensus.nMasternodePaymentsIncreaseBlock = 350;
        consensus.nMasternodePaymentsIncreasePeriod = 10;
        consensus.nSwiftLockKeepLock = 6;
        consensus.nBudgetPaymentsStartBlock = 1000;
        consensus.nBudgetPaymentsCycleBlocks = 50;
        consensus.nBudgetPaymentsWindowBlocks = 10;
        consensus.nBudgetProposalEstablishingTime = 60 * 20;
        consensus.nSuperblockStartBlock = 1500;
        consensus.nSuperblockCycle = 10;
        consensus.nGovernanceMinQuorum = 1;
        consensus.nGovernanceFilterElements = 100;
        consensus.nMasternodeMinimumConfirmations = 1;
        consensus.nMajorityEnforceBlockUpgrade = 750;
        consensus.nMajorityRejectBlockOutdated = 950;
        consensus.nMajorityWindow = 1000;
        consensus.BIP34Height = -1;
        consensus.BIP34Hash = uint256();
        consensus.nRuleChangeActivationThreshold = 108;  // 75% of 144
        consensus.nMinerConfirmationWindow = 144;
        // Start 0 is met by every block, and a block time is a 32-bit number of at most
        // 4294967295, so this timeout is never reached. With 108 signalling blocks in the second
        // window, a deployment turns active at height 432, after three windows of 144 blocks.
        SetDeployment(consensus, Consensus::DEPLOYMENT_TESTDUMMY, 28, 0, 999999999999);
        SetDeployment(consensus, Consensus::DEPLOYMENT_CSV, 2, 0, 999999999999);
        SetDeployment(consensus, Consensus::DEPLOYMENT_MIP0001, 3, 0, 999999999999);
        // Just under 2^255, so about every second hash meets it. The genesis bits 0x207fffff are
        // the same limit cut to its top three bytes.
        consensus.powLimit = uint256S("7" + std::string(63, 'f'));
        // bnProofOfWorkLimit stays zero here: the older retarget schemes never run (nQVXOHeight 0).
        consensus.fPowAllowMinDifficultyBlocks = true;
        consensus.nPowTargetSpacing = 150;
        consensus.nQVXOHeight = 0;
        consensus.nAuxPowAlgoHeight = 0;
        SetStartBits(consensus, 0x1e100000, 0x1e100000, 0x1e100000);
        consensus.nAuxpowChainId = 0x2044;
        consensus.nMinimumChainWork = uint256();
        consensus.defaultAssumeValid = uint256();

        SetMessageStart(pchMessageStart, 0xfa, 0xb3, 0xb2, 0xdb);
        vAlertPubKey = ParseHex(ALERT_PUBKEY);
        nDefaultPort = 18444;
        nMaxTipAge = 6 * 60 * 60;
        nDelayGetHeadersTime = 0;
        nPruneAfterHeight = 1000;

        genesis = CreateGenesisBlock(1392796564, 961533, 0x207fffff, GENESIS_REWARD);
        consensus.hashGenesisBlock = genesis.GetHash();

        vSeeds.clear();
        vFixedSeeds.clear();
        SetBase58Prefixes(base58Prefixes, 239);
        nExtCoinType = 1;

        fMiningRequiresPeers = false;
        fDefaultConsistencyChecks = true;
        fRequireStandard = false;
        fMineBlocksOnDemand = true;
        fTestnetRPCField = false;

        // Three participants as elsewhere: with none, no mixing session could ever form here.
        nPoolMaxTransactions = 3;
        // strSporkPubKey stays empty on this network.
        nFulfilledRequestExpireTime = 5 * 60;
        vLighthousePubKey = ParseHex(LIGHTHOUSE_PUBKEY_REGTEST);

        // Not the genesis hash: no block of this chain ever matches it.
        checkpointData.mapCheckpoints = {
            {0, uint256S("0x264d7aca7d53c47f3b6effce4bbcd7be726c85a883d69327d653b3f15e89418e")}};
        checkpointData.nTimeLastCheckpoint = 0;
        checkpointData.nTransactionsLastCheckpoint = 0;
        checkpointData.fTransactionsPerDay = 0.0;
    }
};

// Built in this order during static initialisation: main, test, regtest. Not const only for the
// test-only key swap.
CMainParams mainParams;
CTestNetParams testNetParams;
CRegTestParams regTestParams;

// Null until SelectParams runs. It points at one of the static objects above and owns nothing.
const CChainParams* pCurrentParams = nullptr;

// Matches the name exactly; anything else, also an empty name, throws. The writable reference
// stays within this namespace, and outside callers get it as const.
CChainParams& MutableParams(const std::string& chain)
{
    if (chain == CBaseChainParams::MAIN) return mainParams;
    if (chain == CBaseChainParams::TESTNET) return testNetParams;
    if (chain == CBaseChainParams::REGTEST) return regTestParams;
    throw std::runtime_error("Params: Unknown chain " + chain + ".");
}

}  // namespace

const CChainParams& Params()
{
    // With assertions enabled, a call before SelectParams stops here instead of going through a
    // null pointer.
    assert(pCurrentParams);
    return *pCurrentParams;
}

const CChainParams& Params(const std::string& chain)
{
    return MutableParams(chain);
}

void SelectParams(const std::string& chain)
{
    // If either call throws for an unknown name, the assignment is not reached and pCurrentParams
    // keeps its old value. The pointer has no lock, so select before other threads call Params().
    SelectBaseParams(chain);
    pCurrentParams = &Params(chain);
}

// Exchanges the keys in place and returns the old ones, so passing the result back in a second
// call restores them. References from Params() see the new keys at once, and no lock guards the
// change.
CNetworkPublicKeys SwapNetworkPublicKeysForTesting(const std::string& chain, CNetworkPublicKeys keys)
{
    CChainParams& params = MutableParams(chain);
    std::swap(params.vAlertPubKey, keys.vAlertPubKey);
    std::swap(params.strSporkPubKey, keys.strSporkPubKey);
    std::swap(params.vLighthousePubKey, keys.vLighthousePubKey);
    return keys;
}
