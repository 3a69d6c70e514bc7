/*
 * Converts between script bytes and a word language, in both directions. ParseScript splits the
 * text at separators and appends each word's bytes to the result; FormatScript walks the elements
 * and picks for each a word that parses back to the same bytes, falling back to raw hex. A change
 * to one side's word forms must be matched on the other.
 */
#include "textforms/script_text.h"

#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using OpcodeNames = std::map<std::string, opcodetype>;

// Every opcode the language names: 0x50 and 0x61..0xb9, each under its full name and the name
// without "OP_". The number opcodes have no entry: "0".."16" and "-1" are numbers.
OpcodeNames BuildOpcodeNames()
{
    OpcodeNames names;
    for (unsigned int op = 0; op <= OP_NOP10; ++op) {
        // Skips the push opcodes, OP_1NEGATE and OP_1 to OP_16, leaving OP_RESERVED as the one
        // entry below OP_NOP.
        if (op < OP_RESERVED || (op > OP_RESERVED && op <= OP_16)) continue;
        std::string name = GetOpName(static_cast<opcodetype>(op));
        // Unnamed opcodes share this one name, so storing them would let each overwrite the last.
        if (name == "OP_UNKNOWN") continue;
        names[name] = static_cast<opcodetype>(op);
        const std::string::size_type prefix = name.find("OP_");
        if (prefix != std::string::npos) name.erase(prefix, 3);
        names[name] = static_cast<opcodetype>(op);
    }
    return names;
}

const OpcodeNames& GetOpcodeNames()
{
    // Function-local static: initialised exactly once, also under concurrent first calls.
    static const OpcodeNames names = BuildOpcodeNames();
    return names;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, or a '-' followed by digits only (a lone "-" counts and reads as 0).
bool IsNumberWord(const std::string& w)
{
    for (std::string::size_type i = 0; i < w.size(); ++i) {
        // A minus sign is accepted at the first position only, so "-5" is a number and "5-" is
        // not.
        if (i == 0 && w[0] == '-') continue;
        if (!IsDigit(w[i])) return false;
    }
    return true;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void AppendBytes(CScript& script, const std::vector<unsigned char>& bytes)
{
    // Inserts the bytes raw; streaming the vector with << would put a push prefix before them.
    script.insert(script.end(), bytes.begin(), bytes.end());
}

void AppendHexWord(std::string& out, CScript::const_iterator begin, CScript::const_iterator end)
{
    out += "0x";
    out += HexEncode(begin, end);
    out += ' ';
}

} // namespace

CScript ParseScript(const std::string& s)
{
    const OpcodeNames& names = GetOpcodeNames();
    CScript result;

    std::string::size_type pos = 0;
    while (pos < s.size()) {
        if (IsSeparator(s[pos])) {
            ++pos;
            continue;
        }
        std::string::size_type stop = pos;
        while (stop < s.size() && !IsSeparator(s[stop])) ++stop;
        // Words are cut before quotes are looked at, so 'a b' becomes two words and neither
        // matches the quoted form.
        const std::string w = s.substr(pos, stop - pos);
        pos = stop;

        if (IsNumberWord(w)) {
            // "16" becomes the single byte 0x60, while "17" becomes the push 0x01 0x11.
            result << StringToInt64(w);
        } else if (w.size() > 2 && w.compare(0, 2, "0x") == 0 && IsHexString(w.substr(2))) {
            // Raw bytes can be an opcode or a piece of one: "0x51" appends OP_1, and "0x02 0xabcd"
            // spells a two-byte push in two words.
            AppendBytes(result, ParseHex(w.substr(2)));
        } else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            const std::vector<unsigned char> value(w.begin() + 1, w.end() - 1);
            result << value;
        } else {
            const auto it = names.find(w);
            if (it == names.end()) throw std::runtime_error("script parse error");
            result << it->second;
        }
    }
    return result;
}

std::string FormatScript(const CScript& script)
{
    std::string ret;
    CScript::const_iterator it = script.begin();
    std::vector<unsigned char> vch;
    while (it != script.end()) {
        const CScript::const_iterator start = it;
        opcodetype op;
        if (!script.GetOp(it, op, vch)) {
            // Starts from the saved position because a failed GetOp may already have moved the
            // iterator; the opcode byte must be part of the dump.
            AppendHexWord(ret, start, script.end());
            break;
        }
        if (op == OP_0) {
            ret += "0 ";
        } else if (op == OP_1NEGATE || (op >= OP_1 && op <= OP_16)) {
            // OP_RESERVED is 0x50, just below OP_1, so 0x4f gives -1, 0x51 gives 1 and 0x60 gives
            // 16.
            ret += std::to_string(static_cast<int>(op) - static_cast<int>(OP_RESERVED));
            ret += ' ';
        } else if (op >= OP_NOP && op <= OP_NOP10) {
            // Adding 3 to the name pointer skips "OP_"; the parser's table holds the short name
            // too.
            ret += GetOpName(op) + 3;
            ret += ' ';
        } else if (!vch.empty()) {
            // Opcode and length bytes, then the data, as two raw-hex words.
            AppendHexWord(ret, start, it - vch.size());
            // Keeping the prefix raw preserves how the push was encoded: 0x4c 0x01 0x07 becomes
            // "0x4c01 0x07", whereas the number 7 would parse to OP_7.
            AppendHexWord(ret, it - vch.size(), it);
        } else {
            // Takes what has neither a word above nor data, such as 0x50, or the empty push 0x4c
            // 0x00, which "0" would turn into one byte.
            AppendHexWord(ret, start, it);
        }
    }
    // Each branch ends its word with a blank, so exactly one is surplus unless the script was
    // empty.
    if (!ret.empty()) ret.pop_back();
    return ret;
}
