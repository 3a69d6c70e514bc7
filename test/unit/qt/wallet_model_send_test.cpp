// Sending through the wallet model on a real wallet with two confirmed coins (10 and 5 QVX): the
// preparation's checks in their order, SwiftLock's limits, the fee cap, and what a send writes
// (order form, address book) and announces; no core lock is held while the model talks to the
// GUI.
#include "qt_test_registry.h"

#include "payment_request_maker.h"
#include "wallet/armed_db_syncs.h"
#include "wallet_ground.h"

#include "qt/wallet_model.h"
#include "qt/wallet_model_transaction.h"

#include "chain/chainstate_globals.h"
#include "chain/forwarding_masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "primitives/coins.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_address.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "wallet/coin_control.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// Amounts in the rows are written in whole coins times this, so that a last "+ 1" means one pilt.
constexpr CAmount QVX = PILTS_PER_COIN;

// Sporks as the defaults have them, with SwiftLock's value limit set by the test.
class SwiftLockLimitHooks : public CForwardingMasternodeLayerHooks
{
public:
    // The limit is given in whole coins and not in pilts: with 12, a payment of 13 * QVX is above
    // it.
    SwiftLockLimitHooks(std::shared_ptr<const CMasternodeLayerHooks> next, int64_t nCoinsIn)
        : CForwardingMasternodeLayerHooks(std::move(next)), nCoins(nCoinsIn)
    {
    }
    // Answers for the one spork and passes every other number on, so the rest of the layer behaves
    // as it does without this wrapper.
    int64_t GetSporkValue(int nSporkID) const override
    {
        return nSporkID == SPORK_5_SWIFTLOCK_MAX_VALUE ? nCoins : CForwardingMasternodeLayerHooks::GetSporkValue(nSporkID);
    }

private:
    int64_t nCoins;
};

// Builds a plain payment: label, message and payment request keep their defaults. The amount is
// not checked, since rows need 0 and -1 to get through to the model.
SendCoinsRecipient To(const QString& address, CAmount amount, bool fSubtractFee = false, bool fSwiftLock = false)
{
    SendCoinsRecipient rcp;
    rcp.address = address;
    rcp.amount = amount;
    rcp.fSubtractFeeFromAmount = fSubtractFee;
    rcp.fUseSwiftLock = fSwiftLock;
    return rcp;
}

// Gives the script behind an address, so that a payment request can pay the same destination as a
// plain recipient.
CScript ScriptOfAddress(const QString& address)
{
    return GetScriptForDestination(CFerroxAddress(address.toStdString()).Get());
}

// Whether another thread can take both core locks now.
bool CoreLocksFree(CWallet* wallet)
{
    // Written by the probe thread through a reference, so it may be read only after the join.
    bool fFree = false;
    // The try has to come from a thread of its own: a recursive lock lets its holder in again, so
    // a probe on the calling thread would find the locks free even while that thread held them.
    // TRY_LOCK does not wait, so a held lock gives false instead of a deadlock with the joining
    // thread.
    std::thread probe([&] {
        TRY_LOCK(cs_main, lockMain);
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        fFree = lockMain.OwnsLock() && lockWallet.OwnsLock();
    });
    probe.join();
    return fFree;
}

} // namespace

// QFETCH and QVariant can carry these types only once they are declared to Qt's meta-type system.
Q_DECLARE_METATYPE(SendCoinsRecipient)
Q_DECLARE_METATYPE(QList<SendCoinsRecipient>)
Q_DECLARE_METATYPE(CWallet*)
Q_DECLARE_METATYPE(WalletModel::StatusCode)

class WalletModelSendTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. QSignalSpy looks up a signal's arguments by the type names
    // in its signature, so the types are registered under those names, the alias CAmount included.
    void initTestCase()
    {
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<CWallet*>("CWallet*");
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
    }
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts from an untouched wallet with a balance of 10 + 5 = 15 QVX.
    void init()
    {
        ground = std::make_unique<WalletGround>();
        key = ground->AddKey();
        // The preparation reserves a key for the change, which preparationOutcomes checks, so the
        // pool is filled before anything is sent.
        QVERIFY(ground->Wallet().TopUpKeyPool(5));
        ground->Receive(WalletGround::ScriptOf(key), 10 * QVX);
        ground->Receive(WalletGround::ScriptOf(key), 5 * QVX);
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
        // The receiver runs directly inside the emission, so the probe sees the locks as they are
        // while the model is talking to the GUI.
        connect(model.get(), &WalletModel::message, this,
                [this](const QString& title, const QString& text, unsigned int style) {
                    messages.push_back({title, text, style});
                    // The result is and-ed in, so one message sent under a lock keeps the flag
                    // false whatever later messages find.
                    locksFreeAtMessage = locksFreeAtMessage && CoreLocksFree(&ground->Wallet());
                });
        // The hooks and the fee cap are shared by the whole process; swiftLockValueLimit and
        // feeCap replace them, and cleanup puts these values back.
        savedHooks = GetMasternodeLayerHooks();
        savedMaxTxFee = maxTxFee;
    }
    // Runs after every row, also after one that failed, which is why the shared values are
    // restored here and not at the end of the tests that change them.
    void cleanup()
    {
        SetMasternodeLayerHooks(savedHooks);
        maxTxFee = savedMaxTxFee;
        // The model holds a pointer to the ground's wallet, so it has to go first.
        model.reset();
        ground.reset();
        // The test object lives through all rows, so what one row recorded would otherwise count
        // in the next.
        messages.clear();
        locksFreeAtMessage = true;
    }

    // Each row gives the recipients, the status the preparation must return and how many messages
    // it may send. Rows with more than one fault fix the order of the checks: the status has to be
    // that of the check that comes first.
    void preparationOutcomes_data()
    {
        QTest::addColumn<QList<SendCoinsRecipient>>("recipients");
        QTest::addColumn<WalletModel::StatusCode>("status");
        QTest::addColumn<int>("nMessages");
        // The rows run on another network: "a" and "b" stand for addresses the test makes.
        const QString a = QStringLiteral("a");
        const QString b = QStringLiteral("b");
        const QString bad = QStringLiteral("not an address");
        // Payment requests carry scripts and not address text. A script made from a key hash has
        // no network prefix, so this one can be built here and used unchanged when the row runs.
        uint160 payee;
        *payee.begin() = 7;
        const CScript sa = GetScriptForDestination(CKeyID(payee));
        using R = QList<SendCoinsRecipient>;
        // Nothing to pay is a success, not an error.
        QTest::newRow("no recipient") << R{} << WalletModel::OK << 0;
        QTest::newRow("two payments") << R{To(a, 3 * QVX), To(b, 4 * QVX)} << WalletModel::OK << 0;
        QTest::newRow("invalid address") << R{To(bad, QVX)} << WalletModel::InvalidAddress << 0;
        QTest::newRow("zero amount") << R{To(a, 0)} << WalletModel::InvalidAmount << 0;
        QTest::newRow("negative amount") << R{To(a, -1)} << WalletModel::InvalidAmount << 0;
        // The duplicate stands before the bad address in the list, yet the bad address is
        // reported: each recipient is checked on its own over the whole list before a duplicate
        // counts.
        QTest::newRow("bad address before duplicate")
            << R{To(a, QVX), To(a, QVX), To(bad, QVX)} << WalletModel::InvalidAddress << 0;
        QTest::newRow("bad amount before duplicate")
            << R{To(a, QVX), To(a, QVX), To(b, 0)} << WalletModel::InvalidAmount << 0;
        QTest::newRow("duplicate") << R{To(a, QVX), To(a, QVX)} << WalletModel::DuplicateAddress << 0;
        // The sum of 21 QVX is above the balance of 15, but the duplicate is reported first.
        QTest::newRow("duplicate before balance")
            << R{To(a, 20 * QVX), To(a, QVX)} << WalletModel::DuplicateAddress << 0;
        // The duplicate rule is for plain addresses; two requests may pay the same script.
        QTest::newRow("one address in two requests")
            << R{RequestRecipient({{sa, uint64_t(QVX)}}), RequestRecipient({{sa, uint64_t(QVX)}})} << WalletModel::OK
            << 0;
        // A request is judged by what its outputs add up to, here 0 + 0, just as a plain payment
        // of zero is.
        QTest::newRow("request of zero outputs")
            << R{RequestRecipient({{sa, 0}, {sa, 0}})} << WalletModel::InvalidAmount << 0;
        QTest::newRow("request without outputs") << R{RequestRecipient({})} << WalletModel::InvalidAmount << 0;
        // The first value above MAX_MONEY. It is refused as an amount before it is compared with
        // the balance, or the status would be AmountExceedsBalance.
        QTest::newRow("request beyond any amount")
            << R{RequestRecipient({{sa, uint64_t(MAX_MONEY) + 1}})} << WalletModel::InvalidAmount << 0;
        // One pilt more than the 10 + 5 QVX the wallet holds.
        QTest::newRow("exceeds balance") << R{To(a, 15 * QVX + 1)} << WalletModel::AmountExceedsBalance << 0;
        // Plain payments and requests go into one total: 1 + 15 = 16 QVX against 15.
        QTest::newRow("request exceeds balance")
            << R{To(a, QVX), RequestRecipient({{sa, uint64_t(15 * QVX)}})} << WalletModel::AmountExceedsBalance << 0;
        // The payment alone fits exactly and only the fee is missing, which has a status of its
        // own so that the user can be told the difference.
        QTest::newRow("balance without the fee") << R{To(a, 15 * QVX)} << WalletModel::AmountWithFeeExceedsBalance
                                                 << 0;
        // The same 15 QVX pass once the recipient bears the fee, since nothing is needed beyond
        // the balance.
        QTest::newRow("balance, fee subtracted") << R{To(a, 15 * QVX, true)} << WalletModel::OK << 0;
        // One pilt cannot bear a fee. This refusal comes from the wallet with its own text, so it
        // is the one row in which a message goes out along with the status.
        QTest::newRow("fee subtracted: the wallet's reason")
            << R{To(a, 1, true)} << WalletModel::TransactionCreationFailed << 1;
    }
    // Runs one row: puts real addresses in, prepares, then checks the status, the messages and, on
    // success, what was filled into the transaction.
    void preparationOutcomes()
    {
        QFETCH(QList<SendCoinsRecipient>, recipients);
        QFETCH(WalletModel::StatusCode, status);
        QFETCH(int, nMessages);
        const QString a = WalletGround::NewForeignAddress();
        const QString b = WalletGround::NewForeignAddress();
        // The same letter gets the same address, so a duplicate in the row stays a duplicate.
        // Other texts, and the request rows, are left as they are.
        for (SendCoinsRecipient& rcp : recipients) {
            if (rcp.address == QStringLiteral("a")) rcp.address = a;
            if (rcp.address == QStringLiteral("b")) rcp.address = b;
        }
        WalletModelTransaction transaction(recipients);
        QCOMPARE(model->prepareTransaction(transaction).status, status);
        QCOMPARE(int(messages.size()), nMessages);
        for (const Message& m : messages) {
            QCOMPARE(m.title, QStringLiteral("Send Coins"));
            QCOMPARE(m.style, unsigned(CClientUIInterface::MSG_ERROR));
            QVERIFY(!m.text.isEmpty());
        }
        // Stays true when the row sent no message, so it says something only for rows that expect
        // one.
        QVERIFY(locksFreeAtMessage);
        // The row without recipients also returns OK, but it pays nothing, so fee, size and change
        // key are looked at only when there is a recipient.
        if (status == WalletModel::OK && !recipients.empty()) {
            QVERIFY(transaction.getTransactionFee() > 0);
            QVERIFY(transaction.getTransactionSize() > 10);
            QVERIFY(transaction.getPossibleKeyChange() != nullptr);
        }
    }

    void lockedWalletFailsBeforeAnyRecipientIsLookedAt_data()
    {
        QTest::addColumn<bool>("mixingOnly");
        QTest::newRow("locked") << false;
        QTest::newRow("unlocked for mixing only") << true;
    }
    // The recipient is wrong in both address and amount, so any look at it would give
    // InvalidAddress or InvalidAmount. TransactionCreationFailed shows that the wallet's state was
    // checked before.
    void lockedWalletFailsBeforeAnyRecipientIsLookedAt()
    {
        QFETCH(bool, mixingOnly);
        const SecureString pass("pass");
        // Encrypting leaves the wallet locked, which is all the first row needs.
        QVERIFY(model->setWalletEncrypted(true, pass));
        // The last argument limits the unlock to mixing, which must not be enough to send.
        if (mixingOnly) QVERIFY(model->setWalletLocked(false, pass, true));
        WalletModelTransaction transaction({To(QStringLiteral("not an address"), 0)});
        QCOMPARE(model->prepareTransaction(transaction).status, WalletModel::TransactionCreationFailed);
        QVERIFY(messages.empty());
    }

    // The limit in these rows is 12 coins. An empty text means that a message is expected but its
    // wording is not compared.
    void swiftLockValueLimit_data()
    {
        QTest::addColumn<CAmount>("amount");
        QTest::addColumn<WalletModel::StatusCode>("status");
        QTest::addColumn<QString>("text");
        const QString limitText = QStringLiteral("SwiftLock doesn't support sending values that high yet. "
                                                 "Transactions are currently limited to 12 MERVO.");
        QTest::newRow("above the limit") << 13 * QVX << WalletModel::TransactionCreationFailed << limitText;
        // At the limit the payments pass; the coins the wallet needs for the fee do not.
        QTest::newRow("at the limit, coins above it") << 12 * QVX << WalletModel::TransactionCreationFailed
                                                      << QString();
        // 9 QVX and the fee can be met from the 10 QVX coin alone, so the inputs stay below 12 as
        // well. A payment of 12 needs both coins, which makes 15.
        QTest::newRow("below the limit") << 9 * QVX << WalletModel::OK << QString();
    }
    void swiftLockValueLimit()
    {
        QFETCH(CAmount, amount);
        QFETCH(WalletModel::StatusCode, status);
        QFETCH(QString, text);
        // Wraps the hooks that were in place, so only the limit differs from the defaults; cleanup
        // takes the wrapper off again.
        SetMasternodeLayerHooks(std::make_shared<SwiftLockLimitHooks>(savedHooks, 12));
        WalletModelTransaction transaction({To(WalletGround::NewForeignAddress(), amount, false, true)});
        QCOMPARE(model->prepareTransaction(transaction).status, status);
        if (status == WalletModel::OK) {
            QVERIFY(messages.empty());
            return;
        }
        // Both refused rows must explain themselves once: a second message for the same failure
        // would be an error too.
        QCOMPARE(int(messages.size()), 1);
        QCOMPARE(messages[0].style, unsigned(CClientUIInterface::MSG_ERROR));
        if (!text.isEmpty()) QCOMPARE(messages[0].text, text);
        QVERIFY(locksFreeAtMessage);
    }

    // The warning is for more than 100 inputs, so the test forces 101, the first count that brings
    // it. It only warns: the preparation still returns OK.
    void swiftLockWithManyInputsWarns()
    {
        for (int i = 0; i < 101; ++i) ground->Receive(WalletGround::ScriptOf(key), QVX);
        CCoinControl coinControl;
        for (const auto& item : ground->Wallet().mapWallet) {
            // Selecting by value leaves the 10 and 5 QVX coins of init out, so exactly the 101
            // coins received here are chosen.
            if (item.second.vout[0].nValue == QVX) coinControl.Select(COutPoint(item.first, 0));
        }
        // 100 QVX out of 101 selected leaves one coin for the fee.
        WalletModelTransaction transaction({To(WalletGround::NewForeignAddress(), 100 * QVX, false, true)});
        QCOMPARE(model->prepareTransaction(transaction, &coinControl).status, WalletModel::OK);
        // Checked before the message, since with fewer inputs a missing warning would prove
        // nothing.
        QCOMPARE(transaction.getTransaction()->vin.size(), size_t(101));
        QCOMPARE(int(messages.size()), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Used way too many inputs (>100) for this SwiftLock transaction, "
                                                  "fees could be huge."));
        QCOMPARE(messages[0].style, unsigned(CClientUIInterface::MSG_WARNING));
        QVERIFY(locksFreeAtMessage);
    }

    // The rows stand on both sides of the comparison: a fee equal to the cap passes, one pilt more
    // does not.
    void feeCap_data()
    {
        QTest::addColumn<CAmount>("above");
        QTest::addColumn<WalletModel::StatusCode>("status");
        QTest::newRow("fee at the cap") << CAmount(0) << WalletModel::OK;
        QTest::newRow("one pilt above") << CAmount(1) << WalletModel::AbsurdFee;
    }
    void feeCap()
    {
        QFETCH(CAmount, above);
        QFETCH(WalletModel::StatusCode, status);
        // Set here so that the rows do not hang on the default cap: QVX / 100 is 0.01 QVX.
        maxTxFee = QVX / 100;
        CCoinControl coinControl;
        coinControl.fAllowOtherInputs = true;
        // The minimum is far above what so small a transaction would cost, so it becomes the fee
        // itself and the fee can be set to the pilt.
        coinControl.nMinimumTotalFee = maxTxFee + above;
        WalletModelTransaction transaction({To(WalletGround::NewForeignAddress(), QVX)});
        QCOMPARE(model->prepareTransaction(transaction, &coinControl).status, status);
        // Holds in the refused row too: the fee is stored in the transaction before it is compared
        // with the cap, so the caller can still read it.
        QCOMPARE(transaction.getTransactionFee(), maxTxFee + above);
    }

    // One send with four recipients, each a different case for the address book: an unknown
    // address, a known one with a new label, a payment request, and a known one whose label stays
    // the same.
    void sendWritesAndAnnounces()
    {
        CWallet& wallet = ground->Wallet();
        const QString fresh = WalletGround::NewForeignAddress();
        const QString relabelled = WalletGround::NewForeignAddress();
        const QString unchanged = WalletGround::NewForeignAddress();
        // The purpose is not "send" on purpose: the new label must not overwrite it.
        QVERIFY(wallet.SetAddressBookEntry(CFerroxAddress(relabelled.toStdString()).Get(), "old", "refund"));
        QVERIFY(wallet.SetAddressBookEntry(CFerroxAddress(unchanged.toStdString()).Get(), "same", "send"));
        SendCoinsRecipient first = To(fresh, 2 * QVX);
        first.label = QStringLiteral("shop");
        first.message = QStringLiteral("thanks");
        SendCoinsRecipient second = To(relabelled, QVX);
        second.label = QStringLiteral("new");
        SendCoinsRecipient third = To(unchanged, QVX);
        third.label = QStringLiteral("same");
        third.message = QStringLiteral("again");
        // Pays the script of the first recipient. This is no duplicate, and it must not touch the
        // label "shop" that the first one writes.
        const SendCoinsRecipient request = RequestRecipient({{ScriptOfAddress(fresh), uint64_t(QVX)}});
        std::string strRequest;
        QVERIFY(request.paymentRequest.serializeToString(&strRequest));

        // The order matters below: the order form and the coinsSent signals follow it. The sum is
        // 2 + 1 + 1 + 1 = 5 QVX.
        WalletModelTransaction transaction({first, second, request, third});
        QCOMPARE(model->prepareTransaction(transaction).status, WalletModel::OK);

        std::vector<std::string> bookWrites;
        // Connected only after the two entries above were set, so what it records comes from the
        // send alone.
        const auto watch = wallet.NotifyAddressBookChanged.connect(
            [&](CWallet*, const CTxDestination& dest, const std::string&, bool, const std::string&, ChangeType) {
                bookWrites.push_back(CFerroxAddress(dest).ToString());
            });
        QSignalSpy sent(model.get(), &WalletModel::coinsSent);
        QSignalSpy balances(model.get(), &WalletModel::balanceChanged);
        bool fLocksFreeWhenSent = true;
        connect(model.get(), &WalletModel::coinsSent, this,
                [&] { fLocksFreeWhenSent = fLocksFreeWhenSent && CoreLocksFree(&wallet); });
        QCOMPARE(model->sendCoins(transaction).status, WalletModel::OK);
        // The receiver writes to a local vector, and the wallet outlives this function.
        watch.disconnect();

        const uint256 hash = transaction.getTransaction()->GetHash();
        // Taken only after the send: held during it, this lock would make CoreLocksFree report the
        // wallet's lock as taken.
        LOCK(wallet.cs_wallet);
        QVERIFY(wallet.mapWallet.count(hash));
        // Entries follow the recipients' order, and a key may appear twice. The second recipient
        // has no message and so leaves no entry.
        const std::vector<std::pair<std::string, std::string>> expectedOrderForm = {
            {"Message", "thanks"}, {"PaymentRequest", strRequest}, {"Message", "again"}};
        QVERIFY(wallet.mapWallet.at(hash).vOrderFormEntries == expectedOrderForm);

        const auto& book = wallet.mapAddressBook;
        QCOMPARE(book.at(CFerroxAddress(fresh.toStdString()).Get()).strLabel, std::string("shop"));
        QCOMPARE(book.at(CFerroxAddress(fresh.toStdString()).Get()).strPurpose, std::string("send"));
        QCOMPARE(book.at(CFerroxAddress(relabelled.toStdString()).Get()).strLabel, std::string("new"));
        QCOMPARE(book.at(CFerroxAddress(relabelled.toStdString()).Get()).strPurpose, std::string("refund"));
        // The exact list shows that an entry with the same label is not written again and that the
        // request writes none.
        QVERIFY(bookWrites == std::vector<std::string>({fresh.toStdString(), relabelled.toStdString()}));

        // One signal for each recipient, though all four are paid by a single transaction.
        QCOMPARE(sent.count(), 4);
        // The third argument is the serialized transaction. Reading it back and comparing hashes
        // shows that the receivers get the very transaction the wallet holds.
        CDataStream ssTx(SER_NETWORK, PROTOCOL_VERSION);
        const QByteArray bytes = sent[0][2].toByteArray();
        ssTx.write(bytes.constData(), bytes.size());
        CTransaction relayed;
        ssTx >> relayed;
        QCOMPARE(relayed.GetHash(), hash);
        for (int i = 0; i < sent.count(); ++i) QCOMPARE(sent[i][2].toByteArray(), bytes);
        QCOMPARE(sent[1][1].value<SendCoinsRecipient>().label, QStringLiteral("new"));
        // A request reaches the receiver whole, so that it can still be answered.
        QVERIFY(sent[2][1].value<SendCoinsRecipient>().paymentRequest.IsInitialized());
        QVERIFY(fLocksFreeWhenSent);
        // One notice for the whole send, not one for each recipient.
        QCOMPARE(balances.count(), 1);
    }

    // The preparation accepts the request and only sendCoins looks at its expiry, so time spent
    // between the two steps counts.
    void expiredRequestIsNotSent()
    {
        const SendCoinsRecipient request =
            RequestRecipient({{ScriptOfAddress(WalletGround::NewForeignAddress()), uint64_t(QVX)}}, 2);
        WalletModelTransaction transaction({request});
        QCOMPARE(model->prepareTransaction(transaction).status, WalletModel::OK);
        const size_t nBefore = ground->Wallet().mapWallet.size();
        QSignalSpy sent(model.get(), &WalletModel::coinsSent);
        QCOMPARE(model->sendCoins(transaction).status, WalletModel::PaymentRequestExpired);
        QCOMPARE(ground->Wallet().mapWallet.size(), nBefore);
        QCOMPARE(sent.count(), 0);
        // The early return must give up the locks as the normal way out does.
        QVERIFY(CoreLocksFree(&ground->Wallet()));
    }

    // The pool refuses the payment (its coins are not in an empty chain state): held as abandoned, its
    // coins back in the balance, nothing announced; a failed sync of that record is what the user
    // hears then, since a restart could send the payment.
    void refusedSendIsHeldAbandoned_data()
    {
        QTest::addColumn<int>("syncError");
        QTest::addColumn<WalletModel::StatusCode>("status");
        QTest::newRow("synced") << 0 << WalletModel::TransactionCommitFailed;
        QTest::newRow("its sync failing") << EIO << WalletModel::TransactionMayBeSent;
    }
    void refusedSendIsHeldAbandoned()
    {
        QFETCH(int, syncError);
        QFETCH(WalletModel::StatusCode, status);
        CWallet& wallet = ground->Wallet();
        CCoinsView emptyView;
        // The global chain state is moved aside, not copied, so it has to be moved back before the
        // test ends.
        std::unique_ptr<CCoinsViewCache> savedCoins = std::move(pcoinsTip);
        pcoinsTip = std::make_unique<CCoinsViewCache>(&emptyView);
        // A failing QCOMPARE returns from the function at once, so the chain state is put back by
        // a destructor. Locals are destroyed in reverse order: this runs while emptyView, which
        // the temporary cache points to, still exists.
        struct Restore {
            std::unique_ptr<CCoinsViewCache>& saved;
            ~Restore() { pcoinsTip = std::move(saved); }
        } restore{savedCoins};
        // The commit offers the payment to the pool only when broadcasting is on, and the refusal
        // comes from there.
        wallet.SetBroadcastTransactions(true);
        const CAmount nBalance = wallet.GetBalance();
        WalletModelTransaction transaction({To(WalletGround::NewForeignAddress(), 3 * QVX)});
        QCOMPARE(model->prepareTransaction(transaction).status, WalletModel::OK);
        const uint256 hash = transaction.getTransaction()->GetHash();
        wallettest::ArmedDbSyncs syncs(syncError);
        // The syncs are armed only at the notice in which this payment is already marked
        // abandoned. Earlier writes of the same send therefore go through, and the error hits the
        // record of the abandoning alone.
        const auto armed = wallet.NotifyTransactionChanged.connect([&](CWallet*, const uint256& changed, ChangeType) {
            const CWalletTx* pwtx = wallet.GetWalletTx(changed);
            if (changed == hash && pwtx && pwtx->IsMarkedAbandoned()) syncs.Arm();
        });
        QSignalSpy sent(model.get(), &WalletModel::coinsSent);
        QCOMPARE(model->sendCoins(transaction).status, status);
        // The receiver refers to locals of this function.
        armed.disconnect();
        QVERIFY(syncs.Count() >= 1);
        QCOMPARE(sent.count(), 0);
        const CWalletTx* pwtx = wallet.GetWalletTx(hash);
        QVERIFY(pwtx != nullptr);
        QVERIFY(pwtx->IsMarkedAbandoned());
        // The coin taken for the 3 QVX and the fee is counted in full again.
        QCOMPARE(wallet.GetBalance(), nBalance);
        // The stop a failed sync requests is reported from a thread of its own.
        WaitForFailureReports();
        // Both this flag and the warning belong to the whole process. They are cleared after the
        // wait, since a report still on its way could set them again for a later test.
        fRequestShutdown = false;
        SetStatusWarning("");
    }

    // Without a preparation there is no transaction to commit; sendCoins must answer with a
    // status.
    void unpreparedTransactionIsNotCommitted()
    {
        WalletModelTransaction transaction({To(WalletGround::NewForeignAddress(), QVX)});
        QCOMPARE(model->sendCoins(transaction).status, WalletModel::TransactionCommitFailed);
    }

private:
    // One emission of WalletModel::message, kept as it came.
    struct Message {
        QString title;
        QString text;
        unsigned int style;
    };

    // Declared before the model, so that the model is also destroyed first when the members go.
    std::unique_ptr<WalletGround> ground;
    std::unique_ptr<WalletModel> model;
    CKey key;
    std::vector<Message> messages;
    bool locksFreeAtMessage = true;
    std::shared_ptr<const CMasternodeLayerHooks> savedHooks;
    CAmount savedMaxTxFee = 0;
};

ZORVANE_QT_TEST(WalletModelSendTests);
#include "wallet_model_send_test.moc"
