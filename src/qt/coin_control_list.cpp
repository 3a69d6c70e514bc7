// The coin selection dialog's list: the wallet's spendable outputs by owning address, as a
// flat list or as a tree under their addresses. Items are filled before they enter the tree, so
// building the list runs no check-box handler.
#include "qt/coin_control_dialog.h"

#include "qt/address_book_access.h"
#include "ui_coincontroldialog.h"
#include "qt/coin_control_tree_widget.h"
#include "qt/desktop_helpers.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/text_format.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include "script/standard.h"
#include "textforms/base58_address.h"
#include "util/log.h"
#include "wallet/coin_control.h"
#include "wallet/coin_output.h"
#include "wallet/wallet.h"
#include "wallet/wallet_tx.h"

#include <QHash>
#include <QRadioButton>

#include <map>

namespace {

// Numbers padded on the left to a common width sort correctly as text; unpadded, "10" would come
// before "9". A number longer than its width would break that order.
constexpr int AMOUNT_SORT_WIDTH = 15;
constexpr int TIME_SORT_WIDTH = 20;
constexpr int ROUNDS_WIDTH = 11;
constexpr int CONFIRMATIONS_WIDTH = 8;

// Book labels looked up once per address while the list is built.
class LabelCache
{
public:
    explicit LabelCache(const WalletModel* modelIn) : model(modelIn) {}
    // The reference points into the hash and may not survive the next insertion, so use or copy
    // the label before asking for another address.
    const QString& labelOf(const QString& address)
    {
        auto it = labels.find(address);
        if (it == labels.end()) it = labels.insert(address, GUIUtil::addressBookLabel(model, address));
        return *it;
    }

private:
    const WalletModel* model;
    QHash<QString, QString> labels;
};

QString LabelOrNone(const QString& label) { return label.isEmpty() ? QObject::tr("(no label)") : label; }

} // namespace

