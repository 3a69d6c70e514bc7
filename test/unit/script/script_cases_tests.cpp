// Runs the table of script cases in test/data/script_cases.txt through VerifyScript and checks
// that the table reaches every error code and every defined opcode.
#include "script_test_fixture.h"

#include "crypto/hash.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/sigchecker.h"
#include "script/verify.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace script_test;

// One row of the table: its six fields in column order, and its line number for messages. The
// fields stay text until RunCase, because a signature in scriptSig can be made only once the
// transactions of the row exist.
struct ScriptCase {
    int line = 0;
    std::string scriptSig, scriptPubKey, flags, tx, expected, note;
};

std::string Trim(const std::string& s)
{
    // Text made of blanks and tabs has no first character to keep and gives an empty string.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    // The carriage return is in this set so that the last field of a line ended by CRLF loses it.
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<ScriptCase> LoadCases()
{
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/script_cases.txt");
    EXPECT_TRUE(in.good()) << "cannot open script_cases.txt";
    std::vector<ScriptCase> cases;
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        ++nLine;
        // Skipped lines have been counted already, so the number reported is the one in the file.
        if (Trim(line).empty() || Trim(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '|')) fields.push_back(Trim(field));
        // A malformed row fails the test but does not stop the loading, so the other rows still
        // run. std::getline yields no field after a final '|', so a row that ends right there has
        // five fields and is reported.
        EXPECT_EQ(fields.size(), 6u) << "line " << nLine << ": " << line;
        if (fields.size() != 6) continue;
        cases.push_back({nLine, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return cases;
}

// Takes a list such as "version=2,sequence=0x00400005". What the text does not name keeps the
// value the caller put in, and "-" changes nothing.
void ApplyTxSettings(const std::string& text, int32_t& nVersion, uint32_t& nSequence, uint32_t& nLockTime)
{
    if (text == "-") return;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) throw std::runtime_error("bad transaction setting " + item);
        const std::string key = item.substr(0, eq);
        // Base 0 lets the prefix choose the base: 0x for hex, a leading 0 for octal. The wide type
        // holds 0xffffffff as well as a negative version before the cast.
        const long long value = std::stoll(item.substr(eq + 1), nullptr, 0);
        if (key == "version") nVersion = static_cast<int32_t>(value);
        else if (key == "sequence") nSequence = static_cast<uint32_t>(value);
        else if (key == "locktime") nLockTime = static_cast<uint32_t>(value);
        else throw std::runtime_error("unknown transaction setting " + key);
    }
}

// Every opcode a script holds, as far as it reads.
void CollectOpcodes(const CScript& script, std::set<int>& seen)
{
    CScript::const_iterator pc = script.begin();
    opcodetype op;
    while (script.GetOp(pc, op)) seen.insert(op);
}

struct CaseResult {
    bool ok;
    ScriptError err;
};

// Works in the order the signatures require: the output script, the transaction that funds it, an
// unsigned spend, the scriptSig signed over that spend, and at last the spend with the scriptSig
// in place. The opcodes of each script are added to the caller's set.
CaseResult RunCase(const ScriptCase& c, std::set<int>& opcodes)
{
    const unsigned int flags = ParseTestFlags(c.flags);
    int32_t nVersion = 1;
    uint32_t nSequence = CTxIn::SEQUENCE_FINAL, nLockTime = 0;
    ApplyTxSettings(c.tx, nVersion, nSequence, nLockTime);

    SignContext ctx;
    ctx.flags = flags;
    CScript scriptPubKey;
    const std::string p2shPrefix = "P2SH:";
    if (c.scriptPubKey.rfind(p2shPrefix, 0) == 0) {
        // Signatures for such a case must cover the inner script, since that is where the
        // signature opcodes run; the output itself holds just its hash.
        ctx.scriptCode = ParseTestScript(c.scriptPubKey.substr(p2shPrefix.size()));
        const uint160 hash = Hash160(ctx.scriptCode.begin(), ctx.scriptCode.end());
        scriptPubKey << OP_HASH160 << std::vector<unsigned char>(hash.begin(), hash.end()) << OP_EQUAL;
        // Collected here because the scriptSig carries the redeem script as one data push, whose
        // inner opcodes the collection below does not see.
        CollectOpcodes(ctx.scriptCode, opcodes);
    } else {
        scriptPubKey = ParseTestScript(c.scriptPubKey);
        ctx.scriptCode = scriptPubKey;
    }

    const CTransaction txCredit(BuildCreditingTransaction(scriptPubKey));
    // The signature digest leaves out the contents of scriptSig, so signing this one fits the
    // final spend. Version, sequence and lock time must be equal in both, or the signatures would
    // fail.
    const CTransaction txUnsigned(BuildSpendingTransaction(CScript(), txCredit, nVersion, nSequence, nLockTime));
    ctx.tx = &txUnsigned;
    const CScript scriptSig = ParseTestScript(c.scriptSig, &ctx);
    const CTransaction txSpend(BuildSpendingTransaction(scriptSig, txCredit, nVersion, nSequence, nLockTime));
    CollectOpcodes(scriptSig, opcodes);
    CollectOpcodes(scriptPubKey, opcodes);

    const TransactionSignatureChecker checker(&txSpend, 0);
    // Not a real code, so a call that left it unset would match no expected error.
    ScriptError err = SCRIPT_ERR_ERROR_COUNT;
    const bool ok = VerifyScript(scriptSig, scriptPubKey, flags, checker, &err);
    // The result must not depend on whether the caller asks for the code.
    EXPECT_EQ(VerifyScript(scriptSig, scriptPubKey, flags, checker, nullptr), ok) << "line " << c.line;
    return {ok, err};
}

TEST(ScriptCases, EveryCaseGivesItsExactError)
{
    const std::vector<ScriptCase> cases = LoadCases();
    // A table that could not be opened or was cut short stops here, ahead of a long list of
    // uncovered codes.
    ASSERT_GT(cases.size(), 100u);
    std::set<int> seenErrors, opcodes;
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.note);
        const ScriptError expected = ParseScriptErrorName(c.expected);
        const CaseResult r = RunCase(c, opcodes);
        // Names are compared instead of numbers so that a mismatch can be read in the output.
        EXPECT_EQ(ScriptErrorName(r.err), ScriptErrorName(expected))
            << c.scriptSig << " | " << c.scriptPubKey << " | " << c.flags;
        EXPECT_EQ(r.ok, expected == SCRIPT_ERR_OK);
        // Coverage counts what the table expects; a wrong result has already failed above.
        seenErrors.insert(expected);
    }
    for (int e = 0; e < SCRIPT_ERR_ERROR_COUNT; ++e)
        EXPECT_TRUE(seenErrors.count(e)) << "no case expects " << ScriptErrorName(static_cast<ScriptError>(e));

    // Every named opcode, plus the undefined range's ends, appears in some case.
    std::vector<int> wanted{OP_0, 0x01, 0x4b, 0xba, 0xfe, 0xff};
    for (int op = OP_PUSHDATA1; op <= OP_NOP10; ++op) wanted.push_back(op);
    for (int op : wanted) EXPECT_TRUE(opcodes.count(op)) << "no case uses opcode 0x" << std::hex << op;
}

} // namespace
