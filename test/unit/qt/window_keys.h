// The keys of one window as its user reaches them now: the "&" mnemonics of its menu bar, its
// labels with buddies, buttons, group boxes and tabs, and the fixed shortcuts of its buttons,
// actions and shortcut objects. A hidden or disabled widget answers no key, nor does a tab that
// is disabled. A key that leads to more than one place is a clash. A shortcut that answers only
// while the focus is inside a part of the window (a shortcut object of the widget-with-children
// context, such as a send entry's) clashes with the keys of the whole window and with the others
// of that part, not with those of another part.
#ifndef ZORVANE_TEST_QT_WINDOW_KEYS_H
#define ZORVANE_TEST_QT_WINDOW_KEYS_H

#include <QStringList>

class QWidget;

// One line per clash: the key and its places ("Alt+C: tab "&Console", btnClearTrafficGraph
// "&Clear""). Empty when every key leads to one place. The window must be shown.
QStringList KeyClashes(QWidget& window);

#endif // ZORVANE_TEST_QT_WINDOW_KEYS_H
