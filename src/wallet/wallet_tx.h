// CWalletTx: a transaction with what the wallet knows about it (where it stands in the chain, when
// it was seen, its place in the wallet's history, cached amounts), and its stored form, the value
// of a "tx" record. The source account, the order position and the smart time have no field of
// their own in that form: they travel in the value map under "fromaccount", "n" and "timesmart".
#ifndef ZORVANE_WALLET_WALLET_TX_H
#define ZORVANE_WALLET_WALLET_TX_H

#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "wallet/value_map.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CWallet;
class CWalletDB;

// The block hash of an abandoned transaction: the value 1 (first stored byte 1, the others 0).
extern const uint256 ABANDON_HASH;

namespace wallet_tx_detail {
// An element of the list of previous transactions that older files carry after the block
// position: read and dropped.
struct CMerkleTxForm {
    CTransaction tx;
    uint256 hashBlock;
    std::vector<uint256> vMerkleBranch;
    int32_t nIndex = -1;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(tx, hashBlock, vMerkleBranch, nIndex);
    }
};

// Removes the keys that stand for fields of the record in the stored value map.
void EraseStoredKeys(mapValue_t& mapValue);
} // namespace wallet_tx_detail

class CWalletTx : public CTransaction
{
public:
    uint256 hashInBlock;    // zero: in no block; ABANDON_HASH: abandoned
    int32_t nPosInBlock;    // -1: none (unconfirmed, or conflicted by hashInBlock's block)
    const CWallet* pwallet; // the owner, once the record is in a wallet
    mapValue_t mapTxValues;
    std::vector<std::pair<std::string, std::string>> vOrderFormEntries; // payment-request data
    uint32_t fReceivedTimeIsTxTime; // kept for the file format
    uint32_t nReceivedTime;         // when the wallet first saw it, seconds
    uint32_t nSmartTime;            // display time; 0: none
    bool fCreatedHere;
    std::string strSourceAccount;
    int64_t nOrderPosition; // -1: none

    // Cached amounts, valid while their flag is set.
    mutable bool fMemoDebit;
    mutable bool fMemoCredit;
    mutable bool fMemoImmatureCredit;
    mutable bool fMemoAvailableCredit;
    mutable bool fMemoAnonymizedCredit;
    mutable bool fMemoDenomUnconfCredit;
    mutable bool fMemoDenomConfCredit;
    mutable bool fMemoWatchDebit;
    mutable bool fMemoWatchCredit;
    mutable bool fMemoImmatureWatchCredit;
    mutable bool fMemoAvailableWatchCredit;
    mutable bool fMemoChange;
    mutable CAmount nMemoDebit;
    mutable CAmount nMemoCredit;
    mutable CAmount nMemoImmatureCredit;
    mutable CAmount nMemoAvailableCredit;
    mutable CAmount nMemoAnonymizedCredit;
    mutable CAmount nMemoDenomUnconfCredit;
    mutable CAmount nMemoDenomConfCredit;
    mutable CAmount nMemoWatchDebit;
    mutable CAmount nMemoWatchCredit;
    mutable CAmount nMemoImmatureWatchCredit;
    mutable CAmount nMemoAvailableWatchCredit;
    mutable CAmount nMemoChange;

    CWalletTx() { Init(nullptr); }
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CTransaction(txIn) { Init(pwalletIn); }

    // Every field but the transaction as in a new record, owned by pwalletIn.
    void Init(const CWallet* pwalletIn);

    bool IsBlockHashUnset() const { return hashInBlock.IsNull() || hashInBlock == ABANDON_HASH; }
    bool IsMarkedAbandoned() const { return hashInBlock == ABANDON_HASH; }
    void ClearCachedAmounts();
    void AttachWallet(const CWallet* pwalletIn)
    {
        pwallet = pwalletIn;
        ClearCachedAmounts();
    }
    int64_t GetTxTime() const { return nSmartTime != 0 ? nSmartTime : nReceivedTime; }

    // Writes the "tx" record under the txid through the handle.
    bool WriteToDisk(CWalletDB* pwalletdb) const;

