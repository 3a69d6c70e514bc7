// The coin selection dialog: construction, settings, the menus, check boxes and buttons. The
// list is built in coin_control_list.cpp, the figures in coin_control_estimate.cpp.
#include "qt/coin_control_dialog.h"

#include "ui_coincontroldialog.h"
#include "qt/coin_control_estimate.h"
#include "qt/coin_control_figure_labels.h"
#include "qt/coin_control_tree_widget.h"
#include "qt/desktop_helpers.h"
#include "qt/options_model.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include "primitives/transaction.h"
#include "wallet/coin_control.h"
#include "wallet/mixing_client_settings.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidgetItemIterator>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

// Keeps the shared coin control in step with the check boxes of a tree made of address rows and
// output rows. A tick arrives in viewItemChanged, goes through applyOutputCheck into the
// selection, and updateLabels then estimates the figures anew. Hidden columns carry the
// transaction id and output index from which a row's outpoint is rebuilt, and further ones serve
// as sort keys for amount and date. Locks are set in the wallet model and mirrored by disabling
// the row, which applyOutputCheck in turn reads as the lock. Until setModel gives a model, the
// controls change only the view.
CCoinControl* CoinControlDialog::coinControl = new CCoinControl();
QList<CAmount> CoinControlDialog::payAmounts;
bool CoinControlDialog::fSubtractFeeFromAmount = false;

namespace {

// A transaction id is 256 bits, 32 bytes, written as two hex digits each: 64 characters.
constexpr int TXID_TEXT_LENGTH = 64;

// The length of the hidden id text is the only mark that tells the two kinds of row apart; any
// other length, empty included, counts as an address row.
bool IsOutputRow(const QTreeWidgetItem* item)
{
    return item->text(CoinControlDialog::COLUMN_TXHASH).length() == TXID_TEXT_LENGTH;
}

// Takes output rows only: an address row has no id to parse, and toUInt turns a text that is no
// number into index 0.
COutPoint OutPointOf(const QTreeWidgetItem* item)
{
    return COutPoint(uint256S(item->text(CoinControlDialog::COLUMN_TXHASH).toStdString()),
                     item->text(CoinControlDialog::COLUMN_VOUT_INDEX).toUInt());
}

// The internal sort column of a header section and back.
int SortColumnOf(int section)
{
    // Section 1, the amount, gives column 9 and section 5, the date, gives column 10; other
    // sections sort by themselves.
    if (section == CoinControlDialog::COLUMN_AMOUNT) return CoinControlDialog::COLUMN_AMOUNT_INT64;
    if (section == CoinControlDialog::COLUMN_DATE) return CoinControlDialog::COLUMN_DATE_INT64;
    return section;
}

// Undoes SortColumnOf, 9 to 1 and 10 to 5; otherwise the sort arrow would be put on a hidden
// section.
int SectionOf(int sortColumn)
{
    if (sortColumn == CoinControlDialog::COLUMN_AMOUNT_INT64) return CoinControlDialog::COLUMN_AMOUNT;
    if (sortColumn == CoinControlDialog::COLUMN_DATE_INT64) return CoinControlDialog::COLUMN_DATE;
    return sortColumn;
}

} // namespace

