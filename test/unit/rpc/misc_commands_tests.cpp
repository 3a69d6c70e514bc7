// The control and utility commands on a regtest node without a wallet, and with a key store lent
// through the wallet seam.
#include "rpc/difficulty.h"
#include "rpc/misc.h"
#include "rpc/wallet_seam.h"

#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/pow.h"
#include "chainfixture/regtest_chain.h"
#include "net/connman.h"
#include "net/proxy.h"
#include "primitives/bignum.h"
#include "primitives/block.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "textforms/base58_address.h"
#include "textforms/message_signer.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/sync.h"

#include "handler_test_util.h"
#include "net/net_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::KeysOf;
using Keys = std::vector<std::string>;

// A compressed or uncompressed key from a small secret.
CKey KeyFromSecret(unsigned char n, bool fCompressed = true)
{
    // The secret is a 32-byte big-endian number, so setting the last byte makes it equal to n.
    // Zero is not a valid secp256k1 secret, so n must start at 1.
    unsigned char secret[32] = {};
    secret[31] = n;
    CKey key;
    key.Set(secret, secret + 32, fCompressed);
    return key;
}

// A compressed key takes 33 bytes, so 66 hex digits; an uncompressed one takes 65 bytes, so 130.
std::string PubKeyHex(unsigned char n, bool fCompressed = true)
{
    return HexEncode(KeyFromSecret(n, fCompressed).GetPubKey());
}

// A JSON array of the public keys of secrets 1..count.
std::string KeyArray(int count, bool fCompressed = true)
{
    std::string json = "[";
    // The comma belongs to the second and later keys, so a count of 0 gives a valid empty array.
    // The counter narrows to an unsigned char in PubKeyHex, which limits distinct keys to 255.
    for (int i = 1; i <= count; i++) json += (i > 1 ? ",\"" : "\"") + PubKeyHex(i, fCompressed) + "\"";
    return json + "]";
}

// Stands in for a wallet by lending a plain key store that reports itself as neither encrypted nor
// locked. The store is public so that tests can fill it directly.
class KeyStoreSeam : public RPCWalletSeam
{
public:
    const CKeyStore& KeyStore() const override { return keystore; }
    CCriticalSection& WalletLock() const override { return cs_wallet; }
    bool IsCrypted() const override { return false; }
    bool IsLocked() const override { return false; }
    CBasicKeyStore keystore;
    // Mutable because WalletLock is const but hands out a reference that callers can lock.
    mutable CCriticalSection cs_wallet;
};

// The commands read process-wide state: chain parameters, wallet seam, connection manager,
// proxies, mining algorithm and active chain. Whatever a test changes there has to be put back in
// TearDown, or it leaks into the next test.
class MiscCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams("regtest"); }
    void TearDown() override
    {
        // The seam is a member of this fixture, so the global pointer to it must be cleared before
        // the fixture object is destroyed.
        SetRPCWalletSeam(nullptr);
        g_connman.reset();
        ResetProxiesForTesting();
        // Back to 1, which getinfo reports as scrypt.
        miningAlgo = 1;
        LOCK(cs_main);
        // A test may have set a tip inside its own local block entries. Those are gone once its
        // body ends, so the chain must not keep pointing at them.
        chainActive.SetTip(nullptr);
    }
    // Called only by tests that want a wallet; the others run with no seam at all.
    void InstallSeam() { SetRPCWalletSeam(&seam); }

    // GoogleTest builds a new fixture object for each test, so every test starts with an empty key
    // store.
    KeyStoreSeam seam;
};

