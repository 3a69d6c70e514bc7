// The wake-up of threads that wait for a new active tip (the block-template long poll). UpdateTip
// notifies every waiter after it moved the tip, without taking tipChangeMutex; a waiter holds the
// mutex while it tests the tip (taking cs_main briefly inside, which cannot deadlock: the notifier
// never takes the mutex) and waits with a deadline, so a wake-up that falls between its test and
// its wait costs at most the wait's timeout.
#ifndef ZORVANE_VALIDATION_TIP_CHANGE_H
#define ZORVANE_VALIDATION_TIP_CHANGE_H

#include <condition_variable>
#include <mutex>

extern std::mutex tipChangeMutex;
extern std::condition_variable tipChangeCondition;

#endif // ZORVANE_VALIDATION_TIP_CHANGE_H
