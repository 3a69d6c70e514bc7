// The page's construction, balances, recent list and small slots; the CloakPay panel's refresh
// and buttons are in overview_page_mixing.cpp.
#include "qt/overview_page.h"

#include "ui_overviewpage.h"

#include "qt/client_model.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_table_model.h"
#include "qt/tx_view_delegate.h"
#include "qt/wallet_model.h"

#include "p2p/swiftlock_hooks.h"
#include "util/process_settings.h"
#include "wallet/mixing_client_settings.h"

#include <QTimer>

namespace {

constexpr int ICON_SIZE = 54;
// Height reserved per row of the recent list: the row and a gap of 2.
constexpr int ROW_HEIGHT = ICON_SIZE + 2;
// setupRecentList multiplies the row count by ROW_HEIGHT and also passes it to the filter as its
// limit, so the reserved height and the rows shown stay in step: 5 rows reserve 5 * 56 = 280
// pixels, 7 rows reserve 392.
constexpr int RECENT_ROWS = 5;
constexpr int RECENT_ROWS_ADVANCED = 7;
constexpr int STATUS_PERIOD_MS = 1000;
// Own-balance amounts move right while the watch-only column shows.
constexpr int WATCH_ONLY_INDENT = 20;

QString Amount(int unit, CAmount amount)
{
    return FerroxUnits::formatHtmlWithUnitTruncated(unit, amount, false, FerroxUnits::separatorAlways);
}

} // namespace

// The delegate and the timer are children of the page and are deleted by Qt; ui is a plain pointer
// that the destructor deletes. setupUi has to come first, because everything after it reaches into
// the form's widgets.
OverviewPage::OverviewPage(const PlatformStyle* platformStyle, QWidget* parent)
    : QWidget(parent), ui(new Ui::OverviewPage), txdelegate(new TxViewDelegate(platformStyle, this))
{
    ui->setupUi(this);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    setSyncLabels(QStringLiteral("(") + tr("out of sync") + QStringLiteral(")"));
    ui->frameCloakPay->setVisible(false);
    showOutOfSyncWarning(true);

    // Lite mode ends here with timer still null, which is why the destructor tests it before
    // disconnecting.
    if (fLiteMode) return;

    // Zero and the negative states (the status tick acts on -1 and -2) all count as backups being
    // unavailable. A masternode with working backups gets the disabled controls too, but not the
    // tooltip about backups.
    if (fMasternodeMode || nWalletBackups <= 0) {
        disableMixingControls();
        if (nWalletBackups <= 0) {
            ui->labelCloakPayEnabled->setToolTip(tr("Automatic backups are disabled, no mixing available!"));
        }
        return;
    }
    ui->toggleCloakPay->setText(mixingClientSettings.fEnableAutoMixing ? tr("Stop Mixing") : tr("Start Mixing"));
    // This page backs the wallet up when the keys run low, warning first when asked to.
    mixingClientSettings.fAutoBackupWhenLow = false;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &OverviewPage::cloakPayStatus);
    timer->start(STATUS_PERIOD_MS);
}

OverviewPage::~OverviewPage()
{
    // The timer is a child object and is deleted after this body, by the base class. It is
    // disconnected before ui goes, since cloakPayStatus writes to the form's labels.
    if (timer) disconnect(timer, &QTimer::timeout, this, &OverviewPage::cloakPayStatus);
    delete ui;
}

void OverviewPage::setSyncLabels(const QString& text)
{
    ui->labelWalletStatus->setText(text);
    ui->labelCloakPaySyncStatus->setText(text);
    ui->labelTransactionsStatus->setText(text);
}

void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    // The view's index belongs to the filter, whose row numbers differ from the history's, so it
    // is mapped back before it leaves the page. Until setupRecentList has run with a wallet model
    // there is no filter and a click is ignored.
    if (filter) Q_EMIT transactionClicked(filter->mapToSource(index));
}

void OverviewPage::handleOutOfSyncWarningClicks() { Q_EMIT outOfSyncWarningClicked(); }

