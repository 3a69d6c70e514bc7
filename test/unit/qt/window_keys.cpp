#include "window_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

namespace {

// Where each key leads: the places the whole window answers it at, and those of each part that
// answers it only while the part holds the focus.
struct Keys {
    QMap<QString, QStringList> window;
    QMap<const QWidget*, QMap<QString, QStringList>> parts;

    void add(const QKeySequence& key, const QString& place, const QWidget* part = nullptr)
    {
        if (key.isEmpty()) return;
        (part ? parts[part] : window)[key.toString()].append(place);
    }
};

bool Answers(const QWidget& widget) { return widget.isVisible() && widget.isEnabled(); }

QString Place(const QObject& object, const QString& text)
{
    return object.objectName() + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// An action's shortcut reaches the window through a widget of it that answers, or through a menu
// that the window's menu bar (or another such menu) opens.
bool ActionReaches(const QAction& action, const QWidget& root)
{
    for (const QWidget* widget : action.associatedWidgets()) {
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            if (ActionReaches(*menu->menuAction(), root)) return true;
        } else if (widget->window() == &root && Answers(*widget)) {
            return true;
        }
    }
    return false;
}

// The part of the window a shortcut of this context answers in; null for the whole window.
const QWidget* PartOf(Qt::ShortcutContext context, const QWidget* widget)
{
    return context == Qt::WidgetShortcut || context == Qt::WidgetWithChildrenShortcut ? widget : nullptr;
}

void AddWidgetKeys(Keys& keys, QWidget& widget)
{
    if (auto* bar = qobject_cast<QMenuBar*>(&widget)) {
        for (QAction* menu : bar->actions()) {
            if (menu->isVisible() && menu->isEnabled()) {
                keys.add(QKeySequence::mnemonic(menu->text()), QStringLiteral("menu \"") + menu->text() + '"');
            }
        }
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        // Only a label with a buddy has a mnemonic.
        if (label->buddy()) keys.add(QKeySequence::mnemonic(label->text()), Place(*label, label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        // The text's mnemonic or a fixed shortcut: a button holds one.
        keys.add(button->shortcut(), Place(*button, button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        keys.add(QKeySequence::mnemonic(group->title()), Place(*group, group->title()));
    } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabEnabled(i) && tabs->isTabVisible(i)) {
                keys.add(QKeySequence::mnemonic(tabs->tabText(i)), QStringLiteral("tab \"") + tabs->tabText(i) + '"');
            }
        }
    }
}

} // namespace

QStringList KeyClashes(QWidget& root)
{
    Keys keys;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    QSet<QAction*> actions;
    for (QWidget* widget : widgets) {
        // A dialog of the window's own is a window of its own, with keys of its own.
        if (widget->window() != &root || !Answers(*widget)) continue;
        AddWidgetKeys(keys, *widget);
        for (QAction* action : widget->actions()) actions.insert(action);
    }
    for (QAction* action : root.findChildren<QAction*>()) actions.insert(action);
    for (QAction* action : actions) {
        if (!action->isEnabled() || !action->isVisible() || !ActionReaches(*action, root)) continue;
        const QWidget* part = PartOf(action->shortcutContext(), action->parentWidget());
        for (const QKeySequence& key : action->shortcuts()) keys.add(key, Place(*action, action->text()), part);
    }
    for (QShortcut* shortcut : root.findChildren<QShortcut*>()) {
        QWidget* parent = shortcut->parentWidget();
        if (!shortcut->isEnabled() || !parent || parent->window() != &root || !Answers(*parent)) continue;
        keys.add(shortcut->key(), Place(*shortcut, shortcut->whatsThis()), PartOf(shortcut->context(), parent));
    }

    QStringList clashes;
    for (auto it = keys.window.constBegin(); it != keys.window.constEnd(); ++it) {
        if (it.value().size() > 1) clashes << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    }
    for (auto part = keys.parts.constBegin(); part != keys.parts.constEnd(); ++part) {
        for (auto it = part.value().constBegin(); it != part.value().constEnd(); ++it) {
            const QStringList places = keys.window.value(it.key()) + it.value();
            if (places.size() > 1) clashes << it.key() + QStringLiteral(": ") + places.join(QStringLiteral(", "));
        }
    }
    return clashes;
}
