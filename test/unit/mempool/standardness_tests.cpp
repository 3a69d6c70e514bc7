/*
 * Checks the relay policy for whole transactions, for output scripts and for the inputs a
 * transaction spends. The transaction cases each start from one standard transaction and the
 * process-wide policy, change a detail or two, and compare the verdict and the reason; cases with
 * two defects pin the order of the checks. Small builders produce scripts and transactions of
 * exact sizes, so limits are tested on both sides. The input cases put the spent coins into a
 * cache first, because the policy reads the spent scripts from there.
 */
#include "mempool/standardness.h"

#include "primitives/coins.h"
#include "primitives/transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Filled(size_t n, unsigned char byte) { return std::vector<unsigned char>(n, byte); }

// n bytes of one opcode.
CScript RawScript(size_t n, opcodetype op)
{
    // Writes the bytes as they are; streaming the vector into a script would put a push opcode in
    // front.
    const std::vector<unsigned char> bytes = Filled(n, static_cast<unsigned char>(op));
    return CScript(bytes.begin(), bytes.end());
}

CScript KeyHashScript()
{
    // 1 + 1 + 21 + 1 + 1 = 25 bytes, the 20-byte hash taking one more for its push opcode.
    return CScript() << OP_DUP << OP_HASH160 << Filled(20, 0x11) << OP_EQUALVERIFY << OP_CHECKSIG;
}

CScript ScriptHashScript(const CScript& redeem)
{
    // The hash does not matter to the policy; the redeem script only has to be distinct.
    std::vector<unsigned char> hash(20, 0x22);
    // The redeem script's length marks the hash, so two redeem scripts of equal length give the
    // same output script. The result is 23 bytes long.
    hash[0] = static_cast<unsigned char>(redeem.size());
    return CScript() << OP_HASH160 << hash << OP_EQUAL;
}

// m-of-n bare multisig over n distinct key-sized pushes.
CScript Multisig(int m, int n)
{
    CScript script;
    // EncodeOP_N covers 0 to 16, which bounds both m and n.
    script << CScript::EncodeOP_N(m);
    for (int i = 0; i < n; i++) {
        std::vector<unsigned char> key(33, static_cast<unsigned char>(i + 1));
        // 0x02 in front of 32 more bytes gives each push the shape of a compressed public key; the
        // fill byte keeps the keys distinct.
        key[0] = 0x02;
        script << key;
    }
    return script << CScript::EncodeOP_N(n) << OP_CHECKMULTISIG;
}

// An OP_RETURN script of exactly n bytes: OP_RETURN and one push (its opcode, for more than 75
// bytes also a length byte, then the data). n must be 2..77 or 80..258.
CScript DataCarrier(size_t n)
{
    // 83 bytes are OP_RETURN, two bytes of push header and 80 of data. A total of 78 cannot be
    // reached with one push: 75 data bytes give 77 and 76 give 79.
    const CScript script = CScript() << OP_RETURN << Filled(n - 2 <= 75 ? n - 2 : n - 3, 0x33);
    EXPECT_EQ(script.size(), n);
    return script;
}

// A standard transaction: one push-only input, one 25-byte key-hash output well above dust.
CMutableTransaction BaseTx()
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.vin.emplace_back(COutPoint(uint256S("01"), 0), CScript() << Filled(72, 0x30));
    mtx.vout.emplace_back(100000, KeyHashScript());
    return mtx;
}

// Bytes of the length prefix in front of a script of n bytes; the 9-byte form is left out, as no
// script here comes near it.
size_t CompactSizeLen(size_t n) { return n < 253 ? 1 : n <= 0xffff ? 3 : 5; }

