/*
 * Turns the text notation of the script tests into scripts, flags, error codes and transactions.
 * ParseTestScript splits text at white space and gives each token to AppendToken, which adds an
 * opcode or a data push; for a SIG token MakeSignature signs the transaction held in the
 * SignContext. A caller that wants signatures therefore builds the spending transaction first and
 * parses the scriptSig afterwards. Unknown names throw, so a misspelt token cannot pass for
 * another script.
 */
#include "script_test_fixture.h"

#include "script/sighash.h"
#include "script/script_flags.h"
#include "util/strencodings.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace script_test {

namespace {

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part. The result thus
// has at least one element, which AppendToken relies on when it reads parts[0].
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Built once, on first use. Opcodes named by GetOpName are entered with and without their OP_
// prefix, so "OP_DUP" and "DUP" are the same token.
const std::map<std::string, opcodetype>& OpcodesByName()
{
    static const std::map<std::string, opcodetype> names = [] {
        std::map<std::string, opcodetype> m;
        for (int op = OP_NOP; op <= OP_INVALIDOPCODE; ++op) {
            const std::string name = GetOpName(static_cast<opcodetype>(op));
            if (name == "OP_UNKNOWN") continue;
            m[name] = static_cast<opcodetype>(op);
            m[name.substr(3)] = static_cast<opcodetype>(op);
        }
        // The loop above starts at OP_NOP, so lower opcodes are entered separately: these four by
        // their names, the number pushes by hand below.
        for (const char* name : {"OP_PUSHDATA1", "OP_PUSHDATA2", "OP_PUSHDATA4", "OP_RESERVED"}) {
            const std::string s = name;
            for (int op = OP_PUSHDATA1; op <= OP_RESERVED; ++op) {
                if (s == GetOpName(static_cast<opcodetype>(op))) {
                    m[s] = static_cast<opcodetype>(op);
                    m[s.substr(3)] = static_cast<opcodetype>(op);
                }
            }
        }
        m["OP_0"] = m["0"] = OP_0;
        m["OP_1NEGATE"] = m["1NEGATE"] = OP_1NEGATE;
        // Entered with the prefix only; a bare "16" is not in the map and is read by AppendToken
        // as a decimal number.
        for (int n = 1; n <= 16; ++n) m["OP_" + std::to_string(n)] = CScript::EncodeOP_N(n);
        return m;
    }();
    return names;
}

// Names joined by '+' are combined bit by bit, as in "ALL+FORKID+ANYONECANPAY". The 0x form gives
// values that have no name.
int ParseHashType(const std::string& text)
{
    if (text.rfind("0x", 0) == 0) return static_cast<int>(std::strtol(text.c_str() + 2, nullptr, 16));
    int n = 0;
    for (const std::string& part : Split(text, '+')) {
        if (part == "ALL") n |= SIGHASH_ALL;
        else if (part == "NONE") n |= SIGHASH_NONE;
        else if (part == "SINGLE") n |= SIGHASH_SINGLE;
        else if (part == "FORKID") n |= SIGHASH_FORKID;
        else if (part == "ANYONECANPAY") n |= SIGHASH_ANYONECANPAY;
        else throw std::runtime_error("unknown hash type " + part);
    }
    return n;
}

// A minimal big-endian DER integer of a 32-byte value.
std::vector<unsigned char> DerInteger(const unsigned char* v)
{
    // Stops at the last byte at the latest, so a zero value still gives one byte.
    size_t i = 0;
    while (i < 31 && v[i] == 0) ++i;
    std::vector<unsigned char> out;
    // DER integers are signed: a first byte of 0x80 or more would read as negative, so 0x80
    // becomes 0x00 0x80.
    if (v[i] & 0x80) out.push_back(0);
    out.insert(out.end(), v + i, v + 32);
    return out;
}

// Replaces S of a strict DER signature by n - S: the same signature in its other, high-S form.
std::vector<unsigned char> FlipS(const std::vector<unsigned char>& der)
{
    static const unsigned char order[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                            0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                            0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
    // The layout is 0x30, length, 0x02, length of R, R, 0x02, length of S, S. With an R of 32
    // bytes, the length of S is at index 37 and S begins at 38.
    const size_t lenR = der[3];
    const std::vector<unsigned char> r(der.begin() + 4, der.begin() + 4 + lenR);
    const size_t lenS = der[5 + lenR];
    unsigned char s[32] = {};
    // Copies from the last byte backwards, which aligns S to the right in 32 bytes. A shorter S
    // keeps leading zeros, and one of 33 bytes loses just its zero sign byte.
    for (size_t k = 0; k < lenS && k < 32; ++k) s[31 - k] = der[6 + lenR + lenS - 1 - k];
    unsigned char ns[32];
    int borrow = 0;
    for (int k = 31; k >= 0; --k) {
        // Subtraction by hand from the lowest byte up: 0x41 - 0x50 is -15, stored as 241 with a
        // borrow of 1 taken from the next byte.
        int d = order[k] - s[k] - borrow;
        borrow = d < 0;
        ns[k] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    const std::vector<unsigned char> sOut = DerInteger(ns);
    // The 4 counts the tag and length bytes of the two integers. Each integer has at most 33
    // bytes, so the total of at most 70 fits the one-byte length form.
    std::vector<unsigned char> out{0x30, static_cast<unsigned char>(4 + r.size() + sOut.size()), 0x02,
                                   static_cast<unsigned char>(r.size())};
    out.insert(out.end(), r.begin(), r.end());
    out.push_back(0x02);
    out.push_back(static_cast<unsigned char>(sOut.size()));
    out.insert(out.end(), sOut.begin(), sOut.end());
    return out;
}

// Gives what follows the n-th OP_CODESEPARATOR, the part that signature opcodes after it hash.
// With n = 0 that is the whole script; a well-formed script with fewer separators gives an empty
// one. GetOp steps over whole pushes, so a separator byte inside data does not count.
CScript AfterSeparator(const CScript& script, int n)
{
    CScript::const_iterator pc = script.begin();
    opcodetype op;
    int seen = 0;
    while (seen < n && script.GetOp(pc, op)) {
        if (op == OP_CODESEPARATOR) ++seen;
    }
    return CScript(pc, script.end());
}

// Reads SIG:key:hashtype and optional modifiers, for example "SIG:1:ALL+FORKID:HIGHS". FORKHASH,
// PLAINHASH and SEP= change what is hashed, WRONG changes the digest, HIGHS and LAXLEN change the
// finished signature. Those last three are applied in a fixed order, wherever they stand in the
// token.
std::vector<unsigned char> MakeSignature(const std::vector<std::string>& parts, const SignContext* ctx)
{
    if (!ctx || !ctx->tx) throw std::runtime_error("SIG token without a transaction");
    if (parts.size() < 3) throw std::runtime_error("SIG needs a key and a hash type");
    const CKey& key = TestKey(std::stoi(parts[1]));
    const int nHashType = ParseHashType(parts[2]);
    // Copies, so that modifiers affect this one signature and leave the context as it was for
    // later tokens.
    CScript scriptCode = ctx->scriptCode;
    unsigned int flags = ctx->flags;
    bool fHighS = false, fWrong = false, fLaxLen = false;
    for (size_t k = 3; k < parts.size(); ++k) {
        if (parts[k] == "HIGHS") fHighS = true;
        else if (parts[k] == "WRONG") fWrong = true;
        else if (parts[k] == "LAXLEN") fLaxLen = true;
        else if (parts[k] == "FORKHASH") flags |= SCRIPT_ENABLE_SIGHASH_FORKID;
        else if (parts[k] == "PLAINHASH") flags &= ~static_cast<unsigned int>(SCRIPT_ENABLE_SIGHASH_FORKID);
        else if (parts[k].rfind("SEP=", 0) == 0) scriptCode = AfterSeparator(scriptCode, std::stoi(parts[k].substr(4)));
        else throw std::runtime_error("unknown SIG modifier " + parts[k]);
    }
    // Input 0 is the one input that BuildSpendingTransaction makes.
    uint256 hash = SignatureHash(scriptCode, *ctx->tx, 0, nHashType, static_cast<int>(flags));
    // Signing a digest that differs in one bit gives a well-encoded signature that fails for the
    // real one.
    if (fWrong) *hash.begin() ^= 1;
    std::vector<unsigned char> sig;
    if (!key.Sign(hash, sig)) throw std::runtime_error("signing failed");
    // FlipS reads strict DER and writes out R and S alone. It must therefore come before the
    // length is spoilt and before the hash-type byte is added, which it would drop.
    if (fHighS) sig = FlipS(sig);
    if (fLaxLen) ++sig[1];
    sig.push_back(static_cast<unsigned char>(nHashType));
    return sig;
}

// The order of the tests decides what a token means: repetition, raw hex, quoted text, opcode
// name, the forms with colons, REDEEM, and finally a decimal number.
void AppendToken(CScript& script, const std::string& tok, const SignContext* ctx)
{
    const auto& names = OpcodesByName();
    const auto star = tok.rfind('*');
    // The last star splits the token, and the left part is parsed anew each time: "DUP*3" adds
    // three opcodes, and "1*2*3" adds six. A star in first place does not count as a repetition.
    if (star != std::string::npos && star > 0) {
        const int count = std::stoi(tok.substr(star + 1));
        for (int k = 0; k < count; ++k) AppendToken(script, tok.substr(0, star), ctx);
        return;
    }
    if (tok.rfind("0x", 0) == 0) {
        const std::vector<unsigned char> raw = ParseHex(tok.substr(2));
        // Two digits make one byte, so an odd number of digits cannot match: "0x123" has three and
        // is refused.
        if (raw.size() * 2 != tok.size() - 2) throw std::runtime_error("bad hex " + tok);
        // The bytes go in as they are, without a push opcode. That lets a case write undefined
        // opcodes or a push cut short, such as a lone 0x4c.
        script.insert(script.end(), raw.begin(), raw.end());
        return;
    }
    if (tok.size() >= 2 && tok.front() == '\'' && tok.back() == '\'') {
        // Here the << operator adds the push opcode for the text. Tokens end at white space, so
        // quoted text cannot contain any.
        script << std::vector<unsigned char>(tok.begin() + 1, tok.end() - 1);
        return;
    }
    const auto it = names.find(tok);
    if (it != names.end()) {
        script << it->second;
        return;
    }
    const std::vector<std::string> parts = Split(tok, ':');
    if (parts[0] == "BYTES" && parts.size() == 3) {
        // The count is decimal and the byte is hex: "BYTES:520:ab" pushes 520 bytes of 0xab.
        const std::vector<unsigned char> v(std::stoul(parts[1]), static_cast<unsigned char>(std::stoul(parts[2], nullptr, 16)));
        script << v;
        return;
    }
    if ((parts[0] == "PUB" || parts[0] == "PUBU" || parts[0] == "PUBHASH") && parts.size() == 2) {
        CPubKey pub = TestKey(std::stoi(parts[1])).GetPubKey();
        // Test keys are compressed, so PUB pushes 33 bytes and PUBU 65; PUBHASH is the hash of the
        // compressed form.
        if (parts[0] == "PUBU") pub.Decompress();
        if (parts[0] == "PUBHASH") {
            const CKeyID id = pub.GetID();
            script << std::vector<unsigned char>(id.begin(), id.end());
        } else {
            script << std::vector<unsigned char>(pub.begin(), pub.end());
        }
        return;
    }
    if (parts[0] == "SIG") {
        script << MakeSignature(parts, ctx);
        return;
    }
    if (tok == "REDEEM") {
        if (!ctx) throw std::runtime_error("REDEEM without a context");
        // Pushed as a single element, the form in which a P2SH spend must supply its redeem
        // script.
        script << ToBytes(ctx->scriptCode);
        return;
    }
    // A plain decimal number.
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(tok, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // std::stoll stops at the first character it cannot use: "12abc" uses 2 of 5 and is refused.
    // Text that is no number, or one out of range, ends here as well, with used set to 0.
    if (used == 0 || used != tok.size()) throw std::runtime_error("unknown script token '" + tok + "'");
    // Pushed as a script number, so small values such as 1 to 16 become their one-byte opcodes.
    script << static_cast<int64_t>(n);
}

} // namespace

const CKey& TestKey(int i)
{
    static const std::vector<CKey> keys = [] {
        // Slot 0 is left unset so that key numbers are also indexes. The secret of key k is 32
        // bytes of value k, which keeps keys and their hashes the same on every run.
        std::vector<CKey> v(5);
        for (int k = 1; k <= 4; ++k) {
            const std::vector<unsigned char> secret(32, static_cast<unsigned char>(k));
            v[k].Set(secret.begin(), secret.end(), true);
        }
        return v;
    }();
    // Checked before indexing; it also keeps the unset slot 0 from being handed out.
    if (i < 1 || i > 4) throw std::runtime_error("no test key " + std::to_string(i));
    return keys[i];
}

// ctx may be null as long as the text has no SIG or REDEEM token; those throw without it.
CScript ParseTestScript(const std::string& text, const SignContext* ctx)
{
    CScript script;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) AppendToken(script, tok, ctx);
    return script;
}

// Names may be separated by commas, white space or both, as in "P2SH,STRICTENC". An empty text
// gives 0.
unsigned int ParseTestFlags(const std::string& text)
{
    static const std::map<std::string, unsigned int> names = {
        {"NONE", SCRIPT_VERIFY_NONE},
        {"P2SH", SCRIPT_VERIFY_P2SH},
        {"STRICTENC", SCRIPT_VERIFY_STRICTENC},
        {"DERSIG", SCRIPT_VERIFY_DERSIG},
        {"LOW_S", SCRIPT_VERIFY_LOW_S},
        {"NULLDUMMY", SCRIPT_VERIFY_NULLDUMMY},
        {"SIGPUSHONLY", SCRIPT_VERIFY_SIGPUSHONLY},
        {"MINIMALDATA", SCRIPT_VERIFY_MINIMALDATA},
        {"DISCOURAGE_UPGRADABLE_NOPS", SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS},
        {"CLEANSTACK", SCRIPT_VERIFY_CLEANSTACK},
        {"CHECKLOCKTIMEVERIFY", SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY},
        {"CHECKSEQUENCEVERIFY", SCRIPT_VERIFY_CHECKSEQUENCEVERIFY},
        {"SIGHASH_FORKID", SCRIPT_ENABLE_SIGHASH_FORKID},
    };
    unsigned int flags = 0;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        for (const std::string& name : Split(tok, ',')) {
            if (name.empty()) continue;
            const auto it = names.find(name);
            if (it == names.end()) throw std::runtime_error("unknown flag " + name);
            flags |= it->second;
        }
    }
    return flags;
}

std::string ScriptErrorName(ScriptError err)
{
    // The error code is the index, so the order here must follow the ScriptError enumeration. The
    // assertion below checks the number of names, not their order; a new code needs its name at
    // the matching place.
    static const char* const names[] = {
        "OK", "UNKNOWN_ERROR", "EVAL_FALSE", "OP_RETURN", "SCRIPT_SIZE", "PUSH_SIZE", "OP_COUNT", "STACK_SIZE",
        "SIG_COUNT", "PUBKEY_COUNT", "VERIFY", "EQUALVERIFY", "CHECKMULTISIGVERIFY", "CHECKSIGVERIFY",
        "NUMEQUALVERIFY", "BAD_OPCODE", "DISABLED_OPCODE", "INVALID_STACK_OPERATION",
        "INVALID_ALTSTACK_OPERATION", "UNBALANCED_CONDITIONAL", "NEGATIVE_LOCKTIME", "UNSATISFIED_LOCKTIME",
        "SIG_HASHTYPE", "SIG_DER", "MINIMALDATA", "SIG_PUSHONLY", "SIG_HIGH_S", "SIG_NULLDUMMY", "PUBKEYTYPE",
        "CLEANSTACK", "DISCOURAGE_UPGRADABLE_NOPS", "SIG_FORKID"};
    static_assert(sizeof(names) / sizeof(names[0]) == SCRIPT_ERR_ERROR_COUNT, "one name per code");
    if (err < 0 || err >= SCRIPT_ERR_ERROR_COUNT) return "?";
    return names[err];
}

// Searches the names of ScriptErrorName, so the two functions cannot drift apart. The prefix of 11
// characters is optional: "SCRIPT_ERR_SIG_DER" and "SIG_DER" give the same code.
ScriptError ParseScriptErrorName(const std::string& textIn)
{
    const std::string text = textIn.rfind("SCRIPT_ERR_", 0) == 0 ? textIn.substr(11) : textIn;
    for (int e = 0; e < SCRIPT_ERR_ERROR_COUNT; ++e) {
        if (ScriptErrorName(static_cast<ScriptError>(e)) == text) return static_cast<ScriptError>(e);
    }
    throw std::runtime_error("unknown script error " + textIn);
}

CMutableTransaction BuildCreditingTransaction(const CScript& scriptPubKey)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nLockTime = 0;
    tx.vin.resize(1);
    // A null prevout, as in a coinbase transaction, so that no earlier transaction is needed.
    tx.vin[0].prevout.SetNull();
    tx.vin[0].scriptSig = CScript() << OP_0 << OP_0;
    tx.vin[0].nSequence = CTxIn::SEQUENCE_FINAL;
    tx.vout.resize(1);
    tx.vout[0].nValue = 0;
    tx.vout[0].scriptPubKey = scriptPubKey;
    return tx;
}

// Spends output 0 of txCredit with one input. Two calls that differ in scriptSig alone give
// transactions with the same signature digest, which lets a caller sign one and verify the other.
CMutableTransaction BuildSpendingTransaction(const CScript& scriptSig, const CTransaction& txCredit,
                                             int32_t nVersion, uint32_t nSequence, uint32_t nLockTime)
{
    CMutableTransaction tx;
    tx.nVersion = nVersion;
    tx.nLockTime = nLockTime;
    tx.vin.resize(1);
    // The hash covers the output script of txCredit, so a change there changes this input and any
    // signature over it.
    tx.vin[0].prevout = COutPoint(txCredit.GetHash(), 0);
    tx.vin[0].scriptSig = scriptSig;
    tx.vin[0].nSequence = nSequence;
    tx.vout.resize(1);
    tx.vout[0].nValue = 0;
    tx.vout[0].scriptPubKey = CScript();
    return tx;
}

std::vector<unsigned char> ToBytes(const CScript& script) { return std::vector<unsigned char>(script.begin(), script.end()); }

} // namespace script_test
