// A sync failure met by one chosen step of a call, such as the sync at its end: the database
// environment's syncs go to the system until the test arms the syncer.
#ifndef ZORVANE_TEST_UNIT_WALLET_ARMED_DB_SYNCS_H
#define ZORVANE_TEST_UNIT_WALLET_ARMED_DB_SYNCS_H

#include "wallet/db_file_sync.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace wallettest {

// While it lives, every sync of the database environment goes to the system until Arm is called;
// from then on it counts them and fails each with nErr, or with 0 lets it pass.
class ArmedDbSyncs : public DbFileSyncer
{
public:
    explicit ArmedDbSyncs(int nErrIn) : nErr(nErrIn) { SetDbFileSyncer(this); }
    ~ArmedDbSyncs() override { SetDbFileSyncer(nullptr); }
    ArmedDbSyncs(const ArmedDbSyncs&) = delete;
    ArmedDbSyncs& operator=(const ArmedDbSyncs&) = delete;

    void Arm() { fArmed = true; }
    int Sync(int fd) const override
    {
        if (fArmed) {
            ++nSyncs;
            if (nErr != 0) return nErr;
        }
        return ::fdatasync(fd) == 0 ? 0 : errno;
    }
    // The syncs since Arm.
    int Count() const { return nSyncs; }

private:
    const int nErr;
    std::atomic<bool> fArmed{false};
    mutable std::atomic<int> nSyncs{0};
};

} // namespace wallettest

#endif // ZORVANE_TEST_UNIT_WALLET_ARMED_DB_SYNCS_H
