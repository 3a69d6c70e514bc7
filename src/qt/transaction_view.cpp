/*
 * Builds the history page of a wallet: a line of filter controls above a table, with a context
 * menu, a sum of the selected amounts and a CSV export. The constructor lays out the widgets and
 * connects them, while setModel puts a filter proxy between the wallet's history model and the
 * table; until then the filter handlers return without effect. After that, a change in a control
 * goes to a setter of the proxy, which refilters what the table shows. Menu actions work from the
 * table's selection and read the values they need through the model's roles. The date and type
 * choices are kept in QSettings and applied again when a model is set.
 */
#include "qt/transaction_view.h"

#include "qt/address_table_model.h"
#include "qt/column_fitter.h"
#include "qt/csv_model_writer.h"
#include "qt/desktop_helpers.h"
#include "qt/edit_address_dialog.h"
#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/transaction_desc_dialog.h"
#include "qt/transaction_filter_proxy.h"
#include "qt/transaction_record.h"
#include "qt/transaction_table_model.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"
#include "serialize/uint256.h"
#include "util/ui_interface.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalMapper>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used for both writing and reading the stored range dates, so a change here would leave dates
// already saved unreadable. It is independent of the locale.
const QString DATE_SETTING_FORMAT = QStringLiteral("yyyy-MM-dd");

// Icons are looked up in the resource folder of the current theme at the moment of the call; an
// icon already built keeps its picture.
QIcon ThemedIcon(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QLatin1Char('/') + name);
}

// A missing key yields the fallback, which takes a round trip through text so that both cases
// share one parse. Text that is present but does not parse gives an invalid QDate, not the
// fallback.
QDate StoredDate(const QSettings& settings, const char* key, const QDate& fallback)
{
    const QString text = settings.value(key, fallback.toString(DATE_SETTING_FORMAT)).toString();
    return QDate::fromString(text, DATE_SETTING_FORMAT);
}

} // namespace

