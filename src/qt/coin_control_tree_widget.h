// CoinControlTreeWidget: the output list of the coin control dialog. Space ticks or unticks the
// current output (column 0; a partial tick becomes a tick); Escape finishes the parent dialog as
// accepted. Both keys stay unaccepted, so the parent sees them too. GUI thread.
#ifndef ZORVANE_QT_COIN_CONTROL_TREE_WIDGET_H
#define ZORVANE_QT_COIN_CONTROL_TREE_WIDGET_H

#include <QTreeWidget>

class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif // ZORVANE_QT_COIN_CONTROL_TREE_WIDGET_H
