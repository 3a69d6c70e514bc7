// Saves a grab of a widget as <build>/qt-screenshots/<view>.png, so that a reviewer can look at
// what the tests rendered. False when the file could not be written.
#ifndef ZORVANE_TEST_QT_SCREENSHOT_H
#define ZORVANE_TEST_QT_SCREENSHOT_H

#include <QString>

class QWidget;

bool SaveScreenshot(QWidget& widget, const QString& view);

#endif // ZORVANE_TEST_QT_SCREENSHOT_H
