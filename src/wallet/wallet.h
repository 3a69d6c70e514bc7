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
#include "support/allocators.h"
#include "serialize/uint256.h"
#include "util/process.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "wallet/accounting_entry.h"
#include "wallet/address_book_entry.h"
#include "wallet/address_tally_item.h"
#include "wallet/coin_control.h"
#include "wallet/coin_output.h"
#include "wallet/crypto_keystore.h"
#include "wallet/encryption_cleanup.h"
#include "wallet/ismine.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/mix_txin.h"
#include "wallet/recipient.h"
#include "wallet/wallet_notify.h"
#include "wallet/wallet_tx.h"
#include "wallet/walletdb.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
class CConnman;
class CReserveKey;
class CReserveScript;
class CTxMemPool;
struct WalletSalvage;

// Feature versions of the wallet file; a file needs a program that knows its version.
enum WalletFeature {
    FEATURE_BASE = 10500,         // a new wallet
    FEATURE_WALLETCRYPT = 40000,  // encryption
    FEATURE_COMPRPUBKEY = 60000,  // compressed public keys
    FEATURE_LATEST = 61000,       // the target of an upgrade that names none
    FEATURE_HD = 120200,          // an HD chain
};

// How CWallet::CommitTransaction ended.
enum class CommitResult {
    COMMITTED,    // recorded and, with broadcasting on, in the pool and relayed
    NOT_RECORDED, // not committed: nothing kept, nothing sent, and nothing of it after a restart
                  // but a record held as abandoned
    REFUSED,      // recorded, but the pool refused it: not relayed, and held as abandoned
};

// The wallet's history in order: each item is a transaction or an accounting entry (the other
// pointer null).
typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
typedef std::multimap<int64_t, TxPair> TxItems;

