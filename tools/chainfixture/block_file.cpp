/*
 * Converts chains of blocks to and from two file forms: a binary block file and a text listing,
 * with helpers that move whole files between disk and memory. SerializeBlockFile and
 * ParseBlockFile mirror each other, as do FormatListing and ParseListing, while ListChain derives
 * listing entries from parsed or built blocks. The functions share no state, and the parsers throw
 * at the first bad record or line instead of returning a partial result.
 */
#include "chainfixture/block_file.h"

#include "chain/pow.h"
#include "compat/endian.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace chainfixture {
namespace {

constexpr size_t MESSAGE_START_SIZE = sizeof(CChainParams::MessageStartChars);
constexpr size_t RECORD_HEADER_SIZE = MESSAGE_START_SIZE + 4;

std::runtime_error RecordError(size_t offset, const std::string& what)
{
    return std::runtime_error(FormatToString("block file: record at offset %u: %s", offset, what));
}

std::runtime_error ListingError(int nLine, const std::string& what)
{
    return std::runtime_error(FormatToString("listing: line %d: %s", nLine, what));
}

bool ParseHexUInt32(const std::string& text, uint32_t& value)
{
    // The length check comes first so that exactly four bytes are decoded below, and value stays
    // untouched on failure. The first digits are the most significant: "207fffff" gives
    // 0x207fffff.
    if (text.size() != 8 || !IsHexString(text)) return false;
    const std::vector<unsigned char> bytes = ParseHex(text);
    value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return true;
}

} // namespace

// No blocks give an empty file, which ParseBlockFile reads back as no blocks.
std::vector<unsigned char> SerializeBlockFile(const std::vector<CBlock>& blocks,
                                              const CChainParams::MessageStartChars& messageStart)
{
    std::vector<unsigned char> out;
    for (const CBlock& block : blocks) {
        CDataStream stream(SER_DISK, CLIENT_VERSION);
        stream << block;
        unsigned char size[4];
        // The size counts only the serialized block, not the header before it. For 300 bytes
        // (0x12c) it is written as 2c 01 00 00.
        WriteLE32(size, static_cast<uint32_t>(stream.size()));
        out.insert(out.end(), std::begin(messageStart), std::end(messageStart));
        out.insert(out.end(), std::begin(size), std::end(size));
        out.insert(out.end(), stream.begin(), stream.end());
    }
    return out;
}

std::vector<CBlock> ParseBlockFile(const std::vector<unsigned char>& bytes,
                                   const CChainParams::MessageStartChars& messageStart)
{
    std::vector<CBlock> blocks;
    size_t offset = 0;
    while (offset < bytes.size()) {
        // The loop condition keeps offset below the file's size, so this subtraction cannot wrap.
        if (bytes.size() - offset < RECORD_HEADER_SIZE) throw RecordError(offset, "truncated record header");
        if (std::memcmp(bytes.data() + offset, messageStart, MESSAGE_START_SIZE) != 0) {
            throw RecordError(offset, "wrong message start bytes");
        }
        const uint32_t nSize = ReadLE32(bytes.data() + offset + MESSAGE_START_SIZE);
        if (nSize < MIN_BLOCK_RECORD_SIZE || nSize > MAX_BLOCK_RECORD_SIZE) {
            throw RecordError(offset, FormatToString("size %u out of bounds", nSize));
        }
        const size_t begin = offset + RECORD_HEADER_SIZE;
        // The header check has shown that begin is at most the file's size. Comparing nSize with
        // the bytes left also avoids an addition that could overflow. A block ending exactly at
        // the end of the file passes.
        if (bytes.size() - begin < nSize) throw RecordError(offset, "block runs past the end of the file");
        CDataStream stream(bytes.data() + begin, bytes.data() + begin + nSize, SER_DISK, CLIENT_VERSION);
        CBlock block;
        try {
            stream >> block;
        } catch (const std::ios_base::failure& e) {
            // Rethrown so that the message carries the record's offset as well as the stream's
            // reason.
            throw RecordError(offset, std::string("unreadable block: ") + e.what());
        }
        // The stream holds just this record, so leftover bytes mean that the size and the block's
        // own encoding disagree.
        if (!stream.empty()) throw RecordError(offset, "block is shorter than its size");
        blocks.push_back(std::move(block));
        offset = begin + nSize;
    }
    return blocks;
}

