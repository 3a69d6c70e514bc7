// CWallet: the node's one wallet. It keeps the user's keys (through its encrypting key-store base),
// the wallet's transactions with their chain status, the two key pools, the public keys derived
// from the HD chain, the address book, the locked outpoints and the request counters. It listens
// on the validation event hub, and tells a user interface about changes through its signals.
//
// Locking: cs_wallet (recursive) guards every member below except the key-store data (guarded by
// cs_KeyStore, taken after cs_wallet) and the signals (which lock themselves). cs_main, when
// needed, is always taken before cs_wallet, and the pool's lock only after it. Signals are raised
// while cs_wallet is held: a handler must not wait for a thread that needs cs_wallet.
#ifndef ZORVANE_WALLET_WALLET_H
#define ZORVANE_WALLET_WALLET_H

#include "chain/validation_interface.h"
#include "key/hdchain.h"
#include "key/pubkey.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "serialize/uint256.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "wallet/accounting_entry.h"
#include "wallet/address_book_entry.h"
#include "wallet/address_tally_item.h"
#include "wallet/crypto_keystore.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/wallet_tx.h"
#include "wallet/walletdb.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CReserveScript;

// Feature versions of the wallet file; a file needs a program that knows its version.
enum WalletFeature {
    FEATURE_BASE = 10500,         // a new wallet
    FEATURE_WALLETCRYPT = 40000,  // encryption
    FEATURE_COMPRPUBKEY = 60000,  // compressed public keys
    FEATURE_LATEST = 61000,       // the target of an upgrade that names none
    FEATURE_HD = 120200,          // an HD chain
};

// The wallet's history in order: each item is a transaction or an accounting entry (the other
// pointer null).
typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
typedef std::multimap<int64_t, TxPair> TxItems;

// For each outpoint, the wallet transactions that spend it, in the order they were recorded.
typedef std::multimap<COutPoint, uint256> TxSpends;

class CWallet : public CCryptoKeyStore, public CValidationInterface
{
public:
    mutable CCriticalSection cs_wallet;

    // The CloakPay coin-grouping caches over all coins and over non-denominated ones; every change
    // to the transactions or their cached amounts clears both flags.
    bool fTallyCacheValid = false;
    std::vector<CAddressTallyItem> vecTallyCache;
    bool fTallyCacheNonDenomValid = false;
    std::vector<CAddressTallyItem> vecTallyCacheNonDenom;

    TxSpends mapOutpointSpends;
    // Outputs of wallet transactions that are the wallet's and unspent.
    std::set<COutPoint> setOwnUnspent;

    // Whether the wallet lives in a database file (the salvage path's scratch wallet does not).
    bool fHasFile;
    std::string strFileName;

    // Key-pool indexes of the change and the receiving chain.
    std::set<int64_t> setInternalKeyPool;
    std::set<int64_t> setExternalKeyPool;
    std::map<CKeyID, CKeyMetadata> mapKeyMeta;

    typedef std::map<unsigned int, CMasterKey> MasterKeyMap;
    MasterKeyMap mapMasterKeyRecords;
    unsigned int nLastMasterKeyId = 0;

    // The records point back to this wallet; mapOrderedItems points into this map and into
    // listAccountingEntries, whose nodes keep their addresses for the wallet's lifetime.
    std::map<uint256, CWalletTx> mapWallet;
    std::list<CAccountingEntry> listAccountingEntries;
    TxItems mapOrderedItems;
    int64_t nNextOrderPos = 0;

    // How often peers asked for a tracked transaction or block.
    std::map<uint256, int> mapRequestCounts;

    std::map<CTxDestination, CAddressBookEntry> mapAddressBook;
    CPubKey vchDefaultPubKey;
    // Outpoints kept out of coin selection.
    std::set<COutPoint> setLockedOutpoints;

    // Creation time of the oldest key: 0 no key yet, 1 some key has no recorded time.
    int64_t nFirstKeyTime = 0;
    // Receiving pool keys left since the last automatic backup.
    int64_t nKeysLeftSinceAutoBackup = 0;

    std::map<CKeyID, CHDPubKey> mapDerivedPubKeys;

    // An address-book entry changed: the destination, label, whether it is the wallet's, purpose.
    boost::signals2::signal<void(CWallet* wallet, const CTxDestination& address, const std::string& label,
                                 bool isMine, const std::string& purpose, ChangeType status)>
        NotifyAddressBookChanged;
    // A wallet transaction was added or changed.
    boost::signals2::signal<void(CWallet* wallet, const uint256& hashTx, ChangeType status)>
        NotifyTransactionChanged;
    // Progress of a long operation (a rescan), in percent.
    boost::signals2::signal<void(const std::string& title, int nProgress)> ShowProgress;
    // Watch-only scripts were added, or the last one removed: whether the wallet holds any.
    boost::signals2::signal<void(bool fHaveWatchOnly)> NotifyWatchonlyChanged;