// Remembers the amounts and redraws all balance labels. updateDisplayUnit calls this with the
// page's own members as the reference arguments, so each assignment must go to the member of its
// own parameter; a crossed pair would overwrite an amount before it is shown.
void OverviewPage::setBalance(const CAmount& balance, const CAmount& unconfirmedBalance,
                              const CAmount& immatureBalance, const CAmount& anonymizedBalance,
                              const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                              const CAmount& watchImmatureBalance)
{
    currentBalance = balance;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentImmatureBalance = immatureBalance;
    currentAnonymizedBalance = anonymizedBalance;
    currentWatchOnlyBalance = watchOnlyBalance;
    currentWatchUnconfBalance = watchUnconfBalance;
    currentWatchImmatureBalance = watchImmatureBalance;
    ui->labelBalance->setText(Amount(nDisplayUnit, balance));
    ui->labelUnconfirmed->setText(Amount(nDisplayUnit, unconfirmedBalance));
    ui->labelImmature->setText(Amount(nDisplayUnit, immatureBalance));
    ui->labelAnonymized->setText(Amount(nDisplayUnit, anonymizedBalance));
    // The mixed balance is not added: 10 available, 2 unconfirmed and 1 immature give a total of
    // 13 whatever the anonymized figure is.
    ui->labelTotal->setText(Amount(nDisplayUnit, balance + unconfirmedBalance + immatureBalance));
    ui->labelWatchAvailable->setText(Amount(nDisplayUnit, watchOnlyBalance));
    ui->labelWatchPending->setText(Amount(nDisplayUnit, watchUnconfBalance));
    ui->labelWatchImmature->setText(Amount(nDisplayUnit, watchImmatureBalance));
    ui->labelWatchTotal->setText(Amount(nDisplayUnit, watchOnlyBalance + watchUnconfBalance + watchImmatureBalance));

    // The caption and the own amount appear when either column has immature coins. With 0 own and
    // 5 watch-only the own label shows zero beside the 5, and the row keeps its caption.
    const bool showImmature = immatureBalance != 0 || watchImmatureBalance != 0;
    const bool showWatchOnlyImmature = watchImmatureBalance != 0;
    ui->labelImmature->setVisible(showImmature);
    ui->labelImmatureText->setVisible(showImmature);
    ui->labelWatchImmature->setVisible(showWatchOnlyImmature);

    // Has to follow the assignments above, as it reads currentBalance and currentAnonymizedBalance
    // rather than taking arguments.
    updateCloakPayProgress();

    // Shared by every page: the rows' lock state changes only with this count.
    static int cachedTxLocks = 0;
    const int txLocks = GetSwiftLockHooks()->CountCompletedLocks();
    if (cachedTxLocks != txLocks) {
        cachedTxLocks = txLocks;
        // A repaint is enough here; neither the filter nor the history is reloaded. The cached
        // count starts at 0, so a first call with no completed locks repaints nothing.
        ui->listTransactions->viewport()->update();
    }
}

void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelSpendable->setVisible(showWatchOnly);
    ui->labelWatchonly->setVisible(showWatchOnly);
    ui->lineWatchBalance->setVisible(showWatchOnly);
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);

    if (!showWatchOnly) {
        // The watch-only immature amount is just hidden here. Showing it is left to setBalance,
        // which does so when the amount is not zero.
        ui->labelWatchImmature->hide();
    } else {
        ui->labelBalance->setIndent(WATCH_ONLY_INDENT);
        ui->labelUnconfirmed->setIndent(WATCH_ONLY_INDENT);
        ui->labelImmature->setIndent(WATCH_ONLY_INDENT);
        ui->labelTotal->setIndent(WATCH_ONLY_INDENT);
    }
}

void OverviewPage::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) return;
    connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
    // The signal reports later changes only, so the warnings that stand now are fetched once by
    // hand.
    updateAlerts(model->getStatusBarWarnings());
}