// Needs no wallet: the boxes show the saved choices, but nothing is filtered yet. The child
// widgets and actions are owned through the Qt parent chain, so there is nothing here to delete by
// hand.
TransactionView::TransactionView(const PlatformStyle* style, QWidget* parent) : QWidget(parent), platformStyle(style)
{
    QSettings settings;
    setContentsMargins(0, 0, 0, 0);

    const bool extraSpacing = platformStyle->getUseExtraSpacing();
    auto* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    hlayout->setSpacing(extraSpacing ? 0 : 1);
    hlayout->addSpacing(extraSpacing ? 6 : 5);

    watchOnlyWidget = new QComboBox(this);
    watchOnlyWidget->setFixedWidth(24);
    // Each entry carries its filter value as item data, and the handler reads that value rather
    // than the position, so entries can be moved without touching chooseWatchonly.
    watchOnlyWidget->addItem(QString(), TransactionFilterProxy::WatchOnlyFilter_Any);
    watchOnlyWidget->addItem(ThemedIcon(QStringLiteral("eye_plus")), QString(), TransactionFilterProxy::WatchOnlyFilter_Only);
    watchOnlyWidget->addItem(ThemedIcon(QStringLiteral("eye_minus")), QString(),
                             TransactionFilterProxy::WatchOnlyFilter_Exclude);
    hlayout->addWidget(watchOnlyWidget);

    dateWidget = new QComboBox(this);
    dateWidget->setFixedWidth(120);
    dateWidget->addItem(tr("All"), All);
    dateWidget->addItem(tr("Today"), Today);
    dateWidget->addItem(tr("This week"), ThisWeek);
    dateWidget->addItem(tr("This month"), ThisMonth);
    dateWidget->addItem(tr("Last month"), LastMonth);
    dateWidget->addItem(tr("This year"), ThisYear);
    dateWidget->addItem(tr("Range..."), Range);
    // The setting holds the position in the box, not the choice's value, so the order of the
    // addItem calls above is part of the saved format. With no setting, toInt gives 0, the "All"
    // entry.
    dateWidget->setCurrentIndex(settings.value("transactionDate").toInt());
    hlayout->addWidget(dateWidget);

    typeWidget = new QComboBox(this);
    typeWidget->setFixedWidth(extraSpacing ? 240 : 239);
    typeWidget->addItem(tr("All"), TransactionFilterProxy::ALL_TYPES_MASK);
    typeWidget->addItem(tr("Most Common"), TransactionFilterProxy::COMMON_TYPES_MASK);
    // The item data is a bit mask with one bit per record type. RecvWithAddress is 4 and
    // RecvFromOther is 5, so this entry holds 16 | 32 = 48; a type added to the enum needs its bit
    // in some entry to be selectable apart from "All".
    typeWidget->addItem(tr("Received with"), TransactionFilterProxy::TYPE(TransactionRecord::RecvWithAddress) |
                                                 TransactionFilterProxy::TYPE(TransactionRecord::RecvFromOther));
    typeWidget->addItem(tr("Sent to"), TransactionFilterProxy::TYPE(TransactionRecord::SendToAddress) |
                                           TransactionFilterProxy::TYPE(TransactionRecord::SendToOther));
    typeWidget->addItem(tr("To yourself"), TransactionFilterProxy::TYPE(TransactionRecord::SendToSelf));
    typeWidget->addItem(tr("Mined"), TransactionFilterProxy::TYPE(TransactionRecord::Generated));
    typeWidget->addItem(tr("Other"), TransactionFilterProxy::TYPE(TransactionRecord::Other));
    // Also a position in the box, so inserting an entry before others would shift what an already
    // saved number selects.
    typeWidget->setCurrentIndex(settings.value("transactionType").toInt());
    hlayout->addWidget(typeWidget);

    addressWidget = new QLineEdit(this);
    addressWidget->setPlaceholderText(tr("Enter address or label to search"));
    addressWidget->setObjectName(QStringLiteral("addressWidget"));
    hlayout->addWidget(addressWidget);

    amountWidget = new QLineEdit(this);
    amountWidget->setPlaceholderText(tr("Min amount"));
    amountWidget->setFixedWidth(extraSpacing ? 118 : 125);
    // Limits typing to non-negative numbers with up to eight decimals. A validator still lets
    // unfinished input through, and textChanged fires for it, so changedAmount has to cope with
    // text that is not yet a number.
    amountWidget->setValidator(new QDoubleValidator(0, 1e20, 8, this));
    amountWidget->setObjectName(QStringLiteral("amountWidget"));
    hlayout->addWidget(amountWidget);

    auto* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);
    transactionView = new QTableView(this);
    vlayout->addLayout(hlayout);
    // This call also creates dateFrom and dateTo, so it has to come before the connections to them
    // further down.
    vlayout->addWidget(createDateRangeWidget());
    vlayout->addWidget(transactionView);

    // Lines the filters up with the table's columns.
    const int scrollWidth = transactionView->verticalScrollBar()->sizeHint().width();
    hlayout->addSpacing(extraSpacing ? scrollWidth + 2 : scrollWidth);

    // Keeping the bar permanently visible makes the spacing reserved for it above right for short
    // tables as well as long ones.
    transactionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus out of the table instead of from cell to cell.
    transactionView->setTabKeyNavigation(false);
    // With this policy the table emits customContextMenuRequested; under the default policy
    // contextualMenu would not be called.
    transactionView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the table's key presses before the table handles them.
    transactionView->installEventFilter(this);

    // Kept in a member, unlike most of the other actions, because contextualMenu switches it on or
    // off each time the menu opens.
    abandonAction = new QAction(tr("Abandon transaction"), this);
    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    QAction* copyTxIDAction = new QAction(tr("Copy transaction ID"), this);
    QAction* copyTxHexAction = new QAction(tr("Copy raw transaction"), this);
    QAction* copyTxPlainText = new QAction(tr("Copy full transaction details"), this);
    QAction* editLabelAction = new QAction(tr("Edit label"), this);
    QAction* showDetailsAction = new QAction(tr("Show transaction details"), this);

    contextMenu = new QMenu(this);
    contextMenu->addActions({copyAddressAction, copyLabelAction, copyAmountAction, copyTxIDAction, copyTxHexAction,
                             copyTxPlainText, showDetailsAction});
    contextMenu->addSeparator();
    contextMenu->addActions({abandonAction, editLabelAction});

    // One mapper serves all the external links: each link action is mapped to its own URL
    // template, and the mapper passes that text to openThirdPartyTxUrl.
    mapperThirdPartyTxUrls = new QSignalMapper(this);

    // activated is emitted when the user picks an entry, not when code calls setCurrentIndex.
    // Restoring a saved position therefore does not run the handlers, and setModel has to call
    // them itself.
    connect(dateWidget, qOverload<int>(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(typeWidget, qOverload<int>(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(watchOnlyWidget, qOverload<int>(&QComboBox::activated), this, &TransactionView::chooseWatchonly);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);
    connect(transactionView, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(transactionView, &QTableView::clicked, this, &TransactionView::computeSum);
    connect(transactionView, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);
    connect(mapperThirdPartyTxUrls, &QSignalMapper::mappedString, this, &TransactionView::openThirdPartyTxUrl);
    connect(dateFrom, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(dateTo, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);

    connect(abandonAction, &QAction::triggered, this, &TransactionView::abandonTx);
    connect(copyAddressAction, &QAction::triggered, this, &TransactionView::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &TransactionView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &TransactionView::copyAmount);
    connect(copyTxIDAction, &QAction::triggered, this, &TransactionView::copyTxID);
    connect(copyTxHexAction, &QAction::triggered, this, &TransactionView::copyTxHex);
    connect(copyTxPlainText, &QAction::triggered, this, &TransactionView::copyTxPlainText);
    connect(editLabelAction, &QAction::triggered, this, &TransactionView::editLabel);
    connect(showDetailsAction, &QAction::triggered, this, &TransactionView::showDetails);
}

// Sets dateRangeWidget, dateFrom and dateTo as a side effect. The frame is made without a parent
// and gets one when the caller adds it to the page's layout.
QWidget* TransactionView::createDateRangeWidget()
{
    const QDate today = QDate::currentDate();
    QSettings settings;

    dateRangeWidget = new QFrame();
    dateRangeWidget->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dateRangeWidget->setContentsMargins(1, 1, 1, 1);
    auto* layout = new QHBoxLayout(dateRangeWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:")));

    dateFrom = new QDateTimeEdit(this);
    dateFrom->setCalendarPopup(true);
    dateFrom->setMinimumWidth(100);
    dateFrom->setDate(StoredDate(settings, "transactionDateFrom", today));
    layout->addWidget(dateFrom);
    layout->addWidget(new QLabel(tr("to")));

    dateTo = new QDateTimeEdit(this);
    dateTo->setCalendarPopup(true);
    dateTo->setMinimumWidth(100);
    // Tomorrow is the default because the range ends at the start of the chosen day: with both
    // defaults it runs from today's midnight to the next one and so covers the whole of today.
    dateTo->setDate(StoredDate(settings, "transactionDateTo", today.addDays(1)));
    layout->addWidget(dateTo);
    layout->addStretch();

    // Hidden until chooseDate sees the "Range..." entry.
    dateRangeWidget->setVisible(false);
    return dateRangeWidget;
}

// Null just clears the pointer, after which the handlers that test model do nothing. With a model
// the order matters: the proxy first, then the table, then what depends on the table's columns and
// selection, and the saved filters last.
void TransactionView::setModel(WalletModel* walletModel)
{
    model = walletModel;
    if (!model) return;

    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->getTransactionTableModel());
    // Rows are sorted and filtered again as the source model changes, so a new transaction lands
    // in its place without a call from here.
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting compares the values the model gives for editing instead of the formatted texts,
    // which would put amounts and dates in alphabetical order.
    transactionProxyModel->setSortRole(Qt::EditRole);

    transactionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transactionView->setModel(transactionProxyModel);
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactionView->setSortingEnabled(true);
    // The status key begins with the block height, so descending order brings the highest blocks
    // to the top.
    transactionView->sortByColumn(TransactionTableModel::Status, Qt::DescendingOrder);
    transactionView->verticalHeader()->hide();
    // The widths have to follow setModel: a header has no sections before its view has a model,
    // and a width set then would be lost.
    transactionView->setColumnWidth(TransactionTableModel::Status, STATUS_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::Watchonly, WATCHONLY_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::Date, DATE_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::Type, TYPE_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::Amount, AMOUNT_MINIMUM_COLUMN_WIDTH);
    GUIUtil::fitDateColumn(transactionView, TransactionTableModel::Date);

    // The table made a new selection model with the model.
    connect(transactionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransactionView::computeSum);

    // Must exist before fitAmountColumn, which uses it without a null test.
    columnResizingFixer = new GUIUtil::TableViewLastColumnResizingFixer(transactionView, AMOUNT_MINIMUM_COLUMN_WIDTH,
                                                                         MINIMUM_COLUMN_WIDTH, this);
    fitAmountColumn();
    // The amount header names the display unit: a longer unit name widens the column.
    connect(transactionProxyModel, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                if (orientation == Qt::Horizontal && first <= TransactionTableModel::Amount &&
                    TransactionTableModel::Amount <= last) {
                    fitAmountColumn();
                }
            });

    if (model->getOptionsModel()) {
        addThirdPartyLinks(model->getOptionsModel()->getThirdPartyTxUrls());
        // The selected amount is shown in the display unit too.
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &TransactionView::computeSum);
    }

    updateWatchOnlyColumn(model->haveWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &TransactionView::updateWatchOnlyColumn);

    // The saved positions are applied here because the proxy now exists; earlier, both calls would
    // have returned at once. If the saved choice is the range, chooseDate also shows the date
    // editors.
    QSettings settings;
    chooseType(settings.value("transactionType").toInt());
    chooseDate(settings.value("transactionDate").toInt());
}

// The templates are separated by "|", and empty parts are dropped. A part without a recognisable
// host gets no menu entry, since the host is the entry's caption.
void TransactionView::addThirdPartyLinks(const QString& templates)
{
    const QStringList parts = templates.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString url = parts[i].trimmed();
        const QString host = QUrl(url, QUrl::StrictMode).host();
        if (host.isEmpty()) continue;
        auto* link = new QAction(host, this);
        if (i == 0) contextMenu->addSeparator();
        contextMenu->addAction(link);
        connect(link, &QAction::triggered, mapperThirdPartyTxUrls, qOverload<>(&QSignalMapper::map));
        // The whole template is stored with its "%s" still in it; the hash is filled in at the
        // click, when the selection is known.
        mapperThirdPartyTxUrls->setMapping(link, url);
    }
}

// Takes today as an argument, so the result depends on nothing but the choice and that date. Apart
// from last month, the ranges end at the latest date the proxy knows and so also take in rows
// stamped later than today.
std::pair<QDateTime, QDateTime> TransactionView::dateChoiceRange(int choice, const QDate& today)
{
    const QDateTime latest = TransactionFilterProxy::LATEST_DATE;
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (choice) {
    case Today: return {today.startOfDay(), latest};
    // dayOfWeek counts from Monday as 1. On a Wednesday it is 3, so addDays(-2) gives that week's
    // Monday; on a Monday the shift is 0.
    case ThisWeek: return {today.addDays(1 - today.dayOfWeek()).startOfDay(), latest};
    case ThisMonth: return {firstOfMonth.startOfDay(), latest};
    // Counting from the first of the month avoids months of unequal length, and the year follows
    // by itself: in January, addMonths(-1) gives the first of December of the year before.
    case LastMonth: return {firstOfMonth.addMonths(-1).startOfDay(), firstOfMonth.startOfDay()};
    case ThisYear: return {QDate(today.year(), 1, 1).startOfDay(), latest};
    default: return {TransactionFilterProxy::EARLIEST_DATE, latest};
    }
}

// idx is a position in the box, from the user's pick or from the saved setting. Fixed choices are
// turned into bounds from the current date at this moment.
void TransactionView::chooseDate(int idx)
{
    if (!transactionProxyModel) return;
    dateRangeWidget->setVisible(false);
    const int choice = dateWidget->itemData(idx).toInt();
    if (choice == Range) {
        dateRangeWidget->setVisible(true);
        // Applies the dates already in the editors, so the filter changes even if the user edits
        // neither.
        dateRangeChanged();
    } else {
        const auto range = dateChoiceRange(choice, QDate::currentDate());
        transactionProxyModel->setDateRange(range.first, range.second);
    }

    QSettings settings;
    settings.setValue("transactionDate", idx);
    if (choice == Range) {
        settings.setValue("transactionDateFrom", dateFrom->date().toString(DATE_SETTING_FORMAT));
        settings.setValue("transactionDateTo", dateTo->date().toString(DATE_SETTING_FORMAT));
    }
}

// Reached from chooseDate and from an edit of either date, and saves both dates each time. With
// the 3rd as the end, a row stamped 00:00:00 on the 3rd is accepted and one stamped a second later
// is not.
void TransactionView::dateRangeChanged()
{
    if (!transactionProxyModel) return;
    QSettings settings;
    settings.setValue("transactionDateFrom", dateFrom->date().toString(DATE_SETTING_FORMAT));
    settings.setValue("transactionDateTo", dateTo->date().toString(DATE_SETTING_FORMAT));
    // Both ends are the starts of their days and belong to the range.
    transactionProxyModel->setDateRange(dateFrom->date().startOfDay(), dateTo->date().startOfDay());
}

void TransactionView::chooseType(int idx)
{
    if (!transactionProxyModel) return;
    // Read as unsigned because the mask for all types has its top bit set and does not fit a
    // signed int.
    transactionProxyModel->setTypeFilter(typeWidget->itemData(idx).toUInt());
    QSettings().setValue("transactionType", idx);
}

// Unlike the date and type choices, this one is not written to the settings.
void TransactionView::chooseWatchonly(int idx)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setWatchOnlyFilter(watchOnlyWidget->itemData(idx).toInt());
}

