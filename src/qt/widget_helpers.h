// The widget helpers of the windows: address fields, file dialogs that add the chosen type's
// suffix, clipboard helpers for item views, the connection type for calls into the GUI thread,
// the covered-window test and window placement. GUI thread, except guiThreadConnectionType.
#ifndef ZORVANE_QT_WIDGET_HELPERS_H
#define ZORVANE_QT_WIDGET_HELPERS_H

#include <QFont>
#include <QModelIndexList>
#include <QPoint>
#include <QSize>
#include <QString>

class QAbstractItemView;
class QValidatedLineEdit;
class QTableView;
class QTreeWidget;
class QWidget;

namespace GUIUtil {

QFont fixedPitchFont();

// Focus proxy of parent, fixed-pitch font, the example placeholder, and the address entry and
// check validators (owned by parent).
void setupAddressWidget(QValidatedLineEdit* widget, QWidget* parent);

// The suffix a file filter such as "Comma separated file (*.csv)" names; empty when the filter
// has no such form.
QString suffixFromFilter(const QString& filter);
// The file name with ".<suffix>" added when it has none (an empty name stays empty).
QString withDefaultSuffix(const QString& filename, const QString& suffix);

// fileName in the documents folder, which is made when missing (the home folder when it cannot
// be): what a save dialog proposes.
QString documentsFile(const QString& fileName);
// Dialogs starting in dir, a folder or a file to propose (the documents folder when empty). The
// save dialog adds the selected filter's suffix to a name without one. Empty when cancelled.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut);

// The clipboard and, where there is one, the selection clipboard.
void setClipboard(const QString& str);
// The selected rows as indexes of column; empty for a null view or one without selection model.
QModelIndexList selectedRowIndexes(QAbstractItemView* view, int column);
// The first selected row's data in column under role, to the clipboard; nothing without one.
void copyEntryData(QAbstractItemView* view, int column, int role = Qt::EditRole);

// The width a cell of view needs to show text whole in the view's font: the text, the item
// view's text margins and a little air.
int cellWidthForText(const QAbstractItemView* view, const QString& text);
// Widens the column of view to what its header and the widest date (dateTimeStr) need in the
// view's font, when it is narrower; a date column set to a fixed width otherwise shows
// "27 Dec 2026 ..." with room to spare elsewhere.
void fitDateColumn(QTableView* view, int column);
// Widens the column of tree to what its header and the text of every item need, those under
// collapsed items too, when it is narrower; never narrows it. Not for the first column, whose
// items are indented by their depth. GUI thread.
void fitTreeColumn(QTreeWidget* tree, int column);
// Direct on the GUI thread, blocking queued from any other. Any thread.
Qt::ConnectionType guiThreadConnectionType();

bool widgetOwnsPoint(const QPoint& p, QWidget* w);
// True unless the corners and the centre of w are all shown as w's window.
bool isWindowCovered(QWidget* w);
// Raises the window w above the others, and over it the visible windows of its own (dialogs and
// boxes parented to it), the active modal one last: raised above them, w would hide what it asks.
void raiseWithOwnWindows(QWidget* w);

// <prefix>Pos and <prefix>Size in the settings store.
void saveWindowPlacement(const QString& strSetting, QWidget* parent);
// Back from the store; centred on the primary screen at defaultSize when nothing is stored or
// the stored place lies on no screen.
void restoreWindowPlacement(const QString& strSetting, const QSize& defaultSize, QWidget* parent);

} // namespace GUIUtil

#endif // ZORVANE_QT_WIDGET_HELPERS_H
