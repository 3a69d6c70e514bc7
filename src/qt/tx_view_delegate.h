// TxViewDelegate: paints a row of the overview page's recent-transactions list from the history
// model's roles: the kind icon on the left, date and amount in the upper half, the address or
// label (and the watch-only icon) in the lower half. Rows are 54 px high and always drawn from
// x = 16. Negative amounts are red, unconfirmed ones grey (incoming) and bracketed. GUI thread.
#ifndef ZORVANE_QT_TX_VIEW_DELEGATE_H
#define ZORVANE_QT_TX_VIEW_DELEGATE_H

#include <QAbstractItemDelegate>

class PlatformStyle;

class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // platformStyle is not owned and may be null (icons then keep their colours).
    explicit TxViewDelegate(const PlatformStyle* platformStyle, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A FerroxUnits::Unit; the page keeps it equal to its own.
    int unit = 0;

private:
    const PlatformStyle* platformStyle;
};

#endif // ZORVANE_QT_TX_VIEW_DELEGATE_H
