/*
 * Helpers for widgets, file dialogs and window placement that keep no state of their own: what has
 * to last goes into QSettings, the clipboard or the widget passed in. The file dialogs share one
 * path: an empty start directory becomes the documents folder, and the filter chosen by the user
 * yields the suffix. The column helpers measure text through cellWidthForText and only widen a
 * column. Widgets are touched directly, so these calls belong on the GUI thread;
 * guiThreadConnectionType serves code that may run on another one.
 */
#include "qt/widget_helpers.h"

#include "qt/address_validators.h"
#include "qt/text_format.h"
#include "qt/validated_line_edit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QRegExp>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <algorithm>

namespace GUIUtil {

namespace {

// A valid key-hash address of the main network, shown only as an example.
const char* const EXAMPLE_ADDRESS = "DBZqTCqzF1cBTyuzmdUGVkphUZmvVoFqUW";

// A folder that is missing would be taken as the file name to propose ("Documents").
QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath also succeeds when the folder already exists, so the home folder is used only if the
    // system names no documents folder or it cannot be created.
    if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
    return QDir::homePath();
}

QString StartDirectory(const QString& dir)
{
    if (!dir.isEmpty()) return dir;
    return DocumentsFolder();
}

} // namespace

QFont fixedPitchFont()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

void setupAddressWidget(QValidatedLineEdit* widget, QWidget* parent)
{
    // Focus given to the parent goes straight to the address field.
    parent->setFocusProxy(widget);
    widget->setFont(fixedPitchFont());
    widget->setPlaceholderText(QObject::tr("Enter a Zorvane address (e.g. %1)").arg(QLatin1String(EXAMPLE_ADDRESS)));
    // A line edit does not take ownership of its validator, so the parent is passed as the owner.
    widget->setValidator(new FerroxAddressEntryValidator(parent));
    widget->setCheckValidator(new FerroxAddressCheckValidator(parent));
}

QString suffixFromFilter(const QString& filter)
{
    // exactMatch requires the whole filter to fit the pattern. "Wallet Data (*.dat)" gives "dat";
    // a filter such as "All files (*)" has no "*." part and gives an empty suffix.
    QRegExp filter_re(QStringLiteral(".* \\(\\*\\.(.*)[ \\)]"));
    if (filter_re.exactMatch(filter)) return filter_re.cap(1);
    return QString();
}

QString withDefaultSuffix(const QString& filename, const QString& suffix)
{
    // An empty name means a cancelled dialog and must stay empty, or the caller would take a bare
    // suffix for a file. A name that has a suffix keeps it, even if it differs from the filter's.
    if (filename.isEmpty() || suffix.isEmpty() || !QFileInfo(filename).suffix().isEmpty()) return filename;
    QString result = filename;
    // With "dat", both "copy" and "copy." become "copy.dat".
    if (!result.endsWith(QLatin1Char('.'))) result += QLatin1Char('.');
    return result + suffix;
}

QString documentsFile(const QString& fileName) { return QDir(DocumentsFolder()).filePath(fileName); }

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getSaveFileName(parent, caption, StartDirectory(dir), filter, &selectedFilter));
    const QString selectedSuffix = suffixFromFilter(selectedFilter);
    // Written after a cancel too, so a caller should judge by the returned name and not by the
    // suffix.
    if (selectedSuffixOut) *selectedSuffixOut = selectedSuffix;
    return withDefaultSuffix(result, selectedSuffix);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getOpenFileName(parent, caption, StartDirectory(dir), filter, &selectedFilter));
    if (selectedSuffixOut) *selectedSuffixOut = suffixFromFilter(selectedFilter);
    // No suffix is added, unlike in getSaveFileName: the name must stay that of the file picked.
    return result;
}

void setClipboard(const QString& str)
{
    QApplication::clipboard()->setText(str, QClipboard::Clipboard);
    // The selection is the X11 buffer pasted with the middle mouse button; on platforms without
    // one this call does nothing.
    QApplication::clipboard()->setText(str, QClipboard::Selection);
}

QModelIndexList selectedRowIndexes(QAbstractItemView* view, int column)
{
    if (!view || !view->selectionModel()) return {};
    // selectedRows lists only rows selected across all their columns, with one index per row, in
    // the given column.
    return view->selectionModel()->selectedRows(column);
}

void copyEntryData(QAbstractItemView* view, int column, int role)
{
    const QModelIndexList selection = selectedRowIndexes(view, column);
    // Only the first index is copied; with no selection the clipboard keeps its content.
    if (!selection.isEmpty()) setClipboard(selection.at(0).data(role).toString());
}

