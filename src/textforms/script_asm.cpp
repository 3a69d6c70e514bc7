#include "textforms/script_asm.h"

#include "script/interpreter.h"
#include "util/strencodings.h"

#include <vector>

namespace {

// The hash-type name of a push that reads as a signature, or nullptr. The hash-type byte is
// only a name hint: the encoding rules of the interpreter decide what a signature is.
const std::string* SighashName(const std::vector<unsigned char>& vch)
{
    if (!CheckSignatureEncoding(vch, SCRIPT_VERIFY_STRICTENC, nullptr)) return nullptr;
    const auto it = mapSigHashTypeNames.find(vch.back());
    return it == mapSigHashTypeNames.end() ? nullptr : &it->second;
}

} // namespace

std::string ScriptToAsmStr(const CScript& script, bool fAttemptSighashDecode)
{
    std::string str;
    const bool fDecode = fAttemptSighashDecode && !script.IsUnspendable();
    CScript::const_iterator pc = script.begin();
    std::vector<unsigned char> vch;
    while (pc < script.end()) {
        if (!str.empty()) str += ' ';
        opcodetype opcode;
        if (!script.GetOp(pc, opcode, vch)) {
            str += "[error]";
            break;
        }
        if (opcode > OP_PUSHDATA4) {
            str += GetOpName(opcode);
            continue;
        }
        if (vch.size() <= 4) {
            str += std::to_string(CScriptNum(vch, false).GetInt64());
            continue;
        }
        const std::string* name = fDecode ? SighashName(vch) : nullptr;
        if (name) {
            str += HexEncode(vch.begin(), vch.end() - 1);
            str += '[';
            str += *name;
            str += ']';
        } else {
            str += HexEncode(vch);
        }
    }
    return str;
}