const char* AlgoListingName(int algo)
{
    switch (algo) {
    case ALGO_SHA256D:
        return "sha256d";
    case ALGO_SCRYPT:
        return "scrypt";
    case ALGO_X11:
        return "x11";
    case ALGO_AUXPOW:
        return "auxpow";
    default:
        throw std::invalid_argument("unknown algorithm id");
    }
}

std::vector<ListingEntry> ListChain(const std::vector<CBlock>& blocks, const Consensus::Params& consensus)
{
    std::vector<ListingEntry> entries;
    for (size_t h = 0; h < blocks.size(); h++) {
        const CBlock& block = blocks[h];
        ListingEntry entry;
        entry.nHeight = static_cast<int>(h);
        entry.hash = block.GetHash();
        // The position in the vector serves as the height for classification, so blocks must begin
        // with the one at height 0.
        entry.algo = AlgoListingName(GetAlgoOfHeader(block.nVersion, entry.nHeight, consensus));
        entry.nTime = block.nTime;
        entry.nBits = block.nBits;
        entries.push_back(entry);
    }
    return entries;
}

std::string FormatListing(const std::vector<ListingEntry>& entries)
{
    std::string text = "# height hash algorithm time bits\n";
    for (const ListingEntry& e : entries) {
        // The zero padding of %08x matters: ParseHexUInt32 accepts nothing but eight digits.
        text += FormatToString("%d %s %s %u %08x\n", e.nHeight, e.hash.GetHex(), e.algo, e.nTime, e.nBits);
    }
    return text;
}

std::vector<ListingEntry> ParseListing(const std::string& text)
{
    std::vector<ListingEntry> entries;
    std::istringstream lines(text);
    std::string line;
    int nLine = 0;
    while (std::getline(lines, line)) {
        nLine++;
        // Skipped lines have already been counted, so an error's line number matches the text.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string height, hash, algo, time, bits, extra;
        // Reading a sixth word must fail; otherwise the line has too many fields. Any run of
        // whitespace separates fields.
        if (!(words >> height >> hash >> algo >> time >> bits) || (words >> extra)) {
            throw ListingError(nLine, "not five fields");
        }
        ListingEntry entry;
        int64_t nTime = 0;
        if (!ParseInt32(height, &entry.nHeight) || entry.nHeight < 0) throw ListingError(nLine, "bad height");
        if (hash.size() != 64 || !IsHexString(hash)) throw ListingError(nLine, "bad hash");
        entry.hash.SetHex(hash);
        bool fKnown = false;
        // The loop needs every id in this range to have a name, since AlgoListingName throws
        // std::invalid_argument for others.
        for (int id = ALGO_SHA256D; id <= ALGO_AUXPOW; id++) fKnown = fKnown || algo == AlgoListingName(id);
        if (!fKnown) throw ListingError(nLine, "unknown algorithm \"" + algo + "\"");
        entry.algo = algo;
        // Parsed as 64 bits because the upper half of the uint32_t range, from 2147483648 to
        // 4294967295, does not fit a signed 32-bit number.
        if (!ParseInt64(time, &nTime) || nTime < 0 || nTime > 0xffffffffLL) throw ListingError(nLine, "bad time");
        entry.nTime = static_cast<uint32_t>(nTime);
        if (!ParseHexUInt32(bits, entry.nBits)) throw ListingError(nLine, "bad bits");
        entries.push_back(entry);
    }
    return entries;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) throw std::runtime_error("cannot open " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) throw std::runtime_error("cannot create " + path);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so the check comes after it. The stream's error state
    // persists, so one check covers both the write and the close.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

} // namespace chainfixture
