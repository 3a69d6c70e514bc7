/*
 * Reduces a displayed figure to text that suits pasting.
 */
#include "qt/coin_control_figure_labels.h"

namespace GUIUtil {

QString figureClipboardText(const QString& labelText, bool uptoBlank)
{
    // Without a blank, indexOf gives -1 and left(-1) returns the whole text.
    QString text = uptoBlank ? labelText.left(labelText.indexOf(QLatin1Char(' '))) : labelText;
    return text.remove(QChar(0x2248));
}

} // namespace GUIUtil
