// A look at the page headers of a Berkeley DB file before the library's verifier or salvage reads
// it. The library trusts a page's type byte: a page of a B-tree file whose type names another
// access method (a hash, queue or heap page) sends its verifier into that method's code with the
// B-tree's metadata, where it frees memory twice or divides by zero. Every page is therefore read
// here first, and the library is given only files whose pages a B-tree file can hold.
//
// A page header starts with the log sequence number (8 bytes: the log file's number and the
// offset in it), then the page's own number (4 bytes at offset 8); its type is the byte at offset
// 25. The first page is the file's metadata page, with the magic number at offset 12 and the page
// size at offset 20. Numbers are in the byte order of the machine that made the file, which the
// magic number tells.
#ifndef ZORVANE_WALLET_DB_PAGE_CHECK_H
#define ZORVANE_WALLET_DB_PAGE_CHECK_H

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

// A log sequence number: the number of a log file and an offset in it.
struct DbLogPosition {
    uint32_t nFile = 0;
    uint32_t nOffset = 0;
    bool operator<(const DbLogPosition& other) const
    {
        return nFile < other.nFile || (nFile == other.nFile && nOffset < other.nOffset);
    }
};

// What CheckDatabasePages found.
struct DbPageCheck {
    // The file could be opened and read to its end.
    bool fRead = false;
    // Its first page is the metadata page of a B-tree file, with a page size the library takes.
    bool fBtreeMeta = false;
    // That page size (0 without fBtreeMeta).
    uint32_t nPageSize = 0;
    // The whole pages after the first whose header a B-tree file cannot hold: a type of another
    // access method or of none, or a number that is not the page's place in the file. (A page of
    // zeros, never written, is no such page.)
    std::vector<uint32_t> vForeignPages;
    // The greatest log sequence number a page names: the last log record the file depends on
    // (0/0 when it depends on none, as a file detached from its log).
    DbLogPosition newestLogRecord;

    // The library may read the file.
    bool Sound() const { return fRead && fBtreeMeta && vForeignPages.empty(); }
    // For the log: what stands in the way, or empty when the file is sound.
    std::string Describe() const;
};

// Reads every page header of the file at path. A tail shorter than a page is left to the library,
// which takes a cut file for a damaged one.
DbPageCheck CheckDatabasePages(const boost::filesystem::path& path);

// Overwrites the given pages of the file at path (pages of nPageSize bytes) with zeros, as pages
// that were never written, and puts the file on the disk: a copy of a damaged file then holds only
// pages the library can read. False when a write or the sync fails.
[[nodiscard]] bool ClearDatabasePages(const boost::filesystem::path& path, uint32_t nPageSize,
                                      const std::vector<uint32_t>& vPages);

#endif // ZORVANE_WALLET_DB_PAGE_CHECK_H
