/*
 * Signals progress while fOpen is true; the destructor ends the display through Close.
 */
#include "util/progress_scope.h"

#include <utility>

ProgressScope::ProgressScope(Signal& signalIn, std::string title) : signal(signalIn), strTitle(std::move(title))
{
    signal(strTitle, 0);
}

ProgressScope::~ProgressScope()
{
    try {
        Close();
    } catch (...) {
    }
}

void ProgressScope::Report(int percent)
{
    if (fOpen) signal(strTitle, percent);
}

void ProgressScope::Close()
{
    if (!fOpen) return;
    // Cleared before the signal, so that a handler throwing here does not make the destructor
    // raise 100 again.
    fOpen = false;
    signal(strTitle, 100);
}
