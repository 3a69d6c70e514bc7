// An address manager with a known key and scripted random choices, and a reader of its
// "peers.dat" payload that shows the tables the manager keeps private.
#ifndef ZORVANE_TEST_UNIT_NET_TEST_ADDRMAN_H
#define ZORVANE_TEST_UNIT_NET_TEST_ADDRMAN_H

#include "net/addrman.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

// Strong random bytes 0, 1, 2, ...: the key of a manager built while it is installed.
inline int CountingStrongBytes(unsigned char* buf, int num)
{
    for (int i = 0; i < num; ++i) buf[i] = static_cast<unsigned char>(i);
    return 1;
}

inline uint256 TestBucketKey()
{
    uint256 key;
    CountingStrongBytes(key.begin(), 32);
    return key;
}

class TestAddrMan : public CAddrMan
{
public:
    // Values handed out first, each checked against its bound; then the fixed-seed generator, or
    // a rule when one is set.
    std::deque<int> forced;
    std::function<int(int nMax)> rule;
    // The bounds asked for, in order.
    std::vector<int> bounds;

    static std::unique_ptr<TestAddrMan> Make()
    {
        SetStrongRandomFunctionForTesting(&CountingStrongBytes);
        SeedInsecureRandom(true);
        auto addrman = std::make_unique<TestAddrMan>();
        SetStrongRandomFunctionForTesting(nullptr);
        return addrman;
    }

protected:
    int RandomInt(int nMax) override
    {
        bounds.push_back(nMax);
        if (!forced.empty()) {
            const int v = forced.front();
            forced.pop_front();
            EXPECT_LT(v, nMax);
            return v;
        }
        if (rule) return rule(nMax);
        return static_cast<int>(rng.Rand32() % static_cast<uint32_t>(nMax));
    }

private:
    CFastRandomState rng{true};
};

// The manager's payload, taken apart.
struct PeersPayload {
    uint8_t nVersion = 0;
    uint8_t nKeySize = 0;
    uint256 key;
    int32_t nNew = 0;
    int32_t nTried = 0;
    int32_t nBucketField = 0;
    std::vector<CAddrManEntry> vNew;
    std::vector<CAddrManEntry> vTried;
    std::vector<std::vector<int32_t>> vBuckets;

    static PeersPayload Of(const CAddrMan& addrman)
    {
        CDataStream s(SER_DISK, CLIENT_VERSION);
        s << addrman;
        PeersPayload p;
        s >> p.nVersion >> p.nKeySize >> p.key >> p.nNew >> p.nTried >> p.nBucketField;
        p.vNew.resize(p.nNew);
        for (CAddrManEntry& e : p.vNew) s >> e;
        p.vTried.resize(p.nTried);
        for (CAddrManEntry& e : p.vTried) s >> e;
        p.vBuckets.resize(ADDRMAN_NEW_BUCKET_COUNT);
        for (std::vector<int32_t>& bucket : p.vBuckets) {
            int32_t n;
            s >> n;
            bucket.resize(n);
            for (int32_t& i : bucket) s >> i;
        }
        EXPECT_TRUE(s.empty());
        return p;
    }

    // The index of addr's new entry, or -1.
    int NewIndex(const CNetAddress& addr) const
    {
        for (size_t i = 0; i < vNew.size(); ++i) {
            if (static_cast<const CNetAddress&>(vNew[i]) == addr) return static_cast<int>(i);
        }
        return -1;
    }
    const CAddrManEntry* Find(const CNetAddress& addr) const
    {
        for (const auto* v : {&vNew, &vTried}) {
            for (const CAddrManEntry& e : *v) {
                if (static_cast<const CNetAddress&>(e) == addr) return &e;
            }
        }
        return nullptr;
    }
    bool IsTried(const CNetAddress& addr) const
    {
        return std::any_of(vTried.begin(), vTried.end(),
                           [&](const CAddrManEntry& e) { return static_cast<const CNetAddress&>(e) == addr; });
    }
    // The new-table slots holding addr.
    int RefCount(const CNetAddress& addr) const
    {
        const int index = NewIndex(addr);
        if (index < 0) return 0;
        int n = 0;
        for (const auto& bucket : vBuckets) n += static_cast<int>(std::count(bucket.begin(), bucket.end(), index));
        return n;
    }
};

#endif // ZORVANE_TEST_UNIT_NET_TEST_ADDRMAN_H
