// History rows: how wallet transactions of every kind split into rows, and the status a row gets
// from its transaction's place in the chain, its age, its requests and SwiftLock.
#include "qt_test_registry.h"

#include "wallet_history_ground.h"

#include "qt/transaction_record.h"

#include "util/time.h"

#include <QTest>

#include <functional>
#include <sstream>
#include <vector>

namespace {

constexpr CAmount QVX = 100000000;
// The mixing cases compare outputs with these exact amounts, so rounding them to whole QVX would
// change the type of the expected rows.
constexpr CAmount DENOM_1 = 100001000;  // standard mixing denominations
constexpr CAmount DENOM_01 = 10000100;
// Its place among the outputs decides a type below: last gives CloakPayMakeCollaterals, first
// gives CloakPayCreateDenominations, with the same three amounts.
constexpr CAmount COLLATERAL = 200000; // a collateral-sized output

// The part of a record that differs between cases. Hash and time are checked apart from it,
// because they follow from the transaction and not from how it is split.
struct ExpectedRow {
    TransactionRecord::Type type;
    // Empty where a row stands for the whole transaction, as in a payment to oneself. Where an
    // output has no address, the recorded "from" or "to" text appears here instead.
    std::string address;
    // Zero or negative. The first payee also bears the fee: 100000000 in and 99990000 out leave
    // 10000, so a payment of 30000000 shows -30010000 and the second payee shows a plain
    // -20000000.
    CAmount debit;
    // For a receipt this is the full output, not the net gain: with 1000000 of our own put in and
    // 3000000 received, the row shows 3000000 and not 2000000.
    CAmount credit;
    // Counts rows, not outputs. In the first coinbase the second output is foreign and skipped, so
    // the third output becomes row 1.
    int idx;
    bool watch;
};

// Turns a record into text so that one string comparison covers all these fields and a failure
// prints both sides. The type appears as its number.
std::string Describe(const TransactionRecord& rec)
{
    std::ostringstream text;
    text << "{type " << rec.type << ", \"" << rec.address << "\", debit " << rec.debit << ", credit " << rec.credit
         << ", idx " << rec.idx << ", watch " << rec.involvesWatchAddress << "}";
    return text.str();
}

std::string Describe(const ExpectedRow& row)
{
    // Going through a real record keeps both sides in the same format. The zero hash and time are
    // placeholders that the text leaves out.
    TransactionRecord rec(uint256(), 0, row.type, row.address, row.debit, row.credit);
    rec.idx = row.idx;
    rec.involvesWatchAddress = row.watch;
    return Describe(rec);
}

// One expected status. make runs inside the test loop, not when the table is built, so it sees the
// chain as it is at that moment.
struct StatusCase {
    const char* name;
    std::function<CWalletTx&(WalletHistoryGround&)> make;
    TransactionStatus::Status status;
    // Negative for a conflicted transaction, and raised by a lock.
    qint64 depth;
    // Blocks left for a lock by height, but the lock time itself for a lock by date.
    qint64 open_for;
    int matures_in;
    bool countsForBalance;
};

} // namespace

