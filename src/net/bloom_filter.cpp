/*
 * Implements a Bloom filter over byte strings, hashes and outpoints, and matches transactions
 * against it. Every key becomes a byte vector, which Hash maps to one bit per hash function;
 * InsertBits sets those bits and TestBits checks them. The full and empty flags are consulted
 * first and can settle an answer without hashing. IsRelevantAndUpdate can also insert outpoints
 * while matching, so the order in which transactions are tested matters.
 */
#include "net/bloom_filter.h"

#include "compat/endian.h"
#include "primitives/short_hashes.h"
#include "primitives/transaction.h"
#include "script/standard.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// -1 / ln(2)^2: bits per element for a rate p is this times ln p.
constexpr double kBitsPerElementFactor = -2.0813689810056077;
constexpr double kLn2 = 0.6931471805599453;
// Largest bit array an uncapped filter may ask for; the rolling filters of the node ask for a
// few million bits at most.
constexpr double kMaxUncappedBits = 8.0 * MAX_SIZE;

// The output index follows the 32 hash bytes in little-endian order, so index 1 ends the key with
// 01 00 00 00 on any platform.
std::vector<unsigned char> OutPointKey(const COutPoint& outpoint)
{
    std::vector<unsigned char> key(outpoint.hash.begin(), outpoint.hash.end());
    key.resize(36);
    WriteLE32(key.data() + 32, outpoint.n);
    return key;
}

std::vector<unsigned char> HashKey(const uint256& hash) { return std::vector<unsigned char>(hash.begin(), hash.end()); }
} // namespace

// For 10 elements at rate 0.001, bits is about 143.8, which gives 17 bytes. Those hold 136 bits,
// 13 per element, and 13 * ln 2 is 9.01, so 9 hash functions.
BloomFilterShape ComputeBloomFilterShape(unsigned int nElements, double nFPRate, bool fCapped)
{
    BloomFilterShape shape{0, 0};
    const double bits = kBitsPerElementFactor * nElements * std::log(nFPRate);
    if (bits >= 1) { // false for a rate of 1 or more, and for NaN
        if (fCapped && bits > MAX_BLOOM_FILTER_SIZE * 8.0) {
            shape.nBytes = MAX_BLOOM_FILTER_SIZE;
        } else if (!fCapped && !(bits <= kMaxUncappedBits)) {
            throw std::invalid_argument("bloom filter size out of range");
        } else {
            shape.nBytes = static_cast<size_t>(static_cast<uint64_t>(bits) / 8);
        }
    }
    if (nElements > 0) {
        // The count follows from the final array size, after truncation and cap: 100000 elements
        // in a capped 288000 bits get 2 bits each and one hash function.
        const uint64_t bitsPerElement = static_cast<uint64_t>(shape.nBytes) * 8 / nElements;
        shape.nHashFuncs = static_cast<uint32_t>(bitsPerElement * kLn2);
    }
    if (fCapped) shape.nHashFuncs = std::min<uint32_t>(shape.nHashFuncs, MAX_HASH_FUNCS);
    return shape;
}

CBloomFilter::CBloomFilter() : fFull(true), fEmpty(false), nHashFuncs(0), nTweak(0), nFlags(0) {}

CBloomFilter::CBloomFilter(unsigned int nElements, double nFPRate, uint32_t nTweakIn, uint8_t nFlagsIn)
    : CBloomFilter(nElements, nFPRate, nTweakIn, nFlagsIn, true)
{
}

CBloomFilter::CBloomFilter(unsigned int nElements, double nFPRate, uint32_t nTweakIn, uint8_t nFlagsIn,
                           bool fCapped)
    : CBloomFilter(ComputeBloomFilterShape(nElements, nFPRate, fCapped), nTweakIn, nFlagsIn)
{
}

CBloomFilter::CBloomFilter(const BloomFilterShape& shape, uint32_t nTweakIn, uint8_t nFlagsIn)
    : vData(shape.nBytes, 0), fFull(false), fEmpty(true), nHashFuncs(shape.nHashFuncs), nTweak(nTweakIn),
      nFlags(nFlagsIn)
{
}

uint32_t CBloomFilter::Hash(uint32_t nHashNum, const std::vector<unsigned char>& vKey) const
{
    // The seeds are spread by a large odd constant so that the functions differ in every bit.
    const uint32_t nSeed = nHashNum * 0xFBA4C795u + nTweak;
    // The size is widened to 64 bits before the multiplication, so the bit count is not cut to 32
    // bits where size_t is that narrow.
    return static_cast<uint32_t>(MurmurHash3(nSeed, vKey) % (static_cast<uint64_t>(vData.size()) * 8));
}

void CBloomFilter::InsertBits(const std::vector<unsigned char>& vKey)
{
    // An empty bit array has no bit to set (and must not be reduced modulo 0).
    if (!vData.empty()) {
        for (uint32_t i = 0; i < nHashFuncs; ++i) {
            const uint32_t nIndex = Hash(i, vKey);
            // Bit 29, for example, is in byte 3 under mask 0x20.
            vData[nIndex >> 3] |= static_cast<unsigned char>(1 << (nIndex & 7));
        }
    }
    // The full flag is not recomputed here. Should the last clear bit get set, TestBits still
    // answers true for every key, only more slowly.
    fEmpty = false;
}

