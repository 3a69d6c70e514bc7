// The envelope of the masternode layer's cache files ("mncache.dat", "netfulfilled.dat", ...):
// the magic text naming the kind of file (a serialised string), the selected network's start
// bytes, the object's content (SER_DISK, CLIENT_VERSION) and the double SHA-256 of every byte
// before it. Each file is read once at start-up (Load) and verified and rewritten at shutdown
// (Dump); nothing else touches it.
//
// No lock of its own and no open file between calls: loading runs before the connection manager
// starts and dumping after it is gone; the stored objects take their own locks while their
// content is written or read.
#ifndef ZORVANE_MASTERNODE_FLAT_FILE_CACHE_H
#define ZORVANE_MASTERNODE_FLAT_FILE_CACHE_H

#include "serialize/streams.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

enum CacheReadResult {
    CACHE_READ_OK = 0,
    CACHE_NO_FILE = 1,        // the file cannot be opened
    CACHE_UNREADABLE = 2,     // the data or the stored checksum cannot be read
    CACHE_BAD_CHECKSUM = 3,   // the stored checksum differs from the computed one
    CACHE_BAD_MAGIC_TEXT = 4, // another kind of cache file
    CACHE_WRONG_NETWORK = 5,  // another network's file
    CACHE_BAD_CONTENT = 6,    // a sound envelope whose content cannot be read; the object was emptied
};

// What the envelope needs of a stored object.
class CCacheContent
{
public:
    virtual ~CCacheContent() = default;
    virtual void WriteTo(CDataStream& s) const = 0;
    // Throws what the stream throws on malformed content.
    virtual void ReadFrom(CDataStream& s) = 0;
    // Empties the object after content that could not be read.
    virtual void Clear() = 0;
    // The one-line summary of the log.
    virtual std::string Summary() const = 0;
    // The clean-up after a real (not dry-run) load.
    virtual void CleanAfterLoad() = 0;
    // A fresh default object of the same kind: Dump verifies the old file into it.
    virtual std::unique_ptr<CCacheContent> MakeFresh() const = 0;
};

// The adapter of a stored object of type T: Ops supplies static Clear(T&), Summary(T&) and
// CleanAfterLoad(T&); the content is T's own serialisation. Either refers to a live object or
// owns a default-constructed one.
template <typename T, typename Ops>
class CCacheContentOf : public CCacheContent
{
public:
    explicit CCacheContentOf(T& objIn) : obj(objIn) {}
    CCacheContentOf() : owned(std::make_unique<T>()), obj(*owned) {}

    void WriteTo(CDataStream& s) const override { s << obj; }
    void ReadFrom(CDataStream& s) override { s >> obj; }
    void Clear() override { Ops::Clear(obj); }
    std::string Summary() const override { return Ops::Summary(obj); }
    void CleanAfterLoad() override { Ops::CleanAfterLoad(obj); }
    std::unique_ptr<CCacheContent> MakeFresh() const override { return std::make_unique<CCacheContentOf>(); }

private:
    std::unique_ptr<T> owned;
    T& obj;
};

class CFlatFileCache
{
public:
    // The file strFileName in the selected network's data directory.
    CFlatFileCache(const std::string& strFileName, const std::string& strMagicText);
    // The file at an explicit path (tests and benchmarks).
    CFlatFileCache(const boost::filesystem::path& path, const std::string& strFileName,
                   const std::string& strMagicText);

    // Checks the whole file and loads it into content; the clean-up runs unless fDryRun. On
    // CACHE_BAD_CONTENT the object was emptied; on the other failures it is untouched.
    CacheReadResult Read(CCacheContent& content, bool fDryRun = false) const;
    // Replaces the file by the object's envelope: written to "<file>.new", synced and renamed
    // over, so a failure ("ERROR: Write: ..." in the log, false) leaves the old file whole and no
    // ".new" behind.
    bool Write(const CCacheContent& content) const;
    // The start-up step: false for a file that is damaged, of another kind or of another network
    // (start-up must end); true when it was loaded, missing, or its content was unreadable (the
    // object is then empty).
    bool Load(CCacheContent& content) const;
    // The shutdown step: verifies the existing file into a fresh object, then writes content.
    // False, without writing, when the existing file is damaged, of another kind or of another
    // network; true otherwise, also when the write itself failed (its own log line shows that).
    bool Dump(const CCacheContent& content) const;

    const boost::filesystem::path& GetPath() const { return pathCache; }

private:
    boost::filesystem::path pathCache;
    std::string strFileName;
    std::string strMagicText;

    // The log lines of a Read result other than OK, for the step named strStep; whether the
    // step may go on.
    bool ReportReadResult(CacheReadResult result, const char* strStep) const;
};

#endif // ZORVANE_MASTERNODE_FLAT_FILE_CACHE_H
