// CWalletTx: a transaction with what the wallet knows about it (where it stands in the chain, when
// it was seen, its place in the wallet's history, cached amounts), and its stored form, the value
// of a "tx" record. The source account, the order position and the smart time have no field of
// their own in that form: they travel in the value map under "fromaccount", "n" and "timesmart",
// and the mark of a payment not yet committed under "uncommitted".
#ifndef ZORVANE_WALLET_WALLET_TX_H
#define ZORVANE_WALLET_WALLET_TX_H

#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "wallet/ismine.h"
#include "wallet/output_amount_entry.h"
#include "wallet/value_map.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
class CConnman;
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
    // Written as a payment that is not committed yet: set only while CommitTransaction makes the
    // first record of a new payment, and on a record read back with that mark (which the load
    // turns into an abandoned transaction).
    bool fCommitPending;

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
    [[nodiscard]] bool WriteToDisk(CWalletDB* pwalletdb) const;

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
    // Submits the transaction to the node's pool (the verdict's details dropped). Requires cs_main.
    bool AcceptToMemoryPool(bool fLimitFree, bool fRejectAbsurdFee) const;
    // Relays an unconfirmed, unabandoned transaction the pool holds to the peers (strCommand "sx":
    // first handed to SwiftLock as a lock request); false when broadcasting is off, it does not
    // qualify, or there is no connection manager. Requires cs_main and the owner's cs_wallet.
    bool RelayWalletTransaction(CConnman* connman, const std::string& strCommand = "tx") const;
    // How often peers asked for the transaction (for a coinbase: for its block); -1 when nobody
    // counts its requests, or the record belongs to no wallet. A transaction counted at 0 whose
    // block nobody counts reports 1: it reached the network in another node's block. Takes the
    // owner's cs_wallet.
    int GetRequestCount() const;

    // ---- Amounts, cached until ClearCachedAmounts (callers hold the owner's cs_wallet; the
    // chain questions also need cs_main) ----

    // The wallet's debit: the spendable part for OWN_SPENDABLE, the watch-only part (both watch
    // classes together) for either watch bit. 0 without inputs.
    CAmount GetDebit(const isminefilter& filter) const;
    // The wallet's credit likewise; 0 while an immature coinbase.
    CAmount GetCredit(const isminefilter& filter) const;
    // The credit of an immature coinbase on the active chain, else 0; fUseCache false recomputes.
    CAmount GetImmatureCredit(bool fUseCache = true) const;
    CAmount GetImmatureWatchOnlyCredit(bool fUseCache = true) const;
    // The credit in unspent outputs; 0 without a wallet or while an immature coinbase. Throws
    // "CWalletTx::GetAvailableCredit() : value out of range".
    CAmount GetAvailableCredit(bool fUseCache = true) const;
    CAmount GetAvailableWatchOnlyCredit(bool fUseCache = true) const;
    // The credit in unspent standard denominations of a transaction whose state (unconfirmed:
    // trusted at depth 0) matches fUnconfirmed; 0 without a wallet, while an immature coinbase or
    // at a negative depth. Throws "CWalletTx::GetDenominatedCredit() : value out of range".
    CAmount GetDenominatedCredit(bool fUnconfirmed, bool fUseCache = true) const;
    // The credit in unspent denominations whose capped rounds reach the configured rounds; 0
    // without a wallet or while an immature coinbase. Throws "CWalletTx::GetAnonymizedCredit() :
    // value out of range".
    CAmount GetAnonymizedCredit(bool fUseCache = true) const;
    CAmount GetChange() const;
    // The received and sent lines under filter (a spend lists every output but change), the fee
    // of a spend and the source account. An output without destination that is not unspendable
    // is logged and listed with CNoDestination.
    void GetAmounts(std::list<COutputAmountEntry>& listReceived, std::list<COutputAmountEntry>& listSent,
                    CAmount& nFee, std::string& strSentAccount, const isminefilter& filter) const;
    // What the account received (by address-book label; the empty account takes unlabelled
    // destinations), sent and paid in fees through this transaction. Takes the owner's cs_wallet.
    void GetAccountAmounts(const std::string& strAccount, CAmount& nReceived, CAmount& nSent, CAmount& nFee,
                           const isminefilter& filter) const;
    // Whether its outputs count as available money: final, and confirmed, or our own unconfirmed
    // spend of spendable coins that the pool holds (with "-spendzeroconfchange").
    bool IsTrusted() const;

    // The other wallet transactions that spend one of its inputs. Callers hold cs_wallet.
    std::set<uint256> GetConflicts() const;
    // Places the record in block: its hash and the transaction's position there (-1 and a log
    // line when absent); the depth of the block on the active chain, 0 off it. Requires cs_main.
    int SetMerkleBranch(const CBlock& block);

    // Transaction, block hash, an empty branch, position, an empty list of previous transactions,
    // value map (with "fromaccount", "n", "timesmart" and, for a pending commit, "uncommitted"
    // added), order form, the two times' flag and time, the from-me flag and a zero spent flag.
    // Writing changes the value map while it runs (the caller must keep other readers off it) and
    // leaves it without the six keys "fromaccount", "version", "spent", "n", "timesmart" and
    // "uncommitted".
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
    // the previous transactions and the spent flag are dropped, the four fields of the value map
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
    // The credit in unspent outputs under filter.
    CAmount AvailableCreditOf(const isminefilter& filter) const;
    void AddStoredKeys(mapValue_t& mapValue) const;
    void TakeStoredKeys();
};

#endif // ZORVANE_WALLET_WALLET_TX_H
