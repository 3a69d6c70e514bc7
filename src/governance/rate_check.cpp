/*
 * Keeps times in a ring whose equal indexes mean either empty or full, told apart by fBufferEmpty,
 * and derives a rate once it is full.
 */
#include "governance/rate_check.h"

#include "util/saturating.h"

#include <algorithm>

void CRateCheckWindow::AddTime(int64_t nTime)
{
    if (nDataEnd == nDataStart && !fBufferEmpty) nDataStart = (nDataStart + 1) % WINDOW_SIZE;
    vecTimestamps[nDataEnd] = nTime;
    nDataEnd = (nDataEnd + 1) % WINDOW_SIZE;
    fBufferEmpty = false;
}

int CRateCheckWindow::GetCount() const
{
    if (fBufferEmpty) return 0;
    return nDataEnd - nDataStart + (nDataStart >= nDataEnd ? WINDOW_SIZE : 0);
}

double CRateCheckWindow::GetRate() const
{
    if (GetCount() != WINDOW_SIZE) return 0.0;
    const auto [itMin, itMax] = std::minmax_element(vecTimestamps.begin(), vecTimestamps.end());
    if (*itMin == *itMax) return 1.0e10;
    // Times 100, 102, 104, 107 and 110 give 5 / 10 = 0.5.
    return double(WINDOW_SIZE) / double(SaturatingSub(*itMax, *itMin));
}
