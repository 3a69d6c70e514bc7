/*
 * Fills the two tables of the masternode page and handles its filter, menu and question boxes. A
 * timer calls both refresh functions once a second; each compares the clock with the time of its
 * last run and returns early until its wait is over. Row texts come from ListedCellTexts or
 * MissingCellTexts, and the own table puts the alias in front of them. A filter edit only records
 * the text and the time, and a later tick rebuilds the table.
 */
#include "qt/masternode_list.h"

#include "qt/client_model.h"
#include "qt/masternode_list_cells.h"
#include "qt/masternode_setup_tool.h"
#include "qt/wallet_model.h"

#include "ui_masternodelist.h"

#include "masternode/masternode_config.h"
#include "masternode/masternode_man.h"
#include "serialize/uint256.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/time.h"

#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidgetItem>
#include <QTimer>

#include <map>

namespace {

// Shared by every page for the run of the program (there is one page).
int64_t nLastFullRefresh = 0;
// False until the first updateNodeList call, which then starts the 15-second wait at that moment.
// Without it nLastFullRefresh would still be 0, the wait would be far below zero and the table
// would be built at once.
bool fFullRefreshStarted = false;
// Starts at 0, so the first tick finds its wait long over and fills the own table without a forced
// call.
int64_t nLastOwnRefresh = 0;

constexpr int FULL_REFRESH_SECONDS = 15;
constexpr int FILTER_WAIT_SECONDS = 3;
constexpr int OWN_REFRESH_SECONDS = 60;

// The row must exist already. The table owns the new items and deletes the ones they replace, so
// rewriting a row leaks nothing.
void SetRowCells(QTableWidget* table, int nRow, int nFirstColumn, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); i++) table->setItem(nRow, nFirstColumn + i, new QTableWidgetItem(texts[i]));
}

void SetColumnWidths(QTableWidget* table, std::initializer_list<int> widths)
{
    int nColumn = 0;
    for (int width : widths) table->setColumnWidth(nColumn++, width);
}

} // namespace

MasternodeList::MasternodeList(const PlatformStyle*, QWidget* parent)
    : QWidget(parent), setupTool(std::make_unique<MasternodeSetupTool>()), ui(std::make_unique<Ui::MasternodeList>())
{
    ui->setupUi(this);
    ui->startButton->setEnabled(false);

    SetColumnWidths(ui->tableWidgetMyMasternodes, {100, 200, 60, 80, 130, 130});
    SetColumnWidths(ui->tableWidgetMasternodes, {200, 60, 80, 130, 130});

    ui->tableWidgetMyMasternodes->setContextMenuPolicy(Qt::CustomContextMenu);
    startMenu = new QMenu(this);
    QAction* startAliasAction = startMenu->addAction(tr("Start alias"));
    connect(ui->tableWidgetMyMasternodes, &QWidget::customContextMenuRequested, this, &MasternodeList::showContextMenu);
    // The menu action shares the button's slot, so it starts the selected row and asks the same
    // question first.
    connect(startAliasAction, &QAction::triggered, this, &MasternodeList::on_startButton_clicked);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &MasternodeList::updateNodeList);
    // A pointer to updateMyNodeList would lose its default argument, so a lambda makes the
    // unforced call.
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        updateMyNodeList();
        updateRemoveButton();
    });
    refreshTimer->start(1000);
    updateRemoveButton();

    fFilterPending = false;
    nFilterEditTime = GetTimeSeconds();
    // This first call normally just starts the 15-second clock and leaves the table empty.
    updateNodeList();
}

// Defined here because the unique_ptr members need the complete types of the form and the set-up
// tool to delete them.
MasternodeList::~MasternodeList() = default;

void MasternodeList::setClientModel(ClientModel* model)
{
    clientModel = model;
    // The signal brings no immediate rebuild: updateNodeList still applies its 15-second or filter
    // wait.
    if (model) connect(model, &ClientModel::strMasternodesChanged, this, &MasternodeList::updateNodeList);
}

void MasternodeList::setWalletModel(WalletModel* model) { walletModel = model; }

void MasternodeList::showContextMenu(const QPoint& point)
{
    if (ui->tableWidgetMyMasternodes->itemAt(point)) startMenu->exec(QCursor::pos());
}

// The alias in column 0 is the key: a known alias has its row rewritten, a new one gets a row at
// the end. Two entries with the same alias therefore share one row, which shows the later entry.
void MasternodeList::updateMyMasternodeInfo(QString strAlias, QString strAddr, COutPoint outpoint)
{
    QTableWidget* table = ui->tableWidgetMyMasternodes;
    int nRow = -1;
    for (int i = 0; i < table->rowCount(); i++) {
        const QTableWidgetItem* item = table->item(i, 0);
        if (item && item->text() == strAlias) {
            nRow = i;
            break;
        }
    }
    if (nRow < 0) {
        nRow = table->rowCount();
        table->insertRow(nRow);
    }
    CMasternodeInfo info;
    const MasternodeCellTexts cells = masternodeRegistry.FindInfo(outpoint, info)
                                          ? ListedCellTexts(info, info.nLastPingTime, LocalTimeOffsetSeconds())
                                          : MissingCellTexts(strAddr);
    SetRowCells(table, nRow, 0, QStringList{strAlias} + cells.list());
}