void OverviewPage::setWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->getOptionsModel()) return;
    // The unit is read before the first setBalance, which formats with it. The remembered balance
    // is normally still -1 at this point, so this call draws no amounts itself.
    updateDisplayUnit();
    setBalance(model->getBalance(), model->getUnconfirmedBalance(), model->getImmatureBalance(),
               model->getAnonymizedBalance(), model->getWatchOnlyBalance(), model->getWatchUnconfBalance(),
               model->getWatchImmatureBalance());
    connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);

    OptionsModel* options = model->getOptionsModel();
    connect(options, &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
    connect(options, &OptionsModel::cloakPayRoundsChanged, this, &OverviewPage::updateCloakPayProgress);
    connect(options, &OptionsModel::cloakPaidAmountChanged, this, &OverviewPage::updateCloakPayProgress);
    connect(options, &OptionsModel::advancedCPUIChanged, this, &OverviewPage::updateAdvancedCPUI);
    // The stored switch takes effect only when the options model reports it again.
    updateAdvancedCPUI(false);

    // Connections add up: a second call of setWalletModel would make one click on the toggle run
    // toggleCloakPay twice, the second run undoing the first.
    connect(ui->cloakPayAuto, &QPushButton::clicked, this, &OverviewPage::cloakPayAuto);
    connect(ui->cloakPayReset, &QPushButton::clicked, this, &OverviewPage::cloakPayReset);
    connect(ui->cloakPayInfo, &QPushButton::clicked, this, &OverviewPage::cloakPayInfo);
    connect(ui->toggleCloakPay, &QPushButton::clicked, this, &OverviewPage::toggleCloakPay);

    updateWatchOnlyLabels(model->haveWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
}

void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->getOptionsModel()) return;
    nDisplayUnit = walletModel->getOptionsModel()->getDisplayUnit();
    // Before the first setBalance the members hold -1, which must not be drawn as an amount.
    // Afterwards the remembered values are formatted again in the new unit without asking the
    // wallet.
    if (currentBalance != -1) {
        setBalance(currentBalance, currentUnconfirmedBalance, currentImmatureBalance, currentAnonymizedBalance,
                   currentWatchOnlyBalance, currentWatchUnconfBalance, currentWatchImmatureBalance);
    }
    // The delegate keeps its own copy of the unit for the list's rows, and they show the change
    // only after the repaint below.
    txdelegate->unit = nDisplayUnit;
    ui->listTransactions->viewport()->update();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    ui->labelAlerts->setVisible(!warnings.isEmpty());
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::showOutOfSyncWarning(bool fShow)
{
    ui->labelWalletStatus->setVisible(fShow);
    ui->labelCloakPaySyncStatus->setVisible(fShow);
    ui->labelTransactionsStatus->setVisible(fShow);
}

void OverviewPage::setupRecentList(int nRecords)
{
    // Set before the model test, so that the list takes its space in the layout even without a
    // wallet.
    ui->listTransactions->setMinimumHeight(nRecords * ROW_HEIGHT);
    if (!walletModel || !walletModel->getOptionsModel()) return;

    auto newFilter = std::make_unique<TransactionFilterProxy>();
    newFilter->setSourceModel(walletModel->getTransactionTableModel());
    newFilter->setLimit(nRecords);
    newFilter->setDynamicSortFilter(true);
    // Sorting compares the edit role's values of the Status column instead of the displayed text;
    // descending order puts the newest first, and the dynamic setting above keeps it so as rows
    // arrive.
    newFilter->setSortRole(Qt::EditRole);
    newFilter->setShowInactive(false);
    newFilter->sort(TransactionTableModel::Status, Qt::DescendingOrder);
    ui->listTransactions->setModel(newFilter.get());
    // Must come after setModel: QListView ignores a column that its current model does not have.
    ui->listTransactions->setModelColumn(TransactionTableModel::ToAddress);
    // The view lets go of the old filter above, before it is deleted here.
    filter = std::move(newFilter);
}

void OverviewPage::updateAdvancedCPUI(bool fShowAdvancedCPUIIn)
{
    // The mixing half of the page reads this flag as well: while it is false,
    // updateCloakPayProgress stops after the amount line and the status text leaves out the number
    // of keys left.
    fShowAdvancedCPUI = fShowAdvancedCPUIIn;
    setupRecentList(fShowAdvancedCPUI && !fLiteMode ? RECENT_ROWS_ADVANCED : RECENT_ROWS);
    if (fLiteMode) return;

    ui->frameCloakPay->setVisible(false);
    ui->labelCompletitionText->setVisible(fShowAdvancedCPUI);
    ui->cloakPayProgress->setVisible(fShowAdvancedCPUI);
    ui->labelSubmittedDenomText->setVisible(fShowAdvancedCPUI);
    ui->labelSubmittedDenom->setVisible(fShowAdvancedCPUI);
    ui->cloakPayAuto->setVisible(fShowAdvancedCPUI);
    ui->cloakPayReset->setVisible(fShowAdvancedCPUI);
    ui->cloakPayInfo->setVisible(false);
    ui->labelCloakPayLastMessage->setVisible(fShowAdvancedCPUI);
}
