// The overview page's CloakPay panel against the real mixing client and wallet: the completion
// figure, the amount line, the start and stop button with its minimum, unlock and presets, the
// status tick's keys, low-keys handling and backups, the panel's states, and a tick that finds a
// box of an earlier tick still open. Also the grab "cloakpay-panel".
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "overview_ground.h"
#include "screenshot.h"

#include "qt/client_model.h"
#include "qt/ferrox_units.h"
#include "qt/mixing_progress.h"
#include "qt/options_model.h"
#include "qt/overview_page.h"
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "util/datadir.h"
#include "util/process_settings.h"
#include "util/sync.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One coin is 10^8 of the smallest units, so the completion tests' target of 1000 * QVX is 10^11,
// and the row "one pilt less" sits a single unit below the minimum.
constexpr CAmount QVX = 100000000;
// Opening tag alone: an expectation built from it has to append the closing span where the page
// does.
const QString RED = QStringLiteral("<span style='color:red;'>");
const QString DISABLED = QStringLiteral("(Disabled)");

// What a ModalRecorder keeps of a window once it is gone. The text stays empty for a dialog that
// is no message box.
struct SeenBox {
    QString kind; // "warning", "information" or the dialog's class
    QString text;
};

// Answers every modal window that opens while it lives: message boxes with OK, dialogs by
// closing them; inside() runs first, from the window's own event loop.
class ModalRecorder
{
public:
    // Create the recorder before the call that opens a window: a modal window blocks that call, so
    // nothing after it could answer. inside() runs for each window handled, before that window is
    // recorded, so Seen() does not yet list it.
    explicit ModalRecorder(std::function<void()> inside = {})
        : state(std::make_shared<State>())
    {
        state->inside = std::move(inside);
        Arm(state);
    }
    // The callback still armed shares ownership of the state, so it may outlive the recorder.
    // Finding live false, it returns without answering the window or arming again.
    ~ModalRecorder() { state->live = false; }
    const QList<SeenBox>& Seen() const { return state->seen; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const SeenBox& box : state->seen) texts << box.text;
        return texts;
    }

private:
    struct State {
        bool live = true;
        QList<SeenBox> seen;
        std::function<void()> inside;
    };
    // Static, working on the shared state alone: the callback must not hold a pointer to a
    // recorder that may be gone when it fires.
    static void Arm(std::shared_ptr<State> state)
    {
        AnswerNextModal([state](QWidget* modal) {
            if (!state->live) return;
            if (state->inside) state->inside();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Any icon other than Information is filed as "warning", so the kind does not tell
                // an error box from a warning. The text is taken before the click closes the box.
                state->seen.append({box->icon() == QMessageBox::Information ? "information" : "warning", box->text()});
                // The box needs an OK button: button() returns null for one it does not have.
                box->button(QMessageBox::Ok)->click();
            } else {
                state->seen.append({QString::fromLatin1(modal->metaObject()->className()), QString()});
                modal->close();
            }
            // One callback answers one window, so the next is armed here; without this a second
            // box in the same test would stay open and block.
            Arm(state);
        });
    }
    std::shared_ptr<State> state;
};

// A page over the ground's models, as the wallet view wires it. The options model sets the mixing
// client's rounds and amount from the settings: tests change them afterwards.
struct Panel {
    // Models() comes first because the page is handed references to what it makes. The advanced
    // switch is emitted last, since a signal reaches only the connections that exist at that
    // moment; the option itself is not changed.
    explicit Panel(OverviewGround& ground, bool fAdvanced = false)
    {
        ground.Models();
        page = std::make_unique<OverviewPage>(nullptr);
        page->setClientModel(&ground.Client());
        page->setWalletModel(&ground.Model());
        if (fAdvanced) Q_EMIT ground.Options().advancedCPUIChanged(true);
    }
    // The name must be the widget's object name: findChild returns null for an unknown one, and
    // the tests use the result at once.
    QLabel* Label(const char* name) const { return page->findChild<QLabel*>(QLatin1String(name)); }
    QPushButton* Button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
    QFrame* Frame() const { return page->findChild<QFrame*>(QStringLiteral("frameCloakPay")); }
    QProgressBar* Progress() const { return page->findChild<QProgressBar*>(QStringLiteral("cloakPayProgress")); }
    // Looks for a timer that is a direct child of the page, so that one owned by a nested widget
    // is not mistaken for it. Null means the page started none, which panelStatesAtConstruction
    // relies on.
    QTimer* Timer() const { return page->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly); }
    // Hands the page a spendable balance directly, with the other figures zero. No coin is filed
    // in the wallet, so a test can set the amount to the exact unit.
    void Spendable(CAmount amount) const { page->setBalance(amount, 0, 0, 0, 0, 0, 0); }
    // The tests declare the ground before the panel, so the page is destroyed while the models it
    // points to still exist.
    std::unique_ptr<OverviewPage> page;
};