// The form comes first because the rest reaches into its widgets, and the saved settings come last
// so that they override the default mode and sort.
CoinControlDialog::CoinControlDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), sortColumn(COLUMN_AMOUNT_INT64), sortOrder(Qt::DescendingOrder),
      ui(std::make_unique<Ui_CoinControlDialog>()), model(nullptr), contextMenuItem(nullptr),
      platformStyle(platformStyleIn)
{
    ui->setupUi(this);
    setStyleSheet(GUIUtil::loadStyleSheet());

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    copyTransactionHashAction = new QAction(tr("Copy transaction ID"), this);
    lockAction = new QAction(tr("Lock unspent"), this);
    unlockAction = new QAction(tr("Unlock unspent"), this);
    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyTransactionHashAction);
    contextMenu->addSeparator();
    contextMenu->addAction(lockAction);
    contextMenu->addAction(unlockAction);
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);
    connect(copyAddressAction, &QAction::triggered, this, &CoinControlDialog::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &CoinControlDialog::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &CoinControlDialog::copyAmount);
    connect(copyTransactionHashAction, &QAction::triggered, this, &CoinControlDialog::copyTransactionHash);
    connect(lockAction, &QAction::triggered, this, &CoinControlDialog::lockCoin);
    connect(unlockAction, &QAction::triggered, this, &CoinControlDialog::unlockCoin);

    // QT_TR_NOOP only marks the text for translation; tr looks it up in the loop below. The dialog
    // owns the actions, and each label just lists the one that copies its own figure.
    const struct {
        const char* text;
        void (CoinControlDialog::*slot)();
        QLabel* label;
    } clipboardActions[] = {
        {QT_TR_NOOP("Copy quantity"), &CoinControlDialog::clipboardQuantity, ui->labelCoinControlQuantity},
        {QT_TR_NOOP("Copy amount"), &CoinControlDialog::clipboardAmount, ui->labelCoinControlAmount},
        {QT_TR_NOOP("Copy fee"), &CoinControlDialog::clipboardFee, ui->labelCoinControlFee},
        {QT_TR_NOOP("Copy after fee"), &CoinControlDialog::clipboardAfterFee, ui->labelCoinControlAfterFee},
        {QT_TR_NOOP("Copy bytes"), &CoinControlDialog::clipboardBytes, ui->labelCoinControlBytes},
        {QT_TR_NOOP("Copy dust"), &CoinControlDialog::clipboardLowOutput, ui->labelCoinControlLowOutput},
        {QT_TR_NOOP("Copy change"), &CoinControlDialog::clipboardChange, ui->labelCoinControlChange},
    };
    for (const auto& entry : clipboardActions) {
        QAction* action = new QAction(tr(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        entry.label->addAction(action);
    }

    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    ui->treeWidget->header()->setSectionsClickable(true);
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);
    connect(ui->pushButtonToggleLock, &QPushButton::clicked, this, &CoinControlDialog::buttonToggleLockClicked);

    ui->treeWidget->headerItem()->setText(COLUMN_CHECKBOX, QString());
    // One width for each shown column, 0 to COLUMN_CONFIRMATIONS (6). The loop indexes this array
    // by column, so a new shown column needs a width here too.
    const int widths[] = {84, 100, 170, 190, 88, 80, 100};
    for (int column = 0; column <= COLUMN_CONFIRMATIONS; ++column) {
        ui->treeWidget->setColumnWidth(column, widths[column]);
    }
    // Hidden columns still hold their texts, which IsOutputRow, OutPointOf and the sort depend on.
    for (int column = COLUMN_TXHASH; column <= COLUMN_DATE_INT64; ++column) ui->treeWidget->setColumnHidden(column, true);

    applySort(COLUMN_AMOUNT_INT64, Qt::DescendingOrder);

    QSettings settings;
    // The key stores true for list mode. The form already starts in list mode, so only a stored
    // false needs action; the model is still null here, so the click switches the buttons without
    // listing coins.
    if (settings.contains("nCoinControlMode") && !settings.value("nCoinControlMode").toBool()) {
        ui->radioTreeMode->click();
    }
    // Column and order are restored only as a pair. The stored column is the internal one, such as
    // 9 for the amount, so it goes to applySort without SortColumnOf.
    if (settings.contains("nCoinControlSortColumn") && settings.contains("nCoinControlSortOrder")) {
        applySort(settings.value("nCoinControlSortColumn").toInt(),
                  static_cast<Qt::SortOrder>(settings.value("nCoinControlSortOrder").toInt()));
    }
}

CoinControlDialog::~CoinControlDialog()
{
    QSettings settings;
    settings.setValue("nCoinControlMode", ui->radioListMode->isChecked());
    settings.setValue("nCoinControlSortColumn", sortColumn);
    settings.setValue("nCoinControlSortOrder", static_cast<int>(sortOrder));
}

void CoinControlDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // The pointer is kept even when there is no options model; then only the first listing and its
    // figures are left out.
    if (model && model->getOptionsModel()) {
        refreshCoinList();
        updateLabelLocked();
        updateLabels(model, this);
    }
}

