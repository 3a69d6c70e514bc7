// The coin control figures on a real wallet with the node's default fee settings (fallback and
// relay rates of 1000 pilts per kB, so a fee equals the size in bytes): sizes, fees, change
// rules, the free send, spent selections, and what the labels show.
#include "qt_test_registry.h"

#include "send_ground.h"

#include "qt/coin_control_dialog.h"
#include "qt/coin_control_estimate.h"
#include "qt/ferrox_units.h"
#include "qt/wallet_model.h"

#include "util/sync.h"
#include "wallet/coin_control.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <QLabel>
#include <QTest>

namespace {

constexpr CAmount QVX = PILTS_PER_COIN;
// 3 x the relay fee of a 24-byte-script output and its spending input (33 + 148 bytes).
constexpr CAmount DUMMY_DUST_THRESHOLD = 543;
// The "almost equal" sign, which the labels put before a figure that is estimated and not fixed.
const QString APPROX = QString(QChar(0x2248));
// The unit as the selected network names it.
QString Unit() { return " " + FerroxUnits::name(FerroxUnits::QVX); }

} // namespace

// The tests select outputs of a fresh ground and then check either the plain figures from
// estimateCoinControl or the text that updateLabels writes into a dialog. Selection and pay
// amounts are static members of CoinControlDialog, so they must be set before either call.
class CoinControlEstimateTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<SendGround> ground;

    CCoinControl& Control() { return *CoinControlDialog::coinControl; }
    // Passes the ground's model and the shared selection. fSubtract takes the fee out of the
    // amounts paid and not out of the change.
    CoinControlEstimate Estimate(const QList<CAmount>& payAmounts, bool fSubtract = false)
    {
        return estimateCoinControl(ground->Model(), Control(), payAmounts, fSubtract);
    }
    QString Label(QWidget& dialog, const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name))->text(); }

