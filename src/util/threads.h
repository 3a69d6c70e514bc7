// Thread helpers: the traced wrapper every long-running named thread of the node runs inside,
// thread names, priorities and the physical core count.
#ifndef ZORVANE_UTIL_THREADS_H
#define ZORVANE_UTIL_THREADS_H

#include "util/log.h"

#include <boost/thread/exceptions.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <type_traits>

// Sets the calling thread's scheduling priority (THREAD_PRIORITY_* of compat/thread_priority.h).
// Failures (raising a priority needs privileges) are ignored.
void SetCurrentThreadPriority(int priority);

// Physical processor cores (hyper-threads of one core count once); the logical processor count
// when the topology cannot be read, 0 when that is unknown too.
int GetProcessorCoreCount();

// Names the calling thread, as GetCurrentThreadName() then reports it. The system keeps at most
// MAX_THREAD_NAME_LENGTH characters; longer names keep their first ones.
inline constexpr size_t MAX_THREAD_NAME_LENGTH = 15;
void RenameCurrentThread(const char* name);

namespace threads_detail {
void TraceThreadStart(const char* name);
void TraceThreadExit(const char* name);
void TraceThreadInterrupt(const char* name);

template <typename Function>
void Invoke(Function& func)
{
    if constexpr (std::is_pointer_v<Function>) {
        // An empty plain function pointer is reported like an empty function object.
        if (func == nullptr) throw std::bad_function_call();
    }
    func();
}
} // namespace threads_detail

// Runs func on the calling thread (name must not be null) as thread "zorvane-<name>", logging "<name> thread start",
// then "<name> thread exit" when it returns or "<name> thread interrupt" when it is interrupted
// (boost::thread_interrupted). Any other exception is reported with PrintExceptionReport. Every
// exception is rethrown unchanged. Func is a boost::function, a std::function or a function
// pointer; an empty one throws its library's bad-function-call error, a null pointer
// std::bad_function_call.
template <typename Function>
void RunTracedThread(const char* name, Function func)
{
    threads_detail::TraceThreadStart(name);
    try {
        threads_detail::Invoke(func);
    } catch (const boost::thread_interrupted&) {
        threads_detail::TraceThreadInterrupt(name);
        throw;
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, name);
        throw;
    } catch (...) {
        PrintExceptionReport(nullptr, name);
        throw;
    }
    threads_detail::TraceThreadExit(name);
}

#endif // ZORVANE_UTIL_THREADS_H
