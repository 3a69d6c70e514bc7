// GUIUtil::ToolTipToRichTextFilter: an event filter that turns plain tool tips longer than a
// threshold into rich text, so that the toolkit wraps them. Installed on the application
// object it sees every widget's tool tip. GUI thread.
#ifndef ZORVANE_QT_TOOLTIP_FILTER_H
#define ZORVANE_QT_TOOLTIP_FILTER_H

#include <QObject>

namespace GUIUtil {

class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipToRichTextFilter(int size_threshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    int size_threshold;
};

} // namespace GUIUtil

#endif // ZORVANE_QT_TOOLTIP_FILTER_H
