// Untrusted second-tier cache files ("mncache.dat", "mnpayments.dat", "governance.dat",
// "netfulfilled.dat") loaded into the node's own stores as start-up loads them, next to the
// listed masternode of fuzz_second_tier.h: the loader refuses what it cannot use and never
// crashes; whatever it accepts is checked as start-up checks it (the store's clean-up, governance's
// indexes, the first tip to every layer), dumped as at shutdown, read back (which must succeed)
// and dumped again to the very same bytes. The first input byte picks the file and whether the
// rest is the whole file or the content of a sound envelope (kind, network and checksum right),
// which carries it past the envelope's checks into the stores' readers. What a load keeps must
// obey the bounds the stores' intake of peer messages obeys.
#include "chainparams/chainparams.h"
#include "chainfixture/block_file.h"
#include "crypto/hash.h"
#include "governance/governance_cache_file.h"
#include "masternode/flat_file_cache.h"
#include "masternode/masternode_cache_files.h"
#include "net/connman.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"

#include "fuzz_second_tier.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzz::Check;

struct CacheFile {
    CFlatFileCache file;
    std::string strMagicText;
    std::unique_ptr<CCacheContent> content;
};

CacheFile Pick(int nKind)
{
    switch (nKind) {
    case 0:
        return {MasternodeListCacheFile(), "magicMasternodeCache",
                std::make_unique<CMasternodeListCache>(masternodeRegistry)};
    case 1:
        return {MasternodePaymentsCacheFile(), "magicMasternodePaymentsCache",
                std::make_unique<CMasternodePaymentsCache>(masternodePayments)};
    case 2:
        return {GovernanceCacheFile(), "magicGovernanceCache", std::make_unique<CGovernanceCache>(governance)};
    default:
        return {FulfilledRequestCacheFile(), "magicFulfilledCache",
                std::make_unique<CFulfilledRequestCache>(fulfilledRequestMan)};
    }
}

// The envelope as the writer lays it out around the content.
std::vector<unsigned char> Envelope(const std::string& strMagicText, const uint8_t* data, size_t size)
{
    CDataStream stream(SER_DISK, CLIENT_VERSION);
    stream << strMagicText;
    stream << FLATDATA(Params().MessageStart());
    stream.write(reinterpret_cast<const char*>(data), size);
    const uint256 checksum = Hash(stream.begin(), stream.end());
    stream << checksum;
    return std::vector<unsigned char>(stream.begin(), stream.end());
}

// What a load kept is what the stores' intake of peer messages could have left there: payment
// votes and tallies inside the window around the tip, governance votes well-formed and not dated
// ahead, orphans within their bounds and expiry, objects with short signatures and deletion
// times that are not ahead, invalid votes that their own hash refuses.
void CheckIntakeBounds(int nKind)
{
    if (nKind == 1) {
        const int nTip = fuzz::TipHeight();
        const int nLimit = masternodePayments.StorageLimit();
        const auto fInWindow = [&](int nHeight) {
            return nHeight >= PAYMENT_RANK_DEPTH && nHeight >= nTip - nLimit && nHeight <= nTip + PAYMENT_VOTE_FUTURE;
        };
        LOCK2(masternodePayments.cs_mapMasternodeBlocks, masternodePayments.cs_mapMasternodePaymentVotes);
        for (const auto& [hash, vote] : masternodePayments.mapMasternodePaymentVotes) Check(fInWindow(vote.nBlockHeight));
        for (const auto& [nHeight, payees] : masternodePayments.mapMasternodeBlocks) Check(fInWindow(nHeight));
        return;
    }
    if (nKind != 2) return;
    const int64_t nNow = GetNetworkAdjustedTime();
    const auto fSoundVote = [&](const CGovernanceVote& vote) {
        return vote.vinMasternode.scriptSig.empty() && vote.vchSig.size() <= 65 && vote.nTime <= nNow + 3600;
    };
    LOCK(governance.cs);
    for (const auto& [hash, vote] : governance.cmapInvalidVotes.Items()) {
        Check(hash == vote.GetHash() && vote.vinMasternode.scriptSig.empty() && vote.vchSig.size() <= 65);
        Check(vote.nTime > nNow + 3600 || vote.nSignal < 0 || vote.nSignal > 4 || vote.nOutcome < 0 || vote.nOutcome > 3);
    }
    Check(governance.cmapInvalidVotes.GetMaxSize() != 0 && governance.cmapInvalidVotes.GetMaxSize() <= MAX_CACHE_SIZE);
    const auto& orphans = governance.cmmapOrphanVotes;
    Check(orphans.GetMaxSize() != 0 && orphans.GetMaxSize() <= MAX_CACHE_SIZE && orphans.Size() <= orphans.GetMaxSize());
    size_t nOrphanBytes = 0;
    for (const auto& item : orphans.Items()) {
        Check(item.second.first.vinMasternode.scriptSig.empty() && item.second.first.vchSig.size() <= 65);
        Check(item.second.second <= nNow + GOVERNANCE_ORPHAN_EXPIRATION_TIME);
        nOrphanBytes += GetSerializeSize(item, SER_DISK, CLIENT_VERSION);
    }
    Check(nOrphanBytes <= MAX_ORPHAN_VOTE_BYTES);
    for (const auto& [hash, govobj] : governance.mapObjects) {
        Check(govobj.GetSignature().size() <= 65);
        Check(govobj.GetDeletionTime() >= 0 && govobj.GetDeletionTime() <= nNow + 3600);
        for (const CGovernanceVote& vote : govobj.GetVoteFile().ListVotes()) Check(fSoundVote(vote));
        for (const auto& [outpoint, record] : govobj.GetVoteRecords()) {
            for (const auto& [nSignal, instance] : record.mapInstances) {
                Check(instance.nVoteTime <= nNow + 3600 && instance.nUpdateTime <= nNow + 3600);
            }
        }
    }
}

struct FilesNode {
    fuzz::SecondTier tier;
    CConnman connman;
    const int64_t nBaseTime = GetTime();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FilesNode fuzz;
    if (size == 0) return 0;
    SetMockTime(fuzz.nBaseTime);
    fuzz.tier.Reset(MASTERNODE_SYNC_FINISHED, false, fuzz.connman);

    CacheFile cache = Pick(data[0] & 3);
    const std::vector<unsigned char> bytes =
        data[0] & 4 ? Envelope(cache.strMagicText, data + 1, size - 1) : std::vector<unsigned char>(data + 1, data + size);
    fuzz::WriteFile(cache.file.GetPath(), bytes.data(), bytes.size());
    if (!cache.file.Load(*cache.content)) return 0;
    CheckIntakeBounds(data[0] & 3);
    // Start-up's steps after the loads: governance's indexes, then the first tip to every layer.
    governance.PrepareIndexesOnLoad();
    masternodeRegistry.Check();
    fuzz::NotifyActiveTip(fuzz.connman);

    Check(cache.file.Dump(*cache.content));
    const std::vector<unsigned char> first = chainfixture::ReadFileBytes(cache.file.GetPath().string());
    const std::unique_ptr<CCacheContent> again = cache.content->MakeFresh();
    Check(cache.file.Read(*again, true) == CACHE_READ_OK);
    Check(cache.file.Dump(*again));
    Check(chainfixture::ReadFileBytes(cache.file.GetPath().string()) == first);
    return 0;
}
