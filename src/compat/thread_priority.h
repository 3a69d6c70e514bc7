// Thread priorities in the node's platform-neutral scale (-2 lowest ... 2 highest, 0 normal) and
// their nice values on this system.
#ifndef ZORVANE_COMPAT_THREAD_PRIORITY_H
#define ZORVANE_COMPAT_THREAD_PRIORITY_H

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The message handler connects blocks and the script-check workers run their checks while it
// waits: both run at this one priority, so that the workers it wakes never preempt it.
inline constexpr int THREAD_PRIORITY_MESSAGE_HANDLER = THREAD_PRIORITY_BELOW_NORMAL;

// The nice value for a priority; values outside the scale count as its nearest end.
constexpr int NiceValueForThreadPriority(int priority)
{
    constexpr int kNice[] = {19, 10, 0, -5, -10};
    const int clamped = priority < THREAD_PRIORITY_LOWEST    ? THREAD_PRIORITY_LOWEST
                        : priority > THREAD_PRIORITY_HIGHEST ? THREAD_PRIORITY_HIGHEST
                                                             : priority;
    return kNice[clamped - THREAD_PRIORITY_LOWEST];
}

#endif // ZORVANE_COMPAT_THREAD_PRIORITY_H
