// The caption and value labels of the coin control figures, shared by the coin selection dialog
// and the send page: a bold caption, and a value whose text can be selected with mouse and
// keyboard, with an I-beam cursor and its own actions as context menu. GUI thread.
#ifndef ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H
#define ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H

#include <QString>

class QLabel;
class QWidget;

namespace GUIUtil {

QLabel* makeFigureCaption(QWidget* parent, const char* objectName);
QLabel* makeFigureValue(QWidget* parent, const char* objectName);
// What a copy action of a figure puts on the clipboard: the label's text, or only its part
// before the first blank (the number without its unit), with every approximation sign removed.
QString figureClipboardText(const QString& labelText, bool uptoBlank);

} // namespace GUIUtil

#endif // ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H
