// The transaction types and their one binary form (the wire, the block files, the hex forms and
// the transaction hash all use it; there is no witness data):
//
//   nVersion int32 | compact-size #inputs | per input: prevout hash (32 raw bytes), prevout n
//   uint32, scriptSig (compact-size length + bytes), nSequence uint32 | compact-size #outputs |
//   per output: nValue int64, scriptPubKey (compact-size length + bytes) | nLockTime uint32
//
// Little-endian throughout, the same bytes for every serialization type and version. Reading
// malformed or truncated data throws std::ios_base::failure and leaves the object partly
// overwritten; callers discard it. All types are plain values without locks.
#ifndef ZORVANE_PRIMITIVES_TRANSACTION_H
#define ZORVANE_PRIMITIVES_TRANSACTION_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "primitives/script.h"
#include "util/amount.h"

#include <cstdint>
#include <string>
#include <vector>

// A reference to output n of the transaction with this hash. Null: zero hash and n 0xffffffff.
class COutPoint
{
public:
    uint256 hash;
    uint32_t n;

    COutPoint() { SetNull(); }
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(hash, n);
    }

    void SetNull()
    {
        hash.SetNull();
        n = static_cast<uint32_t>(-1);
    }
    bool IsNull() const { return hash.IsNull() && n == static_cast<uint32_t>(-1); }

    // By the stored hash bytes from byte 0 (not the hex order), then by n.
    friend bool operator<(const COutPoint& a, const COutPoint& b)
    {
        const int cmp = a.hash.Compare(b.hash);
        return cmp < 0 || (cmp == 0 && a.n < b.n);
    }
    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }

    // "COutPoint(<64 hex digits>, n)".
    std::string ToString() const;
    // "<64 hex digits>-n": the form signed masternode, governance and mixing messages carry.
    std::string ToStringShort() const;
};

// Lock times below this are block heights, at or above it UNIX times.
static constexpr unsigned int LOCKTIME_THRESHOLD = 500000000;

// An input: the output it spends, the unlocking script and the sequence number.
class CTxIn
{
public:
    static constexpr uint32_t SEQUENCE_FINAL = 0xffffffff;
    // Relative lock times carried by the sequence (transaction version 2 on): bit 31 turns them
    // off, bit 22 counts in time units of 2^SEQUENCE_LOCKTIME_GRANULARITY seconds instead of
    // blocks, the low 16 bits are the amount.
    static constexpr uint32_t SEQUENCE_LOCKTIME_DISABLE_FLAG = 1U << 31;
    static constexpr uint32_t SEQUENCE_LOCKTIME_TYPE_FLAG = 1U << 22;
    static constexpr uint32_t SEQUENCE_LOCKTIME_MASK = 0x0000ffff;
    static constexpr int SEQUENCE_LOCKTIME_GRANULARITY = 9;

    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence;

    CTxIn() : nSequence(SEQUENCE_FINAL) {}
    explicit CTxIn(COutPoint prevoutIn, CScript scriptSigIn = CScript(), uint32_t nSequenceIn = SEQUENCE_FINAL);
    CTxIn(uint256 hashPrevTx, uint32_t nOut, CScript scriptSigIn = CScript(), uint32_t nSequenceIn = SEQUENCE_FINAL);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(prevout, scriptSig, nSequence);
    }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    std::string ToString() const;
};

// An output: an amount and its locking script. nRounds is the mixing code's count of mixing
// rounds (-10: not counted yet); it lives in memory only but is copied and compared.
class CTxOut
{
public:
    CAmount nValue;
    CScript scriptPubKey;
    int nRounds;

    CTxOut() { SetNull(); }
    CTxOut(const CAmount& nValueIn, CScript scriptPubKeyIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nValue, scriptPubKey);
    }

    void SetNull()
    {
        nValue = -1;
        scriptPubKey.clear();
        nRounds = -10;
    }
    bool IsNull() const { return nValue == -1; }

    // Double SHA-256 of the serialized output.
    uint256 GetHash() const;

    // 3 times the fee of this output's size plus the 148 bytes of an input that spends it, at
    // minRelayTxFee; 0 for an unspendable script. An output below it is dust.
    CAmount GetDustThreshold(const CFeeRate& minRelayTxFee) const;
    bool IsDust(const CFeeRate& minRelayTxFee) const { return nValue < GetDustThreshold(minRelayTxFee); }

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey && a.nRounds == b.nRounds;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    std::string ToString() const;
};

struct CMutableTransaction;

// Fields shared by both transaction types, read or written in format order. Outputs are read as
// fresh null outputs, so every nRounds is -10 after a read.
template <typename Stream, typename Operation, typename Tx>
inline void SerializeTransactionFields(Stream& s, Operation ser_action, Tx& tx)
{
    READWRITE(tx.nVersion, tx.vin, tx.vout, tx.nLockTime);
}

// The immutable transaction of blocks, the mempool and the wallet, with its hash computed once
// when it is built or read, so any number of threads may read a shared one.
class CTransaction
{
public:
    static constexpr int32_t CURRENT_VERSION = 1;

private:
    uint256 hash; // cached; kept equal to the hash of the fields below

public:
    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    // Version 1, no inputs or outputs, lock time 0, and an all-zero hash.
    CTransaction();
    // Copies the fields and hashes them.
    explicit CTransaction(const CMutableTransaction& tx);
    CTransaction(const CTransaction& tx) = default;
    CTransaction& operator=(const CTransaction& tx) = default;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        SerializeTransactionFields(s, ser_action, *this);
        if (ser_action.ForRead()) UpdateHash();
    }

    bool IsNull() const { return vin.empty() && vout.empty(); }

    const uint256& GetHash() const { return hash; }
    // Recomputes the cached hash from the fields.
    void UpdateHash();

    // Sum of the output values. Throws std::runtime_error "CTransaction::GetValueOut(): value
    // out of range" when a value or the running sum leaves 0..MAX_MONEY.
    CAmount GetValueOut() const;

    // Serialized size in bytes.
    unsigned int GetTotalSize() const;

    // nTxSize (the serialized size when 0) less 41 + min(110, scriptSig length) per input, each
    // taken off only while it is smaller than what is left.
    unsigned int CalculateModifiedSize(unsigned int nTxSize = 0) const;
    // dPriorityInputs over the modified size; 0 when that is 0.
    double ComputePriority(double dPriorityInputs, unsigned int nTxSize = 0) const;

    // Exactly one input, and its prevout is null.
    bool IsCoinBase() const { return vin.size() == 1 && vin[0].prevout.IsNull(); }

    friend bool operator==(const CTransaction& a, const CTransaction& b) { return a.hash == b.hash; }
    friend bool operator!=(const CTransaction& a, const CTransaction& b) { return a.hash != b.hash; }

    std::string ToString() const;
    // The hash and the counts of inputs and outputs, for a line about a transaction any peer can
    // make as large as a message: its whole text is several times its size.
    std::string ToStringShort() const;
};

// The editable transaction that wallets, mixing, the miner and the raw-transaction tools build.
// Its hash is computed on every GetHash call.
struct CMutableTransaction
{
    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    CMutableTransaction();
    explicit CMutableTransaction(const CTransaction& tx);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        SerializeTransactionFields(s, ser_action, *this);
    }

    uint256 GetHash() const;

    std::string ToString() const;
    std::string ToStringShort() const; // as CTransaction's
};

#endif // ZORVANE_PRIMITIVES_TRANSACTION_H
