// The random timer of inventory trickling and feeler connections: exponentially distributed
// intervals, so that the times of our sends tell a watcher little.
#ifndef ZORVANE_NET_POISSON_SEND_TIME_H
#define ZORVANE_NET_POISSON_SEND_TIME_H

#include <cstdint>

// nNowMicros plus an interval of mean nAverageIntervalSeconds, rounded to whole microseconds:
// -ln(1 - u) * mean with u drawn uniformly from [0, 1) in steps of 2^-48. A mean of 0, or a draw
// of 0, gives nNowMicros. Any thread.
int64_t NextPoissonSendTime(int64_t nNowMicros, int nAverageIntervalSeconds);

#endif // ZORVANE_NET_POISSON_SEND_TIME_H
