/*
 * Shows the current unit as a label and opens a menu of units at the clicked point. The menu
 * handler does not touch the label: it passes the unit to the options model, and the text changes
 * when displayUnitChanged comes back, so label and setting stay in step.
 */
#include "qt/unit_display_control.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>

UnitDisplayStatusBarControl::UnitDisplayStatusBarControl(const PlatformStyle* platformStyle)
{
    createUnitMenu();
    setToolTip(tr("Unit to show amounts in. Click to select another unit."));
    int widest = 0;
    const QFontMetrics metrics(font());
    // The longest unit name sets the minimum width, so the label need not grow when the unit
    // changes.
    for (int unit : FerroxUnits::availableUnits()) widest = qMax(widest, metrics.horizontalAdvance(FerroxUnits::name(unit)));
    setMinimumSize(widest, 0);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // platformStyle is used unchecked and must not be null.
    setStyleSheet(QStringLiteral("QLabel { color : %1 }").arg(platformStyle->SingleColor().name()));
}

void UnitDisplayStatusBarControl::createUnitMenu()
{
    menu = new QMenu(this);
    for (int unit : FerroxUnits::availableUnits()) {
        auto* action = new QAction(FerroxUnits::name(unit), this);
        // onMenuSelection() reads the unit back from this data, not from the action's text.
        action->setData(QVariant(unit));
        menu->addAction(action);
    }
    connect(menu, &QMenu::triggered, this, &UnitDisplayStatusBarControl::onMenuSelection);
}

void UnitDisplayStatusBarControl::setOptionsModel(OptionsModel* model)
{
    if (!model) return;
    optionsModel = model;
    connect(model, &OptionsModel::displayUnitChanged, this, &UnitDisplayStatusBarControl::updateDisplayUnit);
    // The signal reports later changes only, so the first text is set here.
    updateDisplayUnit(model->getDisplayUnit());
}

void UnitDisplayStatusBarControl::updateDisplayUnit(int newUnits)
{
    setText(FerroxUnits::name(newUnits));
}

void UnitDisplayStatusBarControl::mousePressEvent(QMouseEvent* event)
{
    showUnitMenu(event->localPos().toPoint());
}

void UnitDisplayStatusBarControl::showUnitMenu(const QPoint& point)
{
    menu->exec(mapToGlobal(point));
}

void UnitDisplayStatusBarControl::onMenuSelection(QAction* action)
{
    if (action && optionsModel) optionsModel->setDisplayUnit(action->data());
}
