// The overview page's CloakPay panel: the status tick, the completion figure and the buttons.
#include "qt/overview_page.h"

#include "ui_overviewpage.h"

#include "qt/client_model.h"
#include "qt/ferrox_units.h"
#include "qt/help_message_dialog.h"
#include "qt/mixing_progress.h"
#include "qt/nocmix_config.h"
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/time.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"

#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>

#include <limits>
#include <optional>

namespace {

// Fewer keys left than this since the latest automatic backup count as low.
constexpr int64_t LOW_KEYS_THRESHOLD = 100;
// The largest mixing collateral: with the smallest denomination, the least balance mixing needs.
constexpr CAmount MAX_COLLATERAL = 400000;
// Written into the cached block height, it makes the next status tick recompute the figure.
constexpr int FORCE_REFRESH_HEIGHT = std::numeric_limits<int>::max();

// These two go in pairs around a piece of text. Labels and tooltips recognise the tag and show the
// whole string as rich text.
const QString RED_SPAN = QStringLiteral("<span style='color:red;'>");
const QString END_SPAN = QStringLiteral("</span>");

// Gate for both the status tick and the completion figure: nothing is recomputed while the chain
// is catching up or once shutdown was requested.
bool MayRefresh() { return IsBlockchainSynced() && !ShutdownRequested(); }

// The chain's and the wallet's locks, each tried once and, when taken, held until the end of the
// scope. Taken() is false while a core thread holds either (a send being prepared, a rescan): the
// tick then waits for a later one rather than for the lock, so that the window keeps answering.
class CoreAndWalletTryLock
{
public:
    // The last argument, true, asks for a try instead of a wait. The wallet's lock is tried only
    // once the chain's is held, which keeps the order chain first, wallet second.
    CoreAndWalletTryLock() : lockMain(cs_main, "cs_main", __FILE__, __LINE__, true)
    {
        if (lockMain.OwnsLock() && pwalletMain) {
            lockWallet.emplace(pwalletMain->cs_wallet, "cs_wallet", __FILE__, __LINE__, true);
        }
    }
    // An empty lockWallet beside a held chain lock means that there is no wallet, and counts as
    // taken. If the chain's lock was refused, the first test already gives false.
    bool Taken() const { return lockMain.OwnsLock() && (!lockWallet || lockWallet->OwnsLock()); }

private:
    // Declared in the order of locking, so that destruction, which runs in reverse, releases the
    // wallet before the chain.
    CCriticalLock lockMain;
    std::optional<CCriticalLock> lockWallet;
};

// The text without its first "." and the unit's decimals after it.
QString WithoutDecimals(const QString& text, int unit)
{
    // With a unit of 8 decimals, 9 characters go: "12.00000000 X" becomes "12 X". The decimals are
    // cut, not rounded, and unit must be the one the text was formatted in, or too much or too
    // little is removed.
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return text;
    QString cut = text;
    return cut.remove(dot, FerroxUnits::decimals(unit) + 1);
}

QString AmountHtml(int unit, CAmount amount)
{
    return FerroxUnits::formatHtmlWithUnit(unit, amount, false, FerroxUnits::separatorAlways);
}

// cloakPayStatus calls this while its try lock already holds cs_wallet, so the second lock here
// relies on the mutex being recursive. Without a wallet the result is 0, which the tick shows in
// red as a low count.
int64_t KeysLeftSinceAutoBackup()
{
    if (!pwalletMain) return 0;
    LOCK(pwalletMain->cs_wallet);
    return pwalletMain->nKeysLeftSinceAutoBackup;
}

} // namespace