void TransactionView::changedPrefix(const QString& prefix)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setAddressPrefix(prefix);
}

// The text is read in the display unit in force while typing. Anything that does not parse counts
// as 0, and as the proxy compares absolute amounts, a minimum of 0 hides nothing.
void TransactionView::changedAmount(const QString& amount)
{
    if (!transactionProxyModel) return;
    QString text = amount;
    // Accepts a comma as the decimal mark: "1,5" is parsed as "1.5".
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    CAmount amountParsed = 0;
    const int unit = model && model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : FerroxUnits::QVX;
    if (!FerroxUnits::parse(unit, text, &amountParsed)) amountParsed = 0;
    transactionProxyModel->setMinAmount(amountParsed);
}

void TransactionView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    watchOnlyWidget->setVisible(true);
    // The column is shown just for wallets that have watch-only addresses; the signal connected in
    // setModel keeps this up to date.
    transactionView->setColumnHidden(TransactionTableModel::Watchonly, !fHaveWatchOnly);
}

// Returns a null string when nothing is selected, which callers test with isNull or isEmpty. With
// several rows selected, only the first in the helper's list counts.
QString TransactionView::firstSelected(int role) const
{
    const QModelIndexList selection = GUIUtil::selectedRowIndexes(transactionView, 0);
    if (selection.isEmpty()) return QString();
    return selection.at(0).data(role).toString();
}

