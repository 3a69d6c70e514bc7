#include "masternode/masternode_setup_files.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "net/binary_file.h"
#include "net/endpoint.h"
#include "net/lookup.h"
#include "textforms/base58_secret.h"
#include "util/arguments.h"
#include "util/config_file_lines.h"
#include "util/datadir.h"
#include "util/format.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>

namespace fs = boost::filesystem;

namespace {

// A path that is already missing counts as success, since the removal then reports no error; this
// lets a removal be repeated.
bool RemoveFile(const fs::path& path, std::string& strError)
{
    boost::system::error_code ec;
    fs::remove(path, ec);
    if (!ec) return true;
    strError = FormatToString("Failed to remove %s: %s", path.string(), ec.message());
    return false;
}

bool Exists(const fs::path& path)
{
    boost::system::error_code ec;
    // Looks at the entry itself and not at a link's target, so a dangling link exists. A status
    // that cannot be determined also counts as existing, so the caller goes on to a read that can
    // fail instead of assuming an empty file.
    return fs::symlink_status(path, ec).type() != fs::file_not_found;
}

bool IsLink(const fs::path& path)
{
    boost::system::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::symlink_file;
}

// The options the set-up writes, in the order of its lines.
const char* const SETUP_OPTIONS[] = {"masternode", "masternodeprivkey", "externalip", "masternodeaddr"};

// Whether the reader takes the line for one of the options the set-up writes.
bool SetsSetupOption(const ConfigFileLine& line)
{
    return line.strOption.size() > 1 &&
           std::find(std::begin(SETUP_OPTIONS), std::end(SETUP_OPTIONS), line.strOption.substr(1)) !=
               std::end(SETUP_OPTIONS);
}

// Reads the regular file at path whole. A file of another kind (a FIFO, a device, a directory) is
// not opened at all: its open or its read may wait for ever, or act on a device. Should one take
// the name between the look and the open, the open does not wait, and nothing is read from it.
bool ReadRegularFile(const fs::path& path, std::string& strText)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool fOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string strRead;
    char buffer[4096];
    while (fOk) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fOk = n == 0;
            break;
        }
        strRead.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (fOk) strText.swap(strRead);
    return fOk;
}

// The file a write of path replaces: the file a link there names, so that the link stays and the
// next start, which reads through it, finds what was written; path itself otherwise.
bool WriteTarget(const fs::path& path, fs::path& target)
{
    target = path;
    if (!IsLink(path)) return true;
    boost::system::error_code ec;
    target = fs::canonical(path, ec);
    return !ec;
}

bool WriteWhole(const fs::path& path, const std::string& strContent, std::string& strError)
{
    fs::path target;
    if (WriteTarget(path, target) && WriteOwnerOnlyFile(target, strContent)) return true;
    strError = FormatToString("Failed to write %s", path.string());
    return false;
}

// The text with the lines (each without its line break) put where the reader takes them as the
// file's own options: at its end, each after a newline, or, when a section line comes before the
// end, before the first section line, each followed by a newline.
bool WithLinesOfTheFile(const std::string& strText, const std::vector<std::string>& vLines, std::string& strResult,
                        std::string& strError)
{
    size_t nSection = std::string::npos;
    try {
        ForEachConfigFileLine(strText, [&nSection](const ConfigFileLine& line) {
            if (line.fInSection && nSection == std::string::npos) nSection = line.nBegin;
        });
    } catch (const std::exception& e) {
        strError = e.what();
        return false;
    }
    strResult = strText;
    if (nSection == std::string::npos) {
        for (const std::string& strLine : vLines) strResult += "\n" + strLine;
        return true;
    }
    std::string strInserted;
    for (const std::string& strLine : vLines) strInserted += strLine + "\n";
    strResult.insert(nSection, strInserted);
    return true;
}

} // namespace

std::string MakeMasternodeKeyText()
{
    CKey key;
    key.MakeNewKey(false);
    return CFerroxSecret(key).ToString();
}

std::vector<std::pair<std::string, std::string>> ListCollateralOutputs()
{
    std::vector<std::pair<std::string, std::string>> vecOutputs;
    LOCK2(cs_main, pwalletMain->cs_wallet);
    std::vector<COutput> vCoins;
    pwalletMain->AvailableCoins(vCoins, true, nullptr, false, ONLY_MASTERNODE_COLLATERAL, false);
    vecOutputs.reserve(vCoins.size());
    for (const COutput& out : vCoins) vecOutputs.emplace_back(out.tx->GetHash().ToString(), std::to_string(out.i));
    return vecOutputs;
}

std::string GetArgOrEmpty(const std::string& strName) { return GetArgString(strName, ""); }