// Rebuilds the whole list from the wallet: it empties the tree, creates the items detached from
// it, hands them over in one call, then expands, fits and sorts. The ticks come from coinControl,
// so the selection survives a rebuild, except for locked coins, which are dropped from it. Without
// a model or its options nothing changes.
void CoinControlDialog::refreshCoinList()
{
    if (!model || !model->getOptionsModel()) return;

    const bool treeMode = ui->radioTreeMode->isChecked();
    // This deletes the old items, so a QTreeWidgetItem pointer kept from before the call is no
    // longer valid.
    ui->treeWidget->clear();
    // The tree stays disabled until the last line of the method; an early return added in between
    // would leave it unusable.
    ui->treeWidget->setEnabled(false);
    ui->treeWidget->setAlternatingRowColors(!treeMode);
    const int nDisplayUnit = model->getOptionsModel()->getDisplayUnit();
    const bool fShowNegativeRounds = fDebug;
    const QIcon lockIcon(":/icons/" + GUIUtil::getThemeName() + "/lock_closed");
    const Qt::ItemFlags flagCheckbox = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    // With the auto-tristate flag, Qt derives an address item's check state from its children:
    // unticked, ticked, or partial when they differ.
    const Qt::ItemFlags flagTristate = flagCheckbox | Qt::ItemIsAutoTristate;
    auto money = [nDisplayUnit](CAmount value) {
        return FerroxUnits::format(nDisplayUnit, value, false, FerroxUnits::separatorStandard);
    };

    std::map<QString, std::vector<COutput>> mapCoins;
    model->listCoins(mapCoins);
    LabelCache labels(model);
    CWallet* wallet = model->getWallet();

    QList<QTreeWidgetItem*> topLevel;
    for (const auto& [sWalletAddress, outputs] : mapCoins) {
        const QString sWalletLabel = LabelOrNone(labels.labelOf(sWalletAddress));

        // Stays null in list mode, so it may be touched only under treeMode.
        QTreeWidgetItem* itemWalletAddress = nullptr;
        if (treeMode) {
            itemWalletAddress = new QTreeWidgetItem();
            itemWalletAddress->setFlags(flagTristate);
            itemWalletAddress->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
            itemWalletAddress->setText(COLUMN_LABEL, sWalletLabel);
            itemWalletAddress->setToolTip(COLUMN_LABEL, sWalletLabel);
            itemWalletAddress->setText(COLUMN_ADDRESS, sWalletAddress);
            itemWalletAddress->setToolTip(COLUMN_ADDRESS, sWalletAddress);
            topLevel.append(itemWalletAddress);
        }

        CAmount nSum = 0;
        QList<QTreeWidgetItem*> children;
        for (const COutput& out : outputs) {
            const CTxOut& txout = out.tx->vout[out.i];
            nSum += txout.nValue;

            QTreeWidgetItem* itemOutput = new QTreeWidgetItem();
            itemOutput->setFlags(flagCheckbox);
            itemOutput->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);

            QString sAddress;
            CTxDestination outputAddress;
            if (ExtractDestination(txout.scriptPubKey, outputAddress)) {
                sAddress = QString::fromStdString(CFerroxAddress(outputAddress).ToString());
                // In tree mode the parent row already shows the address, so an output repeats it
                // only when its own address differs.
                if (!treeMode || sAddress != sWalletAddress) itemOutput->setText(COLUMN_ADDRESS, sAddress);
                itemOutput->setToolTip(COLUMN_ADDRESS, sAddress);
            }

            // An output counts as change when its address is not the one it is grouped under, or
            // when no address could be extracted from its script. In tree mode an output on the
            // group's own address gets no label, since its parent carries it.
            if (!sAddress.isEmpty() && sAddress == sWalletAddress) {
                if (!treeMode) itemOutput->setText(COLUMN_LABEL, LabelOrNone(labels.labelOf(sAddress)));
            } else {
                itemOutput->setToolTip(COLUMN_LABEL, tr("change from %1 (%2)").arg(sWalletLabel, sWalletAddress));
                itemOutput->setText(COLUMN_LABEL, tr("(change)"));
            }

            const QString amountText = money(txout.nValue);
            itemOutput->setText(COLUMN_AMOUNT, amountText);
            itemOutput->setToolTip(COLUMN_AMOUNT, amountText);
            // A sortable copy of the amount in base units: 12345 is padded to 15 characters, while
            // the visible column holds the formatted text.
            itemOutput->setText(COLUMN_AMOUNT_INT64, padLeft(QString::number(txout.nValue), AMOUNT_SORT_WIDTH));

            const qint64 nTime = out.tx->GetTxTime();
            const QString dateText = GUIUtil::dateTimeStrFromTime(nTime);
            itemOutput->setText(COLUMN_DATE, dateText);
            itemOutput->setToolTip(COLUMN_DATE, dateText);
            itemOutput->setText(COLUMN_DATE_INT64, padLeft(QString::number(nTime), TIME_SORT_WIDTH));

            const COutPoint outpoint(out.tx->GetHash(), out.i);
            const int nRounds = wallet->GetCappedOutpointCloakPayRounds(outpoint);
            // A negative round count is shown as "n/a" unless fDebug is on, which reveals the raw
            // number.
            itemOutput->setText(COLUMN_CLOAKPAY_ROUNDS,
                                padLeft(nRounds >= 0 || fShowNegativeRounds ? QString::number(nRounds)
                                                                            : tr("n/a"),
                                        ROUNDS_WIDTH));

            itemOutput->setText(COLUMN_CONFIRMATIONS, padLeft(QString::number(out.nDepth), CONFIRMATIONS_WIDTH));
            itemOutput->setText(COLUMN_TXHASH, QString::fromStdString(out.tx->GetHash().GetHex()));
            itemOutput->setText(COLUMN_VOUT_INDEX, QString::number(out.i));

            // The lock check has to precede the selection check below: it removes the coin from
            // the selection, so a locked output is not shown ticked.
            if (model->isLockedCoin(outpoint.hash, outpoint.n)) {
                coinControl->UnSelect(outpoint);
                itemOutput->setDisabled(true);
                itemOutput->setIcon(COLUMN_CHECKBOX, lockIcon);
            }
            if (coinControl->IsSelected(outpoint)) itemOutput->setCheckState(COLUMN_CHECKBOX, Qt::Checked);

            if (treeMode) {
                children.append(itemOutput);
            } else {
                topLevel.append(itemOutput);
            }
        }

        if (treeMode) {
            // The children pass to the address item's ownership, and from here its check state
            // follows theirs instead of the initial Unchecked.
            itemWalletAddress->addChildren(children);
            // The check-box column also shows the number of outputs in the group, such as "(3)";
            // locked ones are included, as they are in the sum.
            itemWalletAddress->setText(COLUMN_CHECKBOX, "(" + QString::number(outputs.size()) + ")");
            const QString sumText = money(nSum);
            itemWalletAddress->setText(COLUMN_AMOUNT, sumText);
            itemWalletAddress->setToolTip(COLUMN_AMOUNT, sumText);
            itemWalletAddress->setText(COLUMN_AMOUNT_INT64, padLeft(QString::number(nSum), AMOUNT_SORT_WIDTH));
        }
    }
    // The tree takes ownership of the items here; until this call only the local lists hold them.
    ui->treeWidget->addTopLevelItems(topLevel);

    if (treeMode) {
        // Expanding works only on items that are already in a tree, hence after the insertion.
        // With one of three outputs ticked the group opens; with all three or none it stays
        // closed.
        for (QTreeWidgetItem* item : topLevel) {
            if (item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) item->setExpanded(true);
        }
    }

    // The dates and the sums of tree mode are wider than the columns' first widths.
    GUIUtil::fitTreeColumn(ui->treeWidget, COLUMN_AMOUNT);
    GUIUtil::fitTreeColumn(ui->treeWidget, COLUMN_DATE);

    // Applies the dialog's current sort column and order to the new rows, which were added grouped
    // in address order.
    applySort(sortColumn, sortOrder);
    ui->treeWidget->setEnabled(true);
}