private Q_SLOTS:
    void init()
    {
        ground = std::make_unique<SendGround>();
        Control().fUseCloakPay = false;
    }
    void cleanup() { ground.reset(); }

    void nothingSelected()
    {
        // A payee alone yields no figures: without a selected input, size, fee and change all stay
        // 0 instead of showing a shortfall of one coin.
        const CoinControlEstimate e = Estimate({QVX});
        QCOMPARE(e.nQuantity, 0u);
        QCOMPARE(e.nBytes, 0u);
        QCOMPARE(e.nPayFee, CAmount(0));
        QCOMPARE(e.nChange, CAmount(0));
        QVERIFY(!e.fDust);

        // No setModel() here: updateLabels is static and gets the model as an argument, so the
        // dialog serves just as the holder of the labels.
        CoinControlDialog dialog(ground->Style());
        CoinControlDialog::payAmounts = {QVX};
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlBytes"), QStringLiteral("0"));
        // Zero is exact, so neither the size nor the fee carries the approximation sign.
        QCOMPARE(Label(dialog, "labelCoinControlFee"), "0.00000000" + Unit());
        QCOMPARE(Label(dialog, "labelCoinControlLowOutput"), QStringLiteral("no"));
        // A positive pay amount below the threshold is dust even with nothing selected.
        CoinControlDialog::payAmounts = {DUMMY_DUST_THRESHOLD - 1};
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlLowOutput"), QStringLiteral("yes"));
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlLowOutput")->styleSheet(), QStringLiteral("color:red;"));
    }

    // Sizes add up from 148 bytes per input with a compressed key, 34 per output and 10 for the
    // rest. One input, one payee and change make 148 + 2 * 34 + 10 = 226; without the change
    // output it is 192.
    void sizesAndChange_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<QList<CAmount>>("payAmounts");
        QTest::addColumn<bool>("subtract");
        QTest::addColumn<bool>("cloakPay");
        // The values streamed into a row must match these columns in order and exact type, hence
        // the 226u literals and the qint64 casts.
        QTest::addColumn<uint>("bytes");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<qint64>("change");
        // Inputs are 10 QVX each, with compressed keys.
        QTest::newRow("one input, one payee, change") << 1 << QList<CAmount>{QVX} << false << false << 226u
                                                      << qint64(226) << qint64(9 * QVX - 226);
        // The payee bears the fee, so nothing is left over and no change output is counted: 148 +
        // 34 + 10 = 192.
        QTest::newRow("fee subtracted from an equal amount") << 1 << QList<CAmount>{10 * QVX} << true << false
                                                             << 192u << qint64(192) << qint64(0);
        // Without a payee the size still counts two outputs, 2 * 148 + 2 * 34 + 10 = 374, while
        // the change is given as 0 and not as the whole 20 coins.
        QTest::newRow("two inputs, no payee") << 2 << QList<CAmount>{} << false << false << 374u << qint64(374)
                                              << qint64(0);
        // Under CloakPay there is no change output: the 9 coins left over all count as fee, and
        // the size drops to 192.
        QTest::newRow("CloakPay: change to the fee") << 1 << QList<CAmount>{QVX} << false << true << 192u
                                                     << qint64(9 * QVX) << qint64(0);
        // After the fee of 226 a change of 1 is left. It is too small for an output, so it joins
        // the fee (227) and the size loses the 34 bytes of the change output.
        QTest::newRow("change of 1 to the fee") << 1 << QList<CAmount>{10 * QVX - 227} << false << false << 192u
                                                << qint64(227) << qint64(0);
        // The change would be 542, one below the threshold, so the fee becomes 226 + 542 = 768.
        QTest::newRow("change just below the threshold to the fee")
            << 1 << QList<CAmount>{10 * QVX - 226 - (DUMMY_DUST_THRESHOLD - 1)} << false << false << 192u
            << qint64(226 + DUMMY_DUST_THRESHOLD - 1) << qint64(0);
        // The limit is inclusive: a change of exactly 543 is kept as an output, and the fee stays
        // at 226.
        QTest::newRow("change at the threshold kept")
            << 1 << QList<CAmount>{10 * QVX - 226 - DUMMY_DUST_THRESHOLD} << false << false << 226u << qint64(226)
            << qint64(DUMMY_DUST_THRESHOLD);
        // When the fee is subtracted, a dust change is not given up but raised from 1 to 543. The
        // total is fixed at 10 coins, so the difference comes out of what the payee receives.
        QTest::newRow("subtracting: change of 1 raised") << 1 << QList<CAmount>{10 * QVX - 1} << true << false
                                                         << 226u << qint64(226) << qint64(DUMMY_DUST_THRESHOLD);
        // A shortfall is reported as negative change and not cut off at 0: 10 coins in, 10 paid,
        // 226 of fee.
        QTest::newRow("short of the amount: negative change")
            << 1 << QList<CAmount>{10 * QVX} << false << false << 226u << qint64(226) << qint64(-226);
    }
    void sizesAndChange()
    {
        QFETCH(int, inputs);
        QFETCH(QList<CAmount>, payAmounts);
        QFETCH(bool, subtract);
        QFETCH(bool, cloakPay);
        QFETCH(uint, bytes);
        QFETCH(qint64, fee);
        QFETCH(qint64, change);
        // Each round receives a new output of its own, so the quantity equals the inputs column.
        for (int i = 0; i < inputs; ++i) Control().Select(ground->Receive(10 * QVX));
        Control().fUseCloakPay = cloakPay;
        const CoinControlEstimate e = Estimate(payAmounts, subtract);
        QCOMPARE(e.nQuantity, unsigned(inputs));
        QCOMPARE(e.nAmount, inputs * 10 * QVX);
        QCOMPARE(e.nBytes, bytes);
        // The casts give QCOMPARE the same type on both sides, which it needs even where qint64
        // and CAmount have the same size.
        QCOMPARE(e.nPayFee, CAmount(fee));
        QCOMPARE(e.nChange, CAmount(change));
        // The amount after the fee ignores the payees. In the CloakPay row it is 10 - 9 = 1 coin.
        QCOMPARE(e.nAfterFee, inputs * 10 * QVX - fee);
    }

    void labelsOfAnEstimate()
    {
        Control().Select(ground->Receive(10 * QVX));
        CoinControlDialog dialog(ground->Style());
        // updateLabels finds this label by its object name, so the test supplies one. The dialog
        // is its parent and deletes it.
        QLabel* insufficient = new QLabel(&dialog);
        insufficient->setObjectName("labelCoinControlInsuffFunds");

        CoinControlDialog::payAmounts = {QVX};
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlQuantity"), QStringLiteral("1"));
        QCOMPARE(Label(dialog, "labelCoinControlBytes"), APPROX + "226");
        QCOMPARE(Label(dialog, "labelCoinControlFee"), APPROX + "0.00000226" + Unit());
        // 10 coins less 226 pilts give 9.99999774, and taking off the 1 coin paid leaves
        // 8.99999774 as change.
        QCOMPARE(Label(dialog, "labelCoinControlAfterFee"), APPROX + "9.99999774" + Unit());
        QCOMPARE(Label(dialog, "labelCoinControlChange"), APPROX + "8.99999774" + Unit());
        QVERIFY(dialog.findChild<QLabel*>("labelCoinControlChange")->isEnabled());
        // isHidden() tells an explicit hide apart from the parent not being shown. The dialog is
        // never shown, so isVisible() would be false in either case.
        QVERIFY(insufficient->isHidden());
        QCOMPARE(dialog.findChild<QLabel*>("labelCoinControlFee")->toolTip(),
                 QStringLiteral("Can vary +/- 1 pilt(s) per input."));

        // A minimum total fee above the estimate is what is paid: no longer approximate.
        Control().nMinimumTotalFee = 10000;
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QCOMPARE(Label(dialog, "labelCoinControlFee"), "0.00010000" + Unit());
        QCOMPARE(Label(dialog, "labelCoinControlChange"), "8.99990000" + Unit());

        // The minimum fee of 10000 still applies, so paying all 10 coins leaves a change of
        // -10000, and the negative change brings up the label.
        CoinControlDialog::payAmounts = {10 * QVX};
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QVERIFY(!insufficient->isHidden());

        // No pay amounts: dust and change are greyed.
        CoinControlDialog::payAmounts.clear();
        CoinControlDialog::updateLabels(&ground->Model(), &dialog);
        QVERIFY(!dialog.findChild<QLabel*>("labelCoinControlChange")->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>("labelCoinControlLowOutputText")->isEnabled());
    }

    void uncompressedInputWeighsMore()
    {
        CKey uncompressed;
        // false asks for an uncompressed key, whose public key takes 65 bytes instead of 33.
        uncompressed.MakeNewKey(false);
        {
            // AddKeyPubKey needs the wallet lock held. The wallet must know the key, as the
            // input's size depends on its public key. The block releases the lock before the
            // wallet is used further.
            LOCK(ground->Wallet().cs_wallet);
            QVERIFY(ground->Wallet().AddKeyPubKey(uncompressed, uncompressed.GetPubKey()));
        }
        const CScript script = WalletGround::ScriptOf(uncompressed);
        Control().Select(ground->Receive(10 * QVX, &script));
        // 32 extra bytes of public key make the input 148 + 32 = 180, and the whole 258 with two
        // outputs and the fixed 10.
        QCOMPARE(Estimate({QVX}).nBytes, 180u + 2 * 34 + 10);
    }

    void swiftLockPaysPerInput()
    {
        Control().Select(ground->Receive(10 * QVX));
        Control().Select(ground->Receive(10 * QVX));
        Control().fUseSwiftLock = true;
        // The fee goes by inputs and not by size: 10000 for each of the two, where 374 bytes would
        // cost 374.
        QCOMPARE(Estimate({QVX}).nPayFee, CAmount(20000));
        // Clears the selected outputs but leaves fUseSwiftLock set, so the single input below
        // still pays 10000.
        Control().UnSelectAll();
        Control().Select(ground->Receive(10 * QVX));
        QCOMPARE(Estimate({QVX}).nPayFee, CAmount(10000));
    }

    void freeSendOfAnOldCoin()
    {
        Control().Select(ground->Receive(10 * QVX));
        fSendFreeTransactions = true;
        const CoinControlEstimate e = Estimate({QVX});
        // With no fee the change is the full 9 coins, with nothing taken off for the size.
        QCOMPARE(e.nPayFee, CAmount(0));
        QCOMPARE(e.nChange, 9 * QVX);
        // Too young a coin of too little value stays paying.
        Control().UnSelectAll();
        // The free send is still on, yet this coin does not qualify. It pays for its 226 bytes
        // like any ordinary one-input send with change.
        Control().Select(ground->Receive(QVX / 100));
        QCOMPARE(Estimate({QVX / 1000}).nPayFee, CAmount(226));
    }

    void spentSelectionIsDropped()
    {
        const COutPoint coin = ground->Receive(10 * QVX);
        Control().Select(coin);
        // Spends the coin behind the selection's back, so Control() still holds an output that is
        // no longer available.
        ground->Chain().Spend({coin}, {CTxOut(9 * QVX, WalletGround::ScriptOf(ground->Key()))});
        // The estimate itself removes the spent output from the selection, a side effect on
        // Control(), so this call has to come before the check below.
        QCOMPARE(Estimate({QVX}).nQuantity, 0u);
        QVERIFY(!Control().IsSelected(coin));
    }
};

ZORVANE_QT_TEST(CoinControlEstimateTests);

#include "coin_control_estimate_test.moc"
