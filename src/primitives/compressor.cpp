/*
 * Turns scripts and amounts into short forms and back. CompressTo tries the three shape matchers
 * in turn and writes a code byte and a payload; DecompressFrom takes that code and payload and
 * rebuilds the script byte for byte, so the offsets in the matchers and in its switch must stay in
 * step. Compress and Decompress are the vector-based entries to these two. The amount functions
 * are a separate pair of integer conversions that share no state with the scripts.
 */
#include "primitives/compressor.h"

#include <cassert>
#include <cstring>

namespace {
// Sizes of the special script shapes.
constexpr size_t kKeyHashScriptSize = 25;
constexpr size_t kScriptHashScriptSize = 23;
constexpr size_t kCompressedKeyScriptSize = 35;
constexpr size_t kUncompressedKeyScriptSize = 67;
constexpr size_t kHashSize = 20;
} // namespace

bool CScriptCompressor::IsToKeyID(CKeyID& hash) const
{
    // The size is tested first, so the fixed indexes after it stay inside the script.
    if (script.size() == kKeyHashScriptSize && script[0] == OP_DUP && script[1] == OP_HASH160 &&
        script[2] == kHashSize && script[23] == OP_EQUALVERIFY && script[24] == OP_CHECKSIG) {
        std::memcpy(hash.begin(), &script[3], kHashSize);
        return true;
    }
    return false;
}

bool CScriptCompressor::IsToScriptID(CScriptID& hash) const
{
    if (script.size() == kScriptHashScriptSize && script[0] == OP_HASH160 && script[1] == kHashSize &&
        script[22] == OP_EQUAL) {
        std::memcpy(hash.begin(), &script[2], kHashSize);
        return true;
    }
    return false;
}

bool CScriptCompressor::IsToPubKey(CPubKey& pubkey) const
{
    // No curve check is needed here: codes 2 and 3 keep the prefix and x, so the same 33 bytes
    // come back even if they are not a real point.
    if (script.size() == kCompressedKeyScriptSize && script[0] == CPubKey::COMPRESSED_PUBLIC_KEY_SIZE &&
        script[34] == OP_CHECKSIG && (script[1] == 0x02 || script[1] == 0x03)) {
        pubkey.Set(&script[1], &script[1] + CPubKey::COMPRESSED_PUBLIC_KEY_SIZE);
        return true;
    }
    if (script.size() == kUncompressedKeyScriptSize && script[0] == CPubKey::PUBLIC_KEY_SIZE &&
        script[66] == OP_CHECKSIG && script[1] == 0x04) {
        pubkey.Set(&script[1], &script[1] + CPubKey::PUBLIC_KEY_SIZE);
        // Only a point on the curve can be rebuilt from its x coordinate and the parity of y.
        return pubkey.IsFullyValid();
    }
    return false;
}

size_t CScriptCompressor::CompressTo(unsigned char (&out)[MAX_COMPRESSED_SIZE]) const
{
    CKeyID keyID;
    if (IsToKeyID(keyID)) {
        out[0] = 0x00;
        std::memcpy(&out[1], keyID.begin(), kHashSize);
        return 1 + kHashSize;
    }
    CScriptID scriptID;
    if (IsToScriptID(scriptID)) {
        out[0] = 0x01;
        std::memcpy(&out[1], scriptID.begin(), kHashSize);
        return 1 + kHashSize;
    }
    CPubKey pubkey;
    if (IsToPubKey(pubkey)) {
        const unsigned char* key = pubkey.begin();
        if (key[0] == 0x02 || key[0] == 0x03) {
            out[0] = key[0];
        } else {
            // key[64] is the last byte of the big-endian y, so its low bit is the parity: a y
            // ending in 0x36 gives code 0x04, one ending in 0x37 gives 0x05.
            out[0] = static_cast<unsigned char>(0x04 | (key[64] & 0x01));
        }
        // Skips the prefix and copies x. For an uncompressed key y is dropped here and recomputed
        // when the script is rebuilt.
        std::memcpy(&out[1], &key[1], MAX_PAYLOAD_SIZE);
        return MAX_COMPRESSED_SIZE;
    }
    return 0;
}

bool CScriptCompressor::Compress(std::vector<unsigned char>& out) const
{
    unsigned char compr[MAX_COMPRESSED_SIZE];
    const size_t len = CompressTo(compr);
    if (len == 0) return false;
    out.assign(compr, compr + len);
    return true;
}

