// The acceptance path of the pool on the fixture chain: one table of transactions offered in turn,
// each accepted or refused with its exact code, reason and score, the pool's consistency check
// after every step, and the coins a refused attempt loaded dropped from the coins cache again.
#include "event_recorder.h"
#include "node_fixture.h"

#include "chain/flush_state.h"
#include "chain/tx_test_util.h"
#include "chain/masternode_hooks.h"
#include "chain/validation_state.h"
#include "script/sighash.h"
#include "util/format.h"
#include "validation/mempool_accept.h"

#include <functional>
#include <memory>
#include <set>

namespace {

// The masternode layer's SwiftLock answers, as a test lays them out.
class SwiftLockHooks : public CMasternodeLayerHooks
{
public:
    // Maps a spent output to the hash of the transaction it is locked to; the table's steps fill
    // it and the two sets below while the test runs.
    std::map<COutPoint, uint256> locked;
    std::set<uint256> lockRequests;
    std::set<uint256> validLockRequests;

    // An outpoint without an entry gives false and leaves hashTxRet as the caller had it.
    bool GetLockedOutPointTxHash(const COutPoint& outpoint, uint256& hashTxRet) const override
    {
        const auto it = locked.find(outpoint);
        if (it == locked.end()) return false;
        hashTxRet = it->second;
        return true;
    }
    bool HasTxLockRequest(const uint256& txHash) const override { return lockRequests.count(txHash) != 0; }
    // Validity is a set of its own: a hash in lockRequests but not in validLockRequests is a lock
    // request that fails its check, which is what the "bad-txlockrequest" step needs.
    bool IsTxLockRequestValid(const CTransaction& tx) const override
    {
        return validLockRequests.count(tx.GetHash()) != 0;
    }
};

// Runs on the fixture's 150 blocks plus one mined block, with lock answers that a step can change
// through the hooks member while the pool is in use.
class MempoolAcceptTest : public nodetest::NodeTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it writes the genesis block that the fixture blocks
        // build on.
        NodeTest::SetUp();
        LoadFixture();
        // A block 151 with one transaction, whose outputs are then unspent coins of the chain.
        txConfirmed = Spend({FixtureCoinbase(140)}, {ToKey(Coin(140) - 10000)});
        // The block's fees are given as 10000, exactly what txConfirmed leaves unspent, so the
        // coinbase claims the subsidy plus that fee and no more.
        const CBlock block = MakeBlock(Tip(), {txConfirmed}, 10000);
        ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
        // The coins cache starts empty: what an attempt loads shows.
        CValidationState state;
        ASSERT_TRUE(FlushStateToDisk(state, FLUSH_STATE_ALWAYS));
        SetMasternodeLayerHooks(hooks);
    }

    void TearDown() override
    {
        // The hooks are a global setting, so they are taken out before the base class tears down
        // the chain state.
        SetMasternodeLayerHooks(nullptr);
        // The step with 4001 signature operations sets this global to 0 and no later step puts it
        // back, so it is restored here for the tests that follow.
        nBytesPerSigOp = 20;
        NodeTest::TearDown();
    }

    static CAmount Coin(int h) { return FixtureCoinbaseValue(h); }

    // The transaction spending fixture coinbase h with a fee, to one output of the fixture key.
    CMutableTransaction Pay(int h, CAmount nFee, uint32_t nSequence = CTxIn::SEQUENCE_FINAL) const
    {
        // The fee is never stated in a transaction; it is what the single output leaves of the
        // coinbase value, so Pay(1, 10000) pays out Coin(1) - 10000.
        return Spend({FixtureCoinbase(h)}, {ToKey(Coin(h) - nFee)}, nSequence);
    }

    // Signed without the fork id in its hash type.
    CMutableTransaction PayWithoutForkId(int h, CAmount nFee) const
    {
        // Built by hand because Spend signs with the fork id. The input and output must be
        // complete before the hash is taken, since the signature commits to them.
        CMutableTransaction tx;
        tx.vin.emplace_back(FixtureCoinbase(h));
        tx.vout.push_back(ToKey(Coin(h) - nFee));
        const uint256 hash = SignatureHash(signer.key.script, CTransaction(tx), 0, SIGHASH_ALL, 0);
        std::vector<unsigned char> vchSig;
        EXPECT_TRUE(signer.key.key.Sign(hash, vchSig));
        // The hash type travels as the last byte behind the signature; plain SIGHASH_ALL there,
        // without the fork id bit, is what the script check is meant to refuse.
        vchSig.push_back(SIGHASH_ALL);
        const std::vector<unsigned char> vchPubKey(signer.key.pubkey.begin(), signer.key.pubkey.end());
        tx.vin[0].scriptSig = CScript() << vchSig << vchPubKey;
        return tx;
    }

    // The test keeps its own handle on the object it installs, so a step can change the answers
    // without installing the hooks again.
    std::shared_ptr<SwiftLockHooks> hooks = std::make_shared<SwiftLockHooks>();
    CMutableTransaction txConfirmed;
};