// The copy slots all pass column 0 because the roles they use give the same value in every column;
// the role alone decides what is copied.
void TransactionView::copyAddress() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::AddressRole); }
void TransactionView::copyLabel() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::LabelRole); }
void TransactionView::copyAmount()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::FormattedAmountRole);
}
void TransactionView::copyTxID() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::TxIDRole); }
void TransactionView::copyTxHex() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::TxHexRole); }
void TransactionView::copyTxPlainText()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::TxPlainTextRole);
}

// Ctrl+C copies the full description of the transaction. Returning true stops the event there, as
// the table's own handling would otherwise copy just the current cell.
bool TransactionView::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == transactionView && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Tests for the Control bit instead of comparing the whole set, so the shortcut also works
        // with another modifier held.
        if (keyEvent->key() == Qt::Key_C && (keyEvent->modifiers() & Qt::ControlModifier)) {
            copyTxPlainText();
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

// Opens the menu if the click hit a row and something is selected. The actions then use the
// selection, not the row under the pointer.
void TransactionView::contextualMenu(const QPoint& point)
{
    const QModelIndex index = transactionView->indexAt(point);
    const QString hash = firstSelected(TransactionTableModel::TxHashRole);
    if (hash.isNull() || !model) return;
    // Asked again at each opening, since a transaction's state can change between two openings.
    // With several rows selected, the answer is for the first.
    abandonAction->setEnabled(model->transactionCanBeAbandoned(uint256S(hash.toStdString())));
    if (index.isValid()) contextMenu->exec(QCursor::pos());
}

void TransactionView::abandonTx()
{
    const QString hash = firstSelected(TransactionTableModel::TxHashRole);
    if (hash.isNull() || !model) return;
    if (!model->abandonTransaction(uint256S(hash.toStdString()))) {
        // Read straight after the failed call, because it describes the latest failure. Changes
        // that may have reached the disk get their own text; other cases share the general one.
        const WalletModel::WriteFailure failure = model->lastWriteFailure();
        Q_EMIT message(tr("Abandon Transaction Failed"),
                       failure == WalletModel::ChangesMayBeWritten
                           ? WalletModel::writeFailureText(failure)
                           : tr("The transaction could not be abandoned, or the wallet's changes could not be "
                                "written to the disk."),
                       CClientUIInterface::MSG_ERROR);
    }
    // The row shows its new status at once.
    model->getTransactionTableModel()->updateTransaction(hash, CT_UPDATED, false);
}

// An address not yet in the book opens the dialog for a new sending address, already filled in. A
// known one opens for editing, as receiving or sending according to its type in the book.
void TransactionView::editLabel()
{
    if (!model || !model->getAddressTableModel()) return;
    const QString address = firstSelected(TransactionTableModel::AddressRole);
    if (address.isEmpty()) return;
    AddressTableModel* addressBook = model->getAddressTableModel();
    const int row = addressBook->lookupAddress(address);
    if (row < 0) {
        EditAddressDialog dialog(EditAddressDialog::NewSendingAddress, this);
        dialog.setModel(addressBook);
        dialog.setAddress(address);
        dialog.exec();
        return;
    }
    const QString type = addressBook->index(row, 0).data(AddressTableModel::TypeRole).toString();
    EditAddressDialog dialog(type == AddressTableModel::Receive ? EditAddressDialog::EditReceivingAddress
                                                                : EditAddressDialog::EditSendingAddress,
                             this);
    dialog.setModel(addressBook);
    dialog.loadRow(row);
    dialog.exec();
}

// Shows the first selected row. The dialog lives on the stack, and exec returns once it is closed.
void TransactionView::showDetails()
{
    const QModelIndexList selection = GUIUtil::selectedRowIndexes(transactionView, 0);
    if (selection.isEmpty()) return;
    TransactionDescDialog dialog(selection.at(0));
    dialog.exec();
}

// url is taken by value because replace changes it in place; the mapper keeps its template for the
// next click. Every "%s" in the template becomes the transaction hash.
void TransactionView::openThirdPartyTxUrl(QString url)
{
    const QString hash = firstSelected(TransactionTableModel::TxHashRole);
    if (hash.isNull()) return;
    QDesktopServices::openUrl(QUrl::fromUserInput(url.replace(QStringLiteral("%s"), hash)));
}

// Adds credit plus debit of each selected row, so received 5 and sent 2 make 5 - 2 = 3. An empty
// selection reports zero. The work is repeated on clicks, selection changes and a change of
// display unit.
void TransactionView::computeSum()
{
    if (!model || !model->getOptionsModel() || !transactionView->selectionModel()) return;
    const int unit = model->getOptionsModel()->getDisplayUnit();
    CAmount amount = 0;
    for (const QModelIndex& index : GUIUtil::selectedRowIndexes(transactionView, 0)) {
        amount += index.data(TransactionTableModel::AmountRole).toLongLong();
    }
    QString text = FerroxUnits::formatWithUnit(unit, amount, true, FerroxUnits::separatorAlways);
    // A negative sum is wrapped in HTML, so whatever shows trxAmount has to treat it as rich text.
    if (amount < 0) text = QStringLiteral("<span style='color:red;'>") + text + QStringLiteral("</span>");
    Q_EMIT trxAmount(text);
}

// idx must come from the history model itself, not from the proxy, as it is mapped here. A row
// hidden by the current filters maps to an invalid index; the filters are not relaxed to reveal
// it.
void TransactionView::focusTransaction(const QModelIndex& idx)
{
    if (!transactionProxyModel) return;
    const QModelIndex targetIdx = transactionProxyModel->mapFromSource(idx);
    transactionView->selectRow(targetIdx.row());
    computeSum();
    transactionView->scrollTo(targetIdx);
    transactionView->setCurrentIndex(targetIdx);
    transactionView->setFocus();
}

void TransactionView::fitAmountColumn()
{
    const int header = transactionView->horizontalHeader()->sectionSizeHint(TransactionTableModel::Amount);
    // The larger of the fixed minimum and the header's own need wins, so a long title is not cut
    // off and a short one does not shrink the column.
    columnResizingFixer->setLastColumnMinimumWidth(std::max<int>(AMOUNT_MINIMUM_COLUMN_WIDTH, header));
}

void TransactionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive before setModel has created the fixer, hence the test. The address
    // column takes up the change in width while the others keep theirs.
    if (columnResizingFixer) columnResizingFixer->stretchColumn(TransactionTableModel::ToAddress);
}

