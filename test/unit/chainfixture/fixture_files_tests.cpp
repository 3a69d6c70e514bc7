// The fixture's file formats read back what was written and refuse damaged files with a reason:
// the key file, the block file and the listing; and "newkey" never replaces a key file.
#include "regtest_chain.h"

#include "chainfixture/tool_commands.h"
#include "compat/endian.h"
#include "util/base_chain_params.h"
#include "util/strencodings.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace chainfixture;

// The tests here read Params().MessageStart() and the key file, and both depend on the selected
// network. Regtest is selected before each test and stays selected afterwards, as there is no
// TearDown.
class FixtureFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams(CBaseChainParams::REGTEST); }

    // Expects parse to throw std::runtime_error whose text holds reason.
    template <typename Parse>
    static void ExpectRefused(Parse parse, const std::string& reason, const std::string& label)
    {
        // A parse that returns, or one whose message lacks the reason, is recorded as a non-fatal
        // failure, so a loop of cases runs on to its end. An exception of another type is not
        // caught here and ends the test.
        try {
            parse();
            ADD_FAILURE() << label << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << label << ": " << e.what();
        }
    }
};

// The committed key file with one line replaced (or dropped when with is empty).
std::string EditKeyFile(const std::string& text, const std::string& name, const std::string& with)
{
    // The result always differs from the committed text by one name at most. Since with may itself
    // hold a newline, one line can become two, which is how the "given twice" case is made.
    std::istringstream lines(text);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        // With start position 0, rfind can match only at the front of the line, so this is a
        // prefix test. The "=" in it keeps a name from matching a longer one that begins the same
        // way.
        if (line.rfind(name + "=", 0) == 0) {
            if (!with.empty()) out += with + "\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

TEST_F(FixtureFilesTest, KeyFileRoundTripsAndRefusesLinesThatDisagree)
{
    const FixtureKey key = regtestchain::Key();
    const std::string text = FormatFixtureKey(key);
    EXPECT_EQ(ParseFixtureKey(text).address, key.address);

    // A second, valid key: its public key and address are well formed, so a format check alone
    // would accept them. They are refused only when compared with the secret in the file.
    CKey other;
    other.MakeNewKey(true);
    const FixtureKey otherKey = MakeFixtureKey(other);
    struct Case {
        std::string name;
        std::string with;
        std::string reason;
    };
    // Each case spoils one line and leaves the rest as written. The 64 digits "1" are a readable
    // 32-byte secret that disagrees with "wif", and the last two cases also remove the address
    // line, so the reason has to name the bad line and not the missing address.
    const Case cases[] = {
        {"wif", "", "\"wif\" is missing"},
        {"address", "", "\"address\" is missing"},
        {"wif", "wif=5notakey", "\"wif\" is not a secret"},
        {"secret", "secret=" + std::string(64, '1'), "\"secret\" differs"},
        {"pubkey", "pubkey=" + HexEncode(otherKey.pubkey.begin(), otherKey.pubkey.end()), "\"pubkey\" is not"},
        {"address", "address=" + otherKey.address, "\"address\" is not the address"},
        {"address", "address=x\naddress=y", "given twice"},
        {"address", "colour=red", "unknown name"},
        {"address", "just some words", "not name=value"},
    };
    for (const Case& c : cases) {
        ExpectRefused([&] { ParseFixtureKey(EditKeyFile(text, c.name, c.with)); }, c.reason, c.name + " " + c.with);
    }
    ExpectRefused([] { ReadFixtureKey("/nonexistent/coinbase_key.txt"); }, "cannot open", "missing file");
}

TEST_F(FixtureFilesTest, BlockFileRefusesDamagedRecords)
{
    const std::vector<unsigned char> good = regtestchain::BlockFileBytes();
    const std::vector<CBlock> blocks = ParseBlockFile(good, Params().MessageStart());
    // A one-record file: 4 start bytes, a 4-byte little-endian size at offset 4, then the block.
    // It is the base for the damaged copies below.
    const std::vector<unsigned char> one = SerializeBlockFile({blocks[1]}, Params().MessageStart());
    EXPECT_EQ(ParseBlockFile(one, Params().MessageStart()).at(0).GetHash(), blocks[1].GetHash());

    // Copies the record and overwrites the size field alone, so the bytes of the block stay intact
    // and only the claim about their length is wrong.
    auto withSize = [&one](uint32_t nSize) {
        std::vector<unsigned char> bytes = one;
        WriteLE32(bytes.data() + 4, nSize);
        return bytes;
    };
    const uint32_t nSize = ReadLE32(one.data() + 4);
    struct Case {
        const char* label;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    // The header cut at 6 bytes keeps the start bytes and half the size. A size of 79 is one byte
    // less than an 80-byte header. With nSize + 1 the record claims a byte the file does not hold,
    // and with nSize - 1 the block's reader runs out of bytes before its end.
    std::vector<Case> cases = {
        {"foreign start bytes", one, "wrong message start bytes"},
        {"record header cut", std::vector<unsigned char>(one.begin(), one.begin() + 6), "truncated record header"},
        {"block cut", std::vector<unsigned char>(one.begin(), one.end() - 1), "runs past the end"},
        {"size below a header", withSize(79), "out of bounds"},
        {"size above the limit", withSize(MAX_BLOCK_RECORD_SIZE + 1), "out of bounds"},
        {"size beyond the block", withSize(nSize + 1), "runs past the end"},
        {"size short of the block", withSize(nSize - 1), "unreadable block"},
    };
    // Flipping every bit gives a byte that differs from the real one whatever that is; regtest's
    // 0xfa becomes 0x05.
    cases[0].bytes[0] ^= 0xff;
    // Here the extra byte claimed by the size is really there, so the record fits in the file and
    // the block reads well, but one byte is left over. Without the push_back this would be the
    // "size beyond the block" case again.
    std::vector<unsigned char> padded = withSize(nSize + 1);
    padded.push_back(0);
    cases.push_back({"block shorter than its size", padded, "shorter than its size"});
    for (const Case& c : cases) {
        ExpectRefused([&] { ParseBlockFile(c.bytes, Params().MessageStart()); }, c.reason, c.label);
    }
}

TEST_F(FixtureFilesTest, ListingRefusesMalformedLines)
{
    const std::string hash(64, 'a');
    // The comment line yields no entry, so the block line is element 0.
    EXPECT_EQ(ParseListing("# comment\n7 " + hash + " x11 1392800000 1e100000\n").at(0).nBits, 0x1e100000u);
    // Each line breaks one rule: a field missing, a field too many, a negative height, a hash of
    // 63 digits, an unknown algorithm, a time of 2^32 that does not fit 32 bits, and bits of seven
    // digits.
    const std::string bad[] = {
        "7 " + hash + " x11 1392800000",
        "7 " + hash + " x11 1392800000 1e100000 extra",
        "-1 " + hash + " x11 1392800000 1e100000",
        "7 " + hash.substr(1) + " x11 1392800000 1e100000",
        "7 " + hash + " blake 1392800000 1e100000",
        "7 " + hash + " x11 4294967296 1e100000",
        "7 " + hash + " x11 1392800000 1e10000",
    };
    for (const std::string& line : bad) ExpectRefused([&] { ParseListing(line + "\n"); }, "listing: line 1", line);
}

TEST_F(FixtureFilesTest, NewKeyWritesAReadableKeyAndNeverReplacesAFile)
{
    // unique_path replaces each % with a random hex digit, so test runs at the same time do not
    // share a directory.
    const boost::filesystem::path dir =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-fixturekey-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    const std::string path = (dir / "key.txt").string();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunChainFixtureTool({"newkey", path}, out, err), 0) << err.str();
    const FixtureKey key = ReadFixtureKey(path);
    EXPECT_TRUE(key.key.VerifyPubKey(key.pubkey));

    // The second run must fail on the existing path. Had it written a key, the new secret would
    // have given another address, which the comparison after it would show.
    EXPECT_EQ(RunChainFixtureTool({"newkey", path}, out, err), EXIT_FAILED);
    EXPECT_EQ(ReadFixtureKey(path).address, key.address);
    boost::filesystem::remove_all(dir);
}

} // namespace
