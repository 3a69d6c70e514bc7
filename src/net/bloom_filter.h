// CBloomFilter: the connection filter a light client loads into its peer ("filterload"), matched
// against transactions and blocks before they are relayed or served, and a plain probabilistic
// set of hashes elsewhere. A plain value type without locks: the peer's cs_filter guards its one.
//
// Wire form: the bit array as a byte vector (compact-size length, bytes), nHashFuncs uint32,
// nTweak uint32, nFlags uint8. The full and empty flags are not sent; reading recomputes them.
#ifndef ZORVANE_NET_BLOOM_FILTER_H
#define ZORVANE_NET_BLOOM_FILTER_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

class COutPoint;
class CTransaction;

// Largest filter a peer may load: 36000 bytes (288000 bits) and 50 hash functions.
inline constexpr unsigned int MAX_BLOOM_FILTER_SIZE = 36000;
inline constexpr unsigned int MAX_HASH_FUNCS = 50;

// What IsRelevantAndUpdate adds when an output matches (the low two bits of nFlags).
enum bloomflags : uint8_t {
    BLOOM_UPDATE_NONE = 0,
    BLOOM_UPDATE_ALL = 1,
    // Only outputs whose script is a bare public key or a multisig.
    BLOOM_UPDATE_P2PUBKEY_ONLY = 2,
    BLOOM_UPDATE_MASK = 3,
};

// The size of a filter for nElements items at false-positive rate nFPRate: bits =
// -1/ln(2)^2 * n * ln(p) in double precision, truncated; the bit array is bits / 8 bytes; the hash
// function count is (bytes * 8 / n) * ln 2, truncated. Capped, the array is at most
// MAX_BLOOM_FILTER_SIZE bytes and the count at most MAX_HASH_FUNCS. A rate of 1 or more gives an
// empty array; no elements give no hash functions. Uncapped, a size beyond 8 * MAX_SIZE bits (a
// rate of 0, say) throws std::invalid_argument.
struct BloomFilterShape {
    size_t nBytes;
    uint32_t nHashFuncs;
};
BloomFilterShape ComputeBloomFilterShape(unsigned int nElements, double nFPRate, bool fCapped);

class CBloomFilter
{
public:
    // A filter that matches everything and ignores inserts: a peer's state until it loads one.
    CBloomFilter();
    // Sized for nElements at false-positive rate nFPRate, within the limits above; all bits clear.
    CBloomFilter(unsigned int nElements, double nFPRate, uint32_t nTweakIn, uint8_t nFlagsIn);

    // Keys: any bytes; a hash as its 32 bytes; an outpoint as its 36-byte serialization.
    // Insert does nothing to a full filter. Contains is true for a full filter, false for an
    // empty one, else whether the bit of every hash function is set (so true with none).
    void Insert(const std::vector<unsigned char>& vKey);
    void Insert(const uint256& hash);
    void Insert(const COutPoint& outpoint);
    bool Contains(const std::vector<unsigned char>& vKey) const;
    bool Contains(const uint256& hash) const;
    bool Contains(const COutPoint& outpoint) const;

    // Clears every bit (size kept): nothing matches until the next insert.
    void Clear();
    // Clear, and seed the hash functions with a new tweak.
    void Reset(uint32_t nNewTweak);

    // Every transaction matches (IsRelevantAndUpdate is true without looking at it).
    bool MatchesEverything() const { return fFull; }
    // At most MAX_BLOOM_FILTER_SIZE bytes and MAX_HASH_FUNCS hash functions.
    bool IsWithinSizeConstraints() const;
    // Recomputes the full flag (every byte 0xff) and the empty flag (every byte 0); an empty bit
    // array counts as both, so it matches everything.
    void UpdateEmptyFull();
    // The full flag as last computed: every key matches.
    bool IsFull() const { return fFull; }

    // Whether the transaction matches: its id, a data push of an output script (then, as the
    // update flags say, the output's outpoint is inserted), a spent outpoint, or a data push of
    // an input script. Never fails; a malformed script ends the walk over it.
    bool IsRelevantAndUpdate(const CTransaction& tx);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vData, nHashFuncs, nTweak, nFlags);
        if (ser_action.ForRead()) UpdateEmptyFull();
    }

private:
    friend class CRollingBloomFilter;
    // Uncapped (the halves of a rolling filter): see ComputeBloomFilterShape.
    CBloomFilter(unsigned int nElements, double nFPRate, uint32_t nTweakIn, uint8_t nFlagsIn, bool fCapped);
    CBloomFilter(const BloomFilterShape& shape, uint32_t nTweakIn, uint8_t nFlagsIn);

    // The bit index of hash function nHashNum for the key; requires a non-empty bit array.
    uint32_t Hash(uint32_t nHashNum, const std::vector<unsigned char>& vKey) const;
    void InsertBits(const std::vector<unsigned char>& vKey);
    bool TestBits(const std::vector<unsigned char>& vKey) const;

    std::vector<unsigned char> vData;
    bool fFull;
    bool fEmpty;
    uint32_t nHashFuncs;
    uint32_t nTweak;
    uint8_t nFlags;
};

#endif // ZORVANE_NET_BLOOM_FILTER_H
