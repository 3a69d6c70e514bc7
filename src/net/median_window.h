// A window of the most recent samples with their median, for the network time estimate.
#ifndef ZORVANE_NET_MEDIAN_WINDOW_H
#define ZORVANE_NET_MEDIAN_WINDOW_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <deque>
#include <vector>

// Holds at most nCapacity samples in arrival order, and a sorted copy kept up to date after every
// insertion. Not thread-safe: the owner locks.
template <typename T>
class CMedianWindow
{
public:
    // Starts with one sample, initial. Requires nCapacityIn >= 1.
    CMedianWindow(size_t nCapacityIn, T initial) : nCapacity(nCapacityIn)
    {
        assert(nCapacity >= 1);
        vValues.push_back(initial);
        vSorted.push_back(initial);
    }

    // Drops the oldest sample when the window is full, then appends value.
    void Insert(T value)
    {
        if (vValues.size() == nCapacity) vValues.pop_front();
        vValues.push_back(value);
        vSorted.assign(vValues.begin(), vValues.end());
        std::sort(vSorted.begin(), vSorted.end());
    }

    // The element at size / 2 of the sorted samples: the median for an odd count, the upper of the
    // two middle ones for an even count.
    T Median() const
    {
        assert(vSorted.size() > 0 && "size > 0");
        return vSorted[vSorted.size() / 2];
    }

    size_t Size() const { return vValues.size(); }
    const std::vector<T>& Sorted() const { return vSorted; }

private:
    size_t nCapacity;
    std::deque<T> vValues;
    std::vector<T> vSorted;
};

#endif // ZORVANE_NET_MEDIAN_WINDOW_H
