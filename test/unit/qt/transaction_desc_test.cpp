// The HTML report of a wallet transaction: whole reports of the usual kinds, the status line in
// every state, the broadcast counts, coinbase maturity, payments to oneself, mixed debits, stored
// messages, the debug section, and outside texts that arrive escaped.
#include "qt_test_registry.h"

#include "signed_payment_request.h"
#include "wallet_history_ground.h"

#include "qt/ferrox_units.h"
#include "qt/text_format.h"
#include "qt/transaction_desc.h"
#include "qt/transaction_record.h"

#include "chain/chainstate_globals.h"
#include "primitives/coins.h"
#include "util/log.h"
#include "util/time.h"

#include <QTest>

#include <memory>

namespace {

// Whole reports are compared as HEAD, the fields in order and TAIL, so a changed tag, space or
// field order fails the test.
const QString HEAD = QStringLiteral("<html><font face='verdana, arial, helvetica, sans-serif'>");
const QString TAIL = QStringLiteral("</font></html>");
// The 6 in this text agrees with coinbaseMaturity, where depth 3 leaves 3 more blocks to wait.
const QString MATURITY_NOTE = QStringLiteral(
    "<br>Generated coins must mature 6 blocks before they can be spent. When you generated this block, it was "
    "broadcast to the network to be added to the block chain. If it fails to get into the chain, its state will "
    "change to \"not accepted\" and it won't be spendable. This may occasionally happen if another node generates a "
    "block within a few seconds of yours.<br>");

// Expected amounts are formatted by FerroxUnits itself. The tests therefore fix which amount
// appears and with which sign, not how the digits are laid out. Signed is used for net amounts
// only.
QString A(CAmount amount) { return FerroxUnits::formatHtmlWithUnit(FerroxUnits::QVX, amount); }
QString Signed(CAmount amount) { return FerroxUnits::formatHtmlWithUnit(FerroxUnits::QVX, amount, true); }
QString Field(const QString& label, const QString& value) { return "<b>" + label + ":</b> " + value + "<br>"; }
// The default matches records added without a time of their own.
QString Date(int64_t time = WalletHistoryGround::RECEIVED) { return Field("Date", GUIUtil::dateTimeStrFromTime(time)); }
// The index is the row within the transaction, padded to three digits, so row 0 ends in -000. It
// has to be the same row that Report renders.
QString Identity(const CWalletTx& wtx, int idx = 0)
{
    return Field("Transaction ID", QString::fromStdString(wtx.GetHash().ToString()) + QString::asprintf("-%03d", idx)) +
           "<b>Transaction total size:</b> " + QString::number(wtx.GetTotalSize()) + " bytes<br>";
}

// Splits the transaction into list rows and renders one of them. The row must exist, as at() takes
// no index past the end. The list lives until the function returns, which keeps the record pointer
// valid during toHtml.
QString Report(WalletHistoryGround& g, const CWalletTx& wtx, int row = 0)
{
    QList<TransactionRecord> rows;
    {
        // Both locks are held for the split only and are released at the end of this block, before
        // toHtml runs.
        LOCK2(cs_main, g.wallet.cs_wallet);
        rows = TransactionRecord::decomposeTransaction(&g.wallet, wtx);
    }
    return TransactionDesc::toHtml(&g.wallet, wtx, &rows.at(row), FerroxUnits::QVX);
}

// The text after "Status:" up to the first line break.
QString StatusLine(const QString& html)
{
    const QString start = QStringLiteral("<b>Status:</b> ");
    // The report has to contain a status field, since a failed search is not told apart from a
    // hit.
    const int from = html.indexOf(start) + start.size();
    return html.mid(from, html.indexOf(QStringLiteral("<br>"), from) - from);
}

// The debug flag and the chain-state coins view for one test.
struct DebugGround {
    // Moves the current view out of the global first, so that installing the test's own cache does
    // not destroy it.
    DebugGround() : saved(std::move(pcoinsTip))
    {
        // The cache falls back on base, which has no coins, so a lookup finds just what the test
        // adds.
        pcoinsTip = std::make_unique<CCoinsViewCache>(&base);
        fDebug = true;
    }
    ~DebugGround()
    {
        fDebug = false;
        // The assignment destroys the test's cache while base still exists. The cache points to
        // base, and members are destroyed only after this body has run.
        pcoinsTip = std::move(saved);
    }
    CCoinsView base;
    std::unique_ptr<CCoinsViewCache> saved;
};

} // namespace

class TransactionDescTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPlainReceipt()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        // The address book entry brings in the From and To lines; the key without an entry in
        // storedMessagesFollowTheSize gets neither.
        g.Label(a, "Savings");
        // The tip counts as depth 1, so a block two below it gives 3. The input is foreign, which
        // makes the whole output a gain.
        CWalletTx& wtx = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), g.Height() - 2);
        const QString address = QString::fromStdString(g.Address(a));
        QCOMPARE(Report(g, wtx), HEAD + Field("Status", "3/unconfirmed") + Date() + Field("From", "unknown") +
                                     Field("To", address + " (own address, label: Savings)") + Field("Credit", A(1000)) +
                                     Field("Net amount", Signed(1000)) + Identity(wtx) + TAIL);

        // Without a label, to a watched address, received at time 0.
        const CKey w = g.ForeignKey();
        {
            LOCK(g.wallet.cs_wallet);
            QVERIFY(g.wallet.AddWatchOnly(g.Script(w)));
            // operator[] creates an entry that has a purpose but no name, so the To line appears
            // without a label.
            g.wallet.mapAddressBook[w.GetPubKey().GetID()].strPurpose = "receive";
        }
        CWalletTx& watched = g.Add(SpendTx({ForeignOutPoint(2)}, {CTxOut(2000, g.Script(w))}), g.Height(), 0);
        QCOMPARE(Report(g, watched), HEAD + Field("Status", "1/unconfirmed") + Field("Date", "") +
                                         Field("From", "unknown") +
                                         Field("To", QString::fromStdString(g.Address(w)) + " (watch-only)") +
                                         Field("Credit", A(2000)) + Field("Net amount", Signed(2000)) +
                                         Identity(watched) + TAIL);
    }

    void theStatusLine()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        // Runs on through all receipts, so each one spends its own outpoints and pays its own
        // amount, and no two share a hash.
        uint32_t n = 0;
        auto receipt = [&](int depth, uint32_t nReceived = WalletHistoryGround::RECEIVED, uint32_t nLockTime = 0,
                           int nInputs = 1) -> CWalletTx& {
            std::vector<COutPoint> inputs;
            for (int i = 0; i < nInputs; ++i) inputs.push_back(ForeignOutPoint(++n));
            // Depth 1 is the tip, so depth 5 goes to the block at Height() - 4. Depth 0 passes -1,
            // meaning no block.
            return g.Add(SpendTx(inputs, {CTxOut(1000 + n, g.Script(a))}, nLockTime, nLockTime != 0),
                         depth > 0 ? g.Height() - depth + 1 : -1, nReceived);
        };
        auto statusOf = [&](const CWalletTx& wtx) { return StatusLine(Report(g, wtx)); };

        // Lock times below 500000000 are block heights, and this is the largest of them. The
        // SwiftLock request added next must leave no trace, because an open transaction is
        // reported before any lock state.
        CWalletTx& byHeight = receipt(0, WalletHistoryGround::RECEIVED, 499999999);
        g.swiftLock.requests.insert(byHeight.GetHash());
        QCOMPARE(statusOf(byHeight), QStringLiteral("Open for %1 more block(s)").arg(499999999 - g.Height()));

        CWalletTx& conflicted = receipt(0);
        g.Conflict(conflicted, g.Height());
        // A conflict also hides the pending lock request.
        g.swiftLock.requests.insert(conflicted.GetHash());
        QCOMPARE(statusOf(conflicted), QStringLiteral("conflicted"));

        // The wording changes at six: 5 still reads as unconfirmed, 6 as confirmations.
        QCOMPARE(statusOf(receipt(5)), QStringLiteral("5/unconfirmed"));
        QCOMPARE(statusOf(receipt(6)), QStringLiteral("6 confirmations"));
        QCOMPARE(statusOf(receipt(0)), QStringLiteral("0/unconfirmed, not in memory pool"));

        // With no broadcast counted, a transaction reads as offline once more than 120 seconds
        // have passed since it was received. The two ages lie on either side of that limit.
        for (const int age : {121, 120}) {
            CWalletTx& quiet = receipt(3, WalletHistoryGround::NOW - age);
            g.SetRequests(quiet.GetHash(), 0);
            // The count is set to zero under the block's hash too, so neither hash has a broadcast
            // to show.
            g.SetRequests(quiet.hashInBlock, 0);
            QCOMPARE(statusOf(quiet), QString(age > 120 ? "3/offline" : "3/unconfirmed") +
                                          QStringLiteral(", has not been successfully broadcast yet"));
        }

        CWalletTx& abandoned = receipt(0);
        g.Abandon(abandoned);
        QCOMPARE(statusOf(abandoned), QStringLiteral("0/unconfirmed, not in memory pool, abandoned"));

        // SwiftLock: in progress (the signature total is 10 per input), negative counts as given,
        // verified, failed.
        CWalletTx& locking = receipt(0, WalletHistoryGround::RECEIVED, 0, 4);
        // Four inputs at 10 signatures each give the total of 40 in the texts below.
        const uint256 hash = locking.GetHash();
        g.swiftLock.requests.insert(hash);
        g.swiftLock.signatures[hash] = 3;
        QCOMPARE(statusOf(locking),
                 QStringLiteral("0/unconfirmed, not in memory pool (SwiftLock verification in progress - 3 of 40 signatures)"));
        g.swiftLock.signatures[hash] = -2;
        QCOMPARE(statusOf(locking),
                 QStringLiteral("0/unconfirmed, not in memory pool (SwiftLock verification in progress - -2 of 40 signatures)"));
        // Nothing is removed from here on, so the checks show which state wins: the timeout hides
        // the count still stored, and the lock then hides the timeout.
        g.swiftLock.timedOut.insert(hash);
        QCOMPARE(statusOf(locking), QStringLiteral("0/unconfirmed, not in memory pool (SwiftLock verification failed)"));
        g.swiftLock.locked.insert(hash);
        // The lock counts as 5 confirmations although the transaction is in no block, and the
        // memory pool note disappears.
        QCOMPARE(statusOf(locking), QStringLiteral("5/unconfirmed (verified via SwiftLock)"));

        // Requests: none counted, none, one.
        CWalletTx& asked = receipt(0);
        // A missing count differs from a count of zero: without an entry the line says nothing
        // about broadcasting.
        QCOMPARE(statusOf(asked), QStringLiteral("0/unconfirmed, not in memory pool"));
        g.SetRequests(asked.GetHash(), 0);
        QCOMPARE(statusOf(asked), QStringLiteral("0/unconfirmed, not in memory pool, has not been successfully broadcast yet"));
        g.SetRequests(asked.GetHash(), 1);
        QCOMPARE(statusOf(asked), QStringLiteral("0/unconfirmed, not in memory pool, broadcast through 1 node(s)"));

        // A time lock, while the clock is before it.
        SetMockTime(499999000);
        // 500000000 is the smallest lock time read as a time instead of a height. The clock stands
        // 1000 seconds before it, so the transaction is still open.
        CWalletTx& byTime = receipt(0, 499998990, 500000000);
        g.swiftLock.requests.insert(byTime.GetHash());
        QCOMPARE(statusOf(byTime), QStringLiteral("Open until ") + GUIUtil::dateTimeStrFromTime(500000000));
        // The mock clock is shared by the whole process, so it goes back to the usual time.
        SetMockTime(WalletHistoryGround::NOW);
    }

    void coinbaseMaturity()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), f = g.ForeignKey();
        // Only the first output belongs to the wallet. The credit is therefore 5000, and the 7000
        // appear nowhere in the report.
        const CTransaction tx = CoinbaseTx({CTxOut(5000, g.Script(a)), CTxOut(7000, g.Script(f))});
        CWalletTx& immature = g.Add(tx, g.Height() - 2);
        // While immature, the amount is shown as a credit but adds nothing to the net amount.
        QCOMPARE(Report(g, immature), HEAD + Field("Status", "3/unconfirmed") + Date() + Field("Source", "Generated") +
                                          Field("Credit", A(5000) + " (matures in 3 more block(s))") +
                                          Field("Net amount", Signed(0)) + Identity(immature) + MATURITY_NOTE + TAIL);

        g.SetHeight(g.Height() - 3); // its block left the active chain
        // The amounts were worked out for the old height. They have to be dropped after each
        // height change, or the next report could show the earlier credit.
        immature.ClearCachedAmounts();
        QCOMPARE(Report(g, immature), HEAD + Field("Status", "0/unconfirmed, not in memory pool") + Date() +
                                          Field("Source", "Generated") + Field("Credit", "(not accepted)") +
                                          Field("Net amount", Signed(0)) + Identity(immature) + MATURITY_NOTE + TAIL);

        // From 3 below the starting height the chain grows to 4 above it. The coinbase's block
        // then has depth 7, and its 5000 enter the net amount.
        g.Extend(7);
        immature.ClearCachedAmounts();
        const QString mature = Report(g, immature);
        // The net amount follows the credit directly, which shows that no maturity remark is left
        // between them.
        QVERIFY(mature.contains(Field("Credit", A(5000)) + Field("Net amount", Signed(5000))));
        QVERIFY(mature.contains(Field("Source", "Generated")));
        QVERIFY(mature.endsWith(MATURITY_NOTE + TAIL));
    }

    void aPaymentToOneselfShowsTotalsAndTheFee()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), kept = g.OwnKey(), change = g.OwnKey();
        // The label sets the kept output apart from the change, which has none: the totals count
        // the 60000000 and leave out the 39990000.
        g.Label(kept, "Kept");
        CWalletTx& wtx = g.Add(SpendTx({g.Fund(g.Script(a), 100000000, 1)},
                                       {CTxOut(60000000, g.Script(kept)), CTxOut(39990000, g.Script(change))}),
                               g.Height());
        // The fee is 100000000 - 60000000 - 39990000 = 10000. Nothing else leaves the wallet, so
        // the net amount equals it.
        QCOMPARE(Report(g, wtx), HEAD + Field("Status", "1/unconfirmed") + Date() + Field("Total debit", A(-60000000)) +
                                     Field("Total credit", A(60000000)) + Field("Transaction fee", A(-10000)) +
                                     Field("Net amount", Signed(-10000)) + Identity(wtx) + TAIL);
    }

    void aSendListsEachPayeeAndAMixedDebitOnlyOwnParts()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), change = g.OwnKey(), shop = g.ForeignKey(), other = g.ForeignKey();
        g.Label(shop, "Shop");
        CWalletTx& send = g.Add(SpendTx({g.Fund(g.Script(a), 100000000, 1)},
                                        {CTxOut(30000000, g.Script(shop)), CTxOut(69990000, g.Script(change))}),
                                g.Height());
        // The net amount is the payment plus the fee, 30000000 + 10000. The change of 69990000
        // gets no line.
        QCOMPARE(Report(g, send), HEAD + Field("Status", "1/unconfirmed") + Date() +
                                      Field("To", "Shop " + QString::fromStdString(g.Address(shop))) +
                                      Field("Debit", A(-30000000)) + Field("Transaction fee", A(-10000)) +
                                      Field("Net amount", Signed(-30010000)) + Identity(send) + TAIL);

        // One foreign input is enough to make the debit mixed. The report then keeps to the
        // wallet's own side, 100000000 spent and 30000000 received, and shows neither the payee
        // nor a fee.
        CWalletTx& mixed = g.Add(SpendTx({g.Fund(g.Script(a), 100000000, 2), ForeignOutPoint(3)},
                                         {CTxOut(30000000, g.Script(change)), CTxOut(90000000, g.Script(other))}),
                                 g.Height());
        QCOMPARE(Report(g, mixed), HEAD + Field("Status", "1/unconfirmed") + Date() + Field("Debit", A(-100000000)) +
                                       Field("Credit", A(30000000)) + Field("Net amount", Signed(-70000000)) +
                                       Identity(mixed) + TAIL);
    }

    void storedMessagesFollowTheSize()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        CWalletTx& wtx = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), g.Height());
        // Stored message and comment are printed before the transaction ID, messages from the
        // order form after it. The line break in the text becomes an HTML break plus the newline.
        wtx.mapTxValues["message"] = "two\nlines";
        wtx.mapTxValues["comment"] = "noted";
        wtx.mapTxValues["from"] = ""; // empty counts as absent
        // Messages keep the order of the form. The entry between them does not parse as a payment
        // request and is passed over without a Merchant line.
        wtx.vOrderFormEntries = {{"Message", "first"}, {"PaymentRequest", "not a request"}, {"Message", "second"}};
        const QString html = Report(g, wtx);
        QCOMPARE(html, HEAD + Field("Status", "1/unconfirmed") + Date() + Field("Credit", A(1000)) +
                           Field("Net amount", Signed(1000)) + "<br><b>Message:</b><br>two<br>\nlines<br>" +
                           "<br><b>Comment:</b><br>noted<br>" + Identity(wtx) + "<br><b>Message:</b><br>first<br>" +
                           "<br><b>Message:</b><br>second<br>" + TAIL);
    }

    void theDebugSectionListsTheSpentCoins()
    {
        WalletHistoryGround g;
        // Declared after g and so destroyed before it: the former coins view is back in place
        // while g still exists.
        DebugGround debug;
        const CKey a = g.OwnKey(), f = g.ForeignKey();
        g.Label(a, "Mine");
        const COutPoint funding = g.Fund(g.Script(a), 100000000, 1);
        pcoinsTip->AddCoin(funding, Coin(CTxOut(100000000, g.Script(a)), 1, false), false);
        CWalletTx& wtx = g.Add(SpendTx({funding, ForeignOutPoint(2), ForeignOutPoint(3)},
                                       {CTxOut(30000000, g.Script(a)), CTxOut(90000000, g.Script(f))}),
                               g.Height());
        // The third input gets no coin. It is skipped in the list, which has two items for three
        // inputs.
        pcoinsTip->AddCoin(ForeignOutPoint(2), Coin(CTxOut(20000000, g.Script(f)), 1, false), false);
        const QString address = QString::fromStdString(g.Address(a));
        // Debit and credit count the wallet's own parts only. An input line starts with the label
        // when the address has one, as Mine does; the foreign address stands alone.
        const QString expectedDebug =
            "<hr><br>Debug information<br><br>" + Field("Debit", A(-100000000)) + Field("Credit", A(30000000)) +
            "<br><b>Transaction:</b><br>" + GUIUtil::HtmlEscapeStd(wtx.ToString(), true) + "<br><b>Inputs:</b><ul>" +
            "<li>Mine " + address + " Amount=" + A(100000000) + " IsMine=true IsWatchOnly=false</li>" + "<li>" +
            QString::fromStdString(g.Address(f)) + " Amount=" + A(20000000) + " IsMine=false IsWatchOnly=false</li>" +
            "</ul>";
        const QString html = Report(g, wtx);
        QVERIFY(html.endsWith(Identity(wtx) + expectedDebug + TAIL));
    }

    void outsideTextsArriveEscaped()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey(), shop = g.ForeignKey();
        // Holds the four characters that need escaping and no space, because a space would turn
        // into a non-breaking one and change the expected text.
        const std::string markup = "<b>&\"";
        const QString escaped = QStringLiteral("&lt;b&gt;&amp;&quot;");
        g.Label(a, markup);
        CWalletTx& receipt = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), g.Height());
        receipt.mapTxValues["message"] = markup;
        const QString html = Report(g, receipt);
        QVERIFY(html.contains(" (own address, label: " + escaped + ")<br>"));
        QVERIFY(html.contains("<br><b>Message:</b><br>" + escaped + "<br>"));
        // The raw text must be absent from the whole report, not just from the two places checked
        // above.
        QVERIFY(!html.contains(QString::fromStdString(markup)));

        // A stored sender takes the place of the word unknown in the From line.
        receipt.mapTxValues["from"] = markup;
        QVERIFY(Report(g, receipt).contains(Field("From", escaped)));

        g.Label(shop, markup);
        CWalletTx& send = g.Add(SpendTx({g.Fund(g.Script(a), 100000000, 2)}, {CTxOut(99990000, g.Script(shop))}),
                                g.Height());
        // The stored value is the bare address. The label in front of it comes from the address
        // book and has to be escaped as well.
        send.mapTxValues["to"] = g.Address(shop);
        send.mapTxValues["comment"] = markup;
        const QString sent = Report(g, send);
        QVERIFY(sent.contains(Field("To", escaped + " " + QString::fromStdString(g.Address(shop)))));
        QVERIFY(sent.contains("<br><b>Comment:</b><br>" + escaped + "<br>"));
        QVERIFY(!sent.contains(QString::fromStdString(markup)));
    }

    void theMerchantOfAVerifiedRequest()
    {
        WalletHistoryGround g;
        const CKey a = g.OwnKey();
        // The name contains a space and markup characters, so the expected Merchant field below
        // shows both kinds of replacement.
        const SignedPaymentRequest request("Corner Shop <b>&\"");
        CWalletTx& wtx = g.Add(SpendTx({ForeignOutPoint(1)}, {CTxOut(1000, g.Script(a))}), g.Height());
        // The request stands first in the form, yet the Merchant line is expected after the
        // message.
        wtx.vOrderFormEntries = {{"PaymentRequest", request.Bytes()}, {"Message", "thanks"}};
        const QString merchant = Field("Merchant", "Corner&nbsp;Shop&nbsp;&lt;b&gt;&amp;&quot;");
        // Without a trusted root the merchant is not named.
        QVERIFY(!Report(g, wtx).contains(QStringLiteral("Merchant")));
        // Installed only after the first check, which needs the root to be absent. It stays for
        // the rest of the test, so the missing merchant at the end is due to the altered bytes
        // alone.
        request.InstallRoot();
        QVERIFY(Report(g, wtx).endsWith(Identity(wtx) + "<br><b>Message:</b><br>thanks<br>" + merchant + TAIL));
        // A request whose bytes were altered after signing names nobody.
        std::string altered = request.Bytes();
        // Flipping one bit changes the content but keeps the length.
        altered[altered.size() - 1] ^= 1;
        wtx.vOrderFormEntries = {{"PaymentRequest", altered}};
        QVERIFY(!Report(g, wtx).contains(QStringLiteral("Merchant")));
    }
};

// Registers the class under its name, which the test program takes as its first argument.
ZORVANE_QT_TEST(TransactionDescTests);

#include "transaction_desc_test.moc"
