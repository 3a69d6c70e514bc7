// GUIUtil::TableViewLastColumnResizingFixer: keeps the last columns of a table view fitted to
// the view's width. The last column takes what is left, the second-to-last gives way when the
// columns are wider than the view, and no column shrinks below its minimum. The owning view
// calls stretchColumn when it is resized. GUI thread; the view must outlive the fitter.
#ifndef ZORVANE_QT_COLUMN_FITTER_H
#define ZORVANE_QT_COLUMN_FITTER_H

#include <QObject>

class QTableView;

namespace GUIUtil {

class TableViewLastColumnResizingFixer : public QObject
{
    Q_OBJECT

public:
    TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth, int allColsMinimumWidth,
                                     QObject* parent);
    void stretchColumn(int column);
    // A new floor for the last column (its header grew): the last column widens to it when
    // narrower, and the second-to-last gives way.
    void setLastColumnMinimumWidth(int width);

private:
    QTableView* tableView;
    int lastColumnMinimumWidth;
    int allColumnsMinimumWidth;
    int lastColumnIndex;
    int columnCount;
    int secondToLastColumnIndex;

    void adjustTableColumnsWidth();
    int getAvailableWidthForColumn(int column);
    int getColumnsWidth();
    // The header's signals go to the slots; every resize made from a slot runs disconnected so
    // that the fitter does not re-enter itself.
    void connectViewHeadersSignals();
    void disconnectViewHeadersSignals();
    void setViewHeaderResizeMode(int logicalIndex);
    void resizeColumn(int nColumnIndex, int width);

private Q_SLOTS:
    void on_sectionResized(int logicalIndex, int oldSize, int newSize);
    void on_geometriesChanged();
};

} // namespace GUIUtil

#endif // ZORVANE_QT_COLUMN_FITTER_H
