/*
 * Builds, hashes, measures and prints transactions and their parts. Hashes and sizes come from the
 * serialized form, so fields left out of it, such as nRounds, affect neither. CTransaction stores
 * its hash when it is converted from a CMutableTransaction or read from a stream, and its text
 * methods print that stored value; CMutableTransaction hashes its current fields anew each time.
 */
#include "primitives/transaction.h"

#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "util/format.h"
#include "util/strencodings.h"

#include <algorithm>
#include <stdexcept>

std::string COutPoint::ToString() const { return FormatToString("COutPoint(%s, %u)", hash.ToString(), n); }

// A 32-byte hash has 64 hex digits, so the substr keeps all of them.
std::string COutPoint::ToStringShort() const { return FormatToString("%s-%u", hash.ToString().substr(0, 64), n); }

CTxIn::CTxIn(COutPoint prevoutIn, CScript scriptSigIn, uint32_t nSequenceIn)
    : prevout(prevoutIn), scriptSig(scriptSigIn), nSequence(nSequenceIn)
{
}

CTxIn::CTxIn(uint256 hashPrevTx, uint32_t nOut, CScript scriptSigIn, uint32_t nSequenceIn)
    : prevout(COutPoint(hashPrevTx, nOut)), scriptSig(scriptSigIn), nSequence(nSequenceIn)
{
}

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(" + prevout.ToString();
    // A null prevout marks a coinbase input, whose script is shown in full; other scripts are cut
    // to 24 hex digits, or 12 bytes.
    if (prevout.IsNull()) {
        str += FormatToString(", coinbase %s", HexEncode(scriptSig));
    } else {
        str += FormatToString(", scriptSig=%s", HexEncode(scriptSig).substr(0, 24));
    }
    if (nSequence != SEQUENCE_FINAL) str += FormatToString(", nSequence=%u", nSequence);
    str += ")";
    return str;
}

// nRounds starts at -10 as in SetNull, since operator== compares it: an output built here must
// equal the same output read from a stream.
CTxOut::CTxOut(const CAmount& nValueIn, CScript scriptPubKeyIn)
    : nValue(nValueIn), scriptPubKey(scriptPubKeyIn), nRounds(-10)
{
}

// nRounds is not serialized, so outputs that differ only there share a hash yet compare unequal.
uint256 CTxOut::GetHash() const { return SerializeHash(*this); }

CAmount CTxOut::GetDustThreshold(const CFeeRate& minRelayTxFee) const
{
    // With a threshold of 0, IsDust is false for any value that is not negative.
    if (scriptPubKey.IsUnspendable()) return 0;
    // The output itself plus a typical input that spends it: 32-byte hash, 4-byte index, one
    // length byte, a 107-byte signature script and the 4-byte sequence.
    const size_t nSize = ::GetSerializeSize(*this, SER_DISK, 0) + 148u;
    // A key-hash output takes 8 + 1 + 25 = 34 bytes, so the fee is taken for 34 + 148 = 182 bytes
    // and then tripled.
    return 3 * minRelayTxFee.GetFee(nSize);
}

std::string CTxOut::ToString() const
{
    return FormatToString("CTxOut(nValue=%d.%08d, scriptPubKey=%s)", nValue / PILTS_PER_COIN,
                          nValue % PILTS_PER_COIN, HexEncode(scriptPubKey).substr(0, 30));
}

CMutableTransaction::CMutableTransaction() : nVersion(CTransaction::CURRENT_VERSION), nLockTime(0) {}

CMutableTransaction::CMutableTransaction(const CTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
}

uint256 CMutableTransaction::GetHash() const { return SerializeHash(*this, SER_GETHASH, PROTOCOL_VERSION); }

// Does not call UpdateHash, so the hash stays zero until a read or an explicit UpdateHash.
CTransaction::CTransaction() : hash(), nVersion(CTransaction::CURRENT_VERSION), nLockTime(0) {}