void TransactionView::exportClicked()
{
    const QString filename = GUIUtil::getSaveFileName(this, tr("Export Transaction History"),
                                                      GUIUtil::documentsFile(QStringLiteral("transactions.csv")),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    // An empty name means the user cancelled, so the function ends without a message.
    if (filename.isNull() || filename.isEmpty()) return;

    CSVModelWriter writer(filename);
    // Writing from the proxy, not the source model, exports the rows that pass the current
    // filters, in the order shown.
    writer.setModel(transactionProxyModel);
    writer.addColumn(tr("Confirmed"), 0, TransactionTableModel::ConfirmedRole);
    // Present only for wallets with watch-only addresses, so the number of columns in the exported
    // file depends on the wallet.
    if (model && model->haveWatchOnly()) writer.addColumn(tr("Watch-only"), TransactionTableModel::Watchonly);
    writer.addColumn(tr("Date"), 0, TransactionTableModel::DateRole);
    writer.addColumn(tr("Type"), TransactionTableModel::Type, Qt::EditRole);
    writer.addColumn(tr("Label"), 0, TransactionTableModel::LabelRole);
    writer.addColumn(tr("Address"), 0, TransactionTableModel::AddressRole);
    const int unit = model && model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : FerroxUnits::QVX;
    // The title names the unit, and the amounts come without separators or brackets, which keeps
    // them readable as plain numbers in other programs.
    writer.addColumn(FerroxUnits::getAmountColumnTitle(unit), 0, TransactionTableModel::FormattedAmountRole);
    writer.addColumn(tr("ID"), 0, TransactionTableModel::TxIDRole);

    if (!writer.write()) {
        Q_EMIT message(tr("Exporting Failed"),
                       tr("There was an error trying to save the transaction history to %1.").arg(filename),
                       CClientUIInterface::MSG_ERROR);
    } else {
        Q_EMIT message(tr("Exporting Successful"),
                       tr("The transaction history was successfully saved to %1.").arg(filename),
                       CClientUIInterface::MSG_INFORMATION);
    }
}