// Adds push-only inputs (runs of OP_1, each a valid push) until the serialized size is exactly
// target bytes. target must leave room for at least one more input.
void PadToSize(CMutableTransaction& mtx, size_t target)
{
    auto size = [&] { return CTransaction(mtx).GetTotalSize(); };
    // A full input takes 36 + 3 + 1650 + 4 = 1693 bytes. Stopping within 2000 of the target leaves
    // room for the last input: for 99999 the 158-byte base gets 58 full inputs, and 1647 bytes
    // remain.
    while (size() + 2000 < target) {
        mtx.vin.emplace_back(COutPoint(uint256S("02"), mtx.vin.size()), RawScript(MAX_STANDARD_SCRIPTSIG_SIZE, OP_1));
    }
    mtx.vin.emplace_back(COutPoint(uint256S("02"), mtx.vin.size()), CScript());
    // The new input added 41 bytes; the rest goes into its script and the script's length prefix.
    const size_t rest = target - size();
    // One prefix byte is already counted in the empty script, hence the - 1. With 1647 bytes left,
    // rest is 1606 and len drops to 1604, whose prefix takes 3 bytes. A rest of 253 or 254 has no
    // solution, and the assertion below reports it.
    size_t len = rest;
    while (len + CompactSizeLen(len) - 1 > rest) len--;
    mtx.vin.back().scriptSig = RawScript(len, OP_1);
    ASSERT_EQ(size(), target);
}

struct StandardCase {
    const char* name;
    // Edits a copy of the transaction and of the policy, so one case cannot affect the next.
    std::function<void(CMutableTransaction&, StandardPolicy&)> change;
    const char* reason; // "" for standard
};

} // namespace

