// An untrusted "lighthouse.dat" through the start-up load: whatever the file holds, loading never
// crashes and never changes the file, a notice is held only when it verifies, and the status and
// warnings built from a held notice stay consistent. With the first byte odd, the rest is read as
// a notice and signed with the committed regression-test key first, so that the fuzzer reaches
// the code behind the signature check.
#include "mining/lighthouse_file.h"
#include "mining/lighthouse_notice.h"
#include "mining/lighthouse_state.h"
#include "mining/lighthouse_status.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include "fuzz_util.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

namespace {

CKey RegtestLighthouseKey()
{
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/lighthouse_regtest_key.hex");
    std::string strHex;
    in >> strHex;
    const std::vector<unsigned char> secret = ParseHex(strHex);
    fuzz::Check(secret.size() == 32);
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    fuzz::Check(key.IsValid());
    return key;
}

// The notice in the bytes signed with the regtest key, with the bytes behind it kept; the bytes as
// they are when no notice reads from them.
std::vector<unsigned char> Signed(const uint8_t* data, size_t size)
{
    static const CKey key = RegtestLighthouseKey();
    CDataStream in(data, data + size, SER_DISK, CLIENT_VERSION);
    CLighthouseNotice notice;
    try {
        in >> notice;
    } catch (const std::ios_base::failure&) {
        return std::vector<unsigned char>(data, data + size);
    }
    fuzz::Check(key.Sign(NoticeSigningHash(notice, "regtest"), notice.vchSig));
    CDataStream out(SER_DISK, CLIENT_VERSION);
    out << notice;
    out.insert(out.end(), in.begin(), in.end());
    return std::vector<unsigned char>(out.begin(), out.end());
}

std::string FileBytes(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::DataDir dir;
    fuzz::StartSignatures();
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes =
        (data[0] & 1) ? Signed(data + 1, size - 1) : std::vector<unsigned char>(data + 1, data + size);
    const boost::filesystem::path path = GetLighthouseDataPath();
    fuzz::WriteFile(path, bytes.data(), bytes.size());

    InitLighthouse(Params());
    fuzz::Check(FileBytes(path) == std::string(bytes.begin(), bytes.end()));
    const CLighthouseNotice held = GetLighthouseNotice();
    if (held.nSequence != 0) {
        std::string strError;
        fuzz::Check(held.Verify(strError));
    }
    for (const int nHeight : {0, std::max(held.nDeadlineHeight, 1) - 1, held.nDeadlineHeight}) {
        RecordLighthouseTipHeight(nHeight);
        const CLighthouseStatus status = GetLighthouseStatus();
        fuzz::Check(status.fHaveNotice == (held.nSequence != 0));
        fuzz::Check(!status.fPastDeadline || status.fOutdated);
        fuzz::Check(status.fMiningAllowed == (!status.fPastDeadline || status.fFuse));
        (void)GetLighthouseWarning();
    }
    (void)IsPeerOutdated("/Zorvane:5.2.2/");
    (void)IsPeerOutdated(std::string(bytes.begin(), bytes.end()));
    return 0;
}
