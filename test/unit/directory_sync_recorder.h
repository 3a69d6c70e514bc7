// While it lives, every directory sync of the file layer is recorded instead of made, and those of
// the directories chosen with Fail() fail with EIO; the tests of the writers of durable files see
// with it which names they put on the disk, and what they do when that fails.
#ifndef ZORVANE_TEST_UNIT_DIRECTORY_SYNC_RECORDER_H
#define ZORVANE_TEST_UNIT_DIRECTORY_SYNC_RECORDER_H

#include "util/directory_sync.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

class DirectorySyncRecorder : public DirectorySyncer
{
public:
    DirectorySyncRecorder() { SetDirectorySyncer(this); }
    ~DirectorySyncRecorder() override { SetDirectorySyncer(nullptr); }
    DirectorySyncRecorder(const DirectorySyncRecorder&) = delete;
    DirectorySyncRecorder& operator=(const DirectorySyncRecorder&) = delete;

    int Sync(const boost::filesystem::path& dir) const override
    {
        std::lock_guard<std::mutex> lock(cs);
        const boost::filesystem::path canonical = Canonical(dir);
        vSynced.push_back(canonical);
        if (onSync) onSync(canonical);
        return setFailing.count(canonical) ? EIO : 0;
    }

    // Every later sync of dir fails with EIO.
    void Fail(const boost::filesystem::path& dir)
    {
        std::lock_guard<std::mutex> lock(cs);
        setFailing.insert(Canonical(dir));
    }
    // Syncs succeed again.
    void Heal()
    {
        std::lock_guard<std::mutex> lock(cs);
        setFailing.clear();
    }
    // Called (with the directory) at every later sync, under the recorder's lock.
    void OnSync(std::function<void(const boost::filesystem::path&)> f)
    {
        std::lock_guard<std::mutex> lock(cs);
        onSync = std::move(f);
    }
    // The directories synced so far, in order.
    std::vector<boost::filesystem::path> Synced() const
    {
        std::lock_guard<std::mutex> lock(cs);
        return vSynced;
    }
    // How often dir was synced so far.
    size_t Count(const boost::filesystem::path& dir) const
    {
        const std::vector<boost::filesystem::path> v = Synced();
        return static_cast<size_t>(std::count(v.begin(), v.end(), Canonical(dir)));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(cs);
        vSynced.clear();
    }

    static boost::filesystem::path Canonical(const boost::filesystem::path& dir)
    {
        return boost::filesystem::weakly_canonical(boost::filesystem::absolute(dir));
    }

private:
    mutable std::mutex cs;
    mutable std::vector<boost::filesystem::path> vSynced;
    std::set<boost::filesystem::path> setFailing;
    std::function<void(const boost::filesystem::path&)> onSync;
};

#endif // ZORVANE_TEST_UNIT_DIRECTORY_SYNC_RECORDER_H