TEST_F(MiscCommandsTest, InfoWithoutAWalletOrConnectionManager)
{
    const UniValue info = Call(&getinfo);
    // The exact list also proves what is absent: there is no connections field while no connection
    // manager exists.
    EXPECT_EQ(KeysOf(info), (Keys{"version", "protocolversion", "blocks", "timeoffset", "proxy", "pow_algo_id",
                                  "pow_algo", "difficulty", "difficulty_sha256d", "difficulty_scrypt",
                                  "difficulty_x11", "testnet", "paytxfee", "relayfee", "errors"}));
    EXPECT_EQ(info["version"].get_int(), 5020200);
    EXPECT_EQ(info["protocolversion"].get_int(), 70208);
    // With no tip set, the height of the active chain is -1; a lone genesis block would give 0.
    EXPECT_EQ(info["blocks"].get_int(), -1);
    EXPECT_EQ(info["proxy"].get_str(), "");
    EXPECT_FALSE(info["testnet"].get_bool());
    EXPECT_EQ(info["paytxfee"].write(), "0.00000000");
    EXPECT_EQ(info["relayfee"].write(), "0.00001000");
    EXPECT_EQ(info["errors"].get_str(), "");

    // A manager without peers is enough to make the field appear with the value 0. It takes
    // position 4, between timeoffset and proxy.
    g_connman = std::make_unique<CConnman>();
    ASSERT_TRUE(SetNetworkProxy(NET_IPV4, CProxySetting(CNetEndpoint(nettest::Addr("127.0.0.1"), 9050))));
    const UniValue connected = Call(&getinfo);
    EXPECT_EQ(KeysOf(connected)[4], "connections");
    EXPECT_EQ(connected["connections"].get_int(), 0);
    EXPECT_EQ(connected["proxy"].get_str(), "127.0.0.1:9050");

    // Ids outside the known three are reported unchanged and named "unknown", on both sides of the
    // range.
    const struct {
        int algo;
        const char* name;
    } algos[] = {{0, "sha256d"}, {1, "scrypt"}, {2, "x11"}, {3, "unknown"}, {-1, "unknown"}};
    for (const auto& a : algos) {
        miningAlgo = a.algo;
        const UniValue withAlgo = Call(&getinfo);
        EXPECT_EQ(withAlgo["pow_algo_id"].get_int(), a.algo);
        EXPECT_EQ(withAlgo["pow_algo"].get_str(), a.name);
    }
    // A surplus argument is answered with the help text. Searching backwards from position 0 can
    // only match at the very start, so rfind serves as a prefix test here and in the checks below.
    EXPECT_EQ(FailureOf(&getinfo, "[1]").message.rfind("getinfo\n", 0), 0u);
}

TEST(DifficultyTest, CompactBitsToDifficulty)
{
    // Difficulty is the target of 1d00ffff divided by the given target. With 1c00ffff the exponent
    // is one byte lower, so the target is 256 times smaller and the result 256. With 1e0ffff0 the
    // exponent adds a factor of 256 and the mantissa one of 16, giving 1/4096 = 0.000244140625.
    const struct {
        uint32_t nBits;
        double difficulty;
    } cases[] = {
        {0x1d00ffff, 1.0},
        {0x1e100000, 0.00024413689970970154},
        {0x1e0ffff0, 0.000244140625},
        {0x1b0404cb, 16307.420938523983},
        {0x1c00ffff, 256.0},
    };
    // The hex manipulator makes a failing case print its bits in the form used in the table.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(GetDifficultyOfBits(c.nBits), c.difficulty) << std::hex << c.nBits;
}

