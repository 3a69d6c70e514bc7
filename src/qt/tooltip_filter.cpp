/*
 * Rewrites a widget's long tool tip at the moment it changes, escaping it when it is plain and
 * enclosing it in a qt tag.
 */
#include "qt/tooltip_filter.h"

#include "qt/text_format.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

namespace GUIUtil {

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int _size_threshold, QObject* parent)
    : QObject(parent), size_threshold(_size_threshold)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* obj, QEvent* evt)
{
    if (evt->type() == QEvent::ToolTipChange) {
        QWidget* widget = qobject_cast<QWidget*>(obj);
        if (widget) {
            QString tooltip = widget->toolTip();
            if (tooltip.size() > size_threshold && !tooltip.startsWith(QLatin1String("<qt"))) {
                // Text that already looks rich keeps its tags; escaping would show them as
                // characters.
                if (!Qt::mightBeRichText(tooltip)) tooltip = HtmlEscape(tooltip, true);
                // The change this causes passes unchanged: the new text begins with "<qt".
                widget->setToolTip(QStringLiteral("<qt style='white-space:pre'>") + tooltip +
                                   QStringLiteral("</qt>"));
                // The outer event ends here, as setToolTip has already sent one for the new text.
                return true;
            }
        }
    }
    return QObject::eventFilter(obj, evt);
}

} // namespace GUIUtil
