/*
 * Walks a database file page by page with plain reads, without the database library, and can blank
 * chosen pages. ReadMetaPage settles the page size and byte order from the first page, and
 * CheckDatabasePages passes both on to the helpers that judge each later header. The page numbers
 * and page size it collects are what ClearDatabasePages takes.
 */
#include "wallet/db_page_check.h"

#include "util/format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr uint32_t BTREE_MAGIC = 0x053162;
constexpr uint32_t MIN_PAGE_SIZE = 512;
constexpr uint32_t MAX_PAGE_SIZE = 64 * 1024;
constexpr size_t OFFSET_LOG_FILE = 0;
constexpr size_t OFFSET_LOG_OFFSET = 4;
constexpr size_t OFFSET_PAGE_NUMBER = 8;
constexpr size_t OFFSET_MAGIC = 12;
constexpr size_t OFFSET_PAGE_SIZE = 20;
constexpr size_t OFFSET_TYPE = 25;

// The page types of the B-tree access method: unused (free or never written), internal, leaf,
// overflow, metadata and off-page duplicate pages. Every other type belongs to another access
// method (hash, queue, heap, record numbers) or to none.
constexpr unsigned char PAGE_INVALID = 0;
constexpr unsigned char PAGE_BTREE_INTERNAL = 3;
constexpr unsigned char PAGE_BTREE_LEAF = 5;
constexpr unsigned char PAGE_OVERFLOW = 7;
constexpr unsigned char PAGE_BTREE_META = 9;
constexpr unsigned char PAGE_DUPLICATE_LEAF = 12;

// How many foreign pages the log names.
constexpr size_t DESCRIBED_PAGES = 8;

bool IsBtreePageType(unsigned char type)
{
    switch (type) {
    case PAGE_INVALID:
    case PAGE_BTREE_INTERNAL:
    case PAGE_BTREE_LEAF:
    case PAGE_OVERFLOW:
    case PAGE_BTREE_META:
    case PAGE_DUPLICATE_LEAF:
        return true;
    default:
        return false;
    }
}

// Copies the bytes out, so p needs no alignment. Passing false for fSwapped gives the number as
// this machine reads it, which is how the magic number is first looked at.
uint32_t ReadNumber(const unsigned char* p, bool fSwapped)
{
    uint32_t n = 0;
    std::memcpy(&n, p, sizeof(n));
    return fSwapped ? __builtin_bswap32(n) : n;
}

// Reads up to n bytes at offset; how many were read, or -1 on an error.
ssize_t ReadAt(int fd, unsigned char* data, size_t n, off_t offset)
{
    // A single pread may return less than was asked for, so the loop goes on until n bytes are
    // there. A result below n therefore means the end of the file.
    size_t nDone = 0;
    while (nDone < n) {
        const ssize_t nRead = ::pread(fd, data + nDone, n - nDone, offset + static_cast<off_t>(nDone));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) return -1;
        if (nRead == 0) break;
        nDone += static_cast<size_t>(nRead);
    }
    return static_cast<ssize_t>(nDone);
}

// Reads the first page's header into check; false when the file is no B-tree file.
bool ReadMetaPage(int fd, DbPageCheck& check, bool& fSwapped)
{
    unsigned char meta[OFFSET_TYPE + 1];
    if (ReadAt(fd, meta, sizeof(meta), 0) != static_cast<ssize_t>(sizeof(meta))) return false;
    const uint32_t nMagic = ReadNumber(meta + OFFSET_MAGIC, false);
    // The magic number is accepted in either byte order: 0x00053162 as it stands, or 0x62310500
    // from a machine of the other order. In the second case every later number has to be swapped.
    if (nMagic != BTREE_MAGIC && nMagic != __builtin_bswap32(BTREE_MAGIC)) return false;
    fSwapped = nMagic != BTREE_MAGIC;
    const uint32_t nPageSize = ReadNumber(meta + OFFSET_PAGE_SIZE, fSwapped);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 4608 & 4607 is
    // 4096. Zero passes this test too, and is refused by the lower bound.
    const bool fPowerOfTwo = (nPageSize & (nPageSize - 1)) == 0;
    if (nPageSize < MIN_PAGE_SIZE || nPageSize > MAX_PAGE_SIZE || !fPowerOfTwo) return false;
    if (meta[OFFSET_TYPE] != PAGE_BTREE_META || ReadNumber(meta + OFFSET_PAGE_NUMBER, fSwapped) != 0) return false;
    check.nPageSize = nPageSize;
    return true;
}

