// The ground of the history tests: a wallet without a file over a synthetic active chain, a
// mock clock, and SwiftLock and masternode-layer answers the test sets. Transactions are filed as
// the loader files them (nothing written or notified), each placed in a block of the chain, in no
// block, abandoned or conflicted. The destructor puts the chain, the clock and the hooks back.
#ifndef ZORVANE_TEST_QT_WALLET_HISTORY_GROUND_H
#define ZORVANE_TEST_QT_WALLET_HISTORY_GROUND_H

#include "chain/chain_globals_test_util.h"

#include "key/key.h"
#include "primitives/transaction.h"
#include "qt/transaction_record.h"
#include "script/standard.h"
#include "wallet/wallet.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What SwiftLock tells the wallet: locked transactions, completed locks, signature counts and
// timed-out candidates. Any thread.
class TestSwiftLockAnswers
{
public:
    std::set<uint256> locked;
    std::set<uint256> timedOut;
    std::set<uint256> requests; // accepted lock requests (asked through the masternode layer)
    std::map<uint256, int> signatures;
    int completedLocks = 0;
    mutable std::mutex mutex;
};

class WalletHistoryGround
{
public:
    // The received times of the ground's transactions; the clock stands a minute later.
    static constexpr uint32_t RECEIVED = 1500000000;
    static constexpr int64_t NOW = RECEIVED + 60;

    // A chain of that height made active (starting the signing context once per process).
    explicit WalletHistoryGround(int height = 20);
    ~WalletHistoryGround();
    WalletHistoryGround(const WalletHistoryGround&) = delete;
    WalletHistoryGround& operator=(const WalletHistoryGround&) = delete;

    // A fresh key held by the wallet, and its payment script and address.
    CKey OwnKey();
    static CScript Script(const CKey& key) { return GetScriptForDestination(key.GetPubKey().GetID()); }
    static std::string Address(const CKey& key);
    static CKey ForeignKey();
    void Label(const CKey& key, const std::string& label);

    // Files tx as in the block at that height (-1: in no block), received at nReceived.
    CWalletTx& Add(const CTransaction& tx, int height = -1, uint32_t nReceived = RECEIVED);
    // A confirmed payment of value to script from an outside coin (n tells them apart); its output 0.
    COutPoint Fund(const CScript& script, CAmount value, uint32_t n);
    // Places the record in the block at that height.
    void Place(CWalletTx& wtx, int height);
    // Sets the record's block hash to ABANDON_HASH / its block as conflicting.
    void Abandon(CWalletTx& wtx);
    void Conflict(CWalletTx& wtx, int height);
    // Peer requests seen for the transaction (or block) hash.
    void SetRequests(const uint256& hash, int count);

    // The active chain grows (new tip) or is set back to height.
    void Extend(int blocks);
    void SetHeight(int height);
    int Height() const;

    // Rows of the transaction with their status computed, under both locks.
    std::vector<TransactionRecord> Rows(const CWalletTx& wtx);

    CWallet wallet;
    TestSwiftLockAnswers swiftLock;

private:
    chaintest::ActiveChainFixture fixture;
    std::vector<CBlockIndex*> chain;
};

// Spends the outpoints into the outputs; nLockTime with every input non-final when asked.
CTransaction SpendTx(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs,
                     uint32_t nLockTime = 0, bool fNonFinal = false);
CTransaction CoinbaseTx(const std::vector<CTxOut>& outputs);
// An outside outpoint nobody's wallet holds.
COutPoint ForeignOutPoint(uint32_t n);

#endif // ZORVANE_TEST_QT_WALLET_HISTORY_GROUND_H