// Coins picked to fund a transaction: the record and the output index.
typedef std::set<std::pair<const CWalletTx*, unsigned int>> CoinSelection;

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

    // ---- The file around the wallet's life ----

    // Before the wallet exists: opens bitdb on the network data directory (moving an unusable
    // log directory aside once, unless the volume or the system is the cause: then the log stays
    // for the next start) and, with "-salvagewallet", salvages the file's keys; then verifies an
    // existing file, salvaging it when that fails (SalvageWalletFile; salvage tells what was
    // done). A missing file beside a file a salvage kept is an error: no new wallet may hide it.
    // Appends to the two texts; false only when a requested salvage failed, whose error then names
    // the file ("wallet.dat corrupt, salvage failed").
    static bool VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError,
                                 WalletSalvage& salvage);
    static bool VerifyWalletFile(const std::string& strWalletFile, std::string& strWarning, std::string& strError);
    // Reads the file into this wallet (creating it when missing); fFirstRunRet tells whether the
    // wallet has no default key yet. An old encrypted file (LOAD_NEEDS_REWRITE) is rewritten
    // without its key pool. A readable encrypted file with the record of an unfinished encryption
    // gets it finished (FinishEncryption) first; LOAD_ENCRYPTION_UNFINISHED when that fails. Fills
    // setOwnUnspent whatever the result; fires NotifyWalletLoaded on LOAD_OK. Takes cs_main, then
    // cs_wallet; none is held while notifying.
    [[nodiscard]] WalletLoadResult LoadWallet(bool& fFirstRunRet);
    // Erases every stored transaction, marking the zap unfinished until a rescan has put them
    // back (CWalletDB::ZapWalletTx; nMode ZAP_KEEP_METADATA or ZAP_DROP_METADATA). LOAD_OK
    // without a file.
    [[nodiscard]] WalletLoadResult ZapWalletTransactions(int nMode);
    // Detaches the idle files of bitdb; with fShutdown also closes the environment.
    void Flush(bool fShutdown);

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
    // From the file's "minversion": the version becomes nVersion, the maximum follows it up.
    // Callers hold cs_wallet.
    void LoadMinVersion(int nVersion);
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

    // ---- Ownership (no lock of their own unless stated; safe with cs_wallet held) ----

    isminetype IsMineOutput(const CTxOut& txout) const;
    // The class of the wallet output the input spends; OWN_NONE when the wallet does not hold it
    // or the index is out of range. Takes cs_wallet.
    isminetype IsMineInput(const CTxIn& txin) const;
    // Whether any output is the wallet's, in any class.
    bool IsMineTx(const CTransaction& tx) const;
    // Whether the wallet's debit of tx (every class) is positive.
    bool IsFromMe(const CTransaction& tx) const;
    // An owned output with no single destination, or one whose destination has no address-book
    // entry. Takes cs_wallet.
    bool IsChange(const CTxOut& txout) const;

    // ---- Amounts; the out-of-range ones throw std::runtime_error "CWallet::<name>(): value out
    // of range", for an output's value or for a running sum ----

    CAmount GetCredit(const CTxOut& txout, const isminefilter& filter) const;
    CAmount GetCredit(const CTransaction& tx, const isminefilter& filter) const;
    // The value of the wallet output the input spends when its class passes filter, else 0.
    // Takes cs_wallet.
    CAmount GetInputDebit(const CTxIn& txin, const isminefilter& filter) const;
    CAmount GetDebit(const CTransaction& tx, const isminefilter& filter) const;
    CAmount GetChange(const CTxOut& txout) const;
    CAmount GetChange(const CTransaction& tx) const;

    // Balances over the cached amounts of every wallet transaction. Take cs_main, then cs_wallet.
    CAmount GetBalance() const;
    CAmount GetUnconfirmedBalance() const;
    CAmount GetImmatureBalance() const;
    CAmount GetWatchOnlyBalance() const;
    CAmount GetUnconfirmedWatchOnlyBalance() const;
    CAmount GetImmatureWatchOnlyBalance() const;

    // Whether a wallet transaction that is confirmed, or unconfirmed and not abandoned, spends the
    // output. Callers hold cs_main and cs_wallet.
    bool IsSpent(const uint256& hash, unsigned int n) const;

    // Coins kept out of coin selection (memory only). Lock and unlock (UnlockAllCoins for each
    // locked coin) forget the coin's transaction's cached amounts and both tally caches. Callers
    // hold cs_wallet.
    void LockCoin(const COutPoint& output);
    void UnlockCoin(const COutPoint& output);
    void UnlockAllCoins();
    bool IsLockedCoin(const uint256& hash, unsigned int n) const;
    // Appends every locked coin in order.
    void ListLockedCoins(std::vector<COutPoint>& vOutpts) const;

    // The unspent value at each owned destination of the final, trusted, mature transactions
    // (confirmed, or unconfirmed and from the wallet). Takes cs_main, then cs_wallet.
    std::map<CTxDestination, CAmount> GetAddressBalances() const;
    // The owned destinations grouped by being spent together or getting change from such a
    // spend. Callers hold cs_wallet.
    std::set<std::set<CTxDestination>> GetAddressGroupings() const;

    // ---- Transactions ----

    // Adds the record or merges what is new in it (block, position, the created-here flag) into
    // the stored one; writes it when something changed (false when the write fails, the memory
    // change kept; a wallet without a file keeps it in memory only), then notifies and runs
    // "-walletnotify". From the file (fFromLoadWallet):
    // inserts only, writes and notifies nothing; the loader runs without cs_wallet. Otherwise
    // takes cs_wallet.
    [[nodiscard]] bool AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet, CWalletDB* pwalletdb);
    // Records that wtxid (in mapWallet) spends each of its inputs. Callers hold cs_wallet.
    void AddToSpends(const uint256& wtxid);
    // The other wallet transactions spending an input of txid, and txid itself when there are
    // any; empty for a txid the wallet does not hold. Callers hold cs_wallet.
    std::set<uint256> GetConflicts(const uint256& txid) const;
    // Marks hashTx and its wallet descendants conflicted by a block of the active chain (nothing
    // for any other block) and writes them. Takes cs_main, then cs_wallet.
    void MarkConflicted(const uint256& hashBlock, const uint256& hashTx);
    // Abandons an unconfirmed transaction outside the pool (hashTx in mapWallet) and its wallet
    // descendants, notifying each, and syncs their records before it returns; false, nothing
    // changed, for a confirmed, locked or pooled one. False too when a record of them could not be
    // written or synced (noted for the thread's CDBWriteFailureWatch; the wallet holds them
    // abandoned until the next start, which brings back what its file holds). Takes cs_main, then
    // cs_wallet.
    [[nodiscard]] bool AbandonTransaction(const uint256& hashTx);
    // Forgets every cached amount and both tally caches. Takes cs_wallet.
    void MarkAllDirty();
    // The next order position; the new counter is written through pwalletdb, or a handle of its
    // own. Callers hold cs_wallet.
    int64_t IncOrderPosNext(CWalletDB* pwalletdb = nullptr);

    // ---- CloakPay rounds (callers hold cs_wallet) ----

    // The mixing rounds behind the output, uncapped; nDepth is 0 for an outside call. 0 to 16; -2
    // not a standard denomination; -3 a collateral value; -4 the index is out of range; nDepth - 1
    // when the wallet does not hold the transaction. A computed value stays for the wallet's
    // lifetime, even when the wallet later learns of more transactions.
    int GetRealOutpointCloakPayRounds(const COutPoint& outpoint, int nDepth = 0) const;
    // The rounds capped at the mixing client's configured rounds (negative values unchanged).
    // Takes cs_wallet.
    int GetCappedOutpointCloakPayRounds(const COutPoint& outpoint) const;

    // ---- CloakPay balances and collateral (0 in lite mode where said) ----

    // Whether the wallet holds the outpoint's transaction and the output is a standard
    // denomination. Takes cs_wallet.
    bool IsDenominated(const COutPoint& outpoint) const;
    // The denominated credit of every transaction in the fUnconfirmed state; 0 in lite mode.
    // Balances take cs_main, then cs_wallet.
    CAmount GetDenominatedBalance(bool fUnconfirmed = false) const;
    // The anonymized credit of the trusted transactions with an own unspent output; 0 in lite mode.
    CAmount GetAnonymizedBalance() const;
    // Each own unspent denomination of a transaction at a depth (SwiftLock counted) that is not
    // negative weighted by its capped rounds over the configured rounds, truncated term by term;
    // 0 in lite mode.
    CAmount GetNormalizedAnonymizedBalance() const;
    // The mean capped rounds of the own unspent denominations; 0 without any or in lite mode.
    float GetAverageAnonymizedRounds() const;
    // Unspent, spendable, standard-denomination outputs of exactly nInputAmount in trusted
    // transactions.
    int CountInputsWithAmount(CAmount nInputAmount) const;
    // Whether a collateral-value coin is available (confirmed only with fOnlyConfirmed).
    bool HasCollateralInputs(bool fOnlyConfirmed = true) const;
    // The first confirmed available coin of a collateral value as an input with its script, and its
    // value; false when there is none. Takes cs_main, then cs_wallet, through AvailableCoins.
    bool GetCollateralTxIn(CMixTxIn& txinRet, CAmount& nValueRet) const;
    // Replaces tx by a signed spend (SIGHASH_ALL | SIGHASH_ANYONECANPAY) of a collateral coin to a
    // new change key, CLOAKPAY_COLLATERAL less than the coin; the key is kept at once. False with
    // strReason when no coin, no key or no signature can be had.
    bool CreateCollateralTransaction(CMutableTransaction& txCollateral, std::string& strReason);
    // Appends the value of each input's previous output the wallet holds (a log line for an unheld
    // transaction, nothing for an index out of range); always true. Callers hold cs_wallet.
    bool ConvertList(std::vector<CTxIn> vecTxIn, std::vector<CAmount>& vecAmounts) const;

    // ---- CloakPay input selection and masternode collateral keys ----

    // The eligible own spendable coins per destination, smallest amount first (see the .cpp for
    // the filters); with fAnonymizable and fSkipUnconfirmed both set the result is cached until a
    // coin or transaction changes. True when the result is not empty. Takes cs_main, then
    // cs_wallet.
    bool SelectCoinsGrouppedByAddresses(std::vector<CAddressTallyItem>& vecTallyRet, bool fSkipDenominated = true,
                                        bool fAnonymizable = true, bool fSkipUnconfirmed = true);
    // The sum of the anonymizable groups worth a smallest denomination, plus the collateral charge
    // for an amount that is no denomination itself; 0 in lite mode.
    CAmount GetAnonymizableBalance(bool fSkipDenominated = false, bool fSkipUnconfirmed = true);
    // The configured amount less the anonymized balance plus nMinBalance, cut to the anonymizable
    // balance and to the pool maximum; negative when more is mixed than configured; 0 in lite mode
    // or when the anonymizable balance is below nMinBalance.
    CAmount GetNeedsToBeAnonymizedBalance(CAmount nMinBalance = 0);
    // Confirmed denominations of the bits nDenom, each of rounds in [nRoundsMin, nRoundsMax), in a
    // random order, worth at most nValueMax; stops at random once nValueMin is reached. True when
    // nValueMin is reached and every asked denomination is among the coins.
    bool SelectCoinsByDenominations(int nDenom, CAmount nValueMin, CAmount nValueMax,
                                    std::vector<CMixTxIn>& vecTxInRet, std::vector<COutput>& vCoinsRet,
                                    CAmount& nValueRet, int nCloakPayRoundsMin, int nCloakPayRoundsMax) const;
    // Confirmed coins by mixing priority (non-denominated ones when nCloakPayRoundsMin is negative,
    // else denominations of rounds in [nCloakPayRoundsMin, nCloakPayRoundsMax)), never a
    // collateral value nor, on a masternode, its collateral, worth at most nValueMax. True when
    // they reach nValueMin.
    bool SelectCoinsForMixing(CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet,
                              CAmount& nValueRet, int nCloakPayRoundsMin, int nCloakPayRoundsMax) const;
    // The coin's outpoint and the keys of its key-hash destination; false (logged) when it pays no
    // key or the wallet lacks the private key, and false while importing or reindexing.
    bool GetOutpointAndKeysFromOutput(const COutput& out, COutPoint& outpointRet, CPubKey& pubKeyRet,
                                      CKey& keyRet);
    // A masternode collateral coin (the first, or the one of strTxHash and strOutputIndex, an index
    // text without leading digits naming 0) and its keys; false (logged) when there is none.
    bool GetMasternodeOutpointAndKeys(COutPoint& outpointRet, CPubKey& pubKeyRet, CKey& keyRet,
                                      const std::string& strTxHash = "", const std::string& strOutputIndex = "");

    // ---- Coin selection ----

    // The candidate coins, in mapWallet order, under the filters (confirmed and trusted only,
    // coin type, coin control, zero values, SwiftLock's 6 confirmations); clears vCoins first.
    // Takes cs_main, then cs_wallet; the pointers stay valid while the caller holds cs_wallet.
    void AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed = true,
                        const CCoinControl* coinControl = nullptr, bool fIncludeZeroValue = false,
                        AvailableCoinsType nCoinType = ALL_COINS, bool fUseSwiftLock = false) const;
    // Picks coins of vCoins worth at least nTargetValue with nConfMine confirmations for the
    // wallet's own transactions and nConfTheirs for others': an exact coin, all smaller ones when
    // they sum to it, else the better of the smallest larger coin and a randomized subset;
    // non-denominated coins are tried before denominations. Clears setCoinsRet and nValueRet
    // first; false when the coins do not reach the target. Callers hold cs_main and cs_wallet.
    bool SelectCoinsMinConf(CAmount nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                            CoinSelection& setCoinsRet, CAmount& nValueRet, bool fUseSwiftLock = false) const;
    // Coin control's coins, the denomination walk, or SelectCoinsMinConf at three confirmation
    // levels in turn. nValueRet is added to (callers pass 0). Callers hold cs_main and cs_wallet.
    bool SelectCoins(CAmount nTargetValue, CoinSelection& setCoinsRet, CAmount& nValueRet,
                     const CCoinControl* coinControl = nullptr, AvailableCoinsType nCoinType = ALL_COINS,
                     bool fUseSwiftLock = false) const;

    // ---- Fees ----

    // The larger of minTxFee and the relay fee for the size.
    static CAmount GetRequiredFee(unsigned int nTxBytes);
    // payTxFee, else the pool's estimate for the target, else fallbackFee; at least the required
    // fee and at most maxTxFee. Takes the pool's lock.
    static CAmount GetMinimumFee(unsigned int nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool);

    // ---- Creating and committing transactions ----

    // Builds, funds and (with sign) signs a transaction paying vecSend, with change to a key
    // reserved in reservekey (or coin control's destination), repeating until its fee suffices.
    // nChangePosRet gets the change output's index, -1 without one (what the caller passes is not
    // read: the wallet places the change). False with strFailReason (translated) on failure;
    // nothing is stored. Takes cs_main, then cs_wallet.
    bool CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                           CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                           const CCoinControl* coinControl = nullptr, bool sign = true,
                           AvailableCoinsType nCoinType = ALL_COINS, bool fUseSwiftLock = false);
    // Records the transaction (RecordPayment), keeps the change key, syncs, marks what it spends
    // changed and, with broadcasting on, submits it to the pool and relays it under strCommand
    // ("tx" or "sx"). NOT_RECORDED when it could not be committed: nothing of the transaction
    // stays in memory, what reached the disk loads as abandoned, its coins stay spendable, the
    // change key goes back to the pool and nothing is sent. Once committed, a failure of the
    // writes and syncs that follow stops the node but changes neither the result nor the answer
    // of the call, which no failure of its other data before the commit decides either
    // (CDBAfterCommitScope). REFUSED when the pool refuses it: it stays recorded, unrelayed, and
    // is held as abandoned (AbandonTransaction, synced), so that its coins pay again and no start
    // sends it; a failure of that write or sync counts for the thread's CDBWriteFailureWatch.
    // Takes cs_main, then cs_wallet.
    [[nodiscard]] CommitResult CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman,
                                                 const std::string& strCommand = "tx");
    // Adds inputs and change to tx without signing, keeping its inputs and their scripts; the
    // change key goes back to the pool. False with strFailReason on failure, tx unchanged.
    bool FundTransaction(CMutableTransaction& tx, CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                         bool includeWatching);
    // A signed transaction burning amount in an OP_RETURN output that carries hash: a governance
    // object's collateral. Its change key stays reserved in reservekey, as for CreateTransaction:
    // the caller commits with that reservation, which then keeps the key. False (logged) on
    // failure.
    bool GetBudgetSystemCollateralTX(CWalletTx& tx, CReserveKey& reservekey, const uint256& hash, CAmount amount,
                                     bool fUseSwiftLock);
    bool GetBudgetSystemCollateralTX(CTransaction& tx, CReserveKey& reservekey, const uint256& hash, CAmount amount,
                                     bool fUseSwiftLock);

    // ---- Rebroadcast, resubmission and rescan ----

    // Relays every wallet transaction received at or before nTime, oldest first; the txids
    // relayed. Takes cs_wallet.
    std::vector<uint256> ResendTransactionsBefore(int64_t nTime, CConnman* connman);
    // Puts the unconfirmed, unabandoned transactions back into the pool, in history order; with
    // broadcasting off does nothing. Takes cs_main, then cs_wallet, then the pool's lock.
    void ReacceptWalletTransactions();
    // From now on every new tip outside initial block download puts back into the pool the
    // unconfirmed, unabandoned transactions that are not in it (see UpdatedBlockTip).
    void ResubmitOnNewTips() { fResubmitOnNewTips = true; }
    // Adds or updates (fUpdate) the records of the active chain's blocks from pindexStart on
    // that involve the wallet, skipping blocks older than the first key by more than two hours;
    // the count of records added or updated. A block that cannot be read is logged with its
    // height and its entry given in *ppindexUnreadRet (the first such block; null when every
    // block was read): until a later scan reads it, SetBestChain stores no new best block, so
    // the next start scans it again. Takes cs_main, then cs_wallet, for the whole scan.
    int ScanForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate = false,
                                  const CBlockIndex** ppindexUnreadRet = nullptr);

    // ---- Keys: every change also goes to the wallet file when the wallet has one ----

    // Adds the key (encrypted when the store is) and drops its watch-only scripts. Callers hold
    // cs_wallet.
    [[nodiscard]] bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    [[nodiscard]] bool AddCryptedKey(const CPubKey& vchPubKey,
                                     const std::vector<unsigned char>& vchCryptedSecret) override;
    // An HD key is derived again; throws std::runtime_error "GetKey: GetHDChain failed",
    // ": DecryptHDChainSeed failed" (a locked wallet) or ": Wrong HD chain!". Takes cs_wallet.
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;
    // HD keys count as held. Takes cs_wallet.
    bool HaveKey(const CKeyID& address) const override;
    [[nodiscard]] bool AddCScript(const CScript& redeemScript) override;
    [[nodiscard]] bool AddWatchOnly(const CScript& dest) override;
    // Callers hold cs_wallet.
    [[nodiscard]] bool RemoveWatchOnly(const CScript& dest) override;

    // Loading from the file: nothing is written. Callers hold cs_wallet.
    bool LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    bool LoadWatchOnly(const CScript& dest);
    // A script longer than 520 bytes is logged and left out; true.
    bool LoadCScript(const CScript& redeemScript);
    bool LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta);
    bool LoadHDPubKey(const CHDPubKey& hdPubKey);
    // An entry with an invalid key is logged and left out of both pools; its index is never
    // reused.
    bool LoadKeyPool(int64_t nIndex, const CKeyPool& keypool);
    // After the load: the pool indexes whose entry names a key the wallet does not hold (a salvage
    // may have lost it) are logged and left out of both pools, so that none is handed out or makes
    // a key export fail; their records and indexes stay taken. Callers hold cs_wallet.
    void LeaveOutPoolKeysNotHeld(const std::map<int64_t, CKeyID>& mapPoolKeys);

    // ---- HD chain; failures throw std::runtime_error "<function>: <what> failed" ----

    // A new chain from "-hdseed" (hex), else from "-mnemonic" and "-mnemonicpassphrase" (a new
    // mnemonic when empty); the three options are then wiped from the option store.
    void GenerateNewHDChain();
    // Under cs_wallet; false when the store refuses the chain. Unless memonly, writes it.
    [[nodiscard]] bool SetHDChain(const CHDChain& chain, bool memonly);
    [[nodiscard]] bool SetCryptedHDChain(const CHDChain& chain, bool memonly);
    // The chain with its secrets in clear; false when none, locked, or its id is not its seed's
    // hash. Takes cs_wallet.
    bool GetDecryptedHDChain(CHDChain& hdChainRet) const;
    // Derives the account's next unused child on the chosen branch and moves its counter past it.
    // Callers hold cs_wallet.
    void DeriveNewChildKey(const CKeyMetadata& metadata, CKey& secretRet, uint32_t nAccountIndex, bool fInternal);
    [[nodiscard]] bool StoreHDPubKey(const CExtPubKey& extPubKey, bool fInternal);
    // A new HD child, or a new random key; throws "GenerateNewKey: AddKey failed". Callers hold
    // cs_wallet.
    CPubKey GenerateNewKey(uint32_t nAccountIndex, bool fInternal);

    // ---- Key pool ----

    // Fills the pools to kpSize ("-keypool" when 0; at least 1 and at most MAX_KEYPOOL_SIZE each;
    // the internal pool only on an HD wallet); false on a locked encrypted wallet, and when a
    // shutdown request ends it early (the keys written so far stay, each with its pool record).
    // Throws "TopUpKeyPool(): writing generated key failed", or "TopUpKeyPool(): syncing generated
    // keys failed" when the new keys could not be put on the disk (unless an enclosing CDBSyncBatch
    // does that). Takes cs_wallet.
    bool TopUpKeyPool(unsigned int kpSize = 0);
    // A pool key, used for good, or a new key when the pool is empty; false when a locked wallet
    // has neither, or when the key's records could not be put on the disk (unless an enclosing
    // CDBSyncBatch does that). Takes cs_wallet.
    [[nodiscard]] bool GetKeyFromPool(CPubKey& key, bool fInternal);
    // The later of the two pools' oldest key times; now when both are empty. Takes cs_wallet.
    int64_t GetOldestKeyPoolTime();
    size_t KeypoolCountExternalKeys() const { return setExternalKeyPool.size(); }
    size_t KeypoolCountInternalKeys() const { return setInternalKeyPool.size(); }
    // The ids of every pooled key the wallet holds (one it does not hold is logged and left out);
    // throws when a record cannot be read. Takes cs_main, then cs_wallet, then opens its handle.
    void GetAllReserveKeys(std::set<CKeyID>& setAddress) const;

    // ---- Address book and accounts ----

    // Sets the destination's label, and its purpose unless strPurpose is empty, then notifies
    // (CT_UPDATED for a destination already in the book, else CT_NEW) and writes "purpose" (when
    // given) and "name". False without a file or when a write fails (memory and notification stay).
    // Takes cs_wallet, and releases it before notifying.
    [[nodiscard]] bool SetAddressBookEntry(const CTxDestination& address, const std::string& strLabel,
                                           const std::string& strPurpose);
    // Removes the entry with its destination data, notifies CT_DELETED and erases its records.
    // False without a file or when erasing one of its records fails. Takes cs_wallet.
    [[nodiscard]] bool DeleteAddressBookEntry(const CTxDestination& address);
    // Sets the data value of key (replacing one already there) and writes it. False for
    // CNoDestination or a failed write; true without a file. Callers hold cs_wallet.
    [[nodiscard]] bool AddDestData(const CTxDestination& dest, const std::string& key, const std::string& value);
    // Removes the data key (creating an empty entry for an unknown destination) and erases its
    // record. False when the key was not there or erasing failed; true without a file. Callers hold
    // cs_wallet.
    [[nodiscard]] bool EraseDestData(const CTxDestination& dest, const std::string& key);
    // From the file: adds the data unless the key is there already; nothing written; true.
    // Callers hold cs_wallet.
    bool LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value);
    // Whether the destination has the data key; the value copied to *value when given. Creates no
    // entry. Callers hold cs_wallet.
    bool GetDestData(const CTxDestination& dest, const std::string& key, std::string* value) const;
    // Every destination whose label equals strAccount byte for byte. Takes cs_wallet.
    std::set<CTxDestination> GetAccountAddresses(const std::string& strAccount) const;
    // Writes the entry (its order position already set) under the next entry number, then files a
    // copy in listAccountingEntries and mapOrderedItems. False, nothing changed, when the write
    // fails. Callers hold cs_wallet.
    [[nodiscard]] bool AddAccountingEntry(const CAccountingEntry& acentry, CWalletDB& walletdb);

    // Writes the default key first; false, nothing changed, when that fails.
    [[nodiscard]] bool SetDefaultKey(const CPubKey& vchPubKey);
    // A creation time for every key: the recorded one, else two hours before the first active
    // block that pays it (at most 144 blocks below the tip). Callers hold cs_main and cs_wallet.
    void GetKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const;

    // ---- The passphrase ----

    // Encrypts a plain wallet under a new random master key, itself encrypted under the passphrase
    // with rounds calibrated to about 100 ms, in one file transaction ("mkey", "ckey", "chdchain"
    // in place of "key" and "hdchain", and the "cryptpending" record); then renews the key pool
    // (tops it up on an HD wallet), finishes the encryption (FinishEncryption), stores the
    // passphrase in KeePass with "-keepass" (a failure there is logged) and ends locked. False,
    // the wallet plain, when it is encrypted already, the master key cannot be encrypted, or the
    // transaction cannot be started or its first records written; a failure after that but
    // before the commit stops the node (WalletFatalError) and gives false. Once committed the
    // result is true whatever follows: cleanup says what did not complete (a key pool that could
    // not be renewed, a clean-up left to the next start), and the write failures met after the
    // commit do not count for the call (CDBAfterCommitScope). Takes cs_wallet; call without it (the
    // fatal path and the status signal run after it).
    [[nodiscard]] bool EncryptWallet(const SecureString& strWalletPassphrase, EncryptionCleanup& cleanup);
    [[nodiscard]] bool EncryptWallet(const SecureString& strWalletPassphrase);
    // The end of an encryption whose commit is on the disk, also at the start after one that was
    // cut short: the automatic backups that may hold the keys in the clear are overwritten and
    // removed (RemovePlainBackups), the database environment is opened anew with an empty log
    // (RenewDatabaseEnvironment), the file is rewritten without its "cryptpending" record
    // (CDB::Rewrite), the environment is opened anew once more (its cache held the old file's
    // pages) and a fresh automatic backup is made (MakeEncryptedBackup). When the log or the file
    // could not be renewed, the file keeps the record and no backup is made: cleanup.fFileCleaned
    // stays false. Each step is logged. Nothing to do for a wallet without a file. Requires an
    // encrypted wallet and no open file transaction. Takes cs_wallet (the caller may hold it; the
    // renewal and the rewrite wait for idle handles under it), then cs_db.
    void FinishEncryption(EncryptionCleanup& cleanup);
    // Whether the file holds the "cryptpending" record of an encryption not yet finished; false
    // without a file.
    bool IsEncryptionPending() const;
    // Re-encrypts the first master key the old passphrase opens under the new one. With
    // "-keepass", an old passphrase of "keepass" is fetched from KeePass and the new one stored
    // there; a failed store leaves the new passphrase in force and shows a warning. Ends locked
    // when it was locked, else fully unlocked; locked on every failure but a KeePass retrieval
    // (nothing changed) or a failed write of the record (the old record kept, lock state as
    // before). Takes cs_wallet; call without it.
    [[nodiscard]] bool ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                              const SecureString& strNewWalletPassphrase);
    // Unlocks (for mixing only with fForMixingOnly); true at once on a plain or fully unlocked
    // wallet. With "-keepass" the passphrase "keepass" is fetched from KeePass. When automatic
    // backups were stopped by an empty pool (-2), refills the pool and turns them back on. Takes
    // cs_wallet after the KeePass retrieval.
    bool Unlock(const SecureString& strWalletPassphrase, bool fForMixingOnly = false);
    // Erases both key pools and fills them anew; switches automatic mixing off. False when the
    // pool cannot be filled (a locked wallet) or an old pool record could not be erased. Takes
    // cs_wallet.
    [[nodiscard]] bool NewKeyPool();

    // ---- Validation hooks, raised by the event hub on the raisers' threads ----

    // A transaction entered the pool, or came or went with a block. When the wallet takes it in,
    // the records it spends forget their cached amounts and the tally caches are cleared. Takes
    // cs_main, then cs_wallet.
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) override;
    // Stores the locator as the wallet's best block ("bestblock", "bestblock_nomerkle"); a failed
    // write is ignored. Opens the wallet file (a wallet without one stores nothing). Stores nothing
    // while a block a rescan could not read waits to be read again, nor once a write of the
    // wallet's files failed (CDBEnv::WriteFailed). Takes cs_wallet.
    void SetBestChain(const CBlockLocator& loc) override;
    // Once ResubmitOnNewTips was called and outside initial block download: resubmits, in history
    // order, the transactions at depth 0 (so never a conflicted one), neither coinbase nor
    // abandoned, that are not in the pool; nothing with broadcasting off. Results are ignored.
    // Takes cs_main, then cs_wallet, then the pool's lock.
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload) override;
    // The rebroadcast tick: the first only schedules; later ones, at most once per random interval
    // of up to 30 minutes and only after a new block, relay the transactions received at least 5
    // minutes before that block arrived. Nothing with broadcasting off. The caller holds cs_main.
    void ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman) override;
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
    // Drops the two watch-only scripts of a key the wallet now holds.
    void RemoveWatchOnlyScriptsOf(const CPubKey& pubkey);
    // The HD chain with its secrets in clear, or throws "<pszFunction>: GetHDChain failed",
    // ": DecryptHDChainSeed failed" or ": Wrong HD chain!".
    void GetDecryptedChainOrThrow(const char* pszFunction, CHDChain& hdChain) const;
    void AddOutpointSpend(const COutPoint& outpoint, const uint256& wtxid);
    // Copies the metadata of the oldest spender in range to the others that are copies of it.
    void SyncMetaData(std::pair<TxSpends::iterator, TxSpends::iterator> range);

    // The highest key-pool index ever loaded or made: a new key goes above it, so no outstanding
    // reservation's record is overwritten.
    int64_t nHighestKeyPoolIndex = 0;
    // Runs "-walletnotify" commands in order.
    CWalletNotifier walletNotifier{RunShellCommand};

    int nFeatureVersion = FEATURE_BASE;
    int nMaxFeatureVersion = FEATURE_BASE;
    // Rebroadcast schedule, seconds: none before nNextResendTime (0: not scheduled yet).
    int64_t nNextResendTime = 0;
    int64_t nLastResendTime = 0;
    // The first block a rescan could not read and no later scan has read yet (null: none).
    uint256 hashRescanUnreadBlock;
    // The rounds of each output computed so far, in the rounds field of a copy of its transaction.
    mutable std::map<uint256, CMutableTransaction> mapCloakPayRounds;
    bool fBroadcastEnabled = false;
    std::atomic<bool> fResubmitOnNewTips{false};

    // The resubmission of ReacceptWalletTransactions; fOnlyMissing skips the transactions the
    // pool holds already.
    void ResubmitWalletTransactions(bool fOnlyMissing);

    // AddToWallet's two halves, not from the file: inserts or merges the record and writes it when
    // something changed (false when that write failed; the memory change stays), and then tells
    // the listeners and "-walletnotify" of it. fInsertedNew says whether the record is new, also
    // when the write failed. Callers hold cs_wallet.
    [[nodiscard]] bool RecordTransaction(const CWalletTx& wtxIn, CWalletDB* pwalletdb, bool& fInsertedNew);
    // Records a payment so that what its caller is told holds after any restart. A new one is
    // written marked as not yet committed (fCommitPending) and synced, then written again without
    // the mark: the payment is committed once that second write reached the system, and a record
    // of it that still carries the mark loads as abandoned. A payment held before is written when
    // it changed and synced. False, when not committed, also when any write of it failed on this
    // thread. Without a file: in memory only. Callers hold cs_wallet.
    [[nodiscard]] bool RecordPayment(const CWalletTx& wtxNew, CWalletDB* pwalletdb, bool& fInsertedNew);
    void AnnounceTransaction(const uint256& hash, bool fInsertedNew);
    // Takes a record that no listener was told of out of the wallet's memory again: its history
    // item, its spends (the coins it spent are unspent again) and its own outputs. Nothing is
    // written. Callers hold cs_wallet.
    void ForgetTransaction(const uint256& hash);
};

// The node's wallet; null while the node runs without one. Start-up creates it, shutdown
// unregisters every hub listener and then resets it.
extern std::unique_ptr<CWallet> pwalletMain;

#endif // ZORVANE_WALLET_WALLET_H
