// What an icon looks like when drawn: whether its visible pixels are light, as the one-colour
// icons on the theme's blue push buttons must be so that they do not vanish into the button.
#ifndef ZORVANE_TEST_QT_ICON_COLOURS_H
#define ZORVANE_TEST_QT_ICON_COLOURS_H

class QIcon;

// True when the icon draws something at 16 x 16 and every pixel of it that is more than half
// opaque is near white.
bool DrawnInWhite(const QIcon& icon);

#endif // ZORVANE_TEST_QT_ICON_COLOURS_H