    // ---- Where the record stands in the chain (callers hold cs_main) ----

    // Confirmations on the active chain: 0 when the block hash is unset or names no block of the
    // active chain; else active height - block height + 1, negated for a record conflicted by that
    // block (nPosInBlock -1), and pindexRet that block's entry (else null). With fSwiftLock, a
    // depth of at most 5 counts GetSwiftLockDepth() more when SwiftLock holds the transaction
    // locked.
    int GetDepthInMainChain(const CBlockIndex*& pindexRet, bool fSwiftLock = true) const;
    int GetDepthInMainChain(bool fSwiftLock = true) const;
    bool IsInMainChain() const { return GetDepthInMainChain() > 0; }
    // Blocks until a coinbase may be spent, counted with the SwiftLock credit; 0 for any other
    // transaction.
    int GetBlocksToMaturity() const;
    // Whether the pool holds the transaction. Takes the pool's lock.
    bool InMempool() const;
    // How often peers asked for the transaction (for a coinbase: for its block); -1 when nobody
    // counts its requests, or the record belongs to no wallet. A transaction counted at 0 whose
    // block nobody counts reports 1: it reached the network in another node's block. Takes the
    // owner's cs_wallet.
    int GetRequestCount() const;

    // Transaction, block hash, an empty branch, position, an empty list of previous transactions,
    // value map (with "fromaccount", "n" and "timesmart" added), order form, the two times' flag
    // and time, the from-me flag and a zero spent flag. Writing changes the value map while it
    // runs (the caller must keep other readers off it) and leaves it without the five keys
    // "fromaccount", "version", "spent", "n" and "timesmart".
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        mapValue_t& mapValue = const_cast<mapValue_t&>(mapTxValues);
        struct StoredKeysEraser {
            mapValue_t& map;
            ~StoredKeysEraser() { wallet_tx_detail::EraseStoredKeys(map); }
        } eraser{mapValue};
        AddStoredKeys(mapValue);

        const std::vector<uint256> vMerkleBranch;
        const std::vector<wallet_tx_detail::CMerkleTxForm> vPrevious;
        const bool fSpent = false;
        ::Serialize(s, static_cast<const CTransaction&>(*this));
        ::Serialize(s, hashInBlock);
        ::Serialize(s, vMerkleBranch);
        ::Serialize(s, nPosInBlock);
        ::Serialize(s, vPrevious);
        ::Serialize(s, mapValue);
        ::Serialize(s, vOrderFormEntries);
        ::Serialize(s, fReceivedTimeIsTxTime);
        ::Serialize(s, nReceivedTime);
        ::Serialize(s, fCreatedHere);
        ::Serialize(s, fSpent);
    }

    // Resets the record as a new one without owner, then reads the stored form above; the branch,
    // the previous transactions and the spent flag are dropped, the three fields of the value map
    // taken out of it.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Init(nullptr);
        std::vector<uint256> vMerkleBranch;
        std::vector<wallet_tx_detail::CMerkleTxForm> vPrevious;
        bool fSpent = false;
        ::Unserialize(s, static_cast<CTransaction&>(*this));
        ::Unserialize(s, hashInBlock);
        ::Unserialize(s, vMerkleBranch);
        ::Unserialize(s, nPosInBlock);
        ::Unserialize(s, vPrevious);
        ::Unserialize(s, mapTxValues);
        ::Unserialize(s, vOrderFormEntries);
        ::Unserialize(s, fReceivedTimeIsTxTime);
        ::Unserialize(s, nReceivedTime);
        ::Unserialize(s, fCreatedHere);
        ::Unserialize(s, fSpent);
        TakeStoredKeys();
    }

    // The size of the stored form (the transaction's own GetSerializeSize counts only the
    // transaction).
    uint64_t GetSerializeSize(int nType, int nVersion) const { return ::GetSerializeSize(*this, nType, nVersion); }

private:
    void AddStoredKeys(mapValue_t& mapValue) const;
    void TakeStoredKeys();
};

#endif // ZORVANE_WALLET_WALLET_TX_H
