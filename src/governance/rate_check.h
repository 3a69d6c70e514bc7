// How fast one masternode creates triggers and watchdogs: a ring of the creation times of its last
// five stored objects of each kind. A plain value: the governance manager's cs guards the records.
#ifndef ZORVANE_GOVERNANCE_RATE_CHECK_H
#define ZORVANE_GOVERNANCE_RATE_CHECK_H

#include "serialize/serialize.h"

#include <cstdint>
#include <ios>
#include <vector>

class CRateCheckWindow
{
public:
    static constexpr int WINDOW_SIZE = 5;

    CRateCheckWindow() : vecTimestamps(WINDOW_SIZE, 0) {}

    // A full window drops its oldest time first.
    void AddTime(int64_t nTime);
    int GetCount() const;
    // Objects per second over the five times; 0 until there are five, 1.0e10 when they are equal.
    double GetRate() const;

    // A stored window must be a ring of five with its indexes inside it: anything else would make
    // AddTime write past the times, so reading it fails.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vecTimestamps, nDataStart, nDataEnd, fBufferEmpty);
        if (ser_action.ForRead() && !IsWellFormed()) throw std::ios_base::failure("CRateCheckWindow: malformed window");
    }
    bool IsWellFormed() const
    {
        return vecTimestamps.size() == static_cast<size_t>(WINDOW_SIZE) && nDataStart >= 0 && nDataStart < WINDOW_SIZE && nDataEnd >= 0 &&
               nDataEnd < WINDOW_SIZE;
    }

    std::vector<int64_t> vecTimestamps;
    int32_t nDataStart = 0;
    int32_t nDataEnd = 0;
    bool fBufferEmpty = true;
};

struct CRateCheckRecord {
    CRateCheckWindow triggerBuffer;
    CRateCheckWindow watchdogBuffer;
    // Whether the masternode's rate is known to be acceptable.
    bool fStatusOK = true;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(triggerBuffer, watchdogBuffer, fStatusOK);
    }
};

#endif // ZORVANE_GOVERNANCE_RATE_CHECK_H