void OverviewPage::showMessageBox(const QString& text, bool fInformation)
{
    // exec() runs a nested event loop until the box is closed, and timers and other slots keep
    // running in it. Callers therefore must not hold the chain's, the wallet's or the mixing
    // client's lock.
    QMessageBox box(fInformation ? QMessageBox::Information : QMessageBox::Warning, tr("CloakPay"), text,
                    QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void OverviewPage::showAmountAndRounds(CAmount nTarget, CAmount nMaxToMix)
{
    const int nRounds = mixingClientSettings.nRounds;
    const QString amountText = AmountHtml(nDisplayUnit, nTarget);
    const QString rounds = tr("%n Rounds", "", nRounds);
    // Equality counts as enough. With a target of 1000 and 2 rounds, 1000 mixable coins give a
    // plain "1000" with the rounds after it; 600 give a red line that starts with "~600" in a unit
    // with decimals.
    if (nMaxToMix >= nTarget) {
        ui->labelAmountRounds->setToolTip(tr("Found enough compatible inputs to anonymize %1").arg(amountText));
        ui->labelAmountRounds->setText(WithoutDecimals(amountText, nDisplayUnit) + QStringLiteral(" / ") + rounds);
        return;
    }
    const QString maxText = AmountHtml(nDisplayUnit, nMaxToMix);
    ui->labelAmountRounds->setToolTip(tr("Not enough compatible inputs to anonymize <span style='color:red;'>%1</span>,"
                                         "<br>will anonymize <span style='color:red;'>%2</span> instead")
                                          .arg(amountText, maxText));
    // A factor of 1 is the smallest unit, where no decimals are cut and the figure is exact. In
    // the larger units the cut text may be below the real amount, hence the "~".
    const QString approximately = FerroxUnits::factor(nDisplayUnit) == 1 ? QString() : QStringLiteral("~");
    ui->labelAmountRounds->setText(RED_SPAN + approximately + WithoutDecimals(maxText, nDisplayUnit) +
                                   QStringLiteral(" / ") + rounds + END_SPAN);
}

// Runs on new balances, on changed rounds or amount, and from the status tick. The amount line is
// renewed first; the costlier completion balances are read only for the advanced controls.
void OverviewPage::updateCloakPayProgress()
{
    // In lite mode the panel keeps its form texts.
    if (fLiteMode || !MayRefresh() || !pwalletMain) return;

    const int nRounds = mixingClientSettings.nRounds;
    // The setting counts whole coins while balances use the small unit, so it is scaled up here.
    // The cast makes the multiplication run in CAmount's width.
    const CAmount nTarget = static_cast<CAmount>(mixingClientSettings.nAmount) * PILTS_PER_COIN;
    // Tests for exactly zero: the -1 of a balance that is not known yet does not count as an empty
    // wallet. The bar is set back to 0 so that no earlier figure stays on it.
    if (currentBalance == 0) {
        const QString none = tr("No inputs detected");
        ui->cloakPayProgress->setValue(0);
        ui->cloakPayProgress->setToolTip(none);
        ui->labelAmountRounds->setText(WithoutDecimals(AmountHtml(nDisplayUnit, nTarget), nDisplayUnit) +
                                       QStringLiteral(" / ") + tr("%n Rounds", "", nRounds));
        ui->labelAmountRounds->setToolTip(none);
        return;
    }

    const CAmount nMaxToMix =
        AmountToMix(ReadAnonymizableBalance(*pwalletMain), currentAnonymizedBalance, nTarget);
    // With nothing left to mix, the amount line and the bar keep what they showed before.
    if (nMaxToMix <= 0) return;
    showAmountAndRounds(nTarget, nMaxToMix);
    if (!fShowAdvancedCPUI) return;

    MixingBalances balances;
    ReadCompletionBalances(*pwalletMain, balances);
    const MixingProgress progress = ComputeMixingProgress(balances.nDenominated, balances.nNormalizedAnonymized,
                                                          currentAnonymizedBalance, nMaxToMix, nRounds);
    // The cast cuts the fraction: 99.7 shows as 99, so the bar does not read full too early.
    ui->cloakPayProgress->setValue(static_cast<int>(progress.overall));
    // Each arg() binds to the literal or tr() text directly before it, so every piece fills its
    // own placeholder before the pieces are joined. The last text uses %5, which works because
    // arg() replaces the lowest-numbered placeholder present.
    ui->cloakPayProgress->setToolTip(
        QStringLiteral("<b>") + tr("Overall progress") + QStringLiteral(": %1%</b><br/>").arg(progress.overall) +
        tr("Denominated") + QStringLiteral(": %1%<br/>").arg(progress.denomPart) + tr("Mixed") +
        QStringLiteral(": %1%<br/>").arg(progress.mixedPart) + tr("Anonymized") +
        QStringLiteral(": %1%<br/>").arg(progress.anonPart) +
        tr("Denominated inputs have %5 of %n rounds on average", "", nRounds)
            .arg(static_cast<double>(balances.nAverageRounds)));
}

// Works in two phases: the figures are read under both core locks, then the labels, boxes and
// backup are handled without them. A tick that returns early leaves the labels alone and the next
// one tries again.
void OverviewPage::cloakPayStatus()
{
    // A box opened below runs its own event loop, in which this timer keeps firing: one tick at
    // a time, or every second with few keys left would stack another box on the open one.
    if (fInCloakPayStatus) return;
    if (!MayRefresh()) return;
    int64_t nKeysLeft = 0;
    {
        // The figures are read under the locks the test took: a send preparation that starts
        // after the test waits for them instead of the window waiting for its coin selection.
        const CoreAndWalletTryLock locks;
        if (!locks.Taken()) return;
        const int nBestHeight = clientModel ? clientModel->getNumBlocks() : 0;

        // Shared by every page: while blocks come faster than about one a millisecond, skip.
        static int64_t nLastCloakPayUpdate = 0;
        // Widened before subtracting. After a forced refresh the cached height is the largest int,
        // so the difference turns far negative: at block 500 it is 500 - 2147483647 = -2147483147.
        const int64_t nBlockDiff = static_cast<int64_t>(nBestHeight) - mixingClientSettings.nGuiBlockCount;
        const int64_t nNow = GetTimeMilliseconds();
        if (StatusRefreshTooSoon(nBlockDiff, nNow - nLastCloakPayUpdate)) return;
        // Stored only by a tick that goes on, so the elapsed time keeps growing over skipped ticks
        // and the next one is more likely to pass.
        nLastCloakPayUpdate = nNow;

        nKeysLeft = KeysLeftSinceAutoBackup();
        // A panel switched off by a failed backup keeps its last figure.
        const bool fFigureShown = !mixingClientSettings.fEnableAutoMixing || nWalletBackups != -1;
        // The figure is recomputed once per height. After FORCE_REFRESH_HEIGHT was written, block
        // 500 differs from it, so 500 is stored and the figure renewed. While the figure is frozen
        // the cached height stays old too.
        if (fFigureShown && nBestHeight != mixingClientSettings.nGuiBlockCount) {
            mixingClientSettings.nGuiBlockCount = nBestHeight;
            updateCloakPayProgress();
        }
    }
    // The rest runs without them: its boxes wait for the user, and the mixing client's lock comes
    // before the chain's.
    QScopedValueRollback<bool> inStatus(fInCloakPayStatus, true);
    refreshCloakPayStatus(nKeysLeft);
}

void OverviewPage::refreshCloakPayStatus(int64_t nKeysLeft)
{
    QString keysText = tr("keys left: %1").arg(nKeysLeft);
    if (nKeysLeft < LOW_KEYS_THRESHOLD) keysText = RED_SPAN + keysText + END_SPAN;
    ui->labelCloakPayEnabled->setToolTip(keysText);
    const QString keysSuffix = fShowAdvancedCPUI ? QStringLiteral(", ") + keysText : QString();

    // With mixing off the tick ends here: no backup is attempted and no session data is read.
    // Setting the button text again also covers a flag that was cleared by something other than
    // the button.
    if (!mixingClientSettings.fEnableAutoMixing) {
        ui->labelCloakPayLastMessage->setText(QString());
        ui->toggleCloakPay->setText(tr("Start Mixing"));
        ui->labelCloakPayEnabled->setText(tr("Disabled") + keysSuffix);
        return;
    }

    // 99 keys trigger a backup, 100 do not, and a failed state (negative) is not retried. This
    // stands before the tests of nWalletBackups below, so that a failure recorded during the
    // backup is acted on in the same tick.
    if (nWalletBackups > 0 && nKeysLeft < LOW_KEYS_THRESHOLD) backupOnLowKeys();

    // The flag is read again because a box may have been open in between. The suffix still has the
    // count from before a backup; the next tick brings the new one.
    ui->labelCloakPayEnabled->setText((mixingClientSettings.fEnableAutoMixing ? tr("Enabled") : tr("Disabled")) +
                                      keysSuffix);

    if (nWalletBackups == -1) {
        // Also replaces the label text set just above with the red "(Disabled)"; the tooltip that
        // follows gives the reason.
        disableMixingControls();
        ui->labelCloakPayEnabled->setToolTip(tr("ERROR! Failed to create automatic backup") + QStringLiteral(", ") +
                                             tr("see debug.log for details.") + QStringLiteral("<br><br>") +
                                             tr("Mixing is disabled, please close your wallet and fix the issue!"));
        return;
    }
    // Unlike -1 this state only warns: mixing stays on and the message and denomination below are
    // still refreshed.
    if (nWalletBackups == -2) {
        ui->labelCloakPayEnabled->setToolTip(
            tr("WARNING! Failed to replenish keypool, please unlock your wallet to do so."));
    }

    const std::string strStatus = mixingClient.StatusText();
    const QString text = tr("Last CloakPay message:\n") + QString::fromStdString(strStatus);
    // The label itself serves as memory of the last message, so the log gets a line when the text
    // changes and not one per second.
    if (text != ui->labelCloakPayLastMessage->text()) {
        LogPrintf("OverviewPage::cloakPayStatus -- Last CloakPay message: %s\n", strStatus);
    }
    ui->labelCloakPayLastMessage->setText(text);

    int nSessionDenom;
    {
        // Only the copy is made under the lock; the text is built after its release. A
        // denomination of 0 is shown as "N/A".
        LOCK(mixingClient.cs_nocmix);
        nSessionDenom = mixingClient.nSessionDenom;
    }
    ui->labelSubmittedDenom->setText(nSessionDenom == 0
                                         ? tr("N/A")
                                         : QString::fromStdString(CCloakPay::DenominationsText(nSessionDenom)));
}

// The setting decides only whether the user is warned; the backup is tried in both cases. The
// warning comes first and is modal, so the backup waits until the box is closed.
void OverviewPage::backupOnLowKeys()
{
    if (QSettings().value(QStringLiteral("fLowKeysWarning")).toBool()) {
        const QString warnText =
            tr("Very low number of keys left since last automatic backup!") + QStringLiteral("<br><br>") +
            tr("We are about to create a new automatic backup for you, however "
               "<span style='color:red;'> you should always make sure you have backups "
               "saved in some safe place</span>!") +
            QStringLiteral("<br><br>") + tr("Note: You turn this message off in options.");
        ui->labelCloakPayEnabled->setToolTip(warnText);
        LogPrintf("OverviewPage::cloakPayStatus -- Very low number of keys left since last automatic backup, "
                  "warning user and trying to create new backup...\n");
        showMessageBox(warnText);
    } else {
        LogPrintf("OverviewPage::cloakPayStatus -- Very low number of keys left since last automatic backup, "
                  "skipping warning and trying to create new backup...\n");
    }

    std::string strBackupWarning;
    std::string strBackupError;
    // On failure a warning and an error are reported separately, so one attempt can open two
    // boxes. If both texts are empty, it returns without telling the user.
    if (AutoBackupWallet(pwalletMain.get(), "", strBackupWarning, strBackupError)) return;
    if (!strBackupWarning.empty()) {
        LogPrintf("OverviewPage::cloakPayStatus -- WARNING! Something went wrong on automatic backup: %s\n",
                  strBackupWarning);
        showMessageBox(tr("WARNING! Something went wrong on automatic backup") + QStringLiteral(":<br><br>") +
                       QString::fromStdString(strBackupWarning));
    }
    // This box just informs. The controls are switched off by refreshCloakPayStatus, when it finds
    // nWalletBackups at -1 after this method returns.
    if (!strBackupError.empty()) {
        LogPrintf("OverviewPage::cloakPayStatus -- ERROR! Failed to create automatic backup: %s\n", strBackupError);
        showMessageBox(tr("ERROR! Failed to create automatic backup") + QStringLiteral(":<br><br>") +
                       QString::fromStdString(strBackupError) + QStringLiteral("<br>") +
                       tr("Mixing is disabled, please close your wallet and fix the issue!"));
    }
}

void OverviewPage::toggleCloakPay()
{
    QSettings settings;
    // The hint appears on the first click, whichever way mixing is then switched. The key sits in
    // the settings store, so emptying that store brings the hint back.
    if (settings.value(QStringLiteral("hasMixed")).toString().isEmpty()) {
        showMessageBox(tr("If you don't want to see internal CloakPay fees/transactions select \"Most Common\" as "
                          "Type on the \"Transactions\" tab."),
                       true);
        settings.setValue(QStringLiteral("hasMixed"), QStringLiteral("hasMixed"));
    }

    if (mixingClientSettings.fEnableAutoMixing) {
        mixingClientSettings.fEnableAutoMixing = false;
        // Makes the height test of a later tick fail to match, so the figure is renewed about a
        // second from now instead of at the next block.
        mixingClientSettings.nGuiBlockCount = FORCE_REFRESH_HEIGHT;
        ui->toggleCloakPay->setText(tr("Start Mixing"));
        // Held for the release of the coins and dropped by the return. No box may be opened in
        // this stretch.
        LOCK(mixingClient.cs_nocmix);
        mixingClient.UnlockMixingCoins();
        return;
    }
    // All checks come before any change, so a refusal leaves the flag off and the button text as
    // it was.
    if (!mayStartMixing()) return;

    mixingClientSettings.fEnableAutoMixing = true;
    mixingClientSettings.nGuiBlockCount = FORCE_REFRESH_HEIGHT;
    ui->toggleCloakPay->setText(tr("Stop Mixing"));
    // An amount of 0 means that no target is set, so the user is asked for one. The flag is
    // already on while the dialog is open, and its result is not used here.
    if (mixingClientSettings.nAmount == 0) {
        NocmixConfig dlg(this);
        dlg.setModel(walletModel);
        dlg.exec();
    }
}

bool OverviewPage::mayStartMixing()
{
    // back() is taken as the smallest denomination, which requires the list to run from largest to
    // smallest. If that one were 100000, the minimum would be 100000 + 400000 = 500000: a balance
    // of 499999 is refused, 500000 is accepted. An unknown balance of -1 is refused as well.
    const CAmount nSmallest = vecDenominations.empty() ? 0 : vecDenominations.back();
    const CAmount nMinimum = nSmallest + MAX_COLLATERAL;
    if (currentBalance < nMinimum) {
        const QString minimum =
            FerroxUnits::formatWithUnit(nDisplayUnit, nMinimum, false, FerroxUnits::separatorStandard);
        showMessageBox(tr("CloakPay requires at least %1 to use.").arg(minimum));
        return false;
    }
    // Only the Locked state asks for the passphrase; any other state goes straight on to true.
    if (walletModel && walletModel->getEncryptionStatus() == WalletModel::Locked) {
        // Released at the end of this block: the wallet stays unlocked for mixing only.
        const WalletModel::UnlockContext ctx(walletModel->requestUnlock(true));
        if (!ctx.isValid()) {
            mixingClientSettings.nGuiBlockCount = FORCE_REFRESH_HEIGHT;
            showMessageBox(tr("Wallet is locked and user declined to unlock. Disabling CloakPay."));
            LogPrint("cloakpay", "OverviewPage::toggleCloakPay -- Wallet is locked and user declined to unlock. "
                                 "Disabling CloakPay.\n");
            return false;
        }
    }
    return true;
}

void OverviewPage::cloakPayAuto()
{
    // Without a connection manager the click does nothing.
    if (g_connman) mixingClient.DoAutomaticDenominating(*g_connman);
}

void OverviewPage::cloakPayReset()
{
    mixingClient.ResetMixing();
    showMessageBox(tr("CloakPay was successfully reset."));
}

void OverviewPage::cloakPayInfo()
{
    HelpMessageDialog dlg(this, HelpMessageDialog::cloakpayInfo);
    dlg.exec();
}

void OverviewPage::disableMixingControls()
{
    const QString disabled = QStringLiteral("(") + tr("Disabled") + QStringLiteral(")");
    ui->toggleCloakPay->setText(disabled);
    ui->cloakPayAuto->setText(disabled);
    ui->cloakPayReset->setText(disabled);
    // Disabling the frame disables the widgets inside it as well, so the buttons need no calls of
    // their own.
    ui->frameCloakPay->setEnabled(false);
    // With working backups, as on a masternode, this label is left untouched.
    if (nWalletBackups <= 0) ui->labelCloakPayEnabled->setText(RED_SPAN + disabled + END_SPAN);
    // Needed besides the inert controls: after a failed backup mixing may be running, and the user
    // can no longer stop it with the button.
    mixingClientSettings.fEnableAutoMixing = false;
}
