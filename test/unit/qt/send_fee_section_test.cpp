// The send page's fee section: what it shows from stored settings, what its choices write into
// the wallet's fee settings and the coin control's minimum total fee once the page has its
// model, its summaries and the settings it leaves behind.
#include "qt_test_registry.h"

#include "send_ground.h"

#include "qt/amount_field.h"
#include "qt/coin_control_dialog.h"
#include "qt/ferrox_units.h"
#include "qt/send_coins_dialog.h"

#include "wallet/coin_control.h"
#include "wallet/wallet_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

namespace {

// The leading space lets the expected texts be joined as number, unit and, for a rate, "/kB".
QString Unit() { return " " + FerroxUnits::name(FerroxUnits::QVX); }

template <typename W>
W* Child(QWidget& parent, const char* name)
{
    return parent.findChild<W*>(QLatin1String(name));
}

} // namespace

class SendFeeSectionTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<SendGround> ground;
    // Declared after the ground so that it is destroyed first, as the page points to the ground's
    // style and model.
    std::unique_ptr<SendCoinsDialog> page;

    // Stored settings a test needs must be written before this call, because the page picks them
    // up while it is set up. Passing false stops before the model is set, so a test can look at
    // the page alone.
    void Open(bool withModel = true)
    {
        page = std::make_unique<SendCoinsDialog>(ground->Style());
        if (withModel) page->setModel(&ground->Model());
    }