bool ReadConfigFileText(std::string& strText, std::string& strError)
{
    strText.clear();
    const fs::path path = GetConfigFilePath();
    if (!Exists(path)) return true;
    if (!ReadRegularFile(path, strText)) {
        strError = FormatToString("Failed to read %s", path.string());
        return false;
    }
    return true;
}

bool AppendConfigLine(const std::string& strLine, std::string& strError)
{
    std::string strText;
    std::string strNew;
    return ReadConfigFileText(strText, strError) && WithLinesOfTheFile(strText, {strLine}, strNew, strError) &&
           WriteConfigFileText(strNew, strError);
}

bool ReadSetupOptions(std::string& strError)
{
    std::string strText;
    if (!ReadConfigFileText(strText, strError)) return false;
    try {
        ReadConfigFileArgs();
    } catch (const std::exception& e) {
        strError = e.what();
        return false;
    }
    return true;
}

bool SetupEndpointText(const std::string& strIP, std::string& strEndpoint, std::string& strError)
{
    CNetAddress address;
    // Without a colon only the dotted quad: the lookup also takes "1.2.3" (1.2.0.3) and onion names.
    in_addr ipv4{};
    // A text with a colon skips the dotted-quad test and is left to the lookup to judge.
    const bool fDottedQuad = strIP.find(':') != std::string::npos || inet_pton(AF_INET, strIP.c_str(), &ipv4) == 1;
    if (strIP.find('\0') != std::string::npos || !fDottedQuad || !LookupAddress(strIP, address, false)) {
        strError = FormatToString("Invalid IP address: %s", strIP);
        return false;
    }
    strEndpoint = CNetEndpoint(address, Params().GetDefaultPort()).ToString();
    return true;
}

std::vector<std::pair<std::string, std::string>> SetupOptionLines(const std::string& strKey,
                                                                  const std::string& strEndpoint)
{
    // Matched to SETUP_OPTIONS by index, so a change to the order or length of one array needs the
    // same change in the other. The endpoint serves both externalip and masternodeaddr.
    const std::string values[] = {"1", strKey, strEndpoint, strEndpoint};
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t i = 0; i < std::size(SETUP_OPTIONS); ++i) {
        lines.emplace_back(SETUP_OPTIONS[i], std::string(SETUP_OPTIONS[i]) + "=" + values[i]);
    }
    return lines;
}

bool WithoutSetupOptions(const std::string& strText, std::string& strKept, std::string& strError)
{
    std::string strResult;
    try {
        ForEachConfigFileLine(strText, [&strText, &strResult](const ConfigFileLine& line) {
            if (!SetsSetupOption(line)) {
                strResult.append(strText, line.nBegin, line.nEnd - line.nBegin);
            } else if (line.nEnd == strText.size() && strText.back() != '\n' && !strResult.empty() &&
                       strResult.back() == '\n') {
                // A last line without its own break takes the one before it: the one the set-up
                // appended it with.
                strResult.pop_back();
            }
        });
    } catch (const std::exception& e) {
        strError = e.what();
        return false;
    }
    strKept.swap(strResult);
    return true;
}

bool WithSetupOptions(const std::string& strText, const std::string& strKey, const std::string& strEndpoint,
                      std::string& strResult, std::string& strError)
{
    std::vector<std::string> vLines;
    for (const auto& line : SetupOptionLines(strKey, strEndpoint)) vLines.push_back(line.second);
    return WithLinesOfTheFile(strText, vLines, strResult, strError);
}

bool WriteConfigFileText(const std::string& strText, std::string& strError)
{
    const fs::path path = GetConfigFilePath();
    // A link stays: the file it names is emptied instead.
    if (strText.empty() && !IsLink(path)) return RemoveFile(path, strError);
    return WriteWhole(path, strText, strError);
}

bool WriteMasternodeConf(const std::string& strAlias, const std::string& strEndpoint, const std::string& strKey,
                         const std::string& strTxHash, const std::string& strOutputIndex, std::string& strError)
{
    const std::string strContent = "\n" + strAlias + " " + strEndpoint + " " + strKey + " " + strTxHash + " " +
                                   strOutputIndex;
    return WriteWhole(GetMasternodeConfigFilePath(), strContent, strError);
}

bool HasMasternodeSetup()
{
    if (Exists(GetMasternodeConfigFilePath())) return true;
    std::string strText;
    std::string strKept;
    std::string strError;
    // What cannot be read is left to the removal to report.
    if (!ReadConfigFileText(strText, strError) || !WithoutSetupOptions(strText, strKept, strError)) return true;
    return strKept != strText;
}

bool DeleteMasternodeSetup(std::string& strError)
{
    std::string strText;
    std::string strKept;
    if (!ReadConfigFileText(strText, strError) || !WithoutSetupOptions(strText, strKept, strError)) return false;
    if (strKept != strText && !WriteConfigFileText(strKept, strError)) return false;
    return RemoveFile(GetMasternodeConfigFilePath(), strError);
}
