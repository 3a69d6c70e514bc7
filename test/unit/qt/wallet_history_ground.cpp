/*
 * Gives history tests a wallet, a synthetic chain, a fixed clock and lock answers they can set,
 * and turns wallet transactions into history records. The constructor installs the clock, the
 * hooks and the chain as process-wide state, and the destructor removes them. A test builds a
 * transaction with the free functions, files it with Add, moves it between states with Place,
 * Abandon or Conflict, and reads the outcome with Rows. Where both locks are needed, cs_main is
 * taken before the wallet's.
 */
#include "wallet_history_ground.h"

#include "chain/masternode_hooks.h"
#include "p2p/swiftlock_hooks.h"
#include "textforms/base58_address.h"
#include "util/time.h"

namespace {

void StartSigningContextOnce()
{
    // The language runs a static initializer once, even with several callers at the same time, so
    // later grounds reuse the context.
    static const bool started = [] {
        ECC_Start();
        static ECCVerifyHandle handle;
        return true;
    }();
    (void)started;
}

// Holds a reference, not a copy, so a test can change the answers after the hooks are installed.
// Each question takes the mutex, because it may come from another thread than the test's. The
// answers must outlive the hooks.
class GroundSwiftLockHooks : public CSwiftLockHooks
{
public:
    explicit GroundSwiftLockHooks(const TestSwiftLockAnswers& answersIn) : answers(answersIn) {}
    bool IsTransactionLocked(const uint256& txHash) const override
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        return answers.locked.count(txHash) != 0;
    }
    int CountCompletedLocks() const override
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        return answers.completedLocks;
    }
    int CountLockSignatures(const uint256& txHash) const override
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        const auto it = answers.signatures.find(txHash);
        // -1 tells a transaction without an entry from one entered with 0 signatures.
        return it == answers.signatures.end() ? -1 : it->second;
    }
    bool IsLockCandidateTimedOut(const uint256& txHash) const override
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        return answers.timedOut.count(txHash) != 0;
    }

private:
    const TestSwiftLockAnswers& answers;
};

// Reads the same answers object as the other hooks, so one structure steers both layers.
class GroundMasternodeHooks : public CMasternodeLayerHooks
{
public:
    explicit GroundMasternodeHooks(const TestSwiftLockAnswers& answersIn) : answers(answersIn) {}
    bool HasTxLockRequest(const uint256& txHash) const override
    {
        std::lock_guard<std::mutex> lock(answers.mutex);
        return answers.requests.count(txHash) != 0;
    }

private:
    const TestSwiftLockAnswers& answers;
};

} // namespace

WalletHistoryGround::WalletHistoryGround(int height)
{
    StartSigningContextOnce();
    SetMockTime(NOW);
    SetSwiftLockHooks(std::make_shared<GroundSwiftLockHooks>(swiftLock));
    SetMasternodeLayerHooks(std::make_shared<GroundMasternodeHooks>(swiftLock));
    LOCK(cs_main);
    chain = fixture.Activate(height);
}

WalletHistoryGround::~WalletHistoryGround()
{
    // The hooks refer to the member swiftLock, so they are taken out before the members are
    // destroyed.
    SetMasternodeLayerHooks(nullptr);
    SetSwiftLockHooks(nullptr);
    // Zero ends the mocking and brings back the real clock.
    SetMockTime(0);
    LOCK(cs_main);
    // The blocks belong to the fixture; the global chain must not keep pointers to them.
    chainActive.SetTip(nullptr);
}

CKey WalletHistoryGround::OwnKey()
{
    CKey key = ForeignKey();
    LOCK(wallet.cs_wallet);
    wallet.AddKey(key);
    return key;
}

CKey WalletHistoryGround::ForeignKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

std::string WalletHistoryGround::Address(const CKey& key)
{
    return CFerroxAddress(CTxDestination(key.GetPubKey().GetID())).ToString();
}

void WalletHistoryGround::Label(const CKey& key, const std::string& label)
{
    LOCK(wallet.cs_wallet);
    // Creates the address book entry if there is none, and otherwise replaces its label.
    wallet.mapAddressBook[key.GetPubKey().GetID()].strLabel = label;
}