// Each test sets up its own WalletHistoryGround, so chain heights, request counts and locks set in
// one do not reach another.
class TransactionRecordTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the whole table of transactions first, then splits each one and compares the rows,
    // their order and whether the transaction is shown at all.
    void everyKindOfTransactionSplitsIntoItsRows()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), b = g.OwnKey(), c = g.OwnKey(), f1 = g.ForeignKey(), f2 = g.ForeignKey();
        // The wallet does not hold this key and just watches its script, so receipts to it must
        // come out with the watch flag set.
        const CKey w = g.ForeignKey();
        {
            LOCK(g.wallet.cs_wallet);
            QVERIFY(g.wallet.AddWatchOnly(g.Script(w)));
        }
        const std::string A = g.Address(a), B = g.Address(b), W = g.Address(w), F1 = g.Address(f1), F2 = g.Address(f2);
        // A bare multisig of two own keys belongs to the wallet but has no single address, which
        // brings the recorded sender into the row.
        const CScript bareMultisig = GetScriptForMultisig(1, {a.GetPubKey(), b.GetPubKey()});
        // This script has no address either, so a payment to it is named by the recorded payee.
        const CScript anyoneCanSpend = CScript() << OP_TRUE;
        // Attaches one recorded value and returns the same transaction, so calls can be nested to
        // set two, as the case without outputs does with "NX" and "to".
        auto valued = [](CWalletTx& wtx, const std::string& key, const std::string& value) -> CWalletTx& {
            wtx.mapTxValues[key] = value;
            return wtx;
        };

        struct Case {
            const char* name;
            // Points at the transaction inside the wallet. The table is complete before the loop
            // starts, so entries have to stay where they are while later ones are added.
            CWalletTx* wtx;
            bool shown;
            std::vector<ExpectedRow> rows;
        };
        using T = TransactionRecord;
        // Funding and foreign inputs are numbered 1 to 18 without repeats; a new case should take
        // a fresh number. In the collateral-sized cases 300000000 goes in and 100001000, 10000100
        // and 200000 come back, so the debit is -189798900. In the denominate case two own inputs
        // of 100001000 give a debit of -200002000, and the credit is the same because the watched
        // output counts along with our own, though the row is not flagged as watch-only.
        const std::vector<Case> cases = {
            {"coinbase on the chain",
             &g.Add(CoinbaseTx({CTxOut(3000, g.Script(a)), CTxOut(1000, g.Script(f1)), CTxOut(2000, g.Script(b))}), 18),
             true,
             {{T::Generated, A, 0, 3000, 0, false}, {T::Generated, B, 0, 2000, 1, false}}},
            {"coinbase off the chain", &g.Add(CoinbaseTx({CTxOut(4000, g.Script(a))})), false,
             {{T::Generated, A, 0, 4000, 0, false}}},
            {"two payees and change",
             &g.Add(SpendTx({g.Fund(g.Script(a), QVX, 1)}, {CTxOut(30000000, g.Script(f1)),
                                                            CTxOut(49990000, g.Script(c)),
                                                            CTxOut(20000000, g.Script(f2))})),
             true,
             {{T::SendToAddress, F1, -30010000, 0, 0, false}, {T::SendToAddress, F2, -20000000, 0, 1, false}}},
            {"mixing spend out",
             &valued(g.Add(SpendTx({g.Fund(g.Script(a), QVX, 2)},
                                   {CTxOut(50000000, g.Script(f1)), CTxOut(49990000, g.Script(c))})),
                     "NX", "1"),
             true,
             {{T::CloakPay, F1, -50010000, 0, 0, false}}},
            {"mixing spend to oneself",
             &valued(g.Add(SpendTx({g.Fund(g.Script(a), QVX, 3)},
                                   {CTxOut(60000000, g.Script(b)), CTxOut(39990000, g.Script(c))})),
                     "NX", "1"),
             true,
             {{T::CloakPay, B, -10000, 0, 0, false}}},
            {"mixing spend to oneself without outputs",
             &valued(valued(g.Add(SpendTx({g.Fund(g.Script(a), QVX, 4)}, {})), "NX", "1"), "to", "recorded to"),
             true,
             {{T::CloakPay, "recorded to", -QVX, 0, 0, false}}},
            {"collateral-sized output last",
             &g.Add(SpendTx({g.Fund(g.Script(a), 3 * QVX, 5)},
                            {CTxOut(DENOM_1, g.Script(b)), CTxOut(DENOM_01, g.Script(c)), CTxOut(COLLATERAL, g.Script(b))})),
             true,
             {{T::CloakPayMakeCollaterals, "", -(3 * QVX - DENOM_1 - DENOM_01 - COLLATERAL), 0, 0, false}}},
            {"collateral-sized output first",
             &g.Add(SpendTx({g.Fund(g.Script(a), 3 * QVX, 6)},
                            {CTxOut(COLLATERAL, g.Script(b)), CTxOut(DENOM_1, g.Script(b)), CTxOut(DENOM_01, g.Script(c))})),
             true,
             {{T::CloakPayCreateDenominations, "", -(3 * QVX - DENOM_1 - DENOM_01 - COLLATERAL), 0, 0, false}}},
            {"fee of a collateral payment, a denomination paid",
             &g.Add(SpendTx({g.Fund(g.Script(a), 2 * QVX, 7)}, {CTxOut(DENOM_1, g.Script(b)),
                                                                CTxOut(2 * QVX - DENOM_1 - 100000, g.Script(c))})),
             true,
             {{T::CloakPayCollateralPayment, "", -100000, 0, 0, false}}},
            {"plain payment to oneself",
             &g.Add(SpendTx({g.Fund(g.Script(a), QVX, 8)}, {CTxOut(QVX - 10000, g.Script(b))})), true,
             {{T::SendToSelf, "", -10000, 0, 0, false}}},
            {"denominate with foreign parts",
             &g.Add(SpendTx({g.Fund(g.Script(a), DENOM_1, 9), g.Fund(g.Script(b), DENOM_1, 10), ForeignOutPoint(11)},
                            {CTxOut(DENOM_1, g.Script(c)), CTxOut(DENOM_1, g.Script(w)), CTxOut(DENOM_1, g.Script(f1)),
                             CTxOut(5000, g.Script(f2))})),
             true,
             {{T::CloakPayDenominate, "", -2 * DENOM_1, 2 * DENOM_1, 0, false}}},
            {"mixed spend",
             &g.Add(SpendTx({g.Fund(g.Script(a), 5000000, 12), ForeignOutPoint(13)}, {CTxOut(6000000, g.Script(f1))})),
             true,
             {{T::Other, "", -5000000, 0, 0, false}}},
            {"own inputs, positive net",
             &g.Add(SpendTx({g.Fund(g.Script(a), 1000000, 14), ForeignOutPoint(15)},
                            {CTxOut(3000000, g.Script(b)), CTxOut(500000, g.Script(f1))})),
             true,
             {{T::RecvWithAddress, B, 0, 3000000, 0, false}}},
            {"received from a recorded sender",
             &valued(g.Add(SpendTx({ForeignOutPoint(16)}, {CTxOut(700000, bareMultisig)})), "from", "Alice"), true,
             {{T::RecvFromOther, "Alice", 0, 700000, 0, false}}},
            {"sent to a recorded payee",
             &valued(g.Add(SpendTx({g.Fund(g.Script(a), QVX, 17)},
                                   {CTxOut(50000000, anyoneCanSpend), CTxOut(49990000, g.Script(c))})),
                     "to", "Bob"),
             true,
             {{T::SendToOther, "Bob", -50010000, 0, 0, false}}},
            {"watch-only receipt", &g.Add(SpendTx({ForeignOutPoint(18)}, {CTxOut(800000, g.Script(w))})), true,
             {{T::RecvWithAddress, W, 0, 800000, 0, true}}},
        };

        // Both locks stay held for the loop, because showing depends on the chain and splitting on
        // the wallet. cs_main comes first here as in the other tests; mixing the order could
        // deadlock.
        LOCK2(cs_main, g.wallet.cs_wallet);
        for (const Case& test : cases) {
            QVERIFY2(TransactionRecord::showTransaction(*test.wtx) == test.shown, test.name);
            // The split is checked even when the transaction is not shown: the coinbase off the
            // chain still yields its Generated row.
            const QList<TransactionRecord> rows = TransactionRecord::decomposeTransaction(&g.wallet, *test.wtx);
            std::string actual, expected;
            for (const TransactionRecord& rec : rows) actual += Describe(rec);
            for (const ExpectedRow& row : test.rows) expected += Describe(row);
            // Joining all rows into one string also catches a missing, extra or misplaced row, and
            // the message shows the two lists.
            QVERIFY2(actual == expected, (std::string(test.name) + ": " + actual + " != " + expected).c_str());
            for (const TransactionRecord& rec : rows) {
                // These are missing from the text above. None of the cases passes a time to Add,
                // so each row must carry the default one.
                QVERIFY2(rec.hash == test.wtx->GetHash() && rec.time == WalletHistoryGround::RECEIVED, test.name);
            }
        }
    }

    // The answer is not stored with the transaction: the same coinbase in block 10 is shown while
    // the tip is at or above it and hidden once the tip falls to 9.
    void coinbaseIsShownOnlyOnTheActiveChain()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        CWalletTx& wtx = g.Add(CoinbaseTx({CTxOut(3000, g.Script(a))}), 10);
        LOCK2(cs_main, g.wallet.cs_wallet);
        QVERIFY(TransactionRecord::showTransaction(wtx));
        g.SetHeight(9); // its block disconnected
        QVERIFY(!TransactionRecord::showTransaction(wtx));
    }

    // Runs all status cases on one chain whose tip is at 990, then a time lock under a changed
    // clock. The transactions pile up in the wallet, so each needs a hash of its own.
    void statusFollowsTheChainTheClockAndSwiftLock()
    {
        WalletHistoryGround g(990);
        const CKey a = g.OwnKey();
        uint32_t n = 0;
        // A receipt of ours in the block that gives it depth confirmations (0: in no block).
        auto receipt = [&](WalletHistoryGround& ground, int depth, uint32_t nReceived = WalletHistoryGround::RECEIVED,
                           uint32_t nLockTime = 0) -> CWalletTx& {
            // A new outpoint for every receipt gives every transaction a different hash, without
            // which request counts and locks set for one case would apply to another.
            const CTransaction tx = SpendTx({ForeignOutPoint(++n)}, {CTxOut(1000, ground.Script(a))}, nLockTime,
                                            nLockTime != 0);
            // Depth counts the containing block itself: with the tip at 990, three confirmations
            // mean block 988. Depth 0 passes -1 for no block.
            return ground.Add(tx, depth > 0 ? ground.Height() - depth + 1 : -1, nReceived);
        };
        auto coinbase = [&](WalletHistoryGround& ground, int depth) -> CWalletTx& {
            // A coinbase spends no outpoint that could differ, so the counter goes into the amount
            // to keep the hashes apart.
            return ground.Add(CoinbaseTx({CTxOut(5000 + ++n, ground.Script(a))}),
                              depth > 0 ? ground.Height() - depth + 1 : -1);
        };
        using S = TransactionStatus;
        // The first lock time, 1000, lies 10 blocks above the tip at 990. Three confirmations are
        // still Confirming and six are Confirmed. Coinbases at depth 3 have 3 blocks to go and at
        // depth 6 none, so they mature at depth 6 here.
        const std::vector<StatusCase> cases = {
            {"open for 10 blocks", [&](auto& ground) -> CWalletTx& { return receipt(ground, 0, WalletHistoryGround::RECEIVED, 1000); },
             S::OpenUntilBlock, 0, 10, 0, false},
            {"3 confirmations", [&](auto& ground) -> CWalletTx& { return receipt(ground, 3); }, S::Confirming, 3, 0, 0, true},
            {"6 confirmations", [&](auto& ground) -> CWalletTx& { return receipt(ground, 6); }, S::Confirmed, 6, 0, 0, true},
            {"unconfirmed", [&](auto& ground) -> CWalletTx& { return receipt(ground, 0); }, S::Unconfirmed, 0, 0, 0, false},
            {"abandoned",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = receipt(ground, 0);
                 ground.Abandon(wtx);
                 return wtx;
             },
             S::Abandoned, 0, 0, 0, false},
            {"conflicted",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = receipt(ground, 0);
                 // The conflicting block is 989, which has two confirmations under a tip of 990,
                 // hence the expected depth of -2.
                 ground.Conflict(wtx, ground.Height() - 1);
                 return wtx;
             },
             S::Conflicted, -2, 0, 0, false},
            {"never requested for 121 s",
             [&](auto& ground) -> CWalletTx& {
                 // The limit is strict: 121 seconds without a request makes the row Offline, while
                 // 120 in the next case does not. The depth and the balance flag are unaffected.
                 CWalletTx& wtx = receipt(ground, 3, WalletHistoryGround::NOW - 121);
                 ground.SetRequests(wtx.GetHash(), 0);
                 ground.SetRequests(wtx.hashInBlock, 0); // an untracked block would count as a request
                 return wtx;
             },
             S::Offline, 3, 0, 0, true},
            {"never requested for 120 s",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = receipt(ground, 0, WalletHistoryGround::NOW - 120);
                 ground.SetRequests(wtx.GetHash(), 0);
                 return wtx;
             },
             S::Unconfirmed, 0, 0, 0, false},
            {"immature", [&](auto& ground) -> CWalletTx& { return coinbase(ground, 3); }, S::Immature, 3, 0, 3, false},
            {"immature, its block never requested",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = coinbase(ground, 3);
                 // The coinbase helper takes no receive time, so it is set afterwards to cross the
                 // same 120 second limit.
                 wtx.nReceivedTime = WalletHistoryGround::NOW - 121;
                 ground.SetRequests(wtx.hashInBlock, 0);
                 return wtx;
             },
             S::MaturesWarning, 3, 0, 3, false},
            {"mined, not accepted", [&](auto& ground) -> CWalletTx& { return coinbase(ground, 0); }, S::NotAccepted, 0, 0, 0,
             false},
            {"mined and mature", [&](auto& ground) -> CWalletTx& { return coinbase(ground, 6); }, S::Confirmed, 6, 0, 0, true},
            {"unconfirmed, locked",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = receipt(ground, 0);
                 // The lock adds five to the depth, so 0 becomes 5. That is still Confirming, but
                 // unlike a plain unconfirmed receipt it counts for the balance.
                 ground.swiftLock.locked.insert(wtx.GetHash());
                 return wtx;
             },
             S::Confirming, 5, 0, 0, true},
            {"one confirmation, locked",
             [&](auto& ground) -> CWalletTx& {
                 CWalletTx& wtx = receipt(ground, 1);
                 // One real confirmation plus five from the lock reaches 6, the first depth that
                 // is Confirmed.
                 ground.swiftLock.locked.insert(wtx.GetHash());
                 return wtx;
             },
             S::Confirmed, 6, 0, 0, true},
        };
        for (const StatusCase& test : cases) {
            CWalletTx& wtx = test.make(g);
            const std::vector<TransactionRecord> rows = g.Rows(wtx);
            // Each transaction has one output, and it is ours, so exactly one row must come back
            // before rows[0] is read.
            QVERIFY2(rows.size() == 1, test.name);
            const TransactionStatus& status = rows[0].status;
            // All five fields go into one text, so a failure shows the whole status and not just
            // the first field that differs.
            const std::string got = std::to_string(status.status) + " depth " + std::to_string(status.depth) +
                                    " open " + std::to_string(status.open_for) + " matures " +
                                    std::to_string(status.matures_in) + " counts " +
                                    std::to_string(status.countsForBalance);
            const std::string want = std::to_string(test.status) + " depth " + std::to_string(test.depth) + " open " +
                                     std::to_string(test.open_for) + " matures " + std::to_string(test.matures_in) +
                                     " counts " + std::to_string(test.countsForBalance);
            QVERIFY2(got == want, (std::string(test.name) + ": " + got + " != " + want).c_str());
        }

        // A time lock: open until the lock time while the clock is before it.
        SetMockTime(590000000);
        // Lock times from 500000000 upwards are read as timestamps, so 600000000 is a date,
        // 10000000 seconds after the mocked clock. The receive time is just 10 seconds old.
        CWalletTx& timeLocked = receipt(g, 0, 589999990, 600000000);
        std::vector<TransactionRecord> rows = g.Rows(timeLocked);
        QCOMPARE(int(rows[0].status.status), int(TransactionStatus::OpenUntilDate));
        QCOMPARE(rows[0].status.open_for, qint64(600000000));
        // The mocked clock is global and outlasts this test, so it goes back to the usual time.
        SetMockTime(WalletHistoryGround::NOW);
    }

    // The key is compared as text, so its numbers are padded with zeros to a fixed width;
    // otherwise height 18 would sort after height 100.
    void sortKeyOrdersByHeightThenCoinbaseThenTimeThenRow()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        CWalletTx& unconfirmed = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}));
        CWalletTx& mined = g.Add(CoinbaseTx({CTxOut(5000, g.Script(a))}), 18, 1500000123);
        LOCK2(cs_main, g.wallet.cs_wallet);
        TransactionRecord rec = TransactionRecord::decomposeTransaction(&g.wallet, unconfirmed)[0];
        // Has to be set before updateStatus, which builds the row number into the key.
        rec.idx = 2;
        rec.updateStatus(unconfirmed);
        // Without a block the height part is 2147483647, the largest 32-bit signed number, which
        // puts unconfirmed rows after all mined ones in ascending order.
        QCOMPARE(QString::fromStdString(rec.status.sortKey), QStringLiteral("2147483647-0-1500000000-002"));
        TransactionRecord minedRow = TransactionRecord::decomposeTransaction(&g.wallet, mined)[0];
        minedRow.updateStatus(mined);
        // Mined in block 18, a coinbase, so the second part is 1, followed by the receive time
        // given to Add and row 0.
        QCOMPARE(QString::fromStdString(minedRow.status.sortKey), QStringLiteral("0000000018-1-1500000123-000"));
        QCOMPARE(rec.getTxID(), QString::fromStdString(unconfirmed.GetHash().ToString()) + QStringLiteral("-002"));
        // Three digits are a minimum width, not a limit: 1234 is kept whole.
        QCOMPARE(TransactionRecord::formatSubTxId(uint256(), 1234).right(5), QStringLiteral("-1234"));
    }

    // A record remembers the height and the lock count its status was computed for, and a change
    // in either asks for a new one. Each step first checks that the status is stale, then that
    // updateStatus settles it.
    void statusGoesStaleWithTheHeightAndTheLockCount()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        CWalletTx& wtx = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), 20);
        LOCK2(cs_main, g.wallet.cs_wallet);
        TransactionRecord rec = TransactionRecord::decomposeTransaction(&g.wallet, wtx)[0];
        QVERIFY(rec.statusUpdateNeeded()); // never computed
        rec.updateStatus(wtx);
        QVERIFY(!rec.statusUpdateNeeded());
        g.Extend(1);
        QVERIFY(rec.statusUpdateNeeded());
        rec.updateStatus(wtx);
        // The transaction is in block 20 and one more block now follows it, so the recomputed
        // depth is 2.
        QCOMPARE(rec.status.depth, qint64(2));
        QVERIFY(!rec.statusUpdateNeeded());
        // The height stays the same here, so the lock count alone must make the status stale.
        g.swiftLock.completedLocks = 1;
        QVERIFY(rec.statusUpdateNeeded());
        rec.updateStatus(wtx);
        QVERIFY(!rec.statusUpdateNeeded());
    }
};

ZORVANE_QT_TEST(TransactionRecordTests);

#include "transaction_record_test.moc"