    // A wallet without a file: the salvage path's scratch store, never registered with the hub.
    CWallet();
    // The wallet of the file strWalletFileIn (a name in the wallet environment's directory).
    explicit CWallet(const std::string& strWalletFileIn);
    // Closes the encryption handle, if any. Does not unregister from the hub: the owner does that
    // first.
    ~CWallet() override;
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;

    // Whether the wallet submits its transactions to the pool and relays them; off until start-up
    // has loaded and rescanned the wallet.
    bool GetBroadcastTransactions() const { return fBroadcastEnabled; }
    void SetBroadcastTransactions(bool fBroadcast) { fBroadcastEnabled = fBroadcast; }

    // The file's feature version.
    int GetVersion() const;
    // Raises the feature version to nVersion (never lowers it; true either way). With fExplicit a
    // version above the allowed maximum becomes FEATURE_LATEST; the maximum follows the version up.
    // A file-backed wallet stores versions above FEATURE_WALLETCRYPT as "minversion", through
    // pwalletdbIn or a handle of its own (a failed write is ignored). Takes cs_wallet, and opens the
    // handle while holding it.
    bool SetMinVersion(WalletFeature nVersion, CWalletDB* pwalletdbIn = nullptr, bool fExplicit = false);
    // The highest version the wallet may be raised to while the program runs; false, nothing
    // changed, when the file already has a higher one. Takes cs_wallet.
    bool SetMaxVersion(int nVersion);

    // The record of the transaction, or null. Takes cs_wallet.
    const CWalletTx* GetWalletTx(const uint256& hash) const;

    // Adds or updates the record of tx when tx pays to or spends from the wallet; true when it did
    // (with fUpdate an existing record takes in what pblock tells of it). Callers hold cs_main and
    // cs_wallet.
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate);

    // Whether the wallet has an HD chain, plain or encrypted.
    bool IsHDEnabled() const;

    // Key-pool reservations. ReserveKeyFromKeyPool takes the oldest index of the chain's pool
    // (nIndex -1 and an invalid key when the pool is empty; an internal key only on an HD wallet,
    // else an external one) and reads its "pool" record; it throws std::runtime_error
    // "ReserveKeyFromKeyPool: read failed", ": unknown key in key pool" or ": keypool entry
    // misclassified" when the record does not fit (the index stays out of the pool then).
    // RemoveKeyFromPool erases the record of a used key; ReturnKeyToPool puts the index back into
    // its pool. Take cs_wallet.
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool, bool fInternal);
    void RemoveKeyFromPool(int64_t nIndex);
    void ReturnKeyToPool(int64_t nIndex, bool fInternal);

    // ---- Validation hooks, raised by the event hub on the raisers' threads ----

    // A transaction entered the pool, or came or went with a block. When the wallet takes it in,
    // the records it spends forget their cached amounts and the tally caches are cleared. Takes
    // cs_main, then cs_wallet.
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) override;
    // Stores the locator as the wallet's best block ("bestblock", "bestblock_nomerkle"); a failed
    // write is ignored. Opens the wallet file (a wallet without one stores nothing).
    void SetBestChain(const CBlockLocator& loc) override;
    // When the wallet holds the transaction: NotifyTransactionChanged(this, hash, CT_UPDATED) and
    // true; otherwise false and nothing raised. Takes cs_wallet.
    bool UpdatedTransaction(const uint256& hashTx) override;
    // A peer asked for the item: counts it when its hash is tracked. Takes cs_wallet.
    void Inventory(const uint256& hash) override;
    // Starts (or restarts) counting requests for the hash at 0. Takes cs_wallet.
    void ResetRequestCount(const uint256& hash) override;
    // Reserves a receiving key for a miner's coinbase: on success script becomes the reservation,
    // paying to the key (pay to public key), kept by KeepScript and returned to the pool when
    // dropped unkept. Without a key to reserve, script stays as it was.
    void GetScriptForMining(std::shared_ptr<CReserveScript>& script) override;

protected:
    // Set only while the wallet is being encrypted: the handle that writes the encrypted records.
    std::unique_ptr<CWalletDB> pwalletdbEncryption;

private:
    int nFeatureVersion = FEATURE_BASE;
    int nMaxFeatureVersion = FEATURE_BASE;
    // Rebroadcast schedule, seconds: none before nNextResendTime (0: not scheduled yet).
    int64_t nNextResendTime = 0;
    int64_t nLastResendTime = 0;
    bool fBroadcastEnabled = false;
};

// The node's wallet; null while the node runs without one. Start-up creates it, shutdown
// unregisters every hub listener and then resets it.
extern std::unique_ptr<CWallet> pwalletMain;

#endif // ZORVANE_WALLET_WALLET_H
