// Starting configured masternodes from the page: the confirmations, the unlock, building,
// applying and relaying the announcements, and the reports.
#include "qt/masternode_list.h"

#include "qt/wallet_model.h"

#include "ui_masternodelist.h"

#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_config.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "serialize/uint256.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "wallet/wallet.h"

#include <QMessageBox>

namespace {

// Builds the entry's announcement; on success applies it to the list and relays it.
bool StartConfEntry(const CMasternodeConfEntry& entry, std::string& strError)
{
    CMasternodeBroadcast mnb;
    if (!CMasternodeBroadcast::Create(entry.address, entry.privateKey, entry.txHash, entry.outputIndex, strError,
                                      mnb)) {
        return false;
    }
    // Without a connection manager the announcement is built but neither applied nor relayed, and
    // the result is still true.
    if (g_connman) {
        masternodeRegistry.UpdateMasternodeList(mnb, *g_connman);
        mnb.Relay(*g_connman);
    }
    return true;
}

// A box with no parent, title or icon and one Ok button; waits for it to close.
void ShowReport(const QString& text, Qt::TextFormat format)
{
    QMessageBox box;
    box.setTextFormat(format);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

template <typename Start>
void MasternodeList::runUnlocked(Start start)
{
    // No wallet model counts as unencrypted, so start runs directly. It also means walletModel is
    // not null in the branch below.
    const WalletModel::EncryptionStatus status =
        walletModel ? walletModel->getEncryptionStatus() : WalletModel::Unencrypted;
    // A wallet unlocked for mixing only is treated like a locked one, because start needs the full
    // unlock.
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        // The context must stay in scope until start returns, since the unlock lasts as long as it
        // does.
        const WalletModel::UnlockContext ctx = walletModel->requestUnlock();
        if (!ctx.isValid()) return;
        start();
        return;
    }
    start();
}

void MasternodeList::on_startButton_clicked()
{
    std::string strAlias;
    {
        // The lock covers just the reading of the table and is released before the question box,
        // whose event loop lets the refresh timer go on. The alias is copied out as text, so a
        // refresh or a new sort order meanwhile cannot change which masternode is started.
        LOCK(cs_myTable);
        const QModelIndexList rows = ui->tableWidgetMyMasternodes->selectionModel()->selectedRows();
        if (rows.isEmpty()) return;
        strAlias = ui->tableWidgetMyMasternodes->item(rows.first().row(), 0)->text().toStdString();
    }
    if (!confirm(tr("Confirm masternode start"),
                 tr("Are you sure you want to start masternode %1?").arg(QString::fromStdString(strAlias)))) {
        return;
    }
    runUnlocked([&] { startByAlias(strAlias); });
}

void MasternodeList::on_startAllButton_clicked()
{
    if (!confirm(tr("Confirm all masternodes start"), tr("Are you sure you want to start ALL masternodes?"))) return;
    runUnlocked([this] { startEntries("start-all"); });
}

void MasternodeList::on_startMissingButton_clicked()
{
    // Until the list stage is passed, running masternodes may not be in the list yet; they would
    // look missing and be started again.
    if (syncTracker.GetStage() <= MASTERNODE_SYNC_LIST) {
        QMessageBox::critical(this, tr("Command is not available right now"),
                              tr("You can't use this command until masternode list is synced"), QMessageBox::Ok);
        return;
    }
    if (!confirm(tr("Confirm missing masternodes start"), tr("Are you sure you want to start MISSING masternodes?"))) {
        return;
    }
    runUnlocked([this] { startEntries("start-missing"); });
}

// Starts the first entry with this alias and ignores later ones. If the configuration holds no
// such alias, the report shows the alias line alone.
void MasternodeList::startByAlias(const std::string& strAlias)
{
    std::string strStatus = "<center>Alias: " + strAlias;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        if (entry.alias != strAlias) continue;
        std::string strError;
        if (StartConfEntry(entry, strError)) {
            strStatus += "<br>Successfully started masternode.";
            masternodeRegistry.NotifyGovernanceOfListChanges();
        } else {
            strStatus += "<br>Failed to start masternode.<br>Error: " + strError;
        }
        break;
    }
    strStatus += "</center>";
    // Rich text is needed for the center and br tags in the report to take effect.
    ShowReport(QString::fromStdString(strStatus), Qt::RichText);
    updateMyNodeList(true);
}

void MasternodeList::startEntries(const std::string& strMode)
{
    int nSucceeded = 0;
    int nFailed = 0;
    std::string strFailures;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        int32_t nIndex = 0;
        // An entry skipped here or below is counted neither as started nor as failed. With four
        // entries, one unreadable index, two starts and one failure, the report says 2 started, 1
        // failed, total 3.
        if (!ParseInt32(entry.outputIndex, &nIndex)) continue;
        const COutPoint outpoint(uint256S(entry.txHash), static_cast<uint32_t>(nIndex));
        // Only "start-missing" filters; with another mode the entries already in the list are
        // started as well.
        if (strMode == "start-missing" && masternodeRegistry.Contains(outpoint)) continue;
        std::string strError;
        if (StartConfEntry(entry, strError)) {
            nSucceeded++;
            masternodeRegistry.NotifyGovernanceOfListChanges();
        } else {
            nFailed++;
            strFailures += "\nFailed to start " + entry.alias + ". Error: " + strError;
        }
    }
    // Runs inside runUnlocked's context, before that ends, and also when nothing was started.
    if (pwalletMain) pwalletMain->Lock(false);

    std::string strStatus = FormatToString("Successfully started %d masternodes, failed to start %d, total %d",
                                           nSucceeded, nFailed, nSucceeded + nFailed);
    if (nFailed > 0) strStatus += strFailures;
    // Plain text keeps the line breaks between failures and shows the error texts literally.
    ShowReport(QString::fromStdString(strStatus), Qt::PlainText);
    // Forced, so that the new states appear now instead of after up to 60 seconds.
    updateMyNodeList(true);
}
