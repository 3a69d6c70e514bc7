/*
 * Feeds Qt views from a cache of peer rows that refresh replaces wholesale. The timer, sort and
 * the constructor all go through refresh, so the cache changes in one place. index puts the
 * address of a cached row into each index and data reads through that address without asking the
 * cache again, which ties every index to the snapshot it was made from.
 */
#include "qt/peer_table_model.h"

#include "qt/client_model.h"
#include "qt/text_format.h"

#include <QTimer>

PeerTableModel::PeerTableModel(QObject* parent)
    : QAbstractTableModel(parent), cache(std::make_unique<PeerTableCache>()), timer(nullptr)
{
    // The order must match ColumnIndex, because headerData looks a title up by section number
    // while data switches on the enum.
    columns << tr("NodeId") << tr("Node/Service") << tr("User Agent") << tr("Ping");
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &PeerTableModel::refresh);
    timer->setInterval(MODEL_UPDATE_DELAY);
    // Needs the cache, built in the initializer list, and fills it before a view attaches.
    refresh();
}

PeerTableModel::~PeerTableModel() = default;

void PeerTableModel::startAutoRefresh() { timer->start(); }

void PeerTableModel::stopAutoRefresh() { timer->stop(); }

int PeerTableModel::rowCount(const QModelIndex&) const { return cache->rows.size(); }

int PeerTableModel::columnCount(const QModelIndex&) const { return columns.size(); }

QVariant PeerTableModel::data(const QModelIndex& index, int role) const
{
    // Rows are not checked against the cache here, since index already refused those out of range.
    // An unknown column falls out of the switch to an empty value.
    if (!index.isValid() || index.row() < 0 || index.column() < 0) return QVariant();
    const auto* row = static_cast<const CPeerRowStats*>(index.internalPointer());
    if (!row) return QVariant();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NetNodeId: return row->stats.nId;
        case Address: return QString::fromStdString(row->stats.strName);
        case Subversion: return QString::fromStdString(row->stats.strSubVersion);
        case Ping: return GUIUtil::formatPing(row->stats.dMinPing);
        }
        return QVariant();
    }
    if (role == Qt::TextAlignmentRole && index.column() == Ping) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags PeerTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex PeerTableModel::index(int row, int column, const QModelIndex&) const
{
    const CPeerRowStats* data = getNodeStats(row);
    if (!data) return QModelIndex();
    // createIndex takes a non-const pointer, hence the cast; data turns it back into a const one.
    return createIndex(row, column, const_cast<CPeerRowStats*>(data));
}

const CPeerRowStats* PeerTableModel::getNodeStats(int idx) const
{
    // With 3 rows, 0 to 2 give a pointer, while -1 and 3 give null, which index turns into an
    // invalid index.
    if (idx < 0 || idx >= cache->rows.size()) return nullptr;
    return &cache->rows.at(idx);
}

int PeerTableModel::getRowByNodeId(NodeId nodeid) const
{
    const auto it = cache->rowByNodeId.find(nodeid);
    return it == cache->rowByNodeId.end() ? -1 : it->second;
}

void PeerTableModel::refresh()
{
    // Views must hear of the change before the rows are replaced and again afterwards, so the
    // reload stays between the two signals.
    Q_EMIT layoutAboutToBeChanged();
    cache->reload();
    Q_EMIT layoutChanged();
}

void PeerTableModel::sort(int column, Qt::SortOrder order)
{
    // The choice is kept in the cache, so it is still there at later timer refreshes.
    cache->sortColumn = column;
    cache->sortOrder = order;
    refresh();
}
