// The copy actions of the coin control figures, shared by the coin selection dialog and the send
// page (the labels themselves live in their forms). GUI thread.
#ifndef ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H
#define ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H

#include <QString>

namespace GUIUtil {

// What a copy action of a figure puts on the clipboard: the label's text, or only its part
// before the first blank (the number without its unit), with every approximation sign removed.
QString figureClipboardText(const QString& labelText, bool uptoBlank);

} // namespace GUIUtil

#endif // ZORVANE_QT_COIN_CONTROL_FIGURE_LABELS_H
