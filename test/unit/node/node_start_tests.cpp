/*
 * Checks how MakeConnmanOptions turns services, a connection limit, a best height and two buffer
 * sizes in thousands of bytes into the connection manager's options, by a table of inputs and
 * results.
 */
#include "node/node_start.h"

#include "net/peer_address.h"
#include "util/ui_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(NodeStart, TheConnectionManagersOptions)
{
    // Outbound connections are the smaller of 8 and the limit, so 125 gives 8 and 4 gives 4. In
    // the last row -1 becomes 0, and the largest input becomes 4294967 * 1000 = 4294967000, the
    // greatest multiple of 1000 a 32-bit unsigned int holds.
    const struct {
        int nMaxConnections;
        int64_t nSendKB, nReceiveKB;
        int nMaxOutbound;
        unsigned int nSendBytes, nReceiveBytes;
    } cases[] = {
        {125, 1000, 5000, 8, 1000000, 5000000},
        {4, 1000, 5000, 4, 1000000, 5000000},
        {8, 1, 2, 8, 1000, 2000},
        {0, 0, 0, 0, 0, 0},
        // Buffer sizes that do not fit are cut rather than wrapped.
        {9, -1, std::numeric_limits<int64_t>::max(), 8, 0, std::numeric_limits<unsigned int>::max() / 1000 * 1000},
    };
    for (const auto& c : cases) {
        const CConnmanOptions options = MakeConnmanOptions(NODE_NETWORK | NODE_BLOOMFILTER, c.nMaxConnections, 150,
                                                           c.nSendKB, c.nReceiveKB);
        EXPECT_EQ(options.nLocalServices, uint64_t{NODE_NETWORK | NODE_BLOOMFILTER});
        // The bloom filter service is offered but not asked of peers.
        EXPECT_EQ(options.nRelevantServices, uint64_t{NODE_NETWORK});
        EXPECT_EQ(options.nMaxConnections, c.nMaxConnections);
        EXPECT_EQ(options.nMaxOutbound, c.nMaxOutbound) << c.nMaxConnections;
        EXPECT_EQ(options.nMaxFeeler, 1);
        EXPECT_EQ(options.nBestHeight, 150);
        EXPECT_EQ(options.uiInterface, &uiInterface);
        EXPECT_EQ(options.nSendBufferSize, c.nSendBytes) << c.nSendKB;
        EXPECT_EQ(options.nReceiveFloodSize, c.nReceiveBytes) << c.nReceiveKB;
    }
}

} // namespace
