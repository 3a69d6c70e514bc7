// Helpers of the upgrade-notice tests: a Lighthouse key made for the test on regtest, a temporary
// data directory holding "lighthouse.dat", the Lighthouse state loaded from it, and notices signed
// with that key. Used by the mining, peer-logic and RPC tests.
#ifndef ZORVANE_TEST_UNIT_MINING_LIGHTHOUSE_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_MINING_LIGHTHOUSE_TEST_UTIL_H

#include "chain/chain_warnings.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "mining/lighthouse_notice.h"
#include "mining/lighthouse_notify.h"
#include "mining/lighthouse_state.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/strencodings.h"
#include "validation/lighthouse_tip.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace lighthousetest {

using Bytes = std::vector<unsigned char>;
using Options = std::vector<std::pair<std::string, std::string>>;

// A minimum version above the node's own (5020200), so the node is out of date under it.
inline constexpr int32_t NEWER_VERSION = 5020300;

// The notice fields of a well-formed notice for the default coin, unsigned.
inline CLighthouseNotice Body(int64_t nSequence, int32_t nMinVersion = NEWER_VERSION, int32_t nDeadline = 1000,
                              const std::string& strMessage = "Upgrade to 5.2.3")
{
    CLighthouseNotice notice;
    notice.strCoin = "QVXO";
    notice.nSequence = nSequence;
    notice.nMinVersion = nMinVersion;
    notice.nDeadlineHeight = nDeadline;
    notice.strMessage = strMessage;
    return notice;
}

inline CLighthouseNotice SignedWith(CLighthouseNotice notice, const CKey& key, const std::string& strNetworkID)
{
    EXPECT_TRUE(key.Sign(NoticeSigningHash(notice, strNetworkID), notice.vchSig));
    return notice;
}

inline Bytes Serialized(const CLighthouseNotice& notice)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << notice;
    return Bytes(ss.begin(), ss.end());
}

inline Bytes ReadBytes(const boost::filesystem::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const boost::filesystem::path& p, const Bytes& bytes)
{
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// For its lifetime: regtest's Lighthouse key is one made here (the other keys stay), the data
// directory is a fresh temporary one, and the Lighthouse state has been loaded (Load) with the
// options given. Afterwards the built-in key, the data directory option, an empty state and the
// chain's default hooks are back, and the directory is gone. Selects no network: Load uses
// regtest's parameters whatever is selected, the data directory is that of the selected one.
class LighthouseScope
{
public:
    explicit LighthouseScope(Options optionsIn = {})
        : options(std::move(optionsIn))
    {
        root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-lh-%%%%-%%%%");
        boost::filesystem::create_directories(root);
        ForceSetArg("-datadir", root.string());
        for (const auto& [name, value] : options) ForceSetArg(name, value);
        ClearDataDirCache();
        key.MakeNewKey(true);
        const CPubKey pubkey = key.GetPubKey();
        const CChainParams& regtest = Params(CBaseChainParams::REGTEST);
        builtInKeys = SwapNetworkPublicKeysForTesting(
            CBaseChainParams::REGTEST, {regtest.AlertKey(), regtest.SporkPubKey(), Bytes(pubkey.begin(), pubkey.end())});
        Load();
    }
    ~LighthouseScope()
    {
        SetLighthouseScheduler(nullptr);
        boost::system::error_code ec;
        boost::filesystem::remove_all(GetDataDirectory(true), ec);
        SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST, builtInKeys);
        InitLighthouse(Params(CBaseChainParams::REGTEST)); // nothing to load: an empty state
        SetLighthouseTipHeightFunction({});
        SetLighthouseWarningFunction({});
        for (const auto& option : options) ForceRemoveArg(option.first);
        ForceRemoveArg("-datadir");
        ClearDataDirCache();
        boost::filesystem::remove_all(root, ec);
    }
    LighthouseScope(const LighthouseScope&) = delete;
    LighthouseScope& operator=(const LighthouseScope&) = delete;

    // What start-up does: loads the state, as a restart of the node would.
    void Load() const { InitLighthouse(Params(CBaseChainParams::REGTEST)); }

    CLighthouseNotice Signed(const CLighthouseNotice& body) const
    {
        return SignedWith(body, key, CBaseChainParams::REGTEST);
    }
    // Accepts the notice, which must succeed.
    void Hold(const CLighthouseNotice& notice) const
    {
        std::string strError;
        EXPECT_TRUE(ProcessLighthouseNotice(notice, &strError)) << strError;
    }

    boost::filesystem::path DataPath() const { return GetLighthouseDataPath(); }

    CKey key;

private:
    Options options;
    boost::filesystem::path root;
    CNetworkPublicKeys builtInKeys;
};

} // namespace lighthousetest

#endif // ZORVANE_TEST_UNIT_MINING_LIGHTHOUSE_TEST_UTIL_H