// What one step offers and expects, with the settings it runs under.
struct Step {
    // A step that is given nothing more expects a refusal with code 0, no reason and score 0,
    // which is how missing inputs are reported. The setters below return the step itself so that
    // they chain inside the table.
    Step(std::string nameIn, const CMutableTransaction& txIn) : name(std::move(nameIn)), tx(txIn) {}

    Step& Accepted()
    {
        fAccepted = true;
        return *this;
    }
    Step& Refused(unsigned int nCodeIn, std::string reasonIn, int nDoSIn = 0)
    {
        nCode = nCodeIn;
        reason = std::move(reasonIn);
        nDoS = nDoSIn;
        return *this;
    }
    Step& Debug(std::string text)
    {
        debug = std::move(text);
        return *this;
    }
    Step& NonStandardAllowed()
    {
        fRequireStandard = false;
        return *this;
    }
    Step& Replacement()
    {
        fReplacement = true;
        return *this;
    }
    Step& LimitFree()
    {
        fLimitFree = true;
        return *this;
    }
    Step& RejectAbsurdFee()
    {
        fRejectAbsurdFee = true;
        return *this;
    }
    Step& DryRun()
    {
        fDryRun = true;
        return *this;
    }
    // Options hold for this step alone: SetOptions parses the whole command line again for each
    // step, so the child and the grandchild must both name their ancestor limit.
    Step& Option(std::string option)
    {
        options.push_back(std::move(option));
        return *this;
    }
    // The function runs just before the transaction is offered. Unlike options, what it changes in
    // the hooks or in globals stays for the later steps.
    Step& Before(std::function<void()> f)
    {
        before = std::move(f);
        return *this;
    }

    std::string name;
    CMutableTransaction tx;
    bool fAccepted = false;
    unsigned int nCode = 0;
    std::string reason;
    int nDoS = 0;
    std::string debug;  // checked when not empty
    bool fRequireStandard = true;
    bool fReplacement = false;
    bool fLimitFree = false;
    bool fRejectAbsurdFee = false;
    bool fDryRun = false;
    std::vector<std::string> options;
    std::function<void()> before;
};

} // namespace