TEST_F(MiscCommandsTest, DifficultyOfEachAlgorithmIsItsLastBlockOnTheActiveChain)
{
    // Without a block of the algorithm, the algorithm's own proof-of-work limit speaks (zero on
    // regtest, which reads as difficulty 0); an empty chain gives algorithm 0's.
    const auto limitOf = [](int algo) {
        return GetDifficultyOfBits(Params().GetConsensus().bnProofOfWorkLimit[algo].GetCompact());
    };
    const double limit = limitOf(ALGO_X11);
    // On an empty chain the requested algorithm does not matter: X11 is asked for and the SHA-256d
    // limit comes back.
    EXPECT_DOUBLE_EQ(GetDifficulty(nullptr, ALGO_X11), limitOf(ALGO_SHA256D));

    // scrypt genesis, then SHA-256d, X11 and a second SHA-256d block.
    const struct {
        // A version without algorithm bits counts as scrypt, which is why the first block carries
        // a bare 2.
        int32_t nVersion;
        uint32_t nBits;
    } blocks[] = {{2, 0x1e0ffff0}, {2 | BLOCK_VERSION_SHA256D, 0x1d00ffff}, {2 | BLOCK_VERSION_X11, 0x1c00ffff},
                  {2 | BLOCK_VERSION_SHA256D, 0x1b0404cb}};
    // Sized once and never grown, because the entries point at each other and the chain points
    // into the vector; a reallocation would leave those pointers dangling.
    std::vector<CBlockIndex> entries(std::size(blocks));
    for (size_t i = 0; i < entries.size(); i++) {
        entries[i].nVersion = blocks[i].nVersion;
        entries[i].nBits = blocks[i].nBits;
        entries[i].nHeight = static_cast<int>(i);
        entries[i].pprev = i == 0 ? nullptr : &entries[i - 1];
    }
    {
        LOCK(cs_main);
        chainActive.SetTip(&entries.back());
        // The search runs back from the tip, so the SHA-256d block at height 3 wins over the one
        // at height 1. X11 is found at height 2, and scrypt only at the genesis block.
        EXPECT_DOUBLE_EQ(GetDifficulty(nullptr, ALGO_SHA256D), GetDifficultyOfBits(0x1b0404cb));
        EXPECT_DOUBLE_EQ(GetDifficulty(nullptr, ALGO_X11), 256.0);
        EXPECT_DOUBLE_EQ(GetDifficulty(nullptr, ALGO_SCRYPT), GetDifficultyOfBits(0x1e0ffff0));
        // An entry speaks for itself, whatever algorithm is asked.
        EXPECT_DOUBLE_EQ(GetDifficulty(&entries[1], ALGO_X11), 1.0);
        // Moving the tip back to height 1 takes the X11 block off the active chain. Its entry
        // still exists, but the answer falls back to the limit.
        chainActive.SetTip(&entries[1]);
        EXPECT_DOUBLE_EQ(GetDifficulty(nullptr, ALGO_X11), limit);
    }
    // The plain difficulty field follows the mining algorithm, so it must now agree with the
    // SHA-256d field. Both read the block at height 1, whose bits mean 1.0.
    miningAlgo = ALGO_SHA256D;
    const UniValue info = Call(&getinfo);
    EXPECT_EQ(info["blocks"].get_int(), 1);
    EXPECT_DOUBLE_EQ(info["difficulty"].get_real(), 1.0);
    EXPECT_DOUBLE_EQ(info["difficulty_sha256d"].get_real(), 1.0);
    EXPECT_DOUBLE_EQ(info["difficulty_x11"].get_real(), limit);
}

TEST_F(MiscCommandsTest, DebugReplacesTheCategoriesAndTheLastPieceDecides)
{
    // The text is split at every comma and empty pieces are kept, so ",mempool," gives three
    // values. Only the last piece decides: "net,0" switches debugging off, while "0,net" leaves it
    // on. Unknown names are accepted, and the answer repeats the text as given.
    const struct {
        const char* text;
        const char* answer;
        bool fOn;
        std::vector<std::string> values;
    } cases[] = {
        {"0", "Debug mode: off", false, {"0"}},
        {"net,0", "Debug mode: off", false, {"net", "0"}},
        {"0,net", "Debug mode: 0,net", true, {"0", "net"}},
        {"", "Debug mode: ", true, {""}},
        {",mempool,", "Debug mode: ,mempool,", true, {"", "mempool", ""}},
        {"bogus", "Debug mode: bogus", true, {"bogus"}},
    };
    for (const auto& c : cases) {
        const UniValue params = rpctest::Args(std::string("[\"") + c.text + "\"]");
        EXPECT_EQ(debug(params, false).get_str(), c.answer) << c.text;
        EXPECT_EQ(fDebug.load(), c.fOn) << c.text;
        // The values must match exactly after each round, which shows that a call replaces the
        // earlier ones instead of adding to them.
        EXPECT_EQ(GetArgValues("-debug"), c.values) << c.text;
        EXPECT_EQ(GetArgString("-debug", "?"), c.values.back()) << c.text;
    }
    EXPECT_EQ(FailureOf(&debug, "[1]").message, "JSON value is not a string as expected");
    EXPECT_EQ(FailureOf(&debug, "[]").message.rfind("debug ( 0|1|addrman|", 0), 0u);

    // What the log sees: "net" alone, then everything for an empty piece.
    Call(&debug, R"(["net"])");
    // The log keeps the categories it has read for each thread. A check made while debugging is
    // off drops them, so the next check after switching it on reads the new values.
    fDebug = false;
    LogCategoryEnabled("net"); // drops this thread's categories
    Call(&debug, R"(["net"])");
    EXPECT_TRUE(LogCategoryEnabled("net"));
    EXPECT_FALSE(LogCategoryEnabled("rpc"));
    Call(&debug, R"(["0"])");
    // Switching debugging off silences a category that was enabled a moment ago in this same
    // thread.
    EXPECT_FALSE(LogCategoryEnabled("net"));
    // The trailing comma adds an empty piece, which enables everything; mempool is therefore on
    // although only rpc is named.
    Call(&debug, R"(["rpc,"])");
    EXPECT_TRUE(LogCategoryEnabled("mempool"));
    Call(&debug, R"(["0"])");
    // Parsing an empty command line keeps the debug values set here from reaching later tests.
    ParseCommandLine(0, nullptr);
}