TEST(StandardnessTest, TransactionCasesGiveTheFirstFailingReason)
{
    const CScript p2sh = ScriptHashScript(CScript() << OP_1);
    // The expected order is version, total size, then each input's script size before its
    // push-only test, then each output's script, multisig switch and dust, and last the number of
    // data carriers. A data carrier of value 0 passes, so dust does not apply to it.
    const std::vector<StandardCase> cases{
        {"base", [](auto&, auto&) {}, ""},
        {"version 0", [](auto& tx, auto&) { tx.nVersion = 0; }, "version"},
        {"version -1", [](auto& tx, auto&) { tx.nVersion = -1; }, "version"},
        {"version 2", [](auto& tx, auto&) { tx.nVersion = 2; }, ""},
        {"version 3", [](auto& tx, auto&) { tx.nVersion = 3; }, "version"},
        {"version before size", [](auto& tx, auto&) { tx.nVersion = 3; PadToSize(tx, 200000); }, "version"},
        {"99999 bytes", [](auto& tx, auto&) { PadToSize(tx, 99999); }, ""},
        {"100000 bytes", [](auto& tx, auto&) { PadToSize(tx, 100000); }, "tx-size"},
        {"size before scriptsig size",
         [](auto& tx, auto&) { tx.vin[0].scriptSig = RawScript(100000, OP_1); }, "tx-size"},
        {"scriptsig 1650", [](auto& tx, auto&) { tx.vin[0].scriptSig = RawScript(1650, OP_1); }, ""},
        {"scriptsig 1651", [](auto& tx, auto&) { tx.vin[0].scriptSig = RawScript(1651, OP_1); }, "scriptsig-size"},
        {"scriptsig 1651 not push-only",
         [](auto& tx, auto&) { tx.vin[0].scriptSig = RawScript(1651, OP_NOP); }, "scriptsig-size"},
        {"scriptsig not push-only", [](auto& tx, auto&) { tx.vin[0].scriptSig = CScript() << OP_1 << OP_DUP; },
         "scriptsig-not-pushonly"},
        {"inputs in order",
         [](auto& tx, auto&) {
             // The second input is oversized, yet the first one's reason wins: an input goes
             // through both tests before the next is looked at.
             tx.vin[0].scriptSig = CScript() << OP_DUP;
             tx.vin.emplace_back(COutPoint(uint256S("03"), 0), RawScript(1651, OP_1));
         },
         "scriptsig-not-pushonly"},
        {"scriptsig before outputs",
         [](auto& tx, auto&) {
             tx.vin[0].scriptSig = CScript() << OP_DUP;
             tx.vout[0].scriptPubKey = CScript() << OP_TRUE;
         },
         "scriptsig-not-pushonly"},
        {"nonstandard output", [](auto& tx, auto&) { tx.vout[0].scriptPubKey = CScript() << OP_TRUE; }, "scriptpubkey"},
        {"bare 2-of-3", [](auto& tx, auto&) { tx.vout[0].scriptPubKey = Multisig(2, 3); }, ""},
        {"bare 3-of-3", [](auto& tx, auto&) { tx.vout[0].scriptPubKey = Multisig(3, 3); }, ""},
        {"bare 1-of-4", [](auto& tx, auto&) { tx.vout[0].scriptPubKey = Multisig(1, 4); }, "scriptpubkey"},
        {"bare 1-of-4 while bare multisig is off",
         [](auto& tx, auto& p) {
             // Four keys already fail as a script shape, so the multisig switch is not reached and
             // the reason stays "scriptpubkey".
             tx.vout[0].scriptPubKey = Multisig(1, 4);
             p.fBareMultisigAllowed = false;
         },
         "scriptpubkey"},
        {"bare 2-of-3 while bare multisig is off",
         [](auto& tx, auto& p) {
             tx.vout[0].scriptPubKey = Multisig(2, 3);
             p.fBareMultisigAllowed = false;
         },
         "bare-multisig"},
        {"allowed bare multisig is tested for dust",
         [](auto& tx, auto&) { tx.vout[0] = CTxOut(1, Multisig(1, 1)); }, "dust"},
        {"data carrier 83 bytes of value 0", [](auto& tx, auto&) { tx.vout.emplace_back(0, DataCarrier(83)); }, ""},
        {"data carrier 84 bytes", [](auto& tx, auto&) { tx.vout.emplace_back(0, DataCarrier(84)); }, "scriptpubkey"},
        {"data carrier within a lowered limit",
         [](auto& tx, auto& p) {
             // The limit counts the whole script, OP_RETURN and push header included: 40 bytes
             // pass at a limit of 40 and 41 do not.
             tx.vout.emplace_back(0, DataCarrier(40));
             p.nDataCarrierMaxBytes = 40;
         },
         ""},
        {"data carrier above a lowered limit",
         [](auto& tx, auto& p) {
             tx.vout.emplace_back(0, DataCarrier(41));
             p.nDataCarrierMaxBytes = 40;
         },
         "scriptpubkey"},
        {"data carrier while data carriers are off",
         [](auto& tx, auto& p) {
             // Even a lone OP_RETURN with no data counts as a data carrier.
             tx.vout.emplace_back(0, CScript() << OP_RETURN);
             p.fDataCarrierAllowed = false;
         },
         "scriptpubkey"},
        {"two data carriers",
         [](auto& tx, auto&) {
             tx.vout.emplace_back(0, DataCarrier(10));
             tx.vout.emplace_back(0, CScript() << OP_RETURN);
         },
         "multi-op-return"},
        {"data-carrier count after every output",
         [](auto& tx, auto&) {
             // The two carriers alone would give "multi-op-return"; the dust output after them is
             // reported first.
             tx.vout.emplace_back(0, DataCarrier(10));
             tx.vout.emplace_back(0, DataCarrier(10));
             tx.vout.emplace_back(1, KeyHashScript());
         },
         "dust"},
        {"key hash 545", [](auto& tx, auto&) { tx.vout[0].nValue = 545; }, "dust"},
        {"key hash 546", [](auto& tx, auto&) { tx.vout[0].nValue = 546; }, ""},
        {"script hash 539", [p2sh](auto& tx, auto&) { tx.vout[0] = CTxOut(539, p2sh); }, "dust"},
        {"script hash 540", [p2sh](auto& tx, auto&) { tx.vout[0] = CTxOut(540, p2sh); }, ""},
        {"dust at the policy's rate",
         [](auto& tx, auto& p) {
             // The output is 34 bytes and spending it is reckoned at 148, together 182. Dust is a
             // value below three times the relay fee for that: 546 at a rate of 1000 and 1092 at
             // 2000. A script-hash output is 2 bytes shorter, hence 540.
             tx.vout[0].nValue = 1091;
             p.minRelayFeeRate = CFeeRate(2000);
         },
         "dust"},
        {"not dust at the policy's rate",
         [](auto& tx, auto& p) {
             tx.vout[0].nValue = 1092;
             p.minRelayFeeRate = CFeeRate(2000);
         },
         ""},
        {"outputs in order",
         [](auto& tx, auto&) {
             // The first output is dust and the second has an unknown script: an output is judged
             // completely before the next one.
             tx.vout[0].nValue = 1;
             tx.vout.emplace_back(100000, CScript() << OP_TRUE);
         },
         "dust"},
        {"no inputs and no outputs", [](auto& tx, auto&) { tx.vin.clear();
             tx.vout.clear(); }, ""},
    };

    for (const StandardCase& c : cases) {
        CMutableTransaction mtx = BaseTx();
        StandardPolicy policy = StandardPolicy::FromGlobals();
        c.change(mtx, policy);
        // A marker: a standard transaction must leave the caller's reason as it was.
        std::string reason = "untouched";
        const bool standard = IsStandardTransaction(CTransaction(mtx), reason, policy);
        if (*c.reason == '\0') {
            EXPECT_TRUE(standard) << c.name << ": " << reason;
            EXPECT_EQ(reason, "untouched") << c.name;
        } else {
            EXPECT_FALSE(standard) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}

TEST(StandardnessTest, DefaultsComeFromTheProcessSettings)
{
    const StandardPolicy policy = StandardPolicy::FromGlobals();
    EXPECT_TRUE(policy.fBareMultisigAllowed);
    EXPECT_TRUE(policy.fDataCarrierAllowed);
    EXPECT_EQ(policy.nDataCarrierMaxBytes, 83u);
    EXPECT_EQ(policy.minRelayFeeRate, CFeeRate(1000));

    // The overloads without a policy read the same settings.
    CMutableTransaction mtx = BaseTx();
    // One below the 546 that the default rate asks for, so the verdict depends on the rate read
    // from the settings.
    mtx.vout[0].nValue = 545;
    std::string reason;
    EXPECT_FALSE(IsStandardTransaction(CTransaction(mtx), reason));
    EXPECT_EQ(reason, "dust");
}

TEST(StandardnessTest, OutputScriptReportsTheShapeSolverFound)
{
    // The type is reported even when the answer is no, so a caller can tell a known shape beyond
    // the limits from an unknown script.
    const StandardPolicy policy = StandardPolicy::FromGlobals();
    struct {
        const char* name;
        CScript script;
        bool standard;
        txnouttype type;
    } const cases[] = {
        {"key hash", KeyHashScript(), true, TX_PUBKEYHASH},
        {"script hash", ScriptHashScript(CScript()), true, TX_SCRIPTHASH},
        {"bare key", CScript() << Filled(33, 0x02) << OP_CHECKSIG, true, TX_PUBKEY},
        {"2-of-3", Multisig(2, 3), true, TX_MULTISIG},
        {"1-of-4 is recognised but not standard", Multisig(1, 4), false, TX_MULTISIG},
        {"data carrier", DataCarrier(83), true, TX_NULLDATA},
        {"long data carrier is recognised but not standard", DataCarrier(84), false, TX_NULLDATA},
        {"unknown", CScript() << OP_TRUE, false, TX_NONSTANDARD},
        {"empty", CScript(), false, TX_NONSTANDARD},
    };
    for (const auto& c : cases) {
        txnouttype type = TX_NONSTANDARD;
        EXPECT_EQ(IsStandardOutputScript(c.script, type, policy), c.standard) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

namespace {

// A cache over an empty view, holding one coin per script given, at outpoints (hash 0x0a, i).
class InputsFixture
{
public:
    InputsFixture() : cache(&empty) {}

    COutPoint Add(const CScript& scriptPubKey)
    {
        const COutPoint outpoint(uint256S("0a"), nextIndex++);
        // An ordinary coin at height 1, not a coinbase; the growing index gives each coin its own
        // outpoint.
        cache.AddCoin(outpoint, Coin(CTxOut(100000, scriptPubKey), 1, false), false);
        return outpoint;
    }

    // The cache keeps a pointer to this view, so it must be declared before the cache and outlive
    // it.
    CCoinsView empty;
    CCoinsViewCache cache;

private:
    uint32_t nextIndex = 0;
};

CScript Repeat(opcodetype op, int n)
{
    CScript script;
    for (int i = 0; i < n; i++) script << op;
    return script;
}

// The input script that spends a script-hash output with this redeem script.
CScript RedeemPush(const CScript& redeem)
{
    // The redeem script goes last because the top element left by the input script is taken as the
    // redeem script. OP_0 below it stands in for an argument.
    return CScript() << OP_0 << std::vector<unsigned char>(redeem.begin(), redeem.end());
}

} // namespace

TEST(StandardnessTest, InputsSpendStandardScriptsWithBoundedRedeemSigOps)
{
    // Made from an empty redeem script, so its hash matches none of those pushed below. Cases
    // still pass, which shows that this policy counts signature operations without comparing the
    // hash.
    const CScript p2sh = ScriptHashScript(CScript());
    // The limit is 15 signature operations per redeem script. OP_CHECKMULTISIG with no key count
    // in front of it counts as 20, hence the refusal. An empty input script leaves no redeem
    // script to take, and OP_VERIFY fails on an empty stack.
    struct {
        const char* name;
        CScript spent;
        CScript scriptSig;
        bool standard;
    } const cases[] = {
        {"key hash", KeyHashScript(), CScript() << Filled(72, 1) << Filled(33, 2), true},
        {"unknown spent script", CScript() << OP_TRUE, CScript(), false},
        {"redeem with 15 sigops", p2sh, RedeemPush(Repeat(OP_CHECKSIG, 15)), true},
        {"redeem with 16 sigops", p2sh, RedeemPush(Repeat(OP_CHECKSIG, 16)), false},
        // Accurate counting: a multisig counts its key count, not 20.
        {"redeem multisig of 15 keys", p2sh, RedeemPush(CScript() << OP_1 << OP_15 << OP_CHECKMULTISIG), true},
        {"redeem multisig of 16 keys", p2sh, RedeemPush(CScript() << OP_1 << OP_16 << OP_CHECKMULTISIG), false},
        {"redeem multisig of unknown count", p2sh, RedeemPush(CScript() << OP_CHECKMULTISIG), false},
        {"empty input script", p2sh, CScript(), false},
        {"input script that fails", p2sh, CScript() << OP_VERIFY, false},
    };
    for (const auto& c : cases) {
        InputsFixture inputs;
        CMutableTransaction mtx = BaseTx();
        // The coin is added first, since the input has to name the outpoint it was stored under.
        mtx.vin[0] = CTxIn(inputs.Add(c.spent), c.scriptSig);
        EXPECT_EQ(HasStandardInputs(CTransaction(mtx), inputs.cache), c.standard) << c.name;
    }
}

TEST(StandardnessTest, EveryInputCountsAndMissingCoinsAreNonStandard)
{
    InputsFixture inputs;
    CMutableTransaction mtx = BaseTx();
    mtx.vin[0] = CTxIn(inputs.Add(KeyHashScript()));
    EXPECT_TRUE(HasStandardInputs(CTransaction(mtx), inputs.cache));

    // The first input stays standard, so the refusal comes from the second: one bad input is
    // enough.
    mtx.vin.emplace_back(inputs.Add(ScriptHashScript(CScript())), RedeemPush(Repeat(OP_CHECKSIG, 16)));
    EXPECT_FALSE(HasStandardInputs(CTransaction(mtx), inputs.cache));

    // Takes the failing input out again, so that the next refusal can come from the missing coin
    // alone.
    mtx.vin.pop_back();
    mtx.vin.emplace_back(COutPoint(uint256S("0b"), 0));
    EXPECT_FALSE(HasStandardInputs(CTransaction(mtx), inputs.cache)) << "no coin";

    CMutableTransaction coinbase;
    // A single input with a null outpoint makes this a coinbase. It spends no coin, so it passes
    // although the cache has nothing for it and its script is not push-only.
    coinbase.vin.emplace_back(COutPoint(), CScript() << OP_DUP);
    coinbase.vout.emplace_back(1, CScript());
    EXPECT_TRUE(HasStandardInputs(CTransaction(coinbase), inputs.cache));

    // Without inputs it is no longer a coinbase, and there is nothing left to fail.
    coinbase.vin.clear();
    EXPECT_TRUE(HasStandardInputs(CTransaction(coinbase), inputs.cache)) << "no inputs";
}