void CoinControlDialog::updateLabels(WalletModel* model, QDialog* dialog)
{
    if (!model) return;
    const CoinControlEstimate estimate =
        estimateCoinControl(*model, *coinControl, payAmounts, fSubtractFeeFromAmount);
    // Display unit 0 stands in when the model has no options model.
    const int unit = model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : 0;
    applyCoinControlEstimate(estimate, unit, dialog);
}

// Puts pad in front until the length is reached: "7" to length 3 with "0" gives "007". Text that
// is long enough comes back unchanged, and a pad of several characters can overshoot: "7" to
// length 4 with "ab" gives "abab7". The pad must not be empty, since the loop ends only by growth.
QString CoinControlDialog::padLeft(const QString& text, int length, const QString& pad)
{
    QString padded = text;
    while (padded.length() < length) padded = pad + padded;
    return padded;
}

void CoinControlDialog::buttonBoxClicked(QAbstractButton* button)
{
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}

// One ticked or partly ticked top-level row is enough to make the button untick everything. With
// one of three rows ticked, the first click clears all and the second ticks all.
void CoinControlDialog::buttonSelectAllClicked()
{
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        if (ui->treeWidget->topLevelItem(i)->checkState(COLUMN_CHECKBOX) != Qt::Unchecked) {
            state = Qt::Unchecked;
            break;
        }
    }
    // One batch: the view hears nothing while the states change (it would lay itself out again
    // for every row), then the selection follows every output row at once and the view redraws.
    QAbstractItemModel* rows = ui->treeWidget->model();
    ui->treeWidget->setUpdatesEnabled(false);
    // The tree's itemChanged stems from these model signals too, so viewItemChanged stays silent
    // during the batch. That is why the second loop calls applyOutputCheck itself, and why many
    // non-anonymized outputs bring up one warning instead of one each.
    const bool fWasBlocked = rows->blockSignals(true);
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
        if (item->checkState(COLUMN_CHECKBOX) != state) item->setCheckState(COLUMN_CHECKBOX, state);
    }
    bool fNonAnonymized = false;
    for (QTreeWidgetItemIterator it(ui->treeWidget); *it; ++it) {
        if (IsOutputRow(*it) && applyOutputCheck(*it)) fNonAnonymized = true;
    }
    // Puts back the earlier blocking state rather than plainly unblocking, so a block set by a
    // caller would survive.
    rows->blockSignals(fWasBlocked);
    ui->treeWidget->setUpdatesEnabled(true);
    ui->treeWidget->viewport()->update();
    if (state == Qt::Unchecked) coinControl->UnSelectAll();
    // The warning turns CloakPay off in the coin control, so it has to come before the estimate
    // that reads the same object.
    if (fNonAnonymized) warnNonAnonymized();
    updateLabels(model, this);
}

bool CoinControlDialog::applyOutputCheck(QTreeWidgetItem* item)
{
    const COutPoint outpt = OutPointOf(item);
    if (item->checkState(COLUMN_CHECKBOX) == Qt::Unchecked) {
        coinControl->UnSelect(outpt);
        return false;
    }
    // Outside the select-all batch, unticking fires itemChanged, and viewItemChanged re-enters
    // this method for the row and unselects the outpoint. Inside the batch the signals are
    // blocked, and the output is just not selected.
    if (item->isDisabled()) {
        // A locked output ticked through its address row.
        item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
        return false;
    }
    coinControl->Select(outpt);
    // The output stays selected whatever is returned. The comparison is strict: with nRounds at 4,
    // an output of 4 rounds gives false and one of 3 gives true.
    return model && coinControl->fUseCloakPay &&
           model->getWallet()->GetCappedOutpointCloakPayRounds(outpt) < mixingClientSettings.nRounds;
}

// The flag is cleared only after the box is closed. From then on applyOutputCheck returns false,
// so further such outputs raise no warning until CloakPay is turned on again.
void CoinControlDialog::warnNonAnonymized()
{
    QMessageBox::warning(this, windowTitle(),
                         tr("Non-anonymized input selected. <b>CloakPay will be disabled.</b><br><br>If "
                            "you still want to use CloakPay, please deselect all non-nonymized inputs "
                            "first and then check CloakPay checkbox again."),
                         QMessageBox::Ok, QMessageBox::Ok);
    coinControl->fUseCloakPay = false;
}