bool CBloomFilter::TestBits(const std::vector<unsigned char>& vKey) const
{
    if (vData.empty()) return true;
    for (uint32_t i = 0; i < nHashFuncs; ++i) {
        const uint32_t nIndex = Hash(i, vKey);
        if (!(vData[nIndex >> 3] & (1 << (nIndex & 7)))) return false;
    }
    return true;
}

void CBloomFilter::Insert(const std::vector<unsigned char>& vKey)
{
    if (fFull) return;
    InsertBits(vKey);
}

void CBloomFilter::Insert(const uint256& hash)
{
    if (fFull) return;
    InsertBits(HashKey(hash));
}

void CBloomFilter::Insert(const COutPoint& outpoint)
{
    if (fFull) return;
    InsertBits(OutPointKey(outpoint));
}

bool CBloomFilter::Contains(const std::vector<unsigned char>& vKey) const
{
    if (fFull) return true;
    if (fEmpty) return false;
    return TestBits(vKey);
}

bool CBloomFilter::Contains(const uint256& hash) const
{
    if (fFull) return true;
    if (fEmpty) return false;
    return TestBits(HashKey(hash));
}

bool CBloomFilter::Contains(const COutPoint& outpoint) const
{
    if (fFull) return true;
    if (fEmpty) return false;
    return TestBits(OutPointKey(outpoint));
}

void CBloomFilter::Clear()
{
    std::fill(vData.begin(), vData.end(), 0);
    fFull = false;
    fEmpty = true;
}

void CBloomFilter::Reset(uint32_t nNewTweak)
{
    // Bits set under the old tweak would stand for other keys under the new one, so they must go.
    Clear();
    nTweak = nNewTweak;
}

bool CBloomFilter::IsWithinSizeConstraints() const
{
    return vData.size() <= MAX_BLOOM_FILTER_SIZE && nHashFuncs <= MAX_HASH_FUNCS;
}

// Inserts and Clear keep the flags themselves; this is for bits that came from elsewhere, as after
// reading. With no bytes the loop leaves both flags true, and Contains checks the full flag first.
void CBloomFilter::UpdateEmptyFull()
{
    bool full = true;
    bool empty = true;
    for (unsigned char byte : vData) {
        full &= byte == 0xff;
        empty &= byte == 0;
    }
    fFull = full;
    fEmpty = empty;
}

namespace {
// Calls match(data) for each non-empty data push of the script, in order, until it returns true;
// the walk ends at the first instruction that does not read.
template <typename Match>
bool AnyDataPush(const CScript& script, Match match)
{
    CScript::const_iterator pc = script.begin();
    std::vector<unsigned char> data;
    opcodetype opcode;
    while (pc < script.end()) {
        if (!script.GetOp(pc, opcode, data)) break;
        if (!data.empty() && match(data)) return true;
    }
    return false;
}
} // namespace

bool CBloomFilter::IsRelevantAndUpdate(const CTransaction& tx)
{
    if (fFull) return true;
    if (fEmpty) return false;

    const uint256& hash = tx.GetHash();
    // A match on the id does not return yet: the outputs must still be walked so that the
    // outpoints of matching ones are inserted.
    bool fFound = Contains(hash);

    for (uint32_t i = 0; i < tx.vout.size(); ++i) {
        const CScript& scriptPubKey = tx.vout[i].scriptPubKey;
        const bool fMatched = AnyDataPush(scriptPubKey, [this](const std::vector<unsigned char>& data) {
            return Contains(data);
        });
        if (!fMatched) continue;
        fFound = true;
        // When both low bits are set, the mode is 3, which equals neither case below, so nothing
        // is inserted.
        const uint8_t mode = nFlags & BLOOM_UPDATE_MASK;
        if (mode == BLOOM_UPDATE_ALL) {
            Insert(COutPoint(hash, i));
        } else if (mode == BLOOM_UPDATE_P2PUBKEY_ONLY) {
            txnouttype type;
            std::vector<std::vector<unsigned char>> vSolutions;
            // Spending such an output takes signatures but no public key push, so the spending
            // input can be recognized only by its outpoint.
            if (Solver(scriptPubKey, type, vSolutions) && (type == TX_PUBKEY || type == TX_MULTISIG)) {
                Insert(COutPoint(hash, i));
            }
        }
    }
    if (fFound) return true;

    for (const CTxIn& txin : tx.vin) {
        // This finds spends of outputs whose outpoints an earlier call inserted, so a parent has
        // to be tested before its child. The input loop inserts nothing, so it can return at the
        // first match.
        if (Contains(txin.prevout)) return true;
        if (AnyDataPush(txin.scriptSig, [this](const std::vector<unsigned char>& data) { return Contains(data); })) {
            return true;
        }
    }
    return false;
}
