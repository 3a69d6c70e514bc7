/*
 * Turns each mouse press into a clicked signal that carries the position rounded to whole pixels.
 */
#include "qt/clickable_widgets.h"

#include <QMouseEvent>

namespace GUIUtil {

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT clicked(event->localPos().toPoint());
}

void ClickableProgressBar::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT clicked(event->localPos().toPoint());
}

} // namespace GUIUtil
