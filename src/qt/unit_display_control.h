// UnitDisplayStatusBarControl: the status-bar label that shows the display unit and, on a click,
// offers a menu of the units; a choice goes to the options model, whose change signal then updates
// the label (and every amount). Choices before an options model is set are ignored. GUI thread.
#ifndef ZORVANE_QT_UNIT_DISPLAY_CONTROL_H
#define ZORVANE_QT_UNIT_DISPLAY_CONTROL_H

#include <QLabel>
#include <QPoint>

class OptionsModel;
class PlatformStyle;
class QAction;
class QMenu;
class QMouseEvent;

class UnitDisplayStatusBarControl : public QLabel
{
    Q_OBJECT

public:
    explicit UnitDisplayStatusBarControl(const PlatformStyle* platformStyle);
    // Null is ignored.
    void setOptionsModel(OptionsModel* optionsModel);
    QMenu* unitMenu() const { return menu; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

public Q_SLOTS:
    void updateDisplayUnit(int newUnits);
    void onMenuSelection(QAction* action);

private:
    void createUnitMenu();
    void showUnitMenu(const QPoint& point);

    OptionsModel* optionsModel = nullptr;
    QMenu* menu = nullptr;
};

#endif // ZORVANE_QT_UNIT_DISPLAY_CONTROL_H
