#include "mining/lighthouse_mining.h"

#include <mutex>
#include <utility>

namespace {
std::mutex mutexLighthouseCheck;
LighthouseMiningCheck lighthouseCheck;
} // namespace

void SetLighthouseMiningCheck(LighthouseMiningCheck check)
{
    std::lock_guard<std::mutex> lock(mutexLighthouseCheck);
    lighthouseCheck = std::move(check);
}

void CheckLighthouseMining()
{
    LighthouseMiningCheck check;
    {
        std::lock_guard<std::mutex> lock(mutexLighthouseCheck);
        check = lighthouseCheck;
    }
    if (check) check();
}