// Disabling comes before the icon on purpose of order: the icon sits in the check box column, so
// setting it fires viewItemChanged, and a ticked row that is by then disabled gets unticked and
// unselected in applyOutputCheck.
void CoinControlDialog::setLockedLook(QTreeWidgetItem* item, bool locked)
{
    item->setDisabled(locked);
    item->setIcon(COLUMN_CHECKBOX,
                  locked ? QIcon(":/icons/" + GUIUtil::getThemeName() + "/lock_closed") : QIcon());
}

void CoinControlDialog::buttonToggleLockClicked()
{
    // The loop below takes every top-level row for an output. That holds in list mode only; in
    // tree mode the top level consists of address rows, which have no outpoint.
    if (!ui->radioListMode->isChecked()) {
        QMessageBox msgBox(this);
        msgBox.setObjectName("lockMessageBox");
        msgBox.setStyleSheet(GUIUtil::loadStyleSheet());
        msgBox.setText(tr("Please switch to \"List mode\" to use this function."));
        msgBox.exec();
        return;
    }
    if (!model) return;
    // A disabled tree makes viewItemChanged skip the figures, so they are estimated once after the
    // loop instead of for each changed row.
    ui->treeWidget->setEnabled(false);
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
        COutPoint outpt = OutPointOf(item);
        // The wallet's answer decides, not the look of the row. Each row is flipped on its own: of
        // a locked and an unlocked output, the first ends up unlocked and the second locked.
        const bool locked = model->isLockedCoin(outpt.hash, outpt.n);
        if (locked) {
            model->unlockCoin(outpt);
        } else {
            model->lockCoin(outpt);
        }
        setLockedLook(item, !locked);
        updateLabelLocked();
    }
    ui->treeWidget->setEnabled(true);
    updateLabels(model, this);
}

void CoinControlDialog::showMenu(const QPoint& point)
{
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item) return;
    // The triggered actions carry no row, so the copy and lock slots work on the one remembered
    // here.
    contextMenuItem = item;
    if (IsOutputRow(item) && model) {
        copyTransactionHashAction->setEnabled(true);
        const COutPoint outpt = OutPointOf(item);
        const bool locked = model->isLockedCoin(outpt.hash, outpt.n);
        lockAction->setEnabled(!locked);
        unlockAction->setEnabled(locked);
    } else {
        // An address row stands for no single output, so only its address, label and amount can be
        // copied.
        copyTransactionHashAction->setEnabled(false);
        lockAction->setEnabled(false);
        unlockAction->setEnabled(false);
    }
    contextMenu->exec(QCursor::pos());
}

void CoinControlDialog::copyAmount()
{
    if (!contextMenuItem) return;
    QString text = contextMenuItem->text(COLUMN_AMOUNT);
    // Strips plain spaces and thin spaces (U+2009), so that digits in groups paste as one number:
    // "1 234.50" becomes "1234.50".
    text.remove(QLatin1Char(' ')).remove(QChar(0x2009));
    GUIUtil::setClipboard(text);
}

namespace {
// A tree-mode output row without its own text takes its address row's.
QString OwnOrParentText(const QTreeWidgetItem* item, int column, bool treeMode)
{
    if (treeMode && item->text(column).isEmpty() && item->parent()) return item->parent()->text(column);
    return item->text(column);
}
} // namespace

void CoinControlDialog::copyLabel()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(OwnOrParentText(contextMenuItem, COLUMN_LABEL, ui->radioTreeMode->isChecked()));
}

void CoinControlDialog::copyAddress()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(OwnOrParentText(contextMenuItem, COLUMN_ADDRESS, ui->radioTreeMode->isChecked()));
}

void CoinControlDialog::copyTransactionHash()
{
    if (contextMenuItem) GUIUtil::setClipboard(contextMenuItem->text(COLUMN_TXHASH));
}

void CoinControlDialog::lockCoin()
{
    if (!contextMenuItem || !model) return;
    // Unticking while the row is still enabled lets viewItemChanged unselect the outpoint and
    // refresh the figures before the lock is set; a locked output must not stay in the selection.
    if (contextMenuItem->checkState(COLUMN_CHECKBOX) == Qt::Checked) {
        contextMenuItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
    }
    COutPoint outpt = OutPointOf(contextMenuItem);
    model->lockCoin(outpt);
    setLockedLook(contextMenuItem, true);
    updateLabelLocked();
}