TEST_F(MempoolAcceptTest, EachTransactionIsAcceptedOrRefusedForItsReason)
{
    // Also used as the value of coinbases 2, 4 and 20 below, so the fees worked out from it hold
    // only while those blocks pay the same as block 1.
    const CAmount nCoin = Coin(1);
    const CMutableTransaction tx1 = Pay(1, 10000);
    CMutableTransaction coinbase;
    // The null outpoint is what makes this a coinbase.
    coinbase.vin.emplace_back(COutPoint(), CScript() << 1 << 2);
    coinbase.vout.push_back(ToKey(nCoin));
    CMutableTransaction version3 = Pay(2, 10000);
    version3.nVersion = 3;
    // Signed afresh with version 3, because the signature covers the version and changing it
    // afterwards would break the signature.
    version3 = Spend({FixtureCoinbase(2)}, version3.vout, CTxIn::SEQUENCE_FINAL, 3);
    // The fee is 20000 - 100 = 19900, so the 100 output is the cause of refusal and not a low fee.
    const CMutableTransaction dust = Spend({FixtureCoinbase(2)}, {ToKey(nCoin - 20000), ToKey(100)});
    const CMutableTransaction version2 = Spend({FixtureCoinbase(2)}, {ToKey(nCoin - 10000)}, 0, 2);
    // Lock time 1000 is read as a height, far above the tip at 151, and it counts only because the
    // sequence 0 is not final.
    const CMutableTransaction nonFinal = Spend({FixtureCoinbase(2)}, {ToKey(nCoin - 10000)}, 0, 1, 1000);
    const CMutableTransaction missing = Spend({COutPoint(chaintest::TestHash(7), 0)}, {ToKey(1000)});
    // Spends the same coinbase as tx1 and is offered twice: once with replacement off, and once
    // with it on, where the final sequence of tx1 still forbids replacing it.
    const CMutableTransaction doubleSpend = Pay(1, 50000);
    // Priority grows with the depth of the coin spent. With the tip at 151, coinbase 146 lies 5
    // blocks down and coinbase 10 lies 141 down, so only the second may pass without a fee.
    const CMutableTransaction youngFree = Pay(146, 0);
    const CMutableTransaction oldFree = Pay(10, 0);
    // Almost as old as the coin of oldFree, so priority does not stop it and the free relay budget
    // of 0 decides.
    const CMutableTransaction limitedFree = Pay(11, 0);
    const CMutableTransaction absurd = Pay(3, Coin(3) / 2);
    // The limit depends on the transaction's size, so it is computed here rather than written out;
    // the step expects this number in the debug message.
    const CAmount nAbsurdLimit =
        minRelayTxFee.GetFee(CTransaction(absurd).GetTotalSize()) * ABSURD_FEE_FACTOR;
    // Each OP_CHECKSIG byte in the output counts as one signature operation, so n sets the count
    // exactly. At 20 bytes per operation, 4000 of them would stand for 80000 bytes, far beyond the
    // real size, hence the 4001 step sets nBytesPerSigOp to 0 and the 4000 step relies on it still
    // being 0.
    const auto sigops = [&](int h, int n) {
        const std::vector<unsigned char> checksigs(n, OP_CHECKSIG);
        return Spend({FixtureCoinbase(h)}, {CTxOut(Coin(h) - 100000, CScript(checksigs.begin(), checksigs.end()))});
    };
    // In version 2 a sequence of 10 asks for ten blocks on top of the coin: 145 + 10 = 155, while
    // the next block is 152. Its step allows nonstandard transactions, as version 2 itself would
    // be refused first.
    const CMutableTransaction sequenceLocked = Spend({FixtureCoinbase(145)}, {ToKey(Coin(145) - 10000)}, 10, 2);
    // Spends the output of tx1, which is still in the pool. Counting the transaction itself, child
    // makes a chain of 2 and grandchild one of 3, so a limit of 2 falls between them.
    const CMutableTransaction child = Spend({COutPoint(tx1.GetHash(), 0)}, {ToKey(nCoin - 20000)});
    const CMutableTransaction grandchild = Spend({COutPoint(child.GetHash(), 0)}, {ToKey(nCoin - 30000)});
    const CMutableTransaction payToTrue = Spend({FixtureCoinbase(4)}, {CTxOut(nCoin - 10000, CScript() << OP_TRUE)});
    CMutableTransaction spendTrue;
    // No signature is needed, as the output spent is a bare OP_TRUE; the refusal comes from the
    // kind of output, not from a failing script.
    spendTrue.vin.emplace_back(COutPoint(payToTrue.GetHash(), 0));
    spendTrue.vout.push_back(ToKey(nCoin - 20000));
    const CMutableTransaction noForkId = PayWithoutForkId(5, 10000);
    const CMutableTransaction dryRun = Pay(6, 10000);
    // Replaceable: signals with its sequence, and has a child.
    const CMutableTransaction rbf = Spend({FixtureCoinbase(20)}, {ToKey(nCoin - 20000), ToKey(10000)}, 0xfffffffd);
    // Its fee is (nCoin - 20000) - (nCoin - 30000) = 10000. With the 10000 of rbf itself, a
    // replacement evicts 20000 in fees.
    const CMutableTransaction rbfChild = Spend({COutPoint(rbf.GetHash(), 0)}, {ToKey(nCoin - 30000)});
    // Same input and number of outputs as rbf, so about the same size, and the fee is exactly
    // nFee. 10000 only matches the rate of rbf, 15000 beats that rate but not the 20000 evicted,
    // and 40000 beats both.
    const auto replacement = [&](CAmount nFee) {
        return Spend({FixtureCoinbase(20)}, {ToKey(nCoin - 10000 - nFee), ToKey(10000)});
    };
    // The second input is the output of oldFree, which is accepted earlier and still unconfirmed.
    // The fee is more than a whole coinbase, so it cannot be the cause of refusal.
    const CMutableTransaction addsUnconfirmed =
        Spend({FixtureCoinbase(20), COutPoint(oldFree.GetHash(), 0)}, {ToKey(nCoin - 100000)});
    // Conflicts with rbf over coinbase 20 and at the same time spends the second output of rbf,
    // which would vanish with the replacement.
    const CMutableTransaction spendsReplaced =
        Spend({FixtureCoinbase(20), COutPoint(rbf.GetHash(), 1)}, {ToKey(nCoin - 100000)});
    const CMutableTransaction lockConflict = Pay(30, 10000);
    const CMutableTransaction badLockRequest = Pay(31, 10000);
    // Conflicts with tx1 in the pool. Its step turns replacement on and marks the request valid,
    // so that the conflict itself is what refuses it.
    const CMutableTransaction lockRequestConflict = Pay(1, 60000);
    // Spends the same coin as lockedInPool with a higher fee and must be offered after it; the
    // lock request in the pool stands against replacement.
    const CMutableTransaction conflictWithLockRequest = Pay(21, 70000);
    const CMutableTransaction lockedInPool = Pay(21, 10000);
    const CMutableTransaction trimmed = Pay(40, 10000);
    // Must come after trimmed: trimming the pool is what raises the minimum fee that this fee of
    // 1000 then misses.
    const CMutableTransaction belowMinFee = Pay(41, 1000);

    // The order matters, since all steps share one pool and later ones spend, replace or conflict
    // with what earlier ones left there.
    const std::vector<Step> steps = {
        Step("pays the relay fee", tx1).Accepted(),
        Step("again", tx1).Refused(REJECT_ALREADY_KNOWN, "txn-already-in-mempool"),
        Step("a coinbase", coinbase).Refused(REJECT_INVALID, "coinbase", 100),
        Step("version 3", version3).Refused(REJECT_NONSTANDARD, "version"),
        Step("a dust output", dust).Refused(REJECT_NONSTANDARD, "dust"),
        Step("version 2 before csv", version2).Refused(REJECT_NONSTANDARD, "premature-version2-tx"),
        Step("not final", nonFinal).Refused(REJECT_NONSTANDARD, "non-final"),
        Step("inputs unknown", missing),
        Step("double spend, no replacement", doubleSpend).Refused(REJECT_CONFLICT, "txn-mempool-conflict"),
        Step("outputs already in the chain", txConfirmed).Refused(REJECT_ALREADY_KNOWN, "txn-already-known"),
        Step("free and young", youngFree).Refused(REJECT_INSUFFICIENTFEE, "insufficient priority"),
        Step("free and old", oldFree).Accepted(),
        Step("free beyond the budget", limitedFree)
            .Refused(REJECT_INSUFFICIENTFEE, "rate limited free transaction")
            .LimitFree()
            .Option("-limitfreerelay=0"),
        Step("absurd fee", absurd)
            .Refused(REJECT_HIGHFEE, "absurdly-high-fee")
            .Debug(FormatToString("%d > %d", Coin(3) / 2, nAbsurdLimit))
            .RejectAbsurdFee(),
        Step("4001 signature operations", sigops(7, 4001))
            .Refused(REJECT_NONSTANDARD, "bad-txns-too-many-sigops")
            .Debug("4001")
            .NonStandardAllowed()
            .Before([] { nBytesPerSigOp = 0; }),
        Step("4000 signature operations", sigops(8, 4000)).Accepted().NonStandardAllowed(),
        Step("sequence lock not met", sequenceLocked).Refused(REJECT_NONSTANDARD, "non-BIP68-final").NonStandardAllowed(),
        Step("a child", child).Accepted().Option("-limitancestorcount=2"),
        Step("a grandchild", grandchild)
            .Refused(REJECT_NONSTANDARD, "too-long-mempool-chain")
            .Debug("too many unconfirmed ancestors [limit: 2]")
            .Option("-limitancestorcount=2"),
        Step("pays to a bare true", payToTrue).Accepted().NonStandardAllowed(),
        Step("spends a bare true", spendTrue).Refused(REJECT_NONSTANDARD, "bad-txns-nonstandard-inputs"),
        Step("signed without the fork id", noForkId)
            .Refused(REJECT_INVALID, "mandatory-script-verify-flag-failed (Signature must use SIGHASH_FORKID (QVXO replay protection))", 100),
        Step("a dry run", dryRun).Accepted().DryRun(),
        Step("replaceable", rbf).Accepted().Replacement(),
        Step("its child", rbfChild).Accepted().Replacement(),
        Step("replacement at the same fee rate", replacement(10000))
            .Refused(REJECT_INSUFFICIENTFEE, "insufficient fee")
            .Replacement(),
        Step("replacement paying less than it evicts", replacement(15000))
            .Refused(REJECT_INSUFFICIENTFEE, "insufficient fee")
            .Replacement(),
        Step("replacement adding an unconfirmed input", addsUnconfirmed)
            .Refused(REJECT_NONSTANDARD, "replacement-adds-unconfirmed")
            .Replacement(),
        Step("spends what it replaces", spendsReplaced)
            .Refused(REJECT_INVALID, "bad-txns-spends-conflicting-tx", 10)
            .Replacement(),
        Step("final sequences are not replaceable", doubleSpend)
            .Refused(REJECT_CONFLICT, "txn-mempool-conflict")
            .Replacement(),
        Step("replacement paying enough", replacement(40000)).Accepted().Replacement(),
        Step("an input locked to another transaction", lockConflict)
            .Refused(REJECT_INVALID, "tx-txlock-conflict", 10)
            .Before([&] { hooks->locked[lockConflict.vin[0].prevout] = chaintest::TestHash(9); }),
        Step("an invalid lock request", badLockRequest)
            .Refused(REJECT_INVALID, "bad-txlockrequest", 10)
            .Before([&] { hooks->lockRequests.insert(badLockRequest.GetHash()); }),
        Step("a lock request conflicting with the pool", lockRequestConflict)
            .Refused(REJECT_INVALID, "txlockreq-tx-mempool-conflict")
            .Replacement()
            .Before([&] {
                hooks->lockRequests.insert(lockRequestConflict.GetHash());
                // In both sets, so that the request passes the validity check and gets as far as
                // the conflict with the pool.
                hooks->validLockRequests.insert(lockRequestConflict.GetHash());
            }),
        Step("a lock request in the pool", lockedInPool).Accepted().Before([&] {
            // The entries stay after this step, and the next one needs them to find that the pool
            // transaction it conflicts with is a lock request.
            hooks->lockRequests.insert(lockedInPool.GetHash());
            hooks->validLockRequests.insert(lockedInPool.GetHash());
        }),
        Step("conflicting with a pool lock request", conflictWithLockRequest)
            .Refused(REJECT_INVALID, "tx-txlockreq-mempool-conflict")
            .Replacement(),
        Step("added and trimmed at once", trimmed)
            .Refused(REJECT_INSUFFICIENTFEE, "mempool full")
            .Option("-maxmempool=0"),
        Step("below the raised pool fee", belowMinFee)
            .Refused(REJECT_INSUFFICIENTFEE, "mempool min fee not met")
            .Option("-maxmempool=0"),
    };

    nodetest::EventRecorder events;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both globals are set anew for each step, so no step inherits them from the one before.
        fRequireStandard = step.fRequireStandard;
        fEnableReplacement = step.fReplacement;
        if (step.before) step.before();
        SetOptions(step.options);

        const CTransaction tx(step.tx);
        // Held to the end of the step, so the coins cache and the pool are compared before and
        // after the same attempt.
        LOCK(cs_main);
        std::vector<bool> fCachedBefore;
        // Coins that were cached already may stay cached, so only those absent here are checked
        // for removal after a refusal.
        for (const CTxIn& txin : tx.vin) fCachedBefore.push_back(pcoinsTip->HaveCoinInCache(txin.prevout));
        const size_t nPoolBefore = mempool.Size();
        // Needed for the step that offers tx1 again: it is in the pool afterwards too, but was not
        // added by this attempt.
        const bool fInPoolBefore = mempool.HasTransaction(tx.GetHash());
        // Leaves only the notifications of this attempt to be counted.
        events.Clear();

        CValidationState state;
        bool fMissingInputs = false;
        const bool fAccepted = AcceptToMemoryPool(mempool, state, tx, step.fLimitFree, &fMissingInputs, false,
                                                  step.fRejectAbsurdFee, step.fDryRun);
        EXPECT_EQ(fAccepted, step.fAccepted) << FormatStateMessage(state);
        EXPECT_EQ(state.GetRejectCode(), step.nCode);
        EXPECT_EQ(state.GetRejectReason(), step.reason);
        // Starts at 0, the score expected of accepted steps and of the one with missing inputs.
        int nDoS = 0;
        state.IsInvalid(nDoS);
        EXPECT_EQ(nDoS, step.nDoS);
        if (!step.debug.empty()) {
            EXPECT_EQ(state.GetDebugMessage(), step.debug);
        }
        // This step is recognised by its name, so the text here and below must match the table.
        EXPECT_EQ(fMissingInputs, step.name == "inputs unknown");
        // Refused for missing inputs: no reason, and a valid state.
        if (step.name == "inputs unknown") {
            EXPECT_TRUE(state.IsValid());
        }

        const bool fAdded = !fInPoolBefore && mempool.HasTransaction(tx.GetHash());
        // A dry run reports acceptance but must leave the pool without the transaction, and so
        // without a notification.
        EXPECT_EQ(fAdded, step.fAccepted && !step.fDryRun);
        EXPECT_EQ(events.syncs.size(), fAdded ? 1u : 0u);
        if (!fAdded) {
            // With a pool limit of 0 the trimming may also evict transactions of earlier steps, so
            // the size is not compared there.
            if (step.reason != "mempool full") {
                EXPECT_EQ(mempool.Size(), nPoolBefore);
            }
            // What the attempt loaded into the coins cache is gone again.
            for (size_t i = 0; i < tx.vin.size(); i++) {
                if (!fCachedBefore[i]) {
                    EXPECT_FALSE(pcoinsTip->HaveCoinInCache(tx.vin[i].prevout)) << i;
                }
            }
        }
        // Runs after accepted and refused steps alike, so damage to the pool shows under the name
        // of the step that caused it.
        mempool.CheckConsistency(*pcoinsTip);
    }
    // Drops the pool limit of 0 that the last step left in force.
    SetOptions({});

    // The successful replacement evicted the replaced transaction with its child.
    EXPECT_FALSE(mempool.HasTransaction(rbf.GetHash()));
    EXPECT_FALSE(mempool.HasTransaction(rbfChild.GetHash()));
}
