// Records what a synchronisation tracker announces to the user interface
// (uiInterface.NotifyAdditionalDataSyncProgressChanged), and whether the tracker's lock was free
// at each announcement: a second thread must be able to read the tracker meanwhile.
#ifndef ZORVANE_TEST_UNIT_MASTERNODE_SYNC_PROGRESS_RECORDER_H
#define ZORVANE_TEST_UNIT_MASTERNODE_SYNC_PROGRESS_RECORDER_H

#include "masternode/masternode_sync.h"
#include "util/ui_interface.h"

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

class SyncProgressRecorder
{
public:
    explicit SyncProgressRecorder(const CMasternodeSync& tracker)
    {
        connection = uiInterface.NotifyAdditionalDataSyncProgressChanged.connect([this, &tracker](double dProgress) {
            vProgress.push_back(dProgress);
            // A held lock would keep the reader waiting; a free one lets it answer at once.
            auto reader = std::make_shared<std::packaged_task<int()>>([&tracker] { return tracker.GetStage(); });
            std::future<int> answer = reader->get_future();
            std::thread([reader] { (*reader)(); }).detach();
            if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) fLockHeld = true;
        });
    }
    ~SyncProgressRecorder() { connection.disconnect(); }

    // The announcements since the last call.
    std::vector<double> Take()
    {
        std::vector<double> vTaken;
        vTaken.swap(vProgress);
        return vTaken;
    }

    bool fLockHeld = false;

private:
    boost::signals2::scoped_connection connection;
    std::vector<double> vProgress;
};

#endif // ZORVANE_TEST_UNIT_MASTERNODE_SYNC_PROGRESS_RECORDER_H
