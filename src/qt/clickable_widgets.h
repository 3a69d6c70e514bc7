// A label and a progress bar that report mouse presses (the status-bar icons and sync bar).
// The press goes no further than the signal. GUI thread.
#ifndef ZORVANE_QT_CLICKABLE_WIDGETS_H
#define ZORVANE_QT_CLICKABLE_WIDGETS_H

#include <QLabel>
#include <QPoint>
#include <QProgressBar>

namespace GUIUtil {

class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

Q_SIGNALS:
    // The press position in the label's coordinates.
    void clicked(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class ClickableProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

Q_SIGNALS:
    void clicked(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace GUIUtil

#endif // ZORVANE_QT_CLICKABLE_WIDGETS_H
