/*
 * Points descriptor 1 at a temporary file while the callback runs, flushing stdio before each
 * switch so buffered text lands on the right side.
 */
#include "stdout_capture.h"

#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

QByteArray CapturedStdout(const std::function<void()>& write)
{
    QTemporaryFile file;
    if (!file.open()) return "cannot open";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    write();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}