Qt::ConnectionType guiThreadConnectionType()
{
    // A blocking queued call makes the other thread wait for the GUI's answer. Used on the GUI
    // thread itself it would wait for its own event loop and deadlock, hence the direct call
    // there.
    if (QThread::currentThread() != qApp->thread()) return Qt::BlockingQueuedConnection;
    return Qt::DirectConnection;
}

bool widgetOwnsPoint(const QPoint& p, QWidget* w)
{
    QWidget* atW = QApplication::widgetAt(w->mapToGlobal(p));
    if (!atW) return false;
    // Comparing windows lets a child widget of w count as w itself. For this to hold w must be a
    // top-level window.
    return atW->window() == w;
}

bool isWindowCovered(QWidget* w)
{
    // The last pixel inside is one less than the size: for 800 by 600 the corners reach 799 and
    // 599, and the centre is 400, 300. A point at 800 would already lie outside.
    const int right = w->width() - 1;
    const int bottom = w->height() - 1;
    const QPoint checkPoints[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom},
                                  {w->width() / 2, w->height() / 2}};
    for (const QPoint& point : checkPoints) {
        // One foreign or empty point is enough. A window covered only between the five points
        // passes as uncovered.
        if (!widgetOwnsPoint(point, w)) return true;
    }
    return false;
}

void raiseWithOwnWindows(QWidget* w)
{
    const auto ownedByW = [w](const QWidget* window) {
        // The walk starts at the parent, so w does not count as owned by itself.
        for (const QWidget* parent = window->parentWidget(); parent; parent = parent->parentWidget()) {
            if (parent == w) return true;
        }
        return false;
    };
    w->raise();
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The modal dialog is left out here and raised last, so that none of the other windows
        // ends up above it.
        if (window != modal && window->isVisible() && ownedByW(window)) window->raise();
    }
    if (modal && ownedByW(modal)) modal->raise();
}

void saveWindowPlacement(const QString& strSetting, QWidget* parent)
{
    QSettings settings;
    settings.setValue(strSetting + QStringLiteral("Pos"), parent->pos());
    settings.setValue(strSetting + QStringLiteral("Size"), parent->size());
}

void restoreWindowPlacement(const QString& strSetting, const QSize& defaultSize, QWidget* parent)
{
    QSettings settings;
    // A missing entry reads as the point 0, 0, which isNull() below takes as nothing saved; a
    // window really saved at 0, 0 is therefore centred as well.
    const QPoint pos = settings.value(strSetting + QStringLiteral("Pos")).toPoint();
    const QSize size = settings.value(strSetting + QStringLiteral("Size"), defaultSize).toSize();
    parent->resize(size);
    parent->move(pos);

    // The centre is tested after the move, so a window saved on a screen that is no longer
    // attached comes back to the primary one.
    if (pos.isNull() || !QGuiApplication::screenAt(parent->geometry().center())) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        parent->resize(defaultSize);
        // On a 1920 by 1080 screen at the origin, a default size of 800 by 600 gives x = 959 - 400
        // = 559 and y = 539 - 300 = 239.
        parent->move((screen.left() + screen.right()) / 2 - defaultSize.width() / 2,
                     (screen.top() + screen.bottom()) / 2 - defaultSize.height() / 2);
    }
}

int cellWidthForText(const QAbstractItemView* view, const QString& text)
{
    // The item view's text margin on either side, and a little air.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    return QFontMetrics(view->font()).horizontalAdvance(text) + margins;
}

void fitDateColumn(QTableView* view, int column)
{
    int needed = view->horizontalHeader()->sectionSizeHint(column);
    for (int month = 1; month <= 12; ++month) {
        // Each month is measured because the width of the date text can differ with the month; the
        // day and time have two digits in every part.
        const QDateTime date(QDate(2026, month, 28), QTime(23, 59));
        needed = std::max(needed, cellWidthForText(view, dateTimeStr(date)));
    }
    if (view->columnWidth(column) < needed) view->setColumnWidth(column, needed);
}

void fitTreeColumn(QTreeWidget* tree, int column)
{
    int needed = tree->header()->sectionSizeHint(column);
    // Visits the items at all depths; the indentation of nested ones is not part of the measured
    // width.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        needed = std::max(needed, cellWidthForText(tree, (*it)->text(column)));
    }
    if (tree->columnWidth(column) < needed) tree->setColumnWidth(column, needed);
}

} // namespace GUIUtil
