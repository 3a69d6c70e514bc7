// TransactionView: the history page of a wallet view. A row of filters (watch-only, date, type,
// address or label text, least amount) and an optional date-range bar over a table of the
// wallet's transactions, seen through a TransactionFilterProxy. The date and type choices are
// kept in the settings store ("transactionDate", "transactionType", "transactionDateFrom",
// "transactionDateTo"); the others last as long as the page. The table's context menu copies,
// edits the label, shows the details, abandons, and opens the user's transaction web pages; the
// page exports the rows that pass the filters to a CSV file and reports the sum of the selected
// rows. GUI thread only.
#ifndef ZORVANE_QT_TRANSACTION_VIEW_H
#define ZORVANE_QT_TRANSACTION_VIEW_H

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <utility>

class PlatformStyle;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSignalMapper;
class QTableView;
class TransactionFilterProxy;
class WalletModel;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    // The date choices; each item's data is its index.
    enum DateEnum { All, Today, ThisWeek, ThisMonth, LastMonth, ThisYear, Range };

    enum ColumnWidths {
        STATUS_COLUMN_WIDTH = 30,
        WATCHONLY_COLUMN_WIDTH = 23,
        DATE_COLUMN_WIDTH = 120,
        TYPE_COLUMN_WIDTH = 240,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 120,
        MINIMUM_COLUMN_WIDTH = 23,
    };

    // platformStyle is not owned and must outlive the page.
    explicit TransactionView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    // Called once. Not owned; must outlive the page. Null leaves the page without rows, and every
    // filter slot then does nothing.
    void setModel(WalletModel* model);

    // The filter range of a date choice on the date `today`, from the start of its first day;
    // Range and unknown choices give the widest range.
    static std::pair<QDateTime, QDateTime> dateChoiceRange(int choice, const QDate& today);

    QTableView* table() const { return transactionView; }
    TransactionFilterProxy* proxy() const { return transactionProxyModel; }

Q_SIGNALS:
    void doubleClicked(const QModelIndex&);
    void message(const QString& title, const QString& message, unsigned int style);
    // The formatted sum of the selected rows' amounts (HTML, red when negative).
    void trxAmount(QString amount);

public Q_SLOTS:
    void chooseDate(int idx);
    void chooseType(int idx);
    void chooseWatchonly(int idx);
    void changedPrefix(const QString& prefix);
    // "," reads as "."; text that does not parse in the display unit sets the minimum to 0.
    void changedAmount(const QString& amount);
    void exportClicked();
    // index: a row of the history model.
    void focusTransaction(const QModelIndex& index);
    void computeSum();
    // The details dialog of the first selected row, modal.
    void showDetails();

protected:
    // Ctrl+C on the table copies the full details of the first selected row.
    bool eventFilter(QObject* obj, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void contextualMenu(const QPoint& point);
    void dateRangeChanged();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyTxID();
    void copyTxHex();
    void copyTxPlainText();
    void openThirdPartyTxUrl(QString url);
    void updateWatchOnlyColumn(bool fHaveWatchOnly);
    // The amount column at least as wide as its header, whatever the unit in it.
    void fitAmountColumn();
    void abandonTx();

private:
    QWidget* createDateRangeWidget();
    // The one link action per template with a host, after a separator when the first has one.
    void addThirdPartyLinks(const QString& templates);
    // The first selected row's value under role (column 0); null without a selection.
    QString firstSelected(int role) const;

    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr;
    QTableView* transactionView = nullptr;

    QComboBox* dateWidget = nullptr;
    QComboBox* typeWidget = nullptr;
    QComboBox* watchOnlyWidget = nullptr;
    QLineEdit* addressWidget = nullptr;
    QLineEdit* amountWidget = nullptr;

    QMenu* contextMenu = nullptr;
    QSignalMapper* mapperThirdPartyTxUrls = nullptr;

    QFrame* dateRangeWidget = nullptr;
    QDateTimeEdit* dateFrom = nullptr;
    QDateTimeEdit* dateTo = nullptr;
    QAction* abandonAction = nullptr;

    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer = nullptr;
    const PlatformStyle* platformStyle;
};

#endif // ZORVANE_QT_TRANSACTION_VIEW_H