void MasternodeList::updateMyNodeList(bool fForce)
{
    // If the lock is taken, this run is skipped rather than waited for, even when forced; the next
    // tick tries again.
    TRY_LOCK(cs_myTable, lockMyTable);
    if (!lockMyTable.OwnsLock()) return;
    // With the last refresh at 1000 and the clock at 1045, this gives 1000 + 60 - 1045 = 15, which
    // is shown before returning. At 1060 it is 0 and the refresh runs.
    const int64_t nSecondsTillUpdate = nLastOwnRefresh + OWN_REFRESH_SECONDS - GetTimeSeconds();
    ui->secondsLabel->setText(QString::number(nSecondsTillUpdate));
    if (nSecondsTillUpdate > 0 && !fForce) return;
    nLastOwnRefresh = GetTimeSeconds();

    // Sorting must stay off while rows are written: with it on, setting a cell in the sort column
    // could move the row, and the remaining cells would land in another one.
    ui->tableWidgetMyMasternodes->setSortingEnabled(false);
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        int32_t nIndex = 0;
        // An entry whose output index is not a number names no outpoint and gets no row.
        if (!ParseInt32(entry.outputIndex, &nIndex)) continue;
        const COutPoint outpoint(uint256S(entry.txHash), static_cast<uint32_t>(nIndex));
        updateMyMasternodeInfo(QString::fromStdString(entry.alias), QString::fromStdString(entry.address), outpoint);
    }
    ui->tableWidgetMyMasternodes->setSortingEnabled(true);
    ui->secondsLabel->setText(QStringLiteral("0"));
}

void MasternodeList::updateNodeList()
{
    TRY_LOCK(cs_allTable, lockAllTable);
    if (!lockAllTable.OwnsLock()) return;
    const int64_t nNow = GetTimeSeconds();
    if (!fFullRefreshStarted) {
        fFullRefreshStarted = true;
        nLastFullRefresh = nNow;
    }
    // A pending filter replaces the 15-second schedule. After an edit at 100, the tick at 101 gets
    // 100 + 3 - 101 = 2 and the tick at 103 gets 0 and rebuilds. Another edit at 102 moves that to
    // 105.
    const int64_t nSecondsToWait = fFilterPending ? nFilterEditTime + FILTER_WAIT_SECONDS - nNow
                                                  : nLastFullRefresh + FULL_REFRESH_SECONDS - nNow;
    if (fFilterPending) {
        ui->countLabel->setText(QString::fromStdString(FormatToString("Please wait... %d", nSecondsToWait)));
    }
    if (nSecondsToWait > 0) return;

    nLastFullRefresh = nNow;
    fFilterPending = false;
    ui->countLabel->setText(QStringLiteral("Updating..."));

    QTableWidget* table = ui->tableWidgetMasternodes;
    table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(0);
    // The loop works on a copy, so changes to the registry during the rebuild cannot disturb the
    // iteration.
    const std::map<COutPoint, CMasternode> mapMasternodes = masternodeRegistry.CopyMasternodeMap();
    const int64_t nOffset = LocalTimeOffsetSeconds();
    for (const auto& item : mapMasternodes) {
        const CMasternode& mn = item.second;
        const QStringList texts = ListedCellTexts(mn, mn.lastPing.sigTime, nOffset).list();
        // The filter is matched against the six cell texts joined by spaces, so it can span
        // neighbouring columns. Case counts: "abc" does not find "ABC".
        if (!strFilterText.isEmpty() && !texts.join(QLatin1Char(' ')).contains(strFilterText, Qt::CaseSensitive)) {
            continue;
        }
        // Each masternode goes in at row 0, which is only a stable place while sorting is off.
        table->insertRow(0);
        SetRowCells(table, 0, 0, texts);
    }
    // Counts the rows that passed the filter, not the masternodes known.
    ui->countLabel->setText(QString::number(table->rowCount()));
    table->setSortingEnabled(true);
}

void MasternodeList::on_filterLineEdit_textChanged(const QString& strFilterIn)
{
    strFilterText = strFilterIn;
    nFilterEditTime = GetTimeSeconds();
    fFilterPending = true;
    ui->countLabel->setText(QString::fromStdString(FormatToString("Please wait... %d", FILTER_WAIT_SECONDS)));
}

void MasternodeList::on_tableWidgetMyMasternodes_itemSelectionChanged()
{
    // Once enabled, the button stays enabled when the selection is cleared; on_startButton_clicked
    // returns by itself if no row is selected.
    if (!ui->tableWidgetMyMasternodes->selectedItems().isEmpty()) ui->startButton->setEnabled(true);
}

void MasternodeList::on_UpdateButton_clicked() { updateMyNodeList(true); }

void MasternodeList::notifyUser(const QString& format, const QString& arg)
{
    QMessageBox::information(this, tr("Zorvane"), format.arg(arg), QMessageBox::Ok);
}

bool MasternodeList::confirm(const QString& title, const QString& text)
{
    // Cancel is the default button, so pressing Enter at once does not confirm.
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Yes;
}
