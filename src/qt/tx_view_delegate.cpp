/*
 * Paints a row as two lines of text beside an icon, reading everything from the model's roles at
 * paint time, so the delegate holds no data of a row, just the unit and the style. sizeHint()
 * fixes the row height, which paint() then splits into halves for the two lines. Within paint()
 * the address must be drawn before the watch-only icon, whose place depends on where that text
 * ended.
 */
#include "qt/tx_view_delegate.h"

#include "qt/ferrox_units.h"
#include "qt/platform_style.h"
#include "qt/text_format.h"
#include "qt/transaction_table_model.h"

#include <QBrush>
#include <QIcon>
#include <QPainter>

namespace {

// Side of the square icon and also the row height that sizeHint() asks for.
constexpr int DECORATION_SIZE = 54;
// Rows are drawn from here, whatever the view's rectangle says.
constexpr int ROW_LEFT = 16;
constexpr int ICON_TEXT_GAP = 8;
constexpr int TOP_SPACE = 6;
constexpr int WATCH_ICON_GAP = 5;
constexpr int WATCH_ICON_WIDTH = 16;

} // namespace

TxViewDelegate::TxViewDelegate(const PlatformStyle* platformStyleIn, QObject* parent)
    : QAbstractItemDelegate(parent), platformStyle(platformStyleIn)
{
}

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view hands the same painter on to other rows, so the pen changes below have to be undone
    // by restore().
    painter->save();

    QIcon icon = qvariant_cast<QIcon>(index.data(TransactionTableModel::RawDecorationRole));
    if (platformStyle) icon = platformStyle->SingleColorIcon(icon);
    QRect mainRect = option.rect;
    mainRect.moveLeft(ROW_LEFT);
    const QRect decorationRect(mainRect.topLeft(), QSize(DECORATION_SIZE, DECORATION_SIZE));
    const int xspace = DECORATION_SIZE + ICON_TEXT_GAP;
    // In a 54 px row this is (54 - 2 * 6) / 2 = 21: the upper line covers 6 to 27 px from the
    // row's top, the lower one 27 to 48.
    const int halfheight = (mainRect.height() - 2 * TOP_SPACE) / 2;
    const int textLeft = ROW_LEFT + xspace;
    // Text starts at 16 + 54 + 8 = 78. Taking 78 off the width too ends the box at x = 400 in a
    // row 400 px wide.
    const QRect amountRect(textLeft, mainRect.top() + TOP_SPACE, mainRect.width() - textLeft, halfheight);
    const QRect addressRect(textLeft, mainRect.top() + TOP_SPACE + halfheight, mainRect.width() - xspace,
                            halfheight);
    icon.paint(painter, decorationRect);

    const QDateTime date = index.data(TransactionTableModel::DateRole).toDateTime();
    const QString address = index.data(Qt::DisplayRole).toString();
    const qint64 amount = index.data(TransactionTableModel::AmountRole).toLongLong();
    const bool confirmed = index.data(TransactionTableModel::ConfirmedRole).toBool();
    const QVariant value = index.data(Qt::ForegroundRole);
    QColor foreground = option.palette.color(QPalette::Text);
    // A brush from the model colours the address alone; the amount and date set their own pens
    // below.
    if (value.canConvert<QBrush>()) foreground = qvariant_cast<QBrush>(value).color();

    painter->setPen(foreground);
    QRect boundingRect;
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address, &boundingRect);

    if (index.data(TransactionTableModel::WatchonlyRole).toBool()) {
        const QIcon watchIcon = qvariant_cast<QIcon>(index.data(TransactionTableModel::WatchonlyDecorationRole));
        // boundingRect was filled in by drawText() above, so the icon follows the address at
        // whatever length it was drawn.
        const QRect watchRect(boundingRect.right() + WATCH_ICON_GAP, mainRect.top() + TOP_SPACE + halfheight,
                              WATCH_ICON_WIDTH, halfheight);
        watchIcon.paint(painter, watchRect);
    }

    // The sign is tested before the confirmation: an unconfirmed negative amount is red, and just
    // its brackets show that it is pending.
    if (amount < 0) {
        foreground = QColor(255, 0, 0);
    } else if (!confirmed) {
        foreground = QColor(128, 128, 128);
    } else {
        foreground = option.palette.color(QPalette::Text);
    }
    painter->setPen(foreground);
    QString amountText = FerroxUnits::formatWithUnitTruncated(unit, amount, true, FerroxUnits::separatorAlways);
    if (!confirmed) amountText = QStringLiteral("[") + amountText + QStringLiteral("]");
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText);

    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::dateTimeStr(date));

    painter->restore();
}

QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return QSize(DECORATION_SIZE, DECORATION_SIZE);
}
