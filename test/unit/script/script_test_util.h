// Helpers shared by the script tests: hex scripts and deterministic keys.
#ifndef ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_UTIL_H

#include "key/key.h"
#include "primitives/script.h"
#include "util/strencodings.h"

#include <string>
#include <vector>

inline CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<unsigned char> bytes = ParseHex(hex);
    return CScript(bytes.begin(), bytes.end());
}

inline std::string HexOf(const CScript& script)
{
    return HexEncode(script.begin(), script.end());
}

// The key whose secret is 31 zero bytes followed by n (n > 0).
inline CKey TestKey(unsigned char n, bool compressed = true)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = n;
    CKey key;
    key.Set(secret.begin(), secret.end(), compressed);
    return key;
}

// The pushes of a push-only script, in order (an opcode without data gives an empty element).
inline std::vector<std::vector<unsigned char>> Pushes(const CScript& script)
{
    std::vector<std::vector<unsigned char>> out;
    CScript::const_iterator pc = script.begin();
    opcodetype op;
    std::vector<unsigned char> data;
    while (script.GetOp(pc, op, data)) out.push_back(data);
    return out;
}

inline std::vector<unsigned char> Bytes(const CPubKey& key)
{
    return std::vector<unsigned char>(key.begin(), key.end());
}

#endif // ZORVANE_TEST_UNIT_SCRIPT_SCRIPT_TEST_UTIL_H