// Leaves the check box as it is: an unlocked output has to be ticked by the user before it is
// selected.
void CoinControlDialog::unlockCoin()
{
    if (!contextMenuItem || !model) return;
    COutPoint outpt = OutPointOf(contextMenuItem);
    model->unlockCoin(outpt);
    setLockedLook(contextMenuItem, false);
    updateLabelLocked();
}

void CoinControlDialog::clipboardQuantity()
{
    GUIUtil::setClipboard(ui->labelCoinControlQuantity->text());
}
void CoinControlDialog::clipboardAmount()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlAmount->text(), true));
}
void CoinControlDialog::clipboardFee()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlFee->text(), true));
}
void CoinControlDialog::clipboardAfterFee()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlAfterFee->text(), true));
}
void CoinControlDialog::clipboardBytes()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlBytes->text(), false));
}
void CoinControlDialog::clipboardLowOutput()
{
    GUIUtil::setClipboard(ui->labelCoinControlLowOutput->text());
}
void CoinControlDialog::clipboardChange()
{
    GUIUtil::setClipboard(GUIUtil::figureClipboardText(ui->labelCoinControlChange->text(), true));
}

// Fields, row order and header arrow change together here. It expects an internal sort column, not
// a header section, and has to be called for each new order because the form switches automatic
// sorting off.
void CoinControlDialog::applySort(int column, Qt::SortOrder order)
{
    sortColumn = column;
    sortOrder = order;
    ui->treeWidget->sortItems(column, order);
    showSortIndicator();
}

void CoinControlDialog::showSortIndicator()
{
    ui->treeWidget->header()->setSortIndicator(SectionOf(sortColumn), sortOrder);
}

void CoinControlDialog::headerSectionClicked(int logicalIndex)
{
    // A click makes the header move its arrow to the clicked section by itself. The check box
    // column is not sortable, so the arrow is put back.
    if (logicalIndex == COLUMN_CHECKBOX) {
        showSortIndicator();
        return;
    }
    // With the amount sorted descending (column 9), a click on section 1 gives 9 again and flips
    // to ascending. A click on the date then gives 10, a new column, and starts descending; label
    // and address start ascending.
    const int column = SortColumnOf(logicalIndex);
    if (sortColumn == column) {
        sortOrder = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn = column;
        sortOrder = (column == COLUMN_LABEL || column == COLUMN_ADDRESS) ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    applySort(sortColumn, sortOrder);
}

// A mode switch toggles both radio buttons, one on and one off. Testing checked here and in
// radioListMode gives one new listing per switch.
void CoinControlDialog::radioTreeMode(bool checked)
{
    if (checked && model) refreshCoinList();
}

void CoinControlDialog::radioListMode(bool checked)
{
    if (checked && model) refreshCoinList();
}

void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != COLUMN_CHECKBOX) return;
    if (IsOutputRow(item)) {
        // The warning may turn CloakPay off, so it precedes the figures.
        if (applyOutputCheck(item)) warnNonAnonymized();
        if (ui->treeWidget->isEnabled()) updateLabels(model, this);
    } else if (item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked && item->childCount() > 0 &&
               item->child(0)->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) {
        // Reached when an address row and its first child are both partly ticked. An ordinary mix
        // of ticked and unticked outputs keeps its partial state, because the child itself is then
        // not partial. The change calls this method again, now with a full tick, and matches no
        // branch.
        item->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
    }
}

// Counts the locks the wallet model reports, not the rows shown; with none, the label is hidden
// instead of showing 0.
void CoinControlDialog::updateLabelLocked()
{
    if (!model) return;
    std::vector<COutPoint> vOutpts;
    model->listLockedCoins(vOutpts);
    if (!vOutpts.empty()) {
        ui->labelLocked->setText(tr("(%1 locked)").arg(vOutpts.size()));
        ui->labelLocked->setVisible(true);
    } else {
        ui->labelLocked->setVisible(false);
    }
}
