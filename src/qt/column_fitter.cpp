/*
 * Shares out a table's width among its columns by resizing only the last two, or the column a
 * caller or the user is resizing. Widths are computed from the header's current section sizes, so
 * each step builds on the one before. The constructor does not connect the header's signals; the
 * first call of stretchColumn or setLastColumnMinimumWidth does, and from then on user resizes and
 * geometry changes trigger a refit.
 */
#include "qt/column_fitter.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace GUIUtil {

TableViewLastColumnResizingFixer::TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth,
                                                                   int allColsMinimumWidth, QObject* parent)
    : QObject(parent),
      tableView(table),
      lastColumnMinimumWidth(lastColMinimumWidth),
      allColumnsMinimumWidth(allColsMinimumWidth)
{
    // The column count is read once, so the table needs its model, with at least two columns,
    // before the fitter is created; columns added later are not noticed.
    columnCount = tableView->horizontalHeader()->count();
    lastColumnIndex = columnCount - 1;
    secondToLastColumnIndex = columnCount - 2;
    tableView->horizontalHeader()->setMinimumSectionSize(allColumnsMinimumWidth);
    setViewHeaderResizeMode(secondToLastColumnIndex);
    setViewHeaderResizeMode(lastColumnIndex);
}

void TableViewLastColumnResizingFixer::connectViewHeadersSignals()
{
    connect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TableViewLastColumnResizingFixer::on_sectionResized);
    connect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::disconnectViewHeadersSignals()
{
    disconnect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
               &TableViewLastColumnResizingFixer::on_sectionResized);
    disconnect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
               &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::setViewHeaderResizeMode(int logicalIndex)
{
    tableView->horizontalHeader()->setSectionResizeMode(logicalIndex, QHeaderView::Interactive);
}

void TableViewLastColumnResizingFixer::resizeColumn(int nColumnIndex, int width)
{
    tableView->setColumnWidth(nColumnIndex, width);
    tableView->horizontalHeader()->resizeSection(nColumnIndex, width);
}

int TableViewLastColumnResizingFixer::getColumnsWidth()
{
    int nColumnsWidthSum = 0;
    for (int i = 0; i < columnCount; i++) nColumnsWidthSum += tableView->horizontalHeader()->sectionSize(i);
    return nColumnsWidthSum;
}

// The room left for a column is the header's width minus all other columns, but at least
// lastColumnMinimumWidth, whichever column is asked about. With a width of 600 and 450 taken by
// the others it is 150. A header without a width yet gives the minimum.
int TableViewLastColumnResizingFixer::getAvailableWidthForColumn(int column)
{
    int nResult = lastColumnMinimumWidth;
    const int nTableWidth = tableView->horizontalHeader()->width();
    if (nTableWidth > 0) {
        const int nOtherColsWidth = getColumnsWidth() - tableView->horizontalHeader()->sectionSize(column);
        nResult = std::max(nResult, nTableWidth - nOtherColsWidth);
    }
    return nResult;
}

void TableViewLastColumnResizingFixer::adjustTableColumnsWidth()
{
    disconnectViewHeadersSignals();
    resizeColumn(lastColumnIndex, getAvailableWidthForColumn(lastColumnIndex));
    connectViewHeadersSignals();

    // The last column may have been held at its minimum, leaving the columns wider than the
    // header; the second-to-last then gives up the excess.
    if (getColumnsWidth() > tableView->horizontalHeader()->width()) {
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
    }
}

void TableViewLastColumnResizingFixer::stretchColumn(int column)
{
    disconnectViewHeadersSignals();
    resizeColumn(column, getAvailableWidthForColumn(column));
    connectViewHeadersSignals();
}

void TableViewLastColumnResizingFixer::setLastColumnMinimumWidth(int width)
{
    lastColumnMinimumWidth = width;
    disconnectViewHeadersSignals();
    if (tableView->horizontalHeader()->sectionSize(lastColumnIndex) < width) resizeColumn(lastColumnIndex, width);
    const int nTableWidth = tableView->horizontalHeader()->width();
    if (nTableWidth > 0) {
        // Measured after the last column was widened, so its new width is included. If the other
        // columns take 420 of 600, the second-to-last gets 180, but not less than
        // allColumnsMinimumWidth.
        const int nOtherColsWidth =
            getColumnsWidth() - tableView->horizontalHeader()->sectionSize(secondToLastColumnIndex);
        resizeColumn(secondToLastColumnIndex, std::max(allColumnsMinimumWidth, nTableWidth - nOtherColsWidth));
    }
    connectViewHeadersSignals();
}

void TableViewLastColumnResizingFixer::on_sectionResized(int logicalIndex, int /*oldSize*/, int newSize)
{
    adjustTableColumnsWidth();
    // Taken after the refit, so the resized column is cut back only by what the last two columns
    // could not absorb.
    const int remainingWidth = getAvailableWidthForColumn(logicalIndex);
    if (newSize > remainingWidth) resizeColumn(logicalIndex, remainingWidth);
}

void TableViewLastColumnResizingFixer::on_geometriesChanged()
{
    // Columns that already fill the header exactly are left alone.
    if (getColumnsWidth() - tableView->horizontalHeader()->width() != 0) {
        disconnectViewHeadersSignals();
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
        connectViewHeadersSignals();
    }
}

} // namespace GUIUtil