// Drops the point and the unit's decimals without rounding: with eight decimals "4.99900000"
// becomes "4". Text without a point comes back unchanged. The first point in the markup is taken
// for the decimal one.
QString Cut(const QString& text, int unit)
{
    const int dot = text.indexOf('.');
    return dot < 0 ? text : QString(text).remove(dot, FerroxUnits::decimals(unit) + 1);
}

// Expectations use the program's own formatter, so the tests check which amount is shown and how
// it is cut, not the number format.
QString AmountHtml(int unit, CAmount amount)
{
    return FerroxUnits::formatHtmlWithUnit(unit, amount, false, FerroxUnits::separatorAlways);
}

// Stores the mark that the first press of the button leaves behind, so the press under test opens
// no explanatory box. Call it after the ground is made, because the ground starts with a clean
// settings store.
void MixedBefore() { QSettings().setValue(QStringLiteral("hasMixed"), QStringLiteral("hasMixed")); }

} // namespace

// Qt Test runs the private slots as tests and takes a test's rows from the slot of the same name
// ending in _data. Each test that needs a page builds its own ground, then files coins and
// settings, then makes the panel, and changes the mixing client after that.
class OverviewMixingTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows bear out weights of 1 for denominating, the number of rounds for mixing and 2 for
    // anonymizing, over rounds + 3. Two rounds give 20, 40 and 40 percent; eight give 1, 8 and 2
    // elevenths.
    void completionWeighsItsParts_data()
    {
        QTest::addColumn<qint64>("denominated");
        QTest::addColumn<qint64>("normalized");
        QTest::addColumn<qint64>("anonymized");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<float>("denomPart");
        QTest::addColumn<float>("mixedPart");
        QTest::addColumn<float>("anonPart");
        QTest::addColumn<float>("overall");
        // Must equal the target that the test body passes to ComputeMixingProgress, or the
        // percentages in the rows no longer hold.
        const qint64 max = 1000 * QVX;
        QTest::newRow("two rounds, complete") << max << max << max << 2 << 100.f << 100.f << 100.f << 100.f;
        // 9.10 + 72.73 + 18.19 = 100.02 before the cap.
        QTest::newRow("eight rounds, complete") << max << max << max << 8 << 100.f << 100.f << 100.f << 100.f;
        // 100 * 0.2 + 50 * 0.4 + 20 * 0.4 = 20 + 20 + 8 = 48.
        QTest::newRow("two rounds, halfway") << max << max / 2 << max / 5 << 2 << 100.f << 50.f << 20.f << 48.f;
        // Three times the target would be 300 percent; held at 100 it adds 20, and half the mixing
        // adds 20 more. Without the cap on the part the overall figure would be 80.
        QTest::newRow("parts capped") << 3 * max << max / 2 << 0LL << 2 << 100.f << 50.f << 0.f << 40.f;
        QTest::newRow("nothing yet") << 0LL << 0LL << 0LL << 8 << 0.f << 0.f << 0.f << 0.f;
    }

    void completionWeighsItsParts()
    {
        QFETCH(qint64, denominated);
        QFETCH(qint64, normalized);
        QFETCH(qint64, anonymized);
        QFETCH(int, rounds);
        QFETCH(float, denomPart);
        QFETCH(float, mixedPart);
        QFETCH(float, anonPart);
        QFETCH(float, overall);
        const MixingProgress progress = ComputeMixingProgress(denominated, normalized, anonymized, 1000 * QVX, rounds);
        // QCOMPARE allows floats a small relative difference, so the weighted sums need not match
        // to the last bit.
        QCOMPARE(progress.denomPart, denomPart);
        QCOMPARE(progress.mixedPart, mixedPart);
        QCOMPARE(progress.anonPart, anonPart);
        QCOMPARE(progress.overall, overall);
    }

    void eightRoundsRoundUpPastTheCap()
    {
        // Eight of eleven steps: 72.7272... rounded up to two decimals.
        const MixingProgress mixedOnly = ComputeMixingProgress(0, 1000 * QVX, 0, 1000 * QVX, 8);
        // The text form keeps six significant digits, which hides the float's own error but would
        // still show 72.7272 if the weight were not rounded up.
        QCOMPARE(QString::number(mixedOnly.overall), QStringLiteral("72.73"));
        // One of eleven steps is 9.0909..., rounded up to 9.10; the text form drops the last zero.
        const MixingProgress denominatedOnly = ComputeMixingProgress(1000 * QVX, 0, 0, 1000 * QVX, 8);
        QCOMPARE(QString::number(denominatedOnly.overall), QStringLiteral("9.1"));
    }

    void refreshWaitsWhileBlocksRushIn_data()
    {
        QTest::addColumn<qint64>("blocks");
        QTest::addColumn<qint64>("millis");
        QTest::addColumn<bool>("tooSoon");
        // A press of the mixing button sets nGuiBlockCount to the largest int. Subtracting that
        // from 20 gives -2147483627 blocks, which is never too soon, so the next tick refreshes.
        QTest::newRow("forced refresh") << qint64(20) - std::numeric_limits<int>::max() << 0LL << false;
        QTest::newRow("same height") << 0LL << 1000LL << false;
        // The rows fit blocks divided by (millis + 1) in whole numbers, refused above 1. Here 3 /
        // 2 gives 1 and passes; in the next row 4 / 2 gives 2 and is refused.
        QTest::newRow("three blocks in two milliseconds") << 3LL << 1LL << false;
        QTest::newRow("two blocks a millisecond") << 4LL << 1LL << true;
        QTest::newRow("a burst at once") << 500LL << 0LL << true;
        // The wall clock stepped back: no division by zero or by a negative span.
        QTest::newRow("clock back one") << 500LL << -1LL << true;
        QTest::newRow("clock back far") << 500LL << -60000LL << true;
        // A single block is no burst, even over a span that comes out negative.
        QTest::newRow("clock back, one block") << 1LL << -60000LL << false;
    }

    void refreshWaitsWhileBlocksRushIn()
    {
        QFETCH(qint64, blocks);
        QFETCH(qint64, millis);
        QFETCH(bool, tooSoon);
        QCOMPARE(StatusRefreshTooSoon(blocks, millis), tooSoon);
    }

    void startsOnlyFromTheMinimum_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("starts");
        QTest::newRow("the minimum") << 0LL << true;
        QTest::newRow("one pilt less") << -1LL << false;
    }

    void startsOnlyFromTheMinimum()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, starts);
        OverviewGround ground;
        // Otherwise the explanation shown on the first press would be counted among the boxes
        // below.
        MixedBefore();
        Panel panel(ground);
        // Set after the panel is built, as it is the page that keeps the figure. The row's offset
        // puts it on the minimum or one unit under it.
        panel.Spendable(OverviewGround::MixingMinimum() + offset);
        ModalRecorder boxes;
        panel.Button("toggleCloakPay")->click();
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), starts);
        if (starts) {
            QCOMPARE(boxes.Seen().size(), 0);
            QCOMPARE(panel.Button("toggleCloakPay")->text(), QStringLiteral("Stop Mixing"));
            // The largest int makes the next status tick refresh whatever the height; see the row
            // "forced refresh".
            QCOMPARE(mixingClientSettings.nGuiBlockCount.load(), std::numeric_limits<int>::max());
        } else {
            const QString minimum = FerroxUnits::formatWithUnit(FerroxUnits::QVX, OverviewGround::MixingMinimum());
            // The whole list is compared, so a second box would fail the test as well as a wrong
            // text.
            QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("CloakPay requires at least %1 to use.").arg(minimum)});
            QCOMPARE(boxes.Seen().at(0).kind, QStringLiteral("warning"));
            QCOMPARE(panel.Button("toggleCloakPay")->text(), QStringLiteral("Start Mixing"));
        }
    }

    // About 5 QVX arrive in the test: a target of 1 is met, one of 1000 is not. The third row
    // repeats the shortfall in a unit that has no decimals to cut.
    void amountLineSaysWhetherTheTargetIsMet_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("coins");
        QTest::newRow("met, QVX") << int(FerroxUnits::QVX) << 1;
        QTest::newRow("short, QVX") << int(FerroxUnits::QVX) << 1000;
        QTest::newRow("short, pilts") << int(FerroxUnits::pilts) << 1000;
    }

    void amountLineSaysWhetherTheTargetIsMet()
    {
        QFETCH(int, unit);
        QFETCH(int, coins);
        OverviewGround ground;
        // Filed before the panel, because the panel makes the models and these are to be made
        // after the test's transactions.
        ground.Chain().Receive(WalletGround::ScriptOf(ground.OwnKey()), 5 * QVX, 1);
        Panel panel(ground);
        mixingClientSettings.nAmount = coins;
        ground.Options().setDisplayUnit(unit);
        // nAmount was written straight into the mixing client, which tells nobody; the signal
        // makes the page work the line out again.
        Q_EMIT ground.Options().cloakPaidAmountChanged();

        const CAmount target = coins * QVX;
        const CAmount mixable = ReadAnonymizableBalance(ground.Wallet());
        // Makes sure the coin lands between the two targets. Outside that range a row would
        // quietly test the other branch.
        QVERIFY(mixable > QVX && mixable < 1000 * QVX);
        QLabel* line = panel.Label("labelAmountRounds");
        if (mixable >= target) {
            QCOMPARE(line->text(), Cut(AmountHtml(unit, target), unit) + QStringLiteral(" / 2 Rounds"));
            // The expectation above goes through Cut itself, so this checks on its own that the
            // amount reads "1" right after the markup and no decimals are left.
            QVERIFY(line->text().contains(QStringLiteral(">1 ")) && !line->text().contains('.'));
            QCOMPARE(line->toolTip(), "Found enough compatible inputs to anonymize " + AmountHtml(unit, target));
            return;
        }
        // The tilde marks an amount whose decimals were cut off. Pilts are whole, so nothing is
        // lost and none is shown.
        const QString approximately = unit == FerroxUnits::pilts ? QString() : QStringLiteral("~");
        // The red span takes in the whole line, rounds included, so it closes at the very end.
        QCOMPARE(line->text(), RED + approximately + Cut(AmountHtml(unit, mixable), unit) +
                                   QStringLiteral(" / 2 Rounds</span>"));
        if (unit == FerroxUnits::pilts) QVERIFY(line->text().contains(AmountHtml(unit, mixable)));
        // Unlike the line itself, the tooltip gives both amounts uncut: first the target, then
        // what can be mixed instead. The red tag fills %1 in both places.
        QCOMPARE(line->toolTip(), QStringLiteral("Not enough compatible inputs to anonymize %1%2</span>,<br>will "
                                                 "anonymize %1%3</span> instead")
                                      .arg(RED, AmountHtml(unit, target), AmountHtml(unit, mixable)));
    }

    void completionShowsWithTheAdvancedControls()
    {
        OverviewGround ground;
        ground.Chain().Receive(WalletGround::ScriptOf(ground.OwnKey()), 5 * QVX, 1);
        Panel panel(ground, true);
        mixingClientSettings.nAmount = 1;
        Q_EMIT ground.Options().cloakPaidAmountChanged();
        const QString tooltip = panel.Progress()->toolTip();
        QVERIFY2(tooltip.startsWith(QStringLiteral("<b>Overall progress: ")), qPrintable(tooltip));
        // The coin received is a plain one that has been through no mixing, hence 0 rounds; the 2
        // is the number of rounds set.
        QVERIFY2(tooltip.endsWith(QStringLiteral("Denominated inputs have 0 of 2 rounds on average")),
                 qPrintable(tooltip));

        // Nothing spendable: no inputs, whatever is mixed.
        panel.page->setBalance(0, 0, 0, 7 * QVX, 0, 0, 0);
        QCOMPARE(panel.Progress()->value(), 0);
        QCOMPARE(panel.Progress()->toolTip(), QStringLiteral("No inputs detected"));
        QCOMPARE(panel.Label("labelAmountRounds")->toolTip(), QStringLiteral("No inputs detected"));
        // An empty wallet is not treated as a shortfall: the target of 1 is shown without red or
        // tilde.
        QCOMPARE(panel.Label("labelAmountRounds")->text(),
                 Cut(AmountHtml(FerroxUnits::QVX, QVX), FerroxUnits::QVX) + QStringLiteral(" / 2 Rounds"));
    }

    // Both sides of the limit with mixing off: 99 is marked red, 100 is not.
    void keysLeftTurnRedBelowAHundred_data()
    {
        QTest::addColumn<qint64>("keys");
        QTest::addColumn<QString>("keysText");
        QTest::newRow("99") << 99LL << RED + "keys left: 99</span>";
        QTest::newRow("100") << 100LL << QStringLiteral("keys left: 100");
    }

    void keysLeftTurnRedBelowAHundred()
    {
        QFETCH(qint64, keys);
        QFETCH(QString, keysText);
        OverviewGround ground;
        Panel panel(ground, true);
        OverviewGround::SetKeysLeft(keys);
        panel.page->cloakPayStatus();
        QCOMPARE(panel.Label("labelCloakPayEnabled")->toolTip(), keysText);
        // With the advanced controls on, the key count is appended to the status as well as shown
        // in the tooltip.
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), "Disabled, " + keysText);
        QCOMPARE(panel.Button("toggleCloakPay")->text(), QStringLiteral("Start Mixing"));
        QCOMPARE(panel.Label("labelCloakPayLastMessage")->text(), QString());
        // The tick replaces the stored count with 20, the figure the row "forced refresh"
        // subtracts from.
        QCOMPARE(mixingClientSettings.nGuiBlockCount.load(), 20);
        // With mixing off even 99 keys cause no backup, so the counter stays as it was set;
        // compare lowKeysWhileMixingBackUp.
        QCOMPARE(OverviewGround::KeysLeft(), keys);
    }

    // The warning option decides about the box alone: at 99 keys the backup is made either way. At
    // 100 neither happens.
    void lowKeysWhileMixingBackUp_data()
    {
        QTest::addColumn<qint64>("keys");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("backedUp");
        QTest::newRow("99 keys, warning on") << 99LL << true << 1 << true;
        QTest::newRow("99 keys, warning off") << 99LL << false << 0 << true;
        QTest::newRow("100 keys") << 100LL << true << 0 << false;
    }

    void lowKeysWhileMixingBackUp()
    {
        QFETCH(qint64, keys);
        QFETCH(bool, warn);
        QFETCH(int, boxes);
        QFETCH(bool, backedUp);
        OverviewGround ground;
        // Stored before the panel is built, since the options model is created there and takes its
        // values from the settings.
        QSettings().setValue(QStringLiteral("fLowKeysWarning"), warn);
        Panel panel(ground);
        // Switches mixing on without the button, so neither the minimum nor the unlock plays a
        // part. It has to follow the panel, whose construction may change the client's settings.
        mixingClientSettings.fEnableAutoMixing = true;
        OverviewGround::SetKeysLeft(keys);
        ModalRecorder seen;
        panel.page->cloakPayStatus();
        QCOMPARE(seen.Seen().size(), boxes);
        if (boxes) {
            // Just the fixed start and end are compared; the middle of the text is left open.
            QVERIFY(seen.Texts().at(0).startsWith(
                QStringLiteral("Very low number of keys left since last automatic backup!<br><br>")));
            QVERIFY(seen.Texts().at(0).endsWith(QStringLiteral("<br><br>Note: You turn this message off in options.")));
            QCOMPARE(panel.Label("labelCloakPayEnabled")->toolTip(), seen.Texts().at(0));
        }
        // A backup sets the counter to the number of external keys in the pool. Without one it
        // keeps the value the test gave it.
        const int64_t pool = static_cast<int64_t>(ground.Wallet().KeypoolCountExternalKeys());
        QCOMPARE(OverviewGround::KeysLeft(), backedUp ? pool : keys);
        // One tick makes one file. A folder that does not exist lists as empty, which covers the
        // row without a backup.
        QCOMPARE(QDir(QString::fromStdString(GetBackupsDir().string())).entryList(QDir::Files).size(),
                 backedUp ? 1 : 0);
        // Without the advanced controls the status carries no key count.
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), QStringLiteral("Enabled"));
        // A backup that succeeds leaves the configured number alone; a failed one turns it into
        // -1, as aFailedBackupSwitchesThePanelOff shows.
        QCOMPARE(nWalletBackups.load(), 10);
        QVERIFY(panel.Label("labelCloakPayLastMessage")->text().startsWith(QStringLiteral("Last CloakPay message:\n")));
    }

    // A modal box runs its own event loop, so the page's timer can call cloakPayStatus again from
    // within itself. Such a nested tick must not stack a second box on the first.
    void aTickWaitsForTheOpenBox()
    {
        OverviewGround ground;
        QSettings().setValue(QStringLiteral("fLowKeysWarning"), true);
        Panel panel(ground);
        mixingClientSettings.fEnableAutoMixing = true;
        OverviewGround::SetKeysLeft(5);
        // Two more ticks come while the first tick's box is open.
        OverviewPage* page = panel.page.get();
        // Runs while the box is still open and before the recorder answers it, which is just where
        // timer ticks would arrive.
        ModalRecorder seen([page] {
            page->cloakPayStatus();
            page->cloakPayStatus();
        });
        panel.page->cloakPayStatus();
        QCOMPARE(seen.Seen().size(), 1);
        QCOMPARE(OverviewGround::KeysLeft(), static_cast<int64_t>(ground.Wallet().KeypoolCountExternalKeys()));
    }

    // The tick reads its figures under the chain's and the wallet's locks, but a box it opens waits
    // for the user without them: the node's threads go on meanwhile.
    void aBoxOfTheTickHoldsNeitherLock()
    {
        OverviewGround ground;
        QSettings().setValue(QStringLiteral("fLowKeysWarning"), true);
        Panel panel(ground);
        mixingClientSettings.fEnableAutoMixing = true;
        OverviewGround::SetKeysLeft(5);
        bool chainFree = false;
        bool walletFree = false;
        CWallet& wallet = ground.Wallet();
        // The attempt is made from another thread because these locks are recursive: the GUI
        // thread would get them even while holding them itself.
        ModalRecorder seen([&] {
            std::thread([&] {
                // The chain's lock is tried before the wallet's. Both attempts return at once, so
                // a lock that is held gives false instead of hanging the test.
                TRY_LOCK(cs_main, lockMain);
                chainFree = lockMain.OwnsLock();
                TRY_LOCK(wallet.cs_wallet, lockWallet);
                walletFree = lockWallet.OwnsLock();
            }).join();
        });
        // The flags are written on the helper thread, which is joined inside the callback, so they
        // can be read after this call without a lock.
        panel.page->cloakPayStatus();
        QCOMPARE(seen.Seen().size(), 1);
        QVERIFY(chainFree);
        QVERIFY(walletFree);
    }

    // A core thread holding the chain or the wallet (the send page's preparation, a rescan) makes
    // the tick skip, not wait; the next tick with the lock free refreshes. The holder gives its
    // lock up after a minute at the latest, so a tick that waits ends refreshed and fails here.
    void aTickSkipsWhileACoreThreadHoldsALock_data()
    {
        QTest::addColumn<bool>("wallet");
        QTest::newRow("chain held") << false;
        QTest::newRow("wallet held") << true;
    }

    void aTickSkipsWhileACoreThreadHoldsALock()
    {
        QFETCH(bool, wallet);
        OverviewGround ground;
        Panel panel(ground, true);
        // A value the tooltip does not show yet, so its appearance proves that a tick refreshed.
        OverviewGround::SetKeysLeft(150);
        QLabel* enabled = panel.Label("labelCloakPayEnabled");
        const QString before = enabled->toolTip();

        // The mutex and condition variable carry two messages: held tells the test that the lock
        // is taken, release tells the holder to let go.
        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        bool release = false;
        std::thread holder([&] {
            CCriticalSection& cs = wallet ? ground.Wallet().cs_wallet : cs_main;
            // Taken before held is announced and kept to the end of the lambda, so it spans the
            // whole wait below.
            LOCK(cs);
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::minutes(1), [&] { return release; });
        });
        {
            std::unique_lock<std::mutex> lock(m);
            // Without this wait the tick could run before the holder has its lock, and would
            // refresh.
            cv.wait(lock, [&] { return held; });
        }
        panel.page->cloakPayStatus();
        const QString during = enabled->toolTip();
        {
            // Set under the mutex, so the change cannot fall between the holder's check of release
            // and its going to sleep, where the wake-up would be lost.
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        // Joined before the first comparison: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the program.
        holder.join();
        QCOMPARE(during, before);
        // If the tooltip had shown 150 from the start, finding it unchanged would prove nothing.
        QVERIFY(before != QStringLiteral("keys left: 150"));

        panel.page->cloakPayStatus();
        QCOMPARE(enabled->toolTip(), QStringLiteral("keys left: 150"));
    }

    void aFailedBackupSwitchesThePanelOff_data()
    {
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QString>("box");
        // A file in the folder's place: the copy fails.
        QTest::newRow("copy failed") << false
                                     << "WARNING! Something went wrong on automatic backup:<br><br>Failed to create "
                                        "backup ";
        // A link to nowhere in the folder's place: the folder cannot be made.
        QTest::newRow("no folder") << true
                                   << "ERROR! Failed to create automatic backup:<br><br>Wasn't able to create wallet "
                                      "backup folder ";
    }

    void aFailedBackupSwitchesThePanelOff()
    {
        QFETCH(bool, folderMissing);
        QFETCH(QString, box);
        OverviewGround ground;
        // With the low-keys warning off, the one box expected below can only come from the failed
        // backup. The option does not silence that.
        QSettings().setValue(QStringLiteral("fLowKeysWarning"), false);
        Panel panel(ground);
        mixingClientSettings.fEnableAutoMixing = true;
        OverviewGround::SetKeysLeft(10);
        const QString folder = QString::fromStdString(GetBackupsDir().string());
        if (folderMissing) {
            // The call fails if something already stands at the folder's path, so it also confirms
            // that no backup folder exists yet.
            QVERIFY(QFile::link(ground.Chain().Dir() + QStringLiteral("/nowhere/backups"), folder));
        } else {
            // Opening for writing creates the empty file; it stays there when blocker goes out of
            // scope and closes it.
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        ModalRecorder seen;
        panel.page->cloakPayStatus();
        QCOMPARE(seen.Seen().size(), 1);
        QVERIFY2(seen.Texts().at(0).startsWith(box), qPrintable(seen.Texts().at(0)));
        if (folderMissing) {
            // Just the missing folder's box ends with this sentence; the tooltip checked below is
            // the same for both failures.
            QVERIFY(seen.Texts().at(0).endsWith(
                QStringLiteral("<br>Mixing is disabled, please close your wallet and fix the issue!")));
        }
        // Minus one is the failed state, the same value with which panelStatesAtConstruction
        // expects a panel that is off from the start.
        QCOMPARE(nWalletBackups.load(), -1);
        QVERIFY(!panel.Frame()->isEnabled());
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), false);
        QCOMPARE(panel.Label("labelCloakPayEnabled")->toolTip(),
                 QStringLiteral("ERROR! Failed to create automatic backup, see debug.log for details.<br><br>Mixing "
                                "is disabled, please close your wallet and fix the issue!"));
    }

    void backupStatesOfAReadyPanel()
    {
        OverviewGround ground;
        Panel panel(ground, true);
        mixingClientSettings.fEnableAutoMixing = true;
        // Exactly 100 keys: no red text and no automatic backup get in the way of the states set
        // by hand.
        OverviewGround::SetKeysLeft(100);

        // Set after construction, so the page begins ready and meets the state in a tick. Minus
        // two changes the tooltip alone: mixing stays on and the panel stays enabled.
        nWalletBackups = -2;
        OverviewGround::SetSessionDenom(0);
        panel.page->cloakPayStatus();
        QCOMPARE(panel.Label("labelCloakPayEnabled")->toolTip(),
                 QStringLiteral("WARNING! Failed to replenish keypool, please unlock your wallet to do so."));
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), QStringLiteral("Enabled, keys left: 100"));
        QCOMPARE(panel.Label("labelSubmittedDenom")->text(), QStringLiteral("N/A"));
        // 1 << 1 is 2, the value passed to DenominationsText for the expected text; zero above
        // gave "N/A".
        OverviewGround::SetSessionDenom(1 << 1);
        panel.page->cloakPayStatus();
        QCOMPARE(panel.Label("labelSubmittedDenom")->text(), QString::fromStdString(CCloakPay::DenominationsText(2)));
        QVERIFY(panel.Frame()->isEnabled());

        // Failed: disabled for good; later ticks only find mixing off.
        nWalletBackups = -1;
        panel.page->cloakPayStatus();
        QVERIFY(!panel.Frame()->isEnabled());
        QCOMPARE(panel.Button("toggleCloakPay")->text(), DISABLED);
        QCOMPARE(panel.Button("cloakPayAuto")->text(), DISABLED);
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), RED + DISABLED + "</span>");
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), false);
        // The first tick switched mixing off, so this one takes the ordinary path for mixing off
        // and writes the usual texts again. The frame stays disabled all the same, and the timer
        // keeps running.
        panel.page->cloakPayStatus();
        QCOMPARE(panel.Button("toggleCloakPay")->text(), QStringLiteral("Start Mixing"));
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), QStringLiteral("Disabled, keys left: 100"));
        QVERIFY(!panel.Frame()->isEnabled());
        QVERIFY(panel.Timer()->isActive());
    }

    // "Enabled/Disabled" is the status before any tick has run. Rows that end in a disabled panel
    // start with mixing on where possible, to show that the page turns it off.
    void panelStatesAtConstruction_data()
    {
        QTest::addColumn<bool>("lite");
        QTest::addColumn<bool>("masternode");
        QTest::addColumn<int>("backups");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<bool>("timer");
        QTest::newRow("ready, off") << false << false << 10 << false << "Start Mixing" << "Enabled/Disabled" << ""
                                    << true;
        QTest::newRow("ready, on") << false << false << 10 << true << "Stop Mixing" << "Enabled/Disabled" << ""
                                   << true;
        // Lite mode leaves the button's text and the frame as they are and starts no timer; it
        // does not count as unavailable below.
        QTest::newRow("lite") << true << false << 10 << true << "Start/Stop Mixing" << "Enabled/Disabled" << ""
                              << false;
        QTest::newRow("masternode") << false << true << 10 << true << DISABLED << "Enabled/Disabled" << "" << false;
        // Zero backups and failed ones lead to the same disabled panel and tooltip.
        QTest::newRow("backups off") << false << false << 0 << true << DISABLED << RED + DISABLED + "</span>"
                                     << "Automatic backups are disabled, no mixing available!" << false;
        QTest::newRow("backups failed") << false << false << -1 << false << DISABLED << RED + DISABLED + "</span>"
                                        << "Automatic backups are disabled, no mixing available!" << false;
    }

    void panelStatesAtConstruction()
    {
        QFETCH(bool, lite);
        QFETCH(bool, masternode);
        QFETCH(int, backups);
        QFETCH(bool, enabled);
        QFETCH(QString, toggle);
        QFETCH(QString, status);
        QFETCH(QString, statusTip);
        QFETCH(bool, timer);
        OverviewGround ground;
        // These globals have to be set before the panel, because the page decides its state while
        // it is being built. The ground's destructor restores them.
        fLiteMode = lite;
        fMasternodeMode = masternode;
        nWalletBackups = backups;
        mixingClientSettings.fEnableAutoMixing = enabled;
        Panel panel(ground, true);
        QCOMPARE(panel.Button("toggleCloakPay")->text(), toggle);
        QCOMPARE(panel.Label("labelCloakPayEnabled")->text(), status);
        QCOMPARE(panel.Label("labelCloakPayEnabled")->toolTip(), statusTip);
        QCOMPARE(panel.Timer() != nullptr, timer);
        if (timer) QCOMPARE(panel.Timer()->interval(), 1000);
        // Taken from the button's expected text, so a new row needs no column of its own for it.
        const bool unavailable = toggle == DISABLED;
        QCOMPARE(panel.Frame()->isEnabled(), !unavailable);
        if (unavailable) QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), false);
        // Only a ready page makes the backups itself.
        QCOMPARE(mixingClientSettings.fAutoBackupWhenLow.load(), !timer);
        // The page is never shown here, so isVisible() would be false in any case. isVisibleTo
        // asks whether the frame would appear along with the page, and it would not, even with the
        // advanced controls on.
        QVERIFY(!panel.Frame()->isVisibleTo(panel.page.get()));
        if (lite) {
            // In lite mode the amount line and the progress tooltip are not worked out and keep
            // their initial values.
            QCOMPARE(panel.Label("labelAmountRounds")->text(), QStringLiteral("0 MERVO / 0 Rounds"));
            QCOMPARE(panel.Progress()->toolTip(), QString());
        }
    }

    void theFirstPressExplainsTheFilterOnce()
    {
        OverviewGround ground;
        // Mixing is already on, so the first press stops it. That shows the explanation does not
        // depend on starting.
        mixingClientSettings.fEnableAutoMixing = true;
        Panel panel(ground);
        {
            ModalRecorder seen;
            panel.Button("toggleCloakPay")->click();
            QCOMPARE(seen.Texts(), QStringList{QStringLiteral(
                                       "If you don't want to see internal CloakPay fees/transactions select \"Most "
                                       "Common\" as Type on the \"Transactions\" tab.")});
            QCOMPARE(seen.Seen().at(0).kind, QStringLiteral("information"));
        }
        // The stored mark is what keeps the box from coming back on the next press; MixedBefore
        // writes the same one.
        QCOMPARE(QSettings().value(QStringLiteral("hasMixed")).toString(), QStringLiteral("hasMixed"));
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), false);
        QCOMPARE(panel.Button("toggleCloakPay")->text(), QStringLiteral("Start Mixing"));

        // The second press is a start with nothing to spend. The refusal must be its only box,
        // which shows that the explanation is not repeated.
        panel.Spendable(0);
        ModalRecorder seen;
        panel.Button("toggleCloakPay")->click();
        QCOMPARE(seen.Seen().size(), 1);
        QVERIFY(seen.Texts().at(0).startsWith(QStringLiteral("CloakPay requires at least")));
    }

    void aLockedWalletAsksForTheMixingUnlock()
    {
        OverviewGround ground;
        const SecureString passphrase("the passphrase");
        // Encrypted before the panel is made and left locked, so a press of the button has to ask
        // for the passphrase.
        QVERIFY(ground.Wallet().EncryptWallet(passphrase));
        MixedBefore();
        Panel panel(ground);
        panel.Spendable(OverviewGround::MixingMinimum());

        // Declined: nobody unlocks.
        int asked = 0;
        // The handler counts the request and leaves the wallet locked, which the page takes as a
        // refusal. A QVERIFY in here ends just the lambda, though the test is still marked as
        // failed.
        auto declined = connect(&ground.Model(), &WalletModel::requireUnlock, [&](bool fForMixingOnly) {
            ++asked;
            QVERIFY(fForMixingOnly);
        });
        {
            ModalRecorder seen;
            panel.Button("toggleCloakPay")->click();
            QCOMPARE(seen.Texts(), QStringList{QStringLiteral(
                                       "Wallet is locked and user declined to unlock. Disabling CloakPay.")});
        }
        QCOMPARE(asked, 1);
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), false);
        // Even a declined start asks for a refresh, so that the next tick shows mixing off again.
        QCOMPARE(mixingClientSettings.nGuiBlockCount.load(), std::numeric_limits<int>::max());
        // Otherwise the counting handler would also run for the second request.
        disconnect(declined);

        // Unlocked for mixing: mixing starts and the wallet stays unlocked for mixing only.
        connect(&ground.Model(), &WalletModel::requireUnlock,
                [&](bool) { QVERIFY(ground.Model().setWalletLocked(false, passphrase, true)); });
        ModalRecorder seen;
        panel.Button("toggleCloakPay")->click();
        QCOMPARE(seen.Seen().size(), 0);
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), true);
        // The mixing unlock remains in place after the press, but does not open the wallet for
        // other spending.
        QCOMPARE(ground.Model().getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
    }

    void noAmountOpensThePresets()
    {
        OverviewGround ground;
        MixedBefore();
        Panel panel(ground);
        // Zero stands for no amount chosen. It is set after the panel, as the options model would
        // overwrite it.
        mixingClientSettings.nAmount = 0;
        // Enough to pass the minimum, so the presets are the one window to open.
        panel.Spendable(OverviewGround::MixingMinimum());
        ModalRecorder seen;
        panel.Button("toggleCloakPay")->click();
        QCOMPARE(seen.Seen().size(), 1);
        QCOMPARE(seen.Seen().at(0).kind, QStringLiteral("NocmixConfig"));
        // The recorder closes the presets without choosing any, and mixing stays on nevertheless.
        QCOMPARE(mixingClientSettings.fEnableAutoMixing.load(), true);
    }

    void resetTryAndInfo()
    {
        OverviewGround ground;
        Panel panel(ground, true);
        ModalRecorder seen;
        panel.Button("cloakPayAuto")->click(); // no connection manager: nothing to try with
        panel.Button("cloakPayReset")->click();
        // click() works on a hidden button as long as it is enabled, so the panel's actions can be
        // tested without showing it.
        panel.Button("cloakPayInfo")->click();
        // The try button opened nothing, so the reset message comes first and the help dialog
        // second.
        QCOMPARE(seen.Seen().size(), 2);
        QCOMPARE(seen.Texts().at(0), QStringLiteral("CloakPay was successfully reset."));
        QCOMPARE(seen.Seen().at(1).kind, QStringLiteral("HelpMessageDialog"));
        QVERIFY(!panel.Button("cloakPayInfo")->isVisibleTo(panel.page.get()));
    }

    void grab()
    {
        OverviewGround ground;
        ground.Chain().Receive(WalletGround::ScriptOf(ground.OwnKey()), 25 * QVX, 1);
        Panel panel(ground, true);
        mixingClientSettings.nAmount = 10;
        // Well above the limit of 100, so the picture shows no red key count.
        OverviewGround::SetKeysLeft(1000);
        // Called by hand so the labels hold real figures without waiting for the timer.
        panel.page->cloakPayStatus();
        panel.page->resize(960, 585);
        panel.page->show();
        // The frame stays hidden in the program; shown here for the reviewer only.
        panel.Frame()->show();
        // Waits for the window system to show the window, so the picture is taken of a page that
        // is laid out.
        QVERIFY(QTest::qWaitForWindowExposed(panel.page.get()));
        QVERIFY(SaveScreenshot(*panel.Frame(), QStringLiteral("cloakpay-panel")));
    }
};

// Registers the class with the test program. The include after it is needed because a Q_OBJECT
// class defined in a .cpp file must have its generated code compiled in the same file.
ZORVANE_QT_TEST(OverviewMixingTests);
#include "overview_mixing_test.moc"
