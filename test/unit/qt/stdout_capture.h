// What a piece of code writes to standard output (file descriptor 1), caught in a temporary file.
#ifndef ZORVANE_TEST_QT_STDOUT_CAPTURE_H
#define ZORVANE_TEST_QT_STDOUT_CAPTURE_H

#include <QByteArray>

#include <functional>

QByteArray CapturedStdout(const std::function<void()>& write);

#endif // ZORVANE_TEST_QT_STDOUT_CAPTURE_H