unsigned int CScriptCompressor::GetSpecialSize(unsigned int nSize)
{
    if (nSize == 0 || nSize == 1) return kHashSize;
    if (nSize >= 2 && nSize <= 5) return MAX_PAYLOAD_SIZE;
    return 0;
}

bool CScriptCompressor::Decompress(unsigned int nSize, const std::vector<unsigned char>& in)
{
    return DecompressFrom(nSize, in.data(), in.size());
}

bool CScriptCompressor::DecompressFrom(unsigned int nSize, const unsigned char* payload, size_t len)
{
    // The code is tested as well as the length, because GetSpecialSize returns 0 for an unknown
    // code and an empty payload would then match.
    if (nSize >= nSpecialScripts || len != GetSpecialSize(nSize)) return false;
    switch (nSize) {
    case 0x00:
        script.resize(kKeyHashScriptSize);
        script[0] = OP_DUP;
        script[1] = OP_HASH160;
        script[2] = kHashSize;
        std::memcpy(&script[3], payload, kHashSize);
        script[23] = OP_EQUALVERIFY;
        script[24] = OP_CHECKSIG;
        return true;
    case 0x01:
        script.resize(kScriptHashScriptSize);
        script[0] = OP_HASH160;
        script[1] = kHashSize;
        std::memcpy(&script[2], payload, kHashSize);
        script[22] = OP_EQUAL;
        return true;
    case 0x02:
    case 0x03:
        script.resize(kCompressedKeyScriptSize);
        script[0] = CPubKey::COMPRESSED_PUBLIC_KEY_SIZE;
        script[1] = static_cast<unsigned char>(nSize);
        std::memcpy(&script[2], payload, MAX_PAYLOAD_SIZE);
        script[34] = OP_CHECKSIG;
        return true;
    default: { // 0x04, 0x05: the parity of y is in the code, x in the payload
        unsigned char compressed[CPubKey::COMPRESSED_PUBLIC_KEY_SIZE];
        // Maps code 4 to prefix 0x02 (even y) and code 5 to prefix 0x03 (odd y).
        compressed[0] = static_cast<unsigned char>(nSize - 2);
        std::memcpy(&compressed[1], payload, MAX_PAYLOAD_SIZE);
        CPubKey pubkey(compressed, compressed + sizeof(compressed));
        // Must come before the resize, so that a failure leaves the script as it was.
        if (!pubkey.Decompress()) return false;
        assert(pubkey.size() == 65);
        script.resize(kUncompressedKeyScriptSize);
        script[0] = CPubKey::PUBLIC_KEY_SIZE;
        std::memcpy(&script[1], pubkey.begin(), CPubKey::PUBLIC_KEY_SIZE);
        script[66] = OP_CHECKSIG;
        return true;
    }
    }
}

void CScriptCompressor::MakeUnspendable()
{
    script.clear();
    script.push_back(static_cast<unsigned char>(OP_RETURN));
}

uint64_t CTxOutCompressor::CompressAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    // The limit of 9 keeps the exponent within one decimal digit of the result.
    while ((n % 10) == 0 && e < 9) {
        n /= 10;
        e++;
    }
    if (e < 9) {
        // The loop stopped at a non-zero last digit, so d is 1..9 and d - 1 fits a base-9 digit.
        // For n = 1200: e = 2, d = 2, the rest is 1, and the result is 1 + (1 * 9 + 1) * 10 + 2 =
        // 103.
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + static_cast<uint64_t>(e);
    }
    // With e at 9 the last digit may be zero, so n is stored whole, less one. For 5000000000, n is
    // 5 and the result is 1 + 4 * 10 + 9 = 50.
    return 1 + (n - 1) * 10 + 9;
}

uint64_t CTxOutCompressor::DecompressAmount(uint64_t x)
{
    if (x == 0) return 0;
    // Undoes the 1 added by CompressAmount, which keeps code 0 free for the amount zero.
    x--;
    int e = static_cast<int>(x % 10);
    x /= 10;
    uint64_t n = 0;
    if (e < 9) {
        // Takes the digit and the rest apart again: 103 gives e = 2 and x = 10, so d = 2, the rest
        // is 1, n = 12, and two zeros make 1200.
        const uint64_t d = (x % 9) + 1;
        x /= 9;
        n = x * 10 + d;
    } else {
        n = x + 1;
    }
    while (e > 0) {
        n *= 10;
        e--;
    }
    return n;
}