CTransaction::CTransaction(const CMutableTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
    // Must run after the fields are set, because it serializes this object.
    UpdateHash();
}

void CTransaction::UpdateHash() { hash = SerializeHash(*this, SER_GETHASH, PROTOCOL_VERSION); }

CAmount CTransaction::GetValueOut() const
{
    CAmount nValueOut = 0;
    for (const CTxOut& txout : vout) {
        // Both values are in range before the addition, so the sum cannot overflow.
        if (!AmountInRange(txout.nValue)) throw std::runtime_error("CTransaction::GetValueOut(): value out of range");
        nValueOut += txout.nValue;
        // Tested on each pass, so the next addition starts from a total in range; one test after
        // the loop could come too late.
        if (!AmountInRange(nValueOut)) throw std::runtime_error("CTransaction::GetValueOut(): value out of range");
    }
    return nValueOut;
}

unsigned int CTransaction::GetTotalSize() const
{
    return static_cast<unsigned int>(::GetSerializeSize(*this, SER_NETWORK, PROTOCOL_VERSION));
}

unsigned int CTransaction::CalculateModifiedSize(unsigned int nTxSize) const
{
    // Inputs are not charged for the bytes of a typical signature script, so that spending
    // many outputs is not held back by priority.
    if (nTxSize == 0) nTxSize = GetTotalSize();
    for (const CTxIn& txin : vin) {
        // 41 is the fixed part of an input: 32-byte hash, 4-byte index, one length byte and 4-byte
        // sequence. A 107-byte script gives 148, so a 226-byte transaction with one such input
        // counts as 78.
        const unsigned int offset = 41U + std::min(110U, static_cast<unsigned int>(txin.scriptSig.size()));
        // The size is unsigned and would wrap below zero; an input whose offset is not smaller
        // than the remainder is skipped.
        if (nTxSize > offset) nTxSize -= offset;
    }
    return nTxSize;
}

double CTransaction::ComputePriority(double dPriorityInputs, unsigned int nTxSize) const
{
    // A size of 0 passes through here and is replaced by the full serialized size.
    nTxSize = CalculateModifiedSize(nTxSize);
    if (nTxSize == 0) return 0.0;
    return dPriorityInputs / nTxSize;
}

namespace {
// The debug text of either transaction type, with its hash and the name of its type.
template <typename Tx>
std::string TransactionText(const char* name, const uint256& hash, const Tx& tx)
{
    // The hash is passed in because the two types get it differently; only its first 10 hex digits
    // are printed.
    std::string str = FormatToString("%s(hash=%s, ver=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n", name,
                                     hash.ToString().substr(0, 10), tx.nVersion, tx.vin.size(), tx.vout.size(),
                                     tx.nLockTime);
    for (const CTxIn& txin : tx.vin) str += "    " + txin.ToString() + "\n";
    for (const CTxOut& txout : tx.vout) str += "    " + txout.ToString() + "\n";
    return str;
}

// Prints the whole hash but no inputs or outputs, so the length does not grow with their scripts.
template <typename Tx>
std::string TransactionSummary(const char* name, const uint256& hash, const Tx& tx)
{
    return FormatToString("%s(hash=%s, vin.size=%u, vout.size=%u)", name, hash.ToString(), tx.vin.size(),
                          tx.vout.size());
}
} // namespace

std::string CTransaction::ToString() const { return TransactionText("CTransaction", hash, *this); }

std::string CTransaction::ToStringShort() const { return TransactionSummary("CTransaction", hash, *this); }

std::string CMutableTransaction::ToString() const { return TransactionText("CMutableTransaction", GetHash(), *this); }

std::string CMutableTransaction::ToStringShort() const
{
    // GetHash serializes and hashes the whole transaction, so even this short text costs work in
    // proportion to its size.
    return TransactionSummary("CMutableTransaction", GetHash(), *this);
}