TEST_F(MiscCommandsTest, ValidateAddressOfBothKindsWithoutAWallet)
{
    const CKeyID keyID = KeyFromSecret(1).GetPubKey().GetID();
    // A 1-of-2 script, so the key count and the number of signatures required differ and cannot be
    // confused in the checks below.
    const CScript redeem = GetScriptForMultisig(1, {KeyFromSecret(1).GetPubKey(), KeyFromSecret(2).GetPubKey()});
    const std::string keyAddress = CFerroxAddress(keyID).ToString();
    const std::string scriptAddress = CFerroxAddress(CScriptID(redeem)).ToString();

    std::string badChecksum = keyAddress;
    // Both letters belong to the base58 alphabet and the replacement always differs from the
    // original, so the text stays well-formed and only its checksum fails.
    badChecksum.back() = badChecksum.back() == 'A' ? 'B' : 'A';
    for (const std::string& text : {std::string("nonsense"), std::string(""), keyAddress + "x", badChecksum}) {
        // Whatever the reason, an invalid address gets this single field, without an echo of the
        // text.
        EXPECT_EQ(Call(&validateaddress, "[\"" + text + "\"]").write(), "{\"isvalid\":false}") << text;
    }

    const UniValue key = Call(&validateaddress, "[\"" + keyAddress + "\"]");
    EXPECT_EQ(KeysOf(key), (Keys{"isvalid", "address", "scriptPubKey", "ismine", "iswatchonly", "isscript"}));
    EXPECT_EQ(key["address"].get_str(), keyAddress);
    EXPECT_EQ(key["scriptPubKey"].get_str(), HexEncode(GetScriptForDestination(keyID)));
    // An address holds only a hash, so without a key store nothing is known to be owned and no
    // public key can be shown.
    EXPECT_FALSE(key["ismine"].get_bool());
    EXPECT_FALSE(key["iswatchonly"].get_bool());
    EXPECT_FALSE(key["isscript"].get_bool());

    const UniValue script = Call(&validateaddress, "[\"" + scriptAddress + "\"]");
    EXPECT_EQ(KeysOf(script), (Keys{"isvalid", "address", "scriptPubKey", "ismine", "iswatchonly", "isscript"}));
    EXPECT_TRUE(script["isscript"].get_bool());
    // A script-hash output begins with OP_HASH160 (a9) and a push of 20 bytes (14).
    EXPECT_EQ(script["scriptPubKey"].get_str().substr(0, 4), "a914");

    // What a wallet's key store knows is added.
    seam.keystore.AddKey(KeyFromSecret(1));
    // The address carries only the script's hash, so the script must be in the store for its
    // details to be reported.
    seam.keystore.AddCScript(redeem);
    InstallSeam();
    const UniValue knownKey = Call(&validateaddress, "[\"" + keyAddress + "\"]");
    EXPECT_EQ(knownKey["pubkey"].get_str(), PubKeyHex(1));
    EXPECT_TRUE(knownKey["iscompressed"].get_bool());
    const UniValue knownScript = Call(&validateaddress, "[\"" + scriptAddress + "\"]");
    // The six fields of the walletless answer stay in front, and the four that describe the script
    // follow.
    EXPECT_EQ(KeysOf(knownScript), (Keys{"isvalid", "address", "scriptPubKey", "ismine", "iswatchonly", "isscript",
                                         "script", "hex", "addresses", "sigsrequired"}));
    EXPECT_EQ(knownScript["script"].get_str(), "multisig");
    EXPECT_EQ(knownScript["hex"].get_str(), HexEncode(redeem));
    EXPECT_EQ(knownScript["addresses"].size(), 2u);
    // Addresses come in the order of the keys in the script, so the key of secret 1 is first.
    EXPECT_EQ(knownScript["addresses"][0].get_str(), keyAddress);
    EXPECT_EQ(knownScript["sigsrequired"].get_int(), 1);
}

