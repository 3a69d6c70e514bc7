#include "rpc/protocol.h"

#include "util/arguments.h"
#include "util/datadir.h"
#include "util/file_helpers.h"
#include "util/log.h"
#include "util/random.h"
#include "util/strencodings.h"

#include <univalue.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace fs = boost::filesystem;

const char* const COOKIEAUTH_USER = "__cookie__";

std::string JSONRPCRequestObj(const std::string& strMethod, const UniValue& params, const UniValue& id)
{
    UniValue request(UniValue::VOBJ);
    request.pushKV("method", strMethod);
    request.pushKV("params", params);
    request.pushKV("id", id);
    return request.write() + "\n";
}

UniValue JSONRPCReplyObj(const UniValue& result, const UniValue& error, const UniValue& id)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", error.isNull() ? result : NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply;
}

std::string JSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    return JSONRPCReplyObj(result, error, id).write() + "\n";
}

UniValue JSONRPCError(int code, const std::string& message)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", code);
    error.pushKV("message", message);
    return error;
}

fs::path GetAuthCookieFile()
{
    fs::path path(GetArgString("-rpccookiefile", ".cookie"));
    if (!path.is_absolute()) path = GetDataDirectory(true) / path;
    return path;
}

namespace {

// Writes all of text to fd; false on any short or failed write.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates path afresh with exactly mode 0600 and the text in it; false (nothing left) on failure.
bool WritePrivateFile(const fs::path& path, const std::string& text)
{
    // A temporary left by a crash would make O_EXCL fail for good; O_NOFOLLOW and O_EXCL keep a
    // planted link from redirecting the write.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The umask may have taken bits off the mode; the cookie is the owner's alone either way.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

} // namespace

bool GenerateAuthCookie(std::string* cookieOut)
{
    unsigned char rand_pwd[32];
    GetRandBytes(rand_pwd, sizeof(rand_pwd));
    const std::string cookie = std::string(COOKIEAUTH_USER) + ":" + HexEncode(rand_pwd, rand_pwd + sizeof(rand_pwd));

    const fs::path path = GetAuthCookieFile();
    const fs::path temp = path.string() + ".tmp";
    if (!WritePrivateFile(temp, cookie)) {
        LogPrintf("Unable to open cookie authentication file %s for writing\n", path.string());
        return false;
    }
    if (!RenameFileOver(temp, path)) {
        ::unlink(temp.c_str());
        LogPrintf("Unable to open cookie authentication file %s for writing\n", path.string());
        return false;
    }
    LogPrintf("Generated RPC authentication cookie %s\n", path.string());
    if (cookieOut) *cookieOut = cookie;
    return true;
}

bool GetAuthCookie(std::string* cookieOut)
{
    std::ifstream file(GetAuthCookieFile().string());
    if (!file.is_open()) return false;
    std::string line;
    std::getline(file, line);
    if (cookieOut) *cookieOut = line;
    return true;
}
