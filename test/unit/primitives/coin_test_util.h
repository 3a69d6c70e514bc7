// Helpers shared by the coin, compression and undo tests: scripts of the common shapes over fixed
// keys, and the hex of an object's serialized bytes.
#ifndef ZORVANE_TEST_UNIT_PRIMITIVES_COIN_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_PRIMITIVES_COIN_TEST_UTIL_H

#include "primitives/script.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <string>
#include <vector>

namespace cointest {

// The curve's generator (y even) and its negation (y odd), uncompressed.
inline const std::string kGeneratorX = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
inline const std::string kGenerator =
    "04" + kGeneratorX + "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
inline const std::string kNegGenerator =
    "04" + kGeneratorX + "b7c52588d95c3b9aa25b0403f1eef75702e84bb7597aabe663b82f6f04ef2777";
// x = 5 has no y on the curve (5^3 + 7 is not a square modulo p).
inline const std::string kOffCurveX = "0000000000000000000000000000000000000000000000000000000000000005";

inline const std::string kHash20 = "00112233445566778899aabbccddeeff01234567";

inline CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<unsigned char> b = ParseHex(hex);
    return CScript(b.begin(), b.end());
}

inline CScript KeyHashScript(const std::string& hash = kHash20) { return ScriptFromHex("76a914" + hash + "88ac"); }

template <typename T>
std::string SerializedHex(const T& obj)
{
    CDataStream ds(SER_DISK, CLIENT_VERSION);
    ds << obj;
    return HexEncode(ds.begin(), ds.end());
}

} // namespace cointest

#endif // ZORVANE_TEST_UNIT_PRIMITIVES_COIN_TEST_UTIL_H
