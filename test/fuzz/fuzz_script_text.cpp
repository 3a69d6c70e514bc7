// Untrusted text through the script text parser and the hex readers of transactions, blocks and
// hash parameters; untrusted bytes through the script formatters and the JSON form of whatever
// transaction they decode to. Nothing may crash, the parser
// may only refuse with its one error, and every promised round trip must hold.
#include "chainparams/chainparams.h"
#include "textforms/hex_params.h"
#include "textforms/script_asm.h"
#include "textforms/script_text.h"
#include "textforms/tx_hex.h"
#include "textforms/tx_json.h"
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <univalue.h>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

void FuzzScriptText(const std::string& text, const CScript& raw)
{
    try {
        const CScript parsed = ParseScript(text);
        Check(ParseScript(FormatScript(parsed)) == parsed);
    } catch (const std::runtime_error& e) {
        Check(std::strcmp(e.what(), "script parse error") == 0);
    }
    Check(ParseScript(FormatScript(raw)) == raw);
    for (bool decode : {false, true}) {
        const std::string asmText = ScriptToAsmStr(raw, decode);
        Check(raw.empty() == asmText.empty());
    }
}

void FuzzHexForms(const std::string& text, const std::vector<unsigned char>& raw)
{
    for (const std::string& hex : {text, HexEncode(raw)}) {
        CTransaction tx;
        if (DecodeHexTx(tx, hex)) {
            CTransaction again;
            Check(DecodeHexTx(again, EncodeHexTx(tx)) && again.GetHash() == tx.GetHash());
            UniValue json(UniValue::VOBJ);
            TxToUniv(tx, uint256(), json);
            Check(json["hex"].get_str() == EncodeHexTx(tx));
        }
        CBlock block;
        (void)DecodeHexBlk(block, hex);
    }
    try {
        (void)ParseHashStr(text, "hash");
        Check(IsHexString(text));
    } catch (const std::runtime_error&) {
        Check(!IsHexString(text));
    }
    try {
        Check(ParseHexUV(UniValue(text), "data") == ParseHex(text));
    } catch (const std::runtime_error&) {
        Check(!IsHexString(text));
    }
}

} // namespace

// Addresses in the JSON form are written for the selected network.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SelectParams("main");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<unsigned char> raw(data, data + size);
    FuzzScriptText(text, CScript(raw.begin(), raw.end()));
    FuzzHexForms(text, raw);
    return 0;
}