TEST_F(MiscCommandsTest, CreateMultisigBuildsTheScriptHashAddress)
{
    const UniValue result = Call(&createmultisig, "[2, " + KeyArray(2) + "]");
    EXPECT_EQ(KeysOf(result), (Keys{"address", "redeemScript"}));
    // The expected script lists the keys in the order they were passed. That order matters, since
    // swapping them would give another script hash and so another address.
    const CScript expected = GetScriptForMultisig(2, {KeyFromSecret(1).GetPubKey(), KeyFromSecret(2).GetPubKey()});
    EXPECT_EQ(result["redeemScript"].get_str(), HexEncode(expected));
    EXPECT_EQ(result["address"].get_str(), CFerroxAddress(CScriptID(expected)).ToString());
    EXPECT_TRUE(CFerroxAddress(result["address"].get_str()).IsScript());

    // The 520-byte limit: 15 compressed keys (513 bytes) and 7 uncompressed (465) fit.
    EXPECT_EQ(Call(&createmultisig, "[1, " + KeyArray(15) + "]")["redeemScript"].get_str().size(), 2u * 513);
    // Three opcodes frame the keys and each key has a push byte: 3 + 15 x 34 = 513 and 3 + 7 x 66
    // = 465. Hex doubles the length.
    EXPECT_EQ(Call(&createmultisig, "[7, " + KeyArray(7, false) + "]")["redeemScript"].get_str().size(), 2u * 465);
}

TEST_F(MiscCommandsTest, CreateMultisigRefusals)
{
    const std::string key1 = PubKeyHex(1);
    const std::string address1 = CFerroxAddress(KeyFromSecret(1).GetPubKey().GetID()).ToString();
    // Right length and prefix, but an x coordinate of all ones is larger than the secp256k1 field
    // prime, so no point exists for it.
    const std::string offCurve = "02" + std::string(64, 'f');
    // The refusals also fix the order of the checks. With -1 and no keys the required count is
    // reported first, and 17 keys are refused for their number although their script would be too
    // long as well. One key above the fitting cases gives 3 + 16 x 34 = 547 and 3 + 8 x 66 = 531.
    // Invalid-key messages start with a space.
    const struct {
        std::string params;
        std::string message;
    } cases[] = {
        {"[0, " + KeyArray(2) + "]", "a multisignature address must require at least one key to redeem"},
        {"[-1, []]", "a multisignature address must require at least one key to redeem"},
        {"[3, " + KeyArray(2) + "]", "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"},
        {"[1, " + KeyArray(17) + "]",
         "Number of addresses involved in the multisignature address creation > 16\nReduce the number"},
        {"[1, " + KeyArray(16) + "]", "redeemScript exceeds size limit: 547 > 520"},
        {"[1, " + KeyArray(8, false) + "]", "redeemScript exceeds size limit: 531 > 520"},
        {"[1, [\"" + key1 + "\", \"zz\"]]", " Invalid public key: zz"},
        {"[1, [\"" + key1.substr(0, 64) + "\"]]", " Invalid public key: " + key1.substr(0, 64)},
        {"[1, [\"" + offCurve + "\"]]", " Invalid public key: " + offCurve},
        {"[1, [\"\"]]", " Invalid public key: "},
        // Without a wallet an address is only a text that is not hex.
        {"[1, [\"" + address1 + "\"]]", " Invalid public key: " + address1},
        {"[1, [5]]", "JSON value is not a string as expected"},
        {"[\"1\", []]", "JSON value is not an integer as expected"},
        {"[1, \"" + key1 + "\"]", "JSON value is not an array as expected"},
    };
    for (const auto& c : cases) {
        const auto failure = FailureOf(&createmultisig, c.params);
        // Every refusal carries the same code, type errors included, so only the message tells
        // them apart.
        EXPECT_EQ(failure.code, -1) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }
    EXPECT_EQ(FailureOf(&createmultisig, "[1]").message.rfind("createmultisig nrequired [\"key\",...]\n", 0), 0u);
}

