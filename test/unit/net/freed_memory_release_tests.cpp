#include "net/freed_memory_release.h"
#include "net/net_commands.h"
#include "net/net_message.h"

#include <gtest/gtest.h>

#include <string>

TEST(FreedMemoryRelease, RunsOnceEnoughWasFreedAndNotMoreOftenThanItsInterval)
{
    int nReleases = 0;
    FreedMemoryRelease release(1000, 5000000, [&nReleases] { ++nReleases; });
    EXPECT_FALSE(release.MaybeRelease(0)); // nothing freed yet
    release.Freed(600);
    EXPECT_FALSE(release.MaybeRelease(1));
    release.Freed(400);
    EXPECT_TRUE(release.MaybeRelease(2));
    EXPECT_EQ(nReleases, 1);
    // The next is due once enough was freed again, and waits out the interval.
    release.Freed(5000);
    EXPECT_FALSE(release.MaybeRelease(4000000));
    EXPECT_TRUE(release.MaybeRelease(5000002));
    EXPECT_EQ(nReleases, 2);
    EXPECT_FALSE(release.MaybeRelease(20000000));
}

TEST(CommandKey, AKnownCommandKeysItselfAndAnyOtherTextSharesOneKey)
{
    for (const std::string& command : GetAllNetMessageTypes()) {
        EXPECT_EQ(std::string(CommandKey(command)), command);
        // The same text always gives the same pointer: the log's quota tells keys apart by it.
        EXPECT_EQ(CommandKey(command), CommandKey(std::string(command)));
    }
    EXPECT_EQ(CommandKey("nosuchcmd"), OTHER_COMMAND_KEY);
    EXPECT_EQ(CommandKey(""), OTHER_COMMAND_KEY);
    EXPECT_EQ(CommandKey(std::string("tx\0x", 4)), OTHER_COMMAND_KEY);
}
