// A progress display held open for the length of a task (an import, a rescan): 0 when the task
// starts, 100 on every way out of it, a return or an exception, so that a user interface following
// the signal never keeps its progress shown for good.
#ifndef ZORVANE_UTIL_PROGRESS_SCOPE_H
#define ZORVANE_UTIL_PROGRESS_SCOPE_H

#include <boost/signals2/signal.hpp>

#include <string>

class ProgressScope
{
public:
    using Signal = boost::signals2::signal<void(const std::string& title, int percent)>;

    // Raises signal(title, 0). The signal must outlive the scope.
    ProgressScope(Signal& signal, std::string title);
    // Raises 100 unless Close did; what a handler throws then is dropped (a second exception
    // while unwinding would end the process).
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // Raises the task's progress, percent between 1 and 99.
    void Report(int percent);
    // Raises 100 now; the scope is then closed and raises nothing more.
    void Close();

private:
    Signal& signal;
    const std::string strTitle;
    bool fOpen = true;
};

#endif // ZORVANE_UTIL_PROGRESS_SCOPE_H