// A negative height leaves the transaction without a block, that is unconfirmed. The result refers
// to the wallet's own entry, so Place, Abandon and Conflict can change it later.
CWalletTx& WalletHistoryGround::Add(const CTransaction& tx, int height, uint32_t nReceived)
{
    CWalletTx wtx(&wallet, tx);
    if (height >= 0) {
        wtx.hashInBlock = chain.at(height)->GetBlockHash();
        wtx.nPosInBlock = 1;
    }
    wtx.nReceivedTime = nReceived;
    LOCK2(cs_main, wallet.cs_wallet);
    static_cast<void>(wallet.AddToWallet(wtx, true, nullptr)); // from the file: always filed
    return wallet.mapWallet.at(tx.GetHash());
}

// The funding transaction always sits in block 1 and has a single output, hence index 0. The same
// script, value and n give the same hash again, so separate coins need different n.
COutPoint WalletHistoryGround::Fund(const CScript& script, CAmount value, uint32_t n)
{
    const CTransaction tx = SpendTx({ForeignOutPoint(n)}, {CTxOut(value, script)});
    Add(tx, 1);
    return COutPoint(tx.GetHash(), 0);
}

void WalletHistoryGround::Place(CWalletTx& wtx, int height)
{
    LOCK(wallet.cs_wallet);
    wtx.hashInBlock = chain.at(height)->GetBlockHash();
    wtx.nPosInBlock = 1;
}

void WalletHistoryGround::Abandon(CWalletTx& wtx)
{
    LOCK(wallet.cs_wallet);
    // The state lies in the pair of block hash and position: a block with position 1 is confirmed,
    // this special hash with -1 is abandoned.
    wtx.hashInBlock = ABANDON_HASH;
    wtx.nPosInBlock = -1;
}

void WalletHistoryGround::Conflict(CWalletTx& wtx, int height)
{
    LOCK(wallet.cs_wallet);
    wtx.hashInBlock = chain.at(height)->GetBlockHash();
    // A real block hash with position -1 means that the transaction conflicts with that block, not
    // that it is in it.
    wtx.nPosInBlock = -1;
}

void WalletHistoryGround::SetRequests(const uint256& hash, int count)
{
    LOCK(wallet.cs_wallet);
    wallet.mapRequestCounts[hash] = count;
}

void WalletHistoryGround::Extend(int blocks)
{
    LOCK(cs_main);
    // Builds on the last block of chain, not on the active tip. If chain ends at height 20 and
    // SetHeight(10) was called, Extend(2) leads to height 22.
    for (int i = 0; i < blocks; ++i) chain.push_back(fixture.tree.Add(chain.back()));
    chainActive.SetTip(chain.back());
}

void WalletHistoryGround::SetHeight(int height)
{
    LOCK(cs_main);
    // Moves the tip alone and keeps the blocks above it in chain, so a later call can go up again.
    chainActive.SetTip(chain.at(height));
}

int WalletHistoryGround::Height() const
{
    LOCK(cs_main);
    return chainActive.Height();
}

std::vector<TransactionRecord> WalletHistoryGround::Rows(const CWalletTx& wtx)
{
    LOCK2(cs_main, wallet.cs_wallet);
    std::vector<TransactionRecord> rows;
    // One transaction can give several records. Each is copied and gets its status for the current
    // tip and answers, so rows must be fetched again after a change.
    for (TransactionRecord rec : TransactionRecord::decomposeTransaction(&wallet, wtx)) {
        rec.updateStatus(wtx);
        rows.push_back(rec);
    }
    return rows;
}

CTransaction SpendTx(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs, uint32_t nLockTime,
                     bool fNonFinal)
{
    CMutableTransaction tx;
    for (const COutPoint& prevout : prevouts) {
        tx.vin.emplace_back(prevout);
        // A lock time has no effect while all inputs carry the highest sequence number; 0 makes it
        // count.
        if (fNonFinal) tx.vin.back().nSequence = 0;
    }
    tx.vout = outputs;
    tx.nLockTime = nLockTime;
    return CTransaction(tx);
}

CTransaction CoinbaseTx(const std::vector<CTxOut>& outputs)
{
    CMutableTransaction tx;
    // The null outpoint marks a coinbase. The two opcodes give a script of two bytes, the least a
    // coinbase may have.
    tx.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    tx.vout = outputs;
    return CTransaction(tx);
}

COutPoint ForeignOutPoint(uint32_t n)
{
    uint256 hash;
    hash.begin()[0] = 0x5a;
    // Writes n with its low byte first on every machine: n = 258 gives 5a 02 01 00 00.
    for (int i = 0; i < 4; i++) hash.begin()[1 + i] = static_cast<unsigned char>(n >> (8 * i));
    return COutPoint(hash, 0);
}