private Q_SLOTS:
    void init()
    {
        ground = std::make_unique<SendGround>();
        // 7 and 3000 differ from the 25 and 0 the page writes at its defaults, so a test can tell
        // whether the page has written at all. They are set after the ground is built, whose
        // constructor would overwrite them, and its destructor restores the values from before.
        nTxConfirmTarget = 7;
        payTxFee = CFeeRate(3000);
    }
    void cleanup()
    {
        // The page goes first, while the model and the settings store it works with are still
        // there.
        page.reset();
        ground.reset();
    }

    // Starts from an empty settings store and follows the page through both stages: the
    // constructor only fills the widgets, setModel then writes their state into the wallet's
    // globals.
    void firstStart()
    {
        Open(false);
        // The page is never shown, so isVisible would be false for every widget; isHidden tells
        // which ones were hidden on purpose.
        QVERIFY(!Child<QLabel>(*page, "labelFeeMinimized")->isHidden());
        QVERIFY(Child<QWidget>(*page, "frameFeeSelection")->isHidden());
        QVERIFY(Child<QRadioButton>(*page, "radioSmartFee")->isChecked());
        QVERIFY(Child<QRadioButton>(*page, "radioCustomPerKilobyte")->isChecked());
        QCOMPARE(Child<QSlider>(*page, "sliderSmartFee")->value(), 0);
        QCOMPARE(Child<FerroxAmountField>(*page, "customFee")->value(), CAmount(0));
        QVERIFY(!Child<QCheckBox>(*page, "checkBoxMinimumFee")->isChecked());
        QVERIFY(!Child<QCheckBox>(*page, "checkBoxFreeTx")->isChecked());
        // Before the model the wallet's settings are untouched.
        QCOMPARE(nTxConfirmTarget, 7u);
        page->setModel(&ground->Model());
        // Slider position 0 means a target of 25 blocks, and the recommended fee means no fixed
        // rate, so 7 becomes 25 and the rate of 3000 becomes 0.
        QCOMPARE(nTxConfirmTarget, 25u);
        QCOMPARE(payTxFee, CFeeRate(0));
        QCOMPARE(QSettings().value("nFeeRadio").toInt(), 0);
    }

    void storedCustomFeeAlone()
    {
        // Only the amount is stored, with neither of the two radio choices. The page must then
        // work out from the amount that a custom fee was meant, and it picks "total at least".
        QSettings().setValue("nTransactionFee", qint64(10000));
        Open();
        QVERIFY(Child<QRadioButton>(*page, "radioCustomFee")->isChecked());
        QVERIFY(Child<QRadioButton>(*page, "radioCustomAtLeast")->isChecked());
        QCOMPARE(Child<FerroxAmountField>(*page, "customFee")->value(), CAmount(10000));
        QCOMPARE(nTxConfirmTarget, 25u);
        // With "total at least" the same 10000 pilts serve twice, as the rate per kB and as the
        // lower limit for the whole fee.
        QCOMPARE(payTxFee, CFeeRate(10000));
        QCOMPARE(CoinControlDialog::coinControl->nMinimumTotalFee, CAmount(10000));
    }

    void sliderPositions()
    {
        // Lies past the end of the slider, which runs from 0 to 24, so the stored value is cut to
        // 24.
        QSettings().setValue("nSmartFeeSliderPosition", 30);
        Open();
        QSlider* slider = Child<QSlider>(*page, "sliderSmartFee");
        QCOMPARE(slider->value(), 24);
        // The target is 25 minus the position: 24 gives 1 block, 0 gives 25.
        QCOMPARE(nTxConfirmTarget, 1u);
        slider->setValue(0);
        QCOMPARE(nTxConfirmTarget, 25u);
    }

    void recommendationWithoutEstimate()
    {
        Open();
        QVERIFY(!Child<QLabel>(*page, "labelSmartFee2")->isHidden());
        QVERIFY(Child<QLabel>(*page, "labelFeeEstimation")->text().isEmpty());
        // 1000 pilts per kB, written in whole coins with eight decimals.
        QCOMPARE(Child<QLabel>(*page, "labelSmartFee")->text(), "0.00001000" + Unit() + "/kB");
        // The required rate wins over a lower fallback rate.
        const CFeeRate savedMin = minTxFee;
        minTxFee = CFeeRate(5000);
        // Moving the slider makes the page work out the label again, now with 5000 as the lower
        // limit in place of 1000.
        Child<QSlider>(*page, "sliderSmartFee")->setValue(3);
        QCOMPARE(Child<QLabel>(*page, "labelSmartFee")->text(), "0.00005000" + Unit() + "/kB");
        minTxFee = savedMin;
    }

    void minimumFeeBoxBothWays()
    {
        Open();
        Child<QRadioButton>(*page, "radioCustomFee")->click();
        // Starts from "total at least", so that the switch to the rate per kB made by the check
        // box can be seen.
        Child<QRadioButton>(*page, "radioCustomAtLeast")->setChecked(true);
        FerroxAmountField* customFee = Child<FerroxAmountField>(*page, "customFee");
        customFee->setValue(5000);
        QCheckBox* minimum = Child<QCheckBox>(*page, "checkBoxMinimumFee");
        QCOMPARE(minimum->text(), "Pay only the required fee of 0.00001000" + Unit() + "/kB");

        minimum->setChecked(true);
        QVERIFY(Child<QRadioButton>(*page, "radioCustomPerKilobyte")->isChecked());
        // The required 1000 replaces the 5000 typed before, and both radio buttons are locked
        // while the box is checked.
        QCOMPARE(customFee->value(), CAmount(1000));
        QVERIFY(!Child<QRadioButton>(*page, "radioCustomPerKilobyte")->isEnabled());
        QVERIFY(!Child<QRadioButton>(*page, "radioCustomAtLeast")->isEnabled());
        QCOMPARE(payTxFee, CFeeRate(1000));

        // Puts another amount into the field while the box is still checked. Unchecking must set
        // the required fee once more, so 7000 gives way to 1000 and the user goes on from there.
        customFee->setEnabled(true);
        customFee->setValue(7000);
        minimum->setChecked(false);
        QCOMPARE(customFee->value(), CAmount(1000));
        QVERIFY(Child<QRadioButton>(*page, "radioCustomPerKilobyte")->isEnabled());
    }

    void summaries()
    {
        // "total at least" needs coin control features on and an output selected.
        ground->SetCoinControlFeatures(true);
        // Receives a confirmed coin of one whole unit and selects its outpoint before the page is
        // opened.
        CoinControlDialog::coinControl->Select(ground->Receive(PILTS_PER_COIN));
        Open();
        QVERIFY(!Child<QRadioButton>(*page, "radioCustomAtLeast")->isHidden());
        page->findChild<QPushButton*>("buttonChooseFee")->click();
        QVERIFY(!Child<QWidget>(*page, "frameFeeSelection")->isHidden());
        Child<QRadioButton>(*page, "radioCustomFee")->click();
        // A click is used, not setChecked, because only a click also emits clicked, just as a
        // user's press does.
        Child<QRadioButton>(*page, "radioCustomAtLeast")->click();
        Child<FerroxAmountField>(*page, "customFee")->setValue(5000);
        page->findChild<QPushButton*>("buttonMinimizeFee")->click();
        // A total is shown without "/kB"; the same 5000 shown as a rate further down carries it.
        QCOMPARE(Child<QLabel>(*page, "labelFeeMinimized")->text(), "0.00005000" + Unit());
        QCOMPARE(CoinControlDialog::coinControl->nMinimumTotalFee, CAmount(5000));

        page->findChild<QPushButton*>("buttonChooseFee")->click();
        Child<QRadioButton>(*page, "radioCustomPerKilobyte")->click();
        // Leaving "total at least" must drop the limit, or the old total would still bind a
        // payment by rate.
        QCOMPARE(CoinControlDialog::coinControl->nMinimumTotalFee, CAmount(0));
        page->findChild<QPushButton*>("buttonMinimizeFee")->click();
        QCOMPARE(Child<QLabel>(*page, "labelFeeMinimized")->text(), "0.00005000" + Unit() + "/kB");

        Child<QRadioButton>(*page, "radioSmartFee")->click();
        page->findChild<QPushButton*>("buttonMinimizeFee")->click();
        // For the recommended fee the summary repeats the text of the recommendation label.
        QCOMPARE(Child<QLabel>(*page, "labelFeeMinimized")->text(), Child<QLabel>(*page, "labelSmartFee")->text());
        QCOMPARE(payTxFee, CFeeRate(0));
        QCOMPARE(nTxConfirmTarget, 25u);
    }

    void freeTransactionsAndTheStoredChoices()
    {
        Open();
        Child<QCheckBox>(*page, "checkBoxFreeTx")->setChecked(true);
        // The choice reaches the wallet's global at once, without waiting for the page to close.
        QVERIFY(fSendFreeTransactions);
        Child<QRadioButton>(*page, "radioCustomFee")->click();
        Child<FerroxAmountField>(*page, "customFee")->setValue(2500);
        // Opens the fee section, so that "minimized" is stored as false.
        page->findChild<QPushButton*>("buttonChooseFee")->click();
        // The stored choices are read only once the page is gone, as the next start of the program
        // would find them.
        page.reset();
        QSettings settings;
        QCOMPARE(settings.value("fFeeSectionMinimized").toBool(), false);
        // 1 is the custom fee, 0 the recommended one; in the line below 0 is the rate per kB,
        // which was never changed here.
        QCOMPARE(settings.value("nFeeRadio").toInt(), 1);
        QCOMPARE(settings.value("nCustomFeeRadio").toInt(), 0);
        QCOMPARE(settings.value("nTransactionFee").toLongLong(), qint64(2500));
        QCOMPARE(settings.value("fSendFreeTransactions").toBool(), true);
        QCOMPARE(settings.value("fPayOnlyMinFee").toBool(), false);
    }

    void totalAtLeastNeedsCoinControlAndASelection()
    {
        Open();
        QRadioButton* atLeast = Child<QRadioButton>(*page, "radioCustomAtLeast");
        // With the custom fee chosen, what happens to the option below depends only on coin
        // control: switching the features on shows it, but with no output selected it stays
        // disabled.
        Child<QRadioButton>(*page, "radioCustomFee")->click();
        QVERIFY(atLeast->isHidden());
        ground->SetCoinControlFeatures(true);
        QVERIFY(!atLeast->isHidden());
        QVERIFY(!atLeast->isEnabled());
    }
};

ZORVANE_QT_TEST(SendFeeSectionTests);

#include "send_fee_section_test.moc"