void NoteLogPosition(const unsigned char* page, bool fSwapped, DbLogPosition& newest)
{
    const DbLogPosition position{ReadNumber(page + OFFSET_LOG_FILE, fSwapped),
                                 ReadNumber(page + OFFSET_LOG_OFFSET, fSwapped)};
    // The log file's number outweighs the offset, so 2/10 replaces 1/900.
    if (newest < position) newest = position;
}

bool IsForeignPage(const unsigned char* page, uint32_t nPage, bool fSwapped)
{
    const unsigned char type = page[OFFSET_TYPE];
    const uint32_t nNumber = ReadNumber(page + OFFSET_PAGE_NUMBER, fSwapped);
    if (!IsBtreePageType(type)) return true;
    // An unused page may never have been written: then its header is all zeros.
    if (type == PAGE_INVALID) return nNumber != nPage && nNumber != 0;
    // A used page must carry its own number. Zero gets no exception here, unlike on an unused
    // page.
    return nNumber != nPage;
}

} // namespace

std::string DbPageCheck::Describe() const
{
    // The order matters: a read error halfway leaves fBtreeMeta true and some pages listed, yet
    // the unreadable file is what gets reported.
    if (!fRead) return "the file cannot be read";
    if (!fBtreeMeta) return "its first page is no B-tree metadata page";
    if (vForeignPages.empty()) return std::string();
    std::string strPages;
    for (size_t i = 0; i < vForeignPages.size() && i < DESCRIBED_PAGES; ++i) {
        strPages += (i ? ", " : "") + std::to_string(vForeignPages[i]);
    }
    if (vForeignPages.size() > DESCRIBED_PAGES) strPages += ", ...";
    return FormatToString("%u pages that a B-tree file cannot hold (%s)", vForeignPages.size(), strPages);
}

DbPageCheck CheckDatabasePages(const fs::path& path)
{
    DbPageCheck check;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return check;
    bool fSwapped = false;
    check.fBtreeMeta = ReadMetaPage(fd, check, fSwapped);
    // Set once the file is open, whatever its first page holds. A read error in the loop takes it
    // back.
    check.fRead = true;
    if (check.fBtreeMeta) {
        std::vector<unsigned char> page(check.nPageSize);
        for (uint32_t nPage = 0;; ++nPage) {
            // The cast makes the product an off_t. In 32-bit arithmetic, page 1048576 of 4096
            // bytes would wrap round to offset 0.
            const ssize_t nRead = ReadAt(fd, page.data(), page.size(), static_cast<off_t>(nPage) * check.nPageSize);
            if (nRead < 0) check.fRead = false;
            // Ends the loop on an error, at the end of the file and at a tail shorter than a page.
            if (nRead != static_cast<ssize_t>(page.size())) break;
            NoteLogPosition(page.data(), fSwapped, check.newestLogRecord);
            // ReadMetaPage has already judged page 0, so only its log position is taken here.
            if (nPage > 0 && IsForeignPage(page.data(), nPage, fSwapped)) check.vForeignPages.push_back(nPage);
            // Without this stop the increment would wrap to 0 and the scan would start again.
            if (nPage == UINT32_MAX) break;
        }
    }
    ::close(fd);
    return check;
}

// Writes in place, neither creating nor truncating the file. The page numbers and size should come
// from a check of the same file, since a page beyond its end would lengthen it.
bool ClearDatabasePages(const fs::path& path, uint32_t nPageSize, const std::vector<uint32_t>& vPages)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::vector<unsigned char> zeros(nPageSize, 0);
    bool fOk = true;
    for (const uint32_t nPage : vPages) {
        const off_t nOffset = static_cast<off_t>(nPage) * nPageSize;
        for (size_t nDone = 0; fOk && nDone < zeros.size();) {
            const ssize_t nWritten = ::pwrite(fd, zeros.data() + nDone, zeros.size() - nDone,
                                              nOffset + static_cast<off_t>(nDone));
            if (nWritten < 0 && errno == EINTR) continue;
            // A write of zero bytes counts as a failure, as retrying it could loop forever. Once
            // fOk is false, the remaining pages are skipped.
            fOk = nWritten > 0;
            if (fOk) nDone += static_cast<size_t>(nWritten);
        }
    }
    fOk = fOk && ::fsync(fd) == 0;
    // The close comes first in the expression so that it also runs after a failure.
    return ::close(fd) == 0 && fOk;
}
