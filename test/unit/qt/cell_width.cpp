#include "cell_width.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QTreeView>

#include <algorithm>

namespace {

// Only a tree's rows have children: a table model may answer any parent with its row count.
int WidestUnder(const QAbstractItemView& view, const QModelIndex& parent, int column, bool tree)
{
    const QAbstractItemModel* model = view.model();
    int widest = 0;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        widest = std::max(widest, view.sizeHintForIndex(model->index(row, column, parent)).width());
        if (tree) widest = std::max(widest, WidestUnder(view, model->index(row, 0, parent), column, tree));
    }
    return widest;
}

} // namespace

int WidestCell(const QAbstractItemView& view, int column)
{
    return view.model() ? WidestUnder(view, QModelIndex(), column, qobject_cast<const QTreeView*>(&view)) : 0;
}