TEST_F(MiscCommandsTest, CreateMultisigReadsAddressesFromTheWalletKeyStore)
{
    const CKey known = KeyFromSecret(1);
    const std::string knownAddress = CFerroxAddress(known.GetPubKey().GetID()).ToString();
    const std::string unknownAddress = CFerroxAddress(KeyFromSecret(2).GetPubKey().GetID()).ToString();
    // A valid address that stands for a script, used below to reach the refusal for addresses
    // without a key.
    const std::string scriptAddress = CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString();
    seam.keystore.AddKey(known);
    InstallSeam();

    // Addresses and hex keys may be mixed. The address is replaced by the full public key from the
    // store and keeps its place in the script.
    const UniValue result = Call(&createmultisig, "[2, [\"" + knownAddress + "\", \"" + PubKeyHex(3) + "\"]]");
    EXPECT_EQ(result["redeemScript"].get_str(),
              HexEncode(GetScriptForMultisig(2, {known.GetPubKey(), KeyFromSecret(3).GetPubKey()})));

    // The key of secret 2 was never added, and its address alone holds only a hash, from which the
    // public key cannot be rebuilt.
    EXPECT_EQ(FailureOf(&createmultisig, "[1, [\"" + unknownAddress + "\"]]").message,
              "no full public key for address " + unknownAddress);
    EXPECT_EQ(FailureOf(&createmultisig, "[1, [\"" + scriptAddress + "\"]]").message,
              scriptAddress + " does not refer to a key");
}

TEST_F(MiscCommandsTest, VerifyMessageWithTheFixtureKey)
{
    const chainfixture::FixtureKey fixture = regtestchain::Key();
    const std::string message = "the fixture key signs this";
    std::vector<unsigned char> vchSig;
    ASSERT_TRUE(CMessageSigner::SignMessage(message, vchSig, fixture.key));
    const std::string signature = EncodeBase64Bytes(vchSig.data(), vchSig.size());
    // A genuine signature over the same message, but made with another key. It decodes properly
    // and must fail only because it does not belong to the fixture address.
    std::vector<unsigned char> otherSig;
    ASSERT_TRUE(CMessageSigner::SignMessage(message, otherSig, KeyFromSecret(9)));
    const std::string other = EncodeBase64Bytes(otherSig.data(), otherSig.size());
    const std::string scriptAddress = CFerroxAddress(CScriptID(CScript() << OP_TRUE)).ToString();

    // Despite its name this only builds the three-string parameter array; the command runs where
    // the array is passed on. Pushing the strings directly avoids any JSON quoting.
    auto verify = [](const std::string& address, const std::string& sig, const std::string& text) {
        UniValue params(UniValue::VARR);
        params.push_back(address);
        params.push_back(sig);
        params.push_back(text);
        return params;
    };
    EXPECT_TRUE(verifymessage(verify(fixture.address, signature, message), false).get_bool());
    // A signature covers the exact text, so one added character is enough to turn the answer to
    // false.
    EXPECT_FALSE(verifymessage(verify(fixture.address, signature, message + "!"), false).get_bool());
    EXPECT_FALSE(verifymessage(verify(fixture.address, other, message), false).get_bool());
    // Well-formed base64 that is no signature at all.
    EXPECT_FALSE(verifymessage(verify(fixture.address, "AAAA", message), false).get_bool());

    // A signature that does not match is an ordinary false, but input that cannot be used at all
    // is an error: -3 for an address that is invalid or names no key, -5 for text that is not
    // base64.
    const struct {
        UniValue params;
        int code;
        const char* message;
    } cases[] = {
        {verify("nonsense", signature, message), -3, "Invalid address"},
        {verify(scriptAddress, signature, message), -3, "Address does not refer to key"},
        {verify(fixture.address, "not base64!", message), -5, "Malformed base64 encoding"},
    };
    for (const auto& c : cases) {
        const auto failure = rpctest::FailureWith(&verifymessage, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params.write();
        EXPECT_EQ(failure.message, c.message) << c.params.write();
    }
    // Two arguments are one too few, so the help text comes back and the address "a" is not
    // reported as invalid.
    EXPECT_EQ(FailureOf(&verifymessage, "[\"a\", \"b\"]").message.rfind("verifymessage \"zorvaddress\"", 0), 0u);
}

} // namespace
