// The prepared transaction: its figures before preparation, the change key it reserves and
// returns, and the amounts written back after the fee came out of the payments.
#include "qt_test_registry.h"

#include "payment_request_maker.h"
#include "wallet_ground.h"

#include "qt/wallet_model.h"
#include "qt/wallet_model_transaction.h"

#include "wallet/wallet.h"

#include <QTest>

#include <memory>

namespace {

// Amounts below are written as multiples of this constant: 3 * QVX + QVX / 2 stands for three and
// a half coins.
constexpr CAmount QVX = PILTS_PER_COIN;

// Fills in the amount alone. The address stays as a new recipient has it, so a test that goes on
// to prepare the transaction has to set one itself.
SendCoinsRecipient Paying(CAmount amount)
{
    SendCoinsRecipient rcp;
    rcp.amount = amount;
    return rcp;
}

// Builds a script from a made-up key hash whose first byte is the tag, so different tags give
// different scripts.
CScript AnyScript(unsigned char tag)
{
    uint160 id;
    *id.begin() = tag;
    return GetScriptForDestination(CKeyID(id));
}

} // namespace

// QTest keeps column values by metatype, so the list type is declared before the data table uses
// it.
Q_DECLARE_METATYPE(QList<CAmount>)

class WalletModelTransactionTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unpreparedTransaction()
    {
        // The total of three and a half coins has to come from the recipients, since the
        // transaction inside is still null and has no outputs to add up.
        WalletModelTransaction transaction({Paying(3 * QVX), Paying(QVX / 2)});
        QCOMPARE(transaction.getTransactionFee(), CAmount(0));
        QCOMPARE(transaction.getTransactionSize(), 10u);
        QCOMPARE(transaction.getTotalTransactionAmount(), 3 * QVX + QVX / 2);
        QVERIFY(transaction.getPossibleKeyChange() == nullptr);
        QVERIFY(transaction.getTransaction()->IsNull());
        QVERIFY(transaction.getTransaction()->vOrderFormEntries.empty());
    }

    void changeKeyGoesBackUnlessSent_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("cancelled") << false;
        QTest::newRow("sent") << true;
    }
    void changeKeyGoesBackUnlessSent()
    {
        // Both rows run the same preparation; only sendCoins decides whether the reserved key is
        // used up or returns to the pool.
        QFETCH(bool, send);
        WalletGround ground;
        const CKey key = ground.AddKey();
        QVERIFY(ground.Wallet().TopUpKeyPool(4));
        // A single coin of 10 against a payment of 1 forces a change output, and it is the change
        // that makes preparation reserve a key.
        ground.Receive(WalletGround::ScriptOf(key), 10 * QVX);
        WalletModel model(nullptr, &ground.Wallet(), nullptr);
        size_t nPool = 0;
        {
            // The transaction lives only inside this block: its end is what gives an unsent key
            // back, so nPool is declared outside and compared afterwards.
            SendCoinsRecipient rcp = Paying(QVX);
            rcp.address = WalletGround::NewForeignAddress();
            WalletModelTransaction transaction({rcp});
            QCOMPARE(model.prepareTransaction(transaction).status, WalletModel::OK);
            if (send) QCOMPARE(model.sendCoins(transaction).status, WalletModel::OK);
            // The pool as it is while the change key is reserved (reserving tops the pool up).
            nPool = ground.Wallet().KeypoolCountExternalKeys();
        }
        // Cancelled, the count ends one above the reading taken during the reservation, because
        // the key has come back. Sent, the key is spent and the count stays put.
        QCOMPARE(ground.Wallet().KeypoolCountExternalKeys(), send ? nPool : nPool + 1);
    }

    void reassignedAmounts_data()
    {
        QTest::addColumn<bool>("withRequest");
        QTest::addColumn<int>("nChangePos");
        QTest::addColumn<QList<CAmount>>("outputs");
        QTest::addColumn<QList<CAmount>>("amounts");
        QTest::newRow("no change") << false << -1 << QList<CAmount>{11, 12, 13} << QList<CAmount>{11, 12, 13};
        QTest::newRow("change first") << false << 0 << QList<CAmount>{99, 11, 12, 13} << QList<CAmount>{11, 12, 13};
        // Output 1 is the change and is passed over: recipient 0 gets 11, recipient 1 gets 12 from
        // output 2, and recipient 2 gets 13.
        QTest::newRow("change between") << false << 1 << QList<CAmount>{11, 99, 12, 13}
                                        << QList<CAmount>{11, 12, 13};
        QTest::newRow("change last") << false << 3 << QList<CAmount>{11, 12, 13, 99} << QList<CAmount>{11, 12, 13};
        // The request's outputs are 0, x and y: it takes two outputs.
        QTest::newRow("request in the middle") << true << -1 << QList<CAmount>{11, 21, 22, 13}
                                               << QList<CAmount>{11, 43, 13};
        // The change position counts transaction outputs, not recipients. The request takes
        // outputs 1 and 3 around the change at 2, so its amount is 21 + 22 = 43.
        QTest::newRow("request, change inside it") << true << 2 << QList<CAmount>{11, 21, 99, 22, 13}
                                                   << QList<CAmount>{11, 43, 13};
    }
    void reassignedAmounts()
    {
        QFETCH(bool, withRequest);
        QFETCH(int, nChangePos);
        QFETCH(QList<CAmount>, outputs);
        QFETCH(QList<CAmount>, amounts);
        // The starting amounts 100, 200 and 300 appear in no expected list, so an amount that was
        // not written back cannot pass by chance.
        QList<SendCoinsRecipient> recipients{Paying(100), Paying(200), Paying(300)};
        if (withRequest) recipients[1] = RequestRecipient({{AnyScript(1), 0}, {AnyScript(2), 25}, {AnyScript(3), 26}});
        WalletModelTransaction transaction(recipients);
        CMutableTransaction built;
        for (CAmount value : outputs) built.vout.emplace_back(value, AnyScript(9));
        // Replaces only the CTransaction part of the object the model holds, so handmade outputs
        // take the place of a real preparation.
        static_cast<CTransaction&>(*transaction.getTransaction()) = CTransaction(built);
        transaction.reassignAmounts(nChangePos);
        const QList<SendCoinsRecipient> result = transaction.getRecipients();
        // A wrong size ends the test here, before the loop indexes the result by the expected
        // list.
        QCOMPARE(result.size(), amounts.size());
        for (int i = 0; i < amounts.size(); ++i) QCOMPARE(result[i].amount, amounts[i]);
    }
};

ZORVANE_QT_TEST(WalletModelTransactionTests);
#include "wallet_model_transaction_test.moc"
