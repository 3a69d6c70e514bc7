// A stand-in for the wallet's answer to the miners: a listener on the validation hub that hands
// out a payout script on every request and counts the scripts kept (a block was found).
#ifndef ZORVANE_TEST_UNIT_MINING_PAYOUT_LISTENER_H
#define ZORVANE_TEST_UNIT_MINING_PAYOUT_LISTENER_H

#include "chain/validation_interface.h"
#include "primitives/script.h"
#include "script/keystore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace miningtest {

class PayoutListener : public CValidationInterface
{
public:
    // The script of the n-th request (n from 0); registered for the object's life.
    explicit PayoutListener(std::function<CScript(int n)> scriptOfIn) : scriptOf(std::move(scriptOfIn))
    {
        RegisterValidationInterface(this);
    }
    // The same script for every request.
    explicit PayoutListener(const CScript& script) : PayoutListener([script](int) { return script; }) {}
    ~PayoutListener() override { UnregisterValidationInterface(this); }
    PayoutListener(const PayoutListener&) = delete;
    PayoutListener& operator=(const PayoutListener&) = delete;

    std::set<CScript> Handed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handed;
    }
    int Kept() const { return kept->load(); }

protected:
    void GetScriptForMining(std::shared_ptr<CReserveScript>& coinbaseScript) override
    {
        auto reserved = std::make_shared<Reservation>(kept);
        std::lock_guard<std::mutex> lock(mutex);
        reserved->reserveScript = scriptOf(nRequests++);
        handed.insert(reserved->reserveScript);
        coinbaseScript = reserved;
    }

private:
    struct Reservation : CReserveScript {
        explicit Reservation(std::shared_ptr<std::atomic<int>> keptIn) : keptCount(std::move(keptIn)) {}
        void KeepScript() override { ++*keptCount; }
        std::shared_ptr<std::atomic<int>> keptCount;
    };

    std::function<CScript(int)> scriptOf;
    std::mutex mutex;
    int nRequests = 0;
    std::set<CScript> handed;
    // Shared with the reservations, which may outlive the listener.
    std::shared_ptr<std::atomic<int>> kept = std::make_shared<std::atomic<int>>(0);
};

} // namespace miningtest

#endif // ZORVANE_TEST_UNIT_MINING_PAYOUT_LISTENER_H
