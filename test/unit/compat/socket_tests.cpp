#include "compat/socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A connected pair of stream sockets, closed at the end of the test.
struct SocketPair {
    SOCKET a = INVALID_SOCKET;
    SOCKET b = INVALID_SOCKET;
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    ~SocketPair()
    {
        CloseSocket(a);
        CloseSocket(b);
    }
};

bool IsNonBlocking(SOCKET s)
{
    return (fcntl(s, F_GETFL, 0) & O_NONBLOCK) != 0;
}

} // namespace

TEST(Socket, ErrorTextsCarryTheCode)
{
    // The system's own wording is its business; the form around it is ours.
    const std::string refused = FormatSocketError(ECONNREFUSED);
    EXPECT_EQ(refused, std::string(std::strerror(ECONNREFUSED)) + " (" + std::to_string(ECONNREFUSED) + ")");
    const std::string unknown = FormatSocketError(987654);
    EXPECT_EQ(unknown.substr(unknown.size() - 9), " (987654)");
    EXPECT_GT(unknown.size(), 9u);
}

TEST(Socket, CloseAndBlockingMode)
{
    SocketPair pair;
    EXPECT_FALSE(IsNonBlocking(pair.a));
    ASSERT_TRUE(SetSocketNonBlocking(pair.a, true));
    EXPECT_TRUE(IsNonBlocking(pair.a));
    ASSERT_TRUE(SetSocketNonBlocking(pair.a, true));
    ASSERT_TRUE(SetSocketNonBlocking(pair.a, false));
    EXPECT_FALSE(IsNonBlocking(pair.a));

    EXPECT_TRUE(CloseSocket(pair.a));
    EXPECT_EQ(pair.a, INVALID_SOCKET);
    EXPECT_FALSE(CloseSocket(pair.a));

    // A handle that is no socket: the mode change fails, the handle is given up, the error stays.
    SOCKET bogus = 1000000;
    EXPECT_FALSE(SetSocketNonBlocking(bogus, true));
    EXPECT_EQ(bogus, INVALID_SOCKET);
    EXPECT_EQ(GetLastSocketError(), EBADF);
}

TEST(Socket, WaitSendAndReceive)
{
    SocketPair pair;
    EXPECT_EQ(WaitForSocket(pair.a, POLLIN, 0), 0);
    EXPECT_EQ(WaitForSocket(pair.a, POLLIN, 20), 0);
    EXPECT_EQ(WaitForSocket(pair.a, POLLOUT, 0), 1);
    ASSERT_EQ(SocketSend(pair.b, "abc", 3), 3);
    EXPECT_EQ(WaitForSocket(pair.a, POLLIN, 1000), 1);
    char buffer[8] = {};
    EXPECT_EQ(SocketReceive(pair.a, buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "abc");

    ASSERT_TRUE(SetSocketNonBlocking(pair.a, true));
    EXPECT_EQ(SocketReceive(pair.a, buffer, sizeof(buffer)), SOCKET_ERROR);
    EXPECT_EQ(GetLastSocketError(), EWOULDBLOCK);

    // The peer's close reads as 0 bytes; a send to it fails without a signal that ends the process.
    CloseSocket(pair.b);
    EXPECT_EQ(WaitForSocket(pair.a, POLLIN, 1000), 1);
    EXPECT_EQ(SocketReceive(pair.a, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(SocketSend(pair.a, "x", 1), SOCKET_ERROR);
    EXPECT_EQ(GetLastSocketError(), EPIPE);
}
