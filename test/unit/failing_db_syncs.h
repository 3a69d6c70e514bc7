// While it lives, every sync the wallet's database environment makes fails with EIO, as on a volume
// whose writes pass and whose syncs do not, or only the first nFailing of them (the later ones pass
// without syncing); it counts them.
#ifndef ZORVANE_TEST_UNIT_FAILING_DB_SYNCS_H
#define ZORVANE_TEST_UNIT_FAILING_DB_SYNCS_H

#include "wallet/db_file_sync.h"

#include <atomic>
#include <cerrno>

class FailingDbSyncs : public DbFileSyncer
{
public:
    explicit FailingDbSyncs(int nFailingIn = -1) : nFailing(nFailingIn) { SetDbFileSyncer(this); }
    ~FailingDbSyncs() override { SetDbFileSyncer(nullptr); }
    FailingDbSyncs(const FailingDbSyncs&) = delete;
    FailingDbSyncs& operator=(const FailingDbSyncs&) = delete;

    int Sync(int) const override
    {
        const int nSync = ++nSyncs;
        return nFailing < 0 || nSync <= nFailing ? EIO : 0;
    }
    int Count() const { return nSyncs; }

private:
    const int nFailing;
    mutable std::atomic<int> nSyncs{0};
};

#endif // ZORVANE_TEST_UNIT_FAILING_DB_SYNCS_H
