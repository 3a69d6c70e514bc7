// "governance.dat" of a large store: 100 proposals with 10,000 votes each (1,000,000 votes with
// signature-sized signatures, each also the voter's record on the object), written through the
// envelope (one buffer, synced, renamed over) and read back with its checksum check and without the
// clean-up. Bytes per second of the file beside sha256's; peak_rss_MB is the process's peak
// resident size so far (run the pair alone to read it): the write holds the store and the file's
// buffer, the read the loaded store and the buffer.
#include "chainparams/chainparams.h"
#include "governance/governance_cache_file.h"
#include "governance/governance_manager.h"
#include "util/random.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

constexpr int OBJECTS = 100;
constexpr int VOTES_PER_OBJECT = 10000;

double PeakResidentMegabytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The store of OBJECTS proposals, VOTES_PER_OBJECT votes each.
std::unique_ptr<CGovernanceManager> BuildStore()
{
    SelectParams("regtest");
    auto manager = std::make_unique<CGovernanceManager>();
    std::vector<COutPoint> voters;
    for (int i = 0; i < VOTES_PER_OBJECT; i++) voters.emplace_back(GetRandHash(), 0);
    LOCK(manager->cs);
    for (int nObject = 0; nObject < OBJECTS; nObject++) {
        const std::string strData = "5b5b2270726f706f73616c222c7b226e616d65223a2270222c2274797065223a317d5d5d";
        const CGovernanceObject draft(uint256(), nObject + 1, 1500000000, GetRandHash(), strData);
        CGovernanceObject& object = manager->mapObjects.emplace(draft.ComputeHash(), draft).first->second;
        // The store's own intake would check a signature per vote; the file's content is the same.
        CGovernanceVoteFile& voteFile = const_cast<CGovernanceVoteFile&>(object.GetVoteFile());
        for (const COutPoint& voter : voters) {
            CGovernanceVote vote(voter, draft.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
            vote.vchSig.resize(65);
            GetRandBytes(vote.vchSig.data(), vote.vchSig.size());
            voteFile.AddVote(vote);
            VoteInstance& instance = object.VoteInstanceOf(voter, VOTE_SIGNAL_FUNDING);
            instance.nOutcome = VOTE_OUTCOME_YES;
            instance.nVoteTime = vote.nTime;
        }
    }
    return manager;
}

// The file in a directory of its own, removed at exit. The store lives only while the write runs,
// so that the read's peak holds one store.
struct StoreFile {
    boost::filesystem::path dir;
    std::unique_ptr<CFlatFileCache> file;

    StoreFile()
    {
        dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-bench-%%%%-%%%%");
        boost::filesystem::create_directories(dir);
        file = std::make_unique<CFlatFileCache>(dir / "governance.dat", "governance.dat", "magicGovernanceCache");
    }
    ~StoreFile() { boost::filesystem::remove_all(dir); }
    bool Written() const { return boost::filesystem::exists(file->GetPath()); }
};

StoreFile& File()
{
    static StoreFile file;
    return file;
}

void ReportFile(benchmark::State& state)
{
    const auto nBytes = static_cast<int64_t>(boost::filesystem::file_size(File().file->GetPath()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * nBytes);
    state.counters["bytes"] = static_cast<double>(nBytes);
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

void GovernanceCacheWrite1000000Votes(benchmark::State& state)
{
    const std::unique_ptr<CGovernanceManager> store = BuildStore();
    const CGovernanceCache content(*store);
    for (auto _ : state) {
        if (!File().file->Write(content)) state.SkipWithError("write failed");
    }
    ReportFile(state);
}
BENCHMARK(GovernanceCacheWrite1000000Votes)->Unit(benchmark::kMillisecond);

void GovernanceCacheRead1000000Votes(benchmark::State& state)
{
    if (!File().Written() && !File().file->Write(CGovernanceCache(*BuildStore()))) state.SkipWithError("write failed");
    for (auto _ : state) {
        CGovernanceManager loaded;
        CGovernanceCache content(loaded);
        if (File().file->Read(content, true) != CACHE_READ_OK || loaded.mapObjects.size() != OBJECTS) {
            state.SkipWithError("read failed");
        }
    }
    ReportFile(state);
}
BENCHMARK(GovernanceCacheRead1000000Votes)->Unit(benchmark::kMillisecond);

} // namespace
